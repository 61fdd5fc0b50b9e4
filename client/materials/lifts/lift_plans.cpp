// The maintenance plan and the plan execution windows.
#include "veltrane/materials/lift_windows.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <algorithm>

namespace veltrane::materials {

using core::Abort;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::SheetBinder;

namespace {

// Lists plan rows by year and month in a sheet, with a tree of months beside it, and completes
// each row before it is posted. LiftPlanSheet holds the common query: it checks the input, calls
// BeforeRows, reads tree and rows, fills the sheet and calls AfterRows. The two windows built on
// it add their own filter boxes, starting month and posting rules. FormCreate has to set the boxes
// before FormShow, because showing the window runs the first query. Several branches compare the
// window's caption, so changing a caption also changes behaviour.
const QRgb kLateColour = qRgb(255, 0, 0);

}  // namespace

// ================================================================================================
// LiftPlanSheet

LiftPlanSheet::LiftPlanSheet(const framework::AncestorEnvironment& env, bool planWindow)
    : TFrmAncestorExCellRow(env), PlanWindow(planWindow) {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_Plan004"));
    dsTree.setName(QStringLiteral("dsTree"));
    dsTree.setProviderName(QStringLiteral("DSP_PickData"));
    // The inherited pointers all lead to CdsMaster, so code working through any of them sees the
    // same rows. dsTree serves only for choosing a month.
    DSMaster = MasterDataSet = MainDataSet = &CdsMaster;
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    SetTemplateFile(os::fromGbk(run.CellFileName));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"EdtYear", "EdtMonth", "edtCGComName", "btnCGCom", "edtProjID", "chk3", "medtBegin", "medtEnd", "chkIndex"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("EdtYear"), QStringLiteral("年份"));
    c.setCaption(QStringLiteral("EdtMonth"), QStringLiteral("月份"));
    c.setCaption(QStringLiteral("edtCGComName"), QStringLiteral("往来单位"));
    c.setCaption(QStringLiteral("edtProjID"), QStringLiteral("公司编号"));
    c.setCaption(QStringLiteral("btnAudi"), QStringLiteral("校核数据"));
}

// Falls back to plan005 when there is no descriptor or its table name is blank. The tree and the
// rows both ask here, so they read the same table.
QString LiftPlanSheet::Table() const {
    const QString t = Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->MasterTableName).trimmed() : QString();
    return t.isEmpty() ? QStringLiteral("plan005") : t;
}

void LiftPlanSheet::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    UseConnection(dsTree, QStringLiteral("RODSC"));
    TFrmAncestorExCellRow::FormCreate();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { Plan004BeforePost(ds); };
    Controls.setText(QStringLiteral("edtProjID"), GetProjID());
    Controls.setEnabled(QStringLiteral("btnAudi"), CanAudit);
}

// The query waits until the window is shown, which lets a derived FormCreate fill in year and
// month after the common part has run.
void LiftPlanSheet::FormShow() {
    TFrmAncestorExCellRow::FormShow();
    btnQryExClick();
}

// Shows the reason and then aborts, so that a handler calling this does not go on to post the row.
void LiftPlanSheet::CheckYearMonth(int year, int month) const {
    const QString error = lifts::YearMonthError(year, month);
    if (error.isEmpty()) return;
    WarnMsgTo(error);
    Abort();
}

lifts::PlanFilter LiftPlanSheet::Filter() const {
    lifts::PlanFilter f;
    f.comId = Session().ComID;
    f.year = Controls.text(QStringLiteral("EdtYear")).trimmed();
    f.month = Controls.text(QStringLiteral("EdtMonth")).trimmed();
    // a typed year or month reaches the SQL only as a whole number
    if (!lifts::EmptyOrWholeNumber(f.year)) {
        WarnMsgTo(QStringLiteral("年份错误!请检查!"));
        Abort();
    }
    if (!lifts::EmptyOrWholeNumber(f.month)) {
        WarnMsgTo(QStringLiteral("月份错误!请检查!"));
        Abort();
    }
    f.counterparty = Controls.text(QStringLiteral("edtCGComName"));
    f.projId = Controls.text(QStringLiteral("edtProjID"));
    // Worker, department and team boxes are added only by the plan window, so they are read only
    // there.
    if (PlanWindow) {
        f.worker = Controls.text(QStringLiteral("edtWorker"));
        f.deptId = Controls.text(QStringLiteral("edtDeptID"));
        f.team = Controls.text(QStringLiteral("edtTeam"));
    }
    f.dateRange = Controls.checked(QStringLiteral("chk3"));
    // The date boxes count only while chk3 is ticked. Both texts are then checked, including a
    // blank one.
    if (f.dateRange) {
        f.begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
        f.end = Controls.text(QStringLiteral("medtEnd")).trimmed();
        core::CheckDateText(f.begin);
        core::CheckDateText(f.end);
    }
    f.dateOrder = Controls.checked(QStringLiteral("chkIndex"));
    return f;
}

