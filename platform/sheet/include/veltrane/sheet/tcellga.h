#pragma once
// TCellGA: the sheet control of every sheet window. It holds the workbook (SheetModel), the
// view state (current sheet, cursor, selection, switches), offers the control operations the
// sheet framework calls (each noted with its dispatch number), the marker operations that turn
// a template's field-name row into record rows, the editing rules the widget follows, and the
// control's events. It has no widget: SheetWidget shows it, and tests drive it without a display.

#include "veltrane/sheet/sheet_model.h"
#include "veltrane/sheet/template_file.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::sheet {

// Argument of OnKeyDown: a handler sets key to 0 to drop the key.
struct KeyDownArgs {
    int key = 0;  // Qt::Key
    Qt::KeyboardModifiers modifiers;
};

// The editor a cell gets.
enum class EditorKind {
    None,      // read-only, check cells (they toggle), or outside the sheet
    Text,      // multi-line text
    Number,    // numeric input kinds
    Date,      // cells of the date type
    DropDown,  // drop-down cells
};

// Dialogs the control opens through its view.
enum class SheetDialog { CellFormat = 290, Names = 381, Formula = 271, Find = 1 };

class TCellGA : public QObject {
    Q_OBJECT
public:
    explicit TCellGA(QObject* parent = nullptr);
    ~TCellGA() override;

    SheetModel& model() { return model_; }
    const SheetModel& model() const { return model_; }
    // Replaces the workbook (cursor to A1 of its first sheet).
    void setModel(SheetModel model, int currentSheet = 0);

    // ---- marker positions, valid after LocateMarkers (0 when a marker is missing)
    int markerSheet = 0;
    int fieldBeginCol = 0;
    int fieldRow = 0;
    int fieldEndCol = 0;
    int recordEndCol = 0;
    int recordEndRow = 0;
    int lastRecordRow = 0;

    // ---- marker operations
    void LocateMarkers();
    void FillRecordRows();
    QString RebaseSheetReferences(const QString& formula, int row) const;
    void ExpandRecordRows();
    void SetRangeRowSetting(int height);
    void WriteCellByMarker(const QString& name, int row, const QVariant& value, int asNumber);

    // ---- files
    OpenResult openFile(const QString& path, const std::string& password);  // 130
    OpenResult openBytes(const QByteArray& workbook, const std::string& password);
    // Opens a stored template (scrambled bytes).
    OpenResult openTemplateBytes(const QByteArray& stored, const std::string& password);
    bool saveFile(const QString& path, WorkbookKind kind = WorkbookKind::Copy);  // 131
    QString lastError() const { return lastError_; }
    void setFilePassword(const std::string& password);  // 459
    void settle();                                      // 267

    // ---- export and print
    bool exportExcelFile(const QString& path);                                     // 129
    bool exportPdfFile(const QString& path, int sheet, int fromPage, int toPage);  // 448
    int pageCount(int sheet) const;                                                // 455
    bool printSheet(int showDialog, int sheet);                                    // 132
    bool printPreview(int mode, int sheet);                                        // 133
    void setPrinter(const QString& name);                                          // 143
    QString printerName() const { return printerName_; }
    void setPrintTopTitle(int first, int last);     // 148
    void setPrintBottomTitle(int first, int last);  // 149
    void setOption(int option);                     // 521
    bool hasOption(int option) const { return options_.contains(option); }

    // ---- cursor and selection
    int currentSheet() const { return sheet_; }  // 111
    void setCurrentSheet(int sheet);
    int currentCol() const { return col_; }                               // 107
    int currentRow() const { return row_; }                               // 108
    void getSelection(int* col1, int* row1, int* col2, int* row2) const;  // 116
    void setSelection(int col1, int row1, int col2, int row2);
    void moveToCell(int col, int row);  // 109
    // Moves the cursor by steps, over hidden rows and columns and merged cells; with extend the
    // selection grows from its anchor.
    void moveCursor(int dCol, int dRow, bool extend);
    // Grows the selection from its anchor to the cell (a drag or shift-click).
    void extendSelection(int col, int row);

    // Changes applied to every cell of the selection (the format tools of the designer and of
    // the cell format dialog).
    void changeSelectionStyle(const std::function<void(CellStyle&)>& change);
    void setSelectionType(int type);
    void setSelectionInput(int kind);
    // Borders of the selection: 0 none, 1 every cell's four sides, 2 the outline, 3 the bottom of
    // every cell.
    void setSelectionBorders(int mode, int style = kBorderThin);

    int rowCount(int sheet) const { return model_.rowCount(sheet); }  // 40
    int colCount(int sheet) const { return model_.colCount(sheet); }  // 38
    int sheetCount() const { return model_.sheetCount(); }

