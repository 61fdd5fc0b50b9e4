/*
 * Builds .xlsx and .xls files from small descriptions, so that tests can control single XML parts
 * and records. For .xlsx, buildParts produces a map from part name to XML, the form that makeZip
 * packs into an archive. For .xls, the record makers return type and data without a header; stream
 * puts the records of each worksheet behind the workbook-wide ones and adds the headers, and file
 * wraps the result in a compound file. Numbers in the .xls part are written low byte first, and
 * rows and columns count from 0 there.
 */
#include "test_files.h"

#include "compound_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace veltrane::spreadsheet::testing {

// The archive goes through a file in a temporary directory that is deleted on return; the caller
// gets the bytes.
QByteArray makeZip(const std::map<std::string, std::string>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : entries) {
        // An entry with empty content is left out unless its name ends in a slash. The name itself
        // must not be empty.
        if (content.empty() && name.back() != '/') continue;
        // libzip copies the data when the archive is closed; keep it alive until then.
        char* copy = static_cast<char*>(std::malloc(content.size() + 1));
        // The extra byte in the allocation keeps its size above zero for an empty directory entry.
        std::memcpy(copy, content.data(), content.size());
        // The last argument hands the buffer over to libzip, which frees it, so there is no free
        // here.
        zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
        if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add failed");
    }
    // The archive is written at this point, so the file can be read back only afterwards.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Names, sheet bodies, shared strings and styles are pasted in as raw XML, so the caller must
// escape them; a test can equally pass broken XML on purpose.
std::map<std::string, std::string> XlsxBuilder::buildParts() const {
    const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const std::string relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::map<std::string, std::string> out;
    out["[Content_Types].xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
    out["_rels/.rels"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
        relType + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    std::string workbook = R"(<?xml version="1.0" encoding="UTF-8"?><workbook )" + ns + ">";
    workbook += std::string("<workbookPr date1904=\"") + (date1904 ? "1" : "0") + "\"/><sheets>";
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // One number ties a sheet together: the second sheet has sheetId 2, relationship rId2 and the
    // part worksheets/sheet2.xml. The workbook and its relationships grow side by side and are
    // stored after the loop.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relType + "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        out["xl/worksheets/sheet" + n + ".xml"] = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet )" + ns + ">" + sheets[i].body +
                                                  "</worksheet>";
    }
    workbook += "</sheets></workbook>";
    // Without strings, neither the part nor its relationship is written. The id rIdS cannot clash
    // with the numbered ids of the sheets.
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        std::string sst = R"(<?xml version="1.0" encoding="UTF-8"?><sst )" + ns + ">";
        // Cells refer to a string by its position here, from 0. The entry is the inside of an si
        // element, such as <t>a</t>.
        for (const auto& si : sharedStrings) sst += "<si>" + si + "</si>";
        out["xl/sharedStrings.xml"] = sst + "</sst>";
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/>";
        out["xl/styles.xml"] = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet )" + ns + ">" + styles + "</styleSheet>";
    }
    out["xl/workbook.xml"] = workbook;
    out["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    // Comes last so that a given part replaces the generated one of the same name. Empty content
    // makes makeZip drop that part, which gives a package with a piece missing.
    for (const auto& [name, content] : parts) out[name] = content;
    return out;
}

// 0x0203 becomes the bytes 03 02.
std::string u16le(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string u32le(std::uint32_t v) { return u16le(static_cast<std::uint16_t>(v & 0xFFFF)) + u16le(static_cast<std::uint16_t>(v >> 16)); }

std::string f64le(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);  // the tests run on little-endian machines
    return s;
}

