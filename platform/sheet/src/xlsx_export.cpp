/*
 * Writes a sheet model to an .xlsx file through libxlsxwriter. exportXlsx settles the sheet names
 * first, because a formula may name a sheet that comes later, then fills one worksheet after
 * another: column and row sizes, merges, cells, page setup and frozen panes. Rows and columns
 * count from 1 in the model and from 0 in the library, hence the subtractions on the way. The
 * sheets share one cache of cell formats. The file takes shape when the workbook is closed, so the
 * result of that call decides success.
 */
#include "veltrane/sheet/sheet_printer.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <veltrane/os/lazy_library.h>
#include <xlsxwriter.h>

namespace veltrane::sheet {

namespace {

// libxlsxwriter (and the minizip it brings) is opened with the first export, not at the program's start.
os::LazyLibrary& xlsxwriterLibrary() {
    static os::LazyLibrary lib({"libxlsxwriter.so.4", "libxlsxwriter.so"});
    return lib;
}

// Goes through the handle above, since a direct call would tie the program to the library at link
// time. exportXlsx checks available() before the first use.
#define LIBXLSXWRITER(fn) VELTRANE_LAZY_CALL(xlsxwriterLibrary(), fn)

// Formula text under the exported sheet names.
class ExportLabels : public FormulaHost {
public:
    // Both arguments are kept as references, so the model and the name list must outlive this
    // object.
    ExportLabels(const SheetModel& m, const QStringList& names) : m_(m), names_(names) {}
    Value cellValue(int sheet, int col, int row) const override { return m_.cellValue(sheet, col, row); }
    // Labels are still looked up among the model's own; only the way from index to name uses the
    // exported names.
    int sheetIndex(const QString& label) const override { return m_.sheetIndex(label); }
    // value() gives an empty string for an index outside the list, where operator[] would be out
    // of bounds.
    QString sheetLabel(int sheet) const override { return names_.value(sheet); }
    int sheetCount() const override { return m_.sheetCount(); }
    void rangeValues(int sheet, int c1, int r1, int c2, int r2, const std::function<bool(const Value&)>& fn) const override {
        m_.rangeValues(sheet, c1, r1, c2, r2, fn);
    }

private:
    const SheetModel& m_;
    const QStringList& names_;
};

// Gives one name per sheet, in model order, that Excel accepts: forbidden characters become
// underscores, apostrophes at the ends go, the length is cut to 31, and an empty rest becomes
// "Sheet" with the position from 1. Callers index the list by sheet number.
QStringList exportSheetNames(const SheetModel& m) {
    QStringList names;
    QSet<QString> taken;
    for (int s = 0; s < m.sheetCount(); ++s) {
        QString n = m.sheetLabel(s);
        for (QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'}) n.replace(bad, u'_');
        while (n.startsWith(u'\'')) n.remove(0, 1);
        while (n.endsWith(u'\'')) n.chop(1);
        n = n.left(31);
        if (n.isEmpty()) n = QStringLiteral("Sheet%1").arg(s + 1);
        QString base = n;
        // Excel compares sheet names without case, so the lower-case forms are checked: after
        // "Data", a sheet "data" becomes "data(2)". The suffix is put on base rather than on n, so
        // suffixes do not pile up, and 27 characters plus "(99)" just reach 31.
        for (int k = 2; taken.contains(n.toLower()); ++k) n = base.left(27) + QStringLiteral("(%1)").arg(k);
        taken.insert(n.toLower());
        names << n;
    }
    return names;
}

// QRgb carries alpha in its top byte and the library wants plain RGB: 0xFFFF8000 becomes 0xFF8000.
lxw_color_t rgb(QRgb c) { return static_cast<lxw_color_t>(c & 0xFFFFFF); }

uint8_t lxwBorder(int b) {
    switch (b) {
        case kBorderThin:
            return LXW_BORDER_THIN;
        case kBorderMedium:
            return LXW_BORDER_MEDIUM;
        case kBorderThick:
            return LXW_BORDER_THICK;
        case kBorderDashed:
            return LXW_BORDER_DASHED;
        case kBorderDotted:
            return LXW_BORDER_DOTTED;
        default:
            return LXW_BORDER_NONE;
    }
}

// Builds the Excel number format from the cell type and the style. Negative decimals mean that
// none were set: plain numbers then use General, currency and scientific take two places and
// percent none. A percent cell with one decimal gives "0.0%".
std::string numFormat(int type, const CellStyle& st) {
    // Zero leaves out the point too: 0 gives "0" and 2 gives "0.00".
    auto decimals = [](int d) {
        std::string f = "0";
        if (d > 0) f += "." + std::string(static_cast<size_t>(d), '0');
        return f;
    };
    switch (type) {
        case kTypeNumber:
            return st.decimals >= 0 ? decimals(st.decimals) : "General";
        case kTypeCurrency:
            return decimals(st.decimals >= 0 ? st.decimals : 2);
        case kTypeDate:
            switch (st.dateStyle) {
                case 2:
                    // Quoted parts are literal text to Excel; the letters outside the quotes are
                    // the date fields.
                    return "yyyy\"年\"m\"月\"d\"日\"";
                case 3:
                    // Excel reads mm beside hh or ss as minutes and elsewhere as months, so one
                    // pattern can hold both.
                    return "yyyy-mm-dd hh:mm:ss";
                case 4:
                    return "yyyy-mm";
                case 5:
                    return "yyyy\"年\"m\"月\"";
                case 6:
                    return "m\"月\"d\"日\"";
                default:
                    return "yyyy-mm-dd";
            }
        case kTypeTime:
            return "hh:mm:ss";
        case kTypePercent:
            // The percent sign makes Excel show the value times 100, so the number itself is
            // written unscaled.
            return (st.decimals >= 0 ? decimals(st.decimals) : "0") + "%";
        case kTypeScientific:
            return decimals(st.decimals >= 0 ? st.decimals : 2) + "E+00";
        case kTypeText:
            return "@";
        default:
            return st.decimals >= 0 ? decimals(st.decimals) : "General";
    }
}

// Makes formats on demand and reuses them for cells with the same style and type. The workbook
// owns the formats and frees them when it closes, so the cached pointers are valid only until
// then.
class Formats {
public:
    explicit Formats(lxw_workbook* wb) : wb_(wb) {}
    lxw_format* get(const SheetModel& m, const Cell& cell) {
        // The type is part of the key because the number format depends on it: one style used for
        // a date and a currency needs two formats. Style 3 with type 2 gives 3 * 256 + 2 = 770.
        // The type has to stay within 0..255, or two pairs could share a key.
        const long long key = (static_cast<long long>(cell.style) << 8) | cell.type;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        const CellStyle& st = m.styleAt(cell.style);
        lxw_format* f = LIBXLSXWRITER(workbook_add_format)(wb_);
        if (!st.font.isEmpty()) LIBXLSXWRITER(format_set_font_name)(f, st.font.toUtf8().constData());
        LIBXLSXWRITER(format_set_font_size)(f, st.fontSize);
        if (st.bold()) LIBXLSXWRITER(format_set_bold)(f);
        if (st.italic()) LIBXLSXWRITER(format_set_italic)(f);
        if (st.underline()) LIBXLSXWRITER(format_set_underline)(f, LXW_UNDERLINE_SINGLE);
        // Black is the default text colour of a new format and needs no call.
        if ((st.textColor & 0xFFFFFF) != 0) LIBXLSXWRITER(format_set_font_color)(f, rgb(st.textColor));
        // A fully transparent background leaves the cell unfilled; other alpha values count as
        // opaque, since rgb() drops them.
        if (qAlpha(st.backColor) > 0) {
            LIBXLSXWRITER(format_set_pattern)(f, LXW_PATTERN_SOLID);
            LIBXLSXWRITER(format_set_bg_color)(f, rgb(st.backColor));
        }
        // Both directions are packed into one value and masked apart. The library stores them
        // separately, so the second format_set_align does not undo the first. With no horizontal
        // choice Excel decides by content.
        switch (st.align & kAlignHMask) {
            case kAlignLeft:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_LEFT);
                break;
            case kAlignCenter:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_CENTER);
                break;
            case kAlignRight:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_RIGHT);
                break;
            default:
                break;
        }
        switch (st.align & kAlignVMask) {
            case kAlignTop:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_VERTICAL_TOP);
                break;
            case kAlignBottom:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_VERTICAL_BOTTOM);
                break;
            // Excel's own default is the bottom, so centring has to be set explicitly.
            default:
                LIBXLSXWRITER(format_set_align)(f, LXW_ALIGN_VERTICAL_CENTER);
                break;
        }
        if (st.wrap()) LIBXLSXWRITER(format_set_text_wrap)(f);
        if (st.border[kBorderLeft]) LIBXLSXWRITER(format_set_left)(f, lxwBorder(st.border[kBorderLeft]));
        if (st.border[kBorderTop]) LIBXLSXWRITER(format_set_top)(f, lxwBorder(st.border[kBorderTop]));
        if (st.border[kBorderRight]) LIBXLSXWRITER(format_set_right)(f, lxwBorder(st.border[kBorderRight]));
        if (st.border[kBorderBottom]) LIBXLSXWRITER(format_set_bottom)(f, lxwBorder(st.border[kBorderBottom]));
        if ((st.borderColor & 0xFFFFFF) != 0) LIBXLSXWRITER(format_set_border_color)(f, rgb(st.borderColor));
        const std::string nf = numFormat(cell.type, st);
        if (nf != "General") LIBXLSXWRITER(format_set_num_format)(f, nf.c_str());
        cache_[key] = f;
        return f;
    }

