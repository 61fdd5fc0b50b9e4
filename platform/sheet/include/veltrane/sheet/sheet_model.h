#pragma once
// SheetModel: the workbook behind the sheet control, without any widget. Several sheets with
// labels; cells with a value (text or number) or a formula, cell type, date style, input kind,
// note, button / check / drop-down, style, print flag and a free flag; merges; row heights,
// column widths, hidden, fixed and grouped rows and columns; names of cells and ranges that
// follow inserted and deleted rows and columns; page set-up and the workbook password (kept
// only as a salted hash).
//
// Every operation takes (column, row, sheet) in that order, like the control; columns and rows
// count from 1, sheets from 0. Row 0 and column 0 are the header bars: their cells take a text
// and a background colour. Operations outside the sheet do nothing and answer false / empty.

#include "veltrane/sheet/formula.h"
#include "veltrane/sheet/password.h"
#include "veltrane/sheet/types.h"

#include <QHash>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace veltrane::sheet {

// Note, button and drop-down list of a cell (rare, so kept apart from the cell).
struct CellExtra {
    QString note;
    QString buttonCaption;  // ">>" for the pick buttons
    QString buttonText;
    int buttonArg = 0;
    int buttonStyle = 0;
    QStringList dropItems;
    bool operator==(const CellExtra& o) const;
    bool empty() const;
};

struct Cell {
    Cell() = default;
    Cell(const Cell& o);
    Cell& operator=(const Cell& o);
    Cell(Cell&&) noexcept = default;
    Cell& operator=(Cell&&) noexcept = default;

    ValueKind kind = ValueKind::Empty;  // Empty, Number or Text (the value when there is no formula)
    double number = 0;
    QString text;
    uint8_t type = kTypeGeneral;
    uint8_t input = kInputAny;
    uint8_t control = kControlNone;
    bool noPrint = false;  // the cell's content is left out when printing
    int32_t flag = 0;      // free cell flag; the control keeps it and gives it no meaning
    int32_t style = 0;     // index into the workbook's style table
    std::unique_ptr<Formula> formula;
    std::unique_ptr<CellExtra> extra;

    bool isBlank() const;  // no value, no formula, default attributes
    const QString& note() const;
};

struct RowData {
    std::vector<Cell> cells;  // index = column; shorter than the sheet when the rest is empty
    int height = -1;          // -1: the sheet's default
    bool hidden = false;
    uint8_t outline = 0;  // grouping level
};

struct ColData {
    int width = -1;
    bool hidden = false;
};

struct CellRange {
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    bool contains(int c, int r) const { return c >= col1 && c <= col2 && r >= row1 && r <= row2; }
    bool operator==(const CellRange& o) const { return col1 == o.col1 && row1 == o.row1 && col2 == o.col2 && row2 == o.row2; }
};

struct PageSetup {
    int paper = QPageSize::A4;  // QPageSize::PageSizeId
    bool landscape = false;
    double margins[4] = {15, 15, 15, 15};           // left, top, right, bottom in millimetres
    int topTitleFirst = 0, topTitleLast = 0;        // rows repeated at the top of every page
    int bottomTitleFirst = 0, bottomTitleLast = 0;  // rows repeated at the bottom of every page
    int scale = 100;                                // per cent
    bool fitWidth = false;                          // shrink so that all columns fit the page width
    bool centerHorizontally = true;
    bool operator==(const PageSetup& o) const;
};

struct SheetData {
    QString label;
    int rows = 0;
    int cols = 0;
    std::vector<RowData> rowData;  // rows + 1 entries; [0] is the column header bar
    std::vector<ColData> colData;  // cols + 1 entries; [0] is the row header bar
    std::vector<CellRange> merges;
    PageSetup page;
    int fixedRows = 0;
    int fixedColFirst = 0, fixedColLast = 0;
    bool topHeader = true;   // column header bar shown
    bool sideHeader = true;  // row header bar shown
    double zoom = 1.0;
    int defaultRowHeight = kDefaultRowHeight;
    int defaultColWidth = kDefaultColWidth;
};

struct NamedRange {
    QString name;
    int sheet = 0;
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    bool isRange = false;  // defined as a range (else one cell)
};

class SheetModel : public FormulaHost {
public:
    // A workbook of one sheet labelled "Sheet1".
    explicit SheetModel(int rows = 20, int cols = 10);
    SheetModel(const SheetModel& o);
    SheetModel& operator=(const SheetModel& o);
    SheetModel(SheetModel&& o) noexcept;
    SheetModel& operator=(SheetModel&& o) noexcept;
    ~SheetModel() override;

