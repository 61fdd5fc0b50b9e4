// The stock windows without a display: each opens from its menu action (not the placeholder),
// the entry-mode switch binds the amount form, the price columns leave and rejoin the printout,
// the levelling dialog is made once at start-up, and what is typed into cells reaches SQL quoted.
#include "combo_typing.h"
#include "material_forms.h"
#include "stock_support.h"
#include "windows_support.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/materials/register.h"
#include "veltrane/materials/stock_windows.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/sheet/sheet_printer.h"
#include "pick_standin.h"
#include "veltrane/core/session/session.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// Each test opens its window through the menu action and looks at it from inside the modal hook.
// If an action shows no window, `inspect` does not run, and the runner's own check that a window
// was seen is what fails the test.
class StockWindows : public ::testing::Test {
protected:
    // Runs the action; `inspect` sees the window's rules in the modal window it shows.
    void runAction(const char* action, std::function<void(framework::AncestorWindow*)> inspect) { actions.runWindow(action, inspect); }

    // Members are built in declaration order and destroyed in reverse, so StockFixture is there
    // before ActionRunner registers the windows and outlives the runner's clean-up. Keep the two
    // in this order.
    StockFixture f;
    ActionRunner<core::GlobalRunDescriptor> actions;  // the actions fill RunVars, as in the program
};

// Looks at the rules object behind the window, not at the widget's own class. A class derived from
// T passes as well.
template <typename T>
bool is(framework::AncestorWindow* w) {
    // `Form()` gives a reference, so `w` must not be null. `runWindow` calls `inspect` with
    // non-null windows only.
    return dynamic_cast<T*>(&w->Form()) != nullptr;
}

// Several actions share a class, so this test proves the class alone. The template behind actlxcg
// and actStockIn2 is checked in a later test.
TEST_F(StockWindows, EachWindowOpensFromItsAction) {
    // This local table hides the fixture's `actions`. The loop still reaches the runner, because
    // it goes through the member function `runAction`.
    const std::vector<std::pair<const char*, std::function<bool(framework::AncestorWindow*)>>> actions = {
        {"actMaterialIn", is<TFrmStockInInfo>},      {"actlxcg", is<TFrmStockInInfo>},
        {"actStockIn2", is<TFrmStockInInfo>},        {"actMaterialOut", is<TFrmMaterialOut>},
        {"actMaterialMove", is<TFrmMaterialMove>},   {"actStockInout", is<TFrmStockInOut>},
        {"actJXclfy", is<TFrmStockInOut>},           {"Action7", is<TFrmMaterialCheck>},
        {"actStoreRoomInfo", is<TFrmStoreRoomInfo>}, {"actStorageDetail", is<TFrmRepStoreDetail>},
        {"actXMBGZ", is<TFrmRepStoreDetail>},
    };
    // The pair's names are copied by init-captures because C++17 does not let a lambda capture
    // structured bindings directly. The action's name in the message tells which row of the table
    // failed.
    for (const auto& [action, check] : actions)
        runAction(action, [&, action = action, check = check](framework::AncestorWindow* w) { EXPECT_TRUE(check(w)) << action; });
}

// Visible columns are gathered first, and then the single row is read through them, so a hidden
// column that turns visible breaks both comparisons.
TEST_F(StockWindows, TheStoreRoomListShowsItsTitledColumnsOnly) {
    runAction("actStoreRoomInfo", [&](framework::AncestorWindow* w) {
        settle();
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        QStringList titles;
        // These are column numbers of the grid. They are not the model's column numbers, so each
        // is translated through its field name before a cell is read.
        std::vector<int> columns;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->gridColumnVisible(c)) {
                titles << grid->gridColumnTitle(c);
                columns.push_back(c);
            }
        // Two visible columns bear the title 库房编号, so a column of this grid can't be found by its
        // title alone.
        EXPECT_EQ(titles, (QStringList{"序号", "库房编号", "库房编号", "库房名称", "库 管 员", "审核"}));
        ASSERT_EQ(grid->model()->rowCount(), 1);
        QStringList first;
        for (int c : columns)
            first << grid->model()->index(0, grid->dataModel()->columnOf(grid->gridColumnField(c)->fieldName())).data().toString();
        // The last text is empty because the audit column carries its value as a check state,
        // which is read separately below.
        EXPECT_EQ(first, (QStringList{"1", "KF100", "KF100", "一号库房", "李库管", ""}));
        EXPECT_EQ(grid->model()->index(0, grid->dataModel()->columnOf(QStringLiteral("IsAudi"))).data(Qt::CheckStateRole).toInt(),
                  Qt::Checked);
    });
}

