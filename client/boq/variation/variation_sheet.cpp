/*
 * Runs the entry sheet for variation bills: a master record (BG001) and its lines (BG0011), shown
 * in a spreadsheet template and saved through the ancestor form. The constructor takes type code,
 * tables and template from the run descriptor; FormCreate then opens the bills of that type and
 * shows the pending one. The type code in TheType, together with installMode(), steers the
 * required fields, the check before saving, the procedure run after saving and the picker behind a
 * button cell. Lines copy their keys from the current master record, so the master needs its
 * MachID before a line is posted.
 */
#include "veltrane/boq/subproj.h"
#include "veltrane/boq/variation.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using dataset::Field;
using framework::SheetBinder;

namespace {

// True when the dataset is open, has a record and that record's IsAudi is set. A table without the
// field counts as not audited.
bool audited(const ClientDataSet& ds) {
    Field* f = ds.findField(QStringLiteral("IsAudi"));
    return ds.active() && !ds.isEmpty() && f && f->asBoolean();
}

}  // namespace

VariationSheetModel::VariationSheetModel(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellMDEx(env) {
    BG001.setName(QStringLiteral("BG001"));
    BG001.setProviderName(QStringLiteral("DSP_BG001"));
    BG0011.setName(QStringLiteral("BG0011"));
    BG0011.setProviderName(QStringLiteral("DSP_BG0011"));
    CDSlj.setName(QStringLiteral("CDSlj"));
    DSMaster = MasterDataSet = MainDataSet = &BG001;
    DetailDataSet = &BG0011;
    Hooks = VariationHooks::coreDefaults(Env);
    // The descriptor holds its texts as GBK bytes, so they are converted before use. An empty
    // table or template name falls back to the defaults below.
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    TheType = os::fromGbk(run.TheType);
    MasterTable = os::fromGbk(run.MasterTableName);
    DetailTable = os::fromGbk(run.DetailTableName);
    if (MasterTable.isEmpty()) MasterTable = QStringLiteral("BG002");
    if (DetailTable.isEmpty()) DetailTable = QStringLiteral("BG0021");
    Caption = os::fromGbk(run.CaptionName);
    const QString form = os::fromGbk(run.CellFileName);
    SetTemplateFile(form.isEmpty() ? QStringLiteral("BG变更签证单.cll") : form);
    DetailLinkField = QStringLiteral("MachID");
    // the bill's amount (the lists and reports show it) is the sum of its lines'
    LineTotalFields = {QStringLiteral("TotalMoney")};
    BillPrefix = QStringLiteral("BGL.");
    Sheet().ShowByName = true;
    sheet::TCellGA* ga = &Sheet().CellEx();
    // SilentAbort ends the click here, because Qt does not support exceptions passing out of a
    // slot into the emitting code. Naming ga as the context drops the connection when the grid is
    // destroyed, but the lambda also holds this, so the model has to live as long as the grid can
    // emit.
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int col, int row) {
        try {
            ButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        }
    });
}

void VariationSheetModel::FormCreate() {
    // Both bill tables use the operations connection, while the list that codes are checked
    // against (CDSlj) comes from the base data connection.
    for (ClientDataSet* ds : {&BG001, &BG0011}) UseConnection(*ds, QStringLiteral("RODSOper"));
    UseConnection(CDSlj, QStringLiteral("RODSBase"));
    DetailTableName = DetailTable;
    TFrmAncestorExCellMDEx::FormCreate();
    if (Caption.isEmpty()) Caption = u"变更工程量"_s;
    KeyFieldName = QStringLiteral("MachID");
    SetKeyFieldName(QStringLiteral("AID"));
    BillPrefix = QStringLiteral("BGL.");
    SyncBinder();
    // The post hooks are in place before the bills are opened, so the first post already runs
    // through them.
    BG001.beforePost = [this](ClientDataSet& ds) { MasterBeforePost(ds); };
    BG0011.beforePost = [this](ClientDataSet& ds) { DetailBeforePost(ds); };
    BG001.close();
    // Converting the type to a number keeps the statement well formed whatever the text holds:
    // "13" ends it with OperType=13, an empty or non-numeric type with OperType=0.
    BG001.setCommandText(QStringLiteral("select * from ") + MasterTable + QStringLiteral(" where ") + Session().ProjFilterText() +
                         QStringLiteral(" and OperType=") + QString::number(TheType.toInt()));
    BG001.open();
    const QString pending = Session().VariationID;
    // A bill named in the session is made the current record before ShowBill draws the sheet.
    if (!pending.isEmpty()) BG001.locate(QStringLiteral("MachID"), QVariantList{pending});
    ShowBill();
}

