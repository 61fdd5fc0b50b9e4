// Numbering against the real stand-in server: a sequence is one row per name. A company's and
// project's document numbers run under company id + project id + kind, the demo's sequences go on
// from the numbers they have drawn, and the numbering window's duplicate check refuses a name that
// exists while a plain type of the same kind's name is a sequence of its own.

#include "admin_e2e_support.h"
#include "numbering/sysserial.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {
QString billId(const QString& com, const QString& proj, const QString& kind) {
    remoting::Variant v;
    core::GetBillID(com, proj, kind, v);
    return v.toString();
}
QString typeId(const QString& type) {
    remoting::Variant v;
    core::GetBillIDEx(type, v);
    return v.toString();
}
}  // namespace

TEST(NumberingE2E, OneRowPerNameAndTheDemoSequencesGoOn) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    core::RemoteExecSql(QStringLiteral("delete from Sys006 where sName like '%e2e单据'"));
    // the demo's variation summaries of 01001G had drawn 2: the next is 3, under the project's name
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='变更汇总'")), 0);
    EXPECT_EQ(c.count(QStringLiteral("select CurID from Sys006 where sName='0101001G变更汇总' and ComID='01' and ProjID='01001G'")), 2);
    EXPECT_EQ(billId(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("变更汇总")), QStringLiteral("003"));
    EXPECT_EQ(c.count(QStringLiteral("select CurID from Sys006 where sName='0101001G变更汇总'")), 3);
    // one kind in two projects: two sequences, one row each
    EXPECT_EQ(billId(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("e2e单据")), QStringLiteral("001"));
    EXPECT_EQ(billId(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("e2e单据")), QStringLiteral("002"));
    EXPECT_EQ(billId(QStringLiteral("01"), QStringLiteral("01002G"), QStringLiteral("e2e单据")), QStringLiteral("001"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='0101001Ge2e单据'")), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='0101002Ge2e单据'")), 1);
    // the server refuses a second row of a name whatever company it names
    EXPECT_ANY_THROW(core::RemoteExecSql(
        QStringLiteral("insert into Sys006 (sName, ComID, ProjID, CurID) values ('0101001Ge2e单据', '02', '02002G', 0)")));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='0101001Ge2e单据'")), 1);

    TFrmSysSerial& w = c.open<TFrmSysSerial>("TFrmSysSerial", QStringLiteral("系统编号"), QString());
    // the plain type of that kind is no clash: saved, and it numbers on its own
    c.click("BtnInsert");
    w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("e2e单据"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='e2e单据'")), 1);
    EXPECT_EQ(typeId(QStringLiteral("e2e单据")), QStringLiteral("001"));
    // a project's sequence name that exists is refused
    c.click("BtnInsert");
    w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("0101001Ge2e单据"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("定义的编号序列重复,请检查!"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys006 where sName='0101001Ge2e单据'")), 1);
    EXPECT_EQ(c.count(QStringLiteral("select CurID from Sys006 where sName='0101001Ge2e单据'")), 2);
    w.CdsMaster.cancel();
    c.click("btnUnApply");
}
