/*
 * Lists the fund plans of table jh001 page by page and runs the wizard that imports plan rows.
 * TFrmAPListList turns its query boxes into SQL, numbers the rows across pages and, on a double
 * click, puts the chosen ContractID into the session before it starts the action for the plan. The
 * session's project level decides whether the project boxes are free or locked to the session's
 * project. RunFundPlanImport() shows one import window, kept between calls until an import is
 * accepted, and hands its rows back as bytes.
 */
#include "fund_plans.h"

#include "common/contract_common.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/session.h"

#include <QDateTime>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>

namespace veltrane::contracts {

using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");
// Set when the form is built and put back by btnQryExClick() when the size box does not hold a
// positive number.
const QString kPageSize = QStringLiteral("150");

}  // namespace

// ================================================================================================
// TFrmAPListList

const std::vector<std::pair<QString, QString>>& TFrmAPListList::ListFields() {
    // One list serves two ends: QuerySql() selects the first names, and the afterOpen handler uses
    // the pairs as column titles. A new column belongs here and in GridColumnOrder.
    static const std::vector<std::pair<QString, QString>> fields = {
        {QStringLiteral("AID"), QStringLiteral("序号")},          {QStringLiteral("ComID"), QStringLiteral("公司")},
        {QStringLiteral("IsAudi"), QStringLiteral("审核")},       {QStringLiteral("ReportNo"), QStringLiteral("付款次数")},
        {QStringLiteral("ProjID"), QStringLiteral("ProjID")},     {QStringLiteral("ProjName"), QStringLiteral("项目名称")},
        {QStringLiteral("OperaterID"), QStringLiteral("录入人")}, {QStringLiteral("ContractID"), QStringLiteral("ContractID")},
        {QStringLiteral("qcje"), QStringLiteral("期初金额")},     {QStringLiteral("qmje"), QStringLiteral("期末金额")}};
    return fields;
}

TFrmAPListList::TFrmAPListList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    Caption = QStringLiteral("资金计划列表");
    KeyFieldName = QStringLiteral("ContractID");
    bbmc = QStringLiteral("资金计划列表");
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("资金计划列表"));
    c.add(QStringLiteral("edt2"), K::Combo, kQuery, QStringLiteral("公司名称"));
    c.add(QStringLiteral("chkgs"), K::Check, kQuery, QStringLiteral("公司")).checked = true;
    c.add(QStringLiteral("edt3"), K::Edit, kQuery, QStringLiteral("往来单位"));
    c.add(QStringLiteral("btnCGCom"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnCGComClick(); };
    c.add(QStringLiteral("edt4"), K::Edit, kQuery, QStringLiteral("项目编号"));
    c.add(QStringLiteral("edt5"), K::Edit, kQuery, QStringLiteral("项目名称"));
    c.add(QStringLiteral("chkxm"), K::Check, kQuery, QStringLiteral("项目")).checked = true;
    c.add(QStringLiteral("btnProj"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnProjClick(); };
    AddDateRangeAndPaging(c, kQuery);
    c.setText(QStringLiteral("EdtPageSize"), kPageSize);
    c.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    c.setVisible(QStringLiteral("btnOK"), false);
    // the row number first, the state after the operator, as the list's fields stand
    GridColumnOrder = {QStringLiteral("RecNO"),    QStringLiteral("AID"),        QStringLiteral("ComID"),    QStringLiteral("IsAudi"),
                       QStringLiteral("ReportNo"), QStringLiteral("ProjID"),     QStringLiteral("ProjName"), QStringLiteral("OperaterID"),
                       QStringLiteral("htzt"),     QStringLiteral("ContractID"), QStringLiteral("qcje"),     QStringLiteral("qmje")};

    ExecuteAction = [this](const QString& action) { Ctx().Opener().run(action); };
    // RecNO and htzt do not come from the table; CalcFields() fills them for each record. They are
    // therefore missing from ListFields(), and their titles are added separately after opening.
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("htzt"), dataset::DataType::String, 10);
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) { CalcFields(ds); };
    // Works on a copy of ListFields(), since the two calculated fields must not get into the
    // shared list that QuerySql() selects from.
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        std::vector<std::pair<QString, QString>> titles = ListFields();
        titles.emplace_back(QStringLiteral("RecNO"), QStringLiteral("序号"));
        titles.emplace_back(QStringLiteral("htzt"), QStringLiteral("状态"));
        SetFieldTitles(ds, titles);
        // Hidden from view but still selected, because DBGEHMasterDblClick() reads ContractID from
        // the current record.
        for (const char* hidden : {"ProjID", "ContractID"})
            if (dataset::Field* f = ds.findField(QString::fromLatin1(hidden))) f->setVisible(false);
        // With no rows there is no plan to point at, so an id left from an earlier choice is
        // dropped from the session.
        if (ds.isEmpty()) Session().ContractID.clear();
    };
}

