/*
 * Runs two kinds of settlement bill, labour and subcontract, each a header with lines shown in a
 * cell sheet. The shared base opens the headers for the allowed projects and reloads lines, party,
 * team and project whenever the header changes; the two derived forms supply tables, SQL, checks
 * before posting and the choice of pick window. Party and team live in the sheet binder, so the
 * pickers and the control query depend on the header having been shown first. Saving checks
 * quantities against the control quantities beforehand and runs stored procedures afterwards that
 * generate related bills.
 */
#include "settle_bill.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/globalfun.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>

#include <cmath>
#include <map>

namespace veltrane::contracts {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::kStateBrowse;
using framework::SheetBinder;

namespace {

// Name of the cell column that takes a sub-item's name. Its code goes into the column directly to
// the right, so a template must keep the two side by side.
const QString kSubItem = QStringLiteral("N_SubProjName");

// An open dataset without rows still counts while it is in Insert or Edit, so a header not yet
// posted is treated as a bill on screen. A closed dataset does not count.
bool hasBill(const ClientDataSet& ds) {
    return ds.active() && (!ds.isEmpty() || ds.state() == dataset::DataSetState::Insert || ds.state() == dataset::DataSetState::Edit);
}

QString numberText(double v) { return QString::number(v, 'g', 15); }

// The two rule sets hold what differs between the forms while the algorithm stays in the base.
// Here time work is exempt from the control check and the pick also opens on the last record row;
// in the noControl text %1 is the project and %2 the sub-item, and ControlRefusal fills them in
// that order.
SettlementRules labourRules() {
    SettlementRules r;
    r.refusalNoParty = QStringLiteral("系统提示: 请先选择劳务单位和班组!");
    r.pickCode = QStringLiteral("15");
    r.defaultCostID = QStringLiteral("001");
    r.exemptTimeWork = true;
    r.pickOnLastRow = true;
    r.noControl = QStringLiteral("提示：该项目阶段[%1]中并没有设定 分部分项[%2]控制量，不允许收方！检查成本发生项目阶段是否匹配？");
    return r;
}

// Unlike the labour rules, nothing is exempt from the control check, and the last record row does
// not open the pick.
SettlementRules subcontractRules() {
    SettlementRules r;
    r.refusalNoParty = QStringLiteral("系统提示: 请先选择分包单位 !");
    r.pickCode = QStringLiteral("85");
    r.defaultCostID = QStringLiteral("005");
    r.exemptTimeWork = false;
    r.pickOnLastRow = false;
    r.noControl = QStringLiteral("提示：该项目阶段[%1]中并没有 分部分项[%2]，不允许收方！检查成本发生项目阶段是否匹配？");
    return r;
}

}  // namespace

void CallSettlementHandler(const framework::ModuleContext& context, const QString& action) {
    CallSettlementHandlerWith(context, action, {});
}

// Only actManWorkPay is routed through a handler called by name; other actions go to the opener's
// own handler. The handed run values are passed on unchanged in both cases.
void CallSettlementHandlerWith(const framework::ModuleContext& context, const QString& action, const std::vector<core::RunSet>& handed) {
    const framework::Opener& opener = context.Opener();
    if (action == QLatin1String("actManWorkPay")) opener.callHandler(QStringLiteral("actManWorkPayExecute"), action, handed);
    else opener.callOwnHandler(action, handed);
}

QString SettlementProjectFilter(const core::TGVar& session) { return session.ProjFilterText(); }

// Each option owns one decimal digit, so the sum never carries and the digits can be read
// separately. Aux and turnover give 1 + 100 = 101, padded to "00000101"; labour alone gives
// "00001000".
QString GenerationFlags(bool aux, bool machinery, bool turnover, bool labour) {
    const int n = (aux ? 1 : 0) + (machinery ? 10 : 0) + (turnover ? 100 : 0) + (labour ? 1000 : 0);
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Returns an empty string when the line may be saved, otherwise the message to show. A null row
// means the query returned nothing for the sub-item, which is refused whatever the quantity.
QString ControlRefusal(const SettlementRules& rules, const QString& projName, const ControlLine& line, const ControlRow* row) {
    const QString item = line.subProjId + QStringLiteral("--") + line.name;
    if (!row) return rules.noControl.arg(projName, item);
    // A row without a control quantity is compared as 0, so a line whose sum is zero or negative
    // still passes. With kzl 10 and 7.5 measured, a line of 2.5 gives 10000 <= 10000 and passes,
    // while 2.501 gives 10001 and is refused.
    const double kzl = row->hasKzl ? row->kzl : 0;
    // compared in thousandths of a unit, so that a sum equal to the control quantity passes
    if (std::llround((line.total + row->measured) * 1000.0) <= std::llround(kzl * 1000.0)) return QString();
    // Reached only when the sum exceeds the limit, so a missing control quantity gets its own
    // message instead of one that quotes a limit of 0.
    if (!row->hasKzl) return rules.noControl.arg(projName, item);
    return QStringLiteral("提示：该项目阶段[%1]中，[%2]的收方量大于计划控制量(%3)，请先调整控制量！").arg(projName, item, numberText(kzl));
}

// ================================================================================================
// SettlementBill

SettlementBill::SettlementBill(const framework::AncestorEnvironment& env, SettlementRules rules)
    : TFrmAncestorExCellMDEx(env), Rules(std::move(rules)) {
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    Caption = os::fromGbk(run.CaptionName);
    SetTemplateFile(os::fromGbk(run.CellFileName));
    // Trimmed because the type is compared with literals such as "1" and is also written into SQL
    // conditions and into the OperType field.
    BillType = os::fromGbk(run.TheType).trimmed();
    // All of these point at the one header dataset, so code that uses any of the names sees the
    // same current record.
    DSMaster = MasterDataSet = MainDataSet = &Master;
    DetailDataSet = &Detail;
    CDSlj.setName(QStringLiteral("CDSlj"));
    CDSlj.setProviderName(QStringLiteral("DSP_PickData"));
    Sheet().ShowByName = true;
    KeyFieldName = QStringLiteral("MachID");
}

// Party and team are read from the binder and not from Master, so a choice made in the sheet
// counts before the header is posted.
QString SettlementBill::TeamCGComID() const { return Sheet().CounterpartyID; }
QString SettlementBill::TeamGroupID() const { return Sheet().TeamID; }

// The order matters: connections are assigned before the base runs, the key name is set again
// after it, and the event handlers are in place before Master opens. Derived forms call this first
// and attach their beforePost handlers afterwards.
void SettlementBill::FormCreate() {
    for (ClientDataSet* ds : {&Master, &Detail}) UseConnection(*ds, QStringLiteral("RODSOper"));
    UseConnection(CDSlj, QStringLiteral("RODSBase"));
    TFrmAncestorExCellMDEx::FormCreate();
    // the bill's key is the header's MachID, the lines' PKID stays the sheet's key
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    // While controls are disabled, moving through the headers does not reload the lines, which
    // saves one detail query per record passed.
    Master.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) MasterAfterScroll();
    };
    // after the framework's own handler of a button cell
    sheet::TCellGA* ga = &Sheet().CellEx();
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int col, int row) {
        // Qt does not support exceptions leaving a slot, so they end here. A SilentAbort, for a
        // click that was refused or cancelled, stays without a report; anything else is reported.
        try {
            ButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    Master.close();
    // OpenCondition is virtual: the labour form narrows it differently and appends a sort order,
    // so the text must remain valid at the end of the statement.
    Master.setCommandText(QStringLiteral("select * from ") + MasterTable + OpenCondition());
    Master.open();
    const QString pending = BillToShow();
    if (!pending.isEmpty()) Master.locate(QStringLiteral("MachID"), pending);
    // Called directly so that the sheet is filled even if opening and locating fired no scroll
    // event, as with an empty list. If the pending bill is not in the list, the current header is
    // shown.
    MasterAfterScroll();
}

// A bill handed over in the run descriptor wins; the pending bill is used only when none was
// handed over.
QString SettlementBill::BillToShow() const {
    const QString handed = os::fromGbk(RunDescriptor().MachID);
    return handed.isEmpty() ? PendingBillID() : handed;
}

void SettlementBill::FormDestroy() { TFrmAncestorExCellMDEx::FormDestroy(); }

QString SettlementBill::OpenCondition() const {
    return QStringLiteral(" where ") + SettlementProjectFilter(Session()) + QStringLiteral(" and OperType=") + BillType;
}

// The number is looked up only among bills of the same type in the projects of the session's
// filter, so an equal number under another OperType does not count as stored.
bool SettlementBill::StoredWithNumber(const QString& number) {
    return Env.context.Server().lookupCount(QStringLiteral("select count(*) from ") + MasterTable + QStringLiteral(" where ") +
                                            SettlementProjectFilter(Session()) + QStringLiteral(" and OperType=") + BillType +
                                            QStringLiteral(" and BillNO=") + core::QuotedStr(number)) > 0;
}

bool SettlementBill::ControlCheckApplies() const { return Session().IsAZ || Store().ChkSubProj(); }

// Brings the sheet in line with the current header: lines, read-only state, party, team and
// project. Without a bill the detail query still runs, with an empty key, so that the sheet shows
// its rows from that result instead of the previous bill's.
void SettlementBill::MasterAfterScroll() {
    SheetBinder& b = Sheet();
    const bool shown = hasBill(Master);
    const QString mach = shown ? core::TrimmedFieldText(Master, "MachID") : QString();
    Detail.close();
    Detail.setCommandText(QStringLiteral("select * from ") + DetailTable + QStringLiteral(" where  MachID=") + QuotedStr(mach));
    Detail.open();
    // An audited bill locks its rows. The flag is set before ShowDetailRows, so the rows are
    // already shown under the new state.
    b.ForceRowsReadOnly = shown && Master.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    if (shown) b.ShowMasterCells(Master);
    b.ShowDetailRows(Detail, kStateBrowse);
    if (!shown) return;
    b.CounterpartyID = core::TrimmedFieldText(Master, "CGComID");
    if (!core::TrimmedFieldText(Master, "ProjGroupName").isEmpty()) b.TeamID = core::TrimmedFieldText(Master, "ProjGroupID");
    const QString proj = core::TrimmedFieldText(Master, "ProjID");
    // The form and the binder each hold the project and must agree. A header without a project
    // leaves both as they were.
    if (!proj.isEmpty()) OwnProjID = b.OwnProjID = proj;
}

void SettlementBill::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // Set after the base has started the new bill, so that the preset is not overwritten by the
    // base's own preparation.
    Sheet().SetNamedCell(QStringLiteral("M_JSTYPE"), QStringLiteral("合同范围内"));
}

