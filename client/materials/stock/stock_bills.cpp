// The stock bills: receipts, issues, transfers and direct in-and-out bills.
#include "veltrane/materials/stock_bills.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/materials/plan_check.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/materials/bill_records.h"
#include "veltrane/os/gbk.h"

#include <cmath>
#include <utility>

namespace veltrane::materials {

using core::QuotedStr;
using dataset::DataSetState;
using framework::kStateBrowse;

namespace {

// Halves go away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double round2(double v) { return std::round(v * 100.0) / 100.0; }
double number(const ClientDataSet& ds, const char* field) { return NumberOf(ds, field); }
void setText(ClientDataSet& ds, const char* field, const QString& value) { SetTextOf(ds, field, value); }
void copyFields(const ClientDataSet& from, ClientDataSet& to, std::initializer_list<const char*> fields) { CopyFields(from, to, fields); }
const QString kPlanPick = QStringLiteral("TFrmPickCtlMaterialPlan");

}  // namespace

// ================================================================================================
// MaterialBill

bool MaterialBill::MaterialPlanMode() const {
    // Either flag is enough. The mode sends receipt and direct bill picks to the plan, and their
    // lines through CheckAgainstPlan.
    const core::TGVar& g = Session();
    return g.IsAZ || g.IsMaterialPlan;
}

MaterialBill::MaterialBill(const framework::AncestorEnvironment& env, int operType, const QString& caption, const QString& defaultForm)
    : TFrmAncestorExCellMDEx(env), OperType(operType), MasterProvider(kMaterialOperProvider), DetailProvider(kMaterialOperDetailProvider) {
    const services::TRunVarStruct& run = RunDescriptor();
    CellFileName = os::fromGbk(run.CellFileName).trimmed();
    if (CellFileName.isEmpty()) CellFileName = defaultForm;
    // The ending is cut off because cbbMSChange builds the file name again from this base: plus
    // .cll for price entry, plus N.cll for amount entry.
    if (CellFileName.endsWith(QStringLiteral(".cll"), Qt::CaseInsensitive)) CellFileName.chop(4);
    TheType = os::fromGbk(run.TheType).trimmed();
    Caption = caption;
    DSMaster = MasterDataSet = MainDataSet = &MaterialOper;
    DetailDataSet = &MaterialOperDetail;
    SetRunVars(run);
    SetTemplateFile(CellFileName + QStringLiteral(".cll"));
    SetKeyFieldName(QStringLiteral("PKID"));
    Sheet().ShowByName = true;
    // the header's "金额合计" is the lines' amount
    Sheet().LineTotalCells = {QStringLiteral("M_TotalMoney")};
    // and the stored header keeps the sum of the lines as they are stored: levelling changes a
    // line's amount after the sheet's sum was read
    LineTotalFields = {QStringLiteral("TotalMoney")};
    KeyFieldName = QStringLiteral("MachID");
    using K = framework::ControlKind;
    const QString panel = QStringLiteral("pnlQuery");
    if (!Controls.has(panel)) Controls.add(panel, K::Panel, QString());
    ControlState& ms = Controls.add(QStringLiteral("cbbMS"), K::Combo, panel, QStringLiteral("录入方式"));
    ms.items = {QStringLiteral("单价录入"), QStringLiteral("金额录入")};
    ms.text = ms.items.first();
    ms.onClick = [this] { cbbMSChange(); };
    ControlState& print = Controls.add(QStringLiteral("chkPrint"), K::Check, panel, QStringLiteral("不打印单价金额"));
    print.onClick = [this] { ApplyPrintFlags(); };
}

// Two derived windows cut the tail of this text off by its length to put their own conditions in
// front of the order by. A change to the wording or spacing here must be made in both of them too.
QString MaterialBill::ListWhere() const {
    return QStringLiteral(" where ") + Session().ProjFilterText() + QStringLiteral(" and opertype=") + QString::number(OperType) +
           QStringLiteral(" order by jsdate,AID");
}

QString MaterialBill::LinesWhere(const QString& machId, const QString&) const {
    return QStringLiteral(" where  MachID=") + QuotedStr(machId) + QStringLiteral(" and opertype=") + QString::number(OperType) +
           QLatin1Char(' ');
}

// The last argument is fixed at 5 here, where the purchase requests pass their own type.
QString MaterialBill::UpdatePlanSql() const {
    return QStringLiteral("exec UpdateMaterialPlan ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
           QLatin1Char(',') + QuotedStr(core::TrimmedFieldText(MaterialOper, "MachID")) + QStringLiteral(",5");
}

// The steps depend on each other: connections, providers and the lookup field are in place before
// the base FormCreate, the handlers are attached before the list is opened, and the pending bill
// is looked for once the list is there.
void MaterialBill::FormCreate() {
    for (ClientDataSet* ds : {&MaterialOper, &MaterialOperDetail}) {
        UseConnection(*ds, QStringLiteral("RODSOper"));
    }
    MaterialOper.setProviderName(MasterProvider);
    MaterialOperDetail.setProviderName(DetailProvider);
    // a line stores its supplier's code; the sheet shows the supplier's name
    if (DetailTable.compare(QStringLiteral("Oper0021"), Qt::CaseInsensitive) == 0 &&
        !MaterialOperDetail.findField(QStringLiteral("CGComName")))
        MaterialOperDetail.addLookupField(QStringLiteral("CGComName"), dataset::DataType::String, 150, QStringLiteral("CGComID"),
                                          &Suppliers, QStringLiteral("CGComID"), QStringLiteral("CGComName"));
    TFrmAncestorExCellMDEx::FormCreate();
    // the bill's key is the master's MachID (the lines' PKID stays the sheet's key): a new bill
    // copying the header of the one shown never takes its key
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    MaterialOper.beforePost = [this](ClientDataSet& ds) { MaterialOperBeforePost(ds); };
    MaterialOperDetail.beforePost = [this](ClientDataSet& ds) { MaterialOperDetailBeforePost(ds); };
    // Code that walks the headers with controls disabled does not trigger a query for the lines at
    // each row.
    MaterialOper.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) MaterialOperAfterScroll();
    };
    // the bill's own check comes after the framework's rights and audit refusals
    MaterialOper.beforeDelete = [this](ClientDataSet& ds) {
        // The framework's check is called by hand because this handler occupies the event. If it
        // aborts, the bill's own check is not reached.
        DataSetBeforeDelete(ds);
        MaterialOperBeforeDelete(ds);
    };
    ReloadList();
    LocatePendingBill();
    // Called directly so that the sheet is filled even if placing the cursor raised no scroll
    // event, as with an empty list.
    MaterialOperAfterScroll();
}

