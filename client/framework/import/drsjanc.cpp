/*
 * Turns a worksheet into rows of a budget and material dataset, guided by the user's choice of
 * which column feeds which field. A workbook sheet is copied into a grid model, columns are tied
 * to fields, a begin and end row are marked, and Finish reads the marked rows into the target
 * dataset. The field list, the mappings and the saved mapping lines are all tied together by field
 * index, so their order matters. A sheet must be shown before mappings are applied or rows are
 * read, because both work on the grid and not on the file. Mappings can also be stored under a
 * name, in a server table or in a local dataset, and applied again later.
 */
#include "veltrane/framework/import/drsjanc.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/field.h"
#include "veltrane/spreadsheet/workbook.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::DataType;
using dataset::FieldDef;

// The table is built once, on the first call, and shared by reference. Its captions are more than
// display text: SetImportMode matches them against billItems and resourceItems, so a caption
// changed here must be changed in those lists too.
const std::vector<ImportFieldItem>& ImportFieldItems() {
    auto mk = [](const QString& item, const QString& caption, bool hidden = false, const QString& hint = QString()) {
        ImportFieldItem it;
        it.item = item;
        it.caption = caption;
        it.hidden = hidden;
        it.hint = hint;
        return it;
    };
    static const std::vector<ImportFieldItem> items = {
        mk(QStringLiteral("pmiAID"), QStringLiteral("序号"), true),
        mk(QStringLiteral("pmiSubProjID"), QStringLiteral("分部分项编号"), true, QStringLiteral("没有设定会自动编号,可以和定额号设为一致")),
        mk(QStringLiteral("pmiStandardNO"), QStringLiteral("清单/定额号")),
        mk(QStringLiteral("pmiSubProjName"), QStringLiteral("分部分项名称")),
        mk(QStringLiteral("pmiSubProjUnit"), QStringLiteral("计量单位")),
        mk(QStringLiteral("pmiBudTotal"), QStringLiteral("工程量")),
        mk(QStringLiteral("pmiBudPrice"), QStringLiteral("预算价(单价)")),
        mk(QStringLiteral("pmiBudMoney"), QStringLiteral("预算金额(合价)")),
        mk(QStringLiteral("pmiRGDJ"), QStringLiteral("人工单价")),
        mk(QStringLiteral("pmiCLDJ"), QStringLiteral("材料单价")),
        mk(QStringLiteral("pmiJXDJ"), QStringLiteral("机械单价")),
        mk(QStringLiteral("pmiZHDJ"), QStringLiteral("综合单价")),
        mk(QStringLiteral("pmiRG"), QStringLiteral("人工费"), true),
        mk(QStringLiteral("pmiCL"), QStringLiteral("材料费"), true),
        mk(QStringLiteral("pmiJX"), QStringLiteral("机械费"), true),
        mk(QStringLiteral("pmiQT"), QStringLiteral("综合费"), true),
        mk(QStringLiteral("pmiBZ"), QStringLiteral("备注"), true),
        mk(QStringLiteral("pmiDERGDJ"), QStringLiteral("定额人工单价")),
        mk(QStringLiteral("pmiDERGF"), QStringLiteral("定额人工费")),
        mk(QStringLiteral("pmiDeclj"), QStringLiteral("定额辅材价")),
        mk(QStringLiteral("pmiDeclf"), QStringLiteral("定额辅材费")),
        mk(QStringLiteral("pmiResID"), QStringLiteral("编码(人材机)")),
        mk(QStringLiteral("pmiResName"), QStringLiteral("名称(人材机)")),
        mk(QStringLiteral("pmiResType"), QStringLiteral("规格(人材机)")),
        mk(QStringLiteral("pmiResUnit"), QStringLiteral("单位(人材机)")),
        mk(QStringLiteral("pmiResTotal"), QStringLiteral("数量")),
        mk(QStringLiteral("pmitslzy"), QStringLiteral("图算量"), true),
        mk(QStringLiteral("pmiResPrice"), QStringLiteral("单价")),
        mk(QStringLiteral("pmiResMoney"), QStringLiteral("合价")),
        mk(QStringLiteral("pmiZLTime"), QStringLiteral("周材机械租赁周期")),
    };
    return items;
}

