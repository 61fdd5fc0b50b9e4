#pragma once
// A client logged in as the administrator against an in-process VeltraneSvrZ (HTTP on a free
// loopback port, fresh database): the program's start-up with its data modules, so windows use the
// real TDM, TDM_Client, TDMLogin and TDM_Update.
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/login.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/procedures.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace veltrane::test {

// A stand-in server on a thread of this process. It listens on 127.0.0.2 (also this machine), which
// the login does not take for the local server it would start itself.
class InProcessServer {
public:
    explicit InProcessServer(const char* host = "127.0.0.2") : host_(host) {
        server::ServerOptions o;
        o.host = host;
        o.dataDir = dir_.path().toStdString();
        o.port = 0;
        o.fresh = true;
        o.keys = remoting::ChannelKeys();  // the published defaults the client's settings start from
        o.log = [](const std::string&) {};
        app_ = std::make_unique<server::AppServer>(o);
        port_ = app_->start();
    }
    ~InProcessServer() { app_->stop(); }
    int port() const { return port_; }
    QString host() const { return QString::fromLatin1(host_); }
    QString url() const { return QStringLiteral("http://%1:%2/BIN").arg(host()).arg(port_); }
    server::AppServer& app() { return *app_; }
    std::filesystem::path fileDir() const { return app_->context().fileDir; }
    // Runs SQLite text on the server's database directly.
    void exec(const std::string& sql, const std::vector<server::Value>& params = {}) {
        auto db = app_->context().databases.acquire();
        server::execBound(*db, sql, params);
    }
    std::string text(const std::string& sql, const std::vector<server::Value>& params = {}) {
        auto db = app_->context().databases.acquire();
        const server::ResultSet r = server::queryBound(*db, sql, params);
        return r.rows.empty() ? std::string("<none>") : server::valueText(r.rows[0][0]);
    }

private:
    const char* host_;
    QTemporaryDir dir_;
    std::unique_ptr<server::AppServer> app_;
    int port_ = 0;
};

class LoggedInClient {
public:
    explicit LoggedInClient(const QString& host, int port, const QString& project = QStringLiteral("01001G"),
                            const QString& user = QStringLiteral("Admin"), const QString& password = QStringLiteral("admin888")) {
        core::SetAppPath(programDir.path());
        {
            core::ClientSettings ini(programDir.filePath(QStringLiteral("Client.ini")));
            ini.setServer(host, QString::number(port), QStringLiteral("30"));
        }
        context = std::make_unique<core::ClientAppContext>(QStringList{});
        context->StartUp();
        core::TFrmLoginModel& m = context->loginWindow().model();
        m.FormShow();
        m.userId = user;
        m.password = password;
        try {
            m.Login();
        } catch (const std::exception& e) {
            std::string shown;
            for (const auto& b : boxes.shown) shown += " [" + b.text.toStdString() + "]";
            throw std::runtime_error(std::string("login: ") + e.what() + shown);
        }
        if (m.modalResult != core::TFrmLoginModel::ModalResult::Ok) throw std::runtime_error("login failed");
        if (!project.isEmpty() && core::GVar().ProjID != project) core::GVar().SetProjID(project);
        boxes.shown.clear();
    }
    ~LoggedInClient() {
        context.reset();
        core::SetAppPath(QString());
    }
    QString path(const QString& name) const { return programDir.filePath(name); }

    QTemporaryDir programDir;
    core::RecordingMessageBoxes boxes;
    std::unique_ptr<core::ClientAppContext> context;
};

}  // namespace veltrane::test
