#pragma once
// The real VeltraneSvrZ for end-to-end tests: started on a free loopback port with a fresh data
// folder of its own, stopped (SIGTERM, then SIGKILL) when the object goes.
//
// Building the demo database from the scripts is the slow part of a start, so a test program builds
// it once per server configuration: the first server of a configuration starts with --fresh and its
// database is kept as the program's template; later servers of that configuration start on a copy
// of it. demoServer() is the program's one server of the default configuration, its database put
// back to the template at the start of every test case that uses it. The bills of every server's
// database are checked after each test case (bill_invariants.h).

// Test programs check the bills of their servers' databases after each case; the tools that start a
// server for pictures (VELTRANE_SERVER_TOOL, no test framework linked) do not.
#ifndef VELTRANE_SERVER_TOOL
#include "bill_invariants.h"
#endif

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testserver {

// Polls `done` until it holds or the time limit passes; tells whether it held.
template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// CPU time (user and system, in clock ticks) the process has used.
inline long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    return utime + stime;
}

// Copies an SQLite database page by page (the backup interface), also into a database a running
// server has open: its connections see the copied content from their next statement on.
inline void copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + (dst ? sqlite3_errmsg(dst) : "") + " / " + (src ? sqlite3_errmsg(src) : "");
        sqlite3_close(src);
        sqlite3_close(dst);
        throw std::runtime_error(message);
    };
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open " + from.string());
    if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail("cannot open " + to.string());
    sqlite3_busy_timeout(src, 30000);
    sqlite3_busy_timeout(dst, 30000);
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) fail("cannot copy " + from.string());
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) fail("copying " + from.string() + " into " + to.string());
    sqlite3_close(src);
    sqlite3_close(dst);
}

// Runs SQL on a server's SQLite database, also while the server has it open, as the server's own
// work (its demo scripts): the guards of its triggers let it through.
inline void execSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(db, 30000);
    auto pass = [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); };
    for (const auto& [name, args] : {std::pair{"vt_guard_company", 1}, std::pair{"vt_guard_own", 1}, std::pair{"vt_guard_own_id", 1},
                                     std::pair{"vt_guard_admin", 0}, std::pair{"vt_guard_levels", 3}})
        sqlite3_create_function_v2(db, name, args, SQLITE_UTF8, nullptr, pass, nullptr, nullptr, nullptr);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = "the tests' rows in " + file.string() + ": " + (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_close(db);
}

namespace detail {

// The program's demo databases, one per server configuration (arguments and settings file).
struct Templates {
    std::filesystem::path folder;
    std::map<std::string, std::filesystem::path> files;
    Templates() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-demo-XXXXXX";
        if (mkdtemp(pattern.data())) folder = pattern;
    }
    ~Templates() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};
inline Templates& templates() {
    static Templates t;
    return t;
}

}  // namespace detail

