// The lift windows without a display, on the demo database in memory: each opens from its action;
// the plan and execution sheets (months, the month tree, late rows, bad input in the boxes), the
// maintenance records (the server's clock, the 60-day rule, contract lines, the workers' cell), the
// workers dialog (the staff tree, shares) and the installation settlement (the contract fill, the
// save of its lines, the soft delete).
#include "lift_support.h"
#include "windows_support.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"

#include <QApplication>
#include "veltrane/framework/picks/pickdlg.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// Drives a form without its window: it builds the form on the fixture, creates it and adds the
// typing helpers of SheetTyping. The descriptor of the action, set by planWindow() and its
// siblings, has to be in place before a Driver is built.
template <typename W>
struct Driver : SheetTyping {
    // Must stay declared before `form`, because members are initialised in order of declaration
    // and `form` is read from it.
    std::unique_ptr<W> owned;
    // Hides the base's pointer of the same name, so that tests reach the members of W without a
    // cast.
    W* const form;
    explicit Driver(LiftFixture& fx) : owned(std::make_unique<W>(fx.env)), form(owned.get()) {
        // The qualified name sets the base's pointer, which the typing helpers use. It has to be
        // set before they are called.
        SheetTyping::form = form;
        boxes = &fx.boxes;
        form->FormCreate();
    }
    // Returns the message the query ended with, or an empty text when it went through.
    QString query(const QString& year, const QString& month) {
        form->Controls.setText(QStringLiteral("EdtYear"), year);
        form->Controls.setText(QStringLiteral("EdtMonth"), month);
        return run([&] { form->btnQryExClick(); });
    }
};

class LiftWindows : public ::testing::Test {
protected:
    LiftFixture f;
    int count(const char* sql) { return f.server.count(QString::fromUtf8(sql)); }
};

// ---- actions --------------------------------------------------------------------------------------

TEST_F(LiftWindows, EachWindowOpensFromItsAction) {
    ActionRunner<core::GlobalRunDescriptor> actions;
    struct Case {
        const char* action;
        std::function<bool(framework::TFrmAncestor&)> is;
        const char* caption;
    };
    // The argument is a null pointer used only for its type and never followed. The returned test
    // also accepts a class derived from that type.
    auto kind = [](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [](framework::TFrmAncestor& a) { return dynamic_cast<T*>(&a) != nullptr; };
    };
    const std::vector<Case> cases = {
        {"actDTWBJH", kind(static_cast<TFrmARAPPlan*>(nullptr)), "电梯维保计划"},
        {"actARAPPlan", kind(static_cast<TFrmARAPPlanEx*>(nullptr)), "资金收付计划"},
        {"actDTWBtj", kind(static_cast<TFrmARAPPlanEx*>(nullptr)), "电梯维保统计"},
        {"actWBHRJX", kind(static_cast<TFrmARAPPlanEx*>(nullptr)), "维保月度绩效"},
        {"actDTWBZY", kind(static_cast<TFrmWBInfoSingle*>(nullptr)), "电梯维保报告"},
        {"actWBJXRW", kind(static_cast<TFrmWBInfoSingle*>(nullptr)), "电梯急修任务"},
        {"actDTYDWB", kind(static_cast<TFrmWBInfoSingle*>(nullptr)), "电梯维保记录"},
        {"actDTFYZJD", kind(static_cast<TFrmProjGCFBHT*>(nullptr)), "电梯安装暂结"},
        {"actDTYSJS", kind(static_cast<TFrmProjGCFBHT*>(nullptr)), "电梯验收结算"},
    };
    // A failed ASSERT ends the lambda for one action only, so the remaining actions are still
    // tried.
    for (const Case& c : cases)
        actions.runAction(c.action, [&](QWidget* w) {
            auto* window = qobject_cast<framework::AncestorWindow*>(w);
            ASSERT_NE(window, nullptr) << c.action << ' ' << w->metaObject()->className();
            EXPECT_TRUE(c.is(window->Form())) << c.action;
            EXPECT_EQ(window->Form().Caption, QString::fromUtf8(c.caption));
        });
}

// ---- plan and execution ---------------------------------------------------------------------------

