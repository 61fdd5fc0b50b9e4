#include "veltrane/services/server/dispatcher.h"

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/types.h"

#include <cstring>
#include <unordered_map>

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

namespace {

// Service and method names as the wire compares them: letters in either case are the same.
struct NameKey {
    std::string_view service;
    std::string_view method;
};
struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const noexcept {
        std::size_t h = 14695981039346656037ull;
        auto add = [&h](std::string_view s) {
            for (const char ch : s) {
                const auto c = static_cast<unsigned char>(ch);
                h = (h ^ ((c >= 'a' && c <= 'z') ? c - 32 : c)) * 1099511628211ull;
            }
            h = (h ^ 0x100) * 1099511628211ull;  // where the service's name ends
        };
        add(k.service);
        add(k.method);
        return h;
    }
};
struct NameKeyEqual {
    bool operator()(const NameKey& a, const NameKey& b) const noexcept {
        return remoting::sameText(a.service, b.service) && remoting::sameText(a.method, b.method);
    }
};

}  // namespace

const DispatchEntry* ServiceDispatcher::find(std::string_view service, std::string_view method) {
    // The table indexed once; where two rows name the same method, the first answers.
    static const auto index = [] {
        std::unordered_map<NameKey, const DispatchEntry*, NameKeyHash, NameKeyEqual> byName;
        for (const DispatchEntry& e : dispatchTable()) byName.emplace(NameKey{e.service, e.method}, &e);
        return byName;
    }();
    const auto it = index.find(NameKey{service, method});
    return it == index.end() ? nullptr : it->second;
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
    QByteArray encoded = out.encode();
    out.releaseBody();  // a large reply's block is kept for the next one
    return encoded;
}

}  // namespace veltrane::services::server