// The order of these definitions is part of the saved format. MappingLines writes one line per
// field in this order and ApplyMappingLines gives line k to field k, so inserting or moving a
// field shifts every mapping stored before.
std::vector<FieldDef> BudgetMaterialFieldDefs() {
    auto wide = [](const char* n, int size) { return FieldDef{QString::fromLatin1(n), DataType::WideString, size}; };
    auto flt = [](const char* n) { return FieldDef{QString::fromLatin1(n), DataType::Float}; };
    auto text = [](const char* n, int size) { return FieldDef{QString::fromLatin1(n), DataType::String, size}; };
    std::vector<FieldDef> f = {wide("AID", 20),
                               wide("StandardNO", 20),
                               wide("SubProjID", 20),
                               wide("SubProjName", 150),
                               wide("SubProjUnit", 20),
                               flt("BudTotal"),
                               {QStringLiteral("BudAttr"), DataType::Integer}};
    FieldDef tot{QStringLiteral("TotID"), DataType::Integer};
    tot.hidden = true;
    f.push_back(tot);
    for (const char* n : {"BudMoney", "BudPrice", "DERGDJ", "RGDJ", "CLDJ", "JXDJ", "zhdj", "DERGF", "RG", "CL", "JX", "QT"})
        f.push_back(flt(n));
    f.push_back(wide("ResID", 50));
    f.push_back(wide("ResName", 128));
    f.push_back(wide("ResType", 250));
    f.push_back(wide("ResUnit", 10));
    for (const char* n : {"ResTotal", "ResPrice", "ResMoney"}) f.push_back(flt(n));
    f.push_back({QStringLiteral("BZ"), DataType::Memo});
    f.push_back(wide("SubProjType", 50));
    for (const char* n : {"tslzy", "ZLTime", "declj", "declf"}) f.push_back(flt(n));
    f.push_back(text("smemo1", 200));
    f.push_back(text("jssd", 50));
    f.push_back(text("yhkh", 30));
    f.push_back(text("yhmc", 150));
    for (const char* n : {"isjy", "iskq", "iszh"}) f.push_back(text(n, 2));
    return f;
}

// The dataset is closed before its field definitions are replaced, so rows it held are not carried
// over. SaveMapping calls this when it is handed a dataset that is not open.
void CreateLocalMappingDataSet(ClientDataSet& ds) {
    ds.close();
    // without a server the ids are given here (the server's table numbers them itself)
    ds.setFieldDefs({{QStringLiteral("FldMapID"), DataType::Integer},
                     {QStringLiteral("FldMapName"), DataType::WideString, 128},
                     {QStringLiteral("FldMapAttr"), DataType::Integer},
                     {QStringLiteral("FldMapValues"), DataType::Memo},
                     {QStringLiteral("iBeginRow"), DataType::SmallInt},
                     {QStringLiteral("iEndRow"), DataType::SmallInt}});
    ds.createDataSet();
}

// ------------------------------------------------------------------ the wizard

namespace {

// Captions of the items shown in mode 1 and hidden in any other non-zero mode. They must equal the
// captions in ImportFieldItems character for character, brackets included, or the item keeps its
// earlier visibility.
const QStringList& billItems() {
    static const QStringList l = {"分部分项名称", "计量单位",   "工程量",     "预算价(单价)", "预算金额(合价)", "人工单价",  "材料单价",
                                  "机械单价",     "定额辅材价", "定额辅材费", "综合单价",     "定额人工单价",   "定额人工费"};
    return l;
}
// The counterpart for mode 2. Items in neither list, such as the quantity and unit price of a
// resource, are not switched by the mode and only some of them get another caption.
const QStringList& resourceItems() {
    static const QStringList l = {"编码(人材机)", "名称(人材机)", "单位(人材机)", "合价", "周材机械租赁周期"};
    return l;
}

}  // namespace

