#pragma once
// TDBGridEhEx: the data grid of every list window, a table view over a client dataset with
// frozen columns, column order, visibility, title and content fonts and row height, a title row of
// one or more text lines with captions over groups of columns, footer rows (sums, counts, averages,
// texts), six texts for the printed page header and footer, print and preview (TPrintDBGridEh), and
// a hidden 32x32 square in its top-left corner that opens the column set-up window.

#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/grid/displayformat.h"
#include "veltrane/framework/grid/gridprint.h"
#include "veltrane/framework/grid/gridsetup.h"
#include "veltrane/framework/grid/gridtable.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <map>
#include <set>
#include <memory>

class QTimer;

namespace veltrane::framework {

// The grid's item model: the dataset model, with the field name of each column in the header's
// role FieldNameRole (what the column-width memory reads).
class GridDataModel : public dataset::DataSetModel {
    Q_OBJECT
public:
    static constexpr int FieldNameRole = Qt::UserRole + 20;
    using DataSetModel::DataSetModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Texts "True" / "False" of a text field (as some server views deliver flags) show as a check box;
    // the values of a field with a display format are written by it (FormatDisplayValue: numbers, dates).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The display pattern of a numeric field ("#,##0.00" ...; case of the name ignored).
    void setDisplayFormat(const QString& fieldName, const QString& pattern) { formats_[fieldName.toUpper()] = pattern; }
    QString displayFormat(const QString& fieldName) const {
        auto it = formats_.find(fieldName.toUpper());
        return it == formats_.end() ? QString() : it->second;
    }
    // A text field of two values ("1"/"0" ...) shown as a check box: a click on it or the space key
    // stores the other value; other texts show unticked.
    void setCheckValues(const QString& fieldName, const QString& checked, const QString& unchecked);
    // A field of codes shown by their names (keys[i] as names[i]); a name put in stores its code.
    void setKeyList(const QString& fieldName, const QStringList& keys, const QStringList& names);
    // The text a cell shows: the name of its code, or its text by the display format.
    QString shownText(int row, const dataset::Field& field) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    const std::pair<QString, QString>* checkValues(const dataset::Field* f) const;
    const std::pair<QStringList, QStringList>* keyList(const dataset::Field* f) const;
    std::map<QString, QString> formats_;                               // by upper-cased field name
    std::map<QString, std::pair<QString, QString>> checks_;            // ticked, unticked
    std::map<QString, std::pair<QStringList, QStringList>> keyLists_;  // codes, names
};

// A column the grid does not show unless the window gave it a title: a record key or machine id
// ("AID", "MachID", "ComID", "ProjID", any name ending in "ID", "isDelete", "AuditingTime") or a
// column whose first value is a GUID. The field stays in the dataset; the column set-up can show it.
bool IsKeyColumn(const dataset::Field& field, const QString& firstText = QString());

enum class FooterValueType { None, Sum, Count, Avg, StaticText };

// What a footer cell of a column shows.
struct ColumnFooter {
    FooterValueType type = FooterValueType::None;
    QString text;  // StaticText
};

// The footer value of a column over the shown rows of the dataset: sums and averages of a numeric
// field, the number of rows, or the static text. Sums are written with at most 15 significant
// digits, without exponent.
QString FooterValue(dataset::ClientDataSet& ds, const QString& fieldName, const ColumnFooter& footer);

class TDBGridEhEx;

// The title row of the grid (and of its frozen part). A column whose field belongs to a group has
// its own title in the lower level and the group's caption above it, drawn once across the run of
// adjacent shown columns of that group; the other columns' titles span both levels. The title row
// is as many text lines high as the grid's titleLines() asks (titles wrap).
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    // A group caption as drawn: the fields of its run (left to right) and its rectangle in the
    // header's viewport (the upper level over those columns).
    struct TitleGroup {
        QString caption;
        QStringList fields;
        QRect rect;
    };
    GridHeader(TDBGridEhEx* grid, QWidget* parent);
    QSize sizeHint() const override;
    // The group captions of the shown columns, left to right (a group split by a column of another
    // group or none is drawn as two runs).
    std::vector<TitleGroup> titleGroups() const;
    // Where the column's own title is drawn: the lower level for a grouped column, the whole height
    // for the others.
    QRect titleRect(int logical) const;
    // The height of the group level (one text line); 0 while no column of the grid is grouped.
    int groupLevelHeight() const;
    // The height of a title level of that many text lines.
    int titleLevelHeight(int lines) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    QString groupOf(int logical) const;
    bool anyGroup() const;
    // The run of shown sections of the same group around a section (visual indexes).
    std::pair<int, int> runOf(int logical) const;
    TDBGridEhEx* grid_;
};

class TDBGridEhEx : public QTableView, public GridColumnsAccess {
    Q_OBJECT
public:
    explicit TDBGridEhEx(QWidget* parent = nullptr);
    ~TDBGridEhEx() override;

    // The dataset shown (not owned; nullptr for none).
    void setDataSet(dataset::ClientDataSet* ds);
    dataset::ClientDataSet* dataSet() const { return ds_; }
    GridDataModel* dataModel() const { return model_.get(); }

    // ---- texts of the printed page ----
    QString Left_Head_str;   // header left ("公司:" + company)
    QString bbmc;            // report name, the header's centre
    QString right_Head_str;  // header right ("项目:" + project)
    QString Left_Footer_Str;
    QString Center_Footer_str;
    QString Right_Footer_str;
    QString ctrl_Image_File() const { return imageFile_; }
    // Loads the picture of the corner square at once; raises core::Error when it cannot be read.
    void setCtrl_Image_File(const QString& path);

