// Data packets: the fixtures against their XML twins, writing, round trips, malformed packets,
// apply results and the Variant wrapping.

#include "support.h"
#include "veltrane/dataset/packet_read.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <limits>
#include <map>

using namespace veltrane::dataset;
using namespace veltrane::dataset::test;

namespace {

// ---------------------------------------------------------------- fixtures vs XML

struct XmlType {
    FieldKind kind;
    int size;  // -1: any
    bool varying;
};

// A function-local static builds the table once, on first use. For varying kinds the size is that
// of the length prefix, so "string" expects 1 and "bin.hex" 4; a fixture with longer text, which
// takes a 2-byte prefix, would not match the "string" entry.
const std::map<std::string, XmlType>& xmlTypes() {
    static const std::map<std::string, XmlType> m = {
        {"string", {FieldKind::Text, 1, true}},    {"string.uni", {FieldKind::WideText, -1, true}},
        {"i1", {FieldKind::Int, 1, false}},        {"i2", {FieldKind::Int, 2, false}},
        {"i4", {FieldKind::Int, 4, false}},        {"i8", {FieldKind::Int, 8, false}},
        {"ui2", {FieldKind::UInt, 2, false}},      {"r8", {FieldKind::Float, 8, false}},
        {"boolean", {FieldKind::Bool, -1, false}}, {"date", {FieldKind::Date, 4, false}},
        {"time", {FieldKind::Time, 4, false}},     {"dateTime", {FieldKind::TimeStamp, 8, false}},
        {"bin.hex", {FieldKind::Bytes, 4, true}},  {"fixed", {FieldKind::Bcd, -1, false}},
    };
    return m;
}

// "19950202T01:05:03000" or "19881228": milliseconds on the packet's day count.
double xmlStamp(const std::string& s) {
    // Position 8 holds the "T", so the time starts at 9 and its milliseconds at 17.
    // "19950202T01:05:03000" gives the day's start plus 3,903,000 ms plus 0.
    QDate d = QDate::fromString(QString::fromStdString(s.substr(0, 8)), QStringLiteral("yyyyMMdd"));
    // Only the non-fatal EXPECT form works here, because GoogleTest's ASSERT macros return without
    // a value and this function returns a double.
    EXPECT_TRUE(d.isValid()) << s;
    double ms = static_cast<double>(dayFromDate(d)) * kMsPerDay;
    // An eight-character text is a date alone and stays at midnight. A longer one must carry
    // digits after the seconds, since std::stoi throws on an empty string.
    if (s.size() > 9) {
        QTime t = QTime::fromString(QString::fromStdString(s.substr(9, 8)), QStringLiteral("hh:mm:ss"));
        EXPECT_TRUE(t.isValid()) << s;
        ms += t.msecsSinceStartOfDay() + std::stoi(s.substr(17));
    }
    return ms;
}

// The parameter is a file name without its extension; the tests add ".cds" or ".xml" themselves.
class FixturePacket : public ::testing::TestWithParam<const char*> {};

// Each cell is compared twice, once in the raw DataPacket and once through the ClientDataSet
// opened from the same bytes, so a failure shows which layer departs from the XML.
TEST_P(FixturePacket, ReadsAsItsXmlTwinCellByCell) {
    const QString name = QString::fromLatin1(GetParam());
    DataPacket p = DataPacket::read(fixture(name + ".cds"));
    ClientDataSet ds;
    ds.setData(fixture(name + ".cds"));

    pugi::xml_document doc;
    const QByteArray xml = fixture(name + ".xml");
    ASSERT_TRUE(doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())));
    pugi::xml_node packet = doc.child("DATAPACKET");
    std::vector<pugi::xml_node> xfields;
    for (pugi::xml_node f : packet.child("METADATA").child("FIELDS").children("FIELD")) xfields.push_back(f);

    // These counts are fatal checks because the loops below index the packet's fields and the
    // dataset's fields by the position of the XML field.
    ASSERT_EQ(p.fields.size(), xfields.size());
    ASSERT_EQ(ds.fieldCount(), static_cast<int>(xfields.size()));
    for (size_t i = 0; i < xfields.size(); ++i) {
        const FieldDescriptor& fd = p.fields[i];
        const std::string attrName = xfields[i].attribute("attrname").value();
        SCOPED_TRACE(attrName);
        EXPECT_EQ(fd.nameText().toStdString(), attrName);
        EXPECT_EQ(ds.field(static_cast<int>(i)).fieldName().toStdString(), attrName);
        const std::string type = xfields[i].attribute("fieldtype").value();
        // This has to stop the test before the lookup below: at() would throw on a type missing
        // from the table, without naming it.
        ASSERT_TRUE(xmlTypes().count(type)) << "fixture type " << type;
        const XmlType& xt = xmlTypes().at(type);
        EXPECT_EQ(fd.kind(), xt.kind);
        EXPECT_EQ(fd.isVarying(), xt.varying);
        if (xt.size >= 0) {
            EXPECT_EQ(fd.size, xt.size);
        }
        // An attribute left out of the XML stands for the default: width 0 here, and false for
        // "required" below.
        EXPECT_EQ(fd.width(), xfields[i].attribute("WIDTH").as_int(0));
        EXPECT_EQ(fd.subtype().toStdString(), std::string(xfields[i].attribute("SUBTYPE").value()));
        EXPECT_EQ((fd.attributes & AttrRequired) != 0, xfields[i].attribute("required").as_bool(false));
        EXPECT_EQ(ds.field(static_cast<int>(i)).required(), xfields[i].attribute("required").as_bool(false));
        if (fd.kind() == FieldKind::Text) {
            // The dataset reports the declared width as a text field's size, whereas fd.size is
            // the width of the length prefix. A 20-character text thus has size 20 in one and 1 in
            // the other.
            EXPECT_EQ(ds.field(static_cast<int>(i)).size(), fd.width());
        }
    }
    pugi::xml_node params = packet.child("METADATA").child("PARAMS");
    for (pugi::xml_attribute a : params.attributes()) {
        const PacketProperty* prop = p.property(a.name());
        ASSERT_NE(prop, nullptr) << a.name();
        // The XML holds a single number per parameter, so an array property is compared by its
        // first element only, and an empty array makes at(0) throw.
        int64_t v = prop->isArray() ? prop->toIntArray().at(0) : prop->toInt();
        EXPECT_EQ(v, a.as_llong()) << a.name();
    }

    std::vector<pugi::xml_node> rows;
    for (pugi::xml_node r : packet.child("ROWDATA").children("ROW")) rows.push_back(r);
    ASSERT_EQ(p.records.size(), rows.size());
    ASSERT_EQ(ds.recordCount(), static_cast<int>(rows.size()));
    int nulls = 0;
    // The cursor has to start on the first record, because the loop moves it with next() in step
    // with the row index used for the packet.
    ds.first();
    for (size_t r = 0; r < rows.size(); ++r, ds.next()) {
        for (size_t f = 0; f < xfields.size(); ++f) {
            const Value& v = p.records[r].values[f];
            Field& field = ds.field(static_cast<int>(f));
            pugi::xml_attribute a = rows[r].attribute(xfields[f].attribute("attrname").value());
            SCOPED_TRACE(::testing::Message() << "row " << r + 1 << " field " << field.fieldName().toStdString());
            // The XML leaves a null cell's attribute out altogether, so a missing attribute means
            // null, while one that is present but empty would still have to be a value.
            if (!a) {
                EXPECT_TRUE(v.isNull());
                EXPECT_TRUE(field.isNull());
                ++nulls;
                continue;
            }
            ASSERT_FALSE(v.isNull());
            ASSERT_FALSE(field.isNull());
            const std::string x = a.value();
            // The kinds handled are those the fixtures use. A new fixture with another kind fails
            // in the default branch instead of passing without a comparison.
            switch (p.fields[f].kind()) {
                case FieldKind::Text:
                    EXPECT_EQ(v.toString().toStdString(), x);
                    EXPECT_EQ(field.asString().toStdString(), x);
                    break;
                case FieldKind::Float: {
                    double expected = std::stod(x);
                    // The tolerance is relative: an expected 1250.5 allows about 1.25e-9, and an
                    // expected 0 allows nothing. The field must then return exactly the packet's
                    // double.
                    EXPECT_NEAR(v.toFloat(), expected, std::fabs(expected) * 1e-12);
                    EXPECT_EQ(field.asFloat(), v.toFloat());
                    break;
                }
                case FieldKind::Int:
                    EXPECT_EQ(v.toInt(), std::stoll(x));
                    EXPECT_EQ(field.asLargeInt(), std::stoll(x));
                    break;
                case FieldKind::TimeStamp:
                    EXPECT_EQ(v.stampMs(), xmlStamp(x));
                    // This goes through QDateTime and back, so it also checks that the conversion
                    // loses no milliseconds.
                    EXPECT_EQ(stampFromDateTime(field.asDateTime()), xmlStamp(x));
                    break;
                default:
                    ADD_FAILURE() << "no comparison for this kind";
            }
        }
    }
    // the cells each fixture leaves out
    const std::map<QString, int> fixtureNulls = {{QStringLiteral("country"), 0},
                                                 {QStringLiteral("customer"), 89},
                                                 {QStringLiteral("employee"), 3},
                                                 {QStringLiteral("orders"), 1832}};
    // The fixed totals catch a mismatch the loop can't see, such as both sides dropping the same
    // cells. A fixture without an entry in the map makes at() throw.
    EXPECT_EQ(nulls, fixtureNulls.at(name));
}

