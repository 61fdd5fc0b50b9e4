// The reader never allocates from an announced length or count before checking it against the
// bytes that remain: the largest single allocation while reading a message stays within a small
// multiple of the message's own size, and a compressed body inflates no further than the limit.
//
// The test program replaces malloc, calloc and realloc (forwarding to glibc) to watch the
// largest request; under a sanitizer, which owns the allocator, the tests are skipped.

#include "testbytes.h"
#include "batchtypes.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANE_WATCH_MALLOC 0
#else
#define VELTRANE_WATCH_MALLOC 1
#endif

#if VELTRANE_WATCH_MALLOC
#include "malloc_watch.h"

namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_countFrom{SIZE_MAX};
std::atomic<int> g_counted{0};
}  // namespace

void noteAllocation(std::size_t n) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    if (n >= g_countFrom.load(std::memory_order_relaxed)) g_counted.fetch_add(1);
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
}
#endif

using namespace veltrane::remoting;
using namespace batchtypes;
using testbytes::bytes;

namespace {

QByteArray deflated(const QByteArray& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
              static_cast<uLong>(plain.size()), 9);
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// Reads the message and returns the largest single allocation made meanwhile.
template <class Read>
std::size_t largestAllocation(const QByteArray& message, qsizetype maxBody, Read&& read) {
#if VELTRANE_WATCH_MALLOC
    g_largest = 0;
    g_watching = true;
#endif
    try {
        BinMessage m;
        m.setMaxBodySize(maxBody);
        m.decode(message);
        m.readNames();
        read(m);
    } catch (const RemotingError&) {
    }
#if VELTRANE_WATCH_MALLOC
    g_watching = false;
    return g_largest;
#else
    return 0;
#endif
}

struct HostileCase {
    const char* name;
    const char* values;
    std::function<void(BinMessage&)> read;
};

const HostileCase kHostile[] = {
    {"StringOf2GiB", "FFFFFF7F 'abcd'", [](BinMessage& m) { m.readString(); }},
    {"WideStringOf2GiUnits", "FFFFFF7F 'abcd'", [](BinMessage& m) { m.readWideString(); }},
    {"BinaryOf2GiB", "01 FFFFFF7F 'abcd'", [](BinMessage& m) { m.readBinary(); }},
    {"ByteArrayOf2GiB", "11200000 FFFFFF7F 'abcd'", [](BinMessage& m) { m.readVariant(); }},
    {"VariantArrayOf4GiItems", "0C200000 00000080 FFFFFF7F 00000000", [](BinMessage& m) { m.readVariant(); }},
    {"StructureArrayOf2GiItems", "01 FFFFFF7F 00 00 00", [](BinMessage& m) { m.readArray<TDataArrayA>(); }},
    {"PacketArrayOf2GiItems", "01 FFFFFF7F 00 00 00", [](BinMessage& m) { m.readArray<TDataArrayEx>(); }},
    {"StringArrayOf2GiItems", "01 FFFFFF7F 00000000", [](BinMessage& m) { m.readArray<TSqlArrayEx>(); }},
    {"ClassNameOf2GiB", "01 FFFFFF7F 'TProviderSql'", [](BinMessage& m) { m.readStruct<TProviderSql>(); }},
};

class HostileLength : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileLength, AllocatesNoMoreThanTheMessageHolds) {
    if (!VELTRANE_WATCH_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc";
    QByteArray message = testbytes::replyWith(bytes(GetParam().values));
    std::size_t largest = largestAllocation(message, BinMessage::kDefaultMaxBodySize, GetParam().read);
    EXPECT_LE(largest, static_cast<std::size_t>(16 * message.size() + 1024));
}

INSTANTIATE_TEST_SUITE_P(Allocation, HostileLength, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Allocation, AnArrayOfManyNilItemsCostsAFewBytesPerItem) {
    if (!VELTRANE_WATCH_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc";
    QByteArray message = testbytes::replyWith(bytes("01 E8030000") + QByteArray(1000, '\0'));
    std::size_t largest = largestAllocation(message, BinMessage::kDefaultMaxBodySize,
                                            [](BinMessage& m) { EXPECT_EQ(m.readArray<TDataArrayA>()->count(), 1000); });
    EXPECT_LE(largest, static_cast<std::size_t>(16 * message.size() + 1024));
}

// A reply that carries a data packet announces its size in its first bytes: the body is inflated
// into one block, allocated once.
TEST(Allocation, ACompressedPacketReplyInflatesIntoOneBlock) {
    if (!VELTRANE_WATCH_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc";
    QByteArray packet(4 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < packet.size(); ++i) packet[i] = static_cast<char>((i * 13) % 97);
    BinMessage out;
    out.startReply("RSVRService", "AS_GetRecords");
    out.writeInteger(100000);
    out.writeBinary(Binary(variantToStream(Variant::fromBytes(packet))));
    const QByteArray wire = out.encode();
    g_countFrom = 1 << 20;
    g_counted = 0;
    const std::size_t largest = largestAllocation(wire, BinMessage::kDefaultMaxBodySize, [&](BinMessage& m) {
        EXPECT_EQ(m.readInteger(), 100000);
        EXPECT_EQ(variantFromStream(*m.readBinary()).bytes(), packet);
    });
    g_countFrom = SIZE_MAX;
    EXPECT_EQ(g_counted.load(), 1);
    EXPECT_LE(largest, static_cast<std::size_t>(packet.size() + 128 * 1024));
}

// A head that announces far more than the body can hold costs no more than deflate could yield.
TEST(Allocation, AnAnnouncedPacketLargerThanTheBodyIsNotBelieved) {
    if (!VELTRANE_WATCH_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc";
    const QByteArray body = bytes("0B000000 'RSVRService' 0D000000 'AS_GetRecords' 01 08000010 11200000 00000010") + QByteArray(5000, 'a');
    QByteArray wire = bytes("'RO107' 01 00 0000000000 00000000000000000000000000000000") + deflated(body);
    const std::size_t largest = largestAllocation(wire, BinMessage::kDefaultMaxBodySize, [](BinMessage& m) { m.readBinary(); });
    EXPECT_LE(largest, static_cast<std::size_t>(1032 * wire.size() + 8192));
    BinMessage m;
    m.decode(wire);
    EXPECT_EQ(m.body(), body);
}

TEST(Allocation, ACompressedBombStopsAtTheLimit) {
    if (!VELTRANE_WATCH_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc";
    QByteArray bomb = bytes("'RO107' 01 00 0000000000 00000000000000000000000000000000") + deflated(QByteArray(16 << 20, '\0'));
    ASSERT_LT(bomb.size(), 100000);
    const qsizetype limit = 1 << 20;
    std::size_t largest = largestAllocation(bomb, limit, [](BinMessage&) {});
    EXPECT_LE(largest, static_cast<std::size_t>(limit) + 64);
    BinMessage m;
    m.setMaxBodySize(limit);
    EXPECT_THROW(m.decode(bomb), CompressionError);
}

}  // namespace
