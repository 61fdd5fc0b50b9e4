#pragma once
// Printing and preview of a grid (TPrintDBGridEh): the grid's shown columns, every row of its
// dataset and its footers, paginated with the title row repeated on every page, under a page
// header (report name in a large font, side notes under it) and over a page footer; and the print
// set-up dialog "打印设置" (TfPrnDBGridEhSetupDialog).
//
// The grid rows are rendered by the sheet printer of the sheet layer: the grid becomes a sheet
// (titles, rows, footers) and each page's rows are painted between the header and the footer.

#include "veltrane/framework/grid/gridtable.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QSpinBox;
class QPrintPreviewWidget;

namespace veltrane::sheet {
class SheetModel;
}

namespace veltrane::framework {

enum PrintGridOption : int {
    pghFitGridToPageWidth = 1,
    pghColored = 2,
    pghRowAutoStretch = 4,
    pghFitingByColWidths = 8,
    pghOptimalColWidths = 16,
};

enum class PageColontitleLineType { pcltNon, pcltSingleLine, pcltDoubleLine };

// A page header or footer: three text lists, a font and the separator line.
struct TPageColontitle {
    QStringList LeftText, CenterText, RightText;
    QFont Font;
    PageColontitleLineType LineType = PageColontitleLineType::pcltNon;
};

// Margins in centimetres.
struct PrintPageParams {
    double TopMargin = 2, BottomMargin = 2, LeftMargin = 2, RightMargin = 2;
};

// One text drawn in a header or footer.
struct ColontitleText {
    QString text;  // placeholders replaced; line breaks start new lines
    QFont font;    // pixel-sized (points at 96 dpi)
    Qt::Alignment align;
    QRectF rect;  // in page pixels (1/96 inch) from the top left of the printable area
};

class TPrintDBGridEh {
public:
    TPrintDBGridEh();
    ~TPrintDBGridEh();

    // The client's own settings.
    QFont FCompanyFont;     // "黑体" 12
    QFont FReportNameFont;  // "隶书" 20
    QFont FNotesFont;       // "宋体" 9
    int FCompanyPos = 0;
    int FReportNamePos = 1;
    int FNotesPos = 5;
    int FNotesLeftIndent = 0;
    int FNotesRightIndent = 0;

    // The engine's settings.
    int Options = pghFitGridToPageWidth;
    PrintPageParams Page;
    TPageColontitle PageHeader, PageFooter;
    QString PrintFontName;
    int PrintFontSize = 9;
    std::function<void()> OnPrinterSetupDialog;

    // The grid printed; binding a new grid takes its font's name and size as the print font.
    void setGrid(GridTable* grid, const QFont& gridFont);
    GridTable* grid() const { return grid_; }

    // Replaces the placeholders &[Page], &[Pages], &[Date], &[ShortDate], &[LongDate], &[Time].
    static QString substitute(const QString& text, int page, int pages, const QDateTime& now);
    // The texts of the page header or footer laid out across `width` page pixels, and their height
    // (before the separator line).
    std::vector<ColontitleText> layoutHeader(double width, int page, int pages, const QDateTime& now, double* height) const;
    std::vector<ColontitleText> layoutFooter(double width, int page, int pages, const QDateTime& now, double* height) const;

    // Renders every page on the device (a printer or a PDF writer whose page layout is set);
    // returns the number of pages, 0 when painting failed.
    int render(QPagedPaintDevice& device, int dpi) const;
    // Writes the pages as a PDF file (A4, the margins of Page).
    bool exportPdf(const QString& path, QString* error) const;
    // The pages that a printable area of that size in page pixels gives.
    int pageCount(QSizeF area) const;

    void Preview(QWidget* parent = nullptr);
    bool Print(QString* error = nullptr);  // to the default printer
    bool ShowSetupDialog(QWidget* parent = nullptr);
    void PreviewSetupClick();

    // The sheet the pages are drawn from (titles in row 1, rows, footers).
    std::unique_ptr<sheet::SheetModel> buildSheet() const;

private:
    double colontitleHeight(bool header, double width) const;
    void renderPage(class QPainter& p, const class PrintLayout& layout, int page) const;

    GridTable* grid_ = nullptr;
    QPrintPreviewWidget* preview_ = nullptr;  // while a preview is shown
};

// The print set-up dialog: the component's settings as the dialog shows them, and back.
struct PrintSetupValues {
    QString top, bottom, left, right;  // margins as decimal texts
    bool fitWidth = false, colored = false, autoStretch = false;
    QString printFont;
    QString printFontSize;
    QString companyText;  // edtComName (kept from the last use)
    QString reportName;   // BBMC
    int companyPos = 0, reportNamePos = 0, notesPos = 0, notesLeft = 0, notesRight = 0;
    QString companyFont, companyFontSize, reportNameFont, reportNameFontSize, notesFont, notesFontSize;

    void fillFrom(const TPrintDBGridEh& p);
    void applyTo(TPrintDBGridEh& p) const;
    // A margin text that does not read as a decimal number becomes "0".
    static QString checkedMargin(const QString& text);
};

class TfPrnDBGridEhSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfPrnDBGridEhSetupDialog(QWidget* parent = nullptr);
    PrintSetupValues& values() { return values_; }
    void load();   // values -> controls
    void store();  // controls -> values

    QLineEdit *seUpMargin, *seLowMargin, *seLeftMargin, *seRightMargin;
    QCheckBox *cbFitWidthToPage, *cbColored, *cbAutoStretch;
    QLineEdit *ePrintFont, *edtPrintFonSize;
    QPushButton *bPrintFont, *bPrinterSetupDialog;
    QLineEdit* edtComName;
    QSpinBox *pos_gsmc, *pos_bbmc, *pos_bbsm, *pos_bbsm_left, *pos_bbsm_right;
    QLabel *zt_gsmc, *zt_gsmc_size, *zt_bbmc, *zt_bbmc_size, *zt_bbsm, *zt_bbsm_size;
    QLineEdit* BBMC;
    QPushButton *bOk, *bCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void chooseFont(QLabel* name, QLabel* size);
    PrintSetupValues values_;
};

// The program's one set-up dialog (made on first use).
TfPrnDBGridEhSetupDialog& PrintSetupDialog();

}  // namespace veltrane::framework
