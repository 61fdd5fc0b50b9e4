/*
 * Carries login and logout to the server's login service and puts the user's last project back
 * into the session. Login data is turned into GBK wire records on the way out and back into Qt
 * strings on return. After a login, TakeLoginResult first writes the user into the session and
 * then restores the project, because the restore looks it up by that user. SaveLastProject stores
 * what a later restore reads, through the settings of the main data module.
 */
#include "veltrane/core/session/dmlogin.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {
TDMLogin* g_dmLogin = nullptr;

QByteArray gbk(const QString& s) { return os::toGbk(s); }
QString text(const QByteArray& b) { return os::fromGbk(b); }

services::TLoginInfo toWire(const LoginInfoData& i) {
    services::TLoginInfo w;
    w.IdeSN = gbk(i.IdeSN);
    w.BiosInfo = gbk(i.BiosInfo);
    w.LockInfo = gbk(i.LockInfo);
    w.Ip = gbk(i.Ip);
    w.ClientVer = gbk(i.ClientVer);
    w.FileName = gbk(i.FileName);
    w.FileSize = i.FileSize;
    w.ComputerName = gbk(i.ComputerName);
    w.MD5 = gbk(i.MD5);
    return w;
}

// Overwrites the listed fields of r whatever they held, so nothing of an earlier attempt is left
// in them.
void fromWire(const services::TLoginReturn& w, LoginReturnData& r) {
    r.UserID = text(w.UserID);
    r.UserName = text(w.UserName);
    r.RoleID = text(w.RoleID);
    r.RoleName = text(w.RoleName);
    r.ComID = text(w.ComID);
    r.ComSimName = text(w.ComSimName);
    r.DeptID = text(w.DeptID);
    r.DeptName = text(w.DeptName);
    r.FileName = text(w.FileName);
    r.FileSize = w.FileSize;
    r.HasNewFile = w.HasNewFile;
    r.FileVer = text(w.FileVer);
    r.EditionID = w.EditionID;
    r.AudiLevel = w.AudiLevel;
    r.UserProjLevel = w.UserProjLevel;
    r.UserDataLevel = w.UserDataLevel;
    r.MD5 = text(w.MD5);
    r.aSessionID = text(w.aSessionID);
}
}  // namespace

// Keeps a reference to dm and builds both services on its message and channel, so dm must be
// complete by now and outlive this object.
TDMLogin::TDMLogin(TDM& dm, QObject* parent) : QObject(parent), dm_(dm) {
    setObjectName(QStringLiteral("DMLogin"));
    RORS = remoting::TRORemoteService(dm.ROBM, dm.ROWIHTTPC, "LoginService");
    FileTransferProxy = services::CoFileTransferService::Create(dm.ROBM, dm.ROWIHTTPC);
    g_dmLogin = this;
}

TDMLogin::~TDMLogin() {
    if (g_dmLogin == this) g_dmLogin = nullptr;
}

// ret is filled on a refusal as well as on a success, so the return value alone tells whether the
// user is in.
bool TDMLogin::Login(const QString& userId, const QString& password, int loginType, const LoginInfoData& info, LoginReturnData& ret) {
    auto service = RORS.as<services::ILoginService>();
    const services::TLoginInfo wireInfo = toWire(info);
    auto wireReturn = std::make_unique<services::TLoginReturn>();
    bool moveOne = false;
    const bool ok = service->Login(gbk(userId), gbk(password), loginType, &wireInfo, wireReturn, moveOne);
    // The call receives the smart pointer itself and could leave it empty; ret then keeps what it
    // had.
    if (wireReturn) fromWire(*wireReturn, ret);
    return ok;
}

// Does nothing when no login result exists. If only the login details are missing, a blank record
// is sent, since the service takes one in any case.
void TDMLogin::Logout() {
    try {
        if (!login_ || !login_->LoginReturn) return;
        const services::TLoginInfo wireInfo = toWire(login_->LoginInfo ? *login_->LoginInfo : LoginInfoData{});
        RORS.as<services::ILoginService>()->Logout(gbk(login_->LoginReturn->UserID), &wireInfo);
    } catch (...) {
        // The server may be gone; the program ends or restarts anyway.
    }
}

void TDMLogin::TakeLoginResult(const LoginReturnData& ret) {
    RunSession().Login(ret.UserID, ret.UserName, ret.RoleID, ret.ComID);
    RestoreLastProject();
}

// Counts the rows that join the user to the project. The user ID is compared in the form
// HexOfUpperText gives, so a plain ID would find nothing.
QString TDMLogin::MembershipSql(const QString& projId, const QString& userId) {
    return QStringLiteral("select Count(*) from sys020 where ProjID=") + QuotedStr(projId) + QStringLiteral(" and UserID=") +
           QuotedStr(HexOfUpperText(userId));
}

// A project already chosen in the session wins. With no remembered project an empty one is chosen;
// with a project but no remembered company the session stays as it is.
void TDMLogin::RestoreLastProject() {
    SessionStore& store = RunSession();
    const TGVar& g = store.Value();
    if (!g.ProjID.isEmpty()) return;
    const LastProject last = dm_.ClientIni().lastProject(g.UserID);
    if (last.projId.isEmpty()) {
        store.ChooseProject(QString());
        return;
    }
    if (last.comId.isEmpty()) return;
    // Comes before the membership check, so the company stays chosen even when the project is then
    // refused.
    store.ChooseCompany(last.comId);
    auto take = [&] { store.RestoreProject(last.parentProjId, last.singleProjId, last.projId); };
    // With a level of 88 the project is taken without asking the server; at 87, in the user's own
    // company, the membership count below decides.
    if (g.UserProjLevel > 87 || last.comId != g.UserComID) {
        take();
        return;
    }
    const remoting::Variant count = RemoteSqlLookup(MembershipSql(last.projId, g.UserID));
    // A null or empty answer counts as no membership, as 0 does, and all three project fields are
    // then cleared.
    if (!count.isEmpty() && !count.isNull() && count.toDouble() >= 1) {
        take();
    } else {
        store.RestoreProject(QString(), QString(), QString());
    }
}

// Filed under the user's ID, the same key RestoreLastProject reads, so users sharing one computer
// keep separate last projects.
void TDMLogin::SaveLastProject(const TGVar& session) {
    const TGVar& g = session;
    dm_.ClientIni().setLastProject(g.UserID, LastProject{g.DataProjID, g.SingleProjID, g.ProjID, g.ComID});
}

void TDMLogin::ShowServerCloseNotice(int minutes, const QString& reason) {
    // The reason goes in last, so a "%1" within its text stays as written and is not taken for a
    // placeholder.
    ShowBox(nullptr, u"提示"_s, u"服务器将在 %1 分钟内关闭.\r原因是: %2\r\n\r\n请注意数据存盘！"_s.arg(minutes).arg(reason),
            BoxIcon::Information, BoxButtons::Ok);
}

TDMLogin& DMLogin() {
    if (!g_dmLogin) throw Error(u"数据模块DMLogin尚未建立"_s);
    return *g_dmLogin;
}
bool HasDMLogin() { return g_dmLogin != nullptr; }

}  // namespace veltrane::core
