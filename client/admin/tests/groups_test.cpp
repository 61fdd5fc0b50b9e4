// The group rights window and the group editor on the demo database: grants only add missing rows
// (optionally for a subtree, children first), "全部应用修改", "全选", "全删除", "模版", the recompute
// after a save, group numbering and the deletes of a removed group's rows.

#include "admin_support.h"
#include "groups/sysempwr.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <QStyle>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using dataset::ClientDataSet;
using veltrane::admin::test::AdminFixture;

namespace {

// The tests build this on the stack with TEST rather than TEST_F, so one test can create it
// several times and start each table case from a fresh demo database.
struct GroupsFixture : AdminFixture {
    // The session's company is set before the window opens, because the window takes its Company,
    // and with it the list of groups, from there. The recorder is hooked in straight after
    // opening, ahead of the first save.
    TFrmSysEmpwr& openGroups() {
        session.Record().ComID = QStringLiteral("01");
        TFrmSysEmpwr& w = open<TFrmSysEmpwr>(QStringLiteral("TFrmSysEmpwr"), QStringLiteral("系统用户组"), QStringLiteral("99"));
        // Stands in for the recompute of rights: it notes the arguments as "company/user", for
        // example "01/AllUser", and changes no rights. It captures this, so the fixture has to
        // outlive the form.
        w.ApplyEmpower = [this](const QString& com, const QString& user) { empowered << com + QLatin1Char('/') + user; };
        return w;
    }
    // Walks the whole dataset and leaves the cursor past the last row. Callers that read a field
    // afterwards locate their row again first. An empty dataset gives an empty list.
    static QStringList objects(TFrmSysEmpwr& w) {
        QStringList out;
        for (w.CdsMaster.first(); !w.CdsMaster.eof(); w.CdsMaster.next())
            out << w.CdsMaster.fieldByName(QStringLiteral("ObjectID")).asString();
        return out;
    }
    // Clears every grant box before ticking the named ones, so nothing left from an earlier state
    // slips into the grant. It sets the state directly and runs no click handler.
    static void tick(TFrmSysEmpwr& w, std::initializer_list<const char*> boxes) {
        for (const RightBox& b : GrantBoxes()) w.Controls[QString::fromLatin1(b.control)].checked = false;
        for (const char* b : boxes) w.Controls[QString::fromLatin1(b)].checked = true;
    }
    QStringList empowered;
};

TEST(SysEmpwr, OpensTheGroupsOfTheCompanyWithTheRightsOfTheFirst) {
    GroupsFixture f;
    TFrmSysEmpwr& w = f.openGroups();
    EXPECT_EQ(w.Company, QStringLiteral("01"));
    EXPECT_EQ(w.SysRole.recordCount(), 4);
    ASSERT_TRUE(core::LocateFieldText(w.SysRole, QStringLiteral("roleID"), QStringLiteral("001")));
    // The expected number comes from the server, not from a constant, so the check is that the
    // list follows the group just located, whatever number of rights the demo data gives it.
    EXPECT_EQ(f.objects(w).size(), f.server.value(QStringLiteral("select count(*) from sys003 where comID='01' and roleID='001'")).toInt());
    EXPECT_TRUE(f.objects(w).contains(QStringLiteral("P0105007")));
    // the subtree of an area: children before their parent, the node last
    EXPECT_EQ(w.CollectSubtree(QStringLiteral("P0102")), (QStringList{QStringLiteral("P0102001"), QStringLiteral("P0102")}));
    EXPECT_EQ(w.CollectSubtree(QStringLiteral("P0102001")), QStringList{QStringLiteral("P0102001")});
}

TEST(SysEmpwr, GrantsAddMissingRowsOnly) {
    struct Case {
        const char* what;
        const char* node;
        int answer;  // to "是否加入所有下级？" (0: not asked)
        // Objects expected as new rows, not the whole list afterwards; empty means the grant
        // changes nothing.
        QStringList added;
    };
    const Case cases[] = {
        {"an existing row stays as it is", "P0101001", 0, {}},
        {"subtree, yes: children first, the node last", "P0102", core::IDYES, {QStringLiteral("P0102001"), QStringLiteral("P0102")}},
        {"subtree, no: the node only", "P0102", core::IDNO, {QStringLiteral("P0102")}},
        {"a leaf grants itself", "P0102001", 0, {QStringLiteral("P0102001")}},
    };
    // A new fixture per case: a grant made in one case would otherwise count as an existing row in
    // the next, and P0102 is granted twice.
    for (const Case& c : cases) {
        GroupsFixture f;
        TFrmSysEmpwr& w = f.openGroups();
        ASSERT_TRUE(core::LocateFieldText(w.SysRole, QStringLiteral("roleID"), QStringLiteral("001")));
        // Two boxes ticked and the rest clear, so a new row shows both outcomes: "1" for the
        // ticked rights and an empty field for canadd.
        GroupsFixture::tick(w, {"chkSee", "chkPrint"});
        const QStringList before = GroupsFixture::objects(w);
        const QString seeBefore = w.CdsMaster.fieldByName(QStringLiteral("canprint")).asString();
        // Queued before the click, since the question comes up while btnAudiClick runs. Cases with
        // 0 queue nothing.
        if (c.answer) f.boxes.answers.push_back(c.answer);
        w.FocusedObject = QString::fromLatin1(c.node);
        w.btnAudiClick();
        QStringList after = GroupsFixture::objects(w);
        // removeOne takes out a single occurrence per earlier row. If a grant repeated P0101001,
        // one of its two entries would stay in the list and differ from the empty expectation, so
        // duplicates are caught as well as additions.
        for (const QString& id : before) after.removeOne(id);
        QStringList want = c.added;
        // Both lists are sorted because this comparison is about which rows were added; the
        // children-first order is checked through CollectSubtree in the test above.
        after.sort();
        want.sort();
        EXPECT_EQ(after, want) << c.what;
        for (const QString& id : c.added) {
            ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("ObjectID"), id));
            EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("CanSee")).asString(), QStringLiteral("1")) << c.what;
            EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("canprint")).asString(), QStringLiteral("1")) << c.what;
            EXPECT_TRUE(w.CdsMaster.fieldByName(QStringLiteral("canadd")).asString().isEmpty()) << c.what;
            EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("01"));
        }
        // P0101 had its row before the grant, with canprint at "0". Though chkPrint is ticked it
        // must still read "0", which shows that a grant leaves the rights of existing rows alone.
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("ObjectID"), QStringLiteral("P0101")));
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("canprint")).asString(), QStringLiteral("0")) << c.what << seeBefore.toStdString();
    }
}

