// The contract windows headless (offscreen, or under Xvfb for pictures): each opens from its menu
// action through the action list and the window registry, never as the placeholder, and a main
// path is driven through its widgets. With CONTRACT_SHOTS set to a folder, every window is saved
// there as a picture.
#include "contract_support.h"
#include "common/contract_common.h"
#include "list/contract_list.h"
#include "person/contract_person.h"
#include "sheet/contract_sheet.h"
#include "change/contract_change.h"
#include "records/contract_records.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// The folder is read from the environment on each call, and an unset or empty variable makes this
// a no-op, so a normal run writes nothing. The results of mkpath and save are not checked:
// pictures are an aid and decide no test.
void shoot(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("CONTRACT_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Pending layout and paint events are handled first, so the picture shows the state after the
    // last click or tab change.
    QApplication::processEvents();
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The program's action list, the contract windows registered.
struct Program {
    // The module is a member, so it exists before the constructor body registers the windows. The
    // tests declare the Program after the fixture, so it is destroyed before the session it was
    // built from.
    core::ActionModule module;
    explicit Program(core::SessionStore& session) : module(session) { RegisterContractWindows(); }
    // Executes the action; `drive` runs with the modal window once it shows, which is then closed.
    QString run(const QString& action, const std::function<void(QWidget*)>& drive) { return RunModalAction(action, drive); }
};

// Finds the button by its object name and presses it as a user could. The ASSERT macros return
// from this helper only: after a failure the calling test is marked failed but runs on.
void clickButton(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    // click() also works on a hidden button, so visibility is checked first. Without this line a
    // button the user cannot reach would still pass.
    ASSERT_TRUE(b->isVisible()) << name;
    b->click();
    QApplication::processEvents();
}

}  // namespace

// Runs the whole table of actions through the same path as the menu and checks two things for
// each: the class name that the run reports and the real type of the widget that was shown.
TEST(ContractWindows, EveryContractActionOpensItsWindow) {
    ContractFixture fx;
    Program program{fx.session};
    // Each pair is an action name and the window class it has to open. Several actions share one
    // class, so a failure prints the action, which is what tells the rows apart.
    const std::pair<const char*, const char*> actions[] = {{"actContractConstructInfo", "TFrmContractInfoMD"},
                                                           {"actContractsubcontractInfo", "TFrmContractInfoMD"},
                                                           {"actContractMaterialTencInfo", "TFrmContractInfoMD"},
                                                           {"actContractEnquipmentInfo", "TFrmContractInfoMD"},
                                                           {"actcontractworkInfo", "TFrmContractInfoMD"},
                                                           {"actContractEnquipmentInstall", "TFrmContractInfoMD"},
                                                           {"actSGHTSR", "TFrmContractInfoMD"},
                                                           {"Action8", "TFrmContractInfoMD"},
                                                           {"actHTSBHT1", "TFrmContractInfoInstall"},
                                                           {"actHTSBHT2", "TFrmContractInfoInstall"},
                                                           {"actHTSBHT3", "TFrmContractInfoInstall"},
                                                           {"actAZFB", "TFrmContractInfoInstall"},
                                                           {"actzjjh", "TFrmContractInfoMD"},
                                                           {"actContractProjMgrInfo", "TFrmContractInfoSingle"},
                                                           {"actCBJHS", "TFrmContractInfoSingle"},
                                                           {"actCbjhbg", "TFrmContractInfoSingle"},
                                                           {"actSGZZFA", "TFrmContractInfoSingle"},
                                                           {"actContractStockInfo", "TFrmContractStockInfo"},
                                                           {"actContractExec", "TFrmContractExec"},
                                                           {"actHTExePerson", "TFrmContractPersonSet"}};
    for (const auto& [action, cls] : actions) {
        // Reset for each action and set only inside the callback, so an action that shows no
        // window at all also fails the check below.
        bool real = false;
        const QString opened = program.run(QString::fromLatin1(action), [&](QWidget* w) {
            // The class name alone would not prove that a real window was built; the cast to the
            // common window base does.
            real = qobject_cast<framework::AncestorWindow*>(w) != nullptr;
            shoot(w, QString::fromLatin1(action));
        });
        // EXPECT rather than ASSERT, so one broken action does not hide the results of those after
        // it.
        EXPECT_EQ(opened, QString::fromLatin1(cls)) << action;
        EXPECT_TRUE(real) << action;
    }
}

// Enters a contract header and one line, saves with the sheet's own action, then looks in the
// database after the window has closed. The database checks stand outside the callback because an
// ASSERT inside it leaves only the lambda.
TEST(ContractWindows, SubcontractIsTypedAndSavedThroughTheWindow) {
    ContractFixture fx;
    Program program{fx.session};
    program.run(QStringLiteral("actContractsubcontractInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        TFrmContractInfoMD& form = window->Contract();
        EXPECT_EQ(form.Caption, QStringLiteral("工程分包合同"));
        EXPECT_FALSE(window->Widget(QStringLiteral("pnlHTBox"))->isVisible());  // the term panel is hidden here
        // Set before the insert, because the click below acts at once on the state of the form.
        form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        clickButton(w, "BtnInsert");
        // Header cells go by M_ names, line cells by N_ names with a line number. Each call
        // reports whether the cell took the text, and a refusal ends the callback before anything
        // is saved.
        SheetCells c{form};
        ASSERT_TRUE(c.header("M_ContractName", QStringLiteral("窗口分包合同")));
        ASSERT_TRUE(c.header("M_CGComName", QStringLiteral("北京宏达劳务有限公司")));
        ASSERT_TRUE(c.header("M_CGComID", QStringLiteral("GYS001")));
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("50000")));
        ASSERT_TRUE(c.type("N_sName", 1, QStringLiteral("石材幕墙")));
        ASSERT_TRUE(c.type("N_Total", 1, QStringLiteral("100")));
        // The action is looked up by its caption, so renaming the tool bar button breaks this
        // step. The null check keeps trigger() from being called on nothing.
        QAction* save = window->SheetPart()->Action(QStringLiteral("保存"));
        ASSERT_NE(save, nullptr);
        save->trigger();
        QApplication::processEvents();
        shoot(w, QStringLiteral("subcontract-saved"));
    });
    // The number GCFB001 was not typed above, so finding it here also proves that the program
    // numbered the contract itself.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='窗口分包合同' and ContractNO='GCFB001'")), 1);
    // The line is reached through the ContractID of the header, so it counts only if both were
    // stored under the same contract.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0011 d, Doc001 c where d.ContractID=c.ContractID and "
                                      "c.ContractName='窗口分包合同' and d.sName='石材幕墙'")),
              1);
}

