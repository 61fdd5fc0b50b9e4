/*
 * Runs the sheet in which material control targets are queried, edited, audited, imported and
 * saved, one class tab at a time. A query turns the boxes and the active tab into SQL, loads
 * CdsMaster and draws and colours its rows; an edited row passes BeforePost, and an apply passes
 * CheckedServer before it reaches the real server. ActiveTab and Levels belong together, since
 * queries, post rules and audits read both. Deleting is raised during saves that must skip the
 * repeated code check. FormCreate has to run before any of this, as it connects the datasets and
 * puts CheckedServer in place.
 */
#include "targets/classctl.h"

#include "common/opensql.h"
#include "common/sheet_helpers.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/remoteserver.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/os/gbk.h"

namespace veltrane::costcontrol {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;

namespace {

constexpr QRgb kOverBudgetColor = 0xFFFF0000;  // RGB(255, 0, 0)
constexpr QRgb kReviewedColor = 0xFFDEECED;    // RGB(222, 236, 237)

// An empty or unknown field name reads as false, so callers can pass an audit level name without
// testing whether the tab has that level.
bool flag(const ClientDataSet& ds, const QString& field) {
    const Field* f = field.isEmpty() ? nullptr : ds.findField(field);
    return f && f->asBoolean();
}
// The counterpart of flag: with an empty or unknown field name nothing is written and no error is
// raised.
void setFlag(ClientDataSet& ds, const QString& field, bool on) {
    if (Field* f = field.isEmpty() ? nullptr : ds.findField(field)) f->setAsBoolean(on);
}
// A price field as the rules see it: "" when empty (a sheet cell left empty reads as 0).
QString price(const ClientDataSet& ds, const char* field) {
    // A missing field, a null and a 0 all come back as "", so the post rules see one single form
    // of "no price"; a price such as 12.5 comes back as its text.
    const Field* f = ds.findField(QString::fromLatin1(field));
    return !f || f->isNull() || f->asFloat() == 0 ? QString() : f->asString();
}

// Raises a flag for the life of a block and lowers it on the way out, also when an exception
// leaves the block. It lowers to false and not to the earlier value, so two scopes on the same
// flag must not be nested.
struct Scope {
    bool& flag;
    explicit Scope(bool& f) : flag(f) { flag = true; }
    ~Scope() { flag = false; }
};

}  // namespace

// The dataset's server with the unique-code check before every apply.
class TFrmMaterialCtlTargetEx::CheckedServer : public dataset::RemoteServer {
public:
    // Both requests are forwarded to inner, which is null until FormCreate fills it, so this
    // server must not be given to a dataset earlier.
    explicit CheckedServer(TFrmMaterialCtlTargetEx& w) : w_(w) {}
    dataset::RemoteServer* inner = nullptr;
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override { return inner->getRecords(r); }
    dataset::ApplyUpdatesReply applyUpdates(const QString& provider, const QByteArray& delta, int maxErrors) override {
        // The check runs before the delta is passed on, so a repeated code aborts the save with
        // nothing sent. It applies just to IsAZ sessions, and Deleting switches it off for deletes
        // and re-audits.
        if (!w_.Deleting && w_.Session().IsAZ) w_.CheckUniqueCodes();
        return inner->applyUpdates(provider, delta, maxErrors);
    }

private:
    TFrmMaterialCtlTargetEx& w_;
};

TFrmMaterialCtlTargetEx::TFrmMaterialCtlTargetEx(const framework::AncestorEnvironment& env)
    : TFrmAncestorExCellRow(env), checked_(std::make_unique<CheckedServer>(*this)) {
    // A template from the run descriptor serves for the start; without one the first tab's is
    // taken. CurrentTemplate remembers what is loaded, so that btnQryExClick can tell when a tab
    // needs another.
    CurrentTemplate = os::fromGbk(RunDescriptor().CellFileName);
    if (CurrentTemplate.isEmpty()) CurrentTemplate = ClassTabs().front().templateFile;
    SetUpSheet(*this, CdsMaster, QStringLiteral("材料控制指标"), QStringLiteral("FrmMaterialCtlTargetEx"), CurrentTemplate);
    framework::NumberRows(CdsMaster, QStringLiteral("RecNO"), framework::RowNumbering::Record);
    ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "EdtMaterialName", "EdtType", "btnQryEx"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("名称/编号"));
    c.setCaption(QStringLiteral("EdtType"), QStringLiteral("规格"));
    const QString q = QStringLiteral("pnlQuery");
    // the first entry is empty: no class chosen
    // the class, the sort and its direction are fixed choices (tag 99: no history)
    ControlState& cls = c.add(QStringLiteral("cbxCllb"), ControlKind::Combo, q, QStringLiteral("类别"));
    cls.items = {QString(),
                 QStringLiteral("甲控材料"),
                 QStringLiteral("甲供材料"),
                 QStringLiteral("大宗控价"),
                 QStringLiteral("招标定价"),
                 QStringLiteral("零星控价"),
                 QStringLiteral("分类材料"),
                 QStringLiteral("辅材")};
    cls.tag = 99;
    c.add(QStringLiteral("edtMlmc"), ControlKind::Edit, q, QStringLiteral("材料类别"));
    // Holds the code that belongs to the name in edtMlmc. It stays hidden and is filled by the
    // directory pick; N4Click writes both into the rows.
    c.add(QStringLiteral("edtMlbh"), ControlKind::Edit, q).visible = false;
    ControlState& dir = c.add(QStringLiteral("btnDir"), ControlKind::Button, q, QStringLiteral(".."));
    dir.onClick = [this] {
        // Without a pick service, or when the user cancels, both boxes keep their text. The values
        // come back in the order the fields are asked for: 0 is the code, 1 the name.
        if (!Env.pick) return;
        const auto picked = Env.pick(QStringLiteral("TFrmResInput"), {QStringLiteral("MaterialID"), QStringLiteral("SName")});
        if (!picked) return;
        Controls.setText(QStringLiteral("edtMlbh"), picked->value(0));
        Controls.setText(QStringLiteral("edtMlmc"), picked->value(1));
    };
    ControlState& sort = c.add(QStringLiteral("cbxSort"), ControlKind::Combo, q, QStringLiteral("排序"));
    // These captions are also the keys of sortFields in QueryWhere, so the texts must agree in
    // both places. "无" has no key there and therefore gives the default order.
    sort.items = {QStringLiteral("无"),     QStringLiteral("编号"),   QStringLiteral("名称"),
                  QStringLiteral("控制量"), QStringLiteral("控制价"), QStringLiteral("控制额")};
    sort.text = QStringLiteral("无");
    sort.tag = 99;
    ControlState& dirn = c.add(QStringLiteral("cbxDirection"), ControlKind::Combo, q);
    dirn.items = {QStringLiteral("升序"), QStringLiteral("降序")};
    dirn.text = QStringLiteral("升序");
    dirn.tag = 99;
    c.add(QStringLiteral("chkNameDup"), ControlKind::Check, q, QStringLiteral("名称重复材料"));
    c.add(QStringLiteral("chkCodeDup"), ControlKind::Check, q, QStringLiteral("编号重复材料"));
    c.add(QStringLiteral("chkReq"), ControlKind::Check, q, QStringLiteral("申请审核材料"));
    // Starts hidden; TabChange shows it for tab 6, where BtnDelClick reads it.
    c.add(QStringLiteral("chkDelAll"), ControlKind::Check, q, QStringLiteral("全删除")).visible = false;
    c.add(QStringLiteral("chkKzj"), ControlKind::Check, q, QStringLiteral("是否控制价格")).enabled = false;
    ControlState& sync = c.add(QStringLiteral("btnSync"), ControlKind::Button, q, QStringLiteral("同步/检查"));
    sync.onClick = [this] { RenumberClick(); };
    ShowValuation = [this](const QString& text, int page) { Ctx().Opener().showValuationImport(text, page); };
    // The menu items below call RunAction through this form at click time, so a function assigned
    // later takes effect for them too.
    RunAction = [this](const QString& action) { Ctx().Opener().run(action); };
    // the tool bar's "导入数据" imports from a spreadsheet
    c.setCaption(QStringLiteral("TB_Redo"), QStringLiteral("导入数据"));
    // the query button drops down the checks, the material totals, the cost budget and the directory setting
    c.add(QStringLiteral("pmQry"), ControlKind::Menu, QString());
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        c.add(QString::fromLatin1(name), ControlKind::MenuItem, QStringLiteral("pmQry"), QString::fromUtf8(caption)).onClick = std::move(
            fn);
    };
    // Does the same as btnSync. TabChange hides that button away from tab 0 but leaves this menu
    // item alone.
    item("NSyncCheck", "同步检查", [this] { RenumberClick(); });
    item("NMaterialTotal", "材料总表", [this] { RunAction(QStringLiteral("ActionCLZBAZ")); });
    item("NCostBudget", "成本预算清单", [this] { RunAction(QStringLiteral("ActDRQYDE")); });
    item("N4", "设置目录", [this] { N4Click(); });
    c[QStringLiteral("btnQryEx")].popupMenu = QStringLiteral("pmQry");
    // the sheet's own menu merges the current row's material
    c.add(QStringLiteral("pmDelDetail"), ControlKind::Menu, QString());
    c.add(QStringLiteral("mniN1"), ControlKind::MenuItem, QStringLiteral("pmDelDetail"), QStringLiteral("合并材料")).onClick = [this] {
        MergeMaterialClick();
    };
    // Looked up with find, so that a menu item that does not exist is passed over.
    for (const char* name : {"NAudi2", "NAudi3", "NRAudi2", "NRAudi3"})
        if (ControlState* s = c.find(QString::fromLatin1(name))) s->visible = true;
}

