// Reading .xlsx files: cell types, dates, workbook structure, and damaged or oversized files.

#include <veltrane/spreadsheet/workbook.h>

#include "test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <functional>

namespace veltrane::spreadsheet {
namespace {

using testing::XlsxBuilder;

// The Workbook is a temporary that is gone when this returns, so the callers rely on a Sheet that
// stands on its own. Errors from opening and from reading the sheet both pass through to the
// caller.
Sheet firstSheet(const QByteArray& data, const ReadLimits& limits = {}) {
    return Workbook::fromData(data, QStringLiteral("测试.xlsx"), limits).sheet(0);
}

TEST(XlsxCells, EveryKindOfValue) {
    XlsxBuilder b;
    // In these strings _x000D_ is an escaped carriage return and _x005F_ an escaped underscore.
    // The text _x005F_x0041_ therefore has to be decoded once, to _x0041_, and not a second time
    // to "A". The last string is a single space, which must not be trimmed away.
    b.sharedStrings = {
        "<t>名称</t>",
        R"(<r><t>钢筋</t></r><r><rPr><b/></rPr><t xml:space="preserve"> Φ12</t></r><rPh sb="0" eb="2"><t>ガンジン</t></rPh>)",
        "<t>第一行_x000D_\n第二行_x005F_x0041_</t>", R"(<t xml:space="preserve"> </t>)"};
    // The sheet mixes cells with a position and cells without one. In the last row neither the row
    // nor its cells have an r attribute: the row follows row 2 and becomes row 3, and its cells
    // take columns 1 and 2.
    b.sheet("清单", R"(<dimension ref="A1:H3"/><sheetData>)"
                    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
                    R"(<c r="D1" t="s"><v>3</v></c><c r="E1" t="inlineStr"><is><t>内联</t></is></c></row>)"
                    R"(<row r="2"><c r="A2"><v>1250.5</v></c><c r="B2" t="n"><v>-1.5E-3</v></c><c r="C2" t="b"><v>1</v></c>)"
                    R"(<c r="D2" t="e"><v>#DIV/0!</v></c><c r="E2" t="str"><f>"x"&amp;A2</f><v>x1250.5</v></c>)"
                    R"(<c r="F2"><f>A2*2</f><v>2501</v></c><c r="G2"><f>A2*3</f></c><c r="H2" s="0"/></row>)"
                    // a row and cells without their position follow the ones before them
                    R"(<row><c><v>7</v></c><c t="d"><v>2024-03-15T08:30:00</v></c></row>)"
                    R"(</sheetData>)");
    const Sheet s = firstSheet(b.build());
    EXPECT_EQ(s.name(), "清单");
    EXPECT_EQ(s.rowCount(), 3);
    // The dimension claims columns up to H, but G2 has a formula without a result and H2 only a
    // style. The last cell with content is F2, so the width is 6.
    EXPECT_EQ(s.columnCount(), 6);
    EXPECT_EQ(s.text(1, 1), "名称");
    EXPECT_EQ(s.text(1, 2), "钢筋 Φ12");  // rich text runs joined, the phonetic run left out
    EXPECT_EQ(s.text(1, 3), "第一行\r\n第二行_x0041_");
    EXPECT_EQ(s.text(1, 4), " ");
    EXPECT_EQ(s.text(1, 5), "内联");
    EXPECT_EQ(s.cell(2, 1).type(), CellType::Number);
    EXPECT_EQ(s.cell(2, 1).value(), 1250.5);
    EXPECT_EQ(s.cell(2, 2).value(), -0.0015);
    EXPECT_EQ(s.cell(2, 3).type(), CellType::Boolean);
    EXPECT_EQ(s.text(2, 3), "TRUE");
    EXPECT_EQ(s.cell(2, 4).type(), CellType::Error);
    EXPECT_EQ(s.text(2, 4), "#DIV/0!");
    EXPECT_EQ(s.text(2, 5), "x1250.5");     // a formula's text result
    EXPECT_EQ(s.cell(2, 6).value(), 2501);  // a formula's number result
    EXPECT_TRUE(s.cell(2, 7).isEmpty());    // never calculated
    EXPECT_TRUE(s.cell(2, 8).isEmpty());    // formatted only
    EXPECT_EQ(s.cell(3, 1).value(), 7);
    EXPECT_EQ(s.cell(3, 2).type(), CellType::Date);
    EXPECT_EQ(s.text(3, 2), "2024-03-15 08:30:00");
}

// A cell's s attribute is an index into cellXfs: 1 is a custom date, 2 a number format, 3 to 5 the
// built-in formats 22, 20 and 31, and 6 is format 14, redefined here as 0.00. The d of [Red] must
// not make format 165 a date. That line needs the delimiter x because its text contains a closing
// parenthesis followed by a quote, which would end a plain raw string.
const char* kStyles = R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/>)"
                      R"x(<numFmt numFmtId="165" formatCode="0.00_);[Red]\(0.00\)"/><numFmt numFmtId="14" formatCode="0.00"/></numFmts>)x"
                      R"(<cellXfs count="7"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/>)"
                      R"(<xf numFmtId="20"/><xf numFmtId="31"/><xf numFmtId="14"/></cellXfs>)";