TEST(ContractWindows, InstallationContractShowsTermsAndExecutors) {
    ContractFixture fx;
    Program program{fx.session};
    // The window takes its contract from the session record, so this has to be set before the
    // action runs.
    fx.session.Record().ContractID = QStringLiteral("HT34-09");
    program.run(QStringLiteral("actHTSBHT1"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Widget(QStringLiteral("pnlHTBox"))->isVisible());
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btnOK"))->isVisible());
        QTabBar* tabs = window->TermTabs();
        ASSERT_EQ(tabs->count(), 5);
        // The first tab shows one term, the second tab one and the fourth both, so the record
        // count shows that a tab change really filters the dataset again.
        EXPECT_EQ(window->Contract().Doc0016.recordCount(), 1);
        tabs->setCurrentIndex(1);
        QApplication::processEvents();
        // The form keeps its own copy of the chosen tab; it has to follow the index of the tab
        // bar.
        EXPECT_EQ(window->Contract().PaymentTab, 1);
        EXPECT_EQ(window->Contract().Doc0016.recordCount(), 1);
        tabs->setCurrentIndex(3);
        QApplication::processEvents();
        EXPECT_EQ(window->Contract().Doc0016.recordCount(), 2);
        shoot(w, QStringLiteral("installation-terms"));
    });
}