// The stored packet is renewed right after the list is opened, so other users of the store get the
// same rows as this window.
void MaterialBill::ReloadList() {
    MaterialOper.close();
    MaterialOper.setCommandText(QStringLiteral("select * from ") + MasterTable + ListWhere());
    MaterialOper.open();
    StoreListPacket();
}

void MaterialBill::LocatePendingBill() {
    // the bill handed by the list or ledger that opened the window, else the document router's
    // pending id of the session (taken once)
    const QString handed = os::fromGbk(RunDescriptor().MachID);
    // PendingBill is a pointer to a session member, so the same code serves bills that keep their
    // pending id in different fields. The id is copied before it is cleared, and it is cleared
    // even when the descriptor's bill wins, so it cannot steer a later window.
    const QString pending = Session().*PendingBill;
    if (!pending.isEmpty()) Store().Update([this](core::TGVar& s) { (s.*PendingBill).clear(); });
    const QString bill = handed.isEmpty() ? pending : handed;
    // With no bill asked for, the last row is shown, which under the list's ascending date order
    // is the latest bill.
    if (bill.isEmpty()) {
        if (!MaterialOper.isEmpty()) MaterialOper.last();
        return;
    }
    MaterialOper.locate(QStringLiteral("MachID"), bill);
}

void MaterialBill::StoreListPacket() {
    if (MaterialOper.active()) Store().SetBillListData(MaterialOper.data());
}

void MaterialBill::OpenLines(const QString& where) {
    MaterialOperDetail.close();
    MaterialOperDetail.setCommandText(QStringLiteral("select * from ") + DetailTable + where);
    MaterialOperDetail.open();
    // Without the lookup field the sheet needs no supplier names, so the supplier query is spared.
    if (!MaterialOperDetail.findField(QStringLiteral("CGComName"))) return;
    QStringList codes;
    // The header's supplier is included because lines take theirs from the header.
    if (HasRows()) codes << core::TrimmedFieldText(MaterialOper, "CGComID");
    ClientDataSet scan;
    // The clone has its own cursor, so collecting the codes leaves the detail dataset where it
    // stands.
    scan.cloneCursor(MaterialOperDetail);
    for (scan.first(); !scan.eof(); scan.next()) codes << core::TrimmedFieldText(scan, "CGComID");
    LoadSuppliers(codes);
}

// Queries only when the supplier table is closed or lacks one of the codes, so moving between
// bills of known suppliers costs no query. Empty codes are ignored. A reload fetches the whole
// list within the session's company filter, not just the missing codes.
void MaterialBill::LoadSuppliers(const QStringList& codes) {
    bool missing = !Suppliers.active();
    for (const QString& code : codes)
        if (!missing && !code.isEmpty() && !Suppliers.lookup(QStringLiteral("CGComID"), {code}, QStringLiteral("CGComID")).isValid())
            missing = true;
    if (!missing) return;
    QString sql = QStringLiteral("select CGComID, CGComName from base004");
    if (const QString range = Session().GetComFilter(); !range.trimmed().isEmpty()) sql += QStringLiteral(" where ") + range;
    SheetSql().OpenQuery(Suppliers, sql, framework::QueryMode::Load);
}

// Brings the sheet in line with the current header. The lines are loaded before the rows are
// drawn, and the print flags come last because they reach down to the last record shown. With no
// bill the id is empty, and the lines are still queried so that the detail dataset stays open.
void MaterialBill::MaterialOperAfterScroll() {
    const QString mach = HasRows() ? core::TrimmedFieldText(MaterialOper, "MachID") : QString();
    OpenLines(LinesWhere(mach, core::TrimmedFieldText(MaterialOper, "ProjID")));
    if (HasRows()) Sheet().ShowMasterCells(MaterialOper);
    ShowAuditor();
    Sheet().ShowDetailRows(MaterialOperDetail, kStateBrowse);
    ApplyPrintFlags();
}

void MaterialBill::ShowAuditor() {
    // "审核:" names who audited the bill: the audit stamps the header's AssessorID (a bill of audit
    // levels gets each level's name as it is audited)
    if (MulAudi > 1) return;
    const bool audited = HasRows() && MaterialOper.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    // An unaudited bill gets an empty text, which wipes the name left by the bill shown before.
    Sheet().SetNamedCell(QStringLiteral("M_Audi_1"), audited ? core::TrimmedFieldText(MaterialOper, "AssessorID") : QString());
}

// A header still being inserted counts as a row, although the dataset may be empty until it is
// posted.
bool MaterialBill::HasRows() const {
    return MaterialOper.active() && (!MaterialOper.isEmpty() || MaterialOper.state() == DataSetState::Insert);
}

