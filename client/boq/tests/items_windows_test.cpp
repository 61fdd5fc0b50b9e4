// The budget tree, the item windows and the monthly window headless, each opened from its menu
// action as the running client does, over the demo database in process.
#include "binder_support.h"
#include "boq_windows_support.h"
#include "test_helpers.h"

#include "veltrane/boq/monthly.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Walks the whole tree, children included, and returns the first item whose text in the column
// matches exactly, or null. The callers assert on the result before using it. The item still
// belongs to the tree.
QTreeWidgetItem* itemWithText(QTreeWidget* tree, int column, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(column) == text) return *it;
    return nullptr;
}

// Drives the same budget tree as a user would, through the widgets, and checks that the tree
// items, the model's data set and the pages stay in step.
TEST(BoqItemWindows, BudgetTreeReplacesThePagesAndEditsCells) {
    Windows f;
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("Actdrhyqdjj"), [&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        auto* pager = w.findChild<QTabWidget*>(QStringLiteral("AdvOfficePager1"));
        // the bill items' rows hold two lines of text
        auto* bills = qobject_cast<framework::TDBGridEhEx*>(w.Widget(QStringLiteral("DBGridEhEx1")));
        ASSERT_NE(bills, nullptr);
        EXPECT_TRUE(bills->wordWrap());
        // The height is two lines of the grid's own font plus 6 pixels. With a line spacing of 15,
        // for example, it is 2 * 15 + 6 = 36, so the check holds for whatever font the platform
        // gives.
        EXPECT_EQ(bills->gridRowHeight(), 2 * bills->fontMetrics().lineSpacing() + 6);
        pager->setCurrentIndex(1);  // the quota lines whole
        pager->setCurrentIndex(2);
        pager->setCurrentIndex(0);
        // The button is a switch. The first press hides the pages and shows the tree, and its
        // caption then names the way back; the second press further down undoes this.
        w.Click(QStringLiteral("Btnyss"));
        auto* tree = w.findChild<QTreeWidget*>(QStringLiteral("TreeList"));
        ASSERT_NE(tree, nullptr);
        EXPECT_FALSE(tree->isHidden());
        EXPECT_TRUE(pager->isHidden());
        EXPECT_EQ(qobject_cast<QPushButton*>(w.Widget(QStringLiteral("Btnyss")))->text(), QStringLiteral("清单表"));
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        EXPECT_EQ(tree->topLevelItem(0)->text(TreeCell::Label), QStringLiteral("项1"));
        auto* expand = qobject_cast<QCheckBox*>(w.Widget(QStringLiteral("CheckBox2")));
        ASSERT_NE(expand, nullptr);
        expand->setChecked(true);
        EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
        // a quantity typed into the brick wall scales its quota line
        QTreeWidgetItem* wall = itemWithText(tree, TreeCell::BillCode, QStringLiteral("010401003"));
        ASSERT_NE(wall, nullptr);
        ASSERT_EQ(wall->childCount(), 1);
        // Setting the text of an item stands for typing into the cell: it raises the tree's change
        // signal, and the edit reaches the model from there. The quota line takes a tenth of the
        // new quantity, 43 to 4.3.
        wall->setText(TreeCell::Qty, QStringLiteral("43"));
        EXPECT_EQ(wall->child(0)->text(TreeCell::Qty), QStringLiteral("4.3"));
        // The figure must be in the data set as well as on the screen, since a save takes it from
        // there. Locating moves the data set to the line before its field is read.
        ASSERT_TRUE(m.Quotas.locate(QStringLiteral("StandardNO"), QStringLiteral("A3-8")));
        EXPECT_DOUBLE_EQ(m.Quotas.fieldByName(QStringLiteral("ysl")).asFloat(), 4.3);
        // a text that is no number: the message, the text kept
        wall->setText(TreeCell::Price, QStringLiteral("abc"));
        EXPECT_TRUE(f.lastText().contains(QStringLiteral("不是数字"))) << f.lastText().toStdString();
        EXPECT_EQ(wall->text(TreeCell::Price), QStringLiteral("abc"));
        // "删除项次" on the focused node
        tree->setCurrentItem(tree->topLevelItem(0));
        // The button deletes the current node, so the current item is set first. Three top nodes
        // become two.
        w.Click(QStringLiteral("NDel"));
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        Shot(w, "budget-tree");
        w.Click(QStringLiteral("Btnyss"));
        EXPECT_TRUE(tree->isHidden());
        EXPECT_FALSE(pager->isHidden());
        m.BtnRollClick();
        // Queued for the question about unsaved changes when the window closes after this
        // callback; No leaves the demo data as it was.
        f.boxes.answers = {core::IDNO};
    });
}

