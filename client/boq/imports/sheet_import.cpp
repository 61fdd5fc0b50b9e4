// Spreadsheet imports of the valuation window: the import wizard's rows into the page shown, the
// wizard's preview sheet read as an item list or a unit-price analysis, a workbook in the standard
// layout, its template, and the two edits of imported rows.
#include "import_common.h"
#include "veltrane/boq/imports.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/spreadsheet/workbook.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using namespace imports;

namespace {

// A number of the wizard's rows: its float fields as they are, texts converted.
double wizardNumber(ClientDataSet& rows, const char* field) {
    // A missing or null field counts as 0, so a row set without the column can still be imported.
    Field* f = rows.findField(QString::fromLatin1(field));
    if (!f || f->isNull()) return 0;
    if (f->dataType() == dataset::DataType::Float || f->dataType() == dataset::DataType::Integer) return f->asFloat();
    return ParseNumberOrZero(f->asString());
}

// Column c (from 1) of a sheet row.
QString cell(const QStringList& row, int c) { return row.value(c - 1); }

// A row of the preview sheet's layouts: its key as code, parent and sub-project, then name, unit
// and quantity from the given columns.
void appendKeyed(ClientDataSet& t, const QString& key, const QStringList& row, int name, int unit, int quantity) {
    // The record is left in the append state: callers add their own fields and then post it.
    t.append();
    setText(t, "StandardNO", key);
    setText(t, "ParentID", key);
    setText(t, "SubProjID", key);
    setText(t, "SubProjName", cell(row, name));
    setText(t, "TheUnit", cell(row, unit));
    setNumber(t, "ysl", ParseNumberOrZero(cell(row, quantity)));
}

}  // namespace

// Copies the wizard's rows into the table of the page shown. Three layouts exist: pages up to
// PageQuotas take the full price build-up, PageMaterials takes resource rows, and the remaining
// pages take code, name, rate and amount. Empty wizard data returns before the question is asked.
void ImportWizardRows(ValuationImportModel& m, int page, const ImportWizardRun& run) {
    ClientDataSet rows;
    if (run.rows.isEmpty()) return;
    rows.setData(run.rows);
    if (rows.isEmpty()) return;
    ClientDataSet& t = m.DataSetOfPage(page);
    t.checkBrowseMode();
    if (!AskToStart(m)) return;
    // Created after the question, so a refusal starts no progress display; from here on its
    // destructor ends the run, also when a row throws.
    RunScope scope(m, {&t});
    const bool added = addedType(m.TheType);
    for (rows.first(); !rows.eof(); rows.next()) {
        t.append();
        if (page <= PageQuotas) {
            setText(t, "StandardNO", core::FieldText(rows, "StandardNO"));
            setText(t, "SubProjName", core::FieldText(rows, "SubProjName"));
            setText(t, "TheUnit", core::FieldText(rows, "SubProjUnit"));
            setNumber(t, "ysj", wizardNumber(rows, "BudPrice"));
            setNumber(t, "ysl", wizardNumber(rows, "BudTotal"));
            setNumber(t, "yse", wizardNumber(rows, "BudMoney"));
            setNumber(t, "rgf", wizardNumber(rows, "RG"));
            setNumber(t, "clf", wizardNumber(rows, "CL"));
            setNumber(t, "jxf", wizardNumber(rows, "JX"));
            setNumber(t, "zhf", wizardNumber(rows, "QT"));
            setNumber(t, "rgdj", wizardNumber(rows, "RGDJ"));
            setNumber(t, "cldj", wizardNumber(rows, "CLDJ"));
            setNumber(t, "jxdj", wizardNumber(rows, "JXDJ"));
            setNumber(t, "zhdj", wizardNumber(rows, "zhdj"));
            // The presence of declf stands for both auxiliary material fields. In a table without
            // it, materialPlusAux has no effect.
            if (t.findField(QStringLiteral("declf"))) {
                setNumber(t, "declj", wizardNumber(rows, "declj"));
                setNumber(t, "declf", wizardNumber(rows, "declf"));
                // Replaces the cldj written above by the sum: CLDJ 12.5 and declj 3 give 15.5.
                if (run.materialPlusAux) setNumber(t, "cldj", wizardNumber(rows, "CLDJ") + wizardNumber(rows, "declj"));
            }
            // On these pages the resource columns land in zcsl, zhfl and sMemo, while the
            // materials page below reads the same columns as quantity, price and type.
            setNumber(t, "zcsl", wizardNumber(rows, "ResTotal"));
            setNumber(t, "zhfl", wizardNumber(rows, "ResPrice"));
            setText(t, "sMemo", core::FieldText(rows, "ResType"));
            setBool(t, "IsCS", run.measures);
        } else if (page == PageMaterials) {
            setText(t, "SubProjID", core::FieldText(rows, "SubProjID"));
            setText(t, "StandardNO", core::FieldText(rows, "StandardNO"));
            setText(t, "MaterialID", core::FieldText(rows, "ResID"));
            setText(t, "SName", core::FieldText(rows, "ResName"));
            setText(t, "TheType", core::FieldText(rows, "ResType"));
            setText(t, "TheUnit", core::FieldText(rows, "ResUnit"));
            setNumber(t, "ysj", wizardNumber(rows, "ResPrice"));
            setNumber(t, "ysl", wizardNumber(rows, "ResTotal"));
            setNumber(t, "yse", wizardNumber(rows, "ResMoney"));
        } else {
            setText(t, "fybh", core::FieldText(rows, "ResID"));
            setText(t, "mc", core::FieldText(rows, "ResName"));
            if (page == PageMeasures) setText(t, "dw", core::FieldText(rows, "ResUnit"));
            setNumber(t, "fl", wizardNumber(rows, "ResPrice"));
            setNumber(t, "je", wizardNumber(rows, "ResMoney"));
        }
        setBool(t, "IsAudi", false);
        setBool(t, "IsAdd", added);
        t.post();
        scope.step();
    }
}

