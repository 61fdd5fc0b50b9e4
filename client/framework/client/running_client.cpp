/*
 * Connects the framework's windows to the live client core: it fills a server facade, a pick list
 * source and an opener with functions that call the core's data modules and services. Most of
 * these functions look up the data module or action list when called, so the tables can be built
 * before those exist. Text goes out in GBK and answers are unpacked to plain dataset packets.
 * RunningClient owns these parts and builds an environment from them; InstallRunningClient creates
 * one client and installs its environment for windows that have none of their own.
 */
#include "veltrane/framework/client/running_client.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

#include <QUuid>

#include <optional>
#include <stdexcept>

namespace veltrane::framework {

namespace {

// A looked-up or numbered value: null or empty on the wire is no value.
QVariant valueOf(const remoting::Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return v.toString();
}

// A new proxy is made on each call over the data module's current message and channel, so the
// module must exist by then.
std::shared_ptr<services::ISPService> sp() {
    core::TDM& dm = core::DM();
    return remoting::TRORemoteService(dm.ROBM, dm.ROWIHTTPC, "SPService").as<services::ISPService>();
}

std::shared_ptr<services::IDRSJService> drsj() {
    core::TDM& dm = core::DM();
    return services::CoDRSJService::Create(dm.ROBM, dm.ROWIHTTPC);
}

// The channel's transfer progress drives the progress window again after a transfer.
struct ChannelProgressBack {
    // The destructor clears the flag on a normal return and on an exception alike. It checks
    // HasDM() because it may run when the data module is already gone.
    ~ChannelProgressBack() {
        if (core::HasDM()) core::DM().SuppressChannelProgress = false;
    }
};

// A missing delta travels as a null Variant, which keeps "nothing to save" apart from an empty
// packet.
remoting::Variant deltaVariant(const Delta& d) { return d ? remoting::Variant::fromBytes(*d) : remoting::Variant::null(); }

// Two kinds of empty are kept apart: a missing or 3-byte answer is an error and throws, while a
// readable Variant that is null or empty gives an empty packet.
QByteArray variantPacket(const remoting::Binary& b) {
    // Fewer than 4 bytes cannot hold a Variant.
    if (!b || b->size() < 4) throw core::Error(QStringLiteral("Invalid binary format for a variant"));
    const remoting::Variant v = remoting::variantFromStream(*b);
    return v.isNull() || v.isEmpty() ? QByteArray() : v.bytes();
}

// The SQL helpers of the client core (TDM_Client): OpenDataSetQuick and OpenDataSetRetry on its
// look-up dataset (or on the target when it has its own provider), LoadDataBySql, RemoteExecSql.
class ClientSheetServer : public SheetServer {
public:
    // Load and a Retry on a target with its own provider fill the target directly. The other cases
    // run on the shared look-up dataset and copy the result, which replaces whatever that dataset
    // held, so a caller must not count on its old rows after this call.
    void OpenQuery(dataset::ClientDataSet& target, const QString& sql, QueryMode mode) override {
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
        // When the caller passed the look-up dataset itself, the rows are already in place and are
        // not assigned onto themselves.
        if (&target != &lookup) target.setData(lookup.data());
    }
    void ExecSql(const QString& sql) override { core::RemoteExecSql(sql); }
};

// The pick lists over the session's connections (the SQL helpers, SPService, BaseService).
class ClientPickData : public PickData {
public:
    // Keeps a reference, so the facade must outlive this object; Parts declares it earlier for
    // that reason.
    explicit ClientPickData(const ServerFacade& server) : server_(server) {}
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
        // The service writes the count into a 32-bit variable of its own, copied out only if the
        // caller asked for it. An answer that is not a byte array becomes an empty packet, so the
        // count can be set while the page is empty.
        std::int32_t count = 0;
        const remoting::Variant v = sp()->GetMaterialPlanPage(g(comId), g(projId), g(var), g(filter), type, pageIndex, pageSize, count);
        if (recordCount) *recordCount = count;
        return v.isByteArray() ? v.bytes() : QByteArray();
    }
    // Goes through the facade and not straight to the core, so pick lists use the same batch path
    // as the other windows.
    std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) override {
        std::vector<ProviderSql> batch;
        for (const auto& [provider, sql] : items) batch.push_back({provider, sql});
        return server_.read(batch, BatchService::Base);
    }
    dataset::RemoteServer* PickDataServer() override { return core::HasDM() ? &core::DM().RODSC.server() : nullptr; }

private:
    static QByteArray g(const QString& s) { return os::toGbk(s); }
    const ServerFacade& server_;
};

