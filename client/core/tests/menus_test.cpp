// The menus as data, the menu rights, the installation-mode menus, the tree navigation, the pages
// of the navigation window, the idle count and the progress counter.
#include "recording_windows.h"

#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/progress.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane::core;
using veltrane::core::testing::RecordingWindows;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A login without a server: op works on the run, session and windows declared before it, and the
// menu reads its action states from op. The lookup captures this and op is given the menu's
// address, so a Harness must stay where it was built and not be copied.
struct Harness {
    SimpleRunDescriptor run;
    SimpleSession session;
    RecordingWindows windows{run};
    TDMC_Operation op{run, session, windows};
    MenuModel menu{BuildMainMenu()};
    Harness() {
        menu.setActionLookup([this](const QString& n) { return op.state(n); });
        op.setMainMenu(&menu);
    }
};

// Checks the link between menus and actions from both sides: a bound name must be known to op, and
// a visible action must be reachable from the main or the tree menu. Entries without an action,
// such as mere parents, are passed over.
TEST(Menus, EveryBoundActionExistsAndEveryVisibleActionHasAnEntry) {
    Harness h;
    QSet<QString> bound;
    for (MenuModel m : {MenuModel(BuildMainMenu()), MenuModel(BuildTreeMenu())}) {
        m.forEach([&](MenuEntry& e, int) {
            if (e.action.isEmpty()) return;
            EXPECT_NE(h.op.state(e.action), nullptr) << e.action.toStdString();
            bound.insert(e.action);
        });
    }
    QStringList missing;
    for (const ActionDef& d : ActionTable())
        if (d.visible && !bound.contains(d.name)) missing << d.name;
    // "Action1" is the list's one unnamed placeholder action.
    EXPECT_EQ(missing, QStringList{QStringLiteral("Action1")});
}

// The rights tests below stop two menus before the end, so the order of the top menus matters as
// well as their captions.
TEST(Menus, LastTwoMenusAreWindowAndHelp) {
    const auto top = BuildMainMenu();
    QStringList captions;
    for (const auto& m : top) captions << m.caption;
    EXPECT_EQ(captions, (QStringList{U("文件(&F)"), U("工程信息"), U("成本预算"), U("现场施工"), U("生产管理"), U("资金费用"),
                                     U("成本分析"), U("合同管理"), U("设备安装"), U("系统管理"), U("窗口"), U(" 帮助")}));
}

TEST(Menus, NavigationControlsPointAtExistingTargets) {
    Harness h;
    for (const NavControl& c : NavControls()) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.target == NavTarget::Action) {
            EXPECT_NE(h.op.state(c.action), nullptr);
        }
        if (c.target == NavTarget::Menu) {
            MenuEntry* parent = h.menu.findByPath(c.menuPath);
            ASSERT_NE(parent, nullptr);
            // Every caption but one finds exactly one entry below its menu entry.
            int found = 0;
            // The comparison is made first and adds 0 or 1. Only direct children are counted, so a
            // control's caption must match an entry one level below its menu path.
            for (const MenuEntry& e : parent->children) found += h.menu.caption(e) == c.caption;
            EXPECT_EQ(found, c.caption == U("年度计划产值") ? 0 : 1);
        }
    }
}

// ---- menu rights ----