// Nearly every cell holds the same 45366, so whether it reads as a date depends on its style
// alone.
TEST(XlsxCells, DatesComeFromTheCellsNumberFormat) {
    XlsxBuilder b;
    b.styles = kStyles;
    b.sheet("S", R"(<sheetData><row r="1">)"
                 R"(<c r="A1" s="1"><v>45366</v></c><c r="B1" s="2"><v>45366</v></c><c r="C1" s="3"><v>45366.5</v></c>)"
                 R"(<c r="D1" s="4"><v>0.75</v></c><c r="E1" s="5"><v>45366</v></c>)"
                 // a file that redefines a built-in number keeps its own definition
                 R"(<c r="F1" s="6"><v>45366</v></c><c r="G1" s="99"><v>45366</v></c><c r="H1" s="1"><v>-3</v></c>)"
                 R"(</row></sheetData>)");
    const Sheet s = firstSheet(b.build());
    EXPECT_EQ(s.cell(1, 1).type(), CellType::Date);
    EXPECT_EQ(s.text(1, 1), "2024-03-15");
    EXPECT_EQ(s.cell(1, 1).value(), 45366);
    EXPECT_EQ(s.cell(1, 2).type(), CellType::Number);
    EXPECT_EQ(s.text(1, 3), "2024-03-15 12:00:00");
    // Under a format with only a time, the text leaves the day out: 0.75 of a day is 18:00:00.
    EXPECT_EQ(s.text(1, 4), "18:00:00");
    EXPECT_EQ(s.text(1, 5), "2024-03-15");
    // The definition in the file wins over the built-in meaning of 14, which would be a date. A
    // reader that looked at the built-in table first would fail here.
    EXPECT_EQ(s.cell(1, 6).type(), CellType::Number);
    EXPECT_EQ(s.cell(1, 7).type(), CellType::Number);  // a style the file does not have
    EXPECT_EQ(s.cell(1, 8).type(), CellType::Number);  // no day before the first
}

