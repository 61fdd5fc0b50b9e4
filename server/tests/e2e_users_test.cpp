// The user administration on the real server: login restrictions by machine, the levels a company
// administrator may grant, the "admin"/"001" logins, long stored ids, renamed logins taking their
// rows along, the own phone written as typed, the rights recompute of a whole company and the
// connection and user lists.

#include "e2e_client.h"
#include "server_process.h"

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/types.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using namespace veltrane::services;
using e2eclient::Client;
using e2eclient::gbk;

namespace {

// One server process serves the whole suite, so rows written by one test are still there for the
// next. Each test uses its own logins where it can, and a test that changes a shared login such as
// gsadmin has to put it back.
class Users : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tests provoke six refused logins on purpose against this one server, far fewer than
        // the 1000 set here.
        server = new testserver::ServerProcess({}, "[Security]\r\nPasswordIterations=2000\r\nLoginFreeFailures=1000\r\n");
    }
    static void TearDownTestSuite() {
        // The suite owns the raw pointer. It is released once after the last test, so clients must
        // not outlive their test.
        delete server;
        server = nullptr;
    }
    static testserver::ServerProcess* server;

    // Opens a fresh session on every call. A login answered with false is turned into an
    // exception, so callers either hold a logged-in client or fail, and EXPECT_THROW can test a
    // refused login directly.
    static std::unique_ptr<Client> as(const char* user, const char* password) {
        auto c = std::make_unique<Client>(server->url());
        if (!c->logIn(user, password)) throw std::runtime_error("login refused");
        return c;
    }
    // Success means only that nothing was thrown. The text is converted to GBK first, so Chinese
    // literals in this UTF-8 source reach the server in the encoding it is sent elsewhere.
    static void exec(Client& c, const char* sql) { c.rsvr()->ExecSQL(gbk(sql), 0); }
    // Any std::exception counts, whatever its reason. That is why several tests follow it with a
    // query showing that no row was stored or changed.
    static bool refused(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    }
    static QString text(Client& c, const char* sql) { return c.lookup(sql).toString(); }
    // Whole numbers of this size are exact in a double, so the tests may compare the result with
    // EXPECT_EQ.
    static double number(Client& c, const char* sql) { return c.lookup(sql).toDouble(); }
    // Opens a provider's rows, changes them and saves; false when the server refused a row.
    static bool apply(Client& c, const char* sql, const std::function<void(dataset::ClientDataSet&)>& change) {
        // The data set is opened inside the try, so a failed open, an exception from the change
        // itself and an error count other than zero from applyUpdates all come out as false.
        try {
            e2eclient::RemoteDataSet set(c, "RSVRService", "DSP_Sys_User", gbk(sql));
            change(set.ds);
            return set.ds.applyUpdates(0) == 0;
        } catch (const std::exception&) {
            return false;
        }
    }
};
testserver::ServerProcess* Users::server = nullptr;

TEST_F(Users, LoginRestrictionsCompareTheReportedMachine) {
    auto admin = as("Admin", "admin888");
    // sPassword holds the digest of "123456", the password used in the loop below. AutoID is the
    // upper-case login in hex: LOCKED gives 4C4F434B4544.
    exec(*admin,
         "insert into sys001 (ComID, UserID, UserName, sPassword, UserLevel, AutoID, DataLevel, AudiLevel) "
         "values ('01', 'locked', '锁定', 'e14fcd72fc01736928c70c08a0328de5', 77, '4C4F434B4544', 1, 1)");
    // kind, secret and secret2 are stored in the user's row; ideSn and bios are what the client
    // reports when logging in.
    struct Case {
        const char* kind;
        const char* secret;
        const char* secret2;
        const char* ideSn;
        const char* bios;
        bool allowed;
    };
    // The first kind checks the password alone. The second compares IdeSN with Secret and ignores
    // the board, so M1/other passes and M2/B1 does not. The third compares BiosInfo with Secret2
    // and ignores the disk. The last needs both, so each half is also tried wrong by itself.
    const Case cases[] = {
        {"仅密码验证", "M1", "B1", "other", "other", true}, {"机器锁定", "M1", "B1", "M1", "other", true},
        {"机器锁定", "M1", "B1", "M2", "B1", false},        {"机器锁定", "", "", "", "", false},  // no machine bound yet
        {"身份锁", "M1", "B1", "other", "B1", true},        {"身份锁", "M1", "B1", "M1", "99", false},
        {"机器和身份锁", "M1", "B1", "M1", "B1", true},     {"机器和身份锁", "M1", "B1", "M1", "B2", false},
        {"机器和身份锁", "M1", "B1", "M9", "B1", false},
    };
    for (const Case& k : cases) {
        // The same row is rewritten for each case, so the login must come after the update. Plain
        // concatenation works because none of the values contains a quote.
        const std::string set = std::string("update sys001 set EmpowerType = '") + k.kind + "', Secret = '" + k.secret + "', Secret2 = '" +
                                k.secret2 + "' where UserID = 'locked'";
        exec(*admin, set.c_str());
        Client c(server->url());
        // Both fields have to be set before logIn, which is why this test builds its Client itself
        // instead of calling as().
        c.info.IdeSN = gbk(k.ideSn);
        c.info.BiosInfo = gbk(k.bios);
        // A refusal may arrive as false or as an exception; both count as not let in.
        bool in = false;
        try {
            in = c.logIn("locked", "123456");
        } catch (const std::exception&) {
            in = false;
        }
        EXPECT_EQ(in, k.allowed) << k.kind << " " << k.ideSn << " " << k.bios;
    }
}

