// .xlsx: a zip archive (libzip) of XML parts (pugixml). The package relationships lead to the workbook part, the
// workbook's relationships to its worksheets, shared strings and styles. Nothing is allocated from a size the file
// declares (the <dimension> of a sheet, the count of shared strings; a part's unpacked size only as far as its
// compressed bytes can unpack to): only from what is really there, and within ReadLimits.

#include "libraries.h"
#include "messages.h"
#include "number_format.h"
#include "readers.h"

#include <QUrl>

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::spreadsheet::detail {

namespace {

constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;
constexpr zip_uint64_t kMaxDeflateRatio = 1032;  // deflate cannot unpack one byte to more than this
constexpr unsigned kXmlOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Element and attribute names without their namespace prefix: writers differ in the prefixes they use.
std::string_view localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool is(const pugi::xml_node& node, std::string_view name) { return localName(node.name()) == name; }

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && is(c, name)) return c;
    return {};
}

// An attribute by local name; `prefixed` asks for one in some namespace (the relationship id "r:id").
const char* attribute(const pugi::xml_node& node, std::string_view name, bool prefixed = false) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if ((std::strchr(n, ':') != nullptr) == prefixed && localName(n) == name) return a.value();
    }
    return nullptr;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isTrue(const char* v) { return v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0); }

// Part names: relative to the folder of the part that names them, or absolute from the package root.
std::string resolvePart(const std::string& base, std::string_view target) {
    std::string path = QUrl::fromPercentEncoding(QByteArray(target.data(), static_cast<qsizetype>(target.size()))).toStdString();
    if (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    } else {
        const auto slash = base.rfind('/');
        path = (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string relationshipsOf(const std::string& part) {
    const auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// "_xHHHH_" stands for a character XML cannot carry (such as a carriage return); "_x005F_" for the underscore.
QString unescapeText(const char* utf8) {
    QString text = QString::fromUtf8(utf8);
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

// The text of a shared string or an inline string: plain, or the runs of rich text; phonetic runs are left out.
QString stringItemText(const pugi::xml_node& item) {
    if (const pugi::xml_node t = child(item, "t"); t && !child(item, "r")) return unescapeText(t.child_value());
    QString out;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (is(c, "t")) {
            out += unescapeText(c.child_value());
        } else if (is(c, "r")) {
            if (const pugi::xml_node t = child(c, "t")) out += unescapeText(t.child_value());
        }
    }
    return out;
}

// "B12" to row 12, column 2; nothing for a reference outside the sheet.
std::optional<std::pair<int, int>> parseCellReference(std::string_view ref) {
    std::size_t i = 0;
    int column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        column = column * 26 + (ref[i] - 'A' + 1);
        if (column > kMaxColumn) return std::nullopt;
        ++i;
    }
    if (i == 0 || i == ref.size()) return std::nullopt;
    int row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return std::nullopt;
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxRow) return std::nullopt;
    }
    if (row == 0) return std::nullopt;
    return std::make_pair(row, column);
}

QString columnName(int column) {
    QString name;
    for (; column > 0; column = (column - 1) / 26) name.prepend(QChar('A' + (column - 1) % 26));
    return name;
}

std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A number format's id (an unsigned int in the file); one that is no such number is no id at all.
std::optional<int> parseFormatId(std::string_view text) {
    const auto n = parseNumber(text);
    if (!n || *n < 0 || *n > std::numeric_limits<int>::max() || *n != std::trunc(*n)) return std::nullopt;
    return static_cast<int>(*n);
}

struct ZipCloser {
    void operator()(zip_t* z) const { LIBZIP(zip_discard)(z); }
};

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { LIBZIP(zip_fclose)(f); }
};

// The attributes of a <c> element (attributes carry no prefix in a worksheet).
struct CellAttributes {
    const char* reference = nullptr;
    const char* type = nullptr;
    const char* style = nullptr;
};

struct SheetRef {
    QString name;
    std::string part;
};

class XlsxReader final : public Workbook::Reader {
public:
    XlsxReader(QByteArray data, QString fileName, const ReadLimits& limits)
        : data_(std::move(data)), fileName_(std::move(fileName)), limits_(limits) {
        openArchive();
        readWorkbook();
    }

    FileFormat format() const override { return FileFormat::Xlsx; }
    const QStringList& sheetNames() const override { return names_; }
    bool dateSystem1904() const override { return date1904_; }

