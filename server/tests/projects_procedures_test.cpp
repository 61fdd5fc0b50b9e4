// The procedures of the project area (server/procedures/projects.cpp).
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// Reads one named column from top to bottom as text. Comparing the result with an expected list
// checks the values, the number of rows and their order at once.
std::vector<std::string> column(const ResultSet& rs, const char* name) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rs.rows.size(); ++r) out.push_back(valueText(rs.at(r, name)));
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------- GetQryData 97: project pick

struct PickCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and a valid
    // test name without spaces.
    const char* name;
    const char* call;
    Strings sIDs;
    // Runs parallel to sIDs: entry i is the imgindex of the row whose sID is entry i.
    Strings images;
};

// googletest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct. It has to stay in the namespace of PickCase to be found.
std::ostream& operator<<(std::ostream& os, const PickCase& c) { return os << c.name; }

class ProjectPick : public testing::TestWithParam<PickCase> {};

// The static database is opened by the first case and shared by the later ones, so a case that
// changed data would alter what the others see.
TEST_P(ProjectPick, ListsTheTree) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    ResultSet rs = openQuery(*db, GetParam().call);
    EXPECT_EQ(column(rs, "sID"), GetParam().sIDs);
    EXPECT_EQ(column(rs, "imgindex"), GetParam().images);
    // These columns are checked for presence only; ProjectPickTree looks at the values of some of
    // them.
    for (const char* c : {"lParentID", "ProjID", "ProjName", "ComID", "ComName", "项目经理", "项目地址"})
        EXPECT_TRUE(rs.columnIndex(c)) << c;
}

