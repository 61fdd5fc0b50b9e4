/*
 * Converts a SheetModel to and from a compact file image: a small binary header followed by
 * zlib-compressed JSON. Writing walks the model, leaves out most values that equal their defaults,
 * compresses the JSON and then fills in the header with lengths and a CRC. Reading checks the
 * header, length, version, decompression and CRC in turn, then builds a fresh model from the JSON,
 * and replaces the caller's model only after the password check has passed. Helpers signal bad
 * content by throwing Bad, which readWorkbook turns into a Damaged result. Templates are the same
 * image with each byte XORed by a key, so one routine both scrambles and restores them.
 */
#include "veltrane/sheet/template_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace veltrane::sheet {

namespace {

// There is no terminating zero, so this must be compared with memcmp over four bytes and never
// passed on as a C string.
const char kMagic[4] = {'V', 'C', 'L', 'L'};
// Both limits cover the whole file rather than one sheet: cells are counted as they are read, and
// rows are summed from the declared row counts.
constexpr int kMaxCellsPerFile = 8 * 1000 * 1000;
constexpr qint64 kMaxRowsPerFile = 4 * 1024 * 1024;

// Header numbers are stored low byte first whatever the machine's byte order: 0x0102 becomes the
// bytes 02 01.
void putU16(char* p, uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}
void putU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Each byte passes through uint8_t first. Where char is signed, a byte such as 0x80 would
// otherwise extend its sign and corrupt the upper bits.
uint16_t getU16(const char* p) { return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8)); }
uint32_t getU32(const char* p) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts it up, mirroring the low-byte-first order of putU32.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

// Opaque colours use the short form and others keep their alpha in front: 0xFFFF0000 gives
// "#FF0000", while 0x80FF0000 gives "#80FF0000". The zero padding matters because parseColor
// accepts just these two lengths.
QString colorText(QRgb c) {
    if (qAlpha(c) == 255) return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QChar(u'0')).toUpper();
    return QStringLiteral("#%1").arg(c, 8, 16, QChar(u'0')).toUpper();
}

// Reverses colorText. Six digits imply full alpha, so "#FF0000" becomes 0xFFFF0000; eight digits
// are taken as they are. A value that is not a string converts to an empty one and fails the '#'
// test. *out stays unchanged on failure.
bool parseColor(const QJsonValue& v, QRgb* out) {
    QString s = v.toString();
    if (!s.startsWith(u'#') || (s.size() != 7 && s.size() != 9)) return false;
    bool ok = false;
    uint n = s.mid(1).toUInt(&ok, 16);
    if (!ok) return false;
    *out = s.size() == 7 ? (0xFF000000u | n) : n;
    return true;
}

// Paper is stored by Qt's key text rather than by enum number, so the file does not depend on the
// numbering. An id without a key is written as A4.
QString paperKey(int id) {
    QString k = QPageSize::key(static_cast<QPageSize::PageSizeId>(id));
    return k.isEmpty() ? QStringLiteral("A4") : k;
}

// Finds the id by trying each one in turn; -1 means the key is unknown, which readModel rejects.
int paperId(const QString& key) {
    for (int i = 0; i <= QPageSize::LastPageSize; ++i)
        if (QPageSize::key(static_cast<QPageSize::PageSizeId>(i)) == key) return i;
    return -1;
}

// Writes just the fields that differ from a new CellStyle, since readStyle starts from one too.
// Several fields are tested against zero instead of against d, so their defaults must stay zero:
// otherwise a zero would be left out here and come back as the new default.
QJsonObject styleJson(const CellStyle& s) {
    const CellStyle d;
    QJsonObject o;
    if (s.font != d.font) o.insert(QStringLiteral("font"), s.font);
    if (s.fontSize != d.fontSize) o.insert(QStringLiteral("size"), s.fontSize);
    if (s.styleBits) o.insert(QStringLiteral("bits"), s.styleBits);
    if (s.textColor != d.textColor) o.insert(QStringLiteral("fg"), colorText(s.textColor));
    if (s.backColor) o.insert(QStringLiteral("bg"), colorText(s.backColor));
    if (s.align) o.insert(QStringLiteral("align"), s.align);
    if (s.textStyle) o.insert(QStringLiteral("text"), s.textStyle);
    if (s.decimals != d.decimals) o.insert(QStringLiteral("dec"), s.decimals);
    if (s.dateStyle) o.insert(QStringLiteral("date"), s.dateStyle);
    if (s.border[0] || s.border[1] || s.border[2] || s.border[3])
        o.insert(QStringLiteral("border"), QJsonArray{s.border[0], s.border[1], s.border[2], s.border[3]});
    if (s.borderColor != d.borderColor) o.insert(QStringLiteral("bc"), colorText(s.borderColor));
    return o;
}

// JSON has no form for infinity or NaN, so such numbers become null. readCell accepts a null "v"
// and leaves the value unset.
QJsonValue valueJson(const Value& v) {
    switch (v.kind) {
        case ValueKind::Number:
            return std::isfinite(v.number) ? QJsonValue(v.number) : QJsonValue();
        case ValueKind::Text:
            return v.text;
        default:
            return {};
    }
}

// ----- reading --------------------------------------------------------------------------------

