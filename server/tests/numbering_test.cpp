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
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "001");
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "002");
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01002G", "材料入库"), "001");
    EXPECT_EQ(nextDocumentNumber(*db, "0101C", "01001G", "材料入库"), "001");
    EXPECT_EQ(nextNumber(*db, "材料入库", 3, 0), "001");  // GetIDEx keeps its own sequence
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
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "001");
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db,
                                                 "select count(*) from Sys006 where sName = '0101001G材料入库' and ComID = '01' "
                                                 "and ProjID = '01001G' and CurID = 1")),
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
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01001G", "材料入库"), "010");  // 9 was drawn; the older row stays with its length
    EXPECT_EQ(nextDocumentNumber(*db, "01", "01002G", "材料入库"), "004");
    EXPECT_EQ(nextNumber(*db, "材料入库", 3, 0), "003");
    EXPECT_THROW(executeSql(*db, "insert into Sys006 (sName) values ('0101002G材料入库')"), SqlError);
}
