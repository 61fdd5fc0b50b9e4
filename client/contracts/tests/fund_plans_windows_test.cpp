// The fund plan windows headless: the list opens from its menu action with the demo plans and
// opens a row's plan in the plan sheet; the import window offers the plan's column entries and
// reads a workbook; the plan sheet's "导入数据" runs the kept import window (a cancel keeps it, an OK
// frees it) and its rows are saved as plan lines. With CONTRACT_SHOTS set to a folder, the list is
// saved there as a picture.
#include "contract_support.h"
#include "common/contract_common.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "fund_plan_support.h"
#include "fundplans/fund_plans.h"
#include "sheet/contract_sheet.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Makes the menu actions work in a test: the module is built on the fixture's session and the
// contract windows are registered with it. The session belongs to the fixture, so the fixture has
// to be declared before a Program and outlive it.
struct Program {
    core::ActionModule module;
    explicit Program(core::SessionStore& session) : module(session) { RegisterContractWindows(); }
};

}  // namespace

TEST(FundPlanWindows, ImportWindowOffersThePlanEntriesAndReadsAWorkbook) {
    ContractFixture fx;
    // Built directly from the fixture's context, so this test needs neither an action nor a plan
    // sheet.
    TFrmDRzjjh w(fx.env.context);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入资金计划"));
    for (const auto& [item, caption] : FundPlanImportChoices()) {
        QAction* a = PlanMenuEntry(w, item);
        ASSERT_NE(a, nullptr) << item.toStdString();
        EXPECT_TRUE(a->isVisible()) << item.toStdString();
        EXPECT_EQ(a->text(), caption);
    }
    // The caption contains a line break, which has to survive in the menu text.
    EXPECT_EQ(PlanMenuEntry(w, QStringLiteral("pmiRGDJ"))->text(), QStringLiteral("累计已结帐\n金额"));
    QAction* id = PlanMenuEntry(w, QStringLiteral("pmiSubProjID"));
    ASSERT_NE(id, nullptr);
    EXPECT_FALSE(id->isVisible());
    EXPECT_EQ(id->text(), QStringLiteral("单位编号"));
    // These entries are still in the menu and can be found by name; they are merely hidden.
    // DrivePlanImport checks visibility for this reason, since a hidden entry could also be
    // triggered from code.
    for (const char* hidden :
         {"pmiAID", "pmiQT", "pmitslzy", "pmiBZ", "pmiBudTotal", "pmiBudPrice", "pmiDERGDJ", "pmiDERGF", "pmiDeclj", "pmiDeclf", "pmiResID",
          "pmiResName", "pmiResType", "pmiResUnit", "pmiResTotal", "pmiResPrice", "pmiResMoney", "pmiZLTime"}) {
        QAction* a = PlanMenuEntry(w, QString::fromLatin1(hidden));
        ASSERT_NE(a, nullptr) << hidden;
        EXPECT_FALSE(a->isVisible()) << hidden;
    }

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("plan.xlsx"));
    WritePlanWorkbook(book);
    DrivePlanImport(w, book);
    // Finishing accepts the dialog but leaves its rows readable, which is what the caller of the
    // window relies on.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ClientDataSet& rows = w.CdsBudgetMaterial();
    ASSERT_EQ(rows.recordCount(), 2);  // the total row has no name
    rows.first();
    // Both helpers read the current row, so the same calls give the second counterparty's values
    // after rows.next().
    auto text = [&](const char* f) { return rows.fieldByName(QString::fromLatin1(f)).asString(); };
    auto number = [&](const char* f) { return rows.fieldByName(QString::fromLatin1(f)).asFloat(); };
    EXPECT_EQ(text("SubProjName"), QStringLiteral("华北建材有限公司"));
    EXPECT_EQ(text("StandardNO"), QStringLiteral("材料款"));
    EXPECT_EQ(text("SubProjUnit"), QStringLiteral("主体钢材"));
    // This date is plain text in the workbook, the one in the second row a true date cell. Both
    // must end up as dates in the same field.
    EXPECT_EQ(rows.fieldByName(QStringLiteral("fksj")).asDateTime().date(), QDate(2024, 6, 30));
    // The import rows hold the plan's figures in fields with other names: the fourth workbook
    // column, 500000, is in BudMoney, the fifth, 300000, in RGDJ, and the last, 75000, in JX.
    const std::pair<const char*, double> numbers[] = {{"BudMoney", 500000}, {"RGDJ", 300000}, {"CLDJ", 120000}, {"JXDJ", 0.6},
                                                      {"zhdj", 120000},     {"RG", 80000},    {"CL", 180000},   {"JX", 75000}};
    for (const auto& [f, v] : numbers) EXPECT_DOUBLE_EQ(number(f), v) << f;
    rows.next();
    EXPECT_EQ(text("SubProjName"), QStringLiteral("东方劳务有限公司"));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("fksj")).asDateTime().date(), QDate(2024, 7, 15));
    EXPECT_DOUBLE_EQ(number("RG"), 150000);
}

