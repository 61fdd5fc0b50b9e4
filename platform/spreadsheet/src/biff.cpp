/*
 * Turns the workbook stream of an .xls file, BIFF5 or BIFF8, into typed cells per worksheet.
 * Parser walks the stream as a chain of records: first the workbook globals, which give the date
 * system, code page, formats, shared strings and sheet directory, then the substream of each
 * worksheet at the offset its directory entry names. The globals have to be complete first,
 * because cells refer to strings and formats by index. Broken structure ends the reading with an
 * exception, whereas several kinds of cell record that are merely too short are passed over.
 */
#include "biff.h"

#include "messages.h"
#include "number_format.h"

#include <veltrane/os/gbk.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include <iconv.h>

namespace veltrane::spreadsheet::detail {

namespace {

// The record types the parser acts on. Other types reach the default branches and are stepped over
// by their length.
enum : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kSst = 0x00FC,
    kXf = 0x00E0,
    kLabelSst = 0x00FD,
    kDimension = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809,
};

// Substream types, from bytes 2 and 3 of a BOF record.
enum : std::uint16_t { kGlobals = 0x0005, kWorksheet = 0x0010 };

// Reads little-endian. The casts to unsigned char keep a byte of 0x80 or more from being
// sign-extended into the upper bits. There is no bounds check here or in u32 and f64, so the
// caller must have tested the size.
std::uint16_t u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t u32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(u16(s, at)) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

// Gathers the bytes from the highest down, so the result does not depend on the machine's byte
// order, and copies the bits with memcpy because a pointer cast would break the aliasing rules.
double f64(std::string_view s, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(s[at + i]);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK value: a 30-bit integer or the top 30 bits of a double, perhaps divided by 100.
double rkValue(std::uint32_t rk) {
    // Bit 1 selects the integer form and bit 0 the division by 100. 0x0000C0E7 has both set:
    // shifted right by two it is 12345, which gives 123.45. The cast to a signed type before the
    // shift keeps negative integers negative. 0x3FF00000 has neither set and becomes the upper
    // half of the double 1.0.
    double value;
    if ((rk & 0x02) != 0) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) != 0 ? value / 100 : value;
}

QString errorCode(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        // An unknown code still yields an error cell, shown as "#N/A", so the reader sees that the
        // cell held an error.
        default:
            return QStringLiteral("#N/A");
    }
}

// Text of a BIFF5 workbook in its code page (the CODEPAGE record), through iconv; bytes the code page does not
// have become U+FFFD.
const char* iconvName(std::uint16_t codePage) {
    // The names have to be ones the platform's iconv knows; when iconv_open rejects one,
    // textInCodePage reads the bytes as Latin-1.
    switch (codePage) {
        case 367:
            return "ASCII";
        case 437:
            return "CP437";
        case 737:
            return "CP737";
        case 775:
            return "CP775";
        case 850:
            return "CP850";
        case 852:
            return "CP852";
        case 855:
            return "CP855";
        case 857:
            return "CP857";
        case 860:
            return "CP860";
        case 861:
            return "CP861";
        case 862:
            return "CP862";
        case 863:
            return "CP863";
        case 864:
            return "CP864";
        case 865:
            return "CP865";
        case 866:
            return "CP866";
        case 869:
            return "CP869";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "GBK";
        case 949:
            return "CP949";
        case 950:
            return "BIG5";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        case 10000:
            return "MACINTOSH";  // Mac Roman
        case 10007:
            return "MAC-CYRILLIC";
        case 10008:
            return "EUC-CN";  // Mac Simplified Chinese (GB 2312)
        case 10029:
            return "MAC-CENTRALEUROPE";
        case 10079:
            return "MAC-IS";
        case 32768:
            return "MACINTOSH";  // Apple Roman, as Excel 5 for the Mac writes it
        default:
            return "CP1252";  // 1252, 32769 and anything unknown: Windows Latin 1
    }
}

