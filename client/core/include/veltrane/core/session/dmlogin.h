#pragma once
// TDMLogin: the calls of the login service (login and logout), the session record's filling from
// the login result, and the last company and project per user in "Client.ini".

#include "veltrane/core/session/login.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/services/services.h"

#include <QObject>

#include <memory>

namespace veltrane::core {

class TDM;
class TGVar;

class TDMLogin : public QObject {
    Q_OBJECT
public:
    // Creates FileTransferProxy on the shared message and channel.
    explicit TDMLogin(TDM& dm, QObject* parent = nullptr);
    ~TDMLogin() override;

    remoting::TRORemoteService RORS;                                    // "LoginService"
    std::shared_ptr<services::IFileTransferService> FileTransferProxy;  // kept for the whole run

    // The login window's rules, whose LoginInfo and LoginReturn the logout and the session read.
    void SetLoginModel(TFrmLoginModel* model) { login_ = model; }
    TFrmLoginModel* LoginModel() const { return login_; }

    // LoginService.Login; MoveOne is read and not used.
    bool Login(const QString& userId, const QString& password, int loginType, const LoginInfoData& info, LoginReturnData& ret);
    // LoginService.Logout with the login result's user id and the login's machine record; every
    // error is swallowed.
    void Logout();
    // The session record from the login result: user, name, company, role, then the last project.
    void TakeLoginResult(const LoginReturnData& ret);
    // The login user's last company and project from "Client.ini" (project levels of 77 and below
    // are checked against sys020 for the own company).
    void RestoreLastProject();
    // The current project as the login user's last one.
    void SaveLastProject(const TGVar& session);
    // The notice of a server that is about to shut down.
    void ShowServerCloseNotice(int minutes, const QString& reason);

    // The sys020 membership query of the last project.
    static QString MembershipSql(const QString& projId, const QString& userId);

private:
    TDM& dm_;
    TFrmLoginModel* login_ = nullptr;
};

TDMLogin& DMLogin();
bool HasDMLogin();

}  // namespace veltrane::core