void MaterialBill::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // Set after the base has prepared the new bill, so that step cannot overwrite it.
    Sheet().SetNamedCell(QStringLiteral("M_JSTYPE"), NewBillJSType());
}

// Compares with the item text given in the constructor, so the two must be changed together. Any
// other text means entry by price.
int MaterialBill::EntryMode() const { return Controls.text(QStringLiteral("cbbMS")) == QStringLiteral("金额录入") ? 1 : 0; }

// The other template is bound without the bill's values, so header and lines are shown again from
// the datasets.
void MaterialBill::cbbMSChange() {
    SetTemplateFile(CellFileName + (EntryMode() == 1 ? QStringLiteral("N.cll") : QStringLiteral(".cll")));
    BindTemplate();
    MaterialOperAfterScroll();
}

// Sets the flags in both directions, so clearing the box brings prices back into print.
// LocateRecordEnd goes first to make LastRecordRow current. The loop starts one row above FieldRow
// and covers three columns from N_Price: with FieldRow 6 and LastRecordRow 20, rows 5 to 20.
void MaterialBill::ApplyPrintFlags() {
    framework::SheetBinder& b = Sheet();
    sheet::SheetModel& m = b.CellEx().model();
    const bool printed = !Controls.checked(QStringLiteral("chkPrint"));
    b.LocateRecordEnd();
    const int col = b.NameColumn(QStringLiteral("N_Price"));
    if (col > 0 && b.FieldRow > 0)
        for (int r = b.FieldRow - 1; r <= b.LastRecordRow; ++r)
            for (int c = col; c <= col + 2; ++c) m.setPrintFlag(c, r, b.ActiveSheet, printed);
    int c = 0, r = 0;
    if (b.LocateName(QStringLiteral("M_TotalMoney"), &c, &r)) m.setPrintFlag(c, r, b.ActiveSheet, printed);
}

// The flags are set again just before printing, because rows may have been added since they were
// last applied.
void MaterialBill::btnPrintClick() {
    ApplyPrintFlags();
    TFrmAncestorExCellMDEx::btnPrintClick();
}

void MaterialBill::btnPreviewClick() {
    ApplyPrintFlags();
    TFrmAncestorExCellMDEx::btnPreviewClick();
}

void MaterialBill::SaveSheet() {
    // the lines take the bill's supplier: its name is there for them when they are shown again
    if (MaterialOperDetail.findField(QStringLiteral("CGComName")))
        LoadSuppliers({Sheet().GetNamedCellText(QStringLiteral("M_CGComID")).trimmed()});
    // What the bill's stored lines hold before the sheet is read into them.
    StoredLines.clear();
    // The maps and tallies hold for one save. Clearing them here lets the lines of this save add
    // up among themselves without figures from an earlier one.
    StoredSuppliers.clear();
    StoredLosses.clear();
    Tally.clear();
    PlanTally.clear();
    if (MaterialOperDetail.active()) {
        // Edits and changes not yet applied are dropped first, so the scan below reads the figures
        // as they are stored; the base save then reads the sheet into the lines again.
        MaterialOperDetail.cancel();
        if (MaterialOperDetail.changeCount() > 0) MaterialOperDetail.cancelUpdates();
        ClientDataSet scan;
        scan.cloneCursor(MaterialOperDetail);
        for (scan.first(); !scan.eof(); scan.next()) {
            const QString key = core::TrimmedFieldText(scan, "PKID");
            // Keyed by PKID, so the line handlers can tell how far a line moves from its stored
            // quantity, amount and supplier.
            StoredLines[key] = StockAnswer{number(scan, "Total"), number(scan, "TotalMoney")};
            StoredSuppliers[key] = core::TrimmedFieldText(scan, "CGComID");
            StoredLosses[key] = number(scan, "LossTotal");
        }
    }
    TFrmAncestorExCellMDEx::SaveSheet();
}

void MaterialBill::BtnApplyClick() {
    TFrmAncestorExCellMDEx::BtnApplyClick();
    // A refused save leaves the stored packet as it was.
    if (LastSave == SaveResult::Saved) StoreListPacket();
}

void MaterialBill::BtnDelClick() {
    TFrmAncestorExCellMDEx::BtnDelClick();
    StoreListPacket();
}

void MaterialBill::AfterSave() {
    TFrmAncestorExCellMDEx::AfterSave();
    if (UpdatesPlan) Env.execSql(UpdatePlanSql());
}

// A field the dataset does not have is passed over, so one list of requirements can serve tables
// with different columns.
void MaterialBill::RequireText(ClientDataSet& ds, const char* field, const QString& label) {
    Field* f = ds.findField(QString::fromLatin1(field));
    if (f) RequireFieldAs(*f, label);
}

void MaterialBill::RequireAll(ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> fields) {
    for (const auto& [field, label] : fields) RequireText(ds, field, QString::fromUtf8(label));
}

void MaterialBill::RequirePeriod(ClientDataSet& ds) {
    RequireAll(ds, {{"ProjID", "项目名称"}, {"JSYear", "核算年"}, {"JSMonth", "核算月"}, {"JSDate", "核算日期"}});
}

// The unit's id and name are both required under one label, so a name typed without an id is
// refused just like an empty cell.
void MaterialBill::RequirePurchaseHeader(ClientDataSet& ds) {
    RequireAll(ds, {{"ProjID", "项目名称"},
                    {"CGComID", "往来单位"},
                    {"CGComName", "往来单位"},
                    {"JSYear", "核算年"},
                    {"JSMonth", "核算月"},
                    {"JSDate", "核算日期"},
                    {"JSType", "入库类型"}});
}

