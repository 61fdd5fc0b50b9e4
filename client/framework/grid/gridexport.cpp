/*
 * Writes a grid's titles, rows and footers to a file as text, CSV, HTML, RTF or a workbook.
 * GridExportKindOf turns a filter index into a kind and an extension, GridExportFileName adds that
 * extension to a name, and ExportGrid produces the file. The first four formats walk the grid
 * through forEachLine, build all bytes in memory and hand them to writeFile. The workbook takes
 * numbers and dates from the typed cell values instead, so they stay numbers and dates.
 */
#include "veltrane/framework/grid/gridexport.h"

#include "veltrane/os/gbk.h"
#include "veltrane/sheet/sheet_model.h"
#include "veltrane/sheet/sheet_printer.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

namespace veltrane::framework {

QString GridExportFilter() {
    return QStringLiteral(
        "文本 (*.txt)|*.TXT|Comma separated values (*.csv)|*.CSV|网页 (*.htm)|*.HTM|富文本 (*.rtf)|*.RTF|"
        "电子表格 (*.xlsx)|*.XLSX");
}

bool GridExportKindOf(int filterIndex, GridExportKind* kind, QString* extension) {
    // Rows follow the order of the entries in GridExportFilter and must change with it. The index
    // counts from 1, so 3 gives Html and htm.
    static const struct {
        GridExportKind kind;
        const char* ext;
    } table[] = {{GridExportKind::Text, "txt"},
                 {GridExportKind::Csv, "csv"},
                 {GridExportKind::Html, "htm"},
                 {GridExportKind::Rtf, "rtf"},
                 {GridExportKind::Xlsx, "xlsx"}};
    // Out of range leaves both outputs untouched.
    if (filterIndex < 1 || filterIndex > 5) return false;
    *kind = table[filterIndex - 1].kind;
    *extension = QString::fromLatin1(table[filterIndex - 1].ext);
    return true;
}

QString GridExportFileName(const QString& fileName, const QString& extension) {
    QString name = fileName.trimmed();
    // Case is ignored, so list.CSV stays as it is, while list becomes list.csv.
    if (name.right(extension.size()).toUpper() != extension.toUpper()) name += u'.' + extension;
    return name;
}

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an earlier file intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    return true;
}

// Every line of the grid as texts: titles, rows, footers.
template <typename Line>
void forEachLine(const GridTable& g, Line line) {
    const int cols = g.columnCount();
    QStringList cells;
    for (int c = 0; c < cols; ++c) cells << g.title(c);
    // The second argument tells the callback which part of the grid it gets: 0 for titles, 1 for a
    // data row, 2 for a footer.
    line(cells, 0);
    for (int r = 0; r < g.rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < cols; ++c) cells << g.text(r, c);
        line(cells, 1);
    }
    for (int f = 0; f < g.footerRowCount(); ++f) {
        cells.clear();
        for (int c = 0; c < cols; ++c) cells << g.footerText(f, c);
        line(cells, 2);
    }
}

QByteArray asText(const GridTable& g) {
    QString out;
    forEachLine(g, [&](const QStringList& cells, int) {
        QStringList clean;
        // Tabs and line breaks inside a cell would split it into more columns or lines, so each
        // becomes a space.
        for (QString s : cells) clean << s.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        out += clean.join(u'\t') + QStringLiteral("\r\n");
    });
    return os::toGbk(out);
}

QByteArray asCsv(const GridTable& g) {
    QString out;
    forEachLine(g, [&](const QStringList& cells, int) {
        QStringList quoted;
        // Every cell is quoted, so commas and line breaks may stay; an inner quote is doubled, and
        // a"b becomes "a""b".
        for (QString s : cells) quoted << u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
        out += quoted.join(u',') + QStringLiteral("\r\n");
    });
    return os::toGbk(out);
}

QString htmlEscape(const QString& s) {
    // Escaping comes first; done later, it would turn the inserted BR tags into visible text.
    QString e = s.toHtmlEscaped();
    e.replace(QStringLiteral("\n"), QStringLiteral("<BR>"));
    return e.isEmpty() ? QStringLiteral("&nbsp;") : e;
}

QByteArray asHtml(const GridTable& g) {
    QString out = QStringLiteral(
        "<HTML>\r\n<HEAD>\r\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n</HEAD>\r\n"
        "<BODY>\r\n<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2>\r\n");
    forEachLine(g, [&](const QStringList& cells, int part) {
        out += QStringLiteral("<TR>");
        for (int c = 0; c < cells.size(); ++c) {
            const bool right = part == 1 && g.kind(c) == ColumnKind::Number;
            if (part == 0) out += QStringLiteral("<TH WIDTH=%1>").arg(g.width(c)) + htmlEscape(cells[c]) + QStringLiteral("</TH>");
            else
                out += (right ? QStringLiteral("<TD ALIGN=RIGHT>") : QStringLiteral("<TD>")) + htmlEscape(cells[c]) +
                       QStringLiteral("</TD>");
        }
        out += QStringLiteral("</TR>\r\n");
    });
    out += QStringLiteral("</TABLE>\r\n</BODY>\r\n</HTML>\r\n");
    // The encoding must match the charset named in the META tag above.
    return out.toUtf8();
}

