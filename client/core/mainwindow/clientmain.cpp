// The main window: menus, tool bar, tree navigation, child windows with their tabs, status bar and
// the idle timer.
#include "veltrane/core/mainwindow/clientmain.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/mainwindow/treeimages.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include "veltrane/os/shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrane::core {

namespace {
// A QPointer clears itself when the window is destroyed, so FrmClientMain gives null before the
// window is built and after it is gone, never a stale address.
QPointer<TFrmClientMain> g_main;
}

TFrmClientMain* FrmClientMain() { return g_main.data(); }

// Adds 5 per tick and reports true at exactly 360, so from zero that is the 72nd tick. The
// equality test makes the notice appear once: later ticks give 365, 370 and so on until the
// counter is set back.
bool IdleTick(int& idleCount) {
    idleCount += 5;
    return idleCount == 360;
}

// Draws the icon separately for each of the four sizes, so that small icons are not scaled down
// from a big one. The coordinates are fractions of the size: at 32 pixels the roof's tip lies at
// (16, 6.4). Pixmaps need the GUI application object to exist already.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x8c));
        p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.2, s * 0.2);
        p.setBrush(Qt::white);
        QPolygonF roof;
        roof << QPointF(s * 0.18, s * 0.52) << QPointF(s * 0.5, s * 0.2) << QPointF(s * 0.82, s * 0.52);
        p.drawPolygon(roof);
        p.drawRect(QRectF(s * 0.3, s * 0.52, s * 0.4, s * 0.3));
        icon.addPixmap(pm);
    }
    return icon;
}

QString HelpFilePath() { return AppPath() + QStringLiteral("help/MorvexHelp.chm"); }

QString ServiceLineText() { return QStringLiteral("技术服务热线：") + SupportLine(); }

// Each button is of one kind: it shows a navigation page, runs a menu command or executes an
// action. The order here is the order on the bar; the page numbers are independent of it. A popup
// menu is named by the title of a top-level menu, and buildToolBar looks it up by that text.
std::vector<ToolButtonDef> MainToolButtons() {
    auto area = [](const char* name, const char* caption, int page, const char* menu, bool visible = true) {
        ToolButtonDef b;
        b.name = QString::fromLatin1(name);
        b.caption = QString::fromUtf8(caption);
        b.page = page;
        b.popupMenu = QString::fromUtf8(menu);
        b.visible = visible;
        return b;
    };
    std::vector<ToolButtonDef> v;
    ToolButtonDef open;
    open.name = QStringLiteral("btnOpenProj");
    open.caption = QStringLiteral("打开项目");
    open.command = MenuCommand::OpenProject;
    v.push_back(open);
    v.push_back(area("btnBeg", "工程信息", 0, "工程信息"));
    v.push_back(area("btnCz", "投标收入", 7, "", false));
    v.push_back(area("btnCtl", "成本预算", 1, "成本预算"));
    v.push_back(area("btnHt", "合同管理", 8, "合同管理"));
    v.push_back(area("btnXc", "现场施工", 2, "现场施工"));
    v.push_back(area("btnZj", "资金费用", 4, "资金费用"));
    v.push_back(area("btnSc", "生产管理", 3, "生产管理", false));
    v.push_back(area("btnFx", "成本分析", 5, "成本分析"));
    v.push_back(area("btnSys", "系统管理", 6, "系统管理"));
    // The two action buttons get no caption here; buildToolBar and syncMenus take it from the
    // action's state.
    ToolButtonDef pwd;
    pwd.name = QStringLiteral("btnPwd");
    pwd.action = QStringLiteral("SysEmpowerChangePwd");
    v.push_back(pwd);
    ToolButtonDef quit;
    quit.name = QStringLiteral("btnQuit");
    quit.action = QStringLiteral("DM.Ac_Quit");
    v.push_back(quit);
    return v;
}

// ---- the model ----

ClientMainModel::ClientMainModel() : mainMenu_(BuildMainMenu()), treeMenu_(BuildTreeMenu()) { panels_[4] = ServiceLineText(); }

// Gives both menus the same lookup of action states. Without an operation object the lookup
// answers null for any name. The pointer is captured as it is, so the object must live as long as
// the menus ask for states.
void ClientMainModel::bindActions(TDMC_Operation* op) {
    MenuModel::ActionLookup lookup = [op](const QString& name) -> ActionState* { return op ? op->state(name) : nullptr; };
    mainMenu_.setActionLookup(lookup);
    treeMenu_.setActionLookup(lookup);
}

