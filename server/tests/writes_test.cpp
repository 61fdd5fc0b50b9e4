// Writes by key: row changes applied with bound parameters, errors per row, all or none.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/server/writes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

using namespace veltrane::server;

namespace {

class Writes : public testing::Test {
protected:
    void SetUp() override {
        db = openDemoDatabase();
        loadScripts(*db, {{"bills.sql",
                           "CREATE TABLE bill (MachID VARCHAR(40) COLLATE NOCASE NOT NULL PRIMARY KEY, AID INTEGER IDENTITY,"
                           " BillNO VARCHAR(20) COLLATE NOCASE, JSDate DATETIME, Amount DECIMAL(18,2), IsAudi BIT DEFAULT 0,"
                           " Qty INTEGER, Memo TEXT, OperaterID VARCHAR(20) COLLATE NOCASE DEFAULT 'system');"
                           "CREATE TABLE billline (PKID VARCHAR(40) COLLATE NOCASE NOT NULL PRIMARY KEY, MachID VARCHAR(40) COLLATE NOCASE,"
                           " Qty FLOAT, Price DECIMAL(18,4));"}});
    }
    std::int64_t count(const std::string& sql) { return std::get<std::int64_t>(lookupValue(*db, sql)); }
    std::string text(const std::string& sql) { return valueText(lookupValue(*db, sql)); }
    std::string concat(const std::string& sql) { return valueText(queryBound(*db, sql).rows.at(0).at(0)); }  // SQLite's own functions

    static RowChange insert(std::vector<FieldValue> values) { return {ChangeKind::Insert, {}, std::move(values)}; }
    static RowChange update(std::vector<FieldValue> original, std::vector<FieldValue> changed) {
        return {ChangeKind::Update, std::move(original), std::move(changed)};
    }
    static RowChange remove(std::vector<FieldValue> original) { return {ChangeKind::Delete, std::move(original), {}}; }

    std::unique_ptr<Database> db;
};

}  // namespace

TEST_F(Writes, KeyColumnsComeFromTheSchema) {
    EXPECT_EQ(keyColumnsFor(*db, "base001"), (std::vector<std::string>{"ComID"}));
    EXPECT_EQ(keyColumnsFor(*db, "SYS090"), (std::vector<std::string>{"ComID", "ProjID", "sName"}));
    EXPECT_EQ(keyColumnsFor(*db, "Sys007"), (std::vector<std::string>{"AID"}));
    EXPECT_THROW(keyColumnsFor(*db, "nosuch"), SqlError);
}

TEST_F(Writes, InsertStoresValuesInTheColumnsForm) {
    applyRowChange(*db, "bill", {"MachID"},
                   insert({{"MachID", std::string("M1")},
                           {"BillNO", std::string("NO.001")},
                           {"JSDate", std::string("2024/5/6 08:00:00.123")},
                           {"Amount", 12.345},
                           {"IsAudi", std::string("True")},
                           {"Qty", std::string("3")},
                           {"AID", std::int64_t{999}},
                           {"OperaterID", Value{}},
                           {"CalcField", std::string("ignored")}}));
    EXPECT_EQ(text("select JSDate from bill"), "2024-05-06 08:00:00");
    EXPECT_EQ(text("select Amount from bill"), "12.35");
    EXPECT_EQ(count("select IsAudi from bill"), 1);
    EXPECT_EQ(count("select Qty from bill"), 3);
    EXPECT_EQ(count("select AID from bill"), 1);               // numbered by the database, not taken from the row
    EXPECT_EQ(text("select OperaterID from bill"), "system");  // NULL left out: the default applies
    applyRowChange(*db, "bill", {"MachID"}, insert({{"MachID", std::string("M2")}, {"JSDate", std::string("2024-05-07")}}));
    EXPECT_EQ(count("select AID from bill where MachID = 'M2'"), 2);
    EXPECT_EQ(text("select JSDate from bill where MachID = 'M2'"), "2024-05-07");
}

TEST_F(Writes, UpdateAndDeleteFindTheRowByItsKey) {
    applyRowChange(*db, "bill", {"MachID"},
                   insert({{"MachID", std::string("M1")}, {"BillNO", std::string("A")}, {"Qty", std::int64_t{1}}}));
    applyRowChange(*db, "bill", {"MachID"},
                   update({{"MachID", std::string("m1")}, {"BillNO", std::string("A")}, {"Qty", std::int64_t{1}}},
                          {{"BillNO", std::string("B")}, {"Memo", Value{}}}));
    EXPECT_EQ(text("select BillNO from bill where MachID = 'M1'"), "B");
    // A changed key is written and found by its original value.
    applyRowChange(*db, "bill", {"MachID"}, update({{"MachID", std::string("M1")}}, {{"MachID", std::string("M9")}}));
    EXPECT_EQ(count("select count(*) from bill where MachID = 'M9'"), 1);
    applyRowChange(*db, "bill", {"MachID"}, remove({{"MachID", std::string("M9")}, {"BillNO", std::string("whatever")}}));
    EXPECT_EQ(count("select count(*) from bill"), 0);
}

