// The frame: header, client id, compression from 4096 bytes, one call at a time.

#include "testbytes.h"
#include "batchtypes.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace veltrane::remoting;
using namespace batchtypes;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// All sixteen bytes differ, so a swapped or misplaced byte shows up in the golden text.
const QUuid kId("{00112233-4455-6677-8899-AABBCCDDEEFF}");

TEST(Frame, RequestGoldenBytes) {
    BinMessage m;
    m.setClientId(kId);
    m.startRequest("OperLibrary", "OperService", "GetProviderData");
    TDataArrayA queries;
    TProviderSql& q = queries.Add();
    q.ProviderName = "DSP_PickData";
    q.sSql = "select 1";
    // On the wire the element carries its class name ahead of its field values, which follow in
    // the order ProviderName, sSql.
    m.writeArray(&queries);
    EXPECT_EQ(m.library(), "OperLibrary");  // the library literal does not travel
    // The first three fields of the id are written little-endian (00112233 becomes 33221100), the
    // last eight bytes in reading order.
    EXPECT_EQ(hex(m.encode()), golden("'RO107' 00 00 0000000000 33221100 5544 7766 8899AABBCCDDEEFF"
                                      " 0B000000 'OperService' 0F000000 'GetProviderData'"
                                      " 01 01000000 01 0C000000 'TProviderSql' 0C000000 'DSP_PickData' 08000000 'select 1'"));
}

TEST(Frame, ReplyAdoptsTheClientIdAndReadsTheNames) {
    BinMessage m;
    m.decode(
        bytes("'RO107' 00 00 0000000000 33221100 5544 7766 8899AABBCCDDEEFF"
              " 0B000000 'OperService' 17000000 'GetProviderDataResponse'"));
    // The message began with a random id of its own; decode replaced it with the one from the
    // header.
    EXPECT_EQ(m.clientId(), kId);
    EXPECT_EQ(m.kind(), MessageKind::Message);
    MessageNames names = m.readReplyHeader();
    EXPECT_EQ(names.service, "OperService");
    EXPECT_EQ(names.method, "GetProviderDataResponse");
    // A method without result and without var or out parameters reads only the names.
    EXPECT_EQ(m.remaining(), 0);
}

TEST(Frame, EveryMessageGetsItsOwnRandomClientId) {
    BinMessage a, b;
    EXPECT_FALSE(a.clientId().isNull());
    EXPECT_NE(a.clientId(), b.clientId());
}

TEST(Frame, SessionIdTextBecomesTheClientId) {
    BinMessage m;
    m.setClientId(QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")));
    m.startRequest("", "S", "M");
    // The id starts at offset 12, after 5 signature bytes, the compression byte, the kind byte and
    // 5 zero bytes, and is 16 bytes long. The lower-case text gives the same bytes as kId.
    EXPECT_EQ(hex(m.encode().mid(12, 16)), golden("33221100 5544 7766 8899AABBCCDDEEFF"));
}

struct SizeCase {
    const char* name;
    // Size before compression, with the two names included.
    qsizetype bodySize;
    bool useCompression;
    bool compressed;
};

const SizeCase kSizes[] = {
    {"Body4095TravelsPlain", 4095, true, false},
    {"Body4096IsCompressed", 4096, true, true},
    {"LargeBodyIsCompressed", 100000, true, true},
    {"CompressionOff", 100000, false, false},
    {"EmptyNames", 8, true, false},
};

class BodySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BodySize, CompressesFrom4096Bytes) {
    BinMessage m;
    m.setUseCompression(GetParam().useCompression);
    m.startReply("", "");  // 8 bytes of names
    // The 12 bytes taken off are the 8 bytes of the two empty names and the 4-byte length of this
    // string: for 4096 it holds 4084 characters. The 8-byte case writes nothing more.
    if (GetParam().bodySize > 8) m.writeString(QByteArray(GetParam().bodySize - 12, 'x'));
    ASSERT_EQ(m.bodySize(), GetParam().bodySize);
    QByteArray wire = m.encode();
    // Byte 5, right after the signature, tells the reader whether the body is compressed.
    EXPECT_EQ(wire[5], GetParam().compressed ? 1 : 0);
    QByteArray body = wire.mid(BinMessage::kHeaderSize);
    if (GetParam().compressed) {
        uLongf size = static_cast<uLongf>(GetParam().bodySize);
        QByteArray plain(GetParam().bodySize, '\0');
        // Unpacking with zlib directly checks the format on its own; a round trip through encode
        // and decode alone would miss a mistake that both share. size goes in as the room
        // available and comes out as the length unpacked.
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
                             static_cast<uLong>(body.size())),
                  Z_OK);
        EXPECT_EQ(plain, m.body());
        EXPECT_LT(body.size(), GetParam().bodySize);
    } else {
        EXPECT_EQ(body, m.body());
    }
    BinMessage r;
    // The receiver needs no setting of its own: r is left at its defaults and still reads both
    // plain and compressed bodies.
    r.decode(wire);
    EXPECT_EQ(r.body(), m.body());
}

INSTANTIATE_TEST_SUITE_P(Frame, BodySize, ::testing::ValuesIn(kSizes), [](const auto& info) { return std::string(info.param.name); });