// Reads the preview sheet by position. Rows count only after one whose column 2 is the heading
// 项目编码, and a heading repeated further down is skipped in the same way.
void ImportItemList(ValuationImportModel& m, const std::vector<QStringList>& sheet, bool measures) {
    ClientDataSet& t = m.Bills;
    t.checkBrowseMode();
    RunScope scope(m, {&t});
    const QString header = u"项目编码"_s;
    bool afterHeader = false;
    int count = 0;
    for (const QStringList& row : sheet) {
        const QString code = cell(row, 2).trimmed();
        if (code == header) {
            afterHeader = true;
            continue;
        }
        // An item needs both a code in column 2 and a name in column 4; this drops title, subtotal
        // and blank rows that lack either.
        if (!afterHeader || code.isEmpty() || cell(row, 4).trimmed().isEmpty()) continue;
        // The running number keeps repeated codes apart: code 0101 as the third item becomes
        // (3)0101. The count starts at 1 in each run and goes up only for rows that are imported.
        const QString key = QLatin1Char('(') + QString::number(++count) + QLatin1Char(')') + cell(row, 2);
        appendKeyed(t, key, row, 4, 6, 7);
        // Measure sheets carry price and amount one column further right, 9 and 11 instead of 8
        // and 10, and the labour fields are not written for them.
        if (measures) {
            setBool(t, "IsCS", true);
            setNumber(t, "ysj", ParseNumberOrZero(cell(row, 9)));
            setNumber(t, "yse", ParseNumberOrZero(cell(row, 11)));
        } else {
            setNumber(t, "ysj", ParseNumberOrZero(cell(row, 8)));
            setNumber(t, "yse", ParseNumberOrZero(cell(row, 10)));
            const double labour = ParseNumberOrZero(cell(row, 12));
            for (const char* f : {"dergf", "dergj", "rgdj", "rgf"}) setNumber(t, f, labour);
        }
        t.post();
        scope.step();
    }
}

