// A data packet crosses the message, the envelope and the Variant stream without being copied: a
// large Binary with room in front becomes the reply's own block, a large Binary read from a
// message and a large byte array read from a stream share the block they came in, and an
// envelope opens in place. The bytes are always those of the copying path.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/variant.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace veltrane::remoting;

namespace {

// A stream of `size` bytes (a pattern that compresses) with `room` free bytes in front and a few
// after, as the server's packet writer leaves them.
QByteArray streamWithRoom(qsizetype room, qsizetype size) {
    QByteArray b = bufferWithRoom(room, size + 64);
    b.truncate(size);
    for (qsizetype i = 0; i < size; ++i) b.data()[i] = static_cast<char>((i * 7) % 251);
    return b;
}

QByteArray body(const QByteArray& message) { return message.mid(BinMessage::kHeaderSize); }

bool inside(const char* p, const QByteArray& block) { return p >= block.constData() && p < block.constData() + block.size(); }

QByteArray replyWithBinary(Binary&& result, bool moved) {
    BinMessage m;
    m.setUseCompression(false);
    m.startReply("SPService", "GetRecordFromPage");
    if (moved) m.writeBinary(std::move(result));
    else m.writeBinary(static_cast<const Binary&>(result));
    m.writeInteger(100000);
    return m.encode();
}

TEST(NoCopy, ALargeBinaryWithRoomBecomesTheMessageBlockWithTheSameBytes) {
    for (qsizetype size : {qsizetype(70000), qsizetype(1) << 20}) {
        SCOPED_TRACE(size);
        Binary moved = streamWithRoom(512, size);
        const char* payload = moved->constData();
        Binary copied = QByteArray(moved->constData(), moved->size());
        const QByteArray a = replyWithBinary(std::move(moved), true);
        const QByteArray b = replyWithBinary(std::move(copied), false);
        EXPECT_EQ(body(a), body(b));
        EXPECT_TRUE(inside(payload, a)) << "the payload was copied";
        EXPECT_FALSE(moved.has_value() && !moved->isEmpty());
    }
}

TEST(NoCopy, WithoutRoomOrWhenSmallTheBinaryIsCopied) {
    Binary noRoom = QByteArray(100000, 'x');
    const char* p = noRoom->constData();
    const QByteArray a = replyWithBinary(std::move(noRoom), true);
    EXPECT_FALSE(inside(p, a));
    Binary small = streamWithRoom(512, 100);
    Binary smallCopy = QByteArray(small->constData(), small->size());
    EXPECT_EQ(body(replyWithBinary(std::move(small), true)), body(replyWithBinary(std::move(smallCopy), false)));
}

TEST(NoCopy, ALargeBinaryReadFromAMessageSharesItsBlockAndOutlivesIt) {
    const QByteArray wire = replyWithBinary(streamWithRoom(0, 200000), false);
    Binary read;
    {
        BinMessage m;
        m.decode(wire);
        m.readReplyHeader();
        read = m.readBinary();
        EXPECT_EQ(m.readInteger(), 100000);
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(inside(read->constData(), wire));
    EXPECT_EQ(*read, streamWithRoom(0, 200000));
    QByteArray changed = *read;  // a writer gets its own copy
    changed[0] = 'z';
    EXPECT_EQ(wire.indexOf(changed.left(16)), -1);
}

// A save's change packets come as byte-array Variants of the request: a large one shares the
// message's block and outlives the message; a small one, or another Variant, is read as before.
TEST(NoCopy, ALargeByteArrayVariantReadFromAMessageSharesItsBlock) {
    const struct {
        Variant value;
        bool shared;
    } cases[] = {
        {Variant::fromBytes(streamWithRoom(0, 200000)), true},
        {Variant::fromBytes(streamWithRoom(0, 1000)), false},
        {Variant::fromInt64(7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.isByteArray() ? c.value.bytes().size() : -1);
        BinMessage out;
        out.setUseCompression(false);
        out.startReply("OperService", "SaveMasterDetail");
        out.writeVariant(c.value);
        out.writeInteger(100000);
        const QByteArray wire = out.encode();
        Variant read;
        {
            BinMessage m;
            m.decode(wire);
            m.readReplyHeader();
            read = m.readVariant();
            EXPECT_EQ(m.readInteger(), 100000);
        }
        EXPECT_EQ(variantToStream(read), variantToStream(c.value));
        if (read.isByteArray()) {
            EXPECT_EQ(inside(read.bytes().constData(), wire), c.shared);
        }
    }
    // An array that announces more than the message holds is refused as before.
    BinMessage out;
    out.setUseCompression(false);
    out.startReply("OperService", "SaveMasterDetail");
    out.writeVariant(Variant::fromBytes(streamWithRoom(0, 200000)));
    const QByteArray wire = out.encode();
    BinMessage m;
    m.decode(wire.left(wire.size() - 1));
    m.readReplyHeader();
    EXPECT_THROW(m.readVariant(), std::exception);
}

TEST(NoCopy, APacketInAVariantStreamSharesTheStreamsBlock) {
    const QByteArray packet = streamWithRoom(0, 100000);
    const QByteArray stream = variantToStream(Variant::fromBytes(packet));
    const Variant v = variantFromStream(stream);
    EXPECT_EQ(v.bytes(), packet);
    EXPECT_TRUE(inside(v.bytes().constData(), stream));
    // A stream that announces more than it holds is refused as before.
    QByteArray cut = stream.left(stream.size() - 1);
    EXPECT_THROW(variantFromStream(cut), RemotingError);
}

TEST(NoCopy, ACompressedReplyWithAPacketInflatesToTheSameBody) {
    for (qsizetype size : {qsizetype(5000), qsizetype(300000), qsizetype(3) << 20}) {
        SCOPED_TRACE(size);
        BinMessage out;
        out.startReply("RSVRService", "AS_GetRecords");
        out.writeInteger(7);
        out.writeBinary(Binary(variantToStream(Variant::fromBytes(streamWithRoom(0, size)))));
        out.writeString("tail");
        const QByteArray wire = out.encode();
        ASSERT_TRUE(wire[5] & 1) << "compressed";
        BinMessage in;
        in.decode(wire);
        EXPECT_EQ(in.body(), out.body());
        // What zlib itself makes of the stream.
        QByteArray z(out.bodySize(), '\0');
        uLongf n = static_cast<uLongf>(z.size());
        ASSERT_EQ(
            uncompress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(wire.constData() + BinMessage::kHeaderSize),
                       static_cast<uLong>(wire.size() - BinMessage::kHeaderSize)),
            Z_OK);
        EXPECT_EQ(z, out.body());
    }
}

TEST(NoCopy, AnEnvelopeOpensInPlace) {
    const Envelope e(ChannelKeys::kDefaultReceiveKey);
    for (qsizetype size : {qsizetype(0), qsizetype(3), qsizetype(8), qsizetype(100001)}) {
        SCOPED_TRACE(size);
        const QByteArray message = streamWithRoom(0, size);
        QByteArray sealed = e.seal(message);
        EXPECT_EQ(e.open(sealed), message);
        sealed.detach();
        const char* block = sealed.constData();
        const QByteArray opened = e.open(std::move(sealed));
        EXPECT_EQ(opened, message);
        // The message stands after the time stamp, the nonce and its length.
        if (size > 0) EXPECT_EQ(opened.constData(), block + Envelope::kHeaderSize + 8 + Envelope::kNonceSize + 4);
    }
    QByteArray sealed = e.seal("abc");
    sealed[sealed.size() - 1] = static_cast<char>(sealed[sealed.size() - 1] ^ 1);
    EXPECT_THROW(e.open(std::move(sealed)), EnvelopeError);
}

}  // namespace
