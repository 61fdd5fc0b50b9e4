/*
 * Lists finance bills page by page, marks a project's bills as audited and opens the bill behind a
 * row. FinanceBillList does the shared work from its Config, which names the view, the tables to
 * audit, the action to open and the grid's columns. The two derived lists supply that Config and
 * decide in OpenRow what a double click opens. Opening goes through CallHandlerWith or
 * ExecuteAction, function members set in the constructor, and hands the current row's MachID
 * along.
 */
#include "billlists/bill_lists.h"

#include "common/contract_common.h"
#include "settle/settle_bill.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QIntValidator>
#include <QLineEdit>

namespace veltrane::contracts {

using core::QuotedStr;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");

// A page box holds a whole number of at least 1; anything else stops the query with the
// conversion error of its text.
void RequirePageNumber(const QString& text) {
    // Surrounding blanks are accepted, so " 2 " passes. "abc", "1.5" and empty text give the
    // integer error, "0" and "-3" the page error. The flag is tested first because a failed toInt
    // also returns 0 and would give the wrong message.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw core::Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (n < 1) throw core::Error(QStringLiteral("'%1' is not a valid page").arg(text));
}

// What an expense row hands the expense window, as an expense action fills it, and the row's bill.
std::vector<core::RunSet> ExpenseRun(const QString& caption, const QString& file, const QString& type, std::vector<core::RunSet> bill) {
    std::vector<core::RunSet> run{{core::RunField::CaptionName, caption},
                                  {core::RunField::ModuleName, caption},
                                  {core::RunField::CellFileName, file},
                                  {core::RunField::TheType, type}};
    // The bill's entries follow the four action settings. With no current row the bill is empty
    // and just those four are handed over.
    run.insert(run.end(), bill.begin(), bill.end());
    return run;
}

}  // namespace

// ================================================================================================
// FinanceBillList

FinanceBillList::FinanceBillList(const framework::AncestorEnvironment& env, Kind kind) : TFrmAncestorEXRep(env), Config(std::move(kind)) {
    // kind has been moved into Config, so everything from here on reads Config and not the
    // parameter.
    Caption = Config.caption;
    bbmc = Config.title;
    Controls.setCaption(QStringLiteral("pnlTitle"), Config.title);
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("edt1"), ControlKind::Edit, kQuery, QStringLiteral("合同编号"));
    c.add(QStringLiteral("edt2"), ControlKind::Edit, kQuery, QStringLiteral("单据编号"));
    c.add(QStringLiteral("edt3"), ControlKind::Edit, kQuery, QStringLiteral("往来单位"));
    AddDateRangeAndPaging(c, kQuery);
    c.setVisible(QStringLiteral("btnAudi"), true);
    c.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    c.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    const QDate today = core::Today();
    // The range starts on 1 January of the current year: opened on 2024-05-20, it runs from
    // 2024-01-01 to 2024-05-20.
    c.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    c.setText(QStringLiteral("medtEnd"), today.toString(QStringLiteral("yyyy-MM-dd")));
    KeyFieldName = QStringLiteral("MachID");
    // RecNO is calculated on the client and does not come from the view, so the field and its
    // handler have to exist before the first query in FormCreate.
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) { CalcFields(ds); };
    // Two ways to open an action: this one calls the action's own handler, while ExecuteAction
    // below runs the action through execute. Both capture this and so must not outlive the list.
    CallHandlerWith = [this](const QString& action, const std::vector<core::RunSet>& handed) {
        Ctx().Opener().callOwnHandler(action, handed);
    };
    ExecuteAction = [this](const QString& action, const std::vector<core::RunSet>& handed) { Ctx().Opener().execute(action, handed); };
}

void FinanceBillList::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    GridQueryMenu = true;
    // The list queries as soon as it is created, with the page, page size and dates the
    // constructor put into the boxes.
    btnQryExClick();
}

// Names the current row's bill by its MachID. Without an open dataset or a row the result is
// empty, so the opened action is handed no bill.
std::vector<core::RunSet> FinanceBillList::CurrentBill() const {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return {};
    return {{core::RunField::MachID, core::CurrentFieldText(CdsMaster, QStringLiteral("MachID"))}};
}

void FinanceBillList::CalcFields(ClientDataSet& ds) {
    // Numbering runs on across pages: on page 3 with 150 rows a page, the second record gets
    // (3-1)*150+2 = 302. The lower bound of 1 keeps the number from going negative when a box
    // holds less while rows are recalculated.
    ds.fieldByName(QStringLiteral("RecNO")).setAsInteger((std::max(1, Page()) - 1) * std::max(1, PageSize()) + ds.recNo());
}

