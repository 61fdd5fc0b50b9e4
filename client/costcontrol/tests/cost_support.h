#pragma once
// Helpers of the cost-control tests: the ancestors' fixture (demo database in process, rights,
// environment) plus the module's server calls over the same database, recorded.

#include "ancestor_support.h"
#include "clearing/clearing_server.h"
#include "common/costserver.h"
#include "describe.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/numbering.h"

namespace veltrane::costcontrol::test {

struct CostFixture : framework::test::AncestorFixture {
    CostServer cost;
    QStringList costSql;       // statements and look-ups sent through the module's server
    QStringList targetDetails; // SetCtlTargetDetail calls ("com/proj")
    ClearingServer clearing;   // the measured-output sheet's server calls, over the same database

    CostFixture() {
        cost.lookup = [this](const QString& sql) {
            costSql << sql;
            return server.value(sql);
        };
        cost.exec = [this](const QString& sql) {
            costSql << sql;
            server.exec(sql);
        };
        cost.billIDEx = [this](const QString& type) {
            return QString::fromStdString(server::nextNumber(*server.db, type.toStdString(), 3, 0));
        };
        cost.billID = [this](const QString& com, const QString& proj, const QString& kind) {
            return QString::fromStdString(server::nextDocumentNumber(*server.db, com.toStdString(), proj.toStdString(), kind.toStdString()));
        };
        cost.setCtlTargetDetail = [this](const QString& com, const QString& proj) {
            targetDetails << com + QLatin1Char('/') + proj;
            server.exec(QStringLiteral("exec SetCtlTargetDetail '%1','%2'").arg(com, proj));
        };
        SetCostServer(&cost);
        clearing.providerData = [this](const std::vector<std::pair<QString, QString>>& items) {
            std::vector<QByteArray> out;
            for (const auto& item : items) {
                costSql << item.second;
                out.push_back(server::buildDataPacket(*server.db, server::openQuery(*server.db, item.second.toStdString())));
            }
            return out;
        };
        clearing.exec = cost.exec;
        clearing.lookup = [this](const QString& sql) {
            costSql << sql;
            return server.value(sql).toString();
        };
        clearing.serverTime = [this] { return now; };
        clearing.updateCWYJ = [this](const QString& com, const QString& proj, int year, int month) {
            server.exec(QStringLiteral("exec UpdateCWYJ '%1','%2',%3,%4").arg(com, proj).arg(year).arg(month));
        };
        SetClearingServer(&clearing);
        core::TGVar& g = core::GVar();
        g.UserDataLevel = 99;
        g.ACType.clear();
        g.CostKind.clear();
    }
    ~CostFixture() {
        SetCostServer(nullptr);
        SetClearingServer(nullptr);
        core::GVar().ACType.clear();
        core::GVar().CostKind.clear();
    }
    // The session's run descriptor for a window.
    static void describe(std::initializer_list<std::pair<const char*, QString>> values) { Describe(values); }
};

}  // namespace veltrane::costcontrol::test