QString rtfEscape(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\line ");
        } else if (c == u'\r') {
        } else if (c.unicode() < 0x80) {
            out += c;
        } else {
            // RTF takes the code as a signed 16-bit number, so values from 0x8000 up come out
            // negative: U+FF01 is written as -255. The question mark is what a reader without
            // Unicode support shows.
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(c.unicode()));
        }
    }
    return out;
}

QByteArray asRtf(const GridTable& g) {
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 ") +
                  rtfEscape(g.font().family().isEmpty() ? QStringLiteral("宋体") : g.font().family()) +
                  QStringLiteral(";}}\r\n\\f0\\fs18\r\n");
    QString rowDef = QStringLiteral("\\trowd\\trgaph60");
    int x = 0;
    for (int c = 0; c < g.columnCount(); ++c) {
        // cellx is a cell's right edge measured from the row's start, so widths add up. At 15
        // twips a pixel, widths 100 and 5 give edges 1500 and 1650, the second width being raised
        // to the minimum of 10.
        x += std::max(g.width(c), 10) * 15;  // pixels to twips
        rowDef += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(x);
    }
    forEachLine(g, [&](const QStringList& cells, int part) {
        // Each row repeats the full definition, since RTF has no table-wide one.
        out += rowDef + QStringLiteral("\r\n");
        for (int c = 0; c < cells.size(); ++c) {
            const bool right = part == 1 && g.kind(c) == ColumnKind::Number;
            out += QStringLiteral("\\pard\\intbl") +
                   (part == 0 ? QStringLiteral("\\qc\\b ")
                    : right   ? QStringLiteral("\\qr ")
                              : QStringLiteral(" ")) +
                   rtfEscape(cells[c]) + (part == 0 ? QStringLiteral("\\b0\\cell") : QStringLiteral("\\cell")) + QStringLiteral("\r\n");
        }
        out += QStringLiteral("\\row\r\n");
    });
    out += QStringLiteral("}\r\n");
    // rtfEscape has left only ASCII, so Latin-1 loses nothing.
    return out.toLatin1();
}

bool asXlsx(const GridTable& g, const QString& path, QString* error) {
    using namespace veltrane::sheet;
    // The model gets at least one column, even for a grid without any.
    const int cols = std::max(g.columnCount(), 1);
    const int rows = 1 + g.rowCount() + g.footerRowCount();
    SheetModel m(rows, cols);
    m.setSheetLabel(0, QStringLiteral("Sheet1"));
    for (int c = 0; c < g.columnCount(); ++c) {
        m.setColWidth(c + 1, 0, g.width(c));
        m.setCellText(c + 1, 1, 0, g.title(c));
        m.changeStyle(c + 1, 1, 0, [](CellStyle& s) { s.styleBits |= kStyleBold; });
    }
    for (int r = 0; r < g.rowCount(); ++r) {
        // Cells count from 1 and row 1 holds the titles, so the first data row is 2.
        const int row = r + 2;
        for (int c = 0; c < g.columnCount(); ++c) {
            const QVariant v = g.value(r, c);
            if (v.isNull()) continue;
            switch (g.kind(c)) {
                case ColumnKind::Number:
                    m.setCellNumber(c + 1, row, 0, v.toDouble());
                    break;
                case ColumnKind::Date:
                case ColumnKind::DateTime: {
                    const QDateTime dt = v.toDateTime();
                    const QDate d = dt.date();
                    double n = dateToNumber(d.year(), d.month(), d.day());
                    const QTime t = dt.time();
                    // The time is added as a fraction of a day: 06:00 gives 21600 / 86400 = 0.25.
                    // Milliseconds are dropped.
                    n += (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
                    m.setCellNumber(c + 1, row, 0, n);
                    m.setCellType(c + 1, row, 0, kTypeDate);
                    if (g.kind(c) == ColumnKind::DateTime) m.changeStyle(c + 1, row, 0, [](CellStyle& s) { s.dateStyle = 3; });
                    break;
                }
                default:
                    m.setCellText(c + 1, row, 0, g.text(r, c));
                    break;
            }
        }
    }
    for (int f = 0; f < g.footerRowCount(); ++f)
        for (int c = 0; c < g.columnCount(); ++c) {
            const QString t = g.footerText(f, c);
            if (t.isEmpty()) continue;
            bool isNumber = false;
            const double n = t.toDouble(&isNumber);
            if (isNumber) m.setCellNumber(c + 1, 2 + g.rowCount() + f, 0, n);
            else m.setCellText(c + 1, 2 + g.rowCount() + f, 0, t);
        }
    return exportXlsx(m, path, error);
}

}  // namespace

bool ExportGrid(const GridTable& grid, GridExportKind kind, const QString& path, QString* error) {
    switch (kind) {
        case GridExportKind::Text:
            return writeFile(path, asText(grid), error);
        case GridExportKind::Csv:
            return writeFile(path, asCsv(grid), error);
        case GridExportKind::Html:
            return writeFile(path, asHtml(grid), error);
        case GridExportKind::Rtf:
            return writeFile(path, asRtf(grid), error);
        case GridExportKind::Xlsx:
            return asXlsx(grid, path, error);
    }
    // Reached only by a kind that no case above handles; error is then left unset.
    return false;
}

}  // namespace veltrane::framework