TEST_F(Writes, RowsWithoutAKeyAreFoundByAllTheirValues) {
    applyRowChange(*db, "Sys090", {},
                   update({{"ComID", std::string("01")},
                           {"ProjID", std::string("01001G")},
                           {"sName", std::string("ACBegin")},
                           {"sVale", std::string("26")}},
                          {{"sVale", std::string("1")}}));
    EXPECT_THROW(applyRowChange(*db, "Sys090", {},
                                update({{"ComID", std::string("01")},
                                        {"ProjID", std::string("01001G")},
                                        {"sName", std::string("ACBegin")},
                                        {"sVale", std::string("26")}},
                                       {{"sVale", std::string("2")}})),
                 RowError);  // its value changed meanwhile
    EXPECT_EQ(text("select sVale from Sys090 where ComID='01' and ProjID='01001G' and sName='ACBegin'"), "1");
}

// An update finds its row by the key and the original values of the fields it changes: a row
// another user changed in one of them since it was read is refused, a change elsewhere in the row
// is not in the way. Each case starts from the row as another user left it: BillNO 'B' (read as
// 'A'), Amount written by SQL with more places than the column's two (read as 10.00), Memo and
// OperaterID changed too.
TEST_F(Writes, UpdatesAreFoundWhereChanged) {
    struct Case {
        const char* name;
        std::vector<FieldValue> original, changed;
        bool refused;
    };
    const FieldValue key{"MachID", std::string("M1")};
    const std::vector<Case> cases{
        {"stale original of a changed field", {key, {"BillNO", std::string("A")}}, {{"BillNO", std::string("C")}}, true},
        {"current original of a changed field", {key, {"BillNO", std::string("B")}}, {{"BillNO", std::string("C")}}, false},
        {"stale field left as it is", {key, {"BillNO", std::string("A")}, {"Qty", std::int64_t{1}}}, {{"Qty", std::int64_t{2}}}, false},
        {"changed field without an original", {key}, {{"BillNO", std::string("C")}}, false},
        {"memo is not compared", {key, {"Memo", std::string("read")}}, {{"Memo", std::string("mine")}}, false},
        {"decimal compared as read", {key, {"Amount", std::string("10.00")}}, {{"Amount", 11.0}}, false},
        {"decimal changed meanwhile", {key, {"Amount", std::string("9.00")}}, {{"Amount", 11.0}}, true},
        {"null original of a field now set", {key, {"OperaterID", Value{}}}, {{"OperaterID", std::string("me")}}, true},
        {"null original of a field still null", {key, {"JSDate", Value{}}}, {{"JSDate", std::string("2024-05-06")}}, false},
        // inserted without a value: the client that inserted the row holds NULL, the row the default
        {"null original of a field its default filled", {key, {"IsAudi", Value{}}}, {{"IsAudi", std::int64_t{1}}}, false},
        {"several fields, one stale",
         {key, {"Qty", std::int64_t{1}}, {"BillNO", std::string("A")}},
         {{"Qty", std::int64_t{2}}, {"BillNO", std::string("C")}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execScript(
            "DELETE FROM bill; INSERT INTO bill (MachID, BillNO, Qty, Amount, Memo, OperaterID) VALUES ('M1', 'B', 1, 10.004, 'theirs', "
            "'them')");
        if (c.refused) {
            try {
                applyRowChange(*db, "bill", {"MachID"}, update(c.original, c.changed));
                FAIL() << "applied";
            } catch (const RowError& e) {
                EXPECT_STREQ(e.what(), "Changed by another user");
            }
            EXPECT_EQ(count("select count(*) from bill where BillNO = 'B' and Qty = 1 and OperaterID = 'them'"), 1);  // untouched
        } else {
            applyRowChange(*db, "bill", {"MachID"}, update(c.original, c.changed));
            EXPECT_EQ(count("select count(*) from bill"), 1);
        }
    }
    // a delete changes no field: its key finds the row whatever else changed
    applyRowChange(*db, "bill", {"MachID"}, remove({key, {"BillNO", std::string("A")}, {"Qty", std::int64_t{7}}}));
    EXPECT_EQ(count("select count(*) from bill"), 0);
}

struct RowFault {
    const char* name;
    RowChange change;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const RowFault& f) { return os << f.name; }

class WriteFaults : public Writes, public testing::WithParamInterface<RowFault> {};

TEST_P(WriteFaults, AreReportedClearly) {
    applyRowChange(*db, "bill", {"MachID"}, insert({{"MachID", std::string("M1")}, {"BillNO", std::string("A")}}));
    const RowFault& f = GetParam();
    try {
        applyRowChange(*db, "bill", {"MachID"}, f.change);
        FAIL() << "applied";
    } catch (const RowError& e) {
        EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(count("select count(*) from bill"), 1);
    EXPECT_EQ(text("select BillNO from bill"), "A");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteFaults,
    testing::Values(
        RowFault{"DuplicateKey", {ChangeKind::Insert, {}, {{"MachID", std::string("m1")}}}, "Violation of PRIMARY KEY constraint"},
        RowFault{"MissingRowOnUpdate",
                 {ChangeKind::Update, {{"MachID", std::string("M7")}}, {{"BillNO", std::string("B")}}},
                 "Changed by another user"},
        RowFault{"MissingRowOnDelete", {ChangeKind::Delete, {{"MachID", std::string("M7")}}, {}}, "Changed by another user"},
        RowFault{
            "MissingKeyValue", {ChangeKind::Delete, {{"BillNO", std::string("A")}}, {}}, "original value of key field 'MachID' is missing"},
        RowFault{"BadDate",
                 {ChangeKind::Insert, {}, {{"MachID", std::string("M2")}, {"JSDate", std::string("2024-02-30")}}},
                 "'2024-02-30' is not a valid date for column 'JSDate'"},
        RowFault{"BadNumber",
                 {ChangeKind::Insert, {}, {{"MachID", std::string("M2")}, {"Qty", std::string("three")}}},
                 "'three' is not a valid whole number for column 'Qty'"},
        RowFault{"FractionInWholeNumber", {ChangeKind::Insert, {}, {{"MachID", std::string("M2")}, {"Qty", 1.5}}}, "is not a whole number"},
        RowFault{"NullKey", {ChangeKind::Update, {{"MachID", std::string("M1")}}, {{"MachID", Value{}}}}, "does not allow nulls"}),
    [](const testing::TestParamInfo<RowFault>& info) { return std::string(info.param.name); });

TEST_F(Writes, MasterAndDetailAllOrNone) {
    // A bill and its lines in one transaction; the third line repeats a key.
    std::vector<RowChange> master{insert({{"MachID", std::string("M1")}, {"BillNO", std::string("NO.001")}})};
    std::vector<RowChange> lines{insert({{"PKID", std::string("L1")}, {"MachID", std::string("M1")}, {"Qty", 1.0}}),
                                 insert({{"PKID", std::string("L2")}, {"MachID", std::string("M1")}, {"Qty", 2.0}}),
                                 insert({{"PKID", std::string("L1")}, {"MachID", std::string("M1")}, {"Qty", 3.0}}),
                                 insert({{"PKID", std::string("L4")}, {"MachID", std::string("M1")}, {"Qty", 4.0}})};
    {
        Transaction tx(*db);
        EXPECT_TRUE(applyChanges(*db, "bill", {"MachID"}, master, 0).committed);
        ApplyResult r = applyChanges(*db, "billline", {"PKID"}, lines, 0);
        EXPECT_FALSE(r.committed);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].index, 2u);
        EXPECT_NE(r.failures[0].message.find("PRIMARY KEY"), std::string::npos);
        // the caller sees the failure and lets the transaction roll back
    }
    EXPECT_EQ(count("select count(*) from bill"), 0);
    EXPECT_EQ(count("select count(*) from billline"), 0);

    // Without the faulty line both parts are stored.
    lines.erase(lines.begin() + 2);
    inTransaction(*db, [&] {
        ASSERT_TRUE(applyChanges(*db, "bill", {"MachID"}, master, 0).committed);
        ASSERT_TRUE(applyChanges(*db, "billline", {"PKID"}, lines, 0).committed);
    });
    EXPECT_EQ(count("select count(*) from bill"), 1);
    EXPECT_EQ(count("select count(*) from billline"), 3);
}

// A date text is stored in the canonical form, whichever form it came in; no date is refused.
TEST_F(Writes, DateTextsAreStoredCanonicalOrRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-06 00:00:00", "2024-05-06"},
        {"2024-05-06", "2024-05-06"},
        {"2024-05-06 23:59:59", "2024-05-06 23:59:59"},
        {"2024-02-29 12:00:00", "2024-02-29 12:00:00"},
        {"0099-01-01 08:00:00", "0099-01-01 08:00:00"},
        {"2024-5-6 8:5", "2024-05-06 08:05:00"},
        {" 2024-05-06 08:00:00 ", "2024-05-06 08:00:00"},
        {"2024-05-06T08:00:00", "2024-05-06 08:00:00"},
        {"20240506", "2024-05-06"},
        {"2024/05/06 08:00:00.5", "2024-05-06 08:00:00"},
        {"2023-02-29 12:00:00", nullptr},
        {"2024-13-01", nullptr},
        {"2024-05-06 24:00:00", nullptr},
        {"2024-05-06 08:60:00", nullptr},
        {"2024-05-06 08:00:60", nullptr},
        {"0000-01-01", nullptr},
        {"2024-05-0x", nullptr},
    };
    int k = 0;
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        const std::string id = "D" + std::to_string(++k);
        const RowChange row = insert({{"MachID", id}, {"JSDate", std::string(given)}});
        if (!stored) {
            EXPECT_THROW(applyRowChange(*db, "bill", {"MachID"}, row), RowError);
            EXPECT_EQ(count("select count(*) from bill where MachID='" + id + "'"), 0);
            continue;
        }
        applyRowChange(*db, "bill", {"MachID"}, row);
        EXPECT_EQ(text("select JSDate from bill where MachID='" + id + "'"), stored);
    }
}

