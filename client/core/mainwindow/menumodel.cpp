// The main window's menus as data, the menu rights walk and the tree navigation.
#include "veltrane/core/mainwindow/menumodel.h"

#include "veltrane/core/mainwindow/operation.h"

#include <functional>
#include <initializer_list>

namespace veltrane::core {

// Null means the entry stands on its own data: it names no action, or no lookup_ has been set.
// caption, enabled, visible and setEnabled all go through here and fall back to the entry's own
// fields on null.
ActionState* MenuModel::actionOf(const MenuEntry& e) const {
    if (e.action.isEmpty() || !lookup_) return nullptr;
    return lookup_(e.action);
}

// The action's caption wins over the entry's. Entries made by Act carry no text of their own, so
// what they show, and what the path search and the rights walk compare, comes from the action
// state.
QString MenuModel::caption(const MenuEntry& e) const {
    if (const ActionState* a = actionOf(e)) return a->caption;
    return e.caption;
}

// Both flags have to be on: an entry switched off stays off even when its action is enabled, and
// the other way round.
bool MenuModel::enabled(const MenuEntry& e) const {
    if (const ActionState* a = actionOf(e)) return e.enabled && a->enabled;
    return e.enabled;
}

// An action whose def is null counts as shown; the handler kind is tested only when there is a def
// to read it from.
bool MenuModel::visible(const MenuEntry& e) const {
    // An action without a handler, or with an empty one, would be an entry that does nothing when
    // clicked: it stays in the action list but shows in no menu.
    if (const ActionState* a = actionOf(e))
        return e.visible && a->visible && !(a->def && (a->def->kind == HandlerKind::None || a->def->kind == HandlerKind::Empty));
    return e.visible;
}

// Writes both flags because enabled() needs both. The action's flag reaches further than this
// entry: another entry naming the same action, as actInvoiceInfo does under 财务 and 安装结算, follows
// when lookup_ hands back the same state.
void MenuModel::setEnabled(MenuEntry& e, bool on) const {
    e.enabled = on;
    if (ActionState* a = actionOf(e)) a->enabled = on;
}

namespace {
// Visits a parent before its children, in menu order. The callback gets a reference into the
// vector being iterated, so it may change the entry but must not add or remove siblings, which
// would invalidate the loop.
template <typename F>
void walk(std::vector<MenuEntry>& entries, int level, const F& f) {
    for (MenuEntry& e : entries) {
        f(e, level);
        walk(e.children, level + 1, f);
    }
}
}  // namespace

// Levels count from 1 for the top menus, so an entry inside a submenu of a top menu arrives with
// level 3.
void MenuModel::forEach(const std::function<void(MenuEntry&, int)>& f) { walk(top_, 1, f); }

// Returns the first match in menu order, or null. The pointer aims into the entry vectors and
// holds only until one of them is changed.
MenuEntry* MenuModel::findByName(const QString& name) {
    MenuEntry* found = nullptr;
    walk(top_, 1, [&](MenuEntry& e, int) {
        // The walk cannot be stopped early, so the test on found keeps the first hit. An empty
        // name is refused because entries without a name would otherwise match it.
        if (!found && !name.isEmpty() && e.name == name) found = &e;
    });
    return found;
}

// Takes one caption per level, parted by slashes. For "成本预算/成本控制分表" the first part picks the top
// menu and the second is sought only among its children. Neither the enabled nor the visible flag
// is looked at.
MenuEntry* MenuModel::findByPath(const QString& path) {
    std::vector<MenuEntry>* level = &top_;
    MenuEntry* cur = nullptr;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // Reset for each part; otherwise a part without a match would leave the parent in cur and
        // the search would return the wrong entry.
        cur = nullptr;
        for (MenuEntry& e : *level)
            if (caption(e) == part) {
                cur = &e;
                // Of several siblings with one caption the first is taken; the later ones cannot
                // be reached by path.
                break;
            }
        if (!cur) return nullptr;
        level = &cur->children;
    }
    return cur;
}

