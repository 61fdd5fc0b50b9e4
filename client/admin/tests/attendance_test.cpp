// Attendance: the day marks and hours (tables of cases), the punch list with its detail panel and
// the statistics with the generation of the monthly marks, opened as their actions open them on
// the demo database with punches of March 2025.

#include "admin_support.h"
#include "admin_forms.h"
#include "attendance/clerkkqgz.h"
#include "attendance/kqdetail_window.h"
#include "attendance/kqinfo.h"
#include "attendance/kqrules.h"
#include "attendance/kqstats.h"
#include "faldrin.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/sheet/template_file.h"

#include <QFile>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// Drives the attendance windows through their own controls and checks what they show as well as
// what they leave in the tables. The plain rules for marks, hours and SQL text are tested without
// a database. The window tests stand on a chain of fixtures: punches are seeded first, then the
// daily and the monthly fixture open their window. A test sets control texts, clicks by control
// name and reads the datasets, the sheet or the server. Message boxes, picks and the server time
// come from the fixture, so no user is needed. Steps inside a test build on rows left by earlier
// steps, so their order matters.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The times go through at(), so they need the full form with seconds. A text of another form would
// parse to an invalid time and the case would then test a missing punch.
struct MarkCase {
    const char* first;
    const char* last;  // "" = one punch only
    const char* now;
    const char* mark;
};

class Marks : public testing::TestWithParam<MarkCase> {};

TEST_P(Marks, FollowTheWindowsInHoursAndMinutes) {
    const MarkCase& c = GetParam();
    // A day with a single punch reaches AttendanceMark as a null time, which at() is not asked to
    // make from an empty text.
    const QDateTime last = *c.last ? at(c.last) : QDateTime();
    // The start of 9:00 and the end of 17:00 are fixed for the whole table. The mark is read as
    // UTF-8 because it is not ASCII, unlike the times.
    EXPECT_EQ(AttendanceMark(at(c.first), last, at(c.now), QTime(9, 0), QTime(17, 0)), QString::fromUtf8(c.mark))
        << c.first << " " << c.last;
}

// Arrival is judged by whole minutes: 09:00:59 still passes, 09:01:00 is late. Leaving passes from
// 17:00:00 on, so 16:59:59 is early. Late and early together give "T", and a single punch on a
// past day counts as leaving early. The third time matters on the punch's own day: at 11:00 a
// second punch at 10:00 is not judged yet, at 17:05 one at 16:00 is.
INSTANTIATE_TEST_SUITE_P(Attendance, Marks,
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
    // Hours are rounded to one decimal and compared exactly, so the result must be the very double
    // of the literal. Twenty minutes are 0.333 hours and give 0.3.
    EXPECT_EQ(WorkHours(at("2025-03-03 08:00:00"), at("2025-03-03 17:30:00")), 9.5);
    EXPECT_EQ(WorkHours(at("2025-03-03 08:00:00"), at("2025-03-03 08:20:00")), 0.3);
    // With either end missing the result is an empty optional, not 0, so an incomplete day can be
    // told from one without hours.
    EXPECT_FALSE(WorkHours(at("2025-03-03 08:00:00"), QDateTime()).has_value());
    EXPECT_FALSE(WorkHours(QDateTime(), at("2025-03-03 08:00:00")).has_value());
    // Neighbouring days can lie in different months, and the same month number in another year is
    // a different month too, so both parts of the date have to agree.
    EXPECT_FALSE(SameMonth(QDate(2025, 1, 31), QDate(2025, 2, 1)));
    EXPECT_FALSE(SameMonth(QDate(2024, 3, 1), QDate(2025, 3, 1)));
    EXPECT_TRUE(SameMonth(QDate(2025, 3, 1), QDate(2025, 3, 31)));
    EXPECT_EQ(TimeOfText(QStringLiteral("5:00")), QTime(5, 0));
    EXPECT_EQ(TimeOfText(QStringLiteral("23:50")), QTime(23, 50));
    EXPECT_FALSE(TimeOfText(QStringLiteral("abc")).isValid());
    // The text has the shape of a time but the hour is out of range, so it has to fail in the same
    // way as plain letters.
    EXPECT_FALSE(TimeOfText(QStringLiteral("25:00")).isValid());
    // The expected text fixes the order of the procedure's arguments: the team stands in fourth
    // place behind an empty text, and the two times follow the constants 0, 0 and ''. The quote in
    // O'Brien is doubled so that it cannot end its literal.
    EXPECT_EQ(KQInfoSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("BZ001"), QStringLiteral("2025-03-01 03:00:00"),
                        QStringLiteral("2025-03-31 23:50:00"), QStringLiteral("O'Brien"), 0),
              QStringLiteral("exec GetKQInfo '01','01001G','','BZ001',0,0,'','2025-03-01 03:00:00','2025-03-31 23:50:00','O''Brien',0"));
}

// Punches of March 2025 on the demo database: R0001 (BZ001) late on the 3rd, present on the 4th;
// R0002 (BZ003) leaves early on the 3rd; an old mark "迟" of R0002 on the 10th stays.
struct KQFixture : AdminFixture {
    // Both tables are emptied first, so the counts in the tests start from exactly six punches and
    // one month row.
    KQFixture() {
        server.exec(QStringLiteral("delete from hr009"));
        server.exec(QStringLiteral("delete from base0066"));
        // Keys are numbered in this order, P1 to P6. Tests address P1 (09:20 on the 3rd) and P3
        // (07:50 on the 4th) by key, so a row put in before them would shift what those tests
        // touch.
        const char* rows[][3] = {{"R0001", "刘工", "2025-03-03 09:20:00"}, {"R0001", "刘工", "2025-03-03 17:40:00"},
                                 {"R0001", "刘工", "2025-03-04 07:50:00"}, {"R0001", "刘工", "2025-03-04 17:10:00"},
                                 {"R0002", "陈工", "2025-03-03 08:00:00"}, {"R0002", "陈工", "2025-03-03 16:00:00"}};
        int n = 0;
        for (auto& r : rows)
            server.db->execScript(
                QStringLiteral("insert into hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete, Image) values "
                               "('P%1', '01', '01001G', '%2', '%3', '%4', 0, "
                               "X'"
                               "424D660000000000000036000000280000000400000004000000010018000000000030000000130B0000130B0000000000000000000"
                               "00000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF')")
                    .arg(++n)
                    .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]))
                    .toStdString());
        // R0002 has a month row already and R0001 has none, so generating marks must update the
        // one and create the other.
        server.exec(
            QStringLiteral("insert into base0066 (machid, comid, projid, clerkID, clerkName, jsyear, jsmonth, D10) values "
                           "('OLD', '01', '01001G', 'R0002', '陈工', 2025, 3, '迟')"));
        // The expected marks rest on these two times: against 9:00 the arrival at 09:20 is late,
        // against 17:00 the departure at 16:00 is early.
        session.Record().sbjsTime = QTime(9, 0);
        session.Record().xbksTime = QTime(17, 0);
    }
    // Sets the two texts and reads nothing; the caller clicks the query or the generate button
    // afterwards. The daily window has other date controls and uses its own query() instead.
    void range(framework::TFrmAncestor& w, const char* from, const char* to) {
        w.Controls.setText(QStringLiteral("beginTime"), QString::fromLatin1(from));
        w.Controls.setText(QStringLiteral("endTime"), QString::fromLatin1(to));
    }
    // Reads the stored mark straight from the table, not from a window, so it shows what was
    // really saved. A NULL day comes back as an empty text. Year and month are fixed, so other
    // months need their own query.
    QString mark(const char* clerk, int day) {
        return server
            .value(QStringLiteral("select D%1 from base0066 where clerkid='%2' and jsyear=2025 and jsmonth=3")
                       .arg(day)
                       .arg(QString::fromLatin1(clerk)))
            .toString();
    }
};

}  // namespace

