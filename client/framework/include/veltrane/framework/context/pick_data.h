#pragma once
// Where the pick lists come from: the queries the pick windows run (the projects and contracts by
// SQL text, the controlled materials and the plan lines by the stored procedures of SPService, the
// provider batches of the project tree). The pick windows read their rows through it, and so do the
// rules that check a line against the same lists without showing a pick. A module context hands it
// out (ModuleContext::Picks()); the running client's (RunningClient) goes through the session's
// connections, a test sets its own.

#include "veltrane/dataset/clientdataset.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace veltrane::framework {

class PickData {
public:
    virtual ~PickData() = default;
    // Opens the dataset with the SQL text (OpenDataSetSql: progress, busy wait, three attempts).
    virtual void OpenDataSetSql(dataset::ClientDataSet& ds, const QString& sql) = 0;
    // SPService: the data packet of each call.
    virtual QByteArray GetCtlMaterial(const QString& comId, const QString& projId, const QString& whereEx, const QString& where) = 0;
    virtual QByteArray GetCtlMaterialEx(const QString& comId, const QString& projId, const QString& whereEx, const QString& where) = 0;
    virtual QByteArray GetMaterialPlan(const QString& comId, const QString& projId, const QString& var, const QString& filter,
                                       int type) = 0;
    virtual QByteArray GetMaterialPlanPage(const QString& comId, const QString& projId, const QString& var, const QString& filter, int type,
                                           int pageIndex, int pageSize, int* recordCount) = 0;
    // BaseService.GetProviderData: one packet per (provider, SQL) pair.
    virtual std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) = 0;
    // The server every pick's CDSMaster uses ("DSP_PickData" of DM.RODSC); nullptr without one.
    virtual dataset::RemoteServer* PickDataServer() = 0;
};

}  // namespace veltrane::framework
