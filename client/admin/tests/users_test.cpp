// The user administration on the demo database: the password digest, the password window's checks,
// connection lines, the users window (posting steps, guards, group and project trees), the
// numbering window and the two dialogs.

#include "admin_support.h"
#include "users/conntlist.h"
#include "users/password.h"
#include "numbering/sysserial.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"

#include <QCryptographicHash>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using dataset::ClientDataSet;
using veltrane::admin::test::AdminFixture;

namespace {

// The digest is the MD5 of the text's GBK bytes in lower-case hex, taken after the Latin letters
// are lowered, so "ABC123" and "abc123" share one value. Blank text is the exception: three spaces
// give an empty string, not the MD5 of three spaces, and the old-password check depends on that
// for users stored without a password.
TEST(PasswordDigest, Cases) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc123"), QStringLiteral("e9a5b934db6905019371cfe0d9a9ede8")},
        {QStringLiteral("ABC123"), QStringLiteral("e9a5b934db6905019371cfe0d9a9ede8")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("123456"), QStringLiteral("e10adc3949ba59abbe56e057f20f883e")},
        // GBK bytes of "密码": c3 dc c2 eb; Chinese letters are not case-folded
        {QStringLiteral("密码"),
         QString::fromLatin1(QCryptographicHash::hash(QByteArray("\xc3\xdc\xc2\xeb"), QCryptographicHash::Md5).toHex())},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(PasswordDigest(text), digest) << text.toStdString();
}