// Walks the sheet with two switches. A cell 定额编号 opens the quota block and 人工单价 closes it; 材料名称
// opens the material block and 材料费 closes it. Materials belong to the quota posted last, whose
// keys are kept in quotaNo, quotaMach and quotaSub from row to row.
void ImportPriceAnalysis(ValuationImportModel& m, const std::vector<QStringList>& sheet, bool measures) {
    ClientDataSet& q = m.Quotas;
    ClientDataSet& mat = m.Materials;
    q.checkBrowseMode();
    mat.checkBrowseMode();
    RunScope scope(m, {&q, &mat});
    bool quotaBlock = false, materialBlock = false;
    int quotas = 0, materials = 0;
    QString quotaNo, quotaMach, quotaSub;
    for (const QStringList& row : sheet) {
        const QString a = cell(row, 1).trimmed(), b = cell(row, 2).trimmed();
        if (a == u"定额编号"_s) {
            quotaBlock = true;
            // A new analysis may start while the materials of the one before are still open; they
            // end here.
            materialBlock = false;
        } else if (a == u"人工单价"_s) {
            quotaBlock = false;
        }
        // The switches are set before the rows are tested, so the row that closes a block is not
        // imported. Heading rows open a block in the same pass and need the extra text checks
        // further down.
        if (b.contains(u"材料名称"_s)) materialBlock = true;
        else if (b.contains(u"材料费"_s)) materialBlock = false;
        if (quotaBlock && !a.isEmpty() && a != u"定额编号"_s) {
            // The number runs through the whole sheet, so a quota used under several items gets a
            // different key each time.
            const QString key = QLatin1Char('(') + QString::number(++quotas) + QLatin1Char(')') + cell(row, 1);
            appendKeyed(q, key, row, 2, 4, 5);
            // The two arrays run in parallel, and the order of fields also fixes the indexes
            // summed below. Columns 13 and 16 are not read.
            const int cols[] = {6, 7, 8, 9, 10, 11, 12, 14, 15, 17};
            const char* fields[] = {"dergj", "rgdj", "cldj", "jxdj", "zhdj", "dergf", "rgf", "clf", "jxf", "zhf"};
            double v[10];
            for (int i = 0; i < 10; ++i) {
                v[i] = ParseNumberOrZero(cell(row, cols[i]));
                setNumber(q, fields[i], v[i]);
            }
            // The unit price is the sum of rgdj, cldj, jxdj and zhdj: 10, 20, 5 and 3 give 38. The
            // total adds rgf, clf, jxf and zhf likewise. Indexes 0 and 5, dergj and dergf, stay
            // out of both sums.
            setNumber(q, "ysj", v[1] + v[2] + v[3] + v[4]);
            setNumber(q, "yse", v[6] + v[7] + v[8] + v[9]);
            if (measures) setBool(q, "IsCS", true);
            q.post();
            scope.step();
            // Read back from the posted row, since MachID is not set in this function; the
            // materials that follow need it as ParentID.
            quotaNo = core::FieldText(q, "StandardNO");
            quotaMach = core::FieldText(q, "MachID");
            quotaSub = core::FieldText(q, "SubProjID");
        }
        if (materialBlock && !b.isEmpty() && !b.contains(u"材料名称"_s)) {
            // Counted before the bracket test, so a skipped row leaves a gap in the numbers. The
            // count is not restarted for a new quota.
            ++materials;
            if (cell(row, 9).contains(QLatin1Char('['))) continue;
            mat.append();
            // Quota (2)1-15 with the seventh material gives (2)1-15-(7).
            setText(mat, "MaterialID", quotaNo + QStringLiteral("-(") + QString::number(materials) + QLatin1Char(')'));
            setText(mat, "StandardNO", quotaNo);
            setText(mat, "ParentID", quotaMach);
            setText(mat, "SName", cell(row, 2));
            setText(mat, "SubProjID", quotaSub);
            setText(mat, "TheUnit", cell(row, 8));
            setNumber(mat, "ysl", ParseNumberOrZero(cell(row, 9)));
            setNumber(mat, "ysj", ParseNumberOrZero(cell(row, 10)));
            setNumber(mat, "yse", ParseNumberOrZero(cell(row, 11)));
            setBool(mat, "IsZC", true);
            mat.post();
            scope.step();
        }
    }
}

