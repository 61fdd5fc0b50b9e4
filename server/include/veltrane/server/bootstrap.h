#pragma once
// The server's database: one SQLite file in the data folder, created from the schema scripts
// (server/schema/*.sql, run in name order) and filled from the demo scripts (server/demo/*.sql)
// on first start. The scripts are built into the library; a folder given in the options replaces
// the built-in set.

#include "veltrane/server/database.h"

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::server {

struct SqlScript {
    std::string name;  // file name, e.g. "010_system.sql"
    std::string text;  // SQLite text
};

std::vector<SqlScript> builtinSchemaScripts();
std::vector<SqlScript> builtinDemoScripts();
// The *.sql files of a folder in name order.
std::vector<SqlScript> readScripts(const std::filesystem::path& folder);

struct BootstrapOptions {
    std::filesystem::path dataDir;  // created when missing
    std::string fileName = "veltrane.db";
    bool fresh = false;  // replace an existing database by a new one
    bool loadDemo = true;
    std::filesystem::path schemaDir;   // empty: the built-in schema scripts
    std::filesystem::path demoDir;     // empty: the built-in demo scripts
    std::function<QDateTime()> clock;  // "today" of the demo rows dated by it; the system's when unset
};

struct BootstrapResult {
    std::filesystem::path file;
    bool created = false;  // false: an existing database was kept as it was
};

// Makes sure the data folder holds a complete database and returns its file. A new database is
// built in a side file and renamed into place when complete, so a failed start leaves the old
// database (or none) as it was; a file that was never completed is rebuilt.
BootstrapResult bootstrapDatabase(const BootstrapOptions& options);

// Runs the scripts into an open database in one transaction (what bootstrapDatabase does, for an
// in-memory database in tests).
void loadScripts(Database& db, const std::vector<SqlScript>& scripts);

// Schema and demo data into a fresh in-memory database; `clock` is its getdate() (and the date of
// the demo rows dated by it), the system's when unset.
std::unique_ptr<Database> openDemoDatabase(std::function<QDateTime()> clock = {});

}  // namespace veltrane::server
