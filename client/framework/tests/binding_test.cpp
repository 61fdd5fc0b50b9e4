// Binding a template to datasets: creation, showing and reading by name and by field order, the
// row-state and key protocol, the accessors and the remembered hidden columns.
#include "binder_support.h"

#include "veltrane/core/update/dm_update.h"
#include "veltrane/framework/ancestors/ancestor.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/gbk.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using dataset::DataType;
using dataset::FieldDef;

namespace {

// Builds a field definition of any type, where textField and numberField in the support header are
// tied to one type each. The size may be left at 0, as the cases here do for integer, float,
// boolean and blob fields. The name goes through fromLatin1, so it has to stay plain ASCII.
FieldDef fieldDef(const char* name, DataType type, int size = 0) {
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

}  // namespace

// The fixture's constructor has already called SetTemplateFile and FormCreate, so the test only
// reads the resulting layout. No records are shown yet: the numbers are those of the sample
// template itself, before ShowDetailRows resizes the record area.
TEST(Binding, CreationLocatesTheMarkersAndLaysOutTheSheet) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    EXPECT_EQ(b.FieldRow, 5);
    EXPECT_EQ(b.FieldBeginCol, 3);
    EXPECT_EQ(b.FieldEndCol, 10);
    // Records sit strictly between the field-name row and the record-end row: with 5 and 9 these
    // are rows 6, 7 and 8, so LastRecordRow is RecordEndRow - 1. The fixture's row(n) relies on
    // the same rule and returns FieldRow + n.
    EXPECT_EQ(b.RecordEndRow, 9);
    EXPECT_EQ(b.LastRecordRow, 8);
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_PKID")), 1);            // the key column is named after the key field
    EXPECT_TRUE(f.ga().model().rowHidden(5, 0));                     // the field-name row
    EXPECT_EQ(f.ga().getCellInput(4, 9, 0), sheet::kInputReadOnly);  // the record-end row right of its marker
    EXPECT_EQ(f.ga().getCellString(4, 0, 0), QStringLiteral(" "));   // header labels
    EXPECT_EQ(f.ga().model().page(0).topTitleLast, 4);               // print titles up to sys_PrintTop_Begin
    EXPECT_FALSE(f.ga().sideHeaderShown(0));
    EXPECT_TRUE(f.ga().topHeaderShown(0));
}

// Follows the fixture's three detail records through ShowDetailRows by name and checks what lands
// beside them: the key in column 1, the state in column 2, and the running number. Values are
// looked up through the N_ names of the template, not by counting columns.
TEST(Binding, ShowsRecordsByNameWithKeysStatesAndRunningNumbers) {
    BillFixture f;
    f.show();
    // Field row 5 plus five record rows puts the last record row at 10 and the record-end row at
    // 11. The template alone had its end row at 9.
    SheetBinder& b = *f.binder;
    // the area was reset to five rows; three records, two empty rows
    EXPECT_EQ(b.RecordEndRow, 11);
    EXPECT_EQ(f.binder->RowKey(f.row(1)), QStringLiteral("D1"));
    EXPECT_EQ(f.cell("N_MaterialName", f.row(2)), QStringLiteral("水泥"));
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), f.row(1), 0), 2.5);
    // D1 has Total 2.5 and Price 4120.0, and 2.5 × 4120 = 10300, which is also the Money stored in
    // the record.
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Money"), f.row(1), 0), 10300.0);  // the row formula
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_RecNO"), f.row(3), 0), 3);
    // D2 is stored with IsAudi true, yet its row is in browse state like the other two. The
    // field-order test below gives IsAudi tag 33 and there the audited row comes out read-only.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(f.state(f.row(n)), kStateBrowse) << n;
    EXPECT_EQ(f.state(f.row(4)), QString());
    EXPECT_EQ(f.state(f.row(5)), QString());
    // master cells, and their rows marked as shown
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("RK-001"));
    int c = 0, r = 0;
    // Asserted rather than expected, because c and r are used as cell coordinates right after;
    // with an unknown name the following checks would read whatever cell 0, 0 holds.
    ASSERT_TRUE(b.LocateName(QStringLiteral("M_JSDate"), &c, &r));
    // A date cell holds a number, not a text, so the expected date is converted with dateToNumber
    // before comparing.
    EXPECT_EQ(f.ga().getCellDouble(c, r, 0), sheet::dateToNumber(2024, 3, 15));
    EXPECT_EQ(f.state(r), kStateBrowse);
}

