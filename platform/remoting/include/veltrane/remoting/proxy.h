#pragma once
// Proxies: the client's side of a server service. A proxy turns a method call into a request
// message, sends it through a transport channel and reads the result and the var and out values
// from the reply.
//
//   IROService            the base of every service interface
//   TROProxy              the base of every proxy: message, channel, service name, dispatch()
//   registerProxyClass    the proxy class of an interface identifier, so that a remote-service
//                         component (TRORemoteService) can be cast to the interface
//
// Proxies are reference-counted (std::shared_ptr) and keep their message and channel alive. A
// proxy method, in order:
//   1. message.startRequest(library, service name, method name)
//   2. write every in and var parameter in declared order
//   3. dispatch(): encode, send through the channel, decode the reply, read its names (a server
//      exception is raised here)
//   4. read Result first, then every var and out parameter in declared order (provider requests:
//      the outputs first, Result last) into local values, and only then hand them to the caller,
//      so that a call that fails leaves the caller's var and out values as they were
//   5. the message's body is released whether the call succeeded or failed (BodyReleaser).
// Proxies never catch or retry: every error reaches the caller.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/transport.h"

#include <QUuid>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane::remoting {

// The base of every service interface.
class IROService {
public:
    virtual ~IROService() = default;

protected:
    IROService() = default;
    IROService(const IROService&) = default;
    IROService& operator=(const IROService&) = default;
};

// A proxy or a data connection without a message or a channel.
class MissingComponentError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

// No proxy class is registered for the interface a remote-service component is cast to.
class NoProxyClassError : public RemotingError {
public:
    explicit NoProxyClassError(const QUuid& iid);
};

class TROProxy : public virtual IROService {
public:
    // Raises MissingComponentError ("No Message assigned.", "No TransportChannel assigned.") when
    // either is missing.
    TROProxy(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel, std::string serviceName);
    ~TROProxy() override = default;

    TROProxy(const TROProxy&) = delete;
    TROProxy& operator=(const TROProxy&) = delete;

    // The service name sent with every request.
    const std::string& serviceName() const { return serviceName_; }
    BinMessage& message() const { return *message_; }
    TROTransportChannel& channel() const { return *channel_; }
    const std::shared_ptr<BinMessage>& sharedMessage() const { return message_; }
    const std::shared_ptr<TROTransportChannel>& sharedChannel() const { return channel_; }

protected:
    // Sends the request that the message holds and reads the reply up to its values: the reply's
    // client id becomes the message's, a server exception is raised, the names are read.
    void dispatch();

private:
    std::shared_ptr<BinMessage> message_;
    std::shared_ptr<TROTransportChannel> channel_;
    std::string serviceName_;
};

// --- the proxy classes of interface identifiers ---

using ProxyFactory = std::shared_ptr<IROService> (*)(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel);

// An interface has one proxy class: registering the same factory again is harmless, another
// factory for an identifier registered already is refused (std::logic_error) and the first stays.
void registerProxyClass(const QUuid& iid, ProxyFactory factory);
void unregisterProxyClass(const QUuid& iid);
// nullptr when none is registered.
ProxyFactory findProxyClass(const QUuid& iid);
// Constructs the registered proxy class of `iid` on the message and channel; raises
// NoProxyClassError when none is registered.
std::shared_ptr<IROService> createProxy(const QUuid& iid, std::shared_ptr<BinMessage> message,
                                        std::shared_ptr<TROTransportChannel> channel);

}  // namespace veltrane::remoting
