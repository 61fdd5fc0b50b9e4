#pragma once
// Helpers of the ledger and stock balance tests: the materials fixture with the reports' templates
// in FormList and GetClTotal answered in process by the demo database.
#include "ledger_forms_support.h"
#include "materials_support.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::materials::test {

struct LedgerFixture : MaterialsFixture {
    std::vector<int> modes;               // the GetClTotal modes asked
    std::vector<QStringList> sqlBatches;  // the text batches read
    QStringList clybCalls;
    LedgerFixture() {
        WriteLedgerForms(dir.path());
        calls.clTotal = [this, run = calls.clTotal](const QString& com, const QString& proj, const QString& id, const QString& name,
                                                    const QString& type, const QString& begin, const QString& end, int mode) {
            modes.push_back(mode);
            return run(com, proj, id, name, type, begin, end, mode);
        };
        calls.sqlData = [this, run = calls.sqlData](const QStringList& texts) {
            sqlBatches.push_back(texts);
            return run(texts);
        };
        calls.batch = [this, run = calls.batch](framework::BatchService via, const std::vector<framework::ProviderSql>& items) {
            QStringList texts;
            for (const framework::ProviderSql& q : items) texts << q.sql;
            sqlBatches.push_back(texts);
            return run(via, items);
        };
        calls.clyb = [this, run = calls.clyb](const QString& com, const QString& proj, int year, int month, int type) {
            clybCalls.push_back(QStringLiteral("%1|%2|%3|%4|%5").arg(com, proj).arg(year).arg(month).arg(type));
            return run(com, proj, year, month, type);
        };
        session.Record().MaterialBillID.clear();
    }
    ~LedgerFixture() { session.Record().IsAZ = false; }
    // GetClTotal's rows of a mode as (caption, jcTotal, jcTotalMoney) per row.
    server::ResultSet totals(const char* proj, const char* begin, const char* end, int mode, const char* name = "") {
        return server::callProcedure(*server.db, "GetClTotal",
                                     {std::string("01"), std::string(proj), std::string(), std::string(name), std::string(),
                                      std::string(begin), std::string(end), std::int64_t{mode}})
            .at(0);
    }
};

}  // namespace veltrane::materials::test
