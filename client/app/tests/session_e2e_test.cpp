// The program and its server as users meet them when the server is in trouble: a server that is
// restarted and has lost its sessions, a server that takes a call and never answers.
#include "program_harness.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/sessionlost.h"
#include "veltrane/remoting/httpchannel.h"
#include "server_process.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "close_shown.h"

using namespace veltrane;
using app::testing::Program;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Stops the server and starts one on its port again, as an administrator restarts it: what the
// server keeps in memory, its sessions, is gone.
void restart(std::unique_ptr<testserver::ServerProcess>& server) {
    const int port = server->port();
    server->stop();
    server = std::make_unique<testserver::ServerProcess>(std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_EQ(server->port(), port);
}

// "查看连接" as the user opens it from the main menu: the window is shown (it reads the server's
// connections as it shows) and closed again. What it counts, or the box that said why it could not,
// is the answer.
class ConnectionList {
public:
    explicit ConnectionList(Program& p) : p_(p) {
        core::SetModalShowHook([this](QWidget* w) {
            w->show();
            if (auto* count = w->findChild<QLabel*>(QStringLiteral("Label1"))) counts << count->text();
            testsupport::CloseShown(w);
        });
    }
    ~ConnectionList() {
        core::SetModalShowHook([](QWidget* w) { testsupport::CloseShown(w); });
    }
    void open() {
        for (QAction* a : p_.main()->menuBar()->findChildren<QAction*>())
            if (a->text() == U("查看连接") && a->isVisible()) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no entry 查看连接";
    }
    QStringList counts;

private:
    Program& p_;
};

// Lets the program's events run until `done` holds or ten seconds pass; tells whether it held.
template <class F>
bool eventsUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

// The server is restarted while the program runs and loses its sessions: the user's next action is
// refused, he reads why, the login window comes up again in the same program for the same user, and
// once he has logged in the same action goes through.
TEST(SessionE2E, AfterAServerRestartTheUserIsToldAndLogsInAgainInTheRunningProgram) {
    auto restarted = std::make_unique<testserver::ServerProcess>();
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"), restarted->port());
    ASSERT_TRUE(p.loggedIn);
    ASSERT_NE(p.main(), nullptr);
    const QUuid firstSession = core::DM().ROBM->clientId();
    QStringList loginWindows;
    p.context->onLoginShown = [&loginWindows](core::TFrmLogin& w) {
        loginWindows << w.ComboBoxUserID->currentText() + (w.ComboBoxUserID->isEnabled() ? QString() : QStringLiteral(" (fixed)"));
        EXPECT_TRUE(w.MaskEditPwd->text().isEmpty());  // typed again: it is not remembered
        QTest::keyClicks(w.MaskEditPwd, QStringLiteral("admin888"));
        QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
    };
    ConnectionList connections(p);
    p.boxes.shown.clear();
    connections.open();
    EXPECT_EQ(p.boxes.shown.size(), 0u);
    EXPECT_EQ(connections.counts, QStringList{U("当前共1个连接")});

    restart(restarted);
    connections.open();
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(p.boxes.last().text, U("会话不存在或已经结束，请重新登录！"));
    EXPECT_EQ(connections.counts, (QStringList{U("当前共1个连接"), QString()}));  // the window listed nothing
    ASSERT_TRUE(eventsUntil([&] { return !loginWindows.isEmpty() && !core::SessionLostPending(); }));
    EXPECT_EQ(loginWindows, QStringList{U("Admin (fixed)")});
    EXPECT_FALSE(p.context->terminateRequested());
    EXPECT_TRUE(p.main()->isVisible());
    EXPECT_NE(core::DM().ROBM->clientId(), firstSession);
    EXPECT_EQ(core::DM_Client().ROBinMsg->clientId(), core::DM().ROBM->clientId());
    EXPECT_EQ(core::GVar().UserID, QStringLiteral("Admin"));

    connections.open();
    EXPECT_EQ(p.boxes.shown.size(), 1u);
    // the new session alone: the restarted server knows nothing of the old one
    EXPECT_EQ(connections.counts, (QStringList{U("当前共1个连接"), QString(), U("当前共1个连接")}));
    EXPECT_TRUE(p.context->loginWindow().ComboBoxUserID->isEnabled());
}

// The user does not log in again after the restart: without a session no window can go on, he is
// told so and the program ends.
TEST(SessionE2E, LeavingTheLoginAfterAServerRestartEndsTheProgramWithAWord) {
    auto restarted = std::make_unique<testserver::ServerProcess>();
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"), restarted->port());
    ASSERT_TRUE(p.loggedIn);
    p.context->onLoginShown = [](core::TFrmLogin& w) { QTest::mouseClick(w.Button3, Qt::LeftButton); };
    p.boxes.shown.clear();
    restart(restarted);
    ConnectionList(p).open();
    ASSERT_TRUE(eventsUntil([&] { return p.context->terminateRequested() && !core::SessionLostPending(); }));
    ASSERT_EQ(p.boxes.shown.size(), 2u);
    EXPECT_EQ(p.boxes.shown[0].text, U("会话不存在或已经结束，请重新登录！"));
    EXPECT_EQ(p.boxes.shown[1].text, U("没有重新登录，程序将关闭，未保存的数据不能再保存！"));
}

// The server hangs (it takes the connection and never answers): the user's action ends with the
// channel's time-out, said in Chinese; once the server answers again the same action goes through
// on the same session.
TEST(SessionE2E, AHungServerIsSaidInChineseAndTheSessionGoesOnOnceItAnswers) {
    testserver::ServerProcess hung;
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"), hung.port());
    ASSERT_TRUE(p.loggedIn);
    int logins = 0;
    p.context->onLoginShown = [&logins](core::TFrmLogin&) { ++logins; };
    // the settings' time box gives at least 30 s; the test waits 2 s
    core::DM().ROWIHTTPC->setTimeout(2000);
    ConnectionList connections(p);
    p.boxes.shown.clear();
    ASSERT_EQ(::kill(hung.pid(), SIGSTOP), 0);
    QElapsedTimer waited;
    waited.start();
    connections.open();
    const qint64 ms = waited.elapsed();
    ASSERT_EQ(::kill(hung.pid(), SIGCONT), 0);
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(p.boxes.last().text, U("网络不通，请检查网络连接或服务器是否正常工作！"));
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 10000);
    connections.open();
    EXPECT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(connections.counts, (QStringList{QString(), U("当前共1个连接")}));
    QApplication::processEvents();
    EXPECT_EQ(logins, 0);
}
