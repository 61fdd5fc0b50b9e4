// The main window, its child windows with their tabs, modal windows, the navigation window and the
// progress window, driven headless.
#include "recording_windows.h"

#include "veltrane/core/mainwindow/about.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/buildinfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include "close_shown.h"

using namespace veltrane::core;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Lets closed windows really go. processEvents() alone does not carry out deleteLater() here, so
// the DeferredDelete events are sent explicitly. Three rounds are run because handling one event
// can post others, for instance when a deleted window leads to a change in the tabs.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// What modal windows showed: their class, caption and summary; each is closed at once.
struct ModalLog {
    // The summary stays empty for a window that is not a TFrmPlaceholder. The lock depth is taken
    // while the window is up, since it is back at 0 once the action returns.
    struct Seen {
        QString cls;
        QString caption;
        QString summary;
        int lockDepth;
    };
    std::vector<Seen> seen;
    // The hook is global and captures this object, so the log must stay where it was built and
    // remove the hook when it goes. The window's details are read before CloseShown(), because the
    // window may not outlive its closing. A test that sets a hook of its own replaces this one.
    ModalLog() {
        SetModalShowHook([this](QWidget* w) {
            auto* p = qobject_cast<TFrmPlaceholder*>(w);
            seen.push_back({w->property("windowClass").toString(), w->windowTitle(), p ? p->summary() : QString(), AppModalLock().depth()});
            veltrane::testsupport::CloseShown(w);
        });
    }
    ~ModalLog() { SetModalShowHook(nullptr); }
};

// Holds a complete main window on a simple session and run descriptor, without a server. Actions
// go through op, which opens windows through the windows object; tests then look at the MDI area,
// the tabs, FormRef() and the modal log.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Comes first, so that the settings read while the main window is built come from the
        // empty temporary folder.
        SetAppPath(dir.path());
        // Placeholders print these pairs in their summary. The source captures the fixture, which
        // is why TearDown() has to remove it.
        SetPlaceholderDescriptorSource([this] {
            QList<QPair<QString, QString>> out;
            for (const auto& [f, v] : run.values()) out.append({RunFieldName(f), v});
            return out;
        });
        op = std::make_unique<TDMC_Operation>(run, session, windows);
        SetDMC_Operation(op.get());
        main = std::make_unique<TFrmClientMain>(op.get());
        QtOperationWindows::Hooks hooks;
        // Both hooks look at main when they are called, not when they are set, so they still work
        // after a test has replaced the main window.
        hooks.mainWindow = [this] { return static_cast<QWidget*>(main.get()); };
        hooks.closeAllChildren = [this] { main->CloseAllChildren(); };
        windows.setHooks(hooks);
        main->showMaximized();
        main->createNavRun();
        settle();
    }
    // The main window goes first because it was built on op, and settle() finishes its pending
    // deletions while op and the global pointer to it are still valid.
    void TearDown() override {
        main.reset();
        settle();
        SetDMC_Operation(nullptr);
        SetPlaceholderDescriptorSource(nullptr);
        SetAppPath(QString());
    }
    // The navigation window is an MDI child as well. It is left out here, so an empty list means
    // that nothing but the start page is open.
    QList<QMdiSubWindow*> children() const {
        QList<QMdiSubWindow*> out;
        for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (s->widget() != main->navRun()) out << s;
        return out;
    }

    // op is built on run, session and windows, so they are declared before it and outlive it. The
    // modal log exists before SetUp() runs, so no modal window can block a test.
    QTemporaryDir dir;
    SimpleRunDescriptor run;
    SimpleSession session;
    QtOperationWindows windows;
    std::unique_ptr<TDMC_Operation> op;
    std::unique_ptr<TFrmClientMain> main;
    ModalLog modal;
};

TEST_F(MainWindow, OpensMaximisedWithTheNavigationWindow) {
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(main->windowTitle(), kMainCaption);
    ASSERT_NE(main->navRun(), nullptr);
    EXPECT_TRUE(main->navRun()->isVisible());
    EXPECT_EQ(main->navRun()->page(), 0);
    EXPECT_TRUE(main->navRun()->parentWidget()->isMaximized());
    // The navigation window is visible but has no tab; tabs stand for the windows opened by
    // actions.
    EXPECT_EQ(main->tabSet()->count(), 0);
    EXPECT_TRUE(main->toolBar()->isVisible());
    EXPECT_FALSE(main->leftPanel()->isVisible());
    EXPECT_EQ(main->statusPanel(4)->text(), ServiceLineText());
    EXPECT_EQ(NavigateMgr().host(), main.get());
}

