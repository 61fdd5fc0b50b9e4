#include "veltrane/framework/server/server.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

namespace veltrane::framework {

namespace {

const ServerFacade* g_server = nullptr;

// A looked-up or numbered value: null or empty on the wire is no value.
QVariant valueOf(const remoting::Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return v.toString();
}

std::shared_ptr<services::ISPService> sp() {
    core::TDM& dm = core::DM();
    return remoting::TRORemoteService(dm.ROBM, dm.ROWIHTTPC, "SPService").as<services::ISPService>();
}

std::shared_ptr<services::IDRSJService> drsj() {
    core::TDM& dm = core::DM();
    return services::CoDRSJService::Create(dm.ROBM, dm.ROWIHTTPC);
}

QByteArray variantPacket(const remoting::Binary& b) {
    // Fewer than 4 bytes cannot hold a Variant.
    if (!b || b->size() < 4) throw core::Error(QStringLiteral("Invalid binary format for a variant"));
    const remoting::Variant v = remoting::variantFromStream(*b);
    return v.isNull() || v.isEmpty() ? QByteArray() : v.bytes();
}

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

ServerFacade ServerFacade::coreDefaults() {
    ServerFacade s;
    s.lookup = [](const QString& sql) { return valueOf(core::RemoteSqlLookup(sql)); };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.nextNumber = [](const QString& type, int length) {
        remoting::Variant v;
        core::GetBillIDExLen(type, length, v);
        return valueOf(v).toString();
    };
    s.documentNumber = [](const QString& comId, const QString& projId, const QString& kind) {
        remoting::Variant v;
        core::GetBillID(comId, projId, kind, v);
        return valueOf(v).toString();
    };
    s.batch = [](BatchService via, const std::vector<ProviderSql>& items) { return core::GetProviderData(via, items); };
    s.sqlData = [](const QStringList& texts) {
        services::TSqlArray list;
        for (const QString& t : texts) list.Add(os::toGbk(t));
        std::unique_ptr<services::TDataArray> data = core::RemoteSqlGetData(list);
        std::vector<QByteArray> out;
        for (std::int32_t i = 0; data && i < data->count(); ++i) out.push_back(core::PacketOfItem(data->GetItems(i)));
        return out;
    };
    s.save = [](const std::vector<SaveItem>& items) {
        services::TArySaveData list;
        for (const SaveItem& i : items) {
            services::TStructSaveData& item = list.Add();
            item.ProviderName = os::toGbk(i.provider);
            item.FldTableName = os::toGbk(i.table);
            item.Delta = remoting::variantToStream(remoting::Variant::fromBytes(i.delta));
        }
        core::TDM& dm = core::DM();
        services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC)->SaveDataToProvider(&list);
    };
    s.serverTime = [] { return core::GetServerTime(); };
    s.open = [](dataset::ClientDataSet& ds, const QString& sql, OpenMode mode) {
        switch (mode) {
            case OpenMode::Sql:
                core::OpenDataSetSql(ds, sql);
                break;
            case OpenMode::Retry:
                core::OpenDataSetRetry(ds, sql);
                break;
            case OpenMode::Quick:
                core::OpenDataSetQuick(ds, sql);
                break;
        }
    };

