/*
 * Runs the purchase request windows: a base window ties request headers and their lines to a cell
 * sheet, and two variants differ in their line checks and in where a material is picked from.
 * Construction takes table names, type and filter from the run descriptor, FormCreate opens the
 * header list, and the beforePost handlers attached there take a save through the header and line
 * rules. lastPick_ carries the kind of the latest pick from the pick methods to AfterPickMaterial.
 * Saving an audited request also runs the plan update procedure on the server.
 */
#include "veltrane/materials/stock_request.h"
#include "veltrane/materials/field_values.h"
#include "veltrane/materials/plan_check.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::SheetBinder;

namespace {
const QString kCtlPick = QStringLiteral("TFrmPickCtlMaterial");
}  // namespace

// The text starts with " and", so it can only be appended to a where clause that already holds a
// condition. A category not listed here, such as the plain window's "1", gives a null string and
// adds no condition.
QString RequestPickCondition(const QString& category, const QString& comId, const QString& projId) {
    if (category == QStringLiteral("甲供材料")) return QStringLiteral(" and (cllb='甲供材料' and Isaudi1=1)");
    // Contract materials must also match an audited doc0011 row of the same company and project.
    // The isnull on both sides lets a null type or unit match an empty one; a plain = would drop
    // such rows.
    if (category == QStringLiteral("合同材料"))
        return QStringLiteral(
                   " and (cllb='乙供定价材料' or cllb='乙供控价材料') and Isaudi2=1 and exists (select 1 from doc0011 d where d.comid=") +
               QuotedStr(comId) + QStringLiteral(" and d.projid=") + QuotedStr(projId) +
               QStringLiteral(
                   " and d.Isaudi=1 and d.sID=Ctl0011.MaterialID and d.sName=Ctl0011.sName and "
                   "isnull(d.TheType,'')=isnull(Ctl0011.TheType,'') "
                   "and isnull(d.TheUnit,'')=isnull(Ctl0011.TheUnit,''))");
    if (category == QStringLiteral("非合同材料")) return QStringLiteral(" and (cllb='乙供非控价材料') and Isaudi2=1");
    if (category == QStringLiteral("非合同辅材")) return QStringLiteral(" and (cllb='辅材') and Isaudi2=1");
    return QString();
}

TFrmStockRequestBase::TFrmStockRequestBase(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    StockRequest.setName(QStringLiteral("StockRequest"));
    StockRequest.setProviderName(QStringLiteral("DSP_StockRequest"));
    Lines.setName(QStringLiteral("StockRequestDetail"));
    Lines.setProviderName(QStringLiteral("DSP_StockRequestDetail"));
    DSMaster = MasterDataSet = MainDataSet = &StockRequest;
    DetailDataSet = &Lines;
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    TheType = os::fromGbk(run.TheType);
    SqlVar = os::fromGbk(run.SqlVar);
    MasterTable = os::fromGbk(run.MasterTableName);
    DetailTable = os::fromGbk(run.DetailTableName);
    // The master table gets its default here, but an empty detail table is left empty so that the
    // derived constructors can put in their own.
    if (MasterTable.isEmpty()) MasterTable = QStringLiteral("st001");
    Caption = QStringLiteral("采购申请");
    const QString form = os::fromGbk(run.CellFileName);
    SetTemplateFile(form.isEmpty() ? QStringLiteral("CG采购申请单.cll") : form);
    DetailLinkField = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    // A material button cell picks control materials of the category (TypeCode 2).
    sheet::TCellGA* ga = &Sheet().CellEx();
    // TheType is read when the button is clicked, not when the handler is connected, so a type set
    // later by a derived constructor is the one that counts.
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int, int) {
        Store().SetTypeCode(QStringLiteral("2"));
        preparePick(true, RequestPickCondition(TheType, GetComID(), GetProjID()));
    });
}

TFrmStockRequestBase::~TFrmStockRequestBase() = default;

// Goes through Open even to clear the condition, which is why FormDestroy asks HasPickWindow
// first. The dynamic_cast gives null for a null window or one of another type, and then nothing is
// set.
void TFrmStockRequestBase::preparePick(bool on, const QString& condition) {
    framework::PickWindow* w = Ctx().PickWindows().Open(kCtlPick);
    if (auto* pick = dynamic_cast<framework::TFrmPickCtlMaterial*>(w)) pick->ExtraWhere = on ? condition : QString();
}