// A large body is packed in pieces on several threads; whatever the number of threads and the
// level, one zlib stream comes out that zlib itself reads back, about as small as one piece gives.
struct PiecesCase {
    int threads;
    int level;
};

class LargeBody : public ::testing::TestWithParam<PiecesCase> {
protected:
    // Both settings are static and would carry over into later tests. TearDown also runs after a
    // failed ASSERT has left the test body. Level -1 is zlib's own default.
    void TearDown() override {
        BinMessage::setCompressionThreads(0);
        BinMessage::setDefaultCompressionLevel(-1);
    }
};

TEST_P(LargeBody, PackedInPiecesIsOneZlibStream) {
    BinMessage::setDefaultCompressionLevel(GetParam().level);
    BinMessage m;
    m.startReply("", "");
    QByteArray rows;
    // A fixed seed gives the same rows on each run. The multiplication wraps modulo 2^32, which is
    // well defined for an unsigned type.
    std::uint32_t seed = 7;
    // The rows end up at least 12345 bytes longer than twice kPiecesFrom; the last row may
    // overshoot that a little.
    while (rows.size() < BinMessage::kPiecesFrom * 2 + 12345) {
        seed = seed * 1103515245u + 12345u;
        rows += "row " + QByteArray::number(seed % 100000) + ";material " + QByteArray::number((seed >> 8) % 977) + ";unit m3;price " +
                QByteArray::number((seed >> 4) % 10000) + ".50|";
    }
    m.writeString(rows);
    const QByteArray plain = m.body();

    // The size made with one thread is the yardstick for the check further down. encode leaves the
    // body as it is, so the same message can be packed again with the other thread count.
    BinMessage::setCompressionThreads(1);
    const qsizetype onePiece = m.encode().size();
    BinMessage::setCompressionThreads(GetParam().threads);
    const QByteArray wire = m.encode();
    ASSERT_EQ(wire[5], 1);
    const QByteArray body = wire.mid(BinMessage::kHeaderSize);
    uLongf size = static_cast<uLongf>(plain.size());
    QByteArray unpacked(plain.size(), '\0');
    // uncompress succeeds only on a complete stream whose Adler-32 checksum matches, so the joined
    // pieces need one header, one end and a checksum over the whole body.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
                         static_cast<uLong>(body.size())),
              Z_OK);
    EXPECT_EQ(static_cast<qsizetype>(size), plain.size());
    EXPECT_TRUE(unpacked == plain);
    // Packing in pieces may cost up to a tenth: if one piece gives 100000 bytes, the result must
    // stay below 110000.
    EXPECT_LT(wire.size(), onePiece + onePiece / 10);
    BinMessage r;
    r.decode(wire);
    EXPECT_TRUE(r.body() == plain);
}

INSTANTIATE_TEST_SUITE_P(Frame, LargeBody, ::testing::Values(PiecesCase{2, 1}, PiecesCase{3, 6}, PiecesCase{4, 1}, PiecesCase{4, 9}),
                         [](const auto& info) {
                             // The names must be unique within the suite; two cases share four
                             // threads, and the level tells them apart, as in Threads4Level1 and
                             // Threads4Level9.
                             return "Threads" + std::to_string(info.param.threads) + "Level" + std::to_string(info.param.level);
                         });

TEST(Frame, StartRequestDropsThePreviousBody) {
    BinMessage m;
    m.startRequest("L", "S", "M");
    m.writeInteger(1);
    // Starting again must clear both the old names and the integer, or they would stand before or
    // after the new names in the body.
    m.startRequest("L", "S", "N");
    EXPECT_EQ(hex(m.body()), golden("01000000 'S' 01000000 'N'"));
    EXPECT_EQ(m.kind(), MessageKind::Message);
}

TEST(Frame, TheBodyIsReleasedAfterACallWhetherItSucceededOrFailed) {
    BinMessage m;
    {
        // The release happens when the scope ends, so the body is still there for the calls within
        // it.
        BodyReleaser release(m);
        m.startRequest("L", "S", "M");
        m.writeString(QByteArray(10000, 'x'));
        // encode returns its own bytes before decode replaces the body, so one message can serve
        // as both writer and reader.
        m.decode(m.encode());
        m.readNames();
    }
    EXPECT_EQ(m.bodySize(), 0);
    try {
        BodyReleaser release(m);
        // The string announces 5 bytes but only 2 follow, so readString throws. Unwinding destroys
        // the releaser before the handler is entered, and the body is gone on the failure path
        // too.
        m.decode(testbytes::replyWith(bytes("05000000 'ab'")));
        m.readNames();
        m.readString();
    } catch (const InvalidStringLengthError&) {
    }
    EXPECT_EQ(m.bodySize(), 0);
}

TEST(Frame, AFailedDecodeKeepsTheClientIdAndHoldsNoBody) {
    BinMessage m;
    m.setClientId(kId);
    m.startRequest("L", "S", "M");
    // Byte 5 says compressed, but the text is no zlib stream. The id of all FF in this header must
    // not be taken over, since the body behind it could not be unpacked; the body of the earlier
    // request must not remain either.
    QByteArray other = bytes("'RO107' 01 00 0000000000 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF 'garbage'");
    EXPECT_THROW(m.decode(other), CompressionError);
    EXPECT_EQ(m.clientId(), kId);
    EXPECT_EQ(m.bodySize(), 0);
}

}  // namespace