TEST(AttendanceWindows, PunchListWithTheDetailPanel) {
    KQFixture f;
    TFrmComClerkKQ& w = f.open<TFrmComClerkKQ>(QStringLiteral("TFrmComClerkKQ"), QStringLiteral("考勤明细"), QString());
    // Read before anything is typed, so these are the window's own defaults. The statistics window
    // starts at 3:00 instead.
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit1")), QStringLiteral("5:00"));
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit2")), QStringLiteral("23:00"));
    f.range(w, "2025-03-03", "2025-03-03");
    f.click(QStringLiteral("btnQryEx"));
    // One day in both boxes takes in that whole day: two punches of each person on the 3rd, while
    // the two of the 4th stay out.
    ASSERT_EQ(w.CdsMaster.recordCount(), 4);
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ClerkName")).asString(), QStringLiteral("陈工"));  // 08:00 first
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("xh")).asInteger(), 1);
    // the detail panel follows the list while it is shown
    f.click(QStringLiteral("btn2"));
    EXPECT_TRUE(w.Controls.visible(QStringLiteral("pnlInput")));
    // The sex is not part of the punch rows seeded by the fixture; it has to come from the person,
    // so the detail query must bring punch and person together.
    EXPECT_EQ(w.CdsDetail.fieldByName(QStringLiteral("性别")).asString(), QStringLiteral("男"));
    EXPECT_FALSE(w.CdsDetail.fieldByName(QStringLiteral("Image")).asBytes().isEmpty());
    EXPECT_TRUE(w.CdsDetail.findField(QStringLiteral("照片")));
    // both photos on the panel: the punch's and the person's (陈工 has none)
    auto* window = dynamic_cast<KQDetailWindow*>(f.window.data());
    // The photo labels belong to the window widget, not to the form `w`, hence the cast. The
    // assertion stops the test here because the pointer is used in the next line.
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->StaffPhoto()->pixmap().isNull());
    // Moving the cursor is enough to reload the detail, with no further click. By time the last
    // punch is the one at 17:40, so the panel changes to the other person.
    w.CdsMaster.last();
    EXPECT_EQ(w.CdsDetail.fieldByName(QStringLiteral("ClerkName")).asString(), QStringLiteral("刘工"));
    EXPECT_FALSE(window->StaffPhoto()->pixmap().isNull());
    EXPECT_FALSE(window->Picture()->pixmap().isNull());  // the punch's picture
    // the name box: quotes are text
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("陈'"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
    // Without the quote the same box finds both punches of 陈工. A part of the name matches, so the
    // empty list before came from the quote and not from the short text.
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("陈"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 2);
    // a time box without a time is refused before anything is read
    w.Controls.setText(QStringLiteral("dxTimeEdit1"), QStringLiteral("五点"));
    // The list of messages keeps those of earlier steps, so a new one is recognised by the count
    // going up by one. The assertion after the click also guards the back() call.
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), shown + 1);
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("请输入正确的日期和时间！"));
}

TEST(AttendanceWindows, StatisticsListHoursAndTheMonthlyMarks) {
    KQFixture f;
    TFrmComClerkKQTJ& w = f.open<TFrmComClerkKQTJ>(QStringLiteral("TFrmComClerkKQTJ"), QStringLiteral("考勤统计"), QString());
    EXPECT_EQ(w.Controls.text(QStringLiteral("dxTimeEdit1")), QStringLiteral("3:00"));
    // In this window the control named BtnClearQryInfo generates the monthly marks; in the daily
    // window a control of the same name starts the import.
    EXPECT_EQ(w.Controls[QStringLiteral("BtnClearQryInfo")].caption, QStringLiteral("生成报表(&G)"));
    f.range(w, "2025-03-01", "2025-03-31");
    f.click(QStringLiteral("btnQryEx"));
    // Statistics hold one row per person and day: R0001 on the 3rd and the 4th, R0002 on the 3rd,
    // made from six punches.
    ASSERT_EQ(w.CdsMaster.recordCount(), 3);
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("wtime")).asFloat(), 8.3);  // 09:20 to 17:40
    // the footer: the hours of the three days, 8.3 + 9.3 (07:50 to 17:10) + 8.0 (08:00 to 16:00)
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(f.window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    // The footer adds the rounded hours of the rows. Unrounded they would be 8.333 + 9.333 + 8 =
    // 25.667 and show as 25.7, so this also checks which values are summed.
    EXPECT_EQ(admin::test::FooterOf(grid, QStringLiteral("wtime")), QStringLiteral("25.6"));
    // the team box
    f.picks[QStringLiteral("TfrmProjGroupName")] = {QStringLiteral("砌筑班组"), QStringLiteral("BZ003")};
    // The prepared pick, name first and ID second, must be in place before this click, because the
    // click takes its answer from there.
    f.click(QStringLiteral("btnCLPick"));
    EXPECT_EQ(w.Controls.text(QStringLiteral("edtGroupName")), QStringLiteral("砌筑班组"));
    f.click(QStringLiteral("btnQryEx"));
    // BZ003 is the team of R0002, who has one day. The footer below has to shrink with the list.
    EXPECT_EQ(w.CdsMaster.recordCount(), 1);
    EXPECT_EQ(admin::test::FooterOf(grid, QStringLiteral("wtime")), QStringLiteral("8"));  // 陈工's day alone
    // Emptying the ID lifts the team filter even though the name is still in its box. With the
    // filter left on, R0001 of team BZ001 would get no marks further down.
    w.Controls.setText(QStringLiteral("edtGroupID"), QString());
    // the month check
    f.range(w, "2025-03-31", "2025-04-01");
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("BtnClearQryInfo"));
    ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), shown + 1);
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("报表时间区间必须是同一月度范围!"));
    // The one row is the seeded one: a refused range must be turned down before anything is
    // written.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base0066")), 1);
    // the marks, twice: the same result
    f.calls.serverTime = [] { return QDateTime(QDate(2025, 4, 2), QTime(10, 0)); };
    // With the server time on 2 April each March day is in the past, so the marks are judged in
    // full and not as a day still running.
    f.range(w, "2025-03-01", "2025-03-31");
    // The second run meets the rows written by the first and must update them. The count stays at
    // two: the seeded row of R0002 and the new one of R0001.
    for (int run = 0; run < 2; ++run) {
        f.click(QStringLiteral("BtnClearQryInfo"));
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base0066")), 2);
        EXPECT_EQ(f.mark("R0001", 3), QStringLiteral("迟"));
        EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("√"));
        EXPECT_EQ(f.mark("R0002", 3), QStringLiteral("退"));
        EXPECT_EQ(f.mark("R0002", 10), QStringLiteral("迟"));  // days without punches keep their mark
        // A day without punches gets no mark at all, not one for absence.
        EXPECT_EQ(f.mark("R0001", 5), QString());
    }
    // the same day seen from its own morning: arrived
    f.calls.serverTime = [] { return QDateTime(QDate(2025, 3, 4), QTime(11, 0)); };
    f.click(QStringLiteral("BtnClearQryInfo"));
    // At 11:00 the departure at 17:10 is not judged yet, although it is stored. The "√" of the
    // earlier runs is replaced, so generating here overwrites marks on days that have punches.
    EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("到"));
    // Year and month are folded into one number, 2025 * 100 + 3 = 202503, so one value checks both
    // columns of the created row.
    EXPECT_EQ(f.server.value(QStringLiteral("select jsyear*100+jsmonth from base0066 where clerkid='R0001'")).toInt(), 202503);
    // without the date range the list may hold other months: rows outside the first row's month are left out
    f.server.db->execScript(
        "insert into hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete) values "
        "('F1', '01', '01001G', 'R0001', '刘工', '2025-02-10 08:00:00', 0), "
        "('F2', '01', '01001G', 'R0001', '刘工', '2025-02-10 17:30:00', 0)");
    // Without the range the list holds four days: 10 February, which comes first and sets the
    // month, then the three days of March.
    w.Controls.setChecked(QStringLiteral("chkDateTime"), false);
    f.click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(w.SkippedRows, 3);  // the March rows
    const QString feb = QStringLiteral(" from base0066 where clerkid='R0001' and jsyear=2025 and jsmonth=2");
    EXPECT_EQ(f.server.value(QStringLiteral("select D10") + feb).toString(), QStringLiteral("√"));
    // The 3rd has punches in March but none in February. A value here would mean that a skipped
    // row had been written into the wrong month.
    EXPECT_TRUE(f.server.value(QStringLiteral("select D3") + feb).toString().isEmpty());
}

