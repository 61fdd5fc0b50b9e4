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

#include "environment_holders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

// Makes each class over a session and a server that belong to this test alone, then has the helper
// check what the made form holds. A class that reached for a global client instead of its
// environment would show up here.
TEST(ContractContext, EveryRulesClassHoldsTheEnvironmentItIsGiven) {
    ContractFixture fx;
    // Has to come before the first form is made, since constructors may already use the session
    // and the server.
    framework::RunningClient::Remove();  // nothing to fall back to
    // Session store and server double are handed on by address, so they are declared ahead of the
    // environment and outlive the forms made from it.
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    // The session is filled first because constructors read it: TFrmContractStockInfo, for one,
    // chooses its template by IsAZ.
    AncestorFixture::fillSession(session);
    // An object of its own over the fixture's server. Calls still find a database behind it, while
    // a form holding the fixture's server directly can be told from one holding this double.
    framework::test::ServerDouble server(fx.server);
    // The session and server are replaced on a local environment, which keeps the fixture's other
    // settings.
    framework::AncestorEnvironment env = fx.env;
    env.context.SetSession(&sessions);
    env.context.SetServer(&server);
    // Each entry pairs a name with a function that makes the form. The name is plain text the
    // compiler does not compare with the type, so both must be changed together. A new rules class
    // is covered only once it is added here. TFrmContractPersonSet has its own lambda because its
    // constructor also takes a key.
    const std::vector<std::pair<const char*, framework::test::MakeForm>> classes = {
        {"TFrmContractInfoMD", framework::test::MadeOver<TFrmContractInfoMD>()},
        {"TFrmContractInfoInstall", framework::test::MadeOver<TFrmContractInfoInstall>()},
        {"TFrmContractInfoList", framework::test::MadeOver<TFrmContractInfoList>()},
        {"TFrmContractInfoSingle", framework::test::MadeOver<TFrmContractInfoSingle>()},
        {"TFrmContractStockInfo", framework::test::MadeOver<TFrmContractStockInfo>()},
        {"TFrmContractExec", framework::test::MadeOver<TFrmContractExec>()},
        {"TFrmContractPersonSet",
         [](const framework::AncestorEnvironment& e) { return std::make_unique<TFrmContractPersonSet>(e, QStringLiteral("K1")); }},
        {"TFrmPayInfo", framework::test::MadeOver<TFrmPayInfo>()},
        {"TFrmReportInfo", framework::test::MadeOver<TFrmReportInfo>()},
        {"TFrmFinaChgTotal", framework::test::MadeOver<TFrmFinaChgTotal>()},
        {"TFrmProjPayMentInfoEx", framework::test::MadeOver<TFrmProjPayMentInfoEx>()},
        {"TFrmProjGCFB", framework::test::MadeOver<TFrmProjGCFB>()},
        {"TFrmProjPayMentList", framework::test::MadeOver<TFrmProjPayMentList>()},
        {"TFrmFBDList", framework::test::MadeOver<TFrmFBDList>()},
        {"TFrmRepPayMentDetail", framework::test::MadeOver<TFrmRepPayMentDetail>()},
        {"TFrmRepPaymentTotalSub", framework::test::MadeOver<TFrmRepPaymentTotalSub>()},
        {"TFrmRepPayMentDetailEx", framework::test::MadeOver<TFrmRepPayMentDetailEx>()},
        {"TFrmRepGCFBTJ", framework::test::MadeOver<TFrmRepGCFBTJ>()},
        {"TFrmRepGCFBTJrgfx", framework::test::MadeOver<TFrmRepGCFBTJrgfx>()},
        {"TFrmCGComARAPDetail", framework::test::MadeOver<TFrmCGComARAPDetail>()},
        {"TFrmQryCGComARAPDetail", framework::test::MadeOver<TFrmQryCGComARAPDetail>()},
        {"TFrmCGComARAPTotal", framework::test::MadeOver<TFrmCGComARAPTotal>()},
        {"TFrmCGComARAPMonthTotal", framework::test::MadeOver<TFrmCGComARAPMonthTotal>()},
        {"TFrmFinancingInit", framework::test::MadeOver<TFrmFinancingInit>()},
        {"TFrmARAPInvoice", framework::test::MadeOver<TFrmARAPInvoice>()},
        {"TFrmFinaInvoice", framework::test::MadeOver<TFrmFinaInvoice>()},
        {"TFrmWriteOffBill", framework::test::MadeOver<TFrmWriteOffBill>()},
        {"TFrmFinaExpense", framework::test::MadeOver<TFrmFinaExpense>()},
        {"TFrmCWList", framework::test::MadeOver<TFrmCWList>()},
        {"TFrmFinaExpenseList", framework::test::MadeOver<TFrmFinaExpenseList>()},
        {"TFrmARAPDetail", framework::test::MadeOver<TFrmARAPDetail>()},
        {"TFrmARAPTotal", framework::test::MadeOver<TFrmARAPTotal>()},
        {"TFrmRepExpenseDetail", framework::test::MadeOver<TFrmRepExpenseDetail>()},
        {"TFrmFinaDetail", framework::test::MadeOver<TFrmFinaDetail>()},
        {"TFrmRepCWDetail", framework::test::MadeOver<TFrmRepCWDetail>()},
        {"TFrmAPListList", framework::test::MadeOver<TFrmAPListList>()},
    };
    // Server and session are passed beside the environment as the expected values for each form
    // made from the list.
    framework::test::ExpectEachHoldsTheEnvironment(env, server, session, classes);
}
