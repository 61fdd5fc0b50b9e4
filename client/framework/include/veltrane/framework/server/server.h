#pragma once
// The one way a window reaches the server besides its datasets: a look-up, a statement, the next
// number, a batched read, the server's time, the opening of a dataset with an SQL text, the one-call
// save of a bill, paged reads, the sheet windows' SQL helpers, the bill attachments, the stored
// files' transfers and the few
// service methods single windows send. A window reaches it through its context (Ctx().Server());
// the running client's is made over the client core's helpers (RunningClient). Tests hand their
// windows a double (the framework's tests: ServerDouble over the demo database in process).

#include "veltrane/core/session/dm_client.h"
#include "veltrane/dataset/clientdataset.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace veltrane::framework {

class SheetServer;

using core::BatchService;
using core::ProviderSql;

// How a dataset is opened: the core's helpers differ in their progress display, waits and retries.
enum class OpenMode {
    Sql,    // OpenDataSetSql: the progress display around OpenDataSetRetry
    Retry,  // OpenDataSetRetry: busy wait, 30-second time-out, three attempts
    Quick,  // OpenDataSetQuick: one attempt with the 30-second time-out
};

// One change packet of OperService.SaveDataToProvider: provider, target table, packet.
struct SaveItem {
    QString provider;
    QString table;
    QByteArray delta;
};

// A change packet to send, or none (Null on the wire).
using Delta = std::optional<QByteArray>;

// One page of a paged read: the page's data packet and the total number of rows of the query.
struct RecordPage {
    QByteArray packet;
    int total = 0;
};

// The arguments of SPService.GetCGComARAPTotal / GetCGComARAPDetail.
struct ArapArgs {
    QString comId, projId, cgCom;
    int year = 0, month = 0;
    QString begin, end;
};

struct ServerFacade {
    // ---- what every module sends ----
    // RSVRService.SqlLookup: the first column of the first row as text; null when there is none.
    std::function<QVariant(const QString& sql)> lookup;
    // RSVRService.ExecSQL: a text of one or more statements (all or none on the server).
    std::function<void(const QString& sql)> exec;
    // RSVRService.GetIDEx: the next number of a numbering type (`length` digits for a new type).
    std::function<QString(const QString& type, int length)> nextNumber;
    // RSVRService.GetID: the next document number of a kind in a company and project.
    std::function<QString(const QString& comId, const QString& projId, const QString& kind)> documentNumber;
    // <service>.GetProviderData: one data packet per item, in order.
    std::function<std::vector<QByteArray>(BatchService via, const std::vector<ProviderSql>& items)> batch;
    // RSVRService.SqlGetData: one data packet per text, in order.
    std::function<std::vector<QByteArray>(const QStringList& texts)> sqlData;
    // OperService.SaveDataToProvider: every item in one call (all or none on the server).
    std::function<void(const std::vector<SaveItem>& items)> save;
    // RSVRService.GetSvrTime.
    std::function<QDateTime()> serverTime;
    // Opens the dataset on its own provider with the text.
    std::function<void(dataset::ClientDataSet& ds, const QString& sql, OpenMode mode)> open;

    // OperService.SaveMasterDetail: both change packets in one call; the server's answer.
    std::function<bool(const QString& masterProvider, const Delta& master, const QString& detailProvider, const Delta& detail)>
        saveMasterDetail;
    // SPService.GetRecordFromPage: one page of a complete SELECT text and the query's row count.
    std::function<RecordPage(const QString& sql, int pageSize, int pageIndex)> recordPage;
    // The shared channel is carrying a request (a refresh then reloads nothing).
    std::function<bool()> channelBusy;
    // The SQL helpers of the sheet windows (templates, check procedures, server-side picks);
    // nullptr for none.
    std::function<SheetServer*()> sheet;
    // A bill's attachments: the upload of a file chosen by the user and the list of what is
    // stored, under the window's caption and the bill's key.
    std::function<void(QWidget* owner, const QString& caption, const QString& key)> uploadBillAttachment;
    std::function<void(QWidget* owner, const QString& caption, const QString& key)> openBillAttachment;
    // The update module's file transfers of a file in the program's work folder (the stored files
    // of the file lists): its upload, its upload resumed, and the resumed download of a stored file.
    std::function<void(const QString& path)> uploadFile;
    std::function<void(const QString& path)> uploadFileResume;
    std::function<void(const QString& path)> downloadFileResume;