// With ShowByName off, the order of the fields decides the column. The fields start at column 4,
// so RECNO is in 4, MaterialName in 5 and so on up to Money in 10; reordering the definitions
// below would move the columns the checks read.
TEST(Binding, FourRecordsByFieldOrderFillAFiveRowArea) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    b.ShowByName = false;
    ClientDataSet rows;
    std::vector<FieldDef> defs = {fieldDef("RECNO", DataType::Integer),      fieldDef("MaterialName", DataType::String, 60),
                                  fieldDef("TheType", DataType::String, 60), fieldDef("TheUnit", DataType::String, 20),
                                  fieldDef("Total", DataType::Float),        fieldDef("Price", DataType::Float),
                                  fieldDef("Money", DataType::Float),        fieldDef("PKID", DataType::String, 40),
                                  fieldDef("IsAudi", DataType::Boolean)};
    // The records are chosen to differ in what is checked: RECNO is 0 in K1, 7 in K2 and absent in
    // K3 and K4, and only K2 is audited.
    fill(rows, defs,
         {{{"RECNO", 0}, {"MaterialName", "甲"}, {"Total", 1.0}, {"PKID", "K1"}, {"IsAudi", false}},
          {{"RECNO", 7}, {"MaterialName", "乙"}, {"Total", 2.0}, {"PKID", "K2"}, {"IsAudi", true}},
          {{"MaterialName", "丙"}, {"Total", 3.0}, {"PKID", "K3"}, {"IsAudi", false}},
          {{"MaterialName", "丁"}, {"Total", 4.0}, {"PKID", "K4"}, {"IsAudi", false}}});
    rows.fieldByName(QStringLiteral("PKID")).setTag(99);  // the key takes no column
    rows.fieldByName(QStringLiteral("IsAudi")).setTag(33);
    // Set before the show, since the IsAudi field of the dataset is expected to be read-only after
    // it.
    b.Rights.CanAudit = b.Rights.CanReAudit = false;
    b.ShowDetailRows(rows, kStateBrowse);
    // one row was inserted: four records, two empty rows after them
    EXPECT_EQ(b.RecordEndRow, 12);
    EXPECT_EQ(f.ga().getCellString(5, f.row(4), 0), QStringLiteral("丁"));
    EXPECT_EQ(f.state(f.row(5)), QString());
    EXPECT_EQ(f.state(f.row(6)), QString());
    // keys in column 1
    EXPECT_EQ(b.RowKey(f.row(3)), QStringLiteral("K3"));
    // RECNO "0" shows the running number, any other its own value
    EXPECT_EQ(f.ga().getCellString(4, f.row(1), 0), QStringLiteral("1"));
    EXPECT_EQ(f.ga().getCellString(4, f.row(2), 0), QStringLiteral("7"));
    // the audited record is locked and read-only
    EXPECT_EQ(f.state(f.row(2)), kStateReadOnly);
    // Both the state in column 2 and the input mode of the cells are checked, because the state
    // alone would not keep a user from typing. K1, which is not audited, must stay open on both
    // counts.
    EXPECT_EQ(f.ga().getCellInput(5, f.row(2), 0), sheet::kInputReadOnly);
    EXPECT_EQ(f.state(f.row(1)), kStateBrowse);
    EXPECT_NE(f.ga().getCellInput(5, f.row(1), 0), sheet::kInputReadOnly);
    EXPECT_TRUE(rows.fieldByName(QStringLiteral("IsAudi")).readOnly());  // no audit right
    // every row locked on demand
    b.ForceRowsReadOnly = true;
    b.ShowDetailRows(rows, kStateBrowse);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(f.state(f.row(n)), kStateReadOnly) << n;
}

// Covers both directions of the master cells: ShowMasterCells decides whether they are locked,
// from the rights at the moment of the call, and ReadMasterCells carries their contents back into
// the dataset. A change of rights therefore needs a new show to take effect.
TEST(Binding, MasterCellsLockWithoutAddRightAndReadBack) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    b.Rights.CanAdd = false;
    b.ShowMasterCells(f.master);
    int c = 0, r = 0;
    ASSERT_TRUE(b.LocateName(QStringLiteral("M_BillNo"), &c, &r));
    EXPECT_EQ(f.ga().getCellInput(c, r, 0), sheet::kInputReadOnly);
    EXPECT_TRUE(b.MasterLocked);
    // with the right back the template is bound afresh and the cells are open again
    b.Rights.CanAdd = true;
    b.ShowMasterCells(f.master);
    // The position found before the rebinding is still valid, since the same template is bound
    // again and its names keep their cells.
    EXPECT_NE(f.ga().getCellInput(c, r, 0), sheet::kInputReadOnly);
    EXPECT_FALSE(b.MasterLocked);

    // read back: text, a date typed with dots, an emptied cell
    f.type(c, r, QStringLiteral("RK-'002"));
    int dc = 0, dr = 0;
    ASSERT_TRUE(b.LocateName(QStringLiteral("M_JSDate"), &dc, &dr));
    f.ga().setCellString(dc, dr, 0, QStringLiteral("2024.4.1"));
    int sc = 0, sr = 0;
    ASSERT_TRUE(b.LocateName(QStringLiteral("M_StoreRoomName"), &sc, &sr));
    f.ga().setCellString(sc, sr, 0, QString());
    b.ReadMasterCells(f.master);
    // ReadMasterCells leaves the dataset in edit state and does not post, so posting is up to the
    // caller.
    EXPECT_EQ(f.master.state(), dataset::DataSetState::Edit);
    EXPECT_EQ(f.master.fieldByName(QStringLiteral("BillNo")).asString(), QStringLiteral("RK-'002"));
    EXPECT_EQ(f.master.fieldByName(QStringLiteral("JSDate")).asDate(), QDate(2024, 4, 1));
    // An emptied cell whose field held a value becomes null, not an empty text. The next test
    // covers the other case, a field that already held an empty text.
    EXPECT_TRUE(f.master.fieldByName(QStringLiteral("StoreRoomName")).isNull());
}

// A header field stored as an empty text (not as no value) shows as an empty cell; reading the cell
// back keeps the stored empty text, so a bill read and posted untouched holds what was stored.
TEST(Binding, AnEmptyStoredTextReadsBackAsStored) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    f.master.edit();
    // setRawValue stores a text of length zero, which is a value and not null; the ASSERT below
    // makes sure of that before the test relies on it. After the post, mergeChangeLog makes it the
    // stored state, so that EditedUnchanged compares against it.
    f.master.fieldByName(QStringLiteral("CGComName")).setRawValue(dataset::Value::fromText(QByteArray()));
    f.master.post();
    f.master.mergeChangeLog();
    ASSERT_FALSE(f.master.fieldByName(QStringLiteral("CGComName")).isNull());
    b.ShowMasterCells(f.master);
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_CGComName")), QString());
    b.ReadMasterCells(f.master);
    EXPECT_FALSE(f.master.fieldByName(QStringLiteral("CGComName")).isNull());
    // The read may open the record for editing, but nothing in it may differ from what was stored.
    // Turning the empty text into null would count as a change and send a needless update for an
    // untouched bill.
    EXPECT_TRUE(EditedUnchanged(f.master));
    // a cell the user empties still clears its field
    int c = 0, r = 0;
    ASSERT_TRUE(b.LocateName(QStringLiteral("M_StoreRoomName"), &c, &r));
    f.ga().setCellString(c, r, 0, QString());
    b.ReadMasterCells(f.master);
    EXPECT_TRUE(f.master.fieldByName(QStringLiteral("StoreRoomName")).isNull());
    // StoreRoomName went from a stored text to null, so the record now really differs, which shows
    // that EditedUnchanged does not simply report true after each read.
    EXPECT_FALSE(EditedUnchanged(f.master));
}

