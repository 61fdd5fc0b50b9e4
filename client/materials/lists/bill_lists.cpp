// The material and equipment bill lists: their filters, paged queries, calculated row number and
// kind, the opening of a bill by its kind and the material list's bulk audit.
#include "veltrane/materials/bill_lists.h"

#include "../ledgers/ledger_common.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/request_lists.h"

#include <QDate>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::materials {

using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;

namespace {

// The position in the array is the bill's OperType number, so the order must not change. The bound
// 8 is repeated in MaterialListType, MaterialListAction and the window registration, and a new
// kind has to be added in those places too.
const char* const kMaterialTypes[] = {"材料入库", "材料出库", "直进直出", "材料调拨", "周材租赁", "周材还租", "周材月结", "周材摊销"};
// Indexed by OperType like the material kinds, with the bound 4 repeated in FacilityListType,
// FacilityListAction and the window registration.
const char* const kFacilityTypes[] = {"设备租赁", "设备还租", "采购摊销", "租赁月结"};

// The two dates of the date window, each checked; empty dates are left out.
QString dateWindow(const framework::ControlSet& c) {
    QString out;
    const QString from = c.text(QStringLiteral("medtBegin")).trimmed(), to = c.text(QStringLiteral("medtEnd")).trimmed();
    core::CheckDateText(from);
    core::CheckDateText(to);
    // Both bounds are inclusive, and each clause brings its own leading " and ", so the result can
    // be appended to a where text that already holds a condition. With only the first box filled
    // as 2024-03-01, the result is the single ">=" clause for that day.
    if (!from.isEmpty()) out += QStringLiteral(" and JSdate >= ") + QuotedStr(from);
    if (!to.isEmpty()) out += QStringLiteral(" and JSdate <= ") + QuotedStr(to);
    return out;
}

// Trimming makes a box holding nothing but blanks count as empty, so it adds no filter.
QString boxText(const framework::ControlSet& c, const char* name) { return c.text(QString::fromLatin1(name)).trimmed(); }
}  // namespace

// A number outside 0 to 7 gives an empty name instead of reading past the array. The calculated
// field relies on this when it passes -1.
QString MaterialListType(int operType) { return operType >= 0 && operType < 8 ? QString::fromUtf8(kMaterialTypes[operType]) : QString(); }
QString FacilityListType(int operType) { return operType >= 0 && operType < 4 ? QString::fromUtf8(kFacilityTypes[operType]) : QString(); }

// Chooses the program action that opens a bill of this kind. Kind 0 has a second action: (0, 9)
// gives "actlxcg", while (0, 0) gives "actMaterialIn". An unknown kind such as 8 gives an empty
// string, which OpenBill takes as nothing to run.
QString MaterialListAction(int operType, int itype) {
    static const char* const actions[] = {"actMaterialIn",  "actMaterialOut",           "actStockInout", "actMaterialMove",
                                          "actMaterialten", "actMaterialReturnTenancy", "ActiZCYJ",      "ActZZCTX"};
    if (operType == 0 && itype == 9) return QStringLiteral("actlxcg");
    return operType >= 0 && operType < 8 ? QString::fromLatin1(actions[operType]) : QString();
}

// Same order as kFacilityTypes, so kind 2 gives "actFacilityStock". Outside 0 to 3 the result is
// empty and no action is run.
QString FacilityListAction(int operType) {
    static const char* const actions[] = {"actFacilityTenancy", "actFacilityReturnTenancy", "actFacilityStock", "Actijxyj"};
    return operType >= 0 && operType < 4 ? QString::fromLatin1(actions[operType]) : QString();
}

// ---- the shared list ---------------------------------------------------------------------------------

