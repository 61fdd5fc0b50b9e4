// The attendance windows against the real stand-in server: a punch entered, listed and audited
// into the monthly row; last month's punches of the demo turned into day marks; the punch list
// with its detail panel; the monthly sheet and the wage sheets.

#include "admin_e2e_support.h"
#include "admin_forms.h"
#include "attendance/clerkkqgz.h"
#include "attendance/kqinfo.h"
#include "attendance/kqstats.h"
#include "wages/lwgz.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/sheet/template_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {
// The same text form goes into the date boxes of the windows and into the SQL conditions on
// jsdate1, so both sides compare alike.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The cases run on the first of March 2024, on the client and on the server that dates the demo
// rows: last month is a leap February and the months before lie across the end of a year.
class AttendanceE2E : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and the clock below is built from
    // this date, so it has to stay first.
    const QDate today{2024, 3, 1};
    core::ScopedClock clock{QDateTime(today, QTime(10, 0))};
    // The server is given the same moment as the client's clock, but as a text of its own. Whoever
    // changes the date or the hour must change both, or the demo rows no longer lie in the months
    // the cases ask for.
    testserver::ServerProcess& demo = testserver::demoServerAt("2024-03-01 10:00:00");
};
}  // namespace

// One punch goes through its whole life: entered, found by its date, audited, revoked and deleted.
// Each button after the query acts on the single row the query left in the list.
TEST_F(AttendanceE2E, PunchEnteredListedAndAudited) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    TFrmClerkKQinfo& w = c.open<TFrmClerkKQinfo>("TFrmClerkKQinfo", QStringLiteral("日常考勤"), QString());
    const int before = w.ComClerkInfo.recordCount();
    // Two clerks with two punches on each of 28 days make 112, and the two of today bring it to
    // 114.
    EXPECT_EQ(before, 2 * 2 * 28 + 2);  // the demo's punches of last month and today
    // a punch of R0002 on the 2nd of two months ago (no monthly row there yet)
    const QDate when = today.addMonths(-2);
    // With today at the first of March 2024 this is 2 January 2024. The day number decides the
    // column of the monthly row, so the mark is looked for in D2.
    const QDate d(when.year(), when.month(), 2);
    c.click("BtnInsert");
    w.CdsMaster.fieldByName(QStringLiteral("ClerkID")).setAsString(QStringLiteral("R0002"));
    w.CdsMaster.fieldByName(QStringLiteral("ClerkName")).setAsString(QStringLiteral("陈工"));
    w.CdsMaster.fieldByName(QStringLiteral("jstype")).setAsString(QStringLiteral("人脸"));
    w.CdsMaster.fieldByName(QStringLiteral("jsdate")).setAsDateTime(QDateTime(d, QTime(7, 45, 12)));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    // Both ends of the date range are set to the same day, so the list holds the new punch alone.
    // The box named jsdate is a query field here, not the record field filled in above.
    w.Controls.setText(QStringLiteral("jsdate"), day(d));
    w.Controls.setText(QStringLiteral("jsrq"), day(d));
    c.click("btnQryEx");
    ASSERT_EQ(w.ComClerkInfo.recordCount(), 1);
    EXPECT_EQ(w.ComClerkInfo.fieldByName(QStringLiteral("jsdate1")).asString().left(10), day(d));
    c.click("btnAudi");
    // The text starts at the from clause, so it can follow any select list; the checks below use
    // it for the row count and for the mark.
    const QString where = QStringLiteral(" from base0066 where clerkid='R0002' and jsyear=%1 and jsmonth=%2").arg(d.year()).arg(d.month());
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + where), 1);
    EXPECT_EQ(c.value(QStringLiteral("select D2") + where), QStringLiteral("√"));
    // The condition finds one punch, and count returns its isaudi flag as the number, so 1 means
    // audited.
    EXPECT_EQ(c.count(QStringLiteral("select isaudi from hr009 where clerkid='R0002' and jsdate1='") + day(d) + QLatin1Char('\'')), 1);
    // revoke keeps the mark; delete is soft
    c.click("BtnReAudi");
    EXPECT_EQ(c.value(QStringLiteral("select D2") + where), QStringLiteral("√"));
    c.click("BtnDel");
    // The punch stays in hr009 with isdelete set, while the window's list drops it without another
    // query.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from hr009 where isdelete=1 and jsdate1='") + day(d) + QLatin1Char('\'')), 1);
    EXPECT_EQ(w.ComClerkInfo.recordCount(), 0);
}