TEST(BoqItemWindows, CostPlanItemsPageTickAndStayInDirectoryMode) {
    Windows f;
    // the session's project list
    f.subProjHooks.projectName = [](const QString& id) {
        return id == QLatin1String("01002G") ? QStringLiteral("滨河花园住宅工程") : QString();
    };
    // The window takes its project from the session record when it opens, so the record is filled
    // in before the action runs.
    f.session.Record().ProjID = QStringLiteral("01002G");
    f.openFromAction<TFrmSubProjQD>(QStringLiteral("AcSubProjQD"), [&](TFrmSubProjQD& w) {
        SubProjItemsModel& m = w.Model();
        // Opened from the menu, the window has type 99, the directory mode. The picks in the tests
        // below set type "1" instead, and there a double click or the OK button can end the window
        // with a choice.
        EXPECT_EQ(m.TheType, QStringLiteral("99"));
        framework::PickTree* tree = w.Tree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->topLevelItemCount(), 50);
        EXPECT_EQ(tree->topLevelItem(0)->text(3), QStringLiteral("CP001-001"));
        // "单位工程" shows the unit project's name
        EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("单位工程"));
        // The cell holds the name that the hook above returns for 01002G, not the project's code.
        EXPECT_EQ(tree->topLevelItem(0)->text(2), QStringLiteral("滨河花园住宅工程"));
        EXPECT_TRUE(w.Widget(QStringLiteral("lblTotal")) != nullptr);
        // a double click ticks and leaves the window open
        tree->setCurrentItem(tree->topLevelItem(2));
        w.NodeDoubleClicked();
        EXPECT_EQ(core::NodeCheckState(tree->topLevelItem(2)), 1);
        // A modal result of 0 means that nothing has been chosen. In directory mode a double click
        // may change the tick but must not end the window.
        EXPECT_EQ(m.ModalResult, 0);
        EXPECT_TRUE(w.isVisible());
        w.Click(QStringLiteral("btnNextPage"));
        // The next page replaces the first one: 60 items less the 50 already shown leave 10 nodes.
        EXPECT_EQ(tree->topLevelItemCount(), 10);
        Shot(w, "cost-plan-items");
    });
}

TEST(BoqItemWindows, CostPlanItemsHandTheTickedNodesInOrder) {
    Windows f;
    f.session.Record().ProjID = QStringLiteral("01002G");
    core::RunVars().TheType = "1";
    // Index i is item i + 1, so the ticks {5, 1, 3} stand for 006, 002 and 004. They come back
    // sorted by their place in the tree.
    const auto [result, codes] = PickCostPlanItems(f.env.context.PickWindows(), {5, 1, 3});
    EXPECT_EQ(result, framework::kPickOk);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("CP001-002"), QStringLiteral("CP001-004"), QStringLiteral("CP001-006")}));
    // unsaved changes refuse the pick: the window stays open
    framework::PickWindow* pick = f.env.context.PickWindows().Open(QStringLiteral("TFrmSubProjQD"));
    auto* w = dynamic_cast<TFrmSubProjQD*>(pick);
    ASSERT_NE(w, nullptr);
    // The hook runs once the modal window is up, and it has to close the window itself, or
    // ShowModal would not return.
    core::SetModalShowHook([&](QWidget*) {
        ASSERT_TRUE(w->Model().SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("CP001-003")));  // not audited
        w->Model().SubProjName.edit();
        w->Model().SubProjName.fieldByName(QStringLiteral("kzl")).setAsFloat(99);
        // Posting moves the change into the data set but doesn't send it to the server. This is
        // the unsaved state in which the OK button must refuse.
        w->Model().SubProjName.post();
        w->Click(QStringLiteral("btnOK"));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(f.lastText(), QStringLiteral("系统提示: 数据未保存，不能选用！"));
        // The answer has to be waiting before the window is closed, because the question comes up
        // during the close.
        f.boxes.answers = {core::IDNO};  // closed without saving
        veltrane::testsupport::CloseShown(w);
    });
    // A window that was closed without a choice returns 0 and not kPickOk.
    EXPECT_EQ(pick->ShowModal(), 0);
    core::SetModalShowHook(nullptr);
    // Freed only here, since the hook and the checks above still work on the window through w and
    // pick.
    f.env.context.PickWindows().Free(QStringLiteral("TFrmSubProjQD"));
}

