/*
 * Gathers what identifies the computer and its user on Linux: a disk serial, the host name, the
 * user name and the machine id. Text files go through readSmall, which returns raw bytes, and then
 * textOf, which cuts at the first NUL and trims. A failed read becomes an empty string, so the
 * fallbacks are chained by testing for empty. The roots of the system folders are parameters, so
 * the lookups can run on any folder tree with the same layout. No result is cached or shared
 * between calls.
 */
#include "veltrane/os/machine.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <string>
#include <vector>

namespace veltrane::os {
namespace {

QByteArray trimControl(QByteArray s) {
    int b = 0, e = static_cast<int>(s.size());
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.mid(b, e - b);
}

// Plain system calls (the serial is read while the client starts; QFile's checks around them cost more than the read).
QByteArray readSmall(const QString& path, qint64 max = 4096) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray out(static_cast<qsizetype>(max), Qt::Uninitialized);
    qsizetype have = 0;
    // A read may give fewer bytes than asked for, so the loop goes on to the end of the file, an
    // error or a full buffer. An interrupted read is repeated, another error keeps the bytes read
    // so far, and content beyond max is cut off.
    while (have < out.size()) {
        const ssize_t n = ::read(fd, out.data() + have, static_cast<size_t>(out.size() - have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += n;
    }
    ::close(fd);
    out.truncate(have);
    return out;
}

bool isDirectory(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString textOf(const QByteArray& raw) {
    QByteArray t = raw;
    int zero = t.indexOf('\0');
    if (zero >= 0) t.truncate(zero);
    return QString::fromLatin1(trimControl(t));
}

bool skippedDevice(const QString& name) {
    // Compared as prefixes, so "mmcblk0boot0" is skipped while the disk "mmcblk0" itself stays.
    static const char* const prefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "mmcblk0boot"};
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

QString udevSerial(const QString& udevRoot, const QString& dev) {
    // The record is named after the device number: for "8:0" it is <udevRoot>/data/b8:0.
    QByteArray db = readSmall(udevRoot + QStringLiteral("/data/b") + dev, 65536);
    QByteArray shortSerial, serial;
    for (const QByteArray& line : db.split('\n')) {
        if (line.startsWith("E:ID_SERIAL_SHORT=")) shortSerial = line.mid(18);
        else if (line.startsWith("E:ID_SERIAL=")) serial = line.mid(12);
    }
    // The short serial wins wherever it stands in the record; the long one is used only when the
    // short one is missing or empty.
    return textOf(shortSerial.isEmpty() ? serial : shortSerial);
}

// SCSI page 0x80 (unit serial number): 4-byte header, byte 3 the length of the serial.
QString vpdSerial(const QByteArray& page) {
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return {};
    // The length byte may claim more than was read; mid() then gives what there is. The bytes 00
    // 80 00 04 41 42 43 44 give "ABCD".
    int len = static_cast<unsigned char>(page[3]);
    return textOf(page.mid(4, len));
}

}  // namespace

QString ataSerialFromIdentify(const unsigned char* data, size_t size) {
    // The serial lies in bytes 20 to 39, hence at least 40 bytes. Each 16-bit word holds its two
    // characters swapped, so "BADC" from byte 20 on reads as "ABCD".
    if (!data || size < 40) return {};
    QByteArray s(20, '\0');
    for (int i = 0; i < 20; i += 2) {
        s[i] = static_cast<char>(data[20 + i + 1]);
        s[i + 1] = static_cast<char>(data[20 + i]);
    }
    return textOf(s);
}

QString diskSerial(const QString& sysRoot, const QString& udevRoot) {
    // The folders (or links to them) in <sys>/block in name order; the skipped kinds are left out by their names
    // before anything is asked of the file system.
    const QString blockPath = sysRoot + QStringLiteral("/block");
    QStringList names;
    if (DIR* d = ::opendir(QFile::encodeName(blockPath).constData())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const QString name = QFile::decodeName(e->d_name);
            if (skippedDevice(name)) continue;
            // Entries here are usually links, which d_type does not report as folders; stat()
            // follows them to what they point at.
            if (e->d_type != DT_DIR && !isDirectory(QFile::encodeName(blockPath + u'/' + name))) continue;
            names << name;
        }
        ::closedir(d);
    }
    // readdir() promises no order. Sorting makes the choice of disk repeatable, as text: "nvme0n1"
    // comes before "sda".
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        const QString dir = blockPath + u'/' + name;
        // Virtual block devices have no device of their own behind them.
        if (::access(QFile::encodeName(dir + QStringLiteral("/device")).constData(), F_OK) != 0) continue;
        // A missing or unreadable flag reads as empty and counts as not removable.
        if (textOf(readSmall(dir + QStringLiteral("/removable"))) == QStringLiteral("1")) continue;
        QString serial;
        QString dev = textOf(readSmall(dir + QStringLiteral("/dev")));
        // The sources are tried in this order, and each later one is read only while the serial is
        // still empty.
        if (!dev.isEmpty()) serial = udevSerial(udevRoot, dev);
        if (serial.isEmpty()) serial = textOf(readSmall(dir + QStringLiteral("/device/serial")));
        if (serial.isEmpty()) serial = textOf(readSmall(dir + QStringLiteral("/serial")));
        if (serial.isEmpty()) serial = vpdSerial(readSmall(dir + QStringLiteral("/device/vpd_pg80")));
        return serial;  // the first physical disk decides, even when it has no serial
    }
    return {};
}

QString computerName() {
    char buf[256] = {};
    // The last byte is never offered to the call, so it stays zero and ends the name even when 255
    // bytes are filled.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return QString::fromLocal8Bit(buf);
}

QString userName() {
    struct passwd pw {};
    struct passwd* res = nullptr;
    std::vector<char> buf(16384);
    // A user without an entry gives return code 0 and a null res, so both are tested. The name
    // lies in buf and has to be copied into the QString before buf goes.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
        return QString::fromLocal8Bit(res->pw_name);
    return qEnvironmentVariable("USER");
}

QString machineId(const QString& root) {
    QString base = root.endsWith(u'/') ? root : root + u'/';
    // The first file with any text left after trimming wins; an empty one counts like a missing
    // one.
    for (const char* p : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        QString id = textOf(readSmall(base + QLatin1String(p)));
        if (!id.isEmpty()) return id;
    }
    return {};
}

}  // namespace veltrane::os
