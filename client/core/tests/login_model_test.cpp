/*
 * Drives the login window's model with no window on screen: a TFrmLoginModel is paired with a
 * scripted FakeLoginBackend, a Client.ini in a temporary folder and recorded message boxes. A test
 * sets the model's fields, queues the server's replies in backend.answers, calls Login() and then
 * compares the model's state, the calls the backend recorded and what the settings now hold. The
 * application path is global, so the fixture points it at the temporary folder and clears it
 * afterwards. Two plain tests check the static rules for URL, time-out and preset user id without
 * the fixture.
 */
#include "fake_login_backend.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/login.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::core::test::Answer;
using veltrane::core::test::FakeLoginBackend;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Gives each test its own folder, settings, backend and model, so fail counts and remembered names
// never carry over from one test to the next.
class LoginModelTest : public ::testing::Test {
protected:
    LoginModelTest() : ini(dir.filePath(QStringLiteral("Client.ini"))), model(backend, ini) {
        SetAppPath(dir.path());
        model.FormCreate();
        model.FormShow();
        model.userId = QStringLiteral("zhangsan");
        model.password = QStringLiteral("secret99");
        model.address = QStringLiteral("192.168.1.20");
    }
    // Runs before the members are destroyed, so the global path is cleared while the folder still
    // exists and the next test does not inherit it.
    ~LoginModelTest() override { SetAppPath(QString()); }

    // Creates an empty file, which is enough for the model to find the program. The path is
    // relative to the temporary folder, not to AppPath(), so a test can also put the program
    // beside the program folder. A failed ASSERT leaves just this helper, not the calling test.
    void placeServerProgram(const QString& relative) {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).path());
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // The order of these members matters: ini takes its path from dir, and model is built from
    // backend and ini. Destruction runs in reverse, so the folder outlives everything that uses
    // it.
    QTemporaryDir dir;
    FakeLoginBackend backend;
    ClientSettings ini;
    TFrmLoginModel model;
    RecordingMessageBoxes boxes;
};

TEST_F(LoginModelTest, DefaultsComeFromClientIni) {
    EXPECT_EQ(model.address, QStringLiteral("192.168.1.20"));  // set by the fixture
    // A second model is needed because the fixture has already overwritten the address of its own.
    TFrmLoginModel fresh(backend, ini);
    fresh.FormCreate();
    fresh.FormShow();
    EXPECT_EQ(fresh.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fresh.port, QStringLiteral("10001"));
    EXPECT_EQ(fresh.time, QStringLiteral("60"));
    EXPECT_FALSE(fresh.rememberPassword);
    EXPECT_EQ(fresh.diskSerial, QStringLiteral("WD-123"));
    EXPECT_EQ(fresh.biosInfo, QStringLiteral("99"));
    EXPECT_EQ(fresh.MaxFails, 3);
}

