// The lift installation settlement bills.
#include "veltrane/materials/lift_windows.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::Abort;
using dataset::DataSetState;
using dataset::Field;
using framework::SheetBinder;

namespace {
// Used both to set the contract filter and to recognise it again in FormDestroy, so the two places
// must share one value.
const QString kContractType = QStringLiteral("电梯安装合同");
}  // namespace

TFrmProjGCFBHT::TFrmProjGCFBHT(const framework::AncestorEnvironment& env)
    : LiftBill(env, QStringLiteral("工程分包结算单"), QStringLiteral("dsMT"), QStringLiteral("oper108")) {
    Controls.add(QStringLiteral("TlbtnDel"), framework::ControlKind::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("删除"))
        .onClick = [this] { TlbtnDelClick(); };
}

void TFrmProjGCFBHT::FormCreate() {
    for (ClientDataSet* ds : {&Master, &dsDT}) UseConnection(*ds, QStringLiteral("RODSOper"));
    TFrmAncestorExCellMDEx::FormCreate();
    // The contract pick offers installation contracts while the window is open.
    const core::TGVar& g = Session();
    // The filter belongs to the session, not to this window, so the old value is kept for
    // FormDestroy to put back.
    previousFilter_ = g.ContractTypeFilter;
    g.ContractTypeFilter = kContractType;
    OpenBills(QStringLiteral("select * from ") + MasterTable + QStringLiteral(" where ") + g.ProjFilterText() +
                  QStringLiteral(" and OperType=") + QString::number(TheType.toInt()),
              g.SubcontractID);
}

void TFrmProjGCFBHT::FormDestroy() {
    const core::TGVar& g = Session();
    // Restores the filter only if it still holds this window's value. If something else has
    // changed it meanwhile, that newer choice stays.
    if (g.ContractTypeFilter == kContractType) g.ContractTypeFilter = previousFilter_;
    TFrmAncestorExCellMDEx::FormDestroy();
}

// With no bill open, or with a table that has no isdelete column, the bill counts as not deleted.
bool TFrmProjGCFBHT::Deleted() const {
    if (!dsMT.active() || dsMT.isEmpty()) return false;
    const Field* f = dsMT.findField(QStringLiteral("isdelete"));
    return f && f->asBoolean();
}

// Fills in what can be derived, then checks the required fields, and gives the bill its key last.
// A check that aborts therefore leaves a new bill without a key.
void TFrmProjGCFBHT::MasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(TheType.toInt());
    StampRecord(ds);
    Field& cost = ds.fieldByName(QStringLiteral("CostID"));
    // A default for a blank cost code only; a code already entered is kept.
    if (cost.asString().isEmpty()) cost.setAsString(QStringLiteral("005"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ContractNO")), QStringLiteral("合同编号"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ContractID")), QStringLiteral("合同编号"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CGComID")), QStringLiteral("分包单位名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("核算年"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("核算月"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSDate")), QStringLiteral("核算日期"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ContractNO")), QStringLiteral("合同"));
    SetAccountingMonth(ds);
    const QString year = ds.fieldByName(QStringLiteral("JSYear")).asString().trimmed();
    const int y = year.toInt();
    // The length is tested beside the range because leading zeros vanish in the conversion:
    // "02024" becomes 2024 but has five characters and is refused. "24" fails the lower bound, and
    // text that is no number becomes 0 and fails too.
    if (year.size() > 4 || y < 1900 || y > 9999) {
        WarnMsgTo(QStringLiteral("年份输入不正确，请重新输入！\r\n按ESC取消。"));
        Abort();
    }
    const int m = ds.fieldByName(QStringLiteral("JSMonth")).asInteger();
    if (m < 0 || m > 12) {
        WarnMsgTo(QStringLiteral("月份不正确，请重新输入！\r\n按ESC取消。"));
        Abort();
    }
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
}

void TFrmProjGCFBHT::LineBeforePost(ClientDataSet& ds) {
    Field& type = ds.fieldByName(QStringLiteral("JSType"));
    // A line without a type takes the bill's. This has to come before the checks, which would
    // otherwise refuse the line for its blank type.
    if (type.asString().isEmpty()) type.setAsString(MasterText("JSType"));
    SheetBinder& b = Sheet();
    b.RequireCellField(ds.fieldByName(QStringLiteral("SubProjID")), QStringLiteral("费用编号"));
    b.RequireCellField(ds.fieldByName(QStringLiteral("SName")), QStringLiteral("费用名称"));
    b.RequireCellField(type, QStringLiteral("类别"));
    LiftBill::LineBeforePost(ds);
}