struct Bad {
    // Says which part of the content was rejected; damagedMessage places it inside the text shown
    // to the user.
    QString detail;
};

// Being noreturn lets callers use it as a guard in the middle of a function, with no return after
// it.
[[noreturn]] void bad(const QString& detail) { throw Bad{detail}; }

// Accepts whole numbers from lo to hi, both included: with 1 to 409, the value 12.0 passes, while
// 12.5 and 410 throw. JSON numbers are doubles, so the checks must come before the cast, which is
// undefined for values outside int.
int intIn(const QJsonValue& v, int lo, int hi, const char* what) {
    if (!v.isDouble()) bad(QStringLiteral("%1 不是数字").arg(QLatin1String(what)));
    double d = v.toDouble();
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is rejected as well.
    if (!(d >= lo && d <= hi) || d != std::floor(d)) bad(QStringLiteral("%1 超出范围").arg(QLatin1String(what)));
    return static_cast<int>(d);
}

// The default is returned without a range check. Callers use this to spot a missing key by passing
// -1 with a range that starts at 0 or 1. A key that is present with a null or another wrong type
// throws instead of falling back to the default.
int optInt(const QJsonObject& o, const char* key, int lo, int hi, int def) {
    auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd()) return def;
    return intIn(*it, lo, hi, key);
}

bool optBool(const QJsonObject& o, const char* key, bool def) {
    auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd()) return def;
    if (!it->isBool()) bad(QStringLiteral("%1 不是真假值").arg(QLatin1String(key)));
    return it->toBool();
}

QString optString(const QJsonObject& o, const char* key) {
    auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd()) return {};
    if (!it->isString()) bad(QStringLiteral("%1 不是文字").arg(QLatin1String(key)));
    return it->toString();
}

// Goes through the keys that are present, so missing ones keep the CellStyle defaults. Unknown
// keys are skipped without an error. The bounds here decide which values can reach the model, so a
// new value for a field needs its bound raised as well.
CellStyle readStyle(const QJsonObject& o) {
    CellStyle s;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString& k = it.key();
        if (k == u"font") {
            if (!it->isString()) bad(QStringLiteral("字体"));
            s.font = it->toString();
        } else if (k == u"size") s.fontSize = intIn(*it, 1, 409, "size");
        else if (k == u"bits") s.styleBits = intIn(*it, 0, 7, "bits");
        else if (k == u"fg") {
            if (!parseColor(*it, &s.textColor)) bad(QStringLiteral("颜色"));
        } else if (k == u"bg") {
            if (!parseColor(*it, &s.backColor)) bad(QStringLiteral("颜色"));
        } else if (k == u"bc") {
            if (!parseColor(*it, &s.borderColor)) bad(QStringLiteral("颜色"));
        } else if (k == u"align") s.align = intIn(*it, 0, 63, "align");
        else if (k == u"text") s.textStyle = intIn(*it, 0, 15, "text");
        else if (k == u"dec") s.decimals = intIn(*it, -1, 15, "dec");
        else if (k == u"date") s.dateStyle = intIn(*it, 0, 99, "date");
        else if (k == u"border") {
            // A value that is not an array converts to an empty one, so the size test also catches
            // a wrong type.
            QJsonArray a = it->toArray();
            if (a.size() != 4) bad(QStringLiteral("边线"));
            for (int i = 0; i < 4; ++i) s.border[i] = static_cast<uint8_t>(intIn(a[i], 0, 5, "border"));
        }
    }
    return s;
}