TEST_F(MainWindow, SameModuleTwiceShowsOneTab) {
    op->execute(QStringLiteral("actRepTotalCost"));
    settle();
    // A QPointer turns null when its widget is deleted, so the comparison below would also notice
    // a window that was destroyed and built again.
    QPointer<QWidget> first = FormRef(QStringLiteral("TFrmRepTotalCost"));
    ASSERT_TRUE(first);
    op->execute(QStringLiteral("actRepTotalCost"));
    settle();
    EXPECT_EQ(FormRef(QStringLiteral("TFrmRepTotalCost")).data(), first.data());
    EXPECT_EQ(children().size(), 1);
    EXPECT_EQ(main->tabSet()->count(), 1);
    EXPECT_EQ(main->tabSet()->tabText(0), U("综合月结成本"));
    EXPECT_TRUE(children().front()->isMaximized());
}

// Both actions open the class TFrmProjPayMentList. The second finds the window already there and
// moves its inner tab to index 1 instead of opening another.
TEST_F(MainWindow, ListActionsReuseTheirWindowAndSelectItsTab) {
    op->execute(QStringLiteral("actProjPayMentInfoList"));
    op->execute(QStringLiteral("ActZJDlist"));
    settle();
    EXPECT_EQ(children().size(), 1);
    auto* w = qobject_cast<TFrmPlaceholder*>(FormRef(QStringLiteral("TFrmProjPayMentList")).data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tabBar()->currentIndex(), 1);
    EXPECT_EQ(main->tabSet()->tabText(0), U("暂结单据列表"));
}

// Two different classes, one caption: the window that came first stays, and the later one is
// destroyed, so its FormRef() is empty again.
TEST_F(MainWindow, SecondWindowOfAListedCaptionIsDiscarded) {
    session.isAZ = true;
    op->execute(QStringLiteral("Actjhlb"));              // TFrmPlanList "需用计划列表"
    op->execute(QStringLiteral("actStockRequestList"));  // TFrmStockRequestList, same caption
    settle();
    EXPECT_EQ(children().size(), 1);
    EXPECT_EQ(NavigateMgr().captions(), QStringList{U("需用计划列表")});
    EXPECT_TRUE(FormRef(QStringLiteral("TFrmPlanList")));
    EXPECT_FALSE(FormRef(QStringLiteral("TFrmStockRequestList")));
}

TEST_F(MainWindow, ClosingATabFreesItsWindow) {
    op->execute(QStringLiteral("actRepTotalCost"));
    op->execute(QStringLiteral("actRepFinanceCost"));
    settle();
    ASSERT_EQ(main->tabSet()->count(), 2);
    QPointer<QWidget> last = FormRef(QStringLiteral("TFrmRepFinanceCost"));
    // Clicking the first tab shows its window.
    NavigateMgr().tabReleased(0);
    settle();
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), FormRef(QStringLiteral("TFrmRepTotalCost")).data());
    // closeActive() works on the active window, so the second tab is brought to the front first.
    NavigateMgr().tabReleased(1);
    NavigateMgr().closeActive();  // the tab menu's "关闭(&C)"
    settle();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(main->tabSet()->count(), 1);
    EXPECT_EQ(main->tabSet()->tabText(0), U("综合月结成本"));
    main->CloseAllChildren();
    settle();
    EXPECT_EQ(main->tabSet()->count(), 0);
    EXPECT_TRUE(children().isEmpty());
    EXPECT_TRUE(main->navRun());  // the start page stays
}

// The hook closes the window as soon as it shows, so execute() returns at once. The lock depth is
// 1 while the window is up and 0 afterwards, and a modal window leaves neither a FormRef() nor a
// child behind.
TEST_F(MainWindow, ModalWindowShowsItsRunDescriptorUnderTheLock) {
    op->execute(QStringLiteral("actMaterialIn"));
    settle();
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].cls, QStringLiteral("TFrmStockInInfo"));
    EXPECT_EQ(modal.seen[0].caption, U("材料入库"));
    // The summary is the window's class followed by the descriptor's fields as name=value, joined
    // with '|'.
    EXPECT_EQ(modal.seen[0].summary, U("TFrmStockInInfo|TheType=大宗|CellFileName=CL材料入库单|CaptionName=材料入库"));
    EXPECT_EQ(modal.seen[0].lockDepth, 1);
    EXPECT_EQ(AppModalLock().depth(), 0);
    EXPECT_FALSE(FormRef(QStringLiteral("TFrmStockInInfo")));
    EXPECT_TRUE(children().isEmpty());
}

