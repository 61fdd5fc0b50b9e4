/*
 * Checks IniFile on real files: GBK text, line ends, key lookup, number parsing and what a write
 * may change. Most tests put known bytes on the disk or let IniFile write them, then compare
 * either the raw bytes or the values read back. Each test makes a temporary folder of its own, so
 * they share no state and can run in any order.
 */
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::os;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // EXPECT, because ASSERT can only be used in a function that returns void. When the open fails
    // the test is marked as failed and goes on with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it. On the normal way out
    // the destructor closes f, so the bytes are in the file before the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

struct RoundTrip {
    const char* section;
    const char* key;
    const char* value;
    const char* line;  // the line the file must hold (UTF-8, stored as GBK)
};

// googletest finds this function through the namespace of RoundTrip, so it has to stay beside the
// type. A failing case is then shown as "Login/UserName" and not as raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.section << '/' << c.key; }

}  // namespace

class IniRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(IniRoundTrip, WritesGbkLineAndReadsItBack) {
    const RoundTrip& c = GetParam();
    QTemporaryDir dir;
    QString path = dir.filePath("Client.ini");
    {
        IniFile ini(path);
        ini.writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
    }
    QByteArray file = readAll(path);
    // The file did not exist before, so this also fixes that a new file gets CRLF line ends.
    EXPECT_TRUE(file.contains(gbk(c.line) + "\r\n")) << file.toStdString();
    EXPECT_TRUE(file.startsWith(gbk("[") + gbk(c.section) + "]\r\n"));
    // A second object, so the value has to come from the file and not from anything the first one
    // holds.
    IniFile again(path);
    // No case has the value "none". For the empty password this tells a stored empty value, which
    // must come back as empty, from a missing key.
    EXPECT_EQ(again.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "none").toStdString(), c.value);
}

// The cases put Chinese text into the value alone, the key alone and both; the last one stores an
// empty value.
INSTANTIATE_TEST_SUITE_P(
    ChineseKeysAndValues, IniRoundTrip,
    ::testing::Values(RoundTrip{"Login", "UserName", "张三", "UserName=张三"},
                      RoundTrip{"LoginUser", "张三ProjID", "001G0001", "张三ProjID=001G0001"},
                      RoundTrip{"DBGRID", "材料入库单DBGridEh1MaterialID", "120", "材料入库单DBGridEh1MaterialID=120"},
                      RoundTrip{"001G", "TFrmBill材料入库单", "0101000000", "TFrmBill材料入库单=0101000000"},
                      RoundTrip{"myTComboBox", "FrmLoginComboBoxUserID", "admin,张三,李四", "FrmLoginComboBoxUserID=admin,张三,李四"},
                      RoundTrip{"Server", "Host", "本机", "Host=本机"}, RoundTrip{"Login", "Password", "", "Password="}));

TEST(IniFile, ReadsWindowsFileWithCrlfLineEnds) {
    QTemporaryDir dir;
    QString path = dir.filePath("Client.ini");
    // Besides plain lines the text holds a comment, blanks around a key's '=' and after its value,
    // a quoted value, an empty line and Chinese keys.
    QByteArray text =
        "; written on Windows\r\n"
        "[Server]\r\n"
        "Host=192.168.0.5\r\n"
        "Port = 10001 \r\n"
        "Time=\"90\"\r\n"
        "\r\n"
        "[Login]\r\n"
        "ChkPass=1\r\n"
        "UserName=" +
        gbk("张三") +
        "\r\n"
        "[LoginUser]\r\n" +
        gbk("张三") + "ProjID=001G0001\r\n" + gbk("张三") +
        "ComID=001\r\n"
        "[dismode]\r\n"
        "tree=1";  // the last line has no line end
    writeAll(path, text);
    IniFile ini(path);

    // The default "<default>" is not in the file, so getting it back proves that a key or section
    // was not found. The row "server", "PORT" shows that case is ignored in both names, and the
    // Time row that the quotes are taken off.
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Server", "Host", "192.168.0.5"}, {"Server", "Port", "10001"},   {"server", "PORT", "10001"},
        {"Server", "Time", "90"},          {"Login", "UserName", "张三"}, {"LoginUser", "张三ProjID", "001G0001"},
        {"LoginUser", "张三ComID", "001"}, {"dismode", "tree", "1"},      {"Login", "Password", "<default>"},
        {"Nowhere", "Host", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<default>").toStdString(), c.want)
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.readBool("Login", "ChkPass", false));
    EXPECT_EQ(ini.readInteger("Server", "Port", 0), 10001);
    EXPECT_EQ(ini.readInteger("dismode", "tree", 0), 1);
    // With false as the fourth argument the quotes around the value are kept.
    EXPECT_EQ(ini.readString("Server", "Time", {}, false), "\"90\"");

    // A write keeps every other line, the comment and the CRLF line ends.
    ini.writeString("Server", "Host", "10.0.0.1");
    // This changes the last line, which has no line end; the comparison below also checks that
    // none is added.
    ini.writeString("dismode", "tree", "0");
    QByteArray after = readAll(path);
    // The expected bytes are the original text with just the two values replaced, so a change
    // anywhere else in the file fails the test.
    QByteArray expected = text;
    expected.replace("Host=192.168.0.5", "Host=10.0.0.1");
    expected.replace("tree=1", "tree=0");
    EXPECT_EQ(after, expected);
}

