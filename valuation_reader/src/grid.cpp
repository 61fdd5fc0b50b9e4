/*
 * Restores a saved grid from bytes into a TWorkGrid and supplies the set-up, the field look-ups
 * and the row behaviour this needs. A set-up function first creates the grid information with its
 * cell templates and binds columns to them; LoadGridData refuses a grid without it. Loading then
 * goes through sizes, columns, header cells, templates and rows in that order, because each step
 * relies on the ones before. Rows share a layout taken from the templates and make a cell record
 * when it is first asked for. The grid owns its rows, while the tree links between rows and the
 * total row are plain pointers that must be cut before a row is freed.
 */
#include "veltrane/valuation/grid.h"
#include "veltrane/valuation/reader.h"

#include "veltrane/valuation/stream.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <cmath>
#include <string>
#include <strings.h>

namespace veltrane::valuation {

// --- work grid -------------------------------------------------------------------------------

void TWorkGrid::setRowCount(int n) {
    // A negative count means no rows. Shrinking destroys the row objects beyond the new end
    // together with their cell records.
    n = std::max(0, n);
    const int old = RowCount();
    rows_.resize(static_cast<size_t>(n));
    for (int r = old; r < n; ++r) rows_[static_cast<size_t>(r)].cells = QStringList();
}

// Columns kept keep their width and descriptor; new ones are 64 pixels wide and have no descriptor
// until setColumn or columnOrNew gives one. The cell lists of the rows are not resized here:
// setCell does that when a row needs it.
void TWorkGrid::setColCount(int n) {
    colCount_ = std::max(0, n);
    widths_.resize(static_cast<size_t>(colCount_), 64);
    columns_.resize(static_cast<size_t>(colCount_));
}

QString TWorkGrid::cell(int col, int row) const {
    // The column has no upper check because a row's list may be shorter than the column count;
    // QStringList::value then gives an empty text.
    if (row < 0 || row >= RowCount() || col < 0) return {};
    return rows_[static_cast<size_t>(row)].cells.value(col);
}

// A write outside the grid is ignored, so the loader can pass on a row and column read from a file
// without checking them first.
void TWorkGrid::setCell(int col, int row, const QString& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return;
    QStringList& cells = rows_[static_cast<size_t>(row)].cells;
    if (cells.size() <= col) cells.resize(colCount_);  // the row's cells at once
    cells[col] = text;
}

TBaseRowStruc* TWorkGrid::rowObject(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    return rows_[static_cast<size_t>(row)].object.get();
}

// Hands back the row that was there, so the caller can cut the links to it before it is freed. For
// a row outside the grid the new object itself comes back and nothing changes.
std::unique_ptr<TBaseRowStruc> TWorkGrid::setRowObject(int row, std::unique_ptr<TBaseRowStruc> s) {
    if (row < 0 || row >= RowCount()) return s;
    std::swap(rows_[static_cast<size_t>(row)].object, s);
    return s;
}

int TWorkGrid::rowHeight(int row) const { return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].height : 0; }

void TWorkGrid::setRowHeight(int row, int h) {
    if (row >= 0 && row < RowCount()) rows_[static_cast<size_t>(row)].height = h;
}

int TWorkGrid::colWidth(int col) const { return col >= 0 && col < colCount_ ? widths_[static_cast<size_t>(col)] : 0; }

void TWorkGrid::setColWidth(int col, int w) {
    if (col >= 0 && col < colCount_) widths_[static_cast<size_t>(col)] = w;
}

TColumnRec* TWorkGrid::column(int col) const { return col >= 0 && col < colCount_ ? columns_[static_cast<size_t>(col)].get() : nullptr; }

void TWorkGrid::setColumn(int col, std::unique_ptr<TColumnRec> c) {
    if (col >= 0 && col < colCount_) columns_[static_cast<size_t>(col)] = std::move(c);
}

TColumnRec& TWorkGrid::columnOrNew(int col) {
    // Unlike the other column accessors this one throws std::out_of_range for a column outside the
    // grid, so the column count must be set first.
    auto& slot = columns_.at(static_cast<size_t>(col));
    if (!slot) slot = std::make_unique<TColumnRec>();
    return *slot;
}

// Returns a copy, with default values when the cell has no entry; a caller that changes it must
// store it back into graphics.
TWorkGrid::CellGraphic TWorkGrid::graphic(int col, int row) const {
    const auto it = graphics.find({col, row});
    return it == graphics.end() ? CellGraphic{} : it->second;
}

// --- cell records ----------------------------------------------------------------------------

QString formatGeneral(double v) {
    // Keeps 15 significant digits without trailing zeros, so 2.50 becomes "2.5". QString::number
    // writes a point whatever the locale, hence the replacement: with a decimal comma the result
    // is "2,5".
    QString s = QString::number(v, 'g', 15);
    const QChar sep = QLocale().decimalPoint().at(0);
    if (sep != QLatin1Char('.')) s.replace(QLatin1Char('.'), sep);
    return s;
}

namespace {
// The count in front lets the text itself contain the separator: "a|b" is written as "3|a|b". It
// counts QChar units, not bytes.
QString lengthText(const QString& t) { return QString::number(t.size()) + QLatin1Char('|') + t; }
}  // namespace

int TJjbTextRec::gridColumn() const {
    // Goes in two steps: the record's ColumnIndex is a place among the templates, and that
    // template's ColIndex is the visible column. A break anywhere on the way gives -1, as does a
    // template that no column shows.
    if (!Owner || !Owner->Owner) return -1;
    const TWorkGrid& grid = *Owner->Owner;
    if (!IsGridInfoObject(grid.info.get())) return -1;
    const auto& cells = grid.info->Cells;
    if (ColumnIndex < 0 || ColumnIndex >= static_cast<int>(cells.size())) return -1;
    const int col = cells[static_cast<size_t>(ColumnIndex)]->ColIndex;
    return col >= 0 && col < grid.ColCount() ? col : -1;
}

void TJjbTextRec::DisplayValue() {
    const int col = gridColumn();
    if (col < 0) return;
    TWorkGrid& grid = *Owner->Owner;
    grid.setCell(col, Owner->Row, FText);
    // The footer test counts one row beyond FixedFooters: with 10 rows and 2 footers it holds from
    // row 7 on (10 - 1 - 2).
    if (grid.FixedFooters > 0 && Owner->Row >= grid.RowCount() - 1 - grid.FixedFooters) ++grid.repaints;
}

// The second number tells the record kinds apart: 1 here, 2 for TJjbGclRec, 3 for numbers, 4 for
// check boxes and 5 for buttons. Text "ab" in group 0 gives "1|1|0|2|ab".
QString TJjbTextRec::SaveToStr() const { return QStringLiteral("1|1|%1|").arg(GroupIndex) + lengthText(FText); }

void TJjbTextRec::SetText(const QString& Value) {
    if (Value == FText) return;
    FText = Value;
    DisplayValue();
}

// Stores the text without touching the grid. While a file is read the row is not in the grid yet,
// and loadGrid copies the texts over once it is.
void TJjbTextRec::LoadTextValue(const QString& Value) {
    if (Value != FText) FText = Value;
}

void TJjbCheckBoxRec::LoadTextValue(const QString& Value) {
    if (Value != FText) SetText(Value);
}

void TJjbButtonRec::LoadTextValue(const QString& Value) {
    if (Value != FText) SetText(Value);
}

void TJjbCheckBoxRec::DisplayValue() {
    const int col = gridColumn();
    if (col < 0) return;
    TWorkGrid& grid = *Owner->Owner;
    const auto key = std::make_pair(col, Owner->Row);
    const QString t = FText.trimmed();
    // Stays unset when the text is neither true, false nor a number. So "TRUE" and "2" give a
    // checked box, "0" an unchecked one, and an empty text or "abc" none.
    std::optional<bool> state;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) state = true;
    else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) state = false;
    else {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok) state = d != 0;
    }
    auto g = grid.graphic(col, Owner->Row);
    if (state) {
        // A cell that shows another kind of graphic keeps it; a check box is put only on a free
        // cell or over a check box.
        if (g.kind == TWorkGrid::Graphic::None || g.kind == TWorkGrid::Graphic::CheckBox) {
            g.kind = TWorkGrid::Graphic::CheckBox;
            g.checked = *state;
            grid.graphics[key] = g;
        }
    } else if (g.kind == TWorkGrid::Graphic::CheckBox) {
        grid.graphics.erase(key);
    }
    ++grid.repaints;
}

QString TJjbCheckBoxRec::SaveToStr() const { return QStringLiteral("1|4|%1|").arg(GroupIndex) + lengthText(FText); }

void TJjbButtonRec::DisplayValue() {
    const int col = gridColumn();
    if (col < 0) return;
    TWorkGrid& grid = *Owner->Owner;
    const auto key = std::make_pair(col, Owner->Row);
    auto g = grid.graphic(col, Owner->Row);
    // A text of blanks counts as no button and removes the one there. A new button is smaller than
    // its cell by 6 pixels in width and 4 in height, so a column of 64 pixels gets one of 58.
    if (!FText.trimmed().isEmpty()) {
        if (g.kind != TWorkGrid::Graphic::Button) {
            TWorkGrid::CellGraphic b;
            b.kind = TWorkGrid::Graphic::Button;
            b.caption = FText;
            b.width = grid.colWidth(col) - 6;
            b.height = grid.rowHeight(Owner->Row) - 4;
            grid.graphics[key] = b;
        }
    } else if (g.kind == TWorkGrid::Graphic::Button) {
        grid.graphics.erase(key);
    }
    ++grid.repaints;
}

