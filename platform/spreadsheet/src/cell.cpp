/*
 * Builds cell values, turns them into display text and keeps a sheet's cells in a sorted, sparse
 * index. The factory functions store numbers, booleans and dates in value_, texts and error codes
 * in text_; displayText() and operator== read those fields according to type_. The Sheet
 * constructor drops empty cells, sorts the rest by row and column, merges duplicates and records a
 * span per row. cell() searches those spans by bisection, so it depends on the order set up there.
 */
#include <veltrane/spreadsheet/workbook.h>

#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltrane::spreadsheet {

namespace {

// Up to 15 significant digits, as "%.15g" writes them.
QString numberText(double value) {
    // 32 bytes are enough: the longest result is like "-1.23456789012345e-308", 22 characters.
    // to_chars writes no terminator, so the length comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Fills a fixed width from the right with leading zeros and moves out past it: 7 with width 2
// gives "07". The value must not be negative, and digits beyond the width are lost.
void putDigits(char*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    out += width;
}

// The longest form, "2024-01-31 08:05:09", takes 19 of the 20 bytes, given a year of at most four
// digits. Elapsed times don't come here; displayText() formats them itself.
QString dateTimeText(const QDateTime& dt, DateKind kind) {
    char buffer[20];
    char* out = buffer;
    if (kind != DateKind::Time) {
        const QDate d = dt.date();
        putDigits(out, d.year(), 4);
        *out++ = '-';
        putDigits(out, d.month(), 2);
        *out++ = '-';
        putDigits(out, d.day(), 2);
        if (kind == DateKind::DateTime) *out++ = ' ';
    }
    if (kind != DateKind::Date) {
        const QTime t = dt.time();
        putDigits(out, t.hour(), 2);
        *out++ = ':';
        putDigits(out, t.minute(), 2);
        *out++ = ':';
        putDigits(out, t.second(), 2);
    }
    return QString::fromLatin1(buffer, out - buffer);
}

}  // namespace

SpreadsheetError::SpreadsheetError(ErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

Cell Cell::number(double value) {
    Cell c;
    c.type_ = CellType::Number;
    c.value_ = value == 0 ? 0.0 : value;  // no "-0"
    return c;
}

Cell Cell::text(QString value) {
    Cell c;
    // An empty text becomes an Empty cell, which the Sheet constructor then drops.
    if (value.isEmpty()) return c;
    c.type_ = CellType::Text;
    c.text_ = std::move(value);
    return c;
}

Cell Cell::boolean(bool value) {
    Cell c;
    c.type_ = CellType::Boolean;
    c.value_ = value ? 1.0 : 0.0;
    return c;
}

Cell Cell::date(double oleDate, DateKind kind) {
    Cell c;
    c.type_ = CellType::Date;
    c.dateKind_ = kind;
    c.value_ = oleDate;
    return c;
}

Cell Cell::error(QString code) {
    Cell c;
    c.type_ = CellType::Error;
    c.text_ = std::move(code);
    return c;
}

QDateTime Cell::dateTime() const {
    if (type_ != CellType::Date) return {};
    return detail::oleDateToDateTime(value_);
}

QString Cell::displayText() const {
    switch (type_) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return numberText(value_);
        case CellType::Text:
        case CellType::Error:
            return text_;
        case CellType::Boolean:
            return value_ != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case CellType::Date: {
            if (dateKind_ == DateKind::Elapsed) {
                // Rounds to whole seconds before splitting, so that no part can show 60. The sign
                // is taken off first, because / and % would carry it into each part. Hours may
                // pass 24: 1.5 days is 129600 s, shown as "36:00:00"; -0.25 gives "-06:00:00".
                const long long total = std::llround(value_ * 86400.0);
                const long long magnitude = total < 0 ? -total : total;
                return QStringLiteral("%1%2:%3:%4")
                    .arg(total < 0 ? QStringLiteral("-") : QString())
                    .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                    .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
            }
            const QDateTime dt = dateTime();
            return dt.isValid() ? dateTimeText(dt, dateKind_) : QString();
        }
    }
    return {};
}

// The type counts too, so the number 1 and TRUE differ although both hold 1.0.
bool Cell::operator==(const Cell& other) const {
    return type_ == other.type_ && value_ == other.value_ && text_ == other.text_ &&
           (type_ != CellType::Date || dateKind_ == other.dateKind_);
}

Sheet::Sheet(QString name, std::vector<CellEntry> cells) : name_(std::move(name)), cells_(std::move(cells)) {
    cells_.erase(std::remove_if(cells_.begin(), cells_.end(), [](const CellEntry& e) { return e.cell.isEmpty(); }), cells_.end());
    const auto before = [](const CellEntry& a, const CellEntry& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; };
    // The sort must be stable: duplicates have to stay in input order for the last one to win
    // below.
    if (!std::is_sorted(cells_.begin(), cells_.end(), before)) std::stable_sort(cells_.begin(), cells_.end(), before);
    // A cell given twice keeps its last value, as the spreadsheet application does.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (kept > 0 && cells_[kept - 1].row == cells_[i].row && cells_[kept - 1].column == cells_[i].column)
            cells_[kept - 1] = std::move(cells_[i]);
        else if (kept != i) cells_[kept++] = std::move(cells_[i]);
        else ++kept;
    }
    cells_.resize(kept);
    // Each span is half-open, [begin, end), in cells_. Cells at (1,1), (1,3) and (4,2) give row 1
    // as 0..2 and row 4 as 2..3, with rowCount_ 4 and columnCount_ 3.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const CellEntry& e = cells_[i];
        if (rows_.empty() || rows_.back().row != e.row)
            rows_.push_back({e.row, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
        rows_.back().end = static_cast<std::uint32_t>(i + 1);
        columnCount_ = std::max(columnCount_, e.column);
    }
    if (!rows_.empty()) rowCount_ = rows_.back().row;
}

// Bisects the rows, then the columns within the row's span. A position without a cell yields the
// shared empty cell, so callers need no range check; otherwise the reference points into this
// sheet.
const Cell& Sheet::cell(int row, int column) const {
    static const Cell empty;
    const auto r = std::lower_bound(rows_.begin(), rows_.end(), row, [](const RowSpan& span, int value) { return span.row < value; });
    if (r == rows_.end() || r->row != row) return empty;
    const auto first = cells_.begin() + r->begin;
    const auto last = cells_.begin() + r->end;
    const auto c = std::lower_bound(first, last, column, [](const CellEntry& e, int value) { return e.column < value; });
    if (c == last || c->column != column) return empty;
    return c->cell;
}

QStringList Sheet::rowTexts(int row) const {
    QStringList texts;
    texts.reserve(columnCount_);
    for (int column = 1; column <= columnCount_; ++column) texts.push_back(text(row, column));
    return texts;
}

}  // namespace veltrane::spreadsheet