void TabbedBillList::DeclareCommon(bool groups) {
    // OpenBill starts a bill through this function member rather than calling the program
    // directly, so the way actions are run can be replaced in one place. The handed run values
    // carry the bill's MachID.
    ExecuteAction = [this](const QString& action, const std::vector<core::RunSet>& handed) {
        ExecuteProgramActionWith(Ctx(), action, handed);
    };
    framework::ControlSet& c = Controls;
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("edtContractNO"), ControlKind::Edit, q, QStringLiteral("合同编号"));
    c.add(QStringLiteral("edtBillNo"), ControlKind::Edit, q, QStringLiteral("单据编号"));
    c.add(QStringLiteral("edtCGComName"), ControlKind::Edit, q, QStringLiteral("往来单位"));
    c.add(QStringLiteral("btnCGCom"), ControlKind::Button, q, QStringLiteral(".."));
    c.add(QStringLiteral("edtJSType"), ControlKind::Edit, q, QStringLiteral("结算类别"));
    // The team boxes exist only where groups is true. QuerySql of a list declared without them
    // must not read them.
    if (groups) {
        c.add(QStringLiteral("edtProjGroupName"), ControlKind::Combo, q, QStringLiteral("领料班组"));
        c.add(QStringLiteral("edtGroupMgr"), ControlKind::Combo, q, QStringLiteral("班组长"));
        c.add(QStringLiteral("btnGroup"), ControlKind::Button, q, QStringLiteral(".."));
    }
    // The dates filter nothing until this box is checked. FormCreate fills them in advance, so
    // checking it applies the current year at once.
    c.add(QStringLiteral("chk3"), ControlKind::Check, q, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), ControlKind::Date, q);
    c.add(QStringLiteral("medtEnd"), ControlKind::Date, q, QStringLiteral("到"));
    c.add(QStringLiteral("chkIndex"), ControlKind::Check, q, QStringLiteral("日期排序"));
    // The paging controls are not added here, only made visible, so they must already be known to
    // the control set.
    for (const char* name : {"EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    // Two columns are asked for and come back in that order: the ID at 0, the name at 1. Only the
    // name goes into the box, where QuerySql later matches it with "like". A cancelled pick leaves
    // the box as it was, and the size test guards value(1).
    c[QStringLiteral("btnCGCom")].onClick = [this] {
        if (!Env.pick) return;
        const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
        if (picked && picked->size() > 1) Controls.setText(QStringLiteral("edtCGComName"), picked->value(1));
    };
    if (groups)
        c[QStringLiteral("btnGroup")].onClick = [this] {
            if (!Env.pick) return;
            const auto picked = Env.pick(QStringLiteral("TfrmProjGroupName"),
                                         {QStringLiteral("ProjGroupName"), QStringLiteral("GroupMgr")});
            // Both values must be present, so the team and its foreman are replaced together or
            // not at all.
            if (!picked || picked->size() < 2) return;
            Controls.setText(QStringLiteral("edtProjGroupName"), picked->value(0));
            Controls.setText(QStringLiteral("edtGroupMgr"), picked->value(1));
        };
}

// Adds the two fields that the query does not deliver and hooks up their calculation. The forms
// call it before the ancestor's FormCreate and before the titles are set, which name both fields.
// The findField tests keep a second call from adding a field twice.
void TabbedBillList::AddCalculatedFields(bool material) {
    if (!CdsMaster.findField(QStringLiteral("RecNo"))) CdsMaster.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    if (!CdsMaster.findField(QStringLiteral("sType"))) CdsMaster.addCalculatedField(QStringLiteral("sType"), dataset::DataType::String, 20);
    CdsMaster.onCalcFields = [this, material](ClientDataSet& ds) {
        // The number is worked out from QueriedPage and QueriedSize, not from the page boxes,
        // whose text the user may have changed since the rows were loaded.
        ds.fieldByName(QStringLiteral("RecNo")).setAsInteger(ListRecNo(QueriedPage, QueriedSize, ds.recNo()));
        dataset::Field* kind = ds.findField(QStringLiteral("OperType"));
        // A missing or null kind becomes -1, because 0 is a real kind: the row then shows an empty
        // kind name instead of the first one in the table.
        const int k = kind && !kind->isNull() ? kind->asInteger() : -1;
        ds.fieldByName(QStringLiteral("sType")).setAsString(material ? MaterialListType(k) : FacilityListType(k));
    };
}

// The SQL text is built before the progress display starts, so an exception raised while the boxes
// are read leaves no display open.
void TabbedBillList::btnQryExClick() {
    const QString sql = QuerySql();
    if (Env.beginProgress) Env.beginProgress();
    // Ends the progress display when the method is left, also when QueryPage throws. It holds a
    // reference to Env, which outlives this local object.
    struct End {
        framework::AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{Env};
    QueryPage(sql);
}

// ---- the material list -----------------------------------------------------------------------------

TFrmMaterialList::TFrmMaterialList(const framework::AncestorEnvironment& env) : TabbedBillList(env) {
    Caption = QStringLiteral("收发列表");
    DeclareCommon(true);
    // Only the material list has this button. FormCreate decides by CanAudit whether it is shown.
    Controls.add(QStringLiteral("BtnAuditAll"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("全部审核"));
    Controls[QStringLiteral("BtnAuditAll")].onClick = [this] { AuditAll(); };
}

// Tab 0 shows every kind; tab n shows OperType n - 1. The captions must therefore keep the order
// of kMaterialTypes: tab 3 "直进直出" is kind 2.
QStringList TFrmMaterialList::TabCaptions() const {
    return {QStringLiteral("全部料单"), QStringLiteral("入库单"), QStringLiteral("出库单"),
            QStringLiteral("直进直出"), QStringLiteral("调拨单"), QStringLiteral("租赁单"),
            QStringLiteral("还租单"),   QStringLiteral("月结单"), QStringLiteral("摊销单")};
}

// The connection and the calculated fields are set up before the ancestor's FormCreate, the boxes
// are filled after it, and the first query comes last because it reads those boxes.
void TFrmMaterialList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    AddCalculatedFields(true);
    TFrmAncestorEXRep::FormCreate();
    // A clock supplied by the environment takes precedence over the program's own date.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    // The window spans the whole calendar year: opened on 2024-05-20, the boxes read 2024-01-01
    // and 2024-12-31.
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), QDate(today.year(), 12, 31).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setVisible(QStringLiteral("BtnAuditAll"), CanAudit);
    // the titled fields of the list; the others stay in the rows
    framework::KeepFieldTitles(
        CdsMaster, {{"RecNo", "序号"},         {"sType", "单据类型"},      {"ProjID", "工程编号"},    {"JSTYPE", "结算类别"},
                    {"ProjName", "项目名称"},  {"JSYear", "年"},           {"JSMonth", "月"},         {"CGComID", "往来单位编号"},
                    {"CGComName", "往来单位"}, {"isLock", "锁定"},         {"JSDate", "发生日期"},    {"BillNO", "流水号"},
                    {"IsAudi", "审核"},        {"ContractNO", "合同编号"}, {"zje", "总金额"},         {"taxzje", "含税总金额"},
                    {"HavePay", "已付款"},     {"UpdateTime", "操作日期"}, {"OperType", "类型"},      {"SubProjID", "单位工程"},
                    {"UseAddr", "使用部位"},   {"ProjMgr", "项目负责人"},  {"MaterialMgr", "材料员"}, {"StoreRoomName", "库房"}},
        true);
    btnQryExClick();
}

void TFrmMaterialList::TabChange(int tab) {
    // QTabBar reports -1 when no tab is current; that and other numbers outside the captions are
    // ignored.
    if (tab < 0 || tab >= TabCaptions().size()) return;
    // Must be set before the query, since QuerySql derives the kind from it.
    TabIndex = tab;
    // The page reached on the old tab may not exist among the bills of the new one, so paging
    // starts over.
    Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    btnQryExClick();
}

// Builds the statement from the tab and the boxes; QueryPage then does the paging. The project
// filter opens the where text, so it has to be a complete condition to which the "and" clauses can
// be joined.
QString TFrmMaterialList::QuerySql() const {
    const framework::ControlSet& c = Controls;
    QString w = QStringLiteral(" where ") + Session().ProjFilterText();
    // Tab 4 gives opertype=3. Unlike the clauses below, this one has no leading blank and joins
    // directly onto the end of the project filter.
    if (TabIndex > 0) w += QStringLiteral("and opertype=") + QString::number(TabIndex - 1);
    if (const QString t = boxText(c, "edtContractNO"); !t.isEmpty()) w += QStringLiteral(" and ContractNO like ") + QuotedLike(t);
    if (const QString t = boxText(c, "edtBillNo"); !t.isEmpty()) w += QStringLiteral(" and BillNO like ") + QuotedLike(t);
    // The brackets are needed because "and" binds tighter than "or" in SQL: without them a match
    // on cgcomid would bypass the project, kind and other filters.
    if (const QString t = boxText(c, "edtCGComName"); !t.isEmpty())
        w += QStringLiteral(" and (CGComName like ") + QuotedLike(t) + QStringLiteral(" or cgcomid like ") + QuotedLike(t) +
             QLatin1Char(')');
    if (const QString t = boxText(c, "edtJSType"); !t.isEmpty()) w += QStringLiteral(" and JSType like ") + QuotedLike(t);
    // labour teams draw issues: only on "全部料单", "出库单" and "直进直出"
    if (TabIndex == 0 || TabIndex == 2 || TabIndex == 3) {
        // On the other tabs text left in these two boxes stays there but has no effect on the
        // query.
        if (const QString t = boxText(c, "edtProjGroupName"); !t.isEmpty()) w += QStringLiteral(" and ProjGroupName like ") + QuotedLike(t);
        if (const QString t = boxText(c, "edtGroupMgr"); !t.isEmpty()) w += QStringLiteral(" and GroupMgr like ") + QuotedLike(t);
    }
    if (c.checked(QStringLiteral("chk3"))) w += dateWindow(c);
    QString sql = QStringLiteral("select * from VIEW_Oper002List ") + w;
    // Aid orders the bills that share a date. With the box unchecked no order is given here at
    // all.
    if (c.checked(QStringLiteral("chkIndex"))) sql += QStringLiteral(" order by jsdate,Aid ");
    return sql;
}

// Opens the bill under the cursor: its OperType and itype choose the action, its MachID is handed
// over as the key.
void TFrmMaterialList::OpenBill() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString bill = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    // itype is optional: if the field is missing or null it counts as 0, and a bill of kind 0
    // opens with the ordinary action.
    dataset::Field* it = CdsMaster.findField(QStringLiteral("itype"));
    const QString action = MaterialListAction(CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(),
                                              it && !it->isNull() ? it->asInteger() : 0);
    // The type code lives in the session store and has to be in place before the action runs. The
    // equipment list sets "3" at the same point.
    Store().SetTypeCode(QStringLiteral("2"));
    if (!action.isEmpty() && ExecuteAction) ExecuteAction(action, {{core::RunField::MachID, bill}});
    if (Env.endProgress) Env.endProgress();
}