// The count sheet keeps the texts of its name and model (规格型号) boxes: the query stores each box's
// list in the settings, and the next count sheet (the settings read afresh) offers the lists with
// the boxes empty.
TEST_F(StockWindows, TheCountSheetKeepsItsQueryTextsForTheNextSheet) {
    // The first run starts with empty lists, types and queries. The second run opens a new window,
    // which can know the texts only from what was stored.
    runAction("actStorageDetail", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmRepStoreDetail>();
        // A Qt widget reports itself visible only once its window is shown, so this must come
        // before the check on the name box.
        w->show();
        settle();
        auto* name = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMaterialName")));
        auto* spec = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtType")));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(spec, nullptr);
        ASSERT_TRUE(name->isVisible());
        // An empty list at the start proves that the entries found later come from this query and
        // not from other stored settings.
        EXPECT_EQ(ComboItems(name), QStringList());
        w->Run([&] {
            r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
            r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("2"));
        });
        // The texts are typed as a user would type them, while year and month are set directly
        // through the controls.
        TypeIntoCombo(name, QStringLiteral("水泥"));
        TypeIntoCombo(spec, QStringLiteral("P.O"));
        QTest::mouseClick(w->Widget(QStringLiteral("btnQryEx")), Qt::LeftButton);
        settle();
        // The typed 水泥 finds 普通硅酸盐水泥, so the name is matched as a part of the text and need not be
        // complete.
        ASSERT_EQ(r.CdsMaster.recordCount(), 1);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("普通硅酸盐水泥"));
        EXPECT_EQ(ComboItems(name), QStringList{QStringLiteral("水泥")});
        EXPECT_EQ(ComboItems(spec), QStringList{QStringLiteral("P.O")});
    });
    // By now the first window has been closed, so the lists must have outlived it. The form's key
    // is the class name without its leading T.
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmRepStoreDetail"), QStringLiteral("EdtMaterialName"), false),
              QStringList{QStringLiteral("水泥")});
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmRepStoreDetail"), QStringLiteral("EdtType"), false),
              QStringList{QStringLiteral("P.O")});
    runAction("actStorageDetail", [&](framework::AncestorWindow* w) {
        auto* name = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMaterialName")));
        auto* spec = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtType")));
        EXPECT_EQ(ComboItems(name), QStringList{QStringLiteral("水泥")});
        EXPECT_EQ(ComboItems(spec), QStringList{QStringLiteral("P.O")});
        ASSERT_NE(name, nullptr);
        // The stored texts fill the drop-down list only. Were one put into the box itself, the new
        // sheet's first query would be narrowed by it unasked.
        EXPECT_EQ(name->currentText(), QString());
    });
}

