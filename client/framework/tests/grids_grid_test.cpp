// The enhanced grid over a dataset: column set-up (freezing, hiding, fonts, row height), the memory
// of column widths in "Client.ini", footers, the corner square, print and preview, export.

#include "grids_support.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/grid/gridsetup.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/spreadsheet/workbook.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

using namespace test;

// Gives each test its own temporary application folder, a stock list of five rows (fields ID,
// Name, Qty, Price, Day) and a grid already shown over it. The dataset is declared before the
// grid, so it outlives the grid even without the explicit reset in TearDown.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no test runs with an
        // application path built from a folder that could not be created.
        ASSERT_TRUE(dir_.isValid());
        // The path is set with its trailing slash, and before the grid exists. The width test
        // later looks for "Client.ini" directly in this folder.
        core::SetAppPath(dir_.path() + u'/');
        fillStock(ds_, 5);
        grid_ = std::make_unique<TDBGridEhEx>();
        // The object name becomes part of the key under which column widths are stored, so a
        // second grid finds the same widths only if it carries the same name.
        grid_->setObjectName(QStringLiteral("DBGEHMaster"));
        grid_->resize(600, 300);
        grid_->setDataSet(&ds_);
        // Qt reports a child widget as visible only while its parents are shown. Without this call
        // the isVisible checks on the frozen view, the footer bar and the corner square could not
        // succeed.
        grid_->show();
    }
    void TearDown() override {
        // The grid goes first, while the dataset it is bound to still exists and the application
        // path still points to the temporary folder.
        grid_.reset();
        core::SetAppPath(QString());
    }
    // Field names by present grid position, hidden columns included, since visibility is not asked
    // for. Comparing the list shows moves, not hiding.
    QStringList order() const {
        QStringList names;
        for (int c = 0; c < grid_->gridColumnCount(); ++c) names << grid_->gridColumnField(c)->fieldName();
        return names;
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
    ClientDataSet ds_;
    std::unique_ptr<TDBGridEhEx> grid_;
    // Records message boxes so that a test can count and read them; the export test expects one
    // for each of its five exports.
    core::RecordingMessageBoxes boxes_;
};