void TFrmMaterialList::AuditAll() { ledgers::AuditBillsOfRange(*this, GetComID(), GetProjID()); }

// ---- the equipment list ----------------------------------------------------------------------------

TFrmFacilityTenancyList::TFrmFacilityTenancyList(const framework::AncestorEnvironment& env) : TabbedBillList(env) {
    Caption = QStringLiteral("租赁列表");
    DeclareCommon(false);
    // DeclareCommon adds this box for both lists, but the equipment query does not filter by it,
    // so it is hidden.
    Controls.setVisible(QStringLiteral("edtJSType"), false);
}

// As on the material list, tab n stands for OperType n - 1. The captions differ from the kind
// names: tab 3 "设备采购单" shows kind 2, whose name is "采购摊销".
QStringList TFrmFacilityTenancyList::TabCaptions() const {
    return {QStringLiteral("全部单据"), QStringLiteral("租赁单"), QStringLiteral("还租单"), QStringLiteral("设备采购单"),
            QStringLiteral("月结单")};
}

// Follows the same order as the material list: connection and calculated fields, ancestor, dates,
// titles, first query. Passing false makes sType use the equipment names, which matters because
// the same numbers mean other kinds there.
void TFrmFacilityTenancyList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    AddCalculatedFields(false);
    TFrmAncestorEXRep::FormCreate();
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), QDate(today.year(), 12, 31).toString(QStringLiteral("yyyy-MM-dd")));
    // the material list's titles, as far as equipment bills have the fields
    framework::KeepFieldTitles(
        CdsMaster, {{"RecNo", "序号"},         {"sType", "单据类型"},      {"ProjID", "工程编号"},   {"JSTYPE", "操作类别"},
                    {"ProjName", "项目名称"},  {"JSYear", "年"},           {"JSMonth", "月"},        {"CGComID", "往来单位编号"},
                    {"CGComName", "往来单位"}, {"isLock", "锁定"},         {"JSDate", "系统结算日"}, {"BillNO", "流水号"},
                    {"IsAudi", "审核"},        {"ContractNO", "合同编号"}, {"zje", "总金额"},        {"taxzje", "含税总金额"},
                    {"HavePay", "已付款"},     {"UpdateTime", "操作日期"}, {"OperType", "类型"},     {"ProjMgr", "项目负责人"}},
        true);
    btnQryExClick();
}

