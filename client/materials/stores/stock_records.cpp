// Acceptance bills, store rooms and the monthly count.
#include "veltrane/materials/stock_records.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/os/gbk.h"

#include <QDate>

#include <cmath>

namespace veltrane::materials {

using core::QuotedLike;
using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::kStateBrowse;

namespace {

// Holds the rules of three forms: acceptance bills with their lines, the list of store rooms, and
// a monthly sheet that serves as stock count or wage report. The constructors name tables,
// templates and controls; FormCreate then chooses the connection, runs the base step, attaches the
// beforePost handlers and opens the first query. Rows travel from the dataset to the sheet through
// the SheetBinder. On the way back the beforePost handlers fill missing keys and defaults and
// refuse a record that lacks required values. The session supplies the project filter and the user
// name that the forms share.
void setText(ClientDataSet& ds, const char* field, const QString& value) {
    // A field the dataset does not have is skipped silently, so a caller can offer a value without
    // knowing the exact columns of the query.
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsString(value);
}
// Closes first, so that open() runs the new text and does not meet a dataset that is still open on
// the old one.
void openSql(ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

}  // namespace

// An empty result means the period is valid: years 1899 to 2999, months 1 to 12. The year is
// tested first, so when both are wrong the message is about the year.
QString CountPeriodError(int year, int month) {
    if (year < 1899 || year >= 3000) return QStringLiteral("年份错误!请检查!");
    if (month < 1 || month > 12) return QStringLiteral("月份错误!请检查!");
    return QString();
}

// Differences are compared at five decimals, which keeps floating-point residue from demanding a
// note: 0.000004 becomes 0.4 and rounds to 0, while 0.00002 becomes 2 and needs one. The sign does
// not matter, and a note of blanks counts as empty.
bool CountNeedsNote(double difference, const QString& note) { return std::round(difference * 100000.0) != 0 && note.trimmed().isEmpty(); }

// ================================================================================================
// TFrmMaterialCheck

TFrmMaterialCheck::TFrmMaterialCheck(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    Caption = QStringLiteral("材料验收");
    DSMaster = MasterDataSet = MainDataSet = &MaterialOper;
    DetailDataSet = &MaterialOperDetail;
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("CL材料验收.cll"));
    SetKeyFieldName(QStringLiteral("PKID"));
    Sheet().ShowByName = true;
    // The two keys differ: the bill is identified by MachID, its lines in the sheet by PKID. The
    // two beforePost handlers fill them accordingly.
    KeyFieldName = QStringLiteral("MachID");
    MaterialOper.setProviderName(QStringLiteral("DSP_Oper020"));
    MaterialOperDetail.setProviderName(QStringLiteral("DSP_Oper0201"));
    // the bills in a read-only list beside the sheet; the chosen one is shown in the sheet
    ControlState& list = Controls.add(QStringLiteral("DBGridEhEx1"), ControlKind::Grid, QStringLiteral("pnlList"));
    // The list shares the header dataset, so choosing a row in it scrolls MaterialOper, and the
    // afterScroll handler set in FormCreate brings that bill into the sheet.
    list.dataSet = &MaterialOper;
    list.readOnly = true;
}

// Built at the first call and kept for the life of the program, so the reference stays valid. Each
// pair is a field name and its title; the order of the pairs is the order of the columns.
const framework::FieldTitles& TFrmMaterialCheck::ListColumns() {
    static const framework::FieldTitles columns = {{QStringLiteral("IsAudi"), QStringLiteral("审核")},
                                                   {QStringLiteral("JSDate"), QStringLiteral("日期")},
                                                   {QStringLiteral("CGComName"), QStringLiteral("供货单位")},
                                                   {QStringLiteral("OperaterID"), QStringLiteral("填报人")}};
    return columns;
}

QString TFrmMaterialCheck::ListSql() const {
    // The filter is inserted as the whole condition, so it has to be complete SQL by itself.
    // Sorting by JSDate and then aid is what lets FormCreate reach the latest bill with last().
    const QString filter = Session().ProjFilterText();
    return QStringLiteral("select * from Oper020 where ") + filter + QStringLiteral(" order by JSDate,aid");
}

// The handlers and field titles are in place before the first query opens, so they already apply
// to its rows. The closing call loads the lines of the bill that is current by then, or clears the
// way for an empty list.
void TFrmMaterialCheck::FormCreate() {
    UseConnection(MaterialOper, QStringLiteral("RODSOper"));
    UseConnection(MaterialOperDetail, QStringLiteral("RODSOper"));
    TFrmAncestorExCellMDEx::FormCreate();
    KeyFieldName = QStringLiteral("MachID");  // a copied header never takes the key
    SyncBinder();
    MaterialOper.beforePost = [this](ClientDataSet& ds) { MaterialOperBeforePost(ds); };
    MaterialOperDetail.beforePost = [this](ClientDataSet& ds) { MaterialOperDetailBeforePost(ds); };
    MaterialOper.afterScroll = [this](ClientDataSet& ds) {
        // While the controls are disabled, moves through the list do not reload the sheet;
        // otherwise a loop over the bills would run a detail query for every row it passes.
        if (!ds.controlsDisabled()) MaterialOperAfterOpen();
    };
    framework::KeepFieldTitles(MaterialOper, ListColumns(), true);
    openSql(MaterialOper, ListSql());
    const core::TGVar& g = Session();
    // A bill id left in the session is used once. It is cleared after the jump, so the next
    // opening of the form starts at the last bill again.
    if (!g.MaterialBillID.isEmpty()) {
        MaterialOper.locate(QStringLiteral("MachID"), g.MaterialBillID);
        g.MaterialBillID.clear();
    } else if (!MaterialOper.isEmpty()) {
        MaterialOper.last();
    }
    MaterialOperAfterOpen();
}

// Loads the lines of the current bill and shows them. A bill being inserted counts as a row
// although the list may still be empty. Without a bill the query compares MachID with '', which
// keeps the statement valid and the detail dataset open, and the header cells are not filled.
void TFrmMaterialCheck::MaterialOperAfterOpen() {
    const bool rows = !MaterialOper.isEmpty() || MaterialOper.state() == DataSetState::Insert;
    openSql(MaterialOperDetail, QStringLiteral("select * from Oper0201 where  MachID=") +
                                    QuotedStr(rows ? core::TrimmedFieldText(MaterialOper, "MachID") : QString()) +
                                    QStringLiteral(" order by xh "));
    if (rows) Sheet().ShowMasterCells(MaterialOper);
    Sheet().ShowDetailRows(MaterialOperDetail, kStateBrowse);
}

bool TFrmMaterialCheck::PickMaterial() {
    // True means the plan pick has dealt with the request, even if the user cancelled it; the
    // material directory is the choice for cells where the plan does not apply.
    if (PickPlanMaterial()) return true;
    return Sheet().PickDirectoryMaterials();
}

// Returns false only when the cursor is outside the name column or outside the record rows. A
// cancelled window or an empty plan returns true, because false would make PickMaterial open the
// directory right after it.
bool TFrmMaterialCheck::PickPlanMaterial() {
    framework::SheetBinder& b = Sheet();
    if (!InColumn(b, "N_MaterialName")) return false;
    const int row = b.CellEx().currentRow();
    // The end of the records is located anew before the bounds are tested. With FieldRow 5 and
    // LastRecordRow 20, rows 6 to 20 are accepted.
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow) return false;
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
    if (!w || w->ShowModal() != framework::kPickOk) return true;
    ClientDataSet* plan = w->DataSet();
    if (!plan || !plan->active() || plan->isEmpty()) return true;
    int r = row;
    AfterPickMaterial(r);
    // The other cells are addressed by their distance from the name column, so the template must
    // keep these columns in this sequence. Offsets 7 and 8 are not written, and the plan's id goes
    // to offset 9.
    const int c = b.NameColumn(QStringLiteral("N_MaterialName"));
    sheet::TCellGA& ga = b.CellEx();
    const int s = b.ActiveSheet;
    auto num = [&](const char* f) { return plan->fieldByName(QString::fromLatin1(f)).asFloat(); };
    ga.setCellString(c, r, s, core::TrimmedFieldText(*plan, "SName"));
    ga.setCellString(c + 1, r, s, core::TrimmedFieldText(*plan, "MaterialID"));
    ga.setCellString(c + 2, r, s, core::TrimmedFieldText(*plan, "ResID"));
    ga.setCellString(c + 3, r, s, core::TrimmedFieldText(*plan, "theType"));
    ga.setCellString(c + 4, r, s, core::TrimmedFieldText(*plan, "theUnit"));
    // The quantity offered is the remainder of the plan: xyl 100 and sjl 35 give 65.
    ga.setCellDouble(c + 5, r, s, num("xyl") - num("sjl"));
    ga.setCellString(c + 6, r, s, core::TrimmedFieldText(*plan, "zldj"));
    ga.setCellString(c + 9, r, s, core::TrimmedFieldText(*plan, "PlanID"));
    // The cells were set by code and not typed, so the row is marked as changed explicitly.
    b.MarkRowChanged(r);
    NumberRow(r);
    return true;
}