void mniExcel1Click(ValuationImportModel& m) {
    if (!m.Hooks.importWizard) return;
    // Taken before the wizard opens, so mode and target table agree whatever happens to m.Page
    // meanwhile.
    const int page = m.Page;
    ImportWizardRun run;
    run.context = m.Ctx();
    run.mode = page >= PageMaterials ? 2 : 1;
    m.Hooks.importWizard(run);
    if (!run.ok) return;
    // Done only once the wizard has ended with ok, and before the first row is appended.
    LoadPagesWhole(m);
    // The two sheet layouts go to fixed tables whatever page is shown, and an item list wins when
    // both flags are set. Only the plain row import asks for confirmation.
    if (run.itemList) ImportItemList(m, run.sheet, run.measures);
    else if (run.priceAnalysis) ImportPriceAnalysis(m, run.sheet, run.measures);
    else ImportWizardRows(m, page, run);
}

// Reads the sheets 分部分项工程量清单 and 材料表 by name and passes over the others. A workbook that cannot be
// opened gives a message before anything is changed; a sheet that cannot be read throws, and this
// function does not take back rows already posted.
void ImportStandardWorkbook(ValuationImportModel& m, const QString& path) {
    std::optional<spreadsheet::Workbook> opened;
    try {
        opened.emplace(spreadsheet::Workbook::open(path));
    } catch (const spreadsheet::SpreadsheetError&) {
        core::ShowBox(m.Owner, u"错误"_s, u"无法打开Excel文件，请确认已经安装EXCEL."_s, core::BoxIcon::Critical, core::BoxButtons::Ok);
        return;
    }
    const spreadsheet::Workbook& book = *opened;
    m.CompileCostScript();
    LoadPagesWhole(m);
    ClientDataSet& b = m.Bills;
    ClientDataSet& q = m.Quotas;
    ClientDataSet& mat = m.Materials;
    for (ClientDataSet* ds : {&b, &q, &mat}) ds->checkBrowseMode();
    RunScope scope(m, {&b, &q, &mat});
    // Has to follow LoadPagesWhole: built earlier, it would know only the keys of the rows loaded
    // so far.
    TakenKeys bills(b);
    for (int i = 0; i < book.sheetCount(); ++i) {
        const QString name = book.sheetNames().at(i).trimmed();
        const bool items = name == u"分部分项工程量清单"_s, materials = name == u"材料表"_s;
        if (!items && !materials) continue;
        spreadsheet::Sheet sheet;
        try {
            sheet = book.sheet(i);
        } catch (const spreadsheet::SpreadsheetError& e) {
            throw core::Error(e.message());
        }
        // Row 1 holds the headings. Blank rows fall out at the tests for code and quantity.
        for (int r = 2; r <= sheet.rowCount() + 1; ++r) {
            auto text = [&](int c) { return sheet.text(r, c).trimmed(); };
            if (items) {
                if (text(2).isEmpty() || text(5).isEmpty()) continue;
                b.append();
                // With a record count of 40, code 0101 becomes 0101-41, or 0101-42 when that is
                // taken.
                const QString key = bills.next(text(2) + QLatin1Char('-'), b.recordCount() + 1);
                // Without this a later row of the same run could be given the same key.
                bills.take(key);
                setInt(b, "iType", 0);
                for (const char* f : {"StandardNO", "ParentID", "SubProjID"}) setText(b, f, key);
                setText(b, "SubProjName", text(3));
                setText(b, "TheUnit", text(4));
                // Both arrays have 12 entries, the bound of the loop below. Column 8 stands twice
                // because it fills dergj as well as rgdj.
                const char* fields[] = {"ysl", "ysj", "yse", "dergj", "rgdj", "cldj", "jxdj", "zhdj", "rgf", "clf", "jxf", "zhf"};
                const int cols[] = {5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15};
                for (int k = 0; k < 12; ++k) setNumber(b, fields[k], ParseNumberOrZero(text(cols[k])));
                b.post();
                scope.step();
                // Each bill item gets one quota line with the same key, texts and figures. They
                // are read from the bill row just posted, so nothing may move that table's cursor
                // in between.
                q.append();
                setInt(q, "iType", 0);
                for (const char* f : {"StandardNO", "ParentID", "SubProjName", "SubProjID", "TheUnit"})
                    setText(q, f, core::FieldText(b, f));
                for (const char* f : fields) setNumber(q, f, numberOf(b, f));
                q.post();
                scope.step();
            } else {
                // A material needs a code in column 2 and a quantity in column 6; column 9 then
                // fills three key fields at once.
                if (text(2).isEmpty() || text(6).isEmpty()) continue;
                mat.append();
                for (const char* f : {"SubProjID", "StandardNO", "ParentID"}) setText(mat, f, text(9));
                setText(mat, "MaterialID", text(2));
                setText(mat, "SName", text(3));
                setText(mat, "TheType", text(4));
                setText(mat, "TheUnit", text(5));
                setNumber(mat, "ysl", ParseNumberOrZero(text(6)));
                setNumber(mat, "ysj", ParseNumberOrZero(text(7)));
                setNumber(mat, "yse", ParseNumberOrZero(text(8)));
                mat.post();
                scope.step();
            }
        }
    }
}