// Fills one cell from its JSON object. Positions are checked against the sheet's size, so the
// sheet must already have its final rows and columns. styleMap turns style numbers of the file
// into ids of the model.
void readCell(SheetModel& m, int sheet, int row, const QJsonObject& o, const std::vector<int>& styleMap, bool copy, int* cellBudget) {
    // The counter is shared by all sheets. Starting from 8000000, that many cells pass and the
    // next one makes it negative and throws.
    if (--*cellBudget < 0) bad(QStringLiteral("单元格过多"));
    const SheetData& sd = m.sheet(sheet);
    // Column 0 is the side header and numbering runs up to and including sd.cols. The -1 default
    // falls outside the range and so marks a missing "c".
    int col = optInt(o, "c", 0, sd.cols, -1);
    if (col < 0) bad(QStringLiteral("单元格缺少列号"));
    if (col == 0 && row == 0) bad(QStringLiteral("单元格位置"));
    Cell* c = m.mutableCell(col, row, sheet);
    // keys are looked up (no key text is made for each cell); the rare ones only when the cell
    // has more keys than the common ones found
    int found = 1;
    auto get = [&o, &found](const char* key, QJsonValue* v) {
        auto it = o.constFind(QLatin1String(key));
        if (it == o.constEnd()) return false;
        *v = *it;
        ++found;
        return true;
    };
    QJsonValue v;
    Value cached;
    // For a formula cell this is the stored result; for other cells it is the constant itself. It
    // is held in cached until it is known which of the two applies.
    if (get("v", &v)) {
        if (v.isString()) cached = Value::str(v.toString());
        else if (v.isDouble()) cached = Value::num(v.toDouble());
        else if (!v.isNull()) bad(QStringLiteral("单元格值"));
    }
    QString formula;
    if (get("f", &v)) {
        if (!v.isString()) bad(QStringLiteral("公式"));
        formula = v.toString();
    }
    if (get("t", &v)) c->type = static_cast<uint8_t>(intIn(v, 0, 255, "t"));
    if (get("in", &v)) c->input = static_cast<uint8_t>(intIn(v, 0, 255, "in"));
    // styleMap is never empty, since readModel gives it one entry when the file has no styles. The
    // upper bound is therefore at least 0 and the index stays inside the vector.
    if (get("s", &v)) c->style = styleMap[static_cast<size_t>(intIn(v, 0, static_cast<int>(styleMap.size()) - 1, "s"))];
    // A cell such as {"c":2,"v":5,"s":1} has three keys and found is 3, so the lookups below are
    // skipped. With a "note" added the size is 4 and they run. An unknown key also leads here and
    // is then ignored.
    if (o.size() > found) {
        // Replaces a value taken from "v", so the error wins if both keys are present.
        if (get("err", &v)) cached = Value::err(v.toString());
        if (get("note", &v)) {
            if (!v.isString()) bad(QStringLiteral("批注"));
            // Note, button and drop list share one CellExtra, so it is created just once; a second
            // allocation would discard what an earlier key stored.
            if (!c->extra) c->extra = std::make_unique<CellExtra>();
            c->extra->note = v.toString();
        }
        if (get("button", &v)) {
            // A value that is not an object converts to an empty one, whose missing caption is
            // then rejected.
            QJsonObject b = v.toObject();
            QString cap = optString(b, "caption");
            if (cap.isEmpty()) bad(QStringLiteral("按钮"));
            if (!c->extra) c->extra = std::make_unique<CellExtra>();
            c->extra->buttonCaption = cap;
            c->extra->buttonText = optString(b, "text");
            c->extra->buttonArg = optInt(b, "arg", -1000000, 1000000, 0);
            c->extra->buttonStyle = optInt(b, "style", 0, 1000, 7);
            c->control = kControlButton;
        }
        if (get("check", &v)) {
            if (!v.isBool()) bad(QStringLiteral("复选"));
            if (v.toBool()) c->control = kControlCheck;
        }
        if (get("drop", &v)) {
            QJsonArray a = v.toArray();
            if (a.isEmpty()) bad(QStringLiteral("下拉"));
            if (!c->extra) c->extra = std::make_unique<CellExtra>();
            for (const auto& item : a) {
                if (!item.isString()) bad(QStringLiteral("下拉"));
                c->extra->dropItems.append(item.toString());
            }
            // Button, check and drop each set the same control field, in this order. If a file
            // carries more than one of them, the last one handled decides the control.
            c->control = kControlDrop;
        }
        if (get("noPrint", &v)) c->noPrint = v.toBool();
        if (get("flag", &v)) c->flag = intIn(v, -2147483647, 2147483647, "flag");
    }
    if (!formula.isEmpty()) {
        if (row == 0 || col == 0) bad(QStringLiteral("表头不能有公式"));
        // A copy hands over its stored result along with the formula. A template passes null,
        // matching writeWorkbook, which stores no results for templates.
        m.setFormulaRaw(col, row, sheet, formula, copy ? &cached : nullptr);
    } else if (cached.kind == ValueKind::Text) {
        c->kind = ValueKind::Text;
        c->text = cached.text;
    } else if (cached.kind == ValueKind::Number) {
        c->kind = ValueKind::Number;
        c->number = cached.number;
    }
}

// Adds the rows and cells of one sheet whose dimensions were set in the first pass of readModel.
// Rows missing from the file keep their RowData defaults, because writeWorkbook skips rows with
// nothing to store.
void readSheetCells(SheetModel& m, int sheet, const QJsonObject& so, const std::vector<int>& styleMap, bool copy, int* cellBudget) {
    SheetData& sd = m.mutableSheet(sheet);
    const QJsonArray rows = so.value(QStringLiteral("rows")).toArray();
    for (const auto& rv : rows) {
        if (!rv.isObject()) bad(QStringLiteral("行"));
        QJsonObject ro = rv.toObject();
        // Row 0 is the header row, and sd.rows itself is valid because rowData holds one element
        // more than the row count.
        int r = optInt(ro, "r", 0, sd.rows, -1);
        if (r < 0) bad(QStringLiteral("行缺少行号"));
        RowData& rd = sd.rowData[r];
        rd.height = optInt(ro, "h", -1, 4096, -1);
        rd.hidden = optBool(ro, "hidden", false);
        rd.outline = static_cast<uint8_t>(optInt(ro, "outline", 0, 7, 0));
        const QJsonArray cells = ro.value(QStringLiteral("cells")).toArray();
        for (const auto& cv : cells) {
            if (!cv.isObject()) bad(QStringLiteral("单元格"));
            readCell(m, sheet, r, cv.toObject(), styleMap, copy, cellBudget);
        }
    }
}

