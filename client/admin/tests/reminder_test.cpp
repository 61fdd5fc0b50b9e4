// The message reminder: its poll on the demo database (the flow rows waiting for the user), the
// interval, the project rule of the double click and the kind table.
#include "admin_support.h"
#include "reminder/selproj_window.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QTimer>

#include "veltrane/core/helpers/sqltext.h"

using namespace veltrane;
using namespace veltrane::admin;

namespace {

// The hooks write into the lists instead of touching a real client, so a test reads back what a
// double click or poll asked for. sessionSets takes both the "field=value" entries and the
// warnings, so a check that it is empty or equal to a list also rules out a warning.
struct ReminderTest : ::testing::Test, test::AdminFixture {
    QStringList ran, sessionSets, menuClicks;
    QStringList enabled;
    ReminderHooks hooks() {
        ReminderHooks h;
        h.setSession = [this](const QString& f, const QString& v) { sessionSets << f + QLatin1Char('=') + v; };
        h.actionEnabled = [this](const QString& a) { return enabled.contains(a); };
        h.runAction = [this](const QString& a) { ran << a; };
        // The return value stands for the number of items clicked: 1 for menu "NHT", 0 for the
        // rest. A click on "NProjSet" is therefore recorded but reports that nothing opened.
        h.clickMenuItems = [this](const QString& menu, const QString& caption) {
            menuClicks << menu + QLatin1Char('/') + caption;
            return menu == QLatin1String("NHT") ? 1 : 0;
        };
        h.warn = [this](const QString& t) { sessionSets << QStringLiteral("WARN ") + t; };
        h.ask = [](const QString&) { return true; };
        // Writes straight to the fixture's session, so the next double click already sees the
        // entered project as the current one.
        h.enterProject = [this](const QString& com, const QString& proj) {
            session.Record().ComID = com;
            session.Record().ProjID = proj;
        };
        return h;
    }
    // A message row of that kind, project and bill, as the poll gives it.
    void message(TFrmSelProj& r, const QString& sType, const QString& proj, const QString& key = QStringLiteral("K1")) {
        // The row is made of literals and needs no table. QuotedStr keeps a quote inside a value
        // from ending the SQL string, which the key KEY'1 and the kind 未知'类型 rely on.
        calls.openSql(r.MsgInfo, QStringLiteral("select 1 as AID, 'x' as ProjName, ") + core::QuotedStr(sType) +
                                     QStringLiteral(" as sType, ") + core::QuotedStr(proj) + QStringLiteral(" as ProjID, '01' as ComID, ") +
                                     core::QuotedStr(key) + QStringLiteral(" as BillMachID"));
    }
};

TEST_F(ReminderTest, PollListsWhatWaitsForTheUser) {
    session.Record().UserID = QStringLiteral("zhangsan");
    session.Record().UserName = QStringLiteral("张三");
    TFrmSelProj r(env.context);
    EXPECT_EQ(r.PollSql(), QStringLiteral("exec GetMsgInfo '01','01001G','zhangsan','',25,1 "));
    ASSERT_TRUE(r.Timer1Timer());
    // Stops the test here on a wrong count, because the field checks below need a current row.
    ASSERT_EQ(r.MsgInfo.recordCount(), 1) << "the demo bill waits for the countersign of 张三";
    EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("BillMachID")).asString(), QStringLiteral("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}"));
    EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("示例入库单"));
    EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("ProjName")).asString(), QStringLiteral("示范大厦工程"));
    EXPECT_EQ(r.Size, QSize(420, 450));
    // the server names the user by the stored name, matched as a whole item ("张" is nobody's)
    server.exec(QStringLiteral("update sys001 set UserName='张' where UserID='zhangsan'"));
    r.Timer1Timer();
    EXPECT_EQ(r.MsgInfo.recordCount(), 0);
    // With the name back, the zero rows of the next poll come from the project alone, and the last
    // poll can find the bill again.
    server.exec(QStringLiteral("update sys001 set UserName='张三' where UserID='zhangsan'"));
    // another project shows nothing
    session.Record().ProjID = QStringLiteral("01002G");
    r.Timer1Timer();
    EXPECT_EQ(r.MsgInfo.recordCount(), 0);
    // "当前项目" off: an empty project argument, every project
    r.CurrentProject = false;
    // The count text goes into the fifth argument, so 25 becomes 40 in the next statement.
    r.CountText = QStringLiteral("40");
    EXPECT_EQ(r.PollSql(), QStringLiteral("exec GetMsgInfo '01','','zhangsan','',40,1 "));
    r.Timer1Timer();
    EXPECT_EQ(r.MsgInfo.recordCount(), 1);
}