// A date with dots such as 2024.4.1 is read, but a text like the one here, "next Monday", cannot
// become a date. The read ends in an exception, so a caller must be ready for ReadMasterCells to
// throw before it has taken over all cells.
TEST(Binding, ADateCellWithTextThatIsNoDateStopsTheRead) {
    BillFixture f;
    f.show();
    int c = 0, r = 0;
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("M_JSDate"), &c, &r));
    f.ga().setCellString(c, r, 0, QStringLiteral("下周一"));
    EXPECT_THROW(f.binder->ReadMasterCells(f.master), std::exception);
}

// ------------------------------------------------------------------------------------------------
// row states

struct StateCase {
    // Also becomes the last part of the test's name through the generator at the instantiation, so
    // it must be unique and made of letters, digits and underscores.
    const char* name;
    bool masterCell;    // the edit is in a master cell (else in record row 1)
    // When empty, MarkRowChanged picks the new state from the row's present one; otherwise this
    // state is set as given.
    const char* given;  // State argument
    // Copied into the binder's TemplateEditing just before the call; when true, the call must
    // leave all the states as they were.
    bool templateEditing;
    std::vector<QString> before;  // record rows 1..4
    // Checked row by row against the first record rows, so it should be as long as before; a
    // shorter list would leave the last rows unchecked.
    std::vector<QString> after;
    // The state column of the master cell's row is emptied before the call, so N here means that
    // the call did not touch that row.
    QString masterAfter;  // state of the master cell's row afterwards
};

// Lets googletest print a failing parameter by its name; without it the struct would be dumped as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const StateCase& c) { return os << c.name; }

// Carries only the parameter; each case builds its own BillFixture, so no state passes between
// cases. The instantiated cases run under the suite name Transitions/RowStates, apart from the
// plain TEST(RowStates, ...) cases further down.
class RowStates : public testing::TestWithParam<StateCase> {};

TEST_P(RowStates, MarkRowChanged) {
    const StateCase& c = GetParam();
    BillFixture f;
    f.show();
    // Column 2 holds the row states. Writing them directly sets up combinations, such as an insert
    // row between records, without going through the edits that would lead there. Rows are counted
    // from 1, hence i + 1.
    for (size_t i = 0; i < c.before.size(); ++i) f.ga().setCellString(2, f.row(static_cast<int>(i) + 1), 0, c.before[i]);
    int mc = 0, mr = 0;
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("M_BillNo"), &mc, &mr));
    // The show has set this row to browse; clearing it makes masterAfter depend on the
    // MarkRowChanged call alone.
    f.ga().setCellString(2, mr, 0, QString());
    f.binder->TemplateEditing = c.templateEditing;
    f.binder->MarkRowChanged(c.masterCell ? mr : f.row(1), QString::fromLatin1(c.given));
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.state(f.row(static_cast<int>(i) + 1)), c.after[i]) << "row " << i + 1;
    EXPECT_EQ(f.state(mr), c.masterAfter);
}

// Short names keep the state lists below readable as one column per record row. N is a
// default-constructed QString, the state of an unused row, and compares equal to the empty text
// read from a blank state cell.
const QString B = kStateBrowse, E = kStateEdit, I = kStateInsert, R = kStateReadOnly, N;

