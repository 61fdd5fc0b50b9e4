// Printing, export and the local copies of a bound sheet.
#include "binder_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;

namespace {

// The text of a member of a zip file (an .xlsx), empty when missing.
QByteArray zipMember(const QString& path, const char* member) {
    // ZIP_RDONLY keeps zip_open from creating a missing file; it returns null instead, and the
    // caller gets an empty array. An empty result passes any "does not contain" check, so a test
    // needs a positive check on the same bytes too.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return {};
    QByteArray out;
    // zip_fread hands back unpacked bytes, 0 at the end of the member and -1 on an error. The loop
    // stops at both, so a read that breaks off yields the text read so far.
    if (zip_file_t* f = zip_fopen(z, member, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<int>(n));
        zip_fclose(f);
    }
    // The member is closed before the archive it belongs to.
    zip_close(z);
    return out;
}

struct ExportFixture : BillFixture {
    QString chosen;
    // One-based place in the dialog's filter list: 1 is the workbook, 2 Html, 3 PDF, 4 text.
    int entry = 1;
    QStringList opened;
    ExportFixture() {
        show();
        // Plays a person who accepts the dialog: path and entry come from the fixture at the
        // moment of the call, so a test can change them between two exports.
        binder->Env.saveFileName = [this](const QString& filter, QString* path, int* index) {
            EXPECT_EQ(filter,
                      QStringLiteral("Excel文件(*.xlsx)|*.xlsx|Html文件（*.html）|*.html|PDF文件(*.PDF)|*.PDF|文本文件(*.txt)|*.txt"));
            *path = chosen;
            *index = entry;
            return true;
        };
        // Records the path instead of launching a program, so an empty list means that no file was
        // opened.
        binder->Env.openWithShell = [this](const QString& p) { opened << p; };
    }
    void expectKeyColumnsKept() {
        EXPECT_EQ(binder->RowKey(row(1)), QStringLiteral("D1"));
        EXPECT_EQ(state(row(1)), kStateBrowse);
        EXPECT_EQ(cell("N_MaterialName", row(1)), QStringLiteral("螺纹钢"));
        EXPECT_FALSE(ga().topHeaderShown(0));
        EXPECT_FALSE(ga().sideHeaderShown(0));
    }
};

}  // namespace

TEST(Export, TheFirstEntryWritesASpreadsheetWithoutTheKeyAndStateColumns) {
    ExportFixture f;
    // The typed ending disagrees with the chosen entry on purpose. The entry decides the format,
    // so entry 1 turns 入库单.txt into 入库单.xlsx.
    f.chosen = f.path(QStringLiteral("入库单.txt"));
    f.entry = 1;
    f.binder->btnExportToExcelClick();
    // the workbook is an .xlsx (a zip of XML parts) and is named so
    const QString written = f.path(QStringLiteral("入库单.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("入库单.xls"))));
    EXPECT_EQ(f.opened, QStringList{written});
    // A workbook keeps its cell texts in this shared part, so one member is enough to look for a
    // text of any cell.
    const QByteArray strings = zipMember(written, "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(QStringLiteral("螺纹钢").toUtf8()));
    EXPECT_FALSE(strings.contains("dsBrowse"));
    // The angle brackets tie the match to a whole text; a longer text that merely contains D1
    // would not count.
    EXPECT_FALSE(strings.contains(">D1<"));
    // afterwards the sheet has its key and state columns again
    f.expectKeyColumnsKept();
}

// The spreadsheet file of the sheet's bottom bar: the same workbook, named ".xlsx" whatever was typed.
TEST(Export, TheSpreadsheetFileIsNamedForTheWorkbookItHolds) {
    BillFixture f;
    f.show();
    QString chosen;
    // This dialog has a filter list of its own and leaves the index alone, which is why the test
    // uses the plain BillFixture and not ExportFixture.
    f.binder->Env.saveFileName = [&](const QString& filter, QString* path, int*) {
        EXPECT_EQ(filter, QStringLiteral("Excel文档|*.xlsx|Word文档|*.doc|压缩文件|*.rar|所有文件|*.*"));
        *path = chosen;
        return true;
    };
    // A missing ending is added, .xls is replaced, and .XLSX counts as right in capitals and is
    // kept as typed.
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"单据", "单据.xlsx"}, {"单据.XLSX", "单据.XLSX"}, {"单据.xls", "单据.xlsx"}};
    for (const auto& c : cases) {
        chosen = f.path(QString::fromUtf8(c.typed));
        f.binder->btnPreviewClick();
        const QString written = f.path(QString::fromUtf8(c.written));
        ASSERT_TRUE(QFileInfo::exists(written)) << c.written;
        EXPECT_TRUE(zipMember(written, "xl/sharedStrings.xml").contains(QStringLiteral("螺纹钢").toUtf8())) << c.written;
    }
    // The first and third cases both end at 单据.xlsx; the absence of 单据.xls shows that the third
    // name was really changed.
    EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("单据.xls"))));
}

