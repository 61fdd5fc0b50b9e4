/*
 * Connects the server requests of the contract windows to the helpers of the client core, as a set
 * of functions that can be swapped as a whole. A caller gets a copy, either of the installed set
 * or of one built for that call, so a later replacement does not reach a copy already taken.
 */
#include "contract_services.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrane::contracts {

namespace {
// Borrowed: the installed object must stay alive until it is replaced or reset with nullptr, since
// DefaultContractServices dereferences it.
const ContractServices* g_default = nullptr;

std::shared_ptr<services::IOperService> operService() {
    core::TDM& dm = core::DM();
    return services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC);
}
}  // namespace

ContractServices ContractServices::coreDefaults() {
    ContractServices s;
    s.providerData = [](const std::vector<ProviderQuery>& items) {
        std::vector<core::ProviderSql> request;
        for (const ProviderQuery& q : items) request.push_back({q.provider, q.sql});
        return core::GetProviderData(core::BatchService::Oper, request);
    };
    s.saveData = [](const std::vector<SaveItem>& items) {
        services::TArySaveData list;
        for (const SaveItem& i : items) {
            services::TStructSaveData& item = list.Add();
            // Provider and table names travel as GBK bytes, so the QString values are converted
            // here.
            item.ProviderName = os::toGbk(i.provider);
            item.FldTableName = os::toGbk(i.table);
            item.Delta = remoting::variantToStream(remoting::Variant::fromBytes(i.delta));
        }
        operService()->SaveDataToProvider(&list);
    };
    s.lookup = [](const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        // Null and empty both become "", so a caller cannot tell a missing row from an empty
        // value.
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    s.nextNumber = [](const QString& type) {
        remoting::Variant v;
        core::GetBillIDEx(type, v);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    s.serverTime = [] { return core::GetServerTime(); };
    s.loadData = [](const QString& sql) {
        dataset::ClientDataSet ds;
        core::LoadDataBySql(ds, sql);
        // The packet is returned by value, so it outlives the local dataset.
        return ds.data();
    };
    s.execSql = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.setClipboard = [](const QString& text) {
        if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
    };
    return s;
}

ContractServices DefaultContractServices() { return g_default ? *g_default : ContractServices::coreDefaults(); }

void SetDefaultContractServices(const ContractServices* services) { g_default = services; }

}  // namespace veltrane::contracts