    s.setCtlTargetDetail = [](const QString& comId, const QString& projId) {
        sp()->SetCtlTargetDetail(os::toGbk(comId), os::toGbk(projId));
    };
    s.updateCWYJ = [](const QString& comId, const QString& projId, int year, int month) {
        sp()->UpdateCWYJ(os::toGbk(comId), os::toGbk(projId), year, month);
    };
    s.arapTotal = [](const ArapArgs& a, int type) {
        return variantPacket(sp()->GetCGComARAPTotal(os::toGbk(a.comId), os::toGbk(a.projId), os::toGbk(a.cgCom), a.year, a.month,
                                                     os::toGbk(a.begin), os::toGbk(a.end), type));
    };
    s.arapDetail = [](const ArapArgs& a) {
        return variantPacket(sp()->GetCGComARAPDetail(os::toGbk(a.comId), os::toGbk(a.projId), os::toGbk(a.cgCom), a.year, a.month,
                                                      os::toGbk(a.begin), os::toGbk(a.end)));
    };
    s.clTotal = [](const QString& comId, const QString& projId, const QString& materialId, const QString& name, const QString& type,
                   const QString& begin, const QString& end, int mode) {
        core::TDM& dm = core::DM();
        auto proxy = sp();
        // the totals take long on a large project: ten times the channel's time-out, restored on every path
        remoting::ScopedTimeout timeout(*dm.ROWIHTTPC, dm.ROWIHTTPC->timeout() * 10);
        return core::PacketOfItem(proxy->GetClTotal(os::toGbk(comId), os::toGbk(projId), os::toGbk(materialId), os::toGbk(name),
                                                    os::toGbk(type), os::toGbk(begin), os::toGbk(end), mode));
    };
    s.clyb = [](const QString& comId, const QString& projId, int year, int month, int type) {
        return core::PacketOfItem(sp()->GetCLYB(os::toGbk(comId), os::toGbk(projId), year, month, type));
    };
    s.costMonth = [](const QString& comId, const QString& projId, int year, int month, const QDate& begin, const QDate& end) {
        return core::PacketOfItem(sp()->GetCostMonth(os::toGbk(comId), os::toGbk(projId), QByteArray(), year, month,
                                                     remoting::toDateTime(begin.startOfDay()), remoting::toDateTime(end.startOfDay()), 0));
    };
    s.costTotal = [](const QString& comId, const QString& projId, bool dated, const QString& begin, const QString& end, int kind) {
        core::TDM& dm = core::DM();
        // the analysis may run long: the shared channel waits ten times as long, restored on every path
        remoting::ScopedTimeout timeout(*dm.ROWIHTTPC, dm.ROWIHTTPC->timeout() * 10);
        auto proxy = sp();
        if (dated)
            return core::PacketOfItem(
                proxy->GetCostTotal(os::toGbk(comId), os::toGbk(projId), QByteArray(), 0, 0, os::toGbk(begin), os::toGbk(end), kind));
        return core::PacketOfItem(proxy->GetCostTotalFXB(os::toGbk(comId), os::toGbk(projId), QByteArray(), kind));
    };
    s.dataList = [](const std::vector<ProviderSql>& items) {
        services::TSqlAryList list;
        for (const ProviderSql& q : items) {
            services::TSqlList& item = list.Add();
            item.ProviderName = os::toGbk(q.provider);
            item.sSql = os::toGbk(q.sql);
        }
        core::TDM& dm = core::DM();
        std::unique_ptr<services::TDataList> data = services::CoCostService::Create(dm.ROBM, dm.ROWIHTTPC)->GetDataList(&list);
        std::vector<QByteArray> out;
        for (std::int32_t i = 0; data && i < data->count(); ++i) out.push_back(core::PacketOfItem(data->GetItems(i)));
        return out;
    };
    s.checkStorage = [](qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId, const QString& materialId,
                        double total, QString& memo) {
        core::TDMC_Operation* op = core::DMC_Operation();
        return op && op->CheckMaterialStorage(aid, comId, projId, storeRoomId, materialId, total, memo);
    };
    s.moveDataToSub = [](int call, const QString& comId, const QString& projId) {
        if (call == 2) drsj()->MoveDataToSubTS(os::toGbk(comId), os::toGbk(projId));
        else drsj()->MoveDataToSub(os::toGbk(comId), os::toGbk(projId));
    };
    s.applyEx = [](const std::vector<std::pair<QString, QByteArray>>& items) {
        auto deltas = std::make_unique<services::TDeltaArrayEx>();
        for (const auto& [provider, delta] : items) {
            services::TDeltaToApplyEx& d = deltas->Add();
            d.ProviderName = os::toGbk(provider);
            d.Delta = remoting::variantToStream(remoting::Variant::fromBytes(delta));
        }
        drsj()->ApplyUpdatesEx(deltas);
    };
    s.raiseTimeout = [](int ms) -> std::shared_ptr<void> {
        if (!core::HasDM() || !core::DM().ROWIHTTPC) return {};
        return std::make_shared<remoting::ScopedTimeout>(*core::DM().ROWIHTTPC, ms);
    };
    s.userList = [](int kind) { return os::fromGbk(core::DM_Client().GetRSVRService()->GetUserListEx(kind)); };
    s.connection = [](const QString& name) -> dataset::RemoteServer* {
        if (name.compare(u"RODataSnapCnt", Qt::CaseInsensitive) == 0)
            return core::HasDM_Client() ? &core::DM_Client().RODataSnapServer() : nullptr;
        if (!core::HasDM()) return nullptr;
        core::TDM& dm = core::DM();
        for (core::DataConnection* c :
             {&dm.RODSC, &dm.RODSOper, &dm.RODSBase, &dm.RODSBase2, &dm.RODSCost, &dm.RODSProdVal, &dm.RODSMaterial, &dm.RODSRep,
              &dm.RODSdrsj, &dm.RODS_LWFB, &dm.RODSaccs, &dm.RODSGCZ, &dm.GclService})
            if (c->name().compare(name, Qt::CaseInsensitive) == 0) return &c->server();
        return nullptr;
    };
    return s;
}

const ServerFacade& Server() {
    static const ServerFacade core = ServerFacade::coreDefaults();
    return g_server ? *g_server : core;
}

void SetServer(const ServerFacade* server) { g_server = server; }

}  // namespace veltrane::framework