QString TJjbButtonRec::SaveToStr() const { return QStringLiteral("1|5|%1|").arg(GroupIndex) + lengthText(FText); }

// Value 2.5 shown as "2.50" with 2 decimals in group 0 gives "1|3|0|2.5|0|2|4|2.50" under a locale
// with a decimal point. The shown text is stored next to the value and not derived from it.
QString TJjbNumberRec::SaveToStr() const {
    return QStringLiteral("1|3|%1|%2|%3|%4|").arg(GroupIndex).arg(formatGeneral(Value)).arg(Empty ? 1 : 0).arg(Decimal) + lengthText(FText);
}

// Takes the text as it was stored instead of formatting AValue, so number and text agree only as
// far as the caller's data do.
void TJjbNumberRec::LoadNumberValue(double AValue, bool AEmpty, int ADecimal, const QString& AText) {
    Value = AValue;
    Empty = AEmpty;
    Decimal = ADecimal;
    if (AText != FText) FText = AText;
}

QString TJjbGclRec::SaveToStr() const {
    // The three texts at the end follow each other without a separator; their counts mark where
    // each stops. Formula "1+1", no Formulas and text "2" give "3|1+10|1|2".
    return QStringLiteral("1|2|%1|%2|%3|%4|%5|")
               .arg(GroupIndex)
               .arg(formatGeneral(Value))
               .arg(Empty ? 1 : 0)
               .arg(Decimal)
               .arg(UseFormulas) +
           lengthText(Formula) + lengthText(Formulas) + lengthText(FText);
}

void TJjbGclRec::LoadGclValue(double AValue, bool AEmpty, int ADecimal, int AUseFormulas, const QString& AText, const QString& AFormula,
                              const QString& AFormulas) {
    Value = AValue;
    Empty = AEmpty;
    Decimal = ADecimal;
    UseFormulas = AUseFormulas;
    if (AText != FText) FText = AText;
    Formula = AFormula;
    Formulas = AFormulas;
}

// --- grid information and rows ----------------------------------------------------------------

void TTreeGridInfo::setLevel(int v) {
    if (v == FLevel) return;
    FLevel = v;
    // The tree column's indent for the deepest level; a tree is never deeper than a grid's rows, and a
    // damaged file's level is held to that.
    const qint64 depth = std::clamp<qint64>(v, 0, kMaxGridRows);
    // Each level adds 8 pixels to a base of 8, with 24 as the least: level 2 gives 24 and level 3
    // gives 32. The sum is made in 64 bits. An unchanged level returns above and leaves the width
    // alone.
    if (AutoWidth && Owner) Owner->setColWidth(0, static_cast<int>(std::max<qint64>(24, depth * 8 + 8)));
}

TBaseRowStruc::TBaseRowStruc(TWorkGrid* AOwner) : Owner(AOwner) {
    // Draws the next running number from the grid information, which is why the loader checks that
    // the stored counter leaves room. A loaded row has this number replaced by the one in the
    // file.
    if (AOwner && IsGridInfoObject(AOwner->info.get())) CurIndex = ++AOwner->info->MaxRowNum;
}

TBaseRowStruc::~TBaseRowStruc() { releaseCells(); }

void TBaseRowStruc::releaseCells() {
    // The records were built by placement new inside raw blocks, so their destructors must be
    // called by hand. This has to come before first_ is freed, because the table of pointers lies
    // in that block.
    if (made_)
        for (std::size_t p = 0; p < cellCount(); ++p)
            if (made_[p]) made_[p]->~TJjbTextRec();
    made_ = nullptr;
    block_ = nullptr;
    more_.clear();
    first_.reset();
    blockUsed_ = blockSize_ = 0;
    layout_.reset();
}

namespace {
// Bytes a cell record of the kind takes in a row's block (a multiple of the block's alignment).
std::size_t cellRecSize(TJjbDataType kind) {
    // This choice of sizes must stay in step with the switch in TBaseRowStruc::cell: a kind built
    // there as a larger class than is counted here would run past its space.
    std::size_t n = sizeof(TJjbTextRec);
    switch (kind) {
        case TJjbDataType::jdtGcl:
            n = sizeof(TJjbGclRec);
            break;
        case TJjbDataType::jdtNumber:
            n = sizeof(TJjbNumberRec);
            break;
        case TJjbDataType::jdtCheckBox:
            n = sizeof(TJjbCheckBoxRec);
            break;
        case TJjbDataType::jdtButton:
            n = sizeof(TJjbButtonRec);
            break;
        default:
            break;
    }
    // Rounding up keeps the next record aligned: with an alignment of 16, 100 bytes become 112.
    constexpr std::size_t align = alignof(std::max_align_t);
    return (n + align - 1) / align * align;
}

// A row's first block holds the places and this many bytes of records (a bill row's usual eight
// or so filled cells); later blocks double.
constexpr std::size_t kFirstBlockBytes = 1024;
}  // namespace

// Tells whether a cached layout still describes the templates. It compares object addresses,
// numbers and name storage but no text, so it is cheap enough to run for each new row.
bool TCellLayout::matches(const std::vector<std::unique_ptr<TCellRec>>& cells) const {
    if (cells.size() != entries.size()) return false;
    for (std::size_t p = 0; p < cells.size(); ++p) {
        const TCellRec& t = *cells[p];
        const Entry& e = entries[p];
        // The name is compared by its storage: a name set again (even to the same text) takes
        // the layout anew, which is always correct.
        if (e.from != &t || e.kind != t.FieldStyle || e.group != t.GroupIndex || e.field != t.FieldIndex ||
            e.name.constData() != t.Name.constData() || e.name.size() != t.Name.size())
            return false;
    }
    return true;
}

std::shared_ptr<const TCellLayout> TBaseGridInfo::rowLayout() const {
    // When the templates have changed, a new layout is built and the old one is left as it was.
    // Rows made earlier hold it by shared pointer, so the places of their records stay right.
    if (layout_ && layout_->matches(Cells)) return layout_;
    auto layout = std::make_shared<TCellLayout>();
    layout->entries.reserve(Cells.size());
    for (const auto& t : Cells) layout->entries.push_back({t.get(), t->FieldStyle, t->GroupIndex, t->FieldIndex, t->Name});
    layout_ = std::move(layout);
    return layout_;
}

bool TBaseRowStruc::CopyCells() {
    if (!Owner || !IsGridInfoObject(Owner->info.get())) return false;
    return CopyCells(Owner->info->rowLayout());
}

bool TBaseRowStruc::CopyCells(std::shared_ptr<const TCellLayout> layout) {
    if (!Owner || !IsGridInfoObject(Owner->info.get())) return false;
    // Throws away the row's present records and takes only the description of the new ones.
    // Pointers got from cell() before this call are dead afterwards.
    releaseCells();
    layout_ = std::move(layout);
    return true;
}

// Hands out space from the current block and opens another when it is full: after the first 1024
// bytes comes one of 2048, or a larger one if a single record needs it. Old blocks stay where they
// are, so records never move. The size must come from cellRecSize to keep the alignment.
void* TBaseRowStruc::allocateCell(std::size_t bytes) {
    if (!block_ || blockUsed_ + bytes > blockSize_) {
        blockSize_ = std::max(bytes, blockSize_ * 2);
        more_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize_));
        block_ = more_.back().get();
        blockUsed_ = 0;
    }
    void* at = block_ + blockUsed_;
    blockUsed_ += bytes;
    return at;
}

// Finds or makes the record at a template place. The pointer stays valid until the row is freed or
// gets new cells; a place outside the layout gives null.
TJjbTextRec* TBaseRowStruc::cell(std::size_t place) {
    if (place >= cellCount()) return nullptr;
    if (!made_) {
        // One allocation: the places, then room for the first records.
        constexpr std::size_t align = alignof(std::max_align_t);
        // The table is padded so that the records behind it start aligned. With 8-byte pointers
        // and an alignment of 16, 57 places take 456 bytes and are padded to 464.
        const std::size_t places = (cellCount() * sizeof(TJjbTextRec*) + align - 1) / align * align;
        blockSize_ = kFirstBlockBytes;
        first_ = std::make_unique_for_overwrite<std::byte[]>(places + blockSize_);
        made_ = reinterpret_cast<TJjbTextRec**>(first_.get());
        // The memory comes uninitialised, and null is the mark for a record not made yet, for this
        // method as well as for releaseCells.
        std::fill_n(made_, cellCount(), nullptr);
        block_ = first_.get() + places;
        blockUsed_ = 0;
    }
    if (TJjbTextRec* c = made_[place]) return c;
    const TCellLayout::Entry& t = layout_->entries[place];
    void* at = allocateCell(cellRecSize(t.kind));
    TJjbTextRec* c;
    switch (t.kind) {
        case TJjbDataType::jdtGcl:
            c = new (at) TJjbGclRec(this);
            break;
        case TJjbDataType::jdtNumber:
            c = new (at) TJjbNumberRec(this);
            break;
        case TJjbDataType::jdtCheckBox:
            c = new (at) TJjbCheckBoxRec(this);
            break;
        case TJjbDataType::jdtButton:
            c = new (at) TJjbButtonRec(this);
            break;
        default:
            c = new (at) TJjbTextRec(this);
            break;
    }
    c->Name = t.name;
    c->GroupIndex = t.group;
    c->FieldIndex = t.field;
    c->DataType = t.kind;
    // This is the template place and not the visible column; gridColumn translates it when the
    // text is shown.
    c->ColumnIndex = static_cast<int>(place);
    // Entered after the record is built, so releaseCells does not meet one that is half made.
    made_[place] = c;
    return c;
}

