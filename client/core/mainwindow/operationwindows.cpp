// Opening the windows of the action list.
#include "veltrane/core/mainwindow/operationwindows.h"

#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace veltrane::core {

// The control named TBCList may be a QTabWidget or a bare QTabBar, so both types are tried. The
// result tells whether such a control was found, not whether the index exists: Qt ignores an index
// out of range. A null window gives false, so callers can pass the content of an empty window
// reference.
bool SelectWindowTab(QWidget* window, int index) {
    if (!window) return false;
    if (auto* tw = window->findChild<QTabWidget*>(QStringLiteral("TBCList"))) {
        tw->setCurrentIndex(index);
        return true;
    }
    if (auto* tb = window->findChild<QTabBar*>(QStringLiteral("TBCList"))) {
        tb->setCurrentIndex(index);
        return true;
    }
    return false;
}

// Hiding keeps the tab in its place, so the other indexes do not shift. That lets showPlainTabbed
// hide several tabs one after another and still select by the original number.
bool HideWindowTab(QWidget* window, int index) {
    if (!window) return false;
    if (auto* tw = window->findChild<QTabWidget*>(QStringLiteral("TBCList"))) {
        tw->setTabVisible(index, false);
        return true;
    }
    if (auto* tb = window->findChild<QTabBar*>(QStringLiteral("TBCList"))) {
        tb->setTabVisible(index, false);
        return true;
    }
    return false;
}

// True means the button was found. click() does nothing on a disabled button, and the result is
// still true then.
bool ClickWindowButton(QWidget* window, const QString& button) {
    if (!window) return false;
    auto* b = window->findChild<QAbstractButton*>(button);
    if (!b) return false;
    b->click();
    return true;
}

// The windows of the actions are handed the descriptor the action filled (the program's), also
// when the action runs from inside another window's opening.
void QtOperationWindows::showModal(const QString& windowClass) {
    // A named local, so the hand-over lasts until ShowModalForm has returned and ends on an
    // exception too.
    const HandOverRunVars handed(RunVars());
    ShowModalForm(windowClass);
}

bool QtOperationWindows::openChild(const QString& windowClass) {
    const HandOverRunVars handed(RunVars());
    return OpenChildForm(windowClass);
}

// With no window of this class open, the reference is empty and the call does nothing.
void QtOperationWindows::selectTab(const QString& windowClass, int tab) { SelectWindowTab(FormRef(windowClass).data(), tab); }

// Deletes the window instead of closing it, so no close event is sent and the window cannot
// refuse.
void QtOperationWindows::closeChild(const QString& windowClass) {
    QPointer<QWidget>& ref = FormRef(windowClass);
    QWidget* w = ref.data();
    if (!w) return;
    // Cleared before the deletion, so code that runs while the window is being destroyed no longer
    // finds it through FormRef. w keeps the pointer for the delete below.
    ref = nullptr;
    // the tab's frame goes with the window
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) delete sub;
    else delete w;
}

void QtOperationWindows::clickButton(const QString& windowClass, const QString& button) {
    ClickWindowButton(FormRef(windowClass).data(), button);
}

// Creates the window, hides the listed tabs, selects one and shows it without waiting. The lock
// therefore covers only the setup, not the time the window is open. If a window of this class
// already exists the call returns at once and leaves its tabs alone.
void QtOperationWindows::showPlainTabbed(const QString& windowClass, const std::vector<int>& hiddenTabs, int tab) {
    std::lock_guard<ModalLock> guard(AppModalLock());
    QPointer<QWidget>& ref = FormRef(windowClass);
    if (ref) return;
    ref = CreateWindowOfClass(windowClass, RunVars());
    for (int i : hiddenTabs) HideWindowTab(ref.data(), i);
    SelectWindowTab(ref.data(), tab);
    // Closing destroys the window, which empties the QPointer in the registry, so the next call
    // creates a new one.
    ref->setAttribute(Qt::WA_DeleteOnClose, true);
    // Set before show(), because changing window flags hides a widget that is already visible.
    ref->setWindowFlag(Qt::Window, true);
    ref->show();
}