// Fills the bill from the picked contract: header cells, detail rows, then the amount already paid
// and the number of earlier bills. Without a contract id the sheet stays as the base step left it.
void TFrmProjGCFBHT::AfterPickContract() {
    TFrmAncestorExCellMDEx::AfterPickContract();
    SheetBinder& b = Sheet();
    const QString contractId = b.GetNamedCellText(QStringLiteral("M_ContractID"));
    if (contractId.isEmpty()) return;
    ClientDataSet own;
    ClientDataSet* lines = &ContractLines(own);
    const QString provider = lines->providerName().isEmpty() ? QStringLiteral("DSP_PickData") : lines->providerName();
    const QString lookup = QStringLiteral("DSP_QryLookup");
    const QStringList reads = lifts::SettlementReads(Session().ComID, contractId, MasterText("MachID"));
    // All four results come from one call to the server, in the order SettlementReads lists them.
    // If fewer come back, nothing is filled, which also keeps the indexes below in range.
    const std::vector<QByteArray> packets = Ctx().Server().read(
        {{provider, reads[0]}, {provider, reads[1]}, {lookup, reads[2]}, {lookup, reads[3]}});
    if (packets.size() < 4) return;
    // the contract's header fills the bill's header without locking it
    lines->setData(packets[1]);
    if (!lines->isEmpty()) {
        if (Field* audited = lines->findField(QStringLiteral("isaudi"))) {
            lines->edit();
            audited->setAsBoolean(false);
            lines->post();
        }
        b.ShowMasterCells(*lines);
    }
    lines->setData(packets[0]);
    // These rows are shown with an empty state; MarkContractRows turns them into inserts when the
    // bill is saved.
    b.ShowDetailRows(*lines, QString());
    // Reads the single value of a sum or count query, and gives 0 when the packet has no row or no
    // column.
    auto first = [](const QByteArray& packet) {
        ClientDataSet one;
        one.setData(packet);
        return one.isEmpty() || one.fieldCount() == 0 ? 0.0 : one.field(0).asFloat();
    };
    b.SetNamedCell(QStringLiteral("M_SYJE"), first(packets[2]));
    // The count arrives as a floating value and is cut to an int, so the cell shows "3" with no
    // decimals.
    b.SetNamedCell(QStringLiteral("M_FKCS"), QString::number(static_cast<int>(first(packets[3]))));
}

void TFrmProjGCFBHT::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // a new bill copies the header shown, never its delete flag
    if (Field* f = dsMT.findField(QStringLiteral("isdelete")); f && dsMT.state() == DataSetState::Insert) f->setAsBoolean(false);
}

// Marks filled rows that have no state yet as inserts and returns how many it marked. Rows with a
// state keep it, so a second call does not mark them again. A row with neither number nor name is
// passed over.
int TFrmProjGCFBHT::MarkContractRows() {
    SheetBinder& b = Sheet();
    // The end of the records is located first because the loop below runs up to LastRecordRow.
    // With FieldRow 5 and LastRecordRow 9 it visits rows 6 to 9; a FieldRow of 0 visits none.
    b.LocateRecordEnd();
    int marked = 0;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (!b.RowState(r).isEmpty()) continue;
        const bool filled = !b.GetColumnCellText(QStringLiteral("N_SubProjID"), r).trimmed().isEmpty() ||
                            !b.GetColumnCellText(QStringLiteral("N_SName"), r).trimmed().isEmpty();
        if (!filled) continue;
        b.SetRowState(r, framework::kStateInsert);
        ++marked;
    }
    return marked;
}

void TFrmProjGCFBHT::BtnApplyClick() {
    // A deleted bill is kept as it was.
    if (Deleted()) {
        WarnMsgTo(QStringLiteral("单据已删除，不能保存！"));
        Abort();
    }
    // Must come before the base save, so that the contract's rows already carry their insert state
    // when it runs.
    MarkContractRows();
    TFrmAncestorExCellMDEx::BtnApplyClick();
}

// Flags the bill as deleted on the server and takes it out of the local list. An audited bill is
// refused before the question is asked, and any answer other than 1 changes nothing.
void TFrmProjGCFBHT::TlbtnDelClick() {
    if (!dsMT.active() || dsMT.isEmpty()) return;
    if (dsMT.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        WarnMsgTo(QStringLiteral("单据已审核，不能删除！"));
        Abort();
    }
    if (core::DllMyMsgBoxEx(Owner, 3, 0) != 1) return;
    // Read before the record is dropped below, after which the current row is another bill or
    // none.
    const QString mach = MasterText("MachID");
    // both flags in one statement text: one transaction on the server
    if (Env.execSql) Env.execSql(lifts::SoftDeleteSql(MasterTable, DetailTable, mach));
    dsMT.deleteRecord();
    // Folds the local removal into the loaded data, so a later save does not send it as a real
    // delete. The server keeps its row, with the flag set.
    dsMT.mergeChangeLog();
    // The sheet still shows the removed bill here, so it is either reset to the empty template or
    // filled from the record that is now current.
    if (dsMT.isEmpty()) BindTemplate();
    else dsMTAfterScroll();
}

}  // namespace veltrane::materials