// SqlVar follows the project filter with nothing between them, so it must be empty or bring its
// own leading space and connective.
QString TFrmStockRequestBase::HeadsSql() const {
    return QStringLiteral("select * from ") + MasterTable + QStringLiteral(" where ") + Session().ProjFilterText() + SqlVar;
}

void TFrmStockRequestBase::FormCreate() {
    for (ClientDataSet* ds : {&StockRequest, &Lines}) UseConnection(*ds, QStringLiteral("RODSOper"));
    DetailTableName = DetailTable;
    TFrmAncestorExCellMDEx::FormCreate();
    // Two keys are in play: headers are identified by MachID, sheet lines by AID.
    KeyFieldName = QStringLiteral("MachID");
    SetKeyFieldName(QStringLiteral("AID"));
    SyncBinder();
    StockRequest.beforePost = [this](ClientDataSet& ds) { HeadBeforePost(ds); };
    Lines.beforePost = [this](ClientDataSet& ds) {
        // A line takes its link to the bill from the current header row, so the header must have
        // its MachID by then; HeadBeforePost sees to that.
        for (const char* name : {"MachID", "ComID", "ProjID"})
            ds.fieldByName(QString::fromLatin1(name)).setAsString(materials::FieldText(StockRequest, name));
        LineChecks(ds);
        StampRecord(ds);
    };
    StockRequest.close();
    StockRequest.setCommandText(HeadsSql());
    StockRequest.open();
    // The cursor is placed after the list is open and before ShowBill, so the sheet shows the
    // request that was asked for.
    const QString pending = Session().MaterialRequestID;
    if (!pending.isEmpty()) StockRequest.locate(QStringLiteral("MachID"), pending);
    ShowBill();
}

// The extra condition is taken off the control-material window here; left in place, it would still
// narrow the next pick made through that window.
void TFrmStockRequestBase::FormDestroy() {
    TFrmAncestorExCellMDEx::FormDestroy();
    // a window given no pick windows has none to reset
    if (Ctx().HasPickWindow(kCtlPick)) preparePick(false, QString());
}

// Values are filled in first and the required fields are tested last, so anything supplied by the
// sheet or by a default satisfies the tests. A new step that fills a required field belongs above
// them.
void TFrmStockRequestBase::HeadBeforePost(ClientDataSet& ds) {
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    // Filled in only when empty, so a request edited by someone else keeps its first operator.
    if (Field* op = ds.findField(QStringLiteral("OperaterID")); op && op->asString().isEmpty()) op->setAsString(Session().UserName);
    StampRecord(ds);
    // Type "1" marks the plain request and is stored as an empty category, while other types are
    // stored as they are.
    ds.fieldByName(QStringLiteral("cllb")).setAsString(TheType == QLatin1String("1") ? QString() : TheType);
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // An existing key is kept, because stored lines point to the header through MachID.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    Field& number = ds.fieldByName(QStringLiteral("BillNO"));
    if (number.asString().trimmed().isEmpty()) {
        const core::TGVar& g = Session();
        number.setAsString(QStringLiteral("NO.") + (Env.billNumber ? Env.billNumber(g.ComID, g.GetProjID(), Caption) : QString()));
    }
    RequireFieldAs(ds.fieldByName(QStringLiteral("ProjID")), QStringLiteral("项目名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("计划年"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("计划月"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSDate")), QStringLiteral("计划日期"));
    // Comes after the year, month and date tests, so it is not reached with one of them missing.
    SetAccountingMonth(ds);
}

