// Variants outside the message: packets in Binary streams, accessors and conversions.

#include "testbytes.h"
#include "batchtypes.h"
#include "veltrane/remoting/variant.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;
using namespace batchtypes;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

TEST(VariantStream, APacketInsideABinaryIsTheVariantsOwnEncoding) {
    QByteArray packet = bytes("9619E0BD 01000000");
    TDataArrayEx reply;
    reply.Add() = variantToStream(Variant::fromBytes(packet));
    // From the outside in: the array's present byte and count 1, the item's present byte and
    // length 16 (hex 10), then the Variant, made of a four-byte type code, a four-byte length of 8
    // and the eight packet bytes.
    EXPECT_EQ(hex(testbytes::valueBytes([&](BinMessage& m) { m.writeArray(&reply); })),
              golden("01 01000000 01 10000000 11200000 08000000 9619E0BD 01000000"));
    EXPECT_EQ(variantFromStream(reply.GetItems(0)).bytes(), packet);
}

// Null has no value part, so the whole stream is the four-byte type code.
TEST(VariantStream, AnUnchangedDatasetsChangePacketIsNull) {
    EXPECT_EQ(hex(variantToStream(Variant::null())), golden("01000000"));
    EXPECT_TRUE(variantFromStream(bytes("01000000")).isNull());
}

struct BadStreamCase {
    const char* name;
    Binary stream;
};

// A type code takes four bytes, so a nil stream, an empty one and one of three bytes all end
// before it is complete.
const BadStreamCase kBadStreams[] = {
    {"None", std::nullopt},
    {"Empty", QByteArray()},
    {"ThreeBytes", bytes("112000")},
};

class ShortStream : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(ShortStream, IsNotAVariant) {
    // Caught by hand instead of with EXPECT_THROW because the message text is checked as well.
    try {
        variantFromStream(GetParam().stream);
        ADD_FAILURE() << "no error";
    } catch (const InvalidVariantFormatError& e) {
        EXPECT_STREQ(e.what(), "Invalid binary format for a variant");
    }
}

INSTANTIATE_TEST_SUITE_P(Variant, ShortStream, ::testing::ValuesIn(kBadStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// The 3 in the message is the type code of an Integer, the same one that is written to the wire.
TEST(Variant, ArrayAccessorsOnAScalarNameItsType) {
    Variant v = Variant::fromInteger(5);
    try {
        v.bytes();
        ADD_FAILURE() << "no error";
    } catch (const VariantNotArrayError& e) {
        EXPECT_STREQ(e.what(), "Variant must be Array, but is 3");
    }
    EXPECT_THROW(v.items(), VariantNotArrayError);
    EXPECT_THROW(Variant::null().lowBound(), VariantNotArrayError);
}

TEST(Variant, AnArrayInsideAnArrayIsRefused) {
    Variant inner = Variant::fromArray(varInteger, {Variant::fromInteger(1)});
    try {
        Variant::fromArray(varVariant, {inner});
        ADD_FAILURE() << "no error";
    } catch (const VariantDimCountError& e) {
        EXPECT_STREQ(e.what(), "Variant Array DimCount must be 1 but is 2");
    }
    // A byte array counts as an array too, although it holds plain bytes and not a list of items.
    EXPECT_THROW(Variant::fromArray(varVariant, {Variant::fromBytes("x")}), VariantDimCountError);
    // The element type is checked even when there are no items to look at.
    EXPECT_THROW(Variant::fromArray(varEmpty, {}), UnsupportedVariantTypeError);
}

// The general array factory gives the same form as fromBytes when the element type is varByte; the
// bounds run from 0 to 1 for two bytes.
TEST(Variant, ByteElementsMakeAByteArray) {
    Variant v = Variant::fromArray(varByte, {Variant::fromByte(1), Variant::fromByte(2)});
    EXPECT_TRUE(v.isByteArray());
    EXPECT_EQ(v.bytes(), QByteArray("\x01\x02"));
    EXPECT_EQ(v.highBound(), 1);
}

struct ConversionCase {
    const char* name;
    Variant value;
    double number;
    const char* text;
};

const ConversionCase kConversions[] = {
    {"Integer", Variant::fromInteger(-7), -7, "-7"},
    {"Int64", Variant::fromInt64(10000000000LL), 1e10, "10000000000"},
    {"Currency", Variant::fromCurrency(12.5), 12.5, "12.5"},
    {"Double", Variant::fromDouble(0.1), 0.1, "0.1"},
    {"Single", Variant::fromSingle(0.1f), static_cast<double>(0.1f), "0.1"},
    {"Byte", Variant::fromByte(255), 255, "255"},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ToDoubleAndText) {
    EXPECT_EQ(GetParam().value.toDouble(), GetParam().number);
    EXPECT_EQ(GetParam().value.toString(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Variant, Conversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Variant, TextsAndEmptyConvertToText) {
    EXPECT_EQ(Variant::fromString(QByteArray("\xD6\xD0")).toString(), QString::fromUtf8("中"));
    EXPECT_EQ(Variant::fromWideString("w").toString(), "w");
    EXPECT_TRUE(Variant::null().toString().isEmpty());
    // Text is not parsed as a number, even when it consists of digits.
    EXPECT_THROW(Variant::fromWideString("1").toDouble(), VariantError);
}

TEST(DateTime, DaysSince18991230WithTheTimeAsFraction) {
    EXPECT_EQ(toDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(toDateTime(QDateTime(QDate(2000, 1, 1), QTime(6, 0))), 36526.25);
    // Before day 0 the time still counts away from zero: 29 December is day -1 and 6:00 is a
    // quarter day, giving -1.25 and not -0.75.
    EXPECT_EQ(toDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(fromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // This value is about 9 microseconds short of midnight, so it rounds up and must carry into
    // the next day instead of giving 24:00 or midnight of 1 January.
    EXPECT_EQ(fromDateTime(36526.9999999999), QDateTime(QDate(2000, 1, 2), QTime(0, 0)));
}

}  // namespace