// Byte equality is stricter than equal values: it also pins the order of properties, the null
// states and the header offsets that the writer chooses.
TEST_P(FixturePacket, RewritingGivesTheSameBytes) {
    const QByteArray bytes = fixture(QString::fromLatin1(GetParam()) + ".cds");
    EXPECT_EQ(DataPacket::read(bytes).write(), bytes);
    // The packet read in place refers to this buffer, so the array has to stay alive and
    // unmodified for as long as the packet is used.
    EXPECT_EQ(readPacketInPlace(bytes), DataPacket::read(bytes));  // values referring to the bytes, the same values
    EXPECT_EQ(readPacketInPlace(bytes).write(), bytes);
    ClientDataSet ds;
    ds.setData(bytes);
    EXPECT_EQ(ds.data(), bytes);
}

TEST_P(FixturePacket, EveryTruncationIsRefused) {
    const QByteArray bytes = fixture(QString::fromLatin1(GetParam()) + ".cds");
    // Every length from 0 to one byte short is tried, so each point where the reader needs more
    // input is reached. The cost grows with the square of the fixture's size.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArray cut = bytes.left(n);
        EXPECT_THROW(DataPacket::read(cut), PacketError) << "cut at " << n;
    }
    ClientDataSet ds;
    EXPECT_THROW(ds.setData(bytes.left(bytes.size() - 1)), DataSetError);
    // A refused packet must leave a fresh dataset closed, not open with the records read so far.
    EXPECT_FALSE(ds.active());
}