// Check reports a refusal by throwing core::Error and accepts by returning. Each refused row
// breaks just one rule, so the table fixes the text of each refusal but not which one wins when
// several apply. Five characters are refused and six accepted, which puts the limit at six.
TEST(ChangePwd, Checks) {
    // The caller passes in whether the old password matched, so the rules can be tried without a
    // database.
    struct Case {
        bool oldMatches;
        QString fresh, repeat;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {true, QStringLiteral("123456"), QStringLiteral("123456"), nullptr},  // 6 characters, whatever they are
        {true, QStringLiteral("      "), QStringLiteral("      "), nullptr},
        {false, QStringLiteral("qwerty"), QStringLiteral("qwerty"), "密码不正确,请重试!"},
        {true, QStringLiteral("12345"), QStringLiteral("12345"), "密码过短或过于简单,请重试!"},
        {true, QStringLiteral("123456"), QStringLiteral("123457"), "两次输入密码不相同,请重试!"},
    };
    for (const Case& c : cases) {
        try {
            TFrmChangePwd::Check(c.oldMatches, c.fresh, c.repeat);
            EXPECT_EQ(c.error, nullptr) << c.fresh.toStdString();
        } catch (const core::Error& e) {
            // Stops the test when a row meant to be accepted was refused, because there is then no
            // expected text to compare with.
            ASSERT_NE(c.error, nullptr) << c.fresh.toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
    // every value quoted; the old password goes as its digest, letter case ignored
    const QString abc = PasswordDigest(QStringLiteral("abc123"));
    // The text is compared exactly, spaces included. The phone 13'9--1 goes out as 13''9--1: the
    // doubled quote keeps it inside one SQL literal, where the two dashes are plain characters and
    // do not start a comment.
    EXPECT_EQ(
        TFrmChangePwd::UpdateSql(QStringLiteral("zhangsan"), abc, QStringLiteral("13'9--1"), QStringLiteral("7")),
        QStringLiteral("Update Sys001 set sPassWord='") + abc + QStringLiteral("',tel='13''9--1',qq='7'  where   UserID='zhangsan' "));
    EXPECT_EQ(TFrmChangePwd::OldPasswordSql(QStringLiteral("o'neil"), QStringLiteral("ABC123")),
              QStringLiteral("select count(*) from sys001 where UserID='o''neil' and sPassword='") + abc + QLatin1Char('\''));
}

// The old password is compared by the server's verifier: the stored form never reaches the client.
TEST(ChangePwd, TheServerAnswersTheOldPassword) {
    // Runs the text built by OldPasswordSql on the fixture's database, where the case above only
    // compares the wording. A count of 1 means the old password is right, 0 that it is wrong.
    AdminFixture f;
    server::executeSql(*f.server.db,
                       "insert into sys001 (ComID, UserID, UserName, sPassword, AutoID) values ('01', 'blank', 'b', '', '424C414E4B')");
    struct Case {
        const char* user;
        const char* old;
        int count;
    };
    // The user "blank" has an empty stored password. Both "" and "   " digest to an empty string
    // and so match it, while "x" has a real digest and does not.
    const Case cases[] = {{"Admin", "admin888", 1}, {"Admin", "ADMIN888", 1}, {"Admin", "admin889", 0},
                          {"blank", "", 1},         {"blank", "   ", 1},      {"blank", "x", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(f.server.value(TFrmChangePwd::OldPasswordSql(QString::fromLatin1(c.user), QString::fromLatin1(c.old))).toInt(), c.count)
            << c.user << " " << c.old;
}

// The machine code runs from its marker to the board marker, or to "IP" when there is no board, or
// else to the end of the line; the board likewise ends at "IP" or the line's end. Surrounding
// blanks are dropped, and the markers need none around them, as "机器码DISK主板B IP" shows. Without the
// machine marker there is no result at all, whereas a missing board only leaves that part empty.
TEST(ConnectionLines, MachineAndBoard) {
    struct Case {
        const char* line;
        bool found;
        const char* machine;
        const char* board;
    };
    const Case cases[] = {
        {"机器码 DISK-42 主板 BOARD-7 IP 127.0.0.1 用户 gsadmin", true, "DISK-42", "BOARD-7"},
        {"机器码DISK主板B IP", true, "DISK", "B"},
        {"机器码 DISK-42 IP 10.0.0.1", true, "DISK-42", ""},          // no board: the machine ends at IP
        {"机器码 DISK-42 主板 BOARD-7", true, "DISK-42", "BOARD-7"},  // no IP: the line's end
        {"机器码 DISK-42", true, "DISK-42", ""},
        {"用户 zhangsan 127.0.0.1", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto got = MachineOfLine(QString::fromUtf8(c.line));
        ASSERT_EQ(got.has_value(), c.found) << c.line;
        // A line expected to hold no machine code has nothing more to compare, and the empty
        // optional must not be dereferenced.
        if (!got) continue;
        EXPECT_EQ(got->machine, QString::fromUtf8(c.machine)) << c.line;
        EXPECT_EQ(got->board, QString::fromUtf8(c.board)) << c.line;
    }
}

// Opens the users window as an administrator of the highest levels used here, so that the level
// guards let everything through unless a test lowers them. The guards look at the session when an
// edit, post or delete happens, so a test may change the levels while the window is open.
struct UsersFixture : AdminFixture {
    UsersFixture() {
        session.Record().UserProjLevel = 99;  // the administrator's levels
        session.Record().UserDataLevel = 99;
    }
    static void go(TfrmSysUserRole& w, const char* user);
    TfrmSysUserRole& openUsers() {
        TfrmSysUserRole& w = open<TfrmSysUserRole>(QStringLiteral("TfrmSysUserRole"), QStringLiteral("系统用户"), QStringLiteral("99"));
        // Replaces the recomputing of rights with a recorder, so these tests see that it was asked
        // for and for whom, as "01/zhangsan", but not its effect on the rights table. The lambda
        // holds the fixture's address, so the window must not call it after the fixture is gone.
        w.ApplyEmpower = [this](const QString& com, const QString& user) { empowered << com + QLatin1Char('/') + user; };
        return w;
    }
    // Reads the database directly instead of the window's data set, so the answer shows what was
    // really saved. The user name is put into the statement as it is and must not contain a quote.
    QString stored(const char* user, const char* field) {
        return server
            .value(QStringLiteral("select ") + QString::fromLatin1(field) + QStringLiteral(" from sys001 where UserID='") +
                   QString::fromUtf8(user) + QLatin1Char('\''))
            .toString();
    }
    // One entry per request in the order they came, so comparing the whole list also checks how
    // often the rights were recomputed.
    QStringList empowered;
};

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this function: the
// calling test is marked as failed but runs on with the cursor wherever it was.
void UsersFixture::go(TfrmSysUserRole& w, const char* user) {
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QString::fromUtf8(user)));
}

TEST(SysUser, ANewUserIsPostedInTheTenStepsAndSaved) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    EXPECT_EQ(w.CdsMaster.recordCount(), 3);
    f.click(QStringLiteral("BtnInsert"));
    ClientDataSet& ds = w.CdsMaster;
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("wang"));
    // AutoID is the hex of the upper-cased login name's bytes: "wang" becomes WANG, that is 57 41
    // 4E 47. It is filled as soon as the name is set, before any post.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("AutoID")).asString(), QStringLiteral("57414E47"));  // follows the typed name
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral(" lisi "));
    ds.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("李四"));
    ds.fieldByName(QStringLiteral("sPassword")).setAsString(QStringLiteral("ABC123"));
    ds.fieldByName(QStringLiteral("QQ")).setAsString(QStringLiteral("123"));
    // A refused post shows its reason as a message, so the messages are added to the failure
    // before the error goes on and ends the test.
    try {
        ds.post();
    } catch (...) {
        ADD_FAILURE() << f.texts().join(QLatin1Char('|')).toStdString();
        throw;
    }
    // The post trims the blanks typed around the name, and AutoID is that of the trimmed name:
    // LISI is 4C 49 53 49.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("UserID")).asString(), QStringLiteral("lisi"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("sPassword")).asString(), QStringLiteral("e9a5b934db6905019371cfe0d9a9ede8"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("AutoID")).asString(), QStringLiteral("4C495349"));
    // The test never set the fields checked from here on. The post fills in the kind of login
    // check, level 77, the mail address made from the QQ number 123, and the session's own
    // company.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("EmpowerType")).asString(), QStringLiteral("仅密码验证"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("UserLevel")).asInteger(), 77);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("eMail")).asString(), QStringLiteral("123@qq.com"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ComID")).asString(), f.session.Record().ComID);
    // an edit of another field keeps the digest as it is (never digested twice)
    ds.edit();
    ds.fieldByName(QStringLiteral("Tel")).setAsString(QStringLiteral("555"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("sPassword")).asString(), QStringLiteral("e9a5b934db6905019371cfe0d9a9ede8"));
    w.BtnApplyClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(f.stored("lisi", "AutoID"), QStringLiteral("4C495349"));
    // a blank password is stored empty
    UsersFixture::go(w, "lisi");
    ds.edit();
    ds.fieldByName(QStringLiteral("sPassword")).setAsString(QStringLiteral("   "));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("sPassword")).asString(), QString());
}

