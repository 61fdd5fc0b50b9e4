// The import wizard's engine: spreadsheets written by a real spreadsheet program (LibreOffice, run
// headless at test time, turns a CSV file into .xls and .xlsx) become the same records; rows,
// mappings, multi-column mode, saved mappings, damaged files and leaving without confirming.

#include "grids_support.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/import/drsjanc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

using dataset::ClientDataSet;

// Adjacent literals are joined at compile time, so VELTRANE_SOURCE_DIR must be defined as a quoted
// string; a bare path would not compile here.
const QString kCsv = QStringLiteral(VELTRANE_SOURCE_DIR "/client/framework/tests/fixtures/boq.csv");

// Converts the CSV file to the format ("xls" or "xlsx") with LibreOffice.
QString convert(const QTemporaryDir& dir, const QString& format) {
    // The search goes through PATH. An empty result is reported as a failure and an empty path
    // goes back, which the callers must be ready for.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "soffice not found: install libreoffice-calc-nogui (scripts/deps.sh does)";
        return {};
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LibreOffice writes settings below HOME; pointing it at the temporary directory, like the
    // profile given on the command line, keeps the run apart from the user's own installation and
    // from one that is already open.
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    // UTF-8, comma separated, quoted fields as text, formulas evaluated
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1,,0,true,true"),
                      QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), dir.filePath(format), kCsv});
    // The limit is in milliseconds, so three minutes: a fresh profile makes the first start slow,
    // and Qt's default of 30 seconds could be too short.
    if (!p.waitForFinished(180000)) {
        p.kill();
        ADD_FAILURE() << "soffice did not finish";
        return {};
    }
    // LibreOffice keeps the base name of the input and changes the extension, and each format has
    // its own output directory. For "xls" the result is <dir>/xls/boq.xls.
    const QString out = dir.filePath(format) + QStringLiteral("/boq.") + format;
    // EXPECT is used because the ASSERT macros need a function returning void. The path is
    // returned even when the file is not there, so a failed conversion shows up again when the
    // wizard opens it.
    EXPECT_TRUE(QFile::exists(out)) << p.readAllStandardError().toStdString();
    return out;
}

// One imported record as the tests compare it. The rows are built with brace lists, so the order
// of the members here is the order of the values there. The day is a text, because the date is
// mapped to the text field smemo1.
struct Expected {
    QString aid, code, name, unit;
    double total, price, money;
    QString day, note;
};

// The CSV's rows as the import must give them (the empty row and the "-" row are skipped).
std::vector<Expected> expectedRows() {
    // The amounts are written as quantity times price, so the first row stands for 1250.5 * 3.86 =
    // 4826.93. The codes must keep their leading zero, which a reading as numbers would lose. A
    // time of day appears only in row 5, whose cell has one.
    return {
        {"1", "010101001001", "平整场地", "m2", 1250.5, 3.86, 1250.5 * 3.86, "2024-03-15", ""},
        {"2", "010101002001", "挖一般土方 三类土 深2m内", "m3", 860, 28.4, 860 * 28.4, "2024-03-18", "雨季施工"},
        {"3", "010401001001", "砖基础 M5水泥砂浆", "m3", 45.25, 412.07, 45.25 * 412.07, "2023-12-31", "含防潮层,20mm厚"},
        {"4", "010502001001", "矩形柱 C30 \"商品砼\"", "m3", -12.5, 0.1, -12.5 * 0.1, "2020-02-29", ""},
        {"5", "", "钢筋 Φ12 HRB400", "t", 3, 4200.75, 3 * 4200.75, "1999-01-01 08:30:00", ""},
        {"6", "010503002001", "末行", "", 123456789012.0, 0, 0, "", "末行"},
    };
}

// Maps the nine columns of the CSV layout.
void mapBoqColumns(ImportWizard& w, int headerRow = 1) {
    // The position in this list is the column of the sheet: entry 0 belongs to column 1 and entry
    // 8 to column 9. Each pair holds the dataset field and the caption to show for it.
    const char* fields[][2] = {
        {"AID", "序号"},        {"StandardNO", "清单/定额号"}, {"SubProjName", "分部分项名称"}, {"SubProjUnit", "计量单位"},
        {"BudTotal", "工程量"}, {"zhdj", "综合单价"},          {"BudMoney", "预算金额(合价)"},  {"smemo1", "开工日期"},
        {"BZ", "备注"}};
    for (int c = 0; c < 9; ++c) {
        // MapCurrentColumn takes both the column and the header row from the grid's current cell,
        // so the move has to come first. The count starts at 1 because column 0 holds the row
        // marks, as row 0 holds the captions.
        w.CellWebFieldMapping().moveToCell(c + 1, headerRow);
        w.MapCurrentColumn(QString::fromLatin1(fields[c][0]), QString::fromUtf8(fields[c][1]));
    }
}