TEST(ContractWindows, InstallationTermsPickTheirKindAndSumTheirAmounts) {
    ContractFixture fx;
    Program program{fx.session};
    fx.session.Record().ContractID = QStringLiteral("HT34-09");
    // Called directly because Program::run passes on only the action and the callback. This test
    // also hands over fx.boxes and core::IDNO, and it ends with a changed term that is not saved.
    RunModalAction(
        QStringLiteral("actHTSBHT1"),
        [&](QWidget* w) {
            auto* window = qobject_cast<ContractSheetWindow*>(w);
            ASSERT_NE(window, nullptr);
            auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGridEhEx2")));
            ASSERT_NE(grid, nullptr);
            window->TermTabs()->setCurrentIndex(3);  // every term
            QApplication::processEvents();
            // The two rows are a precondition for the sums below and for the cell indexes in row
            // 0.
            ASSERT_EQ(grid->model()->rowCount(), 2);
            // the amounts (192,000 + 416,000) and the deductions summed under their columns
            EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("TotalMoney"))), QStringLiteral("608000"));
            // Footers are addressed by grid column, found with gridColumnOf, while the cells
            // further down use model columns from columnOf. The two numberings must not be mixed.
            EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("decPay"))), QStringLiteral("0"));
            window->TermTabs()->setCurrentIndex(0);  // the advance payment only
            QApplication::processEvents();
            // With one of the two rows left, the footer drops from 608000 to 192000, so the sum
            // follows the filter and is not kept from the earlier tab.
            EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("TotalMoney"))), QStringLiteral("192000"));
            window->TermTabs()->setCurrentIndex(3);  // every term again: a changed kind stays in view
            QApplication::processEvents();
            auto* model = grid->dataModel();
            // Opens the drop-down list of a cell with real mouse events and returns it, or null if
            // no list appeared, which is why callers assert the result before using it.
            auto openList = [&](const QModelIndex& at) -> QComboBox* {
                // Objects released with deleteLater can outlast processEvents, so their deletion
                // is forced here. Otherwise findChild could return the list of the previous cell,
                // which has the same object name.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // a closed list is gone
                // A cell outside the visible area has no usable position in the viewport, so it is
                // scrolled into view before its centre is computed.
                static_cast<QAbstractItemView*>(grid)->scrollTo(at);
                const QPoint centre = grid->visualRect(at).center();
                // The single click makes the cell current before the double click asks for its
                // list. Both go to the viewport, as visualRect gives viewport coordinates.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
                QApplication::processEvents();
                return grid->findChild<QComboBox*>(QStringLiteral("pickList"));
            };
            // the direction of a term from its two values: a double click opens the list
            const QModelIndex direction = model->index(0, model->columnOf(QStringLiteral("JSType")));
            ASSERT_TRUE(direction.isValid());
            QComboBox* list = openList(direction);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->itemText(0), QStringLiteral("收入"));
            EXPECT_EQ(list->itemText(1), QStringLiteral("支出"));
            EXPECT_EQ(list->currentText(), QStringLiteral("支出"));
            // Escape has to close the list without writing anything, which the unchanged value two
            // lines below confirms.
            QTest::keyClick(list, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(direction.data().toString(), QStringLiteral("支出"));
            // the kind from its four: the next one chosen with the keyboard
            const QModelIndex kind = model->index(0, model->columnOf(QStringLiteral("Feetype")));
            ASSERT_TRUE(kind.isValid());
            list = openList(kind);
            ASSERT_NE(list, nullptr);
            QStringList values;
            for (int i = 0; i < list->count(); ++i) values << list->itemText(i);
            // Comparing whole lists checks the order too, and the key press below relies on it:
            // one step down from the first entry, 预付款, must land on the second, 进度款.
            EXPECT_EQ(values, (QStringList{QStringLiteral("预付款"), QStringLiteral("进度款"), QStringLiteral("结算款"),
                                           QStringLiteral("质保款")}));
            EXPECT_EQ(list->currentText(), QStringLiteral("预付款"));
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            QApplication::processEvents();
            // The index is fetched again rather than reusing `kind`, because a QModelIndex is only
            // good until the model changes, and committing the choice may do that.
            EXPECT_EQ(model->index(0, model->columnOf(QStringLiteral("Feetype"))).data().toString(), QStringLiteral("进度款"));
        },
        &fx.boxes, core::IDNO);
}

