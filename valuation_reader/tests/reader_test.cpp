// File names, file forms, member readers and grid files: the edge cases that matter.
#include "project_writer.h"

#include "veltrane/valuation/grid.h"
#include "veltrane/valuation/mainform.h"
#include "veltrane/valuation/reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>

#include "veltrane/archive/engine.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace veltrane::valuation;
using namespace quillon_test;

namespace {

// Collects the error texts in the order they are shown, so a test can compare the whole list and
// so also catch a message shown twice. Info messages are dropped.
struct NullUi : ReaderUi {
    QStringList errors;
    void ShowInfo(const QString&) override {}
    void ShowError(const QString& t) override { errors << t; }
};

TEST(CheckGcFileName, ListsForbiddenCharactersInOrder) {
    // The dot before the extension does not count: a.b.GCFX is reported for its inner dot, while
    // 示例.GCFX below passes.
    EXPECT_EQ(CheckGcFileName(QStringLiteral("/x/a.b.GCFX")), QStringLiteral("文件名中含有非法字符【.】，请修改文件名后再打开。"));
    // The message names * before ?, although ? comes first in the file name, so the order is the
    // checker's own and not that of the name.
    EXPECT_EQ(CheckGcFileName(QStringLiteral("/x/a?b*.GCFX")), QStringLiteral("文件名中含有非法字符【*】，【?】，请修改文件名后再打开。"));
    EXPECT_EQ(CheckGcFileName(QStringLiteral("/x/工程•1.GCFX")), QStringLiteral("文件名中含有非法字符【•】，请修改文件名后再打开。"));
    EXPECT_EQ(CheckGcFileName(QStringLiteral("/x/示例.GCFX")), QString());
    // 128 characters, none of them forbidden, are refused for length alone. The test pins neither
    // the exact limit nor the text.
    EXPECT_FALSE(CheckGcFileName(QStringLiteral("/x/") + QString(128, QChar(0x5DE5)) + QStringLiteral(".GCFX")).isEmpty());
}

class Files : public ::testing::Test {
protected:
    // Writes a file into the test's folder and returns its full path. QFile closes when f goes out
    // of scope, so the bytes are on disk before the caller uses the path.
    QString put(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    // gtest builds a new fixture for each test, so each gets its own folder, which is removed with
    // its contents at the end.
    QTemporaryDir dir;
};

TEST_F(Files, OldFormsAndShortFilesAreRecognised) {
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    EXPECT_EQ(GetGcFileType(put("a", "HYRJGCWJ"), root), -1);  // 8 bytes: too short
    // One byte after the eight-byte mark is enough to be recognised. The two marks differ in two
    // letters and give 1 and 101.
    EXPECT_EQ(GetGcFileType(put("b", "HYRJGCWJ0"), root), 1);
    EXPECT_EQ(GetGcFileType(put("c", "HYRJSJWJ0"), root), 101);
    EXPECT_EQ(GetGcFileType(put("d", "no zip at all"), root), -1);
}

TEST_F(Files, SqliteFirstLookReadsSsgcIdReadOnly) {
    // Closing the database here matters: the reader then opens a finished file, and the
    // modification time taken below can no longer move through this connection.
    auto make = [&](const char* name, const char* sql) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return path;
    };
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    // The stored SsgcId picks the type: -1 gives 2 and 3 gives 102. A Config table without that
    // row gives -1, the same answer as for an unknown file.
    const QString plain = make("p.db", "create table Config(MemberName text, MemberValue text); insert into Config values('SsgcId','-1');");
    const QString audit = make("q.db", "create table Config(MemberName text, MemberValue text); insert into Config values('SsgcId','3');");
    const QString none = make("r.db", "create table Config(MemberName text, MemberValue text);");
    // Taken after all three databases are closed and before the first look, so a difference at the
    // end could come only from the type check.
    const QString before = QString::number(QFileInfo(plain).lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(GetGcFileType(plain, root), 2);
    EXPECT_EQ(GetGcFileType(audit, root), 102);
    EXPECT_EQ(GetGcFileType(none, root), -1);
    EXPECT_EQ(QString::number(QFileInfo(plain).lastModified().toMSecsSinceEpoch()), before);

    NullUi ui;
    TProjectRec p(QString(), false);
    p.FileName = plain;
    // This folder is not created, unlike the work folders of the next test. The refusal and its
    // message must come all the same.
    p.WorkName = dir.filePath(QStringLiteral("work"));
    EXPECT_FALSE(OpenGcProject(p, root, ui));
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("工程文件版本太旧，需要用新版软件转换再打开！")});
}

