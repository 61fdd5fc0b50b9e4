// Document numbers from the numbering sequences (GetID, GetIDEx).
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

TEST(Numbering, NewTypeStartsAtOneWithItsLength) {
    auto db = openDemoDatabase();
    EXPECT_EQ(nextNumber(*db, "01001GBGQZCL", 3, 0), "001");
    EXPECT_EQ(nextNumber(*db, "01001GBGQZCL", 3, 0), "002");
    EXPECT_EQ(nextNumber(*db, "组织机构0101C", 2, 0), "01");
    EXPECT_EQ(nextNumber(*db, "组织机构0101C", 5, 0), "02");  // the stored length wins
    EXPECT_EQ(nextNumber(*db, "01001GBGQZCL", 3, 6), "000003");
}

TEST(Numbering, ContinuesTheDemoSequences) {
    auto db = openDemoDatabase();
    EXPECT_EQ(nextNumber(*db, "机构编号01", 3, 0), "003");
    EXPECT_EQ(nextNumber(*db, "机构编号01001G", 3, 0), "003");
    EXPECT_EQ(nextNumber(*db, "01用户组编号", 3, 0), "005");  // the demo groups run to 004
}

TEST(Numbering, DocumentNumbersArePerCompanyAndProject) {
    auto db = openDemoDatabase();
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "采购申请"), "001");
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "采购申请"), "002");
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01002G", "采购申请"), "001");
    EXPECT_EQ(nextDocumentNumber(*db, "0101C", "01001G", "采购申请"), "001");
    EXPECT_EQ(nextNumber(*db, "材料入库", 3, 0), "001");  // GetIDEx keeps its own sequence
}

// The next number of a kind lies above the numbers of its bills already stored (the demo's bills
// came without sequence rows): the first new bill follows them, the second the first.
struct StoredKindCase {
    const char* com;
    const char* proj;
    const char* kind;  // GetID kind, or a GetIDEx type when com is null
    const char* first;
    const char* second;
};

class NumbersAboveStored : public testing::TestWithParam<StoredKindCase> {};

TEST_P(NumbersAboveStored, FollowTheStoredBills) {
    const StoredKindCase& c = GetParam();
    auto db = openDemoDatabase();
    auto next = [&] { return c.com ? nextDocumentNumber(*db, c.com, c.proj, c.kind) : nextNumber(*db, c.kind, 3, 0); };
    EXPECT_EQ(next(), c.first);
    EXPECT_EQ(next(), c.second);
}

INSTANTIATE_TEST_SUITE_P(DemoBills, NumbersAboveStored,
                         testing::Values(StoredKindCase{"01", "01001G", "材料入库", "151", "152"},    // NO.001 .. NO.005, NO.150
                                         StoredKindCase{"01", "01001G", "材料出库", "151", "152"},    // NO.001, NO.002, NO.150
                                         StoredKindCase{"01", "01002G", "材料入库", "182", "183"},    // NO.006, NO.180, NO.181
                                         StoredKindCase{"01", "01002G", "直进直出", "002", "003"},    // NO.001
                                         StoredKindCase{"01", "01001G", "变更工程量", "006", "007"},  // BGL.001 .. BGL.005
                                         StoredKindCase{"0101C", "0101C001G", "变更工程量", "002", "003"},
                                         StoredKindCase{nullptr, nullptr, "01001GBGQZNB", "157", "158"},  // BGX.001 .. BGX.0156
                                         StoredKindCase{nullptr, nullptr, "0101C001GBGQZNB", "002", "003"},
                                         StoredKindCase{"01", "01001G", "周材租赁", "152", "153"},      // NO.001, NO.150, NO.151
                                         StoredKindCase{"01", "01001G", "材料验收", "002", "003"},      // NO.001
                                         StoredKindCase{"01", "01001G", "财务收付凭证", "217", "218"},  // NO.001 .. NO.003, NO.215, NO.216
                                         StoredKindCase{"01", "01001G", "合同收支记账", "217", "218"},  // the same vouchers
                                         StoredKindCase{nullptr, nullptr, "0101001GSBZLHZLIST", "002", "003"},  // 001
                                         StoredKindCase{"01", "01001G", "采购申请", "001", "002"}));            // none stored