// Callers go on without testing a result, so the refusal has to leave through Abort; returning
// normally means that a party is set.
void SettlementBill::RequireParty() {
    if (!TeamCGComID().isEmpty()) return;
    WarnMsgTo(Rules.refusalNoParty);
    Abort();
}

// True when the current cell lies in the sub-item column between the heading row and the last
// record row. With FieldRow 5 and LastRecordRow 8, rows 6 to 8 count if lastRowToo is set,
// otherwise only 6 and 7. A template without the column never matches.
bool SettlementBill::InSubItemColumn(bool lastRowToo) const {
    const SheetBinder& b = Sheet();
    const sheet::TCellGA& ga = b.CellEx();
    const int col = b.NameColumn(kSubItem);
    if (col <= 0 || ga.currentCol() != col) return false;
    const int row = ga.currentRow();
    return row > b.FieldRow && b.FieldRow > 0 && (lastRowToo ? row <= b.LastRecordRow : row < b.LastRecordRow);
}

// Opens the pick window with company, project, party, team and the form's query code, then writes
// the chosen records into the sheet from the current row downwards. Nothing reaches the dataset
// here; the rows are only marked as changed. Callers make sure that a party is set and the cell is
// in the right column.
void SettlementBill::PickCompletedQuantities() {
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickGCWCL"));
    if (!w) return;
    // The known dialog is set up through its own members; any other window registered under that
    // name gets the same values by name. A new parameter has to be added in both branches.
    if (auto* dlg = dynamic_cast<framework::TFrmPickGCWCL*>(w)) {
        dlg->PickComID = GetComID();
        dlg->SetPickProjID(GetProjID());
        dlg->LabourFirmID = TeamCGComID();
        dlg->SetPickFilter(TeamGroupID());
        dlg->CDSMaster().close();
        dlg->SetQueryCode(Rules.pickCode);
    } else {
        w->SetValue(QStringLiteral("ComID"), GetComID());
        w->SetValue(QStringLiteral("ProjID"), GetProjID());
        w->SetValue(QStringLiteral("LabourFirmID"), TeamCGComID());
        w->SetValue(QStringLiteral("Filter"), TeamGroupID());
        w->SetValue(QStringLiteral("QueryCode"), Rules.pickCode);
    }
    if (w->ShowModal() != framework::kPickOk) return;
    ClientDataSet* rows = w->DataSet();
    if (!rows || !rows->active()) return;
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int s = b.ActiveSheet;
    const int nameCol = b.NameColumn(kSubItem);
    int row = ga.currentRow();
    // Both helpers skip a column that the template does not have, so one pick serves templates
    // with different columns. They capture row by reference and therefore follow the loop as it
    // moves down.
    auto setText = [&](const char* name, const QString& value) {
        if (b.NameColumn(QString::fromLatin1(name)) > 0) b.SetColumnCell(QString::fromLatin1(name), value, 0, row);
    };
    auto setNumber = [&](const char* name, const char* field) {
        if (b.NameColumn(QString::fromLatin1(name)) > 0) b.SetColumnCell(QString::fromLatin1(name), Number(*rows, field), 1, row);
    };
    bool filled = false;
    for (const framework::PickNode& n : w->Nodes()) {
        // Only nodes with image index 1 are taken. The node's first text is the RecNO that leads
        // back to its record, and a node whose record is not found is skipped without using up a
        // row.
        if (n.imageIndex != 1) continue;
        if (!rows->locate(QStringLiteral("RecNO"), n.text(0))) continue;
        setText("N_JSType", core::TrimmedFieldText(*rows, "JSType"));
        // The name column is not guarded like the others, because the callers have already checked
        // through InSubItemColumn that it exists.
        ga.setCellString(nameCol + 1, row, s, core::TrimmedFieldText(*rows, "SubProjID"));
        ga.setCellString(nameCol, row, s, core::TrimmedFieldText(*rows, "sName"));
        setText("N_TheUnit", core::TrimmedFieldText(*rows, "TheUnit"));
        setNumber("N_Price", "Price");
        setNumber("N_zjl", "zjl");
        // This cell takes the same source field as N_zjl, so both start out equal. The line amount
        // of type 5 is later worked out from sjl.
        setNumber("N_sjl", "zjl");
        setNumber("N_yjje", "yjje");
        setNumber("N_kkje", "kkje");
        setNumber("N_kzl", "kzl");
        setNumber("N_havepay", "havepay");
        b.MarkRowChanged(row);
        // A fresh row goes in below before the next record is written, so rows already there move
        // down instead of being overwritten. Two picks from row 6 fill rows 6 and 7 and leave row
        // 8 as the spare one removed after the loop.
        b.InsertRecordRow(row + 1);
        b.LocateRecordEnd();
        ++row;
        filled = true;
    }
    // the spare row where filling stopped goes again
    if (filled && b.RowState(row).isEmpty()) b.DeleteRowRange(row, row);
    b.LocateRecordEnd();
    ga.redraw();
}

