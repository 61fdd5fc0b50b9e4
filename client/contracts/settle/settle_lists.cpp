/*
 * Shows two lists of settlement bills, one for labour teams and one for subcontracts, and opens
 * the bill of a double-clicked row. A query glues a view name, the session's project filter, an
 * optional extra condition and the conditions of the boxes into one SELECT; the labour list opens
 * it whole, the subcontract list hands it on for paging. A row's OperType then drives both its
 * kind text and the action that opens it, through virtuals each list answers for itself. The
 * labour list keeps its view and condition in members that the tabs rewrite before querying again,
 * and it can also audit a date range of bills. The window class adds the tab bar and the number
 * checks of the page boxes.
 */
#include "settle_lists.h"

#include "common/contract_common.h"
#include "settle/settle_bill.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/labourbills.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/os/gbk.h"

#include <QDate>
#include <QIntValidator>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::contracts {

using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");

// A missing field and a null both give -1. Neither KindText has a case for -1, so such a row shows
// an empty kind instead of failing while the calculated fields are filled.
int operTypeOf(const ClientDataSet& ds) {
    const Field* f = ds.findField(QStringLiteral("OperType"));
    return f && !f->isNull() ? f->asInteger() : -1;
}

}  // namespace

// ================================================================================================
// SettlementList

SettlementList::SettlementList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    auto edit = [&](const char* name, const char* caption) {
        c.add(QString::fromLatin1(name), K::Edit, kQuery, QString::fromUtf8(caption));
    };
    // BoxConditions finds these boxes again by the names edt1 to edt5, so renaming one here means
    // changing its condition there too.
    edit("edt1", "合同编号");
    edit("edt2", "单据编号");
    edit("edt3", "劳务单位");
    edit("edt4", "班组名称");
    edit("edt5", "班组长");
    AddDateRangeAndPaging(c, kQuery);
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("sType"), dataset::DataType::String, 20);
    // The handler reaches KindText, which is pure virtual in this class. CdsMaster must therefore
    // not be opened in this constructor, but only once the derived list is built.
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) { CalcFields(ds); };
    // Held as a member so that a test can put its own function here. The default passes on this
    // form's context together with the values meant for the window that opens.
    CallHandler = [this](const QString& action, const std::vector<core::RunSet>& handed) {
        CallSettlementHandlerWith(Ctx(), action, handed);
    };
    // The opening range is the current calendar year: in 2024 the boxes start as 2024-01-01 and
    // 2024-12-31.
    const QString year = QString::number(core::Today().year());
    c.setText(QStringLiteral("medtBegin"), year + QStringLiteral("-01-01"));
    c.setText(QStringLiteral("medtEnd"), year + QStringLiteral("-12-31"));
}

void SettlementList::FormDestroy() { TFrmAncestorEXRep::FormDestroy(); }

// Each box is corrected on its own, and a positive number already in it stays. The validator set
// in SettlementListWindow does not make this needless, since it lets a box be left empty and does
// not check text set by code.
void SettlementList::NormalisePageBoxes(const QString& defaultSize) {
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPage")))) Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    if (!PositiveNumber(Controls.text(QStringLiteral("EdtPageSize")))) Controls.setText(QStringLiteral("EdtPageSize"), defaultSize);
}

void SettlementList::CalcFields(ClientDataSet& ds) {
    // RecNo counts on across pages: with 150 rows a page, the first row of page 3 gets (3 - 1) *
    // 150 + 1 = 301. The floor of 1 keeps a page of 0 from giving negative numbers, such as -149
    // for the first row.
    const int page = std::max(1, Page());
    const int size = std::max(1, PageSize());
    ds.fieldByName(QStringLiteral("RecNo")).setAsInteger((page - 1) * size + ds.recNo());
    ds.fieldByName(QStringLiteral("sType")).setAsString(KindText(operTypeOf(ds)));
}

