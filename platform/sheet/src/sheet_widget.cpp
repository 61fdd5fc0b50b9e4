/*
 * Shows the current sheet of a control in a scrolling viewport, turns mouse, keys and input-method
 * text into calls on the control, and edits the current cell in place. Row and column positions
 * are cached unzoomed by ensureLayout(); drawing, hit tests and scroll ranges derive from them, so
 * they must agree on zoom, headers and fixed rows or columns. The control's signals come back as
 * relayouts and repaints. At most one editor exists: openEditor() creates it, placeEditor() keeps
 * it over its cell, eventFilter() watches its keys and focus, and commitEditor() or cancelEditor()
 * ends it through closeEditor().
 */
#include "veltrane/sheet/sheet_widget.h"
#include "veltrane/sheet/today.h"

#include "cell_painter.h"
#include "veltrane/sheet/sheet_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QStyleOptionComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtMath>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace veltrane::sheet {

namespace {
const QColor kGridColor(0xD4, 0xD4, 0xD4);
const QColor kHeaderColor(0xF2, 0xF2, 0xF2);
const QColor kHeaderSelected(0xD6, 0xDF, 0xEA);
const QColor kHeaderLine(0xB8, 0xB8, 0xB8);
// The low alpha lets the cells show through, since the selection is painted over them.
const QColor kSelectionFill(0x33, 0x88, 0xEE, 40);
const QColor kCursorColor(0x1E, 0x6F, 0xC8);

// The text editor of a cell: Enter leaves the cell, Alt+Enter breaks the line.
class CellTextEditor : public QPlainTextEdit {
public:
    // Just the look is set here; Enter and Alt+Enter are handled in SheetWidget::eventFilter().
    // Without wrapping, one block is one line on the screen, which placeEditor() relies on when it
    // works out the height.
    explicit CellTextEditor(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        document()->setDocumentMargin(1);
    }
};
}  // namespace

// The control is kept twice: ga_ for use, and gaAlive_ for the destructor to test, as the control
// may be gone before its view.
SheetWidget::SheetWidget(TCellGA* control, QWidget* parent) : QAbstractScrollArea(parent), ga_(control), gaAlive_(control) {
    setObjectName(QStringLiteral("SheetWidget"));
    viewport()->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button down too, so that the cursor can change over header
    // borders.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() has to fill the whole viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // An input method's text goes to the focused viewport (or the area itself) and starts an edit
    // as a typed key does.
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_InputMethodEnabled);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    ga_->setView(this);
    connect(ga_, &TCellGA::changed, this, &SheetWidget::onChanged);
    connect(ga_, &TCellGA::currentSheetChanged, this, [this](int) { onSheetChanged(); });
    connect(ga_, &TCellGA::endEditRequested, this, [this] { commitEditor(); });
    // Text from the control goes in at the editor's cursor. A line break in it counts like one
    // typed with Alt+Enter, so Escape will then keep the text. Date and drop-down editors match
    // neither cast and ignore it.
    connect(ga_, &TCellGA::editorInsertRequested, this, [this](const QString& text) {
        if (auto* t = qobject_cast<QPlainTextEdit*>(editor_)) {
            t->insertPlainText(text);
            linesBroken_ = linesBroken_ || text.contains(QLatin1Char('\n'));
        } else if (auto* l = qobject_cast<QLineEdit*>(editor_)) l->insert(text);
    });
    connect(ga_, &TCellGA::dialogRequested, this, &SheetWidget::showDialog);
    connect(ga_, &TCellGA::OnSelChanged, this, [this](int col, int row, int, int) { onSelectionChanged(col, row); });
    updateScrollBars();
}

SheetWidget::~SheetWidget() {
    if (!gaAlive_) return;
    // Another view may have registered itself since, and its registration must stay.
    if (ga_->view() == this) ga_->setView(nullptr);
    ga_->setEditing(false);
}

QSize SheetWidget::sizeHint() const { return QSize(800, 500); }