// A number format id is an unsigned int: one beyond it, or with a fraction, names no format, neither its own nor a
// built-in one, and a cell of that style is a plain number.
TEST(XlsxCells, NumberFormatIdsThatAreNoUnsignedIntNameNoFormat) {
    // Each bad id would turn into a usable one if converted carelessly: 4294967310 is 2^32 + 14
    // and would wrap to 14, and 14.5 would be cut to 14, both of them the built-in date. A value
    // such as -1e300 fits no integer type, and converting it directly would be undefined
    // behaviour.
    XlsxBuilder b;
    b.styles = R"(<numFmts count="3"><numFmt numFmtId="3000000000" formatCode="yyyy\-mm\-dd"/>)"
               R"(<numFmt numFmtId="1e300" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
               R"(<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="-1e300"/><xf numFmtId="4294967310"/>)"
               R"(<xf numFmtId="14.5"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs>)";
    b.sheet("S", R"(<sheetData><row r="1">)"
                 R"(<c r="A1" s="1"><v>45366</v></c><c r="B1" s="2"><v>45366</v></c><c r="C1" s="3"><v>45366</v></c>)"
                 R"(<c r="D1" s="4"><v>45366</v></c><c r="E1" s="5"><v>45366</v></c>)"
                 R"(</row></sheetData>)");
    const Sheet s = firstSheet(b.build());
    for (int column = 1; column <= 3; ++column) {
        EXPECT_EQ(s.cell(1, column).type(), CellType::Number) << column;
        EXPECT_EQ(s.text(1, column), "45366") << column;
    }
    // The two valid styles after the bad ones still give dates, so a bad id must neither stop the
    // reading of the styles nor shift the indexes of those that follow.
    EXPECT_EQ(s.text(1, 4), "2024-03-15");
    EXPECT_EQ(s.text(1, 5), "2024-03-15");
}

// 43904 + 1462 = 45366, the distance between the two date systems. Style 1 is a date alone and
// style 3 a date with a time, so the .25 of the second cell becomes 06:00:00.
TEST(XlsxCells, The1904DateSystemGivesTheSameDays) {
    XlsxBuilder b;
    b.styles = kStyles;
    b.date1904 = true;
    b.sheet("S", R"(<sheetData><row r="1"><c r="A1" s="1"><v>43904</v></c><c r="B1" s="3"><v>43904.25</v></c>)"
                 R"(<c r="C1"><v>43904</v></c></row></sheetData>)");
    const Workbook wb = Workbook::fromData(b.build());
    EXPECT_TRUE(wb.dateSystem1904());
    const Sheet s = wb.sheet(0);
    EXPECT_EQ(s.text(1, 1), "2024-03-15");
    EXPECT_EQ(s.cell(1, 1).value(), 45366);  // the same OLE date as in a 1900 workbook
    EXPECT_EQ(s.text(1, 2), "2024-03-15 06:00:00");
    EXPECT_EQ(s.cell(1, 3).value(), 43904);  // plain numbers stay as they are
}

// Workbooks of other programs: an ISO date cell that holds only a time of day, and a duration whose whole days
// belong in its hours. Neither refuses the workbook or drops a day.
TEST(XlsxCells, ATimeAloneAndADurationReadAsTheyShow) {
    // Square brackets around the hours mean elapsed time, so hours do not start again at 24.
    // 1.1041666666666667 days are 26.5 hours, shown as 26:30:00, and 2.5 days are 60 hours. Format
    // 46 is the built-in one of this kind.
    XlsxBuilder b;
    b.styles = R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="[hh]:mm:ss"/></numFmts>)"
               R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="46"/></cellXfs>)";
    b.sheet("S", R"(<sheetData><row r="1">)"
                 R"(<c r="A1" t="d"><v>12:30:00</v></c><c r="B1" t="d"><v>T08:05:09</v></c><c r="C1" t="d"><v>2024-03-15</v></c>)"
                 R"(<c r="D1" s="1"><v>1.1041666666666667</v></c><c r="E1" s="2"><v>2.5</v></c><c r="F1" s="1"><v>0.25</v></c>)"
                 R"(<c r="G1" s="1"><v>-0.052083333333333336</v></c>)"
                 R"(</row></sheetData>)");
    const Sheet s = firstSheet(b.build());
    // An ISO time without a day still has the type Date, but its text shows no invented date. The
    // leading T of the second cell is optional.
    EXPECT_EQ(s.cell(1, 1).type(), CellType::Date);
    EXPECT_EQ(s.text(1, 1), "12:30:00");
    EXPECT_EQ(s.text(1, 2), "08:05:09");
    EXPECT_EQ(s.text(1, 3), "2024-03-15");
    EXPECT_EQ(s.text(1, 4), "26:30:00");
    EXPECT_EQ(s.text(1, 5), "60:00:00");
    EXPECT_EQ(s.text(1, 6), "06:00:00");
    // -0.052083333333333336 days are -1.25 hours. A duration may be negative, unlike a date, where
    // -3 in the test of the number formats stays a plain number.
    EXPECT_EQ(s.text(1, 7), "-01:15:00");
    EXPECT_EQ(s.cell(1, 4).value(), 1.1041666666666667);  // the days elapsed, as stored
}