// The numbering rules of the windows, each shown by the grid from the dataset's first fill and
// again after a reopen (the next page of a paged list).
TEST(RowNumbers, EachRuleNumbersTheRowsFromTheFirstFill) {
    // One rule with two sets of arguments: those in force at the first fill and those in force
    // when the dataset gets its data again. The expected numbers belong to the three rows of each
    // fill.
    struct Case {
        const char* what;
        RowNumbering rule;
        RowNumberArgs first, reopened;
        std::vector<int> firstNumbers, reopenedNumbers;
    };
    // In the paged case the arguments are page and page size: page 3 of 50 rows starts at (3 - 1)
    // * 50 + 1 = 101. In the type case only the text "2" adds one to the record number; "1" and an
    // empty text leave it alone.
    const Case cases[] = {
        {"record number", RowNumbering::Record, {}, {}, {1, 2, 3}, {1, 2, 3}},
        {"type 2: one more", RowNumbering::RecordType2, {QStringLiteral("2")}, {QStringLiteral("2")}, {2, 3, 4}, {2, 3, 4}},
        {"other types: the record number", RowNumbering::RecordType2, {QStringLiteral("1")}, {QString()}, {1, 2, 3}, {1, 2, 3}},
        {"paged", RowNumbering::Paged, {QString(), 1, 50}, {QString(), 3, 50}, {1, 2, 3}, {101, 102, 103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet ds;
        // A local copy which the callback below captures by reference. Assigning to it later
        // changes the numbering without a second call of NumberRows.
        RowNumberArgs args = c.first;
        bool ownRan = false;
        // Assigned before NumberRows, so the ownRan check fails if the numbering replaces the
        // handler instead of running along with it.
        ds.onCalcFields = [&ownRan](ClientDataSet&) { ownRan = true; };  // a handler of the window's own runs too
        // Registered while the dataset is still empty; the very first setData must already come
        // out numbered. The arguments come from a callback, so they can be read anew on a later
        // fill.
        NumberRows(ds, QStringLiteral("RecNO"), c.rule, [&args] { return args; });
        ds.setData(stockPacket(3));
        TDBGridEhEx grid;
        grid.setDataSet(&ds);
        auto* model = grid.dataModel();
        ASSERT_NE(model, nullptr);
        const int col = model->columnOf(QStringLiteral("RecNO"));
        // Columns count from 0, so the number column at index 5 is the sixth. The check is fatal
        // because the lambda below reads through this index.
        ASSERT_EQ(col, 5);  // after the stock packet's five fields
        auto shown = [&] {
            std::vector<int> numbers;
            for (int r = 0; r < model->rowCount(); ++r) numbers.push_back(model->index(r, col).data().toInt());
            return numbers;
        };
        EXPECT_EQ(shown(), c.firstNumbers);
        EXPECT_TRUE(ownRan);
        // Only the arguments change between the two fills. The paged case goes from page 1 to page
        // 3 here, and the same three rows must move from 1, 2, 3 to 101, 102, 103.
        args = c.reopened;
        ds.setData(stockPacket(3));
        EXPECT_EQ(shown(), c.reopenedNumbers);
    }
}

// Follows both the column order and the frozen count, because locking changes the two together:
// frozen columns are the first ones of the grid, so a newly locked column has to move next to
// them.
TEST_F(GridTest, LockingMovesTheColumnToTheEndOfTheFrozenOnes) {
    grid_->setFrozenCols(2);
    // Row 0 of the set-up table is the heading, so row n stands for the grid column at position n
    // - 1. Its three columns hold the caption, the locked mark and the shown mark.
    GridSetupModel setup(*grid_);
    setup.toggle(1, 5);  // lock the fifth column
    // Day was at position 4 and goes to position 2, right behind the two frozen columns. Qty and
    // Price each move one place to the right, and the frozen count grows from 2 to 3.
    EXPECT_EQ(order(), (QStringList{"ID", "Name", "Day", "Qty", "Price"}));
    EXPECT_EQ(grid_->frozenCols(), 3);
    EXPECT_TRUE(grid_->frozenView()->isVisible());
    // Row 3 is now Day, which shows that the table follows the new column order instead of the
    // order it had when the model was built.
    EXPECT_EQ(setup.rows()[3], (QStringList{"Day", "是", "是"}));

    // Setting the count directly moves no column: Day stays third and is merely not frozen any
    // more. That is why the order expected after the next step equals the one above.
    grid_->setFrozenCols(2);
    setup.toggle(1, 2);  // unlock the second column: it becomes the first unfrozen one
    EXPECT_EQ(order(), (QStringList{"ID", "Name", "Day", "Qty", "Price"}));
    EXPECT_EQ(grid_->frozenCols(), 1);
    // Unlocking the last frozen column brings the count to 0, and the separate frozen view must
    // then disappear.
    setup.toggle(1, 1);
    EXPECT_EQ(grid_->frozenCols(), 0);
    EXPECT_FALSE(grid_->frozenView()->isVisible());
    setup.toggle(1, 0);  // the heading row: nothing
    setup.toggle(1, 9);  // no such column: nothing
    EXPECT_EQ(grid_->frozenCols(), 0);
}

TEST_F(GridTest, SetupWindowHidesAndShowsColumnsByDoubleClick) {
    Tfrm_gridlmsz w;
    w.SetGrid(grid_.get());
    w.show();
    // One heading row and five columns.
    ASSERT_EQ(w.StringGrid1->rowCount(), 6);
    EXPECT_EQ(w.StringGrid1->item(0, 0)->text(), QStringLiteral("栏目"));
    // The current cell is set to the same cell that the emitted signal names, as a real
    // double-click would leave it. The signal is emitted by hand, so the test does not depend on
    // where the cell is on screen.
    w.StringGrid1->setCurrentCell(3, 2);
    emit w.StringGrid1->cellDoubleClicked(3, 2);  // hide Qty
    EXPECT_FALSE(grid_->gridColumnVisible(2));
    EXPECT_EQ(w.StringGrid1->item(3, 2)->text(), QStringLiteral("否"));
    w.StringGrid1->setCurrentCell(3, 0);
    emit w.StringGrid1->cellDoubleClicked(3, 0);  // a double-click on the caption shows it again
    EXPECT_TRUE(grid_->gridColumnVisible(2));
    // The double-click on the caption switches the shown mark of the row; the caption text itself
    // must not be overwritten by it.
    EXPECT_EQ(w.StringGrid1->item(3, 0)->text(), QStringLiteral("Qty"));
    // the row height box changes the grid at once
    w.grid_hg->setValue(30);
    EXPECT_EQ(grid_->gridRowHeight(), 30);
    // The frozen columns are drawn by a view of their own. If its row height did not follow, its
    // rows would no longer line up with those of the grid.
    EXPECT_EQ(grid_->frozenView()->verticalHeader()->defaultSectionSize(), 30);
    EXPECT_TRUE(w.font_nr->text().contains(QStringLiteral("  ")));
}

// Saves the widths under one window caption, then loads them into fresh grids: one with the same
// caption, which must get them, and one with another caption, which must not.
TEST_F(GridTest, ColumnWidthsAreRememberedInClientIni) {
    grid_->setGridColumnWidth(1, 150);
    grid_->setGridColumnWidth(3, 77);
    grid_->SaveColumnWidths(QStringLiteral("材料入库"));
    os::IniFile ini(dir_.filePath(QStringLiteral("Client.ini")));
    // The key in section DBGRID is the window caption, the grid's object name and the field name
    // put together. The default of 0 makes a missing key fail the comparison with 150.
    EXPECT_EQ(ini.readInteger(QStringLiteral("DBGRID"), QStringLiteral("材料入库DBGEHMasterName"), 0), 150);

    TDBGridEhEx again;
    // Same object name as the first grid, otherwise the keys would differ and nothing would be
    // found.
    again.setObjectName(QStringLiteral("DBGEHMaster"));
    again.setDataSet(&ds_);
    // Taken after binding the dataset, which gives the grid its columns, and before loading, so it
    // is the width this column has without any stored value.
    const int untouched = again.gridColumnWidth(0);
    again.LoadColumnWidths(QStringLiteral("材料入库"));
    EXPECT_EQ(again.gridColumnWidth(1), 150);
    EXPECT_EQ(again.gridColumnWidth(3), 77);
    EXPECT_EQ(again.gridColumnWidth(0), untouched);
    // another window's caption has widths of its own
    TDBGridEhEx other;
    // The object name is again the same, so the caption is the only thing that keeps these widths
    // apart from the saved ones.
    other.setObjectName(QStringLiteral("DBGEHMaster"));
    other.setDataSet(&ds_);
    const int before = other.gridColumnWidth(1);
    other.LoadColumnWidths(QStringLiteral("材料出库"));
    EXPECT_EQ(other.gridColumnWidth(1), before);
}

// A caption over a group of columns: drawn once across the run of adjacent shown columns of the
// group, above their own titles; the other titles span both levels. A column of another group in
// between splits the run, a hidden one does not; the frozen part draws its share at the same
// height; the groups stay over a new packet and go with an empty list.
TEST_F(GridTest, AGroupCaptionSpansExactlyTheShownRunOfItsColumns) {
    GridHeader* header = grid_->gridHeader();
    // Height without any group, kept for the end of the test, where removing the groups must bring
    // it back.
    const int plain = header->height();
    // These widths give every rectangle below: Qty starts at 40 + 80 = 120, Price at 170 and Day
    // at 240. The group over Qty and Price is 50 + 70 = 120 wide.
    const int widths[] = {40, 80, 50, 70, 90};  // ID, Name, Qty, Price, Day
    for (int c = 0; c < 5; ++c) grid_->setGridColumnWidth(c, widths[c]);
    grid_->setColumnGroup(QStringLiteral("价格组成"), {QStringLiteral("qty"), QStringLiteral("Price")});
    // Lets the pending layout and resize events run; the heights and rectangles are read only
    // after that.
    QApplication::processEvents();
    // Height of a title level with one text line. With a group the header has two such levels, the
    // caption in the upper and the column titles in the lower.
    const int band = header->titleLevelHeight(1);
    EXPECT_EQ(header->groupLevelHeight(), band);
    EXPECT_EQ(header->height(), 2 * band);
    // the rows start under the higher title row
    EXPECT_EQ(grid_->viewport()->geometry().top(), grid_->frameWidth() + 2 * band);
    // Turns the header's group records into tuples, so that a whole list of caption, fields and
    // rectangle can be compared in one check.
    auto groups = [](const GridHeader* h) {
        std::vector<std::tuple<QString, QStringList, QRect>> out;
        for (const auto& g : h->titleGroups()) out.emplace_back(g.caption, g.fields, g.rect);
        return out;
    };
    using Groups = std::vector<std::tuple<QString, QStringList, QRect>>;
    const QString caption = QStringLiteral("价格组成");
    // The group was set with "qty" but reports "Qty": field names are matched without regard to
    // case, and the field's own spelling is given back.
    EXPECT_EQ(groups(header), (Groups{{caption, {"Qty", "Price"}, QRect(120, 0, 120, band)}}));
    // titleRect takes the column number of the data model, not the position on screen, so the
    // number is looked up by field name and stays right when columns move.
    const auto logical = [&](const char* field) { return grid_->dataModel()->columnOf(QString::fromLatin1(field)); };
    EXPECT_EQ(header->titleRect(logical("Qty")), QRect(120, band, 50, band));
    EXPECT_EQ(header->titleRect(logical("Price")), QRect(170, band, 70, band));
    // A column outside the group starts at the top and is two levels high, while Qty and Price
    // start one level down.
    EXPECT_EQ(header->titleRect(logical("Name")), QRect(40, 0, 80, 2 * band));
    EXPECT_EQ(header->titleRect(logical("Day")), QRect(240, 0, 90, 2 * band));

    // Day moved between Qty and Price: two runs; Day hidden: one run again
    grid_->moveGridColumn(4, 3);
    // Day, 90 wide, now begins at 170, so Price moves to 170 + 90 = 260. The caption appears
    // twice, each time only as wide as its own column.
    EXPECT_EQ(groups(header), (Groups{{caption, {"Qty"}, QRect(120, 0, 50, band)}, {caption, {"Price"}, QRect(260, 0, 70, band)}}));
    // Position 3 is Day after the move. Hidden, it takes no width, so Price is back at 170 and the
    // run is 120 wide again.
    grid_->setGridColumnVisible(3, false);
    EXPECT_EQ(groups(header), (Groups{{caption, {"Qty", "Price"}, QRect(120, 0, 120, band)}}));
    grid_->setGridColumnVisible(3, true);
    // Undoes the move, because the frozen part and the second group below rely on the original
    // order.
    grid_->moveGridColumn(3, 4);

    // the frozen part: its header as high as the grid's, the group over its own columns only
    grid_->setFrozenCols(3);
    QApplication::processEvents();
    auto* frozen = qobject_cast<GridHeader*>(grid_->frozenView()->horizontalHeader());
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->height(), 2 * band);
    // The three frozen columns are ID, Name and Qty. Price is not among them, so the frozen header
    // draws the caption over the 50 of Qty alone.
    EXPECT_EQ(groups(frozen), (Groups{{caption, {"Qty"}, QRect(120, 0, 50, band)}}));
    grid_->setFrozenCols(0);

    // a second group beside the first is a run of its own; both stay over a new packet
    grid_->setColumnGroup(QStringLiteral("日期"), {QStringLiteral("Day")});
    // A new packet resets the columns, which is why the widths are set again below before the
    // rectangles are compared.
    ds_.setData(stockPacket());
    QApplication::processEvents();
    for (int c = 0; c < 5; ++c) grid_->setGridColumnWidth(c, widths[c]);
    // Price and Day touch at 240, yet the runs stay apart because they belong to different
    // captions.
    EXPECT_EQ(groups(header),
              (Groups{{caption, {"Qty", "Price"}, QRect(120, 0, 120, band)}, {QStringLiteral("日期"), {"Day"}, QRect(240, 0, 90, band)}}));
    // the header draws them (the caption is painted over its whole run)
    EXPECT_FALSE(grid_->grab().isNull());

    // An empty field list removes the group. Both must go before the group level itself
    // disappears.
    grid_->setColumnGroup(caption, {});
    grid_->setColumnGroup(QStringLiteral("日期"), {});
    QApplication::processEvents();
    EXPECT_TRUE(header->titleGroups().empty());
    EXPECT_EQ(header->groupLevelHeight(), 0);
    EXPECT_EQ(header->height(), plain);
    // Without a group level the title starts at 0 again and takes the full plain height.
    EXPECT_EQ(header->titleRect(logical("Qty")), QRect(120, 0, 50, plain));
}

// Titles of two lines: the title row is two text lines high (the frozen part's too) and a long
// title wraps instead of being cut short; with a group it lies under the group's level.
TEST_F(GridTest, TitlesOfTwoLinesMakeTheTitleRowTwoLinesHigh) {
    GridHeader* header = grid_->gridHeader();
    const int plain = header->height();
    EXPECT_EQ(grid_->titleLines(), 1);
    grid_->setTitleLines(2);
    grid_->setFrozenCols(2);
    QApplication::processEvents();
    const int two = header->titleLevelHeight(2);
    // A second title line adds exactly one line spacing of the header's font; the margins around
    // the text are not doubled.
    EXPECT_EQ(two, header->titleLevelHeight(1) + header->fontMetrics().lineSpacing());
    EXPECT_EQ(header->height(), two);
    EXPECT_EQ(grid_->frozenView()->horizontalHeader()->height(), two);
    EXPECT_EQ(grid_->viewport()->geometry().top(), grid_->frameWidth() + two);
    // Word wrap and no eliding belong together: an elided title would be shortened to a single
    // line before it could wrap.
    EXPECT_EQ(header->defaultAlignment().toInt(), Qt::AlignCenter | Qt::TextWordWrap);
    EXPECT_EQ(header->textElideMode(), Qt::ElideNone);
    grid_->setColumnGroup(QStringLiteral("价格组成"), {QStringLiteral("Price")});
    QApplication::processEvents();
    // The group level keeps its one line, only the title level below it has two, so the header is
    // not simply twice the two-line height.
    EXPECT_EQ(header->height(), header->titleLevelHeight(1) + two);
    EXPECT_EQ(header->titleRect(grid_->dataModel()->columnOf(QStringLiteral("Price"))).height(), two);
    // Group and line count are set back to check that height and alignment return to their first
    // state, including the loss of the word wrap flag.
    grid_->setColumnGroup(QStringLiteral("价格组成"), {});
    grid_->setTitleLines(1);
    QApplication::processEvents();
    EXPECT_EQ(header->height(), plain);
    EXPECT_EQ(header->defaultAlignment().toInt(), static_cast<int>(Qt::AlignCenter));
}

// Checks the four kinds of footer value, then changes a value and the set of visible rows to see
// that the texts are worked out again without setting the footers anew.
TEST_F(GridTest, FootersFollowTheDataset) {
    grid_->setFooterRowCount(1);
    grid_->setColumnFooter(QStringLiteral("Price"), {FooterValueType::Sum, {}});
    grid_->setColumnFooter(QStringLiteral("ID"), {FooterValueType::Count, {}});
    grid_->setColumnFooter(QStringLiteral("Qty"), {FooterValueType::Avg, {}});
    grid_->setColumnFooter(QStringLiteral("Name"), {FooterValueType::StaticText, QStringLiteral("合计")});
    EXPECT_TRUE(grid_->footerBar()->isVisible());
    EXPECT_EQ(grid_->footerText(0), QStringLiteral("5"));
    EXPECT_EQ(grid_->footerText(1), QStringLiteral("合计"));
    EXPECT_EQ(grid_->footerText(2), QStringLiteral("3"));     // (1+2+3+4+5)/5
    EXPECT_EQ(grid_->footerText(3), QStringLiteral("22.5"));  // 1.5+3+4.5+6+7.5
    // Day was given no footer, so its text is empty and not a zero.
    EXPECT_EQ(grid_->footerText(4), QString());

    ds_.first();
    ds_.edit();
    // The first price goes from 1.5 to 0.1, so the sum becomes 22.5 - 1.5 + 0.1 = 21.1. The exact
    // text also shows that no trailing digits of binary arithmetic reach the footer.
    ds_.fieldByName(QStringLiteral("Price")).setAsFloat(0.1);
    ds_.post();
    // Pending events are handled before the footer is read again, since a change in the dataset
    // may reach the grid by way of the event loop.
    QApplication::processEvents();
    EXPECT_EQ(grid_->footerText(3), QStringLiteral("21.1"));
    // Leaves the rows with ID 4 and 5. Count and sum must cover the filtered rows only: 2 rows,
    // and 6 + 7.5 = 13.5.
    ds_.setFilter(QStringLiteral("ID > 3"));
    ds_.setFiltered(true);
    QApplication::processEvents();
    EXPECT_EQ(grid_->footerText(0), QStringLiteral("2"));
    EXPECT_EQ(grid_->footerText(3), QStringLiteral("13.5"));
    // the footer strip is painted under the rows
    const QImage shot = grid_->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // One footer row is as high as one data row.
    EXPECT_EQ(grid_->footerBar()->height(), grid_->gridRowHeight());
}

TEST_F(GridTest, AColumnsDisplayFormatWritesItsCellsAndItsSum) {
    grid_->setFooterRowCount(1);
    grid_->setColumnFooter(QStringLiteral("Price"), {FooterValueType::Sum, {}});
    // The name is given in lower case on purpose of the check below: the format must still reach
    // the field Price.
    grid_->setColumnDisplayFormat(QStringLiteral("price"), QStringLiteral("#,##0.00"));
    // In this pattern "mm" is the month, as the expected text 2024-01-02 shows; in Qt's own date
    // patterns it would mean minutes.
    grid_->setColumnDisplayFormat(QStringLiteral("Day"), QStringLiteral("yyyy-mm-dd"));
    QAbstractItemModel* m = grid_->model();
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("1.50"));
    EXPECT_EQ(m->index(4, 3).data().toString(), QStringLiteral("7.50"));
    EXPECT_EQ(m->index(1, 4).data().toString(), QStringLiteral("2024-01-02"));
    // The sum takes the pattern of its column, so 22.5 is written with two decimals like the cells
    // above it.
    EXPECT_EQ(grid_->footerText(3), QStringLiteral("22.50"));
    // the value itself is unchanged for editing
    EXPECT_EQ(m->index(0, 3).data(Qt::EditRole).toDouble(), 1.5);
    // printing writes what the grid shows
    ASSERT_EQ(grid_->table().columnCount(), 5);
    // The print table is read as text, so it must carry the formatted cell and not the raw 1.5.
    EXPECT_EQ(grid_->table().text(0, 3), QStringLiteral("1.50"));
    // a new dataset keeps the formats
    grid_->setDataSet(nullptr);
    grid_->setDataSet(&ds_);
    // The model is asked for again after rebinding; the pointer taken earlier is not used past
    // that point.
    EXPECT_EQ(grid_->model()->index(4, 3).data().toString(), QStringLiteral("7.50"));
}

