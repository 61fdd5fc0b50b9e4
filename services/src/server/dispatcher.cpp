#include "veltrane/services/server/dispatcher.h"

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/types.h"

#include <cstring>

namespace veltrane::services::server {

ServiceError::ServiceError(std::string className, const std::string& message)
    : std::runtime_error(message), className_(std::move(className)) {}

NotSupportedError::NotSupportedError(std::string_view service, std::string_view method)
    : ServiceError(std::string(kClassName), std::string(service) + "." + std::string(method) + ": not supported") {}

namespace {

// The client id of a request whose header could not be read: the bytes where it stands, when
// there are enough of them, so that a client does not take over a wrong id.
QUuid rawClientId(const QByteArray& request) {
    if (request.size() < remoting::BinMessage::kHeaderSize) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(request.constData() + 12);
    const uint d1 = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint>(b[3]) << 24);
    return QUuid(d1, static_cast<ushort>(b[4] | (b[5] << 8)), static_cast<ushort>(b[6] | (b[7] << 8)), b[8], b[9], b[10], b[11], b[12],
                 b[13], b[14], b[15]);
}

// An exception text the client accepts: at most 65536 bytes, cut before a UTF-8 sequence.
std::string limitedText(const std::string& text) {
    const std::size_t limit = static_cast<std::size_t>(remoting::BinMessage::kMaxExceptionTextLength);
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string limitedName(const std::string& name) { return name.substr(0, static_cast<std::size_t>(remoting::BinMessage::kMaxNameLength)); }

}  // namespace

const DispatchEntry* ServiceDispatcher::find(std::string_view service, std::string_view method) {
    for (const DispatchEntry& e : dispatchTable())
        if (remoting::sameText(e.service, service) && remoting::sameText(e.method, method)) return &e;
    return nullptr;
}

QByteArray ServiceDispatcher::dispatch(const QByteArray& request) const {
    // Both carry the request's client id: neither needs a random one of its own.
    QUuid clientId = rawClientId(request);
    remoting::BinMessage in(clientId);
    remoting::BinMessage out(clientId);
    try {
        in.decode(request);
        clientId = in.clientId();
        if (in.kind() != remoting::MessageKind::Message) throw ServiceError(std::string(kErrorClassName), "The message is not a request.");
        remoting::MessageNames names = in.readNames();
        const DispatchEntry* entry = find(names.service, names.method);
        if (!entry)
            throw ServiceError(std::string(kErrorClassName),
                               "Unknown method \"" + names.method + "\" of the service \"" + names.service + "\".");
        std::unique_ptr<CallArgs> call = entry->make();
        call->readRequest(in);
        in.releaseBody();
        CallContext context{clientId, names.service, names.method, &call->method()};
        if (beforeCall_) beforeCall_(context);
        const AnyHandler& handler = handlers_[static_cast<std::size_t>(entry->slot)];
        if (handler) handler(context, *call);
        else if (fallback_) fallback_(context, *call);
        else throw NotSupportedError(entry->service, entry->method);
        out.startReply(names.service, names.method);
        call->writeReply(out);
    } catch (const ServiceError& e) {
        out.writeException(limitedName(e.className()), limitedText(e.what()));
    } catch (const std::exception& e) {
        out.writeException(kErrorClassName, limitedText(e.what()));
    } catch (...) {
        out.writeException(kErrorClassName, "Unknown error.");
    }
    out.setClientId(clientId);
    return out.encode();
}

}  // namespace veltrane::services::server