// A missing column and a null both read as 0, so callers can use it on results with different
// columns. Where "no value" must differ from zero, as with kzl in CheckBeforeSave, the field has
// to be tested directly.
double SettlementBill::Number(ClientDataSet& ds, const char* field) const {
    const Field* f = ds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

// A column that the dataset does not have is passed over without a message, so the same check can
// serve tables with different columns.
void SettlementBill::Require(ClientDataSet& ds, const char* field, const QString& label) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) RequireFieldAs(*f, label);
}

void SettlementBill::RequireNumber(ClientDataSet& ds, const char* field, const QString& label) {
    // the sheet reads an empty number cell as 0: a line without that number
    Field* f = ds.findField(QString::fromLatin1(field));
    // Only an exact 0 is turned into null; a negative number keeps its value.
    if (f && !f->isNull() && f->asFloat() == 0) f->clear();
    Require(ds, field, label);
}

void SettlementBill::ExecQuietly(const QString& sql) {
    // the bill is saved by now: a failing procedure is reported and keeps it so
    try {
        Env.execSql(sql);
    } catch (const core::SilentAbort&) {
    } catch (...) {
        core::HandleCurrentException();
    }
}

void SettlementBill::MasterBeforePostCommon(ClientDataSet& ds) {
    // The sheet is read first because all later steps, here and in the derived handlers, work on
    // the record and not on the cells.
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsString(BillType);
    RefuseStoredReversal(ds);
    // Filled only when empty, so editing a bill later does not replace the operator already
    // recorded.
    if (Field* op = ds.findField(QStringLiteral("OperaterID")); op && op->asString().isEmpty()) op->setAsString(Session().UserName);
    StampRecord(ds);
}

