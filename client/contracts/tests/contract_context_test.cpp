// Every rules class of the module is made over the environment it is given: it holds that
// environment's session and server, also when no running client is installed to fall back to.
#include "accountledger/account_books.h"
#include "billlists/bill_lists.h"
#include "change/contract_change.h"
#include "contract_support.h"
#include "exec/contract_exec.h"
#include "expense/fina_expense.h"
#include "fundledgers/fund_ledgers.h"
#include "fundplans/fund_plans.h"
#include "ledger/arap_ledgers.h"
#include "list/contract_list.h"
#include "opening/financing_init.h"
#include "person/contract_person.h"
#include "records/contract_records.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "sheet/contract_sheet.h"
#include "single/contract_single.h"
#include "stock/contract_stock.h"
#include "voucher/vouchers.h"
#include "writeoff/writeoff_bill.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

using Make = std::function<std::unique_ptr<framework::TFrmAncestor>(const framework::AncestorEnvironment&)>;

template <typename T>
std::unique_ptr<framework::TFrmAncestor> made(const framework::AncestorEnvironment& env) {
    return std::make_unique<T>(env);
}

}  // namespace

TEST(ContractContext, EveryRulesClassHoldsTheEnvironmentItIsGiven) {
    ContractFixture fx;
    framework::RunningClient::Remove();  // nothing to fall back to
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    AncestorFixture::fillSession(session);
    framework::test::ServerDouble server(fx.server);
    framework::AncestorEnvironment env = fx.env;
    env.context.SetSession(&sessions);
    env.context.SetServer(&server);
    const std::vector<std::pair<const char*, Make>> classes = {
        {"TFrmContractInfoMD", made<TFrmContractInfoMD>},
        {"TFrmContractInfoInstall", made<TFrmContractInfoInstall>},
        {"TFrmContractInfoList", made<TFrmContractInfoList>},
        {"TFrmContractInfoSingle", made<TFrmContractInfoSingle>},
        {"TFrmContractStockInfo", made<TFrmContractStockInfo>},
        {"TFrmContractExec", made<TFrmContractExec>},
        {"TFrmContractPersonSet",
         [](const framework::AncestorEnvironment& e) { return std::make_unique<TFrmContractPersonSet>(e, QStringLiteral("K1")); }},
        {"TFrmPayInfo", made<TFrmPayInfo>},
        {"TFrmReportInfo", made<TFrmReportInfo>},
        {"TFrmFinaChgTotal", made<TFrmFinaChgTotal>},
        {"TFrmProjPayMentInfoEx", made<TFrmProjPayMentInfoEx>},
        {"TFrmProjGCFB", made<TFrmProjGCFB>},
        {"TFrmProjPayMentList", made<TFrmProjPayMentList>},
        {"TFrmFBDList", made<TFrmFBDList>},
        {"TFrmRepPayMentDetail", made<TFrmRepPayMentDetail>},
        {"TFrmRepPaymentTotalSub", made<TFrmRepPaymentTotalSub>},
        {"TFrmRepPayMentDetailEx", made<TFrmRepPayMentDetailEx>},
        {"TFrmRepGCFBTJ", made<TFrmRepGCFBTJ>},
        {"TFrmRepGCFBTJrgfx", made<TFrmRepGCFBTJrgfx>},
        {"TFrmCGComARAPDetail", made<TFrmCGComARAPDetail>},
        {"TFrmQryCGComARAPDetail", made<TFrmQryCGComARAPDetail>},
        {"TFrmCGComARAPTotal", made<TFrmCGComARAPTotal>},
        {"TFrmCGComARAPMonthTotal", made<TFrmCGComARAPMonthTotal>},
        {"TFrmFinancingInit", made<TFrmFinancingInit>},
        {"TFrmARAPInvoice", made<TFrmARAPInvoice>},
        {"TFrmFinaInvoice", made<TFrmFinaInvoice>},
        {"TFrmWriteOffBill", made<TFrmWriteOffBill>},
        {"TFrmFinaExpense", made<TFrmFinaExpense>},
        {"TFrmCWList", made<TFrmCWList>},
        {"TFrmFinaExpenseList", made<TFrmFinaExpenseList>},
        {"TFrmARAPDetail", made<TFrmARAPDetail>},
        {"TFrmARAPTotal", made<TFrmARAPTotal>},
        {"TFrmRepExpenseDetail", made<TFrmRepExpenseDetail>},
        {"TFrmFinaDetail", made<TFrmFinaDetail>},
        {"TFrmRepCWDetail", made<TFrmRepCWDetail>},
        {"TFrmAPListList", made<TFrmAPListList>},
    };
    for (const auto& [name, make] : classes) {
        SCOPED_TRACE(name);
        std::unique_ptr<framework::TFrmAncestor> form;
        ASSERT_NO_THROW(form = make(env));
        EXPECT_EQ(&form->Ctx().Server(), static_cast<const framework::ServerFacade*>(&server));
        EXPECT_EQ(&form->Session(), &session);
    }
}