// The number in column 4 is the row's position below the field row, not a stored value: with
// FieldRow 6, row 9 gets 3. Rows outside the records are left alone, so header and footer cells
// are not overwritten.
void TFrmMaterialCheck::NumberRow(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow) return;
    b.CellEx().setCellDouble(4, row, b.ActiveSheet, row - b.FieldRow);
}

void TFrmMaterialCheck::CellExChangeCell(int col, int row) {
    TFrmAncestorExCellMDEx::CellExChangeCell(col, row);
    NumberRow(row);
}

void TFrmMaterialCheck::MaterialOperBeforePost(ClientDataSet& ds) {
    // The sheet is read first, so the defaults and checks below work on what the user typed.
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    if (core::TrimmedFieldText(ds, "OperaterID").isEmpty()) setText(ds, "OperaterID", Session().UserName);
    StampRecord(ds);
    // A key is made only for a bill without one; a bill saved again keeps its MachID, by which its
    // lines refer to it.
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) setText(ds, "MachID", Env.newGuid());
    // The number is given once, when the field exists and is blank. It joins BillPrefix to a
    // number asked for by company, project and the form's caption, so changing Caption also
    // changes what the number is requested for.
    if (Field* no = ds.findField(QStringLiteral("BillNO")); no && no->asString().trimmed().isEmpty())
        no->setAsString(BillPrefix + Env.billNumber(GetComID(), GetProjID(), Caption));
    // The required fields are tested after the filling above, so values supplied there count as
    // present.
    for (auto [field, label] : {std::pair{"ProjID", "项目名称"}, std::pair{"CGComName", "往来单位"}, std::pair{"JSDate", "核算日"}})
        RequireFieldAs(ds.fieldByName(QString::fromLatin1(field)), QString::fromUtf8(label));
}