// Ties a line to its header by copying the keys from Master, so the header must have its MachID
// before any line is posted. An existing PKID is kept and only a new line gets one.
void SettlementBill::DetailBeforePostCommon(ClientDataSet& ds) {
    for (const char* name : {"MachID", "ComID", "ProjID"})
        ds.fieldByName(QString::fromLatin1(name)).setAsString(core::TrimmedFieldText(Master, name));
    if (Field* key = ds.findField(QStringLiteral("PKID")); key && key->asString().isEmpty()) key->setAsString(Env.newGuid());
}

// Tells whether the template itself calculates the line amount, by looking for a formula in the
// heading row of that column. LocateRecordEnd runs before FieldRow is used.
bool SettlementBill::TemplateComputesAmount() {
    SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_TotalMoney"));
    if (col <= 0) return false;
    b.LocateRecordEnd();
    return b.FieldRow > 0 && !b.CellEx().getFormula(col, b.FieldRow, b.ActiveSheet).trimmed().isEmpty();
}

void SettlementBill::SetLineAmount(ClientDataSet& ds, double quantity) {
    Field* money = ds.findField(QStringLiteral("TotalMoney"));
    if (!money || TemplateComputesAmount()) return;
    money->setAsFloat(std::round(Number(ds, "Price") * quantity * 100.0) / 100.0);
}

// Loads the control rows once, then tests the lines against them one by one. The first refused
// line shows its message and aborts the save, so later lines are not reported until that one is
// settled.
void SettlementBill::CheckBeforeSave() {
    TFrmAncestorExCellMDEx::CheckBeforeSave();
    if (!ControlCheckApplies()) return;
    SheetSql().OpenQuery(CDSlj, ControlSql(), framework::QueryMode::Retry);
    std::map<QString, ControlRow> rows;
    for (CDSlj.first(); !CDSlj.eof(); CDSlj.next()) {
        ControlRow r;
        r.measured = Number(CDSlj, "total");
        const Field* kzl = CDSlj.findField(QStringLiteral("kzl"));
        // A blank text counts as no control quantity, just like null, while a stored 0 is a real
        // limit of zero.
        r.hasKzl = kzl && !kzl->isNull() && !kzl->asString().trimmed().isEmpty();
        r.kzl = r.hasKzl ? kzl->asFloat() : 0;
        // Keys are upper-cased here and again at the lookup, so codes that differ only in case
        // match. If a code is returned twice, the later row replaces the earlier one.
        rows[core::TrimmedFieldText(CDSlj, "subprojid").toUpper()] = r;
    }
    const QString projName = core::TrimmedFieldText(Master, "ProjName");
    ClientDataSet scan;
    // The scan moves a cursor of its own, so the current line in Detail stays where it is.
    scan.cloneCursor(Detail);
    for (scan.first(); !scan.eof(); scan.next()) {
        ControlLine line{core::TrimmedFieldText(scan, "SubProjID"), core::TrimmedFieldText(scan, "SName"), Number(scan, "Total")};
        if (Rules.exemptTimeWork && (line.name == QStringLiteral("计时工") || line.name == QStringLiteral("计日工"))) continue;
        auto it = rows.find(line.subProjId.toUpper());
        const QString refusal = ControlRefusal(Rules, projName, line, it == rows.end() ? nullptr : &it->second);
        if (refusal.isEmpty()) continue;
        WarnMsgTo(refusal);
        Abort();
    }
}

