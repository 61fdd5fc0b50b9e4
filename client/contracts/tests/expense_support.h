#pragma once
// The expense windows over the demo database in process: the finance fixture with the expense
// templates in FormList, the voucher list's view when the database has none of its own, and the
// stand-in's run of a text of several statements in one transaction.

#include "finance_support.h"

namespace veltrane::contracts::test {

inline void PrepareExpenses(FinanceFixture& fx) {
    for (const forms::FormSpec& spec : forms::ExpenseFormSpecs()) {
        QString error;
        sheet::writeFileAtomically(fx.path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
    }
    if (fx.count(QStringLiteral("select count(*) from sqlite_master where name='VIEW_Fina001'")) == 0)
        fx.server.db->execScript("CREATE VIEW VIEW_Fina001 AS SELECT * FROM Fina001");
    fx.env.execSql = [&fx](const QString& text) {
        fx.execs << text;
        server::executeSql(*fx.server.db, text.toStdString(), server::StatementLimit::Batch);
    };
    fx.installEnvironment();
}

struct ExpenseFixture : FinanceFixture {
    ExpenseFixture() { PrepareExpenses(*this); }
};

// The program headless with the expense windows' templates.
struct ExpenseProgram : FinanceProgram {
    ExpenseProgram() { PrepareExpenses(*this); }
};

}  // namespace veltrane::contracts::test