// The acceptance bill shows a material code whole in "材料编号": a code of twelve digits, as the
// catalogue's longest ("202001001001"), fits the column's text area in the cell's own font.
TEST_F(StockWindows, TheAcceptanceBillShowsAMaterialCodeWhole) {
    // The bill in the test data has a code of seven digits, so the longer code is measured with
    // the cell's font instead of being displayed.
    runAction("Action7", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialCheck>();
        w->show();
        settle();
        auto* bill = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_TRUE(bill && bill->SheetPart() && bill->SheetPart()->Sheet());
        sheet::SheetWidget* sheet = bill->SheetPart()->Sheet();
        framework::SheetBinder& b = r.Sheet();
        const sheet::NamedRange* codes = b.CellEx().model().findName(QStringLiteral("N_MaterialID"));
        ASSERT_NE(codes, nullptr);
        // `FieldRow + 1` is the bill's first line. Reading its code first proves that the measured
        // cell is a real material cell.
        const int row = b.FieldRow + 1;
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialID"), row), QStringLiteral("0101001"));
        const QRect text = sheet->textRect(codes->col1, row);
        const double code = QFontMetricsF(sheet->shownFont(codes->col1, row)).horizontalAdvance(QStringLiteral("202001001001"));
        // The text's width is rounded up and four pixels are kept free: a text of 83.2 pixels
        // counts as 84 and needs a text area of at least 88. The actual width is printed on
        // failure.
        EXPECT_GE(text.width() - 4, std::ceil(code)) << text.width();
    });
}

// Every material template the program delivers shows the material codes whole: a shown "材料编号"
// column holds a code of twelve digits in its cell's font.
TEST(MaterialsFormsOnScreen, EveryMaterialCodeColumnHoldsTwelveDigits) {
    // Counts the templates really measured. Without the check at the end, the test would pass with
    // nothing tested if the name N_MaterialID vanished from all templates.
    int columns = 0;
    for (const auto& [file, model] : forms::MaterialsForms()) {
        const sheet::NamedRange* codes = model.findName(QStringLiteral("N_MaterialID"));
        // A template without the column, or with the column hidden, shows no code and has nothing
        // to fit.
        if (!codes || model.colHidden(codes->col1, 0)) continue;
        // Names the template in the failure message, since the same check runs for many of them.
        SCOPED_TRACE(file.toStdString());
        ++columns;
        // The model may hold no cell at this place. The default style is then measured, so the
        // column is still checked.
        const sheet::Cell* cell = model.cell(codes->col1, codes->row1, 0);
        const sheet::CellStyle style = cell ? model.styleAt(cell->style) : sheet::CellStyle();
        QFont font;
        // A style without a font name leaves the default family of QFont in place.
        if (!style.font.isEmpty()) font.setFamily(style.font);
        // Turns points into pixels at 96 dots per inch: 9 points give 12 pixels, 10.5 give 14. The
        // lower bound of 1 is there because QFont does not accept a pixel size of zero.
        font.setPixelSize(std::max(1, qRound(style.fontSize * 96.0 / 72.0)));
        const double code = QFontMetricsF(font).horizontalAdvance(QStringLiteral("202001001001"));
        EXPECT_GE(model.colWidth(codes->col1, 0) - 4, std::ceil(code));
    }
    EXPECT_GT(columns, 0);
}

