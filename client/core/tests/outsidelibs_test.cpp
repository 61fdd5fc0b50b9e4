/*
 * Calls separately built libraries from a chosen folder and checks what reaches them and what
 * comes back. Each test points the program at a folder, empty or holding the test libraries, which
 * write their arguments to a file or raise on request through environment variables.
 */
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::core;

namespace {
// A file that cannot be opened reads as empty, so a library that was not called fails the
// comparison with the expected text.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Folder and variables belong to the whole process; clearing them in the destructor keeps them
// from the next test, even when an ASSERT returns early.
struct FolderGuard {
    explicit FolderGuard(const QString& f) { SetOutsideLibraryFolder(f); }
    ~FolderGuard() {
        SetOutsideLibraryFolder({});
        qunsetenv("FAKE_OUTSIDE_RAISE");
        qunsetenv("FAKE_OUTSIDE_OUT");
    }
};
}  // namespace

TEST(OutsideLibraries, MissingLibrariesGiveTheirMessagesAndNeutralResults) {
    RecordingMessageBoxes boxes;
    QTemporaryDir empty;
    FolderGuard guard(empty.path());
    EXPECT_FALSE(ImportValuationProjectOld(empty.filePath("hydb.mdb")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("无法导入宏业数据!"));
    EXPECT_EQ(OpenBaseDataForms(), 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("无法打开程序模块!"));
    // The run descriptor is set before the library is looked for.
    EXPECT_EQ(RunVars().TheType, QByteArray("99"));
}

TEST(OutsideLibraries, PresentLibrariesAreCalledWithTheExchangeFile) {
    RecordingMessageBoxes boxes;
    QTemporaryDir work;
    FolderGuard guard(QStringLiteral(CORE_TEST_OUTSIDE_DIR));
    const QString out = work.filePath("out.txt");
    qputenv("FAKE_OUTSIDE_OUT", QFile::encodeName(out));
    // The exchange file's name reaches the libraries in GBK, as they expect.
    const QString file = QString::fromUtf8("/tmp/交换.mdb");
    // In GBK 交 is BD BB and 换 is BB BB; UTF-8 would take three bytes for each.
    const QByteArray gbk("/tmp/\xbd\xbb\xbb\xbb.mdb");
    EXPECT_TRUE(ImportValuationProject2014(file));
    EXPECT_EQ(readAll(out), "hyqdgc_2014 0 " + gbk);
    EXPECT_TRUE(ImportValuationProjectOld(file));
    EXPECT_EQ(readAll(out), "hyqdgc app " + gbk);
    RunSession().Update([&](TGVar& s) { s.UserComID = QStringLiteral("C01"); });
    EXPECT_EQ(OpenBaseDataForms(), 7);
    EXPECT_EQ(readAll(out), QByteArray("app runvars 1"));
    // The company set in the session must have been carried over to the run descriptor by the
    // call.
    EXPECT_EQ(RunVars().UserComID, QByteArray("C01"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(OutsideLibraries, AnExceptionInsideShowsTheSupportMessageAndGivesTheNeutralResult) {
    RecordingMessageBoxes boxes;
    QTemporaryDir work;
    FolderGuard guard(QStringLiteral(CORE_TEST_OUTSIDE_DIR));
    qputenv("FAKE_OUTSIDE_RAISE", "1");
    EXPECT_FALSE(ImportValuationProjectOld(work.filePath("a.mdb")));
    EXPECT_EQ(OpenBaseDataForms(), 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, ProgramErrorMessage());
    EXPECT_EQ(boxes.shown[1].text, ProgramErrorMessage());
    EXPECT_FALSE(ImportValuationProject2014(work.filePath("a.mdb")));
    // The 2014 import gives false too, but without a box, so the count stays at two.
    EXPECT_EQ(boxes.shown.size(), 2u);
}