TEST_F(AttendanceE2E, StatisticsMarkLastMonthAndTheDetailShowsPhotos) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    const QDate last = today.addMonths(-1);
    const QString where =
        QStringLiteral(" from base0066 where clerkid='R0001' and jsyear=%1 and jsmonth=%2").arg(last.year()).arg(last.month());
    // The four marks are emptied first, so that the ones found later must come from the window's
    // button. Cutting the from clause off the shared text leaves its where part, and the update
    // hits the same single row that the selects read.
    core::RemoteExecSql(QStringLiteral("update base0066 set D3=null, D5=null, D7=null, D9=null") +
                        where.mid(QStringLiteral(" from base0066").size()));
    TFrmComClerkKQTJ& w = c.open<TFrmComClerkKQTJ>("TFrmComClerkKQTJ", QStringLiteral("考勤统计"), QString());
    w.Controls.setText(QStringLiteral("beginTime"), day(QDate(last.year(), last.month(), 1)));
    w.Controls.setText(QStringLiteral("endTime"), day(QDate(last.year(), last.month(), last.daysInMonth())));
    c.click("btnQryEx");
    // The window joins a clerk's punches of a day into one row, so two clerks and 28 days give 56
    // rows, half the number of punches.
    EXPECT_EQ(w.CdsMaster.recordCount(), 2 * 28);
    // The span is 9 hours 40 minutes, or 9.667 hours, which is kept with one decimal as 9.7.
    EXPECT_DOUBLE_EQ(w.CdsMaster.fieldByName(QStringLiteral("wtime")).asFloat(), 9.7);  // 07:50 to 17:30
    // Despite its name, this button writes the day marks of the listed rows into the monthly rows.
    c.click("BtnClearQryInfo");
    // The demo has a late arrival on the 3rd, an early leave on the 5th, both on the 7th and a
    // regular day on the 9th. Each has a mark of its own, and T stands for late and early
    // together.
    EXPECT_EQ(c.value(QStringLiteral("select D3") + where), QStringLiteral("迟"));
    EXPECT_EQ(c.value(QStringLiteral("select D5") + where), QStringLiteral("退"));
    EXPECT_EQ(c.value(QStringLiteral("select D7") + where), QStringLiteral("T"));
    EXPECT_EQ(c.value(QStringLiteral("select D9") + where), QStringLiteral("√"));
    // The marks must go into the monthly row that was there, not into a second one for the same
    // clerk and month.
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + where), 1);
    // the punch list of the 3rd with both photos of a punch
    TFrmComClerkKQ& list = c.open<TFrmComClerkKQ>("TFrmComClerkKQ", QStringLiteral("考勤明细"), QString());
    list.Controls.setText(QStringLiteral("beginTime"), day(QDate(last.year(), last.month(), 3)));
    list.Controls.setText(QStringLiteral("endTime"), day(QDate(last.year(), last.month(), 3)));
    // The box takes the clerk's ID. Together with the single day it leaves the first and the last
    // punch of R0001, which are two rows.
    list.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("R0001"));
    c.click("btnQryEx");
    ASSERT_EQ(list.CdsMaster.recordCount(), 2);
    // The button loads the detail of the current row into a dataset of its own, whose columns
    // carry Chinese names.
    c.click("btn2");
    EXPECT_EQ(list.CdsDetail.fieldByName(QStringLiteral("劳务单位")).asString(), QStringLiteral("鑫泰劳务分包有限公司"));
    EXPECT_FALSE(list.CdsDetail.fieldByName(QStringLiteral("照片")).asBytes().isEmpty());
}