// The framework's row pick of a sheet (PickSubProjRows) over the real window: one sheet row per
// ticked item, in node order, from the current row on.
TEST(BoqItemWindows, CostPlanItemsPickedIntoASampleSheet) {
    Windows f;
    framework::test::BillFixture sheet;
    sheet.show();
    f.session.Record().ProjID = QStringLiteral("01002G");
    core::RunVars().TheType = "1";
    const int c = sheet.col("N_MaterialName");
    ASSERT_EQ(c, 4);
    // Gives the sample sheet a column for item names by laying the name on its material column,
    // number 4. The pick finds its target through this name.
    sheet.ga().defineName(QStringLiteral("N_SubProjName"), c, sheet.binder->FieldRow, 0);
    // The current cell decides where the picked rows begin, here the first row of the sheet.
    sheet.ga().moveToCell(c, sheet.row(1));
    core::SetModalShowHook([&](QWidget* window) {
        auto* w = qobject_cast<TFrmSubProjQD*>(window);
        ASSERT_NE(w, nullptr);
        // Nodes 4, 0 and 2 are ticked in mixed order. Sorted by node they are items 001, 003 and
        // 005, which must fill sheet rows 1, 2 and 3 without gaps.
        for (int i : {4, 0, 2}) w->Tree()->toggleCheck(w->Tree()->topLevelItem(i));
        w->Click(QStringLiteral("btnOK"));
    });
    EXPECT_TRUE(sheet.binder->PickSubProjRows(-1));
    // The hook must not stay installed, or it would act on the next modal window of another test.
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(sheet.cell("N_SubProjName", sheet.row(1)), QStringLiteral("人工项目001"));
    EXPECT_EQ(sheet.cell("N_SubProjName", sheet.row(2)), QStringLiteral("人工项目003"));
    EXPECT_EQ(sheet.cell("N_SubProjName", sheet.row(3)), QStringLiteral("人工项目005"));
    EXPECT_FALSE(sheet.binder->Context.PickWindows().Exists(QStringLiteral("TFrmSubProjQD")));  // freed after the pick
}

// The unit and the kind of a cost plan item are chosen in the grid from their fixed lists.
TEST(BoqItemWindows, CostPlanItemsUnitAndKindFromTheirLists) {
    Windows f;
    f.session.Record().ProjID = QStringLiteral("01002G");
    f.openFromAction<TFrmSubProjQD>(QStringLiteral("AcSubProjQD"), [&](TFrmSubProjQD& w) {
        SubProjItemsModel& m = w.Model();
        w.show();
        // The cell editors are opened by key presses, which need a window that is really on the
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w.Widget(QStringLiteral("DBGridEhEx1")));
        ASSERT_NE(grid, nullptr);
        // Opens the editor of one cell, notes the entries of its list, chooses the last one and
        // commits it. It returns the entries, or an empty list if the cell has no list editor, so
        // a missing list fails in the caller's comparison.
        auto listAt = [&](const char* field) -> QStringList {
            m.SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("CP001-003"));  // not audited
            // The cell is found from the data set's current row and the field's name, so the test
            // doesn't depend on the order of the columns.
            const QModelIndex at = grid->model()->index(m.SubProjName.currentRow(),
                                                        grid->dataModel()->columnOf(QString::fromLatin1(field)));
            // The column may lie outside the visible part, so the cell is scrolled into view
            // before its editor is opened.
            static_cast<QTableView*>(grid)->scrollTo(at);
            grid->setCurrentIndex(at);
            QTest::keyClick(grid, Qt::Key_F2);
            // An open cell editor is a child of the grid's viewport, which is why the box is
            // searched for there.
            auto* box = grid->viewport()->findChild<QComboBox*>();
            if (!box) return {};
            QStringList values;
            for (int i = 0; i < box->count(); ++i) values << box->itemText(i);
            // The last entry is a value the checks can name: of the six units it is index 5, "个",
            // and of the four kinds index 3, "辅材".
            box->setCurrentIndex(values.size() - 1);
            QTest::keyClick(box, Qt::Key_Return);
            QApplication::processEvents();  // the editor commits on the next turn of the event loop
            // The closed editor is deleted later by an event. Delivering that event now makes sure
            // that the next call finds its own box and not the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return values;
        };
        EXPECT_EQ(listAt("TheUnit"), (QStringList{QStringLiteral("M3"), QStringLiteral("M2"), QStringLiteral("M"), QStringLiteral("t"),
                                                  QStringLiteral("工日"), QStringLiteral("个")}));
        // The record is looked up again, so the check doesn't rely on where the commit left the
        // current row.
        ASSERT_TRUE(m.SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("CP001-003")));
        EXPECT_EQ(m.SubProjName.fieldByName(QStringLiteral("TheUnit")).asString(), QStringLiteral("个"));
        EXPECT_EQ(listAt("jsType"),
                  (QStringList{QStringLiteral("人工"), QStringLiteral("分包"), QStringLiteral("材料"), QStringLiteral("辅材")}));
        ASSERT_TRUE(m.SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("CP001-003")));
        EXPECT_EQ(m.SubProjName.fieldByName(QStringLiteral("jsType")).asString(), QStringLiteral("辅材"));
        f.boxes.answers = {core::IDNO};  // closed without saving
    });
}