void MaterialBill::RequireContract(ClientDataSet& ds) {
    // Contract fields are asked for only when the session's Chkclcgglht option is on.
    if (Session().Chkclcgglht) RequireAll(ds, {{"ContractNO", "合同编号"}, {"ContractID", "合同编号"}});
}

// A number is drawn only for a blank BillNO, so a bill posted again keeps the one it has.
void MaterialBill::NumberEmptyBill(ClientDataSet& ds, const QString& kind) {
    Field* no = ds.findField(QStringLiteral("BillNO"));
    if (!no || !no->asString().trimmed().isEmpty()) return;
    no->setAsString(BillPrefix + Env.billNumber(GetComID(), GetProjID(), kind));
    // shown in the sheet, so a save refused later keeps the number drawn
    Sheet().SetNamedCell(QStringLiteral("M_BillNo"), no->asString());
}

// Counts within one company, project and bill type, so the same number in another project does not
// matter.
bool MaterialBill::StoredWithNumber(const QString& number) {
    return Env.context.Server().lookupCount(QStringLiteral("select count(*) from ") + MasterTable + QStringLiteral(" where ComID=") +
                                            QuotedStr(GetComID()) + QStringLiteral(" and ProjID=") + QuotedStr(GetProjID()) +
                                            QStringLiteral(" and OperType=") + QString::number(OperType) + QStringLiteral(" and BillNO=") +
                                            QuotedStr(number)) > 0;
}

// The refusal of stored reversals runs before anything is changed. The rest is passed as a set of
// steps to PostMaterialBillMaster, with BillDefaults hooked in so that each bill type supplies its
// own defaults and required fields.
void MaterialBill::MaterialOperBeforePost(ClientDataSet& ds) {
    RefuseStoredReversal(ds);
    MasterPostingSteps steps = SheetBillSteps(*this);
    if (OperType != kOperStockIn) {
        // The original step is copied out before it is replaced; a wrapper calling
        // steps.stampRecord itself would not reach it. Bills other than receipts get the user as
        // operator when none is set.
        auto stamp = steps.stampRecord;
        steps.stampRecord = [this, stamp](ClientDataSet& d) {
            if (Field* op = d.findField(QStringLiteral("OperaterID")); op && op->asString().trimmed().isEmpty())
                op->setAsString(Session().UserName);
            stamp(d);
        };
    }
    steps.billDefaults = [this](ClientDataSet& d) { BillDefaults(d); };
    std::optional<int> itype;
    // Receipts store 9 for 零星 and 0 otherwise; the receipt list filters on that 9. Other bill
    // types pass no value.
    if (OperType == kOperStockIn) itype = TheType == QStringLiteral("零星") ? 9 : 0;
    PostMaterialBillMaster(ds, OperType, itype, steps);
}

// Sets a line's amount against the stock left for its material and supplier. Stock is read from
// the server, corrected for lines already handled in this save, and compared with the line's own
// amount; LevelLine then refuses, levels or leaves it. The line joins the tally at the end, so the
// order in which lines are posted matters.
void MaterialBill::LevelStockLine(ClientDataSet& line) {
    if (!Controls.checked(QStringLiteral("chkTZje"))) return;
    Field& key = line.fieldByName(QStringLiteral("PKID"));
    // The key is needed early, because the stock query takes it and the stored figures are looked
    // up by it.
    if (key.asString().trimmed().isEmpty()) key.setAsString(Env.newGuid());
    const QString material = core::TrimmedFieldText(line, "MaterialID"), supplier = core::TrimmedFieldText(line, "CGComID");
    const QString sql = StockQuerySql(GetComID(), core::TrimmedFieldText(MaterialOper, "ProjID"), supplier, material, number(line, "Price"),
                                      key.asString());
    auto& server = SheetSql();
    ClientDataSet stock;
    server.OpenQuery(stock, sql, framework::QueryMode::Load);
    StockAnswer answer;
    if (stock.active() && !stock.isEmpty() && stock.fieldCount() >= 2) answer = {stock.field(0).asFloat(), stock.field(1).asFloat()};
    // The server's answer does not take in the earlier lines of this save; the tally does.
    const StockAnswer left = Tally.available(material, supplier, answer);
    const double total = number(line, "Total");
    // an earlier levelling of the line is undone first, so a line saved again levels the same and
    // a line no longer taking the whole stock carries its own amount again
    Field& wxje = line.fieldByName(QStringLiteral("wxje"));
    const double before = wxje.asFloat();
    // wxje is part of the stored amount, added for a transfer and subtracted otherwise. An issue
    // storing 99.50 with wxje 0.50 has 100.00 of its own, and so has a transfer storing 100.50
    // with wxje 0.50.
    const double own = round2(OperType == kOperTransfer ? number(line, "TotalMoney") - before : number(line, "TotalMoney") + before);
    if (before != 0) {
        wxje.setAsFloat(0);
        line.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(own);
    }
    const LevelOutcome out = LevelLine(OperType, total, own, left);
    if (out.refused) {
        WarnMsgTo(StockRefusal(core::TrimmedFieldText(line, "sName"), core::TrimmedFieldText(line, "TheType"), left.quantity));
        // The refusal comes before the tally is touched, so a refused line does not reduce what is
        // left for others.
        core::Abort();
    }
    if (out.levelled) {
        line.fieldByName(QStringLiteral("wxje")).setAsFloat(out.wxje);
        line.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(out.money);
    }
    const auto stored = StoredLines.find(key.asString());
    const StockAnswer was = stored == StoredLines.end() ? StockAnswer{} : stored->second;
    // The stored figures go in beside the new ones, so that a line saved again can be counted by
    // its change.
    Tally.add(material, supplier, total, out.money, was.quantity, was.money);
}

