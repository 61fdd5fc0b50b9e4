#pragma once
// TDM_Client and the SQL helpers every window uses: open a client dataset with an SQL text (with the
// busy wait, the 30-second time-out and three attempts), look up one value (two attempts), execute
// a statement, document numbers, the server time, the project right check and the rights
// recomputation through RSVRService, and the change and locate helpers of datasets.
//
// Every RSVRService call goes through a fresh proxy on TDM's shared message (it carries the
// session); the data connection RODataSnapCnt has a message of its own without it.
//
// SQL texts are built by the callers; user text goes into them only through QuotedStr (sqltext.h).

#include "veltrane/core/session/rights.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace veltrane::core {

class TDM;

class TDM_Client : public QObject {
    Q_OBJECT
public:
    explicit TDM_Client(QObject* parent = nullptr);
    ~TDM_Client() override;

    // Binds the module to the connection module's channel (TDM is created after this module).
    void Attach(TDM& dm);

    // A new RSVRService proxy on TDM's message and channel (the session's), on every call.
    std::shared_ptr<services::IRSVRService> GetRSVRService();
    // Replaces the proxy maker (tests); an empty function restores the real one.
    void SetRSVRServiceFactory(std::function<std::shared_ptr<services::IRSVRService>()> factory);

    std::shared_ptr<remoting::BinMessage> ROBinMsg;  // own message, never the session's
    remoting::TRODataSnapConnection RODataSnapCnt;   // "RSVRService"
    dataset::RemoteServer& RODataSnapServer();       // RODataSnapCnt as a client dataset's server

    dataset::ClientDataSet QryLookup;        // "DSP_PickData" on DM.RODSC
    dataset::ClientDataSet Sys_UserEmpower;  // the rights cache ("DSP_PickData" on DM.RODSC)
    dataset::ClientDataSet Sys_Empower;      // "sys_empower" on RODataSnapCnt
    dataset::ClientDataSet Qry_Exec;         // "qryexec" on RODataSnapCnt

    RightsCache& Rights() { return *rights_; }

    // How long a helper waits for the shared channel while another request is in flight, in
    // milliseconds, before it gives up with the network message (the wait never lets other
    // window events run, so it cannot start a second call on the busy message).
    int BusyWaitLimit = 10000;

private:
    std::function<std::shared_ptr<services::IRSVRService>()> factory_;
    std::unique_ptr<dataset::RemoteServer> snapServer_;
    std::unique_ptr<RightsCache> rights_;
    TDM* dm_ = nullptr;
};

// The module of the run (created first at start-up); raises when it does not exist.
TDM_Client& DM_Client();
bool HasDM_Client();

// ---- opening datasets ----
// BeginProgress; OpenDataSetRetry with "select * from " + table + " " + where; EndProgress.
void OpenTableWhere(dataset::ClientDataSet& ds, const QString& table, const QString& where);
// BeginProgress; OpenDataSetRetry; EndProgress.
void OpenDataSetSql(dataset::ClientDataSet& ds, const QString& sql);
// One attempt with a 30-second time-out; the error reaches the caller.
void OpenDataSetQuick(dataset::ClientDataSet& ds, const QString& sql);
// Waits while the shared channel is busy (bounded), then close / set the command text / open with
// a 30-second time-out, three attempts; after the third failure EndProgress once and
// Error("网络忙或掉线,无法连接服务器，请稍候再试!"). Controls are disabled meanwhile.
void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql);
// Fills the dataset from the packet RSVRService.SqlGetData returns for the text.
void LoadDataBySql(dataset::ClientDataSet& ds, const QString& sql);
// RSVRService.SqlGetData: one packet (as its Binary) per SQL text, in order.
std::unique_ptr<services::TDataArray> RemoteSqlGetData(const services::TSqlArray& sql);
// The data packet of one item of a SqlGetData or GetProviderData result.
QByteArray PacketOfItem(const remoting::Binary& item);

// One read of a batch: the provider that runs the text, and the text.
struct ProviderSql {
    QString provider;
    QString sql;
};
// The services that carry a batched read (GetProviderData); the server runs them alike, each
// window keeps the one it has always sent.
enum class BatchService { Base, Oper, DRSJ };
// <service>.GetProviderData on TDM's message and channel (the program's TDM unless one is named): one
// data packet per item, in order, as many as the server returned.
std::vector<QByteArray> GetProviderData(BatchService via, const std::vector<ProviderSql>& items);
std::vector<QByteArray> GetProviderData(TDM& dm, BatchService via, const std::vector<ProviderSql>& items);

// ---- single values and statements ----
// RSVRService.SqlLookup(sql, 0), tried twice on fresh proxies; after the second failure the warning
// "网络忙,请稍候再试!" and a silent abort.
void RemoteSqlLookup(const QString& sql, remoting::Variant& value);
remoting::Variant RemoteSqlLookup(const QString& sql);
// RSVRService.ExecSQL(sql, 0); errors reach the caller.
void RemoteExecSql(const QString& sql);
// Document numbers: GetID(ComID, ProjID, type); GetIDEx(type, 3, 0); GetIDEx(type, length, 0).
void GetBillID(const QString& comId, const QString& projId, const QString& type, remoting::Variant& value);
void GetBillIDEx(const QString& type, remoting::Variant& value);
void GetBillIDExLen(const QString& type, int defaultLength, remoting::Variant& value);
QDateTime GetServerTime();
void GetServerConnectList(QString& list);
// RSVRService.ChkProjEmpwr(session ComID, session UserID, prefix).
bool CheckProjectRight(const TGVar& session, const QString& prefix);
// RSVRService.SetUserEmpower(comId, userId): the server recomputes the user's rights.
bool ApplyUserEmpower(const QString& comId, const QString& userId);

// ---- datasets ----
// False when the old value is null; texts compare trimmed; other values as they are.
bool IsFieldUnchanged(const dataset::Field& field);
// Walks from the first row to the first whose trimmed field text equals the text (true); without a
// match returns to the row it started from (false). False at once for an empty dataset.
bool LocateFieldText(dataset::ClientDataSet& ds, const QString& field, const QString& text);
// True when the dataset is being edited or inserted into, or holds changes (null: false).
bool DataSetHasChanges(const dataset::ClientDataSet* ds);

// Waits while a request is in flight on the channel, in steps of 50 ms, without letting window
// events run; false when it is still busy after `limitMs`.
bool WaitWhileChannelBusy(remoting::TROTransportChannel& channel, int limitMs);

// The texts of the two failures.
QString NetworkBusyOrLostText();  // "网络忙或掉线,无法连接服务器，请稍候再试!"
QString NetworkBusyText();        // "网络忙,请稍候再试!"

}  // namespace veltrane::core
