/*
 * Opens datasets and calls the server's SQL, lookup and numbering services over one channel shared
 * by the whole client. The constructor registers the module in a global pointer, and Attach then
 * gives it the channel and the server of the main data module. Dataset opens run from
 * OpenDataSetSql through OpenDataSetRetry to openOnce, with the progress display around them.
 * Direct calls fetch a service from GetRSVRService each time they run. Text goes to those services
 * in GBK, and answers come back as variants or as data packets unpacked by PacketOfItem.
 */
#include "veltrane/core/session/dm_client.h"

#include "veltrane/services/datasnapserver.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/family.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/global_reads.h"
#include "veltrane/core/session/sessionlost.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/httpchannel.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// Not an owner: the constructor sets it and the destructor clears it only while it still points to
// the dying object, so a newer module stays registered when an older one is destroyed after it.
TDM_Client* g_dmClient = nullptr;

QByteArray gbk(const QString& s) { return os::toGbk(s); }

// Disables a dataset's controls for a scope.
class ControlsOff {
public:
    explicit ControlsOff(dataset::ClientDataSet& ds) : ds_(ds) { ds_.disableControls(); }
    // Runs on return and on exception alike, so neither the early return in LocateFieldText nor
    // the throws in OpenDataSetRetry can leave the controls disabled.
    ~ControlsOff() { ds_.enableControls(); }
    // A copy would enable the controls a second time for a single disable.
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    dataset::ClientDataSet& ds_;
};

remoting::TROTransportChannel& sharedChannel() { return *DM().ROWIHTTPC; }

// Closes first, so that a retry starts from a closed dataset just as the first attempt does.
void openOnce(dataset::ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

}  // namespace

// Window events are not let run while waiting: they could start a second call on the busy message.
bool WaitWhileChannelBusy(remoting::TROTransportChannel& channel, int limitMs) {
    // The steady clock keeps the limit right when the system time is changed. An idle channel
    // gives true whatever the limit is. The clock is checked between sleeps, so with a limit of
    // 120 the checks fall at about 0, 50, 100 and 150 ms, and false comes back at about 150.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (channel.busy()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QThread::msleep(50);
    }
    return true;
}

QString NetworkBusyOrLostText() { return u"网络忙或掉线,无法连接服务器，请稍候再试!"_s; }
QString NetworkBusyText() { return u"网络忙,请稍候再试!"_s; }

// Sys_Empower and Qry_Exec get this module's own server here. QryLookup and Sys_UserEmpower get
// theirs only in Attach, so those two cannot be opened before it.
TDM_Client::TDM_Client(QObject* parent) : QObject(parent), ROBinMsg(std::make_shared<remoting::BinMessage>()) {
    setObjectName(QStringLiteral("DM_Client"));
    RODataSnapCnt.setMessage(ROBinMsg);
    RODataSnapCnt.setServiceName("RSVRService");
    snapServer_ = std::make_unique<services::DataSnapRemoteServer>(RODataSnapCnt);
    QryLookup.setName(QStringLiteral("QryLookup"));
    QryLookup.setProviderName(QStringLiteral("DSP_PickData"));
    Sys_UserEmpower.setName(QStringLiteral("Sys_UserEmpower"));
    Sys_UserEmpower.setProviderName(QStringLiteral("DSP_PickData"));
    Sys_Empower.setName(QStringLiteral("Sys_Empower"));
    Sys_Empower.setProviderName(QStringLiteral("sys_empower"));
    Sys_Empower.setRemoteServer(snapServer_.get());
    Qry_Exec.setName(QStringLiteral("Qry_Exec"));
    Qry_Exec.setProviderName(QStringLiteral("qryexec"));
    Qry_Exec.setRemoteServer(snapServer_.get());
    // The loader runs OpenDataSetSql, which needs both DM_Client() and the server of
    // Sys_UserEmpower. It can therefore load only after g_dmClient is set below and Attach has
    // been called.
    rights_ = std::make_unique<RightsCache>(
        Sys_UserEmpower, [](dataset::ClientDataSet& d, const QString& sql) { OpenDataSetSql(d, sql); }, RunSession().Value());
    g_dmClient = this;
    SetRightsCache(rights_.get());
    // The outside family library gets the application and this module; without it start-up goes on.
    // The application-wide error handler is ClientApplication's (errors.h).
    FamilyGetObjectA(QCoreApplication::instance(), this);
}

TDM_Client::~TDM_Client() {
    // The cache dies with this object, so the global pointer to it must go first. A cache that
    // another module has registered since then is left alone.
    if (CurrentRightsCache() == rights_.get()) SetRightsCache(nullptr);
    if (g_dmClient == this) g_dmClient = nullptr;
}

// Keeps a plain pointer, so dm must outlive this module. Sys_Empower and Qry_Exec need no change
// here: their server is built on RODataSnapCnt, which receives the channel now.
void TDM_Client::Attach(TDM& dm) {
    dm_ = &dm;
    RODataSnapCnt.setChannel(dm.ROWIHTTPC);
    QryLookup.setRemoteServer(&dm.RODSC.server());
    Sys_UserEmpower.setRemoteServer(&dm.RODSC.server());
}

