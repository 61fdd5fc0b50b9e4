/*
 * Splits one sheet of a model into printed pages and draws them on a PDF file, a printer or a
 * preview. Sheet sizes are taken as 96 units to the inch: print() measures the device's paintable
 * area in that unit, has paginate() cut the sheet into column bands and row groups, and passes the
 * requested pages to renderPage() with the factor from sheetScale(). The same area must reach all
 * three, or page breaks and drawing would not agree. exportPdf(), printTo() and preview() set the
 * page layout on the device first, because print() reads it back from there.
 */
#include "veltrane/sheet/sheet_printer.h"

#include "cell_painter.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <map>

namespace veltrane::sheet {

SheetPrinter::SheetPrinter(const SheetModel& model, int sheet) : m_(model), sheet_(sheet) {}

// An unknown paper id falls back to A4. The four margins are millimetres in Qt's order left, top,
// right, bottom, and with the minimum margins at zero they may go down to nothing.
QPageLayout SheetPrinter::pageLayout() const {
    const PageSetup& ps = m_.page(sheet_);
    QPageSize size(static_cast<QPageSize::PageSizeId>(ps.paper));
    if (!size.isValid()) size = QPageSize(QPageSize::A4);
    QMarginsF margins(ps.margins[0], ps.margins[1], ps.margins[2], ps.margins[3]);
    QPageLayout layout(size, ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(margins);
    return layout;
}

// Finds the last column and row worth printing; both are 0 for an empty sheet. A row is scanned
// from its right end to the first used cell, leaving out index 0, the header. A cell without a
// value still counts when it has a formula, a control, a visible back colour or a border.
void SheetPrinter::usedExtent(int* lastCol, int* lastRow) const {
    const SheetData& sd = m_.sheet(sheet_);
    int lc = 0, lr = 0;
    for (int r = 1; r <= sd.rows; ++r) {
        const auto& cells = sd.rowData[r].cells;
        for (int c = static_cast<int>(cells.size()) - 1; c >= 1; --c) {
            const Cell& cell = cells[c];
            const CellStyle& st = m_.styleAt(cell.style);
            bool used = cell.kind != ValueKind::Empty || cell.formula || cell.control != kControlNone || qAlpha(st.backColor) > 0 ||
                        st.border[0] || st.border[1] || st.border[2] || st.border[3];
            if (used) {
                // The column is capped at the sheet's width: a used cell stored at index 12 in a
                // sheet of 10 columns counts as column 10.
                lc = std::max(lc, std::min(c, sd.cols));
                lr = std::max(lr, r);
                break;
            }
        }
    }
    for (const auto& mg : sd.merges) {
        lc = std::max(lc, mg.col2);
        lr = std::max(lr, mg.row2);
    }
    const PageSetup& ps = sd.page;
    // Bottom title rows belong to the printed range even when they are empty.
    if (ps.bottomTitleLast > 0) lr = std::max(lr, std::min(ps.bottomTitleLast, sd.rows));
    *lastCol = lc;
    *lastRow = lr;
}

// The percentage is held between 10 and 400. With fitWidth the factor can still shrink but not
// grow: visible columns of 1000 in an area of 700 give 0.7 at 100 percent, while at 50 percent
// they take 500 and the factor stays 0.5. A fitted factor is not held to the 10 percent floor.
double SheetPrinter::sheetScale(QSizeF area) const {
    const PageSetup& ps = m_.page(sheet_);
    double s = std::clamp(ps.scale, 10, 400) / 100.0;
    if (ps.fitWidth) {
        int lc, lr;
        usedExtent(&lc, &lr);
        double total = 0;
        for (int c = 1; c <= lc; ++c)
            if (!m_.colHidden(c, sheet_)) total += m_.colWidth(c, sheet_);
        if (total * s > area.width() && total > 0) s = area.width() / total;
    }
    return s;
}

std::vector<PrintPage> SheetPrinter::paginate() const {
    QRectF r = pageLayout().paintRect(QPageLayout::Inch);
    return paginate(QSizeF(r.width() * 96.0, r.height() * 96.0));
}

std::vector<PrintPage> SheetPrinter::paginate(QSizeF area) const {
    const SheetData& sd = m_.sheet(sheet_);
    const double s = sheetScale(area);
    // Cell sizes stay unscaled, so the area is divided by the scale instead: a width of 700 at 0.5
    // has room for 1400 units of columns.
    const double W = area.width() / s, H = area.height() / s;
    int lastCol, lastRow;
    usedExtent(&lastCol, &lastRow);
    std::vector<PrintPage> pages;
    // An empty sheet still gives one blank page: print() clamps page numbers between 1 and the
    // count, so the count must be at least 1.
    if (lastCol == 0 || lastRow == 0) {
        pages.push_back(PrintPage());
        return pages;
    }
    // column bands
    std::vector<std::pair<int, int>> bands;
    // Bands are filled greedily with visible columns; bandStart 0 means that no band is open. With
    // W at 250 and three columns of 100, the bands are 1 to 2 and 3 to 3. A column wider than W
    // still gets a band of its own.
    int bandStart = 0;
    double acc = 0;
    int lastVisible = 0;
    for (int c = 1; c <= lastCol; ++c) {
        if (m_.colHidden(c, sheet_)) continue;
        const double w = m_.colWidth(c, sheet_);
        if (bandStart == 0) {
            bandStart = c;
            acc = w;
        } else if (acc + w > W) {
            bands.push_back({bandStart, lastVisible});
            bandStart = c;
            acc = w;
        } else {
            acc += w;
        }
        lastVisible = c;
    }
    if (bandStart) bands.push_back({bandStart, lastVisible});
    if (bands.empty()) {
        pages.push_back(PrintPage());
        return pages;
    }

    const PageSetup& ps = sd.page;
    auto rowsOf = [&](int first, int last) {
        std::vector<int> v;
        for (int r = std::max(first, 1); r <= std::min(last, sd.rows); ++r)
            if (!m_.rowHidden(r, sheet_)) v.push_back(r);
        return v;
    };
    auto heightOf = [&](const std::vector<int>& rows) {
        double h = 0;
        for (int r : rows) h += m_.rowHeight(r, sheet_);
        return h;
    };
    const std::vector<int> top = ps.topTitleFirst > 0 ? rowsOf(ps.topTitleFirst, ps.topTitleLast) : std::vector<int>();
    const std::vector<int> bottom = ps.bottomTitleFirst > 0 ? rowsOf(ps.bottomTitleFirst, ps.bottomTitleLast) : std::vector<int>();
    std::vector<int> body;
    // Bottom title rows leave the body because they go to the foot of the pages. Top title rows
    // stay in it and print in their own place the first time.
    for (int r : rowsOf(1, lastRow))
        if (std::find(bottom.begin(), bottom.end(), r) == bottom.end()) body.push_back(r);
    const double topH = heightOf(top), bottomH = heightOf(bottom);
    const int topLast = top.empty() ? 0 : top.back();

    std::vector<std::pair<std::vector<int>, std::vector<int>>> rowPages;  // (top, body)
    size_t i = 0;
    while (i < body.size()) {
        std::vector<int> t;
        // Top titles repeat on pages that start after them. With titles in rows 3 and 4, the page
        // starting at row 1 shows them in place, and one starting at row 30 gets them on top.
        if (!top.empty() && body[i] > topLast) t = top;
        double cap = H - heightOf(t) - bottomH;
        std::vector<int> b;
        double used = 0;
        while (i < body.size()) {
            double h = m_.rowHeight(body[i], sheet_);
            // The first row goes in whatever its height, even if the titles leave no room, so the
            // outer loop is sure to advance. With a cap of 80, two rows of 40 fit, as 80 is not
            // more than 80.
            if (!b.empty() && used + h > cap) break;
            b.push_back(body[i]);
            used += h;
            ++i;
        }
        rowPages.push_back({t, b});
    }
    if (rowPages.empty()) rowPages.push_back({top, {}});
    (void)topH;
    // Pages run down first, then across: two bands and three row groups give pages 1 to 3 for the
    // left band and 4 to 6 for the right.
    for (const auto& band : bands) {
        for (const auto& rp : rowPages) {
            PrintPage p;
            p.topRows = rp.first;
            p.bodyRows = rp.second;
            p.bottomRows = bottom;
            p.colFirst = band.first;
            p.colLast = band.second;
            pages.push_back(std::move(p));
        }
    }
    return pages;
}

void SheetPrinter::renderPage(QPainter& p, const PrintPage& page, double scale, QSizeF area) const {
    std::vector<int> rows = page.topRows;
    rows.insert(rows.end(), page.bodyRows.begin(), page.bodyRows.end());
    rows.insert(rows.end(), page.bottomRows.begin(), page.bottomRows.end());
    std::vector<int> cols;
    for (int c = page.colFirst; c <= page.colLast; ++c)
        if (!m_.colHidden(c, sheet_)) cols.push_back(c);
    if (rows.empty() || cols.empty()) return;

    std::map<int, double> colX;
    double x = 0;
    for (int c : cols) {
        colX[c] = x;
        x += m_.colWidth(c, sheet_);
    }
    const double totalW = x;
    // Row tops go by position in the page and not by row number, since the rows jump from titles
    // to body to bottom titles.
    std::vector<double> rowY(rows.size());
    double y = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        rowY[k] = y;
        y += m_.rowHeight(rows[k], sheet_);
    }

    p.save();
    p.scale(scale, scale);
    if (m_.page(sheet_).centerHorizontally) {
        // The painter is already scaled, so the free space is worked out in sheet units: an area
        // of 700 at 0.5 is 1400, and columns of 1000 are moved right by 200.
        const double free = area.width() / scale - totalW;
        if (free > 0) p.translate(free / 2, 0);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const auto& merges = m_.merges(sheet_);
    auto mergeOf = [&](int c, int r) -> const CellRange* {
        for (const auto& mg : merges)
            if (mg.contains(c, r)) return &mg;
        return nullptr;
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        const int r = rows[k];
        for (int c : cols) {
            QRectF rect(colX[c], rowY[k], m_.colWidth(c, sheet_), m_.rowHeight(r, sheet_));
            const CellRange* mg = mergeOf(c, r);
            if (mg) {
                if (mg->col1 != c || mg->row1 != r) {
                    // covered: drawn with its anchor when the anchor is on this page
                    bool anchorHere = colX.count(mg->col1) && std::find(rows.begin(), rows.end(), mg->row1) != rows.end();
                    if (anchorHere) continue;
                    // The anchor is on another page: the content is not repeated here, but the
                    // cell's own borders are still drawn.
                    paintCellBorders(p, m_.style(c, r, sheet_), rect);
                    continue;
                }
                // The anchor's rectangle covers just the part of the merge on this page: the
                // visible columns of this band, and the unbroken run of rows from k on.
                double w = 0;
                for (int cc : cols)
                    if (cc >= mg->col1 && cc <= mg->col2) w += m_.colWidth(cc, sheet_);
                double h = 0;
                for (size_t kk = k; kk < rows.size() && rows[kk] >= mg->row1 && rows[kk] <= mg->row2; ++kk)
                    h += m_.rowHeight(rows[kk], sheet_);
                rect.setWidth(w);
                rect.setHeight(h);
            }
            paintCellContent(p, m_, sheet_, c, r, rect, true);
            paintCellBorders(p, m_.style(c, r, sheet_), rect);
        }
    }
    p.restore();
}

bool SheetPrinter::print(QPagedPaintDevice& device, int dpi, int fromPage, int toPage) const {
    // The area comes from the device and not from pageLayout(), so a layout changed in the preview
    // dialog is followed.
    QRectF paint = device.pageLayout().paintRect(QPageLayout::Inch);
    QSizeF area(paint.width() * 96.0, paint.height() * 96.0);
    std::vector<PrintPage> pages = paginate(area);
    const int count = static_cast<int>(pages.size());
    fromPage = std::clamp(fromPage, 1, count);
    // Page numbers start at 1, and a last page of 0 or less means up to the end. A last page
    // before the first is raised to it: 3 to 2 prints page 3.
    toPage = toPage <= 0 ? count : std::clamp(toPage, fromPage, count);
    QPainter p;
    if (!p.begin(&device)) return false;
    const double s = sheetScale(area);
    for (int i = fromPage; i <= toPage; ++i) {
        if (i > fromPage) device.newPage();
        p.save();
        // Maps 96 units to one inch of the device, 3.125 dots per unit at 300 dpi. The dpi passed
        // in must therefore be the device's own resolution.
        p.scale(dpi / 96.0, dpi / 96.0);
        renderPage(p, pages[i - 1], s, area);
        p.restore();
    }
    return p.end();
}

bool SheetPrinter::exportPdf(const QString& path, int fromPage, int toPage, QString* error) const {
    {
        // The inner block destroys the writer before the file's size is checked below, so the
        // check sees the finished file.
        QPdfWriter w(path);
        w.setCreator(QStringLiteral("Veltrane"));
        w.setResolution(300);
        w.setPageLayout(pageLayout());
        if (!print(w, 300, fromPage, toPage)) {
            if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
            return false;
        }
    }
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    return true;
}

bool SheetPrinter::printTo(const QString& printerName, QString* error) const {
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty()) printer.setPrinterName(printerName);
    if (!printer.isValid() || QPrinterInfo::availablePrinters().isEmpty()) {
        if (error) *error = QStringLiteral("没有可用的打印机。");
        return false;
    }
    printer.setPageLayout(pageLayout());
    if (!print(printer, printer.resolution())) {
        if (error) *error = QStringLiteral("打印失败。");
        return false;
    }
    return true;
}

void SheetPrinter::preview(QWidget* parent, const QString& printerName) const {
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty()) printer.setPrinterName(printerName);
    printer.setPageLayout(pageLayout());
    // made on the heap under its window: a window destroyed while the preview is open (closed by
    // the program behind the user's back) takes the dialog with it, and nothing of either is used
    // afterwards (a local dialog would be freed by the window's destruction as well as here)
    const QPointer<QPrintPreviewDialog> dlg = new QPrintPreviewDialog(&printer, parent);
    dlg->setWindowTitle(QStringLiteral("打印预览"));
    // The lambda uses this printer object whenever the dialog asks for pages, which is sound
    // because exec() blocks until the preview closes.
    QObject::connect(dlg.data(), &QPrintPreviewDialog::paintRequested, [this](QPrinter* pr) { print(*pr, pr->resolution()); });
    dlg->exec();
    // The pointer is null if the parent window has already taken the dialog with it, and deleting
    // null does nothing.
    delete dlg.data();
}

}  // namespace veltrane::sheet
