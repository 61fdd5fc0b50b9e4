#include "biff.h"

#include "messages.h"
#include "number_format.h"

#include <veltrane/os/gbk.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace veltrane::spreadsheet::detail {

namespace {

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

enum : std::uint16_t { kGlobals = 0x0005, kWorksheet = 0x0010 };

std::uint16_t u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t u32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(u16(s, at)) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

double f64(std::string_view s, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(s[at + i]);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK value: a 30-bit integer or the top 30 bits of a double, perhaps divided by 100.
double rkValue(std::uint32_t rk) {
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
        default:
            return QStringLiteral("#N/A");
    }
}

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

    BiffWorkbook run() {
        readGlobals();
        BiffWorkbook result;
        result.date1904 = date1904_;
        // The globals, with only the worksheets' entries, then the worksheets in order.
        std::vector<std::size_t> sheetOffsetFields;
        for (const Record& r : globals_) {
            if (r.type == kBoundSheet) {
                const auto it = std::find_if(sheets_.begin(), sheets_.end(),
                                             [&](const SheetEntry& s) { return s.recordOffset == r.offset; });
                if (it == sheets_.end() || !it->kept) continue;
                sheetOffsetFields.push_back(result.stream.size() + 4);
            }
            result.stream.append(stream_.substr(r.offset, r.end - r.offset));
        }
        std::size_t field = 0;
        std::uint64_t declaredCells = 0;
        for (const SheetEntry& s : sheets_) {
            if (!s.kept) continue;
            put32(result.stream, sheetOffsetFields[field++], static_cast<std::uint32_t>(result.stream.size()));
            result.sheets.push_back(copySheet(s.streamOffset, result.stream, declaredCells));
            if (result.stream.size() > stream_.size()) damaged(QStringLiteral("工作表相互重叠"));
        }
        if (declaredCells > static_cast<std::uint64_t>(limits_.maxDeclaredXlsCells))
            throwTooLarge(fileName_,
                          QStringLiteral("工作表共声明了%1个单元格，超过%2个").arg(declaredCells).arg(limits_.maxDeclaredXlsCells));
        return result;
    }

private:
    struct SheetEntry {
        std::size_t recordOffset = 0;  // of the BOUNDSHEET record
        std::uint32_t streamOffset = 0;
        bool kept = false;
    };

