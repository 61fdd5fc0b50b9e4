/*
 * Runs the staff window in three variants: company staff, project staff and the labour workers of
 * a team. ComClerkInfo holds the list, while CdsMaster holds the one full record behind the input
 * panel. While the panel is visible, moving in the list saves the panel's record and opens the
 * next; syncing_ switches this off when code moves the list itself. Panel input is saved through
 * BtnApplyClick, which rereads the list and returns to the person; audit, deletion, team
 * assignment and import change the list directly and send it through applyList. Before-post hooks
 * on both datasets fill in company, category, staff number and machine id.
 */
#include "clerk.h"
#include "veltrane/admin/photo_window.h"

#include "clerk_import.h"

#include "common/panel_picture.h"
#include "common/rules_common.h"
#include "staffdocs/clerkdocs.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/admin/photos.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"

#include <QApplication>

namespace veltrane::admin {

namespace {

// These two texts are stored in the field 类别 as well as shown in the combo box. ListSql and the
// variant table spell them out again, so a change here has to be made there too.
const QString kCategoryStaff = QStringLiteral("职工");
const QString kCategoryExternal = QStringLiteral("外用工");

// Field names are converted from UTF-8 because some of them, such as 类别, are Chinese.
void setText(ClientDataSet& ds, const char* name, const QString& value) { ds.fieldByName(QString::fromUtf8(name)).setAsString(value); }

// The list is also edited in place, so it selects columns the grid does not show: AID finds the
// record for the panel, and itype, CGComID, ProjGroupID and UpdateTime are written by btnBZClick.
// The picture is left out and comes only with the full record in CdsMaster.
const char* const kListColumns =
    "AID, ComID, ClerkID, ClerkName, sex, DeptID, DeptName, yxqks, yxqjs, DutyID, DutyName, EasyID, ProjName, SFID, Machid, RecNO, "
    "itype, addr, 类别, CGComID, ProjGroupID, tel, xl, zc, bankname, acctNO, zylbid, ProjID, zylbname, sMemo, isht, isaq, isDelete, "
    "IsAudi, OperaterID, UpdateTime, AssessorID, AuditingTime";

const QStringList kPosts = {
    QStringLiteral("总经理"),     QStringLiteral("副总经理"),   QStringLiteral("工程部经理"), QStringLiteral("商务部经理"),
    QStringLiteral("成本部经理"), QStringLiteral("计划部经理"), QStringLiteral("采购部经理"), QStringLiteral("材料部经理"),
    QStringLiteral("财务部经理"), QStringLiteral("项目经理"),   QStringLiteral("商务经理"),   QStringLiteral("劳务经理"),
    QStringLiteral("施工员"),     QStringLiteral("材料员"),     QStringLiteral("劳资"),       QStringLiteral("内业"),
    QStringLiteral("机械员"),     QStringLiteral("库管员"),     QStringLiteral("油料员"),     QStringLiteral("质安员"),
    QStringLiteral("工长"),       QStringLiteral("班组长")};

void labelClerkFields(ClientDataSet& ds) {
    SetFieldLabels(ds, {{"xh", "序号"},
                        {"ClerkID", "员工编号"},
                        {"ClerkName", "员工姓名"},
                        {"sex", "性别"},
                        {"DeptName", "部门名称"},
                        {"DutyName", "岗位职务"},
                        {"tel", "联系电话"},
                        {"SFID", "身份证号"},
                        {"addr", "住址"},
                        {"zylbname", "专业工种"},
                        {"zc", "职称"},
                        {"xl", "学历"},
                        {"类别", "人员类别"},
                        {"isht", "合同"},
                        {"isaq", "交底"},
                        {"IsAudi", "审核"},
                        {"ProjName", "指派项目"}});
}

// Takes the team from the current row of the team window; a missing, closed or empty dataset gives
// no team, which the callers treat as nothing chosen.
std::optional<TeamChoice> teamOf(framework::AncestorWindow& w) {
    ClientDataSet* ds = w.Form().DSMaster;
    if (!ds || !ds->active() || ds->isEmpty()) return std::nullopt;
    return TeamChoice{core::FieldText(*ds, "ProjGroupID"), core::FieldText(*ds, "ProjGroupName"), core::FieldText(*ds, "CGCOMID")};
}

}  // namespace

// These values describe the face in one particular picture, so setCurrentPhoto clears them
// whenever it stores another one.
const QStringList& FaceFields() {
    static const QStringList f = {QStringLiteral("FacePositionXc"), QStringLiteral("FacePositionYc"),
                                  QStringLiteral("FacePositionW"),  QStringLiteral("FacePositionAngle"),
                                  QStringLiteral("Eye1X"),          QStringLiteral("Eye1Y"),
                                  QStringLiteral("Eye2X"),          QStringLiteral("Eye2Y")};
    return f;
}

// The kind's numeric value is the index into the table, so the rows must stand in the order of the
// enumerators, and a new kind needs its row at the matching place.
const ClerkVariant& ClerkVariantOf(ClerkKind kind) {
    static const ClerkVariant variants[] = {
        {ClerkKind::Company,
         "TfrmComClerk",
         "公司职员",
         "职工",
         false,
         "部门名称",
         "证书",
         true,
         true,
         {"xh", "IsAudi", "ClerkID", "ClerkName", "sex", "DeptName", "DutyName", "tel", "SFID", "addr", "zylbName", "zc", "类别", "isht",
          "isaq"}},
        {ClerkKind::Project,
         "TfrmComClerkInfo",
         "项目员工",
         "职工",
         false,
         "部门/班组",
         "证件",
         false,
         false,
         {"xh", "IsAudi", "ClerkID", "ClerkName", "sex", "DeptName", "DutyName", "tel", "SFID", "addr", "zylbName", "zc", "类别", "isht",
          "isaq"}},
        {ClerkKind::Group,
         "TfrmComClerkGroup",
         "班组劳务工人",
         "外用工",
         true,
         "专业名称",
         "证书",
         true,
         true,
         {"xh", "DeptName", "ClerkID", "ClerkName", "sex", "tel", "SFID", "xl", "zylbName", "isht", "isaq"}},
    };
    return variants[static_cast<int>(kind)];
}

// The first non-blank source wins: the typed number, then the identity card number, then a
// generated one. Blanks alone count as empty, but a chosen value is returned untrimmed. next runs
// only when both others are blank, so a person entered with a card number uses up no generated
// number.
QString ResolveClerkID(const QString& typed, const QString& sfid, const std::function<QString()>& next) {
    if (!typed.trimmed().isEmpty()) return typed;
    if (!sfid.trimmed().isEmpty()) return sfid;
    return next ? next() : QString();
}

// ================================================================================================

TfrmComClerk::TfrmComClerk(const framework::AncestorEnvironment& env, ClerkKind kind)
    : framework::TFrmAncestorEXSingle(env), Variant(ClerkVariantOf(kind)) {
    using K = ControlKind;
    Caption = QString::fromUtf8(Variant.caption);
    KeyFieldName = QStringLiteral("ClerkID");
    ComClerkInfo.setName(QStringLiteral("ComClerkInfo"));
    ComClerkInfo.setProviderName(QStringLiteral("DSP_PickData"));
    CdsMaster.setProviderName(QStringLiteral("DSP_ComClerkInfo"));
    DataSources.push_back(&ComClerkInfo);
    // The list is the main dataset, although the input controls further down are bound to
    // CdsMaster.
    MainDataSet = &ComClerkInfo;
    framework::ControlSet& c = Controls;
    c[QStringLiteral("DBGEHMaster")].dataSet = &ComClerkInfo;
    GridColumnOrder = Variant.gridColumns;

    // query panel
    const QString q = QStringLiteral("pnlQuery");
    c.setVisible(q, true);
    ControlState& scope = c.add(QStringLiteral("RGDWk"), K::Combo, q, QStringLiteral("范围"));
    scope.items = {QStringLiteral("项目"), QStringLiteral("公司")};
    // The project scope is preset, so the first load from FormCreate is already limited to the
    // project.
    scope.text = scope.items.first();
    scope.tag = 99;
    scope.onClick = [this] { RGDWkClick(); };
    c.add(QStringLiteral("ChkHT"), K::Check, q, QStringLiteral("未签订合同"));
    c.add(QStringLiteral("ChkAQ"), K::Check, q, QStringLiteral("未安全交底"));
    c.add(QStringLiteral("EdtBZ"), K::Edit, q, QStringLiteral("班组"));
    ControlState& name = c[QStringLiteral("EdtBHName")];
    name.caption = QStringLiteral("编号姓名");
    name.visible = true;
    c.setVisible(QStringLiteral("btnQryEx"), true);
    c.add(QStringLiteral("btnMove"), K::Button, q, QStringLiteral("移出项目")).onClick = [this] { btnMoveClick(); };
    c.add(QStringLiteral("btnBZ"), K::Button, q, QStringLiteral("归入班组")).onClick = [this] { btnBZClick(); };

    // input panel
    const QString p = QStringLiteral("pnlInput");
    // Binds an input control to a CdsMaster field and returns its state by reference, so that a
    // call can go on to set items, colour or read-only on the same line.
    auto edit = [&](const char* control, const char* caption, const char* field, K kind2 = K::Edit) -> ControlState& {
        return BoundControl(c, control, kind2, p, caption, CdsMaster, field);
    };
    edit("DBEClerkID", "员工编号", "ClerkID");
    edit("DBEClerkName", "员工姓名", "ClerkName").fontColor = QColor(Qt::red);
    edit("DBRGSex", "性    别", "sex", K::Combo).items = {QStringLiteral("男"), QStringLiteral("女")};
    edit("DBESFID", "身份证号", "SFID");
    ControlState& sfz = c.add(QStringLiteral("btnSFZ"), K::Button, p, QStringLiteral("身份证"));
    sfz.onClick = [this] { btnSFZClick(); };
    c.add(QStringLiteral("lblReader"), K::Label, p, QString::fromLatin1(idcard::kReaderModel));
    edit("DBEyxqks", "生效期限", "yxqks", K::Date);
    edit("DBEyxqjs", "失效期限", "yxqjs", K::Date);
    edit("DBEDeptName", Variant.deptLabel, "DeptName");
    // ">>": the project, or beside "所属班组" the labour team
    auto projectOrTeamPick = [&] { c.add(QStringLiteral("btn1"), K::Button, p, QStringLiteral(">>")).onClick = [this] { btn1Click(); }; };
    if (kind == ClerkKind::Project) {
        ControlState& pick = c.add(QStringLiteral("BtnPickGroup"), K::Button, p, QStringLiteral(".."));
        pick.hint = QStringLiteral("查询单位");
        pick.onClick = [this] { BtnPickGroupClick(); };
    }
    if (kind == ClerkKind::Group) {
        ControlState& team = edit("DBEProjGroupID", "所属班组", "ProjGroupID");
        team.readOnly = true;
        team.fontColor = QColor(Qt::red);
        projectOrTeamPick();
    }
    edit("DBCBDutyName", "岗位职务", "DutyName", K::Combo).items = kPosts;
    ControlState& proj = edit("DBEProjName", "指派项目", "ProjName");
    // The name can't be typed, because ProjID has to change along with it; btn1Click writes both.
    proj.readOnly = true;
    proj.visible = Variant.projectRowVisible;
    if (Variant.projectRowVisible) projectOrTeamPick();
    edit("DBCBType", "人员类别", "类别", K::Combo).items = {kCategoryStaff, kCategoryExternal};
    edit("DBEaddr", "住    址", "addr");
    edit("DBEtel", "联系电话", "tel");
    edit("DBExl", "学    历", "xl");
    edit("DBEzc", "职    称", "zc");
    edit("DBEbankname", "银行名称", "bankname");
    edit("DBEacctNO", "银行账号", "acctNO");
    // Read-only for the same reason: btnGZLBClick stores the trade's id and name as a pair.
    edit("DBEzylbname", "专业工种", "zylbname").readOnly = true;
    c.add(QStringLiteral("btnGZLB"), K::Button, p, QStringLiteral(">>")).onClick = [this] { btnGZLBClick(); };
    edit("DBEsMemo", "备    注", "sMemo");
    edit("DBCisht", "是否签订合同", "isht", K::Check);
    edit("DBCisaq", "是否安全交底", "isaq", K::Check);
    c.add(QStringLiteral("Button1"), K::Button, p, QStringLiteral("加入照片")).onClick = [this] { Button1Click(); };
    c.add(QStringLiteral("btnDelPhoto"), K::Button, p, QStringLiteral("删除照片")).onClick = [this] { ToolBtnCopyClick(); };

    ControlState& upload = c[QStringLiteral("BtnUpload")];
    upload.caption = QString::fromUtf8(Variant.uploadCaption);
    upload.visible = true;
    ControlState& import = c[QStringLiteral("btnUnApply")];
    import.caption = QStringLiteral("导入用户表");
    import.visible = Variant.importVisible;

    // defaults: the client
    LiveTeam = []() -> std::optional<TeamChoice> {
        // Only looks for a team window that already exists and opens none. Without one there is no
        // live team, and the before-post hook leaves the team fields as they are.
        auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TfrmProjGroupName")).data());
        return w ? teamOf(*w) : std::nullopt;
    };
    PickTeam = [](bool keepAlive) -> std::optional<TeamChoice> {
        // Stays empty unless the window reports a choice through done, so a cancelled pick changes
        // nothing in the record.
        std::optional<TeamChoice> picked;
        auto done = [&](framework::AncestorWindow& w) { picked = teamOf(w); };
        if (keepAlive) ShowAdminModalKept(QStringLiteral("TfrmProjGroupName"), {}, done);
        else {
            // the team pick of the project staff frees the shared instance
            delete core::FormRef(QStringLiteral("TfrmProjGroupName")).data();
            ShowAdminModal(QStringLiteral("TfrmProjGroupName"), {}, done);
        }
        return picked;
    };
    MakeCardReader = []() -> std::unique_ptr<idcard::IdCardReader> {
        // The settings are read each time a reader is made, that is, at each new card reading.
        core::ClientSettings ini;
        return idcard::MakeReader(ini.ini().readString(QStringLiteral("IdCard"), QStringLiteral("FixtureFolder")),
                                  ini.ini().readString(QStringLiteral("IdCard"), QStringLiteral("Library")));
    };
    PickTrade = [this]() -> std::optional<std::pair<QString, QString>> {
        // the catalogue window of the registry on the shared directory
        std::optional<std::pair<QString, QString>> picked;
        WithRecordType(*this, "777", [&] {
            return ShowWindowModal(
                QStringLiteral("TFrmResInput"),
                [](QWidget& w) {
                    w.setProperty("DirComID", QStringLiteral("def"));
                    w.setProperty("DirProjID", QStringLiteral("def"));
                    w.setProperty("DirClass", QStringLiteral("777"));
                },
                [&](QWidget& w) {
                    // a pick window: its list's current row
                    if (auto* pick = dynamic_cast<framework::PickWindow*>(&w)) {
                        // An empty or closed list leaves picked unset, and btnGZLBClick then keeps
                        // the record's present trade.
                        if (ClientDataSet* dir = pick->DataSet(); dir && dir->active() && !dir->isEmpty())
                            picked = std::make_pair(core::FieldText(*dir, "MaterialID"), core::FieldText(*dir, "SName"));
                    } else if (const auto* source = dynamic_cast<const core::PickSource*>(&w)) {
                        picked = std::make_pair(source->pickedValue(QStringLiteral("MaterialID")).toString(),
                                                source->pickedValue(QStringLiteral("SName")).toString());
                    }
                });
        });
        return picked;
    };
    ChoosePictureFile = [this] { return admin::ChoosePictureFile(Owner); };
    Beep = [] { QApplication::beep(); };
    ShowImportWizard = ModalImportWizard<TFrmDRSJclerk>(Owner, Ctx());
    ShowCertificates = [](const QString& clerkId, const QString& clerkName) {
        ShowAdminModal(QStringLiteral("TFrmComClerkzs"), [&](framework::AncestorWindow& w) {
            auto& docs = w.FormAs<TFrmClerkDocs>();
            docs.clerkid = clerkId;
            docs.clerkname = clerkName;
        });
    };
}

TfrmComClerk::~TfrmComClerk() = default;

// Any text other than "公司" counts as the project scope, including an empty one.
bool TfrmComClerk::ProjectScope() const { return Controls.text(QStringLiteral("RGDWk")) != QStringLiteral("公司"); }

QString TfrmComClerk::ListSql() const {
    // The where clause always ends in a complete condition, so QueryConditions can append parts
    // that each begin with "and". A row whose isdelete is null counts as not deleted.
    QString sql = QStringLiteral(" SELECT ") + QString::fromUtf8(kListColumns) + QStringLiteral(" FROM  [Base006] where ") +
                  Session().GetComFilter() + QStringLiteral(" and isnull(isdelete,0)=0 ");
    // Team workers are limited to the exact project id, and a row without a category counts as
    // 外用工, so older or incomplete records with a null there still appear.
    if (Variant.groupCondition)
        sql += QStringLiteral(" and projid = ") + QuotedStr(Session().GetProjPrefix()) +
               QStringLiteral(" and isnull(类别, '外用工')='外用工'");
    return sql;
}

QString TfrmComClerk::QueryConditions() const {
    const QString prefix = Session().GetProjPrefix();
    QString cond;
    // A person belongs to the project in either of two ways: his own projid starts with the
    // session's prefix, or base006R links him to exactly that prefix. With the prefix "01", a
    // projid of "0102" matches the first test, while a link row must hold "01" itself.
    if (ProjectScope())
        cond += QStringLiteral(" and (projid like ") + QuotedStr(prefix + QLatin1Char('%')) +
                QStringLiteral(" or clerkid in (select clerkid from base006R where orgid=") + QuotedStr(prefix) + QStringLiteral("))");
    // Null counts as not signed, so records in which the box was never touched are found as well.
    if (Controls.checked(QStringLiteral("ChkHT"))) cond += QStringLiteral(" and isnull(isht,0)=0");
    if (Controls.checked(QStringLiteral("ChkAQ"))) cond += QStringLiteral(" and isnull(isAQ,0)=0");
    // The team id is matched from its beginning, so "03" finds "0301" but not "103"; the
    // department name goes through QuotedLike instead.
    if (const QString t = Controls.text(QStringLiteral("EdtBZ")).trimmed(); !t.isEmpty())
        cond += QStringLiteral(" and (projgroupid like ") + QuotedStr(t + QLatin1Char('%')) + QStringLiteral(" or deptname like ") +
                QuotedLike(t) + QStringLiteral(" )");
    if (const QString t = Controls.text(QStringLiteral("EdtBHName")).trimmed(); !t.isEmpty())
        cond += QStringLiteral(" and (clerkid like ") + QuotedLike(t) + QStringLiteral(" or clerkname like ") + QuotedLike(t) +
                QStringLiteral(" or EasyID  like ") + QuotedStr(t + QLatin1Char('%')) + QStringLiteral(") ");
    return cond;
}

QString TfrmComClerk::MoveSql() const {
    // Only the link table base006R is changed, and the person's own projid stays as it is. The
    // scope decides the direction: in the project list the link is removed, in the company list it
    // is added. It reads the list's current row, so the caller has to make sure there is one.
    const QString clerk = QuotedStr(core::FieldText(ComClerkInfo, "clerkid"));
    const QString prefix = QuotedStr(Session().GetProjPrefix());
    if (ProjectScope())
        return QStringLiteral("delete from base006R where clerkid=") + clerk + QStringLiteral(" and orgid=") + prefix + QLatin1Char(' ');
    return QStringLiteral("insert into base006R(clerkid,orgid) values(") + clerk + QLatin1Char(',') + prefix + QStringLiteral(") ");
}

void TfrmComClerk::FormCreate() {
    // the design caption names the rights object, also in a pick
    RightsObjectName = QString::fromUtf8(Variant.caption);
    // The connections are assigned before the ancestor's FormCreate and before the first statement
    // is opened at the end of this method.
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    UseConnection(ComClerkInfo, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    bbmc = QStringLiteral("公司员工一览表");
    ComClerkInfo.afterOpen = [this](ClientDataSet& ds) {
        labelClerkFields(ds);
        QStringList shown;
        for (const QString& f : Variant.gridColumns) shown << f;
        // Fields outside the variant's columns are only kept from view; AID, ProjGroupID and
        // others are still read and written by code.
        ShowOnlyFields(ds, shown);
        FillPinyinFromName(ds, QStringLiteral("ClerkName"));
    };
    ComClerkInfo.beforePost = [this](ClientDataSet& ds) { ComClerkInfoBeforePost(ds); };
    // "序号": the list's record number
    if (!ComClerkInfo.findField(QStringLiteral("xh"))) ComClerkInfo.addCalculatedField(QStringLiteral("xh"), dataset::DataType::Integer);
    ComClerkInfo.onCalcFields = [](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("xh")).setAsInteger(ds.recNo()); };
    // Saves the record in the panel before the list moves, because afterScroll then replaces the
    // contents of CdsMaster. Nothing happens while the panel is hidden or while code moves the
    // list under syncing_.
    ComClerkInfo.beforeScroll = [this](ClientDataSet&) {
        if (syncing_ || !Controls.visible(QStringLiteral("pnlInput")) || !CdsMaster.active()) return;
        if (Editing(CdsMaster)) CdsMaster.post();
        if (CdsMaster.changeCount() > 0) CdsMaster.applyUpdates(0);
    };
    // With the panel hidden, no record is fetched for each move; BtnEditClick loads it when it is
    // needed.
    ComClerkInfo.afterScroll = [this](ClientDataSet&) {
        if (syncing_ || !Controls.visible(QStringLiteral("pnlInput"))) return;
        openPanelByAid();
    };
    CdsMaster.afterOpen = [](ClientDataSet& ds) { FillPinyinFromName(ds, QStringLiteral("ClerkName")); };
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    // the dictionary's posts after the fixed ones
    ClientDataSet posts;
    posts.setProviderName(QStringLiteral("DSP_PickData"));
    // This local dataset borrows the list's server connection, so the step has to come after
    // UseConnection above.
    posts.setRemoteServer(ComClerkInfo.remoteServer());
    Ctx().Server().openSql(posts, QStringLiteral("select sName from sys007 where sType='职务' order by sNo"));
    for (int r = 0; r < posts.rowsShown(); ++r)
        if (const QString n = posts.textAt(r, 0); !n.isEmpty()) Controls[QStringLiteral("DBCBDutyName")].items << n;
    // Sets the caption of the move button and loads the list for the first time. It stands last
    // because the handlers above must be in place when the list opens.
    RGDWkClick();
}

void TfrmComClerk::FormDestroy() {
    // The session was built on a reference to the reader, so it has to go first.
    cardSession_.reset();
    cardReader_.reset();
    TFrmAncestorEXSingle::FormDestroy();
}

// An open edit is posted first so that it shows up in changeCount; any change not yet sent then
// gives false. Nothing is sent here, but the posting runs the before-post hooks, which can reject
// the record and abort.
bool TfrmComClerk::IsSaved() {
    for (ClientDataSet* ds : {&CdsMaster, &ComClerkInfo}) {
        if (!ds->active()) continue;
        if (Editing(*ds)) ds->post();
        if (ds->changeCount() > 0) return false;
    }
    return true;
}

void TfrmComClerk::reloadList() {
    lastSql_ = ListSql() + QueryConditions();
    // Opening the list moves its cursor, and without the flag the scroll handlers would save and
    // reload the panel in the middle of it.
    syncing_ = true;
    // The destructor resets the flag even when openSql throws; otherwise the panel would no longer
    // follow the list.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{syncing_};
    Ctx().Server().openSql(ComClerkInfo, lastSql_);
}

void TfrmComClerk::btnQryExClick() { reloadList(); }

void TfrmComClerk::RGDWkClick() {
    // The caption names what the button will do in the chosen scope and has to agree with the
    // direction MoveSql takes.
    Controls.setCaption(QStringLiteral("btnMove"), ProjectScope() ? QStringLiteral("移出项目") : QStringLiteral("移入项目"));
    btnQryExClick();
}

void TfrmComClerk::openPanelByAid() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Finds the record by AID, not by ClerkID, since the staff number can be changed in the panel.
    // All columns are read, the picture among them.
    Ctx().Server().openSql(CdsMaster, QStringLiteral(" SELECT  * FROM  [Base006] where aid=") +
                                          QString::number(ComClerkInfo.fieldByName(QStringLiteral("AID")).asInteger()));
}