void MaterialBill::CheckAgainstPlan(ClientDataSet& line) {
    framework::PickWindow* w = Ctx().PickWindows().Open(kPlanPick);
    if (!w) return;
    // the plan lines of the line's material, first page
    w->SetValue(QStringLiteral("Page"), QStringLiteral("1"));
    // The query must run before DataSet is read, since the line check locates its plan row among
    // the rows this loads.
    w->Run(QStringLiteral("QueryPlanPage"), core::FieldText(line, QStringLiteral("MaterialID")));
    ClientDataSet* plans = w->DataSet();
    // When chkkzj is set the price comparison is left out and only quantities are judged.
    const QString refusal = PlanLineRefusal(line, plans, Session().chkkzj);
    if (!refusal.isEmpty()) {
        WarnMsgTo(refusal);
        core::Abort();
    }
    // Comes after the check of the line by itself and uses the same plan rows.
    CheckPlanTogether(line, plans);
}

// Lines that each fit the plan can exceed it as a group. With xyl 100 and sjl 90, two new lines of
// 6 each pass alone, but the second makes 90 + 6 + 6, which is 2 over, and is refused. A line
// without a plan id or plan row is not tallied.
void MaterialBill::CheckPlanTogether(ClientDataSet& line, ClientDataSet* plans) {
    const QString plan = core::TrimmedFieldText(line, "PlanID");
    if (plan.isEmpty()) return;
    const QString material = core::TrimmedFieldText(line, "MaterialID");
    if (!plans || !plans->active() || !plans->locate(QStringLiteral("MaterialID;planid"), QVariantList{material, plan})) return;
    const auto stored = StoredLines.find(core::TrimmedFieldText(line, "PKID"));
    // Only the change counts: a line stored with 10 and now holding 14 adds 4, and a reduced line
    // gives quantity back.
    const double delta = number(line, "Total") - (stored == StoredLines.end() ? 0.0 : stored->second.quantity);
    // The separator character keeps ids from running together; without it "a1" with "2" and "a"
    // with "12" would share one tally. Lower case makes ids that differ only in case count as one.
    const QString key = material.toLower() + QChar(1) + plan.toLower();
    const auto earlier = PlanTally.find(key);
    // The first line of a plan row needs no test here, as CheckAgainstPlan has just judged it
    // alone.
    if (earlier != PlanTally.end()) {
        const QString refusal = PlanTogetherRefusal(core::TrimmedFieldText(line, "sName"), core::TrimmedFieldText(line, "TheType"),
                                                    number(*plans, "xyl"), number(*plans, "sjl"), earlier->second, delta);
        if (!refusal.isEmpty()) {
            WarnMsgTo(refusal);
            core::Abort();
        }
    }
    // Added after the test has passed; a key not seen before starts from 0.
    PlanTally[key] += delta;
}

// False tells the caller to try its next kind of pick: another column, automatic levelling
// switched on, or a line not stored yet. A cancelled dialog still returns true, so no second pick
// window opens after it.
bool MaterialBill::ManualLevelling() {
    framework::SheetBinder& b = Sheet();
    if (!InColumn(b, "N_wxje") || Controls.checked(QStringLiteral("chkTZje"))) return false;
    const int row = b.CellEx().currentRow();
    const QString key = b.CellEx().getCellString(1, row, b.ActiveSheet).trimmed();
    if (key.isEmpty() || !StoredKey(key)) return false;
    TFrmTZje& dialog = TFrmTZje::Instance();
    // The dialog is one shared object, so both ids must be set before FormShow works out the sums
    // from them.
    dialog.cgcomid = b.GetColumnCellText(QStringLiteral("N_CGComID"), row).trimmed();
    dialog.materialid = b.GetColumnCellText(QStringLiteral("N_MaterialID"), row).trimmed();
    dialog.FormShow(Ctx());
    if (!dialog.ShowModal || dialog.ShowModal(dialog) != 1) return true;
    b.SetColumnCell(QStringLiteral("N_wxje"), ManualLevelValue(OperType, dialog.Amount), 1, row);
    b.MarkRowChanged(row);
    return true;
}

// Searches through a clone so that the detail cursor does not move. The const_cast is needed
// because cloneCursor does not accept a const dataset.
bool MaterialBill::StoredKey(const QString& key) const {
    if (!MaterialOperDetail.active()) return false;
    ClientDataSet scan;
    scan.cloneCursor(const_cast<ClientDataSet&>(MaterialOperDetail));
    return scan.locate(QStringLiteral("PKID"), key);
}

// ================================================================================================
// TFrmStockInInfo

TFrmStockInInfo::TFrmStockInInfo(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperStockIn, QStringLiteral("材料入库"), QStringLiteral("CL材料入库单")) {
    ControlState& kz = Controls.add(QStringLiteral("chkKZPrice"), framework::ControlKind::Check, QStringLiteral("pnlQuery"),
                                    QStringLiteral("是否控制价格"));
    kz.enabled = false;
}

QString TFrmStockInInfo::ListWhere() const {
    // The base text's order by is taken off so that the itype condition lands inside the where
    // clause. The length cut must equal the tail written in MaterialBill::ListWhere.
    QString where = MaterialBill::ListWhere();
    where.chop(QStringLiteral(" order by jsdate,AID").size());
    if (Sporadic()) where += QStringLiteral(" and itype=9");
    return where + QStringLiteral(" order by JSDate,aid");
}

