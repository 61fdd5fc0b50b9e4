/*
 * Runs the client without a person at the keyboard: the constructor fills a temporary program
 * folder, and login() then starts the client and types the name and password into the real login
 * window. Client.ini ties the two together with the port of the session's own server, so it is
 * written before the client starts. wait() keeps the message loop turning between steps.
 */
#include "demo_session.h"

#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/session/frmlogin.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace veltrane::core;

namespace veltrane::app {

// The deadline is checked between rounds, so a wait can overrun by one round, and 0 returns
// without handling events.
void wait(int ms) {
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        // What the message loop would do meanwhile, windows freed on close included.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

DemoSession::DemoSession(bool withForms) {
    SetAppPath(folder_.path());
    if (withForms) {
        const QDir forms(QStringLiteral(VELTRANE_BIN_DIR "/FormList"));
        QDir(folder_.path()).mkpath(QStringLiteral("FormList"));
        for (const QString& f : forms.entryList(QDir::Files))
            QFile::copy(forms.filePath(f), folder_.filePath(QStringLiteral("FormList/") + f));
    }
    ClientSettings ini(folder_.filePath(QStringLiteral("Client.ini")));
    ini.setServer(QStringLiteral("127.0.0.1"), QString::number(server_.port()), QStringLiteral("30"));
    ini.setLastProject(QStringLiteral("Admin"), {QStringLiteral("01001G"), QString(), QStringLiteral("01001G"), QStringLiteral("01")});
}

TFrmClientMain* DemoSession::login() {
    context_ = std::make_unique<ClientAppContext>(QStringList{});
    auto& context = context_;
    context->StartUp();
    // RunLogin shows the window and this hook fills it in, so the hook must be set before that
    // call.
    context->onLoginShown = [](TFrmLogin& w) {
        // Typing replaces the selection; without it the name would be added to text already in the
        // box.
        w.ComboBoxUserID->lineEdit()->selectAll();
        QTest::keyClicks(w.ComboBoxUserID->lineEdit(), QStringLiteral("Admin"));
        QTest::keyClicks(w.MaskEditPwd, QStringLiteral("admin888"));
        QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
    };
    if (!context->RunLogin()) {
        std::fprintf(stderr, "the login failed\n");
        return nullptr;
    }
    auto* main = qobject_cast<TFrmClientMain*>(context->mainWindow());
    if (!main) std::fprintf(stderr, "the main window is not TFrmClientMain\n");
    return main;
}

}  // namespace veltrane::app
