#pragma once
// Printing, preview and PDF export of one sheet with Qt print support. Sheet sizes are pixels
// of 1/96 inch; the page set-up of the sheet gives paper, orientation, margins, scale, and the
// title rows repeated at the top and bottom of every page. Hidden rows and columns are not
// printed, cells whose print flag is off print without their content, and the printed area
// ends with the last row and column that hold anything.

#include "veltrane/sheet/sheet_model.h"

#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace veltrane::sheet {

struct PrintPage {
    std::vector<int> topRows;  // repeated title rows
    std::vector<int> bodyRows;
    std::vector<int> bottomRows;  // repeated footer rows
    int colFirst = 1, colLast = 1;
};

class SheetPrinter {
public:
    SheetPrinter(const SheetModel& model, int sheet);

    // Page layout of the sheet's page set-up.
    QPageLayout pageLayout() const;
    // Pages for a printable area of the given size in sheet pixels (scale applied).
    std::vector<PrintPage> paginate(QSizeF area) const;
    std::vector<PrintPage> paginate() const;  // for the sheet's own page layout
    int pageCount() const { return static_cast<int>(paginate().size()); }
    // The used area: last row and column that hold a value, formula, fill, border or merge.
    void usedExtent(int* lastCol, int* lastRow) const;
    // The factor from sheet pixels to the page (scale, and fit to width when asked).
    double sheetScale(QSizeF areaInSheetPixels) const;

    // Paints pages from..to (1-based, clamped; to 0: the last) on a printer or PDF writer.
    bool print(QPagedPaintDevice& device, int dpi, int fromPage = 1, int toPage = 0) const;
    bool exportPdf(const QString& path, int fromPage, int toPage, QString* error) const;
    // Prints on the named printer (empty: the default printer); false when there is none.
    bool printTo(const QString& printerName, QString* error) const;
    // Shows the print preview dialog (modal).
    void preview(QWidget* parent, const QString& printerName) const;

    void renderPage(QPainter& p, const PrintPage& page, double scale, QSizeF areaInSheetPixels) const;

private:
    const SheetModel& m_;
    int sheet_;
};

// Writes every sheet of the workbook as an .xlsx workbook (whatever the file's extension):
// values, formulas with their results, styles, merges, sizes and hidden rows and columns.
bool exportXlsx(const SheetModel& model, const QString& path, QString* error);

}  // namespace veltrane::sheet