// The steps build on one another and must stay in this order: tick all, write to all rows, save,
// delete all, save, then switch to the template company.
TEST(SysEmpwr, ApplyToAllSelectAllDeleteAllAndTheRecomputeAfterTheSave) {
    GroupsFixture f;
    TFrmSysEmpwr& w = f.openGroups();
    ASSERT_TRUE(core::LocateFieldText(w.SysRole, QStringLiteral("roleID"), QStringLiteral("001")));
    // The handler is called directly, without a real click, so the new state of the box has to be
    // set first for chkAllClick to pass on to the others.
    w.Controls[QStringLiteral("chkAll")].checked = true;
    w.chkAllClick();
    for (const RightBox& b : GrantBoxes()) EXPECT_TRUE(w.Controls[QString::fromLatin1(b.control)].checked);
    // One box is cleared so that both values can be seen. Unlike a grant, which leaves the
    // unticked rights of a new row empty, btnRunClick writes "0" for them in every row.
    w.Controls[QStringLiteral("chkAudit")].checked = false;
    w.btnRunClick();
    for (w.CdsMaster.first(); !w.CdsMaster.eof(); w.CdsMaster.next()) {
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("canadd")).asString(), QStringLiteral("1"));
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("canaudit")).asString(), QStringLiteral("0"));
    }
    w.BtnApplyClick();
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from sys003 where comID='01' and roleID='001' and canadd='1'")).toInt(),
              w.CdsMaster.recordCount());
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from sys003 where comID='01' and roleID='001' and canaudit<>'0'")).toInt(), 0);
    // One save asks for one recompute, for the whole company. This is compared before the second
    // save below, which could add another entry.
    EXPECT_EQ(f.empowered, QStringList{QStringLiteral("01/AllUser")});
    w.BtnDelClick();
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
    w.BtnApplyClick();
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from sys003 where comID='01' and roleID='001'")).toInt(), 0);
    // "模版": the groups of the template company
    w.btnMBClick();
    // The button changes the company of the window itself: from here Company is "def" and the
    // group query filters on it.
    EXPECT_EQ(w.Company, QStringLiteral("def"));
    EXPECT_EQ(w.CompanyLabel, QStringLiteral("模版公司"));
    EXPECT_EQ(w.SysRole.commandText(), QStringLiteral("select * from sys002 where ComID='def' "));
}

