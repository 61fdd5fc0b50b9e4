// A large block written for the first time costs a page fault per 2 MiB, not per 4 KiB, where the
// system gives huge pages on request: a fresh buffer of a compressed body's size, and a vector's
// block, whose first page the allocator has written its header into before the block is advised.

#include "veltrane/remoting/buffers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace veltrane::remoting;

namespace {

bool hugePagesOnRequest() {
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray mode = f.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

long faultsOfThisThread() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

}  // namespace

TEST(HugePages, AFreshLargeBlockFaultsOncePerHugePage) {
    if (!hugePagesOnRequest()) GTEST_SKIP() << "this system gives no huge pages on request";
    // As the server sets it: every block from 1 MiB on that the heap cannot give from memory freed
    // before is mapped for itself, and given back when freed (this program frees nothing else).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    struct Case {
        const char* name;
        std::function<void()> makeAndWrite;
    };
    const Case cases[] = {
        {"a buffer of 4,400,000 bytes",
         [] {
             QByteArray b = bufferWithRoom(0, 4400000);
             std::memset(b.data(), 7, static_cast<std::size_t>(b.size()));
         }},
        {"a buffer of 4,400,000 bytes with room in front",
         [] {
             QByteArray b = bufferWithRoom(64, 4400000);
             std::memset(b.data(), 7, static_cast<std::size_t>(b.size()));
         }},
        {"a vector of 600,000 numbers",
         [] {
             std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> v;
             v.reserve(600000);
             for (std::uint64_t i = 0; i < 600000; ++i) v.push_back(i);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = faultsOfThisThread();
        c.makeAndWrite();
        // The allocator's header (one 4 KiB page, made part of a huge page afterwards), then the
        // block's second and third 2 MiB: 3 faults, where 4 KiB pages took 1,075.
        EXPECT_EQ(faultsOfThisThread() - before, 3);
    }
}
