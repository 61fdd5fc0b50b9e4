#pragma once
// The column set-up window "栏目设置及打印" (Tfrm_gridlmsz): freezes and hides a grid's columns,
// sets its title and content fonts and its row height, previews and exports the grid. It changes
// the grid in memory only.

#include "veltrane/framework/grid/gridexport.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace veltrane::framework {

class TDBGridEhEx;

// What the set-up window changes in a grid. Columns are counted in the grid's column order.
class GridColumnsAccess {
public:
    virtual ~GridColumnsAccess() = default;
    virtual int gridColumnCount() const = 0;
    virtual QString gridColumnTitle(int column) const = 0;
    virtual bool gridColumnVisible(int column) const = 0;
    virtual void setGridColumnVisible(int column, bool visible) = 0;
    // Moves the column to another place in the column order.
    virtual void moveGridColumn(int from, int to) = 0;
    virtual int frozenCols() const = 0;
    virtual void setFrozenCols(int count) = 0;
    virtual QFont titleFont() const = 0;
    virtual void setTitleFont(const QFont& font) = 0;
    virtual QFont contentFont() const = 0;
    virtual void setContentFont(const QFont& font) = 0;
    virtual int gridRowHeight() const = 0;
    virtual void setGridRowHeight(int height) = 0;
};

// The window's rules without widgets.
class GridSetupModel {
public:
    explicit GridSetupModel(GridColumnsAccess& grid) : grid_(grid) {}

    // The column list: a heading row "栏目", "是否锁定", "是否可见", then per grid column its title,
    // "是"/"否" locked (frozen) and "是"/"否" visible.
    std::vector<QStringList> rows() const;
    QString titleFontText() const;  // name, two blanks, size
    QString contentFontText() const;
    int rowHeightBox() const;  // the grid's row height, or 17 when that is 0

    // A double-click on column x (0 caption, 1 locked, 2 visible) of list row y (1 = first grid
    // column): locks or unlocks, shows or hides the column. Does nothing on the heading row or a
    // row without a column.
    void toggle(int x, int y);
    void setRowHeight(int height);  // the spin box (17..100)

    // Export: the file name and kind for a filter index; false when the index is not 1-5.
    static bool exportTarget(int filterIndex, const QString& fileName, GridExportKind* kind, QString* path);

private:
    GridColumnsAccess& grid_;
};

class Tfrm_gridlmsz : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_gridlmsz(QWidget* parent = nullptr);
    // Binds the window to the grid; call before showing it.
    void SetGrid(TDBGridEhEx* grid);
    TDBGridEhEx* grid() const { return grid_; }

    QTableWidget* StringGrid1 = nullptr;
    QPushButton* btnTitleFont = nullptr;
    QLabel* font_title = nullptr;
    QPushButton* btnConFont = nullptr;
    QLabel* font_nr = nullptr;
    QSpinBox* grid_hg = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnAllExport = nullptr;
    QPushButton* btnCancel = nullptr;

    // Fills the list from the grid (FormShow).
    void fill();
    // Exports to the file with the filter index, as the save dialog would hand them over; shows the
    // notice "数据已保存为 " + file name.
    void exportTo(const QString& fileName, int filterIndex);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void toggleCell(int row, int column);
    void chooseFont(bool title);
    void btnPrintClick();
    void btnAllExportClick();
    TDBGridEhEx* grid_ = nullptr;
};

}  // namespace veltrane::framework