// Builds the model in dependent steps: styles first, as cells refer to them by position, then all
// sheets with their sizes, then cells, and finally names, password and current sheet, which are
// checked against the finished sheets. It expects a model with a single sheet. A throw leaves m
// half built, so the caller must discard it.
void readModel(const QJsonObject& root, SheetModel& m, OpenResult& res) {
    if (root.value(QStringLiteral("format")).toString() != u"veltrane-cell") bad(QStringLiteral("格式标记"));
    QString kind = root.value(QStringLiteral("kind")).toString();
    if (kind == u"copy") res.kind = WorkbookKind::Copy;
    else if (kind == u"template") res.kind = WorkbookKind::Template;
    else bad(QStringLiteral("文件种类"));
    const bool copy = res.kind == WorkbookKind::Copy;

    std::vector<int> styleMap;
    const QJsonArray styles = root.value(QStringLiteral("styles")).toArray();
    if (styles.size() > 1000000) bad(QStringLiteral("样式过多"));
    for (const auto& sv : styles) {
        if (!sv.isObject()) bad(QStringLiteral("样式"));
        // The position in the file becomes the index, and the id returned by the model becomes the
        // entry. The two numberings need not agree.
        styleMap.push_back(m.internStyle(readStyle(sv.toObject())));
    }
    // Gives cells a valid style 0 even when the file lists no styles.
    if (styleMap.empty()) styleMap.push_back(0);

    const QJsonArray sheets = root.value(QStringLiteral("sheets")).toArray();
    if (sheets.isEmpty() || sheets.size() > kMaxSheets) bad(QStringLiteral("表页数"));
    qint64 totalRows = 0;
    // sheets first, so that formulas find every label
    for (int i = 0; i < sheets.size(); ++i) {
        if (!sheets[i].isObject()) bad(QStringLiteral("表页"));
        QJsonObject so = sheets[i].toObject();
        QString label = optString(so, "label");
        int rows = optInt(so, "rowCount", 1, kMaxRows, -1);
        int cols = optInt(so, "colCount", 1, kMaxCols, -1);
        if (label.trimmed().isEmpty() || rows < 0 || cols < 0) bad(QStringLiteral("表页标签或大小"));
        totalRows += rows;
        // Checked before this sheet's rows are allocated, so a file declaring many huge sheets is
        // refused early. The sum is 64-bit and cannot overflow here.
        if (totalRows > kMaxRowsPerFile) bad(QStringLiteral("行数过多"));
        int index = i;
        // The model already has sheet 0, so it is renamed and resized in place; later sheets are
        // added behind it. The extra element in both vectors holds the header at index 0.
        if (i == 0) {
            if (!m.setSheetLabel(0, label)) bad(QStringLiteral("表页标签"));
            SheetData& sd = m.mutableSheet(0);
            sd.rows = rows;
            sd.cols = cols;
            sd.rowData.assign(rows + 1, RowData());
            sd.colData.assign(cols + 1, ColData());
        } else {
            index = m.addSheet(label, rows, cols);
            // Sheet numbers in names and in "current" are positions in this array, so each sheet
            // must land at its own index.
            if (index != i) bad(QStringLiteral("表页标签重复"));
        }
        SheetData& sd = m.mutableSheet(index);
        sd.defaultRowHeight = optInt(so, "rowHeight", 0, 4096, kDefaultRowHeight);
        sd.defaultColWidth = optInt(so, "colWidth", 0, 4096, kDefaultColWidth);
        sd.topHeader = optBool(so, "top", true);
        sd.sideHeader = optBool(so, "side", true);
        auto z = so.constFind(QLatin1String("zoom"));
        if (z != so.constEnd()) {
            // A zoom that is not a number becomes -1 and fails the range test below. The margins
            // further down use the same device.
            double zoom = z->toDouble(-1);
            if (!(zoom >= 0.1 && zoom <= 10)) bad(QStringLiteral("缩放"));
            sd.zoom = zoom;
        }
        sd.fixedRows = optInt(so, "fixedRows", 0, rows, 0);
        if (so.contains(QLatin1String("fixedCols"))) {
            QJsonArray fc = so.value(QLatin1String("fixedCols")).toArray();
            if (fc.size() != 2) bad(QStringLiteral("固定列"));
            sd.fixedColFirst = intIn(fc[0], 0, cols, "fixedCols");
            sd.fixedColLast = intIn(fc[1], 0, cols, "fixedCols");
        }
        for (const auto& cv : so.value(QLatin1String("columns")).toArray()) {
            QJsonObject co = cv.toObject();
            int c = optInt(co, "c", 0, cols, -1);
            if (c < 0) bad(QStringLiteral("列缺少列号"));
            sd.colData[c].width = optInt(co, "w", -1, 4096, -1);
            sd.colData[c].hidden = optBool(co, "hidden", false);
        }
        for (const auto& mv : so.value(QLatin1String("merges")).toArray()) {
            QJsonArray a = mv.toArray();
            if (a.size() != 4) bad(QStringLiteral("合并"));
            // The order is first column, first row, last column, last row. Bounds start at 1, so a
            // merge cannot include header cells.
            CellRange r{intIn(a[0], 1, cols, "merge"), intIn(a[1], 1, rows, "merge"), intIn(a[2], 1, cols, "merge"),
                        intIn(a[3], 1, rows, "merge")};
            // Corners must be in order, and a merge must cover at least two cells.
            if (r.col2 < r.col1 || r.row2 < r.row1 || (r.col1 == r.col2 && r.row1 == r.row2)) bad(QStringLiteral("合并"));
            for (const auto& o : sd.merges)
                if (o.col1 <= r.col2 && r.col1 <= o.col2 && o.row1 <= r.row2 && r.row1 <= o.row2) bad(QStringLiteral("合并区域重叠"));
            sd.merges.push_back(r);
        }
        if (so.contains(QLatin1String("page"))) {
            QJsonObject po = so.value(QLatin1String("page")).toObject();
            PageSetup p;
            if (po.contains(QLatin1String("paper"))) {
                int id = paperId(po.value(QLatin1String("paper")).toString());
                if (id < 0) bad(QStringLiteral("纸张"));
                p.paper = id;
            }
            p.landscape = optBool(po, "landscape", false);
            if (po.contains(QLatin1String("margins"))) {
                QJsonArray a = po.value(QLatin1String("margins")).toArray();
                if (a.size() != 4) bad(QStringLiteral("页边距"));
                for (int k = 0; k < 4; ++k) {
                    double v = a[k].toDouble(-1);
                    if (!(v >= 0 && v <= 200)) bad(QStringLiteral("页边距"));
                    p.margins[k] = v;
                }
            }
            // Reads a first and last title row. When the key is missing, both targets keep their
            // PageSetup defaults, which is how writeWorkbook expresses a first row of 0.
            auto pair = [&](const char* key, int* first, int* last) {
                if (!po.contains(QLatin1String(key))) return;
                QJsonArray a = po.value(QLatin1String(key)).toArray();
                if (a.size() != 2) bad(QStringLiteral("标题行"));
                *first = intIn(a[0], 0, rows, key);
                *last = intIn(a[1], 0, rows, key);
            };
            pair("top", &p.topTitleFirst, &p.topTitleLast);
            pair("bottom", &p.bottomTitleFirst, &p.bottomTitleLast);
            p.scale = optInt(po, "scale", 10, 400, 100);
            p.fitWidth = optBool(po, "fitWidth", false);
            p.centerHorizontally = optBool(po, "center", true);
            sd.page = p;
        }
    }
    // One budget is passed through all sheets, so the cell limit holds for their sum.
    int budget = kMaxCellsPerFile;
    for (int i = 0; i < sheets.size(); ++i) readSheetCells(m, i, sheets[i].toObject(), styleMap, copy, &budget);

    std::vector<NamedRange> names;
    for (const auto& nv : root.value(QStringLiteral("names")).toArray()) {
        QJsonObject no = nv.toObject();
        NamedRange n;
        n.name = optString(no, "name");
        n.sheet = optInt(no, "sheet", 0, m.sheetCount() - 1, -1);
        QJsonArray a = no.value(QLatin1String("ref")).toArray();
        if (n.name.isEmpty() || n.sheet < 0 || a.size() != 4) bad(QStringLiteral("名称"));
        const SheetData& sd = m.sheet(n.sheet);
        n.col1 = intIn(a[0], 1, sd.cols, "ref");
        n.row1 = intIn(a[1], 1, sd.rows, "ref");
        // Using the first corner as the lower bound rejects reversed ranges without a separate
        // test: with col1 at 5, a col2 of 4 throws.
        n.col2 = intIn(a[2], n.col1, sd.cols, "ref");
        n.row2 = intIn(a[3], n.row1, sd.rows, "ref");
        n.isRange = optBool(no, "range", false);
        // A name not marked as a range must refer to exactly one cell.
        if (!n.isRange && (n.col1 != n.col2 || n.row1 != n.row2)) bad(QStringLiteral("名称"));
        for (const auto& o : names)
            if (o.name.compare(n.name, Qt::CaseInsensitive) == 0) bad(QStringLiteral("名称重复"));
        names.push_back(n);
    }
    m.setNamesRaw(std::move(names));

    if (root.contains(QLatin1String("password"))) {
        QJsonObject po = root.value(QLatin1String("password")).toObject();
        PasswordHash h;
        h.salt = QByteArray::fromBase64(po.value(QLatin1String("salt")).toString().toLatin1());
        h.hash = QByteArray::fromBase64(po.value(QLatin1String("hash")).toString().toLatin1());
        h.iterations = optInt(po, "iterations", 1, kMaxPasswordIterations, -1);
        // Base64 decoding skips invalid characters by default, so damaged text shows up as a wrong
        // length here. A missing iteration count arrives as -1 and is refused too.
        if (h.salt.size() < 8 || h.hash.size() != 32 || h.iterations < 1) bad(QStringLiteral("密码摘要"));
        m.setPasswordHash(h);
    }
    res.currentSheet = optInt(root, "current", 0, m.sheetCount() - 1, 0);
}