void TfrmComClerk::BtnInsertClick() {
    showInput(true);
    if (FocusControl) FocusControl(QStringLiteral("DBEClerkID"));
    // The condition is never true, so this fetches no rows, only the fields that the ancestor's
    // insert needs. A dataset that is already open is used as it stands.
    if (!CdsMaster.active()) Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from Base006 where 1=2 "));
    TFrmAncestorEXSingle::BtnInsertClick();
}

void TfrmComClerk::BtnEditClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Reads the record again so that editing starts from the server's present values. If it is
    // gone or belongs to another company, the result is empty and editing does not begin.
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from Base006 where ") + Session().GetComFilter() +
                                          QStringLiteral(" and aid=") +
                                          QString::number(ComClerkInfo.fieldByName(QStringLiteral("AID")).asInteger()) + QLatin1Char(' '));
    if (CdsMaster.isEmpty()) return;
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEClerkID"));
}

void TfrmComClerk::BtnApplyClick() {
    if (!CdsMaster.active()) return;
    // Posting runs CdsMasterBeforePost, which fills in the staff number and keeps it in
    // remembered_ for the return to the person below.
    if (Editing(CdsMaster)) CdsMaster.post();
    TFrmAncestorEXSingle::BtnApplyClick();
    // After a failed save the panel stays open with the input, and the list is not reread.
    if (!SaveSucceeded) {
        showInput(true);
        return;
    }
    const QString clerk = remembered_;
    // Rereading loses the position in the list, so the saved person is looked up again by staff
    // number. He is not found if the present query leaves him out.
    reloadList();
    if (!clerk.isEmpty()) ComClerkInfo.locate(QStringLiteral("ClerkID"), clerk);
}

