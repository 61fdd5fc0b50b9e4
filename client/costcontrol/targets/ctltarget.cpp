/*
 * One sheet class serves the material, subcontract quota and stage targets, and a TargetVariant
 * picks the connection, provider, query kind and optional features. FormCreate must run first: it
 * connects CdsMaster and hooks BeforePost, which completes each record before it is posted.
 * Queries are built from the controls and the descriptor, loaded into CdsMaster, then shown and
 * coloured on the sheet. Saving goes through BtnApplyClick and AfterSave, which share
 * SavedAudited; ChosenStage ties the stage tree to the query and to new records. Audits, link sums
 * and imports change data on their own paths, and most of them end in a fresh query.
 */
#include "targets/ctltarget.h"

#include "common/opensql.h"
#include "common/sheet_helpers.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"

#include <QDate>

namespace veltrane::costcontrol {

using core::Abort;
using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;
using framework::kStateBrowse;
using framework::kStateInsert;

namespace {

constexpr QRgb kAuditedRowColor = 0xFFFCFCE7;  // RGB(252, 252, 231)

// A field the data set lacks is skipped without an error, so the import can write one list of
// names to tables that hold different columns.
void setText(ClientDataSet& ds, const char* field, const QString& value) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsString(value);
}
void setNumber(ClientDataSet& ds, const char* field, double value) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsFloat(value);
}
// An absent field counts as 0, so a missing import column gives a zero amount instead of stopping
// the run.
double number(const ClientDataSet& ds, const char* field) {
    const Field* f = ds.findField(QString::fromLatin1(field));
    return f ? f->asFloat() : 0;
}

}  // namespace

// The values are matched to the members of TargetVariant by position alone, so a member added or
// moved there must be followed in all three variants. The local static is built on the first call,
// and the returned reference stays valid for the rest of the run.
const TargetVariant& MaterialTargetVariant() {
    static const TargetVariant v{"TFrmMaterialCtlTarget",
                                 "材料控制指标",
                                 "RODSOper",
                                 "DSP_CostPlanDetail",
                                 TargetQueryKind::Target,
                                 2,
                                 false,
                                 true,
                                 true,
                                 false,
                                 true};
    return v;
}
const TargetVariant& QuotaTargetVariant() {
    static const TargetVariant v{
        "TFrmFBCtlTarget", "分包控制指标", "RODSdrsj", "DSP_Base131", TargetQueryKind::Quota, 1, false, false, false, true, true};
    return v;
}
const TargetVariant& StageTargetVariant() {
    static const TargetVariant v{
        "TFrmPlanCtlTarget", "阶段控制指标", "RODSOper", "DSP_CostPlanDetail", TargetQueryKind::Stage, 2, true, false, false, false, false};
    return v;
}

