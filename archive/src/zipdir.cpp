/*
 * Reads a zip archive's central directory through a caller's read callback and converts member
 * names between bytes and text. readCentralDirectory lets readEnd find and check the end record,
 * loads the directory in one piece and turns it into entries whose zip64 values are already
 * resolved. decodeMemberName and checkLocalHeader then work on those entries, the latter comparing
 * each with the header in front of its data. encodeMemberName goes the other way and picks an
 * encoding that decodeMemberName will recognise. No state is kept between calls.
 */
#include "veltrane/archive/zipdir.h"

#include "veltrane/os/gbk.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace veltrane::archive {

namespace {

// The signatures are compared after a little-endian read, so 0x04034b50 stands in the file as the
// bytes 50 4b 03 04.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
// These are the sizes of the fixed parts only; names, extra fields and comments follow them.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;

// Little-endian reads from a byte range whose length the caller has checked.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, because shifting a plain int by 24 could run
// into the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The error pointer may be null, in which case the text is dropped.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// The data of the first extra field with the id, or nullopt.
std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t id) {
    // Each field is a 2-byte id, a 2-byte length and the data. With 20 bytes of extra data, a
    // field of length 16 just fits: 0 + 4 + 16 = 20.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::uint16_t fieldId = le16(p);
        const std::uint16_t length = le16(p + 2);
        // A field that claims more bytes than are left ends the search, as nothing after it can be
        // located.
        if (at + 4 + length > extra.size()) return std::nullopt;
        if (fieldId == id) return extra.substr(at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

std::uint32_t crcOf(std::string_view s) {
    // The narrowing to uInt loses nothing here: the only caller passes a member name, whose length
    // came from a 16-bit field.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Replaces the saturated values by those of the zip64 field, in the field's order.
bool applyZip64(std::string_view extra, std::initializer_list<std::uint64_t*> values) {
    std::optional<std::string_view> field;
    std::size_t at = 0;
    for (std::uint64_t* v : values) {
        // Only saturated values occupy 8 bytes in the field, so positions depend on which ones are
        // saturated. If size and offset are saturated but the compressed size is not, size is read
        // at 0 and offset at 8.
        if (*v != 0xffffffffu) continue;
        if (!field) field = extraField(extra, kZip64Field);
        // A saturated value without its 64-bit counterpart makes the entry unusable.
        if (!field || at + 8 > field->size()) return false;
        *v = le64(reinterpret_cast<const unsigned char*>(field->data() + at));
        at += 8;
    }
    return true;
}

// The 16-bit and 32-bit numbers of the plain end record are widened here, so that a zip64 record
// can replace them in place.
struct EndRecord {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t directoryEnd = 0;  // where the central directory must end
};

std::optional<EndRecord> readEnd(std::uint64_t fileSize, const ReadAt& read, QString* error) {
    if (fileSize < kEndSize) {
        fail(error, QStringLiteral("no end of central directory record"));
        return std::nullopt;
    }
    // The archive comment has a 16-bit length, so the record starts within the last 22 + 65535 =
    // 65557 bytes. Smaller files are read whole.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + 0xffff));
    const std::uint64_t tailStart = fileSize - tailSize;
    std::string tail(tailSize, '\0');
    if (!read(tailStart, tail.data(), tailSize)) {
        fail(error, QStringLiteral("the end of the archive cannot be read"));
        return std::nullopt;
    }
    // The last record whose comment reaches exactly to the end; failing that, the last one whose
    // comment fits.
    std::optional<std::size_t> exact, loose;
    // The test lowers i before the body uses it, so the scan starts at tailSize - 22, the last
    // place a full record fits, and ends at 0.
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        const unsigned char* p = bytes(tail) + i;
        if (le32(p) != kEndSig) continue;
        // The comment's length stands in the record's last two bytes; with a length of 0 the
        // record ends at i + 22.
        const std::size_t end = i + kEndSize + le16(p + 20);
        if (end == tailSize) {
            exact = i;
            break;
        }
        if (end < tailSize && !loose) loose = i;
    }
    const std::optional<std::size_t> at = exact ? exact : loose;
    if (!at) {
        fail(error, QStringLiteral("no end of central directory record"));
        return std::nullopt;
    }
    const unsigned char* p = bytes(tail) + *at;
    EndRecord end;
    end.count = le16(p + 10);
    end.size = le32(p + 12);
    end.offset = le32(p + 16);
    end.directoryEnd = tailStart + *at;
    // Both disk numbers must be 0, and the count for this disk must equal the total count.
    if (le16(p + 4) != 0 || le16(p + 6) != 0 || le16(p + 8) != le16(p + 10)) {
        fail(error, QStringLiteral("archives split over several disks are not read"));
        return std::nullopt;
    }

    // A zip64 locator right before the end record points to the zip64 end record.
    if (end.directoryEnd >= kZip64LocatorSize) {
        unsigned char loc[kZip64LocatorSize];
        // If the bytes are not a locator, the values of the plain end record stay in force.
        if (read(end.directoryEnd - kZip64LocatorSize, loc, sizeof loc) && le32(loc) == kZip64LocatorSig) {
            const std::uint64_t recordAt = le64(loc + 8);
            unsigned char rec[kZip64EndSize];
            // Comparing recordAt first keeps the subtraction after it from wrapping. The record's
            // 56 bytes must fit before the locator.
            if (recordAt > end.directoryEnd - kZip64LocatorSize || end.directoryEnd - kZip64LocatorSize - recordAt < kZip64EndSize ||
                !read(recordAt, rec, sizeof rec) || le32(rec) != kZip64EndSig) {
                fail(error, QStringLiteral("the zip64 end record is missing"));
                return std::nullopt;
            }
            if (le32(rec + 16) != 0 || le32(rec + 20) != 0 || le64(rec + 24) != le64(rec + 32)) {
                fail(error, QStringLiteral("archives split over several disks are not read"));
                return std::nullopt;
            }
            end.count = le64(rec + 32);
            end.size = le64(rec + 40);
            end.offset = le64(rec + 48);
            // The zip64 record stands between the directory and the end record, so the limit for
            // the directory moves forward to it.
            end.directoryEnd = recordAt;
        }
    }
    // Compared by subtraction because offset + size could overflow 64 bits. A gap between the
    // directory and the record is accepted.
    if (end.offset > end.directoryEnd || end.size > end.directoryEnd - end.offset) {
        fail(error, QStringLiteral("the central directory runs past its end record"));
        return std::nullopt;
    }
    // Each entry takes at least 46 bytes, so a directory of 100 bytes can hold two at most. This
    // also bounds the memory that readCentralDirectory reserves from the count.
    if (end.count > end.size / kCentralSize) {
        fail(error, QStringLiteral("the central directory is shorter than its entries"));
        return std::nullopt;
    }
    return end;
}

}  // namespace

// Accepts only strictly formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. An
// empty string is valid.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80; };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF. A
        // continuation byte in first place falls through to the failure as well.
        if (c >= 0xc2 && c <= 0xdf) n = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) n = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) n = 3, cp = c & 0x07;
        else return false;
        // Each continuation byte adds six bits. E4 B8 AD starts with 4, becomes 0x138 and ends as
        // 0x4E2D.
        for (std::size_t k = 1; k <= n; ++k) {
            if (!cont(i + k)) return false;
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        }
        // Two-byte forms need no overlong test, since their smallest lead byte C2 already gives
        // 0x80.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

