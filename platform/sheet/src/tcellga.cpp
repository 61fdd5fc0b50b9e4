/*
 * Puts a QObject front on one SheetModel and keeps the state the model lacks: the current sheet,
 * the cursor with its selection, the last error, the printer name and the view properties. Most
 * setters hand their arguments to the model and call notify() only when the model reports a
 * change, so views redraw from the changed() signal. User input takes a second path: canEdit() and
 * editorKind() decide what may be typed, commitEdit() converts the text into a value, and an OnXxx
 * signal follows the write. The marker methods use named cells as a template, with positions
 * cached in shared fields that LocateMarkers() must refresh before they are used. Columns and rows
 * count from 1, sheets from 0.
 */
#include "veltrane/sheet/tcellga.h"

#include "veltrane/sheet/sheet_printer.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace veltrane::sheet {

namespace {
// Letters and digits of any script count here, unlike the two ASCII tests below, because sheet
// labels may be written in Chinese, for instance, while column letters and row digits may not.
bool isLabelChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }
bool isAsciiLetter(QChar c) {
    ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
}  // namespace

TCellGA::TCellGA(QObject* parent) : QObject(parent), model_(20, 10) {
    // The function-local static registers the pointer type once, however many objects are built.
    // Registration lets KeyDownArgs* travel through Qt's meta-type system, as a signal argument by
    // name or in a QVariant.
    static const int registered = qRegisterMetaType<veltrane::sheet::KeyDownArgs*>();
    (void)registered;
}

TCellGA::~TCellGA() = default;

void TCellGA::notify() { emit changed(); }

// Replaces the whole workbook. An invalid sheet index falls back to sheet 0, and sheet_ is set
// before homeCursor() because that reads the sizes and hidden flags of sheet_. The cached marker
// positions belong to the old model, so they go back to 0. currentSheetChanged is sent even if the
// index stays the same, since the sheet behind it is a different one.
void TCellGA::setModel(SheetModel model, int currentSheet) {
    model_ = std::move(model);
    sheet_ = model_.validSheet(currentSheet) ? currentSheet : 0;
    homeCursor();
    markerSheet = fieldBeginCol = fieldRow = fieldEndCol = recordEndCol = recordEndRow = lastRecordRow = 0;
    emit currentSheetChanged(sheet_);
    notify();
}

// ---------------------------------------------------------------------------------------------
// marker operations

void TCellGA::LocateMarkers() {
    // The search starts from the current sheet, and findCellName() leaves s alone when a name is
    // missing, so markerSheet ends as the sheet of the last marker found, or the current sheet if
    // none exists. Missing markers leave column and row at 0, which makes the loops in
    // FillRecordRows() empty.
    markerSheet = currentSheet();
    int s = markerSheet;
    findCellName(QStringLiteral("_FieldName_Begin_"), &fieldBeginCol, &fieldRow, &s);
    int endRow = 0;
    findCellName(QStringLiteral("_FieldName_End_"), &fieldEndCol, &endRow, &s);
    findCellName(QStringLiteral("_RecordEnd_"), &recordEndCol, &recordEndRow, &s);
    markerSheet = s;
}

// Copies the formula and input kind of the field row down through the record rows. The begin
// marker's own column is left out and the end marker's column is included: with the begin marker
// in column 1, the end marker in column 5, the field row 3 and the record end in row 10, columns 2
// to 5 of rows 4 to 9 are filled.
void TCellGA::FillRecordRows() {
    LocateMarkers();
    const int s = markerSheet;
    for (int c = fieldBeginCol + 1; c <= fieldEndCol; ++c) {
        const QString f = getFormula(c, fieldRow, s);
        const int kind = getCellInput(c, fieldRow, s);
        // Columns without a formula in the field row keep whatever their record rows hold, so data
        // written there survives a refill.
        if (f.isEmpty()) continue;
        setCellInput(c, fieldRow, s, kind);
        for (int r = fieldRow + 1; r <= recordEndRow - 1; ++r) {
            // Writes go straight to the model, not through setFormula() and setCellInput(), which
            // would send changed() for the cells one by one; the notify() after the loops covers
            // them together.
            model_.setFormula(c, r, s, RebaseSheetReferences(f, r));
            model_.setInputKind(c, r, s, kind);
        }
    }
    notify();
}

// Rewrites the row number of references that carry the current sheet's label, and copies
// everything else. With the label S1 and row 7, "S1!B3*S1!$C$2+D3" becomes "S1!B7*S1!$C$2+D3": B3
// is relative and moves, $2 is absolute and stays, and D3 has no label and is not touched.
QString TCellGA::RebaseSheetReferences(const QString& formula, int row) const {
    // the label as formulas write it (quoted when it has to be), followed by "!"
    const QString label = formulaLabel(model_.sheetLabel(currentSheet())) + u'!';
    QString result;
    int pos = 0;
    const int n = formula.size();
    while (true) {
        // pos marks the end of the text already copied to result. Each way through the loop copies
        // from pos and then moves it past the label just found, so the search advances and no text
        // is lost or copied twice.
        int at = formula.indexOf(label, pos);
        // the label must start a reference, not end a longer label ("总表1!" is not "表1!")
        while (at > 0 && (isLabelChar(formula[at - 1]) || formula[at - 1] == u'\'')) at = formula.indexOf(label, at + 1);
        if (at < 0) break;
        int p = at + label.size();
        int q = p;
        if (q < n && formula[q] == u'$') ++q;
        // column letters: one, or two when the character after the first is a letter too
        int letters = 0;
        // Takes up to three letters. After a fourth, the next character is neither "$" nor a
        // digit, so something like S1!ABCD1 is treated as no reference and copied as it stands.
        while (q < n && letters < 3 && isAsciiLetter(formula[q])) {
            ++q;
            ++letters;
        }
        // No cell reference follows the label, so only the text up to the end of the label is
        // copied and the search resumes right behind it. The q >= n test comes first because
        // formula[q] must not be read past the end.
        if (letters == 0 || q >= n || (formula[q] != u'$' && !isAsciiDigit(formula[q]))) {
            result += formula.mid(pos, p - pos);
            pos = p;
            continue;
        }
        if (formula[q] == u'$') {
            // an absolute row stays
            int e = q + 1;
            while (e < n && isAsciiDigit(formula[e])) ++e;
            result += formula.mid(pos, e - pos);
            pos = e;
            continue;
        }
        int e = q;
        while (e < n && isAsciiDigit(formula[e])) ++e;
        // Copies through the column letters, including a "$" before them, and puts the new row in
        // place of the old digits. $B3 with row 7 thus becomes $B7.
        result += formula.mid(pos, q - pos);
        result += QString::number(row);
        pos = e;
    }
    result += formula.mid(pos);
    return result;
}