// An insert that a trigger refuses leaves nothing of what the row's statement wrote, the writes
// of the table's other triggers included, while the rows around it stay.
TEST_F(Writes, ARefusedInsertLeavesNothingOfItsTriggers) {
    db->execScript(
        "CREATE TABLE linelog (PKID VARCHAR(40));"
        "CREATE TRIGGER billline_log AFTER INSERT ON billline BEGIN INSERT INTO linelog VALUES (NEW.PKID); END;"
        "CREATE TRIGGER billline_qty AFTER INSERT ON billline WHEN NEW.Qty < 0 BEGIN SELECT RAISE(ABORT, 'no negative quantity'); END;");
    const std::vector<RowChange> rows{insert({{"PKID", std::string("L1")}, {"Qty", 1.0}}),
                                      insert({{"PKID", std::string("L2")}, {"Qty", -1.0}}),
                                      insert({{"PKID", std::string("L3")}, {"Qty", 2.0}})};
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        db->execScript("DELETE FROM billline; DELETE FROM linelog");
        std::optional<Transaction> outer;
        if (open) outer.emplace(*db);
        const ApplyResult r = applyChanges(*db, "billline", {"PKID"}, rows, -1);
        if (outer) outer->commit();
        EXPECT_TRUE(r.committed);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].index, 1u);
        EXPECT_EQ(count("select count(*) from billline where PKID in ('L1', 'L3')"), 2);
        EXPECT_EQ(count("select count(*) from billline"), 2);
        EXPECT_EQ(count("select count(*) from linelog where PKID in ('L1', 'L3')"), 2);
        EXPECT_EQ(count("select count(*) from linelog"), 2);
    }
}

