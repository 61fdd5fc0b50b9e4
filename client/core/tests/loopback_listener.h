#pragma once
// A listening TCP socket on a free port of the loopback address, for the tests' stand-in servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace veltrane::testing {

// The socket (listening, backlog 8), its port in `port`.
inline int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace veltrane::testing
