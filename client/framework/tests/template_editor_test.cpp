// The template editing mode without a display: the panel's rules, the cell types by field type,
// the alignment bits, the markers' tag names, the row and column refusals and the saved template.
#include "binder_support.h"
#include "veltrane/framework/sheetforms/template_editor.h"
#include "veltrane/sheet/template_file.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using dataset::DataType;

namespace {

// Works on the binder's own editor and replaces its three outside calls, so that no program is
// started and no window is needed. Tests read the effects from started and maximised.
struct EditorFixture : BillFixture {
    // Bound to the editor inside the binder. BillFixture is built first, so the binder exists when
    // the reference is set.
    TemplateEditor& editor;
    int maximised = 0;
    std::vector<std::pair<QString, QStringList>> started;
    EditorFixture() : editor(binder->Editor()) {
        // The editor lists and finds the tables by these names; cbbTableNameChange("CdsMaster")
        // relies on them.
        master.setName(QStringLiteral("CdsMaster"));
        detail.setName(QStringLiteral("CdsDetail"));
        // Reports no designer to begin with. Tests about the designer put a path of their own
        // here.
        editor.DesignerProgram = [] { return QString(); };
        editor.StartProgram = [this](const QString& p, const QStringList& a) { started.emplace_back(p, a); };
        editor.Maximise = [this] { ++maximised; };
    }
    // "重新打开表单" answered with OK.
    void openForEditing() {
        // The answer is laid ready before the click that asks for it. Afterwards the sheet is in
        // design mode with template editing ticked, which saving requires.
        boxes.answers = {core::IDOK};
        editor.TlbtnLoadCellClick();
    }
    // The bytes of the template file on disk, for comparing before and after a save. A file that
    // cannot be opened gives an empty array.
    QByteArray stored() const {
        QFile f(formPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets the cursor to the first corner and then the range. Both matter: the format buttons work
    // on the selection, while names and deletions go by the current cell.
    void selectCells(int c1, int r1, int c2, int r2) {
        ga().moveToCell(c1, r1);
        ga().setSelection(c1, r1, c2, r2);
    }
};

// ------------------------------------------------------------------------------------------------
// cell types by field type

struct TypeCase {
    // One row of the table below: a field type and the cell type code expected for it.
    DataType type;
    int cellType;
};

// TemplateCellTypeFor needs nothing but the type, so this suite has no binder and each pair runs
// as a test of its own.
class TemplateCellType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TemplateCellType, FollowsTheFieldType) { EXPECT_EQ(TemplateCellTypeFor(GetParam().type), GetParam().cellType); }

// Numeric types give 1, Currency 2, dates and times 3, and the rest 7. AutoInc is the one to
// watch: it goes with the texts, not with Integer.
INSTANTIATE_TEST_SUITE_P(ByFieldType, TemplateCellType,
                         ::testing::Values(TypeCase{DataType::SmallInt, 1}, TypeCase{DataType::Integer, 1}, TypeCase{DataType::Word, 1},
                                           TypeCase{DataType::Float, 1}, TypeCase{DataType::Bcd, 1}, TypeCase{DataType::LargeInt, 1},
                                           TypeCase{DataType::Currency, 2}, TypeCase{DataType::Date, 3}, TypeCase{DataType::Time, 3},
                                           TypeCase{DataType::DateTime, 3}, TypeCase{DataType::String, 7},
                                           TypeCase{DataType::WideString, 7}, TypeCase{DataType::Boolean, 7},
                                           TypeCase{DataType::AutoInc, 7}, TypeCase{DataType::Memo, 7}));

TEST(TemplateEditor, DoubleClickOnAFieldDefinesTheNameAndSetsTheCellTypeOnlyWhenTicked) {
    EditorFixture f;
    f.editor.TlbtnPrintThreeClick();
    // Choosing the table fills the list with its field names, from which the double clicks below
    // take their items.
    f.editor.cbbTableNameChange(QStringLiteral("CdsMaster"));
    EXPECT_TRUE(f.editor.ListItems.contains(QStringLiteral("UpdateTime")));
    // The prefix is put before the item when a name is defined: X_ and UpdateTime become
    // X_UpdateTime.
    f.editor.Prefix = QStringLiteral("X_");
    const int s = f.ga().currentSheet();

    // not ticked: only the boxes take the item
    f.ga().moveToCell(7, 4);
    f.editor.lstFieldnameDblClick(QStringLiteral("UpdateTime"));
    EXPECT_EQ(f.editor.Name, QStringLiteral("UpdateTime"));
    EXPECT_EQ(f.editor.Label, QStringLiteral("UpdateTime"));
    EXPECT_EQ(f.ga().model().findName(QStringLiteral("X_UpdateTime")), nullptr);

    // From here on a double click also defines the name at the current cell and sets the cell's
    // type from the field.
    f.editor.SetOnDoubleClick = true;
    f.editor.lstFieldnameDblClick(QStringLiteral("UpdateTime"));
    int c = 0, r = 0;
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("X_UpdateTime"), &c, &r));
    // Pairs are column first, then row: the name sits at column 7, row 4, where the cursor was
    // left.
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(7, 4));
    EXPECT_EQ(f.ga().getCellType(7, 4, s), sheet::kTypeDate);
    EXPECT_EQ(f.ga().model().dateStyle(7, 4, s), 1);

    // Each field gets a cell of its own, so that a type left by the field before cannot pass for
    // the right one.
    f.ga().moveToCell(8, 4);
    f.editor.lstFieldnameDblClick(QStringLiteral("TotalMoney"));
    EXPECT_EQ(f.ga().getCellType(8, 4, s), sheet::kTypeNumber);
    f.ga().moveToCell(9, 4);
    f.editor.lstFieldnameDblClick(QStringLiteral("StoreMan"));
    EXPECT_EQ(f.ga().getCellType(9, 4, s), sheet::kTypeText);

    // "标识" items get the name, not a type
    f.editor.rg1Click(TemplateListKind::Items);
    f.ga().moveToCell(10, 4);
    // The type is read beforehand and compared afterwards, so the test does not depend on what
    // type an untouched cell has.
    const int before = f.ga().getCellType(10, 4, s);
    f.editor.lstFieldnameDblClick(QStringLiteral("sys_sqlvar"));
    EXPECT_NE(f.ga().model().findName(QStringLiteral("X_sys_sqlvar")), nullptr);
    EXPECT_EQ(f.ga().getCellType(10, 4, s), before);
}

