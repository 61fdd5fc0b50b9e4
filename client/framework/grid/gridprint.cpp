/*
 * Turns the contents of a grid into printed pages for a printer, a PDF file or a preview window.
 * Each run builds a PrintLayout, which copies the grid into a sheet, measures header and footer
 * and divides the sheet into pages; render then draws those pages in order. Lengths in the layout
 * are page pixels of 1/96 inch, whatever the device resolution. Settings go round in a fixed
 * order: fillFrom reads them from the print object, load shows them, and once the dialog is
 * accepted store reads the widgets back and applyTo writes the result.
 */
#include "veltrane/framework/grid/gridprint.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/sheet/sheet_model.h"
#include "veltrane/sheet/sheet_printer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace veltrane::framework {

namespace {

QFont makeFont(const char* family, int points) {
    QFont f(QString::fromUtf8(family));
    f.setPointSize(points);
    return f;
}

// A font for page pixels (1/96 inch).
QFont pagePixelFont(const QFont& f) {
    QFont out(f);
    // A font set in pixels reports a point size of -1, so its points are worked back from the
    // pixels: 16 px gives 12 pt.
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / 96.0;
    // At 96 pixels per inch 9 pt becomes 12 px, and 20 pt becomes 26.67, rounded to 27. The floor
    // of 1 is needed because Qt refuses a pixel size of zero or less.
    out.setPixelSize(std::max(1, qRound(pt * 96.0 / 72.0)));
    return out;
}

// An empty list, or a list with one empty string, gives an empty result, which the layout methods
// take to mean that there is nothing to place.
QString joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// Moves a text down by n lines by putting line breaks in front of it. Zero and negative positions
// add nothing.
QString crs(int n) { return n > 0 ? QString(n, u'\r') : QString(); }

// Height of a text with line breaks in the font.
double textHeight(const QString& text, const QFont& font) {
    QString t = text;
    // The pair has to be replaced first. Turning each single return into a line feed first would
    // make two breaks out of one pair and count a line too many.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Text without a break is one line, so three leading breaks and one line of text count as
    // four. Wrapping is not considered, and the header and footer are drawn without word wrap, so
    // the count holds.
    const int lines = static_cast<int>(t.count(u'\n')) + 1;
    return QFontMetricsF(font).lineSpacing() * lines;
}

// Gives measuring and drawing the same text with single line feeds as breaks, whether these came
// from joined, from crs or from the user.
QString normalised(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

constexpr double kSeparatorGap = 6;  // pixels added to a header or footer for its line

}  // namespace

// Everything one print run needs: the sheet of the grid, the areas and the pages.
class PrintLayout {
public:
    // Builds the sheet first, then measures header and footer, and paginates last, because the
    // page split depends on the height that those two leave over. The area is the printable part
    // of the page in page pixels.
    PrintLayout(const TPrintDBGridEh& owner, QSizeF area) : sheet(owner.buildSheet()), printer(*sheet, 0), area(area) {
        // Measured as page 1 of 1. The height depends on the number of lines, and the inserted
        // numbers, dates and times hold no line breaks, so the result fits the other pages as
        // well.
        owner.layoutHeader(area.width(), 1, 1, core::Now(), &headerHeight);
        owner.layoutFooter(area.width(), 1, 1, core::Now(), &footerHeight);
        // An absent header or footer has height 0 and gets no gap, so the grid can use that space.
        if (headerHeight > 0) headerHeight += kSeparatorGap;
        if (footerHeight > 0) footerHeight += kSeparatorGap;
        // With an area 1000 high, a header of 40 + 6 and a footer of 20 + 6, the grid gets 928. It
        // keeps at least 50 even if header and footer would leave less.
        gridArea = QSizeF(area.width(), std::max(50.0, area.height() - headerHeight - footerHeight));
        pages = printer.paginate(gridArea);
        scale = printer.sheetScale(gridArea);
    }
    // Must stay declared before printer: members are initialised in order of declaration, and
    // printer is constructed from *sheet.
    std::unique_ptr<sheet::SheetModel> sheet;
    sheet::SheetPrinter printer;
    QSizeF area;
    QSizeF gridArea;
    // Both include the separator gap, unlike the heights that layoutHeader and layoutFooter
    // report.
    double headerHeight = 0, footerHeight = 0;
    std::vector<sheet::PrintPage> pages;
    double scale = 1;
};

TPrintDBGridEh::TPrintDBGridEh()
    : FCompanyFont(makeFont("黑体", 12)), FReportNameFont(makeFont("隶书", 20)), FNotesFont(makeFont("宋体", 9)) {
    PageHeader.Font = FNotesFont;
    PageFooter.Font = FNotesFont;
}

TPrintDBGridEh::~TPrintDBGridEh() = default;

// Takes the print font from the grid only when the grid changes. Setting the same grid again
// returns early and so keeps a font chosen in the set-up dialog; a null grid also leaves the font
// settings alone.
void TPrintDBGridEh::setGrid(GridTable* grid, const QFont& gridFont) {
    if (grid == grid_) return;
    grid_ = grid;
    if (grid) {
        PrintFontName = gridFont.family();
        // A font sized in pixels has no positive point size, so it is converted: 12 px gives 9 pt.
        PrintFontSize = gridFont.pointSize() > 0 ? gridFont.pointSize() : qRound(gridFont.pixelSize() * 72.0 / 96.0);
    }
}

// Replaces the placeholders in a header or footer text, ignoring case. The closing bracket is part
// of each pattern, so "&[Page]" does not match inside "&[Pages]", nor "&[Date]" inside
// "&[ShortDate]".
QString TPrintDBGridEh::substitute(const QString& text, int page, int pages, const QDateTime& now) {
    QString t = text;
    t.replace(QStringLiteral("&[Page]"), QString::number(page), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&[Pages]"), QString::number(pages), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&[ShortDate]"), now.date().toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&[LongDate]"), now.date().toString(QStringLiteral("yyyy年M月d日")), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&[Date]"), now.date().toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&[Time]"), now.time().toString(QStringLiteral("hh:mm:ss")), Qt::CaseInsensitive);
    return t;
}