namespace {

// The length field has 16 bits and long data is not split into continuation records, so the data
// has to fit into one record.
std::string record(std::uint16_t type, const std::string& data) {
    return u16le(type) + u16le(static_cast<std::uint16_t>(data.size())) + data;
}

// The length counts UTF-16 units, not bytes: two Chinese characters give 02 00, the flag byte and
// four bytes of text.
std::string unicode16(const std::u16string& text) {  // 16-bit length, flags 1, UTF-16LE
    std::string s = u16le(static_cast<std::uint16_t>(text.size())) + '\x01';
    for (char16_t c : text) s += u16le(c);
    return s;
}

std::u16string utf16(const std::string& utf8) {
    const QString q = QString::fromStdString(utf8);
    return q.toStdU16String();
}

std::string cellHeader(int row, int column, int xf) {
    return u16le(static_cast<std::uint16_t>(row)) + u16le(static_cast<std::uint16_t>(column)) + u16le(static_cast<std::uint16_t>(xf));
}

// The result must be exactly 8 bytes, either a double or one of the marked forms below. The token
// bytes are given with their length because a plain literal would end at its first zero byte.
std::string formula(int row, int column, int xf, const std::string& result) {
    // Result, flags, chn, then a formula of one token (an integer 0) that nothing here evaluates.
    return cellHeader(row, column, xf) + result + u16le(0) + u32le(0) + u16le(3) + std::string("\x1E\x00\x00", 3);
}

}  // namespace

BiffRecord BiffBuilder::number(int row, int column, double value, int xf) { return {0x0203, cellHeader(row, column, xf) + f64le(value)}; }

BiffRecord BiffBuilder::labelSst(int row, int column, std::uint32_t index, int xf) {
    return {0x00FD, cellHeader(row, column, xf) + u32le(index)};
}

BiffRecord BiffBuilder::formulaNumber(int row, int column, double value, int xf) {
    return {0x0006, formula(row, column, xf, f64le(value))};
}

// FF FF in the last two bytes says that the result is no double, and a first byte of 0 says that
// it is a string. The text itself is in the STRING record that has to follow, made by
// BiffBuilder::string.
BiffRecord BiffBuilder::formulaString(int row, int column) {
    return {0x0006, formula(row, column, 15, std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8))};
}

// First byte 1 marks a boolean, and the third byte holds its value.
BiffRecord BiffBuilder::formulaBoolean(int row, int column, bool value) {
    return {0x0006,
            formula(row, column, 15, std::string("\x01\x00", 2) + (value ? '\x01' : '\x00') + std::string("\x00\x00\x00\xFF\xFF", 5))};
}

// First byte 2 marks an error, with its code in the third byte.
BiffRecord BiffBuilder::formulaError(int row, int column, std::uint8_t code) {
    return {0x0006,
            formula(row, column, 15, std::string("\x02\x00", 2) + static_cast<char>(code) + std::string("\x00\x00\x00\xFF\xFF", 5))};
}

BiffRecord BiffBuilder::string(const std::u16string& text) { return {0x0207, unicode16(text)}; }

// The last byte tells whether the value before it is an error code or a boolean.
BiffRecord BiffBuilder::boolErr(int row, int column, std::uint8_t value, bool isError) {
    return {0x0205, cellHeader(row, column, 15) + static_cast<char>(value) + (isError ? '\x01' : '\x00')};
}

// Both sizes are one past the last used index, so cells in rows 0 to 6 need rows = 7.
BiffRecord BiffBuilder::dimension(std::uint32_t rows, std::uint16_t columns) {
    return {0x0200, u32le(0) + u32le(rows) + u16le(0) + u16le(columns) + u16le(0)};
}

// The value is expected in its packed 32-bit form; nothing is encoded here.
BiffRecord BiffBuilder::rk(int row, int column, std::uint32_t rk, int xf) { return {0x027E, cellHeader(row, column, xf) + u32le(rk)}; }

// Holds a run of neighbouring cells and ends with the last column: three pairs from column 2 end
// at 4. The list must not be empty, or the last column would lie before the first.
BiffRecord BiffBuilder::mulRk(int row, int firstColumn, const std::vector<std::pair<int, std::uint32_t>>& xfAndRk) {
    std::string data = u16le(static_cast<std::uint16_t>(row)) + u16le(static_cast<std::uint16_t>(firstColumn));
    for (const auto& [xf, value] : xfAndRk) data += u16le(static_cast<std::uint16_t>(xf)) + u32le(value);
    return {0x00BD, data + u16le(static_cast<std::uint16_t>(firstColumn + xfAndRk.size() - 1))};
}

