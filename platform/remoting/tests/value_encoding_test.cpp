// Golden bytes of every value encoding, and the same bytes read back.

#include "testbytes.h"
#include "batchtypes.h"
#include "veltrane/remoting/binmessage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane::remoting;
using namespace batchtypes;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// One row drives both tests: write must produce the golden bytes, and readBack must take the same
// bytes in again. In golden, pairs of hex digits are bytes, text in single quotes stands for its
// characters and spaces only separate, so "03000000 'abc'" is seven bytes.
struct ValueCase {
    const char* name;
    std::function<void(BinMessage&)> write;
    const char* golden;
    // Has to consume the whole value and nothing more, since the test then checks that no bytes
    // remain.
    std::function<void(BinMessage&)> readBack;  // reads the value and checks it
};

// The caller owns the result. In the ProviderSql row the temporary pointer lives until the end of
// the full expression, so the raw pointer from get() stays valid throughout writeStruct.
std::unique_ptr<TProviderSql> providerSql(const char* provider, const char* sql) {
    auto p = std::make_unique<TProviderSql>();
    p->ProviderName = provider;
    p->sSql = sql;
    return p;
}

// Numbers are little-endian, so Integer -2 is FEFFFFFF. DateTime is a double counting days: noon
// on 2000-01-01 is 36526.5, or 40E1D5D000000000 with the high byte first, and its bytes go out
// reversed. Currency is an Int64 scaled by 10000: 1.2345 becomes 12345, hex 3039, written 3930 and
// six zero bytes. Lengths count bytes, except in a WideString, where they count UTF-16 units. Text
// inside a Variant of code 8 is UTF-8 with a byte length, so one Chinese character gives length 3.
const ValueCase kValueCases[] = {
    // String: the bytes as held (GBK), no terminator.
    {"StringEmpty", [](BinMessage& m) { m.writeString(""); }, "00000000", [](BinMessage& m) { EXPECT_EQ(m.readString(), QByteArray()); }},
    {"StringAscii", [](BinMessage& m) { m.writeString("abc"); }, "03000000 'abc'",
     [](BinMessage& m) { EXPECT_EQ(m.readString(), QByteArray("abc")); }},
    {"StringFromQtTextIsGbk", [](BinMessage& m) { m.writeText(QString::fromUtf8("中文")); }, "04000000 D6D0 CEC4",
     [](BinMessage& m) { EXPECT_EQ(m.readText(), QString::fromUtf8("中文")); }},
    // WideString: UTF-16 unit count, UTF-16LE.
    {"WideStringEmpty", [](BinMessage& m) { m.writeWideString(QString()); }, "00000000",
     [](BinMessage& m) { EXPECT_TRUE(m.readWideString().isEmpty()); }},
    {"WideString", [](BinMessage& m) { m.writeWideString(QString::fromUtf8("A中")); }, "02000000 4100 2D4E",
     [](BinMessage& m) { EXPECT_EQ(m.readWideString(), QString::fromUtf8("A中")); }},
    {"Integer", [](BinMessage& m) { m.writeInteger(-2); }, "FEFFFFFF", [](BinMessage& m) { EXPECT_EQ(m.readInteger(), -2); }},
    {"Int64", [](BinMessage& m) { m.writeInt64(0x0102030405060708LL); }, "0807060504030201",
     [](BinMessage& m) { EXPECT_EQ(m.readInt64(), 0x0102030405060708LL); }},
    {"Double", [](BinMessage& m) { m.writeDouble(1.5); }, "000000000000F83F", [](BinMessage& m) { EXPECT_EQ(m.readDouble(), 1.5); }},
    {"DateTime", [](BinMessage& m) { m.writeDateTime(toDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)))); }, "00000000D0D5E140",
     [](BinMessage& m) { EXPECT_EQ(fromDateTime(m.readDateTime()), QDateTime(QDate(2000, 1, 1), QTime(12, 0))); }},
    {"BooleanTrue", [](BinMessage& m) { m.writeBoolean(true); }, "01000000", [](BinMessage& m) { EXPECT_TRUE(m.readBoolean()); }},
    {"BooleanFalse", [](BinMessage& m) { m.writeBoolean(false); }, "00000000", [](BinMessage& m) { EXPECT_FALSE(m.readBoolean()); }},
    {"Enumeration", [](BinMessage& m) { m.writeEnum(2); }, "02000000", [](BinMessage& m) { EXPECT_EQ(m.readEnum(), 2); }},
    // Binary: present byte, then length and bytes.
    {"BinaryNil", [](BinMessage& m) { m.writeBinary(std::nullopt); }, "00",
     [](BinMessage& m) { EXPECT_FALSE(m.readBinary().has_value()); }},
    {"BinaryEmpty", [](BinMessage& m) { m.writeBinary(QByteArray()); }, "01 00000000",
     [](BinMessage& m) { EXPECT_EQ(m.readBinary(), Binary(QByteArray())); }},
    {"Binary", [](BinMessage& m) { m.writeBinary(QByteArray("AB")); }, "01 02000000 'AB'",
     [](BinMessage& m) { EXPECT_EQ(m.readBinary(), Binary(QByteArray("AB"))); }},
    // Variants: type code, then the value.
    {"VariantEmpty", [](BinMessage& m) { m.writeVariant(Variant()); }, "00000000",
     [](BinMessage& m) { EXPECT_TRUE(m.readVariant().isEmpty()); }},
    {"VariantNull", [](BinMessage& m) { m.writeVariant(Variant::null()); }, "01000000",
     [](BinMessage& m) { EXPECT_TRUE(m.readVariant().isNull()); }},
    {"VariantSmallint", [](BinMessage& m) { m.writeVariant(Variant::fromSmallint(-2)); }, "02000000 FEFF",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromSmallint(-2)); }},
    {"VariantInteger", [](BinMessage& m) { m.writeVariant(Variant::fromInteger(7)); }, "03000000 07000000",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromInteger(7)); }},
    {"VariantSingle", [](BinMessage& m) { m.writeVariant(Variant::fromSingle(1.5f)); }, "04000000 0000C03F",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromSingle(1.5f)); }},
    {"VariantDouble", [](BinMessage& m) { m.writeVariant(Variant::fromDouble(-1.25)); }, "05000000 000000000000F4BF",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromDouble(-1.25)); }},
    {"VariantCurrency", [](BinMessage& m) { m.writeVariant(Variant::fromCurrency(1.2345)); }, "06000000 3930000000000000",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant().currencyRaw(), 12345); }},
    {"VariantDate", [](BinMessage& m) { m.writeVariant(Variant::fromDate(36526.0)); }, "07000000 00000000C0D5E140",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromDate(36526.0)); }},
    {"VariantWideStringIsUtf8", [](BinMessage& m) { m.writeVariant(Variant::fromWideString(QString::fromUtf8("中"))); },
     "08000000 03000000 E4B8AD", [](BinMessage& m) { EXPECT_EQ(m.readVariant().wideString(), QString::fromUtf8("中")); }},
    {"VariantStringIsGbk", [](BinMessage& m) { m.writeVariant(Variant::fromString(QByteArray("\xD6\xD0"))); }, "00010000 02000000 D6D0",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant().toString(), QString::fromUtf8("中")); }},
    {"VariantByte", [](BinMessage& m) { m.writeVariant(Variant::fromByte(200)); }, "11000000 C8",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromByte(200)); }},
    {"VariantInt64", [](BinMessage& m) { m.writeVariant(Variant::fromInt64(-1)); }, "14000000 FFFFFFFFFFFFFFFF",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromInt64(-1)); }},
    {"VariantByteArray", [](BinMessage& m) { m.writeVariant(Variant::fromBytes(QByteArray("\x01\x02\x03"))); }, "11200000 03000000 010203",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant().bytes(), QByteArray("\x01\x02\x03")); }},
    {"VariantEmptyByteArray", [](BinMessage& m) { m.writeVariant(Variant::fromBytes(QByteArray())); }, "11200000 00000000",
     [](BinMessage& m) { EXPECT_EQ(m.readVariant(), Variant::fromBytes(QByteArray())); }},
    {"VariantIntegerArray",
     [](BinMessage& m) {
         // The code 03200000 is 0x2003, the element type 3 with the array bit 0x2000 set. The low
         // and high bounds follow, and then each item repeats its own type code before its value:
         // 03000000 01000000 for the first and 03000000 02000000 for the second.
         m.writeVariant(Variant::fromArray(varInteger, {Variant::fromInteger(1), Variant::fromInteger(2)}));
     },
     "03200000 00000000 01000000 03000000 01000000 03000000 02000000",
     [](BinMessage& m) {
         Variant v = m.readVariant();
         EXPECT_EQ(v.elementType(), varInteger);
         EXPECT_EQ(v.lowBound(), 0);
         // The high bound is inclusive, low bound plus count minus one: 0 + 2 - 1 = 1. By the same
         // rule an empty array starting at 0 has the high bound -1, which is the FFFFFFFF in the
         // VariantEmptyArray row.
         EXPECT_EQ(v.highBound(), 1);
         EXPECT_EQ(v.items()[1], Variant::fromInteger(2));
     }},
    {"VariantArrayOfVariantsWithLowBound1",
     [](BinMessage& m) {
         // Starting at 1, two items give the high bound 2. Items of a varVariant array may differ
         // in type: the null is its type code alone, 01000000, with no value after it, while the
         // string is code 8, length 1 and the byte of 'x'.
         m.writeVariant(Variant::fromArray(varVariant, {Variant::null(), Variant::fromWideString("x")}, 1));
     },
     "0C200000 01000000 02000000 01000000 08000000 01000000 'x'",
     [](BinMessage& m) {
         EXPECT_EQ(m.readVariant(), Variant::fromArray(varVariant, {Variant::null(), Variant::fromWideString("x")}, 1));
     }},
    {"VariantEmptyArray", [](BinMessage& m) { m.writeVariant(Variant::fromArray(varVariant, {})); }, "0C200000 00000000 FFFFFFFF",
     [](BinMessage& m) { EXPECT_TRUE(m.readVariant().items().empty()); }},
    // Structures: present byte, class name, fields in wire order.
    {"StructureNil", [](BinMessage& m) { m.writeStruct(nullptr); }, "00",
     [](BinMessage& m) { EXPECT_EQ(m.readStruct<TProviderSql>(), nullptr); }},
    {"ProviderSql", [](BinMessage& m) { m.writeStruct(providerSql("P", "S").get()); },
     "01 0C000000 'TProviderSql' 01000000 'P' 01000000 'S'",
     [](BinMessage& m) {
         auto p = m.readStruct<TProviderSql>();
         // A failed ASSERT returns from this lambda only, which is enough to keep the null pointer
         // from being dereferenced below; the calling test goes on to its own check of the
         // remaining bytes.
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->ProviderName, "P");
         EXPECT_EQ(p->sSql, "S");
     }},
    // Arrays: present byte, count, items.
    {"ArrayNil", [](BinMessage& m) { m.writeArray(nullptr); }, "00", [](BinMessage& m) { EXPECT_EQ(m.readArray<TDataArrayA>(), nullptr); }},
    {"ArrayEmpty",
     [](BinMessage& m) {
         // An array with no items is not the same as a nil one: it writes the present byte 01 and
         // a zero count, five bytes, where nil writes the single byte 00.
         TDataArrayA a;
         m.writeArray(&a);
     },
     "01 00000000",
     [](BinMessage& m) {
         auto a = m.readArray<TDataArrayA>();
         // The reader must keep that difference, giving an object with no items here and a null
         // pointer for nil.
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->count(), 0);
     }},
};

