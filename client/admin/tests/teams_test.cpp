// The team windows on the demo database: the project's and the public teams, numbers of new teams
// and sub-teams, the checks in order, the pick of unsaved or unaudited teams, "归入项目",
// "同步编号", the labour firm and "添加人员"; the company's own teams and their rights.

#include "admin_support.h"
#include "teams/teams.h"

#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// Sorted, so that the expected lists do not depend on the order in which the window shows its
// rows.
QStringList teamIds(dataset::ClientDataSet& ds) {
    QStringList out;
    for (int r = 0; r < ds.rowsShown(); ++r) out << ds.textAt(r, ds.fieldByName(QStringLiteral("ProjGroupID")).index());
    out.sort();
    return out;
}

// Type 99 opens the window for maintenance, without 确定; type 0 opens it as a picker. The labour
// firm picker and the action runner are replaced, so tests need no second window and can see which
// action was asked for.
struct TeamFixture : AdminFixture {
    TfrmProjGroupName* w = nullptr;
    QStringList actions;
    std::function<std::optional<std::pair<QString, QString>>()> pickFromCounterparties;  // the window's own

    explicit TeamFixture(const QString& type = QStringLiteral("99")) {
        // the three statements of "同步编号" travel as one text (the server double runs a text as ExecSQL does)
        w = &open<TfrmProjGroupName>(QStringLiteral("TfrmProjGroupName"), QStringLiteral("项目班组信息"), type);
        // Kept before the next statement overwrites it; the counterparty test puts it back to try
        // the real picker.
        pickFromCounterparties = w->PickLabourCompany;
        w->PickLabourCompany = [] {
            return std::make_optional(std::make_pair(QStringLiteral("CG004"), QStringLiteral("鑫泰劳务分包有限公司")));
        };
        w->RunAction = [this](const QString& a) { actions << a; };
    }
    // A field of the current record, so the caller first locates, inserts or edits the team it
    // means.
    dataset::Field& field(const char* name) { return w->CdsMaster.fieldByName(QString::fromLatin1(name)); }
};

