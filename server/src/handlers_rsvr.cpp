// RSVRService: look-ups, statements, numbering, time, connections, rights. The remote
// administration of the server process is refused; the other administration buttons are answered
// without effect. (Its batched read SqlGetData is with the provider calls, handlers_providers.cpp.)

#include "handlers.h"
#include "internal.h"

#include "veltrane/remoting/types.h"
#include "veltrane/server/companies.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <sqlite3.h>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;
using remoting::Variant;

// Rights and server administration are for administrators; the update control window's buttons
// also for users whose project level is above 87 and data level above 10 (as the window opens).
void requireLevel(ServerContext& ctx, const CallContext& call, bool administratorsOnly) {
    const std::optional<Session> s = sessionOf(ctx, call);
    if (s && isAdministrator(s->userId)) return;
    if (s && !administratorsOnly && s->userLevel > 87 && s->dataLevel > 10) return;
    throw svc::ServiceError("ERefused", refusalText("只有系统管理员才能执行这项操作！",
                                                    "Access denied: " + std::string(call.method) + " is for administrators."));
}

// A copy of the database through SQLite's backup API into the backup folder: the name is a bare
// file name (a default one when empty), never a path.
std::string backupDatabase(ServerContext& ctx, const std::string& requested) {
    std::string name = requested;
    if (name.empty()) name = "veltrane-" + ctx.clock->now().toString(QStringLiteral("yyyyMMdd-hhmmss")).toStdString() + ".db";
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; });
    if (!plain || name.size() > 100 || name.front() == '.')
        throw svc::ServiceError("ERefused", refusalText("备份文件名只能由字母、数字和“-”“_”“.”组成！",
                                                        "A backup is named by a plain file name of letters, digits, '-', '_' and '.'."));
    if (ctx.backupDir.empty())
        throw svc::ServiceError("ERefused", refusalText("服务器没有设置备份文件夹！", "The server has no backup folder."));
    const std::filesystem::path target = ctx.backupDir / name;
    if (std::filesystem::exists(target))
        throw svc::ServiceError("ERefused",
                                refusalText("备份“" + name + "”已经存在，请换一个名称！", "The backup '" + name + "' exists already."));
    auto db = ctx.databases.acquire();
    TrustedScope trusted;
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(target.string().c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(out);
        throw svc::ServiceError("Exception", refusalText("无法创建备份文件！", "The backup file cannot be created."));
    }
    sqlite3_backup* b = sqlite3_backup_init(out, "main", db->handle(), "main");
    int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(out);
    if (b) sqlite3_backup_finish(b);
    sqlite3_close(out);
    if (rc != SQLITE_DONE) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        throw svc::ServiceError("Exception", refusalText("备份失败！", "The backup failed: " + std::string(sqlite3_errstr(rc))));
    }
    return name;
}