void expectRows(ClientDataSet& ds) {
    const std::vector<Expected> rows = expectedRows();
    // The count has to match before the loop starts, otherwise it would compare records past the
    // end. A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(ds.recordCount(), static_cast<int>(rows.size()));
    ds.first();
    for (const Expected& e : rows) {
        // Adds the record's number to the failure messages below, which would otherwise look the
        // same for all six rows.
        SCOPED_TRACE(e.aid.toStdString());
        auto s = [&](const char* f) { return ds.fieldByName(QString::fromLatin1(f)).asString(); };
        auto d = [&](const char* f) { return ds.fieldByName(QString::fromLatin1(f)).asFloat(); };
        EXPECT_EQ(s("AID"), e.aid);
        EXPECT_EQ(s("StandardNO"), e.code);
        EXPECT_EQ(s("SubProjName"), e.name);
        EXPECT_EQ(s("SubProjUnit"), e.unit);
        EXPECT_DOUBLE_EQ(d("BudTotal"), e.total);
        EXPECT_DOUBLE_EQ(d("zhdj"), e.price);
        // The tolerance grows with the amount but never falls below 1e-9: for 4826.93 it is about
        // 4.8e-6, for the last row's 0 it is 1e-9. A purely relative one would be zero there.
        EXPECT_NEAR(d("BudMoney"), e.money, 1e-9 * std::max(1.0, std::abs(e.money)));
        EXPECT_EQ(s("smemo1"), e.day);
        EXPECT_EQ(s("BZ"), e.note);
        ds.next();
    }
    EXPECT_EQ(ds.changeCount(), 0);  // the rows stand as unchanged data for the caller
}

// Converts the CSV once per format for the whole suite, since starting LibreOffice is slow. The
// test parameter then chooses which of the finished files a test opens, and every test builds its
// own wizard on it.
class LibreOfficeImport : public ::testing::TestWithParam<const char*> {
protected:
    // Runs once before the suite's first test. The objects are made with new so that
    // TearDownTestSuite can end their lives at a known moment; deleting the QTemporaryDir also
    // removes the converted files.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        files_ = new std::map<QString, QString>;
        for (const char* f : {"xls", "xlsx"}) (*files_)[QString::fromLatin1(f)] = convert(*dir_, QString::fromLatin1(f));
    }
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }
    // An unknown format would be added to the map with an empty path, so a mistyped parameter
    // shows as an empty file name and not as a crash.
    static QString file(const char* format) { return (*files_)[QString::fromLatin1(format)]; }
    static QTemporaryDir* dir_;
    static std::map<QString, QString>* files_;
};
QTemporaryDir* LibreOfficeImport::dir_ = nullptr;
std::map<QString, QString>* LibreOfficeImport::files_ = nullptr;

TEST_P(LibreOfficeImport, RowsBecomeTheSameRecords) {
    ImportWizard w;
    const QString path = file(GetParam());
    // The path is empty when LibreOffice was missing or did not finish; stopping here keeps that
    // cause from being buried under import failures.
    ASSERT_FALSE(path.isEmpty());
    w.OpenFile(path);
    EXPECT_EQ(w.edtAddrName, QStringLiteral("boq"));
    ASSERT_EQ(w.sheetNames.size(), 1);
    EXPECT_EQ(w.grid().colCount(0), 9);
    mapBoqColumns(w);
    EXPECT_EQ(w.highestHeaderRow(), 1);
    EXPECT_EQ(w.grid().cellText(5, 0, 0), QStringLiteral("工程量"));  // the caption in the column label
    // The header is in row 1, so the data starts at 2. The accepted row is marked in column 0 of
    // the grid, which the next check reads.
    ASSERT_TRUE(w.SetBeginRow(2));
    EXPECT_EQ(w.grid().cellText(0, 2, 0), QStringLiteral("开始"));
    // Year and month arrive as texts and are kept as numbers, "3" becoming 3; the tests without
    // them pass empty texts.
    w.Finish(false, QStringLiteral("2024"), QStringLiteral("3"));
    expectRows(w.CdsBudgetMaterial());
    EXPECT_EQ(w.ImportYear, 2024);
    EXPECT_EQ(w.ImportMonth, 3);
    EXPECT_EQ(w.NumberPrefix, QStringLiteral("boq"));
}