TEST(XlsxWorkbook, ListsWorksheetsInWorkbookOrderWithoutChartSheets) {
    // Kept apart because all four relationship types below start with it. The XML there is joined
    // from raw strings around this prefix.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    XlsxBuilder b;
    // The sheets are listed as rId3, rId2, rId1 with falling sheetId values, so only the order of
    // the elements can give the expected list. The prefixes x and rel are unusual on purpose:
    // names have to be matched by namespace and not by a fixed prefix.
    b.parts["xl/workbook.xml"] = R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                 R"(xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets>)"
                                 R"(<x:sheet name="汇总" sheetId="3" rel:id="rId3"/><x:sheet name="图表" sheetId="2" rel:id="rId2"/>)"
                                 R"(<x:sheet name="明细 &amp; 附表" sheetId="1" rel:id="rId1"/></x:sheets></x:workbook>)";
    // The targets come in three forms: absolute from the package root, relative to the folder xl,
    // and relative with dot segments and a %20. The last resolves to xl/worksheets/b c.xml, the
    // key with a real space further down. The chart sheet has no part at all, so a reader that
    // tried to open it would fail.
    b.parts["xl/_rels/workbook.xml.rels"] = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                            R"(<Relationship Id="rId1" Type=")" +
                                            rel +
                                            R"(worksheet" Target="/xl/worksheets/a.xml"/>)"
                                            R"(<Relationship Id="rId2" Type=")" +
                                            rel +
                                            R"(chartsheet" Target="chartsheets/sheet1.xml"/>)"
                                            R"(<Relationship Id="rId3" Type=")" +
                                            rel +
                                            R"(worksheet" Target="./worksheets/../worksheets/b%20c.xml"/>)"
                                            R"(<Relationship Id="rId4" Type=")" +
                                            rel +
                                            R"(sharedStrings" Target="sharedStrings.xml"/>)"
                                            R"(</Relationships>)";
    b.parts["xl/sharedStrings.xml"] = R"(<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                      R"(<x:si><x:t>甲</x:t></x:si></x:sst>)";
    b.parts["xl/worksheets/a.xml"] = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                     R"(<x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c></x:row>)"
                                     R"(</x:sheetData></x:worksheet>)";
    b.parts["xl/worksheets/b c.xml"] = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                       R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)";
    const Workbook wb = Workbook::fromData(b.build());
    EXPECT_EQ(wb.format(), FileFormat::Xlsx);
    EXPECT_EQ(wb.sheetNames(), (QStringList{"汇总", "明细 & 附表"}));
    // rId3 comes first in the workbook and leads to "b c.xml" with its 1 in A1, while rId1 leads
    // to a.xml with its text in B2. The texts thus show that names and parts were paired through
    // the relationships.
    EXPECT_EQ(wb.sheet(0).text(1, 1), "1");
    EXPECT_EQ(wb.sheet(1).text(2, 2), "甲");
    try {
        // The workbook lists three sheets, but the index counts worksheets only, so 0 and 1 are
        // the valid ones.
        wb.sheet(2);
        FAIL() << "a third sheet";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoSuchSheet);
    }
}

