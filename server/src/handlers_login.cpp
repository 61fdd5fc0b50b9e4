// LoginService: Login opens a session, Logout ends it.

#include "handlers.h"

#include "veltrane/os/workers.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/security.h"
#include "veltrane/server/procedures.h"
#include "veltrane/services/server/calls.h"

#include <QUuid>
#include <algorithm>
#include <map>
#include <mutex>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;

// A refused login is an error of the server, as the client counts it: a wrong password three times
// ends the client. Unknown user and wrong password read alike.
[[noreturn]] void refuseLogin() { throw svc::ServiceError("ELoginError", "用户名或密码错误，请重新输入！"); }

// The stored form of a password no user has, made with the rounds of today's stored passwords: an
// unknown user is checked against it, so that the answer takes as long as for a known user.
const std::string& unknownUserPassword() {
    static std::mutex mutex;
    static std::map<int, std::string> byRounds;
    std::lock_guard lock(mutex);
    std::string& stored = byRounds[guardLimits().passwordIterations];
    if (stored.empty()) stored = storePassword(QUuid::createUuid().toString().toStdString());
    return stored;
}

// The lane of the logins' password hashes: half the cores, at most four; sixteen logins of one
// address (an office behind one address logs in together) and thirty-two of all waiting.
HashLane& hashLane() {
    static HashLane lane(std::clamp(os::coresAvailable() / 2, 1, 4), 16, 32);
    return lane;
}

}  // namespace

