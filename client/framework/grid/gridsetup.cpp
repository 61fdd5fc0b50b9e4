/*
 * Shows a data grid's columns, fonts and row height for editing, and starts its preview or export.
 * GridSetupModel holds the rules and reads or writes the grid directly, keeping no copy; the
 * dialog builds a short-lived model for each action and redraws from it. SetGrid has to come
 * before the window is shown, because the table is filled in showEvent and the handlers do nothing
 * while the grid pointer is null. Changes reach the grid as they are made, so closing with the
 * cancel button does not take them back.
 */
#include "veltrane/framework/grid/gridsetup.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veltrane::framework {

namespace {
// These two texts are state as well as display: toggle compares a cell with kYes to decide which
// way to switch.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

QString fontText(const QFont& f) {
    // A QFont sized in pixels reports a point size of -1, so the size is converted at 96 dpi: 12
    // pixels give 12 * 72 / 96 = 9 points.
    const int size = f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
    return f.family() + QStringLiteral("  ") + QString::number(size);
}
}  // namespace

// Row 0 is the heading and grid column i lands in row i + 1, an offset that toggle takes off
// again. The frozen columns are the leftmost ones, so with frozenCols() at 2 columns 0 and 1 read
// as locked.
std::vector<QStringList> GridSetupModel::rows() const {
    std::vector<QStringList> out;
    out.push_back({QStringLiteral("栏目"), QStringLiteral("是否锁定"), QStringLiteral("是否可见")});
    for (int i = 0; i < grid_.gridColumnCount(); ++i)
        out.push_back({grid_.gridColumnTitle(i), i < grid_.frozenCols() ? kYes : kNo, grid_.gridColumnVisible(i) ? kYes : kNo});
    return out;
}

QString GridSetupModel::titleFontText() const { return fontText(grid_.titleFont()); }

QString GridSetupModel::contentFontText() const { return fontText(grid_.contentFont()); }

// Fits the grid's height to the spin box range of 17 to 100: 0 and 10 both show as 17, 150 shows
// as 100. The grid itself is not changed.
int GridSetupModel::rowHeightBox() const {
    const int h = grid_.gridRowHeight();
    return h != 0 ? std::clamp(h, 17, 100) : 17;
}

// Here x is the table column and y the table row. The current state is read from freshly built
// rows, so it cannot lag behind the grid. An x of 1 switches the lock, other values the
// visibility.
void GridSetupModel::toggle(int x, int y) {
    const int column = y - 1;
    if (y < 1 || column >= grid_.gridColumnCount()) return;  // the heading row, or no column
    const std::vector<QStringList> list = rows();
    const QString cell = list[static_cast<size_t>(y)].value(x);
    const int frozen = grid_.frozenCols();
    if (cell != kYes) {
        if (x == 1) {
            // Locking moves the column to the first place after the frozen block and then widens
            // the block over it. With 2 frozen, column 5 goes to index 2 and the count becomes 3.
            // The min keeps the target on the last column at most.
            grid_.moveGridColumn(column, std::min(frozen, grid_.gridColumnCount() - 1));
            grid_.setFrozenCols(frozen + 1);
        } else {
            grid_.setGridColumnVisible(column, true);
        }
    } else {
        if (x == 1) {
            // Unlocking is the reverse: the column goes to the last frozen place, then the block
            // shrinks past it. With 3 frozen, column 0 goes to index 2 and the count becomes 2, so
            // the other two stay locked.
            grid_.moveGridColumn(column, std::max(frozen - 1, 0));
            grid_.setFrozenCols(frozen - 1);
        } else {
            grid_.setGridColumnVisible(column, false);
        }
    }
}

void GridSetupModel::setRowHeight(int height) {
    // An unchanged height is not written again.
    if (grid_.gridRowHeight() != height) grid_.setGridRowHeight(height);
}

// Turns the chosen filter into an export kind and a file name built from its extension. On false
// the path is left untouched, so callers must test the result before using it.
bool GridSetupModel::exportTarget(int filterIndex, const QString& fileName, GridExportKind* kind, QString* path) {
    QString ext;
    if (!GridExportKindOf(filterIndex, kind, &ext)) return false;
    *path = GridExportFileName(fileName, ext);
    return true;
}

// ---------------------------------------------------------------- the window