// A text typed into a query box of the cost plan items joins the box's list at the query, is kept
// in "Client.ini" and is the box's list again in the next window.
TEST(BoqItemWindows, CostPlanItemsQueryTextKeptAsTheBoxsHistory) {
    Windows f;
    f.session.Record().ProjID = QStringLiteral("01002G");
    f.openFromAction<TFrmSubProjQD>(QStringLiteral("AcSubProjQD"), [&](TFrmSubProjQD& w) {
        w.show();
        auto* name = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("edt2")));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->count(), 0);  // nothing stored yet
        name->lineEdit()->setFocus();
        // Text is entered here as an input method does it: first a composition, "rengong", which
        // is not yet part of the box's text, then the committed characters. The query and the
        // history must see only the committed text.
        QInputMethodEvent preedit(QStringLiteral("rengong"), {});
        QApplication::sendEvent(name->lineEdit(), &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("人工项目01"));
        QApplication::sendEvent(name->lineEdit(), &commit);
        QTest::mouseClick(qobject_cast<QPushButton*>(w.Widget(QStringLiteral("Btnbtn1"))), Qt::LeftButton);
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 10);  // 人工项目010 to 人工项目019
        // The query itself adds the text to the list; the window need not be closed for it.
        ASSERT_EQ(name->count(), 1);
        EXPECT_EQ(name->itemText(0), QStringLiteral("人工项目01"));
    });
    // The history is stored under the window's name and the box's name, so the same box name in
    // another window has a list of its own.
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmSubProjQD"), QStringLiteral("edt2"), false),
              QStringList{QStringLiteral("人工项目01")});
    // the fixed list of kinds keeps no history
    EXPECT_TRUE(core::ClientSettings().comboHistory(QStringLiteral("FrmSubProjQD"), QStringLiteral("ComboBox1"), false).isEmpty());
    f.openFromAction<TFrmSubProjQD>(QStringLiteral("AcSubProjQD"), [&](TFrmSubProjQD& w) {
        auto* name = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("edt2")));
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(name->count(), 1);
        EXPECT_EQ(name->itemText(0), QStringLiteral("人工项目01"));
        // The old text is offered in the list but not filled in. Otherwise the new window would
        // open already filtered, with 10 items and not the full page of 50.
        EXPECT_EQ(name->currentText(), QString());
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 50);  // the box empty: every labour item, a page of 50
        auto* kind = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("ComboBox1")));
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->count(), 5);
    });
}

