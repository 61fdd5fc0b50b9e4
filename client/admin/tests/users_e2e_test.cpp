// The user administration against the real stand-in server: an administrator creates a user with a
// group and a project and the server recomputes the user's rights; the user logs in and changes the
// password; the connection list shows the session.

#include "admin_e2e_support.h"
#include "dictionary/sysbaseinfo.h"
#include "groups/sysempwr.h"
#include "numbering/sysserial.h"
#include "rights/qxcx.h"
#include "rights/sysempwrex.h"
#include "sysobjects/sysobject.h"
#include "admin_forms.h"
#include "veltrane/sheet/template_file.h"
#include "users/conntlist.h"
#include "users/password.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"
#include "veltrane/core/session/rights.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {

int indexOfCode(const std::vector<CheckNode>& nodes, const QString& code) {
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
        if (nodes[i].code == code) return i;
    return -1;
}

// The check pages of the users and rights windows as the user works them: a tab clicked, a tree
// item ticked with the space key.
struct CheckPagesUi {
    QTabBar* tabs = nullptr;
    QTreeWidget* tree = nullptr;
    explicit CheckPagesUi(QWidget* window)
        : tabs(window->findChild<QTabBar*>(QStringLiteral("PageControl2"))),
          tree(window->findChild<QTreeWidget*>(QStringLiteral("dxTreeList"))) {}
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    void page(int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        settle();
    }
    // Ticks the item of a top node (child -1) or of one of its children.
    void tick(int top, int child) {
        QTreeWidgetItem* item = tree->topLevelItem(top);
        ASSERT_NE(item, nullptr);
        if (child >= 0) item = item->child(child);
        ASSERT_NE(item, nullptr);
        tree->setFocus();
        tree->setCurrentItem(item);
        QTest::keyClick(tree, Qt::Key_Space);
        settle();
    }
};

// The rights of a user per object as the ten rights read in a row ("1111101011"), in object order.
QStringList rightsRows(Client& c, const char* storedId) {
    QStringList out;
    for (const char* object : {"P0103001", "P0103002"})
        out << c.value(
            QStringLiteral("select RoleID+':'+cansee+canadd+candel+canedit+canquery+cancopy+canaudit+canreaudit+canexport+canprint "
                           "from sys004 where UserID='") +
            QString::fromLatin1(storedId) + QStringLiteral("' and ObjectID='") + QString::fromLatin1(object) + QLatin1Char('\''));
    out << c.value(QStringLiteral("select count(*) from sys004 where UserID='") + QString::fromLatin1(storedId) + QLatin1Char('\''));
    return out;
}

// Memberships ticked on the groups page reach the server when the page is left, and the server
// then recomputes the user's rights exactly as after the save.
TEST(UsersE2E, MembershipsSentByLeavingThePageRecomputeTheRightsAsTheSaveDoes) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    core::RemoteExecSql(
        QStringLiteral("delete from sys001 where UserID in ('pgx', 'pgy')\r\n"
                       "delete from Sys030 where UserID in ('504758', '504759')\r\n"
                       "delete from sys004 where UserID in ('504758', '504759')\r\n"
                       "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID, Valide) values "
                       "('01', 'pgx', '页签甲', 77, 1, 1, '504758', 0), ('01', 'pgy', '页签乙', 77, 1, 1, '504759', 0)"));
    TfrmSysUserRole& w = c.open<TfrmSysUserRole>("TfrmSysUserRole", QStringLiteral("系统用户"), QStringLiteral("99"));
    CheckPagesUi ui(c.window);
    ASSERT_NE(ui.tabs, nullptr);
    ASSERT_NE(ui.tree, nullptr);
    // "pgx": the group "材料人员" ticked, then the page "项目权限" chosen
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("pgx")));
    ui.settle();
    const int group = indexOfCode(w.GroupTree[0].children, QStringLiteral("003"));
    ASSERT_EQ(group, 2);  // after 001 and 002
    ui.tick(0, group);
    ASSERT_EQ(w.SysUserRole.changeCount(), 1);
    ui.page(1);
    EXPECT_EQ(w.ActivePage, 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys030 where UserID='504758' and RoleID='003'")), 1);
    const QStringList expected{QStringLiteral("003:1111101011"), QStringLiteral("003:1111100011"),
                               QStringLiteral("34")};  // the 34 objects of group 003
    EXPECT_EQ(rightsRows(c, "504758"), expected);
    // "pgy": the same group, then the save
    ui.page(0);
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("pgy")));
    ui.settle();
    ui.tick(0, group);
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(rightsRows(c, "504759"), expected);
}

