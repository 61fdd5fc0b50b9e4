// The provider requests of every data-provider service, the batched reads (one packet per item, in
// order) and the saves that apply all their change packets or none.

#include "handlers.h"

#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

#include <cctype>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;
using remoting::Binary;
using remoting::Variant;

// Leading blanks and opening parentheses are skipped, so "(SELECT a ..." counts as a select, while
// a text starting with WITH does not. AS_GetRecords pages through the database only when this
// returns true; other texts are run and read whole.
bool isSelect(std::string_view sql) {
    std::size_t i = sql.find_first_not_of(" \t\r\n(");
    return i != std::string_view::npos && sql.size() - i >= 6 && equalsNoCase(sql.substr(i, 6), "select");
}

// One data packet of a query, in its travelling form.
QByteArray queryPacket(Database& db, const std::string& sql) { return queryPacketStream(db, sql); }

// The packet of a change structure's or a Variant's bytes; empty for Null, Empty and no stream.
QByteArray packetOf(const Binary& stream) {
    // An empty result is the sign for "nothing to write": checkedChanges turns it into no changes,
    // and AS_ApplyUpdates returns early on it. A missing stream, a stream without bytes and a
    // stream holding Null all end up the same way.
    if (!stream || stream->isEmpty()) return {};
    const Variant v = remoting::variantFromStream(*stream);
    if (v.isNull() || v.isEmpty()) return {};
    return v.bytes();
}
QByteArray packetOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return v.bytes();
}

// What a session may write, table by table: the system parameters (Sys090) need data level 9 or
// more, and ending a project (base002.IsLock set) an audit level above 9. A call without a session
// writes neither. Other tables are not limited here.
void checkWrite(Database& db, const DeltaChanges& changes, const std::optional<Session>& session) {
    // This table has row-by-row rules of its own in checkFlowRows, which replace the checks below.
    if (equalsNoCase(changes.table, "FlowDocAudi")) return checkFlowRows(db, changes, session);
    if (equalsNoCase(changes.table, "Sys090")) {
        if (!session || session->dataLevel < 9) throw svc::ServiceError("EWriteRefused", "用户等级不够，不允许修改数据，请向公司申请!");
        return;
    }
    if (equalsNoCase(changes.table, "base002")) {
        for (const RowChange& rc : changes.rows) {
            // A deleted row sets no field, so it cannot end a project and this check lets it pass.
            if (rc.kind == ChangeKind::Delete) continue;
            for (const FieldValue& f : rc.changed) {
                if (!equalsNoCase(f.name, "IsLock") || isNull(f.value)) continue;
                // The flag may arrive as an integer, a floating value or a text, depending on how
                // the packet carried the column. 1, 1.0, "1" and "TRUE" count as setting it; 0,
                // 0.0 and "0" do not, so clearing the flag needs no audit level here.
                const bool locks = std::holds_alternative<std::int64_t>(f.value) ? std::get<std::int64_t>(f.value) != 0
                                   : std::holds_alternative<double>(f.value)     ? std::get<double>(f.value) != 0
                                   : std::holds_alternative<std::string>(f.value)
                                       ? (std::get<std::string>(f.value) == "1" || equalsNoCase(std::get<std::string>(f.value), "true"))
                                       : false;
                // The bound differs from the one for Sys090: level 9 is refused here and level 10
                // passes, whereas data level 9 is enough there.
                if (locks && (!session || session->audiLevel <= 9))
                    throw svc::ServiceError("EWriteRefused", "只有审核级别高于9的用户才能结束项目!");
            }
        }
    }
}

// A save's change packet, read once for the checks above and for the writing; none when it is empty.
std::optional<DeltaChanges> checkedChanges(Database& db, const QByteArray& packet, const std::string& table,
                                           const std::optional<Session>& session) {
    if (packet.isEmpty()) return std::nullopt;
    // The checks go by the table named in the changes that were read, not by the argument. They
    // throw before the changes are returned, so a caller never holds changes that were refused.
    DeltaChanges changes = readChangePacket(db, packet, table);
    checkWrite(db, changes, session);
    return changes;
}