// Produces for example exec UpdateMaterialPlan 'C1','P1','M1',1. An empty type and type "1" both
// give 1 as the last argument. The id comes from the current header row, so the cursor must stand
// on the saved request.
QString TFrmStockRequestBase::UpdatePlanSql() const {
    return QStringLiteral("exec UpdateMaterialPlan ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
           QLatin1Char(',') + QuotedStr(materials::FieldText(StockRequest, "MachID")) + QLatin1Char(',') +
           (TheType == QLatin1String("1") || TheType.isEmpty() ? QStringLiteral("1") : TheType);
}

// An unaudited request leaves the plan alone. The active and empty tests come first because IsAudi
// is read from the current row.
void TFrmStockRequestBase::AfterSave() {
    TFrmAncestorExCellMDEx::AfterSave();
    if (StockRequest.active() && !StockRequest.isEmpty() && StockRequest.fieldByName(QStringLiteral("IsAudi")).asBoolean() && Env.execSql)
        Env.execSql(UpdatePlanSql());
}

void TFrmStockRequestBase::CellExChangeCell(int col, int row) {
    // Lines are keyed by the server's AID: a new row keeps an empty key.
    framework::TFrmAncestorExCell::CellExChangeCell(col, row);
}

// ---- by category ----------------------------------------------------------------------------------

TFrmStockRequestEx::TFrmStockRequestEx(const framework::AncestorEnvironment& env) : TFrmStockRequestBase(env) {
    // Runs after the base constructor, so a table named in the run descriptor wins, and before
    // FormCreate, which copies DetailTable to the name the framework uses.
    if (DetailTable.isEmpty()) DetailTable = QStringLiteral("Plan002");
}

// Each refusal shows its message and then calls Abort to stop the post, so a line is stored only
// after passing the whole list.
void TFrmStockRequestEx::LineChecks(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("cllb")).setAsString(TheType);
    RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("材料名称"));
    // 甲供材料 lines may be stored without a plan price.
    if (TheType != QStringLiteral("甲供材料")) RequireFieldAs(ds.fieldByName(QStringLiteral("jhj")), QStringLiteral("计划单价"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("kzl")), QStringLiteral("预算控制量"));
    const QString what = QLatin1Char('[') + materials::FieldText(ds, "SName") + QStringLiteral("  ") + materials::FieldText(ds, "theType") +
                         QLatin1Char(']');
    // One of the two quantities is enough: xyl 0 with zjxyl 3 goes on, both 0 is refused.
    if (materials::FieldNumber(ds, "xyl") == 0 && materials::FieldNumber(ds, "zjxyl") == 0) {
        WarnMsgTo(what + QStringLiteral(" 需用量不能为空!请检查!"));
        Abort();
    }
    // The need is held against what is left of the control quantity: with kzl 100 and HaveTotal
    // 70, an xyl of 30 passes and 31 is refused.
    const QString refusal = ControlQuantityRefusal(materials::FieldText(ds, "SName"), materials::FieldText(ds, "theType"),
                                                   materials::FieldNumber(ds, "xyl"), materials::FieldNumber(ds, "kzl"),
                                                   materials::FieldNumber(ds, "HaveTotal"));
    if (!refusal.isEmpty()) {
        WarnMsgTo(refusal);
        Abort();
    }
}

// lastPick_ is set before the pick starts because AfterPickMaterial reads it: 0 is a control
// material, 1 the catalogue, 2 a plan row.
bool TFrmStockRequestEx::PickMaterial() {
    lastPick_ = Session().IsAZ ? 0 : 1;
    if (Session().IsAZ) return TFrmStockRequestBase::PickMaterial();
    return Sheet().PickDirectoryMaterials();
}

// The row is read before the dialog is shown, so the values go to the row the user started from.
// False means nothing was written: no name column, dialog not confirmed, or no plan row to take.
bool TFrmStockRequestEx::PickPlanMaterial() {
    SheetBinder& b = Sheet();
    const int row = b.CellEx().currentRow();
    if (b.NameColumn(QStringLiteral("N_MaterialName")) <= 0) return false;
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
    if (!w || w->ShowModal() != framework::kPickOk) return false;
    ClientDataSet* plan = w->DataSet();
    if (!plan || !plan->active() || plan->isEmpty()) return false;
    FillFromPlanRow(*plan, row);
    // AfterPickMaterial takes the row by reference and may move it; the copy keeps the filled row
    // for MarkRowChanged.
    int r = row;
    AfterPickMaterial(r);
    b.MarkRowChanged(row);
    return true;
}

// Cells are found by their distance from the N_MaterialName column, so the template must keep this
// column order. With the name in column 3, kzl goes to column 9 and price to column 12. Offsets 8
// and 10 are not written.
void TFrmStockRequestEx::FillFromPlanRow(ClientDataSet& plan, int row) {
    lastPick_ = 2;
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int c = b.NameColumn(QStringLiteral("N_MaterialName"));
    if (c <= 0) return;
    const int s = b.ActiveSheet;
    ga.setCellString(c, row, s, materials::FieldText(plan, "SName"));
    ga.setCellString(c + 1, row, s, materials::FieldText(plan, "MaterialID"));
    ga.setCellString(c + 2, row, s, materials::FieldText(plan, "ResID"));
    ga.setCellString(c + 3, row, s, materials::FieldText(plan, "theType"));
    ga.setCellString(c + 4, row, s, materials::FieldText(plan, "theUnit"));
    ga.setCellString(c + 5, row, s, materials::FieldText(plan, "zldj"));
    ga.setCellDouble(c + 6, row, s, materials::FieldNumber(plan, "kzl"));
    ga.setCellDouble(c + 7, row, s, materials::FieldNumber(plan, "OldTotal"));
    ga.setCellDouble(c + 9, row, s, materials::FieldNumber(plan, "price"));
    ga.setCellString(c + 11, row, s, materials::FieldText(plan, "UseAddr"));
    // This column is found by its own name, so a template may place it anywhere or do without it.
    if (b.NameColumn(QStringLiteral("N_cgxj")) > 0) b.SetColumnCell(QStringLiteral("N_cgxj"), materials::FieldNumber(plan, "cgxj"), 1, row);
}