// The logged-in user's own rights rows sent by leaving the page drop the session's rights cache,
// so that the next window reads the new rights, as after the save.
TEST(UsersE2E, TheOwnRightsSentByLeavingThePageAreReadAgain) {
    {
        Client a(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(a.loggedIn);
        core::RemoteExecSql(QStringLiteral("delete from sys004 where UserID='475341444D494E' and ObjectID='P0104001'"));
    }
    Client c(QStringLiteral("gsadmin"), QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    EXPECT_FALSE(core::GetUserObjectRights(QStringLiteral("机械租赁单")).CanPrint);
    TFrmSysEmpwrEx& w = c.open<TFrmSysEmpwrEx>("TFrmSysEmpwrEx", QStringLiteral("权限查看"), QStringLiteral("99"));
    CheckPagesUi ui(c.window);
    ASSERT_NE(ui.tabs, nullptr);
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("gsadmin")));
    ui.settle();
    ui.page(7);  // "机械.临设"
    ASSERT_EQ(w.ActivePage, 7);
    ASSERT_FALSE(w.RightsTree.empty());
    ASSERT_EQ(w.RightsTree[0].code, QStringLiteral("P0104001"));
    ASSERT_TRUE(core::DM_Client().Sys_UserEmpower.active());
    ui.tick(0, 4);  // "打印"
    ui.page(1);     // "工程信息": the row goes to the server
    EXPECT_EQ(w.ActivePage, 1);
    EXPECT_EQ(c.value(QStringLiteral("select cansee+canquery+canprint from sys004 where UserID='475341444D494E' and ObjectID='P0104001'")),
              QStringLiteral("111"));
    EXPECT_FALSE(core::DM_Client().Sys_UserEmpower.active());
    const core::TUserRights rights = core::GetUserObjectRights(QStringLiteral("机械租赁单"));
    EXPECT_TRUE(rights.CanPrint);
    EXPECT_TRUE(rights.CanSee);
    EXPECT_FALSE(rights.CanAdd);
}

TEST(UsersE2E, AnAdministratorCreatesAUserWhoLogsInAndChangesThePassword) {
    {
        Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(c.loggedIn);
        TfrmSysUserRole& w = c.open<TfrmSysUserRole>("TfrmSysUserRole", QStringLiteral("系统用户"), QStringLiteral("99"));
        c.click("BtnInsert");
        w.CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("sunqi"));
        w.CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("孙七"));
        w.CdsMaster.fieldByName(QStringLiteral("sPassword")).setAsString(QStringLiteral("Abc123"));
        w.CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("01"));
        c.click("BtnApply");
        ASSERT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("sunqi")));
        // the group "项目人员" on the first page
        w.BuildGroupTree();
        const int group = indexOfCode(w.GroupTree[0].children, QStringLiteral("001"));
        ASSERT_EQ(group, 0);
        w.dxTreeListRoleClick(0, group);
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys030 where UserID='53554E5149' and RoleID='001'")), 1);
        // the server recomputed the user's rights from the group
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from sys004 where UserID='53554E5149' and ObjectID='P0101001' and cansee='1'")),
                  1);
        // the project 01001G on the second page
        ASSERT_TRUE(w.PageControl2Changing());
        w.PageControl2Change(1);
        const int company = indexOfCode(w.ProjectTree, QStringLiteral("01"));
        ASSERT_EQ(company, 2);  // after 02 and 0101C: by ComID from the last
        const int project = indexOfCode(w.ProjectTree[company].children, QStringLiteral("01001G"));
        ASSERT_EQ(project, 1);  // after 滨河花园住宅工程: by name
        w.dxTreeListProjClick(company, project);
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from sys020 where UserID='53554E5149' and ProjID='01001G'")), 1);
        // no packet holds the stored form
        EXPECT_FALSE(c.value(QStringLiteral("select count(*) from sys001 where sPassword like 'pbkdf2%'")).toInt() > 0);
    }
    {
        Client u(QStringLiteral("sunqi"), QStringLiteral("ABC123"));  // any letter case
        ASSERT_TRUE(u.loggedIn);
        ChangePwdDialog d(u.env());
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(d.Box(QStringLiteral("edtTel"))->text(), QString());
        d.Box(QStringLiteral("Edit1"))->setText(QStringLiteral("abc123"));
        d.Box(QStringLiteral("Edit2"))->setText(QStringLiteral("newpw1"));
        d.Box(QStringLiteral("Password"))->setText(QStringLiteral("newpw1"));
        d.Box(QStringLiteral("edtTel"))->setText(QStringLiteral("139'--1"));
        d.Confirm();
        EXPECT_EQ(u.lastText(), QStringLiteral("密码修改成功!"));
        EXPECT_EQ(u.value(QStringLiteral("select tel from sys001 where UserID='sunqi'")), QStringLiteral("139'--1"));
    }
    bool oldAccepted = false;
    try {
        Client old(QStringLiteral("sunqi"), QStringLiteral("abc123"));
        oldAccepted = old.loggedIn;
    } catch (const std::exception&) {
        oldAccepted = false;  // the server's refusal
    }
    EXPECT_FALSE(oldAccepted);
    Client fresh(QStringLiteral("sunqi"), QStringLiteral("newpw1"));
    EXPECT_TRUE(fresh.loggedIn);
}