TEST(MenuRights, UserWithoutRightsSeesDisabledEntriesAndAdminSeesAll) {
    Harness h;
    h.session.user = QStringLiteral("zhangsan");
    // Grants one caption and refuses the rest, so exactly one counted entry may end up enabled.
    h.op.setRowRights([](const QString& caption, QString*, bool*) { return caption == U("建设项目"); });
    h.op.AfterLogin();
    int enabled = 0, disabled = 0;
    auto& top = h.menu.top();
    // Written as i + 2 < size so that the unsigned index cannot wrap below zero; it leaves out the
    // last two menus.
    for (size_t i = 0; i + 2 < top.size(); ++i)
        for (MenuEntry& s : top[i].children) {
            if (h.menu.caption(s) == QLatin1String("-")) continue;
            // Separators and entries with tag 999 are not counted, since the rights do not decide
            // their state. Both the second level and its children go through here, giving 1 + 335
            // = 336 entries in all.
            auto count = [&](MenuEntry& e) {
                if (e.tag == 999 || h.menu.caption(e) == QLatin1String("-")) return;
                (h.menu.enabled(e) ? enabled : disabled)++;
            };
            for (MenuEntry& t : s.children) count(t);
            count(s);
        }
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(disabled, 335);  // every other entry of the ten menus before Window and Help
    EXPECT_TRUE(h.op.state(QStringLiteral("actProjUnitInfo"))->enabled);
    EXPECT_FALSE(h.op.state(QStringLiteral("actMaterialIn"))->enabled);
    // Exempt entries and the last two menus keep their state.
    EXPECT_TRUE(h.op.state(QStringLiteral("OtherLoginOut"))->enabled);
    EXPECT_TRUE(h.op.state(QStringLiteral("DM.actAbout"))->enabled);

    Harness admin;
    admin.session.user = QStringLiteral("ADMIN");
    int asked = 0;
    // The comma expression counts the question and then refuses it. If the administrator were
    // asked at all, asked would rise and the actions would be disabled; the test expects neither.
    admin.op.setRowRights([&](const QString&, QString*, bool*) { return ++asked, false; });
    admin.op.AfterLogin();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(admin.op.state(QStringLiteral("actMaterialIn"))->enabled);
}

TEST(MenuRights, RightsRenameAndHideActions) {
    Harness h;
    h.session.user = QStringLiteral("zhangsan");
    // Hidden before the rights are applied, to show that a granted right does not bring a hidden
    // action back.
    h.op.state(QStringLiteral("actKQ"))->visible = false;  // hidden already ("考勤明细")
    // The callback answers in three ways: the return value is the right itself, actCaption is the
    // text the action shall carry, and visible can hide an action although its right is granted.
    // For 材料入库 only the caption changes; for 材料出库 the action is granted but hidden.
    h.op.setRowRights([](const QString& caption, QString* actCaption, bool* visible) {
        if (caption == U("材料入库")) {
            *actCaption = U("材料进场");
            return true;
        }
        if (caption == U("材料出库") || caption == U("考勤明细")) {
            *actCaption = caption;
            *visible = false;  // isclose
            return true;
        }
        return false;
    });
    h.op.ApplyMenuRights();
    EXPECT_EQ(h.op.state(QStringLiteral("actMaterialIn"))->caption, U("材料进场"));
    EXPECT_TRUE(h.op.state(QStringLiteral("actMaterialIn"))->enabled);
    EXPECT_FALSE(h.op.state(QStringLiteral("actMaterialOut"))->visible);
    EXPECT_FALSE(h.op.state(QStringLiteral("actKQ"))->visible);
}

// Follows one login through its hooks: messages are processed twice, then the user panel is set,
// then the rights are asked for, and last the installation menus are switched.
TEST(MenuRights, AfterLoginSetsTheUserPanelThenRightsThenInstallationMenus) {
    Harness h;
    h.session.user = QStringLiteral("zhangsan");
    h.session.name = U("张三");
    h.session.isAZ = true;
    std::vector<std::string> order;
    QString panel;
    h.op.setRowRights([&](const QString&, QString*, bool*) {
        // The rights are asked entry by entry, so a run of questions is folded into one "rights".
        // Were another step to come between two questions, "rights" would appear twice and the
        // order check would fail.
        if (order.empty() || order.back() != "rights") order.push_back("rights");
        return true;
    });
    TDMC_Operation::AfterLoginHooks hooks;
    hooks.processMessages = [&] { order.push_back("messages"); };
    hooks.setUserPanel = [&](const QString& t) {
        order.push_back("panel");
        panel = t;
    };
    h.op.setAfterLoginHooks(hooks);
    EXPECT_TRUE(h.op.AfterLogin());
    EXPECT_EQ(order, (std::vector<std::string>{"messages", "messages", "panel", "rights"}));
    // The panel shows the name first and the login in brackets, taken from session.name and
    // session.user.
    EXPECT_EQ(panel, U(" 用户：张三(zhangsan)"));
    // The installation menus came last: they win over the rights.
    EXPECT_TRUE(h.menu.findByName(QStringLiteral("NQYDE"))->visible);
}

