// Fuzzes the packet reader: any bytes are either refused with PacketError/DataSetError or read
// completely, and a packet that reads writes back bytes that read to the same packet.

#include "veltrane/dataset/clientdataset.h"

#include <cstdint>
#include <cstdlib>

using namespace veltrane::dataset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No copy: the sanitizer sees a read past the fuzzer's buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        DataPacket p = DataPacket::read(bytes);
        // Reading loses nothing (only the unused bits after the last field's null mark may differ).
        const QByteArray written = p.write();
        if (written.size() != bytes.size() || !(DataPacket::read(written) == p)) std::abort();
        try {
            std::vector<Change> changes = readChanges(p);
            for (const Change& c : changes)
                for (size_t f = 0; f < p.fields.size(); ++f) (void)c.newValue(f).toString();
        } catch (const PacketError&) {
        }
        try {
            (void)readApplyErrors(bytes);
        } catch (const PacketError&) {
        }
        ClientDataSet ds;
        ds.setData(QByteArray(bytes.constData(), bytes.size()));
        for (int r = 0; r < ds.rowsShown(); ++r)
            for (int f = 0; f < ds.fieldCount(); ++f) (void)ds.textAt(r, f);
        (void)DataPacket::read(ds.data());
        if (ds.recordCount() > 0) {
            ds.first();
            ds.edit();
            ds.field(0).clear();
            ds.post();
            ds.deleteRecord();
            (void)readChanges(DataPacket::read(ds.delta()));
        }
    } catch (const PacketError&) {
    } catch (const DataSetError&) {
    }
    try {
        (void)packetFromVariant(bytes);
    } catch (const PacketError&) {
    }
    return 0;
}