// The common last step of the changes made directly in the list: posting runs
// ComClerkInfoBeforePost, and the changes then go to the server at once, without the save button.
void TfrmComClerk::applyList() {
    if (Editing(ComClerkInfo)) ComClerkInfo.post();
    if (ComClerkInfo.changeCount() > 0) ComClerkInfo.applyUpdates(0);
}

void TfrmComClerk::BtnDelClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !CanDel) return;
    if (core::DllMyMsgBoxEx(Owner, 3, 1) != core::IDOK) return;
    // Needs the right to delete and a confirmed message, both checked above; the deletion is sent
    // immediately afterwards.
    ComClerkInfo.deleteRecord();
    applyList();
}

void TfrmComClerk::btnAudiClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !CanAudit) return;
    // Auditing is an ordinary edit of the list row, so the before-post hook also fills in an empty
    // company, category or staff number and stamps the record.
    ComClerkInfo.edit();
    ComClerkInfo.fieldByName(QStringLiteral("isaudi")).setAsBoolean(true);
    applyList();
}

void TfrmComClerk::BtnReAudiClick() {
    // Taking an audit back has its own right, separate from the one for auditing.
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !CanReAudit) return;
    ComClerkInfo.edit();
    ComClerkInfo.fieldByName(QStringLiteral("isaudi")).setAsBoolean(false);
    applyList();
}