// A day with one punch: that punch is the day's first and last, so an evening punch is late and
// not early ("迟"), a morning one leaves early ("退"), and the working time is 0.0, not blank.
TEST_F(AttendanceE2E, ADayWithOnePunchIsMarkedByThatPunch) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    // Three months back is December 2023, so the year in the conditions differs from the current
    // one.
    const QDate month = today.addMonths(-3);
    const QDate evening(month.year(), month.month(), 10), morning(month.year(), month.month(), 11);
    const QString where =
        QStringLiteral(" from base0066 where clerkid='R0001' and jsyear=%1 and jsmonth=%2").arg(month.year()).arg(month.month());
    // Without the monthly row the window has to create one. The clerk's punches of the month are
    // removed as well, so that the two inserted below are the only ones.
    core::RemoteExecSql(QStringLiteral("delete") + where);
    core::RemoteExecSql(
        QStringLiteral("delete from hr009 where clerkid='R0001' and jsyear=%1 and jsmonth=%2").arg(month.year()).arg(month.month()));
    // The punches are written straight into the table, past the entry window. The call of arg with
    // three texts fills %1 to %3 at once, with the date used for both jsdate and jsdate1; the two
    // calls after it fill %4 with the year and %5 with the month.
    const auto punch = [&](const QString& id, const QDate& d, const char* time) {
        core::RemoteExecSql(
            QStringLiteral("insert into hr009 (machid, ComID, projid, ClerkID, ClerkName, ProjGroupID, jsdate, jsdate1, jsyear, "
                           "jsmonth, jstype, isdelete, IsAudi) values ('%1', '01', '01001G', 'R0001', '刘工', 'BZ001', '%2 %3', "
                           "'%2', %4, %5, '刷卡', 0, 0)")
                .arg(id, day(d), QString::fromLatin1(time))
                .arg(d.year())
                .arg(d.month()));
    };
    punch(QStringLiteral("{KQ-ONE-PUNCH-1}"), evening, "18:20:00");
    punch(QStringLiteral("{KQ-ONE-PUNCH-2}"), morning, "08:30:00");
    TFrmComClerkKQTJ& w = c.open<TFrmComClerkKQTJ>("TFrmComClerkKQTJ", QStringLiteral("考勤统计"), QString());
    w.Controls.setText(QStringLiteral("beginTime"), day(QDate(month.year(), month.month(), 1)));
    w.Controls.setText(QStringLiteral("endTime"), day(QDate(month.year(), month.month(), month.daysInMonth())));
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("R0001"));
    c.click("btnQryEx");
    ASSERT_EQ(w.CdsMaster.recordCount(), 2);
    // The rows come in order of the day, so the first is the evening punch of the 10th.
    w.CdsMaster.first();
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("dd1")).asDateTime(), QDateTime(evening, QTime(18, 20)));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("dd2")).asDateTime(), QDateTime(evening, QTime(18, 20)));
    // A blank value read as a number could pass for 0.0, so the null check has to stand beside the
    // comparison.
    EXPECT_FALSE(w.CdsMaster.fieldByName(QStringLiteral("wtime")).isNull());
    EXPECT_DOUBLE_EQ(w.CdsMaster.fieldByName(QStringLiteral("wtime")).asFloat(), 0.0);
    c.click("BtnClearQryInfo");
    EXPECT_EQ(c.value(QStringLiteral("select D10") + where), QStringLiteral("迟"));
    // At 08:30 the clerk is in time, so the mark is the one for leaving early and not the T for
    // both.
    EXPECT_EQ(c.value(QStringLiteral("select D11") + where), QStringLiteral("退"));
    // Both days must share the one monthly row that was created for the month.
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + where), 1);
}