// Returns a list because one action may sit in several menus: actInvoiceInfo gives two entries. An
// empty action name would match the separators, submenus and command entries, as their action is
// empty too.
std::vector<MenuEntry*> MenuModel::findByAction(const QString& action) {
    std::vector<MenuEntry*> out;
    walk(top_, 1, [&](MenuEntry& e, int) {
        if (e.action == action) out.push_back(&e);
    });
    return out;
}

// Looks at direct children only and clicks each enabled one with that caption, not just the first,
// since captions need not be unique. The result is the number clicked, 0 when nothing matched or
// the matches were disabled. The click callback must leave parent.children unchanged in size,
// because the loop is still running over it.
int MenuModel::clickChildrenWithCaption(MenuEntry& parent, const QString& text, const std::function<void(MenuEntry&)>& click) const {
    int n = 0;
    for (MenuEntry& e : parent.children) {
        if (caption(e) != text || !enabled(e)) continue;
        ++n;
        click(e);
    }
    return n;
}

// Asks the rights callback about entries by their caption as shown, then writes the answer into
// the entry and its action. It walks the second and third levels; the top menus themselves are not
// asked about.
void ApplyMenuRightsTo(MenuModel& menu, const RowRightsFn& rights) {
    auto& top = menu.top();
    auto applyOne = [&](MenuEntry& e) {
        QString actionCaption;
        bool visible = true;
        // The callback sees the caption before this call changes it. visible starts as true, so a
        // callback that leaves it alone hides nothing.
        const bool granted = rights(menu.caption(e), &actionCaption, &visible);
        menu.setEnabled(e, granted);
        if (ActionState* a = menu.actionOf(e)) {
            // A granted action takes over the caption from the callback, so the callback must fill
            // it whenever it grants: an untouched one would blank the entry's text. A refused
            // action keeps its old caption.
            if (granted) a->caption = actionCaption;
            // Rights can hide an action but not bring back one that is already hidden, whoever hid
            // it.
            if (a->visible) a->visible = visible;
        }
    };
    // Leaves out the last two top menus, 窗口 and 帮助. The main menu has 12 top entries, so indexes 0
    // to 9 are walked. The size is cast to int before the subtraction; with fewer than two entries
    // the result is negative and the loop does not run, where an unsigned size would wrap.
    const int n = static_cast<int>(top.size()) - 2;
    for (int i = 0; i < n; ++i) {
        for (MenuEntry& second : top[i].children) {
            if (menu.caption(second) == QLatin1String("-")) continue;
            for (MenuEntry& third : second.children)
                if (third.tag != 999) applyOne(third);
            // Tag 999 exempts only the entry itself. The children of a tagged submenu have been
            // asked about by now, since their loop stands before this test.
            if (second.tag != 999) applyOne(second);
        }
    }
}

namespace {

// Copies what a tree node needs to show itself and to be found again. The action and entry names
// are set only when there is an action, and the same test picks the pictures: 4 and 2 with an
// action, 0 and 5 without.
TreeNavNode nodeFor(const MenuModel& m, const MenuEntry& e) {
    TreeNavNode n;
    n.text = m.caption(e);
    n.image = 0;
    n.selectedImage = 5;
    n.command = e.command;
    if (!e.action.isEmpty()) {
        n.actionName = e.action;
        n.entryName = e.name;
        n.image = 4;
        n.selectedImage = 2;
    }
    return n;
}

}  // namespace