// A name added here needs a .cds file, an .xml twin and an entry in the map of expected nulls.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixturePacket, ::testing::Values("country", "customer", "employee", "orders"));

// ---------------------------------------------------------------- writing and reading back

DataPacket everyType() {
    // The order of the fields is fixed: the attributes, the primary key and the values of the
    // records below go by position, and so do the tests that use this packet. The text field with
    // the Chinese name is at 13, for instance, and "Raw" at 20.
    DataPacket p;
    p.fields = {
        FieldDescriptor::integer("i1", 1),        FieldDescriptor::integer("i2", 2),
        FieldDescriptor::integer("i4", 4),        FieldDescriptor::integer("i8", 8),
        FieldDescriptor::unsignedInt("u2", 2),    FieldDescriptor::autoInc("AID"),
        FieldDescriptor::boolean("IsAudi"),       FieldDescriptor::floating("f"),
        FieldDescriptor::money("TotalMoney"),     FieldDescriptor::bcd("Amount", 12, 2),
        FieldDescriptor::date("JSDate"),          FieldDescriptor::time("t"),
        FieldDescriptor::timeStamp("UpdateTime"), FieldDescriptor::text(gbk("名称"), 20),
        FieldDescriptor::text("LongText", 300),   FieldDescriptor::fixedText("Code", 5),
        FieldDescriptor::wideText("Wide", 10),    FieldDescriptor::memo("SMemo"),
        FieldDescriptor::wideMemo("WMemo"),       FieldDescriptor::blob("Photo", "Graphics"),
        FieldDescriptor::bytes("Raw", 4),
    };
    p.fields[2].attributes = AttrRequired | AttrReadOnly;
    p.fields[13].attributes = AttrHidden;
    // PRIMARY_KEY counts fields from 1 in the packet, so 6 means "AID", which primaryKey() returns
    // as index 5.
    p.properties = {PacketProperty::unsignedArray("PRIMARY_KEY", {6}), PacketProperty::integer("LCID", 2052),
                    PacketProperty::text("TABLE_NAME", "doc001")};
    const size_t nf = p.fields.size();
    // The values follow the field order and sit at the limits: the lowest integer of each signed
    // width, the highest 2-byte unsigned number, a leap day, the last millisecond of a day and
    // year 1. The 300-byte text is past the 255 that a 1-byte length can hold, and the binary
    // values contain zero bytes that would end a C string.
    Record full{0,
                {Value::fromInt(-128),
                 Value::fromInt(-32768),
                 Value::fromInt(std::numeric_limits<int32_t>::min()),
                 Value::fromInt(std::numeric_limits<int64_t>::min()),
                 Value::fromUInt(65535),
                 Value::fromInt(7),
                 Value::fromBool(true),
                 Value::fromFloat(-0.125),
                 Value::fromFloat(1234.56),
                 Value::fromBcd(bcdFromString("-12345.67")),
                 Value::fromDate(QDate(2024, 2, 29)),
                 Value::fromTime(QTime(23, 59, 59, 999)),
                 Value::fromDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0))),
                 text("钢筋混凝土"),
                 Value::fromText(QByteArray(300, 'x')),
                 Value::fromText("AB"),
                 Value::fromWideText(QStringLiteral("宽字符")),
                 Value::fromBytes(gbk("备注\r\n第二行")),
                 Value::fromBytes(Value::fromWideText(QStringLiteral("long wide memo")).bytes()),
                 Value::fromBytes(QByteArray("\x89PNG\0\x01", 6)),
                 Value::fromBytes(QByteArray("\0\1\2\3", 4))}};
    // Default-constructed values are null, so this record has nothing but null states to write.
    // The next one mixes nulls and values, which shows whether the reader keeps its place when it
    // skips a null.
    Record empty{StatusUnmodified, std::vector<Value>(nf)};
    Record mixed{0, std::vector<Value>(nf)};
    mixed.values[0] = Value::fromInt(127);
    mixed.values[3] = Value::fromInt(std::numeric_limits<int64_t>::max());
    mixed.values[13] = Value::fromText("");  // an empty text is a value, not a null
    mixed.values[16] = Value::fromWideText(QString());
    // Four 0xff bytes fill the whole width of "Raw", so a reader that took such a pattern for a
    // null or an end mark would fail here.
    mixed.values[20] = Value::fromBytes(QByteArray(4, '\xff'));
    p.records = {full, empty, mixed};
    return p;
}