// ------------------------------------------------------------------------------------------------
// alignment

struct AlignCase {
    // The alignment is a sum of bits, one group for each direction: 1 left, 2 right, 4 centre; 8
    // top, 16 bottom, 32 middle.
    const char* button;
    int before;
    int after;
};

class TemplateAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TemplateAlign, KeepsTheOtherDirectionsBits) {
    EditorFixture f;
    const AlignCase& c = GetParam();
    const int s = f.ga().currentSheet();
    // A block of two by two cells, so that a button which changed just the current cell would
    // fail.
    f.selectCells(5, 2, 6, 3);
    for (int r = 2; r <= 3; ++r)
        for (int col = 5; col <= 6; ++col) f.ga().setCellAlign(col, r, s, c.before);
    // A neighbour with the same alignment but outside the selection, as the control cell.
    f.ga().setCellAlign(7, 2, s, c.before);
    // Leads from the caption in the case to the click method. A caption that is not in the map
    // makes at() throw, so a mistyped case fails instead of testing nothing.
    const std::map<std::string, void (TemplateEditor::*)()> buttons = {
        {"左对齐", &TemplateEditor::btnAlignLeftClick},  {"中对齐", &TemplateEditor::btnAlignCenterClick},
        {"右对齐", &TemplateEditor::btnAlignRightClick}, {"顶对齐", &TemplateEditor::btnAlignTopClick},
        {"居中", &TemplateEditor::btnAlignMiddleClick},  {"底对齐", &TemplateEditor::btnAlignBottomClick}};
    (f.editor.*buttons.at(c.button))();
    for (int r = 2; r <= 3; ++r)
        for (int col = 5; col <= 6; ++col) EXPECT_EQ(f.ga().getCellAlign(col, r, s), c.after) << col << ',' << r;
    EXPECT_EQ(f.ga().getCellAlign(7, 2, s), c.before);  // outside the selection
}