TEST_F(Users, ACompanyAdministratorGrantsNoLevelAboveTheOwn) {
    auto gs = as("gsadmin", "123456");  // project level 88, data level 9, audit level 3
    struct Case {
        const char* levels;  // UserLevel, DataLevel, AudiLevel
        bool allowed;
    };
    // Each of the first three cases exceeds the administrator's 88, 9, 3 in exactly one level: 99,
    // then 10, then 4. The fourth equals all three and must pass, so the limit is inclusive.
    const Case cases[] = {{"99, 9, 3", false}, {"88, 10, 3", false}, {"88, 9, 4", false}, {"88, 9, 3", true}, {"77, 1, 0", true}};
    int n = 0;
    for (const Case& k : cases) {
        const std::string id = "lv" + std::to_string(++n);
        // Builds the stored id from the login: "lv1" becomes "LV1", then 4C5631. The second
        // toUpper is for the hex digits, which toHex writes in lower case.
        const std::string autoId = QByteArray::fromStdString(id).toUpper().toHex().toUpper().toStdString();
        const std::string sql = "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) values ('01', '" +
                                id + "', 'x', " + k.levels + ", '" + autoId + "')";
        EXPECT_EQ(refused([&] { exec(*gs, sql.c_str()); }), !k.allowed) << k.levels;
        const std::string count = "select count(*) from sys001 where UserID = '" + id + "'";
        // Shows that a refused insert left no row behind and an accepted one left exactly one.
        EXPECT_EQ(number(*gs, count.c_str()), k.allowed ? 1.0 : 0.0) << k.levels;
    }
    // Raising a level: by statement and by change packet, nothing changes.
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set UserLevel = 99 where UserID = 'zhangsan'"); }));
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set DataLevel = 10 where UserID = 'zhangsan'"); }));
    // Sends the raise as a changed row instead of a statement, so this path needs its own check:
    // audit level 6 is above the administrator's 3.
    EXPECT_FALSE(apply(*gs, "select * from sys001 where UserID='zhangsan'", [](dataset::ClientDataSet& ds) {
        ds.first();
        ds.edit();
        ds.fieldByName("AudiLevel").setAsInteger(6);
        ds.post();
    }));
    // Packs three levels into one number: 77 * 10000 + 5 * 100 + 1 = 770501. If any of the three
    // attempts above had got through, the sum would differ.
    EXPECT_EQ(number(*gs, "select UserLevel * 10000 + DataLevel * 100 + AudiLevel from sys001 where UserID = 'zhangsan'"), 770501.0);
    // A user of higher level is not changed, nor deleted.
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set Tel = '1' where UserID = 'Admin'"); }));
    EXPECT_TRUE(refused([&] { exec(*gs, "delete from sys001 where UserID = 'Admin'"); }));
    // Within the own levels the company administrator edits users.
    exec(*gs, "update sys001 set ZW = '材料主管' where UserID = 'zhangsan'");
    EXPECT_EQ(text(*gs, "select ZW from sys001 where UserID = 'zhangsan'"), QString::fromUtf8("材料主管"));
    // A plain user writes no user at all.
    auto plain = as("zhangsan", "123456");
    // lv5 exists by now, since the fifth case above was allowed, so the statement has a real row
    // to aim at.
    EXPECT_TRUE(refused([&] { exec(*plain, "update sys001 set ZW = 'x' where UserID = 'lv5'"); }));
}