TEST(IniFile, NewKeysGoToTheirSectionAndNewSectionsToTheEnd) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.ini");
    writeAll(path, "[A]\nx=1\n\n[B]\ny=2\n");  // a file with LF line ends keeps them
    IniFile ini(path);
    ini.writeString("A", "z", "3");
    ini.writeString("C", "w", "4");
    // z goes right after x=1, before the empty line that closes the section. The new section C
    // follows the last line without an empty line in between.
    EXPECT_EQ(readAll(path), QByteArray("[A]\nx=1\nz=3\n\n[B]\ny=2\n[C]\nw=4\n"));
}

TEST(IniFile, DoubleByteKeysAreNotFoldedLikeAsciiLetters) {
    // 0x8141 and 0x8161: the trail bytes are 'A' and 'a', the characters are different.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("a.ini"));
    QString upper = fromGbk(QByteArray("\x81\x41", 2));
    QString lower = fromGbk(QByteArray("\x81\x61", 2));
    // If both pairs decoded to the same character, the checks below would say nothing about
    // folding.
    ASSERT_NE(upper, lower);
    ini.writeString("S", upper, "1");
    ini.writeString("S", lower, "2");
    // Had the second write been taken for the same key, it would have replaced the first value and
    // this would read "2".
    EXPECT_EQ(ini.readString("S", upper), "1");
    EXPECT_EQ(ini.readString("S", lower), "2");
    EXPECT_TRUE(gbkEqualsIgnoreCase("UserName", "USERNAME"));
    // Folding byte by byte would turn the trail byte 0x61 into 0x41 and make the two pairs equal.
    EXPECT_FALSE(gbkEqualsIgnoreCase(std::string_view("\x81\x41", 2), std::string_view("\x81\x61", 2)));
}

TEST(IniFile, WritesReachTheDiskAtOnceAndReadsSeeOtherWriters) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.ini");
    // Both objects are made before the file exists and live through the whole test, so each has to
    // notice what the other writes later.
    IniFile one(path), two(path);
    EXPECT_FALSE(one.valueExists("Login", "UserName"));
    one.writeString("Login", "UserName", "admin");
    EXPECT_EQ(two.readString("Login", "UserName"), "admin");
    two.writeString("Login", "UserName", "guest");
    EXPECT_EQ(one.readString("Login", "UserName"), "guest");
    EXPECT_TRUE(one.valueExists("Login", "UserName"));
}

TEST(IniFile, WritingTheValueTheFileHoldsLeavesTheFileUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Update.ini");
    writeAll(path, "[Update]\r\nExeFile=VeltraneClientZ\r\n");
    // A time far in the past: a rewrite would set the present time, and one made right after
    // writeAll might not show in the time stamp otherwise.
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        QFile f(path);
        // setFileTime needs an open file. The block closes it again before IniFile touches the
        // path.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    IniFile ini(path);
    ini.writeString("Update", "ExeFile", "VeltraneClientZ");
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), old);
    // Another spelling of the key is a change and is written, as is another value.
    ini.writeString("Update", "EXEFILE", "VeltraneClientZ");
    // The key is found regardless of case, so its line is replaced in the new spelling and no
    // second line is added.
    EXPECT_EQ(readAll(path), QByteArray("[Update]\r\nEXEFILE=VeltraneClientZ\r\n"));
    ini.writeString("Update", "EXEFILE", "Other");
    EXPECT_EQ(readAll(path), QByteArray("[Update]\r\nEXEFILE=Other\r\n"));
}

TEST(IniFile, LineBreaksInAValueCannotAddKeys) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("a.ini"));
    ini.writeString("Login", "UserName", "x\r\n[Server]\r\nHost=evil");
    EXPECT_EQ(ini.readString("Server", "Host", "none"), "none");
    // Each CR and each LF becomes one space, so a CRLF leaves two. The rest of the text stays in
    // the value, on a single line.
    EXPECT_EQ(ini.readString("Login", "UserName"), "x  [Server]  Host=evil");
}

TEST(IniFile, IntegersAndBooleans) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.ini");
    // Hexadecimal values may start with $ or 0x: $1F is 1 * 16 + 15 = 31. "12a" is no number as a
    // whole and gives the default 7, not 12; an empty value gives the default as well.
    writeAll(path, "[S]\nhex=$1F\nhex2=0x10\nneg=-5\nbad=12a\nempty=\nyes=2\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("S", "hex", 0), 31);
    EXPECT_EQ(ini.readInteger("S", "hex2", 0), 16);
    EXPECT_EQ(ini.readInteger("S", "neg", 0), -5);
    EXPECT_EQ(ini.readInteger("S", "bad", 7), 7);
    EXPECT_EQ(ini.readInteger("S", "empty", 7), 7);
    // The value 2 counts as true, so not only 1 does.
    EXPECT_TRUE(ini.readBool("S", "yes", false));
    EXPECT_TRUE(ini.readBool("S", "missing", true));
    ini.writeBool("S", "flag", true);
    ini.writeInteger("S", "width", 120);
    // A boolean is stored as 1, and the new keys follow in the order they were written, with the
    // LF ends this file already has.
    EXPECT_TRUE(readAll(path).contains("flag=1\nwidth=120\n"));
}

TEST(IniFile, MissingFileGivesDefaultsAndReadOnlyFlagCanBeDropped) {
    QTemporaryDir dir;
    QString path = dir.filePath("Client.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Server", "Host", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini.readString("Server", "Port", "10001"), "10001");
    EXPECT_FALSE(QFile::exists(path));  // reading creates nothing
    // There is no file to change yet, which is reported as false; the write below creates it.
    EXPECT_FALSE(makeWritable(path));
    ini.writeString("Server", "Host", "a");
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    EXPECT_TRUE(makeWritable(path));
    // The permission itself is looked at, since a trial write would succeed for root even with the
    // flag missing.
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteOwner);
}