// The flags say "hide", so they are negated into visibility. An action may stand at several menu
// entries, and all of those found are switched. This changes just the model: the main menu shows
// it after syncMenus, the tree after BuildTreeNavigation.
void ClientMainModel::applyProjectMenuSwitches(bool hideZbqd, bool hideTsqd) {
    auto setVisible = [](MenuModel& m, const QString& action, bool on) {
        for (MenuEntry* e : m.findByAction(action)) e->visible = on;
    };
    setVisible(mainMenu_, QStringLiteral("actzbqdjj"), !hideZbqd);
    setVisible(mainMenu_, QStringLiteral("acttsqdjj"), !hideTsqd);
    setVisible(treeMenu_, QStringLiteral("actzbqdjj"), !hideZbqd);
    setVisible(treeMenu_, QStringLiteral("acttsqdjj"), !hideTsqd);
    // In the tree menu, "NQYDE" and "mniNbg" both follow the visibility of the main menu's
    // "NQYDE"; when the main menu has no such entry they are shown.
    const MenuEntry* quota = mainMenu_.findByName(QStringLiteral("NQYDE"));
    const bool quotaVisible = quota ? quota->visible : true;
    if (MenuEntry* e = treeMenu_.findByName(QStringLiteral("NQYDE"))) e->visible = quotaVisible;
    if (MenuEntry* e = treeMenu_.findByName(QStringLiteral("mniNbg"))) e->visible = quotaVisible;
}

// ---- pictures of our own ----

namespace {

// Page buttons take their picture from NavButtonPicture by caption and page. The others are drawn
// here on a 32 by 32 tile whose colour and sign depend on the command or action.
QIcon toolIcon(const ToolButtonDef& b) {
    if (b.page >= 0) return QIcon(QPixmap::fromImage(NavButtonPicture(b.caption, b.page, 32)));
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = b.command == MenuCommand::OpenProject     ? QColor(0x2f, 0x7d, 0xc4)
               : b.action == QLatin1String("DM.Ac_Quit") ? QColor(0xc0, 0x39, 0x2b)
                                                         : QColor(0x7f, 0x8c, 0x8d);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (b.command == MenuCommand::OpenProject) {
        p.drawRect(QRectF(8, 11, 16, 12));
        p.drawLine(QPointF(8, 11), QPointF(12, 8));
        p.drawLine(QPointF(12, 8), QPointF(17, 8));
    } else if (b.action == QLatin1String("DM.Ac_Quit")) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap at the top
        // for the vertical stroke of the next line.
        p.drawArc(QRectF(9, 9, 14, 14), 120 * 16, 300 * 16);
        p.drawLine(QPointF(16, 7), QPointF(16, 15));
    } else {
        p.drawEllipse(QRectF(9, 13, 9, 9));
        p.drawLine(QPointF(17, 15), QPointF(24, 8));
        p.drawLine(QPointF(22, 10), QPointF(24, 12));
    }
    return QIcon(pm);
}

}  // namespace

// ---- the window ----

