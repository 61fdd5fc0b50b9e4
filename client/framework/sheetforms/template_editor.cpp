// The template editing mode of the sheet windows: the design panel's state and its handlers.
#include "veltrane/framework/sheetforms/template_editor.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/sheet/sheet_dialogs.h"
#include "veltrane/sheet/template_file.h"
#include "veltrane/sheet/types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <initializer_list>

namespace veltrane::framework {

using dataset::DataType;

namespace {

QStringList fromUtf8(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) out << QString::fromUtf8(s);
    return out;
}

// Tries the name with the .exe suffix first and accepts only a regular file, so a folder called
// CellDesign does not count. An empty result makes TlbtnLoadCellClick skip the start.
QString designerInProgramFolder() {
    const QDir dir(core::AppPath());
    for (const char* name : {"CellDesign.exe", "CellDesign"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

}  // namespace

// Picks the cell type that lstFieldnameDblClick gives to a cell bound to a field. A type that is
// not listed falls to text, so a new numeric or date type must be added here to be formatted as
// one.
int TemplateCellTypeFor(DataType type) {
    switch (type) {
        case DataType::SmallInt:
        case DataType::Integer:
        case DataType::Word:
        case DataType::Float:
        case DataType::Bcd:
        case DataType::LargeInt:
            return sheet::kTypeNumber;
        case DataType::Currency:
            return sheet::kTypeCurrency;
        case DataType::Date:
        case DataType::Time:
        case DataType::DateTime:
            return sheet::kTypeDate;
        default:
            return sheet::kTypeText;
    }
}

TemplateEditor::TemplateEditor(SheetBinder& binder, QObject* parent) : QObject(parent), binder_(binder) {
    // The three callbacks are defaults that can be replaced or emptied; their users test them
    // before calling. This one reads the binder's datasets at each call, so it follows later
    // changes there. One dataset may fill several roles, hence the duplicate check, and the order
    // decides which table is offered first.
    DataSets = [this] {
        std::vector<ClientDataSet*> out;
        for (ClientDataSet* ds : {binder_.DSMasterDataSet, binder_.MasterDataSet, binder_.MainDataSet, binder_.DetailDataSet})
            if (ds && std::find(out.begin(), out.end(), ds) == out.end()) out.push_back(ds);
        return out;
    };
    DesignerProgram = [] { return designerInProgramFolder(); };
    StartProgram = [](const QString& program, const QStringList& arguments) { QProcess::startDetached(program, arguments); };
}

// The empty entry must stay first: the panel falls back to index 0 when the editor's prefix is not
// in the list.
QStringList TemplateEditor::PrefixItems() {
    return {QString(),
            QStringLiteral("M_"),
            QStringLiteral("N_"),
            QStringLiteral("X_"),
            QStringLiteral("Y_"),
            QStringLiteral("Z_"),
            QStringLiteral("sys_")};
}

QStringList TemplateEditor::NameItems() {
    return fromUtf8({"sys_RecordBeg_N",
                     "sys_FldDef_R",
                     "sys_FldDisp_R",
                     "sys_JSGSDef_R",
                     "_RecordEnd_",
                     "_FieldName_Begin_",
                     "_FieldName_End_",
                     "_CellEnd_",
                     "_FieldName_BeginEx_",
                     "M_Audi_1",
                     "M_ComName",
                     "M_DeptName",
                     "N_RecNO",
                     "sys_AfterSaveLogicProc",
                     "sys_AfterSaveLogicProcType",
                     "sys_ChkLogicProc_",
                     "sys_ChkLogicProcType",
                     "Flg_AllowEmptDetail",
                     "sys_ChkLogicProcRow",
                     "sys_ChkLogicProcRowType",
                     "sys_sqlvar",
                     "sys_sqlvarord",
                     "sys_sqlval1",
                     "sys_NotNullDetail",
                     "sys_NotNullMaster",
                     "sys_MasterTableName",
                     "sys_DetailTableName",
                     "sys_PrintTop_Begin"});
}

QStringList TemplateEditor::LabelItems() {
    return fromUtf8(
        {"公司领导", "项目经理", "商务经理", "技术负责人", "劳资负责人", "材料主管", "材料员", "库管员", "工  长", "质  安", "内  业"});
}

// The panel makes one radio button for each of these three captions and casts its index to
// TemplateListKind, so their order has to match the enum and their number the panel's loop.
QStringList TemplateEditor::ListKindItems() { return fromUtf8({"字段", "变量", "标识"}); }

// The flag is kept in the binder, not here, so the binder and the panel's check box work from one
// value; the signal makes the panel read it again.
void TemplateEditor::SetChkBMB(bool on) {
    binder_.TemplateEditing = on;
    emit changed();
}

void TemplateEditor::selection(int* c1, int* r1, int* c2, int* r2) const {
    binder_.CellEx().getSelection(c1, r1, c2, r2);
    // A selection dragged up or to the left comes with its ends reversed. Columns and rows are put
    // in order separately: (3,5)-(1,2) becomes (1,2)-(3,5). The callers' loops count upwards and
    // would do nothing on a reversed range.
    if (*c2 < *c1) std::swap(*c1, *c2);
    if (*r2 < *r1) std::swap(*r1, *r2);
}

std::vector<std::pair<QString, ClientDataSet*>> TemplateEditor::tables() const {
    std::vector<std::pair<QString, ClientDataSet*>> out;
    if (!DataSets) return out;
    int n = 0;
    for (ClientDataSet* ds : DataSets()) {
        if (!ds) continue;
        ++n;
        // a dataset without a name (or with a name taken) goes by its place in the window
        QString label = ds->name();
        auto taken = [&out](const QString& l) { return std::any_of(out.begin(), out.end(), [&l](const auto& t) { return t.first == l; }); };
        // The number counts the non-null datasets so far, not only the unnamed ones: with a first
        // dataset named "A" and a second one also named "A" or without a name, the second is
        // labelled ClientDataSet2.
        if (label.isEmpty() || taken(label)) label = QStringLiteral("ClientDataSet%1").arg(n);
        out.emplace_back(label, ds);
    }
    return out;
}

// Matches the labels made by tables(), not the datasets' own names, so a generated label such as
// ClientDataSet2 is found too. The labels are built afresh for each lookup, and an unknown or
// empty one gives null.
ClientDataSet* TemplateEditor::dataSetNamed(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (const auto& [label, ds] : tables())
        if (label == name) return ds;
    return nullptr;
}

namespace {

// The fields of a dataset with their types: the open fields, else the defined ones.
std::vector<std::pair<QString, DataType>> fieldsOf(const ClientDataSet& ds) {
    std::vector<std::pair<QString, DataType>> out;
    if (ds.fieldCount() > 0) {
        for (int i = 0; i < ds.fieldCount(); ++i) out.emplace_back(ds.field(i).fieldName(), ds.field(i).dataType());
    } else {
        for (const dataset::FieldDef& d : ds.fieldDefs()) out.emplace_back(d.name, d.type);
    }
    return out;
}

}  // namespace

QStringList TemplateEditor::workbookNames() const {
    QStringList out;
    const TCellGA& ga = binder_.CellEx();
    for (int i = 0; i < ga.nameCount(); ++i) {
        QString name, extra;
        // An index for which the workbook reports no name is skipped, so positions in the result
        // need not equal the workbook's name indexes.
        if (ga.nameByIndex(i, &name, &extra)) out << name;
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// showing the panel, opening and saving the template

void TemplateEditor::TlbtnPrintThreeClick() {
    // The notice and the refresh of the table list belong to opening only; a click that hides the
    // panel goes straight to the toggle.
    if (!PanelVisible) {
        core::ShowBox(binder_.Owner, QStringLiteral("提示"),
                      QStringLiteral("注意:修改模板请打开空白模板表单（右侧打开按钮）,修改好后保存，需重新打开模块启用!"),
                      core::BoxIcon::Information, core::BoxButtons::Ok);
        PanelWidth = 200;
        TableNames.clear();
        for (const auto& t : tables()) TableNames << t.first;
        // The earlier choice is kept while its label still exists. Otherwise the first table is
        // chosen, or an empty name when there are no tables, which dataSetNamed answers with null.
        if (!TableNames.contains(TableName)) TableName = TableNames.value(0);
    }
    PanelVisible = !PanelVisible;
    emit changed();
}

void TemplateEditor::TlbtnLoadCellClick() {
    const QString text = QStringLiteral("当前模块：") + binder_.Caption + QStringLiteral(" 表单：") + binder_.TemplateFile;
    // Anything but OK leaves here before a program is started or the workbook is replaced, so the
    // present state stays as it is.
    if (core::DllMyMsgBox(binder_.Owner, text, 1) != core::IDOK) return;
    const QString designer = DesignerProgram ? DesignerProgram() : QString();
    // The designer runs detached and nothing waits for it; the template is loaded into this
    // window's own grid as well, whether or not a designer was found.
    if (!designer.isEmpty() && StartProgram) StartProgram(designer, {binder_.TemplateFile, QStringLiteral("1")});
    binder_.LoadTemplate(binder_.TemplateFile);
    TCellGA& ga = binder_.CellEx();
    ga.setBoolProperty(2, true);
    binder_.TemplateEditing = true;
    // Must follow LoadTemplate, because it works on the names of the workbook that is open now.
    MarkersToTags();
    SaveEnabled = true;
    if (Maximise) Maximise();
    AlignButtonsVisible = true;
    // Sent once, after the whole state is set, so that the panel does not show a half-changed one.
    emit changed();
}

// Gives each cell carrying a marker name from kMarkerTags the matching tag name too. Marker names
// are compared without regard to case, and of a marker's range only the first column and row are
// used.
void TemplateEditor::MarkersToTags() {
    TCellGA& ga = binder_.CellEx();
    const sheet::SheetModel& m = ga.model();
    // collect first: defining names changes the list
    std::vector<std::pair<QString, sheet::NamedRange>> found;
    for (int i = 0; i < m.nameCount(); ++i) {
        const sheet::NamedRange& n = m.nameAt(i);
        for (const MarkerTag& t : kMarkerTags)
            if (n.name.compare(QLatin1String(t.marker), Qt::CaseInsensitive) == 0) found.emplace_back(QLatin1String(t.tag), n);
    }
    for (const auto& [tag, n] : found) ga.defineName(tag, n.col1, n.row1, n.sheet);
}

// Returns true only when the stored template has been replaced. Outside the editing mode it does
// nothing and shows no message; a failed save is reported to the user here, so callers need not do
// it again.
bool TemplateEditor::Tlbtnlbtn1SaveCellClick() {
    if (!ChkBMB()) return false;
    TCellGA& ga = binder_.CellEx();
    const int s = ga.currentSheet();
    // Empties columns 1 and 2 over all rows of the current sheet before writing, so their contents
    // do not reach the file. This changes the open workbook itself, not a copy.
    ga.clearArea(1, 1, 2, ga.rowCount(s), s, sheet::kClearKeyColumns);
    ga.endEdit();
    ga.setFilePassword(binder_.Env.templatePassword());
    // The template is written and scrambled beside its place and replaces it only when both
    // steps succeeded, so that a failure leaves the stored template as it was.
    const QString target = binder_.TemplateFile;
    const QString work = target + QStringLiteral(".saving");
    QString error;
    bool ok = ga.saveFile(work, sheet::WorkbookKind::Template);
    ga.settle();
    if (!ok) error = ga.lastError();
    if (ok) {
        try {
            // Works on the file in place, which is why it is given the .saving file and not the
            // target. The scrambled bytes are then read back and put in the target's place in one
            // step.
            sheet::ScrambleFile(work);
            QFile f(work);
            if (!f.open(QIODevice::ReadOnly)) throw sheet::SheetError(QStringLiteral("无法打开文件."));
            const QByteArray bytes = f.readAll();
            f.close();
            ok = sheet::writeFileAtomically(target, bytes, &error);
        } catch (const sheet::SheetError& e) {
            // A SheetError from scrambling or from the failed open above ends up in the same ok
            // and error pair as a failed saveFile, so one report below serves them all.
            ok = false;
            error = e.message();
        }
    }
    // The working file goes on success and on the failures handled above alike; removing one that
    // was never written does no harm.
    QFile::remove(work);
    if (!ok) {
        // A step may fail without leaving a text; the message then names the target file instead.
        core::WarnMsgTo(binder_.Owner, error.isEmpty() ? QStringLiteral("无法保存文件") + target : error);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// defining names

void TemplateEditor::btndefVarClick() {
    TCellGA& ga = binder_.CellEx();
    // The name is the prefix and the name box joined as they are: "M_" and "ComName" define
    // M_ComName at the current cell.
    ga.defineName(Prefix + Name, ga.currentCol(), ga.currentRow(), ga.currentSheet());
    ga.redraw();
}

void TemplateEditor::btnDefBTClick() {
    TCellGA& ga = binder_.CellEx();
    ga.setCellString(ga.currentCol(), ga.currentRow(), ga.currentSheet(), Label);
}

void TemplateEditor::btnDefinvarClick() { binder_.CellEx().openDialog(sheet::SheetDialog::Names); }

// Switches the list between a table's fields, the names defined in the workbook and the fixed
// NameItems. The list is a snapshot: names defined later appear only when it is filled again.
void TemplateEditor::rg1Click(TemplateListKind kind) {
    ListKind = kind;
    switch (kind) {
        case TemplateListKind::Fields:
            // Cleared before the lookup, so an unknown table leaves an empty list and not the
            // items of the previous kind.
            ListItems.clear();
            if (ClientDataSet* ds = dataSetNamed(TableName))
                for (const auto& f : fieldsOf(*ds)) ListItems << f.first;
            break;
        case TemplateListKind::Names:
            ListItems = workbookNames();
            break;
        case TemplateListKind::Items:
            ListItems = NameItems();
            break;
    }
    emit changed();
}

void TemplateEditor::cbbTableNameChange(const QString& table) {
    TableName = table;
    ListItems.clear();
    if (ClientDataSet* ds = dataSetNamed(table))
        for (const auto& f : fieldsOf(*ds)) ListItems << f.first;
    emit changed();
}

void TemplateEditor::lstFieldnameClick(const QString& item) {
    // A field is not a defined name and has no cell to jump to, so a single click on one does
    // nothing.
    if (ListKind == TemplateListKind::Fields || item.isEmpty()) return;
    // The item is already a full name. With "M_" left in the prefix, setting N_RecNO would define
    // M_N_RecNO.
    Prefix.clear();
    Name = item;
    int c = 0, r = 0, s = 0;
    TCellGA& ga = binder_.CellEx();
    if (binder_.LocateName(item, &c, &r, &s) && c > 0 && r > 0) {
        // The sheet is switched first because moveToCell takes only a column and a row and so acts
        // within the current sheet.
        if (s != ga.currentSheet()) ga.setCurrentSheet(s);
        ga.moveToCell(c, r);
    }
    emit changed();
}

// Copies the item into the name and label boxes in each list kind; the workbook is changed only
// when SetOnDoubleClick is on. For a Float field Qty with the prefix "M_", the current cell is
// then named M_Qty and typed as a number.
void TemplateEditor::lstFieldnameDblClick(const QString& item) {
    if (item.isEmpty()) return;
    Name = item;
    Label = item;
    if (SetOnDoubleClick) {
        TCellGA& ga = binder_.CellEx();
        const int c = ga.currentCol(), r = ga.currentRow(), s = ga.currentSheet();
        ga.defineName(Prefix + Name, c, r, s);
        if (ListKind == TemplateListKind::Fields) {
            if (ClientDataSet* ds = dataSetNamed(TableName)) {
                for (const auto& [name, type] : fieldsOf(*ds)) {
                    // The list holds the bare field name without the prefix, so it is the item,
                    // not the defined name, that is looked up. The first match ends the search.
                    if (name.compare(item, Qt::CaseInsensitive) != 0) continue;
                    const int cellType = TemplateCellTypeFor(type);
                    ga.setCellType(c, r, s, cellType);
                    // Only date cells need a display style on top of the type; DataType::Time and
                    // DataType::DateTime get it too, as they share kTypeDate.
                    if (cellType == sheet::kTypeDate) ga.setCellDateStyle(c, r, s, 1);
                    break;
                }
            }
        }
        ga.redraw();
    }
    emit changed();
}

// ------------------------------------------------------------------------------------------------
// cell-format tools

void TemplateEditor::TlbtnReadOnlyClick() {
    TCellGA& ga = binder_.CellEx();
    const int s = ga.currentSheet();
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    // The top left cell decides for the whole selection, so a mixed one becomes uniform instead of
    // each cell being flipped: if the first is read-only and the second is not, both end as
    // kInputAny1.
    const int kind = ga.getCellInput(c1, r1, s) == sheet::kInputReadOnly ? sheet::kInputAny1 : sheet::kInputReadOnly;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) ga.setCellInput(c, r, s, kind);
}

void TemplateEditor::TlbtnPropertyClick() { binder_.CellEx().openDialog(sheet::SheetDialog::CellFormat); }

void TemplateEditor::TlbtnMergCellClick() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    binder_.CellEx().mergeCells(c1, r1, c2, r2);
}

void TemplateEditor::TlbtnUnMergeCellClick() {
    TCellGA& ga = binder_.CellEx();
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            int m1, n1, m2, n2;
            // Asks for the range around each cell, so selecting one cell of a merged block splits
            // the whole block, even where it reaches beyond the selection.
            ga.getMergeRange(c, r, &m1, &n1, &m2, &n2);
            // A cell that is not merged reports itself as both corners and is left alone.
            if (m1 != m2 || n1 != n2) ga.unmergeCells(m1, n1, m2, n2);
        }
}

void TemplateEditor::TlbtnSetNotClick() {
    TCellGA& ga = binder_.CellEx();
    const int s = ga.currentSheet();
    if (!AskNote) return;
    // The current cell's note is offered as the starting text, but the answer goes to every cell
    // of the selection.
    const std::optional<QString> note = AskNote(ga.getCellNote(ga.currentCol(), ga.currentRow(), s));
    // No value means the dialog was cancelled. An empty text is an answer like any other and is
    // written to the cells.
    if (!note) return;
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            ga.setCellNote(c, r, s, *note);
            ga.setCellButton(c, r, s, QStringLiteral(">>"), 0, QString(), 7);
        }
}

void TemplateEditor::TlbtnInsertRowExClick() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    TCellGA& ga = binder_.CellEx();
    // Inserts as many rows as are selected, at the first of them: a selection of rows 3 to 5 gives
    // 5 - 3 + 1 = 3 new rows at row 3.
    ga.insertRows(r1, r2 - r1 + 1, ga.currentSheet());
}

// Deletes the current row only, however many are selected. The return value tells whether it was
// deleted.
bool TemplateEditor::TlbtnDeleterowExClick() {
    TCellGA& ga = binder_.CellEx();
    // the markers where they are now (rows may have been inserted or deleted)
    binder_.LocateAllMarkers();
    const int row = ga.currentRow();
    // These two rows carry markers the binder works by, so they are refused. The comparison
    // depends on the positions having just been located again.
    if (row == binder_.FieldRow || row == binder_.LastRecordRow) return false;
    ga.deleteRows(row, 1, ga.currentSheet());
    return true;
}

void TemplateEditor::btnInsertColClick() {
    TCellGA& ga = binder_.CellEx();
    ga.insertCols(ga.currentCol(), 1, ga.currentSheet());
}

// Deletes the current column. Columns 1 to 3 and the one at FieldEndCol are refused with false; as
// with rows, the marker has to be located first, since earlier inserts and deletes may have moved
// it.
bool TemplateEditor::btnMultiLineExClick() {
    TCellGA& ga = binder_.CellEx();
    binder_.LocateAllMarkers();
    const int col = ga.currentCol();
    if (col <= 3 || col == binder_.FieldEndCol) return false;
    ga.deleteCols(col, 1, ga.currentSheet());
    return true;
}

void TemplateEditor::TlbtnLineClick() { binder_.CellEx().setSelectionBorders(1, sheet::kBorderMedium); }

void TemplateEditor::TlbtnBootomLineClick() { binder_.CellEx().setSelectionBorders(3, sheet::kBorderMedium); }

void TemplateEditor::TlbtnClearLintClick() { binder_.CellEx().setSelectionBorders(0); }

void TemplateEditor::ToolButton4Click() {
    TCellGA& ga = binder_.CellEx();
    ga.setBoolProperty(13, false);
    ga.openDialog(sheet::SheetDialog::Formula, ga.currentCol(), ga.currentRow());
}

void TemplateEditor::ToolButton5Click() { binder_.HideSelectedRows(); }

void TemplateEditor::BtnHeightRowClick() { binder_.CellEx().SetRangeRowSetting(28); }

void TemplateEditor::btnAlignLeftClick() { binder_.AlignSelection(sheet::kAlignLeft); }
void TemplateEditor::btnAlignCenterClick() { binder_.AlignSelection(sheet::kAlignCenter); }
void TemplateEditor::btnAlignRightClick() { binder_.AlignSelection(sheet::kAlignRight); }
void TemplateEditor::btnAlignTopClick() { binder_.AlignSelection(sheet::kAlignTop); }
void TemplateEditor::btnAlignMiddleClick() { binder_.AlignSelection(sheet::kAlignMiddle); }
void TemplateEditor::btnAlignBottomClick() { binder_.AlignSelection(sheet::kAlignBottom); }

}  // namespace veltrane::framework
