// The settlement windows headless: every bill, list and report opens from its menu action (never the
// placeholder) and a main path is driven through its widgets.
#include "contract_support.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Each test builds its own Program, so sheet templates, rights, session and recorded message boxes
// start afresh and no test depends on another. The ContractFixture base is constructed first,
// which matters because the action module is bound to the session while members are initialised.
// The two helpers split by how a window lives: modal() drives it through a callback and has it
// closed afterwards, while child() hands back a window that the caller must delete.
struct Program : ContractFixture {
    core::ActionModule module{session};
    Program() {
        // The templates go to disk under FormList/ before any action runs, one file per form spec,
        // named by the spec.
        for (const forms::FormSpec& spec : forms::SettlementFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        RegisterContractWindows();
        rights = allRights();
        // Both ids start empty, so no window opens with a labour bill or a subcontract already
        // carried in the session.
        session.Record().LabourBillID.clear();
        session.Record().SubcontractID.clear();
    }
    // A modal action: `drive` runs with the window once it shows, which is then closed.
    QString modal(const QString& action, const std::function<void(QWidget*)>& drive) {
        // The returned string is the class name of the window that opened, which callers compare
        // with the class they expect.
        return RunModalAction(action, drive, &boxes, core::IDNO);
    }
    // A child action: the window it opened (kept by its class).
    QWidget* child(const QString& action, const QString& cls) {
        // The window does not block, so events are pumped once to let queued work finish before
        // the lookup by class. The result may be null, so callers assert on it before use.
        core::DMC_Operation()->execute(action);
        QApplication::processEvents();
        return core::FormRef(cls).data();
    }
};

}  // namespace

TEST(SettlementWindows, EveryBillActionOpensItsWindow) {
    Program p;
    // Ten of the twelve actions share one window class and the last two share another, so the
    // class name alone can't tell which action ran; the action is therefore printed with each
    // failure.
    const std::pair<const char*, const char*> actions[] = {{"actManWorkPayEx", "TFrmProjPayMentInfoEx"},
                                                           {"ActQBSF", "TFrmProjPayMentInfoEx"},
                                                           {"actManWorkPay", "TFrmProjPayMentInfoEx"},
                                                           {"act1lxgcsf", "TFrmProjPayMentInfoEx"},
                                                           {"ActRGFD", "TFrmProjPayMentInfoEx"},
                                                           {"ActGCJSD", "TFrmProjPayMentInfoEx"},
                                                           {"Actirgfzjd", "TFrmProjPayMentInfoEx"},
                                                           {"Actifcfzjd", "TFrmProjPayMentInfoEx"},
                                                           {"Actijxfzjd", "TFrmProjPayMentInfoEx"},
                                                           {"ActZZCZJ", "TFrmProjPayMentInfoEx"},
                                                           {"actFBJSD", "TFrmProjGCFB"},
                                                           {"Actfbjs", "TFrmProjGCFB"}};
    for (const auto& [action, cls] : actions) {
        // The flag starts false for each action and is set only inside the callback, so an action
        // that never shows a window fails here too, as does a window of another type, for which
        // qobject_cast gives null.
        bool real = false;
        const QString opened = p.modal(QString::fromLatin1(action),
                                       [&](QWidget* w) { real = qobject_cast<SettlementBillWindow*>(w) != nullptr; });
        EXPECT_EQ(opened, QString::fromLatin1(cls)) << action;
        EXPECT_TRUE(real) << action;
    }
}