TFrmClientMain::TFrmClientMain(TDMC_Operation* op, QWidget* parent) : QMainWindow(parent), op_(op) {
    g_main = this;
    setObjectName(QStringLiteral("FrmClientMain"));
    setProperty("Tag", 9999);
    setWindowTitle(mainCaption_);
    setWindowIcon(ProgramIcon());
    resize(1280, 800);
    // Must come before buildMenus, because the menu captions are read through this lookup.
    model_.bindActions(op_);
    // The operation object receives the address of a member of this window; the destructor takes
    // it back.
    if (op_) op_->setMainMenu(&model_.mainMenu());

    // FormCreate: the settings file writable, the navigation mode from [dismode].
    ClientSettings ini;
    ini.resetAttributes();
    model_.setTreeMode(ini.treeMode() == 1);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The tree panel and the child windows share the width; the user may drag the border.
    split_ = new QSplitter(Qt::Horizontal, central);
    split_->setObjectName(QStringLiteral("splLeft"));
    // The user can narrow either side but not drag it shut.
    split_->setChildrenCollapsible(false);
    row->addWidget(split_);

    pnlLeft_ = new QWidget(split_);
    pnlLeft_->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLay = new QVBoxLayout(pnlLeft_);
    leftLay->setContentsMargins(2, 2, 2, 2);
    lbl2_ = new QLabel(QStringLiteral("欢迎您！"), pnlLeft_);
    lbl2_->setObjectName(QStringLiteral("lbl2"));
    tree_ = new QTreeWidget(pnlLeft_);
    tree_->setObjectName(QStringLiteral("dxTreeList1"));
    tree_->setColumnCount(5);
    tree_->setHeaderLabels(
        {QStringLiteral("模块名称"), QStringLiteral("表"), QStringLiteral("子表"), QStringLiteral("关键字"), QStringLiteral("类型")});
    // The hidden columns carry what a double click needs: the action name in column 1, the entry
    // name in 2 and the command in 4. BuildTreeNavigation writes them and treeDoubleClicked reads
    // them back.
    for (int c = 1; c < 5; ++c) tree_->setColumnHidden(c, true);
    tree_->header()->hide();
    tree_->setIconSize(TreeImageSize());
    tree_->setMinimumWidth(80);
    // Guarded gives back a callable, which is called at once here because the slot needs the
    // clicked item.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { Guarded([this, item] { treeDoubleClicked(item); })(); });
    // The base-data windows of the outside library; the button is kept hidden.
    auto* btn3 = new QPushButton(QStringLiteral("btn3"), pnlLeft_);
    btn3->setObjectName(QStringLiteral("btn3"));
    btn3->hide();
    connect(btn3, &QPushButton::clicked, this, Guarded([] { OpenBaseDataForms(); }));
    leftLay->addWidget(lbl2_);
    leftLay->addWidget(tree_, 1);
    split_->addWidget(pnlLeft_);

    auto* right = new QWidget(split_);
    auto* rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    rightLay->setSpacing(0);
    tabSet_ = new QTabBar(right);
    tabSet_->setObjectName(QStringLiteral("TabSet1"));
    tabSet_->setExpanding(false);
    tabSet_->setDrawBase(true);
    tabSet_->installEventFilter(this);
    // tabBarClicked comes from the user's click alone, also on the tab that is already current.
    // Tabs changed by the program do not start a navigation this way.
    connect(tabSet_, &QTabBar::tabBarClicked, this, [](int index) { NavigateMgr().tabReleased(index); });
    mdi_ = new QMdiArea(right);
    mdi_->setObjectName(QStringLiteral("MDIArea"));
    mdi_->setBackground(QColor(0xe9, 0xee, 0xf3));
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // Qt sends a null window when no child window is active any more; the tab is then left as
        // it is.
        if (!sub || !sub->widget()) return;
        const int i = static_cast<int>(NavigateMgr().captions().indexOf(TNavigateMgr::captionOf(sub->widget())));
        // A window without a tab of its own is not among the captions and gives -1.
        if (i >= 0) selectTab(i);
    });
    rightLay->addWidget(tabSet_);
    rightLay->addWidget(mdi_, 1);
    split_->addWidget(right);
    // With factors 0 and 1, extra width goes to the child windows when the main window grows, and
    // the tree panel keeps its size.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    // The signal comes from dragging, not from setSizes, so the widths computed by fitTreePanel
    // are not stored as the user's choice.
    connect(split_, &QSplitter::splitterMoved, this, [this] {
        // A width the user drags is the tree panel's width from now on, also after a restart.
        if (pnlLeft_->isVisible()) ClientSettings().setTreeWidth(pnlLeft_->width());
    });
    setCentralWidget(central);

    tabMenu_ = new QMenu(this);
    QAction* closeTab = tabMenu_->addAction(QStringLiteral("关闭(&C)"));
    closeTab->setToolTip(QStringLiteral("关闭"));
    connect(closeTab, &QAction::triggered, this, [] { NavigateMgr().closeActive(); });

    // The order counts: buildToolBar searches the menu bar for the menus made by buildMenus, and
    // applyMode and syncMenus below use the tool bar and the status panels.
    buildMenus();
    buildToolBar();
    buildStatusBar();

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(kIdleTimerMs);
    connect(timer1_, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    timer1_->start();

    // Each change of action states refreshes menus, tool buttons and status panels together.
    if (op_) connect(op_, &TDMC_Operation::statesChanged, this, [this] { syncMenus(); });
    applyMode();
    syncMenus();
}

