#include "veltrane/contracts/register.h"

#include "billlists/bill_lists.h"
#include "accountledger/account_books.h"
#include "change/contract_change.h"
#include "expense/fina_expense.h"
#include "exec/contract_exec.h"
#include "fundledgers/fund_ledgers.h"
#include "fundplans/fund_plans.h"
#include "ledger/arap_ledgers.h"
#include "opening/financing_init.h"
#include "voucher/vouchers.h"
#include "writeoff/writeoff_bill.h"
#include "list/contract_list.h"
#include "person/contract_person.h"
#include "records/contract_records.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "sheet/contract_sheet.h"
#include "single/contract_single.h"
#include "stock/contract_stock.h"
#include "veltrane/core/mainwindow/windowregistry.h"

namespace veltrane::contracts {

namespace {
template <typename Window, typename Rules>
void add(const char* name) {
    core::RegisterWindowClass(QString::fromLatin1(name),
                              [](QWidget* parent) -> QWidget* { return new Window(std::make_unique<Rules>(), parent); });
}
}  // namespace

QStringList ContractWindowClasses() {
    return {QStringLiteral("TFrmContractInfoMD"),     QStringLiteral("TFrmContractInfoInstall"),
            QStringLiteral("TFrmContractInfoList"),   QStringLiteral("TFrmContractInfoSingle"),
            QStringLiteral("TFrmContractStockInfo"),  QStringLiteral("TFrmContractExec"),
            QStringLiteral("TFrmContractPersonSet"),  QStringLiteral("TFrmPayInfo"),
            QStringLiteral("TFrmReportInfo"),         QStringLiteral("TFrmFinaChgTotal"),
            QStringLiteral("TFrmProjPayMentInfoEx"),  QStringLiteral("TFrmProjGCFB"),
            QStringLiteral("TFrmProjPayMentList"),    QStringLiteral("TFrmFBDList"),
            QStringLiteral("TFrmRepPayMentDetail"),   QStringLiteral("TFrmRepPaymentTotalSub"),
            QStringLiteral("TFrmRepPayMentDetailEx"), QStringLiteral("TFrmRepGCFBTJ"),
            QStringLiteral("TFrmRepGCFBTJrgfx"),      QStringLiteral("TFrmCGComARAPDetail"),
            QStringLiteral("TFrmCGComARAPTotal"),     QStringLiteral("TFrmCGComARAPMonthTotal"),
            QStringLiteral("TFrmFinancingInit"),      QStringLiteral("TFrmARAPInvoice"),
            QStringLiteral("TFrmFinaInvoice"),        QStringLiteral("TFrmWriteOffBill"),
            QStringLiteral("TFrmFinaExpense"),        QStringLiteral("TFrmCWList"),
            QStringLiteral("TFrmFinaExpenseList"),    QStringLiteral("TFrmARAPDetail"),
            QStringLiteral("TFrmARAPTotal"),          QStringLiteral("TFrmRepExpenseDetail"),
            QStringLiteral("TFrmFinaDetail"),         QStringLiteral("TFrmRepCWDetail"),
            QStringLiteral("TFrmAPListList"),         QStringLiteral("TFrmDRzjjh")};
}

void RegisterContractWindows() {
    add<ContractSheetWindow, TFrmContractInfoMD>("TFrmContractInfoMD");
    add<ContractSheetWindow, TFrmContractInfoInstall>("TFrmContractInfoInstall");
    add<ContractListWindow, TFrmContractInfoList>("TFrmContractInfoList");
    add<framework::SheetFormWindow, TFrmContractInfoSingle>("TFrmContractInfoSingle");
    add<framework::SheetFormWindow, TFrmContractStockInfo>("TFrmContractStockInfo");
    add<framework::SheetFormWindow, TFrmContractExec>("TFrmContractExec");
    add<ContractPersonWindow, TFrmContractPersonSet>("TFrmContractPersonSet");
    add<framework::SheetFormWindow, TFrmPayInfo>("TFrmPayInfo");
    add<framework::SheetFormWindow, TFrmReportInfo>("TFrmReportInfo");
    add<framework::SheetFormWindow, TFrmFinaChgTotal>("TFrmFinaChgTotal");
    add<SettlementBillWindow, TFrmProjPayMentInfoEx>("TFrmProjPayMentInfoEx");
    add<SettlementBillWindow, TFrmProjGCFB>("TFrmProjGCFB");
    add<SettlementListWindow, TFrmProjPayMentList>("TFrmProjPayMentList");
    add<SettlementListWindow, TFrmFBDList>("TFrmFBDList");
    add<SettlementReportWindow, TFrmRepPayMentDetail>("TFrmRepPayMentDetail");
    add<SettlementReportWindow, TFrmRepPaymentTotalSub>("TFrmRepPaymentTotalSub");
    add<SettlementReportWindow, TFrmRepPayMentDetailEx>("TFrmRepPayMentDetailEx");
    add<SettlementReportWindow, TFrmRepGCFBTJ>("TFrmRepGCFBTJ");
    add<SettlementReportWindow, TFrmRepGCFBTJrgfx>("TFrmRepGCFBTJrgfx");
    add<framework::AncestorWindow, TFrmCGComARAPDetail>("TFrmCGComARAPDetail");
    add<SettlementReportWindow, TFrmCGComARAPTotal>("TFrmCGComARAPTotal");
    add<SettlementReportWindow, TFrmCGComARAPMonthTotal>("TFrmCGComARAPMonthTotal");
    add<framework::AncestorWindow, TFrmFinancingInit>("TFrmFinancingInit");
    add<framework::SheetFormWindow, TFrmARAPInvoice>("TFrmARAPInvoice");
    add<framework::SheetFormWindow, TFrmFinaInvoice>("TFrmFinaInvoice");
    add<framework::SheetFormWindow, TFrmWriteOffBill>("TFrmWriteOffBill");
    add<framework::SheetFormWindow, TFrmFinaExpense>("TFrmFinaExpense");
    add<FinanceBillListWindow, TFrmCWList>("TFrmCWList");
    add<FinanceBillListWindow, TFrmFinaExpenseList>("TFrmFinaExpenseList");
    add<SettlementReportWindow, TFrmARAPDetail>("TFrmARAPDetail");
    add<SettlementReportWindow, TFrmARAPTotal>("TFrmARAPTotal");
    add<SettlementReportWindow, TFrmRepExpenseDetail>("TFrmRepExpenseDetail");
    add<SettlementReportWindow, TFrmFinaDetail>("TFrmFinaDetail");
    add<SettlementReportWindow, TFrmRepCWDetail>("TFrmRepCWDetail");
    add<FundPlanListWindow, TFrmAPListList>("TFrmAPListList");
    core::RegisterWindowClass(QStringLiteral("TFrmDRzjjh"), [](QWidget* parent) -> QWidget* { return new TFrmDRzjjh(parent); });
}

}  // namespace veltrane::contracts