// The acceptance bills are listed beside the sheet: audit, date, supplier and writer, read-only, under
// titles of two lines, with a footer row and the printout's name; clicking a bill in the list shows it in the sheet.
TEST_F(StockWindows, TheAcceptanceBillsAreListedBesideTheSheet) {
    // The second bill is inserted before the window opens, so the opening query finds it. Its
    // April date puts it after the March bill, and its audit mark and supplier differ visibly from
    // that one's.
    f.server.exec(
        QStringLiteral("insert into Oper020 (MachID, BillNO, ComID, ProjID, CGComID, CGComName, JSDate, OperaterID, IsAudi) "
                       "values ('2{T-YS-0002}', 'NO.002', '01', '01001G', 'CG001', '东方建材', '2024-04-01', '张三', 1)"));
    runAction("Action7", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialCheck>();
        // The mouse click further down needs real geometry, so the window gets a size and is shown
        // before anything is measured.
        w->resize(1200, 700);
        w->show();
        settle();
        auto* list = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGridEhEx1")));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(list->bbmc, QStringLiteral("变更一览表"));
        EXPECT_EQ(list->footerRowCount(), 1);
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // titles of two lines: the title row is two text lines high, the rows start under it
        framework::GridHeader* header = list->gridHeader();
        EXPECT_EQ(list->titleLines(), 2);
        EXPECT_EQ(header->height(), header->titleLevelHeight(2));
        // A second title line adds exactly one line spacing to the height for one line.
        EXPECT_EQ(header->titleLevelHeight(2), header->titleLevelHeight(1) + header->fontMetrics().lineSpacing());
        // The rows' area starts where the title row ends, so the titles neither cover the first
        // bill nor leave a gap above it.
        EXPECT_EQ(list->viewport()->geometry().top(), list->frameWidth() + header->titleLevelHeight(2));
        QStringList titles;
        // Maps the position among visible columns to the grid's column number: `shown[0]` is the
        // audit mark and `shown[2]` the supplier.
        std::vector<int> shown;
        for (int c = 0; c < list->gridColumnCount(); ++c)
            if (list->gridColumnVisible(c)) {
                titles << list->gridColumnTitle(c);
                shown.push_back(c);
            }
        EXPECT_EQ(titles, (QStringList{"审核", "日期", "供货单位", "填报人"}));
        ASSERT_EQ(list->model()->rowCount(), 2);
        // Goes from a grid column to the model's column by the field name, since the two
        // numberings need not agree.
        auto cell = [&](int row, int column) {
            return list->model()->index(row, list->dataModel()->columnOf(list->gridColumnField(column)->fieldName()));
        };
        // Row 1 is the April bill and row 0 the March bill, so the list runs from old to new.
        EXPECT_EQ(cell(1, shown[2]).data().toString(), QStringLiteral("东方建材"));
        EXPECT_EQ(cell(1, shown[0]).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        // the newest bill is shown first; a click on the first row shows the March bill with its line
        framework::SheetBinder& b = r.Sheet();
        EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("东方建材"));
        const QModelIndex first = cell(0, shown[2]);
        // `visualRect` answers in the viewport's coordinates, so the click is sent to the viewport
        // and not to the grid.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        settle();
        // The click has to move the bill's data set itself. The header and the first line in the
        // sheet are then checked to have followed it.
        EXPECT_EQ(r.MaterialOper.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("1{DEMO-YS-0001}"));
        EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("华北建材贸易有限公司"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialName"), b.FieldRow + 1), QStringLiteral("螺纹钢"));
    });
}

// The three receipt actions share one window class. What sets them apart here is the sporadic flag
// and the template that gets bound.
TEST_F(StockWindows, TheSporadicActionListsSporadicReceiptsOnItsOwnForm) {
    runAction("actlxcg", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmStockInInfo>();
        EXPECT_TRUE(r.Sporadic());
        EXPECT_EQ(r.MaterialOper.recordCount(), 1);
        // Only the end of the path is compared, as the folder in front depends on where the
        // program runs.
        EXPECT_TRUE(r.Sheet().TemplateFile.endsWith(QStringLiteral("FormList/CL材料入库单.cll")));
    });
    runAction("actStockIn2", [&](framework::AncestorWindow* w) {
        EXPECT_TRUE(w->FormAs<TFrmStockInInfo>().Sheet().TemplateFile.endsWith(QStringLiteral("FormList/CL材料入库单2.cll")));
    });
}