void TFrmFacilityTenancyList::TabChange(int tab) {
    if (tab < 0 || tab >= TabCaptions().size()) return;
    // Set before querying, because QuerySql reads it.
    TabIndex = tab;
    btnQryExClick();
}

// Same construction as the material query on another view. It reads neither the settlement box,
// which is hidden, nor the team boxes, which this list does not have.
QString TFrmFacilityTenancyList::QuerySql() const {
    const framework::ControlSet& c = Controls;
    QString w = QStringLiteral(" where ") + Session().ProjFilterText();
    if (TabIndex > 0) w += QStringLiteral("and opertype=") + QString::number(TabIndex - 1);
    if (const QString t = boxText(c, "edtContractNO"); !t.isEmpty()) w += QStringLiteral(" and ContractNO like ") + QuotedLike(t);
    if (const QString t = boxText(c, "edtBillNo"); !t.isEmpty()) w += QStringLiteral(" and BillNO like ") + QuotedLike(t);
    // Matches the name alone; the material list also accepts the company's ID in this box.
    if (const QString t = boxText(c, "edtCGComName"); !t.isEmpty()) w += QStringLiteral(" and CGComName like ") + QuotedLike(t);
    if (c.checked(QStringLiteral("chk3"))) w += dateWindow(c);
    QString sql = QStringLiteral("select *  from VIEW_Oper003List ") + w;
    if (c.checked(QStringLiteral("chkIndex"))) sql += QStringLiteral(" order by jsdate");
    return sql;
}