void TfrmComClerk::btnOKClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Has to be set before the window closes, as it tells the opener that a person was chosen.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

// ---- posting

void TfrmComClerk::fillTeam(ClientDataSet& ds, const TeamChoice& t, bool setProjGroupName) {
    // The team is stored twice, as the labour team and as the department, so that lists and
    // queries on either one find it. A team "0301" thus ends up in both ProjGroupID and deptid.
    setText(ds, "ProjGroupID", t.projGroupID);
    setText(ds, "cgComID", t.cgComID);
    // The list does not select ProjGroupName, so the import passes false; the full record in
    // CdsMaster takes it.
    if (setProjGroupName) setText(ds, "ProjGroupName", t.projGroupName);
    setText(ds, "deptid", t.projGroupID);
    setText(ds, "deptName", t.projGroupName);
}

// Completes and checks the panel's record before it is posted. The order matters: the company
// comes before the staff number, whose counter is named after it, and the checks come after the
// fills, so that they judge the final values. A failed check aborts the post and the step that
// called it.
void TfrmComClerk::CdsMasterBeforePost(ClientDataSet& ds) {
    CdsBeforePost(ds);
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    if (com.asString().isEmpty()) com.setAsString(Session().ComID);
    if (ProjectScope()) FillComProjFields(ds);
    if (Field& cat = ds.fieldByName(QStringLiteral("类别")); cat.asString().isEmpty())
        cat.setAsString(QString::fromUtf8(Variant.defaultCategory));
    // Set only when empty, so an existing record keeps its id through later edits.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    Field& clerk = ds.fieldByName(QStringLiteral("ClerkID"));
    // The counter's name begins with the company id: company "02" counts under "02员工编号", so each
    // company has its own sequence.
    const QString id = ResolveClerkID(clerk.asString(), core::FieldText(ds, "SFID"),
                                      [&] { return Ctx().Server().nextNumber(com.asString() + QStringLiteral("员工编号"), 3); });
    // Written only on a real difference, so that an untouched number still counts as unchanged in
    // the check for used numbers below.
    if (id != clerk.asString()) clerk.setAsString(id);
    // While a team window exists and has a current row, its team replaces the one in the record at
    // every post.
    if (LiveTeam)
        if (const auto team = LiveTeam()) fillTeam(ds, *team, true);
    remembered_ = clerk.asString();
    RequireFieldAs(clerk, QStringLiteral("员工"), QStringLiteral("DBEClerkID"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkName")), QStringLiteral("ClerkName"), QStringLiteral("DBEClerkName"));
    // Only a new or changed number is looked up; otherwise an edited person would find his own row
    // and be refused. The search covers all companies and leaves out deleted rows, so the number
    // of a deleted person can be given again.
    if (!core::IsFieldUnchanged(clerk)) {
        const QVariant used = Ctx().Server().lookup(QStringLiteral("select ClerkID From Base006 where   ClerkID = ") +
                                                    QuotedStr(clerk.asString()) + QStringLiteral(" and isnull(isdelete,0)<>1"));
        if (!used.toString().isEmpty()) {
            core::DllMyMsgBoxEx(Owner, 32, 0);
            core::Abort();
        }
    }
    // Stamped last, so that a record rejected by the checks above is not stamped.
    StampRecord(ds);
}

// Does the filling for rows changed directly in the list, that is, by audit, team assignment and
// import. remembered_ is set here too, so it holds the number of whichever dataset posted last.
void TfrmComClerk::ComClerkInfoBeforePost(ClientDataSet& ds) {
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    if (com.asString().isEmpty()) com.setAsString(Session().ComID);
    FillComProjFields(ds);
    if (Field& cat = ds.fieldByName(QStringLiteral("类别")); cat.asString().isEmpty())
        cat.setAsString(QString::fromUtf8(Variant.defaultCategory));
    if (Field& mach = ds.fieldByName(QStringLiteral("Machid")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    Field& clerk = ds.fieldByName(QStringLiteral("ClerkID"));
    const QString id = ResolveClerkID(clerk.asString(), core::FieldText(ds, "SFID"),
                                      [&] { return Ctx().Server().nextNumber(com.asString() + QStringLiteral("员工编号"), 3); });
    if (id != clerk.asString()) clerk.setAsString(id);
    remembered_ = clerk.asString();
    StampRecord(ds);
    Field& proj = ds.fieldByName(QStringLiteral("projid"));
    // Applies only if FillComProjFields left the project empty: project staff get the session's
    // prefix, team workers the data project, and company staff stay without one.
    if (proj.asString().isEmpty()) {
        if (Variant.kind == ClerkKind::Project) proj.setAsString(Session().GetProjPrefix());
        else if (Variant.kind == ClerkKind::Group) proj.setAsString(Session().DataProjID);
    }
}

// ---- photo and card

void TfrmComClerk::setCurrentPhoto(const QByteArray& bitmap) {
    // Replaces the picture and empties the face data taken from the old one. The record is left in
    // edit state, and the caller decides whether to post: LoadPhoto does, ApplyCard does not.
    if (!Editing(CdsMaster)) CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("照片")).setAsBytes(bitmap);
    setText(CdsMaster, "FaceImage", QString());
    setText(CdsMaster, "Template", QString());
    for (const QString& f : FaceFields()) CdsMaster.fieldByName(f).clear();
}

void TfrmComClerk::LoadPhoto(const QString& fileName) {
    if (!CdsMaster.active()) return;
    const PictureLoad load = LoadPictureFile(fileName, PictureUse::StaffPhoto);
    // A file that can't be read leaves the present picture and face data untouched.
    if (!load.error.isEmpty()) {
        WarnMessageBox(load.error);
        return;
    }
    setCurrentPhoto(load.bitmap);
    // Posts to the dataset only; the server gets the picture with the save or when the list moves
    // on. The post also runs the record's checks, so a person without a name is stopped here.
    CdsMaster.post();
}

void TfrmComClerk::Button1Click() {
    if (!HasRecord(CdsMaster) || !ChoosePictureFile) return;
    const QString file = ChoosePictureFile();
    // An empty file name means that nothing was chosen.
    if (!file.isEmpty()) LoadPhoto(file);
}

// Serves the button "删除照片" and empties the picture field of the panel's record.
void TfrmComClerk::ToolBtnCopyClick() { ClearPicture(CdsMaster, QStringLiteral("照片")); }

void TfrmComClerk::runInWindow(const std::function<void()>& fn) {
    // The card reading ends in a callback and not in a button click, so an abort raised in fn has
    // to be caught here. With an ancestor window its Run takes charge; without one only
    // SilentAbort is swallowed, and other exceptions go on to the caller.
    if (auto* w = qobject_cast<framework::AncestorWindow*>(Owner)) w->Run(fn);
    else {
        try {
            fn();
        } catch (const core::SilentAbort&) {
        }
    }
}

void TfrmComClerk::btnSFZClick() {
    // A second click while a card is awaited is ignored, so the running reading is not cut off.
    if (cardSession_ && cardSession_->state() == idcard::CardReadSession::State::Waiting) return;
    // The old session refers to the old reader, so it has to end before the next line replaces
    // that reader.
    cardSession_.reset();
    cardReader_ = MakeCardReader ? MakeCardReader() : nullptr;
    if (!cardReader_) return;  // no reader configured: ends silently as a closed port does
    cardSession_ = std::make_unique<idcard::CardReadSession>(*cardReader_);
    // Set before Start, so that a reading that finishes at once still finds its handler. A failed
    // reading changes nothing in the window.
    cardSession_->Done = [this](bool ok, const idcard::CardData& card, const QString& photo) {
        if (ok) runInWindow([&] { ApplyCard(card, photo); });
    };
    cardSession_->Start();
}

// Puts a card's data into the panel. The person is looked for in the list first, then among the
// company's records on the server; if he is registered, his record is opened, otherwise the data
// go into the record in the panel or into a new one.
void TfrmComClerk::ApplyCard(const idcard::CardData& card, const QString& photoFile) {
    const QString number = card.number;
    // the registered person with this card number, found without moving the list (a move would
    // post the record in the panel)
    int found = -1;
    if (!number.isEmpty() && ComClerkInfo.active())
        if (Field* sfid = ComClerkInfo.findField(QStringLiteral("sfid")))
            for (int r = 0; r < ComClerkInfo.rowsShown() && found < 0; ++r)
                if (ComClerkInfo.textAt(r, sfid->index()).trimmed() == number) found = r;
    // a registered person the list does not show (another project, a query) is still that person:
    // no second record for one card
    const bool registered = found >= 0 || (!number.isEmpty() &&
                                           !Ctx()
                                                .Server()
                                                .lookup(QStringLiteral("select ClerkID from Base006 where sfid=") + QuotedStr(number) +
                                                        QStringLiteral(" and isnull(isdelete,0)<>1 and ") + Session().GetComFilter())
                                                .toString()
                                                .isEmpty());
    // A card without a number never counts as registered, since neither search is made for it.
    if (registered) {
        // Unposted input belongs to whoever was in the panel before and must not end up in the
        // record of the card's owner.
        if (CdsMaster.active() && Editing(CdsMaster)) CdsMaster.cancel();
        // Keeps the move below from saving the panel or opening a record by AID; the record is
        // opened by card number instead.
        syncing_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{syncing_};
        // Rows are counted from 0 and record numbers from 1, so a person found in row 4 is record
        // 5.
        if (found >= 0) ComClerkInfo.setRecNo(found + 1);
        showInput(true);
        Ctx().Server().openSql(CdsMaster, QStringLiteral(" SELECT  * FROM  [Base006] where sfid=") + QuotedStr(number) +
                                              QStringLiteral("  and isnull(isdelete,0)<>1"));
    } else if (!HasRecord(CdsMaster)) {
        // Reached only when the panel has no record. If it has one, as after the insert button,
        // the card data go into that record and no further one is added.
        BtnInsertClick();
    }
    if (!CdsMaster.active()) return;
    EditRecord(CdsMaster);
    setText(CdsMaster, "sfid", number);
    setText(CdsMaster, "ClerkName", card.name);
    setText(CdsMaster, "sex", card.sex);
    setText(CdsMaster, "addr", card.address);
    setText(CdsMaster, "bday", card.bday);
    // a registered person keeps his staff number: his attendance, wages and memberships are
    // kept under it
    if (core::FieldText(CdsMaster, "clerkid").trimmed().isEmpty()) setText(CdsMaster, "clerkid", number);
    // A card without a start date leaves the stored one alone, but a card without an end date
    // clears the stored end. With the start "2015-03-01" and an empty end, the record gets the new
    // start and no end, so an old expiry can't remain beside the new card.
    if (!card.yxqks.isEmpty()) CdsMaster.fieldByName(QStringLiteral("yxqks")).setAsDate(QDate::fromString(card.yxqks, Qt::ISODate));
    if (!card.yxqjs.isEmpty()) CdsMaster.fieldByName(QStringLiteral("yxqjs")).setAsDate(QDate::fromString(card.yxqjs, Qt::ISODate));
    else CdsMaster.fieldByName(QStringLiteral("yxqjs")).clear();
    if (!photoFile.isEmpty()) {
        // A picture that can't be read is passed over without a message; the other card data are
        // kept, and so is the present picture.
        const PictureLoad load = LoadPictureFile(photoFile, PictureUse::StaffPhoto);
        if (load.error.isEmpty()) setCurrentPhoto(load.bitmap);
    }
    // Tells the operator that the data are in. The record is still in edit state and is posted by
    // the save or when the list moves on.
    if (Beep) Beep();
}

// ---- picks

void TfrmComClerk::btn1Click() {
    if (!CdsMaster.active()) return;
    if (Variant.kind == ClerkKind::Group) {
        // The team window is kept after the choice, in contrast to the pick for project staff.
        const auto team = PickTeam ? WithRecordType(*this, "0", [this] { return PickTeam(true); }) : std::nullopt;
        if (!team) return;
        if (!Editing(CdsMaster)) CdsMaster.edit();
        setText(CdsMaster, "DeptName", team->projGroupName);
        setText(CdsMaster, "ProjGroupID", team->projGroupID);
        setText(CdsMaster, "deptID", team->projGroupID);
        setText(CdsMaster, "cgcomID", team->cgComID);
        return;
    }
    if (!Env.pick) return;
    // The values come back in the order of the field names asked for: 0 is the name, 1 the id.
    const auto picked = Env.pick(QStringLiteral("TfrmPickProj"), {QStringLiteral("ProjName"), QStringLiteral("ProjID")});
    if (!picked) return;
    if (!Editing(CdsMaster)) CdsMaster.edit();
    setText(CdsMaster, "ProjName", picked->value(0));
    setText(CdsMaster, "ProjID", picked->value(1));
}

void TfrmComClerk::btnGZLBClick() {
    if (!HasRecord(CdsMaster) || !PickTrade) return;
    const auto picked = PickTrade();
    if (!picked) return;
    EditRecord(CdsMaster);
    // The pair holds the catalogue's MaterialID first and its SName second.
    setText(CdsMaster, "zylbID", picked->first);
    setText(CdsMaster, "zylbName", picked->second);
}

void TfrmComClerk::btnMoveClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // Sent straight to the server without rereading the list, so the move shows at the next query.
    Ctx().Server().exec(MoveSql());
}

void TfrmComClerk::btnBZClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    const auto team = PickTeam ? WithRecordType(*this, "0", [this] { return PickTeam(true); }) : std::nullopt;
    if (!team) return;
    // Works on the list's current row, not on the panel's record, and is sent at once. Joining a
    // team also makes the person a 外用工, whatever category he had before.
    ComClerkInfo.edit();
    setText(ComClerkInfo, "DeptName", team->projGroupName);
    setText(ComClerkInfo, "ProjGroupID", team->projGroupID);
    setText(ComClerkInfo, "deptID", team->projGroupID);
    setText(ComClerkInfo, "cgcomID", team->cgComID);
    ComClerkInfo.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
    setText(ComClerkInfo, "类别", kCategoryExternal);
    ComClerkInfo.fieldByName(QStringLiteral("itype")).setAsInteger(1);
    applyList();
}

void TfrmComClerk::BtnPickGroupClick() {
    if (!CdsMaster.active() || !PickTeam) return;
    // Passing false asks for a newly created team window instead of one left from an earlier pick.
    const std::optional<TeamChoice> team = WithRecordType(*this, "0", [this] { return PickTeam(false); });
    if (!team) return;
    if (!Editing(CdsMaster)) CdsMaster.edit();
    setText(CdsMaster, "CGComID", team->cgComID);
    setText(CdsMaster, "deptID", team->projGroupID);
    setText(CdsMaster, "ProjGroupID", team->projGroupID);
    setText(CdsMaster, "DeptName", team->projGroupName);
}

void TfrmComClerk::BtnUploadClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !ShowCertificates) return;
    // Opens the certificates of the list's current person, whoever is in the panel.
    ShowCertificates(core::FieldText(ComClerkInfo, "clerkid"), core::FieldText(ComClerkInfo, "clerkname"));
}