// Left on 2 | 16 gives 1 | 16: the right bit goes, the left bit comes and bottom stays. The cases
// that start at 0 show that the other direction is not filled in by the way.
INSTANTIATE_TEST_SUITE_P(Buttons, TemplateAlign,
                         ::testing::Values(AlignCase{"左对齐", 2 | 16, 1 | 16}, AlignCase{"中对齐", 1 | 8, 4 | 8},
                                           AlignCase{"右对齐", 4 | 32, 2 | 32}, AlignCase{"右对齐", 0, 2},
                                           AlignCase{"顶对齐", 4 | 16, 4 | 8}, AlignCase{"居中", 2 | 8, 2 | 32},
                                           AlignCase{"底对齐", 1 | 32, 1 | 16}, AlignCase{"底对齐", 0, 16}));

// ------------------------------------------------------------------------------------------------
// the panel, opening for editing and the markers' tags

TEST(TemplateEditor, TemplateButtonShowsTheNoticeAndTheTablesThenToggles) {
    EditorFixture f;
    f.binder->TemplateButtonClick();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("注意:修改模板请打开空白模板表单（右侧打开按钮）,修改好后保存，需重新打开模块启用!"));
    EXPECT_TRUE(f.editor.PanelVisible);
    EXPECT_EQ(f.editor.PanelWidth, 200);
    // The order counts in this comparison: the detail table is listed before the master, though
    // the fixture names the master first.
    EXPECT_EQ(f.editor.TableNames, (QStringList{QStringLiteral("CdsDetail"), QStringLiteral("CdsMaster")}));
    // Showing the panel is not yet editing; saving is enabled when the template has been opened
    // through TlbtnLoadCellClick.
    EXPECT_FALSE(f.editor.SaveEnabled);

    // Ctrl+Shift+A in the sheet hides it again, without a box
    sheet::KeyDownArgs key{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier};
    // The key goes straight to the binder's handler, so no widget with the focus is needed. The
    // box count stays at 1 because hiding gives no notice.
    f.binder->CellExKeyDown(&key);
    EXPECT_FALSE(f.editor.PanelVisible);
    EXPECT_EQ(f.boxes.shown.size(), 1u);
}

TEST(TemplateEditor, ReopeningAsksAndCancelChangesNothing) {
    EditorFixture f;
    // A designer is offered here so that the empty started list can be put down to the cancel and
    // not to a missing program.
    f.editor.DesignerProgram = [] { return QStringLiteral("/opt/CellDesign"); };
    f.boxes.answers = {core::IDCANCEL};
    f.editor.TlbtnLoadCellClick();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    // The question names the module and the template file, taken from the binder as they are now.
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("当前模块：") + f.binder->Caption + QStringLiteral(" 表单：") + f.binder->TemplateFile);
    EXPECT_TRUE(f.started.empty());
    // Cancel must leave all three as they were: the tick, the save button and the sheet's design
    // mode.
    EXPECT_FALSE(f.editor.ChkBMB());
    EXPECT_FALSE(f.editor.SaveEnabled);
    EXPECT_FALSE(f.ga().designMode());
}

TEST(TemplateEditor, ReopeningStartsTheDesignerAndLoadsTheTemplateForEditing) {
    EditorFixture f;
    // Fills the sheet with the bill's records first. That gives the last check its meaning: the
    // record line is empty only if the template was really loaded again.
    f.show();
    f.editor.DesignerProgram = [] { return QStringLiteral("/opt/CellDesign"); };
    f.openForEditing();
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0].first, QStringLiteral("/opt/CellDesign"));
    // The designer gets the template's file name and "1" as two separate arguments.
    EXPECT_EQ(f.started[0].second, (QStringList{f.binder->TemplateFile, QStringLiteral("1")}));
    EXPECT_TRUE(f.ga().designMode());
    EXPECT_TRUE(f.editor.ChkBMB());
    EXPECT_TRUE(f.binder->TemplateEditing);
    EXPECT_TRUE(f.editor.SaveEnabled);
    EXPECT_TRUE(f.editor.AlignButtonsVisible);
    EXPECT_EQ(f.maximised, 1);
    // the template as stored: no record rows shown
    int c = 0, r = 0;
    // The record end marker must still be found in the freshly loaded template.
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("_RecordEnd_"), &c, &r));
    EXPECT_EQ(f.ga().getCellString(f.col("N_MaterialName"), f.binder->FieldRow + 1, 0), QString());
}