    Sheet readSheet(int index) const override {
        const SheetRef& ref = sheets_[index];
        std::string buffer;
        if (!readPart(ref.part, buffer))
            throwDamaged(fileName_, QStringLiteral("工作表“%1”的内容（%2）缺失").arg(ref.name, QString::fromStdString(ref.part)));
        pugi::xml_document doc;
        parseXml(doc, buffer, ref.part);
        const pugi::xml_node worksheet = doc.document_element();
        if (!is(worksheet, "worksheet")) throwDamaged(fileName_, QStringLiteral("工作表“%1”不是工作表").arg(ref.name));

        std::vector<CellEntry> cells;
        int rowNumber = 0;
        for (pugi::xml_node row = child(child(worksheet, "sheetData"), "row"); row; row = row.next_sibling()) {
            if (!is(row, "row")) continue;
            if (const char* r = attribute(row, "r")) {
                const auto n = parseNumber(r);
                if (!n || *n < 1 || *n > kMaxRow || *n != static_cast<int>(*n))
                    throwDamaged(fileName_, QStringLiteral("工作表“%1”的行号“%2”无效").arg(ref.name, QString::fromUtf8(r)));
                rowNumber = static_cast<int>(*n);
            } else {
                if (++rowNumber > kMaxRow) throwDamaged(fileName_, QStringLiteral("工作表“%1”的行数超出上限").arg(ref.name));
            }
            int columnNumber = 0;
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || !is(c, "c")) continue;
                CellAttributes a;
                for (pugi::xml_attribute at = c.first_attribute(); at; at = at.next_attribute()) {
                    const std::string_view n = at.name();
                    if (n == "r") a.reference = at.value();
                    else if (n == "t") a.type = at.value();
                    else if (n == "s") a.style = at.value();
                }
                int cellRow = rowNumber;
                if (a.reference != nullptr) {
                    const auto pos = parseCellReference(a.reference);
                    if (!pos)
                        throwDamaged(fileName_,
                                     QStringLiteral("工作表“%1”的单元格位置“%2”无效").arg(ref.name, QString::fromUtf8(a.reference)));
                    cellRow = pos->first;
                    columnNumber = pos->second;
                } else if (++columnNumber > kMaxColumn) {
                    throwDamaged(fileName_, QStringLiteral("工作表“%1”第%2行的列数超出上限").arg(ref.name).arg(rowNumber));
                }
                Cell cell = readCell(c, a, ref.name, cellRow, columnNumber);
                if (cell.isEmpty()) continue;
                if (static_cast<std::int64_t>(cells.size()) >= limits_.maxCells)
                    throwTooLarge(fileName_, QStringLiteral("工作表“%1”超过%2个单元格").arg(ref.name).arg(limits_.maxCells));
                cells.push_back({cellRow, columnNumber, std::move(cell)});
            }
        }
        return Sheet(ref.name, std::move(cells));
    }