    // --- sheets
    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    int addSheet(const QString& label, int rows, int cols);  // index, -1 when refused
    bool removeSheet(int sheet);                             // the last sheet stays
    QString sheetLabel(int sheet) const override;
    bool setSheetLabel(int sheet, const QString& label);  // false when empty or taken
    int sheetIndex(const QString& label) const override;
    int rowCount(int sheet) const;
    int colCount(int sheet) const;
    bool setRowCount(int sheet, int rows);
    bool setColCount(int sheet, int cols);
    bool validSheet(int sheet) const { return sheet >= 0 && sheet < sheetCount(); }
    bool validCell(int col, int row, int sheet) const;  // inside the sheet (header bars excluded)

    // --- values
    const Cell* cell(int col, int row, int sheet) const;
    Value cellValue(int sheet, int col, int row) const override;  // formula cells: the result
    Value value(int col, int row, int sheet) const { return cellValue(sheet, col, row); }
    QString cellText(int col, int row, int sheet) const;                 // as shown (by cell type and date style)
    double cellNumber(int col, int row, int sheet) const;                // a text that is a number gives it, else 0
    bool setCellText(int col, int row, int sheet, const QString& text);  // drops a formula
    bool setCellNumber(int col, int row, int sheet, double value);       // drops a formula
    bool clearCellValue(int col, int row, int sheet);
    QString formula(int col, int row, int sheet) const;
    bool setFormula(int col, int row, int sheet, const QString& formula);  // empty text removes it
    bool hasFormula(int col, int row, int sheet) const;

    // --- attributes
    int cellType(int col, int row, int sheet) const;
    bool setCellType(int col, int row, int sheet, int type);
    int inputKind(int col, int row, int sheet) const;
    bool setInputKind(int col, int row, int sheet, int kind);
    int dateStyle(int col, int row, int sheet) const;
    bool setDateStyle(int col, int row, int sheet, int style);
    QString note(int col, int row, int sheet) const;
    bool setNote(int col, int row, int sheet, const QString& note);
    bool setButton(int col, int row, int sheet, const QString& caption, int arg = 0, const QString& text = {},
                   int style = 7);  // an empty caption removes the button
    bool setCheckCell(int col, int row, int sheet, bool check);
    bool setDropCell(int col, int row, int sheet, const QStringList& items);  // empty list removes it
    int control(int col, int row, int sheet) const;
    QString buttonCaption(int col, int row, int sheet) const;
    QStringList dropItems(int col, int row, int sheet) const;
    bool printFlag(int col, int row, int sheet) const;  // true: printed
    bool setPrintFlag(int col, int row, int sheet, bool printed);
    int cellFlag(int col, int row, int sheet) const;
    bool setCellFlag(int col, int row, int sheet, int flag);

    const CellStyle& style(int col, int row, int sheet) const;
    bool setStyle(int col, int row, int sheet, const CellStyle& style);
    bool changeStyle(int col, int row, int sheet, const std::function<void(CellStyle&)>& change);
    const CellStyle& styleAt(int index) const { return styles_[index]; }
    int styleCount() const { return static_cast<int>(styles_.size()); }
    int internStyle(const CellStyle& style);

    // --- rows and columns
    int rowHeight(int row, int sheet) const;  // row 0: the column header bar
    bool setRowHeight(int row, int sheet, int height);
    int colWidth(int col, int sheet) const;  // col 0: the row header bar
    bool setColWidth(int col, int sheet, int width);
    bool rowHidden(int row, int sheet) const;
    bool setRowsHidden(int first, int last, int sheet, bool hidden);
    bool colHidden(int col, int sheet) const;
    bool setColsHidden(int first, int last, int sheet, bool hidden);
    int rowOutline(int row, int sheet) const;
    bool groupRows(int first, int last, int sheet);    // one level deeper
    bool ungroupRows(int first, int last, int sheet);  // one level up
    int fixedRows(int sheet) const;
    bool setFixedRows(int sheet, int lastRow);  // rows 1..lastRow; 0 or -1 releases
    void fixedCols(int sheet, int* first, int* last) const;
    bool setFixedCols(int sheet, int first, int last);  // -1 releases

    // Inserted rows take the formats (style, type, input kind, controls, height) of the row
    // above, or of the row they push down when inserted at row 1; never its value, formula or note.
    bool insertRows(int row, int count, int sheet);
    bool deleteRows(int row, int count, int sheet);
    bool insertCols(int col, int count, int sheet);
    bool deleteCols(int col, int count, int sheet);