[[noreturn]] void refuseAdministration() {
    throw svc::ServiceError("ERefused", refusalText("服务器不提供远程管理！", "Remote administration of the server is not available."));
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

// The user administration (rights recompute, machine codes of connections and users):
// administrators, and users who hold the add, edit or delete right of the users, groups or rights
// windows.
bool userAdministrator(ServerContext& ctx, const CallContext& call) {
    const std::optional<Session> s = sessionOf(ctx, call);
    if (s && isAdministrator(s->userId)) return true;
    if (s)
        for (const char* object : {"系统用户", "系统用户组", "权限查看"})
            if (s->writeRights.count(object)) return true;
    return false;
}

void requireUserAdministration(ServerContext& ctx, const CallContext& call) {
    if (!userAdministrator(ctx, call))
        throw svc::ServiceError("ERefused", refusalText("只有用户管理员才能执行这项操作！",
                                                        "Access denied: " + std::string(call.method) + " is for the user administration."));
}

// One line per live session: "机器码 <machine code> 主板 <mainboard id> IP <address>" (for the user
// administration only), then the user, the computer and the login time. The machine data are what
// the client reported.
// Only the sessions of users of the companies the caller may see.
std::string connectionList(ServerContext& ctx, bool machines) {
    std::string out;
    std::optional<DatabasePool::Lease> db;
    for (const Session& s : ctx.sessions.list()) {
        if (!db) db.emplace(ctx.databases.acquire());
        if (!callerMaySeeCompany(**db, currentCaller(), s.comId)) continue;
        if (!out.empty()) out += "\r\n";
        if (machines) out += "机器码 " + s.ideSn + " 主板 " + s.biosInfo + " IP " + s.peer + " ";
        out += "用户 " + s.userId + " " + s.userName + " 计算机 " + s.computerName + " 登录 " +
               s.loginTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    }
    return out;
}

// One line per user, with the machine the user is bound to: "机器码 <Secret> 主板 <Secret2> IP"
// (no address: not a connection), then the login and display names.
// Only the users of the companies the caller may see.
std::string userList(Database& db) {
    const Caller* caller = currentCaller();
    TrustedScope trusted;
    const ResultSet rs = queryBound(db,
                                    "SELECT UserID, ifnull(UserName, ''), ifnull(Secret, ''), ifnull(Secret2, ''), ifnull(ComID, '') "
                                    "FROM sys001 ORDER BY UserID",
                                    {});
    std::string out;
    for (const auto& r : rs.rows) {
        if (!callerMaySeeCompany(db, caller, valueText(r[4]))) continue;
        if (!out.empty()) out += "\r\n";
        out += "机器码 " + valueText(r[2]) + " 主板 " + valueText(r[3]) + " IP  用户 " + valueText(r[0]) + " " + valueText(r[1]);
    }
    return out;
}

// Recomputes the rights of one user (its stored id) from the groups the user belongs to; rights
// given to the user alone (no group) stay.
void recomputeRights(Database& db, const std::string& com, const std::string& user) {
    execBound(db, "DELETE FROM sys004 WHERE ComID = ?1 AND UserID = ?2 AND ifnull(RoleID, '') <> ''", {com, user});
    execBound(db,
              "INSERT OR IGNORE INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, "
              "canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother) "
              "SELECT r.comID, ?2, r.ObjectID, min(r.roleID), max(r.cansee), max(r.canadd), max(r.candel), "
              "max(r.canedit), max(r.canquery), max(r.cancopy), max(r.canaudit), max(r.canreaudit), "
              "max(r.canexport), max(r.canprint), max(r.sother) "
              "FROM sys003 r JOIN Sys030 m ON m.ComID = r.comID AND m.RoleID = r.roleID "
              "WHERE r.comID = ?1 AND m.UserID = ?2 GROUP BY r.comID, r.ObjectID",
              {com, user});
}

}  // namespace