// The last argument, 97, selects the query. The sixth and seventh set the range: '99' from company
// 01 also lists company 02, '88' keeps to 0101C, and '1' in seventh place leaves only the group of
// 01001G. The fifth is the search text. A hit brings its ancestors, so 裙楼 gives 01, 01001G and
// 01001G002P but not the sibling 01001G001P, while a hit on a project also brings its unit works.
// '%' must find nothing: taken as a wildcard it would match every name.
INSTANTIATE_TEST_SUITE_P(
    GetQryData97, ProjectPick,
    testing::Values(PickCase{"WholeSystem",
                             " Exec GetQryData '01','01001G','','','','99','0','','','','','','',97",
                             {"01", "01001G", "01001G001P", "01001G002P", "01002G", "0101C", "0101C001G", "02", "02001G", "02002G",
                              "02002G001P"},
                             {"0", "1", "4", "4", "1", "0", "1", "0", "1", "1", "4"}},
                    PickCase{"CompanyRange",
                             " Exec GetQryData '0101C','0101C001G','','','','88','0','','','','','','',97",
                             {"0101C", "0101C001G"},
                             {"0", "1"}},
                    PickCase{"CurrentGroupOnly",
                             " Exec GetQryData '01','01001G','','','','99','1','','','','','','',97",
                             {"01", "01001G", "01001G001P", "01001G002P"},
                             {"0", "1", "4", "4"}},
                    PickCase{"SearchFindsUnitWorkAndItsProject",
                             " Exec GetQryData '01','01001G','','','裙楼','99','0','','','','','','',97",
                             {"01", "01001G", "01001G002P"},
                             {"0", "1", "4"}},
                    PickCase{"SearchFindsProjectWithItsUnitWorks",
                             " Exec GetQryData '01','','','','示范大厦','99','0','','','','','','',97",
                             {"01", "01001G", "01001G001P", "01001G002P"},
                             {"0", "1", "4", "4"}},
                    PickCase{"SearchIsLiteral", " Exec GetQryData '01','','','','%','99','0','','','','','','',97", {}, {}}),
    [](const testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// Checks each row's parent by its kind, told from imgindex: 1 is a project, 4 a unit work, and the
// remaining rows are companies.
TEST(ProjectPickTree, ParentsOfProjectsAndUnitWorks) {
    auto db = openDemoDatabase();
    ResultSet rs = openQuery(*db, "Exec GetQryData '01','','','','','99','0','','','','','','',97");
    for (std::size_t r = 0; r < rs.rows.size(); ++r) {
        std::string img = valueText(rs.at(r, "imgindex")), parent = valueText(rs.at(r, "lParentID"));
        if (img == "1") {
            EXPECT_EQ(parent, valueText(rs.at(r, "ComID")));
        } else if (img == "4") {
            // The first six characters of an id such as 01001G001P are its project, 01001G. This
            // holds for the demo unit works; one below 0101C001G would need a longer prefix.
            EXPECT_EQ(parent, valueText(rs.at(r, "ProjID")).substr(0, 6));
        } else if (valueText(rs.at(r, "sID")) == "0101C") {
            // Of the companies only the subordinate one is checked: 0101C hangs below 01.
            EXPECT_EQ(parent, "01");
        }
    }
    // Picked by position: this relies on company 01 being row 0 and its first project row 1.
    EXPECT_EQ(valueText(rs.at(1, "项目经理")), "李明");
}

// ---------------------------------------------------------------- GetQryData 99 / 98: project tree

struct TreeCase {
    const char* name;
    const char* call;
    Strings sIDs;
};

std::ostream& operator<<(std::ostream& os, const TreeCase& c) { return os << c.name; }

class ProjectTree : public testing::TestWithParam<TreeCase> {};

// The whole list is compared, so a project the user may not see fails the test just as a missing
// one does.
TEST_P(ProjectTree, ListsWhatTheUserMaySee) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    ResultSet rs = openQuery(*db, GetParam().call);
    EXPECT_EQ(column(rs, "sID"), GetParam().sIDs);
}

// A company's sID is its bare id; the others put a prefix and the company before their own id: XM
// + 01 + 01001G, DWGC + 01 + 01001G001P. The fifth argument is the user, the seventh the state,
// the tenth and eleventh the range of start dates. The filters drop projects but can leave a
// company with none, as 0101C under 竣工. The range begins at '2023-1-1' on purpose of form:
// compared as plain text, 2023-03-01 would sort before it and 01001G would be lost.
INSTANTIATE_TEST_SUITE_P(GetQryData99, ProjectTree,
                         testing::Values(TreeCase{"AdminSeesEverything",
                                                  " Exec GetQryData '01','','','','Admin','','','','','','','','',99",
                                                  {"01", "XM0101001G", "DWGC0101001G001P", "DWGC0101001G002P", "XM0101002G", "0101C",
                                                   "XM0101C0101C001G", "02", "XM0202001G", "XM0202002G", "DWGC0202002G001P"}},
                                         TreeCase{"UserIdIgnoresCase",
                                                  " Exec GetQryData '01','','','','ADMIN','','','','','','','','',98",
                                                  {"01", "XM0101001G", "DWGC0101001G001P", "DWGC0101001G002P", "XM0101002G", "0101C",
                                                   "XM0101C0101C001G", "02", "XM0202001G", "XM0202002G", "DWGC0202002G001P"}},
                                         TreeCase{"PlainUserSeesGrantedProjects",
                                                  " Exec GetQryData '01','','','','zhangsan','','','','','','','','',99",
                                                  {"01", "XM0101001G", "DWGC0101001G001P", "DWGC0101001G002P", "0101C"}},
                                         TreeCase{"StateFilter",
                                                  " Exec GetQryData '01','','','','Admin','','竣工','','','','','','',99",
                                                  {"01", "XM0101002G", "0101C", "02", "XM0202001G"}},
                                         TreeCase{"StartDateRange",
                                                  " Exec GetQryData '01','','','','Admin','','','','','2023-1-1','2023-12-31','','',99",
                                                  {"01", "XM0101001G", "DWGC0101001G001P", "DWGC0101001G002P", "0101C", "02"}},
                                         TreeCase{"UnknownUserSeesNoProjects",
                                                  " Exec GetQryData '01','','','','nobody','','','','','','','','',99",
                                                  {"01", "0101C"}}),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(ProjectTreeRows, CarryTheWindowsColumns) {
    auto db = openDemoDatabase();
    ResultSet rs = openQuery(*db, " Exec GetQryData '01','','','','Admin','','','','','','','','',99");
    // Asserted rather than expected, because the lines below index rows 0 to 2.
    ASSERT_EQ(rs.rows.size(), 11u);  // three companies and eight projects
    EXPECT_EQ(valueText(rs.at(0, "IsSingleProj")), "9");
    EXPECT_EQ(valueText(rs.at(0, "IDX")), "0");
    EXPECT_EQ(valueText(rs.at(1, "ParentID")), "01");
    // A parent is given by its prefixed sID, not by the plain project id, so that it matches the
    // sID of the row above.
    EXPECT_EQ(valueText(rs.at(2, "ParentID")), "XM0101001G");
    EXPECT_EQ(valueText(rs.at(2, "IDX")), "2");
    EXPECT_EQ(valueText(rs.at(1, "BeginTime")), "2023-03-01");
    // The text above shows no time of day, yet the column is still described as a date with time.
    EXPECT_EQ(rs.columns[*rs.columnIndex("BeginTime")].kind, FieldKind::DateTime);
    // A day that does not exist is refused with an error, neither ignored nor moved into March.
    EXPECT_THROW(openQuery(*db, " Exec GetQryData '01','','','','Admin','','','','','2023-02-30','','','',99"), SqlError);
}