    // ---- names
    bool findCellName(const QString& name, int* col, int* row, int* sheet) const;                           // 386
    bool findRangeName(const QString& name, int* col1, int* row1, int* col2, int* row2, int* sheet) const;  // 387
    bool defineName(const QString& name, int col, int row, int sheet);                                      // 382
    int nameCount() const { return model_.nameCount(); }                                                    // 394
    bool nameByIndex(int index, QString* name, QString* extra) const;                                       // 391

    // ---- cells
    QString getCellString(int col, int row, int sheet) const;                 // 49
    void setCellString(int col, int row, int sheet, const QString& text);     // 47, 264
    double getCellDouble(int col, int row, int sheet) const;                  // 50
    void setCellDouble(int col, int row, int sheet, double value);            // 48, 263
    int getCellType(int col, int row, int sheet) const;                       // 57
    void setCellType(int col, int row, int sheet, int type);                  // 56
    void setCellDateStyle(int col, int row, int sheet, int style);            // 68
    int getCellInput(int col, int row, int sheet) const;                      // 89
    void setCellInput(int col, int row, int sheet, int kind);                 // 88
    QString getFormula(int col, int row, int sheet) const;                    // 327
    void setFormula(int col, int row, int sheet, const QString& formula);     // 335
    QString sheetLabel(int sheet) const { return model_.sheetLabel(sheet); }  // 247
    QString getCellNote(int col, int row, int sheet) const;                   // 227
    void setCellNote(int col, int row, int sheet, const QString& note);       // 226
    void setCellButton(int col, int row, int sheet, const QString& caption, int arg, const QString& text,
                       int style);  // 187
    void setCheckCell(int col, int row, int sheet, bool check);
    void setDropCell(int col, int row, int sheet, const QStringList& items);

    // ---- rows and columns
    void insertRows(int row, int count, int sheet);  // 42
    void deleteRows(int row, int count, int sheet);  // 44
    void insertCols(int col, int count, int sheet);  // 41
    void deleteCols(int col, int count, int sheet);  // 43
    // Heights and widths are pixels at zoom 1 in both modes.
    int getRowHeight(int mode, int row, int sheet) const;         // 99
    int getRowHeight(int row) const;                              // 102
    void setRowHeight(int mode, int height, int row, int sheet);  // 97
    int getColWidth(int mode, int col, int sheet) const;          // 100
    void setColWidth(int mode, int width, int col, int sheet);    // 98
    void hideRows(int first, int last);                           // 321
    void showRows(int first, int last);                           // 322
    void hideCols(int first, int last);                           // 323
    void showCols(int first, int last);                           // 324
    void setFixedRows(int first, int last);                       // 257 (1, last row)
    void setFixedCols(int first, int last);                       // 255 (-1 releases)

    // ---- formats
    void setCellBackColor(int col, int row, int sheet, int colorIndex);  // 76
    void setCellTextColor(int col, int row, int sheet, int colorIndex);
    int findColorIndex(QRgb rgb, int add);                                                  // 168
    int findFontIndex(const QString& font, int add);                                        // 166
    void setCellFont(int col, int row, int sheet, int fontIndex);                           // 78
    void setCellFontSize(int col, int row, int sheet, int size);                            // 82
    int getCellAlign(int col, int row, int sheet) const;                                    // 53
    void setCellAlign(int col, int row, int sheet, int align);                              // 52
    void setCellTextStyle(int col, int row, int sheet, int style);                          // 54
    bool mergeCells(int col1, int row1, int col2, int row2);                                // 124
    int getMergeRange(int col, int row, int* col1, int* row1, int* col2, int* row2) const;  // 126
    void unmergeCells(int col1, int row1, int col2, int row2);                              // 125
    void setCellBorder(int col, int row, int sheet, int side, int style);                   // 84
    void clearBorders(int col1, int row1, int col2, int row2, int mode);                    // 262
    void clearArea(int col1, int row1, int col2, int row2, int sheet, int mode);            // 467
    void setCellStyleValue(int col, int row, int sheet, int value);                         // 74
    void setCellFlag(int col, int row, int sheet, int flag);                                // 366
    int queryBeforePaste(int col, int row, int sheet) const;                                // 195: 0 allows

