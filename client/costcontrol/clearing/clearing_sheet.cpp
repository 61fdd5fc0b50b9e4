/*
 * Runs the monthly measured-output sheet for its three variants, whose flags choose the controls,
 * lookups, templates and SQL. The controls feed Query(), the rules turn that into statements, and
 * btnQryExClick fetches sums, rows and bill quantities in one batch before filling the sheet.
 * Generating, deleting, aligning codes and changing tab or project end in that same query. On a
 * save, BtnApplyClick puts keys into changed rows, BeforePost completes and checks each posted
 * record, and AfterSave runs the follow-up statement and reads the records again. requireMonth has
 * to come before a statement is built, because year and month enter the SQL as bare text.
 */
#include "clearing/clearing_sheet.h"

#include "common/opensql.h"
#include "common/sheet_helpers.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"

#include <QDate>
#include <QUuid>

namespace veltrane::costcontrol {

using core::Abort;
using core::QuotedStr;
using dataset::DataType;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::kStateBrowse;

namespace {
QString q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// FormCreate hides these when the sheet is view only. The list covers all variants, so a name the
// current one lacks is skipped there by its has() check.
QStringList TProjClearingSheet::EditingControls() {
    return {QStringLiteral("BtnImpSub"),   QStringLiteral("BtnInsert"),     QStringLiteral("BtnEdit"),     QStringLiteral("BtnDel"),
            QStringLiteral("TlbtnDelRow"), QStringLiteral("TlbtnAdd"),      QStringLiteral("TlbtnDel"),    QStringLiteral("TlbtnSave"),
            QStringLiteral("BtnApply"),    QStringLiteral("BtnLookDetail"), QStringLiteral("TlbtnDelAll"), QStringLiteral("TlbtnImp")};
}

TProjClearingSheet::TProjClearingSheet(const framework::AncestorEnvironment& env, const ClearingVariant& variant)
    : TFrmAncestorExCellRow(env), Variant(variant) {
    runTemplate_ = os::fromGbk(RunDescriptor().CellFileName);
    // With a spacer tab the sheet opens on tab 1 with the run's own template; otherwise it opens
    // on tab 0 with that tab's template. runTemplate_ has to be read first because both branches
    // use it.
    const QString first = variant.spacerTab ? runTemplate_ : TabTemplate(variant, 0, QString(), runTemplate_);
    ActiveTab = variant.spacerTab ? 1 : 0;
    // mid(1) drops the leading T, so TFrmProjClearingWork gives FrmProjClearingWork.
    SetUpSheet(*this, CdsMaster, q(variant.caption), QString::fromLatin1(variant.className).mid(1), first);
    // "序号": the record number, shown from the first fill (a changed row is numbered again in CellExChangeCell)
    framework::NumberRows(CdsMaster, QStringLiteral("RecNO"), framework::RowNumbering::Record);
    const QString caption = os::fromGbk(RunDescriptor().CaptionName);
    // A caption from the run descriptor wins over the variant's design caption; an empty one
    // leaves the latter in place.
    if (!caption.isEmpty()) Caption = caption;
    framework::ControlSet& c = Controls;
    for (const char* name : {"EdtYear", "EdtMonth", "edtProjName", "edtProjID", "edtCGComName", "btnQryEx"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("EdtYear"), QStringLiteral("年份"));
    c.setCaption(QStringLiteral("EdtMonth"), QStringLiteral("月份"));
    c.setCaption(QStringLiteral("edtCGComName"), QStringLiteral("分部分项"));
    const QString pnl = QStringLiteral("pnlQuery");
    if (variant.dateRange) {
        c.add(QStringLiteral("CheckBox1"), ControlKind::Check, pnl, QStringLiteral("本月填报"));
        c.add(QStringLiteral("CheckBox2"), ControlKind::Check, pnl, QStringLiteral("查询措施项目"));
        for (const char* name : {"chk3", "medtBegin", "medtEnd"}) c.setVisible(QString::fromLatin1(name), true);
    } else {
        c.add(QStringLiteral("CheckBoxBY"), ControlKind::Check, pnl, QStringLiteral("已经填报数据（含往月历史填报）"));
    }
    // the generate button and its menu
    c.add(QStringLiteral("PM1"), ControlKind::Menu, QString());
    ControlState& imp = c.add(QStringLiteral("BtnImpSub"), ControlKind::Button, pnl,
                              variant.dateRange ? QStringLiteral("导入分部分项定额") : QStringLiteral("导入预算"));
    // The button runs the first generate kind. Variants without the date range also offer both
    // kinds in the menu below.
    imp.onClick = [this] { Generate(Variant.generateKinds[0]); };
    if (!variant.dateRange) {
        // the sheet's tool bar drops the same menu down from its "导入"
        c.add(QStringLiteral("TlbtnImp"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("导入"));
        c.add(QStringLiteral("mniN1"), ControlKind::MenuItem, QStringLiteral("PM1"), QStringLiteral("导入中标预算")).onClick = [this] {
            Generate(Variant.generateKinds[0]);
        };
        c.add(QStringLiteral("mniN2"), ControlKind::MenuItem, QStringLiteral("PM1"), QStringLiteral("导入图算预算")).onClick = [this] {
            Generate(Variant.generateKinds[1]);
        };
    }
    if (variant.billExtras) {
        c.add(QStringLiteral("N1"), ControlKind::MenuItem, QStringLiteral("PM1"), QStringLiteral("按中标校编码")).onClick = [this] {
            AlignCodes(0);
        };
        c.add(QStringLiteral("N2"), ControlKind::MenuItem, QStringLiteral("PM1"), QStringLiteral("按图算校编码")).onClick = [this] {
            AlignCodes(1);
        };
    }
    c.setCaption(QStringLiteral("BtnDel"), QStringLiteral("全删"));
    c[QStringLiteral("BtnDel")].hint = QStringLiteral("删除该项目本月的所有记录");
    ControlState& report = c[QStringLiteral("BtnLookDetail")];
    report.caption = variant.billExtras ? QStringLiteral("生成月报") : QStringLiteral("成本结转");
    report.visible = variant.billExtras;
    // Without billExtras the button is hidden, and a click that still arrives does nothing.
    report.onClick = [this] {
        if (Variant.billExtras) MonthlyReport();
    };
    if (variant.dateRange) {
        ControlState& all = c.add(QStringLiteral("TlbtnDelAll"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                  QStringLiteral("全删除"));
        all.onClick = [this] { BtnDelClick(); };
    }
    // Each variant adds one of these two in this constructor: TlbtnImp without the date range,
    // TlbtnDelAll with it. The panel rows below likewise name controls that a given variant
    // doesn't have.
    SheetToolButtons = {QStringLiteral("TlbtnImp"), QStringLiteral("TlbtnDelAll")};
    // two rows: the month, the unit work, the name filter and the ticks; the buttons and the dates
    c[pnl].rows = {{QStringLiteral("EdtYear"), QStringLiteral("EdtMonth"), QStringLiteral("edtProjName"), QStringLiteral("edtProjID"),
                    QStringLiteral("edtCGComName"), QStringLiteral("CheckBoxBY"), QStringLiteral("CheckBox1"), QStringLiteral("CheckBox2")},
                   {QStringLiteral("btnQryEx"), QStringLiteral("BtnImpSub"), QStringLiteral("BtnLookDetail"),
                    QStringLiteral("BtnClearQryInfo"), QStringLiteral("chk3"), QStringLiteral("medtBegin"), QStringLiteral("medtEnd")}};
}

// The run's TheType, which selects both the SQL and the tab's template; empty when the sheet has
// no run variables.
QString TProjClearingSheet::Mode() const {
    const auto& rv = Sheet().OwnRunVars;
    return rv ? os::fromGbk(rv->TheType) : QString();
}

// Order matters here: the lookup fields and the month boxes are prepared before the base class's
// FormCreate, the posting hook and the project follow it, and the first query comes last because
// it uses all of them.
void TProjClearingSheet::FormCreate() {
    Connect(*this, CdsMaster, "RODSOper", Variant.provider);
    Connect(*this, CostFactExSum, "RODSOper", "DSP_PickData");
    Connect(*this, QDL, "RODSOper", "DSP_PickData");
    Connect(*this, dsProjList, "RODSOper", "DSP_PickData");
    CostFactExSum.setName(QStringLiteral("CostFactExSum"));
    QDL.setName(QStringLiteral("QDL"));
    dsProjList.setName(QStringLiteral("dsProjList"));
    // The sums are matched on one field, SubProjID for the InsertFromBase033 variant and MachID
    // for the others. Variant.sumKey may name two columns, as in "projid,MachID", and isn't used
    // for this lookup.
    const QString sumKey = Variant.generate == ClearingGenerate::InsertFromBase033 ? QStringLiteral("SubProjID") : QStringLiteral("MachID");
    // SumTotal stands for the whole group: if it already exists, none of the lookup fields below
    // is added a second time.
    if (!CdsMaster.findField(QStringLiteral("SumTotal"))) {
        CdsMaster.addLookupField(QStringLiteral("SumTotal"), DataType::Float, 0, sumKey, &CostFactExSum, sumKey,
                                 QStringLiteral("SumTotal"));
        CdsMaster.addLookupField(QStringLiteral("SumCurTotal"), DataType::Float, 0, sumKey, &CostFactExSum, sumKey,
                                 QStringLiteral("SumCurTotal"));
        if (Variant.billQuantities)
            CdsMaster.addLookupField(QStringLiteral("qdl"), DataType::Float, 0, QStringLiteral("sID"), &QDL, QStringLiteral("subprojid"),
                                     QStringLiteral("ysl"));
        // the owner's bill rows name their unit work from the session's project list
        if (QLatin1String(Variant.table) == QLatin1String("Cost010"))
            if (ClientDataSet* projects = Ctx().SharedData(QStringLiteral("SysProjName")))
                CdsMaster.addLookupField(QStringLiteral("ProjName"), DataType::String, 255, QStringLiteral("ProjID"), projects,
                                         QStringLiteral("ProjID"), QStringLiteral("ProjName"));
    }
    // The environment's clock takes precedence over the system's, which lets the starting month be
    // set from outside.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    TFrmAncestorExCellRow::FormCreate();
    OwnComID = GetComID();
    OwnProjID = GetProjID();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { BeforePost(ds); };
    QObject::connect(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked, &Sheet().CellEx(), [this](int col, int row) {
        // An exception must not leave a Qt slot. A silent abort just ends the click, and anything
        // else goes to the common handler.
        try {
            ButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    if (Variant.billExtras) {
        Controls.setEnabled(QStringLiteral("BtnImpSub"), CanEdit);
        Controls.setEnabled(QStringLiteral("TlbtnImp"), CanEdit);
        Controls.setEnabled(QStringLiteral("BtnLookDetail"), CanEdit);
    }
    OpenProjectTree();
    // This follows the CanEdit block, so in a view-only sheet the editing controls are hidden
    // whatever was enabled above.
    if (ViewOnly()) {
        for (const QString& name : EditingControls())
            if (Controls.has(name)) Controls.setVisible(name, false);
        DisableEditing();
        SyncBinder();
    }
    btnQryExClick();
}

// An empty statement means the variant uses the session's project list. dsProjList then stays
// closed, which is why its users test active() first.
void TProjClearingSheet::OpenProjectTree() {
    const QString sql = ProjectTreeSql(Variant, Session().ComID, Session().GetProjPrefix());
    if (sql.isEmpty()) return;
    OpenSql(dsProjList, sql);
}

// Takes a snapshot of the controls for the SQL builders. The result points to Variant and doesn't
// copy it. The history flag comes from a different tick box per variant: CheckBox1 with the date
// range, CheckBoxBY without.
ClearingQuery TProjClearingSheet::Query() const {
    ClearingQuery cq;
    cq.variant = &Variant;
    cq.mode = Mode();
    cq.tab = ActiveTab;
    cq.com = GetComID();
    cq.proj = GetProjID();
    cq.year = Controls.text(QStringLiteral("EdtYear")).trimmed();
    cq.month = Controls.text(QStringLiteral("EdtMonth")).trimmed();
    cq.name = Controls.text(QStringLiteral("edtCGComName"));
    if (Variant.dateRange) {
        cq.history = Controls.checked(QStringLiteral("CheckBox1"));
        cq.measures = Controls.checked(QStringLiteral("CheckBox2"));
        cq.materialName = Controls.text(QStringLiteral("EdtMaterialName"));
        cq.unit = Controls.text(QStringLiteral("EdtType"));
        cq.dateRange = Controls.checked(QStringLiteral("chk3"));
        cq.begin = Controls.text(QStringLiteral("medtBegin"));
        cq.end = Controls.text(QStringLiteral("medtEnd"));
    } else {
        cq.history = Controls.checked(QStringLiteral("CheckBoxBY"));
    }
    return cq;
}

// Year, month and project are required; year and month must be whole numbers (they go into the
// statements as numbers), in range when asked.
void TProjClearingSheet::requireMonth(bool checkRange) {
    RequireControlText(QStringLiteral("年份"), QStringLiteral("EdtYear"));
    RequireControlText(QStringLiteral("月份"), QStringLiteral("EdtMonth"));
    RequireControlText(QStringLiteral("工程项目"), QStringLiteral("edtProjID"));
    const std::optional<int> year = WholeNumber(Controls.text(QStringLiteral("EdtYear")));
    const std::optional<int> month = WholeNumber(Controls.text(QStringLiteral("EdtMonth")));
    // Text that is no whole number is refused in either case, while the range counts only when
    // asked. Month 13 therefore passes for a query or a delete, but stops Generate and
    // MonthlyReport with a warning.
    if (!year || (checkRange && !YearInRange(*year))) {
        WarnMsgTo(QStringLiteral("年份错误!请检查!"));
        Abort();
    }
    if (!month || (checkRange && !MonthInRange(*month))) {
        WarnMsgTo(QStringLiteral("月份错误!请检查!"));
        Abort();
    }
    // The parsed numbers go into the cells, so a typed " 05 " becomes 5. BeforePost later copies
    // these same cells into the JSYear and JSMonth of each record.
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), *year);
    b.SetNamedCell(QStringLiteral("M_JSMonth"), *month);
}

// The statement is noted in Sent before it is sent, so one that fails on the server is still
// listed.
void TProjClearingSheet::exec(const QString& sql) {
    Sent << sql;
    Ctx().Server().exec(sql);
}

void TProjClearingSheet::btnQryExClick() {
    requireMonth(false);
    if (Variant.dateRange && Controls.checked(QStringLiteral("chk3"))) {
        for (const char* name : {"medtBegin", "medtEnd"}) {
            const QString t = Controls.text(QString::fromLatin1(name)).trimmed();
            const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
            // Either end of the range may stay blank. A given date must exist and be no earlier
            // than 1949-10-01: 2023-02-30 and 1949-09-30 are both refused.
            if (!t.isEmpty() && (!d.isValid() || d < QDate(1949, 10, 1))) {
                WarnMsgTo(QStringLiteral("日期不正确,请检查!"));
                Abort();
            }
        }
    }
    const ClearingQuery cq = Query();
    ProgressScope progress(Env);
    // The order of the items fixes the packet positions used below: 0 for the sums, 1 for the rows
    // and 2 for the bill quantities. A new item belongs at the end, or those indexes must change
    // too.
    std::vector<framework::ProviderSql> items{{QStringLiteral("DSP_PickData"), SumsSql(cq)},
                                              {QString::fromLatin1(Variant.provider), RowsSql(cq)}};
    if (Variant.billQuantities) items.emplace_back(QStringLiteral("DSP_PickData"), BillQuantitySql(cq));
    for (const auto& item : items) Sent << item.sql;
    const std::vector<QByteArray> packets = Ctx().Server().batch(framework::BatchService::Oper, items);
    // Checked before any dataset is closed, so a short answer leaves the previous data loaded.
    if (packets.size() < items.size()) throw core::Error(QStringLiteral("查询没有返回数据！"));
    // the sums and bill quantities first: the rows look them up
    CostFactExSum.close();
    CostFactExSum.setData(packets[0]);
    if (Variant.billQuantities) {
        QDL.close();
        QDL.setData(packets[2]);
    }
    CdsMaster.close();
    // Kept with the dataset because AfterSave sends this same text again to refresh the records.
    CdsMaster.setCommandText(items[1].sql);
    CdsMaster.setData(packets[1]);
    // The template must be bound before showRows, which writes into its named cells and rows.
    if (Variant.dateRange) {
        SetTemplateFile(TabTemplate(Variant, ActiveTab, Mode(), runTemplate_));
        BindTemplate();
    }
    showRows();
}

void TProjClearingSheet::showRows() {
    framework::SheetBinder& b = Sheet();
    b.ShowMasterCells(CdsMaster);
    // Written after ShowMasterCells so that the month asked for stands in the sheet, also when the
    // query returned no record to take it from.
    b.SetNamedCell(QStringLiteral("M_JSYear"), Controls.text(QStringLiteral("EdtYear")).trimmed());
    b.SetNamedCell(QStringLiteral("M_JSMonth"), Controls.text(QStringLiteral("EdtMonth")).trimmed());
    // Rows enter in browse state, and BtnApplyClick passes over them until a change marks them as
    // inserted or edited.
    b.ShowDetailRows(CdsMaster, kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
}

void TProjClearingSheet::Generate(int kind) {
    if (ViewOnly()) return;
    requireMonth(true);
    const ClearingQuery cq = Query();
    {
        ProgressScope progress(Env);
        exec(GenerateSql(cq, kind));
    }
    if (Variant.generate == ClearingGenerate::MonthClearingWork) {
        const QString key = MonthNodeKey(cq.proj, cq.year.toInt(), cq.month.toInt());
        // The locate both tests for the month's node and makes it current. For March 2024 the key
        // is made of the project id and 202403. The tree is read again just when that node is
        // missing, as after the first generation of a month.
        if (!dsProjList.active() || !dsProjList.locate(QStringLiteral("ProjID"), key)) {
            OpenProjectTree();
            if (dsProjList.active()) dsProjList.locate(QStringLiteral("ProjID"), key);
        }
    }
    btnQryExClick();
}

void TProjClearingSheet::BtnDelClick() {
    if (ViewOnly()) return;
    requireMonth(false);
    if (Ask(QStringLiteral("您确认要删除该项目本月的所有记录吗？"), core::BoxButtons::YesNo) != core::IDYES) return;
    const ClearingQuery cq = Query();
    exec(DeleteMonthSql(cq));
    // the month's node goes only when no row of that month is left (audited rows stay)
    if (Variant.generate == ClearingGenerate::MonthClearingWork && dsProjList.active()) {
        // Year and month can go in unquoted because requireMonth has accepted them as whole
        // numbers; the ids are quoted.
        const QString left = Ctx().Server().lookupText(QStringLiteral("select count(*) from ") + QString::fromLatin1(Variant.table) +
                                                       QStringLiteral(" where  JSYear=") + cq.year + QStringLiteral(" and JSMonth=") +
                                                       cq.month + QStringLiteral(" and comid=") + QuotedStr(cq.com) +
                                                       QStringLiteral(" and Projid=") + QuotedStr(cq.proj));
        // An empty answer also converts to 0 and so counts as no rows left.
        if (left.trimmed().toInt() == 0 &&
            dsProjList.locate(QStringLiteral("ProjID"), MonthNodeKey(cq.proj, cq.year.toInt(), cq.month.toInt()))) {
            dsProjList.deleteRecord();
            // The node is removed from the local copy alone. Merging the change log keeps the
            // deletion from staying behind as a pending update.
            dsProjList.mergeChangeLog();
        }
    }
    btnQryExClick();
}

// Kind 0 aligns by the winning bid and kind 1 by the drawing-based budget, as the two menu entries
// pass them. The query afterwards shows the changed codes.
void TProjClearingSheet::AlignCodes(int kind) {
    if (ViewOnly() || !Variant.billExtras) return;
    requireMonth(false);
    exec(AlignCodesSql(Query(), kind));
    btnQryExClick();
}

void TProjClearingSheet::MonthlyReport() {
    if (!Variant.billExtras || !CanEdit) return;
    requireMonth(true);
    const ClearingQuery cq = Query();
    // This entry in Sent is a trace of the remote call and not SQL, for example "UpdateCWYJ
    // C1,P1,2024,3".
    Sent << QStringLiteral("UpdateCWYJ ") + cq.com + QLatin1Char(',') + cq.proj + QLatin1Char(',') + cq.year + QLatin1Char(',') + cq.month;
    {
        ProgressScope progress(Env);
        Ctx().Server().updateCWYJ(cq.com, cq.proj, cq.year.toInt(), cq.month.toInt());
    }
    WarnMsgTo(QStringLiteral("已经生成月报表！"));
}

void TProjClearingSheet::TabChange(int tab) {
    // The spacer tab and indexes outside the list are ignored, so the current tab and its data
    // stay.
    if (tab < 0 || tab >= static_cast<int>(Variant.tabs.size()) || (Variant.spacerTab && tab == 0)) return;
    // Has to be set before the query, since Query() reads ActiveTab to choose the rows.
    ActiveTab = tab;
    SetTemplateFile(TabTemplate(Variant, tab, Mode(), runTemplate_));
    BindTemplate();
    btnQryExClick();
}

void TProjClearingSheet::TreeClicked() {
    if (!dsProjList.active() || dsProjList.isEmpty()) return;
    const QString com = core::CurrentFieldText(dsProjList, QStringLiteral("ComID"));
    // sID is the plain project id. ProjID can't serve here because on a month node it is the
    // combined tree key. A node without sID is not a project and changes nothing.
    const QString proj = core::CurrentFieldText(dsProjList, QStringLiteral("sID"));
    if (proj.isEmpty()) return;
    QString name = core::CurrentFieldText(dsProjList, QStringLiteral("ProjName"));
    // Nodes with idx 4 carry a recorded month, so clicking one moves the year and month boxes to
    // it as well.
    if (core::CurrentFieldText(dsProjList, QStringLiteral("idx")) == QLatin1String("4")) {
        Controls.setText(QStringLiteral("EdtYear"), core::CurrentFieldText(dsProjList, QStringLiteral("JSYear")));
        Controls.setText(QStringLiteral("EdtMonth"), core::CurrentFieldText(dsProjList, QStringLiteral("JSMonth")));
        // the project's name is the parent node's
        const QString parent = core::CurrentFieldText(dsProjList, QStringLiteral("ParentID"));
        // Looking up the parent moves the cursor, so the record number is saved and put back to
        // keep the clicked node current.
        const int row = dsProjList.recNo();
        if (dsProjList.locate(QStringLiteral("ProjID"), parent)) name = core::CurrentFieldText(dsProjList, QStringLiteral("ProjName"));
        dsProjList.setRecNo(row);
    }
    // A node without a company keeps the one in use.
    OwnComID = com.isEmpty() ? OwnComID : com;
    OwnProjID = proj;
    Controls.setText(QStringLiteral("edtProjID"), proj);
    Controls.setText(QStringLiteral("edtProjName"), name);
    SyncBinder();
    btnQryExClick();
}

// When SwitchProject declines, the sheet keeps its project and no query is sent.
void TProjClearingSheet::ProjectClicked(const QString& comId, const QString& projId, const QString& projName) {
    if (!SwitchProject(*this, comId, projId, projName)) return;
    btnQryExClick();
}

// Completes a record from the named cells and the session, then refuses it by Abort if a check
// fails. Each field is looked up by name first, so columns that a variant's table lacks are passed
// over.
void TProjClearingSheet::BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    framework::SheetBinder& b = Sheet();
    for (const char* name : {"JSYear", "JSMonth", "ProjDept", "BudgetDept", "ProjMgr"})
        if (Field* f = ds.findField(QString::fromLatin1(name))) b.NamedCellToField(QStringLiteral("M_") + QString::fromLatin1(name), *f);
    if (Field* f = ds.findField(QStringLiteral("OperaterID"))) f->setAsString(Session().UserName);
    Field* machId = ds.findField(QStringLiteral("MachID"));
    // Fills MachID only while it is blank, so a key set by BtnApplyClick or by a pick is kept.
    auto newKey = [&] {
        if (machId && machId->asString().trimmed().isEmpty())
            machId->setAsString(Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper());
    };
    newKey();
    if (Variant.spacerTab) {
        // The tab index is stored as the row's type, which ties the record to the tab it was
        // entered on.
        if (Field* f = ds.findField(QStringLiteral("JSType"))) f->setAsString(QString::number(ActiveTab));
        if (ActiveTab == 4)
            if (Field* f = ds.findField(QStringLiteral("TheType"))) RequireFieldAs(*f, QStringLiteral("费用类型"));
    }
    Field* year = ds.findField(QStringLiteral("JSYear"));
    Field* month = ds.findField(QStringLiteral("JSMonth"));
    // The range is tested again here because a plain query accepts any whole number, and such a
    // month must not reach a saved record.
    if (year && !YearInRange(year->asInteger())) {
        WarnMsgTo(QStringLiteral("年份错误!请检查!"));
        Abort();
    }
    if (month && !MonthInRange(month->asInteger())) {
        WarnMsgTo(QStringLiteral("月份错误!请检查!"));
        Abort();
    }
    if (Field* date = ds.findField(QStringLiteral("JSDate"))) {
        b.NamedCellToField(QStringLiteral("M_JsDate"), *date);
        const QDateTime d = date->isNull() ? QDateTime() : date->asDateTime();
        // RecordDate is used as a probe: given an invalid server time, it returns an invalid value
        // just when the date is absent or too early. 2024-03-05 is kept, 1899-12-30 is replaced,
        // and the server is asked for its time only in the second case.
        if (!RecordDate(d, QDateTime()).isValid()) date->setAsDateTime(Ctx().Server().serverTime());
    }
    if (Variant.dateRange) {
        Field* accu = ds.findField(QStringLiteral("AccuTotal"));
        Field* all = ds.findField(QStringLiteral("AllTotal"));
        // The comparison works at 5 decimals, so 100.000001 against a total of 100 passes and
        // 100.001 is refused.
        if (accu && all && !AccumulatedWithinTotal(accu->asFloat(), all->asFloat())) {
            WarnMsgTo(QStringLiteral("分部分项 [") + core::CurrentFieldText(ds, QStringLiteral("SName")) +
                      QStringLiteral("] 填报 [累计完成量] 超过了工程总量!请检查!"));
            Abort();
        }
    }
    newKey();
    if (year) RequireFieldAs(*year, QStringLiteral("年份"));
    if (month) RequireFieldAs(*month, QStringLiteral("月份"));
    for (const char* name : {"ProjID", "SubProjID"})
        if (Field* f = ds.findField(QString::fromLatin1(name))) RequireField(*f);
}

void TProjClearingSheet::BtnApplyClick() {
    if (ViewOnly()) return;
    // a changed row's record takes the row's key (column 1), so that the row finds its record again
    framework::SheetBinder& b = Sheet();
    // The end of the records is located before the loop, which relies on LastRecordRow.
    b.LocateRecordEnd();
    const int keyCol = b.NameColumn(QStringLiteral("N_MachID"));
    // Without an N_MachID column or a field row in the template, the loop body never runs.
    for (int r = b.FieldRow + 1; keyCol > 0 && b.FieldRow > 0 && r <= b.LastRecordRow; ++r) {
        const QString state = b.RowState(r);
        if (state != framework::kStateInsert && state != framework::kStateEdit) continue;
        // A row without a key gets a new GUID in column 1. The same key then goes to N_MachID if
        // that cell is blank, so row and record agree before the base class saves; a filled cell
        // is left alone.
        QString key = b.RowKey(r);
        if (key.isEmpty()) {
            key = Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper();
            b.CellEx().setCellString(1, r, b.ActiveSheet, key);
        }
        if (b.CellEx().getCellString(keyCol, r, b.ActiveSheet).trimmed().isEmpty()) b.CellEx().setCellString(keyCol, r, b.ActiveSheet, key);
    }
    TFrmAncestorExCellRow::BtnApplyClick();
}

void TProjClearingSheet::AfterSave() {
    TFrmAncestorExCellRow::AfterSave();
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // The UpdateCWYJQYDE variant takes company and project from the sheet, the others from the
    // current record. The month comes from the current record in both cases.
    const QString sql = AfterSaveSql(
        Variant,
        Variant.afterSave == ClearingAfterSave::UpdateCWYJQYDE ? GetComID() : core::CurrentFieldText(CdsMaster, QStringLiteral("ComID")),
        Variant.afterSave == ClearingAfterSave::UpdateCWYJQYDE ? GetProjID() : core::CurrentFieldText(CdsMaster, QStringLiteral("ProjID")),
        CdsMaster.fieldByName(QStringLiteral("JSYear")).asInteger(), CdsMaster.fieldByName(QStringLiteral("JSMonth")).asInteger());
    // Sent before the records are read again, so the new read can include what the statement
    // changed.
    if (!sql.isEmpty()) exec(sql);
    // the sheet stays as it is; its records are read again so that rows added by this save carry
    // the keys the server gave them and can be saved again without a new query
    const QString rows = CdsMaster.commandText();
    // Without a stored query text there is nothing to repeat, and the dataset stays as the save
    // left it.
    if (rows.isEmpty()) return;
    const std::vector<QByteArray> packets = Ctx().Server().batch(framework::BatchService::Oper,
                                                                 {{QString::fromLatin1(Variant.provider), rows}});
    if (packets.empty()) return;
    CdsMaster.close();
    CdsMaster.setData(packets[0]);
}

void TProjClearingSheet::CellExChangeCell(int col, int row) { WriteRunningNumber(Sheet(), col, row); }

void TProjClearingSheet::ButtonCellClicked(int col, int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // Clicks outside the record rows, on or above the field row or below the last record, do
    // nothing. The end is located first so that this test uses the current last row.
    if (ViewOnly() || row <= b.FieldRow || row > b.LastRecordRow || b.FieldRow <= 0) return;
    if (col != b.NameColumn(QStringLiteral("N_SubProjName"))) return;
    Store().SetTypeCode(QStringLiteral("2"));
    if (Variant.generate == ClearingGenerate::InsertFromBase033) {
        b.PickSubProjItems();
        return;
    }
    PickBillItems(row);
}

bool TProjClearingSheet::PickBillItems(int row) {
    framework::SheetBinder& b = Sheet();
    const QString cls = QStringLiteral("TFrmSubProjQD");
    framework::PickWindows& windows = Ctx().PickWindows();
    // Asked before Open, because afterwards the window exists in any case. A new window gets the
    // project and runs its query; one that was already there is shown as it stands.
    const bool existed = windows.Exists(cls);
    framework::PickWindow* w = windows.Open(cls);
    if (!w) return false;
    if (!existed) {
        w->SetValue(QStringLiteral("ProjID"), GetProjID());
        w->Run(QStringLiteral("Query"));
    }
    if (w->ShowModal() != framework::kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int nameCol = b.NameColumn(QStringLiteral("N_SubProjName"));
    const int projCol = b.NameColumn(QStringLiteral("N_ProjID"));
    const int machCol = b.NameColumn(QStringLiteral("N_MachID"));
    sheet::TCellGA& ga = b.CellEx();
    const int s = b.ActiveSheet;
    auto text = [&](const char* field) {
        Field* f = ds ? ds->findField(QString::fromLatin1(field)) : nullptr;
        return f ? f->asString() : QString();
    };
    // a number only from a field the pick's record has; the others stay empty
    auto number = [&](int offset, const char* field) {
        Field* f = ds ? ds->findField(QString::fromLatin1(field)) : nullptr;
        // Offset 0 means the variant has no such column. A missing or null field leaves the cell
        // empty, so it can't be mistaken for a real 0.
        if (offset && f && !f->isNull()) ga.setCellDouble(nameCol + offset, row, s, f->asFloat());
    };
    std::vector<framework::PickNode> ticked;
    // The walk needs a named std::function to call itself. It gathers nodes depth first, a ticked
    // parent before its ticked children, and that becomes the order of the rows.
    std::function<void(const std::vector<framework::PickNode>&)> walk = [&](const std::vector<framework::PickNode>& nodes) {
        for (const framework::PickNode& n : nodes) {
            if (n.imageIndex == 1) ticked.push_back(n);
            walk(n.children);
        }
    };
    walk(w->Nodes());
    int written = 0;
    for (const framework::PickNode& n : ticked) {
        // The node's text at index 3 is matched with SubProjID. The match also makes that record
        // current, which text() and number() then read; a node without a record is skipped.
        if (!ds || !ds->locate(QStringLiteral("SubProjID"), n.text(3))) continue;
        // The first item fills the clicked row and each later one gets a new row below: three
        // matches from row 10 fill rows 10, 11 and 12. Counting written rows and not ticks means a
        // skipped node leaves no blank row.
        if (written > 0) {
            b.InsertRecordRow(row + 1);
            ++row;
        }
        const QString machId = text("MachID");
        // Column 1 is the row's key and N_MachID the record's field, so both get the same value
        // and BtnApplyClick needn't create one.
        ga.setCellString(1, row, s, machId);
        if (machCol > 0) ga.setCellString(machCol, row, s, machId);
        ga.setCellString(nameCol + Variant.offSubProjID, row, s, text("SubProjID"));
        if (Variant.offStandardNO) ga.setCellString(nameCol + Variant.offStandardNO, row, s, text("StandardNO"));
        if (projCol > 0) ga.setCellString(projCol, row, s, text("ProjID"));
        ga.setCellString(nameCol, row, s, text("SubProjName"));
        ga.setCellString(nameCol + Variant.offUnit, row, s, text("TheUnit"));
        number(Variant.offQuantity, "ysl");
        number(Variant.offPrice, "ysj");
        const char* prices[] = {"dergj", "rgdj", "cldj", "jxdj", "zhdj"};
        // The five prices fill adjacent columns: a first offset of 10 gives 10 to 14. Zero must
        // switch off all five, as adding i to it would write over the columns beside the name.
        for (int i = 0; i < 5; ++i) number(Variant.offFirstUnitPrice ? Variant.offFirstUnitPrice + i : 0, prices[i]);
        // Without this mark the filled row would still count as unchanged when saving.
        b.MarkRowChanged(row);
        ++written;
    }
    ga.redraw();
    return written > 0;
}

}  // namespace veltrane::costcontrol
