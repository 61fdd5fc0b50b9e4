/*
 * Holds a workbook in memory, with its sheets, shared cell styles, names, palettes and password
 * hash, and calculates its formulas. Rows and columns count from 1 with index 0 kept for the
 * headers, and a row stores cells only as far as they were needed, so readers answer for an absent
 * cell with defaults. Single-cell setters get their cell from editCell() and end in touch(); value
 * edits also set dirty_, and the next read of a formula result then runs recalculate(). Inserting
 * or deleting rows and columns moves the stored cells first and then calls adjustAfterShift() for
 * everything that remembers positions.
 */
#include "veltrane/sheet/sheet_model.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace veltrane::sheet {

// ---------------------------------------------------------------------------------------------
// small helpers of types.h

bool CellStyle::operator==(const CellStyle& o) const {
    // Styles that compare equal share one entry in the style table, so a field left out here would
    // let cells with different formats fall together.
    return font == o.font && fontSize == o.fontSize && styleBits == o.styleBits && textColor == o.textColor && backColor == o.backColor &&
           align == o.align && textStyle == o.textStyle && decimals == o.decimals && dateStyle == o.dateStyle && border[0] == o.border[0] &&
           border[1] == o.border[1] && border[2] == o.border[2] && border[3] == o.border[3] && borderColor == o.borderColor;
}

// Equal styles must give equal hashes, so this may read only fields that operator== compares. Each
// value is mixed with the bits gathered so far, so two styles with text and back colour swapped
// will normally hash apart.
size_t hashStyle(const CellStyle& s) {
    size_t h = qHash(s.font);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(s.fontSize);
    mix(s.styleBits);
    mix(s.textColor);
    mix(s.backColor);
    mix(s.align);
    mix(s.textStyle);
    // decimals is -1 for the general format, and adding 1 makes that 0 before the conversion to an
    // unsigned type.
    mix(static_cast<size_t>(s.decimals + 1));
    mix(s.dateStyle);
    // The four borders are packed into one number, 8 bits apart: borders 1, 0, 2, 0 give 1 + (2 <<
    // 16) = 131073.
    mix(s.border[0] | (s.border[1] << 8) | (s.border[2] << 16) | (s.border[3] << 24));
    mix(s.borderColor);
    return h;
}

// Column letters have no digit for zero, so 1 is taken off before each division. For 28, 27 % 26 =
// 1 gives B and 27 / 26 = 1 goes round again to give A, so the result is AB. For 26, 25 % 26 gives
// Z and 25 / 26 = 0 ends the loop. A column of 0 or less gives an empty string.
QString columnLetters(int col) {
    QString s;
    while (col > 0) {
        int m = (col - 1) % 26;
        s.prepend(QChar(u'A' + m));
        col = (col - 1) / 26;
    }
    return s;
}

// The reverse of columnLetters(), in upper or lower case: AB gives 1 * 26 + 2 = 28. Three letters
// at most keep the result at or below ZZZ = 18278, and 0 means the text is not a column.
int columnNumber(const QString& letters) {
    if (letters.isEmpty() || letters.size() > 3) return 0;
    int c = 0;
    for (QChar ch : letters) {
        ushort u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z') return 0;
        c = c * 26 + (u - 'A' + 1);
    }
    return c;
}

QString cellAddress(int col, int row) { return columnLetters(col) + QString::number(row); }

bool PageSetup::operator==(const PageSetup& o) const {
    return paper == o.paper && landscape == o.landscape && margins[0] == o.margins[0] && margins[1] == o.margins[1] &&
           margins[2] == o.margins[2] && margins[3] == o.margins[3] && topTitleFirst == o.topTitleFirst && topTitleLast == o.topTitleLast &&
           bottomTitleFirst == o.bottomTitleFirst && bottomTitleLast == o.bottomTitleLast && scale == o.scale && fitWidth == o.fitWidth &&
           centerHorizontally == o.centerHorizontally;
}

bool CellExtra::operator==(const CellExtra& o) const {
    return note == o.note && buttonCaption == o.buttonCaption && buttonText == o.buttonText && buttonArg == o.buttonArg &&
           buttonStyle == o.buttonStyle && dropItems == o.dropItems;
}

// buttonArg and buttonStyle are not counted, so a block that holds nothing but these two is empty
// and dropEmptyExtra() frees it.
bool CellExtra::empty() const { return note.isEmpty() && buttonCaption.isEmpty() && buttonText.isEmpty() && dropItems.isEmpty(); }

// The copy gets its own Formula and CellExtra, so a later edit to one cell does not show in the
// other. A new field has to be added to this list, or copied cells, such as those in inserted
// rows, would lose it.
Cell::Cell(const Cell& o)
    : kind(o.kind),
      number(o.number),
      text(o.text),
      type(o.type),
      input(o.input),
      control(o.control),
      noPrint(o.noPrint),
      flag(o.flag),
      style(o.style),
      formula(o.formula ? std::make_unique<Formula>(*o.formula) : nullptr),
      extra(o.extra ? std::make_unique<CellExtra>(*o.extra) : nullptr) {}

Cell& Cell::operator=(const Cell& o) {
    if (this != &o) {
        // The copy is completed before it is moved in, so an exception while cloning leaves this
        // cell as it was.
        Cell tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}

// True when the cell says nothing beyond what the getters answer for an absent cell, so
// formatRow() can drop it from the end of a row. A formula counts as content even if its result is
// empty.
bool Cell::isBlank() const {
    return kind == ValueKind::Empty && !formula && type == kTypeGeneral && input == kInputAny && control == kControlNone && !noPrint &&
           flag == 0 && style == 0 && (!extra || extra->empty());
}

const QString& Cell::note() const {
    // The function returns a reference, so a cell without a note needs an empty string that
    // outlives the call.
    static const QString empty;
    return extra ? extra->note : empty;
}

// ---------------------------------------------------------------------------------------------
// dates

static const QDate kDateBase(1899, 12, 30);

// Day 0 is 1899-12-30, so 1900-01-01 gives 2 and 2024-01-01 gives 45292. An invalid date gives 0,
// which is also the number of the base date.
double dateToNumber(int year, int month, int day) {
    QDate d(year, month, day);
    if (!d.isValid()) return 0;
    return static_cast<double>(kDateBase.daysTo(d));
}

bool numberToDate(double v, int* year, int* month, int* day) {
    // This comes before the cast below, because NaN and very large doubles have no qint64 value.
    // The outputs are written only on success.
    if (!std::isfinite(v) || std::fabs(v) > 3e6) return false;
    // Rounding down keeps the time of day out of the date on both sides of zero: 45292.75 is
    // 2024-01-01 and -0.25 is 1899-12-29.
    QDate d = kDateBase.addDays(static_cast<qint64>(std::floor(v)));
    if (!d.isValid()) return false;
    *year = d.year();
    *month = d.month();
    *day = d.day();
    return true;
}

// Accepts dates with the year first, parted by -, / or . and with an optional time, or eight
// digits run together; 2024/1/1 and 20240101 both give 45292. The time is added as a part of a
// day, so 2024-01-01 06:00 gives 45292 + 21600 / 86400 = 45292.25. On failure out is not touched.
bool parseDateText(const QString& text, double* out) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    static const QRegularExpression compact(QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})\\s*$"));
    auto m = re.match(text);
    if (!m.hasMatch()) m = compact.match(text);
    if (!m.hasMatch()) return false;
    QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return false;
    double v = static_cast<double>(kDateBase.daysTo(d));
    // A date without a time, in either pattern, captures three groups, so the groups for the time
    // are read only when a time was there.
    if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty()) {
        int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        // The pattern lets any two digits through, so 24:00 or 12:75 gets this far and is refused
        // here.
        if (h > 23 || mi > 59 || s > 59) return false;
        v += (h * 3600 + mi * 60 + s) / 86400.0;
    }
    *out = v;
    return true;
}

