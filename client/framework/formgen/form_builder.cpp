// The one builder of the bill windows' sheet templates (see form_builder.h).
#include "veltrane/framework/formgen/form_builder.h"

#include "veltrane/sheet/formula.h"

#include <algorithm>

namespace veltrane::framework::formgen {

using namespace veltrane::sheet;

namespace {

constexpr int kFirstCol = 3;

void label(SheetModel& m, int col, int row, const QString& text) {
    m.setCellText(col, row, 0, text);
    m.setInputKind(col, row, 0, kInputReadOnly);
    m.changeStyle(col, row, 0, [](CellStyle& s) {
        s.align = kAlignRight | kAlignMiddle;
        s.fontSize = 10;
    });
}

void kindOf(SheetModel& m, int col, int row, int kind, const QString& note) {
    if (kind == 1 || kind == 4) {
        m.setCellType(col, row, 0, kTypeNumber);
        m.setInputKind(col, row, 0, kInputNumber);
        m.changeStyle(col, row, 0, [kind](CellStyle& s) { s.decimals = kind == 4 ? 0 : 2; });
    } else if (kind == 2) {
        m.setCellType(col, row, 0, kTypeDate);
    } else if (kind == 3) {
        m.setButton(col, row, 0, QStringLiteral(">>"));
    } else if (kind == 5) {
        m.setCheckCell(col, row, 0, true);
    }
    if (!note.isEmpty()) m.setNote(col, row, 0, note);
}

void valueCell(SheetModel& m, int col, int row, const MasterCell& c) {
    if (!c.name.isEmpty()) m.defineName(c.name, col, row, 0);
    if (!c.text.isEmpty()) m.setCellText(col, row, 0, c.text);
    m.changeStyle(col, row, 0, [](CellStyle& s) {
        s.border[kBorderBottom] = kBorderThin;
        s.align = kAlignLeft | kAlignMiddle;
    });
    kindOf(m, col, row, c.kind, c.note);
}

void box(SheetModel& m, int c1, int r1, int c2, int r2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            m.changeStyle(c, r, 0, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });
}

// Master cells two to a row (label, value over two columns) from column `first`; returns the next
// free row. The second pair starts in the middle, or on the first column after it that is wide
// enough for a label (not on a narrow digit cell).
int masterRows(SheetModel& m, int row, const std::vector<MasterCell>& cells, int first, int lastCol, int lastShown) {
    constexpr int kLabelWidth = 60;
    const int span = std::max(3, (lastCol - first + 1) / 2);
    int second = first + span;
    while (second < lastCol - 1 && m.colWidth(second, 0) < kLabelWidth) ++second;
    // A right-hand caption needs a shown column after it for its value: where the narrow columns
    // run up to the hidden ones at the end, it takes the last wide column before them instead.
    if (second >= lastShown) {
        second = first + span;
        while (second > first + 1 && m.colWidth(second, 0) < kLabelWidth) --second;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        const int col = i % 2 ? second : first;
        if (i % 2 == 0) m.setRowHeight(row, 0, 24);
        label(m, col, row, cells[i].label + QStringLiteral("："));
        valueCell(m, col + 1, row, cells[i]);
        const int end = std::min(i % 2 ? col + span - 1 : second - 1, lastCol);
        if (end > col + 1) m.merge(col + 1, row, end, row, 0);
        if (i % 2 == 1 || i + 1 == cells.size()) ++row;
    }
    return row;
}

}  // namespace