// The same for the enterprise-quota quantities: the code typed is the box's list in the next window.
TEST(BoqItemWindows, EnterpriseQuotaQueryTextKeptAsTheBoxsHistory) {
    Windows f;
    f.session.Record().ProjID = QStringLiteral("01001G");
    f.openFromAction<TFrmSubProjQYDE>(QStringLiteral("ActQYDE"), [&](TFrmSubProjQYDE& w) {
        w.show();
        auto* code = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("edt1")));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->count(), 0);
        code->lineEdit()->setFocus();
        QTest::keyClicks(code->lineEdit(), QStringLiteral("A010401003"));
        QTest::mouseClick(qobject_cast<QPushButton*>(w.Widget(QStringLiteral("Btnbtn1"))), Qt::LeftButton);
        // The typed code goes into the command as its fourth argument. With the box empty that
        // argument is an empty string, as the next test shows.
        EXPECT_EQ(w.Model().SubProjName.commandText(), QStringLiteral("Exec GetCtlCost '01','01001G','%','A010401003','',25"));
        // The code narrows the tree to its one item; the unfiltered window below shows three.
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 1);
        ASSERT_EQ(code->count(), 1);
        EXPECT_EQ(code->itemText(0), QStringLiteral("A010401003"));
    });
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmSubProjQYDE"), QStringLiteral("edt1"), false),
              QStringList{QStringLiteral("A010401003")});
    f.openFromAction<TFrmSubProjQYDE>(QStringLiteral("ActQYDE"), [&](TFrmSubProjQYDE& w) {
        auto* code = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("edt1")));
        ASSERT_NE(code, nullptr);
        ASSERT_EQ(code->count(), 1);
        EXPECT_EQ(code->itemText(0), QStringLiteral("A010401003"));
        // As with the cost plan items, the remembered code must not act as a filter in the new
        // window, so all three top nodes are back.
        EXPECT_EQ(code->currentText(), QString());
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 3);
    });
}

TEST(BoqItemWindows, EnterpriseQuotaTreeAndVariationBills) {
    Windows f;
    f.session.Record().ProjID = QStringLiteral("01001G");
    f.openFromAction<TFrmSubProjQYDE>(QStringLiteral("ActQYDE"), [&](TFrmSubProjQYDE& w) {
        SubProjQuotaModel& m = w.Model();
        // Opened from the menu with no search text, the command carries the session's project and
        // two empty search arguments.
        EXPECT_EQ(m.SubProjName.commandText(), QStringLiteral("Exec GetCtlCost '01','01001G','%','','',25"));
        framework::PickTree* tree = w.Tree();
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        QTreeWidgetItem* wall = itemWithText(tree, 3, QStringLiteral("A010401003"));
        ASSERT_NE(wall, nullptr);
        ASSERT_EQ(wall->childCount(), 1);
        // The wall has one child, which has one child in turn, so the tree is built at least three
        // levels deep.
        EXPECT_EQ(wall->child(0)->childCount(), 1);
        EXPECT_EQ(wall->text(10), QStringLiteral("65"));  // syl
        // The signal is sent by hand in place of a mouse click. The click is what brings up the
        // button for the variation bills, so it has to come before the button is pressed.
        emit tree->itemClicked(wall, 1);
        EXPECT_TRUE(m.Controls.visible(QStringLiteral("BtnLookBG")));
        w.Click(QStringLiteral("BtnLookBG"));
        EXPECT_TRUE(m.Controls.visible(QStringLiteral("Panel1")));
        EXPECT_EQ(m.BG001.recordCount(), 2);
        // the bills' columns, titled and in their order, and the sum of their amounts
        auto* bills = qobject_cast<framework::TDBGridEhEx*>(w.Widget(QStringLiteral("DBGridEhEx1")));
        ASSERT_NE(bills, nullptr);
        QApplication::processEvents();  // the grid shows the fields again on the next turn of the event loop
        QStringList titles;
        // Hidden columns are left out, so the list holds the titles as the user sees them, from
        // left to right.
        for (int column = 0; column < bills->gridColumnCount(); ++column)
            if (bills->gridColumnVisible(column)) titles << bills->gridColumnTitle(column);
        EXPECT_EQ(titles, (QStringList{QStringLiteral("序号"), QStringLiteral("审核"), QStringLiteral("流水号"), QStringLiteral("年"),
                                       QStringLiteral("月"), QStringLiteral("变更类型"), QStringLiteral("变更金额")}));
        // The footer carries its label under the serial number and the sum under the amount. Both
        // columns are found by field name, so their position doesn't matter.
        EXPECT_EQ(bills->footerText(bills->gridColumnOf(QStringLiteral("BillNO"))), QStringLiteral("合  计"));
        EXPECT_EQ(bills->footerText(bills->gridColumnOf(QStringLiteral("TotalMoney"))), QStringLiteral("42000"));
        // the directory: a double click ticks and stays
        tree->setCurrentItem(wall);
        w.NodeDoubleClicked();
        // The tick is set while the modal result stays 0: the same double click that makes a
        // choice in the pick below only marks the node here.
        EXPECT_EQ(core::NodeCheckState(wall), 1);
        EXPECT_EQ(m.ModalResult, 0);
        Shot(w, "enterprise-quota");
    });
}