TEST(SettlementWindows, MeasurementBillIsTypedAndSavedThroughTheWindow) {
    Program p;
    // A failed ASSERT inside this lambda leaves only the lambda. The test then carries on to the
    // database counts, which fail as well if nothing was saved.
    p.modal(QStringLiteral("actManWorkPayEx"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        EXPECT_EQ(form.Caption, QStringLiteral("班组工程收方"));
        ASSERT_NE(window->Widget(QStringLiteral("grp1")), nullptr);
        EXPECT_TRUE(window->Widget(QStringLiteral("grp1"))->isVisible());
        // The box is cleared first because the click on BtnInsert follows at once and must see it
        // off.
        form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        window->Click(QStringLiteral("BtnInsert"));
        SheetCells c{form};
        ASSERT_TRUE(c.header("M_ProjGroupName", QStringLiteral("砌筑班组")));
        ASSERT_TRUE(c.header("M_CGComID", QStringLiteral("CG004")));
        ASSERT_TRUE(c.header("M_ProjGroupID", QStringLiteral("BZ003")));
        ASSERT_TRUE(c.header("M_sMemo", QStringLiteral("窗口收方")));
        // Besides the typed header cells, the sheet keeps its own company and team ids. They are
        // set here by hand to the same codes as the cells, standing in for a pick from a list.
        form.Sheet().CounterpartyID = QStringLiteral("CG004");
        form.Sheet().TeamID = QStringLiteral("BZ003");
        // Detail cells are addressed by column name and row number. No amount is typed, and none
        // is checked below.
        ASSERT_TRUE(c.type("N_SubProjName", 1, QStringLiteral("土方开挖")));
        ASSERT_TRUE(c.type("N_SubProjID", 1, QStringLiteral("QDBH-001")));
        ASSERT_TRUE(c.type("N_Total", 1, QStringLiteral("20")));
        ASSERT_TRUE(c.type("N_Price", 1, QStringLiteral("115")));
        // The action is found by its caption, so renaming the button makes this lookup return
        // null.
        QAction* save = window->SheetPart()->Action(QStringLiteral("保存"));
        ASSERT_NE(save, nullptr);
        save->trigger();
        // Events are pumped while the window still exists, since it is closed once the lambda
        // returns.
        QApplication::processEvents();
    });
    // The memo typed above is the key that finds the saved bill, so it must stay unique among the
    // bills in the test data.
    EXPECT_EQ(p.count(QStringLiteral("select count(*) from oper009 where sMemo='窗口收方' and OperType=1 and ProjGroupID='BZ003'")), 1);
    // Saving one bill must also produce exactly one row of type 6 that points back to it through
    // SourceID. If the bill is missing, the inner select yields null, nothing matches and the
    // count is 0.
    EXPECT_EQ(p.count(QStringLiteral("select count(*) from oper009 a where OperType=6 and SourceID=(select MachID from oper009 where "
                                     "sMemo='窗口收方' and OperType=1)")),
              1);
}

TEST(SettlementWindows, RatioBoxDropsLettersAndPickNeedsATeam) {
    Program p;
    p.modal(QStringLiteral("ActRGFD"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("Edit1")));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("80"));
        edit->setFocus();
        // The box starts at 80 and the keys go in at the end. The letter is dropped and the digit
        // kept, giving 805; had the letter passed, the text would be 80A5. The result also shows
        // that typing sets no upper limit of 100.
        QTest::keyClick(edit, Qt::Key_A);
        QTest::keyClick(edit, Qt::Key_5);
        EXPECT_EQ(edit->text(), QStringLiteral("805"));
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        window->Click(QStringLiteral("BtnInsert"));
        // Emptying the company id is what provokes the refusal checked below.
        form.Sheet().CounterpartyID.clear();
        SheetCells c{form};
        form.Sheet().CellEx().moveToCell(c.col("N_SubProjName"), c.row(1));
        // Boxes recorded so far are dropped just before the click, so the text read afterwards can
        // only come from the pick.
        p.boxes.shown.clear();
        // Emitting the grid's signal stands in for a mouse click on the cell button. The cursor
        // was moved to the same cell first, so handler and grid agree on the position.
        emit form.Sheet().CellEx().OnButtonCellClicked(c.col("N_SubProjName"), c.row(1));
        QApplication::processEvents();
        EXPECT_EQ(p.lastText(), QStringLiteral("系统提示: 请先选择劳务单位和班组!"));
    });
}

