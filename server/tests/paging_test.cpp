// Paging any SELECT: the page's rows and the total of the whole query.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"
#include "veltrane/server/sql_dialect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <string_view>
#include <utility>
#include <unistd.h>

using namespace veltrane::server;

namespace {

Database& db() {
    static std::unique_ptr<Database> d = [] {
        auto x = openDemoDatabase();
        std::string sql = "CREATE TABLE items (id INTEGER PRIMARY KEY, grp VARCHAR(10) COLLATE NOCASE, name VARCHAR(20) COLLATE NOCASE);";
        for (int i = 1; i <= 23; ++i)
            sql += "INSERT INTO items VALUES (" + std::to_string(i) + ", '" + (i % 2 ? "odd" : "even") + "', 'item" + std::to_string(i) +
                   "');";
        loadScripts(*x, {{"items.sql", sql}});
        return x;
    }();
    return *d;
}

struct PageCase {
    const char* name;
    const char* sql;
    int size;
    int index;
    std::vector<std::int64_t> ids;  // ids of the page, in order
    std::int64_t total;
};

std::ostream& operator<<(std::ostream& os, const PageCase& c) { return os << c.name; }

}  // namespace

class Paging : public testing::TestWithParam<PageCase> {};

TEST_P(Paging, GivesPageAndTotal) {
    const PageCase& c = GetParam();
    Page p = openPage(db(), c.sql, c.size, c.index);
    EXPECT_EQ(p.total, c.total);
    std::vector<std::int64_t> ids;
    for (const auto& row : p.rows.rows) ids.push_back(std::get<std::int64_t>(row.at(0)));
    EXPECT_EQ(ids, c.ids);
    ASSERT_FALSE(p.rows.columns.empty());  // described even when the page is empty
    EXPECT_EQ(p.rows.columns[0].name, "id");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Paging,
    testing::Values(
        PageCase{"FirstPage", "select * from items order by id", 10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 23},
        PageCase{"MiddlePage", "select * from items order by id", 10, 2, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 23},
        PageCase{"LastPartialPage", "select * from items order by id", 10, 3, {21, 22, 23}, 23},
        PageCase{"BeyondTheEnd", "select * from items order by id", 10, 4, {}, 23},
        PageCase{"FarBeyondTheEnd", "select * from items order by id", 10, 1000, {}, 23},
        PageCase{"OrderByKept", "select id, name from items where grp = 'ODD' order by id desc", 5, 2, {13, 11, 9, 7, 5}, 12},
        PageCase{"OrderByTextExpression", "select id from items where id < 4 order by 'x' + name desc", 2, 1, {3, 2}, 3},
        PageCase{"WhereWithNestedSelect",
                 "select * from items where id in (select id from items where grp = 'even') order by id",
                 4,
                 3,
                 {18, 20, 22},
                 11},
        PageCase{"FromNestedSelect", "select * from (select id, name from items where id > 20) s order by id desc", 2, 2, {21}, 3},
        PageCase{"WithTop", "select top 7 id from items order by id desc", 3, 3, {17}, 7},
        PageCase{
            "Union", "select id from items where id < 3 union all (select id from items where id > 21) order by id", 3, 1, {1, 2, 22}, 4},
        PageCase{"PageOfOne", "select id from items order by id", 1, 23, {23}, 23},
        PageCase{"EmptyQuery", "select id from items where 1 = 0", 10, 1, {}, 0}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(PagingErrors, RefusesBadArguments) {
    EXPECT_THROW(openPage(db(), "select * from items", 0, 1), SqlError);
    EXPECT_THROW(openPage(db(), "select * from items", 10, 0), SqlError);
    EXPECT_THROW(openPage(db(), "delete from items", 10, 1), DialectError);
    EXPECT_THROW(openPage(db(), "select 1; select 2", 10, 1), DialectError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(db(), "select count(*) from items")), 23);
}

TEST(PagingErrors, DemoListPages) {
    // The material list window's shape of query on a core table.
    Page p = openPage(db(), "select * from base002 where isnull(IsDelete,0)=0 and ComID='01' order by ProjID", 2, 2);
    EXPECT_EQ(p.total, 4);
    ASSERT_EQ(p.rows.rows.size(), 2u);
    EXPECT_EQ(valueText(p.rows.at(0, "ProjID")), "01001G002P");
    EXPECT_TRUE(p.rows.columns[*p.rows.columnIndex("ProjID")].inPrimaryKey);
}

namespace {

// A database file of the test's own in the temporary folder, removed with its journal files at
// the end of the test.
struct DatabaseFile {
    std::string path;
    explicit DatabaseFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() / ("veltrane-" + name + "-" + std::to_string(getpid()) + ".db")).string()) {}
    ~DatabaseFile() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;
};

// The total of a query is remembered between its pages, and forgotten as soon as anyone writes:
// this connection, or another one on the same file.
TEST(PagingTotal, FollowsTheWritesOfThisAndOtherConnections) {
    const DatabaseFile db("paging");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO t (v) VALUES ('x'), ('y'), ('z');");
        const char* sql = "select * from t where v <> 'q' order by id";
        EXPECT_EQ(openPage(a, sql, 2, 1).total, 3);
        EXPECT_EQ(openPage(a, sql, 2, 2).total, 3);
        a.execScript("INSERT INTO t (v) VALUES ('w')");
        EXPECT_EQ(openPage(a, sql, 2, 1).total, 4);
        b.execScript("INSERT INTO t (v) VALUES ('u')");
        EXPECT_EQ(openPage(a, sql, 2, 3).total, 5);
        EXPECT_EQ(openPage(a, sql, 2, 3).rows.rows.size(), 1u);
        b.execScript("DELETE FROM t WHERE v = 'x'");
        EXPECT_EQ(openPage(a, sql, 2, 1).total, 4);
        EXPECT_EQ(openPage(b, sql, 2, 1).total, 4);
        // A page that holds the last rows tells the total; a full or empty one does not, and the rows are counted.
        const char* fresh[] = {"select * from t where v <> 'r' order by id", "select * from t where v <> 's' order by id",
                               "select * from t where v <> 'p' order by id", "select * from t where v = 'none'"};
        EXPECT_EQ(openPage(b, fresh[0], 3, 2).total, 4);  // 1 row on the last page
        EXPECT_EQ(openPage(b, fresh[1], 2, 2).total, 4);  // a full last page
        EXPECT_EQ(openPage(b, fresh[2], 2, 9).total, 4);  // beyond the end
        EXPECT_EQ(openPage(b, fresh[3], 2, 1).total, 0);  // no rows at all
        EXPECT_EQ(openPage(b, fresh[2], 3, 1).total, 4);  // remembered from the page beyond the end
    }
}

