#pragma once
// What the cost-control windows ask of the server beyond their datasets: one looked-up value,
// statements, code numbers (GetBillIDEx per numbering type, GetBillID per company, project and
// kind) and the recomputation of the target details (SPService.SetCtlTargetDetail). The defaults
// use the client core's helpers; tests install their own (SetCostServer).

#include <QString>
#include <QVariant>

#include <functional>

namespace veltrane::costcontrol {

struct CostServer {
    std::function<QVariant(const QString& sql)> lookup;     // RemoteSqlLookup
    std::function<void(const QString& sql)> exec;            // RemoteExecSql
    std::function<QString(const QString& type)> billIDEx;    // GetBillIDEx (three digits)
    std::function<QString(const QString& comId, const QString& projId, const QString& kind)> billID;  // GetBillID
    std::function<void(const QString& comId, const QString& projId)> setCtlTargetDetail;

    static CostServer coreDefaults();
};

// The server of new windows (the client core's unless replaced).
const CostServer& DefaultCostServer();
// Replaces it (nullptr restores the client core's); the caller keeps ownership.
void SetCostServer(const CostServer* server);

// A looked-up count (0 when the look-up answered nothing).
int LookupCount(const CostServer& server, const QString& sql);

}  // namespace veltrane::costcontrol