// An Error from the message processing must not escape AfterLogin(): it becomes a warning box, the
// terminate hook runs and the result is false, so that the caller does not carry on with a
// half-finished login.
TEST(MenuRights, FailingMessagesEndTheProgram) {
    RecordingMessageBoxes boxes;
    Harness h;
    int calls = 0;
    bool ended = false;
    TDMC_Operation::AfterLoginHooks hooks;
    hooks.processMessages = [&] {
        // The first call passes and the second throws, so the failure comes at the last message
        // step before the user panel.
        if (++calls == 2) throw Error(QStringLiteral("busy"));
    };
    hooks.terminate = [&] { ended = true; };
    h.op.setAfterLoginHooks(hooks);
    EXPECT_FALSE(h.op.AfterLogin());
    EXPECT_TRUE(ended);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().title, U("警告"));
    EXPECT_EQ(boxes.last().text, U("网络忙,数据无法加载,程序将退出,请重试!"));
    EXPECT_EQ(boxes.last().buttons, BoxButtons::OkCancel);
}

// ---- installation mode ----

TEST(InstallationMenus, ModeSwapsEntriesAndRebindsTheLabourEntry) {
    Harness h;
    // The third round goes back to installation mode, which shows that the switch can be made
    // repeatedly on the same menu and leaves nothing behind from the round before.
    for (bool az : {true, false, true}) {
        h.session.isAZ = az;
        h.op.ApplyInstallationMenus();
        for (const char* n : {"mniNbg", "NBZYG", "NCLJHA", "Nfczj", "Njxzj", "NQYDE"})
            EXPECT_EQ(h.menu.findByName(QString::fromLatin1(n))->visible, az) << n;
        // The counterpart of the six entries above: shown only outside installation mode.
        EXPECT_EQ(h.menu.findByName(QStringLiteral("Nxyjh"))->visible, !az);
        MenuEntry* e = h.menu.findByName(QStringLiteral("N2qbsf"));
        // One entry serves both modes. Its action and its caption change together, so that the
        // text always matches what a click would start.
        EXPECT_EQ(e->action, az ? QStringLiteral("actManWorkPayEx") : QStringLiteral("ActQBSF"));
        EXPECT_EQ(h.menu.caption(*e), az ? U("班组工程收方") : U("清包收方暂结"));
    }
}

TEST(InstallationMenus, CostBudgetListNeedsInstallModeOrSubProjects) {
    // Either flag alone is enough to enable the list. A new Harness for each row keeps the enabled
    // state of one row from reaching the next.
    for (auto [az, sub, on] : std::vector<std::tuple<bool, bool, bool>>{{false, false, false}, {true, false, true}, {false, true, true}}) {
        Harness h;
        h.session.isAZ = az;
        h.session.subProj = sub;
        h.op.ApplyInstallationMenus();
        EXPECT_EQ(h.op.state(QStringLiteral("ActDRQYDE"))->enabled, on);
    }
}

// Here the client's own model holds both menus. The actions are bound and the main menu handed to
// op before the installation mode is applied, and the project switches follow last.
TEST(ProjectMenus, ParameterSwitchesHideEntriesAndTheirTreeTwins) {
    ClientMainModel m;
    SimpleRunDescriptor run;
    SimpleSession session;
    RecordingWindows windows{run};
    TDMC_Operation op{run, session, windows};
    m.bindActions(&op);
    op.setMainMenu(&m.mainMenu());
    session.isAZ = false;
    op.ApplyInstallationMenus();
    // The first switch hides actzbqdjj in both menus; the second is off, so acttsqdjj stays
    // visible in the tree.
    m.applyProjectMenuSwitches(true, false);
    EXPECT_FALSE(m.mainMenu().findByAction(QStringLiteral("actzbqdjj")).front()->visible);
    EXPECT_FALSE(m.treeMenu().findByAction(QStringLiteral("actzbqdjj")).front()->visible);
    EXPECT_TRUE(m.treeMenu().findByAction(QStringLiteral("acttsqdjj")).front()->visible);
    // Only the main menu was handed to op, yet the tree entries must be hidden too once
    // installation mode is off. The caption check makes sure that the entry is found under its
    // name with its own text.
    EXPECT_FALSE(m.treeMenu().findByName(QStringLiteral("NQYDE"))->visible);
    EXPECT_EQ(m.treeMenu().findByName(QStringLiteral("NQYDE"))->caption, U("成本控制预算"));
    EXPECT_FALSE(m.treeMenu().findByName(QStringLiteral("mniNbg"))->visible);
}