// A write to the file by another program (a connection of its own, no server hooks).
void writeFromOutside(const std::string& file, const char* write) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, write, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

// The count statements a connection runs (what SQLite traces of it): the query's plain counts, and
// the counts of a whole table (which a count from the table's side begins with, before the rows of
// the ranges outside its equalities).
struct CountWatch {
    explicit CountWatch(Database& d) : db(d) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &CountWatch::traced, this); }
    ~CountWatch() { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); }
    static int traced(unsigned, void* self, void*, void* text) {
        auto* watch = static_cast<CountWatch*>(self);
        const std::string_view sql(static_cast<const char*>(text));
        if (sql.starts_with("SELECT count(*) FROM (SELECT 1 FROM \"")) return 0;  // the rows of a range, in a count from the table
        if (sql.starts_with("SELECT count(*) FROM (")) ++watch->counts;
        else if (sql.starts_with("SELECT count(*) FROM \"")) ++watch->tableCounts;
        return 0;
    }
    int taken() { return std::exchange(counts, 0); }
    int tablesTaken() { return std::exchange(tableCounts, 0); }
    Database& db;
    int counts = 0;
    int tableCounts = 0;
};

// One step in the life of a list's count: what is written before the read, the total the read
// gives, the counts it took, the rows of the page.
struct CountStep {
    const char* what;
    std::function<void()> write;
    std::int64_t total;
    int counts;
    std::size_t rows = 2;
};

// Reads page 2 of `sql` (pages of pageSize rows, a total order: read with the count) on `reader`
// after each step's write; `taken` tells the counts taken since it was last asked.
void walkCountSteps(Database& reader, const char* sql, int pageSize, const std::vector<CountStep>& steps,
                    const std::function<int()>& taken) {
    for (const CountStep& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.write) s.write();
        const Page p = openPage(reader, sql, pageSize, 2);
        EXPECT_EQ(p.total, s.total);
        EXPECT_EQ(p.rows.rows.size(), s.rows);
        EXPECT_EQ(taken(), s.counts);
    }
}

// Many users page through one list: the total one connection counted serves the others on the same
// file until anyone writes, through the server's connections or from outside.
TEST(PagingTotal, IsSharedByTheConnectionsOfAFileUntilAnyoneWrites) {
    const DatabaseFile db("paging-shared");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO t (v) VALUES ('x'), ('y'), ('z'), ('w');");
        const char* sql = "select * from t where v <> 'q' order by id";
        CountWatch countedByA(a), countedByB(b);
        struct Step {
            const char* what;
            Database* reader;
            std::function<void()> write;  // before the read
            std::int64_t total;
            int countsByA, countsByB;
        };
        const std::vector<Step> steps = {
            {"a counts", &a, nullptr, 4, 1, 0},
            {"b finds a's count", &b, nullptr, 4, 0, 0},
            {"a again", &a, nullptr, 4, 0, 0},
            {"a writes, b counts", &b, [&] { a.execScript("INSERT INTO t (v) VALUES ('u')"); }, 5, 0, 1},
            {"a finds b's count", &a, nullptr, 5, 0, 0},
            {"b writes, b counts", &b, [&] { b.execScript("DELETE FROM t WHERE v = 'x'"); }, 4, 0, 1},
            {"a finds it", &a, nullptr, 4, 0, 0},
            {"a write that changes nothing", &a, [&] { a.execScript("BEGIN IMMEDIATE; UPDATE t SET v = v WHERE id < 0; COMMIT"); }, 4, 1,
             0},
            {"b finds a's new count", &b, nullptr, 4, 0, 0},
            {"another program writes, a notices", &a, [&] { writeFromOutside(file, "INSERT INTO t (v) VALUES ('s'), ('r')"); }, 6, 1, 0},
            {"b reads the new rows", &b, nullptr, 6, 0, -1},
            {"a finds the count", &a, nullptr, 6, 0, 0},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            if (s.write) s.write();
            const Page p = openPage(*s.reader, sql, 2, 2);  // page 2 of a total order: read with the count
            EXPECT_EQ(p.total, s.total);
            EXPECT_EQ(p.rows.rows.size(), 2u);
            EXPECT_EQ(countedByA.taken(), s.countsByA);
            const int byB = countedByB.taken();
            if (s.countsByB >= 0) EXPECT_EQ(byB, s.countsByB);
        }
    }
}

