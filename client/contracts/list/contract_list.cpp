/*
 * Builds the paged contract list with its query boxes and tabs, and opens a listed contract or
 * changes its audit flag. Boxes, ticks and tab index flow through QueryCondition into one select
 * on Doc001, which btnQryExClick keeps in LastSql and hands to QueryPage; a tab change and the end
 * of FormCreate take the same path. The session's ContractID is state shared with other windows:
 * moving to or opening a row writes it, and FormActivate reads it back. Audit steps run inside
 * WithAuditEdit, which lends the edit right and then saves. The window class adds the tab bar and
 * forwards its index.
 */
#include "contract_list.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QDate>
#include <QIntValidator>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::contracts {

using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;

namespace {
const QString kQuery = QStringLiteral("pnlQuery");
}  // namespace

// These names become the select list in btnQryExClick. Some are there for code rather than for
// display: ContractID is the key for locate and the session, ProjID feeds the calculated ProjName,
// IsAudi feeds htzt, and AID is the second sort key.
QStringList TFrmContractInfoList::ListFields() {
    return {QStringLiteral("IsAudi"),     QStringLiteral("ContractType"), QStringLiteral("ContractNO"),  QStringLiteral("ContractName"),
            QStringLiteral("CGComName"),  QStringLiteral("SignDate"),     QStringLiteral("TotalMoney"),  QStringLiteral("principal"),
            QStringLiteral("OperaterID"), QStringLiteral("ComID"),        QStringLiteral("AID"),         QStringLiteral("ContractID"),
            QStringLiteral("ProjID"),     QStringLiteral("ProjType"),     QStringLiteral("ContractMode")};
}

// Choices of ComboBox1. QueryCondition puts the chosen text into a like test on ContractType, so
// these strings are matched against stored data and are more than labels.
QStringList TFrmContractInfoList::ContractTypes() {
    return {QStringLiteral("建设施工合同"), QStringLiteral("施工合同收入"), QStringLiteral("项目管理合同"), QStringLiteral("工程分包合同"),
            QStringLiteral("材料采购合同"), QStringLiteral("劳务分包合同"), QStringLiteral("材料租赁合同"), QStringLiteral("设备租赁合同"),
            QStringLiteral("设备安装合同"), QStringLiteral("设备采购合同")};
}

// The order is part of the query: the tab bar adds the tabs in this order and its index becomes
// TabIndex, which QueryCondition tests for 1, 2 and 3. Moving an entry means changing those tests
// too.
QStringList TFrmContractInfoList::Tabs() {
    return {QStringLiteral("全部合同"), QStringLiteral("待审合同"), QStringLiteral("已审合同"), QStringLiteral("施工方案")};
}

