#pragma once
// TROTransportChannel: what carries an encoded request message to the server and brings the
// encoded reply back. Proxies and data connections know only this interface; the HTTP channel
// (libcurl, with the Blowfish envelope) and the in-memory channel of the tests implement it.
//
// A channel takes the bytes of a whole message as BinMessage::encode() made them and returns
// the bytes of the whole reply, which BinMessage::decode() reads. Anything the channel wraps
// around them on the way (encryption, HTTP) it removes again before it returns. A channel never
// retries a failed request by itself: the caller decides.
//
// Thread use: one call at a time per message, but a channel may be shared by several messages;
// busy() tells whether a request is in flight on it.

#include "veltrane/remoting/errors.h"

#include <QByteArray>
#include <atomic>
#include <functional>

namespace veltrane::remoting {

// No reply arrived: no connection, a refused or failed request, a time-out. Channels raise this
// class or a class derived from it; a reply that arrived but cannot be read raises the message's
// own errors instead.
class TransportError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

class TROTransportChannel {
public:
    static constexpr int kDefaultTimeout = 300000;  // milliseconds

    virtual ~TROTransportChannel() = default;

    // Sends one encoded request and returns the encoded reply. The channel counts as busy from
    // the start of the call to its end, also when it fails.
    QByteArray dispatch(const QByteArray& request);

    // True while at least one request is in flight on this channel.
    bool busy() const { return inFlight_.load() > 0; }

    // Time-out of one request, in milliseconds.
    int timeout() const { return timeout_.load(); }
    virtual void setTimeout(int milliseconds) { timeout_.store(milliseconds); }

protected:
    TROTransportChannel() = default;
    TROTransportChannel(const TROTransportChannel&) = delete;
    TROTransportChannel& operator=(const TROTransportChannel&) = delete;

    // The transport itself: sends the bytes and returns the reply's bytes, or raises
    // TransportError.
    virtual QByteArray transmit(const QByteArray& request) = 0;

private:
    std::atomic<int> inFlight_{0};
    std::atomic<int> timeout_{kDefaultTimeout};
};

// A channel that hands the request to a function in the same process: the tests' transport, with
// the server's dispatch as the function.
class TROLocalChannel : public TROTransportChannel {
public:
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    explicit TROLocalChannel(Handler handler) : handler_(std::move(handler)) {}

protected:
    QByteArray transmit(const QByteArray& request) override;

private:
    Handler handler_;
};

}  // namespace veltrane::remoting
