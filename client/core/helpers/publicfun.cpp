/*
 * Supplies helpers for program paths, number texts, starting programs, file work and month ranges.
 * Most stand alone, but the program folder and the date format are process-wide values set by one
 * call and read by later ones. Splitting, joining and compressing throw Error when a file cannot
 * be opened or written, while copying and the lock test answer with a bool. Compression writes a
 * second file beside the source and renames it over the source at the end. The day log and folder
 * deletion swallow exceptions, so they cannot interrupt their caller.
 */
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/machine.h"
#include "veltrane/os/process.h"
#include "veltrane/os/shell.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace veltrane::core {

// ---- program folder ----

namespace {
QString g_appPath;

// Callers append file names directly to the result, so the slash must be there.
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

[[noreturn]] void raiseOpenError(const QString& path, const QString& why) {
    throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), why));
}
}  // namespace

QString AppPath() {
    if (!g_appPath.isEmpty()) return g_appPath;
    if (QCoreApplication::instance()) return withSlash(QCoreApplication::applicationDirPath());
    // Before an application object exists, the link to the running executable gives the folder.
    return withSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

// Empty is kept empty, which makes AppPath() look the folder up again; withSlash would turn it
// into the root folder "/".
void SetAppPath(const QString& folder) { g_appPath = folder.isEmpty() ? QString() : withSlash(folder); }

// ---- texts and numbers ----

namespace {

// The number's digits at 15 significant digits (trailing zeros dropped) and its decimal
// exponent: x = 0.d1d2d3... x 10^(exp+1), i.e. d1 stands at 10^exp.
void digits15(double x, std::string& digits, int& exp) {
    char buf[64];
    // One digit before the point and 14 after it make 15. 1234.5 prints as 1.23450000000000e+03
    // and yields the digits "12345" with exponent 3. The sign is dropped here and put back by the
    // callers.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string s(buf);
    size_t e = s.find('e');
    exp = std::atoi(s.c_str() + e + 1);
    digits.clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Places the decimal point by the exponent: "12" with -3 gives 0.0012, "12" with 3 gives 1200, and
// "12345" with 3 gives 1234.5.
std::string fixedText(const std::string& digits, int exp) {
    std::string out;
    if (exp < 0) {
        out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
        out = digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<size_t>(exp) + 1) + "." + digits.substr(static_cast<size_t>(exp) + 1);
    }
    return out;
}

}  // namespace

QString FloatToStrDefault(double x) {
    if (std::isnan(x)) return QStringLiteral("NAN");
    if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which therefore gets no sign.
    if (x == 0) return QStringLiteral("0");
    std::string digits;
    int exp = 0;
    digits15(x, digits, exp);
    std::string out = x < 0 ? "-" : "";
    // Plain notation covers exponents -5 to 14: 0.00001 stays as it is, 0.000001 becomes 1E-6 and
    // 1.5e15 becomes 1.5E15.
    if (exp >= 15 || exp < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exp);
    } else {
        out += fixedText(digits, exp);
    }
    return QString::fromLatin1(out);
}

QString FloatToStr2Dec(double x) {
    QString s;
    if (std::isnan(x) || std::isinf(x) || x == 0) {
        s = FloatToStrDefault(x);
    } else {
        std::string digits;
        int exp = 0;
        digits15(x, digits, exp);
        // Uses plain notation for large and small values too, because the steps below look for a
        // decimal point and count the characters after it.
        s = QString::fromLatin1((x < 0 ? "-" : "") + fixedText(digits, exp));
    }
    qsizetype p = s.indexOf(u'.');
    if (p < 0) return s + QStringLiteral(".00");
    // Further decimals are cut, not rounded: 1.239 gives 1.23. The next line pads 1.5 to 1.50.
    if (s.size() - p > 3) s.truncate(p + 3);
    if (s.size() - p <= 2) s += u'0';
    return s;
}

// ---- program date format ----

namespace {
QString g_dateFormat = QStringLiteral("yyyy-MM-dd");
}

void ForceDateFormat() { SetSysDateFormat(QStringLiteral("yyyy-MM-dd")); }
QString GetSysDateFormat() { return g_dateFormat.left(11); }
void SetSysDateFormat(const QString& format) { g_dateFormat = format; }

// ---- processes and programs ----

int64_t FindProcessByExe(const QString& name) {
    QString want = name.trimmed();
    if (want.isEmpty()) return 0;
    // The name is tried as given first, then without ".exe", so "Tool.EXE" also finds "Tool". The
    // size check keeps a bare ".exe" from becoming a search for an empty name. 0 means not found.
    if (pid_t pid = os::findProcessByExeName(want)) return pid;
    if (want.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) && want.size() > 4)
        return os::findProcessByExeName(want.left(want.size() - 4));
    return 0;
}

