#pragma once
// Components of a data module that hand out proxies.
//
//   TRODataSnapConnection  a data connection: the provider requests of client datasets, sent under
//                          the connection's service name through a plain TAppServer_Proxy
//   TRORemoteService       a remote-service component: cast to a service interface, it constructs
//                          the proxy class registered for that interface on its message and
//                          channel (the proxy's own service name is sent, not the component's)

#include "veltrane/remoting/appserver.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/proxy.h"
#include "veltrane/remoting/transport.h"

#include <memory>
#include <string>

namespace veltrane::remoting {

class TRODataSnapConnection {
public:
    TRODataSnapConnection() = default;
    TRODataSnapConnection(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel, std::string serviceName);

    const std::shared_ptr<BinMessage>& message() const { return message_; }
    const std::shared_ptr<TROTransportChannel>& channel() const { return channel_; }
    const std::string& serviceName() const { return serviceName_; }
    // Changing a setting closes the connection; the next open() uses the new one.
    void setMessage(std::shared_ptr<BinMessage> message);
    void setChannel(std::shared_ptr<TROTransportChannel> channel);
    void setServiceName(std::string serviceName);

    // Constructs the provider-host proxy on the message and channel with the service name. Raises
    // MissingComponentError "Cannot connect: No Message assigned." or "Cannot connect: No
    // TransportChannel assigned." when either is missing (the message is checked first).
    void open();
    void close();
    bool connected() const { return appServer_ != nullptr; }
    // The proxy that the client datasets use as their server; opens the connection when needed.
    std::shared_ptr<IAppServer> appServer();

private:
    std::shared_ptr<BinMessage> message_;
    std::shared_ptr<TROTransportChannel> channel_;
    std::string serviceName_;
    std::shared_ptr<IAppServer> appServer_;
};

class TRORemoteService {
public:
    TRORemoteService() = default;
    TRORemoteService(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel, std::string serviceName);

    const std::shared_ptr<BinMessage>& message() const { return message_; }
    const std::shared_ptr<TROTransportChannel>& channel() const { return channel_; }
    // The configured service name; a cast proxy sends its own.
    const std::string& serviceName() const { return serviceName_; }
    void setMessage(std::shared_ptr<BinMessage> message) { message_ = std::move(message); }
    void setChannel(std::shared_ptr<TROTransportChannel> channel) { channel_ = std::move(channel); }
    void setServiceName(std::string serviceName) { serviceName_ = std::move(serviceName); }

    // A new proxy of the class registered for interface I (I::IID()), on this component's
    // message and channel. Raises NoProxyClassError when no class is registered and
    // MissingComponentError when the message or the channel is missing.
    template <class I>
    std::shared_ptr<I> as() const {
        std::shared_ptr<I> proxy = std::dynamic_pointer_cast<I>(createProxy(I::IID(), message_, channel_));
        if (!proxy) throw NoProxyClassError(I::IID());
        return proxy;
    }

private:
    std::shared_ptr<BinMessage> message_;
    std::shared_ptr<TROTransportChannel> channel_;
    std::string serviceName_;
};

}  // namespace veltrane::remoting