// A number beyond the date range is shown as a plain number, so the cell does not look empty.
// Styles 0 and 1 and unknown ones take the default case, and only style 3 shows the time of day.
static QString formatDate(double v, int style) {
    int y, m, d;
    if (!numberToDate(v, &y, &m, &d)) return generalNumberText(v);
    QDate date(y, m, d);
    switch (style) {
        case 2:
            return QStringLiteral("%1年%2月%3日").arg(y).arg(m).arg(d);
        case 3: {
            double frac = v - std::floor(v);
            int secs = static_cast<int>(std::lround(frac * 86400.0));
            // Rounding can reach a full day: 0.999999 * 86400 is about 86399.9 and rounds to
            // 86400, which addSecs() would wrap to 00:00:00 of the same date. The cap shows
            // 23:59:59.
            if (secs >= 86400) secs = 86399;
            return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + QTime(0, 0).addSecs(secs).toString(QStringLiteral("hh:mm:ss"));
        }
        case 4:
            return date.toString(QStringLiteral("yyyy-MM"));
        case 5:
            return QStringLiteral("%1年%2月").arg(y).arg(m);
        case 6:
            return QStringLiteral("%1月%2日").arg(m).arg(d);
        default:
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
}

// ---------------------------------------------------------------------------------------------

SheetModel::SheetModel(int rows, int cols) {
    // This must be the first entry, because style() for an absent cell and clearArea() both use id
    // 0 as the default style.
    styles_.push_back(CellStyle());
    styleIndex_.emplace(styles_[0], 0);
    static const QRgb basic[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
                                 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFF808080};
    // These 16 colours take the indexes 0 to 15, and colours added by colorIndex() follow them.
    colors_.assign(std::begin(basic), std::end(basic));
    addSheet(QStringLiteral("Sheet1"), rows, cols);
}

// Memberwise copying is enough here, since the copy constructor of Cell clones what a cell owns.
SheetModel::SheetModel(const SheetModel& o) = default;
SheetModel& SheetModel::operator=(const SheetModel& o) = default;
SheetModel::SheetModel(SheetModel&& o) noexcept = default;
SheetModel& SheetModel::operator=(SheetModel&& o) noexcept = default;
SheetModel::~SheetModel() = default;

// Revisions come from one counter, so that two workbooks never share one.
static std::atomic<uint64_t> g_revision{0};

// layoutRevision_ takes the same number as revision_, so the two are equal right after a change of
// layout and drift apart with later edits to values or formats.
void SheetModel::touch(bool layout) const {
    revision_ = ++g_revision;
    if (layout) layoutRevision_ = revision_;
}

// Returns the index of the new sheet, or -1 for too many sheets, a size out of range, a blank
// label or one in use. sheetIndex() ignores case, so sheet1 is refused beside Sheet1.
int SheetModel::addSheet(const QString& label, int rows, int cols) {
    if (sheetCount() >= kMaxSheets || rows < 1 || cols < 1 || rows > kMaxRows || cols > kMaxCols) return -1;
    QString l = label.trimmed();
    if (l.isEmpty() || sheetIndex(l) >= 0) return -1;
    SheetData s;
    s.label = l;
    s.rows = rows;
    s.cols = cols;
    // One more than the count, because index 0 belongs to the header row, and in colData to the
    // header column.
    s.rowData.resize(rows + 1);
    s.colData.resize(cols + 1);
    sheets_.push_back(std::move(s));
    touch(true);
    return sheetCount() - 1;
}

// The order matters: formulas are told while the sheet indexes are still the old ones, then the
// sheet is erased, and then the names are renumbered. The last remaining sheet can't be removed.
bool SheetModel::removeSheet(int sheet) {
    if (!validSheet(sheet) || sheetCount() == 1) return false;
    // formulas of other sheets that point into it lose their references
    for (int t = 0; t < sheetCount(); ++t) {
        if (t == sheet) continue;
        for (auto& row : sheets_[t].rowData)
            for (auto& c : row.cells)
                if (c.formula) c.formula->sheetRemoved(t, sheet);
    }
    sheets_.erase(sheets_.begin() + sheet);
    std::vector<NamedRange> kept;
    for (auto& n : names_) {
        if (n.sheet == sheet) continue;
        // Sheets after the removed one move down by one, so with sheet 1 removed a name on sheet 3
        // belongs to sheet 2.
        if (n.sheet > sheet) --n.sheet;
        kept.push_back(n);
    }
    names_ = std::move(kept);
    // The index stores positions in names_, and dropping a name changes those of the names after
    // it.
    rebuildNameIndex();
    dirty_ = true;
    touch(true);
    return true;
}

QString SheetModel::sheetLabel(int sheet) const { return validSheet(sheet) ? sheets_[sheet].label : QString(); }

bool SheetModel::setSheetLabel(int sheet, const QString& label) {
    QString l = label.trimmed();
    if (!validSheet(sheet) || l.isEmpty()) return false;
    int other = sheetIndex(l);
    // Finding the sheet itself is no conflict, which allows a change of case alone, from Sheet1 to
    // SHEET1.
    if (other >= 0 && other != sheet) return false;
    sheets_[sheet].label = l;
    // Formulas that name this sheet have their text marked as stale. The rename does not set
    // dirty_, so it asks for no recalculation.
    for (auto& s : sheets_)
        for (auto& row : s.rowData)
            for (auto& c : row.cells)
                if (c.formula && c.formula->namesSheet(sheet)) c.formula->markTextStale();
    touch();
    return true;
}

int SheetModel::sheetIndex(const QString& label) const {
    for (int i = 0; i < sheetCount(); ++i)
        if (sheets_[i].label.compare(label, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int SheetModel::rowCount(int sheet) const { return validSheet(sheet) ? sheets_[sheet].rows : 0; }
int SheetModel::colCount(int sheet) const { return validSheet(sheet) ? sheets_[sheet].cols : 0; }

// Growing appends empty rows. Shrinking goes through deleteRows(), so names, formulas and merges
// that reach into the cut part are adjusted: going from 10 rows to 6 deletes 4 rows from row 7. An
// unchanged count returns true without a new revision.
bool SheetModel::setRowCount(int sheet, int rows) {
    if (!validSheet(sheet) || rows < 1 || rows > kMaxRows) return false;
    int cur = sheets_[sheet].rows;
    if (rows > cur) {
        sheets_[sheet].rowData.resize(rows + 1);
        sheets_[sheet].rows = rows;
        touch(true);
        return true;
    }
    if (rows < cur) return deleteRows(rows + 1, cur - rows, sheet);
    return true;
}

bool SheetModel::setColCount(int sheet, int cols) {
    if (!validSheet(sheet) || cols < 1 || cols > kMaxCols) return false;
    int cur = sheets_[sheet].cols;
    if (cols > cur) {
        // Only the column data grows. The rows keep their stored length, and editCell() lengthens
        // one when a cell in it is first written.
        sheets_[sheet].colData.resize(cols + 1);
        sheets_[sheet].cols = cols;
        touch(true);
        return true;
    }
    if (cols < cur) return deleteCols(cols + 1, cur - cols, sheet);
    return true;
}

// Accepts data cells only. Cells in header row 0 and header column 0 fail here, while editCell()
// takes them.
bool SheetModel::validCell(int col, int row, int sheet) const {
    return validSheet(sheet) && col >= 1 && row >= 1 && col <= sheets_[sheet].cols && row <= sheets_[sheet].rows;
}

// Row 0 is allowed, as it is the header row. The pointer leads into rowData, so it must not be
// kept across calls that add or remove rows.
RowData* SheetModel::rowAt(int row, int sheet) {
    if (!validSheet(sheet) || row < 0 || row > sheets_[sheet].rows) return nullptr;
    return &sheets_[sheet].rowData[row];
}

const RowData* SheetModel::rowAt(int row, int sheet) const {
    if (!validSheet(sheet) || row < 0 || row > sheets_[sheet].rows) return nullptr;
    return &sheets_[sheet].rowData[row];
}

// Returns a cell for writing and stores it if it was absent: for column 5 in a row with 2 stored
// cells, the row grows to 6, index 0 included. Header cells are allowed, the corner at 0, 0 is
// not. The pointer must not be kept while the row may grow or cells may move.
Cell* SheetModel::editCell(int col, int row, int sheet) {
    if (!validSheet(sheet) || col < 0 || row < 0 || col > sheets_[sheet].cols || row > sheets_[sheet].rows || (col == 0 && row == 0))
        return nullptr;
    auto& cells = sheets_[sheet].rowData[row].cells;
    if (static_cast<int>(cells.size()) <= col) cells.resize(col + 1);
    return &cells[col];
}

// Changes made through this pointer do not raise the revision or set dirty_ by themselves.
Cell* SheetModel::mutableCell(int col, int row, int sheet) { return editCell(col, row, sheet); }

// Null means that the cell is outside the sheet or was not stored yet, and the getters answer both
// cases alike.
const Cell* SheetModel::cell(int col, int row, int sheet) const {
    const RowData* r = rowAt(row, sheet);
    if (!r || col < 0 || col >= static_cast<int>(r->cells.size())) return nullptr;
    return &r->cells[col];
}

// ---------------------------------------------------------------------------------------------
// values

void SheetModel::ensureCalculated() const {
    // During a recalculation, reading a cell from inside evaluate() must not start a second pass,
    // so calculating_ blocks it. The reader then gets cached as it stands, which the order of
    // evaluation has already filled.
    if (dirty_ && !calculating_) recalculate();
}

// The result of a formula is in its cached value, while the cell's own kind, number and text are
// empty. Reading one formula cell brings the whole workbook up to date first if dirty_ is set.
Value SheetModel::cellValue(int sheet, int col, int row) const {
    const Cell* c = cell(col, row, sheet);
    if (!c) return {};
    if (c->formula) {
        ensureCalculated();
        return c->formula->cached;
    }
    Value v;
    v.kind = c->kind;
    v.number = c->number;
    v.text = c->text;
    return v;
}

// Type and style act on numbers only; text and errors are returned as they are. With decimals
// below 0, currency and scientific use 2 places, and number, percent and the default case use
// generalNumberText(). The number of places is capped at 15.
QString SheetModel::formatValue(const Cell& c, const Value& v) const {
    switch (v.kind) {
        case ValueKind::Empty:
            return {};
        case ValueKind::Text:
        case ValueKind::Error:
            return v.text;
        case ValueKind::Number:
            break;
    }
    const CellStyle& st = styles_[c.style];
    const double x = v.number;
    switch (c.type) {
        case kTypeNumber:
            return st.decimals >= 0 ? QString::number(x, 'f', std::min(st.decimals, 15)) : generalNumberText(x);
        case kTypeCurrency:
            return QString::number(x, 'f', st.decimals >= 0 ? std::min(st.decimals, 15) : 2);
        case kTypeDate:
            return formatDate(x, st.dateStyle);
        case kTypeTime: {
            double frac = x - std::floor(x);
            int secs = static_cast<int>(std::lround(frac * 86400.0));
            // The same cap as in formatDate(): a time that rounds up to a full day stays at
            // 23:59:59.
            if (secs >= 86400) secs = 86399;
            return QTime(0, 0).addSecs(secs).toString(QStringLiteral("hh:mm:ss"));
        }
        case kTypePercent:
            // The value is scaled before it is rounded, so 0.1234 with one decimal becomes 12.34
            // and then 12.3%.
            return (st.decimals >= 0 ? QString::number(x * 100, 'f', std::min(st.decimals, 15)) : generalNumberText(x * 100)) + u'%';
        case kTypeScientific:
            return QString::number(x, 'E', st.decimals >= 0 ? std::min(st.decimals, 15) : 2);
        default:
            return st.decimals >= 0 ? QString::number(x, 'f', std::min(st.decimals, 15)) : generalNumberText(x);
    }
}

QString SheetModel::cellText(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    if (!c) return {};
    return formatValue(*c, cellValue(sheet, col, row));
}

// Text that reads as a number counts as that number. Text that parseNumber() does not take is
// tried as a date, but only in a cell of date type. Anything else, errors included, gives 0.
double SheetModel::cellNumber(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    if (!c) return 0;
    Value v = cellValue(sheet, col, row);
    if (v.kind == ValueKind::Number) return v.number;
    if (v.kind == ValueKind::Text) {
        double d;
        if (parseNumber(v.text, &d)) return d;
        if (c->type == kTypeDate && parseDateText(v.text, &d)) return d;
    }
    return 0;
}

// Stores the text as it is: a leading = makes no formula here, and digits stay text. Empty text
// makes the cell empty.
bool SheetModel::setCellText(int col, int row, int sheet, const QString& text) {
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    // The formula has to go, because cellValue() looks at it first and its cached result would
    // hide the new text.
    c->formula.reset();
    c->kind = text.isEmpty() ? ValueKind::Empty : ValueKind::Text;
    c->text = text;
    c->number = 0;
    dirty_ = true;
    touch();
    return true;
}

bool SheetModel::setCellNumber(int col, int row, int sheet, double value) {
    // NaN and infinity are refused before editCell(), so the failed call does not lengthen the
    // row.
    if (!std::isfinite(value)) return false;
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    c->formula.reset();
    c->kind = ValueKind::Number;
    c->number = value;
    c->text.clear();
    dirty_ = true;
    touch();
    return true;
}

// Removes the value and the formula, and keeps formats, note and control.
bool SheetModel::clearCellValue(int col, int row, int sheet) {
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    c->formula.reset();
    c->kind = ValueKind::Empty;
    c->text.clear();
    c->number = 0;
    dirty_ = true;
    touch();
    return true;
}

QString SheetModel::formula(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c && c->formula ? c->formula->text(*this) : QString();
}

bool SheetModel::hasFormula(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c && c->formula;
}

// Refuses header cells, which setFormulaRaw() accepts.
bool SheetModel::setFormula(int col, int row, int sheet, const QString& formula) {
    if (!validCell(col, row, sheet)) return false;
    return setFormulaRaw(col, row, sheet, formula, nullptr);
}

// A leading = is optional and is cut off. An empty formula takes the old one away and leaves the
// cell's own value alone. A non-null cached supplies a known result, which is stored with the
// formula.
bool SheetModel::setFormulaRaw(int col, int row, int sheet, const QString& formula, const Value* cached) {
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    QString t = formula.trimmed();
    if (t.startsWith(u'=')) t = t.mid(1).trimmed();
    if (t.isEmpty()) {
        c->formula.reset();
    } else {
        c->formula = Formula::parse(t, *this);
        if (cached) c->formula->cached = *cached;
        // The cell's own value is emptied, so that taking the formula away later leaves a blank
        // cell and not a value from before.
        c->kind = ValueKind::Empty;
        c->text.clear();
        c->number = 0;
    }
    // A formula with a supplied result asks for no calculation, but a request still open from an
    // earlier edit must not be lost, so the old dirty_ is kept.
    dirty_ = cached == nullptr || dirty_;
    touch();
    return true;
}

// ---------------------------------------------------------------------------------------------
// attributes

int SheetModel::cellType(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c ? int(c->type) : int(kTypeGeneral);
}

bool SheetModel::setCellType(int col, int row, int sheet, int type) {
    // The type is stored in one byte, so values that would not fit are refused. validCell() is
    // stricter than editCell(), which is why the pointer below needs no null check.
    if (!validCell(col, row, sheet) || type < 0 || type > 255) return false;
    editCell(col, row, sheet)->type = static_cast<uint8_t>(type);
    touch();
    return true;
}

int SheetModel::inputKind(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c ? int(c->input) : int(kInputAny);
}

bool SheetModel::setInputKind(int col, int row, int sheet, int kind) {
    if (!validCell(col, row, sheet) || kind < 0 || kind > 255) return false;
    editCell(col, row, sheet)->input = static_cast<uint8_t>(kind);
    touch();
    return true;
}

int SheetModel::dateStyle(int col, int row, int sheet) const { return style(col, row, sheet).dateStyle; }

bool SheetModel::setDateStyle(int col, int row, int sheet, int ds) {
    return changeStyle(col, row, sheet, [ds](CellStyle& s) { s.dateStyle = ds; });
}

QString SheetModel::note(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c ? c->note() : QString();
}

// Creates the block on first use. Setters that may leave it without content call dropEmptyExtra()
// afterwards, so an empty block does not stay behind.
static CellExtra& extraOf(Cell* c) {
    if (!c->extra) c->extra = std::make_unique<CellExtra>();
    return *c->extra;
}

static void dropEmptyExtra(Cell* c) {
    if (c->extra && c->extra->empty()) c->extra.reset();
}

// An empty note removes the note. The block may be created for a moment and is freed again if it
// holds nothing else.
bool SheetModel::setNote(int col, int row, int sheet, const QString& note) {
    if (!validCell(col, row, sheet)) return false;
    Cell* c = editCell(col, row, sheet);
    extraOf(c).note = note;
    dropEmptyExtra(c);
    touch();
    return true;
}

// A button and a drop list share the extra block and exclude each other, so the list items go
// first. arg and st are stored as given and are reset to 0 with the button.
bool SheetModel::setButton(int col, int row, int sheet, const QString& caption, int arg, const QString& text, int st) {
    if (!validCell(col, row, sheet)) return false;
    Cell* c = editCell(col, row, sheet);
    CellExtra& e = extraOf(c);
    e.dropItems.clear();
    if (caption.isEmpty()) {
        e.buttonCaption.clear();
        e.buttonText.clear();
        e.buttonArg = e.buttonStyle = 0;
        // Only a button is switched off here, so an empty caption does not turn a check cell into
        // a plain one.
        if (c->control == kControlButton) c->control = kControlNone;
    } else {
        e.buttonCaption = caption;
        e.buttonText = text;
        e.buttonArg = arg;
        e.buttonStyle = st;
        c->control = kControlButton;
    }
    dropEmptyExtra(c);
    touch();
    return true;
}

// Making a check cell removes button texts and list items and keeps the note. Passing false acts
// only on a check cell, so a button or drop list there is left alone. The value of the cell is not
// changed.
bool SheetModel::setCheckCell(int col, int row, int sheet, bool check) {
    if (!validCell(col, row, sheet)) return false;
    Cell* c = editCell(col, row, sheet);
    if (check) {
        if (c->extra) {
            c->extra->buttonCaption.clear();
            c->extra->buttonText.clear();
            c->extra->dropItems.clear();
            dropEmptyExtra(c);
        }
        c->control = kControlCheck;
    } else if (c->control == kControlCheck) {
        c->control = kControlNone;
    }
    touch();
    return true;
}

// A filled list replaces a button in the cell. An empty list removes a drop list, and leaves a
// button as it is.
bool SheetModel::setDropCell(int col, int row, int sheet, const QStringList& items) {
    if (!validCell(col, row, sheet)) return false;
    Cell* c = editCell(col, row, sheet);
    if (items.isEmpty()) {
        if (c->extra) c->extra->dropItems.clear();
        if (c->control == kControlDrop) c->control = kControlNone;
    } else {
        CellExtra& e = extraOf(c);
        e.buttonCaption.clear();
        e.buttonText.clear();
        e.dropItems = items;
        c->control = kControlDrop;
    }
    dropEmptyExtra(c);
    touch();
    return true;
}

int SheetModel::control(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c ? int(c->control) : int(kControlNone);
}

QString SheetModel::buttonCaption(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c && c->extra ? c->extra->buttonCaption : QString();
}

QStringList SheetModel::dropItems(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c && c->extra ? c->extra->dropItems : QStringList();
}

bool SheetModel::printFlag(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    // The stored field is the opposite, noPrint, so an absent cell counts as printed.
    return !c || !c->noPrint;
}

bool SheetModel::setPrintFlag(int col, int row, int sheet, bool printed) {
    if (!validCell(col, row, sheet)) return false;
    editCell(col, row, sheet)->noPrint = !printed;
    touch();
    return true;
}

int SheetModel::cellFlag(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return c ? c->flag : 0;
}

bool SheetModel::setCellFlag(int col, int row, int sheet, int flag) {
    if (!validCell(col, row, sheet)) return false;
    editCell(col, row, sheet)->flag = flag;
    touch();
    return true;
}

// The reference leads to the shared entry of the style table, so it describes each cell with the
// same id.
const CellStyle& SheetModel::style(int col, int row, int sheet) const {
    const Cell* c = cell(col, row, sheet);
    return styles_[c ? c->style : 0];
}

// Returns the id of an equal style if there is one, else adds the style at the end. An entry must
// keep its place and content, because the ids stored in cells would otherwise mean another style.
int SheetModel::internStyle(const CellStyle& s) {
    auto it = styleIndex_.find(s);
    if (it != styleIndex_.end()) return it->second;
    styles_.push_back(s);
    int id = static_cast<int>(styles_.size()) - 1;
    styleIndex_.emplace(s, id);
    return id;
}

bool SheetModel::setStyle(int col, int row, int sheet, const CellStyle& s) {
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    c->style = internStyle(s);
    touch();
    return true;
}

bool SheetModel::changeStyle(int col, int row, int sheet, const std::function<void(CellStyle&)>& change) {
    Cell* c = editCell(col, row, sheet);
    if (!c) return false;
    // The change is made on a copy, which is then looked up or added as a style of its own.
    // Editing the entry in place would restyle the other cells that share the id.
    CellStyle s = styles_[c->style];
    change(s);
    c->style = internStyle(s);
    touch();
    return true;
}

// ---------------------------------------------------------------------------------------------
// rows and columns

int SheetModel::rowHeight(int row, int sheet) const {
    const RowData* r = rowAt(row, sheet);
    if (!r) return 0;
    if (r->height >= 0) return r->height;
    return row == 0 ? kHeaderRowHeight : sheets_[sheet].defaultRowHeight;
}

bool SheetModel::setRowHeight(int row, int sheet, int height) {
    RowData* r = rowAt(row, sheet);
    if (!r) return false;
    // A negative height returns the row to the default, 0 is kept as a real height, and anything
    // above 4096 is cut to that.
    r->height = height < 0 ? -1 : std::min(height, 4096);
    touch(true);
    return true;
}

int SheetModel::colWidth(int col, int sheet) const {
    if (!validSheet(sheet) || col < 0 || col > sheets_[sheet].cols) return 0;
    int w = sheets_[sheet].colData[col].width;
    if (w >= 0) return w;
    return col == 0 ? kHeaderColWidth : sheets_[sheet].defaultColWidth;
}

// Follows the rules of setRowHeight(), with column 0 as the header column.
bool SheetModel::setColWidth(int col, int sheet, int width) {
    if (!validSheet(sheet) || col < 0 || col > sheets_[sheet].cols) return false;
    sheets_[sheet].colData[col].width = width < 0 ? -1 : std::min(width, 4096);
    touch(true);
    return true;
}

bool SheetModel::rowHidden(int row, int sheet) const {
    const RowData* r = rowAt(row, sheet);
    return r && r->hidden;
}

// The range is cut to the rows of the sheet: 0 to 500 on a sheet of 100 rows changes rows 1 to
// 100. The header row is out of reach, and the call fails if no row is left.
bool SheetModel::setRowsHidden(int first, int last, int sheet, bool hidden) {
    if (!validSheet(sheet)) return false;
    first = std::max(first, 1);
    last = std::min(last, sheets_[sheet].rows);
    if (first > last) return false;
    for (int r = first; r <= last; ++r) sheets_[sheet].rowData[r].hidden = hidden;
    touch(true);
    return true;
}

bool SheetModel::colHidden(int col, int sheet) const {
    return validSheet(sheet) && col >= 1 && col <= sheets_[sheet].cols && sheets_[sheet].colData[col].hidden;
}

// Cuts the range to the sheet as setRowsHidden() does.
bool SheetModel::setColsHidden(int first, int last, int sheet, bool hidden) {
    if (!validSheet(sheet)) return false;
    first = std::max(first, 1);
    last = std::min(last, sheets_[sheet].cols);
    if (first > last) return false;
    for (int c = first; c <= last; ++c) sheets_[sheet].colData[c].hidden = hidden;
    touch(true);
    return true;
}

int SheetModel::rowOutline(int row, int sheet) const {
    const RowData* r = rowAt(row, sheet);
    return r ? r->outline : 0;
}

// Each call puts the rows one level deeper. Rows already at level 7 stay there, while the others
// in the range still go up.
bool SheetModel::groupRows(int first, int last, int sheet) {
    if (!validSheet(sheet)) return false;
    first = std::max(first, 1);
    last = std::min(last, sheets_[sheet].rows);
    if (first > last) return false;
    for (int r = first; r <= last; ++r) {
        auto& o = sheets_[sheet].rowData[r].outline;
        if (o < 7) ++o;
    }
    touch(true);
    return true;
}

// Takes one level off, so rows grouped twice need two calls. Level 0 is the floor.
bool SheetModel::ungroupRows(int first, int last, int sheet) {
    if (!validSheet(sheet)) return false;
    first = std::max(first, 1);
    last = std::min(last, sheets_[sheet].rows);
    if (first > last) return false;
    for (int r = first; r <= last; ++r) {
        auto& o = sheets_[sheet].rowData[r].outline;
        if (o > 0) --o;
    }
    touch(true);
    return true;
}

int SheetModel::fixedRows(int sheet) const { return validSheet(sheet) ? sheets_[sheet].fixedRows : 0; }

// Stores the last fixed row, so the fixed block is rows 1 to lastRow. Zero or less switches it
// off, and a value beyond the sheet is cut to its last row.
bool SheetModel::setFixedRows(int sheet, int lastRow) {
    if (!validSheet(sheet)) return false;
    sheets_[sheet].fixedRows = lastRow <= 0 ? 0 : std::min(lastRow, sheets_[sheet].rows);
    touch(true);
    return true;
}

void SheetModel::fixedCols(int sheet, int* first, int* last) const {
    *first = validSheet(sheet) ? sheets_[sheet].fixedColFirst : 0;
    *last = validSheet(sheet) ? sheets_[sheet].fixedColLast : 0;
}

// Both ends are stored, as the fixed block may start after column 1. A reversed range or an end
// below 1 switches it off, which is stored as 0, 0.
bool SheetModel::setFixedCols(int sheet, int first, int last) {
    if (!validSheet(sheet)) return false;
    auto& s = sheets_[sheet];
    if (first <= 0 || last <= 0 || first > last) {
        s.fixedColFirst = s.fixedColLast = 0;
    } else {
        s.fixedColFirst = std::min(first, s.cols);
        s.fixedColLast = std::min(last, s.cols);
    }
    touch(true);
    return true;
}

// The formats of a cell without its value, formula and note: what an inserted row or column takes.
static Cell formatOnly(const Cell& src) {
    Cell t;
    t.type = src.type;
    t.input = src.input;
    t.control = src.control;
    t.noPrint = src.noPrint;
    t.style = src.style;
    // The extra block is copied only along with a control, which needs its caption or list items.
    // The note stays with the source cell.
    if (src.extra && src.control != kControlNone) {
        t.extra = std::make_unique<CellExtra>(*src.extra);
        t.extra->note.clear();
        if (t.extra->empty()) t.extra.reset();
    }
    return t;
}

// The hidden state is not taken over, so it is not passed on when rows are inserted below a hidden
// one. Blank cells at the end are trimmed, which keeps the new rows as short as their formats
// allow.
static RowData formatRow(const RowData& src) {
    RowData d;
    d.height = src.height;
    d.outline = src.outline;
    d.cells.reserve(src.cells.size());
    for (const Cell& c : src.cells) d.cells.push_back(formatOnly(c));
    while (!d.cells.empty() && d.cells.back().isBlank()) d.cells.pop_back();
    return d;
}

// Brings along what stores positions: names, formulas of all sheets, merges, fixed areas and title
// rows. It runs after the cells have moved and the row or column count is updated. Where
// adjustInterval() returns false, the name, merge or area is dropped.
void SheetModel::adjustAfterShift(int sheet, bool rows, const Shift& shift) {
    // plain has growAtEndPlusOne switched off and serves single-cell names, merges, fixed areas
    // and title rows. forRanges keeps the caller's setting for rows and serves range names and
    // formulas.
    Shift plain = shift;
    plain.growAtEndPlusOne = false;
    Shift forRanges = shift;
    if (!rows) forRanges.growAtEndPlusOne = false;

    // names
    bool removed = false;
    std::vector<NamedRange> kept;
    kept.reserve(names_.size());
    for (auto n : names_) {
        if (n.sheet == sheet) {
            // a and b refer to the rows or the columns of n, so adjustInterval() changes the name
            // in place before it is kept.
            int& a = rows ? n.row1 : n.col1;
            int& b = rows ? n.row2 : n.col2;
            if (!adjustInterval(a, b, !n.isRange, n.isRange ? forRanges : plain)) {
                removed = true;
                continue;
            }
        }
        kept.push_back(n);
    }
    names_ = std::move(kept);
    // If no name was dropped, each one has its old position and the index still fits.
    if (removed) rebuildNameIndex();

    // formulas of every sheet
    for (int t = 0; t < sheetCount(); ++t)
        for (auto& row : sheets_[t].rowData)
            for (auto& c : row.cells)
                if (c.formula) c.formula->adjust(t, sheet, rows, forRanges);

    SheetData& s = sheets_[sheet];
    // merges
    std::vector<CellRange> merges;
    for (auto m : s.merges) {
        int& a = rows ? m.row1 : m.col1;
        int& b = rows ? m.row2 : m.col2;
        if (!adjustInterval(a, b, false, plain)) continue;
        // A merge that has shrunk to one cell is no longer a merge, and merge() would not accept
        // it either. Deleting column B does this to A1:B1.
        if (m.col1 == m.col2 && m.row1 == m.row2) continue;
        merges.push_back(m);
    }
    s.merges = std::move(merges);

    auto adjustPair = [&](int& a, int& b) {
        // A pair containing 0 is not set and must not be moved as if it were a real range.
        if (a <= 0 || b <= 0) return;
        if (!adjustInterval(a, b, false, plain)) a = b = 0;
    };
    if (rows) {
        if (s.fixedRows > 0) {
            // Only the end of the fixed block is stored, so the interval is built from row 1 and
            // its new end is kept.
            int a = 1, b = s.fixedRows;
            s.fixedRows = adjustInterval(a, b, false, plain) ? b : 0;
        }
        adjustPair(s.page.topTitleFirst, s.page.topTitleLast);
        adjustPair(s.page.bottomTitleFirst, s.page.bottomTitleLast);
    } else {
        adjustPair(s.fixedColFirst, s.fixedColLast);
    }
    dirty_ = true;
    touch(true);
}

// The new rows go in before row, and s.rows + 1 appends them at the end. They take the formats of
// the row above, or for row 1 those of the row pushed down, and no values.
bool SheetModel::insertRows(int row, int count, int sheet) {
    if (!validSheet(sheet) || count < 1) return false;
    SheetData& s = sheets_[sheet];
    // The limit is tested by subtraction, so a very large count can't overflow a sum.
    if (row < 1 || row > s.rows + 1 || count > kMaxRows - s.rows) return false;
    int src = row > 1 ? row - 1 : row;
    // The model row is built before insert(), which moves the row it is taken from.
    RowData proto = src <= s.rows ? formatRow(s.rowData[src]) : RowData();
    s.rowData.insert(s.rowData.begin() + row, static_cast<size_t>(count), proto);
    s.rows += count;
    adjustAfterShift(sheet, true, Shift{true, row, count, true});
    return true;
}

bool SheetModel::deleteRows(int row, int count, int sheet) {
    if (!validSheet(sheet) || count < 1) return false;
    SheetData& s = sheets_[sheet];
    if (row < 1 || row > s.rows) return false;
    // The count is cut to the rows that exist: deleting 5 from row 8 of 10 leaves 10 - 8 + 1 = 3.
    count = std::min(count, s.rows - row + 1);
    if (count >= s.rows) return false;  // a sheet keeps one row
    s.rowData.erase(s.rowData.begin() + row, s.rowData.begin() + row + count);
    s.rows -= count;
    adjustAfterShift(sheet, true, Shift{false, row, count, false});
    return true;
}

bool SheetModel::insertCols(int col, int count, int sheet) {
    if (!validSheet(sheet) || count < 1) return false;
    SheetData& s = sheets_[sheet];
    if (col < 1 || col > s.cols + 1 || count > kMaxCols - s.cols) return false;
    int src = col > 1 ? col - 1 : col;
    for (auto& r : s.rowData) {
        // A row that ends before column col - 1 has no cells to move and no format to copy, so it
        // stays short. A row ending exactly at col - 1 has size col and goes on, so that the
        // format of its last cell reaches the new columns.
        if (static_cast<int>(r.cells.size()) < col) continue;
        // The source cell is absent when col is 1 and the row stores just its header cell; plain
        // cells go in then.
        Cell proto = src < static_cast<int>(r.cells.size()) ? formatOnly(r.cells[src]) : Cell();
        r.cells.insert(r.cells.begin() + col, static_cast<size_t>(count), proto);
    }
    ColData cproto = src <= s.cols ? s.colData[src] : ColData();
    // The width is taken over but not the hidden state, or columns inserted beside a hidden one
    // would not be seen.
    cproto.hidden = false;
    s.colData.insert(s.colData.begin() + col, static_cast<size_t>(count), cproto);
    s.cols += count;
    adjustAfterShift(sheet, false, Shift{true, col, count, false});
    return true;
}

bool SheetModel::deleteCols(int col, int count, int sheet) {
    if (!validSheet(sheet) || count < 1) return false;
    SheetData& s = sheets_[sheet];
    if (col < 1 || col > s.cols) return false;
    count = std::min(count, s.cols - col + 1);
    // A sheet keeps one column, just as it keeps one row.
    if (count >= s.cols) return false;
    for (auto& r : s.rowData) {
        int size = static_cast<int>(r.cells.size());
        // Rows are stored to different lengths, so the end is cut for each. With 5 stored cells,
        // deleting 3 columns from column 4 erases index 4 alone, since min(5, 7) is 5.
        if (size <= col) continue;
        r.cells.erase(r.cells.begin() + col, r.cells.begin() + std::min(size, col + count));
    }
    s.colData.erase(s.colData.begin() + col, s.colData.begin() + col + count);
    s.cols -= count;
    adjustAfterShift(sheet, false, Shift{false, col, count, false});
    return true;
}

// ---------------------------------------------------------------------------------------------
// merges

static bool intersects(const CellRange& a, const CellRange& b) {
    // The last row and column belong to a range, so A1:B2 and B2:C3 meet in B2 and count as
    // intersecting.
    return a.col1 <= b.col2 && b.col1 <= a.col2 && a.row1 <= b.row2 && b.row1 <= a.row2;
}

// Merged areas must not overlap. An area wholly inside the new one is absorbed, and one that
// crosses its edge makes the call fail: with B2:C3 merged, A1:C3 is accepted and A1:B2 is refused.
// The corners may come in any order, and a single cell is refused.
bool SheetModel::merge(int col1, int row1, int col2, int row2, int sheet) {
    if (col2 < col1) std::swap(col1, col2);
    if (row2 < row1) std::swap(row1, row2);
    if (!validCell(col1, row1, sheet) || !validCell(col2, row2, sheet)) return false;
    if (col1 == col2 && row1 == row2) return false;
    CellRange m{col1, row1, col2, row2};
    auto& ms = sheets_[sheet].merges;
    for (const auto& o : ms)
        if (intersects(o, m) && !(m.contains(o.col1, o.row1) && m.contains(o.col2, o.row2))) return false;
    // After the loop above, what still intersects m lies inside it, so this removes just the
    // absorbed areas. Nothing was erased before that check was through, so a refused call leaves
    // the merges as they were.
    ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const CellRange& o) { return intersects(o, m); }), ms.end());
    ms.push_back(m);
    touch(true);
    return true;
}

// Removes a merge as soon as one of its cells is in the given range, even if it reaches outside,
// and returns how many were removed. With none removed there is no new revision.
int SheetModel::unmerge(int col1, int row1, int col2, int row2, int sheet) {
    if (!validSheet(sheet)) return 0;
    if (col2 < col1) std::swap(col1, col2);
    if (row2 < row1) std::swap(row1, row2);
    CellRange r{col1, row1, col2, row2};
    auto& ms = sheets_[sheet].merges;
    size_t before = ms.size();
    ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const CellRange& o) { return intersects(o, r); }), ms.end());
    int n = static_cast<int>(before - ms.size());
    if (n) touch(true);
    return n;
}