TEST(ProjGroupName, ProjectAndPublicTeams) {
    TeamFixture f;
    EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("btnOK")));
    EXPECT_EQ(core::FormRef(QStringLiteral("TfrmProjGroupName")).data(), f.window.data());
    EXPECT_EQ(teamIds(f.w->CdsMaster), (QStringList{QStringLiteral("01001G001"), QStringLiteral("BZ001"), QStringLiteral("BZ001-1"),
                                                    QStringLiteral("BZ002"), QStringLiteral("BZ003")}));
    f.server.exec(
        QStringLiteral("insert into base005 (ComID, ProjID, CGCOMID, CGcomName, ProjGroupID, ProjGroupName, GroupMgr, IsAudi, MachID) "
                       "values ('01','01002G','CG004','鑫泰','BZ009','抹灰班组','周','1','m9')"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_FALSE(teamIds(f.w->CdsMaster).contains(QStringLiteral("BZ009")));
    // Setting the text only changes the choice; the handler is called by itself to read the list
    // again.
    f.w->Controls.setText(QStringLiteral("RGDWk"), QStringLiteral("公共"));
    f.w->RGDWkClick();
    EXPECT_TRUE(teamIds(f.w->CdsMaster).contains(QStringLiteral("BZ009")));
    // linked to the project, it is listed with the project's teams; a second link is refused
    ASSERT_TRUE(f.w->CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ009")));
    // The link is a row of its own in base005R, with the project as orgid; the team's record keeps
    // its project 01002G.
    f.click(QStringLiteral("btnMove"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base005R where ProjGroupid='BZ009' and orgid='01001G'")), 1);
    f.click(QStringLiteral("btnMove"));
    // Counted without the project, so a second link of any kind would show.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base005R where ProjGroupid='BZ009'")), 1);
    f.w->Controls.setText(QStringLiteral("RGDWk"), QStringLiteral("项目"));
    f.w->RGDWkClick();
    EXPECT_TRUE(teamIds(f.w->CdsMaster).contains(QStringLiteral("BZ009")));
    // number or name
    f.w->Controls.setText(QStringLiteral("EdtBH"), QStringLiteral("钢筋"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(teamIds(f.w->CdsMaster), (QStringList{QStringLiteral("BZ001"), QStringLiteral("BZ001-1")}));
    // The quote has to be searched for as plain text. Were it to end the string in the statement,
    // the condition would hold for every team and the list would not be empty.
    f.w->Controls.setText(QStringLiteral("EdtBH"), QStringLiteral("' or 1=1 --"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.w->CdsMaster.recordCount(), 0);
}

TEST(ProjGroupName, NumbersOfNewTeamsAndSubTeams) {
    struct Case {
        const char* what;
        bool sub;
        QString typed, expected;
    };
    // An empty number and 0 both ask for the next free one: BZ003 is the highest, so BZ004
    // follows, and neither the sub-team BZ001-1 nor 01001G001 disturbs the count. A typed number
    // is kept as it is, quote included.
    const Case cases[] = {
        {"no number", false, QString(), QStringLiteral("BZ004")},
        {"0", false, QStringLiteral("0"), QStringLiteral("BZ004")},
        {"typed", false, QStringLiteral("T'7"), QStringLiteral("T'7")},
        {"sub-team completed", true, QStringLiteral("BZ001-2"), QStringLiteral("BZ001-2")},
    };
    for (const Case& c : cases) {
        TeamFixture f;
        // The current team matters for a sub-team, which takes its parent, number prefix and
        // labour firm from it.
        ASSERT_TRUE(f.w->CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ001")));
        if (c.sub) {
            f.click(QStringLiteral("btnAddex"));
            EXPECT_EQ(f.field("ProjGroupID").asString(), QStringLiteral("BZ001-")) << c.what;
            EXPECT_EQ(f.field("ParentID").asString(), QStringLiteral("BZ001")) << c.what;
            EXPECT_EQ(f.field("CGCOMID").asString(), QStringLiteral("CG004")) << c.what;
        } else {
            f.click(QStringLiteral("BtnInsert"));
            // A new main team starts without a labour firm and gets CG004 from the replaced
            // picker; a sub-team already has its parent's.
            f.click(QStringLiteral("BtnPickCom"));
        }
        // For a sub-team this replaces the offered BZ001- with the completed number; in the first
        // case it makes sure the number is empty.
        f.field("ProjGroupID").setAsString(c.typed);
        f.field("ProjGroupName").setAsString(QStringLiteral("新班组"));
        f.field("GroupMgr").setAsString(QStringLiteral("O'Neil"));
        f.click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupID from base005 where ProjGroupName='新班组'")).toString(), c.expected)
            << c.what;
        EXPECT_EQ(f.server.value(QStringLiteral("select GroupMgr from base005 where ProjGroupName='新班组'")).toString(),
                  QStringLiteral("O'Neil"));
        EXPECT_EQ(f.server.value(QStringLiteral("select ProjID from base005 where ProjGroupName='新班组'")).toString(),
                  QStringLiteral("01001G"));
        // The test never sets MachID, so the save itself must have given the record its key.
        EXPECT_FALSE(f.server.value(QStringLiteral("select MachID from base005 where ProjGroupName='新班组'")).toString().isEmpty());
    }
}

TEST(ProjGroupName, ChecksInOrder) {
    struct Case {
        const char* what;
        QString number, firm, name, leader;
        QString message;
    };
    const QString dup = QStringLiteral("班组编号重复，请检查！");
    // Each case has exactly one thing wrong, so the message shows which check refused the record.
    // N1 is a number no team uses.
    const Case cases[] = {
        {"duplicate number", QStringLiteral("BZ002"), QStringLiteral("CG004"), QStringLiteral("x"), QStringLiteral("y"), dup},
        {"no labour firm", QStringLiteral("N1"), QString(), QStringLiteral("x"), QStringLiteral("y"),
         QStringLiteral("系统提示：[劳务单位] 不能为空，请检查并且输入！")},
        {"no name", QStringLiteral("N1"), QStringLiteral("CG004"), QString(), QStringLiteral("y"),
         QStringLiteral("系统提示：[班组名称] 不能为空，请检查并且输入！")},
        {"no leader", QStringLiteral("N1"), QStringLiteral("CG004"), QStringLiteral("x"), QString(),
         QStringLiteral("系统提示：[班组长] 不能为空，请检查并且输入！")},
    };
    for (const Case& c : cases) {
        TeamFixture f;
        f.click(QStringLiteral("BtnInsert"));
        f.field("ProjGroupID").setAsString(c.number);
        // The firm is not typed but picked, and the replaced picker gives CG004; an empty firm
        // simply means that nothing is picked.
        if (!c.firm.isEmpty()) f.click(QStringLiteral("BtnPickCom"));
        if (!c.name.isEmpty()) f.field("ProjGroupName").setAsString(c.name);
        if (!c.leader.isEmpty()) f.field("GroupMgr").setAsString(c.leader);
        // Posting through the window's Run turns the refusal into a message that lastText() can
        // read, instead of letting it end the test.
        f.window->Run([&] { f.w->CdsMaster.post(); });
        EXPECT_EQ(f.lastText(), c.message) << c.what;
        // The refused record stays open in insert state, so that what was typed can be corrected
        // and posted again.
        EXPECT_EQ(f.w->CdsMaster.state(), dataset::DataSetState::Insert) << c.what;
    }
    // an edit keeping its number passes (its own MachID is left out)
    TeamFixture f;
    ASSERT_TRUE(f.w->CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ001")));
    f.click(QStringLiteral("BtnEdit"));
    f.field("Tel").setAsString(QStringLiteral("139"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.server.value(QStringLiteral("select Tel from base005 where ProjGroupID='BZ001'")).toString(), QStringLiteral("139"));
}

TEST(ProjGroupName, PickRefusesUnsavedOrUnauditedTeams) {
    struct Case {
        const char* team;
        bool change;
        int result;
    };
    // BZ001 is audited and BZ003 is not. The third case takes the audited team but leaves an edit
    // unsaved, which is refused just the same.
    const Case cases[] = {{"BZ001", false, 1}, {"BZ003", false, 0}, {"BZ001", true, 0}};
    for (const Case& c : cases) {
        TeamFixture f(QStringLiteral("0"));
        ASSERT_TRUE(f.w->Controls.visible(QStringLiteral("btnOK")));
        ASSERT_TRUE(f.w->CdsMaster.locate(QStringLiteral("ProjGroupID"), QString::fromLatin1(c.team)));
        if (c.change) {
            // Neither posted nor applied, so the change is still pending when the team is picked.
            f.w->CdsMaster.edit();
            f.field("Tel").setAsString(QStringLiteral("1"));
        }
        f.w->DBGEHMasterDblClick();
        EXPECT_EQ(f.w->ModalResult, c.result) << c.team << c.change;
        if (c.result == 0) EXPECT_EQ(f.lastText(), QStringLiteral("系统提示: 未保存或未审核，不能选用！"));
    }
}

TEST(ProjGroupName, SyncRenamesOnlyRenamedTeamsOfTheProject) {
    TeamFixture f;
    // a bill of another project with an outdated name stays
    f.server.exec(
        QStringLiteral("insert into oper001 (MachID, ComID, ProjID, CGComID, ProjGroupID, ProjGroupName, GroupMgr) "
                       "values ('x1','01','01002G','CG004','BZ002','旧名','旧')"));
    ASSERT_TRUE(f.w->CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ001")));
    f.click(QStringLiteral("BtnEdit"));
    f.field("ProjGroupName").setAsString(QStringLiteral("钢筋一班"));
    f.field("GroupMgr").setAsString(QStringLiteral("王强"));
    f.click(QStringLiteral("BtnApply"));
    // Drops the statements logged while the team was saved, so that only those of 同步编号 are
    // counted.
    f.execs.clear();
    f.click(QStringLiteral("btn1"));
    ASSERT_EQ(f.execs.size(), 1);  // one text of three statements
    EXPECT_TRUE(f.execs.first().startsWith(QStringLiteral("update oper001 set projGroupName=b.projGroupName")));
    EXPECT_EQ(f.execs.first().count(QStringLiteral("update ")), 3);
    // Name and leader are joined into one value, so a single comparison shows that the bill
    // received both.
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupName+GroupMgr from oper001 where ProjGroupID='BZ001'")).toString(),
              QStringLiteral("钢筋一班王强"));
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupName from gz001 where ProjGroupID='BZ001'")).toString(),
              QStringLiteral("钢筋一班"));
    // The third table: the workers' records hold the team's name as their deptName.
    EXPECT_EQ(f.server.value(QStringLiteral("select deptName from base006 where ClerkID='R0001'")).toString(), QStringLiteral("钢筋一班"));
    // A team that was not renamed keeps its name on its bills.
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupName from oper001 where ProjGroupID='BZ003'")).toString(),
              QStringLiteral("砌筑班组"));
    // BZ002's name on this bill differs from the team's, so only the bill's other project, 01002G,
    // keeps it from being updated.
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupName from oper001 where MachID='x1'")).toString(), QStringLiteral("旧名"));
    // "添加人员" runs the workers' action
    f.click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(f.actions, QStringList{QStringLiteral("actGroupClerk")});
}

TEST(ProjGroupName, TheLabourFirmComesFromTheCounterpartyPicker) {
    TeamFixture f;
    QString title;
    // Must be set before the button is clicked: the picker is modal, and the hook is what chooses
    // a row and confirms while it is shown.
    core::SetModalShowHook([&](QWidget* shown) {
        title = shown->windowTitle();
        auto* picker = qobject_cast<framework::AncestorWindow*>(shown);
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->Form().Controls.visible(QStringLiteral("btnOK")));  // a picker, whatever the team window's mode
        ASSERT_TRUE(picker->Form().DSMaster->locate(QStringLiteral("CGComID"), QStringLiteral("CG001")));
        picker->Click(QStringLiteral("btnOK"));
    });
    // Puts the window's own picker back in place of the fixture's fixed answer.
    f.w->PickLabourCompany = f.pickFromCounterparties;
    f.click(QStringLiteral("BtnInsert"));
    f.click(QStringLiteral("BtnPickCom"));
    // The hook refers to the local `title`, so it is cleared before the test ends.
    core::SetModalShowHook({});
    EXPECT_EQ(title, QStringLiteral("劳务单位"));
    EXPECT_EQ(f.field("CGCOMID").asString(), QStringLiteral("CG001"));
    EXPECT_EQ(f.field("CGcomName").asString(), QStringLiteral("北京示范置业有限公司"));
}

TEST(ComGroupName, CompanyTeamsWithTheCallersRights) {
    AdminFixture f;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), AdminFixture::allRights());
    TfrmComGroupName& w = f.open<TfrmComGroupName>(QStringLiteral("TfrmComGroupName"), QStringLiteral("劳务收方单"), QStringLiteral("0"));
    // The window checks its rights under the title it was opened with, 劳务收方单, and not under its
    // class name; the last key asked for confirms it.
    EXPECT_EQ(w.RightsObjectName, QStringLiteral("劳务收方单"));
    ASSERT_FALSE(f.rightsKeys.isEmpty());
    EXPECT_EQ(f.rightsKeys.last(), QStringLiteral("劳务收方单"));
    // Just the company's own team: the BZ teams, which have outside labour firms, are not listed.
    EXPECT_EQ(teamIds(w.CdsMaster), QStringList{QStringLiteral("01001G001")});
    EXPECT_TRUE(w.Controls[QStringLiteral("DBEProjGroupName")].items.contains(QStringLiteral("机电安装队")));
    // a new team: numbered for the company and group, the company as its labour firm
    f.click(QStringLiteral("BtnInsert"));
    w.CdsMaster.fieldByName(QStringLiteral("ProjGroupName")).setAsString(QStringLiteral("水电班"));
    w.CdsMaster.fieldByName(QStringLiteral("GroupMgr")).setAsString(QStringLiteral("钱"));
    f.click(QStringLiteral("BtnApply"));
    // Neither number nor firm was entered. Numbering starts at 001 although 01001G001 exists, and
    // the company's code 01 and name stand in as the firm. Joining the fields with slashes checks
    // all four in one query.
    EXPECT_EQ(
        f.server.value(QStringLiteral("select ProjGroupID+'/'+CGCOMID+'/'+CGcomName+'/'+ProjID from base005 where ProjGroupName='水电班'"))
            .toString(),
        QStringLiteral("001/01/示范建设集团有限公司/01001G"));
    // unaudited: not picked; audited and saved: picked
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("001")));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 0);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示: 未保存或未审核，不能选用！"));
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("ProjGroupID"), QStringLiteral("01001G001")));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 1);
    // a duplicate number within the company
    f.click(QStringLiteral("BtnInsert"));
    // 001 is now taken by the team saved above, so this test depends on that earlier step.
    w.CdsMaster.fieldByName(QStringLiteral("ProjGroupID")).setAsString(QStringLiteral("001"));
    f.window->Run([&] { w.CdsMaster.post(); });
    EXPECT_EQ(f.lastText(), QStringLiteral("班组编号重复，请检查！"));
}

