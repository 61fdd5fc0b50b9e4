// The binder: creation and binding, the layout, showing and reading, row states and keys, the
// named-cell accessors.
#include "binder_internal.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/framework/sheetforms/template_editor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace veltrane::framework {

using namespace detail;
using core::IDYES;
using dataset::DataSetState;

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Guard that sets a flag for its lifetime.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

SheetBinder::SheetBinder(const ModuleContext& context) : cell_(std::make_unique<TCellGA>()), Context(context) {
    Env = SheetEnvironment::defaults();
    AuditFieldNames = {
        QStringLiteral("IsAudi"), QStringLiteral("IsAudi1"), QStringLiteral("IsAudi2"), QStringLiteral("IsAudi3"), QString(), QString()};
    Rights.CanSee = Rights.CanAdd = Rights.CanDel = Rights.CanEdit = Rights.CanQuery = Rights.CanCopy = true;
    Rights.CanAudit = Rights.CanReAudit = Rights.CanExport = Rights.CanPrint = true;
}

SheetBinder::~SheetBinder() = default;

TemplateEditor& SheetBinder::Editor() {
    if (!editor_) editor_ = std::make_unique<TemplateEditor>(*this);
    return *editor_;
}

void SheetBinder::TemplateButtonClick() { Editor().TlbtnPrintThreeClick(); }

// ------------------------------------------------------------------------------------------------
// creation and binding

void SheetBinder::SetTemplateFile(const QString& fileName) { TemplateFile = sheet::templatePathFor(core::AppPath(), fileName); }

QString SheetBinder::TemplateFileName() const { return QFileInfo(TemplateFile).fileName(); }

void SheetBinder::LoadTemplate(const QString& path) {
    sheet::TemplateLoader loader;
    loader.workDir = QDir(core::AppPath()).filePath(QStringLiteral("~temp"));
    loader.mode = TemplateMode;
    loader.caption = Caption;
    loader.comId = Session().ComID;
    loader.projId = Session().GetProjID();
    loader.server = Server;
    loader.warn = [this](const QString& text) { core::WarnMsgTo(Owner, text); };
    loader.loadFromServer = LoadFromServer;
    loader.templateEditable = TemplateEditable;
    sheet::SheetModel model(1, 1);
    sheet::OpenResult r;
    try {
        r = loader.load(path, Env.templatePassword(), &model);
    } catch (...) {
        LoadFromServer = loader.loadFromServer;
        TemplateEditable = loader.templateEditable;
        throw;
    }
    LoadFromServer = loader.loadFromServer;
    TemplateEditable = loader.templateEditable;
    // A template the control cannot open leaves the sheet empty; the markers are then missing.
    if (r.ok()) CellEx().setModel(std::move(model), r.currentSheet);
    else CellEx().setModel(sheet::SheetModel(1, 1));
    CellEx().settle();
}

void SheetBinder::LocateRecordEnd() {
    int s = ActiveSheet;
    if (!CellEx().findCellName(QStringLiteral("_RecordEnd_"), &RecordEndCol, &RecordEndRow, &s)) RecordEndCol = RecordEndRow = 0;
    LastRecordRow = RecordEndRow - 1;
    CellEx().recordEndCol = RecordEndCol;
    CellEx().recordEndRow = RecordEndRow;
    CellEx().lastRecordRow = LastRecordRow;
}

void SheetBinder::LocateAllMarkers() {
    ActiveSheet = CellEx().currentSheet();
    CellEx().LocateMarkers();
    FieldBeginCol = CellEx().fieldBeginCol;
    FieldRow = CellEx().fieldRow;
    FieldEndCol = CellEx().fieldEndCol;
    LocateRecordEnd();
}

void SheetBinder::FormCreate() {
    core::ClientSettings settings;
    PrintFooterEveryPage = settings.printFooterOnEveryPage();
    TemplateEditable = true;
    RefillAfterSave = true;
    MasterLocked = ReadingMasterCells = false;
    SkipRefreshAfterSave = false;
    KeepRowHeights = false;
    if (SheetKeyField.isEmpty()) SetKeyFieldName(QStringLiteral("AID"));
    if (AuditFieldNames[0].isEmpty()) AuditFieldNames[0] = QStringLiteral("IsAudi");
    if (AuditFieldNames[1].isEmpty()) AuditFieldNames[1] = QStringLiteral("IsAudi1");
    if (AuditFieldNames[2].isEmpty()) AuditFieldNames[2] = QStringLiteral("IsAudi2");
    if (AuditFieldNames[3].isEmpty()) AuditFieldNames[3] = QStringLiteral("IsAudi3");
    if (!PickTarget) PickTarget = &CellEx();
    if (!MasterDataSet) MasterDataSet = DSMasterDataSet;
    if (!MainDataSet) MainDataSet = DSMasterDataSet;
    if (!DetailDataSet) DetailDataSet = DSMasterDataSet;
    TemplateMode = Session().rgCellType;
    LoadFromServer = true;
    if (!Server && Context.HasServer() && Context.Server().sheet) Server = Context.Server().sheet();
    // The ancestor's creation wires the master dataset's edit check when it is still free.
    if (DSMasterDataSet && !DSMasterDataSet->beforeEdit) DSMasterDataSet->beforeEdit = [this](ClientDataSet& ds) { DataSetBeforeEdit(ds); };
    if (!bound_) ConnectControlEvents();
    bound_ = true;
    CellEx().setOption(804);
    LoadTemplate(TemplateFile);
    LocateAllMarkers();
    if (FieldRow > 0) CellEx().defineName(QStringLiteral("N_") + SheetKeyField, 1, FieldRow, ActiveSheet);
    // the record-end row right of its marker is locked
    if (RecordEndRow > 0)
        for (int c = RecordEndCol + 1; c <= RecordEndCol + FieldEndCol; ++c)
            CellEx().setCellInput(c, RecordEndRow, ActiveSheet, sheet::kInputReadOnly);
    CellEx().FillRecordRows();
    ApplySheetLayout();
    if (FieldRow > 0) CellEx().hideRows(FieldRow, FieldRow);
    CellEx().setBoolProperty(13, true);
    CellEx().setViewOption(115, {1, 1, 1, 1});
    CellEx().setIntProperty(10, 0xFFFFFF);
}