TEST(TemplateEditor, TheDesignerIsStartedOnlyWhenTheProgramFolderHoldsIt) {
    EditorFixture f;
    // The fixture has replaced the look-up in its own editor, so a second editor on the same
    // binder is needed to reach the default one.
    TemplateEditor fresh(*f.binder);  // the default look-up in the program folder
    // Neither file is in the folder yet, so the answer is an empty path.
    EXPECT_EQ(fresh.DesignerProgram(), QString());
    for (const char* name : {"CellDesign.exe", "CellDesign"}) {
        const QString program = f.path(QString::fromLatin1(name));
        // An empty file will do, since the look-up goes by the name being there.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(fresh.DesignerProgram(), program) << name;
        // Removed before the next round, so that each of the two names is found by itself and not
        // through the other.
        QFile::remove(program);
    }
}

TEST(TemplateEditor, MarkersGetTheirTagNamesAtTheSameCells) {
    EditorFixture f;
    f.openForEditing();
    int found = 0;
    // Each entry pairs a marker with its tag name. Opening for editing must have given a tag to
    // each marker that the template has.
    for (const MarkerTag& t : kMarkerTags) {
        int mc = 0, mr = 0, ms = 0, tc = 0, tr = 0, ts = 0;
        const bool marker = f.ga().findCellName(QLatin1String(t.marker), &mc, &mr, &ms);
        const bool tag = f.ga().findCellName(QLatin1String(t.tag), &tc, &tr, &ts);
        // Both or neither: a tag without its marker is as wrong as a marker without its tag.
        EXPECT_EQ(marker, tag) << t.marker;
        if (!marker) continue;
        // Counted because a template without markers would pass the loop with no cell compared.
        ++found;
        EXPECT_EQ(std::make_tuple(mc, mr, ms), std::make_tuple(tc, tr, ts)) << t.marker;
    }
    EXPECT_EQ(found, 4);  // the sample bill's record end, field begin and end, and cell end
}

TEST(TemplateEditor, ListsAndClicksOnNamesMoveTheCursor) {
    EditorFixture f;
    f.editor.rg1Click(TemplateListKind::Names);
    EXPECT_TRUE(f.editor.ListItems.contains(QStringLiteral("_RecordEnd_")));
    f.editor.rg1Click(TemplateListKind::Items);
    // The items are a fixed list of the editor and do not depend on the sheet, unlike the names.
    EXPECT_EQ(f.editor.ListItems, TemplateEditor::NameItems());
    f.editor.rg1Click(TemplateListKind::Names);
    // Moves the cursor away first, so that finding it on the record end marker can only be the
    // work of the click.
    f.ga().moveToCell(1, 1);
    f.editor.lstFieldnameClick(QStringLiteral("_RecordEnd_"));
    // A name from the sheet is taken whole, so the prefix box is emptied; a prefix left there
    // would be put before it again.
    EXPECT_EQ(f.editor.Prefix, QString());
    EXPECT_EQ(f.editor.Name, QStringLiteral("_RecordEnd_"));
    EXPECT_EQ(f.ga().currentRow(), f.binder->RecordEndRow);
    EXPECT_EQ(f.ga().currentCol(), f.binder->RecordEndCol);
}

TEST(TemplateEditor, DefiningANameAndALabelAtTheCurrentCell) {
    EditorFixture f;
    // The current cell is the target of both buttons: the name X_Extra is tied to column 6, row 4,
    // and the label is written there as text.
    f.ga().moveToCell(6, 4);
    f.editor.Prefix = QStringLiteral("X_");
    f.editor.Name = QStringLiteral("Extra");
    f.editor.btndefVarClick();
    int c = 0, r = 0;
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("X_Extra"), &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(6, 4));
    f.editor.Label = QStringLiteral("项目经理");
    // The label becomes the cell's text; defining the name before it put no text there that this
    // check relies on.
    f.editor.btnDefBTClick();
    EXPECT_EQ(f.ga().getCellString(6, 4, f.ga().currentSheet()), QStringLiteral("项目经理"));
}

// ------------------------------------------------------------------------------------------------
// cell-format tools

