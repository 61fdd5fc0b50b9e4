/*
 * Checks the text of a desktop launcher: first the quoting of a single Exec argument, then a whole
 * entry written to a temporary folder and read back.
 */
#include "veltrane/os/shell.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::os;

TEST(DesktopEntry, ExecArgumentsAreQuotedAsTheFormatAsks) {
    struct Case {
        const char* arg;
        const char* want;
    } cases[] = {
        {"/opt/veltrane/VeltraneClientZ", "/opt/veltrane/VeltraneClientZ"},
        {"/opt/my apps/VeltraneClientZ", "\"/opt/my apps/VeltraneClientZ\""},
        {"/opt/a$b`c\"d\\e", "\"/opt/a\\$b\\`c\\\"d\\\\e\""},
        {"/opt/100%", "/opt/100%%"},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.arg)).toStdString(), c.want);
}

TEST(DesktopEntry, WritesALauncherForTheClient) {
    QTemporaryDir dir;
    QString entry = dir.filePath(QString::fromUtf8("Orlith工程项目管理客户端.desktop"));
    ASSERT_TRUE(writeDesktopEntry(entry, QString::fromUtf8("Orlith工程项目管理客户端"), "/opt/my apps/VeltraneClientZ", "/opt/my apps/"));
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Type=Application\n"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Name=Orlith工程项目管理客户端\n")));
    // The blank in the folder name puts quotes around the program here, while the Path line below
    // keeps the same blank bare.
    EXPECT_TRUE(text.contains("Exec=\"/opt/my apps/VeltraneClientZ\"\n"));
    EXPECT_TRUE(text.contains("Path=/opt/my apps/\n"));
    EXPECT_TRUE(QFile::permissions(entry) & QFileDevice::ExeOwner);
    // A missing parent folder is not created; the call returns false.
    EXPECT_FALSE(writeDesktopEntry(dir.filePath("missing/x.desktop"), "x", "/bin/true", "/"));
}
