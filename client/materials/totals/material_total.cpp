/*
 * Runs the material summary window: it builds SQL for the current company and project, loads the
 * rows into `CdsMaster` and works out the difference columns. `FormCreate` must run first, since
 * it connects the data sets and takes the mode from the session's `IsAZ`. In that mode rows come
 * straight from Ctl133 and can be added, audited and merged; otherwise a stored procedure delivers
 * them and editing is off. Queries, refreshes and project changes meet in `btnQryExClick`, which
 * refuses to reload over unsaved changes, and new or edited rows pass through `RowBeforePost`.
 */
#include "veltrane/materials/material_total.h"
#include "veltrane/materials/field_values.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"

namespace veltrane::materials {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using dataset::DataType;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;

namespace {}  // namespace

// Sets up what does not need a connection: data set names, calculated fields, handlers and
// controls. No data is read until `FormCreate`.
TFrmMaterialTotal::TFrmMaterialTotal(const framework::AncestorEnvironment& env) : TfrmAncestorEX(env) {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_Ctl133"));
    Projects.setName(QStringLiteral("SysProjName"));
    Projects.setProviderName(QStringLiteral("DSP_PickData"));
    MaterialInfo.setName(QStringLiteral("MaterialInfo"));
    MaterialInfo.setProviderName(QStringLiteral("DSP_MaterialInfo"));
    // The three pointers name one data set, so whatever the base class does through any of them
    // acts on the same rows.
    DSMaster = MainDataSet = NavDataSet = &CdsMaster;
    KeyFieldName = QStringLiteral("MaterialID");
    // The calculated fields exist only on the client. They are declared before the first open, and
    // `calcFields` fills them for each row.
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("jycz"), DataType::Float);
    CdsMaster.addCalculatedField(QStringLiteral("jeCZ"), DataType::Float);
    CdsMaster.addCalculatedField(QStringLiteral("IDX"), DataType::Integer);
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) { calcFields(ds); };
    framework::KeepFieldTitles(CdsMaster, ListColumns(), true);
    // Kept as a replaceable callback, so `RowDblClick` does not depend on the opener directly.
    OpenValuation = [this](const QString& materialId) { Ctx().Opener().showValuationImport(materialId, 2); };
    declareLayout();
}

TFrmMaterialTotal::~TFrmMaterialTotal() = default;

// The list is built on the first call and shared by all windows of this class. Fields such as
// MachID and ParentID have no title here.
const framework::FieldTitles& TFrmMaterialTotal::ListColumns() {
    static const framework::FieldTitles columns = {
        {QStringLiteral("RecNO"), QStringLiteral("序号")},          {QStringLiteral("IsAudi"), QStringLiteral("审核")},
        {QStringLiteral("MaterialID"), QStringLiteral("材料编号")}, {QStringLiteral("sName"), QStringLiteral("名称")},
        {QStringLiteral("TheType"), QStringLiteral("规格型号")},    {QStringLiteral("TheUnit"), QStringLiteral("单位")},
        {QStringLiteral("EasyID"), QStringLiteral("记 忆 码")},     {QStringLiteral("ProjID"), QStringLiteral("项目编号")},
        {QStringLiteral("ysl"), QStringLiteral("预算量")},          {QStringLiteral("ysj"), QStringLiteral("预算价")},
        {QStringLiteral("yse"), QStringLiteral("预算金额")},        {QStringLiteral("jeCZ"), QStringLiteral("金额差")},
        {QStringLiteral("sjl"), QStringLiteral("校验量")},          {QStringLiteral("jycz"), QStringLiteral("差值")},
        {QStringLiteral("rkl"), QStringLiteral("入库量")}};
    return columns;
}