// Only describes controls and installs handlers; no query runs here. The first one is started at
// the end of FormCreate, once the project boxes and the date range have their values.
TFrmContractInfoList::TFrmContractInfoList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    Caption = QStringLiteral("建设合同列表");
    KeyFieldName = QStringLiteral("ContractID");
    bbmc = QStringLiteral("合同一览表");  // the printed grid's report name
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("合同列表"));
    auto edit = [&](const char* name, const char* caption) -> ControlState& {
        return c.add(QString::fromLatin1(name), K::Edit, kQuery, QString::fromUtf8(caption));
    };
    edit("edt1", "合同编号");
    c.add(QStringLiteral("edt2"), K::Combo, kQuery, QStringLiteral("公司名称"));
    // This tick and chkProj start on, because QueryCondition ignores edt2 and edt4 while their
    // ticks are off. With chkProj on, the project that FormCreate writes into edt4 already limits
    // the first query.
    c.add(QStringLiteral("chkCom"), K::Check, kQuery, QStringLiteral("公司")).checked = true;
    edit("edt3", "往来单位");
    c.add(QStringLiteral("btnCGCom"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnCGComClick(); };
    edit("edt4", "项目编号");
    edit("edt5", "项目名称");
    c.add(QStringLiteral("chkProj"), K::Check, kQuery, QStringLiteral("项目")).checked = true;
    c.add(QStringLiteral("btnProj"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnProjClick(); };
    edit("edt6", "项目负责人");
    c.add(QStringLiteral("ComboBox1"), K::Combo, kQuery, QStringLiteral("合同类别")).items = ContractTypes();
    c.add(QStringLiteral("chkDate"), K::Check, kQuery, QStringLiteral("日期从"));
    c.add(QStringLiteral("dtFrom"), K::Date, kQuery, QStringLiteral("从"));
    c.add(QStringLiteral("dtTo"), K::Date, kQuery, QStringLiteral("到"));
    c.add(QStringLiteral("chkSort"), K::Check, kQuery, QStringLiteral("日期排序"));
    for (const char* name : {"EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal", "btnQryEx", "BtnClearQryInfo"})
        c.setVisible(QString::fromLatin1(name), true);
    // the bar of contract windows
    c.add(QStringLiteral("pnlButtons"), K::Panel, QString());
    // Caption and action name of each button. The action name is passed unchanged to
    // ExecuteAction, so it must be spelled as the opener knows it, including a prefix such as in
    // DM.actpay.
    const std::pair<const char*, const char*> bar[] = {{"项目管理合同", "actContractProjMgrInfo"},
                                                       {"工程分包合同", "actContractsubcontractInfo"},
                                                       {"建设施工合同", "actContractConstructInfo"},
                                                       {"周材租赁合同", "actContractMaterialTencInfo"},
                                                       {"劳务分包合同", "actcontractworkInfo"},
                                                       {"设备安装合同", "actContractEnquipmentInstall"},
                                                       {"合同收付款", "DM.actpay"},
                                                       {"材料采购合同", "actContractStockInfo"},
                                                       {"设备租赁合同", "actContractEnquipmentInfo"},
                                                       {"合同执行", "actContractExec"}};
    int n = 0;
    for (const auto& [caption, action] : bar) {
        const QString act = QString::fromLatin1(action);
        // Buttons are named from btnBar1 upwards because n is raised before use. The handler
        // captures act by value, since the loop's variables are gone when the click comes, and
        // looks at ExecuteAction only then, so a handler assigned later still takes effect.
        c.add(QStringLiteral("btnBar%1").arg(++n), K::Button, QStringLiteral("pnlButtons"), QString::fromUtf8(caption)).onClick = [this,
                                                                                                                                   act] {
            if (ExecuteAction) ExecuteAction(act);
        };
    }
    c.setCaption(QStringLiteral("BtnReAudi"), QStringLiteral("实施报告印章"));
    c.setVisible(QStringLiteral("btnOK"), false);

    // Default handlers. The opener is fetched through Ctx() at the time of the call, not while the
    // form is being constructed.
    ExecuteAction = [this](const QString& action) { Ctx().Opener().run(action); };
    OpenContract = [this](const QString& type) { Ctx().Opener().openContract(type); };

    // the grid's columns in their order, the contract amounts summed under their column
    GridColumnOrder = {QStringLiteral("RecNO"),      QStringLiteral("IsAudi"),    QStringLiteral("ContractType"),
                       QStringLiteral("ContractNO"), QStringLiteral("ProjName"),  QStringLiteral("ContractName"),
                       QStringLiteral("CGComName"),  QStringLiteral("SignDate"),  QStringLiteral("TotalMoney"),
                       QStringLiteral("htzt"),       QStringLiteral("principal"), QStringLiteral("OperaterID"),
                       QStringLiteral("ComID")};
    GridFooterSums = {QStringLiteral("TotalMoney")};
    GridDisplayFormats = {{QStringLiteral("SignDate"), QStringLiteral("yyyy-mm-dd")},
                          {QStringLiteral("TotalMoney"), QStringLiteral("#,##0.00")}};

    // These three fields are absent from ListFields, so the select never asks for them;
    // ContractInfoCalcFields fills them for each row on the client.
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("ProjName"), dataset::DataType::String, 100);
    CdsMaster.addCalculatedField(QStringLiteral("htzt"), dataset::DataType::String, 10);
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) { ContractInfoCalcFields(ds); };
    // Keeps the session's ContractID on the current row. An empty set is skipped because it has no
    // row to read; clearing the id in that case is left to afterOpen and btnQryExClick.
    CdsMaster.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.isEmpty()) Session().ContractID = ds.fieldByName(QStringLiteral("ContractID")).asString();
    };
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        SetFieldTitles(ds, {{QStringLiteral("RecNO"), QStringLiteral("序号")},
                            {QStringLiteral("IsAudi"), QStringLiteral("审核")},
                            {QStringLiteral("ContractType"), QStringLiteral("合同类型")},
                            {QStringLiteral("ContractNO"), QStringLiteral("合同编号")},
                            {QStringLiteral("ProjName"), QStringLiteral("项目名称")},
                            {QStringLiteral("ContractName"), QStringLiteral("合同名称")},
                            {QStringLiteral("CGComName"), QStringLiteral("往来单位")},
                            {QStringLiteral("SignDate"), QStringLiteral("签订日期")},
                            {QStringLiteral("TotalMoney"), QStringLiteral("合同总价")},
                            {QStringLiteral("htzt"), QStringLiteral("合同状态")},
                            {QStringLiteral("principal"), QStringLiteral("负责人")},
                            {QStringLiteral("OperaterID"), QStringLiteral("录入人")},
                            {QStringLiteral("ComID"), QStringLiteral("公司")}});
        // the category and the mode travel with the row, the grid does not show them
        for (const char* hidden : {"ProjType", "ContractMode"})
            if (Field* f = ds.findField(QString::fromLatin1(hidden))) f->setVisible(false);
        // Without this the session would keep the contract of the previous result, as afterScroll
        // does nothing on an empty set.
        if (ds.isEmpty()) Session().ContractID.clear();
    };
    // The contract windows read the project box while the list is open.
    SetContractListProjectBox(this, [this] { return Controls.text(QStringLiteral("edt4")); });
}