TEST(XlsxWorkbook, DeclaredSizesAreNotTrusted) {
    XlsxBuilder b;
    b.sharedStrings = {"<t>a</t>"};
    // The declared area is 1048576 * 16384 = 17179869184 cells, and reserving memory for it would
    // fail at once. The real content is two cells. XFD2 and the last row carry only formatting and
    // must not stretch the sheet either.
    b.sheet("S", R"(<dimension ref="A1:XFD1048576"/><sheetData>)"
                 R"(<row r="1" spans="1:16384"><c r="A1" t="s"><v>0</v></c></row>)"
                 R"(<row r="2"><c r="C2"><v>2</v></c><c r="XFD2" s="3"/></row>)"
                 R"(<row r="1048576" s="1" customFormat="1"/></sheetData>)");
    auto parts = b.buildParts();
    // Both counts claim 2^32 - 1 strings where there is one. A reader may use them as a hint at
    // most and has to count the strings it finds.
    parts["xl/sharedStrings.xml"] = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                    R"(count="4294967295" uniqueCount="4294967295"><si><t>a</t></si></sst>)";
    const Sheet s = firstSheet(testing::makeZip(parts));
    // A1 and C2 are the only cells with content, which makes 2 rows and 3 columns.
    EXPECT_EQ(s.rowCount(), 2);
    EXPECT_EQ(s.columnCount(), 3);
    EXPECT_EQ(s.cells().size(), 2u);
}