namespace {

// The base constructor seeds the punches before the window is opened here. The pointer refers to
// the form that open() returns and is not owned by the fixture.
struct DailyFixture : KQFixture {
    TFrmClerkKQinfo* w = nullptr;
    DailyFixture() { w = &open<TFrmClerkKQinfo>(QStringLiteral("TFrmClerkKQinfo"), QStringLiteral("日常考勤"), QString()); }
    // Empty dates set no limit, so two empty texts list the punches of all days. Page and page
    // size are left as they stand; a test that depends on them has to set both before calling
    // this.
    void query(const char* from, const char* to, const char* name = "") {
        w->Controls.setText(QStringLiteral("jsdate"), QString::fromLatin1(from));
        w->Controls.setText(QStringLiteral("jsrq"), QString::fromLatin1(to));
        w->Controls.setText(QStringLiteral("EdtBHName"), QString::fromUtf8(name));
        click(QStringLiteral("btnQryEx"));
    }
    // An import row: card, minute, name.
    void importRows(const std::vector<std::tuple<const char*, const char*, const char*>>& rows) {
        // The rows live in this local wizard and the hook below refers to them, so the import has
        // to be clicked before the function returns. Another import needs another call.
        TFrmDRkqsj wizard(env.context);
        dataset::ClientDataSet& ds = wizard.CdsBudgetMaterial();
        for (const auto& [card, when, name] : rows) {
            ds.append();
            // The columns keep names that do not tell their content: StandardNO takes the card,
            // SubProjName the person's name, ResID the kind of punch and kqsj the time.
            ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QString::fromLatin1(card));
            ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QString::fromUtf8(name));
            ds.fieldByName(QStringLiteral("kqsj")).setAsDateTime(at(when));
            ds.fieldByName(QStringLiteral("ResID")).setAsString(QStringLiteral("刷卡"));
            ds.post();
        }
        // Takes the place of running the wizard: the window's own reading routine gets the
        // prepared rows, and returning true stands for a confirmed import.
        w->ShowImportWizard = [&ds](const std::function<void(dataset::ClientDataSet&)>& fn) {
            fn(ds);
            return true;
        };
        click(QStringLiteral("BtnClearQryInfo"));
    }
};

}  // namespace

TEST(AttendanceDaily, PagesNumberRowsAndTheLastDayCountsWhole) {
    DailyFixture f;
    // The hour is i % 24, padded to two digits, so 30 rows fit into one day and the hours 00 to 05
    // occur twice. Paging therefore also meets punches with equal times.
    for (int i = 0; i < 30; ++i)
        f.server.db->execScript(QStringLiteral("insert into hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete) values "
                                               "('Q%1', '01', '01001G', 'R0001', '刘工', '2025-02-10 %2:00:00', 0)")
                                    .arg(i)
                                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                                    .toStdString());
    // Page and size are texts because they are typed into boxes. The first row number is compared
    // only where rows are expected, since an empty list has no current row.
    struct Case {
        const char* from;
        const char* to;
        const char* size;
        const char* page;
        int rows;
        int firstXh;
    };
    // Page 3 with 10 rows starts at (3 - 1) * 10 + 1 = 21 and still holds 10 of the 30 rows. Page
    // 4 lies past the end and gives an empty list, not an error. Without dates the 30 added and
    // the 6 seeded punches make 36.
    const Case cases[] = {
        {"2025-02-01", "2025-02-28", "10", "3", 10, 21}, {"2025-02-01", "2025-02-28", "10", "4", 0, 0},
        {"2025-03-03", "2025-03-04", "500", "1", 6, 1},  // the 17:40 punch of the last day counts
        {"2025-03-03", "2025-03-03", "500", "1", 4, 1},  {"", "", "500", "1", 36, 1},
    };
    for (const Case& c : cases) {
        // Both boxes are filled before query(), because that call already clicks the button.
        f.w->Controls.setText(QStringLiteral("EdtPageSize"), QString::fromLatin1(c.size));
        f.w->Controls.setText(QStringLiteral("EdtPage"), QString::fromLatin1(c.page));
        f.query(c.from, c.to);
        EXPECT_EQ(f.w->ComClerkInfo.recordCount(), c.rows) << c.from << " " << c.page;
        if (c.rows > 0) EXPECT_EQ(f.w->ComClerkInfo.fieldByName(QStringLiteral("xh")).asInteger(), c.firstXh) << c.page;
    }
    // page 3 of 500 numbers its first row 1001
    f.server.db->execScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO hr009 (machid, ComID, projid, ClerkID, ClerkName, jsdate, isdelete) "
        "SELECT 'B' || i, '01', '01001G', 'R0002', '陈工', '2025-01-05 08:00:00', 0 FROM n");
    f.w->Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("500"));
    f.w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("3"));
    f.query("", "");
    EXPECT_EQ(f.w->ComClerkInfo.fieldByName(QStringLiteral("xh")).asInteger(), 1001);
    // The first number counts the rows on this page, the second those of all pages: 1000 + 30 + 6
    // = 1036, of which pages 1 and 2 take 1000 and leave 36.
    EXPECT_EQ(f.w->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出36条;共1036条"));
    // the paging buttons
    f.w->Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("10"));
    f.w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    // On the first page the button must stay where it is; going down to page 0 would give a range
    // before the first row.
    f.click(QStringLiteral("BtnPirPage"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    // The paging button queries by itself: with no other click the list starts at (2 - 1) * 10 + 1
    // = 11.
    f.click(QStringLiteral("BtnNextPage"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    EXPECT_EQ(f.w->ComClerkInfo.fieldByName(QStringLiteral("xh")).asInteger(), 11);
    // text in the page and size boxes: a warning, nothing read
    for (const auto& [box, warning] : {std::pair{"EdtPage", "页码必须是数字！"}, std::pair{"EdtPageSize", "每页条数必须是数字！"}}) {
        // The character means ten but is not a digit, so it must be refused as any other text.
        f.w->Controls.setText(QString::fromLatin1(box), QStringLiteral("十"));
        const int shown = static_cast<int>(f.boxes.shown.size());
        f.click(QStringLiteral("btnQryEx"));
        ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), shown + 1) << box;
        EXPECT_EQ(f.boxes.shown.back().text, QString::fromUtf8(warning)) << box;
        // A valid number goes back in, so that the second round meets one wrong box and gets the
        // message belonging to it.
        f.w->Controls.setText(QString::fromLatin1(box), QStringLiteral("10"));
    }
    // quotes in the name box are text
    f.w->Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("500"));
    f.w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    f.query("", "", "刘'");
    EXPECT_EQ(f.w->ComClerkInfo.recordCount(), 0);
}

