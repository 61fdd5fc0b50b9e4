// The administration windows against the real stand-in server: companies, projects and unit works
// entered and set up; what the server refuses of a user without the levels; soft delete; the
// counterparty pick and its cache; teams created, audited, picked and renamed.

#include "admin_e2e_support.h"
#include "companies/syscomname.h"
#include "veltrane/framework/picks/cgcomname.h"
#include "params/sysparams.h"
#include "projects/projunitinfo.h"
#include "teams/teams.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::framework::TfrmCGComName;

namespace {

using admin::test::Client;
using admin::test::server;

// Each step works on the tree node selected before it, so the order matters: company 01 gets a new
// company, then a project, and the project gets a unit work, parameters and finally the session. A
// node that is not found ends the test, because the next button would act on another selection.
TEST(AdminE2E, CompanyProjectUnitWorkEnteredWithItsParameters) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    // a company below the group
    {
        TFrmSysComName& w = c.open<TFrmSysComName>("TFrmSysComName", QStringLiteral("组织机构"), QStringLiteral("99"));
        ASSERT_TRUE(c.node(QStringLiteral("01")));
        c.click("btnAddex");
        w.CdsMaster.fieldByName(QStringLiteral("ComName")).setAsString(QStringLiteral("示范西南分公司"));
        c.click("BtnApply");
        // The ID is not typed in. It is read back from the database by name and is expected to
        // begin with the ID of the selected company, 01.
        EXPECT_EQ(c.value(QStringLiteral("select ComID from base001 where ComName='示范西南分公司'")), QStringLiteral("0102C"));
    }
    // a project of the group and its unit work, initialised
    TFrmProjUnitInfo& p = c.open<TFrmProjUnitInfo>("TFrmProjUnitInfo", QStringLiteral("建设项目"), QStringLiteral("99"));
    ASSERT_TRUE(c.node(QStringLiteral("01")));
    c.click("BtnInsert");
    p.CdsMaster.fieldByName(QStringLiteral("ProjName")).setAsString(QStringLiteral("西南物流园工程"));
    p.CdsMaster.fieldByName(QStringLiteral("passwd")).setAsString(QStringLiteral("s3cret"));
    c.click("BtnApply");
    EXPECT_EQ(c.value(QStringLiteral("select ProjID from base002 where ProjName='西南物流园工程'")), QStringLiteral("01003G"));
    // The password is typed in plain text and stored enciphered. Both sides go through the same
    // function, so this checks that the window applies it, not what the cipher text looks like.
    EXPECT_EQ(c.value(QStringLiteral("select passwd from base002 where ProjID='01003G'")),
              core::EncipherProjectPassword(QStringLiteral("s3cret")));
    // A project's node key is XM, the company ID and the project ID, here XM + 01 + 01003G. A unit
    // work's key is built alike with DWGC in front.
    ASSERT_TRUE(c.node(QStringLiteral("XM0101003G")));
    c.click("BtnDownLoad");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Sys090 where ComID='01' and ProjID='01003G'")), 18);
    // The new project's node is still the selected one, so the unit work goes below it: its ID is
    // the parent's 01003G with 001P added, and ParentID holds 01003G.
    c.click("BtnAddChild");
    p.CdsMaster.fieldByName(QStringLiteral("ProjName")).setAsString(QStringLiteral("一号仓库"));
    c.click("BtnApply");
    EXPECT_EQ(c.value(QStringLiteral("select ParentID from base002 where ProjID='01003G001P'")), QStringLiteral("01003G"));
    // No password was entered for the unit work, so the equal value shows that it took over its
    // parent's.
    EXPECT_EQ(c.value(QStringLiteral("select passwd from base002 where ProjID='01003G001P'")),
              core::EncipherProjectPassword(QStringLiteral("s3cret")));

    // its parameters through "项目设置"
    ASSERT_TRUE(c.node(QStringLiteral("XM0101003G")));
    // The hook has to be in place before the menu handler runs, because the handler does not
    // return until the modal window is done. An ASSERT that fails in here leaves only the lambda,
    // not the test; the checks after the call catch a window that was never filled in.
    core::SetModalShowHook([&](QWidget* w) {
        auto* params = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(params, nullptr);
        TFrmSysParams& rules = params->FormAs<TFrmSysParams>();
        // The window must edit the parameters of the project selected in the tree, not those of
        // the project the session is in.
        EXPECT_EQ(rules.GroupKey, QStringLiteral("01003G"));
        rules.Controls.setText(QStringLiteral("edtACBegin"), QStringLiteral("1"));
        rules.Controls.setText(QStringLiteral("edtACEnd"), QStringLiteral("31"));
        rules.Controls.setChecked(QStringLiteral("chkChkYDJQ"), true);
        params->Click(QStringLiteral("btnOK"));
    });
    p.mniN1ywszClick();
    // The hook stays set until it is replaced, so it is cleared before another modal window could
    // run these steps.
    core::SetModalShowHook({});
    EXPECT_EQ(c.lastText(), QStringLiteral("设置成功！"));
    EXPECT_EQ(c.value(QStringLiteral("select sVale from Sys090 where ComID='01' and ProjID='01003G' and sName='ACBegin'")),
              QStringLiteral("1"));
    EXPECT_EQ(core::GVar().ACBegin, 26);  // the session's group is another one

