// Reading .xls files: cells of every kind, workbooks as other programs write them, and damaged or oversized files.

#include <veltrane/spreadsheet/workbook.h>

#include "biff.h"
#include "compound_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <functional>

namespace veltrane::spreadsheet {
namespace {

using testing::BiffBuilder;
using testing::BiffRecord;

// The XF constants are indexes into BiffBuilder::xfFormats, which starts with the 16 entries 0 to
// 15, so the first format a test appends becomes XF 16. This one and kCustomXf therefore hold only
// for a builder made by bookWithDates.
constexpr int kDateXf = 16;    // an XF whose number format is the built-in date 14
constexpr int kCustomXf = 17;  // an XF with the custom format 164
constexpr int kPlainXf = 15;

// The order of the two push_back calls matters: format 14 lands at index 16 (kDateXf) and 164 at
// index 17 (kCustomXf). Swapping them, or appending another XF first, would give the cells of the
// date tests the wrong formats.
BiffBuilder bookWithDates() {
    BiffBuilder b;
    b.xfFormats.push_back(14);
    b.xfFormats.push_back(164);
    // The year, month and day signs are quoted literals inside the format, so a reader has to skip
    // quoted text and judge by the letters outside it. The hh:mm part makes this a date with a
    // time of day.
    b.formats[164] = "yyyy\"年\"m\"月\"d\"日\" hh:mm";
    return b;
}

// The builder counts rows and columns from 0 and Sheet counts them from 1, so the record at (2, 3)
// is checked as cell (3, 4).
TEST(XlsCells, EveryKindOfCell) {
    BiffBuilder b = bookWithDates();
    b.sharedStrings = {"项目名称", "钢筋 Φ12"};
    // A formula with a text result takes two records: formulaString, then the STRING with the
    // characters, which must come directly after it. The very last record has no such follower and
    // must leave its cell empty without disturbing the rest.
    b.worksheets.push_back(
        {"清单",
         {BiffBuilder::labelSst(0, 0, 0), BiffBuilder::labelSst(0, 1, 1), BiffBuilder::number(1, 0, 1250.5),
          BiffBuilder::number(1, 1, 45366, kDateXf), BiffBuilder::number(1, 2, 45366.5, kCustomXf), BiffBuilder::formulaNumber(2, 0, 2501),
          BiffBuilder::formulaNumber(2, 1, 45366, kDateXf), BiffBuilder::formulaString(2, 2), BiffBuilder::string(u"合计：2501"),
          BiffBuilder::formulaBoolean(2, 3, true), BiffBuilder::formulaError(2, 4, 0x07), BiffBuilder::boolErr(3, 0, 1, false),
          BiffBuilder::boolErr(3, 1, 0x2A, true), BiffBuilder::formulaString(3, 2)}});  // a string result whose STRING never comes
    const Workbook wb = Workbook::fromData(b.file(), QStringLiteral("清单.xls"));
    EXPECT_EQ(wb.format(), FileFormat::Xls);
    EXPECT_EQ(wb.sheetNames(), QStringList{"清单"});
    const Sheet s = wb.sheet(0);
    // The first row has only two cells, but a row's texts are filled up to the width of the sheet.
    // The width is 5 because the error formula stands in column 4 counted from 0.
    EXPECT_EQ(s.rowTexts(1), (QStringList{"项目名称", "钢筋 Φ12", "", "", ""}));
    EXPECT_EQ(s.cell(2, 1).value(), 1250.5);
    EXPECT_EQ(s.cell(2, 2).type(), CellType::Date);
    EXPECT_EQ(s.text(2, 2), "2024-03-15");
    // The text has a fixed layout and does not follow the cell's own format: that format has no
    // seconds and writes the year first with its sign, yet the result is an ISO-like date with
    // seconds. The fraction .5 is half a day, so 12:00:00.
    EXPECT_EQ(s.text(2, 3), "2024-03-15 12:00:00");
    EXPECT_EQ(s.cell(3, 1).type(), CellType::Number);
    EXPECT_EQ(s.cell(3, 1).value(), 2501);
    EXPECT_EQ(s.text(3, 2), "2024-03-15");
    EXPECT_EQ(s.text(3, 3), "合计：2501");
    EXPECT_EQ(s.cell(3, 4).type(), CellType::Boolean);
    EXPECT_EQ(s.text(3, 4), "TRUE");
    EXPECT_EQ(s.cell(3, 5).type(), CellType::Error);
    EXPECT_EQ(s.text(3, 5), "#DIV/0!");
    EXPECT_EQ(s.cell(4, 1).type(), CellType::Boolean);
    EXPECT_EQ(s.text(4, 2), "#N/A");
    EXPECT_TRUE(s.cell(4, 3).isEmpty());
    EXPECT_EQ(s.rowCount(), 4);
}

// Serial numbers of the 1904 system are 1462 days smaller than those of the 1900 system: 43904 +
// 1462 = 45366, which is 2024-03-15 in both tests. The same shift has to reach plain number
// records and formula results alike.
TEST(XlsCells, The1904DateSystemGivesTheSameDays) {
    BiffBuilder b = bookWithDates();
    b.date1904 = true;
    b.worksheets.push_back({"S",
                            {BiffBuilder::number(0, 0, 43904, kDateXf), BiffBuilder::formulaNumber(0, 1, 43904.25, kCustomXf),
                             BiffBuilder::number(0, 2, 43904, kPlainXf)}});
    const Workbook wb = Workbook::fromData(b.file());
    EXPECT_TRUE(wb.dateSystem1904());
    const Sheet s = wb.sheet(0);
    EXPECT_EQ(s.text(1, 1), "2024-03-15");
    // A date cell's value is brought to the 1900 numbering, so callers need not know which system
    // the workbook used. The third cell holds the same 43904 without a date format and must not be
    // shifted.
    EXPECT_EQ(s.cell(1, 1).value(), 45366);
    EXPECT_EQ(s.text(1, 2), "2024-03-15 06:00:00");
    EXPECT_EQ(s.cell(1, 3).value(), 43904);
}

TEST(XlsCells, DatesInEveryKindOfNumberRecordOnTheRightDay) {
    BiffBuilder b = bookWithDates();
    // Counts days from 1899-12-30, the day that is serial 0 for modern dates, so 2024-03-15 gives
    // 45366. Taking the expected numbers from QDate keeps the test independent of the reader's own
    // date arithmetic.
    const auto serial = [](int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); };
    // Builds an RK integer: the value sits above two flag bits, and bit 1 says that it is an
    // integer. 45366 becomes 45366 * 4 + 2 = 181466.
    const auto rkInt = [](int v) { return static_cast<std::uint32_t>(v) << 2 | 2; };
    // Each way of storing a number appears with a date format: NUMBER, RK and MULRK. Setting bit 0
    // on rkInt(125050) divides by 100 and gives 1250.5. 0x3FE00000 has both flag bits clear, so it
    // is the top half of a double, here 0.5. Inside the MULRK every cell carries its own XF, so a
    // plain number can stand between two dates.
    b.worksheets.push_back(
        {"S",
         {BiffBuilder::number(0, 0, serial(2100, 3, 1), kDateXf), BiffBuilder::number(0, 1, serial(9999, 12, 31), kDateXf),
          BiffBuilder::number(0, 2, 2e9, kDateXf),  // past any calendar: stays a number
          BiffBuilder::rk(1, 0, rkInt(45366), kDateXf), BiffBuilder::rk(1, 1, rkInt(125050) | 1),
          BiffBuilder::mulRk(2, 0, {{kDateXf, rkInt(45367)}, {kPlainXf, 0x3FE00000}, {kCustomXf, rkInt(45368)}})}});
    const Sheet s = Workbook::fromData(b.file()).sheet(0);
    EXPECT_EQ(s.text(1, 1), "2100-03-01");
    EXPECT_EQ(s.text(1, 2), "9999-12-31");
    // 2e9 days cannot be turned into a calendar date, so the cell falls back to a number with its
    // value intact, although its format is a date.
    EXPECT_EQ(s.cell(1, 3).type(), CellType::Number);
    EXPECT_EQ(s.cell(1, 3).value(), 2e9);
    EXPECT_EQ(s.text(2, 1), "2024-03-15");
    EXPECT_EQ(s.cell(2, 2).value(), 1250.5);
    EXPECT_EQ(s.text(3, 1), "2024-03-16");
    EXPECT_EQ(s.cell(3, 2).value(), 0.5);
    // A whole day under the custom format still shows 00:00:00, because the format asks for a
    // time. The cells with the built-in date 14 show the day alone.
    EXPECT_EQ(s.text(3, 3), "2024-03-17 00:00:00");
}

// A BIFF8 BOF record: version 0x0600, the kind of substream, then zeros, 16 bytes of data in all.
// In this file kind 0x0010 is a worksheet and 0x0020 a chart.
BiffRecord bof(std::uint16_t kind) { return {0x0809, testing::u16le(0x0600) + testing::u16le(kind) + std::string(12, '\0')}; }

// A chart embedded in a worksheet is a BOF to EOF block nested among the cell records. If its
// contents were read as cells, 99 would compete with 1 for the first cell; if its EOF were taken
// for the sheet's end, the 2 after it would be lost.
TEST(XlsWorkbook, EmbeddedChartsAndChartSheetsAreLeftOut) {
    BiffBuilder b;
    b.worksheets.push_back(
        {"数据", {BiffBuilder::number(0, 0, 1), bof(0x0020), BiffBuilder::number(0, 0, 99), {0x000A, ""}, BiffBuilder::number(1, 0, 2)}});
    b.worksheets.push_back({"第二页", {BiffBuilder::number(0, 0, 3)}});
    std::string stream = b.stream();
    // Turn the second sheet into a chart sheet: its directory entry and its substream say so.
    const std::size_t entry = stream.find(std::string("\x85\x00", 2), stream.find(std::string("\x85\x00", 2)) + 1);
    // The directory record has a 4-byte header, then a 4-byte offset, a visibility byte and the
    // type byte, so the type is at 4 + 5. The value 2 means a chart.
    stream[entry + 4 + 5] = 2;
    // The pattern is a BOF header (type 0x0809, length 16) followed by version 0x0600 and kind
    // 0x0010. The last match belongs to the second sheet, as it is written last. The kind's low
    // byte is at 6: 4 bytes of header and 2 of version.
    const std::size_t second = stream.rfind(std::string("\x09\x08\x10\x00\x00\x06\x10\x00", 8));
    stream[second + 6] = 0x20;
    // The edited stream has to be packed here, since b.file() would build the unedited one again.
    const QByteArray file = QByteArray::fromStdString(detail::writeCompoundFile({u"Workbook", stream}));

    const Workbook wb = Workbook::fromData(file);
    EXPECT_EQ(wb.sheetNames(), QStringList{"数据"});
    const Sheet s = wb.sheet(0);
    EXPECT_EQ(s.cell(1, 1).value(), 1);
    EXPECT_EQ(s.cell(2, 1).value(), 2);
    EXPECT_EQ(s.cells().size(), 2u);
}

// In the compound file format, streams shorter than 4096 bytes belong in the mini stream and
// longer ones in ordinary sectors. 4095 and 4096 stand on either side of that border, and 300000
// needs a long sector chain.
TEST(XlsContainer, WritesWhatItReadsForSmallAndLargeStreams) {
    for (std::size_t size : {std::size_t{100}, std::size_t{4095}, std::size_t{4096}, std::size_t{300000}}) {
        std::string bytes(size, '\0');
        // The pattern repeats every 251 bytes, which divides no power of two. Sectors that were
        // swapped, repeated or shifted would therefore show up as different bytes.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        const std::string file = detail::writeCompoundFile({u"Book", bytes});
        const detail::CompoundStream back = detail::readWorkbookStream(file, {});
        EXPECT_EQ(back.name, u"Book");
        EXPECT_EQ(back.bytes, bytes) << size;
    }
}

// A BIFF5 (Excel 5/95) workbook stream, record by record: its code page, one worksheet named in that code page,
// and the worksheet's records.
std::string biff5Book(std::uint16_t codePage, const std::string& sheetName, const std::vector<BiffRecord>& cells) {
    using testing::u16le;
    using testing::u32le;
    // Frames one record: a 16-bit type, the 16-bit length of the data, then the data, all
    // little-endian.
    auto record = [](std::uint16_t type, const std::string& data) {
        return u16le(type) + u16le(static_cast<std::uint16_t>(data.size())) + data;
    };
    const std::string bofGlobals = u16le(0x0500) + u16le(0x0005) + u16le(0) + u16le(0);
    std::string globals = record(0x0809, bofGlobals) + record(0x0042, u16le(codePage));
    // Taken before the directory record is appended: the offset field is the first thing in its
    // data, right after the 4-byte header. The BOF takes 12 bytes and the code page 6, so the
    // field is at 18 + 4 = 22.
    const std::size_t offsetField = globals.size() + 4;
    // The offset is written as 0 for now, because the position of the worksheet is known only when
    // the globals are complete. The two zero bytes mean a visible worksheet, and the name's length
    // has a single byte, so a name can have at most 255 bytes.
    globals += record(0x0085, u32le(0) + std::string("\x00\x00", 2) + static_cast<char>(sheetName.size()) + sheetName);
    globals += record(0x000A, "");
    std::string out = globals;
    // At this point the stream ends exactly where the worksheet's BOF will start, so its size is
    // the offset to fill in. For a sheet named "S" that is 18 + 12 + 4 = 34. The replacement has
    // the same 4 bytes, so nothing moves.
    out.replace(offsetField, 4, u32le(static_cast<std::uint32_t>(out.size())));
    out += record(0x0809, u16le(0x0500) + u16le(0x0010) + u16le(0) + u16le(0));
    for (const auto& r : cells) out += record(r.type, r.data);
    out += record(0x000A, "");
    return out;
}

// The 6 bytes that open each cell record here: row, column and XF 15, with row and column counted
// from 0.
std::string cellAt(int row, int column) { return testing::u16le(row) + testing::u16le(column) + testing::u16le(15); }

// BIFF5 LABEL and RSTRING (rich text: the characters, then the formatting runs): bytes in the code page.
BiffRecord label5(int row, int column, const std::string& bytes) {
    return {0x0204, cellAt(row, column) + testing::u16le(static_cast<std::uint16_t>(bytes.size())) + bytes};
}
// The trailing bytes are a count of two runs, then pairs of start position and font: 0 with 1, and
// 2 with 6. They must not end up in the text, so the reader has to go by the character count and
// not by the end of the record. The explicit length 5 keeps the zero byte inside the std::string.
BiffRecord rstring5(int row, int column, const std::string& bytes) {
    return {0x00D6, cellAt(row, column) + testing::u16le(static_cast<std::uint16_t>(bytes.size())) + bytes +
                        std::string("\x02\x00\x01\x02\x06", 5)};
}

// Workbooks as other programs write them: Excel 5/95 rich text, Mac and Windows code pages, and a workbook stream
// named in another letter case. Every text reads as the program wrote it.
TEST(XlsWorkbook, WorkbooksOfOtherProgramsReadWhole) {
    // sheetName holds the raw bytes that go into the file, while sheetShown and row hold the
    // Unicode text expected after decoding. The stream name varies on its own, to show that its
    // letter case does not matter.
    struct Case {
        const char* name;
        std::uint16_t codePage;
        std::u16string stream;
        std::string sheetName;
        std::vector<BiffRecord> cells;
        QString sheetShown;
        QStringList row;
    };
    // The same byte means different characters in different code pages, so a wrong choice shows:
    // 0x8E is é in Mac Roman but Ž in Windows 1252. The Simplified Chinese name takes two bytes
    // per character, four bytes for two characters. Code page 32768 is expected to read like
    // 10000.
    const std::vector<Case> cases = {
        {"rich text of Excel 95",
         1252,
         u"Book",
         "Sheet1",
         {label5(0, 0, "plain"), rstring5(0, 1, "bold and plain")},
         "Sheet1",
         {"plain", "bold and plain"}},
        {"Mac Roman", 10000, u"Book", "Feuille", {label5(0, 0, "caf\x8E"), rstring5(0, 1, "na\x95ve")}, "Feuille", {"café", "naïve"}},
        {"Apple Roman of Excel 5 for the Mac", 32768, u"Book", "R\x8Esum\x8E", {label5(0, 0, "\xA5 ok")}, "Résumé", {"• ok"}},
        {"Mac Simplified Chinese", 10008, u"Book", "\xC2\xA5\xB2\xE3", {label5(0, 0, "\xC2\xA5\xB2\xE3")}, "楼层", {"楼层"}},
        {"Windows Latin 1", 1252, u"Book", "Sheet1", {label5(0, 0, "\x80 5")}, "Sheet1", {"€ 5"}},
        {"stream named BOOK", 1252, u"BOOK", "S", {label5(0, 0, "x")}, "S", {"x"}},
        {"stream named WorkBook", 1252, u"WorkBook", "S", {label5(0, 0, "y")}, "S", {"y"}},
    };
    for (const Case& c : cases) {
        const std::string file = detail::writeCompoundFile({c.stream, biff5Book(c.codePage, c.sheetName, c.cells)});
        const Workbook wb = Workbook::fromData(QByteArray::fromStdString(file), QStringLiteral("旧表.xls"));
        EXPECT_EQ(wb.sheetNames(), QStringList{c.sheetShown}) << c.name;
        EXPECT_EQ(wb.sheet(0).rowTexts(1), c.row) << c.name;
    }
}

// A BIFF8 workbook whose shared-string table holds an empty string, strings that go on across CONTINUE records
// (switching between 8- and 16-bit characters there), and strings with formatting runs and phonetic data.
TEST(XlsCells, SharedStringsAsExcelWritesThem) {
    using testing::u16le;
    using testing::u32le;
    // The five cells refer to strings 0 to 4, although the builder gets only one. The table with
    // five entries is put in before anything reads the stream.
    BiffBuilder b;
    b.worksheets.push_back({"S",
                            {BiffBuilder::labelSst(0, 0, 0), BiffBuilder::labelSst(0, 1, 1), BiffBuilder::labelSst(0, 2, 2),
                             BiffBuilder::labelSst(0, 3, 3), BiffBuilder::labelSst(0, 4, 4)}});
    b.sharedStrings = {"placeholder"};
    std::string stream = b.stream();
    // The SST the builder wrote is replaced by one made here, in two records.
    const std::size_t sst = stream.find(std::string("\xFC\x00", 2));
    ASSERT_NE(sst, std::string::npos);
    // The whole old record: a 4-byte header plus the length in its bytes 2 and 3. The casts to
    // unsigned char keep bytes above 0x7F from turning negative.
    const std::size_t oldSize = 4 + (static_cast<unsigned char>(stream[sst + 2]) | static_cast<unsigned char>(stream[sst + 3]) << 8);
    std::string first = u32le(5) + u32le(5);
    // Each string starts with a 16-bit character count and a flag byte: 0x01 for 16-bit
    // characters, 0x04 for phonetic data, 0x08 for formatting runs. An empty string still takes an
    // index, so dropping it would shift all the later ones.
    first += u16le(0) + '\x00';                                            // 0: empty
    // With flag 0x08 the number of runs stands before the characters and the runs, 4 bytes each,
    // after them. A reader that does not skip those bytes would take them for the next string's
    // header.
    first += u16le(4) + '\x08' + u16le(1) + "abcd" + u16le(0) + u16le(1);  // 1: "abcd" with one formatting run
    first += u16le(6) + '\x00' + "wor";                                    // 2: "world!" cut after three 8-bit characters
    // A string that goes on in a CONTINUE record starts there with a new flag byte, which is not a
    // character. Of its 6 characters, 3 were in the first record, so 3 remain, now two bytes each.
    std::string second = std::string("\x01", 1) + u16le(u'l') + u16le(u'd') + u16le(0x697C);        // ... going on 16-bit: "ld楼"
    // Flag 0x05 joins 16-bit characters with phonetic data. The 32-bit size 6 stands before the
    // characters, and the 6 bytes "PHONET" after them have to be skipped for string 4 to be found.
    second += u16le(3) + '\x05' + u32le(6) + u16le(0x5C42) + u16le(u'x') + u16le(u'y') + "PHONET";  // 3: "层xy" + phonetic data
    second += u16le(2) + '\x00' + "ok";                                                             // 4
    auto record = [](std::uint16_t type, const std::string& data) {
        return u16le(type) + u16le(static_cast<std::uint16_t>(data.size())) + data;
    };
    const std::string replacement = record(0x00FC, first) + record(0x003C, second);
    stream.replace(sst, oldSize, replacement);
    // The sheets moved by the difference: their directory offsets follow.
    const std::int64_t moved = static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(oldSize);
    // Byte pairs inside the new table may look like a directory record by chance, so matches
    // before its end are passed over. Only the first match after the table, within 64 bytes of it,
    // is patched.
    for (std::size_t at = stream.find(std::string("\x85\x00", 2)); at != std::string::npos && at < sst + replacement.size() + 64;
         at = stream.find(std::string("\x85\x00", 2), at + 1)) {
        if (at < sst + replacement.size()) continue;
        std::uint32_t offset = 0;
        // Puts the little-endian offset together from its highest byte down, so that it can be
        // moved and written back in place.
        for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>(stream[at + 4 + i]);
        stream.replace(at + 4, 4, u32le(static_cast<std::uint32_t>(offset + moved)));
        break;
    }
    const Workbook wb = Workbook::fromData(QByteArray::fromStdString(detail::writeCompoundFile({u"Workbook", stream})),
                                           QStringLiteral("清单.xls"));
    EXPECT_EQ(wb.sheet(0).rowTexts(1), (QStringList{"", "abcd", "world楼", "层xy", "ok"}));
}

// The file is a function, so it is built when its test runs and not while the suite is being
// registered. `says` is UTF-8 text that the message has to contain.
struct DamagedCase {
    const char* name;
    std::function<QByteArray()> file;
    ErrorKind kind;
    const char* says;
};

// GoogleTest finds this overload through the type's namespace. Without it, a failing parameter
// would be printed as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// The long string and the 300 cells make the stream larger than 4096 bytes, so it lies in ordinary
// sectors, and a cut or a changed byte hits real content.
BiffBuilder smallBook() {
    BiffBuilder b;
    b.sharedStrings = {std::string(3000, 'a')};
    for (int i = 0; i < 3; ++i) {
        BiffBuilder::Worksheet ws{"S" + std::to_string(i), {}};
        for (int r = 0; r < 100; ++r) ws.records.push_back(BiffBuilder::labelSst(r, 0, 0));
        b.worksheets.push_back(ws);
    }
    return b;
}

// Packs an edited workbook stream into an intact compound file, so that the error has to come from
// reading the records and not from the container.
QByteArray withStream(const std::string& stream) { return QByteArray::fromStdString(detail::writeCompoundFile({u"Workbook", stream})); }

class DamagedXlsTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedXlsTest, GivesAClearError) {
    try {
        const Workbook wb = Workbook::fromData(GetParam().file(), QStringLiteral("清单.xls"));
        // Opening may succeed and the damage show only when a sheet is read, so every sheet is
        // asked for. Either moment is accepted, as both lie inside the try block.
        for (int i = 0; i < wb.sheetCount(); ++i) wb.sheet(i);
        FAIL() << "no error";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("“清单.xls”"))) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().says))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedXlsTest,
    ::testing::Values(
        DamagedCase{"Truncated",
                    [] {
                        const QByteArray f = smallBook().file();
                        return f.left(f.size() / 2);
                    },
                    ErrorKind::Damaged, "已损坏"},
        DamagedCase{"HeaderOnly", [] { return smallBook().file().left(600); }, ErrorKind::Damaged, "已损坏"},
        DamagedCase{"StreamCutInARecord",
                    [] {
                        // The stream ends with a 4-byte EOF after a 14-byte cell record. Cutting
                        // 10 bytes removes the EOF and the last 6 bytes of that cell.
                        const std::string s = smallBook().stream();
                        return withStream(s.substr(0, s.size() - 10));
                    },
                    ErrorKind::Damaged, "记录被截断"},
        DamagedCase{"HugeDeclaredDimension",
                    [] {
                        // 65536 rows by 256 columns make the 16777216 cells that the message
                        // names. The sheet holds a single cell, so the refusal rests on the
                        // declaration alone.
                        BiffBuilder b;
                        b.worksheets.push_back({"S", {BiffBuilder::dimension(65536, 256), BiffBuilder::number(0, 0, 1)}});
                        return b.file();
                    },
                    ErrorKind::TooLarge, "声明了16777216个单元格"},
        DamagedCase{"ManySheetsThatTogetherDeclareTooMuch",
                    [] {
                        // Each sheet declares only 65536 * 4 = 262144 cells, but the 40 together
                        // come to 10485760. The limit therefore has to be applied to the sum over
                        // the workbook.
                        BiffBuilder b;
                        for (int i = 0; i < 40; ++i) b.worksheets.push_back({"S" + std::to_string(i), {BiffBuilder::dimension(65536, 4)}});
                        return b.file();
                    },
                    ErrorKind::TooLarge, "太大"},
        DamagedCase{"FarCellWithoutDimension",
                    [] {
                        BiffBuilder b;
                        b.worksheets.push_back({"S", {BiffBuilder::dimension(0, 0), BiffBuilder::number(0, 0, 1)}});
                        std::string s = b.stream();
                        // drop the DIMENSION record, then put a cell at the last row and column
                        const std::size_t d = s.find(std::string("\x00\x02\x0E\x00", 4));
                        // The pattern is type 0x0200 with length 14, so the record takes 4 + 14 =
                        // 18 bytes. The only sheet's BOF stands before it, so the offset in the
                        // directory remains right.
                        s.erase(d, 18);
                        const BiffRecord far = BiffBuilder::number(65535, 255, 1);
                        // Computed after the erase: the last 4 bytes of the stream are the sheet's
                        // EOF record, and the cell must go in before it to belong to the sheet.
                        const std::size_t eof = s.size() - 4;
                        s.insert(eof, testing::u16le(far.type) + testing::u16le(static_cast<std::uint16_t>(far.data.size())) + far.data);
                        return withStream(s);
                    },
                    ErrorKind::TooLarge, "太大"},
        DamagedCase{"PasswordProtected",
                    [] {
                        BiffBuilder b = smallBook();
                        // Record 0x002F (FILEPASS) marks an encrypted workbook. Its presence is
                        // enough for the expected error, and the content is only filler.
                        b.extraGlobals.push_back({0x002F, std::string(54, '\x01')});
                        return b.file();
                    },
                    ErrorKind::Encrypted, "密码"},
        DamagedCase{"EncryptedXlsx",
                    [] {
                        // An .xlsx with a password is not a zip archive but a compound file with
                        // an EncryptedPackage stream, so it reaches the same code as an .xls file.
                        return QByteArray::fromStdString(detail::writeCompoundFile({u"EncryptedPackage", std::string(5000, 'z')}));
                    },
                    ErrorKind::Encrypted, "密码"},
        DamagedCase{"WordDocument",
                    [] {
                        return QByteArray::fromStdString(detail::writeCompoundFile({u"WordDocument", std::string(5000, 'w')}));
                    },
                    ErrorKind::NotSpreadsheet, "不是Excel工作簿"},
        DamagedCase{"Excel4Workbook",
                    [] {
                        std::string s = smallBook().stream();
                        s[4] = 0x00;  // BOF version 0x0400
                        s[5] = 0x04;
                        return withStream(s);
                    },
                    ErrorKind::NotSpreadsheet, "旧格式"},
        DamagedCase{"RecordLongerThanAllowed",
                    [] {
                        BiffBuilder b = smallBook();
                        // BIFF8 allows at most 8224 bytes of data in a record. 9000 still fits the
                        // 16-bit length field, so the record is well framed and only the limit is
                        // broken.
                        b.extraGlobals.push_back({0x00EB, std::string(9000, '\0')});
                        return b.file();
                    },
                    ErrorKind::Damaged, "记录长度9000超出上限"},
        DamagedCase{"SectorChainThatLoops",
                    [] {
                        QByteArray f = smallBook().file();
                        // The directory is sector 1; its FAT entry (in sector 0, at file offset 4096) points back at it.
                        f[4096 + 4] = 1;
                        // A chain ends with the entry 0xFFFFFFFE, so the upper three bytes have to
                        // be cleared as well. Otherwise the entry would be 0xFFFFFF01 and not
                        // sector 1.
                        f[4096 + 5] = f[4096 + 6] = f[4096 + 7] = 0;
                        return f;
                    },
                    ErrorKind::Damaged, "扇区链无效"},
        DamagedCase{"SheetDirectoryPastTheData",
                    [] {
                        BiffBuilder b;
                        b.worksheets.push_back({"S", {BiffBuilder::number(0, 0, 1)}});
                        std::string s = b.stream();
                        const std::size_t entry = s.find(std::string("\x85\x00", 2));
                        s.replace(entry + 4, 4, testing::u32le(static_cast<std::uint32_t>(s.size() + 100)));
                        return withStream(s);
                    },
                    ErrorKind::Damaged, "工作表目录与内容不符"},
        DamagedCase{"SheetDirectoryInsideARecord",
                    [] {
                        BiffBuilder b;
                        b.worksheets.push_back({"S", {BiffBuilder::number(0, 0, 1)}});
                        std::string s = b.stream();
                        const std::size_t entry = s.find(std::string("\x85\x00", 2));
                        // Offset 6 lies inside the first BOF, after its 4-byte header and 2-byte
                        // version. It is within the data, so a check against the stream's size
                        // alone would let it pass.
                        s.replace(entry + 4, 4, testing::u32le(6));
                        return withStream(s);
                    },
                    ErrorKind::Damaged, "已损坏"},
        DamagedCase{"BadSharedStringIndex",
                    [] {
                        BiffBuilder b;
                        b.sharedStrings = {"a"};
                        b.worksheets.push_back({"S", {BiffBuilder::labelSst(0, 0, 7)}});
                        return b.file();
                    },
                    ErrorKind::Damaged, "已损坏"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane::spreadsheet