// A save whose caller undoes its whole transaction at a refusal writes its rows without a savepoint
// of their own; outside a transaction it still keeps all or none itself.
TEST_F(Writes, CallerUndoesOnlyInsideTheCallersTransaction) {
    const std::vector<RowChange> rows{insert({{"PKID", std::string("L1")}}), insert({{"PKID", std::string("L1")}})};
    ApplyResult r = applyChanges(*db, "billline", {"PKID"}, rows, 0, /*callerUndoes=*/true);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(count("select count(*) from billline"), 0);
    {
        Transaction tx(*db);
        r = applyChanges(*db, "billline", {"PKID"}, rows, 0, /*callerUndoes=*/true);
        EXPECT_FALSE(r.committed);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].index, 1u);
    }  // the caller rolls back
    EXPECT_EQ(count("select count(*) from billline"), 0);
    // a limit above 0 keeps the rows' own savepoints: what is refused is undone, the rest stays
    r = applyChanges(*db, "billline", {"PKID"}, rows, 1, /*callerUndoes=*/true);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(count("select count(*) from billline"), 1);
}

// An all-or-none save in the caller's transaction: a refused row (a key twice, a trigger's refusal)
// is reported with SQLite's own words and leaves nothing of the save, the rows before it and what
// the caller wrote before it in that transaction included; the connection then takes the next save.
// Inside a savepoint of the caller only the savepoint's part goes: what the caller wrote before it stays.
TEST_F(Writes, AllOrNoneRefusalUndoesTheCallersTransactionOnly) {
    db->execScript(
        "CREATE TRIGGER billline_qty AFTER INSERT ON billline WHEN NEW.Qty < 0 BEGIN SELECT RAISE(ABORT, 'no negative quantity'); END;");
    struct Case {
        const char* name;
        std::vector<RowChange> rows;
        std::size_t refused;
        std::string message;
    };
    const std::vector<Case> cases{
        {"key twice",
         {insert({{"PKID", std::string("L1")}}), insert({{"PKID", std::string("L2")}}), insert({{"PKID", std::string("l1")}})},
         2,
         "Violation of PRIMARY KEY constraint: cannot insert a duplicate key in table 'billline' (PKID)."},
        {"trigger",
         {insert({{"PKID", std::string("L1")}}), insert({{"PKID", std::string("L2")}, {"Qty", -1.0}})},
         1,
         "SQL error: no negative quantity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool inSavepoint : {false, true}) {
            SCOPED_TRACE(inSavepoint);
            db->execScript("DELETE FROM billline; DELETE FROM bill");
            {
                Transaction outer(*db);
                applyRowChange(*db, "bill", {"MachID"}, insert({{"MachID", std::string("B1")}}));
                std::optional<Transaction> inner;
                if (inSavepoint) inner.emplace(*db);
                const ApplyResult r = applyChanges(*db, "billline", {"PKID"}, c.rows, 0, /*callerUndoes=*/true);
                EXPECT_FALSE(r.committed);
                EXPECT_EQ(r.errorCount, 1);
                ASSERT_EQ(r.failures.size(), 1u);
                EXPECT_EQ(r.failures[0].index, c.refused);
                EXPECT_EQ(r.failures[0].message, c.message);
                inner.reset();  // the savepoint's caller rolls back its part
                if (inSavepoint) {
                    EXPECT_EQ(count("select count(*) from billline"), 0);
                    outer.commit();
                }
            }  // the outermost caller rolls back unless it committed
            EXPECT_EQ(db->transactionDepth(), 0);
            EXPECT_EQ(count("select count(*) from billline"), 0);
            EXPECT_EQ(count("select count(*) from bill"), inSavepoint ? 1 : 0);
            // the next save on the connection, with the same statements, is written whole
            {
                Transaction tx(*db);
                const ApplyResult r = applyChanges(
                    *db, "billline", {"PKID"}, {insert({{"PKID", std::string("L1")}}), insert({{"PKID", std::string("L2")}, {"Qty", 2.0}})},
                    0,
                    /*callerUndoes=*/true);
                EXPECT_TRUE(r.committed);
                EXPECT_EQ(r.errorCount, 0);
                tx.commit();
            }
            EXPECT_EQ(count("select count(*) from billline"), 2);
            EXPECT_EQ(concat("SELECT group_concat(PKID) FROM (SELECT PKID FROM billline ORDER BY PKID)"), "L1,L2");
        }
    }
}

