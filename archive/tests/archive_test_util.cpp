/*
 * Gives the archive tests their scratch folders, file and shell helpers, and zip archives built or
 * altered byte by byte. The put and get helpers read and write little-endian fields inside a
 * std::string, and the zip functions use them to compose whole archives in memory before writeFile
 * stores them. Rewriting an archive follows one path: readFile takes it in, the headers are
 * patched or copied with new lengths and offsets, and writeFile replaces it. Helpers that cannot
 * do their work mostly throw std::runtime_error, but readFile returns an empty string for a file
 * it cannot open.
 */
#include "archive_test_util.h"

#include "veltrane/os/gbk.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace archive_test {

ScratchDir::ScratchDir() {
    std::random_device rd;
    // Two random numbers in the name keep test processes running side by side out of each other's
    // folders.
    path_ = fs::temp_directory_path() / ("varnock-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Joining an empty path would add a trailing separator, so the folder itself is returned unjoined.
QString ScratchDir::q(const std::string& rel) const { return QString::fromStdString((rel.empty() ? path_ : path_ / rel).string()); }

void writeFile(const fs::path& p, const std::string& data) {
    // Creating the parents first lets a test write "src/1/2/3003" without preparing any folder.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // A failed open shows up here too: the stream keeps its fail state through the write.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A missing file reads as an empty string, the same as an empty file, so a test that must tell
// them apart has to check for existence as well.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code: exit 1 typically arrives as 256 and is
    // unpacked to 1. A shell ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: a'b becomes 'a'\''b'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string gbk(const std::string& utf8) { return veltrane::os::utf8ToGbk(utf8); }

std::vector<std::pair<std::string, std::string>> tree(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        // A folder with content is implied by its files' paths; only an empty one needs its own
        // entry, marked by the trailing "/".
        if (e.is_regular_file()) out.emplace_back(e.path().lexically_relative(root).generic_string(), readFile(e.path()));
        else if (e.is_directory() && fs::is_empty(e.path()))
            out.emplace_back(e.path().lexically_relative(root).generic_string() + "/", std::string());
    }
    // Directory iteration has no set order; sorting makes two trees comparable with ==.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Low byte first, and bits above 16 are dropped. Through put32, 0x04034b50 comes out as the bytes
// 50 4b 03 04, "PK" 3 4.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

std::string deflateRaw(const std::string& in) {
    z_stream z{};
    // Negative window bits give raw deflate data without the zlib header and trailer, which is how
    // a zip member holds it.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound makes the buffer large enough for a single deflate call with Z_FINISH to end
    // the stream; the resize then cuts it to the bytes produced.
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

void setUtf8Flag(const fs::path& archive) {
    std::string s = readFile(archive);
    for (size_t i = 0; i + 8 < s.size(); ++i) {
        if (s[i] != 'P' || s[i + 1] != 'K') continue;
        // The flags are little-endian, so bit 11 (0x0800) is 0x08 in their second byte, one past
        // the offset where the field starts.
        if (s[i + 2] == 3 && s[i + 3] == 4) s[i + 7] = static_cast<char>(s[i + 7] | 0x08);  // local: flags at +6
        if (s[i + 2] == 1 && s[i + 3] == 2) s[i + 9] = static_cast<char>(s[i + 9] | 0x08);  // central: flags at +8
    }
    writeFile(archive, s);
}

namespace {

uint16_t get16(const std::string& s, size_t at) {
    // Without the unsigned casts a byte of 0x80 or more would be sign-extended and spoil the other
    // half of the value.
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | (static_cast<uint32_t>(get16(s, at + 2)) << 16); }
void set16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void set32(std::string& s, size_t at, uint32_t v) {
    set16(s, at, v & 0xffff);
    set16(s, at + 2, v >> 16);
}

}  // namespace

void addUnicodePathFields(const fs::path& archive, const std::map<std::string, std::string>& fields,
                          const std::vector<std::string>& wrongCrc) {
    const std::string in = readFile(archive);
    auto fieldFor = [&](const std::string& raw) -> std::string {
        const auto it = fields.find(raw);
        // An unlisted member gets an empty field, so the copying below adds no bytes and leaves
        // its extra length as it was.
        if (it == fields.end()) return {};
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
        // Inverting every bit guarantees a checksum that differs from the right one.
        if (std::find(wrongCrc.begin(), wrongCrc.end(), raw) != wrongCrc.end()) crc = ~crc;
        std::string f;
        put16(f, 0x7075);
        // The 5 covers the version byte and the 4-byte checksum: a 6-byte UTF-8 name gives a size
        // of 11, and 15 bytes in all with the id and size.
        put16(f, static_cast<uint32_t>(5 + it->second.size()));
        f += '\x01';
        put32(f, crc);
        return f + it->second;
    };
    std::string out;
    std::map<uint32_t, uint32_t> moved;  // old local offset -> new
    size_t at = 0;
    // Each step relies on the compressed size in the local header to find the next one, hence the
    // ban on data descriptors. The loop ends at the first other signature.
    while (at + 30 <= in.size() && get32(in, at) == 0x04034b50) {
        const size_t n = get16(in, at + 26), m = get16(in, at + 28);
        const size_t data = get32(in, at + 18);
        const std::string raw = in.substr(at + 30, n);
        const std::string field = fieldFor(raw);
        moved[static_cast<uint32_t>(at)] = static_cast<uint32_t>(out.size());
        std::string header = in.substr(at, 30);
        set16(header, 28, static_cast<uint32_t>(m + field.size()));
        out += header + raw + in.substr(at + 30 + n, m) + field + in.substr(at + 30 + n + m, data);
        at += 30 + n + m + data;
    }
    const uint32_t cdStart = static_cast<uint32_t>(out.size());
    while (at + 46 <= in.size() && get32(in, at) == 0x02014b50) {
        const size_t n = get16(in, at + 28), m = get16(in, at + 30), k = get16(in, at + 32);
        const std::string raw = in.substr(at + 46, n);
        const std::string field = fieldFor(raw);
        std::string header = in.substr(at, 46);
        set16(header, 30, static_cast<uint32_t>(m + field.size()));
        // Every field added earlier shifts the later members: 15 bytes added to the first move the
        // second's offset by 15. at() throws if the directory names an offset where no local
        // header was found.
        set32(header, 42, moved.at(get32(in, at + 42)));
        out += header + raw + in.substr(at + 46 + n, m) + field + in.substr(at + 46 + n + m, k);
        at += 46 + n + m + k;
    }
    if (at + 22 > in.size() || get32(in, at) != 0x06054b50) throw std::runtime_error("unexpected archive layout");
    std::string end = in.substr(at);
    // Only the directory's size and offset change; the member counts stay valid because no member
    // is added or dropped.
    set32(end, 12, static_cast<uint32_t>(out.size()) - cdStart);
    set32(end, 16, cdStart);
    writeFile(archive, out + end);
}

std::string captureStderr(const std::function<void()>& f) {
    // Text buffered before the call must go to the real standard error, not into the capture.
    std::fflush(stderr);
    char name[] = "/tmp/varnock-stderr-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    f();
    // Flushed while descriptor 2 still points at the file; after the restore the rest would miss
    // the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    const std::string text = readFile(name);
    ::unlink(name);
    return text;
}

void writeRawZip(const fs::path& archive, const std::vector<RawEntry>& entries, size_t cut) {
    std::string body, central;
    for (const RawEntry& e : entries) {
        const std::string payload = e.deflate ? deflateRaw(e.data) : e.data;
        // The checksum covers the uncompressed content even for a deflated member. XOR with a
        // non-zero mask always changes it.
        const uint32_t crc = static_cast<uint32_t>(
                                 crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))) ^
                             (e.wrongCrc ? 0x5a5a5a5au : 0u);
        // Only the uncompressed size can be misstated; the compressed size stays real, so a reader
        // can still step over the payload.
        const uint32_t size = e.statedSize >= 0 ? static_cast<uint32_t>(e.statedSize) : static_cast<uint32_t>(e.data.size());
        // Taken before this member is appended, so it is the position of its local header.
        const uint32_t offset = static_cast<uint32_t>(body.size());
        const uint16_t method = e.deflate ? 8 : 0;
        std::string local;
        put32(local, 0x04034b50);
        const std::string localName = e.localName.value_or(e.name);
        put16(local, e.localVersion);
        put16(local, 0);
        put16(local, method);
        put16(local, 0);     // time
        put16(local, 0x21);  // date 1980-01-01
        // Only the local copy is inverted; the directory keeps the other value, so the two headers
        // disagree.
        put32(local, e.wrongLocalCrc ? ~crc : crc);
        put32(local, static_cast<uint32_t>(payload.size()));
        put32(local, size);
        put16(local, static_cast<uint32_t>(localName.size()));
        put16(local, 0);
        body += local + localName + payload;
        std::string c;
        put32(c, 0x02014b50);
        // The high byte names the host system, 3 for Unix, and the low byte is version 2.0: 3 *
        // 256 + 20 = 788.
        put16(c, e.unixHost ? (3u << 8) | 20 : 20);
        put16(c, 20);
        put16(c, 0);
        put16(c, method);
        put16(c, 0);
        put16(c, 0x21);
        put32(c, crc);
        put32(c, static_cast<uint32_t>(payload.size()));
        put32(c, size);
        put16(c, static_cast<uint32_t>(e.name.size()));
        put16(c, 0);
        put16(c, 0);
        put16(c, 0);
        put16(c, 0);
        put32(c, e.externalAttributes);
        put32(c, offset);
        central += c + e.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<uint32_t>(entries.size()));
    put16(end, static_cast<uint32_t>(entries.size()));
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(body.size()));
    put16(end, 0);
    // A truncated directory: the end record still promises the whole directory.
    writeFile(archive, body + central.substr(0, central.size() - std::min(cut, central.size())) + end);
}

}  // namespace archive_test