void Excel1Click(ValuationImportModel& m) {
    // A missing hook and a cancelled dialog both give an empty path and end the call quietly.
    const QString path = m.Hooks.chooseFile ? m.Hooks.chooseFile(u"Excel电子表格|*.xls|所有文件|*.*"_s) : QString();
    if (path.isEmpty()) return;
    ImportStandardWorkbook(m, path);
}

void mbxls1Click(ValuationImportModel& m) {
    const QString path = core::AppPath() + QStringLiteral("help/mb.xls");
    if (!QFileInfo::exists(path)) {
        m.WarnMessageBox(u"找不到模板文件："_s + path);
        return;
    }
    if (m.Hooks.shellOpen) m.Hooks.shellOpen(path);
}

// Splits the material name at its first blank into name and type: "A B C" gives "A " and "B C".
// The blank stays with the name, and since the name is trimmed before the search, a second run
// finds no blank in it and leaves the type alone.
void Button2Click(ValuationImportModel& m) {
    ClientDataSet& ds = m.Materials;
    if (!ds.active()) return;
    ds.checkBrowseMode();
    // No progress display for this edit, but the table's display updates are still off during the
    // loop.
    RunScope scope(m, {&ds}, false);
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        const QString name = core::FieldText(ds, "SName").trimmed();
        const int blank = name.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            setText(ds, "SName", name.left(blank + 1));
            setText(ds, "TheType", name.mid(blank + 1));
        }
        ds.post();
    }
}

// Numbers the quota rows in their present order: the third row with SubProjID 1-15 becomes 3-1-15,
// in SubProjID and StandardNO alike. Each further run puts another number in front.
void Button3Click(ValuationImportModel& m) {
    ClientDataSet& ds = m.Quotas;
    if (!ds.active()) return;
    ds.checkBrowseMode();
    RunScope scope(m, {&ds}, false);
    int n = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        const QString sub = QString::number(++n) + QLatin1Char('-') + core::FieldText(ds, "SubProjID").trimmed();
        setText(ds, "SubProjID", sub);
        setText(ds, "StandardNO", sub);
        ds.post();
    }
}

}  // namespace veltrane::boq
