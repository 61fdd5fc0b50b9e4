// The action list and the main window inside the program.
#include "veltrane/core/mainwindow/mainwiring.h"

#include "veltrane/core/mainwindow/about.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/session/webpages.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include "veltrane/dataset/clientdataset.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <limits>

namespace veltrane::core {

// Publishes op_ as the global operation object, then hangs callbacks on it, on the data module and
// on the application context. Several of these capture this object or the session by reference, so
// the session must outlive the module, and the destructor has to take back what was set outside
// it.
ActionModule::ActionModule(SessionStore& session) : session_(session), op_(run_, session_, windows_) {
    SetDMC_Operation(&op_);
    op_.DataModuleCreate(GetDiskSerial());
    SetPlaceholderDescriptorSource(DescribeRunVars);
    op_.setRowRights(
        [](const QString& caption, QString* actionCaption, bool* visible) { return GetRowRights(caption, *actionCaption, *visible); });
    TDMC_Operation::AfterLoginHooks hooks;
    hooks.processMessages = [] { QCoreApplication::processEvents(); };
    hooks.setUserPanel = [&session](const QString& text) { session.Update([&](TGVar& s) { s.Display.statusUser = text; }); };
    hooks.terminate = [] {
        if (Shutdown().terminate) Shutdown().terminate();
    };
    op_.setAfterLoginHooks(hooks);

    QtOperationWindows::Hooks w;
    // These hooks look the main window up at call time instead of storing it, so the module can be
    // built before that window and the calls do nothing while there is none.
    w.mainWindow = [] { return static_cast<QWidget*>(FrmClientMain()); };
    w.closeAllChildren = [] {
        if (TFrmClientMain* m = FrmClientMain()) m->CloseAllChildren();
    };
    w.switchUser = [] { SwitchUser(); };
    w.closeMainWindow = [] {
        if (TFrmClientMain* m = FrmClientMain()) m->close();
    };
    windows_.setHooks(w);

    if (HasDM()) {
        // The channel's transfers drive the progress window's gauge while it exists.
        DM().onChannelProgress = [](qint64 done, qint64 total) {
            TFrmProgress* window = FrmProgress();
            if (!window) return;
            // With no known total the gauge keeps its last value, but the repaint below still
            // runs.
            if (total > 0) {
                // The gauge takes int values, so a larger total is scaled to thousandths:
                // 1,500,000,000 of 3,000,000,000 becomes 500 of 1000. done must be scaled before
                // total is overwritten.
                if (total > std::numeric_limits<int>::max()) {
                    done = done * 1000 / total;
                    total = 1000;
                }
                Progress().setGauge(static_cast<int>(done), static_cast<int>(total));
            }
            // The program runs no event loop while a call waits for the server: the window is drawn
            // from here, now and then, and never stays an empty frame.
            static QElapsedTimer drawn;
            // The timer is shared by all transfers and limits drawing to once per 200 ms; the
            // first call draws at once because the timer is not yet valid. repaint() paints
            // immediately, while update() would wait for the event loop.
            if (window->isVisible() && (!drawn.isValid() || drawn.elapsed() >= 200)) {
                window->repaint();
                drawn.restart();
            }
        };
        DM().afterLoginHook = [this] {
            op_.AfterLogin();
            if (TFrmClientMain* m = FrmClientMain()) m->idleTimer()->start();
        };
    }
    if (ClientAppContext* context = AppContext()) context->createNavigation = [context] { CreateNavigationWindow(context->mainWindow()); };
}

// Runs before op_ is destroyed, so no outside callback is left pointing at it. The global pointer
// is cleared only if it still refers to this op_, which leaves a successor's registration alone.
ActionModule::~ActionModule() {
    if (HasDM()) {
        DM().afterLoginHook = nullptr;
        DM().onChannelProgress = nullptr;
    }
    if (ClientAppContext* context = AppContext()) context->createNavigation = nullptr;
    SetPlaceholderDescriptorSource(nullptr);
    if (DMC_Operation() == &op_) SetDMC_Operation(nullptr);
}

namespace {

// The tip rows of the navigation window (its dataset MsgInfo).
std::vector<std::pair<QString, QString>> loadTips(const QString& sql) {
    // One dataset is reused by every call and is never deleted; the rows are copied out, so the
    // caller's list does not depend on it.
    static dataset::ClientDataSet* msgInfo = new dataset::ClientDataSet();
    LoadDataBySql(*msgInfo, sql);
    std::vector<std::pair<QString, QString>> rows;
    for (msgInfo->first(); !msgInfo->eof(); msgInfo->next())
        rows.emplace_back(msgInfo->fieldByName(QStringLiteral("sName")).asString(),
                          msgInfo->fieldByName(QStringLiteral("sMemo")).asString());
    return rows;
}

// Copies the session's display texts into the window. An empty text leaves the current one
// standing, except the company label in the navigation window, which is written even when empty.
// Without a navigation window it stops before the tip check, so a pending reset stays pending.
void showSession(TFrmClientMain* main, int* tipResets) {
    const SessionDisplay& d = RunSession().Value().Display;
    ClientMainModel& m = main->model();
    if (!d.statusCompany.isEmpty()) m.setPanel(0, d.statusCompany);
    if (!d.statusProject.isEmpty()) m.setPanel(1, d.statusProject);
    if (!d.statusUser.isEmpty()) m.setPanel(2, d.statusUser);
    if (!d.statusServer.isEmpty()) m.setPanel(3, d.statusServer);
    if (!d.mainCaption.isEmpty()) main->setMainCaption(d.mainCaption);
    main->syncMenus();
    TfrmNavRun* nav = main->navRun();
    if (!nav) return;
    nav->companyLabel()->setText(d.navCompany);
    if (!d.navProject.isEmpty()) nav->projectLabel()->setText(d.navProject);
    if (!d.navCurrentProject.isEmpty()) nav->projectLine()->setText(d.navCurrentProject);
    if (d.projectShown) {
        // Keeps the panel's x and width and fixes its top at 40 and its height at 360.
        nav->menuPanel()->setGeometry(nav->menuPanel()->x(), 40, nav->menuPanel()->width(), 360);
        nav->menuPanel()->setEnabled(true);
    }
    // tipResets is compared as a counter: with 2 remembered and 3 in the session, projectChanged
    // runs once and 3 is remembered, so further display changes do not repeat it.
    if (d.tipResets != *tipResets) {
        *tipResets = d.tipResets;
        nav->projectChanged();
    }
}

}  // namespace

void BindMainWindowToSession(TFrmClientMain* main) {
    if (HasDM()) main->model().setIdleCounter(&DM().IdleCount);
    ClientMainHooks hooks;
    // The hook placed in Shutdown() is not tied to the window's lifetime; the guard turns null
    // when the window is destroyed, and the hook then does nothing.
    QPointer<TFrmClientMain> guard(main);
    hooks.closeQuery = [guard] { return QueryMainWindowClose(guard.data()); };
    hooks.userName = [] { return RunSession().Value().UserName; };
    hooks.checkNewVersion = [] { return AppContext() ? AppContext()->dmUpdate().CheckNewVersion() : false; };
    hooks.forceReinstall = [] {
        if (!AppContext()) return;
        TDM_Update& u = AppContext()->dmUpdate();
        u.ForceReinstall = true;
        u.RunUpdate();
    };
    hooks.openWebPage = [](int kind) { OpenWebPage(kind); };
    main->setHooks(hooks);
    SetAboutVersionSource([] { return AppContext() ? QString::number(AppContext()->dmUpdate().GetLocalVersion()) : QString(); });
    Shutdown().closeAllChildren = [guard] {
        if (guard) guard->CloseAllChildren();
    };

    // Both handlers share this count, so a reset seen by one is not handled again by the other. It
    // starts at the session's present value, so earlier resets are not replayed. Passing main as
    // context object drops the connections with the window, which is why the handlers may hold a
    // plain pointer.
    auto tipResets = std::make_shared<int>(RunSession().Value().Display.tipResets);
    QObject::connect(RunSession().Notifier(), &SessionNotifier::displayChanged, main,
                     [main, tipResets] { showSession(main, tipResets.get()); });
    QObject::connect(RunSession().Notifier(), &SessionNotifier::projectChanged, main, [main, tipResets] {
        if (TDMC_Operation* op = DMC_Operation()) op->ApplyInstallationMenus();
        main->model().applyProjectMenuSwitches(RunSession().Value().Display.hideZBQD, RunSession().Value().Display.hideTSQD);
        main->BuildTreeNavigation();
        showSession(main, tipResets.get());
    });
    // Brings the window up to date with a session that was filled before the signals were
    // connected.
    showSession(main, tipResets.get());
}

void CreateNavigationWindow(QWidget* mainWindow) {
    auto* main = qobject_cast<TFrmClientMain*>(mainWindow);
    // Another kind of main window, or null, fails the cast and gets no navigation; a window that
    // already has one keeps it, so repeated calls are harmless.
    if (!main || main->navRun()) return;
    TfrmNavRun* nav = main->createNavRun();
    NavRunHooks h;
    // A project counts as present only when both its ID and its name are filled.
    h.hasProject = [] { return !RunSession().Value().GetProjID().isEmpty() && !RunSession().Value().ProjName.isEmpty(); };
    h.comId = [] { return RunSession().Value().ComID; };
    h.projId = [] { return RunSession().Value().GetProjID(); };
    h.installMode = [] { return RunSession().Value().IsAZ; };
    h.loadTips = loadTips;
    h.openWebSite = [] { OpenWebPage(0); };
    h.setMainCaption = [](const QString& caption) { RunSession().Update([&](TGVar& s) { s.MainCaption = caption; }); };
    nav->setHooks(h);
    main->BuildTreeNavigation();
}

void RegisterClientWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    // Set before the registrations, so if one throws, a later call returns at once and does not
    // run into the duplicate check on names already entered.
    registered = true;
    RegisterModuleClass(QStringLiteral("TDMC_Operation"), []() -> QObject* { return new ActionModule(RunSession()); });
    RegisterCoreWindows();
    RegisterFormClass(QStringLiteral("TFrmClientMain"), [](QWidget* parent) -> QWidget* {
        // The operation object is read when the window is created, so the TDMC_Operation module
        // has to be built first for the window to receive it.
        auto* main = new TFrmClientMain(DMC_Operation(), parent);
        BindMainWindowToSession(main);
        return main;
    });
    // Ignores the parent and hands out the shared progress window, so the result is null whenever
    // FrmProgress() is.
    RegisterFormClass(QStringLiteral("TFrmProgress"), [](QWidget*) -> QWidget* { return FrmProgress(); });
    // The calculator lives for the whole run; its callers find it through its reference and
    // create a new one when that is empty.
    RegisterWindowClass(QStringLiteral("TfrmCalPrice"), [](QWidget* parent) -> QWidget* {
        auto* w = new TfrmCalPrice(parent);
        FormRef(QStringLiteral("TfrmCalPrice")) = w;
        return w;
    });
}

}  // namespace veltrane::core
