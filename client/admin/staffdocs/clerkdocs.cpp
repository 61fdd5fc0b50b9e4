/*
 * Runs the windows for staff certificates, safety briefings and violations from one rules class; a
 * table row per kind supplies the database table, connections, inputs and buttons. ComClerkInfo
 * holds the list, and CdsMaster holds one whole record, read by the AID of the current list row
 * and edited in the panel. FormCreate sets connections and hooks, so it has to run before FormShow
 * opens the list. Audits change the list row itself and, where the variant asks for it, a flag in
 * the staff table. While the list is being opened, syncing_ keeps the panel from following it.
 */
#include "clerkdocs.h"
#include "veltrane/admin/photo_window.h"

#include "common/panel_picture.h"
#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/admin/photos.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

namespace veltrane::admin {

namespace {

using K = framework::ControlKind;

void setText(ClientDataSet& ds, const char* name, const QString& value) { ds.fieldByName(QString::fromUtf8(name)).setAsString(value); }

}  // namespace

// The kind's numeric value is the row index, so the rows must stand in the order in which DocKind
// declares its values, and a new kind needs its row at the matching position. The table is built
// once, on the first call, and the returned reference stays valid for the rest of the run.
const DocVariant& DocVariantOf(DocKind kind) {
    static const DocVariant variants[] = {
        {DocKind::Certificates,
         "TFrmComClerkzs",
         "人员证书信息",
         "现场人员证书信息",
         "base006zs",
         "AID, ComID, projid, machid, ClerkID, ClerkName, zsbh, zsmc, zsdj, czlb, yxqks, yxqjs, isDelete, IsAudi, OperaterID, UpdateTime, "
         "AssessorID, AuditingTime",
         "zsbh",
         "zsmc",
         "RODSBase2",
         "DSP_Base030",
         "RODSBase2",
         false,
         false,
         false,
         AttachMode::None,
         "公司员工证书一览表",
         {{"DBEClerkID", "员工编号", "ClerkID", K::Edit},
          {"DBEClerkName", "员工名称", "ClerkName", K::Edit},
          {"DBEzsbh", "证书编号", "zsbh", K::Edit},
          {"DBEzsmc", "证书名称", "zsmc", K::Edit},
          {"DBEczlb", "工种类别", "czlb", K::Edit},
          {"DBEzsdj", "证书等级", "zsdj", K::Edit},
          {"DBEyxqks", "获得时间", "yxqks", K::Date},
          {"DBEyxqjs", "失效时间", "yxqjs", K::Date},
          {"DBEsMemo", "证书说明", "sMemo", K::Edit}},
         {"xh", "IsAudi", "ClerkID", "ClerkName", "czlb", "zsbh", "zsmc", "zsdj"}},
        {DocKind::Briefings,
         "TFrmClerkAQPXJD",
         "安全交底",
         "安全交底信息",
         "base006px",
         "AID, ComID, projid, machid, ClerkID, ClerkName, billno, jsdate, sMemo, itype, isDelete, IsAudi, "
         "OperaterID, UpdateTime, AssessorID, AuditingTime",
         "billno",
         "sMemo",
         "RODSBase",
         "DSP_PickData",
         "RODSC",
         true,
         true,
         true,
         AttachMode::ProjectGroup,
         "交底一览表",
         {{"DBEClerkID", "员工编号", "ClerkID", K::Edit},
          {"DBEClerkName", "员工姓名", "ClerkName", K::Edit},
          {"DBEbillno", "文件编号", "billno", K::Edit},
          {"DBEjsdate", "交底时间", "jsdate", K::Date},
          {"DBEsMemo", "交底说明", "sMemo", K::Edit}},
         {"xh", "IsAudi", "ClerkID", "ClerkName", "BillNO", "jsDate", "smemo"}},
        {DocKind::Violations,
         "TFrmClerkWZinfo",
         "违章信息",
         "违章信息",
         "base006wz",
         "AID, ComID, projid, machid, ClerkID, ClerkName, billno, jsdate, wzsm, sMemo, "
         "wztype, cltype, isDelete, IsAudi, OperaterID, UpdateTime, AssessorID, AuditingTime",
         "billno",
         "wzsm",
         "RODSBase",
         "DSP_PickData",
         "RODSC",
         true,
         false,
         false,
         AttachMode::Record,
         "违章一览表",
         {{"DBEClerkID", "员工编号", "ClerkID", K::Edit},
          {"DBEClerkName", "员工姓名", "ClerkName", K::Edit},
          {"DBEbillno", "违章编号", "billno", K::Edit},
          {"DBEjsdate", "发生时间", "jsdate", K::Date},
          {"DBEwztype", "违章类别", "wztype", K::Edit},
          {"DBEcltype", "处理方式", "cltype", K::Edit},
          {"DBEwzsm", "违章说明", "wzsm", K::Edit},
          {"DBEsMemo", "处理意见", "sMemo", K::Edit}},
         {"xh", "IsAudi", "ClerkID", "ClerkName", "BillNO", "jsDate", "wzsm", "smemo", "OperaterID"}},
    };
    return variants[static_cast<int>(kind)];
}

// Builds the controls from the variant row and opens no data; the connections follow in
// FormCreate.
TFrmClerkDocs::TFrmClerkDocs(const framework::AncestorEnvironment& env, DocKind kind)
    : framework::TFrmAncestorEXSingle(env), Variant(DocVariantOf(kind)) {
    Caption = QString::fromUtf8(Variant.caption);
    KeyFieldName = QStringLiteral("machid");
    ComClerkInfo.setName(QStringLiteral("ComClerkInfo"));
    ComClerkInfo.setProviderName(QStringLiteral("DSP_PickData"));
    CdsMaster.setProviderName(QString::fromLatin1(Variant.panelProvider));
    DataSources.push_back(&ComClerkInfo);
    MainDataSet = &ComClerkInfo;
    framework::ControlSet& c = Controls;
    c[QStringLiteral("pnlTitle")].caption = QString::fromUtf8(Variant.title);
    c[QStringLiteral("DBGEHMaster")].dataSet = &ComClerkInfo;
    GridColumnOrder = Variant.gridColumns;
    const QString q = QStringLiteral("pnlQuery");
    c.setVisible(q, true);
    c.add(QStringLiteral("EdtSearch"), K::Edit, q, QStringLiteral("查询内容"));
    c.setVisible(QStringLiteral("btnQryEx"), true);
    const QString p = QStringLiteral("pnlInput");
    for (const DocInput& in : Variant.inputs) {
        ControlState& s = BoundControl(c, in.control, in.kind, p, in.caption, CdsMaster, in.field);
        const bool person = std::string_view(in.field) == "ClerkID" || std::string_view(in.field) == "ClerkName";
        // Certificates belong to one given person, whom BtnInsertClick writes into the record, so
        // number and name are locked there. The other kinds let the user type or pick the person.
        if (person) s.readOnly = Variant.kind == DocKind::Certificates;
    }
    if (Variant.personPick) {
        ControlState& pick = c.add(QStringLiteral("BtnPickGroup"), K::Button, p, QStringLiteral(".."));
        pick.hint = QStringLiteral("查询单位");
        pick.onClick = [this] { BtnPickGroupClick(); };
        c.setVisible(QStringLiteral("btnOK"), false);
    }
    c.add(QStringLiteral("Button1"), K::Button, p, QStringLiteral("加入照片")).onClick = [this] { Button1Click(); };
    c.add(QStringLiteral("Button2"), K::Button, p, QStringLiteral("删除照片")).onClick = [this] { Button2Click(); };
    c.add(QStringLiteral("btnCK"), K::Button, p, QStringLiteral("查看全图")).onClick = [this] { btnCKClick(); };
    if (Variant.batchEntry) {
        c.add(QStringLiteral("btnEt"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("批量录入")).onClick = [this] {
            btnEtClick();
        };
        ControlState& nav = c.add(QStringLiteral("dbnvgr1"), K::Button, QStringLiteral("pnlGRID"), QStringLiteral("提交行"));
        // Stays hidden until btnEtClick unlocks the grid for typing.
        nav.visible = false;
        nav.onClick = [this] { dbnvgr1Click(); };
    }
    c.setVisible(QStringLiteral("BtnUpload"), Variant.attach != AttachMode::None);
    // The qualifier is needed: inside the class the plain name means this std::function member,
    // which would then call itself.
    ChoosePictureFile = [this] { return admin::ChoosePictureFile(Owner); };
}

// The text ends inside a where clause that already has a condition, so callers can append " and
// ..." directly, as btnQryExClick does. A null isdelete counts as not deleted. Certificates are
// narrowed by clerkid, which must therefore be set before the text is built; the other kinds are
// narrowed by the session's company and project filter.
QString TFrmClerkDocs::ListSql() const {
    QString sql = QStringLiteral("select ") + QString::fromUtf8(Variant.listColumns) + QStringLiteral(" from ") +
                  QString::fromLatin1(Variant.table) + QStringLiteral(" where ");
    if (Variant.kind == DocKind::Certificates)
        sql += QStringLiteral("clerkid=") + QuotedStr(clerkid) + QStringLiteral(" and  isnull(isdelete,0)=0 ");
    else sql += QStringLiteral("isnull(isdelete,0)=0 and ") + Session().ComProjFilterText();
    return sql;
}

// The parentheses matter: "and" binds tighter than "or", so without them a match on the second
// column would bring in deleted rows and rows of other persons or projects.
QString TFrmClerkDocs::SearchCondition() const {
    const QString like = QuotedLike(Controls.text(QStringLiteral("EdtSearch")).trimmed());
    return QStringLiteral(" and (") + QString::fromLatin1(Variant.searchA) + QStringLiteral(" like ") + like + QStringLiteral(" or ") +
           QString::fromLatin1(Variant.searchB) + QStringLiteral(" like ") + like + QStringLiteral(") ");
}

QString TFrmClerkDocs::AuditFlagSql(const QString& clerkId) {
    return QStringLiteral("update base006 set  isaq=1   where  clerkid=") + QuotedStr(clerkId);
}

// Run this after the revoked briefing has been stored, because the subquery reads base006px. With
// two audited briefings, revoking the first still finds the second and leaves isaq at 1; revoking
// the second finds none and sets it to 0.
QString TFrmClerkDocs::RevokeFlagSql(const QString& clerkId) {
    // the flag stays while another audited briefing of the person remains
    return QStringLiteral("update base006 set  isaq=0   where  clerkid=") + QuotedStr(clerkId) +
           QStringLiteral(" and not exists (select 1 from base006px where clerkid=") + QuotedStr(clerkId) +
           QStringLiteral(" and isnull(isdelete,0)=0 and isnull(isaudi,0)=1)");
}

void TFrmClerkDocs::FormCreate() {
    // Connections come from the variant since list and panel may use different ones: briefings
    // list through RODSC but edit through RODSBase.
    UseConnection(CdsMaster, QString::fromLatin1(Variant.panelConnection));
    UseConnection(ComClerkInfo, QString::fromLatin1(Variant.listConnection));
    TFrmAncestorEXSingle::FormCreate();
    Caption = QString::fromUtf8(Variant.caption);
    bbmc = QString::fromUtf8(Variant.reportName);
    ComClerkInfo.afterOpen = [this](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"xh", "序号"},
                            {"ClerkID", "员工编号"},
                            {"ClerkName", "员工姓名"},
                            {"IsAudi", "审核"},
                            {"billno", "编号"},
                            {"jsdate", "日期"},
                            {"sMemo", "说明"},
                            {"wzsm", "违章说明"},
                            {"zsbh", "证书编号"},
                            {"zsmc", "证书名称"},
                            {"zsdj", "证书等级"},
                            {"czlb", "工种类别"},
                            {"OperaterID", "记录"}});
        ShowOnlyFields(ds, Variant.gridColumns);
    };
    ComClerkInfo.afterScroll = [this](ClientDataSet&) {
        // The panel follows the list's current row, but costs a server query for each move, so it
        // is skipped while the panel is hidden or the list is being reopened.
        if (!syncing_ && Controls.visible(QStringLiteral("pnlInput"))) loadPanel();
    };
    ComClerkInfo.beforePost = [this](ClientDataSet& ds) { ComClerkInfoBeforePost(ds); };
    // "序号": the list's record number
    if (!ComClerkInfo.findField(QStringLiteral("xh"))) ComClerkInfo.addCalculatedField(QStringLiteral("xh"), dataset::DataType::Integer);
    ComClerkInfo.onCalcFields = [](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("xh")).setAsInteger(ds.recNo()); };
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
}

