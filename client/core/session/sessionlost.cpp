#include "veltrane/core/session/sessionlost.h"

#include "veltrane/core/helpers/errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace veltrane::core {

namespace {

constexpr int kBoxPoll = 100;  // ms between looks whether the box that says why has been closed

std::mutex g_mutex;
std::function<void()> g_relogin;
std::function<bool()> g_active;
std::atomic<bool> g_pending{false};

void runWhenNoBox() {
    if (QApplication::activeModalWidget() && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QTimer::singleShot(kBoxPoll, qApp, runWhenNoBox);
        return;
    }
    std::function<void()> relogin;
    {
        std::lock_guard lock(g_mutex);
        relogin = g_relogin;
    }
    struct Done {
        ~Done() { g_pending = false; }
    } done;
    if (relogin) relogin();
}

std::exception_ptr sessionNotFound(const std::string& className, const std::string& message) {
    std::function<bool()> active;
    bool wanted = false;
    {
        std::lock_guard lock(g_mutex);
        wanted = static_cast<bool>(g_relogin);
        active = g_active;
    }
    if (wanted && QCoreApplication::instance() && (!active || active())) {
        // The user has been told and is asked to log in again: what fails meanwhile (a timer's
        // call while the login window shows) ends without a second box.
        if (g_pending.exchange(true)) return std::make_exception_ptr(SilentAbort());
        QMetaObject::invokeMethod(QCoreApplication::instance(), runWhenNoBox, Qt::QueuedConnection);
    }
    return std::make_exception_ptr(SessionNotFoundError(className, message));
}

}  // namespace

void InstallSessionLostHandler(std::function<void()> relogin, std::function<bool()> active) {
    {
        std::lock_guard lock(g_mutex);
        g_relogin = std::move(relogin);
        g_active = std::move(active);
    }
    remoting::registerServerException("ESessionNotFound", sessionNotFound);
}

bool SessionLostPending() { return g_pending; }

}  // namespace veltrane::core