QString damagedMessage(const QString& detail) { return QStringLiteral("文件已损坏或不是表格文件（%1），无法打开。").arg(detail); }

}  // namespace

// ---------------------------------------------------------------------------------------------

void scrambleBytes(char* data, size_t size, uint8_t key) {
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ key);
}

void scrambleBytes(QByteArray& bytes, uint8_t key) { scrambleBytes(bytes.data(), static_cast<size_t>(bytes.size()), key); }

// Changes the file in place through a memory mapping, without reading it into a buffer. Failures
// are reported by throwing SheetError, unlike the read functions here, which return a status.
void ScrambleFile(const QString& path, uint8_t key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) throw SheetError(QStringLiteral("无法打开文件."));
    const qint64 size = f.size();
    // An empty file has nothing to map, so it is refused before the mapping is tried.
    if (size <= 0) throw SheetError(QStringLiteral("建立映射文件失败."));
    uchar* p = f.map(0, size);
    if (!p) throw SheetError(QStringLiteral("Failed   to   map   view   of   file."));
    scrambleBytes(reinterpret_cast<char*>(p), static_cast<size_t>(size), key);
    f.unmap(p);
    f.close();
}

// Tests just the minimum size and the leading marker. A true result does not mean that
// readWorkbook will accept the contents.
bool looksLikeWorkbook(const QByteArray& bytes) {
    return bytes.size() >= kWorkbookHeaderSize && std::memcmp(bytes.constData(), kMagic, 4) == 0;
}