TEST(SettlementWindows, ListsAndReportsOpenFromTheirActions) {
    Program p;
    const std::pair<const char*, const char*> actions[] = {{"ActZJDlist", "TFrmProjPayMentList"},
                                                           {"ActFBDList", "TFrmFBDList"},
                                                           {"actFBDetail", "TFrmRepPayMentDetail"},
                                                           {"actRepPaymentTotalSub", "TFrmRepPaymentTotalSub"},
                                                           {"actRepPayMentDetailEx", "TFrmRepPayMentDetailEx"}};
    for (const auto& [action, cls] : actions) {
        QWidget* w = p.child(QString::fromLatin1(action), QString::fromLatin1(cls));
        ASSERT_NE(w, nullptr) << action;
        EXPECT_EQ(w->property("windowClass").toString(), QString::fromLatin1(cls)) << action;
        // The class name is only a property on the widget, so the cast is the check that a real
        // window was built.
        EXPECT_NE(qobject_cast<framework::AncestorWindow*>(w), nullptr) << action;
        delete w;
    }
}

TEST(SettlementWindows, LabourListTabsAndQuotedBoxes) {
    Program p;
    QWidget* w = p.child(QStringLiteral("ActZJDlist"), QStringLiteral("TFrmProjPayMentList"));
    auto* window = qobject_cast<SettlementListWindow*>(w);
    ASSERT_NE(window, nullptr);
    // The window is shown explicitly because a child widget reports isVisible() as true only when
    // its parents are visible too, and the count label is checked that way below.
    window->show();
    QApplication::processEvents();
    auto& form = window->FormAs<TFrmProjPayMentList>();
    QStringList called;
    // The handler only notes the action name, so the double-click at the end can be checked
    // without a bill window opening.
    form.CallHandler = [&](const QString& a, const std::vector<core::RunSet>&) { called << a; };
    // the blank tab 0 is not shown; the four kinds carry their captions
    EXPECT_FALSE(window->Tabs()->isTabVisible(0));
    EXPECT_FALSE(window->Tabs()->isTabEnabled(0));
    for (int t = 1; t <= 4; ++t) EXPECT_TRUE(window->Tabs()->isTabVisible(t)) << t;
    EXPECT_EQ(window->Tabs()->tabText(1), QStringLiteral("清包单据"));
    EXPECT_EQ(window->Tabs()->tabText(4), QStringLiteral("机械费单据"));
    // Switching the tab reloads the list, and all the checks that follow rely on tab 4 staying
    // current.
    window->Tabs()->setCurrentIndex(4);
    QApplication::processEvents();
    EXPECT_EQ(form.CdsMaster.recordCount(), 1);  // the machinery bill
    // the columns in their order, "合  计" under the number and the amounts summed
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    // Only visible columns are collected, in grid order, so a column that is moved, hidden or
    // newly shown breaks the comparison.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) titles << grid->gridColumnField(c)->displayLabel();
    EXPECT_EQ(titles, (QStringList{"序号", "审核", "合同号", "项目名称", "流水号", "年", "月", "结算日", "劳务单位", "班组名称", "班组长",
                                   "总金额", "含税总金额", "项目负责人", "单据类型", "操作日期", "往来单位编号", "班组编号"}));
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("BillNO"))), QStringLiteral("合  计"));
    // With a single bill listed, each footer sum equals that bill's own amount, here 2400 both
    // with and without tax.
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("zje"))), QStringLiteral("2400"));
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("taxzje"))), QStringLiteral("2400"));
    // The column number comes from the data model but is used on the grid's model, so both must
    // number their columns alike. The cell shows a readable kind, worded differently from the tab
    // caption.
    EXPECT_EQ(grid->model()->index(0, grid->dataModel()->columnOf(QStringLiteral("sType"))).data().toString(), QStringLiteral("机械单"));
    // the count label says how many bills are listed
    auto* total = qobject_cast<QLabel*>(window->Widget(QStringLiteral("lblTotal")));
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->isVisible());
    EXPECT_EQ(total->text(), QStringLiteral("已列出1条;共1条"));
    auto* team = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("edt4")));
    ASSERT_NE(team, nullptr);
    team->setText(QStringLiteral("砌'筑"));
    // setText() does not emit textEdited, so the signal is sent by hand to carry the text into the
    // form's controls, as typing would.
    emit team->textEdited(team->text());
    EXPECT_EQ(form.Controls.text(QStringLiteral("edt4")), QStringLiteral("砌'筑"));
    EXPECT_TRUE(form.Controls.visible(QStringLiteral("btnQryEx")));

    window->Click(QStringLiteral("btnQryEx"));
    // The control keeps the quote as typed, and it is doubled only when the SQL is built: 砌'筑
    // becomes '%砌''筑%', so the quote can't end the literal early.
    EXPECT_TRUE(form.LastSql.contains(QStringLiteral("'%砌''筑%'"))) << form.LastSql.toStdString();
    // The filter is emptied and the query run again so that the machinery bill is back in the list
    // before the double-click acts on it.
    team->setText(QString());
    emit team->textEdited(QString());
    window->Click(QStringLiteral("btnQryEx"));
    form.DBGEHMasterDblClick();
    // One double-click makes exactly one call, to the action that belongs to machinery bills.
    EXPECT_EQ(called, QStringList{QStringLiteral("Actijxfzjd")});
    delete w;
}