// Adds one record row above the end marker and refills the record area. The row is inserted at the
// marker's position, so with the marker pushed from row 10 to row 11 the new row is row 10.
void TCellGA::ExpandRecordRows() {
    LocateMarkers();
    int s = markerSheet;
    findCellName(QStringLiteral("_RecordEnd_"), &recordEndCol, &recordEndRow, &s);
    markerSheet = s;
    // The height of the last record row is read before the insertion, because afterwards
    // recordEndRow - 1 can mean the new row.
    const int h = getRowHeight(1, recordEndRow - 1, markerSheet);
    // Without an end marker, or once the sheet has reached kRecordGrowLimit rows, nothing is
    // inserted. The steps after this block still run and set lastRecordRow.
    if (recordEndRow > 0 && rowCount(markerSheet) < kRecordGrowLimit) {
        insertRows(recordEndRow, 1, markerSheet);
        FillRecordRows();
    }
    // The marker is looked up again since the insertion can move it; the height and lastRecordRow
    // below both depend on the fresh position.
    s = markerSheet;
    findCellName(QStringLiteral("_RecordEnd_"), &recordEndCol, &recordEndRow, &s);
    markerSheet = s;
    setRowHeight(1, h, recordEndRow - 1, markerSheet);
    lastRecordRow = recordEndRow - 1;
}

void TCellGA::SetRangeRowSetting(int height) {
    int c1, r1, c2, r2;
    getSelection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r) setRowHeight(1, height, r, currentSheet());
}

void TCellGA::WriteCellByMarker(const QString& name, int row, const QVariant& value, int asNumber) {
    int col = 0, r = 0, s = markerSheet;
    if (!findCellName(name, &col, &r, &s)) return;
    markerSheet = s;
    if (asNumber <= 0) setCellString(col, row, s, value.toString());
    else setCellDouble(col, row, s, value.toDouble());
}

// ---------------------------------------------------------------------------------------------
// files

void TCellGA::applyOpened(SheetModel&& m, const OpenResult& r) {
    // Shared end of the three open methods. It runs after a successful read only, so lastError_ is
    // cleared just when the new workbook is in place.
    setModel(std::move(m), r.currentSheet);
    lastError_.clear();
}

// Reads into a scratch model and moves it into place only on success, so a wrong password or a
// damaged file leaves the open workbook, cursor and sheet as they were. openBytes() and
// openTemplateBytes() keep to the same pattern.
OpenResult TCellGA::openFile(const QString& path, const std::string& password) {
    SheetModel m(1, 1);
    OpenResult r = readWorkbookFile(path, password, &m);
    if (!r.ok()) {
        lastError_ = r.message;
        return r;
    }
    applyOpened(std::move(m), r);
    return r;
}

OpenResult TCellGA::openBytes(const QByteArray& workbook, const std::string& password) {
    SheetModel m(1, 1);
    OpenResult r = readWorkbook(workbook, password, &m);
    if (!r.ok()) {
        lastError_ = r.message;
        return r;
    }
    applyOpened(std::move(m), r);
    return r;
}

OpenResult TCellGA::openTemplateBytes(const QByteArray& stored, const std::string& password) {
    SheetModel m(1, 1);
    OpenResult r = readTemplate(stored, password, &m);
    if (!r.ok()) {
        lastError_ = r.message;
        return r;
    }
    applyOpened(std::move(m), r);
    return r;
}

bool TCellGA::saveFile(const QString& path, WorkbookKind kind) {
    // Asks an open editor to finish before the model is written out; otherwise text still being
    // typed would be missing from the file. The export and print methods do the same.
    endEdit();
    QString error;
    if (!writeFileAtomically(path, writeWorkbook(model_, kind, sheet_), &error)) {
        // lastError_ is set on failure but not cleared on success here, so read it only after a
        // false result.
        lastError_ = error;
        return false;
    }
    return true;
}

void TCellGA::setFilePassword(const std::string& password) { model_.setPassword(password); }

// Recalculates first, then pulls the cursor back inside the sheet, and tells the views last, so
// that they draw final values and a valid selection.
void TCellGA::settle() {
    model_.recalculate();
    clampCursor();
    notify();
}

// ---------------------------------------------------------------------------------------------
// export and print