namespace {

// Pure ASCII reads the same in GBK and UTF-8, so only names with a high byte need a decision
// between the two.
bool hasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::optional<CentralDirectory> readCentralDirectory(std::uint64_t fileSize, const ReadAt& read, QString* error) {
    const std::optional<EndRecord> end = readEnd(fileSize, read, error);
    if (!end) return std::nullopt;
    // readEnd has checked that this size lies within the file, which limits the allocation.
    std::string cd(static_cast<std::size_t>(end->size), '\0');
    // An empty directory needs no read and gives a result without entries.
    if (!cd.empty() && !read(end->offset, cd.data(), cd.size())) {
        fail(error, QStringLiteral("the central directory cannot be read"));
        return std::nullopt;
    }
    CentralDirectory dir;
    // checkLocalHeader uses this as the limit that member data must not cross.
    dir.offset = end->offset;
    dir.entries.reserve(static_cast<std::size_t>(end->count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < end->count; ++i) {
        // The subtraction cannot wrap: the checks of the previous round covered everything that
        // was added to at.
        if (cd.size() - at < kCentralSize || le32(bytes(cd) + at) != kCentralSig) {
            fail(error, QStringLiteral("central directory entry %1 is damaged").arg(i + 1));
            return std::nullopt;
        }
        const unsigned char* p = bytes(cd) + at;
        const std::size_t nameLen = le16(p + 28), extraLen = le16(p + 30), commentLen = le16(p + 32);
        // The three lengths are 16-bit values, so their sum cannot overflow.
        if (cd.size() - at - kCentralSize < nameLen + extraLen + commentLen) {
            fail(error, QStringLiteral("central directory entry %1 is damaged").arg(i + 1));
            return std::nullopt;
        }
        CentralEntry e;
        e.flags = le16(p + 8);
        e.method = le16(p + 10);
        e.crc = le32(p + 16);
        e.compressedSize = le32(p + 20);
        e.size = le32(p + 24);
        e.localOffset = le32(p + 42);
        e.rawName.assign(cd, at + kCentralSize, nameLen);
        const std::string_view extra(cd.data() + at + kCentralSize + nameLen, extraLen);
        // The order matters: the central zip64 field lists the uncompressed size, the compressed
        // size and then the header offset.
        if (!applyZip64(extra, {&e.size, &e.compressedSize, &e.localOffset})) {
            fail(error, QStringLiteral("central directory entry %1 lacks its zip64 sizes").arg(i + 1));
            return std::nullopt;
        }
        // The field holds a version byte, a 4-byte checksum of the raw name and the UTF-8 name,
        // hence the minimum of 5 bytes.
        if (const auto up = extraField(extra, kUnicodePathField); up && up->size() >= 5 && up->front() == 1) {
            const std::string_view text = up->substr(5);
            // A checksum that does not match means the field belongs to another raw name, so it is
            // ignored and the entry stays usable.
            if (le32(reinterpret_cast<const unsigned char*>(up->data() + 1)) == crcOf(e.rawName) && isValidUtf8(text))
                e.unicodePath = std::string(text);
        }
        dir.entries.push_back(std::move(e));
        at += kCentralSize + nameLen + extraLen + commentLen;
    }
    return dir;
}

// Tries the sources from the most to the least explicit: the UTF-8 flag, the Unicode path field,
// bytes that form valid UTF-8, and finally GBK. A pure ASCII name without flag or field takes the
// last branch and so reports utf8 as false.
QString decodeMemberName(const CentralEntry& e, bool* utf8) {
    bool asUtf8 = true;
    QString name;
    if (e.flags & kFlagUtf8) name = QString::fromUtf8(e.rawName.data(), static_cast<qsizetype>(e.rawName.size()));
    else if (e.unicodePath) name = QString::fromUtf8(e.unicodePath->data(), static_cast<qsizetype>(e.unicodePath->size()));
    else if (hasNonAscii(e.rawName) && isValidUtf8(e.rawName))
        name = QString::fromUtf8(e.rawName.data(), static_cast<qsizetype>(e.rawName.size()));
    else {
        asUtf8 = false;
        name = os::fromGbk(std::string_view(e.rawName));
    }
    if (utf8) *utf8 = asUtf8;
    return name;
}

PackedName encodeMemberName(const QString& name) {
    // GBK is preferred, with UTF-8 for names it cannot hold. GBK bytes such as C4 A3 also pass
    // isValidUtf8, as U+0123, and decodeMemberName would then not read them as GBK, so these names
    // are written as UTF-8 too.
    if (os::fitsGbk(name)) {
        const QByteArray gbk = os::toGbk(name);
        const std::string_view view(gbk.constData(), static_cast<std::size_t>(gbk.size()));
        // GBK bytes that happen to be valid UTF-8 would read back as another name.
        if (!hasNonAscii(view) || !isValidUtf8(view)) return {std::string(view), false};
    }
    return {name.toUtf8().toStdString(), true};
}

// Returns nullopt when the local header agrees with the entry, otherwise the reason why it does
// not.
std::optional<QString> checkLocalHeader(const CentralEntry& e, const CentralDirectory& dir, std::uint64_t fileSize, const ReadAt& read) {
    unsigned char h[kLocalSize];
    // The order of the tests matters: the offset is bounded before the subtraction, and the header
    // is read before its signature is looked at.
    if (e.localOffset > fileSize || fileSize - e.localOffset < kLocalSize || !read(e.localOffset, h, sizeof h) || le32(h) != kLocalSig)
        return QStringLiteral("no local header where the central directory puts it");
    const std::size_t nameLen = le16(h + 26), extraLen = le16(h + 28);
    // Uses the local header's own lengths, because its extra data may differ in size from the
    // central copy.
    const std::uint64_t dataStart = e.localOffset + kLocalSize + nameLen + extraLen;
    // With the directory at 1000 and the data at 100, up to 900 compressed bytes fit. The first
    // comparison keeps the subtraction from wrapping.
    if (dataStart > dir.offset || dir.offset - dataStart < e.compressedSize)
        return QStringLiteral("the member's data runs into the central directory");
    std::string nameAndExtra(nameLen + extraLen, '\0');
    if (!nameAndExtra.empty() && !read(e.localOffset + kLocalSize, nameAndExtra.data(), nameAndExtra.size()))
        return QStringLiteral("the local header cannot be read");
    // Compares raw bytes, so encoding plays no part.
    if (std::string_view(nameAndExtra).substr(0, nameLen) != e.rawName) return QStringLiteral("the local header names another member");
    if (le16(h + 8) != e.method) return QStringLiteral("the local header gives another compression method");

    std::uint64_t size = le32(h + 22), compressed = le32(h + 18);
    const std::uint32_t crc = le32(h + 14);
    const bool saturated = size == 0xffffffffu || compressed == 0xffffffffu;
    // A local zip64 field holds both sizes, uncompressed first.
    if (saturated) {
        const auto field = extraField(std::string_view(nameAndExtra).substr(nameLen), kZip64Field);
        // A shorter field leaves the saturated values as they are; they can then pass only through
        // an exact match or the descriptor rule below.
        if (field && field->size() >= 16) {
            size = le64(reinterpret_cast<const unsigned char*>(field->data()));
            compressed = le64(reinterpret_cast<const unsigned char*>(field->data() + 8));
        }
    }
    if (crc == e.crc && size == e.size && compressed == e.compressedSize) return std::nullopt;
    // With a data descriptor the local values may be left empty.
    const bool descriptor = (le16(h + 6) & kFlagDataDescriptor) != 0;
    // The sizes may be 0 or saturated here, but the checksum must be 0. A descriptor entry with
    // real local values has to match them exactly like any other.
    if (descriptor && crc == 0 && (size == 0 || saturated) && (compressed == 0 || saturated)) return std::nullopt;
    return QStringLiteral("the local header gives another checksum or size");
}

}  // namespace veltrane::archive