// ---- tree navigation ----

TEST(TreeNavigation, AreasEntriesAndActionNodes) {
    Harness h;
    MenuModel tree(BuildTreeMenu());
    tree.setActionLookup([&](const QString& n) { return h.op.state(n); });
    // Set before BuildTreeNavigation(), because the node tree is built once from the menu and held
    // as a constant from then on.
    h.op.state(QStringLiteral("actFBJSD"))->enabled = false;  // a second-level entry without right
    const TreeNavNode root = BuildTreeNavigation(tree);
    EXPECT_EQ(root.text, U("打开项目"));
    EXPECT_EQ(root.image, 1);
    QStringList areas;
    for (const TreeNavNode& a : root.children) areas << a.text;
    EXPECT_EQ(areas.first(), U("工程信息"));
    EXPECT_FALSE(areas.contains(U("文件(&F)")));
    EXPECT_FALSE(areas.contains(U("窗口")));
    EXPECT_TRUE(areas.contains(U("其它应用")));
    const TreeNavNode& info = root.children.front();
    ASSERT_FALSE(info.children.empty());
    const TreeNavNode& first = info.children.front();
    EXPECT_EQ(first.text, U("建设项目"));
    EXPECT_EQ(first.image, 4);
    EXPECT_EQ(first.selectedImage, 2);
    EXPECT_EQ(first.actionName, QStringLiteral("actProjUnitInfo"));
    // A node carries no menu entry itself here; FindTreeNodeEntry() leads from the node back to
    // the entry, and both must name the same action.
    MenuEntry* e = FindTreeNodeEntry(tree, first);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->action, QStringLiteral("actProjUnitInfo"));
    // A disabled third-level entry stays in the tree; only second-level ones need to be enabled.
    bool sawDisabled = false;
    for (const TreeNavNode& a : root.children)
        for (const TreeNavNode& s : a.children)
            for (const TreeNavNode& t : s.children) sawDisabled |= t.actionName == QLatin1String("actFBJSD");
    EXPECT_TRUE(sawDisabled);
}

// Several entries share one caption, so a search by caption alone could return the wrong one. Each
// node must lead back to the entry with its own action, also below the third level.
TEST(TreeNavigation, EntriesOfDeeperSubmenusHaveNodesThatFindTheirOwnEntry) {
    Harness h;
    MenuModel tree(BuildTreeMenu());
    tree.setActionLookup([&](const QString& n) { return h.op.state(n); });
    const TreeNavNode root = BuildTreeNavigation(tree);
    // 生产管理 / 月度收方 / 甲方收方 / 月定额工程量 and its namesake under 工程收方.
    std::vector<TreeNavNode> found;
    // A std::function because the lambda calls itself; it visits a node before its children and
    // keeps copies of the matches, so the lookup has to work on a copied node too.
    std::function<void(const TreeNavNode&)> walk = [&](const TreeNavNode& n) {
        if (n.text == U("月定额工程量")) found.push_back(n);
        for (const TreeNavNode& c : n.children) walk(c);
    };
    walk(root);
    QStringList actions;
    for (const TreeNavNode& n : found) {
        actions << n.actionName;
        MenuEntry* e = FindTreeNodeEntry(tree, n);
        ASSERT_NE(e, nullptr) << n.actionName.toStdString();
        EXPECT_EQ(e->action, n.actionName);
    }
    // Sorted so that the check does not depend on the walk. QString compares by code unit,
    // capitals first, hence ActQYDESF, then actYGCDEDN, then actgcdeEx.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("ActQYDESF"), QStringLiteral("actYGCDEDN"), QStringLiteral("actgcdeEx")}));
}

// ---- navigation window rules ----

TEST(NavRun, ProjectPromptComesAtTick8AndThenEvery61Ticks) {
    NavRunModel m;
    std::vector<int> prompts;
    for (int tick = 1; tick <= 200; ++tick)
        if (m.moveTick(false)) prompts.push_back(tick);
    EXPECT_EQ(prompts, (std::vector<int>{8, 69, 130, 191}));
    NavRunModel chosen;
    for (int tick = 1; tick <= 100; ++tick) EXPECT_FALSE(chosen.moveTick(true));
}

