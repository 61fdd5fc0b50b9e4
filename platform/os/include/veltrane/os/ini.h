#pragma once
// Settings files in the Windows INI syntax: "[section]" lines, "key=value" lines, ";" comments.
// Sections and keys are found without regard to the case of ASCII letters (GBK double-byte
// characters are compared byte for byte); values are trimmed and lose one pair of enclosing
// quotes when read. Keys and values are GBK text, so Chinese captions and user ids can be keys.
// Files with CRLF or LF line ends are read alike; a write keeps the file's own line end (CRLF
// for a new file). Every write goes to disk at once; every read sees the file as it is on disk. A write
// of the line the file already holds leaves the file as it is.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::os {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& fileName() const { return path_; }

    // GBK forms: section, key and value are GBK bytes.
    // stripQuotes: drop one pair of quotes enclosing the whole value (the Windows reader does).
    std::string readRaw(std::string_view section, std::string_view key, std::string_view def, bool stripQuotes = true) const;
    void writeRaw(std::string_view section, std::string_view key, std::string_view value);

    // Text forms: converted to and from GBK.
    QString readString(const QString& section, const QString& key, const QString& def = {}, bool stripQuotes = true) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    // A value that is no integer (decimal, or hexadecimal with "0x" or "$") gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    void writeInteger(const QString& section, const QString& key, int value);
    // Stored as "1" and "0"; any integer other than 0 reads as true.
    bool readBool(const QString& section, const QString& key, bool def) const;
    void writeBool(const QString& section, const QString& key, bool value);

    bool valueExists(const QString& section, const QString& key) const;

private:
    void load() const;
    void save() const;

    QString path_;
    mutable std::vector<std::string> lines_;  // the file's lines without their line ends
    mutable bool crlf_ = true;
    mutable bool finalBreak_ = true;
    mutable int64_t stamp_ = -1;  // modification time in ns, -1 when not loaded
    mutable int64_t size_ = -1;
};

// GBK-aware comparison without regard to the case of ASCII letters: a trail byte of a
// double-byte character is never folded.
bool gbkEqualsIgnoreCase(std::string_view a, std::string_view b);

// Drops a read-only flag of the file (the owner may write it again). False when it fails.
bool makeWritable(const QString& path);

}  // namespace veltrane::os