// Follows the steps of a calling sheet: open the window by its class name, hand over the project,
// run the query, show the window and read the chosen row from its data set.
TEST(BoqItemWindows, EnterpriseQuotaPickAsTheItemPickCallsIt) {
    Windows f;
    core::RunVars().TheType = "1";
    framework::PickWindow* pick = f.env.context.PickWindows().Open(QStringLiteral("TFrmSubProjQYDE"));
    ASSERT_NE(pick, nullptr);
    // Opening alone does not fix which items are listed. The project and the company are set
    // first, and "Query" then reads the items for them.
    pick->SetValue(QStringLiteral("ProjID"), QStringLiteral("0101C001G"));
    f.session.Record().ComID = QStringLiteral("0101C");
    pick->Run(QStringLiteral("Query"));
    auto* w = dynamic_cast<TFrmSubProjQYDE*>(pick);
    ASSERT_NE(w, nullptr);
    core::SetModalShowHook([&](QWidget*) {
        QTreeWidgetItem* wall = itemWithText(w->Tree(), 3, QStringLiteral("C010401003"));
        ASSERT_NE(wall, nullptr);
        w->Tree()->setCurrentItem(wall);
        // In pick mode the double click ends the window, so the hook needs no OK button and
        // ShowModal returns.
        w->NodeDoubleClicked();  // audited: ticked and chosen
    });
    EXPECT_EQ(pick->ShowModal(), framework::kPickOk);
    core::SetModalShowHook(nullptr);
    // The result is the current row of the data set, which must be the node that was
    // double-clicked. It is read before the window is freed.
    EXPECT_EQ(pick->DataSet()->fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("C010401003"));
    f.env.context.PickWindows().Free(QStringLiteral("TFrmSubProjQYDE"));
}

TEST(BoqItemWindows, MonthlyWindowsOpenOnTheirTypeAndMonth) {
    // The last evening of a year: the windows open on its year and month, where the demo's rows of
    // this month lie.
    Windows f(QDateTime(QDate(2024, 12, 31), QTime(23, 30)));
    f.installEnvironment();
    // A menu action with the caption and the record type its window must have. Both actions open
    // the same window class, so the type is what keeps their rows apart.
    struct Case {
        const char *action, *caption;
        int type;
    } cases[] = {{"Actidrqdj", "对外预算清单", 5}, {"Actdrqdnb", "月度计划", 6}};
    for (const Case& c : cases) {
        f.openFromAction<TFrmDRHYQDJJMonthEx>(QString::fromLatin1(c.action), [&](TFrmDRHYQDJJMonthEx& w) {
            MonthlyImportModel& m = w.Model();
            EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(m.RecordType(), c.type);
            auto* year = qobject_cast<QComboBox*>(w.Widget(QStringLiteral("EdtYear")));
            ASSERT_NE(year, nullptr);
            EXPECT_EQ(year->currentText(), QStringLiteral("2024"));
            // Year and month come from the test's clock, set to 31 December 2024, 23:30. Half an
            // hour later both would differ, so a window that read the real time would fail here.
            EXPECT_EQ(m.Month(), 12);
            EXPECT_EQ(m.Bills.recordCount(), 3) << c.action;
            // Reads the type of each row by its index, without moving the current record. A count
            // of 3 alone would not show that the rows belong to the right type.
            for (int r = 0; r < m.Bills.rowsShown(); ++r)
                EXPECT_EQ(m.Bills.valueAt(r, m.Bills.fieldByName(QStringLiteral("iType")).index()).toInt(), c.type);
            // Querying again with the boxes untouched must give the same three rows, which shows
            // that the first load used the period on display.
            w.Click(QStringLiteral("Btnbtn1"));
            EXPECT_EQ(m.Bills.recordCount(), 3);
            Shot(w, "monthly");
        });
    }
}

}  // namespace
