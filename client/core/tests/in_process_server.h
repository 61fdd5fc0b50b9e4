#pragma once
// VeltraneSvrZ on a thread of this process (HTTP on a free loopback port, fresh database), for the
// tests that reach into its database or file folder directly.
#include "veltrane/remoting/envelope.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/procedures.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace veltrane::test
