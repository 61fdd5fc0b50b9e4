#pragma once
// Processes of this machine (from /proc) and starting programs.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <sys/types.h>
#include <vector>

namespace veltrane::os {

struct ProcessEntry {
    pid_t pid = 0;
    QString exeName;  // file name of the running executable, without folder; never the cut 15-byte `comm`
};

// Every process whose executable name can be read: the target of /proc/<pid>/exe, or where that
// link is closed to us (another user's process), the first word of its command line.
std::vector<ProcessEntry> listProcesses(const QString& procRoot = QStringLiteral("/proc"));

// First process whose executable name equals `name` (trimmed), ignoring case; 0 when none or
// when the name is empty.
pid_t findProcessByExeName(const QString& name, const QString& procRoot = QStringLiteral("/proc"));

// Every process whose executable is the file at `path` (compared as absolute paths, a replaced or
// deleted executable included); empty when none. Processes started from another folder with the same
// file name are not among them.
std::vector<pid_t> findProcessesByExePath(const QString& path, const QString& procRoot = QStringLiteral("/proc"));

// Raised when a program cannot be started; `code()` is the system error number.
class StartError : public std::runtime_error {
public:
    StartError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Starts `program` with the arguments (no shell), in the caller's folder and environment.
// wait: blocks until it ends and returns its exit code (128 + signal when a signal ended it);
// otherwise returns 0 at once and the process is reaped in the background.
// Throws StartError when the program cannot be started.
int spawnProgram(const QString& program, const QStringList& args, bool wait);

}  // namespace veltrane::os