void TFrmMaterialCheck::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    // The line takes its link to the bill from the current header record. The header must
    // therefore have its MachID, which its own handler assigns on posting, before a line is
    // posted, and must not be moved to another bill meanwhile.
    for (const char* name : {"MachID", "ComID", "ProjID"}) setText(ds, name, core::TrimmedFieldText(MaterialOper, name));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("材料名称"));
    if (core::TrimmedFieldText(ds, "PKID").isEmpty()) setText(ds, "PKID", Env.newGuid());
    StampRecord(ds);
}

// ================================================================================================
// TFrmStoreRoomInfo

TFrmStoreRoomInfo::TFrmStoreRoomInfo(const framework::AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("库房信息");
    RightsObjectName = QStringLiteral("库房信息");
    KeyFieldName = QStringLiteral("sID");
    CdsMaster.setName(QStringLiteral("StoreRoomInfo"));
    CdsMaster.setProviderName(QStringLiteral("DSP_StoreRoomInfo"));
    // Each row is control name, label and field name. sID and sNO carry the same label, so they
    // can be told apart only by control or field.
    const char* const inputs[][3] = {
        {"DBESID", "库房编号", "sID"}, {"DBESNO", "库房编号", "sNO"}, {"DBESName", "库房名称", "sName"}, {"DBEgly", "库 管 员", "gly"}};
    for (const auto& in : inputs) {
        ControlState& s = Controls.add(QString::fromLatin1(in[0]), ControlKind::Edit, QStringLiteral("pnlInput"), QString::fromUtf8(in[1]));
        s.dataSet = &CdsMaster;
        s.field = QString::fromLatin1(in[2]);
    }
    ControlState& audit = Controls.add(QStringLiteral("DBCIsAudi"), ControlKind::Check, QStringLiteral("pnlInput"), QStringLiteral("审核"));
    audit.dataSet = &CdsMaster;
    audit.field = QStringLiteral("IsAudi");
    // the row's absolute record number
    CdsMaster.addCalculatedField(QStringLiteral("XH"), dataset::DataType::Integer);
    // Worked out from the row's position in the dataset, so it needs no column in the query and
    // changes when the order of the rows does.
    CdsMaster.onCalcFields = [](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("XH")).setAsInteger(ds.recNo()); };
}

