/*
 * Runs the client program inside the test process, steps it through its actions and takes it down
 * again. Program's constructor fills a temporary folder and logs in by typing into the login
 * window; its destructor undoes the global state this leaves. Both share one modal-show hook with
 * ForEveryActionWindow, which swaps in its own for the run and puts the plain closing hook back at
 * the end. A modal window is therefore handled inside the hook while its action is still
 * executing, a tabbed one after the action has returned.
 */
#include "program_harness.h"

#include "../modules.h"
#include "server_process.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <set>
#include "close_shown.h"

namespace veltrane::app::testing {

namespace {
testserver::ServerProcess& server() { return testserver::demoServer(); }
}  // namespace

void settle() {
    // Deferred deletes are sent explicitly because processEvents alone does not deliver them here.
    // Handling one event can post another, hence several rounds; the fixed number ends even when
    // events keep coming.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

Program::Program(const QString& user, const QString& password, int port) {
    core::SetAppPath(dir.path());
    const QDir forms(QStringLiteral(VELTRANE_BIN_DIR "/FormList"));
    QDir(dir.path()).mkpath(QStringLiteral("FormList"));
    for (const QString& f : forms.entryList(QDir::Files)) QFile::copy(forms.filePath(f), dir.filePath(QStringLiteral("FormList/") + f));
    // Written before StartUp and the login. A port of 0 means the demo server, which is asked for
    // only then; any other port is used as given.
    core::ClientSettings(dir.filePath(QStringLiteral("Client.ini")))
        .setServer(QStringLiteral("127.0.0.1"), QString::number(port ? port : server().port()), QStringLiteral("30"));
    app::RegisterAllWindows();
    context = std::make_unique<core::ClientAppContext>(QStringList{});
    context->StartUp();
    // User and password are captured by value because the handler stays in the context after this
    // constructor returns.
    context->onLoginShown = [user, password](core::TFrmLogin& w) {
        w.ComboBoxUserID->lineEdit()->selectAll();
        QTest::keyClicks(w.ComboBoxUserID->lineEdit(), user);
        QTest::keyClicks(w.MaskEditPwd, password);
        QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
    };
    core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
    loggedIn = context->RunLogin();
    // There may be no main window when the login failed, so it is checked before its timer is
    // stopped.
    if (main() && main()->navRun()) main()->navRun()->moveTimer()->stop();
    settle();
    if (loggedIn) core::RunSession().ChooseProject(QStringLiteral("01001G"));
}

Program::~Program() {
    core::SetModalShowHook(nullptr);
    core::GVar().ContractID.clear();
    // Answers the closing window without showing it, so the teardown does not wait for a user.
    core::Shutdown().showCloseWindow = [](core::TFrmCloseSys&) { return int(QDialog::Accepted); };
    if (main()) core::QueryMainWindowClose(main());
    // Goes after the main window's closing, which reaches the window through the context, and
    // before the program path is cleared. The folder itself is removed later, with the member dir.
    context.reset();
    core::SetAppPath(QString());
}

core::TFrmClientMain* Program::main() const { return qobject_cast<core::TFrmClientMain*>(context->mainWindow()); }

void ForEveryActionWindow(Program& p, const std::function<void(const QString& action, QWidget* window)>& look) {
    QString current;
    // The hook reads `current` by reference, so a window opened from within another is reported
    // under the same action.
    core::SetModalShowHook([&](QWidget* w) {
        settle();
        look(current, w);
        p.boxes.answers = {core::IDNO};
        // a window that will not close on its own (a pick held on a row) is put away: its loop ends
        veltrane::testsupport::CloseShown(w);
        p.boxes.answers.clear();
    });
    const std::set<QString> skip = {QStringLiteral("DM.Ac_Quit"), QStringLiteral("OtherLoginOut"), QStringLiteral("actFace")};
    for (const core::ActionDef& def : core::ActionTable()) {
        if (skip.count(def.name) || def.kind == core::HandlerKind::None || def.kind == core::HandlerKind::Empty) continue;
        // Of the actions with logic of their own, only the Directory ones are run.
        if (def.kind == core::HandlerKind::Own && def.own != core::OwnLogic::Directory) continue;
        current = def.name;
        // the windows open already (the navigation) are not the action's
        const QList<QMdiSubWindow*> before = p.main()->mdiArea()->subWindowList();
        try {
            core::DMC_Operation()->execute(def.name);
        } catch (const std::exception&) {
            continue;
        }
        settle();
        for (QMdiSubWindow* sub : p.main()->mdiArea()->subWindowList())
            if (sub->widget() && !before.contains(sub)) look(current, sub->widget());
        p.main()->CloseAllChildren();
        settle();
    }
    // The hook above refers to locals of this function and must not outlive it.
    core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
}

QString WindowClassOf(const QWidget* window) {
    const QString cls = window->property("windowClass").toString();
    return cls.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : cls;
}

QWidget* VisibleWindowOfClass(const QString& cls) {
    // Tabbed children are not top-level widgets and are never found here.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && WindowClassOf(t) == cls) return t;
    return nullptr;
}

bool PutAwayOneOther(const std::set<QWidget*>& keep, QStringList* said) {
    // An open popup goes first, whatever `keep` holds, and ends the call: a menu over a dialog
    // takes two calls.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || keep.count(modal) || !modal->isVisible()) return false;
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && said) *said << box->text();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    // Catches windows that are no dialog and dialogs whose reject left them showing; hiding a
    // QDialog also ends its exec loop.
    if (modal->isVisible()) modal->hide();
    return true;
}

}  // namespace veltrane::app::testing
