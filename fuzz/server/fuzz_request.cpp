// The server's request pipeline on arbitrary bytes: a plain request (the envelope has its own
// tests) whose client id is replaced by a live session's, so that the handlers are reached with
// whatever values the bytes carry. Nothing may crash; every input gets a reply message.

#include "../../server/tests/admin_login.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/server/appserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/transport.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace veltrane;

namespace {

struct Server {
    std::unique_ptr<server::AppServer> app;
    QUuid session;

    Server() {
        services::registerAllLibraries();
        server::ServerOptions options;
        options.dataDir = std::filesystem::temp_directory_path() / ("veltrane-fuzz-" + std::to_string(getpid()));
        options.fresh = true;
        options.encryption = false;
        options.maxInflatedBytes = 1 << 20;
        options.log = [](const std::string&) {};
        app = std::make_unique<server::AppServer>(options);
        auto channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& r) { return app->handle(r); });
        auto message = std::make_shared<remoting::BinMessage>();
        server::testdata::loginAsAdmin(message, channel);
        session = message->clientId();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server s;
    QByteArray request(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (request.size() >= remoting::BinMessage::kHeaderSize) {
        const QByteArray id = s.session.toRfc4122();
        // The header's GUID: Data1, Data2, Data3 little-endian, then Data4.
        const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < 16; ++i) request[12 + i] = id[order[i]];
    }
    const QByteArray reply = s.app->handle(request);
    if (reply.size() < remoting::BinMessage::kHeaderSize) std::abort();
    return 0;
}
