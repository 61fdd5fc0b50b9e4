#pragma once
// What the materials windows ask of the server and of the other windows besides their datasets and
// the ancestors' environment: single values (RemoteSqlLookup), code numbers of a numbering type
// (GetBillIDExLen), the resource rows of the spreadsheet import wizard (TFrmDRSJ in mode 2) and the
// directory editor shown from the catalogue. The defaults use the client core and the window
// registry; tests replace single entries.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace veltrane::materials {

struct MaterialsServer {
    // The first column of the first row of a query (null when none).
    std::function<QVariant(const QString& sql)> lookup;
    // The next number of a numbering type, `length` digits for a new type (RSVRService.GetIDEx).
    std::function<QString(const QString& type, int length)> nextIdEx;
    // The import wizard in resource mode: the data packet of its result list (columns ResID,
    // ResName, ResType, ResUnit, ResPrice, ResTotal), or none when it was cancelled.
    std::function<std::optional<QByteArray>()> importResources;
    // Shows the directory editor "TFrmResInput" modally (its global reference is set meanwhile);
    // on OK the MaterialID of its current directory, else none.
    std::function<std::optional<QString>()> showDirectoryEditor;

    static MaterialsServer defaults();
    static MaterialsServer coreDefaults();
};

// Replaces what new windows start with; nullptr restores the client core's.
void SetDefaultMaterialsServer(const MaterialsServer* server);

}  // namespace veltrane::materials
