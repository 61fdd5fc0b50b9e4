/*
 * Answers pick-data queries through the session's data module. The material queries turn their
 * text into GBK, call SPService and hand back bytes, while SQL goes through core::OpenDataSetSql
 * or, for several statements, as one batch through Server(). The class keeps no data of its own:
 * each service call takes its connection from core::DM() again.
 */
#include "veltrane/framework/context/pick_data.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::framework {

namespace {

class ClientPickData : public PickData {
public:
    void OpenDataSetSql(dataset::ClientDataSet& ds, const QString& sql) override { core::OpenDataSetSql(ds, sql); }
    QByteArray GetCtlMaterial(const QString& comId, const QString& projId, const QString& whereEx, const QString& where) override {
        return core::PacketOfItem(sp()->GetCtlMaterial(g(comId), g(projId), g(whereEx), g(where)));
    }
    QByteArray GetCtlMaterialEx(const QString& comId, const QString& projId, const QString& whereEx, const QString& where) override {
        return core::PacketOfItem(sp()->GetCtlMaterialEx(g(comId), g(projId), g(whereEx), g(where)));
    }
    QByteArray GetMaterialPlan(const QString& comId, const QString& projId, const QString& var, const QString& filter, int type) override {
        return core::PacketOfItem(sp()->GetMaterialPlan(g(comId), g(projId), g(var), g(filter), type));
    }
    QByteArray GetMaterialPlanPage(const QString& comId, const QString& projId, const QString& var, const QString& filter, int type,
                                   int pageIndex, int pageSize, int* recordCount) override {
        std::int32_t count = 0;
        const remoting::Variant v = sp()->GetMaterialPlanPage(g(comId), g(projId), g(var), g(filter), type, pageIndex, pageSize, count);
        // The count comes from the call above, so it is copied only afterwards; callers that don't
        // need it pass null.
        if (recordCount) *recordCount = count;
        // A reply that is not a byte array becomes an empty QByteArray, though the count is still
        // passed on.
        return v.isByteArray() ? v.bytes() : QByteArray();
    }
    std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) override {
        std::vector<ProviderSql> batch;
        // Keeps the order of items, one batch entry per pair, duplicates included.
        for (const auto& [provider, sql] : items) batch.push_back({provider, sql});
        return Server().read(batch, BatchService::Base);
    }
    // Null without a data module, so callers must check; otherwise the pointer refers to a server
    // they do not own.
    dataset::RemoteServer* PickDataServer() override { return core::HasDM() ? &core::DM().RODSC.server() : nullptr; }

private:
    static std::shared_ptr<services::ISPService> sp() {
        remoting::TRORemoteService component(core::DM().ROBM, core::DM().ROWIHTTPC, "SPService");
        return component.as<services::ISPService>();
    }
    static QByteArray g(const QString& s) { return os::toGbk(s); }
};

}  // namespace

PickData& SessionPickData() {
    // Built on the first call and shared by all callers until the program ends.
    static ClientPickData data;
    return data;
}

}  // namespace veltrane::framework