    // ---- service methods single windows send ----
    // SPService.SetCtlTargetDetail: the target details of a project recomputed.
    std::function<void(const QString& comId, const QString& projId)> setCtlTargetDetail;
    // SPService.UpdateCWYJ: the monthly report of a project.
    std::function<void(const QString& comId, const QString& projId, int year, int month)> updateCWYJ;
    // SPService.GetCGComARAPTotal (iType the last argument) and GetCGComARAPDetail: data packets.
    std::function<QByteArray(const ArapArgs& args, int iType)> arapTotal;
    std::function<QByteArray(const ArapArgs& args)> arapDetail;
    // SPService.GetClTotal (ten times the channel's time-out) and GetCLYB: data packets.
    std::function<QByteArray(const QString& comId, const QString& projId, const QString& materialId, const QString& name,
                             const QString& type, const QString& begin, const QString& end, int mode)>
        clTotal;
    std::function<QByteArray(const QString& comId, const QString& projId, int year, int month, int type)> clyb;
    // SPService.GetCostMonth: the data packet of a company's (and project's) month or date range.
    std::function<QByteArray(const QString& comId, const QString& projId, int year, int month, const QDate& begin, const QDate& end)>
        costMonth;
    // SPService.GetCostTotal (dated: with the range) or GetCostTotalFXB, with ten times the
    // channel's time-out: the data packet.
    std::function<QByteArray(const QString& comId, const QString& projId, bool dated, const QString& begin, const QString& end, int kind)>
        costTotal;
    // CostService.GetDataList: one data packet per item, in order.
    std::function<std::vector<QByteArray>(const std::vector<ProviderSql>& items)> dataList;
    // OperService.ChekMaterialStorage: true when the quantity is in the store room; else false with
    // the server's explanation in `memo`.
    std::function<bool(qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId, const QString& materialId,
                       double total, QString& memo)>
        checkStorage;
    // DRSJService.MoveDataToSub (call 1) / MoveDataToSubTS (call 2).
    std::function<void(int call, const QString& comId, const QString& projId)> moveDataToSub;
    // DRSJService.ApplyUpdatesEx: (provider, change packet) items in one call; raises on failure.
    std::function<void(const std::vector<std::pair<QString, QByteArray>>& items)> applyEx;
    // Raises the shared channel's time-out for a long call; the value restores it when it goes.
    std::function<std::shared_ptr<void>(int ms)> raiseTimeout;
    // RSVRService.GetUserListEx: the server's list of users of the kind (0: with their bound
    // machines), one line each.
    std::function<QString(int kind)> userList;
    // The client datasets' server of a data connection by its component name ("RODSC",
    // "RODSOper", "RODSBase" ...); nullptr when unknown or when there is no data module.
    std::function<dataset::RemoteServer*(const QString& name)> connection;

    // ---- on top ----
    // The look-up as text ("" for none).
    QString lookupText(const QString& sql) const;
    // A looked-up count (0 when the look-up answered nothing or no number).
    int lookupCount(const QString& sql) const;
    // A batch that must answer every item: "服务器没有返回数据" when the server returned fewer.
    std::vector<QByteArray> read(const std::vector<ProviderSql>& items, BatchService via = BatchService::Oper) const;
    // The data packet of one text (RSVRService.SqlGetData); "服务器没有返回数据" when none came.
    QByteArray sqlPacket(const QString& sql) const;
    // open() with the progress display (OpenDataSetSql).
    void openSql(dataset::ClientDataSet& ds, const QString& sql) const { open(ds, sql, OpenMode::Sql); }
};

}  // namespace veltrane::framework
