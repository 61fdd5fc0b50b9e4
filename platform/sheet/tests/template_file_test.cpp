// Workbook and template files: the scramble, the round trip of every attribute, the saved-copy
// form, and damaged or protected files.
#include "bill_fixture.h"
#include "veltrane/sheet/template_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <zlib.h>

using namespace veltrane::sheet;
using veltrane::sheet::testing::makeBillTemplate;

namespace {

// The container around a JSON text, as writeWorkbook makes it.
QByteArray rewrap(const QByteArray& json) {
    // compressBound gives the largest size the compressed data can take, so the buffer is big
    // enough before the true length is known. The first 20 bytes are left free for the header.
    uLongf bound = compressBound(json.size());
    QByteArray out(20 + int(bound), '\0');
    // clen goes in as the room available and comes out as the bytes written, which is why the
    // buffer is cut only after compress2.
    uLongf clen = bound;
    compress2(reinterpret_cast<Bytef*>(out.data() + 20), &clen, reinterpret_cast<const Bytef*>(json.data()), json.size(), 6);
    out.resize(20 + int(clen));
    // Writes the lowest byte first whatever the machine's own byte order; 300 becomes 2C 01 00 00.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    std::memcpy(out.data(), "VCLL", 4);
    // Byte 4 is the format version. The "a later format" case below raises it to 9 and expects
    // TooNew.
    out[4] = 1;
    out[5] = 0;
    out[6] = 0;
    out[7] = 0;
    // The size and the checksum describe the JSON before compression, and the last field holds the
    // compressed length. All three must be right here, so that a rewrapped text gets past the
    // container checks and is refused for its content.
    put32(8, uint32_t(json.size()));
    put32(12, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(json.data()), json.size())));
    put32(16, uint32_t(clen));
    return out;
}