// ---- import

void TfrmComClerk::btnUnApplyClick() {
    if (!ShowImportWizard) return;
    // The wizard hands its rows back through this callback, so their storing stays with this
    // class.
    ShowImportWizard([this](ClientDataSet& rows) { ImportRows(rows); });
}

void TfrmComClerk::ImportRows(ClientDataSet& rows) {
    // An edit begun in the list is dropped so that it is not posted together with the imported
    // rows.
    if (Editing(ComClerkInfo)) ComClerkInfo.cancel();
    if (!ComClerkInfo.active()) reloadList();
    // Read once before the loop, so that all rows of an import join the same team.
    const std::optional<TeamChoice> team = LiveTeam ? LiveTeam() : std::nullopt;
    ComClerkInfo.disableControls();
    // Each append and post moves the list; without the flag the panel would be saved and reloaded
    // for every imported row.
    syncing_ = true;
    try {
        for (rows.first(); !rows.eof(); rows.next()) {
            ComClerkInfo.append();
            // The column name is the choice's item without its first three characters: an item
            // "abcName" reads the column "Name". A column missing from the rows is skipped and its
            // staff field stays as the append left it.
            for (const ClerkImportChoice& c : ClerkImportChoices())
                if (Field* from = rows.findField(QString::fromLatin1(c.item + 3)))
                    setText(ComClerkInfo, c.staffField, from->asString().trimmed());
            setText(ComClerkInfo, "MachID", Env.newGuid());
            if (team) fillTeam(ComClerkInfo, *team, false);
            ComClerkInfo.post();
        }
    } catch (...) {
        // The flag and the controls are restored before the error is passed on. applyList is not
        // reached, so rows posted before the failure have not been sent.
        syncing_ = false;
        ComClerkInfo.enableControls();
        throw;
    }
    syncing_ = false;
    ComClerkInfo.enableControls();
    // The rows are sent together after the loop, when the list follows its events again.
    applyList();
}

QWidget* NewClerkWindow(const framework::AncestorEnvironment& env, ClerkKind kind, QWidget* parent) {
    auto rules = std::make_unique<TfrmComClerk>(env, kind);
    // Taken before the move below empties rules. The pointer stays valid because the window then
    // owns the object, and the picture box uses it to reach both datasets.
    TfrmComClerk* r = rules.get();
    return new PhotoListWindow(std::move(rules), parent, PictureBox{&r->CdsMaster, QStringLiteral("照片"), &r->ComClerkInfo});
}

}  // namespace veltrane::admin
