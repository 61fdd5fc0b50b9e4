// The users, groups and rights of the companies a user may see, on the real server with the demo
// data: the company administrator "gsadmin" of company 01 (with the users, groups and rights
// windows' rights) reads and writes the users of 01 and of the companies below it, and nothing of
// company 02, whichever method or change packet he uses.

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

const std::string kRefusal = "SQL error: Access denied: the users, groups and rights of another company are not changed here.";

// "sc01" of company 02 (stored id 53433031), with a group, a membership, a project right and a
// rights row of that company, written by the administrator.
const char* kCompany02 =
    "insert into sys001 (ComID, UserID, UserName, sPassword, UserLevel, AutoID, DataLevel, AudiLevel, Valide) "
    "values ('02', 'sc01', '蜀川一', 'e10adc3949ba59abbe56e057f20f883e', 77, '53433031', 5, 1, 0)\r\n"
    "insert into sys002 (comID, roleID, rolename) values ('02', '001', '项目人员')\r\n"
    "insert into sys003 (comID, roleID, ObjectID, cansee) values ('02', '001', 'P0101', '1')\r\n"
    "insert into Sys030 (ComID, UserID, RoleID) values ('02', '53433031', '001')\r\n"
    "insert into sys020 (ComID, UserID, ProjID) values ('02', '53433031', '02001G')\r\n"
    "insert into sys004 (ComID, UserID, ObjectID, RoleID, cansee) values ('02', '53433031', 'P0101', '001', '1')";

class UserCompanies : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testserver::ServerProcess>(std::vector<std::string>{},
                                                             "[Security]\r\nPasswordIterations=2000\r\nLoginFreeFailures=1000\r\n");
        admin = as("Admin", "admin888");
        exec(*admin, kCompany02);
        gs = as("gsadmin", "123456");
    }

    std::unique_ptr<Client> as(const char* user, const char* password) { return e2eclient::loggedIn(server->url(), user, password); }
    static void exec(Client& c, const char* sql) { c.rsvr()->ExecSQL(gbk(sql), 0); }
    static std::string refusal(const std::function<void()>& f) { return e2eclient::refusalOf(f); }
    static double number(Client& c, const char* sql) { return c.lookup(sql).toDouble(); }
    // The rows of a provider's text, one field's values in order.
    static QStringList column(Client& c, const char* provider, const char* sql, const char* field) {
        e2eclient::RemoteDataSet set(c, "RSVRService", provider, gbk(sql));
        QStringList out;
        for (set.ds.first(); !set.ds.eof(); set.ds.next()) out << set.ds.fieldByName(QString::fromUtf8(field)).asString();
        return out;
    }
    // Appends one row to a provider's dataset and saves it; the messages of the refused rows.
    static QStringList appendRow(Client& c, const char* provider, const char* table,
                                 const std::vector<std::pair<const char*, const char*>>& values) {
        const std::string sql = std::string("select * from ") + table + " where 1=0";
        e2eclient::RemoteDataSet set(c, "RSVRService", provider, gbk(sql.c_str()));
        QStringList refused;
        set.ds.onReconcileError = [&refused](dataset::ClientDataSet&, const dataset::ReconcileError& e) {
            refused << e.message;
            return dataset::ReconcileAction::Skip;
        };
        set.ds.append();
        for (const auto& [field, value] : values) set.ds.fieldByName(QString::fromUtf8(field)).setAsString(QString::fromUtf8(value));
        set.ds.post();
        set.ds.applyUpdates(-1);
        return refused;
    }

    std::unique_ptr<testserver::ServerProcess> server;
    std::unique_ptr<Client> admin, gs;
};