// Declares the controls by name. The other methods find them by these names, so renaming one means
// changing its readers too.
void TFrmMaterialTotal::declareLayout() {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("lblTitle"), K::Label, QString(), QStringLiteral("主要材料汇总表"));
    c.add(QStringLiteral("lblNote"), K::Label, QString(), QStringLiteral("(分类材料细化可增加到下级)"));
    const QString q = QStringLiteral("pnlQuery");
    c.add(q, K::Panel, QString());
    c.add(QStringLiteral("EdtMaterialName"), K::Combo, q, QStringLiteral("拼音码/编号/名称"));
    c.add(QStringLiteral("EdtType"), K::Combo, q, QStringLiteral("规格型号"));
    c.add(QStringLiteral("chkRepeat"), K::Check, q, QStringLiteral("重复材料"));
    c.add(QStringLiteral("btnQryEx"), K::Button, q, QStringLiteral("查询(&F)")).onClick = [this] { btnQryExClick(); };
    c.add(QStringLiteral("btnExpand"), K::Button, q, QStringLiteral("全部展开"));
    const QString bottom = QStringLiteral("PnlBotton");
    ControlState& child = c.add(QStringLiteral("BtnAddChild"), K::Button, bottom, QStringLiteral("增下级"));
    // This button and the menu item NAddChild run the same handler, so both obey the same checks.
    child.onClick = [this] { BtnInsertClick(); };
    ControlState& move = c.add(QStringLiteral("BtnTransfer"), K::Button, bottom, QStringLiteral("转入材料指标"));
    move.hint = QStringLiteral("转入材料成本预算");
    move.onClick = [this] { TransferClick(); };
    c.add(QStringLiteral("PopupMenu1"), K::Menu, QString());
    c.add(QStringLiteral("NMerge"), K::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("合并材料")).onClick = [this] {
        MergeClick();
    };
    c.add(QStringLiteral("NAddChild"), K::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("增加下级")).onClick = [this] {
        BtnInsertClick();
    };
    c.add(QStringLiteral("NAddBill"), K::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("增加清单"));
    c.add(QStringLiteral("NAddQuota"), K::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("增加定额"));
    c.setVisible(QStringLiteral("btnAudi"), true);
    c.setCaption(QStringLiteral("btnAudi"), QStringLiteral("审核"));
    // The button comes from outside this method, so it is looked up and may be absent.
    if (ControlState* audit = c.find(QStringLiteral("btnAudi"))) audit->hint = QStringLiteral("复制标准层");
    ControlState& grid = c.add(QStringLiteral("DBGridEhEx1"), K::Grid, QString());
    grid.dataSet = &CdsMaster;
}

void TFrmMaterialTotal::FormCreate() {
    // Each data set needs its connection before its first open further down.
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    UseConnection(Projects, QStringLiteral("RODSBase"));
    UseConnection(MaterialInfo, QStringLiteral("RODSBase"));
    TfrmAncestorEX::FormCreate();
    // the search texts of earlier queries (stored by the query) are the boxes' lists
    LoadComboHistory();
    const core::TGVar& g = Session();
    // The mode is read once and kept. The later handlers go by this copy, so a session change
    // while the window is open does not switch it.
    control_ = g.IsAZ;
    Projects.close();
    // Takes in the whole project tree: every project whose code begins with the session's prefix.
    Projects.setCommandText(QStringLiteral("select ProjID, ProjName, ParentID, ComID from base002 where ComID=") + QuotedStr(g.ComID) +
                            QStringLiteral(" and ProjID like ") + QuotedStr(g.GetProjPrefix() + QLatin1Char('%')) +
                            QStringLiteral(" order by ProjID"));
    Projects.open();
    Projects.locate(QStringLiteral("ProjID"), g.GetProjID());
    // Hooked up before the rows are opened, so no row can be posted without its checks.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { RowBeforePost(ds); };
    if (control_) {
        openRows(QStringLiteral("select * from Ctl133 ") + comProj() + QStringLiteral(" order by projid,sName"));
    } else {
        openRows(ListSql());
        DisableEditing();
        // Auditing and merging work on the Ctl133 rows, which this mode does not edit.
        for (const char* name : {"btnAudi", "NMerge"}) Controls.setEnabled(QString::fromLatin1(name), false);
    }
    // Adding needs both the user's right and the editable mode. `BtnInsertClick` checks the same
    // two again.
    const bool add = CanAdd && control_;
    for (const char* name : {"BtnAddChild", "NAddChild", "NAddBill", "NAddQuota"}) Controls.setEnabled(QString::fromLatin1(name), add);
}

// Begins with a blank and the word where, so it can follow a table name directly and further
// conditions can be added with and.
QString TFrmMaterialTotal::comProj() const {
    return QStringLiteral(" where comid=") + QuotedStr(GetComID()) + QStringLiteral(" and Projid=") + QuotedStr(GetProjID());
}