private:
    lxw_workbook* wb_;
    std::map<long long, lxw_format*> cache_;
};

// Excel allows 32767 characters in a cell, and the library refuses a longer string instead of
// cutting it. The cut counts UTF-16 units, before the conversion to UTF-8.
std::string limited(const QString& s) { return s.left(32767).toUtf8().toStdString(); }

}  // namespace

// Returns false when the library cannot be loaded, the workbook cannot be created or closing it
// fails; the reason goes to error, which may be null.
bool exportXlsx(const SheetModel& model, const QString& path, QString* error) {
    if (!xlsxwriterLibrary().available()) {
        // arg() with two arguments fills both markers in one pass, so a "%2" inside the path is
        // not taken for a marker.
        if (error) *error = QStringLiteral("无法写入文件：%1（%2）").arg(path, xlsxwriterLibrary().errorString());
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = LIBXLSXWRITER(workbook_new)(file.constData());
    if (!wb) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    // labels keeps a reference to this list, so it must live as long and not change meanwhile.
    const QStringList names = exportSheetNames(model);
    ExportLabels labels(model, names);
    Formats formats(wb);
    for (int s = 0; s < model.sheetCount(); ++s) {
        const SheetData& sd = model.sheet(s);
        lxw_worksheet* ws = LIBXLSXWRITER(workbook_add_worksheet)(wb, names[s].toUtf8().constData());
        if (!ws) continue;
        for (int c = 1; c <= sd.cols; ++c) {
            const ColData& cd = sd.colData[c];
            // A column without a width of its own keeps the default of the file, unless it has to
            // be written to be hidden.
            if (cd.width < 0 && !cd.hidden) continue;
            lxw_row_col_options opt{};
            opt.hidden = cd.hidden ? 1 : 0;
            LIBXLSXWRITER(worksheet_set_column_pixels_opt)
            (ws, static_cast<lxw_col_t>(c - 1), static_cast<lxw_col_t>(c - 1), static_cast<uint32_t>(model.colWidth(c, s)), nullptr, &opt);
        }
        for (int r = 1; r <= sd.rows; ++r) {
            const RowData& rd = sd.rowData[r];
            // A row is written when it has its own height, is hidden or has an outline level; the
            // height then comes from the model even if the row has none set.
            if (rd.height >= 0 || rd.hidden || rd.outline) {
                lxw_row_col_options opt{};
                opt.hidden = rd.hidden ? 1 : 0;
                opt.level = rd.outline;
                LIBXLSXWRITER(worksheet_set_row_pixels_opt)
                (ws, static_cast<lxw_row_t>(r - 1), static_cast<uint32_t>(model.rowHeight(r, s)), nullptr, &opt);
            }
        }
        // Merges go before the cells. merge_range writes its empty text into the first cell and
        // blanks into the others, and the loop below then puts the real content into the first; in
        // the other order the content would be lost.
        for (const auto& mg : sd.merges) {
            const Cell* anchor = model.cell(mg.col1, mg.row1, s);
            // The anchor's format covers the whole range; without an anchor cell the range gets
            // the default format.
            lxw_format* f = anchor ? formats.get(model, *anchor) : nullptr;
            LIBXLSXWRITER(worksheet_merge_range)
            (ws, static_cast<lxw_row_t>(mg.row1 - 1), static_cast<lxw_col_t>(mg.col1 - 1), static_cast<lxw_row_t>(mg.row2 - 1),
             static_cast<lxw_col_t>(mg.col2 - 1), "", f);
        }
        for (int r = 1; r <= sd.rows; ++r) {
            const auto& cells = sd.rowData[r].cells;
            // Slot 0 is unused and a row may store fewer cells than the sheet is wide: 6 entries
            // reach column 5. An empty row gives -1 and skips the loop.
            const int last = std::min(static_cast<int>(cells.size()) - 1, sd.cols);
            for (int c = 1; c <= last; ++c) {
                const Cell& cell = cells[c];
                if (cell.isBlank()) continue;
                lxw_format* f = formats.get(model, cell);
                const auto row = static_cast<lxw_row_t>(r - 1);
                const auto col = static_cast<lxw_col_t>(c - 1);
                const Value v = model.value(c, r, s);
                if (cell.formula && cell.formula->valid()) {
                    // Written with the exported names, so a reference still resolves when its
                    // sheet's label was cut or altered.
                    const std::string ft = limited(cell.formula->writeText(labels));
                    // The computed result is stored beside the formula for programs that do not
                    // recalculate on loading. A result that is neither text nor number is stored
                    // as 0.
                    if (v.kind == ValueKind::Text)
                        LIBXLSXWRITER(worksheet_write_formula_str)(ws, row, col, ft.c_str(), f, limited(v.text).c_str());
                    else
                        LIBXLSXWRITER(worksheet_write_formula_num)(ws, row, col, ft.c_str(), f, v.kind == ValueKind::Number ? v.number : 0);
                } else if (v.kind == ValueKind::Number) {
                    LIBXLSXWRITER(worksheet_write_number)(ws, row, col, v.number, f);
                } else if (v.kind == ValueKind::Text || v.kind == ValueKind::Error) {
                    // Without a valid formula an error goes out as its visible text, not as an
                    // Excel error value.
                    LIBXLSXWRITER(worksheet_write_string)(ws, row, col, limited(v.text).c_str(), f);
                } else {
                    // A blank with a format keeps the borders and fill of an empty cell.
                    LIBXLSXWRITER(worksheet_write_blank)(ws, row, col, f);
                }
            }
        }
        const PageSetup& ps = sd.page;
        if (ps.landscape) LIBXLSXWRITER(worksheet_set_landscape)(ws);
        if (ps.paper == QPageSize::A4) LIBXLSXWRITER(worksheet_set_paper)(ws, 9);
        else if (ps.paper == QPageSize::A3) LIBXLSXWRITER(worksheet_set_paper)(ws, 8);
        else if (ps.paper == QPageSize::Letter) LIBXLSXWRITER(worksheet_set_paper)(ws, 1);
        // Millimetres become inches, so 25.4 gives 1. The library wants left, right, top, bottom
        // while the array holds left, top, right, bottom, hence the indexes 0, 2, 1, 3.
        LIBXLSXWRITER(worksheet_set_margins)(ws, ps.margins[0] / 25.4, ps.margins[2] / 25.4, ps.margins[1] / 25.4, ps.margins[3] / 25.4);
        if (ps.topTitleFirst > 0 && ps.topTitleLast >= ps.topTitleFirst) LIBXLSXWRITER(worksheet_repeat_rows)
        (ws, static_cast<lxw_row_t>(ps.topTitleFirst - 1), static_cast<lxw_row_t>(ps.topTitleLast - 1));
        // The library wants the first row and column that scroll, counted from 0. That equals the
        // number of fixed ones, so nothing is subtracted here: two fixed rows pass 2.
        if (sd.fixedRows > 0 || sd.fixedColLast > 0)
            LIBXLSXWRITER(worksheet_freeze_panes)(ws, static_cast<lxw_row_t>(sd.fixedRows), static_cast<lxw_col_t>(sd.fixedColLast));
    }
    // Closing also frees the workbook with its worksheets and formats, so none of them may be used
    // afterwards.
    const lxw_error err = LIBXLSXWRITER(workbook_close)(wb);
    if (err != LXW_NO_ERROR) {
        if (error) *error = QStringLiteral("无法写入文件：%1（%2）").arg(path, QString::fromUtf8(LIBXLSXWRITER(lxw_strerror)(err)));
        return false;
    }
    return true;
}

}  // namespace veltrane::sheet
