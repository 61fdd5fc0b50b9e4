#pragma once
// The expense windows over the demo database in process: the finance fixture with the expense
// templates in FormList, and the voucher list's view when the database has none of its own.

#include "finance_support.h"

namespace veltrane::contracts::test {

struct ExpenseFixture : FinanceFixture {
    ExpenseFixture() {
        for (const forms::FormSpec& spec : forms::ExpenseFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        if (count(QStringLiteral("select count(*) from sqlite_master where name='VIEW_Fina001'")) == 0)
            server.db->execScript("CREATE VIEW VIEW_Fina001 AS SELECT * FROM Fina001");
        // the stand-in runs a text of several statements in one transaction
        env.execSql = [this](const QString& text) {
            execs << text;
            server::executeSql(*server.db, text.toStdString(), server::StatementLimit::Batch);
        };
        installEnvironment();
    }
    ~ExpenseFixture() {
        core::TGVar& g = core::GVar();
        g.ExpenseID.clear();
        g.FundBillID.clear();
        g.ACType.clear();
        g.CostKind.clear();
    }
};

}  // namespace veltrane::contracts::test