void TFrmClerkDocs::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    openList(ListSql());
}

bool TFrmClerkDocs::IsSaved() { return PanelAndListSaved(CdsMaster, ComClerkInfo); }

// Scroll events raised during the open do not reload the panel; a caller that wants the panel in
// step calls loadPanel afterwards, as btnQryExClick does.
void TFrmClerkDocs::openList(const QString& sql) {
    syncing_ = true;
    // Resetting in a destructor clears the flag even when openSql throws; a flag left set would
    // stop the panel from following the list.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{syncing_};
    Ctx().Server().openSql(ComClerkInfo, sql);
}

// The search condition is not remembered: handlers that reopen the list with ListSql alone, such
// as the one for deleting, bring back the unsearched list.
void TFrmClerkDocs::btnQryExClick() {
    openList(ListSql() + SearchCondition());
    if (Controls.visible(QStringLiteral("pnlInput"))) loadPanel();
}

// Reads the whole record again, since the list selects fewer columns; the photo, for one, is not
// among them. With no current row it returns and leaves CdsMaster as it was.
void TFrmClerkDocs::loadPanel() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    Ctx().Server().openSql(CdsMaster, QStringLiteral("  select * from ") + QString::fromLatin1(Variant.table) +
                                          QStringLiteral(" where aid=") +
                                          QString::number(ComClerkInfo.fieldByName(QStringLiteral("AID")).asInteger()) + QLatin1Char(' '));
}