class ValueEncoding : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueEncoding, WritesGoldenBytes) {
    const ValueCase& c = GetParam();
    // Both sides are compared as hex text, so a mismatch shows up as readable bytes in the failure
    // message.
    EXPECT_EQ(hex(testbytes::valueBytes(c.write)), golden(c.golden));
}

TEST_P(ValueEncoding, ReadsGoldenBytesBackToTheEnd) {
    const ValueCase& c = GetParam();
    BinMessage m;
    // The golden bytes are wrapped in a reply because decode takes a whole message, not a bare
    // value.
    m.decode(testbytes::replyWith(bytes(c.golden)));
    // The names stand ahead of the value in the message, so they must be read before readBack can
    // start at the value's first byte.
    m.readNames();
    c.readBack(m);
    // Catches a reader that returns the right value but stops short, for instance one that leaves
    // the high bytes of a four-byte Boolean unread; the next value of a real message would then be
    // read from the wrong place.
    EXPECT_EQ(m.remaining(), 0);
}

// The row's name becomes part of the test's name, so each must be unique and made of letters and
// digits, as googletest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Values, ValueEncoding, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Each value takes four bytes but only the first one counts. 00010000 is 256 as an integer, yet
// its low byte is 0, so it reads as false; 01FF0000 has the low byte 1 and reads as true; 02010000
// is 258 and reads as the enumeration value 2.
TEST(ReadOrdinal, BooleanAndEnumerationTakeTheLowByte) {
    BinMessage m;
    m.decode(testbytes::replyWith(bytes("00010000 01FF0000 02010000")));
    m.readNames();
    EXPECT_FALSE(m.readBoolean());
    EXPECT_TRUE(m.readBoolean());
    EXPECT_EQ(m.readEnum(), 2);
}

}  // namespace