// Defined here and not in the class, because the unique_ptr member can destroy CheckedServer just
// where that type is complete.
TFrmMaterialCtlTargetEx::~TFrmMaterialCtlTargetEx() = default;

// These three read the sheet's own run variables. Without them each gives an empty text, so Val1
// does not match "001" and SqlVar adds nothing to the query.
QString TFrmMaterialCtlTargetEx::TheType() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->TheType) : QString(); }
QString TFrmMaterialCtlTargetEx::Val1() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->Val1) : QString(); }
QString TFrmMaterialCtlTargetEx::SqlVar() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->SqlVar) : QString(); }

void TFrmMaterialCtlTargetEx::FormCreate() {
    Connect(*this, CdsMaster, "RODSOper", "DSP_CostPlanDetail");
    // The order matters: Connect comes first, then its server is kept as inner, and then
    // CheckedServer takes its place in the dataset. With no server the dataset stays as it is,
    // since CheckedServer would have nothing to forward to.
    checked_->inner = CdsMaster.remoteServer();
    if (checked_->inner) CdsMaster.setRemoteServer(checked_.get());
    Connect(*this, CDSlj, "RODSOper", "DSP_PickData");
    const core::TGVar& g = Session();
    g.CostKind.clear();
    ChkKzj = g.chkkzj;
    TFrmAncestorExCellRow::FormCreate();
    OwnComID = GetComID();
    OwnProjID = GetProjID();
    // Tab names for the audit flags differ by tab, so Levels is set here for the starting tab and
    // again on each TabChange.
    Levels = AuditFieldsOf(ActiveTab);
    Sheet().AuditFieldNames[0] = Levels.level1;
    Controls.setChecked(QStringLiteral("chkKzj"), !ChkKzj);
    Controls.setVisible(QStringLiteral("btnSync"), true);
    // Assigned after the ancestor's FormCreate, so this handler is the one in force when rows are
    // posted.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { BeforePost(ds); };
    LoadComboHistory();
    // The first query waits for the user's OK; otherwise the sheet opens without loading rows.
    if (core::DllMyMsgBoxEx(Owner, 7, 1) == core::IDOK) btnQryExClick();
}