// The guards sit at two levels: the data set's own edit, post and delete throw after showing their
// text, while the delete button shows a text and simply returns. The levels are changed between
// the steps so that each guard is met by a user who is just too high for it.
TEST(SysUser, RefusalsOfThePostEditAndDelete) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    ClientDataSet& ds = w.CdsMaster;
    // a login name already used
    f.click(QStringLiteral("BtnInsert"));
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("zhangsan"));
    ds.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("x"));
    EXPECT_ANY_THROW(ds.post());
    EXPECT_EQ(f.lastText(), QStringLiteral("用户登陆名重复!请检查！"));
    // The refused row is still being inserted and has to be dropped before the cursor moves to
    // another user.
    ds.cancel();
    // the account admin is never deleted
    UsersFixture::go(w, "Admin");
    w.BtnDelClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("不能删除系统原始管理员账户!"));
    EXPECT_EQ(f.stored("Admin", "UserID"), QStringLiteral("Admin"));
    // a company administrator of level 88 (data level 9)
    f.session.Record().UserProjLevel = 88;
    // The cursor is still on Admin, whose level is above 88, so even starting an edit is refused.
    f.session.Record().UserDataLevel = 9;
    EXPECT_ANY_THROW(ds.edit());
    EXPECT_EQ(f.lastText(), QStringLiteral("不允许修改高等级用户资料!"));
    // At 77 the session is below gsadmin, who has level 88, so the delete is refused by the data
    // set itself.
    f.session.Record().UserProjLevel = 77;
    UsersFixture::go(w, "gsadmin");
    EXPECT_ANY_THROW(ds.deleteRecord());
    EXPECT_EQ(f.lastText(), QStringLiteral("不允许删除高等级用户资料!"));
    f.session.Record().UserProjLevel = 88;
    UsersFixture::go(w, "zhangsan");
    ds.edit();
    ds.fieldByName(QStringLiteral("UserLevel")).setAsInteger(99);
    EXPECT_ANY_THROW(ds.post());
    EXPECT_EQ(f.lastText(), QStringLiteral("您无权授予这么高的数据访问等级!请检查！"));
    // The refused 99 is replaced by the session's own level, 88, the highest it may grant. The row
    // stays in edit, so the user can post again with that value; here it is cancelled.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("UserLevel")).asInteger(), 88);
    ds.cancel();
}

