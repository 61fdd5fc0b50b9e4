#pragma once
// What every end-to-end test leaves true in the database of each server it ran: after every test
// case (and when a server of a test case stops) the bills of the table below are read back and
//   - no line is left without its header,
//   - every line pairs with one header: no two headers of a kind carry one key, and a line is of its
//     header's company,
//   - no two bills of one kind carry one number in one project,
//   - a header's stored total is the sum of its lines, for the kinds whose template shows the sum
//     of the lines in a header cell (the window fills it),
//   - a line's stored amount is what its template computes from the line (quantity × price,
//     rounded to cents, and the levelling amount of an issue or a transfer), for the kinds whose
//     template holds that formula,
//   - no bill audited when the test case began (or when its database was put back) is gone, or
//     changed while it stays audited (the team names "同步编号" keeps in step aside): only a
//     re-audit (its audit flag back to 0) opens it again.
// A break is reported as a failure of the test case that ran. A test that breaks one on purpose
// says so with brokenOnPurpose(); what it broke is then not checked in the databases of the running
// servers until they are put back (reset). docs/architecture.md lists those tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testserver {

// One kind of master/detail bill as the server stores it.
struct BillKind {
    const char* name;         // for the failure message
    const char* header;       // header table
    const char* lines;        // line table
    const char* headerKey;    // header column the lines point at
    const char* lineKey;      // line column pointing at the header
    const char* number;       // header column of the bill number ("" when the kind has none)
    const char* kind;         // header column that tells kinds apart within the table ("" when one kind)
    const char* total;        // header total the window computes from its lines ("" when not checked)
    const char* lineTotal;    // the lines' amount that total adds up
    bool linesAlone = false;  // lines are also kept without a header (other windows write them alone)
    // the total is compared only where the bill's lines hold an amount: a header whose lines have
    // none keeps the amount typed into it (a contract listing only what is delivered) or stored
    // with it (headers kept without lines)
    bool totalWhereLinesHaveAmounts = false;
    // The line amount the template computes ("" when it computes none): the line column, the SQL
    // of what the template's formula gives over the line (alias l), the lines it applies to (a
    // condition over l, "" for all) and the slack allowed beyond half a cent (the price the
    // amount-entry templates derive is kept to 4 places).
    const char* lineAmount = "";
    const char* lineFormula = "";
    const char* lineWhere = "";
    const char* lineSlack = "0";
};

