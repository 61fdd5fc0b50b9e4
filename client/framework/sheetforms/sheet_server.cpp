#include "veltrane/framework/sheetforms/sheet_server.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"

namespace veltrane::framework {

QString SheetServer::quote(const QString& text) const { return core::QuotedStr(text); }

std::optional<sheet::ServerTemplate> SheetServer::query(const QString& sql) {
    dataset::ClientDataSet rows;
    OpenQuery(rows, sql, QueryMode::Load);
    if (!rows.active() || rows.isEmpty()) return std::nullopt;
    rows.first();
    sheet::ServerTemplate t;
    if (dataset::Field* blob = rows.findField(QStringLiteral("FileBlob"))) t.fileBlob = blob->asBytes();
    if (dataset::Field* froze = rows.findField(QStringLiteral("isFroze"))) t.isFroze = froze->asBoolean();
    return t;
}

void ClientSheetServer::OpenQuery(dataset::ClientDataSet& target, const QString& sql, QueryMode mode) {
    dataset::ClientDataSet& lookup = core::DM_Client().QryLookup;
    switch (mode) {
        case QueryMode::Load:
            core::LoadDataBySql(target, sql);
            return;
        case QueryMode::Retry:
            if (target.remoteServer()) {
                core::OpenDataSetRetry(target, sql);
                return;
            }
            core::OpenDataSetRetry(lookup, sql);
            break;
        case QueryMode::Quick:
            core::OpenDataSetQuick(lookup, sql);
            break;
    }
    if (&target != &lookup) target.setData(lookup.data());
}

void ClientSheetServer::ExecSql(const QString& sql) { core::RemoteExecSql(sql); }

SheetServer& ClientServer() {
    static ClientSheetServer server;
    return server;
}

}  // namespace veltrane::framework