// The company administrator (level 88, data level 9) holds the users window's right: the server
// takes the users it saves within its levels, and the window refuses a higher level first.
TEST(UsersE2E, ACompanyAdministratorKeepsUsersWithinTheOwnLevels) {
    Client c(QStringLiteral("gsadmin"), QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    TfrmSysUserRole& w = c.open<TfrmSysUserRole>("TfrmSysUserRole", QStringLiteral("系统用户"), QStringLiteral("99"));
    c.click("BtnInsert");
    w.CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("zhouba"));
    w.CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("周八"));
    w.CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("01"));
    w.CdsMaster.fieldByName(QStringLiteral("UserLevel")).setAsInteger(99);
    EXPECT_ANY_THROW(w.CdsMaster.post());
    EXPECT_EQ(c.lastText(), QStringLiteral("您无权授予这么高的数据访问等级!请检查！"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("UserLevel")).asInteger(), 88);
    w.CdsMaster.fieldByName(QStringLiteral("UserLevel")).setAsInteger(77);
    w.CdsMaster.fieldByName(QStringLiteral("DataLevel")).setAsInteger(9);
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(c.value(QStringLiteral("select AutoID from sys001 where UserID='zhouba'")), QStringLiteral("5A484F554241"));
    // a data level above the own, written past the window, is refused by the server
    EXPECT_ANY_THROW(core::RemoteExecSql(QStringLiteral("update sys001 set DataLevel=10 where UserID='zhouba'")));
    EXPECT_EQ(c.value(QStringLiteral("select DataLevel from sys001 where UserID='zhouba'")), QStringLiteral("9"));
}

TEST(UsersE2E, TheConnectionListShowsTheSession) {
    // the sessions are the server's, not the database's: the earlier cases' clients would still be
    // listed, so this case starts a server of its own
    server().stop();
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ConntListDialog d(c.env());
    d.show();
    QApplication::processEvents();
    ASSERT_EQ(d.List()->count(), 1);
    const QString line = d.List()->item(0)->text();
    EXPECT_TRUE(line.contains(QStringLiteral("用户 Admin"))) << line.toStdString();
    EXPECT_TRUE(MachineOfLine(line).has_value()) << line.toStdString();
    // "历史": the users of the server through the dialog's own server
    d.HistoryBox()->setChecked(true);
    d.Refresh();
    QStringList users;
    for (int i = 0; i < d.List()->count(); ++i) users << d.List()->item(i)->text();
    EXPECT_TRUE(users.join(QLatin1Char('\n')).contains(QStringLiteral("用户 zhangsan 张三")))
        << users.join(QLatin1Char('\n')).toStdString();
}