// Equality with the source packet checks the reader, and the second write checks that nothing was
// lost that equality would overlook. The in-place reader has to pass the same two checks.
TEST(PacketWrite, EveryTypeReadsBackIdentically) {
    const DataPacket p = everyType();
    const QByteArray bytes = p.write();
    const DataPacket back = DataPacket::read(bytes);
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.write(), bytes);
    EXPECT_EQ(readPacketInPlace(bytes), p);
    EXPECT_EQ(readPacketInPlace(bytes).write(), bytes);
    // The empty text in the third record and the null in the second are checked by type as well,
    // so that the two stay distinct after a round trip.
    EXPECT_EQ(back.records[2].values[13].type(), Value::Type::Text);
    EXPECT_TRUE(back.records[1].values[13].isNull());
    // The name is stored as GBK bytes but looked up as a QString, so the lookup has to decode or
    // encode it first.
    EXPECT_EQ(back.fieldIndex(QStringLiteral("名称")), 13);
    EXPECT_EQ(back.primaryKey(), std::vector<int>{5});
    EXPECT_EQ(back.property("TABLE_NAME")->toText(), QByteArray("doc001"));
}

TEST(PacketRead, AnIndexOfManyRowsReadsEveryCell) {
    // 300,000 rows of 8 fields: an index of 9.6 MB, which the reader places on huge pages.
    constexpr int kRows = 300000, kFields = 8;
    DataPacket p;
    for (int f = 0; f < kFields; ++f) p.fields.push_back(FieldDescriptor::integer(QByteArray("F") + QByteArray::number(f)));
    p.records.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        std::vector<Value> v(kFields);
        // Each cell holds row * 8 + field, so a cell read from the wrong place shows up: row 3,
        // field 1 holds 25. Nulls fall where row + field divides by 5, which shifts them by one
        // column per row and varies the record lengths.
        for (int f = 0; f < kFields; ++f)
            if ((r + f) % 5) v[static_cast<size_t>(f)] = Value::fromInt(int64_t(r) * kFields + f);  // every fifth null
        // The values are moved, which spares a copy of eight values for each of the 300,000 rows.
        p.records.push_back({0, std::move(v)});
    }
    const QByteArray bytes = p.write();
    EXPECT_EQ(DataPacket::read(bytes), p);
    ClientDataSet ds;
    ds.setData(bytes);
    ASSERT_EQ(ds.recordCount(), kRows);
    // The full comparison above covers the packet; through the dataset, the first two rows, one
    // near the middle and the last are enough. setRecNo counts from 1, hence r + 1.
    for (int r : {0, 1, kRows / 2 + 3, kRows - 1}) {
        ds.setRecNo(r + 1);
        for (int f = 0; f < kFields; ++f) {
            const Field& field = ds.fieldByName(QStringLiteral("F%1").arg(f));
            // The largest value is 299,999 * 8 + 7 = 2,399,999, so plain int arithmetic does not
            // overflow. GoogleTest's macros are built to stand in an unbraced if/else.
            if ((r + f) % 5) EXPECT_EQ(field.asInteger(), r * kFields + f) << r << " " << f;
            else EXPECT_TRUE(field.isNull()) << r << " " << f;
        }
    }
}

