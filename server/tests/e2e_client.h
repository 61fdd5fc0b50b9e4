#pragma once
// One client of the real server in end-to-end tests: a channel, the shared message with the session
// id, and the generated proxies on them.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/services.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace e2eclient {

using namespace veltrane;
using namespace veltrane::services;
using remoting::BinMessage;
using remoting::TROHttpChannel;
using remoting::Variant;

inline QByteArray gbk(const char* utf8) { return os::toGbk(QString::fromUtf8(utf8)); }

// One client: a channel, the shared message with the session id, and the proxies on them.
struct Client {
    std::shared_ptr<TROHttpChannel> channel = std::make_shared<TROHttpChannel>();
    std::shared_ptr<BinMessage> message = std::make_shared<BinMessage>();
    TLoginInfo info;
    std::unique_ptr<TLoginReturn> login;

    explicit Client(const QString& url) {
        registerAllLibraries();
        channel->setTargetUrl(url);
        channel->setTimeout(30000);
        info.BiosInfo = "99";
        info.LockInfo = "99";
        info.Ip = "127.0.0.1";
        info.ComputerName = "e2e";
    }

    std::shared_ptr<ILoginService> loginService() {
        return remoting::TRORemoteService(message, channel, "LoginService").as<ILoginService>();
    }
    std::shared_ptr<IRSVRService> rsvr() { return CoRSVRService::Create(message, channel); }
    std::shared_ptr<IOperService> oper() { return CoOperService::Create(message, channel); }
    std::shared_ptr<ISPService> sp() { return remoting::TRORemoteService(message, channel, "SPService").as<ISPService>(); }
    std::shared_ptr<IFileTransferService> files() { return CoFileTransferService::Create(message, channel); }

    bool logIn(const char* user, const char* password) {
        login = std::make_unique<TLoginReturn>();
        bool moveOne = true;
        if (!loginService()->Login(gbk(user), gbk(password), 2, &info, login, moveOne)) return false;
        message->setClientId(QUuid::fromString(QString::fromLatin1(login->aSessionID)));
        return true;
    }

    Variant lookup(const char* sql) { return rsvr()->SqlLookup(gbk(sql), 0); }

    // A data connection to a service on a message of its own that carries the session id too.
    std::unique_ptr<remoting::TRODataSnapConnection> connection(const char* service) {
        auto m = std::make_shared<BinMessage>();
        m->setClientId(message->clientId());
        return std::make_unique<remoting::TRODataSnapConnection>(m, channel, service);
    }
};

inline QByteArray packetOf(const remoting::Binary& b) { return remoting::variantFromStream(b).bytes(); }

// A dataset of a provider opened through a data connection of the client.
struct RemoteDataSet {
    std::unique_ptr<remoting::TRODataSnapConnection> connection;
    std::unique_ptr<DataSnapRemoteServer> remote;
    dataset::ClientDataSet ds;

    RemoteDataSet(Client& c, const char* service, const char* provider, const QByteArray& sql)
        : connection(c.connection(service)), remote(std::make_unique<DataSnapRemoteServer>(*connection)) {
        ds.setRemoteServer(remote.get());
        ds.setProviderName(provider);
        ds.setCommandText(sql);
        ds.open();
    }
};

// A client logged in as the user; throws when the login is refused.
inline std::unique_ptr<Client> loggedIn(const QString& url, const char* user, const char* password) {
    auto c = std::make_unique<Client>(url);
    if (!c->logIn(user, password)) throw std::runtime_error("login refused");
    return c;
}

// The server's message of a refused call ("" when it was not refused).
inline std::string refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const remoting::ServerException& e) {
        return e.serverMessage();
    }
    return {};
}

}  // namespace e2eclient