// A new row's identity number is the table's largest plus one, as its trigger gives it; the saving
// server gives it that number itself, so each row is written once (one change per row, not the
// insert and the trigger's update of it). A table whose other triggers watch inserts or updates
// keeps the trigger's numbering: such a trigger still sees the new row without its number.
TEST_F(Writes, IdentityNumbersAreGivenAsTheTriggerGivesThem) {
    db->execScript("INSERT INTO bill (MachID) VALUES ('B1'), ('B2'), ('B3'); DELETE FROM bill WHERE MachID = 'B3'");
    EXPECT_EQ(count("select max(AID) from bill"), 2);
    const std::vector<RowChange> rows{insert({{"MachID", std::string("N1")}, {"AID", std::int64_t{77}}}),
                                      insert({{"MachID", std::string("N2")}}), insert({{"MachID", std::string("N3")}})};
    const std::int64_t before = sqlite3_total_changes64(db->handle());
    {
        Transaction tx(*db);
        const ApplyResult r = applyChanges(*db, "bill", {"MachID"}, rows, 0, /*callerUndoes=*/true);
        EXPECT_TRUE(r.committed);
        tx.commit();
    }
    EXPECT_EQ(sqlite3_total_changes64(db->handle()) - before, 3);
    EXPECT_EQ(concat("SELECT group_concat(MachID || '=' || AID, ' ') FROM (SELECT MachID, AID FROM bill ORDER BY AID)"),
              "B1=1 B2=2 N1=3 N2=4 N3=5");

    // a trigger of the table that watches inserts: it still sees the new row without its number
    db->execScript(
        "CREATE TABLE billlog (MachID VARCHAR(40), AID INTEGER);"
        "CREATE TRIGGER bill_log AFTER INSERT ON bill BEGIN INSERT INTO billlog VALUES (NEW.MachID, NEW.AID); END;");
    db->invalidateSchema();
    const std::vector<RowChange> more{insert({{"MachID", std::string("N4")}}), insert({{"MachID", std::string("N5")}})};
    {
        Transaction tx(*db);
        const ApplyResult r = applyChanges(*db, "bill", {"MachID"}, more, 0, /*callerUndoes=*/true);
        EXPECT_TRUE(r.committed);
        tx.commit();
    }
    EXPECT_EQ(count("select count(*) from billlog where AID is null"), 2);
    EXPECT_EQ(concat("SELECT group_concat(MachID || '=' || AID, ' ') FROM (SELECT MachID, AID FROM bill WHERE AID > 5 ORDER BY AID)"),
              "N4=6 N5=7");

    // a row written outside a transaction is numbered by the trigger within the row's own write
    db->execScript("DROP TRIGGER bill_log");
    db->invalidateSchema();
    const std::int64_t single = sqlite3_total_changes64(db->handle());
    applyRowChange(*db, "bill", {"MachID"}, insert({{"MachID", std::string("N6")}}));
    EXPECT_EQ(sqlite3_total_changes64(db->handle()) - single, 2);
    EXPECT_EQ(count("select AID from bill where MachID = 'N6'"), 8);
}