// The workbook-wide records come first and must hold the position of every sheet, which is not
// known until the sheet is appended. They are therefore written with zeros and filled in later.
std::string BiffBuilder::stream() const {
    const std::string bof8 = u16le(0x0600) + u16le(0x0005) + u16le(0x0DBB) + u16le(0x07CC) + u32le(0) + u32le(0x0006);
    std::string globals = record(0x0809, bof8);
    globals += record(0x0042, u16le(1200));              // CODEPAGE: UTF-16
    globals += record(0x0022, u16le(date1904 ? 1 : 0));  // DATEMODE
    for (const auto& [id, code] : formats) globals += record(0x041E, u16le(id) + unicode16(utf16(code)));
    // A cell's xf argument is a position in this list, and the entry names the number format. The
    // zeros fill the record up to its 20 bytes.
    for (std::uint16_t fmt : xfFormats) globals += record(0x00E0, u16le(0) + u16le(fmt) + u16le(0x0001) + std::string(14, '\0'));
    for (const auto& r : extraGlobals) globals += record(r.type, r.data);
    if (!sharedStrings.empty()) {
        // The total and the unique count are the same because each string is entered as used once.
        std::string sst = u32le(static_cast<std::uint32_t>(sharedStrings.size())) + u32le(static_cast<std::uint32_t>(sharedStrings.size()));
        for (const auto& s : sharedStrings) sst += unicode16(utf16(s));
        globals += record(0x00FC, sst);
    }
    std::vector<std::size_t> offsetFields;
    for (const auto& ws : worksheets) {
        const std::u16string name = utf16(ws.name);
        std::string data = u32le(0) + std::string("\x00\x00", 2) + static_cast<char>(name.size()) + '\x01';
        for (char16_t c : name) data += u16le(c);
        // Skips the 4 bytes of record type and length to reach the position field. It has to be
        // noted before the record is appended, while globals.size() is still its start.
        offsetFields.push_back(globals.size() + 4);
        globals += record(0x0085, data);
    }
    globals += record(0x000A, "");

    std::string out = globals;
    for (std::size_t i = 0; i < worksheets.size(); ++i) {
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        // Four bytes replace four, so positions found earlier stay right. If the first sheet
        // starts at byte 200, its field becomes C8 00 00 00.
        out.replace(offsetFields[i], 4, u32le(at));
        const std::string bof = u16le(0x0600) + u16le(0x0010) + u16le(0x0DBB) + u16le(0x07CC) + u32le(0) + u32le(0x0006);
        out += record(0x0809, bof);
        // A sheet that brings its own DIMENSION record keeps it unchanged, even if the sizes do
        // not match its cells.
        bool hasDimension = false;
        // Starting at -1 makes a sheet without cells come out as 0 rows and 0 columns.
        int maxRow = -1;
        int maxColumn = -1;
        for (const auto& r : worksheets[i].records) {
            if (r.type == 0x0200) hasDimension = true;
            if ((r.type == 0x0203 || r.type == 0x00FD || r.type == 0x0006 || r.type == 0x0205 || r.type == 0x027E || r.type == 0x00BD) &&
                r.data.size() >= 4) {
                // The bytes are read as unsigned because a plain char may be negative: row 200 is
                // stored as C8.
                maxRow = std::max(maxRow, static_cast<unsigned char>(r.data[0]) | static_cast<unsigned char>(r.data[1]) << 8);
                // A MULRK record has its last column in its final two bytes; the other types have
                // their one column right after the row.
                const std::size_t at = r.type == 0x00BD ? r.data.size() - 2 : 2;
                maxColumn = std::max(maxColumn, static_cast<unsigned char>(r.data[at]) | static_cast<unsigned char>(r.data[at + 1]) << 8);
            }
        }
        if (!hasDimension) {
            const BiffRecord d = dimension(static_cast<std::uint32_t>(maxRow + 1), static_cast<std::uint16_t>(maxColumn + 1));
            out += record(d.type, d.data);
        }
        for (const auto& r : worksheets[i].records) out += record(r.type, r.data);
        out += record(0x000A, "");
    }
    return out;
}

// The length is passed along because the bytes contain zeros, which would cut off a plain C
// string.
QByteArray BiffBuilder::file() const {
    const std::string bytes = detail::writeCompoundFile({u"Workbook", stream()});
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace veltrane::spreadsheet::testing