// The registered reader captures this, so it must be gone before the form is. FormDestroy removes
// it as well; doing it here covers a form that is deleted without passing through FormDestroy.
TFrmContractInfoList::~TFrmContractInfoList() { SetContractListProjectBox(this, nullptr); }

// Prepares the Names lookup, fills the default filters, sets the rights on the project and company
// controls, and runs the first query last, since QueryCondition reads what is set here.
void TFrmContractInfoList::FormCreate() {
    UseConnection(Names, QStringLiteral("RODSC"));
    Names.setProviderName(QStringLiteral("DSP_PickData"));
    TFrmAncestorEXRep::FormCreate();
    // Repeated from the constructor so that both values hold whatever the inherited FormCreate
    // left in them.
    Caption = QStringLiteral("建设合同列表");
    KeyFieldName = QStringLiteral("ContractID");
    const core::TGVar& g = Session();
    if (Env.beginProgress) Env.beginProgress();
    // The default range is the whole current year, for example 2024-01-01 to 2024-12-31. It only
    // prepares the boxes: the dates enter the query once chkDate is ticked. Env.now, when set,
    // replaces the clock.
    const QString year = QString::number((Env.now ? Env.now() : core::Now()).date().year());
    Controls.setText(QStringLiteral("dtFrom"), year + QStringLiteral("-01-01"));
    Controls.setText(QStringLiteral("dtTo"), year + QStringLiteral("-12-31"));
    // The limit lies between 77 and 78. At level 77 the project boxes are read-only and the ticks
    // and project button are disabled, which ties the user to the session's project; at 78 all of
    // them are open. BtnClearQryInfoClick uses the same limit and has to change with it.
    const bool lowLevel = g.UserProjLevel < 78;
    for (const char* name : {"edt4", "edt5"}) Controls[QString::fromLatin1(name)].readOnly = lowLevel;
    Controls.setText(QStringLiteral("edt5"), g.ProjName);
    Controls.setText(QStringLiteral("edt4"), g.GetProjID());
    const bool high = g.UserProjLevel > 77;
    Controls.setEnabled(QStringLiteral("chkCom"), high);
    Controls.setEnabled(QStringLiteral("chkProj"), high);
    Controls.setEnabled(QStringLiteral("btnProj"), high);
    // Ends this progress display before the query starts, because btnQryExClick opens a
    // ProgressScope of its own.
    if (Env.endProgress) Env.endProgress();
    btnQryExClick();
}

