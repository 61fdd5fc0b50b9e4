/*
 * Fills an AncestorEnvironment with the functions that ancestor forms call for server access,
 * time, progress, dialogs and the shell. Of() binds the server calls to a copy of the module
 * context and the others to core, Qt and shell helpers. The pick function holds most of the logic:
 * it shows a picker window modally, reads the chosen values and frees the window.
 */
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/shell.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace veltrane::framework {

namespace {

// Folds the dialog's wider set of answers into the four the dataset knows: Correct counts as Merge
// and Refresh as Cancel. Abort, or a value not listed, ends in Abort.
dataset::ReconcileAction toDataSetAction(core::ReconcileAction a) {
    switch (a) {
        case core::ReconcileAction::Skip:
            return dataset::ReconcileAction::Skip;
        case core::ReconcileAction::Merge:
        case core::ReconcileAction::Correct:
            return dataset::ReconcileAction::Merge;
        case core::ReconcileAction::Cancel:
        case core::ReconcileAction::Refresh:
            return dataset::ReconcileAction::Cancel;
        case core::ReconcileAction::Abort:
            break;
    }
    return dataset::ReconcileAction::Abort;
}

}  // namespace

QString ServiceWebPage() { return QStringLiteral("http://www.dunmarel.com/service.html"); }

AncestorEnvironment AncestorEnvironment::Of(const ModuleContext& context) {
    AncestorEnvironment e;
    e.context = context;
    e.userRights = [](const QString& key) { return core::GetUserObjectRights(key); };
    // the server calls through the context's facade (a copy of the context: it holds pointers only)
    e.execSql = [context](const QString& sql) { context.Server().exec(sql); };
    e.billNumber = [context](const QString& com, const QString& proj, const QString& kind) {
        return context.Server().documentNumber(com, proj, kind);
    };
    e.saveMasterDetail = [context](const QString& mp, const Delta& m, const QString& dp, const Delta& d) {
        return context.Server().saveMasterDetail(mp, m, dp, d);
    };
    e.recordPage = [context](const QString& sql, int size, int index) { return context.Server().recordPage(sql, size, index); };
    e.channelBusy = [context] {
        const ServerFacade& server = context.Server();
        // A facade without a channelBusy function counts as not busy.
        return server.channelBusy && server.channelBusy();
    };
    e.now = [] { return core::Now(); };
    e.newGuid = [] { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); };
    e.beginProgress = [] { core::BeginProgress(); };
    e.endProgress = [] { core::EndProgress(); };
    e.progressSteps = [](int steps) { core::Progress().setSteps(steps); };
    e.stepProgress = [] { core::Progress().step(); };
    e.progressAborted = [] { return core::ProgressAborted(); };
    e.endProgressBy = [](int n) { core::EndProgressBy(n); };
    e.reconcile = [](const core::ReconcileErrorInfo& info, QWidget* owner) {
        return toDataSetAction(core::ShowReconcileError(info, owner));
    };
    e.showModalForm = [](const QString& className) { return core::ShowModalForm(className); };
    e.pick = [](const QString& className, const QStringList& fields) -> std::optional<QStringList> {
        // A reference to the registered slot for this class, not a copy, so creating and freeing
        // the window below also updates the registry.
        QPointer<QWidget>& ref = core::FormRef(className);
        if (!ref) {
            const OwnCaptionScope own;
            ref = core::CreateWindowOfClass(className);
        }
        // Deletes the window and clears its slot on every exit, including a cancel or an
        // exception. The values are copied out as strings before this happens, and the next pick
        // creates a new window.
        struct Free {
            QPointer<QWidget>& ref;
            ~Free() {
                delete ref.data();
                ref = nullptr;
            }
        } free{ref};
        auto* window = dynamic_cast<PickWindow*>(ref.data());
        const int result = window ? window->ShowModal() : core::ExecModal(ref.data());
        // Only a modal result of 1 counts as a choice; other results are reported as no pick.
        if (result != 1) return std::nullopt;
        QStringList values;
        // A window that implements PickSource supplies the values itself. The dataset of a
        // PickWindow is used only when it does not.
        if (const auto* source = dynamic_cast<const core::PickSource*>(ref.data())) {
            for (const QString& f : fields) values << source->pickedValue(f).toString();
            return values;
        }
        if (window) {
            dataset::ClientDataSet* ds = window->DataSet(QString());
            for (const QString& f : fields) {
                dataset::Field* field = ds && ds->active() ? ds->findField(f) : nullptr;
                // A missing field or closed dataset adds an empty string, so the values keep the
                // same positions as the requested fields.
                values << (field ? field->asString() : QString());
            }
            return values;
        }
        return std::nullopt;
    };
    e.fileExists = [](const QString& path) { return QFileInfo::exists(path); };
    e.shellOpen = [](const QString& target) { os::shellOpen(target); };
    return e;
}

}  // namespace veltrane::framework