// Sums values of very different size to show that no cents are lost. 12.34 - 0.5 + 1000 +
// 123456789012.01 = 123456790023.85.
TEST(Footers, SumsOfDecimalFields) {
    ClientDataSet ds;
    dataset::FieldDef money{QStringLiteral("Money"), DataType::Bcd, 2};
    money.precision = 18;
    ds.setFieldDefs({money});
    ds.createDataSet();
    for (const char* v : {"12.34", "-0.5", "1000", "", "123456789012.01"}) {
        ds.append();
        // The empty text stands for a row whose value is never set, so the field stays null there.
        if (*v) ds.fieldByName(QStringLiteral("Money")).setAsString(QString::fromLatin1(v));
        ds.post();
    }
    EXPECT_EQ(FooterValue(ds, QStringLiteral("Money"), {FooterValueType::Sum, {}}), QStringLiteral("123456790023.85"));
    // The sum is divided by 4, the rows that have a value, and not by 5. The result keeps four
    // decimals although the values have two.
    EXPECT_EQ(FooterValue(ds, QStringLiteral("Money"), {FooterValueType::Avg, {}}), QStringLiteral("30864197505.9625"));
    // Count counts rows, so the row with the null value is included, unlike in the average.
    EXPECT_EQ(FooterValue(ds, QStringLiteral("Money"), {FooterValueType::Count, {}}), QStringLiteral("5"));
}