TEST_F(Files, VersionsAndArchivesOfAUnitProjectAreRefused) {
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    Project old = sampleProject();
    // The Project default is 2.01. Only this number is changed, so the refusal can be put down to
    // the file version.
    old.fileVersion = 1.99;
    ASSERT_TRUE(writeProject(old, dir.filePath("o"), dir.filePath("old.GCFX")));
    NullUi ui;
    TProjectRec p(QString(), false);
    p.FileName = dir.filePath("old.GCFX");
    p.WorkName = root + QStringLiteral("/GC1");
    QDir().mkpath(p.WorkName);
    EXPECT_FALSE(OpenGcProject(p, root, ui));
    // This text differs by one character from the one for an SQLite project, so the two messages
    // must not be merged into one constant.
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("工程文件版本太旧，需要用新版软件转换在打开！")});

    Project fmt = sampleProject();
    fmt.formatVersion = 2;
    ASSERT_TRUE(writeProject(fmt, dir.filePath("f"), dir.filePath("fmt.GCFX")));
    // A new record, archive and work folder keep the first refusal from influencing this one.
    TProjectRec q(QString(), false);
    q.FileName = dir.filePath("fmt.GCFX");
    q.WorkName = root + QStringLiteral("/GC2");
    QDir().mkpath(q.WorkName);
    EXPECT_FALSE(OpenGcProject(q, root, ui));
    // Read straight after the failed call: LastErrorText takes no project, so a later call could
    // replace the text.
    EXPECT_EQ(LastErrorText(), QStringLiteral("工程文件格式已变，在此版软件中不能打开，请升级软件后再打开该工程！"));

    // A unit project's archive: refused, and its extracted Config is gone again.
    QDir().mkpath(dir.filePath("u"));
    Bytes cfg;
    cfg.str(QStringLiteral("DwgcXx")).i32(1);
    QFile f(dir.filePath("u/Config"));
    f.open(QIODevice::WriteOnly);
    f.write(cfg.data);
    // The file must be closed before the folder is packed, or the archive could take in a Config
    // whose bytes are still in the write buffer.
    f.close();
    veltrane::archive::ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(dir.filePath("unit.GCFX"), dir.filePath("u")), 0);
    EXPECT_EQ(GetGcFileType(dir.filePath("unit.GCFX"), root), 4);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Config")));
}

TEST(Members, DamagedStringsAndCountsAreRefusedWithTheirMessages) {
    TProjectRec p(QString(), false);
    Bytes beyond;
    // The last number stands where a text's byte count is read: it promises 1000000 bytes and none
    // follow.
    beyond.str(QStringLiteral("Audit")).i32(0).i32(1).i32(1).i32(1000000);
    EXPECT_FALSE(ReadAuditData(p, beyond.data));
    EXPECT_EQ(LastErrorText(), QStringLiteral("读取数据流错。欲获取的数据超过流的长度。"));
    Bytes negative;
    // One node with id 5 and parent -1, whose caption then claims -7 bytes. A negative length gets
    // the shorter message, not the one about running past the end.
    negative.str(QStringLiteral("Tree")).i32(0).i32(1).i32(5).i32(-1).i32(-7);
    EXPECT_FALSE(ReadTreeData(p, 1, negative.data));
    EXPECT_EQ(LastErrorText(), QStringLiteral("读取数据流错。"));
    Bytes huge;  // a count of two billion records in a few bytes ends at the data's end
    huge.str(QStringLiteral("Tree")).i32(0).i32(2000000000);
    EXPECT_FALSE(ReadTreeData(p, 1, huge.data));
    Bytes other;
    other.str(QStringLiteral("Else"));
    // A member with a foreign tag is no error for the config reader: it returns true, unlike the
    // damaged members above.
    EXPECT_TRUE(ReadConfigData(p, other.data));
}