TEST_F(UserCompanies, TheCompanyAdministratorCreatesNoUserOfAnotherCompany) {
    // By statement: refused with the server's message, nothing stored.
    EXPECT_EQ(refusal([&] {
                  exec(*gs,
                       "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) "
                       "values ('02', 'sc02', '蜀川二', 77, 1, 1, '53433032')");
              }),
              kRefusal);
    // By the users window's change packet.
    EXPECT_EQ(appendRow(*gs, "DSP_Sys_User", "sys001",
                        {{"ComID", "02"},
                         {"UserID", "sc03"},
                         {"UserName", "蜀川三"},
                         {"UserLevel", "77"},
                         {"DataLevel", "1"},
                         {"AudiLevel", "1"},
                         {"AutoID", "53433033"}}),
              QStringList{QString::fromStdString(kRefusal)});
    // A user of the own company given company 02 as the further one.
    EXPECT_EQ(refusal([&] {
                  exec(*gs,
                       "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID, OtherCompID) "
                       "values ('01', 'sc04', '蜀川四', 77, 1, 1, '53433034', '02')");
              }),
              kRefusal);
    EXPECT_EQ(refusal([&] { exec(*gs, "update sys001 set OtherCompID = '02' where UserID = 'zhangsan'"); }), kRefusal);
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID in ('sc02', 'sc03', 'sc04')"), 0.0);
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where isnull(OtherCompID, '') <> ''"), 0.0);
    // The own company and the companies below it stay his.
    exec(*gs,
         "insert into sys001 (ComID, UserID, UserName, UserLevel, DataLevel, AudiLevel, AutoID) "
         "values ('0101C', 'gc01', '一公司', 77, 1, 1, '47433031')");
    EXPECT_EQ(appendRow(*gs, "DSP_Sys_User", "sys001",
                        {{"ComID", "01"},
                         {"UserID", "gc02"},
                         {"UserName", "集团二"},
                         {"UserLevel", "77"},
                         {"DataLevel", "1"},
                         {"AudiLevel", "1"},
                         {"AutoID", "47433032"}}),
              QStringList{});
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID in ('gc01', 'gc02')"), 2.0);
}

TEST_F(UserCompanies, HisReadsHoldTheUsersOfTheCompaniesHeMaySee) {
    const QStringList visible{QStringLiteral("Admin"), QStringLiteral("gsadmin"), QStringLiteral("zhangsan")};
    // The users window's list, as a user of level 99 sends it (no company condition) and as one of 88.
    EXPECT_EQ(column(*gs, "DSP_Sys_User", " select * from sys001  order by UserID", "UserID"), visible);
    EXPECT_EQ(column(*gs, "DSP_Sys_User",
                     " select * from sys001 where (ComID like '01%' or ComID like '01%'  or  comid in (select OtherCompID from "
                     "sys001 where userid='gsadmin')) order by UserID",
                     "UserID"),
              visible);
    EXPECT_EQ(column(*admin, "DSP_Sys_User", " select * from sys001  order by UserID", "UserID"),
              (QStringList{QStringLiteral("Admin"), QStringLiteral("gsadmin"), QStringLiteral("sc01"), QStringLiteral("zhangsan")}));
    // The rights query joins users, memberships and groups.
    EXPECT_EQ(column(*gs, "DSP_Sys_User",
                     "select distinct a.comid,c.comname,a.UserID,a.UserName,d.RoleName from sys001 a,sys030 b,base001 c,sys002 d "
                     "where a.comid=b.comid and a.comid=c.comid and a.AutoID=b.UserID and b.roleid=d.roleid and a.comid=d.comid "
                     "order by a.comID,a.userid",
                     "UserID"),
              (QStringList{QStringLiteral("gsadmin"), QStringLiteral("zhangsan"), QStringLiteral("zhangsan"), QStringLiteral("zhangsan")}));
    // Look-ups, subqueries and every table of the users, groups and rights.
    struct Case {
        const char* sql;
        double his, admins;
    };
    const Case cases[] = {
        {"select count(*) from sys001 where ComID = '02'", 0, 1},
        {"select count(*) from base001 where ComID in (select ComID from sys001)", 1, 2},
        {"select count(*) from sys002 where comID = '02'", 0, 1},
        {"select count(*) from sys003 where comID = '02'", 0, 1},
        {"select count(*) from Sys030 where ComID = '02'", 0, 1},
        {"select count(*) from sys020 where ComID = '02'", 0, 1},
        {"select count(*) from sys004 where ComID = '02'", 0, 1},
        {"select count(*) from sys004 where UserID = '53433031'", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number(*gs, c.sql), c.his) << c.sql;
        EXPECT_EQ(number(*admin, c.sql), c.admins) << c.sql;
    }
    // The stored table is not named past the view.
    EXPECT_NE(refusal([&] { number(*gs, "select count(*) from main.sys001"); }).find("the table sys001 may not be named with a schema"),
              std::string::npos);
    // The user list of the connection window.
    const QString users = os::fromGbk(gs->rsvr()->GetUserListEx(0));
    EXPECT_EQ(users, QString::fromUtf8("机器码  主板  IP  用户 Admin 系统管理员\r\n"
                                       "机器码  主板  IP  用户 gsadmin 公司管理员\r\n"
                                       "机器码  主板  IP  用户 zhangsan 张三"));
    // A plain user of company 02 sees the users of 02 only.
    auto sc = as("sc01", "123456");
    EXPECT_EQ(column(*sc, "DSP_Sys_User", " select * from sys001  order by UserID", "UserID"), QStringList{QStringLiteral("sc01")});
}

