// The main window of the program against the real stand-in server: after a login through the real
// login window it opens maximised with the navigation window, follows the session, applies the
// user's menu rights, fills the run descriptor for the windows it opens and shows the server's
// tips.

#include "server_process.h"
#include "veltrane/buildinfo.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/os/gbk.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "loopback_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "close_shown.h"
#include "screen_picture.h"

using namespace veltrane::core;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

testserver::ServerProcess& server() { return testserver::demoServer(); }

// The program started in a fresh program folder that points at the server, logged in through the
// login window.
class Program {
public:
    Program(const QString& user, const QString& password) {
        SetAppPath(dir.path());
        ClientSettings(dir.filePath(QStringLiteral("Client.ini")))
            .setServer(QStringLiteral("127.0.0.1"), QString::number(server().port()), QStringLiteral("30"));
        RegisterClientWindows();
        context = std::make_unique<ClientAppContext>(QStringList{});
        context->StartUp();
        context->onLoginShown = [user, password](TFrmLogin& w) {
            w.ComboBoxUserID->lineEdit()->selectAll();
            QTest::keyClicks(w.ComboBoxUserID->lineEdit(), user);
            QTest::keyClicks(w.MaskEditPwd, password);
            QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
        };
        SetModalShowHook([this](QWidget* w) {
            modal << w->windowTitle();
            veltrane::testsupport::CloseShown(w);
        });
        loggedIn = context->RunLogin();
        // The project prompt of the navigation window would open the project selection meanwhile.
        if (main() && main()->navRun()) main()->navRun()->moveTimer()->stop();
        QApplication::processEvents();
    }
    ~Program() {
        SetModalShowHook(nullptr);
        Shutdown().showCloseWindow = [](TFrmCloseSys&) { return int(QDialog::Accepted); };
        if (main()) QueryMainWindowClose(main());
        context.reset();
        SetAppPath(QString());
    }
    TFrmClientMain* main() const { return qobject_cast<TFrmClientMain*>(context->mainWindow()); }
    QList<QAction*> menuActions(const QString& text) const {
        QList<QAction*> out;
        for (QAction* a : main()->menuBar()->findChildren<QAction*>())
            if (a->text() == text && a->isVisible()) out << a;  // a hidden action is never enabled
        return out;
    }

    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
    std::unique_ptr<ClientAppContext> context;
    QStringList modal;
    bool loggedIn = false;
};

TEST(MainWindowE2E, AfterLoginTheMainWindowOpensMaximisedWithTheNavigationWindow) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    TFrmClientMain* main = p.main();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMaximized());
    ASSERT_NE(main->navRun(), nullptr);
    EXPECT_TRUE(main->navRun()->isVisible());
    EXPECT_TRUE(main->navRun()->parentWidget()->isMaximized());
    EXPECT_EQ(main->navRun()->page(), 0);
    EXPECT_EQ(main->statusPanel(0)->text(), U("单位：示范建设集团有限公司"));
    EXPECT_EQ(main->statusPanel(2)->text(), U(" 用户：系统管理员(Admin)"));
    EXPECT_EQ(main->statusPanel(3)->text(), U(" 服务器：127.0.0.1:") + QString::number(server().port()));
    EXPECT_TRUE(main->idleTimer()->isActive());
    // The windows of this layer that live for the whole run exist from the start-up.
    EXPECT_NE(FrmProgress(), nullptr);
    EXPECT_TRUE(FormRef(QStringLiteral("TfrmCalPrice")));
    EXPECT_NE(DMC_Operation(), nullptr);
    // The administrator sees every entry.
    for (const char* caption : {"建设项目", "材料入库", "系统用户"})
        for (QAction* a : p.menuActions(U(caption))) EXPECT_TRUE(a->isEnabled()) << caption;

    // A project: caption, status, navigation lines, the tips of the server.
    RunSession().ChooseProject(QStringLiteral("01001G"));
    QApplication::processEvents();
    EXPECT_EQ(main->statusPanel(1)->text(), U("项目：示范大厦工程"));
    EXPECT_TRUE(main->windowTitle().contains(U("当前记帐年月:")));
    EXPECT_EQ(main->navRun()->projectLine()->text(), U("当前项目：示范大厦工程"));
    EXPECT_EQ(main->navRun()->tipTimer()->interval(), 5000);
    main->navRun()->tipTimerTick();
    EXPECT_TRUE(main->navRun()->tipLine()->text().contains(U("示范大厦工程：主体结构验收安排在下周三")));
    EXPECT_EQ(main->navRun()->tipTimer()->interval(), 605000);

    // An action fills RunVars; the window of a class not built yet shows it.
    DMC_Operation()->execute(QStringLiteral("actRepTotalCost"));
    DMC_Operation()->execute(QStringLiteral("actRepTotalCost"));
    QApplication::processEvents();
    EXPECT_EQ(main->tabSet()->count(), 1);
    auto* w = qobject_cast<TFrmPlaceholder*>(FormRef(QStringLiteral("TFrmRepTotalCost")).data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), U("综合月结成本"));
    DMC_Operation()->execute(QStringLiteral("actMaterialIn"));
    EXPECT_EQ(p.modal, QStringList{U("材料入库")});
    EXPECT_EQ(veltrane::os::fromGbk(RunVars().CellFileName), U("CL材料入库单"));
}