// The caller's extra fields go after the standard ones, and baseFieldCount_ marks where they start
// so that ExtraFieldNames can return just the tail. Standard fields thereby keep the same index
// whatever extras are passed.
ImportWizard::ImportWizard(std::vector<FieldDef> extraFields) : target_(std::make_unique<ClientDataSet>()) {
    std::vector<FieldDef> defs = BudgetMaterialFieldDefs();
    baseFieldCount_ = static_cast<int>(defs.size());
    defs.insert(defs.end(), extraFields.begin(), extraFields.end());
    target_->setName(QStringLiteral("CdsBudgetMaterial"));
    target_->setFieldDefs(std::move(defs));
    target_->createDataSet();
    // One Mapping per dataset field, at the same index. Column 0 means not mapped, and every loop
    // over mappings_ relies on the two lists having equal length.
    mappings_.assign(static_cast<size_t>(target_->fieldCount()), Mapping{});
    for (const ImportFieldItem& it : ImportFieldItems()) items_[it.item] = {!it.hidden, it.caption};
    cell_.setModel(sheet::SheetModel(1, 1));
}

// Defined here because destroying the dataset held by target_ needs the complete ClientDataSet
// type.
ImportWizard::~ImportWizard() = default;

// Mode 0 is recorded but leaves visibility and captions as they are, including changes made by an
// earlier call with mode 1 or 2.
void ImportWizard::SetImportMode(int mode) {
    ImportMode = mode;
    if (mode == 0) return;
    auto& st = items_;
    // The test uses the fixed caption from the table, not the current one in items_, so captions
    // replaced by SetItemCaption or below do not disturb it. In mode 1 pmiSubProjName becomes
    // visible and pmiResID hidden; mode 2 does the reverse.
    for (const ImportFieldItem& it : ImportFieldItems()) {
        if (billItems().contains(it.caption)) st[it.item].visible = mode == 1;
        if (resourceItems().contains(it.caption)) st[it.item].visible = mode == 2;
    }
    // These three items serve both modes with different meanings, so they are renamed instead of
    // hidden. Any caption set for them earlier through SetItemCaption is overwritten, so custom
    // captions have to be set after the mode.
    st[QStringLiteral("pmiResType")].caption = mode == 1 ? QStringLiteral("项目特征/说明") : QStringLiteral("规格型号");
    st[QStringLiteral("pmiResPrice")].caption = mode == 1 ? QStringLiteral("综合费率") : QStringLiteral("单价");
    st[QStringLiteral("pmiResTotal")].caption = mode == 1 ? QStringLiteral("主材损耗率") : QStringLiteral("数量");
}

QStringList ImportWizard::ExtraFieldNames() const {
    QStringList out;
    for (int i = baseFieldCount_; i < target_->fieldCount(); ++i) out << target_->field(i).fieldName();
    return out;
}

void ImportWizard::SetItemCaption(const QString& item, const QString& caption) {
    auto it = items_.find(item);
    if (it != items_.end()) it->second.caption = caption;
}

// Everything is hidden first, then the listed items are shown with the given captions. A name that
// is not in the table is added as a new entry, whereas SetItemCaption ignores unknown names.
void ImportWizard::ShowOnlyItems(const std::vector<std::pair<QString, QString>>& items) {
    for (auto& [name, state] : items_) state.visible = false;
    for (const auto& [name, caption] : items) items_[name] = {true, caption};
}

bool ImportWizard::itemVisible(const QString& item) const {
    auto it = items_.find(item);
    return it != items_.end() && it->second.visible;
}

QString ImportWizard::itemCaption(const QString& item) const {
    auto it = items_.find(item);
    return it != items_.end() ? it->second.caption : QString();
}

// The key field decides which sheet rows count as data: ReadRowsIntoDataSet skips a row whose key
// cell is empty. In a mode other than 1 or 2 the AID column must therefore be mapped to get any
// rows.
QString ImportWizard::keyFieldOfMode(int mode) {
    return mode == 1 ? QStringLiteral("subprojname") : mode == 2 ? QStringLiteral("resname") : QStringLiteral("AID");
}

