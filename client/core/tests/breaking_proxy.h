#pragma once
// A TCP proxy on a loopback port for the end-to-end tests: it forwards every connection to the
// server and, once armed, cuts the connection it is serving in the first reply that arrives after
// the bytes it carried (both ways) passed a mark: half of that piece of the reply goes through,
// then the connection drops. The server has then done the call whose reply the client loses: a
// break in the network in the middle of a transfer. It cuts once per arming. (A request cut on its
// way out is sent again by the HTTP library on a fresh connection, so it would not show.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veltrane::test {

class BreakingProxy {
public:
    explicit BreakingProxy(int serverPort) : serverPort_(serverPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
            throw std::runtime_error("proxy cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~BreakingProxy() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
        for (std::thread& t : workers_) t.join();
    }

    int port() const { return port_; }
    // Cuts the connection once the bytes carried from now on pass `bytes`.
    void armCut(std::int64_t bytes) {
        carried_ = 0;
        cutAt_ = bytes;
    }
    int cuts() const { return cuts_.load(); }

private:
    void run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(upstream);
            return;
        }
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<char> buf(65536);
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        bool open = true;
        while (open && !stop_) {
            if (::poll(fds, 2, 100) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
                if (n <= 0) {
                    open = false;
                    break;
                }
                const std::int64_t cut = cutAt_.load();
                const std::int64_t carried = carried_.fetch_add(n) + n;
                if (cut > 0 && i == 1 && carried > cut) {
                    cutAt_ = 0;
                    ++cuts_;
                    // Half of what arrived goes through, then the connection drops.
                    (void)!::write(fds[1 - i].fd, buf.data(), static_cast<std::size_t>(n / 2));
                    open = false;
                    break;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(fds[1 - i].fd, buf.data() + done, static_cast<std::size_t>(n - done));
                    if (w <= 0) {
                        open = false;
                        break;
                    }
                    done += w;
                }
            }
        }
        ::close(client);
        ::close(upstream);
    }

    int serverPort_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> cutAt_{0};
    std::atomic<std::int64_t> carried_{0};
    std::atomic<int> cuts_{0};
    std::thread thread_;
    std::vector<std::thread> workers_;
};

}  // namespace veltrane::test