// Calls the grid's pointer handler directly with positions at and inside the borders of the
// square. It stays hidden until the first position inside.
TEST_F(GridTest, CornerSquareShowsUnderThePointerOnly) {
    EXPECT_FALSE(grid_->cornerImage()->isVisible());
    grid_->GridMouseMove(QPoint(10, 10));
    EXPECT_TRUE(grid_->cornerImage()->isVisible());
    grid_->GridMouseMove(QPoint(32, 10));  // the edge is outside
    EXPECT_FALSE(grid_->cornerImage()->isVisible());
    // The left border is outside as well: horizontally the square reacts from 1 to 31.
    grid_->GridMouseMove(QPoint(0, 5));
    EXPECT_FALSE(grid_->cornerImage()->isVisible());
    EXPECT_EQ(grid_->cornerImage()->toolTip(), QStringLiteral("设置及打印"));
    // The file does not exist in the fresh temporary folder; the grid reports that by throwing
    // instead of keeping silent.
    EXPECT_THROW(grid_->setCtrl_Image_File(file("none.png")), core::Error);
}

TEST_F(GridTest, PrintingNeedsRows) {
    // The dataset remains bound and keeps its fields. It is the lack of rows that must stop the
    // preview.
    ds_.emptyDataSet();
    try {
        grid_->PreviewGrid();
        // Reached only if no error was thrown.
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("没有数据，不能打印！"));
    }
    EXPECT_THROW(grid_->PrintGrid(), core::Error);
    // A grid without any dataset must end in the same kind of error and not reach for rows it does
    // not have.
    TDBGridEhEx noData;
    EXPECT_THROW(noData.PreviewGrid(), core::Error);
}

TEST_F(GridTest, PreviewShowsTheGridTextsOnEveryPage) {
    // Enough rows for several pages; five rows would fit on one.
    fillStock(ds_, 120);
    grid_->setDataSet(&ds_);
    grid_->bbmc = QStringLiteral("材料一览表");
    grid_->Left_Head_str = QStringLiteral("公司:测试公司");
    grid_->right_Head_str = QStringLiteral("项目:一号楼");
    grid_->Center_Footer_str = QStringLiteral("第&[Page]页 共&[Pages]页");
    // Two lines are put on the print component beforehand, to be able to see that the grid's bbmc
    // takes their place.
    grid_->printComponent().PageHeader.CenterText = QStringList{QStringLiteral("公司行"), QStringLiteral("旧名")};
    int pages = 0;
    // PreviewGrid opens a modal window and returns only when that is closed. The timer therefore
    // has to be set first; it fires inside the window's event loop, reads the pages and closes the
    // window.
    QTimer::singleShot(0, [&] {
        auto* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("打印预览"));
        auto* preview = w->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // Has the preview generate its pages now, so that the count read next is not that of a
        // preview still to be filled.
        preview->updatePreview();
        pages = preview->pageCount();
        w->close();
    });
    grid_->PreviewGrid();
    EXPECT_GE(pages, 3);  // where pages break follows the fonts' row and title heights
    // the grid's own texts replaced what was set on the print component
    EXPECT_EQ(grid_->printComponent().PageHeader.CenterText, QStringList{QStringLiteral("材料一览表")});
    // The placeholders are still in the component after the preview: page numbers are put in while
    // a page is laid out and are not written back.
    EXPECT_EQ(grid_->printComponent().PageFooter.CenterText, QStringList{QStringLiteral("第&[Page]页 共&[Pages]页")});
}

