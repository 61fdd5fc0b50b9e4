#pragma once
// What the finance windows ask of the server beyond their datasets: the two ledger methods of
// SPService, the data packet of one SQL text (RSVRService.SqlGetData) and statements. The defaults
// use the client core; tests install their own (SetFinanceServices).

#include <QByteArray>
#include <QString>

#include <functional>

namespace veltrane::contracts::finance {

// The arguments of SPService.GetCGComARAPTotal / GetCGComARAPDetail.
struct ArapArgs {
    QString comId, projId, cgCom;
    int year = 0, month = 0;
    QString begin, end;
};

struct FinanceServices {
    // SPService.GetCGComARAPTotal: the data packet of the totals (iType as the last argument).
    std::function<QByteArray(const ArapArgs&, int iType)> arapTotal;
    // SPService.GetCGComARAPDetail: the data packet of the totals per month.
    std::function<QByteArray(const ArapArgs&)> arapDetail;
    // The first data packet of a one-item SQL list (RemoteSqlGetData).
    std::function<QByteArray(const QString& sql)> sqlGetData;
    // RemoteExecSql.
    std::function<void(const QString& sql)> execSql;
};

const FinanceServices& Finance();
// Replaces the services (tests); nullptr restores the client core's. The caller keeps the object.
void SetFinanceServices(const FinanceServices* services);

}  // namespace veltrane::contracts::finance