// The result is only a tail: it relies on a WHERE with at least one condition before it, because
// the box conditions begin with "and".
QString SettlementList::BoxConditions() const {
    QString w = ListBoxConditions(Controls, {{"edt1", " and ContractNO like "},
                                             {"edt2", " and billno like "},
                                             {"edt3", " and CGComName like "},
                                             {"edt4", " and ProjGroupName like "},
                                             {"edt5", " and GroupMgr like "}});
    // The ordering has to stay the last piece, and callers may add no condition after this text,
    // since SQL takes none behind ORDER BY.
    if (Controls.checked(QStringLiteral("chk2"))) w += QStringLiteral(" order by jsdate");
    return w;
}

void SettlementList::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    Store().SetTypeCode(QStringLiteral("1"));
    // the kind of cost is the opened action's own (its session values); the bill window is handed
    // the row's bill
    const QString action = ActionOf(operTypeOf(CdsMaster));
    const QString bill = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    // An OperType without an action leaves the double-click without effect. In the subcontract
    // list, 5 runs "Actfbjs" with the row's MachID, while 2 has no action and opens nothing.
    if (!action.isEmpty() && CallHandler) CallHandler(action, {{core::RunField::MachID, bill}});
}

// ================================================================================================
// TFrmProjPayMentList

QStringList TFrmProjPayMentList::Tabs() {
    return {QString(), QStringLiteral("清包单据"), QStringLiteral("人工费单据"), QStringLiteral("辅材周材费单据"),
            QStringLiteral("机械费单据")};
}

TFrmProjPayMentList::TFrmProjPayMentList(const framework::AncestorEnvironment& env) : SettlementList(env) {
    Caption = QStringLiteral("方单列表");
    bbmc = QStringLiteral("工程收方(劳务费用)单据表");
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("工程收方(劳务费用)单据列表"));
    Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("500"));
    GridColumnOrder = {QStringLiteral("RecNo"),         QStringLiteral("IsAudi"),   QStringLiteral("ContractNO"),
                       QStringLiteral("ProjName"),      QStringLiteral("BillNO"),   QStringLiteral("JSYear"),
                       QStringLiteral("JSMonth"),       QStringLiteral("JSDate"),   QStringLiteral("CGComName"),
                       QStringLiteral("ProjGroupname"), QStringLiteral("GroupMgr"), QStringLiteral("zje"),
                       QStringLiteral("taxzje"),        QStringLiteral("ProjMgr"),  QStringLiteral("sType"),
                       QStringLiteral("UpdateTime"),    QStringLiteral("CGComID"),  QStringLiteral("ProjGroupID")};
    GridFooterTexts = {{QStringLiteral("BillNO"), QStringLiteral("合  计")}};
    GridFooterSums = {QStringLiteral("zje"), QStringLiteral("taxzje")};
    Controls.add(QStringLiteral("btnAudiAll"), ControlKind::Button, kQuery, QStringLiteral("全部审核")).onClick = [this] {
        btnAudiAllClick();
    };
    const services::TRunVarStruct& run = RunDescriptor();
    // The descriptor's texts are GBK bytes and are copied into members here, so a tab change
    // rewrites this window's copy and not the descriptor. ExtraCondition is not trimmed; as it is
    // joined directly behind the project filter, it must be blank or start with "and".
    View = os::fromGbk(run.MasterTableName).trimmed();
    DetailTable = os::fromGbk(run.DetailTableName).trimmed();
    ExtraCondition = os::fromGbk(run.SqlVar);
    if (View.isEmpty()) View = QStringLiteral("VIEW_Oper009List");
}

// The descriptor's caption replaces the one from the constructor, with the fixed text as fallback
// when it is blank. Unlike TFrmFBDList::FormCreate, this one does not run the query itself.
void TFrmProjPayMentList::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    Caption = os::fromGbk(RunDescriptor().CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = QStringLiteral("方单列表");
    Controls.setVisible(QStringLiteral("btnAudiAll"), CanAudit);
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"IsAudi", "审核"},
                                {"ContractNO", "合同号"},
                                {"ProjName", "项目名称"},
                                {"BillNO", "流水号"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"JSDate", "结算日"},
                                {"CGComName", "劳务单位"},
                                {"ProjGroupname", "班组名称"},
                                {"GroupMgr", "班组长"},
                                {"zje", "总金额"},
                                {"taxzje", "含税总金额"},
                                {"ProjMgr", "项目负责人"},
                                {"sType", "单据类型"},
                                {"UpdateTime", "操作日期"},
                                {"CGComID", "往来单位编号"},
                                {"ProjGroupID", "班组编号"}},
                               true);
}