// The project filter opens the where clause, because the box conditions after it begin with "and".
QString FinanceBillList::Condition() const {
    QString w = QStringLiteral(" where ") + SettlementProjectFilter(Session()) +
                ListBoxConditions(Controls,
                                  {{"edt1", " and ContractNO like "}, {"edt2", " and billno like "}, {"edt3", " and CGComName like "}});
    // The ordering must stay the last part of the text, after the conditions. It applies just to
    // kinds with dateSort, and then only while chk2 is ticked.
    if (Config.dateSort && Controls.checked(QStringLiteral("chk2"))) w += QStringLiteral(" order by jsdate,Aid");
    return w;
}

void FinanceBillList::btnQryExClick() {
    // Both boxes are checked before anything is touched, so a wrong number leaves the rows and
    // LastSql as they were.
    RequirePageNumber(Controls.text(QStringLiteral("EdtPage")));
    RequirePageNumber(Controls.text(QStringLiteral("EdtPageSize")));
    const QString w = Condition();
    LastSql = QStringLiteral("select * from ") + Config.view + QLatin1Char(' ') + w;
    framework::ProgressScope progress(Env);
    CdsMaster.disableControls();
    // The destructor switches the grid's updates back on when the method is left, also when the
    // query throws. Without that pairing, a failed query would leave the grid disconnected from
    // its data.
    struct Enable {
        ClientDataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{CdsMaster};
    CdsMaster.setCommandText(LastSql);
    QueryPage(LastSql);
    // only the titled fields are the grid's columns
    if (CdsMaster.active()) ShowOnlyFields(CdsMaster, Config.titles);
}

// Two updates in one text, for the bills and for their lines. The project is matched as a prefix:
// P01 becomes like 'P01%' and so covers P0102 as well. The conditions in the query boxes do not
// narrow this, so bills outside the page shown are audited too.
QString FinanceBillList::AuditSql() const {
    const QString proj = QuotedStr(GetProjID() + QLatin1Char('%'));
    return QStringLiteral("update ") + Config.auditHead + QStringLiteral(" set isaudi=1 where projid like ") + proj + QLatin1Char('\n') +
           QStringLiteral(" update ") + Config.auditLines + QStringLiteral(" set isaudi=1 where projid like ") + proj;
}

// Does nothing without the right to audit. The message follows the statement, so an exception from
// it skips the message.
void FinanceBillList::btnAudiClick() {
    if (!CanAudit) return;
    framework::ProgressScope progress(Env);
    Env.execSql(AuditSql());
    WarnMsgTo(QStringLiteral("全部审核完成！"));
}

// Checks for a current row here so that the OpenRow of a derived list can rely on one.
void FinanceBillList::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    framework::ProgressScope progress(Env);
    OpenRow();
}

// ================================================================================================
// TFrmCWList

TFrmCWList::TFrmCWList(const framework::AncestorEnvironment& env)
    : FinanceBillList(env,
                      {QStringLiteral("收付单据列表"),
                       QStringLiteral("财务收付单据列表"),
                       QStringLiteral("VIEW_Fina001"),
                       QStringLiteral("actARAPInvoice"),
                       QStringLiteral("fina001"),
                       QStringLiteral("fina0011"),
                       false,
                       {{QStringLiteral("RecNO"), QStringLiteral("序号")},          {QStringLiteral("ComID"), QStringLiteral("公司编号")},
                        {QStringLiteral("ProjID"), QStringLiteral("工程编号")},     {QStringLiteral("JSTYPE"), QStringLiteral("结算类别")},
                        {QStringLiteral("CGComName"), QStringLiteral("往来单位")},  {QStringLiteral("isLock"), QStringLiteral("锁定")},
                        {QStringLiteral("JSDate"), QStringLiteral("系统结算日")},   {QStringLiteral("IsAudi"), QStringLiteral("审核")},
                        {QStringLiteral("UpdateTime"), QStringLiteral("操作日期")}, {QStringLiteral("Pursebearer"), QStringLiteral("财务")},
                        {QStringLiteral("Cashier"), QStringLiteral("出纳")},        {QStringLiteral("sanctifier"), QStringLiteral("财务")},
                        {QStringLiteral("FPBillNO"), QStringLiteral("发票号")},     {QStringLiteral("sr"), QStringLiteral("收入(元)")},
                        {QStringLiteral("zc"), QStringLiteral("支出(元)")},         {QStringLiteral("IsHz"), QStringLiteral("红字")},
                        {QStringLiteral("ProjName"), QStringLiteral("项目名称")},   {QStringLiteral("JSYear"), QStringLiteral("年")},
                        {QStringLiteral("JSMonth"), QStringLiteral("月")},          {QStringLiteral("BillNO"), QStringLiteral("流水号")},
                        {QStringLiteral("ContractNO"), QStringLiteral("合同编号")}}}) {
    // the vouchers carry no project name: it is looked up in the session's project list
    CdsMaster.addCalculatedField(QStringLiteral("ProjName"), dataset::DataType::String, 255);
    // This replaces the handler the base constructor set, so CalcFields has to be called again or
    // RecNO would stay empty.
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) {
        CalcFields(ds);
        ds.fieldByName(QStringLiteral("ProjName"))
            .setAsString(SessionProjectName(Store(), core::CurrentFieldText(ds, QStringLiteral("ProjID"))));
    };
}

