// Attendance: the day marks and hours (tables of cases), the punch list with its detail panel and
// the statistics with the generation of the monthly marks, opened as their actions open them on
// the demo database with punches of March 2025.

#include "admin_support.h"
#include "attendance/kqrules.h"
#include "attendance/kqstats.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

struct MarkCase {
    const char* first;
    const char* last;  // "" = one punch only
    const char* now;
    const char* mark;
};

class Marks : public testing::TestWithParam<MarkCase> {};

TEST_P(Marks, FollowTheWindowsInHoursAndMinutes) {
    const MarkCase& c = GetParam();
    const QDateTime last = *c.last ? at(c.last) : QDateTime();
    EXPECT_EQ(AttendanceMark(at(c.first), last, at(c.now), QTime(9, 0), QTime(17, 0)), QString::fromUtf8(c.mark)) << c.first << " " << c.last;
}

INSTANTIATE_TEST_SUITE_P(
    Attendance, Marks,
    testing::Values(MarkCase{"2025-03-03 09:00:00", "2025-03-03 17:30:00", "2025-04-01 10:00:00", "√"},
                    MarkCase{"2025-03-03 09:01:00", "2025-03-03 17:30:00", "2025-04-01 10:00:00", "迟"},
                    MarkCase{"2025-03-03 09:00:59", "2025-03-03 17:30:00", "2025-04-01 10:00:00", "√"},
                    MarkCase{"2025-03-03 08:00:00", "2025-03-03 16:59:00", "2025-04-01 10:00:00", "退"},
                    MarkCase{"2025-03-03 08:00:00", "2025-03-03 17:00:00", "2025-04-01 10:00:00", "√"},
                    MarkCase{"2025-03-03 08:00:00", "2025-03-03 16:59:59", "2025-04-01 10:00:00", "退"},
                    MarkCase{"2025-03-03 09:30:00", "2025-03-03 16:00:00", "2025-04-01 10:00:00", "T"},
                    MarkCase{"2025-03-03 08:00:00", "", "2025-04-01 10:00:00", "退"},
                    // today, before the afternoon window: arrived, or late
                    MarkCase{"2025-03-03 08:50:00", "", "2025-03-03 11:00:00", "到"},
                    MarkCase{"2025-03-03 09:10:00", "", "2025-03-03 11:00:00", "迟"},
                    MarkCase{"2025-03-03 08:50:00", "2025-03-03 10:00:00", "2025-03-03 11:00:00", "到"},
                    // today, once the afternoon window has started: judged as any day
                    MarkCase{"2025-03-03 08:50:00", "2025-03-03 16:00:00", "2025-03-03 17:05:00", "退"}));

TEST(AttendanceRules, HoursMonthsTimesAndTheCall) {
    EXPECT_EQ(WorkHours(at("2025-03-03 08:00:00"), at("2025-03-03 17:30:00")), 9.5);
    EXPECT_EQ(WorkHours(at("2025-03-03 08:00:00"), at("2025-03-03 08:20:00")), 0.3);
    EXPECT_FALSE(WorkHours(at("2025-03-03 08:00:00"), QDateTime()).has_value());
    EXPECT_FALSE(WorkHours(QDateTime(), at("2025-03-03 08:00:00")).has_value());
    EXPECT_FALSE(SameMonth(QDate(2025, 1, 31), QDate(2025, 2, 1)));
    EXPECT_FALSE(SameMonth(QDate(2024, 3, 1), QDate(2025, 3, 1)));
    EXPECT_TRUE(SameMonth(QDate(2025, 3, 1), QDate(2025, 3, 31)));
    EXPECT_EQ(TimeOfText(QStringLiteral("5:00")), QTime(5, 0));
    EXPECT_EQ(TimeOfText(QStringLiteral("23:50")), QTime(23, 50));
    EXPECT_FALSE(TimeOfText(QStringLiteral("abc")).isValid());
    EXPECT_FALSE(TimeOfText(QStringLiteral("25:00")).isValid());
    EXPECT_EQ(KQInfoSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("BZ001"), QStringLiteral("2025-03-01 03:00:00"),
                        QStringLiteral("2025-03-31 23:50:00"), QStringLiteral("O'Brien"), 0),
              QStringLiteral("exec GetKQInfo '01','01001G','','BZ001',0,0,'','2025-03-01 03:00:00','2025-03-31 23:50:00','O''Brien',0"));
}