QString textInCodePage(std::string_view bytes, std::uint16_t codePage) {
    // Naming the byte order in the target encoding keeps iconv from putting a byte order mark in
    // front of the text.
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char16_t buffer[256];
    // Each round either converts input or steps over one byte, so the loop ends. A full buffer
    // (E2BIG) is no error: the 256 units are appended and the next round goes on where iconv
    // stopped.
    while (inLeft > 0) {
        char* to = reinterpret_cast<char*>(buffer);
        std::size_t toLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
        // Appended before the error test, because iconv has already converted the bytes in front
        // of a bad one; U+FFFD then lands in its right place.
        out.append(reinterpret_cast<const QChar*>(buffer), static_cast<qsizetype>((sizeof buffer - toLeft) / 2));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {  // a byte the code page lacks, or a cut sequence
            out.append(QChar(0xFFFD));
            ++in;
            --inLeft;
            // Puts the converter back in its initial state, so that the bytes after the bad one
            // are read afresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// One record of the stream. The data is a view into the stream, not a copy, so it is valid only as
// long as the stream's bytes are.
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t offset = 0;  // of the record header in the stream
    std::size_t end = 0;     // just past the record
};

class Parser {
public:
    Parser(std::string_view stream, const ReadLimits& limits, const QString& fileName)
        : stream_(stream), limits_(limits), fileName_(fileName) {}

    // The result lists the worksheets in directory order with the other sheets left out, so an
    // index into it can differ from the place in the sheet directory.
    BiffWorkbook run() {
        readGlobals();
        BiffWorkbook result;
        result.date1904 = date1904_;
        std::uint64_t declaredCells = 0;
        for (const SheetEntry& s : sheets_) {
            if (!s.kept) continue;
            result.sheets.push_back(readSheet(s.streamOffset, declaredCells));
            result.sheets.back().name = s.name;
        }
        // The limit applies to the sum over the worksheets, not to each one: with the default of
        // 10,000,000, two sheets declaring 6,000,000 and 5,000,000 cells are refused together.
        if (declaredCells > static_cast<std::uint64_t>(limits_.maxDeclaredXlsCells))
            throwTooLarge(fileName_,
                          QStringLiteral("工作表共声明了%1个单元格，超过%2个").arg(declaredCells).arg(limits_.maxDeclaredXlsCells));
        return result;
    }

private:
    struct SheetEntry {
        std::uint32_t streamOffset = 0;
        bool kept = false;  // a worksheet (not a chart, macro or module sheet)
        QString name;
    };

    [[noreturn]] void damaged(const QString& detail) const { throwDamaged(fileName_, detail); }

    // A record is a 16-bit type, a 16-bit size and the data: a size of 10 at offset 100 gives data
    // from 104 to 113 and an end of 114. Returns nothing only when fewer than four bytes are left;
    // a size over the limit or past the end of the stream throws, so callers may use the whole of
    // data.
    std::optional<Record> recordAt(std::size_t at) const {
        if (at + 4 > stream_.size()) return std::nullopt;
        Record r;
        r.type = u16(stream_, at);
        const std::uint16_t size = u16(stream_, at + 2);
        if (size > maxRecordSize_) damaged(QStringLiteral("记录长度%1超出上限").arg(size));
        if (at + 4 + size > stream_.size()) damaged(QStringLiteral("记录被截断"));
        r.data = stream_.substr(at + 4, size);
        r.offset = at;
        r.end = at + 4 + size;
        return r;
    }

    void readGlobals() {
        const auto first = recordAt(0);
        if (!first || first->type != kBof || first->data.size() < 4) damaged(QStringLiteral("工作簿流开头无效"));
        const std::uint16_t version = u16(first->data, 0);
        if (version == 0x0600) {
            biff8_ = true;
        } else if (version == 0x0500) {
            biff8_ = false;
            // BIFF5 allows shorter records than BIFF8. The first record had to be read under the
            // larger limit, as its content is what tells the version.
            maxRecordSize_ = 2080;
        } else {
            throw SpreadsheetError(
                ErrorKind::NotSpreadsheet,
                QStringLiteral("%1是Excel 5.0以前的旧格式，无法导入；请另存为.xls或.xlsx后再导入。").arg(shownName(fileName_)));
        }
        if (u16(first->data, 2) != kGlobals) damaged(QStringLiteral("缺少工作簿全局信息"));

        // Starts again at the first BOF, which is why the loop accepts a BOF at offset 0 and takes
        // any later one as a sign that the globals never ended.
        std::size_t at = 0;
        std::vector<std::string_view> sst;  // the SST record and the CONTINUE records after it
        while (true) {
            const auto r = recordAt(at);
            if (!r) damaged(QStringLiteral("工作簿全局信息没有结束"));
            at = r->end;
            // CONTINUE can follow other records too; it belongs to the string table only while sst
            // holds parts.
            if (r->type == kContinue && !sst.empty()) {
                sst.push_back(r->data);
                continue;
            }
            // The first record that is not a CONTINUE closes the string table. This stands before
            // the switch so that a table directly followed by EOF is read as well.
            if (!sst.empty()) {
                readSharedStrings(sst);
                sst.clear();
            }
            switch (r->type) {
                case kEof:
                    decideSheets();
                    return;
                case kBof:
                    if (r->offset != 0) damaged(QStringLiteral("工作簿全局信息没有结束"));
                    break;
                case kFilePass:
                    throwEncrypted(fileName_);
                case kDateMode:
                    if (r->data.size() >= 2) date1904_ = u16(r->data, 0) == 1;
                    break;
                case kCodePage:
                    // Sheet names and format codes of a BIFF5 file are converted as their records
                    // are met, so this value affects only those that come after it.
                    if (r->data.size() >= 2) codePage_ = u16(r->data, 0);
                    break;
                case kXf:
                    // Cells name an XF by its position in this list; bytes 2 and 3 hold the id of
                    // its number format.
                    if (r->data.size() >= 4) xfFormats_.push_back(u16(r->data, 2));
                    break;
                case kFormat:
                    readFormat(r->data);
                    break;
                case kBoundSheet:
                    if (r->data.size() < 6) damaged(QStringLiteral("工作表目录无效"));
                    // The type byte 0 marks a worksheet only provisionally: decideSheets checks it
                    // against the BOF found at the offset.
                    sheets_.push_back({u32(r->data, 0), r->data[5] == 0, sheetName(r->data.substr(6))});
                    break;
                case kSst:
                    if (r->data.size() < 8) damaged(QStringLiteral("共享字符串表无效"));
                    // The first 8 bytes are two counts, which are not used; readSharedStrings goes
                    // on until the data ends. Even an empty rest is pushed, since a non-empty sst
                    // is what marks the table as open.
                    sst.push_back(r->data.substr(8));
                    break;
                default:
                    break;
            }
        }
    }

    // Keeps the worksheets; chart, macro and module sheets go. A worksheet whose substream does not begin where the
    // directory says (past the data, inside another record, or where another sheet begins) makes the file damaged.
    void decideSheets() {
        std::size_t kept = 0;
        std::set<std::uint32_t> offsets;
        for (SheetEntry& s : sheets_) {
            if (!s.kept) continue;
            if (s.streamOffset + std::size_t{4} > stream_.size()) damaged(QStringLiteral("工作表目录与内容不符"));
            const auto r = recordAt(s.streamOffset);
            // insert returns false in second for an offset already seen, so two directory entries
            // cannot share one substream.
            if (!r || r->type != kBof || r->data.size() < 4 || !offsets.insert(s.streamOffset).second)
                damaged(QStringLiteral("工作表目录与内容不符"));
            s.kept = u16(r->data, 2) == kWorksheet;
            if (s.kept) ++kept;
        }
        if (kept > 0xFFFF) damaged(QStringLiteral("工作表过多"));
    }

    // A sheet's name in its directory entry: BIFF8 an 8-bit count of characters, a flags byte and the characters;
    // BIFF5 a count of bytes in the workbook's code page.
    QString sheetName(std::string_view d) const {
        if (d.empty()) return {};
        if (biff8_) return unicodeString(d, {}, false);
        return codePageText(d.substr(1, std::min<std::size_t>(static_cast<unsigned char>(d[0]), d.size() - 1)));
    }

    // The shared-string table: its strings may go on from one record into the next CONTINUE, where the characters
    // go on after a flags byte of their own, and each may carry formatting runs and phonetic data to skip.
    void readSharedStrings(const std::vector<std::string_view>& parts) {
        // The cursor is a part and a position in it. byte and skip move on to the next part by
        // themselves; running out of parts in the middle of a string makes the file damaged.
        std::size_t part = 0, pos = 0;
        auto left = [&] { return parts[part].size() - pos; };
        auto nextPart = [&] {
            if (part + 1 >= parts.size()) damaged(QStringLiteral("共享字符串表无效"));
            ++part;
            pos = 0;
        };
        auto byte = [&]() -> unsigned char {
            while (left() == 0) nextPart();
            return static_cast<unsigned char>(parts[part][pos++]);
        };
        auto skip = [&](std::uint64_t n) {
            while (n > 0) {
                if (left() == 0) nextPart();
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
                pos += take;
                n -= take;
            }
        };
        while (true) {
            while (left() == 0 && part + 1 < parts.size()) nextPart();
            if (left() == 0) break;
            std::size_t count = byte();
            count |= static_cast<std::size_t>(byte()) << 8;
            unsigned char flags = byte();
            // Both lengths are read now, under the flags of the string's header, because flags is
            // overwritten when the characters go on in another record.
            std::uint32_t runs = 0, phonetic = 0;
            if (flags & 0x08) {
                runs = byte();
                runs |= static_cast<std::uint32_t>(byte()) << 8;
            }
            if (flags & 0x04)
                for (int i = 0; i < 4; ++i) phonetic |= static_cast<std::uint32_t>(byte()) << (8 * i);
            QString text;
            text.reserve(static_cast<qsizetype>(count));
            while (count > 0) {
                // Ten 8-bit characters with four bytes left in the record are read as four here
                // and six after the next record's flags byte. That byte may also switch between
                // 8-bit and 16-bit characters in mid-string.
                if (left() == 0) {
                    nextPart();
                    flags = byte();  // a string going on in the next record starts there with its own flags byte
                }
                const bool wide = (flags & 0x01) != 0;
                const std::size_t take = std::min(count, wide ? left() / 2 : left());
                // A 16-bit character is not split between records: a single byte left over gives 0
                // here, and without this check the loop would never end.
                if (take == 0) damaged(QStringLiteral("共享字符串表无效"));
                const std::string_view seg = parts[part].substr(pos);
                for (std::size_t i = 0; i < take; ++i) text.append(QChar(wide ? u16(seg, 2 * i) : static_cast<unsigned char>(seg[i])));
                pos += wide ? 2 * take : take;
                count -= take;
            }
            // Each formatting run takes four bytes, so 3 runs and 10 phonetic bytes skip 22.
            // Crossing into another record here meets no flags byte, unlike in the characters.
            // Skipping too little would read the next string's header from the wrong place.
            skip(std::uint64_t{4} * runs + phonetic);
            sharedStrings_.push_back(std::move(text));
        }
    }

    void readFormat(std::string_view d) {
        if (d.size() < 3) return;
        const std::uint16_t id = u16(d, 0);
        QString code;
        if (biff8_) {
            if (d.size() < 5) return;
            code = unicodeString(d.substr(2), {}, true);
        } else {
            const std::size_t n = static_cast<unsigned char>(d[2]);
            code = codePageText(d.substr(3, n));
        }
        // A format that shows no date can be stored without a kind. The entry still counts,
        // because dateKindOfXf lets a format defined in the file win over the built-in one with
        // the same id.
        formatKinds_[id] = dateKindOfFormatCode(code.toStdString());
    }

    std::optional<DateKind> dateKindOfXf(std::uint16_t xf) const {
        // An XF index outside the list means no date format, so the cell stays a plain number.
        if (xf >= xfFormats_.size()) return std::nullopt;
        const std::uint16_t id = xfFormats_[xf];
        const auto custom = formatKinds_.find(id);
        if (custom != formatKinds_.end()) return custom->second;
        return dateKindOfBuiltInFormat(id);
    }

    // Needs codePage_ to be set already; without a CODEPAGE record it is 1252.
    QString codePageText(std::string_view bytes) const {
        if (codePage_ == 936) return QString::fromStdString(os::gbkToUtf8(bytes));
        if (codePage_ == 65001) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return textInCodePage(bytes, codePage_);
    }

    // A BIFF8 string: its length in characters (16 or 8 bits), a flags byte, then the characters, 8-bit (Latin-1) or
    // UTF-16; a string cut by the record end goes on in the CONTINUE records given, each of which starts with a flags
    // byte of its own.
    static QString unicodeString(std::string_view first, const std::vector<std::string_view>& continues, bool sixteenBitLength) {
        const std::size_t lengthBytes = sixteenBitLength ? 2 : 1;
        if (first.size() < lengthBytes + 1) return {};
        std::size_t remaining = sixteenBitLength ? u16(first, 0) : static_cast<unsigned char>(first[0]);
        QString out;
        out.reserve(static_cast<qsizetype>(std::min<std::size_t>(remaining, 32767)));
        std::string_view seg = first.substr(lengthBytes);
        std::size_t next = 0;
        while (remaining > 0 && !seg.empty()) {
            const bool wide = (static_cast<unsigned char>(seg[0]) & 0x01) != 0;
            seg.remove_prefix(1);
            const std::size_t width = wide ? 2 : 1;
            const std::size_t take = std::min(remaining, seg.size() / width);
            for (std::size_t i = 0; i < take; ++i) out.append(QChar(wide ? u16(seg, 2 * i) : static_cast<unsigned char>(seg[i])));
            remaining -= take;
            if (remaining == 0 || next >= continues.size()) break;
            // The next pass takes the first byte of this segment as its flags, so width may
            // change; an empty segment ends the string.
            seg = continues[next++];
        }
        return out;
    }

    // A text cell's string: BIFF8 a string with a 16-bit count of characters; BIFF5 a 16-bit count of bytes in the
    // workbook's code page. Formatting runs after it (RSTRING) are left out.
    QString cellText(std::string_view d) const {
        if (d.size() < 2) return {};
        if (biff8_) return unicodeString(d, {}, true);
        return codePageText(d.substr(2, std::min<std::size_t>(u16(d, 0), d.size() - 2)));
    }

    // The start must be the offset of a BOF record, which decideSheets has checked. The number of
    // cells the sheet declares is added to declaredCells for the limit in run.
    BiffSheet readSheet(std::size_t start, std::uint64_t& declaredCells) {
        BiffSheet sheet;
        std::uint64_t declared = 0;
        bool hasDimension = false;
        std::uint32_t maxRow = 0;
        std::uint32_t maxColumn = 0;
        bool anyCell = false;
        int depth = 0;
        std::size_t at = start;
        // The formula cell waiting for its STRING record (row 0: none).
        int pendingRow = 0;
        int pendingColumn = 0;
        std::vector<std::string_view> continues;

        while (true) {
            const auto r = recordAt(at);
            if (!r) damaged(QStringLiteral("工作表没有结束"));
            at = r->end;
            // The sheet's own BOF brings depth to 1 and an embedded chart's to 2. Records at 2 or
            // deeper are skipped up to the matching EOF, so a chart's EOF does not end the sheet
            // and its numbers do not become cells.
            if (r->type == kBof) ++depth;
            if (depth > 1) {  // an embedded chart
                if (r->type == kEof) --depth;
                continue;
            }
            if (r->type == kEof) break;

            const std::string_view d = r->data;
            switch (r->type) {
                case kDimension:
                    hasDimension = true;
                    // The record holds the last row and column plus one, so the product is the
                    // declared area: 100 rows by 5 columns make 500. Row numbers are 32 bits wide
                    // in BIFF8 and 16 bits in BIFF5, hence the different offsets.
                    if (biff8_ && d.size() >= 14) declared += static_cast<std::uint64_t>(u32(d, 4)) * u16(d, 10);
                    else if (d.size() >= 8) declared += static_cast<std::uint64_t>(u16(d, 2)) * u16(d, 6);
                    break;
                case kFormula:
                case kLabelSst:
                case kLabel:
                case kRString:
                case kNumber:
                case kRk:
                case kBoolErr:
                case kBlank:
                case kMulRk:
                case kMulBlank:
                    // The six bytes are row, column and XF. The check also keeps d.size() - 2 and
                    // d.substr(6) below valid for every cell record.
                    if (d.size() < 6) damaged(QStringLiteral("单元格记录无效"));
                    anyCell = true;
                    maxRow = std::max<std::uint32_t>(maxRow, u16(d, 0));
                    maxColumn = std::max<std::uint32_t>(maxColumn,
                                                        (r->type == kMulRk || r->type == kMulBlank) ? u16(d, d.size() - 2) : u16(d, 2));
                    break;
                default:
                    break;
            }

            // A shared formula, array, table or CONTINUE record may stand between a formula and
            // its STRING. Another kind of record means no STRING is coming, and the waiting cell
            // is dropped so that a later text cannot land in it.
            if (r->type != kString && r->type != kSharedFormula && r->type != kArray && r->type != kTable && r->type != kContinue &&
                r->type != kFormula)
                pendingRow = 0;

            // The file counts rows and columns from 0, the cells from 1. That leaves row 0 free to
            // mean that no formula is waiting.
            const int row = d.size() >= 4 ? u16(d, 0) + 1 : 0;
            const int column = d.size() >= 4 ? u16(d, 2) + 1 : 0;
            switch (r->type) {
                case kNumber:
                    if (d.size() >= 14) addCell(sheet, row, column, numberCell(f64(d, 6), u16(d, 4)));
                    break;
                case kRk:
                    if (d.size() >= 10) addCell(sheet, row, column, numberCell(rkValue(u32(d, 6)), u16(d, 4)));
                    break;
                case kMulRk:
                    // After the row and the first column come six-byte pairs of XF and RK value,
                    // then the last column in two bytes, which the - 2 leaves out. A record of 24
                    // bytes holds three cells, k = 0 to 2.
                    for (std::size_t k = 0; 4 + 6 * k + 6 <= d.size() - 2; ++k)
                        addCell(sheet, row, column + static_cast<int>(k), numberCell(rkValue(u32(d, 6 + 6 * k)), u16(d, 4 + 6 * k)));
                    break;
                case kLabelSst:
                    if (d.size() >= 10) {
                        const std::uint32_t index = u32(d, 6);
                        if (index >= sharedStrings_.size())
                            damaged(QStringLiteral("单元格引用的共享字符串%1不存在（共有%2个）").arg(index).arg(sharedStrings_.size()));
                        addCell(sheet, row, column, Cell::text(sharedStrings_[index]));
                    }
                    break;
                case kLabel:
                case kRString:
                    addCell(sheet, row, column, Cell::text(cellText(d.substr(6))));
                    break;
                case kFormula:
                    if (d.size() < 14) break;
                    pendingRow = 0;
                    // The result takes bytes 6 to 13. With 0xFFFF in its top two bytes it is no
                    // number: byte 6 then tells the kind and byte 8 holds the boolean or error
                    // code.
                    if (u16(d, 12) == 0xFFFF) {
                        switch (static_cast<unsigned char>(d[6])) {
                            case 0:
                                // The text itself follows in a STRING record, which carries no
                                // position of its own, so the place is kept until then.
                                pendingRow = row;
                                pendingColumn = column;
                                break;
                            case 1:
                                addCell(sheet, row, column, Cell::boolean(d[8] != 0));
                                break;
                            case 2:
                                addCell(sheet, row, column, Cell::error(errorCode(static_cast<std::uint8_t>(d[8]))));
                                break;
                            default:  // an empty text
                                break;
                        }
                    } else {
                        addCell(sheet, row, column, numberCell(f64(d, 6), u16(d, 4)));
                    }
                    break;
                case kString:
                    if (pendingRow > 0) {
                        continues.clear();
                        // Looks ahead without moving at. The main loop meets these CONTINUE
                        // records again and passes over them.
                        for (std::size_t c = at;;) {  // the CONTINUE records right after it
                            const auto more = recordAt(c);
                            if (!more || more->type != kContinue) break;
                            continues.push_back(more->data);
                            c = more->end;
                        }
                        QString text;
                        if (biff8_) {
                            text = unicodeString(d, continues, true);
                        } else if (d.size() >= 2) {
                            text = codePageText(d.substr(2, std::min<std::size_t>(u16(d, 0), d.size() - 2)));
                        }
                        addCell(sheet, pendingRow, pendingColumn, Cell::text(text));
                        pendingRow = 0;
                    }
                    break;
                case kBoolErr:
                    if (d.size() >= 8) {
                        // Byte 7 tells an error code from a boolean; byte 6 holds the value for
                        // both.
                        if (d[7] != 0) addCell(sheet, row, column, Cell::error(errorCode(static_cast<std::uint8_t>(d[6]))));
                        else addCell(sheet, row, column, Cell::boolean(d[6] != 0));
                    }
                    break;
                default:
                    break;
            }
        }
        // Without a DIMENSION record the area is taken from the furthest cell seen, blanks
        // included: a last row of 9 and column of 2, counted from 0, make 10 * 3 = 30.
        if (!hasDimension && anyCell) declared = (static_cast<std::uint64_t>(maxRow) + 1) * (maxColumn + 1);
        declaredCells += declared;
        return sheet;
    }

    // A number becomes a date only through its format. When the format is none, or dateCell gives
    // no cell, the value is kept as a number.
    Cell numberCell(double value, std::uint16_t xf) const {
        if (const auto kind = dateKindOfXf(xf)) {
            if (auto cell = dateCell(value, *kind, date1904_)) return std::move(*cell);
        }
        return Cell::number(value);
    }

    void addCell(BiffSheet& sheet, int row, int column, Cell cell) {
        // Tested before the cell is added, so a sheet holds at most maxCells cells. Blank records
        // never get here and do not count.
        if (static_cast<std::int64_t>(sheet.cells.size()) >= limits_.maxCells)
            throwTooLarge(fileName_, QStringLiteral("一个工作表超过%1个单元格").arg(limits_.maxCells));
        sheet.cells.push_back({row, column, std::move(cell)});
    }

    std::string_view stream_;
    // The limits and the file name are held by reference and the stream as a view, so all three
    // must outlive the parser.
    const ReadLimits& limits_;
    const QString& fileName_;
    bool biff8_ = true;
    std::uint16_t maxRecordSize_ = 8224;
    bool date1904_ = false;
    std::uint16_t codePage_ = 1252;
    std::vector<std::uint16_t> xfFormats_;
    // Keyed by format id; an entry without a kind is a format that shows no date.
    std::map<std::uint16_t, std::optional<DateKind>> formatKinds_;
    std::vector<SheetEntry> sheets_;
    std::vector<QString> sharedStrings_;
};

}  // namespace

// The parser exists only for this one expression, so what it refers to need only last for the
// call.
BiffWorkbook readBiff(std::string_view stream, const ReadLimits& limits, const QString& fileName) {
    return Parser(stream, limits, fileName).run();
}

}  // namespace veltrane::spreadsheet::detail
