/*
 * Turns each application server call into one request and one reply over a shared BinMessage. A
 * call starts a new body, writes its inputs in parameter order, dispatches, then reads the outputs
 * in parameter order and the function result last. Values carry no names or tags, so this order is
 * the whole contract with the server. The message holds a single body, so calls that share it must
 * not overlap.
 */
#include "veltrane/remoting/appserver.h"

#include <utility>

namespace veltrane::remoting {

const ClassInfo& TProviderNames::staticClassInfo() {
    static const ClassInfo info{"TProviderNames", nullptr, nullptr, &TProviderNames::create};
    return info;
}

TAppServer_Proxy::TAppServer_Proxy(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel,
                                   std::string serviceName)
    : TROProxy(std::move(message), std::move(channel), std::move(serviceName)) {}

// Replaces the message's body with a fresh one holding the service and method names, so it must
// come before the first write. The library name stays empty.
void TAppServer_Proxy::start(std::string_view request) { message().startRequest("", serviceName(), request); }

// Each request reads its outputs into locals and hands them over only when the whole reply has
// been read, so that a failed call leaves the caller's values as they were.

Binary TAppServer_Proxy::AS_ApplyUpdates(const QString& ProviderName, const Binary& Delta, std::int32_t MaxErrors, std::int32_t& ErrorCount,
                                         QByteArray& OwnerData) {
    BinMessage& m = message();
    // Declared before anything is written, so its destructor runs on every way out, including an
    // exception from dispatch() or a read, and after the return value is built.
    BodyReleaser release(m);
    start(kApplyUpdates);
    m.writeWideString(ProviderName);
    // An absent Delta travels as the single byte 0, while a present but empty one takes five
    // bytes: 1, then a length of 0.
    m.writeBinary(Delta);
    m.writeInteger(MaxErrors);
    m.writeString(OwnerData);
    dispatch();
    std::int32_t errorCount = m.readInteger();
    QByteArray ownerData = m.readString();
    Binary result = m.readBinary();
    ErrorCount = errorCount;
    OwnerData = std::move(ownerData);
    return result;
}

Binary TAppServer_Proxy::AS_GetRecords(const QString& ProviderName, std::int32_t Count, std::int32_t& RecsOut, std::int32_t Options,
                                       const QString& CommandText, Binary& Params, QByteArray& OwnerData) {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kGetRecords);
    m.writeWideString(ProviderName);
    m.writeInteger(Count);
    m.writeInteger(Options);
    m.writeWideString(CommandText);
    // Params is an lvalue, so the copying overload of writeBinary is chosen. Moving it in could
    // empty the caller's stream before the call has succeeded.
    m.writeBinary(Params);
    m.writeString(OwnerData);
    dispatch();
    std::int32_t recsOut = m.readInteger();
    Binary params = m.readBinary();
    QByteArray ownerData = m.readString();
    // From 64 KB up this shares the message's block instead of copying it; a smaller packet gets
    // its own memory.
    Binary result = m.readBinary();
    RecsOut = recsOut;
    Params = std::move(params);
    OwnerData = std::move(ownerData);
    return result;
}

Binary TAppServer_Proxy::AS_DataRequest(const QString& ProviderName, const Binary& Data) {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kDataRequest);
    m.writeWideString(ProviderName);
    m.writeBinary(Data);
    dispatch();
    return m.readBinary();
}

std::unique_ptr<TProviderNames> TAppServer_Proxy::AS_GetProviderNames() {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kGetProviderNames);
    dispatch();
    return m.readArray<TProviderNames>();
}

Binary TAppServer_Proxy::AS_GetParams(const QString& ProviderName, QByteArray& OwnerData) {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kGetParams);
    m.writeWideString(ProviderName);
    m.writeString(OwnerData);
    dispatch();
    QByteArray ownerData = m.readString();
    Binary result = m.readBinary();
    OwnerData = std::move(ownerData);
    return result;
}

Binary TAppServer_Proxy::AS_RowRequest(const QString& ProviderName, const Binary& Row, std::int32_t RequestType, QByteArray& OwnerData) {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kRowRequest);
    m.writeWideString(ProviderName);
    m.writeBinary(Row);
    m.writeInteger(RequestType);
    m.writeString(OwnerData);
    dispatch();
    QByteArray ownerData = m.readString();
    Binary result = m.readBinary();
    OwnerData = std::move(ownerData);
    return result;
}

void TAppServer_Proxy::AS_Execute(const QString& ProviderName, const QString& CommandText, Binary& Params, QByteArray& OwnerData) {
    BinMessage& m = message();
    BodyReleaser release(m);
    start(kExecute);
    m.writeWideString(ProviderName);
    m.writeWideString(CommandText);
    m.writeBinary(Params);
    m.writeString(OwnerData);
    dispatch();
    // Params comes before OwnerData here too. With Params absent and OwnerData "AB" the reply
    // holds 00 02 00 00 00 41 42; reading the string first would take 00 02 00 00 as a length of
    // 512.
    Binary params = m.readBinary();
    QByteArray ownerData = m.readString();
    Params = std::move(params);
    OwnerData = std::move(ownerData);
}

}  // namespace veltrane::remoting