TEST_F(LiftWindows, ThePlanListsAMonthMarksLateRowsAndFollowsTheMonthTree) {
    LiftFixture::planWindow();
    Driver<TFrmARAPPlan> d(f);
    // the current month by default
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2024"));
    // March 2024 comes from the fixture's fixed server clock, 2024-03-27, and not from the
    // machine's date.
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("edtProjID")), QStringLiteral("01001G"));
    EXPECT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 2);
    EXPECT_EQ(d.form->LateRowCount(), 1);
    // the row of the late visit (2 days) is red from the fourth column on, the other (0) is not
    const sheet::SheetModel& m = d.sheet().CellEx().model();
    // The loop does not assume which line is late: it reads the days from the sheet and expects
    // red exactly where they are 2. The mask drops the top byte, so only the colour itself is
    // compared. Column 4 is the first coloured one.
    for (int n = 1; n <= 2; ++n) {
        const bool late = d.lineCell("N_overdue", n) == QStringLiteral("2");
        for (int c : {4, d.col("N_sMemo")}) EXPECT_EQ((m.style(c, d.row(n), 0).backColor & 0xFFFFFF) == 0xFF0000u, late) << n << ' ' << c;
    }
    EXPECT_EQ(d.cell("M_JSYear"), QStringLiteral("2026"));
    EXPECT_EQ(d.cell("M_JSMonth"), QStringLiteral("12"));
    ASSERT_EQ(d.form->dsTree.recordCount(), 2);
    // The tree's key is the year times 100 plus the month: 2026 * 100 + 12 = 202612.
    EXPECT_EQ(d.form->dsTree.fieldByName(QStringLiteral("sID")).asInteger(), 202612);
    // Row 0 is November. The click fills the month box and queries by itself.
    d.run([&] { d.form->dxDBTreeList1Click(0); });
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("11"));
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 2);
    EXPECT_EQ(d.form->LateRowCount(), 0);
    EXPECT_EQ(f.progress, 0);
}

TEST_F(LiftWindows, RowsAreCheckedOnlyWithTheAuditRight) {
    core::TUserRights noAudit = LiftFixture::allRights();
    noAudit.CanAudit = false;
    // The same login is tried without and with the right. The form is built anew in each pass
    // because it takes the rights from the login made just before. The caption stays the same, and
    // only the enabled state differs.
    for (const auto& [rights, enabled] : {std::pair{noAudit, false}, std::pair{LiftFixture::allRights(), true}}) {
        f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), rights);
        LiftFixture::planWindow();
        Driver<TFrmARAPPlan> d(f);
        EXPECT_EQ(d.form->Controls[QStringLiteral("btnAudi")].caption, QStringLiteral("校核数据"));
        EXPECT_EQ(d.form->Controls.enabled(QStringLiteral("btnAudi")), enabled);
    }
    // the department pick fills the department's boxes
    f.picks[QStringLiteral("TFrmSysComName")] = {QStringLiteral("01"), QStringLiteral("示范建设集团有限公司")};
    LiftFixture::planWindow();
    Driver<TFrmARAPPlan> d(f);
    // The prepared pick answers in place of a dialog, and its first text, the id, goes into the
    // department box.
    d.form->Controls.click(QStringLiteral("btnDept"));
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("edtDeptID")), QStringLiteral("01"));
}

TEST_F(LiftWindows, ThePlanDateBoundsAreExclusive) {
    LiftFixture::planWindow();
    Driver<TFrmARAPPlan> d(f);
    // This box switches the date range on.
    d.form->Controls.setChecked(QStringLiteral("chk3"), true);
    d.form->Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-12-03"));
    d.form->Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-12-31"));
    EXPECT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    // December has two rows, as the plan test shows. The strict bounds leave only this one.
    ASSERT_EQ(d.form->CdsMaster.recordCount(), 1);
    EXPECT_EQ(d.form->CdsMaster.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("PL155-04"));
}