// A registered factory takes precedence over the placeholder. The opener names the widget after
// its class without the leading T, so TFrmTestOnlyWindow becomes FrmTestOnlyWindow, and the tab
// takes its caption from the widget's own title.
TEST_F(MainWindow, RegisteredClassOpensInsteadOfThePlaceholder) {
    ReplacedFormClass testOnly(QStringLiteral("TFrmTestOnlyWindow"), [](QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setWindowTitle(QStringLiteral("registered"));
        return w;
    });
    QPointer<QWidget> ref;
    OpenChildForm(QStringLiteral("TFrmTestOnlyWindow"), ref);
    settle();
    ASSERT_TRUE(ref);
    EXPECT_EQ(qobject_cast<TFrmPlaceholder*>(ref.data()), nullptr);
    EXPECT_EQ(ref->objectName(), QStringLiteral("FrmTestOnlyWindow"));
    EXPECT_EQ(NavigateMgr().captions(), QStringList{QStringLiteral("registered")});
}

TEST_F(MainWindow, MenuRightsDisableTheMenuEntries) {
    session.user = QStringLiteral("zhangsan");
    // The right is granted for one caption alone. "关于" is checked below as well: it stays enabled
    // although this function returns false for it, so it is exempt from the rights.
    op->setRowRights([](const QString& caption, QString*, bool*) { return caption == U("建设项目"); });
    // The rights reach the menu here, so the user and the rights function must be set before this
    // call.
    op->AfterLogin();
    auto actionsNamed = [&](const QString& text) {
        // A caption can stand in more than one menu, hence a list. Hidden entries are left out
        // because their enabled state says nothing about the rights.
        QList<QAction*> out;
        for (QAction* a : main->menuBar()->findChildren<QAction*>())
            if (a->text() == text && a->isVisible()) out << a;
        return out;
    };
    ASSERT_FALSE(actionsNamed(U("材料出库")).isEmpty());
    for (QAction* a : actionsNamed(U("材料出库"))) EXPECT_FALSE(a->isEnabled());
    for (QAction* a : actionsNamed(U("建设项目"))) EXPECT_TRUE(a->isEnabled());
    for (QAction* a : actionsNamed(U("关于"))) EXPECT_TRUE(a->isEnabled());
    // From the navigation window, an action without the right only warns.
    RecordingMessageBoxes boxes;
    main->navRun()->RunAction(QStringLiteral("actMaterialOut"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, kNoRightNotice);
    EXPECT_TRUE(modal.seen.empty());
    // RunAction() must leave the navigation window usable after a refusal too.
    EXPECT_TRUE(main->navRun()->isEnabled());
}

TEST_F(MainWindow, NavigationPicturesClickTheirMenuEntries) {
    main->showNavPage(2);
    EXPECT_EQ(main->navRun()->page(), 2);
    // The picture stands for a menu entry: its click ends in the same action as "材料入库" in the menu
    // and opens that action's modal window.
    auto* tile = main->navRun()->findChild<QToolButton*>(QStringLiteral("imgCl2"));  // "材料入库"
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("Tag").toInt(), 1);
    tile->click();
    settle();
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].cls, QStringLiteral("TFrmStockInInfo"));
    // A picture whose caption matches no entry of its menu does nothing.
    main->showNavPage(3);
    main->navRun()->findChild<QToolButton*>(QStringLiteral("imgSc10"))->click();
    settle();
    EXPECT_EQ(modal.seen.size(), 1u);
}

TEST_F(MainWindow, ProgressWindowFollowsTheCounter) {
    TFrmProgress* w = FrmProgress();
    ASSERT_NE(w, nullptr);
    BeginProgress();
    // Calls nest: two BeginProgress() make the counter "2", the first EndProgress() leaves the
    // window up, and the second hides it.
    BeginProgress();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Progress().times(), QStringLiteral("2"));
    EndProgress();
    EXPECT_TRUE(w->isVisible());
    EndProgress();
    EXPECT_FALSE(w->isVisible());
    BeginProgressBy(3);
    EXPECT_EQ(w->labelTitle()->text(), U("正在加载数据..."));
    // Cancel hides the window and sets the counter straight to 0 without any EndProgress(). The
    // aborted flag stays set until the next BeginProgress() clears it.
    w->cancelButton()->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(ProgressAborted());
    EXPECT_EQ(Progress().times(), QStringLiteral("0"));
    BeginProgress();
    EXPECT_FALSE(ProgressAborted());
    EndProgress();
}

TEST_F(MainWindow, IdleWarningOnceAfterSixHours) {
    RecordingMessageBoxes boxes;
    // The timer's interval is 300000 ms, so 80 ticks stand for 400 minutes, more than six hours.
    // The ticks that follow the warning must not repeat it.
    for (int i = 0; i < 80; ++i) main->Timer1Timer();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, kIdleNotice);
    EXPECT_EQ(main->idleTimer()->interval(), 300000);
}

