#include "clearing/clearing_server.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

namespace veltrane::costcontrol {

namespace {
const ClearingServer* g_server = nullptr;
}

ClearingServer ClearingServer::coreDefaults() {
    ClearingServer s;
    s.providerData = [](const std::vector<std::pair<QString, QString>>& items) {
        core::TDM& dm = core::DM();
        auto oper = services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC);
        services::TDataArrayA batch;
        for (const auto& [provider, sql] : items) {
            services::TProviderSql& item = batch.Add();
            item.ProviderName = os::toGbk(provider);
            item.sSql = os::toGbk(sql);
        }
        std::unique_ptr<services::TDataArrayEx> data = oper->GetProviderData(&batch);
        std::vector<QByteArray> out;
        const int n = data ? data->count() : 0;
        for (int i = 0; i < n; ++i) out.push_back(core::PacketOfItem(data->GetItems(i)));
        return out;
    };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.lookup = [](const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    s.serverTime = [] { return core::GetServerTime(); };
    s.updateCWYJ = [](const QString& com, const QString& proj, int year, int month) {
        remoting::TRORemoteService component(core::DM().ROBM, core::DM().ROWIHTTPC, "SPService");
        component.as<services::ISPService>()->UpdateCWYJ(os::toGbk(com), os::toGbk(proj), year, month);
    };
    return s;
}

const ClearingServer& DefaultClearingServer() {
    static const ClearingServer core = ClearingServer::coreDefaults();
    return g_server ? *g_server : core;
}

void SetClearingServer(const ClearingServer* server) { g_server = server; }

}  // namespace veltrane::costcontrol