// Switches to the amount form and back. Each switch binds another template, so the sheet has to be
// filled again from the bill that was open.
TEST_F(StockWindows, TheEntryModeSwitchBindsTheAmountFormAndShowsTheBillAgain) {
    runAction("actMaterialIn", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmStockInInfo>();
        // Kept from before the switch, to prove that the same bill comes back on the new template.
        const QString billNo = r.Sheet().GetNamedCellText(QStringLiteral("M_BillNo"));
        // The box gets its new text before the handler is called, so the handler finds the new
        // mode when it reads the box.
        w->Run([&] {
            r.Controls.setText(QStringLiteral("cbbMS"), QStringLiteral("金额录入"));
            r.cbbMSChange();
        });
        EXPECT_TRUE(r.Sheet().TemplateFile.endsWith(QStringLiteral("FormList/CL材料入库单N.cll")));
        EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_BillNo")), billNo);
        // the amount form derives the price
        const int price = r.Sheet().NameColumn(QStringLiteral("N_Price"));
        // The price column is looked up after the switch, on the template now bound. A formula in
        // the first line shows that the price is computed there and not typed.
        EXPECT_FALSE(r.Sheet().CellEx().getFormula(price, r.Sheet().FieldRow + 1, 0).isEmpty());
        w->Run([&] {
            r.Controls.setText(QStringLiteral("cbbMS"), QStringLiteral("单价录入"));
            r.cbbMSChange();
        });
        EXPECT_TRUE(r.Sheet().TemplateFile.endsWith(QStringLiteral("FormList/CL材料入库单.cll")));
    });
}

// The receipt prints on one page: its columns are wider than the paper, so the page is scaled to
// the width instead of putting the last column (备注) on a second page.
TEST_F(StockWindows, TheReceiptPrintsOnOnePageWithAllItsColumns) {
    // The expected first and last columns are worked out from the sheet itself, so the test does
    // not depend on column numbers.
    runAction("actMaterialIn", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmStockInInfo>();
        framework::SheetBinder& b = r.Sheet();
        const int s = b.CellEx().currentSheet();
        const sheet::SheetPrinter printer(b.CellEx().model(), s);
        int lastCol = 0, lastRow = 0;
        // The used area may end in hidden columns, which are not printed, so the loop below steps
        // back to the last visible one.
        printer.usedExtent(&lastCol, &lastRow);
        while (lastCol > 1 && b.CellEx().model().colHidden(lastCol, s)) --lastCol;  // the last printed column
        const int memo = b.NameColumn(QStringLiteral("N_sMemo"));
        ASSERT_GE(memo, 1);
        // Makes sure the remarks column lies within the range compared at the end. Otherwise a
        // page without it could pass.
        ASSERT_LE(memo, lastCol);
        b.PreparePrint();
        // Pages are counted only after `PreparePrint`, which has to fit the columns to the paper's
        // width first.
        const std::vector<sheet::PrintPage> pages = printer.paginate();
        ASSERT_EQ(pages.size(), 1u);
        // The sheet's own page count must agree with the printer's.
        EXPECT_EQ(b.CellEx().pageCount(s), 1);
        int firstCol = 1;
        while (firstCol < lastCol && b.CellEx().model().colHidden(firstCol, s)) ++firstCol;  // key and state columns
        EXPECT_EQ(pages[0].colFirst, firstCol);
        EXPECT_EQ(pages[0].colLast, lastCol);
    });
}

TEST_F(StockWindows, PricesLeaveThePrintoutAndComeBack) {
    runAction("actMaterialOut", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialOut>();
        framework::SheetBinder& b = r.Sheet();
        sheet::SheetModel& m = b.CellEx().model();
        const int price = b.NameColumn(QStringLiteral("N_Price"));
        int tc = 0, tr = 0;
        ASSERT_TRUE(b.LocateName(QStringLiteral("M_TotalMoney"), &tc, &tr));
        // Packs five print flags into one number. The price, the column two to its right and the
        // total count 1 each, the two outer neighbours 10 each. All printed gives 3 + 20 = 23;
        // with the prices gone 20 is left, and a neighbour lost by mistake would show as 10 less.
        auto printed = [&] {
            return m.printFlag(price, b.FieldRow + 1, 0) + m.printFlag(price + 2, b.FieldRow + 1, 0) + m.printFlag(tc, tr, 0) +
                   m.printFlag(price - 1, b.FieldRow + 1, 0) * 10 + m.printFlag(price + 3, b.FieldRow + 1, 0) * 10;
        };
        EXPECT_EQ(printed(), 23);
        // The box's state is set first and the click is run after it, so the handler acts on the
        // new state.
        r.Controls.setChecked(QStringLiteral("chkPrint"), true);
        w->Run([&] { r.Controls.click(QStringLiteral("chkPrint")); });
        EXPECT_EQ(printed(), 20);  // the quantity and the supplier stay printed
        r.Controls.setChecked(QStringLiteral("chkPrint"), false);
        w->Run([&] { r.Controls.click(QStringLiteral("chkPrint")); });
        EXPECT_EQ(printed(), 23);
    });
}

