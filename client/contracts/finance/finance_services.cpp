/*
 * Carries the finance windows' server requests over the client core. Finance() hands out a table
 * of functions; the default queries turn their texts into GBK, call the server and unpack the
 * answer to a plain data packet. They look up the connection when called, not when the table is
 * built, so Finance() itself needs no server.
 */
#include "finance/finance_services.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

namespace veltrane::contracts::finance {

namespace {

std::shared_ptr<services::ISPService> sp() {
    core::TDM& dm = core::DM();
    return remoting::TRORemoteService(dm.ROBM, dm.ROWIHTTPC, "SPService").as<services::ISPService>();
}

// A null or empty variant means no data and gives an empty packet, while a truncated answer
// throws.
QByteArray packetOf(const remoting::Binary& b) {
    // Fewer than 4 bytes cannot hold a Variant.
    if (!b || b->size() < 4) throw core::Error(QStringLiteral("Invalid binary format for a variant"));
    const remoting::Variant v = remoting::variantFromStream(*b);
    return v.isNull() || v.isEmpty() ? QByteArray() : v.bytes();
}

FinanceServices coreServices() {
    FinanceServices s;
    s.arapTotal = [](const ArapArgs& a, int type) {
        return packetOf(sp()->GetCGComARAPTotal(os::toGbk(a.comId), os::toGbk(a.projId), os::toGbk(a.cgCom), a.year, a.month,
                                                os::toGbk(a.begin), os::toGbk(a.end), type));
    };
    s.arapDetail = [](const ArapArgs& a) {
        return packetOf(sp()->GetCGComARAPDetail(os::toGbk(a.comId), os::toGbk(a.projId), os::toGbk(a.cgCom), a.year, a.month,
                                                 os::toGbk(a.begin), os::toGbk(a.end)));
    };
    s.sqlGetData = [](const QString& sql) {
        services::TSqlArray list;
        list.Add(os::toGbk(sql));
        std::unique_ptr<services::TDataArray> data = core::RemoteSqlGetData(list);
        // Checked before item 0 is read, so a missing answer reaches the caller as an error and
        // not as an empty packet.
        if (!data || data->count() < 1) throw core::Error(QStringLiteral("服务器没有返回数据"));
        return core::PacketOfItem(data->GetItems(0));
    };
    s.execSql = [](const QString& sql) { core::RemoteExecSql(sql); };
    return s;
}

const FinanceServices* installed = nullptr;

}  // namespace

// The defaults are built once, on first use, even when a replacement is installed.
const FinanceServices& Finance() {
    static const FinanceServices defaults = coreServices();
    return installed ? *installed : defaults;
}

void SetFinanceServices(const FinanceServices* services) { installed = services; }

}  // namespace veltrane::contracts::finance
