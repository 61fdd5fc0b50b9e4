#pragma once
// The server's HTTP/1.1 front, a connection loop on Boost.Asio: each connection is a Beast
// tcp_stream on one of the contexts (one a core; a new one goes to a context serving no call). A
// context's thread reads its connections and serves one call at a time as it comes, on the thread
// that read it; a call that finds its context serving, or no place free, is served by a worker,
// which sends the reply and begins the next read itself. A call that lasts wakes the context's
// second thread, which reads its other connections meanwhile. A connection is not read while its
// request is served. An idle connection, one that sends its header or body slowly, or one whose
// Content-Length promises more than it sends therefore holds no worker: it waits for its bytes
// until its time limit ends. The bytes read are parsed by Boost.Beast's request parser (its header
// and body limits, chunks and trailers); what is the front's own is the time limits of a header
// and a body (408), the caps on connections, the receiving room, the bound on waiting replies and
// the shares of the workers.
//
// Limits, and what a client meets at each:
// - a declared body (Content-Length, or a chunk size) above maxBodyBytes: 413 at once, before the
//   body, and the connection closes;
// - a Content-Length that is not a decimal number the parser keeps ("-1", "12abc", two that
//   differ, one beyond 64 bits), a chunk that cannot be read, a request line that cannot be read
//   (also a version other than HTTP/1.0 and 1.1), a header field that cannot be read, lines that
//   end in a bare line feed: 400, and the connection closes;
// - a header block above maxHeaderBytes, or more than 100 fields: 431; a transfer coding other
//   than chunked alone: 501;
// - a header not complete headerSeconds after the connection opened (or after its first byte, on a
//   kept-alive connection), a body not complete bodySeconds after its header: 408, and the
//   connection closes;
// - a kept-alive connection without a new request for idleSeconds: closed without a word;
// - a body above 1 MiB while the large bodies being received already hold maxReceivingBytes: 503,
//   and the connection closes;
// - more than maxConnectionsPerAddress connections from one address, or maxConnections in all: the
//   connection of that address (or of any) that has waited longest without a request at a worker is
//   closed to make room; when every one is being served the new connection is closed at once.
// - a chunk's size line or a chunked body's trailer above maxHeaderBytes: 431;
// - an HTTP/1.0 request without "Connection: keep-alive": answered, and the connection closes.
// A reply a client does not read is dropped after writeSeconds without progress; the replies being
// made (their packets' blocks, reckoned with their compressed and sealed forms) and those waiting for their
// readers stay within maxWaitingReplyBytes all together, process-wide (see reply_room.h: the
// address that holds the most waiting drops its oldest first, then a reply being made waits or is
// refused; a small reply never waits). One address is served by at most three quarters of the workers at once (and one
// place more for a caller of it with no call being served, see setCallers). The
// connections of every front of the process together stay 128 below the descriptor limit.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane::server {

struct HttpLimits {
    std::int64_t maxBodyBytes = std::int64_t(32) << 20;
    std::size_t maxHeaderBytes = 16384;
    int headerSeconds = 10;
    int bodySeconds = 60;
    int idleSeconds = 5;
    int writeSeconds = 60;
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 64;
    std::int64_t maxReceivingBytes = std::int64_t(512) << 20;     // large bodies (above 1 MiB) being received at once
    std::int64_t maxWaitingReplyBytes = std::int64_t(256) << 20;  // replies being made and not taken yet by their clients, at once
};

struct HttpRequest {
    std::string method;
    std::string path;         // without the query, percent escapes decoded
    std::string query;        // what follows the path's "?", as sent
    std::string contentType;  // the Content-Type field, as sent
    std::string peer;         // "address:port"
    int socket = -1;          // the connection's, open while the handler runs
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    QByteArray body;
};

class HttpFront {
public:
    // handler: runs on a worker for each complete request. log: one line for each request the front
    // refuses itself ("peer METHOD path HTTP status").
    using Handler = std::function<HttpResponse(HttpRequest&)>;
    using Log = std::function<void(const std::string&)>;
    HttpFront(HttpLimits limits, int workers, Handler handler, Log log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on host:port (0: any free port) and returns the port. A port another program (or
    // another server) listens on is an error: "Cannot listen on HOST:PORT: the address is in use."
    // (with a purpose, "Cannot listen for PURPOSE on ...").
    int bind(const std::string& host, int port, const std::string& purpose = {});
    // Who sent a request ("" when it cannot tell; asked only of a request that waits at its address's
    // share, on no worker) and whether that caller has a call being served. With both, an address at
    // its share of the workers gets one place more, at a time, for the lone waiting request of a caller
    // with no call being served.
    // Set before start().
    using CallerOf = std::function<std::string(const HttpRequest&)>;
    using CallerIdle = std::function<bool(const std::string& caller)>;
    void setCallers(CallerOf of, CallerIdle idle);
    // Starts the watcher and the workers (bind() first).
    void start();
    // Stops accepting, lets the workers finish the requests they hold, closes every connection.
    void stop();
    bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A path or query item with its %XX escapes decoded (and "+" as a blank, for query and form items).
std::string percentDecoded(std::string_view s, bool plusIsBlank = false);

// "HOST:PORT: reason" of a socket that cannot listen, for messages.
std::string listenFailure(const std::string& host, int port, int error);

}  // namespace veltrane::server
