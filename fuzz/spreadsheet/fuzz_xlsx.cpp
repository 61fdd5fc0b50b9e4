// .xlsx reading under libFuzzer. An input that starts like a zip archive is read as it stands (the archive layer); any
// other input is a list of parts separated by NUL bytes - workbook, workbook relationships, first and second sheet,
// shared strings, styles - that are stored (not deflated) into a fresh archive first, so that mutations reach the XML
// readers instead of failing the archive's checksums.

#include <veltrane/spreadsheet/workbook.h>

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace veltrane::spreadsheet;

namespace {

// Builds the archive in memory: an empty growable buffer source is opened as a zip, the root
// relationships and up to six parts are added, and closing the zip writes the bytes that are then
// read back. Returns an empty array when libzip fails to set up, write or reopen it.
QByteArray zipParts(const std::vector<std::string>& parts) {
    static const char* const kNames[] = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                         "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml",       "xl/styles.xml"};
    static const std::string kRootRels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" )"
        R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (z == nullptr) {
        if (buffer) zip_source_free(buffer);
        return {};
    }
    // The zip takes over the buffer source and releases it on closing. The extra reference keeps
    // the source alive so that the finished bytes can still be read from it.
    zip_source_keep(buffer);
    std::vector<std::string> contents{kRootRels};
    std::vector<std::string> names{"_rels/.rels"};
    // Parts are named by position, and those after the sixth are dropped. The root relationships
    // hold slot 0, so parts[0], the workbook, becomes entry 1.
    for (std::size_t i = 0; i < parts.size() && i < std::size(kNames); ++i) {
        contents.push_back(parts[i]);
        names.emplace_back(kNames[i]);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last argument, 0, leaves the bytes owned by contents. libzip reads them only in
        // zip_close, so contents must stay unchanged until then.
        zip_source_t* s = zip_source_buffer(z, contents[i].data(), contents[i].size(), 0);
        const zip_int64_t index = s ? zip_file_add(z, names[i].c_str(), s, 0) : -1;
        if (index < 0) {
            // A source that was not added still belongs to the caller; after a successful
            // zip_file_add the archive owns it.
            if (s) zip_source_free(s);
            continue;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    QByteArray out;
    if (zip_close(z) == 0 && zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<qsizetype>(n));
        zip_source_close(buffer);
    } else {
        zip_discard(z);
    }
    zip_source_free(buffer);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    QByteArray file;
    if (input.rfind("PK", 0) == 0) {
        file = QByteArray(input.data(), static_cast<qsizetype>(input.size()));
    } else {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            // "A", NUL, NUL, "B" gives three parts, "A", "" and "B": an empty part still holds its
            // place, so later parts keep their names. Empty input gives one empty part.
            const std::size_t nul = input.find('\0', start);
            parts.push_back(input.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
            if (nul == std::string::npos) break;
            start = nul + 1;
        }
        file = zipParts(parts);
        if (file.isEmpty()) return 0;
    }
    ReadLimits limits;
    limits.maxPartBytes = 8 * 1024 * 1024;
    limits.maxCells = 200000;
    // SpreadsheetError is the accepted way to refuse an input. Another exception type leaves the
    // function and counts as a finding.
    try {
        const Workbook wb = Workbook::fromData(file, QStringLiteral("fuzz.xlsx"), limits);
        for (int i = 0; i < wb.sheetCount(); ++i) {
            const Sheet sheet = wb.sheet(i);
            for (const CellEntry& e : sheet.cells()) {
                (void)e.cell.displayText();
                (void)e.cell.dateTime();
            }
            (void)sheet.rowTexts(1);
        }
    } catch (const SpreadsheetError&) {
    }
    return 0;
}