// Ticks one employee in the tree, applies, and checks first the form's dataset and then the stored
// row.
TEST(ContractWindows, ExecutorsAreTickedInTheTreeAndSaved) {
    ContractFixture fx;
    Program program{fx.session};
    program.run(QStringLiteral("actHTExePerson"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractPersonWindow*>(w);
        ASSERT_NE(window, nullptr);
        QTreeWidget* tree = window->Tree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // The expected number is counted in the database rather than written here, so the check
        // holds when employees with a ComID starting with 01 are added.
        EXPECT_EQ(root->childCount(), fx.count(QStringLiteral("select count(*) from Base006 where ComID like '01%'")));
        // Column 1 is searched for the whole user ID. The search must be recursive because
        // employees sit below the root, and exactly one hit shows that nobody is listed twice.
        const auto found = tree->findItems(QStringLiteral("YG002"), Qt::MatchExactly | Qt::MatchRecursive, 1);
        ASSERT_EQ(found.size(), 1);
        // Emitting the signal runs the connected handler without working out a mouse position. It
        // does not select the item or make it current.
        emit tree->itemClicked(found.first(), 0);
        QApplication::processEvents();
        shoot(w, QStringLiteral("executors"));
        auto& form = window->FormAs<TFrmContractPersonSet>();
        // The tick is already in the dataset before it is applied; the query after the run proves
        // that BtnApply wrote it.
        EXPECT_EQ(form.CdsMaster.recordCount(), 1);
        clickButton(w, "BtnApply");
    });
    // No contract was set in this test, so the row is expected without one. isnull lets a null and
    // an empty ContractID count alike.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0019 where UserID='YG002' and isnull(ContractID,'')=''")), 1);
}