void SheetWidget::setShowGrid(bool on) {
    showGrid_ = on;
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// geometry

void SheetWidget::ensureLayout() const {
    // Fills prefix sums: rowPos_[r] is the top of row r and rowPos_[r + 1] its bottom, hence rows
    // + 2 entries. Hidden rows add nothing: heights 20, hidden, 30 give 0, 20, 20, 50 from index 1
    // on. Columns work the same way, and the header sizes are not included.
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    // Zoom is not part of the cache test because the positions are unzoomed; scaling the sums when
    // they are used also keeps rounding errors from adding up over many rows.
    if (layoutRevision_ == m.layoutRevision() && layoutSheet_ == s && !rowPos_.empty()) return;
    const int rows = m.rowCount(s), cols = m.colCount(s);
    rowPos_.assign(rows + 2, 0);
    for (int r = 1; r <= rows; ++r) rowPos_[r + 1] = rowPos_[r] + (m.rowHidden(r, s) ? 0 : m.rowHeight(r, s));
    colPos_.assign(cols + 2, 0);
    for (int c = 1; c <= cols; ++c) colPos_[c + 1] = colPos_[c] + (m.colHidden(c, s) ? 0 : m.colWidth(c, s));
    layoutRevision_ = m.layoutRevision();
    layoutSheet_ = s;
}

double SheetWidget::zoom() const { return ga_->getZoom(ga_->currentSheet()); }

// The width of column 0, which holds the row headers, in zoomed pixels; 0 when that header is
// switched off, so callers can add it without a test.
int SheetWidget::headerWidth() const {
    const int s = ga_->currentSheet();
    return ga_->sideHeaderShown(s) ? qRound(ga_->model().colWidth(0, s) * zoom()) : 0;
}

int SheetWidget::headerHeight() const {
    const int s = ga_->currentSheet();
    return ga_->topHeaderShown(s) ? qRound(ga_->model().rowHeight(0, s) * zoom()) : 0;
}

int SheetWidget::fixedRowsCount() const {
    const int s = ga_->currentSheet();
    // The model's count is capped at the sheet's rows, so that F + 1 stays a valid index into
    // rowPos_.
    return std::min(ga_->model().fixedRows(s), ga_->rowCount(s));
}

int SheetWidget::fixedColsCount() const {
    int first, last;
    ga_->model().fixedCols(ga_->currentSheet(), &first, &last);
    // Columns 1 to last are treated as fixed whatever first says, and a negative last means none.
    return std::min(std::max(last, 0), ga_->colCount(ga_->currentSheet()));
}

int SheetWidget::fixedHeight() const {
    ensureLayout();
    // The entry after the last fixed row is that row's bottom. With no fixed rows this is
    // rowPos_[1], which is 0.
    return qRound(rowPos_[fixedRowsCount() + 1] * zoom());
}

int SheetWidget::fixedWidth() const {
    ensureLayout();
    return qRound(colPos_[fixedColsCount() + 1] * zoom());
}

// The left edge of a column in viewport pixels. Fixed columns ignore the scroll bar; the others
// are measured from the first scrolling column. With a header of 40, fixed columns of 100, a
// column at 260 and a scroll of 50 at zoom 1, it is 40 + 100 + 160 - 50 = 250. A scrolled column
// may thus lie under the fixed ones, so painting has to clip.
int SheetWidget::xOf(int col) const {
    ensureLayout();
    const double z = zoom();
    const int L = fixedColsCount();
    if (col <= L) return headerWidth() + qRound(colPos_[col] * z);
    return headerWidth() + fixedWidth() + qRound((colPos_[col] - colPos_[L + 1]) * z) - horizontalScrollBar()->value();
}

// As xOf(), with the top header, the fixed rows and the vertical scroll bar.
int SheetWidget::yOf(int row) const {
    ensureLayout();
    const double z = zoom();
    const int F = fixedRowsCount();
    if (row <= F) return headerHeight() + qRound(rowPos_[row] * z);
    return headerHeight() + fixedHeight() + qRound((rowPos_[row] - rowPos_[F + 1]) * z) - verticalScrollBar()->value();
}

static int indexAt(const std::vector<int>& pos, int first, int last, double v) {
    // the index i in [first, last] with pos[i] <= v < pos[i + 1]; last + 1 when beyond
    auto begin = pos.begin() + first, end = pos.begin() + last + 2;
    // upper_bound steps past equal positions, which skips hidden entries: with 0, 20, 20, 50 from
    // index 1 and v at 20 it stops at index 4, so the result is 3 and not the hidden 2. A v before
    // the range gives first - 1, which the callers raise.
    auto it = std::upper_bound(begin, end, v);
    if (it == end) return last + 1;
    return static_cast<int>(it - pos.begin()) - 1;
}

// Returns 0 in the row header and -1 to the right of the last column, so callers must test for
// both before they use the result as a cell.
int SheetWidget::colAtX(int x) const {
    ensureLayout();
    const int hw = headerWidth();
    if (x < hw) return 0;
    const double z = zoom();
    const int L = fixedColsCount(), cols = ga_->colCount(ga_->currentSheet());
    if (x < hw + fixedWidth()) return std::max(1, indexAt(colPos_, 1, L, (x - hw) / z));
    // Undoes xOf(): with the same numbers, x at 250 gives 250 - 40 - 100 + 50 + 100 = 260, the
    // column's unzoomed position.
    const double sx = (x - hw - fixedWidth() + horizontalScrollBar()->value()) / z + colPos_[L + 1];
    int c = indexAt(colPos_, L + 1, cols, sx);
    return c > cols ? -1 : std::max(c, L + 1);
}

// As colAtX(): 0 in the column header, -1 below the last row.
int SheetWidget::rowAtY(int y) const {
    ensureLayout();
    const int hh = headerHeight();
    if (y < hh) return 0;
    const double z = zoom();
    const int F = fixedRowsCount(), rows = ga_->rowCount(ga_->currentSheet());
    if (y < hh + fixedHeight()) return std::max(1, indexAt(rowPos_, 1, F, (y - hh) / z));
    const double sy = (y - hh - fixedHeight() + verticalScrollBar()->value()) / z + rowPos_[F + 1];
    int r = indexAt(rowPos_, F + 1, rows, sy);
    return r > rows ? -1 : std::max(r, F + 1);
}

// The cell's rectangle in viewport pixels, not cut to the view. The anchor of a merge gets the
// whole merged area, a covered cell its own small one. It is empty for a cell outside the sheet
// and for one whose hidden row or column leaves it no size.
QRect SheetWidget::cellRect(int col, int row) const {
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    if (!m.validCell(col, row, s)) return {};
    ensureLayout();
    int c2 = col, r2 = row;
    CellRange mg;
    if (m.mergeAt(col, row, s, &mg) && mg.col1 == col && mg.row1 == row) {
        c2 = mg.col2;
        r2 = mg.row2;
    }
    const double z = zoom();
    const int w = qRound((colPos_[c2 + 1] - colPos_[col]) * z);
    const int h = qRound((rowPos_[r2 + 1] - rowPos_[row]) * z);
    if (w <= 0 || h <= 0) return {};
    return QRect(xOf(col), yOf(row), w, h);
}

// For the anchor of a merge this is the part in view, so that text in a tall or wide merge stays
// readable while scrolling; other cells get their full rectangle. A merge wholly out of view falls
// back to its full area.
QRect SheetWidget::textRect(int col, int row) const {
    const QRect rect = cellRect(col, row);
    if (rect.isEmpty()) return rect;
    CellRange mg;
    if (!ga_->model().mergeAt(col, row, ga_->currentSheet(), &mg) || mg.col1 != col || mg.row1 != row) return rect;
    // the part of the merged area in view: right of the fixed columns and below the fixed rows
    // unless the area starts in them
    const int left = headerWidth() + (col > fixedColsCount() ? fixedWidth() : 0);
    const int top = headerHeight() + (row > fixedRowsCount() ? fixedHeight() : 0);
    const QRect visible = rect & QRect(QPoint(left, top), viewport()->rect().bottomRight());
    return visible.isEmpty() ? rect : visible;
}

// The cell's text area as the painter lays it out, in the cell's own coordinates; empty when the cell is out of view.
QRectF SheetWidget::shownTextRect(int col, int row) const {
    const QRect rect = cellRect(col, row);
    if (rect.isEmpty()) return {};
    const double z = zoom();
    const QRect text = textRect(col, row);
    // Dividing by the zoom gives the cell's own units with its corner at 0,0, as paintOne() hands
    // them to the painter: at zoom 2, a cell 200 pixels wide is 100 wide here.
    const QRectF local(0, 0, rect.width() / z, rect.height() / z);
    const QRectF textLocal((text.x() - rect.x()) / z, (text.y() - rect.y()) / z, text.width() / z, text.height() / z);
    return cellTextRect(ga_->model(), ga_->currentSheet(), col, row, local, false, text == rect ? nullptr : &textLocal);
}

QString SheetWidget::shownText(int col, int row) const {
    const QRectF r = shownTextRect(col, row);
    // A cell without a rectangle gives an empty text; shownFont() falls back to the widget's own
    // font in that case.
    return r.isNull() ? QString() : shownCell(ga_->model(), ga_->currentSheet(), col, row, r).text;
}

QFont SheetWidget::shownFont(int col, int row) const {
    const QRectF r = shownTextRect(col, row);
    return r.isNull() ? font() : shownCell(ga_->model(), ga_->currentSheet(), col, row, r).font;
}

bool SheetWidget::cellAt(const QPoint& pos, int* col, int* row) const {
    const int c = colAtX(pos.x()), r = rowAtY(pos.y());
    // Headers count as a hit, with col or row at 0; callers that want a real cell test for more
    // than 0. On a miss the outputs are left untouched.
    if (c < 0 || r < 0) return false;
    *col = c;
    *row = r;
    return true;
}

// Scroll values are zoomed pixels of the part beyond the headers and fixed cells. Content of 1000
// in a view of 400 gives a range of 0 to 600; content that fits gives 0. This has to run again
// whenever the layout, the sheet or the viewport size changes.
void SheetWidget::updateScrollBars() {
    ensureLayout();
    const int s = ga_->currentSheet();
    const double z = zoom();
    const int F = fixedRowsCount(), L = fixedColsCount();
    const int rows = ga_->rowCount(s), cols = ga_->colCount(s);
    const int contentH = qRound((rowPos_[rows + 1] - rowPos_[F + 1]) * z);
    const int contentW = qRound((colPos_[cols + 1] - colPos_[L + 1]) * z);
    const int viewH = viewport()->height() - headerHeight() - fixedHeight();
    const int viewW = viewport()->width() - headerWidth() - fixedWidth();
    verticalScrollBar()->setRange(0, std::max(0, contentH - viewH));
    verticalScrollBar()->setPageStep(std::max(1, viewH));
    horizontalScrollBar()->setRange(0, std::max(0, contentW - viewW));
    horizontalScrollBar()->setPageStep(std::max(1, viewW));
}

// Scrolls as little as needed. Fixed rows and columns are in view without scrolling and are left
// out, each direction on its own.
void SheetWidget::ensureVisible(int col, int row) {
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    if (!m.validCell(col, row, s)) return;
    ensureLayout();
    const double z = zoom();
    if (row > fixedRowsCount()) {
        const int F = fixedRowsCount();
        const int top = qRound((rowPos_[row] - rowPos_[F + 1]) * z);
        const int bottom = qRound((rowPos_[row + 1] - rowPos_[F + 1]) * z);
        const int viewH = viewport()->height() - headerHeight() - fixedHeight();
        auto* vs = verticalScrollBar();
        // A row cut off below is brought to the lower edge: bottom 340 in a view of 200 scrolls to
        // 140. For a row taller than the view, std::min picks its top, so that its start is what
        // shows: 300 to 600 scrolls to 300, not 400.
        if (top < vs->value()) vs->setValue(top);
        else if (bottom > vs->value() + viewH) vs->setValue(std::min(top, bottom - viewH));
    }
    if (col > fixedColsCount()) {
        const int L = fixedColsCount();
        const int left = qRound((colPos_[col] - colPos_[L + 1]) * z);
        const int right = qRound((colPos_[col + 1] - colPos_[L + 1]) * z);
        const int viewW = viewport()->width() - headerWidth() - fixedWidth();
        auto* hs = horizontalScrollBar();
        if (left < hs->value()) hs->setValue(left);
        else if (right > hs->value() + viewW) hs->setValue(std::min(left, right - viewW));
    }
}

// ---------------------------------------------------------------------------------------------
// reactions to the control

void SheetWidget::onChanged() {
    const SheetModel& m = ga_->model();
    if ((layoutRevision_ != m.layoutRevision() || layoutSheet_ != ga_->currentSheet()) && !scrollBarsPending_) {
        // many changes in a row (rows filled one by one) lay the sheet out once
        scrollBarsPending_ = true;
        // A zero timer runs once the event loop is back, and the pending flag allows one at a
        // time. With this as its context, it is dropped if the widget goes first.
        QTimer::singleShot(0, this, [this] {
            scrollBarsPending_ = false;
            updateScrollBars();
            if (editor_) placeEditor();
            viewport()->update();
        });
    }
    // The editor moves at once even while the scroll ranges wait: cellRect() refreshes the layout
    // itself, and a change of style alone can alter the editor's font.
    if (editor_) placeEditor();
    viewport()->update();
}

void SheetWidget::onSheetChanged() {
    // Closed without a commit: the editor's column and row carry no sheet number, and the current
    // sheet has already changed.
    closeEditor();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void SheetWidget::onSelectionChanged(int col, int row) {
    // Scrolling comes first, since it moves the cell rectangle that the input method is then told
    // to ask for.
    ensureVisible(col, row);
    // an input method places its candidates at the current cell
    if (viewport()->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void SheetWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

// The pixels are not shifted but painted anew, because headers and fixed cells stay where they are
// while the rest moves.
void SheetWidget::scrollContentsBy(int, int) {
    if (editor_) placeEditor();
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// painting

void SheetWidget::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter p(viewport());
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    const QColor outside = QColor::fromRgb(static_cast<QRgb>(ga_->intProperty(10, 0xE9E9E9)));
    // Covers the whole viewport, as the opaque paint attribute requires; what no cell covers keeps
    // this colour.
    p.fillRect(viewport()->rect(), outside);
    paintedCells_ = 0;

    const int rows = m.rowCount(s), cols = m.colCount(s);
    const int hw = headerWidth(), hh = headerHeight(), fw = fixedWidth(), fh = fixedHeight();
    const int F = fixedRowsCount(), L = fixedColsCount();
    const QRect vp = viewport()->rect();

    // The first and last scrolled rows in view. A -1 at the top means no row is left there, and
    // rows + 1 makes the range empty; a -1 at the bottom means the sheet ends above the lower
    // edge, so the last row is used. Columns go the same way.
    int sr1 = rowAtY(hh + fh), sr2 = rowAtY(vp.bottom());
    if (sr1 < 0) sr1 = rows + 1;
    if (sr2 < 0) sr2 = rows;
    int sc1 = colAtX(hw + fw), sc2 = colAtX(vp.right());
    if (sc1 < 0) sc1 = cols + 1;
    if (sc2 < 0) sc2 = cols;

    const QRect fixedRowsArea(hw + fw, hh, vp.width() - hw - fw, fh);
    const QRect fixedColsArea(hw, hh + fh, fw, vp.height() - hh - fh);
    const QRect corner(hw, hh, fw, fh);
    const QRect main(hw + fw, hh + fh, vp.width() - hw - fw, vp.height() - hh - fh);
    // Four areas that do not overlap: the corner that stays put, the fixed rows that move
    // sideways, the fixed columns that move up and down, and the main part that does both. The
    // headers come after them.
    if (F > 0 && L > 0) paintRegion(p, corner, 1, F, 1, L);
    if (F > 0) paintRegion(p, fixedRowsArea, 1, F, sc1, sc2);
    if (L > 0) paintRegion(p, fixedColsArea, sr1, sr2, 1, L);
    paintRegion(p, main, sr1, sr2, sc1, sc2);
    paintHeaders(p);
}

// Paints one area in layers: background, single cells, merges, borders, then selection and cursor.
// The clip is what keeps scrolled cells out of the fixed ones, so everything here can be drawn at
// its full size.
void SheetWidget::paintRegion(QPainter& p, const QRect& clip, int row1, int row2, int col1, int col2) {
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    row1 = std::max(row1, 1);
    col1 = std::max(col1, 1);
    row2 = std::min(row2, m.rowCount(s));
    col2 = std::min(col2, m.colCount(s));
    if (clip.isEmpty() || row1 > row2 || col1 > col2) return;
    const double z = zoom();
    p.save();
    p.setClipRect(clip);
    const QColor sheetBack = QColor::fromRgb(static_cast<QRgb>(ga_->intProperty(9, 0xFFFFFF)));
    const QRect area(xOf(col1), yOf(row1), xOf(col2) + qRound(m.colWidth(col2, s) * z) - xOf(col1),
                     yOf(row2) + qRound(m.rowHeight(row2, s) * z) - yOf(row1));
    p.fillRect(area, sheetBack);

    // cells inside merges are painted with their merge
    const int nr = row2 - row1 + 1, nc = col2 - col1 + 1;
    // One flag for each cell of the area, stored row by row. With row1 at 5, col1 at 2 and three
    // columns, the cell in column 3 of row 6 has the index 1 * 3 + 1 = 4.
    std::vector<char> covered(static_cast<size_t>(nr) * nc, 0);
    std::vector<CellRange> merges;
    for (const auto& mg : m.merges(s)) {
        if (mg.row2 < row1 || mg.row1 > row2 || mg.col2 < col1 || mg.col1 > col2) continue;
        // Kept whole, even if its anchor is scrolled out of this area: it is drawn from the anchor
        // and the clip cuts it.
        merges.push_back(mg);
        for (int r = std::max(mg.row1, row1); r <= std::min(mg.row2, row2); ++r)
            for (int c = std::max(mg.col1, col1); c <= std::min(mg.col2, col2); ++c)
                covered[static_cast<size_t>(r - row1) * nc + (c - col1)] = 1;
    }

    const bool design = ga_->designMode();
    // Moves and scales the painter so that the cell is painted in its own unzoomed units. The text
    // area is passed on when it differs from the cell, as it can for a merge that is partly out of
    // view.
    auto paintOne = [&](int c, int r, const QRect& rect, const QRect& text) {
        p.save();
        p.translate(rect.topLeft());
        p.scale(z, z);
        const QRectF local(0, 0, rect.width() / z, rect.height() / z);
        const QRectF textLocal((text.x() - rect.x()) / z, (text.y() - rect.y()) / z, text.width() / z, text.height() / z);
        paintCellContent(p, m, s, c, r, local, false, text == rect ? nullptr : &textLocal);
        p.restore();
        ++paintedCells_;
    };
    auto markers = [&](int c, int r, const QRect& rect) {
        // A note's red corner shows in design mode. It is drawn after the painter is restored, so
        // it stays 6 pixels wide at any zoom.
        if (!design) return;
        if (!m.note(c, r, s).isEmpty()) {
            QPolygon tri;
            tri << QPoint(rect.right() - 6, rect.top()) << QPoint(rect.right(), rect.top()) << QPoint(rect.right(), rect.top() + 6);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(220, 40, 40));
            p.drawPolygon(tri);
        }
    };

    for (int r = row1; r <= row2; ++r) {
        const int h = qRound(m.rowHeight(r, s) * z);
        // At a small zoom a thin row can round to no pixels at all, and is then skipped like a
        // hidden one.
        if (m.rowHidden(r, s) || h <= 0) continue;
        const int y = yOf(r);
        for (int c = col1; c <= col2; ++c) {
            if (covered[static_cast<size_t>(r - row1) * nc + (c - col1)]) continue;
            const int w = qRound(m.colWidth(c, s) * z);
            if (m.colHidden(c, s) || w <= 0) continue;
            const QRect rect(xOf(c), y, w, h);
            paintOne(c, r, rect, rect);
            if (showGrid_) {
                p.setPen(kGridColor);
                // A QRect's right and bottom are its last pixels inside, so the lines lie within
                // the cell and neighbours do not draw the same edge twice.
                p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
                p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
            }
            markers(c, r, rect);
        }
    }
    for (const auto& mg : merges) {
        const QRect rect = cellRect(mg.col1, mg.row1);
        if (rect.isEmpty()) continue;
        p.fillRect(rect, sheetBack);
        paintOne(mg.col1, mg.row1, rect, textRect(mg.col1, mg.row1));
        if (showGrid_) {
            p.setPen(kGridColor);
            p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        }
        markers(mg.col1, mg.row1, rect);
    }
    // borders last, so that neighbours do not paint over them
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int r = row1; r <= row2; ++r) {
        if (m.rowHidden(r, s)) continue;
        for (int c = col1; c <= col2; ++c) {
            if (covered[static_cast<size_t>(r - row1) * nc + (c - col1)] || m.colHidden(c, s)) continue;
            const Cell* cell = m.cell(c, r, s);
            // A cell with style 0 is passed over here as one without borders, before its style is
            // looked up.
            if (!cell || !cell->style) continue;
            const CellStyle& st = m.styleAt(cell->style);
            if (!(st.border[0] | st.border[1] | st.border[2] | st.border[3])) continue;
            const QRect rect(xOf(c), yOf(r), qRound(m.colWidth(c, s) * z), qRound(m.rowHeight(r, s) * z));
            // A QRectF's right edge lies one past the last pixel: for a cell 80 wide at 0 it is
            // 80, and the half taken off puts the line at 79.5, inside pixel 79.
            paintCellBorders(p, st, QRectF(rect).adjusted(0, 0, -0.5, -0.5));
        }
    }
    for (const auto& mg : merges) {
        const QRect rect = cellRect(mg.col1, mg.row1);
        if (!rect.isEmpty()) paintCellBorders(p, m.style(mg.col1, mg.row1, s), QRectF(rect).adjusted(0, 0, -0.5, -0.5));
    }

    // selection and cursor
    int c1, r1, c2, r2;
    ga_->getSelection(&c1, &r1, &c2, &r2);
    const int sx1 = xOf(c1), sy1 = yOf(r1);
    // The edge just past the selection; a hidden last column adds no width. A column at 100 that
    // is 80 wide gives 180, and the rectangle below ends at pixel 179. The whole selection is
    // drawn in each area and the clip leaves that area's share, which joins up across the fixed
    // border.
    const int sx2 = xOf(c2) + qRound(m.colWidth(c2, s) * z) * (m.colHidden(c2, s) ? 0 : 1);
    const int sy2 = yOf(r2) + qRound(m.rowHeight(r2, s) * z) * (m.rowHidden(r2, s) ? 0 : 1);
    const QRect sel(QPoint(sx1, sy1), QPoint(sx2 - 1, sy2 - 1));
    if (c1 != c2 || r1 != r2) p.fillRect(sel, kSelectionFill);
    const QRect cur = cellRect(ga_->currentCol(), ga_->currentRow());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kCursorColor, 1));
    // A one-pixel outline drawn by drawRect() is a pixel wider and taller than its rectangle,
    // hence the step back.
    p.drawRect(sel.adjusted(0, 0, -1, -1));
    // The current cell's frame is left out when its row or column is hidden.
    if (!cur.isEmpty()) {
        p.setPen(QPen(kCursorColor, 2));
        p.drawRect(cur.adjusted(1, 1, -1, -1));
    }
    p.restore();
}