TEST_F(AttendanceE2E, MonthlySheetCountsSavesAndMakesTheWageSheet) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    QString error;
    // The window reads its sheet template from the FormList folder, so the file is written before
    // the window is created.
    QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
    ASSERT_TRUE(sheet::writeFileAtomically(c.dir.filePath(QStringLiteral("FormList/") + kAttendanceSheetFile),
                                           sheet::writeTemplate(forms::AttendanceSheetForm()), &error));
    const QDate last = today.addMonths(-1);
    // The descriptor is filled by hand because this window also needs a template file and a master
    // table, which the open helper does not take. It must be complete before the window is
    // created, and the reset clears what an earlier window left.
    core::ResetRunVars();
    core::RunVars().TheType = "6";
    core::RunVars().CellFileName = os::toGbk(kAttendanceSheetFile);
    core::RunVars().MasterTableName = "base0066";
    // The window is stored in the client so that its click helper works on it. The cast gives null
    // for a window of another class, which the next line catches.
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmClerkKQGZ")));
    ASSERT_TRUE(c.window);
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    c.window->show();
    QApplication::processEvents();
    TFrmClerkKQGZ& w = c.window->FormAs<TFrmClerkKQGZ>();
    w.Controls.setText(QStringLiteral("EdtYear"), QString::number(last.year()));
    w.Controls.setText(QStringLiteral("EdtMonth"), QString::number(last.month()));
    c.click("btnQryEx");
    framework::SheetBinder& b = w.Sheet();
    // FieldRow is the row that carries the field names, so the first clerk stands one row below
    // it.
    const int row = b.FieldRow + 1;
    ASSERT_EQ(b.GetColumnCellText(QStringLiteral("N_ClerkID"), row), QStringLiteral("R0001"));
    // The total of the days stands in the column right after the one of day 31.
    const int countCol = b.NameColumn(QStringLiteral("N_D31")) + 1;
    EXPECT_EQ(b.CellEx().getCellString(countCol, row, b.ActiveSheet), QStringLiteral("25"));  // 28 days, one late, one early, one both
    // The team is chosen before the click, because BtnApply both saves the counted days and makes
    // the wage sheet for this team. R0002 has no late or early day, so all 28 days count, against
    // the 25 of R0001.
    w.Controls.setText(QStringLiteral("edtGroupID"), QStringLiteral("BZ003"));
    c.click("BtnApply");
    const QString month = QStringLiteral(" jsyear=%1 and jsmonth=%2").arg(last.year()).arg(last.month());
    EXPECT_EQ(c.count(QStringLiteral("select cqDate from base0066 where clerkid='R0002' and") + month), 28);
    // Both tables are joined, so each condition needs the prefix of gz001. Trimming lets the first
    // one follow the g. directly, and the replacement adds it to the second: g.jsyear=2024 and
    // g.jsmonth=2.
    EXPECT_EQ(c.count(QStringLiteral("select l.Total from gz0011 l join gz001 g on g.MachID=l.MachID where g.ProjGroupID='BZ003' and g.") +
                      month.trimmed().replace(QStringLiteral(" and "), QStringLiteral(" and g."))),
              28);
}

