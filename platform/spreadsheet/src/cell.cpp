#include <veltrane/spreadsheet/workbook.h>

#include "number_format.h"

#include <algorithm>

namespace veltrane::spreadsheet {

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
      return QString::number(value_, 'g', 15);
    case CellType::Text:
    case CellType::Error:
      return text_;
    case CellType::Boolean:
      return value_ != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellType::Date: {
      const QDateTime dt = dateTime();
      switch (dateKind_) {
        case DateKind::Date:
          return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        case DateKind::Time:
          return dt.time().toString(QStringLiteral("hh:mm:ss"));
        case DateKind::DateTime:
          return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      }
    }
  }
  return {};
}

bool Cell::operator==(const Cell& other) const {
  return type_ == other.type_ && value_ == other.value_ && text_ == other.text_ &&
         (type_ != CellType::Date || dateKind_ == other.dateKind_);
}

Sheet::Sheet(QString name, std::vector<CellEntry> cells) : name_(std::move(name)), cells_(std::move(cells)) {
  cells_.erase(std::remove_if(cells_.begin(), cells_.end(), [](const CellEntry& e) { return e.cell.isEmpty(); }),
               cells_.end());
  const auto before = [](const CellEntry& a, const CellEntry& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  if (!std::is_sorted(cells_.begin(), cells_.end(), before)) std::stable_sort(cells_.begin(), cells_.end(), before);
  // A cell given twice keeps its last value, as the spreadsheet application does.
  std::vector<CellEntry> unique;
  unique.reserve(cells_.size());
  for (auto& e : cells_) {
    if (!unique.empty() && unique.back().row == e.row && unique.back().column == e.column)
      unique.back() = std::move(e);
    else
      unique.push_back(std::move(e));
  }
  cells_ = std::move(unique);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const CellEntry& e = cells_[i];
    if (rows_.empty() || rows_.back().row != e.row)
      rows_.push_back({e.row, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    rows_.back().end = static_cast<std::uint32_t>(i + 1);
    columnCount_ = std::max(columnCount_, e.column);
  }
  if (!rows_.empty()) rowCount_ = rows_.back().row;
}

const Cell& Sheet::cell(int row, int column) const {
  static const Cell empty;
  const auto r = std::lower_bound(rows_.begin(), rows_.end(), row,
                                  [](const RowSpan& span, int value) { return span.row < value; });
  if (r == rows_.end() || r->row != row) return empty;
  const auto first = cells_.begin() + r->begin;
  const auto last = cells_.begin() + r->end;
  const auto c = std::lower_bound(first, last, column,
                                  [](const CellEntry& e, int value) { return e.column < value; });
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