// The server facade over the client core's helpers.
ServerFacade CoreServer(SheetServer& sheet) {
    // Only the sheet entry captures anything, a reference to the given sheet server, which must
    // therefore outlive the facade. The other functions reach the core afresh at each call.
    ServerFacade s;
    s.lookup = [](const QString& sql) { return valueOf(core::RemoteSqlLookup(sql)); };
    s.exec = [](const QString& sql) { core::RemoteExecSql(sql); };
    s.nextNumber = [](const QString& type, int length) {
        remoting::Variant v;
        core::GetBillIDExLen(type, length, v);
        return valueOf(v).toString();
    };
    // Here the caller names company and project itself, whereas nextNumber passes only a type and
    // a length. Both give an empty text when no number comes back.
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
        // The loop condition tests data first, so a null answer gives an empty list. Packets keep
        // the order in which the server returned them.
        std::vector<QByteArray> out;
        for (std::int32_t i = 0; data && i < data->count(); ++i) out.push_back(core::PacketOfItem(data->GetItems(i)));
        return out;
    };
    // All items go to the server in a single call. Each delta is wrapped as a byte Variant and
    // then streamed, the form the save structure carries.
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
    // Each mode opens the caller's dataset itself, unlike OpenQuery above, which may go by way of
    // the look-up dataset.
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
    // The answer is a binary stream holding a Variant, so it is unpacked by variantPacket and not
    // by PacketOfItem; an answer too short to read throws.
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
        // The timeout object lives until the lambda ends, so it covers the call and the unpacking
        // of its result. A channel set to 30 seconds waits 300 here.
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
        // Both dates are sent as midnight at the start of their day: an end of 31 May goes out as
        // 31 May 00:00.
        return core::PacketOfItem(sp()->GetCostMonth(os::toGbk(comId), os::toGbk(projId), QByteArray(), year, month,
                                                     remoting::toDateTime(begin.startOfDay()), remoting::toDateTime(end.startOfDay()), 0));
    };
    s.costTotal = [](const QString& comId, const QString& projId, bool dated, const QString& begin, const QString& end, int kind) {
        core::TDM& dm = core::DM();
        // the analysis may run long: the shared channel waits ten times as long, restored on every path
        remoting::ScopedTimeout timeout(*dm.ROWIHTTPC, dm.ROWIHTTPC->timeout() * 10);
        auto proxy = sp();
        // A dated analysis passes 0 for year and month and gives its period as the two texts.
        // Without dates a different service method is called, and begin and end are not used.
        if (dated)
            return core::PacketOfItem(
                proxy->GetCostTotal(os::toGbk(comId), os::toGbk(projId), QByteArray(), 0, 0, os::toGbk(begin), os::toGbk(end), kind));
        return core::PacketOfItem(proxy->GetCostTotalFXB(os::toGbk(comId), os::toGbk(projId), QByteArray(), kind));
    };
    // Unlike batch, this goes to the cost service, with provider and statement paired in each
    // item.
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
        // Without an action list the check answers false, just as a refused check does, and memo
        // stays as the caller set it.
        core::TDMC_Operation* op = core::DMC_Operation();
        return op && op->CheckMaterialStorage(aid, comId, projId, storeRoomId, materialId, total, memo);
    };
    // Only the value 2 selects the TS variant; any other number runs the plain move.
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
    // The time-out holds as long as the caller keeps the returned handle, so a handle that is
    // dropped at once has no lasting effect. The value is an absolute number of milliseconds, not
    // a factor. Without a channel an empty handle comes back, which can be held just the same.
    s.raiseTimeout = [](int ms) -> std::shared_ptr<void> {
        if (!core::HasDM() || !core::DM().ROWIHTTPC) return {};
        return std::make_shared<remoting::ScopedTimeout>(*core::DM().ROWIHTTPC, ms);
    };
    s.userList = [](int kind) { return os::fromGbk(core::DM_Client().GetRSVRService()->GetUserListEx(kind)); };
    // RODataSnapCnt is handled first because it belongs to the client data module, which is tested
    // separately from the main one. The others are compared by the name each connection reports,
    // ignoring case, and an unknown name gives null.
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
    // Both sides travel in one call and either may be absent: with only lines changed, the header
    // goes as a null Variant.
    s.saveMasterDetail = [](const QString& mp, const Delta& m, const QString& dp, const Delta& d) {
        core::TDM& dm = core::DM();
        return services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC)
            ->SaveMasterDetail(os::toGbk(mp), deltaVariant(m), os::toGbk(dp), deltaVariant(d));
    };
    // The total is kept even if the page itself is empty. The packet is set only when the stream
    // exists and its Variant holds something.
    s.recordPage = [](const QString& sql, int size, int index) {
        std::int32_t total = 0;
        const remoting::Binary b = sp()->GetRecordFromPage(os::toGbk(sql), size, index, total);
        RecordPage page;
        page.total = total;
        if (b && !b->isEmpty()) {
            const remoting::Variant v = remoting::variantFromStream(*b);
            if (!v.isNull() && !v.isEmpty()) page.packet = v.bytes();
        }
        return page;
    };
    // The tests run from left to right, so the channel is asked only when the data module and the
    // channel exist; otherwise it counts as idle.
    s.channelBusy = [] { return core::HasDM() && core::DM().ROWIHTTPC && core::DM().ROWIHTTPC->busy(); };
    // the sheet windows take the helpers only once the client data module is there
    s.sheet = [&sheet]() -> SheetServer* { return core::HasDM_Client() ? &sheet : nullptr; };
    s.uploadBillAttachment = [](QWidget* owner, const QString& caption, const QString& key) {
        // Declared before the transfer so that its destructor runs after it, even if the transfer
        // throws.
        ChannelProgressBack back;
        core::DM_Update().UploadBillAttachment(owner, caption, key);
    };
    s.openBillAttachment = [](QWidget* owner, const QString& caption, const QString& key) {
        ChannelProgressBack back;
        core::DM_Update().OpenBillAttachment(owner, caption, key);
    };
    s.uploadFile = [](const QString& path) { core::DM_Update().UploadFile(path); };
    s.uploadFileResume = [](const QString& path) { core::DM_Update().UploadFileResume(path); };
    s.downloadFileResume = [](const QString& path) { core::DM_Update().DownloadFileResume(path); };
    return s;
}