const framework::FieldTitles& TFrmStoreRoomInfo::ListColumns() {
    static const framework::FieldTitles columns = {
        {QStringLiteral("XH"), QStringLiteral("序号")},      {QStringLiteral("sID"), QStringLiteral("库房编号")},
        {QStringLiteral("sNO"), QStringLiteral("库房编号")}, {QStringLiteral("sName"), QStringLiteral("库房名称")},
        {QStringLiteral("gly"), QStringLiteral("库 管 员")}, {QStringLiteral("IsAudi"), QStringLiteral("审核")}};
    return columns;
}

QString TFrmStoreRoomInfo::ListSql() const {
    // The percent sign is added before quoting, so prefix and wildcard form one SQL literal:
    // prefix 01 gives like '01%', which takes in the projects whose ids begin with 01.
    return QStringLiteral("select * from base020 where ProjID like ") + QuotedStr(Session().GetProjPrefix() + QLatin1Char('%'));
}

void TFrmStoreRoomInfo::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    // Set after the base class's FormCreate, so this handler is the one in force when a room is
    // saved.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsBeforePost(ds); };
    framework::KeepFieldTitles(CdsMaster, ListColumns(), true);
    openSql(CdsMaster, ListSql());
}

void TFrmStoreRoomInfo::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    // FocusControl is a callback that may be unset, for instance when the rules run without a
    // window; the insert works either way.
    if (FocusControl) FocusControl(QStringLiteral("DBESID"));
}

