#pragma once
// The provider protocol: the seven requests through which client datasets reach the data providers
// of a data-provider service, and the provider-host proxy base TAppServer_Proxy.
//
// Every request goes with an empty library name. Written: the in and var parameters in declared
// order. Read: the out and var parameters in declared order, then Result LAST (the own methods of a
// service read Result first).
//
//   #  request               written                                          read
//   1  AS_ApplyUpdates       ProviderName W, Delta B, MaxErrors I, OwnerData S   ErrorCount I, OwnerData S, Result B
//   2  AS_GetRecords         ProviderName W, Count I, Options I, CommandText W,  RecsOut I, Params B, OwnerData S,
//                            Params B, OwnerData S                               Result B
//   3  AS_DataRequest        ProviderName W, Data B                              Result B
//   4  AS_GetProviderNames   -                                                   Result: array of String
//   5  AS_GetParams          ProviderName W, OwnerData S                         OwnerData S, Result B
//   6  AS_RowRequest         ProviderName W, Row B, RequestType I, OwnerData S   OwnerData S, Result B
//   7  AS_Execute            ProviderName W, CommandText W, Params B, OwnerData S  Params B, OwnerData S
// (W WideString, B Binary, I Integer, S String)

#include "veltrane/remoting/proxy.h"
#include "veltrane/remoting/roarray.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>

namespace veltrane::remoting {

// The provider names of AS_GetProviderNames (the array's own name never travels).
class TProviderNames final : public TROStringArray<TProviderNames> {
public:
    static const ClassInfo& staticClassInfo();
};

// The interface of every data-provider service; the service interfaces add their own methods.
class IAppServer : public virtual IROService {
public:
    static constexpr std::string_view kApplyUpdates = "AS_ApplyUpdates";
    static constexpr std::string_view kGetRecords = "AS_GetRecords";
    static constexpr std::string_view kDataRequest = "AS_DataRequest";
    static constexpr std::string_view kGetProviderNames = "AS_GetProviderNames";
    static constexpr std::string_view kGetParams = "AS_GetParams";
    static constexpr std::string_view kRowRequest = "AS_RowRequest";
    static constexpr std::string_view kExecute = "AS_Execute";

    virtual Binary AS_ApplyUpdates(const QString& ProviderName, const Binary& Delta, std::int32_t MaxErrors, std::int32_t& ErrorCount,
                                   QByteArray& OwnerData) = 0;
    virtual Binary AS_GetRecords(const QString& ProviderName, std::int32_t Count, std::int32_t& RecsOut, std::int32_t Options,
                                 const QString& CommandText, Binary& Params, QByteArray& OwnerData) = 0;
    virtual Binary AS_DataRequest(const QString& ProviderName, const Binary& Data) = 0;
    virtual std::unique_ptr<TProviderNames> AS_GetProviderNames() = 0;
    virtual Binary AS_GetParams(const QString& ProviderName, QByteArray& OwnerData) = 0;
    virtual Binary AS_RowRequest(const QString& ProviderName, const Binary& Row, std::int32_t RequestType, QByteArray& OwnerData) = 0;
    virtual void AS_Execute(const QString& ProviderName, const QString& CommandText, Binary& Params, QByteArray& OwnerData) = 0;
};

// The provider-host proxy base. A service proxy passes its own service name; a data connection's
// proxy is a plain TAppServer_Proxy that carries the connection's service name.
class TAppServer_Proxy : public TROProxy, public virtual IAppServer {
public:
    TAppServer_Proxy(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel, std::string serviceName);

    Binary AS_ApplyUpdates(const QString& ProviderName, const Binary& Delta, std::int32_t MaxErrors, std::int32_t& ErrorCount,
                           QByteArray& OwnerData) override;
    Binary AS_GetRecords(const QString& ProviderName, std::int32_t Count, std::int32_t& RecsOut, std::int32_t Options,
                         const QString& CommandText, Binary& Params, QByteArray& OwnerData) override;
    Binary AS_DataRequest(const QString& ProviderName, const Binary& Data) override;
    std::unique_ptr<TProviderNames> AS_GetProviderNames() override;
    Binary AS_GetParams(const QString& ProviderName, QByteArray& OwnerData) override;
    Binary AS_RowRequest(const QString& ProviderName, const Binary& Row, std::int32_t RequestType, QByteArray& OwnerData) override;
    void AS_Execute(const QString& ProviderName, const QString& CommandText, Binary& Params, QByteArray& OwnerData) override;

private:
    // Starts a provider request (empty library name) on the message.
    void start(std::string_view request);
};

}  // namespace veltrane::remoting