// A list's count outlives the commits that write none of the tables it reads (a save elsewhere),
// and goes with any commit that writes one of them (a trigger's rows and a whole table's deletion
// included) or changes the schema.
TEST(PagingTotal, OutlivesCommitsThatWriteOtherTables) {
    const DatabaseFile db("paging-tables");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO t (v) VALUES ('x'), ('y'), ('z'), ('w');"
            "CREATE TABLE other (id INTEGER PRIMARY KEY, v VARCHAR(10));"
            "CREATE TABLE kids (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES t (id) ON DELETE CASCADE);"
            "CREATE TABLE keyed (k VARCHAR(10) PRIMARY KEY, v VARCHAR(10)) WITHOUT ROWID;"
            "CREATE TRIGGER drop_last AFTER INSERT ON other WHEN new.v = 'drop' BEGIN DELETE FROM t WHERE id = (SELECT max(id) FROM t); "
            "END;"
            "PRAGMA foreign_keys = ON;");
        const char* sql = "select * from t where v <> 'q' order by id";
        CountWatch countedByB(b);
        const std::vector<CountStep> steps = {
            {"counted", nullptr, 4, 1},
            {"a row of another table", [&] { a.execScript("INSERT INTO other (v) VALUES ('n')"); }, 4, 0},
            {"rows of other tables written and deleted in one transaction",
             [&] { a.execScript("BEGIN; UPDATE other SET v = 'm'; INSERT INTO keyed VALUES ('a', 'b'); DELETE FROM keyed; COMMIT"); }, 4,
             0},
            {"a table nobody reads emptied", [&] { a.execScript("DELETE FROM other"); }, 4, 0},
            {"a row of the list's table", [&] { a.execScript("INSERT INTO t (v) VALUES ('u')"); }, 5, 1},
            {"found again", nullptr, 5, 0},
            {"a trigger on another table deletes a row of the list's", [&] { a.execScript("INSERT INTO other (v) VALUES ('drop')"); }, 4,
             1},
            {"a child row of the list's table", [&] { a.execScript("INSERT INTO kids (parent) VALUES (1)"); }, 4, 0},
            {"the list's table emptied", [&] { a.execScript("DELETE FROM kids; DELETE FROM t"); }, 0, 1, 0},
            {"the list's table filled again", [&] { a.execScript("INSERT INTO t (v) VALUES ('a'), ('b'), ('c')"); }, 3, 1, 1},
            {"the list's table replaced, with a write elsewhere",
             [&] {
                 a.execScript(
                     "BEGIN; DROP TRIGGER drop_last; CREATE TABLE t2 (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO t2 SELECT * FROM "
                     "t;"
                     " INSERT INTO t2 (v) VALUES ('d'), ('e'); DROP TABLE t; ALTER TABLE t2 RENAME TO t; INSERT INTO other (v) VALUES "
                     "('o');"
                     " COMMIT");
                 a.invalidateSchema();
                 b.invalidateSchema();
             },
             5, 1},
            {"a schema change alone", [&] { a.execScript("CREATE TABLE later (id INTEGER PRIMARY KEY)"); }, 5, 1},
            {"another program writes another table", [&] { writeFromOutside(file, "INSERT INTO other (v) VALUES ('p')"); }, 5, 1},
            {"found at last", nullptr, 5, 0},
        };
        walkCountSteps(b, sql, 2, steps, [&] { return countedByB.taken(); });
    }
}

// The tables a count reads are named by the root pages its program opens: a table made after a
// schema change may take the pages of one dropped before it, and its list is counted again after a
// write to it, not to the dropped table.
TEST(PagingTotal, ATableOnTheRootOfADroppedOneIsItsOwn) {
    const DatabaseFile db("paging-roots");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO t (v) VALUES ('x'), ('y'), ('z');"
            "CREATE TABLE other (id INTEGER PRIMARY KEY, v VARCHAR(10));");
        auto rootOf = [&](const char* table) {
            Statement root(a.handle(), std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + table + "'");
            return root.step() ? valueInteger(root.column(0)) : -1;
        };
        const std::int64_t rootOfT = rootOf("t");
        CountWatch countedByB(b);
        EXPECT_EQ(openPage(b, "select * from t where v <> 'q' order by id", 1, 2).total, 3);
        EXPECT_EQ(countedByB.taken(), 1);
        a.execScript("DROP TABLE t; CREATE TABLE u (id INTEGER PRIMARY KEY, v VARCHAR(10)); INSERT INTO u (v) VALUES ('a'), ('b');");
        b.invalidateSchema();
        ASSERT_EQ(rootOf("u"), rootOfT);  // the premise: u lies where t lay
        const char* sql = "select * from u where v <> 'q' order by id";
        const std::vector<CountStep> steps = {
            {"counted", nullptr, 2, 1, 1},
            {"found", nullptr, 2, 0, 1},
            {"a row of another table", [&] { a.execScript("INSERT INTO other (v) VALUES ('n')"); }, 2, 0, 1},
            {"a row of the list's table", [&] { a.execScript("INSERT INTO u (v) VALUES ('c')"); }, 3, 1, 1},
        };
        walkCountSteps(b, sql, 1, steps, [&] { return countedByB.taken(); });
    }
}

// A list of one company counted from its table's side (the table's rows less those outside the
// company) is remembered the same way: over commits that write other tables only.
TEST(PagingTotal, CountedFromTheTableOutlivesCommitsThatWriteOtherTables) {
    const DatabaseFile db("paging-fromtable");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript(
            "CREATE TABLE Lines (id INTEGER PRIMARY KEY, ComID VARCHAR(10) COLLATE NOCASE DEFAULT '01', v VARCHAR(10));"
            "CREATE INDEX LinesByCom ON Lines (ComID);"
            "INSERT INTO Lines (v) VALUES ('x'), ('y'), ('z'), ('w'); INSERT INTO Lines (ComID, v) VALUES ('02', 'o');"
            "CREATE TABLE other (id INTEGER PRIMARY KEY, v VARCHAR(10));"
            "CREATE TRIGGER drop_last AFTER INSERT ON other WHEN new.v = 'drop' BEGIN"
            " DELETE FROM Lines WHERE id = (SELECT max(id) FROM Lines WHERE ComID = '01'); END;");
        const char* sql = "select * from Lines where ComID = '01' order by id";
        CountWatch countedByB(b);
        const std::vector<CountStep> steps = {
            {"counted", nullptr, 4, 1},
            {"a row of another table", [&] { a.execScript("INSERT INTO other (v) VALUES ('n')"); }, 4, 0},
            {"a row of the list's table", [&] { a.execScript("INSERT INTO Lines (v) VALUES ('u')"); }, 5, 1},
            {"found again", nullptr, 5, 0},
            {"a row of another company in the list's table", [&] { a.execScript("INSERT INTO Lines (ComID, v) VALUES ('02', 'p')"); }, 5,
             1},
            {"a trigger on another table deletes a row of the list's", [&] { a.execScript("INSERT INTO other (v) VALUES ('drop')"); }, 4,
             1},
            {"a schema change alone", [&] { a.execScript("CREATE TABLE later (id INTEGER PRIMARY KEY)"); }, 4, 1},
            {"another program writes the list's table", [&] { writeFromOutside(file, "UPDATE Lines SET ComID = '01' WHERE v = 'o'"); }, 5,
             1},
            {"found at last", nullptr, 5, 0},
        };
        walkCountSteps(b, sql, 2, steps, [&] { return countedByB.tablesTaken(); });
        EXPECT_EQ(countedByB.taken(), 0);  // never the plain count
    }
}

}  // namespace