void TFrmMaterialCtlTargetEx::TabChange(int tab) {
    // An index outside the tab list is ignored, which keeps ActiveTab valid for the ClassTabs().at
    // calls elsewhere.
    if (tab < 0 || tab >= static_cast<int>(ClassTabs().size())) return;
    ActiveTab = tab;
    // Has to be done before the query below, which hides and colours columns by these names.
    Levels = AuditFieldsOf(tab);
    Sheet().AuditFieldNames[0] = Levels.level1;
    Controls.setVisible(QStringLiteral("chkDelAll"), tab == 6);
    // Unticked on each change, so that a tick made on tab 6 cannot still be set when the user
    // comes back to it.
    Controls.setChecked(QStringLiteral("chkDelAll"), false);
    Controls.setVisible(QStringLiteral("btnSync"), tab == 0);
    btnQryExClick();
    if (TabsChanged) TabsChanged();
}

// Builds everything after the table name, from "where" to "order by". An empty box adds no
// condition. The project must match exactly, while name, spec, class and directory are matched
// with like.
QString TFrmMaterialCtlTargetEx::QueryWhere() const {
    QString w = QStringLiteral(" where ") + Session().GetComFilter();
    const QString proj = Controls.text(QStringLiteral("edtProjID")).trimmed();
    if (!proj.isEmpty()) w += QStringLiteral(" and projid = ") + QuotedStr(proj);
    const QString name = Controls.text(QStringLiteral("EdtMaterialName")).trimmed();
    // One box searches three ways: by material code, by name, and by what dbo.getpy makes of the
    // name. The brackets keep the "or" parts from loosening the company and project filter.
    if (!name.isEmpty())
        w += QStringLiteral(" and (materialid like  ") + QuotedLike(name) + QStringLiteral(" or sName Like ") + QuotedLike(name) +
             QStringLiteral(" or dbo.getpy(sName) like ") + QuotedLike(name) + QStringLiteral(" )");
    const QString spec = Controls.text(QStringLiteral("EdtType")).trimmed();
    if (!spec.isEmpty()) w += QStringLiteral(" and TheType Like ") + QuotedLike(spec);
    const QString cls = Controls.text(QStringLiteral("cbxCllb")).trimmed();
    if (!cls.isEmpty()) w += QStringLiteral(" and  (cllb  Like ") + QuotedLike(cls) + QStringLiteral(" )");
    const QString dir = Controls.text(QStringLiteral("edtMlmc")).trimmed();
    if (!dir.isEmpty()) w += QStringLiteral(" and  (mlmc  Like ") + QuotedLike(dir) + QStringLiteral(" )");
    if (Controls.checked(QStringLiteral("chkReq"))) w += QStringLiteral(" and  (ReqAudi='申请审核')");
    // The tab's condition and SqlVar are joined on as they are, so a text that is not empty must
    // bring its own leading "and".
    w += ClassTabs().at(static_cast<size_t>(ActiveTab)).condition;
    w += SqlVar();
    // Maps the sort captions to columns. "控制价" with "降序" gives " order by comid,projid, kzj Desc";
    // company and project lead in each case, so the chosen sort works within a project.
    static const std::map<QString, QString> sortFields = {{QStringLiteral("编号"), QStringLiteral("MaterialID")},
                                                          {QStringLiteral("名称"), QStringLiteral("sName")},
                                                          {QStringLiteral("控制量"), QStringLiteral("kzl")},
                                                          {QStringLiteral("控制价"), QStringLiteral("kzj")},
                                                          {QStringLiteral("控制额"), QStringLiteral("kze")}};
    auto it = sortFields.find(Controls.text(QStringLiteral("cbxSort")));
    // No sort chosen: tab 0 groups by mlbh before the name, the other tabs go straight to the
    // name. The direction box has no effect here.
    if (it == sortFields.end())
        w += ActiveTab == 0 ? QStringLiteral(" order by comid,projid,mlbh,sName ") : QStringLiteral(" order by comid,projid,sName ");
    else
        w += QStringLiteral(" order by comid,projid, ") + it->second +
             (Controls.text(QStringLiteral("cbxDirection")) == QStringLiteral("降序") ? QStringLiteral(" Desc") : QString());
    return w;
}

