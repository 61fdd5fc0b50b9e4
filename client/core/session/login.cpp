/*
 * Holds the login rules without any widgets, and reaches the system, the server and the main
 * program through a backend. Login saves the entries, starts a local server if one is needed,
 * connects the channel, checks for an update and then asks the server. Errors up to the connected
 * channel do not count as failed attempts; later ones do, apart from silent aborts. The outcome is
 * left in modalResult, CanClose and FailCount for the window to act on. What identifies a
 * successful user is stored only after the server has accepted the login.
 */
#include "veltrane/core/session/login.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/errors.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// Part of the key for the stored box histories, both on reading and on saving; a different name
// would no longer find the lists already stored.
const char kFormName[] = "FrmLogin";

const char kChannelKeysDiffer[] =
    "本机与服务器的通信密钥不一致，无法登录！\r\n"
    "请把服务器数据目录中 VeltraneSvrZ.ini 的[Channel]节的 SendKey、ReceiveKey 两行复制到本程序目录 Client.ini 的[Channel]节，"
    "然后重新登录；或请系统管理员检查服务器的设置。";

// Restores the hourglass on every way out of a scope.
class BusyCursor {
public:
    explicit BusyCursor(LoginBackend& b) : b_(b) { b_.SetBusy(true); }
    ~BusyCursor() { b_.SetBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    LoginBackend& b_;
};

// Whether the error being handled says that this program and the server seal their messages with
// different channel keys (or one of them without any): neither can read what the other sends.
bool channelKeysDiffer() {
    try {
        throw;
    } catch (const remoting::EnvelopeError&) {
        return true;
    } catch (const remoting::ServerException& e) {
        return e.className() == "EEnvelopeError" || e.className() == "EEncryptionRequired";
    } catch (...) {
        return false;
    }
}

// Blank text and repeats are dropped after trimming, so " A " adds nothing to a list holding "A".
// Case matters: "a" would be added.
void addOnce(QStringList& list, const QString& text) {
    const QString t = text.trimmed();
    if (!t.isEmpty() && !list.contains(t)) list << t;
}

}  // namespace

TFrmLoginModel::TFrmLoginModel(LoginBackend& backend, ClientSettings& ini) : backend_(backend), ini_(ini) {}

void TFrmLoginModel::FormCreate() {
    diskSerial = backend_.DiskSerial();
    biosInfo = QStringLiteral("99");
    FailCount = 0;
    MaxFails = 3;
    userId = ini_.loginUserName();
}

// Leaves userId alone, so the window can keep a name set before it was shown. Without the remember
// option the password field keeps what it held.
void TFrmLoginModel::FormShow() {
    rememberPassword = ini_.rememberPassword();
    if (rememberPassword) {
        try {
            password = DecipherText(ini_.storedPassword(), RememberedPasswordKey());
        } catch (const std::exception&) {
            // A damaged entry is forgotten; the user types the password.
            password.clear();
        }
    }
    address = ini_.serverHost();
    port = ini_.serverPort();
    time = ini_.serverTime();
    userList = ini_.comboHistory(QString::fromLatin1(kFormName), QStringLiteral("ComboBoxUserID"), false);
    addressList = ini_.comboHistory(QString::fromLatin1(kFormName), QStringLiteral("EditAddress"), false);
    portList = ini_.comboHistory(QString::fromLatin1(kFormName), QStringLiteral("EditPort"), false);
}

QString TFrmLoginModel::Caption() const { return u"登录 "_s + address; }

void TFrmLoginModel::Exit() {
    CanClose = true;
    modalResult = ModalResult::Cancel;
}

void TFrmLoginModel::ClearList() {
    userList.clear();
    userId.clear();
}

// Turns the label for this computer into the loopback address and leaves any other text as it is,
// apart from trimming.
QString TFrmLoginModel::ResolveServerHost(const QString& label) {
    const QString t = label.trimmed();
    if (t == u"本机"_s) return QStringLiteral("127.0.0.1");
    return t;
}