void registerRsvrService(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<RSVRService::SqlLookup>([&ctx](CallContext&, RSVRService::SqlLookup& call) {
        auto db = ctx.databases.acquire();
        const ResultSet rs = openQuery(*db, utf8(call.SqlString));
        call.Result = rs.rows.empty() || rs.columns.empty() ? Variant::null() : toVariant(rs.rows[0][0], rs.columns[0].kind);
    });
    d.on<RSVRService::ExecSQL>([&ctx](CallContext&, RSVRService::ExecSQL& call) {
        // A text of several statements runs in order in one transaction: all or none.
        auto db = ctx.databases.acquire();
        executeSql(*db, utf8(call.ssql), StatementLimit::Batch);
    });
    d.on<RSVRService::GetID>([&ctx](CallContext&, RSVRService::GetID& call) {
        auto db = ctx.databases.acquire();
        if (const std::string com = utf8(call.ComID); !com.empty()) requireVisibleCompany(*db, com, "GetID");
        else requireVisibleSequence(*db, utf8(call.ProjID) + utf8(call.sType), "GetID");
        call.Result = Variant::fromWideString(
            QString::fromStdString(nextDocumentNumber(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sType))));
    });
    d.on<RSVRService::GetIDEx>([&ctx](CallContext&, RSVRService::GetIDEx& call) {
        auto db = ctx.databases.acquire();
        requireVisibleSequence(*db, utf8(call.sType), "GetIDEx");
        call.Result = Variant::fromWideString(QString::fromStdString(nextNumber(*db, utf8(call.sType), call.DefLength, call.FillLength)));
    });
    d.on<RSVRService::GetSvrTime>(
        [&ctx](CallContext&, RSVRService::GetSvrTime& call) { call.Result = remoting::toDateTime(ctx.clock->now()); });
    d.on<RSVRService::GetConnectList>(
        [&ctx](CallContext& c, RSVRService::GetConnectList& call) { call.Result = gbk(connectionList(ctx, userAdministrator(ctx, c))); });
    // Kind 0: every user with the machine it is bound to; other kinds: the live connections.
    d.on<RSVRService::GetUserListEx>([&ctx](CallContext& c, RSVRService::GetUserListEx& call) {
        requireUserAdministration(ctx, c);
        if (call.iType == 0) {
            auto db = ctx.databases.acquire();
            call.Result = gbk(userList(*db));
        } else {
            call.Result = gbk(connectionList(ctx, true));
        }
    });

    // May the user (its id travels in sRoleID) open projects of a company or group prefix? Users
    // above level 77 and the administrators may; others when sys020 grants them a project there.
    // A caller other than an administrator is answered about the own user, whichever it names.
    d.on<RSVRService::ChkProjEmpwr>([&ctx](CallContext& c, RSVRService::ChkProjEmpwr& call) {
        std::string user = utf8(call.sRoleID);
        if (const std::optional<Session> s = sessionOf(ctx, c); s && !isAdministrator(s->userId)) user = s->userId;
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
            *db, "SELECT count(*) FROM sys020 WHERE UserID = ?1 AND (?2 = '' OR substr(ProjID, 1, length(?2)) = ?2 COLLATE NOCASE)",
            {autoId(user), prefix});
        call.Result = valueInteger(granted.rows[0][0]) > 0;
    });

    // Recomputes a user's rights from the groups the user belongs to; "AllUser" recomputes every
    // user of the company (its users and the members of its groups).
    d.on<RSVRService::SetUserEmpower>([&ctx](CallContext& c, RSVRService::SetUserEmpower& call) {
        requireUserAdministration(ctx, c);
        const std::string com = utf8(call.sComID);
        const std::string user = utf8(call.sUserID);
        auto db = ctx.databases.acquire();
        // Only the rights of users of a company the caller may see.
        requireVisibleCompany(*db, com, "SetUserEmpower");
        if (!equalsNoCase(user, "AllUser")) {
            const Caller* caller = currentCaller();
            TrustedScope trusted;
            const ResultSet owner = queryBound(*db, "SELECT ifnull(ComID, '') FROM sys001 WHERE AutoID = ?1", {Value(autoId(user))});
            for (const auto& r : owner.rows)
                if (!callerMaySeeCompany(*db, caller, valueText(r[0])))
                    throw SqlError(refusalText("您没有查看这家公司数据的权限！",
                                               "SetUserEmpower: the user '" + (caller ? caller->userId : std::string()) +
                                                   "' may not see the company '" + valueText(r[0]) + "'"));
        }
        TrustedScope trusted;
        inTransaction(*db, [&] {
            if (!equalsNoCase(user, "AllUser")) return recomputeRights(*db, com, autoId(user));
            const ResultSet users = queryBound(*db,
                                               "SELECT AutoID FROM sys001 WHERE ComID = ?1 AND ifnull(AutoID, '') <> '' "
                                               "UNION SELECT UserID FROM Sys030 WHERE ComID = ?1",
                                               {com});
            for (const auto& r : users.rows) recomputeRights(*db, com, valueText(r[0]));
        });
        call.Result = true;
    });

    // The administration buttons of the update control window: a real backup, a reconnect. The
    // stand-in has no standby instances and no self-update; the window's "ok" stays for those two
    // (the client relies on True), but only for the users the window is for.
    d.on<RSVRService::BackupDB>([&ctx](CallContext& c, RSVRService::BackupDB& call) {
        requireLevel(ctx, c, false);
        backupDatabase(ctx, utf8(call.sFile));
    });
    d.on<RSVRService::UpdateSvr>([&ctx](CallContext& c, RSVRService::UpdateSvr& call) {
        requireLevel(ctx, c, false);
        call.Result = true;
    });
    d.on<RSVRService::RunStar>([&ctx](CallContext& c, RSVRService::RunStar& call) {
        requireLevel(ctx, c, false);
        call.Result = true;
    });
    d.on<RSVRService::ReConnectDB>([&ctx](CallContext& c, RSVRService::ReConnectDB& call) {
        requireLevel(ctx, c, false);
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
}

}  // namespace veltrane::server::handlers