// Counts page objects in the raw bytes of the file. Each pattern has a character after "/Type
// /Page", which keeps the page tree's "/Type /Pages" out of the count. It works as long as these
// objects are written uncompressed. Returns -1 if the file cannot be opened.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = f.readAll();
    return static_cast<int>(all.count("/Type /Page\n") + all.count("/Type /Page\r") + all.count("/Type /Page>>") +
                            all.count("/Type /Page ") + all.count("/Type /Page/"));
}

TEST_F(GridTest, PdfHasOnePageForFewRowsAndMoreForMany) {
    TPrintDBGridEh& p = grid_->printComponent();
    grid_->bbmc = QStringLiteral("材料一览表");
    ASSERT_TRUE(p.exportPdf(file("few.pdf"), nullptr));
    EXPECT_EQ(pdfPages(file("few.pdf")), 1);
    // The grid is bound again after the refill, so the second file is written from the 200 rows.
    fillStock(ds_, 200);
    grid_->setDataSet(&ds_);
    ASSERT_TRUE(p.exportPdf(file("many.pdf"), nullptr));
    const int many = pdfPages(file("many.pdf"));
    EXPECT_GE(many, 4);  // the fonts' row heights decide the breaks; the layout's count is checked exactly below
    // A4 portrait at 2 cm margins: the pages the layout counts are the pages written
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // The printable area in inches times 96 gives the layout's units: A4 less 2 cm on each side is
    // 17 by 25.7 cm, about 642 by 971 units.
    const QRectF r = layout.paintRect(QPageLayout::Inch);
    // Compares the computed page count with the pages found in the file, so layout and output
    // cannot drift apart, whatever fonts the machine has.
    EXPECT_EQ(p.pageCount(QSizeF(r.width() * 96, r.height() * 96)), many);
}

// Works on the layout alone, without a grid or a printer: texts come back as pieces with position
// and alignment. The header pieces are in the order centre, left, right.
TEST(PrintLayout, HeaderTextsAndPositions) {
    TPrintDBGridEh p;
    p.PageHeader.CenterText = {QStringLiteral("合同一览表")};
    p.PageHeader.LeftText = {QStringLiteral("公司:甲")};
    p.PageHeader.RightText = {QStringLiteral("项目:乙")};
    p.PageFooter.LeftText = {QStringLiteral("制表")};
    p.PageFooter.RightText = {QStringLiteral("&[Page]/&[Pages]")};
    // Written as four spaces in front of the left text, in header and footer alike.
    p.FNotesLeftIndent = 4;
    double h = 0;
    // A fixed time, so that the date and time placeholders have one known result.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    auto header = p.layoutHeader(700, 2, 5, now, &h);
    ASSERT_EQ(header.size(), 3u);
    EXPECT_EQ(header[0].text, QStringLiteral("\n合同一览表"));  // one line break before the name
    // Five line breaks put the left note below the report name, and the indent of four spaces
    // follows them.
    EXPECT_EQ(header[1].text, QStringLiteral("\n\n\n\n\n    公司:甲"));
    EXPECT_TRUE(header[2].align & Qt::AlignRight);
    EXPECT_EQ(h, std::max({header[0].rect.height(), header[1].rect.height(), header[2].rect.height()}));  // the tallest text
    // The same variable receives the footer's height, so the header's height has to be checked
    // before this call.
    auto footer = p.layoutFooter(700, 2, 5, now, &h);
    // No centre text was set for the footer, and an empty part yields no piece: two pieces come
    // back, left and right.
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_EQ(footer[0].text, QStringLiteral("    制表"));
    EXPECT_EQ(footer[1].text, QStringLiteral("2/5"));
    // The short date is padded with zeros and the long one is not: 6 May gives 05-06 in one and
    // 5月6日 in the other.
    EXPECT_EQ(TPrintDBGridEh::substitute(QStringLiteral("&[Date] &[LongDate] &[Time]"), 1, 1, now),
              QStringLiteral("2024-05-06 2024年5月6日 07:08:09"));

    // With both positions at 0 no line breaks are put in front, and the name and the left note
    // begin at the same height.
    p.FNotesPos = 0;
    p.FReportNamePos = 0;
    header = p.layoutHeader(700, 1, 1, now, &h);
    EXPECT_EQ(header[0].rect.top(), header[1].rect.top());
    EXPECT_FALSE(header[0].text.startsWith(u'\n'));
}

// Takes the values of the set-up dialog through a full round: read from the print component,
// changed, written back and read again.
TEST(PrintSetup, CompanyLineAndReportName) {
    TPrintDBGridEh p;
    p.PageHeader.CenterText = {QStringLiteral("合同一览表")};
    PrintSetupValues v;
    v.fillFrom(p);
    EXPECT_EQ(v.reportName, QStringLiteral("合同一览表"));
    // Margins are held as text in the dialog values; the component's own top margin of 2 arrives
    // as "2".
    EXPECT_EQ(v.top, QStringLiteral("2"));
    v.companyText = QStringLiteral("某某建设集团");
    // Has more decimals than are kept; applyTo leaves four, so 1.23456 becomes 1.2346.
    v.top = QStringLiteral("1.23456");
    // A text that is not a number ends up as a margin of 0 and does not stop applyTo.
    v.left = PrintSetupValues::checkedMargin(QStringLiteral("abc"));
    v.applyTo(p);
    // The company text becomes a line of its own above the report name.
    EXPECT_EQ(p.PageHeader.CenterText, (QStringList{QStringLiteral("某某建设集团"), QStringLiteral("合同一览表")}));
    EXPECT_DOUBLE_EQ(p.Page.TopMargin, 1.2346);
    EXPECT_DOUBLE_EQ(p.Page.LeftMargin, 0);
    PrintSetupValues again = v;  // the dialog keeps its company text
    // The component now has two centre lines. Reading them must find the report name in the
    // second, or the company line would be taken for the name and pile up with each use of the
    // dialog.
    again.fillFrom(p);
    EXPECT_EQ(again.reportName, QStringLiteral("合同一览表"));
    EXPECT_EQ(again.companyText, QStringLiteral("某某建设集团"));
    // A company text of blanks counts as none: the line is dropped instead of being printed empty.
    again.companyText = QStringLiteral("   ");
    again.applyTo(p);
    EXPECT_EQ(p.PageHeader.CenterText, QStringList{QStringLiteral("合同一览表")});
}