TEST(Grids, InputOrderAndCellTextForms) {
    // The six pairs fit one rule: the ones digit becomes the second argument, and 50 is added if
    // that digit was neither 0 nor already the argument. So 20 gives 23, 23 stays, and 25 gives 20
    // + 3 + 50 = 73.
    EXPECT_EQ(MapInputOrder(20, 3), 23);
    EXPECT_EQ(MapInputOrder(23, 3), 23);
    EXPECT_EQ(MapInputOrder(25, 3), 73);
    EXPECT_EQ(MapInputOrder(0, 3), 3);
    EXPECT_EQ(MapInputOrder(3, 3), 3);
    EXPECT_EQ(MapInputOrder(4, 3), 53);
    TJjbTextRec t(nullptr);
    EXPECT_EQ(t.SaveToStr(), QStringLiteral("1|1|0|0|"));
    TJjbNumberRec n(nullptr);
    EXPECT_EQ(n.SaveToStr(), QStringLiteral("1|3|0|0|1|-1|0|"));
    TJjbGclRec g(nullptr);
    g.LoadGclValue(12, false, 2, 1, QStringLiteral("12.00"), QStringLiteral("3*4"), QString());
    // After the numbers come three texts, each as length, bar, characters, with nothing between
    // one text and the next. 3|3*4 is followed at once by the 0| of the empty text, which reads as
    // 3*40|, and then by 5|12.00. The first text passed in is written last.
    EXPECT_EQ(g.SaveToStr(), QStringLiteral("1|2|0|12|0|2|1|3|3*40|5|12.00"));
    // Six decimals and no zero before the point: 0 becomes .000000 and -0.5 becomes -.500000.
    EXPECT_EQ(formatExchangeNumber(0), QStringLiteral(".000000"));
    EXPECT_EQ(formatExchangeNumber(-0.5), QStringLiteral("-.500000"));
    EXPECT_EQ(formatExchangeNumber(12.25), QStringLiteral("12.250000"));
}

TEST(Grids, SetupGivesHeaderDataRowAndTotal) {
    TWorkGrid g(QStringLiteral("JjbGrid"));
    SetupJjbGrid(g, QStringLiteral("P0Zxgc2"), 10, 3003, 2, 1);
    EXPECT_EQ(g.RowCount(), 11);
    EXPECT_EQ(GetCellText(g, 2, 4, 0), QStringLiteral("合计"));
    EXPECT_EQ(static_cast<TJjbGridInfo*>(g.info.get())->InputOrder, 1);
    // Field 17 sits at position 16, one below its number. The next line expects -1 when no cell is
    // found, and an unknown field such as 99 reads as empty text.
    EXPECT_EQ(FindFieldCellIndex(g, 17, 0), 16);
    EXPECT_EQ(FindFieldCellIndex(g, 2005, 3), -1);
    EXPECT_EQ(GetCellText(g, 1, 99, 0), QString());
}

TEST(Grids, ARowMakesItsCellRecordsWhenAskedAndKeepsTheTemplatesOfItsMaking) {
    TWorkGrid g(QStringLiteral("JjbGrid"));
    SetupJjbGrid(g, QString(), 10, 3003, 2, 1);
    // Fields 4 and 6 go to positions 3 and 5 of row 1. Row 2 is written without cells.
    const QByteArray data = gridFile(
        12, 14,
        {{1, 4, -1, {{billPos(4), Cell{0, QStringLiteral("挖土方")}}, {billPos(6), Cell{1, QStringLiteral("12.5"), 12.5}}}},
         {2, 13, -1, {}}});
    QString error;
    ASSERT_TRUE(LoadGridData(g, data, true, error)) << error.toStdString();
    TBaseRowStruc* row = g.rowObject(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->cellCount(), 56u);  // 42 single fields and 14 sums
    // Only the cells the file filled were made; an unfilled one reads empty without being made.
    EXPECT_NE(row->cellIfMade(static_cast<size_t>(billPos(4))), nullptr);
    // Checked before and after the read in between, to show that reading the text does not create
    // the record.
    EXPECT_EQ(row->cellIfMade(static_cast<size_t>(billPos(17))), nullptr);
    EXPECT_EQ(GetCellText(g, 1, 17, 0), QString());
    EXPECT_EQ(row->cellIfMade(static_cast<size_t>(billPos(17))), nullptr);
    EXPECT_EQ(GetCellText(g, 1, 4, 0), QStringLiteral("挖土方"));
    EXPECT_EQ(g.cell(3, 1), QStringLiteral("挖土方"));  // column 3 shows field 4
    // The argument order differs between the calls: GetRowCell takes the field first and the row
    // last, GetCellText the row before the field, and g.cell the column before the row.
    auto* price = dynamic_cast<TJjbNumberRec*>(GetRowCell(g, 6, 0, 1));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->Value, 12.5);
    EXPECT_EQ(price->Name, QStringLiteral("定额单价"));
    EXPECT_EQ(price->ColumnIndex, billPos(6));

    // A record asked for later is made then, of the kind and name its template had when the row
    // took its cells, whatever the templates became since; a row made now takes the new ones.
    TCellRec& quota = *g.info->Cells[static_cast<size_t>(billPos(7))];
    // Field 7 was not in the file, so row 1 has no record for it yet. That makes it fit to show
    // which template a late record follows.
    quota.FieldStyle = TJjbDataType::jdtText;
    quota.Name = QStringLiteral("改名");
    g.info->Cells.push_back(std::make_unique<TCellRec>());
    TJjbTextRec* old = GetRowCell(g, 7, 0, 1);
    ASSERT_NE(old, nullptr);
    // The pointer type is the base class, so the class name is what tells a number record from a
    // text record.
    EXPECT_STREQ(old->className(), "TJjbNumberRec");
    EXPECT_EQ(old->Name, QStringLiteral("直接费单价"));
    EXPECT_EQ(GetRowCell(g, 7, 0, 1), old);  // made once
    EXPECT_EQ(row->cellCount(), 56u);
    auto fresh = newRowStruc(g);
    EXPECT_EQ(fresh->cellCount(), 57u);
    ASSERT_NE(fresh->cell(static_cast<size_t>(billPos(7))), nullptr);
    EXPECT_STREQ(fresh->cell(static_cast<size_t>(billPos(7)))->className(), "TJjbTextRec");
    EXPECT_EQ(fresh->cell(static_cast<size_t>(billPos(7)))->Name, QStringLiteral("改名"));
    // The new row has positions 0 to 56, so 57 is the first one past the end and must give null.
    EXPECT_EQ(fresh->cell(57), nullptr);
}

