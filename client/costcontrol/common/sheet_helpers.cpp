/*
 * Holds the steps that sheet windows share, from set-up to saving. The row helpers call
 * LocateRecordEnd before they test a row against FieldRow and LastRecordRow, and they reject rows
 * outside that range. SetUpSheet keeps the dataset's address in the window, so the dataset must
 * outlive that use.
 */
#include "common/sheet_helpers.h"

#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/os/gbk.h"

#include <QLineEdit>

namespace veltrane::costcontrol {

void SetUpSheet(framework::TFrmAncestorExCell& w, ClientDataSet& ds, const QString& caption, const QString& formName,
                const QString& templateFile) {
    w.Caption = caption;
    w.FormName = formName;
    ds.setName(QStringLiteral("CdsMaster"));
    w.DSMaster = w.MainDataSet = &ds;
    w.KeyFieldName = QStringLiteral("MachID");
    w.SetRunVars(w.RunDescriptor());
    // An empty templateFile falls back to the run descriptor's file name, which is decoded from
    // GBK.
    w.SetTemplateFile(templateFile.isEmpty() ? os::fromGbk(w.RunDescriptor().CellFileName) : templateFile);
    w.SetKeyFieldName(QStringLiteral("MachID"));
    w.Sheet().ShowByName = true;
}

bool WriteRunningNumber(framework::SheetBinder& b, int col, int row) {
    b.LocateRecordEnd();
    // Refusing column 4 keeps the number written below from causing another write if that change
    // is reported back here. With FieldRow 5, row 8 gets number 3.
    if (row <= b.FieldRow || row > b.LastRecordRow || b.FieldRow <= 0 || col == 4) return false;
    b.CellEx().setCellDouble(4, row, b.ActiveSheet, row - b.FieldRow);
    return true;
}

void RunImportWizard(const ImportWizardHook& hook, const framework::ModuleContext& context, int mode, QWidget* owner,
                     const std::function<void(ClientDataSet&, const QString&, const QString&)>& import) {
    QString stage, place;
    if (hook) {
        // A hook that returns null acts like a cancelled wizard: nothing is imported.
        if (ClientDataSet* rows = hook(mode, &stage, &place)) import(*rows, stage, place);
        return;
    }
    // The rows belong to this local wizard, so import must finish with them before it returns.
    framework::TFrmDRSJ wizard(context, owner);
    wizard.SetImportMode(mode);
    if (wizard.exec() != QDialog::Accepted) return;
    import(wizard.CdsBudgetMaterial(), wizard.EdtJDID ? wizard.EdtJDID->text() : QString(),
           wizard.edtAddrName ? wizard.edtAddrName->text() : QString());
}

int CurrentStoredRow(framework::SheetBinder& b, QString* key) {
    const int row = b.CellEx().currentRow();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || b.FieldRow <= 0) return 0;
    *key = b.RowKey(row);
    // A row still in the insert state is not stored yet and answers 0, although key may already be
    // filled; callers must test the result, not the key.
    if (key->isEmpty() || b.RowState(row) == framework::kStateInsert) return 0;
    return row;
}

bool SwitchProject(framework::TFrmAncestorExCell& w, const QString& comId, const QString& projId, const QString& projName) {
    if (projId.isEmpty() || projId == w.OwnProjID) return false;
    w.OwnComID = comId;
    w.OwnProjID = projId;
    w.Controls.setText(QStringLiteral("edtProjID"), projId);
    w.Controls.setText(QStringLiteral("edtProjName"), projName);
    // Runs after the new company and project are set, so the binder is synchronised with them.
    w.SyncBinder();
    return true;
}

bool ApplyNow(framework::TFrmAncestor& w, ClientDataSet& ds) {
    if (ds.changeCount() == 0) return true;
    ds.applyUpdates(0);
    // Success is judged by the change count: anything still pending means a refusal, and
    // cancelUpdates then discards all pending edits, not just the refused row.
    if (ds.changeCount() == 0) return true;
    ds.cancelUpdates();
    w.WarnMsgTo(QStringLiteral("-----保存失败-------！"));
    return false;
}

}  // namespace veltrane::costcontrol