TEST_F(ReminderTest, PollsWithTheSessionAndTheServerOfItsContext) {
    // a session record and a server of its own, not the running client's
    core::SessionStore sessions;
    // This local name hides the fixture's session, which is why the last check has to write
    // this->session.
    core::TGVar& session = sessions.Record();
    session.UserID = QStringLiteral("zhangsan");
    session.UserName = QStringLiteral("张三");
    session.UserComID = session.ComID = QStringLiteral("01");
    session.ProjID = QStringLiteral("01001G");
    framework::test::ServerDouble own(server);
    // Both doubles reach the same demo database, so the bill is found, but each keeps its own list
    // of opens. That shows which one the poll went through.
    own.connection = [this](const QString&) -> dataset::RemoteServer* { return &server; };
    TFrmSelProj r(framework::ModuleContext(sessions, own));
    const QString poll = QStringLiteral("exec GetMsgInfo '01','01001G','zhangsan','',25,1 ");
    EXPECT_EQ(r.PollSql(), poll);
    ASSERT_TRUE(r.Timer1Timer());
    EXPECT_EQ(r.MsgInfo.recordCount(), 1) << "the demo bill waits for the countersign of 张三";
    EXPECT_EQ(own.opens, QStringList{poll});
    EXPECT_TRUE(calls.opens.isEmpty());
    EXPECT_EQ(this->session.Value().UserID, QStringLiteral("Admin"));  // the fixture's own session is untouched
}

TEST_F(ReminderTest, NoPollWithoutUserOrProject) {
    TFrmSelProj r(env.context);
    session.Record().ProjID.clear();
    EXPECT_FALSE(r.Timer1Timer());
    // Puts the project back, so the second refusal is due to the empty user and not to the project
    // cleared before.
    resetSession();
    session.Record().UserID.clear();
    EXPECT_FALSE(r.Timer1Timer());
    // A refused poll returns before the dataset is opened, so it is inactive and not merely empty.
    EXPECT_FALSE(r.MsgInfo.active());
}

TEST_F(ReminderTest, IntervalAndSize) {
    TFrmSelProj r(env.context);
    EXPECT_EQ(r.TimerInterval, 10000);
    // The text is taken as minutes and the interval is in milliseconds: "1" gives 1 * 60 * 1000 =
    // 60000. Text that is no number, like the "x" below, keeps the last interval.
    r.Edit2Change(QStringLiteral("1"));
    EXPECT_EQ(r.TimerInterval, 60000);
    r.Edit2Change(QStringLiteral("x"));
    EXPECT_EQ(r.TimerInterval, 60000);
    r.CheckBox2Click(true);
    EXPECT_FALSE(r.TimerEnabled);
    r.CheckBox2Click(false);
    r.BitBtn3Click();
    EXPECT_FALSE(r.TimerEnabled);
    EXPECT_EQ(r.Size, QSize(60, 60));
    // The double click enlarges the shrunken form to 210 by 360, not to the 420 by 450 seen after
    // a poll that found a row.
    r.FormDblClick();
    EXPECT_EQ(r.Size, QSize(210, 360));
}