TEST_P(LibreOfficeImport, EndRowAndHeaderRowsAsData) {
    ImportWizard w;
    w.OpenFile(file(GetParam()));
    mapBoqColumns(w);
    w.SetBeginRow(2);
    // The first row is 2, so an end row of 2 is refused: the end has to lie below the beginning.
    // The refusal leaves the wizard usable, as the next call shows.
    EXPECT_FALSE(w.SetEndRow(2));  // not after the first row
    ASSERT_TRUE(w.SetEndRow(6));
    w.Finish(false, {}, {});
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 3);  // rows 2, 3 and 6; 4 is empty, 5 is "-"

    // without a first row the header row is read as data: its caption does not fit the number
    // field, and the rows read before it stay
    ImportWizard again;
    again.OpenFile(file(GetParam()));
    mapBoqColumns(again);
    try {
        // Called directly, without Finish, with AID as the key field. The captions of the text
        // columns pass, and the first one that meets a number field, "工程量" in BudTotal, stops the
        // reading and is quoted in the message.
        again.ReadRowsIntoDataSet(QStringLiteral("AID"), false);
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据可能还没有对齐,发现数据[ 工程量 ]不匹配,请检查."));
    }
    // The header was the first row read, so no finished record precedes it. The half-filled one
    // must be dropped and the dataset must be back in Browse, not left in the middle of an insert.
    EXPECT_EQ(again.CdsBudgetMaterial().recordCount(), 0);
    EXPECT_EQ(again.CdsBudgetMaterial().state(), dataset::DataSetState::Browse);
}

// Runs both tests above for each format. A format added here must also be added to the list in
// SetUpTestSuite, or file() returns an empty path for it.
INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeImport, ::testing::Values("xls", "xlsx"));

