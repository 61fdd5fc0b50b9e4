// The attendance and wage procedures (server/procedures/attendance.cpp), called with the texts
// the windows send, on a small fixture of punches in March 2025 added to the demo database.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// Runs the attendance and wage procedures as SQL text against a demo database and compares rows,
// columns and stored values with a small set of known data. The Attendance fixture empties the
// demo's punch and wage tables and puts in its own punches, and Wages adds days worked per month.
// From these kqjzgzb makes wage sheets in gz001 and gz0011, gzbjz copies a sheet from the month
// before, and GetgzbData reads the sheets back. The last test keeps the demo's own data and fixes
// the clock instead.
std::int64_t count(Database& db, const std::string& sql) { return valueInteger(lookupValue(db, sql)); }
std::string text(Database& db, const std::string& sql) { return valueText(lookupValue(db, sql)); }

std::string errorOf(Database& db, const std::string& sql) {
    try {
        runSql(db, sql);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// R0001 (team BZ001) and R0002 (team BZ003) punch in March 2025:
//   R0001: 03-03 07:55 / 12:00 / 17:30, 03-04 09:01 only, 03-31 08:00 / 23:40
//   R0002: 03-03 08:00 / 17:30, a deleted punch on 03-05
class Attendance : public testing::Test {
protected:
    void SetUp() override {
        db = openDemoDatabase();
        // The demo's own punches, monthly days and wage sheets are cleared so that the counts
        // below are exact; the staff and team registers stay, and the procedures look names and
        // teams up there.
        db->execScript("DELETE FROM hr009; DELETE FROM base0066; DELETE FROM gz0011; DELETE FROM gz001;");
        // The four columns are staff number, name, team and time. R0002's team is left empty, so a
        // test that finds BZ003 for this worker shows the team being taken from elsewhere than the
        // punch.
        const char* rows[][4] = {
            {"R0001", "刘工", "BZ001", "2025-03-03 07:55:00"}, {"R0001", "刘工", "BZ001", "2025-03-03 12:00:00"},
            {"R0001", "刘工", "BZ001", "2025-03-03 17:30:00"}, {"R0001", "刘工", "BZ001", "2025-03-04 09:01:00"},
            {"R0001", "刘工", "BZ001", "2025-03-31 08:00:00"}, {"R0001", "刘工", "BZ001", "2025-03-31 23:40:00"},
            {"R0002", "陈工", "", "2025-03-03 08:00:00"},      {"R0002", "陈工", "", "2025-03-03 17:30:00"},
        };
        int n = 0;
        for (auto& r : rows)
            db->execScript(
                std::string("INSERT INTO hr009 (machid, ComID, projid, ClerkID, ClerkName, ProjGroupID, jsdate, isdelete) VALUES ('K") +
                std::to_string(++n) + "', '01', '01001G', '" + r[0] + "', '" + r[1] + "', '" + r[2] + "', '" + r[3] + "', 0)");
        db->execScript(
            "INSERT INTO hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete) VALUES "
            "('KX', '01', '01001G', 'R0002', '陈工', '2025-03-05 08:00:00', 1)");
    }
    // Runs GetKQInfo with the given filters. Mode 0 gives a row per person and day, 1 the head
    // count, 2 a row per team. The texts are put between quotes as they are, so a caller must
    // double a quote, as in O''Brien.
    ResultSet kq(const std::string& team, const std::string& from, const std::string& to, const std::string& name, int mode) {
        return openQuery(*db, "exec GetKQInfo '01','01001G','','" + team + "',0,0,'','" + from + "','" + to + "','" + name + "'," +
                                  std::to_string(mode));
    }
    std::unique_ptr<Database> db;
};

TEST_F(Attendance, GetKQInfoGivesFirstAndLastPunchPerPersonAndDay) {
    const ResultSet rs = kq("", "2025-03-01 3:00:00", "2025-03-31 23:50:00", "", 0);
    ASSERT_EQ(rs.rows.size(), 4u);
    // ordered by day and person
    EXPECT_EQ(valueText(rs.at(0, "ClerkID")), "R0001");
    EXPECT_EQ(valueText(rs.at(0, "dd1")), "2025-03-03 07:55:00");
    EXPECT_EQ(valueText(rs.at(0, "dd2")), "2025-03-03 17:30:00");
    EXPECT_EQ(valueText(rs.at(0, "DeptName")), "钢筋班组");
    EXPECT_EQ(valueText(rs.at(0, "sfid")), "110101198001010011");
    EXPECT_EQ(valueText(rs.at(1, "ClerkID")), "R0002");
    // one punch only: it is the day's first and last punch
    EXPECT_EQ(valueText(rs.at(2, "dd1")), "2025-03-04 09:01:00");
    EXPECT_EQ(valueText(rs.at(2, "dd2")), "2025-03-04 09:01:00");
    EXPECT_EQ(valueText(rs.at(3, "dd2")), "2025-03-31 23:40:00");
    // the deleted punch is not counted
    for (std::size_t r = 0; r < rs.rows.size(); ++r) EXPECT_NE(valueText(rs.at(r, "dd1")).substr(0, 10), "2025-03-05");
    // columnIndex gives an optional, so the ASSERT comes before it is dereferenced. The kind is
    // checked apart from the text, which would look the same in a plain text column.
    const auto dd1 = rs.columnIndex("dd1");
    ASSERT_TRUE(dd1);
    EXPECT_EQ(rs.columns[*dd1].kind, FieldKind::DateTime);
    // the day's audit is the punches' flag, a flag as the table has it (not the number 0 or 1)
    const auto audit = rs.columnIndex("IsAudi");
    ASSERT_TRUE(audit);
    EXPECT_EQ(rs.columns[*audit].kind, FieldKind::Boolean);
    for (const char* col : {"ComID", "DeptID", "xl", "类别", "tel", "zylbname", "CGComID", "ProjGroupID", "ProjID", "IsAudi", "OperaterID",
                            "AssessorID", "EasyID", "ProjName", "isDelete"})
        EXPECT_TRUE(rs.columnIndex(col)) << col;
}

TEST_F(Attendance, GetKQInfoFilters) {
    struct Case {
        std::string team, from, to, name;
        std::size_t rows;
    };
    // The texts are team, start, end and name. The case that ends at 12:00 on 03-03 keeps R0001's
    // 07:55 and 12:00 and R0002's 08:00, which makes 2 rows. With the start at 12:00 both workers
    // still have a punch on 03-03, so all 4 rows remain.
    const Case cases[] = {
        {"", "", "", "", 4},                                       // no range: everything
        {"", "2025-03-03 12:00:00", "", "", 4},                    // R0001's 03-03 starts at noon, R0002's at 17:30
        {"", "2025-03-01 3:00:00", "2025-03-31 23:00:00", "", 4},  // the last punch past the end does not count
        {"", "", "2025-03-04", "", 3},                             // a bare end date takes the whole day
        {"", "", "2025-03-03 12:00:00", "", 2},
        {"BZ001", "", "", "", 3},     // team of the punch
        {"BZ003", "", "", "", 1},     // team of the staff register
        {"BZ", "", "", "", 4},        // team prefix
        {"", "", "", "陈", 1},        // name
        {"", "", "", "R000", 4},      // staff number
        {"", "", "", "O''Brien", 0},  // a quote is text
    };
    for (const Case& c : cases) EXPECT_EQ(kq(c.team, c.from, c.to, c.name, 0).rows.size(), c.rows) << c.team << c.from << c.to << c.name;
    // with the range start 12:00, the first punch of R0001 on 03-03 is the noon one
    const ResultSet noon = kq("BZ001", "2025-03-03 12:00:00", "2025-03-03", "", 0);
    ASSERT_EQ(noon.rows.size(), 1u);
    EXPECT_EQ(valueText(noon.at(0, "dd1")), "2025-03-03 12:00:00");
    // A date that cannot be read is an error, not an empty result, and so is a mode outside 0 to
    // 2, tried on the next line with 3.
    EXPECT_NE(errorOf(*db, "exec GetKQInfo '01','01001G','','',0,0,'','yesterday','','',0"), "");
    EXPECT_NE(errorOf(*db, "exec GetKQInfo '01','01001G','','',0,0,'','','','',3"), "");
}

TEST_F(Attendance, GetKQInfoHeadCountAndTeams) {
    const ResultSet one = kq("", "2025-03-01", "2025-03-31", "", 1);
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(valueInteger(one.rows[0][0]), 2);  // the first field is the head count
    // grs counts person-days: three of R0001 and one of R0002, the 4 rows that mode 0 gives.
    EXPECT_EQ(valueInteger(one.at(0, "grs")), 4);
    EXPECT_EQ(valueInteger(kq("BZ001", "2025-03-01", "2025-03-31", "", 1).rows[0][0]), 1);
    // A team without punches still gives a row, with 0 in its first field; an empty result would
    // break the access to rows[0][0].
    EXPECT_EQ(valueInteger(kq("BZ009", "2025-03-01", "2025-03-31", "", 1).rows[0][0]), 0);

    const ResultSet teams = kq("", "2025-03-01", "2025-03-31", "", 2);
    ASSERT_EQ(teams.rows.size(), 2u);
    EXPECT_EQ(valueText(teams.at(0, "ProjGroupID")), "BZ001");
    EXPECT_EQ(valueText(teams.at(0, "ProjGroupName")), "钢筋班组");
    EXPECT_EQ(valueText(teams.at(0, "CGComID")), "CG004");
    EXPECT_EQ(valueInteger(teams.at(0, "rs")), 1);
    EXPECT_EQ(valueInteger(teams.at(0, "grs")), 3);
    EXPECT_EQ(valueInteger(teams.at(0, "ts")), 3);
    EXPECT_EQ(valueText(teams.at(1, "ProjGroupID")), "BZ003");
    EXPECT_EQ(valueInteger(teams.at(1, "grs")), 1);
}

// Adds to the punches what the wage sheets are made from: bank details for R0001 and days worked,
// 20 and 22 for March and 18 for R0001 in February.
class Wages : public Attendance {
protected:
    void SetUp() override {
        // The base fixture runs first, because it empties base0066 and would otherwise delete the
        // rows inserted here.
        Attendance::SetUp();
        db->execScript(
            "UPDATE base006 SET bankname = '中国建设银行', acctNO = '6217' WHERE ClerkID = 'R0001';"
            "INSERT INTO base0066 (machid, comid, projid, clerkID, clerkName, jsyear, jsmonth, cqDate, isdelete) VALUES "
            "('M1', '01', '01001G', 'R0001', '刘工', 2025, 3, 20, 0), ('M2', '01', '01001G', 'R0002', '陈工', 2025, 3, 22, 0),"
            "('M3', '01', '01001G', 'R0001', '刘工', 2025, 2, 18, 0);");
    }
};

TEST_F(Wages, KqjzgzbBuildsTheTeamsSheetFromTheMonthAndRepeats) {
    runSql(*db, "exec kqjzgzb '01','01001G','BZ001',2025,3,'2025-3-1',0 ");
    ASSERT_EQ(count(*db, "select count(*) from gz001 where ProjGroupID='BZ001' and JSYear=2025 and JSMonth=3"), 1);
    const std::string sheet = text(*db, "select MachID from gz001 where ProjGroupID='BZ001' and JSYear=2025 and JSMonth=3");
    EXPECT_EQ(text(*db, "select CGComID from gz001 where MachID='" + sheet + "'"), "CG004");
    EXPECT_EQ(text(*db, "select JSDate from gz001 where MachID='" + sheet + "'"), "2025-03-01");
    EXPECT_EQ(count(*db, "select count(*) from gz0011 where MachID='" + sheet + "'"), 1);  // only the team's worker
    EXPECT_EQ(count(*db, "select Total from gz0011 where MachID='" + sheet + "' and clerkID='R0001'"), 20);
    EXPECT_EQ(text(*db, "select yhmc from gz0011 where MachID='" + sheet + "'"), "中国建设银行");
    // a second run refreshes the days and adds nothing; a price set in between gives the wage due
    runSql(*db, "update base0066 set cqDate=21 where machid='M1'");
    // The price is set on the existing line. If the second run put a fresh line in its place
    // rather than refreshing it, the price would be lost and je11 below would not come out.
    runSql(*db, "update gz0011 set Price=300 where MachID='" + sheet + "'");
    runSql(*db, "exec kqjzgzb '01','01001G','BZ001',2025,3,'2025-3-1',0 ");
    EXPECT_EQ(count(*db, "select count(*) from gz001 where JSYear=2025 and JSMonth=3"), 1);
    EXPECT_EQ(count(*db, "select count(*) from gz0011"), 1);
    EXPECT_EQ(count(*db, "select Total from gz0011"), 21);
    // 21 days at a price of 300 make 6300.
    EXPECT_EQ(count(*db, "select je11 from gz0011"), 6300);
    // an audited sheet stays
    runSql(*db, "update gz001 set IsAudi=1");
    runSql(*db, "update base0066 set cqDate=5 where machid='M1'");
    runSql(*db, "exec kqjzgzb '01','01001G','BZ001',2025,3,'2025-3-1',0 ");
    EXPECT_EQ(count(*db, "select Total from gz0011"), 21);
    // no team: a sheet per team of the month
    runSql(*db, "exec kqjzgzb '01','01001G','',2025,3,'2025-3-1',0 ");
    // BZ001's sheet is audited at this point, so the run for all teams has just BZ003's sheet to
    // add, with R0002's 22 days.
    EXPECT_EQ(count(*db, "select count(*) from gz001 where ProjGroupID='BZ003' and JSMonth=3"), 1);
    EXPECT_EQ(count(*db, "select Total from gz0011 where clerkID='R0002'"), 22);
    // year and month are checked
    EXPECT_NE(errorOf(*db, "exec kqjzgzb '01','01001G','BZ001',2025,13,'2025-13-1',0 "), "");
    EXPECT_NE(errorOf(*db, "exec kqjzgzb '01','01001G','BZ001',1800,1,'1800-1-1',0 "), "");
}

TEST_F(Wages, GzbjzCopiesLastMonthOnce) {
    // February's sheet is made from R0001's 18 days; it is the source that the copy to March works
    // from.
    runSql(*db, "exec kqjzgzb '01','01001G','BZ001',2025,2,'2025-2-1',0 ");
    runSql(*db, "update gz001 set CGComID='CG004', IsAudi=1");
    runSql(*db, "update gz0011 set Price=300, TotalMoney=5400");
    runSql(*db, "Exec gzbjz '01','01001G','CG004','BZ001',2025,3,'2025-03-31',2");
    ASSERT_EQ(count(*db, "select count(*) from gz001 where JSYear=2025 and JSMonth=3"), 1);
    EXPECT_EQ(count(*db, "select IsAudi from gz001 where JSMonth=3"), 0);
    EXPECT_EQ(text(*db, "select JSDate from gz001 where JSMonth=3"), "2025-03-31");
    EXPECT_EQ(count(*db, "select count(*) from gz0011 b join gz001 a on a.MachID=b.MachID where a.JSMonth=3 and b.Price=300"), 1);
    // The copied line needs a key of its own; if PKID were copied too, the two lines would share
    // one and the distinct count would be 1.
    EXPECT_EQ(count(*db, "select count(distinct PKID) from gz0011"), 2);
    // again: the month has its sheet now
    runSql(*db, "Exec gzbjz '01','01001G','CG004','BZ001',2025,3,'2025-03-31',2");
    EXPECT_EQ(count(*db, "select count(*) from gz001 where JSMonth=3"), 1);
    // nothing to copy: nothing happens
    runSql(*db, "Exec gzbjz '01','01001G','CG005','BZ001',2025,3,'2025-03-31',2");
    // CG005 has no February sheet for this team, so the count stays at two: February and March.
    EXPECT_EQ(count(*db, "select count(*) from gz001"), 2);
    // January takes December of the year before
    runSql(*db, "update gz001 set JSYear=2024, JSMonth=12 where JSMonth=2");
    // The February sheet was just moved to December 2024. Subtracting one from month 1 would give
    // month 0 of 2025 and find nothing, so the year has to step back as well.
    runSql(*db, "Exec gzbjz '01','01001G','CG004','BZ001',2025,1,'2025-01-31',2");
    EXPECT_EQ(count(*db, "select count(*) from gz001 where JSYear=2025 and JSMonth=1"), 1);
    EXPECT_NE(errorOf(*db, "Exec gzbjz '01','01001G','CG004','BZ001',2025,0,'',2"), "");
}

TEST_F(Wages, GetgzbDataAppliesEveryFilterAndOnlyTheKnownOrders) {
    // Two runs leave three sheets with a line each: R0001 and R0002 for March, R0001 for February.
    // March is built first, so a result in insertion order would begin with it.
    runSql(*db, "exec kqjzgzb '01','01001G','',2025,3,'2025-3-1',0 ");
    runSql(*db, "exec kqjzgzb '01','01001G','',2025,2,'2025-2-1',0 ");
    const std::string order = " order by ipx,a.projID,a.cgcomname,a.jsyear,a.jsmonth,xh";
    // Puts the case's ten filters between the company and the closing arguments and gives the
    // number of rows. A quote inside a filter has to be doubled by the case.
    auto rows = [&](const std::string& args) {
        return openQuery(*db, " Exec GetgzbData '01'," + args + ",'','" + order + "',1").rows.size();
    };
    struct Case {
        std::string args;
        std::size_t rows;
    };
    // The expected numbers follow from the three lines: R0001's team or name gives 2, R0002's
    // identity number gives 1, and March, asked for by year and month or by date, gives 2.
    const Case cases[] = {
        {"'01001G','','','','','','','','',''", 3},
        {"'01002G','','','','','','','','',''", 0},
        {"'01001G','鑫泰','','','','','','','',''", 3},
        {"'01001G','','钢筋','','','','','','',''", 2},
        {"'01001G','','','110101198502020022','','','','','',''", 1},
        {"'01001G','','','','刘','','','','',''", 2},
        {"'01001G','','','','','外用工','','','',''", 3},
        {"'01001G','','','','','职工','','','',''", 0},
        {"'01001G','','','','','','2025','3','',''", 2},
        {"'01001G','','','','','','','','2025-03-01','2025-03-01'", 2},
        {"'01001G','','','','O''Brien','','','','',''", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(c.args), c.rows) << c.args;
    const ResultSet rs = openQuery(*db, " Exec GetgzbData '01','01001G','','','','','','','','','','','" + order + "',1");
    ASSERT_EQ(rs.rows.size(), 3u);
    EXPECT_TRUE(rs.columnIndex("MachID"));
    // February comes first although its sheet was built last, so the order text was applied.
    EXPECT_EQ(valueInteger(rs.at(0, "JSMonth")), 2);  // by month
    // an order text that is not one of the report's two is not used
    EXPECT_EQ(openQuery(*db, " Exec GetgzbData '01','01001G','','','','','','','','','','',' order by 1; drop table gz001',1").rows.size(),
              3u);
    EXPECT_EQ(count(*db, "select count(*) from gz001"), 3);
    EXPECT_NE(errorOf(*db, " Exec GetgzbData '01','01001G','','','','','','x','','','','','',1"), "");
}

// The punch window's list texts and the view of the detail window, as the windows send them.
TEST_F(Attendance, WindowTextsRun) {
    const std::string list =
        " SELECT AID ,sfid ,jsyear,jsmonth,jstype,ComID,projid,machid ,zylbname,zylbid,  ClerkID ,ClerkName,jsdate1,jsdate,addr,"
        "ProjGroupID, isDelete ,IsAudi,OperaterID,UpdateTime  ,AssessorID,AuditingTime  FROM hr009 where isnull(isdelete,0)=0 and "
        "ComID = '01' and ProjID = '01001G'";
    // Style 23 cuts jsdate to yyyy-mm-dd, so the bare end date covers its whole day: five punches
    // on 03-03 and one on 03-04 make 6.
    EXPECT_EQ(openQuery(*db, list + " and jsdate>= '2025-03-03' and CONVERT(varchar(100), jsdate, 23)<= '2025-03-04' order by jsdate")
                  .rows.size(),
              6u);
    // The deleted punch KX matches both the name and the start, so it is the isdelete condition
    // that leaves 2.
    EXPECT_EQ(openQuery(*db, list + " and jsdate>= '2025-03-03 5:00:00' and (clerkid like '%陈%' or sfid like '%陈%' or clerkname like "
                                    "'%陈%') order by jsdate")
                  .rows.size(),
              2u);
    const ResultSet view = openQuery(*db,
                                     " SELECT AID, ComID, ClerkID, ClerkName, 性别, DeptName, 身份证号, 联系电话, 劳务单位, 班组名称, "
                                     "jsdate, Machid FROM  [View_hr009KQ] where   ComID = '01' and ProjID = '01001G' and (jsdate>= "
                                     "'2025-03-03 5:00:00' and jsdate<= '2025-03-03 23:00:00') order by jsdate");
    ASSERT_EQ(view.rows.size(), 5u);
    EXPECT_EQ(valueText(view.at(0, "性别")), "男");
    EXPECT_EQ(valueText(view.at(0, "劳务单位")), "鑫泰劳务分包有限公司");
    const std::string aid = valueText(view.at(0, "AID"));
    EXPECT_EQ(openQuery(*db, "  select * from View_hr009KQ where aid='" + aid + "' ").rows.size(), 1u);
    EXPECT_EQ(count(*db, "select count(*) from View_hr009KQ where Machid='KX'"), 0);  // deleted punches are not shown
}

TEST(AttendanceDemo, PunchesMonthlyRowsAndLastMonthsSheet) {
    // The demo's punches are of "today" and of last month: built on the first of a month after a
    // February of 29 days.
    auto db = openDemoDatabase([] { return QDateTime(QDate(2024, 3, 1), QTime(8, 0)); });
    EXPECT_EQ(count(*db, "select count(*) from hr009 where jstype='人脸' and jsdate1='2024-03-01'"), 2);
    // 112 punches of last month and 2 of today make 114. The next count finds all 112 up to the
    // 28th, so the 29th of February has none.
    EXPECT_EQ(count(*db, "select count(*) from hr009"), 2 * 2 * 28 + 2);
    EXPECT_EQ(count(*db, "select count(*) from hr009 where jsdate1 between '2024-02-01' and '2024-02-28'"), 2 * 2 * 28);
    EXPECT_EQ(count(*db, "select count(*) from base0066 where jsyear=2024 and jsmonth=2"), 2);
    EXPECT_EQ(count(*db, "select count(*) from gz001 g join gz0011 l on l.MachID=g.MachID where g.JSYear=2024 and g.JSMonth=2"), 1);
    // the statistics of last month: R0001 late on the 3rd
    const ResultSet rs = openQuery(*db, "exec GetKQInfo '01','01001G','','BZ001',0,0,'','2024-02-03 3:00:00','2024-02-03 23:50:00','',0");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(valueText(rs.at(0, "dd1")).substr(11), "09:20:00");
}

}  // namespace
