// The server at the system's edges: a file size limit on the process fails the save that meets it
// (the server serves on), and a data folder that cannot be written or made stops the start with
// the folder's name and the reason.

#include "e2e_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

using namespace veltrane;
using e2eclient::Client;
using e2eclient::gbk;
using e2eclient::refusalOf;

namespace {

namespace fs = std::filesystem;

// A text value of `bytes` letters "x" (a multiple of a million), made by the server itself: the
// request stays small.
std::string manyLetters(std::uintmax_t bytes) {
    return "replace('" + std::string(bytes / 1000000, 'x') +
           "', 'x', replace(replace(replace(replace(replace(replace('x', 'x', "
           "'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'))";
}

// A file size limit on the running server (as `ulimit -f` or a service manager's LimitFSIZE would set
// it) below what a save needs: the save fails with its reason, nothing of it is kept, and the next
// calls are served. The signal the kernel sends for such a write once ended the process.
TEST(FileSizeLimit, TheSaveThatMeetsTheLimitFailsAndTheServerServesOn) {
    testserver::ServerProcess server;
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    admin.rsvr()->ExecSQL(gbk("insert into Sys007 (sNo, sType, sName) values ('fsize', 'test', 'before')"), 0);
    // The limit: a mebibyte above the largest file of the data folder; the value saved: two above it.
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(server.dataDir()))
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    const rlim_t limit = static_cast<rlim_t>(largest + (1 << 20));
    const rlimit fsize{limit, limit};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &fsize, nullptr), 0) << std::strerror(errno);
    const std::uintmax_t value = (largest + (2 << 20)) / 1000000 * 1000000 + 1000000;

    const std::string refused = refusalOf(
        [&] { admin.rsvr()->ExecSQL(gbk(("update Sys007 set sName = " + manyLetters(value) + " where sNo = 'fsize'").c_str()), 0); });
    const std::string reason =
        "服务器无法写入数据库（磁盘已满或数据文件超过了允许的大小），数据没有保存！(The database file cannot be written: ";
    EXPECT_EQ(refused.substr(0, reason.size()), reason) << refused;
    ASSERT_TRUE(server.running());
    // Nothing of the failed save was kept; the next save and look-up are served.
    EXPECT_EQ(admin.lookup("select sName from Sys007 where sNo = 'fsize'").toString(), QStringLiteral("before"));
    admin.rsvr()->ExecSQL(gbk("update Sys007 set sName = 'after' where sNo = 'fsize'"), 0);
    EXPECT_EQ(admin.lookup("select sName from Sys007 where sNo = 'fsize'").toString(), QStringLiteral("after"));
    Client other(server.url());
    EXPECT_TRUE(other.logIn("Admin", "admin888"));
    // The log tells the call and the reason.
    EXPECT_NE(server.log().find("RSVRService.ExecSQL user=Admin"), std::string::npos);
    EXPECT_NE(server.log().find("The database file cannot be written: "), std::string::npos) << server.log();
}

// The split of a file for a download in parts, under a file size limit below a part: the call
// fails and leaves no short part to download (it answered True over a part cut at the limit); a
// split into parts below the limit is served next.
TEST(FileSizeLimit, ASplitThatMeetsTheLimitFailsAndLeavesNoShortPart) {
    testserver::ServerProcess server;
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    const std::string content(3 << 20, 'z');
    { std::ofstream(server.filesDir() / "big.bin", std::ios::binary) << content; }
    const rlimit fsize{rlim_t(1) << 20, rlim_t(1) << 20};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_FSIZE, &fsize, nullptr), 0) << std::strerror(errno);

    EXPECT_EQ(refusalOf([&] { admin.files()->BeforeDownFile("big.bin", 1); }), "The part 'big.bin0' could not be written completely.");
    EXPECT_FALSE(fs::exists(server.filesDir() / "big.bin0"));
    ASSERT_TRUE(server.running());
    EXPECT_TRUE(admin.files()->BeforeDownFile("big.bin", 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fs::file_size(server.filesDir() / ("big.bin" + std::to_string(i))), std::uintmax_t(768) << 10) << i;
}

// What the program said on standard error and its exit code, started on `folder` and waited for. As
// root the program runs without the capabilities that pass over a folder's mode bits, so that a
// folder without write permission is one for it.
struct Outcome {
    int exitCode = -1;
    std::string errors;
};
Outcome startOn(const fs::path& folder) {
    const std::string exe = std::string(VELTRANE_BIN_DIR) + "/VeltraneSvrZ";
    int err[2];
    if (pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 &&
            (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 || prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0 ||
             prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) != 0))
            _exit(77);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(err[0]);
        close(err[1]);
        execl(exe.c_str(), exe.c_str(), "--host", "127.0.0.1", "--port", "0", "--no-file-page", "--data", folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) break;
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        o.errors.append(buf, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    if (!testserver::within(std::chrono::seconds(10), [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {  // it started
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return o;
    }
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// A data folder the server cannot write, one it cannot make, a database file it cannot write: the
// start stops at once, naming the folder (or file) and why; SQLite alone said "unable to open
// database file".
TEST(DataFolder, OneThatCannotBeWrittenOrMadeIsNamedAtTheStart) {
    char tmpl[] = "/tmp/veltrane-folder-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    const fs::path readOnly = base / "read-only", missing = base / "read-only" / "data", file = base / "file", lockedDb = base / "locked";
    fs::create_directories(readOnly);
    fs::create_directories(lockedDb);
    // the settings the server would otherwise write first
    {
        std::ofstream(readOnly / "VeltraneSvrZ.ini")
            << "[Channel]\r\nSendKey=3B7E0A58C1F4962DE8A0B35C7F1D2A94\r\nReceiveKey=A5F1C83E07B29D4618E3F0A7C5B6D219\r\n";
    }
    { std::ofstream(file) << "not a folder"; }
    { std::ofstream(lockedDb / "veltrane.db") << ""; }
    chmod(readOnly.c_str(), 0555);
    chmod((lockedDb / "veltrane.db").c_str(), 0444);
    struct Case {
        fs::path folder;
        std::string said;
    };
    const std::vector<Case> cases = {
        {readOnly, "VeltraneSvrZ: The data folder " + readOnly.string() +
                       " cannot be written: Permission denied. The server keeps its database there and needs to write it.\n"},
        {missing, "VeltraneSvrZ: The data folder " + missing.string() + " does not exist and cannot be created: Permission denied.\n"},
        {file, "VeltraneSvrZ: The data folder " + file.string() + " is not a folder.\n"},
        {lockedDb, "VeltraneSvrZ: The database file " + (lockedDb / "veltrane.db").string() + " cannot be written: Permission denied.\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = startOn(c.folder);
        if (o.exitCode == 77) GTEST_SKIP() << "the test cannot give up the rights that pass over a folder's mode bits";
        EXPECT_EQ(o.exitCode, 1) << c.folder << "\n" << o.errors;
        EXPECT_EQ(o.errors, c.said) << c.folder;
    }
    EXPECT_FALSE(fs::exists(missing));
    chmod(readOnly.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace
