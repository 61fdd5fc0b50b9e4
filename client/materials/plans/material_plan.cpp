/*
 * Runs the material plan form, a tabbed cell sheet in which the lines of the newest plan are
 * loaded, edited, checked and saved. TabIndex selects an entry of PlanTabs() and with it the sheet
 * template, the class stored in cllb and the pick condition. btnQryExClick runs a preparing
 * procedure, loads Plan002 into CdsMaster and draws the sheet through showRows. On the way back
 * PlanLineBeforePost completes and tests a single line, while CheckBeforeSave compares the lines
 * with each other. A template must be bound before the query, because the rows are written into
 * it.
 */
#include "veltrane/materials/material_plan.h"
#include "veltrane/materials/field_values.h"
#include "veltrane/materials/plan_check.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QThread>

#include <algorithm>
#include <map>

namespace veltrane::materials {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::SheetBinder;

namespace {

const QRgb kAuditedShade = qRgb(222, 236, 237);

// FieldRow itself is not a record: with FieldRow 5 and LastRecordRow 8, rows 6 to 8 qualify. A
// FieldRow of 0 or less means there is no record area. LastRecordRow has to be current, which is
// why the click handlers call LocateRecordEnd first.
bool inRecordArea(const SheetBinder& b, int row) { return b.FieldRow > 0 && row > b.FieldRow && row <= b.LastRecordRow; }

}  // namespace

const std::vector<PlanTab>& PlanTabs() {
    // The position in this list is the tab number, and other methods test it as a literal: 1 for
    // contract materials, below 3 for the quantity check, 4 for class totals. Reordering the
    // entries would shift those rules. The category is what plan lines carry in cllb, whereas the
    // condition uses the cllb values of the materials offered for picking, so the two texts
    // differ.
    static const std::vector<PlanTab> tabs = {
        {QStringLiteral("甲控/甲供材料计划"), QStringLiteral("甲供材料"), QStringLiteral("Cl甲供材料计划.cll"),
         QStringLiteral(" and (cllb='甲供材料' or cllb='甲控材料')")},
        {QStringLiteral("招标及大宗控价材料计划"), QStringLiteral("合同材料"), QStringLiteral("Cl合同材料计划.cll"),
         QStringLiteral(" and (cllb='招标定价' or cllb='大宗控价') and Isaudi2=1")},
        {QStringLiteral("零星控价材料计划"), QStringLiteral("非合同材料"), QStringLiteral("Cl非合同材料计划.cll"),
         QStringLiteral(" and (cllb='零星控价') and Isaudi2=1")},
        {QStringLiteral("辅材计划"), QStringLiteral("非合同辅材"), QStringLiteral("Cl非合同辅材计划.cll"),
         QStringLiteral(" and (cllb='辅材') and Isaudi2=1")},
        {QStringLiteral("分类材料"), QStringLiteral("分类材料"), QStringLiteral("Cl分类材料计划.cll"),
         QStringLiteral(" and (cllb='分类材料') and Isaudi2=1")},
    };
    return tabs;
}

// Gives the extra condition for the material pick window. The tab number must be valid, as at()
// throws otherwise.
QString PlanPickCondition(int tab, bool fromContracts, const QString& comProjFilter) {
    QString c = PlanTabs().at(static_cast<size_t>(tab)).condition;
    // Contract materials can be narrowed further to those in audited doc0011 rows. The filter
    // handed in follows "where" directly, so it must be a complete condition and not start with
    // "and".
    if (tab == 1 && fromContracts)
        c += QStringLiteral(" and materialid    in (select sid from doc0011 where ") + comProjFilter + QStringLiteral(" and Isaudi=1)");
    return c;
}

// Fifteen significant digits hide binary rounding: the sum 0.1 + 0.2 is written as 0.3, not
// 0.30000000000000004.
QString GeneralNumber(double value) { return QString::number(value, 'g', 15); }

TFrmMaterialPlan::TFrmMaterialPlan(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_MaterialPlan"));
    ClassList.setName(QStringLiteral("Ctl0011"));
    ClassList.setProviderName(QStringLiteral("DSP_PickData"));
    // The ancestor's dataset pointers all lead to the same member, so its generic editing and
    // saving work on the plan lines.
    DSMaster = MasterDataSet = MainDataSet = &CdsMaster;
    SetRunVars(RunDescriptor());
    // Template of tab 1, the tab that FormCreate selects. The two have to agree, or the first rows
    // would be drawn into another tab's sheet.
    SetTemplateFile(PlanTabs()[1].form);
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    using K = framework::ControlKind;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "chkIndex"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("chkIndex"), QStringLiteral("名称排序"));
    const QString q = QStringLiteral("pnlQuery");
    // Ordering by material number is on from the start, but RowsSql lets chkIndex win when both
    // are checked.
    c.add(QStringLiteral("chkBH"), K::Check, q, QStringLiteral("编号排序")).checked = true;
    c.add(QStringLiteral("chkReqAudi"), K::Check, q, QStringLiteral("申请审核材料"));
    c.add(QStringLiteral("lblPlan"), K::Label, q, QStringLiteral("计划号"));
    c.add(QStringLiteral("Edit1"), K::Edit, q).text = QStringLiteral("1");
    c.add(QStringLiteral("lblUserPlan"), K::Label, q, QStringLiteral("用户计划号"));
    // This text goes into JDID of posted lines that have none yet.
    c.add(QStringLiteral("Edit2"), K::Edit, q).text = QStringLiteral("NO.");
    // This box and the next are display only: they are disabled, and FormCreate sets them from the
    // session flags.
    c.add(QStringLiteral("chkGLHT"), K::Check, q, QStringLiteral("是否关联合同")).enabled = false;
    c.add(QStringLiteral("chkKZJG"), K::Check, q, QStringLiteral("是否控制价格")).enabled = false;
    c.add(QStringLiteral("BtnNewPlan"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("更新计划(&A)")).onClick = [this] {
        NewPlanClick();
    };
    c.setCaption(QStringLiteral("BtnReAudi"), QStringLiteral("反审"));
    // A replaceable function member; FormCreate loads the plan at once only if it answers 1.
    StartQuestion = [this] { return core::DllMyMsgBoxEx(Owner, 7, 1); };
    OpenValuation = [this](const QString& materialId) { Ctx().Opener().showValuationImport(materialId, 2); };
    sheet::TCellGA* ga = &Sheet().CellEx();
    // Moving into a record row writes the row's number into its fourth column.
    QObject::connect(ga, &sheet::TCellGA::OnSelChanged, ga, [this](int, int row, int, int) { NumberRow(row); });
    // A material button cell picks from the control targets of the tab's classes.
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int, int) {
        // The condition is worked out anew at each click, so it follows the tab that is open at
        // that moment.
        Store().SetTypeCode(QStringLiteral("2"));
        prepareButtonPick(true);
    });
}