QString TFrmStockInInfo::LinesWhere(const QString& machId, const QString& projId) const {
    return QStringLiteral(" where  MachID=") + QuotedStr(machId) + QStringLiteral(" and opertype=0 and projid=") + QuotedStr(projId);
}

void TFrmStockInInfo::FormCreate() {
    MaterialBill::FormCreate();
    const core::TGVar& g = Session();
    Controls.setVisible(QStringLiteral("chkKZPrice"), g.IsAZ);
    // The box shows the opposite of chkkzj: with that flag set, CheckAgainstPlan does not compare
    // prices, so the box is clear.
    Controls.setChecked(QStringLiteral("chkKZPrice"), !g.chkkzj);
}

// Receipts keep their list in a slot of their own, apart from the one the other bills write.
void TFrmStockInInfo::StoreListPacket() {
    if (MaterialOper.active()) Store().SetStockInListData(MaterialOper.data());
}

// Three routes: the framework's pick outside plan mode, the catalogue for 零星 receipts, and the
// plan for the rest.
bool TFrmStockInInfo::PickMaterial() {
    if (!MaterialPlanMode()) return TFrmAncestorExCellMDEx::PickMaterial();
    if (Sporadic()) return Sheet().PickDirectoryMaterials();
    return PickPlanMaterial();
}

bool TFrmStockInInfo::PickPlanMaterial() {
    if (!InColumn(Sheet(), "N_MaterialName")) return false;
    FillMaterialNames();
    return true;
}

void TFrmStockInInfo::AfterPickMaterial(int& row) {
    TFrmAncestorExCellMDEx::AfterPickMaterial(row);
    if (!MaterialPlanMode() || Sporadic()) return;
    framework::PickWindow* w = Ctx().PickWindows().Open(kPlanPick);
    ClientDataSet* plans = w ? w->DataSet() : nullptr;
    if (!plans || !plans->active() || plans->isEmpty()) return;
    // A plan row must have something left: xyl 50 with sjl 50 is stopped at the pick, xyl 50 with
    // sjl 49 goes on.
    if (number(*plans, "xyl") - number(*plans, "sjl") > 0) return;
    WarnMsgTo(QStringLiteral("[") + core::TrimmedFieldText(*plans, "SName") + QLatin1Char(' ') + core::TrimmedFieldText(*plans, "theType") +
              QStringLiteral("] 的采购计划额度已经用完,不允许入库,请先调整本月需用计划!"));
    core::Abort();
}

void TFrmStockInInfo::BtnApplyClick() {
    if (MaterialPlanMode())
        if (framework::PickWindow* w = Ctx().PickWindows().Open(kPlanPick)) w->Run(QStringLiteral("QueryPlanPage"), QString());
    MaterialBill::BtnApplyClick();
}

void TFrmStockInInfo::BillDefaults(ClientDataSet& ds) {
    NumberEmptyBill(ds, Caption);
    // The contract is asked for only on 自购 receipts, and the session option tested in
    // RequireContract must be on as well.
    if (core::TrimmedFieldText(ds, "JSType") == QStringLiteral("自购")) RequireContract(ds);
    RequirePurchaseHeader(ds);
}

void TFrmStockInInfo::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    const QString key = core::TrimmedFieldText(ds, "PKID");
    // The header's supplier replaces the line's before the tests below, so the supplier required
    // and compared is the bill's.
    copyFields(MaterialOper, ds, {"CGComID", "CostID"});
    PostMaterialBillLine(MaterialOper, ds);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "CGComID", QStringLiteral("供应材料单位"));
    // a supplier changed on a stored line only
    const auto stored = StoredSuppliers.find(key);
    // Compares with the supplier saved by SaveSheet. This one warns without aborting, so the line
    // is still stored.
    if (ds.state() == DataSetState::Edit && stored != StoredSuppliers.end() && !stored->second.isEmpty() &&
        stored->second.compare(core::TrimmedFieldText(ds, "CGComID"), Qt::CaseInsensitive) != 0) {
        SupplierChangeWarned = true;
        WarnMsgTo(QStringLiteral("警告：更改供料单位，如果已经出库需要重新选择对应出库材料！ 否则造成收发存月报2单位账务不平。"));
    }
    if (core::TrimmedFieldText(MaterialOper, "JSType") == QStringLiteral("自购")) {
        RequireText(ds, "Price", QStringLiteral("单价"));
        RequireText(ds, "TotalMoney", QStringLiteral("金额"));
        // Tested after rounding, so an amount of 0.004 counts as 0 and is refused.
        if (round2(number(ds, "TotalMoney")) == 0) {
            WarnMsgTo(QStringLiteral("总金额不能为0"));
            core::Abort();
        }
    }
    if (Field* tax = ds.findField(QStringLiteral("tax")); tax && tax->asString().trimmed().isEmpty()) tax->setAsFloat(0);
    CheckDetailRecord(ds);
    StampRecord(ds);
    if (Sporadic()) {
        // The limit is per line and includes its edge: 30000.00 passes, 30000.01 does not. 零星
        // lines are held to this limit instead of the plan.
        if (round2(number(ds, "TotalMoney")) > 30000.0) {
            WarnMsgTo(QStringLiteral("零星采购金额不能大于30000.00元"));
            core::Abort();
        }
    } else if (MaterialPlanMode()) {
        CheckAgainstPlan(ds);
    }
}

// ================================================================================================
// TFrmMaterialOut

