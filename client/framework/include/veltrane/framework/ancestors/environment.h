#pragma once
// What the ancestor windows need of their surroundings: their context (session, server facade,
// pick data, shared datasets), the rights look-up, the server calls they make themselves
// (statements, document numbers, the one-call save of a bill, paged reads: the context's facade),
// the clock, the progress window, the reconcile dialog and the shell. Of(context) makes one over a
// context with the client core's dialogs and progress window; tests replace single entries.

#include "veltrane/core/helpers/reconcile.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/context/module_context.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace veltrane::dataset {
class RemoteServer;
}

namespace veltrane::framework {

class SheetServer;

struct AncestorEnvironment {
    // The session, the server and the shared datasets the window's rules work with.
    ModuleContext context;
    // The rights of the login user on a window's object (GetUserObjectRights).
    std::function<core::TUserRights(const QString& key)> userRights;
    // Executes a statement on the server (RemoteExecSql).
    std::function<void(const QString& sql)> execSql;
    // The next document number of a kind (RSVRService.GetID with company and project).
    std::function<QString(const QString& comId, const QString& projId, const QString& kind)> billNumber;
    // OperService.SaveMasterDetail: both change packets in one call; the server's answer.
    std::function<bool(const QString& masterProvider, const Delta& master, const QString& detailProvider, const Delta& detail)>
        saveMasterDetail;
    // SPService.GetRecordFromPage: one page of a complete SELECT text and the query's row count.
    std::function<RecordPage(const QString& sql, int pageSize, int pageIndex)> recordPage;
    // The shared channel is carrying a request (a refresh then reloads nothing).
    std::function<bool()> channelBusy;
    std::function<QDateTime()> now;
    // A new GUID text with braces, as the system writes keys.
    std::function<QString()> newGuid;
    std::function<void()> beginProgress;
    std::function<void()> endProgress;
    // Long work that knows its steps: the gauge's maximum, one step further, and whether the user
    // pressed the progress window's 取消 since the work began.
    std::function<void(int steps)> progressSteps;
    std::function<void()> stepProgress;
    std::function<bool()> progressAborted;
    // Brings the progress nesting count down by n, not below 0 (n large: the display closes).
    std::function<void(int n)> endProgressBy;
    // The reconcile dialog of a refused row; its answer.
    std::function<dataset::ReconcileAction(const core::ReconcileErrorInfo& info, QWidget* owner)> reconcile;
    // Opens a window of a class modally through the modal opener (attachments, workflow); its
    // modal result.
    std::function<int(const QString& className)> showModalForm;
    // Shows a pick window of a class modally (created through the window registry, freed after);
    // on OK the texts of the named fields of its chosen row. Empty when cancelled.
    std::function<std::optional<QStringList>(const QString& className, const QStringList& fields)> pick;
    // Files and the shell (help).
    std::function<bool(const QString& path)> fileExists;
    std::function<void(const QString& pathOrAddress)> shellOpen;

    // The SQL helpers of the sheet windows (nullptr: the facade's).
    SheetServer* sheetServer = nullptr;

    // The environment over a context: the statements, document numbers, one-call saves, paged
    // reads and the channel's busy flag go through the context's server facade; the rights, the
    // clock, GUIDs, the progress window, the reconcile dialog, the modal opener, the pick windows
    // and the shell are the client's own.
    static AncestorEnvironment Of(const ModuleContext& context);
};

// The address of the maker's service web page, opened by help when no help file exists.
QString ServiceWebPage();

// Shows the environment's progress for the lifetime of the scope, also when the work fails.
// Work of known length gives its steps (the gauge counts them), takes one step at a time, asks
// whether the user cancelled, and ends the display before it shows its result.
struct ProgressScope {
    explicit ProgressScope(AncestorEnvironment& e) : env(e) {
        if (env.beginProgress) env.beginProgress();
    }
    ProgressScope(AncestorEnvironment& e, int steps) : ProgressScope(e) {
        if (env.progressSteps) env.progressSteps(steps);
    }
    ~ProgressScope() { end(); }
    void step() {
        if (!ended && env.stepProgress) env.stepProgress();
    }
    bool aborted() const { return env.progressAborted && env.progressAborted(); }
    // Closes the display now (once); the result is shown after it.
    void end() {
        if (ended) return;
        ended = true;
        if (env.endProgress) env.endProgress();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    AncestorEnvironment& env;
    bool ended = false;
};

}  // namespace veltrane::framework