TFrmClientMain::~TFrmClientMain() {
    // The message reminder and the spreadsheet import window go with the main window.
    for (const char* cls : {"TFrmSelProj", "TFrmDRSJ"}) {
        // Taken by reference, so that the registry's own entry is cleared. Deleting a window that
        // was never created is harmless, since the pointer is then null.
        QPointer<QWidget>& ref = FormRef(QString::fromLatin1(cls));
        delete ref.data();
        ref = nullptr;
    }
    // Both links are withdrawn only while they still point to this window, so a host or menu set
    // by another one is left alone.
    if (NavigateMgr().host() == this) NavigateMgr().setHost(nullptr);
    if (op_ && op_->mainMenu() == &model_.mainMenu()) op_->setMainMenu(nullptr);
}

// Makes the Qt action for a menu entry and records the pair for syncMenus. Both the click handler
// and the record keep the entry's address, so entries of the main menu must not be moved, added or
// removed once the menus are built.
QAction* TFrmClientMain::entryAction(MenuEntry& entry, QObject* owner) {
    auto* a = new QAction(model_.mainMenu().caption(entry), owner);
    if (!entry.name.isEmpty()) a->setObjectName(entry.name);
    MenuEntry* e = &entry;
    connect(a, &QAction::triggered, this, Guarded([this, e] { clickEntry(e); }));
    entryActions_.emplace_back(e, a);
    return a;
}

// Walks the entry tree depth first. Separators and submenus are recorded as well as plain entries;
// syncMenus skips the separators and refreshes the submenu titles like any other entry.
void TFrmClientMain::buildMenu(QMenu* into, MenuEntry& entry) {
    for (MenuEntry& child : entry.children) {
        if (child.isSeparator()) {
            QAction* sep = into->addSeparator();
            entryActions_.emplace_back(&child, sep);
            continue;
        }
        if (!child.children.empty()) {
            QMenu* sub = into->addMenu(model_.mainMenu().caption(child));
            if (!child.name.isEmpty()) sub->menuAction()->setObjectName(child.name);
            entryActions_.emplace_back(&child, sub->menuAction());
            buildMenu(sub, child);
        } else {
            into->addAction(entryAction(child, into));
        }
    }
}

void TFrmClientMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainM"));
    for (MenuEntry& top : model_.mainMenu().top()) {
        // The caption is used as it stands for the title, and buildToolBar compares that title
        // with the popup name of a button.
        QMenu* m = bar->addMenu(top.caption);
        m->setObjectName(QStringLiteral("menu_") + top.caption.trimmed());
        entryActions_.emplace_back(&top, m->menuAction());
        buildMenu(m, top);
    }
}

void TFrmClientMain::buildToolBar() {
    palMain_ = new QToolBar(QStringLiteral("导航"), this);
    palMain_->setObjectName(QStringLiteral("Pal_Main"));
    palMain_->setOrientation(Qt::Vertical);
    palMain_->setMovable(false);
    palMain_->setFloatable(false);
    palMain_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    palMain_->setIconSize(QSize(32, 32));
    addToolBar(Qt::LeftToolBarArea, palMain_);
    for (const ToolButtonDef& def : MainToolButtons()) {
        auto* b = new QToolButton(palMain_);
        b->setObjectName(def.name);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(toolIcon(def));
        b->setMinimumWidth(76);
        QString caption = def.caption;
        if (!def.action.isEmpty() && op_)
            if (const ActionState* s = op_->state(def.action)) caption = s->caption;
        b->setText(caption);
        if (!def.popupMenu.isEmpty()) {
            // Direct children of the menu bar are the top-level menus. Submenus belong to their
            // parent menu, so one with the same title is not picked up.
            for (QMenu* m : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                if (m->title() == def.popupMenu) {
                    b->setMenu(m);
                    // In this mode the button's face still sends clicked and shows the page, while
                    // the small arrow opens the menu.
                    b->setPopupMode(QToolButton::MenuButtonPopup);
                }
        }
        // def is captured by value, because the list it comes from is a temporary that ends with
        // the loop. The page is tested first, then the command, then the action.
        connect(b, &QToolButton::clicked, this, Guarded([this, def] {
                    if (def.page >= 0) showNavPage(def.page);
                    else if (!def.command.isEmpty()) runCommand(def.command);
                    else if (op_ && !def.action.isEmpty()) op_->execute(def.action);
                }));
        QAction* holder = palMain_->addWidget(b);
        // A widget in a tool bar is shown or hidden through the action that holds it; hiding the
        // button itself would not work reliably.
        holder->setVisible(def.visible);
        toolButtons_.emplace_back(def, b);
    }
}

void TFrmClientMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Minimum widths of the panels; 0 leaves the last one, the service line, at its natural width.
    const int widths[5] = {220, 300, 180, 200, 0};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(model_.panel(i), bar);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        // The texts keep off the panel borders; the service line off the window's edge.
        l->setContentsMargins(4, 0, i == 4 ? 16 : 4, 0);
        if (widths[i]) l->setMinimumWidth(widths[i]);
        // Permanent widgets sit at the right end of the status bar and are not covered by
        // temporary messages.
        if (i == 4) bar->addPermanentWidget(l);
        else bar->addWidget(l);
        panels_[static_cast<size_t>(i)] = l;
    }
}