TEST(Export, TheThirdEntryWritesAPdf) {
    ExportFixture f;
    f.chosen = f.path(QStringLiteral("bill.PDF"));
    f.entry = 3;
    f.binder->btnExportToExcelClick();
    // Typed as bill.PDF, expected as bill.pdf: here the ending is written in small letters, unlike
    // the .XLSX of the workbook.
    const QString written = f.path(QStringLiteral("bill.pdf"));
    ASSERT_TRUE(QFileInfo::exists(written));
    QFile pdf(written);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, so this tells a real PDF from a file that only has
    // the name.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    f.expectKeyColumnsKept();
}

// A bill wider than the paper is written as one page, scaled to the page width.
TEST(Export, ABillWiderThanThePaperIsOnePageInThePdf) {
    ExportFixture f;
    const int name = f.col("N_MaterialName");
    // Set on the model before the export; without the extra width the bill would not put the
    // scaling to the test.
    ASSERT_TRUE(f.ga().model().setColWidth(name, 0, 1600));  // far wider than an A4 page
    f.chosen = f.path(QStringLiteral("wide.pdf"));
    f.entry = 3;
    f.binder->btnExportToExcelClick();
    QFile pdf(f.path(QStringLiteral("wide.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The line break in the pattern keeps "/Type /Pages", the node above the pages, out of the
    // count.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 1);
    EXPECT_EQ(f.ga().pageCount(0), 3);  // the sheet put back as it was: unfitted it takes three pages
}

TEST(Export, HtmlAndTextWriteNothingAndAFailedExportStillPutsTheSheetBack) {
    ExportFixture f;
    f.chosen = f.path(QStringLiteral("bill.html"));
    f.entry = 2;
    // The dialog is accepted, yet entry 2 opens nothing, and the sheet must be as it was before.
    f.binder->btnExportToExcelClick();
    EXPECT_TRUE(f.opened.isEmpty());
    f.expectKeyColumnsKept();
    // The folder does not exist, so the workbook cannot be created. The columns must come back on
    // this path as well as after a success.
    f.chosen = f.path(QStringLiteral("no/such/folder/bill.xlsx"));
    f.entry = 1;
    f.binder->btnExportToExcelClick();
    EXPECT_TRUE(f.opened.isEmpty());
    f.expectKeyColumnsKept();
}

TEST(Print, FooterRowsOnEveryPageFollowTheCheckBoxAndItsSettingSurvives) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    // The blanks around the name are there to be trimmed; the sheet must get the bare printer
    // name.
    b.Env.defaultPrinter = [] { return QStringLiteral(" 办公室打印机 "); };
    EXPECT_TRUE(b.PrintFooterEveryPage);  // the default
    b.PreparePrint();
    const int rows = f.ga().rowCount(0);
    // The rows repeated at the foot of each page run from the third row after the last record down
    // to the end of the sheet.
    EXPECT_EQ(f.ga().model().page(0).bottomTitleFirst, b.LastRecordRow + 3);
    EXPECT_EQ(f.ga().model().page(0).bottomTitleLast, rows);
    EXPECT_EQ(f.ga().printerName(), QStringLiteral("办公室打印机"));
    b.chkBWPrintClick(false);
    // The check box alone is not what is tested here: PreparePrint runs again to carry the new
    // setting into the page setup. The repeated range then starts at the last row of the sheet.
    b.PreparePrint();
    EXPECT_EQ(f.ga().model().page(0).bottomTitleFirst, rows);
    // a window opened later reads the setting back from Client.ini
    SheetBinder next(f.context);
    // The second binder shares the context of the first. Its template is set before FormCreate,
    // and the setting is looked at after both.
    next.SetTemplateFile(samples::kSampleFormFile);
    next.FormCreate();
    EXPECT_FALSE(next.PrintFooterEveryPage);
}

// ------------------------------------------------------------------------------------------------
// local copies

TEST(LocalCopies, NamesHaveTheTimeToTheSecondAndNeverReplaceAnother) {
    TestFolder folder;
    const QString dir = folder.path(QStringLiteral("tempFile"));
    const QDateTime when(QDate(2024, 3, 3), QTime(14, 5, 9));
    // The folder is not there yet, so no name is taken: prefix, then 2024-03-03 14:05:09 as
    // 20240303140509, then the file's own name.
    const QString first = LocalCopyName(dir, QStringLiteral("del"), when, QStringLiteral("材料入库单.cll"));
    EXPECT_EQ(first, QStringLiteral("del20240303140509材料入库单.cll"));
    QDir().mkpath(dir);
    // Puts an empty file under the first name. The same second is now taken, and the next call
    // sets "-2" between the time and the name.
    QFile(QDir(dir).filePath(first)).open(QIODevice::WriteOnly);
    EXPECT_EQ(LocalCopyName(dir, QStringLiteral("del"), when, QStringLiteral("材料入库单.cll")),
              QStringLiteral("del20240303140509-2材料入库单.cll"));
    // a copy a minute later with the same seconds has a name of its own
    EXPECT_EQ(LocalCopyName(dir, QString(), when.addSecs(60), QStringLiteral("x.cll")), QStringLiteral("20240303140609x.cll"));
}

TEST(LocalCopies, TwoDeletesWithinOneSecondKeepBothCopies) {
    BillFixture f;
    f.show();
    // A clock that stands still gives both copies the same time, so the second one must find
    // another name.
    f.binder->Env.now = [] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); };
    f.ga().moveToCell(5, f.row(1));
    f.binder->BtnDelClick();
    f.ga().moveToCell(5, f.row(2));  // D3 (D2 is audited)
    f.binder->BtnDelClick();
    EXPECT_EQ(f.detail.recordCount(), 1);
    const QDir temp(f.path(QStringLiteral("tempFile")));
    EXPECT_EQ(temp.entryList(QDir::Files).size(), 2);
}

