/*
 * Finds running processes in a /proc style folder and starts programs with posix_spawn. A folder
 * whose name is a positive number counts as a process. The search by name goes through
 * listProcesses and exeNameOf, while the search by path reads the exe links itself. Each call is a
 * snapshot, so a process found may have ended before the caller uses its pid.
 */
#include "veltrane/os/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace veltrane::os {
namespace {

QString exeNameOf(const QString& procDir) {
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A replaced or deleted executable reads "/path/name (deleted)".
        if (target.endsWith(QStringLiteral(" (deleted)"))) target.chop(10);
        return QFileInfo(target).fileName();
    }
    // The exe link of another user's process is often not readable, but its command line is. The
    // arguments there are separated by NUL bytes, and the first one names the program.
    QFile cmd(procDir + QStringLiteral("/cmdline"));
    if (!cmd.open(QIODevice::ReadOnly)) return {};
    QByteArray all = cmd.read(4096);
    int zero = all.indexOf('\0');
    QByteArray first = zero >= 0 ? all.left(zero) : all;
    if (first.isEmpty()) return {};  // a kernel thread
    return QFileInfo(QFile::decodeName(first)).fileName();
}

}  // namespace

std::vector<ProcessEntry> listProcesses(const QString& procRoot) {
    std::vector<ProcessEntry> out;
    QDir dir(procRoot);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        bool ok = false;
        qlonglong pid = n.toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        QString exe = exeNameOf(dir.filePath(n));
        if (!exe.isEmpty()) out.push_back({static_cast<pid_t>(pid), exe});
    }
    return out;
}

pid_t findProcessByExeName(const QString& name, const QString& procRoot) {
    QString want = name.trimmed();
    // An empty name ends here, and 0 means not found; it cannot be mistaken for a result, since
    // listed pids are above 0.
    if (want.isEmpty()) return 0;
    for (const ProcessEntry& p : listProcesses(procRoot))
        if (p.exeName.trimmed().compare(want, Qt::CaseInsensitive) == 0) return p.pid;
    return 0;
}

std::vector<pid_t> findProcessesByExePath(const QString& path, const QString& procRoot) {
    std::vector<pid_t> out;
    if (path.trimmed().isEmpty()) return out;
    // This makes the path absolute but does not follow links, while the exe link holds the
    // resolved path. The caller must therefore pass the real path; case counts here, unlike in the
    // search by name.
    const QString want = QFileInfo(path).absoluteFilePath();
    QDir dir(procRoot);
    for (const QString& n : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qlonglong pid = n.toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        QString target = QFile::symLinkTarget(dir.filePath(n) + QStringLiteral("/exe"));
        if (target.endsWith(QStringLiteral(" (deleted)"))) target.chop(10);
        if (!target.isEmpty() && target == want) out.push_back(static_cast<pid_t>(pid));
    }
    return out;
}

int spawnProgram(const QString& program, const QStringList& args, bool wait) {
    QByteArray prog = QFile::encodeName(program);
    std::vector<QByteArray> store;
    store.reserve(static_cast<size_t>(args.size()) + 1);
    store.push_back(prog);
    for (const QString& a : args) store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers lead into the arrays of store, so store must be complete before this loop and
    // must stay alive until the spawn returns.
    for (QByteArray& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    int rc = ::posix_spawn(&pid, prog.constData(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw StartError(std::strerror(rc), rc);

    if (!wait) {
        // Reap it when it ends, so no zombie stays behind.
        std::thread([pid] {
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        // Here 0 says only that the program was started, not how it ended.
        return 0;
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // An exit code is passed on as it is; a death by signal 9 gives 128 + 9 = 137, as in a shell.
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

}  // namespace veltrane::os
