/*
 * Binds the measured-output sheet's server calls to the client core, and lets a single installed
 * pointer take their place. DefaultClearingServer reads that pointer on each call, so a
 * replacement or a reset shows at the next call.
 */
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
        std::vector<core::ProviderSql> request;
        for (const auto& [provider, sql] : items) request.push_back({provider, sql});
        return core::GetProviderData(core::BatchService::Oper, request);
    };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.lookup = [](const QString& sql) {
        // Null and empty answers both become an empty string, so a caller can't tell a missing row
        // from an empty value.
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
    // Built once, on the first call, even when a replacement is installed.
    static const ClearingServer core = ClearingServer::coreDefaults();
    return g_server ? *g_server : core;
}

void SetClearingServer(const ClearingServer* server) { g_server = server; }

}  // namespace veltrane::costcontrol