// The rights list as the user meets it: the object by name, a check box per right; a click on a box
// and the space key on a focused box change the right, and the save stores "1" or "0".
TEST(SysEmpwr, RightsAreCheckBoxesTickedWithTheMouseAndTheSpaceKey) {
    GroupsFixture f;
    TFrmSysEmpwr& w = f.openGroups();
    ASSERT_TRUE(core::LocateFieldText(w.SysRole, QStringLiteral("roleID"), QStringLiteral("001")));
    QApplication::processEvents();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(f.window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(admin::test::ShownTitles(grid),
              (QStringList{"模块名称", "模块编号", "可见", "增加", "删除", "编辑", "查询", "复制", "审核", "反审", "导出", "打印"}));
    // Finds the cell by object and field name, so the test doesn't depend on row or column
    // positions. It also makes that row current in the dataset, which the later fieldByName checks
    // rely on.
    auto cell = [&](const char* object, const char* field) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // lambda has to return an index.
        EXPECT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("ObjectID"), QString::fromLatin1(object))) << object;
        QApplication::processEvents();
        return grid->model()->index(w.CdsMaster.currentRow(), grid->dataModel()->columnOf(QString::fromLatin1(field)));
    };
    const QModelIndex name = cell("P0101", "ObjectName");
    EXPECT_EQ(name.data().toString(), QStringLiteral("工程信息"));
    // P0101 may not print: its box is empty, no "0" is written in the cell
    const QModelIndex print = cell("P0101", "canprint");
    EXPECT_EQ(print.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(print.data(Qt::DisplayRole).toString(), QString());
    // The option describes the cell as the view would, so the style can tell where the check box
    // is drawn. Without HasCheckIndicator it would have no box to place, and a click elsewhere in
    // the cell need not toggle the right.
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.rect = grid->visualRect(print);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = Qt::Unchecked;
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
    // Sent to the viewport, which receives the mouse events of an item view and whose coordinates
    // visualRect uses.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    QApplication::processEvents();
    // The same index is read again after the change. A plain QModelIndex holds only while the
    // model is not reset and its rows do not move, so steps that reload the list need a new call
    // of cell.
    EXPECT_EQ(print.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("canprint")).asString(), QStringLiteral("1"));
    // P0101001 may see: the space key on its focused box takes the right away
    const QModelIndex see = cell("P0101001", "cansee");
    // The key needs both the keyboard focus on the grid and a current cell; locating the row in
    // the dataset does not by itself choose the column.
    grid->setFocus();
    grid->setCurrentIndex(see);
    QTest::keyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(see.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    f.mouseClick(QStringLiteral("BtnApply"));
    const QString row = QStringLiteral("select %1 from sys003 where comID='01' and roleID='001' and ObjectID='%2'");
    EXPECT_EQ(f.server.value(row.arg(QStringLiteral("canprint"), QStringLiteral("P0101"))).toString(), QStringLiteral("1"));
    EXPECT_EQ(f.server.value(row.arg(QStringLiteral("cansee"), QStringLiteral("P0101001"))).toString(), QStringLiteral("0"));
    // the other rights of both rows are as they were
    const struct {
        const char* object;
        const char* field;
        const char* value;
    } kept[] = {{"P0101", "cansee", "1"},
                {"P0101", "canadd", "0"},
                {"P0101", "canexport", "0"},
                {"P0101001", "canprint", "1"},
                {"P0101001", "canquery", "1"}};
    // The expected values include both "0" and "1", so a save that wrote one value over all rights
    // of an edited row would fail here.
    for (const auto& k : kept)
        EXPECT_EQ(f.server.value(row.arg(QString::fromLatin1(k.field), QString::fromLatin1(k.object))).toString(),
                  QString::fromLatin1(k.value))
            << k.object << " " << k.field;
    EXPECT_EQ(f.empowered, QStringList{QStringLiteral("01/AllUser")});
}

