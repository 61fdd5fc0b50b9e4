// A large block written for the first time costs a page fault per 2 MiB, not per 4 KiB, where the
// system gives huge pages on request: a fresh buffer of a compressed body's size, and a vector's
// block, whose first page the allocator has written its header into before the block is advised.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/os/block_cache.h"

#include "page_faults.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace veltrane::remoting;

namespace {

bool hugePagesOnRequest() {
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray mode = f.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

// Whether every page the bytes lie on is in memory.
bool everyPageResident(const char* data, qsizetype size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size);
    std::vector<unsigned char> pages((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) return false;
    return std::all_of(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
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
    // Each case once uncounted: the first call of a function faults its code in.
    for (const Case& c : cases) c.makeAndWrite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = pageFaultsOfThisThread();
        c.makeAndWrite();
        // The allocator's header (one 4 KiB page, made part of a huge page afterwards), then the
        // block's second and third 2 MiB: 3 faults, where 4 KiB pages took 1,075.
        EXPECT_EQ(pageFaultsOfThisThread() - before, 3);
    }
}

// A large message's blocks given back (os::LargeBlocks) serve the next large message: its buffers
// are the kept blocks, still in memory, so they are written again without a page fault, where a
// fresh block faulted in every page (the system zeroing each) or every huge page. (Counting this
// thread's faults instead also counted the allocator's and the system's own, now and then one
// under load.)
TEST(LargeBlocks, ABlockGivenBackIsWrittenAgainWithoutAFault) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);  // as the server sets it
    constexpr qsizetype kSize = 4400000;
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
    };
    const Case cases[] = {
        {"a buffer", [] { return bufferWithRoom(0, kSize); }},
        {"a buffer with room in front", [] { return bufferWithRoom(64, kSize); }},
        {"a reply's block reserved at its announced size",
         [] {
             QByteArray reply;
             reserveHuge(reply, kSize);
             reply.resize(kSize);
             return reply;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        veltrane::os::LargeBlocks::clear();
        QByteArray first = c.make();
        std::memset(first.data(), 7, static_cast<std::size_t>(first.size()));
        const char* const written = first.constData();
        veltrane::os::LargeBlocks::giveBack(std::move(first));
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 1u);
        // the kept block is still in memory: written again, it faults nowhere
        EXPECT_TRUE(everyPageResident(written, kSize));

        QByteArray second = c.make();
        EXPECT_EQ(second.constData(), written) << "the next message's buffer is the kept block";
        std::memset(second.data(), 9, static_cast<std::size_t>(second.size()));
        EXPECT_EQ(second.size(), kSize);
        EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 0u);
    }
    veltrane::os::LargeBlocks::clear();
}

TEST(LargeBlocks, ASharedBlockIsNotKeptAndAFarLargerOneNotTakenForASmallBuffer) {
    veltrane::os::LargeBlocks::clear();
    // shared: the other holder's bytes stay as they are
    QByteArray a = bufferWithRoom(0, 4400000);
    std::memset(a.data(), 7, static_cast<std::size_t>(a.size()));
    const QByteArray other = a;
    veltrane::os::LargeBlocks::giveBack(std::move(a));
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 0u);
    QByteArray b = bufferWithRoom(0, 4400000);
    std::memset(b.data(), 9, static_cast<std::size_t>(b.size()));
    EXPECT_NE(b.constData(), other.constData());
    EXPECT_EQ(other.count('\x07'), 4400000);

    // a block of 40 MB kept is left for a large message, not taken for one of 2 MB
    QByteArray large = bufferWithRoom(0, 40000000);
    veltrane::os::LargeBlocks::giveBack(std::move(large));
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 1u);
    const QByteArray small = bufferWithRoom(0, 2000000);
    EXPECT_EQ(small.size(), 2000000);
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 1u);
    EXPECT_EQ(veltrane::os::LargeBlocks::take(30000000).capacity() >= 30000000, true);
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 0u);
}

// Kept blocks are bounded: the oldest go first.
TEST(LargeBlocks, TheOldestBlocksGoWhenTheCacheIsFull) {
    veltrane::os::LargeBlocks::clear();
    std::vector<QByteArray> made;
    std::vector<const char*> blocks;
    for (std::size_t i = 0; i < veltrane::os::LargeBlocks::kMostBlocks + 2; ++i) {
        made.push_back(bufferWithRoom(0, 2000000));
        blocks.push_back(made.back().constData());
    }
    for (QByteArray& b : made) veltrane::os::LargeBlocks::giveBack(std::move(b));
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), veltrane::os::LargeBlocks::kMostBlocks);
    // the two given back first are gone; the others are taken oldest first
    std::vector<const char*> taken;
    while (veltrane::os::LargeBlocks::blocksKept() > 0) taken.push_back(veltrane::os::LargeBlocks::take(2000000).constData());
    EXPECT_EQ(taken, std::vector<const char*>(blocks.begin() + 2, blocks.end()));
    veltrane::os::LargeBlocks::clear();
    EXPECT_EQ(veltrane::os::LargeBlocks::bytesKept(), 0);
}

// The client reading large replies one after the other: the second reply's body is inflated into
// the block the first one's body left when it was released, which is still in memory (written
// again without a page fault).
TEST(LargeBlocks, ALargeReplyInflatesIntoTheBlockOfTheOneBeforeIt) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    veltrane::os::LargeBlocks::clear();
    QByteArray rows(6000000, '\0');
    for (qsizetype i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>("0123456789,;ABCDEF"[(i * 7 + i / 13) % 18]);
    BinMessage out;
    out.startReply("RSVRService", "AS_GetRecords");
    // as a data packet travels: a byte array in a Variant stream, whose length the reader sizes the body from
    out.writeBinary(Binary(variantToStream(Variant::fromBytes(rows))));
    const QByteArray wire = out.encode();
    ASSERT_TRUE(wire[5] & 1) << "compressed";

    BinMessage in;
    in.decode(wire);
    const QByteArray first = in.body();  // a copy
    in.releaseBody();
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 1u);

    // The kept block is in memory as the first reply left it: every page of it resident, so
    // writing it again faults nowhere.
    {
        QByteArray kept = veltrane::os::LargeBlocks::take(first.size());
        ASSERT_FALSE(kept.isNull()) << "the first reply's block is kept for the next";
        EXPECT_TRUE(everyPageResident(kept.constData(), first.size()));
        veltrane::os::LargeBlocks::giveBack(std::move(kept));
        ASSERT_EQ(veltrane::os::LargeBlocks::blocksKept(), 1u);
    }
    in.decode(wire);
    EXPECT_EQ(in.body(), first);
    EXPECT_EQ(veltrane::os::LargeBlocks::blocksKept(), 0u);
}