// Creates the list by class name and shows it without a modal run, so the test itself drives it,
// owns it and deletes it at the end.
TEST(ContractWindows, ListPagesTabsAndOpensThePendingContract) {
    ContractFixture fx;
    Program program{fx.session};
    QWidget* w = core::CreateWindowOfClass(QStringLiteral("TFrmContractInfoList"));
    auto* window = qobject_cast<ContractListWindow*>(w);
    ASSERT_NE(window, nullptr);
    // Closing must not destroy the window, since `form` refers into it and the test deletes it
    // explicitly.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1200, 700);
    window->show();
    QApplication::processEvents();
    auto& form = window->FormAs<TFrmContractInfoList>();
    QString routed;
    // Replaces what opening a contract does, so the double click below records the contract type
    // instead of starting another window.
    form.OpenContract = [&routed](const QString& type) { routed = type; };
    EXPECT_EQ(form.CdsMaster.recordCount(), 22);  // the demo contracts of 01001G
    EXPECT_EQ(form.bbmc, QStringLiteral("合同一览表"));
    // a quote typed into a query box arrives as one value
    auto* number = w->findChild<QLineEdit*>(QStringLiteral("edt1"));
    ASSERT_NE(number, nullptr);
    number->setText(QStringLiteral("GCFB'"));
    // setText does not emit textEdited, so the signal is sent by hand; the keyClicks call further
    // down types like a user and needs no such help.
    emit number->textEdited(number->text());
    clickButton(w, "btnQryEx");
    // The typed GCFB' gets its quote doubled and a % on each side, giving '%GCFB''%', so the quote
    // stays inside the SQL string.
    EXPECT_TRUE(form.LastSql.contains(QStringLiteral("'%GCFB''%'"))) << form.LastSql.toStdString();
    // one contract: the columns in their order, the date and the amount as the list writes them, the amount summed
    number->setText(QString());
    QTest::keyClicks(number, QStringLiteral("LWFB"));
    clickButton(w, "btnQryEx");
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    QStringList titles, cells;
    // Walks the grid's columns in display order and skips hidden ones. Each cell is read through
    // its field name, because a column's place in the grid need not equal its place in the model.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) {
            titles << grid->gridColumnField(c)->displayLabel();
            cells << grid->model()->index(0, grid->dataModel()->columnOf(grid->gridColumnField(c)->fieldName())).data().toString();
        }
    EXPECT_EQ(titles, (QStringList{"序号", "审核", "合同类型", "合同编号", "项目名称", "合同名称", "往来单位", "签订日期", "合同总价",
                                   "合同状态", "负责人", "录入人", "公司"}));
    // Guards the fixed indexes below; with fewer cells they would read past the end of the list.
    ASSERT_EQ(cells.size(), 13);
    EXPECT_EQ(cells[0], QStringLiteral("1"));
    EXPECT_EQ(cells[2], QStringLiteral("劳务分包合同"));
    EXPECT_EQ(cells[3], QStringLiteral("LWFB-2024-001"));
    EXPECT_EQ(cells[7], QStringLiteral("2024-03-01"));
    EXPECT_EQ(cells[8], QStringLiteral("1,200,000.00"));
    EXPECT_EQ(cells[9], QStringLiteral("未审核"));
    // Only one contract is listed, so the sum equals its amount, and this footer keeps the
    // thousands separator and two decimals of the cells.
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("TotalMoney"))), QStringLiteral("1,200,000.00"));
    number->setText(QString());
    // The filter is emptied and announced before the tabs change, so that the counts below depend
    // on the tab alone.
    emit number->textEdited(QString());
    window->Tabs()->setCurrentIndex(3);
    QApplication::processEvents();
    EXPECT_EQ(form.CdsMaster.recordCount(), 1);
    window->Tabs()->setCurrentIndex(0);
    QApplication::processEvents();
    shoot(w, QStringLiteral("contract-list"));
    // Makes the contract the current record, which is the one the double-click handler opens.
    ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-13")));
    form.DBGEHMasterDblClick();
    EXPECT_EQ(routed, QStringLiteral("项目管理合同"));
    // The callback receives only the contract type; which contract to open travels through the
    // session record.
    EXPECT_EQ(fx.session.Record().ContractID, QStringLiteral("HT34-13"));
    delete window;
    // the list is gone: its project box is not read any more
    EXPECT_FALSE(ContractListProjectBox().has_value());
}