// A database kept from before the sequences ran per company and project: its bills were numbered
// by the kind's one row; after the migration a project's sequence still follows its bills.
TEST(Numbering, AfterTheMigrationTheStoredBillsAreFollowed) {
    auto db = openDemoDatabase();
    db->execScript("DROP INDEX Sys006_name; DELETE FROM Sys006;");
    executeSql(*db, "INSERT INTO Sys006 (sName, ComID, ProjID, CurID, MLength) VALUES ('材料入库', '', '', 2, 3)", StatementLimit::Single);
    std::string migration;
    for (const SqlScript& s : builtinSchemaScripts())
        if (s.name == "225_numbering.sql") migration = s.text;
    ASSERT_FALSE(migration.empty());
    db->execScript(migration);
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "151");  // the demo's bills run to NO.150
    EXPECT_EQ(nextNumber(*db, "材料入库", 3, 0), "003");
}

TEST(Numbering, SequenceSettingsAreHonoured) {
    auto db = openDemoDatabase();
    executeSql(
        *db,
        "insert into Sys006 (sName, BeginID, CurID, iStep, MLength, EndID, BegBZ, EndBZ) values ('HT', 100, 0, 10, 4, 120, 'HT-', '/A')");
    EXPECT_EQ(nextNumber(*db, "HT", 3, 0), "HT-0100/A");
    EXPECT_EQ(nextNumber(*db, "HT", 3, 0), "HT-0110/A");
    EXPECT_EQ(nextNumber(*db, "HT", 3, 0), "HT-0120/A");
    try {
        nextNumber(*db, "HT", 3, 0);
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("has reached its end number 120"), std::string::npos);
    }
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select CurID from Sys006 where sName = 'HT'")), 120);
    EXPECT_THROW(nextNumber(*db, "", 3, 0), SqlError);
}

TEST(Numbering, ADocumentKindRunsUnderItsCompanyAndProjectName) {
    auto db = openDemoDatabase();
    EXPECT_EQ(documentSequenceName("01", "01001G", "材料入库"), "0101001G材料入库");
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "151");  // after the demo's bills
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db,
                                                 "select count(*) from Sys006 where sName = '0101001G材料入库' and ComID = '01' "
                                                 "and ProjID = '01001G' and CurID = 151")),
              1);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys006 where sName = '材料入库'")), 0);
    // the name is unique whatever company a row names
    EXPECT_THROW(executeSql(*db, "insert into Sys006 (sName, ComID, ProjID) values ('0101001G材料入库', '02', '')"), SqlError);
    EXPECT_THROW(nextDocumentNumber(*db, "01", "01001G", ""), SqlError);
}

// Rows of the earlier keying (the kind as name, company and project beside it) move to their names;
// where two meet, the older row stays with the highest number drawn.
TEST(Numbering, TheMigrationKeepsTheHighestNumberDrawn) {
    auto db = openDemoDatabase();
    db->execScript("DROP INDEX Sys006_name; DELETE FROM Sys006;");
    executeSql(*db,
               "INSERT INTO Sys006 (sName, ComID, ProjID, CurID, MLength) VALUES ('材料入库', '01', '01001G', 7, 3), "
               "('0101001G材料入库', '', '', 9, 4), ('材料入库', '01', '01002G', 3, 3), ('材料入库', '', '', 2, 3)",
               StatementLimit::Single);
    std::string migration;
    for (const SqlScript& s : builtinSchemaScripts())
        if (s.name == "225_numbering.sql") migration = s.text;
    ASSERT_FALSE(migration.empty());
    db->execScript(migration);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys006")), 3);
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "151");  // 9 was drawn, the stored bills run to NO.150
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01002G", "材料入库"), "182");  // and NO.181 here
    EXPECT_EQ(nextNumber(*db, "材料入库", 3, 0), "003");
    EXPECT_THROW(executeSql(*db, "insert into Sys006 (sName) values ('0101002G材料入库')"), SqlError);
}
