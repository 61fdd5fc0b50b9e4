#pragma once
// The main window's menus as data: the main menu (MainM) and its tree twin (mmTree), each a tree
// of entries with caption, name, tag, visibility and either a bound action of the action list
// or a command of the main window. An entry bound to an action shows the action's caption and is
// enabled and visible only while the action is.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace veltrane::core {

struct ActionState;

struct MenuEntry {
    QString name;     // component name ("mniNbg"); empty for most entries
    QString caption;  // own caption (entries bound to an action show the action's)
    int tag = 0;      // 999: exempt from the rights
    bool visible = true;
    bool enabled = true;
    QString action;   // bound action (of TDMC_Operation or a main-tool action)
    QString command;  // own command of the main window ("OpenProject", "CloseAll", ...)
    std::vector<MenuEntry> children;

    bool isSeparator() const { return action.isEmpty() && caption == QLatin1String("-"); }
};

// Commands of the main window (entries with their own handlers).
namespace MenuCommand {
inline const QString OpenProject = QStringLiteral("OpenProject");        // "打开项目"
inline const QString RefreshRights = QStringLiteral("RefreshRights");    // "刷新权限"
inline const QString CloseAll = QStringLiteral("CloseAll");              // "全部关闭"
inline const QString ToggleMode = QStringLiteral("ToggleMode");          // "模式切换"
inline const QString Help = QStringLiteral("Help");                      // "帮助(&H)"
inline const QString Repair = QStringLiteral("Repair");                  // "修复程序"
inline const QString SoftwareUpdate = QStringLiteral("SoftwareUpdate");  // "软件升级"
inline const QString WebSite = QStringLiteral("WebSite");                // "网站下载": web page kind 0
inline const QString TenderOuter = QStringLiteral("TenderOuter");        // "招采平台(外网)": kind 2
inline const QString TenderInner = QStringLiteral("TenderInner");        // "招采平台(内网)": kind 3
inline const QString Regulations = QStringLiteral("Regulations");        // "规章制度": kind 6
inline const QString RemoteCheck = QStringLiteral("RemoteCheck");        // "远程检查"
}  // namespace MenuCommand

class MenuModel {
public:
    // Looks up the state of a bound action; entries whose action is unknown show their own state.
    using ActionLookup = std::function<ActionState*(const QString& name)>;

    MenuModel() = default;
    explicit MenuModel(std::vector<MenuEntry> top) : top_(std::move(top)) {}

    std::vector<MenuEntry>& top() { return top_; }
    const std::vector<MenuEntry>& top() const { return top_; }
    void setActionLookup(ActionLookup lookup) { lookup_ = std::move(lookup); }
    ActionState* actionOf(const MenuEntry& e) const;

    // What the entry shows.
    QString caption(const MenuEntry& e) const;
    bool enabled(const MenuEntry& e) const;
    bool visible(const MenuEntry& e) const;
    // Sets the entry's enabled state and, when it is bound to an action, the action's.
    void setEnabled(MenuEntry& e, bool on) const;

    // The first entry of that component name, depth first; nullptr when none.
    MenuEntry* findByName(const QString& name);
    // The entry at a path of captions separated by "/" ("成本预算/成本控制分表"); nullptr when none.
    MenuEntry* findByPath(const QString& path);
    // Every entry bound to that action.
    std::vector<MenuEntry*> findByAction(const QString& action);
    // Calls f for every entry, depth first, with its level (1 = top level).
    void forEach(const std::function<void(MenuEntry&, int level)>& f);

    // Clicks every entry directly below `parent` whose caption equals `caption` and which is
    // enabled (`click` gets the entry). Returns how many were clicked.
    int clickChildrenWithCaption(MenuEntry& parent, const QString& caption, const std::function<void(MenuEntry&)>& click) const;

private:
    std::vector<MenuEntry> top_;
    ActionLookup lookup_;
};

// The main menu: "文件(&F)", the areas, "窗口" and " 帮助" (the last two are exempt from the rights).
std::vector<MenuEntry> BuildMainMenu();
// The tree twin: the same structure, the caption "成本控制预算" for "定额成本控制", and the entries
// "规章制度", "远程检查", "招采平台(外网)" and "招采平台(内网)".
std::vector<MenuEntry> BuildTreeMenu();

// The menu rights over a menu: every second-level entry (except "-") of every top-level menu except
// the last two, each of its third-level entries whose Tag is not 999 first, then the entry itself
// when its Tag is not 999: enabled := the rights of its caption; a bound action takes that state,
// the caption the rights give and, while it is visible, their visibility.
using RowRightsFn = std::function<bool(const QString& caption, QString* actionCaption, bool* visible)>;
void ApplyMenuRightsTo(MenuModel& menu, const RowRightsFn& rights);

// One node of the tree navigation.
struct TreeNavNode {
    QString text;
    int image = 0;
    int selectedImage = 0;
    QString actionName;  // column 1
    QString entryName;   // column 2 (the menu entry's name)
    QString command;     // the entry's own command
    std::vector<TreeNavNode> children;
};
// The tree navigation built from the tree menu: root "打开项目" (image 1); one node per visible
// top-level entry except the first and the last two (image 0, selected 5); below it the
// second-level entries that are not "-", enabled and visible, then their third-level entries
// (and the entries of deeper submenus) whose Tag is not 999, not "-" and visible; a node with an
// action shows the action's caption, image 4, selected 2.
TreeNavNode BuildTreeNavigation(const MenuModel& treeMenu);
// The entry a tree node with image 4 stands for: the first second-level entry of the visible
// top-level entries (except the first and last two) whose caption equals the node's text and whose
// name equals the node's column 2, or the first deeper one that also has the node's action (entries
// of one caption sit in different submenus); nullptr when none.
MenuEntry* FindTreeNodeEntry(MenuModel& treeMenu, const TreeNavNode& node);

}  // namespace veltrane::core