TFrmMaterialPlan::~TFrmMaterialPlan() = default;

void TFrmMaterialPlan::NumberRow(int row) {
    framework::SheetBinder& b = Sheet();
    // Headings and rows below the last record must not be overwritten with a number.
    if (!inRecordArea(b, row)) return;
    // Numbering starts at 1 below the field row: with FieldRow 5, row 7 gets the number 2.
    b.CellEx().setCellDouble(kRowNumberCol, row, b.CellEx().currentSheet(), row - b.FieldRow);
}

void TFrmMaterialPlan::prepareButtonPick(bool on) {
    // The pick window is fetched by name and keeps ExtraWhere after this call, so the condition
    // has to be cleared again when the form goes.
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial"));
    // The cast gives null if the window is absent or of another class; nothing is set then.
    if (auto* pick = dynamic_cast<framework::TFrmPickCtlMaterial*>(w))
        pick->ExtraWhere = on ? PlanPickCondition(TabIndex, Session().chk_xyjh, Session().ComProjFilterText()) : QString();
}

void TFrmMaterialPlan::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    UseConnection(ClassList, QStringLiteral("RODSBase"));
    const QDate today = Env.now ? Env.now().date() : core::Today();
    TFrmAncestorExCellRow::FormCreate();
    // These boxes are more than display: PlanLineBeforePost writes their year and month into the
    // lines it posts.
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    Controls.setText(QStringLiteral("edtProjID"), GetProjID());
    Controls.setText(QStringLiteral("edtProjName"), Session().ProjName);
    // Runs for every post on this dataset, including the one that BtnReAudiClick makes.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { PlanLineBeforePost(ds); };
    hideAuditColumn();
    Controls.setChecked(QStringLiteral("chkGLHT"), Session().chk_xyjh);
    // The flag is shown inverted: the box is checked when chkkzj is off, the same state in which
    // PlanLineBeforePost tests prices.
    Controls.setChecked(QStringLiteral("chkKZJG"), !Session().chkkzj);
    // Set before the query below, whose SQL takes the class from the current tab.
    TabIndex = 1;
    // Any other answer, or no question function, leaves the form open without loading the plan.
    if (StartQuestion && StartQuestion() == 1) btnQryExClick();
}

