// The client core against the real stand-in server: start-up, login of the demo users, the session
// record, rights, project changes, logout; and the same through the real login window.

#include "server_process.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/mainwindow/mainplaceholder.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veltrane::core;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// One server for the whole test program (each test case runs in a process of its own).
testserver::ServerProcess& server() { return testserver::demoServer(); }

// A program folder with "Client.ini" pointing at the server, and the client started in it.
class Client {
public:
    explicit Client(const QString& host = QStringLiteral("127.0.0.1"), int port = server().port(), const QStringList& arguments = {}) {
        SetAppPath(dir.path());
        {
            ClientSettings ini(dir.filePath(QStringLiteral("Client.ini")));
            ini.setServer(host, QString::number(port), QStringLiteral("30"));
        }
        // One run is one session; when the test cases share a process, start each from an empty one.
        RunSession().Update([](TGVar& g) {
            g.UserID.clear();
            g.ComID.clear();
            g.ProjID.clear();
            g.DataProjID.clear();
            g.SingleProjID.clear();
        });
        context = std::make_unique<ClientAppContext>(arguments);
        context->StartUp();
    }
    ~Client() {
        context.reset();
        SetAppPath(QString());
    }

    TFrmLoginModel& model() { return context->loginWindow().model(); }

    // Logs in through the login window's rules; true when the window would close with OK.
    bool login(const QString& user, const QString& password) {
        TFrmLoginModel& m = model();
        m.FormShow();
        m.userId = user;
        m.password = password;
        m.Login();
        return m.modalResult == TFrmLoginModel::ModalResult::Ok;
    }

    ClientSettings ini() { return ClientSettings(dir.filePath(QStringLiteral("Client.ini"))); }

    QTemporaryDir dir;
    std::unique_ptr<ClientAppContext> context;
    RecordingMessageBoxes boxes;
};

// The accounting period of the project: the demo's month runs from the 26th to the 25th.
void expectPeriod(const TGVar& g, int year, int month, const QDate& begin, const QDate& end) {
    EXPECT_EQ(g.ACBegin, 26);
    EXPECT_EQ(g.ACEnd, 25);
    EXPECT_EQ(g.ACYear, year);
    EXPECT_EQ(g.ACMonth, month);
    EXPECT_EQ(g.PeriodBegin, begin);
    EXPECT_EQ(g.PeriodEnd, end);
}