TEST_F(MainWindow, ClassicButtonSwitchesToTheTreeAndRemembersIt) {
    main->BuildTreeNavigation();
    QPushButton* b = main->navRun()->classicButton();
    // The button names the mode a click leads to: "目录" while the tool bar is shown, "经典" while the
    // tree is.
    EXPECT_EQ(b->text(), U("目录"));
    b->click();
    EXPECT_EQ(b->text(), U("经典"));
    EXPECT_TRUE(main->leftPanel()->isVisible());
    EXPECT_FALSE(main->toolBar()->isVisible());
    EXPECT_EQ(ClientSettings().treeMode(), 1);
    // A new main window starts with the tree.
    TFrmClientMain second(op.get());
    EXPECT_TRUE(second.model().treeMode());
    b->click();
    EXPECT_EQ(ClientSettings().treeMode(), 0);
    // `second` was built on the same op and dies at the end of this test, so op is given the menu
    // of the fixture's window again.
    op->setMainMenu(&main->model().mainMenu());
}

TEST_F(MainWindow, TreeNodeDoubleClickRunsItsAction) {
    main->BuildTreeNavigation();
    QTreeWidget* tree = main->treeList();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), U("打开项目"));
    // The tree has two levels below its root: groups, then actions. Column 0 is the label, and
    // column 1 holds the name of the action a double click runs.
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < root->childCount() && !node; ++i)
        for (int j = 0; j < root->child(i)->childCount(); ++j)
            if (root->child(i)->child(j)->text(1) == QLatin1String("actRepTotalCost")) node = root->child(i)->child(j);
    ASSERT_NE(node, nullptr);
    // Emitted directly, so the node need not be scrolled into view and hit with the mouse.
    emit tree->itemDoubleClicked(node, 0);
    settle();
    EXPECT_EQ(NavigateMgr().captions(), QStringList{U("综合月结成本")});
}

TEST_F(MainWindow, RepairWritesTheDesktopLauncher) {
    const QByteArray home = qgetenv("HOME");
    // The launcher is written to $HOME/Desktop. Pointing HOME at the temporary folder keeps the
    // test off the desktop of whoever runs it; the old value is put back right after the command.
    qputenv("HOME", dir.path().toUtf8());
    QFile program(AppPath() + QStringLiteral("VeltraneClientZ"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    RecordingMessageBoxes boxes;
    main->runCommand(MenuCommand::Repair);
    qputenv("HOME", home);
    const QString entry = dir.path() + QStringLiteral("/Desktop/") + U("Orlith工程项目管理客户端.desktop");
    EXPECT_TRUE(QFile::exists(entry)) << entry.toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().title, U("提示"));
    EXPECT_TRUE(boxes.last().text.startsWith(U("修复完成，请重新启动程序！")));
}

TEST_F(MainWindow, HiddenBaseDataButtonReachesTheOutsideLibrary) {
    auto* btn3 = main->findChild<QPushButton*>(QStringLiteral("btn3"));
    ASSERT_NE(btn3, nullptr);
    EXPECT_TRUE(btn3->isHidden());
    RecordingMessageBoxes boxes;
    SetOutsideLibraryFolder(dir.path());  // no library there
    // click() works on a hidden button as long as it is enabled, so the handler can be reached
    // without showing it.
    btn3->click();
    // The folder is a global setting and is reset before the checks, so that a failing one cannot
    // leave it behind.
    SetOutsideLibraryFolder({});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("无法打开程序模块!"));
}

TEST_F(MainWindow, SoftwareUpdateAsksWhenThereIsNothingNewer) {
    RecordingMessageBoxes boxes;
    int reinstalls = 0;
    ClientMainHooks hooks;
    hooks.checkNewVersion = [] { return false; };
    hooks.forceReinstall = [&] { ++reinstalls; };
    main->setHooks(hooks);
    // The answers are used in order: the first question is cancelled and reinstalls nothing, the
    // second is confirmed, which gives two boxes but one reinstall.
    boxes.answers = {IDCANCEL, IDOK};
    main->runCommand(MenuCommand::SoftwareUpdate);
    main->runCommand(MenuCommand::SoftwareUpdate);
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.last().text, U("您已经升级到了最新版本！是否需要重新升级？"));
    EXPECT_EQ(reinstalls, 1);
}