QStringList CommandLineArguments(const QString& path, const QString& commandLine) {
    QString line = commandLine.trimmed();
    if (line.isEmpty()) return {};
    // Callers write the program first, often unquoted: drop it.
    if (!path.isEmpty() && line.startsWith(path)) {
        QString rest = line.mid(path.size());
        // The path must end at a space or at the end of the line; otherwise "/bin/tool" would also
        // match "/bin/tool2 -x".
        if (rest.isEmpty() || rest.front().isSpace()) return QProcess::splitCommand(rest);
    }
    QStringList words = QProcess::splitCommand(line);
    // Covers a quoted path or a bare program name, compared by file name without regard to case. A
    // first word that does not match stays as an argument.
    if (!words.isEmpty() && QFileInfo(words.front()).fileName().compare(QFileInfo(path).fileName(), Qt::CaseInsensitive) == 0)
        words.removeFirst();
    return words;
}

int RunProgram(const QString& path, bool wait, const QString& commandLine, int /*showMode*/) {
    try {
        return os::spawnProgram(path, CommandLineArguments(path, commandLine), wait);
    } catch (const os::StartError& e) {
        throw Error(QString::fromUtf8("运行程序失败") + path + QString::fromUtf8(". 错误代码 %1").arg(e.code()));
    }
}

// An unknown mode gives an empty list, which ExitWindowsMode answers with false.
QStringList ExitWindowsCommand(int mode) {
    switch (mode) {
        case 1:
            return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
        case 2:
            return {QStringLiteral("loginctl"), QStringLiteral("terminate-user"), os::userName()};
        case 3:
            return {QStringLiteral("systemctl"), QStringLiteral("reboot")};
        default:
            return {};
    }
}

bool ExitWindowsMode(int mode) {
    QStringList cmd = ExitWindowsCommand(mode);
    if (cmd.isEmpty()) return false;
    // takeFirst also removes the program from the list, leaving just the arguments for the start
    // below.
    QString program = QStandardPaths::findExecutable(cmd.takeFirst());
    if (program.isEmpty()) return false;
    try {
        os::spawnProgram(program, cmd, false);
        // Means the command was started; its outcome is not waited for.
        return true;
    } catch (const os::StartError&) {
        return false;
    }
}

// ---- shell folders and shortcuts ----

QString SpecialFolderPath(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            return os::desktopFolder();
        case CSIDL_PERSONAL:
            return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        case CSIDL_APPDATA:
            return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        default:
            return {};
    }
}

bool CreateShortcut(const QString& target, const QString& workingFolder, const QString& linkFile) {
    QString entry = linkFile;
    // A Windows link name is carried over: "App.lnk" becomes "App.desktop" with the shown name
    // "App".
    if (entry.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) entry.chop(4);
    if (!entry.endsWith(QStringLiteral(".desktop"))) entry += QStringLiteral(".desktop");
    QString name = QFileInfo(entry).completeBaseName();
    return os::writeDesktopEntry(entry, name, target, workingFolder);
}

// ---- files ----

bool IsFileLocked(const QString& fileName) {
    QByteArray p = QFile::encodeName(fileName);
    if (!QFileInfo::exists(fileName)) return false;
    int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    // An existing file that cannot be opened for reading and writing counts as locked, whatever
    // the reason.
    if (fd < 0) return true;
    bool locked = false;
    // LOCK_NB makes the attempt return at once instead of waiting for the holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        locked = true;
    } else {
        ::flock(fd, LOCK_UN);
        // flock and fcntl locks are separate kinds on Linux, so the second is asked for as well.
        // The zero length covers the file to its end, and F_GETLK asks without taking a lock.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) locked = true;
    }
    ::close(fd);
    return locked;
}