void SheetWidget::paintHeaders(QPainter& p) {
    const SheetModel& m = ga_->model();
    const int s = ga_->currentSheet();
    const int hw = headerWidth(), hh = headerHeight();
    const QRect vp = viewport()->rect();
    const double z = zoom();
    int c1, r1, c2, r2;
    ga_->getSelection(&c1, &r1, &c2, &r2);
    QFont f = font();
    f.setPixelSize(std::max(8, qRound(12 * z)));
    p.setFont(f);
    // A cell stored in row 0 or column 0 overrides the default header: its value replaces the
    // letters or number, and a visible back colour replaces even the selected colour.
    auto headerCell = [&](int c, int r, const QRect& rect, const QString& fallback, bool selected) {
        const Cell* cell = m.cell(c, r, s);
        QColor back = selected ? kHeaderSelected : kHeaderColor;
        QString text = fallback;
        if (cell) {
            const CellStyle& st = m.styleAt(cell->style);
            if (qAlpha(st.backColor) > 0) back = QColor::fromRgba(st.backColor);
            if (cell->kind != ValueKind::Empty) text = m.cellText(c, r, s);
        }
        p.fillRect(rect, back);
        p.setPen(kHeaderLine);
        p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        p.setPen(QColor(60, 60, 60));
        p.drawText(rect, Qt::AlignCenter, text);
    };
    if (hh > 0) {
        p.save();
        p.setClipRect(QRect(hw, 0, vp.width() - hw, hh));
        p.fillRect(QRect(hw, 0, vp.width() - hw, hh), kHeaderColor);
        const int L = fixedColsCount();
        int first = colAtX(hw + fixedWidth()), last = colAtX(vp.right());
        if (last < 0) last = m.colCount(s);
        std::vector<int> cols;
        for (int c = 1; c <= L; ++c) cols.push_back(c);
        // first is -1 when no column is left to the right of the fixed ones, and then the fixed
        // headers are the ones drawn.
        if (first > 0)
            for (int c = first; c <= last; ++c) cols.push_back(c);
        for (int c : cols) {
            const int w = qRound(m.colWidth(c, s) * z);
            if (m.colHidden(c, s) || w <= 0) continue;
            // The clip is chosen for each header, so that a scrolled one is cut where the fixed
            // ones begin instead of running over them.
            if (c > L) p.setClipRect(QRect(hw + fixedWidth(), 0, vp.width() - hw - fixedWidth(), hh));
            else p.setClipRect(QRect(hw, 0, fixedWidth(), hh));
            headerCell(c, 0, QRect(xOf(c), 0, w, hh), columnLetters(c), c >= c1 && c <= c2);
        }
        p.restore();
    }
    if (hw > 0) {
        p.save();
        p.fillRect(QRect(0, hh, hw, vp.height() - hh), kHeaderColor);
        const int F = fixedRowsCount();
        int first = rowAtY(hh + fixedHeight()), last = rowAtY(vp.bottom());
        if (last < 0) last = m.rowCount(s);
        std::vector<int> rows;
        for (int r = 1; r <= F; ++r) rows.push_back(r);
        if (first > 0)
            for (int r = first; r <= last; ++r) rows.push_back(r);
        for (int r : rows) {
            const int h = qRound(m.rowHeight(r, s) * z);
            if (m.rowHidden(r, s) || h <= 0) continue;
            if (r > F) p.setClipRect(QRect(0, hh + fixedHeight(), hw, vp.height() - hh - fixedHeight()));
            else p.setClipRect(QRect(0, hh, hw, fixedHeight()));
            headerCell(0, r, QRect(0, yOf(r), hw, h), QString::number(r), r >= r1 && r <= r2);
        }
        p.restore();
    }
    // The corner is painted over both header strips, and exists when both are shown.
    if (hw > 0 && hh > 0) {
        p.fillRect(QRect(0, 0, hw, hh), kHeaderColor);
        p.setPen(kHeaderLine);
        p.drawLine(hw - 1, 0, hw - 1, hh - 1);
        p.drawLine(0, hh - 1, hw - 1, hh - 1);
    }
}

