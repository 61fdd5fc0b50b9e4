// What the bill sweeps share: the bill windows the action list opens (master/detail sheet bills),
// their handlers run as the window runs them, and the whole database of the program's server read
// table by table, to tell what a step changed.
#pragma once

#include "program_harness.h"
#include "server_process.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <sqlite3.h>

#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace veltrane::app::testing {

// The master/detail bill a window shows, or none.
inline framework::TFrmAncestorExCellMDEx* billFormOf(QWidget* w) {
    auto* a = qobject_cast<framework::AncestorWindow*>(w);
    return a ? dynamic_cast<framework::TFrmAncestorExCellMDEx*>(&a->Form()) : nullptr;
}

// The database file of the program's server.
inline std::filesystem::path programDatabase() { return testserver::demoServer().dataDir() / "veltrane.db"; }

// Every table of a database: its rows as texts (every column but the modification time UpdateTime),
// sorted.
using TableRows = std::map<std::string, std::vector<std::string>>;

inline TableRows readTables(const std::filesystem::path& file) {
    TableRows out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        out["(cannot open)"] = {file.string()};
        return out;
    }
    sqlite3_busy_timeout(db, 30000);
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& t : tables) {
        std::vector<std::string>& rows = out[t];
        if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < n; ++i) {
                if (QString::fromUtf8(sqlite3_column_name(st, i)).compare(QLatin1String("UpdateTime"), Qt::CaseInsensitive) == 0) continue;
                const unsigned char* v = sqlite3_column_text(st, i);
                row += v ? reinterpret_cast<const char*>(v) : "NULL";
                row += " | ";
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        std::sort(rows.begin(), rows.end());
    }
    sqlite3_close(db);
    return out;
}

// The rows a step took away ("-") and added ("+"), table by table.
inline QStringList tableChanges(const TableRows& before, const TableRows& after) {
    QStringList out;
    std::set<std::string> names;
    for (const auto& [t, rows] : before) names.insert(t);
    for (const auto& [t, rows] : after) names.insert(t);
    static const std::vector<std::string> none;
    for (const std::string& t : names) {
        const auto b = before.find(t), a = after.find(t);
        const std::vector<std::string>& was = b == before.end() ? none : b->second;
        const std::vector<std::string>& now = a == after.end() ? none : a->second;
        if (was == now) continue;
        std::vector<std::string> gone, come;
        std::set_difference(was.begin(), was.end(), now.begin(), now.end(), std::back_inserter(gone));
        std::set_difference(now.begin(), now.end(), was.begin(), was.end(), std::back_inserter(come));
        for (const std::string& r : gone) out << QString::fromStdString("  " + t + " - " + r);
        for (const std::string& r : come) out << QString::fromStdString("  " + t + " + " + r);
    }
    return out;
}

// Runs a handler as the window does: a refusal (Abort) or an error reported to the user ends it.
template <typename F>
void runHandler(F&& f) {
    try {
        f();
    } catch (const core::SilentAbort&) {
    } catch (const std::exception&) {
    }
}

// A bill's name in a finding: its number, else its key.
inline QString billName(framework::TFrmAncestorExCellMDEx& form) {
    dataset::ClientDataSet* m = form.MasterDataSet;
    if (!m || !m->active() || m->isEmpty()) return QStringLiteral("(none)");
    for (const char* f : {"BillNO", "ContractNO"})
        if (dataset::Field* field = m->findField(QString::fromLatin1(f)); field && !field->asString().trimmed().isEmpty())
            return field->asString().trimmed();
    dataset::Field* key = m->findField(form.KeyFieldName);
    return key ? key->asString() : QStringLiteral("(no key)");
}

}  // namespace veltrane::app::testing