namespace {

// A list of 3,000 rows whose order columns hold NULLs, ties and texts that differ only in letter
// case (NOCASE columns), and a view over it.
constexpr const char* kAnchorRows = R"(
CREATE TABLE t (AID INTEGER PRIMARY KEY, grp VARCHAR(10) COLLATE NOCASE, name VARCHAR(20) COLLATE NOCASE, d DATETIME,
                n INTEGER NOT NULL);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)
INSERT INTO t (AID, grp, name, d, n)
SELECT i, CASE i % 3 WHEN 0 THEN 'a' WHEN 1 THEN 'B' ELSE 'b' END,
       CASE WHEN i % 11 = 0 THEN NULL ELSE CASE i % 2 WHEN 0 THEN 'Item' ELSE 'item' END || (i % 97) END,
       CASE WHEN i % 7 = 0 THEN NULL ELSE date('2024-01-01', '+' || (i % 50) || ' days') END, i % 13
FROM k;
CREATE VIEW v AS SELECT * FROM t;)";

// The statements of a connection that read a page from an anchor (what SQLite traces of it).
struct SeekWatch {
    explicit SeekWatch(Database& d) : db(d) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &SeekWatch::traced, this); }
    ~SeekWatch() { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); }
    static int traced(unsigned, void* self, void*, void* text) {
        if (std::string_view(static_cast<const char*>(text)).find("(?3") != std::string_view::npos) ++static_cast<SeekWatch*>(self)->seeks;
        return 0;
    }
    int taken() { return std::exchange(seeks, 0); }
    Database& db;
    int seeks = 0;
};