// Places up to three texts in rectangles that all start at the top and span the full width; the
// alignment alone separates left, centre and right. The height returned is that of the tallest
// text, or 0 if there is none, and the pointer may be null.
std::vector<ColontitleText> TPrintDBGridEh::layoutHeader(double width, int page, int pages, const QDateTime& now, double* height) const {
    std::vector<ColontitleText> out;
    // The set-up dialog allows negative indents; these are clamped to no spaces, as a string
    // length must not be negative.
    const QString l(std::max(FNotesLeftIndent, 0), u' ');
    const QString r(std::max(FNotesRightIndent, 0), u' ');
    const QFont nameFont = pagePixelFont(FReportNameFont);
    const QFont notesFont = pagePixelFont(FNotesFont);
    double h = 0;
    auto add = [&](const QString& text, const QFont& font, Qt::Alignment align) {
        // Placeholders are filled in before measuring, so the rectangle is sized for the same text
        // that is drawn.
        const QString t = normalised(substitute(text, page, pages, now));
        const double th = textHeight(t, font);
        out.push_back({t, font, align | Qt::AlignTop, QRectF(0, 0, width, th)});
        h = std::max(h, th);
    };
    const QString centre = joined(PageHeader.CenterText);
    // The emptiness test looks at the text without its leading breaks, so a position setting on
    // its own does not create a header.
    if (!centre.isEmpty()) add(crs(FReportNamePos) + centre, nameFont, Qt::AlignHCenter);
    const QString left = joined(PageHeader.LeftText);
    if (!left.isEmpty()) add(crs(FNotesPos) + l + left, notesFont, Qt::AlignLeft);
    const QString right = joined(PageHeader.RightText);
    if (!right.isEmpty()) add(crs(FNotesPos) + right + r, notesFont, Qt::AlignRight);
    if (height) *height = h;
    return out;
}

// Works like layoutHeader but lines the texts up at the bottom and uses the notes font for all
// three. The rectangles are relative to the top of the footer, and renderPage moves them to their
// place on the page.
std::vector<ColontitleText> TPrintDBGridEh::layoutFooter(double width, int page, int pages, const QDateTime& now, double* height) const {
    std::vector<ColontitleText> out;
    const QString l(std::max(FNotesLeftIndent, 0), u' ');
    const QString r(std::max(FNotesRightIndent, 0), u' ');
    const QFont notesFont = pagePixelFont(FNotesFont);
    double h = 0;
    auto add = [&](const QString& text, Qt::Alignment align) {
        const QString t = normalised(substitute(text, page, pages, now));
        const double th = textHeight(t, notesFont);
        out.push_back({t, notesFont, align | Qt::AlignBottom, QRectF(0, 0, width, th)});
        h = std::max(h, th);
    };
    const QString left = joined(PageFooter.LeftText);
    const QString centre = joined(PageFooter.CenterText);
    const QString right = joined(PageFooter.RightText);
    if (!left.isEmpty()) add(l + left, Qt::AlignLeft);
    if (!centre.isEmpty()) add(centre, Qt::AlignHCenter);
    if (!right.isEmpty()) add(right + r, Qt::AlignRight);
    // footer texts stand on the bottom of the footer
    for (ColontitleText& t : out) t.rect.moveTop(h - t.rect.height());
    if (height) *height = h;
    return out;
}