bool ShellCopyFile(QWidget*, const QString& source, const QString& destination) {
    if (!QFileInfo(source).isFile()) return false;
    std::error_code ec;
    // With an error code passed in, a failed copy is reported through it and becomes false, not an
    // exception. An existing destination is replaced.
    std::filesystem::copy_file(std::filesystem::path(QFile::encodeName(source).toStdString()),
                               std::filesystem::path(QFile::encodeName(destination).toStdString()),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

// Needs read access and gives -1 when the file cannot be opened, whereas FileSizeBySearch reads
// the directory entry and gives 0 for a missing file.
int64_t FileSizeOf(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.size();
}

int64_t FileSizeBySearch(const QString& fileName) {
    QFileInfo fi(fileName);
    return fi.isFile() ? fi.size() : 0;
}

bool SplitFile(const QString& fileName, int parts) {
    if (!QFileInfo(fileName).isFile() || parts < 1) return false;
    int64_t size = FileSizeBySearch(fileName);
    // The added 1024 bytes more than cover the remainder lost by the division. 10000 bytes in 3
    // parts give 4357 per part, so the files hold 4357, 4357 and 1286 bytes.
    int64_t part = size / parts + 1024;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly)) raiseOpenError(fileName, in.errorString());
    std::vector<char> buf(1 << 16);
    for (int i = 0; i < parts; ++i) {
        QString name = fileName + QString::number(i);
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) raiseOpenError(name, out.errorString());
        int64_t start = static_cast<int64_t>(i) * part;
        // Parts past the end are still created, but empty: 100 bytes in 3 parts fill the first
        // alone. JoinFile needs this, as it opens each number up to its count.
        int64_t left = start < size ? std::min(part, size - start) : 0;
        if (left > 0) in.seek(start);
        while (left > 0) {
            qint64 n = in.read(buf.data(), std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
            if (n <= 0) throw Error(QStringLiteral("Read error: %1").arg(fileName));
            if (out.write(buf.data(), n) != n) throw Error(QStringLiteral("Write error: %1").arg(name));
            left -= n;
        }
    }
    return true;
}

bool JoinFile(const QString& fileName, int parts) {
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) raiseOpenError(fileName, out.errorString());
    std::vector<char> buf(1 << 16);
    for (int i = 0; i < parts; ++i) {
        QString name = fileName + QString::number(i);
        QFile in(name);
        if (!in.open(QIODevice::ReadOnly)) raiseOpenError(name, in.errorString());
        qint64 n = 0;
        while ((n = in.read(buf.data(), static_cast<qint64>(buf.size()))) > 0)
            if (out.write(buf.data(), n) != n) throw Error(QStringLiteral("Write error: %1").arg(fileName));
    }
    out.close();
    // Parts are deleted after the last one has been copied; an error before this point leaves them
    // in place.
    for (int i = 0; i < parts; ++i) QFile::remove(fileName + QString::number(i));
    return true;
}

namespace {

// Streams `in` through deflate or inflate into `out`.
void zlibStream(QFile& in, QFile& out, bool compress) {
    z_stream z{};
    // The zeroed structure makes zlib use its own default memory functions.
    int rc = compress ? deflateInit(&z, Z_DEFAULT_COMPRESSION) : inflateInit(&z);
    if (rc != Z_OK) throw Error(QStringLiteral("zlib: cannot start"));
    std::vector<unsigned char> inBuf(1 << 16), outBuf(1 << 16);
    bool done = false;
    try {
        while (!done) {
            qint64 n = in.read(reinterpret_cast<char*>(inBuf.data()), static_cast<qint64>(inBuf.size()));
            if (n < 0) throw Error(QStringLiteral("Read error: %1").arg(in.fileName()));
            // The last block tells deflate to finish the stream, and for inflate it marks the
            // point after which a missing end is an error.
            bool last = in.atEnd() || n == 0;
            z.next_in = inBuf.data();
            z.avail_in = static_cast<uInt>(n);
            // A full output buffer may mean that zlib holds more, so the loop repeats until some
            // room is left. Only then may the next block replace the input.
            do {
                z.next_out = outBuf.data();
                z.avail_out = static_cast<uInt>(outBuf.size());
                rc = compress ? deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) : inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR is not in this list, as it just means that no progress was possible
                // with the present buffers.
                if (rc == Z_STREAM_ERROR || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT)
                    throw Error(QStringLiteral("zlib: %1").arg(QString::fromLatin1(z.msg ? z.msg : "invalid data")));
                qint64 have = static_cast<qint64>(outBuf.size() - z.avail_out);
                if (have > 0 && out.write(reinterpret_cast<char*>(outBuf.data()), have) != have)
                    throw Error(QStringLiteral("Write error: %1").arg(out.fileName()));
                if (rc == Z_STREAM_END) done = true;
            } while (!done && z.avail_out == 0);
            if (!done && last) {
                if (compress) continue;  // deflate(Z_FINISH) ends with Z_STREAM_END
                throw Error(QStringLiteral("zlib: unexpected end of data"));
            }
        }
    } catch (...) {
        // zlib's memory must be released on this path too, before the exception goes on.
        compress ? deflateEnd(&z) : inflateEnd(&z);
        throw;
    }
    compress ? deflateEnd(&z) : inflateEnd(&z);
}

