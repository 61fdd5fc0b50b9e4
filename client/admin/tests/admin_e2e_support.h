#pragma once
// The administration windows against the real stand-in server: one server for the test program,
// and the client in a fresh program folder, logged in as a user, in project 01001G.

#include "logged_in_client.h"
#include "server_process.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/admin/register.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/httpchannel.h"
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrane::admin::test {

using namespace veltrane;

inline testserver::ServerProcess& server() { return testserver::demoServer(); }

// The client in a fresh program folder, logged in, in company 01 and project 01001G (of the
// program's demo server unless another is given).
class Client : public veltrane::test::LoggedInClient {
public:
    Client(const QString& user, const QString& password, testserver::ServerProcess& on = server())
        : LoggedInClient(QStringLiteral("127.0.0.1"), on.port(),
                         veltrane::test::LoginAs{user, password, QStringLiteral("01001G"), QStringLiteral("01"), true,
                                                 [] { core::Progress().setMessagePump([] {}); }}) {
        RegisterAdminWindows();
        running_ = &framework::InstallRunningClient();  // the context the registered windows start with
    }
    ~Client() {
        closeWindow();
        core::SetModalShowHook({});
    }
    // A window of the class as its action opens it.
    template <typename Rules>
    Rules& open(const char* cls, const QString& caption, const QString& type) {
        closeWindow();
        core::ResetRunVars();
        core::RunVars().CaptionName = os::toGbk(caption);
        core::RunVars().TheType = os::toGbk(type);
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QString::fromLatin1(cls)));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::processEvents();
        return window->FormAs<Rules>();
    }
    void closeWindow() {
        if (window) delete window.data();
    }
    void click(const char* name) {
        window->Click(QString::fromLatin1(name));
        QApplication::processEvents();
    }
    bool node(const QString& key) { return qobject_cast<SideTreeWindow*>(window.data())->ClickNode(key); }
    QString value(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    QString lastText() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }

    // The environment of the logged-in program: its session and its server.
    const framework::AncestorEnvironment& env() const { return running_->Environment(); }

    QTemporaryDir& dir = programDir;
    QPointer<framework::AncestorWindow> window;

private:
    framework::RunningClient* running_ = nullptr;
};

}  // namespace veltrane::admin::test