// The rows of a page as SQLite's plain OFFSET read gives them.
std::vector<std::vector<Value>> plainPage(Database& d, std::string_view sql, int size, int index) {
    Statement st(d.handle(), translateStatement(sql, &d).sql + " LIMIT " + std::to_string(size) + " OFFSET " +
                                 std::to_string(static_cast<std::int64_t>(index - 1) * size));
    std::vector<std::vector<Value>> rows;
    while (st.step()) {
        std::vector<Value> row;
        for (int i = 0; i < st.columnCount(); ++i) row.push_back(st.column(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

struct AnchorCase {
    const char* name;
    const char* sql;
    int seeks;  // pages of the round read from an anchor
};

std::ostream& operator<<(std::ostream& os, const AnchorCase& c) { return os << c.name; }

// The pages of a round, in the order read: far ones first (the second gathers the anchors), then
// near the start, near the end, the last, beyond the end and the first.
constexpr int kRound[] = {2, 8, 9, 10, 11, 12, 13, 3, 19, 20, 21, 1, 14};

}  // namespace

class PagingFromAnchors : public testing::TestWithParam<AnchorCase> {};

// Every page holds exactly the rows of the plain OFFSET read, whether it is read from an anchor
// (an order of the table's columns going one way) or not (anything else).
TEST_P(PagingFromAnchors, GivesTheRowsOfThePlainRead) {
    const AnchorCase& c = GetParam();
    Database d(":memory:");
    d.execScript(kAnchorRows);
    SeekWatch watch(d);
    int seeks = 0;
    for (int index : kRound) {
        SCOPED_TRACE("page " + std::to_string(index));
        const Page p = openPage(d, c.sql, 150, index);
        seeks += watch.taken();
        EXPECT_EQ(p.total, 3000);
        EXPECT_EQ(p.rows.rows, plainPage(d, c.sql, 150, index));
        EXPECT_EQ(p.rows.rows.size(), index <= 20 ? 150u : 0u);
    }
    EXPECT_EQ(seeks, c.seeks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagingFromAnchors,
    testing::Values(
        // The pages 3, 9 to 14 and 19 from anchors; 2 and 8 before the anchors, 20 from the end, 21 empty.
        AnchorCase{"KeyOnly", "select * from t order by AID", 8},
        AnchorCase{"TiesBrokenByTheKey", "select * from t order by grp, n, AID", 8},
        // 272 NULL names first: as below.
        AnchorCase{"CaseDifferingTexts", "select * from t where grp <> 'c' order by name, AID", 7},
        AnchorCase{"DescendingNotNull", "select * from t order by n desc, AID desc", 8},
        AnchorCase{"AliasAndWhere", "select x.AID, x.name, x.d from t x where x.n >= 0 order by x.grp, x.name, x.AID", 8},
        // NULLs first (428 of them): the anchors among them are left out, page 3 is read plainly.
        // Texts that differ only in letter case are equal in a NOCASE column's order, and in ">=".
        AnchorCase{"NullsInAnOrderColumn", "select * from t order by d, AID", 7},
        // Not from anchors.
        AnchorCase{"DescendingOverNulls", "select * from t order by name desc, AID desc", 0},
        AnchorCase{"MixedDirections", "select * from t order by grp, AID desc", 0},
        AnchorCase{"Expression", "select * from t order by upper(name), AID", 0},
        AnchorCase{"ResultNamedLikeAColumn", "select AID, name as d, d as dd from t order by d, AID", 0},
        AnchorCase{"View", "select * from v order by d, AID", 0}, AnchorCase{"NotEndingOnTheKey", "select * from t order by d, name", 0}),
    [](const testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

// A plain user pages a company table through his company view: a page near the end is read from
// the last row back (the order ends on the table's key) and every page holds the rows of the plain
// read of his view, none of another company's. His last page once stepped over every row before
// it (a page of 100,000 rows took ten times the administrator's).
TEST(PagingThroughTheCompanyView, APageNearTheEndIsReadFromTheEndWithTheCallersRowsOnly) {
    std::unique_ptr<Database> d = openDemoDatabase();
    ASSERT_TRUE(d->companyViews());
    {
        const TrustedScope trusted;
        std::string sql = "BEGIN;";
        for (int i = 1; i <= 2000; ++i)
            sql += "INSERT INTO base002 (ProjID, ProjName, ComID) VALUES ('PG" + std::to_string(i) + "', 'P" + std::to_string(i % 97) +
                   "', '" + (i % 2 ? "01" : "02") + "');";
        d->execScript(sql + "COMMIT;");
    }
    const CallScope scope(Caller{"zhangsan", 77, 5, false, {}}, CallAccess::Read);
    const char* sql = "select * from base002 order by ProjName, ProjID";
    std::int64_t visible = 0;
    {
        Statement count(d->handle(), "select count(*) from (" + translateStatement(sql, d.get()).sql + ")");
        ASSERT_TRUE(count.step());
        visible = valueInteger(count.column(0));
    }
    std::int64_t demo = 0;
    {
        Statement count(d->handle(), translateStatement("select count(*) from base002 where ProjID not like 'PG%'", d.get()).sql);
        ASSERT_TRUE(count.step());
        demo = valueInteger(count.column(0));
    }
    EXPECT_EQ(visible, 1000 + demo);  // the 1,000 rows of company 01 and the demo's projects he sees
    const int last = static_cast<int>((visible + 49) / 50);
    int backwards = 0;
    sqlite3_trace_v2(
        d->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void* text) {
            if (std::string_view(static_cast<const char*>(text)).find("ProjID DESC LIMIT") != std::string_view::npos)
                ++*static_cast<int*>(n);
            return 0;
        },
        &backwards);
    for (int index : {1, 2, last - 1, last, last + 1}) {
        SCOPED_TRACE("page " + std::to_string(index));
        const Page p = openPage(*d, sql, 50, index);
        EXPECT_EQ(p.total, visible);
        EXPECT_EQ(p.rows.rows, plainPage(*d, sql, 50, index));
    }
    sqlite3_trace_v2(d->handle(), 0, nullptr, nullptr);
    EXPECT_EQ(backwards, 3);  // the last two pages and the one beyond the end
}

namespace {

// A table of company rows beside the demo's: 1,400 rows of company 01, 200 of 02, 200 of its
// company 0101, 100 of "01 " and 100 of no company; Kind is 'k' but in every 50th row, Code one
// of 13; an index leads with ComID and Kind. The plain user zhangsan (company 01) reads it
// through his company view.
std::unique_ptr<Database> pinnedCompanyDb() {
    std::unique_ptr<Database> d = openDemoDatabase();
    {
        const TrustedScope trusted;
        d->execScript(
            "CREATE TABLE pinned (AID INTEGER PRIMARY KEY, ComID VARCHAR(20) COLLATE NOCASE, Kind VARCHAR(10), Code VARCHAR(10),"
            " Name VARCHAR(20));"
            "CREATE INDEX pinned_company ON pinned (ComID, Kind, Code);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000)"
            " INSERT INTO pinned (AID, ComID, Kind, Code, Name)"
            " SELECT i, CASE WHEN i % 10 < 7 THEN '01' WHEN i % 10 = 7 THEN '02' WHEN i % 10 = 8 THEN '0101'"
            " WHEN i % 20 = 9 THEN '01 ' ELSE '' END, CASE WHEN i % 50 = 0 THEN 'z' ELSE 'k' END, 'C' || (i % 13), 'N' || i FROM k;");
        d->invalidateSchema();
        installCompanyViews(*d);
    }
    return d;
}

const Caller kZhangsan{"zhangsan", 77, 5, false, {}};

// The rows the caller's plain read of the query counts.
std::int64_t plainCount(Database& d, std::string_view sql) {
    Statement count(d.handle(), "select count(*) from (" + translateStatement(sql, &d).unorderedSql + ")");
    return count.step() ? valueInteger(count.column(0)) : -1;
}

struct PinnedCase {
    const char* name;
    const char* sql;
    std::int64_t rows;  // the rows of his view the query holds
    bool fromTable;     // counted from the table's side
};

std::ostream& operator<<(std::ostream& os, const PinnedCase& c) { return os << c.name; }

// As zhangsan: the query's count (from the table's side or not, as the case says) and its pages
// are those of the plain read of his view.
void expectTheRowsOfHisView(Database& d, const PinnedCase& c) {
    SCOPED_TRACE(c.name);
    const CallScope scope(kZhangsan, CallAccess::Read);
    const TranslatedStatement s = translateStatement(c.sql, &d);
    d.execScript("BEGIN");
    const std::int64_t fromTable = countFromTable(d, s);
    const std::int64_t counted = plainCount(d, c.sql);
    d.execScript("COMMIT");
    EXPECT_EQ(counted, c.rows);
    EXPECT_EQ(fromTable, c.fromTable ? c.rows : -1);
    const int last = static_cast<int>(std::max<std::int64_t>((c.rows + 149) / 150, 1));
    for (int index : {last, 1, 2, last + 1}) {
        SCOPED_TRACE("page " + std::to_string(index));
        const Page p = openPage(d, c.sql, 150, index);
        EXPECT_EQ(p.total, c.rows);
        EXPECT_EQ(p.rows.rows, plainPage(d, c.sql, 150, index));
    }
}

}  // namespace

class CountThroughTheCompanyView : public testing::TestWithParam<PinnedCase> {};

// A plain user's query through his company view whose WHERE pins ComID to a company he may see
// is counted from the table's side (every such row of the table is in his view); any other is
// left to the plain count of his view. Either way the count and every page are those of the plain
// read of his view.
TEST_P(CountThroughTheCompanyView, GivesTheRowsOfHisViewAndCountsAPinnedCompanyFromTheTable) {
    std::unique_ptr<Database> d = pinnedCompanyDb();
    expectTheRowsOfHisView(*d, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountThroughTheCompanyView,
    testing::Values(
        PinnedCase{"HisCompany", "select * from pinned where ComID='01' order by AID", 1400, true},
        PinnedCase{"OtherLetterCaseAndTermsFreeOfNames", "select * from pinned where comid='01' and 3=3 and 1=1 order by AID", 1400, true},
        PinnedCase{"Bracketed", "select AID, Name from pinned where [ComID]='01' order by AID", 1400, true},
        PinnedCase{"LiteralFirst", "select * from pinned where '01'=ComID order by Code, AID", 1400, true},
        PinnedCase{"Aliased", "select t.AID, t.Code from pinned t where t.ComID='01' order by t.AID", 1400, true},
        PinnedCase{"QualifiedByTheTable", "select pinned.AID from pinned where pinned.ComID='01' order by pinned.AID", 1400, true},
        PinnedCase{"AndAKind", "select * from pinned where Kind='k' and ComID='01' order by AID", 1360, true},
        PinnedCase{"AndACodeNoIndexLeadsWith", "select * from pinned where ComID='01' and Code='C3' order by AID", 108, false},
        PinnedCase{"TrailingSpace", "select * from pinned where ComID='01 ' order by AID", 100, false},
        PinnedCase{"HisCompanysCompany", "select * from pinned where ComID='0101' order by AID", 200, false},
        PinnedCase{"NoCompany", "select * from pinned where ComID='' order by AID", 100, false},
        PinnedCase{"AnotherCompany", "select * from pinned where ComID='02' order by AID", 0, false},
        PinnedCase{"AnotherCompanyAndTermsFreeOfNames", "select * from pinned where ComID='02' and 1=1 order by AID", 0, false},
        PinnedCase{"ANumber", "select * from pinned where ComID=1 order by AID", 0, false},
        PinnedCase{"OrWidens", "select * from pinned where ComID='01' or ComID='02' order by AID", 1400, false},
        PinnedCase{"OrAlwaysTrue", "select * from pinned where ComID='02' or 1=1 order by AID", 1800, false},
        PinnedCase{"InAList", "select * from pinned where ComID in ('01', '02') order by AID", 1400, false},
        PinnedCase{"TwoCompanies", "select * from pinned where ComID='01' and ComID='02' order by AID", 0, false},
        PinnedCase{"NoWhere", "select * from pinned order by AID", 1800, false}),
    [](const testing::TestParamInfo<PinnedCase>& info) { return std::string(info.param.name); });

// Companies that hold most rows of a table: another company's (none of them his), his further
// company's in three letter cases (counted from the table: the company test ignores the letter
// case as the column's order does), and his further company's in a column ordered RTRIM, where
// "ab " equals "ab" but is not his company (left to the plain count).
TEST(CountThroughTheCompanyView, CompaniesThatHoldMostRows) {
    std::unique_ptr<Database> d = pinnedCompanyDb();
    {
        const TrustedScope trusted;
        d->execScript(
            "UPDATE pinned SET ComID = '02' WHERE ComID = '01' AND AID > 200;"
            "UPDATE sys001 SET OtherCompID = 'aB' WHERE UserID = 'zhangsan';"
            "CREATE TABLE further (AID INTEGER PRIMARY KEY, ComID VARCHAR(20) COLLATE NOCASE);"
            "CREATE INDEX further_company ON further (ComID);"
            "CREATE TABLE trimmed (AID INTEGER PRIMARY KEY, ComID VARCHAR(20) COLLATE RTRIM);"
            "CREATE INDEX trimmed_company ON trimmed (ComID);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300)"
            " INSERT INTO further SELECT i, CASE i % 4 WHEN 0 THEN 'ab' WHEN 1 THEN 'Ab' WHEN 2 THEN 'AB' ELSE 'ac' END FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300)"
            " INSERT INTO trimmed SELECT i, CASE i % 4 WHEN 0 THEN 'ab ' ELSE 'ab' END FROM k;");
        d->invalidateSchema();
        installCompanyViews(*d);
    }
    const PinnedCase cases[] = {
        {"AnotherCompanysMostRows", "select * from pinned where ComID='02' order by AID", 0, false},
        {"HisFewRows", "select * from pinned where ComID='01' order by AID", 140, false},
        {"HisFurtherCompanyInThreeLetterCases", "select * from further where ComID='AB' order by AID", 225, true},
        {"RTrimmedColumn", "select * from trimmed where ComID='ab' order by AID", 225, false},
        {"RTrimmedColumnAndASpace", "select * from trimmed where ComID='ab ' order by AID", 225, false},
    };
    for (const PinnedCase& c : cases) expectTheRowsOfHisView(*d, c);
}

// The last page of a new query of his company is read without the plain count of his view (which
// calls the company test for each row), and the other company's rows stay out.
TEST(CountThroughTheCompanyView, TheLastPageOfANewQueryIsNotCountedThroughTheView) {
    std::unique_ptr<Database> d = pinnedCompanyDb();
    int viewCounts = 0;
    sqlite3_trace_v2(
        d->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void* text) {
            const std::string_view sql(static_cast<const char*>(text));
            if (sql.starts_with("SELECT count(*) FROM (") && sql.find("vt_pinned") != std::string_view::npos) ++*static_cast<int*>(n);
            return 0;
        },
        &viewCounts);
    const CallScope scope(kZhangsan, CallAccess::Read);
    const Page p = openPage(*d, "select * from pinned where ComID='01' and 4=4 order by AID", 150, 10);
    EXPECT_EQ(p.total, 1400);
    ASSERT_EQ(p.rows.rows.size(), 50u);
    EXPECT_EQ(valueText(p.rows.at(0, "ComID")), "01");
    EXPECT_EQ(std::get<std::int64_t>(p.rows.rows.back().at(0)), 2000);
    EXPECT_EQ(viewCounts, 0);
    const Page other = openPage(*d, "select * from pinned where ComID='02' and 4=4 order by AID", 150, 2);
    EXPECT_EQ(other.total, 0);
    EXPECT_TRUE(other.rows.rows.empty());
    sqlite3_trace_v2(d->handle(), 0, nullptr, nullptr);
    EXPECT_EQ(viewCounts, 1);  // the other company's: his view holds none of its rows
}

// A connection keeps the translation of a paged text for the caller it was made for: a text the
// administrator paged first is read through the plain user's company view when he pages it on the
// same connection, and the administrator's next page holds every company's rows again.
TEST(PagingThroughTheCompanyView, ATextPagedByTheAdministratorFirstKeepsThePlainUserToHisRows) {
    std::unique_ptr<Database> d = pinnedCompanyDb();
    const Caller admin{"Admin", 99, 99, true};
    const char* sql = "select * from pinned order by Name, AID";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            const CallScope scope(admin, CallAccess::Read);
            const Page p = openPage(*d, sql, 50, 3);
            EXPECT_EQ(p.total, 2000);
            EXPECT_EQ(p.rows.rows, plainPage(*d, sql, 50, 3));
        }
        {
            const CallScope scope(kZhangsan, CallAccess::Read);
            const std::int64_t his = plainCount(*d, sql);
            ASSERT_EQ(his, 1800);  // all but the 200 rows of company 02
            const Page p = openPage(*d, sql, 50, 3);
            EXPECT_EQ(p.total, his);
            EXPECT_EQ(p.rows.rows, plainPage(*d, sql, 50, 3));
            ASSERT_EQ(p.rows.rows.size(), 50u);
            for (const auto& row : p.rows.rows) EXPECT_NE(valueText(row.at(1)), "02");
        }
    }
}

// A column the guard hides reads as NULL through his view too: its equality holds on no row, and
// the count from the table's side does not count the rows he cannot see into.
TEST(CountThroughTheCompanyView, AHiddenColumnHoldsNoRow) {
    std::unique_ptr<Database> d = pinnedCompanyDb();
    const char* sql = "select * from pinned where ComID='01' and Kind='k' and 5=5 order by AID";
    {
        const CallScope scope(kZhangsan, CallAccess::Read);
        EXPECT_EQ(openPage(*d, sql, 20, 2).total, 1360);
    }
    d->execScript("INSERT INTO SvrGuardPolicy (TableName, ColumnName, Rule) VALUES ('pinned', 'Kind', 'hidden');");
    loadGuardPolicy(*d);
    const CallScope scope(kZhangsan, CallAccess::Read);
    const char* hidden = "select * from pinned where ComID='01' and Kind='k' and 6=6 order by AID";
    const TranslatedStatement s = translateStatement(hidden, d.get());
    d->execScript("BEGIN");
    EXPECT_EQ(countFromTable(*d, s), -1);
    d->execScript("COMMIT");
    const Page p = openPage(*d, hidden, 20, 2);
    EXPECT_EQ(p.total, 0);
    EXPECT_TRUE(p.rows.rows.empty());
}

namespace {

// A write between two pages, by another connection of the file or by the reader's own: the pages
// after it hold the rows as they are now (the anchors gathered before it are not used), and the
// anchors gathered after it serve every connection of the file.
TEST(PagingFromAnchors, WriteBetweenPages) {
    const DatabaseFile db("paging-anchors");
    const std::string& file = db.path;
    {
        Database a(file), b(file);
        a.execScript(kAnchorRows);
        const char* sql = "select * from t order by d, AID";
        SeekWatch seeksOfA(a), seeksOfB(b);
        struct Step {
            const char* what;
            Database* reader;
            std::function<void()> write;  // before the read
            int index;
            std::int64_t total;
            int seeksByA, seeksByB;
        };
        const std::vector<Step> steps = {
            {"a far page", &a, nullptr, 8, 3000, 0, 0},
            {"a gathers", &a, nullptr, 9, 3000, 1, 0},
            {"a from an anchor", &a, nullptr, 10, 3000, 1, 0},
            {"b from a's anchor", &b, nullptr, 11, 3000, 0, 1},
            // Before every dated row: the rows after the NULL dates move one place on.
            {"b writes, a reads plainly", &a,
             [&] { b.execScript("INSERT INTO t (AID, grp, name, d, n) VALUES (3001, 'a', 'z', '2000-01-01', 1)"); }, 10, 3001, 0, 0},
            {"a gathers again", &a, nullptr, 11, 3001, 1, 0},
            {"b from the new anchors", &b, nullptr, 12, 3001, 0, 1},
            {"a moves a row to the front and reads plainly", &a, [&] { a.execScript("UPDATE t SET d = NULL WHERE AID = 1500"); }, 12, 3001,
             0, 0},
            {"a deletes and reads plainly", &a, [&] { a.execScript("DELETE FROM t WHERE AID IN (1, 2, 3)"); }, 12, 2998, 0, 0},
            {"b gathers", &b, nullptr, 13, 2998, 0, 1},
            {"a from b's anchors", &a, nullptr, 12, 2998, 1, 0},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            if (s.write) s.write();
            const Page p = openPage(*s.reader, sql, 150, s.index);
            EXPECT_EQ(p.total, s.total);
            EXPECT_EQ(p.rows.rows, plainPage(*s.reader, sql, 150, s.index));
            EXPECT_EQ(p.rows.rows.size(), 150u);
            EXPECT_EQ(seeksOfA.taken(), s.seeksByA);
            EXPECT_EQ(seeksOfB.taken(), s.seeksByB);
        }
    }
}

}  // namespace

namespace {

// The runs of each statement the connection keeps compiled that reads from an anchor.
std::vector<int> runsOfKeptSeeks(Database& d) {
    std::vector<int> runs;
    for (sqlite3_stmt* st = sqlite3_next_stmt(d.handle(), nullptr); st; st = sqlite3_next_stmt(d.handle(), st))
        if (std::string_view(sqlite3_sql(st)).find("(?3") != std::string_view::npos)
            runs.push_back(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0));
    return runs;
}

// The statement that reads from an anchor is compiled once for the pages of a list, not for each.
TEST(PagingFromAnchors, CompilesTheReadOnce) {
    Database d(":memory:");
    d.execScript(kAnchorRows);
    const char* sql = "select * from t where n <> 99 order by grp, name, AID";
    SeekWatch watch(d);
    for (int index : {8, 9, 10, 11, 12, 13, 3}) EXPECT_EQ(openPage(d, sql, 150, index).rows.rows, plainPage(d, sql, 150, index));
    EXPECT_EQ(watch.taken(), 6);
    EXPECT_EQ(runsOfKeptSeeks(d), std::vector<int>{6});
}

}  // namespace

// A new query's rows counted from the table's side: the table's rows less those outside the
// equalities, read from an index's ranges. Each case gives the rows the query has and whether
// they are counted so; where they are not, the plain count is left to do it.
namespace {

struct TableCountCase {
    const char* name;
    const char* sql;
    std::int64_t rows;
    bool fromTable;
};

std::ostream& operator<<(std::ostream& os, const TableCountCase& c) { return os << c.name; }

// 40 rows: a = 'x' 30 times (in two letter cases), 'w' 4 times, '5' once, 'y' 3 times and NULL
// twice; b = 1 for 24 of the 'x' rows, 2 for 4 of them and NULL for the rest of the table.
Database& countDb() {
    static const std::string file = (std::filesystem::temp_directory_path() / ("veltrane-count-" + std::to_string(getpid()) + ".db"))
                                        .string();
    static std::unique_ptr<Database> d = [] {
        std::filesystem::remove(file);
        auto x = std::make_unique<Database>(file);
        std::string sql =
            "CREATE TABLE cnt (id INTEGER PRIMARY KEY, a VARCHAR(10) COLLATE NOCASE, b INTEGER, c VARCHAR(10));"
            "CREATE INDEX cnt_ab ON cnt (a, b);";
        for (int i = 1; i <= 40; ++i) {
            const char* a = i <= 15 ? "'x'" : i <= 30 ? "'X'" : i <= 34 ? "'w'" : i == 35 ? "'5'" : i <= 38 ? "'y'" : "NULL";
            const char* b = i <= 24 ? "1" : i <= 28 ? "2" : "NULL";
            sql += "INSERT INTO cnt VALUES (" + std::to_string(i) + ", " + a + ", " + b + ", '" + (i % 4 ? "k" : "m") + "');";
        }
        x->execScript(sql);
        return x;
    }();
    return *d;
}

}  // namespace

class CountFromTable : public testing::TestWithParam<TableCountCase> {};

TEST_P(CountFromTable, CountsTheQuerysRowsOrLeavesThemToThePlainCount) {
    const TableCountCase& c = GetParam();
    Database& d = countDb();
    const TranslatedStatement s = translateStatement(c.sql, &d);
    d.execScript("BEGIN");
    const std::int64_t fromTable = countFromTable(d, s);
    Statement plain(d.handle(), "SELECT count(*) FROM (" + s.unorderedSql + ")");
    ASSERT_TRUE(plain.step());
    const std::int64_t counted = valueInteger(plain.column(0));
    d.execScript("COMMIT");
    EXPECT_EQ(counted, c.rows);
    EXPECT_EQ(fromTable, c.fromTable ? c.rows : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountFromTable,
    testing::Values(TableCountCase{"Equality", "select * from cnt where a='x'", 30, true},
                    TableCountCase{"OtherLetterCase", "select * from cnt where a='X' order by id", 30, true},
                    TableCountCase{"LiteralFirst", "select * from cnt where 'x'=a", 30, true},
                    TableCountCase{"TwoColumnsOfTheIndex", "select * from cnt where a='x' and b=1", 24, true},
                    TableCountCase{"TwoColumnsTheOtherWay", "select * from cnt where b=1 and a='x'", 24, true},
                    TableCountCase{"TextForANumber", "select * from cnt where a='x' and b='1'", 24, true},
                    TableCountCase{"QualifiedWithTermsFreeOfNames",
                                   "select id, t.a from cnt t where t.a='x' and 5=5 and 1=1 order by b, id", 30, true},
                    TableCountCase{"NoWhere", "select * from cnt order by a", 40, true},
                    TableCountCase{"TermFreeOfNamesThatFails", "select * from cnt where a='x' and 1=0", 0, false},
                    TableCountCase{"MostRowsOutside", "select * from cnt where a='w'", 4, false},
                    TableCountCase{"NoRowsAtAll", "select * from cnt where a='x' and b=-1", 0, false},
                    TableCountCase{"NoIndexLeadsWithIt", "select * from cnt where b=1", 24, false},
                    TableCountCase{"ColumnWithoutIndex", "select * from cnt where c='k'", 30, false},
                    TableCountCase{"Or", "select * from cnt where a='x' or a='y'", 33, false},
                    TableCountCase{"Between", "select * from cnt where a between 'w' and 'x'", 34, false},
                    TableCountCase{"Range", "select * from cnt where a>='x'", 33, false},
                    TableCountCase{"Aggregate", "select count(*) from cnt where a='x'", 1, false},
                    TableCountCase{"Distinct", "select distinct a from cnt where a='x'", 1, false},
                    TableCountCase{"TwoTables", "select cnt.id from cnt, cnt c2 where cnt.a='x' and c2.id=1", 30, false},
                    TableCountCase{"Subquery", "select * from cnt where a='x' and id in (select id from cnt where b=1)", 24, false},
                    TableCountCase{"Top", "select top 5 * from cnt where a='x'", 5, false},
                    TableCountCase{"GroupedAfterATermFreeOfNames", "select * from cnt where 1=1 group by 1", 40, false},
                    TableCountCase{"LimitAfterATermFreeOfNames", "select * from cnt where a='x' and 1=1 limit 5", 5, false}));

// The page's total of a new query comes from the table's side, the same as its rows show.
TEST(CountFromTable, GivesTheTotalOfANewQuerysPage) {
    Database& d = countDb();
    Page p = openPage(d, "select * from cnt where a='x' and 7=7 order by id", 8, 4);
    EXPECT_EQ(p.total, 30);
    std::vector<std::int64_t> ids;
    for (const auto& row : p.rows.rows) ids.push_back(std::get<std::int64_t>(row.at(0)));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{25, 26, 27, 28, 29, 30}));
}

// A column the guard hides reads as NULL to the caller: its equality holds on no row, and the
// count from the table's side does not count the rows the caller cannot see into.
TEST(CountFromTable, AHiddenColumnHoldsNoRow) {
    auto d = openDemoDatabase();
    std::string sql = "CREATE TABLE cnth (id INTEGER PRIMARY KEY, code VARCHAR(10)); CREATE INDEX cnth_code ON cnth (code);";
    for (int i = 1; i <= 10; ++i) sql += "INSERT INTO cnth (code) VALUES ('" + std::string(i <= 9 ? "a" : "b") + "');";
    d->execScript(sql);
    d->invalidateSchema();
    const Caller plain{"zhangsan", 77, 5, false, {}};
    const char* query = "select * from cnth where code='a' order by id";
    {
        const CallScope scope(plain, CallAccess::Read);
        EXPECT_EQ(openPage(*d, query, 4, 1).total, 9);
    }
    d->execScript("INSERT INTO SvrGuardPolicy (TableName, ColumnName, Rule) VALUES ('cnth', 'code', 'hidden');");
    loadGuardPolicy(*d);
    const CallScope scope(plain, CallAccess::Read);
    const Page p = openPage(*d, "select * from cnth where code='a' and 2=2 order by id", 4, 3);
    EXPECT_EQ(p.total, 0);
    EXPECT_TRUE(p.rows.rows.empty());
}