// The navigation's project box tells a company load that found no project of the group
// ("--未选择项目") from projects of which none is chosen ("--未选中") and from the chosen one.
TEST(MainWindowE2E, TheNavigationsProjectBoxSaysWhenThereIsNoProjectToChoose) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    TfrmNavRun* nav = p.main()->navRun();
    ASSERT_NE(nav, nullptr);
    QLabel* box = nav->projectLabel();
    ASSERT_TRUE(box->isVisible());
    const struct {
        const char* projId;
        const char* box;
        const char* line;
    } steps[] = {
        {"01999G", "--未选择项目", "当前项目：无"},  // a group of the company without projects
        {"01001G", "  -- 示范大厦工程", "当前项目：示范大厦工程"},
        {"", "--未选中", "当前项目：无"},  // the company's projects, none chosen
        {"01999G", "--未选择项目", "当前项目：无"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.projId);
        RunSession().ChooseProject(QString::fromLatin1(s.projId));
        QApplication::processEvents();
        EXPECT_EQ(box->text(), U(s.box));
        EXPECT_EQ(nav->projectLine()->text(), U(s.line));
        if (QLatin1String(s.projId) == QLatin1String("01999G"))
            veltrane::testsupport::ScreenPicture(QStringLiteral("navigation-no-project-to-choose"), p.main());
    }
}

// Runs the message loop until the program ends (at most 20 s); the loop's exit code, -1 when it hung.
int runUntilTheProgramEnds() {
    QTimer guard;
    guard.setSingleShot(true);
    bool hung = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        QCoreApplication::exit(-1);
    });
    guard.start(20000);
    const int rc = QApplication::exec();
    return hung ? -1 : rc;
}

TEST(MainWindowE2E, SwitchUserFromTheMenuStartsOneNewClientAndEndsThisOne) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    int starts = 0, asked = 0;
    p.context->restart = [&] { ++starts; };
    Shutdown().showCloseWindow = [&](TFrmCloseSys&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    // "文件 -> 切换用户" asks first (answered Yes), then switches.
    QTimer::singleShot(0, [] { DMC_Operation()->execute(QStringLiteral("OtherLoginOut")); });
    EXPECT_EQ(runUntilTheProgramEnds(), 0);
    ASSERT_FALSE(p.boxes.shown.empty());
    EXPECT_EQ(p.boxes.shown.front().text, U("您确定要切换用户吗？        "));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(asked, 0);  // no close window on the way out
    EXPECT_TRUE(p.context->terminateRequested());
    EXPECT_FALSE(p.main()->isVisible());
}

TEST(MainWindowE2E, SwitchUserFromTheCloseWindowAsksOnceAndStartsOneNewClient) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    int starts = 0, asked = 0;
    p.context->restart = [&] { ++starts; };
    Shutdown().showCloseWindow = [&](TFrmCloseSys& w) {
        ++asked;
        w.cbbChoice->setCurrentIndex(TFrmCloseSys::SwitchUserChoice);
        return int(QDialog::Accepted);
    };
    QTimer::singleShot(0, [&p] { p.main()->close(); });
    EXPECT_EQ(runUntilTheProgramEnds(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(p.context->terminateRequested());  // the loop ended through the terminate request
}

TEST(MainWindowE2E, TheAboutVersionIsTheOneTheSoftwareUpdateCompares) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    EXPECT_EQ(p.context->dmUpdate().GetLocalVersion(), veltrane::buildinfo::kBuildNumber);
    DMC_Operation()->execute(QStringLiteral("DM.actAbout"));
    ASSERT_FALSE(p.modal.isEmpty());
    EXPECT_TRUE(p.modal.last().startsWith(U("内部版本：(V") + QString::number(veltrane::buildinfo::kBuildNumber) + U(") ")))
        << p.modal.last().toStdString();
    // The demo server offers the same version: "软件升级" finds nothing newer and asks.
    p.boxes.shown.clear();
    p.boxes.answers = {IDCANCEL};
    p.main()->runCommand(MenuCommand::SoftwareUpdate);
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(p.boxes.last().text, U("您已经升级到了最新版本！是否需要重新升级？"));
}