// merge() keeps the areas apart, so the first hit is enough. range may be null, and is not written
// when nothing is found.
bool SheetModel::mergeAt(int col, int row, int sheet, CellRange* range) const {
    if (!validSheet(sheet)) return false;
    for (const auto& m : sheets_[sheet].merges) {
        if (m.contains(col, row)) {
            if (range) *range = m;
            return true;
        }
    }
    return false;
}

// The sheet index must be valid, because a reference has to lead to an existing list.
const std::vector<CellRange>& SheetModel::merges(int sheet) const { return sheets_[sheet].merges; }

// ---------------------------------------------------------------------------------------------
// names

static bool validName(const QString& name) {
    // Space, quotes and the ! that parts the sheet from the cell in a reference are refused, as
    // are control characters. The callers trim the name first.
    if (name.isEmpty() || name.size() > 255) return false;
    for (QChar c : name)
        if (c.isSpace() || c == u'!' || c == u'\'' || c == u'"' || c.unicode() < 32) return false;
    return true;
}

// Maps the lower-case name to its position in names_, which makes lookups ignore case. It has to
// run whenever positions change. If a name occurs twice, the later entry is found.
void SheetModel::rebuildNameIndex() {
    nameIndex_.clear();
    for (int i = 0; i < nameCount(); ++i) nameIndex_.insert(names_[i].name.toLower(), i);
}