void TFrmProjPayMentList::btnQryExClick() {
    const core::TGVar& g = Session();
    NormalisePageBoxes(QStringLiteral("500"));
    // The project filter comes first because it is the one piece without a leading "and"; the
    // pieces after it can then be added or left out freely.
    QString w = QStringLiteral(" where ") + SettlementProjectFilter(Session()) + ExtraCondition;
    // The own-records filter joins only when both hold: the session is in IsAZ mode and the user's
    // project level is 77 or lower. Level 78 already lists the records of others too.
    if (g.IsAZ && g.UserProjLevel <= 77) w += Session().OwnRecordsFilterText();
    w += BoxConditions();
    LastSql = QStringLiteral("select * from ") + View + w;
    framework::ProgressScope progress(Env);
    // The controls stay detached while the dataset is closed and reopened with the new text. A
    // failing open must attach them again before the error goes on, or the grid would stay frozen;
    // the count and DSMasterDataChange below are then skipped.
    CdsMaster.disableControls();
    CdsMaster.close();
    CdsMaster.setCommandText(LastSql);
    try {
        CdsMaster.open();
    } catch (...) {
        CdsMaster.enableControls();
        throw;
    }
    CdsMaster.enableControls();
    // the whole list comes in one open: what is listed is the total
    const int rows = CdsMaster.recordCount();
    // Both places in the text are %1, and arg fills every occurrence of the lowest marker, so one
    // call sets both numbers: 37 rows give "已列出37条;共37条".
    Controls.setCaption(QStringLiteral("lblTotal"), QStringLiteral("已列出%1条;共%1条").arg(rows));
    DSMasterDataChange();
}

// The number is the tab's index in the window's tab bar, so the cases must follow the order of
// Tabs(). Each case sets view, detail table and condition together, so nothing of the previous tab
// is left over; another index keeps the current values and just queries again.
void TFrmProjPayMentList::TBCListChange(int tab) {
    TabIndex = tab;
    Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    switch (tab) {
        case 1:
            View = QStringLiteral("VIEW_Oper009List"), DetailTable = QStringLiteral("oper0091"),
            ExtraCondition = QStringLiteral(" and opertype=1");
            break;
        case 2:
            // This view is listed without a condition on the bill type. The blanks still have to
            // be assigned, as they clear the condition an earlier tab left behind.
            View = QStringLiteral("VIEW_Oper001List"), DetailTable = QStringLiteral("oper0011"), ExtraCondition = QStringLiteral("  ");
            break;
        case 3:
            View = QStringLiteral("VIEW_Oper009List"), DetailTable = QStringLiteral("oper0091");
            // The parentheses are needed: AND binds tighter than OR, so without them type 9 bills
            // of every project would match, whatever the project filter says.
            ExtraCondition = QStringLiteral("  and (opertype=7 or opertype=9) ");
            break;
        case 4:
            View = QStringLiteral("VIEW_Oper009List"), DetailTable = QStringLiteral("oper0091"),
            ExtraCondition = QStringLiteral("  and (opertype=8)");
            break;
        default:
            break;
    }
    btnQryExClick();
}

// These texts fill the sType column. A type not named here, such as 3 or the -1 of a row without a
// type, gives an empty cell.
QString TFrmProjPayMentList::KindText(int operType) const {
    switch (operType) {
        case 1:
            return QStringLiteral("暂结单");
        case 2:
            return QStringLiteral("费用单");
        case 5:
            return QStringLiteral("结算单");
        case 6:
            return QStringLiteral("人工单");
        case 7:
            return QStringLiteral("辅材单");
        case 8:
            return QStringLiteral("机械单");
        case 9:
            return QStringLiteral("周材单");
        default:
            return QString();
    }
}

QString TFrmProjPayMentList::ActionOf(int operType) const { return core::LabourBillAction(operType, Session().IsAZ); }