// All directories use the one TFrmResInput class and differ by the DirClass property. The lock is
// held until the modal window is finished, and the window is deleted afterwards, so each call
// starts with a new one.
void QtOperationWindows::showDirectory(const QString& dirClass, const std::function<void()>& beforeShow) {
    std::lock_guard<ModalLock> guard(AppModalLock());
    QPointer<QWidget>& ref = FormRef(QStringLiteral("TFrmResInput"));
    // When the window already exists, beforeShow is not called either, so the descriptor stays as
    // it was.
    if (ref) return;
    try {
        // what the directory's action sets before it shows goes into the descriptor it is handed
        if (beforeShow) beforeShow();
        ref = CreateWindowOfClass(QStringLiteral("TFrmResInput"), RunVars());
        // These properties are set after construction and before ExecModal, so the window's
        // constructor cannot read them yet.
        ref->setProperty("DirComID", QStringLiteral("def"));
        ref->setProperty("DirProjID", QStringLiteral("def"));
        ref->setProperty("DirClass", dirClass);
        ExecModal(ref.data());
    } catch (...) {
        // If beforeShow or the creation threw, the reference is still empty, and deleting a null
        // pointer does nothing.
        delete ref.data();
        ref = nullptr;
        throw;
    }
    delete ref.data();
    ref = nullptr;
}

// Keeps the main window disabled while the dialog runs and enables it again on both ways out. The
// dialog is held in a local pointer instead of FormRef, and it is created without a descriptor.
void QtOperationWindows::showChangePassword() {
    QWidget* main = hooks_.mainWindow ? hooks_.mainWindow() : nullptr;
    if (main) main->setEnabled(false);
    QPointer<QWidget> w;
    try {
        w = CreateWindowOfClass(QStringLiteral("TFrmChangePwd"));
        ExecModal(w.data());
    } catch (...) {
        delete w.data();
        if (main) main->setEnabled(true);
        throw;
    }
    delete w.data();
    if (main) main->setEnabled(true);
}

// Unlike the directory window, this one is not deleted afterwards: the same instance is used at
// the next call and keeps its state.
void QtOperationWindows::showProjectSelect() {
    QPointer<QWidget>& ref = FormRef(QStringLiteral("TFrmSelectProj"));
    if (!ref) ref = CreateWindowOfClass(QStringLiteral("TFrmSelectProj"));
    ExecModal(ref.data());
}

// Uses an existing window of the class if there is one, otherwise creates it, and deletes it at
// the end in either case. The page and the id are filled in before the button is clicked, so the
// click handler finds them set, and all of this happens before ExecModal.
void QtOperationWindows::showValuationImport(const QString& easyId, int pageIndex) {
    std::lock_guard<ModalLock> guard(AppModalLock());
    QPointer<QWidget>& ref = FormRef(QStringLiteral("TFrmDRHYQDJJ"));
    try {
        if (!ref) ref = CreateWindowOfClass(QStringLiteral("TFrmDRHYQDJJ"), RunVars());
        // The pager may be a tab widget or a stacked widget. If neither is found the page is left
        // alone. The id field below is looked up the same way, as a combo box or a line edit.
        if (auto* pager = ref->findChild<QTabWidget*>(QStringLiteral("AdvOfficePager1"))) pager->setCurrentIndex(pageIndex);
        else if (auto* stack = ref->findChild<QStackedWidget*>(QStringLiteral("AdvOfficePager1"))) stack->setCurrentIndex(pageIndex);
        if (auto* box = ref->findChild<QComboBox*>(QStringLiteral("EasyID"))) SetControlText(box, easyId);
        else if (auto* edit = ref->findChild<QLineEdit*>(QStringLiteral("EasyID"))) edit->setText(easyId);
        ClickWindowButton(ref.data(), QStringLiteral("Btnbtn1"));
        ExecModal(ref.data());
    } catch (...) {
        delete ref.data();
        ref = nullptr;
        throw;
    }
    delete ref.data();
    ref = nullptr;
}

// The program runs detached, so this returns without waiting for it and it goes on after the
// client ends. Its working directory is AppPath().
void QtOperationWindows::startProgram(const QString& path, const QStringList& arguments) {
    QProcess::startDetached(path, arguments, AppPath());
}

// A switchUser hook replaces the whole sequence. Without it the order is to close the child
// windows, log out, then restart, and each step is skipped when its hook is not set.
void QtOperationWindows::switchUser() {
    if (hooks_.switchUser) {
        hooks_.switchUser();
        return;
    }
    if (hooks_.closeAllChildren) hooks_.closeAllChildren();
    if (hooks_.logout) {
        // An error from the logout is swallowed so that the restart below still takes place.
        try {
            hooks_.logout();
        } catch (...) {
        }
    }
    if (hooks_.restartProgram) hooks_.restartProgram();
}

// The hook comes first. Without it the main window gets an ordinary close(), which its close event
// may refuse.
void QtOperationWindows::closeMainWindow() {
    if (hooks_.closeMainWindow) hooks_.closeMainWindow();
    else if (QWidget* main = hooks_.mainWindow ? hooks_.mainWindow() : nullptr) main->close();
}

void QtOperationWindows::endProgress() { EndProgress(); }

}  // namespace veltrane::core
