#pragma once
// The finance windows over the demo database in process: the ledger templates in FormList and the
// finance services answered by the server's procedures.

#include "contract_support.h"
#include "finance/finance_services.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/server/query.h"

namespace veltrane::contracts::test {

struct FinanceFixture : ContractFixture {
    finance::FinanceServices finance;
    QStringList financeSql;                   // texts sent to sqlGetData and execSql
    std::vector<std::pair<finance::ArapArgs, int>> arapCalls;  // iType -1: GetCGComARAPDetail

    FinanceFixture() {
        for (const forms::FormSpec& spec : forms::FinanceFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        finance.arapTotal = [this](const finance::ArapArgs& a, int type) {
            arapCalls.emplace_back(a, type);
            return packet("GetCGComARAPTotal", a, type);
        };
        finance.arapDetail = [this](const finance::ArapArgs& a) {
            arapCalls.emplace_back(a, -1);
            return packet("GetCGComARAPDetail", a, -1);
        };
        finance.sqlGetData = [this](const QString& sql) {
            financeSql << sql;
            return server::buildDataPacket(*server.db, server::openQuery(*server.db, sql.toStdString()));
        };
        finance.execSql = [this](const QString& sql) {
            financeSql << sql;
            server.exec(sql);
        };
        finance::SetFinanceServices(&finance);
        core::GVar().CGComID.clear();
    }
    ~FinanceFixture() {
        finance::SetFinanceServices(nullptr);
        core::GVar().CGComID.clear();
        core::GVar().UserDataLevel = 0;
    }

    QByteArray packet(const char* proc, const finance::ArapArgs& a, int type) {
        std::vector<server::Value> args{a.comId.toStdString(), a.projId.toStdString(), a.cgCom.toStdString(), std::int64_t(a.year),
                                        std::int64_t(a.month),  a.begin.toStdString(),  a.end.toStdString()};
        if (type >= 0) args.emplace_back(std::int64_t(type));
        const auto sets = server::callProcedure(*server.db, proc, args);
        return server::buildDataPacket(*server.db, sets.front());
    }
};

// The program headless: the finance fixture with the action list, the contract windows registered
// and every right granted.
struct FinanceProgram : FinanceFixture {
    core::ActionModule module;
    FinanceProgram() {
        RegisterContractWindows();
        rights = allRights();
    }
    ~FinanceProgram() {
        core::GVar().FundBillID.clear();
        core::GVar().ExpenseID.clear();
    }
    // A modal action: `drive` runs with the window once it shows, which is then closed.
    QString modal(const QString& action, const std::function<void(QWidget*)>& drive) { return RunModalAction(action, drive, &boxes, core::IDNO); }
    // A child action: the window it opened (kept by its class).
    QWidget* child(const QString& action, const QString& cls) {
        core::DMC_Operation()->execute(action);
        QApplication::processEvents();
        return core::FormRef(cls).data();
    }
};

}  // namespace veltrane::contracts::test