TEST(AttendanceDaily, PanelRecordAuditRevokeStatisticsAndDelete) {
    DailyFixture f;
    f.query("2025-03-01", "2025-03-31");
    ASSERT_EQ(f.w->ComClerkInfo.recordCount(), 6);
    // a new punch through the panel: person from the staff pick, year, month and day from its time
    f.click(QStringLiteral("BtnInsert"));
    // The answer is read by position, with the staff number first and the name last, so the places
    // in between must be kept.
    f.picks[QStringLiteral("TfrmComClerk")] = {QStringLiteral("R0002"), QStringLiteral("110101198502020022"), QString(),
                                               QStringLiteral("砌筑工"), QStringLiteral("陈工")};
    f.click(QStringLiteral("BtnPickGroup"));
    // Set after the pick and as a full time. The test fills neither day nor month, so the values
    // checked below must be derived from this field when the row is saved.
    f.w->CdsMaster.fieldByName(QStringLiteral("jsdate")).setAsDateTime(at("2025-03-06 07:58:30"));
    f.click(QStringLiteral("BtnApply"));
    // A punch during 6 March is later than the bare date, and the seeded rows end on the 4th, so
    // the condition meets just the new punch.
    EXPECT_EQ(f.server.value(QStringLiteral("select jsdate1 from hr009 where clerkid='R0002' and jsdate>'2025-03-06'")).toString(),
              QStringLiteral("2025-03-06"));
    // count() returns the first value of the query as a number. It reads the month here, March =
    // 3, and not how many rows there are.
    EXPECT_EQ(f.server.count(QStringLiteral("select jsmonth from hr009 where clerkid='R0002' and jsdate>'2025-03-06'")), 3);
    // Company and project are not entered in the panel; they have to be filled in by the window.
    // Joined, "01" and "01001G" give one text to compare.
    EXPECT_EQ(f.server.value(QStringLiteral("select comid + projid from hr009 where clerkid='R0002' and jsdate>'2025-03-06'")).toString(),
              QStringLiteral("0101001G"));
    // a punch without a person is refused silently
    f.click(QStringLiteral("BtnInsert"));
    f.click(QStringLiteral("BtnApply"));
    // Six seeded punches and the one saved before make seven; the refused one adds nothing.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from hr009")), 7);
    // The refused row is still open for editing and has to be dropped before the list is read
    // again.
    f.w->CdsMaster.cancel();
    f.query("2025-03-01", "2025-03-31");
    // audit: the month row is created with that day only
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("jsdate"), at("2025-03-04 07:50:00")));
    // The audit acts on the current row of the list, so the punch has to be located first. This
    // one is P3, whose audit column is read below.
    f.click(QStringLiteral("btnAudi"));
    EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("√"));
    EXPECT_EQ(f.mark("R0001", 3), QString());
    EXPECT_EQ(f.server.value(QStringLiteral("select AssessorID from hr009 where machid='P3'")).toString(), QStringLiteral("系统管理员"));
    // revoke keeps the mark
    f.click(QStringLiteral("BtnReAudi"));
    EXPECT_EQ(f.server.count(QStringLiteral("select isaudi from hr009 where machid='P3'")), 0);
    EXPECT_EQ(f.mark("R0001", 4), QStringLiteral("√"));
    // "统计": only empty days, twice the same; "迟" stays
    f.server.exec(QStringLiteral("update base0066 set D3='迟' where clerkid='R0001'"));
    for (int run = 0; run < 2; ++run) {
        // This button marks a day with punches as present without judging the hours. R0002 left at
        // 16:00 on the 3rd and gets "√", where the statistics window writes "退". A mark already
        // there is kept, so both windows can leave different results for one day.
        f.click(QStringLiteral("btnPrint"));
        EXPECT_EQ(f.mark("R0001", 3), QStringLiteral("迟"));
        EXPECT_EQ(f.mark("R0002", 3), QStringLiteral("√"));
        // The 6th is marked because of the punch entered through the panel earlier in this test.
        EXPECT_EQ(f.mark("R0002", 6), QStringLiteral("√"));
        EXPECT_EQ(f.mark("R0002", 10), QStringLiteral("迟"));
        // One row was seeded for R0002 and the other was created by the audit of R0001, so this
        // step adds marks but no rows.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base0066")), 2);
    }
    // soft delete
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("machid"), QStringLiteral("P1")));
    f.click(QStringLiteral("BtnDel"));
    // The punch stays in the table with its flag set to 1 and just leaves the list, which goes
    // from seven rows to six.
    EXPECT_EQ(f.server.count(QStringLiteral("select isdelete from hr009 where machid='P1'")), 1);
    EXPECT_EQ(f.w->ComClerkInfo.recordCount(), 6);
    // attachments of the current punch
    f.click(QStringLiteral("BtnUpload"));
    EXPECT_TRUE(f.modals.contains(QStringLiteral("TFrmFileList")));
}