void TFrmMaterialCtlTargetEx::btnQryExClick() {
    const QString tabTemplate = ClassTabs().at(static_cast<size_t>(ActiveTab)).templateFile;
    // Reloaded just when the tab uses another file. BindTemplate must follow, because column
    // positions are looked up by name in the template that is loaded.
    if (tabTemplate != CurrentTemplate) {
        SetTemplateFile(tabTemplate);
        BindTemplate();
        CurrentTemplate = tabTemplate;
    }
    // without the audit right the audit columns of the tab are not shown
    if (!CanAudit) {
        framework::SheetBinder& sheet = Sheet();
        // Comes after the template switch, since the new template brings its own columns. A level
        // without a column is skipped, as NameColumn then gives no positive number.
        for (const QString& level : {Levels.level1, Levels.level2, Levels.level3})
            if (const int col = sheet.NameColumn(QStringLiteral("N_") + level); col > 0) sheet.CellEx().hideCols(col, col);
    }
    // Runs in each case; the two repeat checks below load their own result over it when ticked.
    OpenSql(CdsMaster, TableWhereSql(QStringLiteral("Ctl0011"), QueryWhere()));
    // Joins the table with itself: b holds the rows of the same company and project with costid
    // '002', and a is a row with the same name. Each check adds what else must agree or differ.
    // The name, spec and class boxes do not narrow these searches.
    const QString head = QStringLiteral("SELECT a.* FROM Ctl0011 a,(SELECT *  FROM Ctl0011 where ComID=") + QuotedStr(GetComID()) +
                         QStringLiteral(" and ProjID=") + QuotedStr(GetProjID()) + QStringLiteral(" and costid='002') b where a.ComID=") +
                         QuotedStr(GetComID()) + QStringLiteral(" and a.ProjID=") + QuotedStr(GetProjID()) +
                         QStringLiteral("   and a.sname=b.sname ");
    // Lists rows whose name, spec and unit all occur again under another code or another aid. The
    // isnull calls let an empty spec match a null one, which a plain comparison would miss.
    if (Controls.checked(QStringLiteral("chkNameDup")))
        OpenSql(
            CdsMaster,
            head + QStringLiteral("and isnull(a.TheType,'')=isnull(b.TheType,'') and isnull(a.TheUnit,'')=isnull(b.TheUnit,'') and "
                                  "(a.materialid<>b.materialid or a.aid<>b.aid)  and a.costid='002'  order by a.projid,a.sName,a.TheType"));
    // Lists rows that share both name and code with another aid. With both checks ticked this one
    // runs last, so its rows are the ones shown.
    if (Controls.checked(QStringLiteral("chkCodeDup")))
        OpenSql(CdsMaster,
                head + QStringLiteral(
                           "and a.aid<>b.aid and a.materialid=b.materialid  and a.costid='002'  order by a.projid,a.sName,a.TheType"));
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    // LastRecordRow is brought up to date here, after the rows are laid out; the range below and
    // colourRows depend on it.
    b.LocateRecordEnd();
    // Needs the column and at least one row under FieldRow; an empty result would otherwise give a
    // range that ends above its start.
    if (const int col = b.NameColumn(QStringLiteral("N_jdxz")); col > 0 && b.LastRecordRow > b.FieldRow)
        b.SetRangeInputKind(col, b.FieldRow + 1, col, b.LastRecordRow, sheet::kInputAny);
    const QString projName = Controls.text(QStringLiteral("edtProjName"));
    b.SetNamedCell(QStringLiteral("M_ProjName"), projName.isEmpty() ? Session().ProjName : projName);
    colourRows();
    SaveComboHistory();
}

// Paints the rows after a query. A colour of -1 means the row is left as it is.
void TFrmMaterialCtlTargetEx::colourRows() {
    framework::SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int total = b.NameColumn(QStringLiteral("N_TotalMoney"));
    const int level1 = b.NameColumn(QStringLiteral("N_") + Levels.level1);
    const int red = ga.findColorIndex(kOverBudgetColor, 1), reviewed = ga.findColorIndex(kReviewedColor, 1);
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        // The first row without a state ends the list.
        if (b.RowState(r).isEmpty()) break;
        int colour = -1;
        // The cell tested lies one column right of N_TotalMoney. Amounts within 1 of zero are let
        // through: -0.6 passes, while 3 and -3 both count. On tab 0 such a row turns red; on other
        // tabs it stays unpainted even when level 1 is set, because continue skips the branch
        // below.
        if (total > 0 && std::abs(ga.getCellDouble(total + 1, r, b.ActiveSheet)) >= 1) {
            if (ActiveTab == 0) colour = red;
            else continue;
        } else if (level1 > 0 && ga.getCellDouble(level1, r, b.ActiveSheet) == 1) {
            colour = reviewed;
        }
        if (colour < 0) continue;
        // Painting starts at column 4, so the first three columns keep their colour.
        for (int c = 4; c <= b.FieldEndCol; ++c) ga.setCellBackColor(c, r, b.ActiveSheet, colour);
    }
}