// Takes three windows in turn on one fixture: a single sheet that is applied, a purchase that is
// saved with its line, and a view that only shows data.
TEST(ContractWindows, SingleSheetPurchaseAndExecutionViewOnTheirMainPaths) {
    ContractFixture fx;
    Program program{fx.session};
    program.run(QStringLiteral("actContractProjMgrInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        // the sheet tool bar's attachments and approval-flow buttons with their hints
        QAction* files = window->SheetPart()->Action(QStringLiteral("附件"));
        QAction* flow = window->SheetPart()->Action(QStringLiteral("流程"));
        ASSERT_NE(files, nullptr);
        ASSERT_NE(flow, nullptr);
        EXPECT_EQ(files->toolTip(), QStringLiteral("显示上传文件"));
        EXPECT_EQ(flow->toolTip(), QStringLiteral("隐藏原始文件"));
        clickButton(w, "BtnInsert");
        SheetCells c{window->SheetForm()};
        // The project was not typed, so the insert itself must have filled it in.
        EXPECT_EQ(c.cell("M_ProjID"), QStringLiteral("01001G"));
        ASSERT_TRUE(c.header("M_ContractName", QStringLiteral("二期目标责任书")));
        ASSERT_TRUE(c.header("M_CGComName", QStringLiteral("示范大厦项目部")));
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("800000")));
        clickButton(w, "BtnApply");
        EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    });
    // As with the subcontract, the number is assigned by the program: XMHT001 appears nowhere in
    // the typed cells.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='二期目标责任书' and ContractNO='XMHT001'")), 1);
    program.run(QStringLiteral("actContractStockInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        clickButton(w, "BtnInsert");
        SheetCells c{window->SheetForm()};
        ASSERT_TRUE(c.typeAll({{"M_ContractName", QStringLiteral("水泥采购")},
                               {"M_CGComName", QStringLiteral("供应商")},
                               {"M_CGComID", QStringLiteral("GYS002")},
                               {"M_TotalMoney", QStringLiteral("4500")},
                               {"N_sID", QStringLiteral("0201001")},
                               {"N_sName", QStringLiteral("商品混凝土")},
                               {"N_Price", QStringLiteral("450")},
                               {"N_Total", QStringLiteral("10")}}));
        window->SheetPart()->Action(QStringLiteral("保存"))->trigger();
        QApplication::processEvents();
        shoot(w, QStringLiteral("purchase-saved"));
    });
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='水泥采购' and ContractNO='CLHT001'")), 1);
    // The purchase line had a quantity of 10 at a price of 450, which makes the 4500 in the
    // header. Saving has to carry that quantity into the plan row of the same project and
    // material.
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select kzl from Plan002 where ProjID='01001G' and MaterialID='0201001'")).toDouble(),
                     10);
    fx.session.Record().ContractID = QStringLiteral("HT34-17");
    program.run(QStringLiteral("actContractExec"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        SheetCells c{window->SheetForm()};
        EXPECT_EQ(c.cell("M_ContractNO"), QStringLiteral("CLHT-2024-001"));
        // Both lines are collected first because the order of the two bills is not part of what is
        // checked.
        const QStringList bills{c.line("N_BillNo", 1), c.line("N_BillNo", 2)};
        EXPECT_TRUE(bills.contains(QStringLiteral("SL-2024-001")) && bills.contains(QStringLiteral("SL-2024-002")));
        EXPECT_EQ(c.line("N_GGXHDW", 1), QStringLiteral("SBS 4mm(m2)"));
        // The button is expected to exist but be hidden, as this window offers no insert.
        EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("BtnInsert"))->isVisible());
        shoot(w, QStringLiteral("execution-view"));
    });
}

// ================================================================================================
// receipts and payments, reports, the change summary

namespace {
// Gives the form behind a shown sheet window, or null if the widget is no such window or holds
// another form type. The form belongs to the window, so the pointer is good only inside the
// callback.
template <typename Form>
Form* formOf(QWidget* w) {
    auto* window = qobject_cast<framework::SheetFormWindow*>(w);
    return window ? dynamic_cast<Form*>(&window->SheetForm()) : nullptr;
}
}  // namespace

