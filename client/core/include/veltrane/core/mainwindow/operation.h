#pragma once
// TDMC_Operation: executes the rows of the action list (actiontable.h), routes documents and
// contracts to their windows, and sets up the main window's menus after login.
//
// It works through three narrow interfaces, so that its rules are tested without windows:
// the run descriptor (RunDescriptorAccess), the session record (SessionAccess) and the way
// windows are opened (OperationWindows; the real one is QtOperationWindows in
// operationwindows.h).

#include "veltrane/core/mainwindow/actiontable.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QAction;

namespace veltrane::core {

class MenuModel;

// The run descriptor as the actions see it.
class RunDescriptorAccess {
public:
    virtual ~RunDescriptorAccess() = default;
    // Replaces the descriptor by a fresh, empty one.
    virtual void reset() = 0;
    virtual void set(RunField field, const QString& value) = 0;
    virtual QString get(RunField field) const = 0;
};

// A run descriptor kept in memory: the stand-in until the global one is bound, and for tests.
class SimpleRunDescriptor : public RunDescriptorAccess {
public:
    void reset() override {
        values_.clear();
        ++resets;
    }
    void set(RunField field, const QString& value) override { values_[field] = value; }
    QString get(RunField field) const override {
        auto it = values_.find(field);
        return it == values_.end() ? QString() : it->second;
    }
    const std::map<RunField, QString>& values() const { return values_; }
    int resets = 0;

private:
    std::map<RunField, QString> values_;
};

// Pending ids of the session record: the document a window is to show when it opens.
enum class PendingId { LabourBillID, SubcontractID, MaterialBillID, FundBillID, ExpenseID, EquipmentBillID, ContractID };
QString PendingIdName(PendingId id);

// The session record as the actions see it.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;
    // TypeCode goes through the session's setter (which empties the material caches when the
    // code changes); MaterialCaches empties both caches.
    virtual void set(SessionField field, const QString& value) = 0;
    virtual void setPendingId(PendingId id, const QString& value) = 0;
    virtual bool installMode() const = 0;  // IsAZ
    virtual bool chkSubProj() const = 0;   // parameter "chkSubProj" = "1"
    virtual int userProjLevel() const = 0;
    virtual int userDataLevel() const = 0;
    virtual QString comId() const = 0;
    virtual QString projId() const = 0;
    virtual QString userId() const = 0;
    virtual QString userName() const = 0;
    virtual bool isAdmin() const = 0;  // "Admin" or "001", case ignored
};

// A session kept in memory (tests, and the program until the session record is bound).
class SimpleSession : public SessionAccess {
public:
    void set(SessionField field, const QString& value) override;
    void setPendingId(PendingId id, const QString& value) override { pending[id] = value; }
    bool installMode() const override { return isAZ; }
    bool chkSubProj() const override { return subProj; }
    int userProjLevel() const override { return projLevel; }
    int userDataLevel() const override { return dataLevel; }
    QString comId() const override { return com; }
    QString projId() const override { return proj; }
    QString userId() const override { return user; }
    QString userName() const override { return name; }
    bool isAdmin() const override;

    std::map<SessionField, QString> fields;
    std::vector<SessionSet> log;  // every write, in order
    std::map<PendingId, QString> pending;
    int materialCacheClears = 0;
    bool isAZ = false;
    bool subProj = false;
    int projLevel = 0;
    int dataLevel = 0;
    QString com, proj, user, name;
};

// How windows are opened. Class names are the window class names of the action list; a class
// that no module has registered yet opens the placeholder window.
class OperationWindows {
public:
    virtual ~OperationWindows() = default;
    // ShowModalForm: created, shown modally and freed, under the modal lock; nothing when a
    // window of the class is open.
    virtual void showModal(const QString& windowClass) = 0;
    // OpenChildForm: a tab of the main window; true when the window was open already.
    virtual bool openChild(const QString& windowClass) = 0;
    // Selects tab n of the open window's tab bar TBCList.
    virtual void selectTab(const QString& windowClass, int tab) = 0;
    // Closes the open tabbed window of the class, if any.
    virtual void closeChild(const QString& windowClass) { (void)windowClass; }
    // Clicks the open window's button of that name.
    virtual void clickButton(const QString& windowClass, const QString& button) = 0;
    // Under the modal lock: when no window of the class exists, creates one, hides the listed tabs
    // of its TBCList, selects `tab` and shows it as an ordinary (non-modal) window without a tab.
    virtual void showPlainTabbed(const QString& windowClass, const std::vector<int>& hiddenTabs, int tab) = 0;
    // The directory window on one directory class: created under the modal lock (nothing when one
    // is open; `beforeShow` runs first, so that the window is handed what it sets), company and
    // project filter "def", the class set, shown modally and freed.
    virtual void showDirectory(const QString& dirClass, const std::function<void()>& beforeShow) = 0;
    // The password window, with the main window disabled while it shows.
    virtual void showChangePassword() = 0;
    // The project selection window: created on first use, kept, shown modally each time. Raises
    // an error whose text contains "visible" when it is showing already.
    virtual void showProjectSelect() = 0;
    // The valuation import window on one page for one project (the run descriptor is set).
    virtual void showValuationImport(const QString& easyId, int pageIndex) = 0;
    // Starts an outside program without waiting.
    virtual void startProgram(const QString& path, const QStringList& arguments) = 0;
    // Closes every child window, logs out, ends the program and starts it again.
    virtual void switchUser() = 0;
    // Closes the main window (the program's way out, through the close window).
    virtual void closeMainWindow() = 0;
    // One step down of the progress display.
    virtual void endProgress() = 0;
};

