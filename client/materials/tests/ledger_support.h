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
    LedgerServer ledger;
    std::vector<int> modes;  // the GetClTotal modes asked
    std::vector<QStringList> sqlBatches;  // the text batches read
    QStringList clybCalls;
    LedgerFixture() {
        WriteLedgerForms(dir.path());
        ledger.clTotal = [this](const QString& com, const QString& proj, const QString& id, const QString& name, const QString& type,
                                const QString& begin, const QString& end, int mode) {
            modes.push_back(mode);
            const auto rows = server::callProcedure(*server.db, "GetClTotal",
                                                    {com.toStdString(), proj.toStdString(), id.toStdString(), name.toStdString(),
                                                     type.toStdString(), begin.toStdString(), end.toStdString(), std::int64_t{mode}});
            return server::buildDataPacket(*server.db, rows.at(0));
        };
        ledger.sqlData = [this](const QStringList& texts) {
            sqlBatches.push_back(texts);
            std::vector<QByteArray> out;
            for (const QString& t : texts) out.push_back(server::buildDataPacket(*server.db, server::openQuery(*server.db, t.toStdString())));
            return out;
        };
        ledger.providerData = [this](const std::vector<std::pair<QString, QString>>& items) {
            QStringList texts;
            std::vector<QByteArray> out;
            for (const auto& [provider, sql] : items) {
                texts << sql;
                out.push_back(server::buildDataPacket(*server.db, server::openQuery(*server.db, sql.toStdString())));
            }
            sqlBatches.push_back(texts);
            return out;
        };
        ledger.clyb = [this](const QString& com, const QString& proj, int year, int month, int type) {
            clybCalls.push_back(QStringLiteral("%1|%2|%3|%4|%5").arg(com, proj).arg(year).arg(month).arg(type));
            const auto rows = server::callProcedure(*server.db, "GetCLYB", {com.toStdString(), proj.toStdString(), std::int64_t{year},
                                                                            std::int64_t{month}, std::int64_t{type}});
            return server::buildDataPacket(*server.db, rows.at(0));
        };
        SetDefaultLedgerServer(&ledger);
        core::GVar().MaterialBillID.clear();
    }
    ~LedgerFixture() {
        SetDefaultLedgerServer(nullptr);
        core::GVar().IsAZ = false;
    }
    // GetClTotal's rows of a mode as (caption, jcTotal, jcTotalMoney) per row.
    server::ResultSet totals(const char* proj, const char* begin, const char* end, int mode, const char* name = "") {
        return server::callProcedure(*server.db, "GetClTotal",
                                     {std::string("01"), std::string(proj), std::string(), std::string(name), std::string(), std::string(begin),
                                      std::string(end), std::int64_t{mode}})
            .at(0);
    }
};

}  // namespace veltrane::materials::test