// Empty boxes add nothing, so without search texts the whole project is listed. Blanks around a
// text are cut off first.
QString TFrmMaterialTotal::Condition() const {
    QString c = comProj();
    const QString search = Controls.text(QStringLiteral("EdtMaterialName")).trimmed();
    if (!search.isEmpty()) {
        const QString like = QuotedLike(search);
        // The brackets hold the three alternatives together. Without them the or parts would
        // escape the company and project filter and bring in rows of other projects.
        c += QStringLiteral(" and  (EasyID like ") + like + QStringLiteral(" or  MaterialID like ") + like +
             QStringLiteral(" or  SName like ") + like + QLatin1Char(')');
    }
    const QString spec = Controls.text(QStringLiteral("EdtType")).trimmed();
    if (!spec.isEmpty()) c += QStringLiteral(" and  TheType like ") + QuotedLike(spec);
    return c;
}

// Joins the project's rows with themselves and keeps those that share name, model and unit but
// differ in code. An empty and a null model count as equal, so codes 01 and 02 with the same name
// and unit are both listed even if one has null and the other ''. The unequal codes keep a row
// from matching itself.
QString TFrmMaterialTotal::DuplicatesSql() const {
    const QString c = QuotedStr(GetComID()), p = QuotedStr(GetProjID());
    return QStringLiteral("SELECT a.* FROM Ctl133 a,(SELECT *  FROM Ctl133 where ComID=") + c + QStringLiteral(" and ProjID=") + p +
           QStringLiteral(" ) b where a.ComID=") + c + QStringLiteral(" and a.ProjID=") + p +
           QStringLiteral(
               "   and a.sname=b.sname and isnull(a.TheType,'')=isnull(b.TheType,'') and isnull(a.TheUnit,'')=isnull(b.TheUnit,'') "
               "and a.materialid<>b.materialid  order by a.projid,a.sName,a.TheType");
}

