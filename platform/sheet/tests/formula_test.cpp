// Formulas: evaluation, and how names and references follow inserted and deleted rows.
#include "veltrane/sheet/sheet_model.h"

#include <gtest/gtest.h>

using namespace veltrane::sheet;

namespace {

struct EvalCase {
    // UTF-8 text, with or without a leading equals sign.
    const char* formula;
    const char* expected;  // the cell's text
};

class FormulaEval : public ::testing::TestWithParam<EvalCase> {};

// Every case runs in E5 of a fresh model, away from the cells that the formulas read. Arguments go
// column, row, sheet, so (1, 2, 0) is A2 on the first sheet.
TEST_P(FormulaEval, GivesItsResult) {
    SheetModel m(20, 10);
    m.setSheetLabel(0, QStringLiteral("入库单"));
    m.addSheet(QStringLiteral("Other"), 5, 5);
    m.setCellNumber(1, 1, 0, 2);    // A1
    m.setCellNumber(1, 2, 0, 3);    // A2
    m.setCellText(1, 3, 0, "4.5");  // A3: a number as text
    m.setCellText(1, 4, 0, "abc");  // A4
    m.setCellNumber(2, 1, 1, 10);   // Other!B1
    m.setFormula(5, 5, 0, QString::fromUtf8(GetParam().formula));
    EXPECT_EQ(m.cellText(5, 5, 0).toStdString(), GetParam().expected) << GetParam().formula;
}

// Minus binds tighter than the power, so -2^2 is 4. SUM(A1:A4) takes the numeric text and passes
// over "abc": 2 + 3 + 4.5 = 9.5; in plain arithmetic "abc" counts as 0. ROUND takes halves away
// from zero, and 2.675 gives 2.68 although its binary value lies slightly below. Text compares
// without case and ranks above numbers, so loopcell()>2 counts 3, 4.5 and "abc", but no empty
// cell. loopcell() is an error outside a count, as is a count condition over a single cell instead
// of a range.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaEval,
    ::testing::Values(EvalCase{"1+2*3", "7"}, EvalCase{"=(1+2)*3", "9"}, EvalCase{"-2^2", "4"}, EvalCase{"SUM(A1:A4)", "9.5"},
                      EvalCase{"sum(A1,A2,10)", "15"}, EvalCase{"A1*A3", "9"}, EvalCase{"A1+A4", "2"}, EvalCase{"-A4", "0"},
                      EvalCase{"A1/0", "#DIV/0!"}, EvalCase{"IF(A1>A2,\"big\",\"small\")", "small"}, EvalCase{"IF(A2>=3,1)", "1"},
                      EvalCase{"ROUND(2.675,2)", "2.68"}, EvalCase{"ROUND(-2.5,0)", "-3"}, EvalCase{"ROUND(1234.5,-2)", "1200"},
                      EvalCase{"ABS(-A2)", "3"}, EvalCase{"MIN(A1:A3)", "2"}, EvalCase{"MAX(A1:A3,7)", "7"},
                      EvalCase{"A4&\"-\"&A1", "abc-2"}, EvalCase{"\"a\"\"b\"", "a\"b"}, EvalCase{"A4=\"ABC\"", "1"}, EvalCase{"A1<>2", "0"},
                      EvalCase{"Other!B1*2", "20"}, EvalCase{"入库单!A1+Other!B1", "12"}, EvalCase{"'Other'!B1", "10"},
                      EvalCase{"Nowhere!A1", "#REF!"}, EvalCase{"A9+1", "1"}, EvalCase{"SUM(", "#NAME?"}, EvalCase{"FOO(1)", "#NAME?"},
                      EvalCase{"0.1+0.2", "0.3"}, EvalCase{"COUNT(A1:A4)", "3"}, EvalCase{"count(A1:A9,loopcell()=\"abc\")", "1"},
                      EvalCase{"count(A1:A9,loopcell()>2)", "3"}, EvalCase{"count(A1:A9,loopcell()=\"x\")", "0"},
                      EvalCase{"LOOPCELL()", "#VALUE!"}, EvalCase{"count(A1,loopcell()=1)", "#VALUE!"}));

