#pragma once
// Reading spreadsheet files for the import windows: .xls (BIFF5/BIFF8, our own record reader) and .xlsx (our own reader
// over libzip and pugixml). A workbook lists its worksheets in file order; a worksheet is read when it is asked for
// and holds typed cells by row and column (both counted from 1, as the import grid counts them).
//
// Every failure raises SpreadsheetError with a message the user can be shown as it stands. A Workbook and the copies
// made of it share one open file: use them from one thread at a time.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace veltrane::spreadsheet {

enum class ErrorKind {
    CannotRead,      // the file cannot be opened or read
    NotSpreadsheet,  // neither an .xls nor an .xlsx file
    Damaged,         // the file is one of them but broken
    NoWorkbook,      // a zip archive without a workbook in it
    Encrypted,       // protected by a password
    TooLarge,        // over the reading limits
    NoSuchSheet,     // asked for a worksheet the workbook does not have
};

class SpreadsheetError : public std::runtime_error {
public:
    SpreadsheetError(ErrorKind kind, const QString& message);
    ErrorKind kind() const { return kind_; }
    // The message for the user (Chinese); what() holds the same text in UTF-8.
    const QString& message() const { return message_; }

private:
    ErrorKind kind_;
    QString message_;
};

// Limits that keep a damaged or hostile file from taking the machine's memory. The defaults are far above any sheet
// the import windows handle.
struct ReadLimits {
    std::int64_t maxFileBytes = 512LL * 1024 * 1024;  // the file itself
    std::int64_t maxPartBytes = 64LL * 1024 * 1024;   // one unpacked part of an .xlsx archive
    std::int64_t maxCells = 2'000'000;                // cells holding a value, per worksheet
    std::int64_t maxDeclaredXlsCells = 10'000'000;    // cells an .xls declares for all its sheets together
};

enum class CellType : std::uint8_t {
    Empty,
    Number,
    Text,
    Boolean,
    Date,   // a number shown through a date or time format
    Error,  // an error value such as "#DIV/0!"
};

// How a Date cell is shown.
// Elapsed: a duration ([h]:mm:ss), shown with its whole days counted into the hours.
enum class DateKind : std::uint8_t { Date, Time, DateTime, Elapsed };

class Cell {
public:
    Cell() = default;
    static Cell number(double value);
    static Cell text(QString value);
    static Cell boolean(bool value);
    // `oleDate`: days since 1899-12-30, the time of day as the fraction (the value the spreadsheet application hands
    // to automation clients for a date).
    static Cell date(double oleDate, DateKind kind);
    static Cell error(QString code);

    CellType type() const { return type_; }
    bool isEmpty() const { return type_ == CellType::Empty; }
    // Number: the value; Boolean: 1 or 0; Date: the OLE date (a duration: the days elapsed); other types: 0.
    double value() const { return value_; }
    bool isNumeric() const { return type_ == CellType::Number || type_ == CellType::Date; }
    DateKind dateKind() const { return dateKind_; }
    // Date only: the calendar date and time as a wall-clock time held in Qt::UTC; invalid for other types.
    QDateTime dateTime() const;
    // The text the import grid shows: text as stored; numbers in plain notation with "." as the decimal separator and
    // up to 15 significant digits (e.g. "4200.75", "-1.25", "1e+16"), never through their number format, so that they
    // convert back to the same number; dates as "yyyy-MM-dd", times as "hh:mm:ss", both as "yyyy-MM-dd hh:mm:ss",
    // durations as hours, minutes and seconds with the whole days in the hours ("26:30:00", "-01:15:00");
    // booleans "TRUE"/"FALSE"; errors their code; empty cells "".
    QString displayText() const;

    bool operator==(const Cell& other) const;

private:
    CellType type_ = CellType::Empty;
    DateKind dateKind_ = DateKind::Date;
    double value_ = 0;
    QString text_;
};

struct CellEntry {
    int row = 0;     // from 1
    int column = 0;  // from 1
    Cell cell;
};

class Sheet {
public:
    Sheet() = default;
    Sheet(QString name, std::vector<CellEntry> cells);

    const QString& name() const { return name_; }
    // The used range: the last row and the last column that hold a value (0 for an empty sheet). Formatted cells
    // without a value do not count.
    int rowCount() const { return rowCount_; }
    int columnCount() const { return columnCount_; }
    // Row and column from 1; an empty cell anywhere outside the values.
    const Cell& cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).displayText(); }
    // The texts of columns 1 .. columnCount() of one row.
    QStringList rowTexts(int row) const;
    // Every cell that holds a value, by row, then by column.
    const std::vector<CellEntry>& cells() const { return cells_; }

private:
    struct RowSpan {
        int row;
        std::uint32_t begin;
        std::uint32_t end;
    };
    QString name_;
    std::vector<CellEntry> cells_;
    std::vector<RowSpan> rows_;
    int rowCount_ = 0;
    int columnCount_ = 0;
};

enum class FileFormat { Xls, Xlsx };

class Workbook {
public:
    // Opens the file and reads its list of worksheets; the format is told by the content, not by the file name.
    static Workbook open(const QString& path, const ReadLimits& limits = {});
    // The same from the file's bytes; `fileName` only goes into messages.
    static Workbook fromData(const QByteArray& data, const QString& fileName = {}, const ReadLimits& limits = {});

    FileFormat format() const;
    // The worksheets' names in workbook order (chart sheets are not listed).
    const QStringList& sheetNames() const;
    int sheetCount() const { return static_cast<int>(sheetNames().size()); }
    // True when the workbook counts its dates from 1904; dates come out right either way.
    bool dateSystem1904() const;
    // Reads worksheet `index` (from 0) afresh.
    Sheet sheet(int index) const;

    class Reader;

private:
    explicit Workbook(std::shared_ptr<Reader> reader);
    std::shared_ptr<Reader> reader_;
};

class Workbook::Reader {
public:
    virtual ~Reader() = default;
    virtual FileFormat format() const = 0;
    virtual const QStringList& sheetNames() const = 0;
    virtual bool dateSystem1904() const = 0;
    virtual Sheet readSheet(int index) const = 0;
};

}  // namespace veltrane::spreadsheet