// Copies captions, enabled and visible states from the model into the widgets and never the other
// way. Anyone who changes the model, a status panel text included, needs a call to this for the
// change to show.
void TFrmClientMain::syncMenus() {
    MenuModel& m = model_.mainMenu();
    for (auto& [entry, action] : entryActions_) {
        if (entry->isSeparator()) continue;
        action->setText(m.caption(*entry));
        action->setEnabled(m.enabled(*entry));
        action->setVisible(m.visible(*entry));
    }
    for (auto& [def, button] : toolButtons_) {
        // Page and command buttons have no action state, so they stay as they were built.
        if (def.action.isEmpty() || !op_) continue;
        if (const ActionState* s = op_->state(def.action)) {
            button->setText(s->caption);
            button->setEnabled(s->enabled);
        }
    }
    for (int i = 0; i < 5; ++i) panels_[static_cast<size_t>(i)]->setText(model_.panel(i));
}

// Exactly one of the two navigations is shown: the tree panel in tree mode, the tool bar
// otherwise. The tree's width is fitted just when the panel is the one in use.
void TFrmClientMain::applyMode() {
    palMain_->setVisible(!model_.treeMode());
    pnlLeft_->setVisible(model_.treeMode());
    if (model_.treeMode()) fitTreePanel();
}

int TFrmClientMain::treeContentWidth() const {
    // Every label, also those of collapsed areas, with its indentation and picture.
    const QFontMetrics fm(tree_->font());
    // The scroll bar's width is counted in even while it is hidden, so that it does not cover
    // labels when areas are expanded.
    const int frame = 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width();
    int widest = 0;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(const QTreeWidgetItem*, int)> measure = [&](const QTreeWidgetItem* item, int depth) {
        // Indentation by level, 16 for the picture, 6 for the gap after it, the text, and 8 to
        // spare. With an indentation of 20, a label of 100 pixels at depth 2 needs 60 + 16 + 6 +
        // 100 + 8 = 190.
        const int w = tree_->indentation() * (depth + 1) + 16 + 6 + fm.horizontalAdvance(item->text(0)) + 8;
        widest = std::max(widest, w);
        for (int i = 0; i < item->childCount(); ++i) measure(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) measure(tree_->topLevelItem(i), 0);
    const QMargins m = pnlLeft_->layout()->contentsMargins();
    // The greeting above the tree has to fit too, and the result is never below 150.
    return std::max({widest + frame + m.left() + m.right(), lbl2_->sizeHint().width() + m.left() + m.right(), 150});
}

void TFrmClientMain::fitTreePanel() {
    const int stored = ClientSettings().treeWidth();
    // A stored width wins. Otherwise the labels decide, up to a third of the window: at 1280 the
    // limit is 426, and a narrow window of 300 still allows 150.
    int width = stored > 0 ? stored : std::min(treeContentWidth(), std::max(this->width() / 3, 150));
    // Before the first layout the splitter may still be very small. Counting at least 200 for the
    // right side keeps the second size from becoming zero or negative.
    const int total = std::max(split_->width(), width + 200);
    split_->setSizes({width, total - width});
}

// Rebuilds the whole tree from the tree menu, dropping the old items and which of them were
// expanded. Needed after menu visibility or rights change, because the items are copies and do not
// follow the model.
void TFrmClientMain::BuildTreeNavigation() {
    treeNav_ = model_.buildTreeNavigation();
    tree_->clear();
    // Adds a node and then its children below it; a null parent makes a top-level item.
    std::function<QTreeWidgetItem*(const TreeNavNode&, QTreeWidgetItem*)> add = [&](const TreeNavNode& n, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, n.text);
        item->setText(1, n.actionName);
        item->setText(2, n.entryName);
        item->setText(4, n.command);
        // The picture number is kept as data as well, since treeDoubleClicked uses it to tell the
        // kinds of node apart.
        item->setData(0, Qt::UserRole, n.image);
        item->setIcon(0, TreeNavImage(n.image));
        for (const TreeNavNode& c : n.children) add(c, item);
        return item;
    };
    QTreeWidgetItem* root = add(treeNav_, nullptr);
    root->setExpanded(true);
    // Also before the window shows (the login's project comes first): the splitter keeps the width.
    if (!pnlLeft_->isHidden()) fitTreePanel();
}