// Takes the list as given, without the checks that defineName() makes on names and cells.
void SheetModel::setNamesRaw(std::vector<NamedRange> names) {
    names_ = std::move(names);
    rebuildNameIndex();
}

bool SheetModel::defineName(const QString& name, int col, int row, int sheet) {
    QString n = name.trimmed();
    if (!validName(n) || !validCell(col, row, sheet)) return false;
    // The false marks a cell name. It differs from a range of one cell: adjustAfterShift() treats
    // the two by different rules, and nameReference() writes no colon for this one.
    NamedRange r{n, sheet, col, row, col, row, false};
    auto it = nameIndex_.constFind(n.toLower());
    if (it != nameIndex_.constEnd()) {
        // A name known in any case is replaced where it stands, so no position changes and the
        // index needs no update.
        names_[it.value()] = r;
    } else {
        names_.push_back(r);
        nameIndex_.insert(n.toLower(), nameCount() - 1);
    }
    touch();
    return true;
}

// The corners may come in any order. isRange is true even when both corners are the same cell.
bool SheetModel::defineRangeName(const QString& name, int col1, int row1, int col2, int row2, int sheet) {
    QString n = name.trimmed();
    if (col2 < col1) std::swap(col1, col2);
    if (row2 < row1) std::swap(row1, row2);
    if (!validName(n) || !validCell(col1, row1, sheet) || !validCell(col2, row2, sheet)) return false;
    NamedRange r{n, sheet, col1, row1, col2, row2, true};
    auto it = nameIndex_.constFind(n.toLower());
    if (it != nameIndex_.constEnd()) {
        names_[it.value()] = r;
    } else {
        names_.push_back(r);
        nameIndex_.insert(n.toLower(), nameCount() - 1);
    }
    touch();
    return true;
}