// ---------------------------------------------------------------------------------------------
// mouse

int SheetWidget::hitColumnBorder(const QPoint& pos) const {
    // Finds the column whose right edge is within 3 pixels of the pointer, or 0. With column 3
    // ending at 200, a pointer at 202 is already in column 4, so the left edge is tested too and
    // gives 3, or 2 if column 3 is hidden. Past the last column there is no hit.
    if (pos.y() >= headerHeight() || pos.x() < headerWidth()) return 0;
    const int c = colAtX(pos.x());
    if (c <= 0) return 0;
    const QRect r = QRect(xOf(c), 0, qRound(ga_->model().colWidth(c, ga_->currentSheet()) * zoom()), 1);
    if (std::abs(pos.x() - (r.left() + r.width())) <= 3) return c;
    if (std::abs(pos.x() - r.left()) <= 3 && c > 1) {
        int p = c - 1;
        while (p > 0 && ga_->model().colHidden(p, ga_->currentSheet())) --p;
        return p;
    }
    return 0;
}

int SheetWidget::hitRowBorder(const QPoint& pos) const {
    // As hitColumnBorder(), turned to the row header: the row whose lower edge is near, with
    // hidden rows above it skipped.
    if (pos.x() >= headerWidth() || pos.y() < headerHeight()) return 0;
    const int r = rowAtY(pos.y());
    if (r <= 0) return 0;
    const int top = yOf(r), h = qRound(ga_->model().rowHeight(r, ga_->currentSheet()) * zoom());
    if (std::abs(pos.y() - (top + h)) <= 3) return r;
    if (std::abs(pos.y() - top) <= 3 && r > 1) {
        int p = r - 1;
        while (p > 0 && ga_->model().rowHidden(p, ga_->currentSheet())) --p;
        return p;
    }
    return 0;
}