TEST(ClientCoreE2E, AdministratorSessionProjectsPeriodAndLogout) {
    const ScopedClock clock(QDate(2024, 12, 26));  // the accounting month turns, into the next year
    Client c;
    ASSERT_TRUE(c.login(QStringLiteral("Admin"), QStringLiteral("admin888")));
    const TGVar& g = GVar();
    EXPECT_EQ(g.UserID, QStringLiteral("Admin"));
    EXPECT_EQ(g.UserName, U("系统管理员"));
    EXPECT_EQ(g.UserComID, QStringLiteral("01"));
    EXPECT_EQ(g.ComID, QStringLiteral("01"));
    EXPECT_EQ(g.ComName, U("示范建设集团有限公司"));
    EXPECT_EQ(g.UserProjLevel, 99);
    EXPECT_EQ(g.UserDataLevel, 99);
    EXPECT_EQ(g.EditionID, 1);
    EXPECT_TRUE(g.IsAdmin());
    EXPECT_EQ(g.ProjID, QString());  // no last project yet
    EXPECT_EQ(g.OwnRecordsFilterText(), QString());
    EXPECT_EQ(g.Display.statusUser, U(" 用户：系统管理员(Admin)"));
    EXPECT_EQ(g.Display.statusServer, U(" 服务器：127.0.0.1:") + QString::number(server().port()));
    EXPECT_EQ(g.ComFilterText(), U(" ComID = '01' "));
    // The session id travels on the shared message.
    EXPECT_EQ(DM().ROBM->clientId(), QUuid::fromString(c.model().LoginReturn->aSessionID));

    // A project of the group: row, parameters, period, filters, remembered as the last project.
    RunSession().ChooseProject(QStringLiteral("01001G"));
    EXPECT_EQ(g.ProjName, U("示范大厦工程"));
    EXPECT_FALSE(g.IsSingleProj);
    EXPECT_EQ(g.DataProjID, QStringLiteral("01001G"));
    EXPECT_EQ(DM().SysProjName.recordCount(), 3);  // the project and its two unit works
    EXPECT_EQ(DM().dsBase.isEmpty(), false);
    expectPeriod(g, 2025, 1, QDate(2024, 12, 26), QDate(2025, 1, 25));
    EXPECT_EQ(g.ComProjFilterText(), U(" ComID = '01' and ProjID = '01001G'  "));
    EXPECT_EQ(c.ini().lastProject(QStringLiteral("Admin")).projId, QStringLiteral("01001G"));
    EXPECT_EQ(RunSession().GetProjField(QStringLiteral("ProjMgr")).toString(), U("李明"));

    // The project list's company name (look-up) and kind (4: a unit work).
    veltrane::dataset::ClientDataSet& projects = DM().SysProjName;
    ASSERT_TRUE(projects.locate(QStringLiteral("ProjID"), QStringLiteral("01001G001P")));
    EXPECT_EQ(projects.fieldByName(QStringLiteral("IDX")).asInteger(), 4);
    EXPECT_EQ(projects.fieldByName(QStringLiteral("sComName")).asString(), U("示范建设集团有限公司"));
    ASSERT_TRUE(projects.locate(QStringLiteral("ProjID"), QStringLiteral("01001G")));
    EXPECT_EQ(projects.fieldByName(QStringLiteral("IDX")).asInteger(), 0);

    // A unit work: the parent's data.
    RunSession().ChooseProject(QStringLiteral("01001G002P"));
    EXPECT_TRUE(g.IsSingleProj);
    EXPECT_EQ(g.ProjName, U("示范大厦工程----裙楼"));
    EXPECT_EQ(g.DataProjID, QStringLiteral("01001G"));

    // Administrators may open any project; the data helpers work on the session.
    RunSession().ChooseProject(QStringLiteral("01002G"));
    EXPECT_EQ(g.ProjID, QStringLiteral("01002G"));
    EXPECT_EQ(RemoteSqlLookup(QStringLiteral("select count(*) from base002 where ComID=") + QuotedStr(g.ComID)).toDouble(), 4.0);
    DM().IdleCount = 100;
    EXPECT_TRUE(GetServerTime().isValid());
    EXPECT_EQ(DM().IdleCount, 0);  // traffic on the channel resets the idle count
    veltrane::dataset::ClientDataSet ds;
    ds.setRemoteServer(&DM().RODSOper.server());
    ds.setProviderName(QStringLiteral("DSP_PickData"));
    OpenTableWhere(ds, QStringLiteral("base002"), QStringLiteral("where") + GVar().GetComFilter());
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_TRUE(LocateFieldText(ds, QStringLiteral("ProjID"), QStringLiteral("01002G")));

    // Logout ends the session: the next call is refused.
    DMLogin().Logout();
    EXPECT_THROW(RemoteExecSql(QStringLiteral("select 1")), std::exception);
}

TEST(ClientCoreE2E, PlainUserSeesOwnRightsAndOnlyGrantedProjects) {
    const ScopedClock clock(QDate(2024, 3, 25));  // the last day of March's accounting month
    Client c;
    ASSERT_TRUE(c.login(QStringLiteral("zhangsan"), QStringLiteral("123456")));
    const TGVar& g = GVar();
    EXPECT_EQ(g.UserName, U("张三"));
    EXPECT_EQ(g.RoleID, QStringLiteral("001"));
    EXPECT_EQ(g.UserProjLevel, 77);
    EXPECT_EQ(g.UserDataLevel, 5);
    EXPECT_FALSE(g.IsAdmin());
    EXPECT_EQ(g.OwnRecordsFilterText(), U(" and OperaterID like '%张三%'"));
    ASSERT_EQ(c.boxes.shown.size(), 0u);  // "123456" is six characters: no weak-password notice

    // Rights from sys004 through the cache.
    QString act;
    bool visible = false;
    EXPECT_TRUE(GetRowRights(U("建设项目"), act, visible));
    EXPECT_EQ(act, U("建设项目"));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(GetRowRights(U("组织机构"), act, visible));
    const TUserRights r = GetUserObjectRights(U("建设项目"));
    EXPECT_TRUE(r.CanSee);
    EXPECT_TRUE(r.CanQuery);
    EXPECT_TRUE(r.CanExport);
    EXPECT_FALSE(r.CanAdd);
    EXPECT_FALSE(r.CanEdit);
    MenuRightsAction project, company;
    std::vector<MenuRightsEntry> menu = {{U("建设项目"), 0, &project}, {U("组织机构"), 0, &company}};
    ApplyMenuRights(menu);
    EXPECT_TRUE(project.enabled);
    EXPECT_FALSE(company.enabled);

    // The granted project opens; another one is refused and the session stays.
    RunSession().ChooseProject(QStringLiteral("01001G"));
    EXPECT_EQ(g.ProjID, QStringLiteral("01001G"));
    expectPeriod(g, 2024, 3, QDate(2024, 2, 26), QDate(2024, 3, 25));
    try {
        RunSession().ChooseProject(QStringLiteral("01002G"));
        ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), U("您无权访问该项目!请管理员给您授予访问权限!"));
    }
    EXPECT_EQ(g.ProjID, QStringLiteral("01001G"));
    EXPECT_EQ(g.ProjFilterText(), U("  ProjID like '01001G%'  "));

    // Recomputing rights is the administrator's: the server refuses it to a plain user.
    EXPECT_THROW(ApplyUserEmpower(QStringLiteral("01"), QStringLiteral("zhangsan")), std::exception);
    DMLogin().Logout();
}

