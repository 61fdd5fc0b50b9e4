#pragma once
// The administration windows against the real stand-in server: one server for the test program,
// and the client in a fresh program folder, logged in as a user, in project 01001G.

#include "server_process.h"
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

inline testserver::ServerProcess& server() {
    return testserver::demoServer();
}

// The client in a fresh program folder, logged in, in project 01001G.
class Client {
public:
    Client(const QString& user, const QString& password) {
        core::SetAppPath(dir.path() + QLatin1Char('/'));
        core::ClientSettings(dir.filePath(QStringLiteral("Client.ini")))
            .setServer(QStringLiteral("127.0.0.1"), QString::number(server().port()), QStringLiteral("30"));
        core::TGVar& g = core::GVar();
        g.UserID.clear();
        g.ComID.clear();
        g.ProjID.clear();
        g.CGComData.clear();
        context = std::make_unique<core::ClientAppContext>(QStringList{});
        context->StartUp();
        core::Progress().setMessagePump([] {});
        core::TFrmLoginModel& m = context->loginWindow().model();
        m.FormShow();
        m.userId = user;
        m.password = password;
        m.Login();
        loggedIn = m.modalResult == core::TFrmLoginModel::ModalResult::Ok;
        if (loggedIn) {
            g.SetComID(QStringLiteral("01"));
            g.SetProjID(QStringLiteral("01001G"));
        }
        RegisterAdminWindows();
    }
    ~Client() {
        closeWindow();
        core::SetModalShowHook({});
        context.reset();
        core::SetAppPath(QString());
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

    QTemporaryDir dir;
    core::RecordingMessageBoxes boxes;
    std::unique_ptr<core::ClientAppContext> context;
    QPointer<framework::AncestorWindow> window;
    bool loggedIn = false;
};

}  // namespace veltrane::admin::test