void SheetWidget::mousePressEvent(QMouseEvent* e) {
    // A refused value keeps the editor open, and the click is dropped so that the current cell
    // does not move away from it.
    if (editor_ && !commitEditor()) return;
    viewport()->setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    const int s = ga_->currentSheet();
    const SheetModel& m = ga_->model();
    if (e->button() == Qt::LeftButton) {
        // A press on a border ends here even when the column may not be sized, so it does not
        // select the column instead.
        if (int c = hitColumnBorder(pos)) {
            if (ga_->allowSizeCol(c)) {
                drag_ = Drag::SizeCol;
                dragIndex_ = c;
                dragStart_ = pos.x();
                dragOrigSize_ = m.colWidth(c, s);
            }
            return;
        }
        if (int r = hitRowBorder(pos)) {
            if (ga_->allowSizeRow(r)) {
                drag_ = Drag::SizeRow;
                dragIndex_ = r;
                dragStart_ = pos.y();
                dragOrigSize_ = m.rowHeight(r, s);
            }
            return;
        }
    }
    int col, row;
    if (!cellAt(pos, &col, &row)) return;
    // The corner selects the whole sheet; below, a header selects its full column or row. These
    // start no drag.
    if (col == 0 && row == 0) {
        ga_->setSelection(1, 1, ga_->colCount(s), ga_->rowCount(s));
        return;
    }
    if (row == 0) {
        ga_->setSelection(col, 1, col, ga_->rowCount(s));
        return;
    }
    if (col == 0) {
        ga_->setSelection(1, row, ga_->colCount(s), row);
        return;
    }
    CellRange mg;
    // From here on a click anywhere in a merge counts as one on its anchor, which is where its
    // content and control are looked up.
    if (m.mergeAt(col, row, s, &mg)) {
        col = mg.col1;
        row = mg.row1;
    }
    if (e->button() == Qt::RightButton) {
        int c1, r1, c2, r2;
        ga_->getSelection(&c1, &r1, &c2, &r2);
        // A right click inside the selection keeps it, so that the handler can act on the whole
        // selection; outside it, the clicked cell becomes the current one.
        if (col < c1 || col > c2 || row < r1 || row > r2) ga_->moveToCell(col, row);
        ga_->mouseClick(col, row, true, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    if (e->modifiers() & Qt::ShiftModifier) {
        ga_->extendSelection(col, row);
    } else {
        ga_->moveToCell(col, row);
        drag_ = Drag::Select;
    }
    // the cell's own control
    const QRect rect = cellRect(col, row);
    // The pointer in the cell's unzoomed units, to compare with the button's rectangle and the
    // drop arrow. The size of 1 is filler, as just the corner is used.
    const QRectF local((pos - rect.topLeft()) / zoom(), QSizeF(1, 1));
    const QRectF cellLocal(0, 0, rect.width() / zoom(), rect.height() / zoom());
    switch (m.control(col, row, s)) {
        case kControlButton:
            if (buttonRect(cellLocal).contains(local.topLeft())) {
                // Ends the drag begun above, so that moving the mouse after the button's action
                // does not extend the selection.
                drag_ = Drag::None;
                ga_->clickButton(col, row);
            }
            break;
        case kControlCheck:
            if (!ga_->designMode()) ga_->toggleCheck(col, row);
            break;
        case kControlDrop:
            // The last 14 units at the right count as the arrow; a click elsewhere just selects
            // the cell. startEdit() fails when the cell takes no editor.
            if (local.left() >= cellLocal.width() - 14 && startEdit()) {
                if (auto* combo = qobject_cast<QComboBox*>(editor_)) combo->showPopup();
            }
            break;
        default:
            break;
    }
    // Reported last, after the selection has moved and the cell's control has done its work.
    ga_->mouseClick(col, row, false, e->globalPosition().toPoint());
}

void SheetWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int s = ga_->currentSheet();
    switch (drag_) {
        case Drag::SizeCol:
            // The size is worked out from where the drag began, not from the last move, so
            // rounding does not pile up. From 80 at x 100, a pointer at 130 with zoom 2 gives 80 +
            // 15 = 95. It stops at 0.
            ga_->setColWidth(0, std::max(0, dragOrigSize_ + qRound((pos.x() - dragStart_) / zoom())), dragIndex_, s);
            return;
        case Drag::SizeRow:
            ga_->setRowHeight(0, std::max(0, dragOrigSize_ + qRound((pos.y() - dragStart_) / zoom())), dragIndex_, s);
            return;
        case Drag::Select: {
            int col, row;
            // Headers and the space beyond the sheet leave the selection as it is.
            if (cellAt(pos, &col, &row) && col > 0 && row > 0) {
                if (col != ga_->currentCol() || row != ga_->currentRow()) ga_->extendSelection(col, row);
            }
            return;
        }
        case Drag::None:
            break;
    }
    if (hitColumnBorder(pos)) viewport()->setCursor(Qt::SplitHCursor);
    else if (hitRowBorder(pos)) viewport()->setCursor(Qt::SplitVCursor);
    else viewport()->unsetCursor();
}

void SheetWidget::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

void SheetWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    int col, row;
    if (!cellAt(e->position().toPoint(), &col, &row) || col <= 0 || row <= 0) return;
    // The press before the double click has already made the cell current, with merges resolved,
    // so the current cell is used here and not the one under the pointer. Check cells open an
    // editor in design mode alone.
    const int control = ga_->model().control(ga_->currentCol(), ga_->currentRow(), ga_->currentSheet());
    if (control == kControlButton || (control == kControlCheck && !ga_->designMode())) return;
    startEdit();
}