// ================================================================================================
// TFrmProjPayMentInfoEx

TFrmProjPayMentInfoEx::TFrmProjPayMentInfoEx(const framework::AncestorEnvironment& env) : SettlementBill(env, labourRules()) {
    const services::TRunVarStruct& run = RunDescriptor();
    MasterTable = os::fromGbk(run.MasterTableName).trimmed();
    DetailTable = os::fromGbk(run.DetailTableName).trimmed();
    if (MasterTable.isEmpty()) MasterTable = QStringLiteral("oper009");
    if (DetailTable.isEmpty()) DetailTable = QStringLiteral("oper0091");
    // Odd-job bills are recognised solely by the template's file name; renaming the template would
    // turn them into ordinary bills with another filter, another JSType and the control check.
    OddJob = os::fromGbk(run.CellFileName).trimmed() == QStringLiteral("RG零星工程收方.cll");
    Master.setName(QStringLiteral("Oper001"));
    Detail.setName(QStringLiteral("Oper0011"));
    // The header table alone decides which pair of providers is used and which control group can
    // appear. Case is ignored because the name comes from configuration.
    const bool measurement = MasterTable.compare(QStringLiteral("oper009"), Qt::CaseInsensitive) == 0;
    Master.setProviderName(measurement ? QStringLiteral("DSP_Oper009") : QStringLiteral("DSP_ProjPayMentInfo"));
    Detail.setProviderName(measurement ? QStringLiteral("DSP_Oper0091") : QStringLiteral("DSP_ProjPaymentDetail"));

    using K = ControlKind;
    framework::ControlSet& c = Controls;
    const QString panel = QStringLiteral("pnlQuery");
    if (!c.has(panel)) c.add(panel, K::Panel, QString());
    // This group needs a table other than oper009, while grp1 needs oper009 and type 1, so the two
    // are never visible together.
    c.add(QStringLiteral("GroupBox1"), K::Panel, panel, QStringLiteral("付款比例调整")).visible = !measurement &&
                                                                                                  BillType != QLatin1String("5");
    c.add(QStringLiteral("Edit1"), K::Edit, QStringLiteral("GroupBox1"), QStringLiteral("付款比例")).text = QStringLiteral("80");
    c.add(QStringLiteral("BitBtn1"), K::Button, QStringLiteral("GroupBox1"), QStringLiteral("调整")).onClick = [this] { BitBtn1Click(); };
    c.add(QStringLiteral("grp1"), K::Panel, panel, QStringLiteral("自动生成")).visible = measurement && BillType == QLatin1String("1");
    const core::TGVar& g = Session();
    // The first three boxes start from the session's settings and the labour one starts off.
    // AfterSave reads them too, so they take effect on every save of a type 1 bill and not only on
    // the button.
    c.add(QStringLiteral("chk1"), K::Check, QStringLiteral("grp1"), QStringLiteral("辅材单")).checked = g.AutoFCD;
    c.add(QStringLiteral("chk2"), K::Check, QStringLiteral("grp1"), QStringLiteral("机械单")).checked = g.AutoJXD;
    c.add(QStringLiteral("chk3"), K::Check, QStringLiteral("grp1"), QStringLiteral("周材单")).checked = g.AutoZCD;
    c.add(QStringLiteral("chklw"), K::Check, QStringLiteral("grp1"), QStringLiteral("人工单")).checked = false;
    c.add(QStringLiteral("btn1"), K::Button, QStringLiteral("grp1"), QStringLiteral("生成单据")).onClick = [this] { btn1Click(); };
    c.add(QStringLiteral("N1DelRow"), K::MenuItem, QStringLiteral("pmDelDetail"), QStringLiteral("-强制删除行-")).onClick = [this] {
        N1DelRowClick();
    };
}

TFrmProjPayMentInfoEx::~TFrmProjPayMentInfoEx() = default;

void TFrmProjPayMentInfoEx::FormCreate() {
    SettlementBill::FormCreate();
    Master.beforePost = [this](ClientDataSet& ds) { Oper001BeforePost(ds); };
    Detail.beforePost = [this](ClientDataSet& ds) { Oper0011BeforePost(ds); };
}

// Odd-job bills are selected by JSType instead of OperType. The literal must stay equal to the one
// that Oper001BeforePost writes, or saved bills would vanish from the list.
QString TFrmProjPayMentInfoEx::OpenCondition() const {
    if (OddJob)
        return QStringLiteral(" where ") + SettlementProjectFilter(Session()) + QStringLiteral(" and jstype='零星工程'") +
               QStringLiteral(" order by jsdate,AID");
    return SettlementBill::OpenCondition() + QStringLiteral(" order by jsdate,AID");
}

bool TFrmProjPayMentInfoEx::ControlCheckApplies() const { return !OddJob && SettlementBill::ControlCheckApplies(); }

