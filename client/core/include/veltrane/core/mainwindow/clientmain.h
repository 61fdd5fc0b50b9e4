#pragma once
// TFrmClientMain, the program's main window: an MDI frame with the main menu, the tree navigation
// built from its twin menu, a vertical tool bar whose area buttons switch the pages of the
// navigation window, a tab bar with one tab per open child window (kept by TNavigateMgr), a status
// bar with five panels and the idle timer. ClientMainModel holds its state and rules without
// widgets.

#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/mainwindow/navigatemgr.h"
#include "veltrane/core/session/session.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace veltrane::core {

class TDMC_Operation;
class TfrmNavRun;

// The main window's idle warning: every tick adds 5 to the idle count; the warning shows when the
// count is then exactly 360 (six hours without traffic on the channel).
inline constexpr int kIdleTimerMs = 300000;
bool IdleTick(int& idleCount);
inline const QString kIdleNotice = QStringLiteral("您已经很久没有操作，系统已自动注销！如要继续操作，请重新登录！");

// The caption until the first project is chosen (the session's product caption).
inline const QString kMainCaption = kProductCaption;

// One button of the vertical tool bar.
struct ToolButtonDef {
    QString name;
    QString caption;
    int page = -1;      // navigation page of an area button
    QString command;    // own command ("OpenProject")
    QString action;     // bound action
    QString popupMenu;  // top-level menu whose entries the button's pop-up shows
    bool visible = true;
};
std::vector<ToolButtonDef> MainToolButtons();

// Text of the status bar's fourth panel (the maker's service line).
QString ServiceLineText();

// The help file that "帮助(&H)" opens: "help/MorvexHelp.chm" in the program folder.
QString HelpFilePath();

// The program's own icon (drawn, no picture file).
QIcon ProgramIcon();

class ClientMainModel {
public:
    ClientMainModel();

    // Binds both menus to the action list's states.
    void bindActions(TDMC_Operation* op);
    MenuModel& mainMenu() { return mainMenu_; }
    MenuModel& treeMenu() { return treeMenu_; }

    // Status bar panels 0 company, 1 project, 2 user, 3 server, 4 the service line.
    const QString& panel(int i) const { return panels_[static_cast<size_t>(i)]; }
    void setPanel(int i, const QString& text) { panels_[static_cast<size_t>(i)] = text; }

    // Tool bar or tree navigation ([dismode] tree = 1 starts with the tree).
    bool treeMode() const { return treeMode_; }
    void setTreeMode(bool on) { treeMode_ = on; }
    // "模式切换": the tool bar shows exactly when the tree does not.
    void toggleMode() { treeMode_ = !treeMode_; }

    // The tree navigation from the tree menu.
    TreeNavNode buildTreeNavigation() const { return BuildTreeNavigation(treeMenu_); }

    // The parameter switches of a project change: "中标清单计价" and "图算清单计价" hidden when their
    // parameter is "1"; the tree twins follow, and the tree's "成本控制预算" and "成本控制变更" take the
    // visibility of the main menu's "定额成本控制".
    void applyProjectMenuSwitches(bool hideZbqd, bool hideTsqd);

    // The idle count (the connection module resets it on every request and reply).
    void setIdleCounter(int* counter) { idle_ = counter ? counter : &ownIdle_; }
    int& idleCount() { return *idle_; }

private:
    MenuModel mainMenu_;
    MenuModel treeMenu_;
    std::array<QString, 5> panels_;
    bool treeMode_ = false;
    int ownIdle_ = 0;
    int* idle_ = &ownIdle_;
};

// What the main window needs of the rest of the program; every hook is optional.
struct ClientMainHooks {
    // The close window: true to let the main window close.
    std::function<bool()> closeQuery;
    // The login user's name for the welcome line.
    std::function<QString()> userName;
    // Software update: true when a newer version was found (and its update started).
    std::function<bool()> checkNewVersion;
    // Reinstall the current version.
    std::function<void()> forceReinstall;
    // The server's web pages: kind 0 the maker's site, 2, 3 and 6 (connection module).
    std::function<void(int kind)> openWebPage;
    // The installed version text of the local update log (for the About box).
    std::function<QString()> softwareVersion;
};