// Commits awkward texts into a new issue line and then saves. The stock check must refuse the
// bill, and the texts must stay plain data on the way to the server.
TEST_F(StockWindows, TypedQuotesReachSqlQuotedAndTextIsNoQuantity) {
    runAction("actMaterialOut", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialOut>();
        framework::SheetBinder& b = r.Sheet();
        w->Run([&] { r.BtnInsertClick(); });
        const int row = b.FieldRow + 1;
        sheet::TCellGA& ga = b.CellEx();
        // A quantity cell refuses text that is not a number: the commit reports false.
        EXPECT_FALSE(ga.commitEdit(b.NameColumn(QStringLiteral("N_Total")), row, QStringLiteral("ten")));
        ASSERT_TRUE(ga.commitEdit(b.NameColumn(QStringLiteral("N_MaterialName")), row, QStringLiteral("O'Neil 钢")));
        ASSERT_TRUE(ga.commitEdit(b.NameColumn(QStringLiteral("N_MaterialID")), row, QStringLiteral("M'1; drop table Oper002--")));
        ASSERT_TRUE(ga.commitEdit(b.NameColumn(QStringLiteral("N_CGComID")), row, QStringLiteral("CG'2")));
        ASSERT_TRUE(ga.commitEdit(b.NameColumn(QStringLiteral("N_Total")), row, QStringLiteral("1")));
        // Boxes shown earlier are dropped, so the last one found below belongs to this save.
        f.boxes.shown.clear();
        // The count is taken after the insert and before the save, so it changes only if the save
        // writes a bill.
        const int bills = f.server.count(QStringLiteral("select count(*) from Oper002"));
        w->Run([&] { r.BtnApplyClick(); });
        // the stock query carried the texts as literals, and refused the unknown material
        const QString query = f.sql.queries.filter(QStringLiteral("GetCKJETZ")).value(0);
        // Each quote inside a text is doubled: CG'2 becomes 'CG''2'. The semicolon and the drop
        // statement therefore stay inside the literal and are not run.
        EXPECT_TRUE(query.contains(QStringLiteral("'CG''2','M''1; drop table Oper002--'"))) << query.toStdString();
        ASSERT_FALSE(f.boxes.shown.empty());
        // The message shows the name with its single quote, because the doubling belongs to SQL
        // only. The stock of 0 is less than the quantity 1 that was entered.
        const QString refusal = f.boxes.shown.back().text;
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("系统提示:[O'Neil 钢 ")) &&
                    refusal.endsWith(QStringLiteral("库存[0]小于领用数量,请检查")))
            << refusal.toStdString();
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Oper002")), bills);  // nothing saved, nothing dropped
    });
}

// The sub-project bill's item pick standing in: one ticked item.
struct SubProjectPick : framework::test::PickStandIn {
    // The class name given to the base is the one the test later expects in `opened`.
    SubProjectPick() : PickStandIn(QStringLiteral("TFrmSubProjQD")) {
        rows.setFieldDefs({{QStringLiteral("SubProjID"), dataset::DataType::String, 20},
                           {QStringLiteral("SubProjName"), dataset::DataType::String, 150},
                           {QStringLiteral("TheUnit"), dataset::DataType::String, 20}});
        // The data set must be created from the field definitions before a row can be appended.
        rows.createDataSet();
        rows.append();
        rows.fieldByName(QStringLiteral("SubProjID")).setAsString(QStringLiteral("010101002"));
        rows.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("挖基础土方"));
        rows.post();
        // The tree node carries the same code as the row above; the two must stay in step.
        addNode({QStringLiteral("挖基础土方"), QString(), QString(), QStringLiteral("010101002")});
    }
};