TEST(ExportNames, ExtensionIsAddedUnlessPresent) {
    GridExportKind kind;
    QString path;
    // Spaces around the typed name are cut off before the extension for kind 5 is added.
    ASSERT_TRUE(GridSetupModel::exportTarget(5, QStringLiteral(" report "), &kind, &path));
    EXPECT_EQ(path, QStringLiteral("report.xlsx"));
    EXPECT_EQ(kind, GridExportKind::Xlsx);
    // The extension is recognised in capitals too and the name is left as typed, so no second
    // ".xlsx" is appended.
    GridSetupModel::exportTarget(5, QStringLiteral("report.XLSX"), &kind, &path);
    EXPECT_EQ(path, QStringLiteral("report.XLSX"));
    // Only the extension of the chosen kind counts as present. "data.txt" exported as kind 2 keeps
    // its ending and gets ".csv" after it.
    GridSetupModel::exportTarget(2, QStringLiteral("data.txt"), &kind, &path);
    EXPECT_EQ(path, QStringLiteral("data.txt.csv"));
    // Kinds run from 1 to 5; the numbers just outside, 6 and 0, are refused by the return value.
    EXPECT_FALSE(GridSetupModel::exportTarget(6, QStringLiteral("x"), &kind, &path));
    EXPECT_FALSE(GridSetupModel::exportTarget(0, QStringLiteral("x"), &kind, &path));
}

// Exports one grid in the five formats and reads each file back. Each must have the same shape:
// four shown columns, and a heading, five data rows and the footer, which makes seven rows.
TEST_F(GridTest, ExportWritesEveryRowInEachFormat) {
    grid_->setGridColumnVisible(2, false);  // Qty is left out
    grid_->setFooterRowCount(1);
    grid_->setColumnFooter(QStringLiteral("Price"), {FooterValueType::Sum, {}});
    Tfrm_gridlmsz w;
    w.SetGrid(grid_.get());
    // The same bare name is used for the five kinds; the files stay apart because each kind adds
    // its own extension.
    w.exportTo(file("out"), 1);
    w.exportTo(file("out"), 2);
    w.exportTo(file("out"), 3);
    w.exportTo(file("out"), 4);
    w.exportTo(file("out"), 5);
    ASSERT_EQ(boxes_.shown.size(), 5u);
    EXPECT_EQ(boxes_.last().text, QStringLiteral("数据已保存为 ") + file("out.xlsx"));

    auto read = [&](const char* name) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // The text and CSV files are decoded from GBK, the HTML file below from UTF-8. Reading one
    // with the other's encoding would garble the Chinese names.
    const QString txt = os::fromGbk(read("out.txt"));
    EXPECT_TRUE(txt.startsWith(QStringLiteral("ID\tName\tPrice\tDay\r\n1\tBolt\t1.5\t2024-01-01\r\n"))) << txt.toStdString();
    EXPECT_TRUE(txt.contains(QStringLiteral("3\t钢筋\t4.5\t2024-01-03\r\n")));
    // The last line is the footer: ID, Name and Day have no footer value and leave empty places,
    // so the sum stays under Price.
    EXPECT_TRUE(txt.endsWith(QStringLiteral("\t\t22.5\t\r\n")));
    const QString csv = os::fromGbk(read("out.csv"));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\"ID\",\"Name\",\"Price\",\"Day\"\r\n\"1\",\"Bolt\",\"1.5\",\"2024-01-01\"\r\n")));
    const QString htm = QString::fromUtf8(read("out.htm"));
    EXPECT_TRUE(htm.contains(QStringLiteral("<TD>钢筋</TD>")));
    // One heading row, five data rows and one footer row.
    EXPECT_EQ(htm.count(QStringLiteral("<TR>")), 7);
    const QByteArray rtf = read("out.rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // RTF writes characters as signed 16-bit numbers: the first is 38050, and 38050 - 65536 =
    // -27486. The second, 31563, fits and stays positive.
    EXPECT_TRUE(rtf.contains("\\u-27486?\\u31563?"));  // 钢筋 (above 32767 as a negative number)
    EXPECT_EQ(rtf.count("\\row"), 7);

    const spreadsheet::Workbook book = spreadsheet::Workbook::open(file("out.xlsx"));
    const spreadsheet::Sheet sheet = book.sheet(0);
    EXPECT_EQ(sheet.rowCount(), 7);
    EXPECT_EQ(sheet.columnCount(), 4);
    EXPECT_EQ(sheet.rowTexts(1), (QStringList{"ID", "Name", "Price", "Day"}));
    // Sheet rows and columns count from 1 and row 1 is the heading, so row 4 is the third record.
    // Cells keep their type: text, number and date are not all written as text.
    EXPECT_EQ(sheet.cell(4, 2).type(), spreadsheet::CellType::Text);
    EXPECT_EQ(sheet.text(4, 2), QStringLiteral("钢筋"));
    EXPECT_EQ(sheet.cell(4, 3).type(), spreadsheet::CellType::Number);
    EXPECT_DOUBLE_EQ(sheet.cell(4, 3).value(), 4.5);
    EXPECT_EQ(sheet.cell(4, 4).type(), spreadsheet::CellType::Date);
    EXPECT_EQ(sheet.text(4, 4), QStringLiteral("2024-01-03"));
    // Row 7 is the footer; its sum is readable as a number.
    EXPECT_DOUBLE_EQ(sheet.cell(7, 3).value(), 22.5);
}

// A list as a server view delivers it: keys, a machine id, a flag as text, data.
QByteArray billListPacket(const char* flag) {
    // Builds one record in a dataset of its own and returns it as a packet. The flag text is a
    // parameter because some tests need "True" or "False" and others "Y".
    ClientDataSet ds;
    ds.setFieldDefs({{QStringLiteral("AID"), DataType::Integer},
                     {QStringLiteral("MachID"), DataType::String, 40},
                     {QStringLiteral("ComID"), DataType::String, 10},
                     {QStringLiteral("ProjID"), DataType::String, 20},
                     {QStringLiteral("CostID"), DataType::String, 10},
                     {QStringLiteral("Ref"), DataType::String, 40},
                     {QStringLiteral("BillNO"), DataType::String, 20},
                     {QStringLiteral("isLock"), DataType::String, 5},
                     {QStringLiteral("zje"), DataType::Float}});
    ds.createDataSet();
    ds.append();
    ds.fieldByName(QStringLiteral("AID")).setAsInteger(7);
    ds.fieldByName(QStringLiteral("MachID")).setAsString(QStringLiteral("1{DEMO-0001}"));
    ds.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("01"));
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(QStringLiteral("01001G"));
    ds.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("003"));
    ds.fieldByName(QStringLiteral("Ref")).setAsString(QStringLiteral("{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}"));
    ds.fieldByName(QStringLiteral("BillNO")).setAsString(QStringLiteral("NO.005"));
    ds.fieldByName(QStringLiteral("isLock")).setAsString(QString::fromLatin1(flag));
    ds.fieldByName(QStringLiteral("zje")).setAsFloat(150);
    ds.post();
    // Folds the insert into the base data, so the packet carries the row as delivered data and not
    // as a pending change.
    ds.mergeChangeLog();
    return ds.data();
}