// A row of a list or ledger that names a document: its kind, key and operation type.
struct BillRow {
    QString sType;
    QString machId;
    int operType = 0;
};

// The runtime state of one action (its caption may change with the rights).
struct ActionState {
    const ActionDef* def = nullptr;
    QString caption;
    QString hint;
    bool enabled = true;
    bool visible = true;
};

class TDMC_Operation : public QObject {
    Q_OBJECT
public:
    TDMC_Operation(RunDescriptorAccess& run, SessionAccess& session, OperationWindows& windows, QObject* parent = nullptr);
    ~TDMC_Operation() override;

    RunDescriptorAccess& runDescriptor() { return run_; }
    SessionAccess& session() { return session_; }

    // Creation: hides "系统对象" unless the trimmed disk serial is the maintenance machine's;
    // creates the folder "sys" in the program folder.
    void DataModuleCreate(const QString& diskSerial);
    // The disk serial of the maintenance machine that keeps "系统对象": the setting
    // "Client.ini" [Maintenance] DiskSerial, empty by default (no machine shows the action).
    static QString MaintenanceSerial();

    ActionState* state(const QString& name);
    const ActionState* state(const QString& name) const;
    QStringList actionNames() const;
    // A Qt action for menus and tool bars: text, tip, enabled and visible follow the state;
    // triggering it executes the action.
    QAction* qaction(const QString& name);
    // Call after changing states directly, so the Qt actions and menus follow.
    void notifyStatesChanged();

    // Executes the action as a menu command does: nothing when it is disabled; else the list-wide
    // step (a fresh run descriptor whose CaptionName is the action's caption), then its handler.
    // True when it ran.
    bool execute(const QString& name);
    // The same with values the calling window hands the window the action opens (the document it
    // is to show): they go into the fresh descriptor before the handler's own writes.
    bool execute(const QString& name, const std::vector<RunSet>& handed);
    // Runs a handler directly, as another window or the router does: no list-wide step; `sender`
    // is the action whose caption the handler uses. Unknown names raise Error.
    void callHandler(const QString& handler, const QString& sender);
    // The same with values the calling window hands the window the handler opens: they go into
    // the run descriptor before the handler's own writes.
    void callHandler(const QString& handler, const QString& sender, const std::vector<RunSet>& handed);
    // The same with the handler's own action as sender ("ActDRQYDEExecute" -> "ActDRQYDE"), as the
    // windows of the modules call the handlers.
    void callHandler(const QString& handler);

    // The document router: opens the document of a list row (an empty list: pass nullptr).
    void OpenBillByType(const BillRow* row);
    // The contract router: executes the contract action of a contract type.
    void OpenContractByType(const QString& contractType);
    // The valuation import window on one page for one project.
    void ShowValuationImport(const QString& easyId, int pageIndex);
    // Asks and closes the session, restarting the program.
    void SwitchUser();
    // The stock check of the material amortisation window: OperService.ChekMaterialStorage with the
    // same arguments on the session's message and channel; its result and message unchanged,
    // errors to the caller.
    bool CheckMaterialStorage(qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId,
                              const QString& materialId, double fTotal, QString& memoInfo);

    // The main window's menus, for the post-login set-up and the installation-mode switch.
    void setMainMenu(MenuModel* menu) { menu_ = menu; }
    MenuModel* mainMenu() const { return menu_; }
    // Rights of one menu caption: true when granted, with the caption to show and visibility.
    using RowRights = std::function<bool(const QString& caption, QString* actionCaption, bool* visible)>;
    void setRowRights(RowRights rights) { rowRights_ = std::move(rights); }
    // What the post-login set-up needs of the program: letting messages run (the guarded second
    // step may raise), the user panel of the status bar and the program's end.
    struct AfterLoginHooks {
        std::function<void()> processMessages;
        std::function<void(const QString&)> setUserPanel;
        std::function<void()> terminate;
    };
    void setAfterLoginHooks(AfterLoginHooks hooks) { afterLogin_ = std::move(hooks); }

    // Post-login set-up: messages, user panel, menu rights (not for administrators), then the
    // installation-mode menus. Returns false when the program is to end.
    bool AfterLogin();
    // The installation-mode menus and actions, after login and after every project change.
    void ApplyInstallationMenus();
    // The menu rights over the main menu (nothing for administrators).
    void ApplyMenuRights();

signals:
    void statesChanged();

private:
    // `handed`: what the window opened is handed, written again after a branch's reset of the descriptor
    void runHandler(const ActionDef& def, const QString& senderCaption, const std::vector<RunSet>& handed = {});
    void runBranch(const HandlerBranch& b, const QString& senderCaption, const std::vector<RunSet>& handed = {});
    void runOwn(const ActionDef& def);
    // Calls the action's handler (or the one given) for a document of a list row.
    void routeTo(const QString& action, const QString& handler = QString());

    RunDescriptorAccess& run_;
    SessionAccess& session_;
    OperationWindows& windows_;
    // The actions' states, made from the action tables with the first look-up (not before the login
    // window shows), and for the rows of parts registered later with the first look-up after them;
    // `sysObjectHidden_` is what DataModuleCreate decided. A deque: a state stays where it is.
    void makeStates();
    std::deque<ActionState> states_;
    QHash<QString, int> index_;
    bool statesMade_ = false;
    int statesGeneration_ = -1;
    bool sysObjectHidden_ = false;
    QHash<QString, QAction*> qactions_;
    MenuModel* menu_ = nullptr;
    RowRights rowRights_;
    AfterLoginHooks afterLogin_;
};

// The global instance (set by the program at start-up; nullptr before).
TDMC_Operation* DMC_Operation();
void SetDMC_Operation(TDMC_Operation* op);

}  // namespace veltrane::core