// Uses EXPECT because a fatal gtest assertion can only stand in a function returning void. If the
// file can't be opened, the result is empty and the caller's comparison fails too.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A failed assertion leaves only this helper, not the calling test. The file is closed when f goes
// out of scope, so the data can be read back right after the call.
void writeAll(const QString& path, const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A workbook that uses every attribute a cell, a row, a column, a sheet and the workbook have.
SheetModel everyAttribute() {
    SheetModel m = makeBillTemplate(12);
    // The label contains a space on purpose: a formula that names this sheet must put it in
    // quotes, as the one set in (4,4) does.
    m.addSheet(QStringLiteral("汇总 表"), 6, 4);
    CellStyle s;
    s.font = QStringLiteral("宋体");
    s.fontSize = 14;
    s.styleBits = kStyleBold | kStyleItalic | kStyleUnderline;
    s.textColor = 0xFF102030;
    s.backColor = 0xFFA5E6BE;
    s.align = kAlignCenter | kAlignMiddle;
    s.textStyle = kTextWrap;
    s.decimals = 3;
    s.dateStyle = 2;
    // The four sides get four different line styles, so a reader or writer that swaps two sides
    // fails the comparison.
    s.border[0] = kBorderThin;
    s.border[1] = kBorderMedium;
    s.border[2] = kBorderDashed;
    s.border[3] = kBorderThick;
    s.borderColor = 0xFF0000FF;
    m.setStyle(2, 2, 1, s);
    // 45000.25 has an exact binary form, as do 1.25 and 12.5 further down, so the comparison can
    // use plain equality without a tolerance.
    m.setCellNumber(2, 2, 1, 45000.25);
    m.setCellType(2, 2, 1, kTypeDate);
    m.setInputKind(2, 2, 1, kInputReadOnly);
    m.setNote(2, 2, 1, QStringLiteral("阶段部位"));
    m.setPrintFlag(2, 2, 1, false);
    m.setCellFlag(2, 2, 1, 1);
    // The tick itself is the cell's number, so the next line sets it to 1 to store a checked box.
    m.setCheckCell(1, 3, 1, true);
    m.setCellNumber(1, 3, 1, 1);
    m.setDropCell(2, 3, 1, {QStringLiteral("甲"), QStringLiteral("乙")});
    m.setCellText(2, 3, 1, QStringLiteral("乙"));
    m.setButton(3, 3, 1, QStringLiteral(">>"), 0, QStringLiteral("x"), 7);
    // Refers to both sheets, one by a bare label and one by a quoted label, so both spellings have
    // to survive the round trip.
    m.setFormula(4, 4, 1, QStringLiteral("入库单!G7+'汇总 表'!B2"));
    m.setCellText(1, 0, 1, QStringLiteral(" "));  // a column header label
    // Changes one field of the header label's style and leaves the others as they are. Row 0 and
    // column 0 hold headers, which is why the comparison loops below start at 0.
    m.changeStyle(1, 0, 1, [](CellStyle& st) { st.backColor = 0xFFA5E6BE; });
    m.setRowHeight(0, 1, 20);
    m.setRowHeight(2, 1, 31);
    m.setRowsHidden(5, 5, 1, true);
    m.groupRows(3, 4, 1);
    m.setColWidth(3, 1, 120);
    m.setColsHidden(4, 4, 1, true);
    m.setFixedRows(1, 2);
    m.setFixedCols(1, 1, 2);
    m.setTopHeader(1, false);
    m.setSideHeader(1, false);
    m.setZoom(1, 1.25);
    m.setDefaultSizes(1, 22, 80);
    m.merge(1, 1, 2, 1, 1);
    PageSetup p;
    p.paper = QPageSize::A3;
    p.landscape = true;
    // Only two of the margins are set, with different values; the others keep their defaults and
    // are compared as well.
    p.margins[0] = 10;
    p.margins[3] = 12.5;
    p.topTitleFirst = 1;
    p.topTitleLast = 2;
    p.bottomTitleFirst = 5;
    p.bottomTitleLast = 6;
    p.scale = 90;
    p.fitWidth = true;
    p.centerHorizontally = false;
    m.setPage(1, p);
    m.defineRangeName(QStringLiteral("M_ProjGroupName"), 1, 2, 3, 2, 1);
    // From here on the workbook opens only with this password, so every read of it has to pass the
    // same one.
    m.setPassword("secret");
    return m;
}

// Compares what the cells mean and not how each model stores them.
void expectSameCell(const SheetModel& a, const SheetModel& b, int c, int r, int s) {
    const Cell* x = a.cell(c, r, s);
    const Cell* y = b.cell(c, r, s);
    // A missing cell and a blank one count as equal, so a file may leave blank cells out. Past the
    // early return neither pointer can be null, because both cells were found not to be blank.
    const bool xb = !x || x->isBlank(), yb = !y || y->isBlank();
    ASSERT_EQ(xb, yb) << s << ":" << c << "," << r;
    if (xb) return;
    EXPECT_EQ(x->kind, y->kind);
    EXPECT_EQ(x->number, y->number);
    EXPECT_EQ(x->text, y->text);
    EXPECT_EQ(x->type, y->type);
    EXPECT_EQ(x->input, y->input);
    EXPECT_EQ(x->control, y->control);
    EXPECT_EQ(x->noPrint, y->noPrint);
    EXPECT_EQ(x->flag, y->flag);
    // A style number is an index into the model's own table and may differ between the two models,
    // so the styles behind the numbers are compared.
    EXPECT_TRUE(a.styleAt(x->style) == b.styleAt(y->style)) << s << ":" << c << "," << r;
    EXPECT_EQ(a.formula(c, r, s), b.formula(c, r, s));
    // Checks first that both or neither have extra data, and compares the contents only when both
    // pointers are set.
    EXPECT_EQ(!!x->extra, !!y->extra);
    if (x->extra && y->extra) {
        EXPECT_TRUE(*x->extra == *y->extra);
    }
    EXPECT_EQ(a.cellText(c, r, s), b.cellText(c, r, s));
}

void expectSameWorkbook(const SheetModel& a, const SheetModel& b) {
    // The counts compared with ASSERT here and below bound the loops. If they differed, going on
    // would index past the end of the smaller model.
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    for (int s = 0; s < a.sheetCount(); ++s) {
        const SheetData& x = a.sheet(s);
        const SheetData& y = b.sheet(s);
        EXPECT_EQ(x.label, y.label);
        ASSERT_EQ(x.rows, y.rows);
        ASSERT_EQ(x.cols, y.cols);
        EXPECT_TRUE(x.page == y.page);
        EXPECT_EQ(x.fixedRows, y.fixedRows);
        EXPECT_EQ(x.fixedColFirst, y.fixedColFirst);
        EXPECT_EQ(x.fixedColLast, y.fixedColLast);
        EXPECT_EQ(x.topHeader, y.topHeader);
        EXPECT_EQ(x.sideHeader, y.sideHeader);
        EXPECT_EQ(x.zoom, y.zoom);
        EXPECT_EQ(x.defaultRowHeight, y.defaultRowHeight);
        EXPECT_EQ(x.defaultColWidth, y.defaultColWidth);
        EXPECT_EQ(x.merges.size(), y.merges.size());
        // The merge counts are only expected to match, so the loop stops at the shorter list.
        // Merges are compared by position, so their order has to survive as well.
        for (size_t i = 0; i < x.merges.size() && i < y.merges.size(); ++i) EXPECT_TRUE(x.merges[i] == y.merges[i]);
        for (int c = 0; c <= x.cols; ++c) {
            EXPECT_EQ(x.colData[c].width, y.colData[c].width);
            EXPECT_EQ(x.colData[c].hidden, y.colData[c].hidden);
        }
        for (int r = 0; r <= x.rows; ++r) {
            EXPECT_EQ(x.rowData[r].height, y.rowData[r].height);
            EXPECT_EQ(x.rowData[r].hidden, y.rowData[r].hidden);
            EXPECT_EQ(x.rowData[r].outline, y.rowData[r].outline);
            // Column 0 and row 0 are included for the header labels; only the corner where they
            // meet is skipped.
            for (int c = 0; c <= x.cols; ++c)
                if (c || r) expectSameCell(a, b, c, r, s);
        }
    }
    ASSERT_EQ(a.nameCount(), b.nameCount());
    for (int i = 0; i < a.nameCount(); ++i) {
        const NamedRange& n = a.nameAt(i);
        // Looked up by name and not by index, so the order of names may differ. The assertion on
        // the next line must come before the pointer is used.
        const NamedRange* o = b.findName(n.name);
        ASSERT_NE(o, nullptr) << n.name.toStdString();
        EXPECT_EQ(o->sheet, n.sheet);
        EXPECT_EQ(o->isRange, n.isRange);
        EXPECT_EQ(o->col1, n.col1);
        EXPECT_EQ(o->row1, n.row1);
        EXPECT_EQ(o->col2, n.col2);
        EXPECT_EQ(o->row2, n.row2);
    }
    EXPECT_TRUE(a.passwordHash() == b.passwordHash());
}

TEST(Scramble, AppliedTwiceGivesTheOriginal) {
    QByteArray original;
    // 7 is odd, so over 512 steps the products modulo 256 run through each byte value exactly
    // twice.
    for (int i = 0; i < 512; ++i) original.append(static_cast<char>(i * 7));
    QByteArray b = original;
    scrambleBytes(b);
    // Without this check a scramble that changed nothing would pass the test.
    EXPECT_NE(b, original);
    scrambleBytes(b);
    EXPECT_EQ(b, original);

    QTemporaryDir dir;
    const QString path = dir.filePath("x.cll");
    writeAll(path, original);
    // The file is rewritten in place, so a second call with the same key brings it back, just as
    // with the bytes in memory.
    ScrambleFile(path, kTemplateScrambleKey);
    EXPECT_NE(readAll(path), original);
    ScrambleFile(path, kTemplateScrambleKey);
    EXPECT_EQ(readAll(path), original);
}

// FAIL is reached only when the call doesn't throw. The first path lies in a folder that was not
// created, so opening fails.
TEST(Scramble, FailuresGiveTheirMessages) {
    QTemporaryDir dir;
    try {
        ScrambleFile(dir.filePath("missing/x.cll"));
        FAIL();
    } catch (const SheetError& e) {
        EXPECT_EQ(e.message(), "无法打开文件.");
    }
    // An empty file can be opened but has no bytes to map, so the second message is expected and
    // not the first.
    writeAll(dir.filePath("empty.cll"), QByteArray());
    try {
        ScrambleFile(dir.filePath("empty.cll"));
        FAIL();
    } catch (const SheetError& e) {
        EXPECT_EQ(e.message(), "建立映射文件失败.");
    }
}

// The stored form is the scrambled one, so it must be recognised as a template and not as a plain
// workbook. The sheet index passed to the writer comes back as the current sheet.
TEST(TemplateFile, RoundTripsEveryAttribute) {
    const SheetModel a = everyAttribute();
    const QByteArray stored = writeTemplate(a, 1);
    EXPECT_TRUE(looksLikeTemplate(stored));
    EXPECT_FALSE(looksLikeWorkbook(stored));
    SheetModel b;
    OpenResult r = readTemplate(stored, "secret", &b);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.kind, WorkbookKind::Template);
    EXPECT_EQ(r.currentSheet, 1);
    expectSameWorkbook(a, b);
    // and once more: the second write gives the same workbook
    SheetModel c;
    // Writing what was just read catches values that shift a little with each pass, which a single
    // round trip could let through.
    ASSERT_TRUE(readTemplate(writeTemplate(b, 1), "secret", &c).ok());
    expectSameWorkbook(b, c);
}