// The order matters: sID is completed first because a blank sNO copies it. If the number returned
// is 0007, both become KF0007; an sNO typed by the user stays as it is. The checks follow, each
// naming the control that belongs to its message.
void TFrmStoreRoomInfo::CdsBeforePost(ClientDataSet& ds) {
    TFrmAncestorEXSingle::CdsBeforePost(ds);
    FillComProjFields(ds);
    if (core::TrimmedFieldText(ds, "sID").isEmpty())
        setText(ds, "sID", QStringLiteral("KF") + Env.billNumber(GetComID(), Session().GetProjPrefix(), QStringLiteral("库房编号")));
    if (core::TrimmedFieldText(ds, "sNO").isEmpty()) setText(ds, "sNO", core::TrimmedFieldText(ds, "sID"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sNO")), QStringLiteral("库房编号"), QStringLiteral("DBESID"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("库房名称"), QStringLiteral("DBESName"));
    StampRecord(ds);
}

// ================================================================================================
// TFrmRepStoreDetail

TFrmRepStoreDetail::TFrmRepStoreDetail(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    // The run descriptor decides what the form is. Mode "1" is the wage report with clerks; any
    // other value is the stock count with materials. Texts in the descriptor are GBK, and a blank
    // one is replaced by the default of the mode.
    const services::TRunVarStruct& run = RunDescriptor();
    Caption = os::fromGbk(run.CaptionName).trimmed();
    Mode = os::fromGbk(run.TheType).trimmed();
    // Mode may not stay empty, because PrepareSql appends it unquoted as the last argument and the
    // statement would end in a comma.
    if (Mode.isEmpty()) Mode = QStringLiteral("0");
    MasterTableName = os::fromGbk(run.MasterTableName).trimmed();
    if (MasterTableName.isEmpty()) MasterTableName = Mode == QLatin1String("1") ? QStringLiteral("Base0061") : QStringLiteral("KC001");
    if (Caption.isEmpty()) Caption = Mode == QLatin1String("1") ? QStringLiteral("每月工资报送") : QStringLiteral("材料盘点");
    QString form = os::fromGbk(run.CellFileName).trimmed();
    if (form.isEmpty()) form = Mode == QLatin1String("1") ? QStringLiteral("RG项目工资表.cll") : QStringLiteral("Cl材料盘点.cll");
    DSMaster = MainDataSet = &CdsMaster;
    CdsMaster.setProviderName(QStringLiteral("DSP_CostPlanDetail"));
    SetRunVars(run);
    SetTemplateFile(form);
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    KeyFieldName = QStringLiteral("MachID");
    for (const char* name : {"edtProjName", "btnProj", "EdtMaterialName", "EdtYear", "EdtMonth"})
        Controls.setVisible(QString::fromLatin1(name), true);
    // The type filter belongs to the stock count; QueryWhere does not read it in mode "1".
    if (Mode != QLatin1String("1")) Controls.setVisible(QStringLiteral("EdtType"), true);
    Controls.add(QStringLiteral("chkCode"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("编号排序"));
    Controls.add(QStringLiteral("chkName"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("名称排序"));
}

// Returns the condition and the sort order in one text, ready to follow the table name. Year and
// month pass through toInt, so the SQL receives plain numbers: "2024" and "03" become JSYear= 2024
// and JSMonth=3, and text that is no number becomes 0.
QString TFrmRepStoreDetail::QueryWhere() const {
    const QString project = Controls.text(QStringLiteral("edtProjID")).trimmed();
    const QString year = Controls.text(QStringLiteral("EdtYear")).trimmed();
    const QString month = Controls.text(QStringLiteral("EdtMonth")).trimmed();
    // isnull lets rows whose isdelete was never set count as present; a bare comparison with null
    // would drop them.
    QString where = QStringLiteral(" where ") + Session().GetComFilter() + QStringLiteral(" and isnull(isdelete,0)<>1");
    // A project matches with everything below it: 01001 also finds 01001G.
    if (!project.isEmpty()) where += QStringLiteral(" and projid like ") + QuotedStr(project + QLatin1Char('%'));
    where += QStringLiteral(" and JSYear= ") + QString::number(year.toInt()) + QStringLiteral(" and JSMonth=") +
             QString::number(month.toInt());
    const QString name = Controls.text(QStringLiteral("EdtMaterialName")).trimmed();
    const QString like = QuotedLike(name);
    QString order = QStringLiteral(" order by AID");
    if (Mode == QLatin1String("1")) {
        if (!name.isEmpty())
            where += QStringLiteral(" and (ClerkID like ") + like + QStringLiteral("  or ClerkName like  ") + like + QLatin1Char(')');
        if (Controls.checked(QStringLiteral("chkCode"))) order = QStringLiteral(" order by ClerkID");
        // Tested after chkCode, so with both boxes checked the rows are sorted by name. With
        // neither, the order is AID.
        if (Controls.checked(QStringLiteral("chkName"))) order = QStringLiteral(" order by ClerkName");
    } else {
        if (!name.isEmpty())
            where += QStringLiteral(" and ( MaterialID like ") + like + QStringLiteral("  or sName like  ") + like + QLatin1Char(')');
        const QString type = Controls.text(QStringLiteral("EdtType")).trimmed();
        if (!type.isEmpty()) where += QStringLiteral(" and TheType like ") + QuotedStr(type + QLatin1Char('%'));
        if (Controls.checked(QStringLiteral("chkCode"))) order = QStringLiteral(" order by MaterialID");
        if (Controls.checked(QStringLiteral("chkName"))) order = QStringLiteral(" order by sName");
    }
    return where + order;
}

// The arguments are positional, so the three empty strings have to keep their places. Project,
// year and month are read from the same controls as in QueryWhere, which keeps the procedure and
// the following select on the same period.
QString TFrmRepStoreDetail::PrepareSql() const {
    return QStringLiteral("exec GetClMonth ") + QuotedStr(GetComID()) + QStringLiteral(", ") +
           QuotedStr(Controls.text(QStringLiteral("edtProjID")).trimmed()) + QStringLiteral(", '', '', '', ") +
           QString::number(Controls.text(QStringLiteral("EdtYear")).trimmed().toInt()) + QStringLiteral(", ") +
           QString::number(Controls.text(QStringLiteral("EdtMonth")).trimmed().toInt()) + QStringLiteral(", ") + Mode;
}

// The boxes get the current year and month before anything else, because the query at the end of
// this method requires both. Env.now takes precedence over the system clock when it is set, which
// allows a fixed date.
void TFrmRepStoreDetail::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    TFrmAncestorExCellRow::FormCreate();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    AfterBindTemplate();
    btnQryExClick();
    LoadComboHistory();
}

// Hides the audit column from users without the right to audit. This concerns the display;
// CdsMasterBeforePost enforces the right on saving. A column number of 0 or less means the
// template has no such column.
void TFrmRepStoreDetail::AfterBindTemplate() {
    TFrmAncestorExCellRow::AfterBindTemplate();
    if (CanAudit) return;
    const int col = Sheet().NameColumn(QStringLiteral("N_IsAudi"));
    if (col > 0) Sheet().CellEx().hideCols(col, col);
}

void TFrmRepStoreDetail::btnQryExClick() {
    const QString year = Controls.text(QStringLiteral("EdtYear")).trimmed();
    const QString month = Controls.text(QStringLiteral("EdtMonth")).trimmed();
    // The period is demanded before the procedure or the select is sent, so a blank box does not
    // turn into a query for year 0.
    if (year.isEmpty()) RequireControlText(QStringLiteral("年份"), QStringLiteral("EdtYear"));
    if (month.isEmpty()) RequireControlText(QStringLiteral("月份"), QStringLiteral("EdtMonth"));
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), year);
    b.SetNamedCell(QStringLiteral("M_JSMonth"), month);
    const QString where = QueryWhere();
    // The procedure has to run before the select, so that the rows read are those it leaves
    // behind.
    Env.execSql(PrepareSql());
    openSql(CdsMaster, QStringLiteral("select * from ") + MasterTableName + where);
    b.ShowDetailRows(CdsMaster, kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    // Written again after the rows are shown, so the header cells carry the queried period
    // whatever the filling of the sheet did to them. CdsMasterBeforePost takes the period of new
    // rows from these cells.
    b.SetNamedCell(QStringLiteral("M_JSYear"), year);
    b.SetNamedCell(QStringLiteral("M_JSMonth"), month);
    // audited rows shaded
    b.LocateRecordEnd();
    // If the template has no audit column, the test in the loop condition ends the loop at once.
    const int audit = b.NameColumn(QStringLiteral("N_IsAudi"));
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && audit > 0; ++r)
        if (b.CellEx().getCellString(audit, r, b.ActiveSheet).trimmed() == QLatin1String("1")) {
            const int index = b.CellEx().findColorIndex(qRgb(252, 252, 231), 1);
            // Shading starts at the number column and ends at the last field column; the columns
            // before it, among them the row id in column 1, keep their colour.
            for (int c = 4; c <= b.FieldEndCol; ++c) b.CellEx().setCellBackColor(c, r, b.ActiveSheet, index);
        }
    SaveComboHistory();
}

// Numbers the changed row by position, as row minus FieldRow, and gives it an id in column 1 if
// that cell is blank. The number is recalculated at each change, whereas an id once set is kept,
// so the row stays the same record.
void TFrmRepStoreDetail::CellExChangeCell(int col, int row) {
    TFrmAncestorExCellRow::CellExChangeCell(col, row);
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow) return;
    b.CellEx().setCellDouble(4, row, b.ActiveSheet, row - b.FieldRow);
    if (b.CellEx().getCellString(1, row, b.ActiveSheet).trimmed().isEmpty()) b.CellEx().setCellString(1, row, b.ActiveSheet, Env.newGuid());
}