SheetModel BuildForm(const FormSpec& spec) {
    const int lineCols = static_cast<int>(spec.lines.size());
    const int lastCol = kFirstCol + std::max(7, lineCols) - 1;
    SheetModel m(60, lastCol);
    m.setSheetLabel(0, spec.title.left(20));
    for (int c = 1; c <= lastCol; ++c) m.setColWidth(c, 0, c <= 2 ? 24 : 96);
    for (int i = 0; i < lineCols; ++i)
        if (const int w = spec.lines[static_cast<size_t>(i)].width; w > 0) m.setColWidth(kFirstCol + i, 0, w);
    m.setColsHidden(1, 2, 0, true);
    // title
    m.setRowHeight(1, 0, 44);
    m.setCellText(kFirstCol, 1, 0, spec.title);
    m.changeStyle(kFirstCol, 1, 0, [](CellStyle& s) {
        s.fontSize = 18;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
        s.textColor = 0xFF1F3864;
    });
    m.merge(kFirstCol, 1, lastCol, 1, 0);
    // the bands start in the first column the record area shows
    int shown = kFirstCol;
    while (shown - kFirstCol < lineCols - 1 && spec.lines[static_cast<size_t>(shown - kFirstCol)].hidden) ++shown;
    // the last column a user sees: hidden line columns at the end show no value
    int lastShown = lastCol;
    while (lastShown > shown && lastShown - kFirstCol < lineCols && spec.lines[static_cast<size_t>(lastShown - kFirstCol)].hidden)
        --lastShown;
    int row = masterRows(m, 2, spec.master, shown, lastCol, lastShown);
    if (!spec.lines.empty()) {
        // captions, the field-name row, the record rows, the record end with the totals
        const int captionRow = row;
        const int fieldRow = row + 1;
        for (int i = 0; i < lineCols; ++i) {
            const LineColumn& l = spec.lines[static_cast<size_t>(i)];
            const int c = kFirstCol + i;
            m.setCellText(c, captionRow, 0, l.caption);
            m.setInputKind(c, captionRow, 0, kInputReadOnly);
            m.changeStyle(c, captionRow, 0, [](CellStyle& s) {
                s.styleBits = kStyleBold;
                s.align = kAlignCenter | kAlignMiddle;
                s.backColor = 0xFFDDEBF7;
            });
            const QString field = l.field.isEmpty() ? l.name.mid(2) : l.field;
            m.setCellText(c, fieldRow, 0, field);
            m.defineName(l.name, c, fieldRow, 0);
            if (l.name.compare(QStringLiteral("N_") + field, Qt::CaseInsensitive) != 0)
                m.defineName(QStringLiteral("N_") + field, c, fieldRow, 0);
            // the field row carries the column's format too: rows added for records copy it
            for (int r = fieldRow; r <= fieldRow + spec.recordRows; ++r) {
                kindOf(m, c, r, l.kind, l.note);
                if (l.readOnly) m.setInputKind(c, r, 0, kInputReadOnly);
            }
            if (l.hidden) m.setColsHidden(c, c, 0, true);
            for (const auto& [name, column] : spec.captionNames)
                if (column == l.name) m.defineName(name, c, captionRow, 0);
        }
        // the row formulas, on the field row: the binder copies them into every record row
        const QString label = sheet::formulaLabel(m.sheetLabel(0)) + QLatin1Char('!');
        for (int i = 0; i < lineCols; ++i) {
            QString formula = spec.lines[static_cast<size_t>(i)].formula;
            if (formula.isEmpty()) continue;
            for (int j = 0; j < lineCols; ++j)
                formula.replace(QLatin1Char('{') + spec.lines[static_cast<size_t>(j)].name + QLatin1Char('}'),
                                label + columnLetters(kFirstCol + j) + QString::number(fieldRow));
            m.setFormula(kFirstCol + i, fieldRow, 0, formula);
        }
        box(m, kFirstCol, captionRow, lastCol, captionRow);
        m.defineName(QStringLiteral("_FieldName_Begin_"), kFirstCol, fieldRow, 0);
        m.defineName(QStringLiteral("_FieldName_End_"), kFirstCol + lineCols - 1, fieldRow, 0);
        m.setRowsHidden(fieldRow, fieldRow, 0, true);
        box(m, kFirstCol, fieldRow + 1, lastCol, fieldRow + spec.recordRows);
        const int end = fieldRow + spec.recordRows + 1;
        m.defineName(QStringLiteral("_RecordEnd_"), kFirstCol, end, 0);
        m.setCellText(shown, end, 0, QStringLiteral("合    计"));
        for (int c = kFirstCol; c <= lastCol; ++c) {
            m.setInputKind(c, end, 0, kInputReadOnly);
            m.changeStyle(c, end, 0, [](CellStyle& s) {
                s.styleBits = kStyleBold;
                s.backColor = 0xFFF2F2F2;
            });
        }
        box(m, kFirstCol, end, lastCol, end);
        row = end + 1;
    }
    row = masterRows(m, row, spec.footer, shown, lastCol, lastShown);
    m.defineName(QStringLiteral("_CellEnd_"), kFirstCol, row, 0);
    // the hidden cells below the sheet
    const int first = row + 1;
    const int hidden = static_cast<int>(spec.hiddenCells.size());
    const int count = hidden + static_cast<int>(spec.settings.size());
    m.setRowCount(0, first + std::max(count, 1));
    for (int i = 0; i < hidden; ++i) m.defineName(spec.hiddenCells[static_cast<size_t>(i)], kFirstCol + 1, first + i, 0);
    for (int i = hidden; i < count; ++i) {
        const auto& [name, text] = spec.settings[static_cast<size_t>(i - hidden)];
        m.defineName(name, kFirstCol + 1, first + i, 0);
        m.setCellText(kFirstCol + 1, first + i, 0, text);
    }
    m.setRowsHidden(first, first + std::max(count, 1), 0, true);
    PageSetup p;
    p.margins[0] = p.margins[2] = 10;
    p.margins[1] = p.margins[3] = 12;
    m.setPage(0, p);
    return m;
}

}  // namespace veltrane::framework::formgen