TEST(MainWindowE2E, UserWithoutRightsSeesDisabledEntries) {
    Program p(QStringLiteral("zhangsan"), QStringLiteral("123456"));
    ASSERT_TRUE(p.loggedIn);
    ASSERT_NE(p.main(), nullptr);
    // zhangsan is the materials clerk: his groups grant the project windows, the dictionary, the
    // contract, settlement and finance windows of the project staff and the materials clerk's windows.
    for (QAction* a : p.menuActions(U("建设项目"))) EXPECT_TRUE(a->isEnabled());
    for (QAction* a : p.menuActions(U("数据字典"))) EXPECT_TRUE(a->isEnabled());
    ASSERT_FALSE(p.menuActions(U("材料入库")).isEmpty());
    for (QAction* a : p.menuActions(U("材料入库"))) EXPECT_TRUE(a->isEnabled());
    // every entry of the materials menus, and the submenus themselves
    for (const QString& title : {U("材料管理"), U("需用计划"), U("材料计划")}) {
        QMenu* menu = nullptr;
        for (QMenu* m : p.main()->menuBar()->findChildren<QMenu*>())
            if (m->title() == title) menu = m;
        ASSERT_NE(menu, nullptr) << title.toStdString();
        if (!menu->menuAction()->isVisible()) continue;  // "材料计划" belongs to the installation mode
        EXPECT_TRUE(menu->menuAction()->isEnabled()) << title.toStdString();
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    for (const char* action : {"actMaterialIn", "actMaterialOut", "actMaterialList", "actStockRequest", "actMaterialInfo"})
        EXPECT_TRUE(DMC_Operation()->state(QString::fromLatin1(action))->enabled) << action;
    // not his job: the administration, the labour and the machinery windows
    for (const QString& caption : {U("系统用户"), U("系统参数"), U("劳务工资"), U("机械工具登记")}) {
        ASSERT_FALSE(p.menuActions(caption).isEmpty()) << caption.toStdString();
        for (QAction* a : p.menuActions(caption)) EXPECT_FALSE(a->isEnabled()) << caption.toStdString();
    }
    for (QAction* a : p.menuActions(U("切换用户"))) EXPECT_TRUE(a->isEnabled());  // exempt
    EXPECT_FALSE(DMC_Operation()->state(QStringLiteral("actSysParams"))->enabled);
    // From the navigation window an action without right only warns.
    p.boxes.shown.clear();
    p.main()->navRun()->RunAction(QStringLiteral("ACreateFrmSysUser"));
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(p.boxes.last().text, kNoRightNotice);
    EXPECT_TRUE(p.modal.isEmpty());
}

}  // namespace

namespace {

// A server that takes every connection and reads what comes, and never answers (a hung server).
class SilentServer {
public:
    SilentServer() {
        fd_ = veltrane::testing::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            std::vector<int> taken;
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) taken.push_back(::accept(fd_, nullptr, nullptr));
                char buffer[4096];
                for (int c : taken)
                    if (c >= 0) (void)::recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
            }
            for (int c : taken)
                if (c >= 0) ::close(c);
        });
    }
    ~SilentServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Counts what a widget paints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

// A call to a server that does not answer: the progress window is drawn before the call and again
// while it waits (the program runs no event loop then), and the time-out is said in Chinese.
TEST(MainWindowE2E, ProgressWindowIsDrawnWhileACallWaitsAndTheTimeOutIsSaid) {
    Program p(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(p.loggedIn);
    SilentServer silent;
    veltrane::remoting::TROHttpChannel& channel = *DM().ROWIHTTPC;
    const QString url = channel.targetUrl();
    const int timeout = channel.timeout();
    channel.setTargetUrl(QStringLiteral("http://127.0.0.1:%1/BIN").arg(silent.port()));
    channel.setTimeout(2000);
    TFrmProgress* window = FrmProgress();
    ASSERT_NE(window, nullptr);
    PaintCounter painted(window);
    BeginProgress();
    const int beforeTheCall = painted.count;
    QString said;
    try {
        GetServerTime();
    } catch (const std::exception& e) {
        said = PrepareAppException(QString::fromUtf8(e.what())).text;
    }
    const int whileItWaited = painted.count - beforeTheCall;
    EndProgress();
    channel.setTargetUrl(url);
    channel.setTimeout(timeout);
    EXPECT_GE(beforeTheCall, 1);
    EXPECT_GE(whileItWaited, 2);
    EXPECT_EQ(said, U("网络不通，请检查网络连接或服务器是否正常工作！"));
}