TEST(ImportFiles, DamagedFilesGiveAClearMessage) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("bad.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first four bytes are the signature of a zip archive, the container of .xlsx, so the file
    // looks right at its start and fails further in. The \x04 escape ends at the space because a
    // space is not a hexadecimal digit.
    f.write("PK\x03\x04 this is not a workbook");
    // Closing writes the buffered bytes to disk; the wizard opens the file by name and would
    // otherwise find it empty.
    f.close();
    QFile t(dir.filePath(QStringLiteral("notes.xls")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("just some text\r\n");
    t.close();
    // Three ways to fail: a broken container, plain text under an .xls name, and a file that was
    // never created. All of them must raise core::Error with the file's name in the message.
    for (const QString& name : {QStringLiteral("bad.xlsx"), QStringLiteral("notes.xls"), QStringLiteral("missing.xlsx")}) {
        ImportWizard w;
        try {
            w.OpenFile(dir.filePath(name));
            ADD_FAILURE() << name.toStdString();
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
        }
        // A failed opening must leave no file name behind. The wizard is new for each name, so
        // this cannot be a leftover of the previous round.
        EXPECT_TRUE(w.fileName.isEmpty());
    }
}

// A grid filled directly: header row 1, data from row 2.
void fillGrid(ImportWizard& w, const std::vector<QStringList>& rows) {
    // Rows may differ in length; the longest sets the width and the missing cells stay unset. A
    // first row of one cell above a row of three gives a grid three columns wide.
    int cols = 0;
    for (const QStringList& r : rows) cols = std::max(cols, static_cast<int>(r.size()));
    sheet::SheetModel m(static_cast<int>(rows.size()), cols);
    // The lists count from 0 and the grid from 1, so rows[0][0] lands in cell (1, 1), leaving row
    // 0 and column 0 free for captions and marks.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[static_cast<size_t>(r)].size(); ++c) m.setCellText(c + 1, r + 1, 0, rows[static_cast<size_t>(r)][c]);
    w.CellWebFieldMapping().setModel(std::move(m));
}

TEST(ImportRows, MultiColumnModeGivesARecordPerFurtherColumn) {
    ImportWizard w;
    w.SetImportMode(2);
    // Two data rows with three quantity columns each must give 2 * 3 = 6 records. One quantity is
    // left empty to show that its record is made all the same.
    fillGrid(w, {{"名称", "单位", "数量", "数量", "数量"}, {"水泥", "t", "1", "2", "3"}, {"砂", "m3", "4", "", "6"}});
    w.CellWebFieldMapping().moveToCell(1, 1);
    w.MapCurrentColumn(QStringLiteral("ResName"), QStringLiteral("名称(人材机)"));
    w.CellWebFieldMapping().moveToCell(2, 1);
    w.MapCurrentColumn(QStringLiteral("ResUnit"), QStringLiteral("单位(人材机)"));
    // The quantity is mapped at column 3 alone; columns 4 and 5 are not mapped and are read as
    // further values of the same field.
    w.CellWebFieldMapping().moveToCell(3, 1);
    w.MapCurrentColumn(QStringLiteral("ResTotal"), QStringLiteral("数量"));
    w.SetBeginRow(2);
    // The first argument switches the multi-column reading on; the other tests pass false and get
    // one record per row.
    w.Finish(true, {}, {});
    ClientDataSet& ds = w.CdsBudgetMaterial();
    ASSERT_EQ(ds.recordCount(), 6);
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldByName(QStringLiteral("ResName")).asString() + u'/' + ds.fieldByName(QStringLiteral("ResTotal")).asString();
    // The name stands in the first record of a sheet row only, and the further ones carry just
    // their quantity. The single "/" comes from the empty cell in the sand row.
    EXPECT_EQ(seen, (QStringList{"水泥/1", "/2", "/3", "砂/4", "/", "/6"}));
}

TEST(ImportRows, UnmappedKeyImportsNothing) {
    ImportWizard w;
    w.SetImportMode(2);
    fillGrid(w, {{"名称", "数量"}, {"水泥", "1"}});
    w.CellWebFieldMapping().moveToCell(2, 1);
    // Only the quantity is mapped. Rows without a key value are not taken, so a filled quantity
    // column alone brings in no record and raises no error.
    w.MapCurrentColumn(QStringLiteral("ResTotal"), QStringLiteral("数量"));
    w.SetBeginRow(2);
    w.Finish(false, {}, {});
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 0);
}

TEST(ImportRows, UnmappingAColumnAndAll) {
    ImportWizard w;
    fillGrid(w, {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "6"}});
    // The two columns get different header rows, 2 and 3, so that the highest one can be seen to
    // move when a mapping goes away.
    w.CellWebFieldMapping().moveToCell(1, 2);
    w.MapCurrentColumn(QStringLiteral("AID"), QStringLiteral("序号"));
    w.CellWebFieldMapping().moveToCell(2, 3);
    w.MapCurrentColumn(QStringLiteral("StandardNO"), QStringLiteral("清单/定额号"));
    EXPECT_EQ(w.highestHeaderRow(), 3);
    EXPECT_EQ(w.grid().style(2, 2, 0).backColor, kMappedColumnColor);
    w.UnmapCurrentColumn();  // the current row was the highest header row
    // Column 0 means "not mapped"; it can serve for this because sheet columns start at 1. Caption
    // and background colour of the column are taken back as well.
    EXPECT_EQ(w.fieldColumn(QStringLiteral("StandardNO")), 0);
    EXPECT_EQ(w.highestHeaderRow(), 2);
    EXPECT_EQ(w.grid().cellText(2, 0, 0), QString());
    EXPECT_EQ(w.grid().style(2, 2, 0).backColor, 0u);
    w.UnmapAll();
    EXPECT_EQ(w.fieldColumn(QStringLiteral("AID")), 0);
    // UnmapAll also moves the current cell back to the first sheet cell, so a following
    // MapCurrentColumn works on (1, 1) until the caller moves.
    EXPECT_EQ(w.CellWebFieldMapping().currentCol(), 1);
    EXPECT_EQ(w.CellWebFieldMapping().currentRow(), 1);
}