TEST(AttendanceDaily, ImportSkipsOnlyConsecutiveRepeats) {
    struct Case {
        std::vector<std::tuple<const char*, const char*, const char*>> rows;
        int punches;
    };
    // A row is dropped when card and minute equal those of the row before it. 08:00:10 and
    // 08:00:50 make one punch, while 08:00:10 and 08:01:00 make two although they are 50 seconds
    // apart. Another card in between breaks the repeat, and rows with an empty card are not
    // treated as repeats of each other.
    const Case cases[] = {
        {{{"C1", "2025-03-07 08:00:10", "甲"}, {"C1", "2025-03-07 08:00:50", "甲"}}, 1},  // adjacent
        {{{"C1", "2025-03-07 08:00:10", "甲"}, {"C2", "2025-03-07 08:00:20", "乙"}, {"C1", "2025-03-07 08:00:30", "甲"}},
         3},                                                                              // not adjacent
        {{{"C1", "2025-03-07 08:00:10", "甲"}, {"C1", "2025-03-07 08:01:00", "甲"}}, 2},  // next minute
        {{{"C1", "2025-03-07 08:00:10", "甲"}, {"C1", "2025-03-07 08:00:20", "甲"}, {"C1", "2025-03-07 08:00:30", "甲"}}, 1},  // a run
        {{{"", "2025-03-07 08:00:10", "甲"}, {"", "2025-03-07 08:00:20", "甲"}}, 2},                                           // no card
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts from the seeded punches again, so rows imported by
        // one case cannot add to the count of the next.
        DailyFixture f;
        f.importRows(c.rows);
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from hr009 where jsdate1='2025-03-07'")), c.punches);
        // The six seeded punches are not among these rows: after the import the list holds the
        // imported ones alone, without a query being clicked.
        EXPECT_EQ(f.w->ComClerkInfo.recordCount(), c.punches);  // the list shows the imported rows
    }
    DailyFixture f;
    // The rows carry card, time, name and kind but no staff number, which is the situation checked
    // next.
    f.importRows({{"C9", "2025-03-07 08:00:10", "丙"}});
    // the staff number is the card when none was mapped
    EXPECT_EQ(f.server.value(QStringLiteral("select clerkid from hr009 where sfid='C9'")).toString(), QStringLiteral("C9"));
    EXPECT_EQ(f.server.value(QStringLiteral("select jstype from hr009 where sfid='C9'")).toString(), QStringLiteral("刷卡"));
}

TEST(AttendanceDaily, PhotosByContentAndTheFullView) {
    // Declared before the fixture, so the folder is removed after it and still exists while the
    // window can ask for a file from it.
    QTemporaryDir dir;
    DailyFixture f;
    f.query("2025-03-03", "2025-03-03");
    f.click(QStringLiteral("BtnEdit"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(dir.filePath(QStringLiteral("face.jpg")), "PNG");  // a PNG under a JPEG name
    // Stands in for the file dialog. The path is computed when the button is clicked, so the file
    // has to be written before that.
    f.w->ChoosePictureFile = [&] { return dir.filePath(QStringLiteral("face.jpg")); };
    f.click(QStringLiteral("Button1"));
    f.click(QStringLiteral("BtnApply"));
    // Saving leaves the list on the edited punch, so its key leads to the blob that was just
    // stored.
    const QString mach = f.w->ComClerkInfo.fieldByName(QStringLiteral("machid")).asString();
    const QByteArray stored = f.blob(QStringLiteral("select Image from hr009 where machid='%1'").arg(mach), QStringLiteral("Image"));
    // The chosen file is a PNG, yet the table is expected to hold a BMP, whose files begin with
    // "BM". The format is taken from the content, so the wrong ending does no harm.
    EXPECT_TRUE(stored.startsWith("BM"));
    f.click(QStringLiteral("BtnEdit"));
    f.click(QStringLiteral("btnCK"));
    // The full view works on a file: the picture is written to the temporary folder and the viewer
    // is opened with that path, which is why the path appears among the modal windows.
    EXPECT_TRUE(f.w->ViewedFile.startsWith(QDir::tempPath()));
    EXPECT_TRUE(f.modals.contains(f.w->ViewedFile));
    // not a picture: refused with a message, nothing stored
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing writes the buffered text out. Without it the window could find an empty file instead
    // of the bytes that are no picture.
    junk.close();
    f.w->ChoosePictureFile = [&] { return junk.fileName(); };
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("Button1"));
    ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), shown + 1);
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("所选文件不是可以识别的图片，请选择BMP、JPG或PNG图片！"));
}

// The three windows open from their menu actions on the demo rows (the modal one through the modal
// opener, the two lists as tabs).
TEST(AttendanceActions, EachWindowOpensFromItsAction) {
    // Today is the first of a month: the demo's punches of last month lie across the month's end.
    const QDateTime today(QDate(2024, 3, 1), QTime(12, 0));
    AdminFixture f(today);  // the lists open on today
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{f.session};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    // Starts at a value that no list can have, so a window of another kind, which leaves it
    // untouched, is not mistaken for an empty list.
    int rows = -1;
    QString cls;
    // A modal window holds up execute() until it is closed. The hook gets it when it is shown,
    // takes class and row count and closes it, so that execute() can return.
    core::SetModalShowHook([&](QWidget* w) {
        // The windows share one widget class, so the form's own name is read from the property.
        cls = w->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) rows = a->FormAs<TFrmClerkKQinfo>().ComClerkInfo.recordCount();
        veltrane::testsupport::CloseShown(w);
    });
    EXPECT_TRUE(op.execute(QStringLiteral("actKQinfo")));
    EXPECT_EQ(cls, QStringLiteral("TFrmClerkKQinfo"));
    EXPECT_EQ(rows, 2 * 2 * 28 + 2);  // the demo's punches of last month and today
    // the monthly sheet on last month's rows of the demo
    QString error;
    // The monthly window builds its sheet from this file, so the file has to be in the folder
    // before the action runs.
    sheet::writeFileAtomically(f.path(QStringLiteral("FormList/") + kAttendanceSheetFile),
                               sheet::writeTemplate(forms::AttendanceSheetForm()), &error);
    // The monthly window opens on the month of the current time. Going back from 1 March to 1
    // February 2024 puts it on the month for which the demo has rows.
    f.now = f.now.addMonths(-1);
    QString first;
    core::SetModalShowHook([&](QWidget* w) {
        cls = w->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) {
            auto& sheet = a->FormAs<TFrmClerkKQGZ>();
            // Records begin one row below the field row. The text is read before the window is
            // closed, because the sheet goes with it.
            first = sheet.Sheet().GetColumnCellText(QStringLiteral("N_ClerkID"), sheet.Sheet().FieldRow + 1);
        }
        veltrane::testsupport::CloseShown(w);
    });
    EXPECT_TRUE(op.execute(QStringLiteral("actxmkq")));
    // The hook refers to variables of this test, so it is taken out before they end. The next two
    // windows are not modal and do not need it.
    core::SetModalShowHook({});
    EXPECT_EQ(cls, QStringLiteral("TFrmClerkKQGZ"));
    EXPECT_EQ(first, QStringLiteral("R0001"));
    f.now = today;
    for (const char* action : {"actKQ", "actKQTJ"}) {
        EXPECT_TRUE(op.execute(QString::fromLatin1(action))) << action;
        // These windows do not hold up execute(), so events are run here to let the opening finish
        // before the windows are looked up by name.
        QApplication::processEvents();
    }
    auto* list = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmComClerkKQ")).data());
    ASSERT_TRUE(list);
    auto* stats = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmComClerkKQTJ")).data());
    ASSERT_TRUE(stats);
    for (QWidget* tab : {static_cast<QWidget*>(list), static_cast<QWidget*>(stats)}) tab->show();  // as the main window's tabs show them
    QApplication::processEvents();
    EXPECT_EQ(list->FormAs<TFrmComClerkKQ>().CdsMaster.recordCount(), 2);  // today's face punches
    // Statistics have one row per person and day, so today's two punches come from two people.
    EXPECT_EQ(stats->FormAs<TFrmComClerkKQTJ>().CdsMaster.recordCount(), 2);
    // Both windows are deleted here by hand, while the fixture with the session and server they
    // work on still exists.
    delete list;
    delete stats;
}