void TFrmAPListList::FormCreate() {
    // Names gets its connection and provider here, before FormShow() uses it to read the company
    // names.
    UseConnection(Names, QStringLiteral("RODSC"));
    Names.setProviderName(QStringLiteral("DSP_PickData"));
    TFrmAncestorEXRep::FormCreate();
    Caption = QStringLiteral("资金计划列表");
    const core::TGVar& g = Session();
    {
        ProgressScope progress(Env);
        // Env.now, when set, replaces the system clock. A date in 2024 fills the boxes with
        // 2024-01-01 and 2024-12-31.
        const QString year = QString::number((Env.now ? Env.now() : core::Now()).date().year());
        Controls.setText(QStringLiteral("medtBegin"), year + QStringLiteral("-01-01"));
        Controls.setText(QStringLiteral("medtEnd"), year + QStringLiteral("-12-31"));
        Controls.setText(QStringLiteral("edt4"), g.GetProjID());
        Controls.setText(QStringLiteral("edt5"), g.ProjName);
        // Level 78 and above may choose a project. At 77 or below the boxes keep the session's
        // project and cannot be edited.
        const bool free = g.UserProjLevel > 77;
        for (const char* name : {"edt4", "edt5"}) Controls[QString::fromLatin1(name)].readOnly = !free;
        // the project pick would fill the locked boxes all the same
        for (const char* name : {"chkgs", "chkxm", "btnProj"}) Controls.setEnabled(QString::fromLatin1(name), free);
    }
    // Runs after the boxes are filled, so the first list is already narrowed to the session's
    // project. It opens its own progress scope, which is why the one above is closed first.
    btnQryExClick();
}

void TFrmAPListList::FormShow() {
    TFrmAncestorEXRep::FormShow();
    // Filled again each time the form is shown, using the session as it is then.
    Controls[QStringLiteral("edt2")].items = VisibleCompanyNames(Session(), Names);
}

// Numbers the rows across pages: the first record of page 3 with 150 rows a page gets (3 - 1) *
// 150 + 1 = 301. The lower bound of 1 keeps the numbers positive when a box holds 0 or less.
void TFrmAPListList::CalcFields(ClientDataSet& ds) {
    const int page = std::max(1, Page());
    const int size = std::max(1, PageSize());
    ds.fieldByName(QStringLiteral("RecNO")).setAsInteger((page - 1) * size + ds.recNo());
    // A result without the IsAudi column is shown as not audited.
    const dataset::Field* audited = ds.findField(QStringLiteral("IsAudi"));
    ds.fieldByName(QStringLiteral("htzt"))
        .setAsString(audited && audited->asBoolean() ? QStringLiteral("已审核") : QStringLiteral("未审核"));
}