TEST(SysUser, AnAdminAccountKeepsItsNameAsAdmin) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    ClientDataSet& ds = w.CdsMaster;
    UsersFixture::go(w, "Admin");
    ds.edit();
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("ADMIN"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("UserID")).asString(), QStringLiteral("Admin"));
    // a new user typed ADMIN keeps it as typed (the server refuses it to non-administrators)
    f.click(QStringLiteral("BtnInsert"));
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("ADMIN2"));
    ds.fieldByName(QStringLiteral("UserName")).setAsString(QStringLiteral("x"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("UserID")).asString(), QStringLiteral("ADMIN2"));
}

TEST(SysUser, ADisabledUserLeavesTheApprovalStepsAndQueriesQuoteTheirText) {
    UsersFixture f;
    // Gives zhangsan one approval step, without which the count of 0 below would prove nothing.
    server::executeSql(*f.server.db,
                       "insert into FlowStepPerson (MachID, comid, Flowid, stepid, UserID, UserName) values ('u1', '01', 'FW0101', 1, "
                       "'zhangsan', '张三')");
    TfrmSysUserRole& w = f.openUsers();
    UsersFixture::go(w, "zhangsan");
    w.CdsMaster.edit();
    // The flag reads the other way round from its name: true means that the user is disabled.
    w.CdsMaster.fieldByName(QStringLiteral("Valide")).setAsBoolean(true);
    w.CdsMaster.post();
    w.BtnApplyClick();
    // The count is read after both the post and the save, so the test does not say which of the
    // two removes the step.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from FlowStepPerson where UserID='zhangsan'")).toInt(), 0);
    // the query: every typed text quoted
    w.Controls.setText(QStringLiteral("edtQry"), QStringLiteral("o'n"));
    w.Controls.setText(QStringLiteral("EdtComID"), QStringLiteral("01"));  // the company chosen with ".."
    // Only the end of the statement is compared. The company is matched as a prefix, so '01%' also
    // takes in the users of 0101C, and the name typed as o'n is searched as o''n in both the login
    // name and the user name.
    EXPECT_TRUE(w.QuerySql().endsWith(QStringLiteral(" and comid like '01%' and (UserID like 'o''n%' or UserName like 'o''n%')")))
        << w.QuerySql().toStdString();
    w.btnQryExClick();
    // No user has such a name. The result is an empty list instead of an SQL error, which shows
    // that the quote reached the server as text.
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
}

// SendRows raises the text its caller passes in, so the user reads which data was not saved. One
// posted row in a data set without a server is enough to have something pending that cannot be
// sent.
TEST(SysUser, AFailedSendRaisesItsText) {
    ClientDataSet ds;  // no server behind it: the send fails
    ds.setFieldDefs({dataset::FieldDef{QStringLiteral("UserID"), dataset::DataType::String, 40}});
    ds.createDataSet();
    ds.append();
    ds.fieldByName(QStringLiteral("UserID")).setAsString(QStringLiteral("x"));
    ds.post();
    try {
        SendRows(ds, "用户组设置保存失败,请检查!");
        ADD_FAILURE() << "no error";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("用户组设置保存失败,请检查!"));
    }
    ClientDataSet empty;
    // This data set was never even created. The answer false comes before any attempt to send, so
    // the missing server does not matter here.
    EXPECT_FALSE(SendRows(empty, "x"));  // nothing to send
}