void TFrmFacilityTenancyList::OpenBill() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString bill = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    // Set before the action starts, as on the material list, but with this list's own code.
    Store().SetTypeCode(QStringLiteral("3"));
    const QString action = FacilityListAction(CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger());
    // An OperType outside 0 to 3 yields an empty action, so nothing is opened.
    if (!action.isEmpty() && ExecuteAction) ExecuteAction(action, {{core::RunField::MachID, bill}});
    if (Env.endProgress) Env.endProgress();
}

// ---- the window ---------------------------------------------------------------------------------

TabbedListWindow::TabbedListWindow(std::unique_ptr<TabbedBillList> form, QWidget* parent) : AncestorWindow(std::move(form), parent, false) {
    // Building starts here and not in the base constructor, because C++ virtual calls made during
    // base construction do not reach this class's BuildBody.
    Build();
}

void TabbedListWindow::BuildBody(QVBoxLayout* body) {
    AncestorWindow::BuildBody(body);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TBCList"));
    for (const QString& t : Rules().TabCaptions()) tabs_->addTab(t);
    tabs_->setCurrentIndex(Rules().TabIndex);
    body->addWidget(tabs_);
    // Connected only after the tabs are filled and the current one is set: QTabBar already emits
    // currentChanged when its first tab is added, which would start a query while the window is
    // still being built.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        Run([this, tab] { Rules().TabChange(tab); });
        // If the form did not take over the new tab, the bar returns to the form's tab. That emits
        // the signal once more, but the second pass finds both indexes equal and stops.
        if (tabs_->currentIndex() != Rules().TabIndex) tabs_->setCurrentIndex(Rules().TabIndex);
    });
}

// Returns the window it was given, so the calls can be nested in the window factories.
framework::AncestorWindow* RowNumbersFirst(framework::AncestorWindow* w, const QStringList& leading) {
    framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster"))), leading);
    return w;
}

namespace {

// The kind column ("类型") shows the names of the kinds, not their numbers.
framework::AncestorWindow* KindsNamed(framework::AncestorWindow* w, int kinds, QString (*name)(int)) {
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    // Without the grid there is nothing to name, and the window is passed on unchanged.
    if (!grid) return w;
    QStringList keys, names;
    // Pairs the keys "0", "1" and so on with their names; for materials key "3" becomes "材料调拨".
    // The count must not exceed the name table, or the surplus keys get empty names.
    for (int k = 0; k < kinds; ++k) {
        keys << QString::number(k);
        names << name(k);
    }
    // The mapping belongs to the grid column. The rows keep the number, which OpenBill and the
    // calculated field read.
    grid->setColumnKeyList(QStringLiteral("OperType"), keys, names);
    return w;
}

}  // namespace

void RegisterBillListWindows() {
    // the calculated row number and bill kind lead, as the lists are read
    const QStringList leading = {QStringLiteral("RecNo"), QStringLiteral("sType")};
    // The lambda runs later, when a window of this class is requested, so it holds its own copy of
    // the leading columns. The window takes ownership of the form through the unique_ptr.
    framework::RegisterWindowClass("TFrmMaterialList", [leading](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return KindsNamed(RowNumbersFirst(new TabbedListWindow(std::make_unique<TFrmMaterialList>(env), parent), leading), 8,
                          MaterialListType);
    });
    framework::RegisterWindowClass(
        "TFrmFacilityTenancyList", [leading](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
            // Here 4 is the number of entries in kFacilityTypes and has to change together with
            // it.
            return KindsNamed(RowNumbersFirst(new TabbedListWindow(std::make_unique<TFrmFacilityTenancyList>(env), parent), leading), 4,
                              FacilityListType);
        });
}

}  // namespace veltrane::materials