template <class Array, class Items>
std::unique_ptr<Array> readAll(ServerContext& ctx, const Items& items) {
    // One connection serves the whole batch. An item that throws ends the call before the caller
    // assigns Result, so no partly filled array goes out; no items give an empty array, not a null
    // one.
    auto out = std::make_unique<Array>();
    auto db = ctx.databases.acquire();
    for (const auto& [provider, sql] : items) out->Add() = queryPacket(*db, providerSql(provider, sql));
    return out;
}

template <class Call>
void getProviderData(ServerContext& ctx, Call& call) {
    std::vector<std::pair<std::string, std::string>> items;
    if (call.aProviderArry)
        for (std::int32_t i = 0; i < call.aProviderArry->count(); ++i) {
            const auto* item = call.aProviderArry->GetItems(i);
            // A null item still takes its place, as an empty name and text, because the client can
            // match packets to items only by position: the third packet must belong to the third
            // item.
            items.emplace_back(item ? utf8(item->ProviderName) : "", item ? utf8(item->sSql) : "");
        }
    call.Result = readAll<services::TDataArrayEx>(ctx, items);
}

template <class Call>
void saveMasterDetail(ServerContext& ctx, const CallContext& cc, Call& call) {
    const QByteArray master = packetOf(call.MasterData), detail = packetOf(call.DetailData);
    auto db = ctx.databases.acquire();
    const std::optional<Session> session = sessionOf(ctx, cc);
    // Both parts are read and checked before the transaction starts, so a refused detail stops the
    // save before any master row is written.
    const std::optional<DeltaChanges> masterChanges = checkedChanges(*db, master, providerTable(utf8(call.dsp_master)), session);
    const std::optional<DeltaChanges> detailChanges = checkedChanges(*db, detail, providerTable(utf8(call.dsp_detail)), session);
    inTransaction(*db, [&] {
        // The master goes first, so its rows are in place when the detail rows that belong to them
        // are written.
        applyAllOrNone(*db, masterChanges);
        applyAllOrNone(*db, detailChanges);
    });
    // Reached only when neither part threw; a failed save leaves by the exception, not by a false
    // result.
    call.Result = true;
}

template <class Call>
void saveDataToProvider(ServerContext& ctx, const CallContext& cc, Call& call) {
    if (!call.aSaveDataList) return;
    auto db = ctx.databases.acquire();
    const std::optional<Session> session = sessionOf(ctx, cc);
    // Here each packet is read and checked inside the transaction, right before it is written. If
    // the third item is refused, the first two have already been applied and only the rollback
    // removes them; the checks of a later item also see the rows of the earlier ones.
    inTransaction(*db, [&] {
        for (std::int32_t i = 0; i < call.aSaveDataList->count(); ++i) {
            const auto* item = call.aSaveDataList->GetItems(i);
            // A null entry can be skipped, unlike in the batched reads, because no result is
            // returned per item.
            if (!item) continue;
            applyAllOrNone(*db, checkedChanges(*db, packetOf(item->Delta.binary()),
                                               providerTable(utf8(item->ProviderName), utf8(item->FldTableName)), session));
        }
    });
}

template <class Call>
void applyUpdatesEx(ServerContext& ctx, const CallContext& cc, Call& call) {
    if (!call.ADeltaArray) return;
    auto db = ctx.databases.acquire();
    const std::optional<Session> session = sessionOf(ctx, cc);
    // Same scheme as saveDataToProvider, except that the table follows from the provider name
    // alone.
    inTransaction(*db, [&] {
        for (std::int32_t i = 0; i < call.ADeltaArray->count(); ++i) {
            const auto* item = call.ADeltaArray->GetItems(i);
            if (!item) continue;
            applyAllOrNone(*db, checkedChanges(*db, packetOf(item->Delta.binary()), providerTable(utf8(item->ProviderName)), session));
        }
    });
    // The array goes back as it came (the client does not read it).
}

}  // namespace