private:
    [[noreturn]] void damaged(const QString& detail) const { throwDamaged(fileName_, detail); }

    void openArchive() {
        requireLibrary(zipLibrary(), fileName_);
        zip_error_t error;
        LIBZIP(zip_error_init)(&error);
        zip_source_t* source = LIBZIP(zip_source_buffer_create)(data_.constData(), static_cast<zip_uint64_t>(data_.size()), 0, &error);
        if (source == nullptr) {
            LIBZIP(zip_error_fini)(&error);
            damaged(QStringLiteral("压缩包无法打开"));
        }
        zip_t* archive = LIBZIP(zip_open_from_source)(source, ZIP_RDONLY, &error);
        if (archive == nullptr) {
            LIBZIP(zip_source_free)(source);
            const QString reason = QString::fromUtf8(LIBZIP(zip_error_strerror)(&error));
            LIBZIP(zip_error_fini)(&error);
            damaged(QStringLiteral("压缩包结构无效（%1）").arg(reason));
        }
        LIBZIP(zip_error_fini)(&error);
        zip_.reset(archive);
    }

    // The unpacked part; false when the archive has no such part.
    bool readPart(const std::string& name, std::string& out) const {
        const zip_int64_t index = LIBZIP(zip_name_locate)(zip_.get(), name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return false;
        zip_stat_t st;
        LIBZIP(zip_stat_init)(&st);
        if (LIBZIP(zip_stat_index)(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > static_cast<zip_uint64_t>(limits_.maxPartBytes))
            partTooLarge(name);
        std::unique_ptr<zip_file_t, ZipFileCloser> file(LIBZIP(zip_fopen_index)(zip_.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            damaged(QStringLiteral("部件%1无法解压（%2）")
                        .arg(QString::fromStdString(name), QString::fromUtf8(LIBZIP(zip_strerror)(zip_.get()))));
        out.clear();
        // Room for what the part says it unpacks to, but never more than its compressed bytes can unpack to.
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE))
            out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, st.comp_size * kMaxDeflateRatio + 1024)));
        char chunk[65536];
        while (true) {
            const zip_int64_t n = LIBZIP(zip_fread)(file.get(), chunk, sizeof chunk);
            if (n < 0)
                damaged(QStringLiteral("部件%1无法解压（%2）")
                            .arg(QString::fromStdString(name), QString::fromUtf8(LIBZIP(zip_file_strerror)(file.get()))));
            if (n == 0) break;
            if (static_cast<std::int64_t>(out.size()) + n > limits_.maxPartBytes) partTooLarge(name);
            out.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    [[noreturn]] void partTooLarge(const std::string& name) const {
        throwTooLarge(fileName_, QStringLiteral("部件%1解压后超过%2字节").arg(QString::fromStdString(name)).arg(limits_.maxPartBytes));
    }

    void parseXml(pugi::xml_document& doc, std::string& buffer, const std::string& name) const {
        const pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.data(), buffer.size(), kXmlOptions, pugi::encoding_auto);
        if (!result)
            damaged(QStringLiteral("部件%1不是有效的XML（%2，位置%3）")
                        .arg(QString::fromStdString(name), QString::fromUtf8(result.description()))
                        .arg(result.offset));
    }

    struct Relationship {
        std::string type;
        std::string target;  // resolved part name
    };

    std::map<std::string, Relationship> relationships(const std::string& part) const {
        std::map<std::string, Relationship> out;
        const std::string name = relationshipsOf(part);
        std::string buffer;
        if (!readPart(name, buffer)) return out;
        pugi::xml_document doc;
        parseXml(doc, buffer, name);
        for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
            if (!is(r, "Relationship")) continue;
            const char* id = attribute(r, "Id");
            const char* type = attribute(r, "Type");
            const char* target = attribute(r, "Target");
            const char* mode = attribute(r, "TargetMode");
            if (!id || !type || !target || (mode && std::strcmp(mode, "External") == 0)) continue;
            out[id] = {type, resolvePart(part, target)};
        }
        return out;
    }

    void readWorkbook() {
        std::string workbookPart;
        for (const auto& [id, rel] : relationships("")) {
            if (endsWith(rel.type, "/officeDocument")) workbookPart = rel.target;
        }
        if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
        std::string buffer;
        if (!readPart(workbookPart, buffer)) throwNoWorkbook(fileName_);
        pugi::xml_document doc;
        parseXml(doc, buffer, workbookPart);
        const pugi::xml_node workbook = doc.document_element();
        if (!is(workbook, "workbook")) throwNoWorkbook(fileName_);
        date1904_ = isTrue(attribute(child(workbook, "workbookPr"), "date1904"));

        const auto rels = relationships(workbookPart);
        for (pugi::xml_node s = child(child(workbook, "sheets"), "sheet"); s; s = s.next_sibling()) {
            if (!is(s, "sheet")) continue;
            const char* name = attribute(s, "name");
            const char* id = attribute(s, "id", true);
            const auto rel = id ? rels.find(id) : rels.end();
            if (!name || rel == rels.end())
                damaged(QStringLiteral("工作表“%1”在工作簿中没有对应的内容").arg(QString::fromUtf8(name ? name : "")));
            if (!endsWith(rel->second.type, "/worksheet")) continue;  // chart and dialog sheets
            names_.push_back(unescapeText(name));
            sheets_.push_back({names_.back(), rel->second.target});
        }

        for (const auto& [id, rel] : rels) {
            if (endsWith(rel.type, "/sharedStrings")) readSharedStrings(rel.target);
            if (endsWith(rel.type, "/styles")) readStyles(rel.target);
        }
    }

    void readSharedStrings(const std::string& part) {
        std::string buffer;
        if (!readPart(part, buffer)) return;
        pugi::xml_document doc;
        parseXml(doc, buffer, part);
        for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
            if (!is(si, "si")) continue;
            if (static_cast<std::int64_t>(sharedStrings_.size()) >= limits_.maxCells)
                throwTooLarge(fileName_, QStringLiteral("共享字符串超过%1个").arg(limits_.maxCells));
            sharedStrings_.push_back(stringItemText(si));
        }
    }

    void readStyles(const std::string& part) {
        std::string buffer;
        if (!readPart(part, buffer)) return;
        pugi::xml_document doc;
        parseXml(doc, buffer, part);
        const pugi::xml_node styleSheet = doc.document_element();
        std::map<int, std::optional<DateKind>> custom;
        for (pugi::xml_node f = child(child(styleSheet, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
            const char* id = attribute(f, "numFmtId");
            const char* code = attribute(f, "formatCode");
            if (!is(f, "numFmt") || !id || !code) continue;
            if (const auto n = parseFormatId(id)) custom[*n] = dateKindOfFormatCode(code);
        }
        for (pugi::xml_node xf = child(child(styleSheet, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
            if (!is(xf, "xf")) continue;
            std::optional<DateKind> kind;
            if (const char* id = attribute(xf, "numFmtId")) {
                if (const auto n = parseFormatId(id)) {
                    const auto it = custom.find(*n);
                    kind = it != custom.end() ? it->second : dateKindOfBuiltInFormat(*n);
                }
            }
            styleDateKinds_.push_back(kind);
        }
    }

    Cell readCell(const pugi::xml_node& c, const CellAttributes& a, const QString& sheetName, int row, int column) const {
        const std::string_view t = a.type ? a.type : "n";
        const pugi::xml_node v = child(c, "v");
        const auto where = [&] { return QStringLiteral("工作表“%1”的单元格%2%3").arg(sheetName, columnName(column)).arg(row); };

        if (t == "inlineStr") {
            const pugi::xml_node is = child(c, "is");
            return is ? Cell::text(stringItemText(is)) : Cell::text(unescapeText(v.child_value()));
        }
        if (!v) return {};  // a formatted cell, or a formula never calculated
        const char* value = v.child_value();
        if (t == "s") {
            const auto index = parseNumber(value);
            if (!index || *index < 0 || *index >= static_cast<double>(sharedStrings_.size()) || *index != static_cast<std::size_t>(*index))
                damaged(QStringLiteral("%1引用的共享字符串“%2”不存在（共有%3个）")
                            .arg(where(), QString::fromUtf8(value))
                            .arg(sharedStrings_.size()));
            return Cell::text(sharedStrings_[static_cast<std::size_t>(*index)]);
        }
        if (t == "str") return Cell::text(unescapeText(value));
        if (t == "b") return Cell::boolean(std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
        if (t == "e") return Cell::error(QString::fromUtf8(value));
        if (t == "d") {  // ISO 8601, written by some programs instead of a serial number
            const QString iso = QString::fromUtf8(value);
            const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
            if (!dt.isValid()) {
                // A time of day alone ("12:30:00", or "T12:30:00" as ISO 8601 also writes it).
                const QTime time = QTime::fromString(iso.startsWith(u'T') ? iso.mid(1) : iso, Qt::ISODateWithMs);
                if (!time.isValid()) damaged(QStringLiteral("%1的日期“%2”无效").arg(where(), iso));
                return Cell::date(time.msecsSinceStartOfDay() / 86400000.0, DateKind::Time);
            }
            const bool hasTime = dt.time() != QTime(0, 0);
            return Cell::date(dateTimeToOleDate(dt), hasTime ? DateKind::DateTime : DateKind::Date);
        }
        if (t != "n") return Cell::text(unescapeText(value));
        const auto number = parseNumber(value);
        if (!number) {
            if (*value == '\0') return {};
            damaged(QStringLiteral("%1的数值“%2”无效").arg(where(), QString::fromUtf8(value)));
        }
        if (a.style != nullptr) {
            const auto style = parseNumber(a.style);
            if (style && *style >= 0 && *style < static_cast<double>(styleDateKinds_.size())) {
                if (const auto kind = styleDateKinds_[static_cast<std::size_t>(*style)]) {
                    if (auto cell = dateCell(*number, *kind, date1904_)) return std::move(*cell);
                }
            }
        }
        return Cell::number(*number);
    }

    QByteArray data_;  // the archive reads from it
    QString fileName_;
    ReadLimits limits_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    bool date1904_ = false;
    QStringList names_;
    std::vector<SheetRef> sheets_;
    std::vector<QString> sharedStrings_;
    std::vector<std::optional<DateKind>> styleDateKinds_;
};

}  // namespace

std::shared_ptr<Workbook::Reader> openXlsx(const QByteArray& data, const QString& fileName, const ReadLimits& limits) {
    return std::make_shared<XlsxReader>(data, fileName, limits);
}

}  // namespace veltrane::spreadsheet::detail