// In the first case a master edit turns {B, R, I, N} into {E, R, I, N}, and the master's own blank
// row becomes insert. A state given with a master cell overrides this and is written to all four
// rows, read-only and unused ones included. An edit in the record row itself turns even a
// read-only row into edit, and leaves the other rows and the master row alone.
INSTANTIATE_TEST_SUITE_P(Transitions, RowStates,
                         testing::Values(
                             // an edit of a master cell: browse rows become edit; read-only, insert and unused rows stay
                             StateCase{"MasterEditBrowseToEdit", true, "", false, {B, R, I, N}, {E, R, I, N}, I},
                             StateCase{"MasterEditKeepsEditRows", true, "", false, {E, B, N, N}, {E, E, N, N}, I},
                             StateCase{"MasterEditWithStateSetsEveryRecordRow", true, "dsBrowse", false, {E, R, I, N}, {B, B, B, B}, B},
                             // an edit of a record row
                             StateCase{"EmptyRowBecomesInsert", false, "", false, {N, B, N, N}, {I, B, N, N}, N},
                             StateCase{"BrowseRowBecomesEdit", false, "", false, {B, B, N, N}, {E, B, N, N}, N},
                             StateCase{"ReadOnlyRowItselfBecomesEdit", false, "", false, {R, B, N, N}, {E, B, N, N}, N},
                             StateCase{"InsertRowStaysInsert", false, "", false, {I, B, N, N}, {I, B, N, N}, N},
                             StateCase{"GivenStateWins", false, "dsBrowse", false, {E, B, N, N}, {B, B, N, N}, N},
                             // while the template is being edited nothing changes
                             StateCase{"TemplateEditingChangesNothing", false, "", true, {B, B, N, N}, {B, B, N, N}, N},
                             StateCase{"TemplateEditingMasterChangesNothing", true, "", true, {B, B, N, N}, {B, B, N, N}, N}),
                         [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Row 0 stands for all record rows. Unlike a master edit with a given state, SetRowState skips the
// read-only row 2 and the unused row 4, but it does overwrite the insert state of row 3.
TEST(RowStates, SetRowStateLeavesUnusedAndReadOnlyRows) {
    BillFixture f;
    f.show();
    f.ga().setCellString(2, f.row(2), 0, kStateReadOnly);
    f.ga().setCellString(2, f.row(3), 0, kStateInsert);
    f.binder->SetRowState(0, kStateEdit);
    EXPECT_EQ(f.state(f.row(1)), kStateEdit);
    EXPECT_EQ(f.state(f.row(2)), kStateReadOnly);
    EXPECT_EQ(f.state(f.row(3)), kStateEdit);
    EXPECT_EQ(f.state(f.row(4)), QString());
    f.binder->SetRowState(f.row(4), QString());  // an empty state does nothing
    EXPECT_EQ(f.state(f.row(4)), QString());
    // "取消修改" on a selection
    f.select(f.row(1), f.row(3));
    f.binder->CancelRowChanges();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(f.state(f.row(n)), kStateBrowse);
}

// The text is entered through commitEdit as a user would, so the marking follows from the edit
// itself. An unused row becomes an insert row and gets its running number, here 4 for the fourth
// record row.
TEST(RowStates, AChangedRecordRowIsColouredAndNumbered) {
    BillFixture f;
    f.show();
    f.type(f.col("N_Memo"), f.row(4), QStringLiteral("新增"));  // an unused row
    EXPECT_EQ(f.state(f.row(4)), kStateInsert);
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_RecNO"), f.row(4), 0), 4);
    // f.row(4) is sheet row 5 + 4 = 9, an odd row, and the odd colour is expected. The mask
    // reduces the constant to its low 32 bits for the comparison with the cell's backColor.
    EXPECT_EQ(f.ga().model().style(5, f.row(4), 0).backColor, kRowChangedOdd & 0xFFFFFFFF);
    // f.row(5) is sheet row 10, directly above the record-end row 11, so this covers the boundary
    // of the record area.
    f.type(f.col("N_Memo"), f.row(5), QStringLiteral("末行"));  // the last record row gets its number too
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_RecNO"), f.row(5), 0), 5);
}

struct KeyCase {
    // Name of the key field given to SetKeyFieldName, replacing the PKID the fixture has set.
    const char* key;
    // Text of the key cell before the row is marked; a non-empty one must survive the marking.
    const char* before;
    bool guid;  // a new GUID expected
};

class RowKeys : public testing::TestWithParam<KeyCase> {};

// The row is marked with no state given, and the key cell is then read back. Two conditions must
// hold for a new GUID: the key field is MachID or PKID, and the cell is still empty. Otherwise the
// cell keeps its text, so an existing key is never replaced.
TEST_P(RowKeys, NewRowsGetAGuidOnlyForMachIdAndPkid) {
    BillFixture f;
    f.binder->SetKeyFieldName(QString::fromLatin1(GetParam().key));
    const int r = f.row(4);
    f.ga().setCellString(1, r, 0, QString::fromLatin1(GetParam().before));
    f.binder->MarkRowChanged(r);
    const QString key = f.binder->RowKey(r);
    if (GetParam().guid) {
        // The expected form is a GUID in braces with upper-case hex digits: 36 characters of
        // digits, A to F and hyphens between the braces. Lower-case letters would not match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(key).hasMatch()) << key.toStdString();
    } else {
        EXPECT_EQ(key, QString::fromLatin1(GetParam().before));
    }
}

// The last case has the right key field but already holds K9, so no GUID is made; AID with an
// empty cell stays empty because of its name.
INSTANTIATE_TEST_SUITE_P(Keys, RowKeys,
                         testing::Values(KeyCase{"AID", "", false}, KeyCase{"MachID", "", true}, KeyCase{"PKID", "", true},
                                         KeyCase{"MachID", "K9", false}));

// ------------------------------------------------------------------------------------------------
// reading rows

TEST(ReadRows, ByNameReadsInsertAndEditRowsAndStopsAtTheFirstUnusedRow) {
    // Only rows in insert or edit state are carried into the dataset. Typing sets these states:
    // row 1 holds D1 and becomes edit, row 4 was unused and becomes insert with a new key. Row 5
    // stays unused and ends the read.
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    f.type(f.col("N_Total"), f.row(1), QStringLiteral("3"));            // D1 edited
    f.type(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));  // a new row
    f.type(f.col("N_Total"), f.row(4), QStringLiteral("12"));
    // a row after an unused one is never read
    f.ga().setCellString(2, f.row(6), 0, kStateInsert);
    b.ReadDetailRows(f.detail);
    // One change is the modified D1, the other the new record; rows 2 and 3 are still in browse
    // state and add none.
    EXPECT_EQ(f.detail.changeCount(), 2);
    ASSERT_TRUE(f.detail.locate(QStringLiteral("PKID"), QStringLiteral("D1")));
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("Total")).asFloat(), 3.0);
    // Only Total was typed, but the row formula recalculated Money as 3 × 4120 = 12360, and the
    // read takes computed cells as well.
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("Money")).asFloat(), 12360.0);
    // The key that was put into the sheet row when it became an insert row is the one stored in
    // PKID, which lets the row and its record be matched again later.
    ASSERT_TRUE(f.detail.locate(QStringLiteral("PKID"), b.RowKey(f.row(4))));
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("MaterialName")).asString(), QStringLiteral("碎石"));
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("RecNO")).asInteger(), 4);
}

// An edit row is matched to its record by the key in column 1. When no record has that key, the
// user is asked whether to add the row. Each answer gets a fresh fixture, since the first read
// could change the dataset and the recorded boxes.
TEST(ReadRows, AnEditRowWithoutItsRecordAsksAndNoSkipsIt) {
    for (int answer : {core::IDNO, core::IDYES}) {
        BillFixture f;
        f.show();
        // D2's key is overwritten, so its row now points to no record, while D2 itself remains in
        // the dataset.
        f.ga().setCellString(1, f.row(2), 0, QStringLiteral("gone"));
        f.ga().setCellString(2, f.row(2), 0, kStateEdit);
        f.boxes.answers = {answer};
        f.binder->ReadDetailRows(f.detail);
        ASSERT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_EQ(f.boxes.last().text, QStringLiteral("可能是外部暂存数据导入的原因，没有找到匹配数据，是否自动增加？"));
        // Yes appends the row as one new record next to the untouched D2, making 3 + 1 = 4; No
        // leaves three records and no change.
        EXPECT_EQ(f.detail.changeCount(), answer == core::IDYES ? 1 : 0);
        EXPECT_EQ(f.detail.recordCount(), answer == core::IDYES ? 4 : 3);
    }
}

