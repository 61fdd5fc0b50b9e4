/*
 * Looks up processes by name and by path and starts programs, partly on the running system and
 * partly on temporary folders laid out like /proc, where the expected pids are fixed. The live
 * test starts a renamed copy of sleep and must then search for its pid, because spawnProgram
 * returns 0 when it does not wait.
 */
#include "veltrane/os/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace veltrane::os;

namespace {

// A program under a name longer than the 15 bytes the kernel keeps as the process's `comm`,
// unique to this test run.
QString longName() { return QStringLiteral("VeltraneSvrZ-process-list-%1").arg(::getpid()); }

QString copyOfSleep(const QTemporaryDir& dir) {
    QString path = dir.filePath(longName());
    EXPECT_TRUE(QFile::copy("/bin/sleep", path));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

}  // namespace

TEST(ProcessList, FindsTheFullExecutableNameIgnoringCase) {
    QTemporaryDir dir;
    QString prog = copyOfSleep(dir);
    // Sleep ends by itself after 5 seconds, so a test that stops early leaves no lasting process.
    spawnProgram(prog, {"5"}, false);
    pid_t found = 0;
    // The child may not run under its new name yet, so the search is tried up to 100 times, 10 ms
    // apart: about one second.
    for (int i = 0; i < 100 && found == 0; ++i) {
        found = findProcessByExeName(longName().toUpper());
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Must stop the test here: kill() with pid 0 would signal the test's own process group.
    ASSERT_NE(found, 0);
    // The cut name the kernel keeps does not match.
    EXPECT_EQ(findProcessByExeName(longName().left(15)), 0);
    EXPECT_EQ(findProcessByExeName("  " + longName() + " "), found);
    ::kill(found, SIGTERM);
}

TEST(ProcessList, EmptyNameFindsNothing) {
    EXPECT_EQ(findProcessByExeName(""), 0);
    EXPECT_EQ(findProcessByExeName("   "), 0);
    EXPECT_FALSE(listProcesses().empty());
}

TEST(ProcessList, ReadsAFakeProcTree) {
    QTemporaryDir dir;
    QDir root(dir.path());
    // 12: exe link readable; 34: only the command line (another user's process); 56: kernel thread.
    root.mkpath("12");
    QFile::link("/opt/veltrane/VeltraneClientZ (deleted)", root.filePath("12/exe"));
    root.mkpath("34");
    QFile cmd(root.filePath("34/cmdline"));
    ASSERT_TRUE(cmd.open(QIODevice::WriteOnly));
    // The length is given because the text would otherwise end at the first zero byte between the
    // arguments.
    cmd.write(
        QByteArray("/usr/lib/veltrane/VeltraneSvrZ\0--port\0"
                   "10001\0",
                   38));
    cmd.close();
    root.mkpath("56");
    root.mkpath("self");
    auto list = listProcesses(dir.path());
    // 56 has neither exe nor cmdline and self is no number, so 12 and 34 remain.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(findProcessByExeName("veltraneclientz", dir.path()), 12);
    EXPECT_EQ(findProcessByExeName("VeltraneSvrZ", dir.path()), 34);
}

TEST(ProcessList, ByPathFindsOnlyTheProgramOfThatFolder) {
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath("12");
    QFile::link("/opt/a/VeltraneClientZ (deleted)", root.filePath("12/exe"));
    root.mkpath("13");
    QFile::link("/opt/b/VeltraneClientZ", root.filePath("13/exe"));
    root.mkpath("14");
    QFile::link("/opt/a/VeltraneClientZ", root.filePath("14/exe"));
    // 12 counts although its link ends in " (deleted)"; 13 has the same file name but another
    // folder.
    EXPECT_EQ(findProcessesByExePath("/opt/a/VeltraneClientZ", dir.path()), (std::vector<pid_t>{12, 14}));
    EXPECT_EQ(findProcessesByExePath("/opt/b/VeltraneClientZ", dir.path()), (std::vector<pid_t>{13}));
    EXPECT_TRUE(findProcessesByExePath("/opt/c/VeltraneClientZ", dir.path()).empty());
    EXPECT_TRUE(findProcessesByExePath("", dir.path()).empty());
}

TEST(SpawnProgram, WaitsForTheExitCode) {
    EXPECT_EQ(spawnProgram("/bin/sh", {"-c", "exit 7"}, true), 7);
    EXPECT_EQ(spawnProgram("/bin/true", {}, false), 0);
}

TEST(SpawnProgram, MissingProgramRaisesWithTheSystemCode) {
    try {
        spawnProgram("/nonexistent/program", {}, true);
        FAIL() << "no error";
    } catch (const StartError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
}