TEST(PacketWrite, TheDatasetShowsEveryType) {
    ClientDataSet ds;
    // The dataset opens on the first record, the full one, so the values checked below are those
    // of that record.
    ds.setData(everyType().write());
    // "i1" is one byte wide in the packet, but the dataset shows it as SmallInt, the same type
    // name a wider field could have.
    EXPECT_EQ(ds.field(0).dataType(), DataType::SmallInt);
    EXPECT_EQ(ds.fieldByName("u2").dataType(), DataType::Word);
    EXPECT_EQ(ds.fieldByName("AID").dataType(), DataType::AutoInc);
    EXPECT_EQ(ds.fieldByName("TotalMoney").dataType(), DataType::Currency);
    EXPECT_EQ(ds.fieldByName("SMemo").dataType(), DataType::Memo);
    EXPECT_EQ(ds.fieldByName("WMemo").dataType(), DataType::WideMemo);
    // "Photo" is a blob whose subtype text, "Graphics", is what makes it a Graphic field.
    EXPECT_EQ(ds.fieldByName("Photo").dataType(), DataType::Graphic);
    EXPECT_EQ(ds.fieldByName("Code").dataType(), DataType::FixedChar);
    EXPECT_EQ(ds.fieldByName("Wide").size(), 10);
    EXPECT_TRUE(ds.fieldByName("i4").required());
    EXPECT_TRUE(ds.fieldByName("i4").readOnly());
    EXPECT_FALSE(ds.fieldByName("名称").visible());
    EXPECT_EQ(ds.fieldByName("名称").asString(), QStringLiteral("钢筋混凝土"));
    EXPECT_EQ(ds.fieldByName("Amount").asString(), QStringLiteral("-12345.67"));
    EXPECT_DOUBLE_EQ(ds.fieldByName("Amount").asFloat(), -12345.67);
    EXPECT_EQ(ds.fieldByName("JSDate").asString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(ds.fieldByName("t").asTime(), QTime(23, 59, 59, 999));
    EXPECT_EQ(ds.fieldByName("UpdateTime").asDateTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    // "AB" in a field of width 5 comes back without padding.
    EXPECT_EQ(ds.fieldByName("Code").asString(), QStringLiteral("AB"));
    EXPECT_EQ(ds.fieldByName("Wide").asString(), QStringLiteral("宽字符"));
    EXPECT_EQ(ds.fieldByName("SMemo").asString(), QStringLiteral("备注\r\n第二行"));
    EXPECT_TRUE(ds.fieldByName("IsAudi").asBoolean());
    EXPECT_EQ(ds.fieldByName("i8").asLargeInt(), std::numeric_limits<int64_t>::min());
    // Writing after all these reads must still give the original bytes, so reading fields may not
    // alter the data.
    EXPECT_EQ(ds.data(), everyType().write());
}

TEST(PacketWrite, ValuesThatDoNotFitAreRefused) {
    struct Case {
        FieldDescriptor fd;
        Value v;
    };
    // The cases are of two sorts: values out of range or too long, such as 40000 in two signed
    // bytes that end at 32767, and values of the wrong type, such as a text in a date or float
    // field, which the writer must not convert.
    const std::vector<Case> cases = {
        {FieldDescriptor::integer("a", 2), Value::fromInt(40000)},
        {FieldDescriptor::unsignedInt("a", 2), Value::fromInt(-1)},
        {FieldDescriptor::text("a", 10), Value::fromText(QByteArray(256, 'x'))},  // 1-byte length prefix
        {FieldDescriptor::fixedText("a", 3), Value::fromText("abcd")},
        {FieldDescriptor::date("a"), Value::fromText("2024-01-01")},
        {FieldDescriptor::floating("a"), Value::fromText("1.5")},
        {FieldDescriptor::bytes("a", 2), Value::fromBytes("abc")},
    };
    for (const Case& c : cases) {
        DataPacket p;
        p.fields = {c.fd};
        // One record with a single cell means that the only possible cause of the exception is
        // that value.
        p.records = {{0, {c.v}}};
        EXPECT_THROW(p.write(), PacketError) << c.fd.type;
    }
}

// ---------------------------------------------------------------- malformed packets

struct Corruption {
    // This becomes the suffix of the generated test's name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    int offset;  // -1: append
    QByteArray bytes;
    // The numbers in the messages follow from the patched bytes, read low byte first: 00 01 at
    // offset 22 gives "first record at 256", and 2b 00 at 14 gives 43 records where the fixture
    // has 42.
    const char* message;  // part of the error text
};

class MalformedPacket : public ::testing::TestWithParam<Corruption> {};

TEST_P(MalformedPacket, IsRefusedWithAClearError) {
    const Corruption& c = GetParam();
    // The offsets in the table belong to this one fixture. If employee.cds is regenerated with
    // another layout, they have to be worked out again.
    QByteArray bytes = fixture(QStringLiteral("employee.cds"));
    // Outside the append case, as many bytes are overwritten as are written, so the length stays
    // the same and everything after the patch keeps its offset.
    if (c.offset < 0) bytes.append(c.bytes);
    else bytes.replace(c.offset, c.bytes.size(), c.bytes);
    try {
        DataPacket::read(bytes);
        FAIL() << "accepted";
    } catch (const PacketError& e) {
        // Matching part of the message shows that the intended check refused the packet and not
        // another one further on. An exception of any other type escapes and fails the test.
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    ClientDataSet ds;
    EXPECT_THROW(ds.setData(bytes), DataSetError);
}

// employee.cds: fields from 24 (EmpNo: size at 30, type at 32; LastName: size at 47, property count at 53),
// packet properties counted at 158 (DEFAULT_ORDER's element count at 178), first record at 219.
INSTANTIATE_TEST_SUITE_P(Corruptions, MalformedPacket,
                         ::testing::Values(Corruption{"signature", 0, QByteArray("\x97", 1), "bad signature"},
                                           Corruption{"fieldsOffset", 8, QByteArray("\x19", 1), "field list starts at 25"},
                                           Corruption{"fieldCount", 12, QByteArray("\xff\xff", 2), "field count 65535"},
                                           Corruption{"recordCount", 14, QByteArray("\xff\xff\xff\xff", 4), "record count 4294967295"},
                                           Corruption{"oneRecordTooMany", 14, QByteArray("\x2b\x00", 2), "record 43 is cut short"},
                                           Corruption{"unknownType", 32, QByteArray("\x3f\x00", 2), "unknown type"},
                                           Corruption{"typeHighBits", 33, QByteArray("\x01", 1), "unknown type"},
                                           Corruption{"adt", 32, QByteArray("\x0c\x00", 2), "not supported"},
                                           Corruption{"arrayField", 32, QByteArray("\x81\x00", 2), "not supported"},
                                           Corruption{"badWidth", 30, QByteArray("\x03\x00", 2), "cannot be 3 bytes wide"},
                                           Corruption{"badPrefix", 47, QByteArray("\x03\x00", 2), "length prefix of 3 bytes"},
                                           Corruption{"fieldProps", 53, QByteArray("\xff\xff", 2), "properties past the end"},
                                           Corruption{"packetProps", 158, QByteArray("\xff\xff", 2), "packet properties run past"},
                                           Corruption{"arrayCount", 178, QByteArray("\xff\xff\xff\x7f", 4), "elements past the end"},
                                           Corruption{"firstRecord", 22, QByteArray("\x00\x01", 2), "first record at 256"},
                                           Corruption{"nullState", 220, QByteArray("\x03", 1), "unknown state 3"},
                                           Corruption{"trailing", -1, QByteArray("\x00", 1), "1 bytes follow the last record"}),
                         [](const ::testing::TestParamInfo<Corruption>& i) { return std::string(i.param.name); });

// This plain test can share the suite name with the parameterized class, because the instantiated
// tests are registered under the "Corruptions/" prefix.
TEST(MalformedPacket, LengthsPastTheEndAreRefused) {
    // One record whose text announces more bytes than the packet holds.
    DataPacket p;
    // A width of 300 gives the text a 2-byte length, which the offset arithmetic below relies on.
    p.fields = {FieldDescriptor::text("Name", 300), FieldDescriptor::memo("Note")};
    p.records = {{0, {Value::fromText("abc"), Value::fromBytes("memo")}}};
    QByteArray bytes = p.write();
    // The packet ends with the 2-byte text length, "abc", the 4-byte memo length and "memo". Eight
    // bytes from the end is therefore the memo's length, and five bytes before that (3 + 2) is the
    // text's.
    const qsizetype memoLength = bytes.size() - 4 - 4;  // the memo's 4-byte length
    QByteArray longMemo = bytes;
    // Low byte first this is 0x10000000, or 268,435,456 bytes, which has to be refused against
    // what remains in the packet.
    longMemo.replace(memoLength, 4, QByteArray("\x00\x00\x00\x10", 4));
    EXPECT_THROW(DataPacket::read(longMemo), PacketError);
    QByteArray longText = bytes;
    longText.replace(memoLength - 5, 2, QByteArray("\xff\xff", 2));
    EXPECT_THROW(DataPacket::read(longText), PacketError);
}

// ---------------------------------------------------------------- apply results, variants, changes

TEST(ApplyResult, ReadsBackWhatTheServerWrote) {
    // The rows cover a message in Chinese, error code 0, and a negative code with an empty
    // message, so sign and empty text must survive the round trip.
    std::vector<ApplyError> errors = {{2, UpdateKind::Modify, 2627, QStringLiteral("违反了 PRIMARY KEY 约束")},
                                      {5, UpdateKind::Delete, 0, QStringLiteral("Record not found")},
                                      {7, UpdateKind::Insert, -1, QString()}};
    EXPECT_EQ(readApplyErrors(writeApplyErrors(errors)), errors);
    // No bytes at all and a written empty list both mean that no row failed. A well-formed data
    // packet that is not an error list is refused, not read as empty.
    EXPECT_TRUE(readApplyErrors(QByteArray()).empty());
    EXPECT_TRUE(readApplyErrors(writeApplyErrors({})).empty());
    EXPECT_THROW(readApplyErrors(fixture(QStringLiteral("country.cds"))), PacketError);
}

TEST(VariantBytes, WrapsAndUnwrapsPackets) {
    const QByteArray packet = fixture(QStringLiteral("country.cds"));
    const QByteArray v = packetToVariant(packet);
    // The wrapper is a 4-byte type and a 4-byte length, both low byte first, followed by the
    // packet: 5d 04 is 0x045d, the 1117 bytes of the fixture.
    EXPECT_EQ(v.left(8), QByteArray("\x11\x20\x00\x00\x5d\x04\x00\x00", 8));  // 0x2011, 1117 bytes
    EXPECT_EQ(packetFromVariant(v), packet);
    // An empty packet becomes a bare type with no length after it. On the way back, types 1 and 0
    // both give an empty packet.
    EXPECT_EQ(packetToVariant(QByteArray()), QByteArray("\x01\x00\x00\x00", 4));  // Null
    EXPECT_TRUE(packetFromVariant(QByteArray("\x01\x00\x00\x00", 4)).isEmpty());
    EXPECT_TRUE(packetFromVariant(QByteArray("\x00\x00\x00\x00", 4)).isEmpty());

    struct Bad {
        QByteArray bytes;
        const char* message;
    };
    // The cases follow the reader through the header: too short for a type, a type that is not an
    // array, a length cut after two bytes, a length of 5 with one byte left, and ff ff ff ff,
    // which is read as signed and gives -1.
    for (const Bad& b : {Bad{QByteArray("\x11\x20\x00", 3), "Invalid binary format for a variant"},
                         Bad{QByteArray(), "Invalid binary format for a variant"},
                         Bad{QByteArray("\x08\x00\x00\x00", 4), "Variant must be Array, but is 8"},
                         Bad{QByteArray("\x11\x20\x00\x00\x05\x00", 6), "Unexpected end of stream."},
                         Bad{QByteArray("\x11\x20\x00\x00\x05\x00\x00\x00\x01", 9), "Invalid length 5"},
                         Bad{QByteArray("\x11\x20\x00\x00\xff\xff\xff\xff", 8), "Invalid length -1"}}) {
        try {
            packetFromVariant(b.bytes);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << b.message;
        } catch (const PacketError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

TEST(ChangePackets, PairOriginalsWithTheirNewValues) {
    ChangePacketBuilder b(stockPacket().fields);
    const auto rows = stockPacket().records;
    // This is the row with ID 2. Only the name and the note change, and the note changes to null,
    // which must not be confused with a cell left as it was.
    std::vector<Value> changed = rows[1].values;
    changed[1] = text("Anchor2");
    changed[5] = Value();
    // A modify takes two records, the original and then the new values, while an insert and a
    // delete take one each. The packet thus holds records 0 and 1, 2 and 3, which is why the
    // delete reports firstRecord 3.
    b.addModify(rows[1].values, changed);
    b.addInsert(rows[0].values);
    b.addDelete(rows[2].values);
    const DataPacket p = DataPacket::read(b.write());
    EXPECT_TRUE(p.isDelta());
    const std::vector<Change> changes = readChanges(p);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, UpdateKind::Modify);
    // The new-values record marks an unchanged cell instead of repeating it, and newValue() then
    // falls back on the original, here 2.
    EXPECT_TRUE(changes[0].current.values[0].isUnchanged());
    EXPECT_EQ(changes[0].newValue(0), Value::fromInt(2));
    EXPECT_EQ(changes[0].newValue(1), text("Anchor2"));
    EXPECT_TRUE(changes[0].changed(1));
    EXPECT_TRUE(changes[0].changed(5));
    EXPECT_TRUE(changes[0].newValue(5).isNull());
    EXPECT_FALSE(changes[0].changed(2));
    EXPECT_EQ(changes[0].oldValue(5), Value::fromBytes("heavy"));
    EXPECT_EQ(changes[1].kind, UpdateKind::Insert);
    EXPECT_TRUE(changes[1].oldValue(0).isNull());
    EXPECT_EQ(changes[2].kind, UpdateKind::Delete);
    EXPECT_EQ(changes[2].oldValue(1), text("钢筋"));
    EXPECT_EQ(changes[2].firstRecord, 3);

    DataPacket orphan = p;
    // Without record 0 the packet starts with new values that have no original to pair with, and
    // readChanges refuses it.
    orphan.records.erase(orphan.records.begin());  // new values without their original
    EXPECT_THROW(readChanges(orphan), PacketError);
    DataPacket markedInsert = p;
    // Record 2 is the insert. An unchanged mark refers to an original, and an insert has none.
    markedInsert.records[2].values[0] = Value::unchanged();
    EXPECT_THROW(readChanges(markedInsert), PacketError);

    // Taken out of the packet, the same changes; the packet keeps its fields and no records.
    DataPacket taken = p;
    // takeChanges empties the records of the packet it is given, so it works on a copy while p
    // stays intact for the comparison.
    const std::vector<Change> took = takeChanges(taken);
    ASSERT_EQ(took.size(), changes.size());
    for (std::size_t i = 0; i < took.size(); ++i) {
        EXPECT_EQ(took[i].kind, changes[i].kind);
        EXPECT_EQ(took[i].firstRecord, changes[i].firstRecord);
        EXPECT_EQ(took[i].original.values, changes[i].original.values);
        EXPECT_EQ(took[i].current.values, changes[i].current.values);
    }
    EXPECT_TRUE(taken.records.empty());
    EXPECT_EQ(taken.fields.size(), p.fields.size());
    EXPECT_THROW(takeChanges(markedInsert), PacketError);
}

TEST(Bcd, PacksDecimalTexts) {
    for (const char* s : {"0", "-1", "12345.67", "0.001", "-0.5", "99999999999999999999.99"})
        EXPECT_EQ(bcdToString(bcdFromString(QString::fromLatin1(s))), QString::fromLatin1(s)) << s;
    // The number is packed into a fixed 34 bytes, a 2-byte head and room for 64 digits. The sign
    // is the high bit of the second byte, with the places below it, and 12345 fills two and a half
    // bytes, leaving a zero half.
    const QByteArray b = bcdFromString(QStringLiteral("-123.45"));
    EXPECT_EQ(b.size(), 34);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 5);     // digits
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0x82);  // negative, 2 places
    EXPECT_EQ(b.mid(2, 3), QByteArray("\x12\x34\x50", 3));
    EXPECT_THROW(bcdFromString(QStringLiteral("1.2.3")), std::invalid_argument);
}

// Packed numbers as other writers lay them out: fewer digits than places, leading zeros, a
// negative zero, digits past 9, a precision beyond the bytes that follow.
TEST(Bcd, ReadsEveryLayoutOfItsDigits) {
    // The first byte counts digits and the second holds sign and places. 06 01 00 12 30 is the
    // digits 001230 with one place, so "123.0"; 02 04 12 needs zeros added and gives "0.0012". In
    // FA both halves are capped or kept at 9, giving "99".
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("\x02\x04\x12", 3), "0.0012"},
        {QByteArray("\x04\x02\x00\x12", 4), "0.12"},
        {QByteArray("\x06\x01\x00\x12\x30", 5), "123.0"},
        {QByteArray("\x04\x80\x00\x00", 4), "0"},
        {QByteArray("\x04\x82\x00\x00", 4), "0.00"},
        {QByteArray("\x04\x81\x00\x05", 4), "-0.5"},
        {QByteArray("\x02\x00\xFA", 3), "99"},
        {QByteArray("\x08\x00\x12", 3), "12"},
        {QByteArray("\x00\x00", 2), "0"},
        {QByteArray("\x00\x03", 2), "0.000"},
        {QByteArray("\x01", 1), ""},
    };
    for (const auto& [packed, text] : cases) {
        EXPECT_EQ(bcdToString(packed), QString::fromLatin1(text)) << text;
        EXPECT_EQ(bcdToText(packed), text);  // the server's text of the same digits
    }
    // A single byte lacks the sign and places, so the result is a null string. The comparison
    // above can't tell null from empty, hence this separate check.
    EXPECT_TRUE(bcdToString(QByteArray("\x01", 1)).isNull());
    EXPECT_EQ(bcdToText(bcdFromString(QStringLiteral("-99999999999999999999.99"))), "-99999999999999999999.99");
}

}  // namespace

