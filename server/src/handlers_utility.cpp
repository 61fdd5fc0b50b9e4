// RSVRService's helpers (look-ups, statements, numbering, time, connections, rights) and
// SPService's paged read. The remote administration of the server process is refused; the other
// administration buttons are answered without effect.

#include "handlers.h"

#include "veltrane/remoting/types.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

#include <QDateTime>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;
using remoting::Variant;

[[noreturn]] void refuseAdministration() {
    throw svc::ServiceError("ERefused", "Remote administration of the server is not available.");
}

// The stored-id form of a user: the upper-cased login name, each byte in hexadecimal.
std::string autoId(std::string_view userId) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : upperAscii(userId)) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string connectionList(ServerContext& ctx) {
    std::string out;
    for (const Session& s : ctx.sessions.list()) {
        if (!out.empty()) out += "\r\n";
        out += s.userId + "  " + s.userName + "  " + s.computerName + "  " +
               s.loginTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    }
    return out;
}

}  // namespace

void registerUtility(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<RSVRService::SqlLookup>([&ctx](CallContext&, RSVRService::SqlLookup& call) {
        auto db = ctx.databases.acquire();
        const ResultSet rs = openQuery(*db, utf8(call.SqlString));
        call.Result = rs.rows.empty() || rs.columns.empty() ? Variant::null() : toVariant(rs.rows[0][0], rs.columns[0].kind);
    });
    d.on<RSVRService::ExecSQL>([&ctx](CallContext&, RSVRService::ExecSQL& call) {
        auto db = ctx.databases.acquire();
        executeSql(*db, utf8(call.ssql), StatementLimit::Single);
    });
    // Carry the saved bid (MoveDataToSub) or drawing-based (MoveDataToSubTS) budget of a unit project
    // over to the budget amounts per cost account (the procedures of the same names).
    d.on<DRSJService::MoveDataToSub>([&ctx](CallContext&, DRSJService::MoveDataToSub& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "MoveDataToSub", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
    d.on<DRSJService::MoveDataToSubTS>([&ctx](CallContext&, DRSJService::MoveDataToSubTS& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "MoveDataToSubTS", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
    d.on<RSVRService::GetID>([&ctx](CallContext&, RSVRService::GetID& call) {
        auto db = ctx.databases.acquire();
        call.Result = Variant::fromWideString(
            QString::fromStdString(nextDocumentNumber(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sType))));
    });
    d.on<RSVRService::GetIDEx>([&ctx](CallContext&, RSVRService::GetIDEx& call) {
        auto db = ctx.databases.acquire();
        call.Result = Variant::fromWideString(
            QString::fromStdString(nextNumber(*db, utf8(call.sType), call.DefLength, call.FillLength)));
    });
    d.on<RSVRService::GetSvrTime>([](CallContext&, RSVRService::GetSvrTime& call) {
        call.Result = remoting::toDateTime(QDateTime::currentDateTime());
    });
    d.on<RSVRService::GetConnectList>([&ctx](CallContext&, RSVRService::GetConnectList& call) {
        call.Result = gbk(connectionList(ctx));
    });
    d.on<RSVRService::GetUserListEx>([&ctx](CallContext&, RSVRService::GetUserListEx& call) {
        call.Result = gbk(connectionList(ctx));
    });

    // May the user (its id travels in sRoleID) open projects of a company or group prefix? Users
    // above level 77 and the administrators may; others when sys020 grants them a project there.
    d.on<RSVRService::ChkProjEmpwr>([&ctx](CallContext&, RSVRService::ChkProjEmpwr& call) {
        const std::string user = utf8(call.sRoleID);
        const std::string prefix = utf8(call.sProjID);
        if (equalsNoCase(user, "Admin") || equalsNoCase(user, "001")) {
            call.Result = true;
            return;
        }
        auto db = ctx.databases.acquire();
        const ResultSet u = queryBound(*db, "SELECT ifnull(UserLevel, 77) FROM sys001 WHERE UserID = ?1", {user});
        if (u.rows.empty()) {
            call.Result = false;
            return;
        }
        if (valueInteger(u.rows[0][0]) > 77) {
            call.Result = true;
            return;
        }
        const ResultSet granted = queryBound(
            *db,
            "SELECT count(*) FROM sys020 WHERE UserID = ?1 AND (?2 = '' OR substr(ProjID, 1, length(?2)) = ?2 COLLATE NOCASE)",
            {autoId(user), prefix});
        call.Result = valueInteger(granted.rows[0][0]) > 0;
    });

    // Recomputes a user's rights from the groups the user belongs to; rights given to the user alone
    // (no group) stay.
    d.on<RSVRService::SetUserEmpower>([&ctx](CallContext&, RSVRService::SetUserEmpower& call) {
        const std::string com = utf8(call.sComID);
        const std::string user = autoId(utf8(call.sUserID));
        auto db = ctx.databases.acquire();
        inTransaction(*db, [&] {
            execBound(*db, "DELETE FROM sys004 WHERE ComID = ?1 AND UserID = ?2 AND ifnull(RoleID, '') <> ''", {com, user});
            execBound(*db,
                      "INSERT OR IGNORE INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, "
                      "canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother) "
                      "SELECT r.comID, ?2, r.ObjectID, min(r.roleID), max(r.cansee), max(r.canadd), max(r.candel), "
                      "max(r.canedit), max(r.canquery), max(r.cancopy), max(r.canaudit), max(r.canreaudit), "
                      "max(r.canexport), max(r.canprint), max(r.sother) "
                      "FROM sys003 r JOIN Sys030 m ON m.ComID = r.comID AND m.RoleID = r.roleID "
                      "WHERE r.comID = ?1 AND m.UserID = ?2 GROUP BY r.comID, r.ObjectID",
                      {com, user});
        });
        call.Result = true;
    });

    // The administration buttons of the update control window: accepted, nothing happens.
    d.on<RSVRService::BackupDB>([](CallContext&, RSVRService::BackupDB&) {});
    d.on<RSVRService::UpdateSvr>([](CallContext&, RSVRService::UpdateSvr& call) { call.Result = true; });
    d.on<RSVRService::RunStar>([](CallContext&, RSVRService::RunStar& call) { call.Result = true; });
    d.on<RSVRService::ReConnectDB>([&ctx](CallContext&, RSVRService::ReConnectDB& call) {
        ctx.databases.reset();
        call.Result = true;
    });
    // Remote control of the server's machine: refused.
    d.on<RSVRService::RemShellExec>([](CallContext&, RSVRService::RemShellExec&) { refuseAdministration(); });
    d.on<RSVRService::ReLoadRun>([](CallContext&, RSVRService::ReLoadRun&) { refuseAdministration(); });
    d.on<RSVRService::GetProcessID>([](CallContext&, RSVRService::GetProcessID&) { refuseAdministration(); });
    d.on<RSVRService::GetProcessList>([](CallContext&, RSVRService::GetProcessList&) { refuseAdministration(); });
    d.on<RSVRService::TerminateProc>([](CallContext&, RSVRService::TerminateProc&) { refuseAdministration(); });
    d.on<RSVRService::SendUseInfo>([](CallContext&, RSVRService::SendUseInfo&) { refuseAdministration(); });
    d.on<RSVRService::SendCmd>([](CallContext&, RSVRService::SendCmd&) { refuseAdministration(); });
    d.on<RSVRService::GetScr>([](CallContext&, RSVRService::GetScr&) { refuseAdministration(); });
    d.on<RSVRService::GetScrEx>([](CallContext&, RSVRService::GetScrEx&) { refuseAdministration(); });

    // One page of any SELECT, with the row count of the whole query.
    d.on<SPService::GetRecordFromPage>([&ctx](CallContext&, SPService::GetRecordFromPage& call) {
        auto db = ctx.databases.acquire();
        std::int64_t total = 0;
        call.Result = pagePacketStream(*db, utf8(call.sSql), call.iPageSize, call.iPageIndex, &total);
        call.iRecordCount = static_cast<std::int32_t>(total);
    });
}

}  // namespace veltrane::server::handlers
