#pragma once
// TROHttpChannel: the transport channel that carries binary messages to the application server by
// HTTP POST (libcurl), enciphered with the Blowfish envelope (envelope.h).
//
// One call: the message is encoded (compressed from 4096 bytes), sealed with the send key, posted
// to the target address with "Content-Type: application/binary" and the user agent "RemObjects
// SDK", and the reply is opened with the receive key and decoded into the same message. The
// channel never retries: a failed call raises and the caller decides. The connection is kept
// open between calls.
//
// A channel serves one call at a time; busy() is true while a call is under way, and a second
// call started meanwhile (from a hook or a progress callback, or another thread) is refused with
// ChannelBusyError.

#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/transport.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace veltrane::remoting {

// A call that did not reach the server or got no usable answer.
class ChannelError : public TransportError {
public:
    using TransportError::TransportError;
};

// No complete answer within the channel's time-out.
class ChannelTimeoutError : public ChannelError {
public:
    explicit ChannelTimeoutError(int timeoutMs);
    int timeoutMs() const { return timeoutMs_; }

private:
    int timeoutMs_;
};

// The server answered with an HTTP status other than 200.
class HttpStatusError : public ChannelError {
public:
    explicit HttpStatusError(long status);
    long status() const { return status_; }

private:
    long status_;
};

// A call was started while another one was under way on the same channel.
class ChannelBusyError : public ChannelError {
public:
    ChannelBusyError();
};

struct TransferProgress {
    bool sending = true;     // true while the request goes out, false while the reply comes in
    std::int64_t done = 0;   // bytes so far
    std::int64_t total = 0;  // bytes in all (0 while unknown)
};

class TROHttpChannel : public TROTransportChannel {
public:
    static constexpr std::string_view kDefaultTargetUrl = "http://127.0.0.1:10001/BIN";
    static constexpr std::string_view kUserAgent = "RemObjects SDK";
    static constexpr std::string_view kContentType = "application/binary";
    static constexpr qsizetype kDefaultMaxReplySize = qsizetype(512) << 20;

    TROHttpChannel();
    ~TROHttpChannel() override;

    // The server's address, e.g. "http://127.0.0.1:10001/BIN" (http and https only).
    const QString& targetUrl() const { return targetUrl_; }
    void setTargetUrl(const QString& url);

    // Time-out of one whole call in milliseconds (connect, send, wait, receive); 300000 at first.
    void setTimeout(int milliseconds) override;

    // Blowfish envelope on requests and replies; on by default with the default keys.
    bool encryption() const { return encryption_; }
    void setEncryption(bool on) { encryption_ = on; }
    const ChannelKeys& keys() const { return keys_; }
    // Checks both keys first; throws EnvelopeKeyError and keeps the old keys.
    void setKeys(const ChannelKeys& keys);

    // Largest reply accepted (bytes on the wire); a longer one fails the call.
    qsizetype maxReplySize() const { return maxReplySize_; }
    void setMaxReplySize(qsizetype size) { maxReplySize_ = size; }

    // Hooks: before a request leaves and after a reply arrived (the client's idle count).
    std::function<void()> onSend;
    std::function<void()> onReceive;
    // Bytes sent and received while a call is under way.
    std::function<void(const TransferProgress&)> onProgress;

    // HTTP status of the last answer (0 when none came).
    long lastHttpStatus() const { return lastStatus_; }

protected:
    // One exchange (dispatch() runs it): seals the request when encryption is on, posts it, and
    // returns the reply opened again. With encryption on, a plain reply is returned only when it
    // is a server exception (the server could not read the request); any other plain reply is
    // refused with EnvelopeError. Raises ChannelError and its kinds.
    QByteArray transmit(const QByteArray& request) override;

private:
    QByteArray post(const QByteArray& body);

    struct Curl;
    std::unique_ptr<Curl> curl_;
    QString targetUrl_;
    bool encryption_ = true;
    ChannelKeys keys_;
    std::unique_ptr<Envelope> sealer_;  // send key
    std::unique_ptr<Envelope> opener_;  // receive key
    qsizetype maxReplySize_ = kDefaultMaxReplySize;
    bool transmitting_ = false;
    long lastStatus_ = 0;
};

// Raises a channel's time-out for a scope and sets it back afterwards, also when the scope ends
// by an exception.
class ScopedTimeout {
public:
    ScopedTimeout(TROTransportChannel& channel, int milliseconds) : channel_(channel), saved_(channel.timeout()) {
        channel.setTimeout(milliseconds);
    }
    ~ScopedTimeout() { channel_.setTimeout(saved_); }
    ScopedTimeout(const ScopedTimeout&) = delete;
    ScopedTimeout& operator=(const ScopedTimeout&) = delete;

private:
    TROTransportChannel& channel_;
    int saved_;
};

}  // namespace veltrane::remoting
