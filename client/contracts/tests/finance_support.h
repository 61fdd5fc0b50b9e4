#pragma once
// The finance windows over the demo database in process: the ledger templates in FormList and the
// finance services answered by the server's procedures.

#include "contract_support.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/server/query.h"

namespace veltrane::contracts::test {

struct FinanceFixture : ContractFixture {
    QStringList& financeSql = calls.sent;                        // every text sent, in order
    std::vector<std::pair<framework::ArapArgs, int>> arapCalls;  // iType -1: GetCGComARAPDetail

    FinanceFixture() {
        for (const forms::FormSpec& spec : forms::FinanceFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        calls.arapTotal = [this, run = calls.arapTotal](const framework::ArapArgs& a, int type) {
            arapCalls.emplace_back(a, type);
            return run(a, type);
        };
        calls.arapDetail = [this, run = calls.arapDetail](const framework::ArapArgs& a) {
            arapCalls.emplace_back(a, -1);
            return run(a);
        };
        session.Record().CGComID.clear();
    }
    ~FinanceFixture() {
        session.Record().CGComID.clear();
        session.Record().UserDataLevel = 0;
    }
};

// The program headless: the finance fixture with the action list, the contract windows registered
// and every right granted.
struct FinanceProgram : FinanceFixture {
    core::ActionModule module{session};
    FinanceProgram() {
        RegisterContractWindows();
        rights = allRights();
    }
    ~FinanceProgram() {
        session.Record().FundBillID.clear();
        session.Record().ExpenseID.clear();
    }
    // A modal action: `drive` runs with the window once it shows, which is then closed.
    QString modal(const QString& action, const std::function<void(QWidget*)>& drive) {
        return RunModalAction(action, drive, &boxes, core::IDNO);
    }
    // A child action: the window it opened (kept by its class).
    QWidget* child(const QString& action, const QString& cls) {
        core::DMC_Operation()->execute(action);
        QApplication::processEvents();
        return core::FormRef(cls).data();
    }
};

}  // namespace veltrane::contracts::test
