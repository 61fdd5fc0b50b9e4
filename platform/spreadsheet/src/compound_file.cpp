/*
 * Reads the workbook stream out of a compound file (the OLE container of .xls files) and writes
 * such a container around a single stream. Reading goes in a fixed order: the header gives the
 * sector size and table positions, the allocation table (FAT) is loaded next, and the directory is
 * then read through it to find the workbook. A stream below 4096 bytes lies in 64-byte mini
 * sectors inside the root entry's own stream, with a separate mini FAT; a larger one is chained
 * directly through the FAT. Writing computes the whole sector layout first and then fills a zeroed
 * buffer.
 */
#include "compound_file.h"

#include "messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace veltrane::spreadsheet::detail {

namespace {

constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
// Same value as kFreeSector but used for directory links, where it means "no entry".
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The header's list of FAT sectors runs from 0x4C to the end of the 512 bytes: 76 + 109 * 4 = 512.
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;

// Little-endian on any host. The casts to unsigned char keep bytes from 0x80 up from being
// sign-extended into the high byte. The caller must make sure that the bytes exist, since
// operator[] doesn't check.
std::uint16_t u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t u32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(u16(s, at)) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

void put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Folds ASCII letters only, which is enough for the stream names compared here.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

class Reader {
public:
    Reader(std::string_view file, const QString& fileName) : file_(file), fileName_(fileName) {}

    CompoundStream workbookStream() {
        readHeader();
        readFat();
        // No length is given for the directory, so the chain is followed to its end mark.
        const std::string directory = readChain(fat_, firstDirectorySector_, sectorSize_, SIZE_MAX, &Reader::sector);
        std::vector<Entry> entries;
        for (std::size_t at = 0; at + kDirectoryEntrySize <= directory.size(); at += kDirectoryEntrySize)
            entries.push_back(entry(std::string_view(directory).substr(at, kDirectoryEntrySize)));
        // Type 5 is the root storage, type 2 below a stream. The root must come first, because its
        // start and size locate the mini stream.
        if (entries.empty() || entries[0].type != 5) damaged(QStringLiteral("没有根目录"));

        const Entry* workbook = nullptr;
        bool encryptedPackage = false;
        // Walks the entries in stored order without following their tree links. "Workbook" wins
        // over "Book" wherever it stands, since a file may carry both, the latter for older
        // readers.
        for (const Entry& e : entries) {
            if (e.type != 2) continue;
            if (sameName(e.name, u"Workbook") || (sameName(e.name, u"Book") && workbook == nullptr)) {
                if (workbook == nullptr || sameName(e.name, u"Workbook")) workbook = &e;
            }
            if (sameName(e.name, u"EncryptedPackage")) encryptedPackage = true;
        }
        if (workbook == nullptr) {
            // An encrypted .xlsx is itself a compound file with an "EncryptedPackage" stream, so
            // it gets its own error. Neither call may return, as workbook is dereferenced below.
            if (encryptedPackage) throwEncrypted(fileName_);
            throwNotSpreadsheet(fileName_);
        }

        CompoundStream result;
        result.name = workbook->name;
        // The size alone decides where the stream lies: 4095 bytes means mini sectors, 4096 means
        // ordinary ones.
        if (workbook->size < miniStreamCutoff_) {
            const Entry& root = entries[0];
            if (root.size > file_.size()) damaged(QStringLiteral("迷你流长度无效"));
            // Has to be filled before the mini chain is followed: miniSector() cuts from it, and
            // readChain() takes its step limit from its size.
            miniStream_ = readChain(fat_, root.start, sectorSize_, root.size, &Reader::sector);
            if (miniStream_.size() < root.size) damaged(QStringLiteral("迷你流不完整"));
            readMiniFat();
            result.bytes = readChain(miniFat_, workbook->start, kMiniSectorSize, workbook->size, &Reader::miniSector);
        } else {
            if (workbook->size > file_.size()) damaged(QStringLiteral("工作簿流长度无效"));
            result.bytes = readChain(fat_, workbook->start, sectorSize_, workbook->size, &Reader::sector);
        }
        // readChain() stops quietly at an end mark, so a chain shorter than the declared size
        // shows up only here.
        if (result.bytes.size() < workbook->size) damaged(QStringLiteral("工作簿流不完整"));
        return result;
    }

private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    [[noreturn]] void damaged(const QString& detail) const { throwDamaged(fileName_, detail); }