TEST_F(LiftWindows, BadInputInTheBoxesIsRefusedOrQuoted) {
    LiftFixture::planWindow();
    Driver<TFrmARAPPlan> d(f);
    // With the quotes doubled each text stays one literal that matches no row. If a quote ended
    // the literal early, the or-part would become a condition of its own and rows would be listed.
    for (const char* box : {"edtCGComName", "edtProjID", "edtWorker", "edtDeptID", "edtTeam"})
        d.form->Controls.setText(QString::fromLatin1(box), QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 0);
    // The year holds the letter O. Text that is no whole number gets the same message as a year
    // outside the range, while an empty year gets one of its own.
    EXPECT_EQ(d.query(QStringLiteral("2O26"), QStringLiteral("12")), QStringLiteral("年份错误!请检查!"));
    EXPECT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("十二")), QStringLiteral("月份错误!请检查!"));
    EXPECT_EQ(d.query(QString(), QStringLiteral("12")), QStringLiteral("系统提示：[年份] 不能为空，请检查并且输入！"));
    d.form->Controls.setChecked(QStringLiteral("chk3"), true);
    d.form->Controls.setText(QStringLiteral("medtBegin"), QString());
    // The start date is checked only because the range is switched on, and the query stops before
    // anything is read.
    EXPECT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QStringLiteral("error: 日期不正确,请检查!"));
    // the execution window too
    LiftFixture::executionWindow();
    Driver<TFrmARAPPlanEx> e(f);
    e.form->Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("O'Neil"));
    // In the execution window an empty year or month means no restriction, where the plan insists
    // on a year. A year that is typed must still be a number, as the next line shows.
    EXPECT_EQ(e.query(QString(), QString()), QString());
    EXPECT_EQ(e.query(QStringLiteral("x"), QString()), QStringLiteral("年份错误!请检查!"));
}

TEST_F(LiftWindows, APlanRowTakesItsMonthFromTheHeaderWithinTheRange) {
    LiftFixture::planWindow();
    Driver<TFrmARAPPlan> d(f);
    ASSERT_EQ(d.query(QStringLiteral("2999"), QStringLiteral("5")), QString());
    auto typeRow = [&](const char* date) {
        d.type("N_PlanDate", 1, QString::fromLatin1(date));
        d.type("N_zxUserName", 1, QStringLiteral("周维保;"));
        d.type("N_CGComID", 1, QStringLiteral("GYS003"));
        d.type("N_CGComName", 1, QStringLiteral("北京城建混凝土有限公司"));
        d.type("N_ContractNO", 1, QStringLiteral("DTWB-2024-001"));
    };
    // The header now differs from the month that was queried. The save checks the header as it
    // stands and writes nothing while the month is 13.
    d.header("M_JSYear", QStringLiteral("2024"));
    d.header("M_JSMonth", QStringLiteral("13"));
    typeRow("2024-12-20");
    EXPECT_EQ(d.save(), QStringLiteral("月份错误!请检查!"));
    EXPECT_EQ(count("select count(*) from plan005 where PlanDate='2024-12-20'"), 0);
    // Drops what the refused save left pending in the data set. The cells keep the typed row, so
    // the second save needs no new typing.
    d.form->CdsMaster.cancelUpdates();
    d.header("M_JSYear", QStringLiteral("2999"));
    d.header("M_JSMonth", QStringLiteral("5"));
    EXPECT_EQ(d.save(), QStringLiteral("保存成功！"));
    // The row is dated December 2024 and is still stored under May 2999: the header decides the
    // month, not the date.
    EXPECT_EQ(count("select count(*) from plan005 where PlanYear=2999 and PlanMonth=5 and OperType=1 and ComID='01'"), 1);
}

