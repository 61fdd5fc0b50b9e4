// Ranges of a body compressed while the body is still being written: encode() strings them into
// one zlib stream that zlib itself reads back as the very body, whether the ranges run on to the
// end of the body or leave gaps, and it compresses the body itself when a range's bytes (or the
// bytes before it that its matches may reach) changed after it was compressed, when the ranges
// belong to another block, or when they were handed over for an earlier message.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/deflateahead.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace veltrane::remoting;

namespace {

constexpr qsizetype kFront = 1024;
constexpr qsizetype kMiB = qsizetype(1) << 20;

// Rows of text a data packet could hold, different for every seed.
QByteArray rowsOf(qsizetype size, std::uint32_t seed) {
    QByteArray out = bufferWithRoom(kFront, size);
    char* w = out.data();
    qsizetype at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const QByteArray row = "row " + QByteArray::number(seed % 100000) + ";material " + QByteArray::number((seed >> 8) % 977) +
                               ";unit m3;price " + QByteArray::number((seed >> 4) % 10000) + ".50|";
        const qsizetype n = std::min(row.size(), size - at);
        std::memcpy(w + at, row.constData(), static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

struct Range {
    qsizetype from;
    qsizetype size;
};

// Hands the ranges of the block to be compressed ahead, the bytes from `stable` on being final,
// and waits until they are.
void compressAhead(DeflateAhead& ahead, const QByteArray& block, const std::vector<Range>& ranges, qsizetype stable = 0) {
    for (const Range& r : ranges) ahead.add(block.constData() + r.from, r.size, r.from - stable);
    if (!ranges.empty()) {
        EXPECT_EQ(ahead.ranges(), ahead.enabled() ? ranges.size() : 0u);
    }
}

// The message that carries the block as a reply's stream, as the server writes it.
void carry(BinMessage& m, QByteArray block) {
    m.startReply("RSVRService", "AS_GetRecords");
    m.writeInteger(7);
    Binary stream(std::move(block));
    m.writeBinary(std::move(stream));
    ASSERT_FALSE(stream.has_value()) << "the block was not adopted in place";
}

// The body of an encoded message, inflated by zlib's own uncompress().
QByteArray inflatedByZlib(const QByteArray& wire, qsizetype size) {
    EXPECT_EQ(wire[5], 1);
    QByteArray plain(size, '\0');
    uLongf n = static_cast<uLongf>(size);
    const int rc = uncompress(reinterpret_cast<Bytef*>(plain.data()), &n,
                              reinterpret_cast<const Bytef*>(wire.constData()) + BinMessage::kHeaderSize,
                              static_cast<uLong>(wire.size() - BinMessage::kHeaderSize));
    EXPECT_EQ(rc, Z_OK);
    plain.truncate(static_cast<qsizetype>(n));
    return plain;
}

// Encodes the message that carries the block: its body and its wire bytes, once checked that the
// encoding reused `reused` ranges compressed ahead and that zlib inflates the wire to the body.
struct Encoded {
    QByteArray body, wire;
};
Encoded encodeCarrying(QByteArray block, std::size_t reused) {
    BinMessage m;
    carry(m, std::move(block));
    Encoded out{m.body(), m.encode()};
    EXPECT_EQ(DeflateAhead::reusedByLastEncode(), reused);
    EXPECT_TRUE(inflatedByZlib(out.wire, out.body.size()) == out.body);
    return out;
}

class Ahead : public ::testing::Test {
protected:
    void SetUp() override { BinMessage::setDefaultCompressionLevel(1); }
    void TearDown() override {
        BinMessage::setDefaultCompressionLevel(-1);
        BinMessage().encode();  // takes whatever a test left handed over
    }
};

struct LayoutCase {
    const char* name;
    qsizetype blockSize;
    std::vector<Range> ranges;
    int level;
};

class AheadLayouts : public Ahead, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AheadLayouts, TheRangesMakeOneZlibStreamOfTheSameBody) {
    const LayoutCase& c = GetParam();
    BinMessage::setDefaultCompressionLevel(c.level);
    QByteArray block = rowsOf(c.blockSize, 11);
    DeflateAhead ahead;
    ASSERT_TRUE(ahead.enabled());
    compressAhead(ahead, block, c.ranges);
    ahead.settle();
    ahead.handOver();
    EXPECT_EQ(ahead.ranges(), 0u);
    const auto [body, wire] = encodeCarrying(std::move(block), c.ranges.size());
    BinMessage r;
    r.decode(wire);
    EXPECT_TRUE(r.body() == body);
    // About as small as the body compressed in one go.
    BinMessage plain;
    carry(plain, rowsOf(c.blockSize, 11));
    EXPECT_LT(wire.size(), plain.encode().size() * 11 / 10);
}

const LayoutCase kLayouts[] = {
    {"OnToTheEnd", 9 * kMiB, {{0, 3 * kMiB}, {3 * kMiB, 3 * kMiB}, {6 * kMiB, 3 * kMiB}}, 1},
    {"HeadAndTailLeftOver", 9 * kMiB + 777, {{4321, 4 * kMiB}, {4321 + 4 * kMiB, 4 * kMiB}}, 1},
    {"GapsBetween", 10 * kMiB, {{100, kMiB}, {3 * kMiB, kMiB + 5}, {5 * kMiB, 10}, {6 * kMiB, 2 * kMiB}}, 1},
    {"LargeRestInPieces", 14 * kMiB, {{64 * 1024, 2 * kMiB}}, 1},
    {"DefaultLevel", 6 * kMiB, {{10, 2 * kMiB}, {10 + 2 * kMiB, 2 * kMiB}}, 6},
    {"BestLevel", 6 * kMiB, {{10, 2 * kMiB}, {10 + 2 * kMiB, 2 * kMiB}}, 9},
};

INSTANTIATE_TEST_SUITE_P(DeflateAhead, AheadLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// At the server's level a large body is compressed in pieces whatever its bytes: bytes that do not
// compress (stored blocks), texts, and a body of one repeated byte, with and without ranges
// compressed ahead; zlib reads each back as the very body, and the texts shrink as in one go.
TEST_F(Ahead, AtTheFastestLevelEveryKindOfBodyInPiecesInflatesToItself) {
    struct Case {
        const char* name;
        QByteArray (*make)(qsizetype);
        std::vector<Range> ranges;
        bool shrinks;  // to a third at most
    };
    const qsizetype size = 9 * kMiB + 123;
    auto noise = [](qsizetype n) {
        QByteArray out = bufferWithRoom(kFront, n);
        std::uint64_t x = 88172645463325252ull;
        for (qsizetype i = 0; i < n; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            out.data()[i] = static_cast<char>(x >> 24);
        }
        return out;
    };
    auto texts = [](qsizetype n) { return rowsOf(n, 5); };
    auto zeros = [](qsizetype n) {
        QByteArray out = bufferWithRoom(kFront, n);
        std::memset(out.data(), 0, static_cast<std::size_t>(n));
        return out;
    };
    const Case cases[] = {
        {"noise", noise, {}, false},
        {"noise ahead", noise, {{0, kMiB}, {kMiB, kMiB}, {5 * kMiB, 2 * kMiB}}, false},
        {"texts", texts, {}, true},
        {"texts ahead", texts, {{77, kMiB}, {77 + kMiB, kMiB}, {4 * kMiB, kMiB + 3}}, true},
        {"zeros ahead", zeros, {{0, kMiB}, {kMiB, kMiB}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray block = c.make(size);
        DeflateAhead ahead;
        compressAhead(ahead, block, c.ranges);
        ahead.settle();
        ahead.handOver();
        const auto [body, wire] = encodeCarrying(std::move(block), c.ranges.size());
        if (c.shrinks) {
            EXPECT_LT(wire.size(), body.size() / 3);
        }
    }
}

// A byte changed inside a range, or just before it where its matches may reach, after the range
// was compressed: that range is compressed anew with the body, an untouched one is used, and the
// body inflates to the changed bytes.
struct ChangeCase {
    const char* name;
    qsizetype changedAt;  // in the block
    std::size_t reused;   // of the two ranges
};

class AheadChanged : public Ahead, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(AheadChanged, TheBodyIsCompressedAsItIsNow) {
    QByteArray block = rowsOf(8 * kMiB, 5);
    DeflateAhead ahead;
    compressAhead(ahead, block, {{kMiB, 3 * kMiB}, {4 * kMiB, 3 * kMiB}}, kMiB - 40000);
    ahead.settle();
    ahead.handOver();
    block.data()[GetParam().changedAt] ^= 0x20;
    const auto [body, wire] = encodeCarrying(std::move(block), GetParam().reused);
}

INSTANTIATE_TEST_SUITE_P(DeflateAhead, AheadChanged,
                         ::testing::Values(ChangeCase{"InTheFirstRange", kMiB + 12345, 1},
                                           ChangeCase{"AtTheLastByteOfTheSecond", 7 * kMiB - 1, 1},
                                           ChangeCase{"InTheDictionaryOfTheFirst", kMiB - 100, 1},
                                           ChangeCase{"InTheFirstWhereTheSecondReachesBack", 4 * kMiB - 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes outside the ranges and outside their dictionaries may change: the head and the tail are
// compressed at encode().
TEST_F(Ahead, BytesOutsideTheRangesMayChange) {
    QByteArray block = rowsOf(8 * kMiB, 9);
    DeflateAhead ahead;
    compressAhead(ahead, block, {{kMiB, 2 * kMiB}}, kMiB);
    ahead.settle();
    ahead.handOver();
    block.data()[100] = 'X';       // the head, as a packet's record count is patched last
    block.data()[4 * kMiB] = 'Y';  // after the range
    const auto [body, wire] = encodeCarrying(std::move(block), 1u);
}

// Ranges handed over belong to the next encode() on the thread alone: one of another message
// ignores them, and they are gone for the message they were made for.
TEST_F(Ahead, RangesOfAnotherBlockAreIgnoredAndTakenOnce) {
    QByteArray mine = rowsOf(6 * kMiB, 1);
    {
        DeflateAhead ahead;
        compressAhead(ahead, mine, {{0, 3 * kMiB}});
        ahead.settle();
        ahead.handOver();
    }
    BinMessage other;
    carry(other, rowsOf(6 * kMiB, 2));
    const QByteArray otherBody = other.body();
    const QByteArray otherWire = other.encode();
    EXPECT_EQ(DeflateAhead::reusedByLastEncode(), 0u);
    EXPECT_TRUE(inflatedByZlib(otherWire, otherBody.size()) == otherBody);

    const auto [body, wire] = encodeCarrying(std::move(mine), 0u);
}

// Two writers hand over before one encode(): it takes the ranges of both, uses those of its own
// body and leaves out the other block's.
TEST_F(Ahead, RangesOfTwoWritersBeforeOneEncode) {
    QByteArray first = rowsOf(6 * kMiB, 12), second = rowsOf(5 * kMiB, 13);
    {
        DeflateAhead a, b;
        compressAhead(a, first, {{0, 2 * kMiB}, {2 * kMiB, 2 * kMiB}});
        compressAhead(b, second, {{0, 2 * kMiB}});
        a.settle();
        b.settle();
        a.handOver();
        b.handOver();
    }
    const auto [body, wire] = encodeCarrying(std::move(first), 2u);
}

// A small reply, an exception or a message without compression takes the ranges and leaves them.
TEST_F(Ahead, AMessageThatIsNotCompressedDropsTheRanges) {
    QByteArray block = rowsOf(5 * kMiB, 3);
    DeflateAhead ahead;
    compressAhead(ahead, block, {{0, 2 * kMiB}});
    ahead.settle();
    ahead.handOver();
    BinMessage failure;
    failure.writeException("EServerError", "The result is larger than the 10 bytes one reply may carry.");
    const QByteArray small = failure.encode();
    EXPECT_EQ(small[5], 0);
    const auto [body, wire] = encodeCarrying(std::move(block), 0u);
}

// Ranges that no worker started when the writer pauses (it moves its block, or is done) are left
// to encode(): whatever was compressed by then is used, the rest compressed with the tail.
TEST_F(Ahead, PausedRangesLeaveTheRestToEncode) {
    QByteArray block = rowsOf(12 * kMiB, 4);
    DeflateAhead ahead;
    std::vector<Range> ranges;
    for (qsizetype at = 0; at + kMiB / 2 <= 11 * kMiB; at += kMiB / 2) ranges.push_back({at, kMiB / 2});
    compressAhead(ahead, block, ranges);
    ahead.pause();
    const std::size_t kept = ahead.ranges();
    EXPECT_LE(kept, ranges.size());
    ahead.handOver();
    const auto [body, wire] = encodeCarrying(std::move(block), kept);
}

// The writer does not wait for the ranges still being compressed when it is done: encode()
// compresses the rest meanwhile and strings them in once they end, unless their bytes changed
// after the hand-over, whether the range had ended by then or not; the writer's block may be
// freed as soon as it paused, as the ranges under way compress copies of their bytes.
struct UnderWayCase {
    const char* name;
    qsizetype changedAt;  // in the block, or -1
};

class AheadUnderWay : public Ahead, public ::testing::WithParamInterface<UnderWayCase> {};

TEST_P(AheadUnderWay, RangesStillCompressingAtTheHandOver) {
    BinMessage::setDefaultCompressionLevel(6);
    QByteArray block = rowsOf(16 * kMiB, 31);
    DeflateAhead ahead;
    compressAhead(ahead, block, {{kMiB, 8 * kMiB}});
    ahead.pause();
    const std::size_t kept = ahead.ranges();
    ahead.handOver();
    if (GetParam().changedAt >= 0) block.data()[GetParam().changedAt] ^= 0x20;
    const auto [body, wire] = encodeCarrying(std::move(block), GetParam().changedAt >= 0 ? 0u : kept);
}

INSTANTIATE_TEST_SUITE_P(DeflateAhead, AheadUnderWay,
                         ::testing::Values(UnderWayCase{"Unchanged", -1}, UnderWayCase{"ChangedInside", 5 * kMiB},
                                           UnderWayCase{"ChangedInTheDictionary", kMiB - 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ahead, TheBlockMayGoOnceThePausedRangesCopiedIt) {
    QByteArray block = rowsOf(12 * kMiB, 32);
    const QByteArray same = rowsOf(12 * kMiB, 32);
    DeflateAhead ahead;
    compressAhead(ahead, block, {{0, 4 * kMiB}, {4 * kMiB, 4 * kMiB}});
    ahead.pause();
    const std::size_t kept = ahead.ranges();
    QByteArray moved = bufferWithRoom(kFront, block.size());
    std::memcpy(moved.data(), block.constData(), static_cast<std::size_t>(block.size()));
    ahead.rebase(moved.constData() - block.constData());
    std::memset(block.data(), 'Z', static_cast<std::size_t>(block.size()));  // what a freed block may hold
    block = QByteArray();
    ahead.handOver();
    const auto [body, wire] = encodeCarrying(std::move(moved), kept);
    EXPECT_TRUE(body.endsWith(same));
}

// A writer that moved its block after a pause tells where: the ranges follow it.
TEST_F(Ahead, RebasedRangesFollowTheirBlock) {
    QByteArray first = rowsOf(6 * kMiB, 8);
    DeflateAhead ahead;
    compressAhead(ahead, first, {{0, 2 * kMiB}, {2 * kMiB, 2 * kMiB}});
    ahead.pause();
    const std::size_t kept = ahead.ranges();
    EXPECT_LE(kept, 2u);
    QByteArray moved = bufferWithRoom(kFront, first.size());
    std::memcpy(moved.data(), first.constData(), static_cast<std::size_t>(first.size()));
    ahead.rebase(moved.constData() - first.constData());
    first = QByteArray();
    ahead.handOver();
    const auto [body, wire] = encodeCarrying(std::move(moved), kept);
}

TEST_F(Ahead, StoredBlocksCompressNothingAhead) {
    BinMessage::setDefaultCompressionLevel(0);
    QByteArray block = rowsOf(5 * kMiB, 6);
    DeflateAhead ahead;
    EXPECT_FALSE(ahead.enabled());
    EXPECT_FALSE(ahead.ready());
    compressAhead(ahead, block, {{0, 2 * kMiB}});
    EXPECT_EQ(ahead.ranges(), 0u);
}

// Two writers on two threads at once, each with its own message: each reply holds its own body.
TEST_F(Ahead, TwoWritersAtOnce) {
    std::vector<QByteArray> bodies(2), wires(2);
    std::vector<std::size_t> reused(2);
    auto writer = [&](int k) {
        BinMessage::setDefaultCompressionLevel(1);
        QByteArray block = rowsOf(9 * kMiB, 20 + static_cast<std::uint32_t>(k));
        DeflateAhead ahead;
        std::vector<Range> ranges;
        for (qsizetype at = 1000; at + kMiB <= 8 * kMiB; at += kMiB) ranges.push_back({at, kMiB});
        compressAhead(ahead, block, ranges, 1000);
        ahead.settle();
        ahead.handOver();
        BinMessage m;
        carry(m, std::move(block));
        bodies[k] = m.body();
        wires[k] = m.encode();
        reused[k] = DeflateAhead::reusedByLastEncode();
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(reused[k], 7u);
        EXPECT_TRUE(inflatedByZlib(wires[k], bodies[k].size()) == bodies[k]);
    }
    EXPECT_FALSE(bodies[0] == bodies[1]);
}

}  // namespace