    // --- merges
    bool merge(int col1, int row1, int col2, int row2, int sheet);   // refused when it cuts another merge
    int unmerge(int col1, int row1, int col2, int row2, int sheet);  // splits every merge met; count
    bool mergeAt(int col, int row, int sheet, CellRange* range) const;
    const std::vector<CellRange>& merges(int sheet) const;

    // --- names (compared without regard to case)
    bool defineName(const QString& name, int col, int row, int sheet);
    bool defineRangeName(const QString& name, int col1, int row1, int col2, int row2, int sheet);
    bool removeName(const QString& name);
    const NamedRange* findName(const QString& name) const;
    int nameCount() const { return static_cast<int>(names_.size()); }
    const NamedRange& nameAt(int index) const { return names_[index]; }
    QString nameReference(const NamedRange& n) const;  // "label!$B$5" or "label!$B$5:$C$9"

    // --- clearing
    bool clearArea(int col1, int row1, int col2, int row2, int sheet, int mode);

    // --- calculation: formulas are recalculated whenever a result is read after a change
    void recalculate() const;
    bool needsRecalculation() const { return dirty_; }

    // --- page set-up and view state kept with the workbook
    const PageSetup& page(int sheet) const;
    bool setPage(int sheet, const PageSetup& page);
    const SheetData& sheet(int sheet) const { return sheets_[sheet]; }
    bool setTopHeader(int sheet, bool shown);
    bool setSideHeader(int sheet, bool shown);
    bool setZoom(int sheet, double zoom);
    bool setDefaultSizes(int sheet, int rowHeight, int colWidth);

    // --- workbook password (kept as a salted hash; an empty password removes it)
    void setPassword(const std::string& password);
    bool hasPassword() const { return !passwordHash_.hash.isEmpty(); }
    bool checkPassword(const std::string& password) const;
    const PasswordHash& passwordHash() const { return passwordHash_; }
    void setPasswordHash(const PasswordHash& h) { passwordHash_ = h; }

    // --- palettes of the control's colour and font indexes
    int colorIndex(QRgb rgb, bool add);
    QRgb colorAt(int index) const;
    int fontIndex(const QString& font, bool add);
    QString fontAt(int index) const;

    // Counts every change; views redraw when it moves. layoutRevision moves with sizes.
    uint64_t revision() const { return revision_; }
    uint64_t layoutRevision() const { return layoutRevision_; }

    // Gives every cell of the rectangle (bounded by the used part of the sheet) to fn.
    void rangeValues(int sheet, int col1, int row1, int col2, int row2, const std::function<bool(const Value&)>& fn) const override;

    // Raw access for readers and writers of files.
    Cell* mutableCell(int col, int row, int sheet);
    SheetData& mutableSheet(int sheet) { return sheets_[sheet]; }
    void touch(bool layout = false) const;
    void rebuildNameIndex();
    std::vector<CellStyle>& mutableStyles() { return styles_; }
    void setNamesRaw(std::vector<NamedRange> names);
    bool setFormulaRaw(int col, int row, int sheet, const QString& formula, const Value* cached);

private:
    std::vector<SheetData> sheets_;
    std::vector<NamedRange> names_;
    QHash<QString, int> nameIndex_;
    std::vector<CellStyle> styles_;
    struct StyleHash {
        size_t operator()(const CellStyle& s) const { return hashStyle(s); }
    };
    std::unordered_map<CellStyle, int, StyleHash> styleIndex_;
    PasswordHash passwordHash_;
    std::vector<QRgb> colors_;
    QStringList fonts_;
    mutable bool dirty_ = false;
    mutable bool calculating_ = false;
    mutable uint64_t revision_ = 0;
    mutable uint64_t layoutRevision_ = 0;

    RowData* rowAt(int row, int sheet);
    const RowData* rowAt(int row, int sheet) const;
    Cell* editCell(int col, int row, int sheet);  // creates; header bars allowed
    void adjustAfterShift(int sheet, bool rows, const Shift& shift);
    void ensureCalculated() const;
    QString formatValue(const Cell& c, const Value& v) const;
};

// Days since 1899-12-30 (the date-time numbers of the datasets) and back.
double dateToNumber(int year, int month, int day);
bool numberToDate(double v, int* year, int* month, int* day);
// "yyyy-mm-dd", "yyyy/m/d", "yyyy.m.d" (with an optional time "hh:mm[:ss]") to a date number.
bool parseDateText(const QString& text, double* out);

}  // namespace veltrane::sheet