TEST(Grids, CyclicAndReplacedRowsLeaveNoLoopAndNoDanglingLink) {
    TWorkGrid g(QStringLiteral("JjbGrid"));
    SetupJjbGrid(g, QString(), 10, 3003, 2, 1);
    // Row 1 is its own parent; row 2 hangs under row 1; then row 1 comes again and replaces it;
    // row 10 directly after row 5 gives rows 6 to 9 empty structures.
    const QByteArray data = gridFile(12, 14, {{1, 5, 1, {}}, {2, 4, 1, {}}, {1, 5, -1, {}}, {5, 4, -1, {}}, {10, 13, 5, {}}});
    QString error;
    ASSERT_TRUE(LoadGridData(g, data, true, error)) << error.toStdString();
    // The row objects are fetched after the load, because the second record for row 1 replaces the
    // first one's structure while loading.
    auto* r1 = dynamic_cast<TJjbRowStruc*>(g.rowObject(1));
    auto* r2 = dynamic_cast<TJjbRowStruc*>(g.rowObject(2));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->Parent, nullptr);
    EXPECT_TRUE(r1->Children.empty());
    EXPECT_EQ(r2->Parent, nullptr);  // its parent was replaced
    // With its old children gone the row spans nothing. The call must also come to an end, which a
    // row that was its own parent could prevent.
    EXPECT_EQ(GetRowSpan(r1, false, true, false), 0);
    for (int r = 6; r <= 9; ++r) EXPECT_NE(g.rowObject(r), nullptr);
    // Row 10 is the one record of type 13, and TotalRow must point to that same row object, not to
    // a copy.
    EXPECT_EQ(static_cast<TJjbGridInfo*>(g.info.get())->TotalRow, g.rowObject(10));
}

TEST(Grids, DamagedGridFilesAreRefusedWithoutHugeAllocations) {
    TWorkGrid g(QStringLiteral("fybGrid"));
    SetupListGrid(g, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, QString(), 3010, 1, 1);
    QString error;
    EXPECT_FALSE(LoadGridData(g, "nothing", true, error));
    QByteArray big = gridFile(2000000000, 7, {});
    EXPECT_FALSE(LoadGridData(g, big, true, error));
    EXPECT_EQ(error, QStringLiteral("读对应文件失败"));
    // The row count of 3 is plausible here, but the single record claims row 100000000, so row
    // numbers need their own check.
    QByteArray farRow = gridFile(3, 7, {{100000000, 9, -1, {}}});
    EXPECT_FALSE(LoadGridData(g, farRow, true, error));
    Bytes wrongTag;
    // The tag is well formed but not the expected one, which gives the wrong-format message
    // instead of the read failure.
    wrongTag.str(QStringLiteral("Other"));
    EXPECT_FALSE(LoadGridData(g, wrongTag.data, true, error));
    EXPECT_EQ(error, QStringLiteral("对应文件格式不正确"));
}

