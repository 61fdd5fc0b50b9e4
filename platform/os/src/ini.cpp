/*
 * Keeps an INI file in memory as its raw lines, so that comments, blank lines and order survive a
 * write. Each read or write of a value first calls load, which reads the file again only when its
 * time or size has changed. The lines are GBK bytes: the QString calls convert and hand over to
 * readRaw and writeRaw, on which the integer, boolean and existence calls rest too. A write alters
 * that fresh copy and saves the whole file, unless the same line is already there.
 */
#include "veltrane/os/ini.h"

#include "veltrane/os/gbk.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace veltrane::os {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

unsigned char asciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// A line as the reader sees it.
enum class Kind { Other, Section, Key };
// Both views point into the line given to parse, so they hold only while that line lives
// unchanged.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // raw value (trimmed), keys only
};

// Kind stays Other for blank lines, lines starting with ';' and lines without '='; readers pass
// over those, and save writes them back.
Parsed parse(std::string_view line) {
    Parsed p;
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        t.remove_prefix(1);
        size_t close = t.find(']');
        p.kind = Kind::Section;
        p.name = trim(close == std::string_view::npos ? t : t.substr(0, close));
        return p;
    }
    // The first '=' splits the line, so 'a=b=c' is key a with value b=c; a ';' after it stays part
    // of the value.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = trim(t.substr(0, eq));
    p.value = trim(t.substr(eq + 1));
    return p;
}

// A line break inside a key or value would start a new line (a new key or section) in the file.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

struct FileStamp {
    int64_t mtime = -1;
    int64_t size = -1;
};

// Time in nanoseconds, and size: 2 s and 5 ns make 2000000005. Both are -1 when stat fails, which
// load takes as no file.
FileStamp stampOf(const QString& path) {
    struct stat st {};
    QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) != 0) return {};
    return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size)};
}

// Accepts an optional sign, then decimal digits, or hex after 0x or $: '-0x10' gives -16 and '$FF'
// gives 255. Returns false and leaves `out` alone for empty text, trailing characters or a number
// out of range, so readInteger falls back to its default.
bool parseInteger(std::string_view s, int& out) {
    std::string t(trim(s));
    if (t.empty()) return false;
    bool neg = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    // The base is fixed, not left to strtoll, so '010' is ten and not octal eight.
    int base = 10;
    if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (t.size() > i && t[i] == '$') {
        base = 16;
        i += 1;
    }
    if (i >= t.size()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str() + i, &end, base);
    if (errno != 0 || *end != '\0' || end == t.c_str() + i) return false;
    // strtoll takes a sign of its own; without this test '--5' would pass as 5.
    if (t[i] == '-' || t[i] == '+') return false;
    if (neg) v = -v;
    // Values up to 4294967295 are let through, and the cast below turns that one into -1.
    if (v < INT32_MIN || v > UINT32_MAX) return false;
    out = static_cast<int>(static_cast<int64_t>(v));  // 32-bit wrap, as the Windows reader does for hex
    return true;
}

}  // namespace

// Compares GBK text, ignoring case for single-byte letters only. A trail byte can have the value
// of an ASCII letter: 0x81 0x41 and 0x81 0x61 are two characters, and folding the second byte
// would make them equal.
bool gbkEqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x81 && ca <= 0xFE && i + 1 < a.size()) {
            // A double-byte character: both bytes must match exactly.
            if (ca != cb || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (asciiUpper(ca) != asciiUpper(cb)) return false;
    }
    return true;
}

bool makeWritable(const QString& path) {
    QFile f(path);
    if (!f.exists()) return false;
    return f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::load() const {
    FileStamp st = stampOf(path_);
    // A stamp of -1 means no file was there, and that state never counts as up to date.
    if (st.mtime == stamp_ && st.size == size_ && stamp_ != -1) return;
    lines_.clear();
    crlf_ = true;
    finalBreak_ = true;
    stamp_ = st.mtime;
    size_ = st.size;
    if (st.mtime == -1) {
        stamp_ = -1;
        return;
    }
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return;
    QByteArray all = f.readAll();
    std::string_view data(all.constData(), static_cast<size_t>(all.size()));
    // One CRLF anywhere makes save use CRLF for every line; a file without a line feed, like a new
    // one, gets CRLF too.
    crlf_ = data.find("\r\n") != std::string_view::npos || data.find('\n') == std::string_view::npos;
    finalBreak_ = data.empty() || data.back() == '\n';
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        std::string_view line = data.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

void IniFile::save() const {
    const char* br = crlf_ ? "\r\n" : "\n";
    QByteArray out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out.append(lines_[i].data(), static_cast<qsizetype>(lines_[i].size()));
        if (i + 1 < lines_.size() || finalBreak_) out.append(br);
    }
    // QSaveFile writes a temporary file and puts it in place at commit, so a failed write leaves
    // the old content; where no temporary file can be made in the folder, the fallback writes into
    // the file directly.
    QSaveFile f(path_);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + f.errorString().toStdString());
    // Takes over the new stamp, so the next load does not read back what was just written.
    FileStamp st = stampOf(path_);
    stamp_ = st.mtime;
    size_ = st.size;
}

