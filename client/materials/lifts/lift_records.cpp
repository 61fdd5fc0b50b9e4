// The maintenance records and the workers of a record.
#include "veltrane/materials/lift_windows.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"

#include <QFileDialog>

namespace veltrane::materials {

using core::Abort;
using dataset::DataSetState;
using dataset::Field;
using framework::SheetBinder;

// ================================================================================================
// TFrmWBPersonSet

TFrmWBPersonSet::TFrmWBPersonSet(const framework::AncestorEnvironment& env) : TFrmStaffPersonSet(env, QStringLiteral("全部员工 ")) {
    Caption = QStringLiteral("作业人员");
    RightsObjectName = QStringLiteral("电梯维保记录");
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("作业人员"));
    Controls.setCaption(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"));
    Controls.setVisible(QStringLiteral("btnOK"), true);
}

void TFrmWBPersonSet::FormCreate() {
    TFrmStaffPersonSet::FormCreate();
    // Set again after the base step, so this caption stands whatever the base FormCreate puts
    // there.
    Caption = QStringLiteral("作业人员");
}

// Both keys go into the query, so BillMachID must be filled before the window loads its rows;
// CellExButtonCellClicked does that before it shows the dialog.
QString TFrmWBPersonSet::PersonsSql() const { return lifts::WorkersSql(Session().ComID, BillMachID); }
QString TFrmWBPersonSet::StaffSql() const { return lifts::StaffSql(Session().ComID); }

// Stamps the contract and the record key on a worker row as it is posted. WorkersSql selects by
// BillMachID, so a row without it would not come back when the dialog is next opened for the same
// record.
void TFrmWBPersonSet::PersonBeforePost(ClientDataSet& ds) {
    TFrmStaffPersonSet::PersonBeforePost(ds);
    ds.fieldByName(QStringLiteral("ContractID")).setAsString(ContractID);
    ds.fieldByName(QStringLiteral("BillMachID")).setAsString(BillMachID);
}

// Fills blank shares, checks that they add up to one, then sends the changes. SaveRefused is
// raised first and lowered in the last statement, so leaving through Abort in between keeps it
// set. Without CanSave nothing is touched, not even the flag.
void TFrmWBPersonSet::BtnApplyClick() {
    if (!CanSave) return;
    SaveRefused = true;
    ClientDataSet& ds = FlowStepPerson;
    ds.checkBrowseMode();
    if (ds.active() && !ds.isEmpty()) {
        // Two passes are needed because a blank share depends on the number of workers, known only
        // after the first pass. The index i pairs the passes, so both must visit the rows in the
        // same order.
        std::vector<std::optional<double>> shares;
        for (ds.first(); !ds.eof(); ds.next()) {
            const Field& f = ds.fieldByName(QStringLiteral("DisCount"));
            shares.push_back(f.isNull() ? std::nullopt : std::optional<double>(f.asFloat()));
        }
        const std::vector<double> filled = lifts::FillShares(shares);
        double sum = 0;
        size_t i = 0;
        for (ds.first(); !ds.eof(); ds.next(), ++i) {
            // Shares that were typed in stay as they are, and their rows are not edited, so they
            // add nothing to the changes to be saved. Two blank workers get 0.5 each and the sum
            // is 1.0.
            if (!shares[i]) {
                ds.edit();
                ds.fieldByName(QStringLiteral("DisCount")).setAsFloat(filled[i]);
                ds.post();
            }
            sum += filled[i];
        }
        if (!lifts::SharesAddUp(sum)) {
            core::ShowBox(Owner, QStringLiteral("提示"), lifts::kSharesNotOne, core::BoxIcon::Information, core::BoxButtons::Ok);
            Abort();
        }
    }
    if (ds.active() && ds.changeCount() > 0) {
        // A save counts as done only if no error is reported and no change is left pending. Either
        // sign of failure keeps the dialog open, because Abort also ends btnOKClick.
        const int errors = ds.applyUpdates(0);
        if (errors > 0 || ds.changeCount() > 0) {
            WarnMsgTo(QStringLiteral("-----保存失败-------！"));
            Abort();
        }
    }
    SaveRefused = false;
}

// The close steps come after the save, so a refused or failed save never reaches them. When
// CanSave is false the apply step returns at once and the dialog still closes with result 1.
void TFrmWBPersonSet::btnOKClick() {
    BtnApplyClick();
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

// ================================================================================================
// TFrmWBInfoSingle

TFrmWBInfoSingle::TFrmWBInfoSingle(const framework::AncestorEnvironment& env)
    : LiftBill(env, QStringLiteral("维保记录"), QStringLiteral("MDSTInfo"), QStringLiteral("WB003")) {
    Controls.add(QStringLiteral("btn1"), framework::ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("上传文件")).onClick =
        [this] { btn1Click(); };
    // The file choice and the workers' dialog are held as replaceable functions. The handlers call
    // them through these members and test them for being empty first.
    ChooseFile = [this] {
        return QFileDialog::getOpenFileName(Owner, QString(), QString(), QStringLiteral("本地文档(*.cll);;所有文件(*.*)"));
    };
    ShowWorkers = [this](std::unique_ptr<TFrmWBPersonSet> dialog) {
        auto* window = new framework::StaffPersonWindow(std::move(dialog), Owner);
        // The window must outlive its own closing, since the chosen persons are read from its form
        // after ExecModal returns. It is therefore deleted by hand below, once the lists have been
        // copied out.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        core::ExecModal(window);
        std::pair<QStringList, QStringList> chosen;
        window->FormAs<TFrmWBPersonSet>().ChosenPersons(&chosen.first, &chosen.second);
        delete window;
        return chosen;
    };
    // the workers' cell, after the sheet's own picks
    sheet::TCellGA* ga = &Sheet().CellEx();
    // The cell widget is also the context object, so the connection ends together with it.
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int col, int row) { CellExButtonCellClicked(col, row); });
}