    void readHeader() {
        // The 512-byte minimum also covers the fixed header offsets read here and in readFat().
        if (file_.size() < 512 || file_.substr(0, 8) != kCompoundFileSignature) damaged(QStringLiteral("文件头无效"));
        majorVersion_ = u16(file_, 0x1A);
        const std::uint16_t sectorShift = u16(file_, 0x1E);
        if (sectorShift != 9 && sectorShift != 12) damaged(QStringLiteral("扇区大小无效"));
        if (u16(file_, 0x20) != 6) damaged(QStringLiteral("迷你扇区大小无效"));
        // Shift 9 gives 512 bytes, shift 12 gives 4096.
        sectorSize_ = 1u << sectorShift;
        fatSectorCount_ = u32(file_, 0x2C);
        firstDirectorySector_ = u32(file_, 0x30);
        miniStreamCutoff_ = u32(file_, 0x38);
        if (miniStreamCutoff_ != kMiniStreamCutoff) damaged(QStringLiteral("迷你流界限无效"));
        firstMiniFatSector_ = u32(file_, 0x3C);
        firstDifatSector_ = u32(file_, 0x44);
        difatSectorCount_ = u32(file_, 0x48);
        // Counts sectors after the header, a partial last one included: 1500 bytes with 512-byte
        // sectors give 3 - 1 = 2.
        sectorCount_ = (file_.size() + sectorSize_ - 1) / sectorSize_ - 1;
    }

    // The bytes of a sector; the last sector of the file may be cut short.
    std::string_view sector(std::uint32_t id) const {
        if (id >= sectorCount_) damaged(QStringLiteral("扇区编号超出文件"));
        // Sector 0 follows the header, which takes up one full sector, hence the + 1. substr()
        // shortens the last sector by itself.
        const std::size_t at = (static_cast<std::size_t>(id) + 1) * sectorSize_;
        return file_.substr(at, sectorSize_);
    }

    std::string_view miniSector(std::uint32_t id) const {
        const std::size_t at = static_cast<std::size_t>(id) * kMiniSectorSize;
        if (at >= miniStream_.size()) damaged(QStringLiteral("迷你扇区编号超出迷你流"));
        return std::string_view(miniStream_).substr(at, kMiniSectorSize);
    }

    // Collects the numbers of the FAT sectors, first from the header and then from the chained
    // extension sectors, and joins their contents in that order. Afterwards fat_[id] is the sector
    // that follows id; with 512-byte sectors, id 130 is entry 2 of the second FAT sector.
    void readFat() {
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
            const std::uint32_t id = u32(file_, 0x4C + 4 * i);
            if (id == kFreeSector || id == kEndOfChain) break;
            fatSectors.push_back(id);
        }
        std::uint32_t difat = firstDifatSector_;
        for (std::uint32_t n = 0; n < difatSectorCount_ && difat != kEndOfChain && difat != kFreeSector; ++n) {
            // The declared count comes from the file and may be huge, so a looping extension chain
            // is cut off by the real number of sectors.
            if (n > sectorCount_) damaged(QStringLiteral("扩展分配表成环"));
            const std::string_view s = sector(difat);
            if (s.size() < sectorSize_) damaged(QStringLiteral("扩展分配表不完整"));
            // The last four bytes aren't an entry but link to the next extension sector, so a
            // 512-byte sector lists 127.
            for (std::size_t at = 0; at + 4 < sectorSize_; at += 4) {
                const std::uint32_t id = u32(s, at);
                if (id != kFreeSector && id != kEndOfChain) fatSectors.push_back(id);
            }
            difat = u32(s, sectorSize_ - 4);
        }
        // Keeps the reserve below in proportion to the file's size, even when sector numbers are
        // repeated.
        if (fatSectors.size() > sectorCount_ + 1) damaged(QStringLiteral("分配表过多"));
        fat_.reserve(fatSectors.size() * (sectorSize_ / 4));
        for (std::uint32_t id : fatSectors) {
            const std::string_view s = sector(id);
            for (std::size_t at = 0; at + 4 <= s.size(); at += 4) fat_.push_back(u32(s, at));
        }
        (void)fatSectorCount_;
    }

