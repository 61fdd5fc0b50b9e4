#pragma once
// What the cost-control sheet windows share: their common set-up, the progress display of a long
// step, the running number of a changed row, the import wizard, the stored row under the cursor,
// the project switch and the apply of one step.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

class QWidget;

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

// Roles on the dataset (DSMaster and MainDataSet), the key MachID, the window's copy of the run
// descriptor, the template and binding by N_ names.
void SetUpSheet(framework::TFrmAncestorExCell& w, ClientDataSet& ds, const QString& caption, const QString& formName,
                const QString& templateFile);

using framework::ProgressScope;

// A change in a record row writes its running number (row - the field row) into column 4; false
// outside the record rows and for column 4 itself.
bool WriteRunningNumber(framework::SheetBinder& b, int col, int row);

// The import wizard: the hook's rows when a hook is set (tests), else TFrmDRSJ in the mode over the
// window's context; the rows with the wizard's stage and place edits go to import when the wizard
// was confirmed.
using ImportWizardHook = std::function<ClientDataSet*(int mode, QString* stage, QString* place)>;
void RunImportWizard(const ImportWizardHook& hook, const framework::ModuleContext& context, int mode, QWidget* owner,
                     const std::function<void(ClientDataSet& rows, const QString& stage, const QString& place)>& import);

// The record row under the cursor when it holds a stored record (its key); 0 otherwise.
int CurrentStoredRow(framework::SheetBinder& b, QString* key);

// The project tree: a project other than the window's becomes its company and project and fills
// the project edits; false when it is the window's already.
bool SwitchProject(framework::TFrmAncestorExCell& w, const QString& comId, const QString& projId, const QString& projName);

// Applies the dataset's pending changes at once; a refusal cancels them, says so and answers false.
bool ApplyNow(framework::TFrmAncestor& w, ClientDataSet& ds);

}  // namespace veltrane::costcontrol
