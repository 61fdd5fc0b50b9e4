/*
 * Supplies the tests with packet bytes, either read from fixture files or built in memory from a
 * small stock table. Chinese and other text is written as UTF-8 in the sources and converted to
 * GBK before it goes into a value. The stock table is written to bytes and read back when a
 * dataset opens it, so those tests also pass through the packet writer and reader.
 */
#pragma once
// Helpers shared by the dataset tests.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/packet.h"
#include "veltrane/os/gbk.h"

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane::dataset::test {

inline QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(VELTRANE_FIXTURES_DIR "/datapackets/") + name);
    // A missing file throws, since an empty array could pass for a packet that is refused for its
    // content.
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name.toStdString());
    return f.readAll();
}

inline QByteArray gbk(const char* utf8) { return os::toGbk(QString::fromUtf8(utf8)); }
inline Value text(const char* utf8) { return Value::fromText(gbk(utf8)); }

// Ids of the rows a cursor shows, in order (field "ID").
inline std::vector<int> shownIds(ClientDataSet& ds, const QString& field = QStringLiteral("ID")) {
    std::vector<int> out;
    // The column is looked up once by name, then read by row, so the order is the one the cursor
    // shows.
    Field& f = ds.fieldByName(field);
    for (int r = 0; r < ds.rowsShown(); ++r) out.push_back(ds.valueAt(r, f.index()).toInt());
    return out;
}

// A small stock list: ID, Name (text 10), Qty (integer), Price (money), Day (date), Note (memo).
inline DataPacket stockPacket() {
    DataPacket p;
    p.fields = {FieldDescriptor::integer("ID").withAttributes(AttrRequired),
                FieldDescriptor::text("Name", 10),
                FieldDescriptor::integer("Qty"),
                FieldDescriptor::money("Price"),
                FieldDescriptor::date("Day"),
                FieldDescriptor::memo("Note")};
    p.properties = {PacketProperty::unsignedArray("PRIMARY_KEY", {1}), PacketProperty::integer("LCID", 2052)};
    auto day = [](int y, int m, int d) { return Value::fromDate(QDate(y, m, d)); };
    // The rows are uneven on purpose of sorting and filtering: quantity 2 occurs twice, "Bolt" and
    // "bolt M8" differ in case, and Qty, Price and Day each have a null.
    p.records = {
        {0, {Value::fromInt(1), text("Bolt"), Value::fromInt(5), Value::fromFloat(1.5), day(2024, 1, 10), Value()}},
        {0, {Value::fromInt(2), text("Anchor"), Value::fromInt(2), Value::fromFloat(12), day(2024, 3, 1), Value::fromBytes("heavy")}},
        {0, {Value::fromInt(3), text("钢筋"), Value::fromInt(40), Value::fromFloat(3.25), day(2024, 2, 15), Value()}},
        {0, {Value::fromInt(4), text("bolt M8"), Value(), Value::fromFloat(0.8), Value(), Value::fromBytes("spare")}},
        {0, {Value::fromInt(5), text("Cable"), Value::fromInt(2), Value(), day(2024, 3, 20), Value()}},
    };
    return p;
}

inline void openStock(ClientDataSet& ds) { ds.setData(stockPacket().write()); }

}  // namespace veltrane::dataset::test