// Numbers of a grid file's information block that no program writes: fixed rows or columns beyond
// any grid, or a row or column counter with no room left to number rows, refuse the file; a tree
// level beyond any tree is held to the deepest a grid can hold.
TEST(Grids, HugeFixedRowsCountersAndLevelsInTheInformationAreRefusedOrHeld) {
    // The block begins after the tag "GridFile" (its byte count and 8 bytes) and 11 header numbers;
    // the fixed rows and columns are its 3rd and 4th numbers; the row and column counters follow 7
    // numbers and the text "content", the level follows them.
    constexpr int kInfo = 12 + 11 * 4, kFixedRows = kInfo + 8, kFixedCols = kInfo + 12, kMaxRowNum = kInfo + 28 + 11,
                  kMaxColNum = kMaxRowNum + 4, kLevel = kMaxRowNum + 8;
    // One patched number: the byte offset, the value put there and whether the file still loads.
    // The last two fields are compared only when it does.
    struct Case {
        int at, value;
        bool loads;
        int level, treeColumnWidth;
    };
    // Level 40 gives a tree column of 40 * 8 + 8 = 328, and the widths here go no lower than 24.
    // 536870912 is 2^29, which times 8 wraps to 0 in 32 bits, so the level must be capped before
    // it is multiplied. A row counter of 2147483647 - kMaxGridRows just leaves room to number a
    // full grid.
    const Case cases[] = {
        {kFixedRows, 2147483647, false, 0, 0},
        {kFixedCols, 2147483647, false, 0, 0},
        {kFixedRows, 1999999999, false, 0, 0},
        {kMaxRowNum, 2147483647, false, 0, 0},
        {kMaxColNum, 2147483647, false, 0, 0},
        {kMaxRowNum, 2147483647 - kMaxGridRows, true, 1, 24},
        {kLevel, 2147483647, true, 2147483647, kMaxGridRows * 8 + 8},
        {kLevel, 536870912, true, 536870912, kMaxGridRows * 8 + 8},
        {kLevel, -2147483647 - 1, true, -2147483647 - 1, 24},
        {kLevel, 40, true, 40, 328},
    };
    for (const Case& c : cases) {
        // All cases share the same checks, so the trace tells which offset and value failed.
        SCOPED_TRACE(testing::Message() << "at " << c.at << " value " << c.value);
        // A new grid per case keeps the remains of a refused load out of the next one.
        TWorkGrid g(QStringLiteral("fybGrid"));
        SetupListGrid(g, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, QString(), 3010, 1, 1);
        QByteArray data = gridFile(3, 7, {{1, 9, -1, {{0, Cell{0, QStringLiteral("A")}}}}});
        Bytes value;
        value.i32(c.value);
        // Four bytes replace four bytes, so the length and the later offsets in the file stay
        // valid.
        data.replace(c.at, 4, value.data);
        QString error;
        EXPECT_EQ(LoadGridData(g, data, true, error), c.loads) << error.toStdString();
        if (c.loads) {
            EXPECT_EQ(error, QString());
            // The level is kept just as the file gives it, even when out of range. The limit shows
            // in the column width alone.
            EXPECT_EQ(static_cast<TTreeGridInfo*>(g.info.get())->Level(), c.level);
            EXPECT_EQ(g.colWidth(0), c.treeColumnWidth);
            EXPECT_EQ(GetCellText(g, 1, 1, 0), QStringLiteral("A"));  // the row record read after the block
        } else {
            EXPECT_EQ(error, QStringLiteral("读对应文件失败"));
        }
    }
}

TEST(Grids, ColumnCountBeyondTheBlockEndsAtTheLastReadableRecord) {
    TWorkGrid g(QStringLiteral("fybGrid"));
    SetupListGrid(g, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, QString(), 3010, 1, 1);
    QByteArray data = gridFile(3, 7, {});
    // The columns block promises two billion records but holds one width record and two stray bytes.
    Bytes cols;
    // The block is 19 bytes: the count, one 13-byte record (column 1, 30.0 and a flag byte) and
    // the two stray bytes. The second record therefore breaks off inside its first number.
    cols.i32(2000000000).i32(1).f64(30.0).u8(1);
    cols.data.append("\x01\x02", 2);
    const int colsOff = static_cast<int>(data.size());
    data.append(cols.data);
    Bytes header;
    header.i32(colsOff).i32(static_cast<int>(cols.data.size()));
    // The tag takes 12 bytes, so byte 24 is the fourth header number. It and the fifth hold the
    // offset and size of the columns block, which now point at the appended bytes.
    data.replace(24, 8, header.data);
    QString error;
    LoadGridData(g, data, true, error);
    EXPECT_EQ(error, QStringLiteral("读取数据流错。"));
    // At 96 dots per inch, 30 / 25.4 * 96 is 113.4, so 113 pixels. The width stays applied
    // although the read then ended in an error.
    EXPECT_EQ(g.colWidth(1), 113);  // the one width record read: 30 mm
}

}  // namespace
