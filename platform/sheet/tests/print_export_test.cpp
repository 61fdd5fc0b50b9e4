// Pages of a printed sheet, PDF and xlsx export.
#include "bill_fixture.h"
#include "gui_app.h"
#include "veltrane/sheet/sheet_printer.h"
#include "veltrane/sheet/tcellga.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>

using namespace veltrane::sheet;

namespace {

// 100 rows of 20 pixels with a value in each, titles on top and a footer
SheetModel longSheet() {
    SheetModel m(100, 4);
    for (int r = 1; r <= 100; ++r) m.setCellNumber(1, r, 0, r);
    PageSetup p;
    p.topTitleFirst = 1;
    p.topTitleLast = 2;
    p.bottomTitleFirst = 99;
    p.bottomTitleLast = 100;
    m.setPage(0, p);
    return m;
}

// The print preview open while the window it belongs to is destroyed (a window closed by the
// program while the user looks at its preview) goes with it: the call returns, nothing freed twice.
TEST(Preview, APreviewWhoseWindowIsDestroyedWhileItIsOpenGoesWithIt) {
    veltrane::sheet::testing::guiApp();
    const SheetModel m = longSheet();
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QWidget> alive(window);
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) shown = modal->windowTitle();
        window->close();
    });
    SheetPrinter(m, 0).preview(window, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, QStringLiteral("打印预览"));
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Pages, TitlesRepeatAndEveryRowPrintsOnce) {
    SheetModel m = longSheet();
    m.setRowsHidden(50, 50, 0, true);
    SheetPrinter pr(m, 0);
    // 300 pixels: 15 rows a page, less 2 title rows (after the first page) and 2 footer rows: rows 1 to 13
    // first, then the other 84 shown body rows (14 to 98 but the hidden 50) eleven a page, seven on the last
    auto pages = pr.paginate(QSizeF(1000, 300));
    ASSERT_EQ(pages.size(), 9u);
    std::vector<int> seen;
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        EXPECT_EQ(p.bottomRows, (std::vector<int>{99, 100}));
        if (i == 0) {
            EXPECT_TRUE(p.topRows.empty());
            EXPECT_EQ(p.bodyRows.front(), 1);
        } else {
            EXPECT_EQ(p.topRows, (std::vector<int>{1, 2}));
        }
        const size_t rows = p.topRows.size() + p.bodyRows.size() + p.bottomRows.size();
        EXPECT_EQ(rows, i + 1 < pages.size() ? 15u : 11u) << i;
        seen.insert(seen.end(), p.bodyRows.begin(), p.bodyRows.end());
    }
    std::vector<int> expected;
    for (int r = 1; r <= 98; ++r)
        if (r != 50) expected.push_back(r);
    EXPECT_EQ(seen, expected);
}

TEST(Pages, WideSheetsSplitIntoColumnBandsUnlessFitToWidth) {
    SheetModel m(3, 12);
    for (int c = 1; c <= 12; ++c) m.setCellText(c, 1, 0, "x");
    SheetPrinter pr(m, 0);
    auto pages = pr.paginate(QSizeF(300, 1000));  // 4 columns of 72 pixels a page
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].colFirst, 1);
    EXPECT_EQ(pages[0].colLast, 4);
    EXPECT_EQ(pages[2].colLast, 12);
    PageSetup p;
    p.fitWidth = true;
    m.setPage(0, p);
    EXPECT_EQ(SheetPrinter(m, 0).paginate(QSizeF(300, 1000)).size(), 1u);
    EXPECT_NEAR(SheetPrinter(m, 0).sheetScale(QSizeF(300, 1000)), 300.0 / (12 * 72), 1e-9);
}

TEST(Pages, ThePrintedAreaEndsWithTheContent) {
    SheetModel m(200, 30);
    m.setCellText(3, 7, 0, "x");
    m.changeStyle(5, 9, 0, [](CellStyle& s) { s.border[kBorderBottom] = kBorderThin; });
    int c, r;
    SheetPrinter(m, 0).usedExtent(&c, &r);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(SheetPrinter(m, 0).pageCount(), 1);
}

TEST(Export, PdfHasOnePagePerPrintedPage) {
    veltrane::sheet::testing::guiApp();
    QTemporaryDir dir;
    TCellGA ga;
    ga.setModel(longSheet());
    const int pages = ga.pageCount(0);
    // A4 less 15 mm margins holds 50 rows of 20 pixels: rows 1 to 48 above the footer, then 46 a page below the titles
    EXPECT_EQ(pages, 3);
    const QString path = dir.filePath("out.pdf");
    ASSERT_TRUE(ga.exportPdfFile(path, 0, 0, pages + 1)) << ga.lastError().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), pages);
}

QByteArray zipEntry(const QString& path, const char* name) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, name, 0);
        out.resize(static_cast<qsizetype>(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

TEST(Export, XlsxKeepsValuesFormulasMergesAndTheGivenName) {
    QTemporaryDir dir;
    TCellGA ga;
    ga.setModel(veltrane::sheet::testing::makeBillTemplate());
    ga.FillRecordRows();
    ga.setCellDouble(5, 4, 0, 2);
    ga.setCellDouble(6, 4, 0, 3.5);
    ga.model().setRowsHidden(3, 3, 0, true);
    const QString path = dir.filePath("入库单.xls");  // the name stays, the content is xlsx
    ASSERT_TRUE(ga.exportExcelFile(path)) << ga.lastError().toStdString();
    ASSERT_TRUE(QFile::exists(path));
    const QByteArray sheet = zipEntry(path, "xl/worksheets/sheet1.xml");
    const QByteArray strings = zipEntry(path, "xl/sharedStrings.xml");
    const QByteArray book = zipEntry(path, "xl/workbook.xml");
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(strings).contains(QStringLiteral("材料入库单")));
    EXPECT_TRUE(QString::fromUtf8(book).contains(QStringLiteral("入库单")));
    EXPECT_TRUE(QString::fromUtf8(sheet).contains(QStringLiteral("<f>入库单!E4*入库单!F4</f><v>7</v>")));
    EXPECT_TRUE(sheet.contains("<f>SUM(G3:G6)</f><v>7</v>"));
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"C1:G1\"/>"));
    EXPECT_TRUE(sheet.contains("hidden=\"1\""));
}

TEST(Export, AnUnwritablePathFailsWithAMessage) {
    veltrane::sheet::testing::guiApp();
    TCellGA ga;
    EXPECT_FALSE(ga.exportExcelFile("/nonexistent-dir/x.xlsx"));
    EXPECT_FALSE(ga.lastError().isEmpty());
    EXPECT_FALSE(ga.exportPdfFile("/nonexistent-dir/x.pdf", 0, 0, 2));
}

}  // namespace