// The last argument is 11 followed by the bill type, so type 1 sends 111 and type 7 sends 117.
QString TFrmProjPayMentInfoEx::ControlSql() const {
    return QStringLiteral("Exec GetGCWCLZJ ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(TeamCGComID()) + QLatin1Char(',') + QuotedStr(TeamGroupID()) + QLatin1Char(',') +
           QuotedStr(core::TrimmedFieldText(Master, "MachID")) + QStringLiteral(",11") + BillType;
}

// Types 1, 7, 8 and 9 react in whichever column the button sits. Types 2 and 5 need the sub-item
// column and a chosen party, and the remaining types ignore the click.
void TFrmProjPayMentInfoEx::ButtonCellClicked(int, int) {
    const core::TGVar& g = Session();
    if (BillType == QLatin1String("1") || BillType == QLatin1String("7") || BillType == QLatin1String("8") ||
        BillType == QLatin1String("9")) {
        if (!OddJob && g.IsAZ) PickSubProjItems();
        else Sheet().PickSubProjResources();
        return;
    }
    if (BillType != QLatin1String("2") && BillType != QLatin1String("5")) return;
    if (!InSubItemColumn(Rules.pickOnLastRow)) return;
    RequireParty();
    if (BillType == QLatin1String("5")) {
        PickCompletedQuantities();
    } else if (g.IsAZ || Store().ChkSubProj()) {
        PickSubProjItems();
    } else {
        Sheet().PickSubProjResources();
    }
}

// Completes and checks the header before it is posted. Defaults such as MachID and CostID are
// filled before the required fields are tested, and year and month are checked after
// SetAccountingMonth has run.
void TFrmProjPayMentInfoEx::Oper001BeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    MasterBeforePostCommon(ds);
    if (g.chklwglht) {
        Require(ds, "ContractNO", QStringLiteral("合同编号"));
        Require(ds, "ContractID", QStringLiteral("合同编号"));
    }
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) ds.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) ds.fieldByName(QStringLiteral("CostID")).setAsString(Rules.defaultCostID);
    Require(ds, "ProjID", QStringLiteral("项目名称"));
    Require(ds, "ProjGroupName", QStringLiteral("班组"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("核算年"), QStringLiteral("M_JSYear"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("核算月"), QStringLiteral("M_JSMonth"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSDate")), QStringLiteral("核算日期"), QStringLiteral("M_JSDate"));
    SetAccountingMonth(ds);
    // Overwrites whatever was there, because OpenCondition finds odd-job bills by this value.
    ds.fieldByName(QStringLiteral("JSType")).setAsString(OddJob ? QStringLiteral("零星工程") : QStringLiteral("成控工程"));
    core::CheckYearField(core::TrimmedFieldText(ds, "JSYear"));
    core::CheckMonthField(core::TrimmedFieldText(ds, "JSMonth"));
    if (BillType == QLatin1String("1")) Require(ds, "sMemo", QStringLiteral("收方说明"));
    StampRecord(ds);
}

// Completes a line, checks it and then works out its amount. The quantity depends on the type: sjl
// for type 5 and Total for the others, both in the check and in the amount.
void TFrmProjPayMentInfoEx::Oper0011BeforePost(ClientDataSet& ds) {
    DetailBeforePostCommon(ds);
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) ds.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("合同范围内"));
    ds.fieldByName(QStringLiteral("OperType")).setAsString(BillType);
    if (BillType == QLatin1String("1")) Require(ds, "SubProjID", QStringLiteral("名称"));
    if (BillType == QLatin1String("0")) Require(ds, "MaterialID", QStringLiteral("名称"));
    Require(ds, "SName", QStringLiteral("名称"));
    Require(ds, "Price", QStringLiteral("单价"));
    Require(ds, "JSType", QStringLiteral("类别"));
    const bool settlementLines = DetailTable.compare(QStringLiteral("oper0011"), Qt::CaseInsensitive) == 0;
    if (BillType != QLatin1String("5")) {
        RequireNumber(ds, "Total", QStringLiteral("数量"));
        // A payment ratio is demanded only from lines kept in oper0011; other detail tables may
        // leave it empty.
        if (settlementLines) RequireNumber(ds, "DisCount", QStringLiteral("付款比例"));
    } else {
        RequireNumber(ds, "sjl", QStringLiteral("数量"));
    }
    // Exactly 100 is accepted and 100.5 is refused. A missing or empty ratio reads as 0 and passes
    // here.
    if (Number(ds, "DisCount") > 100) {
        WarnMsgTo(QStringLiteral("系统提示: 付款比例不能大于100%,请检查"));
        Abort();
    }
    SetLineAmount(ds, BillType == QLatin1String("5") ? Number(ds, "sjl") : Number(ds, "Total"));
    StampRecord(ds);
}

// Writes the ratio from Edit1 into the rows of the stored lines, unless the bill is audited. Text
// that is not a number, such as "80%", or a ratio of 0 or less does nothing; a ratio above 100 is
// written here and refused when the line is posted.
void TFrmProjPayMentInfoEx::BitBtn1Click() {
    if (hasBill(Master) && !Master.isEmpty() && Master.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
    bool ok = false;
    const double ratio = Controls.text(QStringLiteral("Edit1")).trimmed().toDouble(&ok);
    if (!ok || ratio <= 0) return;
    SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_DisCount"));
    if (col <= 0 || col >= 50) return;
    b.LocateRecordEnd();
    // Lines start right below the heading row: with FieldRow 5 and three records, rows 6 to 8 are
    // filled. The loop also stops at LastRecordRow, so a summary below is not touched.
    const int last = b.FieldRow + (Detail.active() ? Detail.recordCount() : 0);
    for (int row = b.FieldRow + 1; row <= last && row <= b.LastRecordRow; ++row) {
        b.CellEx().setCellDouble(col, row, b.ActiveSheet, ratio);
        b.MarkRowChanged(row);
    }
    b.CellEx().redraw();
}

// Character 8 is backspace, which must pass so that typing can be corrected.
bool TFrmProjPayMentInfoEx::Edit1KeyAccepted(QChar key) { return key.isDigit() || key == QLatin1Char('.') || key == QChar(8); }

// An empty result means that this type generates nothing. For type 1 the ticked boxes become the
// flag text, for example 'x00000101' with chk1 and chk3 ticked.
QString TFrmProjPayMentInfoEx::GenerationSql() const {
    const QString ids = QuotedStr(core::TrimmedFieldText(Master, "ComID")) + QLatin1Char(',') +
                        QuotedStr(core::TrimmedFieldText(Master, "ProjID")) + QLatin1Char(',') +
                        QuotedStr(core::TrimmedFieldText(Master, "MachID"));
    if (BillType == QLatin1String("1")) {
        const QString flags = GenerationFlags(Controls.checked(QStringLiteral("chk1")), Controls.checked(QStringLiteral("chk2")),
                                              Controls.checked(QStringLiteral("chk3")), Controls.checked(QStringLiteral("chklw")));
        return QStringLiteral("exec MoveBZSFToRJF ") + ids + QStringLiteral(",'x") + flags + QLatin1Char('\'');
    }
    if (BillType == QLatin1String("2")) return QStringLiteral("exec MoveBZSFToRJFex ") + ids + QStringLiteral(",102");
    return QString();
}

// Type 1 needs a posted header and at least one line, since the procedure gets only the keys and
// must find the data stored. The button asks for messages; the call after saving passes false and
// leaves quietly when these conditions are not met.
void TFrmProjPayMentInfoEx::GenerateRelatedBills(bool withMessages) {
    if (BillType == QLatin1String("1")) {
        const bool editing = Master.state() == dataset::DataSetState::Edit || Master.state() == dataset::DataSetState::Insert;
        if (editing || core::TrimmedFieldText(Master, "MachID").isEmpty() || !Detail.active() || Detail.isEmpty()) {
            if (withMessages) WarnMsgTo(QStringLiteral("系统提示:数据尚未保存或没有明细数据，不能生成单据！"));
            return;
        }
        Env.execSql(GenerationSql());
        if (withMessages) WarnMsgTo(QStringLiteral("系统提示:已根据所选生成相关单据(人工暂结单总是自动生成)！"));
        return;
    }
    const QString sql = GenerationSql();
    if (!sql.isEmpty()) Env.execSql(sql);
}

void TFrmProjPayMentInfoEx::btn1Click() { GenerateRelatedBills(true); }

void TFrmProjPayMentInfoEx::AfterSave() {
    TFrmAncestorExCellMDEx::AfterSave();
    // The bill is already stored at this point, so a failure while generating is reported here and
    // does not make the save look failed.
    try {
        GenerateRelatedBills(false);
    } catch (const core::SilentAbort&) {
    } catch (...) {
        core::HandleCurrentException();
    }
}

void TFrmProjPayMentInfoEx::N1DelRowClick() {
    // the framework's delete of a stored line ends with AfterSave, which generates again
    Sheet().BtnDelDetailRowClick(DetailTable);
}

// ================================================================================================
// TFrmProjGCFB

TFrmProjGCFB::TFrmProjGCFB(const framework::AncestorEnvironment& env) : SettlementBill(env, subcontractRules()) {
    MasterTable = QStringLiteral("Oper008");
    DetailTable = QStringLiteral("Oper0081");
    Master.setName(QStringLiteral("Oper008"));
    Master.setProviderName(QStringLiteral("DSP_Oper008"));
    Detail.setName(QStringLiteral("Oper0081"));
    Detail.setProviderName(QStringLiteral("DSP_Oper0081"));
}

TFrmProjGCFB::~TFrmProjGCFB() = default;

void TFrmProjGCFB::FormCreate() {
    SettlementBill::FormCreate();
    Master.beforePost = [this](ClientDataSet& ds) { Oper008BeforePost(ds); };
    Detail.beforePost = [this](ClientDataSet& ds) { Oper0081BeforePost(ds); };
}

void TFrmProjGCFB::MasterAfterScroll() {
    // The base sets the team only when the header has a group name. Without clearing it first, the
    // previous bill's team would stay and go into the pick filter and the control query.
    Sheet().TeamID.clear();
    SettlementBill::MasterAfterScroll();
}

// Same procedure and argument order as for labour bills, but the last argument is fixed and does
// not follow the bill type.
QString TFrmProjGCFB::ControlSql() const {
    return QStringLiteral("Exec GetGCWCLZJ ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(TeamCGComID()) + QLatin1Char(',') + QuotedStr(TeamGroupID()) + QLatin1Char(',') +
           QuotedStr(core::TrimmedFieldText(Master, "MachID")) + QStringLiteral(",811");
}

// Type 1 opens a pick from whichever column is clicked. Type 5 requires the sub-item column, with
// the last record row excluded by the subcontract rules, and a chosen party.
void TFrmProjGCFB::ButtonCellClicked(int, int) {
    const core::TGVar& g = Session();
    if (BillType == QLatin1String("1")) {
        if (g.IsAZ || Store().ChkSubProj()) PickSubProjItems();
        else Sheet().PickSubProjResources();
        return;
    }
    if (BillType != QLatin1String("5") || !InSubItemColumn(Rules.pickOnLastRow)) return;
    RequireParty();
    PickCompletedQuantities();
}

void TFrmProjGCFB::Oper008BeforePost(ClientDataSet& ds) {
    MasterBeforePostCommon(ds);
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) ds.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) ds.fieldByName(QStringLiteral("CostID")).setAsString(Rules.defaultCostID);
    if (Session().Chkfbglht) {
        Require(ds, "ContractNO", QStringLiteral("合同编号"));
        Require(ds, "ContractID", QStringLiteral("合同编号"));
    }
    Require(ds, "ProjID", QStringLiteral("项目名称"));
    Require(ds, "CGComID", QStringLiteral("分包单位名称"));
    Require(ds, "JSYear", QStringLiteral("核算年"));
    Require(ds, "JSMonth", QStringLiteral("核算月"));
    Require(ds, "JSDate", QStringLiteral("核算日期"));
    SetAccountingMonth(ds);
    // A bill without a group uses the subcontractor's ID as its group. This comes after CGComID
    // has been required, so there is a value to copy.
    if (core::TrimmedFieldText(ds, "ProjGroupID").isEmpty())
        ds.fieldByName(QStringLiteral("ProjGroupID")).setAsString(core::TrimmedFieldText(ds, "CGComID"));
    core::CheckYearField(core::TrimmedFieldText(ds, "JSYear"));
    core::CheckMonthField(core::TrimmedFieldText(ds, "JSMonth"));
}

void TFrmProjGCFB::Oper0081BeforePost(ClientDataSet& ds) {
    DetailBeforePostCommon(ds);
    // An empty line type is inherited from the header, whereas labour lines fall back to a fixed
    // text.
    if (core::TrimmedFieldText(ds, "JSType").isEmpty())
        ds.fieldByName(QStringLiteral("JSType")).setAsString(core::TrimmedFieldText(Master, "JSType"));
    ds.fieldByName(QStringLiteral("OperType")).setAsString(BillType);
    Require(ds, "SubProjID", QStringLiteral("分部分项"));
    Require(ds, "SName", QStringLiteral("名称"));
    Require(ds, "Price", QStringLiteral("单价"));
    Require(ds, "JSType", QStringLiteral("类别"));
    StampRecord(ds);
    if (BillType != QLatin1String("5")) {
        RequireNumber(ds, "Total", QStringLiteral("数量"));
        RequireNumber(ds, "DisCount", QStringLiteral("付款比例"));
    }
    SetLineAmount(ds, BillType == QLatin1String("5") ? Number(ds, "sjl") : Number(ds, "Total"));
}

// Only type 1 carries over; an empty string tells AfterSave to run nothing. Labour bills of type 2
// call the same procedure with a different last argument.
QString TFrmProjGCFB::CarryOverSql() const {
    if (BillType != QLatin1String("1")) return QString();
    return QStringLiteral("exec MoveBZSFToRJFex ") + QuotedStr(core::TrimmedFieldText(Master, "ComID")) + QLatin1Char(',') +
           QuotedStr(core::TrimmedFieldText(Master, "ProjID")) + QLatin1Char(',') + QuotedStr(core::TrimmedFieldText(Master, "MachID")) +
           QStringLiteral(",801");
}

void TFrmProjGCFB::AfterSave() {
    const QString sql = CarryOverSql();
    if (!sql.isEmpty()) ExecQuietly(sql);
}

// ================================================================================================
// SettlementBillWindow

SettlementBillWindow::SettlementBillWindow(std::unique_ptr<SettlementBill> form, QWidget* parent)
    : framework::SheetFormWindow(std::move(form), parent) {
    // Only the labour form adds Edit1, so for a subcontract bill there is no widget and no filter
    // is installed.
    if (QWidget* edit = Widget(QStringLiteral("Edit1"))) edit->installEventFilter(this);
}

// Stops unwanted characters before they reach the edit: a refused key beeps and returning true
// swallows it. Keys without printable text, such as arrows, go on to the base. Pasted text does
// not come through here character by character, so BitBtn1Click still has to parse the content
// itself.
bool SettlementBillWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        if (key->key() == Qt::Key_Backspace) return false;
        if (!t.isEmpty() && t.at(0).isPrint() && !TFrmProjPayMentInfoEx::Edit1KeyAccepted(t.at(0))) {
            QApplication::beep();
            return true;
        }
    }
    return framework::SheetFormWindow::eventFilter(watched, event);
}

}  // namespace veltrane::contracts