void TFrmMaterialPlan::FormDestroy() {
    // After the ancestor's part, the condition this form left on the pick window is removed, so
    // that a later use of the window is not limited to this form's classes.
    TFrmAncestorExCellRow::FormDestroy();
    // a window given no pick windows has none to reset
    if (Ctx().HasPickWindow(QStringLiteral("TFrmPickCtlMaterial"))) prepareButtonPick(false);
}

void TFrmMaterialPlan::TabChange(int tab) {
    // Choosing the tab that is already open does nothing: neither binding nor query is repeated.
    if (tab < 0 || tab >= static_cast<int>(PlanTabs().size()) || tab == TabIndex) return;
    // The order matters: the new index decides the template, the template must be bound before
    // rows are drawn, and the query draws them.
    TabIndex = tab;
    SetTemplateFile(Tab().form);
    BindTemplate();
    btnQryExClick();
}

// ---- query --------------------------------------------------------------------------------------

void TFrmMaterialPlan::CheckQueryInputs() const {
    const QString plan = Controls.text(QStringLiteral("Edit1")).trimmed();
    // An empty plan number is accepted, since PlanLineBeforePost then uses 1. Text such as "3a" is
    // refused.
    bool ok = plan.isEmpty();
    if (!ok) plan.toInt(&ok);
    if (!ok) {
        WarnMsgTo(QStringLiteral("计划号必须是整数！"));
        // No return follows, so the method relies on Abort() leaving by an exception.
        Abort();
    }
    for (const char* box : {"EdtYear", "EdtMonth"}) {
        const QString t = Controls.text(QString::fromLatin1(box)).trimmed();
        bool isNumber = false;
        t.toInt(&isNumber);
        // Empty year and month boxes pass here because the query does not use them. Posting a line
        // is stricter: it turns an empty box into 0 and refuses it.
        if (!t.isEmpty() && !isNumber) {
            WarnMsgTo(QStringLiteral("年月必须是整数！"));
            Abort();
        }
    }
}

QString TFrmMaterialPlan::PlanCondition() const {
    const core::TGVar& g = Session();
    // These conditions decide which plan is looked at. RowsSql uses them twice, outside and in its
    // subquery, so both places must know the table as "a".
    QString c = QStringLiteral(" where a.Comid = ") + QuotedStr(GetComID());
    // Hides lines above the user's data level; a line without a level counts as 0. Users with a
    // UserProjLevel above 77 are not limited.
    if (g.IsAZ && g.UserProjLevel <= 77) c += QStringLiteral(" and isnull(a.datalevel,0)<=") + QString::number(g.UserDataLevel);
    c += QStringLiteral(" and cllb = ") + QuotedStr(Tab().category);
    const QString proj = Controls.text(QStringLiteral("edtProjID")).trimmed();
    // With an empty project box this condition is dropped, and lines of the company's other
    // projects can match too.
    if (!proj.isEmpty()) c += QStringLiteral(" and a.ProjID = ") + QuotedStr(proj);
    return c;
}

QString TFrmMaterialPlan::QueryCondition() const {
    // Narrows the lines within the plan. The material filters stay out of PlanCondition on purpose
    // of the subquery there: included, they would make it find the newest plan containing that
    // material instead of the newest plan.
    QString c = PlanCondition();
    const QString name = Controls.text(QStringLiteral("EdtMaterialName")).trimmed();
    // One box searches name and number; the brackets keep the "or" from bypassing the conditions
    // before it.
    if (!name.isEmpty())
        c += QStringLiteral(" and (a.sName Like ") + QuotedLike(name) + QStringLiteral(" or a.materialid like ") + QuotedLike(name) +
             QLatin1Char(')');
    const QString spec = Controls.text(QStringLiteral("EdtType")).trimmed();
    if (!spec.isEmpty()) c += QStringLiteral(" and a.TheType Like ") + QuotedLike(spec);
    if (Controls.checked(QStringLiteral("chkReqAudi"))) c += QStringLiteral(" and  (ReqAudi='申请审核')");
    return c;
}