// The master/detail bills. Header totals are listed where the bill's template shows the sum of the
// lines in a header cell that the window fills from them ("金额合计" of the stock bills, of the
// expense, invoice and cheque bills; the works variation's total); a header without a stored
// total (NULL) is not compared. A contract's amount is typed for it (demo contracts keep amounts
// other than their lines', HT01001G0002, HT34-10): only its lines are checked. Line amounts are
// listed where the template's line computes them. The contract receipts and payments of Fina0011
// are also kept without a header.
inline const std::vector<BillKind>& billKinds() {
    // quantity × price to cents, as the line formulas of the templates compute it
    static const char* const kQuantityPrice = "round(ifnull(l.Total, 0) * ifnull(l.Price, 0), 2)";
    // a variation line: its changed quantity (变更量) × price
    static const char* const kVariationAmount = "round(ifnull(l.SycTotal, 0) * ifnull(l.Price, 0), 2)";
    static const std::vector<BillKind> kinds = {
        {"sample bill", "SampleBill", "SampleBillDetail", "PKID", "MasterID", "BillNo", "", "", "", false, false, "Money", kQuantityPrice},
        // receipts and direct bills: quantity × price; an issue keeps the levelled amount off it, a
        // transfer on it (the column 调平金额 of their templates); the hire kinds have no formula
        {"stock bill", "Oper002", "Oper0021", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney", false, false,
         "TotalMoney",
         "round(ifnull(l.Total, 0) * ifnull(l.Price, 0), 2) + CASE l.OperType WHEN 1 THEN -ifnull(l.wxje, 0) WHEN 3 THEN ifnull(l.wxje, 0) "
         "ELSE 0 END",
         "l.OperType IN (0, 1, 2, 3)", "0.00005 * abs(ifnull(l.Total, 0))"},
        {"labour bill", "oper001", "Oper0011", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"hire bill", "Oper003", "Oper0031", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"expense bill", "Oper004", "Oper0041", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney"},
        {"subcontract settlement", "Oper008", "Oper0081", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"material check", "Oper020", "Oper0201", "MachID", "MachID", "BillNO", "", "", ""},
        {"lift settlement", "oper108", "oper1081", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"labour-team settlement", "oper009", "oper0091", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"purchase request", "st001", "st0011", "MachID", "MachID", "BillNO", "", "", "", false, false, "TotalMoney", kQuantityPrice},
        // the category requests keep their lines with the plan lines, which stand without a header
        {"purchase request by category", "st001", "Plan002", "MachID", "MachID", "", "", "", "", true},
        {"contract", "Doc001", "doc0011", "ContractID", "ContractID", "ContractNO", "ContractType", "", "", false, false, "TotalMoney",
         kQuantityPrice},
        {"fund plan", "jh001", "jh0011", "ContractID", "ContractID", "ContractNO", "ContractType", "", ""},
        {"voucher", "Fina001", "Fina0011", "MachID", "MachID", "BillNO", "OperType", "", "", true},  // contract receipts and payments
        // the accounting voucher's number is the shown voucher's plus one, not a sequence: one
        // shown before the newest repeats a number
        {"accounting voucher", "Fina006", "Fina0061", "MachID", "MachID", "", "", "", ""},
        // the variation sheets keep the sum of their lines in the header (of the first lines, or of
        // the second for the labour-cost variations); the priced additions (增加变更项目, kind 3) are
        // reckoned from their quotas in a window of their own
        {"variation sheet", "BG001", "BG0011", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney", false, true,
         "TotalMoney", kVariationAmount},
        {"variation sheet, second lines", "BG001", "BG0012", "MachID", "MachID", "", "", "TotalMoney", "TotalMoney", false, true,
         "TotalMoney", kVariationAmount},
        {"works variation", "bg002", "bg0021", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney", false, true,
         "TotalMoney", kVariationAmount, "ifnull((SELECT h.OperType FROM bg002 h WHERE h.MachID = l.MachID), 0) <> 3"},
        {"wage bill", "gz001", "gz0011", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"invoice", "FP001", "FP0011", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney"},
        {"cheque", "ZP001", "ZP0011", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney"},
        {"maintenance record", "WB001", "WB0011", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"maintenance task", "WB002", "WB0021", "MachID", "MachID", "BillNO", "OperType", "", ""},
        {"maintenance visit", "WB003", "WB0031", "MachID", "MachID", "BillNO", "OperType", "", ""},
    };
    return kinds;
}

enum class Invariant { LinesWithoutHeader, RepeatedNumber, HeaderTotal, AuditedBillKept, HeaderLinePair, LineAmount };

// What the audited bills of a database say: for each audited header (by kind and key) the texts of
// its columns and of its lines' columns, without the modification time.
using AuditedBills = std::map<std::string, std::string>;

namespace detail {

struct InvariantState {
    std::mutex mutex;
    std::set<std::filesystem::path> databases;  // of the servers running now
    std::set<Invariant> brokenOnPurpose;        // by the test case that runs
    bool inTestCase = false;
    // what a test case broke on purpose in a database stays excused until the database is put back
    std::map<std::filesystem::path, std::set<Invariant>> excused;
    // the audited bills of each database as the test case found them
    std::map<std::filesystem::path, AuditedBills> audited;
};
// Kept to the end of the process: servers held in static objects stop after ordinary statics are gone.
inline InvariantState& invariantState() {
    static InvariantState* s = new InvariantState;
    return *s;
}

inline bool tableExists(sqlite3* db, const std::string& table) {
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

inline bool hasColumn(sqlite3* db, const std::string& table, const std::string& column) {
    if (column.empty()) return false;
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, ("SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = ?1 COLLATE NOCASE").c_str(), -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, column.c_str(), -1, SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// The rows of a query, each as its columns' texts joined by " / ", at most `limit` of them.
inline std::vector<std::string> rowsOf(sqlite3* db, const std::string& sql, int limit = 5) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out.push_back("cannot read: " + std::string(sqlite3_errmsg(db)) + " in " + sql);
        return out;
    }
    while (static_cast<int>(out.size()) < limit && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += " / ";
            const unsigned char* t = sqlite3_column_text(st, i);
            row += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

// The columns of a table that say what a bill is, as a select list: all but the modification time
// and the team's name and leader, which the teams window's "同步编号" keeps in step with the team
// in every bill of the project, audited or not (the server leaves them free on an audited row too).
inline std::string billColumns(sqlite3* db, const std::string& table, const std::string& alias) {
    std::string list;
    for (const std::string& c : rowsOf(
             db, "SELECT name FROM pragma_table_info('" + table + "') WHERE lower(name) NOT IN ('updatetime', 'projgroupname', 'groupmgr')",
             1000)) {
        if (!list.empty()) list += " || ' / ' || ";
        list += "ifnull(" + alias + ".\"" + c + "\", 'NULL')";
    }
    return list.empty() ? "''" : list;
}

inline AuditedBills auditedBillsOf(sqlite3* db, const std::vector<BillKind>& kinds) {
    AuditedBills out;
    for (const BillKind& k : kinds) {
        if (!tableExists(db, k.header) || !tableExists(db, k.lines) || !hasColumn(db, k.header, "IsAudi")) continue;
        const std::string h = k.header, l = k.lines, hk = k.headerKey, lk = k.lineKey;
        const std::string sql = "SELECT h." + hk + ", " + billColumns(db, h, "h") + ", (SELECT group_concat(" + billColumns(db, l, "l") +
                                ", ' | ') FROM " + l + " l WHERE l." + lk + " = h." + hk + ") FROM " + h +
                                " h WHERE ifnull(h.IsAudi, 0) <> 0";
        for (const std::string& row : rowsOf(db, sql, 1000000)) {
            const auto cut = row.find(" / ");
            out[std::string(k.name) + " " + row.substr(0, cut)] = row;
        }
    }
    return out;
}

inline AuditedBills auditedBillsIn(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    AuditedBills out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        out = auditedBillsOf(db, billKinds());
    }
    sqlite3_close(db);
    return out;
}

}  // namespace detail

// The audited bills of `before` that are gone from the database or changed while still audited,
// one text each.
inline std::vector<std::string> auditedBillBreaks(const std::filesystem::path& file, const AuditedBills& before) {
    std::vector<std::string> breaks;
    const AuditedBills now = detail::auditedBillsIn(file);
    std::set<std::string> open;  // re-audited since: no longer audited, changes allowed
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 30000);
            for (const BillKind& k : billKinds())
                if (detail::tableExists(db, k.header) && detail::hasColumn(db, k.header, "IsAudi"))
                    for (const std::string& key : detail::rowsOf(
                             db, "SELECT " + std::string(k.headerKey) + " FROM " + k.header + " WHERE ifnull(IsAudi, 0) = 0", 1000000))
                        open.insert(std::string(k.name) + " " + key);
        }
        sqlite3_close(db);
    }
    for (const auto& [bill, was] : before) {
        const auto it = now.find(bill);
        if (it == now.end()) {
            if (!open.count(bill)) breaks.push_back("audited " + bill + " is gone without a re-audit:\n    " + was);
        } else if (it->second != was) {
            breaks.push_back("audited " + bill + " changed without a re-audit:\n    was " + was + "\n    now " + it->second);
        }
    }
    return breaks;
}

// The invariants that do not hold in the database file, one text each (empty when all hold).
inline std::vector<std::string> billInvariantBreaks(const std::filesystem::path& file, const std::set<Invariant>& skip = {},
                                                    const std::vector<BillKind>& kinds = billKinds()) {
    std::vector<std::string> breaks;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        breaks.push_back("cannot open " + file.string());
        sqlite3_close(db);
        return breaks;
    }
    sqlite3_busy_timeout(db, 30000);
    auto report = [&](const BillKind& k, const std::string& what, const std::vector<std::string>& rows) {
        if (rows.empty()) return;
        std::string text = std::string(k.name) + " (" + k.header + "/" + k.lines + "): " + what + ":";
        for (const std::string& r : rows) text += "\n    " + r;
        breaks.push_back(text);
    };
    for (const BillKind& k : kinds) {
        if (!detail::tableExists(db, k.header) || !detail::tableExists(db, k.lines)) continue;
        const std::string h = k.header, l = k.lines, hk = k.headerKey, lk = k.lineKey;
        if (!skip.count(Invariant::LinesWithoutHeader) && !k.linesAlone)
            report(k, "lines without their header (line key)",
                   detail::rowsOf(db, "SELECT l." + lk + ", count(*) FROM " + l + " l WHERE l." + lk + " IS NOT NULL AND NOT EXISTS " +
                                          "(SELECT 1 FROM " + h + " h WHERE h." + hk + " = l." + lk + ") GROUP BY l." + lk));
        if (!skip.count(Invariant::HeaderLinePair)) {
            report(k, "one key on several headers, whose lines belong to none of them alone (key / headers)",
                   detail::rowsOf(db, "SELECT " + hk + ", count(*) FROM " + h + " WHERE " + hk + " IS NOT NULL GROUP BY " + hk +
                                          " HAVING count(*) > 1"));
            if (detail::hasColumn(db, h, "ComID") && detail::hasColumn(db, l, "ComID"))
                report(k, "lines of another company than their header's (key / line's company / header's company / lines)",
                       detail::rowsOf(db, "SELECT l." + lk + ", l.ComID, h.ComID, count(*) FROM " + l + " l JOIN " + h + " h ON h." + hk +
                                              " = l." + lk + " WHERE ifnull(l.ComID, '') <> ifnull(h.ComID, '') GROUP BY 1, 2, 3"));
        }
        if (!skip.count(Invariant::RepeatedNumber) && detail::hasColumn(db, h, k.number)) {
            const std::string kind = detail::hasColumn(db, h, k.kind) ? std::string("ifnull(") + k.kind + ", '')" : "''";
            report(k, "one number on several bills of one kind in a project (company / project / kind / number / bills)",
                   detail::rowsOf(db, "SELECT ifnull(ComID, ''), ifnull(ProjID, ''), " + kind + ", " + k.number + ", count(*) FROM " + h +
                                          " WHERE trim(ifnull(" + k.number + ", '')) <> '' GROUP BY 1, 2, 3, 4 HAVING count(*) > 1"));
        }
        if (!skip.count(Invariant::HeaderTotal) && *k.total) {
            const std::string sum = "(SELECT round(sum(ifnull(l." + std::string(k.lineTotal) + ", 0)), 2) FROM " + l + " l WHERE l." + lk +
                                    " = h." + hk + ")";
            report(k, std::string("header ") + k.total + " is not the sum of the lines' " + k.lineTotal + " (bill / header / lines)",
                   detail::rowsOf(db, "SELECT h." + hk + ", h." + k.total + ", " + sum + " FROM " + h + " h WHERE h." + k.total +
                                          " IS NOT NULL AND abs(h." + k.total + " - ifnull(" + sum + ", 0)) >= 0.005" +
                                          (k.totalWhereLinesHaveAmounts ? " AND ifnull(" + sum + ", 0) <> 0" : std::string())));
        }
        if (!skip.count(Invariant::LineAmount) && *k.lineAmount) {
            const std::string amount = std::string("l.") + k.lineAmount, formula = std::string("(") + k.lineFormula + ")";
            report(
                k,
                std::string("line ") + k.lineAmount + " is not what the template computes from the line (bill / line / stored / computed)",
                detail::rowsOf(db, "SELECT l." + lk + ", l.rowid, " + amount + ", " + formula + " FROM " + l + " l WHERE " + amount +
                                       " IS NOT NULL AND abs(" + amount + " - " + formula + ") > 0.005 + " + k.lineSlack +
                                       (*k.lineWhere ? std::string(" AND ") + k.lineWhere : std::string())));
        }
    }
    sqlite3_close(db);
    return breaks;
}