Tfrm_gridlmsz::Tfrm_gridlmsz(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_gridlmsz"));
    setWindowTitle(QStringLiteral("栏目设置及打印"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    resize(325, 366);

    auto* lay = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(3);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->setColumnWidth(0, 167);
    StringGrid1->setColumnWidth(1, 64);
    StringGrid1->setColumnWidth(2, 59);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    lay->addWidget(StringGrid1, 1);

    auto* fonts = new QHBoxLayout;
    btnTitleFont = new QPushButton(QStringLiteral("标题字体"), this);
    btnTitleFont->setObjectName(QStringLiteral("btnTitleFont"));
    font_title = new QLabel(this);
    font_title->setObjectName(QStringLiteral("font_title"));
    btnConFont = new QPushButton(QStringLiteral("内容字体"), this);
    btnConFont->setObjectName(QStringLiteral("btnConFont"));
    font_nr = new QLabel(this);
    font_nr->setObjectName(QStringLiteral("font_nr"));
    fonts->addWidget(btnTitleFont);
    fonts->addWidget(font_title, 1);
    lay->addLayout(fonts);
    auto* fonts2 = new QHBoxLayout;
    fonts2->addWidget(btnConFont);
    fonts2->addWidget(font_nr, 1);
    lay->addLayout(fonts2);

    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(new QLabel(QStringLiteral("行高"), this));
    grid_hg = new QSpinBox(this);
    grid_hg->setObjectName(QStringLiteral("grid_hg"));
    grid_hg->setRange(17, 100);
    // Set before valueChanged is connected below, so this starting value never reaches a grid.
    grid_hg->setValue(17);
    heightRow->addWidget(grid_hg);
    heightRow->addStretch();
    lay->addLayout(heightRow);

    auto* buttons = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnAllExport = new QPushButton(QStringLiteral("导出"), this);
    btnAllExport->setObjectName(QStringLiteral("btnAllExport"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnAllExport);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    // The double click is resolved through the table's current cell, not through the signal's own
    // row and column arguments.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            core::Guarded([this] { toggleCell(StringGrid1->currentRow(), StringGrid1->currentColumn()); }));
    connect(btnTitleFont, &QPushButton::clicked, this, core::Guarded([this] { chooseFont(true); }));
    connect(btnConFont, &QPushButton::clicked, this, core::Guarded([this] { chooseFont(false); }));
    connect(grid_hg, &QSpinBox::valueChanged, this, [this](int v) {
        // Applies each step of the spin box at once; the test covers the time before SetGrid.
        if (grid_) GridSetupModel(*grid_).setRowHeight(v);
    });
    connect(btnPrint, &QPushButton::clicked, this, core::Guarded([this] { btnPrintClick(); }));
    connect(btnAllExport, &QPushButton::clicked, this, core::Guarded([this] { btnAllExportClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_gridlmsz::SetGrid(TDBGridEhEx* grid) { grid_ = grid; }

void Tfrm_gridlmsz::showEvent(QShowEvent* e) {
    // Refilled on each show, so changes made to the grid while the window was hidden are picked
    // up.
    fill();
    QDialog::showEvent(e);
}

void Tfrm_gridlmsz::fill() {
    if (!grid_) return;
    GridSetupModel m(*grid_);
    const std::vector<QStringList> rows = m.rows();
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 3; ++c) {
            auto* item = StringGrid1->item(r, c);
            // Items are created once and reused by later fills; the table owns them after setItem.
            if (!item) {
                item = new QTableWidgetItem;
                StringGrid1->setItem(r, c, item);
            }
            item->setText(rows[static_cast<size_t>(r)].value(c));
            if (r == 0) item->setBackground(palette().button());
        }
    font_nr->setText(m.contentFontText());
    font_title->setText(m.titleFontText());
    // Without the blocker, showing the height would write it back: a grid height of 0 would become
    // 17 just by opening the window. Signals resume when the function returns.
    const QSignalBlocker block(grid_hg);
    grid_hg->setValue(m.rowHeightBox());
}

void Tfrm_gridlmsz::toggleCell(int row, int column) {
    if (!grid_) return;
    try {
        // The arguments swap here, since toggle takes the table column first and the row second.
        GridSetupModel(*grid_).toggle(column, row);
    } catch (const std::exception&) {
        // a failed toggle changes nothing and says nothing
    }
    // The whole table is read again because a lock change also reorders columns. The cursor goes
    // back to the same cell position, which may now describe another column.
    fill();
    StringGrid1->setCurrentCell(row, column);
}

void Tfrm_gridlmsz::chooseFont(bool title) {
    if (!grid_) return;
    bool ok = false;
    const QFont start = title ? grid_->titleFont() : grid_->contentFont();
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    // Cancelling the font dialog leaves both the grid and the label as they were.
    if (!ok) return;
    if (title) {
        grid_->setTitleFont(chosen);
        font_title->setText(GridSetupModel(*grid_).titleFontText());
    } else {
        grid_->setContentFont(chosen);
        font_nr->setText(GridSetupModel(*grid_).contentFontText());
    }
}

void Tfrm_gridlmsz::btnPrintClick() {
    // The window is closed first, so it is not in front of the preview.
    accept();
    if (grid_) grid_->PreviewGrid();
}

// The filter index counts from 1. An index without an export kind ends quietly, while a failed
// export is thrown as an error carrying its text.
void Tfrm_gridlmsz::exportTo(const QString& fileName, int filterIndex) {
    if (!grid_) return;
    GridExportKind kind;
    QString path;
    if (!GridSetupModel::exportTarget(filterIndex, fileName, &kind, &path)) return;
    QString error;
    if (!ExportGrid(grid_->table(), kind, path, &error)) throw core::Error(error);
    core::ShowBox(this, QStringLiteral("提示"), QStringLiteral("数据已保存为 ") + path, core::BoxIcon::Information, core::BoxButtons::Ok);
}

void Tfrm_gridlmsz::btnAllExportClick() {
    // the save dialog's filters in the Qt form
    QStringList filters;
    // The filter string alternates description and pattern, parted by bars. Even positions are
    // kept, so "A|*.a|B|*.b" gives A and B, and a last piece without a partner is dropped.
    const QStringList parts = GridExportFilter().split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    QFileDialog dlg(this, QStringLiteral("导出"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    // Preselects the fifth filter; value() gives an empty string if there are fewer.
    dlg.selectNameFilter(filters.value(4));
    accept();
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // The list position is turned into the 1-based index exportTo expects: the first filter gives
    // 1, and a filter that is not found gives -1 + 1 = 0.
    exportTo(dlg.selectedFiles().first(), static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1);
}

}  // namespace veltrane::framework
