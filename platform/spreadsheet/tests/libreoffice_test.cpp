// Files written by a real spreadsheet program: LibreOffice, run headless, turns a CSV file into .xls and .xlsx, and
// both must read back with the CSV file's values.

#include <veltrane/spreadsheet/workbook.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>

namespace veltrane::spreadsheet {
namespace {

// Converts `source` in `dir` to `format` ("xls" or "xlsx") and returns the new file's path.
QString convert(const QTemporaryDir& dir, const QString& source, const QString& format, const QString& inputFilter = {}) {
    // Callers depend on an empty return here: ADD_FAILURE records the failure but does not leave
    // the function, so they test the path with ASSERT_FALSE before opening it.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "soffice not found: install libreoffice-calc-nogui (scripts/deps.sh does)";
        return {};
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the UserInstallation profile below both lie in the temporary directory, so the run
    // neither reads the user's own LibreOffice settings nor gets handed to an instance that is
    // already open on the user's profile.
    env.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    // Without a filter LibreOffice works out the source type itself, which suits an .xlsx file; a
    // CSV file needs its separators and column rules spelled out.
    if (!inputFilter.isEmpty()) args << QStringLiteral("--infilter=") + inputFilter;
    // The output directory is named after the format, which keeps the result apart from the source
    // and the profile.
    args << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << dir.filePath(format) << source;
    process.start(soffice, args);
    // The limit is in milliseconds, so three minutes. A process that could not be started also
    // ends up in this branch.
    if (!process.waitForFinished(180000)) {
        process.kill();
        ADD_FAILURE() << "soffice did not finish";
        return {};
    }
    // LibreOffice keeps the base name and changes the extension: bill.csv converted to xls becomes
    // xls/bill.xls under the temporary directory.
    const QString out = dir.filePath(format) + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QLatin1Char('.') + format;
    // Success is judged by the output file and not by the exit code; what the program printed goes
    // into the failure message.
    EXPECT_TRUE(QFile::exists(out)) << process.readAllStandardError().toStdString() << process.readAllStandardOutput().toStdString();
    return out;
}

// One field of the CSV file: its text and whether it stood in quotes.
struct Field {
    QString text;
    // Decides the cell type later on: a quoted field is text even if it looks like a number, a
    // date or a formula.
    bool quoted = false;
};

// Walks the text once with a single state, inside or outside quotes. The line a,"b,""c" gives two
// fields, a and b,"c. A field is stored when a comma or a newline follows it, so the file must end
// with a newline, and a carriage return would stay in the text.
std::vector<std::vector<Field>> readCsv(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    // Starts with one empty row so that rows.back() is valid for the first field.
    std::vector<std::vector<Field>> rows(1);
    Field field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (inQuotes) {
            // A doubled quote has to be tested before a single one, or the first of the pair would
            // end the field. The extra step of i skips the second.
            if (c == u'"' && i + 1 < all.size() && all[i + 1] == u'"') {
                field.text += u'"';
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == u'"') {
            inQuotes = field.quoted = true;
        } else if (c == u',') {
            rows.back().push_back(field);
            field = {};
        } else if (c == u'\n') {
            rows.back().push_back(field);
            field = {};
            rows.emplace_back();
        } else {
            field.text += c;
        }
    }
    // The last newline has already opened another row; without this the CSV would count one row
    // more than the sheet.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// What the spreadsheet program makes of a CSV field.
Cell expectedCell(const std::vector<std::vector<Field>>& csv, int row, int column) {
    // Rows and columns count from 1, as in Sheet::cell. Nothing checks the range, so a formula in
    // the fixture must refer to cells inside it.
    const Field& f = csv[row - 1][column - 1];
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    static const QRegularExpression product(QStringLiteral("^=([A-Z])(\\d+)\\*([A-Z])(\\d+)$"));
    // Must come before the pattern checks: a quoted code made of digits would otherwise turn into
    // a number.
    if (f.quoted) return Cell::text(f.text);
    if (f.text.isEmpty()) return {};
    // A formula such as =E2*F2 is worked out from the CSV itself: captures 1 and 2 are E and 2,
    // and 'E' - 'A' + 1 is column 5. Operands go through expectedCell again, so they may be
    // formulas too, but a cycle would never end.
    if (const auto m = product.match(f.text); m.hasMatch()) {
        const auto operand = [&](int letter, int number) {
            return expectedCell(csv, m.captured(number).toInt(), m.captured(letter).at(0).unicode() - 'A' + 1).value();
        };
        return Cell::number(operand(1, 2) * operand(3, 4));
    }
    // Day 0 of the date values. With UTC every day has 86400 seconds, so daylight saving cannot
    // shift a result; 2024-03-15 comes out as 45366.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    if (date.match(f.text).hasMatch())
        return Cell::date(epoch.daysTo(QDateTime(QDate::fromString(f.text, Qt::ISODate), QTime(0, 0), Qt::UTC)), DateKind::Date);
    if (dateTime.match(f.text).hasMatch()) {
        // fromString yields local time, so its date and time are put into a UTC value unchanged.
        // 2024-03-15 18:00:00 becomes 45366.75.
        const QDateTime wall = QDateTime::fromString(f.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return Cell::date(epoch.secsTo(QDateTime(wall.date(), wall.time(), Qt::UTC)) / 86400.0, DateKind::DateTime);
    }
    // Tried last, on the whole field: 12.5 is a number, while 12 m stays text.
    bool isNumber = false;
    const double number = f.text.toDouble(&isNumber);
    if (isNumber) return Cell::number(number);
    return Cell::text(f.text);
}

class LibreOfficeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LibreOfficeTest, ConvertedCsvReadsBackWithTheSameValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The base name matters: LibreOffice names the sheet after it, which the sheetNames check
    // below expects.
    const QString csvPath = dir.filePath(QStringLiteral("bill.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRANE_SOURCE_DIR "/platform/spreadsheet/tests/fixtures/bill.csv"), csvPath));
    // Comma, double quote, UTF-8, from line 1, English number format, quoted fields as text, dates recognised, formulas
    // evaluated.
    const QString path = convert(dir, csvPath, QString::fromLatin1(GetParam()),
                                 QStringLiteral("CSV:44,34,76,1,,1033,true,true,false,false,false,false,true"));
    ASSERT_FALSE(path.isEmpty());

    const auto csv = readCsv(csvPath);
    const Workbook wb = Workbook::open(path);
    EXPECT_EQ(wb.format(), QByteArray(GetParam()) == "xls" ? FileFormat::Xls : FileFormat::Xlsx);
    ASSERT_EQ(wb.sheetNames(), QStringList{"bill"});
    const Sheet sheet = wb.sheet(0);
    // Both size checks are fatal because the loop indexes the CSV by the sheet's counts. The width
    // comes from the first CSV row, so all rows need that many fields.
    ASSERT_EQ(sheet.rowCount(), static_cast<int>(csv.size()));
    ASSERT_EQ(sheet.columnCount(), static_cast<int>(csv[0].size()));
    // Counted so that the totals after the loop prove it really met date and empty cells.
    int dates = 0;
    int empties = 0;
    for (int r = 1; r <= sheet.rowCount(); ++r) {
        for (int c = 1; c <= sheet.columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const Cell expected = expectedCell(csv, r, c);
            const Cell& got = sheet.cell(r, c);
            ASSERT_EQ(got.type(), expected.type()) << got.displayText().toStdString();
            if (expected.isNumeric()) {
                // The tolerance is relative above 1 and absolute below: a value of 5000 may differ
                // by 5e-6.
                EXPECT_NEAR(got.value(), expected.value(), 1e-9 * std::max(1.0, std::fabs(expected.value())));
            } else {
                EXPECT_EQ(got.displayText(), expected.displayText());
            }
            if (expected.type() == CellType::Date) {
                // Compares with the CSV text directly, so a mistake in expectedCell's own date
                // arithmetic would show as well.
                EXPECT_EQ(got.displayText(), csv[r - 1][c - 1].text);
                EXPECT_EQ(got.dateKind(), expected.dateKind());
                ++dates;
            }
            if (expected.isEmpty()) ++empties;
        }
    }
    // What the fixture is there to show.
    EXPECT_EQ(dates, 5);
    EXPECT_EQ(empties, 15);                       // the blank row's nine, two memos, a code, a name, a unit and a date
    EXPECT_EQ(sheet.text(2, 2), "010101001001");  // a code that looks like a number stays text
    EXPECT_EQ(sheet.text(6, 9).size(), 4000);
    EXPECT_EQ(sheet.text(2, 7), "4826.93");
}

// Names the runs by format, so a failure shows /xls or /xlsx instead of an index.
INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeTest, ::testing::Values("xls", "xlsx"),
                         [](const auto& info) { return std::string(info.param); });

// freexl reads no sheet of a workbook that holds a chart; the reader must still give every worksheet.
TEST(LibreOfficeXls, WorkbookWithAChartReadsItsSheets) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("chart.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(source).constData());
    lxw_worksheet* data = workbook_add_worksheet(wb, "数据");
    // libxlsxwriter counts rows from 0 and the reader from 1: the last value, 4 * 1.5 = 6, is read
    // back below as cell(5, 1).
    for (int r = 0; r < 5; ++r) worksheet_write_number(data, static_cast<lxw_row_t>(r), 0, r * 1.5, nullptr);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=数据!$A$1:$A$5");
    worksheet_insert_chart(data, 1, 3, chart);
    // Row index 6 is row 7, which leaves row 6 blank and makes the expected row count 7.
    worksheet_write_string(data, 6, 0, "图表之后", nullptr);
    worksheet_write_string(workbook_add_worksheet(wb, "第二页"), 0, 0, "备注", nullptr);
    // Closing writes the file and frees the workbook, so it has to happen before the conversion.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const QString path = convert(dir, source, QStringLiteral("xls"));
    ASSERT_FALSE(path.isEmpty());
    const Workbook book = Workbook::open(path);
    ASSERT_EQ(book.sheetNames(), (QStringList{"数据", "第二页"}));
    const Sheet first = book.sheet(0);
    EXPECT_EQ(first.rowCount(), 7);
    EXPECT_EQ(first.cell(5, 1).value(), 6);
    EXPECT_EQ(first.text(7, 1), "图表之后");
    EXPECT_EQ(book.sheet(1).text(1, 1), "备注");
}

}  // namespace
}  // namespace veltrane::spreadsheet