TEST(UsersE2E, TheRightsQueryShowsAUsersThreeGroupsOnThreeRows) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    QDir().mkpath(c.dir.path() + QStringLiteral("/FormList"));
    for (const auto& [name, model] : forms::AdminForms()) {
        QString error;
        sheet::writeFileAtomically(c.dir.path() + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error);
    }
    auto* window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmQXCX")));
    ASSERT_NE(window, nullptr);
    c.window = window;
    TFrmQXCX& w = window->FormAs<TFrmQXCX>();
    QStringList rows;
    for (w.CdsMaster.first(); !w.CdsMaster.eof(); w.CdsMaster.next())
        rows << w.CdsMaster.fieldByName(QStringLiteral("UserName")).asString() + QLatin1Char('/') +
                    w.CdsMaster.fieldByName(QStringLiteral("RoleName")).asString();
    // by user id: gsadmin's one group, then zhangsan's three with the name on the first row only
    EXPECT_EQ(rows, (QStringList{QStringLiteral("公司管理员/公司管理人员"), QStringLiteral("张三/项目人员"), QStringLiteral("/材料人员"),
                                 QStringLiteral("/质量安全人员")}));
}

TEST(UsersE2E, TheRightsViewTicksARightThatTheServerKeeps) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    TFrmSysEmpwrEx& w = c.open<TFrmSysEmpwrEx>("TFrmSysEmpwrEx", QStringLiteral("权限查看"), QStringLiteral("99"));
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("zhangsan")));
    w.PageControl2Change(7);  // "机械.临设"
    ASSERT_FALSE(w.RightsTree.empty());
    ASSERT_EQ(w.RightsTree[0].code, QStringLiteral("P0104001"));
    w.dxTreeList1Click(0, 4);  // "打印"
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(
        c.value(QStringLiteral("select cansee+canquery+canprint from sys004 where UserID='5A48414E4753414E' and ObjectID='P0104001'")),
        QStringLiteral("111"));
}

TEST(UsersE2E, DeletingAGroupRemovesItsRightsUsersRightsAndMemberships) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ASSERT_TRUE(core::ApplyUserEmpower(QStringLiteral("01"), QStringLiteral("zhangsan")));
    const QString where = QStringLiteral(" where ComID='01' and RoleID='003'");
    // the group's 34 objects, zhangsan's rights from them and his membership
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from sys004") + where), 34);
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from sys003") + where), 34);
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from Sys030") + where), 1);
    c.boxes.answers.push_back(core::IDNO);  // "是否开始增加数据?"
    TFrmSysRole& w = c.open<TFrmSysRole>("TFrmSysRole", QStringLiteral("系统用户组"), QStringLiteral("99"));
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("roleID"), QStringLiteral("003")));
    c.boxes.answers.push_back(core::IDOK);  // the delete's confirmation
    c.click("BtnDel");
    c.click("BtnApply");
    for (const char* table : {"sys003", "sys004", "Sys030"})
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from ") + QString::fromLatin1(table) + where), 0) << table;
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys030 where ComID='01' and RoleID='001'")), 1);  // zhangsan's other group
}

TEST(UsersE2E, NumberingDictionaryAndSystemObjectsSave) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    {
        TFrmSysSerial& w = c.open<TFrmSysSerial>("TFrmSysSerial", QStringLiteral("系统编号"), QString());
        c.click("BtnInsert");
        w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("e2e序列"));
        c.click("BtnApply");
        EXPECT_EQ(c.value(QStringLiteral("select iStep*10+MLength from Sys006 where sName='e2e序列'")), QStringLiteral("13"));
    }
    {
        TFrmSysBaseInfo& w = c.open<TFrmSysBaseInfo>("TFrmSysBaseInfo", QStringLiteral("数据字典"), QString());
        w.AskText = [](const QString&, const QString&) { return std::optional<QString>(QStringLiteral("e2e类别")); };
        w.N1Click();
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys007 where sType='e2e类别' and sName='请输入'")), 1);
        EXPECT_EQ(w.SelectedType(), QStringLiteral("e2e类别"));
        c.click("BtnInsert");
        w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("第二项"));
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys007 where sType='e2e类别'")), 2);
    }
    {
        TfrmSysObject& w = c.open<TfrmSysObject>("TfrmSysObject", QStringLiteral("系统对象"), QString());
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("objectid"), QStringLiteral("P0110")));
        w.BtnAddchildClick();
        const QString id = w.CdsMaster.fieldByName(QStringLiteral("objectid")).asString();
        w.CdsMaster.edit();
        w.CdsMaster.fieldByName(QStringLiteral("objectname")).setAsString(QStringLiteral("安全检查单"));
        w.CdsMaster.post();
        c.click("BtnApply");
        EXPECT_EQ(c.value(QStringLiteral("select parentid from Sys005 where objectid='") + id + QLatin1Char('\'')),
                  QStringLiteral("P0110"));
    }
}

}  // namespace
