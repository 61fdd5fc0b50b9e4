#pragma once
// What the materials windows ask of the server besides their datasets and the ancestors'
// environment: single values (RemoteSqlLookup), code numbers of a numbering type (GetBillIDExLen)
// and the resource rows of the spreadsheet import wizard (TFrmDRSJ in mode 2). The defaults use the
// client core; tests replace single entries.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane::materials {

struct MaterialsServer {
    // The first column of the first row of a query (null when none).
    std::function<QVariant(const QString& sql)> lookup;
    // The next number of a numbering type, `length` digits for a new type (RSVRService.GetIDEx).
    std::function<QString(const QString& type, int length)> nextIdEx;
    // The import wizard in resource mode: the data packet of its result list (columns ResID,
    // ResName, ResType, ResUnit, ResPrice, ResTotal), or none when it was cancelled.
    std::function<std::optional<QByteArray>()> importResources;
    // OperService.GetProviderData: one data packet per (provider, SQL) item, in one call.
    std::function<std::vector<QByteArray>(const std::vector<std::pair<QString, QString>>& items)> providerData;
    // The server's current date and time (GetServerTime).
    std::function<QDateTime()> serverTime;
    // The store check of an amortisation line (OperService.ChekMaterialStorage): true when the
    // quantity is in the store room; else false with the server's explanation in `memo`.
    std::function<bool(qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId,
                       const QString& materialId, double total, QString& memo)>
        checkStorage;

    static MaterialsServer defaults();
    static MaterialsServer coreDefaults();
};

// Replaces what new windows start with; nullptr restores the client core's.
void SetDefaultMaterialsServer(const MaterialsServer* server);

}  // namespace veltrane::materials