void TFrmRepStoreDetail::BtnApplyClick() {
    TFrmAncestorExCellRow::BtnApplyClick();
    framework::SheetBinder& b = Sheet();
    // Project and period are put back from the query controls after the base class has applied the
    // changes.
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    b.SetNamedCell(QStringLiteral("M_JSYear"), Controls.text(QStringLiteral("EdtYear")).trimmed());
    b.SetNamedCell(QStringLiteral("M_JSMonth"), Controls.text(QStringLiteral("EdtMonth")).trimmed());
}

// Fills, checks and stamps one row before it is saved. The period comes from the sheet's header
// cells and not from the query boxes, and a row that already has a year or month keeps it.
void TFrmRepStoreDetail::CdsMasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    framework::SheetBinder& b = Sheet();
    if (core::TrimmedFieldText(ds, "JSYear").isEmpty()) setText(ds, "JSYear", b.GetNamedCellText(QStringLiteral("M_JSYear")).trimmed());
    if (core::TrimmedFieldText(ds, "JSMonth").isEmpty()) setText(ds, "JSMonth", b.GetNamedCellText(QStringLiteral("M_JSMonth")).trimmed());
    if (Mode == QLatin1String("1")) {
        RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkID")), QStringLiteral("编号"));
        RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkName")), QStringLiteral("姓名"));
    } else {
        RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("编号"));
        RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("名称"));
        // Applies to the stock count only: a SycTotal of -2.5 with a blank sMemo stops the save
        // until the difference is explained.
        if (CountNeedsNote(ds.fieldByName(QStringLiteral("SycTotal")).asFloat(), core::TrimmedFieldText(ds, "sMemo"))) {
            WarnMsgTo(QStringLiteral("请填写盘点盈亏说明!"));
            core::Abort();
        }
    }
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("年份"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("月份"));
    // Runs after the two required checks, so a blank year or month is reported as missing and not
    // as out of range.
    const QString period = CountPeriodError(ds.fieldByName(QStringLiteral("JSYear")).asInteger(),
                                            ds.fieldByName(QStringLiteral("JSMonth")).asInteger());
    if (!period.isEmpty()) {
        WarnMsgTo(period);
        core::Abort();
    }
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) setText(ds, "MachID", Env.newGuid());
    Field& audit = ds.fieldByName(QStringLiteral("IsAudi"));
    // Without the right to audit, the mark is taken off with a warning, but the save goes on, so
    // the user's other changes to the row are kept.
    if (!CanAudit && audit.asBoolean()) {
        WarnMsgTo(QStringLiteral("没有审核权限！审核无效！"));
        audit.setAsBoolean(false);
    }
    // The row number belongs to the display, so it is emptied and the save carries no value for
    // it.
    if (Field* f = ds.findField(QStringLiteral("recno"))) f->clear();
    // Time and user are overwritten at every save and so name the last editor, unlike the
    // acceptance bill, where an OperaterID already present is kept.
    setText(ds, "UpdateTime", (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    setText(ds, "OperaterID", Session().UserName);
}

}  // namespace veltrane::materials