TEST_F(AttendanceE2E, LastMonthsWageSheetCopiedListedAndOpened) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    QString error;
    QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
    ASSERT_TRUE(sheet::writeFileAtomically(c.dir.filePath(QStringLiteral("FormList/") + kWageSheetFile),
                                           sheet::writeTemplate(forms::WageSheetForm()), &error));
    // The template of the detail report is written here as well, though its window opens only
    // after the wage window has been closed.
    ASSERT_TRUE(sheet::writeFileAtomically(c.dir.filePath(QStringLiteral("FormList/") + kWageDetailFile),
                                           sheet::writeTemplate(forms::WageDetailForm()), &error));
    TFrmlwgz& w = c.open<TFrmlwgz>("TFrmlwgz", QStringLiteral("劳务工资"), QString());
    ASSERT_TRUE(w.MaterialOper.active());
    const int sheets = w.MaterialOper.recordCount();
    EXPECT_EQ(sheets, 1);  // last month's sheet of the demo
    framework::SheetBinder& b = w.Sheet();
    // The heading is set to the current month while the demo's only sheet is of the month before.
    // The click on btnOK then makes a new sheet with the clerks of the old one.
    b.SetNamedCell(QStringLiteral("M_jsyear"), QString::number(today.year()));
    b.SetNamedCell(QStringLiteral("M_jsmonth"), QString::number(today.month()));
    b.SetNamedCell(QStringLiteral("M_cgcomid"), QStringLiteral("CG004"));
    b.SetNamedCell(QStringLiteral("M_projgroupid"), QStringLiteral("BZ001"));
    b.SetNamedCell(QStringLiteral("M_jsdate"), today.toString(QStringLiteral("yyyy-MM-dd")));
    c.click("btnOK");
    EXPECT_EQ(w.MaterialOper.recordCount(), sheets + 1);
    // After the copy the list stands on the new sheet, so its month is the current one and its
    // MachID can be read from the current row.
    EXPECT_EQ(w.MaterialOper.fieldByName(QStringLiteral("JSMonth")).asInteger(), today.month());
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ClerkName"), b.FieldRow + 1), QStringLiteral("刘工"));
    // The ID is kept as a copy of its own, since the window it comes from is closed before the
    // report is opened. The references w and b are not used after that either.
    const QString copied = w.MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
    // the detail report of this month lists the copied line; a double click opens its sheet
    core::ResetRunVars();
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("劳务工资明细"));
    core::RunVars().CellFileName = os::toGbk(kWageDetailFile);
    c.closeWindow();
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmRepgzb")));
    ASSERT_TRUE(c.window);
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    c.window->show();
    QApplication::processEvents();
    TFrmRepgzb& r = c.window->FormAs<TFrmRepgzb>();
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    r.Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    c.click("btnQryEx");
    framework::SheetBinder& rb = r.Sheet();
    // The key of a report line is the MachID of its wage sheet, which is what the double click
    // needs to open the right one.
    ASSERT_EQ(rb.RowKey(rb.FieldRow + 1), copied);
    QString opened;
    // The report does not open the sheet itself but hands over an action name and the settings for
    // the descriptor. The test takes the place of the main window here and opens the sheet from
    // exactly what was handed over.
    r.ExecuteAction = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        opened = action;
        services::TRunVarStruct descriptor;
        // The settings go into a fresh descriptor that is passed along directly, so nothing left
        // in the global one can help the sheet find its record.
        core::ApplyRunSets(descriptor, handed);
        QPointer<framework::AncestorWindow> sheetWindow = qobject_cast<framework::AncestorWindow*>(
            core::CreateWindowOfClass(QStringLiteral("TFrmlwgz"), descriptor));
        sheetWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        sheetWindow->show();
        QApplication::processEvents();
        EXPECT_EQ(sheetWindow->FormAs<TFrmlwgz>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString(), copied);
        // The sheet window is not the client's current one, so it is deleted here and the report
        // stays in place.
        delete sheetWindow.data();
    };
    r.CellExMouseDClick(rb.FieldRow + 1);
    // This also proves that the callback ran; without it the check inside would be skipped
    // unnoticed.
    EXPECT_EQ(opened, QStringLiteral("actlwgz"));
}