bool TFrmLoginModel::IsLocalAddress(const QString& address) {
    const QString t = address.trimmed();
    return t == QLatin1String("127.0.0.1") || t == u"本机"_s || t.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QString TFrmLoginModel::ServerUrl(const QString& address, const QString& port) {
    const QString host = ResolveServerHost(address.trimmed().toUpper());
    const QString base = host.startsWith(QLatin1String("HTTP://"), Qt::CaseInsensitive) ? host : QStringLiteral("Http://") + host;
    return base + QLatin1Char(':') + port.trimmed();
}

// Seconds in, milliseconds out, with 30 seconds as the least: "10" gives 30000 and "45" gives
// 45000. Blank or non-numeric text throws, which stops the login before an attempt is counted.
int TFrmLoginModel::ChannelTimeout(const QString& seconds) {
    bool ok = false;
    const int s = seconds.trimmed().toInt(&ok);
    if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(seconds));
    return std::max(s, 30) * 1000;
}

bool TFrmLoginModel::IsWeakPassword(const QString& password) { return password.size() <= 5 || password == QLatin1String("907318"); }

// Looks beside this program first, then in the sibling Server folder. missing receives the second
// path whenever the first fails, even if the second exists, so it means something only when the
// result is empty.
QString TFrmLoginModel::LocalServerProgram(QString* missing) {
    const QString first = AppPath() + QStringLiteral("VeltraneSvrZ");
    if (QFileInfo(first).isFile()) return first;
    const QString second = QDir::cleanPath(AppPath() + QStringLiteral("../Server/VeltraneSvrZ"));
    if (missing) *missing = second;
    return QFileInfo(second).isFile() ? second : QString();
}

// The keys are taken over last but still ahead of ConnectChannel, which Login calls next, so the
// channel is set up with them already in place.
void TFrmLoginModel::StartLocalServer() {
    QString missing;
    const QString program = LocalServerProgram(&missing);
    if (program.isEmpty()) {
        WarnMsgTo(owner, u"服务器程序"_s + missing + u"不存在！"_s);
        Abort();
    }
    backend_.StartProgram(program);
    backend_.WaitForServer(QStringLiteral("127.0.0.1"), port.trimmed(), 2500);
    // The server's data folder lies beside its program.
    backend_.AdoptServerKeys(QFileInfo(program).absolutePath() + QStringLiteral("/data/VeltraneSvrZ.ini"));
}

void TFrmLoginModel::ConnectChannel() {
    const QString upper = address.trimmed().toUpper();
    const QString url = ServerUrl(address, port);
    const QString host = ResolveServerHost(upper);
    RunSession().Update([&](TGVar& s) { s.ServerHost = host; });
    // Converted before the backend is called, so a bad entry leaves the channel untouched.
    const int timeout = ChannelTimeout(time);
    backend_.ConnectChannel(url + QStringLiteral("/Bin"), timeout);
    // Kept without "/Bin" and only once the channel call has returned; Login later stores it as
    // the default server.
    lastUrl = url;
    RunSession().Update([&](TGVar& s) { s.Display.statusServer = u" 服务器："_s + upper + QLatin1Char(':') + port.trimmed(); });
}

void TFrmLoginModel::SaveHistories() {
    // the user box keeps the names that logged in (added on success), never a name only tried
    addOnce(addressList, address);
    addOnce(portList, port);
    const QString form = QString::fromLatin1(kFormName);
    // An empty list is not written, so the stored history stays as it was.
    if (!userList.isEmpty()) ini_.setComboHistory(form, QStringLiteral("ComboBoxUserID"), false, userList);
    if (!addressList.isEmpty()) ini_.setComboHistory(form, QStringLiteral("EditAddress"), false, addressList);
    if (!portList.isEmpty()) ini_.setComboHistory(form, QStringLiteral("EditPort"), false, portList);
}