bool TCellGA::exportExcelFile(const QString& path) {
    endEdit();
    QString error;
    if (!exportXlsx(model_, path, &error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

bool TCellGA::exportPdfFile(const QString& path, int sheet, int fromPage, int toPage) {
    // The sheet is checked before endEdit(), so a bad index returns false without disturbing an
    // open editor and without changing lastError_.
    if (!model_.validSheet(sheet)) return false;
    endEdit();
    QString error;
    SheetPrinter p(model_, sheet);
    // A first page below 1 is raised to 1; toPage is handed on unchanged.
    if (!p.exportPdf(path, std::max(fromPage, 1), toPage, &error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

int TCellGA::pageCount(int sheet) const {
    if (!model_.validSheet(sheet)) return 0;
    return SheetPrinter(model_, sheet).pageCount();
}

bool TCellGA::printSheet(int, int sheet) {
    if (!model_.validSheet(sheet)) return false;
    endEdit();
    QString error;
    if (!SheetPrinter(model_, sheet).printTo(printerName_, &error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

bool TCellGA::printPreview(int, int sheet) {
    if (!model_.validSheet(sheet)) return false;
    endEdit();
    // The true result says only that the sheet index was valid and the preview was called, not
    // that anything was printed.
    SheetPrinter(model_, sheet).preview(view_, printerName_);
    return true;
}

void TCellGA::setPrinter(const QString& name) { printerName_ = name.trimmed(); }

// Sets the rows of the top title on the current sheet. A bound of 0 or less, or a reversed pair,
// switches the title off by storing 0 for both; otherwise the last row is cut to the sheet size.
// On a 20-row sheet (1, 30) is stored as 1 to 20, and (5, 3) as 0 and 0.
void TCellGA::setPrintTopTitle(int first, int last) {
    PageSetup p = model_.page(sheet_);
    if (first <= 0 || last <= 0 || last < first) p.topTitleFirst = p.topTitleLast = 0;
    else p.topTitleFirst = first, p.topTitleLast = std::min(last, rowCount(sheet_));
    model_.setPage(sheet_, p);
}

void TCellGA::setPrintBottomTitle(int first, int last) {
    PageSetup p = model_.page(sheet_);
    if (first <= 0 || last <= 0 || last < first) p.bottomTitleFirst = p.bottomTitleLast = 0;
    else p.bottomTitleFirst = first, p.bottomTitleLast = std::min(last, rowCount(sheet_));
    model_.setPage(sheet_, p);
}

void TCellGA::setOption(int option) { options_.insert(option); }

// ---------------------------------------------------------------------------------------------
// cursor and selection

void TCellGA::setCurrentSheet(int sheet) {
    // Choosing the sheet already shown returns early, which keeps the cursor in place and sends no
    // signal; a real change sends the cursor home.
    if (!model_.validSheet(sheet) || sheet == sheet_) return;
    sheet_ = sheet;
    homeCursor();
    emit currentSheetChanged(sheet_);
    notify();
}

void TCellGA::getSelection(int* col1, int* row1, int* col2, int* row2) const {
    *col1 = selCol1_;
    *row1 = selRow1_;
    *col2 = selCol2_;
    *row2 = selRow2_;
}

// Selects a rectangle given by two opposite corners in any order. The first corner becomes both
// cursor and anchor, so a later extendSelection() grows from there. Corners outside the sheet are
// clamped. Unlike setCursor(), it does not widen the rectangle over merges it cuts.
void TCellGA::setSelection(int col1, int row1, int col2, int row2) {
    const int cols = colCount(sheet_), rows = rowCount(sheet_);
    col1 = std::clamp(col1, 1, cols);
    col2 = std::clamp(col2, 1, cols);
    row1 = std::clamp(row1, 1, rows);
    row2 = std::clamp(row2, 1, rows);
    const int oldCol = col_, oldRow = row_;
    anchorCol_ = col_ = col1;
    anchorRow_ = row_ = row1;
    selCol1_ = std::min(col1, col2);
    selCol2_ = std::max(col1, col2);
    selRow1_ = std::min(row1, row2);
    selRow2_ = std::max(row1, row2);
    // OnSelChanged follows the cursor, not the rectangle: a new selection with the same first
    // corner sends changed() alone.
    if (oldCol != col_ || oldRow != row_) emit OnSelChanged(col_, row_, oldCol, oldRow);
    notify();
}

// Cursor moves by moveToCell(), moveCursor() and extendSelection() end here. With extend the
// anchor stays and the selection spans from it to the new cell; without it the anchor moves along
// and the selection starts as one cell.
void TCellGA::setCursor(int col, int row, bool extend) {
    const int cols = colCount(sheet_), rows = rowCount(sheet_);
    col = std::clamp(col, 1, cols);
    row = std::clamp(row, 1, rows);
    const int oldCol = col_, oldRow = row_;
    col_ = col;
    row_ = row;
    if (!extend) {
        anchorCol_ = col;
        anchorRow_ = row;
    }
    selCol1_ = std::min(anchorCol_, col);
    selCol2_ = std::max(anchorCol_, col);
    selRow1_ = std::min(anchorRow_, row);
    selRow2_ = std::max(anchorRow_, row);
    // a selection takes in every merge it cuts
    bool grown = true;
    // Taking in one merge can make the selection cut another that was checked earlier, so passes
    // repeat until one adds nothing. Take B2:C2 with merges A4:B4 and C2:C4 in that order: the
    // first pass skips A4:B4 and grows to B2:C4, the second now meets A4:B4 and grows to A2:C4,
    // the third changes nothing. The loop ends because the rectangle only grows, within the
    // merges' extent.
    while (grown) {
        grown = false;
        for (const auto& m : model_.merges(sheet_)) {
            bool cuts = m.col1 <= selCol2_ && selCol1_ <= m.col2 && m.row1 <= selRow2_ && selRow1_ <= m.row2;
            if (!cuts) continue;
            if (m.col1 < selCol1_ || m.col2 > selCol2_ || m.row1 < selRow1_ || m.row2 > selRow2_) {
                selCol1_ = std::min(selCol1_, m.col1);
                selCol2_ = std::max(selCol2_, m.col2);
                selRow1_ = std::min(selRow1_, m.row1);
                selRow2_ = std::max(selRow2_, m.row2);
                grown = true;
            }
        }
    }
    if (oldCol != col_ || oldRow != row_) emit OnSelChanged(col_, row_, oldCol, oldRow);
    notify();
}

void TCellGA::moveToCell(int col, int row) {
    CellRange m;
    // A cell inside a merge stands for the whole area, so the cursor goes to the top left corner,
    // the position used for the merge.
    if (model_.mergeAt(col, row, sheet_, &m)) {
        col = m.col1;
        row = m.row1;
    }
    setCursor(col, row, false);
}

// Moves by a number of visible cells, for example from an arrow key. Coming from a merge B2:D2,
// one step right starts at D and lands on E rather than on the covered cell C. A merge at the
// target pulls the cursor to its top left corner unless the selection is being extended; then the
// cursor keeps its own cell and setCursor() widens the selection.
void TCellGA::moveCursor(int dCol, int dRow, bool extend) {
    const int cols = colCount(sheet_), rows = rowCount(sheet_);
    int c = col_, r = row_;
    CellRange m;
    // leave a merged area from its far side
    if (model_.mergeAt(c, r, sheet_, &m)) {
        if (dCol > 0) c = m.col2;
        if (dRow > 0) r = m.row2;
    }
    // Hidden rows and columns are jumped over and not counted: from column 3 with column 4 hidden,
    // two steps right give 5 and then 6. If no visible cell remains in that direction, the last
    // one reached is kept, so the result stays within 1 to limit when it starts there.
    auto step = [](int v, int d, int limit, auto hidden) {
        int n = v;
        int dir = d > 0 ? 1 : -1;
        int count = std::abs(d);
        while (count > 0) {
            int next = n + dir;
            while (next >= 1 && next <= limit && hidden(next)) next += dir;
            if (next < 1 || next > limit) break;
            n = next;
            --count;
        }
        return n;
    };
    if (dCol) c = step(c, dCol, cols, [&](int x) { return model_.colHidden(x, sheet_); });
    if (dRow) r = step(r, dRow, rows, [&](int x) { return model_.rowHidden(x, sheet_); });
    if (!extend && model_.mergeAt(c, r, sheet_, &m)) {
        c = m.col1;
        r = m.row1;
    }
    setCursor(c, r, extend);
}

void TCellGA::homeCursor() {
    // Finds the first visible column and row. The loops stop at the last one even if it is hidden,
    // so the position stays in the sheet when everything is hidden. No signal is sent; callers do
    // that once their other state is in place.
    int c = 1, r = 1;
    while (c < colCount(sheet_) && model_.colHidden(c, sheet_)) ++c;
    while (r < rowCount(sheet_) && model_.rowHidden(r, sheet_)) ++r;
    col_ = anchorCol_ = selCol1_ = selCol2_ = c;
    row_ = anchorRow_ = selRow1_ = selRow2_ = r;
}

void TCellGA::extendSelection(int col, int row) { setCursor(col, row, true); }

// Applies the change to the cells of the selection one after another and notifies once at the end,
// whether or not a style really changed. The three selection setters after it do likewise.
void TCellGA::changeSelectionStyle(const std::function<void(CellStyle&)>& change) {
    for (int r = selRow1_; r <= selRow2_; ++r)
        for (int c = selCol1_; c <= selCol2_; ++c) model_.changeStyle(c, r, sheet_, change);
    notify();
}

void TCellGA::setSelectionType(int type) {
    for (int r = selRow1_; r <= selRow2_; ++r)
        for (int c = selCol1_; c <= selCol2_; ++c) model_.setCellType(c, r, sheet_, type);
    notify();
}

void TCellGA::setSelectionInput(int kind) {
    for (int r = selRow1_; r <= selRow2_; ++r)
        for (int c = selCol1_; c <= selCol2_; ++c) model_.setInputKind(c, r, sheet_, kind);
    notify();
}

// Mode 0 clears the four sides, 1 sets them on the selected cells, 2 draws only the outline, and 3
// sets bottom edges; other modes change no border. For B2:D4 in mode 2, B2 gets left and top, C2
// gets top, and C3 gets nothing.
void TCellGA::setSelectionBorders(int mode, int style) {
    const auto b = static_cast<uint8_t>(style);
    for (int r = selRow1_; r <= selRow2_; ++r) {
        for (int c = selCol1_; c <= selCol2_; ++c) {
            model_.changeStyle(c, r, sheet_, [&](CellStyle& s) {
                switch (mode) {
                    case 0:
                        s.border[0] = s.border[1] = s.border[2] = s.border[3] = 0;
                        break;
                    case 1:
                        s.border[0] = s.border[1] = s.border[2] = s.border[3] = b;
                        break;
                    case 2:
                        if (c == selCol1_) s.border[kBorderLeft] = b;
                        if (c == selCol2_) s.border[kBorderRight] = b;
                        if (r == selRow1_) s.border[kBorderTop] = b;
                        if (r == selRow2_) s.border[kBorderBottom] = b;
                        break;
                    case 3:
                        s.border[kBorderBottom] = b;
                        break;
                    default:
                        break;
                }
            });
        }
    }
    notify();
}

// Restores a valid position after the model has shrunk or been exchanged. The sheet is corrected
// first because the limits are read from it. A cursor on row 20 goes to row 18 when only 18 rows
// remain. OnSelChanged is not sent for such a correction.
void TCellGA::clampCursor() {
    if (!model_.validSheet(sheet_)) sheet_ = 0;
    const int cols = colCount(sheet_), rows = rowCount(sheet_);
    col_ = std::clamp(col_, 1, cols);
    row_ = std::clamp(row_, 1, rows);
    anchorCol_ = std::clamp(anchorCol_, 1, cols);
    anchorRow_ = std::clamp(anchorRow_, 1, rows);
    selCol1_ = std::clamp(selCol1_, 1, cols);
    selCol2_ = std::clamp(selCol2_, 1, cols);
    selRow1_ = std::clamp(selRow1_, 1, rows);
    selRow2_ = std::clamp(selRow2_, 1, rows);
}

// ---------------------------------------------------------------------------------------------
// names

bool TCellGA::findCellName(const QString& name, int* col, int* row, int* sheet) const {
    // Accepts single-cell names only. On failure column and row become 0 but *sheet is not
    // written, and the marker methods rely on that: they pass in the sheet to keep when a name is
    // missing.
    const NamedRange* n = model_.findName(name);
    if (!n || n->isRange) {
        *col = 0;
        *row = 0;
        return false;
    }
    *col = n->col1;
    *row = n->row1;
    *sheet = n->sheet;
    return true;
}

bool TCellGA::findRangeName(const QString& name, int* col1, int* row1, int* col2, int* row2, int* sheet) const {
    // Does not look at isRange, so a single-cell name is accepted here as well.
    const NamedRange* n = model_.findName(name);
    if (!n) {
        *col1 = *row1 = *col2 = *row2 = 0;
        return false;
    }
    *col1 = n->col1;
    *row1 = n->row1;
    *col2 = n->col2;
    *row2 = n->row2;
    *sheet = n->sheet;
    return true;
}

bool TCellGA::defineName(const QString& name, int col, int row, int sheet) { return model_.defineName(name, col, row, sheet); }

bool TCellGA::nameByIndex(int index, QString* name, QString* extra) const {
    if (index < 0 || index >= model_.nameCount()) return false;
    const NamedRange& n = model_.nameAt(index);
    *name = n.name;
    // extra may be null when the caller wants only the name; name itself must point to a string.
    if (extra) *extra = model_.nameReference(n);
    return true;
}

// ---------------------------------------------------------------------------------------------
// cells

QString TCellGA::getCellString(int col, int row, int sheet) const { return model_.cellText(col, row, sheet); }

// Like the cell setters that follow, this notifies only if the model reports a change, and it does
// not send OnChangeCell, which is reserved for edits made through commitEdit(). Code reacting to
// user input therefore isn't triggered by its own writes.
void TCellGA::setCellString(int col, int row, int sheet, const QString& text) {
    if (model_.setCellText(col, row, sheet, text)) notify();
}

double TCellGA::getCellDouble(int col, int row, int sheet) const { return model_.cellNumber(col, row, sheet); }

void TCellGA::setCellDouble(int col, int row, int sheet, double value) {
    if (model_.setCellNumber(col, row, sheet, value)) notify();
}

int TCellGA::getCellType(int col, int row, int sheet) const { return model_.cellType(col, row, sheet); }
void TCellGA::setCellType(int col, int row, int sheet, int type) {
    if (model_.setCellType(col, row, sheet, type)) notify();
}
void TCellGA::setCellDateStyle(int col, int row, int sheet, int style) {
    if (model_.setDateStyle(col, row, sheet, style)) notify();
}
int TCellGA::getCellInput(int col, int row, int sheet) const { return model_.inputKind(col, row, sheet); }
void TCellGA::setCellInput(int col, int row, int sheet, int kind) {
    if (model_.setInputKind(col, row, sheet, kind)) notify();
}
QString TCellGA::getFormula(int col, int row, int sheet) const { return model_.formula(col, row, sheet); }
void TCellGA::setFormula(int col, int row, int sheet, const QString& formula) {
    if (model_.setFormula(col, row, sheet, formula)) notify();
}
QString TCellGA::getCellNote(int col, int row, int sheet) const { return model_.note(col, row, sheet); }
void TCellGA::setCellNote(int col, int row, int sheet, const QString& note) {
    if (model_.setNote(col, row, sheet, note)) notify();
}
void TCellGA::setCellButton(int col, int row, int sheet, const QString& caption, int arg, const QString& text, int style) {
    if (model_.setButton(col, row, sheet, caption, arg, text, style)) notify();
}
void TCellGA::setCheckCell(int col, int row, int sheet, bool check) {
    if (model_.setCheckCell(col, row, sheet, check)) notify();
}
void TCellGA::setDropCell(int col, int row, int sheet, const QStringList& items) {
    if (model_.setDropCell(col, row, sheet, items)) notify();
}

// ---------------------------------------------------------------------------------------------
// rows and columns

void TCellGA::insertRows(int row, int count, int sheet) {
    // The cursor keeps its numbers and is only clamped, so it doesn't travel with the content:
    // with the cursor on row 5, inserting a row at row 3 leaves it on row 5. The clamp has to
    // precede notify(), as views read the selection when they redraw.
    if (model_.insertRows(row, count, sheet)) {
        clampCursor();
        notify();
    }
}
void TCellGA::deleteRows(int row, int count, int sheet) {
    if (model_.deleteRows(row, count, sheet)) {
        clampCursor();
        notify();
    }
}
void TCellGA::insertCols(int col, int count, int sheet) {
    if (model_.insertCols(col, count, sheet)) {
        clampCursor();
        notify();
    }
}
void TCellGA::deleteCols(int col, int count, int sheet) {
    if (model_.deleteCols(col, count, sheet)) {
        clampCursor();
        notify();
    }
}
int TCellGA::getRowHeight(int, int row, int sheet) const { return model_.rowHeight(row, sheet); }
int TCellGA::getRowHeight(int row) const { return model_.rowHeight(row, sheet_); }
// Mind the argument order: the size comes before the row, while the getter takes the row second.
// The first argument is ignored in both, and the column versions follow the same pattern.
void TCellGA::setRowHeight(int, int height, int row, int sheet) {
    if (model_.setRowHeight(row, sheet, height)) notify();
}
int TCellGA::getColWidth(int, int col, int sheet) const { return model_.colWidth(col, sheet); }
void TCellGA::setColWidth(int, int width, int col, int sheet) {
    if (model_.setColWidth(col, sheet, width)) notify();
}
// Acts on the current sheet. The cursor isn't moved even if its row becomes hidden; the next
// moveCursor() steps over hidden rows from there.
void TCellGA::hideRows(int first, int last) {
    if (model_.setRowsHidden(first, last, sheet_, true)) notify();
}
void TCellGA::showRows(int first, int last) {
    if (model_.setRowsHidden(first, last, sheet_, false)) notify();
}
void TCellGA::hideCols(int first, int last) {
    if (model_.setColsHidden(first, last, sheet_, true)) notify();
}
void TCellGA::showCols(int first, int last) {
    if (model_.setColsHidden(first, last, sheet_, false)) notify();
}
void TCellGA::setFixedRows(int, int last) {
    if (model_.setFixedRows(sheet_, last)) notify();
}
void TCellGA::setFixedCols(int first, int last) {
    if (model_.setFixedCols(sheet_, first, last)) notify();
}

// ---------------------------------------------------------------------------------------------
// formats

void TCellGA::setCellBackColor(int col, int row, int sheet, int colorIndex) {
    // A negative index means no colour of its own: 0 is a fully transparent QRgb for the
    // background, whereas setCellTextColor() uses opaque black so that the text stays visible.
    const QRgb c = colorIndex < 0 ? 0 : model_.colorAt(colorIndex);
    if (model_.changeStyle(col, row, sheet, [c](CellStyle& s) { s.backColor = c; })) notify();
}

void TCellGA::setCellTextColor(int col, int row, int sheet, int colorIndex) {
    const QRgb c = colorIndex < 0 ? 0xFF000000 : model_.colorAt(colorIndex);
    if (model_.changeStyle(col, row, sheet, [c](CellStyle& s) { s.textColor = c; })) notify();
}

int TCellGA::findColorIndex(QRgb rgb, int add) { return model_.colorIndex(rgb, add != 0); }
int TCellGA::findFontIndex(const QString& font, int add) { return model_.fontIndex(font, add != 0); }

void TCellGA::setCellFont(int col, int row, int sheet, int fontIndex) {
    // The style stores the font itself, not its index, so the lookup happens here, before the
    // change is applied.
    const QString f = model_.fontAt(fontIndex);
    if (model_.changeStyle(col, row, sheet, [&f](CellStyle& s) { s.font = f; })) notify();
}

void TCellGA::setCellFontSize(int col, int row, int sheet, int size) {
    // Sizes outside 1 to 409 are ignored rather than clamped, leaving the old size in place.
    if (size < 1 || size > 409) return;
    if (model_.changeStyle(col, row, sheet, [size](CellStyle& s) { s.fontSize = size; })) notify();
}

int TCellGA::getCellAlign(int col, int row, int sheet) const { return model_.style(col, row, sheet).align; }

void TCellGA::setCellAlign(int col, int row, int sheet, int align) {
    // Only the low six bits are kept, so 65 is stored as 1.
    if (model_.changeStyle(col, row, sheet, [align](CellStyle& s) { s.align = align & 63; })) notify();
}

void TCellGA::setCellTextStyle(int col, int row, int sheet, int style) {
    if (model_.changeStyle(col, row, sheet, [style](CellStyle& s) { s.textStyle = style; })) notify();
}

bool TCellGA::mergeCells(int col1, int row1, int col2, int row2) {
    bool ok = model_.merge(col1, row1, col2, row2, sheet_);
    if (ok) notify();
    return ok;
}

// Returns 1 and the merged area, or 0 and the cell itself as a one-cell area, so callers can use
// the four outputs without testing the result.
int TCellGA::getMergeRange(int col, int row, int* col1, int* row1, int* col2, int* row2) const {
    CellRange m;
    if (!model_.mergeAt(col, row, sheet_, &m)) {
        *col1 = *col2 = col;
        *row1 = *row2 = row;
        return 0;
    }
    *col1 = m.col1;
    *row1 = m.row1;
    *col2 = m.col2;
    *row2 = m.row2;
    return 1;
}

void TCellGA::unmergeCells(int col1, int row1, int col2, int row2) {
    if (model_.unmerge(col1, row1, col2, row2, sheet_)) notify();
}

void TCellGA::setCellBorder(int col, int row, int sheet, int side, int style) {
    // side indexes the four-element border array, so the check also guards the write below. Values
    // outside 0 to 3 for the side or 0 to 5 for the style change nothing.
    if (side < 0 || side > 3 || style < 0 || style > 5) return;
    if (model_.changeStyle(col, row, sheet, [side, style](CellStyle& s) { s.border[side] = static_cast<uint8_t>(style); })) notify();
}

// Takes corners in any order and works on the current sheet. The rectangle is clipped to the
// sheet, and positions for which the model holds no cell are passed over, since they have no
// borders to clear.
void TCellGA::clearBorders(int col1, int row1, int col2, int row2, int) {
    if (col2 < col1) std::swap(col1, col2);
    if (row2 < row1) std::swap(row1, row2);
    for (int r = std::max(row1, 1); r <= std::min(row2, rowCount(sheet_)); ++r)
        for (int c = std::max(col1, 1); c <= std::min(col2, colCount(sheet_)); ++c)
            if (model_.cell(c, r, sheet_))
                model_.changeStyle(c, r, sheet_, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = 0; });
    notify();
}

void TCellGA::clearArea(int col1, int row1, int col2, int row2, int sheet, int mode) {
    if (model_.clearArea(col1, row1, col2, row2, sheet, mode)) notify();
}

void TCellGA::setCellStyleValue(int col, int row, int sheet, int value) {
    // Keeps the low three bits; 10, for example, is stored as 2.
    if (model_.changeStyle(col, row, sheet, [value](CellStyle& s) { s.styleBits = value & 7; })) notify();
}

void TCellGA::setCellFlag(int col, int row, int sheet, int flag) {
    if (model_.setCellFlag(col, row, sheet, flag)) notify();
}

// Returns 1 where pasting is refused: outside the sheet, or on a read-only cell when not in design
// mode. This is canEdit() turned round, but for any sheet instead of the current one.
int TCellGA::queryBeforePaste(int col, int row, int sheet) const {
    if (!model_.validCell(col, row, sheet)) return 1;
    return model_.inputKind(col, row, sheet) == kInputReadOnly && !designMode() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// calculation and display

void TCellGA::recalculate(int) {
    model_.recalculate();
    notify();
}
void TCellGA::recalculateAll() {
    model_.recalculate();
    notify();
}
void TCellGA::redraw() { notify(); }
void TCellGA::refresh() { notify(); }
// Only sends a request, and only while an editor is open; closing the editor and committing its
// text is up to the receiver.
void TCellGA::endEdit() {
    if (editing_) emit endEditRequested();
}

bool TCellGA::topHeaderShown(int sheet) const { return model_.validSheet(sheet) && model_.sheet(sheet).topHeader; }
bool TCellGA::sideHeaderShown(int sheet) const { return model_.validSheet(sheet) && model_.sheet(sheet).sideHeader; }
void TCellGA::showTopHeader(int flag, int sheet) {
    if (model_.setTopHeader(sheet, flag != 0)) notify();
}
void TCellGA::showSideHeader(int flag, int sheet) {
    if (model_.setSideHeader(sheet, flag != 0)) notify();
}
// An unknown sheet gives 1.0, a neutral factor, so callers can multiply by the result without a
// check.
double TCellGA::getZoom(int sheet) const { return model_.validSheet(sheet) ? model_.sheet(sheet).zoom : 1.0; }
void TCellGA::setZoom(int sheet, double factor) {
    if (model_.setZoom(sheet, factor)) notify();
}

void TCellGA::openDialog(SheetDialog dialog, int col, int row) { emit dialogRequested(dialog, col, row); }

// Searches the displayed text without regard to case. col and row are input and output: the search
// begins behind that cell, so repeated calls walk from hit to hit, and they stay unchanged if
// nothing is found.
bool TCellGA::findText(const QString& text, int sheet, int* col, int* row) const {
    if (text.isEmpty() || !model_.validSheet(sheet)) return false;
    const int rows = rowCount(sheet), cols = colCount(sheet);
    const long long total = static_cast<long long>(rows) * cols;
    // Cells are numbered row by row from 0, in 64 bits so that rows times columns can't overflow.
    // With 10 columns and 20 rows, C2 is 1 * 10 + 2 = 12, so the search starts at 13, which is D2.
    // It wraps from 199 to 0 and looks at C2 itself last, when k equals total.
    long long start = static_cast<long long>(std::clamp(*row, 1, rows) - 1) * cols + (std::clamp(*col, 1, cols) - 1);
    for (long long k = 1; k <= total; ++k) {
        const long long i = (start + k) % total;
        const int r = static_cast<int>(i / cols) + 1, c = static_cast<int>(i % cols) + 1;
        const Cell* cell = model_.cell(c, r, sheet);
        if (!cell || (cell->kind == ValueKind::Empty && !cell->formula)) continue;
        if (model_.cellText(c, r, sheet).contains(text, Qt::CaseInsensitive)) {
            *col = c;
            *row = r;
            return true;
        }
    }
    return false;
}

// A nonzero flag stores a full copy of the workbook, replacing an earlier one; 0 discards it.
void TCellGA::keepSheet(int flag) {
    if (flag) kept_ = model_;
    else kept_.reset();
}

void TCellGA::restoreSheet() {
    // The copy is kept after a restore, so the same state can be restored repeatedly. The current
    // sheet and cursor are not part of it, which is why they must be clamped to the restored
    // model.
    if (!kept_) return;
    model_ = *kept_;
    clampCursor();
    notify();
}

// Stores the option without a redraw, unlike the bool and int properties below, which notify even
// when the value is unchanged.
void TCellGA::setViewOption(int id, const std::vector<int>& args) { viewOptions_[id] = args; }
std::vector<int> TCellGA::viewOption(int id) const {
    auto it = viewOptions_.find(id);
    return it == viewOptions_.end() ? std::vector<int>() : it->second;
}
void TCellGA::setBoolProperty(int id, bool value) {
    boolProps_[id] = value;
    notify();
}
// An id that was not set reads as false. The lookup uses find(), since operator[] would add an
// entry and can't be used in a const method.
bool TCellGA::boolProperty(int id) const {
    auto it = boolProps_.find(id);
    return it != boolProps_.end() && it->second;
}
void TCellGA::setIntProperty(int id, int value) {
    intProps_[id] = value;
    notify();
}
int TCellGA::intProperty(int id, int def) const {
    auto it = intProps_.find(id);
    return it == intProps_.end() ? def : it->second;
}

// ---------------------------------------------------------------------------------------------
// editing rules

bool TCellGA::canEdit(int col, int row) const {
    if (!model_.validCell(col, row, sheet_)) return false;
    // Design mode overrides read-only, because the template's own protected cells have to be
    // editable there.
    if (designMode()) return true;
    return model_.inputKind(col, row, sheet_) != kInputReadOnly;
}

// The order of the tests decides. Design mode gives a plain text editor even on check or drop
// cells, so that formulas can be typed. Otherwise a check cell has no editor because toggleCheck()
// changes it, and a numeric input kind wins over the date type.
EditorKind TCellGA::editorKind(int col, int row) const {
    if (!canEdit(col, row)) return EditorKind::None;
    if (designMode()) return EditorKind::Text;
    switch (model_.control(col, row, sheet_)) {
        case kControlCheck:
            return EditorKind::None;
        case kControlDrop:
            return EditorKind::DropDown;
        default:
            break;
    }
    if (isNumericInput(model_.inputKind(col, row, sheet_))) return EditorKind::Number;
    if (model_.cellType(col, row, sheet_) == kTypeDate) return EditorKind::Date;
    return EditorKind::Text;
}

// Gives the text an editor starts with, which can differ from the displayed text: the formula with
// "=" in design mode, a date as yyyy-MM-dd, and an unformatted number. A number that is no valid
// date falls through to the plain number, and an error value starts empty.
QString TCellGA::editText(int col, int row) const {
    if (designMode() && model_.hasFormula(col, row, sheet_)) return u'=' + model_.formula(col, row, sheet_);
    const Value v = model_.value(col, row, sheet_);
    if (v.kind == ValueKind::Number) {
        if (model_.cellType(col, row, sheet_) == kTypeDate) {
            int y, m, d;
            if (numberToDate(v.number, &y, &m, &d)) return QDate(y, m, d).toString(QStringLiteral("yyyy-MM-dd"));
        }
        return generalNumberText(v.number);
    }
    if (v.kind == ValueKind::Error) return {};
    return v.text;
}

// Writes typed text to the current sheet. It returns false if the cell is locked or a numeric cell
// gets text that is no number; in both cases the cell keeps its value.
bool TCellGA::commitEdit(int col, int row, const QString& text) {
    if (!canEdit(col, row)) return false;
    // Text left as the editor offered it counts as done without a write. Without this test, merely
    // opening and closing an editor would replace a formula with its shown result and send
    // OnChangeCell.
    if (text == editText(col, row)) return true;
    const int s = sheet_;
    // Formulas can be entered in design mode only; a lone "=" is too short and goes on as ordinary
    // input.
    if (designMode() && text.startsWith(u'=') && text.size() > 1) {
        model_.setFormula(col, row, s, text);
    } else if (text.isEmpty()) {
        model_.clearCellValue(col, row, s);
    } else {
        const int kind = model_.inputKind(col, row, s);
        const int type = model_.cellType(col, row, s);
        double d;
        // A numeric input kind is strict for the user and rejects other text, while in design mode
        // the cell falls through to the rules of its type, so a caption can be typed there.
        if (isNumericInput(kind) && !designMode()) {
            if (!parseNumber(text, &d)) return false;
            model_.setCellNumber(col, row, s, d);
        } else if (type == kTypeDate) {
            // Text that can't be read as a date is kept as text instead of being refused.
            if (parseDateText(text, &d)) model_.setCellNumber(col, row, s, d);
            else model_.setCellText(col, row, s, text);
        } else if (!isTextType(type) && parseNumber(text, &d)) {
            model_.setCellNumber(col, row, s, d);
        } else {
            model_.setCellText(col, row, s, text);
        }
    }
    notify();
    emit OnChangeCell(col, row);
    return true;
}

bool TCellGA::toggleCheck(int col, int row) {
    if (!canEdit(col, row) || model_.control(col, row, sheet_) != kControlCheck) return false;
    // Any nonzero number counts as checked, and the toggle writes back exactly 0 or 1.
    const bool on = model_.cellNumber(col, row, sheet_) != 0;
    model_.setCellNumber(col, row, sheet_, on ? 0 : 1);
    notify();
    emit OnCheckCellChanged(col, row);
    return true;
}

bool TCellGA::selectDropItem(int col, int row, int index) {
    if (!canEdit(col, row) || model_.control(col, row, sheet_) != kControlDrop) return false;
    const QStringList items = model_.dropItems(col, row, sheet_);
    // The index is checked against the list as it is now, so an outdated choice from an open list
    // can't read past the end.
    if (index < 0 || index >= items.size()) return false;
    model_.setCellText(col, row, sheet_, items[index]);
    notify();
    emit OnDropCellSelected(col, row);
    return true;
}

bool TCellGA::clickButton(int col, int row) {
    if (!canEdit(col, row) || model_.control(col, row, sheet_) != kControlButton) return false;
    // The cursor moves first, so a handler of OnButtonCellClicked finds the button's cell as the
    // current one. A read-only button does not react outside design mode.
    moveToCell(col, row);
    emit OnButtonCellClicked(col, row);
    return true;
}

// Asks the connected handlers and allows the change if none objects. They get a pointer to a local
// variable, so they must be connected directly: a queued slot would run after the variable is
// gone. allowSizeRow() works the same way.
bool TCellGA::allowSizeCol(int col) {
    bool allow = true;
    emit OnAllowSizeCol(col, &allow);
    return allow;
}

bool TCellGA::allowSizeRow(int row) {
    bool allow = true;
    emit OnAllowSizeRow(row, &allow);
    return allow;
}

// Handlers see the key first and may change it or set it to 0 to swallow it, in which case the
// result is false. As args lives on the stack, they must run synchronously. True means only that
// the key was not swallowed, not that it did something here.
bool TCellGA::keyDown(int key, Qt::KeyboardModifiers modifiers) {
    KeyDownArgs args{key, modifiers};
    emit OnKeyDown(&args);
    if (args.key == 0) return false;
    // While an editor is open, Delete and Backspace belong to its text, so the selection is left
    // alone.
    if (!editing_ && (args.key == Qt::Key_Delete || args.key == Qt::Key_Backspace)) {
        bool any = false;
        for (int r = selRow1_; r <= selRow2_; ++r)
            for (int c = selCol1_; c <= selCol2_; ++c)
                if (canEdit(c, r) && model_.cell(c, r, sheet_)) {
                    // Check cells keep their state, as clearing one would remove the 0 or 1 that
                    // toggleCheck() works with. Locked cells and positions without a cell were
                    // already filtered out above.
                    if (model_.control(c, r, sheet_) == kControlCheck) continue;
                    model_.clearCellValue(c, r, sheet_);
                    any = true;
                }
        if (any) notify();
    }
    return true;
}

void TCellGA::mouseClick(int col, int row, bool right, QPoint globalPos) {
    if (right) emit OnMouseRClick(col, row, globalPos);
    else emit OnMouseLClick(col, row);
}

void TCellGA::insertIntoEditor(const QString& text) {
    // Without an open editor the text is dropped; it doesn't go into the current cell.
    if (editing_) emit editorInsertRequested(text);
}

}  // namespace veltrane::sheet