// Which other triggers of a table keep the numbering trigger's numbering (each new row inserted and
// then updated by it: two changes a row) and which leave it to the server (one change a row): only
// those that would see the numbering, the row without its number or the numbering's update.
TEST_F(Writes, TriggersThatWatchTheNumberingKeepIt) {
    const struct {
        const char* trigger;
        std::int64_t changesPerRow;
    } cases[] = {
        {"BEFORE INSERT ON bill WHEN NEW.MachID = 'never' BEGIN SELECT RAISE(ABORT, 'no'); END", 1},
        {"BEFORE INSERT ON bill WHEN NEW.AID = -1 BEGIN SELECT RAISE(ABORT, 'no'); END", 2},
        {"BEFORE INSERT ON bill WHEN NEW.[aid] = -1 BEGIN SELECT RAISE(ABORT, 'no'); END", 2},
        {"INSERT ON bill WHEN NEW.MachID = 'never' BEGIN SELECT RAISE(ABORT, 'no'); END", 1},
        {"AFTER INSERT ON bill WHEN NEW.MachID = 'never' BEGIN SELECT 1; END", 2},
        {"BEFORE UPDATE ON bill WHEN NEW.MachID = 'never' BEGIN SELECT 1; END", 2},
        {"BEFORE UPDATE OF MachID, Amount ON bill BEGIN SELECT RAISE(ABORT, 'no'); END", 1},
        {"AFTER UPDATE OF Amount, AID ON bill WHEN NEW.MachID = 'never' BEGIN SELECT 1; END", 2},
        {"BEFORE DELETE ON bill WHEN OLD.MachID = 'never' BEGIN UPDATE bill SET Amount = 0 WHERE 0; INSERT INTO bill (MachID) SELECT 'x' "
         "WHERE 0; END",
         1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        db->execScript(std::string("CREATE TRIGGER bill_watch ") + c.trigger);
        db->invalidateSchema();
        const std::string a = "R" + std::to_string(++round) + "A", b = "R" + std::to_string(round) + "B";
        const std::int64_t top = count("select isnull(max(AID), 0) from bill");
        const std::int64_t before = sqlite3_total_changes64(db->handle());
        {
            Transaction tx(*db);
            const ApplyResult r = applyChanges(*db, "bill", {"MachID"}, {insert({{"MachID", a}}), insert({{"MachID", b}})}, 0,
                                               /*callerUndoes=*/true);
            EXPECT_TRUE(r.committed);
            tx.commit();
        }
        EXPECT_EQ(sqlite3_total_changes64(db->handle()) - before, 2 * c.changesPerRow);
        EXPECT_EQ(count("select AID from bill where MachID = '" + a + "'"), top + 1);
        EXPECT_EQ(count("select AID from bill where MachID = '" + b + "'"), top + 2);
        db->execScript("DROP TRIGGER bill_watch");
        db->invalidateSchema();
    }
    // the material bills' lines: their triggers check the bill, the company and the audit, none the numbering
    EXPECT_TRUE(db->table("Oper0021")->column("AID")->numberedOnInsert);
}

TEST_F(Writes, ErrorLimitDecidesWhatStays) {
    std::vector<RowChange> rows{insert({{"PKID", std::string("L1")}}), insert({{"PKID", std::string("L1")}}),
                                insert({{"PKID", std::string("L2")}}), remove({{"PKID", std::string("L7")}}),
                                insert({{"PKID", std::string("L3")}})};
    // Two refused rows, one allowed: everything is rolled back and the last row is not tried.
    ApplyResult r = applyChanges(*db, "billline", {"PKID"}, rows, 1);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.errorCount, 2);
    EXPECT_EQ(count("select count(*) from billline"), 0);
    // No limit: the good rows stay and each refused row is reported with its position.
    r = applyChanges(*db, "billline", {"PKID"}, rows, -1);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.errorCount, 2);
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[0].index, 1u);
    EXPECT_EQ(r.failures[1].index, 3u);
    EXPECT_EQ(count("select count(*) from billline"), 3);
}