TEST_F(LoginModelTest, SuccessTakesTheSessionAndRemembersUserAndServer) {
    bool hidden = false;
    model.hideWindow = [&] { hidden = true; };
    model.Login();
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::Ok);
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("zhangsan/secret99/2")});
    EXPECT_EQ(backend.targets, QStringList{QStringLiteral("Http://192.168.1.20:10001/Bin")});
    EXPECT_EQ(backend.timeouts, std::vector<int>{60000});
    EXPECT_EQ(backend.sessionId, QStringLiteral("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"));
    EXPECT_TRUE(hidden);
    EXPECT_EQ(backend.navigations, 1);
    EXPECT_EQ(backend.afterLogins, 1);
    EXPECT_EQ(backend.busyDepth, 0);
    EXPECT_TRUE(backend.started.isEmpty());
    // What the login sends about the machine.
    EXPECT_EQ(backend.lastInfo.IdeSN, QStringLiteral("WD-123"));
    EXPECT_EQ(backend.lastInfo.BiosInfo, QStringLiteral("99"));
    EXPECT_EQ(backend.lastInfo.LockInfo, QStringLiteral("99"));
    EXPECT_EQ(backend.lastInfo.Ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(backend.lastInfo.ClientVer, QStringLiteral("7"));
    EXPECT_EQ(backend.lastInfo.ComputerName, QStringLiteral("PC1"));
    EXPECT_EQ(backend.lastInfo.FileName, QStringLiteral("builder"));
    // The session's levels and the own-records filter of a data level below 10.
    EXPECT_EQ(GVar().UserProjLevel, 77);
    EXPECT_EQ(GVar().UserDataLevel, 5);
    EXPECT_EQ(GVar().EditionID, 3);
    EXPECT_EQ(GVar().UserComID, QStringLiteral("01"));
    EXPECT_EQ(GVar().ServerHost, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(GVar().Display.statusServer, U(" 服务器：192.168.1.20:10001"));
    // The filter carries the name 张三, not the login name zhangsan.
    EXPECT_EQ(GVar().OwnRecordsFilterText(), U(" and OperaterID like '%张三%'"));
    // Client.ini.
    ClientSettings again(dir.filePath(QStringLiteral("Client.ini")));
    EXPECT_EQ(again.loginUserName(), QStringLiteral("zhangsan"));
    EXPECT_EQ(again.loginList(), QStringList{QStringLiteral("zhangsan")});
    // The remembered server is the URL without the /Bin that the login's target carries.
    EXPECT_EQ(again.ini().readString(QStringLiteral("SrvInfo"), QStringLiteral("DefServer")), QStringLiteral("Http://192.168.1.20:10001"));
    EXPECT_EQ(again.ini().readString(QStringLiteral("UserInfo"), QStringLiteral("DefUser")), QStringLiteral("zhangsan"));
    EXPECT_EQ(again.serverHost(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(boxes.shown.empty());  // a strong password draws no notice
}

TEST_F(LoginModelTest, RememberedPasswordIsEncipheredAndWrittenOnlyAfterSuccess) {
    model.rememberPassword = true;
    // One reply is queued for two attempts. With the queue used up the backend accepts the login,
    // so the second Login() below succeeds.
    backend.answers = {Answer{true, "Login failed"}};
    EXPECT_THROW(model.Login(), Error);
    EXPECT_EQ(ini.storedPassword(), QString());  // a failed attempt remembers nothing
    // The tick of the box is kept even after a failed attempt; the password alone waits for
    // success.
    EXPECT_TRUE(ini.rememberPassword());
    model.Login();
    const QString stored = ini.storedPassword();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QLatin1String("secret99")));
    EXPECT_EQ(DecipherText(stored, RememberedPasswordKey()), QStringLiteral("secret99"));
    // The next start shows it again; with the box off it stays stored but is not loaded.
    TFrmLoginModel next(backend, ini);
    // FormShow() by itself loads the remembered password, so FormCreate() is left out here.
    next.FormShow();
    EXPECT_EQ(next.password, QStringLiteral("secret99"));
    ini.setRememberPassword(false);
    TFrmLoginModel off(backend, ini);
    off.FormShow();
    EXPECT_EQ(off.password, QString());
    EXPECT_EQ(ini.storedPassword(), stored);
}

// With MaxFails at 3, attempts one and two leave terminations at 0 and CanClose false, and the
// third sets both. Login() still throws on the third, and modalResult stays None because the
// program ends through the terminate request and not through a dialog result.
TEST_F(LoginModelTest, ThirdFailureWithAnErrorEndsTheProgram) {
    // An Answer with an error text makes Login() throw, even though its first field is true.
    backend.answers = {Answer{true, "Invalid password"}, Answer{true, "Invalid password"}, Answer{true, "Invalid password"}};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_THROW(model.Login(), Error);
        EXPECT_EQ(model.FailCount, i);
        EXPECT_EQ(backend.terminations, i == 3 ? 1 : 0);
        EXPECT_EQ(model.CanClose, i == 3);
        EXPECT_TRUE(model.loginEnabled);
        EXPECT_EQ(backend.busyDepth, 0);
    }
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::None);
    EXPECT_EQ(backend.afterLogins, 0);
}

// The limit is acted on only when an attempt throws. Three plain refusals bring FailCount to 3 and
// nothing ends; the fourth attempt, an error, finds the limit already reached and terminates at
// once.
TEST_F(LoginModelTest, RefusalsCountButOnlyAnErrorEndsTheProgram) {
    backend.answers = {Answer{false}, Answer{false}, Answer{false}, Answer{true, "Invalid password"}};
    model.Login();
    model.Login();
    model.Login();
    EXPECT_EQ(model.FailCount, 3);
    EXPECT_EQ(backend.terminations, 0);
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::None);
    EXPECT_THROW(model.Login(), Error);
    EXPECT_EQ(backend.terminations, 1);
}