TEST(ClientCoreE2E, LastProjectIsRestoredOnlyWhenTheUserIsAMember) {
    {
        Client c;
        c.ini().setLastProject(QStringLiteral("zhangsan"),
                               LastProject{QString(), QString(), QStringLiteral("01001G"), QStringLiteral("01")});
        ASSERT_TRUE(c.login(QStringLiteral("zhangsan"), QStringLiteral("123456")));
        EXPECT_EQ(GVar().ProjID, QStringLiteral("01001G"));
        EXPECT_EQ(GVar().Display.statusProject, U("项目：示范大厦工程"));
        DMLogin().Logout();
    }
}

TEST(ClientCoreE2E, LastProjectWithoutMembershipIsDropped) {
    Client c;
    c.ini().setLastProject(QStringLiteral("zhangsan"), LastProject{QString(), QString(), QStringLiteral("01002G"), QStringLiteral("01")});
    ASSERT_TRUE(c.login(QStringLiteral("zhangsan"), QStringLiteral("123456")));
    EXPECT_EQ(GVar().ProjID, QString());
    EXPECT_EQ(GVar().Display.statusProject, U("项目：无"));
    DMLogin().Logout();
}

TEST(ClientCoreE2E, QuotesInIdsReachTheServerAsTextNeverAsSql) {
    Client c;
    // A last project and a company id with quotes: the look-ups and loads run and find nothing.
    c.ini().setLastProject(QStringLiteral("Admin"),
                           LastProject{QString(), QString(), QStringLiteral("01' or '1'='1G"), QStringLiteral("01")});
    ASSERT_TRUE(c.login(QStringLiteral("Admin"), QStringLiteral("admin888")));
    EXPECT_EQ(GVar().ProjID, QString());  // not a project of the company
    EXPECT_EQ(DM().SysProjName.recordCount(), 0);
    EXPECT_EQ(RemoteSqlLookup(TDMLogin::MembershipSql(QStringLiteral("x' or '1'='1"), QStringLiteral("o'brien"))).toDouble(), 0.0);
    RunSession().ChooseCompany(QStringLiteral("0' or ComID like '%"));
    EXPECT_EQ(DM().SysComName.recordCount(), 0);
}

TEST(ClientCoreE2E, AUserIdWithQuotesIsAWrongLoginNotAnSqlError) {
    Client c;
    try {
        c.login(QStringLiteral("x' or '1'='1"), QStringLiteral("x"));
        ADD_FAILURE() << "logged in";
    } catch (const std::exception& e) {
        EXPECT_EQ(PrepareAppException(QString::fromUtf8(e.what())).text, U("用户名或密码错误，请重新输入！"));
    }
    EXPECT_EQ(c.model().FailCount, 1);
}

// A loopback port nobody listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no free port");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(ClientCoreE2E, StoppedServerGivesTheNetworkMessageAndNoCrash) {
    // 127.0.0.2 is no local server address, so nothing is started.
    Client c(QStringLiteral("127.0.0.2"), closedPort());
    try {
        c.login(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(PrepareAppException(QString::fromUtf8(e.what())).text, U("网络不通，请检查网络连接或服务器是否正常工作！"));
    }
    EXPECT_EQ(c.model().FailCount, 1);
    EXPECT_TRUE(c.boxes.shown.empty());
}

// ---- the same through the real login window, headless ----

void typeAndPress(TFrmLogin& w, const QString& user, const QString& password) {
    w.ComboBoxUserID->lineEdit()->selectAll();
    QTest::keyClicks(w.ComboBoxUserID->lineEdit(), user);
    w.MaskEditPwd->clear();
    QTest::keyClicks(w.MaskEditPwd, password);
    QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
}

TEST(LoginWindowE2E, TypingUserAndPasswordLandsInTheMainWindow) {
    Client c;
    c.context->onLoginShown = [](TFrmLogin& w) { typeAndPress(w, QStringLiteral("Admin"), QStringLiteral("admin888")); };
    ASSERT_TRUE(c.context->RunLogin());
    QWidget* main = c.context->mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(c.context->loginWindow().isVisible());
    if (auto* placeholder = qobject_cast<TFrmMainPlaceholder*>(main)) {
        EXPECT_EQ(placeholder->panel(0)->text(), U("单位：示范建设集团有限公司"));
        EXPECT_TRUE(placeholder->summary()->text().contains(U("系统管理员")));
    }
    EXPECT_EQ(c.ini().loginUserName(), QStringLiteral("Admin"));
    // The way out: exit through the close window logs out.
    Shutdown().showCloseWindow = [](TFrmCloseSys&) { return int(QDialog::Accepted); };
    EXPECT_TRUE(QueryMainWindowClose(main));
    EXPECT_THROW(RemoteExecSql(QStringLiteral("select 1")), std::exception);
}

