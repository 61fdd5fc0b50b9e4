// Faldrin: Faldrin <company> <project> <user name> [--clerk <id>] [--password-stdin]
#include "faldrin.h"

#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/context/module_context.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

using namespace veltrane;
using namespace veltrane::admin::faldrin;

namespace {

// Drives the login window's model without showing that window. FormShow runs first, so the account
// and password set after it are the ones Login reads; the outcome is then taken from modalResult.
bool login(core::ClientAppContext& context, const QString& account, const QString& password) {
    core::TFrmLoginModel& m = context.loginWindow().model();
    m.FormShow();
    m.userId = account;
    m.password = password;
    m.Login();
    return m.modalResult == core::TFrmLoginModel::ModalResult::Ok;
}

// The program's own login box: account (the user's name given) and password.
bool loginBox(core::ClientAppContext& context, const Arguments& a) {
    // Three attempts, each with a fresh box, so a failed login brings back the given user name and
    // an empty password. Closing the box ends the loop at once and counts as a failed login.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QDialog box;
        box.setWindowTitle(QStringLiteral("人脸考勤 - 登录"));
        auto* form = new QFormLayout(&box);
        auto* account = new QLineEdit(a.userName);
        auto* password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("用户"), account);
        form->addRow(QStringLiteral("密码"), password);
        auto* ok = new QPushButton(QStringLiteral("登录"));
        form->addRow(ok);
        // The button just closes the box; the login itself runs after exec returns, while the box
        // and its two edits still exist.
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        if (box.exec() != QDialog::Accepted) return false;
        // Blanks around the account are dropped, but the password is passed as typed, since blanks
        // may belong to it.
        if (login(context, account->text().trimmed(), password->text())) return true;
    }
    return false;
}

// One punch of the staff row through the provider save path; the error text, empty on success.
QString punch(const framework::ModuleContext& ctx, const dataset::ClientDataSet& staff, const Arguments& a) {
    const framework::ServerFacade& server = ctx.Server();
    dataset::ClientDataSet rec;
    rec.setProviderName(QStringLiteral("DSP_PickData"));
    rec.setRemoteServer(server.connection(QStringLiteral("RODSBase")));
    // The condition 1=2 matches no row, so the query brings the columns of hr009 without data and
    // append has fields to fill.
    server.openSql(rec, QStringLiteral(" select * from hr009 where  1=2"));
    rec.append();
    // The time comes from the server, so a wrong clock on this PC does not reach the record.
    FillPunch(rec, staff, a, server.serverTime(), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    rec.post();
    return rec.applyUpdates(0) > 0 ? QStringLiteral("打卡失败！") : QString();
}

}  // namespace

// The exit code tells a caller how the run ended: 0 done, 1 an exception, 2 bad arguments, 3 no
// login, 4 the person is not in the staff list, 5 the punch was not stored.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<Arguments> args = ParseArguments(app.arguments().mid(1));
    if (!args) {
        std::fprintf(stderr, "usage: Faldrin <company> <project> <user name> [--clerk <id>] [--password-stdin]\n");
        return 2;
    }
    const Arguments& a = *args;
    core::SetAppPath(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    try {
        core::ClientAppContext context(QStringList{});
        context.createNavigation = [] {};
        context.StartUp();
        bool in = false;
        if (a.passwordStdin) {
            QTextStream input(stdin);
            // At the end of input readLine gives a null string, which tells one line from two. A
            // single line is the password for the given user name; with two lines the first is the
            // account. An empty second line is not null, so it counts as an empty password.
            const QString first = input.readLine(), second = input.readLine();
            in = second.isNull() ? login(context, a.userName, first) : login(context, first, second);
        } else {
            in = loginBox(context, a);
        }
        if (!in) {
            std::fprintf(stderr, "Faldrin: login failed\n");
            return 3;
        }
        // Built after the login has succeeded. ctx refers to what it hands out, so it has to stay
        // in scope as long as ctx is used, the window's callback included.
        const framework::RunningClient running;
        const framework::ModuleContext& ctx = running.Context();  // the session and the server of this run
        ctx.Store().ChooseCompany(a.comId);
        if (!a.projId.isEmpty()) ctx.Store().ChooseProject(a.projId);
        dataset::ClientDataSet staff;
        staff.setProviderName(QStringLiteral("DSP_PickData"));
        staff.setRemoteServer(ctx.Server().connection(QStringLiteral("RODSBase")));
        ctx.Server().openSql(staff, StaffSql(a.comId, a.projId));
        if (!a.clerk.isEmpty()) {
            // locate also moves the cursor to the person found, and punch then reads that current
            // row.
            if (!staff.locate(QStringLiteral("ClerkID"), a.clerk)) {
                std::fprintf(stderr, "Faldrin: no such person\n");
                return 4;
            }
            const QString error = punch(ctx, staff, a);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "Faldrin: %s\n", error.toLocal8Bit().constData());
                return 5;
            }
            return 0;
        }
        // the window: the staff and "打卡"
        FaldrinWindow w(staff, [&ctx, &a](const dataset::ClientDataSet& row) { return punch(ctx, row, a); });
        // Blocks until the window closes, which keeps the captured ctx and a valid. Its result is
        // not read: punch errors are shown in the window and the exit code stays 0.
        w.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Faldrin: %s\n", e.what());
        return 1;
    }
    return 0;
}