// Copies the grid into a new sheet: one title row, the data rows, then the footer rows. Sheet rows
// and columns count from 1 and grid indexes from 0, so grid row r lands in sheet row r + 2. The
// caller owns the result.
std::unique_ptr<sheet::SheetModel> TPrintDBGridEh::buildSheet() const {
    using namespace veltrane::sheet;
    const GridTable* g = grid_;
    const int cols = g ? std::max(g->columnCount(), 1) : 1;
    // A grid with 5 rows and 1 footer row needs 7 sheet rows: the title in 1, data in 2 to 6 and
    // the footer in 7.
    const int rows = g ? 1 + g->rowCount() + g->footerRowCount() : 1;
    auto m = std::make_unique<SheetModel>(rows, cols);
    // Without a grid the caller still gets a sheet of one cell, so PrintLayout needs no special
    // case for null.
    if (!g) return m;
    QFont font = g->font();
    if (!PrintFontName.isEmpty()) font.setFamily(PrintFontName);
    const int points = font.pointSize() > 0 ? font.pointSize() : 9;
    const bool colored = Options & pghColored;
    const bool stretch = Options & pghRowAutoStretch;

    CellStyle base;
    base.font = font.family();
    base.fontSize = points;
    for (int k = 0; k < 4; ++k) base.border[k] = kBorderThin;
    base.align = kAlignMiddle;
    // The styles are built by copying, so the order counts: a change to base after this point does
    // not reach title, number or the footer styles.
    CellStyle title = base;
    title.styleBits |= kStyleBold;
    title.align = kAlignCenter | kAlignMiddle;
    if (colored) title.backColor = qRgb(224, 224, 224);
    CellStyle number = base;
    number.align = kAlignRight | kAlignMiddle;
    CellStyle footer = number;
    if (colored) footer.backColor = qRgb(240, 240, 240);
    CellStyle footerText = footer;
    footerText.align = kAlignMiddle;
    // Wrapping is set after the other styles were copied, so it affects data cells but not titles
    // or footers, whose rows keep the plain row height.
    if (stretch) {
        base.textStyle = kTextWrap;
        number.textStyle = kTextWrap;
    }
    // Styles are registered once here, when they are complete, and cells then store just the
    // number returned.
    const int sTitle = m->internStyle(title), sBase = m->internStyle(base), sNumber = m->internStyle(number),
              sFooter = m->internStyle(footer), sFooterText = m->internStyle(footerText);

    // An empty text is not stored, but the cell still gets its style, so that borders and
    // background also cover empty cells.
    auto put = [&](int c, int r, const QString& text, int style) {
        if (!text.isEmpty()) m->setCellText(c, r, 0, text);
        if (Cell* cell = m->mutableCell(c, r, 0)) cell->style = style;
    };
    const int rowHeight = std::max(g->rowHeight(), 17);
    for (int c = 0; c < g->columnCount(); ++c) {
        m->setColWidth(c + 1, 0, std::max(g->width(c), 8));
        put(c + 1, 1, g->title(c), sTitle);
    }
    m->setRowHeight(1, 0, rowHeight);
    QFont measureFont(base.font);
    // Measuring uses page pixels like the column widths; a font in points would be measured at the
    // resolution of the screen.
    measureFont.setPixelSize(std::max(1, qRound(base.fontSize * 96.0 / 72.0)));
    const QFontMetricsF fm(measureFont);
    for (int r = 0; r < g->rowCount(); ++r) {
        double h = rowHeight;
        for (int c = 0; c < g->columnCount(); ++c) {
            const QString t = g->text(r, c);
            put(c + 1, r + 2, t, g->kind(c) == ColumnKind::Number ? sNumber : sBase);
            if (stretch && !t.isEmpty()) {
                // The text is wrapped to the column width less 4 pixels. The height of 1e6 leaves
                // room for any number of lines, so the box returned shows the height really
                // needed.
                const QRectF b = fm.boundingRect(QRectF(0, 0, std::max(g->width(c) - 4, 4), 1e6), Qt::TextWordWrap, t);
                // The tallest cell decides the row. With a row height of 17 and a wrapped text
                // 44.3 high, h becomes 48.3 and is rounded up to 49 below, so that no part of a
                // pixel is lost.
                h = std::max(h, b.height() + 4);
            }
        }
        m->setRowHeight(r + 2, 0, static_cast<int>(std::ceil(h)));
    }
    for (int f = 0; f < g->footerRowCount(); ++f) {
        // Footer rows follow the data directly: with 5 data rows, footer 0 goes to row 7.
        const int row = 2 + g->rowCount() + f;
        for (int c = 0; c < g->columnCount(); ++c)
            put(c + 1, row, g->footerText(f, c), g->kind(c) == ColumnKind::Number ? sFooter : sFooterText);
        m->setRowHeight(row, 0, rowHeight);
    }
    // The page set-up is read, changed and written back, so the settings not touched here keep
    // their values. Row 1, which holds the column titles, is marked as the top title.
    PageSetup ps = m->page(0);
    ps.topTitleFirst = 1;
    ps.topTitleLast = 1;
    ps.fitWidth = Options & pghFitGridToPageWidth;
    m->setPage(0, ps);
    return m;
}