QString TFrmMaterialPlan::PrepareSql() const {
    // The arguments are positional, so their order and number must match the procedure. Name and
    // type are passed as plain quoted text, not as "like" patterns.
    return QStringLiteral(" Exec GetMaterialPlanEx ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
           QLatin1Char(',') + QuotedStr(Controls.text(QStringLiteral("EdtMaterialName")).trimmed()) + QLatin1Char(',') +
           QuotedStr(Controls.text(QStringLiteral("EdtType")).trimmed()) + QLatin1Char(',') + QuotedStr(Tab().category) + QLatin1Char(',') +
           QString::number(Session().UserDataLevel) + QStringLiteral(",9999");
}

QString TFrmMaterialPlan::RowsSql() const {
    // Only the highest plan number is shown: with plans 1 to 3 stored, the lines of plan 3. The
    // inner "a" hides the outer one, so the subquery yields a single number. If a material filter
    // matches nothing in plan 3 the result is empty, even when plan 2 had a match.
    QString sql = QStringLiteral("select * from Plan002 as a ") + QueryCondition() +
                  QStringLiteral(" and a.PlanID=(select Max(a.PlanID) from Plan002 a  ") + PlanCondition() + QLatin1Char(')');
    if (Controls.checked(QStringLiteral("chkIndex"))) sql += QStringLiteral(" order by a.ComID,a.ProjID,a.sName");
    else if (Controls.checked(QStringLiteral("chkBH"))) sql += QStringLiteral(" order by a.ComID,a.ProjID,a.materialID");
    return sql;
}

QString TFrmMaterialPlan::ClassListSql() const {
    // Reads the rows that are classes, either flagged by isfl or named as the parent of another
    // row, with the kzl and rkl that CheckClassTotals needs. Empty parents are kept out of the
    // inner list.
    const QString c = QuotedStr(GetComID()), p = QuotedStr(GetProjID());
    return QStringLiteral("select Materialid,sName,parentid,kzl,rkl from ctl0011 where comid=") + c + QStringLiteral(" and projid=") + p +
           QStringLiteral(" and (isfl=1 or Materialid in (select parentid from ctl0011 where comid=") + c + QStringLiteral(" and projid=") +
           p + QStringLiteral(" and isnull(parentid,'')<>'')) ");
}

QString TFrmMaterialPlan::MaxPlanSql() const {
    // Looks up the highest plan number without material or data level filters, so it finds a plan
    // whose lines the current query does not return. No plan at all gives 0.
    return QStringLiteral("select isnull(max(PlanID),0) from plan002 where comid=") + QuotedStr(GetComID()) +
           QStringLiteral(" and projid=") + QuotedStr(GetProjID()) + QStringLiteral(" and cllb=") + QuotedStr(Tab().category);
}

void TFrmMaterialPlan::btnQryExClick() {
    // Unusable boxes stop the query before anything is executed on the server.
    CheckQueryInputs();
    if (Env.execSql) Env.execSql(PrepareSql());
    QThread::msleep(50);
    // Only tab 4 checks class totals, so the class list is fetched there alone. It is closed first
    // because it may still be open with the text of an earlier query.
    if (TabIndex == 4) {
        ClassList.close();
        ClassList.setCommandText(ClassListSql());
        ClassList.open();
    }
    if (Env.beginProgress) Env.beginProgress();
    // The progress display must also end when the load fails; the exception is then passed on to
    // the caller.
    try {
        CdsMaster.close();
        CdsMaster.setCommandText(RowsSql());
        CdsMaster.open();
    } catch (...) {
        if (Env.endProgress) Env.endProgress();
        throw;
    }
    if (Env.endProgress) Env.endProgress();
    // Finds the number under which new lines will be posted. Loaded rows of plan 3 give 3; without
    // rows the server is asked, so a filter that matches nothing does not reset the number; a
    // project without a plan starts with 1.
    int plan = CdsMaster.isEmpty() ? 0 : static_cast<int>(materials::FieldNumber(CdsMaster, "PlanID"));
    if (plan <= 0) plan = Ctx().Server().lookup(MaxPlanSql()).toInt();
    Controls.setText(QStringLiteral("Edit1"), QString::number(plan > 0 ? plan : 1));
    showRows();
}

void TFrmMaterialPlan::showRows() {
    SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    // Year and month in the sheet's heading come from the first line. Without lines these two
    // cells are not written, while the project cells below are filled in either case.
    if (!CdsMaster.isEmpty()) {
        CdsMaster.first();
        b.SetNamedCell(QStringLiteral("M_JSYear"), materials::FieldText(CdsMaster, "JSYear"));
        b.SetNamedCell(QStringLiteral("M_JSMonth"), materials::FieldText(CdsMaster, "JSMonth"));
    }
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    b.SetNamedCell(QStringLiteral("M_ProjID"), GetProjID());
    // Has to follow the drawing of the rows, because it reads the audit mark from the sheet's
    // cells.
    ShadeAuditedRows();
}

void TFrmMaterialPlan::ShadeAuditedRows() {
    SheetBinder& b = Sheet();
    // Brings LastRecordRow up to date; the loop below depends on it.
    b.LocateRecordEnd();
    if (b.FieldRow <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    const int shade = ga.findColorIndex(kAuditedShade, 1);
    // The shading reaches the wider of the two column limits, so neither the field columns nor the
    // record columns are cut off.
    const int last = std::max(b.FieldEndCol, b.RecordEndCol);
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) {
        // The mark is compared as cell text, so the template needs the named column N_IsAudi, and
        // a cell that does not read exactly "1" counts as not audited.
        if (b.GetColumnCellText(QStringLiteral("N_IsAudi"), r) != QLatin1String("1")) continue;
        for (int c = 4; c <= last; ++c) ga.setCellBackColor(c, r, b.ActiveSheet, shade);
    }
}

void TFrmMaterialPlan::BtnApplyClick() {
    // The save refreshes the lines itself (the ancestor's refresh after applying).
    saving_ = true;
    // Clears the flag even if a check aborts the save with an exception. If it stayed set, the
    // next refresh would take the ancestor's path and skip the question of unsaved data.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{saving_};
    TFrmAncestorExCellRow::BtnApplyClick();
}

// Refreshes in two ways. During a save the ancestor's refresh runs directly, as the test for
// unsaved changes has no place there. Otherwise the plan is queried again, which is refused while
// changes are pending because reloading would discard them.
void TFrmMaterialPlan::BtnROpenClick() {
    if (saving_) {
        TFrmAncestorExCellRow::BtnROpenClick();
        return;
    }
    if (Sheet().HasChangedRows(false) || !IsSaved()) {
        WarnMsgTo(QStringLiteral("数据未保存，请先保存数据或取消编辑！"));
        Abort();
    }
    // The query puts the cursor on the first line, so the current line's key is kept and looked up
    // afterwards. If that line is no longer in the result, the cursor simply stays.
    const QString key = CdsMaster.active() && !CdsMaster.isEmpty() ? materials::FieldText(CdsMaster, "MachID") : QString();
    btnQryExClick();
    if (!key.isEmpty()) CdsMaster.locate(QStringLiteral("MachID"), key);
}

void TFrmMaterialPlan::NewPlanClick() {
    // A new plan can be started only from a loaded one; with no lines the button does nothing.
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    if (Ask(QStringLiteral("确定更新计划吗?新计划未审核前原有的计划会继续执行!"), core::BoxButtons::YesNo, core::BoxIcon::Question) !=
        core::IDYES)
        return;
    // The class passed is that of the open tab, so the other tabs' plans are not named in this
    // call.
    if (Env.execSql)
        Env.execSql(QStringLiteral("exec NewMaterialPlan ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                    QLatin1Char(',') + QuotedStr(Tab().category) + QStringLiteral(",2"));
    // RowsSql picks the highest plan number, so loading again brings up a newly created plan.
    btnQryExClick();
}

// ---- rows ---------------------------------------------------------------------------------------

void TFrmMaterialPlan::PlanLineBeforePost(ClientDataSet& ds) {
    // Fills in the line's fields first and tests them afterwards, since several tests look at
    // values set here. A failed test ends in Abort(), which keeps the line from being posted.
    const core::TGVar& g = Session();
    ds.fieldByName(QStringLiteral("ComID")).setAsString(g.ComID);
    StampRecord(ds);
    bool ok = false;
    const int year = Controls.text(QStringLiteral("EdtYear")).trimmed().toInt(&ok);
    // Text that is not a number is stored as 0, which the range test below refuses. The box values
    // replace the year and month of existing lines as well.
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(ok ? year : 0);
    const int month = Controls.text(QStringLiteral("EdtMonth")).trimmed().toInt(&ok);
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(ok ? month : 0);
    const QString plan = Controls.text(QStringLiteral("Edit1")).trimmed();
    ds.fieldByName(QStringLiteral("PlanID")).setAsInteger(plan.isEmpty() ? 1 : plan.toInt());
    // The field may be absent from the dataset, and a number the line already has is kept.
    if (Field* jdid = ds.findField(QStringLiteral("JDID")); jdid && jdid->asString().isEmpty())
        jdid->setAsString(Controls.text(QStringLiteral("Edit2")));
    Field& proj = ds.fieldByName(QStringLiteral("ProjID"));
    if (proj.asString().isEmpty()) proj.setAsString(GetProjID());
    const int y = ds.fieldByName(QStringLiteral("JSYear")).asInteger();
    // Accepts the years 1899 to 2999.
    if (y <= 1898 || y >= 3000) {
        WarnMsgTo(QStringLiteral("年份错误!请检查!"));
        Abort();
    }
    const int m = ds.fieldByName(QStringLiteral("JSMonth")).asInteger();
    if (m <= 0 || m >= 13) {
        WarnMsgTo(QStringLiteral("月份错误!请检查!"));
        Abort();
    }
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // The key is given once and must then stay, as the sheet rows and locate() find the line by
    // it. Without a generator in the environment a Qt UUID in upper case is used.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper());
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("年份"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("月份"));
    RequireFieldAs(proj, QStringLiteral("项目名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("材料名称"));
    // Caps the level at the user's own: level 5 entered by a user of level 3 is stored as 3, while
    // lower levels are kept. A higher level could hide the line from this user under the filter in
    // PlanCondition.
    if (Field* level = ds.findField(QStringLiteral("DataLevel")); level && level->asInteger() > g.UserDataLevel)
        level->setAsInteger(g.UserDataLevel);
    const bool audited = ds.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    const QString name = materials::FieldText(ds, "SName");
    const QString type = materials::FieldText(ds, "theType");
    // The refusal functions return the message text, and an empty text means the line is accepted.
    const auto refuse = [this](const QString& refusal) {
        if (refusal.isEmpty()) return;
        WarnMsgTo(refusal);
        Abort();
    };
    // The price test covers audited lines on every tab but the first, and only while chkkzj is
    // off. The planned price must be filled in before it is compared with cgxj.
    if (TabIndex > 0 && audited && !g.chkkzj) {
        RequireFieldAs(ds.fieldByName(QStringLiteral("jhj")), QStringLiteral("计划单价"));
        refuse(ControlPriceRefusal(name, type, materials::FieldNumber(ds, "jhj"), materials::FieldNumber(ds, "cgxj")));
    }
    // Replaces a request mark such as "申请审核", so the chkReqAudi filter no longer finds the line.
    if (audited) ds.fieldByName(QStringLiteral("ReqAudi")).setAsString(QStringLiteral("已审核"));
    // The quantity test applies to tabs 0 to 2; a line whose zjxyl is zero passes without it.
    if (TabIndex < 3 && materials::FieldNumber(ds, "zjxyl") != 0)
        refuse(ControlQuantityRefusal(name, type, materials::FieldNumber(ds, "xyl"), materials::FieldNumber(ds, "kzl"),
                                      materials::FieldNumber(ds, "HaveTotal")));
    Field& cllb = ds.fieldByName(QStringLiteral("cllb"));
    // A line without a class takes that of the open tab; without it PlanCondition would not find
    // the line again.
    if (cllb.asString().isEmpty()) cllb.setAsString(Tab().category);
}

// Tabs 0 to 3 are tested for repeated materials. Tab 4 gets the class totals, which include their
// own test for repeats, but only if ChkFLCL is on.
void TFrmMaterialPlan::CheckBeforeSave() {
    TFrmAncestorExCellRow::CheckBeforeSave();
    if (TabIndex <= 3) CheckDuplicates(CdsMaster);
    else if (Session().ChkFLCL) CheckClassTotals(CdsMaster);
}

void TFrmMaterialPlan::CheckDuplicates(ClientDataSet& ds) const {
    if (!ds.active()) return;
    std::map<QString, int> seen;
    const auto at = ds.bookmark();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
        // Counts in upper case, so "a01" and "A01" are the same material. The second occurrence is
        // reported; lines without an ID share the empty key and count as repeats too.
        if (++seen[materials::FieldText(ds, "MaterialID").toUpper()] < 2) continue;
        const QString msg = QLatin1Char('[') + materials::FieldText(ds, "SName") + QLatin1Char(' ') + materials::FieldText(ds, "theType") +
                            QStringLiteral(" 0] 材料数据重复!请检查!");
        // Display must be switched on again before the exception leaves the loop. The cursor then
        // stays on the repeated line, since the bookmark is not restored.
        ds.enableControls();
        WarnMsgTo(msg);
        Abort();
    }
    ds.gotoBookmark(at);
    ds.enableControls();
}

void TFrmMaterialPlan::CheckClassTotals(ClientDataSet& ds) const {
    if (!ds.active()) return;
    // Sorting puts equal materials next to each other, which the repeat test below needs as it
    // compares neighbours only. The order stays set on the dataset afterwards.
    ds.setIndexFieldNames(QStringLiteral("MaterialID"));
    struct Class {
        QString name;
        double kzl = 0, rkl = 0;
    };
    // Two lookups keyed by upper-case ID: from an entry to its class, and from a class to its name
    // and limits.
    std::map<QString, QString> parentOf;
    std::map<QString, Class> classes;
    if (ClassList.active()) {
        // Walking the list moves its cursor, which this const method may not do on a member
        // without the cast.
        auto& list = const_cast<ClientDataSet&>(ClassList);
        for (list.first(); !list.eof(); list.next()) {
            const QString id = materials::FieldText(list, "Materialid");
            parentOf[id.toUpper()] = materials::FieldText(list, "parentid");
            classes[id.toUpper()] = {materials::FieldText(list, "sName"), materials::FieldNumber(list, "kzl"),
                                     materials::FieldNumber(list, "rkl")};
        }
    }
    QString previousClass, previousId;
    bool first = true;
    double sum = 0;
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString id = materials::FieldText(ds, "MaterialID");
        const QString what = QLatin1Char('[') + materials::FieldText(ds, "SName") + QLatin1Char(' ') + materials::FieldText(ds, "theType") +
                             QLatin1Char(' ');
        const auto parent = parentOf.find(id.toUpper());
        // A material missing from the class list gets an empty class name.
        const QString cls = parent == parentOf.end() ? QString() : parent->second;
        // The sum restarts whenever the class changes, so it is the class total only while the
        // lines of a class stand together in MaterialID order.
        if (first || cls.compare(previousClass, Qt::CaseInsensitive) != 0) sum = materials::FieldNumber(ds, "xyl");
        else sum += materials::FieldNumber(ds, "xyl");
        if (!first && id.compare(previousId, Qt::CaseInsensitive) == 0) {
            ds.enableControls();
            WarnMsgTo(what + GeneralNumber(sum) + QStringLiteral("] 材料数据重复!请检查!"));
            Abort();
        }
        const auto c = classes.find(cls.toUpper());
        // What remains is kzl minus rkl, and reaching it exactly is allowed. With kzl 100 and rkl
        // 30, lines of 40 and 30 pass; lines of 40 and 35 sum to 75 and the second one is refused.
        // A class without an entry has no limit.
        if (c != classes.end() && c->second.kzl - c->second.rkl < sum) {
            ds.enableControls();
            WarnMsgTo(what + GeneralNumber(sum) + QStringLiteral("] 材料需用量超过总控制剩余量[") + c->second.name + QLatin1Char(' ') +
                      GeneralNumber(c->second.kzl - c->second.rkl) + QStringLiteral("]!请检查!"));
            Abort();
        }
        previousClass = cls;
        previousId = id;
        first = false;
    }
    ds.enableControls();
}

void TFrmMaterialPlan::AfterPickMaterial(int& row) {
    TFrmAncestorExCellRow::AfterPickMaterial(row);
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial"));
    ClientDataSet* picked = w ? w->DataSet() : nullptr;
    // Without a picked record the row keeps what the ancestor wrote.
    if (!picked || !picked->active() || picked->isEmpty()) return;
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int grade = b.NameColumn(QStringLiteral("N_zldj"));
    const double kzl = materials::FieldNumber(*picked, "kzl"), sjl = materials::FieldNumber(*picked, "sjl"),
                 cgxj = materials::FieldNumber(*picked, "cgxj");
    // The named column is only the first of three: kzl and sjl go into the two cells to its right,
    // so a template must keep these columns side by side. A template without N_zldj skips all
    // three.
    if (grade > 0) {
        ga.setCellString(grade, row, b.ActiveSheet, materials::FieldText(*picked, "zldj"));
        ga.setCellDouble(grade + 1, row, b.ActiveSheet, kzl);
        ga.setCellDouble(grade + 2, row, b.ActiveSheet, sjl);
    }
    b.SetColumnCell(QStringLiteral("N_jhj"), GeneralNumber(cgxj), 0, row);
    // The proposed quantity is what is left of the control quantity: kzl 100 and sjl 60 give 40.
    b.SetColumnCell(QStringLiteral("N_zjxyl"), kzl - sjl, 1, row);
    // Written only if the bound template has this column.
    if (b.NameColumn(QStringLiteral("N_cgxj")) > 0) b.SetColumnCell(QStringLiteral("N_cgxj"), cgxj, 1, row);
}

void TFrmMaterialPlan::AfterBindTemplate() {
    TFrmAncestorExCellRow::AfterBindTemplate();
    // Another template brings its own audit column, so it has to be hidden again after each
    // binding.
    hideAuditColumn();
}

void TFrmMaterialPlan::hideAuditColumn() {
    // Users with the audit right keep the column visible. For the others it is only hidden, so the
    // cells can still be read for the shading.
    if (CanAudit) return;
    const int col = Sheet().NameColumn(QStringLiteral("N_IsAudi"));
    if (col > 0) Sheet().CellEx().hideCols(col, col);
}

void TFrmMaterialPlan::AfterSave() {
    TFrmAncestorExCellRow::AfterSave();
    // Lines may have been audited with this save, so the shading is brought up to date.
    ShadeAuditedRows();
}

void TFrmMaterialPlan::BtnReAudiClick() {
    // The right is tested before the row is even looked at, so a user without it gets the message
    // wherever the cursor stands.
    if (!CanReAudit) {
        WarnMsgTo(QStringLiteral("您没有反审核权限！"));
        Abort();
    }
    SheetBinder& b = Sheet();
    const int row = b.CellEx().currentRow();
    b.LocateRecordEnd();
    if (!inRecordArea(b, row)) return;
    // The sheet row is matched to its record by key, not by position. The locate must succeed,
    // because edit() changes whatever record is current.
    const QString key = b.RowKey(row);
    if (key.isEmpty() || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    // A line that is not audited is left alone without a message.
    if (!CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
    CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
    // Posting runs PlanLineBeforePost. IsAudi is already false by then, so the price test does not
    // apply, but the other tests do and can still refuse the line.
    CdsMaster.post();
    // The success message appears only once the update has been applied. The sheet is not redrawn
    // here, so the row keeps its shading until the user refreshes.
    if (!ApplyMasterUpdates()) return;
    WarnMsgTo(QStringLiteral("反审成功！请手动刷新数据！"));
}

void TFrmMaterialPlan::CellExChangeCell(int col, int row) { TFrmAncestorExCellRow::CellExChangeCell(col, row); }

void TFrmMaterialPlan::SheetDblClick(int row) {
    SheetBinder& b = Sheet();
    // Updates the end of the record area first, so a double click on a recently added row is
    // judged correctly.
    b.LocateRecordEnd();
    if (!inRecordArea(b, row)) return;
    // The ID is taken from the sheet's cell, so it is the material shown in the row, including one
    // not saved yet.
    const QString id = b.GetColumnCellText(QStringLiteral("N_MaterialID"), row);
    if (OpenValuation) OpenValuation(id);
}

}  // namespace veltrane::materials