// Said by a test that breaks an invariant on purpose: it is not checked after this test case.
inline void brokenOnPurpose(Invariant which) {
    std::lock_guard<std::mutex> lock(detail::invariantState().mutex);
    detail::invariantState().brokenOnPurpose.insert(which);
}

namespace detail {

inline void checkDatabase(const std::filesystem::path& file) {
    std::set<Invariant> skip;
    std::optional<AuditedBills> audited;
    {
        std::lock_guard<std::mutex> lock(invariantState().mutex);
        std::set<Invariant>& excused = invariantState().excused[file];
        excused.insert(invariantState().brokenOnPurpose.begin(), invariantState().brokenOnPurpose.end());
        skip = excused;
        if (auto it = invariantState().audited.find(file); it != invariantState().audited.end()) audited = it->second;
    }
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    for (const std::string& b : billInvariantBreaks(file, skip)) ADD_FAILURE() << "bill invariant broken in " << file.string() << ": " << b;
    if (audited && !skip.count(Invariant::AuditedBillKept))
        for (const std::string& b : auditedBillBreaks(file, *audited))
            ADD_FAILURE() << "bill invariant broken in " << file.string() << ": " << b;
}

// The audited bills of a database as they are now: what the end of the test case compares with.
inline void noteAuditedBills(const std::filesystem::path& file) {
    std::error_code ec;
    AuditedBills bills = std::filesystem::exists(file, ec) ? auditedBillsIn(file) : AuditedBills();
    std::lock_guard<std::mutex> lock(invariantState().mutex);
    invariantState().audited[file] = std::move(bills);
}

class InvariantsAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::set<std::filesystem::path> files;
        {
            std::lock_guard<std::mutex> lock(invariantState().mutex);
            invariantState().brokenOnPurpose.clear();
            invariantState().inTestCase = true;
            files = invariantState().databases;
        }
        for (const auto& f : files) noteAuditedBills(f);
    }
    // Listeners hear of a test's end in the reverse order of their adding: this one, added after the
    // result printer, reports before the printer writes the test's verdict.
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::set<std::filesystem::path> files;
        {
            std::lock_guard<std::mutex> lock(invariantState().mutex);
            files = invariantState().databases;
        }
        for (const auto& f : files) checkDatabase(f);
        std::lock_guard<std::mutex> lock(invariantState().mutex);
        invariantState().inTestCase = false;
    }
};

// A server's database, checked after each test case while the server runs.
inline void watchDatabase(const std::filesystem::path& file) {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new InvariantsAfterEachTest);
        return true;
    }();
    (void)listening;
    {
        std::lock_guard<std::mutex> lock(invariantState().mutex);
        invariantState().databases.insert(file);
    }
    noteAuditedBills(file);
}

// A server's database was put back as the demo scripts made it.
inline void databasePutBack(const std::filesystem::path& file) {
    {
        std::lock_guard<std::mutex> lock(invariantState().mutex);
        invariantState().excused.erase(file);
    }
    noteAuditedBills(file);
}

// A server stops: within a test case its database is checked one last time.
inline void forgetDatabase(const std::filesystem::path& file) {
    bool inTestCase = false;
    {
        std::lock_guard<std::mutex> lock(invariantState().mutex);
        if (!invariantState().databases.erase(file)) return;
        inTestCase = invariantState().inTestCase;
    }
    if (inTestCase) checkDatabase(file);
    std::lock_guard<std::mutex> lock(invariantState().mutex);
    invariantState().excused.erase(file);
    invariantState().audited.erase(file);
}

}  // namespace detail

}  // namespace testserver