TEST(SysRole, ANewGroupIsNumberedAndARemovedGroupTakesItsRowsAlong) {
    AdminFixture f;
    f.session.Record().ComID = QStringLiteral("01");
    // Queued before the window opens, because the question is asked on opening. With "no" the test
    // starts its own insert below.
    f.boxes.answers.push_back(core::IDNO);  // "是否开始增加数据?"
    TFrmSysRole& w = f.open<TFrmSysRole>(QStringLiteral("TFrmSysRole"), QStringLiteral("系统用户组"), QStringLiteral("99"));
    EXPECT_EQ(w.Company, QStringLiteral("01"));
    ClientDataSet& ds = w.CdsMaster;
    w.BtnInsertClick();
    ds.fieldByName(QStringLiteral("rolename")).setAsString(QStringLiteral("新组"));
    ds.post();
    // 4 plus 1 gives 5, padded with zeros to three digits like the codes 001 and 003.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("roleID")).asString(), QStringLiteral("005"));  // "01用户组编号" stood at 4
    // The statements pick their rows by what sys002 no longer holds, so they work only once the
    // removal of the group is stored there; run earlier, they would still find 003 and leave its
    // rows. The text is compared exactly, spaces and line breaks included.
    EXPECT_EQ(w.OrphanDeleteSql(),
              QStringLiteral("Delete  from sys003 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01')\r\n"
                             "Delete  from sys004 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01')\r\n"
                             "Delete  from Sys030 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01' )"));
    // deleting "材料人员" (003) removes its rights, its users' rights and its memberships
    ASSERT_TRUE(core::LocateFieldText(ds, QStringLiteral("roleID"), QStringLiteral("003")));
    ds.deleteRecord();
    w.BtnApplyClick();
    ASSERT_FALSE(f.execs.isEmpty());
    for (const char* table : {"sys003", "sys004", "Sys030"})
        EXPECT_EQ(
            f.server.value(QStringLiteral("select count(*) from ") + QString::fromLatin1(table) + QStringLiteral(" where RoleID='003'"))
                .toInt(),
            0)
            << table;
    // The counterpart to the counts above: the membership of a group that still exists must
    // survive the clean-up.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys030 where RoleID='001'")).toInt(), 1);
}

}  // namespace