// Without names the read ends at the first row whose first field column, column 4, is empty. Row 3
// is such a row, so row 4 is not saved although it is marked insert and has a text in column 4.
TEST(ReadRows, ByFieldOrderStopsAtAnEmptyFirstFieldColumn) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    b.ShowByName = false;
    ClientDataSet rows;
    fill(rows,
         {fieldDef("MaterialName", DataType::String, 60), fieldDef("TheType", DataType::String, 60),
          fieldDef("TheUnit", DataType::String, 20), fieldDef("Total", DataType::Float), fieldDef("PKID", DataType::String, 40)},
         {{{"MaterialName", "甲"}, {"Total", 1.0}, {"PKID", "K1"}}});
    rows.fieldByName(QStringLiteral("PKID")).setTag(99);
    // BtnSaveClick is given no dataset and works on those set in the binder, so MainDataSet has to
    // be turned from the fixture's detail dataset to this one before saving.
    b.MainDataSet = &rows;
    b.ShowDetailRows(rows, kStateBrowse);
    // MaterialName, TheType and TheUnit take columns 4 to 6, which puts Total in column 7.
    f.type(7, f.row(1), QStringLiteral("5"));            // Total of K1
    f.type(4, f.row(2), QStringLiteral("乙"));           // a new row
    f.ga().setCellString(2, f.row(4), 0, kStateInsert);  // after the empty row 3: not read
    f.ga().setCellString(4, f.row(4), 0, QStringLiteral("丙"));
    b.BtnSaveClick();
    rows.checkBrowseMode();
    EXPECT_EQ(rows.recordCount(), 2);
    ASSERT_TRUE(rows.locate(QStringLiteral("PKID"), QStringLiteral("K1")));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("Total")).asFloat(), 5.0);
}

// ------------------------------------------------------------------------------------------------
// accessors and hidden columns

TEST(Accessors, NamedCellsByTypeAndMissingNames) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    b.SetNamedCell(QStringLiteral("M_JSDate"), QDate(2024, 5, 6));  // a date cell takes a number
    int c = 0, r = 0;
    b.LocateName(QStringLiteral("M_JSDate"), &c, &r);
    EXPECT_EQ(f.ga().getCellDouble(c, r, 0), sheet::dateToNumber(2024, 5, 6));
    b.SetNamedCell(QStringLiteral("M_BillNo"), 12);  // any other the text
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("12"));
    // Writing to a name the template lacks is ignored, and reading it gives an empty text, so
    // callers can address optional cells without checking first. Such a result does not tell a
    // missing cell from an empty one.
    b.SetNamedCell(QStringLiteral("M_Nowhere"), QStringLiteral("x"));
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_Nowhere")), QString());
    EXPECT_EQ(b.GetNamedCellText(QString()), QString());
    b.SetColumnCell(QStringLiteral("N_Total"), 7, 1, f.row(2));
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), f.row(2), 0), 7);
    EXPECT_EQ(b.GetCellEndRow(), 12);
    EXPECT_EQ(b.FieldColumnIndex(f.detail, QStringLiteral("MaterialName")), 4);
    // 0 is the answer for a field the dataset does not have, so the result has to be checked
    // before it is used as a column.
    EXPECT_EQ(b.FieldColumnIndex(f.detail, QStringLiteral("Nothing")), 0);
}

// The row is derived from the dataset's current position: record 2 selects the second record row.
// An appended record that is not yet posted has no row of its own among the three shown, so the
// row after them, the fourth, is selected.
TEST(Accessors, SelectNamedCellForTheCurrentDetailRecord) {
    BillFixture f;
    f.show();
    f.detail.setRecNo(2);
    f.binder->SelectNamedCell(QStringLiteral("N_Total"), true);
    EXPECT_EQ(f.ga().currentRow(), f.row(2));
    f.detail.append();  // not yet posted: the row after the records
    f.binder->SelectNamedCell(QStringLiteral("N_Total"), true);
    EXPECT_EQ(f.ga().currentRow(), f.row(4));
    // Drops the appended record, so the dataset is not left in insert state when the fixture goes
    // away.
    f.detail.cancel();
}

TEST(HiddenColumns, RememberedInClientIniPerProjectGroupAndWindow) {
    BillFixture f;
    // The arguments are column, row, column, row: columns 5 and 6 on sheet row 6. Hiding acts on
    // the selected columns, and the queued Yes answers the question whether to remember them.
    f.ga().setSelection(5, 6, 6, 6);
    f.boxes.answers = {core::IDYES};
    f.binder->HideSelectedColumns();
    EXPECT_TRUE(f.ga().model().colHidden(5, 0));
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("是否记住该设置，这样下次打开则默认继续隐藏？"));
    core::ClientSettings s;
    const QString key = samples::kSampleCaption;
    QString digits = s.hiddenColumns(QStringLiteral("01001G"), QStringLiteral("FrmSample"), key);
    EXPECT_EQ(digits.size(), 50);
    // One digit per column, the first digit for column 1, so the 1s in places five and six stand
    // for the two hidden columns. The text is always kept at 50 digits here, whatever the width of
    // the sheet.
    EXPECT_EQ(digits.left(7), QStringLiteral("0000110"));

    // the next window of the kind starts with them hidden; a flag at the last field column or
    // beyond hides nothing
    s.setHiddenColumns(QStringLiteral("01001G"), QStringLiteral("FrmSample"), key,
                       QStringLiteral("0000100001") + QString(40, QLatin1Char('0')));
    // Project, form name and caption together select the stored digits. The new binder shares the
    // session through the same context, and the other two must be set before FormCreate, which
    // applies the layout.
    SheetBinder next(f.context);
    next.Caption = key;
    next.FormName = QStringLiteral("FrmSample");
    next.SetTemplateFile(samples::kSampleFormFile);
    next.FormCreate();
    EXPECT_TRUE(next.CellEx().model().colHidden(5, 0));
    // The flag array counts from 0, so entry 9 is column 10. That is FieldEndCol of this template:
    // the flag is loaded and kept, but the column stays visible.
    EXPECT_TRUE(next.HiddenColumns[9]);
    EXPECT_FALSE(next.CellEx().model().colHidden(10, 0));
}

