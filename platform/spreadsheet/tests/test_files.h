#pragma once
// Small spreadsheet files built by the tests: .xlsx parts zipped with libzip, and .xls workbook streams record by
// record, so that each test shows exactly the bytes it is about.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veltrane::spreadsheet::testing {

// A zip archive of the given entries (name -> content), deflated.
QByteArray makeZip(const std::map<std::string, std::string>& entries);

// An .xlsx package: worksheets (the XML inside <worksheet>), optional shared strings and styles. `parts` gives the
// final say over every part (an empty content removes it).
struct XlsxBuilder {
    struct SheetPart {
        std::string name;
        std::string body;  // e.g. "<sheetData>...</sheetData>"
    };
    std::vector<SheetPart> sheets;
    std::vector<std::string> sharedStrings;  // <si> contents, raw XML
    std::string styles;                      // the inside of <styleSheet>, empty for none
    bool date1904 = false;
    std::map<std::string, std::string> parts;

    XlsxBuilder& sheet(std::string name, std::string body) {
        sheets.push_back({std::move(name), std::move(body)});
        return *this;
    }
    std::map<std::string, std::string> buildParts() const;
    QByteArray build() const { return makeZip(buildParts()); }
};

// BIFF8 records for a hand-made .xls.
struct BiffRecord {
    std::uint16_t type;
    std::string data;
};

std::string u16le(std::uint16_t v);
std::string u32le(std::uint32_t v);
std::string f64le(double v);

struct BiffBuilder {
    struct Worksheet {
        std::string name;
        std::vector<BiffRecord> records;  // between BOF and EOF; a DIMENSION is added unless one is given
    };
    std::vector<std::uint16_t> xfFormats = std::vector<std::uint16_t>(16, 0);  // number format of each XF
    std::map<std::uint16_t, std::string> formats;                              // custom formats by id
    std::vector<std::string> sharedStrings;
    bool date1904 = false;
    std::vector<BiffRecord> extraGlobals;  // put before the sheet directory
    std::vector<Worksheet> worksheets;

    // Cell records, row and column from 0.
    static BiffRecord number(int row, int column, double value, int xf = 15);
    static BiffRecord labelSst(int row, int column, std::uint32_t index, int xf = 15);
    static BiffRecord formulaNumber(int row, int column, double value, int xf = 15);
    static BiffRecord formulaString(int row, int column);  // to be followed by string()
    static BiffRecord formulaBoolean(int row, int column, bool value);
    static BiffRecord formulaError(int row, int column, std::uint8_t code);
    static BiffRecord string(const std::u16string& text);
    static BiffRecord boolErr(int row, int column, std::uint8_t value, bool isError);
    static BiffRecord dimension(std::uint32_t rows, std::uint16_t columns);
    // RK values as stored: (integer << 2) | 2, or the top 32 bits of a double; bit 0 divides by 100.
    static BiffRecord rk(int row, int column, std::uint32_t rk, int xf = 15);
    static BiffRecord mulRk(int row, int firstColumn, const std::vector<std::pair<int, std::uint32_t>>& xfAndRk);

    std::string stream() const;  // the workbook stream
    QByteArray file() const;     // the stream in a compound file
};

}  // namespace veltrane::spreadsheet::testing
