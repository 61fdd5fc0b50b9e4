#include "veltrane/server/bootstrap.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace veltrane::server {

namespace embedded {
// Generated at build time from server/schema/*.sql and server/demo/*.sql.
std::vector<SqlScript> schemaScripts();
std::vector<SqlScript> demoScripts();
}  // namespace embedded

std::vector<SqlScript> builtinSchemaScripts() { return embedded::schemaScripts(); }
std::vector<SqlScript> builtinDemoScripts() { return embedded::demoScripts(); }

std::vector<SqlScript> readScripts(const std::filesystem::path& folder) {
    std::vector<SqlScript> out;
    if (!std::filesystem::is_directory(folder)) throw SqlError("the script folder " + folder.string() + " does not exist");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sql") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        out.push_back({entry.path().filename().string(), text.str()});
    }
    std::sort(out.begin(), out.end(), [](const SqlScript& a, const SqlScript& b) { return a.name < b.name; });
    return out;
}

namespace {

// A column declared "... IDENTITY" beside another key is numbered by the database: after an
// insert that leaves it NULL it gets the next number of its table.
void ensureIdentityTriggers(Database& db) {
    db.invalidateSchema();
    ResultSet tables = queryBound(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
    for (const auto& row : tables.rows) {
        const std::string name = valueText(row[0]);
        const TableDef* def = db.table(name);
        if (!def) continue;
        for (const ColumnDef& c : def->columns) {
            if (upperAscii(c.declaredType).find("IDENTITY") == std::string::npos) continue;
            const std::string base = def->name + "_" + c.name + "_identity";
            std::string trigger = identityTriggerSql(def->name, c.name);
            trigger.insert(std::string_view("CREATE TRIGGER ").size(), "IF NOT EXISTS ");
            db.execScript("CREATE INDEX IF NOT EXISTS " + quoteName(base + "_idx") + " ON " + quoteName(def->name) + " (" +
                          quoteName(c.name) + ");" + trigger + ";");
        }
    }
    db.invalidateSchema();
}

void removeDatabaseFiles(const std::filesystem::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix, ec);
}

}  // namespace

void loadScripts(Database& db, const std::vector<SqlScript>& scripts) {
    inTransaction(db, [&] {
        for (const SqlScript& s : scripts) {
            try {
                db.execScript(s.text);
            } catch (const SqlError& e) {
                throw SqlError("script " + s.name + ": " + e.what());
            }
        }
        ensureIdentityTriggers(db);
    });
}

BootstrapResult bootstrapDatabase(const BootstrapOptions& options) {
    std::filesystem::create_directories(options.dataDir);
    BootstrapResult result;
    result.file = options.dataDir / options.fileName;
    if (!options.fresh && std::filesystem::exists(result.file)) {
        bool complete = false;
        {
            Database db(result.file.string());
            complete = valueInteger(queryBound(db, "PRAGMA user_version").rows.at(0).at(0)) >= 1;
        }
        if (complete) return result;  // a first start that never finished is built again below
    }
    const std::filesystem::path side = result.file.string() + ".new";
    removeDatabaseFiles(side);
    try {
        Database db(side.string());
        if (options.clock) db.setClock(options.clock);
        inTransaction(db, [&] {
            loadScripts(db, options.schemaDir.empty() ? builtinSchemaScripts() : readScripts(options.schemaDir));
            if (options.loadDemo) loadScripts(db, options.demoDir.empty() ? builtinDemoScripts() : readScripts(options.demoDir));
            db.execScript("PRAGMA user_version = 1");
        });
        db.execScript("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (...) {
        removeDatabaseFiles(side);  // the old database, if any, stays as it was
        throw;
    }
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(side.string() + suffix, ec);
    removeDatabaseFiles(result.file);
    std::filesystem::rename(side, result.file);
    result.created = true;
    return result;
}

namespace {

// Parsing and running the demo scripts is by far the dearest part of a demo database, and test
// programs open hundreds of them. The process keeps the last one it built as a serialized image and
// copies it into each new connection, as long as the clock would date the rows alike: the same
// reading of a set clock, or the same minute of the system's.
struct DemoImage {
    std::string key;
    std::shared_ptr<const std::vector<unsigned char>> bytes;
};

std::mutex demoImageMutex;
DemoImage& demoImage() {
    static DemoImage image;
    return image;
}

std::string demoImageKey(const std::function<QDateTime()>& clock) {
    if (clock) return "clock " + clock().toString(Qt::ISODateWithMs).toStdString();
    return "system " + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toStdString();
}

std::shared_ptr<const std::vector<unsigned char>> serializeMain(Database& db) {
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db.handle(), "main", &size, 0);
    if (!data) throw SqlError("cannot take an image of the demo database");
    auto bytes = std::make_shared<std::vector<unsigned char>>(data, data + size);
    sqlite3_free(data);
    return bytes;
}

// Copies the image into the main database of an open connection.
void restoreImage(Database& db, const std::vector<unsigned char>& bytes) {
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(source);
        throw SqlError("cannot open the demo image");
    }
    // read-only and not resizeable: SQLite reads the buffer in place and never frees it
    const int rc = sqlite3_deserialize(source, "main", const_cast<unsigned char*>(bytes.data()), static_cast<sqlite3_int64>(bytes.size()),
                                       static_cast<sqlite3_int64>(bytes.size()), SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        sqlite3_close(source);
        throw SqlError("cannot read the demo image");
    }
    sqlite3_backup* backup = sqlite3_backup_init(db.handle(), "main", source, "main");
    int step = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (backup) sqlite3_backup_finish(backup);
    sqlite3_close(source);
    if (step != SQLITE_DONE) throw SqlError(std::string("cannot copy the demo image: ") + sqlite3_errmsg(db.handle()));
    db.invalidateSchema();
}

}  // namespace

std::unique_ptr<Database> openDemoDatabase(std::function<QDateTime()> clock) {
    const std::string key = demoImageKey(clock);
    auto db = std::make_unique<Database>(":memory:");
    if (clock) db->setClock(std::move(clock));
    std::shared_ptr<const std::vector<unsigned char>> image;
    {
        std::lock_guard<std::mutex> lock(demoImageMutex);
        if (demoImage().key == key) image = demoImage().bytes;
    }
    if (image) {
        restoreImage(*db, *image);
    } else {
        loadScripts(*db, builtinSchemaScripts());
        loadScripts(*db, builtinDemoScripts());
        image = serializeMain(*db);
        std::lock_guard<std::mutex> lock(demoImageMutex);
        demoImage() = {key, image};
    }
    loadGuardPolicy(*db);  // the connection was opened before the policy table existed
    installCompanyViews(*db);
    return db;
}

}  // namespace veltrane::server