std::string IniFile::readRaw(std::string_view section, std::string_view key, std::string_view def, bool stripQuotes) const {
    load();
    bool inSection = false;
    for (const std::string& line : lines_) {
        Parsed p = parse(line);
        if (p.kind == Kind::Section) {
            if (inSection) break;  // the first section of that name is the one read
            inSection = gbkEqualsIgnoreCase(p.name, trim(section));
        } else if (inSection && p.kind == Kind::Key && gbkEqualsIgnoreCase(p.name, trim(key))) {
            std::string_view v = p.value;
            if (stripQuotes && v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::string(def);
}

void IniFile::writeRaw(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
    load();
    std::string section = oneLine(trim(sectionIn));
    std::string key = oneLine(trim(keyIn));
    std::string entry = key + "=" + oneLine(valueIn);
    bool inSection = false;
    size_t lastInSection = std::string::npos;  // last non-blank line of the section
    for (size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = parse(lines_[i]);
        if (p.kind == Kind::Section) {
            if (inSection) break;
            if (gbkEqualsIgnoreCase(p.name, section)) {
                inSection = true;
                lastInSection = i;
            }
            continue;
        }
        if (!inSection) continue;
        // Blank lines do not move the mark, so a new key goes above the gap before the next
        // section: with [a], x=1, a blank line and [b], it is inserted at index 2.
        if (!trim(lines_[i]).empty()) lastInSection = i;
        if (p.kind == Kind::Key && gbkEqualsIgnoreCase(p.name, key)) {
            // The same line already on disk: nothing to write (no rewrite, no wait for the disk).
            if (lines_[i] == entry && stamp_ != -1) return;
            lines_[i] = entry;
            save();
            return;
        }
    }
    if (inSection) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastInSection + 1), entry);
    } else {
        if (!lines_.empty() && !finalBreak_) finalBreak_ = true;
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
    }
    finalBreak_ = true;
    save();
}

// The default goes through GBK too, so a character GBK lacks comes back as '?' even when the key
// is missing.
QString IniFile::readString(const QString& section, const QString& key, const QString& def, bool stripQuotes) const {
    QByteArray s = toGbk(section), k = toGbk(key), d = toGbk(def);
    std::string v = readRaw(std::string_view(s.constData(), s.size()), std::string_view(k.constData(), k.size()),
                            std::string_view(d.constData(), d.size()), stripQuotes);
    return fromGbk(std::string_view(v));
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QByteArray s = toGbk(section), k = toGbk(key), v = toGbk(value);
    writeRaw(std::string_view(s.constData(), s.size()), std::string_view(k.constData(), k.size()),
             std::string_view(v.constData(), v.size()));
}

// The empty default does not parse as a number, so a missing key, an empty value and bad text all
// give `def`.
int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    QByteArray s = toGbk(section), k = toGbk(key);
    std::string v = readRaw(std::string_view(s.constData(), s.size()), std::string_view(k.constData(), k.size()), "");
    int out = 0;
    return parseInteger(v, out) ? out : def;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) { writeString(section, key, QString::number(value)); }

bool IniFile::readBool(const QString& section, const QString& key, bool def) const { return readInteger(section, key, def ? 1 : 0) != 0; }

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A key with an empty value exists: readRaw then gives an empty string, not the default.
bool IniFile::valueExists(const QString& section, const QString& key) const {
    // No value can hold a line break, so this default never comes back from the file.
    static const std::string missing = "\n";
    QByteArray s = toGbk(section), k = toGbk(key);
    return readRaw(std::string_view(s.constData(), s.size()), std::string_view(k.constData(), k.size()), missing) != missing;
}

}  // namespace veltrane::os