// A file written by a spreadsheet library the way the spreadsheet application writes it.
QByteArray writtenByXlsxwriter(bool constantMemory) {
    // The directory and the file in it are deleted when this function returns, so the bytes are
    // read into memory first and returned.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("w.xlsx"));
    lxw_workbook_options options = {};
    // In constant memory mode the library writes strings into the cells and not into the shared
    // table, and it needs the rows in rising order. The calls below go through rows 0, 1 and 3 for
    // that reason, so keep new cells in order.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* first = workbook_add_worksheet(wb, "工程量清单");
    lxw_worksheet* second = workbook_add_worksheet(wb, "Sheet2");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    worksheet_write_string(first, 0, 0, "项目名称", nullptr);
    worksheet_write_string(first, 0, 1, "工程量", nullptr);
    worksheet_write_string(first, 1, 0, "挖土方", nullptr);
    worksheet_write_number(first, 1, 1, 860.25, money);
    lxw_datetime day = {2024, 3, 15, 0, 0, 0};
    worksheet_write_datetime(first, 1, 2, &day, date);
    // The library does not calculate formulas, so the result 860.25 * 2 = 1720.5 is passed along
    // and stored as the cached value that the reader returns.
    worksheet_write_formula_num(first, 1, 3, "=B2*2", money, 1720.5);
    worksheet_write_boolean(first, 1, 4, 0, nullptr);
    worksheet_write_string(first, 3, 0, "挖土方", nullptr);  // the same text again
    worksheet_write_string(second, 0, 0, "备注", nullptr);
    // Only this call writes the file, and it also frees the workbook with its sheets and formats.
    // It has to come before the file is opened, and none of those pointers may be used after it.
    workbook_close(wb);
    QFile f(dir.filePath("w.xlsx"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The parameter is handed to writtenByXlsxwriter: true for constant memory, false for the standard
// mode. Both must read the same.
class XlsxwriterTest : public ::testing::TestWithParam<bool> {};

TEST_P(XlsxwriterTest, ReadsSharedAndInlineStringsFormatsAndFormulas) {
    const Workbook wb = Workbook::fromData(writtenByXlsxwriter(GetParam()));
    EXPECT_EQ(wb.sheetNames(), (QStringList{"工程量清单", "Sheet2"}));
    const Sheet s = wb.sheet(0);
    // The last text was written to row 3 counted from 0, so there are 4 rows, and the third one,
    // which was never written, still counts.
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 5);
    EXPECT_EQ(s.rowTexts(1), (QStringList{"项目名称", "工程量", "", "", ""}));
    // Numbers are shown plainly and not in their cell format: #,##0.00 would give 1,720.50. The
    // date likewise appears in ISO form, although its format puts the year, month and day signs
    // in.
    EXPECT_EQ(s.rowTexts(2), (QStringList{"挖土方", "860.25", "2024-03-15", "1720.5", "FALSE"}));
    EXPECT_EQ(s.cell(2, 3).type(), CellType::Date);
    EXPECT_EQ(s.text(4, 1), "挖土方");
    EXPECT_EQ(wb.sheet(1).text(1, 1), "备注");
}

INSTANTIATE_TEST_SUITE_P(Modes, XlsxwriterTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ConstantMemory" : "Standard"; });

// The .xls tests have a type of the same name. Both stand in unnamed namespaces, so they remain
// separate types even when the two files are linked into one program.
struct DamagedCase {
    const char* name;
    std::function<QByteArray()> file;
    ErrorKind kind;
    const char* says;  // a part of the message
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// The file is the same on every call, which the truncation case needs because it calls this twice,
// once for the bytes and once for the size. The products modulo 10007 (7919, 5831 and so on) vary
// from row to row, so the sheet does not shrink to a few bytes when deflated.
QByteArray validFile() {
    XlsxBuilder b;
    b.sharedStrings = {"<t>" + std::string(2000, 'x') + "</t>"};
    std::string rows;
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c><c r=\"B" +
                std::to_string(r) + "\"><v>" + std::to_string(r * 7919 % 10007) + "</v></c></row>";
    b.sheet("S", "<sheetData>" + rows + "</sheetData>");
    return b.build();
}

// With no strings given, the builder's shared string list is empty. The case of the missing shared
// strings rests on that default.
QByteArray oneSheet(const std::string& body, std::vector<std::string> strings = {}) {
    XlsxBuilder b;
    b.sharedStrings = std::move(strings);
    return b.sheet("S", body).build();
}

// Has no state of its own; it only ties the cases below to the test body.
class DamagedXlsxTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedXlsxTest, GivesAClearError) {
    try {
        const Workbook wb = Workbook::fromData(GetParam().file(), QStringLiteral("清单.xlsx"));
        // Some faults lie in the package and others in a sheet's own XML, so every sheet is read
        // before the test decides that no error came.
        for (int i = 0; i < wb.sheetCount(); ++i) wb.sheet(i);
        FAIL() << "no error";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("“清单.xlsx”"))) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().says))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedXlsxTest,
    ::testing::Values(
        DamagedCase{"Truncated", [] { return validFile().left(validFile().size() / 2); }, ErrorKind::Damaged, "压缩包"},
        DamagedCase{"NotAZip", [] { return QByteArray("编号,名称\n1,水泥\n"); }, ErrorKind::NotSpreadsheet, "不是Excel工作簿"},
        DamagedCase{"EmptyFile", [] { return QByteArray(); }, ErrorKind::NotSpreadsheet, "不是Excel工作簿"},
        DamagedCase{"ZipWithoutWorkbook",
                    [] {
                        // The archive itself is sound, so the error is NoWorkbook and not
                        // NotSpreadsheet, which is kept for data that is no zip at all.
                        return testing::makeZip({{"readme.txt", "hello"}});
                    },
                    ErrorKind::NoWorkbook, "没有Excel工作簿"},
        DamagedCase{"WordDocument",
                    [] {
                        // A proper Office package whose main document is a text document. The
                        // reader has to see that the part named by the relationship is no
                        // workbook.
                        return testing::makeZip(
                            {{"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                             R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                                             R"(relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
                             {"word/document.xml", R"(<w:document xmlns:w="urn:w"/>)"}});
                    },
                    ErrorKind::NoWorkbook, "没有Excel工作簿"},
        DamagedCase{"SharedStringIndexPastTheEnd",
                    [] { return oneSheet(R"(<sheetData><row r="3"><c r="B3" t="s"><v>5</v></c></row></sheetData>)", {"<t>a</t>"}); },
                    ErrorKind::Damaged, "单元格B3引用的共享字符串“5”不存在"},
        DamagedCase{"NegativeSharedStringIndex",
                    [] { return oneSheet(R"(<sheetData><row><c t="s"><v>-1</v></c></row></sheetData>)", {"<t>a</t>"}); },
                    ErrorKind::Damaged, "共享字符串"},
        DamagedCase{"SharedStringsMissing", [] { return oneSheet(R"(<sheetData><row><c t="s"><v>0</v></c></row></sheetData>)"); },
                    ErrorKind::Damaged, "共享字符串"},
        DamagedCase{"ColumnPastTheLast", [] { return oneSheet(R"(<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData>)"); },
                    ErrorKind::Damaged, "XFE1"},
        DamagedCase{"RowPastTheLast", [] { return oneSheet(R"(<sheetData><row r="1048577"><c><v>1</v></c></row></sheetData>)"); },
                    ErrorKind::Damaged, "1048577"},
        DamagedCase{"RowZero", [] { return oneSheet(R"(<sheetData><row r="0"/></sheetData>)"); }, ErrorKind::Damaged, "行号"},
        DamagedCase{"NumberThatIsNot", [] { return oneSheet(R"(<sheetData><row r="1"><c r="A1"><v>12,5</v></c></row></sheetData>)"); },
                    ErrorKind::Damaged, "数值“12,5”无效"},
        DamagedCase{"BrokenXml", [] { return oneSheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></row>)"); }, ErrorKind::Damaged,
                    "不是有效的XML"},
        DamagedCase{"SheetPartMissing",
                    [] {
                        XlsxBuilder b;
                        b.sheet("S", "<sheetData/>");
                        // An empty content removes the part after the builder has made it, so the
                        // workbook still lists the sheet while its XML is gone.
                        b.parts["xl/worksheets/sheet1.xml"] = "";
                        return b.build();
                    },
                    ErrorKind::Damaged, "缺失"},
        DamagedCase{"CorruptedCompressedData",
                    [] {
                        QByteArray data = validFile();
                        // The first match is the name in the entry's local header, which stands
                        // directly before its data. The name is 21 bytes long from there, so 100
                        // bytes on is well past it and into the compressed bytes.
                        const qsizetype at = data.indexOf("worksheets/sheet1.xml") + 100;  // inside its deflated data
                        // XOR with a value other than zero changes each of the 16 bytes whatever
                        // it held before. Assigning a constant could leave some of them as they
                        // were.
                        for (qsizetype i = at; i < at + 16; ++i) data[i] = static_cast<char>(data[i] ^ 0x5A);
                        return data;
                    },
                    ErrorKind::Damaged, "无法解压"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same limits object serves three checks in turn: the unpacked size of a part, the number of
// cells, and the size of the file. Each input breaks its own limit, so the order of the checks
// matters only for maxFileBytes, which is lowered last because it would refuse the other two files
// as well.
TEST(XlsxLimits, RefuseWhatWouldTakeTooMuchMemory) {
    ReadLimits small;
    small.maxPartBytes = 64 * 1024;
    small.maxCells = 100;
    // A part that deflates to far more than its archive size.
    const QByteArray bomb = oneSheet("<sheetData/>" + std::string(1024 * 1024, ' '));
    // Confirms that the archive is small, so a refusal can come only from the unpacked size and
    // not from the size of the file.
    EXPECT_LT(bomb.size(), 16 * 1024);
    try {
        firstSheet(bomb, small);
        FAIL();
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TooLarge) << e.what();
    }
    std::string cells;
    // One cell more than the 100 allowed. The cells have no position, so they fill a single row
    // from the first column on.
    for (int i = 1; i <= 101; ++i) cells += "<c><v>" + std::to_string(i) + "</v></c>";
    try {
        firstSheet(oneSheet("<sheetData><row>" + cells + "</row></sheetData>"), small);
        FAIL();
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TooLarge) << e.what();
    }
    small.maxFileBytes = 100;
    // The whole file is larger than 100 bytes, so opening it already throws and no sheet has to be
    // read.
    EXPECT_THROW(Workbook::fromData(validFile(), {}, small), SpreadsheetError);
}

TEST(XlsxFiles, OpenByPathTellsAMissingFile) {
    try {
        Workbook::open(QStringLiteral("/nonexistent/清单.xlsx"));
        FAIL();
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotRead);
        // The quotation marks stand directly around the file name, so the message names the file
        // without its directory.
        EXPECT_TRUE(e.message().contains(QStringLiteral("“清单.xlsx”")));
    }
}

}  // namespace
}  // namespace veltrane::spreadsheet