    void readMiniFat() {
        const std::string bytes = readChain(fat_, firstMiniFatSector_, sectorSize_, SIZE_MAX, &Reader::sector);
        miniFat_.reserve(bytes.size() / 4);
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) miniFat_.push_back(u32(bytes, at));
    }

    // Follows a chain of sectors through `table`, at most `limit` bytes; a chain that loops or leaves the table is
    // broken.
    std::string readChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint32_t unit, std::size_t limit,
                          std::string_view (Reader::*get)(std::uint32_t) const) const {
        std::string out;
        std::uint32_t id = start;
        std::size_t steps = 0;
        // A chain visits each sector at most once; more steps than sectors means it loops.
        const std::size_t maxSteps = get == &Reader::sector ? sectorCount_ : miniStream_.size() / kMiniSectorSize;
        // A limit of 0 returns an empty string without looking at start, so an empty stream may
        // have any start sector.
        while (id != kEndOfChain && out.size() < limit) {
            // The range check also catches the special marks, such as a free sector inside a
            // chain, since they are far above any table index.
            if (id >= table.size() || ++steps > maxSteps) damaged(QStringLiteral("扇区链无效"));
            const std::string_view bytes = (this->*get)(id);
            // Cuts the last sector to what is still wanted: for 5000 bytes in 512-byte sectors,
            // nine give 4608 and the tenth adds 392.
            out.append(bytes.substr(0, std::min<std::size_t>(bytes.size(), limit - out.size())));
            // A short sector is accepted only at the end of a chain; elsewhere, the bytes after it
            // would move to wrong offsets.
            if (bytes.size() < unit && table[id] != kEndOfChain) damaged(QStringLiteral("扇区不完整"));
            id = table[id];
        }
        return out;
    }

    Entry entry(std::string_view raw) const {
        Entry e;
        const std::uint16_t nameBytes = u16(raw, 0x40);
        // The stored length is in bytes and includes the closing zero, so "Book" has 10. It is
        // capped at the 64-byte field, and the zero check ends the name if the length is too big.
        for (std::size_t i = 0; i + 1 < std::min<std::size_t>(nameBytes, 64); i += 2) {
            const char16_t c = u16(raw, i);
            if (c == 0) break;
            e.name.push_back(c);
        }
        e.type = static_cast<std::uint8_t>(raw[0x42]);
        e.start = u32(raw, 0x74);
        e.size = u32(raw, 0x78);
        // The upper half of the size is used only from version 4 on; version 3 files may hold
        // stray data there.
        if (majorVersion_ >= 4) e.size |= static_cast<std::uint64_t>(u32(raw, 0x7C)) << 32;
        return e;
    }

    std::string_view file_;
    // Held by reference, as file_ is a view: a Reader must not outlive the caller's arguments.
    const QString& fileName_;
    std::uint16_t majorVersion_ = 3;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t fatSectorCount_ = 0;
    std::uint32_t firstDirectorySector_ = kEndOfChain;
    std::uint32_t miniStreamCutoff_ = kMiniStreamCutoff;
    std::uint32_t firstMiniFatSector_ = kEndOfChain;
    std::uint32_t firstDifatSector_ = kEndOfChain;
    std::uint32_t difatSectorCount_ = 0;
    std::size_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::string miniStream_;
};

// Expects zeroed bytes at the entry, because unused name bytes and other fields are left as they
// are. The name may have at most 31 units so that it fits in 64 bytes with its closing zero; "Root
// Entry" is stored with length 22.
void writeDirectoryEntry(std::string& dir, std::size_t at, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                         std::uint32_t start, std::uint64_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) put16(dir, at + 2 * i, name[i]);
    put16(dir, at + 0x40, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    dir[at + 0x42] = static_cast<char>(type);
    dir[at + 0x43] = 1;  // black
    // No left or right sibling: the root has a single child, so the tree needs no further links.
    put32(dir, at + 0x44, kNoStream);
    put32(dir, at + 0x48, kNoStream);
    put32(dir, at + 0x4C, child);
    put32(dir, at + 0x74, start);
    put32(dir, at + 0x78, static_cast<std::uint32_t>(size & 0xFFFFFFFF));
    put32(dir, at + 0x7C, static_cast<std::uint32_t>(size >> 32));
}

}  // namespace

CompoundStream readWorkbookStream(std::string_view file, const QString& fileName) { return Reader(file, fileName).workbookStream(); }