// Both datasets get their connection before the base FormCreate runs and before the list is
// opened. The list is limited by UserComID, and by ComID when that is empty.
void TFrmWBInfoSingle::FormCreate() {
    for (ClientDataSet* ds : {&Master, &dsDT}) UseConnection(*ds, QStringLiteral("RODSOper"));
    TFrmAncestorExCellMDEx::FormCreate();
    const core::TGVar& g = Session();
    OpenBills(lifts::RecordListSql(MasterTable, g.UserComID.isEmpty() ? g.ComID : g.UserComID, TheType), g.LabourBillID);
}

// Completes a record just before it is stored. The order matters: a new record first gets its
// posting date from the server clock, and the lateness test below then reads that same field.
void TFrmWBInfoSingle::MasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(TheType.toInt());
    StampRecord(ds);
    Field& posted = ds.fieldByName(QStringLiteral("JSDate"));
    if (ds.state() == DataSetState::Insert) {
        const QDateTime now = Ctx().Server().serverTime();
        posted.setAsDateTime(now);
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(now.date().year());
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(now.date().month());
    }
    const Field& work = ds.fieldByName(QStringLiteral("ZYDate"));
    // The flag is only lowered here, never raised; BtnInsertClick sets it for a new record. Work
    // done 61 days before posting clears it, while a missing date on either side leaves it alone.
    if (!posted.isNull() && !work.isNull() && lifts::PostedTooLate(posted.asDateTime(), work.asDateTime()))
        ds.fieldByName(QStringLiteral("isjx")).setAsBoolean(false);
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // An existing key is kept, because the workers' rows refer to the record by it.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
}

void TFrmWBInfoSingle::AfterPickContract() {
    TFrmAncestorExCellMDEx::AfterPickContract();
    if (!MaintenanceRecord()) return;
    SheetBinder& b = Sheet();
    const QString contractId = b.GetNamedCellText(QStringLiteral("M_ContractID"));
    if (contractId.isEmpty()) return;
    // Declared here so that it lives as long as the reference below, should ContractLines hand it
    // back.
    ClientDataSet own;
    ClientDataSet& lines = ContractLines(own);
    auto& sql = SheetSql();
    sql.OpenQuery(lines, lifts::ContractLinesSql(Session().ComID, contractId), framework::QueryMode::Load);
    // The contract's lines enter the sheet already marked as inserts, so they count as new lines
    // of this record without a further edit.
    if (!lines.isEmpty()) b.ShowDetailRows(lines, framework::kStateInsert);
}

void TFrmWBInfoSingle::CellExButtonCellClicked(int col, int row) {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const QString worker = QStringLiteral("维保员工");
    // The signal comes for other button cells too. The workers' cell is recognised by its note or
    // its text, and the rest are left to the sheet's own picks.
    if (!ga.getCellNote(col, row, b.ActiveSheet).contains(worker) && !ga.getCellString(col, row, b.ActiveSheet).contains(worker)) return;
    auto dialog = std::make_unique<TFrmWBPersonSet>(Env);
    dialog->ContractID = b.GetNamedCellText(QStringLiteral("M_ContractID")).trimmed();
    // only a stored record has workers: a new one is saved first
    const bool stored = Master.active() && !Master.isEmpty() && Master.state() == DataSetState::Browse;
    dialog->BillMachID = stored ? MasterText("MachID") : QString();
    if (dialog->ContractID.isEmpty() || dialog->BillMachID.isEmpty() || !ShowWorkers) return;
    const auto [ids, names] = ShowWorkers(std::move(dialog));
    // Closing the dialog with nobody chosen leaves the names and ids already in the sheet.
    if (ids.isEmpty()) return;
    // The names go into the clicked cell and the ids into a named one, in the same order and form,
    // such as "A;B;" beside "1;2;". The row is marked afterwards because these cells are written
    // from code.
    ga.setCellString(col, row, b.ActiveSheet, lifts::SemicolonList(names));
    b.SetNamedCell(QStringLiteral("M_WBUserID"), lifts::SemicolonList(ids));
    b.MarkRowChanged(row);
}

void TFrmWBInfoSingle::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // The base step may end without a new record; the record shown must then keep its flag and its
    // workers.
    if (Master.state() != DataSetState::Insert) return;
    // a new record counts until it is posted too late, and has no workers yet: neither is copied
    // from the record shown before
    if (Field* f = Master.findField(QStringLiteral("isjx"))) f->setAsBoolean(true);
    SheetBinder& b = Sheet();
    // Dataset field and sheet cell are cleared together, so that neither can bring the previous
    // record's workers back into the new one.
    for (const char* name : {"WBUserID", "WBUserName"}) {
        if (Field* f = Master.findField(QString::fromLatin1(name))) f->clear();
        b.SetNamedCell(QStringLiteral("M_") + QString::fromLatin1(name), QString());
    }
}

void TFrmWBInfoSingle::btn1Click() {
    if (!ChooseFile || ChooseFile().isEmpty()) return;
    if (Master.active() && !Master.isEmpty()) Master.edit();
}

}  // namespace veltrane::materials
