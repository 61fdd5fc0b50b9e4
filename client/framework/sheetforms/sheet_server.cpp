/*
 * Reads a stored template by running the given SQL and taking FileBlob and isFroze from the first
 * row. A query that does not open or has no rows gives nullopt, while a missing column just leaves
 * its member at the default.
 */
#include "veltrane/framework/sheetforms/sheet_server.h"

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

}  // namespace veltrane::framework