void SheetBinder::BindTemplate() {
    if (DSMasterDataSet && MainDataSet) DSMasterDataSet = MainDataSet;
    CellEx().setOption(804);
    LoadTemplate(TemplateFile);
    LocateAllMarkers();
    if (FieldRow > 0) CellEx().defineName(QStringLiteral("N_") + SheetKeyField, 1, FieldRow, ActiveSheet);
    if (RecordEndRow > 0)
        for (int c = RecordEndCol + 1; c <= RecordEndCol + FieldEndCol; ++c)
            CellEx().setCellInput(c, RecordEndRow, ActiveSheet, sheet::kInputReadOnly);
    CellEx().FillRecordRows();
    ApplySheetLayout();
    if (FieldRow > 0) CellEx().hideRows(FieldRow, FieldRow);
    CellEx().setBoolProperty(13, true);
    CellEx().setViewOption(115, {1, 1, 1, 1});
    AfterBindTemplate();
}

void SheetBinder::ApplySheetLayout() {
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    // print titles
    int c = 0, r = 0, sh = s;
    if (ga.findCellName(QStringLiteral("sys_PrintTop_Begin"), &c, &r, &sh) && c != 0 && c != 50) ga.setPrintTopTitle(1, r);
    else if (FieldRow > 0) ga.setPrintTopTitle(1, FieldRow);
    // view options
    ga.setViewOption(115, {1, 1, 1, 1});
    ga.setViewOption(484, {0, 0});
    ga.showSideHeader(0, 0);
    ga.showTopHeader(1, 0);
    ga.setViewOption(240, {1, 0});
    ga.setViewOption(238, {1, 0});
    ga.setViewOption(244, {0});
    ga.setViewOption(232, {0, 0});
    // the column header labels
    const int cols = ga.colCount(s);
    const int header = ga.findColorIndex(kHeaderColor, 1);
    for (int col = 1; col <= cols; ++col) {
        ga.setCellString(col, 0, s, QStringLiteral(" "));
        ga.setCellBackColor(col, 0, s, header);
    }
    ga.setRowHeight(1, 20, 0, s);
    ga.setBoolProperty(31, false);
    ga.setIntProperty(9, 0xFFFFFF);
    ga.setBoolProperty(2, false);
    ga.setViewOption(242, {0, s});
    // remembered hidden columns
    core::ClientSettings settings;
    const QString digits = settings.hiddenColumns(Session().GetProjPrefix(), FormName, Caption);
    for (int j = 1; j <= 50; ++j) {
        const bool hidden = j <= digits.size() && digits[j - 1] == QLatin1Char('1');
        HiddenColumns[static_cast<size_t>(j - 1)] = hidden;
        if (hidden && j < FieldEndCol) ga.hideCols(j, j);
    }
    if (Session().IsAZ && ga.findCellName(QStringLiteral("M_OperaterID"), &c, &r, &sh)) ga.setCellFlag(c, r, sh, 1);
    if (Rights.MulAudi > 1)
        for (int i = 1; i <= Rights.MulAudi; ++i) SetNamedCellReadOnly(QStringLiteral("M_Audi_") + QString::number(i), true);
    ApplyTemplateSettings();
}

void SheetBinder::FormDestroy() {
    PickTarget = nullptr;
    MainDataSet = nullptr;
    if (DSMasterDataSet && DSMasterDataSet->beforeEdit) DSMasterDataSet->beforeEdit = nullptr;
}

// ------------------------------------------------------------------------------------------------
// showing

bool SheetBinder::ShownField(const Field& f) const { return f.tag() != 33 && f.tag() != 99; }

void SheetBinder::WriteFieldToCell(Field& f, int col, int row, bool integerAsText) {
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    const QString text = f.asString();
    if (text.isEmpty()) return;
    const DataType t = f.dataType();
    if (integerAsText && isIntegerType(t)) ga.setCellString(col, row, s, text);
    else if (isNumberShown(t)) ga.setCellDouble(col, row, s, f.asFloat());
    else if (t == DataType::Boolean) ga.setCellDouble(col, row, s, f.asBoolean() ? 1 : 0);
    else if (t == DataType::Date) ga.setCellDouble(col, row, s, dateTimeToNumber(QDateTime(f.asDate(), QTime(0, 0))));
    else if (t == DataType::DateTime) ga.setCellDouble(col, row, s, dateTimeToNumber(f.asDateTime()));
    else if (t == DataType::Time) ga.setCellDouble(col, row, s, f.asTime().msecsSinceStartOfDay() / 86400000.0);
    else ga.setCellString(col, row, s, text);
}

