/*
 * Sends each request as an HTTP POST through libcurl, which is loaded on the first call, and
 * returns the reply's body, sealing and opening the messages when encryption is on. transmit marks
 * the channel busy and calls post, which sets up the handle, runs the transfer and turns failures
 * into exceptions. One Curl object serves all calls of a channel, so post must reset its per-call
 * state before each transfer. The libcurl callbacks leave their results in that state, and post
 * reads them after curl_easy_perform returns.
 */
#include "veltrane/remoting/httpchannel.h"

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/os/lazy_library.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace veltrane::remoting {

ChannelTimeoutError::ChannelTimeoutError(int timeoutMs)
    : ChannelError("The connection to the server timed out after " + std::to_string(timeoutMs) + " ms."), timeoutMs_(timeoutMs) {}

HttpStatusError::HttpStatusError(long status)
    : ChannelError("The server answered with HTTP status " + std::to_string(status) + "."), status_(status) {}

ChannelBusyError::ChannelBusyError() : ChannelError("The channel is busy with another request.") {}

namespace {

// libcurl and what it needs (TLS, Kerberos, LDAP, SSH: some thirty libraries, and OpenSSL's configuration) are
// loaded with a channel's first call, not before the login window.
veltrane::os::LazyLibrary& curlLibrary() {
    static veltrane::os::LazyLibrary lib({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"});
    return lib;
}

#define LIBCURL(fn) VELTRANE_LAZY_CALL(curlLibrary(), fn)

// Runs curl_global_init once per process, even when channels on several threads make their first
// call together.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { LIBCURL(curl_global_init)(CURL_GLOBAL_DEFAULT); });
}

// Clears the busy flag however the call ends.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) {
        // When this throws, the destructor does not run, so the flag set by the outer call stays
        // set. The flag is a plain bool: it catches a nested call, for instance from a progress
        // callback, and does not synchronise threads.
        if (flag) throw ChannelBusyError();
        flag = true;
    }
    ~BusyGuard() { flag = false; }
};

bool isPlainException(const QByteArray& reply) {
    // The size is tested first, so the kind byte at offset 6 is read only from a reply at least as
    // long as a header.
    return reply.size() >= BinMessage::kHeaderSize && reply.startsWith(QByteArray(BinMessage::kSignature.data(), 5)) &&
           static_cast<unsigned char>(reply[6]) == static_cast<unsigned char>(MessageKind::Exception);
}

}  // namespace

struct TROHttpChannel::Curl {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // libcurl writes here during a transfer, so the buffer must live as long as the handle may use
    // it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // State of the call under way.
    QByteArray reply;
    qsizetype maxReply = 0;
    bool tooLarge = false;
    // Points at the channel's onProgress and does not own it.
    const std::function<void(const TransferProgress&)>* progress = nullptr;
    std::exception_ptr callbackError;

    Curl() {
        // This test comes before the first LIBCURL call, because the calls that follow need the
        // loaded library.
        if (!curlLibrary().available())
            throw ChannelError("The HTTP channel could not be created: " + curlLibrary().errorString().toStdString());
        globalInit();
        easy = LIBCURL(curl_easy_init)();
        if (!easy) throw ChannelError("The HTTP channel could not be created.");
        const std::string contentType = "Content-Type: " + std::string(kContentType);
        headers = LIBCURL(curl_slist_append)(headers, contentType.c_str());
        headers = LIBCURL(curl_slist_append)(headers, "Expect:");  // no 100-continue round trip
    }
    ~Curl() {
        LIBCURL(curl_slist_free_all)(headers);
        if (easy) LIBCURL(curl_easy_cleanup)(easy);
    }