// Builds a complete layout, including a copy of the grid, just to count the pages, so the cost
// grows with the grid. The area is in page pixels.
int TPrintDBGridEh::pageCount(QSizeF area) const {
    PrintLayout layout(*this, area);
    return static_cast<int>(layout.pages.size());
}

// Draws one page, counted from 1, with the painter's origin at the top left of the printable area
// and one unit equal to a page pixel. The page number must not exceed the number of pages in the
// layout.
void TPrintDBGridEh::renderPage(QPainter& p, const PrintLayout& layout, int page) const {
    const int pages = static_cast<int>(layout.pages.size());
    const QDateTime now = core::Now();
    const double w = layout.area.width();
    p.setPen(Qt::black);
    double hh = 0;
    for (const ColontitleText& t : layoutHeader(w, page, pages, now, &hh)) {
        p.setFont(t.font);
        p.drawText(t.rect, static_cast<int>(t.align), t.text);
    }
    if (hh > 0) {
        // The line sits in the middle of the gap: a header 40 high puts it at 43 and the grid
        // starts at 46. A double line is drawn at 41.5 and 44, still inside the gap. Other line
        // types draw nothing, but the gap stays.
        const double y = hh + kSeparatorGap / 2;
        if (PageHeader.LineType == PageColontitleLineType::pcltDoubleLine) {
            p.drawLine(QPointF(0, y - 1.5), QPointF(w, y - 1.5));
            p.drawLine(QPointF(0, y + 1), QPointF(w, y + 1));
        } else if (PageHeader.LineType == PageColontitleLineType::pcltSingleLine) {
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
    // The shift applies to the grid alone. Without the restore the footer, which is placed from
    // the top of the page, would slip down by the header height.
    p.save();
    p.translate(0, layout.headerHeight);
    layout.printer.renderPage(p, layout.pages[static_cast<size_t>(page - 1)], layout.scale, layout.gridArea);
    p.restore();
    double fh = 0;
    std::vector<ColontitleText> footer = layoutFooter(w, page, pages, now, &fh);
    // Here fh is without the gap. On an area 1000 high with a footer of 20, the texts start at 980
    // and the line is at 977, while the grid area ends at 974.
    const double top = layout.area.height() - fh;
    if (fh > 0) {
        const double y = top - kSeparatorGap / 2;
        if (PageFooter.LineType == PageColontitleLineType::pcltDoubleLine) {
            p.drawLine(QPointF(0, y - 1.5), QPointF(w, y - 1.5));
            p.drawLine(QPointF(0, y + 1), QPointF(w, y + 1));
        } else if (PageFooter.LineType == PageColontitleLineType::pcltSingleLine) {
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
    for (ColontitleText& t : footer) {
        p.setFont(t.font);
        p.drawText(t.rect.translated(0, top), static_cast<int>(t.align), t.text);
    }
}

// Draws all pages on the device and returns their number, or 0 if painting could not start. The
// dpi must be the resolution of the device, since it sets the size of everything drawn.
int TPrintDBGridEh::render(QPagedPaintDevice& device, int dpi) const {
    const QRectF paint = device.pageLayout().paintRect(QPageLayout::Inch);
    // The printable area in inches times 96 gives page pixels, so page breaks do not depend on the
    // device resolution.
    PrintLayout layout(*this, QSizeF(paint.width() * 96.0, paint.height() * 96.0));
    QPainter p;
    if (!p.begin(&device)) return 0;
    const int pages = static_cast<int>(layout.pages.size());
    for (int i = 1; i <= pages; ++i) {
        // A new paint device already starts on its first page, so a break is needed only before
        // the second and later ones.
        if (i > 1) device.newPage();
        p.save();
        // At 300 dpi a page pixel is 3.125 device pixels. Save and restore keep this factor from
        // multiplying with each page.
        p.scale(dpi / 96.0, dpi / 96.0);
        renderPage(p, layout, i);
        p.restore();
    }
    p.end();
    return pages;
}

namespace {
QPageLayout pageLayoutFor(const PrintPageParams& page) {
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    layout.setMinimumMargins(QMarginsF());
    // The stored margins are centimetres and the layout uses millimetres, so 2.54 becomes 25.4.
    layout.setMargins(QMarginsF(page.LeftMargin * 10, page.TopMargin * 10, page.RightMargin * 10, page.BottomMargin * 10));
    return layout;
}
}  // namespace

bool TPrintDBGridEh::exportPdf(const QString& path, QString* error) const {
    int pages = 0;
    {
        QPdfWriter w(path);
        w.setCreator(QStringLiteral("Veltrane"));
        w.setResolution(300);
        w.setPageLayout(pageLayoutFor(Page));
        // Must be the same number as in setResolution, or the content would be scaled wrongly on
        // the page.
        pages = render(w, 300);
    }
    // Success is judged by the file as well as by the page count: it has to exist and must not be
    // empty.
    if (pages == 0 || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    return true;
}

bool TPrintDBGridEh::Print(QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty() || !printer.isValid()) {
        if (error) *error = QStringLiteral("没有可用的打印机。");
        return false;
    }
    // Starts from the printer's own layout, so its paper size and orientation are kept and just
    // the margins are replaced. The units are set to millimetres first because the new margins are
    // given in them.
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(pageLayoutFor(Page).margins(QPageLayout::Millimeter));
    printer.setPageLayout(layout);
    if (render(printer, printer.resolution()) == 0) {
        if (error) *error = QStringLiteral("打印失败。");
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ preview

namespace {
// The preview window with its print and printer set-up buttons.
class GridPreviewWindow : public QDialog {
public:
    GridPreviewWindow(TPrintDBGridEh& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
        setObjectName(QStringLiteral("GridPreviewWindow"));
        setWindowTitle(QStringLiteral("打印预览"));
        resize(900, 700);
        printer_.setPageLayout(pageLayoutFor(owner.Page));
        // PDF output lets the preview lay out its pages without an installed printer. The print
        // button does not use this printer, as Print creates its own.
        printer_.setOutputFormat(QPrinter::PdfFormat);
        auto* lay = new QVBoxLayout(this);
        auto* bar = new QToolBar(this);
        preview = new QPrintPreviewWidget(&printer_, this);
        preview->setObjectName(QStringLiteral("preview"));
        QAction* print = bar->addAction(QStringLiteral("打印"));
        print->setObjectName(QStringLiteral("actPrint"));
        QAction* setup = bar->addAction(QStringLiteral("打印设置"));
        setup->setObjectName(QStringLiteral("actSetup"));
        bar->addAction(QStringLiteral("放大"), preview, &QPrintPreviewWidget::zoomIn);
        bar->addAction(QStringLiteral("缩小"), preview, &QPrintPreviewWidget::zoomOut);
        bar->addAction(QStringLiteral("上一页"), this, [this] { preview->setCurrentPage(preview->currentPage() - 1); });
        bar->addAction(QStringLiteral("下一页"), this, [this] { preview->setCurrentPage(preview->currentPage() + 1); });
        QAction* close = bar->addAction(QStringLiteral("关闭"));
        lay->addWidget(bar);
        lay->addWidget(preview, 1);
        // The preview widget asks for the pages through this signal, so they are drawn by the same
        // render method as a real print run.
        connect(preview, &QPrintPreviewWidget::paintRequested, this,
                [this](QPrinter* pr) { pagesRendered = owner_.render(*pr, pr->resolution()); });
        connect(print, &QAction::triggered, this, core::Guarded([this] {
                    QString error;
                    if (!owner_.Print(&error)) throw core::Error(error);
                }));
        connect(setup, &QAction::triggered, this, core::Guarded([this] {
                    // A handler set by the program replaces the built-in set-up dialog completely.
                    if (owner_.OnPrinterSetupDialog) owner_.OnPrinterSetupDialog();
                    else owner_.PreviewSetupClick();
                }));
        connect(close, &QAction::triggered, this, &QDialog::accept);
    }
    QPrintPreviewWidget* preview = nullptr;
    int pagesRendered = 0;

private:
    TPrintDBGridEh& owner_;
    QPrinter printer_{QPrinter::HighResolution};
};
}  // namespace

// Runs the preview as a modal window. While it is open, preview_ lets PreviewSetupClick find it.
void TPrintDBGridEh::Preview(QWidget* parent) {
    GridPreviewWindow w(*this, parent);
    preview_ = w.preview;
    // Clears preview_ even if exec ends with an exception. It is declared after the window and so
    // destroyed before it, which means preview_ does not point to a deleted widget.
    struct Reset {
        QPrintPreviewWidget*& p;
        ~Reset() { p = nullptr; }
    } reset{preview_};
    w.exec();
}

void TPrintDBGridEh::PreviewSetupClick() {
    // Also works without an open preview: the dialog then has no parent. A redraw follows only if
    // the dialog was accepted.
    if (ShowSetupDialog(preview_ ? preview_->window() : nullptr) && preview_) preview_->updatePreview();
}

// ------------------------------------------------------------------ set-up

QString PrintSetupValues::checkedMargin(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok ? text : QStringLiteral("0");
}

void PrintSetupValues::fillFrom(const TPrintDBGridEh& p) {
    // Writes four decimals and cuts the trailing zeros, with the point if nothing follows it: 2.54
    // goes from "2.5400" to "2.54", and 10 from "10.0000" to "10". The zero in front of the point
    // is not touched.
    auto num = [](double v) { return QString::number(v, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); };
    top = num(p.Page.TopMargin);
    bottom = num(p.Page.BottomMargin);
    left = num(p.Page.LeftMargin);
    right = num(p.Page.RightMargin);
    fitWidth = p.Options & pghFitGridToPageWidth;
    autoStretch = p.Options & pghRowAutoStretch;
    colored = p.Options & pghColored;
    printFont = p.PrintFontName;
    const QStringList& centre = p.PageHeader.CenterText;
    // Matches the order in which applyTo writes the centre lines: the name alone, or the company
    // followed by the name. With any other number of lines reportName keeps its value.
    if (centre.size() == 1) reportName = centre[0];
    else if (centre.size() == 2) reportName = centre[1];
    companyPos = p.FCompanyPos;
    reportNamePos = p.FReportNamePos;
    notesPos = p.FNotesPos;
    notesLeft = p.FNotesLeftIndent;
    notesRight = p.FNotesRightIndent;
    companyFont = p.FCompanyFont.family();
    companyFontSize = QString::number(p.FCompanyFont.pointSize());
    reportNameFont = p.FReportNameFont.family();
    reportNameFontSize = QString::number(p.FReportNameFont.pointSize());
    notesFont = p.FNotesFont.family();
    notesFontSize = QString::number(p.FNotesFont.pointSize());
    printFontSize = QString::number(p.PrintFontSize);
}

void PrintSetupValues::applyTo(TPrintDBGridEh& p) const {
    // Rounds to four decimals, the precision that fillFrom shows: 2.54006 becomes 2.5401. The text
    // is checked again, so one that is not a number gives 0.
    auto margin = [](const QString& t) { return std::round(checkedMargin(t).trimmed().toDouble() * 10000) / 10000; };
    p.Page.TopMargin = margin(top);
    p.Page.BottomMargin = margin(bottom);
    p.Page.LeftMargin = margin(left);
    p.Page.RightMargin = margin(right);
    // Changes a single option bit and leaves the others in Options as they are.
    auto bit = [&](int b, bool on) { p.Options = on ? (p.Options | b) : (p.Options & ~b); };
    bit(pghFitGridToPageWidth, fitWidth);
    p.PrintFontName = printFont;
    p.PrintFontSize = printFontSize.toInt();
    bit(pghRowAutoStretch, autoStretch);
    bit(pghColored, colored);
    p.FCompanyPos = companyPos;
    p.FReportNamePos = reportNamePos;
    p.FNotesPos = notesPos;
    p.FNotesLeftIndent = notesLeft;
    p.FNotesRightIndent = notesRight;
    auto font = [](QFont& f, const QString& name, const QString& size) {
        f.setFamily(name);
        // A size that is missing, not a number or not positive leaves the old size in place, while
        // the family is still replaced.
        if (size.toInt() > 0) f.setPointSize(size.toInt());
    };
    font(p.FCompanyFont, companyFont, companyFontSize);
    font(p.FReportNameFont, reportNameFont, reportNameFontSize);
    font(p.FNotesFont, notesFont, notesFontSize);
    p.PageHeader.CenterText.clear();
    // The company line is added only if it is not blank. The name is added even when empty; if it
    // is the sole line, the joined text is empty and layoutHeader leaves out the centre.
    if (!companyText.trimmed().isEmpty()) p.PageHeader.CenterText << companyText;
    p.PageHeader.CenterText << reportName;
}

// Lets the user edit the settings in the shared dialog. Returns false on cancel, before store and
// applyTo, so the print object stays as it was.
bool TPrintDBGridEh::ShowSetupDialog(QWidget* parent) {
    TfPrnDBGridEhSetupDialog& dlg = PrintSetupDialog();
    // The window flags are passed along because setParent without them would turn the dialog into
    // a plain child inside the parent.
    if (parent) dlg.setParent(parent, dlg.windowFlags());
    dlg.values().fillFrom(*this);
    dlg.load();
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Detached again on both outcomes: Qt deletes children with their parent, and that would leave
    // the shared pointer in PrintSetupDialog pointing to a dead dialog.
    dlg.setParent(nullptr, dlg.windowFlags());
    if (!ok) return false;
    dlg.store();
    dlg.values().applyTo(*this);
    return true;
}

TfPrnDBGridEhSetupDialog::TfPrnDBGridEhSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fPrnDBGridEHSetupDialog"));
    setWindowTitle(QStringLiteral("打印设置"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    resize(465, 271);
    auto edit = [this](const char* name, const QString& text = QStringLiteral("0")) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto spin = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        // The default range of a spin box is 0 to 99, and setValue would clip stored positions and
        // indents outside it.
        s->setRange(-1000, 1000);
        return s;
    };
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    seUpMargin = edit("seUpMargin");
    seLowMargin = edit("seLowMargin");
    seLeftMargin = edit("seLeftMargin");
    seRightMargin = edit("seRightMargin");
    cbFitWidthToPage = new QCheckBox(QStringLiteral("自动适应页宽"), this);
    cbFitWidthToPage->setObjectName(QStringLiteral("cbFitWidthToPage"));
    cbFitWidthToPage->setStyleSheet(QStringLiteral("color: red"));
    cbColored = new QCheckBox(QStringLiteral("&彩色"), this);
    cbColored->setObjectName(QStringLiteral("cbColored"));
    cbAutoStretch = new QCheckBox(QStringLiteral("自动折行"), this);
    cbAutoStretch->setObjectName(QStringLiteral("cbAutoStretch"));
    ePrintFont = edit("ePrintFont", QString());
    ePrintFont->setReadOnly(true);
    edtPrintFonSize = edit("edtPrintFonSize", QString());
    edtPrintFonSize->setReadOnly(true);
    bPrintFont = new QPushButton(QStringLiteral("字体"), this);
    bPrinterSetupDialog = new QPushButton(QStringLiteral("打印机设置"), this);
    edtComName = edit("edtComName", QString());
    BBMC = edit("BBMC", QString());
    pos_gsmc = spin("pos_gsmc");
    pos_bbmc = spin("pos_bbmc");
    pos_bbsm = spin("pos_bbsm");
    pos_bbsm_left = spin("pos_bbsm_left");
    pos_bbsm_right = spin("pos_bbsm_right");
    zt_gsmc = label("zt_gsmc", QStringLiteral("黑体"));
    zt_gsmc_size = label("zt_gsmc_size", QStringLiteral("12"));
    zt_bbmc = label("zt_bbmc", QString());
    zt_bbmc_size = label("zt_bbmc_size", QString());
    zt_bbsm = label("zt_bbsm", QString());
    zt_bbsm_size = label("zt_bbsm_size", QString());
    bOk = new QPushButton(QStringLiteral("确认"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("返回"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));

    auto* lay = new QVBoxLayout(this);
    auto* margins = new QGroupBox(QStringLiteral("边距"), this);
    auto* ml = new QHBoxLayout(margins);
    for (auto [text, e] :
         {std::pair{"上", seUpMargin}, std::pair{"下", seLowMargin}, std::pair{"左", seLeftMargin}, std::pair{"右", seRightMargin}}) {
        ml->addWidget(new QLabel(QString::fromUtf8(text), margins));
        ml->addWidget(e);
        // Corrects a margin as soon as editing ends, so the user sees the "0" that replaces an
        // invalid entry. The pointer is copied into the lambda because the loop variable is gone
        // when the signal arrives.
        connect(e, &QLineEdit::editingFinished, this, [edit = e] { edit->setText(PrintSetupValues::checkedMargin(edit->text())); });
    }
    lay->addWidget(margins);
    auto* opts = new QHBoxLayout;
    opts->addWidget(cbFitWidthToPage);
    opts->addWidget(cbColored);
    opts->addWidget(cbAutoStretch);
    opts->addWidget(bPrinterSetupDialog);
    lay->addLayout(opts);
    lay->addWidget(new QLabel(QStringLiteral("报表字体(去掉适应页宽勾选修改字体才能生效，如果页面不对请修改打印页面设置)"), this));
    auto* pf = new QHBoxLayout;
    pf->addWidget(ePrintFont);
    pf->addWidget(edtPrintFonSize);
    pf->addWidget(bPrintFont);
    lay->addLayout(pf);
    // Builds one settings row with its font button. The text field may be null, and the two indent
    // boxes are passed together or not at all, as only leftPos is tested. The new button is handed
    // back through the last argument so that it can be named.
    auto group = [&](const QString& caption, QWidget* text, QSpinBox* pos, QLabel* font, QLabel* size, QSpinBox* leftPos,
                     QSpinBox* rightPos, QPushButton** button) {
        auto* g = new QGroupBox(caption, this);
        auto* gl = new QHBoxLayout(g);
        if (text) gl->addWidget(text);
        gl->addWidget(new QLabel(QStringLiteral("距上边距位置"), g));
        gl->addWidget(pos);
        auto* b = new QPushButton(QStringLiteral("字体"), g);
        gl->addWidget(b);
        gl->addWidget(font);
        gl->addWidget(size);
        if (leftPos) {
            gl->addWidget(new QLabel(QStringLiteral("左边距"), g));
            gl->addWidget(leftPos);
            gl->addWidget(new QLabel(QStringLiteral("右边距"), g));
            gl->addWidget(rightPos);
        }
        connect(b, &QPushButton::clicked, this, [this, font, size] { chooseFont(font, size); });
        *button = b;
        lay->addWidget(g);
    };
    QPushButton *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
    group(QStringLiteral("报表公司（会在报表名称上显示）"), edtComName, pos_gsmc, zt_gsmc, zt_gsmc_size, nullptr, nullptr, &b1);
    group(QStringLiteral("报表名称"), BBMC, pos_bbmc, zt_bbmc, zt_bbmc_size, nullptr, nullptr, &b2);
    group(QStringLiteral("报表页脚"), nullptr, pos_bbsm, zt_bbsm, zt_bbsm_size, pos_bbsm_left, pos_bbsm_right, &b3);
    b1->setObjectName(QStringLiteral("Button1"));
    b2->setObjectName(QStringLiteral("Button2"));
    b3->setObjectName(QStringLiteral("Button3"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    lay->addLayout(buttons);

    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bPrintFont, &QPushButton::clicked, this, [this] {
        bool ok = false;
        QFont start(ePrintFont->text());
        const QFont f = QFontDialog::getFont(&ok, start, this);
        if (!ok) return;
        ePrintFont->setText(f.family());
        edtPrintFonSize->setText(QString::number(f.pointSize()));
    });
    connect(bPrinterSetupDialog, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPageSetupDialog dlg(&printer, this);
        dlg.exec();
    });
}

// The two labels are both the display and the storage of the chosen font: the dialog starts from
// their text and store reads them later. Cancelling leaves them unchanged.
void TfPrnDBGridEhSetupDialog::chooseFont(QLabel* name, QLabel* size) {
    bool ok = false;
    QFont start(name->text());
    // A label that is empty or not a number gives 0, and the default size is then kept.
    if (size->text().toInt() > 0) start.setPointSize(size->text().toInt());
    const QFont f = QFontDialog::getFont(&ok, start, this);
    if (!ok) return;
    name->setText(f.family());
    size->setText(QString::number(f.pointSize()));
}

void TfPrnDBGridEhSetupDialog::showEvent(QShowEvent* e) {
    // Checked at each showing rather than in the constructor, as the dialog is reused and printers
    // may be added or removed in between.
    bPrinterSetupDialog->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
    QDialog::showEvent(e);
}

// Counterpart of store. A new setting needs a line in both, and in fillFrom and applyTo as well,
// to make the whole trip.
void TfPrnDBGridEhSetupDialog::load() {
    const PrintSetupValues& v = values_;
    seUpMargin->setText(v.top);
    seLowMargin->setText(v.bottom);
    seLeftMargin->setText(v.left);
    seRightMargin->setText(v.right);
    cbFitWidthToPage->setChecked(v.fitWidth);
    cbAutoStretch->setChecked(v.autoStretch);
    cbColored->setChecked(v.colored);
    ePrintFont->setText(v.printFont);
    BBMC->setText(v.reportName);
    pos_gsmc->setValue(v.companyPos);
    pos_bbmc->setValue(v.reportNamePos);
    pos_bbsm->setValue(v.notesPos);
    pos_bbsm_left->setValue(v.notesLeft);
    pos_bbsm_right->setValue(v.notesRight);
    zt_gsmc->setText(v.companyFont);
    zt_gsmc_size->setText(v.companyFontSize);
    zt_bbmc->setText(v.reportNameFont);
    zt_bbmc_size->setText(v.reportNameFontSize);
    zt_bbsm->setText(v.notesFont);
    zt_bbsm_size->setText(v.notesFontSize);
    edtPrintFonSize->setText(v.printFontSize);
    edtComName->setText(v.companyText);
}

void TfPrnDBGridEhSetupDialog::store() {
    PrintSetupValues& v = values_;
    // Margins are checked here too, so the stored values are numbers even if a field was filled by
    // code and no editing signal came.
    v.top = PrintSetupValues::checkedMargin(seUpMargin->text());
    v.bottom = PrintSetupValues::checkedMargin(seLowMargin->text());
    v.left = PrintSetupValues::checkedMargin(seLeftMargin->text());
    v.right = PrintSetupValues::checkedMargin(seRightMargin->text());
    v.fitWidth = cbFitWidthToPage->isChecked();
    v.autoStretch = cbAutoStretch->isChecked();
    v.colored = cbColored->isChecked();
    v.printFont = ePrintFont->text();
    v.printFontSize = edtPrintFonSize->text();
    v.reportName = BBMC->text();
    v.companyText = edtComName->text();
    v.companyPos = pos_gsmc->value();
    v.reportNamePos = pos_bbmc->value();
    v.notesPos = pos_bbsm->value();
    v.notesLeft = pos_bbsm_left->value();
    v.notesRight = pos_bbsm_right->value();
    v.companyFont = zt_gsmc->text();
    v.companyFontSize = zt_gsmc_size->text();
    v.reportNameFont = zt_bbmc->text();
    v.reportNameFontSize = zt_bbmc_size->text();
    v.notesFont = zt_bbsm->text();
    v.notesFontSize = zt_bbsm_size->text();
}

// Creates the dialog on first use, when the application object that widgets need is expected to
// exist, and then returns the same one. The pointer is not reset, so callers must not delete the
// dialog or leave it owned by another widget.
TfPrnDBGridEhSetupDialog& PrintSetupDialog() {
    static TfPrnDBGridEhSetupDialog* dlg = nullptr;
    if (!dlg) dlg = new TfPrnDBGridEhSetupDialog;
    return *dlg;
}

}  // namespace veltrane::framework