TEST(SysUser, TheGroupTreeTicksMembershipsAndTheRootFollows) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    UsersFixture::go(w, "zhangsan");
    w.BuildGroupTree();
    ASSERT_EQ(w.GroupTree.size(), 1u);
    const CheckNode& root = w.GroupTree[0];
    EXPECT_EQ(root.name, QStringLiteral("全部用户组"));
    ASSERT_EQ(root.children.size(), 4u);  // 001 .. 004; zhangsan is in 001, 003, 004
    // The images are 0 for unticked, 1 for ticked and 2 for a parent with only some of its
    // children ticked. The root's value is already "1" in that middle state, so the value alone
    // cannot tell some from all.
    EXPECT_EQ(root.image, 2);
    EXPECT_EQ(root.value, QStringLiteral("1"));
    EXPECT_EQ(root.children[1].image, 0);
    // ticking the last group ticks the root; unticking every one leaves it empty
    w.dxTreeListRoleClick(0, 1);
    // Group 002 was the only one missing, so its tick completes the four and the root goes from 2
    // to 1.
    EXPECT_EQ(w.GroupTree[0].image, 1);
    // A child index of -1 means the top node itself. Clicked while fully ticked, it removes every
    // membership below it.
    w.dxTreeListRoleClick(0, -1);
    EXPECT_EQ(w.GroupTree[0].image, 0);
    EXPECT_EQ(w.SysUserRole.recordCount(), 0);
    w.dxTreeListRoleClick(0, 2);
    w.BtnApplyClick();
    // Memberships are stored under the user's AutoID, the hex of ZHANGSAN, and not under the login
    // name. Only group 003 was ticked again, so the three earlier rows are gone and one is left.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys030 where UserID='5A48414E4753414E'")).toInt(), 1);
    EXPECT_EQ(f.empowered, QStringList{QStringLiteral("01/zhangsan")});
    // a click while a tree is being built counts nothing
    w.Building = true;
    w.dxTreeListRoleClick(0, 0);
    // Group 001 was cleared by the click on the root and stays so, because the click is ignored
    // while the flag is set.
    EXPECT_EQ(w.GroupTree[0].children[0].image, 0);
}

// Leaving the groups page sends the memberships, and the server recomputes the user's rights as
// after the save; a page left with nothing pending recomputes nothing.
TEST(SysUser, LeavingTheGroupsPageSendsMembershipsAndRecomputesTheRights) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    UsersFixture::go(w, "zhangsan");
    w.BuildGroupTree();
    w.dxTreeListRoleClick(0, 1);  // "002"
    // PageControl2Changing both decides whether the page may be left and sends what is pending, so
    // the new row is on the server without a click on save.
    ASSERT_TRUE(w.PageControl2Changing());
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys030 where UserID='5A48414E4753414E' and RoleID='002'")).toInt(), 1);
    EXPECT_EQ(f.empowered, QStringList{QStringLiteral("01/zhangsan")});
    // The first call left nothing pending. The page may still be left, and a second entry in the
    // list would mean that the rights were recomputed for no change.
    ASSERT_TRUE(w.PageControl2Changing());
    EXPECT_EQ(f.empowered, QStringList{QStringLiteral("01/zhangsan")});
}

// A user being added starts with no group and no project ticked: the pages no longer show the user
// selected before, whose rows a click or a save would change.
TEST(SysUser, ANewUserStartsWithoutTheGroupsAndProjectsOfTheUserShownBefore) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        UsersFixture::go(w, "zhangsan");
        w.PageControl2Change(page);
        // zhangsan's three groups, and on the projects page his one project
        EXPECT_EQ(w.SysUserRole.recordCount(), 3);
        // The projects are read only when their page is shown, so on the first round there are
        // none yet.
        EXPECT_EQ(w.SysUserProj.recordCount(), page == 0 ? 0 : 1);
        w.BtnInsertClick();
        ASSERT_EQ(w.CdsMaster.state(), dataset::DataSetState::Insert);
        // Counts every node that is not plainly empty, so a parent with only some children ticked
        // counts as well. It looks at two levels, which is as deep as these trees go.
        auto ticked = [](const std::vector<CheckNode>& nodes) {
            int n = 0;
            for (const CheckNode& top : nodes) {
                n += top.image != 0;
                for (const CheckNode& child : top.children) n += child.image != 0;
            }
            return n;
        };
        if (page == 0) {
            EXPECT_EQ(w.SysUserRole.recordCount(), 0);
            EXPECT_EQ(ticked(w.GroupTree), 0);
        } else {
            EXPECT_EQ(w.SysUserProj.recordCount(), 0);
            EXPECT_EQ(ticked(w.ProjectTree), 0);
        }
        // Ends the insert, so that the next round can select zhangsan again and start from his
        // stored rows.
        w.CdsMaster.cancel();
    }
    // Emptying the pages for the new user must only change what is shown: zhangsan's three
    // memberships are still in the database.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys030 where UserID='5A48414E4753414E'")).toInt(), 3);
}