// ---- the monthly sheet ------------------------------------------------------------------------------

namespace {

struct MonthFixture : KQFixture {
    TFrmClerkKQGZ* w = nullptr;
    // `userProjLevel`: the user's project level the window opens with
    explicit MonthFixture(int userProjLevel = 0) {
        // The window takes the user's level into account while it opens, so it must be set before
        // that.
        session.Record().UserProjLevel = userProjLevel;
        QString error;
        sheet::writeFileAtomically(path(QStringLiteral("FormList/") + kAttendanceSheetFile),
                                   sheet::writeTemplate(forms::AttendanceSheetForm()), &error);
        // R0001: 20 days "√" and 2 days "迟" in March 2025
        QString days;
        // Gives days 1 to 20 "√" and days 21 and 22 "迟". Each piece begins with a comma and a
        // blank, which mid(2) cuts from the front of the whole text when the update is built.
        for (int d = 1; d <= 22; ++d) days += QStringLiteral(", D%1='%2'").arg(d).arg(d <= 20 ? QStringLiteral("√") : QStringLiteral("迟"));
        server.exec(
            QStringLiteral("insert into base0066 (machid, comid, projid, clerkID, clerkName, jsyear, jsmonth, jsType) values "
                           "('M1', '01', '01001G', 'R0001', '刘工', 2025, 3, '外用工')"));
        server.exec(QStringLiteral("update base0066 set ") + days.mid(2) + QStringLiteral(" where machid='M1'"));
        server.exec(QStringLiteral("update base0066 set jsType='外用工' where machid='OLD'"));
        // The window takes year and month from this time when it opens, so it has to lie in March
        // 2025, the month of the seeded rows.
        now = QDateTime(QDate(2025, 3, 20), QTime(10, 0));
        w = &open<TFrmClerkKQGZ>(QStringLiteral("TFrmClerkKQGZ"), QStringLiteral("考勤月报"), QStringLiteral("6"));
    }
    // Goes through `w` on each call, so after a test opens the window again and sets `w`, row()
    // and cell() work on the new sheet.
    framework::SheetBinder& b() { return w->Sheet(); }
    // Records count from 1: record n lies n rows below the field row, and 0 would be the field row
    // itself.
    int row(int n) { return b().FieldRow + n; }
    QString cell(const char* name, int n) { return b().GetColumnCellText(QString::fromUtf8(name), row(n)); }
};

}  // namespace

TEST(AttendanceMonth, SheetCountsTicksSavesAndAsksForTheWageSheet) {
    MonthFixture f;
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2025"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    EXPECT_EQ(f.b().GetNamedCellText(QStringLiteral("M_JSYear")), QStringLiteral("2025"));
    // by number: R0001, R0002
    EXPECT_EQ(f.cell("N_ClerkID", 1), QStringLiteral("R0001"));
    EXPECT_EQ(f.cell("N_ClerkID", 2), QStringLiteral("R0002"));
    EXPECT_EQ(f.cell("N_D21", 1), QStringLiteral("迟"));
    // the count formula right of N_D31, with two-letter columns, on record rows only
    const int countCol = f.b().NameColumn(QStringLiteral("N_D31")) + 1;
    // D1 stands in column G, the 7th, so D31 is 7 + 30 = 37, which is AK, and the count comes next
    // to it. Beyond Z the column letters are two, which the formula below has to get right.
    EXPECT_EQ(countCol, 38);
    // One arg() call fills both %1 with the row number. The formula is compared in lower case, so
    // only its content matters.
    EXPECT_EQ(f.b().CellEx().getFormula(countCol, f.row(1), 0).toLower(), QStringLiteral("count(g%1:ak%1,loopcell()=\"√\")").arg(f.row(1)));
    EXPECT_EQ(f.b().CellEx().getCellString(countCol, f.row(1), 0), QStringLiteral("20"));
    // R0002 has a single "迟" in the month. It is a mark but not a present day, so the count is 0
    // and not empty.
    EXPECT_EQ(f.b().CellEx().getCellString(countCol, f.row(2), 0), QStringLiteral("0"));
    EXPECT_TRUE(f.b().CellEx().getFormula(countCol, f.row(3), 0).isEmpty());
    // saved as it is: 20 present days, the two "迟" not counted
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.server.count(QStringLiteral("select cqDate from base0066 where machid='M1'")), 20);
    // a tick typed in: the count follows, the sequence is written, the save counts present days
    ASSERT_TRUE(f.b().CellEx().commitEdit(f.b().NameColumn(QStringLiteral("N_D25")), f.row(1), QStringLiteral("√")));
    // Lets the window react to the edit before the count and the sequence number are read.
    QApplication::processEvents();
    // Day 25 was empty before, so the tick raises the 20 present days to 21.
    EXPECT_EQ(f.b().CellEx().getCellString(countCol, f.row(1), 0), QStringLiteral("21"));
    EXPECT_EQ(f.b().CellEx().getCellString(4, f.row(1), 0), QStringLiteral("1"));
    // The team appears in the call for the wage sheet checked below, so it is set before saving.
    f.w->Controls.setText(QStringLiteral("edtGroupID"), QStringLiteral("BZ001"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.server.count(QStringLiteral("select cqDate from base0066 where machid='M1'")), 21);
    EXPECT_EQ(f.b().CellEx().getCellString(countCol, f.row(1), 0), QStringLiteral("21"));  // the counts stay after the save
    // Saving writes the count for the other person as well, 0 where no day is marked present.
    EXPECT_EQ(f.server.count(QStringLiteral("select cqDate from base0066 where machid='OLD'")), 0);
    EXPECT_EQ(f.server.value(QStringLiteral("select OperaterID from base0066 where machid='M1'")).toString(), QStringLiteral("系统管理员"));
    // The text must match exactly: month and day of the date have no leading zeros and a blank
    // ends the statement.
    EXPECT_TRUE(f.execs.contains(QStringLiteral("exec kqjzgzb '01','01001G','BZ001',2025,3,'2025-3-1',0 ")));
    EXPECT_EQ(f.server.count(QStringLiteral("select Total from gz0011 l join gz001 g on g.MachID=l.MachID where g.JSYear=2025 and "
                                            "g.JSMonth=3 and l.clerkID='R0001'")),
              21);
    // the category and the name box: quotes are text
    f.w->Controls.setText(QStringLiteral("RGLB"), QStringLiteral("职工"));
    f.click(QStringLiteral("btnQryEx"));
    // Both month rows were given the other category by the fixture, so this one leaves the sheet
    // without records.
    EXPECT_TRUE(f.cell("N_ClerkID", 1).isEmpty());
    f.w->Controls.setText(QStringLiteral("RGLB"), QString());
    f.w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("刘'"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(f.cell("N_ClerkID", 1).isEmpty());
    // text in the year box: a warning, nothing read
    f.w->Controls.setText(QStringLiteral("EdtMaterialName"), QString());
    f.w->Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("二〇二五"));
    const int shown = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), shown + 1);
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("年份必须是数字！"));
    f.w->Controls.setText(QStringLiteral("EdtYear"), QString());
    f.click(QStringLiteral("btnQryEx"));
    // An empty year has its own message, apart from the one for text that is not a number. It
    // differs from the message before, so looking at the last one is enough.
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("系统提示：[年份] 不能为空，请检查并且输入！"));
}