TEST_F(LiftWindows, AnExecutionRowTakesItsMonthFromItsDate) {
    LiftFixture::executionWindow();
    Driver<TFrmARAPPlanEx> d(f);
    // the other actions list every month at first
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("EdtYear")), QString());
    EXPECT_EQ(d.query(QString(), QString()), QString());
    // Without a month both months are listed, two rows of November and two of December.
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 4);
    ASSERT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    d.form->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("PL155-03"));
    int row = 0;
    // Finds the line by its record key. `row` stays 0 when the key is missing, and the ASSERT then
    // stops the test before anything is typed into a wrong line.
    for (int n = 1; n <= 2; ++n)
        if (d.sheet().RowKey(d.row(n)) == QStringLiteral("PL155-03")) row = n;
    ASSERT_EQ(row, 1);
    d.type("N_JSDate", row, QStringLiteral("2024-03-05"));
    EXPECT_EQ(d.save(), QStringLiteral("保存成功！"));
    // Year and month are checked in one number: 2024 * 100 + 3 = 202403. The row was listed under
    // December 2026 and has moved with its date.
    EXPECT_EQ(count("select JSYear*100+JSMonth from plan005 where MachID='PL155-03'"), 202403);
}

TEST_F(LiftWindows, TheFundPlanListsEveryMonthOfTheProjectAtFirst) {
    LiftFixture::lift("资金收付计划", "ZJ支付计划.cll", "plan004");
    Driver<TFrmARAPPlanEx> d(f);
    EXPECT_FALSE(d.form->PerformanceMode());
    // No query button is clicked here: showing the form is enough to list the rows.
    EXPECT_EQ(d.run([&] { d.form->FormShow(); }), QString());
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 2);
    EXPECT_EQ(d.form->dsTree.recordCount(), 2);
    // The month is prepared only in performance mode, although the fund plan uses the same form
    // class.
    EXPECT_TRUE(f.execs.filter(QStringLiteral("CreateWBPlan")).isEmpty());
}

