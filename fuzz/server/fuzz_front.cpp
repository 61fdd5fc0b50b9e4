// The HTTP front on arbitrary bytes: each input is sent on one loopback connection whose sending side
// then closes, and whatever the front answers is read until it closes. Nothing may crash or hang; an
// answer is one or more replies that begin as HTTP/1.1 replies do.

#include "../../server/src/httpfront.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace veltrane::server;

namespace {

struct Front {
    HttpFront front;
    int port = 0;
    Front()
        : front(
              [] {
                  HttpLimits limits;
                  limits.maxBodyBytes = 1 << 16;
                  limits.maxHeaderBytes = 4096;
                  limits.headerSeconds = 2;
                  limits.bodySeconds = 2;
                  limits.idleSeconds = 2;
                  return limits;
              }(),
              2,
              [](HttpRequest& req) {
                  HttpResponse r;
                  r.contentType = "application/binary";
                  r.body = QByteArray::number(req.body.size()) + " " + QByteArray::fromStdString(req.path);
                  return r;
              },
              [](const std::string&) {}) {
        port = front.bind("127.0.0.1", 0);
        front.start();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Front f;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(f.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    std::string answer;
    char buf[65536];
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;  // refused and closed
        // Reads what comes meanwhile, so that neither side waits for the other.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, n > 0 ? 0 : 10) > 0) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            answer.append(buf, static_cast<size_t>(r));
        }
    }
    ::shutdown(fd, SHUT_WR);
    // The front closes the connection once it has answered what it could read: within its time
    // limits at most, else it hangs.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) std::abort();
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        answer.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) std::abort();
    return 0;
}