TEST(TemplateEditor, ReadOnlyToggleFollowsTheFirstCell) {
    EditorFixture f;
    const int s = f.ga().currentSheet();
    f.selectCells(5, 2, 6, 2);
    // A mixed selection on purpose: the first cell takes numbers, the second is read-only already.
    // The first one decides, so both become read-only and the second is not switched back.
    f.ga().setCellInput(5, 2, s, sheet::kInputNumber);
    f.ga().setCellInput(6, 2, s, sheet::kInputReadOnly);
    f.editor.TlbtnReadOnlyClick();
    EXPECT_EQ(f.ga().getCellInput(5, 2, s), sheet::kInputReadOnly);
    EXPECT_EQ(f.ga().getCellInput(6, 2, s), sheet::kInputReadOnly);
    f.editor.TlbtnReadOnlyClick();
    // Now the first cell is read-only, so both are released. They get the general input kind; the
    // number rule the first cell had before is not brought back.
    EXPECT_EQ(f.ga().getCellInput(5, 2, s), sheet::kInputAny1);
    EXPECT_EQ(f.ga().getCellInput(6, 2, s), sheet::kInputAny1);
}

TEST(TemplateEditor, NoteGivesEverySelectedCellTheTextAndAButton) {
    EditorFixture f;
    const int s = f.ga().currentSheet();
    f.selectCells(5, 2, 6, 3);
    // A mark that no note would hold. Finding it replaced by an empty text proves that the
    // question was asked, and asked with the empty note of the first cell.
    QString asked = QStringLiteral("-");
    f.editor.AskNote = [&asked](const QString& note) -> std::optional<QString> {
        asked = note;
        return QStringLiteral("部门");
    };
    // One answer serves all four cells: each gets the note and a button with the caption ">>".
    f.editor.TlbtnSetNotClick();
    EXPECT_EQ(asked, QString());
    for (int r = 2; r <= 3; ++r)
        for (int c = 5; c <= 6; ++c) {
            EXPECT_EQ(f.ga().getCellNote(c, r, s), QStringLiteral("部门"));
            EXPECT_EQ(f.ga().model().control(c, r, s), sheet::kControlButton);
            EXPECT_EQ(f.ga().model().buttonCaption(c, r, s), QStringLiteral(">>"));
        }
    // cancelled: nothing changes
    f.editor.AskNote = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    // An empty optional stands for cancel, so the note of the first round has to be still there.
    f.editor.TlbtnSetNotClick();
    EXPECT_EQ(f.ga().getCellNote(5, 2, s), QStringLiteral("部门"));
}

TEST(TemplateEditor, MergeAndSplitEveryMergedRangeOfTheSelection) {
    EditorFixture f;
    f.openForEditing();
    const int row = f.binder->FieldRow + 1;
    // Two ranges are merged: columns 5 to 6 on row 4, and columns 5 to 7 on the first record row.
    f.selectCells(5, 4, 6, 4);
    f.editor.TlbtnMergCellClick();
    f.selectCells(5, row, 7, row);
    f.editor.TlbtnMergCellClick();
    // getMergeRange needs somewhere to put the corners, but the test reads just its result, which
    // is 0 for a cell in no merged range.
    int c1, r1, c2, r2;
    EXPECT_NE(f.ga().getMergeRange(5, 4, &c1, &r1, &c2, &r2), 0);
    EXPECT_NE(f.ga().getMergeRange(7, row, &c1, &r1, &c2, &r2), 0);
    // Column 6 alone crosses both ranges and covers neither. Splitting must undo each one whole,
    // up to column 7, which lies outside the selection.
    f.selectCells(6, 4, 6, row);  // meets both ranges
    f.editor.TlbtnUnMergeCellClick();
    EXPECT_EQ(f.ga().getMergeRange(5, 4, &c1, &r1, &c2, &r2), 0);
    EXPECT_EQ(f.ga().getMergeRange(7, row, &c1, &r1, &c2, &r2), 0);
}

TEST(TemplateEditor, InsertRowsAsManyAsSelectedAndRowHeights) {
    EditorFixture f;
    const int s = f.ga().currentSheet();
    const int rows = f.ga().rowCount(s);
    // Rows 2 to 4 are selected, so three rows are inserted and the count grows by 3.
    f.selectCells(4, 2, 4, 4);
    f.editor.TlbtnInsertRowExClick();
    EXPECT_EQ(f.ga().rowCount(s), rows + 3);
    // The buttons for height and hiding follow without a new selection; they work on rows 2 to 4,
    // which stay selected after the insertion.
    f.editor.BtnHeightRowClick();
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(f.ga().getRowHeight(1, r, s), 28);
    f.editor.ToolButton5Click();
    for (int r = 2; r <= 4; ++r) EXPECT_TRUE(f.ga().model().rowHidden(r, s)) << r;
}

