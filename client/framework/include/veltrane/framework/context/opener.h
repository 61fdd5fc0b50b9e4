#pragma once
// The way a window opens other windows: through the program's action list, with what it hands the
// window it opens (the document it is to show goes into the opened window's run descriptor, never
// into the session record), through the document and contract routers, and the valuation import
// window. A window reaches it through its context (Ctx().Opener()); the running client's is made
// over the client core's action list (RunningClient), and does nothing while the program has none.
// Tests hand their windows the running client's (over the action list they build) or their own.

#include "veltrane/core/mainwindow/actiontable.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltrane::core {
struct BillRow;
class SessionAccess;
}  // namespace veltrane::core

namespace veltrane::framework {

// What a window shows of an action it stands for: its caption and whether it may run.
struct ActionShown {
    QString caption;
    bool enabled = true;
    bool visible = true;
};

struct Opener {
    // Executes the action as a menu command does (nothing when it is disabled), handing the window
    // it opens `handed`; true when it ran.
    std::function<bool(const QString& action, const std::vector<core::RunSet>& handed)> execute;
    // Runs a handler directly, as another window does: `sender` is the action whose caption it
    // uses; `handed` goes into the run descriptor before the handler's own writes.
    std::function<void(const QString& handler, const QString& sender, const std::vector<core::RunSet>& handed)> callHandler;
    // The document router: opens the document a list row names.
    std::function<void(const core::BillRow& row)> openBill;
    // The contract router: executes the contract action of a contract type.
    std::function<void(const QString& contractType)> openContract;
    // The valuation import window on one page for one project.
    std::function<void(const QString& easyId, int pageIndex)> showValuationImport;
    // An action's caption and state; none for an action the list does not hold.
    std::function<std::optional<ActionShown>(const QString& action)> action;
    // The menu rights applied again over the main menu (after the system objects changed).
    std::function<void()> applyMenuRights;
    // The session as the action list writes it (the reminder's pending documents); nullptr when
    // the program has no action list.
    std::function<core::SessionAccess*()> session;

    // ---- on top ----
    // execute() with nothing handed.
    bool run(const QString& name) const { return execute(name, {}); }
    // callHandler() of the action's own handler ("actX" -> "actXExecute"), with the action as sender.
    void callOwnHandler(const QString& name, const std::vector<core::RunSet>& handed = {}) const {
        callHandler(name + QStringLiteral("Execute"), name, handed);
    }
};

}  // namespace veltrane::framework