void LiftPlanSheet::btnQryExClick() {
    // Whether year and month are compulsory is left to RequiresMonth. Otherwise they may stay
    // blank and still pass Filter.
    if (RequiresMonth()) {
        RequireControlText(QStringLiteral("年份"), QStringLiteral("EdtYear"));
        RequireControlText(QStringLiteral("月份"), QStringLiteral("EdtMonth"));
    }
    // Runs before any data set is closed, so refused input leaves the current rows on display.
    const lifts::PlanFilter f = Filter();
    // The caption comparison is passed on as a flag that shapes the condition, so this text must
    // match the window's caption exactly.
    const QString condition = lifts::PlanCondition(f, PlanWindow, Caption == QStringLiteral("电梯维保计划"));
    // Has to stand between the input check and the reads: the execution window may create plan
    // rows here, and the queries below should find them.
    BeforeRows();
    dsTree.close();
    dsTree.setCommandText(lifts::MonthTreeSql(Table(), f.comId, PlanWindow));
    dsTree.open();
    QString order = lifts::PlanOrder(PlanWindow, f.dateOrder);
    // Only the execution window may have its sort order replaced by the descriptor's SqlVar. An
    // empty one keeps the standard order.
    if (!PlanWindow && Sheet().OwnRunVars) {
        const QString sqlVar = os::fromGbk(Sheet().OwnRunVars->SqlVar);
        if (!sqlVar.isEmpty()) order = sqlVar;
    }
    {
        // The block limits the progress display to reading the rows; it ends before the sheet is
        // filled.
        framework::ProgressScope progress(Env);
        CdsMaster.close();
        CdsMaster.setCommandText(lifts::PlanRowsSql(Table(), condition, order));
        CdsMaster.open();
    }
    queried_ = true;
    SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    // These cells record the month that was queried. The plan window reads them back when posting
    // a row.
    b.SetNamedCell(QStringLiteral("M_JSYear"), f.year);
    b.SetNamedCell(QStringLiteral("M_JSMonth"), f.month);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    b.SetNamedCell(QStringLiteral("M_ProjID"), GetProjID());
    // dsTree was reopened above and lost its position, so the month in the boxes is looked up
    // again.
    selectTreeNode();
    AfterRows();
}

void LiftPlanSheet::selectTreeNode() {
    // Builds the tree key as year*100+month: 2024 and 3 give 202403. Blank boxes count as 0.
    const int wanted = Controls.text(QStringLiteral("EdtYear")).trimmed().toInt() * 100 +
                       Controls.text(QStringLiteral("EdtMonth")).trimmed().toInt();
    if (dsTree.active()) dsTree.locate(QStringLiteral("sID"), wanted);
    // The listener is called even when the month was not found, because the tree itself may have
    // been reloaded.
    if (TreeChanged) TreeChanged();
}

// Rows count from 0 while record numbers start at 1, so row 0 is record 1. Rows outside the tree
// are ignored.
void LiftPlanSheet::dxDBTreeList1Click(int row) {
    if (!dsTree.active() || row < 0 || row >= dsTree.recordCount()) return;
    dsTree.setRecNo(row + 1);
    // Year and month are copied to the boxes first, since the query takes them from there and
    // closes dsTree along the way.
    Controls.setText(QStringLiteral("EdtYear"), core::FieldText(dsTree, "jsyear"));
    Controls.setText(QStringLiteral("EdtMonth"), core::FieldText(dsTree, "jsmonth"));
    framework::ProgressScope progress(Env);
    btnQryExClick();
}

// ================================================================================================
// TFrmARAPPlan

TFrmARAPPlan::TFrmARAPPlan(const framework::AncestorEnvironment& env) : LiftPlanSheet(env, true) {
    Caption = QStringLiteral("资金计划");
    const QString q = QStringLiteral("pnlQuery");
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("edtWorker"), ControlKind::Edit, q, QStringLiteral("维保人员"));
    // Read-only because the name is filled by the pick together with the hidden edtDeptID. Filter
    // uses the ID, so a name typed by hand would not affect the query.
    c.add(QStringLiteral("edtDeptName"), ControlKind::Edit, q, QStringLiteral("部门")).readOnly = true;
    // the department's ".." beside its box, running the panel's pick handler
    c.add(QStringLiteral("btnDept"), ControlKind::Button, q, QStringLiteral("..")).onClick = [this] { btnCLPickClick(); };
    c.add(QStringLiteral("edtDeptID"), ControlKind::Edit, q).visible = false;
    c.add(QStringLiteral("edtTeam"), ControlKind::Edit, q, QStringLiteral("维保班组"));
}

void TFrmARAPPlan::FormCreate() {
    LiftPlanSheet::FormCreate();
    // Uses the environment's clock when one is supplied, otherwise core::Today(). Both boxes come
    // from the same date, so they cannot disagree at a month's end.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    Controls.setVisible(QStringLiteral("edtTeam"), Caption == QStringLiteral("电梯维保计划"));
}