void SheetBinder::ClearRecordArea() {
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    auto finish = [&] {
        LocateRecordEnd();
        if (FieldRow > 0 && RecordEndRow > 0) {
            ga.clearArea(FieldBeginCol + 1, FieldRow + 1, FieldEndCol, RecordEndRow, s, sheet::kClearContents);
            ga.FillRecordRows();
        }
        ga.redraw();
    };
    try {
        LocateRecordEnd();
        if (FieldRow > 0 && RecordEndRow > FieldRow) {
            const int old = RecordEndRow - FieldRow - 1;
            ga.insertRows(FieldRow + 1, 5, s);
            LocateRecordEnd();
            if (old > 0) ga.deleteRows(FieldRow + 6, old, s);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

namespace {

// An amount column by its caption or by its field ("收入" over ReceiptMoney is one, and the ledgers'
// "保证金" and "计提" columns of those kinds of payment); a price or a rate never is.
bool amountColumn(const QString& caption, const QString& field) {
    const QString c = caption.simplified();
    if (c.contains(QStringLiteral("价")) || c.contains(QStringLiteral("率")) || c.contains(QStringLiteral("比例"))) return false;
    if (c.contains(QStringLiteral("额")) || c.contains(QStringLiteral("合计")) || c.contains(QStringLiteral("费用"))) return true;
    if (c == QStringLiteral("保证金") || c == QStringLiteral("计提")) return true;
    return field.contains(QStringLiteral("Money"), Qt::CaseInsensitive) || field.endsWith(QStringLiteral("je"), Qt::CaseInsensitive);
}

double roundTotal(double v) { return std::round(v * 10000.0) / 10000.0; }

// The caption of a row that already holds a sum: "小计", "合计", "总计", the ledgers' "月  结" and
// "年  结" (spaces inside ignored).
bool totalCaption(const QString& text) {
    if (text.size() > 8) return false;
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t == QStringLiteral("小计") || t == QStringLiteral("合计") || t == QStringLiteral("总计") || t == QStringLiteral("月结") ||
           t == QStringLiteral("年结");
}

// The number a cell shows; false when it holds none.
bool cellNumber(const sheet::SheetModel& m, int col, int row, int s, double* number) {
    const sheet::Value v = m.value(col, row, s);
    if (v.kind == sheet::ValueKind::Number) {
        *number = v.number;
        return true;
    }
    if (v.kind != sheet::ValueKind::Text) return false;
    bool ok = false;
    *number = v.text.trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

bool SheetBinder::IsTotalRow(int row) const {
    const sheet::SheetModel& m = CellEx().model();
    for (int c = std::max(FieldBeginCol, 1); c <= FieldEndCol; ++c) {
        const sheet::Cell* cell = m.cell(c, row, ActiveSheet);
        if (cell && cell->kind == sheet::ValueKind::Text && totalCaption(cell->text)) return true;
    }
    return false;
}

void SheetBinder::RollUpLine(int col, int row) {
    if (!LineParentRow || TemplateEditing) return;
    LocateRecordEnd();
    if (!InRecordArea(row) || col <= 0) return;
    TCellGA& ga = CellEx();
    sheet::SheetModel& m = ga.model();
    const int s = ActiveSheet;
    const int type = m.cellType(col, row, s);
    const bool numeric = type == sheet::kTypeNumber || type == sheet::kTypeCurrency || sheet::isNumericInput(m.inputKind(col, row, s));
    if (!numeric || !amountColumn(m.cellText(col, FieldRow - 1, s), m.cellText(col, FieldRow, s))) return;
    ga.recalculate(s);
    // each ancestor in turn; a parent that is not above its child ends the walk (no loop)
    for (int child = row, parent = LineParentRow(row); InRecordArea(parent) && parent < child;
         child = parent, parent = LineParentRow(parent)) {
        if (m.hasFormula(col, parent, s)) break;
        double total = 0;
        for (int r = parent + 1; r <= LastRecordRow; ++r) {
            double v = 0;
            if (!RowState(r).isEmpty() && LineParentRow(r) == parent && cellNumber(m, col, r, s, &v)) total += v;
        }
        total = roundTotal(total);
        double old = 0;
        if (cellNumber(m, col, parent, s, &old) && old == total) break;
        ga.setCellDouble(col, parent, s, total);
        MarkRowChanged(parent);
    }
}

void SheetBinder::FillRecordTotals() {
    TCellGA& ga = CellEx();
    if (TemplateEditing) return;
    LocateRecordEnd();
    const int s = ActiveSheet;
    if (FieldRow <= 0 || RecordEndRow <= FieldRow || FieldEndCol < FieldBeginCol) return;
    sheet::SheetModel& m = ga.model();
    ga.recalculate(s);
    // the rows the window counts (all by default)
    // (a row that is itself a subtotal or total never counts)
    std::vector<bool> counted(static_cast<size_t>(std::max(LastRecordRow + 1, 0)), true);
    for (int r = FieldRow + 1; r <= LastRecordRow; ++r) {
        bool counts = !IsTotalRow(r);
        if (counts && CountsInTotals) counts = CountsInTotals(r);
        else if (counts && LineParentRow) counts = !InRecordArea(LineParentRow(r));
        counted[static_cast<size_t>(r)] = counts;
    }
    // the sum of a column over the record rows; false when no row holds a number there
    auto sum = [&](int col, double* total) {
        double t = 0;
        bool any = false;
        for (int r = FieldRow + 1; r <= LastRecordRow; ++r) {
            if (!counted[static_cast<size_t>(r)]) continue;
            // an empty row's formulas give 0: not a line
            if (RowState(r).isEmpty() && m.hasFormula(col, r, s)) continue;
            double v = 0;
            if (cellNumber(m, col, r, s, &v)) {
                t += v;
                any = true;
            }
        }
        *total = roundTotal(t);
        return any;
    };
    // cells of the total row the template named are its own
    std::vector<bool> named(static_cast<size_t>(FieldEndCol + 2), false);
    for (int i = 0; i < m.nameCount(); ++i) {
        const sheet::NamedRange& n = m.nameAt(i);
        if (n.sheet != s || n.row1 > RecordEndRow || n.row2 < RecordEndRow) continue;
        for (int c = std::max(n.col1, 0); c <= std::min(n.col2, FieldEndCol + 1); ++c) named[static_cast<size_t>(c)] = true;
    }
    const int first = FieldRow + 1;
    for (int c = std::max(FieldBeginCol, 1); c <= FieldEndCol; ++c) {
        if (named[static_cast<size_t>(c)] || m.colHidden(c, s) || m.hasFormula(c, RecordEndRow, s)) continue;
        sheet::CellRange mg;
        if (m.mergeAt(c, RecordEndRow, s, &mg) && (mg.col1 != c || mg.col2 != c)) continue;  // a label's merge
        const sheet::Cell* end = m.cell(c, RecordEndRow, s);
        if (end && end->kind == sheet::ValueKind::Text) continue;  // "合计" and other labels
        const int type = m.cellType(c, first, s);
        const bool numeric = type == sheet::kTypeNumber || type == sheet::kTypeCurrency || sheet::isNumericInput(m.inputKind(c, first, s));
        if (!numeric || !amountColumn(m.cellText(c, FieldRow - 1, s), m.cellText(c, FieldRow, s))) continue;
        double total = 0;
        if (sum(c, &total)) {
            if (m.cellType(c, RecordEndRow, s) != type && (type == sheet::kTypeNumber || type == sheet::kTypeCurrency)) {
                m.setCellType(c, RecordEndRow, s, type);
                const int decimals = m.style(c, first, s).decimals;
                m.changeStyle(c, RecordEndRow, s, [decimals](sheet::CellStyle& st) { st.decimals = decimals; });
            }
            ga.setCellDouble(c, RecordEndRow, s, total);
        } else if (end && end->kind == sheet::ValueKind::Number) {
            m.clearCellValue(c, RecordEndRow, s);
        }
    }
    for (const QString& name : LineTotalCells) {
        const int col = NameColumn(QStringLiteral("N_") + name.mid(2));
        int hc = 0, hr = 0;
        if (col <= 0 || !LocateName(name, &hc, &hr) || InRecordArea(hr)) continue;
        double total = 0;
        const bool any = sum(col, &total);
        if (KeepTypedTotalWithoutLineAmounts && total == 0) continue;
        if (any) {
            if (sheet::isTextType(m.cellType(hc, hr, s))) {
                m.setCellType(hc, hr, s, sheet::kTypeCurrency);
                m.changeStyle(hc, hr, s, [](sheet::CellStyle& st) { st.decimals = 2; });
            }
            ga.setCellDouble(hc, hr, s, total);
        } else {
            ga.setCellString(hc, hr, s, QString());
        }
    }
    ga.redraw();
}

void SheetBinder::LockAuditedRows() {
    if (!MasterDataSet || !MasterDataSet->active()) return;
    Field* audit = MasterDataSet->findField(AuditFieldNames[0]);
    if (!audit || !audit->asBoolean()) return;
    SetRangeReadOnly(FieldBeginCol, FieldRow, FieldEndCol, LastRecordRow, true);
}

void SheetBinder::ShowDetailRows(ClientDataSet& ds, const QString& state) {
    if (ReadingMasterCells) return;
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    if (FieldRow > 0) ga.setFixedRows(1, FieldRow);
    if (ShowByName) {
        ShowDetailRowsByName(ds, state);
        return;
    }
    ClearRecordArea();
    if (ds.isEmpty()) {
        FillRecordTotals();
        return;
    }
    bool progress = false;
    auto finish = [&] {
        if (progress) Env.endProgress();
        ga.FillRecordRows();
        ga.recalculate(s);
        LocateRecordEnd();
        if (BillMode) LockAuditedRows();
        FillRecordTotals();
        AfterRowInsert();
    };
    try {
        if (!BillMode) {
            Env.beginProgress(ds.recordCount() + 2);
            progress = true;
        }
        LocateRecordEnd();
        const int count = ds.recordCount();
        if (count > 3) ga.insertRows(LastRecordRow, count - 3, s);
        LocateRecordEnd();
        Field* audit = ds.findField(AuditFieldNames[0]);
        const bool auditor = Rights.CanAudit || Rights.CanReAudit;
        ds.disableControls();
        struct Enable {
            ClientDataSet& d;
            ~Enable() { d.enableControls(); }
        } enable{ds};
        int n = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            ++n;
            const int row = FieldRow + n;
            if (row > LastRecordRow) break;
            bool locked = false;
            if (audit) {
                audit->setReadOnly(!auditor);
                locked = audit->asBoolean();
            }
            if (ForceRowsReadOnly) locked = true;
            int col = FieldBeginCol;
            for (int i = 0; i < ds.fieldCount(); ++i) {
                Field& f = ds.field(i);
                if (f.fieldName() == SheetKeyField) ga.setCellString(1, row, s, f.asString());
                if (!ShownField(f)) continue;
                ++col;
                if (state == kStateReadOnly || locked) ga.setCellInput(col, row, s, sheet::kInputReadOnly);
                if (sameText(f.fieldName(), QStringLiteral("RECNO"))) {
                    const QString own = f.asString();
                    if (!own.isEmpty() && own != QLatin1String("0")) ga.setCellString(col, row, s, own);
                    else ga.setCellDouble(col, row, s, n);
                } else {
                    WriteFieldToCell(f, col, row, false);
                }
            }
            ga.setCellString(2, row, s, locked ? kStateReadOnly : state);
            ga.setRowHeight(1, ga.getRowHeight(1, row, s) + 5, row, s);
            if (progress) {
                Env.stepProgress();
                if (Env.progressAborted()) break;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void SheetBinder::ShowDetailRowsByName(ClientDataSet& ds, const QString& state) {
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    if (FieldRow > 0) ga.setFixedRows(1, FieldRow);
    if (TemplateEditable) ClearRecordArea();
    if (ds.isEmpty()) {
        FillRecordTotals();
        return;
    }
    bool progress = false;
    auto finish = [&] {
        if (progress) Env.endProgress();
        ga.FillRecordRows();
        ga.recalculate(s);
        ga.redraw();
        LocateRecordEnd();
        if (BillMode) LockAuditedRows();
        FillRecordTotals();
        AfterRowInsert();
    };
    try {
        if (!BillMode) {
            Env.beginProgress(ds.fieldCount() + 1);
            progress = true;
        }
        LocateRecordEnd();
        const int count = ds.recordCount();
        if (count > 3 && TemplateEditable) ga.insertRows(LastRecordRow, count - 3, s);
        LocateRecordEnd();
        // rows that hold records; a frozen template shows only as many as its area has
        const int rows = std::max(0, std::min(count, LastRecordRow - FieldRow));
        std::vector<bool> readOnlyRow(static_cast<size_t>(rows) + 1, false);
        ds.disableControls();
        struct Enable {
            ClientDataSet& d;
            ~Enable() { d.enableControls(); }
        } enable{ds};
        for (int i = 0; i < ds.fieldCount(); ++i) {
            Field& f = ds.field(i);
            const bool isKey = sameText(f.fieldName(), SheetKeyField);
            const int col = isKey ? 1 : NameColumn(QStringLiteral("N_") + f.fieldName());
            if (col > 0) {
                bool auditName = false;
                for (const QString& a : AuditFieldNames)
                    if (!a.isEmpty() && sameText(a, f.fieldName())) auditName = true;
                int n = 0;
                for (ds.first(); !ds.eof() && n < rows; ds.next()) {
                    ++n;
                    const int row = FieldRow + n;
                    if (isKey) {
                        ga.setCellString(1, row, s, f.asString());
                        continue;
                    }
                    if (f.dataType() == DataType::Integer && f.tag() == 11 && f.isNull()) continue;
                    WriteFieldToCell(f, col, row, false);
                    if (auditName && f.dataType() == DataType::Boolean && f.asBoolean()) {
                        ga.setCellString(2, row, s, kStateReadOnly);
                        readOnlyRow[static_cast<size_t>(n)] = true;
                        SetRangeReadOnly(3, row, col, row, true);
                    }
                }
            }
            if (progress) {
                Env.stepProgress();
                if (Env.progressAborted()) break;
            }
        }
        if (!state.isEmpty()) {
            // a locked record keeps "dsReadOnly"
            for (int n = 1; n <= rows; ++n)
                if (!readOnlyRow[static_cast<size_t>(n)]) ga.setCellString(2, FieldRow + n, s, state);
            if (state == kStateReadOnly) SetRangeReadOnly(3, FieldRow, FieldEndCol, FieldRow + rows + 1, true);
        }
        // the running number, unless the window calculates its own (shown with the fields above)
        const Field* ownNo = ds.findField(QStringLiteral("RecNO"));
        const int recNo = ownNo && ownNo->isCalculated() ? 0 : NameColumn(QStringLiteral("N_RecNO"));
        for (int n = 1; n <= rows; ++n) {
            const int row = FieldRow + n;
            if (recNo > 0) ga.setCellDouble(recNo, row, s, n);
            if (TemplateEditable) ga.setRowHeight(1, ga.getRowHeight(1, row, s) + 5, row, s);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void SheetBinder::ShowMasterCells(ClientDataSet& ds) {
    if (ReadingMasterCells || ds.isEmpty()) return;
    bool locked = false;
    if (Field* audit = ds.findField(AuditFieldNames[0])) {
        audit->setReadOnly(!(Rights.CanAudit || Rights.CanReAudit));
        locked = audit->asBoolean();
    }
    if (!locked) locked = !Rights.CanAdd;
    if (!locked && MasterLocked) BindTemplate();
    MasterLocked = locked;
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    const int names = ga.nameCount();
    for (int i = 0; i < names; ++i) {
        QString name;
        if (!ga.nameByIndex(i, &name, nullptr)) continue;
        if (!name.startsWith(QStringLiteral("M_"), Qt::CaseInsensitive)) continue;
        Field* f = ds.findField(name.mid(2));
        if (!f) continue;
        int c = 0, r = 0, sh = s;
        if (!LocateName(name, &c, &r, &sh)) continue;
        const QString text = f->asString();
        if (!text.isEmpty()) {
            WriteFieldToCell(*f, c, r, true);
            if (!KeepRowHeights && sameText(f->fieldName(), QStringLiteral("projname")) && gbkLength(text) > 38)
                ga.setRowHeight(1, ga.getRowHeight(1, r, sh) + 5, r, sh);
            SetRowState(r, kStateBrowse);
        } else {
            ga.model().clearCellValue(c, r, sh);
        }
        if (locked) ga.setCellInput(c, r, sh, sheet::kInputReadOnly);
        ga.redraw();
    }
    FillMasterDefaults();
    ga.recalculate(0);
    ga.refresh();
}

// ------------------------------------------------------------------------------------------------
// reading

void SheetBinder::ReadMasterCells(ClientDataSet& ds) {
    if (ds.state() != DataSetState::Insert && ds.state() != DataSetState::Edit) {
        FlagGuard guard(ReadingMasterCells);
        ds.edit();
    }
    TCellGA& ga = CellEx();
    ga.endEdit();
    const int names = ga.nameCount();
    for (int i = 0; i < names; ++i) {
        QString name;
        if (!ga.nameByIndex(i, &name, nullptr)) continue;
        const int at = name.indexOf(QStringLiteral("M_"), 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        Field* f = ds.findField(name.mid(at + 2));
        if (!f || f->readOnly() || f->role() != dataset::FieldRole::Data) continue;
        int c = 0, r = 0, sh = ActiveSheet;
        if (!LocateName(name, &c, &r, &sh)) continue;
        const QString text = ga.getCellString(c, r, sh);
        if (text.trimmed().isEmpty()) {
            // an empty cell shows an empty stored text as well as no value: a stored empty text stays
            if (!f->asString().trimmed().isEmpty()) f->clear();
        } else {
            const DataType t = f->dataType();
            double number = 0;
            const bool isNum = cellHoldsNumber(ga, c, r, sh, &number);
            if (isStringType(t)) {
                f->setAsString(text);
            } else if (t == DataType::SmallInt) {
                bool ok = false;
                const int v = text.trimmed().toInt(&ok);
                if (!ok && !isNum) throw core::Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
                f->setAsInteger(ok ? v : static_cast<int>(std::llround(number)));
            } else if (t == DataType::Word || t == DataType::Float || t == DataType::Bcd || t == DataType::LargeInt) {
                f->setAsFloat(ga.getCellDouble(c, r, sh));
            } else if (t == DataType::Time) {
                f->setValue(QVariant(numberToDateTime(ga.getCellDouble(c, r, sh)).time()));
            } else if (t == DataType::Boolean) {
                f->setAsBoolean(ga.getCellDouble(c, r, sh) == 1);
            } else if (t == DataType::Currency) {
                f->setAsFloat(std::round(ga.getCellDouble(c, r, sh) * 10000.0) / 10000.0);
            } else if (t == DataType::Date || t == DataType::DateTime) {
                f->setValue(QVariant(cellDate(ga, c, r, sh)));
            } else if (isIntegerType(t) && isNum) {
                f->setAsLargeInt(std::llround(number));
            } else {
                f->setAsString(text);
            }
        }
        CheckDataSet(ds);
    }
}

void SheetBinder::ReadDetailRows(ClientDataSet& ds) {
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    ga.endEdit();
    ds.cancel();
    ds.cancelUpdates();
    LocateRecordEnd();
    struct Col {
        Field* field;
        int col;
    };
    std::vector<Col> cols;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.field(i);
        if (f.readOnly() || f.role() != dataset::FieldRole::Data) continue;
        int c = 0, r = 0, sh = s;
        if (!LocateName(QStringLiteral("N_") + f.fieldName(), &c, &r, &sh)) continue;
        if (r < FieldRow - 2 || r > LastRecordRow) continue;
        cols.push_back({&f, c});
    }
    for (int row = FieldRow + 1; row <= LastRecordRow && FieldRow > 0; ++row) {
        const QString state = RowState(row);
        if (state.isEmpty()) break;
        if (state == kStateInsert) {
            ds.append();
        } else if (state == kStateEdit) {
            if (RowKeyInDataSet(ds, row)) {
                ds.edit();
            } else if (core::ShowBox(Owner, QStringLiteral("提示"),
                                     QStringLiteral("可能是外部暂存数据导入的原因，没有找到匹配数据，是否自动增加？"),
                                     core::BoxIcon::Question, core::BoxButtons::YesNo) == IDYES) {
                ds.append();
            } else {
                continue;
            }
        } else {
            continue;
        }
        for (const Col& c : cols) {
            Field& f = *c.field;
            const DataType t = f.dataType();
            const int kind = ga.getCellInput(c.col, row, s);
            const int type = ga.getCellType(c.col, row, s);
            if (kind == sheet::kInputNumber && type == sheet::kTypePercent) {
                f.setAsFloat(ga.getCellDouble(c.col, row, s));
                continue;
            }
            QString text = ga.getCellString(c.col, row, s);
            if (type == sheet::kTypeDate && !text.trimmed().isEmpty())
                text = cellDate(ga, c.col, row, s).toString(QStringLiteral("yyyy-MM-dd"));
            double number = 0;
            if (isStringType(t)) {
                f.setAsString(text);
            } else if (t == DataType::Boolean) {
                f.setAsBoolean(ga.getCellDouble(c.col, row, s) == 1);
            } else if (isFloatType(t)) {
                f.setAsFloat(text.trimmed().isEmpty() ? 0 : ga.getCellDouble(c.col, row, s));
            } else if (!text.trimmed().isEmpty()) {
                if (isIntegerType(t) && cellHoldsNumber(ga, c.col, row, s, &number)) f.setAsLargeInt(std::llround(number));
                else setFieldText(f, text);
            }
        }
        ds.checkBrowseMode();
        CheckDataSet(ds);
        RunRowCheckProc(row);
    }
}

void SheetBinder::BtnSaveClick() {
    if (!MainDataSet) return;
    ClientDataSet& ds = *MainDataSet;
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    ga.endEdit();
    ds.cancel();
    ds.cancelUpdates();
    LocateRecordEnd();
    for (int row = FieldRow + 1; row <= LastRecordRow && FieldRow > 0; ++row) {
        if (ga.getCellString(FieldBeginCol + 1, row, s).trimmed().isEmpty()) break;
        const QString state = RowState(row);
        if (state == kStateInsert) {
            ds.checkBrowseMode();
            ds.append();
        } else if (state == kStateEdit) {
            ds.checkBrowseMode();
            if (!RowKeyExists(row)) continue;
            ds.edit();
        } else {
            continue;
        }
        int col = FieldBeginCol;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            Field& f = ds.field(i);
            if (!ShownField(f)) continue;
            ++col;
            if (f.role() != dataset::FieldRole::Data || f.readOnly()) continue;
            const DataType t = f.dataType();
            if (t == DataType::Boolean) {
                f.setAsBoolean(ga.getCellDouble(col, row, s) == 1);
                continue;
            }
            QString text = ga.getCellString(col, row, s);
            if (text.trimmed().isEmpty()) continue;
            double number = 0;
            if (ga.getCellType(col, row, s) == sheet::kTypeDate) {
                text = cellDate(ga, col, row, s).toString(QStringLiteral("yyyy-MM-dd"));
                setFieldText(f, text);
            } else if ((isIntegerType(t) || isFloatType(t)) && cellHoldsNumber(ga, col, row, s, &number)) {
                if (isIntegerType(t)) f.setAsLargeInt(std::llround(number));
                else f.setAsFloat(number);
            } else {
                setFieldText(f, text);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// row state and keys

QString SheetBinder::RowState(int row) const { return CellEx().getCellString(2, row, ActiveSheet); }
QString SheetBinder::RowKey(int row) const { return CellEx().getCellString(1, row, ActiveSheet); }

void SheetBinder::SetRowState(int row, const QString& state) {
    if (state.isEmpty()) return;
    TCellGA& ga = CellEx();
    const int s = ActiveSheet;
    auto change = [&](int r) {
        const QString old = ga.getCellString(2, r, s);
        if (!old.isEmpty() && old != kStateReadOnly) ga.setCellString(2, r, s, state);
    };
    if (row > 0) {
        ga.setCellString(2, row, s, state);
    } else if (row == 0) {
        LocateRecordEnd();
        for (int r = FieldRow + 1; r <= LastRecordRow && FieldRow > 0; ++r) change(r);
    } else {
        for (int r = 1; r <= ga.rowCount(s); ++r) change(r);
    }
    ga.redraw();
}

void SheetBinder::SetKeyFieldName(const QString& name) {
    const QString old = SheetKeyField;
    SheetKeyField = name;
    if (old.isEmpty() || sameText(old, name) || FieldRow <= 0) return;
    // The key column carries the key's name from the binding of the template on: a window that
    // names its own key after that moves the name, or the former key's field would be shown into
    // the key column over the key (and a stored line read back under a key it does not have).
    int c = 0, r = 0, sh = ActiveSheet;
    if (!CellEx().findCellName(QStringLiteral("N_") + old, &c, &r, &sh) || c != 1) return;
    CellEx().model().removeName(QStringLiteral("N_") + old);
    CellEx().defineName(QStringLiteral("N_") + name, 1, FieldRow, ActiveSheet);
}

void SheetBinder::NewGuidKey(int row) {
    if (!sameText(SheetKeyField, QStringLiteral("MachID")) && !sameText(SheetKeyField, QStringLiteral("PKID"))) return;
    if (RowKey(row).isEmpty()) CellEx().setCellString(1, row, ActiveSheet, newGuidText());
}

void SheetBinder::MarkRowChanged(int row, const QString& state) {
    if (TemplateEditing) return;
    TCellGA& ga = CellEx();
    ActiveSheet = ga.currentSheet();
    const int s = ActiveSheet;
    LocateRecordEnd();
    const bool inArea = InRecordArea(row);
    if (!inArea) {
        for (int r = FieldRow + 1; r <= LastRecordRow && FieldRow > 0; ++r) {
            const QString old = RowState(r);
            if (!old.isEmpty() && old != kStateReadOnly && old != kStateInsert) ga.setCellString(2, r, s, kStateEdit);
            if (!state.isEmpty()) ga.setCellString(2, r, s, state);
        }
    }
    const QString own = RowState(row);
    if (own.isEmpty()) ga.setCellString(2, row, s, kStateInsert);
    else if (own != kStateInsert) ga.setCellString(2, row, s, kStateEdit);
    if (!state.isEmpty()) ga.setCellString(2, row, s, state);
    if (inArea) ColourRow(row, row % 2 ? kRowChangedOdd : kRowChangedEven);
    NewGuidKey(row);
    if (inArea) {
        const int recNo = NameColumn(QStringLiteral("N_RecNO"));
        if (recNo > 0) ga.setCellDouble(recNo, row, s, row - FieldRow);
    }
}

void SheetBinder::ColourRow(int row, QRgb color) {
    TCellGA& ga = CellEx();
    const int index = ga.findColorIndex(color, 1);
    for (int c = 4; c <= FieldEndCol; ++c) ga.setCellBackColor(c, row, ActiveSheet, index);
}

namespace {

// Moves the dataset to the record whose key field text equals the key; at its end when none.
bool findKey(ClientDataSet& ds, const QString& keyField, const QString& key) {
    if (key.isEmpty() || !ds.active()) return false;
    Field* f = ds.findField(keyField);
    if (!f) return false;
    QVariant value(key);
    if (isIntegerType(f->dataType())) {
        bool ok = false;
        const qlonglong v = key.toLongLong(&ok);
        if (!ok) {
            ds.last();
            ds.next();
            return false;
        }
        value = v;
    }
    if (isStringType(f->dataType()) || isIntegerType(f->dataType())) {
        if (ds.locate(keyField, value)) return true;
        ds.last();
        ds.next();
        return false;
    }
    for (ds.first(); !ds.eof(); ds.next())
        if (f->asString() == key) return true;
    return false;
}

}  // namespace

bool SheetBinder::RowKeyExists(int row) { return MainDataSet && RowKeyInDataSet(*MainDataSet, row); }

bool SheetBinder::RowKeyInDataSet(ClientDataSet& ds, int row) { return findKey(ds, SheetKeyField, RowKey(row)); }

bool SheetBinder::RowKeyValueExists(ClientDataSet& ds, int row, int col, const QString& fieldName) {
    const QString key = RowKey(row);
    const QString text = CellEx().getCellString(col, row, ActiveSheet);
    if (key.isEmpty() || text.isEmpty() || !ds.active()) return false;
    Field* k = ds.findField(SheetKeyField);
    Field* f = ds.findField(fieldName);
    if (!k || !f) return false;
    for (ds.first(); !ds.eof(); ds.next())
        if (k->asString() == key && f->asString() == text) return true;
    return false;
}

int SheetBinder::FieldColumnIndex(ClientDataSet& ds, const QString& fieldName) const {
    int n = 0;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field& f = ds.field(i);
        if (!ShownField(f)) continue;
        ++n;
        if (sameText(f.fieldName(), fieldName)) return n;
    }
    return 0;
}

// ------------------------------------------------------------------------------------------------
// named-cell accessors

bool SheetBinder::LocateName(const QString& name, int* col, int* row, int* sheet) const {
    if (name.isEmpty()) return false;
    const TCellGA& ga = CellEx();
    int s = ActiveSheet;
    int c = 0, r = 0;
    const bool single = ga.findCellName(name, &c, &r, &s);
    if (!single || c == 0 || c == 50) {
        int c2 = 0, r2 = 0;
        s = ActiveSheet;
        if (!ga.findRangeName(name, &c, &r, &c2, &r2, &s)) return false;
    }
    if (c <= 0 || r < 0) return false;
    *col = c;
    *row = r;
    if (sheet) *sheet = s;
    return true;
}

int SheetBinder::NameColumn(const QString& name) const {
    int c = 0, r = 0;
    return LocateName(name, &c, &r) ? c : 0;
}

namespace {
double variantNumber(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return dateTimeToNumber(QDateTime(v.toDate(), QTime(0, 0)));
    if (v.typeId() == QMetaType::QDateTime) return dateTimeToNumber(v.toDateTime());
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (sheet::parseDateText(v.toString(), &d)) return d;
    }
    return v.toDouble();
}

QString variantText(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
}  // namespace

void SheetBinder::SetNamedCell(const QString& name, const QVariant& value) {
    int c = 0, r = 0, s = 0;
    TCellGA& ga = CellEx();
    if (!ga.findCellName(name, &c, &r, &s) || c == 0) return;
    const int type = ga.getCellType(c, r, s);
    if (type == sheet::kTypeDate || type == sheet::kTypeTime) ga.setCellDouble(c, r, s, variantNumber(value));
    else ga.setCellString(c, r, s, variantText(value));
}

void SheetBinder::SetNamedCellAs(const QString& name, const QVariant& value, int asNumber) {
    int c = 0, r = 0, s = 0;
    TCellGA& ga = CellEx();
    if (!ga.findCellName(name, &c, &r, &s) || c == 0) return;
    if (asNumber == 1) ga.setCellDouble(c, r, s, variantNumber(value));
    else ga.setCellString(c, r, s, variantText(value));
}

void SheetBinder::SetColumnCell(const QString& name, const QVariant& value, int asNumber, int row) {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return;
    if (asNumber == 1) CellEx().setCellDouble(c, row, s, variantNumber(value));
    else CellEx().setCellString(c, row, s, variantText(value));
}

void SheetBinder::SetNamedRangeCell(const QString& name, const QVariant& value) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0, s = 0;
    TCellGA& ga = CellEx();
    if (!ga.findRangeName(name, &c1, &r1, &c2, &r2, &s)) return;
    const int type = ga.getCellType(c1, r1, s);
    if (type == sheet::kTypeDate || type == sheet::kTypeTime) ga.setCellDouble(c1, r1, s, variantNumber(value));
    else ga.setCellString(c1, r1, s, variantText(value));
}

QString SheetBinder::GetNamedCellText(const QString& name) const {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return {};
    return CellEx().getCellString(c, r, s);
}

QString SheetBinder::GetColumnCellText(const QString& name, int row) const {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return {};
    return CellEx().getCellString(c, row, s);
}

void SheetBinder::NamedCellToField(const QString& name, Field& field) {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return;
    const DataType t = field.dataType();
    if (t == DataType::Date || t == DataType::DateTime) {
        double v = 0;
        if (cellHoldsNumber(CellEx(), c, r, s, &v)) field.setValue(QVariant(numberToDateTime(v)));
        else setFieldText(field, CellEx().getCellString(c, r, s));
    } else {
        setFieldText(field, CellEx().getCellString(c, r, s));
    }
}

void SheetBinder::SetNamedCellReadOnly(const QString& name, bool readOnly) {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return;
    CellEx().setCellInput(c, r, s, readOnly ? sheet::kInputReadOnly : sheet::kInputAny);
}

void SheetBinder::SetRangeInputKind(int col1, int row1, int col2, int row2, int kind) {
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) CellEx().setCellInput(c, r, ActiveSheet, kind);
}

void SheetBinder::SetRangeReadOnly(int col1, int row1, int col2, int row2, bool readOnly) {
    SetRangeInputKind(col1, row1, col2, row2, readOnly ? sheet::kInputReadOnly : sheet::kInputAny);
}

void SheetBinder::SelectNamedCell(const QString& name, bool forDetail) {
    int c = 0, r = 0, s = 0;
    if (!LocateName(name, &c, &r, &s)) return;
    if (forDetail && DetailDataSet && DetailDataSet->active()) {
        if (DetailDataSet->state() == DataSetState::Insert) r = FieldRow + DetailDataSet->recordCount() + 1;
        else r = FieldRow + DetailDataSet->recNo();
    }
    CellEx().moveToCell(c, r);
}

void SheetBinder::MarkRowsWithText(int col, const QString& text, int style) {
    for (int r = FieldRow; r <= LastRecordRow; ++r)
        if (CellEx().getCellString(col, r, ActiveSheet) == text) CellEx().setCellStyleValue(col, r, ActiveSheet, style);
}

int SheetBinder::GetCellEndRow() const {
    int c = 0, r = 0, s = 0;
    return CellEx().findCellName(QStringLiteral("_CellEnd_"), &c, &r, &s) ? r : 0;
}

}  // namespace veltrane::framework
