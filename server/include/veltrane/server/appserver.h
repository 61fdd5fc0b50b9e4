#pragma once
// AppServer: the stand-in application server VeltraneSvrZ. It answers binary messages posted to
// /BIN (any letter case) on its host and port:
//
//   HTTP body -> envelope off (Blowfish, send key) -> message read -> session checked ->
//   handler by service and method -> reply message (the request's client id) -> envelope on
//   (receive key) -> HTTP 200
//
// A request that cannot be read is answered with a server exception; a body above the size cap
// with HTTP 413; other paths with 404. Each request writes one log line (never a password).
//
// The data folder holds the database "veltrane.db" (created from the schema and demo scripts on
// first start), the folder "files" of file transfer, the folder "backup" of BackupDB, and
// "VeltraneSvrZ.ini" with the channel's settings (section [Channel]: Encryption=1, SendKey,
// ReceiveKey; random keys are generated and written there on first start when none are set) and
// the limits of section [Security] (security.h).

#include "veltrane/remoting/envelope.h"
#include "veltrane/server/dbpool.h"
#include "veltrane/server/security.h"
#include "veltrane/server/sessions.h"

#include <QByteArray>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::services::server {
class ServiceDispatcher;
}

namespace veltrane::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 10001;  // 0: any free port (tests)
    std::filesystem::path dataDir = "data";
    bool fresh = false;  // replace the database by a new one from the scripts
    qsizetype maxRequestBytes = qsizetype(32) << 20;
    qsizetype maxInflatedBytes = qsizetype(64) << 20;  // a compressed request body may grow to this
    int threads = 16;  // requests served at once (a connection holds a worker only while its whole request is served)
    // The attachment upload page (/Pormund/filelist.aspx): its port, 0 any free one, -1 none.
    int filePagePort = -1;
    // Channel settings; when left unset they come from VeltraneSvrZ.ini in the data folder.
    std::optional<bool> encryption;
    std::optional<remoting::ChannelKeys> keys;
    // Security settings; when unset they come from section [Security] of VeltraneSvrZ.ini.
    std::optional<SecuritySettings> security;
    // Receives one line per request; the default writes to standard error.
    std::function<void(const std::string&)> log;
    // The clock of "today", getdate(), the sessions and the login throttle; the system's when unset.
    // Only tests set another.
    std::shared_ptr<Clock> clock;
};

// What the handlers share.
struct ServerContext {
    DatabasePool& databases;
    SessionTable& sessions;
    std::filesystem::path fileDir;  // the folder file transfer is confined to
    const SecuritySettings* security = nullptr;
    LoginThrottle* throttle = nullptr;
    std::filesystem::path backupDir;  // the folder BackupDB writes to
    std::shared_ptr<Clock> clock = Clock::system();
};

class AppServer {
public:
    // Prepares the data folder and the database; throws on a folder or database it cannot use.
    explicit AppServer(ServerOptions options);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // One request body in, one reply body out. Never throws. connection: the socket the request came
    // on, open while it is served; a statement stops when its client closes it.
    QByteArray handle(const QByteArray& body, const std::string& peer = {}, int connection = -1);

    // Binds the host and port; returns the port (the chosen one when the options said 0).
    int bind();
    // Serves until stop() (bind() first when not bound yet).
    void run();
    // Serves on a thread of its own; returns the port.
    int start();
    void stop();

    int port() const;
    int filePagePort() const;  // the upload page's port (0 when it is not served)
    const ServerOptions& options() const;
    bool encryption() const;
    ServerContext& context();
    services::server::ServiceDispatcher& dispatcher();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Registers every service handler on the dispatcher (handlers.cpp and the files it names).
void registerHandlers(services::server::ServiceDispatcher& dispatcher, ServerContext& context);

}  // namespace veltrane::server