// The session's company filter always comes first, so the boxes can narrow the list but not widen
// it beyond that filter.
QString TFrmAPListList::QuerySql() const {
    auto box = [this](const char* name) { return Controls.text(QString::fromLatin1(name)).trimmed(); };
    QString w = QStringLiteral(" where ") + Session().GetComFilter();
    // The box holds a company name while the plans hold ids, so the name is resolved by a
    // subselect on base001. An unticked chkgs switches the condition off without clearing the box.
    if (Controls.checked(QStringLiteral("chkgs")) && !box("edt2").isEmpty())
        w += QStringLiteral(" and comid in (select comid from base001 where comname like ") + QuotedLike(box("edt2")) + QLatin1Char(')');
    // The project number is matched as a prefix: 0102 also finds the plans of 010201.
    if (Controls.checked(QStringLiteral("chkxm")) && !box("edt4").isEmpty())
        w += QStringLiteral(" and ProjID like ") + QuotedStr(box("edt4") + QLatin1Char('%'));
    // The order by must stay the last piece of this text; a condition appended after it would
    // break the statement.
    if (Controls.checked(QStringLiteral("chk2"))) w += QStringLiteral(" order by jsdate,Aid ");
    QStringList fields;
    for (const auto& f : ListFields()) fields << f.first;
    return QStringLiteral("select ") + fields.join(QLatin1Char(',')) + QStringLiteral(" from jh001 ") + w;
}

void TFrmAPListList::btnQryExClick() {
    // The page boxes hold whole numbers above 0 (the defaults otherwise); the date boxes, though
    // they do not narrow the list, hold dates.
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPage")))) Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPageSize")))) Controls.setText(QStringLiteral("EdtPageSize"), kPageSize);
    // The dates are checked before the query is built, so a rejected date leaves LastSql and the
    // list as they were.
    for (const char* name : {"medtBegin", "medtEnd"}) core::CheckDateText(Controls.text(QString::fromLatin1(name)));
    LastSql = QuerySql();
    ProgressScope progress(Env);
    QueryPage(LastSql);
}

void TFrmAPListList::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // The id is stored before the action runs, so what the action opens can find the chosen plan
    // in the session.
    Session().ContractID = CdsMaster.fieldByName(QStringLiteral("ContractID")).asString();
    if (ExecuteAction) ExecuteAction(QStringLiteral("actzjjh"));
}

void TFrmAPListList::BtnClearQryInfoClick() {
    // Both texts are saved before the inherited clearing, which may empty the boxes. A user with a
    // locked project gets them back below, since otherwise the next query would run without the
    // project condition.
    const QString projId = Controls.text(QStringLiteral("edt4")), projName = Controls.text(QStringLiteral("edt5"));
    TFrmAncestorEXRep::BtnClearQryInfoClick();
    for (const char* name : {"edt2", "edt3"}) Controls.setText(QString::fromLatin1(name), QString());
    const bool free = Session().UserProjLevel > 77;
    Controls.setText(QStringLiteral("edt4"), free ? QString() : projId);
    Controls.setText(QStringLiteral("edt5"), free ? QString() : projName);
}

void TFrmAPListList::btnProjClick() { PickProjectInto(*this, QStringLiteral("edt4"), QStringLiteral("edt5")); }

void TFrmAPListList::btnCGComClick() {
    if (!Env.pick) return;
    // The result follows the order of the requested fields, so value(1) is CGComName. If nothing
    // was picked, edt3 keeps its text.
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    if (picked) Controls.setText(QStringLiteral("edt3"), picked->value(1));
}

// ================================================================================================
// FundPlanListWindow

FundPlanListWindow::FundPlanListWindow(std::unique_ptr<TFrmAPListList> form, QWidget* parent) : AncestorWindow(std::move(form), parent) {
    // Limits typing to whole numbers from 1 to 99999. The line edit owns its validator and frees
    // it. A validator does not act on an emptied box or on text set by code, so btnQryExClick()
    // still checks both values.
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 99999, e));
}

// ================================================================================================
// TFrmDRzjjh

namespace {
// A QPointer turns null by itself when the window is destroyed, be it by delete or together with
// its owner, so the next import builds a new window instead of using a dead one.
QPointer<TFrmDRzjjh> g_import;
}  // namespace