TEST_F(MainWindow, AboutBoxNamesBothVersions) {
    SetAboutVersionSource([] { return QStringLiteral("2019.310"); });
    // Three parts are given and the box shows four: 1.2.3 is filled up to 1.2.3.0. The part in
    // brackets comes from the version source set above.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    op->execute(QStringLiteral("DM.actAbout"));
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].caption, U("内部版本：(V2019.310) 1.2.3.0"));
    SetAboutVersionSource(nullptr);
}

TEST_F(MainWindow, ProjectLineStopsAndRestartsThePrompt) {
    TfrmNavRun* nav = main->navRun();
    ASSERT_TRUE(nav->moveTimer()->isActive());
    // The ticks are called by hand, so the test does not wait for the timer. Five here and three
    // after the restart make the eight that open the project selection; if the click had reset the
    // counter, the third would open nothing.
    for (int i = 0; i < 5; ++i) nav->moveTimerTick();
    QTest::mouseClick(nav->projectLine(), Qt::LeftButton);
    EXPECT_FALSE(nav->moveTimer()->isActive());
    QTest::mouseClick(nav->projectLine(), Qt::LeftButton);
    EXPECT_TRUE(nav->moveTimer()->isActive());
    EXPECT_EQ(nav->model().moveCount(), 5);  // the counter where it stood
    // Without a project the eighth tick opens the project selection.
    nav->moveTimerTick();
    nav->moveTimerTick();
    EXPECT_TRUE(modal.seen.empty());
    nav->moveTimerTick();
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].cls, QStringLiteral("TFrmSelectProj"));
    EXPECT_TRUE(nav->isEnabled());
    EXPECT_TRUE(FormRef(QStringLiteral("TFrmSelectProj")));  // kept for the next time
}

TEST_F(MainWindow, MessageButtonOpensTheReminderOnce) {
    QString caption;
    NavRunHooks hooks;
    hooks.setMainCaption = [&](const QString& c) { caption = c; };
    // Only the caption hook is set, so that the caption the navigation window asks for can be
    // read.
    main->navRun()->setHooks(hooks);
    main->navRun()->messageButton()->click();
    QPointer<QWidget> reminder = FormRef(QStringLiteral("TFrmSelProj"));
    ASSERT_TRUE(reminder);
    // Being a child of the main window, the reminder is destroyed along with it, which the end of
    // this test relies on.
    EXPECT_EQ(reminder->parentWidget(), main.get());
    EXPECT_TRUE(reminder->isVisible());
    EXPECT_EQ(reminder->y(), 30);
    EXPECT_EQ(caption, U("操作导航"));
    main->navRun()->messageButton()->click();
    EXPECT_EQ(FormRef(QStringLiteral("TFrmSelProj")).data(), reminder.data());
    // It stays at the top right corner and goes with the main window.
    main->resize(main->width() - 100, main->height());
    settle();
    EXPECT_EQ(reminder->x(), main->width() - 210);
    main.reset();
    settle();
    EXPECT_TRUE(reminder.isNull());
}

// A window with the pager, box and query button the valuation import opener fills.
class ImportWindow : public QWidget {
public:
    // The opener finds these three controls by object name, so the names must stay exactly as they
    // are. There are three pages so that page index 2 exists.
    explicit ImportWindow(QWidget* parent) : QWidget(parent) {
        auto* pager = new QTabWidget(this);
        pager->setObjectName(QStringLiteral("AdvOfficePager1"));
        for (int i = 0; i < 3; ++i) pager->addTab(new QWidget(), QString::number(i));
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("EasyID"));
        // An editable box takes any text; a fixed one would ignore a project id that is not among
        // its items.
        box->setEditable(true);
        auto* query = new QPushButton(this);
        query->setObjectName(QStringLiteral("Btnbtn1"));
        // Box and page are read at the moment of the click. "SFDSGC@2" therefore shows that both
        // were set before the query was started.
        connect(query, &QPushButton::clicked, this,
                [this, box, pager] { queried = box->currentText() + QLatin1Char('@') + QString::number(pager->currentIndex()); });
    }
    QString queried;
};

TEST_F(MainWindow, ValuationImportOpensOnOnePageForOneProject) {
    ReplacedFormClass import(QStringLiteral("TFrmDRHYQDJJ"), [](QWidget* p) { return new ImportWindow(p); });
    QString queried;
    // Takes the place of the modal log's hook, because the query result has to be read from the
    // window before it is closed. The cast holds since this action's class was replaced by
    // ImportWindow above.
    SetModalShowHook([&](QWidget* w) {
        queried = static_cast<ImportWindow*>(w)->queried;
        veltrane::testsupport::CloseShown(w);
    });
    op->ShowValuationImport(QStringLiteral("SFDSGC"), 2);
    // The hook captures the local variable `queried` and so must not outlive this test.
    SetModalShowHook(nullptr);
    EXPECT_EQ(queried, QStringLiteral("SFDSGC@2"));
    // The page number also travels in the run descriptor, as text.
    EXPECT_EQ(run.get(RunField::TheType), QStringLiteral("2"));
    EXPECT_FALSE(FormRef(QStringLiteral("TFrmDRHYQDJJ")));
    EXPECT_EQ(AppModalLock().depth(), 0);
}

