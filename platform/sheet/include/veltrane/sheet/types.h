#pragma once
// Basic types of the sheet control: cell kinds, styles, limits and the error type.
// Columns and rows count from 1 (row 0 is the column header bar, column 0 the row header bar),
// sheets from 0, as the control's callers expect.

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace veltrane::sheet {

// Raised for programming errors and file failures that the callers turn into messages.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Cell type (format) as the template editor sets it: 1 numbers, 2 currency, 3 dates, 7 text.
// The framework treats 0 and 7 as text and every other type as a number, 3 also as a date.
enum CellType : int {
    kTypeGeneral = 0,
    kTypeNumber = 1,
    kTypeCurrency = 2,
    kTypeDate = 3,
    kTypeTime = 4,
    kTypePercent = 5,
    kTypeScientific = 6,
    kTypeText = 7,
};
inline bool isTextType(int type) { return type == kTypeGeneral || type == kTypeText; }

// Input kind: 0 and 1 take any input, 2 and 3 take numbers, 5 is read-only.
enum InputKind : int {
    kInputAny = 0,
    kInputAny1 = 1,
    kInputNumber = 2,
    kInputNumber3 = 3,
    kInputReadOnly = 5,
};
inline bool isNumericInput(int kind) { return kind == kInputNumber || kind == kInputNumber3; }

// Alignment bits: horizontal in bits 0-2, vertical in bits 3-5.
enum Align : int {
    kAlignLeft = 1,
    kAlignRight = 2,
    kAlignCenter = 4,
    kAlignHMask = 7,
    kAlignTop = 8,
    kAlignBottom = 16,
    kAlignMiddle = 32,
    kAlignVMask = 56,
};

// Border sides and styles.
enum BorderSide : int { kBorderLeft = 0, kBorderTop = 1, kBorderRight = 2, kBorderBottom = 3 };
enum BorderStyle : int { kBorderNone = 0, kBorderThin = 1, kBorderMedium = 2, kBorderThick = 3, kBorderDashed = 4, kBorderDotted = 5 };

// Cell style value bits (the control's "cell style value" operation).
enum StyleValue : int { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4 };

// Text style values.
enum TextStyle : int { kTextSingleLine = 0, kTextWrap = 2 };

// Clear-area modes; they combine. Mode 1 leaves formulas, so that totals in a cleared record-end
// row keep working and the record rows' row formulas can be filled again.
enum ClearMode : int {
    kClearContents = 1,  // values (formulas stay)
    kClearFormats = 2,   // style, type, input kind, date style, print flag
    kClearNotes = 4,
    kClearControls = 8,  // buttons, check and drop-down cells
    kClearFormulas = 16,
    kClearKeyColumns = 32  // values, as used for the key and state columns
};

// Sheet limits.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
constexpr int kMaxSheets = 255;
constexpr int kDefaultRowHeight = 20;
constexpr int kDefaultColWidth = 72;
constexpr int kHeaderColWidth = 40;   // width of the row header bar (column 0)
constexpr int kHeaderRowHeight = 20;  // height of the column header bar (row 0)

// The record area stops growing by one row at a time once the sheet has this many rows.
constexpr int kRecordGrowLimit = 355;

// Shared cell formatting. Cells refer to an interned style by index; index 0 is the default.
struct CellStyle {
    QString font;       // empty: the default font
    int fontSize = 10;  // points
    int styleBits = 0;  // StyleValue bits
    QRgb textColor = 0xFF000000;
    QRgb backColor = 0;  // 0: no fill (alpha 0)
    int align = 0;       // Align bits; 0 in a part: left for text, right for numbers / middle
    int textStyle = kTextSingleLine;
    int decimals = -1;  // -1: general number format
    int dateStyle = 0;
    uint8_t border[4] = {0, 0, 0, 0};  // BorderStyle per side
    QRgb borderColor = 0xFF000000;

    bool operator==(const CellStyle& o) const;
    bool operator!=(const CellStyle& o) const { return !(*this == o); }
    bool bold() const { return styleBits & kStyleBold; }
    bool italic() const { return styleBits & kStyleItalic; }
    bool underline() const { return styleBits & kStyleUnderline; }
    bool wrap() const { return textStyle == kTextWrap; }
};
size_t hashStyle(const CellStyle& s);

// What a cell holds besides its value: a button, a check box or a drop-down list.
enum CellControl : uint8_t { kControlNone = 0, kControlButton = 1, kControlCheck = 2, kControlDrop = 3 };

// Column letters of a column number (1 -> "A", 27 -> "AA"); empty for 0 or less.
QString columnLetters(int col);
// Column number of letters ("AB" -> 28); 0 when not letters.
int columnNumber(const QString& letters);
// "B5" style address.
QString cellAddress(int col, int row);

}  // namespace veltrane::sheet