TEST(NavRun, TipsLengthenTheIntervalAndAProjectChangeResetsIt) {
    NavRunModel m;
    EXPECT_EQ(m.tipInterval(), 5000);
    // Each tip is its two parts joined without a space and ended with a line break, the last one
    // included.
    EXPECT_EQ(m.takeTips({{U("到期合同"), U("3份")}, {U("待审单据"), U("2张")}}), U("到期合同3份\r\n待审单据2张\r\n"));
    EXPECT_EQ(m.tipInterval(), 605000);
    // Taking an empty list lengthens the interval as well: 5000 + 600000 = 605000 after the first
    // call and 1205000 after the second.
    m.takeTips({});
    EXPECT_EQ(m.tipInterval(), 1205000);
    m.resetTips();
    EXPECT_EQ(m.tipInterval(), 5000);
    EXPECT_EQ(TipQuery(QStringLiteral("01"), QStringLiteral("01001G")), QStringLiteral("Exec GetTipMsg '01','01001G'"));
    // A quote inside a value is doubled, so 0'1 stays one SQL literal, and a null string becomes
    // an empty literal.
    EXPECT_EQ(TipQuery(QStringLiteral("0'1"), QString()), QStringLiteral("Exec GetTipMsg '0''1',''"));
}

// IdleTick() keeps its state in the caller's counter. It reports true at tick 72 alone, not on the
// 28 ticks after it, and warns again only once the caller has set the counter back to 0.
TEST(IdleTimer, WarnsOnceAtTick72) {
    int count = 0;
    std::vector<int> warnings;
    for (int tick = 1; tick <= 100; ++tick)
        if (IdleTick(count)) warnings.push_back(tick);
    EXPECT_EQ(warnings, std::vector<int>{72});
    count = 0;  // traffic on the channel
    for (int tick = 1; tick <= 71; ++tick) EXPECT_FALSE(IdleTick(count));
    EXPECT_TRUE(IdleTick(count));
}

// ---- progress counter ----

TEST(ProgressCounter, NestsAndUnwinds) {
    ProgressModel p;
    int pumps = 0;
    p.setMessagePump([&] { ++pumps; });
    p.begin();
    p.begin();
    EXPECT_TRUE(p.visible());
    EXPECT_EQ(p.times(), QStringLiteral("2"));
    EXPECT_EQ(p.gauge(), 50);
    p.end();
    EXPECT_TRUE(p.visible());
    EXPECT_EQ(p.times(), QStringLiteral("1"));
    EXPECT_EQ(p.gauge(), 100);
    p.end();
    EXPECT_FALSE(p.visible());
    EXPECT_EQ(p.times(), QStringLiteral("0"));
    p.end();  // at rest: stays "0", hidden
    EXPECT_EQ(p.times(), QStringLiteral("0"));
    EXPECT_FALSE(p.visible());
    // The pump runs 11 times in all, and the end at rest counts too: 2 for the begins and 3 for
    // each of the three ends.
    EXPECT_EQ(pumps, 2 + 3 * 3);
}

// Depth can also be raised and lowered by a number. Ending 5 of 3 stops at 0, so the next begin
// starts from a true zero.
TEST(ProgressCounter, EndByNeverGoesBelowZero) {
    ProgressModel p;
    p.setMessagePump([] {});
    p.begin(3);
    EXPECT_EQ(p.times(), QStringLiteral("3"));
    p.end(5);
    EXPECT_EQ(p.times(), QStringLiteral("0"));
    EXPECT_FALSE(p.visible());
}

// A cancel drops both open levels at once and hides the window, but the aborted mark stays for the
// running work to read until a new begin clears it.
TEST(ProgressCounter, CancelStopsUntilTheNextBegin) {
    ProgressModel p;
    p.setMessagePump([] {});
    p.begin();
    p.begin();
    p.cancel();
    EXPECT_TRUE(p.aborted());
    EXPECT_FALSE(p.visible());
    EXPECT_EQ(p.times(), QStringLiteral("0"));
    p.begin();
    EXPECT_FALSE(p.aborted());
    EXPECT_EQ(p.times(), QStringLiteral("1"));
}

}  // namespace