TEST_F(MainWindow, LimitedPriceTargetsOpenAsAPlainWindowOnTheirTab) {
    session.isAZ = true;
    op->execute(QStringLiteral("actXJFCZB"));
    settle();
    auto* w = qobject_cast<TFrmPlaceholder*>(FormRef(QStringLiteral("TFrmMaterialCtlTargetEx")).data());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // Opened as a top-level window outside the MDI area, so it has no tab in the main window. Its
    // own tabs 0 to 5 are hidden and the one the action asked for, index 6, is current.
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->tabBar()->currentIndex(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(w->tabBar()->isTabVisible(i));
    EXPECT_TRUE(children().isEmpty());         // no child window
    EXPECT_EQ(main->tabSet()->count(), 0);     // and no tab
    op->execute(QStringLiteral("actXJFCZB"));  // open already: nothing more
    EXPECT_EQ(FormRef(QStringLiteral("TFrmMaterialCtlTargetEx")).data(), w);
    w->close();
    settle();
    EXPECT_FALSE(FormRef(QStringLiteral("TFrmMaterialCtlTargetEx")));
}

TEST_F(MainWindow, AWindowClosedByItsOwnButtonTakesItsTabAndItsNameAlong) {
    main->setMainCaption(U("Dunmarel-客户端(V2019/310)  当前记帐年月:2026-12(2026-11-26~2026-12-25)"));
    op->execute(QStringLiteral("actRepTotalCost"));
    op->execute(QStringLiteral("actRepFinanceCost"));
    settle();
    ASSERT_EQ(main->tabSet()->count(), 2);
    // While a child is maximised the title is the session's caption with the child's after it, so
    // just the beginning is compared.
    EXPECT_TRUE(main->windowTitle().startsWith(main->mainCaption())) << main->windowTitle().toStdString();
    QPointer<QWidget> last = FormRef(QStringLiteral("TFrmRepFinanceCost"));
    ASSERT_TRUE(last);
    // The window's own "关闭", not the tab menu.
    auto* close = last->findChild<QPushButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    settle();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(children().size(), 1);  // no empty frame stays behind
    ASSERT_EQ(main->tabSet()->count(), 1);
    EXPECT_EQ(main->tabSet()->tabText(0), U("综合月结成本"));
    EXPECT_FALSE(main->windowTitle().contains(U("财务统计成本")));
    // The last one too: no tab, and the caption is the session's again.
    FormRef(QStringLiteral("TFrmRepTotalCost"))->close();
    settle();
    EXPECT_TRUE(children().isEmpty());
    EXPECT_EQ(main->tabSet()->count(), 0);
    EXPECT_EQ(main->windowTitle(), main->mainCaption());
    // A caption the session gives while a child is maximised survives the child.
    op->execute(QStringLiteral("actRepTotalCost"));
    settle();
    // Changing the caption while a child is maximised must replace the remembered one too;
    // otherwise closing the child would bring the old caption back.
    main->setMainCaption(kMainCaption);
    main->CloseAllChildren();
    settle();
    EXPECT_EQ(main->windowTitle(), kMainCaption);
}

// What an action opened: the captions of its modal, child and plain windows; the windows go again.
QStringList openedCaptions(const std::vector<ModalLog::Seen>& modal, TFrmClientMain& main, const ActionDef& def) {
    // The captions are gathered before anything is closed, from three places: the modal log, whose
    // windows are already gone, the forms that have a tab, and the plain windows.
    QStringList out;
    for (const auto& m : modal) out << m.caption;
    for (QObject* f : NavigateMgr().forms()) out << TNavigateMgr::captionOf(f);
    for (const HandlerBranch& b : def.branches) {
        // Plain windows are not listed by NavigateMgr(), so they are looked up by class through
        // the branches of the action's row.
        if (b.open != OpenMode::PlainTabbed) continue;
        if (QWidget* w = FormRef(b.windowClass).data()) {
            // CloseAllChildren() does not reach a top-level window. It is deleted here so that the
            // next action starts with none open.
            out << w->windowTitle();
            delete w;
        }
    }
    main.CloseAllChildren();
    settle();
    return out;
}

TEST_F(MainWindow, EveryActionOpensItsWindowWithTheCaptionOfItsRow) {
    main->navRun()->moveTimer()->stop();  // no project prompt meanwhile
    int opened = 0;
    for (const bool installMode : {false, true}) {
        session.isAZ = installMode;
        for (const ActionDef& def : ActionTable()) {
            // Rows of other kinds have no window described in the table, so there is no caption to
            // compare.
            if (def.kind != HandlerKind::Table) continue;
            // Emptied for each action, so a window is counted for the row that opened it.
            modal.seen.clear();
            op->execute(def.name);
            settle();
            const QStringList captions = openedCaptions(modal.seen, *main, def);
            for (const QString& c : captions) EXPECT_EQ(c, def.caption) << def.name.toStdString();
            EXPECT_EQ(captions.size(), 1) << def.name.toStdString();  // its one window
            opened += static_cast<int>(captions.size());
        }
    }
    // 245 actions times two modes. A new table action raises the sum by 2, and this number has to
    // be changed with it.
    EXPECT_EQ(opened, 490);  // the table's 245 window actions, in both modes
}

TEST_F(MainWindow, TheReminderIsCaptionedAsItselfWhateverActionRanBefore) {
    op->execute(QStringLiteral("actRepTotalCost"));  // leaves its caption in the run descriptor
    settle();
    main->navRun()->messageButton()->click();
    QPointer<QWidget> reminder = FormRef(QStringLiteral("TFrmSelProj"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->windowTitle(), U("消息提醒"));
    delete reminder.data();
}

TEST_F(MainWindow, AboutBoxShowsTheBuildsVersionAndDate) {
    QCoreApplication::setApplicationVersion(QString());  // as the program starts: from the build
    op->execute(QStringLiteral("DM.actAbout"));
    ASSERT_EQ(modal.seen.size(), 1u);
    const QString version = QString::fromLatin1(veltrane::buildinfo::kVersionText);
    EXPECT_EQ(version.count(QLatin1Char('.')), 3);  // major.minor.patch.build
    EXPECT_EQ(modal.seen[0].caption, U("内部版本：(V") + QString::number(veltrane::buildinfo::kBuildNumber) + U(") ") + version);
    EXPECT_NE(modal.seen[0].caption, U("内部版本：(V0) 0.0.0.0"));
    // One version: the release the main caption names is the About box's major and minor.
    EXPECT_EQ(kProductCaption,
              U("Dunmarel-客户端(V%1/%2)").arg(veltrane::buildinfo::kVersionMajor).arg(veltrane::buildinfo::kVersionMinor));
    EXPECT_TRUE(version.startsWith(U("2019.310.")));
    // The line under the picture carries the version and the day of the build.
    TFrmAboutX about;
    about.show();
    EXPECT_TRUE(about.versionLine()->text().contains(version));
    EXPECT_TRUE(about.versionLine()->text().contains(QString::fromLatin1(veltrane::buildinfo::kBuildDate)));
    // fromString() gives an invalid date for text that does not fit the pattern, so this fixes the
    // build date's format as year, month and day.
    EXPECT_TRUE(QDate::fromString(QString::fromLatin1(veltrane::buildinfo::kBuildDate), QStringLiteral("yyyy-MM-dd")).isValid());
}

TEST_F(MainWindow, HelpSaysWhenItsFileIsMissing) {
    RecordingMessageBoxes boxes;
    main->runCommand(MenuCommand::Help);
    // The temporary program folder holds no help file, so the command has to answer with one box
    // that names the path it tried.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("帮助文件") + HelpFilePath() + U("不存在！"));
}

// The visible entries of a menu and its submenus, by menu.
void visibleEntries(QMenu* menu, std::map<QString, QStringList>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // Lists are kept by menu title, so menus sharing a title would be counted together. A
        // submenu's own caption is an entry of its parent, and its entries go under its own title.
        out[menu->title()] << a->text();
        if (a->menu()) visibleEntries(a->menu(), out);
    }
}

TEST_F(MainWindow, NoMenuShowsTwoEntriesOfOneCaptionNorAnEntryThatDoesNothing) {
    for (const bool installMode : {false, true}) {
        session.isAZ = installMode;
        // Two steps are needed after a change of mode: the first decides in the menu model which
        // entries show, the second carries that over to the Qt menus read below.
        op->ApplyInstallationMenus();
        main->syncMenus();
        std::map<QString, QStringList> menus;
        for (QAction* top : main->menuBar()->actions())
            if (top->menu() && top->isVisible()) visibleEntries(top->menu(), menus);
        for (const auto& [title, entries] : menus)
            EXPECT_EQ(entries.size(), QSet<QString>(entries.begin(), entries.end()).size())
                << title.toStdString() << ": " << entries.join(u',').toStdString();
    }
    // Every visible entry bound to an action runs a handler.
    main->model().mainMenu().forEach([&](MenuEntry& e, int) {
        // Entries without an action, such as submenus, have no handler to check. The loop above
        // ended with installMode true, so visibility is judged in that mode.
        if (e.action.isEmpty() || !main->model().mainMenu().visible(e)) return;
        const ActionState* s = op->state(e.action);
        ASSERT_NE(s, nullptr) << e.action.toStdString();
        EXPECT_TRUE(s->def->kind == HandlerKind::Table || s->def->kind == HandlerKind::Own) << e.action.toStdString();
    });
}

// The width every label of the tree needs when its branch is open: its indentation, picture and text.
int treeLabelsWidth(QTreeWidget* tree) {
    int widest = 0;
    // The iterator also visits items in closed branches, so the result is the width needed with
    // everything open.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        // An item is indented once more than its depth, then come 16 pixels for the picture and
        // the text. At depth 2 with an indentation of 20 and a text of 100 pixels that is 60 + 16
        // + 100 = 176.
        widest = std::max(widest, tree->indentation() * (depth + 1) + 16 + tree->fontMetrics().horizontalAdvance((*it)->text(0)));
    }
    return widest;
}