    [[noreturn]] void damaged(const QString& detail) const { throwDamaged(fileName_, detail); }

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
            maxRecordSize_ = 2080;
        } else {
            throw SpreadsheetError(
                ErrorKind::NotSpreadsheet,
                QStringLiteral("%1是Excel 5.0以前的旧格式，无法导入；请另存为.xls或.xlsx后再导入。").arg(shownName(fileName_)));
        }
        if (u16(first->data, 2) != kGlobals) damaged(QStringLiteral("缺少工作簿全局信息"));

        std::size_t at = 0;
        while (true) {
            const auto r = recordAt(at);
            if (!r) damaged(QStringLiteral("工作簿全局信息没有结束"));
            globals_.push_back(*r);
            at = r->end;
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
                    if (r->data.size() >= 2) codePage_ = u16(r->data, 0);
                    break;
                case kXf:
                    if (r->data.size() >= 4) xfFormats_.push_back(u16(r->data, 2));
                    break;
                case kFormat:
                    readFormat(r->data);
                    break;
                case kBoundSheet:
                    if (r->data.size() < 6) damaged(QStringLiteral("工作表目录无效"));
                    sheets_.push_back({r->offset, u32(r->data, 0), r->data[5] == 0});
                    break;
                default:
                    break;
            }
        }
    }

    // Keeps the worksheets whose substream begins where the directory says; chart, macro and module sheets go.
    void decideSheets() {
        std::size_t kept = 0;
        std::set<std::uint32_t> offsets;
        for (SheetEntry& s : sheets_) {
            if (!s.kept) continue;
            const auto r = recordAt(s.streamOffset);
            s.kept = r && r->type == kBof && r->data.size() >= 4 && u16(r->data, 2) == kWorksheet && offsets.insert(s.streamOffset).second;
            if (s.kept) ++kept;
        }
        if (kept > 0xFFFF) damaged(QStringLiteral("工作表过多"));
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
        formatKinds_[id] = dateKindOfFormatCode(code.toStdString());
    }

    std::optional<DateKind> dateKindOfXf(std::uint16_t xf) const {
        if (xf >= xfFormats_.size()) return std::nullopt;
        const std::uint16_t id = xfFormats_[xf];
        const auto custom = formatKinds_.find(id);
        if (custom != formatKinds_.end()) return custom->second;
        return dateKindOfBuiltInFormat(id);
    }

    QString codePageText(std::string_view bytes) const {
        if (codePage_ == 936) return QString::fromStdString(os::gbkToUtf8(bytes));
        if (codePage_ == 65001) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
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
            seg = continues[next++];
        }
        return out;
    }

    BiffSheet copySheet(std::size_t start, std::string& out, std::uint64_t& declaredCells) {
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
            if (r->type == kBof) ++depth;
            if (depth > 1) {  // an embedded chart
                if (r->type == kEof) --depth;
                continue;
            }
            const std::size_t copied = out.size() + 4;  // where the record's data starts in `out`
            out.append(stream_.substr(r->offset, r->end - r->offset));
            if (r->type == kEof) break;

            const std::string_view d = r->data;
            // Number cells: the dates among them are read here; freexl gets every one as a plain number, through an XF it
            // does not have (its own date conversion counts days one by one and misses the leap rule of whole centuries).
            if (r->type == kNumber && d.size() >= 14) {
                takeNumber(sheet, out, copied, d, 0, u16(d, 2), f64(d, 6));
            } else if (r->type == kRk && d.size() >= 10) {
                takeNumber(sheet, out, copied, d, 0, u16(d, 2), rkValue(u32(d, 6)));
            } else if (r->type == kMulRk && d.size() >= 6) {
                for (std::size_t k = 0; 4 + 6 * k + 6 <= d.size() - 2; ++k)
                    takeNumber(sheet, out, copied, d, 6 * k, u16(d, 2) + k, rkValue(u32(d, 6 + 6 * k)));
            }
            switch (r->type) {
                case kDimension:
                    hasDimension = true;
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
                    if (d.size() < 6) damaged(QStringLiteral("单元格记录无效"));
                    anyCell = true;
                    maxRow = std::max<std::uint32_t>(maxRow, u16(d, 0));
                    maxColumn = std::max<std::uint32_t>(maxColumn,
                                                        (r->type == kMulRk || r->type == kMulBlank) ? u16(d, d.size() - 2) : u16(d, 2));
                    break;
                default:
                    break;
            }

            if (r->type != kString && r->type != kSharedFormula && r->type != kArray && r->type != kTable && r->type != kContinue &&
                r->type != kFormula)
                pendingRow = 0;

            if (r->type == kFormula && d.size() >= 14) {
                pendingRow = 0;
                const int row = u16(d, 0) + 1;
                const int column = u16(d, 2) + 1;
                const std::uint16_t xf = u16(d, 4);
                if (u16(d, 12) == 0xFFFF) {
                    switch (static_cast<unsigned char>(d[6])) {
                        case 0:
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
                    addCell(sheet, row, column, numberCell(f64(d, 6), xf));
                }
            } else if (r->type == kString && pendingRow > 0) {
                continues.clear();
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
            } else if (r->type == kBoolErr && d.size() >= 8) {
                const int row = u16(d, 0) + 1;
                const int column = u16(d, 2) + 1;
                if (d[7] != 0) addCell(sheet, row, column, Cell::error(errorCode(static_cast<std::uint8_t>(d[6]))));
                else addCell(sheet, row, column, Cell::boolean(d[6] != 0));
            }
        }
        if (!hasDimension && anyCell) declared = (static_cast<std::uint64_t>(maxRow) + 1) * (maxColumn + 1);
        declaredCells += declared;
        return sheet;
    }

    // One number cell of a NUMBER, RK or MULRK record (its XF at `xfAt` + 4 in the data): a date cell when its format is
    // one; the copy in `out` gets an XF freexl does not have.
    void takeNumber(BiffSheet& sheet, std::string& out, std::size_t copied, std::string_view d, std::size_t xfAt, std::size_t column,
                    double value) {
        const std::uint16_t xf = u16(d, 4 + xfAt);
        out[copied + 4 + xfAt] = '\xFF';
        out[copied + 5 + xfAt] = '\xFF';
        if (dateKindOfXf(xf)) addCell(sheet, u16(d, 0) + 1, static_cast<int>(column) + 1, numberCell(value, xf));
    }

    Cell numberCell(double value, std::uint16_t xf) const {
        if (const auto kind = dateKindOfXf(xf)) {
            if (const auto ole = serialToOleDate(value, date1904_)) return Cell::date(*ole, *kind);
        }
        return Cell::number(value);
    }

    void addCell(BiffSheet& sheet, int row, int column, Cell cell) {
        if (static_cast<std::int64_t>(sheet.cells.size()) >= limits_.maxCells)
            throwTooLarge(fileName_, QStringLiteral("一个工作表超过%1个单元格").arg(limits_.maxCells));
        sheet.cells.push_back({row, column, std::move(cell)});
    }

    std::string_view stream_;
    const ReadLimits& limits_;
    const QString& fileName_;
    bool biff8_ = true;
    std::uint16_t maxRecordSize_ = 8224;
    bool date1904_ = false;
    std::uint16_t codePage_ = 1252;
    std::vector<std::uint16_t> xfFormats_;
    std::map<std::uint16_t, std::optional<DateKind>> formatKinds_;
    std::vector<Record> globals_;
    std::vector<SheetEntry> sheets_;
};

}  // namespace

BiffWorkbook readBiff(std::string_view stream, const ReadLimits& limits, const QString& fileName) {
    return Parser(stream, limits, fileName).run();
}

}  // namespace veltrane::spreadsheet::detail