// Faldrin, started from the program folder with the company, project and user name as "人脸考勤"
// starts it, logs in with the password on its standard input and posts a punch; the punch is
// listed and audited in the daily attendance.
TEST_F(AttendanceE2E, FaceProgramPostsAPunchThatIsListedAndAudited) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), demo);
    ASSERT_TRUE(c.loggedIn);
    const QString program = core::AppPath() + QStringLiteral("Faldrin");
    // QFile::copy does not overwrite, so the folder must not hold the program yet. The path needs
    // no separator, as AppPath ends with one.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRANE_BIN_DIR "/Faldrin"), program));
    const core::TGVar& g = core::GVar();
    // The demo already has a face punch of this clerk, so the test compares with the count from
    // before and not with a fixed number.
    const int before = c.count(QStringLiteral("select count(*) from hr009 where jstype='人脸' and clerkid='R0001'"));
    QProcess face;
    face.start(program,
               {g.ComID, g.ProjID, g.UserName, QStringLiteral("--clerk"), QStringLiteral("R0001"), QStringLiteral("--password-stdin")});
    ASSERT_TRUE(face.waitForStarted(10000));
    // The login name and the password go in as one line each. Closing the channel afterwards tells
    // the program that no more input follows.
    face.write("Admin\nadmin888\n");
    face.closeWriteChannel();
    ASSERT_TRUE(face.waitForFinished(60000));
    EXPECT_EQ(face.exitCode(), 0) << face.readAllStandardError().toStdString();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from hr009 where jstype='人脸' and clerkid='R0001'")), before + 1);
    const QString todayText = day(today);
    // the punch just posted (the demo's punch of today at 08:50 is of another machine id)
    const QString demoPunch = QStringLiteral("{6A7F0901-0000-4000-8000-000000000001}");
    // Sorting by time in descending order puts the newest punch first, and the two checks below
    // read the first row.
    const QString where = QStringLiteral(" from hr009 where jstype='人脸' and clerkid='R0001' and jsdate1='") + todayText +
                          QStringLiteral("' and machid<>'") + demoPunch + QStringLiteral("' order by jsdate desc");
    EXPECT_EQ(c.value(QStringLiteral("select OperaterID") + where), g.UserName);
    // The team was not given on the command line, so it must have been looked up from the clerk.
    EXPECT_EQ(c.value(QStringLiteral("select ProjGroupID") + where), QStringLiteral("BZ001"));
    // a wrong password: no punch
    QProcess refused;
    // The arguments are the same as before; only the password line differs, so the refusal can
    // come from nothing else.
    refused.start(program,
                  {g.ComID, g.ProjID, g.UserName, QStringLiteral("--clerk"), QStringLiteral("R0001"), QStringLiteral("--password-stdin")});
    ASSERT_TRUE(refused.waitForStarted(10000));
    refused.write("Admin\nwrong\n");
    refused.closeWriteChannel();
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from hr009 where jstype='人脸' and clerkid='R0001'")), before + 1);
    // listed and audited
    TFrmClerkKQinfo& w = c.open<TFrmClerkKQinfo>("TFrmClerkKQinfo", QStringLiteral("日常考勤"), QString());
    w.Controls.setText(QStringLiteral("jsdate"), todayText);
    w.Controls.setText(QStringLiteral("jsrq"), todayText);
    w.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("R0001"));
    c.click("btnQryEx");
    bool found = false;  // the posted punch, whatever the time of day
    // The loop moves on only while nothing is found, so the dataset is left standing on the posted
    // punch. An ordinary step in the loop header would go one row too far, and btnAudi would audit
    // another punch.
    for (w.ComClerkInfo.first(); !w.ComClerkInfo.eof() && !found;) {
        found = w.ComClerkInfo.fieldByName(QStringLiteral("jstype")).asString() == QStringLiteral("人脸") &&
                w.ComClerkInfo.fieldByName(QStringLiteral("machid")).asString() != demoPunch;
        if (!found) w.ComClerkInfo.next();
    }
    ASSERT_TRUE(found);
    c.click("btnAudi");
    // The year, the month and the column D1 follow from the fixture's date, the first of March
    // 2024, and have to change with it.
    EXPECT_EQ(c.value(QStringLiteral("select D1 from base0066 where clerkid='R0001' and jsyear=2024 and jsmonth=3")), QStringLiteral("√"));
    // its photo is the staff photo, a bitmap
    c.click("BtnEdit");
    const QByteArray photo = w.CdsMaster.fieldByName(QStringLiteral("Image")).asBytes();
    // A bitmap file starts with the two letters BM.
    EXPECT_TRUE(photo.startsWith("BM"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("jstype")).asString(), QStringLiteral("人脸"));
}