const std::vector<std::pair<QString, QString>>& FundPlanImportChoices() {
    // Pairs of a wizard item and the caption it gets for fund plans. The item names belong to the
    // wizard and do not tell the meaning here: pmiCL, for one, stands for the amount paid so far.
    static const std::vector<std::pair<QString, QString>> choices = {{QStringLiteral("pmiSubProjName"), QStringLiteral("单位名称")},
                                                                     {QStringLiteral("pmiStandardNO"), QStringLiteral("性质")},
                                                                     {QStringLiteral("pmiSubProjUnit"), QStringLiteral("内容")},
                                                                     {QStringLiteral("pmiBudMoney"), QStringLiteral("合同金额")},
                                                                     {QStringLiteral("pmiRGDJ"), QStringLiteral("累计已结帐\n金额")},
                                                                     {QStringLiteral("pmiCLDJ"), QStringLiteral("累计欠款金额")},
                                                                     {QStringLiteral("pmiJXDJ"), QStringLiteral("实际付款比例")},
                                                                     {QStringLiteral("pmiZHDJ"), QStringLiteral("按实际收款比例欠款额")},
                                                                     {QStringLiteral("pmiRG"), QStringLiteral("拟付金额")},
                                                                     {QStringLiteral("pmifksj"), QStringLiteral("预计付款时间")},
                                                                     {QStringLiteral("pmiCL"), QStringLiteral("累计已付金额")},
                                                                     {QStringLiteral("pmiJX"), QStringLiteral("审批金额")}};
    return choices;
}

TFrmDRzjjh::TFrmDRzjjh(const framework::ModuleContext& context, QWidget* parent)
    : TFrmDRSJAnc(context, parent, {dataset::FieldDef{QStringLiteral("fksj"), dataset::DataType::DateTime}}) {
    setWindowTitle(QStringLiteral("导入资金计划"));
    // A plan row is a counterparty: rows are told apart by its name, the key of the bill-item
    // mode (the plain mode's key, the hidden "序号", would leave every row out).
    SetImportMode(1);
    // the counterparty id gets its own word but stays hidden, as in the plain wizard
    wizard().SetItemCaption(QStringLiteral("pmiSubProjID"), QStringLiteral("单位编号"));
    // pmiSubProjID is not among these choices, so the caption given to it above does not make it
    // visible.
    ShowOnlyItems(FundPlanImportChoices());
    // The first window registers itself; a second one built while it lives does not take its
    // place.
    if (!g_import) g_import = this;
}

TFrmDRzjjh::~TFrmDRzjjh() = default;

// Null until a window has been built, and again after it is gone.
TFrmDRzjjh* FrmDRzjjh() { return g_import.data(); }

// Gives no value when the dialog is not accepted or the window cannot be made. A window that was
// not accepted is kept, so the next call shows the same one again.
std::optional<QByteArray> RunFundPlanImport(QWidget* owner, const framework::ModuleContext& context) {
    if (!g_import) {
        // A class registered under this name takes precedence over building the window directly.
        QWidget* made = core::IsWindowClassRegistered(QStringLiteral("TFrmDRzjjh"))
                            ? core::CreateWindowOfClass(QStringLiteral("TFrmDRzjjh"))
                            : new TFrmDRzjjh(context);
        auto* window = qobject_cast<TFrmDRzjjh*>(made);
        // The registry returned nothing or a window of another class. Deleting a null pointer does
        // nothing, so both cases can share this path.
        if (!window) {
            delete made;
            return std::nullopt;
        }
        // owned by the sheet window (a window of its own all the same)
        if (owner) window->setParent(owner, window->windowFlags() | Qt::Dialog);
        g_import = window;
    }
    TFrmDRzjjh* window = g_import.data();
    // Set on each call, because a kept window may still hold the context of an earlier one.
    window->SetContext(context);
    // Were the window deleted on closing, the rows could no longer be read after the dialog
    // returns.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (core::ExecModal(window) != QDialog::Accepted) return std::nullopt;
    // The rows are taken out before the delete, which destroys the dataset along with the window.
    QByteArray rows = window->CdsBudgetMaterial().data();
    delete window;  // clears the kept instance
    return rows;
}

}  // namespace veltrane::contracts