dataset::RemoteServer& TDM_Client::RODataSnapServer() { return *snapServer_; }

void TDM_Client::SetRSVRServiceFactory(std::function<std::shared_ptr<services::IRSVRService>()> factory) { factory_ = std::move(factory); }

// A factory that was set takes over completely. Otherwise a new service object is created on each
// call over the shared message and channel, and DM() stands in while Attach has not run.
std::shared_ptr<services::IRSVRService> TDM_Client::GetRSVRService() {
    if (factory_) return factory_();
    TDM& dm = dm_ ? *dm_ : DM();
    return services::CoRSVRService::Create(dm.ROBM, dm.ROWIHTTPC);
}

// Throws when no module exists, so code that may run early must ask HasDM_Client first.
TDM_Client& DM_Client() {
    CountGlobalRead();
    if (!g_dmClient) throw Error(u"数据模块DM_Client尚未建立"_s);
    return *g_dmClient;
}
bool HasDM_Client() {
    CountGlobalRead();
    return g_dmClient != nullptr;
}

// The where text is appended as it stands and must bring its own keyword: "T" with "where ID=1"
// gives "select * from T where ID=1". An empty text selects the whole table.
void OpenTableWhere(dataset::ClientDataSet& ds, const QString& table, const QString& where) {
    OpenDataSetSql(ds, QStringLiteral("select * from ") + table + QLatin1Char(' ') + where);
}

void OpenDataSetSql(dataset::ClientDataSet& ds, const QString& sql) {
    BeginProgress();
    // On failure OpenDataSetRetry has already stepped the progress display down once.
    OpenDataSetRetry(ds, sql);
    EndProgress();
}

// One attempt, without waiting for a busy channel and without the progress display. The original
// exception reaches the caller, unlike in OpenDataSetRetry.
void OpenDataSetQuick(dataset::ClientDataSet& ds, const QString& sql) {
    remoting::ScopedTimeout timeout(sharedChannel(), 30000);
    openOnce(ds, sql);
}

// Makes up to three attempts, with no pause between them. Whatever went wrong in the last one is
// replaced by the general network text, so the caller never sees the original error, except for
// the two kinds that are passed on at once.
void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) {
    remoting::TROTransportChannel& channel = sharedChannel();
    remoting::ScopedTimeout timeout(channel, 30000);
    if (!WaitWhileChannelBusy(channel, DM_Client().BusyWaitLimit)) {
        EndProgress();
        throw Error(NetworkBusyOrLostText());
    }
    // Stands outside the loop, so the controls stay off across all attempts and do not follow each
    // close and open.
    ControlsOff off(ds);
    for (int attempt = 1;; ++attempt) {
        try {
            openOnce(ds, sql);
            return;
        } catch (const SilentAbort&) {
            // Handlers are tried in order, so these two must stay ahead of the std::exception one,
            // or an abort could be retried and then reported as a network error.
            throw;
        } catch (const SessionNotFoundError&) {
            throw;  // asking again cannot help: the user is told why and logs in again
        } catch (const std::exception&) {
            // Failures 1 and 2 go round again; the third falls through to the error below.
            if (attempt < 3) continue;
        }
        EndProgress();
        throw Error(NetworkBusyOrLostText());
    }
}

// A missing item, an empty one and one holding a null variant all give an empty array, so callers
// cannot tell these cases apart.
QByteArray PacketOfItem(const remoting::Binary& item) {
    if (!item || item->isEmpty()) return {};
    const remoting::Variant v = remoting::variantFromStream(*item);
    if (v.isNull() || v.isEmpty()) return {};
    return v.bytes();
}

// The caller owns the result and must be ready for a null one, as LoadDataBySql is.
std::unique_ptr<services::TDataArray> RemoteSqlGetData(const services::TSqlArray& sql) {
    return DM_Client().GetRSVRService()->SqlGetData(&sql);
}

std::vector<QByteArray> GetProviderData(BatchService via, const std::vector<ProviderSql>& items) {
    return GetProviderData(DM(), via, items);
}

// Sends all queries in one call and returns the packets in the order of the reply. The length
// follows the reply and not items, so check the size before matching packets to queries by
// position.
std::vector<QByteArray> GetProviderData(TDM& dm, BatchService via, const std::vector<ProviderSql>& items) {
    services::TDataArrayA batch;
    for (const ProviderSql& q : items) {
        services::TProviderSql& item = batch.Add();
        item.ProviderName = gbk(q.provider);
        item.sSql = gbk(q.sql);
    }
    std::unique_ptr<services::TDataArrayEx> data;
    switch (via) {
        case BatchService::Base:
            data = dm.BaseService.as<services::IBaseService>()->GetProviderData(&batch);
            break;
        case BatchService::Oper:
            data = services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC)->GetProviderData(&batch);
            break;
        case BatchService::DRSJ:
            data = services::CoDRSJService::Create(dm.ROBM, dm.ROWIHTTPC)->GetProviderData(&batch);
            break;
    }
    std::vector<QByteArray> out;
    // The test of data is part of the loop condition, so a null reply gives an empty vector
    // instead of a crash.
    for (std::int32_t i = 0; data && i < data->count(); ++i) out.push_back(PacketOfItem(data->GetItems(i)));
    return out;
}