// A double click uses the handler call, whereas the edit and delete buttons below go through
// ExecuteAction with the same action and bill.
void TFrmCWList::OpenRow() {
    if (CallHandlerWith) CallHandlerWith(Config.openAction, CurrentBill());
}

// Edit and delete both open the bill in its own window; the list itself changes no record.
void TFrmCWList::BtnEditClick() { ExecuteAction(Config.openAction, CurrentBill()); }
void TFrmCWList::BtnDelClick() { ExecuteAction(Config.openAction, CurrentBill()); }

// ================================================================================================
// TFrmFinaExpenseList

TFrmFinaExpenseList::TFrmFinaExpenseList(const framework::AncestorEnvironment& env)
    : FinanceBillList(env, {QStringLiteral("费用列表"),
                            QStringLiteral("其它费用单据列表"),
                            QStringLiteral("VIEW_Oper004List"),
                            QStringLiteral("CostringPaymentInfo"),
                            QStringLiteral("oper004"),
                            QStringLiteral("oper0041"),
                            true,
                            {{QStringLiteral("RecNO"), QStringLiteral("序号")},
                             {QStringLiteral("CGComID"), QStringLiteral("往来单位编号")},
                             {QStringLiteral("CGComName"), QStringLiteral("往来单位")},
                             {QStringLiteral("ProjName"), QStringLiteral("工程名称")},
                             {QStringLiteral("ProjMgr"), QStringLiteral("项目负责人")},
                             {QStringLiteral("JSYear"), QStringLiteral("年")},
                             {QStringLiteral("JSMonth"), QStringLiteral("月")},
                             {QStringLiteral("BillNO"), QStringLiteral("流水号")},
                             {QStringLiteral("JSDate"), QStringLiteral("日期")},
                             {QStringLiteral("zje"), QStringLiteral("总金额")},
                             {QStringLiteral("taxzje"), QStringLiteral("含税总金额")},
                             {QStringLiteral("ContractNO"), QStringLiteral("合同编号")},
                             {QStringLiteral("HavePay"), QStringLiteral("已付款")},
                             {QStringLiteral("TheType"), QStringLiteral("类型")},
                             {QStringLiteral("IsAudi"), QStringLiteral("审核")},
                             {QStringLiteral("IsHZ"), QStringLiteral("红字")}}}) {}

// Opens the row in the expense window, in the mode its TheType asks for. The type code is set
// first because both branches need it before the window opens.
void TFrmFinaExpenseList::OpenRow() {
    Store().SetTypeCode(QStringLiteral("5"));
    // the kind of cost is the opened action's own (its session values)
    if (core::CurrentFieldText(CdsMaster, QStringLiteral("TheType")) == QStringLiteral("费用")) {
        // Only rows whose type is exactly "费用" come here. Whatever else the field holds, including
        // empty text, is opened as an invoice below.
        if (CallHandlerWith)
            CallHandlerWith(Config.openAction, ExpenseRun(QStringLiteral("其它费用"), QStringLiteral("CB其它费用.cll"),
                                                          QStringLiteral("费用"), CurrentBill()));
        return;
    }
    // an invoice opens the expense window in its invoice mode
    if (CallHandlerWith)
        CallHandlerWith(QStringLiteral("actInvoiceInfo"),
                        ExpenseRun(QStringLiteral("发票信息"), QStringLiteral("ZJ发票信息.cll"), QStringLiteral("发票"), CurrentBill()));
}

// Insert, edit and delete lead to the same action, and insert hands over the current bill too. In
// an empty list no MachID goes along.
void TFrmFinaExpenseList::BtnInsertClick() { ExecuteAction(Config.openAction, CurrentBill()); }
void TFrmFinaExpenseList::BtnEditClick() { ExecuteAction(Config.openAction, CurrentBill()); }
void TFrmFinaExpenseList::BtnDelClick() { ExecuteAction(Config.openAction, CurrentBill()); }

// ================================================================================================
// FinanceBillListWindow

FinanceBillListWindow::FinanceBillListWindow(std::unique_ptr<FinanceBillList> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent) {
    // The cast gives null for a name without a line edit, which is then skipped. The edit is the
    // validator's parent and deletes it. The validator limits typing to 1 to 9999 but lets a box
    // be emptied, so btnQryExClick still checks the text.
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 9999, e));
}

}  // namespace veltrane::contracts