// Ends with modalResult Ok on success and None on a refusal, an empty address or a started update;
// other failures leave as exceptions. CanClose starts as true and is withdrawn only where the
// window has to stay.
void TFrmLoginModel::Login() {
    CanClose = true;
    modalResult = ModalResult::None;

    // Saved before the attempt, so the address, port and waiting time are still there next time
    // even if the login fails.
    SaveHistories();
    ini_.setServer(address, port, time);
    ini_.setRememberPassword(rememberPassword);
    // The password itself is remembered only once it has logged in (below).

    if (address.trimmed().isEmpty()) {
        ShowBox(owner, u"提示"_s, u"地址不能为空！"_s, BoxIcon::Information, BoxButtons::Ok);
        return;
    }

    BusyCursor busy(backend_);
    // Starting the local server and setting up the channel are not counted as failed attempts.
    if (IsLocalAddress(address) && !backend_.IsLocalServerRunning(port.trimmed())) StartLocalServer();
    userId = userId.trimmed();
    ConnectChannel();

    bool accepted = false;
    try {
        // Created at the first attempt and filled again in later ones, so the last server answer
        // stays readable after Login returns.
        if (!LoginInfo) LoginInfo.emplace();
        if (!LoginReturn) LoginReturn.emplace();
        LoginInfo->ComputerName = backend_.ComputerName();
        LoginInfo->IdeSN = diskSerial;
        LoginInfo->BiosInfo = QStringLiteral("99");
        LoginInfo->LockInfo = LoginInfo->BiosInfo;
        LoginInfo->Ip = QStringLiteral("127.0.0.1");
        LoginInfo->ClientVer = QString::number(backend_.GetLocalVersion());
        LoginInfo->FileName = backend_.UserName();

        // Cleared first, so that an update noted in an earlier attempt is not mistaken for one
        // started now.
        backend_.ClearUpdateStarted();
        backend_.CheckNewVersion();
        if (backend_.UpdateStarted()) {
            // An update run has started: no login.
            CanClose = false;
            return;
        }

        accepted = backend_.Login(userId, password, 2, *LoginInfo, *LoginReturn);
        // Has to precede the restoring of the last project, which reads UserProjLevel and
        // UserComID from the session.
        RunSession().Update([&](TGVar& g) {
            g.EditionID = LoginReturn->EditionID;
            g.UserProjLevel = LoginReturn->UserProjLevel;
            g.AudiLevel = LoginReturn->AudiLevel;
            g.UserDataLevel = LoginReturn->UserDataLevel;
            g.UserComID = LoginReturn->ComID;
        });
        if (accepted) backend_.SetSessionId(LoginReturn->aSessionID);
    } catch (const SilentAbort&) {
        // An abort passes through without touching FailCount or CanClose.
        throw;
    } catch (...) {
        // Holds the window open for another try. With MaxFails at 3, errors one and two leave
        // CanClose false; the third sets it back to true and asks the program to end.
        CanClose = false;
        ++FailCount;
        loginEnabled = true;
        if (FailCount >= MaxFails) {
            CanClose = true;
            backend_.Terminate();
        }
        // Still inside the handler, as channelKeysDiffer requires. The user gets instructions in
        // place of the technical error; every other error goes on unchanged.
        if (channelKeysDiffer()) throw Error(QString::fromUtf8(kChannelKeysDiffer));
        throw;
    }

    // A refusal counts as a failure but throws nothing; modalResult stays None, so the window
    // remains for another try.
    if (!accepted) {
        ++FailCount;
        loginEnabled = true;
        return;
    }

    // Only a warning: the login has already been accepted and goes on.
    if (IsWeakPassword(password)) DllMyMsgBox(owner, u"您的密码过于简单，请进入系统后尽快修改！"_s, 1);
    // Set before the steps below, which may throw. The window then still closes as logged in,
    // because it checks this value after an exception too.
    modalResult = ModalResult::Ok;
    FailCount = 0;
    ini_.setDefaultServer(lastUrl);
    addOnce(userList, userId);
    ini_.setLoginUserName(userId);
    ini_.setLoginList(userList);
    ini_.setDefaultUser(userId);
    // Written only now, so a mistyped password never replaces a stored one that works.
    if (rememberPassword) ini_.setStoredPassword(EncipherText(password, RememberedPasswordKey()));

    // The callback is optional, so the model also works without a window.
    if (hideWindow) hideWindow();
    backend_.CreateNavigation();
    backend_.AfterLogin();
}

}  // namespace veltrane::core