TEST_F(UserCompanies, HisWritesToAnotherCompanysRowsAreRefused) {
    const char* statements[] = {
        "update sys001 set ComID = '02' where UserID = 'zhangsan'",
        "insert into sys002 (comID, roleID, rolename) values ('02', '002', 'x')",
        "insert into sys003 (comID, roleID, ObjectID, cansee) values ('02', '001', 'P0105', '1')",
        "insert into Sys030 (ComID, UserID, RoleID) values ('01', '53433031', '002')",
        "insert into Sys030 (ComID, UserID, RoleID) values ('02', '5A48414E4753414E', '001')",
        "insert into sys020 (ComID, UserID, ProjID) values ('02', '5A48414E4753414E', '02002G')",
        "insert into sys004 (ComID, UserID, ObjectID, cansee) values ('01', '53433031', 'P0105002', '1')",
    };
    for (const char* sql : statements) EXPECT_EQ(refusal([&] { exec(*gs, sql); }), kRefusal) << sql;
    // His changes and deletes of company 02's rows find none: they are passed over as rows that do
    // not match, so that no refusal tells him they exist.
    const char* passedOver[] = {
        "update sys001 set ZW = '库管员' where UserID = 'sc01'",
        "delete from sys001 where UserID = 'sc01'",
        "update sys002 set rolename = 'x' where comID = '02'",
        "delete from sys003 where comID = '02'",
        "delete from Sys030 where UserID = '53433031'",
        "delete from sys020 where ComID = '02'",
        "update sys004 set canadd = '1' where UserID = '53433031'",
    };
    for (const char* sql : passedOver) EXPECT_EQ(refusal([&] { exec(*gs, sql); }), "") << sql;
    // The change packets of the groups, memberships, project and rights windows.
    struct Packet {
        const char* provider;
        const char* table;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Packet packets[] = {
        {"DSP_SysUserRole", "Sys030", {{"ComID", "01"}, {"UserID", "53433031"}, {"RoleID", "002"}}},
        {"sys_role", "sys002", {{"comID", "02"}, {"roleID", "009"}, {"rolename", "x"}}},
        {"sys_empower", "sys003", {{"comID", "02"}, {"roleID", "001"}, {"ObjectID", "P0105002"}, {"cansee", "1"}}},
        {"DSP_ProjManger", "sys020", {{"ComID", "02"}, {"UserID", "475341444D494E"}, {"ProjID", "02002G"}}},
        {"Sys_UserEmpower", "sys004", {{"ComID", "01"}, {"UserID", "53433031"}, {"ObjectID", "P0105002"}, {"cansee", "1"}}},
    };
    for (const Packet& p : packets)
        EXPECT_EQ(appendRow(*gs, p.provider, p.table, p.values), QStringList{QString::fromStdString(kRefusal)}) << p.provider;
    // The rights recompute of a company he may not see, or of one of its users.
    EXPECT_EQ(refusal([&] { gs->rsvr()->SetUserEmpower(gbk("02"), gbk("AllUser")); }),
              "您没有查看这家公司数据的权限！(SetUserEmpower: the user 'gsadmin' may not see the company '02')");
    EXPECT_EQ(refusal([&] { gs->rsvr()->SetUserEmpower(gbk("01"), gbk("sc01")); }),
              "您没有查看这家公司数据的权限！(SetUserEmpower: the user 'gsadmin' may not see the company '02')");
    // Nothing of company 02 changed.
    struct Count {
        const char* sql;
        double count;
    };
    const Count counts[] = {
        {"select count(*) from sys001 where ComID = '02' and UserID = 'sc01' and isnull(ZW, '') = ''", 1},
        {"select count(*) from sys001 where ComID = '02'", 1},
        {"select count(*) from sys002 where comID = '02'", 1},
        {"select count(*) from sys002 where comID = '02' and rolename = '项目人员'", 1},
        {"select count(*) from sys003 where comID = '02'", 1},
        {"select count(*) from Sys030 where UserID = '53433031' or ComID = '02'", 1},
        {"select count(*) from sys020 where ComID = '02'", 1},
        {"select count(*) from sys004 where UserID = '53433031' and ComID = '02' and isnull(canadd, '') = ''", 1},
        {"select count(*) from sys004 where UserID = '53433031'", 1},
        {"select count(*) from sys001 where UserID = 'zhangsan' and ComID = '01' and ZW = '材料员'", 1},
    };
    for (const Count& c : counts) EXPECT_EQ(number(*admin, c.sql), c.count) << c.sql;
    // The users window's clean-up after a save keeps the approval steps of the users he does not
    // see, and still removes those of users that are gone.
    exec(*admin, "insert into FlowStepPerson (MachID, comid, UserID) values ('fs1', '02', 'sc01'), ('fs2', '01', 'gone')");
    exec(*gs, "delete FlowStepPerson where userid not in (select userid from sys001 where isnull(Valide,0)=0)");
    EXPECT_EQ(admin->lookup("select MachID from FlowStepPerson where MachID in ('fs1', 'fs2')").toString(), QStringLiteral("fs1"));
    EXPECT_EQ(number(*admin, "select count(*) from FlowStepPerson where MachID in ('fs1', 'fs2')"), 1.0);
    // Within company 01 the same writes go through.
    exec(*gs, "insert into Sys030 (ComID, UserID, RoleID) values ('01', '5A48414E4753414E', '002')");
    EXPECT_TRUE(gs->rsvr()->SetUserEmpower(gbk("01"), gbk("zhangsan")));
    EXPECT_EQ(number(*admin, "select count(*) from sys004 where UserID = '5A48414E4753414E' and ObjectID = 'P0105002' and canadd = '1'"),
              1.0);
}

TEST_F(UserCompanies, TheConnectionListShowsTheMachinesOfHisCompaniesOnly) {
    Client sc(server->url());
    sc.info.IdeSN = gbk("DISK-02");
    sc.info.BiosInfo = gbk("BOARD-02");
    ASSERT_TRUE(sc.logIn("sc01", "123456"));
    const QString list = os::fromGbk(gs->rsvr()->GetConnectList());
    EXPECT_FALSE(list.contains(QStringLiteral("DISK-02"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("sc01"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("用户 gsadmin"))) << list.toStdString();
    const QString live = os::fromGbk(gs->rsvr()->GetUserListEx(1));
    EXPECT_FALSE(live.contains(QStringLiteral("sc01"))) << live.toStdString();
    EXPECT_TRUE(
        os::fromGbk(admin->rsvr()->GetConnectList()).contains(QString::fromUtf8("机器码 DISK-02 主板 BOARD-02 IP 127.0.0.1 用户 sc01")));
}

// A plain user of company 01 ("zhangsan", project level 77, no right of the user administration)
// probes as an attacker would: by statement, by procedure and by list.
class PlainUserProbes : public UserCompanies {
protected:
    void SetUp() override {
        UserCompanies::SetUp();
        zs = as("zhangsan", "123456");
    }
    // The texts of one column of a text's rows, read as a client's pick.
    static QStringList rows(Client& c, const char* sql, const char* field) {
        e2eclient::RemoteDataSet set(c, "RSVRService", "DSP_PickData", gbk(sql));
        QStringList out;
        for (set.ds.first(); !set.ds.eof(); set.ds.next()) out << set.ds.fieldByName(QString::fromUtf8(field)).asString();
        return out;
    }
    std::unique_ptr<Client> zs;
};

// SQLite takes a text for a table name: however the stored table is named, the plain user reads
// no row of company 02. The dialect refuses these texts; the authorizer behind it refuses the
// same reads sent straight to SQLite (guard_test).
TEST_F(PlainUserProbes, NoSpellingOfAUsersGroupsOrRightsTableReadsAnotherCompany) {
    const char* byDialect = "may not be named by a text";
    const std::pair<const char*, const char*> probes[] = {
        {"select count(*) from 'sys001' where ComID = '02'", byDialect},
        {"select count(*) from N'sys001' a where a.ComID = '02'", byDialect},
        {"select count(*) from main.'sys001' where ComID = '02'", byDialect},
        {"select count(*) from ('sys001') where ComID = '02'", byDialect},
        {"select count(*) from base001 b join ('Sys030') m on m.ComID = b.ComID where b.ComID = '02'", byDialect},
        {"select count(*) from ('sys002') where comID = '02'", byDialect},
        {"select count(*) from ('sys003') where comID = '02'", byDialect},
        {"select count(*) from ('sys004') where ComID = '02'", byDialect},
        {"select count(*) from ('sys020') where ComID = '02'", byDialect},
        {"select count(*) from (with vt_sys001 as (select * from ('sys001')) select * from vt_sys001) t where ComID = '02'",
         "WITH (a common table expression) is not supported"},
    };
    for (const auto& [sql, why] : probes) {
        const std::string refused = refusal([&] { number(*zs, sql); });
        EXPECT_NE(refused.find(why), std::string::npos) << sql << ": " << refused;
    }
    // Nor does the update of his own record copy one in.
    EXPECT_NE(refusal([&] {
                  exec(*zs,
                       "update sys001 set Tel = (select max(UserName) from (('sys001')) where ComID = '02') "
                       "where UserID = 'zhangsan'");
              }).find(byDialect),
              std::string::npos);
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID = 'zhangsan' and Tel is null"), 1.0);
    // The same reads by name hold his companies' rows: none of company 02.
    EXPECT_EQ(number(*zs, "select count(*) from sys001 where ComID = '02'"), 0.0);
    EXPECT_EQ(number(*zs, "select count(*) from sys001"), 3.0);
}

// ChkProjEmpwr and GetQryData 98/99 answer about the caller, whichever user and company the call
// names; the caller's own question keeps its answer.
TEST_F(PlainUserProbes, ProceduresAnswerAboutTheCallerNotTheUserTheCallNames) {
    auto rsvr = zs->rsvr();
    EXPECT_FALSE(rsvr->ChkProjEmpwr(gbk("02"), gbk("sc01"), gbk("02")));   // sc01 holds 02001G
    EXPECT_FALSE(rsvr->ChkProjEmpwr(gbk("02"), gbk("Admin"), gbk("02")));  // the administrator may
    EXPECT_FALSE(rsvr->ChkProjEmpwr(gbk("01"), gbk("nobody"), gbk("02")));
    EXPECT_TRUE(rsvr->ChkProjEmpwr(gbk("01"), gbk("zhangsan"), gbk("01001G")));
    EXPECT_TRUE(rsvr->ChkProjEmpwr(gbk("01"), gbk("sc01"), gbk("01001G")));  // his own answer
    EXPECT_TRUE(admin->rsvr()->ChkProjEmpwr(gbk("02"), gbk("sc01"), gbk("02")));

    // His tree: his company range, the project granted to him and its unit works.
    const QStringList own{QStringLiteral("01"), QStringLiteral("XM0101001G"), QStringLiteral("DWGC0101001G001P"),
                          QStringLiteral("DWGC0101001G002P"), QStringLiteral("0101C")};
    for (const char* code : {"98", "99"}) {
        const std::string mine = std::string("Exec GetQryData '01','','','','zhangsan','','','','','','','','',") + code;
        const std::string asAdmin = std::string("Exec GetQryData '02','','','','Admin','','','','','','','','',") + code;
        const std::string asSc01 = std::string("Exec GetQryData '02','','','','sc01','','','','','','','','',") + code;
        EXPECT_EQ(rows(*zs, mine.c_str(), "sID"), own) << code;
        EXPECT_EQ(rows(*zs, asAdmin.c_str(), "sID"), own) << code;
        EXPECT_EQ(rows(*zs, asSc01.c_str(), "sID"), own) << code;
        EXPECT_TRUE(rows(*admin, asAdmin.c_str(), "sID").contains(QStringLiteral("XM0202001G"))) << code;
    }
}

// The connection list names the sessions of his companies only.
TEST_F(PlainUserProbes, TheConnectionListNamesTheSessionsOfHisCompaniesOnly) {
    Client sc(server->url());
    ASSERT_TRUE(sc.logIn("sc01", "123456"));
    const QString list = os::fromGbk(zs->rsvr()->GetConnectList());
    EXPECT_FALSE(list.contains(QStringLiteral("sc01"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("机器码"))) << list.toStdString();
    EXPECT_EQ(list.split(QStringLiteral("\r\n")).size(), 3) << list.toStdString();  // Admin, gsadmin, zhangsan
    EXPECT_TRUE(list.contains(QStringLiteral("用户 zhangsan 张三"))) << list.toStdString();
    EXPECT_TRUE(os::fromGbk(admin->rsvr()->GetConnectList()).contains(QStringLiteral("用户 sc01")));
}

// His update of the own record (the password window's statement) never tells him whether a row
// he does not see matches its condition: such rows are passed over, as rows that do not match.
TEST_F(PlainUserProbes, AnUpdateTellsNothingOfRowsHeDoesNotSee) {
    const char* probes[] = {
        "update sys001 set Tel = Tel where ComID = '02'",
        "update sys001 set Tel = Tel where ComID = '02' and UserName like '蜀%'",
        "update sys001 set Tel = Tel where ComID = '02' and UserName like '张%'",
        "update sys001 set QQ = '1' where UserID = 'sc01'",
        "update sys001 set Tel = '1' where UserID in ('sc01', 'nobody')",
    };
    for (const char* sql : probes) EXPECT_EQ(refusal([&] { exec(*zs, sql); }), "") << sql;
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID = 'sc01' and Tel is null and QQ is null"), 1.0);
    // A user he sees is refused as before; his own record changes.
    EXPECT_EQ(refusal([&] { exec(*zs, "update sys001 set Tel = '1' where UserID = 'gsadmin'"); }),
              "SQL error: Access denied: 不允许修改高等级用户资料!");
    exec(*zs, "update sys001 set Tel = '010-1' where UserID = 'zhangsan' or ComID = '02'");
    EXPECT_EQ(admin->lookup("select Tel from sys001 where UserID = 'zhangsan'").toString(), QStringLiteral("010-1"));
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where ComID = '02' and Tel is not null"), 0.0);
}

// A refused change once told the company administrator whether rows of company 02 matched its
// condition: now rows he does not see are passed over, and those of his companies change.
TEST_F(UserCompanies, HisChangesTellNothingOfAnotherCompanysRows) {
    const char* probes[] = {
        "update sys001 set ZW = ZW where ComID = '02' and UserName like '蜀%'",
        "update sys001 set ZW = ZW where ComID = '02' and UserName like '张%'",
        "update sys002 set rolename = rolename where comID = '02' and rolename like '项目%'",
        "delete from sys003 where comID = '02' and ObjectID = 'P0101'",
        "delete from sys003 where comID = '02' and ObjectID = 'none'",
    };
    for (const char* sql : probes) EXPECT_EQ(refusal([&] { exec(*gs, sql); }), "") << sql;
    exec(*gs, "update sys001 set ZW = '库管员' where ComID like '0%' and UserLevel < 88");
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where ZW = '库管员'"), 1.0);
    EXPECT_EQ(admin->lookup("select UserID from sys001 where ZW = '库管员'").toString(), QStringLiteral("zhangsan"));
    EXPECT_EQ(number(*admin, "select count(*) from sys003 where comID = '02'"), 1.0);
}

// A stored id names its user with trailing blanks too: a membership, project right or rights row
// for "53433031 " (sc01 of company 02) is another company's.
TEST_F(UserCompanies, AStoredIdWithTrailingBlanksNamesTheSameUser) {
    const char* statements[] = {
        "insert into Sys030 (ComID, UserID, RoleID) values ('01', '53433031 ', '002')",
        "insert into Sys030 (ComID, UserID, RoleID) values ('01', '53433031   ', '001')",
        "insert into sys020 (ComID, UserID, ProjID) values ('01', '53433031 ', '01001G')",
        "insert into sys004 (ComID, UserID, ObjectID, cansee) values ('01', '53433031 ', 'P0105002', '1')",
    };
    for (const char* sql : statements) EXPECT_EQ(refusal([&] { exec(*gs, sql); }), kRefusal) << sql;
    EXPECT_EQ(number(*admin, "select count(*) from Sys030 where ComID = '01' and UserID like '53433031%'"), 0.0);
    EXPECT_EQ(number(*admin, "select count(*) from sys020 where ComID = '01' and UserID like '53433031%'"), 0.0);
    EXPECT_EQ(number(*admin, "select count(*) from sys004 where ComID = '01' and UserID like '53433031%'"), 0.0);
    // A user of his own company still joins a group of it.
    EXPECT_EQ(refusal([&] { exec(*gs, "insert into Sys030 (ComID, UserID, RoleID) values ('01', '5A48414E4753414E', '002')"); }), "");
}

}  // namespace

// A user of project level 99 works on the whole system: he reads every company's users (the users
// window sends his list without a company condition), as the administrator does.
TEST_F(UserCompanies, AUserOfTheWholeSystemReadsEveryCompany) {
    exec(*admin, "update sys001 set UserLevel = 99 where UserID = 'gsadmin'");
    const auto whole = as("gsadmin", "123456");
    EXPECT_EQ(column(*whole, "DSP_Sys_User", " select * from sys001  order by UserID", "UserID"),
              (QStringList{QStringLiteral("Admin"), QStringLiteral("gsadmin"), QStringLiteral("sc01"), QStringLiteral("zhangsan")}));
    EXPECT_EQ(number(*whole, "select count(*) from Sys030 where ComID = '02'"), 1.0);
}