class ServerProcess {
public:
    // iniText: the settings file "VeltraneSvrZ.ini" the server finds in its fresh data folder.
    // testRows: SQL of the tests' own rows, run on the demo database once the server has built it.
    explicit ServerProcess(std::vector<std::string> extraArgs = {}, const std::string& iniText = {}, const std::string& testRows = {}) {
        char tmpl[] = "/tmp/veltrane-e2e-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
        dataDir_ = tmpl;
        // Without a [Channel] section of its own the server gets the published default keys the
        // test clients use (a server with no keys generates random ones).
        std::string ini = iniText;
        if (ini.find("[Channel]") == std::string::npos)
            ini = "[Channel]\r\nSendKey=3B7E0A58C1F4962DE8A0B35C7F1D2A94\r\nReceiveKey=A5F1C83E07B29D4618E3F0A7C5B6D219\r\n" + ini;
        if (FILE* f = std::fopen((dataDir_ / "VeltraneSvrZ.ini").c_str(), "w")) {
            std::fwrite(ini.data(), 1, ini.size(), f);
            std::fclose(f);
        }
        // The demo rows are dated by the server's clock when it builds them: servers share one
        // database per configuration and day, the day of the system's clock or the time a clock file
        // of the test's own holds at the start.
        const auto clockArg = std::find(extraArgs.begin(), extraArgs.end(), "--clock");
        const bool ownClock = clockArg != extraArgs.end() && clockArg + 1 != extraArgs.end();
        std::string configuration = ini + '\n' +
                                    (ownClock ? "clock " + fileText(*(clockArg + 1))
                                              : QDate::currentDate().toString(Qt::ISODate).toStdString());
        for (auto a = extraArgs.begin(); a != extraArgs.end(); ++a)
            if (!(ownClock && a == clockArg + 1)) configuration += '\n' + *a;  // the clock file's name is another each time
        if (!testRows.empty()) configuration += "\nrows\n" + testRows;
        detail::Templates& templates = detail::templates();
        const auto known = templates.files.find(configuration);
        const bool fromTemplate = known != templates.files.end();
        if (fromTemplate) copyDatabase(known->second, dataDir_ / "veltrane.db");
        const std::string exe = std::string(VELTRANE_BIN_DIR) + "/VeltraneSvrZ";
        std::vector<std::string> args = {exe, "--host", "127.0.0.1", "--port", "0", "--file-page-port", "0", "--data", dataDir_.string()};
        if (!fromTemplate) args.push_back("--fresh");
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());  // later arguments win
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("no pipe");
        logPath_ = dataDir_ / "server.log";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + exe);
        }
        // "VeltraneSvrZ listening on http://127.0.0.1:PORT/BIN, ..."
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        outFd_ = out[0];
        const auto at = line.find("127.0.0.1:");
        if (at == std::string::npos) {
            stop();
            throw std::runtime_error("the server did not start: " + line);
        }
        port_ = std::atoi(line.c_str() + at + 10);
        if (!fromTemplate && !testRows.empty()) {
            try {
                execSql(dataDir_ / "veltrane.db", testRows);
            } catch (...) {
                stop();
                throw;
            }
        }
        if (!fromTemplate && !templates.folder.empty()) {
            const std::filesystem::path file = templates.folder / ("demo-" + std::to_string(templates.files.size()) + ".db");
            copyDatabase(dataDir_ / "veltrane.db", file);
            templates.files.emplace(configuration, file);
        }
#ifndef VELTRANE_SERVER_TOOL
        detail::watchDatabase(dataDir_ / "veltrane.db");
#endif
        if (fromTemplate) {
            template_ = known->second;
        } else if (const auto made = templates.files.find(configuration); made != templates.files.end()) {
            template_ = made->second;
        }
    }

    // Puts the database back as the demo scripts made it and empties the stored files: the server
    // keeps running on the same port.
    void reset() {
        if (template_.empty()) throw std::runtime_error("the server has no demo database to go back to");
        copyDatabase(template_, dataDir_ / "veltrane.db");
#ifndef VELTRANE_SERVER_TOOL
        detail::databasePutBack(dataDir_ / "veltrane.db");
#endif
        std::error_code ec;
        for (const char* folder : {"files", "backup"})
            for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / folder, ec))
                std::filesystem::remove_all(entry.path(), ec);
    }

    ~ServerProcess() {
        stop();
#ifndef VELTRANE_SERVER_TOOL
        detail::forgetDatabase(dataDir_ / "veltrane.db");
#endif
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (outFd_ >= 0) {
            close(outFd_);
            outFd_ = -1;
        }
    }

    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    QString url(const char* path = "/BIN") const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::filesystem::path filesDir() const { return dataDir_ / "files"; }
    std::string log() const { return fileText(logPath_); }

private:
    static std::string fileText(const std::filesystem::path& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int port_ = 0;
    std::filesystem::path dataDir_;
    std::filesystem::path logPath_;
    std::filesystem::path template_;
};