// Punches of March 2025 on the demo database: R0001 (BZ001) late on the 3rd, present on the 4th;
// R0002 (BZ003) leaves early on the 3rd; an old mark "迟" of R0002 on the 10th stays.
struct KQFixture : AdminFixture {
    KQFixture() {
        server.exec(QStringLiteral("delete from hr009"));
        server.exec(QStringLiteral("delete from base0066"));
        const char* rows[][3] = {{"R0001", "刘工", "2025-03-03 09:20:00"}, {"R0001", "刘工", "2025-03-03 17:40:00"},
                                 {"R0001", "刘工", "2025-03-04 07:50:00"}, {"R0001", "刘工", "2025-03-04 17:10:00"},
                                 {"R0002", "陈工", "2025-03-03 08:00:00"}, {"R0002", "陈工", "2025-03-03 16:00:00"}};
        int n = 0;
        for (auto& r : rows)
            server.db->execScript(QStringLiteral("insert into hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete, Image) values "
                                                 "('P%1', '01', '01001G', '%2', '%3', '%4', 0, X'424D00')")
                                      .arg(++n)
                                      .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]))
                                      .toStdString());
        server.exec(QStringLiteral("insert into base0066 (machid, comid, projid, clerkID, clerkName, jsyear, jsmonth, D10) values "
                                   "('OLD', '01', '01001G', 'R0002', '陈工', 2025, 3, '迟')"));
        core::GVar().sbjsTime = QTime(9, 0);
        core::GVar().xbksTime = QTime(17, 0);
    }
    void range(framework::TFrmAncestor& w, const char* from, const char* to) {
        w.Controls.setText(QStringLiteral("beginTime"), QString::fromLatin1(from));
        w.Controls.setText(QStringLiteral("endTime"), QString::fromLatin1(to));
    }
    QString mark(const char* clerk, int day) {
        return server.value(QStringLiteral("select D%1 from base0066 where clerkid='%2' and jsyear=2025 and jsmonth=3").arg(day).arg(QString::fromLatin1(clerk)))
            .toString();
    }
};

}  // namespace

TEST(AttendanceWindows, PunchListWithTheDetailPanel) {
    KQFixture f;
    TFrmComClerkKQ& w = f.open<TFrmComClerkKQ>(QStringLiteral("TFrmComClerkKQ"), QStringLiteral("考勤明细"), QString());
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit1")), QStringLiteral("5:00"));
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit2")), QStringLiteral("23:00"));
    f.range(w, "2025-03-03", "2025-03-03");
    f.click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(w.CdsMaster.recordCount(), 4);
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ClerkName")).asString(), QStringLiteral("陈工"));  // 08:00 first
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("xh")).asInteger(), 1);
    // the detail panel follows the list while it is shown
    f.click(QStringLiteral("btn2"));
    EXPECT_TRUE(w.Controls.visible(QStringLiteral("pnlInput")));
    EXPECT_EQ(w.CdsDetail.fieldByName(QStringLiteral("性别")).asString(), QStringLiteral("男"));
    EXPECT_FALSE(w.CdsDetail.fieldByName(QStringLiteral("Image")).asBytes().isEmpty());
    EXPECT_TRUE(w.CdsDetail.findField(QStringLiteral("照片")));
    w.CdsMaster.last();
    EXPECT_EQ(w.CdsDetail.fieldByName(QStringLiteral("ClerkName")).asString(), QStringLiteral("刘工"));
    // the name box: quotes are text
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("陈'"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("陈"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 2);
    // a time box without a time is refused before anything is read
    w.Controls.setText(QStringLiteral("dxTimeEdit1"), QStringLiteral("五点"));
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_GT(static_cast<int>(f.boxes.shown.size()), shown);
}

TEST(AttendanceWindows, StatisticsListHoursAndTheMonthlyMarks) {
    KQFixture f;
    TFrmComClerkKQTJ& w = f.open<TFrmComClerkKQTJ>(QStringLiteral("TFrmComClerkKQTJ"), QStringLiteral("考勤统计"), QString());
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit1")), QStringLiteral("3:00"));
    EXPECT_EQ(w.Controls[QStringLiteral("BtnClearQryInfo")].caption, QStringLiteral("生成报表(&G)"));
    f.range(w, "2025-03-01", "2025-03-31");
    f.click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(w.CdsMaster.recordCount(), 3);
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("wtime")).asFloat(), 8.3);  // 09:20 to 17:40
    // the team box
    f.picks[QStringLiteral("TfrmProjGroupName")] = {QStringLiteral("砌筑班组"), QStringLiteral("BZ003")};
    f.click(QStringLiteral("btnCLPick"));
    EXPECT_EQ(w.Controls.text(QStringLiteral("edtGroupName")), QStringLiteral("砌筑班组"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 1);
    w.Controls.setText(QStringLiteral("edtGroupID"), QString());
    // the month check
    f.range(w, "2025-03-31", "2025-04-01");
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("BtnClearQryInfo"));
    ASSERT_GT(static_cast<int>(f.boxes.shown.size()), shown);
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("报表时间区间必须是同一月度范围!"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base0066")), 1);
    // the marks, twice: the same result
    w.ServerTime = [] { return QDateTime(QDate(2025, 4, 2), QTime(10, 0)); };
    f.range(w, "2025-03-01", "2025-03-31");
    for (int run = 0; run < 2; ++run) {
        f.click(QStringLiteral("BtnClearQryInfo"));
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base0066")), 2);
        EXPECT_EQ(f.mark("R0001", 3), QStringLiteral("迟"));
        EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("√"));
        EXPECT_EQ(f.mark("R0002", 3), QStringLiteral("退"));
        EXPECT_EQ(f.mark("R0002", 10), QStringLiteral("迟"));  // days without punches keep their mark
        EXPECT_EQ(f.mark("R0001", 5), QString());
    }
    // the same day seen from its own morning: arrived
    w.ServerTime = [] { return QDateTime(QDate(2025, 3, 4), QTime(11, 0)); };
    f.click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("到"));
    EXPECT_EQ(f.server.value(QStringLiteral("select jsyear*100+jsmonth from base0066 where clerkid='R0001'")).toInt(), 202503);
}