// The import button is pressed twice within one showing of the sheet. The first import is
// cancelled and its window must be kept; the second must get that same window, take its two rows
// and free it. The sheet is then saved and the stored lines counted.
TEST(FundPlanWindows, PlanSheetImportsThroughTheKeptWindowAndSavesTheLines) {
    ContractFixture fx;
    Program program{fx.session};
    fx.runFundPlan();
    // Tells the action which plan to open; the hook checks that the sheet really shows it.
    fx.session.Record().ContractID = QStringLiteral("JH34-01");
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("plan.xlsx"));
    WritePlanWorkbook(book);
    // Chooses what the hook does with the import window: cancel while false, import the workbook
    // once true.
    bool confirm = false;
    // A QPointer turns null when its window is destroyed, so it tells a kept window from a freed
    // one without touching freed memory.
    QPointer<TFrmDRzjjh> cancelled;
    int sheets = 0;
    core::SetModalShowHook([&](QWidget* w) {
        if (auto* import = qobject_cast<TFrmDRzjjh*>(w)) {
            if (confirm) {
                EXPECT_EQ(import, cancelled.data());  // the window kept from the cancelled import
                DrivePlanImport(*import, book);
            } else {
                cancelled = import;
                import->reject();
            }
            return;
        }
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        // Counted so that a sheet that was not shown, and whose checks therefore did not run,
        // makes the test fail.
        ++sheets;
        w->resize(1100, 760);
        QApplication::processEvents();
        TFrmContractInfoMD& form = window->Contract();
        EXPECT_EQ(veltrane::core::CurrentFieldText(form.ContractInfo, QStringLiteral("ContractID")), QStringLiteral("JH34-01"));
        auto* button = window->findChild<QPushButton*>(QStringLiteral("btn1"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("导入数据"));
        SheetCells c{form};
        // The click returns after the hook has rejected the import window, so the result can be
        // checked at once.
        button->click();  // cancelled: nothing added, the window stays
        QApplication::processEvents();
        EXPECT_NE(cancelled.data(), nullptr);
        EXPECT_EQ(FrmDRzjjh(), cancelled.data());
        EXPECT_EQ(c.line("N_CGComName", 3), QString());
        // Must change before the second click, because the hook reads it during that click.
        confirm = true;
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(FrmDRzjjh(), nullptr);  // freed after the rows were taken
        EXPECT_EQ(cancelled.data(), nullptr);
        EXPECT_EQ(c.line("N_CGComName", 3), QStringLiteral("华北建材有限公司"));
        EXPECT_EQ(c.line("N_CGComName", 4), QStringLiteral("东方劳务有限公司"));
        // The insert state marks the imported lines as new, to be stored beside the two existing
        // ones.
        EXPECT_EQ(c.state(3), framework::kStateInsert);
        EXPECT_EQ(c.state(4), framework::kStateInsert);
        window->Run([&] { form.BtnApplyClick(); });
        fx.boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(w);
    });
    core::DMC_Operation()->execute(QStringLiteral("actzjjh"));
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(sheets, 1);
    // The plan's 2 lines and the 2 imported ones. The workbook's total row would have made it 5.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from jh0011 where ContractID='JH34-01'")), 4);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from jh0011 where ContractID='JH34-01' and CGComName='华北建材有限公司' and "
                                      "zjxz='材料款' and htje=500000 and ljjzje=300000 and jhzfje=80000 and zfdate='2024-06-30' and "
                                      "audije=75000 and ljzfje=180000")),
              1);
}