// Takes no search texts: this mode lists the whole project whatever the boxes hold.
QString TFrmMaterialTotal::ListSql() const {
    return QStringLiteral("Exec GetCtlCost ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
           QStringLiteral(",'','','',2");
}

// The data set is closed before its command changes, which throws away unsaved changes. Callers
// have to check `IsSaved` first.
void TFrmMaterialTotal::openRows(const QString& sql) {
    CdsMaster.close();
    CdsMaster.setCommandText(sql);
    CdsMaster.open();
}

void TFrmMaterialTotal::btnQryExClick() {
    // `Abort` leaves by an exception, so nothing below runs and the rows being edited stay as they
    // are.
    if (!IsSaved()) {
        WarnMsgTo(QStringLiteral("数据未保存，请先保存数据或取消编辑！"));
        Abort();
    }
    if (!control_) {
        openRows(ListSql());
        DisableEditing();
    } else if (Controls.checked(QStringLiteral("chkRepeat"))) {
        // The duplicates list ignores the search boxes and covers the whole project.
        openRows(DuplicatesSql());
    } else {
        openRows(QStringLiteral("select * from ctl133 ") + Condition() + QStringLiteral(" order by projid,sName"));
    }
    // Reached only when the query went through, so the texts of a failed query are not kept.
    SaveComboHistory();
}

void TFrmMaterialTotal::BtnROpenClick() {
    // The code is read before the query, because reopening loses the current row. An empty list
    // gives no code and the search is skipped.
    const QString key = CdsMaster.active() && !CdsMaster.isEmpty() ? materials::FieldText(CdsMaster, "MaterialID") : QString();
    btnQryExClick();
    if (!key.isEmpty()) CdsMaster.locate(QStringLiteral("MaterialID"), key);
}

void TFrmMaterialTotal::ProjectClick(const QString& comId, const QString& projId) {
    if (projId.isEmpty() || projId == GetProjID()) return;
    // Checked before the project is changed. Otherwise a refused reload would leave the old
    // project's rows on screen under the new project's codes.
    if (!IsSaved()) {
        WarnMsgTo(QStringLiteral("数据未保存，请先保存数据或取消编辑！"));
        Abort();
    }
    OwnComID = comId;
    OwnProjID = projId;
    if (Env.beginProgress) Env.beginProgress();
    try {
        btnQryExClick();
    } catch (...) {
        // The progress display must end on this path too, since the query can leave by `Abort` or
        // a database error.
        if (Env.endProgress) Env.endProgress();
        throw;
    }
    if (Env.endProgress) Env.endProgress();
}

// A row still being edited counts as unsaved, and so do posted rows that have not yet been applied
// to the server. A closed data set has nothing to save.
bool TFrmMaterialTotal::IsSaved() {
    if (CdsMaster.active() && (CdsMaster.state() != dataset::DataSetState::Browse || CdsMaster.changeCount() > 0)) return false;
    return true;
}

void TFrmMaterialTotal::BtnInsertClick() {
    if (!control_ || !CanAdd) return;
    // New materials belong to the project as a whole, so the current project must equal the prefix
    // exactly; a unit below it is refused.
    if (GetProjID() != Session().GetProjPrefix()) {
        WarnMsgTo(QStringLiteral("系统提示:不允许在单位工程录入分类材料！"));
        Abort();
    }
    // The current row's values are read before the append, which moves to a new blank row.
    const bool any = CdsMaster.active() && !CdsMaster.isEmpty();
    const QString name = any ? materials::FieldText(CdsMaster, "SName").trimmed() : QString();
    const QString type = any ? materials::FieldText(CdsMaster, "TheType").trimmed() : QString();
    const QString unit = any ? materials::FieldText(CdsMaster, "TheUnit").trimmed() : QString();
    QString parent = any ? materials::FieldText(CdsMaster, "ParentID").trimmed() : QString();
    // A top-level row becomes the parent, while a child passes on its own parent. From 0101001 the
    // new row gets parent 0101001, and from a child of 0101001 it gets the same one, so the tree
    // stays at two levels.
    if (any && parent.isEmpty()) parent = materials::FieldText(CdsMaster, "MaterialID").trimmed();
    CdsMaster.append();
    // The ending marks a name still to be completed: 螺纹钢 becomes 螺纹钢-?. In an empty list the name
    // is just -?, which is still not empty for the required-field check.
    CdsMaster.fieldByName(QStringLiteral("SName")).setAsString(name + QStringLiteral("-?"));
    CdsMaster.fieldByName(QStringLiteral("TheType")).setAsString(type);
    CdsMaster.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
    // Posting runs `RowBeforePost`, which gives the row its code and key.
    CdsMaster.post();
}

// Fills in what is missing first and checks afterwards, so generated values are checked like typed
// ones.
void TFrmMaterialTotal::RowBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    StampRecord(ds);
    Field& code = ds.fieldByName(QStringLiteral("MaterialID"));
    const QString parent = materials::FieldText(ds, "ParentID");
    // An empty code or 0 asks for a new one: the parent's code followed by the next number. With
    // parent 0101001 and number 01 the row gets 010100101. The parent is part of the number's
    // kind, so each parent counts by itself.
    if (code.asString().isEmpty() || code.asString() == QLatin1String("0")) {
        const core::TGVar& g = Session();
        const QString kind = Caption + parent;
        const QString next = Env.billNumber ? Env.billNumber(g.ComID, g.GetProjID(), kind) : QString();
        code.setAsString(parent + next);
    }
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // An existing key is kept, so editing a row does not change its identity.
    if (key.asString().isEmpty() && Env.newGuid) key.setAsString(Env.newGuid());
    RequireField(code);
    RequireField(ds.fieldByName(QStringLiteral("SName")));
    // The shorthand is derived from the name only when it is empty; one typed by the user stays.
    if (Field* easy = ds.findField(QStringLiteral("EasyID")); easy && easy->asString().isEmpty())
        easy->setAsString(core::SetPinyinField(materials::FieldText(ds, "SName"), QString()));
    MaterialInfo.close();
    MaterialInfo.setCommandText(QStringLiteral("select * from base008 where projid=") + QuotedStr(Session().GetProjPrefix()) +
                                QStringLiteral(" and materialid=") + QuotedStr(code.asString()));
    MaterialInfo.open();
    // A code that the material library already knows must agree with it in name, unit and model. A
    // code not found there is accepted. The exception keeps the conflicting row from being posted.
    if (!MaterialInfo.isEmpty() && (materials::FieldText(MaterialInfo, "SName") != materials::FieldText(ds, "SName") ||
                                    materials::FieldText(MaterialInfo, "TheUnit") != materials::FieldText(ds, "TheUnit") ||
                                    materials::FieldText(MaterialInfo, "TheType") != materials::FieldText(ds, "TheType"))) {
        WarnMsgTo(QStringLiteral("编号和材料库中材料冲突，请用材料变更！"));
        Abort();
    }
}