TEST_F(LiftWindows, ThePerformanceQueryPreparesTheMonthOnceWithoutDoubling) {
    LiftFixture::performanceWindow();
    Driver<TFrmARAPPlanEx> d(f);
    EXPECT_TRUE(d.form->PerformanceMode());
    EXPECT_EQ(d.form->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2024"));
    // Drops the statements run while the form was created, so that the list compared below holds
    // those of the queries alone.
    f.execs.clear();
    EXPECT_EQ(d.query(QString(), QStringLiteral("12")), QStringLiteral("系统提示：[年份] 不能为空，请检查并且输入！"));
    // The empty year is refused before the procedure is called, so no month is prepared by
    // mistake.
    EXPECT_TRUE(f.execs.isEmpty());
    ASSERT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    ASSERT_EQ(d.query(QStringLiteral("2026"), QStringLiteral("12")), QString());
    // Each query runs the procedure once, which makes two equal statements, yet HR001 still holds
    // two rows.
    EXPECT_EQ(f.execs, QStringList(2, QStringLiteral("Exec CreateWBPlan '01','01001G','2026','12',6")));
    EXPECT_EQ(d.form->CdsMaster.recordCount(), 2);
    EXPECT_EQ(count("select count(*) from HR001"), 2);
}

// ---- maintenance records -----------------------------------------------------------------------

TEST_F(LiftWindows, ANewRecordTakesTheServersClockAndTheSixtyDayRule) {
    struct Case {
        const char* work;
        bool counts;
    };
    // posted 2024-03-27 12:00
    for (const Case& c : {Case{"2024-01-27", false}, Case{"2024-01-28", true}, Case{"2024-03-20", true}}) {
        LiftFixture::recordWindow();
        Driver<TFrmWBInfoSingle> d(f);
        d.run([&] { d.form->BtnInsertClick(); });
        d.header("M_ContractNO", QStringLiteral("DTWB-2024-001"));
        d.header("M_ContractID", QStringLiteral("HT34-10"));
        d.header("M_ZYDate", QString::fromLatin1(c.work));
        d.type("N_sName", 1, QStringLiteral("1#客梯"));
        ASSERT_EQ(d.save(), kSaved) << c.work;
        const QString mach = d.form->MDSTInfo.fieldByName(QStringLiteral("MachID")).asString();
        // The posting time equals the fixture's clock to the second, so it cannot come from the
        // machine's own clock.
        EXPECT_EQ(f.server.value(QStringLiteral("select JSDate from WB003 where MachID='") + mach + QLatin1Char('\'')).toString(),
                  QStringLiteral("2024-03-27 12:00:00"));
        // An empty flag is read as 1, so a record counts unless it is marked otherwise.
        EXPECT_EQ(count(("select count(*) from WB003 where JSYear=2024 and JSMonth=3 and isnull(isjx,1)=" +
                         std::string(c.counts ? "1" : "0") + " and MachID='" + mach.toStdString() + "'")
                            .c_str()),
                  1)
            << c.work;
        // Only the lift's name was typed into the line. Its contract id was taken over from the
        // header by the save.
        EXPECT_EQ(count(("select count(*) from WB0031 where MachID='" + mach.toStdString() + "' and ContractID='HT34-10'").c_str()), 1);
    }
}

TEST_F(LiftWindows, AMaintenanceContractAddsItsLiftsToARecordButNotToAReport) {
    LiftFixture::recordWindow();
    {
        Driver<TFrmWBInfoSingle> d(f);
        d.run([&] { d.form->BtnInsertClick(); });
        d.header("M_ContractID", QStringLiteral("HT34-10"));
        // Called directly, as if the pick had just closed. It works from the contract id in the
        // header, which therefore has to be set first.
        d.run([&] { d.form->AfterPickContract(); });
        EXPECT_EQ(rowsInState(d.sheet(), framework::kStateInsert, QStringLiteral("N_sName")), 3);
    }
    LiftFixture::reportWindow();
    // The record's form is gone by now, closed by the block above. This one is built under the
    // report's descriptor, which is what makes the same call add no rows.
    Driver<TFrmWBInfoSingle> r(f);
    r.run([&] { r.form->BtnInsertClick(); });
    r.header("M_ContractID", QStringLiteral("HT34-10"));
    r.run([&] { r.form->AfterPickContract(); });
    EXPECT_EQ(rowsInState(r.sheet(), framework::kStateInsert, QStringLiteral("N_sName")), 0);
}

TEST_F(LiftWindows, TheWorkersCellOpensTheDialogOnlyForASavedRecordWithAContract) {
    LiftFixture::recordWindow();
    // Names the record to open and has to be set before the form is created.
    f.session.Record().LabourBillID = QStringLiteral("WB155-01");
    Driver<TFrmWBInfoSingle> d(f);
    ASSERT_EQ(d.form->MDSTInfo.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("WB155-01"));
    int shown = 0;
    // Stands in for the modal dialog. It receives the dialog already given its bill and contract,
    // and returns the ids first and the names second, in the same order.
    d.form->ShowWorkers = [&](std::unique_ptr<TFrmWBPersonSet> dialog) {
        ++shown;
        EXPECT_EQ(dialog->BillMachID, QStringLiteral("WB155-01"));
        EXPECT_EQ(dialog->ContractID, QStringLiteral("HT34-10"));
        return std::pair<QStringList, QStringList>{{QStringLiteral("YGW01"), QStringLiteral("YGW03")},
                                                   {QStringLiteral("周维保"), QStringLiteral("郑维保")}};
    };
    // The cell is located once, since its place in the header does not change between the clicks.
    int col = 0, row = 0;
    ASSERT_TRUE(d.sheet().LocateName(QStringLiteral("M_WBUserName"), &col, &row));
    // without a contract nothing opens
    d.header("M_ContractID", QString());
    d.run([&] { d.form->CellExButtonCellClicked(col, row); });
    EXPECT_EQ(shown, 0);
    d.header("M_ContractID", QStringLiteral("HT34-10"));
    d.run([&] { d.form->CellExButtonCellClicked(col, row); });
    EXPECT_EQ(shown, 1);
    // The texts come from the two returned lists, each item closed by a semicolon.
    EXPECT_EQ(d.cell("M_WBUserName"), QStringLiteral("周维保;郑维保;"));
    EXPECT_EQ(d.cell("M_WBUserID"), QStringLiteral("YGW01;YGW03;"));
    // a new record is not saved yet
    d.run([&] { d.form->BtnInsertClick(); });
    d.header("M_ContractID", QStringLiteral("HT34-10"));
    // The contract is present this time, but the new record has not been saved. The contract alone
    // is therefore not enough, and the count of dialogs stays at 1.
    d.run([&] { d.form->CellExButtonCellClicked(col, row); });
    EXPECT_EQ(shown, 1);
}

// ---- the workers dialog ---------------------------------------------------------------------------

struct Workers {
    // The dialog's rules without a window. Bill and contract are set before the form is created
    // and shown, as both steps work for that bill.
    std::unique_ptr<TFrmWBPersonSet> form;
    int closed = 0;
    Workers(const framework::AncestorEnvironment& env, const char* bill) : form(std::make_unique<TFrmWBPersonSet>(env)) {
        form->BillMachID = QString::fromLatin1(bill);
        form->ContractID = QStringLiteral("HT34-10");
        // Counts the requests to close instead of closing anything. The callback keeps `this`, so
        // a Workers object must stay where it was built.
        form->CloseWindow = [this] { ++closed; };
        form->FormCreate();
        form->FormShow();
    }
    // The first row is the root and no person, hence the 1 less.
    int staff() const { return form->TreeData.recordCount() - 1; }
    // Looks among the rows currently shown and returns -1 for an unknown id. Row 0 is the root and
    // is skipped.
    int row(const char* clerk) {
        for (int r = 1; r < form->TreeData.rowsShown(); ++r)
            if (form->TreeData.textAt(r, 0) == QString::fromLatin1(clerk)) return r;
        return -1;
    }
};

TEST_F(LiftWindows, TheStaffTreeRootFollowsTheTicks) {
    Workers w(f.env, "WB155-01");
    // The record already has two of the staff as its workers, so the root starts as partly ticked,
    // state 2.
    EXPECT_EQ(w.form->FlowStepPerson.recordCount(), 2);
    EXPECT_EQ(w.form->TreeData.textAt(0, 2), QStringLiteral("全部员工 "));
    EXPECT_EQ(w.form->RootState(), 2);
    // every staff record of company 01: two team workers, three of the staff register (one of them
    // deleted), six contract executors and three lift workers
    ASSERT_EQ(w.staff(), 14);
    // A click on the root ticks everybody unless all are ticked already, in which case it clears
    // them. The list of chosen persons follows: 2, then 14, then 0.
    w.form->dxTreeListRoleClick(0);  // partly ticked -> ticked: everybody
    EXPECT_EQ(w.form->RootState(), 1);
    EXPECT_EQ(w.form->FlowStepPerson.recordCount(), w.staff());
    w.form->dxTreeListRoleClick(0);  // nobody
    EXPECT_EQ(w.form->RootState(), 0);
    EXPECT_EQ(w.form->FlowStepPerson.recordCount(), 0);
    // A click on a person toggles that person and then works out the root again: one of 14 gives
    // 2, none gives 0.
    w.form->dxTreeListRoleClick(w.row("YGW03"));
    EXPECT_EQ(w.form->RootState(), 2);
    w.form->dxTreeListRoleClick(w.row("YGW03"));  // the last ticked child
    EXPECT_EQ(w.form->RootState(), 0);
    EXPECT_EQ(w.form->FlowStepPerson.recordCount(), 0);
}

TEST_F(LiftWindows, ThreeWorkersWithoutSharesAreSavedWithAThirdEach) {
    Workers w(f.env, "WB-NEW");
    // The bill has no workers on file, so each click adds one. No share is typed, which leaves the
    // split to the OK button.
    for (const char* clerk : {"YGW01", "YGW02", "YGW03"}) w.form->dxTreeListRoleClick(w.row(clerk));
    f.boxes.shown.clear();
    w.form->btnOKClick();
    EXPECT_EQ(w.closed, 1);
    // The rows are in the database as soon as the dialog is confirmed, without any save of the
    // record.
    EXPECT_EQ(count("select count(*) from WbPerson where BillMachID='WB-NEW' and ContractID='HT34-10' and abs(DisCount-1.0/3)<0.0001"), 3);
}

TEST_F(LiftWindows, ARefusedShareSumKeepsTheDialogOpen) {
    struct Case {
        double a, b;
        bool saved;
    };
    // 0.95 lies 0.05 below 1 and is refused, while 0.995 is within the hundredth. The refused case
    // runs first and must leave no rows behind, so the second starts with an empty bill.
    for (const Case& c : {Case{0.5, 0.45, false}, Case{0.5, 0.495, true}}) {
        Workers w(f.env, "WB-SHARE");
        // A click toggles, so a worker who is ticked already must not be clicked again.
        for (const char* clerk : {"YGW01", "YGW02"})
            if (!w.form->FlowStepPerson.locate(QStringLiteral("UserID"), QString::fromLatin1(clerk)))
                w.form->dxTreeListRoleClick(w.row(clerk));
        ClientDataSet& ds = w.form->FlowStepPerson;
        // The two shares go to the records in the order of the list. Which worker gets which does
        // not matter, since only the sum is checked.
        ds.first();
        ds.edit();
        ds.fieldByName(QStringLiteral("DisCount")).setAsFloat(c.a);
        ds.post();
        ds.next();
        ds.edit();
        ds.fieldByName(QStringLiteral("DisCount")).setAsFloat(c.b);
        ds.post();
        f.boxes.shown.clear();
        // The refusal may leave btnOKClick by this exception. It is caught here so that the checks
        // below still run.
        try {
            w.form->btnOKClick();
        } catch (const core::SilentAbort&) {
        }
        EXPECT_EQ(w.closed, c.saved ? 1 : 0) << c.b;
        // Holds in both directions: the message about the sum appears exactly when nothing was
        // saved.
        EXPECT_EQ(!f.boxes.shown.empty() && f.boxes.shown.back().text == lifts::kSharesNotOne, !c.saved) << c.b;
        EXPECT_EQ(count("select count(*) from WbPerson where BillMachID='WB-SHARE'"), c.saved ? 2 : 0) << c.b;
    }
}

TEST_F(LiftWindows, TheWorkersWindowShowsTheStaffTreeAndStaysOpenOnARefusedSum) {
    auto rules = std::make_unique<TFrmWBPersonSet>(f.env);
    rules->BillMachID = QStringLiteral("WB155-01");
    rules->ContractID = QStringLiteral("HT34-10");
    // The window takes over the rules object. `rules` is empty afterwards, so the test reaches the
    // form through FormAs.
    framework::StaffPersonWindow w(std::move(rules));
    w.show();
    settle();
    auto& p = w.FormAs<TFrmWBPersonSet>();
    ASSERT_EQ(w.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(w.Tree()->topLevelItem(0)->text(0), QStringLiteral("全部员工 "));
    // The window shows the root's state 2 as a partly checked box.
    EXPECT_EQ(w.Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    ASSERT_EQ(p.FlowStepPerson.recordCount(), 2);
    p.FlowStepPerson.first();
    p.FlowStepPerson.edit();
    // Replaces the 0.6 of the first worker, which makes the sum 0.9.
    p.FlowStepPerson.fieldByName(QStringLiteral("DisCount")).setAsFloat(0.5);  // 0.5 + 0.4
    p.FlowStepPerson.post();
    f.boxes.shown.clear();
    w.Click(QStringLiteral("btnOK"));
    settle();
    EXPECT_TRUE(w.isVisible());
    ASSERT_FALSE(f.boxes.shown.empty());
    EXPECT_EQ(f.boxes.shown.back().text, lifts::kSharesNotOne);
    // The old share is still stored, so the change lived only in the dialog's own data.
    EXPECT_EQ(count("select count(*) from WbPerson where BillMachID='WB155-01' and DisCount=0.6"), 1);
    w.close();
}

// ---- the installation settlement -------------------------------------------------------------------

TEST_F(LiftWindows, TheContractFillsTheSettlementAndItsLinesAreSaved) {
    LiftFixture::settlementWindow();
    Driver<TFrmProjGCFBHT> d(f);
    // Creating the form sets the filter, which limits the contract pick to installation contracts.
    EXPECT_EQ(f.session.Record().ContractTypeFilter, QStringLiteral("电梯安装合同"));
    EXPECT_EQ(d.form->dsMT.recordCount(), 3);  // deleted bills stay listed
    d.run([&] { d.form->BtnInsertClick(); });
    d.header("M_ContractID", QStringLiteral("HT155-AZ"));
    d.run([&] { d.form->AfterPickContract(); });
    // The settlement's reads go to the server together as one batch.
    EXPECT_EQ(f.batches, 1);
    EXPECT_EQ(d.cell("M_SYJE"), QStringLiteral("350"));
    EXPECT_EQ(d.cell("M_FKCS"), QStringLiteral("2"));
    EXPECT_EQ(d.cell("M_ContractNO"), QStringLiteral("DTAZ-2026-001"));
    EXPECT_EQ(d.cell("M_CGComID"), QStringLiteral("GYS003"));
    // The contract's lines stand in the sheet without a row state, unlike the lifts of a
    // maintenance record, which are marked for insertion. Hence the empty state and the test for a
    // name.
    EXPECT_EQ(rowsInState(d.sheet(), QString(), QStringLiteral("N_SName")), 2);
    d.header("M_JSType", QStringLiteral("安装费"));
    d.type("N_RealyPay", 1, QStringLiteral("30"));
    ASSERT_EQ(d.save(), kSaved);
    const QString mach = d.form->dsMT.fieldByName(QStringLiteral("MachID")).asString();
    EXPECT_EQ(
        count(("select count(*) from oper1081 where MachID='" + mach.toStdString() + "' and ContractID='HT155-AZ' and JSType='安装费'")
                  .c_str()),
        2);
    EXPECT_EQ(count(("select count(*) from oper108 where MachID='" + mach.toStdString() + "' and CostID='005' and OperType=1").c_str()), 1);
    // inside the first earlier bill
    d.form->dsMT.locate(QStringLiteral("MachID"), QStringLiteral("OP155-1"));
    d.run([&] { d.form->AfterPickContract(); });
    // The open bill leaves itself out, so its 100 is not counted. The other earlier bill has 250
    // and the one just saved 30, together 280 from 2 bills.
    EXPECT_EQ(d.cell("M_SYJE"), QStringLiteral("280"));
    EXPECT_EQ(d.cell("M_FKCS"), QStringLiteral("2"));
}

TEST_F(LiftWindows, DeletionIsSoftConfirmedAndRefusedForAuditedBills) {
    LiftFixture::settlementWindow();
    Driver<TFrmProjGCFBHT> d(f);
    // audited: nothing happens, with a reason
    d.form->dsMT.locate(QStringLiteral("MachID"), QStringLiteral("OP155-1"));
    // The refusal comes with its reason.
    EXPECT_EQ(d.run([&] { d.form->TlbtnDelClick(); }), QStringLiteral("单据已审核，不能删除！"));
    // cancelled
    d.form->dsMT.locate(QStringLiteral("MachID"), QStringLiteral("OP155-2"));
    // The queued answer serves the next question only. With none queued the second deletion is
    // taken as confirmed.
    f.boxes.answers.push_back(core::IDCANCEL);
    d.run([&] { d.form->TlbtnDelClick(); });
    EXPECT_EQ(count("select isdelete from oper108 where MachID='OP155-2'"), 0);
    // confirmed: one statement text, the bill and its lines flagged
    f.execs.clear();
    d.run([&] { d.form->TlbtnDelClick(); });
    // Bill and lines are flagged by one text, so no separate statement follows for the lines.
    EXPECT_EQ(f.execs.size(), 1);
    EXPECT_EQ(count("select isdelete from oper108 where MachID='OP155-2'"), 1);
    EXPECT_EQ(count("select count(*) from oper1081 where MachID='OP155-2' and isdelete=1"), 3);
    // The deletion leaves nothing pending in the data set that a later save would write again.
    EXPECT_EQ(d.form->dsMT.changeCount(), 0);
    // listed again and no longer saved
    Driver<TFrmProjGCFBHT> again(f);
    // A second form reads the bill anew, so the deleted state comes from the database and not from
    // what the first form remembers.
    ASSERT_TRUE(again.form->dsMT.locate(QStringLiteral("MachID"), QStringLiteral("OP155-2")));
    EXPECT_TRUE(again.form->Deleted());
    EXPECT_EQ(again.save(), QStringLiteral("单据已删除，不能保存！"));
}

}  // namespace