    // ---- columns (in the grid's column order) ----
    int gridColumnCount() const override;
    QString gridColumnTitle(int column) const override;
    bool gridColumnVisible(int column) const override;
    void setGridColumnVisible(int column, bool visible) override;
    void moveGridColumn(int from, int to) override;
    int frozenCols() const override { return frozen_; }
    void setFrozenCols(int count) override;
    QFont titleFont() const override;
    void setTitleFont(const QFont& font) override;
    QFont contentFont() const override;
    void setContentFont(const QFont& font) override;
    int gridRowHeight() const override;
    void setGridRowHeight(int height) override;
    dataset::Field* gridColumnField(int column) const;
    int gridColumnWidth(int column) const;
    void setGridColumnWidth(int column, int width);
    int gridColumnOf(const QString& fieldName) const;  // -1 when not shown
    // The field of the current column (the column the query menu works on), or nullptr.
    dataset::Field* selectedField() const;

    // ---- column widths kept in "Client.ini" ([DBGRID], form caption + grid name + field) ----
    void SaveColumnWidths(const QString& formCaption) const;
    void LoadColumnWidths(const QString& formCaption);

    // ---- footers ----
    void setFooterRowCount(int count);  // 0 or more footer rows under the grid
    int footerRowCount() const { return footerRows_; }
    void setColumnFooter(const QString& fieldName, const ColumnFooter& footer);
    // ---- the title row ----
    // The columns of these fields are drawn under a common caption (a second title level); an
    // empty list removes the group. Kept by field name over a new dataset or packet.
    void setColumnGroup(const QString& caption, const QStringList& fields);
    QString columnGroup(const QString& fieldName) const;
    bool hasColumnGroups() const { return !groups_.empty(); }
    // The titles are that many text lines high (1 by default); longer titles wrap.
    void setTitleLines(int lines);
    int titleLines() const { return titleLines_; }
    GridHeader* gridHeader() const;
    // ---- display formats: the cells and the sum or average under the column ----
    void setColumnDisplayFormat(const QString& fieldName, const QString& format);
    // ---- pick lists: a cell of the column is edited by choosing one of the values ----
    // ValuesOrTyped: a text not in the list may also be typed into the drop-down; an empty text
    // empties the cell.
    enum class PickListEntry { ValuesOnly, ValuesOrTyped };
    void setColumnPickList(const QString& fieldName, const QStringList& values, PickListEntry entry = PickListEntry::ValuesOnly);
    QStringList columnPickList(const QString& fieldName) const;
    PickListEntry columnPickListEntry(const QString& fieldName) const;
    // ---- check boxes and named codes (see GridDataModel) ----
    void setColumnCheckBox(const QString& fieldName, const QString& checked, const QString& unchecked);
    // The column shows the names of its codes and is edited by picking a name.
    void setColumnKeyList(const QString& fieldName, const QStringList& keys, const QStringList& names);
    // The footer text of a grid column, computed from the dataset now.
    QString footerText(int column) const;
    QWidget* footerBar() const { return footerBar_; }

    // ---- print, preview, set-up ----
    TPrintDBGridEh& printComponent() { return *print_; }
    // Preview and print: raise "没有数据，不能打印！" without an open, non-empty dataset; the six
    // texts become the page header and footer.
    void PreviewGrid();
    void PrintGrid();
    // The same pages as a PDF file (A4, the print component's margins).
    void PrintGridToPdf(const QString& path);
    // The column set-up window, modal, destroyed afterwards.
    void ShowColumnSetup();
    // The grid as printing and export read it.
    const GridTable& table() const { return *table_; }

    // The corner square: shown while the pointer is over it.
    QLabel* cornerImage() const { return corner_; }
    void GridMouseMove(const QPoint& pos);
    void CornerImageClick();

    // The grid's pop-up menu (shown on a right click at the clicked cell), or nullptr.
    QMenu* popupMenu() const { return popupMenu_; }
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // The frozen part (a second view over the same model, in front of the first columns).
    QTableView* frozenView() const { return frozenView_; }

signals:
    void footersChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    friend class GridTableOfGrid;
    void checkPrintable() const;
    void copyTextsToPrint();
    void layoutOverlays();
    void syncFrozenView();
    void scheduleFooters();
    void onDataSetEvent();
    void hideKeyColumns();            // after every reset of the columns
    void titlesChanged();             // the title row's height and drawing
    int logicalOf(int column) const;  // model column of a grid column

    dataset::ClientDataSet* ds_ = nullptr;
    std::unique_ptr<GridDataModel> model_;
    QTableView* frozenView_ = nullptr;
    QLabel* corner_ = nullptr;
    QPointer<QMenu> popupMenu_;
    QWidget* footerBar_ = nullptr;
    std::unique_ptr<TPrintDBGridEh> print_;
    std::unique_ptr<GridTable> table_;
    QString imageFile_;
    int frozen_ = 0;
    int footerRows_ = 0;
    std::map<QString, ColumnFooter> footers_;                          // by field name, case ignored (upper-cased key)
    std::map<QString, QString> formats_;                               // display formats, kept for a new model
    std::map<QString, QStringList> pickLists_;                         // by upper-cased field name
    std::set<QString> typedPickLists_;                                 // upper-cased: PickListEntry::ValuesOrTyped
    std::map<QString, std::pair<QString, QString>> checks_;            // kept for a new model
    std::map<QString, std::pair<QStringList, QStringList>> keyLists_;  // kept for a new model
    std::map<QString, QString> groups_;                                // group caption by upper-cased field name
    int titleLines_ = 1;
    mutable std::map<QString, QString> footerCache_;
    mutable bool footersStale_ = true;
    QTimer* footerTimer_ = nullptr;
    int observer_ = 0;
    QSet<QString> keyHidden_;  // fields (upper case) whose columns the key rule hid
    QSet<int> keySections_;    // and their sections
};

}  // namespace veltrane::framework