// With ysl 100, sjl 80, ysj 5 and yse 450, jycz is 100 - 80 = 20 and jeCZ is 100 * 5 - 450 = 50.
void TFrmMaterialTotal::calcFields(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("RecNO")).setAsInteger(ds.recNo());
    ds.fieldByName(QStringLiteral("jycz")).setAsFloat(materials::FieldNumber(ds, "ysl") - materials::FieldNumber(ds, "sjl"));
    ds.fieldByName(QStringLiteral("jeCZ"))
        .setAsFloat(materials::FieldNumber(ds, "ysl") * materials::FieldNumber(ds, "ysj") - materials::FieldNumber(ds, "yse"));
    ds.fieldByName(QStringLiteral("IDX")).setAsInteger(materials::FieldText(ds, "ParentID").isEmpty() ? 0 : 4);
}

void TFrmMaterialTotal::btnAudiClick() {
    if (!control_ || !CanAudit || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    // Yes audits every loaded row; any other answer audits the current row only.
    const int answer = Ask(QStringLiteral("是否审核全部数据？若要全部审核，请点是，只审核当前数据，请点否。"), core::BoxButtons::YesNo,
                           core::BoxIcon::Question);
    auto audit = [this] {
        // Rows already audited are left alone, so they do not turn up as changes to be saved.
        if (CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
        CdsMaster.edit();
        CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        CdsMaster.post();
    };
    if (answer == core::IDYES) {
        // The walk moves the cursor, so the place is remembered and restored if it is still valid.
        // Each post goes through `RowBeforePost`, and a row in conflict with the library stops the
        // walk.
        const auto at = CdsMaster.bookmark();
        for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) audit();
        if (CdsMaster.bookmarkValid(at)) CdsMaster.gotoBookmark(at);
    } else {
        audit();
    }
}

void TFrmMaterialTotal::exec(const QString& sql) {
    // Without an SQL runner in the environment the statement is skipped silently.
    if (Env.execSql) Env.execSql(sql);
}

void TFrmMaterialTotal::BtnApplyClick() {
    if (!control_) return;
    // The rows are saved first, because the procedure works on what is stored. If saving leaves by
    // an exception, the procedure is not run.
    TfrmAncestorEX::BtnApplyClick();
    exec(QStringLiteral("Exec BGHBMaterial ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
         QStringLiteral(",'','','','',3"));
}

void TFrmMaterialTotal::TransferClick() {
    if (Ask(QStringLiteral("确定要转入总材料计划吗？"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
    const QString cp = QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID());
    // The editable mode runs the same call as after a save; the other mode uses a procedure of its
    // own.
    if (control_) exec(QStringLiteral("Exec BGHBMaterial ") + cp + QStringLiteral(",'','','','',3"));
    else exec(QStringLiteral("Exec MoveCLCtlTarget ") + cp + QStringLiteral(",'base333',2"));
    WarnMessageBox(QStringLiteral("已转入数据为材料控制总计划！"));
}

void TFrmMaterialTotal::MergeClick() {
    if (!control_ || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString name = materials::FieldText(CdsMaster, "SName"), type = materials::FieldText(CdsMaster, "TheType");
    if (Ask(QStringLiteral("您确定要合并材料[") + name + type + QStringLiteral("]吗？"), core::BoxButtons::YesNo,
            core::BoxIcon::Question) != core::IDYES)
        return;
    // Passes the current row's code, name, model and unit, where the call after saving leaves
    // these four empty. The last argument differs too: 1 here, 3 there.
    exec(QStringLiteral("Exec BGHBMaterial ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
         QuotedStr(materials::FieldText(CdsMaster, "MaterialID")) + QLatin1Char(',') + QuotedStr(name) + QLatin1Char(',') +
         QuotedStr(type) + QLatin1Char(',') + QuotedStr(materials::FieldText(CdsMaster, "TheUnit")) + QStringLiteral(",1"));
    WarnMessageBox(QStringLiteral("合并成功！"));
}

void TFrmMaterialTotal::RowDblClick() {
    // An empty list or an unset callback makes the double click do nothing.
    if (CdsMaster.active() && !CdsMaster.isEmpty() && OpenValuation) OpenValuation(materials::FieldText(CdsMaster, "MaterialID"));
}

}  // namespace veltrane::materials
