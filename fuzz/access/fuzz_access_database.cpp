// The read-only database reader under libFuzzer: any bytes, read as a file would be (format told by
// the first bytes), then every table listed is read whole.
#include <veltrane/access/database.h>

#include <cstdint>

using namespace veltrane::access;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Database db = Database::fromData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        for (const QString& name : db.tableNames()) {
            try {
                Table t = db.read(name);
                t.sortBy(t.columns.value(0));
            } catch (const AccessError&) {
            }
        }
    } catch (const AccessError&) {
    }
    return 0;
}