// The login restriction of a user (sys001.EmpowerType): "机器锁定" binds the user to the machine code
// kept in Secret, "身份锁" to the mainboard id kept in Secret2, "机器和身份锁" to both; "仅密码验证" and
// any other kind need the password only. Both values are what the client reports about its machine.
bool machineAllowed(const std::string& kind, const std::string& secret, const std::string& secret2, const std::string& ideSn,
                    const std::string& biosInfo) {
    const bool machine = kind == "机器锁定" || kind == "机器和身份锁";
    const bool identity = kind == "身份锁" || kind == "机器和身份锁";
    auto trimmed = [](const std::string& t) {
        const auto b = t.find_first_not_of(" \t\r\n"), e = t.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    auto same = [&](const std::string& kept, const std::string& sent) { return !trimmed(kept).empty() && trimmed(kept) == trimmed(sent); };
    return (!machine || same(secret, ideSn)) && (!identity || same(secret2, biosInfo));
}

void registerLogin(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<LoginService::Login>([&ctx](CallContext&, LoginService::Login& call) {
        call.Result = false;
        call.MoveOne = false;
        const std::string account = utf8(call.UserID);
        noteLoginAccount(account);
        if (ctx.throttle)
            if (auto refused = ctx.throttle->refusal(account, peerAddress())) throw svc::ServiceError("ELoginError", *refused);
        auto refuse = [&]() {
            if (ctx.throttle) ctx.throttle->failed(account, peerAddress());
            refuseLogin();
        };
        // The user's row is read and the password hashed on the lane of the hashes (security.h), by
        // turns of the addresses: a login the lane has no place for costs neither a connection of
        // the pool nor a hash. The lane's threads have no peer of their own: the address is taken here.
        const std::string address = peerAddress();
        const std::string digest = clientPasswordDigest(call.PassWord);
        ResultSet user;
        bool matches = false;
        std::optional<std::string> throttled;
        if (!hashLane().run(address, [&] {
                // failures of the logins served meanwhile count: a flood's later attempts wait no hash
                if (ctx.throttle && (throttled = ctx.throttle->refusal(account, address))) return;
                {
                    DatabasePool::Lease db = ctx.databases.acquire();
                    user = queryBound(*db,
                                      "SELECT u.UserID, u.UserName, ifnull(u.RoleID, ''), ifnull(r.rolename, ''), ifnull(u.ComID, ''), "
                                      "ifnull(c.ComSimName, ''), ifnull(u.UserLevel, 77), ifnull(u.DataLevel, 0), ifnull(u.AudiLevel, 0), "
                                      "ifnull(u.sPassword, ''), ifnull(u.EmpowerType, ''), ifnull(u.Secret, ''), ifnull(u.Secret2, ''), "
                                      "ifnull(u.AutoID, '') "
                                      "FROM sys001 u LEFT JOIN sys002 r ON r.comID = u.ComID AND r.roleID = u.RoleID "
                                      "LEFT JOIN base001 c ON c.ComID = u.ComID "
                                      "WHERE u.UserID = ?1 AND ifnull(u.isDelete, 0) = 0",
                                      {account});
                }  // the connection is not held while the password is hashed
                if (user.rows.empty() || !isStoredPassword(valueText(user.rows[0][9])))
                    verifyPassword(unknownUserPassword(), digest);  // an unknown user or a blank password costs the same
                matches = !user.rows.empty() && verifyPassword(valueText(user.rows[0][9]), digest);
            }))
            throw svc::ServiceError("EServerBusy", "服务器正忙：同一地址同时登录的请求过多，请稍后重试！");
        if (throttled) throw svc::ServiceError("ELoginError", *throttled);
        if (!matches) refuse();
        const auto& row = user.rows[0];
        const std::string ideSn = call.LoginInfo ? utf8(call.LoginInfo->IdeSN) : std::string();
        const std::string biosInfo = call.LoginInfo ? utf8(call.LoginInfo->BiosInfo) : std::string();
        if (!machineAllowed(valueText(row[10]), valueText(row[11]), valueText(row[12]), ideSn, biosInfo)) refuse();
        if (ctx.throttle) ctx.throttle->succeeded(account, peerAddress());

        Session s;
        s.userId = valueText(row[0]);
        s.userName = valueText(row[1]);
        s.roleId = valueText(row[2]);
        s.comId = valueText(row[4]);
        s.userLevel = static_cast<int>(valueInteger(row[6]));
        s.dataLevel = static_cast<int>(valueInteger(row[7]));
        s.audiLevel = static_cast<int>(valueInteger(row[8]));
        // The objects whose add, edit or delete right the user holds: the policy's "right" rules.
        DatabasePool::Lease db = ctx.databases.acquire();
        const ResultSet rights = queryBound(
            *db,
            "SELECT DISTINCT o.objectname FROM sys004 r JOIN Sys005 o ON o.objectid = r.ObjectID "
            "WHERE r.ComID = ?1 AND r.UserID = ?2 AND (r.canadd = '1' OR r.canedit = '1' OR r.candel = '1')",
            {valueText(row[4]), valueText(row[13])});
        for (const auto& r : rights.rows) s.writeRights.insert(lowerAscii(valueText(r[0])));
        s.ideSn = ideSn;
        s.biosInfo = biosInfo;
        s.peer = peerAddress();
        if (call.LoginInfo) {
            s.computerName = utf8(call.LoginInfo->ComputerName);
            s.clientVersion = utf8(call.LoginInfo->ClientVer);
        }
        s = ctx.sessions.open(std::move(s));

        auto r = std::make_unique<services::TLoginReturn>();
        r->UserID = gbk(s.userId);
        r->UserName = gbk(s.userName);
        r->RoleID = gbk(s.roleId);
        r->RoleName = gbk(valueText(row[3]));
        r->ComID = gbk(s.comId);
        r->ComSimName = gbk(valueText(row[5]));
        r->EditionID = 1;
        r->AudiLevel = static_cast<std::int32_t>(valueInteger(row[8]));
        r->UserProjLevel = s.userLevel;
        r->UserDataLevel = s.dataLevel;
        r->aSessionID = QByteArray::fromStdString(sessionIdText(s.id));
        call.LoginReturn = std::move(r);
        call.Result = true;
    });

    d.on<LoginService::Logout>([&ctx](CallContext& c, LoginService::Logout&) { ctx.sessions.close(c.clientId); });
}

}  // namespace veltrane::server::handlers