// A name that was refused, or whose attempt failed, is not kept in the login window's list of
// names; the name that logs in is, in the list the window shows next time and in [Login] LoginList.
TEST_F(LoginModelTest, TheListOfNamesKeepsOnlyNamesThatLoggedIn) {
    // Used up in order: zhangsna is refused, lisi meets an error, zhangsan logs in and wangwu is
    // refused.
    backend.answers = {Answer{false}, Answer{true, "Invalid password"}, Answer{true}, Answer{false}};
    model.userId = QStringLiteral("zhangsna");
    model.Login();
    model.userId = QStringLiteral("lisi");
    EXPECT_THROW(model.Login(), Error);
    // Builds a new model on the same settings for each look, which gives the list the window would
    // show at its next start.
    auto shownNext = [&] {
        TFrmLoginModel next(backend, ini);
        next.FormCreate();
        next.FormShow();
        return next.userList;
    };
    EXPECT_EQ(shownNext(), QStringList());
    model.userId = QStringLiteral("zhangsan");
    model.Login();
    ASSERT_EQ(model.modalResult, TFrmLoginModel::ModalResult::Ok);
    ClientSettings again(dir.filePath(QStringLiteral("Client.ini")));
    EXPECT_EQ(again.loginList(), QStringList{QStringLiteral("zhangsan")});
    model.userId = QStringLiteral("wangwu");
    model.Login();
    EXPECT_EQ(shownNext(), QStringList{QStringLiteral("zhangsan")});
}

// The server accepts and sends no error text, but the session id cannot be read as a GUID. Login()
// must then throw and count the failure before anything that follows a login has run.
TEST_F(LoginModelTest, AnUnreadableSessionIdIsAFailedAttempt) {
    backend.answers = {Answer{true, nullptr, "not-a-guid"}};
    EXPECT_THROW(model.Login(), Error);
    EXPECT_EQ(model.FailCount, 1);
    EXPECT_EQ(backend.afterLogins, 0);
}

TEST_F(LoginModelTest, SuccessResetsTheCountAndWeakPasswordsDrawTheNotice) {
    backend.answers = {Answer{false}, Answer{true}};
    model.password = QStringLiteral("12345");
    model.Login();
    EXPECT_EQ(model.FailCount, 1);
    model.Login();
    EXPECT_EQ(model.FailCount, 0);
    // One box in total over both attempts, so the notice is not repeated for each try.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("您的密码过于简单，请进入系统后尽快修改！"));
    EXPECT_TRUE(TFrmLoginModel::IsWeakPassword(QStringLiteral("907318")));
    EXPECT_FALSE(TFrmLoginModel::IsWeakPassword(QStringLiteral("123456")));
}

// The address is trimmed before the test for empty, so two spaces count as none. Login() returns
// without throwing and before a target is set, and the attempt is not counted.
TEST_F(LoginModelTest, EmptyAddressSendsNothing) {
    model.address = QStringLiteral("  ");
    model.Login();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("地址不能为空！"));
    EXPECT_EQ(boxes.last().title, U("提示"));
    EXPECT_TRUE(backend.targets.isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_EQ(model.FailCount, 0);
}

// The update check comes before the login call. When an update starts, Login() returns normally
// with nothing sent, nothing counted and the window not yet free to close.
TEST_F(LoginModelTest, AnUpdateThatStartedEndsTheAttemptWithoutLogin) {
    backend.startUpdate = true;
    model.Login();
    EXPECT_EQ(backend.checks, 1);
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_EQ(model.FailCount, 0);
    EXPECT_FALSE(model.CanClose);
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::None);
}

// An address as typed, and whether logging in with it must start the local server program.
struct LocalCase {
    const char* address;
    bool starts;
};

class LocalServerRule : public LoginModelTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalServerRule, LocalAddressesStartTheServerWhenItIsNotRunning) {
    // The program is put in place for the remote addresses too, so in those cases it is the
    // address that prevents the start and not a missing file.
    placeServerProgram(QStringLiteral("VeltraneSvrZ"));
    model.address = QString::fromUtf8(GetParam().address);
    model.Login();
    EXPECT_EQ(backend.started.size(), GetParam().starts ? 1 : 0) << GetParam().address;
    if (GetParam().starts) {
        EXPECT_EQ(backend.started[0], AppPath() + QStringLiteral("VeltraneSvrZ"));
        EXPECT_EQ(backend.waited, 2500);
    }
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::Ok);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LocalServerRule,
                         ::testing::Values(LocalCase{"127.0.0.1", true}, LocalCase{"本机", true}, LocalCase{"localhost", true},
                                           LocalCase{"LOCALHOST", true}, LocalCase{"LocalHost", true}, LocalCase{" localhost ", true},
                                           LocalCase{"127.0.0.2", false}, LocalCase{"localhost2", false},
                                           LocalCase{"192.168.1.20", false}));