TEST(ContractRecordWindows, EachOpensFromItsActionAndWorksOnItsMainPath) {
    ContractFixture fx;
    Program program{fx.session};
    fx.session.Record().ContractID = QStringLiteral("HT34-02");
    const QString pay = program.run(QStringLiteral("DM.actpay"), [&](QWidget* w) {
        TFrmPayInfo* form = formOf<TFrmPayInfo>(w);
        ASSERT_NE(form, nullptr);
        // while shown, its action is off
        EXPECT_FALSE(core::DMC_Operation()->state(QStringLiteral("DM.actpay"))->enabled);
        SheetCells c{*form};
        // Typed into the second line; the unique text is what the query after the run uses to find
        // the saved row.
        ASSERT_TRUE(c.type("N_Quote", 2, QStringLiteral("窗口收款")));
        ASSERT_TRUE(c.type("N_ReceiptMoney", 2, QStringLiteral("500")));
        shoot(w, QStringLiteral("payinfo"));
        QAction* save = qobject_cast<framework::SheetFormWindow*>(w)->SheetPart()->Action(QStringLiteral("保存"));
        ASSERT_NE(save, nullptr);
        save->trigger();
        QApplication::processEvents();
    });
    EXPECT_EQ(pay, QStringLiteral("TFrmPayInfo"));
    // Checked after the run has returned, so it shows that closing the window switches the action
    // back on.
    EXPECT_TRUE(core::DMC_Operation()->state(QStringLiteral("DM.actpay"))->enabled);
    // The cost ID was not typed, so the saved row must have received 1003 from the program.
    EXPECT_EQ(fx.text(QStringLiteral("select CostID from Fina0011 where Quote='窗口收款'")), QStringLiteral("1003"));

    fx.session.Record().ContractID = QStringLiteral("HT34-01");
    const QString rep = program.run(QStringLiteral("DM.actRep"), [&](QWidget* w) {
        TFrmReportInfo* form = formOf<TFrmReportInfo>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ReportInfo.recordCount(), 2);
        shoot(w, QStringLiteral("reportinfo"));
        form->btnAudiClick();
        // The row is counted from the field row, so the check does not depend on where the sheet's
        // layout puts its lines; +2 is the second row below it.
        EXPECT_EQ(form->Sheet().RowState(form->Sheet().FieldRow + 2), framework::kStateEdit);
    });
    EXPECT_EQ(rep, QStringLiteral("TFrmReportInfo"));
    // Cleared so that the change summary opens without the contract of the step before.
    fx.session.Record().ContractID.clear();

    const QString chg = program.run(QStringLiteral("actFinaChgTotal"), [&](QWidget* w) {
        TFrmFinaChgTotal* form = formOf<TFrmFinaChgTotal>(w);
        ASSERT_NE(form, nullptr);
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        // quotes typed into a query box arrive as one value
        auto* box = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("edtCGComName")));
        ASSERT_NE(box, nullptr);
        box->setText(QStringLiteral("宏达' or '1'='1"));
        // As setText sends no editingFinished, it is emitted here, before the query button is
        // pressed.
        emit box->editingFinished();
        clickButton(w, "btnQryEx");
        // All four quotes in the typed text are doubled, so the whole of it is searched for as a
        // name.
        EXPECT_TRUE(form->FinaChg.commandText().contains(QStringLiteral("like '%宏达'' or ''1''=''1%'")))
            << form->FinaChg.commandText().toStdString();
        EXPECT_EQ(form->FinaChg.recordCount(), 0);
        box->setText(QStringLiteral("宏达"));
        emit box->editingFinished();
        clickButton(w, "btnQryEx");
        // One hit for the plain name shows that the zero above came from the odd text and not from
        // an empty table.
        EXPECT_EQ(form->FinaChg.recordCount(), 1);
        shoot(w, QStringLiteral("finachgtotal"));
    });
    EXPECT_EQ(chg, QStringLiteral("TFrmFinaChgTotal"));
}

// Makes the receipts window fail while it is being built and checks that its action, which is off
// while the window is shown, does not stay off.
TEST(ContractRecordWindows, TheReceiptActionIsEnabledAgainAfterItsWindowFailed) {
    ContractFixture fx;
    Program program{fx.session};
    fx.session.Record().ContractID = QStringLiteral("HT34-02");
    // the window's lines cannot be read: no connection to OperService
    fx.calls.connection = [&fx](const QString& name) -> dataset::RemoteServer* {
        return name == QLatin1String("RODSOper") ? nullptr : &fx.server;
    };
    // Installed again after the change, so that the program works with the replaced connection
    // function.
    fx.installEnvironment();
    bool shown = false;
    // Whether the failure arrives as an exception or as a plain return does not matter here; the
    // test judges only the state left behind.
    try {
        program.run(QStringLiteral("DM.actpay"), [&](QWidget*) { shown = true; });
    } catch (...) {
    }
    // A failed run may leave its hook in place. It is removed so that no later modal window calls
    // a callback whose captured variables are gone.
    core::SetModalShowHook(nullptr);
    fx.session.Record().ContractID.clear();
    // Confirms that the failure came before the window was shown; otherwise the next check would
    // only repeat the normal closing path.
    EXPECT_FALSE(shown);
    EXPECT_TRUE(core::DMC_Operation()->state(QStringLiteral("DM.actpay"))->enabled);
}