// Completes and checks a row before it is posted. The fixed fields are filled first, then the row
// is copied into a ClassTarget, the rules of the tab work on that copy, and the accepted result is
// written back. Any refusal aborts the post.
void TFrmMaterialCtlTargetEx::BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    // Kind "001" is identified by its SubProjID, the other kinds by their material, so just the
    // one that applies is required.
    if (Val1() == QLatin1String("001")) RequireFieldAs(ds.fieldByName(QStringLiteral("SubProjID")), QStringLiteral("分部分项"));
    else RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("材料"));
    ds.fieldByName(QStringLiteral("CostID")).setAsString(Val1());
    ds.fieldByName(QStringLiteral("JStype")).setAsString(TheType());
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    // Given once and then kept: merging and re-auditing find the row again by MachID.
    if (mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    ClassTarget t;
    t.sName = core::FieldText(ds, QStringLiteral("sName"));
    t.theType = core::FieldText(ds, QStringLiteral("TheType"));
    t.cllb = core::FieldText(ds, QStringLiteral("cllb"));
    t.mlmc = core::FieldText(ds, QStringLiteral("mlmc"));
    t.jdxz = core::FieldText(ds, QStringLiteral("jdxz"));
    t.useAddr = core::FieldText(ds, QStringLiteral("UseAddr"));
    t.reqAudi = core::FieldText(ds, QStringLiteral("ReqAudi"));
    t.qyxj = price(ds, "qyxj");
    t.cgxj = price(ds, "cgxj");
    t.kzj = price(ds, "kzj");
    t.yzrj = price(ds, "yzrj");
    // The level flags are read under the tab's own field names, so the rules can work with level 1
    // to 3 without knowing the columns.
    t.level1 = flag(ds, Levels.level1);
    t.level2 = flag(ds, Levels.level2);
    t.level3 = flag(ds, Levels.level3);
    t.isAudi = flag(ds, QStringLiteral("IsAudi"));
    t.isAudi2 = flag(ds, QStringLiteral("IsAudi2"));
    t.isJK = flag(ds, QStringLiteral("IsJK"));
    t.dataLevel = ds.fieldByName(QStringLiteral("DataLevel")).asInteger();
    // The rules may change t as well as refuse it. Since they see just the copy, a refusal leaves
    // none of their changes in the dataset.
    const PostRefusal r = ApplyClassPostRules(ActiveTab, t, ChkKzj, Session().UserDataLevel);
    // A missing required field is reported first; the general message is looked at only when no
    // label was given.
    if (!r.requiredLabel.isEmpty()) {
        WarnMessageBox(QStringLiteral("系统提示：[") + r.requiredLabel + QStringLiteral("] 不能为空，请检查并且输入！"));
        Abort();
    }
    if (!r.message.isEmpty()) {
        WarnMsgTo(r.message);
        Abort();
    }
    // These fields, the two flags and DataLevel are what goes back to the row. A rule that changes
    // another member of t needs a line here as well.
    ds.fieldByName(QStringLiteral("cllb")).setAsString(t.cllb);
    ds.fieldByName(QStringLiteral("jdxz")).setAsString(t.jdxz);
    ds.fieldByName(QStringLiteral("UseAddr")).setAsString(t.useAddr);
    ds.fieldByName(QStringLiteral("ReqAudi")).setAsString(t.reqAudi);
    // The flags are raised here and not lowered: a false in t leaves the field as it was.
    if (t.isJK) setFlag(ds, QStringLiteral("IsJK"), true);
    if (t.isAudi) setFlag(ds, QStringLiteral("IsAudi"), true);
    Field& level = ds.fieldByName(QStringLiteral("DataLevel"));
    // A null DataLevel stays null, and an unchanged one is not written again.
    if (!level.isNull() && level.asInteger() != t.dataLevel) level.setAsInteger(t.dataLevel);
    ds.fieldByName(QStringLiteral("IsKZ")).setAsBoolean(true);
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
}

// Looks for a material code that occurs more than once among the shown rows and aborts when it
// finds one. CheckedServer calls it before an apply.
void TFrmMaterialCtlTargetEx::CheckUniqueCodes() {
    ProgressScope progress(Env);
    const Field* code = CdsMaster.findField(QStringLiteral("MaterialID"));
    const Field* name = CdsMaster.findField(QStringLiteral("sName"));
    // Without both columns there is nothing to compare or name, so the save goes on.
    if (!code || !name) return;
    QStringList codes;
    // One entry for each row, empty codes included, so that a position in codes is also the row
    // number used for the message.
    for (int r = 0; r < CdsMaster.rowsShown(); ++r) codes << CdsMaster.textAt(r, code->index());
    const int at = FirstRepeatedCode(codes);
    if (at < 0) return;
    WarnMsgTo(QStringLiteral("【") + codes[at] + CdsMaster.textAt(at, name->index()) + QStringLiteral("】材料编码重复，请检查!"));
    Abort();
}

void TFrmMaterialCtlTargetEx::BtnApplyClick() { TFrmAncestorExCellRow::BtnApplyClick(); }