// Asks for an existing record and makes none, so reading a text costs no memory; a cell that was
// never filled reads as empty.
QString TBaseRowStruc::cellText(std::size_t place) const {
    const TJjbTextRec* c = cellIfMade(place);
    return c ? c->Text() : QString();
}

void TTreeRowStruc::hide(TTreeRowStruc* r) {
    if (!Owner || !r) return;
    // Height 0 is what marks a row as hidden. The height before that is kept in CellHeight for
    // show() to restore, so hiding a row twice would store 0 there.
    r->CellHeight = Owner->rowHeight(r->Row);
    Owner->setRowHeight(r->Row, 0);
}

void TTreeRowStruc::show(TTreeRowStruc* r) {
    if (!Owner || !r) return;
    Owner->setRowHeight(r->Row, r->CellHeight);
}

void TTreeRowStruc::hideBlock(TTreeRowStruc* x, bool j) {
    for (TTreeRowStruc* c : x->Children) {
        // Children that are hidden already are passed over together with what lies below them,
        // which protects their saved heights from being replaced by 0.
        if (Owner->rowHeight(c->Row) != 0) {
            hide(c);
            hideBlock(c, j);
        }
    }
    if (x->Subtotal) hide(x->Subtotal);
    if (j)
        if (auto* jx = dynamic_cast<TJjbRowStruc*>(x))
            for (TTreeRowStruc* m : jx->PsfLine) hide(m);
}

void TTreeRowStruc::showChildSteps(TTreeRowStruc* c, bool j) {
    // The row's own height comes back first, then its open branch, then its subtotal and extra
    // lines. The height test keeps a row that is already visible from getting an old height.
    if (Owner->rowHeight(c->Row) == 0) show(c);
    showBlock(c, j);
    if (c->Subtotal) show(c->Subtotal);
    if (j)
        if (auto* jc = dynamic_cast<TJjbRowStruc*>(c))
            for (TTreeRowStruc* m : jc->PsfLine) show(m);
}

void TTreeRowStruc::showBlock(TTreeRowStruc* x, bool j) {
    // Stops at a collapsed row, so a branch the user had closed inside a larger one stays closed
    // when the larger one is opened.
    if (!x->Expand()) return;
    for (TTreeRowStruc* c : x->Children) showChildSteps(c, j);
}

// Changes the flag and then hides or shows the branch. The row's own Subtotal stays visible on
// collapsing, and its PsfLine rows are hidden or shown here only if there is no Subtotal. An
// unchanged value does nothing.
void TTreeRowStruc::setExpand(bool v) {
    if (v == FExpand) return;
    FExpand = v;
    // Without a grid only the flag changes; readRowStruc relies on this by clearing Owner for the
    // moment of the call.
    if (!Owner) return;
    auto* self = dynamic_cast<TJjbRowStruc*>(this);
    const bool j = self != nullptr;
    if (!v) {
        for (TTreeRowStruc* c : Children) {
            if (Owner->rowHeight(c->Row) != 0) {
                hide(c);
                hideBlock(c, j);
            }
        }
        if (!Subtotal && j)
            for (TTreeRowStruc* m : self->PsfLine) hide(m);
    } else {
        for (TTreeRowStruc* c : Children) showChildSteps(c, j);
        if (!Subtotal && j)
            for (TTreeRowStruc* m : self->PsfLine) show(m);
    }
}

// --- look-ups ----------------------------------------------------------------------------------

bool IsGridInfoObject(const TBaseGridInfo* o) {
    // Goes by the class name the object reports, ignoring case. A further grid information class
    // would be refused by the row and loading code until its name is added here.
    if (!o) return false;
    const char* c = o->className();
    return !strcasecmp(c, "TBaseGridInfo") || !strcasecmp(c, "TTreeGridInfo") || !strcasecmp(c, "TJjbGridInfo");
}

bool IsClassOfKind(const char* objectClass, const QString& className) {
    // A base name also accepts the classes listed under it: an object of TJjbRowStruc passes for
    // TTreeRowStruc, but one of TTreeRowStruc does not pass for TJjbRowStruc. A name without a
    // family stands for itself.
    if (!objectClass || className.isEmpty()) return false;
    const QString upper = className.toUpper();
    QString family = upper;
    if (upper == QLatin1String("TBASEROWSTRUC")) family = QStringLiteral("TBASEROWSTRUC,TTREEROWSTRUC,TJJBROWSTRUC");
    else if (upper == QLatin1String("TTREEROWSTRUC")) family = QStringLiteral("TTREEROWSTRUC,TJJBROWSTRUC");
    else if (upper == QLatin1String("TBASEGRIDINFO")) family = QStringLiteral("TBASEGRIDINFO,TTREEGRIDINFO,TJJBGRIDINFO");
    else if (upper == QLatin1String("TTREEGRIDINFO")) family = QStringLiteral("TTREEGRIDINFO,TJJBGRIDINFO");
    else if (upper == QLatin1String("TJJBTEXTREC")) family = QStringLiteral("TJJBTEXTREC,TJJBNUMBERREC,TJJBGCLREC");
    return family.contains(QString::fromLatin1(objectClass).toUpper());
}

void BuildSingleFieldIndex(TWorkGrid& grid) {
    auto* info = dynamic_cast<TJjbGridInfo*>(grid.info.get());
    if (!info) return;
    // Field f is kept in slot f - 1, so field 4 is found in slot 3; -1 means no template. The
    // group is not looked at, and with two templates for one field the later one wins. Template
    // places must not shift after this.
    info->FJjbSingleFieldIndex.assign(42, -1);
    for (size_t p = 0; p < info->Cells.size(); ++p) {
        const int f = info->Cells[p]->FieldIndex;
        if (f >= 1 && f <= 42) info->FJjbSingleFieldIndex[static_cast<size_t>(f - 1)] = static_cast<int>(p);
    }
}

void BuildGroupFieldIndex(TWorkGrid& grid) {
    auto* info = dynamic_cast<TJjbGridInfo*>(grid.info.get());
    if (!info) return;
    // Builds one buffer of 14 slots for each group met, with field 2001 in slot 0 and field 2013
    // in slot 12. Templates with other field numbers are left out.
    info->FGroupFieldIndex.clear();
    for (size_t p = 0; p < info->Cells.size(); ++p) {
        const TCellRec& t = *info->Cells[p];
        if (t.FieldIndex < 2001 || t.FieldIndex > 2014) continue;
        auto it = std::find_if(info->FGroupFieldIndex.begin(), info->FGroupFieldIndex.end(),
                               [&](const TGroupIndexBuf& b) { return b.Index == t.GroupIndex; });
        if (it == info->FGroupFieldIndex.end()) {
            info->FGroupFieldIndex.push_back({t.GroupIndex, std::vector<int>(14, -1)});
            it = info->FGroupFieldIndex.end() - 1;
        }
        it->Buff[static_cast<size_t>(t.FieldIndex - 2001)] = static_cast<int>(p);
    }
}

int FindFieldCellIndex(const TWorkGrid& grid, int field, int group) {
    const TBaseGridInfo* info = grid.info.get();
    if (!info) return -1;
    const char* cls = info->className();
    // A bill grid answers from the tables built at set-up, so a field whose table was not built
    // gives -1. The other grid kinds have no tables and search their templates in order.
    if (!strcasecmp(cls, "TJjbGridInfo")) {
        const auto* j = static_cast<const TJjbGridInfo*>(info);
        // For the single fields the group argument plays no part in the result.
        if (field >= 1 && field <= 42)
            return field - 1 < static_cast<int>(j->FJjbSingleFieldIndex.size()) ? j->FJjbSingleFieldIndex[static_cast<size_t>(field - 1)]
                                                                                : -1;
        if (field >= 2001 && field <= 2014) {
            for (const auto& b : j->FGroupFieldIndex)
                if (b.Index == group)
                    return field - 2001 < static_cast<int>(b.Buff.size()) ? b.Buff[static_cast<size_t>(field - 2001)] : -1;
            return -1;
        }
        return -1;
    }
    if (strcasecmp(cls, "TTreeGridInfo") != 0 && strcasecmp(cls, "TBaseGridInfo") != 0) return -1;
    for (size_t p = 0; p < info->Cells.size(); ++p)
        if (info->Cells[p]->FieldIndex == field && info->Cells[p]->GroupIndex == group) return static_cast<int>(p);
    return -1;
}