TEST(TemplateEditor, BordersAllBottomAndNone) {
    EditorFixture f;
    const int s = f.ga().currentSheet();
    f.selectCells(5, 2, 5, 2);
    f.editor.TlbtnLineClick();
    // The four sides are indexes 0 to 3 of the border array, and 0 as a value means no line.
    for (int side = 0; side < 4; ++side) EXPECT_EQ(f.ga().model().style(5, 2, s).border[side], sheet::kBorderMedium);
    f.editor.TlbtnClearLintClick();
    for (int side = 0; side < 4; ++side) EXPECT_EQ(f.ga().model().style(5, 2, s).border[side], 0);
    // Comes after clearing, so that a line on the top side could only have been drawn by this
    // button.
    f.editor.TlbtnBootomLineClick();
    EXPECT_EQ(f.ga().model().style(5, 2, s).border[sheet::kBorderBottom], sheet::kBorderMedium);
    EXPECT_EQ(f.ga().model().style(5, 2, s).border[sheet::kBorderTop], 0);
}

// Deleting rows: never the field-name row or the last record row.
enum class RowAt { FieldRow, LastRecordRow, FirstRecordRow, AboveFieldRow };
// The row is given by its place, not its number, because the number is known only when the markers
// have been located.
struct DeleteRowCase {
    RowAt at;
    bool deleted;
};

class TemplateDeleteRow : public ::testing::TestWithParam<DeleteRowCase> {};

TEST_P(TemplateDeleteRow, RefusesTheMarkerRows) {
    EditorFixture f;
    f.openForEditing();
    // Sets FieldRow and LastRecordRow for the template just loaded; the row to delete is worked
    // out from them.
    f.binder->LocateAllMarkers();
    SheetBinder& b = *f.binder;
    // the sample bill: field names on row 5, records on rows 6 to 8 above the totals
    ASSERT_EQ(b.FieldRow, 5);
    ASSERT_EQ(b.LastRecordRow, 8);
    // With field names on row 5 and the last record row 8 the four places are rows 5, 8, 6 and 4.
    const int row = GetParam().at == RowAt::FieldRow         ? b.FieldRow
                    : GetParam().at == RowAt::LastRecordRow  ? b.LastRecordRow
                    : GetParam().at == RowAt::FirstRecordRow ? b.FieldRow + 1
                                                             : b.FieldRow - 1;
    const int s = f.ga().currentSheet();
    const int rows = f.ga().rowCount(s);
    // The deletion goes by the current cell, so the column does not matter here.
    f.ga().moveToCell(4, row);
    EXPECT_EQ(f.editor.TlbtnDeleterowExClick(), GetParam().deleted);
    // The result alone is not enough: the row count shows that a refusal left the sheet alone and
    // that a success took exactly one row.
    EXPECT_EQ(f.ga().rowCount(s), GetParam().deleted ? rows - 1 : rows);
}

// Rows 5 and 8 are refused, 6 and 4 may go. The records are found from the field-name row and the
// last record row, so these two have to stay.
INSTANTIATE_TEST_SUITE_P(Rows, TemplateDeleteRow,
                         ::testing::Values(DeleteRowCase{RowAt::FieldRow, false}, DeleteRowCase{RowAt::LastRecordRow, false},
                                           DeleteRowCase{RowAt::FirstRecordRow, true}, DeleteRowCase{RowAt::AboveFieldRow, true}));

TEST(TemplateEditor, DeleteColumnOnlyAfterColumnThreeAndNotTheFieldEndColumn) {
    EditorFixture f;
    f.openForEditing();
    f.binder->LocateAllMarkers();
    const int s = f.ga().currentSheet();
    // Read after LocateAllMarkers, which finds the marker in the opened template.
    const int endCol = f.binder->FieldEndCol;
    ASSERT_EQ(endCol, 10);  // the sample bill's last field column
    // Columns 1 and 2 hold each line's key and state, and column 3 is kept as well. Column 10
    // carries the field end marker.
    for (int col : {1, 2, 3, endCol}) {
        const int cols = f.ga().colCount(s);
        f.ga().moveToCell(col, 4);
        // Whatever its name suggests, this click deletes the current column; it returns false when
        // it refuses.
        EXPECT_FALSE(f.editor.btnMultiLineExClick()) << col;
        EXPECT_EQ(f.ga().colCount(s), cols) << col;
    }
    const int cols = f.ga().colCount(s);
    // Column 4 is the first that may go, right at the border of the rule.
    f.ga().moveToCell(4, 4);
    EXPECT_TRUE(f.editor.btnMultiLineExClick());
    EXPECT_EQ(f.ga().colCount(s), cols - 1);
    // Inserting brings the count back to what it was before the deletion.
    f.editor.btnInsertColClick();
    EXPECT_EQ(f.ga().colCount(s), cols);
}