bool SheetWidget::viewportEvent(QEvent* e) {
    // The viewport has the focus, so its input-method events and queries arrive here and are
    // passed to this class's own handlers.
    if (e->type() == QEvent::InputMethod) {
        inputMethodEvent(static_cast<QInputMethodEvent*>(e));
        return true;
    }
    if (e->type() == QEvent::FocusOut && editor_ && composing_) {
        // the view kept the focus for a composition and loses it: the edit ends as when the editor loses it
        auto* fe = static_cast<QFocusEvent*>(e);
        if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) {
            QPointer<QWidget> ed = editor_;
            // Put off until the focus has settled, then tested again: the editor must be the same
            // one and still composing, and neither the view nor the editor may have the focus.
            QTimer::singleShot(0, this, [this, ed] {
                if (editor_ && editor_ == ed && composing_ && !viewport()->hasFocus() &&
                    !editor_->isAncestorOf(QApplication::focusWidget()))
                    commitEditor();
            });
        }
    }
    if (e->type() == QEvent::InputMethodQuery) {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        for (Qt::InputMethodQuery query : {Qt::ImEnabled, Qt::ImCursorRectangle, Qt::ImFont, Qt::ImCursorPosition, Qt::ImSurroundingText,
                                           Qt::ImCurrentSelection, Qt::ImAnchorPosition, Qt::ImHints})
            if (q->queries() & query) q->setValue(query, inputMethodQuery(query));
        q->accept();
        return true;
    }
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        int col, row;
        if (cellAt(he->pos(), &col, &row) && col > 0 && row > 0) {
            const SheetModel& m = ga_->model();
            QString tip = m.note(col, row, ga_->currentSheet());
            if (ga_->designMode()) {
                // In design mode the names of all ranges that hold the cell follow the note, one
                // to a line.
                for (int i = 0; i < m.nameCount(); ++i) {
                    const NamedRange& n = m.nameAt(i);
                    if (n.sheet == ga_->currentSheet() && col >= n.col1 && col <= n.col2 && row >= n.row1 && row <= n.row2)
                        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + n.name;
                }
            }
            if (!tip.isEmpty()) {
                QToolTip::showText(he->globalPos(), tip, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// ---------------------------------------------------------------------------------------------
// keys

void SheetWidget::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // Focus given to the area moves on to the viewport, whose focus this class tests for input
    // methods and compositions.
    viewport()->setFocus();
}

// Refusing keeps Qt from moving the focus with Tab, so that Tab reaches keyPressEvent() and moves
// the current cell.
bool SheetWidget::focusNextPrevChild(bool) { return false; }

void SheetWidget::keyPressEvent(QKeyEvent* e) {
    if (editor_) {
        QWidget* focus = QApplication::focusWidget();
        const bool editorHadIt = keyToEditor_ || (focus && (focus == editor_ || editor_->isAncestorOf(focus)));
        if (editorHadIt) {
            // the editor did not take the key (Qt hands an ignored key on to the parents): it is
            // the sheet's own and never goes back into the editor
            editingKeyPress(e);
            return;
        }
        // the view kept the focus while an input method composed into the editor: a key it lets
        // through goes on into the editor, once, which takes the focus now
        composing_ = false;
        QPointer<QWidget> ed = editor_;
        ed->setFocus(Qt::OtherFocusReason);
        // Setting the focus can run other code that closes the editor, so the pointer is tested
        // again.
        if (ed) {
            // If the editor ignores the key, Qt brings it back to this method; the flag then sends
            // it to editingKeyPress() instead of into the editor again without end.
            keyToEditor_ = true;
            QCoreApplication::sendEvent(ed, e);
            keyToEditor_ = false;
        }
        e->accept();
        return;
    }
    // A false result means that a handler has used up the key, so the cursor stays where it is.
    if (!ga_->keyDown(e->key(), e->modifiers())) {
        viewport()->update();
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int s = ga_->currentSheet();
    // A page is counted in rows of the default height, not the real ones, and is at least one row.
    const int pageRows = std::max(1, (viewport()->height() - headerHeight()) / std::max(1, qRound(kDefaultRowHeight * zoom())));
    switch (e->key()) {
        case Qt::Key_Left:
            ga_->moveCursor(-1, 0, shift);
            break;
        case Qt::Key_Right:
            ga_->moveCursor(1, 0, shift);
            break;
        case Qt::Key_Up:
            ga_->moveCursor(0, -1, shift);
            break;
        case Qt::Key_Down:
            ga_->moveCursor(0, 1, shift);
            break;
        case Qt::Key_Tab:
            ga_->moveCursor(shift ? -1 : 1, 0, false);
            break;
        case Qt::Key_Backtab:
            ga_->moveCursor(-1, 0, false);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ga_->moveCursor(0, shift ? -1 : 1, false);
            break;
        case Qt::Key_PageDown:
            ga_->moveCursor(0, pageRows, shift);
            break;
        case Qt::Key_PageUp:
            ga_->moveCursor(0, -pageRows, shift);
            break;
        case Qt::Key_Home:
            if (ctrl) ga_->moveToCell(1, 1);
            else ga_->moveToCell(1, ga_->currentRow());
            break;
        case Qt::Key_End:
            if (ctrl) ga_->moveToCell(ga_->colCount(s), ga_->rowCount(s));
            else ga_->moveToCell(ga_->colCount(s), ga_->currentRow());
            break;
        case Qt::Key_F2:
            startEdit();
            break;
        case Qt::Key_Space:
            // Space toggles a check cell outside design mode; in other cells it falls through and
            // starts an edit like any printable key.
            if (ga_->model().control(ga_->currentCol(), ga_->currentRow(), s) == kControlCheck && !ga_->designMode()) {
                ga_->toggleCheck(ga_->currentCol(), ga_->currentRow());
                break;
            }
            [[fallthrough]];
        default: {
            const QString t = e->text();
            if (!ctrl && !(e->modifiers() & Qt::AltModifier) && !t.isEmpty() && t.at(0).isPrint()) startEditWithKey(e);
            else QAbstractScrollArea::keyPressEvent(e);
            break;
        }
    }
    // Brings the current cell into view after a key, even one that has moved nothing.
    ensureVisible(ga_->currentCol(), ga_->currentRow());
}

// A key pressed while a cell is edited that its editor does not take: F2 ends the edit (the cell
// takes what was typed, as Enter does, without moving); any other key is left to the window (its
// shortcuts have had their turn before the editor) and does nothing here.
void SheetWidget::editingKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_F2 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        e->accept();
        // a drop-down keeps what it shows until an item is chosen
        if (qobject_cast<QComboBox*>(editor_)) return;
        commitEditor();
        return;
    }
    e->ignore();
}

// An input method's text, as a grid takes it: a composition or a committed text on a cell that is
// not being edited opens the cell's editor (empty, as a typed key replaces the content) and the
// event goes on into it; a cell that takes no editor ignores it. A composition that opened the
// editor goes on in the view, which hands each step to the editor, until it is committed (or
// given up): only then does the editor take the focus, for a change of focus would end the input
// method's composition after its first key.
void SheetWidget::inputMethodEvent(QInputMethodEvent* e) {
    // True when this step finishes the composition, by committing text or by emptying it. For a
    // word composed as n, then ni, then committed, the first two steps give false and the last
    // gives true.
    const bool ends = !e->commitString().isEmpty() || e->preeditString().isEmpty();
    if (!editor_) {
        if (e->commitString().isEmpty() && e->preeditString().isEmpty()) {
            e->ignore();
            return;
        }
        if (!openEditor(QString(), true, ends)) {
            e->ignore();
            return;
        }
        composing_ = !ends;
    }
    QPointer<QWidget> target = editor_;
    // Sent on as a copy, with the commit string and its replacement range set separately because
    // the constructor takes just the preedit text and attributes.
    QInputMethodEvent copy(e->preeditString(), e->attributes());
    copy.setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
    QCoreApplication::sendEvent(target, &copy);
    if (composing_ && ends) {
        composing_ = false;
        // Tested again because the editor may have been closed while it handled the event.
        if (editor_) editor_->setFocus(Qt::OtherFocusReason);
    }
    e->accept();
}

// Answered for the viewport, which has the focus: places are in its coordinates.
QVariant SheetWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (editor_) {
        QVariant v = editor_->inputMethodQuery(query);
        // The editor answers in its own coordinates; adding its position gives those of the
        // viewport, its parent.
        if (v.userType() == QMetaType::QRect) return v.toRect().translated(editor_->pos());
        if (v.userType() == QMetaType::QRectF) return v.toRectF().translated(editor_->pos());
        return v;
    }
    switch (query) {
        case Qt::ImEnabled:
            // always, as a grid: an input method decides whether it takes a key when the focus
            // comes, not when the current cell moves (a cell that takes no text ignores the text)
            return isEnabled();
        case Qt::ImCursorRectangle:
            return cellRect(ga_->currentCol(), ga_->currentRow());
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
            return QString();
        case Qt::ImHints:
            return int(Qt::ImhNone);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------------------------
// editors

bool SheetWidget::startEdit(const QString& text, bool replace) { return openEditor(text, replace, true); }

bool SheetWidget::startEditWithKey(QKeyEvent* key) {
    const EditorKind kind = ga_->editorKind(ga_->currentCol(), ga_->currentRow());
    // Text and number editors simply start with the typed character. Date and drop-down editors
    // open on the cell's value and are then sent the key itself.
    if (kind != EditorKind::Date && kind != EditorKind::DropDown) return startEdit(key->text(), true);
    if (!startEdit()) return false;
    // typing a date starts with its year; a drop-down's key picks the item it starts
    if (auto* d = qobject_cast<QDateEdit*>(editor_)) d->setSelectedSection(QDateTimeEdit::YearSection);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    // keyPressEvent() has already offered this key to the control, and this flag keeps
    // eventFilter() from offering it a second time. keyToEditor_ stops the key from being handed
    // in again if the editor ignores it.
    handingOnKey_ = true;
    keyToEditor_ = true;
    QCoreApplication::sendEvent(editor_, &copy);
    keyToEditor_ = false;
    handingOnKey_ = false;
    return true;
}

// An edit already open counts as success and is left as it is, with text unused. False means that
// the cell takes no editor.
bool SheetWidget::openEditor(const QString& text, bool replace, bool takeFocus) {
    if (editor_) return true;
    const int col = ga_->currentCol(), row = ga_->currentRow();
    const EditorKind kind = ga_->editorKind(col, row);
    if (kind == EditorKind::None) return false;
    ensureVisible(col, row);
    const QString current = ga_->editText(col, row);
    // For a cell holding 12 and a text of 3, this is 123 without replace and 3 with it.
    const QString initial = replace ? text : current + text;
    QWidget* ed = nullptr;
    switch (kind) {
        case EditorKind::Text: {
            auto* t = new CellTextEditor(viewport());
            t->setPlainText(initial);
            t->moveCursor(QTextCursor::End);
            // a line broken in the editor makes it a line taller
            connect(t->document(), &QTextDocument::blockCountChanged, this, [this, t](int) {
                if (editor_ == t) placeEditor();
            });
            ed = t;
            break;
        }
        case EditorKind::Number: {
            auto* l = new QLineEdit(viewport());
            l->setFrame(false);
            // The pattern also matches unfinished numbers such as a lone minus or 1e, which typing
            // passes through; whether the final text is a number is left to the control at commit.
            l->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]*)?")), l));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setText(initial);
            ed = l;
            break;
        }
        case EditorKind::Date: {
            auto* d = new QDateEdit(viewport());
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            d->setCalendarPopup(true);
            d->setFrame(false);
            // a whole date typed in (or handed back after a refused commit) is the editor's date;
            // otherwise it starts on the cell's date, or on today
            QDate date = QDate::fromString(initial.trimmed(), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid()) date = QDate::fromString(current, QStringLiteral("yyyy-MM-dd"));
            d->setDate(date.isValid() ? date : today());
            ed = d;
            break;
        }
        case EditorKind::DropDown: {
            auto* c = new QComboBox(viewport());
            const QStringList items = ga_->model().dropItems(col, row, ga_->currentSheet());
            c->addItems(items);
            // A value that is not in the list shows the first item. The cell is not changed by
            // this, as activated() answers to a user's choice and not to setCurrentIndex().
            c->setCurrentIndex(std::max(0, static_cast<int>(items.indexOf(current))));
            connect(c, QOverload<int>::of(&QComboBox::activated), this, [this, c](int index) {
                if (editor_ != c) return;
                // The cell is noted and the editor closed first, so that whatever the control does
                // in answer to the choice finds no edit open.
                const int ec = editCol_, er = editRow_;
                closeEditor();
                ga_->selectDropItem(ec, er, index);
            });
            ed = c;
            break;
        }
        case EditorKind::None:
            return false;
    }
    ed->setObjectName(QStringLiteral("CellEditor"));
    editor_ = ed;
    dateTypedSection_ = 0;
    linesBroken_ = false;
    editCol_ = col;
    editRow_ = row;
    ed->installEventFilter(this);
    // Composite editors such as the date editor have child widgets that receive keys and focus
    // themselves, so these are watched as well.
    for (QObject* child : ed->findChildren<QWidget*>()) child->installEventFilter(this);
    ga_->setEditing(true);
    placeEditor();
    ed->show();
    // Without the focus, a composition goes on in the view; inputMethodEvent() gives it to the
    // editor at the end.
    if (takeFocus) ed->setFocus(Qt::OtherFocusReason);
    return true;
}