// Titles of the visible columns from left to right, so one comparison covers hiding, titling and
// order.
QStringList shownTitles(const TDBGridEhEx& grid) {
    QStringList out;
    for (int c = 0; c < grid.gridColumnCount(); ++c)
        if (grid.gridColumnVisible(c)) out << grid.gridColumnTitle(c);
    return out;
}

TEST(GridKeyColumns, KeysMachineIdsAndGuidsWithoutATitleAreNotShownButStayInTheDataSet) {
    ClientDataSet ds;
    ds.setData(billListPacket("True"));
    TDBGridEhEx grid;
    grid.setDataSet(&ds);
    grid.show();
    // Six of the nine fields are left out, among them the machine id and the GUID in Ref. The
    // three that remain still have their field names as titles.
    EXPECT_EQ(shownTitles(grid), (QStringList{"BillNO", "isLock", "zje"}));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("1{DEMO-0001}"));
    // a key column the window titles is shown
    ds.fieldByName(QStringLiteral("ProjID")).setDisplayLabel(QStringLiteral("工程编号"));
    ds.setData(billListPacket("True"));  // the next page: new fields, titled again by the window
    // The packet set above came with new fields, so the label given to the old ProjID field does
    // not count any more and has to be set again.
    SetFieldTitles(ds, {{QStringLiteral("ProjID"), QStringLiteral("工程编号")}});
    QApplication::processEvents();
    EXPECT_EQ(shownTitles(grid), (QStringList{"工程编号", "BillNO", "isLock", "zje"}));
    // the column set-up still offers the hidden ones
    GridSetupModel setup(grid);
    EXPECT_EQ(setup.rows().size(), 10u);  // the heading row and nine columns
}

// A bill list whose window titles three of its fields and shows only those.
struct TitledBillGrid {
    // Declared before the grid and so destroyed after it; the grid never outlives its dataset.
    ClientDataSet ds;
    TDBGridEhEx grid;
    TitledBillGrid() {
        // Called before any data exists, so the titles have to be applied when a packet arrives.
        // The last argument limits the grid to the titled fields.
        KeepFieldTitles(ds,
                        {{QStringLiteral("BillNO"), QStringLiteral("流水号")},
                         {QStringLiteral("zje"), QStringLiteral("总金额")},
                         {QStringLiteral("MachID"), QStringLiteral("机器编号")}},
                        true);
        grid.setDataSet(&ds);
        grid.show();
    }
};

// The columns come in the order of the packet's fields, MachID, BillNO, zje, and not in the order
// of the title list. MachID shows here although it holds a machine id, because it has a title.
TEST(GridKeyColumns, TitlesKeptAcrossPagesAndOnlyTitledFieldsShown) {
    TitledBillGrid t;
    ClientDataSet& ds = t.ds;
    TDBGridEhEx& grid = t.grid;
    for (int page = 0; page < 2; ++page) {
        ds.setData(billListPacket("False"));
        QApplication::processEvents();
        EXPECT_EQ(shownTitles(grid), (QStringList{"机器编号", "流水号", "总金额"})) << page;
    }
}

TEST(GridKeyColumns, TheWindowsColumnOrderHoldsAcrossPages) {
    TitledBillGrid t;
    ClientDataSet& ds = t.ds;
    TDBGridEhEx& grid = t.grid;
    // Names are matched without regard to case, as "machid" shows. The order differs from the
    // packet's order, so a page that lost it would be noticed.
    KeepGridColumnOrder(&grid, {QStringLiteral("zje"), QStringLiteral("BillNO"), QStringLiteral("machid")});
    for (int page = 0; page < 3; ++page) {
        ds.setData(billListPacket("False"));  // every page resets the grid's columns
        QApplication::processEvents();
        EXPECT_EQ(shownTitles(grid), (QStringList{"总金额", "流水号", "机器编号"})) << page;
    }
}

// Here no check box is set up for the column: the texts "True" and "False" alone make the grid
// show one.
TEST(GridKeyColumns, FlagTextsShowAsCheckBoxes) {
    for (const char* flag : {"True", "False"}) {
        ClientDataSet ds;
        ds.setData(billListPacket(flag));
        TDBGridEhEx grid;
        grid.setDataSet(&ds);
        const QModelIndex lock = grid.model()->index(0, grid.dataModel()->columnOf(QStringLiteral("isLock")));
        // The text is empty, otherwise "True" would stand beside the box.
        EXPECT_EQ(lock.data(Qt::DisplayRole).toString(), QString()) << flag;
        EXPECT_EQ(lock.data(Qt::CheckStateRole).toInt(), QString::fromLatin1(flag) == QLatin1String("True") ? Qt::Checked : Qt::Unchecked)
            << flag;
        const QModelIndex bill = grid.model()->index(0, grid.dataModel()->columnOf(QStringLiteral("BillNO")));
        EXPECT_EQ(bill.data(Qt::DisplayRole).toString(), QStringLiteral("NO.005"));
        // An ordinary text column must give no check state at all; even Unchecked would make Qt
        // draw an empty box in it.
        EXPECT_FALSE(bill.data(Qt::CheckStateRole).isValid());
    }
}