// The handlers that need the context hold a reference to it, so it must outlive every call made
// through the dispatcher.
void registerProviders(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<svc::AppServer::AS_GetRecords>([&ctx](CallContext&, svc::AppServer::AS_GetRecords& call) {
        const std::string provider = call.ProviderName.toStdString();
        const std::string sql = providerSql(provider, call.CommandText.toStdString());
        auto db = ctx.databases.acquire();
        // Count -1: every row; n > 0: the next n rows after those sent before (OwnerData counts them).
        std::int64_t sent = 0;
        // OwnerData matters only for a positive Count. Empty means start at the first row; a text
        // that is no number, or a negative one, is refused.
        if (call.Count > 0 && !call.OwnerData.isEmpty()) {
            bool ok = false;
            sent = call.OwnerData.toLongLong(&ok);
            if (!ok || sent < 0) throw svc::ServiceError("EProviderError", "Invalid OwnerData of a records request.");
        }
        QByteArray stream;
        std::int64_t rows = 0;
        if (call.Count == 0) {
            // Only the columns are wanted. For a select one row is fetched to learn them, and the
            // packet is then built with no rows.
            const ResultSet none = isSelect(sql) ? openPage(*db, sql, 1, 1).rows : openQuery(*db, sql);
            stream = buildDataPacketStream(*db, none, 0, 0);
        } else if (call.Count > 0 && isSelect(sql) && sent % call.Count == 0) {
            // Whole pages only: with 200 rows sent and a Count of 100 this asks for page 3. If 150
            // were sent, no page would start there, and the last branch cuts the rows out instead.
            stream = pagePacketStream(*db, sql, call.Count, static_cast<int>(sent / call.Count) + 1, nullptr, &rows);
        } else if (call.Count < 0) {
            stream = queryPacketStream(*db, sql, &rows);
        } else {
            const ResultSet all = openQuery(*db, sql);
            // The start is held to the row count, since the unsigned subtraction below would
            // otherwise wrap. With 250 rows, a Count of 100 and 250 already sent, first is 250 and
            // the reply has 0 rows.
            const std::size_t first = static_cast<std::size_t>(std::min<std::int64_t>(sent, static_cast<std::int64_t>(all.rows.size())));
            const std::size_t count = static_cast<std::size_t>(call.Count);
            stream = buildDataPacketStream(*db, all, first, count);
            rows = static_cast<std::int64_t>(std::min(count, all.rows.size() - first));
        }
        call.RecsOut = static_cast<std::int32_t>(rows);
        // The position for the next request: 100 sent before plus 100 now gives "200". It counts
        // the rows really delivered, so a short last page moves it by less than Count.
        call.OwnerData = call.Count > 0 ? QByteArray::number(sent + rows) : QByteArray();
        call.Params.reset();
        call.Result = std::move(stream);
    });

    d.on<svc::AppServer::AS_ApplyUpdates>([&ctx](CallContext& cc, svc::AppServer::AS_ApplyUpdates& call) {
        const QByteArray packet = packetOf(call.Delta);
        call.ErrorCount = 0;
        // The Null result and the zero count are set first, so that an empty delta still gets a
        // complete reply.
        call.Result = remoting::variantToStream(Variant::null());
        if (packet.isEmpty()) return;
        auto db = ctx.databases.acquire();
        const std::optional<DeltaChanges> changes = checkedChanges(*db, packet, providerTable(call.ProviderName.toStdString()),
                                                                   sessionOf(ctx, cc));
        // The changes can be dereferenced because checkedChanges returns none only for an empty
        // packet, which has returned above. Unlike the batched saves, this call passes on the
        // client's error limit and reports the number of errors.
        const ApplyOutcome r = applyDeltaChanges(*db, *changes, call.MaxErrors);
        call.ErrorCount = r.errorCount;
        if (!r.resultPacket.isEmpty()) call.Result = packetToStream(r.resultPacket);
    });

    d.on<svc::AppServer::AS_GetProviderNames>([](CallContext&, svc::AppServer::AS_GetProviderNames& call) {
        call.Result = std::make_unique<remoting::TProviderNames>();
        // The length is passed along because a string_view need not end in a zero byte; the
        // constructor copies the characters.
        for (std::string_view n : providerNames()) call.Result->Add(QByteArray(n.data(), static_cast<qsizetype>(n.size())));
    });

    d.on<svc::AppServer::AS_GetParams>([](CallContext&, svc::AppServer::AS_GetParams& call) { call.Result.reset(); });

    // Batched reads: one packet per item, in the order of the items.
    d.on<OperService::GetProviderData>([&ctx](CallContext&, OperService::GetProviderData& c) { getProviderData(ctx, c); });
    d.on<BaseService::GetProviderData>([&ctx](CallContext&, BaseService::GetProviderData& c) { getProviderData(ctx, c); });
    d.on<DRSJService::GetProviderData>([&ctx](CallContext&, DRSJService::GetProviderData& c) { getProviderData(ctx, c); });
    d.on<accsService::GetProviderData>([&ctx](CallContext&, accsService::GetProviderData& c) { getProviderData(ctx, c); });
    d.on<CostService::GetDataList>([&ctx](CallContext&, CostService::GetDataList& call) {
        std::vector<std::pair<std::string, std::string>> items;
        if (call.SqlList)
            for (std::int32_t i = 0; i < call.SqlList->count(); ++i) {
                // The loop of getProviderData again, since this call names its list and its result
                // type differently.
                const auto* item = call.SqlList->GetItems(i);
                items.emplace_back(item ? utf8(item->ProviderName) : "", item ? utf8(item->sSql) : "");
            }
        call.Result = readAll<services::TDataList>(ctx, items);
    });
    d.on<RSVRService::SqlGetData>([&ctx](CallContext&, RSVRService::SqlGetData& call) {
        std::vector<std::pair<std::string, std::string>> items;
        // These items are bare SQL texts, so the provider name stays empty.
        if (call.sSql)
            for (std::int32_t i = 0; i < call.sSql->count(); ++i) items.emplace_back("", utf8(call.sSql->GetItems(i)));
        call.Result = readAll<services::TDataArray>(ctx, items);
    });

    // Saves: every part in one transaction, or none.
    d.on<OperService::SaveMasterDetail>([&ctx](CallContext& cc, OperService::SaveMasterDetail& c) { saveMasterDetail(ctx, cc, c); });
    // Saves take the call context, which the reads ignore, because the write checks need the
    // caller's session.
    d.on<accsService::SaveMasterDetail>([&ctx](CallContext& cc, accsService::SaveMasterDetail& c) { saveMasterDetail(ctx, cc, c); });
    d.on<OperService::SaveDataToProvider>([&ctx](CallContext& cc, OperService::SaveDataToProvider& c) { saveDataToProvider(ctx, cc, c); });
    d.on<accsService::SaveDataToProvider>([&ctx](CallContext& cc, accsService::SaveDataToProvider& c) { saveDataToProvider(ctx, cc, c); });
    // The shared template needs only an ADeltaArray whose items have ProviderName and Delta; a
    // service with other field names needs a loop of its own.
    d.on<OperService::ApplyUpdatesEx>([&ctx](CallContext& cc, OperService::ApplyUpdatesEx& c) { applyUpdatesEx(ctx, cc, c); });
    d.on<BaseService::ApplyUpdatesEx>([&ctx](CallContext& cc, BaseService::ApplyUpdatesEx& c) { applyUpdatesEx(ctx, cc, c); });
    d.on<DRSJService::ApplyUpdatesEx>([&ctx](CallContext& cc, DRSJService::ApplyUpdatesEx& c) { applyUpdatesEx(ctx, cc, c); });
    d.on<accsService::ApplyUpdatesEx>([&ctx](CallContext& cc, accsService::ApplyUpdatesEx& c) { applyUpdatesEx(ctx, cc, c); });
}

}  // namespace veltrane::server::handlers