TEST(LocalCopies, TemporarySaveAndReopen) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    QString chosen;
    b.Env.saveFileName = [&](const QString& filter, QString* path, int*) {
        EXPECT_EQ(filter, QStringLiteral("本地文档(*.cll)|*.cll"));
        *path = chosen;
        return true;
    };
    // The ending in capitals is accepted as it is; the second save below has no ending and gets
    // .cll.
    chosen = f.path(QStringLiteral("暂存.CLL"));
    b.ToolBtnSaveClick();
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("本地保存成功!"));
    chosen = f.path(QStringLiteral("暂存二"));
    f.type(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    b.ToolBtnSaveClick();
    const QString second = f.path(QStringLiteral("暂存二.cll"));
    ASSERT_TRUE(QFileInfo::exists(second));

    // reopen: No keeps the sheet, Yes opens it with its row states
    b.Env.openFileName = [&](const QString& filter, QString* path) {
        EXPECT_EQ(filter, QStringLiteral("本地文档(*.cll)|*.cll|所有文件|*.*"));
        *path = second;
        return true;
    };
    // Binding the template afresh empties the state column, so any state seen later must come from
    // the opened copy.
    b.BindTemplate();
    EXPECT_EQ(f.state(f.row(1)), QString());
    f.boxes.answers = {core::IDNO};
    b.ToolBtnOpenSaveClick();
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("确定要打开本地临时保存文件吗?"));
    EXPECT_EQ(f.state(f.row(1)), QString());
    f.boxes.answers = {core::IDYES};
    b.ToolBtnOpenSaveClick();
    EXPECT_EQ(f.state(f.row(1)), kStateBrowse);
    EXPECT_EQ(f.state(f.row(4)), kStateInsert);
    EXPECT_EQ(f.cell("N_MaterialName", f.row(4)), QStringLiteral("碎石"));
    // The last record row is found again in the opened sheet; it lies one line below the typed
    // one.
    EXPECT_EQ(b.LastRecordRow, f.row(5));
    // and a save sends the reopened rows
    ASSERT_TRUE(b.BtnApplyClick());
    EXPECT_EQ(f.detailServer.lastChanges().size(), 1u);
}