TEST(SysUser, TheProjectTreeGrantsProjects) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    UsersFixture::go(w, "zhangsan");
    w.PageControl2Change(1);
    // the companies by ComID from the last: 02, 0101C, 01
    ASSERT_EQ(w.ProjectTree.size(), 3u);
    const int company = 2;
    ASSERT_EQ(w.ProjectTree[company].code, QStringLiteral("01"));
    const CheckNode& c = w.ProjectTree[company];
    // its projects by name: 滨河花园住宅工程 (01002G), 示范大厦工程 (01001G)
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[0].code, QStringLiteral("01002G"));
    EXPECT_EQ(c.children[1].code, QStringLiteral("01001G"));
    EXPECT_EQ(c.image, 2);  // 01001G only
    // A click on a partly ticked company ticks all its projects, adding 01002G to the 01001G
    // already granted. Only a fully ticked node is emptied by a click.
    w.dxTreeListProjClick(company, -1);
    EXPECT_EQ(w.ProjectTree[company].image, 1);
    w.BtnApplyClick();
    // One row for each of the two projects: the grant that existed before is kept and not stored
    // twice.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from sys020 where UserID='5A48414E4753414E'")).toInt(),
              static_cast<int>(c.children.size()));
}

TEST(SysUser, PagesRefuseToChangeWithPendingRowsWithoutTheSaveRight) {
    UsersFixture f;
    TfrmSysUserRole& w = f.openUsers();
    UsersFixture::go(w, "zhangsan");
    w.dxTreeListRoleClick(0, 1);
    w.CanSave = false;
    // Without the save right the ticked group can neither be sent nor silently dropped, so the
    // user is kept on the page.
    EXPECT_FALSE(w.PageControl2Changing());
    EXPECT_EQ(f.lastText(), QStringLiteral("请先提交数据!"));
    w.CanSave = true;
    EXPECT_TRUE(w.PageControl2Changing());
    // The refusal left the change pending. Once the right is back the same row is sent, which
    // makes zhangsan's three memberships four.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys030 where UserID='5A48414E4753414E'")).toInt(), 4);
}

TEST(SysUser, TheWindowShowsTheTreesAndWritesMachineCodes) {
    UsersFixture f;
    f.openUsers();
    auto* w = qobject_cast<CheckPagesWindow*>(f.window.data());
    ASSERT_NE(w, nullptr);
    // The widget window and the rules object behind it are separate: the test acts on the widgets
    // and reads the outcome from the rules.
    TfrmSysUserRole& r = w->FormAs<TfrmSysUserRole>();
    auto* password = qobject_cast<QLineEdit*>(w->Widget(QStringLiteral("DBEPassword")));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    UsersFixture::go(r, "zhangsan");
    QApplication::processEvents();
    ASSERT_EQ(w->Tree()->topLevelItemCount(), 1);
    // The image 2 of the rules' tree appears as a partly checked box.
    EXPECT_EQ(w->Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    // a click on a group's check box changes the membership
    w->Tree()->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    EXPECT_EQ(w->Tree()->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(r.SysUserRole.recordCount(), 4);
    // the project page
    w->Pages()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(r.ActivePage, 1);
    EXPECT_EQ(w->Tree()->topLevelItemCount(), 3);  // the three companies
    EXPECT_TRUE(r.WriteMachine(QStringLiteral("DISK"), QStringLiteral("BOARD")));
    // The machine code lands in the Secret field of the selected user, zhangsan. It is only in the
    // window's data set at this point and still has to be saved.
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("Secret")).asString(), QStringLiteral("DISK"));
}

