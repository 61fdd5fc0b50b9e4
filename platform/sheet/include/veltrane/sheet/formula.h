#pragma once
// Cell formulas: parsing, text, evaluation and the adjustment of references when rows or
// columns are inserted or deleted.
//
// Syntax (an optional leading "=" is dropped): numbers, "text" (with "" for a quote), cell
// references B5, $B$5, label!B5, 'label with blanks'!B5, ranges B5:C9 (on a label: label!B5:C9),
// operators + - * / ^ & = <> < > <= >=, unary - and +, parentheses, and the functions SUM, IF,
// ROUND, ABS, MIN, MAX, COUNT and LOOPCELL: COUNT(range) counts the cells holding numbers,
// COUNT(range, condition) the cells that hold something and meet the condition, in which
// LOOPCELL() is the cell looked at (count(D5:AH5,loopcell()="√") counts the ticks). Text that is a number takes part in arithmetic and in
// sums; other text and empty cells count as 0 in arithmetic and are skipped by SUM, MIN and MAX.

#include "veltrane/sheet/types.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace veltrane::sheet {

enum class ValueKind : uint8_t { Empty, Number, Text, Error };

struct Value {
    ValueKind kind = ValueKind::Empty;
    double number = 0;
    QString text;  // Text, or the error code ("#REF!", "#DIV/0!", "#VALUE!", "#NAME?", "#CIRC!")

    static Value num(double v) { return {ValueKind::Number, v, {}}; }
    static Value str(const QString& s) { return {ValueKind::Text, 0, s}; }
    static Value err(const QString& code) { return {ValueKind::Error, 0, code}; }
    bool isError() const { return kind == ValueKind::Error; }
    bool operator==(const Value& o) const { return kind == o.kind && number == o.number && text == o.text; }
};

// One end of a reference. sheet -1: the formula's own sheet; -2: a label no sheet has.
struct CellRef {
    int sheet = -1;
    int col = 0;
    int row = 0;
    bool absCol = false;
    bool absRow = false;
};

// An insert or delete of rows (or columns) at pos.
struct Shift {
    bool insert = true;
    int pos = 0;
    int count = 0;
    // A range whose end is at pos - 1 grows when rows are inserted at pos (the record area's
    // totals follow a row added at the record-end row). Used for rows only.
    bool growAtEndPlusOne = false;
};

// Adjusts the interval [a, b] of rows or columns. `single`: one cell, never grows.
// Returns false when the whole interval was deleted.
bool adjustInterval(int& a, int& b, bool single, const Shift& shift);

// What a formula needs of the workbook.
class FormulaHost {
public:
    virtual ~FormulaHost() = default;
    virtual Value cellValue(int sheet, int col, int row) const = 0;
    virtual int sheetIndex(const QString& label) const = 0;  // -1 when no sheet has the label
    virtual QString sheetLabel(int sheet) const = 0;
    virtual int sheetCount() const = 0;
    // Gives every cell of the rectangle that holds something to fn (in rows, then columns);
    // fn returns false to stop.
    virtual void rangeValues(int sheet, int col1, int row1, int col2, int row2, const std::function<bool(const Value&)>& fn) const = 0;
};

class Formula {
public:
    // Parses text; a formula that cannot be parsed keeps its text and evaluates to "#NAME?".
    static std::unique_ptr<Formula> parse(const QString& text, const FormulaHost& host);

    Formula(const Formula&);
    ~Formula();

    QString text(const FormulaHost& host) const;
    // The text written afresh with the host's labels (for export under other sheet names);
    // the stored text when the formula could not be parsed.
    QString writeText(const FormulaHost& host) const;
    bool valid() const { return valid_; }
    Value evaluate(int ownSheet, const FormulaHost& host) const;

    // The cells this formula reads: each single reference and each range, resolved to sheets.
    struct Dependency {
        int sheet;
        int col1, row1, col2, row2;
    };
    void dependencies(int ownSheet, std::vector<Dependency>& out) const;

    // Moves references on `targetSheet` for a row (rows = true) or column shift. Returns true when
    // a reference changed. References to deleted cells become "#REF!".
    bool adjust(int ownSheet, int targetSheet, bool rows, const Shift& shift);
    // A sheet was removed: references to it become "#REF!", later sheets move down by one.
    bool sheetRemoved(int ownSheet, int removed);
    // True when some reference names `sheet` by its label (its text must be made again on rename).
    bool namesSheet(int sheet) const;
    void markTextStale() { textStale_ = true; }

    // The cached result of the last calculation.
    Value cached;

private:
    Formula();
    struct Node;
    std::vector<Node> nodes_;
    std::vector<int> args_;
    int root_ = -1;
    bool valid_ = true;
    mutable QString text_;
    mutable bool textStale_ = false;

    friend class FormulaParser;
    friend class FormulaEval;
    void write(int node, const FormulaHost& host, QString& out) const;
};

// A sheet label as formulas write it before "!": quoted when it holds other than letters,
// digits, "_" and "." or starts with a digit.
QString formulaLabel(const QString& label);

// Text of a number in formulas and general cells: up to 15 significant digits, no exponent
// below 1e15.
QString generalNumberText(double v);
// Parses a number as typed in a cell or formula (blanks trimmed); false when it is not one.
bool parseNumber(const QString& text, double* out);

}  // namespace veltrane::sheet