void SheetWidget::placeEditor() {
    if (!editor_) return;
    QRect r = cellRect(editCol_, editRow_);
    if (r.isEmpty()) {
        editor_->hide();
        return;
    }
    // A narrow or low cell still gets an editor of at least 60 by 20 pixels, less the one-pixel
    // inset below.
    r.setWidth(std::max(r.width(), 60));
    r.setHeight(std::max(r.height(), 20));
    const CellStyle& st = ga_->model().style(editCol_, editRow_, ga_->currentSheet());
    QFont f = styleFont(st);
    f.setPixelSize(std::max(6, qRound(f.pixelSize() * zoom())));
    editor_->setFont(f);
    // the editor is as tall as its lines in the cell's font, below the cell where the row is lower:
    // a text editor scrolled to its cursor in a lower box shows its characters with their tops cut
    if (auto* t = qobject_cast<QPlainTextEdit*>(editor_)) {
        const int lines = std::max(1, t->document()->blockCount());
        // Three lines with a spacing of 16 and a margin of 1 need 50, and 52 with the allowance
        // for the box. The further 2 added next are taken off again by the inset in setGeometry().
        const int needed = qCeil(lines * QFontMetricsF(f).lineSpacing() + 2 * t->document()->documentMargin()) + 2;
        r.setHeight(std::max(r.height(), needed + 2));
    }
    editor_->setGeometry(r.adjusted(1, 1, -1, -1));
}