namespace {

TEST(Gbk, FastDecodingMatchesTheCodec) {
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // The trailing "a" shows how many bytes a bad pair uses up: a decoder that swallows
            // one too many or too few gives a different tail. The array has no terminator, so the
            // length is passed explicitly.
            const char pair[3] = {static_cast<char>(lead), static_cast<char>(trail), 'a'};
            // The fatal form stops at the first mismatch, where 126 * 191 = 24,066 pairs could
            // otherwise each report one.
            ASSERT_EQ(decodeGbk(pair, 3), veltrane::os::fromGbk(std::string_view(pair, 3))) << lead << " " << trail;
            ASSERT_EQ(decodeGbkToUtf8(pair, 3), veltrane::os::gbkToUtf8(std::string_view(pair, 3))) << lead << " " << trail;
        }
    // These cover plain ASCII, single bytes that start no pair, a lead byte cut off at the end,
    // mixed text and an empty string. One literal is split because "\xffb" would be read as a
    // single hex escape.
    for (const char* s : {"plain", "\x80",
                          "a\xff"
                          "b",
                          "cut\xb0", "\xb8\xd6\xbd\xee x \xd6\xd0", ""}) {
        EXPECT_EQ(decodeGbk(s, static_cast<qsizetype>(strlen(s))), veltrane::os::fromGbk(std::string_view(s))) << s;
        EXPECT_EQ(decodeGbkToUtf8(s, strlen(s)), veltrane::os::gbkToUtf8(std::string_view(s))) << s;
    }
    // The expected text is written out here, so this check does not depend on the codec. The input
    // is 6 + 8 + 2 = 16 bytes.
    EXPECT_EQ(decodeGbkToUtf8("\xc2\xdd\xce\xc6\xb8\xd6 HRB400 \xa6\xb5", 16), "螺纹钢 HRB400 Φ");
}

}  // namespace

