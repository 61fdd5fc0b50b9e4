#pragma once
// Helpers of the archive tests: scratch folders, files, shell commands and a raw zip writer for
// archives no honest tool would make.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace archive_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }
    QString q(const std::string& rel = {}) const;

private:
    fs::path path_;
};

void writeFile(const fs::path& p, const std::string& data);
std::string readFile(const fs::path& p);
// Runs a shell command; returns its exit status.
int run(const std::string& command);
std::string quote(const fs::path& p);
// UTF-8 text to the GBK bytes of a file name.
std::string gbk(const std::string& utf8);
// Every file below a folder (relative path, "/" separators) with its content.
std::vector<std::pair<std::string, std::string>> tree(const fs::path& root);
// Sets the UTF-8 flag (bit 11) in every local and central header of an archive.
void setUtf8Flag(const fs::path& archive);

// Adds an Info-ZIP Unicode Path field (0x7075) to the local and central headers of the members
// named (raw bytes) in `fields`, as zip does on Windows: the UTF-8 name, and the checksum of the
// raw name unless `wrongCrc` holds that raw name. For archives without data descriptors or zip64.
void addUnicodePathFields(const fs::path& archive, const std::map<std::string, std::string>& fields,
                          const std::vector<std::string>& wrongCrc = {});

// What the function writes on standard error (file descriptor 2) while it runs.
std::string captureStderr(const std::function<void()>& f);

// One member of a hand-made archive.
struct RawEntry {
    std::string name;  // stored bytes
    std::string data;  // uncompressed content
    bool deflate = false;
    int64_t statedSize = -1;  // uncompressed size written in the headers (-1: the real one)
    uint32_t externalAttributes = 0;
    bool unixHost = false;
    // What the local header says differently from the central directory.
    std::optional<std::string> localName;
    uint16_t localVersion = 20;
    bool wrongLocalCrc = false;
    bool wrongCrc = false;  // both headers give a checksum the data does not have
};
// Writes a zip archive of the entries; the last `cutCentralDirectory` bytes of the central
// directory are left out while the end record still counts them.
void writeRawZip(const fs::path& archive, const std::vector<RawEntry>& entries, size_t cutCentralDirectory = 0);

}  // namespace archive_test