// The row is passed by reference, so the cells below are written to whichever row the base step
// leaves in it.
void TFrmStockRequestEx::AfterPickMaterial(int& row) {
    TFrmStockRequestBase::AfterPickMaterial(row);
    // Only a control-material pick fills the four cells from the pick dialog's row; after a
    // catalogue or plan pick that row is stale, and the cells keep what the pick wrote.
    if (lastPick_ != 0) return;
    framework::PickWindow* w = Ctx().PickWindows().Open(kCtlPick);
    ClientDataSet* picked = w ? w->DataSet() : nullptr;
    if (!picked || !picked->active() || picked->isEmpty()) return;
    SheetBinder& b = Sheet();
    // The grade column anchors three neighbouring cells: zldj, then kzl, then sjl.
    const int grade = b.NameColumn(QStringLiteral("N_zldj"));
    if (grade > 0) {
        b.CellEx().setCellString(grade, row, b.ActiveSheet, materials::FieldText(*picked, "zldj"));
        b.CellEx().setCellDouble(grade + 1, row, b.ActiveSheet, materials::FieldNumber(*picked, "kzl"));
        b.CellEx().setCellDouble(grade + 2, row, b.ActiveSheet, materials::FieldNumber(*picked, "sjl"));
    }
    if (b.NameColumn(QStringLiteral("N_cgxj")) > 0)
        b.SetColumnCell(QStringLiteral("N_cgxj"), materials::FieldNumber(*picked, "cgxj"), 1, row);
}

// ---- plain ------------------------------------------------------------------------------------------

TFrmStockRequest::TFrmStockRequest(const framework::AncestorEnvironment& env) : TFrmStockRequestBase(env) {
    if (DetailTable.isEmpty()) DetailTable = QStringLiteral("st0011");
    // Replaces any type from the run descriptor. With "1" the header's cllb is stored empty, the
    // pick gets no category condition and the plan update is passed 1.
    TheType = QStringLiteral("1");
    Controls.add(QStringLiteral("chkGLZJH"), framework::ControlKind::Check, QStringLiteral("PnlBotton"), QStringLiteral("关联总计划"))
        .enabled = false;
}

// SqlVar is cleared before the base FormCreate because the list query is built in there; this
// leaves the project filter as the list's sole condition.
void TFrmStockRequest::FormCreate() {
    Store().SetTypeCode(QStringLiteral("2"));
    SqlVar.clear();
    TFrmStockRequestBase::FormCreate();
    Controls.setChecked(QStringLiteral("chkGLZJH"), Session().chk_xyjh);
}

void TFrmStockRequest::LineChecks(ClientDataSet& ds) {
    RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("Total")), QStringLiteral("数量"));
}

// Control materials are offered when IsAZ or chk_xyjh is set and the type code is below 3: "2"
// picks control rows, "3" falls through to the catalogue. An empty code picks nothing, and text
// that is no number reads as 0.
bool TFrmStockRequest::PickMaterial() {
    const core::TGVar& g = Session();
    SheetBinder& b = Sheet();
    if (g.IsAZ || g.chk_xyjh) {
        framework::PickWindow* w = Ctx().PickWindows().Open(kCtlPick);
        if (w) w->SetValue(QStringLiteral("Table"), QStringLiteral("Ctl0011"));
        if (auto* pick = dynamic_cast<framework::TFrmPickCtlMaterial*>(w); pick && !g.IsAZ) pick->QueryMode = 1;
        if (g.TypeCode.isEmpty()) return false;
        if (g.TypeCode.trimmed().toDouble() < 3) {
            lastPick_ = 0;
            return b.PickCtlMaterialRows();
        }
    }
    lastPick_ = 1;
    return b.PickDirectoryMaterials();
}

}  // namespace veltrane::materials