namespace {

// Values a packet can carry but no calendar or integer holds: read as "no date" and saturated numbers.
TEST(PacketValues, OutOfRangeValuesReadSafely) {
    DataPacket p;
    p.fields = {FieldDescriptor::timeStamp("t"), FieldDescriptor::floating("f"), FieldDescriptor::integer("i")};
    p.records = {{0, {Value::fromStampMs(1e300), Value::fromFloat(-1e300), Value::fromInt(1)}},
                 {0, {Value::fromStampMs(std::nan("")), Value::fromFloat(std::nan("")), Value::fromInt(2)}}};
    ClientDataSet ds;
    // Writing succeeds because time stamps and floats are stored as they are, so it falls to the
    // field accessors to deal with such values.
    ds.setData(p.write());
    EXPECT_FALSE(ds.fieldByName("t").asDateTime().isValid());
    EXPECT_EQ(ds.fieldByName("t").asString(), QString());
    EXPECT_EQ(ds.fieldByName("f").asLargeInt(), std::numeric_limits<int64_t>::min());
    ds.next();
    // The second record holds NaN, which has no nearest integer and reads as 0, while -1e300 above
    // is clamped to the lowest one.
    EXPECT_EQ(ds.fieldByName("f").asLargeInt(), 0);
    EXPECT_FALSE(ds.fieldByName("t").asDate().isValid());
    DataPacket d;
    d.fields = {FieldDescriptor::date("d")};
    d.records = {{0, {Value::fromStampMs(1e300)}}};
    // A date field takes 4 bytes, which can't hold this value, so the writer refuses what a time
    // stamp field accepts.
    EXPECT_THROW(d.write(), PacketError);
}

}  // namespace
