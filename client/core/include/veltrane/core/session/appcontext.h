#pragma once
// The application context of VeltraneClientZ: the start-up in its fixed order, the objects that live
// for the whole run (data modules, windows and dialogs, owned here and reached through their
// globals DM_Client(), DM(), DMLogin(), DM_Update(), ...), the login, the message loop and the way
// out.
//
// Start-up: hourglass; the program's date formats; the title "Dunmarel-客户端"; Qt's own Chinese
// translations; the splash; the modules TDM_Client, TDM, (TDM_QDDE), TDMC_Operation, TDMLogin,
// TDM_Update; the main window ("TFrmClientMain" when registered, else TFrmMainPlaceholder),
// TFrmLogin, TFrmProgress,
// TFrmCloseSys and the further windows of later layers that are registered; the command line
// presets the user id (a second argument replaces the first); the splash closes; the login window
// runs modally; on success the main window shows and the message loop runs.
//
// How later layers plug in: RegisterModuleClass("TDM_QDDE" / "TDMC_Operation", ...) and
// RegisterFormClass("TFrmClientMain", ...) (formregistry.h) before start-up; a factory may reach the
// context through AppContext() and set its hooks: createNavigation (the navigation window, on the
// first successful login), DM().afterLoginHook (TDMC_Operation.AfterLogin and the idle timer after
// login) and Shutdown().closeAllChildren (closesys.h).

#include "veltrane/core/session/login.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace veltrane::core {

class TDM;
class TDM_Client;
class TDMLogin;
class TDM_Update;
class TFrmLogin;
class TFrmCloseSys;
class TFrmSplash;
class SessionBackend;

// The windows a later layer builds, created at start-up (in this order) when they are registered.
QStringList StartUpWindowClasses();

// Installs Qt's own Chinese translations (standard buttons, file and print dialogs) into the
// application and makes Chinese the widgets' locale (numbers without group separators), once;
// false when the translations are not installed on the machine. The start-up calls it.
bool InstallQtTranslations();

class ClientAppContext {
public:
    // `arguments` are the program's arguments after the program name.
    explicit ClientAppContext(QStringList arguments);
    ~ClientAppContext();
    ClientAppContext(const ClientAppContext&) = delete;
    ClientAppContext& operator=(const ClientAppContext&) = delete;

    // Steps 1 to 7: everything before the login window shows.
    void StartUp();
    // The same, but the windows that stay hidden until a user has logged in (the main window,
    // "TFrmProgress" and those of StartUpWindowClasses()) are left for CreateHiddenWindows(): the
    // program makes them once the login window has painted, so that it shows without waiting for them.
    // The splash is hidden, and freed once the login window has painted.
    void StartUpToLogin();
    // Makes the hidden windows StartUpToLogin() left, once (nothing when they are there).
    void CreateHiddenWindows();
    // Step 8: the login window, modally; true when a user logged in. The main window is then shown.
    // Windows left by StartUpToLogin() are made (and its hidden splash freed) after the login
    // window's first paint, and in any case before a login is sent or the main window shows.
    bool RunLogin();
    // The server no longer knows the session (it was restarted): the login window again, for the
    // same user, in the running program; true when he logged in and the open windows go on. When he
    // leaves it instead, the program ends as the login window's exit button ends it.
    bool ReLogin();
    // Start-up (StartUpToLogin), login and the message loop; the process's exit code.
    int Run();

    TDM_Client& dmClient() { return *dmClient_; }
    TDM& dm() { return *dm_; }
    TDMLogin& dmLogin() { return *dmLogin_; }
    TDM_Update& dmUpdate() { return *dmUpdate_; }
    TFrmLogin& loginWindow() { return *login_; }
    TFrmCloseSys& closeWindow() { return *closeSys_; }
    QWidget* mainWindow() const { return main_; }
    LoginBackend& loginBackend() { return *backend_; }

    // The application was asked to end (the third failed login, a user switch).
    bool terminateRequested() const { return terminate_; }
    // The user id the command line preset ("" when none).
    QString presetUserId() const { return preset_; }
    // The preset rule of the command line: the second argument replaces the first; an empty first
    // argument presets nothing.
    static QString PresetUserId(const QStringList& arguments);

    // Runs while the login window shows, instead of a user (tests).
    std::function<void(TFrmLogin&)> onLoginShown;
    // Starts the program again for a user switch (tests replace it).
    std::function<void()> restart;
    // Creates the navigation window when it does not exist yet (after the first successful login).
    std::function<void()> createNavigation;
    // The data modules of later layers created at start-up ("TDM_QDDE", "TDMC_Operation"), by name.
    QObject* module(const QString& className) const;

private:
    void StartUpWith(bool deferHidden);
    void CreateModules();
    void CreateWindows(bool deferHidden);
    void CreateMainWindow();
    void InstallShutdown();

    QStringList arguments_;
    QString preset_;
    bool terminate_ = false;
    std::unique_ptr<TFrmSplash> splash_;
    std::unique_ptr<TDM_Client> dmClient_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TDMLogin> dmLogin_;
    std::unique_ptr<TDM_Update> dmUpdate_;
    std::unique_ptr<LoginBackend> backend_;
    std::unique_ptr<SessionBackend> session_;
    std::unique_ptr<TFrmLogin> login_;
    std::unique_ptr<TFrmCloseSys> closeSys_;
    QWidget* main_ = nullptr;  // owned here, deleted last among the windows
    bool hiddenWindowsMade_ = false;
    bool loggedIn_ = false;  // a session has been taken over and not given up
    // Windows made at start-up; a window a module frees early (the plan import) is left out.
    std::vector<QPointer<QWidget>> others_;
    std::vector<std::pair<QString, QObject*>> modules_;
};

// The context of the run (nullptr outside one).
ClientAppContext* AppContext();

}  // namespace veltrane::core
