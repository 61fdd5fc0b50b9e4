// Golden bytes of the batch structures and arrays, and the same bytes read back.

#include "testbytes.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/services/types.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane::remoting;
using namespace veltrane::services;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// Each case pairs a function that writes one value into a BinMessage with the golden bytes of that
// value and a function that reads them back. The table runs through two tests: one compares what
// the writer produced with the golden text, the other wraps the same text in a reply and hands it
// to the reader. One text thus fixes both directions, so a change made alike in writer and reader
// still fails. In the texts numbers are little-endian hex and quoted parts stand for their
// characters.
struct ValueCase {
    const char* name;
    std::function<void(BinMessage&)> write;
    const char* golden;
    std::function<void(BinMessage&)> readBack;  // reads the value and checks it
};

std::unique_ptr<TProviderSql> providerSql(const char* provider, const char* sql) {
    auto p = std::make_unique<TProviderSql>();
    p->ProviderName = provider;
    p->sSql = sql;
    return p;
}

const ValueCase kBatchCases[] = {
    {"ProviderSqlEmptyStrings", [](BinMessage& m) { m.writeStruct(providerSql("", "").get()); },
     "01 0C000000 'TProviderSql' 00000000 00000000",
     [](BinMessage& m) { EXPECT_TRUE(m.readStruct<TProviderSql>()->equals(*providerSql("", ""))); }},
    {"DeltaToApplyExDeltaNeverSetTravelsEmpty",
     [](BinMessage& m) {
         // Delta is left alone here, yet its stream goes out as the presence byte 01 with length
         // 00000000, where a missing stream would be a lone 00. The reader must therefore get an
         // empty Binary, not one without a value.
         TDeltaToApplyEx d;
         d.ProviderName = "P";
         m.writeStruct(&d);
     },
     "01 0F000000 'TDeltaToApplyEx' 01 00000000 01000000 'P'",
     [](BinMessage& m) {
         auto d = m.readStruct<TDeltaToApplyEx>();
         EXPECT_EQ(d->Delta.binary(), Binary(QByteArray()));
         EXPECT_EQ(d->ProviderName, "P");
     }},
    {"StructSaveDataWireOrder",
     [](BinMessage& m) {
         // The assignments run opposite to the wire order: the bytes carry Delta, then
         // FldTableName, then ProviderName.
         TStructSaveData d;
         d.ProviderName = "DSP_PickData";
         d.FldTableName = "doc0016";
         d.Delta = QByteArray("\x01");
         m.writeStruct(&d);
     },
     "01 0F000000 'TStructSaveData' 01 01000000 01 07000000 'doc0016' 0C000000 'DSP_PickData'",
     [](BinMessage& m) {
         auto d = m.readStruct<TStructSaveData>();
         EXPECT_EQ(d->FldTableName, "doc0016");
         EXPECT_EQ(d->ProviderName, "DSP_PickData");
         EXPECT_EQ(d->Delta.bytes(), QByteArray("\x01"));
     }},
    {"DataArrayAItemsWithClassNames",
     [](BinMessage& m) {
         TDataArrayA a;
         a.Add().ProviderName = "A";
         a.resize(2);
         // A null item costs one byte, 00, and keeps its place, while the filled item starts with
         // 01 and its class name. The count 02000000 includes both.
         a.SetItems(1, nullptr);
         m.writeArray(&a);
     },
     "01 02000000 01 0C000000 'TProviderSql' 01000000 'A' 00000000 00",
     [](BinMessage& m) {
         auto a = m.readArray<TDataArrayA>();
         ASSERT_EQ(a->count(), 2);
         EXPECT_EQ(a->GetItems(0)->ProviderName, "A");
         EXPECT_EQ(a->GetItems(1), nullptr);
     }},
    {"DataArrayExPackets",
     [](BinMessage& m) {
         TDataArrayEx a;
         // This stream is 10 bytes long (0A000000): four for 11200000, four for the length 2 and
         // two for 'pk'. The item added after it has no value and becomes 00.
         a.Add() = variantToStream(Variant::fromBytes("pk"));
         a.Add() = std::nullopt;
         m.writeArray(&a);
     },
     "01 02000000 01 0A000000 11200000 02000000 'pk' 00",
     [](BinMessage& m) {
         auto a = m.readArray<TDataArrayEx>();
         ASSERT_EQ(a->count(), 2);
         EXPECT_EQ(variantFromStream(a->GetItems(0)).bytes(), QByteArray("pk"));
         EXPECT_FALSE(a->GetItems(1).has_value());
     }},
    {"DeltaArrayEx",
     [](BinMessage& m) {
         TDeltaArrayEx a;
         TDeltaToApplyEx& d = a.Add();
         d.ProviderName = "P";
         // A null variant is not a missing stream: it fills four bytes, 01000000, after the
         // presence byte and the length 4.
         d.Delta = variantToStream(Variant::null());
         m.writeArray(&a);
     },
     "01 01000000 01 0F000000 'TDeltaToApplyEx' 01 04000000 01000000 01000000 'P'",
     [](BinMessage& m) {
         auto a = m.readArray<TDeltaArrayEx>();
         EXPECT_TRUE(variantFromStream(a->GetItems(0)->Delta.binary()).isNull());
     }},
    {"ArySaveData",
     [](BinMessage& m) {
         TArySaveData a;
         TStructSaveData& d = a.Add();
         d.ProviderName = "P";
         d.FldTableName = "T";
         m.writeArray(&a);
     },
     "01 01000000 01 0F000000 'TStructSaveData' 01 00000000 01000000 'T' 01000000 'P'",
     [](BinMessage& m) { EXPECT_EQ(m.readArray<TArySaveData>()->GetItems(0)->FldTableName, "T"); }},
    {"SqlArrayEx",
     [](BinMessage& m) {
         TSqlArrayEx a;
         a.Add("select 1");
         // Texts carry no presence byte, so an item added without a text is just the length
         // 00000000.
         a.Add();
         m.writeArray(&a);
     },
     "01 02000000 08000000 'select 1' 00000000",
     [](BinMessage& m) {
         auto a = m.readArray<TSqlArrayEx>();
         ASSERT_EQ(a->count(), 2);
         EXPECT_EQ(a->GetItems(0), "select 1");
         EXPECT_EQ(a->GetItems(1), "");
     }},
};

class BatchEncoding : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BatchEncoding, WritesGoldenBytes) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(hex(testbytes::valueBytes(c.write)), golden(c.golden));
}

TEST_P(BatchEncoding, ReadsGoldenBytesBackToTheEnd) {
    const ValueCase& c = GetParam();
    BinMessage m;
    m.decode(testbytes::replyWith(bytes(c.golden)));
    // The values start after the two names, so the names have to be read before readBack runs.
    m.readNames();
    c.readBack(m);
    // A reader that leaves out a trailing field could pass its own checks; bytes left over give it
    // away.
    EXPECT_EQ(m.remaining(), 0);
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchEncoding, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
