// The marker operations of the sheet control: moving references to a row, filling the row
// formulas, growing the record area and writing by a named column.
#include "bill_fixture.h"
#include "veltrane/sheet/tcellga.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace veltrane::sheet;
using veltrane::sheet::testing::makeBillTemplate;

namespace {

struct RebaseCase {
    const char* formula;
    int row;
    const char* expected;
};

class Rebase : public ::testing::TestWithParam<RebaseCase> {};

TEST_P(Rebase, MovesLabelledReferencesToTheRow) {
    TCellGA ga;
    SheetModel m(20, 30);
    m.setSheetLabel(0, QStringLiteral("入库单"));
    m.addSheet(QStringLiteral("表2"), 5, 5);
    ga.setModel(std::move(m));
    const auto& k = GetParam();
    EXPECT_EQ(ga.RebaseSheetReferences(QString::fromUtf8(k.formula), k.row).toStdString(), k.expected) << k.formula;
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebase,
                         ::testing::Values(RebaseCase{"入库单!B5*入库单!C5", 12, "入库单!B12*入库单!C12"},
                                           RebaseCase{"入库单!B5+表2!B5+B5", 12,
                                                      "入库单!B12+表2!B5+B5"},  // other label, no label: unchanged
                                           RebaseCase{"入库单!AB15-入库单!AB5", 12, "入库单!AB12-入库单!AB12"},
                                           RebaseCase{"入库单!B5", 123, "入库单!B123"},  // three-digit rows
                                           RebaseCase{"入库单!B123*2", 7, "入库单!B7*2"},
                                           RebaseCase{"入库单!B$5*入库单!$C5", 9, "入库单!B$5*入库单!$C9"},  // an absolute row stays
                                           RebaseCase{"总入库单!B5", 9, "总入库单!B5"},  // a longer label is another sheet
                                           RebaseCase{"ROUND(入库单!E5*入库单!F5,2)", 40, "ROUND(入库单!E40*入库单!F40,2)"},
                                           RebaseCase{"\"入库单!\"&入库单!A1", 3, "\"入库单!\"&入库单!A3"}, RebaseCase{"", 3, ""}));

TEST(Markers, RebaseFindsAQuotedLabel) {
    TCellGA ga;
    ga.model().setSheetLabel(0, "My Sheet");
    EXPECT_EQ(ga.RebaseSheetReferences("'My Sheet'!B5*2+B5", 9), "'My Sheet'!B9*2+B5");
}

TEST(Markers, LocateMarkersFindsTheThreeMarkers) {
    TCellGA ga;
    ga.setModel(makeBillTemplate());
    ga.LocateMarkers();
    EXPECT_EQ(ga.markerSheet, 0);
    EXPECT_EQ(ga.fieldBeginCol, 3);
    EXPECT_EQ(ga.fieldRow, 3);
    EXPECT_EQ(ga.fieldEndCol, 7);
    EXPECT_EQ(ga.recordEndCol, 3);
    EXPECT_EQ(ga.recordEndRow, 7);
}

TEST(Markers, MissingMarkersLeaveZeroAndFillNothing) {
    TCellGA ga;
    ga.setModel(SheetModel(10, 5));
    ga.model().setFormula(2, 3, 0, "A3");
    ga.FillRecordRows();
    EXPECT_EQ(ga.fieldRow, 0);
    EXPECT_EQ(ga.recordEndRow, 0);
    EXPECT_FALSE(ga.model().hasFormula(2, 4, 0));
}

TEST(Markers, FillRecordRowsCopiesTheRowFormulaIntoEveryRecordRow) {
    TCellGA ga;
    ga.setModel(makeBillTemplate());
    ga.FillRecordRows();
    for (int r = 4; r <= 6; ++r) {
        EXPECT_EQ(ga.getFormula(7, r, 0), QStringLiteral("入库单!E%1*入库单!F%1").arg(r));
        EXPECT_EQ(ga.getCellInput(7, r, 0), kInputReadOnly);
    }
    EXPECT_FALSE(ga.model().hasFormula(7, 7, 0) && ga.getFormula(7, 7, 0).contains(u'*'));
    ga.setCellDouble(5, 5, 0, 3);
    ga.setCellDouble(6, 5, 0, 2.5);
    EXPECT_EQ(ga.getCellString(7, 5, 0), "7.50");
    EXPECT_EQ(ga.getCellDouble(7, 7, 0), 7.5);
}

TEST(Markers, WriteCellByMarkerWritesTextOrNumber) {
    TCellGA ga;
    ga.setModel(makeBillTemplate());
    ga.WriteCellByMarker("N_Total", 4, QVariant(QStringLiteral("12")), 0);
    EXPECT_EQ(ga.model().value(5, 4, 0), Value::str("12"));
    ga.WriteCellByMarker("N_Total", 5, QVariant(12), 1);
    EXPECT_EQ(ga.model().value(5, 5, 0), Value::num(12));
    ga.WriteCellByMarker("N_Nothing", 5, QVariant(1), 1);  // an unknown name writes nothing
    EXPECT_EQ(ga.model().value(5, 5, 0), Value::num(12));
}

// The sheet grows by one record row below 355 rows and refuses at 355, keeping the height of
// the last record row for the new one and extending the totals.
struct GrowCase {
    int rows;
    int expectedRows;
};

class Growth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(Growth, StopsAtTheRowLimit) {
    TCellGA ga;
    ga.setModel(makeBillTemplate(GetParam().rows));
    ga.setRowHeight(1, 33, 6, 0);
    ga.FillRecordRows();
    ga.ExpandRecordRows();
    EXPECT_EQ(ga.rowCount(0), GetParam().expectedRows);
    const bool grew = GetParam().expectedRows > GetParam().rows;
    EXPECT_EQ(ga.recordEndRow, grew ? 8 : 7);
    EXPECT_EQ(ga.lastRecordRow, ga.recordEndRow - 1);
    EXPECT_EQ(ga.getRowHeight(1, ga.lastRecordRow, 0), 33);
    if (grew) {
        EXPECT_EQ(ga.getFormula(7, 7, 0), "入库单!E7*入库单!F7");
        EXPECT_EQ(ga.getFormula(5, 8, 0), "SUM(E3:E7)");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, Growth, ::testing::Values(GrowCase{10, 11}, GrowCase{354, 355}, GrowCase{355, 355}, GrowCase{400, 400}));

TEST(Markers, SetRangeRowSettingSetsEverySelectedRow) {
    TCellGA ga;
    ga.setModel(makeBillTemplate());
    ga.setSelection(2, 4, 3, 6);
    ga.SetRangeRowSetting(28);
    for (int r = 4; r <= 6; ++r) EXPECT_EQ(ga.getRowHeight(r), 28);
    EXPECT_NE(ga.getRowHeight(7), 28);
}

// What the binding does when it shows four records in a template of three record rows: the
// record area is reset to five empty rows, one row is inserted before the last record row, the
// records fill rows 1 to 4 and two empty rows follow; formulas and totals cover all of them.
TEST(Markers, FourRecordsInAThreeRowTemplate) {
    TCellGA ga;
    ga.setModel(makeBillTemplate());
    ga.LocateMarkers();
    const int fieldRow = ga.fieldRow;
    const int oldRows = ga.recordEndRow - fieldRow - 1;
    ASSERT_EQ(oldRows, 3);
    // reset to five empty rows
    ga.insertRows(fieldRow + 1, 5, 0);
    ga.deleteRows(fieldRow + 6, oldRows, 0);
    ga.LocateMarkers();
    EXPECT_EQ(ga.recordEndRow - fieldRow - 1, 5);
    // four records: one more row before the last record row
    const double qty[] = {1, 2, 3, 4}, price[] = {10, 20, 30, 40};
    ga.insertRows(ga.recordEndRow - 1, 4 - 3, 0);
    ga.LocateMarkers();
    EXPECT_EQ(ga.recordEndRow - fieldRow - 1, 6);
    for (int n = 1; n <= 4; ++n) {
        const int r = fieldRow + n;
        ga.setCellString(1, r, 0, QStringLiteral("key%1").arg(n));
        ga.setCellString(2, r, 0, "dsBrowse");
        ga.setCellString(4, r, 0, QStringLiteral("材料%1").arg(n));
        ga.setCellDouble(5, r, 0, qty[n - 1]);
        ga.setCellDouble(6, r, 0, price[n - 1]);
    }
    ga.FillRecordRows();
    ga.recalculateAll();
    for (int n = 1; n <= 6; ++n) {
        const int r = fieldRow + n;
        EXPECT_EQ(ga.getFormula(7, r, 0), QStringLiteral("入库单!E%1*入库单!F%1").arg(r));
        EXPECT_EQ(ga.getCellString(2, r, 0).isEmpty(), n > 4) << r;
        EXPECT_EQ(ga.model().style(4, r, 0).border[kBorderBottom], kBorderThin) << r;
    }
    EXPECT_EQ(ga.getFormula(5, ga.recordEndRow, 0), "SUM(E3:E9)");
    EXPECT_EQ(ga.getCellDouble(5, ga.recordEndRow, 0), 10);
    EXPECT_EQ(ga.getCellDouble(7, ga.recordEndRow, 0), 10 + 40 + 90 + 160);
    EXPECT_EQ(ga.getCellString(3, ga.recordEndRow + 1, 0), "制单");
}

}  // namespace

// The sample bill template of the source tree opens and takes records as a bill window shows them.
#include "sample_bill.h"
#include <QFile>

namespace {

TEST(SampleBill, TheDeliveredTemplateShowsItsRecords) {
    QFile f(QStringLiteral(VELTRANE_SOURCE_DIR "/platform/sheet/samples/sample_bill.cll"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TCellGA ga;
    ASSERT_TRUE(ga.openTemplateBytes(f.readAll(), "").ok());
    const auto lines = veltrane::sheet::samples::demoLines(4);
    veltrane::sheet::samples::showBill(ga, lines);
    ga.LocateMarkers();
    EXPECT_EQ(ga.fieldRow, 5);
    EXPECT_EQ(ga.recordEndRow, 5 + 6 + 1);  // four records and two empty rows
    double total = 0;
    for (int i = 0; i < 4; ++i) {
        const int r = ga.fieldRow + 1 + i;
        EXPECT_EQ(ga.getCellString(4, r, 0), lines[static_cast<size_t>(i)].material);
        total += std::round(lines[static_cast<size_t>(i)].total * lines[static_cast<size_t>(i)].price * 100) / 100;
    }
    EXPECT_NEAR(ga.getCellDouble(9, ga.recordEndRow, 0), total, 1e-6);
    EXPECT_EQ(ga.getCellString(8, 2, 0), "2024-03-15");
    EXPECT_TRUE(ga.model().rowHidden(ga.fieldRow, 0));
}

}  // namespace