TEST(TemplateFile, TheSavedCopyKeepsValuesRowStatesAndResults) {
    SheetModel a = makeBillTemplate();
    a.setCellText(1, 4, 0, "{GUID-1}");
    a.setCellText(2, 4, 0, "dsEdit");
    a.setCellNumber(5, 4, 0, 2);
    a.setCellNumber(6, 4, 0, 3);
    // E and F are columns 5 and 6, so row 4 gives 2 times 3, the 6 expected in column 7 after
    // reading.
    a.setFormula(7, 4, 0, "入库单!E4*入库单!F4");
    const QByteArray bytes = writeWorkbook(a, WorkbookKind::Copy);
    EXPECT_TRUE(looksLikeWorkbook(bytes));
    SheetModel b;
    OpenResult r = readWorkbook(bytes, "", &b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.kind, WorkbookKind::Copy);
    EXPECT_FALSE(b.needsRecalculation());  // results come from the file
    EXPECT_EQ(b.cellText(2, 4, 0), "dsEdit");
    EXPECT_EQ(b.cellText(1, 4, 0), "{GUID-1}");
    EXPECT_EQ(b.cellNumber(7, 4, 0), 6);
    // Row 7 carries the fixture's total label in column 3, and the total of column 5 is the 2
    // entered in row 4.
    EXPECT_EQ(b.cellNumber(5, 7, 0), 2);
}