// The clock of a server started with {"--clock", clock.path()}: the server's time is the one last
// written here ("yyyy-MM-dd hh:mm:ss"), running on from when it was written. The file lies outside
// the server's data folder, as the server demands.
class ClockFile {
public:
    explicit ClockFile(const std::string& time) {
        char tmpl[] = "/tmp/veltrane-clock-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0) throw std::runtime_error("no clock file");
        close(fd);
        path_ = tmpl;
        set(time);
    }
    ~ClockFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ClockFile(const ClockFile&) = delete;
    ClockFile& operator=(const ClockFile&) = delete;
    // Written whole and renamed into place, so that the server never reads half a time.
    void set(const std::string& time) {
        const std::string side = path_ + ".new";
        FILE* f = std::fopen(side.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write " + side);
        std::fwrite(time.data(), 1, time.size(), f);
        std::fclose(f);
        std::filesystem::rename(side, path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

namespace detail {

// A server of the program on a clock of its own, and the time its clock starts at in each case.
struct ClockedServer {
    std::unique_ptr<ClockFile> clock;
    std::unique_ptr<ServerProcess> server;  // stopped before its clock file goes
    bool stale = false;
};

// A server of the program whose demo database holds rows of the tests' own too.
struct ServerWithRows {
    std::unique_ptr<ServerProcess> server;
    bool stale = false;
};

struct Shared {
    std::unique_ptr<ServerProcess> server;
    bool stale = false;                              // a test case has started since the database was last put back
    std::map<std::string, ClockedServer> clocked;    // by the time their clocks start at
    std::map<std::string, ServerWithRows> withRows;  // by the SQL of their rows
};
inline Shared& shared() {
    static Shared s;
    return s;
}

class StaleAtEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        shared().stale = true;
        for (auto& [time, c] : shared().clocked) c.stale = true;
        for (auto& [rows, r] : shared().withRows) r.stale = true;
    }
};

inline void listenForTestStarts() {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new StaleAtEachTest);
        return true;
    }();
    (void)listening;
}

}  // namespace detail

// The program's server of the default configuration. Every test case that uses it finds the demo
// database as it was, whatever the cases before it saved; a case that stopped it gets a new one.
inline ServerProcess& demoServer() {
    detail::Shared& s = detail::shared();
    detail::listenForTestStarts();
    if (!s.server || !s.server->running()) {
        s.server.reset();
        s.server = std::make_unique<ServerProcess>();
    } else if (s.stale) {
        s.server->reset();
    }
    s.stale = false;
    return *s.server;
}

// The program's server of the default configuration whose demo database also holds `testRows`
// (SQL of rows the shipped demo does not have), put back to that at the start of every test case
// that uses it.
inline ServerProcess& demoServerWith(const std::string& testRows) {
    detail::listenForTestStarts();
    detail::ServerWithRows& r = detail::shared().withRows[testRows];
    if (!r.server || !r.server->running()) {
        r.server.reset();
        r.server = std::make_unique<ServerProcess>(std::vector<std::string>{}, std::string{}, testRows);
    } else if (r.stale) {
        r.server->reset();
    }
    r.stale = false;
    return *r.server;
}

// The program's server of the default configuration on a clock of the tests' own, for cases that
// must not depend on the day they run: its demo rows are dated by `time` ("yyyy-MM-dd hh:mm:ss"),
// and every test case that uses it finds the demo database as it was and the clock put back to
// `time`, running on from there.
inline ServerProcess& demoServerAt(const std::string& time) {
    detail::listenForTestStarts();
    detail::ClockedServer& c = detail::shared().clocked[time];
    if (!c.server || !c.server->running()) {
        c.server.reset();
        c.clock = std::make_unique<ClockFile>(time);
        c.server = std::make_unique<ServerProcess>(std::vector<std::string>{"--clock", c.clock->path()});
    } else if (c.stale) {
        c.clock->set(time);
        c.server->reset();
    }
    c.stale = false;
    return *c.server;
}

}  // namespace testserver
