// Malformed input: every broken message ends in the reader's own error, never past the end.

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

// Gives the zlib stream of the bytes, in the same format the compressed body of a message carries,
// so a row can cut it short or let it outgrow the limit.
QByteArray deflated(const QByteArray& plain) {
    // The worst case for this input, so the stream fits even where the bytes don't compress.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
              static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
    // compress2 has replaced size with the length it wrote; without the cut, zero bytes would
    // trail the stream.
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// A complete header of 28 bytes (5 + 1 + 1 + 5 + 16) whose byte 5, the one after the signature,
// marks the body as compressed. It has to stay above kHeaders: objects of one source file are
// initialised in the order they are defined, and that table's rows are built from this one.
const QByteArray kHeaderCompressed = bytes("'RO107' 01 00 0000000000 00000000000000000000000000000000");

// --- the header and the body's compression ---

struct HeaderCase {
    // Becomes the test's name, so it must be unique within the table and hold only letters, digits
    // and underscores.
    const char* name;
    QByteArray message;
    // Compared with what() as a whole, so a change of wording in the reader has to be made here
    // too.
    const char* error;
};

// Input shorter than a signature is judged by what is there: "ro" already differs from "RO107" and
// is foreign, while "RO1" and an empty message agree with it as far as they go and count as cut.
// The compressed rows fail in three ways: no usable stream, a stream cut after 6 bytes, and a good
// stream of 70,000 bytes against the test's limit of 65,536.
const HeaderCase kHeaders[] = {
    {"EncryptedOnTheOtherSide", bytes("'roroc' 00 00 0000000000 00000000000000000000000000000000"),
     "Invalid binary header. It seems that encryption is active on the other side of the communication, but not "
     "locally?"},
    {"OtherVersion", bytes("'RO108' 00 00 0000000000 00000000000000000000000000000000"),
     "Invalid binary header. Either incompatible or not a binary message."},
    {"LowerCaseSignature", bytes("'ro107' 00 00 0000000000 00000000000000000000000000000000"),
     "Invalid binary header. Either incompatible or not a binary message."},
    {"AnHtmlPage", QByteArray("<html><body>502 Bad Gateway</body></html>"),
     "Invalid binary header. Either incompatible or not a binary message."},
    {"ShortAndForeign", QByteArray("ro"), "Invalid binary header. Either incompatible or not a binary message."},
    {"Empty", QByteArray(), "Unexpected end of stream."},
    {"SignatureCut", QByteArray("RO1"), "Unexpected end of stream."},
    {"HeaderCut", bytes("'RO107' 00 00 0000000000 0011"), "Unexpected end of stream."},
    {"CompressedGarbage", kHeaderCompressed + QByteArray("not a zlib stream"), "The message body could not be decompressed."},
    {"CompressedButEmpty", kHeaderCompressed, "The message body could not be decompressed."},
    {"CompressedStreamCut", kHeaderCompressed + deflated(QByteArray(5000, 'x')).left(6), "The message body could not be decompressed."},
    {"CompressedBeyondTheLimit", kHeaderCompressed + deflated(QByteArray(70000, 'x')), "The message body inflates beyond 65536 bytes."},
};

class BadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BadHeader, FailsWithTheSpecifiedError) {
    BinMessage m;
    // Set before decode, which inflates the body at once; the number is also part of the error
    // text in CompressedBeyondTheLimit.
    m.setMaxBodySize(65536);
    try {
        m.decode(GetParam().message);
        // Records the failure without throwing, so the check after the block still runs. An
        // exception of another type isn't caught here and fails the test by itself.
        ADD_FAILURE() << "no error";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // A refused message leaves no body behind, also where the stream was good and only too long.
    EXPECT_EQ(m.bodySize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Decode, BadHeader, ::testing::ValuesIn(kHeaders), [](const auto& info) { return std::string(info.param.name); });

// The limit is inclusive: 65,536 bytes pass under a limit of 65,536, where the table above has
// 70,000 refused.
TEST(Decode, ABodyUpToTheLimitInflates) {
    BinMessage m;
    m.setMaxBodySize(65536);
    m.decode(kHeaderCompressed + deflated(QByteArray(65536, 'x')));
    EXPECT_EQ(m.bodySize(), 65536);
}

// --- values ---

struct ValueCase {
    const char* name;
    // In the notation of bytes(): hex digits, and text in single quotes. An empty string stands
    // for a reply that ends right after its names.
    const char* values;  // after the names
    // What it returns is dropped; the row is about the exception alone.
    std::function<void(BinMessage&)> read;
    const char* error;
};

// Numbers lie low byte first, so 05000000 is 5. A wide string's length counts units of two bytes:
// 2 is too many for the two bytes 4100. An array in a Variant gives its low and high bound, and
// the count is high - low + 1: bounds 5 and 0 make -4, and -2147483648 to 2147483647 make
// 4294967296, which only a 64-bit sum reports correctly. Counts are held against the bytes left
// before items are read: two strings need at least 8 bytes for their lengths, and 4 are there.
const ValueCase kValues[] = {
    {"StringPastTheEnd", "05000000 'abc'", [](BinMessage& m) { m.readString(); }, "Invalid string length (5)."},
    {"StringNegative", "FFFFFFFF 'abc'", [](BinMessage& m) { m.readString(); }, "Invalid string length (-1)."},
    {"StringHuge", "FFFFFF7F", [](BinMessage& m) { m.readString(); }, "Invalid string length (2147483647)."},
    {"StringEndsInsideLength", "0300", [](BinMessage& m) { m.readString(); }, "Unexpected end of stream."},
    {"WideStringPastTheEnd", "02000000 4100", [](BinMessage& m) { m.readWideString(); }, "Invalid string length (2)."},
    {"WideStringNegative", "FEFFFFFF", [](BinMessage& m) { m.readWideString(); }, "Invalid string length (-2)."},
    {"WideStringHuge", "FFFFFF7F 41004200", [](BinMessage& m) { m.readWideString(); }, "Invalid string length (2147483647)."},
    {"BinaryPastTheEnd", "01 03000000 'ab'", [](BinMessage& m) { m.readBinary(); }, "Invalid string length (3)."},
    {"BinaryNegative", "01 F6FFFFFF", [](BinMessage& m) { m.readBinary(); }, "Invalid string length (-10)."},
    {"BinaryMissing", "", [](BinMessage& m) { m.readBinary(); }, "Unexpected end of stream."},
    {"IntegerCut", "010000", [](BinMessage& m) { m.readInteger(); }, "Unexpected end of stream."},
    {"Int64Cut", "01000000 000000", [](BinMessage& m) { m.readInt64(); }, "Unexpected end of stream."},
    {"DoubleCut", "00", [](BinMessage& m) { m.readDouble(); }, "Unexpected end of stream."},
    {"BooleanCut", "01", [](BinMessage& m) { m.readBoolean(); }, "Unexpected end of stream."},
    {"VariantCodeCut", "0300", [](BinMessage& m) { m.readVariant(); }, "Unexpected end of stream."},
    {"VariantIntegerCut", "03000000 0100", [](BinMessage& m) { m.readVariant(); }, "Unexpected end of stream."},
    {"VariantStringPastTheEnd", "00010000 09000000 'ab'", [](BinMessage& m) { m.readVariant(); }, "Invalid string length (9)."},
    {"VariantWideStringPastTheEnd", "08000000 09000000 'ab'", [](BinMessage& m) { m.readVariant(); }, "Invalid string length (9)."},
    {"ByteArrayHuge", "11200000 FFFFFF7F", [](BinMessage& m) { m.readVariant(); }, "Invalid string length (2147483647)."},
    {"ByteArrayNegative", "11200000 FFFFFFFF", [](BinMessage& m) { m.readVariant(); }, "Invalid string length (-1)."},
    {"VariantArrayHuge", "0C200000 00000080 FFFFFF7F", [](BinMessage& m) { m.readVariant(); }, "Invalid array count (4294967296)."},
    {"VariantArrayMoreItemsThanBytes", "03200000 00000000 02000000 03000000 01000000", [](BinMessage& m) { m.readVariant(); },
     "Invalid array count (3)."},
    {"VariantArrayNegativeCount", "0C200000 05000000 00000000", [](BinMessage& m) { m.readVariant(); }, "Invalid array count (-4)."},
    {"NestedVariantArray", "0C200000 00000000 00000000 03200000 00000000 00000000 03000000 01000000",
     [](BinMessage& m) { m.readVariant(); }, "Variant Array DimCount must be 1 but is 2"},
    {"ByteArrayInsideAnArray", "0C200000 00000000 00000000 11200000 01000000 41", [](BinMessage& m) { m.readVariant(); },
     "Variant Array DimCount must be 1 but is 2"},
    {"UnsupportedBoolean", "0B000000 FFFF", [](BinMessage& m) { m.readVariant(); }, "Unsupported variant type 11."},
    {"UnsupportedArrayOfNothing", "00200000 00000000 00000000", [](BinMessage& m) { m.readVariant(); }, "Unsupported variant type 8192."},
    {"UnsupportedByReference", "03400000 01000000", [](BinMessage& m) { m.readVariant(); }, "Unsupported variant type 16387."},
    {"ArrayElementOfUnknownType", "0C200000 00000000 00000000 09000000", [](BinMessage& m) { m.readVariant(); },
     "Unsupported variant type 9."},
    {"ClassNamePastTheEnd", "01 20000000 'TProv'", [](BinMessage& m) { m.readStruct<TProviderSql>(); }, "Invalid string length (32)."},
    {"StructureFieldPastTheEnd", "01 0C000000 'TProviderSql' 00000000 10000000", [](BinMessage& m) { m.readStruct<TProviderSql>(); },
     "Invalid string length (16)."},
    {"ArrayCountHuge", "01 FFFFFF7F", [](BinMessage& m) { m.readArray<TDataArrayA>(); }, "Invalid array count (2147483647)."},
    {"ArrayCountNegative", "01 FFFFFFFF", [](BinMessage& m) { m.readArray<TDataArrayEx>(); }, "Invalid array count (-1)."},
    {"StringArrayMoreItemsThanBytes", "01 02000000 00000000", [](BinMessage& m) { m.readArray<TSqlArrayEx>(); },
     "Invalid array count (2)."},
    {"ArrayItemPastTheEnd", "01 01000000 05000000 'ab'", [](BinMessage& m) { m.readArray<TSqlArrayEx>(); }, "Invalid string length (5)."},
    {"ArrayCountCut", "01 0100", [](BinMessage& m) { m.readArray<TDataArrayA>(); }, "Unexpected end of stream."},
};

class BadValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BadValue, FailsWithTheSpecifiedError) {
    BinMessage m;
    m.decode(testbytes::replyWith(bytes(GetParam().values)));
    // The values follow the two names in the body, so the names must be read first to bring the
    // reader to the row's bytes.
    m.readNames();
    const qsizetype size = m.bodySize();
    try {
        GetParam().read(m);
        ADD_FAILURE() << "no error";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // Even after the error the reader stands within the body: a length that was refused has not
    // moved it past the end.
    EXPECT_LE(m.readPosition(), size);
}

INSTANTIATE_TEST_SUITE_P(Read, BadValue, ::testing::ValuesIn(kValues), [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    // The whole body, names included, since here the names themselves are broken.
    QByteArray body;
    const char* error;
};

// In the first row 01010000 is 257 and all 257 bytes do follow, so it is the cap on a name's
// length that refuses it, not the end of the body. The other rows run into the end or give a
// negative length.
const NameCase kNames[] = {
    {"ServiceNameOver256", bytes("01010000") + QByteArray(257, 'S') + bytes("01000000 'M'"), "Invalid string length (257)."},
    {"MethodNamePastTheEnd", bytes("01000000 'S' 08000000 'Meth'"), "Invalid string length (8)."},
    {"MethodNameNegative", bytes("01000000 'S' FFFFFFFF"), "Invalid string length (-1)."},
    {"NoMethodName", bytes("01000000 'S'"), "Unexpected end of stream."},
};

class BadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BadNames, AreRefused) {
    BinMessage m;
    // Byte 5 is 00 here, so the body is taken as it stands, without inflating.
    m.decode(bytes("'RO107' 00 00 0000000000 00000000000000000000000000000000") + GetParam().body);
    try {
        m.readNames();
        ADD_FAILURE() << "no error";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(Read, BadNames, ::testing::ValuesIn(kNames), [](const auto& info) { return std::string(info.param.name); });

// The other side of ServiceNameOver256: the cap itself is still allowed, both when written and
// when read back.
TEST(Read, ANameOf256BytesIsAccepted) {
    BinMessage m;
    m.startReply(std::string(256, 'S'), "M");
    BinMessage r;
    r.decode(m.encode());
    EXPECT_EQ(r.readNames().service.size(), 256u);
}

// --- a valid reply with every kind of value, cut at every byte ---

QByteArray everyKindOfReply(bool compressed) {
    // The order and types of these writes are the ones readEveryKind reads; a value added here
    // needs its read at the same place there.
    BinMessage m;
    m.setUseCompression(compressed);
    m.startReply("OperService", "GetProviderData");
    m.writeBoolean(true);
    m.writeInteger(42);
    m.writeInt64(-5);
    m.writeDouble(2.5);
    m.writeString("GBK");
    m.writeWideString("wide");
    m.writeVariant(Variant::null());
    m.writeVariant(Variant::fromArray(varVariant, {Variant::fromInteger(1), Variant::fromWideString("二")}));
    m.writeVariant(Variant::fromBytes("packet"));
    // A missing binary, which must read back as no value, next to one that is present.
    m.writeBinary(std::nullopt);
    m.writeBinary(QByteArray("bin"));
    TStructSaveData s;
    s.ProviderName = "P";
    s.Delta = variantToStream(Variant::fromBytes("delta"));
    m.writeStruct(&s);
    TDataArrayEx packets;
    packets.Add() = variantToStream(Variant::fromBytes("rows"));
    // An entry without a value still counts: the reader expects 2 packets.
    packets.Add() = std::nullopt;
    m.writeArray(&packets);
    TDataArrayA queries;
    queries.Add().sSql = "select";
    m.writeArray(&queries);
    TSqlArrayEx texts;
    texts.Add("a");
    m.writeArray(&texts);
    // Written last because readEveryKind doesn't read it; in the compressed reply it stays behind
    // as unread bytes.
    if (compressed) m.writeString(QByteArray(4096, 'z'));  // reach the compression threshold
    return m.encode();
}

// The checks in here don't throw, so on a cut reply the values ahead of the cut are still compared
// before the reader's error ends the call.
void readEveryKind(BinMessage& m) {
    m.readReplyHeader();
    EXPECT_TRUE(m.readBoolean());
    EXPECT_EQ(m.readInteger(), 42);
    EXPECT_EQ(m.readInt64(), -5);
    EXPECT_EQ(m.readDouble(), 2.5);
    EXPECT_EQ(m.readString(), "GBK");
    EXPECT_EQ(m.readWideString(), "wide");
    EXPECT_TRUE(m.readVariant().isNull());
    EXPECT_EQ(m.readVariant().items().size(), 2u);
    EXPECT_EQ(m.readVariant().bytes(), "packet");
    EXPECT_FALSE(m.readBinary());
    EXPECT_EQ(m.readBinary(), Binary(QByteArray("bin")));
    EXPECT_EQ(m.readStruct<TStructSaveData>()->ProviderName, "P");
    EXPECT_EQ(m.readArray<TDataArrayEx>()->count(), 2);
    EXPECT_EQ(m.readArray<TDataArrayA>()->GetItems(0)->sSql, "select");
    EXPECT_EQ(m.readArray<TSqlArrayEx>()->GetItems(0), "a");
}

TEST(Truncated, AtEveryByteOfAValidReply) {
    const QByteArray full = everyKindOfReply(false);
    {
        BinMessage m;
        m.decode(full);
        readEveryKind(m);
        // The loop below rests on this: as reading uses up the last byte, every shorter copy must
        // fail. With a byte left unread, the longest cut would be read whole.
        EXPECT_EQ(m.remaining(), 0);
    }
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A copy of exactly `cut` bytes, so that a read past the end would leave the buffer.
        std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(cut) + 1]);
        std::memcpy(data.get(), full.constData(), static_cast<std::size_t>(cut));
        // Declared outside the try block so that its position can be checked after the error.
        BinMessage m;
        try {
            m.decode(data.get(), cut);
            readEveryKind(m);
            // Only the three errors caught below are accepted; anything else thrown leaves the
            // test and fails it.
            ADD_FAILURE() << "a cut reply was read whole";
        } catch (const EndOfStreamError&) {
        } catch (const InvalidStringLengthError&) {
        } catch (const InvalidArrayCountError&) {
        }
        EXPECT_LE(m.readPosition(), m.bodySize());
    }
}

TEST(Truncated, AtEveryByteOfACompressedReply) {
    const QByteArray full = everyKindOfReply(true);
    // Without this a reply that stayed uncompressed would reach the loop, whose expected errors
    // hold for a compressed body only.
    ASSERT_EQ(full[5], 1);
    {
        BinMessage m;
        m.decode(full);
        readEveryKind(m);
    }
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        BinMessage m;
        // Decode alone must fail, since it inflates the whole body before a value is read. A cut
        // at exactly kHeaderSize leaves a compressed message with an empty body, and a cut of the
        // last byte only shortens the checksum that ends a zlib stream; both are compression
        // errors.
        if (cut < BinMessage::kHeaderSize) EXPECT_THROW(m.decode(full.left(cut)), EndOfStreamError);
        else EXPECT_THROW(m.decode(full.left(cut)), CompressionError);
    }
}

}  // namespace