void TFrmContractInfoList::FormShow() {
    TFrmAncestorEXRep::FormShow();
    LoadCompanyNames();
}

// Fills the company combo through Names, whose connection and provider are set in FormCreate, so
// that has to run before FormShow.
void TFrmContractInfoList::LoadCompanyNames() { Controls[QStringLiteral("edt2")].items = VisibleCompanyNames(Session(), Names); }

void TFrmContractInfoList::FormActivate() {
    TFrmAncestorEXRep::FormActivate();
    // Another window may have changed the session's ContractID while this one was in the
    // background. A copy is taken because locate moves the cursor, and afterScroll writes to the
    // session value. When the row is already current, or nothing is loaded, the cursor stays where
    // it is.
    const QString pending = Session().ContractID;
    if (!pending.isEmpty() && CdsMaster.active() && !CdsMaster.isEmpty() &&
        CdsMaster.fieldByName(QStringLiteral("ContractID")).asString() != pending)
        CdsMaster.locate(QStringLiteral("ContractID"), pending);
}

void TFrmContractInfoList::FormDestroy() {
    TFrmAncestorEXRep::FormDestroy();
    SetContractListProjectBox(this, nullptr);
}

// Numbers rows across pages instead of restarting on each one: with page 3, size 150 and the first
// record, RecNO is (3 - 1) * 150 + 1 = 301. Page and size are held at 1 or more so that a zero or
// negative value cannot push the numbers below the record's own position.
void TFrmContractInfoList::ContractInfoCalcFields(ClientDataSet& ds) {
    const int page = std::max(1, Page());
    const int size = std::max(1, PageSize());
    ds.fieldByName(QStringLiteral("RecNO")).setAsInteger((page - 1) * size + ds.recNo());
    ds.fieldByName(QStringLiteral("htzt"))
        .setAsString(ds.fieldByName(QStringLiteral("IsAudi")).asBoolean() ? QStringLiteral("已审核") : QStringLiteral("未审核"));
    ds.fieldByName(QStringLiteral("ProjName"))
        .setAsString(SessionProjectName(Store(), ds.fieldByName(QStringLiteral("ProjID")).asString()));
}