TEST(ImportMappings, SavedMappingComesBackOnAnotherFile) {
    ClientDataSet store;
    CreateLocalMappingDataSet(store);
    {
        // This wizard lives in its own block and is gone before the second one starts, so what the
        // second one knows can come only from the store.
        ImportWizard w;
        fillGrid(w, {{"x"}, {"序号", "编码", "名称"}, {"1", "A", "甲"}, {"2", "B", "乙"}});
        w.CellWebFieldMapping().moveToCell(1, 2);
        w.MapCurrentColumn(QStringLiteral("AID"), QStringLiteral("序号"));
        w.CellWebFieldMapping().moveToCell(3, 2);
        w.MapCurrentColumn(QStringLiteral("SubProjName"), QStringLiteral("分部分项名称"));
        w.SetBeginRow(3);
        // There is one line per dataset field, mapped or not. A mapped one reads
        // field_headerRow=column,caption: SubProjName at column 3, header row 2, becomes
        // "SubProjName_2=3,分部分项名称". An unmapped one has column 0 and its own name as caption.
        const QStringList lines = w.MappingLines();
        ASSERT_EQ(lines.size(), w.CdsBudgetMaterial().fieldCount());
        EXPECT_EQ(lines[0], QStringLiteral("AID_2=1,序号"));
        EXPECT_EQ(lines[1], QStringLiteral("StandardNO=0,StandardNO"));
        EXPECT_EQ(lines[3], QStringLiteral("SubProjName_2=3,分部分项名称"));
        w.SaveMapping(store, QStringLiteral("清单模板"));
        w.SaveMapping(store, QStringLiteral("清单模板"));  // the same name is written again, not added
    }
    const auto list = ImportWizard::MappingList(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, QStringLiteral("清单模板"));
    EXPECT_EQ(store.fieldByName(QStringLiteral("FldMapAttr")).asInteger(), 1);
    EXPECT_EQ(store.fieldByName(QStringLiteral("iBeginRow")).asInteger(), 3);

    ImportWizard other;
    fillGrid(other, {{"x"}, {"序号", "编码", "名称"}, {"7", "C", "丙"}});
    // The second value of a list entry identifies the mapping. Applying it restores columns,
    // captions and the first row, so Finish can follow with no further setting; mapped columns get
    // a colour constant of their own.
    ASSERT_TRUE(other.ApplySavedMapping(store, list[0].second));
    EXPECT_EQ(other.fieldColumn(QStringLiteral("SubProjName")), 3);
    EXPECT_EQ(other.BeginRow, 3);
    EXPECT_EQ(other.grid().cellText(0, 3, 0), QStringLiteral("开始"));
    EXPECT_EQ(other.grid().cellText(3, 0, 0), QStringLiteral("分部分项名称"));
    EXPECT_EQ(other.grid().style(3, 3, 0).backColor, kSavedMappedColumnColor);
    other.Finish(false, {}, {});
    ASSERT_EQ(other.CdsBudgetMaterial().recordCount(), 1);
    EXPECT_EQ(other.CdsBudgetMaterial().fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("丙"));

    other.DeleteMapping(store, list[0].second);
    EXPECT_TRUE(ImportWizard::MappingList(store).empty());
}

TEST(ImportWizardState, ModesAndLeavingWithoutConfirming) {
    ImportWizard w;
    // The visible items depend on the mode, and these two checks see the state before any mode was
    // set. Each SetImportMode below must both show and hide items, so nothing of the previous mode
    // stays.
    EXPECT_FALSE(w.itemVisible(QStringLiteral("pmiAID")));
    EXPECT_TRUE(w.itemVisible(QStringLiteral("pmiResName")));
    w.SetImportMode(1);
    EXPECT_TRUE(w.itemVisible(QStringLiteral("pmiSubProjName")));
    EXPECT_FALSE(w.itemVisible(QStringLiteral("pmiResName")));
    EXPECT_EQ(w.itemCaption(QStringLiteral("pmiResType")), QStringLiteral("项目特征/说明"));
    EXPECT_EQ(w.itemCaption(QStringLiteral("pmiResTotal")), QStringLiteral("主材损耗率"));
    w.SetImportMode(2);
    EXPECT_FALSE(w.itemVisible(QStringLiteral("pmiSubProjName")));
    EXPECT_TRUE(w.itemVisible(QStringLiteral("pmiZLTime")));
    EXPECT_EQ(w.itemCaption(QStringLiteral("pmiResPrice")), QStringLiteral("单价"));
    // The key field comes back in lower case although the field is mapped as SubProjName, so
    // comparing the two must ignore case.
    EXPECT_EQ(ImportWizard::keyFieldOfMode(1), QStringLiteral("subprojname"));

    fillGrid(w, {{"名称"}, {"水泥"}});
    w.CellWebFieldMapping().moveToCell(1, 1);
    w.MapCurrentColumn(QStringLiteral("ResName"), QStringLiteral("名称(人材机)"));
    w.SetBeginRow(2);
    w.Finish(false, {}, {});
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 1);
    // Finish has already filled the dataset here. Cancel must empty it again, so that a caller
    // looking at the records after a cancelled import finds none.
    w.Cancel();
    EXPECT_EQ(w.CdsBudgetMaterial().recordCount(), 0);
}

}  // namespace
}  // namespace veltrane::framework