void VariationSheetModel::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // These defaults follow the ancestor's insert, so they land on the new bill.
    Sheet().SetNamedCell(QStringLiteral("M_JSTYPE"), u"A类"_s);
    // A field can be written only while the record is being edited or inserted, so in browse state
    // just the sheet cell below is set.
    if (BG001.state() != dataset::DataSetState::Browse)
        if (Field* f = BG001.findField(QStringLiteral("IsRun"))) f->setAsBoolean(false);
    Sheet().SetNamedCell(QStringLiteral("M_IsRun"), false);
}

// Completes the master record before it is posted. The sheet's cells are read first so that the
// defaults fill only what was left empty, and the required-field checks for values with a default
// come after that default.
void VariationSheetModel::MasterBeforePost(ClientDataSet& ds) {
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    StampRecord(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(TheType.toInt());
    // Operator and key are filled once and then kept. MachID links the lines to the bill, so
    // replacing it on a later post would cut them off.
    if (core::TrimmedFieldText(ds, "OperaterID").isEmpty()) ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) ds.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSTYPE")), u"变更类型"_s);
    // The type has been checked by now, so a bill without one stops before a number is requested.
    // A bill that already has a number keeps it.
    if (core::TrimmedFieldText(ds, "BillNO").isEmpty()) {
        const core::TGVar& g = Session();
        ds.fieldByName(QStringLiteral("BillNO")).setAsString(BillPrefix + Env.billNumber(g.ComID, g.GetProjID(), Caption));
    }
    // The order matters: the date defaults to now, then year and month are taken from the date.
    // With JSDate 2024-03-15 and both fields null, JSYear becomes 2024 and JSMonth 3; values
    // already present stay even if the date says otherwise.
    if (ds.fieldByName(QStringLiteral("JSDate")).isNull()) ds.fieldByName(QStringLiteral("JSDate")).setAsDateTime(Env.now());
    const QDate date = ds.fieldByName(QStringLiteral("JSDate")).asDate();
    if (ds.fieldByName(QStringLiteral("JSYear")).isNull()) ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(date.year());
    if (ds.fieldByName(QStringLiteral("JSMonth")).isNull()) ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(date.month());
    RequireFieldAs(ds.fieldByName(QStringLiteral("ProjID")), u"工程项目"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), u"年"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), u"月"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("sMemo")), u"变更说明"_s);
    SetAccountingMonth(ds);
}

// Completes a line before it is posted. Bill, company and project are overwritten from BG001's
// current record on each post, so the master must be on the right bill and already have its
// MachID.
void VariationSheetModel::DetailBeforePost(ClientDataSet& ds) {
    StampRecord(ds);
    for (const char* name : {"MachID", "ComID", "ProjID"})
        ds.fieldByName(QString::fromLatin1(name)).setAsString(core::TrimmedFieldText(BG001, name));
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(TheType.toInt());
    // Lines are keyed by a text of their own (PKID, and ID where the table keeps that name).
    Field* pk = ds.findField(QStringLiteral("PKID"));
    if (pk && pk->asString().isEmpty()) pk->setAsString(Env.newGuid());
    // ID repeats PKID, so both columns name the line by the same text. It gets a key of its own
    // only in a table without PKID, and an existing value is kept.
    if (Field* id = ds.findField(QStringLiteral("ID")); id && id->asString().isEmpty())
        id->setAsString(pk ? pk->asString() : Env.newGuid());
    const int type = TheType.toInt();
    if (type == 13) RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), u"材料名称"_s);
    if (type == 15) RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), u"项目内容"_s);
    // This range also takes in type 0, which is what an empty or non-numeric type converts to.
    // Types 9 to 12, 14 and those above 15 pass without a required field.
    if (type < 9) {
        // the name the check wants is the line's "项目内容" (N_sName), not the picked "分部分项/材料名称"
        RequireFieldAs(ds.fieldByName(QStringLiteral("SName")), u"项目内容"_s);
        RequireFieldAs(ds.fieldByName(QStringLiteral("Total")), u"原工程量"_s);
        RequireFieldAs(ds.fieldByName(QStringLiteral("SycTotal")), u"增减量"_s);
    }
}

// Gives the query for the codes a line may use, or empty text when nothing is to be checked, which
// is the case outside install mode and for types other than 1 and 2. CheckBeforeSave reads the
// empty text as "skip".
QString VariationSheetModel::CheckListSql() const {
    if (!installMode()) return QString();
    const QString proj = core::QuotedStr(core::TrimmedFieldText(BG001, "ProjID"));
    if (TheType == QLatin1String("1")) return QStringLiteral("select subprojid,ysl as kzl from base130 where projid=") + proj;
    if (TheType == QLatin1String("2"))
        return QStringLiteral("select subprojid,ysl as kzl from base331 where projid=") + proj + QLatin1Char(' ');
    return QString();
}