TEST_F(ReminderTest, OnlyTheCurrentConstructionProject) {
    // A message opens when its project code begins with the current one: 01001G001P belongs to
    // 01001G, but not the other way round. An empty current project matches nothing, although
    // every string begins with the empty one.
    struct Case {
        const char *current, *message;
        bool opens;
    } cases[] = {{"01001G", "01001G", true},
                 {"01001G", "01001G001P", true},
                 {"01001G", "01002G", false},
                 {"01001G001P", "01001G", false},
                 {"", "", false},
                 {"01001G", "01001", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TFrmSelProj::InCurrentProject(QString::fromLatin1(c.current), QString::fromLatin1(c.message)), c.opens)
            << c.current << " " << c.message;
}

TEST_F(ReminderTest, EachKindSetsItsFieldAndRunsItsEnabledAction) {
    TFrmSelProj r(env.context);
    r.Hooks = hooks();
    // Enables every action of the table, so no kind is held back by a missing right.
    for (const MessageKind& k : MessageKinds()) enabled << k.action;
    int kinds = 0;
    for (const MessageKind& k : MessageKinds()) {
        for (const QString& sType : k.kinds) {
            ++kinds;
            ran.clear();
            sessionSets.clear();
            menuClicks.clear();
            // The project lies below the session's 01001G and so passes the project rule. The
            // quote in the key must arrive unchanged in the pending field.
            message(r, sType, QStringLiteral("01001G001P"), QStringLiteral("KEY'1"));
            r.DBGrid1DblClick();
            if (!k.pendingField.isEmpty())
                EXPECT_TRUE(sessionSets.contains(k.pendingField + QStringLiteral("=KEY'1"))) << sType.toStdString();
            if (!k.action.isEmpty()) EXPECT_EQ(ran, QStringList{k.action}) << sType.toStdString();
            if (!k.menu.isEmpty()) EXPECT_TRUE(menuClicks.contains(k.menu + QLatin1Char('/') + sType));
            // The "NProjSet" items are tried for every kind, also when an action has already run.
            EXPECT_TRUE(menuClicks.contains(QStringLiteral("NProjSet/") + sType));
        }
    }
    // Counts the kind texts, not the table entries, since one entry can list several. A kind added
    // to the table changes this number.
    EXPECT_EQ(kinds, 42);
    // the labour work bill also sets the cost kind and type code
    message(r, QStringLiteral("班组工程收方"), QStringLiteral("01001G"));
    sessionSets.clear();
    r.DBGrid1DblClick();
    EXPECT_EQ(sessionSets,
              (QStringList{QStringLiteral("PendingLabourBillID=K1"), QStringLiteral("CostKind=人工"), QStringLiteral("TypeCode=1")}));
}

TEST_F(ReminderTest, DisabledActionsAndOtherProjectsOpenNothing) {
    TFrmSelProj r(env.context);
    r.Hooks = hooks();
    message(r, QStringLiteral("材料入库"), QStringLiteral("01001G"));
    EXPECT_FALSE(r.DBGrid1DblClick());
    EXPECT_TRUE(ran.isEmpty());
    enabled << QStringLiteral("actMaterialIn");
    // Drops whatever the refused double click above recorded, so the emptiness check below speaks
    // only for the row of the other project.
    sessionSets.clear();
    message(r, QStringLiteral("材料入库"), QStringLiteral("01002G"));
    EXPECT_FALSE(r.DBGrid1DblClick());
    // The project is tested before anything is set: a foreign row leaves no pending field behind.
    EXPECT_TRUE(sessionSets.isEmpty());
    message(r, QStringLiteral("材料入库"), QStringLiteral("01001G"));
    EXPECT_TRUE(r.DBGrid1DblClick());
    EXPECT_EQ(ran, QStringList{QStringLiteral("actMaterialIn")});
    // an unknown kind: only the items of "成本预算"
    menuClicks.clear();
    message(r, QStringLiteral("未知'类型"), QStringLiteral("01001G"));
    EXPECT_FALSE(r.DBGrid1DblClick());
    EXPECT_EQ(menuClicks, QStringList{QStringLiteral("NProjSet/未知'类型")});
}

TEST_F(ReminderTest, EnterProjectThenOpen) {
    TFrmSelProj r(env.context);
    r.Hooks = hooks();
    enabled << QStringLiteral("actMaterialIn");
    message(r, QStringLiteral("材料入库"), QStringLiteral("01002G"));
    EXPECT_TRUE(r.BitBtn4Click());
    EXPECT_EQ(session.Record().ProjID, QStringLiteral("01002G"));
    // The same row is now accepted, because the session's project has become 01002G.
    EXPECT_TRUE(r.DBGrid1DblClick());
}

TEST_F(ReminderTest, WindowFromTheRegistryPollsAndShrinks) {
    session.Record().UserName = QStringLiteral("系统管理员");
    std::unique_ptr<QWidget> w(core::CreateWindowOfClass(QStringLiteral("TFrmSelProj")));
    auto* reminder = qobject_cast<SelProjWindow*>(w.get());
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->Timer()->interval(), 10000);
    EXPECT_TRUE(reminder->Timer()->isActive());
    // The call by name succeeds only while Timer1Timer is known to Qt's meta-object system. It
    // also spares the test the ten-second wait.
    ASSERT_TRUE(QMetaObject::invokeMethod(reminder, "Timer1Timer"));
    EXPECT_TRUE(reminder->Rules().MsgInfo.active());
    reminder->findChild<QSpinBox*>(QStringLiteral("Edit2"))->setValue(1);
    EXPECT_EQ(reminder->Timer()->interval(), 60000);
    reminder->show();
    // Closing only shrinks the window. It stays visible, as the checks below require.
    reminder->close();
    EXPECT_EQ(reminder->size(), QSize(60, 60));
    EXPECT_TRUE(reminder->isVisible());
}

}  // namespace

namespace {

TEST_F(ReminderTest, FailedPollWarnsOnceUntilAPollSucceeds) {
    TFrmSelProj r(env.context);
    r.Hooks = hooks();
    const auto open = calls.open;
    calls.open = [](dataset::ClientDataSet&, const QString&, framework::OpenMode) {
        throw std::runtime_error("网络忙或掉线,无法连接服务器，请稍候再试!");
    };
    // True means the poll was tried, not that it succeeded: the exception is caught inside and
    // passed to the warn hook.
    EXPECT_TRUE(r.Timer1Timer());
    EXPECT_TRUE(r.Timer1Timer());
    EXPECT_EQ(sessionSets, QStringList{QStringLiteral("WARN 网络忙或掉线,无法连接服务器，请稍候再试!")});
    calls.open = open;
    // A successful poll arms the warning again, so the failure after it adds the second entry.
    EXPECT_TRUE(r.Timer1Timer());
    calls.open = [](dataset::ClientDataSet&, const QString&, framework::OpenMode) { throw std::runtime_error("x"); };
    r.Timer1Timer();
    EXPECT_EQ(sessionSets.size(), 2);
    calls.open = open;
}

}  // namespace