// Turns the menu into a tree of copies. The nodes hold no pointers into the model;
// FindTreeNodeEntry leads back from a node to its entry by comparing text and names.
TreeNavNode BuildTreeNavigation(const MenuModel& m) {
    TreeNavNode root;
    root.text = QStringLiteral("打开项目");
    root.image = root.selectedImage = 1;
    // The root acts as the open-project command, which stands in for the 文件 menu left out below.
    root.command = MenuCommand::OpenProject;
    const auto& top = m.top();
    // Starts at 1 to skip 文件 and stops before the last two, 窗口 and 帮助. With the 13 top entries of
    // the tree menu this gives indexes 1 to 10. Adding 2 on the left instead of subtracting from
    // the size keeps an empty menu from wrapping.
    for (int i = 1; i + 2 < static_cast<int>(top.size()); ++i) {
        const MenuEntry& t = top[i];
        // A hidden top menu takes its whole branch with it.
        if (!m.visible(t)) continue;
        TreeNavNode tn;
        tn.text = m.caption(t);
        tn.image = 0;
        tn.selectedImage = 5;
        // Below the third level (submenus that keep entries of one caption apart) the same rule
        // goes on, so that every entry of the menu has its node.
        std::function<void(const MenuEntry&, TreeNavNode&)> addBelow = [&](const MenuEntry& parent, TreeNavNode& node) {
            for (const MenuEntry& th : parent.children) {
                // Below the second level an entry tagged 999 gets no node, and neither do its
                // children. The enabled flag is not tested here, so a disabled entry at this depth
                // still has a node.
                if (th.tag == 999 || m.caption(th) == QLatin1String("-") || !m.visible(th)) continue;
                TreeNavNode child = nodeFor(m, th);
                // The child is filled before it is moved into the parent's list; after the move
                // the local one is no longer usable.
                addBelow(th, child);
                node.children.push_back(std::move(child));
            }
        };
        for (const MenuEntry& s : t.children) {
            // Here the enabled flag does count: a second-level entry refused by the rights walk
            // drops out together with everything below it. The tag is not tested at this level.
            if (m.caption(s) == QLatin1String("-") || !m.enabled(s) || !m.visible(s)) continue;
            TreeNavNode sn = nodeFor(m, s);
            addBelow(s, sn);
            tn.children.push_back(std::move(sn));
        }
        root.children.push_back(std::move(tn));
    }
    return root;
}

// Walks the model by the same index range and nearly the same skip rules as BuildTreeNavigation
// and returns the first entry that fits the node, or null. Captions are compared as they are now,
// so a tree built before the captions changed may no longer find its entries; build it again after
// a rights walk.
MenuEntry* FindTreeNodeEntry(MenuModel& m, const TreeNavNode& node) {
    auto& top = m.top();
    for (int i = 1; i + 2 < static_cast<int>(top.size()); ++i) {
        MenuEntry& t = top[i];
        if (!m.visible(t)) continue;
        std::function<MenuEntry*(MenuEntry&)> findBelow = [&](MenuEntry& parent) -> MenuEntry* {
            for (MenuEntry& th : parent.children) {
                if (th.tag == 999 || m.caption(th) == QLatin1String("-") || !m.visible(th)) continue;
                // The action name is part of the match because captions repeat: entries such as
                // "月定额工程量" in two submenus differ only in their action.
                if (m.caption(th) == node.text && th.name == node.entryName && th.action == node.actionName) return &th;
                // Depth first: an entry is compared before its children, and a hit deeper down
                // ends the search at once.
                if (MenuEntry* deeper = findBelow(th)) return deeper;
            }
            return nullptr;
        };
        for (MenuEntry& s : t.children) {
            // Unlike the building of the tree, this does not skip disabled entries, so a node
            // still finds its entry when the entry was disabled after the tree was built.
            if (m.caption(s) == QLatin1String("-") || !m.visible(s)) continue;
            if (m.caption(s) == node.text && s.name == node.entryName) return &s;
            if (MenuEntry* e = findBelow(s)) return e;
        }
    }
    return nullptr;
}