// Builds the text without running it. The range, company and project prefix alone choose the
// bills; the tab shown and the other query boxes do not narrow them. The end date must read
// yyyy-MM-dd, since any other form parses to an invalid date and yields an empty upper bound.
QString TFrmProjPayMentList::AudiAllSql(const QString& begin, const QString& end) const {
    // The range holds whole days, both ends included; the project prefix takes its unit works, in
    // the headers and in the lines alike.
    const QDate last = QDate::fromString(end, QStringLiteral("yyyy-MM-dd")).addDays(1);
    const QString c = QuotedStr(GetComID()), p = QuotedStr(GetProjID() + QLatin1Char('%'));
    // The upper bound is the day after the end date, and excluded: an end of 2024-01-31 becomes
    // jsdate<'2024-02-01', which keeps a bill stamped 2024-01-31 15:00 that a comparison with the
    // end date itself would drop.
    const QString range = QStringLiteral(" and jsdate>=") + QuotedStr(begin) + QStringLiteral(" and jsdate<") +
                          QuotedStr(last.toString(QStringLiteral("yyyy-MM-dd")));
    QString sql;
    for (const auto& [head, lines] : {std::pair{QStringLiteral("oper001"), QStringLiteral("oper0011")},
                                      std::pair{QStringLiteral("oper009"), QStringLiteral("oper0091")}}) {
        // The audit time is the database server's clock through GETDATE(), so it does not depend
        // on the clock of the client.
        sql += QStringLiteral(" update ") + head + QStringLiteral(" set isaudi=1,AssessorID=") + QuotedStr(Session().UserName) +
               QStringLiteral(",AuditingTime=GETDATE() where comid= ") + c + QStringLiteral(" and projid like ") + p + range +
               QStringLiteral("; ");
        // The lines are chosen through the MachID of their bills, with the date range applied to
        // the header. The subselect does not test isaudi, so it finds the same bills although the
        // headers were updated just before.
        sql += QStringLiteral(" update ") + lines + QStringLiteral(" set isaudi=1  where comid= ") + c +
               QStringLiteral(" and projid like ") + p + QStringLiteral(" and machid in  (select machid from ") + head +
               QStringLiteral(" where comid= ") + c + QStringLiteral(" and projid like ") + p + range + QStringLiteral("); ");
    }
    return sql;
}

void TFrmProjPayMentList::btnAudiAllClick() {
    // Any answer but Yes leaves before the dates are read, and nothing is sent.
    if (Ask(QStringLiteral("系统将把该时间段内数据全部审核,是否继续?"), core::BoxButtons::YesNo, core::BoxIcon::Warning) != core::IDYES)
        return;
    const QString begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
    const QString end = Controls.text(QStringLiteral("medtEnd")).trimmed();
    // Both dates are checked before the SQL is built, because AudiAllSql parses the end date and
    // puts both into its conditions.
    core::CheckDateText(begin);
    core::CheckDateText(end);
    Env.execSql(AudiAllSql(begin, end));
}

// ================================================================================================
// TFrmFBDList

TFrmFBDList::TFrmFBDList(const framework::AncestorEnvironment& env) : SettlementList(env) {
    Caption = QStringLiteral("分包单据列表");
    bbmc = QStringLiteral("人工方单一览表");
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("分包暂结单单据列表"));
    // Only the label changes: the box still filters on CGComName, as in the labour list.
    Controls.setCaption(QStringLiteral("edt3"), QStringLiteral("分包单位"));
    // The same default is passed to NormalisePageBoxes in btnQryExClick; change both together, or
    // a cleared box comes back with another page size than the list opened with.
    Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    GridColumnOrder = {QStringLiteral("RecNo"),    QStringLiteral("IsAudi"),    QStringLiteral("ContractNO"),
                       QStringLiteral("BillNO"),   QStringLiteral("JSYear"),    QStringLiteral("JSMonth"),
                       QStringLiteral("ProjName"), QStringLiteral("CGComName"), QStringLiteral("ProjGroupname"),
                       QStringLiteral("GroupMgr"), QStringLiteral("zje"),       QStringLiteral("taxzje"),
                       QStringLiteral("ProjMgr"),  QStringLiteral("sType"),     QStringLiteral("UpdateTime")};
    GridFooterTexts = {{QStringLiteral("BillNO"), QStringLiteral("合  计")}};
    GridFooterSums = {QStringLiteral("zje"), QStringLiteral("taxzje")};
}