class TFrmClientMain : public QMainWindow, public NavigateHost {
    Q_OBJECT
public:
    explicit TFrmClientMain(TDMC_Operation* op, QWidget* parent = nullptr);
    ~TFrmClientMain() override;

    ClientMainModel& model() { return model_; }
    void setHooks(ClientMainHooks hooks) { hooks_ = std::move(hooks); }

    QMdiArea* mdiArea() const { return mdi_; }
    QTabBar* tabSet() const { return tabSet_; }
    QToolBar* toolBar() const { return palMain_; }
    QWidget* leftPanel() const { return pnlLeft_; }
    QTreeWidget* treeList() const { return tree_; }
    QLabel* statusPanel(int i) const { return panels_[static_cast<size_t>(i)]; }
    QTimer* idleTimer() const { return timer1_; }

    // The navigation window (created by the first login; lives until the program ends).
    TfrmNavRun* navRun() const { return navRun_; }
    TfrmNavRun* createNavRun();

    // Closes every child window (each may refuse); the navigation window stays.
    void CloseAllChildren();
    // Minimises every child window except the navigation window.
    void MinimizeOtherChildren();
    // Rebuilds the tree navigation from the tree menu (after every project change).
    void BuildTreeNavigation();
    // Menus, tool bar and tree follow the action states and the menu model.
    void syncMenus();
    // Tool bar or tree panel, as the model says.
    void applyMode();
    // The idle timer's tick.
    void Timer1Timer();
    // Runs a command of a menu entry or tool button.
    void runCommand(const QString& command);
    // Clicks a menu entry: its action or its command.
    void clickEntry(MenuEntry* entry);
    // An area button: other children minimised, the navigation window on that page.
    void showNavPage(int page);
    // "修复程序" in its form for this platform: desktop entry and date format.
    void repair();
    // The caption the session gives (product, accounting period); a maximised child window adds its
    // own name while it is open, and only then.
    void setMainCaption(const QString& caption);
    QString mainCaption() const { return mainCaption_; }
    // The tree panel's width: the width the user dragged last ([dismode] width), else wide enough
    // for the labels of the tree (at most a third of the window).
    void fitTreePanel();
    int treeContentWidth() const;

    // NavigateHost
    void showChild(QObject* form) override;
    void discard(QObject* form) override;
    void setTabs(const QStringList& captions) override;
    void selectTab(int index) override;
    int currentTab() const override;
    void closeActiveChild() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildMenu(QMenu* into, MenuEntry& entry);
    QAction* entryAction(MenuEntry& entry, QObject* owner);
    void buildToolBar();
    void buildStatusBar();
    void treeDoubleClicked(QTreeWidgetItem* item);
    void placeReminder();
    QMdiSubWindow* subWindowOf(QObject* form) const;

    TDMC_Operation* op_;
    ClientMainModel model_;
    ClientMainHooks hooks_;
    QMdiArea* mdi_ = nullptr;
    QTabBar* tabSet_ = nullptr;
    QMenu* tabMenu_ = nullptr;
    QToolBar* palMain_ = nullptr;
    QSplitter* split_ = nullptr;
    QWidget* pnlLeft_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* lbl2_ = nullptr;
    std::array<QLabel*, 5> panels_{};
    QTimer* timer1_ = nullptr;
    QPointer<TfrmNavRun> navRun_;
    std::vector<std::pair<MenuEntry*, QAction*>> entryActions_;
    std::vector<std::pair<ToolButtonDef, QToolButton*>> toolButtons_;
    TreeNavNode treeNav_;
    bool shownOnce_ = false;
    QString mainCaption_ = kMainCaption;
};

// The program's main window (nullptr before it is created).
TFrmClientMain* FrmClientMain();

}  // namespace veltrane::core
