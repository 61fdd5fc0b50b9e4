// The user administration against the real stand-in server: an administrator creates a user with a
// group and a project and the server recomputes the user's rights; the user logs in and changes the
// password; the connection list shows the session.

#include "admin_e2e_support.h"
#include "users/conntlist.h"
#include "users/password.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"

#include <QLineEdit>
#include <QListWidget>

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

TEST(UsersE2E, AnAdministratorCreatesAUserWhoLogsInAndChangesThePassword) {
    {
        Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(c.loggedIn);
        TfrmSysUserRole& w = c.open<TfrmSysUserRole>("TfrmSysUserRole", QStringLiteral("系统用户"), QStringLiteral("99"));
        c.click("BtnInsert");
        w.CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("wangwu"));
        w.CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("王五"));
        w.CdsMaster.fieldByName(QStringLiteral("sPassword")).setAsString(QStringLiteral("Abc123"));
        w.CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("01"));
        c.click("BtnApply");
        ASSERT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QStringLiteral("wangwu")));
        // the group "项目人员" on the first page
        w.BuildGroupTree();
        const int group = indexOfCode(w.GroupTree[0].children, QStringLiteral("001"));
        ASSERT_GE(group, 0);
        w.dxTreeListRoleClick(0, group);
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys030 where UserID='57414E475755' and RoleID='001'")), 1);
        // the server recomputed the user's rights from the group
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from sys004 where UserID='57414E475755' and ObjectID='P0101001' and cansee='1'")), 1);
        // the project 01001G on the second page
        ASSERT_TRUE(w.PageControl2Changing());
        w.PageControl2Change(1);
        const int company = indexOfCode(w.ProjectTree, QStringLiteral("01"));
        ASSERT_GE(company, 0);
        const int project = indexOfCode(w.ProjectTree[company].children, QStringLiteral("01001G"));
        ASSERT_GE(project, 0);
        w.dxTreeListProjClick(company, project);
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from sys020 where UserID='57414E475755' and ProjID='01001G'")), 1);
        // no packet holds the stored form
        EXPECT_FALSE(c.value(QStringLiteral("select count(*) from sys001 where sPassword like 'pbkdf2%'")).toInt() > 0);
    }
    {
        Client u(QStringLiteral("wangwu"), QStringLiteral("ABC123"));  // any letter case
        ASSERT_TRUE(u.loggedIn);
        ChangePwdDialog d;
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(d.Box(QStringLiteral("edtTel"))->text(), QString());
        d.Box(QStringLiteral("Edit1"))->setText(QStringLiteral("abc123"));
        d.Box(QStringLiteral("Edit2"))->setText(QStringLiteral("newpw1"));
        d.Box(QStringLiteral("Password"))->setText(QStringLiteral("newpw1"));
        d.Box(QStringLiteral("edtTel"))->setText(QStringLiteral("139'--1"));
        d.Confirm();
        EXPECT_EQ(u.lastText(), QStringLiteral("密码修改成功!"));
        EXPECT_EQ(u.value(QStringLiteral("select tel from sys001 where UserID='wangwu'")), QStringLiteral("139'--1"));
    }
    bool oldAccepted = false;
    try {
        Client old(QStringLiteral("wangwu"), QStringLiteral("abc123"));
        oldAccepted = old.loggedIn;
    } catch (const std::exception&) {
        oldAccepted = false;  // the server's refusal
    }
    EXPECT_FALSE(oldAccepted);
    Client fresh(QStringLiteral("wangwu"), QStringLiteral("newpw1"));
    EXPECT_TRUE(fresh.loggedIn);
}

TEST(UsersE2E, TheConnectionListShowsTheSession) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ConntListDialog d;
    d.show();
    QApplication::processEvents();
    ASSERT_GE(d.List()->count(), 1);
    bool admin = false;
    for (int i = 0; i < d.List()->count(); ++i) {
        const QString line = d.List()->item(i)->text();
        if (line.contains(QStringLiteral("用户 Admin"))) {
            admin = true;
            EXPECT_TRUE(MachineOfLine(line).has_value()) << line.toStdString();
        }
    }
    EXPECT_TRUE(admin);
}

}  // namespace