namespace {
// The box made here decides whether LevelStockLine works; while it is ticked, ManualLevelling
// stands aside. It starts ticked for issues and clear for transfers.
void levellingBox(framework::ControlSet& c, bool ticked) {
    ControlState& tz = c.add(QStringLiteral("chkTZje"), framework::ControlKind::Check, QStringLiteral("pnlQuery"),
                             QStringLiteral("自动调平"));
    tz.checked = ticked;
}
}  // namespace

TFrmMaterialOut::TFrmMaterialOut(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperIssue, QStringLiteral("材料出库"), QStringLiteral("CL材料出库单")) {
    levellingBox(Controls, true);
}

// The order matters: the first step that takes the click ends the search, and the stock pick is
// the fallback for the remaining columns.
bool TFrmMaterialOut::PickMaterial() {
    if (ManualLevelling()) return true;
    if (PickLineSubProject()) return true;
    return PickStockMaterial();
}

bool TFrmMaterialOut::PickLineSubProject() {
    // a line's own sub-project: in control mode from the enterprise-quota items, otherwise from the
    // sub-project bill's items (both only in the sub-project column)
    return Session().IsAZ ? PickSubProjItems() : Sheet().PickSubProjRows(-1);
}

void TFrmMaterialOut::BillDefaults(ClientDataSet& ds) {
    NumberEmptyBill(ds, Caption);
    // Defaults go in only where the field is empty, and before the required fields are tested.
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) setText(ds, "CostID", QStringLiteral("002"));
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) setText(ds, "JSType", QStringLiteral("生产耗用"));
    RequirePeriod(ds);
    const core::TGVar& g = Session();
    // A work team is required in IsAZ mode or when chkBZBX is set, and a sub-project only when
    // chkBWBX is set.
    if (g.IsAZ || g.chkBZBX) RequireText(ds, "ProjGroupID", QStringLiteral("领料班组"));
    if (g.chkBWBX) RequireText(ds, "SubProjID", QStringLiteral("分部分项"));
}

// Levelling comes last because it needs the final quantity, price and rounded amount, and because
// it adds the line to the tally. A step that changes any of these must go before it.
void TFrmMaterialOut::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    copyFields(MaterialOper, ds, {"CostID"});
    CheckDetailRecord(ds);
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) setText(ds, "JSType", core::TrimmedFieldText(MaterialOper, "JSType"));
    PostMaterialBillLine(MaterialOper, ds);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "Total", QStringLiteral("数量"));
    RequireText(ds, "CGComID", QStringLiteral("往来单位"));
    ds.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(round2(number(ds, "TotalMoney")));
    StampRecord(ds);
    LevelStockLine(ds);
}

// ================================================================================================
// TFrmMaterialMove

TFrmMaterialMove::TFrmMaterialMove(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperTransfer, QStringLiteral("材料调拨"), QStringLiteral("CL材料调拨单")) {
    levellingBox(Controls, false);
    // With the combo hidden it stays on its first item, so transfers are entered by price.
    Controls.setVisible(QStringLiteral("cbbMS"), false);
    ControlState& zj = Controls.add(QStringLiteral("BtnWriteZJ"), framework::ControlKind::Button, QStringLiteral("pnlQuery"),
                                    QStringLiteral("损益单据"));
    zj.onClick = [this] { BtnWriteZJClick(); };
}

QString TFrmMaterialMove::ListWhere() const {
    QString filter = MaterialBill::ListWhere();
    // The text cut off includes the bill type, so it fits only while kOperTransfer prints as 3 and
    // the base wording stays the same. The own-records filter is appended directly and must bring
    // its own connective.
    filter.chop(QStringLiteral(" and opertype=3 order by jsdate,AID").size());
    const core::TGVar& g = Session();
    if (g.IsAZ && g.UserProjLevel <= 77) filter += g.OwnRecordsFilterText();
    return filter + QStringLiteral(" and opertype=3 order by jsdate,aid");
}

bool TFrmMaterialMove::PickMaterial() {
    if (ManualLevelling()) return true;
    if (Sheet().PickProjectAsCounterparty()) return true;
    return PickStockMaterial();
}

void TFrmMaterialMove::AfterDetailRowDelete() {
    TFrmAncestorExCellMDEx::AfterDetailRowDelete();
    // Deleting a line runs the after-save step again, so that MaterialMove is called for the lines
    // that remain.
    if (HasRows() && !core::TrimmedFieldText(MaterialOper, "MachID").isEmpty()) AfterSave();
}

void TFrmMaterialMove::AfterSave() {
    // Calls the framework's version and steps over MaterialBill::AfterSave, so a transfer does not
    // run UpdateMaterialPlan whatever UpdatesPlan says.
    TFrmAncestorExCellMDEx::AfterSave();
    Env.execSql(QStringLiteral("Exec MaterialMove ") + QuotedStr(core::TrimmedFieldText(MaterialOper, "ComID")) + QLatin1Char(',') +
                QuotedStr(core::TrimmedFieldText(MaterialOper, "ProjID")) + QLatin1Char(',') +
                QuotedStr(core::TrimmedFieldText(MaterialOper, "MachID")) + QStringLiteral(",0"));
}

// The profit and loss bill is known by the transfer's id plus "-DB", so M1 leads to M1-DB. The
// delete check builds the same id, and the two must stay alike.
void TFrmMaterialMove::BtnWriteZJClick() {
    if (!HasRows() || core::TrimmedFieldText(MaterialOper, "MachID").isEmpty()) return;
    // the expense window is handed the transfer's profit and loss bill
    const QString expense = core::TrimmedFieldText(MaterialOper, "MachID") + QStringLiteral("-DB");
    Ctx().Opener().execute(QStringLiteral("CostringPaymentInfo"), {{core::RunField::MachID, expense}});
}