// Assembles the where clause and, if asked for, the sort order. Empty boxes add nothing. With tab
// 1, chkProj ticked and P01 in edt4, the text gains ProjID like 'P01%' and isnull(IsAudi,0)=0, so
// projects whose id merely begins with P01 are included. The project name in edt5 is for display
// and takes no part.
QString TFrmContractInfoList::QueryCondition() const {
    const core::TGVar& g = Session();
    auto box = [this](const char* name) { return Controls.text(QString::fromLatin1(name)).trimmed(); };
    // 1
    QString w = QStringLiteral(" where ") + g.GetComFilter() + QStringLiteral(" and ContractType <> '班组考评'");
    // Tab 3 shows construction plans alone and the other tabs leave them out, so a plan does not
    // appear under the tab for all contracts. Tab 3 adds no audit test, so it lists plans in
    // either state.
    w += TabIndex == 3 ? QStringLiteral(" and ContractType = '施工组织方案'") : QStringLiteral(" and ContractType <> '施工组织方案'");
    // 2
    if (!box("ComboBox1").isEmpty()) w += QStringLiteral(" and ContractType like ") + QuotedLike(box("ComboBox1"));
    if (!box("edt1").isEmpty()) w += QStringLiteral(" and ContractNO like ") + QuotedLike(box("edt1"));
    // Doc001 is filtered by company id, so the typed name is first turned into ids through
    // base001. Every box value passes through QuotedLike or QuotedStr before it joins the SQL; a
    // new condition must do the same.
    if (!box("edt2").isEmpty() && Controls.checked(QStringLiteral("chkCom")))
        w += QStringLiteral(" and comid in (select comid from base001 where comname like ") + QuotedLike(box("edt2")) + QLatin1Char(')');
    if (!box("edt3").isEmpty()) w += QStringLiteral(" and CGComName like ") + QuotedLike(box("edt3"));
    if (!box("edt4").isEmpty() && Controls.checked(QStringLiteral("chkProj")))
        w += QStringLiteral(" and ProjID like ") + QuotedStr(box("edt4") + QLatin1Char('%'));
    if (!box("edt6").isEmpty()) w += QStringLiteral(" and principal like ") + QuotedLike(box("edt6"));
    // 3
    if (Controls.checked(QStringLiteral("chkDate"))) {
        // Either end may be left empty for an open range. Both texts go through CheckDateText
        // before either is added to the clause, and both limits are inclusive.
        const QString from = box("dtFrom"), to = box("dtTo");
        if (!from.isEmpty()) core::CheckDateText(from);
        if (!to.isEmpty()) core::CheckDateText(to);
        if (!from.isEmpty()) w += QStringLiteral(" and signdate >= ") + QuotedStr(from);
        if (!to.isEmpty()) w += QStringLiteral(" and signdate <= ") + QuotedStr(to);
    }
    // 4
    if (TabIndex == 1) w += QStringLiteral(" and isnull(IsAudi,0)=0");
    else if (TabIndex == 2) w += QStringLiteral(" and isnull(IsAudi,0)<>0");
    // 5
    if (Controls.checked(QStringLiteral("chkSort"))) w += QStringLiteral(" order by signdate,Aid ");
    return w;
}

// Runs the list query from the current boxes. It does not reset the page: a valid number in
// EdtPage is kept, also when the call comes from a tab change.
void TFrmContractInfoList::btnQryExClick() {
    // The page boxes take whole numbers only; anything else goes back to the default.
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPage")))) Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPageSize"))))
        Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    // Built before LastSql is assigned and before the progress scope opens, so if a date check
    // throws, the previous query text is still in place.
    const QString condition = QueryCondition();
    LastSql = QStringLiteral("select ") + ListFields().join(QLatin1Char(',')) + QStringLiteral(" from Doc001 ") + condition;
    ProgressScope progress(Env);
    CdsMaster.setCommandText(LastSql);
    QueryPage(LastSql);
    // afterScroll is called by hand so that the session's ContractID matches the row now current,
    // even if the query moved no cursor. If the set is not open, the session value stays as it
    // was.
    if (CdsMaster.active()) {
        if (CdsMaster.isEmpty()) Session().ContractID.clear();
        else if (CdsMaster.afterScroll) CdsMaster.afterScroll(CdsMaster);
    }
}

void TFrmContractInfoList::tbc1Change(int tab) {
    TabIndex = tab;
    btnQryExClick();
}

// Insert, edit and delete lead here too, so each of those buttons opens the selected contract in
// its own window rather than changing the list. ContractID is stored before the router is called,
// so the session already names this contract when the window opens.
void TFrmContractInfoList::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    Session().ContractID = CdsMaster.fieldByName(QStringLiteral("ContractID")).asString();
    if (OpenContract) OpenContract(CdsMaster.fieldByName(QStringLiteral("ContractType")).asString());
}

void TFrmContractInfoList::btnProjClick() { PickProjectInto(*this, QStringLiteral("edt4"), QStringLiteral("edt5")); }

void TFrmContractInfoList::btnCGComClick() {
    if (!Env.pick) return;
    // The values come back in the order of the requested fields, so index 1 is CGComName. The
    // query filters by name, which is why the id is not kept. A cancelled pick leaves edt3
    // unchanged.
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edt3"), picked->value(1));
}