void TFrmClerkDocs::BtnInsertClick() {
    // The condition 1=2 matches no row, so the dataset opens with its fields but without records,
    // which is enough to insert into. A dataset already open is reused.
    if (!CdsMaster.active())
        Ctx().Server().openSql(CdsMaster,
                               QStringLiteral(" select * from ") + QString::fromLatin1(Variant.table) + QStringLiteral(" where  1=2"));
    TFrmAncestorEXSingle::BtnInsertClick();
    if (Variant.kind == DocKind::Certificates) {
        // Person and date are filled after the ancestor's insert because they belong to the new
        // record.
        setText(CdsMaster, "ClerkID", clerkid);
        setText(CdsMaster, "ClerkName", clerkname);
    } else {
        setText(CdsMaster, "jsdate", Env.now().date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    showInput(true);
}

void TFrmClerkDocs::BtnEditClick() {
    // The ancestor's edit runs only if the helper returns true, after being given the means to
    // show and load the panel.
    if (ShowPanelForEdit(
            ComClerkInfo, CdsMaster, [this](bool on) { showInput(on); }, [this] { loadPanel(); }))
        TFrmAncestorEXSingle::BtnEditClick();
}

void TFrmClerkDocs::applyList() { ApplyListRows(ComClerkInfo); }

// Saves batch rows of the grid before the panel record. If the panel was never opened, briefings
// and violations end there, while certificates open an empty dataset and go on. The machid
// returned by PostPanel is kept across the ancestor's save, so that AfterPanelSave can use it
// together with SaveSucceeded and the reopened list.
void TFrmClerkDocs::BtnApplyClick() {
    if (Variant.batchEntry) applyList();
    if (!CdsMaster.active()) {
        if (Variant.kind != DocKind::Certificates) return;
        Ctx().Server().openSql(CdsMaster,
                               QStringLiteral(" select * from ") + QString::fromLatin1(Variant.table) + QStringLiteral(" where  1=2"));
    }
    const QString mach = PostPanel(CdsMaster, "machid");
    TFrmAncestorEXSingle::BtnApplyClick();
    AfterPanelSave(
        SaveSucceeded, ComClerkInfo, "machid", mach, [this](bool on) { showInput(on); }, [this] { openList(ListSql()); });
}

void TFrmClerkDocs::BtnSaveClick() {
    if (Variant.kind == DocKind::Certificates) {
        TFrmAncestorEXSingle::BtnSaveClick();
        return;
    }
    if (!CdsMaster.active()) return;
    const QString clerk = PostPanel(CdsMaster, "ClerkID");
    openList(ListSql());
    if (!clerk.isEmpty()) ComClerkInfo.locate(QStringLiteral("ClerkID"), clerk);
}

void TFrmClerkDocs::BtnDelClick() {
    // The right is tested first, so without it the row is not even marked.
    if (!CanDel || !MarkListRowDeleted(ComClerkInfo, Env.now())) return;
    applyList();
    openList(ListSql());
}

// Both directions share this path, each with its own right. The person's number is read before the
// row is applied. The staff flag comes last, because RevokeFlagSql looks in the table for audited
// briefings and must see the change just stored.
void TFrmClerkDocs::audit(bool on) {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !(on ? CanAudit : CanReAudit)) return;
    const QString clerk = core::FieldText(ComClerkInfo, "ClerkID");
    ComClerkInfo.edit();
    ComClerkInfo.fieldByName(QStringLiteral("isaudi")).setAsBoolean(on);
    applyList();
    if (Variant.ticksStaffFlag) Ctx().Server().exec(on ? AuditFlagSql(clerk) : RevokeFlagSql(clerk));
}

void TFrmClerkDocs::btnAudiClick() { audit(true); }
void TFrmClerkDocs::BtnReAudiClick() { audit(false); }

void TFrmClerkDocs::btnOKClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Set before the close, so the result is already there when the window goes. With an empty
    // list neither happens and the window stays open.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TFrmClerkDocs::BtnUploadClick() {
    if (Variant.attach == AttachMode::None || !ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Briefings share one attachment key per project, the fixed word plus the project prefix,
    // whichever row is current. Violations use the machid of the current row, so each record has
    // its own.
    ShowRecordAttachments(*this, Variant.attach == AttachMode::ProjectGroup ? QStringLiteral("交底") + Session().GetProjPrefix()
                                                                            : core::FieldText(ComClerkInfo, "machid"));
}

void TFrmClerkDocs::BtnPickGroupClick() {
    if (!CdsMaster.active() || !Env.pick) return;
    // the staff window in pick mode
    const core::HandOverRunVars handed(core::RunVarsOfType(RunDescriptor(), ""));
    const auto picked = Env.pick(QStringLiteral("TfrmComClerk"), {QStringLiteral("ClerkID"), QStringLiteral("ClerkName")});
    // A cancelled pick leaves the record untouched. Otherwise the values come in the order of the
    // requested fields: 0 is ClerkID, 1 is ClerkName.
    if (!picked) return;
    EditRecord(CdsMaster);
    setText(CdsMaster, "ClerkID", picked->value(0));
    setText(CdsMaster, "ClerkName", picked->value(1));
}

// Each photo action builds a short-lived PanelPicture over the photo field of CdsMaster, so no
// picture state is kept between clicks, apart from ViewedFile, which takes the result of View.
void TFrmClerkDocs::LoadPicture(const QString& fileName) { PanelPicture(*this, CdsMaster, QStringLiteral("photo")).Load(fileName); }
void TFrmClerkDocs::Button1Click() { PanelPicture(*this, CdsMaster, QStringLiteral("photo")).Choose(ChoosePictureFile); }
void TFrmClerkDocs::Button2Click() { PanelPicture(*this, CdsMaster, QStringLiteral("photo")).Clear(); }
void TFrmClerkDocs::btnCKClick() { ViewedFile = PanelPicture(*this, CdsMaster, QStringLiteral("photo")).View(); }

// Turns the grid into an entry form and shows the button whose click submits the typed rows.
void TFrmClerkDocs::btnEtClick() {
    Controls[QStringLiteral("DBGEHMaster")].readOnly = false;
    Controls.setVisible(QStringLiteral("dbnvgr1"), true);
}

void TFrmClerkDocs::dbnvgr1Click() {
    if (!ComClerkInfo.active()) return;
    applyList();
}

// Last step before a panel record is posted: fills company and project, gives a key, checks the
// person and stamps the record. Aborting here stops the post, so the handler that asked for it
// does not go on either.
void TFrmClerkDocs::CdsMasterBeforePost(ClientDataSet& ds) {
    if (Variant.kind == DocKind::Certificates) {
        setText(ds, "comid", GetComID());
        setText(ds, "projid", GetProjID());
    } else {
        FillComProjFields(ds);
    }
    // A key is made only when there is none, so an edited record keeps its machid and with it the
    // attachments stored under that key.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    for (const char* f : {"ClerkID", "ClerkName"})
        if (core::FieldText(ds, f).trimmed().isEmpty()) {
            // Control names are "DBE" plus the field name. If ClerkName holds just spaces, it
            // trims to nothing, DBEClerkName gets the focus and the post is aborted. ClerkID is
            // checked first, so it gets the focus when both are blank.
            if (FocusControl) FocusControl(QStringLiteral("DBE") + QString::fromLatin1(f));
            core::Abort();
        }
    if (Variant.kind == DocKind::Certificates) ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
    else StampRecord(ds);
}

// Completes rows typed straight into the grid; variants without batch entry leave at once. The
// name is required and the number may be left blank, so the name is checked first: the number is
// looked up by it. A typed number is kept without any lookup.
void TFrmClerkDocs::ComClerkInfoBeforePost(ClientDataSet& ds) {
    if (!Variant.batchEntry) return;
    FillComProjFields(ds);
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    const QString name = core::FieldText(ds, "Clerkname").trimmed();
    if (name.isEmpty()) {
        WarnMsgTo(QStringLiteral("员工姓名不能为空！"));
        core::Abort();
    }
    if (core::FieldText(ds, "ClerkID").trimmed().isEmpty()) {
        // the first match when two persons share the name
        setText(ds, "ClerkID",
                Ctx().Server().lookup(QStringLiteral("select clerkid from base006 where clerkname=") + QuotedStr(name)).toString());
        // Checked again because a name unknown to base006 yields an empty number. Typing an
        // unregistered name with no number therefore ends in this warning, and the row is not
        // posted.
        if (core::FieldText(ds, "ClerkID").trimmed().isEmpty()) {
            WarnMsgTo(QStringLiteral("员工编号不能为空！"));
            core::Abort();
        }
    }
    // A date already entered is kept; just a null one becomes the current time.
    if (Field& d = ds.fieldByName(QStringLiteral("jsDate")); d.isNull()) d.setAsDateTime(Env.now());
    ds.fieldByName(QStringLiteral("isdelete")).setAsBoolean(false);
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
}

// The plain pointer is taken before the move, since the unique_ptr may already be empty when
// PictureBox is built. It stays valid, because moving hands over ownership and leaves the object
// in place. The picture box points at datasets inside the rules object, so that object must
// outlive its use of them.
QWidget* NewClerkDocsWindow(const framework::AncestorEnvironment& env, DocKind kind, QWidget* parent) {
    auto rules = std::make_unique<TFrmClerkDocs>(env, kind);
    TFrmClerkDocs* r = rules.get();
    return new PhotoListWindow(std::move(rules), parent, PictureBox{&r->CdsMaster, QStringLiteral("photo"), &r->ComClerkInfo, 240, 180});
}

}  // namespace veltrane::admin