void TFrmClientMain::treeDoubleClicked(QTreeWidgetItem* item) {
    if (!item) return;
    // The item without a parent is the root, and it opens the project selection.
    if (!item->parent()) {
        runCommand(MenuCommand::OpenProject);
        return;
    }
    TreeNavNode node;
    node.text = item->text(0);
    node.actionName = item->text(1);
    node.entryName = item->text(2);
    node.command = item->text(4);
    // Nodes with picture 4 stand for a menu entry. Other nodes run their command if they have one;
    // an area without a command just expands or folds.
    if (item->data(0, Qt::UserRole).toInt() == 4) {
        // The entry is searched for in the menu at the time of the click, so its current enabled
        // state counts and not the one from when the tree was built. An entry that is not found
        // does nothing.
        MenuEntry* e = FindTreeNodeEntry(model_.treeMenu(), node);
        if (e && model_.treeMenu().enabled(*e)) clickEntry(e);
    } else if (!node.command.isEmpty()) {
        runCommand(node.command);
    }
}

// The action goes before the command when an entry has both; an entry with neither does nothing.
void TFrmClientMain::clickEntry(MenuEntry* entry) {
    if (!entry->action.isEmpty()) {
        if (op_) op_->execute(entry->action);
    } else if (!entry->command.isEmpty()) {
        runCommand(entry->command);
    }
}

// Shared by the menu, the tree and the tool bar. An unknown command is ignored.
void TFrmClientMain::runCommand(const QString& command) {
    if (command == MenuCommand::OpenProject) {
        // The child windows are closed and the navigation returns to page 0 before the project
        // selection opens.
        CloseAllChildren();
        if (navRun_) navRun_->setPage(0);
        if (op_) op_->execute(QStringLiteral("OtherProjBaseInfo"));
    } else if (command == MenuCommand::RefreshRights) {
        if (op_) op_->AfterLogin();
        WarnMsgTo(this, QStringLiteral("已经重新获得权限！"));
    } else if (command == MenuCommand::CloseAll) {
        CloseAllChildren();
    } else if (command == MenuCommand::ToggleMode) {
        model_.toggleMode();
        applyMode();
    } else if (command == MenuCommand::Help) {
        // The help file is installation data: say so when it is not there or nothing opens it.
        const QString help = HelpFilePath();
        if (!QFileInfo::exists(help)) WarnMsgTo(this, QStringLiteral("帮助文件") + help + QStringLiteral("不存在！"));
        else if (!os::shellOpen(help)) WarnMsgTo(this, QStringLiteral("无法打开帮助文件") + help + QStringLiteral("！"));
    } else if (command == MenuCommand::Repair) {
        repair();
    } else if (command == MenuCommand::SoftwareUpdate) {
        // Without a hook the answer counts as "no newer version", so the question about
        // reinstalling appears. When the hook reports a newer version, nothing more is done here.
        const bool newer = hooks_.checkNewVersion ? hooks_.checkNewVersion() : false;
        if (!newer && ShowBox(this, QStringLiteral("提示"), QStringLiteral("您已经升级到了最新版本！是否需要重新升级？"), BoxIcon::Question,
                              BoxButtons::OkCancel) == IDOK) {
            if (hooks_.forceReinstall) hooks_.forceReinstall();
        }
    } else if (command == MenuCommand::WebSite) {
        if (hooks_.openWebPage) hooks_.openWebPage(0);
    } else if (command == MenuCommand::TenderOuter) {
        if (hooks_.openWebPage) hooks_.openWebPage(2);
    } else if (command == MenuCommand::TenderInner) {
        if (hooks_.openWebPage) hooks_.openWebPage(3);
    } else if (command == MenuCommand::Regulations) {
        if (hooks_.openWebPage) hooks_.openWebPage(6);
    } else if (command == MenuCommand::RemoteCheck) {
        // A QPointer, because the window may delete itself while it runs; the delete below then
        // meets null instead of a freed address.
        QPointer<QWidget> w = CreateWindowOfClass(QStringLiteral("TFrmRemCam"));
        try {
            ExecModal(w.data());
        } catch (...) {
            // The window is released on this path too, and the exception goes on to the caller.
            delete w.data();
            throw;
        }
        delete w.data();
    }
}