int ImportWizard::fieldIndex(const QString& name) const {
    const dataset::Field* f = target_->findField(name);
    return f ? f->index() : -1;
}

// Returns 0 both for an unknown field and for one without a column. Callers can test for a value
// above 0 without telling the two cases apart.
int ImportWizard::fieldColumn(const QString& name) const {
    const int i = fieldIndex(name);
    return i < 0 ? 0 : mappings_[static_cast<size_t>(i)].column;
}

int ImportWizard::fieldHeaderRow(const QString& name) const {
    const int i = fieldIndex(name);
    return i < 0 ? 0 : mappings_[static_cast<size_t>(i)].headerRow;
}

namespace {

// Converts the spreadsheet library's exception into core::Error, so callers of the wizard have one
// error type to handle.
spreadsheet::Workbook openWorkbook(const QString& path) {
    try {
        return spreadsheet::Workbook::open(path);
    } catch (const spreadsheet::SpreadsheetError& e) {
        throw core::Error(e.message());
    }
}

}  // namespace

void ImportWizard::OpenFile(const QString& path) {
    // The workbook is opened before any member changes, so a file that cannot be opened leaves the
    // current file name and sheet in place.
    const spreadsheet::Workbook book = openWorkbook(path);
    fileName = path;
    sheetIndex = 0;
    showSheet(book, 0);
    edtAddrName = QFileInfo(path).completeBaseName();
}

// The workbook is not kept between calls, so changing the sheet reads the file again from disk.
// Without an opened file the call does nothing.
void ImportWizard::LoadSheet(int index) {
    if (fileName.isEmpty()) return;
    showSheet(openWorkbook(fileName), index);
}

// Replaces the grid with one sheet of the book and resets the row marks and the rows already read.
// Column mappings survive, so sheets with the same layout can be imported one after another
// without mapping them again.
void ImportWizard::showSheet(const spreadsheet::Workbook& book, int index) {
    sheetNames = book.sheetNames();
    if (sheetNames.isEmpty()) throw core::Error(QStringLiteral("文件中没有工作表：%1").arg(fileName));
    // An index out of range is moved to the nearest sheet: with 3 sheets, 7 becomes 2 and -1
    // becomes 0. This needs at least one sheet, which the test above ensures.
    index = std::clamp(index, 0, static_cast<int>(sheetNames.size()) - 1);
    spreadsheet::Sheet sheet;
    try {
        sheet = book.sheet(index);
    } catch (const spreadsheet::SpreadsheetError& e) {
        throw core::Error(e.message());
    }
    sheetIndex = index;
    // An empty sheet still gets one row and one column, so the grid has a cell for the cursor.
    sheet::SheetModel m(std::max(sheet.rowCount(), 1), std::max(sheet.columnCount(), 1));
    for (const spreadsheet::CellEntry& e : sheet.cells()) m.setCellText(e.column, e.row, 0, e.cell.displayText());
    // the column captions of mapped fields stay on the new sheet
    for (size_t f = 0; f < mappings_.size(); ++f) {
        const Mapping& mp = mappings_[f];
        // A mapped column beyond the width of the new sheet gets no caption here, but its mapping
        // is kept and shows again on a sheet that is wide enough.
        if (mp.column > 0 && mp.column <= m.colCount(0)) m.setCellText(mp.column, 0, 0, target_->field(static_cast<int>(f)).displayLabel());
    }
    cell_.setModel(std::move(m));
    for (const Mapping& mp : mappings_)
        if (mp.column > 0) paintColumn(mp.column, kMappedColumnColor);
    BeginRow = 0;
    EndRow = 0;
    highestHeaderRow_ = 0;
    // The rows read so far came from the previous sheet and would not match the one now shown.
    target_->emptyDataSet();
}