bool SheetModel::removeName(const QString& name) {
    auto it = nameIndex_.constFind(name.trimmed().toLower());
    if (it == nameIndex_.constEnd()) return false;
    names_.erase(names_.begin() + it.value());
    // Each name after the erased one has moved down by one position.
    rebuildNameIndex();
    touch();
    return true;
}

// The pointer leads into names_, so it must not be kept while names are added or removed or rows
// and columns are shifted.
const NamedRange* SheetModel::findName(const QString& name) const {
    auto it = nameIndex_.constFind(name.trimmed().toLower());
    return it == nameIndex_.constEnd() ? nullptr : &names_[it.value()];
}

// Gives the absolute form: Sheet1!$A$1 for a cell name, Sheet1!$A$1:$B$3 for a range name.
QString SheetModel::nameReference(const NamedRange& n) const {
    auto abs = [](int c, int r) { return u'$' + columnLetters(c) + u'$' + QString::number(r); };
    QString s = formulaLabel(sheetLabel(n.sheet)) + u'!' + abs(n.col1, n.row1);
    if (n.isRange) s += u':' + abs(n.col2, n.row2);
    return s;
}

// ---------------------------------------------------------------------------------------------

bool SheetModel::clearArea(int col1, int row1, int col2, int row2, int sheet, int mode) {
    if (!validSheet(sheet)) return false;
    if (col2 < col1) std::swap(col1, col2);
    if (row2 < row1) std::swap(row1, row2);
    SheetData& s = sheets_[sheet];
    col1 = std::max(col1, 1);
    row1 = std::max(row1, 1);
    row2 = std::min(row2, s.rows);
    col2 = std::min(col2, s.cols);
    for (int r = row1; r <= row2; ++r) {
        auto& cells = s.rowData[r].cells;
        // Cells beyond the stored ones are at their defaults, so they are not created just to be
        // cleared.
        int last = std::min(col2, static_cast<int>(cells.size()) - 1);
        for (int c = col1; c <= last; ++c) {
            Cell& cell = cells[c];
            // kClearKeyColumns has the same effect as kClearContents here.
            if (mode & (kClearContents | kClearKeyColumns)) {
                cell.kind = ValueKind::Empty;
                cell.text.clear();
                cell.number = 0;
            }
            if (mode & kClearFormulas) cell.formula.reset();
            if (mode & kClearFormats) {
                cell.style = 0;
                cell.type = kTypeGeneral;
                cell.input = kInputAny;
                cell.noPrint = false;
            }
            if ((mode & kClearNotes) && cell.extra) cell.extra->note.clear();
            if (mode & kClearControls) {
                cell.control = kControlNone;
                if (cell.extra) {
                    cell.extra->buttonCaption.clear();
                    cell.extra->buttonText.clear();
                    cell.extra->dropItems.clear();
                }
            }
            dropEmptyExtra(&cell);
        }
    }
    dirty_ = true;
    touch();
    return true;
}