// Lets a save go on only if the SubProjID of each line occurs in the project's list. Codes are
// compared trimmed but otherwise exactly, and a line with an empty code counts as unknown unless
// the list holds an empty one too.
void VariationSheetModel::CheckBeforeSave() {
    TFrmAncestorExCellMDEx::CheckBeforeSave();
    const QString sql = CheckListSql();
    if (sql.isEmpty()) return;
    SheetSql().OpenQuery(CDSlj, sql, framework::QueryMode::Retry);
    QStringList known;
    for (CDSlj.first(); !CDSlj.eof(); CDSlj.next()) known << core::TrimmedFieldText(CDSlj, "subprojid");
    // the lines as the sheet shows them now
    ClientDataSet lines;
    // A cursor of its own walks the lines, so BG0011 stays on its current record.
    lines.cloneCursor(BG0011);
    for (lines.first(); !lines.eof(); lines.next()) {
        const QString code = core::TrimmedFieldText(lines, "SubProjID");
        if (known.contains(code)) continue;
        WarnMessageBox(u"提示：该项目阶段或单位工程中，"_s + code + QStringLiteral("--") + core::TrimmedFieldText(lines, "SName") +
                       u" 不存在，无法实施变更，请检查！"_s);
        core::Abort();
    }
}

// Builds the procedure call that follows the save, for an audited bill only. Types 13 and 15 are
// tested before the mode and pass their own number: type 13 gives Exec UpdateBGQZCtl
// 'company','project','bill',13. Outside install mode the other types end in 1. In install mode
// type 2 has its own procedure and the rest return empty text, so AfterSave runs nothing.
QString VariationSheetModel::AfterSaveSql() const {
    if (!audited(BG001)) return QString();
    const int type = TheType.toInt();
    const QString args = core::QuotedStr(GetComID()) + QLatin1Char(',') + core::QuotedStr(core::TrimmedFieldText(BG001, "ProjID")) +
                         QLatin1Char(',') + core::QuotedStr(core::TrimmedFieldText(BG001, "MachID")) + QLatin1Char(',');
    if (type == 13 || type == 15) return QStringLiteral("Exec UpdateBGQZCtl ") + args + QString::number(type);
    if (!installMode()) return QStringLiteral("Exec UpdateBGQZCtl ") + args + QStringLiteral("1");
    if (type == 2) return QStringLiteral("Exec UpdateBGQZQYDE ") + args + QStringLiteral("1");
    return QString();  // an installation company's types 1 and 12
}

void VariationSheetModel::AfterSave() {
    TFrmAncestorExCellMDEx::AfterSave();
    const QString sql = AfterSaveSql();
    if (!sql.isEmpty() && Env.execSql) Env.execSql(sql);
}

// Stops a change to an audited record. A visible BtnReAudi switches the lock off, so that button's
// visibility decides who may still edit.
void VariationSheetModel::auditLock(ClientDataSet& ds) {
    if (Controls.visible(QStringLiteral("BtnReAudi"))) return;
    if (audited(ds)) {
        WarnMessageBox(u"数据已经审核,不允许删除或者修改！"_s);
        core::Abort();
    }
}

// The lock comes before the ancestor's handling, so a refused edit does not reach it; deleting
// follows the same order.
void VariationSheetModel::DataSetBeforeEdit(ClientDataSet& ds) {
    auditLock(ds);
    TFrmAncestorExCellMDEx::DataSetBeforeEdit(ds);
}

void VariationSheetModel::DataSetBeforeDelete(ClientDataSet& ds) {
    auditLock(ds);
    TFrmAncestorExCellMDEx::DataSetBeforeDelete(ds);
}

void VariationSheetModel::TB_RedoClick() {
    // handed on to the workflow window with the rest of the window's descriptor
    RunDescriptor().val5 = os::toGbk(audited(BG001) ? QStringLiteral("True") : QStringLiteral("False"));
    TFrmAncestorExCellMDEx::TB_RedoClick();
}

void VariationSheetModel::ButtonCellClicked(int col, int row) {
    SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    int c = 0, r = 0;
    // Only the N_SubProjName column reacts, and only on record rows. With FieldRow 5 and
    // LastRecordRow 8, rows 6 to 8 count; LocateRecordEnd is called first because the test depends
    // on that last row.
    if (!b.LocateName(QStringLiteral("N_SubProjName"), &c, &r) || c != col || row <= b.FieldRow || row > b.LastRecordRow) return;
    const int type = TheType.toInt();
    // Install mode sends types 2 and 15 to PickSubProjItems. Types 1 and 13 use pickItems in
    // either mode, and other combinations do nothing.
    if (installMode() && (type == 2 || type == 15)) {
        PickSubProjItems();
        return;
    }
    if (type == 1 || type == 13) pickItems();
}