// Uses only the first result of the reply. Nothing is retried, and ds keeps its old data if the
// call fails or brings no result.
void LoadDataBySql(dataset::ClientDataSet& ds, const QString& sql) {
    services::TSqlArray list;
    list.Add(gbk(sql));
    std::unique_ptr<services::TDataArray> data = RemoteSqlGetData(list);
    if (!data || data->count() < 1) throw Error(u"服务器没有返回数据"_s);
    ds.setData(PacketOfItem(data->GetItems(0)));
}

// Tries twice, then warns the user and aborts. value is assigned only on success, so the caller's
// old content survives a failure.
void RemoteSqlLookup(const QString& sql, remoting::Variant& value) {
    const QByteArray text = gbk(sql);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            value = DM_Client().GetRSVRService()->SqlLookup(text, 0);
            return;
        } catch (const SilentAbort&) {
            throw;
        } catch (const SessionNotFoundError&) {
            throw;
        } catch (const std::exception&) {
        }
    }
    WarnMsg(NetworkBusyText());
    Abort();
}

remoting::Variant RemoteSqlLookup(const QString& sql) {
    remoting::Variant v;
    RemoteSqlLookup(sql, v);
    return v;
}

// Sent once on purpose of effect: if only the answer were lost, a repeat would run the statement a
// second time.
void RemoteExecSql(const QString& sql) { DM_Client().GetRSVRService()->ExecSQL(gbk(sql), 0); }

void GetBillID(const QString& comId, const QString& projId, const QString& type, remoting::Variant& value) {
    value = DM_Client().GetRSVRService()->GetID(gbk(comId), gbk(projId), gbk(type));
}

// Gives the same as GetBillIDExLen with a default length of 3.
void GetBillIDEx(const QString& type, remoting::Variant& value) { value = DM_Client().GetRSVRService()->GetIDEx(gbk(type), 3, 0); }

void GetBillIDExLen(const QString& type, int defaultLength, remoting::Variant& value) {
    value = DM_Client().GetRSVRService()->GetIDEx(gbk(type), defaultLength, 0);
}

QDateTime GetServerTime() { return remoting::fromDateTime(DM_Client().GetRSVRService()->GetSvrTime()); }

void GetServerConnectList(QString& list) { list = os::fromGbk(DM_Client().GetRSVRService()->GetConnectList()); }

bool CheckProjectRight(const TGVar& session, const QString& prefix) {
    return DM_Client().GetRSVRService()->ChkProjEmpwr(gbk(session.ComID), gbk(session.UserID), gbk(prefix));
}

bool ApplyUserEmpower(const QString& comId, const QString& userId) {
    return DM_Client().GetRSVRService()->SetUserEmpower(gbk(comId), gbk(userId));
}

// A null or invalid old value gives false, even when the new value is null too. Text is compared
// without outer blanks, so "A01 " changed to "A01" counts as unchanged, while other types must be
// equal as they are.
bool IsFieldUnchanged(const dataset::Field& field) {
    const QVariant old = field.oldValue();
    if (old.isNull() || !old.isValid()) return false;
    if (dataset::isTextType(field.dataType())) return old.toString().trimmed() == field.asString().trimmed();
    return old == field.value();
}

// On success the dataset stays on the record found; otherwise it goes back to where it was. Only
// the field is trimmed, so text must come without outer blanks, and upper and lower case differ.
bool LocateFieldText(dataset::ClientDataSet& ds, const QString& fieldName, const QString& text) {
    if (!ds.active() || ds.isEmpty()) return false;
    ControlsOff off(ds);
    // Must be taken before first() moves the cursor, or the starting record is lost.
    const dataset::Bookmark start = ds.bookmark();
    dataset::Field& f = ds.fieldByName(fieldName);
    for (ds.first(); !ds.eof(); ds.next())
        if (f.asString().trimmed() == text) return true;
    if (ds.bookmarkValid(start)) ds.gotoBookmark(start);
    return false;
}

// A record open in Edit or Insert counts as a change even while changeCount is still 0. A null or
// closed dataset has none.
bool DataSetHasChanges(const dataset::ClientDataSet* ds) {
    if (!ds || !ds->active()) return false;
    const dataset::DataSetState s = ds->state();
    return s == dataset::DataSetState::Edit || s == dataset::DataSetState::Insert || ds->changeCount() > 0;
}

}  // namespace veltrane::core