void TFrmMaterialCtlTargetEx::AfterSave() {
    // A project typed in the box wins over the form's own.
    const QString edit = Controls.text(QStringLiteral("edtProjID")).trimmed();
    Ctx().Server().setCtlTargetDetail(GetComID(), edit.isEmpty() ? GetProjID() : edit);
    // the targets whose code repeats, shown instead when the user wants them
    OpenSql(CDSlj, QStringLiteral("Exec GetQryData ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                       QStringLiteral(",'','','','','','','','','','','',9011011"));
    // The question appears only when the procedure returned rows. On yes they replace the rows of
    // CdsMaster, so the loop below then looks at these and not at the rows just saved.
    if (!CDSlj.isEmpty() && core::DllMyMsgBoxEx(Owner, 101, 1) == core::IDYES) CdsMaster.setData(CDSlj.data());
    QString digit = QStringLiteral("1");
    const Field* req = CdsMaster.findField(QStringLiteral("ReqAudi"));
    // One row waiting for review is enough to turn the digit from "1" to "0". Without the ReqAudi
    // column the loop does not run and it stays "1".
    for (int r = 0; req && r < CdsMaster.rowsShown(); ++r)
        if (CdsMaster.textAt(r, req->index()) == QStringLiteral("申请审核")) digit = QStringLiteral("0");
    const QString tab = ClassTabs().at(static_cast<size_t>(ActiveTab)).caption;
    SendMsgTip(tab, tab, QString(), digit);
}

// Sets or clears level 2 or 3 for all rows in the sheet, not just the current one. It changes
// cells and row states and sends nothing to the server itself.
void TFrmMaterialCtlTargetEx::levelAudit(int level, bool audit) {
    if (audit ? !CanAudit : !CanReAudit) {
        WarnMsgTo(audit ? QStringLiteral("没有审核权限！") : QStringLiteral("没有反审核权限！"));
        Abort();
    }
    const QString field = level == 2 ? Levels.level2 : Levels.level3;
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    const int col = b.NameColumn(QStringLiteral("N_") + field);
    // The template of this tab has no column for the level, so there is nothing to mark.
    if (col <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowState(r).isEmpty()) continue;
        const double v = ga.getCellDouble(col, r, b.ActiveSheet);
        // Rows already in the wanted state are passed over, so they are not marked as edited:
        // auditing takes rows at 0, re-auditing takes rows at 1.
        if (audit ? v != 0 : v != 1) continue;
        b.SetColumnCell(QStringLiteral("N_") + field, audit ? 1 : 0, 1, r);
        // Marks the row as changed; setting the cell alone is a separate step from the row's
        // state.
        b.SetRowState(r, framework::kStateEdit);
        // Auditing locks the cells from column 4 up to the level's own column, and re-auditing
        // opens the same range again.
        b.SetRangeReadOnly(4, r, col, r, audit);
    }
}

void TFrmMaterialCtlTargetEx::NAudi6Click(int level) {
    // Level 1 has its own button handler; the higher levels share levelAudit.
    if (level <= 1) {
        btnAudiClick();
        return;
    }
    levelAudit(level, true);
}

void TFrmMaterialCtlTargetEx::NRAudi6Click(int level) {
    // Level 1 undoes the current row and saves at once, whereas the higher levels go through
    // levelAudit and work on the whole sheet.
    if (level <= 1) {
        BtnReAudiClick();
        return;
    }
    levelAudit(level, false);
}

void TFrmMaterialCtlTargetEx::applyNow() {
    // Turns a failed apply into an abort, so that the success message or the new query after it is
    // not reached.
    if (!ApplyNow(*this, CdsMaster)) Abort();
}

void TFrmMaterialCtlTargetEx::BtnReAudiClick() {
    if (!CanReAudit) {
        WarnMsgTo(QStringLiteral("没有反审核权限！"));
        Abort();
    }
    QString key;
    // Needs a current row that is stored and still found in the dataset; otherwise the click does
    // nothing.
    if (!CurrentStoredRow(Sheet(), &key) || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    // A row with neither IsAudi nor the tab's level 1 set has nothing to take back, so no save is
    // made.
    if (!flag(CdsMaster, QStringLiteral("IsAudi")) && !flag(CdsMaster, Levels.level1)) return;
    CdsMaster.edit();
    // IsAudi is cleared on tab 0 alone, while the three numbered flags below are cleared on each
    // tab, as far as the dataset has them.
    if (ActiveTab == 0) setFlag(CdsMaster, QStringLiteral("IsAudi"), false);
    for (const char* f : {"IsAudi1", "IsAudi2", "IsAudi3"}) setFlag(CdsMaster, QString::fromLatin1(f), false);
    // the row's rules do not run for a re-audit
    auto rules = CdsMaster.beforePost;
    // BeforePost could refuse the row or change its fields. The handler is put back on success and
    // on failure alike; without that, later edits would be posted unchecked.
    CdsMaster.beforePost = nullptr;
    try {
        CdsMaster.post();
    } catch (...) {
        CdsMaster.beforePost = rules;
        throw;
    }
    CdsMaster.beforePost = rules;
    Scope deleting(Deleting);  // no duplicate check for one flag
    applyNow();
    WarnMsgTo(QStringLiteral("反审成功！请手动点击 查询 刷新数据！"));
}

void TFrmMaterialCtlTargetEx::BtnDelClick() {
    // Covers both ways of deleting below, so that their saves are not held up by codes that repeat
    // among the remaining rows.
    Scope deleting(Deleting);
    if (ActiveTab != 6 || !Controls.checked(QStringLiteral("chkDelAll"))) {
        TFrmAncestorExCellRow::BtnDelClick();
        return;
    }
    if (Ask(QStringLiteral("您确认要删除所有数据吗？"), core::BoxButtons::YesNo) != core::IDYES) return;
    auto guard = CdsMaster.beforeDelete;
    // For the mass delete the usual handler is replaced by a test of the delete right alone. It is
    // restored on both ways out.
    CdsMaster.beforeDelete = [this](ClientDataSet&) {
        if (!CanDel) {
            WarnMessageBox(QStringLiteral("警告：您没有删除数据的权限！"));
            Abort();
        }
    };
    try {
        // Walks from the last row to the first. Rows with any of the three audit flags are stepped
        // over and stay; moving up from the first row sets bof and ends the loop.
        for (CdsMaster.last(); !CdsMaster.isEmpty() && !CdsMaster.bof();) {
            if (flag(CdsMaster, QStringLiteral("IsAudi1")) || flag(CdsMaster, QStringLiteral("IsAudi2")) ||
                flag(CdsMaster, QStringLiteral("IsAudi3"))) {
                CdsMaster.prior();
                continue;
            }
            // After a delete the cursor may stand on the row that moved up or on the new last row.
            // Deleting row 3 of 5 leaves it at 3, a row already visited, so it moves to 2.
            // Deleting row 5 of 5 leaves it at 4, which is next anyway. Deleting row 1 ends the
            // loop, as nothing lies above.
            const int before = CdsMaster.recNo();
            CdsMaster.deleteRecord();
            if (before <= 1) break;
            if (CdsMaster.recNo() >= before) CdsMaster.prior();
        }
    } catch (...) {
        CdsMaster.beforeDelete = guard;
        throw;
    }
    CdsMaster.beforeDelete = guard;
    // Saves the deletions before the new query, which loads the rows from the server again.
    applyNow();
    btnQryExClick();
}

void TFrmMaterialCtlTargetEx::BtnImportClick() {
    // The wizard hands back the rows together with the stage and place, which ImportRows writes
    // into each target.
    costcontrol::RunImportWizard(RunImportWizard, Ctx(), 2, Owner, [this](ClientDataSet& rows, const QString& stage, const QString& place) {
        ImportRows(rows, stage, place);
    });
}

void TFrmMaterialCtlTargetEx::ImportRows(ClientDataSet& rows, const QString& stage, const QString& place) {
    if (!rows.active() || rows.isEmpty()) return;
    // every row is checked first: a row without a resource code is named and nothing is imported
    QStringList missing;
    // This pass only reads. A row without a name is not reported, because the second pass skips it
    // too. Row 7 named "X" without a code is listed as "7 X".
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString name = core::FieldText(rows, QStringLiteral("ResName"));
        if (!name.trimmed().isEmpty() && core::FieldText(rows, QStringLiteral("ResID")).trimmed().isEmpty())
            missing << QStringLiteral("%1 %2").arg(rows.recNo()).arg(name);
    }
    if (!missing.isEmpty()) {
        WarnMsgTo(QStringLiteral("以下数据没有资源编号，未导入任何数据：\r\n") + missing.join(QStringLiteral("\r\n")));
        return;
    }
    if (Ask(QStringLiteral("确定开始导入数据?"), core::BoxButtons::YesNo) != core::IDYES) return;
    ProgressScope progress(Env);
    // Locating and appending need an open dataset, so the query is run first if that has not
    // happened yet.
    if (!CdsMaster.active()) btnQryExClick();
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString name = core::FieldText(rows, QStringLiteral("ResName"));
        if (name.trimmed().isEmpty()) continue;
        const QString type = core::FieldText(rows, QStringLiteral("ResType")), unit = core::FieldText(rows, QStringLiteral("ResUnit"));
        // Spec, name and unit together decide whether a target is updated or added. The code is
        // not part of the match, so a matching row takes over the imported code. Two import rows
        // alike in all three end in one target holding the later values, not their sum.
        if (CdsMaster.locate(QStringLiteral("TheType;sName;TheUnit"), {type, name, unit})) CdsMaster.edit();
        else CdsMaster.append();
        const QString id = core::FieldText(rows, QStringLiteral("ResID"));
        const double priceValue = rows.fieldByName(QStringLiteral("ResPrice")).asFloat();
        CdsMaster.fieldByName(QStringLiteral("TheType")).setAsString(type);
        CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(name);
        CdsMaster.fieldByName(QStringLiteral("MaterialID")).setAsString(id);
        CdsMaster.fieldByName(QStringLiteral("ResID")).setAsString(id);
        CdsMaster.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
        // The single imported price fills all six price fields. In the same way the one total
        // fills three quantities and the one amount three money fields; the amount is taken as
        // imported, not worked out from price and quantity.
        for (const char* f : {"Price", "ysj", "kzj", "cgxj", "yzrj", "qyxj"})
            CdsMaster.fieldByName(QString::fromLatin1(f)).setAsFloat(priceValue);
        const double total = rows.fieldByName(QStringLiteral("ResTotal")).asFloat(),
                     money = rows.fieldByName(QStringLiteral("ResMoney")).asFloat();
        for (const char* f : {"Total", "ysl", "kzl"}) CdsMaster.fieldByName(QString::fromLatin1(f)).setAsFloat(total);
        for (const char* f : {"TotalMoney", "yse", "kze"}) CdsMaster.fieldByName(QString::fromLatin1(f)).setAsFloat(money);
        CdsMaster.fieldByName(QStringLiteral("jdid")).setAsString(stage);
        CdsMaster.fieldByName(QStringLiteral("UseAddr")).setAsString(place);
        // Runs BeforePost for the row. If that refuses, the import stops here: rows posted so far
        // remain in CdsMaster, but applyNow is not reached.
        CdsMaster.post();
    }
    applyNow();
    btnQryExClick();
}

