// An audited bill of every kind stays as it was audited against a client that is no administrator,
// whichever way its write comes (a statement, a change packet): its header and lines are neither
// deleted nor changed, and the refusal names the audit. Re-auditing is a change such a client makes;
// the administrators and the server's own work go on as before.

#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/server/value.h"
#include "veltrane/server/writes.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace veltrane::server;

namespace {

const Caller kPlain{"zhangsan", 77, 5, false, {}};
const Caller kAdmin{"Admin", 99, 99, true, {}};

const std::string kDeleteRefused = "错误：数据已经审核,不允许删除!";
const std::string kChangeRefused = "错误：数据已经审核,不允许修改!";

// The header and line tables of the bills, with a text column each to change.
struct BillTable {
    const char* table;
    const char* key;     // the column a test row is found by
    const char* column;  // a column of what the bill says
};

const std::vector<BillTable>& billTables() {
    static const std::vector<BillTable> tables = {
        {"Oper002", "MachID", "sMemo"},
        {"Oper0021", "PKID", "sName"},
        {"oper001", "MachID", "BillNO"},
        {"Oper0011", "PKID", "sName"},
        {"Oper003", "MachID", "BillNO"},
        {"Oper0031", "PKID", "sName"},
        {"Oper004", "MachID", "BillNO"},
        {"Oper0041", "PKID", "sName"},
        {"Oper008", "MachID", "BillNO"},
        {"Oper0081", "PKID", "sName"},
        {"Oper020", "MachID", "BillNO"},
        {"Oper0201", "PKID", "sName"},
        {"oper108", "MachID", "BillNO"},
        {"oper1081", "PKID", "sName"},
        {"oper009", "MachID", "BillNO"},
        {"oper0091", "PKID", "sName"},
        {"st001", "MachID", "BillNO"},
        {"st0011", "MachID", "sName"},
        {"Doc001", "ContractID", "ContractNO"},
        {"doc0011", "ContractID", "sName"},
        {"jh001", "ContractID", "ContractNO"},
        {"jh0011", "ContractID", "sName"},
        {"Fina001", "MachID", "BillNO"},
        {"Fina0011", "PKID", "Notes"},
        {"Fina006", "MachID", "BillNO"},
        {"Fina0061", "PKID", "Notes"},
        {"BG001", "MachID", "BillNO"},
        {"BG0011", "PKID", "sName"},
        {"BG0012", "PKID", "sName"},
        {"bg002", "MachID", "BillNO"},
        {"bg0021", "ID", "sName"},
        {"gz001", "MachID", "BillNO"},
        {"FP001", "MachID", "BillNO"},
        {"FP0011", "PKID", "sMemo"},
        {"ZP001", "MachID", "BillNO"},
        {"ZP0011", "PKID", "sMemo"},
        {"WB001", "MachID", "BillNO"},
        {"WB0011", "PKID", "sMemo"},
        {"WB002", "MachID", "BillNO"},
        {"WB0021", "PKID", "sMemo"},
        {"WB003", "MachID", "BillNO"},
        {"WB0031", "PKID", "sMemo"},
    };
    return tables;
}

bool hasColumn(Database& db, const std::string& table, const std::string& column) {
    return valueInteger(
               queryBound(db, "SELECT count(*) FROM pragma_table_info('" + table + "') WHERE name = ?1 COLLATE NOCASE", {Value(column)})
                   .rows[0][0]) > 0;
}

// The error a statement run as the caller ends with, "" when it went through.
std::string refusal(Database& db, const Caller& caller, CallAccess access, const std::string& sql) {
    const CallScope scope(caller, access);
    try {
        runSql(db, sql, StatementLimit::Batch);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::string textOf(Database& db, const std::string& sql) {
    const ResultSet r = openQuery(db, sql);
    return r.rows.empty() ? std::string("(none)") : valueText(r.rows[0][0]);
}

class AuditedBillTables : public ::testing::TestWithParam<BillTable> {};

// Writes the test row of `t` keyed 'AUDITED-TEST' (its audit mark `rowAudited` where it has one)
// and, for a line, its bill first, keyed as the line, with the audit mark `billAudited`. Every
// other column that must be filled says 'AUDITED-TEST'.
void writeTestRow(Database& db, const BillTable& t, bool rowAudited, bool billAudited) {
    const std::string table = t.table, key = t.key, column = t.column;
    std::string names = key + ", " + column, values = "'AUDITED-TEST', 'as audited'";
    if (hasColumn(db, table, "IsAudi")) {
        names += ", IsAudi";
        values += rowAudited ? ", 1" : ", 0";
    }
    for (const auto& r : queryBound(db, "SELECT name FROM pragma_table_info('" + table +
                                            "') WHERE \"notnull\" = 1 AND dflt_value IS NULL "
                                            "AND pk = 0 AND name NOT IN ('" +
                                            key + "', '" + column + "') COLLATE NOCASE")
                             .rows) {
        names += ", " + valueText(r[0]);
        values += ", 'AUDITED-TEST'";
    }
    // a line is written under its bill: the bill its header trigger names comes first, keyed as the line
    const ResultSet headerTrigger = queryBound(db,
                                               "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                                               "AND name LIKE '%\\_header\\_insert' ESCAPE '\\'",
                                               {Value(table)});
    if (!headerTrigger.rows.empty()) {
        static const std::regex pattern(R"(NEW\.(\w+) IS NOT NULL AND NOT EXISTS \(SELECT 1 FROM (\w+) WHERE (\w+) = NEW\.)");
        const std::string sql = valueText(headerTrigger.rows[0][0]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(sql, m, pattern)) << sql;
        const std::string link = m[1], header = m[2], headerKey = m[3];
        std::string headerNames = headerKey + ", IsAudi", headerValues = std::string("'AUDITED-TEST', ") + (billAudited ? "1" : "0");
        for (const auto& r : queryBound(db, "SELECT name FROM pragma_table_info('" + header +
                                                "') WHERE \"notnull\" = 1 AND dflt_value IS NULL "
                                                "AND pk = 0 AND name NOT IN ('" +
                                                headerKey + "') COLLATE NOCASE")
                                 .rows) {
            headerNames += ", " + valueText(r[0]);
            headerValues += ", 'AUDITED-TEST'";
        }
        runSql(db, "INSERT INTO " + header + " (" + headerNames + ") VALUES (" + headerValues + ")", StatementLimit::Batch);
        if (link != key && (", " + names + ",").find(", " + link + ",") == std::string::npos) {
            names += ", " + link;
            values += ", 'AUDITED-TEST'";
        }
    }
    runSql(db, "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")", StatementLimit::Batch);
}

TEST_P(AuditedBillTables, ArePlainUsersToReadOnlyUntilReaudited) {
    const BillTable& t = GetParam();
    static std::unique_ptr<Database> db = openDemoDatabase();
    ASSERT_TRUE(hasColumn(*db, t.table, "IsAudi")) << t.table;
    ASSERT_TRUE(hasColumn(*db, t.table, t.column)) << t.table << "." << t.column;
    Transaction tx(*db);  // every case leaves the database as it was
    const std::string table = t.table, key = t.key, column = t.column;
    const std::string where = " WHERE " + key + " = 'AUDITED-TEST'";
    writeTestRow(*db, t, true, false);
    // a statement of a plain user
    EXPECT_NE(refusal(*db, kPlain, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'changed'" + where).find(kChangeRefused),
              std::string::npos);
    EXPECT_NE(refusal(*db, kPlain, CallAccess::Write, "DELETE FROM " + table + where).find(kDeleteRefused), std::string::npos);
    // a change packet of a plain user
    {
        const CallScope scope(kPlain, CallAccess::Packet);
        const std::vector<std::string> keys = {key};
        RowChange edit{ChangeKind::Update, {{key, Value(std::string("AUDITED-TEST"))}}, {{column, Value(std::string("changed"))}}};
        RowChange gone{ChangeKind::Delete, {{key, Value(std::string("AUDITED-TEST"))}}, {}};
        const ApplyResult r = applyChanges(*db, table, keys, {edit, gone}, -1);
        ASSERT_EQ(r.failures.size(), 2u);
        EXPECT_NE(r.failures[0].message.find(kChangeRefused), std::string::npos) << r.failures[0].message;
        EXPECT_NE(r.failures[1].message.find(kDeleteRefused), std::string::npos) << r.failures[1].message;
    }
    EXPECT_EQ(textOf(*db, "SELECT " + column + " FROM " + table + where), "as audited");
    // the audit mark and the time stamp stay the plain user's to change; re-audited the row is open
    EXPECT_EQ(refusal(*db, kPlain, CallAccess::Write, "UPDATE " + table + " SET IsAudi = 0" + where), "");
    EXPECT_EQ(refusal(*db, kPlain, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'reaudited'" + where), "");
    EXPECT_EQ(textOf(*db, "SELECT " + column + " FROM " + table + where), "reaudited");
    // an administrator changes and deletes an audited row
    runSql(*db, "UPDATE " + table + " SET IsAudi = 1" + where, StatementLimit::Batch);
    EXPECT_EQ(refusal(*db, kAdmin, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'by admin'" + where), "");
    EXPECT_EQ(refusal(*db, kAdmin, CallAccess::Write, "DELETE FROM " + table + where), "");
    EXPECT_EQ(textOf(*db, "SELECT count(*) FROM " + table + where), "0");
}

INSTANTIATE_TEST_SUITE_P(Kinds, AuditedBillTables, ::testing::ValuesIn(billTables()),
                         [](const ::testing::TestParamInfo<BillTable>& info) { return std::string(info.param.table); });

// The lines of the bills, with a text column each to change: a line saved before its bill was
// audited keeps an audit mark of 0 (a wage line has none), and the bill's audit holds it.
const std::vector<BillTable>& lineTables() {
    static const std::vector<BillTable> tables = {
        {"Oper0021", "PKID", "sName"},      {"Oper0011", "PKID", "sName"},     {"Oper0031", "PKID", "sName"},
        {"Oper0041", "PKID", "sName"},      {"Oper0081", "PKID", "sName"},     {"oper0091", "PKID", "sName"},
        {"Oper0201", "PKID", "sName"},      {"oper1081", "PKID", "sName"},     {"st0011", "MachID", "sName"},
        {"doc0011", "ContractID", "sName"}, {"jh0011", "ContractID", "sName"}, {"Fina0061", "PKID", "Notes"},
        {"BG0011", "PKID", "sName"},        {"BG0012", "PKID", "sName"},       {"bg0021", "ID", "sName"},
        {"FP0011", "PKID", "sMemo"},        {"gz0011", "PKID", "clerkName"},   {"WB0011", "PKID", "sMemo"},
        {"WB0021", "PKID", "sMemo"},        {"WB0031", "PKID", "sMemo"},
    };
    return tables;
}

class LinesOfAuditedBills : public ::testing::TestWithParam<BillTable> {};

TEST_P(LinesOfAuditedBills, AreHeldByTheirBillsAuditWhateverTheirOwnMark) {
    const BillTable& t = GetParam();
    static std::unique_ptr<Database> db = openDemoDatabase();
    Transaction tx(*db);
    const std::string table = t.table, column = t.column;
    const std::string where = " WHERE " + std::string(t.key) + " = 'AUDITED-TEST'";
    writeTestRow(*db, t, false, true);
    EXPECT_NE(refusal(*db, kPlain, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'changed'" + where).find(kChangeRefused),
              std::string::npos);
    EXPECT_NE(refusal(*db, kPlain, CallAccess::Write, "DELETE FROM " + table + where).find(kDeleteRefused), std::string::npos);
    {
        const CallScope scope(kPlain, CallAccess::Packet);
        const std::vector<std::string> keys = {t.key};
        RowChange edit{ChangeKind::Update, {{t.key, Value(std::string("AUDITED-TEST"))}}, {{column, Value(std::string("changed"))}}};
        const ApplyResult r = applyChanges(*db, table, keys, {edit}, -1);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_NE(r.failures[0].message.find(kChangeRefused), std::string::npos) << r.failures[0].message;
    }
    EXPECT_EQ(textOf(*db, "SELECT " + column + " FROM " + table + where), "as audited");
    // the administrator changes it; the bill re-audited, so does the plain user
    EXPECT_EQ(refusal(*db, kAdmin, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'by admin'" + where), "");
    const ResultSet header = queryBound(*db,
                                        "SELECT m.name FROM sqlite_master m WHERE m.type = 'trigger' AND m.tbl_name = ?1 COLLATE NOCASE "
                                        "AND m.name LIKE '%\\_header\\_insert' ESCAPE '\\'",
                                        {Value(table)});
    ASSERT_EQ(header.rows.size(), 1u) << table;
    const std::string headerTable = valueText(header.rows[0][0]).substr(table.size() + 1);
    runSql(*db, "UPDATE " + headerTable.substr(0, headerTable.find("_header_insert")) + " SET IsAudi = 0", StatementLimit::Batch);
    EXPECT_EQ(refusal(*db, kPlain, CallAccess::Write, "UPDATE " + table + " SET " + column + " = 'reaudited'" + where), "");
    EXPECT_EQ(refusal(*db, kPlain, CallAccess::Write, "DELETE FROM " + table + where), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinesOfAuditedBills, ::testing::ValuesIn(lineTables()),
                         [](const ::testing::TestParamInfo<BillTable>& info) { return std::string(info.param.table); });

// Every bill table with an audit mark is in the tables above: a new kind is not left open.
TEST(AuditedBills, EveryTableWithTheLockIsSwept) {
    std::unique_ptr<Database> db = openDemoDatabase();
    std::set<std::string> locked, swept;
    for (const auto& r :
         queryBound(*db, "SELECT tbl_name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'SvrGuard_audited_%_delete'").rows)
        locked.insert(lowerAscii(valueText(r[0])));
    for (const BillTable& t : billTables()) swept.insert(lowerAscii(t.table));
    for (const BillTable& t : lineTables()) swept.insert(lowerAscii(t.table));
    EXPECT_EQ(locked, swept);
}

// The demo's audited receipt: a plain user's delete of it through a statement leaves it and its lines.
TEST(AuditedBills, TheDemosAuditedReceiptStaysWithItsLines) {
    std::unique_ptr<Database> db = openDemoDatabase();
    const std::string bill = "'1{DEMO-RK-0001}'";
    const std::string lines = textOf(*db, "SELECT count(*) FROM Oper0021 WHERE MachID = " + bill);
    ASSERT_NE(lines, "0");
    EXPECT_NE(refusal(*db, kPlain, CallAccess::Write, "DELETE FROM Oper002 WHERE MachID = " + bill).find(kDeleteRefused),
              std::string::npos);
    EXPECT_EQ(textOf(*db, "SELECT count(*) FROM Oper002 WHERE IsAudi = 1 AND MachID = " + bill), "1");
    EXPECT_EQ(textOf(*db, "SELECT count(*) FROM Oper0021 WHERE MachID = " + bill), lines);
}

}  // namespace