TEST(AttendanceMonth, PostingRulesYearMonthAndAudit) {
    MonthFixture f;
    // Posting looks at this right each time. The hidden column is set up when the template is
    // bound, which is why the end of the test runs that step again.
    f.w->CanAudit = false;  // a user without the audit right
    struct Case {
        int year, month;
        const char* message;  // "" = saved
    };
    // Years 1899 and 2999 are the outermost accepted ones and their neighbours 1898 and 3000 are
    // refused. Months 1 and 12 pass, 0 and 13 do not.
    const Case cases[] = {{1899, 1, ""},
                          {2999, 12, ""},
                          {1898, 5, "年份错误!请检查!"},
                          {3000, 5, "年份错误!请检查!"},
                          {2025, 0, "月份错误!请检查!"},
                          {2025, 13, "月份错误!请检查!"}};
    dataset::ClientDataSet& ds = f.w->CdsMaster;
    for (const Case& c : cases) {
        ds.append();
        ds.fieldByName(QStringLiteral("ClerkID")).setAsString(QStringLiteral("R0009"));
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(c.year);
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(c.month);
        ds.fieldByName(QStringLiteral("D1")).setAsString(QStringLiteral("√"));
        ds.fieldByName(QStringLiteral("D2")).setAsString(QStringLiteral("迟"));
        // Asks for an audited row although the right is missing. The save must go through with the
        // flag taken back, not be refused.
        ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        // Also the place where the next message will stand, so the warning of this very post can
        // be read even if others follow it.
        const int shown = static_cast<int>(f.boxes.shown.size());
        bool posted = true;
        try {
            // A refused row shows its message and then throws, so the row does not get into the
            // dataset. The kind of exception is left open because the message tells the reason.
            ds.post();
        } catch (...) {
            posted = false;
        }
        if (*c.message) {
            EXPECT_FALSE(posted) << c.year << "-" << c.month;
            EXPECT_EQ(f.boxes.shown.back().text, QString::fromUtf8(c.message));
            // The refused row is still being edited and would get in the way of the next append.
            ds.cancel();
        } else {
            ASSERT_TRUE(posted) << c.year;
            // without the audit right: warned, saved unaudited; one present day; the key made
            EXPECT_EQ(f.boxes.shown.at(static_cast<size_t>(shown)).text, QStringLiteral("没有审核权限！审核无效！"));
            EXPECT_FALSE(ds.fieldByName(QStringLiteral("IsAudi")).asBoolean());
            // D1 is present and D2 is late, so the count made while posting is 1.
            EXPECT_EQ(ds.fieldByName(QStringLiteral("cqDate")).asInteger(), 1);
            EXPECT_FALSE(ds.fieldByName(QStringLiteral("MachID")).asString().isEmpty());
        }
    }
    // the audit column is hidden for a user without the audit right
    f.w->AfterBindTemplate();
    EXPECT_TRUE(f.b().CellEx().model().colHidden(f.b().NameColumn(QStringLiteral("N_IsAudi")), 0));
}

// ---- Faldrin ----------------------------------------------------------------------------------------

TEST(Faldrin, ArgumentsKeepAnEmptyProject) {
    using admin::faldrin::ParseArguments;
    // Arguments go by position: company, project, user. The empty project must keep its place, or
    // the user's name would move into it.
    const auto a = ParseArguments({QStringLiteral("01"), QString(), QStringLiteral("系统管理员")});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->comId, QStringLiteral("01"));
    EXPECT_TRUE(a->projId.isEmpty());
    EXPECT_EQ(a->userName, QStringLiteral("系统管理员"));
    EXPECT_TRUE(a->clerk.isEmpty());
    const auto b = ParseArguments({QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("u"), QStringLiteral("--clerk"),
                                   QStringLiteral("R0001"), QStringLiteral("--password-stdin")});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->clerk, QStringLiteral("R0001"));
    EXPECT_TRUE(b->passwordStdin);
    // Two arguments leave out the user, so the result is empty instead of a half filled record.
    EXPECT_FALSE(ParseArguments({QStringLiteral("01"), QStringLiteral("01001G")}));
    // An empty project drops the project condition altogether, so the staff of the whole company
    // are listed; comparing with an empty text would find the wrong people. The quote in the
    // company is doubled.
    EXPECT_EQ(admin::faldrin::StaffSql(QStringLiteral("0'1"), QString()),
              QStringLiteral("select MachID, ClerkID, ClerkName, SFID, zylbid, zylbname, DeptID, ProjGroupID, 照片 from base006 where "
                             "ComID='0''1' and isnull(isdelete,0)=0 order by ClerkID"));
}

TEST(Faldrin, PunchTakesThePersonTheServerClockAndThePhoto) {
    AdminFixture f;
    dataset::ClientDataSet staff, punch;
    for (dataset::ClientDataSet* ds : {&staff, &punch}) {
        ds->setProviderName(QStringLiteral("DSP_PickData"));
        // Provider and server have to be set before openSql, for both datasets, since the SQL runs
        // through them.
        ds->setRemoteServer(&f.server);
    }
    f.calls.openSql(staff, admin::faldrin::StaffSql(QStringLiteral("01"), QStringLiteral("01001G")));
    // FillPunch takes the person from the current row of this dataset, so the cursor has to stand
    // on R0001 first.
    ASSERT_TRUE(staff.locate(QStringLiteral("ClerkID"), QStringLiteral("R0001")));
    // The condition is false for all rows, so the query brings the columns of the table without
    // data, and a new punch can be appended to an empty set.
    f.calls.openSql(punch, QStringLiteral(" select * from hr009 where  1=2"));
    punch.append();
    const auto a = *admin::faldrin::ParseArguments({QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("系统管理员")});
    // Time and key are handed in, so the punch depends on no clock of the machine and can be found
    // again by its key.
    admin::faldrin::FillPunch(punch, staff, a, at("2025-03-04 08:01:02"), QStringLiteral("{F}"));
    punch.post();
    // Posting changes the local dataset; this call writes it to the server and returns the number
    // of errors.
    ASSERT_EQ(punch.applyUpdates(0), 0);
    const QString where = QStringLiteral(" from hr009 where machid='{F}'");
    EXPECT_EQ(f.server.value(QStringLiteral("select jsdate1") + where).toString(), QStringLiteral("2025-03-04"));
    EXPECT_EQ(f.server.count(QStringLiteral("select jsmonth") + where), 3);
    EXPECT_EQ(f.server.value(QStringLiteral("select jstype") + where).toString(), QStringLiteral("人脸"));
    EXPECT_EQ(f.server.value(QStringLiteral("select OperaterID") + where).toString(), QStringLiteral("系统管理员"));
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupID") + where).toString(), QStringLiteral("BZ001"));
    // The command line gives no picture. It is taken over from the staff row, as the team is.
    EXPECT_TRUE(f.blob(QStringLiteral("select Image") + where, QStringLiteral("Image")).startsWith("BM"));
}