// The opener over the client core's action list, reached on each call: nothing while the program
// has none.
Opener CoreOpener() {
    Opener o;
    // False means either that there is no action list or that the list itself answered false; the
    // caller cannot tell these apart.
    o.execute = [](const QString& action, const std::vector<core::RunSet>& handed) {
        core::TDMC_Operation* op = core::DMC_Operation();
        return op && op->execute(action, handed);
    };
    o.callHandler = [](const QString& handler, const QString& sender, const std::vector<core::RunSet>& handed) {
        if (core::TDMC_Operation* op = core::DMC_Operation()) op->callHandler(handler, sender, handed);
    };
    o.openBill = [](const core::BillRow& row) {
        if (core::TDMC_Operation* op = core::DMC_Operation()) op->OpenBillByType(&row);
    };
    o.openContract = [](const QString& type) {
        if (core::TDMC_Operation* op = core::DMC_Operation()) op->OpenContractByType(type);
    };
    o.showValuationImport = [](const QString& easyId, int pageIndex) {
        if (core::TDMC_Operation* op = core::DMC_Operation()) op->ShowValuationImport(easyId, pageIndex);
    };
    // Nothing is returned both for a missing action list and for an unknown action. Otherwise the
    // caller gets the caption and the two flags as they are at this moment, so later changes need
    // another call.
    o.action = [](const QString& action) -> std::optional<ActionShown> {
        core::TDMC_Operation* op = core::DMC_Operation();
        const core::ActionState* s = op ? op->state(action) : nullptr;
        if (!s) return std::nullopt;
        return ActionShown{s->caption, s->enabled, s->visible};
    };
    o.applyMenuRights = [] {
        if (core::TDMC_Operation* op = core::DMC_Operation()) op->ApplyMenuRights();
    };
    o.session = []() -> core::SessionAccess* {
        core::TDMC_Operation* op = core::DMC_Operation();
        return op ? &op->session() : nullptr;
    };
    return o;
}