TEST_F(MainWindow, TheTreePanelShowsItsLabelsAndKeepsADraggedWidth) {
    main->BuildTreeNavigation();
    main->model().setTreeMode(true);
    // setTreeMode() changes just the model; applyMode() is what shows the panel.
    main->applyMode();
    settle();
    QTreeWidget* tree = main->treeList();
    const int needed = treeLabelsWidth(tree);
    EXPECT_GE(tree->viewport()->width(), needed);
    // The panel grows to fit its labels but takes at most a third of the window; the 1 allows for
    // rounding.
    EXPECT_LE(main->leftPanel()->width(), main->width() / 3 + 1);
    // Focus no longer shrinks it.
    tree->setFocus();
    main->mdiArea()->setFocus();
    settle();
    EXPECT_GE(tree->viewport()->width(), needed);
    // The user drags the border: the width is kept in Client.ini and taken at the next start.
    auto* split = main->findChild<QSplitter*>(QStringLiteral("splLeft"));
    ASSERT_NE(split, nullptr);
    split->setSizes({260, split->width() - 260});
    // setSizes() moves the border without the signal a mouse drag sends, and the width is saved on
    // that signal, so it is emitted by hand.
    emit split->splitterMoved(260, 1);
    EXPECT_EQ(ClientSettings().treeWidth(), main->leftPanel()->width());
    // The width really reached is kept for the comparison, since the splitter may adjust the 260
    // it was asked for.
    const int dragged = main->leftPanel()->width();
    // The old window is destroyed first; assigning the new one directly would build it while the
    // old one still exists, which is not how a new start looks.
    main.reset();
    settle();
    main = std::make_unique<TFrmClientMain>(op.get());
    main->showMaximized();
    main->createNavRun();
    main->BuildTreeNavigation();
    main->model().setTreeMode(true);
    main->applyMode();
    settle();
    EXPECT_EQ(main->leftPanel()->width(), dragged);
}