void transformInPlace(const QString& fileName, bool compress) {
    // "a.txt" gets the work file "a.txtbakr" in the same folder, which keeps the rename below
    // within one folder. The source is opened for reading and keeps its content until then.
    QString work = fileName + QStringLiteral("bakr");
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly)) raiseOpenError(fileName, in.errorString());
    QFile out(work);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) raiseOpenError(work, out.errorString());
    try {
        zlibStream(in, out, compress);
        // QFile buffers its writes, so a full disk may show up only here, before the source is
        // replaced.
        if (!out.flush()) throw Error(QStringLiteral("Write error: %1").arg(work));
    } catch (...) {
        out.close();
        QFile::remove(work);
        throw;
    }
    in.close();
    out.close();
    // The new content replaces the file in one step; the permissions of the file stay.
    QFile::setPermissions(work, QFile::permissions(fileName));
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(work);
        throw Error(QStringLiteral("Cannot replace \"%1\"").arg(fileName));
    }
}

}  // namespace

void CompressFileInPlace(const QString& fileName) { transformInPlace(fileName, true); }
void DecompressFileInPlace(const QString& fileName) { transformInPlace(fileName, false); }

void WriteDayLog(const QString& line) {
    try {
        QString folder = AppPath() + QStringLiteral("log");
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/log") + core::Today().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        // Lines are stored as GBK with Windows line ends and appended to one file per day, such as
        // log20240305.txt.
        f.write(os::toGbk(line) + "\r\n");
    } catch (...) {
    }
}

void DeleteFolder(const QString& folder) {
    try {
        // An empty QDir path means the current folder, so without this check the working folder
        // would be deleted.
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
    } catch (...) {
    }
}

// ---- names ----

namespace {
// A name over 15 characters gives an empty string, not a shortened one.
QString upTo15(const QString& name) { return name.size() > 15 ? QString() : name; }
}  // namespace

QString GetLocalComputerName() { return upTo15(os::computerName()); }
QString GetLocalUserName() { return upTo15(os::userName()); }

// ---- month ranges ----

QDate ShiftMonth(const QDate& date, int direction) {
    // Only the sign of the direction counts: below 0 goes one month back, anything else, 0
    // included, one month forward.
    int y = date.year(), m = date.month(), d = date.day();
    if (direction < 0) {
        if (m == 1) {
            m = 12;
            --y;
        } else {
            --m;
        }
    } else {
        if (m == 12) {
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    // February gets at most day 28, in leap years too: 31 January 2024 moves to 28 February 2024.
    if (m == 2 && d > 28) d = 28;
    // Steps back to a day the month has: 31 March moves to 30 April on the second try. The
    // original day is not remembered, so moving on gives 30 May. An invalid date ends as an
    // invalid result.
    for (int back = 0; back <= 3; ++back) {
        QDate r(y, m, d - back);
        if (r.isValid()) return r;
    }
    return {};
}

namespace {

void showInCombo(QComboBox* box, int value) {
    if (!box) return;
    int i = box->findText(QString::number(value));
    // The list may hold "3" or "03", so both spellings are tried. If neither is found, an editable
    // box gets the plain number and a fixed list keeps its selection.
    if (i < 0) i = box->findText(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    if (i >= 0) box->setCurrentIndex(i);
    else if (box->isEditable()) box->setEditText(QString::number(value));
}

void moveRange(QComboBox* year, QComboBox* month, QDateEdit* from, QDateEdit* to, int direction) {
    // Both new dates are computed before a widget changes, because setting a box emits signals
    // whose handlers could alter the dates still to be read.
    QDate newFrom = from ? ShiftMonth(from->date(), direction) : QDate();
    QDate newTo = to ? ShiftMonth(to->date(), direction) : QDate();
    // The boxes follow the end date: a range from 26 December to 25 January, moved forward, shows
    // February. Without an end date they stay as they are.
    if (newTo.isValid()) {
        showInCombo(month, newTo.month());
        showInCombo(year, newTo.year());
    }
    if (from && newFrom.isValid()) from->setDate(newFrom);
    if (to && newTo.isValid()) to->setDate(newTo);
}

}  // namespace

void PrevMonthRange(QComboBox* year, QComboBox* month, QDateEdit* from, QDateEdit* to) { moveRange(year, month, from, to, -1); }

void NextMonthRange(QComboBox* year, QComboBox* month, QDateEdit* from, QDateEdit* to) { moveRange(year, month, from, to, +1); }

}  // namespace veltrane::core