TEST(LoginWindowE2E, ThreeWrongPasswordsEndTheProgram) {
    Client c;
    int attempts = 0;
    c.context->onLoginShown = [&](TFrmLogin& w) {
        for (int i = 0; i < 3 && w.isVisible(); ++i) {
            typeAndPress(w, QStringLiteral("Admin"), QStringLiteral("wrong"));
            ++attempts;
        }
    };
    EXPECT_FALSE(c.context->RunLogin());
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(c.context->terminateRequested());
    ASSERT_EQ(c.boxes.shown.size(), 3u);
    EXPECT_EQ(c.boxes.last().text, U("用户名或密码错误，请重新输入！"));
    EXPECT_FALSE(c.context->mainWindow()->isVisible());
}

TEST(LoginWindowE2E, AStoppedServerShowsTheNetworkMessageAndTheWindowStays) {
    Client c(QStringLiteral("127.0.0.2"), closedPort());
    bool stillShown = false;
    c.context->onLoginShown = [&](TFrmLogin& w) {
        typeAndPress(w, QStringLiteral("Admin"), QStringLiteral("admin888"));
        stillShown = w.isVisible() && w.BtnLogin->isEnabled();
        QTest::mouseClick(w.Button3, Qt::LeftButton);  // then the user leaves
    };
    EXPECT_FALSE(c.context->RunLogin());
    EXPECT_TRUE(stillShown);
    ASSERT_EQ(c.boxes.shown.size(), 1u);
    EXPECT_EQ(c.boxes.last().text, U("网络不通，请检查网络连接或服务器是否正常工作！"));
    EXPECT_EQ(c.model().FailCount, 1);
}

TEST(LoginWindowE2E, TheCommandLinePresetsTheUserIdAndTheLoginUsesIt) {
    Client c(QStringLiteral("127.0.0.1"), server().port(), {QStringLiteral("Admin"), QStringLiteral("zhangsan")});
    c.context->onLoginShown = [](TFrmLogin& w) {
        EXPECT_EQ(w.ComboBoxUserID->currentText(), QStringLiteral("zhangsan"));
        QTest::keyClicks(w.MaskEditPwd, QStringLiteral("123456"));
        QTest::keyClick(w.MaskEditPwd, Qt::Key_Return);
    };
    ASSERT_TRUE(c.context->RunLogin());
    EXPECT_EQ(GVar().UserID, QStringLiteral("zhangsan"));
    DMLogin().Logout();
}

}  // namespace

// A server whose channel keys are not the program's (another program folder, a server set up on
// another machine): the login window names the keys and says what to do, and stays open.
TEST(LoginWindowE2E, ChannelKeysOtherThanTheServersAreNamedAtLogin) {
    const std::string ownKeys = "[Channel]\r\nSendKey=00112233445566778899AABBCCDDEEFF\r\nReceiveKey=FFEEDDCCBBAA99887766554433221100\r\n";
    const std::string sendOnly = "[Channel]\r\nSendKey=3B7E0A58C1F4962DE8A0B35C7F1D2A94\r\nReceiveKey=FFEEDDCCBBAA99887766554433221100\r\n";
    for (const std::string& keys : {ownKeys, sendOnly}) {
        testserver::ServerProcess other({}, keys);
        Client c(QStringLiteral("127.0.0.1"), other.port());
        bool stillShown = false;
        QWidget* login = nullptr;
        c.context->onLoginShown = [&](TFrmLogin& w) {
            login = &w;
            typeAndPress(w, QStringLiteral("Admin"), QStringLiteral("admin888"));
            stillShown = w.isVisible() && w.BtnLogin->isEnabled();
            QTest::mouseClick(w.Button3, Qt::LeftButton);
        };
        EXPECT_FALSE(c.context->RunLogin());
        EXPECT_TRUE(stillShown);
        ASSERT_EQ(c.boxes.shown.size(), 1u);
        EXPECT_EQ(c.boxes.last().owner, login);  // the box stands over the login window
        EXPECT_EQ(
            c.boxes.last().text,
            U("本机与服务器的通信密钥不一致，无法登录！\r\n"
              "请把服务器数据目录中 VeltraneSvrZ.ini 的[Channel]节的 SendKey、ReceiveKey 两行复制到本程序目录 Client.ini 的[Channel]节，"
              "然后重新登录；或请系统管理员检查服务器的设置。"));
    }
}