TEST(HiddenColumns, UnhidingShowsTheFlaggedColumnsAndForgetsThem) {
    BillFixture f;
    core::ClientSettings s;
    s.setHiddenColumns(QStringLiteral("01001G"), QStringLiteral("FrmSample"), samples::kSampleCaption,
                       QStringLiteral("00001") + QString(45, QLatin1Char('0')));
    // The fixture's binder was created before the setting was written, so the layout is applied
    // once more to pick it up.
    f.binder->ApplySheetLayout();
    EXPECT_TRUE(f.ga().model().colHidden(5, 0));
    // The selection runs from column 4 to 6 and so encloses the hidden column 5, which could not
    // be selected by itself.
    f.ga().setSelection(4, 6, 6, 6);
    f.binder->UnhideSelection();
    EXPECT_FALSE(f.ga().model().colHidden(5, 0));
    EXPECT_TRUE(f.ga().model().rowHidden(5, 0));  // the field-name row stays hidden
    // Unhiding also clears the stored flag, so the next window of this kind opens with the column
    // visible.
    EXPECT_EQ(s.hiddenColumns(QStringLiteral("01001G"), QStringLiteral("FrmSample"), samples::kSampleCaption),
              QString(50, QLatin1Char('0')));
}

// ------------------------------------------------------------------------------------------------
// templates from the server, frozen templates, dates in rows

TEST(ServerTemplate, AFrozenServerTemplateIsLoadedAndCachedAndShowsIntoItsRowsOnly) {
    // Uses the bare TestFolder, because BillFixture would create its binder before the cell type
    // and the server handler are in place. The template fetched from the server goes through a
    // cache file in ~temp, and its isFroze flag decides whether records may enlarge the sheet.
    TestFolder folder;
    // The folder's default of 3 uses the local template; with 0 the binder asks the server, and
    // the same 0 appears as cellType in the expected query.
    folder.session.Update([&](core::TGVar& s) { s.rgCellType = 0; });
    FakeSheetServer server;
    sheet::SheetModel form = samples::sampleBillForm();
    // A title that differs from the local sample_bill.cll, so the checks below can tell which of
    // the two templates was loaded.
    form.setCellText(3, 1, 0, QStringLiteral("服务器上的入库单"));
    const QByteArray stored = sheet::writeTemplate(form);
    server.onQuery = [&](ClientDataSet& ds, const QString&) {
        FieldDef blob;
        blob.name = QStringLiteral("FileBlob");
        blob.type = DataType::Blob;
        fill(ds, {blob, fieldDef("isFroze", DataType::Boolean)}, {{{"FileBlob", stored}, {"isFroze", true}}});
    };
    SheetBinder b(folder.context);
    b.Caption = samples::kSampleCaption;
    b.Server = &server;
    b.SetTemplateFile(samples::kSampleFormFile);
    b.FormCreate();
    ASSERT_EQ(server.queries.size(), 1);
    EXPECT_EQ(server.queries[0], QStringLiteral("select * from Sys999 where isaudi=1 and cellType=0 and isdelete=0 and "
                                                "ObjectName='材料入库单' and fileName='sample_bill.cll'"));
    EXPECT_EQ(b.CellEx().getCellString(3, 1, 0), QStringLiteral("服务器上的入库单"));
    EXPECT_FALSE(b.TemplateEditable);
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("~temp/sample_bill.cllonline"))));
    // a frozen template shows records by name into the rows it has, never past its record area
    b.ShowByName = true;
    b.SetKeyFieldName(QStringLiteral("PKID"));
    ClientDataSet rows;
    std::vector<test::Row> many;
    // Six records, K0 to K5, for a template with only three record rows.
    for (int i = 0; i < 6; ++i) many.push_back({{"PKID", QStringLiteral("K%1").arg(i)}, {"MaterialName", QStringLiteral("料%1").arg(i)}});
    fill(rows, samples::sampleDetailFields(), many);
    b.ShowDetailRows(rows, kStateBrowse);
    // Rows 6, 7 and 8 take the records with suffix 0, 1 and 2. The others are not shown, and the
    // totals row at 9 keeps its label and gets no row state; in an unfrozen template the area
    // would have grown instead.
    EXPECT_EQ(b.LastRecordRow, 8);  // the template's three rows
    EXPECT_EQ(b.CellEx().getCellString(4, 8, 0), QStringLiteral("料2"));
    EXPECT_EQ(b.CellEx().getCellString(3, 9, 0), QStringLiteral("合    计"));
    EXPECT_EQ(b.CellEx().getCellString(2, 9, 0), QString());
    // a later binding reads the cached copy without asking again
    b.BindTemplate();
    EXPECT_EQ(server.queries.size(), 1);
    EXPECT_EQ(b.CellEx().getCellString(3, 1, 0), QStringLiteral("服务器上的入库单"));
}

