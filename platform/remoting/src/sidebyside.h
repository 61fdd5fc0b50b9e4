#pragma once
// Work on a large message split into pieces that run side by side: the compression of a large
// body and the deciphering of a large envelope.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace veltrane::remoting::detail {

// How many pieces a large message is split into: the machine's cores, at most 4.
inline int sideBySidePieces() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4); }

// Runs job(0) … job(n - 1) side by side and returns when all have ended: job 0 on the calling
// thread, the others on threads of their own, or on the calling thread when no thread can be had.
// A job reports its failure through its own state; it does not throw.
template <typename Job>
void runSideBySide(std::size_t n, Job&& job) {
    std::vector<std::thread> threads(n);
    for (std::size_t i = 1; i < n; ++i) {
        try {
            threads[i] = std::thread([&job, i] { job(i); });
        } catch (const std::system_error&) {
            job(i);
        }
    }
    if (n > 0) job(std::size_t{0});
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

}  // namespace veltrane::remoting::detail