TEST_F(Users, OnlyAnAdministratorCreatesAdminOr001AndStoredIdsStayShort) {
    auto gs = as("gsadmin", "123456");
    auto admin = as("Admin", "admin888");
    EXPECT_TRUE(refused([&] {
        exec(*gs,
             "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) values ('01', '001', 'x', 77, 1, 1, "
             "'303031')");
    }));
    exec(*gs,
         "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) values ('01', 'ren', 'x', 77, 1, 1, "
         "'52454E')");
    // ADMIN2 is accepted, so only the whole login is reserved, not names beginning with it. The
    // next two renames rely on the row now having this name.
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set UserID = 'ADMIN2' where UserID = 'ren'"); }) == false);
    // The mixed case shows that the reserved login is compared without regard to case.
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set UserID = 'aDmIn' where UserID = 'ADMIN2'"); }));
    EXPECT_TRUE(refused([&] { exec(*gs, "update sys001 set UserID = '001' where UserID = 'ADMIN2'"); }));
    exec(*admin,
         "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) values ('01', '001', '管理员', 99, 99, 6, "
         "'303031')");
    // Exactly one row: the company administrator's earlier attempt stored nothing, and the
    // administrator's insert did.
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID = '001'"), 1.0);
    // The stored id of an 11-character login is 22 characters: refused.
    EXPECT_TRUE(refused([&] {
        exec(*admin, "insert into sys001 (ComID, UserID, UserName, AutoID) values ('01', 'abcdefghijk', 'x', '4142434445464748494A4B')");
    }));
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID = 'abcdefghijk'"), 0.0);
}

TEST_F(Users, ARenamedLoginTakesItsRowsAlong) {
    auto admin = as("Admin", "admin888");
    // The three dependent tables refer to the user by the stored id 57414E475755 (WANGWU), not by
    // the login, so a rename that left them alone would orphan their rows.
    exec(*admin,
         "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) values ('01', 'wangwu', '王五', 77, 1, 1, "
         "'57414E475755')\r\n"
         "insert into Sys030 (ComID, UserID, RoleID) values ('01', '57414E475755', '001')\r\n"
         "insert into sys020 (ComID, UserID, ProjID) values ('01', '57414E475755', '01001G')\r\n"
         "insert into sys004 (ComID, UserID, ObjectID, cansee) values ('01', '57414E475755', 'P0101', '1')");
    EXPECT_TRUE(apply(*admin, "select * from sys001 where UserID='wangwu'", [](dataset::ClientDataSet& ds) {
        ds.first();
        ds.edit();
        // Login and stored id are changed together in one row, because the second is derived from
        // the first: WANGLIU in hex is 57414E474C4955.
        ds.fieldByName("UserID").setAsString("wangliu");
        ds.fieldByName("AutoID").setAsString("57414E474C4955");
        ds.post();
    }));
    for (const char* table : {"Sys030", "sys020", "sys004"}) {
        const std::string moved = std::string("select count(*) from ") + table + " where UserID = '57414E474C4955'";
        const std::string left = std::string("select count(*) from ") + table + " where UserID = '57414E475755'";
        // One row under the new id and none under the old means the row was moved, neither copied
        // nor dropped.
        EXPECT_EQ(number(*admin, moved.c_str()), 1.0) << table;
        EXPECT_EQ(number(*admin, left.c_str()), 0.0) << table;
    }
}

TEST_F(Users, TheOwnPhoneIsStoredAsTypedAndAPasswordWrittenBackAsNullStays) {
    auto plain = as("zhangsan", "123456");
    // The doubled quote is SQL's way of writing one quote inside a literal, so the stored phone is
    // 13'9--1; drop. The comment mark and the semicolon are part of the value and must not end the
    // statement.
    exec(*plain, "Update Sys001 set sPassWord='e14fcd72fc01736928c70c08a0328de5',tel='13''9--1; drop',qq='77'  where   UserID='zhangsan' ");
    EXPECT_EQ(text(*plain, "select tel from sys001 where UserID = 'zhangsan'"), QString::fromUtf8("13'9--1; drop"));
    auto admin = as("Admin", "admin888");
    exec(*admin, "update sys001 set sPassword = NULL where UserID = 'zhangsan'");
    // Writing NULL leaves the old password in force, whereas the empty string below clears it.
    EXPECT_NO_THROW(as("zhangsan", "123456"));
    exec(*admin, "update sys001 set sPassword = '' where UserID = 'gsadmin'");  // cleared: no login with the old
    EXPECT_THROW(as("gsadmin", "123456"), std::exception);
    // Restores the login for other tests on the same server. A failed EXPECT_THROW does not leave
    // the test, so this line still runs after one.
    exec(*admin, "update sys001 set sPassword = 'e14fcd72fc01736928c70c08a0328de5' where UserID = 'gsadmin'");
}

