#pragma once
// An in-process VeltraneSvrZ for the update and transfer tests: the real handlers on a fresh data
// folder, reached through a channel that can drop chosen calls, an administrator's session that
// publishes files, and a program folder for the client side.
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/server/appserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

namespace veltrane::test {

// A channel to the in-process server that fails the calls whose numbers (from 1) are listed.
class ServerChannel : public remoting::TROTransportChannel {
public:
    explicit ServerChannel(server::AppServer& app) : app_(app) {}
    void failCalls(std::set<int> calls) {
        std::lock_guard lock(mutex_);
        failures_ = std::move(calls);
    }
    // Fails the next `n` calls from now on.
    void failNext(int n) {
        std::lock_guard lock(mutex_);
        for (int i = 1; i <= n; ++i) failures_.insert(count_ + i);
    }
    int calls() const { return count_.load(); }
    std::vector<QByteArray> methods;  // "Service.Method" of every request

protected:
    QByteArray transmit(const QByteArray& request) override {
        int n = 0;
        bool fail = false;
        {
            std::lock_guard lock(mutex_);
            n = ++count_;
            fail = failures_.count(n) > 0;
            remoting::BinMessage m;
            try {
                m.decode(request);
                const remoting::MessageNames names = m.readNames();
                methods.push_back(QByteArray::fromStdString(names.service + "." + names.method));
            } catch (...) {
            }
        }
        if (fail) throw remoting::TransportError("connection reset (call " + std::to_string(n) + ")");
        return app_.handle(request);
    }

private:
    server::AppServer& app_;
    std::mutex mutex_;
    std::set<int> failures_;
    std::atomic<int> count_{0};
};

class TestServer {
public:
    TestServer() {
        services::registerAllLibraries();
        server::ServerOptions o;
        o.dataDir = serverDir_.path().toStdString();
        o.fresh = true;
        o.encryption = false;
        o.log = [](const std::string&) {};
        app_ = std::make_unique<server::AppServer>(o);
        channel = std::make_shared<ServerChannel>(*app_);
        adminChannel_ = std::make_shared<ServerChannel>(*app_);
        services::TLoginInfo info;
        info.BiosInfo = "99";
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(admin, adminChannel_, "LoginService").as<services::ILoginService>();
        if (!login->Login("Admin", "admin888", 2, &info, ret, moveOne)) throw std::runtime_error("no admin login");
        session = QUuid::fromString(QString::fromLatin1(ret->aSessionID));
        admin->setClientId(session);
    }

    server::AppServer& app() { return *app_; }
    std::filesystem::path fileDir() const { return app_->context().fileDir; }

    std::shared_ptr<services::IFileTransferService> adminFiles() { return services::CoFileTransferService::Create(admin, adminChannel_); }
    std::shared_ptr<services::IRSVRService> adminRsvr() { return services::CoRSVRService::Create(admin, adminChannel_); }
    void exec(const QString& sql) { adminRsvr()->ExecSQL(os::toGbk(sql), 0); }
    QString lookup(const QString& sql) { return adminRsvr()->SqlLookup(os::toGbk(sql), 0).toString(); }

    // Uploads the file through the service (as the update control window does).
    void upload(const QString& name, const QByteArray& data) {
        auto f = adminFiles();
        const QByteArray n = os::toGbk(name);
        f->UploadChunk(true, n, data.left(65536));
        for (qsizetype at = 65536; at < data.size(); at += 65536) f->UploadChunk(false, n, data.mid(at, 65536));
    }
    // Uploads the file and lists it in the download list of the client's program id.
    void publish(const QString& name, const QByteArray& data, int version, int fileType = 0, const QString& updatePath = {},
                 bool isClient = true) {
        upload(name, data);
        exec(QStringLiteral("insert into DownLoadFileLog (SoftID, FileName, FileVer, FileType, IsClient, UpdatePath) "
                            "values ('MorvexPro', '%1', %2, %3, %4, '%5')")
                 .arg(name)
                 .arg(version)
                 .arg(fileType)
                 .arg(isClient ? 1 : 0)
                 .arg(updatePath));
        // The first listing takes the digest of the file as published.
        adminFiles()->GetDownListEx("MorvexPro");
    }
    void setVersion(int version, const QString& message = {}) {
        exec(QStringLiteral("update CurSoftInfo set SoftVer=%1, sMsg='%2' where SoftID='MorvexPro'").arg(version).arg(message));
    }
    // Replaces a published file in the folder, behind the service's back.
    void tamper(const QString& name, const QByteArray& data) {
        std::ofstream(fileDir() / name.toStdString(), std::ios::binary | std::ios::trunc).write(data.constData(), data.size());
    }

    std::shared_ptr<remoting::BinMessage> admin = std::make_shared<remoting::BinMessage>();
    std::shared_ptr<ServerChannel> channel;  // the client's
    QUuid session;

private:
    QTemporaryDir serverDir_;
    std::unique_ptr<server::AppServer> app_;
    std::shared_ptr<ServerChannel> adminChannel_;
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

}  // namespace veltrane::test