TEST(ReadRows, DateCellsTakeDotsAndSlashesAndRefuseOtherText) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    // a date column for the test: Memo's cells typed as dates, the field a text
    const int c = f.col("N_Memo");
    // Only this one cell is turned into a date cell. The read is governed by the type of the cell,
    // so the date is put into the form 2024-05-06 even though the field behind it is a text.
    f.ga().setCellType(c, f.row(1), 0, sheet::kTypeDate);
    f.ga().setCellString(c, f.row(1), 0, QStringLiteral("2024.5.6"));
    // The cell was written directly, so the state is set by hand; a row left in browse would not
    // be read at all.
    f.ga().setCellString(2, f.row(1), 0, kStateEdit);
    b.ReadDetailRows(f.detail);
    ASSERT_TRUE(f.detail.locate(QStringLiteral("PKID"), QStringLiteral("D1")));
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("Memo")).asString(), QStringLiteral("2024-05-06"));
    f.ga().setCellString(c, f.row(1), 0, QStringLiteral("五月六日"));
    EXPECT_ANY_THROW(b.ReadDetailRows(f.detail));
}

// A false result from keyDown means the key has been used up. In the memo column Enter asks the
// open editor to insert a line break through the signal; in another column it returns true and is
// left to its usual handling.
TEST(Keys, EnterInAMemoCellBreaksTheLine) {
    BillFixture f;
    f.show();
    std::vector<QString> inserted;
    QObject::connect(&f.ga(), &sheet::TCellGA::editorInsertRequested, [&](const QString& t) { inserted.push_back(t); });
    f.ga().moveToCell(f.col("N_Memo"), f.row(1));
    f.ga().setEditing(true);
    EXPECT_FALSE(f.ga().keyDown(Qt::Key_Return, {}));  // the key is taken for the line break
    EXPECT_EQ(inserted, std::vector<QString>{QStringLiteral("\n")});
    f.ga().moveToCell(f.col("N_TheType"), f.row(1));
    EXPECT_TRUE(f.ga().keyDown(Qt::Key_Return, {}));
    f.ga().setEditing(false);
}

// ------------------------------------------------------------------------------------------------
// the run descriptor, attachments and workflow

TEST(RunDescriptor, TheTemplatesSettingsGoIntoTheWindowsOwnCopy) {
    // SetRunVars has to come before FormCreate, which writes the settings found in the template
    // into the descriptor the binder holds. The window's copy starts with the values of the global
    // one, so a setting the template lacks, such as the caption, keeps its value.
    TestFolder folder;
    core::ResetRunVars();
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("材料入库单"));
    SheetBinder b(folder.context);
    auto own = std::make_shared<services::TRunVarStruct>();
    own->assign(core::RunVars());
    b.SetRunVars(own);
    b.SetTemplateFile(samples::kSampleFormFile);
    b.FormCreate();
    EXPECT_EQ(own->MasterTableName, QByteArray("SampleBill"));
    EXPECT_EQ(own->DetailTableName, QByteArray("SampleBillDetail"));
    EXPECT_EQ(os::fromGbk(own->CaptionName), QStringLiteral("材料入库单"));  // no sys_CaptionName: kept
    EXPECT_TRUE(core::RunVars().MasterTableName.isEmpty());                  // the global one is not touched

    // the order setting with and without the word "order", an empty setting, a bad save mode
    const int free = b.CellEx().rowCount(0);
    // Names a cell in column 4 and writes its text; calling it again with the same name and row
    // just replaces the setting. Each setting has a row of its own, counted back from the row
    // count.
    auto define = [&](const char* name, const QString& text, int row) {
        b.CellEx().defineName(QString::fromLatin1(name), 4, row, 0);
        b.CellEx().setCellString(4, row, 0, text);
    };
    define("sys_sqlvar", QStringLiteral("IsAudi=1"), free);
    define("sys_sqlvarord", QStringLiteral("BillNo desc"), free - 1);
    define("sys_sqlval1", QString(), free - 2);
    services::TRunVarStruct d;
    d.Val1 = "keep";
    b.ApplyTemplateSqlSettings(d);
    // The condition is wrapped in " and (...)" and the order text gets " order by " in front,
    // because it does not contain the words itself. The empty sys_sqlval1 leaves Val1 as it was
    // instead of clearing it.
    EXPECT_EQ(d.SqlVar, QByteArray(" and (IsAudi=1) order by  BillNo desc"));
    EXPECT_EQ(d.Val1, QByteArray("keep"));
    define("sys_sqlvarord", QStringLiteral(" Order By JSDate"), free - 1);
    b.ApplyTemplateSqlSettings(d);
    // The text already has its "Order By", in other letter case, and is appended as it is. SqlVar
    // is built anew on each call; otherwise the condition of the first call would appear twice.
    EXPECT_EQ(d.SqlVar, QByteArray(" and (IsAudi=1) Order By JSDate"));
    define("sys_SaveMode", QStringLiteral("2"), free - 3);
    b.ApplyTemplateSqlSettings(d);
    EXPECT_EQ(d.SaveMode, 2);
    define("sys_SaveMode", QStringLiteral("二"), free - 3);
    EXPECT_THROW(b.ApplyTemplateSqlSettings(d), core::Error);
}