// ---- the menu layout ----
namespace {

// Sets nothing but the action name. The text, and part of the enabled and visible answers, come
// from the action state at the time they are asked for.
MenuEntry Act(const char* action) {
    MenuEntry e;
    e.action = QString::fromLatin1(action);
    return e;
}
// The extra name lets findByName reach the entry, and FindTreeNodeEntry compares it as well.
MenuEntry ActN(const char* name, const char* action) {
    MenuEntry e = Act(action);
    e.name = QString::fromLatin1(name);
    return e;
}
// Tag 999 takes the entry out of the rights walk, so it stays usable whatever the rights callback
// would say. Below the second level it also keeps the entry out of the tree.
MenuEntry Rights999(MenuEntry e) {
    e.tag = 999;
    return e;
}
// The caption "-" is the only mark of a separator; the walks recognise one by comparing this text,
// so no real entry may use it.
MenuEntry Sep() {
    MenuEntry e;
    e.caption = QStringLiteral("-");
    return e;
}
// An entry run by a command instead of an action. The default tag 999 keeps it out of the rights
// walk; pass 0 where rights should decide, as 其它应用 does.
MenuEntry Cmd(const char* caption, const QString& command, int tag = 999) {
    MenuEntry e;
    e.caption = QString::fromUtf8(caption);
    e.command = command;
    e.tag = tag;
    return e;
}
// The elements of an initializer list are const, so the children are copied in. An entry changed
// after being passed here does not change in the menu.
MenuEntry Sub(const char* caption, std::initializer_list<MenuEntry> children) {
    MenuEntry e;
    e.caption = QString::fromUtf8(caption);
    e.children.assign(children);
    return e;
}
MenuEntry SubN(const char* name, const char* caption, std::initializer_list<MenuEntry> children) {
    MenuEntry e = Sub(caption, children);
    e.name = QString::fromLatin1(name);
    return e;
}
// Returns a plain vector whose entries callers may move on, which is how separators and submenus
// get mixed in among actions further down.
std::vector<MenuEntry> Acts(std::initializer_list<const char*> names) {
    std::vector<MenuEntry> v;
    for (const char* n : names) v.push_back(Act(n));
    return v;
}
MenuEntry SubA(const char* caption, std::initializer_list<const char*> actions) {
    MenuEntry e;
    e.caption = QString::fromUtf8(caption);
    e.children = Acts(actions);
    return e;
}

// Builds the whole menu from scratch. The position of the top entries has meaning: the tree skips
// the first, and both the tree and the rights walk leave out the last two. A new top menu
// therefore belongs between 文件 and 窗口.
std::vector<MenuEntry> BuildMenu(bool treeTwin) {
    std::vector<MenuEntry> top;

    // Apart from the separators the entries here carry tag 999, so a user without rights can still
    // open a project, change the password or quit.
    top.push_back(Sub("文件(&F)", {
                                      Cmd("打开项目", MenuCommand::OpenProject),
                                      Rights999(Act("OtherProjBaseInfo")),
                                      Sep(),
                                      Rights999(Act("SysEmpowerChangePwd")),
                                      Rights999(Act("OtherLoginOut")),
                                      Rights999(Act("actQCTemp")),
                                      Sep(),
                                      Rights999(Act("DM.Ac_Quit")),
                                  }));

    // These entries have no tag 999, so each second- and third-level one is put to the rights
    // callback by its caption.
    top.push_back(
        Sub("工程信息",
            {
                Act("actProjUnitInfo"),
                Act("actDWGCXX"),
                Act("ActJDInfo"),
                Act("AcSubProjQD"),
                Act("ActSGLog"),
                Sep(),
                SubA("预算清单",
                     {"Actdrhyqdjj", "Actdrhyts", "Actzbtsdb", "ActTSDEL", "ActSubProjJYB", "Actitsdejyb", "actzbqdjj", "acttsqdjj"}),
                SubA("基础信息", {"ACreateFormCGComName", "ACreateFormProjGroupID", "actMaterialInfo", "ACreateFormfrmComClerkInfo",
                                  "actComClerk", "actStoreRoomInfo", "actGroupClerk", "actComRation"}),
                // The enterprise-quota "分部分项清单" beside the quota library, apart from the bill's own.
                SubA("定额库", {"ActQDDE", "ActGclqd", "ActiDEMaterialInfo", "ActiQDDEFL", "ActDEPSF", "ActQYDE"}),
                SubA("工程资料", {"actFile", "actf2gczl", "actgcjd", "actjylr", "acttbyl", "actjhzb", "actczbb", "actsgjh", "actzlml",
                                  "act_jddir", "act_zlDir", "act_aqDir", "act_jsDir", "act_jdgl", "act_zlgl", "act_aqgl", "act_jsgl"}),
                // Two directories of one caption: each with its documents, under the kind of documents.
                Sub("资料管理", {SubA("结算资料", {"actzlml1", "actzlnr"}), SubA("风险资料", {"actzlml2", "actzlnr2"})}),
            }));

    MenuEntry nqyde = SubN("NQYDE", "定额成本控制", {Act("ActiAZCLZB"), Act("Actifczbaz"), Act("Actfjxzb"), Act("ActionCLZBAZ")});
    // Has to happen before the list below is built, because that list takes a copy of nqyde. This
    // is one of the two differences between the twin menus.
    if (treeTwin) nqyde.caption = QStringLiteral("成本控制预算");
    // The top menu and its first submenu share the caption 成本预算. The path "成本预算/成本预算" used by the
    // navigation window stays clear because findByPath matches level by level.
    top.push_back(Sub("成本预算",
                      {
                          SubA("成本预算", {"ActTotalCtlTarget", "ActTotalCtl2", "ActDRQYDE", "actCBCSH", "actqfgs", "actszhzb", "actCBJHS",
                                            "actCbjhbg"}),
                          SubA("成本控制分表", {"ActWorkCtlTarget", "ActMaterialCtlTarget", "ActFacilityCtlTarget", "ActSubCBCtlTarget",
                                                "ActQTCL", "ActZZCCtlTarget", "ActiCSFCtl", "ActJJFCtl", "Actizjfzb", "Accwfzb",
                                                "ActMaterialCtlEx", "actXJFCZB", "ActSubProjCtlTargetEx", "actFinanceCtl"}),
                          nqyde,
                          // The installation mode's "变更工程量" (ActNBBGQZ) goes with its other variations; the
                          // navigation window's label takes the same one in that mode.
                          SubN("mniNbg", "成本控制变更",
                               {Act("ActNBBGQZ"), Act("ActiRGBG"), Act("ActCLBG"), Act("ActiJXBG"), Act("ActFCBG"), Act("ActZZCBG"),
                                Act("ActiFBBG"), Act("actzjfbg"), Act("actjjfbg"), Act("actcsfbg"), Act("actcwfbg"), Act("Action6")}),
                          // Variations of the bid budget, of the drawing budget and of the cost budget share captions
                          // ("变更工程量", "增加变更项", "变更签证清单"): each budget has a submenu of its own.
                          Sub("变更签证",
                              {
                                  Act("actbggcl"),
                                  Act("ActiBGQZQY"),
                                  Act("ActBGCL"),
                                  Act("actBGDList"),
                                  SubA("中标变更", {"actBGZBGCL", "actZBBGQZ", "actZBBG_DERGF", "actZBBG_cl", "actZBBG_QT", "ActBGList"}),
                                  SubA("图算变更", {"actTSBGQZ", "actTSBGQQZZJX"}),
                                  SubA("成本变更", {"actCBBGQA"}),
                                  Act("ActBGQZ"),
                                  Act("ActBGQZeX"),
                                  Act("ActQDTS"),
                              }),
                          SubA("阶段指标", {"act1rg", "act2cl", "act3jx", "act4fc", "act5fb", "act1fy"}),
                          SubA("进度计划", {"actCostPlanList", "actPersonPlan"}),
                      }));

    // The submenu captions 人工管理, 材料管理, 机械管理 and 分包管理 are part of the menu paths in NavControls. If
    // one is renamed here alone, findByPath returns null and the tiles do nothing when clicked.
    top.push_back(
        Sub("现场施工",
            {
                Sub("人工管理",
                    {
                        Act("ActRGFD"),
                        Act("ActGCJSD"),
                        Act("actRepPayMentDetailEx"),
                        Act("actRepPaymentTotalSub"),
                        Act("actProjPayMentInfoList"),
                        Sep(),
                        ActN("N2qbsf", "ActQBSF"),
                        Act("actManWorkPay"),
                        Act("act1lxgcsf"),
                        Act("ActZJDlist"),
                        Act("ActworkTotalrg"),
                        Act("ActiQBSFHZ"),
                        Act("actRepGCFBTJrgfx"),
                        Sep(),
                        SubN("NBZYG", "班组验工月报", {Act("actManWorkPayEx"), Act("Actirgfzjd"), Act("Actisfzjdjlb"), Act("Action5")}),
                        SubN("Nfczj", "清包辅材暂结", {Act("Actifcfzjd"), Act("ActZZCZJ"), Act("Action2")}),
                        SubN("Njxzj", "清包机械暂结", {Act("Actijxfzjd"), Act("Action3")}),
                    }),
                SubA("劳务人员", {"actlwgz", "actlwgzdetail", "actxmkq", "actKQinfo", "actKQ", "actKQTJ", "actFace", "actGZLB", "actXMBGZ",
                                  "actaqjd", "actwzjl"}),
                Sub("材料管理",
                    {
                        Act("actMaterialOut"),
                        Act("actMaterialIn"),
                        Act("actMaterialten"),
                        Act("actMaterialReturnTenancy"),
                        Act("actRepMaterialInOutDetail"),
                        Act("actRepMaterialSFC"),
                        Act("actStockInout"),
                        Act("actMonthYJHZ"),
                        Sep(),
                        Act("actMaterialMove"),
                        Act("ActiZCYJ"),
                        Act("ActZZCTX"),
                        Act("actlxcg"),
                        Act("Action7"),
                        Act("actStorageDetail"),
                        Act("actMaterialList"),
                        Act("actRepMaterialMonth"),
                        Act("actRepMaterialSFCEx"),
                        Act("act1clsfjesb"),
                        Act("actcljhmx"),
                        Sub("其它入库", {Act("actStockIn2")}),
                    }),
                SubN("Nxyjh", "需用计划",
                     {Act("actStockRequest"), Act("actStockRequestList"), Act("Actijihjg"), Act("Acthtcljh"), Act("Actfhtcljh"),
                      Act("Actifcjh")}),
                SubN("NCLJHA", "材料计划", {Act("actMaterialPlan"), Act("Actjhlb")}),
                SubA("机械管理", {"actFacilityTenancy", "actFacilityReturnTenancy", "Actijxyj", "actFacilityStock",
                                  "FacilityManagerFacilityInfo", "FacilityManagerProjFacilityTotal", "actFacilityTenancyList", "actJXclfy",
                                  "actJXdjcbfx", "actjxzydj", "actFacilityRepair"}),
                SubA("分包管理", {"actFBJSD", "Actfbjs", "ActFBDList", "ActFBTJ", "actFBDetail"}),
            }));

    {
        // Built step by step, because the list mixes plain actions, a separator and a submenu. The
        // navigation page uses the path 生产管理 without a second part, so its tiles reach only the
        // direct children here, not those inside 月度收方.
        MenuEntry sc = Sub("生产管理", {});
        sc.children = Acts({"Actdwgcczyb", "actsgsckb", "actsgwcqk", "actczjhfx", "actProjProdVal", "actxmczyb", "actjgwcfx",
                            "actComProdVal", "actRepSubProjCost", "actndczjh", "ActMonthSGCZ", "ActYSRHZ"});
        sc.children.push_back(Sep());
        // The monthly measurements of the owner's side, of the works, of the enterprise quota and of
        // the work teams share captions ("月定额工程量", "月工程量清单", ...): one submenu for each.
        MenuEntry month = Sub("月度收方",
                              {
                                  SubA("甲方收方", {"actgcdeEx", "Actjfqdsf", "Actjfygfsj"}),
                                  SubA("工程收方", {"actYGCDEDN", "Actqdsf", "ActiRepMonthcl", "Actyclzb", "ActYGFSJ", "Actdwczzb"}),
                                  SubA("企业定额收方", {"ActQYDESF", "ActYCLFX", "ActYCLFXB", "ActYCLB", "Actycbzb"}),
                                  SubA("班组收方", {"ActBZGCLQD"}),
                              });
        // The temporary vector lives until the loop ends, so its entries can be moved out one by
        // one.
        for (MenuEntry& e : Acts({"ActiYQDLDB", "Actidrqdj", "Actdrqdnb", "actygybdw", "actygybdn", "ActSFDB"}))
            month.children.push_back(std::move(e));
        // month is empty after this move; anything to be added to it must come before.
        sc.children.push_back(std::move(month));
        top.push_back(sc);
    }

    // 资金费用/资金管理 is the path behind the tiles of the navigation window's fund page, so both
    // captions have to match the ones there.
    top.push_back(
        Sub("资金费用", {
                            SubA("资金管理", {"CostringPaymentInfo", "actARAPInvoice", "actRepExpenseDetail", "actARAPDetail",
                                              "actCGComARAPTotal", "actCGComARAPMonthTotal", "actCGComAPARDetail", "actARAPTotal"}),
                            SubA("财务", {"actFinaExpenseList", "actsflbList", "actCWPZ", "actCWZZ", "actcwbb", "actInvoiceInfo", "actZPXX",
                                          "actFinancingInit", "actWriteOffBill"}),
                            SubA("资金计划", {"actARAPPlan", "actzjjh", "act1zjjhlb"}),
                        }));

    {
        // The cost analysis tiles look for their captions among the direct children, so moving one
        // of these actions into a submenu would cut its tile off.
        MenuEntry fx = Sub("成本分析", {});
        fx.children = Acts({"actRepFinanceCost", "CostringPCostingReally", "actRepTotalCost", "CostringProjCostingAnalyse"});
        fx.children.push_back(Sep());
        for (MenuEntry& e : Acts({"CostringFinanceLogic", "CostringProjCostingBudget", "CostringProjCostingPeriod", "actCostAnalyseWork",
                                  "actCostAnalyseMaterial", "actCostAnalyseEmquept", "actCostAnalyseOther", "ActiRepCost", "ActiRepCostMng",
                                  "ActRepMaterialMonthEx", "actRepSubProjCostFact", "actRepSubProjTotal", "actCostFact", "actCostFactMonth",
                                  "actCompClearingWork", "ActRepSubProjStd", "ActCLZBTS", "ActCLZB", "actRepMaterialDetail"}))
            fx.children.push_back(std::move(e));
        top.push_back(fx);
    }

    {
        // A prefix such as "DM." is part of the action name; the whole string goes to lookup_ and
        // is not taken apart here.
        MenuEntry ht = Sub("合同管理", {});
        ht.children = Acts({"actContractConstructInfo", "actContractStockInfo", "actcontractworkInfo", "actContractsubcontractInfo",
                            "actContractProjMgrInfo", "actContractMaterialTencInfo", "actContractEnquipmentInfo",
                            "actContractEnquipmentInstall", "Action8", "actSGZZFA", "actSGHTSR"});
        ht.children.push_back(Sep());
        for (MenuEntry& e : Acts({"actContractExec", "actHTExePerson", "DM.actSelC", "DM.actRep", "DM.actpay", "DM.actContractInfo",
                                  "DM.actstamps", "DM.actChildCont", "DM.actHTTJCX"}))
            ht.children.push_back(std::move(e));
        ht.children.push_back(
            SubA("合同变更", {"actContractServiceList", "actActHTWWT", "actsjbgxg", "actjsbgxg", "actgcbghq", "actkcsfjl", "actxcsfqz"}));
        top.push_back(ht);
    }

    // actInvoiceInfo appears here a second time, after 财务. findByAction returns both places.
    top.push_back(Sub(
        "设备安装",
        {
            SubA("安装合同", {"actHTSBHT1", "actHTSBHT2", "actHTSBHT3", "actAZFB", "actHTSBFYTZ", "actHTSBZFSQ", "actHTSZJZ", "actHTKHXX"}),
            SubA("安装结算", {"actDTFYZJD", "actDTYSJS", "actDTFBDJLB", "actDTAZTZ", "actFinaChg", "actFinaChgTotal", "actHTSBJGDA1",
                              "actInvoiceInfo"}),
            SubA("电梯维保", {"actDTWBJH", "actDTWBtj", "actDTWBTZ", "actDTWBZY", "actWBJXRW", "actDTYDWB", "actWBHRJX", "actGsZY"}),
            SubA("设备统计", {"DM.actMXTZ", "DM.actEquipmentCheck", "DM.actsrfx", "DM.actsrtb"}),
        }));

    {
        // The two separators form three groups. The first group and the later ones are alike
        // direct children, so the path 系统管理 covers them all.
        MenuEntry sys = Sub("系统管理", {});
        sys.children = Acts({"ACreateFrmSysUser", "ACreatefrmSysempwr", "actSysParams"});
        sys.children.push_back(Sep());
        for (MenuEntry& e : Acts({"DM.actComInfo", "DM.actSerial", "actSysBaseInfo", "ACreatefrmsysobject", "actFlowSet", "actSysEmpowerEx",
                                  "actQXCX", "ACreateFrmQryEmpower", "CostingUserLogQry"}))
            sys.children.push_back(std::move(e));
        sys.children.push_back(Sep());
        for (MenuEntry& e : Acts({"DM.actConList", "DM.actUpdateEx", "actUpCell", "actOtherUpdate"})) sys.children.push_back(std::move(e));
        top.push_back(sys);
    }

    // Only the tree menu has 其它应用. It is pushed before 窗口 so that it is not one of the last two,
    // which the tree and the rights walk pass over.
    if (treeTwin) {
        top.push_back(Sub("其它应用", {
                                          Cmd("规章制度", MenuCommand::Regulations, 0),
                                          Cmd("远程检查", MenuCommand::RemoteCheck, 0),
                                          Cmd("招采平台(外网)", MenuCommand::TenderOuter, 0),
                                          Cmd("招采平台(内网)", MenuCommand::TenderInner, 0),
                                      }));
    }

    top.push_back(Sub("窗口", {
                                  Cmd("全部关闭", MenuCommand::CloseAll),
                                  Cmd("模式切换", MenuCommand::ToggleMode),
                              }));
    // The caption begins with a space, so a path has to include that space to find this menu.
    top.push_back(Sub(" 帮助", {
                                   Cmd("帮助(&H)", MenuCommand::Help),
                                   Cmd("网站下载", MenuCommand::WebSite),
                                   Cmd("软件升级", MenuCommand::SoftwareUpdate),
                                   Cmd("修复程序", MenuCommand::Repair),
                                   Cmd("刷新权限", MenuCommand::RefreshRights),
                                   Sep(),
                                   Act("DM.actAbout"),
                               }));
    return top;
}

}  // namespace

// Each call returns a new set of entries, so flags set on entries of one menu do not touch the
// other; only the action states behind them can be shared.
std::vector<MenuEntry> BuildMainMenu() { return BuildMenu(false); }
std::vector<MenuEntry> BuildTreeMenu() { return BuildMenu(true); }

}  // namespace veltrane::core