// Undoes the XOR on the first four bytes alone, so a file can be recognised without copying or
// restoring all of it.
bool looksLikeTemplate(const QByteArray& bytes) {
    if (bytes.size() < kWorkbookHeaderSize) return false;
    for (int i = 0; i < 4; ++i)
        if ((static_cast<uint8_t>(bytes[i]) ^ kTemplateScrambleKey) != static_cast<uint8_t>(kMagic[i])) return false;
    return true;
}

// Collects everything in one JSON object, compresses it and puts the header in front. Both kinds
// share this path; they differ in the kind mark and in whether formula results are stored. Throws
// SheetError if compression fails.
QByteArray writeWorkbook(const SheetModel& model, WorkbookKind kind, int currentSheet) {
    const bool copy = kind == WorkbookKind::Copy;
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("veltrane-cell"));
    root.insert(QStringLiteral("version"), kWorkbookFormatVersion);
    root.insert(QStringLiteral("kind"), copy ? QStringLiteral("copy") : QStringLiteral("template"));
    // An invalid sheet number becomes 0, since readModel would reject the whole file over it.
    root.insert(QStringLiteral("current"), model.validSheet(currentSheet) ? currentSheet : 0);

    // only the styles in use, renumbered
    std::vector<int> styleMap(model.styleCount(), -1);
    QJsonArray styles;
    // Style 0 always takes position 0 in the file, which allows cells with that style to leave out
    // "s".
    styles.append(styleJson(model.styleAt(0)));
    styleMap[0] = 0;
    // Assigns file numbers on first use: if cells use model styles 5, 9 and 5 again, they are
    // written as 1, 2 and 1. styles grows while cells are visited, so it must not go into root
    // before the sheet loop ends.
    auto styleId = [&](int s) {
        if (styleMap[s] < 0) {
            styleMap[s] = styles.size();
            styles.append(styleJson(model.styleAt(s)));
        }
        return styleMap[s];
    };

    QJsonArray sheets;
    for (int si = 0; si < model.sheetCount(); ++si) {
        const SheetData& sd = model.sheet(si);
        QJsonObject so;
        so.insert(QStringLiteral("label"), sd.label);
        so.insert(QStringLiteral("rowCount"), sd.rows);
        so.insert(QStringLiteral("colCount"), sd.cols);
        if (sd.defaultRowHeight != kDefaultRowHeight) so.insert(QStringLiteral("rowHeight"), sd.defaultRowHeight);
        if (sd.defaultColWidth != kDefaultColWidth) so.insert(QStringLiteral("colWidth"), sd.defaultColWidth);
        if (!sd.topHeader) so.insert(QStringLiteral("top"), false);
        if (!sd.sideHeader) so.insert(QStringLiteral("side"), false);
        if (sd.zoom != 1.0) so.insert(QStringLiteral("zoom"), sd.zoom);
        if (sd.fixedRows) so.insert(QStringLiteral("fixedRows"), sd.fixedRows);
        if (sd.fixedColLast) so.insert(QStringLiteral("fixedCols"), QJsonArray{sd.fixedColFirst, sd.fixedColLast});
        QJsonArray cols;
        // Starts at 0 to include the side header. A negative width means that no width of its own
        // is set, so a visible column with one needs no entry.
        for (int c = 0; c <= sd.cols; ++c) {
            const ColData& cd = sd.colData[c];
            if (cd.width < 0 && !cd.hidden) continue;
            QJsonObject co;
            co.insert(QStringLiteral("c"), c);
            if (cd.width >= 0) co.insert(QStringLiteral("w"), cd.width);
            if (cd.hidden) co.insert(QStringLiteral("hidden"), true);
            cols.append(co);
        }
        if (!cols.isEmpty()) so.insert(QStringLiteral("columns"), cols);
        QJsonArray merges;
        for (const auto& m : sd.merges) merges.append(QJsonArray{m.col1, m.row1, m.col2, m.row2});
        if (!merges.isEmpty()) so.insert(QStringLiteral("merges"), merges);
        if (!(sd.page == PageSetup())) {
            const PageSetup& p = sd.page;
            QJsonObject po;
            po.insert(QStringLiteral("paper"), paperKey(p.paper));
            po.insert(QStringLiteral("landscape"), p.landscape);
            po.insert(QStringLiteral("margins"), QJsonArray{p.margins[0], p.margins[1], p.margins[2], p.margins[3]});
            if (p.topTitleFirst) po.insert(QStringLiteral("top"), QJsonArray{p.topTitleFirst, p.topTitleLast});
            if (p.bottomTitleFirst) po.insert(QStringLiteral("bottom"), QJsonArray{p.bottomTitleFirst, p.bottomTitleLast});
            po.insert(QStringLiteral("scale"), p.scale);
            po.insert(QStringLiteral("fitWidth"), p.fitWidth);
            po.insert(QStringLiteral("center"), p.centerHorizontally);
            so.insert(QStringLiteral("page"), po);
        }
        QJsonArray rows;
        for (int r = 0; r <= sd.rows; ++r) {
            const RowData& rd = sd.rowData[r];
            QJsonArray cells;
            // Bounded by the cells the row actually holds, not by sd.cols.
            for (int c = 0; c < static_cast<int>(rd.cells.size()); ++c) {
                const Cell& cell = rd.cells[c];
                if (cell.isBlank()) continue;
                QJsonObject co;
                co.insert(QStringLiteral("c"), c);
                if (cell.formula) {
                    co.insert(QStringLiteral("f"), cell.formula->text(model));
                    // Templates store the formula alone. Copies add the current result, with
                    // errors under their own key so that reading can tell them from plain text.
                    if (copy) {
                        const Value v = model.cellValue(si, c, r);
                        if (v.kind == ValueKind::Error) co.insert(QStringLiteral("err"), v.text);
                        else if (v.kind != ValueKind::Empty) co.insert(QStringLiteral("v"), valueJson(v));
                    }
                } else if (cell.kind != ValueKind::Empty) {
                    // Wraps the cell's constant in a Value so that valueJson handles non-finite
                    // numbers in the same way as for formula results.
                    Value v;
                    v.kind = cell.kind;
                    v.number = cell.number;
                    v.text = cell.text;
                    co.insert(QStringLiteral("v"), valueJson(v));
                }
                if (cell.type) co.insert(QStringLiteral("t"), cell.type);
                if (cell.input) co.insert(QStringLiteral("in"), cell.input);
                if (cell.style) co.insert(QStringLiteral("s"), styleId(cell.style));
                if (cell.extra && !cell.extra->note.isEmpty()) co.insert(QStringLiteral("note"), cell.extra->note);
                if (cell.control == kControlButton && cell.extra) {
                    QJsonObject b;
                    b.insert(QStringLiteral("caption"), cell.extra->buttonCaption);
                    if (!cell.extra->buttonText.isEmpty()) b.insert(QStringLiteral("text"), cell.extra->buttonText);
                    if (cell.extra->buttonArg) b.insert(QStringLiteral("arg"), cell.extra->buttonArg);
                    b.insert(QStringLiteral("style"), cell.extra->buttonStyle);
                    co.insert(QStringLiteral("button"), b);
                } else if (cell.control == kControlCheck) {
                    co.insert(QStringLiteral("check"), true);
                } else if (cell.control == kControlDrop && cell.extra) {
                    co.insert(QStringLiteral("drop"), QJsonArray::fromStringList(cell.extra->dropItems));
                }
                if (cell.noPrint) co.insert(QStringLiteral("noPrint"), true);
                if (cell.flag) co.insert(QStringLiteral("flag"), cell.flag);
                cells.append(co);
            }
            // A row is left out when it has no cells to store and its height, visibility and
            // outline are all at their defaults.
            if (cells.isEmpty() && rd.height < 0 && !rd.hidden && !rd.outline) continue;
            QJsonObject ro;
            ro.insert(QStringLiteral("r"), r);
            if (rd.height >= 0) ro.insert(QStringLiteral("h"), rd.height);
            if (rd.hidden) ro.insert(QStringLiteral("hidden"), true);
            if (rd.outline) ro.insert(QStringLiteral("outline"), rd.outline);
            if (!cells.isEmpty()) ro.insert(QStringLiteral("cells"), cells);
            rows.append(ro);
        }
        so.insert(QStringLiteral("rows"), rows);
        sheets.append(so);
    }
    root.insert(QStringLiteral("styles"), styles);
    root.insert(QStringLiteral("sheets"), sheets);

    QJsonArray names;
    for (int i = 0; i < model.nameCount(); ++i) {
        const NamedRange& n = model.nameAt(i);
        QJsonObject no;
        no.insert(QStringLiteral("name"), n.name);
        no.insert(QStringLiteral("sheet"), n.sheet);
        no.insert(QStringLiteral("ref"), QJsonArray{n.col1, n.row1, n.col2, n.row2});
        if (n.isRange) no.insert(QStringLiteral("range"), true);
        names.append(no);
    }
    root.insert(QStringLiteral("names"), names);
    if (model.hasPassword()) {
        const PasswordHash& h = model.passwordHash();
        QJsonObject po;
        po.insert(QStringLiteral("salt"), QString::fromLatin1(h.salt.toBase64()));
        po.insert(QStringLiteral("hash"), QString::fromLatin1(h.hash.toBase64()));
        po.insert(QStringLiteral("iterations"), h.iterations);
        root.insert(QStringLiteral("password"), po);
    }

    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // compressBound gives the largest size the output can reach, so the buffer cannot be too
    // small. It is cut to the real length afterwards.
    uLongf bound = compressBound(static_cast<uLong>(json.size()));
    QByteArray out(kWorkbookHeaderSize + static_cast<int>(bound), '\0');
    uLongf clen = bound;
    if (compress2(reinterpret_cast<Bytef*>(out.data() + kWorkbookHeaderSize), &clen, reinterpret_cast<const Bytef*>(json.constData()),
                  static_cast<uLong>(json.size()), 6) != Z_OK)
        throw SheetError(QStringLiteral("表格压缩失败"));
    out.resize(kWorkbookHeaderSize + static_cast<int>(clen));
    // Taken after the resize, which may move the buffer. The layout is marker at 0, version at 4,
    // kind at 6, JSON length at 8, CRC of the uncompressed JSON at 12 and compressed length at 16.
    // readWorkbook takes the kind from the JSON, not from these bytes.
    char* h = out.data();
    std::memcpy(h, kMagic, 4);
    putU16(h + 4, kWorkbookFormatVersion);
    putU16(h + 6, copy ? 1 : 0);
    putU32(h + 8, static_cast<uint32_t>(json.size()));
    putU32(h + 12, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(json.constData()), json.size())));
    putU32(h + 16, static_cast<uint32_t>(clen));
    return out;
}