void TFrmClientMain::repair() {
    // The report-cell controls need no registration here, and the program keeps its own date
    // format; what remains is the desktop launcher.
    ForceDateFormat();
    const QString program = AppPath() + QStringLiteral("VeltraneClientZ");
    if (QFileInfo::exists(program)) {
        const QString desktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
        // Creates the desktop folder if the system has none yet; an existing folder is left as it
        // is.
        QDir().mkpath(desktop);
        CreateShortcut(program, AppPath(), desktop + QStringLiteral("/Orlith工程项目管理客户端.lnk"));
    }
    ShowBox(this, QStringLiteral("提示"),
            QStringLiteral("修复完成，请重新启动程序！如果还是异常，请到安装目录下右键管理员模式运行RegDll.exe修复"), BoxIcon::Warning,
            BoxButtons::Ok);
}

void TFrmClientMain::Timer1Timer() {
    // The counter lives in the model and is passed by reference, so resetting it there starts the
    // idle time again.
    if (IdleTick(model_.idleCount())) WarnMsg(kIdleNotice);
}

// Can be called repeatedly: the first call makes the navigation page and later ones return it. The
// frameless subwindow is maximised and serves as the background of the child area;
// CloseAllChildren and closeActiveChild leave it open.
TfrmNavRun* TFrmClientMain::createNavRun() {
    if (navRun_) return navRun_;
    navRun_ = new TfrmNavRun(this, op_);
    QMdiSubWindow* sub = mdi_->addSubWindow(navRun_, Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("subNavRun"));
    sub->showMaximized();
    return navRun_;
}

// The other child windows are minimised rather than closed, so their contents stay. Before
// createNavRun has been called, that is all that happens.
void TFrmClientMain::showNavPage(int page) {
    MinimizeOtherChildren();
    if (!navRun_) return;
    navRun_->setPage(page);
    if (QMdiSubWindow* sub = subWindowOf(navRun_)) {
        sub->showMaximized();
        mdi_->setActiveSubWindow(sub);
    }
}

void TFrmClientMain::CloseAllChildren() {
    // A copy of the list, since closing windows changes the one the area keeps.
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    for (QMdiSubWindow* sub : subs) {
        if (navRun_ && sub->widget() == navRun_) continue;
        // close asks the window first, so a child that refuses stays open.
        sub->close();
    }
}

void TFrmClientMain::MinimizeOtherChildren() {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        // The navigation page is recognised by its object name here, so renaming that object would
        // minimise it along with the rest.
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmNavRun")) continue;
        sub->showMinimized();
    }
}

// Finds the frame around a form by comparing addresses; null means that the form has not been put
// into the child area yet.
QMdiSubWindow* TFrmClientMain::subWindowOf(QObject* form) const {
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->widget() == form) return sub;
    return nullptr;
}