// ------------------------------------------------------------------------------------------------
// saving

TEST(TemplateEditor, SaveWritesAProtectedScrambledTemplateWithoutKeysAndStates) {
    EditorFixture f;
    f.openForEditing();
    const int s = f.ga().currentSheet();
    const int row = f.binder->FieldRow + 1;
    // Fills the first three columns of the first record line: a key, a state and an ordinary text.
    // The save must empty the first two and leave the third.
    f.ga().setCellString(1, row, s, QStringLiteral("D1"));
    f.ga().setCellString(2, row, s, kStateEdit);
    f.ga().setCellString(3, row, s, QStringLiteral("kept"));
    f.ga().moveToCell(6, 4);
    f.editor.Prefix = QStringLiteral("M_");
    f.editor.Name = QStringLiteral("Checker");
    // Defines M_Checker at column 6, row 4, to see that names made in the editor reach the file.
    f.editor.btndefVarClick();
    // Drops the question asked on opening, so that any box found afterwards belongs to the save.
    f.boxes.shown.clear();
    ASSERT_TRUE(f.editor.Tlbtnlbtn1SaveCellClick());
    EXPECT_TRUE(f.boxes.shown.empty());
    // No file with the extra ending .saving may be left beside the template after a good save.
    EXPECT_FALSE(QFile::exists(f.formPath() + QStringLiteral(".saving")));

    const QByteArray bytes = f.stored();
    EXPECT_TRUE(sheet::looksLikeTemplate(bytes));
    sheet::SheetModel wrong;
    // Reading with another password has to fail as a wrong password, which shows that the file was
    // written with one.
    EXPECT_EQ(sheet::readTemplate(bytes, "not the password", &wrong).status, sheet::OpenStatus::WrongPassword);
    sheet::SheetModel m;
    ASSERT_TRUE(sheet::readTemplate(bytes, DefaultTemplatePassword(), &m).ok());
    // Goes through the whole sheet, not just the line filled above, since keys and states must be
    // gone from each row.
    for (int r = 1; r <= m.rowCount(s); ++r)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(m.cellText(c, r, s), QString()) << c << ',' << r;
    EXPECT_EQ(m.cellText(3, row, s), QStringLiteral("kept"));
    const sheet::NamedRange* name = m.findName(QStringLiteral("M_Checker"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::make_pair(name->col1, name->row1), std::make_pair(6, 4));

    // a window opened later binds the saved template
    BillFixture again;
    EXPECT_EQ(again.binder->FieldRow, 5);
}

TEST(TemplateEditor, SaveDoesNothingUnlessTemplateEditingIsTicked) {
    EditorFixture f;
    const QByteArray before = f.stored();
    // Changes the sheet without opening it for editing, so there is something that a wrong save
    // would write.
    f.ga().setCellString(3, 2, 0, QStringLiteral("changed"));
    EXPECT_FALSE(f.editor.Tlbtnlbtn1SaveCellClick());
    EXPECT_EQ(f.stored(), before);

    f.openForEditing();
    // Opened properly this time, with just the tick taken away: it is the tick that decides, not
    // the way the sheet was loaded.
    f.editor.SetChkBMB(false);
    EXPECT_FALSE(f.editor.Tlbtnlbtn1SaveCellClick());
    EXPECT_EQ(f.stored(), before);
}

TEST(TemplateEditor, AFailedSaveWarnsAndLeavesTheStoredTemplate) {
    EditorFixture f;
    f.openForEditing();
    // Redirected after opening, so that the loading succeeds and it is the writing that fails, for
    // want of the folder.
    f.binder->TemplateFile = f.path(QStringLiteral("missing/folder/form.cll"));
    f.boxes.shown.clear();
    EXPECT_FALSE(f.editor.Tlbtnlbtn1SaveCellClick());
    // The failure is told once, and the result is false, so a caller can see it without the box.
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(f.binder->TemplateFile));
}

}  // namespace