    // entering it: the session reads the project's parameters
    c.click("btnOK");
    EXPECT_EQ(core::GVar().ProjID, QStringLiteral("01003G"));
    EXPECT_EQ(core::GVar().ACBegin, 1);
    EXPECT_EQ(core::GVar().ACEnd, 31);
    EXPECT_TRUE(core::GVar().ChkYDJQ);
}

// The refusal is checked twice over, once at the window's button and once on the packet. The
// second half works on the datasets directly and so goes past the checks of the buttons.
TEST(AdminE2E, TheServerRefusesParametersAndProjectEndsBelowTheLevels) {
    Client c(QStringLiteral("zhangsan"), QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    // The refusals below mean something only for a user of a low level, so a change of the demo
    // user's level stops the test here.
    ASSERT_EQ(core::GVar().UserDataLevel, 5);
    // the parameter window refuses in the client ...
    TFrmSysParams& w = c.open<TFrmSysParams>("TFrmSysParams", QStringLiteral("系统参数"), QString());
    c.click("btnOK");
    EXPECT_EQ(c.lastText(), QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
    // ... and a packet sent all the same is refused by the server
    w.StoreText(QStringLiteral("ACBegin"), QStringLiteral("1"));
    EXPECT_ANY_THROW(w.CdsMaster.applyUpdates(0));
    // The value is asked from the database, because the window's own dataset still holds the
    // refused 1.
    EXPECT_EQ(c.value(QStringLiteral("select sVale from Sys090 where ComID='01' and ProjID='01001G' and sName='ACBegin'")),
              QStringLiteral("26"));
    // ending a project: audit level 1
    TFrmProjUnitInfo& p = c.open<TFrmProjUnitInfo>("TFrmProjUnitInfo", QStringLiteral("建设项目"), QStringLiteral("99"));
    ASSERT_TRUE(c.node(QStringLiteral("XM0101001G")));
    // Edit and post change only the local dataset; the server sees the change, and can refuse it,
    // when applyUpdates sends it.
    p.CdsMaster.edit();
    p.CdsMaster.fieldByName(QStringLiteral("IsLock")).setAsBoolean(true);
    p.CdsMaster.post();
    EXPECT_ANY_THROW(p.CdsMaster.applyUpdates(0));
    // The count helper returns the number in the first column, so this reads the IsLock flag
    // itself and not a number of rows.
    EXPECT_EQ(c.count(QStringLiteral("select IsLock from base002 where ProjID='01001G'")), 0);
}

// The company page of the project window shows the clicked company as far as the server lets the
// user see it. The administrator sees every company: node 02, beyond his own company 01, shows
// company 02. Zhangsan (company 01, project level 77) has no node of 02, and a node of 02 that
// reached his tree all the same shows an empty page, not the company shown before it.
TEST(AdminE2E, ACompanyNodeShowsItsCompanyAsFarAsTheUserMaySeeIt) {
    // The client is a parameter because this test logs in two of them, one after the other. The
    // text is read as a Qt property, so the helper does not depend on the widget's class, but the
    // named widget has to exist.
    auto box = [](Client& c, const char* name) { return c.window->Widget(QString::fromLatin1(name))->property("text").toString(); };
    {
        // The administrator's client lives only in this block, so it is gone before the second
        // user logs in; both would share the global session record.
        Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(c.loggedIn);
        TFrmProjUnitInfo& p = c.open<TFrmProjUnitInfo>("TFrmProjUnitInfo", QStringLiteral("建设项目"), QStringLiteral("99"));
        // Going back to 01 after 02 shows that the page follows every click, and not only the
        // first time a company is shown.
        for (const char* node : {"01", "02", "01"}) {
            ASSERT_TRUE(c.node(QString::fromLatin1(node))) << node;
            EXPECT_EQ(p.Page(), 0) << node;
            EXPECT_EQ(box(c, "edtComID"), QString::fromLatin1(node)) << node;
            // The std::string makes this a comparison of the characters; two const char pointers
            // would be compared by address.
            EXPECT_EQ(box(c, "edtComName"),
                      node == std::string("02") ? QStringLiteral("蜀川路桥建设有限公司") : QStringLiteral("示范建设集团有限公司"))
                << node;
        }
    }
    Client c(QStringLiteral("zhangsan"), QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    TFrmProjUnitInfo& p = c.open<TFrmProjUnitInfo>("TFrmProjUnitInfo", QStringLiteral("建设项目"), QStringLiteral("99"));
    EXPECT_FALSE(c.node(QStringLiteral("02")));
    ASSERT_TRUE(c.node(QStringLiteral("01")));
    EXPECT_EQ(box(c, "edtComName"), QStringLiteral("示范建设集团有限公司"));
    // The row is added to the window's local tree dataset only, which gives the user a node the
    // server never sent him.
    p.CDSTree.append();
    p.CDSTree.fieldByName(QStringLiteral("sID")).setAsString(QStringLiteral("02"));
    p.CDSTree.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("02"));
    p.CDSTree.fieldByName(QStringLiteral("ParentID")).setAsString(QString());
    p.CDSTree.fieldByName(QStringLiteral("ProjName")).setAsString(QStringLiteral("蜀川路桥建设有限公司"));
    p.CDSTree.fieldByName(QStringLiteral("IsSingleProj")).setAsInteger(9);
    p.CDSTree.fieldByName(QStringLiteral("IDX")).setAsInteger(0);
    p.CDSTree.post();
    QApplication::processEvents();
    ASSERT_TRUE(c.node(QStringLiteral("02")));
    EXPECT_EQ(p.Page(), 0);
    // Company 01 was on the page just before, so any text left over from it would show up in one
    // of these boxes.
    for (const char* name : {"edtComID", "edtComName", "edtCEO", "edtTel"}) EXPECT_EQ(box(c, name), QString()) << name;
    // the company of his own range is shown again
    ASSERT_TRUE(c.node(QStringLiteral("01")));
    EXPECT_EQ(box(c, "edtComID"), QStringLiteral("01"));
    EXPECT_EQ(box(c, "edtComName"), QStringLiteral("示范建设集团有限公司"));
}

// The session's own project is refused first, then a project of another company is deleted. The
// counts at the end cover both halves.
TEST(AdminE2E, SoftDeleteOfAProjectWithItsUnitWorksNotTheCurrentOne) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open<TFrmProjUnitInfo>("TFrmProjUnitInfo", QStringLiteral("建设项目"), QStringLiteral("99"));
    ASSERT_TRUE(c.node(QStringLiteral("XM0101001G")));
    // The answer must be ready before the click that asks for it. With a yes prepared, the refusal
    // below cannot come from a declined question. The list is set anew before the second click,
    // whatever the first one used up.
    c.boxes.answers = {core::IDYES};
    c.click("BtnDel");
    EXPECT_EQ(c.lastText(), QStringLiteral("不允许删除当前操作的项目！"));
    ASSERT_TRUE(c.node(QStringLiteral("XM0202002G")));
    c.boxes.answers = {core::IDYES};
    c.click("BtnDel");
    // The pattern matches the project 02002G and its unit work 02002G001P, which makes 2. The same
    // count without the pattern shows that no other row was marked, 01001G included.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base002 where IsDelete=1 and ProjID like '02002G%'")), 2);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base002 where IsDelete=1")), 2);
    EXPECT_FALSE(c.node(QStringLiteral("DWGC0202002G001P")));
}

TEST(AdminE2E, CounterpartyPickAndItsCache) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    // CG003 moved onto the project list
    TfrmCGComName& d = c.open<TfrmCGComName>("TfrmCGComName", QStringLiteral("往来单位信息"), QStringLiteral("99"));
    d.SetViewIndex(1);
    d.RGDWkClick();
    // The button acts on the current row, so a failed search has to stop the test before another
    // company is moved.
    ASSERT_TRUE(d.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
    c.click("btnMove");
    c.closeWindow();
    // picked from the project list with the client's pick helper (the list is cached by the query)
    core::ResetRunVars();
    int picks = 0;
    core::SetModalShowHook([&](QWidget* w) {
        ++picks;
        auto* win = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(win, nullptr);
        TfrmCGComName& r = win->FormAs<TfrmCGComName>();
        // Only the first pick runs the query, which fills the cache. The second pick must find
        // CG003 without it; pressing the button again would call the server and spoil the count
        // below.
        if (picks == 1) win->Click(QStringLiteral("btnQryEx"));
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
        win->Click(QStringLiteral("btnOK"));
    });
    QString id, name;
    ASSERT_TRUE(core::PickCounterparty(&id, &name));
    EXPECT_EQ(id, QStringLiteral("CG003"));
    EXPECT_EQ(name, QStringLiteral("京城模板租赁站"));
    ASSERT_FALSE(core::GVar().CGComData.isEmpty());
    // a second pick: no server call
    remoting::TROHttpChannel& channel = *core::DM().ROWIHTTPC;
    int sends = 0;
    // The counter is put around the handler already there, which still runs if one is set. It is
    // installed after the first pick, so only the sends of the second are counted.
    const auto before = channel.onSend;
    channel.onSend = [&] {
        ++sends;
        if (before) before();
    };
    ASSERT_TRUE(core::PickCounterparty(&id, &name));
    EXPECT_EQ(id, QStringLiteral("CG003"));
    EXPECT_EQ(sends, 0);
    // The lambda refers to local variables of this test while the channel belongs to the shared
    // data module, so the old handler is put back before they go out of scope.
    channel.onSend = before;
    // taken off the list again; a project change drops the cache
    core::SetModalShowHook({});
    TfrmCGComName& again = c.open<TfrmCGComName>("TfrmCGComName", QStringLiteral("往来单位信息"), QStringLiteral("99"));
    again.BtnQryDataClick();
    ASSERT_TRUE(again.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
    // The same button that put CG003 on the project list takes it off here, since the window now
    // stands on that list.
    c.click("btnMove");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base004R where cgcomid='CG003'")), 0);
    EXPECT_FALSE(again.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
    core::RunSession().ChooseProject(QStringLiteral("01002G"));
    EXPECT_TRUE(core::GVar().CGComData.isEmpty());
}

TEST(AdminE2E, TeamCreatedAuditedPickedAndRenamed) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    TfrmProjGroupName& t = c.open<TfrmProjGroupName>("TfrmProjGroupName", QStringLiteral("项目班组信息"), QStringLiteral("0"));
    // This callback takes the place of the company picker and returns the ID and name of the
    // labour company. It has to be set before BtnPickCom is clicked.
    t.PickLabourCompany = [] {
        return std::make_optional(std::make_pair(QStringLiteral("CG004"), QStringLiteral("鑫泰劳务分包有限公司")));
    };
    c.click("BtnInsert");
    c.click("BtnPickCom");
    t.CdsMaster.fieldByName(QStringLiteral("ProjGroupName")).setAsString(QStringLiteral("混凝土班组"));
    t.CdsMaster.fieldByName(QStringLiteral("GroupMgr")).setAsString(QStringLiteral("孙浇"));
    c.click("BtnApply");
    EXPECT_EQ(c.value(QStringLiteral("select ProjGroupID from base005 where ProjGroupName='混凝土班组'")), QStringLiteral("BZ004"));
    // not audited: not picked
    ASSERT_TRUE(t.CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ004")));
    c.click("btnOK");
    EXPECT_EQ(c.lastText(), QStringLiteral("系统提示: 未保存或未审核，不能选用！"));
    EXPECT_EQ(t.ModalResult, 0);
    // The audit mark is an edit of its own and must be applied before the team can be picked.
    // BZ004 is located again afterwards, so that btnOK judges this team and no other row.
    c.click("BtnEdit");
    t.CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
    c.click("BtnApply");
    ASSERT_TRUE(t.CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ004")));
    c.click("btnOK");
    EXPECT_EQ(t.ModalResult, 1);
    EXPECT_EQ(c.window->pickedValue(QStringLiteral("GroupMgr")).toString(), QStringLiteral("孙浇"));

    // renamed, then "同步编号": only the renamed team's rows of the project change
    TfrmProjGroupName& d = c.open<TfrmProjGroupName>("TfrmProjGroupName", QStringLiteral("项目班组信息"), QStringLiteral("99"));
    ASSERT_TRUE(d.CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ001")));
    c.click("BtnEdit");
    d.CdsMaster.fieldByName(QStringLiteral("ProjGroupName")).setAsString(QStringLiteral("钢筋一班"));
    // The new name has to be saved before btn1 carries it into the tables that keep a copy: the
    // team name in oper001 and gz001, and deptName in base006.
    c.click("BtnApply");
    c.click("btn1");
    EXPECT_EQ(c.value(QStringLiteral("select ProjGroupName from oper001 where ProjGroupID='BZ001'")), QStringLiteral("钢筋一班"));
    EXPECT_EQ(c.value(QStringLiteral("select ProjGroupName from gz001 where ProjGroupID='BZ001'")), QStringLiteral("钢筋一班"));
    EXPECT_EQ(c.value(QStringLiteral("select deptName from base006 where ClerkID='R0001'")), QStringLiteral("钢筋一班"));
    // BZ003 was not renamed, so its rows must keep their name; an update without the team
    // condition would fail here.
    EXPECT_EQ(c.value(QStringLiteral("select ProjGroupName from oper001 where ProjGroupID='BZ003'")), QStringLiteral("砌筑班组"));
}

}  // namespace