// Makes the record if the row has none yet, so it suits callers that want to write; GetCellText
// reads without making one.
TJjbTextRec* GetRowCell(const TWorkGrid& grid, int field, int group, int row) {
    TBaseRowStruc* s = grid.rowObject(row);
    if (!s) return nullptr;
    const int p = FindFieldCellIndex(grid, field, group);
    if (p < 0) return nullptr;
    return s->cell(static_cast<size_t>(p));
}

QString GetCellText(const TWorkGrid& grid, int row, int field, int group) {
    const TBaseRowStruc* s = grid.rowObject(row);
    if (!s) return {};
    const int p = FindFieldCellIndex(grid, field, group);
    return p < 0 ? QString() : s->cellText(static_cast<size_t>(p));
}

// --- set-up ------------------------------------------------------------------------------------

const std::vector<FieldDef>& baseCellDefs() {
    using D = TJjbDataType;
    // Order matters: field f must stand at position f - 1, because SetupJjbGrid computes template
    // places from field numbers. Fields 18 and 32 carry the same name, so a field is identified by
    // its number.
    static const std::vector<FieldDef> defs = {{1, "固定列", D::jdtText},
                                               {2, "序号", D::jdtText},
                                               {3, "编号", D::jdtText},
                                               {4, "项目名称", D::jdtText},
                                               {5, "单位", D::jdtText},
                                               {6, "定额单价", D::jdtNumber},
                                               {7, "直接费单价", D::jdtNumber},
                                               {8, "综合单价", D::jdtNumber},
                                               {9, "费用计算模板", D::jdtText},
                                               {10, "综合费单价", D::jdtNumber},
                                               {11, "定额人工单价", D::jdtNumber},
                                               {12, "人工单价", D::jdtNumber},
                                               {13, "定额材料单价", D::jdtNumber},
                                               {14, "材料单价", D::jdtNumber},
                                               {15, "定额机械单价", D::jdtNumber},
                                               {16, "机械单价", D::jdtNumber},
                                               {17, "备注", D::jdtText},
                                               {18, "未计价换算标志", D::jdtText},
                                               {19, "定额基本用量", D::jdtNumber},
                                               {20, "综合费模板明细", D::jdtText},
                                               {21, "输入顺序", D::jdtText},
                                               {22, "定额单位", D::jdtText},
                                               {23, "综合费公式", D::jdtText},
                                               {24, "基价换算公式", D::jdtText},
                                               {25, "人工换算公式", D::jdtText},
                                               {26, "材料换算公式", D::jdtText},
                                               {27, "机械换算公式", D::jdtText},
                                               {28, "工作内容", D::jdtText},
                                               {29, "计算规则", D::jdtText},
                                               {30, "项目特征", D::jdtText},
                                               {31, "附注", D::jdtText},
                                               {32, "未计价换算标志", D::jdtText},
                                               {33, "换算说明", D::jdtText},
                                               {34, "备份1", D::jdtText},
                                               {35, "备份2", D::jdtText},
                                               {36, "备份3", D::jdtText},
                                               {37, "备份4", D::jdtText},
                                               {38, "备份5", D::jdtText},
                                               {39, "备份8", D::jdtText},
                                               {40, "备份6", D::jdtText},
                                               {41, "备份7", D::jdtText},
                                               {42, "备份9", D::jdtText}};
    return defs;
}

const std::vector<FieldDef>& sumCellDefs() {
    using D = TJjbDataType;
    // These follow the 42 base fields in the template list, which puts field 2001 at place 42 and
    // field 2014 at place 55. They are the fields that the group index covers.
    static const std::vector<FieldDef> defs = {{2001, "工程量", D::jdtGcl},          {2002, "定额合价", D::jdtNumber},
                                               {2003, "直接费合价", D::jdtNumber},   {2004, "综合合价", D::jdtNumber},
                                               {2005, "综合费率", D::jdtNumber},     {2006, "综合费合价", D::jdtNumber},
                                               {2007, "定额人工合价", D::jdtNumber}, {2008, "人工合价", D::jdtNumber},
                                               {2009, "定额材料合价", D::jdtNumber}, {2010, "材料合价", D::jdtNumber},
                                               {2011, "定额机械合价", D::jdtNumber}, {2012, "机械合价", D::jdtNumber},
                                               {2013, "实际工程量", D::jdtText},     {2014, "状态", D::jdtText}};
    return defs;
}

const QStringList& materialFieldNames() {
    // The position counts: SetupListGrid gives the name at place k the field number k + 1, and the
    // styles and the column map refer to the same places.
    static const QStringList n = {QStringLiteral("材料编码"), QStringLiteral("材料名称、型号"), QStringLiteral("产地、品牌及特殊要求"),
                                  QStringLiteral("单位"),     QStringLiteral("数量"),           QStringLiteral("基价"),
                                  QStringLiteral("调价"),     QStringLiteral("单价差"),         QStringLiteral("复价差"),
                                  QStringLiteral("打印"),     QStringLiteral("三材分类"),       QStringLiteral("材料比重"),
                                  QStringLiteral("材料重量"), QStringLiteral("备注"),           QStringLiteral("暂估材料标志"),
                                  QStringLiteral("备用"),     QStringLiteral("材料类别"),       QStringLiteral("材料编号|配合比或台班号")};
    return n;
}

std::vector<TJjbDataType> materialFieldStyles() {
    std::vector<TJjbDataType> s(18, TJjbDataType::jdtText);
    // Place 9 is the tenth name, "打印"; the other 17 fields are plain text.
    s[9] = TJjbDataType::jdtCheckBox;
    return s;
}

std::vector<int> materialColumnMap() {
    // Fifteen columns: column 0 is bound to no field and columns 1 to 14 show places 0 to 13. The
    // last four fields get templates but no column.
    std::vector<int> m = {-1};
    for (int i = 0; i < 14; ++i) m.push_back(i);
    return m;
}

const QStringList& feeFieldNames() {
    static const QStringList n = {QStringLiteral("费用编号"), QStringLiteral("费用名称"), QStringLiteral("[程序]计算公式"),
                                  QStringLiteral("费率"),     QStringLiteral("金额"),     QStringLiteral("[打印]计算公式"),
                                  QStringLiteral("变量索引")};
    return n;
}

std::vector<TJjbDataType> feeFieldStyles() { return std::vector<TJjbDataType>(7, TJjbDataType::jdtText); }

// Column 0 is unbound and columns 1 to 6 show places 0 to 5; the seventh field, "变量索引", has a
// template but no column.
std::vector<int> feeColumnMap() { return {-1, 0, 1, 2, 3, 4, 5}; }

void ClearGrid(TWorkGrid& grid) {
    // The information can go before the rows because a row holds its layout by shared pointer and
    // does not need the grid information to destroy its records.
    grid.info.reset();
    for (auto& c : grid.columns_) c.reset();
    // Row by row, the structure and then the cells: a text the two share is let go while at hand.
    for (auto& r : grid.rows_) {
        r.object.reset();
        r.cells = QStringList();
    }
    grid.FixedRows = 0;
    grid.setRowCount(0);
}

std::unique_ptr<TBaseRowStruc> newRowStruc(TWorkGrid& grid) {
    // Without usable grid information the layout is null, and the row is made with no cells at
    // all.
    return newRowStruc(grid, grid.info && IsGridInfoObject(grid.info.get()) ? grid.info->rowLayout() : nullptr);
}

std::unique_ptr<TBaseRowStruc> newRowStruc(TWorkGrid& grid, std::shared_ptr<const TCellLayout> layout) {
    std::unique_ptr<TBaseRowStruc> s;
    // The row class follows the grid type, so that tree and bill code can later reach its own
    // fields through dynamic_cast. A grid without information gets plain rows.
    switch (grid.info ? grid.info->GridType : TGridType::gtBase) {
        case TGridType::gtBase:
            s = std::make_unique<TBaseRowStruc>(&grid);
            break;
        case TGridType::gtTree:
            s = std::make_unique<TTreeRowStruc>(&grid);
            break;
        default:
            s = std::make_unique<TJjbRowStruc>(&grid);
            break;
    }
    if (layout) s->CopyCells(std::move(layout));
    return s;
}

// Replaces and frees the information the grid had before. The reference returned is owned by the
// grid and ends with the next CreateGridInfo or ClearGrid. The templates are left for the caller
// to fill.
TBaseGridInfo& CreateGridInfo(const QString& formName, TWorkGrid& grid, TGridType type) {
    std::unique_ptr<TBaseGridInfo> info;
    if (type == TGridType::gtBase) info = std::make_unique<TBaseGridInfo>(&grid);
    else if (type == TGridType::gtTree) info = std::make_unique<TTreeGridInfo>(&grid);
    else info = std::make_unique<TJjbGridInfo>(&grid);
    if (type == TGridType::gtJjb) {
        auto* j = static_cast<TJjbGridInfo*>(info.get());
        // The four numbers correspond to the sections that loadGrid works out from JjbType when it
        // maps a stored input order.
        const QString n = grid.Name.toUpper();
        if (n == QLatin1String("JJBGRID")) j->InputOrder = 1;
        else if (n == QLatin1String("CSGRID")) j->InputOrder = 2;
        else if (n == QLatin1String("QTXMGRID")) j->InputOrder = 3;
        else if (n == QLatin1String("QZSPGRID")) j->InputOrder = 4;
    }
    info->GridType = type;
    info->FormName = formName;
    info->GridName = grid.Name;
    grid.info = std::move(info);
    return *grid.info;
}