TCtlTargetSheet::TCtlTargetSheet(const framework::AncestorEnvironment& env, const TargetVariant& variant)
    : TFrmAncestorExCellRow(env), Variant(variant) {
    // mid(1) drops the leading T of the class name: TFrmMaterialCtlTarget is passed as
    // FrmMaterialCtlTarget.
    SetUpSheet(*this, CdsMaster, QString::fromUtf8(variant.designCaption), QString::fromLatin1(variant.className).mid(1), QString());
    // "序号": the record number, in column 4 from the first fill
    framework::NumberRows(CdsMaster, QStringLiteral("RecNO"), framework::RowNumbering::Record);
    ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "EdtMaterialName", "EdtType", "btnQryEx"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("名称/编号"));
    c.setCaption(QStringLiteral("EdtType"), QStringLiteral("规格"));
    c.add(QStringLiteral("chkName"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("名称排序"));
    // Only the quota sheet starts with the sort by code ticked; the others start with both sort
    // boxes clear.
    c.add(QStringLiteral("chkCode"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("编号排序"))
        .checked = variant.kind == TargetQueryKind::Quota;
    // The returned reference is used up before the next add, so nothing here relies on it staying
    // valid while the control set grows. The button starts hidden, and FormCreate decides by
    // variant and Val1 whether it appears.
    ControlState& aux = c.add(QStringLiteral("mniN1zrfc"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                              QStringLiteral("转入辅材"));
    aux.visible = false;
    aux.onClick = [this] { TransferToAux(); };
    ControlState& imp = c.add(QStringLiteral("BtnLookDetailImport"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                              QStringLiteral("导入Excel"));
    imp.onClick = [this] { BtnImportClick(); };
    ControlState& sum = c.add(QStringLiteral("btnSummary"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("汇总"));
    sum.visible = variant.summary;
    sum.onClick = [this] { SummaryClick(); };
    SheetToolButtons = {QStringLiteral("BtnLookDetailImport"), QStringLiteral("btnSummary"), QStringLiteral("mniN1zrfc")};
}

namespace {
// Reads one GBK text member of the descriptor, chosen by a pointer to member. Without a descriptor
// the result is empty, and callers treat that like an empty value: an empty TheType, for instance,
// turns editing off.
QString descText(const std::shared_ptr<services::TRunVarStruct>& rv, QByteArray services::TRunVarStruct::*field) {
    return rv ? os::fromGbk((*rv).*field) : QString();
}
}  // namespace

QString TCtlTargetSheet::TheType() const { return descText(Sheet().OwnRunVars, &services::TRunVarStruct::TheType); }
QString TCtlTargetSheet::Val1() const { return descText(Sheet().OwnRunVars, &services::TRunVarStruct::Val1); }
QString TCtlTargetSheet::Val2() const { return descText(Sheet().OwnRunVars, &services::TRunVarStruct::Val2); }
// A table named by the descriptor wins; the defaults by kind apply only when it names none.
// QuerySql reads from this table, while some server statements below name their table outright.
QString TCtlTargetSheet::Table() const {
    const QString t = descText(Sheet().OwnRunVars, &services::TRunVarStruct::MasterTableName);
    if (!t.isEmpty()) return t;
    return Variant.kind == TargetQueryKind::Stage   ? QStringLiteral("ctl911jd")
           : Variant.kind == TargetQueryKind::Quota ? QStringLiteral("base331")
                                                    : QStringLiteral("Ctl0011");
}
QString TCtlTargetSheet::SqlVar() const { return descText(Sheet().OwnRunVars, &services::TRunVarStruct::SqlVar); }

// Builds the tree as one list of projects (idx 0) and their nodes (idx 1). A node's key is
// projid+jdid and its parent key is projid+parentid, so a null parent leaves the bare projid,
// which is the project's own key. For project P1, node 01 without a parent gets sid P101 and pid
// P1; node 02 under it gets sid P102 and pid P101.
QString TCtlTargetSheet::StageTreeSql() const {
    return QStringLiteral("select projid as sid,projid,projid as jdid,projname as sname, parentid as pid,0 as idx from base002 where ") +
           Session().ProjFilterText() +
           QStringLiteral(
               " union select projid+jdid as sid,projid,jdid,'节点-'+sname,projid+isnull(parentid,'') as pid,1 as idx from "
               "base011 where ") +
           Session().ProjFilterText();
}

// CdsMaster is connected before the inherited FormCreate, and the own company and project are read
// after it. The BeforePost hook and the visibility of the controls are settled before the first
// query, which runs only if the user confirms the box at the end.
void TCtlTargetSheet::FormCreate() {
    Connect(*this, CdsMaster, Variant.connection, Variant.provider);
    Session().CostKind.clear();
    TFrmAncestorExCellRow::FormCreate();
    OwnComID = GetComID();
    OwnProjID = GetProjID();
    // A sheet opened without a type can be looked at but not edited; BtnApplyClick refuses to save
    // on the same condition.
    if (TheType().isEmpty()) {
        DisableEditing();
        SyncBinder();
    }
    CdsMaster.beforePost = [this](ClientDataSet& ds) { BeforePost(ds); };
    framework::SheetBinder& b = Sheet();
    // Users without the audit right do not see the audit column. BeforePost still checks the
    // right, since the mark can also reach a record in other ways.
    if (!CanAudit)
        if (const int col = b.NameColumn(QStringLiteral("N_IsAudi")); col > 0) b.CellEx().hideCols(col, col);
    const bool az = Session().IsAZ;
    // "转入辅材" on the material sheets; the stage sheet shows it too but moves nothing
    Controls.setVisible(QStringLiteral("mniN1zrfc"), Variant.kind != TargetQueryKind::Quota && Val1() == QLatin1String("002"));
    Controls.setVisible(QStringLiteral("BtnLookDetailImport"), Variant.kind == TargetQueryKind::Quota ? CanAdd : !az);
    // the stage sheet's tool bar imports ("导入") where the others run the approval flow
    if (Variant.stageTree) Controls.setCaption(QStringLiteral("TB_Redo"), QStringLiteral("导入"));
    Controls.setVisible(QStringLiteral("TB_Redo"), !az);
    // Exceptions must not leave a slot called by Qt, so all are caught here. A SilentAbort only
    // ends the action, and anything else goes to the common handler. The sheet is the context
    // object, so the connection ends with it.
    QObject::connect(&b.CellEx(), &sheet::TCellGA::OnButtonCellClicked, &b.CellEx(), [this](int col, int row) {
        try {
            ButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    if (Variant.stageTree) {
        Connect(*this, dsJDInfo, "RODSC", "DSP_PickData");
        OpenSql(dsJDInfo, StageTreeSql());
    }
    LoadComboHistory();
    if (core::DllMyMsgBoxEx(Owner, 77, 1) == core::IDOK) btnQryExClick();
}

// The stage sheet takes the project from the sheet's own state, which StageClicked sets; the other
// sheets take it from the query box, which may be blank. The text and sort controls are read
// afresh at each query.
TargetQuery TCtlTargetSheet::Query() const {
    TargetQuery q;
    q.kind = Variant.kind;
    q.comRangeFilter = Session().GetComFilter();
    q.theType = TheType();
    q.sqlVar = SqlVar();
    q.project = Variant.kind == TargetQueryKind::Stage ? GetProjID() : Controls.text(QStringLiteral("edtProjID")).trimmed();
    q.stage = ChosenStage;
    q.text = Controls.text(QStringLiteral("EdtMaterialName"));
    q.spec = Controls.text(QStringLiteral("EdtType"));
    q.nameSort = Controls.checked(QStringLiteral("chkName"));
    q.codeSort = Controls.checked(QStringLiteral("chkCode"));
    return q;
}

QString TCtlTargetSheet::QuerySql() const { return TableWhereSql(Table(), TargetWhere(Query())); }

// The order matters: the rows are loaded, then laid out on the sheet, and only then coloured,
// because colouring reads the audit mark from the sheet cells. Most actions that change data on
// the server come back here to show the stored state.
void TCtlTargetSheet::btnQryExClick() {
    framework::SheetBinder& b = Sheet();
    const QString name = Controls.text(QStringLiteral("edtProjName"));
    b.SetNamedCell(QStringLiteral("M_ProjName"), name.isEmpty() ? Session().ProjName : name);
    OpenSql(CdsMaster, QuerySql());
    b.ShowDetailRows(CdsMaster, kStateBrowse);
    colourAuditedRows();
    SaveComboHistory();
}

bool TCtlTargetSheet::rowAudited(int row) const { return Sheet().GetColumnCellText(QStringLiteral("N_IsAudi"), row) == QLatin1String("1"); }

// LocateRecordEnd comes first because the loop relies on the current last record row. Records
// start on the row below FieldRow, and a FieldRow of 0 or less means no field row is known, so
// nothing is painted. Columns 1 to 3 keep their own colour.
void TCtlTargetSheet::colourAuditedRows() {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    sheet::TCellGA& ga = b.CellEx();
    const int index = ga.findColorIndex(kAuditedRowColor, 1);
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (!rowAudited(r)) continue;
        for (int c = 4; c <= b.FieldEndCol; ++c) ga.setCellBackColor(c, r, b.ActiveSheet, index);
    }
}

// Collects the values of one field over the rows CdsMaster shows, with empty text among them if
// present. A closed data set or an absent field gives an empty set. Codes generated from it are
// therefore compared with the loaded rows only, not with the whole table.
QSet<QString> TCtlTargetSheet::usedCodes(const QString& field) const {
    QSet<QString> out;
    const Field* f = CdsMaster.active() ? CdsMaster.findField(field) : nullptr;
    if (!f) return out;
    for (int r = 0; r < CdsMaster.rowsShown(); ++r) out.insert(CdsMaster.textAt(r, f->index()));
    return out;
}

// Runs before each post, whether the record comes from the sheet or from ImportRows. Codes and
// MachID are filled only when empty, so a stored record keeps its identity when it is edited,
// while CostID is written every time from the descriptor.
void TCtlTargetSheet::BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    const QString val1 = Val1();
    if (Variant.kind == TargetQueryKind::Quota) {
        const QString proj = GetProjID();
        const int count = ds.recordCount();
        Field& sub = ds.fieldByName(QStringLiteral("SubProjID"));
        if (sub.asString().isEmpty())
            sub.setAsString(QuotaCode(Val2(), proj, QStringLiteral("qd"), count, usedCodes(QStringLiteral("SubProjID"))));
        Field& std = ds.fieldByName(QStringLiteral("StandardNO"));
        if (std.asString().isEmpty())
            std.setAsString(QuotaCode(Val2(), proj, QStringLiteral("de"), count, usedCodes(QStringLiteral("StandardNO"))));
        ds.fieldByName(QStringLiteral("CostID")).setAsString(val1);
        ds.fieldByName(QStringLiteral("iType")).setAsInteger(Val2().toInt());
    } else {
        // For these two classes an empty bill code is given a number by the server. The test for
        // empty comes first, so editing a record that has its code asks for no new number.
        if (val1 == QLatin1String("001") || val1 == QLatin1String("005")) {
            Field& sub = ds.fieldByName(QStringLiteral("SubProjID"));
            if (sub.asString().isEmpty())
                sub.setAsString(QStringLiteral("QDBH-") +
                                Ctx().Server().documentNumber(GetComID(), core::ProjectPrefix(GetProjID()), QStringLiteral("分部分项")));
        }
        // a new target belongs to the chosen node (a stored one keeps its node)
        if (Variant.kind == TargetQueryKind::Stage && ds.state() == DataSetState::Insert) {
            ds.fieldByName(QStringLiteral("jdid")).setAsString(ChosenStage.isEmpty() ? GetProjID() : ChosenStage);
            ds.fieldByName(QStringLiteral("ProjID")).setAsString(GetProjID());
        }
        ds.fieldByName(QStringLiteral("CostID")).setAsString(val1);
        if (Field* kind = ds.findField(QStringLiteral("JStype")); kind && kind->asString().isEmpty()) kind->setAsString(TheType());
    }
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    if (mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    // The quota amounts are derived values: each is reckoned again from the quantity ysl and its
    // unit price at every post, so an amount entered by hand does not survive.
    if (Variant.kind == TargetQueryKind::Quota) {
        const double q = number(ds, "ysl");
        setNumber(ds, "rgf", QuotaAmount(q, number(ds, "rgdj")));
        setNumber(ds, "clf", QuotaAmount(q, number(ds, "cldj")));
        setNumber(ds, "jxf", QuotaAmount(q, number(ds, "jxdj")));
        setNumber(ds, "zhf", QuotaAmount(q, number(ds, "zhdj")));
        setNumber(ds, "declf", QuotaAmount(q, number(ds, "declj")));
    }
    Field& audit = ds.fieldByName(QStringLiteral("IsAudi"));
    // An audit mark set without the right is taken back with a warning, but the post goes on and
    // the rest of the record is kept.
    if (audit.asBoolean() && !CanAudit) {
        WarnMsgTo(QStringLiteral("没有审核权限！审核无效！"));
        audit.setAsBoolean(false);
    }
    StampRecord(ds);
}

// SavedAudited is reset and worked out before the inherited save because AfterSave reads it. Only
// edited and inserted rows count: an audited row that was merely loaded does not set it. The
// colours are applied again afterwards, as the marks may have changed.
void TCtlTargetSheet::BtnApplyClick() {
    if (TheType().isEmpty()) return;
    // whether an audited row is among the rows to save (read before the sheet is shown again)
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    SavedAudited = false;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        const QString state = b.RowState(r);
        if ((state == framework::kStateEdit || state == kStateInsert) && rowAudited(r)) SavedAudited = true;
    }
    TFrmAncestorExCellRow::BtnApplyClick();
    colourAuditedRows();
}

// The project in the query box is preferred and the own project is used when the box is blank, so
// the server steps follow the project that was queried. The quota procedure runs only if an
// audited row was among those saved.
void TCtlTargetSheet::AfterSave() {
    TFrmAncestorExCellRow::AfterSave();
    const QString proj = Controls.text(QStringLiteral("edtProjID")).trimmed().isEmpty()
                             ? GetProjID()
                             : Controls.text(QStringLiteral("edtProjID")).trimmed();
    if (Variant.kind == TargetQueryKind::Quota && SavedAudited)
        Ctx().Server().exec(QStringLiteral("Exec MoveSubToQYDE_QD ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(proj));
    if (!Variant.targetDetails) return;
    Ctx().Server().setCtlTargetDetail(GetComID(), proj);
    // the server has just reckoned the control amounts of the saved targets: shown as stored
    btnQryExClick();
}

// Takes back the audit of the current stored row. Without the right it warns and aborts; with no
// stored row, or a row that is not audited, it returns without a message. The change is sent to
// the server at once and does not wait for the save button.
void TCtlTargetSheet::BtnReAudiClick() {
    if (!CanReAudit) {
        WarnMsgTo(QStringLiteral("没有反审核权限！"));
        Abort();
    }
    QString key;
    if (!CurrentStoredRow(Sheet(), &key) || !CdsMaster.active() || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    if (!CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
    CdsMaster.edit();
    // The level marks are cleared together with IsAudi, and those the table lacks are skipped. As
    // IsAudi is already false at the post, BeforePost finds no audit mark to refuse.
    for (const char* f : {"IsAudi", "IsAudi1", "IsAudi2", "IsAudi3"})
        if (Field* field = CdsMaster.findField(QString::fromLatin1(f))) field->setAsBoolean(false);
    CdsMaster.post();
    if (!ApplyNow(*this, CdsMaster)) return;
    WarnMsgTo(QStringLiteral("反审成功！请手动点击 查询 刷新数据！"));
}

void TCtlTargetSheet::CellExChangeCell(int col, int row) {
    WriteRunningNumber(Sheet(), col, row);
    // a name typed into the name column is the record's name as much as a picked one
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // The row limits keep headings and any rows below the records out, so only a name typed inside
    // a record is copied.
    if (col > 0 && col == b.NameColumn(QStringLiteral("N_SubProjName")) && b.FieldRow > 0 && row > b.FieldRow && row <= b.LastRecordRow)
        CopyNameToRecord(row);
}

void TCtlTargetSheet::AfterPickMaterial(int& row) {
    TFrmAncestorExCellRow::AfterPickMaterial(row);
    CopyNameToRecord(row);
}

void TCtlTargetSheet::CopyNameToRecord(int row) {
    // Quota lines and classes 001 and 005 keep their record name apart from the name column, so
    // nothing is copied for them.
    if (Variant.kind == TargetQueryKind::Quota || Val1() == QLatin1String("001") || Val1() == QLatin1String("005")) return;
    // the resource in the name column is the target's material: its name is the record's name
    framework::SheetBinder& b = Sheet();
    b.SetColumnCell(QStringLiteral("N_sName"), b.GetColumnCellText(QStringLiteral("N_SubProjName"), row), 0, row);
}

// Only setting the audit on the material targets takes the server procedure; taking it back, and
// both directions on the other kinds, go to the inherited method. The procedure works on the
// server and leaves CdsMaster untouched, so the query must run again to show the marks.
void TCtlTargetSheet::SetSheetAudited(bool audited) {
    if (!audited || Variant.kind != TargetQueryKind::Target) {
        TFrmAncestorExCellRow::SetSheetAudited(audited);
        return;
    }
    Ctx().Server().exec(QStringLiteral("exec audiDataEx ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                        QLatin1Char(',') + QuotedStr(Caption) + QLatin1Char(',') + QuotedStr(GetProjID()) + QStringLiteral(",1,") +
                        QString::number(ClassNumber(Val1())));
    btnQryExClick();
}

void TCtlTargetSheet::TB_UndoClick() {
    // The key joins project and class, so each class of a project has its own: project P1 with
    // class 002 gives P1-cb-002. It is set before the inherited handler runs.
    AttachKey = GetProjID() + QStringLiteral("-cb-") + Val1();
    TFrmAncestorExCellRow::TB_UndoClick();
}

// On the stage sheet this button imports. Elsewhere it opens the approval flow for the whole
// sheet, and a result of 1 from that window marks the sheet audited through SetSheetAudited.
void TCtlTargetSheet::TB_RedoClick() {
    if (Variant.stageTree) {
        BtnImportClick();
        return;
    }
    // the workflow window is handed this window's descriptor with the sheet's values
    services::TRunVarStruct rv = RunDescriptor();
    // The flow document is identified by project and caption, not by a record: P1 and 材料控制指标 give
    // P1材料控制指标. The same key goes into Val1, Val2 and the MachID condition, so the three must stay
    // alike.
    const QByteArray key = os::toGbk(GetProjID() + Caption);
    rv.CaptionName = rv.ModuleName = os::toGbk(Caption);
    rv.TheType = os::toGbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = rv.Val2 = key;
    const QString audited = CdsMaster.active() && !CdsMaster.isEmpty() ? core::FieldText(CdsMaster, "IsAudi") : QString();
    rv.Val3 = rv.val5 = os::toGbk(audited);
    rv.BillNO = os::toGbk(GetProjID());
    rv.SqlVar = os::toGbk(QStringLiteral("  MachID = ") + QuotedStr(os::fromGbk(key)) + QStringLiteral("   "));
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // This object must live until the modal window has closed; as a local of the method it
    // outlasts the call below. An empty sheet has returned before this point, so no flow is
    // started for it.
    const core::HandOverRunVars handed(rv);
    if (Env.showModalForm && Env.showModalForm(QStringLiteral("TFrmFlowList")) == 1) SetSheetAudited(true);
}

// The name column opens the resource picker on any record row, new ones included. The link columns
// need a stored row whose link key is filled, because links are kept by that key.
void TCtlTargetSheet::ButtonCellClicked(int col, int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || b.FieldRow <= 0) return;
    if (col == b.NameColumn(QStringLiteral("N_SubProjName"))) {
        // name, code and unit of each ticked resource into this column and the two to its right
        b.PickResourcesIntoColumns();
        return;
    }
    if (!Variant.links) return;
    const bool stored = !b.RowKey(row).isEmpty() && b.RowState(row) != kStateInsert;
    if (!stored) return;
    const int classNo = ClassNumber(Val1());
    QString key, sumField;
    if (classNo == 1 || classNo == 5) key = b.GetColumnCellText(QStringLiteral("N_SubProjID"), row);
    else if (classNo == 2) key = b.GetColumnCellText(QStringLiteral("N_MaterialID"), row);
    sumField = classNo == 1   ? QStringLiteral("rgf")
               : classNo == 2 ? QStringLiteral("clf")
               : classNo == 5 ? QStringLiteral("yse")
                              : QString();
    if (key.isEmpty() || sumField.isEmpty()) return;  // the other classes have no link key
    const bool bill = col == b.NameColumn(QStringLiteral("link_qdxc"));
    const bool drawn = col == b.NameColumn(QStringLiteral("link_tsxc"));
    const bool actual = col == b.NameColumn(QStringLiteral("link_OperName"));
    if (!bill && !drawn && !actual) return;
    // Links to the drawn quantities are kept apart from the bill links by adding 10 to the class.
    // For class 2 a click in link_tsxc gives 12, and the sums then come from base230; a click in
    // link_qdxc keeps 2 and uses base130.
    const int linkClass = drawn ? classNo + 10 : classNo;
    int result = 0;
    {
        // the link window is handed this window's descriptor with the line's values
        services::TRunVarStruct rv = RunDescriptor();
        rv.Val1 = os::toGbk(QString::number(linkClass));
        rv.Val2 = os::toGbk(key);
        rv.Val3 = os::toGbk(b.GetColumnCellText(QStringLiteral("N_sName"), row) + QLatin1Char('[') +
                            b.GetColumnCellText(QStringLiteral("N_TheUnit"), row) + QLatin1Char(']'));
        rv.val4 = os::toGbk(sumField);
        const QString cls = actual ? QStringLiteral("TFrmlctlLinkSet") : QStringLiteral("TFrmlctlLinkSet2");
        const core::HandOverRunVars handed(rv);
        // OpenLinkWindow takes precedence over the general window opener; with neither set the
        // result stays 0 and no sums are written. The block around this ends the hand-over of the
        // descriptor before linkSums runs.
        result = OpenLinkWindow ? OpenLinkWindow(cls) : (Env.showModalForm ? Env.showModalForm(cls) : 0);
    }
    // The link_OperName column has no sums to bring back, and a window closed with another result
    // leaves the cells as they were.
    if (actual || result != 1) return;
    linkSums(col, row, linkClass, key, drawn ? QStringLiteral("base230") : QStringLiteral("base130"));
}

// Adds up the linked lines and writes quantity, price and amount into the clicked column and the
// two to its right, so those three columns must stay side by side in this order. The class above
// 10 selects the links, while the class less 10 selects the amount field: 12 filters itype=12 but
// sums clf, like class 2.
void TCtlTargetSheet::linkSums(int col, int row, int classNo, const QString& key, const QString& table) {
    const int baseClass = classNo > 10 ? classNo - 10 : classNo;
    const QString sumField = baseClass == 1 ? QStringLiteral("rgf") : baseClass == 2 ? QStringLiteral("clf") : QStringLiteral("yse");
    const QString projects = Session().ProjFilterText();
    const QString sql = QStringLiteral("select sum(ysl),sum(") + sumField + QStringLiteral(") from ") + table + QStringLiteral(" where ") +
                        projects + QStringLiteral(" and subprojid in (select sid from link002 where ") + projects +
                        QStringLiteral(" and ctlid=") + QuotedStr(key) + QStringLiteral(" and itype=") + QString::number(classNo) +
                        QLatin1Char(')');
    ClientDataSet sums;
    SheetSql().OpenQuery(sums, sql, framework::QueryMode::Load);
    // A query that returned nothing, or too few columns, counts as 0, so earlier figures in the
    // cells are overwritten with zeros.
    const double quantity = sums.active() && !sums.isEmpty() && sums.fieldCount() > 0 ? sums.field(0).asFloat() : 0;
    const double amount = sums.active() && !sums.isEmpty() && sums.fieldCount() > 1 ? sums.field(1).asFloat() : 0;
    framework::SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    ga.setCellDouble(col, row, b.ActiveSheet, quantity);
    ga.setCellDouble(col + 1, row, b.ActiveSheet, LinkPrice(quantity, amount));
    ga.setCellDouble(col + 2, row, b.ActiveSheet, amount);
    // The cells were written by code and nothing is stored here, so the row has to be marked as
    // changed for the next save to pick it up.
    b.MarkRowChanged(row);
}

// The stage sheet shows the button as well, but its variant stops here. The move is stored at
// once, without the save button.
void TCtlTargetSheet::TransferToAux() {
    if (!Variant.transferToAux) return;
    if (!CanEdit) {
        WarnMsgTo(QStringLiteral("警告：您没有编辑数据的权限！"));
        Abort();
    }
    framework::SheetBinder& b = Sheet();
    QString key;
    const int row = CurrentStoredRow(b, &key);
    if (!row) return;
    // The condition on costid limits the update to a record still in class 002, so one already
    // moved to another class is left alone.
    Ctx().Server().exec(QStringLiteral("Update ctl0011 set costid='002002'  where machid=") + QuotedStr(key) +
                        QStringLiteral(" and costid='002'"));
    // The moved row is taken off the sheet without a new query, so the end of the records has to
    // be located again afterwards.
    b.CellEx().deleteRows(row, 1, b.ActiveSheet);
    b.LocateRecordEnd();
}

void TCtlTargetSheet::SummaryClick() {
    // Opens the material target window on Ctl0011 with a changed copy of this descriptor. A Val2
    // of 0 limits it to class 001, and any other value, empty included, to class 005.
    services::TRunVarStruct rv = RunDescriptor();
    rv.MasterTableName = "Ctl0011";
    rv.SqlVar = Val2() == QLatin1String("0") ? QByteArray("   and CostID = '001'  ") : QByteArray("   and CostID = '005'  ");
    const core::HandOverRunVars handed(rv);
    if (Env.showModalForm) Env.showModalForm(QStringLiteral("TFrmMaterialCtlTarget"));
}

void TCtlTargetSheet::BtnImportClick() {
    // The namespace is spelled out because the member RunImportWizard hides the free function of
    // the same name inside the class; the member is passed on as its first argument.
    costcontrol::RunImportWizard(
        RunImportWizard, Ctx(), Variant.importMode, Owner,
        [this](ClientDataSet& rows, const QString& stage, const QString& place) { ImportRows(rows, stage, place); });
}

// Appends the wizard's rows to CdsMaster and saves them in one go. Every post passes through
// BeforePost, which supplies MachID, class and the other common fields, so they are not set here.
void TCtlTargetSheet::ImportRows(ClientDataSet& rows, const QString& stage, const QString& place) {
    if (!rows.active() || rows.isEmpty()) return;
    if (Ask(QStringLiteral("确定开始导入数据?"), core::BoxButtons::YesNo) != core::IDYES) return;
    ProgressScope progress(Env);
    if (!CdsMaster.active()) OpenSql(CdsMaster, QuerySql());
    // Edits not yet saved are dropped, so the save at the end sends the imported rows and nothing
    // else. This happens only after the user has confirmed the import.
    CdsMaster.cancel();
    CdsMaster.cancelUpdates();
    int seed = 0;
    // The seed starts well above the highest stored aid: 250 gives 1250, and an empty table gives
    // 1000. Only generated codes of material targets use it.
    if (Variant.kind == TargetQueryKind::Target)
        seed = Ctx().Server().lookup(QStringLiteral("select max(aid) from ctl0011")).toInt() + 1000;
    QSet<QString> used = usedCodes(QStringLiteral("MaterialID"));
    const QString theType = TheType();
    for (rows.first(); !rows.eof(); rows.next()) {
        if (Variant.kind == TargetQueryKind::Quota) {
            CdsMaster.append();
            setText(CdsMaster, "SubProjName", core::FieldText(rows, "SubProjName"));
            setText(CdsMaster, "SubProjID", core::FieldText(rows, "SubProjID"));
            setText(CdsMaster, "StandardNO", core::FieldText(rows, "StandardNO"));
            setText(CdsMaster, "TheUnit", core::FieldText(rows, "SubProjUnit"));
            setNumber(CdsMaster, "ysj", number(rows, "BudPrice"));
            setNumber(CdsMaster, "ysl", number(rows, "BudTotal"));
            setNumber(CdsMaster, "yse", number(rows, "BudMoney"));
            // BeforePost reckons rgf, clf, jxf and zhf again from ysl and the unit prices set
            // further down, so the prices decide what is finally stored.
            setNumber(CdsMaster, "rgf", number(rows, "RG"));
            setNumber(CdsMaster, "clf", number(rows, "CL"));
            setNumber(CdsMaster, "jxf", number(rows, "JX"));
            setNumber(CdsMaster, "dergj", number(rows, "declj"));
            setNumber(CdsMaster, "declf", number(rows, "declf"));
            setNumber(CdsMaster, "rgdj", number(rows, "RGDJ"));
            setNumber(CdsMaster, "cldj", number(rows, "CLDJ"));
            setNumber(CdsMaster, "jxdj", number(rows, "JXDJ"));
            setNumber(CdsMaster, "zhdj", number(rows, "zhdj"));
            setNumber(CdsMaster, "zhf", number(rows, "QT"));
            CdsMaster.post();
            continue;
        }
        const QString name = core::FieldText(rows, "ResName");
        // Rows without a resource name, such as blank lines, are passed over and use up no code.
        if (name.trimmed().isEmpty()) continue;
        QString id = core::FieldText(rows, "ResID").trimmed();
        // A code given in the row is kept as it stands, and only an empty one is generated. Each
        // code then joins the used set, so later rows of the same import avoid it although they
        // are not yet on the server.
        if (id.isEmpty())
            id = Variant.kind == TargetQueryKind::Stage ? NextCountId(CdsMaster.recordCount(), used) : NextSeedId(theType, seed, used);
        used.insert(id);
        CdsMaster.append();
        setText(CdsMaster, "TheType", core::FieldText(rows, "ResType"));
        setText(CdsMaster, "sName", name);
        setText(CdsMaster, "SubProjName", name);
        setText(CdsMaster, "TheUnit", core::FieldText(rows, "ResUnit"));
        for (const char* f : {"MaterialID", "SubProjID", "ResID"}) setText(CdsMaster, f, id);
        // One imported price, quantity or amount fills several columns at once, so the control
        // figures start out equal to the planned ones. Names the table lacks are skipped by
        // setNumber.
        for (const char* f : {"Price", "ysj", "kzj"}) setNumber(CdsMaster, f, number(rows, "ResPrice"));
        for (const char* f : {"Total", "ysl", "kzl", "tsl"}) setNumber(CdsMaster, f, number(rows, "ResTotal"));
        for (const char* f : {"TotalMoney", "yse", "kze"}) setNumber(CdsMaster, f, number(rows, "ResMoney"));
        // The date arrives as a day count from 1899-12-30: 45000 becomes 2023-03-15. A fraction of
        // a day is cut off, and 0 or less leaves the date unset.
        if (const double day = number(rows, "ZLTime"); day > 0)
            if (Field* t = CdsMaster.findField(QStringLiteral("TencDate")))
                t->setAsDateTime(QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(day)), QTime()));
        setText(CdsMaster, "jdid", stage);
        setText(CdsMaster, "UseAddr", place);
        CdsMaster.post();
    }
    if (CdsMaster.changeCount() > 0) {
        // With -1 the number of errors is not limited, so one refused row does not stop the
        // others. Changes still pending afterwards are the rows that failed, which is why the
        // count is read a second time, before the query below loads the data again.
        CdsMaster.applyUpdates(-1);
        if (CdsMaster.changeCount() > 0) WarnMsgTo(QStringLiteral("-----保存失败-------！"));
    }
    btnQryExClick();
}

void TCtlTargetSheet::ProjectClicked(const QString& comId, const QString& projId, const QString& projName) {
    // A refused switch leaves the project and the loaded rows as they are.
    if (!SwitchProject(*this, comId, projId, projName)) return;
    ProgressScope progress(Env);
    btnQryExClick();
}

void TCtlTargetSheet::StageClicked(const QString& projId, const QString& jdid) {
    // A second click on the chosen node does not query again. An empty jdid stands for the project
    // itself, so for project P1 ChosenStage becomes P1. Project and stage are set before the query
    // because Query reads both, and BeforePost puts new targets on the same node.
    if (jdid == ChosenStage) return;
    OwnProjID = projId;
    ChosenStage = jdid.isEmpty() ? projId : jdid;
    SyncBinder();
    btnQryExClick();
}

}  // namespace veltrane::costcontrol
