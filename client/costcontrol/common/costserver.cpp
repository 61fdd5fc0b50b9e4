/*
 * Routes the server requests through a struct of replaceable functions. DefaultCostServer answers
 * the installed server, or else the core defaults, which are built once on first use.
 */
#include "common/costserver.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/services/services.h"

namespace veltrane::costcontrol {

namespace {
// Not owned: an installed server must outlive its use through DefaultCostServer, or be withdrawn
// with SetCostServer(nullptr) first.
const CostServer* g_server = nullptr;
}

CostServer CostServer::coreDefaults() {
    CostServer s;
    // The remote value is passed on as text, so callers convert it themselves, as LookupCount
    // does.
    s.lookup = [](const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return QVariant(v.toString());
    };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.billIDEx = [](const QString& type) {
        remoting::Variant v;
        core::GetBillIDEx(type, v);
        return v.toString();
    };
    s.billID = [](const QString& com, const QString& proj, const QString& kind) {
        remoting::Variant v;
        core::GetBillID(com, proj, kind, v);
        return v.toString();
    };
    s.setCtlTargetDetail = [](const QString& com, const QString& proj) {
        // Both ids are converted to GBK before they go to the service.
        remoting::TRORemoteService component(core::DM().ROBM, core::DM().ROWIHTTPC, "SPService");
        component.as<services::ISPService>()->SetCtlTargetDetail(os::toGbk(com), os::toGbk(proj));
    };
    return s;
}

const CostServer& DefaultCostServer() {
    static const CostServer core = CostServer::coreDefaults();
    return g_server ? *g_server : core;
}

void SetCostServer(const CostServer* server) { g_server = server; }

// Only whole-number text counts: " 12 " gives 12, while "", "abc" and "3.5" give 0, so a zero does
// not prove that the look-up succeeded.
int LookupCount(const CostServer& server, const QString& sql) {
    bool ok = false;
    const int n = server.lookup(sql).toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace veltrane::costcontrol