TEST(SysSerial, DuplicatesAndDefaults) {
    AdminFixture f;
    TFrmSysSerial& w = f.open<TFrmSysSerial>(QStringLiteral("TFrmSysSerial"), QStringLiteral("系统编号"), QString());
    ClientDataSet& ds = w.CdsMaster;
    f.click(QStringLiteral("BtnInsert"));
    ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("基础信息"));
    EXPECT_ANY_THROW(ds.post());
    EXPECT_EQ(f.lastText(), QStringLiteral("定义的编号序列重复,请检查!"));
    // The refused post leaves the new row in insert state, so the name can be corrected and posted
    // again without another click on insert.
    ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("新序列"));
    ds.fieldByName(QStringLiteral("iStep")).clear();
    ds.fieldByName(QStringLiteral("MLength")).clear();
    ds.post();
    // An empty step becomes 1 and an empty length 3 during the post, so a series is not saved
    // without them.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("iStep")).asInteger(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("MLength")).asInteger(), 3);
    // editing another field runs no duplicate check; renaming onto another is refused
    ASSERT_TRUE(core::LocateFieldText(ds, QStringLiteral("sName"), QStringLiteral("单位")));
    ds.edit();
    ds.fieldByName(QStringLiteral("CurID")).setAsInteger(9);
    // The row's own name is in the table, so a check on each post would be at risk of finding the
    // row itself. It runs only when the name has changed.
    ds.post();
    ds.edit();
    ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("基础信息"));
    EXPECT_ANY_THROW(ds.post());
    ds.cancel();
}

TEST(ChangePwdDialog, WrongOldPasswordKeepsItOpen) {
    AdminFixture f;
    ChangePwdDialog d(f.env);
    d.show();
    QApplication::processEvents();
    // The user is set after the dialog is shown, so the name has to be read from the session at
    // the time of Confirm.
    f.session.Record().UserID = QStringLiteral("Admin");
    d.Box(QStringLiteral("Edit1"))->setText(QStringLiteral("wrong"));
    d.Box(QStringLiteral("Edit2"))->setText(QStringLiteral("newpass"));
    d.Box(QStringLiteral("Password"))->setText(QStringLiteral("newpass"));
    EXPECT_THROW(d.Confirm(), core::Error);
    // The failed attempt also blocks closing, so the same dialog can be used for the second try
    // with the right password.
    EXPECT_FALSE(d.Rules().FormCloseQuery());
    d.Box(QStringLiteral("Edit1"))->setText(QStringLiteral("ADMIN888"));
    d.Confirm();
    EXPECT_EQ(f.lastText(), QStringLiteral("密码修改成功!"));
    ASSERT_FALSE(f.execs.isEmpty());
    // Only the start of the last statement is compared, because the phone and QQ values follow the
    // password in it.
    EXPECT_TRUE(f.execs.back().startsWith(QStringLiteral("Update Sys001 set sPassWord='") + PasswordDigest(QStringLiteral("newpass"))));
}

TEST(ConntListDialog, ListsAndWrites) {
    AdminFixture f;
    ConntListDialog d(f.env);
    // The dialog's calls to the server are replaced before it is shown, because showing it already
    // fills the list. The text holds one connection per line, separated by CR and LF.
    d.Rules().ConnectList = [] { return QStringLiteral("机器码 A 主板 B IP 1\r\n用户 x"); };
    d.Rules().UserList = [] { return QStringLiteral("机器码 U 主板 V IP  用户 zhangsan"); };
    QStringList written;
    d.Rules().WriteToUser = [&](const MachineCode& m) {
        written << m.machine + QLatin1Char('/') + m.board;
        return true;
    };
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.List()->count(), 2);
    EXPECT_EQ(d.Rules().CountText, QStringLiteral("当前共2个连接"));
    d.List()->setCurrentRow(1);
    // The second line has no machine code, so the write stops with a message. WriteToUser is not
    // reached, which the single entry checked at the end confirms.
    d.Write();
    EXPECT_EQ(f.lastText(), QStringLiteral("没有找到机器码，请检查！"));
    d.HistoryBox()->setChecked(true);  // counts only on the next refresh
    EXPECT_EQ(d.List()->count(), 2);
    d.Refresh();
    ASSERT_EQ(d.List()->count(), 1);
    d.List()->setCurrentRow(0);
    d.Write();
    // The machine and board are parsed from the selected history line: "机器码 U 主板 V IP" gives U/V.
    // The closing message depends on WriteToUser returning true, and it asks the user to save,
    // since writing alone does not.
    EXPECT_EQ(written, QStringList{QStringLiteral("U/V")});
    EXPECT_EQ(f.lastText(), QStringLiteral("机器码已经写入，请提交！"));
}

}  // namespace