TEST_F(Users, APasswordInAConditionIsAnsweredForTheOwnRecordOnly) {
    auto plain = as("zhangsan", "123456");
    const char* digest = "e14fcd72fc01736928c70c08a0328de5";  // "123456"
    struct Case {
        std::string sql;
        double count;
    };
    const std::string d(digest);
    // gsadmin has the same password, yet conditions without a UserID must count 1, the caller's
    // own row. The variants cover an alias, swapped sides, brackets, a subquery and LIKE, which
    // finds nothing. Dropping the first digit and appending 0 gives a wrong digest of the right
    // length.
    const Case cases[] = {
        {"select count(*) from sys001 where UserID='zhangsan' and sPassword='" + d + "'", 1},
        {"select count(*) from sys001 a where a.UserID='zhangsan' and a.sPassword='" + d + "'", 1},
        {"select count(*) from sys001 where '" + d + "' = sPassWord", 1},
        {"select count(*) from sys001 a where '" + d + "' = a.[sPassword]", 1},
        {"select count(*) from sys001 where UserID='zhangsan' and sPassword='" + d.substr(1) + "0'", 0},
        {"select count(*) from sys001 where UserID='gsadmin' and sPassword='" + d + "'", 0},  // same password, other user
        {"select count(*) from sys001 where UserID in (select UserID from sys001 where sPassword='" + d + "')", 1},
        {"select count(*) from sys001 where sPassword like 'e10%'", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(number(*plain, c.sql.c_str()), c.count) << c.sql;
    // an assignment stays an assignment
    exec(*plain,
         "update sys001 set sPassword='e14fcd72fc01736928c70c08a0328de5' where UserID='zhangsan' and "
         "sPassword='e14fcd72fc01736928c70c08a0328de5'");
    // The statement held the same text as assignment and as condition; the login shows that the
    // stored password still works.
    EXPECT_NO_THROW(as("zhangsan", "123456"));
}

TEST_F(Users, AllUserRecomputesEveryUserOfTheCompany) {
    auto admin = as("Admin", "admin888");
    exec(*admin,
         "insert into Sys030 (ComID, UserID, RoleID) values ('01', '475341444D494E', '003')\r\n"
         "insert into sys003 (comID, roleID, ObjectID, cansee, canadd) values ('01', '003', 'P0104001', '1', '1')");
    EXPECT_TRUE(admin->rsvr()->SetUserEmpower(gbk("01"), gbk("AllUser")));
    // The stored ids of ZHANGSAN and GSADMIN. Only gsadmin was given the role above, so finding
    // both shows the recompute was not limited to one user.
    for (const char* user : {"5A48414E4753414E", "475341444D494E"}) {
        const std::string sql =
            std::string("select count(*) from sys004 where ComID = '01' and ObjectID = 'P0104001' and canadd = '1' and UserID = '") + user +
            "'";
        EXPECT_EQ(number(*admin, sql.c_str()), 1.0) << user;
    }
    auto plain = as("zhangsan", "123456");
    // The same call from a plain user must throw.
    EXPECT_THROW(plain->rsvr()->SetUserEmpower(gbk("01"), gbk("AllUser")), std::exception);
}

TEST_F(Users, TheConnectionListShowsEachSessionsMachine) {
    Client c(server->url());
    c.info.IdeSN = gbk("DISK-42");
    c.info.BiosInfo = gbk("BOARD-7");
    // ASSERT rather than EXPECT, since everything after it needs this session.
    ASSERT_TRUE(c.logIn("gsadmin", "123456"));
    const QString list = os::fromGbk(c.rsvr()->GetConnectList());
    // Searching for one unbroken string ties the machine, the address and the login to the same
    // entry. The address is loopback because client and server share a host.
    EXPECT_TRUE(list.contains(QString::fromUtf8("机器码 DISK-42 主板 BOARD-7 IP 127.0.0.1 用户 gsadmin"))) << list.toStdString();
    const QString users = os::fromGbk(c.rsvr()->GetUserListEx(0));
    EXPECT_TRUE(users.contains(QString::fromUtf8("用户 zhangsan 张三"))) << users.toStdString();
    // a plain user sees the connections without their machines, and no user list
    auto plain = as("zhangsan", "123456");
    const QString seen = os::fromGbk(plain->rsvr()->GetConnectList());
    // The session c is still open here, so gsadmin must appear; the next line checks that the
    // machine label is gone for this reader.
    EXPECT_TRUE(seen.contains(QStringLiteral("用户 gsadmin")));
    EXPECT_FALSE(seen.contains(QStringLiteral("机器码"))) << seen.toStdString();
    EXPECT_THROW(plain->rsvr()->GetUserListEx(0), std::exception);
}

}  // namespace