// Writes version 4 with 4096-byte sectors. A 100-byte stream takes 2 mini sectors (128 bytes), so
// one sector each for FAT, directory, mini FAT and mini stream; with the header the file has 5 *
// 4096 = 20480 bytes.
std::string writeCompoundFile(const CompoundStream& stream) {
    constexpr std::uint32_t kSector = 4096;
    constexpr std::uint32_t kEntriesPerFatSector = kSector / 4;
    const std::size_t n = stream.bytes.size();
    const bool mini = n < kMiniStreamCutoff;

    const std::size_t miniSectors = mini ? (n + kMiniSectorSize - 1) / kMiniSectorSize : 0;
    const std::size_t miniStreamBytes = miniSectors * kMiniSectorSize;
    const std::size_t miniStreamSectors = (miniStreamBytes + kSector - 1) / kSector;
    const std::size_t miniFatSectors = mini ? (miniSectors * 4 + kSector - 1) / kSector : 0;
    const std::size_t dataSectors = mini ? 0 : (n + kSector - 1) / kSector;
    const std::size_t otherSectors = 1 + miniFatSectors + miniStreamSectors + dataSectors;  // 1: the directory
    // The FAT also lists its own sectors, so each of its sectors has 1023 entries left for others.
    // The division rounds up: 1023 other sectors need one FAT sector, 1024 need two.
    const std::size_t fatSectors = (otherSectors + kEntriesPerFatSector - 2) / (kEntriesPerFatSector - 1);
    // The header can name 109 FAT sectors and no extension sectors are written, which caps the
    // directory and data at 109 * 1023 * 4096 = 456732672 bytes.
    if (fatSectors > kHeaderDifatEntries)
        throwTooLarge({}, QStringLiteral("工作簿流超过%1字节").arg(kHeaderDifatEntries * (kEntriesPerFatSector - 1) * kSector));

    // Sector layout: FAT, directory, mini FAT, mini stream, data.
    const auto directorySector = static_cast<std::uint32_t>(fatSectors);
    const std::uint32_t miniFatStart = directorySector + 1;
    const auto miniStreamStart = static_cast<std::uint32_t>(miniFatStart + miniFatSectors);
    const auto dataStart = static_cast<std::uint32_t>(miniStreamStart + miniStreamSectors);
    const std::size_t totalSectors = fatSectors + otherSectors;

    std::vector<std::uint32_t> fat(fatSectors * kEntriesPerFatSector, kFreeSector);
    for (std::size_t i = 0; i < fatSectors; ++i) fat[i] = kFatSector;
    // Links neighbouring sectors: first 2 with count 3 sets fat[2] = 3, fat[3] = 4 and fat[4] to
    // the end mark. A count of 0 writes nothing, so parts that don't occur need no special case.
    const auto chain = [&fat](std::uint32_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
    };
    chain(directorySector, 1);
    chain(miniFatStart, miniFatSectors);
    chain(miniStreamStart, miniStreamSectors);
    chain(dataStart, dataSectors);

    // One sector more for the header. The zero fill also pads the last sector of each part.
    std::string out((totalSectors + 1) * kSector, '\0');
    out.replace(0, 8, kCompoundFileSignature);
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, 0x0004);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 12);
    put16(out, 0x20, 6);
    put32(out, 0x28, 1);
    put32(out, 0x2C, static_cast<std::uint32_t>(fatSectors));
    put32(out, 0x30, directorySector);
    put32(out, 0x38, kMiniStreamCutoff);
    put32(out, 0x3C, mini ? miniFatStart : kEndOfChain);
    put32(out, 0x40, static_cast<std::uint32_t>(miniFatSectors));
    put32(out, 0x44, kEndOfChain);
    put32(out, 0x48, 0);
    // The FAT occupies sectors 0 to fatSectors - 1, so slot i simply holds i. The free mark after
    // them is where readFat() stops.
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
        put32(out, 0x4C + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(i) : kFreeSector);

    const auto sectorAt = [](std::uint32_t id) { return (static_cast<std::size_t>(id) + 1) * kSector; };
    for (std::size_t i = 0; i < fat.size(); ++i) put32(out, sectorAt(0) + 4 * i, fat[i]);

    std::string dir(kSector, '\0');
    // Child 1 is the index of the stream entry written next. The root's start and size describe
    // the mini stream in whole mini sectors, so 100 bytes of data give it 128.
    writeDirectoryEntry(dir, 0, u"Root Entry", 5, 1, mini ? miniStreamStart : kEndOfChain, miniStreamBytes);
    // A small stream starts at mini sector 0, being the only one in the mini stream; its size
    // stays the exact byte count.
    writeDirectoryEntry(dir, kDirectoryEntrySize, stream.name, 2, kNoStream, mini ? 0 : dataStart, n);
    // Of the 32 entries in the sector 30 are unused. Their links must be set, because a zero would
    // point to entry 0, the root.
    for (std::size_t at = 2 * kDirectoryEntrySize; at < kSector; at += kDirectoryEntrySize) {
        put32(dir, at + 0x44, kNoStream);
        put32(dir, at + 0x48, kNoStream);
        put32(dir, at + 0x4C, kNoStream);
    }
    out.replace(sectorAt(directorySector), kSector, dir);

    if (mini) {
        for (std::size_t i = 0; i < miniSectors; ++i)
            put32(out, sectorAt(miniFatStart) + 4 * i, i + 1 < miniSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
        // The rest must be marked free, as the zero fill would read as a link to mini sector 0.
        for (std::size_t i = miniSectors; i < miniFatSectors * kEntriesPerFatSector; ++i)
            put32(out, sectorAt(miniFatStart) + 4 * i, kFreeSector);
        // Replaces n bytes by n bytes, so the buffer keeps its length and the sectors stay in
        // place.
        out.replace(sectorAt(miniStreamStart), n, stream.bytes);
    } else {
        out.replace(sectorAt(dataStart), n, stream.bytes);
    }
    return out;
}

}  // namespace veltrane::spreadsheet::detail