// Marks or unmarks a row through its label in column 0 and the text colour of its data cells. The
// background of the data cells is left alone, so the colour of mapped columns stays visible across
// a marked row. Rows outside the sheet are ignored.
void ImportWizard::paintRow(int row, bool marked, const QString& label) {
    sheet::SheetModel& m = cell_.model();
    if (row <= 0 || row > m.rowCount(0)) return;
    m.setCellText(0, row, 0, label);
    m.changeStyle(0, row, 0, [&](sheet::CellStyle& s) {
        s.backColor = marked ? kMarkedRowColor : 0;
        s.textColor = marked ? qRgb(255, 255, 255) : 0xFF000000;
    });
    for (int c = 1; c <= m.colCount(0); ++c)
        m.changeStyle(c, row, 0, [&](sheet::CellStyle& s) { s.textColor = marked ? kMarkedRowColor : 0xFF000000; });
}

// Sets the background of a whole column below the caption bar; colour 0 takes the mapping colour
// away again. Positions without a cell are skipped.
void ImportWizard::paintColumn(int col, QRgb color) {
    sheet::SheetModel& m = cell_.model();
    if (col <= 0 || col > m.colCount(0)) return;
    // one style per distinct style of the column, then the cells are set directly
    std::map<int, int> restyled;
    for (int r = 1; r <= m.rowCount(0); ++r) {
        sheet::Cell* c = m.mutableCell(col, r, 0);
        if (!c) continue;
        // The cache goes from old style number to new one. A column of 1000 cells that share 2
        // styles makes 2 new styles instead of 1000 look-ups, and the other properties of each
        // style are kept.
        auto it = restyled.find(c->style);
        if (it == restyled.end()) {
            sheet::CellStyle s = m.styleAt(c->style);
            s.backColor = color;
            it = restyled.emplace(c->style, m.internStyle(s)).first;
        }
        c->style = it->second;
    }
    // The cells were changed through pointers and not through the model's setters, so the model is
    // touched once after the loop.
    m.touch();
}

// Returns true only when the mark moved. The previous begin row gets its number back as label
// before the new one is marked. An end row already set is not checked: with end row 20, moving the
// begin row to 30 makes ReadRowsIntoDataSet read from 30 to the last row.
bool ImportWizard::SetBeginRow(int row) {
    if (row <= 0 || row == BeginRow) return false;
    if (BeginRow > 0) paintRow(BeginRow, false, QString::number(BeginRow));
    BeginRow = row;
    paintRow(row, true, QStringLiteral("开始"));
    return true;
}

bool ImportWizard::SetEndRow(int row) {
    // The end row must lie below the begin row, so the begin row has to be set first when both
    // change.
    if (row <= BeginRow || row == EndRow) return false;
    if (EndRow > 0) paintRow(EndRow, false, QString::number(EndRow));
    EndRow = row;
    paintRow(row, true, QStringLiteral("结束"));
    return true;
}

// Ties the field to the column under the cursor, and takes the cursor's row as the header row.
// That row matters later: multi-column reading compares header texts in it, and it is saved with
// the mapping.
void ImportWizard::MapCurrentColumn(const QString& fieldName, const QString& caption) {
    const int f = fieldIndex(fieldName);
    const int col = cell_.currentCol();
    if (f < 0 || col <= 0) return;
    sheet::SheetModel& m = cell_.model();
    m.setCellText(col, 0, 0, caption);
    paintColumn(col, kMappedColumnColor);
    const int row = cell_.currentRow();
    mappings_[static_cast<size_t>(f)] = {col, row};
    // The display label holds the caption outside the grid; showSheet writes it on the next sheet
    // and MappingLines saves it.
    target_->field(f).setDisplayLabel(caption);
    highestHeaderRow_ = std::max(highestHeaderRow_, row);
}

// Takes the largest header row of the mapped columns, so rows 2 and 4 give 4. If that yields
// nothing, the begin row is used when set, else 1.
void ImportWizard::recomputeHighest() {
    int h = 0;
    for (const Mapping& mp : mappings_)
        if (mp.column > 0) h = std::max(h, mp.headerRow);
    highestHeaderRow_ = h > 0 ? h : 1;
    if (h == 0 && BeginRow > 0) highestHeaderRow_ = BeginRow;
}