// Names must match exactly, including case, unlike the connection names above. The result points
// into the data module and is valid only while that module lives.
dataset::ClientDataSet* CoreSharedData(const QString& name) {
    if (!core::HasDM()) return nullptr;
    core::TDM& dm = core::DM();
    if (name == u"SysProjName") return &dm.SysProjName;
    if (name == u"CDSlj") return &dm.CDSlj;
    if (name == u"dsBase") return &dm.dsBase;
    if (name == u"SysComName") return &dm.SysComName;
    if (name == u"SysParams") return &dm.SysParams;
    return nullptr;
}

// Empty until the data module and its message object exist, which is why the context is given this
// function and not a fixed text.
QString CoreClientId() {
    if (!core::HasDM() || !core::DM().ROBM) return {};
    return core::DM().ROBM->clientId().toString(QUuid::WithBraces);
}

// A function-local static is created at first use, so the slot is ready whichever file asks first.
// No value means that nothing is installed.
std::optional<AncestorEnvironment>& installed() {
    static std::optional<AncestorEnvironment> env;
    return env;
}

}  // namespace

// The order of the members matters: server captures a reference to sheet, and picks holds one to
// server, so each must be built after the one it refers to and destroyed before it.
struct RunningClient::Parts {
    ClientSheetServer sheet;
    ServerFacade server = CoreServer(sheet);
    ClientPickData picks{server};
    // the pick windows of the run: one window per class, kept until freed
    RegistryPickWindows pickWindows;
};

// One opener serves the whole run. It can be built early because each of its functions fetches the
// action list anew when called.
const Opener& ProgramOpener() {
    static const Opener opener = CoreOpener();
    return opener;
}

// The context receives the addresses of the members of parts_. They stay put because Parts lives
// on the heap, but they hold only as long as this client does. The session and the opener are not
// owned here.
RunningClient::RunningClient() : parts_(std::make_unique<Parts>()) {
    ModuleContext context;
    context.SetSession(&core::RunSession());
    context.SetServer(&parts_->server);
    context.SetPickData(&parts_->picks);
    context.SetPickWindows(&parts_->pickWindows);
    context.SetSharedData(CoreSharedData);
    context.SetClientId(CoreClientId);
    context.SetOpener(&ProgramOpener());
    environment_ = AncestorEnvironment::Of(context);
}

// Defined here, where Parts is a complete type, since the unique_ptr needs that to delete it.
RunningClient::~RunningClient() = default;

// Stores a copy of the environment and replaces one installed before; there is no stack, so Remove
// leaves none and does not bring back the earlier one.
void RunningClient::Install(const AncestorEnvironment& env) { installed() = env; }

void RunningClient::Remove() { installed().reset(); }

bool RunningClient::IsInstalled() { return installed().has_value(); }

// The reference points into the installed slot, so it must not be kept beyond a Remove. Code that
// can do without a client asks IsInstalled first, as this throws when nothing is there.
const AncestorEnvironment& RunningClient::Installed() {
    if (!installed())
        throw std::logic_error("RunningClient: no running client is installed (a window made without a context of its own needs one)");
    return *installed();
}

// The client is made on the first call and kept until the program ends. A later call, for example
// after Remove, installs the environment of the same client again, with the same pick windows.
RunningClient& InstallRunningClient() {
    static RunningClient client;
    RunningClient::Install(client.Environment());
    return client;
}

}  // namespace veltrane::framework