namespace {
// The names of the built-in bill fields (fields 1 to 42, then 2001 to 2014), made once: every
// row's cell records take a copy of their name, and copies of these share the text without
// counting references. The table lives until the program (or this library) ends.
const std::vector<QString>& builtInFieldNames() {
    struct Table {
        std::vector<std::u16string> texts;
        std::vector<QString> names;
        Table() {
            for (const auto* table : {&baseCellDefs(), &sumCellDefs()})
                for (const FieldDef& f : *table) texts.push_back(QString::fromUtf8(f.name).toStdU16String());
            // The texts are complete: their storage no longer moves.
            for (const std::u16string& t : texts)
                names.push_back(QString::fromRawData(reinterpret_cast<const QChar*>(t.data()), static_cast<qsizetype>(t.size())));
        }
    };
    static const Table table;
    return table.names;
}
}  // namespace

// Builds the 56 templates in table order, the base fields before the sum fields. Names are taken
// by a running counter, so both functions must walk the two tables in the same order. ColIndex is
// left for the caller to bind.
void ResetCellDefs(std::vector<std::unique_ptr<TCellRec>>& defs) {
    defs.clear();
    const std::vector<QString>& names = builtInFieldNames();
    size_t k = 0;
    for (const auto* table : {&baseCellDefs(), &sumCellDefs()})
        for (const FieldDef& f : *table) {
            auto c = std::make_unique<TCellRec>();
            c->Name = names[k++];
            c->FieldIndex = f.index;
            c->FieldStyle = f.style;
            defs.push_back(std::move(c));
        }
}

// Puts fresh, empty rows in the range and wipes their texts and graphics. The old rows are freed
// without cutting links, so nothing that stays may still point to them.
void ResetRows(TWorkGrid& grid, int first, int last) {
    if (!IsGridInfoObject(grid.info.get())) return;
    last = std::min(last, grid.RowCount() - 1);
    for (int r = first; r <= last; ++r) {
        auto s = newRowStruc(grid);
        s->Row = r;
        grid.setRowObject(r, std::move(s));
        for (int c = 0; c < grid.ColCount(); ++c) {
            grid.setCell(c, r, QString());
            grid.graphics.erase({c, r});
        }
    }
    // Rows behind the range keep their content, but their stored row number is brought in line
    // with their position.
    for (int r = last + 1; r < grid.RowCount(); ++r)
        if (auto* s = grid.rowObject(r)) s->Row = r;
}

void FillMissingRows(TWorkGrid& grid, int first, int last) {
    // Fixed rows hold headings and need no row structure, so the range starts below them.
    first = std::max(first, grid.FixedRows);
    last = std::min(last, grid.RowCount() - 1);
    if (first > last) std::swap(first, last);
    if (!IsGridInfoObject(grid.info.get())) return;
    for (int r = std::max(first, 0); r <= last; ++r) {
        // A row that already has a structure is kept, which lets the loader call this after
        // reading only part of the rows.
        if (grid.rowObject(r)) continue;
        auto s = newRowStruc(grid);
        s->Row = r;
        grid.setRowObject(r, std::move(s));
    }
}

void SetupJjbGrid(TWorkGrid& grid, const QString& formName, int dataRows, int gridIndex, int zxgcId, int auditId) {
    // One row more than the data rows, for the heading. The steps below build on each other:
    // templates, column bindings, field indexes and at last the rows, which take their layout from
    // the finished templates.
    grid.setRowCount(dataRows + 1);
    grid.FixedRows = 1;
    grid.FixedCols = 1;
    grid.unmergeAll();
    auto& info = static_cast<TJjbGridInfo&>(CreateGridInfo(formName, grid, TGridType::gtJjb));
    info.AuditId = auditId;
    info.GridIndex = gridIndex;
    info.ZxgcId = zxgcId;
    // The type decides later which section number loadGrid gives to MapInputOrder. Another index
    // leaves the type at its default.
    if (gridIndex == 3003) info.JjbType = TJjbType::jtFbfx;
    else if (gridIndex == 3004) info.JjbType = TJjbType::jtCs;
    else if (gridIndex == 3005) info.JjbType = TJjbType::jtQt;
    else if (gridIndex == 3006) info.JjbType = TJjbType::jtQzSp;
    ResetCellDefs(info.Cells);
    grid.setColCount(14);
    auto unbound = std::make_unique<TColumnRec>();
    // Column 0 shows no field. With field number -1 it is passed over when columns are bound to
    // templates or searched for duplicates.
    unbound->InnerIndex = -1;
    unbound->FieldIndex = -1;
    grid.setColumn(0, std::move(unbound));
    // The field shown by each of the columns 1 to 13, from left to right.
    static const int fields[13] = {2, 3, 4, 2001, 5, 6, 2002, 8, 11, 2007, 13, 2009, 17};
    for (int c = 1; c <= 13; ++c) {
        TColumnRec& col = grid.columnOrNew(c);
        const int f = fields[c - 1];
        // Turns a field number into its template place: field 13 gives 12, and field 2001 gives 42
        // because the sum fields start right behind the 42 base fields.
        const int pos = f <= 42 ? f - 1 : f - 1959;
        const TCellRec& def = *info.Cells[static_cast<size_t>(pos)];
        col.InnerIndex = c - 1;
        col.GroupIndex = 0;
        col.EditProperty = 0;
        col.FieldIndex = f;
        col.ColumnIndex = pos;
        col.Caption = col.Name = def.Name;
        col.FieldStyle = def.FieldStyle;
        grid.setCell(c, 0, col.Caption);
    }
    grid.setCell(0, 0, QStringLiteral("序号"));
    grid.merges[{0, 0}] = TWorkGrid::Merge{1, 2, true};
    for (auto& def : info.Cells) {
        // The way back from template to column. Templates that no column shows keep -1, and a text
        // set on their records is then stored but not drawn.
        def->ColIndex = -1;
        for (int c = 1; c <= 13; ++c)
            if (fields[c - 1] == def->FieldIndex) {
                def->ColIndex = c;
                break;
            }
    }
    // Both indexes are needed before the total row is named below, since GetRowCell finds the
    // field through them.
    BuildSingleFieldIndex(grid);
    BuildGroupFieldIndex(grid);
    ResetRows(grid, grid.FixedRows, grid.RowCount() - 1);
    // The second data row, which is row 2 here. With fewer than two data rows it does not exist;
    // rowObject then gives null and the grid has no total row.
    const int totalRow = grid.FixedRows + 1;
    if (auto* t = dynamic_cast<TJjbRowStruc*>(grid.rowObject(totalRow))) {
        t->ParagraphType = TJjbParagraphType::paHj;
        if (TJjbTextRec* name = GetRowCell(grid, 4, 0, totalRow)) name->SetText(QStringLiteral("合计"));
        // A plain pointer to a row the grid owns; dropLinks clears it when that row is replaced.
        info.TotalRow = t;
    }
}

void SetupListGrid(TWorkGrid& grid, const QStringList& names, const std::vector<TJjbDataType>& styles, const std::vector<int>& columnMap,
                   TGridType type, const QString& formName, int gridIndex, int zxgcId, int auditId) {
    // Prepares templates and columns but makes no rows; those come with loading or with
    // FillMissingRows. Unlike SetupJjbGrid, it takes the row and fixed-row counts as the caller
    // left them.
    TBaseGridInfo& info = CreateGridInfo(formName, grid, type);
    info.GridType = type;
    info.AuditId = auditId;
    info.GridIndex = gridIndex;
    info.ZxgcId = zxgcId;
    for (int k = 0; k < names.size(); ++k) {
        auto d = std::make_unique<TCellRec>();
        d->Name = names[k];
        d->FieldIndex = k + 1;
        // A style list shorter than the names is allowed: the remaining fields become text.
        d->FieldStyle = k < static_cast<int>(styles.size()) ? styles[static_cast<size_t>(k)] : TJjbDataType::jdtText;
        info.Cells.push_back(std::move(d));
    }
    grid.setColCount(static_cast<int>(columnMap.size()));
    for (int h = 0; h < static_cast<int>(columnMap.size()); ++h) {
        TColumnRec& col = grid.columnOrNew(h);
        col.InnerIndex = ++info.MaxColNum;
        const int m = columnMap[static_cast<size_t>(h)];
        // A place outside the templates, such as the -1 at the head of the column maps, makes a
        // column bound to no field.
        if (m < 0 || m >= static_cast<int>(info.Cells.size())) {
            col.Caption.clear();
            col.Name.clear();
            col.GroupIndex = 0;
            col.FieldIndex = -1;
            col.ColumnIndex = -1;
            col.FieldStyle = TJjbDataType::jdtText;
            col.EditProperty = 1;
        } else {
            TCellRec& d = *info.Cells[static_cast<size_t>(m)];
            // Completes the link in both directions. If the map named a place twice, both columns
            // would show it, but the template would point to the later one.
            d.ColIndex = h;
            col.Caption = col.Name = d.Name;
            col.GroupIndex = d.GroupIndex;
            col.FieldIndex = d.FieldIndex;
            col.ColumnIndex = m;
            col.FieldStyle = d.FieldStyle;
            col.EditProperty = 0;
        }
        // The caption goes into row 0 only if the grid already has a fixed row, so FixedRows must
        // be set before this call.
        if (grid.FixedRows >= 1) grid.setCell(h, 0, col.Caption);
    }
}