void ImportWizard::UnmapCurrentColumn() {
    const int col = cell_.currentCol();
    if (col <= 0) return;
    sheet::SheetModel& m = cell_.model();
    m.setCellText(col, 0, 0, QString());
    paintColumn(col, 0);
    // Several fields can be mapped to the same column, so the loop runs through all of them
    // instead of stopping at the first match.
    for (size_t f = 0; f < mappings_.size(); ++f)
        if (mappings_[f].column == col) {
            mappings_[f] = {};
            target_->field(static_cast<int>(f)).setDisplayLabel(QString());
        }
    if (cell_.currentRow() == highestHeaderRow_) recomputeHighest();
}

void ImportWizard::UnmapAll() {
    sheet::SheetModel& m = cell_.model();
    for (size_t f = 0; f < mappings_.size(); ++f) {
        if (mappings_[f].column > 0) {
            m.setCellText(mappings_[f].column, 0, 0, QString());
            paintColumn(mappings_[f].column, 0);
        }
        mappings_[f] = {};
        target_->field(static_cast<int>(f)).setDisplayLabel(QString());
    }
    highestHeaderRow_ = 0;
    cell_.moveToCell(1, 1);
}

// Rebuilds the target dataset from the grid: each row in range with a key gives one record, plus
// one for each repeated column group in multi-column mode. Rows read before are dropped first, so
// calling it twice does not double them.
void ImportWizard::ReadRowsIntoDataSet(const QString& keyField, bool multiColumn) {
    const sheet::SheetModel& m = cell_.model();
    const int cols = m.colCount(0);
    const int rows = m.rowCount(0);
    auto text = [&](int c, int r) -> QString {
        const sheet::Cell* cell = m.cell(c, r, 0);
        return cell ? cell->text.trimmed() : QString();
    };
    // further columns of each field in multi-column mode
    std::vector<std::vector<int>> extra(mappings_.size());
    size_t maxExtra = 0;
    if (multiColumn)
        for (size_t f = 0; f < mappings_.size(); ++f) {
            const Mapping& mp = mappings_[f];
            if (mp.column <= 0) continue;
            const QString header = text(mp.column, mp.headerRow);
            // Only columns to the right with the same header text in the same row count as
            // repeats. If a field is mapped to column 4 and its header appears again in columns 7
            // and 10, its extra list is 7, 10 and each key row gives three records.
            for (int c = mp.column + 1; c <= cols; ++c)
                if (text(c, mp.headerRow) == header) extra[f].push_back(c);
            maxExtra = std::max(maxExtra, extra[f].size());
        }
    ClientDataSet& ds = *target_;
    ds.emptyDataSet();
    const int keyColumn = fieldColumn(keyField);
    if (keyColumn <= 0) {  // without the key column no row can be told from an empty one
        ds.mergeChangeLog();
        return;
    }
    // row 0 is the column header bar with the field captions, never data
    const int first = std::max(BeginRow, 1);
    // With no end row, or one not below the begin row, reading goes on to the last row. Begin 5
    // and end 20 reads 5 to 20, while begin 5 and end 0 reads from 5 to the bottom.
    const int last = BeginRow >= EndRow ? rows : std::min(EndRow, rows);
    auto put = [&](int f, const QString& t) {
        // An empty cell leaves the field unset instead of storing an empty text, which a numeric
        // field could not convert.
        if (t.isEmpty()) return;
        try {
            ds.field(f).setAsString(t);
        } catch (const dataset::DataSetError&) {
            // The half-filled record is cancelled before the error leaves, so the dataset is not
            // stuck in insert state. Records posted before the bad cell remain.
            ds.cancel();
            ds.mergeChangeLog();
            throw core::Error(QStringLiteral("数据可能还没有对齐,发现数据[ ") + t + QStringLiteral(" ]不匹配,请检查."));
        }
    };
    ds.disableControls();
    // The destructor enables the controls again on every way out, including the error thrown by
    // put.
    struct Enable {
        ClientDataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{ds};
    for (int r = first; r <= last; ++r) {
        const QString key = text(keyColumn, r);
        // A lone dash in the key column is treated like an empty key, so the row is skipped.
        if (key.isEmpty() || key == QStringLiteral("-")) continue;
        ds.append();
        for (size_t f = 0; f < mappings_.size(); ++f)
            if (mappings_[f].column > 0) put(static_cast<int>(f), text(mappings_[f].column, r));
        ds.post();
        for (size_t k = 0; k < maxExtra; ++k) {
            ds.append();
            for (size_t f = 0; f < mappings_.size(); ++f)
                if (k < extra[f].size()) put(static_cast<int>(f), text(extra[f][k], r));
            ds.post();
        }
    }
    ds.mergeChangeLog();
}

// The rows are read first, so if a cell does not convert, the year, month and number prefix keep
// their old values. Year or month text that is not a number becomes 0.
void ImportWizard::Finish(bool multiColumn, const QString& year, const QString& month) {
    ReadRowsIntoDataSet(keyFieldOfMode(ImportMode), multiColumn);
    ImportYear = year.toInt();
    ImportMonth = month.toInt();
    NumberPrefix = edtAddrName;
}

void ImportWizard::Cancel() {
    if (target_->active()) target_->emptyDataSet();
}

// ---- saved mappings

QStringList ImportWizard::MappingLines() const {
    QStringList lines;
    for (size_t f = 0; f < mappings_.size(); ++f) {
        const dataset::Field& field = target_->field(static_cast<int>(f));
        const Mapping& mp = mappings_[f];
        QString id = field.fieldName();
        // The header row is joined to the field name for mapped fields only. SubProjName mapped to
        // column 2 with header row 3 gives SubProjName_3=2, followed by its label; an unmapped
        // field is still written, with column 0, to keep later lines in position.
        if (mp.column > 0) id += u'_' + QString::number(mp.headerRow);
        lines << QStringLiteral("%1=%2,%3").arg(id).arg(mp.column).arg(field.displayLabel());
    }
    return lines;
}

// Reads the lines written by MappingLines, matching them to fields by position. Lines without an
// equals sign or a comma after it are skipped but still use up their position.
void ImportWizard::ApplyMappingLines(const QStringList& lines, int storedBeginRow, int storedEndRow) {
    UnmapAll();
    sheet::SheetModel& m = cell_.model();
    int highestInLines = 0;
    for (int k = 0; k < lines.size() && k < static_cast<int>(mappings_.size()); ++k) {
        const QString& line = lines[k];
        const qsizetype eq = line.indexOf(u'=');
        const qsizetype comma = line.indexOf(u',', eq + 1);
        if (eq < 0 || comma < 0) continue;
        const QString id = line.left(eq);
        const int column = line.mid(eq + 1, comma - eq - 1).toInt();
        // Everything after the first comma is the label, so a label may itself contain commas.
        const QString label = line.mid(comma + 1);
        dataset::Field& field = target_->field(k);
        int headerRow = 0;
        // The header row is accepted only if the text before the equals sign starts with the name
        // of the field at this position; otherwise it stays 0 and the column gets neither label
        // nor colour.
        if (id.startsWith(field.fieldName() + u'_', Qt::CaseInsensitive)) headerRow = id.mid(field.fieldName().size() + 1).toInt();
        if (column <= 0) continue;
        mappings_[static_cast<size_t>(k)] = {column, headerRow};
        highestInLines = std::max(highestInLines, headerRow);
        if (headerRow > 0) {
            field.setDisplayLabel(label);
            m.setCellText(column, 0, 0, label);
            paintColumn(column, kSavedMappedColumnColor);
        }
    }
    highestHeaderRow_ = highestInLines;
    // Without a stored begin row, the lowest header row on the sheet becomes the begin row: header
    // rows 2 and 4 give 4.
    const int first = storedBeginRow != 0 ? storedBeginRow : highestInLines;
    BeginRow = 0;
    EndRow = 0;
    if (first > 0) SetBeginRow(first);
    // Set after the begin row because SetEndRow refuses a row that is not below it.
    if (storedEndRow > 0) SetEndRow(storedEndRow);
    if (first > 0) cell_.moveToCell(1, first);
}

// Saves under a unique name: an existing entry of that name is overwritten and keeps its id,
// otherwise a new one is added. A closed dataset is turned into a local one first.
void ImportWizard::SaveMapping(ClientDataSet& ds, const QString& name) const {
    if (!ds.active()) CreateLocalMappingDataSet(ds);
    if (!ds.locate(QStringLiteral("FldMapName"), name)) {
        int next = 1;
        if (!ds.remoteServer()) {
            const int idIndex = ds.fieldByName(QStringLiteral("FldMapID")).index();
            // Local ids are one above the highest in use, so 1 and 4 give 5, and an empty dataset
            // starts at 1. The shown rows are scanned before the append, so the new record is not
            // counted.
            for (int r = 0; r < ds.rowsShown(); ++r) next = std::max(next, ds.valueAt(r, idIndex).toInt() + 1);
        }
        ds.append();
        if (!ds.remoteServer()) ds.fieldByName(QStringLiteral("FldMapID")).setAsInteger(next);
        ds.fieldByName(QStringLiteral("FldMapName")).setAsString(name);
    } else {
        ds.edit();
    }
    ds.fieldByName(QStringLiteral("FldMapValues")).setAsString(MappingLines().join(QStringLiteral("\r\n")));
    ds.fieldByName(QStringLiteral("FldMapAttr")).setAsInteger(1);
    ds.fieldByName(QStringLiteral("iBeginRow")).setAsInteger(BeginRow);
    ds.fieldByName(QStringLiteral("iEndRow")).setAsInteger(EndRow);
    ds.post();
    if (ds.changeCount() > 0) {
        if (ds.remoteServer()) {
            if (ds.applyUpdates(0) > 0) throw core::Error(QStringLiteral("保存对应关系失败。"));
            // Reopening reads the table back from the server, which brings in the id it gave to a
            // new entry.
            ds.close();
            ds.open();
        } else {
            ds.mergeChangeLog();
        }
    }
}

std::vector<std::pair<QString, int>> ImportWizard::MappingList(ClientDataSet& ds) {
    std::vector<std::pair<QString, int>> out;
    if (!ds.active()) return out;
    dataset::Field& name = ds.fieldByName(QStringLiteral("FldMapName"));
    dataset::Field& id = ds.fieldByName(QStringLiteral("FldMapID"));
    for (int r = 0; r < ds.rowsShown(); ++r) out.emplace_back(ds.textAt(r, name.index()), ds.valueAt(r, id.index()).toInt());
    return out;
}

// The current mapping is cleared before the entry is looked up, so a false result leaves the sheet
// without any mapped columns.
bool ImportWizard::ApplySavedMapping(ClientDataSet& ds, int id) {
    UnmapAll();
    if (!ds.active() || !ds.locate(QStringLiteral("FldMapID"), id)) return false;
    const QStringList lines =
        ds.fieldByName(QStringLiteral("FldMapValues")).asString().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ApplyMappingLines(lines, ds.fieldByName(QStringLiteral("iBeginRow")).asInteger(),
                      ds.fieldByName(QStringLiteral("iEndRow")).asInteger());
    return true;
}

// An id that is not found is ignored without an error. With a server the deletion is sent at once
// and a refusal is raised as an error; locally the change log is merged instead.
void ImportWizard::DeleteMapping(ClientDataSet& ds, int id) const {
    if (!ds.active() || !ds.locate(QStringLiteral("FldMapID"), id)) return;
    ds.deleteRecord();
    if (ds.remoteServer()) {
        if (ds.applyUpdates(-1) > 0) throw core::Error(QStringLiteral("删除对应关系失败。"));
    } else {
        ds.mergeChangeLog();
    }
}

}  // namespace veltrane::framework
