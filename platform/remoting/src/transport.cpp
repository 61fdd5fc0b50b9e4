/*
 * Counts the requests under way around transmit, and lets a local channel answer by calling its
 * handler directly.
 */
#include "veltrane/remoting/transport.h"

namespace veltrane::remoting {

QByteArray TROTransportChannel::dispatch(const QByteArray& request) {
    struct InFlight {
        std::atomic<int>& count;
        explicit InFlight(std::atomic<int>& c) : count(c) { ++count; }
        // Also runs when transmit throws, so a failed request does not stay counted.
        ~InFlight() { --count; }
    } inFlight(inFlight_);
    return transmit(request);
}

QByteArray TROLocalChannel::transmit(const QByteArray& request) {
    if (!handler_) throw TransportError("The local channel has no server.");
    return handler_(request);
}

}  // namespace veltrane::remoting