// --- grid files --------------------------------------------------------------------------------

QString GridFilePath(int auditId, int zxgcId, int gridIndex) { return QStringLiteral("%1/%2/%3").arg(auditId).arg(zxgcId).arg(gridIndex); }

int MapInputOrder(int a, int s) {
    // Above 9 the last digit holds the section and the tens are kept. With s = 3, 20 becomes 23,
    // 23 stays 23, and 21, which carries another section, becomes 20 + 3 + 50 = 73.
    if (a > 9) {
        if (a % 10 == 0) return a + s;
        if (a % 10 != s) return (a / 10) * 10 + s + 50;
        return a;
    }
    // Without tens, 0 and s itself give s, and another value gives s + 50: with s = 3, 0 becomes 3
    // and 1 becomes 53.
    if (a != 0 && a != s) return s + 50;
    return s;
}

namespace {

int mmToPixels(double mm) {
    // 25.4 mm are 96 pixels, so 20 mm give 75.6 and round to 76. The value is clamped before the
    // cast because converting a double outside the int range is undefined.
    if (!std::isfinite(mm)) return 0;
    const double px = std::nearbyint(mm / 25.4 * 96.0);
    return static_cast<int>(std::clamp(px, -1.0e6, 1.0e6));
}

// Row and column counts that a file may ask for: bounded by its size and by fixed limits.
bool rowsAllowed(qint64 n, qint64 fileSize) { return n >= 0 && n <= kMaxGridRows && n <= 1024 + fileSize / 8; }
// An 800-byte file may thus ask for at most 864 columns and 1124 rows, or fewer where the fixed
// limits are lower. This keeps a tiny file from forcing a huge allocation.
bool colsAllowed(qint64 n, qint64 fileSize) { return n >= 0 && n <= kMaxGridColumns && n <= 64 + fileSize; }

// The limit is moved to the other side of the comparison, since adding to n could itself overflow.
bool counterAllowed(int n) { return n <= std::numeric_limits<int>::max() - kMaxGridRows; }

// Thrown when a count cannot be believed. It is not a ReadError, so the handlers inside loadGrid
// let it pass, and it ends the whole load in LoadGridData.
struct Damaged {};

bool hasDuplicateColumns(const TWorkGrid& grid) {
    for (int a = 0; a < grid.ColCount(); ++a) {
        const TColumnRec* x = grid.column(a);
        // Unbound columns all carry -1 and would otherwise count as duplicates of each other.
        if (!x || x->FieldIndex == -1) continue;
        for (int b = a + 1; b < grid.ColCount(); ++b) {
            const TColumnRec* y = grid.column(b);
            if (y && y->FieldIndex == x->FieldIndex && y->GroupIndex == x->GroupIndex) return true;
        }
    }
    return false;
}

void repairColumnCells(TWorkGrid& grid) {
    auto& defs = grid.info->Cells;
    for (size_t p = 0; p < defs.size(); ++p) {
        TCellRec& d = *defs[p];
        // Uses the column numbers left from set-up, so it must run before bindColumnsToCells
        // resets them. A column that disagrees with its template takes over the template's field,
        // names and style, while its width stays.
        TColumnRec* col = grid.column(d.ColIndex);
        if (!col || (col->FieldIndex == d.FieldIndex && col->GroupIndex == d.GroupIndex)) continue;
        col->Caption = col->Name = d.Name;
        col->GroupIndex = d.GroupIndex;
        col->FieldIndex = d.FieldIndex;
        col->ColumnIndex = static_cast<int>(p);
        col->FieldStyle = d.FieldStyle;
    }
}

void bindColumnsToCells(TWorkGrid& grid) {
    auto& defs = grid.info->Cells;
    // Rebuilds both directions from field and group alone, so the positions stored in the file do
    // not matter. With equal templates the first one is taken; with equal columns each finds the
    // template, which then points to the last of them.
    for (auto& d : defs) d->ColIndex = -1;
    for (int c = 0; c < grid.ColCount(); ++c) {
        TColumnRec* col = grid.column(c);
        if (!col) continue;
        col->ColumnIndex = -1;
        if (col->FieldIndex < 0 || col->GroupIndex < 0) continue;
        for (size_t p = 0; p < defs.size(); ++p)
            if (defs[p]->FieldIndex == col->FieldIndex && defs[p]->GroupIndex == col->GroupIndex) {
                defs[p]->ColIndex = c;
                col->ColumnIndex = static_cast<int>(p);
                break;
            }
    }
}

// Removes every link to a row structure that is about to be freed. Links always come in pairs
// (a row's Parent and the parent's Children, Subtotal or PsfLine), so both ends are known.
void dropLinks(TWorkGrid& grid, TBaseRowStruc* gone) {
    // Must run while the row is still alive, because its own links are what leads to the other
    // ends. No search through the grid is needed.
    if (auto* t = dynamic_cast<TTreeRowStruc*>(gone)) {
        if (TTreeRowStruc* p = t->Parent) {
            std::erase(p->Children, t);
            if (p->Subtotal == t) p->Subtotal = nullptr;
            if (auto* pj = dynamic_cast<TJjbRowStruc*>(p)) std::erase(pj->PsfLine, t);
        }
        for (TTreeRowStruc* c : t->Children) c->Parent = nullptr;
        if (t->Subtotal) t->Subtotal->Parent = nullptr;
        if (auto* j = dynamic_cast<TJjbRowStruc*>(t))
            for (TTreeRowStruc* m : j->PsfLine) m->Parent = nullptr;
    }
    // The total row is remembered by the grid information and not by another row, so the paired
    // links do not cover it.
    if (auto* info = dynamic_cast<TJjbGridInfo*>(grid.info.get()); info && info->TotalRow == gone) info->TotalRow = nullptr;
}

// Carries what the row object cannot take yet: the parent is still a row number here, and loadGrid
// turns it into a pointer once the row is in the grid.
struct RowRecord {
    int row = -1;
    int parentRow = -1;
    double height = 0;
};

// The text last read for each cell of a row record: a column often holds the same text row after
// row (units, rates, zeros), and such a text is then shared instead of made again.
class RepeatedTexts {
public:
    // The text of the next string, for the cell at that place of the record; valid until the next read.
    const QString& read(StreamReader& r, int cell) {
        const std::string_view bytes = r.ReadStreamBytes();
        if (bytes.empty()) return none_;
        // Places beyond the first 256 are decoded afresh each time, so a huge cell number cannot
        // make the list grow.
        if (cell < 0 || cell >= kCells) return spare_ = StreamReader::DecodeStreamText(bytes);
        if (static_cast<size_t>(cell) >= last_.size()) last_.resize(static_cast<size_t>(cell) + 1);
        Last& l = last_[static_cast<size_t>(cell)];
        // Compares the undecoded bytes, which spares both the decoding and a new string when the
        // text repeats. A column reading "m3", "m3", "t" is decoded twice, not three times.
        if (l.bytes != bytes) {
            l.text = StreamReader::DecodeStreamText(bytes);
            l.bytes = bytes;
        }
        return l.text;
    }

private:
    static constexpr int kCells = 256;
    struct Last {
        std::string_view bytes;  // in the file's data, which outlives the loading
        QString text;
    };
    std::vector<Last> last_;
    QString spare_;
    const QString none_;
};

// Reads one row record in file order. Values are read even when the row's class has no place for
// them, since the next value is found only by having read this one. A ReadError leaves the row
// half filled, and the caller drops it.
RowRecord readRowStruc(StreamReader& r, TBaseRowStruc& s, const std::optional<std::vector<int>>& map, RepeatedTexts& texts) {
    RowRecord rec;
    rec.row = r.readInt();
    rec.height = r.readDouble();
    const int version = r.readInt();
    // A record of version -1 ends after row number and height. Version 0 has the numbers, content
    // and cells, versions above 0 add the tree data, and versions above 1 add three texts and a
    // flag.
    if (version == -1) return rec;
    s.CurIndex = r.readInt();
    s.ParentIndex = r.readInt();
    s.AuditId = r.readInt();
    s.Content = r.ReadStreamString();
    auto* tree = dynamic_cast<TTreeRowStruc*>(&s);
    auto* jjb = dynamic_cast<TJjbRowStruc*>(&s);
    if (version > 0) {
        const auto type = static_cast<TJjbParagraphType>(r.readByte());
        rec.parentRow = r.readInt();
        const int level = r.readInt();
        const bool expanded = r.readFlag();
        const int cellHeight = r.readInt();
        if (tree) {
            tree->ParagraphType = type;
            tree->Level = level;
            if (tree->Expand() != expanded) {
                // Owner is put back at once because the cell records made below reach the grid
                // through it.
                auto* owner = tree->Owner;
                tree->Owner = nullptr;  // loading: no rows are shown or hidden
                tree->setExpand(expanded);
                tree->Owner = owner;
            }
            tree->CellHeight = cellHeight;
        } else {
            // A plain row has no tree links, so the parent number is dropped.
            rec.parentRow = -1;
        }
    }
    if (version > 1) {
        QString a = r.ReadStreamString(), b = r.ReadStreamString(), c = r.ReadStreamString();
        const bool user = r.readFlag();
        if (jjb) {
            jjb->OldBh = a;
            jjb->DBName = b;
            jjb->ZyName = c;
            jjb->IsUserDefine = user;
        }
    }
    const int count = r.readInt();
    // The count needs no limit of its own: each round reads at least one byte, so a false count
    // ends in a ReadError when the data run out.
    for (int j = 0; j < count; ++j) {
        const bool absent = r.readFlag();
        // No record is made for an absent cell; it reads as empty and takes no space.
        if (absent) continue;
        const int kind = r.readInt();
        // Another kind is taken to carry no data, so the next cell is expected right behind the
        // kind number.
        if (kind != 0 && kind != 1 && kind != 2) continue;
        const QString& text = texts.read(r, j);
        QString formula, formulas;
        double value = 0;
        bool empty = true;
        int decimals = 0, useFormulas = 0;
        if (kind == 1 || kind == 2) {
            value = r.readDouble();
            empty = r.readFlag();
            decimals = r.readInt();
            if (kind == 2) {
                useFormulas = r.readInt();
                formula = r.ReadStreamString();
                formulas = r.ReadStreamString();
            }
        }
        int target = j;
        // The file numbers cells by its own template list, which may differ in order from the one
        // in memory. If the file lists field 3 first, map[0] is 2 and its cell 0 goes to place 2.
        // A cell beyond the map has no known field and is dropped.
        if (map) target = j < static_cast<int>(map->size()) ? (*map)[static_cast<size_t>(j)] : -1;
        // The test comes after the cell's data have been read, so dropping a cell does not put the
        // reader out of step.
        if (target < 0 || target >= static_cast<int>(s.cellCount())) continue;
        TJjbTextRec* cell = s.cell(static_cast<size_t>(target));
        // Numbers are taken over only if the record class fits the kind in the file. Where the
        // template says otherwise, the text alone is kept.
        if (kind == 1 && std::string_view(cell->className()) == "TJjbNumberRec")
            static_cast<TJjbNumberRec*>(cell)->LoadNumberValue(value, empty, decimals, text);
        else if (kind == 2 && std::string_view(cell->className()) == "TJjbGclRec")
            static_cast<TJjbGclRec*>(cell)->LoadGclValue(value, empty, decimals, useFormulas, text, formula, formulas);
        else cell->LoadTextValue(text);
    }
    return rec;
}

bool loadGrid(TWorkGrid& grid, const QByteArray& data, bool select, QString& error) {
    StreamReader r(data);
    const qint64 fileSize = data.size();
    if (r.ReadStreamString() != QLatin1String("GridFile")) {
        error = QStringLiteral("对应文件格式不正确");
        return false;
    }
    r.readInt();
    // Five sections: grid information, columns, header cells, templates and rows. The offsets lead
    // to them; a length only tells whether the section is present.
    qint64 off[5], len[5];
    for (int i = 0; i < 5; ++i) {
        off[i] = r.readInt();
        len[i] = r.readInt();
    }
    TBaseGridInfo& info = *grid.info;
    const bool bill = info.GridType == TGridType::gtJjb;

    // Grid information.
    if (len[0] > 0) {
        // Starts from the grid's present values, so a section that breaks off replaces just the
        // numbers read up to that point.
        int rowCount = grid.RowCount(), colCount = grid.ColCount(), fixedRows = grid.FixedRows, fixedCols = grid.FixedCols,
            curRow = grid.Row, curCol = grid.Col;
        try {
            r.seek(off[0]);
            rowCount = r.readInt();
            colCount = r.readInt();
            fixedRows = r.readInt();
            fixedCols = r.readInt();
            curRow = r.readInt();
            curCol = r.readInt();
            const int version = r.readInt();
            if (version != -1) {
                info.Content = r.ReadStreamString();
                info.MaxRowNum = r.readInt();
                info.MaxColNum = r.readInt();
                // The counters number the rows and columns made from now on: one that leaves no room for a
                // grid's rows is damage.
                if (!counterAllowed(info.MaxRowNum) || !counterAllowed(info.MaxColNum)) throw Damaged{};
                if (version > 0) {
                    const int level = r.readInt();
                    // The level is read for each grid kind but means something only to tree grids;
                    // setLevel also adapts the width of column 0.
                    if (auto* t = dynamic_cast<TTreeGridInfo*>(&info)) t->setLevel(level);
                }
                if (version > 1) {
                    QString a = r.ReadStreamString(), b = r.ReadStreamString(), c = r.ReadStreamString();
                    const int order = r.readInt();
                    if (auto* j = dynamic_cast<TJjbGridInfo*>(&info)) {
                        j->LastXmCode = a;
                        j->LastQuotaCode = b;
                        j->LastQuotaXh = c;
                        const int section = j->JjbType == TJjbType::jtFbfx ? 1
                                            : j->JjbType == TJjbType::jtCs ? 2
                                            : j->JjbType == TJjbType::jtQt ? 3
                                                                           : 4;
                        j->InputOrder = MapInputOrder(order, section);
                    }
                }
            }
        } catch (const ReadError& e) {
            // A break here is not fatal: the text is kept for the caller and loading goes on.
            // LoadGridData can therefore return true with an error text set.
            error = e.text;
        }
        fixedRows = std::max(fixedRows, 0);
        fixedCols = std::max(fixedCols, 0);
        // The sums are made in 64 bits and checked before the int additions below, which could
        // otherwise overflow for a very large count.
        if (!rowsAllowed(static_cast<qint64>(fixedRows) + 1, fileSize) || !colsAllowed(static_cast<qint64>(fixedCols) + 1, fileSize))
            throw Damaged{};
        // At least one row and column must remain outside the fixed part: 1 row with 1 fixed row
        // becomes 2 rows.
        if (rowCount <= fixedRows) rowCount = fixedRows + 1;
        if (colCount <= fixedCols) colCount = fixedCols + 1;
        if (!rowsAllowed(rowCount, fileSize) || !colsAllowed(colCount, fileSize)) throw Damaged{};
        // A stored cursor inside the fixed part or outside the grid moves to the first free row.
        if (curRow < fixedRows || curRow >= rowCount) curRow = fixedRows;
        if (curCol < fixedCols || curCol >= colCount) curCol = fixedCols;
        grid.setRowCount(rowCount);
        grid.setColCount(colCount);
        grid.FixedRows = fixedRows;
        grid.FixedCols = fixedCols;
        if (select) {
            grid.Row = curRow;
            grid.Col = curCol;
        }
    }

    // Columns.
    if (len[1] > 0) {
        // Outside the try block below, so an offset that cannot be reached ends the load instead
        // of being noted and passed over.
        r.seek(off[1]);
        const int count = r.readInt();
        for (int i = 0; i < count && !r.atEnd(); ++i) {
            const qint64 start = r.position();
            try {
                const int colNo = r.readInt();
                const double width = r.readDouble();
                const bool noDescriptor = r.readFlag();
                std::unique_ptr<TColumnRec> d;
                if (!noDescriptor) {
                    d = std::make_unique<TColumnRec>();
                    d->InnerIndex = r.readInt();
                    d->FieldIndex = r.readInt();
                    d->GroupIndex = r.readInt();
                    d->ColumnIndex = r.readInt();
                    d->EditProperty = r.readInt();
                    d->IsPriceFormulaProperty = r.readFlag();
                    d->Caption = r.ReadStreamString();
                    d->Name = r.ReadStreamString();
                    d->Formula = r.ReadStreamString();
                }
                // The whole record has been read by now, so an unsuitable column number loses just
                // this column. Without a descriptor the width is taken and the present descriptor
                // stays.
                if (colNo >= 0 && colNo < grid.ColCount()) {
                    grid.setColWidth(colNo, std::max(0, mmToPixels(width)));
                    if (d) grid.setColumn(colNo, std::move(d));
                }
            } catch (const ReadError& e) {
                error = e.text;
                // A record that could not even begin leaves the reader where it was: every further
                // record would fail the same way, however many the count promises.
                if (r.position() == start) break;
            }
        }
    }
    // Determined from the columns as the file gave them; the repair waits until the templates have
    // been read as well.
    const bool duplicates = hasDuplicateColumns(grid);

    std::optional<std::vector<int>> map;
    // Header cells and templates are read for bill grids alone. For the others the map stays
    // unset, and cell j of a row goes to template place j.
    if (bill && len[2] > 0) {
        grid.unmergeAll();
        try {
            r.seek(off[2]);
            const int headerRows = r.readInt();
            const int cols = r.readInt();
            // The header section has the last word on the number of columns, under the same limit
            // as before.
            if (cols != grid.ColCount()) {
                if (!colsAllowed(cols, fileSize)) throw Damaged{};
                grid.setColCount(cols);
            }
            if (headerRows != grid.FixedRows && headerRows >= grid.RowCount()) {
                if (!rowsAllowed(static_cast<qint64>(headerRows) + 1, fileSize)) throw Damaged{};
                grid.setRowCount(headerRows + 1);
            }
            // Multiplied in 64 bits because both numbers come from the file. The loop also stops
            // at the end of the data, so a false count does no more than that.
            const qint64 cells = static_cast<qint64>(std::max(headerRows, 0)) * std::max(cols, 0);
            for (qint64 i = 0; i < cells && !r.atEnd(); ++i) {
                const QString text = r.ReadStreamString();
                const bool base = r.readFlag();
                const int row = r.readInt(), col = r.readInt(), spanCols = r.readInt(), spanRows = r.readInt();
                grid.setCell(col, row, text);
                // setCell checks the position itself, but a map would accept any key, so merges
                // outside the grid must be kept out here.
                if (row >= 0 && row < grid.RowCount() && col >= 0 && col < grid.ColCount())
                    grid.merges[{col, row}] = TWorkGrid::Merge{spanCols, spanRows, base};
            }
        } catch (const ReadError& e) {
            error = e.text;
        }
    }
    if (bill && len[3] > 0) {
        // The map exists from here on even if the section breaks off. Cells beyond its end are
        // then dropped instead of landing under the wrong field.
        map.emplace();
        try {
            r.seek(off[3]);
            const int count = r.readInt();
            for (int i = 0; i < count && !r.atEnd(); ++i) {
                r.readInt();  // slot
                const auto style = static_cast<TJjbDataType>(r.readByte());
                const int field = r.readInt(), group = r.readInt();
                r.readInt();  // column, bound again below
                const QString name = r.ReadStreamString(), formula = r.ReadStreamString();
                auto& defs = info.Cells;
                // A known template is changed in place and a new one goes to the end. No template
                // shifts, so the field indexes built at set-up keep pointing to the right places.
                auto it = std::find_if(defs.begin(), defs.end(),
                                       [&](const auto& d) { return d->FieldIndex == field && d->GroupIndex == group; });
                if (it != defs.end()) {
                    (*it)->Name = name;
                    (*it)->Formula = formula;
                    (*it)->FieldStyle = style;
                    map->push_back(static_cast<int>(it - defs.begin()));
                } else {
                    // Bounds the list, because each template adds a place to the pointer table of
                    // each row that has cells.
                    if (defs.size() >= 4096) throw Damaged{};
                    auto d = std::make_unique<TCellRec>();
                    d->Name = name;
                    d->Formula = formula;
                    d->FieldStyle = style;
                    d->FieldIndex = field;
                    d->GroupIndex = group;
                    defs.push_back(std::move(d));
                    map->push_back(static_cast<int>(defs.size()) - 1);
                }
            }
        } catch (const ReadError& e) {
            error = e.text;
        }
    }
    // Runs before the binding below, which wipes the column numbers that the repair depends on.
    if (duplicates) repairColumnCells(grid);
    bindColumnsToCells(grid);

    // Rows.
    if (len[4] <= 0) {
        // Rows that set-up made are kept as they are; only gaps are filled.
        FillMissingRows(grid, grid.FixedRows, grid.RowCount() - 1);
        return true;
    }
    r.seek(off[4]);
    const int count = r.readInt();
    // The first row not yet dealt with. Row numbers in the file may jump: after row 1, a record
    // for row 4 makes the loop below fill rows 2 and 3.
    int next = grid.FixedRows;
    // The templates stay as they are while the rows are read: every row takes the same layout.
    const std::shared_ptr<const TCellLayout> layout = info.rowLayout();
    RepeatedTexts texts;
    for (int i = 0; i < count && !r.atEnd(); ++i) {
        std::unique_ptr<TBaseRowStruc> s = newRowStruc(grid, layout);
        RowRecord rec;
        try {
            rec = readRowStruc(r, *s, map, texts);
        } catch (const ReadError& e) {
            // An unreadable row ends the load, since the start of the next one is unknown. Rows
            // read before it stay in the grid.
            error = e.text;
            return false;
        }
        if (rec.row < 0) throw Damaged{};
        // A row behind the end lets the grid grow, within the limit that also held for the stored
        // row count.
        if (rec.row >= grid.RowCount()) {
            if (!rowsAllowed(static_cast<qint64>(rec.row) + 1, fileSize)) throw Damaged{};
            grid.setRowCount(rec.row + 1);
        }
        for (int k = next; k < rec.row; ++k) {
            if (grid.rowObject(k)) continue;
            auto e = newRowStruc(grid, layout);
            e->Row = k;
            grid.setRowObject(k, std::move(e));
        }
        next = rec.row + 1;
        s->Row = rec.row;
        // Kept because the next line gives the ownership to the grid; the object itself does not
        // move.
        TBaseRowStruc* added = s.get();
        std::unique_ptr<TBaseRowStruc> old = grid.setRowObject(rec.row, std::move(s));
        // The old row comes from set-up or from an earlier record with the same number, and other
        // rows may already be linked to it.
        if (old) dropLinks(grid, old.get());
        old.reset();
        static const QString noText;
        // Copies the texts into the visible cells without making records for empty ones. An empty
        // text is written as well, to remove what the replaced row had shown. With RecordsOnly
        // set, the texts stay in the records alone.
        for (int c = 0; c < grid.ColCount() && !grid.RecordsOnly; ++c) {
            const TColumnRec* col = grid.column(c);
            if (col && col->ColumnIndex >= 0 && col->ColumnIndex < static_cast<int>(added->cellCount())) {
                const TJjbTextRec* made = added->cellIfMade(static_cast<size_t>(col->ColumnIndex));
                grid.setCell(c, rec.row, made ? made->Text() : noText);
            }
        }
        grid.setRowHeight(rec.row, mmToPixels(rec.height));
        auto* tree = dynamic_cast<TTreeRowStruc*>(added);
        // The parent is looked up among the rows in the grid at this moment, so a file should list
        // it before its children. A link to a row that is replaced later is cut again by
        // dropLinks.
        if (tree && rec.parentRow >= 0 && rec.parentRow < grid.RowCount()) {
            auto* parent = dynamic_cast<TTreeRowStruc*>(grid.rowObject(rec.parentRow));
            if (parent && parent != tree) {  // a row is never its own parent
                tree->Parent = parent;
                // The paragraph type decides which list of the parent takes the row: its single
                // Subtotal, its PsfLine or its Children. It must be the same list that dropLinks
                // searches.
                const auto t = tree->ParagraphType;
                if (t == TJjbParagraphType::PaXj) {
                    // A second subtotal takes the place of the first, which loses its Parent so
                    // that no link is left with one end.
                    if (parent->Subtotal && parent->Subtotal != tree) parent->Subtotal->Parent = nullptr;
                    parent->Subtotal = tree;
                } else if (t == TJjbParagraphType::paDeCs || t == TJjbParagraphType::paQdCs || t == TJjbParagraphType::paPgCs) {
                    if (auto* pj = dynamic_cast<TJjbRowStruc*>(parent)) pj->PsfLine.push_back(tree);
                } else {
                    parent->Children.push_back(tree);
                }
            }
        }
        // If several rows have this type, the last one read becomes the total row. It takes over
        // from the one made at set-up.
        if (auto* j = dynamic_cast<TJjbRowStruc*>(added); j && j->ParagraphType == TJjbParagraphType::paHj)
            if (auto* ji = dynamic_cast<TJjbGridInfo*>(grid.info.get())) ji->TotalRow = j;
    }
    FillMissingRows(grid, next, grid.RowCount() - 1);
    return true;
}

}  // namespace

