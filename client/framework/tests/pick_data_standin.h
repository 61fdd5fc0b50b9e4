#pragma once
// Pick data standing in for the session's: the calls it got, one line each ("GetCtlMaterialEx|<company>|
// <project>|<whereEx>|<where>", "sql|<text>", ...), and the packet `rows` as every answer. Give it to a
// window or a pick through its context (ModuleContext::SetPickData).

#include "veltrane/framework/context/pick_data.h"

#include <QStringList>

namespace veltrane::framework::test {

class PickDataStandIn : public PickData {
public:
    QStringList calls;
    QByteArray rows;  // the answer of every call

    void OpenDataSetSql(dataset::ClientDataSet& ds, const QString& sql) override {
        calls << QStringLiteral("sql|") + sql;
        ds.setData(rows);
    }
    QByteArray GetCtlMaterial(const QString& c, const QString& p, const QString& we, const QString& w) override {
        calls << QStringLiteral("GetCtlMaterial|%1|%2|%3|%4").arg(c, p, we, w);
        return rows;
    }
    QByteArray GetCtlMaterialEx(const QString& c, const QString& p, const QString& we, const QString& w) override {
        calls << QStringLiteral("GetCtlMaterialEx|%1|%2|%3|%4").arg(c, p, we, w);
        return rows;
    }
    QByteArray GetMaterialPlan(const QString& c, const QString& p, const QString& v, const QString& f, int t) override {
        calls << QStringLiteral("GetMaterialPlan|%1|%2|%3|%4|%5").arg(c, p, v, f).arg(t);
        return rows;
    }
    QByteArray GetMaterialPlanPage(const QString& c, const QString& p, const QString& v, const QString& f, int t, int page, int size,
                                   int* count) override {
        calls << QStringLiteral("GetMaterialPlanPage|%1|%2|%3|%4|%5|%6|%7").arg(c, p, v, f).arg(t).arg(page).arg(size);
        if (count) *count = 0;
        return rows;
    }
    std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) override {
        for (const auto& item : items) calls << QStringLiteral("provider|%1|%2").arg(item.first, item.second);
        return std::vector<QByteArray>(items.size(), rows);
    }
    dataset::RemoteServer* PickDataServer() override { return nullptr; }
};

}  // namespace veltrane::framework::test