// The project's cost plan items (TFrmSubProjQD): each ticked node, in tree order, fills the
// current row and the rows inserted below it; a trailing empty row goes again.
bool VariationSheetModel::pickItems() {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const QString cls = QStringLiteral("TFrmSubProjQD");
    framework::PickWindows& windows = b.Context.PickWindows();
    // This has to be asked before Open, since afterwards a window that was already there could not
    // be told from a new one. Only a new one gets the project and runs its query.
    const bool existed = windows.Exists(cls);
    framework::PickWindow* w = windows.Open(cls);
    if (!w) return false;
    if (!existed) {
        w->SetValue(QStringLiteral("ProjID"), b.GetNamedCellText(QStringLiteral("M_ProjID")));
        w->Run(QStringLiteral("Query"));
    }
    if (w->ShowModal() != framework::kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    if (!ds) return false;
    const bool byMaterial = TheType.toInt() == 13;
    int row = ga.currentRow();
    int written = 0;
    // Gives -1 for a name the template lacks, so the two writers below skip that cell and one
    // routine serves templates with different columns.
    auto column = [&](const char* name) {
        int c = 0, r = 0;
        return b.LocateName(QString::fromLatin1(name), &c, &r) ? c : -1;
    };
    auto text = [&](const char* cell, const char* field) {
        const int c = column(cell);
        if (c > 0) ga.setCellString(c, row, ga.currentSheet(), core::TrimmedFieldText(*ds, field));
    };
    auto number = [&](const char* cell, const char* field) {
        const int c = column(cell);
        Field* f = ds->findField(QString::fromLatin1(field));
        if (c > 0 && f) ga.setCellDouble(c, row, ga.currentSheet(), f->asFloat());
    };
    // The lambda calls itself for child nodes, which is why it is held in a std::function and
    // captured by reference.
    std::function<void(const std::vector<framework::PickNode>&)> walk = [&](const std::vector<framework::PickNode>& nodes) {
        for (const framework::PickNode& n : nodes) {
            if (n.imageIndex == 1) {
                const QString key = byMaterial ? n.text(4) : n.text(3);
                // Locating also makes the matching record current, and the writers below read from
                // that record. A ticked node whose key is not found is passed over without using
                // up a row.
                if (ds->locate(byMaterial ? QStringLiteral("MaterialID") : QStringLiteral("SubProjID"), QVariantList{key})) {
                    text("N_MaterialID", "MaterialID");
                    text("N_SubProjID", "SubProjID");
                    text("N_OldMachID", "MachID");
                    text("N_sName", "sName");
                    text("N_SubProjName", "sName");
                    text("N_TheType", "TheType");
                    text("N_TheUnit", "TheUnit");
                    number("N_Total", "kzl");
                    number("N_Price", "kzj");
                    number("N_TotalMoney", "kze");
                    number("N_TencDate", "TencDate");
                    // The row is marked changed before moving on, then an empty one is inserted
                    // for the next item. Starting at row 6 with two items, rows 6 and 7 are filled
                    // and row 8 is left empty.
                    b.MarkRowChanged(row);
                    ++written;
                    ++row;
                    b.InsertRecordRow(row);
                }
            }
            // Children are visited whether or not their parent was ticked.
            walk(n.children);
        }
    };
    walk(w->Nodes());
    // After the walk, row points at the last inserted row. It goes only if something was written
    // and its column 2 is empty, and the record end is then located again because the rows have
    // shifted.
    if (written > 0 && ga.getCellString(2, row, b.ActiveSheet).isEmpty()) {
        ga.deleteRows(row, 1, b.ActiveSheet);
        b.LocateRecordEnd();
    }
    ga.redraw();
    return written > 0;
}

// In install mode, finds the line behind the row by its AID and hands its SubProjID to the
// valuation import. A row without a key, or one whose key is not among the lines, is ignored.
void VariationSheetModel::CellExMouseDClick(int row) {
    if (!installMode()) return;
    SheetBinder& b = Sheet();
    const QString key = b.RowKey(row);
    if (key.isEmpty() || !BG0011.active()) return;
    if (!BG0011.locate(QStringLiteral("AID"), QVariantList{key})) return;
    if (Hooks.showValuationImport) Hooks.showValuationImport(core::TrimmedFieldText(BG0011, "SubProjID"), 1);
}

}  // namespace veltrane::boq