// No exception leaves this function: damage, reading errors and lack of memory end in the same
// general text. On failure the grid may already be partly changed, so the caller should not take
// it for the state before the call.
bool LoadGridData(TWorkGrid& grid, const QByteArray& data, bool select, QString& error) {
    if (!IsGridInfoObject(grid.info.get())) {
        error = QStringLiteral("读对应文件失败");
        return false;
    }
    try {
        return loadGrid(grid, data, select, error);
    } catch (...) {
        error = QStringLiteral("读对应文件失败");
        return false;
    }
}

bool LoadGridFile(TWorkGrid& grid, int zxgcId, int auditId, bool select, const QString& workFolder, int gridIndex, QString& error) {
    QString folder = workFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // The path is built from the audit, then the sub-project, then the grid: audit 2, sub-project
    // 15 and grid 3003 give "2/15/3003" below the work folder. An empty folder makes it relative
    // to the current directory.
    QFile f(folder + GridFilePath(auditId, zxgcId, gridIndex));
    if (!f.exists()) {
        error = QStringLiteral("没有找到对应的文件");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        // The caller gets the general text, while the system's own reason goes to the log.
        error = MemberUnreadableText();
        qWarning().noquote() << f.fileName() << f.errorString();
        return false;
    }
    // The bytes must live until LoadGridData returns, because the reader and the cache of repeated
    // texts point into them. The grid keeps decoded texts and needs the bytes no longer.
    const QByteArray data = f.readAll();
    return LoadGridData(grid, data, select, error);
}

}  // namespace veltrane::valuation
