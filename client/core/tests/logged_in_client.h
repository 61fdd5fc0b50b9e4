#pragma once
// A client logged in against a stand-in server (the program's demo server, or one in this process):
// the program's start-up with its data modules, so windows use the real TDM, TDM_Client, TDMLogin
// and TDM_Update.
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/login.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/gbk.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>

namespace veltrane::test {

// Who logs in, and where the session goes after the login. A refused login throws unless
// `mayBeRefused` (then `loggedIn` tells); `beforeLogin` runs after the start-up, before the login.
struct LoginAs {
    QString user = QStringLiteral("Admin");
    QString password = QStringLiteral("admin888");
    QString project = QStringLiteral("01001G");
    QString company;  // empty: the user's own
    bool mayBeRefused = false;
    std::function<void()> beforeLogin;
};

// The client started in a fresh program folder of its own and logged in through the login
// window's rules, as the program does it. The session starts empty, whatever an earlier client of
// the same process left in it.
class LoggedInClient {
public:
    explicit LoggedInClient(const QString& host, int port, const QString& project = QStringLiteral("01001G"),
                            const QString& user = QStringLiteral("Admin"), const QString& password = QStringLiteral("admin888"))
        : LoggedInClient(host, port, LoginAs{user, password, project, QString(), false, {}}) {}
    LoggedInClient(const QString& host, int port, const LoginAs& as) {
        core::SetAppPath(programDir.path());
        {
            core::ClientSettings ini(programDir.filePath(QStringLiteral("Client.ini")));
            ini.setServer(host, QString::number(port), QStringLiteral("30"));
        }
        core::RunSession().Update([](core::TGVar& s) {
            s.UserID.clear();
            s.ComID.clear();
            s.ProjID.clear();
            s.CGComData.clear();
        });
        const core::TGVar& g = core::GVar();
        context = std::make_unique<core::ClientAppContext>(QStringList{});
        context->StartUp();
        if (as.beforeLogin) as.beforeLogin();
        core::TFrmLoginModel& m = context->loginWindow().model();
        m.FormShow();
        m.userId = as.user;
        m.password = as.password;
        try {
            m.Login();
        } catch (const std::exception& e) {
            std::string shown;
            for (const auto& b : boxes.shown) shown += " [" + b.text.toStdString() + "]";
            throw std::runtime_error(std::string("login: ") + e.what() + shown);
        }
        loggedIn = m.modalResult == core::TFrmLoginModel::ModalResult::Ok;
        if (!loggedIn) {
            if (as.mayBeRefused) return;
            throw std::runtime_error("login failed");
        }
        if (!as.company.isEmpty() && g.ComID != as.company) core::RunSession().ChooseCompany(as.company);
        if (!as.project.isEmpty() && g.ProjID != as.project) core::RunSession().ChooseProject(as.project);
        boxes.shown.clear();
    }
    ~LoggedInClient() {
        context.reset();
        core::SetAppPath(QString());
    }
    QString path(const QString& name) const { return programDir.filePath(name); }

    QTemporaryDir programDir;
    core::RecordingMessageBoxes boxes;
    std::unique_ptr<core::ClientAppContext> context;
    bool loggedIn = false;
};

}  // namespace veltrane::test
