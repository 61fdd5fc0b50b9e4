#pragma once
// ServiceDispatcher: the server's side of every call. It reads a request message, finds the
// method by service and method name (without regard to case) in the generated dispatch table,
// reads the in and var values into the method's call class (calls.h), runs the handler registered
// for that class and writes the reply from it. Any error becomes a server exception reply
// (message kind 1); a method without a handler answers "<Service>.<Method>: not supported".
// The reply always carries the request's client id.
//
//   ServiceDispatcher d;
//   d.on<LoginService::Login>([](CallContext& ctx, LoginService::Login& call) {
//       call.Result = true;
//       call.LoginReturn = std::make_unique<TLoginReturn>();  // var: what the reply carries
//       call.MoveOne = false;                                  // out
//   });
//   d.on<AppServer::AS_GetRecords>(...);   // once for every data-provider service; ctx.service names it
//   QByteArray reply = d.dispatch(requestBytes);
//
// Handlers are set up before the server starts; dispatch() may then run on several threads at
// once (each call has its own messages and call object).

#include "veltrane/services/server/calls.h"

#include <QByteArray>
#include <QUuid>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrane::services::server {

// What a handler knows of the call besides its values.
struct CallContext {
    QUuid clientId;       // the request's client id (the session id after login)
    std::string service;  // the names as the request carried them
    std::string method;
    const catalogue::Method* info = nullptr;
};

// An error a handler raises to answer with a server exception of a given class; any other
// std::exception answers with the class "Exception" and its what().
class ServiceError : public std::runtime_error {
public:
    ServiceError(std::string className, const std::string& message);
    const std::string& className() const { return className_; }

private:
    std::string className_;
};

class NotSupportedError : public ServiceError {
public:
    static constexpr std::string_view kClassName = "ENotSupported";
    NotSupportedError(std::string_view service, std::string_view method);
};

class ServiceDispatcher {
public:
    using AnyHandler = std::function<void(CallContext&, CallArgs&)>;
    using BeforeCall = std::function<void(CallContext&)>;

    static constexpr std::string_view kErrorClassName = "Exception";

    // The handler of the call class M (a class of calls.h).
    template <class M>
    void on(std::function<void(CallContext&, M&)> handler) {
        static_assert(std::is_base_of_v<CallArgs, M>);
        handlers_[M::kSlot] = [h = std::move(handler)](CallContext& context, CallArgs& call) { h(context, static_cast<M&>(call)); };
    }
    // Runs for every call without a handler of its own; without it such calls are not supported.
    void setFallback(AnyHandler handler) { fallback_ = std::move(handler); }
    // Runs before every handler (a session check, for example); what it raises is the reply.
    void setBeforeCall(BeforeCall check) { beforeCall_ = std::move(check); }

    // One whole request message in, one whole reply message out. Never raises.
    QByteArray dispatch(const QByteArray& request) const;

    // The table entry of a service and method name (without regard to case); nullptr when none.
    static const DispatchEntry* find(std::string_view service, std::string_view method);

private:
    std::array<AnyHandler, kSlotCount> handlers_;
    AnyHandler fallback_;
    BeforeCall beforeCall_;
};

}  // namespace veltrane::services::server