TEST(FundPlanWindows, ListOpensFromItsActionPagesAndOpensARowsPlan) {
    ContractFixture fx;
    Program program{fx.session};
    core::DMC_Operation()->execute(QStringLiteral("act1zjjhlb"));
    QApplication::processEvents();
    auto* window = qobject_cast<FundPlanListWindow*>(core::FormRef(QStringLiteral("TFrmAPListList")).data());
    ASSERT_NE(window, nullptr);
    window->resize(1100, 700);
    window->show();
    QApplication::processEvents();
    auto& list = window->FormAs<TFrmAPListList>();
    EXPECT_EQ(list.Caption, QStringLiteral("资金计划列表"));
    EXPECT_EQ(list.CdsMaster.recordCount(), 150);
    EXPECT_TRUE(list.Controls[QStringLiteral("lblTotal")].caption.startsWith(QStringLiteral("已列出150条;共")));
    // Filled on showing, which is why the window is shown before this check although the action
    // has already opened it.
    EXPECT_FALSE(list.Controls[QStringLiteral("edt2")].items.isEmpty());  // the company names, filled when shown
    // the shown columns: the row number first, the state after the operator
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    // Goes through the columns in grid order and skips hidden ones, so the comparison covers which
    // columns are shown and their order. Two of them have the same title.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) titles << grid->gridColumnField(c)->displayLabel();
    EXPECT_EQ(titles, (QStringList{"序号", "序号", "公司", "审核", "付款次数", "项目名称", "录入人", "状态", "期初金额", "期末金额"}));
    // The model's column is looked up by field name, because hidden columns make its position
    // differ from the place on screen.
    EXPECT_EQ(grid->model()->index(0, grid->dataModel()->columnOf(QStringLiteral("RecNO"))).data().toInt(), 1);
    if (const QString folder = qEnvironmentVariable("CONTRACT_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        window->grab().save(QDir(folder).filePath(QStringLiteral("TFrmAPListList.png")));
    }
    // the page boxes take digits only
    auto* page = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("EdtPage")));
    ASSERT_NE(page, nullptr);
    // With the old text selected the typing replaces it: the x is refused, the 2 is taken, and the
    // box holds 2 and not 12.
    page->selectAll();
    QTest::keyClicks(page, QStringLiteral("x2"));
    EXPECT_EQ(page->text(), QStringLiteral("2"));
    window->Click(QStringLiteral("btnQryEx"));
    // The query follows the typed page, so its first row is 150 + 1.
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 151);
    // The data set holds the loaded page alone, so this plan can be located because page 2 is
    // shown.
    ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("JH220-160")));

    QString opened;
    core::SetModalShowHook([&](QWidget* w) {
        if (auto* sheet = qobject_cast<ContractSheetWindow*>(w))
            opened = veltrane::core::CurrentFieldText(sheet->Contract().ContractInfo, QStringLiteral("ContractID"));
        fx.boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(w);
    });
    window->Run([&] { list.DBGEHMasterDblClick(); });
    // The hook refers to local variables of this test, so it is taken out before they go.
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(opened, QStringLiteral("JH220-160"));
    delete window;
}