// Shows a form as a maximised child. On the first call it is put into a frame, on later calls the
// existing frame is brought forward. An object that is not a widget is ignored.
void TFrmClientMain::showChild(QObject* form) {
    auto* w = qobject_cast<QWidget*>(form);
    if (!w) return;
    QMdiSubWindow* sub = subWindowOf(w);
    if (!sub) {
        sub = mdi_->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose, true);
        // A widget without an icon of its own reports the application's icon, hence equal cache
        // keys. The frame then takes the main window's icon, and a form with its own icon keeps
        // it.
        if (w->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey()) sub->setWindowIcon(windowIcon());
        // A child window frees itself when it closes, also by a button of its own: its frame goes
        // with it, so no empty frame stays behind; its tab goes through the navigation manager.
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        // Closing the frame also destroys the form, so the frame may be gone or going when
        // destroyed arrives; the QPointer shows that.
        QPointer<QMdiSubWindow> frame(sub);
        connect(w, &QObject::destroyed, this, [frame] {
            // Queued, because the form is still in the middle of its destruction here and the
            // frame must not be closed underneath it.
            if (frame) QMetaObject::invokeMethod(frame.data(), &QWidget::close, Qt::QueuedConnection);
        });
    }
    sub->showMaximized();
    mdi_->setActiveSubWindow(sub);
}

void TFrmClientMain::discard(QObject* form) { delete form; }

void TFrmClientMain::setTabs(const QStringList& captions) {
    // Removing and adding tabs moves the current index, and the blocker keeps those steps from
    // reaching listeners. The caller has to select the right tab afterwards.
    const QSignalBlocker block(tabSet_);
    while (tabSet_->count() > 0) tabSet_->removeTab(0);
    for (const QString& c : captions) tabSet_->addTab(c);
    // No child window left: no child's name in the caption either.
    if (captions.isEmpty() && windowTitle() != mainCaption_) setWindowTitle(mainCaption_);
}

void TFrmClientMain::setMainCaption(const QString& caption) {
    // A maximised child adds " - [its caption]" (Qt's frame does, and takes this caption as the one
    // to put back when the child goes).
    mainCaption_ = caption;
    setWindowTitle(caption);
}

// Marks a tab without telling listeners, so that activating a child window and marking its tab do
// not set each other off.
void TFrmClientMain::selectTab(int index) {
    const QSignalBlocker block(tabSet_);
    tabSet_->setCurrentIndex(index);
}

int TFrmClientMain::currentTab() const { return tabSet_->currentIndex(); }

void TFrmClientMain::closeActiveChild() {
    // The navigation page may be the active child, and it must not be closed.
    if (QMdiSubWindow* sub = mdi_->activeSubWindow())
        if (sub->widget() != navRun_) sub->close();
}

void TFrmClientMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shownOnce_) return;
    // Set before processEvents, which can deliver another show event and would otherwise run this
    // part twice.
    shownOnce_ = true;
    QCoreApplication::processEvents();
    // The window becomes the host of the navigation manager only once it is on screen and pending
    // events are done; until then the manager does not work on it.
    NavigateMgr().setHost(this);
    lbl2_->setText(QStringLiteral("欢迎您!") + (hooks_.userName ? hooks_.userName() : QString()));
}

void TFrmClientMain::closeEvent(QCloseEvent* e) {
    // The hook can refuse the closing, for instance when the user answers no; without a hook the
    // window closes at once.
    if (hooks_.closeQuery && !hooks_.closeQuery()) {
        e->ignore();
        return;
    }
    e->accept();
}

void TFrmClientMain::placeReminder() {
    // Keeps the reminder near the top right corner: in a window 1280 wide its left edge is at
    // 1070. Nothing happens while the reminder does not exist.
    if (QWidget* r = FormRef(QStringLiteral("TFrmSelProj")).data()) r->move(width() - 210, 30);
}

void TFrmClientMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    placeReminder();
}

bool TFrmClientMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == tabSet_ && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            // Beside the tabs this is -1; the menu still opens and then acts on the active child.
            const int i = tabSet_->tabAt(me->position().toPoint());
            if (i >= 0) {
                selectTab(i);
                // The tab under the mouse is made active before the menu opens, because the menu's
                // close command works on the active window and not on a tab.
                NavigateMgr().tabReleased(i);
            }
            tabSet_->setFocus();
            tabMenu_->popup(me->globalPosition().toPoint());
            // The press is consumed, so the tab bar does not handle the right button a second
            // time.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

}  // namespace veltrane::core