    // ---- calculation and display
    void recalculate(int sheet);  // 120
    void recalculateAll();        // 119
    void redraw();                // 265
    void refresh();               // 164
    void endEdit();               // 347
    // The column header bar (row 0) and the row header bar (column 0).
    bool topHeaderShown(int sheet) const;                           // 235
    bool sideHeaderShown(int sheet) const;                          // 237
    void showTopHeader(int flag, int sheet);                        // 234
    void showSideHeader(int flag, int sheet);                       // 236
    double getZoom(int sheet) const;                                // 319
    void setZoom(int sheet, double factor);                         // 275
    void openDialog(SheetDialog dialog, int col = 0, int row = 0);  // 290, 381, 271
    // The next cell after (col, row) of the sheet whose shown text contains text (row by row,
    // from the top again after the end); false when no cell has it. The find dialog uses it.
    bool findText(const QString& text, int sheet, int* col, int* row) const;
    void keepSheet(int flag);  // 161
    void restoreSheet();       // 156

    // View options and properties set by number. Kept; boolean 2 is the design mode (layout,
    // read-only cells and formulas editable), boolean 13 protects formulas (a formula cell shows
    // its result in the editor), integer 9 is the grid background and 10 the colour around the
    // sheet. The others have no visible effect.
    void setViewOption(int id, const std::vector<int>& args);  // 115, 484, 240, ...
    std::vector<int> viewOption(int id) const;
    void setBoolProperty(int id, bool value);
    bool boolProperty(int id) const;
    void setIntProperty(int id, int value);
    int intProperty(int id, int def = 0) const;
    bool designMode() const { return boolProperty(2); }
    void setDesignMode(bool on) { setBoolProperty(2, on); }

    // ---- editing rules the widget follows
    bool canEdit(int col, int row) const;  // on the current sheet
    EditorKind editorKind(int col, int row) const;
    QString editText(int col, int row) const;
    // Stores what the user typed by input kind and cell type; false (and nothing stored) when
    // the cell cannot take it. Fires OnChangeCell when the value changed.
    bool commitEdit(int col, int row, const QString& text);
    bool toggleCheck(int col, int row);                // fires OnCheckCellChanged
    bool selectDropItem(int col, int row, int index);  // fires OnDropCellSelected
    bool clickButton(int col, int row);                // fires OnButtonCellClicked
    bool allowSizeCol(int col);                        // asks OnAllowSizeCol
    bool allowSizeRow(int row);                        // asks OnAllowSizeRow
    // Fires OnKeyDown; returns false when a handler dropped the key, else runs the control's own
    // handling of the key (Delete / Backspace clear the editable cells of the selection).
    bool keyDown(int key, Qt::KeyboardModifiers modifiers);
    void mouseClick(int col, int row, bool right, QPoint globalPos);
    // The view reports whether its cell editor is open.
    void setEditing(bool editing) { editing_ = editing; }
    bool editing() const { return editing_; }
    // Puts text into the open cell editor (for instance a line break).
    void insertIntoEditor(const QString& text);

    // The widget that shows the control (parent of dialogs).
    void setView(QWidget* view) { view_ = view; }
    QWidget* view() const { return view_; }

signals:
    void OnKeyDown(veltrane::sheet::KeyDownArgs* args);
    void OnChangeCell(int col, int row);
    void OnCheckCellChanged(int col, int row);
    void OnDropCellSelected(int col, int row);
    void OnButtonCellClicked(int col, int row);
    void OnSelChanged(int col, int row, int oldCol, int oldRow);
    void OnAllowSizeCol(int col, bool* allow);
    void OnAllowSizeRow(int row, bool* allow);
    void OnMouseLClick(int col, int row);
    void OnMouseRClick(int col, int row, QPoint globalPos);

    // to the view
    void changed();
    void endEditRequested();
    void editorInsertRequested(const QString& text);
    void dialogRequested(veltrane::sheet::SheetDialog dialog, int col, int row);
    void currentSheetChanged(int sheet);

private:
    SheetModel model_;
    std::optional<SheetModel> kept_;
    int sheet_ = 0;
    int col_ = 1, row_ = 1;
    int anchorCol_ = 1, anchorRow_ = 1;
    int selCol1_ = 1, selRow1_ = 1, selCol2_ = 1, selRow2_ = 1;
    QString lastError_;
    QString printerName_;
    QSet<int> options_;
    std::map<int, std::vector<int>> viewOptions_;
    std::map<int, bool> boolProps_;
    std::map<int, int> intProps_;
    bool editing_ = false;
    QPointer<QWidget> view_;

    void setCursor(int col, int row, bool extend);
    void clampCursor();
    void homeCursor();  // the first visible cell
    void notify();
    void applyOpened(SheetModel&& m, const OpenResult& r);
};

}  // namespace veltrane::sheet

Q_DECLARE_METATYPE(veltrane::sheet::KeyDownArgs*)