TEST(TemplateFile, APasswordIsCheckedAndNeverStoredInClear) {
    SheetModel a = makeBillTemplate();
    a.setPassword("门-pass-8");
    const QByteArray bytes = writeWorkbook(a, WorkbookKind::Template);
    EXPECT_FALSE(bytes.contains("门-pass-8"));
    // The target already has content, so a refused read can be seen to leave it alone. The same
    // model is then used for the correct password, and its content is replaced.
    SheetModel b(3, 3);
    b.setCellText(1, 1, 0, "untouched");
    OpenResult r = readWorkbook(bytes, "wrong", &b);
    EXPECT_EQ(r.status, OpenStatus::WrongPassword);
    EXPECT_EQ(r.message, "密码不正确，无法打开文件。");
    EXPECT_EQ(b.cellText(1, 1, 0), "untouched");
    EXPECT_TRUE(readWorkbook(bytes, "门-pass-8", &b).ok());
    EXPECT_EQ(b.cellText(3, 7, 0), "合计");
    // a workbook without password opens with any
    SheetModel c;
    EXPECT_TRUE(readWorkbook(writeWorkbook(makeBillTemplate(), WorkbookKind::Template), "anything", &c).ok());
}

struct DamageCase {
    const char* what;
    // Receives the bytes of a good, unscrambled workbook and may change single bytes or replace
    // the whole content.
    std::function<void(QByteArray&)> damage;
    OpenStatus status;
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

// The target starts as one sheet with a known text, and both must still be there afterwards: a
// failed read may not leave a half-filled model behind.
TEST_P(Damaged, GivesAMessageAndOpensNothing) {
    QByteArray bytes = writeWorkbook(makeBillTemplate(), WorkbookKind::Template);
    GetParam().damage(bytes);
    SheetModel b(3, 3);
    b.setCellText(1, 1, 0, "untouched");
    OpenResult r = readWorkbook(bytes, "", &b);
    EXPECT_EQ(r.status, GetParam().status) << GetParam().what;
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(b.sheetCount(), 1);
    EXPECT_EQ(b.cellText(1, 1, 0), "untouched");
}

// Byte 11 is the top byte of the declared JSON size, so 0x7F there claims over two billion bytes.
// Chopping 10 bytes makes the data shorter than its declared length, and the flipped byte in the
// middle falls in the compressed part.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"empty", [](QByteArray& b) { b.clear(); }, OpenStatus::Damaged},
        DamageCase{"cut short", [](QByteArray& b) { b.chop(10); }, OpenStatus::Damaged},
        DamageCase{"a flipped byte", [](QByteArray& b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x40); }, OpenStatus::Damaged},
        DamageCase{"another file", [](QByteArray& b) { b = "PK\x03\x04 not a workbook at all, just text"; }, OpenStatus::Damaged},
        DamageCase{"a template read as a workbook", [](QByteArray& b) { scrambleBytes(b); }, OpenStatus::Damaged},
        DamageCase{"a later format", [](QByteArray& b) { b[4] = 9; }, OpenStatus::TooNew},
        DamageCase{"huge declared size", [](QByteArray& b) { b[11] = char(0x7F); }, OpenStatus::Damaged},
        DamageCase{"content out of range",
                   [](QByteArray& b) {
                       // The header is correct here, so the refusal must come from the content:
                       // row 9 in a sheet of five rows.
                       b = rewrap(R"({"format":"veltrane-cell","version":1,"kind":"template","styles":[{}],)"
                                  R"("sheets":[{"label":"A","rowCount":5,"colCount":5,"rows":[{"r":9,"cells":[]}]}]})");
                   },
                   OpenStatus::Damaged},
        DamageCase{"a name outside its sheet",
                   [](QByteArray& b) {
                       // The sheet has five rows and five columns, so a reference to 6 lies just
                       // outside it, one step past the last allowed value.
                       b = rewrap(R"({"format":"veltrane-cell","version":1,"kind":"template","styles":[{}],)"
                                  R"("sheets":[{"label":"A","rowCount":5,"colCount":5}],)"
                                  R"("names":[{"name":"x","sheet":0,"ref":[6,1,6,1]}]})");
                   },
                   OpenStatus::Damaged},
        DamageCase{"not JSON", [](QByteArray& b) { b = rewrap("{\"format\": "); }, OpenStatus::Damaged}));

// A missing file gets its own status, apart from Damaged, and its message names the file. The same
// model then takes the workbook that was written, so the failed attempt must not spoil it for
// later use.
TEST(TemplateFile, ReadsAFileAndReportsAMissingOne) {
    QTemporaryDir dir;
    SheetModel m;
    OpenResult r = readWorkbookFile(dir.filePath("none.cll"), "", &m);
    EXPECT_EQ(r.status, OpenStatus::NotFound);
    EXPECT_TRUE(r.message.contains("none.cll"));
    QString error;
    ASSERT_TRUE(writeFileAtomically(dir.filePath("a.cll"), writeWorkbook(makeBillTemplate(), WorkbookKind::Copy), &error));
    EXPECT_TRUE(readWorkbookFile(dir.filePath("a.cll"), "", &m).ok());
    EXPECT_EQ(m.sheetLabel(0), "入库单");
}

}  // namespace