// The monthly attendance sheet's row count: the ticks of the day cells, other marks and empty
// days not counted, also across two-letter columns.
TEST(CellAddresses, ColumnLettersAndBack) {
    // The pairs sit where a letter is added or carried. There is no zero digit, so Z is followed
    // by AA, and ZZ is 26 * 26 + 26 = 702.
    const std::pair<int, const char*> cases[] = {{1, "A"},   {7, "G"},   {26, "Z"},  {27, "AA"},  {28, "AB"},
                                                 {37, "AK"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [col, letters] : cases) {
        EXPECT_EQ(columnLetters(col), QString::fromLatin1(letters)) << col;
        EXPECT_EQ(columnNumber(QString::fromLatin1(letters)), col) << letters;
    }
    // Columns start at 1, so 0 has no letters; in return, text that is not purely letters gives 0.
    EXPECT_EQ(columnLetters(0), QString());
    EXPECT_EQ(columnNumber(QStringLiteral("A1")), 0);
    EXPECT_EQ(cellAddress(27, 4), QStringLiteral("AA4"));
}

TEST(Formula, CountOfTicksAlongARow) {
    SheetModel m(10, 60);
    // G to AK are columns 7 to 37: ticks in 7..26, which makes 20, another mark in 27 and 28, and
    // empty text after that. The range therefore passes from Z to AA.
    for (int c = 7; c <= 37; ++c) m.setCellText(c, 5, 0, c <= 26 ? QStringLiteral("√") : (c <= 28 ? QStringLiteral("迟") : QString()));
    m.setFormula(38, 5, 0, QStringLiteral("count(G5:AK5,loopcell()=\"√\")"));
    EXPECT_EQ(m.cellText(38, 5, 0), QStringLiteral("20"));
    // Replacing one tick must lower the count to 19 without setting the formula again.
    m.setCellText(7, 5, 0, QStringLiteral("退"));
    EXPECT_EQ(m.cellText(38, 5, 0), QStringLiteral("19"));
}

// A1 and B1 refer to each other, while C1 lies inside the range it sums. Both kinds of circle give
// the marker instead of endless evaluation.
TEST(Formula, CircularReferencesAreMarked) {
    SheetModel m;
    m.setFormula(1, 1, 0, "B1+1");
    m.setFormula(2, 1, 0, "A1+1");
    m.setFormula(3, 1, 0, "SUM(C1:C2)");
    EXPECT_EQ(m.cellText(1, 1, 0), "#CIRC!");
    EXPECT_EQ(m.cellText(3, 1, 0), "#CIRC!");
}

TEST(Formula, ResultsFollowChangesAndLongChains) {
    // a running balance down 3000 rows is calculated in order, without deep recursion
    SheetModel m(3100, 3);
    m.setCellNumber(1, 1, 0, 1);
    for (int r = 2; r <= 3000; ++r) {
        m.setCellNumber(1, r, 0, 1);
        // Each balance is the one above plus its own amount. All amounts are 1, so row 3000 shows
        // 3000.
        m.setFormula(2, r, 0, QStringLiteral("B%1+A%2").arg(r - 1).arg(r));
    }
    // The start of the chain is set last, after all the formulas that depend on it.
    m.setFormula(2, 1, 0, "A1");
    EXPECT_EQ(m.cellNumber(2, 3000, 0), 3000);
    // Raising the first amount by 100 must reach the far end of the chain: 3000 + 100 = 3100.
    m.setCellNumber(1, 1, 0, 101);
    EXPECT_EQ(m.cellNumber(2, 3000, 0), 3100);
}

// ---------------------------------------------------------------------------------------------
// Names and formula ranges on inserts and deletes: a range B5:B8 (the record rows 5..8 of a
// total), a cell C5 and a named range; the record-end row is 9.

struct ShiftCase {
    // Printed with a failed check to tell the cases apart.
    const char* what;
    bool insert;
    // The first row inserted or deleted, and how many.
    int pos, count;
    const char* sum;            // formula of the total after the operation
    const char* cellRef;        // formula referring to the single cell
    int rangeFirst, rangeLast;  // the named range's rows afterwards (0: gone)
    int cellRow;                // the named cell's row afterwards (0: gone)
};

class RowShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(RowShift, AdjustsNamesAndFormulas) {
    const auto& k = GetParam();
    SheetModel m(30, 6);
    m.setSheetLabel(0, "S");
    // Both formulas stand in row 20, below every position in the table, so each operation moves
    // them as well as what they refer to.
    m.setFormula(2, 20, 0, "SUM(B5:B8)");
    m.setFormula(3, 20, 0, "S!C5*2");
    m.defineRangeName("area", 2, 5, 3, 8, 0);
    m.defineName("cell", 3, 5, 0);
    if (k.insert) ASSERT_TRUE(m.insertRows(k.pos, k.count, 0));
    else ASSERT_TRUE(m.deleteRows(k.pos, k.count, 0));
    // the formulas moved with row 20 when the operation was above it
    const int fr = 20 + (k.insert ? k.count : -k.count);
    EXPECT_EQ(m.formula(2, fr, 0).toStdString(), k.sum) << k.what;
    EXPECT_EQ(m.formula(3, fr, 0).toStdString(), k.cellRef) << k.what;
    const NamedRange* area = m.findName("area");
    // A name whose rows are all deleted goes away altogether; it does not stay behind as an empty
    // range.
    if (k.rangeFirst == 0) {
        EXPECT_EQ(area, nullptr) << k.what;
    } else {
        ASSERT_NE(area, nullptr) << k.what;
        EXPECT_EQ(area->row1, k.rangeFirst) << k.what;
        EXPECT_EQ(area->row2, k.rangeLast) << k.what;
    }
    // Defined as "cell" and found as "CELL": names are looked up without case.
    const NamedRange* cell = m.findName("CELL");
    if (k.cellRow == 0) {
        EXPECT_EQ(cell, nullptr) << k.what;
    } else {
        ASSERT_NE(cell, nullptr) << k.what;
        EXPECT_EQ(cell->row1, k.cellRow) << k.what;
    }
}

// Row 9, just below the range, is where a record is appended, so an insert there still widens
// B5:B8 to B5:B9; from row 10 on it does not. Deleting row 9 leaves the range alone. Deleting rows
// 4 to 6 moves the old rows 7 and 8 up to 4 and 5, which leaves B4:B5, while the single cell C5 is
// gone and becomes #REF!. A range turns into #REF! only when all of its rows go.
INSTANTIATE_TEST_SUITE_P(InsertAndDelete, RowShift,
                         ::testing::Values(ShiftCase{"insert before", true, 3, 2, "SUM(B7:B10)", "S!C7*2", 7, 10, 7},
                                           ShiftCase{"insert at the first row", true, 5, 1, "SUM(B6:B9)", "S!C6*2", 6, 9, 6},
                                           ShiftCase{"insert inside", true, 6, 2, "SUM(B5:B10)", "S!C5*2", 5, 10, 5},
                                           ShiftCase{"insert at the end row", true, 8, 1, "SUM(B5:B9)", "S!C5*2", 5, 9, 5},
                                           ShiftCase{"insert at end + 1", true, 9, 1, "SUM(B5:B9)", "S!C5*2", 5, 9, 5},
                                           ShiftCase{"insert after", true, 10, 3, "SUM(B5:B8)", "S!C5*2", 5, 8, 5},
                                           ShiftCase{"delete before", false, 2, 2, "SUM(B3:B6)", "S!C3*2", 3, 6, 3},
                                           ShiftCase{"delete inside", false, 6, 2, "SUM(B5:B6)", "S!C5*2", 5, 6, 5},
                                           ShiftCase{"delete the end row", false, 8, 1, "SUM(B5:B7)", "S!C5*2", 5, 7, 5},
                                           ShiftCase{"delete end + 1", false, 9, 1, "SUM(B5:B8)", "S!C5*2", 5, 8, 5},
                                           ShiftCase{"delete after", false, 10, 2, "SUM(B5:B8)", "S!C5*2", 5, 8, 5},
                                           ShiftCase{"delete over the start", false, 4, 3, "SUM(B4:B5)", "S!#REF!*2", 4, 5, 0},
                                           ShiftCase{"delete the whole range", false, 5, 4, "SUM(#REF!)", "S!#REF!*2", 0, 0, 0}));

// Columns differ from rows here: an insert right behind the last column does not widen the range.
// The formula stands in column 1, left of every change, so its own address stays the same.
TEST(ColumnShift, RangesDoNotGrowAtEndPlusOne) {
    SheetModel m(10, 10);
    m.setFormula(1, 10, 0, "SUM(B1:C1)");
    m.insertCols(4, 1, 0);  // after column C: the range stays
    EXPECT_EQ(m.formula(1, 10, 0), "SUM(B1:C1)");
    // The two new columns push C to E, so the range ends there.
    m.insertCols(3, 2, 0);  // inside: it grows
    EXPECT_EQ(m.formula(1, 10, 0), "SUM(B1:E1)");
    // B to E are four columns; without the first, three remain, and they move up to B to D.
    m.deleteCols(2, 1, 0);  // its first column goes: it shrinks
    EXPECT_EQ(m.formula(1, 10, 0), "SUM(B1:D1)");
}

// Type, input kind, style, button and row height are taken over from row 5. The note and the value
// are not, so a new record starts empty.
TEST(RowShift, InsertedRowsTakeTheFormatOfTheRowAbove) {
    SheetModel m(10, 4);
    m.setCellType(2, 5, 0, kTypeCurrency);
    m.setInputKind(2, 5, 0, kInputNumber);
    m.changeStyle(2, 5, 0, [](CellStyle& s) { s.border[kBorderBottom] = kBorderThin; });
    m.setButton(3, 5, 0, ">>");
    m.setNote(3, 5, 0, "库房");
    m.setCellNumber(2, 5, 0, 9);
    m.setRowHeight(5, 0, 28);
    ASSERT_TRUE(m.insertRows(6, 2, 0));
    // Both new rows are checked, since the second has to match row 5 just as the first does.
    for (int r : {6, 7}) {
        EXPECT_EQ(m.cellType(2, r, 0), kTypeCurrency);
        EXPECT_EQ(m.inputKind(2, r, 0), kInputNumber);
        EXPECT_EQ(m.style(2, r, 0).border[kBorderBottom], kBorderThin);
        EXPECT_EQ(m.control(3, r, 0), kControlButton);
        EXPECT_EQ(m.note(3, r, 0), "");
        EXPECT_EQ(m.value(2, r, 0).kind, ValueKind::Empty);
        EXPECT_EQ(m.rowHeight(r, 0), 28);
    }
}

TEST(SheetLabels, RenamingASheetRewritesFormulasThatNameIt) {
    SheetModel m;
    m.addSheet("Data", 5, 5);
    m.setCellNumber(1, 1, 1, 4);
    // The formula is on sheet 0 and points to sheet 1, the one that is renamed and later removed.
    m.setFormula(1, 1, 0, "Data!A1*2");
    ASSERT_TRUE(m.setSheetLabel(1, "数据 表"));
    // The new label contains a space, so the formula text has to put it in quotes.
    EXPECT_EQ(m.formula(1, 1, 0), "'数据 表'!A1*2");
    // The reference still finds its cell after the renaming: 4 * 2 = 8.
    EXPECT_EQ(m.cellNumber(1, 1, 0), 8);
    EXPECT_FALSE(m.setSheetLabel(0, "数据 表"));  // taken
    ASSERT_TRUE(m.removeSheet(1));
    // Only the reference is replaced, together with its sheet name; the rest of the formula stays.
    EXPECT_EQ(m.formula(1, 1, 0), "#REF!*2");
}

}  // namespace
