#include "veltrane/server/bootstrap.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"

#include <algorithm>
#include <fstream>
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
            const std::string t = quoteName(def->name), col = quoteName(c.name);
            const std::string base = def->name + "_" + c.name + "_identity";
            db.execScript("CREATE INDEX IF NOT EXISTS " + quoteName(base + "_idx") + " ON " + t + " (" + col +
                          ");"
                          "CREATE TRIGGER IF NOT EXISTS " +
                          quoteName(base) + " AFTER INSERT ON " + t + " WHEN NEW." + col + " IS NULL BEGIN UPDATE " + t + " SET " + col +
                          " = (SELECT ifnull(max(" + col + "), 0) + 1 FROM " + t + ") WHERE rowid = NEW.rowid; END;");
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

std::unique_ptr<Database> openDemoDatabase(std::function<QDateTime()> clock) {
    auto db = std::make_unique<Database>(":memory:");
    if (clock) db->setClock(std::move(clock));
    loadScripts(*db, builtinSchemaScripts());
    loadScripts(*db, builtinDemoScripts());
    loadGuardPolicy(*db);  // the connection was opened before the policy table existed
    installCompanyViews(*db);
    return db;
}

}  // namespace veltrane::server
