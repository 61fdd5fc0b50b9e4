#pragma once
// What the measured-output sheet asks of the server beyond its datasets: the query's batch
// (OperService.GetProviderData), statements and counts, the server's time and the monthly report
// (SPService.UpdateCWYJ). The defaults use the client core; tests install their own.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::costcontrol {

struct ClearingServer {
    // One packet per (provider, SQL) item, in order.
    std::function<std::vector<QByteArray>(const std::vector<std::pair<QString, QString>>& items)> providerData;
    std::function<void(const QString& sql)> exec;         // RemoteExecSql
    std::function<QString(const QString& sql)> lookup;    // RemoteSqlLookup ("" for none)
    std::function<QDateTime()> serverTime;                // GetServerTime
    std::function<void(const QString& comId, const QString& projId, int year, int month)> updateCWYJ;

    static ClearingServer coreDefaults();
};

const ClearingServer& DefaultClearingServer();
// Replaces it (nullptr restores the client core's); the caller keeps ownership.
void SetClearingServer(const ClearingServer* server);

}  // namespace veltrane::costcontrol