// Opened from its menu action: the groups' list on the left of the objects' tree, the rights on
// the right with the template button and the company above them and the grant panel below; the
// bottom buttons and the tool bar of the groups; the groups' pop-up menu on a right click.
TEST(SysEmpwr, FromItsActionTheGroupsStandLeftOfTheObjectsAndTheGrantPanelUnderTheRights) {
    AdminFixture f;
    f.session.Record().ComID = QStringLiteral("01");
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{f.session};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    bool shown = false;
    // The hook runs while the modal window is open, so all checks on the window belong inside it.
    // A failed ASSERT leaves only this lambda, not the test.
    core::SetModalShowHook([&](QWidget* w) {
        shown = true;
        // A fixed size keeps the positions compared below independent of the window's default
        // size.
        w->resize(1200, 700);
        QApplication::processEvents();
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_TRUE(a);
        // Gives a control's rectangle in window coordinates, so controls with different parents
        // can be compared. A missing or hidden control gives a null rectangle.
        auto place = [&](const QString& name) -> QRect {
            QWidget* c = a->Widget(name);
            return c && c->isVisible() ? QRect(c->mapTo(w, QPoint(0, 0)), c->size()) : QRect();
        };
        const QRect groups = place(QStringLiteral("DBGRole")), rights = place(QStringLiteral("DBGEHMaster")),
                    grant = place(QStringLiteral("pnlGrant")), mb = place(QStringLiteral("btnMB")), all = place(QStringLiteral("chkAll"));
        auto* tree = qobject_cast<SideTreeWindow*>(w)->Tree();
        const QRect objects(tree->mapTo(w, QPoint(0, 0)), tree->size());
        // Has to come before the comparisons: a null rectangle has right() at -1, so a hidden
        // group list would pass as standing left of the tree.
        ASSERT_TRUE(groups.isValid() && rights.isValid() && grant.isValid() && mb.isValid() && all.isValid());
        EXPECT_LT(groups.right(), objects.left());
        EXPECT_LT(objects.right(), rights.left());
        EXPECT_LT(mb.bottom(), rights.top());
        EXPECT_LT(rights.bottom(), grant.top());
        EXPECT_TRUE(grant.contains(all));
        EXPECT_EQ(qobject_cast<QLabel*>(a->Widget(QStringLiteral("lblCom")))->text(), QStringLiteral("示范建设集团有限公司"));
        // Collects the texts of the visible controls in the order of childrenOf, so the lists
        // below check the order as well as the wording. Buttons give the text on the widget, other
        // controls their caption; labels are skipped.
        auto shownTexts = [&](const QString& parent) {
            QStringList out;
            for (framework::ControlState* c : a->Form().Controls.childrenOf(parent))
                if (QWidget* x = a->Widget(c->name); x && x->isVisible() && !qobject_cast<QLabel*>(x))
                    out << (qobject_cast<QAbstractButton*>(x) ? qobject_cast<QAbstractButton*>(x)->text() : c->caption);
            return out;
        };
        EXPECT_EQ(shownTexts(QStringLiteral("PnlBotton")),
                  (QStringList{"增加组(&A)", "修改组(&E)", "全删除", "取消(&R)", "关闭(&Q)", "打印(&P)", "预览(&V)", "保存(&S)", "授权"}));
        EXPECT_EQ(shownTexts(QStringLiteral("pnlGrant")),
                  (QStringList{"可见", "增加", "删除", "编辑", "查询", "复制", "审核", "导出", "打印", "反审", "全选", "全部应用修改"}));
        auto* groupGrid = qobject_cast<framework::TDBGridEhEx*>(a->Widget(QStringLiteral("DBGRole")));
        EXPECT_EQ(admin::test::ShownTitles(groupGrid), (QStringList{"组名", "编号"}));
        // a right click on the second group makes it current and offers the group menu
        QMenu* menu = groupGrid->popupMenu();
        ASSERT_TRUE(menu);
        QStringList items;
        for (QAction* act : menu->actions()) items << act->text();
        EXPECT_EQ(items, (QStringList{"增加修改组", "查看", "刷新用户组"}));
        const QRect second = groupGrid->visualRect(groupGrid->model()->index(1, 0));
        // The event carries the same point twice, local to the viewport and global: the first
        // picks the row, the second is the screen position for a menu.
        QContextMenuEvent right(QContextMenuEvent::Mouse, second.center(), groupGrid->viewport()->mapToGlobal(second.center()));
        QApplication::sendEvent(groupGrid->viewport(), &right);
        QApplication::processEvents();
        EXPECT_TRUE(menu->isVisible());
        veltrane::testsupport::CloseShown(menu);
        auto& rules = a->FormAs<TFrmSysEmpwr>();
        EXPECT_EQ(rules.SysRole.fieldByName(QStringLiteral("roleID")).asString(), QStringLiteral("002"));
        // "刷新用户组" reruns the list and keeps the group
        QStringList opened;
        // Replaced before any action that opens the editor, so that calls are counted and no
        // second window opens inside this one.
        rules.ShowGroupEditor = [&] { opened << QStringLiteral("editor"); };
        // The actions are taken by position, which relies on the item order checked above: 2 is
        // "刷新用户组", 1 is "查看".
        menu->actions().at(2)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(rules.SysRole.fieldByName(QStringLiteral("roleID")).asString(), QStringLiteral("002"));
        menu->actions().at(1)->trigger();
        // The window was opened by the operation, not by the fixture, but mouseClick looks for its
        // button in f.window. It is lent for this click and reset before the window closes.
        f.window = a;
        f.mouseClick(QStringLiteral("BtnEdit"));
        // One entry from "查看" and one from BtnEdit: both lead to the same editor, and the refresh
        // adds none.
        EXPECT_EQ(opened, (QStringList{"editor", "editor"}));
        f.window = nullptr;
        veltrane::testsupport::CloseShown(w);
    });
    EXPECT_TRUE(op.execute(QStringLiteral("ACreatefrmSysempwr")));
    // The hook outlives this test unless cleared, and it refers to local variables here; a modal
    // window shown later would call into a finished function.
    core::SetModalShowHook({});
    // If the hook had not run, none of the checks inside it would have either, and the test would
    // pass without looking at the window.
    EXPECT_TRUE(shown);
}