// The checks run from cheap to costly and each relies on those before it. Parsing goes into a
// local model, so *model is left untouched on every failure return.
OpenResult readWorkbook(const QByteArray& bytes, const std::string& password, SheetModel* model) {
    OpenResult res;
    auto fail = [&res](OpenStatus st, const QString& msg) {
        res.status = st;
        res.message = msg;
        return res;
    };
    if (bytes.size() < kWorkbookHeaderSize || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("文件头不符")));
    const char* h = bytes.constData();
    const uint16_t version = getU16(h + 4);
    const uint32_t jsonLen = getU32(h + 8);
    const uint32_t crc = getU32(h + 12);
    const uint32_t clen = getU32(h + 16);
    // a cut or garbled file first, so that its garbled version is not taken for a later format
    if (static_cast<qint64>(clen) != bytes.size() - kWorkbookHeaderSize)
        return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("文件长度不符")));
    if (version > kWorkbookFormatVersion)
        return fail(OpenStatus::TooNew, QStringLiteral("文件由较新版本的程序保存（格式 %1），无法打开。").arg(version));
    if (version == 0) return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("格式版本")));
    // jsonLen comes from the file and sets the size of the next allocation, so it is limited
    // first.
    if (jsonLen == 0 || jsonLen > kMaxWorkbookJson) return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("内容长度不符")));
    QByteArray json;
    json.resize(static_cast<qsizetype>(jsonLen));
    uLongf outLen = jsonLen;
    int zr = uncompress(reinterpret_cast<Bytef*>(json.data()), &outLen, reinterpret_cast<const Bytef*>(h + kWorkbookHeaderSize), clen);
    // outLen goes in as the buffer size and comes back as the number of bytes produced. A shorter
    // result also counts as damage, as the rest of the buffer would not be JSON from the file.
    if (zr != Z_OK || outLen != jsonLen) return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("解压失败")));
    if (crc32(0, reinterpret_cast<const Bytef*>(json.constData()), json.size()) != crc)
        return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("校验和不符")));
    QJsonParseError pe;
    QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(OpenStatus::Damaged, damagedMessage(QStringLiteral("内容无法解析")));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("version")).toInt(0) > kWorkbookFormatVersion)
        return fail(OpenStatus::TooNew, QStringLiteral("文件由较新版本的程序保存，无法打开。"));
    SheetModel m(1, 1);
    try {
        readModel(root, m, res);
    } catch (const Bad& b) {
        return fail(OpenStatus::Damaged, damagedMessage(b.detail));
    }
    // The password data is part of the JSON, so it can be checked only after the model has been
    // built.
    if (!m.checkPassword(password)) return fail(OpenStatus::WrongPassword, QStringLiteral("密码不正确，无法打开文件。"));
    m.touch(true);
    *model = std::move(m);
    return res;
}

QByteArray writeTemplate(const SheetModel& model, int currentSheet) {
    QByteArray b = writeWorkbook(model, WorkbookKind::Template, currentSheet);
    scrambleBytes(b);
    return b;
}

// The input is const, so a copy is restored. Changing that copy detaches it from the shared data
// and leaves the caller's bytes as they were.
OpenResult readTemplate(const QByteArray& scrambled, const std::string& password, SheetModel* model) {
    QByteArray b = scrambled;
    scrambleBytes(b);
    return readWorkbook(b, password, model);
}

// Expects an unscrambled workbook. Failure to open the file for any reason is reported as
// NotFound, with the path in the message.
OpenResult readWorkbookFile(const QString& path, const std::string& password, SheetModel* model) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        OpenResult r;
        r.status = OpenStatus::NotFound;
        r.message = QStringLiteral("无法打开文件：%1").arg(path);
        return r;
    }
    return readWorkbook(f.readAll(), password, model);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target on commit. After a failed or
    // short write, commit is not reached and an existing file keeps its old contents.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    return true;
}

}  // namespace veltrane::sheet