TEST_F(MainWindow, StartingInTreeModeTheTreeIsBuiltBeforeTheWindowShowsAndStillFits) {
    // Saved before the window is built, because the mode is read at that point.
    ClientSettings().setTreeMode(1);
    TFrmClientMain second(op.get());
    second.BuildTreeNavigation();  // the login's project comes before the window shows
    second.showMaximized();
    settle();
    // The width cannot be settled when the tree is filled, as the window has no final size yet. It
    // has to be right once the window is shown.
    EXPECT_GE(second.treeList()->viewport()->width(), treeLabelsWidth(second.treeList()));
}

TEST_F(MainWindow, TheServiceLineKeepsOffTheWindowsEdge) {
    settle();
    QLabel* line = main->statusPanel(4);
    // The right end of the label's text area in the main window's coordinates. It must stay 12
    // pixels clear: in a window 1280 wide it may reach 1268 at most.
    const int textRight = line->mapTo(main.get(), QPoint(line->contentsRect().right(), 0)).x();
    EXPECT_LE(textRight, main->width() - 12);
}

}  // namespace

// The About box is registered once for these tests.
static const bool g_registered = [] {
    // Runs while the program's statics are initialised, before the first fixture is set up, so the
    // tests themselves need not register anything.
    RegisterCoreWindows();
    return true;
}();