TEST_F(Writes, NestedTransactionsRollBackTheirPartOnly) {
    Transaction outer(*db);
    applyRowChange(*db, "billline", {"PKID"}, insert({{"PKID", std::string("L1")}}));
    {
        Transaction inner(*db);
        applyRowChange(*db, "billline", {"PKID"}, insert({{"PKID", std::string("L2")}}));
    }  // rolled back
    {
        Transaction inner(*db);
        applyRowChange(*db, "billline", {"PKID"}, insert({{"PKID", std::string("L3")}}));
        inner.commit();
    }
    outer.commit();
    ResultSet rs = queryBound(*db, "SELECT group_concat(PKID) FROM (SELECT PKID FROM billline ORDER BY PKID)");
    EXPECT_EQ(valueText(rs.rows.at(0).at(0)), "L1,L3");
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(Writes, ViewsAreNotWritten) {
    loadScripts(*db, {{"v.sql", "CREATE VIEW billview AS SELECT * FROM bill;"}});
    EXPECT_THROW(applyRowChange(*db, "billview", {}, insert({{"MachID", std::string("M1")}})), RowError);
    EXPECT_THROW(applyRowChange(*db, "nosuch", {}, insert({{"MachID", std::string("M1")}})), SqlError);
}

// A bill is deleted whole: the delete of its header takes its lines with it, in one transaction, for
// every master/detail bill, and a header whose lines cannot go stays too.
struct WholeBill {
    const char* header;
    const char* lines;
    const char* key;
};

class WholeBillDelete : public testing::TestWithParam<WholeBill> {
protected:
    void SetUp() override {
        db = openDemoDatabase();
        const WholeBill& b = GetParam();
        add(b.header, "DEL-1");
        add(b.header, "KEEP-1");
        add(b.lines, "DEL-1");
        add(b.lines, "DEL-1");
        add(b.lines, "KEEP-1");
    }
    // A row of the table pointing at `key`, with a value of its own in every other column that needs one.
    void add(const std::string& table, const std::string& key) {
        std::string cols = GetParam().key, values = "'" + key + "'";
        const ResultSet needed = queryBound(*db,
                                            "SELECT name FROM pragma_table_info(?1) WHERE \"notnull\" = 1 AND dflt_value IS NULL "
                                            "AND name <> ?2 COLLATE NOCASE AND type NOT LIKE '%IDENTITY%'",
                                            {table, std::string(GetParam().key)});
        for (const auto& row : needed.rows) {
            cols += ", " + valueText(row[0]);
            values += ", '" + key + "-" + std::to_string(++made) + "'";
        }
        executeSql(*db, "INSERT INTO " + table + " (" + cols + ") VALUES (" + values + ")", StatementLimit::Single);
    }
    int made = 0;
    std::int64_t count(const std::string& table, const char* key) {
        return std::get<std::int64_t>(lookupValue(*db, "select count(*) from " + table + " where " + GetParam().key + " = '" + key + "'"));
    }
    std::unique_ptr<Database> db;
};

TEST_P(WholeBillDelete, TakesTheLinesWithTheHeader) {
    const WholeBill& b = GetParam();
    const ApplyResult r = applyChanges(*db, b.header, {b.key}, {{ChangeKind::Delete, {{b.key, std::string("DEL-1")}}, {}}}, 0);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(count(b.header, "DEL-1"), 0);
    EXPECT_EQ(count(b.lines, "DEL-1"), 0);
    EXPECT_EQ(count(b.header, "KEEP-1"), 1);  // another bill keeps its lines
    EXPECT_EQ(count(b.lines, "KEEP-1"), 1);
    // a statement deletes the same way
    executeSql(*db, std::string("delete from ") + b.header + " where " + b.key + " = 'KEEP-1'", StatementLimit::Single);
    EXPECT_EQ(count(b.lines, "KEEP-1"), 0);
}

TEST_P(WholeBillDelete, RemovesNothingWhenTheLinesCannotGo) {
    const WholeBill& b = GetParam();
    db->execScript(std::string("CREATE TRIGGER keep_lines BEFORE DELETE ON ") + b.lines + " BEGIN SELECT RAISE(ABORT, 'lines kept'); END;");
    const ApplyResult r = applyChanges(*db, b.header, {b.key}, {{ChangeKind::Delete, {{b.key, std::string("DEL-1")}}, {}}}, 0);
    EXPECT_FALSE(r.committed);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].message.find("lines kept"), std::string::npos) << r.failures[0].message;
    EXPECT_EQ(count(b.header, "DEL-1"), 1);
    EXPECT_EQ(count(b.lines, "DEL-1"), 2);
}

