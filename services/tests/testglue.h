#pragma once
// Generated glue for the tests (testglue.cpp in the build tree): every proxy method called with
// the values of its call class, and the ways a proxy is obtained.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/proxy.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/services/server/calls.h"

#include <memory>
#include <string_view>
#include <vector>

namespace veltrane::services::testglue {

// Calls the method on the proxy with the call's in and var values and stores Result and the var
// and out values back into the call.
using Invoke = void (*)(remoting::IROService& proxy, server::CallArgs& call);

struct ProxyCall {
    std::string_view service;  // empty: a provider request, on any data-provider service
    std::string_view method;
    Invoke invoke;
};

const std::vector<ProxyCall>& proxyCalls();

// The service's proxy class; a plain provider-host proxy for a service without one.
std::shared_ptr<remoting::IROService> makeProxy(std::string_view service, std::shared_ptr<remoting::BinMessage> message,
                                                std::shared_ptr<remoting::TROTransportChannel> channel);
// Through the service's co-class; nullptr when it has none.
std::shared_ptr<remoting::IROService> createByCreator(std::string_view service, std::shared_ptr<remoting::BinMessage> message,
                                                      std::shared_ptr<remoting::TROTransportChannel> channel);
// A remote-service component cast to the service's interface; nullptr for a service without one.
std::shared_ptr<remoting::IROService> castComponent(std::string_view service, const remoting::TRORemoteService& component);

}  // namespace veltrane::services::testglue
