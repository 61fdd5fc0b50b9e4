#include "veltrane/framework/server/server.h"

#include "veltrane/core/helpers/errors.h"

namespace veltrane::framework {

namespace {
QString noData() { return QStringLiteral("服务器没有返回数据"); }
}  // namespace

QString ServerFacade::lookupText(const QString& sql) const { return lookup(sql).toString(); }

int ServerFacade::lookupCount(const QString& sql) const {
    bool ok = false;
    const int n = lookup(sql).toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::vector<QByteArray> ServerFacade::read(const std::vector<ProviderSql>& items, BatchService via) const {
    std::vector<QByteArray> out = batch(via, items);
    if (out.size() < items.size()) throw core::Error(noData());
    return out;
}

QByteArray ServerFacade::sqlPacket(const QString& sql) const {
    std::vector<QByteArray> out = sqlData(QStringList{sql});
    if (out.empty()) throw core::Error(noData());
    return out.front();
}

}  // namespace veltrane::framework
