// The control's editing rules and events, without a display.
#include "bill_fixture.h"
#include "veltrane/sheet/tcellga.h"

#include <gtest/gtest.h>

using namespace veltrane::sheet;

namespace {

// Every case works on the same cell, column 2 and row 2 of sheet 0, which holds "old" before the
// edit. A refused case therefore expects "old" again in stored.
struct EditCase {
    const char* what;
    int input;
    int type;
    bool design;
    const char* typed;
    bool accepted;
    Value stored;  // the cell's value afterwards
    // The formula is expected without its leading equals sign: typing "=1+2" in design mode gives
    // "1+2". The empty default makes the other cases assert that no formula came into being.
    const char* formula = "";
};

class Editing : public ::testing::TestWithParam<EditCase> {};

// The cell is prepared before the handler is connected, so changes counts only what commitEdit
// causes: one event for an accepted edit and none for a refused one.
TEST_P(Editing, StoresByInputKindAndType) {
    const auto& k = GetParam();
    TCellGA ga;
    ga.setCellString(2, 2, 0, "old");
    ga.setCellInput(2, 2, 0, k.input);
    ga.setCellType(2, 2, 0, k.type);
    ga.setDesignMode(k.design);
    int changes = 0;
    QObject::connect(&ga, &TCellGA::OnChangeCell, [&](int c, int r) {
        EXPECT_EQ(c, 2);
        EXPECT_EQ(r, 2);
        ++changes;
    });
    // Several cases type Chinese text, and typed is a plain char pointer, so it has to be decoded
    // as UTF-8 before it reaches the control.
    EXPECT_EQ(ga.commitEdit(2, 2, QString::fromUtf8(k.typed)), k.accepted) << k.what;
    EXPECT_EQ(ga.model().value(2, 2, 0), k.stored) << k.what;
    EXPECT_EQ(changes, k.accepted ? 1 : 0) << k.what;
    EXPECT_EQ(ga.getFormula(2, 2, 0).toStdString(), k.formula) << k.what;
}

// Refusal follows from the input kind and not from the type: "n/a" is kept as text in a number
// cell open to any input, while "abc" fails under numeric input. Empty text is accepted even there
// and clears the cell. Both date spellings give day number 45356: 1 January 2024 is 45292, plus 31
// days, 29 days and 4 days.
INSTANTIATE_TEST_SUITE_P(
    Cases, Editing,
    ::testing::Values(EditCase{"text cell keeps digits as text", kInputAny, kTypeText, false, "12", true, Value::str("12")},
                      EditCase{"general cell keeps text", kInputAny1, kTypeGeneral, false, "螺纹钢", true, Value::str("螺纹钢")},
                      EditCase{"numeric input takes a number", kInputNumber, kTypeGeneral, false, "12.5", true, Value::num(12.5)},
                      EditCase{"numeric input refuses text", kInputNumber3, kTypeGeneral, false, "abc", false, Value::str("old")},
                      EditCase{"read-only refuses", kInputReadOnly, kTypeGeneral, false, "x", false, Value::str("old")},
                      EditCase{"a date cell takes a date", kInputAny, kTypeDate, false, "2024-03-05", true, Value::num(45356)},
                      EditCase{"a date cell reads slashes", kInputAny, kTypeDate, false, "2024/3/5", true, Value::num(45356)},
                      EditCase{"a number cell takes a number", kInputAny, kTypeCurrency, false, "7", true, Value::num(7)},
                      EditCase{"a number cell keeps other text", kInputAny, kTypeNumber, false, "n/a", true, Value::str("n/a")},
                      EditCase{"empty clears", kInputNumber, kTypeNumber, false, "", true, Value()},
                      EditCase{"design mode edits read-only cells", kInputReadOnly, kTypeGeneral, true, "标题", true, Value::str("标题")},
                      EditCase{"design mode takes formulas", kInputAny, kTypeGeneral, true, "=1+2", true, Value::num(3), "1+2"},
                      EditCase{"outside design mode = is text", kInputAny, kTypeGeneral, false, "=1+2", true, Value::str("=1+2")}));

// Cell arguments run column, row, sheet, so the cells set up here are rows 1 to 5 of column 1. The
// untouched cell in row 6 shows the default, a text editor, while a check cell has no editor
// because it is toggled instead.
TEST(Editing, EditorKindFollowsInputKindTypeAndControl) {
    TCellGA ga;
    ga.setCellInput(1, 1, 0, kInputReadOnly);
    ga.setCellInput(1, 2, 0, kInputNumber);
    ga.setCellType(1, 3, 0, kTypeDate);
    ga.setCheckCell(1, 4, 0, true);
    ga.setDropCell(1, 5, 0, {"甲", "乙"});
    EXPECT_EQ(ga.editorKind(1, 1), EditorKind::None);
    EXPECT_EQ(ga.editorKind(1, 2), EditorKind::Number);
    EXPECT_EQ(ga.editorKind(1, 3), EditorKind::Date);
    EXPECT_EQ(ga.editorKind(1, 4), EditorKind::None);
    EXPECT_EQ(ga.editorKind(1, 5), EditorKind::DropDown);
    EXPECT_EQ(ga.editorKind(1, 6), EditorKind::Text);
    EXPECT_EQ(ga.editorKind(99, 1), EditorKind::None);
    // The stored number comes back as year-month-day text, a form that commitEdit reads in a date
    // cell, so opening the editor and committing unchanged text keeps the date.
    ga.setCellDouble(1, 3, 0, dateToNumber(2024, 3, 5));
    EXPECT_EQ(ga.editText(1, 3), "2024-03-05");
}

// One list collects the events of all handlers, so the final comparison checks their order and
// number as well as their kind.
TEST(Controls, CheckDropAndButtonCellsFireTheirEvents) {
    TCellGA ga;
    ga.setCheckCell(2, 2, 0, true);
    ga.setDropCell(3, 2, 0, {"甲", "乙"});
    ga.setCellButton(4, 2, 0, ">>", 0, QString(), 7);
    std::vector<std::string> events;
    QObject::connect(&ga, &TCellGA::OnCheckCellChanged,
                     [&](int c, int r) { events.push_back("check " + std::to_string(c) + "," + std::to_string(r)); });
    QObject::connect(&ga, &TCellGA::OnDropCellSelected, [&](int c, int) { events.push_back("drop " + std::to_string(c)); });
    QObject::connect(&ga, &TCellGA::OnButtonCellClicked, [&](int c, int) { events.push_back("button " + std::to_string(c)); });
    // This handler is connected to prove a negative: no "change" is in the expected list, so
    // toggling and picking an item report through their own events alone, although both alter the
    // cell's value.
    QObject::connect(&ga, &TCellGA::OnChangeCell, [&](int, int) { events.push_back("change"); });

    EXPECT_TRUE(ga.toggleCheck(2, 2));
    EXPECT_EQ(ga.getCellDouble(2, 2, 0), 1);
    EXPECT_TRUE(ga.toggleCheck(2, 2));
    EXPECT_EQ(ga.getCellDouble(2, 2, 0), 0);
    EXPECT_FALSE(ga.toggleCheck(3, 2));  // not a check cell
    // Item indexes start at 0, so 1 picks the second entry. Index 5 lies past the two entries and
    // must return false without an event.
    EXPECT_TRUE(ga.selectDropItem(3, 2, 1));
    EXPECT_EQ(ga.getCellString(3, 2, 0), "乙");
    EXPECT_FALSE(ga.selectDropItem(3, 2, 5));
    EXPECT_TRUE(ga.clickButton(4, 2));
    // A click also makes the button's cell the current one.
    EXPECT_EQ(ga.currentCol(), 4);
    EXPECT_FALSE(ga.clickButton(3, 2));
    // a locked cell's controls do nothing
    ga.setCellInput(2, 2, 0, kInputReadOnly);
    // The drop cell stays unlocked, since only the check and button cells are tried again below.
    // Their refused calls must add nothing to events.
    ga.setCellInput(4, 2, 0, kInputReadOnly);
    EXPECT_FALSE(ga.toggleCheck(2, 2));
    EXPECT_FALSE(ga.clickButton(4, 2));
    EXPECT_EQ(events, (std::vector<std::string>{"check 2,2", "check 2,2", "drop 3", "button 4"}));
}

// The selection covers one editable and one read-only cell. Delete must clear the first and skip
// the second, without giving up on the whole selection.
TEST(Keys, AHandlerCanDropAKeyElseDeleteClearsEditableCells) {
    TCellGA ga;
    ga.setCellString(1, 1, 0, "a");
    ga.setCellString(2, 1, 0, "b");
    ga.setCellInput(2, 1, 0, kInputReadOnly);
    ga.setSelection(1, 1, 2, 1);
    // The handler captures drop by reference, so one connection serves both halves of the test.
    // Setting the key to 0 in the shared arguments is how a handler swallows it, and keyDown then
    // returns false.
    bool drop = true;
    QObject::connect(&ga, &TCellGA::OnKeyDown, [&](KeyDownArgs* a) {
        if (drop && a->key == Qt::Key_Delete) a->key = 0;
    });
    EXPECT_FALSE(ga.keyDown(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(ga.getCellString(1, 1, 0), "a");
    drop = false;
    EXPECT_TRUE(ga.keyDown(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(ga.getCellString(1, 1, 0), "");
    EXPECT_EQ(ga.getCellString(2, 1, 0), "b");
}

// The handlers answer through the bool pointer. That works because a functor connected without a
// context object runs directly, before the emitting call returns.
TEST(Sizing, HandlersRefuseSizes) {
    TCellGA ga;
    QObject::connect(&ga, &TCellGA::OnAllowSizeCol, [](int col, bool* allow) { *allow = col > 3; });
    QObject::connect(&ga, &TCellGA::OnAllowSizeRow, [](int row, bool* allow) { *allow = row != 5; });
    EXPECT_FALSE(ga.allowSizeCol(2));
    EXPECT_TRUE(ga.allowSizeCol(4));
    EXPECT_FALSE(ga.allowSizeRow(5));
    EXPECT_TRUE(ga.allowSizeRow(6));
}

// The merge covers columns 2 to 3 and rows 6 to 7. The cursor goes from (1,2) to (1,5), (2,5),
// (2,6) and then (2,8), since row 7 still belongs to the merge.
TEST(Cursor, MovesOverHiddenRowsAndTakesInMerges) {
    TCellGA ga;
    ga.model().setRowsHidden(3, 4, 0, true);
    ga.model().merge(2, 6, 3, 7, 0);
    std::vector<std::array<int, 4>> moves;
    QObject::connect(&ga, &TCellGA::OnSelChanged, [&](int c, int r, int oc, int orow) { moves.push_back({c, r, oc, orow}); });
    ga.moveToCell(1, 2);
    ga.moveCursor(0, 1, false);
    EXPECT_EQ(ga.currentRow(), 5);  // over the hidden rows 3 and 4
    ga.moveCursor(1, 0, false);
    ga.moveCursor(0, 1, false);  // into the merge: its first cell
    EXPECT_EQ(ga.currentCol(), 2);
    EXPECT_EQ(ga.currentRow(), 6);
    ga.moveCursor(0, 1, false);  // out of it from its far side
    EXPECT_EQ(ga.currentRow(), 8);
    ga.moveToCell(1, 6);
    // With the last argument true the move extends the selection. From (1,6) it reaches column 2,
    // cuts the merge, and so grows to (3,7).
    ga.moveCursor(1, 0, true);  // a selection that cuts the merge takes it in
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({1, 6, 3, 7}));
    // Reading the front of an empty vector is undefined, so the test must stop here if no event
    // came. The event gives the new cell first and then the old one, which was (1,1).
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), (std::array<int, 4>{1, 2, 1, 1}));
}

// The sheet is kept before the columns go, and restored before keepSheet(0) is called. The marker
// check in between proves that the removal took effect, so the last two checks can only pass
// through the restore.
TEST(Export, KeptSheetComesBackAfterColumnsWereRemoved) {
    TCellGA ga;
    ga.setModel(veltrane::sheet::testing::makeBillTemplate());
    ga.setCellString(2, 4, 0, "dsInsert");
    ga.keepSheet(1);
    ga.deleteCols(1, 2, 0);
    ga.showTopHeader(1, 0);
    EXPECT_NE(ga.getCellString(2, 4, 0), "dsInsert");
    ga.restoreSheet();
    ga.keepSheet(0);
    EXPECT_EQ(ga.getCellString(2, 4, 0), "dsInsert");
    EXPECT_EQ(ga.colCount(0), 8);
}

// The search begins after the given cell and writes the hit back to c and r, so repeated calls
// walk on row by row. That is why "400" finds (2,7): the search starts at (3,2), whose own text
// also contains 400, and passes over it. The last call must end with false after going round once.
TEST(Find, FindsTheNextCellWithTheTextAndWrapsAround) {
    TCellGA ga;
    ga.setCellString(3, 2, 0, "螺纹钢 HRB400");
    ga.setCellString(1, 5, 0, "hrb335");
    ga.setCellDouble(2, 7, 0, 400);
    int c = 1, r = 1;
    ASSERT_TRUE(ga.findText("HRB", 0, &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(3, 2));
    ASSERT_TRUE(ga.findText("HRB", 0, &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 5));  // without regard to case
    ASSERT_TRUE(ga.findText("HRB", 0, &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(3, 2));  // from the top again
    ASSERT_TRUE(ga.findText("400", 0, &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(2, 7));  // a number's shown text
    EXPECT_FALSE(ga.findText("水泥", 0, &c, &r));
}

// The answer 1 refuses the paste and 0 allows it. Column 0 is refused although no input kind was
// set there.
TEST(Paste, QueryBeforePasteRefusesLockedCells) {
    TCellGA ga;
    ga.setCellInput(1, 1, 0, kInputReadOnly);
    EXPECT_EQ(ga.queryBeforePaste(1, 1, 0), 1);
    EXPECT_EQ(ga.queryBeforePaste(2, 1, 0), 0);
    EXPECT_EQ(ga.queryBeforePaste(0, 1, 0), 1);
}

TEST(Names, LookupsAnswerCellsRangesAndIndexes) {
    TCellGA ga;
    ga.setModel(veltrane::sheet::testing::makeBillTemplate());
    ga.model().defineRangeName("M_ProjGroupName", 4, 2, 6, 2, 0);
    // The start values tell a reset output from an untouched one: the failed look-up sets c to 0
    // but leaves s at 7.
    int c = -1, r = -1, s = 7;
    EXPECT_FALSE(ga.findCellName("M_ProjGroupName", &c, &r, &s));  // a range: the single look-up fails
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 7);
    int c1, r1, c2, r2;
    EXPECT_TRUE(ga.findRangeName("M_ProjGroupName", &c1, &r1, &c2, &r2, &s));
    EXPECT_EQ(std::vector<int>({c1, r1, c2, r2, s}), std::vector<int>({4, 2, 6, 2, 0}));
    EXPECT_TRUE(ga.findCellName("m_cgcomname", &c, &r, &s));  // without regard to case
    EXPECT_EQ(c, 4);
    QString name, extra;
    // Indexes start at 0, and the fixture's name comes before the range defined above. The second
    // text is an absolute reference, with column 4 written as D. An index equal to nameCount is
    // one past the end and fails.
    ASSERT_TRUE(ga.nameByIndex(0, &name, &extra));
    EXPECT_EQ(name, "M_CGComName");
    EXPECT_EQ(extra, "入库单!$D$2");
    EXPECT_FALSE(ga.nameByIndex(ga.nameCount(), &name, &extra));
}

}  // namespace