// A click on the button of a line's sub-project cell in the issue bill picks that line's
// sub-project from the sub-project bill: its code and name go into the line.
TEST_F(StockWindows, TheIssueLinePicksItsOwnSubProject) {
    // The session flag and the pick windows are set before the environment is installed and the
    // action is run, so the window opens with both in place.
    f.session.Record().IsAZ = false;
    SubProjectPick pick;
    f.env.context.SetPickWindows(&pick);  // the windows the actions open pick from it
    f.installEnvironment();
    runAction("actMaterialOut", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialOut>();
        framework::SheetBinder& b = r.Sheet();
        w->Run([&] { r.BtnInsertClick(); });
        const int row = b.FieldRow + 1, col = b.NameColumn(QStringLiteral("N_SubProjName"));
        // Ties the test to the template's layout: if the column moves, this fails first and
        // explains the failures that would follow.
        ASSERT_EQ(col, 15);
        EXPECT_EQ(b.CellEx().getCellString(col, b.FieldRow - 1, b.ActiveSheet), QStringLiteral("分部分项"));
        auto* sheetWindow = static_cast<framework::SheetFormWindow*>(w)->SheetPart();
        auto* view = sheetWindow->Sheet();
        w->resize(1200, 700);
        b.CellEx().moveToCell(col, row);
        // Lets pending resize and layout events run, so that the rectangle read next is the one on
        // the screen.
        QApplication::processEvents();
        const QRect cell = view->cellRect(col, row);
        ASSERT_TRUE(cell.isValid() && !cell.isEmpty());
        QWidget* target = view;
        // A scroll area receives the mouse on its viewport, so the click goes there when the sheet
        // is one.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) target = area->viewport();
        // Three pixels inside the right edge is where the cell's button lies. A click in the
        // middle would miss it.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
        QApplication::processEvents();
        EXPECT_EQ(pick.opened, QStringList{QStringLiteral("TFrmSubProjQD")});
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjID"), row), QStringLiteral("010101002"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row), QStringLiteral("挖基础土方"));
        // the material column still picks materials, not sub-projects
        pick.opened.clear();
        // The method is called directly with the cursor in the material column. It has to look at
        // the current column itself and open nothing.
        const int material = b.NameColumn(QStringLiteral("N_MaterialName"));
        b.CellEx().moveToCell(material, row);
        w->Run([&] { r.PickLineSubProject(); });
        EXPECT_TRUE(pick.opened.isEmpty());
    });
}

// The dialog is created by its class name, as at start-up, and hooks itself into the shared rules
// object for as long as it lives.
TEST_F(StockWindows, TheLevellingDialogIsMadeOnceAndShowsTheRulesAmounts) {
    std::unique_ptr<QWidget> dialog(core::CreateWindowOfClass(QStringLiteral("TFrmTZje")));
    auto* d = qobject_cast<TZjeDialog*>(dialog.get());
    ASSERT_NE(d, nullptr);
    // Creating the dialog has set the callback through which the rules show it.
    ASSERT_TRUE(static_cast<bool>(TFrmTZje::Instance().ShowModal));
    // A separate rules object holds the amounts, so the shared instance keeps its own. The figures
    // fit together: 1020 - 1000 = 20.
    TFrmTZje rules;
    rules.edtrkje = QStringLiteral("1000");
    rules.edtckje = QStringLiteral("1020");
    rules.edtktje = QStringLiteral("20");
    d->Show(rules);
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("edtktje"))->text(), QStringLiteral("20"));
    EXPECT_TRUE(d->findChild<QLineEdit*>(QStringLiteral("edtrkje"))->isReadOnly());
    dialog.reset();
    // Destroying the dialog must clear the callback, or the shared rules would later call into a
    // deleted window.
    EXPECT_FALSE(static_cast<bool>(TFrmTZje::Instance().ShowModal));
}

}  // namespace