TEST(Workflow, TheFlowListsResultAuditsOrUnauditsTheSheet) {
    struct Audits : SheetBinder {
        using SheetBinder::SheetBinder;
        // Records the order of the calls in place of the real actions, since the save has to
        // follow the audit or unaudit.
        QStringList calls;
        void AuditSheet() override { calls << QStringLiteral("audit"); }
        void UnauditSheet() override { calls << QStringLiteral("unaudit"); }
        void SaveSheet() override { calls << QStringLiteral("save"); }
    };
    // A plain view of the binder, which the fixture owns. The maker below runs inside the
    // fixture's constructor and fills it in, so it is valid from then on for as long as f lives.
    Audits* a = nullptr;
    BillFixture f([&](const ModuleContext& context) {
        auto own = std::make_unique<Audits>(context);
        a = own.get();
        return own;
    });
    // The fixture points both at the detail dataset. With the master in their place, the current
    // record is M1, the key expected in the descriptor.
    f.binder->DSMasterDataSet = &f.master;
    f.binder->MainDataSet = &f.master;
    f.binder->KeyFieldName = QStringLiteral("PKID");
    // the window was opened on its project; another action has renewed the program's descriptor since
    auto own = std::make_shared<services::TRunVarStruct>();
    own->ProjID = "01001G";
    f.binder->SetRunVars(own);
    core::ResetRunVars();
    // Deliberately another project than the window's, so the checks on ProjID show which
    // descriptor the opened window was given.
    core::RunVars().ProjID = "07003G";
    QStringList opened;
    services::TRunVarStruct handed;
    // Result of the simulated modal window: 1 leads to an audit and 5 to an unaudit, each followed
    // by a save.
    int answer = 1;
    f.binder->Env.showModalForm = [&](const QString& cls) {
        opened << cls;
        // The descriptor is copied during the call, the time at which a real window would read it;
        // the later checks use this copy.
        handed.assign(core::HandedRunVars());
        return answer;
    };
    f.binder->TB_RedoClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("TFrmFlowList")});
    EXPECT_EQ(a->calls, (QStringList{"audit", "save"}));
    const services::TRunVarStruct& rv = handed;
    EXPECT_EQ(os::fromGbk(rv.TheType), QStringLiteral("流程"));
    EXPECT_EQ(rv.MasterTableName, QByteArray("FlowDocAudi"));
    EXPECT_EQ(rv.Val1, QByteArray("M1"));
    EXPECT_EQ(rv.SqlVar, QByteArray("  MachID = 'M1'   "));
    EXPECT_EQ(rv.Val3, QByteArray("False"));
    EXPECT_EQ(rv.ProjID, QByteArray("01001G"));  // the window's, not the program's of the moment
    answer = 5;
    f.binder->TB_RedoClick();
    EXPECT_EQ(a->calls, (QStringList{"audit", "save", "unaudit", "save"}));

    // attachments: the key is quoted as one value
    f.binder->AttachKey = QStringLiteral("K'1");
    // The filter value is the caption followed by the key, 材料入库单 and K'1, quoted as one text with
    // the inner quote doubled. Without the doubling the quote would end the SQL text early.
    f.binder->TB_UndoClick();
    EXPECT_EQ(opened.last(), QStringLiteral("TFrmFileList"));
    EXPECT_EQ(os::fromGbk(handed.SqlVar), QStringLiteral("  BillID = '材料入库单K''1'   "));
    EXPECT_EQ(os::fromGbk(handed.TheType), QStringLiteral("附件"));
    EXPECT_EQ(handed.ProjID, QByteArray("01001G"));
    // the program's descriptor is left as it was
    EXPECT_TRUE(core::RunVars().TheType.isEmpty());
    EXPECT_EQ(core::RunVars().ProjID, QByteArray("07003G"));
    // The descriptor is global to the program, so it is reset to keep the project set here from
    // reaching later tests.
    core::ResetRunVars();
}

// Goes through the conditions in turn: no key value, a saved record, an audited record, no query
// right. In the first, a message is shown and SilentAbort ends the action; in the last two, the
// buttons return quietly.
TEST(Attachments, UploadAndDownloadNeedASavedRecord) {
    BillFixture f;
    f.binder->DSMasterDataSet = &f.master;
    f.binder->KeyFieldName = QStringLiteral("BillNo");
    f.master.edit();
    // BillNo serves as the key field here, so clearing it makes the record count as not saved.
    f.master.fieldByName(QStringLiteral("BillNo")).clear();
    f.master.post();
    EXPECT_THROW(f.binder->BtnUploadClick(), core::SilentAbort);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("请先输入相关内容并保存数据再上传！"));
    EXPECT_THROW(f.binder->BtnDownLoadClick(), core::SilentAbort);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("原始文件不存在！"));
    // A saved record: the upload asks for its file, the download looks up the file's kind.
    struct PickCounter : core::UpdateHost {
        // Counts how often a file was asked for. The empty name returned stands for a cancelled
        // choice, so the upload gets no further than this.
        int picks = 0;
        QString PickFile(QWidget*, const QString&) override {
            ++picks;
            return QString();  // cancelled
        }
    } host;
    core::TDM_Update update;  // the program's update module, on no server
    update.SetHost(&host);
    const RunningClient running;  // the program's server facade: the attachments go to the update module
    f.binder->Context.SetServer(&running.Context().Server());
    QStringList lookups;
    // Stops the download at its first lookup, which is enough to show that it was reached. The
    // return after the throw is never executed; it only gives the lambda the result type that
    // sqlLookup needs.
    update.sqlLookup = [&](const QString& sql) {
        lookups << sql;
        throw core::Error(QStringLiteral("no server here"));
        return remoting::Variant();
    };
    update.execSql = [](const QString&) {};
    f.master.edit();
    f.master.fieldByName(QStringLiteral("BillNo")).setAsString(QStringLiteral("RK-009"));
    f.master.post();
    // Forgets the two earlier messages, so the final check covers only the calls from here on.
    f.boxes.shown.clear();
    f.binder->BtnUploadClick();
    EXPECT_EQ(host.picks, 1);
    EXPECT_THROW(f.binder->BtnDownLoadClick(), core::Error);
    EXPECT_EQ(lookups.size(), 1);
    // An audited record uploads nothing; without the rights nothing is downloaded.
    f.master.edit();
    f.master.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
    f.master.post();
    f.binder->BtnUploadClick();
    // Still 1 from the call before: for the audited record the upload ends before it asks for a
    // file.
    EXPECT_EQ(host.picks, 1);
    f.binder->Rights.CanQuery = false;
    f.binder->BtnDownLoadClick();
    // The count stays at 1, so without the query right the download ends before its lookup, and it
    // does not throw.
    EXPECT_EQ(lookups.size(), 1);
    EXPECT_TRUE(f.boxes.shown.empty());
}