INSTANTIATE_TEST_SUITE_P(Bills, WholeBillDelete,
                         testing::Values(WholeBill{"Oper002", "Oper0021", "MachID"}, WholeBill{"oper001", "Oper0011", "MachID"},
                                         WholeBill{"Oper003", "Oper0031", "MachID"}, WholeBill{"Oper004", "Oper0041", "MachID"},
                                         WholeBill{"Oper008", "Oper0081", "MachID"}, WholeBill{"oper009", "oper0091", "MachID"},
                                         WholeBill{"Oper020", "Oper0201", "MachID"}, WholeBill{"oper108", "oper1081", "MachID"},
                                         WholeBill{"st001", "st0011", "MachID"}, WholeBill{"st001", "Plan002", "MachID"},
                                         WholeBill{"Doc001", "doc0011", "ContractID"}, WholeBill{"jh001", "jh0011", "ContractID"},
                                         WholeBill{"Fina001", "Fina0011", "MachID"}, WholeBill{"Fina006", "Fina0061", "MachID"},
                                         WholeBill{"BG001", "BG0011", "MachID"}, WholeBill{"BG001", "BG0012", "MachID"},
                                         WholeBill{"bg002", "bg0021", "MachID"}, WholeBill{"FP001", "FP0011", "MachID"},
                                         WholeBill{"gz001", "gz0011", "MachID"}, WholeBill{"WB001", "WB0011", "MachID"},
                                         WholeBill{"WB002", "WB0021", "MachID"}, WholeBill{"WB003", "WB0031", "MachID"},
                                         WholeBill{"ZP001", "ZP0011", "MachID"}),
                         [](const testing::TestParamInfo<WholeBill>& i) { return std::string(i.param.header) + "_" + i.param.lines; });

// The statement of a row is compiled once for the rows of the same shape, and each caller's rows are
// still judged for that caller: a group membership a plain user's packet may not write stays
// refused after an administrator's packet wrote one of the same shape.
TEST_F(Writes, RowStatementsAreKeptPerCallerAndJudgedForEach) {
    const Caller admin{"Admin", 99, 99, true, {}};
    const Caller plain{"zhangsan", 77, 5, false, {}};
    auto member = [](const char* user) {
        return insert({{"ComID", std::string("01")}, {"UserID", std::string(user)}, {"RoleID", std::string("G9")}});
    };
    const std::size_t before = db->cachedStatements();
    {
        const CallScope scope(admin, CallAccess::Packet);
        const ApplyResult r = applyChanges(*db, "Sys030", {"ComID", "UserID", "RoleID"}, {member("u1"), member("u2"), member("u3")}, 0);
        EXPECT_TRUE(r.committed);
    }
    EXPECT_EQ(db->cachedStatements(), before + 1);  // one statement for the three rows
    {
        const CallScope scope(plain, CallAccess::Packet);
        const ApplyResult r = applyChanges(*db, "Sys030", {"ComID", "UserID", "RoleID"}, {member("u4")}, 0);
        EXPECT_FALSE(r.committed);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_NE(r.failures[0].message.find("denied"), std::string::npos) << r.failures[0].message;
    }
    {
        const CallScope scope(admin, CallAccess::Packet);
        EXPECT_TRUE(applyChanges(*db, "Sys030", {"ComID", "UserID", "RoleID"}, {member("u5")}, 0).committed);
    }
    EXPECT_EQ(count("select count(*) from Sys030 where RoleID = 'G9'"), 4);
}