// ---------------------------------------------------------------------------------------------
// calculation

void SheetModel::rangeValues(int sheet, int col1, int row1, int col2, int row2, const std::function<bool(const Value&)>& fn) const {
    if (!validSheet(sheet)) return;
    const SheetData& s = sheets_[sheet];
    row1 = std::max(row1, 1);
    col1 = std::max(col1, 1);
    row2 = std::min(row2, s.rows);
    col2 = std::min(col2, s.cols);
    for (int r = row1; r <= row2; ++r) {
        const auto& cells = s.rowData[r].cells;
        int last = std::min(col2, static_cast<int>(cells.size()) - 1);
        for (int c = col1; c <= last; ++c) {
            const Cell& cell = cells[c];
            if (cell.formula) {
                if (!fn(cell.formula->cached)) return;
            } else if (cell.kind != ValueKind::Empty) {
                Value v;
                v.kind = cell.kind;
                v.number = cell.number;
                v.text = cell.text;
                if (!fn(v)) return;
            }
        }
    }
}

// Evaluates each formula after the formulas it reads. Formula cells are numbered, their
// dependencies become edges, and cells with no open dependency are worked off from a queue, which
// is Kahn's topological sort. The method is const, since it renews cached results and leaves the
// content alone.
void SheetModel::recalculate() const {
    // Resets calculating_ on return and on an exception. If evaluate() throws, dirty_ is still
    // set, so the next read tries again.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{calculating_};
    calculating_ = true;

    struct FCell {
        int sheet, col, row;
        Formula* f;
    };
    std::vector<FCell> cells;
    // Sheet, row and column take separate bits of the key, which holds as long as a column fits in
    // 16 bits and a row in 32.
    auto key = [](int s, int c, int r) { return (uint64_t(s) << 48) | (uint64_t(r) << 16) | uint64_t(c); };
    auto colKey = [](int s, int c) { return (uint64_t(s) << 32) | uint64_t(c); };
    std::unordered_map<uint64_t, int> idOf;
    std::unordered_map<uint64_t, std::vector<std::pair<int, int>>> byCol;  // (sheet, col) -> (row, id)
    for (int s = 0; s < sheetCount(); ++s) {
        const SheetData& sd = sheets_[s];
        // Rows are visited in rising order, so the lists in byCol are sorted by row, as the binary
        // search below requires.
        for (int r = 1; r <= sd.rows; ++r) {
            const auto& rc = sd.rowData[r].cells;
            for (int c = 1; c < static_cast<int>(rc.size()); ++c) {
                if (!rc[c].formula) continue;
                int id = static_cast<int>(cells.size());
                cells.push_back({s, c, r, rc[c].formula.get()});
                idOf.emplace(key(s, c, r), id);
                byCol[colKey(s, c)].push_back({r, id});
            }
        }
    }
    const int n = static_cast<int>(cells.size());
    std::vector<std::pair<int, int>> edges;  // (dependency, dependent)
    std::vector<Formula::Dependency> deps;
    for (int id = 0; id < n; ++id) {
        deps.clear();
        cells[id].f->dependencies(cells[id].sheet, deps);
        for (const auto& d : deps) {
            // A dependency on a sheet that does not exist has no formulas to wait for.
            if (!validSheet(d.sheet)) continue;
            const SheetData& sd = sheets_[d.sheet];
            if (d.col1 == d.col2 && d.row1 == d.row2) {
                // A cell without a formula is not in the map and needs no edge, since its value is
                // there from the start.
                auto it = idOf.find(key(d.sheet, d.col1, d.row1));
                if (it != idOf.end()) edges.push_back({it->second, id});
                continue;
            }
            // An area is searched column by column among the formula cells alone, so a reference
            // to a long column does not walk through its rows.
            int c2 = std::min(d.col2, sd.cols);
            for (int c = std::max(d.col1, 1); c <= c2; ++c) {
                auto it = byCol.find(colKey(d.sheet, c));
                if (it == byCol.end()) continue;
                const auto& rows = it->second;
                // Ids start at 0, so the pair (row1, -1) sorts before the formulas of row1, and
                // the search stops at the first one in that row or a later one.
                auto lo = std::lower_bound(rows.begin(), rows.end(), std::make_pair(d.row1, -1));
                for (; lo != rows.end() && lo->first <= d.row2; ++lo) edges.push_back({lo->second, id});
            }
        }
    }
    // adj lists the dependents of all cells in one array, those of cell i from start[i] up to
    // start[i + 1]. Counts are collected one place further on, so the running sum turns them into
    // positions: 2, 0 and 1 dependents give 0, 2, 2, 3.
    std::vector<int> indeg(n, 0), start(n + 1, 0), adj(edges.size());
    // Two edges between the same cells do no harm: both are counted here and both are taken off in
    // the queue loop, so the count still comes down to 0.
    for (const auto& e : edges) {
        ++indeg[e.second];
        ++start[e.first + 1];
    }
    for (int i = 0; i < n; ++i) start[i + 1] += start[i];
    {
        // A copy of the start positions is moved along while writing, because start itself is
        // needed later to read adj.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (const auto& e : edges) adj[fill[e.first]++] = e.second;
    }
    std::vector<int> queue;
    queue.reserve(n);
    for (int i = 0; i < n; ++i)
        if (indeg[i] == 0) queue.push_back(i);
    std::vector<char> done(n, 0);
    for (size_t qi = 0; qi < queue.size(); ++qi) {
        int id = queue[qi];
        // The formulas this one depends on were taken from the queue earlier, so their cached
        // results are current.
        cells[id].f->cached = cells[id].f->evaluate(cells[id].sheet, *this);
        done[id] = 1;
        for (int k = start[id]; k < start[id + 1]; ++k)
            if (--indeg[adj[k]] == 0) queue.push_back(adj[k]);
    }
    // What is left waits on a loop. With A1 = B1 and B1 = A1 neither count reaches 0, and C1 = A1
    // + 1 is marked too, because it depends on them.
    for (int i = 0; i < n; ++i)
        if (!done[i]) cells[i].f->cached = Value::err(QStringLiteral("#CIRC!"));
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------

const PageSetup& SheetModel::page(int sheet) const { return sheets_[sheet].page; }

bool SheetModel::setPage(int sheet, const PageSetup& page) {
    if (!validSheet(sheet)) return false;
    sheets_[sheet].page = page;
    touch();
    return true;
}

bool SheetModel::setTopHeader(int sheet, bool shown) {
    if (!validSheet(sheet)) return false;
    sheets_[sheet].topHeader = shown;
    touch(true);
    return true;
}

bool SheetModel::setSideHeader(int sheet, bool shown) {
    if (!validSheet(sheet)) return false;
    sheets_[sheet].sideHeader = shown;
    touch(true);
    return true;
}

bool SheetModel::setZoom(int sheet, double zoom) {
    // The range test is negated as a whole so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!validSheet(sheet) || !(zoom >= 0.1 && zoom <= 10)) return false;
    sheets_[sheet].zoom = zoom;
    touch(true);
    return true;
}

// Rows and columns without a size of their own follow at once, as rowHeight() and colWidth() look
// up the default on each call.
bool SheetModel::setDefaultSizes(int sheet, int rowHeight, int colWidth) {
    if (!validSheet(sheet) || rowHeight < 0 || colWidth < 0 || rowHeight > 4096 || colWidth > 4096) return false;
    sheets_[sheet].defaultRowHeight = rowHeight;
    sheets_[sheet].defaultColWidth = colWidth;
    touch(true);
    return true;
}

// An empty password removes the password: the hash becomes empty, and checkPassword() then accepts
// any input.
void SheetModel::setPassword(const std::string& password) {
    passwordHash_ = makePasswordHash(password);
    touch();
}

bool SheetModel::checkPassword(const std::string& password) const { return verifyPassword(passwordHash_, password); }

// The colour is made opaque before it is compared, so 0x00FF0000 and 0xFFFF0000 are the same
// entry, index 2 in a new workbook. An unknown colour gives -1 unless add is set.
int SheetModel::colorIndex(QRgb rgb, bool add) {
    rgb |= 0xFF000000;
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i)
        if (colors_[i] == rgb) return i;
    if (!add) return -1;
    colors_.push_back(rgb);
    return static_cast<int>(colors_.size()) - 1;
}

// A bad index gives 0, which can't be mistaken for a colour added by colorIndex(), as those are
// opaque.
QRgb SheetModel::colorAt(int index) const { return index >= 0 && index < static_cast<int>(colors_.size()) ? colors_[index] : 0; }

// Returns -1 for an unknown font when add is false. The comparison respects case, so names that
// differ in case get separate entries.
int SheetModel::fontIndex(const QString& font, bool add) {
    int i = fonts_.indexOf(font);
    if (i >= 0 || !add) return i;
    fonts_.append(font);
    return fonts_.size() - 1;
}

QString SheetModel::fontAt(int index) const { return index >= 0 && index < fonts_.size() ? fonts_[index] : QString(); }

}  // namespace veltrane::sheet