// Without a pick function, or when the choice is cancelled, both boxes keep their contents. The
// values arrive in the order requested: 0 is ComID, 1 is ComName.
void TFrmARAPPlan::btnCLPickClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TFrmSysComName"), {QStringLiteral("ComID"), QStringLiteral("ComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtDeptID"), picked->value(0));
    Controls.setText(QStringLiteral("edtDeptName"), picked->value(1));
}

void TFrmARAPPlan::Plan004BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    StampRecord(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(1);
    SheetBinder& b = Sheet();
    // Year and month come from the sheet's cells, not from the boxes. If the user types another
    // month without querying again, a posted row still belongs to the month on display.
    const int year = b.GetNamedCellText(QStringLiteral("M_JSYear")).trimmed().toInt();
    const int month = b.GetNamedCellText(QStringLiteral("M_JSMonth")).trimmed().toInt();
    ds.fieldByName(QStringLiteral("PlanYear")).setAsInteger(year);
    ds.fieldByName(QStringLiteral("PlanMonth")).setAsInteger(month);
    CheckYearMonth(year, month);
    // An existing key is kept; only a new row receives a GUID.
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    b.RequireCellField(ds.fieldByName(QStringLiteral("PlanDate")), QStringLiteral("计划日期"));
    b.RequireCellField(ds.fieldByName(QStringLiteral("zxUserName")), QStringLiteral("维保人员"));
    // The unit's ID and its name are both required, and both report under the same label.
    b.RequireCellField(ds.fieldByName(QStringLiteral("CGComID")), QStringLiteral("往来单位"));
    b.RequireCellField(ds.fieldByName(QStringLiteral("CGComName")), QStringLiteral("往来单位"));
    b.RequireCellField(ds.fieldByName(QStringLiteral("ContractNO")), QStringLiteral("合同"));
}

// Paints the rows that RowIsLate accepts and counts them in lateRows_. The count starts at 0 on
// each call, so it describes the latest pass alone.
void TFrmARAPPlan::ColourLateRows() {
    lateRows_ = 0;
    SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    const int col = b.NameColumn(QStringLiteral("N_endTime"));
    // A template without the N_endTime column, or without a field row, has nothing to mark, and
    // the count stays 0.
    if (b.FieldRow <= 0 || col <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    const int red = ga.findColorIndex(kLateColour, 1);
    // Takes the wider of the two column ends so that the colour reaches across the whole record.
    const int last = std::max(b.FieldEndCol, b.RecordEndCol);
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) {
        // Rows with no state text are passed over. The text tested stands one column to the right
        // of the number NameColumn returns.
        if (b.RowState(r).isEmpty() || !lifts::RowIsLate(ga.getCellString(col + 1, r, b.ActiveSheet))) continue;
        ++lateRows_;
        for (int c = 4; c <= last; ++c) ga.setCellBackColor(c, r, b.ActiveSheet, red);
    }
}

// ================================================================================================
// TFrmARAPPlanEx

TFrmARAPPlanEx::TFrmARAPPlanEx(const framework::AncestorEnvironment& env) : LiftPlanSheet(env, false) {
    Caption = QStringLiteral("计划执行");
}

// Decided by the caption alone. BeforeRows depends on it.
bool TFrmARAPPlanEx::PerformanceMode() const { return Caption == QStringLiteral("维保月度绩效"); }

void TFrmARAPPlanEx::FormCreate() {
    LiftPlanSheet::FormCreate();
    // With TheType "1" the window starts on the current month. In other cases both boxes are
    // cleared, and the first query starts without a month.
    const bool currentMonth = Sheet().OwnRunVars && os::fromGbk(Sheet().OwnRunVars->TheType).trimmed() == QStringLiteral("1");
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("EdtYear"), currentMonth ? QString::number(today.year()) : QString());
    Controls.setText(QStringLiteral("EdtMonth"), currentMonth ? QString::number(today.month()) : QString());
}

void TFrmARAPPlanEx::BeforeRows() {
    // Plan rows are created only in performance mode and only if the environment can run SQL. The
    // boxes are read again here, but Filter has already accepted their texts as blank or whole
    // numbers.
    if (!PerformanceMode() || !Env.execSql) return;
    Env.execSql(lifts::CreateWBPlanSql(GetComID(), GetProjID(), Controls.text(QStringLiteral("EdtYear")).trimmed(),
                                       Controls.text(QStringLiteral("EdtMonth")).trimmed()));
}

void TFrmARAPPlanEx::Plan004BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    StampRecord(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(1);
    // Here the period follows the row's own JSDate, unlike the plan window: 2024-03-15 gives year
    // 2024 and month 3. A missing or invalid date gives 0 and 0, which are then passed to
    // CheckYearMonth.
    const QDate date = ds.fieldByName(QStringLiteral("JSDate")).asDateTime().date();
    const int year = date.isValid() ? date.year() : 0;
    const int month = date.isValid() ? date.month() : 0;
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(year);
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(month);
    CheckYearMonth(year, month);
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // The key is assigned after the period check, and only when the row has none.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
}

}  // namespace veltrane::materials
