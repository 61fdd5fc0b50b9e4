#pragma once
// Server events: a sink is an interface whose methods the server calls on a client. The server's
// side writes an event message (kind 2, the sink's name in the place of the service name, the
// event's name in the place of the method name, then the parameters in declared order); the
// client's side (an invoker) reads such a message and calls the sink's method on a target.
//
// The client declares the sinks, registers their writers and invokers and has no event receiver:
// it never polls for events, so no invoker ever runs in the program.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"

#include <QUuid>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane::remoting {

// The base of every event sink interface.
class IROEventSink {
public:
    virtual ~IROEventSink() = default;

protected:
    IROEventSink() = default;
};

// Writes the event messages of one sink.
class TROEventWriter {
public:
    virtual ~TROEventWriter() = default;
    virtual std::string_view sinkName() const = 0;
};

// Reads the event messages of one sink and calls the target's method.
class TROEventInvoker {
public:
    virtual ~TROEventInvoker() = default;
    virtual std::string_view sinkName() const = 0;
    // Reads the parameters of `event` from the message (positioned after the names) and calls
    // the event on `target`, which must implement the sink; what was read is freed afterwards,
    // also when the event raises. An unknown event or a target of another sink raises
    // UnknownEventError.
    virtual void invoke(BinMessage& message, std::string_view event, IROEventSink& target) = 0;
};

class UnknownEventError : public RemotingError {
public:
    UnknownEventError(std::string_view sink, std::string_view event);
};

using EventWriterFactory = std::unique_ptr<TROEventWriter> (*)();
using EventInvokerFactory = std::unique_ptr<TROEventInvoker> (*)();

// Writers are registered under the sink interface's identifier, invokers under the sink's name
// (matched without regard to case). Registering again replaces.
void registerEventWriter(const QUuid& sinkIid, EventWriterFactory factory);
void unregisterEventWriter(const QUuid& sinkIid);
EventWriterFactory findEventWriter(const QUuid& sinkIid);
void registerEventInvoker(std::string_view sinkName, EventInvokerFactory factory);
void unregisterEventInvoker(std::string_view sinkName);
EventInvokerFactory findEventInvoker(std::string_view sinkName);

}  // namespace veltrane::remoting