void TFrmFBDList::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    GridQueryMenu = true;
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"IsAudi", "审核"},
                                {"ContractNO", "合同号"},
                                {"BillNO", "流水号"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"ProjName", "项目名称"},
                                {"CGComName", "分包单位"},
                                {"ProjGroupname", "班组名称"},
                                {"GroupMgr", "班组长"},
                                {"zje", "总金额"},
                                {"taxzje", "含税总金额"},
                                {"ProjMgr", "项目负责人"},
                                {"sType", "单据类型"},
                                {"UpdateTime", "操作日期"}},
                               true);
    // Runs last, when the titles are already registered, so the list is filled as soon as the form
    // is created.
    btnQryExClick();
}

void TFrmFBDList::btnQryExClick() {
    NormalisePageBoxes(QStringLiteral("150"));
    LastSql = QStringLiteral("select * from VIEW_Oper008List ") + QStringLiteral("where ") + SettlementProjectFilter(Session()) +
              BoxConditions();
    framework::ProgressScope progress(Env);
    // Only one page is fetched for this text, which is why CalcFields has to work the page number
    // into RecNo.
    QueryPage(LastSql);
}

QString TFrmFBDList::KindText(int operType) const {
    if (operType == 1) return QStringLiteral("暂结单");
    if (operType == 5) return QStringLiteral("结算单");
    return QString();
}

// Covers the same two types as KindText, 1 and 5. A type added to one needs its entry in the
// other, or rows would show a kind but not open, or the reverse.
QString TFrmFBDList::ActionOf(int operType) const {
    if (operType == 1) return QStringLiteral("actFBJSD");
    if (operType == 5) return QStringLiteral("Actfbjs");
    return QString();
}

// ================================================================================================
// SettlementListWindow

SettlementListWindow::SettlementListWindow(std::unique_ptr<SettlementList> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent) {
    // The form has already been moved into the base class, so it is reached through Form(). The
    // cast tells the two lists apart: only the labour list gets a tab bar, and tabs_ stays null
    // for the other.
    if (auto* labour = dynamic_cast<TFrmProjPayMentList*>(&Form())) {
        tabs_ = new QTabBar(this);
        tabs_->setObjectName(QStringLiteral("TBCList"));
        const QStringList tabs = TFrmProjPayMentList::Tabs();
        for (const QString& t : tabs) tabs_->addTab(t);
        // tab 0 has no caption and cannot be chosen (it stands for "the descriptor as the action set it"):
        // it is not shown as an empty tab either
        const bool blocked = tabs_->blockSignals(true);
        // The tab is hidden and not removed, because removing it would shift the others down and
        // TBCListChange would get the wrong number for each.
        tabs_->setTabEnabled(0, false);
        tabs_->setTabVisible(0, false);
        tabs_->blockSignals(blocked);
        if (labour->Session().IsAZ) tabs_->setTabText(1, QStringLiteral("班组收方单据"));
        // The layout that holds the grid is not known by name, so the layouts are searched for it;
        // indexOf gives -1 where the grid is absent. Inserting at the grid's own index puts the
        // bar directly above it.
        if (QWidget* grid = Widget(QStringLiteral("pnlGRID")))
            for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
                const int at = l->indexOf(grid);
                if (at >= 0) {
                    l->insertWidget(at, tabs_);
                    break;
                }
            }
        // Connected only after the tabs are set up. Disabling the current tab can make the bar
        // select another one, and that must not start a query while the window is still being
        // built.
        connect(tabs_, &QTabBar::currentChanged, this, [this, labour](int tab) { Run([&] { labour->TBCListChange(tab); }); });
    }
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 99999, e));
}

}  // namespace veltrane::contracts