// A transfer cannot be deleted while its "-DB" bill has rows in oper004. The user is warned, that
// bill is opened so it can be removed first, and the delete is aborted.
void TFrmMaterialMove::MaterialOperBeforeDelete(ClientDataSet& ds) {
    const QString sql = QStringLiteral("select count(*) from oper004 where machid=") +
                        QuotedStr(core::TrimmedFieldText(ds, "MachID") + QStringLiteral("-DB"));
    auto& server = SheetSql();
    ClientDataSet count;
    server.OpenQuery(count, sql, framework::QueryMode::Load);
    if (!count.active() || count.isEmpty() || count.field(0).asInteger() <= 0) return;
    WarnMsgTo(QStringLiteral("请先删除损益单据！"));
    BtnWriteZJClick();
    core::Abort();
}

void TFrmMaterialMove::BillDefaults(ClientDataSet& ds) {
    NumberEmptyBill(ds, Caption);
    RequirePeriod(ds);
    RequireText(ds, "CGComID", QStringLiteral("往来单位"));
}

void TFrmMaterialMove::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    copyFields(MaterialOper, ds, {"SubProjID"});
    PostMaterialBillLine(MaterialOper, ds);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "Total", QStringLiteral("数量"));
    // The amount is rounded before levelling, so LevelStockLine starts from the figure the line
    // would store.
    ds.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(round2(number(ds, "TotalMoney")));
    StampRecord(ds);
    LevelStockLine(ds);
}

// ================================================================================================
// TFrmStockInOut

TFrmStockInOut::TFrmStockInOut(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperDirect, QStringLiteral("直进直出"), QStringLiteral("CL直进直出单")) {}

QString TFrmStockInOut::LinesWhere(const QString& machId, const QString& projId) const {
    // The base condition carries no order by, so the sort can simply be appended.
    return MaterialBill::LinesWhere(machId, projId) + QStringLiteral(" order by sName,thetype");
}

bool TFrmStockInOut::PickMaterial() {
    if (!MaterialPlanMode()) return TFrmAncestorExCellMDEx::PickMaterial();
    if (!InColumn(Sheet(), "N_MaterialName")) return false;
    FillMaterialNames();
    return true;
}

void TFrmStockInOut::BtnApplyClick() {
    if (framework::PickWindow* w = Ctx().PickWindows().Open(kPlanPick)) w->Run(QStringLiteral("QueryPlanPage"), QString());
    MaterialBill::BtnApplyClick();
}

void TFrmStockInOut::BillDefaults(ClientDataSet& ds) {
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) setText(ds, "CostID", QStringLiteral("002"));
    // The contract is tested before a number is drawn, so a bill refused for its contract does not
    // use one up.
    RequireContract(ds);
    NumberEmptyBill(ds, QStringLiteral("CLCZLIST"));
    RequirePurchaseHeader(ds);
}

void TFrmStockInOut::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    copyFields(MaterialOper, ds, {"CGComID"});
    RequireText(ds, "CGComID", QStringLiteral("供料单位"));
    copyFields(MaterialOper, ds, {"SubProjID", "CostID"});
    PostMaterialBillLine(MaterialOper, ds);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    // a price of 0 is no price: the sheet writes 0 for an empty number cell
    if (core::TrimmedFieldText(MaterialOper, "JSType") != QStringLiteral("甲供")) {
        // Clearing the field makes a 0 count as missing, so RequireText can refuse it. 甲供 bills
        // skip this and may carry no price.
        if (number(ds, "Price") == 0) ds.fieldByName(QStringLiteral("Price")).clear();
        RequireText(ds, "Price", QStringLiteral("单价"));
    }
    RequireText(ds, "TotalMoney", QStringLiteral("金额"));
    ds.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(round2(number(ds, "TotalMoney")));
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) setText(ds, "JSType", QStringLiteral("生产耗用"));
    CheckDetailRecord(ds);
    StampRecord(ds);
    if (MaterialPlanMode()) {
        // Comes last, so the plan check sees the line with its supplier, amount and stamps already
        // settled.
        CheckAgainstPlan(ds);
    }
}

// ================================================================================================
// TFrmTZje

TFrmTZje& TFrmTZje::Instance() {
    // Created on first use and kept until the program ends, so values from an earlier showing stay
    // in it until the caller sets them again.
    static TFrmTZje dialog;
    return dialog;
}

void TFrmTZje::FormShow(const framework::ModuleContext& context) {
    auto lookup = [&context](const QString& sql) { return context.Server().lookupText(sql); };
    // An empty code or 无 counts as unknown without asking the server, since the tests before the
    // lookup fail first.
    const bool known = !cgcomid.isEmpty() && cgcomid != QStringLiteral("无") &&
                       !lookup(QStringLiteral("select cgcomid from base004 where cgcomid=") + QuotedStr(cgcomid)).isEmpty();
    const QString filter = LevellingSupplierFilter(cgcomid, known);
    const QString prefix = context.Session().GetProjPrefix();
    // Receipts and issues are summed with the same project prefix, material and supplier filter,
    // so the two figures can be set against each other.
    const LevellingSums s = LevellingFromSums(lookup(LevellingReceiptSql(prefix, materialid, filter)),
                                              lookup(LevellingIssueSql(prefix, materialid, filter)));
    edtrkje = s.receipts;
    edtckje = s.issues;
    edtktje = s.levelling;
    // ManualLevelling reads this value once the dialog is accepted and writes it to the line
    // through ManualLevelValue.
    Amount = s.amount;
}

}  // namespace veltrane::materials