TEST(SettlementWindows, ReportTabsRunTheirQueries) {
    Program p;
    QWidget* w = p.child(QStringLiteral("actRepPaymentTotalSub"), QStringLiteral("TFrmRepPaymentTotalSub"));
    auto* window = qobject_cast<SettlementReportWindow*>(w);
    ASSERT_NE(window, nullptr);
    auto& form = window->FormAs<TFrmRepPaymentTotalSub>();
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tbc1"));
    ASSERT_NE(tabs, nullptr);
    // A tab bar signals only a real change of index, so this works because the report does not
    // open on tab 2. The query for this tab ends in 302.
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(form.LastSql.endsWith(QStringLiteral(",302")));
    EXPECT_EQ(form.CdsMaster.recordCount(), 1);
    delete w;
}

TEST(SettlementWindows, TeamSummariesOpenFromTheirActions) {
    Program p;
    // Three actions share a window class and differ in the query they run, so the end of the SQL
    // is compared as well as the class.
    const std::pair<const char*, const char*> actions[] = {{"Action5", "TFrmRepGCFBTJ"},
                                                           {"ActiQBSFHZ", "TFrmRepGCFBTJ"},
                                                           {"ActFBTJ", "TFrmRepGCFBTJ"},
                                                           {"actRepGCFBTJrgfx", "TFrmRepGCFBTJrgfx"}};
    for (const auto& [action, cls] : actions) {
        QWidget* w = p.child(QString::fromLatin1(action), QString::fromLatin1(cls));
        ASSERT_NE(w, nullptr) << action;
        auto* window = qobject_cast<SettlementReportWindow*>(w);
        ASSERT_NE(window, nullptr) << action;
        // The common type SettlementReport is used because forms of two classes pass through this
        // loop.
        auto& rep = window->FormAs<SettlementReport>();
        // Opening the window already runs the query, so no click is needed. ActFBTJ ends in 5,
        // Action5 and ActiQBSFHZ in 6; the fourth action is checked only for its window.
        if (QString::fromLatin1(action) != QLatin1String("actRepGCFBTJrgfx"))
            EXPECT_TRUE(
                rep.LastSql.endsWith(QString::fromLatin1(action) == QLatin1String("ActFBTJ") ? QStringLiteral(",5") : QStringLiteral(",6")))
                << action;
        // Deleting the window matters here: the next action may use the same class, and the lookup
        // by class must find the new window, not this one.
        delete w;
    }
}