TEST(AttendanceMonth, TeamsByProjectLevel) {
    {
        // At level 77 the user is tied to the project: the box is checked and locked, the project
        // pick is hidden and the teams are those of the project.
        MonthFixture f(77);
        EXPECT_FALSE(f.w->Controls[QStringLiteral("CheckBox2xm")].enabled);
        EXPECT_TRUE(f.w->Controls.checked(QStringLiteral("CheckBox2xm")));
        EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("btnProj")));
        const QStringList teams = f.w->Controls[QStringLiteral("EdtType")].items;
        EXPECT_TRUE(teams.contains(QStringLiteral("钢筋班组")));
        EXPECT_FALSE(teams.contains(QStringLiteral("财务部")));  // a department of no project
    }
    MonthFixture f(99);
    EXPECT_TRUE(f.w->Controls[QStringLiteral("CheckBox2xm")].enabled);
    // At level 99 the box can be cleared. Setting it changes the state, and the click then runs
    // the handler that fills the team list again, now with departments outside the project.
    f.w->Controls.setChecked(QStringLiteral("CheckBox2xm"), false);
    f.click(QStringLiteral("CheckBox2xm"));
    EXPECT_TRUE(f.w->Controls[QStringLiteral("EdtType")].items.contains(QStringLiteral("财务部")));
}

// The name typed into the query panel is kept in "Client.ini" after the query and is the list of
// its box in the next window; the team box lists the project's teams, the year and month boxes
// their fixed entries.
TEST(AttendanceMonth, QueryHistoryTypedSavedAndShownInTheNextWindow) {
    MonthFixture f;
    // The tests on history use the real combo boxes, because typed text and the visible list are
    // what is checked here.
    QComboBox* name = f.combo(QStringLiteral("EdtMaterialName"));
    QComboBox* team = f.combo(QStringLiteral("EdtType"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(name->count(), 0);  // nothing kept yet
    const QStringList teams = AdminFixture::items(team);
    EXPECT_EQ(teams, f.w->Controls[QStringLiteral("EdtType")].items);
    AdminFixture::typeInto(name, QStringLiteral("刘"));
    f.mouseClick(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.cell("N_ClerkID", 1), QStringLiteral("R0001"));
    EXPECT_TRUE(f.cell("N_ClerkID", 2).isEmpty());
    // The typed text enters the list through the query and not while typing, so the click has to
    // come first.
    EXPECT_EQ(AdminFixture::items(name), QStringList{QStringLiteral("刘")});
    f.mouseClick(QStringLiteral("btnQryEx"));  // the same text is kept once
    EXPECT_EQ(AdminFixture::items(name), QStringList{QStringLiteral("刘")});
    // From here on `w` and the two combo pointers belong to a closed window. They must be fetched
    // again after the next open before they are used.
    f.closeWindow();
    // read again from the file
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmClerkKQGZ"), QStringLiteral("EdtMaterialName"), false),
              QStringList{QStringLiteral("刘")});
    // The team list is kept although nothing was typed into its box. The year box, with its fixed
    // entries, keeps nothing.
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmClerkKQGZ"), QStringLiteral("EdtType"), false), teams);
    EXPECT_TRUE(core::ClientSettings().comboHistory(QStringLiteral("FrmClerkKQGZ"), QStringLiteral("EdtYear"), false).isEmpty());
    f.w = &f.open<TFrmClerkKQGZ>(QStringLiteral("TFrmClerkKQGZ"), QStringLiteral("考勤月报"), QStringLiteral("6"));
    name = f.combo(QStringLiteral("EdtMaterialName"));
    EXPECT_EQ(AdminFixture::items(name), QStringList{QStringLiteral("刘")});
    // The kept text fills the list but not the box itself, so the new window starts without a name
    // filter.
    EXPECT_EQ(name->currentText(), QString());
    EXPECT_EQ(AdminFixture::items(f.combo(QStringLiteral("EdtType"))), teams);
    QStringList years;
    for (int y = 2018; y <= 2026; ++y) years << QString::number(y);
    EXPECT_EQ(AdminFixture::items(f.combo(QStringLiteral("EdtYear"))), years);
    EXPECT_EQ(AdminFixture::items(f.combo(QStringLiteral("EdtMonth"))).size(), 12);
    // chosen from the list, the name queries again
    name->setCurrentIndex(0);
    // Choosing an entry does not query by itself in this test; the button applies it, with the
    // same result as the typed text.
    f.mouseClick(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.cell("N_ClerkID", 1), QStringLiteral("R0001"));
    EXPECT_TRUE(f.cell("N_ClerkID", 2).isEmpty());
}

TEST(AttendanceDaily, ImportWizardOffersTheDateAndTimeColumns) {
    TFrmDRkqsj wizard{framework::ModuleContext()};  // its columns only
    QStringList shown;
    // Visible menu entries with the prefix are the columns a user can map. Joined as name and
    // title, they show in one comparison whether a column is missing, added or wrongly labelled.
    for (QAction* a : wizard.PMFieldMapping->actions())
        if (a->isVisible() && a->objectName().startsWith(QStringLiteral("pmi"))) shown << a->objectName() + QLatin1Char('=') + a->text();
    QStringList expected{QStringLiteral("pmiSubProjID=员工编号"), QStringLiteral("pmiSubProjName=员工姓名"),
                         QStringLiteral("pmiSubProjUnit=工种"),   QStringLiteral("pmiStandardNO=身份证号"),
                         QStringLiteral("pmiResID=考勤类型"),     QStringLiteral("pmikqrq=考勤日期"),
                         QStringLiteral("pmikqsj=考勤时间")};
    // Both lists are sorted, so the order of the menu entries is not part of the check.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
}

TEST(Faldrin, WindowListsTheStaffAndPunchesTheChosenPerson) {
    AdminFixture f;
    dataset::ClientDataSet staff;
    staff.setProviderName(QStringLiteral("DSP_PickData"));
    staff.setRemoteServer(&f.server);
    f.calls.openSql(staff, admin::faldrin::StaffSql(QStringLiteral("01"), QStringLiteral("01001G")));
    QStringList punched;
    // The callback stands in for storing the punch. It gets the row of the chosen person, and its
    // empty answer counts as success, as the status text at the end shows.
    admin::faldrin::FaldrinWindow w(staff, [&](const dataset::ClientDataSet& row) {
        punched << row.fieldByName(QStringLiteral("ClerkID")).asString();
        return QString();
    });
    // the project's twelve people by ClerkID: 01001, R0001, R0002 (陈工), YG001 to YG006, YGW01 to YGW03
    ASSERT_EQ(w.Grid()->rowCount(), 12);
    w.PunchButton()->click();  // nobody chosen: nothing
    EXPECT_TRUE(punched.isEmpty());
    // Rows count from 0, so the third person of the ordered list is in row 2.
    const int r0002 = 2;
    ASSERT_EQ(w.Grid()->item(r0002, 0)->text(), QStringLiteral("R0002"));
    EXPECT_EQ(w.Grid()->item(r0002, 1)->text(), QStringLiteral("陈工"));
    // Any cell of the row chooses the person: the name column is current here, yet the callback
    // gets the right number.
    w.Grid()->setCurrentCell(r0002, 1);
    w.PunchButton()->click();
    EXPECT_EQ(punched, QStringList{QStringLiteral("R0002")});
    EXPECT_EQ(w.Status()->text(), QStringLiteral("陈工 打卡成功"));
}
