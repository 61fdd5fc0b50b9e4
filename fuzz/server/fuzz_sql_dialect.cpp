// The dialect layer reads SQL text from the network: any bytes must either translate or be
// refused with DialectError. What translates must prepare in SQLite or fail with SqlError; it
// is never run. Texts are prepared as a plain user's, so the authorizer judges every one.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/sql_dialect.h"

#include <cstdint>
#include <string_view>

using namespace veltrane::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    std::string_view sql(reinterpret_cast<const char*>(data), size);
    const CallScope caller(Caller{"zhangsan", 77, 5, false, {}}, CallAccess::Write);
    try {
        for (const TranslatedStatement& s : translateBatch(sql, db.get())) {
            if (s.kind == StatementKind::Exec) continue;
            try {
                Statement prepared(db->handle(), s.sql);
            } catch (const SqlError&) {
            }
        }
    } catch (const DialectError&) {
    }
    return 0;
}