// True means that no edit is in the way any more, whether or not something was written; false
// means that the value was refused. Callers stop on false, so that the cursor does not leave the
// cell.
bool SheetWidget::commitEditor() {
    if (!editor_) return true;
    QString text;
    if (auto* t = qobject_cast<QPlainTextEdit*>(editor_)) text = t->toPlainText();
    else if (auto* l = qobject_cast<QLineEdit*>(editor_)) text = l->text();
    else if (auto* d = qobject_cast<QDateEdit*>(editor_)) text = d->date().toString(QStringLiteral("yyyy-MM-dd"));
    else if (qobject_cast<QComboBox*>(editor_)) {
        closeEditor();  // a drop-down takes its value only when an item is chosen
        return true;
    }
    const int col = editCol_, row = editRow_;
    // the control's rules decide; an unfit value keeps the editor open
    const int sheet = ga_->currentSheet();
    // Unchanged text is not written at all. The cell is checked first, since the sheet may have
    // shrunk during the edit.
    const bool same = ga_->model().validCell(col, row, sheet) && text == ga_->editText(col, row);
    // Closed before the control is asked, so a commit requested during commitEdit() finds no
    // editor and returns at once. The text and cell were read above for this reason.
    closeEditor();
    if (same) return true;
    if (!ga_->commitEdit(col, row, text)) {
        // the cell cannot take it: the editor opens again with what was typed
        QApplication::beep();
        // openEditor() works on the current cell, so the text is put back just when the current
        // cell is still the edited one.
        if (ga_->currentCol() == col && ga_->currentRow() == row) startEdit(text, true);
        return false;
    }
    return true;
}

void SheetWidget::cancelEditor() { closeEditor(); }

void SheetWidget::closeEditor() {
    if (!editor_) return;
    QWidget* ed = editor_;
    // Cleared before the widget is hidden: hiding it can take its focus away, and the focus
    // handlers must find no edit to commit.
    editor_ = nullptr;
    composing_ = false;
    ed->removeEventFilter(this);
    ed->hide();
    // Deleted later because this often runs inside the editor's own event or signal, which still
    // has to return through it.
    ed->deleteLater();
    ga_->setEditing(false);
    viewport()->setFocus();
    viewport()->update();
}

// Up and Down matter for the number editor, which is left by them; none of these moves extends the
// selection.
void SheetWidget::moveAfterEdit(int key, Qt::KeyboardModifiers mods) {
    const bool shift = mods & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ga_->moveCursor(0, shift ? -1 : 1, false);
            break;
        case Qt::Key_Tab:
            ga_->moveCursor(shift ? -1 : 1, 0, false);
            break;
        case Qt::Key_Backtab:
            ga_->moveCursor(-1, 0, false);
            break;
        case Qt::Key_Up:
            ga_->moveCursor(0, -1, false);
            break;
        case Qt::Key_Down:
            ga_->moveCursor(0, 1, false);
            break;
        default:
            break;
    }
}

bool SheetWidget::eventFilter(QObject* watched, QEvent* e) {
    if (!editor_ || (watched != editor_ && !editor_->isAncestorOf(qobject_cast<QWidget*>(watched))))
        return QAbstractScrollArea::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (!handingOnKey_ && !ga_->keyDown(ke->key(), ke->modifiers())) return true;  // a handler took the key
        const int key = ke->key();
        if (auto* d = qobject_cast<QDateEdit*>(editor_)) {
            // a date typed whole, "2026-12-10": the editor moves on by itself when a part is typed
            // full, so the separator after it has nothing left to end and must not skip the next part
            const QString t = ke->text();
            // Remembers the part a digit was typed into, before the editor handles it. After 2026
            // the editor is on the month while the year is remembered, so the dash is swallowed.
            // After a month of 1 that is not full, the parts are equal and the dash goes through
            // to move on.
            if (t.size() == 1 && t.at(0).isDigit()) dateTypedSection_ = d->currentSection();
            else if (t == QStringLiteral("-") && dateTypedSection_ != QDateTimeEdit::NoSection) {
                const bool movedOn = d->currentSection() != dateTypedSection_;
                // Cleared after one dash, so a second one reaches the editor.
                dateTypedSection_ = QDateTimeEdit::NoSection;
                if (movedOn) return true;
            }
        }
        const bool alt = ke->modifiers() & Qt::AltModifier;
        if (auto* d = qobject_cast<QDateEdit*>(editor_); d && alt && key == Qt::Key_Down && d->calendarPopup()) {
            // Alt+Down opens a date's calendar as it opens a drop-down's list (the spin box would step
            // the day back instead): the calendar opens where a click on its arrow opens it
            QStyleOptionComboBox opt;
            opt.initFrom(d);
            opt.editable = true;
            opt.subControls = QStyle::SC_All;
            const QPoint arrow = d->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, d).center();
            // A made-up left press on the arrow, since the popup is opened through the editor's
            // own mouse handling.
            QMouseEvent press(QEvent::MouseButtonPress, arrow, d->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(d, &press);
            return true;
        }
        if (key == Qt::Key_Escape) {
            // once Enter has broken a line the user has typed on as in a note: Escape ends the
            // edit with what the lines hold (Enter does not leave such a cell), it does not drop them
            if (linesBroken_) commitEditor();
            else cancelEditor();
            return true;
        }
        const bool isCombo = qobject_cast<QComboBox*>(editor_) != nullptr;
        // In an editor other than text, Alt+Enter goes on below and is treated as Enter.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && alt) {
            if (auto* t = qobject_cast<QPlainTextEdit*>(editor_)) {
                t->insertPlainText(QStringLiteral("\n"));
                linesBroken_ = true;
                return true;
            }
        }
        bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // This matches the number editor, not the date editor, whose line edit is a child of it:
        // there Up and Down go on stepping the date.
        if (qobject_cast<QLineEdit*>(editor_) && (key == Qt::Key_Up || key == Qt::Key_Down)) leaves = true;
        // a drop-down keeps Enter for its list; Tab leaves it as it leaves any editor
        if (leaves && (!isCombo || key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
            const Qt::KeyboardModifiers mods = ke->modifiers();
            // The cursor moves on if the value was accepted; if not, the editor is open again on
            // the same cell. Either way the key is used up, as the widget it was meant for has
            // been closed.
            if (commitEditor()) moveAfterEdit(key, mods);
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(e);
        // An editor's own popup or a switch to another window does not end the edit.
        if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) {
            QPointer<QWidget> ed = editor_;
            // The new focus widget is not settled during this event, so the test waits for the
            // event loop. Focus that moved between the editor and its children ends nothing, and
            // comparing with ed protects an editor opened in the meantime.
            QTimer::singleShot(0, this, [this, ed] {
                if (editor_ && editor_ == ed && !editor_->hasFocus() && !editor_->isAncestorOf(QApplication::focusWidget())) commitEditor();
            });
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

void SheetWidget::showDialog(SheetDialog dialog, int col, int row) {
    // The edit is written first, so that the dialog works on the cell's final content; if the
    // value is refused, no dialog opens.
    if (editor_ && !commitEditor()) return;
    switch (dialog) {
        case SheetDialog::CellFormat:
            showCellFormatDialog(ga_, this);
            break;
        case SheetDialog::Names:
            showNamesDialog(ga_, this);
            break;
        case SheetDialog::Formula:
            showFormulaDialog(ga_, col, row, this);
            break;
        case SheetDialog::Find:
            showFindDialog(ga_, this);
            break;
    }
}

}  // namespace veltrane::sheet