// A column of two texts is a check box: it shows no text, is ticked for the first text, is ticked
// and not typed into, and stores the other text; a column of codes shows, prints and takes names.
// Both stay when the grid is bound again.
TEST(GridKeyColumns, CheckBoxTextsAndCodesByName) {
    ClientDataSet ds;
    ds.setData(billListPacket("Y"));
    TDBGridEhEx grid;
    // Both column settings are made before a dataset is bound, so they have to be kept by field
    // name and applied on each binding.
    grid.setColumnCheckBox(QStringLiteral("isLock"), QStringLiteral("Y"), QStringLiteral("N"));
    // The two lists are parallel: the code at one place has the name at the same place, so NO.006
    // pairs with 六号.
    grid.setColumnKeyList(QStringLiteral("BillNO"), {QStringLiteral("NO.005"), QStringLiteral("NO.006")},
                          {QStringLiteral("五号"), QStringLiteral("六号")});
    for (int bind = 0; bind < 2; ++bind) {
        grid.setDataSet(&ds);
        QAbstractItemModel* m = grid.model();
        const QModelIndex lock = m->index(0, grid.dataModel()->columnOf(QStringLiteral("isLock")));
        const QModelIndex bill = m->index(0, grid.dataModel()->columnOf(QStringLiteral("BillNO")));
        EXPECT_EQ(lock.data(Qt::DisplayRole).toString(), QString()) << bind;
        EXPECT_EQ(lock.data(Qt::CheckStateRole).toInt(), Qt::Checked) << bind;
        EXPECT_TRUE(m->flags(lock) & Qt::ItemIsUserCheckable) << bind;
        EXPECT_FALSE(m->flags(lock) & Qt::ItemIsEditable) << bind;
        // Unticking writes the second text, "N", into the dataset and does not just change the
        // display.
        ASSERT_TRUE(m->setData(lock, Qt::Unchecked, Qt::CheckStateRole)) << bind;
        EXPECT_EQ(ds.fieldByName(QStringLiteral("isLock")).asString(), QStringLiteral("N")) << bind;
        EXPECT_EQ(lock.data(Qt::CheckStateRole).toInt(), Qt::Unchecked) << bind;
        // Ticks the box again, which also leaves "Y" in place for the second binding.
        ASSERT_TRUE(m->setData(lock, Qt::Checked, Qt::CheckStateRole)) << bind;
        EXPECT_EQ(ds.fieldByName(QStringLiteral("isLock")).asString(), QStringLiteral("Y")) << bind;

        EXPECT_EQ(bill.data().toString(), QStringLiteral("五号")) << bind;
        EXPECT_EQ(grid.columnPickList(QStringLiteral("BillNO")), (QStringList{QStringLiteral("五号"), QStringLiteral("六号")}));
        // The typed name is turned back into its code: the cell takes 六号 and the field receives
        // NO.006.
        ASSERT_TRUE(m->setData(bill, QStringLiteral("六号"))) << bind;
        EXPECT_EQ(ds.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.006")) << bind;
        EXPECT_EQ(bill.data().toString(), QStringLiteral("六号")) << bind;
        // the printed grid writes the name; a code without a name shows as it is
        int printed = -1;
        // The printed column is found by its title, because its number in the print table need not
        // be the one in the data model.
        for (int c = 0; c < grid.table().columnCount(); ++c)
            if (grid.table().title(c) == QLatin1String("BillNO")) printed = c;
        ASSERT_NE(printed, -1);
        EXPECT_EQ(grid.table().text(0, printed), QStringLiteral("六号")) << bind;
        // Puts the first code back, so that the second binding starts from the same record.
        ds.edit();
        ds.fieldByName(QStringLiteral("BillNO")).setAsString(QStringLiteral("NO.005"));
        ds.post();
    }
    ds.edit();
    ds.fieldByName(QStringLiteral("BillNO")).setAsString(QStringLiteral("NO.009"));
    ds.post();
    EXPECT_EQ(grid.model()->index(0, grid.dataModel()->columnOf(QStringLiteral("BillNO"))).data().toString(), QStringLiteral("NO.009"));
}

// A pick list that also takes typed texts: the drop-down is editable, a text not in the list is
// stored as typed and an empty text empties the cell; a plain pick list keeps to its values.
TEST(GridPickLists, AListThatAlsoTakesTypedTexts) {
    TitledBillGrid t;
    t.ds.setData(billListPacket("False"));
    QApplication::processEvents();
    t.grid.setColumnPickList(QStringLiteral("BillNO"), {QStringLiteral("NO.001"), QStringLiteral("NO.002")},
                             TDBGridEhEx::PickListEntry::ValuesOrTyped);
    t.grid.setColumnPickList(QStringLiteral("MachID"), {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(t.grid.columnPickListEntry(QStringLiteral("billno")), TDBGridEhEx::PickListEntry::ValuesOrTyped);
    EXPECT_EQ(t.grid.columnPickListEntry(QStringLiteral("MachID")), TDBGridEhEx::PickListEntry::ValuesOnly);
    // Opens the editor the way a user does, with F2 on the current cell, and returns the drop-down
    // by its object name, or null if none was opened.
    auto editCell = [&](const char* field) -> QComboBox* {
        const QModelIndex at = t.grid.model()->index(0, t.grid.dataModel()->columnOf(QString::fromLatin1(field)));
        t.grid.setCurrentIndex(at);
        t.grid.setFocus();
        QTest::keyClick(&t.grid, Qt::Key_F2);
        QApplication::processEvents();
        return t.grid.findChild<QComboBox*>(QStringLiteral("pickList"));
    };
    // Return ends the editing. The closed editor is deleted later by a posted event, which
    // processEvents does not carry out on its own. Sending it here keeps the next editCell from
    // finding the old box.
    auto commit = [&](QComboBox* box) {
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QComboBox* box = editCell("BillNO");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEditable());
    EXPECT_EQ(box->currentText(), QStringLiteral("NO.005"));  // the cell's own value, though not in the list
    // Selects the present text so that typing replaces NO.005 and does not add to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("NO.777"));
    commit(box);
    EXPECT_EQ(t.ds.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.777"));
    box = editCell("BillNO");
    ASSERT_NE(box, nullptr);
    box->lineEdit()->clear();
    commit(box);
    // The emptied cell is stored as null, not as an empty text.
    EXPECT_TRUE(t.ds.fieldByName(QStringLiteral("BillNO")).isNull());
    box = editCell("MachID");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->currentText(), QStringLiteral("A"));  // a value not in the list shows the first
    // Picks the second entry, "B"; a list without typed entry can change the cell only to one of
    // its values.
    box->setCurrentIndex(1);
    commit(box);
    EXPECT_EQ(t.ds.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("B"));
}

// A numeric column with a display pattern shows the number by it; the value stays for editing and
// a column of text ignores the pattern; the grid's other pages keep it.
TEST(GridDisplayFormats, NumbersShowByThePatternOfTheirField) {
    TitledBillGrid t;
    // Set on the data model before any packet has arrived and with the name in capitals: the
    // pattern must be kept and must still find the field zje on each page.
    t.grid.dataModel()->setDisplayFormat(QStringLiteral("ZJE"), QStringLiteral("#,##0.00"));
    // The same pattern on a text field, to see below that NO.005 comes out unchanged.
    t.grid.dataModel()->setDisplayFormat(QStringLiteral("BillNO"), QStringLiteral("#,##0.00"));
    for (int page = 0; page < 2; ++page) {
        t.ds.setData(billListPacket("False"));
        QApplication::processEvents();
        const QModelIndex zje = t.grid.model()->index(0, t.grid.dataModel()->columnOf(QStringLiteral("zje")));
        EXPECT_EQ(zje.data().toString(), QStringLiteral("150.00")) << page;
        EXPECT_DOUBLE_EQ(zje.data(Qt::EditRole).toDouble(), 150);
        EXPECT_EQ(t.grid.model()->index(0, t.grid.dataModel()->columnOf(QStringLiteral("BillNO"))).data().toString(),
                  QStringLiteral("NO.005"));
    }
}

}  // namespace
}  // namespace veltrane::framework