void TFrmMaterialCtlTargetEx::N4Click() {
    // The chosen class, directory code and directory name are read once, so every row filled below
    // gets the same three values.
    const QString cls = Controls.text(QStringLiteral("cbxCllb")), code = Controls.text(QStringLiteral("edtMlbh")),
                  name = Controls.text(QStringLiteral("edtMlmc"));
    if (!CdsMaster.active()) return;
    for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) {
        // A row that already has a class keeps it, along with its directory; only rows without one
        // are filled.
        if (!core::FieldText(CdsMaster, QStringLiteral("cllb")).isEmpty()) continue;
        CdsMaster.edit();
        CdsMaster.fieldByName(QStringLiteral("cllb")).setAsString(cls);
        CdsMaster.fieldByName(QStringLiteral("mlbh")).setAsString(code);
        CdsMaster.fieldByName(QStringLiteral("mlmc")).setAsString(name);
        CdsMaster.post();
    }
    applyNow();
    btnQryExClick();
}

void TFrmMaterialCtlTargetEx::MergeMaterialClick() {
    QString key;
    // The menu works on the current stored row; a row that cannot be found by its key is ignored.
    if (!CurrentStoredRow(Sheet(), &key) || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    const QString name = core::FieldText(CdsMaster, QStringLiteral("sName")), type = core::FieldText(CdsMaster, QStringLiteral("TheType"));
    if (Ask(QStringLiteral("您确定要合并材料[") + name + type + QStringLiteral("]吗？"), core::BoxButtons::YesNo) != core::IDYES) return;
    // The values come from the dataset row and not from the sheet's cells, so edits not yet posted
    // there are not used. The last argument, 1, separates this call from RenumberClick, which uses
    // the same procedure. The sheet is not reloaded, so it shows the earlier rows until the next
    // query.
    Ctx().Server().exec(QStringLiteral("Exec BGHBMaterial ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                        QLatin1Char(',') + QuotedStr(core::FieldText(CdsMaster, QStringLiteral("MaterialID"))) + QLatin1Char(',') +
                        QuotedStr(name) + QLatin1Char(',') + QuotedStr(type) + QLatin1Char(',') +
                        QuotedStr(core::FieldText(CdsMaster, QStringLiteral("TheUnit"))) + QStringLiteral(",1"));
    WarnMsgTo(QStringLiteral("合并成功！"));
}

void TFrmMaterialCtlTargetEx::RenumberClick() {
    if (Ask(QStringLiteral("您确定要修正所有材料编号保持同步吗？"), core::BoxButtons::YesNo) != core::IDYES) return;
    // Applies to the whole project: the four places that carry code, name, spec and unit in
    // MergeMaterialClick are sent as blanks, and the last argument is 1121.
    Ctx().Server().exec(QStringLiteral("Exec BGHBMaterial ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                        QStringLiteral(",' ',' ',' ',' ',1121"));
    WarnMsgTo(QStringLiteral("修正所有材料编号成功！"));
}

void TFrmMaterialCtlTargetEx::CellExChangeCell(int col, int row) {
    framework::SheetBinder& b = Sheet();
    // A false result ends the handling of this change, so the reset below is skipped.
    if (!WriteRunningNumber(b, col, row)) return;
    // A change in N_jdxz sets the cell to its right to 0. The position is relative, so a template
    // must keep the dependent column directly beside it.
    if (col == b.NameColumn(QStringLiteral("N_jdxz"))) b.CellEx().setCellDouble(col + 1, row, b.ActiveSheet, 0);
}

void TFrmMaterialCtlTargetEx::RowDblClick(int row) {
    framework::SheetBinder& b = Sheet();
    // Refreshes LastRecordRow, which the range test below needs.
    b.LocateRecordEnd();
    // Heading rows, rows past the end, rows without a key and rows still being inserted do not
    // react to the double click.
    if (row <= b.FieldRow || row > b.LastRecordRow || b.RowKey(row).isEmpty() || b.RowState(row) == framework::kStateInsert) return;
    const QString code = b.GetColumnCellText(QStringLiteral("N_MaterialID"), row);
    if (ShowValuation) ShowValuation(code, 2);
}

bool TFrmMaterialCtlTargetEx::PickMaterial() {
    // the bill item a target serves: name, code, unit and quantity from the name column on
    if (Sheet().PickSubProjIntoColumns()) return true;
    // Reached when the bill item pick did not apply. Tabs 0 and 6 choose from the material
    // directory, the other tabs use the ancestor's pick.
    if (ActiveTab == 0 || ActiveTab == 6) return Sheet().PickDirectoryMaterials();
    return TFrmAncestorExCellRow::PickMaterial();
}

}  // namespace veltrane::costcontrol