void TFrmContractInfoList::BtnClearQryInfoClick() {
    // Saved before the inherited clear runs, so that a user below level 78 gets the project back
    // whatever that call does to the boxes. Otherwise clearing would drop the project limit for
    // users who cannot type it in again.
    const QString projId = Controls.text(QStringLiteral("edt4")), projName = Controls.text(QStringLiteral("edt5"));
    TFrmAncestorEXRep::BtnClearQryInfoClick();
    for (const char* name : {"edt1", "edt2", "edt3", "edt6", "ComboBox1"}) Controls.setText(QString::fromLatin1(name), QString());
    if (Session().UserProjLevel > 77) {
        Controls.setText(QStringLiteral("edt4"), QString());
        Controls.setText(QStringLiteral("edt5"), QString());
    } else {
        Controls.setText(QStringLiteral("edt4"), projId);
        Controls.setText(QStringLiteral("edt5"), projName);
    }
}

// Writes the changed audit flag to the server, or takes it back if the server does not accept it,
// so the grid does not go on showing a state that was not stored.
void TFrmContractInfoList::SaveAuditFlag() {
    // Comes before the count so that a row still being edited is settled first; counting earlier
    // could miss its change.
    CdsMaster.checkBrowseMode();
    if (CdsMaster.changeCount() == 0) return;
    // Read before the update because cancelling may move the cursor; the key brings the user back
    // to the same contract.
    const QString key = CdsMaster.fieldByName(QStringLiteral("ContractID")).asString();
    // The limit 0 tolerates no errors. The change count is checked as well, since a change still
    // pending means it was not stored even if no error was reported.
    if (CdsMaster.applyUpdates(0) > 0 || CdsMaster.changeCount() > 0) {
        CdsMaster.cancelUpdates();
        CdsMaster.locate(QStringLiteral("ContractID"), key);
        WarnMsgTo(QStringLiteral("-----保存失败-------！"));
        return;
    }
    CdsMaster.mergeChangeLog();
}

// The list is read-only; its audit buttons change the flag under their own rights.
template <typename F>
void TFrmContractInfoList::WithAuditEdit(F&& step) {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // Remembers CanEdit and puts it back in the destructor, so the list becomes read-only again on
    // every way out, including an exception from the step or the save. It must be created before
    // CanEdit is set to true, or it would remember the wrong value.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{CanEdit, CanEdit};
    CanEdit = true;
    step();
    SaveAuditFlag();
}

void TFrmContractInfoList::btnAudiClick() {
    if (!CanAudit) return;
    // The inherited method is named in full because a plain call would come back to this override
    // and recurse. The right is checked before CanEdit is raised, so the raised flag does not
    // stand in for the audit right.
    WithAuditEdit([this] { TFrmAncestorEXRep::btnAudiClick(); });
}

void TFrmContractInfoList::BtnReAudiClick() {
    if (!CanReAudit) return;
    WithAuditEdit([this] { TFrmAncestorEXRep::BtnReAudiClick(); });
}

// ================================================================================================

ContractListWindow::ContractListWindow(std::unique_ptr<TFrmContractInfoList> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent) {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("tbc1"));
    for (const QString& t : TFrmContractInfoList::Tabs()) tabs_->addTab(t);
    // Searches for the box layout that holds the grid directly; indexOf gives -1 for the others.
    // With the grid at position 2, the tabs go to 3 and the button panel to 4, just below it. The
    // search stops at the first hit because a widget sits in one layout only.
    if (QWidget* grid = Widget(QStringLiteral("pnlGRID")))
        for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
            const int at = l->indexOf(grid);
            if (at >= 0) {
                l->insertWidget(at + 1, tabs_);
                l->insertWidget(at + 2, BuildPanel(QStringLiteral("pnlButtons"), this));
                break;
            }
        }
    // Connected after the tabs are added: QTabBar emits currentChanged when the first tab goes in,
    // and an earlier connection would run a query during construction.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { Run([&] { FormAs<TFrmContractInfoList>().tbc1Change(tab); }); });
    WidenGrids(this);
    // Limits typing to 1 through 9999. A validator does not stop an empty box or text set by code,
    // so btnQryExClick still checks both values.
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 9999, e));
}

}  // namespace veltrane::contracts