TEST(ComGroupName, TheGridShowsTheTeamsCompanyByNameInItsColumns) {
    AdminFixture f;
    // the companies of the session, which the company column looks the team's company up in
    test::DemoSessionBackend backend(f.server);
    f.session.SetBackend(&backend);
    // Clears the session's backend in its destructor, so it also happens when an ASSERT leaves the
    // test early. It is declared after `backend` and therefore destroyed before it, while the
    // backend still exists.
    struct Reset {
        core::SessionStore& store;
        ~Reset() { store.SetBackend(nullptr); }
    } reset{f.session};
    f.open<TfrmComGroupName>(QStringLiteral("TfrmComGroupName"), QStringLiteral("劳务收方单"), QStringLiteral("0"));
    auto* grid = qobject_cast<QTableView*>(f.window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    const QAbstractItemModel* m = grid->model();
    // the shown columns as they stand, left to right
    std::vector<int> shown;
    QStringList titles;
    for (int v = 0; v < m->columnCount(); ++v) {
        // `v` is the position on screen and `c` the model's column. They differ once columns have
        // been moved, and titles and cells must be read by the model's column.
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (grid->isColumnHidden(c)) continue;
        shown.push_back(c);
        titles << m->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("审核"), QStringLiteral("公司/机构"), QStringLiteral("班组编号"), QStringLiteral("班组名称"),
                           QStringLiteral("班组长"), QStringLiteral("电话"), QStringLiteral("身份证编号"), QStringLiteral("班组人数"),
                           QStringLiteral("等级"), QStringLiteral("说明")}));
    ASSERT_EQ(m->rowCount(), 1);
    // Stops the test here if the count is wrong, as the lines below index into `shown`.
    ASSERT_EQ(shown.size(), 10u);
    // The cell shows the company's name, looked up in the session's companies, where the record
    // holds only its code.
    EXPECT_EQ(m->index(0, shown[1]).data().toString(), QStringLiteral("示范建设集团有限公司"));
    EXPECT_EQ(m->index(0, shown[2]).data().toString(), QStringLiteral("01001G001"));
    f.closeWindow();  // before the session's companies go
}

}  // namespace