    // libcurl calls this for each chunk of the body. With maxReply at 100 and 90 bytes held, a
    // chunk of 10 is taken and one of 11 is refused; tooLarge then tells post why the transfer
    // failed.
    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Curl*>(user);
        const size_t n = size * count;
        if (self->reply.size() + static_cast<qsizetype>(n) > self->maxReply) {
            self->tooLarge = true;
            return 0;  // makes libcurl fail the transfer
        }
        if (self->reply.isEmpty()) {
            // The whole reply in one block: its size is announced before its first bytes.
            curl_off_t announced = -1;
            // Runs for the first chunk only. The size is -1 when the server announces none; a size
            // no larger than this chunk needs no reserve, and one above maxReply must not cause an
            // allocation.
            if (LIBCURL(curl_easy_getinfo)(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
                announced > static_cast<curl_off_t>(n) && announced <= static_cast<curl_off_t>(self->maxReply)) {
                // the reply's block at its announced size, on huge pages as the other large
                // fresh blocks of a message are (buffers.h)
                reserveHuge(self->reply, static_cast<qsizetype>(announced));
            }
        }
        self->reply.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static int xferinfo(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
        auto* self = static_cast<Curl*>(user);
        // Both the pointer and the function it points to may be empty; returning 0 lets the
        // transfer go on.
        if (!self->progress || !*self->progress) return 0;
        TransferProgress p;
        // Sending is reported until the first download figure appears, then receiving. A total of
        // 0 means that libcurl does not know the size.
        if (dlNow > 0 || dlTotal > 0) {
            p.sending = false;
            p.done = dlNow;
            p.total = dlTotal;
        } else {
            p.done = ulNow;
            p.total = ulTotal;
        }
        try {
            (*self->progress)(p);
        } catch (...) {
            // A C++ exception must not unwind through libcurl's C frames, so it is kept here until
            // post can rethrow it.
            self->callbackError = std::current_exception();
            return 1;  // aborts the transfer; the error is raised after it
        }
        return 0;
    }
};

// Passing the default keys through setKeys creates both envelopes, so transmit finds them even if
// no keys are set later.
TROHttpChannel::TROHttpChannel() : targetUrl_(QString::fromLatin1(kDefaultTargetUrl.data())) { setKeys(keys_); }

TROHttpChannel::~TROHttpChannel() = default;

void TROHttpChannel::setTargetUrl(const QString& url) { targetUrl_ = url; }

// A negative time becomes 0, which libcurl takes as no time limit.
void TROHttpChannel::setTimeout(int milliseconds) { TROTransportChannel::setTimeout(milliseconds < 0 ? 0 : milliseconds); }

void TROHttpChannel::setKeys(const ChannelKeys& keys) {
    // Both envelopes are built before any member changes, so if either constructor throws, the
    // channel keeps its former keys and envelopes.
    auto sealer = std::make_unique<Envelope>(keys.sendKey.toStdString());
    auto opener = std::make_unique<Envelope>(keys.receiveKey.toStdString());
    opener->setDecipherAhead(true);  // replies come from the server this channel chose
    keys_ = keys;
    sealer_ = std::move(sealer);
    opener_ = std::move(opener);
}

QByteArray TROHttpChannel::post(const QByteArray& body) {
    if (!curl_) curl_ = std::make_unique<Curl>();  // raises ChannelError when libcurl cannot be loaded
    Curl& c = *curl_;
    CURL* h = c.easy;
    c.reply.clear();
    c.tooLarge = false;
    c.maxReply = maxReplySize_;
    c.progress = &onProgress;
    c.callbackError = nullptr;
    // Emptied so that the text of an earlier failure cannot be reported for this call.
    c.errorBuffer[0] = '\0';
    lastStatus_ = 0;

    const QByteArray url = targetUrl_.toUtf8();
    LIBCURL(curl_easy_setopt)(h, CURLOPT_URL, url.constData());
    LIBCURL(curl_easy_setopt)(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: a 302 counts as a completed transfer for libcurl and ends below
    // as HttpStatusError.
    LIBCURL(curl_easy_setopt)(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // needs.
    LIBCURL(curl_easy_setopt)(h, CURLOPT_NOSIGNAL, 1L);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_TCP_NODELAY, 1L);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_USERAGENT, kUserAgent.data());
    LIBCURL(curl_easy_setopt)(h, CURLOPT_HTTPHEADER, c.headers);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_POST, 1L);
    // libcurl does not copy the body, so it must stay alive until curl_easy_perform returns. Its
    // size is given separately because binary data may contain zero bytes.
    LIBCURL(curl_easy_setopt)(h, CURLOPT_POSTFIELDS, body.constData());
    LIBCURL(curl_easy_setopt)(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    LIBCURL(curl_easy_setopt)(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout()));
    LIBCURL(curl_easy_setopt)(h, CURLOPT_WRITEFUNCTION, &Curl::write);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_WRITEDATA, &c);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_XFERINFOFUNCTION, &Curl::xferinfo);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_XFERINFODATA, &c);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_NOPROGRESS, onProgress ? 0L : 1L);
    LIBCURL(curl_easy_setopt)(h, CURLOPT_ERRORBUFFER, c.errorBuffer);

    const CURLcode rc = LIBCURL(curl_easy_perform)(h);
    LIBCURL(curl_easy_getinfo)(h, CURLINFO_RESPONSE_CODE, &lastStatus_);
    // The order matters: a throwing callback and an oversized reply also make rc an error, so
    // their own causes must be reported before the general failure.
    if (c.callbackError) std::rethrow_exception(c.callbackError);
    if (rc == CURLE_OPERATION_TIMEDOUT) throw ChannelTimeoutError(timeout());
    if (c.tooLarge) throw ChannelError("The server's reply is larger than " + std::to_string(maxReplySize_) + " bytes.");
    if (rc != CURLE_OK) {
        // libcurl may leave the buffer empty, in which case the general text for the code is used.
        std::string detail = c.errorBuffer[0] ? c.errorBuffer : LIBCURL(curl_easy_strerror)(rc);
        if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
            throw ChannelError("Could not connect to the server at " + url.toStdString() + ": " + detail);
        throw ChannelError("The connection to the server failed: " + detail);
    }
    if (lastStatus_ != 200) throw HttpStatusError(lastStatus_);
    QByteArray reply;
    // Hands the block over without a copy and leaves none of it held by the channel between calls.
    reply.swap(c.reply);
    return reply;
}

QByteArray TROHttpChannel::transmit(const QByteArray& request) {
    BusyGuard guard(transmitting_);
    // Runs before sealing and sending; onReceive runs only if post returns, so a failed transfer
    // calls onSend alone.
    if (onSend) onSend();
    QByteArray reply = post(encryption_ ? sealer_->seal(request) : request);
    if (onReceive) onReceive();
    // With encryption off the reply is returned as it came, sealed or not. With encryption on, an
    // unsealed reply passes only as an exception message, and anything else raises EnvelopeError.
    if (!encryption_ || !Envelope::isSealed(reply)) {
        if (encryption_ && !isPlainException(reply))
            throw EnvelopeError("The server's reply is not enciphered, but encryption is active here.");
        return reply;  // a plain reader reports "roroc" as encryption active on the other side
    }
    return opener_->open(std::move(reply));
}

}  // namespace veltrane::remoting
