/*
 * Holds the message, channel and service name of a remote server and builds the proxy from them on
 * first use. That proxy is reused until close drops it, and the setters close first, so that the
 * next open picks up the new part.
 */
#include "veltrane/remoting/dataconnection.h"

#include <utility>

namespace veltrane::remoting {

TRODataSnapConnection::TRODataSnapConnection(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel,
                                             std::string serviceName)
    : message_(std::move(message)), channel_(std::move(channel)), serviceName_(std::move(serviceName)) {}

void TRODataSnapConnection::setMessage(std::shared_ptr<BinMessage> message) {
    close();
    message_ = std::move(message);
}

void TRODataSnapConnection::setChannel(std::shared_ptr<TROTransportChannel> channel) {
    close();
    channel_ = std::move(channel);
}

void TRODataSnapConnection::setServiceName(std::string serviceName) {
    close();
    serviceName_ = std::move(serviceName);
}

void TRODataSnapConnection::open() {
    if (appServer_) return;
    // A missing part is reported here, since the constructor and setters accept null.
    if (!message_) throw MissingComponentError("Cannot connect: No Message assigned.");
    if (!channel_) throw MissingComponentError("Cannot connect: No TransportChannel assigned.");
    appServer_ = std::make_shared<TAppServer_Proxy>(message_, channel_, serviceName_);
}

// Drops only this object's reference; a caller still holding the pointer from appServer keeps the
// old proxy alive.
void TRODataSnapConnection::close() { appServer_.reset(); }

std::shared_ptr<IAppServer> TRODataSnapConnection::appServer() {
    open();
    return appServer_;
}

TRORemoteService::TRORemoteService(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel,
                                   std::string serviceName)
    : message_(std::move(message)), channel_(std::move(channel)), serviceName_(std::move(serviceName)) {}

}  // namespace veltrane::remoting
