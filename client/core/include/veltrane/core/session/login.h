#pragma once
// The login window's rules, without widgets: what it reads from and writes to "Client.ini", when it
// starts the local server, how it points the channel at the server, the update check, the login
// call with the machine's identification, the failed-attempt count (the third failure with an error
// ends the program), and what a successful login hands over. TFrmLogin (frmlogin.h) shows it.
//
// Everything that reaches beyond the window goes through LoginBackend, which the application
// context implements with TDM, TDMLogin and TDM_Update; tests give a fake.

#include "veltrane/core/helpers/settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veltrane::core {

// What the client sends with a login (the server's TLoginInfo).
struct LoginInfoData {
    QString IdeSN;        // disk serial as the window shows it
    QString BiosInfo;     // "99"
    QString LockInfo;     // a copy of BiosInfo
    QString Ip;           // "127.0.0.1"
    QString ClientVer;    // installed software version, decimal
    QString FileName;     // the user name of the machine
    qint64 FileSize = 0;  // not set
    QString ComputerName;
    QString MD5;  // not set
};

// What a login returns (the server's TLoginReturn).
struct LoginReturnData {
    QString UserID, UserName, RoleID, RoleName, ComID, ComSimName, DeptID, DeptName, FileName;
    qint64 FileSize = 0;
    bool HasNewFile = false;
    QString FileVer;
    int EditionID = 0, AudiLevel = 0, UserProjLevel = 0, UserDataLevel = 0;
    QString MD5;
    QString aSessionID;  // a GUID in text form
};

class LoginBackend {
public:
    virtual ~LoginBackend() = default;
    // The local server program: does it run here and answer on the port; start it (not waited for).
    virtual bool IsLocalServerRunning(const QString& port) = 0;
    virtual void StartProgram(const QString& path) = 0;
    // Gives a just started local server its time: returns once it accepts on the host and port, or
    // after `ms` milliseconds.
    virtual void WaitForServer(const QString& host, const QString& port, int ms) = 0;
    // Points the shared channel at the target ("Http://host:port/Bin") with the time-out.
    virtual void ConnectChannel(const QString& target, int timeoutMs) = 0;
    // A local server the client started keeps its channel keys in its settings file (it generates
    // them on first start): the client takes them into its own settings and its channel.
    virtual void AdoptServerKeys(const QString& serverIniPath) { (void)serverIniPath; }
    // TDM_Update: the installed version; the version check before login (it may start an update).
    virtual int GetLocalVersion() = 0;
    virtual void CheckNewVersion() = 0;
    virtual bool UpdateStarted() = 0;
    virtual void ClearUpdateStarted() = 0;
    // LoginService.Login through TDMLogin.
    virtual bool Login(const QString& userId, const QString& password, int loginType, const LoginInfoData& info, LoginReturnData& ret) = 0;
    // Makes the session id the client id of the shared message; raises when it is no GUID.
    virtual void SetSessionId(const QString& guidText) = 0;
    // After a successful login: the navigation window, TDM.AfterLogin (session record, menu rights).
    virtual void CreateNavigation() = 0;
    virtual void AfterLogin() = 0;
    // The application is asked to end (third failure).
    virtual void Terminate() = 0;
    // The hourglass cursor on and off.
    virtual void SetBusy(bool busy) = 0;
    // The machine's identification.
    virtual QString DiskSerial() = 0;
    virtual QString ComputerName() = 0;
    virtual QString UserName() = 0;
};

// The non-visual part of TFrmLogin.
class TFrmLoginModel {
public:
    enum class ModalResult { None, Ok, Cancel };

    TFrmLoginModel(LoginBackend& backend, ClientSettings& ini);

    // ---- the window's controls ----
    QString userId;        // ComboBoxUserID
    QStringList userList;  // its list
    QString password;      // MaskEditPwd
    QString address;       // EditAddress
    QStringList addressList;
    QString port;  // EditPort
    QStringList portList;
    QString time;                   // EdtTime, seconds
    bool rememberPassword = false;  // chkPass "记住密码"
    QString diskSerial;             // LblIdeSN
    QString biosInfo;               // LblBiosInfo
    bool loginEnabled = true;       // BtnLogin

    // ---- state ----
    int FailCount = 0;
    int MaxFails = 3;
    bool CanClose = false;
    ModalResult modalResult = ModalResult::None;
    std::optional<LoginInfoData> LoginInfo;      // from the first attempt on; also sent with the logout
    std::optional<LoginReturnData> LoginReturn;  // the rest of the program reads the login result here
    QString lastUrl;                             // the URL of the last attempt ("Http://host:port")

    // The window that owns message boxes of the window (may stay null), and how it hides itself
    // once the login succeeded, before the session is taken over.
    QWidget* owner = nullptr;
    std::function<void()> hideWindow;

    // FormCreate: fail count, the last user id, the machine's disk serial.
    void FormCreate();
    // FormShow: remembered password, server address, port and time, the list histories.
    void FormShow();
    // The caption for the address: "登录 " + address.
    QString Caption() const;
    // "退出[&Q]": the window may close; modal result cancel.
    void Exit();
    // "清空列表" and "清空密码".
    void ClearList();
    void ClearPassword() { password.clear(); }
    // "登录[&L]". Success: modal result OK and the session taken over. A refused login (false) counts
    // and keeps the window. An error counts, is raised again for the application's handler and,
    // at the third failure, ends the program. Starting the local server and setting up the channel
    // are not counted.
    void Login();

    // The target of the address: "127.0.0.1" for "本机", else the trimmed label.
    static QString ResolveServerHost(const QString& label);
    // The address is this machine as the local server rule sees it: "127.0.0.1", "本机" or
    // "localhost" in any letter case.
    static bool IsLocalAddress(const QString& address);
    // "Http://" + host (unless it already begins with "HTTP://", any case) + ":" + port, from the
    // upper-cased, trimmed address.
    static QString ServerUrl(const QString& address, const QString& port);
    // The channel's time-out for the time box: at least 30 seconds, in milliseconds. Raises
    // ConvertError for a text that is no number.
    static int ChannelTimeout(const QString& seconds);
    // A weak password draws the notice after login: at most 5 characters, or "907318".
    static bool IsWeakPassword(const QString& password);

    // The local server program: AppPath() + "VeltraneSvrZ", else "../Server/VeltraneSvrZ" beside the
    // program folder; empty when neither exists (`missing` then names the second path).
    static QString LocalServerProgram(QString* missing = nullptr);

private:
    void StartLocalServer();
    void ConnectChannel();
    void SaveHistories();

    LoginBackend& backend_;
    ClientSettings& ini_;
};

}  // namespace veltrane::core