TEST_F(LoginModelTest, ARunningLocalServerIsNotStartedAgain) {
    placeServerProgram(QStringLiteral("VeltraneSvrZ"));
    backend.serverRunning = true;
    model.address = QStringLiteral("localhost");
    model.Login();
    EXPECT_TRUE(backend.started.isEmpty());
}

// AppPath() becomes <dir>/bin, which holds no program, so the search moves on to ../Server and
// finds <dir>/Server/VeltraneSvrZ. The model was built before the path changed, so it has to read
// the path at login time.
TEST_F(LoginModelTest, TheServerFolderBesideTheProgramFolderIsTheSecondPlace) {
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    SetAppPath(dir.filePath(QStringLiteral("bin")));
    placeServerProgram(QStringLiteral("Server/VeltraneSvrZ"));
    model.address = QStringLiteral("127.0.0.1");
    model.Login();
    ASSERT_EQ(backend.started.size(), 1);
    EXPECT_EQ(backend.started[0], QDir::cleanPath(dir.filePath(QStringLiteral("Server/VeltraneSvrZ"))));
}

TEST_F(LoginModelTest, MissingServerProgramWarnsAndEndsTheAttemptUncounted) {
    model.address = QStringLiteral("localhost");
    // SilentAbort rather than Error: the box has already told the user, and the attempt stays out
    // of FailCount.
    EXPECT_THROW(model.Login(), SilentAbort);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The warning names the second place searched, resolved from the program folder: for /tmp/x it
    // is /tmp/Server/VeltraneSvrZ.
    const QString expected = U("服务器程序") + QDir::cleanPath(dir.path() + QStringLiteral("/../Server/VeltraneSvrZ")) + U("不存在！");
    EXPECT_EQ(boxes.last().text, expected);
    EXPECT_TRUE(backend.targets.isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_EQ(model.FailCount, 0);
    EXPECT_EQ(backend.busyDepth, 0);
}

TEST(LoginRules, ServerUrlAndTimeOut) {
    EXPECT_EQ(TFrmLoginModel::ServerUrl(QStringLiteral("srv.example"), QStringLiteral(" 10001 ")),
              QStringLiteral("Http://SRV.EXAMPLE:10001"));
    EXPECT_EQ(TFrmLoginModel::ServerUrl(QStringLiteral("http://srv"), QStringLiteral("8080")), QStringLiteral("HTTP://SRV:8080"));
    EXPECT_EQ(TFrmLoginModel::ServerUrl(QStringLiteral("Http://srv"), QStringLiteral("8080")), QStringLiteral("HTTP://SRV:8080"));
    EXPECT_EQ(TFrmLoginModel::ServerUrl(U("本机"), QStringLiteral("10001")), QStringLiteral("Http://127.0.0.1:10001"));
    EXPECT_EQ(TFrmLoginModel::ChannelTimeout(QStringLiteral("10")), 30000);
    EXPECT_EQ(TFrmLoginModel::ChannelTimeout(QStringLiteral("120")), 120000);
    EXPECT_THROW(TFrmLoginModel::ChannelTimeout(QStringLiteral("abc")), ConvertError);
    EXPECT_EQ(TFrmLoginModel::ResolveServerHost(U(" 本机 ")), QStringLiteral("127.0.0.1"));
}

// A non-empty second argument replaces the first, but an empty first argument gives no user id
// even when a second one follows.
TEST(StartUpRules, CommandLinePresetsTheUserId) {
    EXPECT_EQ(ClientAppContext::PresetUserId({QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(ClientAppContext::PresetUserId({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("b"));
    EXPECT_EQ(ClientAppContext::PresetUserId({QStringLiteral("a"), QString()}), QStringLiteral("a"));
    EXPECT_EQ(ClientAppContext::PresetUserId({QString(), QStringLiteral("b")}), QString());
    EXPECT_EQ(ClientAppContext::PresetUserId({}), QString());
}

TEST_F(LoginModelTest, ExitLetsTheWindowClose) {
    model.Exit();
    EXPECT_TRUE(model.CanClose);
    EXPECT_EQ(model.modalResult, TFrmLoginModel::ModalResult::Cancel);
    EXPECT_EQ(model.Caption(), U("登录 192.168.1.20"));
}

}  // namespace
