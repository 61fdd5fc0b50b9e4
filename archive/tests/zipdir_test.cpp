// How a member name's encoding is decided when reading, and how a name is stored when packing.
#include "veltrane/archive/zipdir.h"

#include "veltrane/os/gbk.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace veltrane::archive;

namespace {

std::string gbk(const char* utf8) { return veltrane::os::utf8ToGbk(utf8); }

// Taken over the name's bytes as stored in the archive, not over decoded text, since that is what
// a Unicode Path field's checksum covers.
std::uint32_t crcOf(const std::string& s) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

struct NameCase {
    const char* label;
    std::string raw;
    bool flag;
    std::optional<std::string> unicodePath;
    QString expected;
    // What decodeMemberName must report through its second argument: true also for a name taken
    // from the field, false for plain ASCII.
    bool utf8;
};

TEST(MemberNames, EncodingIsDecidedByFlagThenUnicodePathThenValidUtf8ThenGbk) {
    const NameCase cases[] = {
        {"flagged UTF-8", "工程/清单.txt", true, std::nullopt, QStringLiteral("工程/清单.txt"), true},
        {"the flag comes before the field", "清单.txt", true, std::string("other.txt"), QStringLiteral("清单.txt"), true},
        {"Unicode Path field over GBK bytes", gbk("清单.txt"), false, std::string("清单.txt"), QStringLiteral("清单.txt"), true},
        {"Unicode Path field over Shift-JIS bytes", "\x93\xfa\x96\x7b.txt", false, std::string("日本.txt"), QStringLiteral("日本.txt"),
         true},
        {"UTF-8 without the flag", "工程/清单.txt", false, std::nullopt, QStringLiteral("工程/清单.txt"), true},
        {"GBK", gbk("工程/清单.txt"), false, std::nullopt, QStringLiteral("工程/清单.txt"), false},
        {"ASCII", "1/Tree", false, std::nullopt, QStringLiteral("1/Tree"), false},
        {"overlong UTF-8 is not UTF-8", "\xc0\xaf", false, std::nullopt, veltrane::os::fromGbk(std::string_view("\xc0\xaf")), false},
    };
    for (const NameCase& c : cases) {
        // The entry is filled in by hand, without reading a directory, so unicodePath stands for a
        // field whose checksum has already matched.
        CentralEntry e;
        e.rawName = c.raw;
        // Bit 11 (0x800) of a zip entry's general purpose flags marks the name as UTF-8.
        e.flags = c.flag ? (1u << 11) : 0;
        e.unicodePath = c.unicodePath;
        // Starts as the opposite of the expected value, so a call that leaves it unwritten fails
        // the check.
        bool utf8 = !c.utf8;
        EXPECT_EQ(decodeMemberName(e, &utf8), c.expected) << c.label;
        EXPECT_EQ(utf8, c.utf8) << c.label;
    }
}

// The field is kept only when its checksum matches the raw name (checked while reading the
// directory): a one-member archive with a field of each kind.
TEST(MemberNames, UnicodePathFieldWithAnotherChecksumIsIgnored) {
    for (const bool matching : {true, false}) {
        const std::string raw = gbk("清单.txt");
        const std::string text = "新名.txt";
        std::string field = std::string("\x75\x70", 2);
        // The data size counts one version byte, four checksum bytes and the name: 5 + 10 = 15
        // here. The high byte is written as zero, so the text must stay below 251 bytes.
        field += static_cast<char>(5 + text.size());
        field += '\0';
        field += '\x01';
        // Flipping one bit leaves the field well formed, so the checksum is the only reason to
        // ignore it.
        std::uint32_t crc = crcOf(raw) ^ (matching ? 0u : 1u);
        for (int i = 0; i < 4; ++i) field += static_cast<char>((crc >> (8 * i)) & 0xff);
        field += text;
        auto le16 = [](std::size_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
        // 4 + 22 + 2 + 2 gives the fixed 30 bytes of a local header. The zeroed sizes describe an
        // empty member, so no data follows the 8-byte name and the central directory starts at 38.
        std::string local = std::string("PK\x03\x04", 4) + std::string(22, '\0') + le16(raw.size()) + le16(0) + raw;
        // 4 + 24 + 2 + 2 + 14 gives the fixed 46 bytes. The last four zeros are the local header's
        // offset, right because that header opens the archive.
        std::string central = std::string("PK\x01\x02", 4) + std::string(24, '\0') + le16(raw.size()) + le16(field.size()) +
                              std::string(14, '\0') + raw + field;
        std::string end = std::string("PK\x05\x06", 4) + std::string(4, '\0') + le16(1) + le16(1);
        // The end record wants the directory's size first and then its offset, which equals the
        // local part's length: 73 and 38 here.
        for (std::size_t v : {central.size(), local.size()})
            for (int i = 0; i < 4; ++i) end += static_cast<char>((v >> (8 * i)) & 0xff);
        end += le16(0);
        const std::string zip = local + central + end;
        const auto dir = readCentralDirectory(zip.size(), [&](std::uint64_t at, void* out, std::size_t n) {
            // Testing at first keeps the unsigned subtraction from wrapping round.
            if (at > zip.size() || zip.size() - at < n) return false;
            std::memcpy(out, zip.data() + at, n);
            return true;
        });
        ASSERT_TRUE(dir);
        ASSERT_EQ(dir->entries.size(), 1u);
        EXPECT_EQ(decodeMemberName(dir->entries[0]), matching ? QStringLiteral("新名.txt") : QStringLiteral("清单.txt"));
    }
}

TEST(MemberNames, PackingWritesGbkWithoutTheFlagWhereGbkHoldsTheNameUnambiguously) {
    // In GBK these four bytes are two characters, E4B8 and AD41. Stored unflagged they would be
    // taken for valid UTF-8 and come back as another name, so this one must be packed as flagged
    // UTF-8.
    const QString ambiguous = veltrane::os::fromGbk(std::string_view("\xe4\xb8\xad\x41"));  // reads as "中A" in UTF-8
    // The case needs GBK to hold the name with exactly these bytes; otherwise UTF-8 would be
    // chosen for lack of a GBK form and the ambiguity would go untested.
    ASSERT_EQ(veltrane::os::toGbk(ambiguous), QByteArray("\xe4\xb8\xad\x41"));
    const struct {
        QString name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {QStringLiteral("1/Tree"), "1/Tree", false},
        {QStringLiteral("工程/清单.txt"), gbk("工程/清单.txt"), false},
        {QStringLiteral("한국어.txt"), "한국어.txt", true},  // not in GBK
        {ambiguous, ambiguous.toUtf8().toStdString(), true},
    };
    for (const auto& c : cases) {
        const PackedName p = encodeMemberName(c.name);
        EXPECT_EQ(p.bytes, c.bytes) << c.name.toStdString();
        EXPECT_EQ(p.utf8, c.utf8) << c.name.toStdString();
        CentralEntry e;
        e.rawName = p.bytes;
        e.flags = p.utf8 ? (1u << 11) : 0;
        EXPECT_EQ(decodeMemberName(e), c.name);  // reads back as the same name
    }
}

}  // namespace
