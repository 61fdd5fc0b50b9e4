#pragma once
// SheetWidget: the view of a TCellGA. It paints only the rows and columns in view (with the
// header bars, zoom and fixed panes), opens the editor a cell's input kind and type call for,
// draws and works button, check and drop-down cells, and hands mouse, key and sizing events to
// the control, whose rules decide. All state lives in the control.

#include "veltrane/sheet/tcellga.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <vector>

namespace veltrane::sheet {

class SheetWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit SheetWidget(TCellGA* control, QWidget* parent = nullptr);
    ~SheetWidget() override;

    TCellGA* control() const { return ga_; }

    // Geometry in viewport pixels. cellRect covers the whole merged area of an anchor cell and
    // is empty for hidden cells; cellAt answers column 0 / row 0 on the header bars.
    QRect cellRect(int col, int row) const;
    // Where the text of a cell is laid out: its cellRect, but for a merged area only the part of it
    // in view, so that the centred title of a merged row wider than the window stays on screen.
    QRect textRect(int col, int row) const;
    bool cellAt(const QPoint& pos, int* col, int* row) const;
    // The text drawn in a cell as it is laid out now (a number too wide for its cell shows as '#').
    QString shownText(int col, int row) const;
    // The font that cell's text is drawn in (a figure that fits whole only in a smaller font gets it).
    QFont shownFont(int col, int row) const;
    void ensureVisible(int col, int row);

    // Editing
    bool isEditing() const { return editor_ != nullptr; }
    QWidget* editor() const { return editor_; }
    // Opens the editor of the current cell; with text, the editor starts with it instead of the
    // cell's content (typing into a cell).
    bool startEdit(const QString& text = QString(), bool replace = false);
    // Opens the editor of the current cell for a typed key and hands the key to it, so that every
    // key typed reaches the cell (a date or drop-down editor takes it as it takes the next ones).
    bool startEditWithKey(QKeyEvent* key);
    bool commitEditor();
    void cancelEditor();

    void setShowGrid(bool on);
    bool showGrid() const { return showGrid_; }

    // How many cells the last paint drew (only those in view are painted).
    int lastPaintedCells() const { return paintedCells_; }

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Tab and Shift+Tab move between cells: they never take the focus out of the sheet.
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    QRectF shownTextRect(int col, int row) const;
    void editingKeyPress(QKeyEvent* e);
    TCellGA* ga_;
    QPointer<TCellGA> gaAlive_;
    QPointer<QWidget> editor_;
    int editCol_ = 0, editRow_ = 0;
    // An input method's first composition opened the editor: the focus stays on the view until the
    // composition is committed (moving it would make the input method drop or commit it half done),
    // and the composition is handed on to the editor.
    bool composing_ = false;
    bool handingOnKey_ = false;  // a key the view took goes on into the editor it opened
    bool keyToEditor_ = false;   // the view is handing a key to the editor: one it ignores comes back
    bool linesBroken_ = false;   // Enter or Alt+Enter broke a line in the open text editor
    int dateTypedSection_ = 0;   // the part of a date editor the last digit was typed into
    bool showGrid_ = true;
    int paintedCells_ = 0;
    bool scrollBarsPending_ = false;

    // layout cache: positions of rows and columns in sheet pixels (zoom 1), hidden ones 0 wide
    mutable std::vector<int> rowPos_, colPos_;
    mutable uint64_t layoutRevision_ = ~0ULL;
    mutable int layoutSheet_ = -1;

    enum class Drag { None, Select, SizeCol, SizeRow };
    Drag drag_ = Drag::None;
    int dragIndex_ = 0;
    int dragStart_ = 0;
    int dragOrigSize_ = 0;

    void ensureLayout() const;
    double zoom() const;
    int headerWidth() const;
    int headerHeight() const;
    int fixedRowsCount() const;
    int fixedColsCount() const;
    int fixedHeight() const;
    int fixedWidth() const;
    int xOf(int col) const;  // viewport x of a column's left edge
    int yOf(int row) const;
    int colAtX(int x) const;  // 0 on the header, -1 outside
    int rowAtY(int y) const;
    void updateScrollBars();
    void onChanged();
    void onSheetChanged();
    void onSelectionChanged(int col, int row);
    void paintRegion(QPainter& p, const QRect& clip, int row1, int row2, int col1, int col2);
    void paintHeaders(QPainter& p);
    int hitColumnBorder(const QPoint& pos) const;
    int hitRowBorder(const QPoint& pos) const;
    bool openEditor(const QString& text, bool replace, bool takeFocus);
    void placeEditor();
    void closeEditor();
    void showDialog(SheetDialog dialog, int col, int row);
    void moveAfterEdit(int key, Qt::KeyboardModifiers mods);
};

}  // namespace veltrane::sheet
