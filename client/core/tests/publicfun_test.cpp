/*
 * Checks the helper functions against real files, processes and the machine's own names. Tests
 * that touch the disk work in a QTemporaryDir of their own, filled and read back through the small
 * helpers at the top, so results are compared byte for byte. Some helpers keep state in the
 * process, such as the program folder and the date format; the tests that change it put a usable
 * value back before they end. The number and date rules are tables of input and wanted result, run
 * through one loop.
 */
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/machine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <random>

using namespace veltrane::core;

namespace {

// The generator is seeded, so the same size and seed give the same bytes on each run and a failure
// can be repeated. A size of 0 gives an empty array, which the split and compress tests rely on.
QByteArray randomBytes(int n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>(gen() & 0xFF);
    return b;
}

// WriteOnly truncates, so a second call replaces the old content whole. ASSERT_TRUE leaves just
// this helper when the open fails: the calling test goes on. The QFile destructor flushes and
// closes, so the bytes can be read by others once the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists; tests that need to know ask QFile::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace

// Digits after the second decimal are dropped toward zero, without rounding: 1.999 gives 1.99, and
// -0.129 gives -0.12 where a floor would give -0.13. The sign stays even when no other digit does,
// so -0.001 is "-0.00".
TEST(FloatToStr2Dec, CutsToTwoDecimals) {
    struct {
        double x;
        const char* want;
    } cases[] = {
        {7, "7.00"},
        {2.5, "2.50"},
        {3.14159, "3.14"},
        {1.999, "1.99"},
        {-0.5, "-0.50"},
        {2.345, "2.34"},
        {-0.129, "-0.12"},
        {0, "0.00"},
        {0.1 + 0.2, "0.30"},
        {100, "100.00"},
        {-1234.5678, "-1234.56"},
        {0.005, "0.00"},
        {-0.001, "-0.00"},
        {123456789012.34, "123456789012.34"},
        // Exponent forms of the default text: taken from their digits, not from the text.
        {1e20, "100000000000000000000.00"},
        {5.551115123125783e-17, "0.00"},
        {-1.5e-7, "-0.00"},
        {1e15, "1000000000000000.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr2Dec(c.x).toStdString(), c.want) << c.x;
}

// Fifteen digits hide the binary rest of 0.1 + 0.2, which shows as 0.30000000000000004 at 17
// digits. Large values turn to an exponent when they need more than 15 digits: 1e14 is written
// out, 1e15 becomes 1E15.
TEST(FloatToStr2Dec, DefaultTextAt15Digits) {
    struct {
        double x;
        const char* want;
    } cases[] = {{7, "7"},           {2.5, "2.5"},         {0.1 + 0.2, "0.3"}, {1e20, "1E20"}, {1e15, "1E15"}, {1e14, "100000000000000"},
                 {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {-2.345, "-2.345"}};
    for (const auto& c : cases) EXPECT_EQ(FloatToStrDefault(c.x).toStdString(), c.want) << c.x;
}

// The part size is the file size divided by the count, plus 1024: 1000000 / 4 + 1024 = 251024.
// Three such parts take 753072 bytes and the last gets the remaining 246928. Parts are named by
// appending 0, 1, 2, 3 to the full file name.
TEST(SplitJoin, PartsOfSizeOverCountPlus1024) {
    QTemporaryDir dir;
    QString file = dir.filePath("setup.exe");
    QByteArray content = randomBytes(1000000);
    writeFile(file, content);
    ASSERT_TRUE(SplitFile(file, 4));
    const qint64 sizes[] = {251024, 251024, 251024, 246928};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(QFileInfo(file + QString::number(i)).size(), sizes[i]) << i;
    // With the source gone, the content compared below can come from the parts alone.
    QFile::remove(file);
    ASSERT_TRUE(JoinFile(file, 4));
    EXPECT_EQ(readFile(file), content);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(QFile::exists(file + QString::number(i)));
}

// The extra 1024 bytes can use up a small file before the last part. 3000 bytes in 5 parts have a
// part size of 600 + 1024 = 1624, so the parts hold 1624, 1376, 0, 0 and 0 bytes. The empty parts
// must still be created, because a join fails on a missing one.
TEST(SplitJoin, SizesThatDoNotDivideByTheCount) {
    struct {
        int size;
        int parts;
    } cases[] = {{1001, 3}, {7, 2}, {0, 3}, {5000, 7}, {3000, 5}, {65537, 1}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QString file = dir.filePath("a.bin");
        QByteArray content = randomBytes(c.size, static_cast<unsigned>(c.size));
        writeFile(file, content);
        ASSERT_TRUE(SplitFile(file, c.parts));
        qint64 total = 0;
        for (int i = 0; i < c.parts; ++i) {
            ASSERT_TRUE(QFile::exists(file + QString::number(i))) << c.size << "/" << c.parts << " part " << i;
            total += QFileInfo(file + QString::number(i)).size();
        }
        EXPECT_EQ(total, c.size);
        ASSERT_TRUE(JoinFile(file, c.parts));
        EXPECT_EQ(readFile(file), content) << c.size << "/" << c.parts;
    }
}

// A missing source makes SplitFile return false, while a missing part makes JoinFile throw. The
// join writes as it goes, so the target already holds part 0 when part 1 is found missing. The
// existence of the target is therefore no sign of success.
TEST(SplitJoin, MissingFileAndMissingPart) {
    QTemporaryDir dir;
    QString file = dir.filePath("a.bin");
    EXPECT_FALSE(SplitFile(file, 2));
    writeFile(file + "0", "first");
    EXPECT_THROW(JoinFile(file, 2), Error);
    EXPECT_EQ(readFile(file), "first");  // the parts before the missing one
}

TEST(CompressInPlace, RoundTripLeavesNoWorkCopy) {
    QTemporaryDir dir;
    QString file = dir.filePath("a.cll");
    for (int size : {0, 1, 4096, 300000}) {
        // Half random bytes and half one repeated letter, so data that packs badly and data that
        // packs well both pass through. Size 1 gives no random byte and a single 'x'.
        QByteArray content = randomBytes(size / 2) + QByteArray(size - size / 2, 'x');
        writeFile(file, content);
        CompressFileInPlace(file);
        EXPECT_FALSE(QFile::exists(file + "bakr"));
        // This holds for size 0 too: an empty file packs to at least one byte.
        EXPECT_NE(readFile(file), content);
        DecompressFileInPlace(file);
        EXPECT_EQ(readFile(file), content) << size;
        EXPECT_FALSE(QFile::exists(file + "bakr"));
    }
}

TEST(CompressInPlace, BadDataKeepsTheFile) {
    QTemporaryDir dir;
    QString file = dir.filePath("a.cll");
    writeFile(file, "this is no compressed data");
    EXPECT_THROW(DecompressFileInPlace(file), Error);
    EXPECT_EQ(readFile(file), "this is no compressed data");
    EXPECT_FALSE(QFile::exists(file + "bakr"));
    // A cut stream is refused too.
    writeFile(file, randomBytes(10000));
    CompressFileInPlace(file);
    QByteArray packed = readFile(file);
    // The first half of a real stream begins as valid data, so the error may come up after
    // unpacking has started. The file must keep the cut bytes even then.
    writeFile(file, packed.left(packed.size() / 2));
    EXPECT_THROW(DecompressFileInPlace(file), Error);
    EXPECT_EQ(readFile(file), packed.left(packed.size() / 2));
    EXPECT_THROW(CompressFileInPlace(dir.filePath("missing")), Error);
}

// For a missing file the two size functions differ: FileSizeOf gives -1, FileSizeBySearch gives 0,
// the same as for an empty file.
TEST(Files, SizesLocksAndCopies) {
    QTemporaryDir dir;
    QString file = dir.filePath("a.txt");
    EXPECT_EQ(FileSizeOf(file), -1);
    EXPECT_EQ(FileSizeBySearch(file), 0);
    EXPECT_FALSE(IsFileLocked(file));
    writeFile(file, "12345");
    EXPECT_EQ(FileSizeOf(file), 5);
    EXPECT_EQ(FileSizeBySearch(file), 5);
    EXPECT_FALSE(IsFileLocked(file));

    // flock belongs to the open file description, so this descriptor conflicts with a separate
    // open of the file even inside one process. Closing it releases the lock.
    int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsFileLocked(file));
    ::close(fd);
    EXPECT_FALSE(IsFileLocked(file));
    if (::geteuid() != 0) {  // root may open anything
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        // A file the user may read but not write counts as locked as well.
        EXPECT_TRUE(IsFileLocked(file));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    EXPECT_FALSE(ShellCopyFile(nullptr, dir.filePath("missing"), dir.filePath("b.txt")));
    // The old target has 19 bytes and the source 5, so a copy that did not truncate would leave a
    // tail behind.
    writeFile(dir.filePath("b.txt"), "old content, longer");
    EXPECT_TRUE(ShellCopyFile(nullptr, file, dir.filePath("b.txt")));
    EXPECT_EQ(readFile(dir.filePath("b.txt")), "12345");

    QDir(dir.path()).mkpath("tempFile/sub");
    writeFile(dir.filePath("tempFile/sub/x"), "x");
    DeleteFolder(dir.filePath("tempFile"));
    EXPECT_FALSE(QFile::exists(dir.filePath("tempFile")));
    DeleteFolder(dir.filePath("tempFile"));  // never raises
}

TEST(DayLog, AppendsGbkLinesToTodaysFile) {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    // The log's file name carries the date of this clock, so a fixed time makes the name
    // predictable and keeps both lines in one file.
    ScopedClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    WriteDayLog(QString::fromUtf8("替换文件VeltraneClientZ-12"));
    WriteDayLog("second");
    QString log = dir.filePath("log/log20240229.txt");
    EXPECT_EQ(readFile(log), veltrane::os::toGbk(QString::fromUtf8("替换文件VeltraneClientZ-12")) + "\r\nsecond\r\n");
    // A program folder that cannot hold the log folder: nothing happens, nothing raises.
    writeFile(dir.filePath("blocked"), "");
    SetAppPath(dir.filePath("blocked"));
    EXPECT_NO_THROW(WriteDayLog("x"));
    // The program folder is kept between calls and would still point into the temporary folder
    // after its removal, so it is reset here.
    SetAppPath({});
    EXPECT_TRUE(AppPath().endsWith('/'));
}

// The day is kept where the target month has it and is otherwise cut: 2024-05-31 back one month is
// 2024-04-30. February is cut to 28 in the leap year 2024 too, so 2024-01-31 goes to 2024-02-28.
TEST(MonthRange, ShiftsOverYearEndsAndShortMonths) {
    struct {
        QDate from;
        int direction;
        QDate want;
    } cases[] = {
        {{2024, 1, 31}, +1, {2024, 2, 28}},  {{2024, 12, 15}, +1, {2025, 1, 15}}, {{2024, 3, 31}, -1, {2024, 2, 28}},
        {{2024, 5, 31}, -1, {2024, 4, 30}},  {{2025, 1, 10}, -1, {2024, 12, 10}}, {{2024, 12, 31}, +1, {2025, 1, 31}},
        {{2025, 1, 31}, -1, {2024, 12, 31}}, {{2024, 8, 31}, +1, {2024, 9, 30}},  {{2023, 1, 29}, +1, {2023, 2, 28}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShiftMonth(c.from, c.direction), c.want) << c.from.toString(Qt::ISODate).toStdString();
}

// The program is taken off the front of the line, as its full path even with unquoted blanks in
// it, or as its bare file name. The rest is split at blanks, and double quotes hold a part
// together. Shell characters have no meaning: the semicolon stays part of "a;".
TEST(Programs, CommandLinesAndExitCodes) {
    EXPECT_EQ(CommandLineArguments("/opt/v/Faldrin.exe", "/opt/v/Faldrin.exe 001 001G0001 张三"),
              (QStringList{"001", "001G0001", QString::fromUtf8("张三")}));
    EXPECT_EQ(CommandLineArguments("/opt/my apps/Faldrin.exe", "/opt/my apps/Faldrin.exe a b"), (QStringList{"a", "b"}));
    EXPECT_EQ(CommandLineArguments("/opt/v/CellDesign", "CellDesign \"/tmp/a b.cll\" 1"), (QStringList{"/tmp/a b.cll", "1"}));
    EXPECT_EQ(CommandLineArguments("/bin/x", ""), QStringList{});
    EXPECT_EQ(CommandLineArguments("/bin/x", "a; rm -rf /"), (QStringList{"a;", "rm", "-rf", "/"}));

    EXPECT_EQ(RunProgram("/bin/sh", true, "/bin/sh -c \"exit 3\""), 3);
    try {
        RunProgram("/nonexistent/Faldrin.exe", false, "");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("运行程序失败/nonexistent/Faldrin.exe. 错误代码 2"));
    }
    EXPECT_EQ(FindProcessByExe(""), 0);
    // The commands are compared as lists and not run, since running one would take the test
    // machine down. ExitWindowsMode is called with 0 alone, which it refuses.
    EXPECT_EQ(ExitWindowsCommand(3), (QStringList{"systemctl", "reboot"}));
    EXPECT_EQ(ExitWindowsCommand(1), (QStringList{"systemctl", "poweroff"}));
    EXPECT_TRUE(ExitWindowsCommand(4).isEmpty());
    EXPECT_FALSE(ExitWindowsMode(0));
}

TEST(Programs, FindsTheServerWithOrWithoutExe) {
    // A program named like the local server (unique per test run), asked for as "....exe".
    QTemporaryDir dir;
    QString name = QStringLiteral("VeltraneSvrZ-%1").arg(::getpid());
    QString prog = dir.filePath(name);
    ASSERT_TRUE(QFile::copy("/bin/sleep", prog));
    QFile::setPermissions(prog, QFile::permissions(prog) | QFileDevice::ExeOwner);
    EXPECT_EQ(FindProcessByExe(name + ".exe"), 0);
    RunProgram(prog, false, prog + " 5");
    int64_t pid = 0;
    // RunProgram returned without waiting, so the process may not be visible yet. Up to 200 tries
    // 10 ms apart make about 2 seconds, well within the 5 seconds the copied sleep stays alive.
    for (int i = 0; i < 200 && pid == 0; ++i) {
        pid = FindProcessByExe(name + ".EXE");
        if (!pid) ::usleep(10000);
    }
    ASSERT_NE(pid, 0);
    EXPECT_EQ(FindProcessByExe(" " + name + " "), pid);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

// The suffix .lnk is replaced by .desktop, and the entry's Name is the file name without its
// suffix. A missing target folder gives false and is not created.
TEST(Shortcut, LnkNameBecomesADesktopEntry) {
    QTemporaryDir dir;
    QString lnk = dir.filePath(QString::fromUtf8("Orlith工程项目管理客户端.lnk"));
    EXPECT_TRUE(CreateShortcut("/opt/v/VeltraneClientZ", "/opt/v/", lnk));
    QString entry = dir.filePath(QString::fromUtf8("Orlith工程项目管理客户端.desktop"));
    EXPECT_TRUE(readFile(entry).contains(QString::fromUtf8("Name=Orlith工程项目管理客户端\n").toUtf8()));
    EXPECT_FALSE(CreateShortcut("/x", "/", dir.filePath("no/such/folder/x.lnk")));
    EXPECT_FALSE(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY).isEmpty());
}

TEST(Names, TheMachinesNamesUpToFifteenCharactersElseEmpty) {
    // A name longer than 15 characters does not fit the fields it goes to: it is left empty, never cut.
    const QString host = veltrane::os::computerName(), user = veltrane::os::userName();
    ASSERT_FALSE(host.isEmpty());
    ASSERT_FALSE(user.isEmpty());
    // The expected value is worked out from the machine's real name, so a run exercises one side
    // of the 15 character limit, whichever applies there.
    EXPECT_EQ(GetLocalComputerName(), host.size() <= 15 ? host : QString()) << host.toStdString();
    EXPECT_EQ(GetLocalUserName(), user.size() <= 15 ? user : QString()) << user.toStdString();
}

TEST(DateFormat, ProgramFormat) {
    SetSysDateFormat("dd.MM.yyyy");
    EXPECT_EQ(GetSysDateFormat(), "dd.MM.yyyy");
    // The format is kept between calls; ending on the program's own format leaves later tests with
    // that one.
    ForceDateFormat();
    EXPECT_EQ(GetSysDateFormat(), "yyyy-MM-dd");
}
