// Fuzz target for the server's dispatcher: any bytes, read as a request. Every input must be
// answered with a reply the client can read (a reply or a server exception), and nothing may
// escape dispatch(). Calls without a handler echo their var values, so that what was read from
// hostile bytes is written again.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/services/server/dispatcher.h"

#include <cstdint>
#include <cstdlib>

using namespace veltrane::remoting;
using namespace veltrane::services::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ServiceDispatcher dispatcher = [] {
        ServiceDispatcher d;
        d.setFallback([](CallContext&, CallArgs&) {});
        return d;
    }();
    const QByteArray reply = dispatcher.dispatch(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    BinMessage m;
    m.decode(reply);  // a reply the server wrote must always read
    if (m.kind() == MessageKind::Exception) {
        try {
            m.readReplyHeader();
            std::abort();
        } catch (const ServerException&) {
        }
    } else if (m.kind() == MessageKind::Message) {
        m.readNames();
    } else {
        std::abort();
    }
    return 0;
}
