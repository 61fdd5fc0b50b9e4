// Every window of the module opens from its menu action (the action list bound to the program's
// run descriptor and session) as its own window, headless, and drives its main path.
#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"
#include "accounts/tree_window.h"
#include "actual/factcost.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "reports/cost_reports.h"
#include "analysis/analysis.h"
#include "output/output_value.h"
#include "output/output_reports.h"
#include "veltrane/core/helpers/family.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"
#include "variations/bgdlist.h"
#include "clearing/clearing_window.h"
#include "links/link_window.h"
#include "clearing_support.h"
#include "actual_lines.h"
#include "cost_support.h"
#include "costforms.h"
#include "targets/classctl.h"
#include "targets/ctltarget.h"
#include "targets/totalctl.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/costcontrol/register.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/sheet_widget.h"
#include "pick_standin.h"
#include "resource_standin.h"
#include "sheet_driving.h"
#include "screen_picture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QComboBox>
#include <QGridLayout>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include "veltrane/framework/grid/dbgrideh.h"
#include <QHeaderView>
#include <QTabBar>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QTreeView>
#include <QTreeWidget>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include "close_shown.h"

namespace veltrane::costcontrol::test {
namespace {

// Handles the work a window leaves behind when it closes. processEvents alone may leave objects
// marked by deleteLater waiting, because no event loop returns here, so the DeferredDelete events
// are sent explicitly for every receiver. Handling one round can post further events, such as a
// child's own deferred delete, so it runs three rounds. Tests call it before they check that a
// window is gone or open the same class again.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The control-mode company's project as the session's.
core::TGVar& controlMode(core::SessionStore& session) {
    // Changes the session's record in place and hands back a reference to it, so a test can put
    // IsAZ back when it is done. Call it before the action runs: the same action opens another
    // window class in this mode, as ActMaterialCtlTarget shows, which then opens
    // TFrmMaterialCtlTargetEx as a child window instead of the modal TFrmMaterialCtlTarget.
    core::TGVar& g = session.Record();
    g.ComID = QStringLiteral("0101C");
    g.ProjID = QStringLiteral("0101C001G");
    g.IsAZ = true;
    return g;
}

// The base CostFixture is built first, so its session, server and environment exist when these
// members are initialised. Tests open windows in two ways: modal() for actions that show a modal
// window, and op->execute() followed by core::FormRef() for windows that stay open. A window of
// the second kind is closed or deleted by the test itself, usually with settle() after it.
struct WindowsFixture : CostFixture {
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{session};
    core::QtOperationWindows windows;
    // Built from run, actionSession and windows, so it stays declared after them. Members are
    // destroyed in reverse order, which means the operation goes before the objects it was given.
    std::unique_ptr<core::TDMC_Operation> op;
    WindowsFixture() {
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        // The environment is filled in first and installed afterwards. Tests that change env
        // later, for example to set their own pick windows, keep to the same order and call
        // installEnvironment() again before they open a window.
        env.sheetServer = &sql;
        installEnvironment();
        RegisterCostControlWindows();
        // Created last, once the window classes are registered, so that an action executed through
        // it finds the class it has to open.
        op = std::make_unique<core::TDMC_Operation>(run, actionSession, windows);
    }
    ~WindowsFixture() {
        // A test that stops early on a failed ASSERT leaves its hook installed, and that hook may
        // refer to locals of the test. The fixture is declared before those locals and outlives
        // them, so the hook is removed before settle() lets further events run.
        core::SetModalShowHook(nullptr);
        settle();
    }
    // Runs a modal action; the check sees the window shown, which is closed afterwards.
    void modal(const char* action, const std::function<void(framework::AncestorWindow&)>& check) {
        // The hook is installed before the action is executed because execute() does not return
        // until the modal window has closed. The check therefore runs inside execute(), while the
        // window is shown. A failed ASSERT in a check leaves only the check's own lambda, so the
        // window is still closed and the test goes on after modal().
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            auto* a = qobject_cast<framework::AncestorWindow*>(w);
            EXPECT_NE(a, nullptr) << w->property("windowClass").toString().toStdString();
            if (a) {
                // Set only for a window that really is an AncestorWindow. An action that opens
                // nothing, or something of another kind, ends in the failure after the hook is
                // removed, with the action's name in the message.
                seen = true;
                check(*a);
            }
            // Stands outside the condition so that a window of an unexpected type is closed too.
            // If it stayed open, execute() would not come back.
            veltrane::testsupport::CloseShown(w);
        });
        op->execute(QString::fromLatin1(action));
        // The hook holds references to seen and check, which end with this call, so it must not
        // stay installed.
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << action;
        settle();
    }
};

TEST(Windows, EveryClassIsRegistered) {
    WindowsFixture f;
    // The fixture's constructor has already called RegisterCostControlWindows(), so this compares
    // the module's own list of classes with the registry. A class that is added to the list
    // without a registration fails here under its name.
    for (const QString& cls : CostControlWindowClasses()) EXPECT_TRUE(core::IsWindowClassRegistered(cls)) << cls.toStdString();
}

// Adds an account below an existing one and follows it to the server. The window is driven by its
// button names, while the fields are set straight on the form's dataset, which the window shares
// with its controls.
TEST(Windows, CostAccountsFromTheirActionAddAChild) {
    WindowsFixture f;
    f.modal("CostringFinanceLogic", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TfrmFinanceLogic>();
        EXPECT_EQ(w.windowTitle().isEmpty(), false);
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        // rowCount() without a parent index counts the top-level nodes, so ten is the number of
        // first-level accounts and not of the accounts in the dataset.
        EXPECT_EQ(tree->model()->rowCount(), 10);
        ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("003")));
        w.Click(QStringLiteral("ToolBtnAddChild"));
        // The code is blanked, so the number has to come from the form and not from the test. The
        // account is added below 003 and reaches the server as 003002: the parent's code followed
        // by three digits.
        r.Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QString());
        r.Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("中型机械"));
        w.Click(QStringLiteral("ToolBtnApply"));
        // Asks the server's table and not the dataset, so it proves that the row was really
        // stored, and under the project of the session.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Fina002 where CostID='003002' and ProjID='01001G'")), 1);
        // the tab bar changes the class
        auto* tabs = w.findChild<QTabBar*>(QStringLiteral("TBCList"));
        ASSERT_NE(tabs, nullptr);
        // Setting the index emits the tab bar's change signal, as a user's click on the tab would.
        // ActiveTab follows only if the window passes that signal on to the form.
        tabs->setCurrentIndex(1);
        EXPECT_EQ(r.ActiveTab, 1);
    });
}

// The input panel's formula pick "公式" stands beside the formula and does nothing: no list of
// formulas is settled.
TEST(Windows, CostAccountsFormulaPickIsThereAndInert) {
    WindowsFixture f;
    f.modal("CostringFinanceLogic", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TfrmFinanceLogic>();
        ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("003")));
        w.Click(QStringLiteral("ToolBtnEdit"));
        // The input panel appears as a result of the edit button. Events are handled once so that
        // the pick button has been shown and laid out before its visibility is tested and a mouse
        // click is aimed at it.
        QApplication::processEvents();
        auto* pick = qobject_cast<QPushButton*>(w.Widget(QStringLiteral("btnPick")));
        ASSERT_NE(pick, nullptr);
        EXPECT_TRUE(pick->isVisible());
        EXPECT_EQ(pick->text(), QStringLiteral("公式"));
        EXPECT_EQ(pick->toolTip(), QStringLiteral("计算公式挑选"));
        // Compares the parent widgets, so the test holds the button to the same panel as the
        // formula box without fixing its position in pixels.
        EXPECT_EQ(pick->parentWidget(), w.Widget(QStringLiteral("edtJSGS"))->parentWidget());
        // The formula, the dataset state and, further down, the current account are compared
        // before and after the click. Together with the empty list of message boxes they cover
        // what a click could change here: the text, the edit mode, the cursor and a message.
        const QString formula = r.Fina002.fieldByName(QStringLiteral("JSGS")).asString();
        const auto state = r.Fina002.state();
        f.boxes.shown.clear();
        QTest::mouseClick(pick, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(f.boxes.shown.empty());
        EXPECT_EQ(r.Fina002.fieldByName(QStringLiteral("JSGS")).asString(), formula);
        EXPECT_EQ(r.Fina002.state(), state);
        EXPECT_EQ(r.Fina002.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("003"));
        w.Click(QStringLiteral("ToolBtnRoll"));
    });
}

TEST(Windows, StageNodesFromTheirAction) {
    WindowsFixture f;
    f.modal("ActJDInfo", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmJDInfo>();
        // Opened from its action the form works as a directory that can be edited. The same class
        // also serves as a pick window, where it is opened through the window registry and closed
        // with btnOK.
        EXPECT_TRUE(r.DirectoryMode());
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList2"));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->model()->rowCount(), 3);  // three top-level nodes
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("003")));
        w.Click(QStringLiteral("btnAddChild"));
        r.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("外墙装饰"));
        w.Click(QStringLiteral("BtnApply"));
        // Node 003 gets its first child here, so the expected code is the parent's code with 001
        // added. The ParentID is checked as well, because the code alone would not show that the
        // node hangs below 003.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base011 where JDID='003001' and ParentID='003'")), 1);
    });
}

TEST(Windows, TargetSheetsFromTheirActions) {
    WindowsFixture f;
    f.modal("ActMaterialCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("材料费指标"));
        EXPECT_EQ(r.Table(), QStringLiteral("Ctl0011"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 15);
        r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("混凝土"));
        w.Click(QStringLiteral("btnQryEx"));
        // The same query without a name gave 15 rows. One row for "混凝土" shows that the name box
        // takes part in the query started by btnQryEx.
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    });
    f.modal("ActWorkCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        // The same window class serves the material and the labour action. They differ in the
        // value handed to the form: Val1 is "001" here, and with it the sheet loads two rows
        // instead of fifteen.
        EXPECT_EQ(r.Val1(), QStringLiteral("001"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    });
    f.modal("act2cl", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmPlanCtlTarget>();
        EXPECT_EQ(r.Table(), QStringLiteral("ctl911jd"));
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->model()->rowCount(), 1);
        // The action leaves its type in the session's record as well, where code outside this
        // window can read it. The check reads the session and not the form for that reason.
        EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("2"));
    });
    // From here on the same labour action leads to another form on another table: TFrmFBCtlTarget
    // on base331 in place of TFrmMaterialCtlTarget. The switch is read when the action runs, so it
    // is set before execute().
    f.session.Record().IsAZ = true;
    f.modal("ActWorkCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmFBCtlTarget>();
        EXPECT_EQ(r.Table(), QStringLiteral("base331"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 5);
    });
}

// A name typed into a query box through the input method, then the query button clicked.
void typeAndQuery(framework::AncestorWindow& w, const char* box, const QString& text) {
    // The asserts in this helper return from the helper only. A missing or hidden box is reported
    // under its name, and the caller carries on and fails at its own checks.
    auto* b = qobject_cast<QComboBox*>(w.Widget(QString::fromLatin1(box)));
    ASSERT_NE(b, nullptr) << box;
    ASSERT_TRUE(b->isVisible()) << box;
    b->lineEdit()->setFocus();
    // The committed text replaces a selection. Without selecting first it would be inserted into
    // whatever the box already holds.
    b->lineEdit()->selectAll();
    // An input method event carries a whole string of Chinese characters in one commit, which
    // simulated key presses cannot do. It is sent directly to the line edit, where the text
    // arrives as it would from a real input method.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(b->lineEdit(), &commit);
    w.Click(QStringLiteral("btnQryEx"));
}

QStringList boxItems(framework::AncestorWindow& w, const char* box) {
    // Gives an empty list both for a box without entries and for a name that is no combo box.
    // Callers that need to know the difference check the widget themselves.
    QStringList items;
    if (auto* b = qobject_cast<QComboBox*>(w.Widget(QString::fromLatin1(box))))
        for (int i = 0; i < b->count(); ++i) items << b->itemText(i);
    return items;
}

// The target sheets keep the names typed into their query box: a query saves it, the next window
// of the action lists it (the control sheets, the class window, the variation list saves only).
TEST(Windows, TargetSheetsAndVariationListKeepTheirQueryHistories) {
    // The flags separate two questions. modal says how the action's window is reached, by the
    // modal hook or by FormRef. restored says whether the next window lists the saved name again.
    // The name must be found in the client settings in both cases.
    struct Case {
        const char *action, *cls, *box, *form;
        bool modal, restored;
    };
    // The entry that needs the control mode stays last. The switch is made when its turn comes and
    // is not taken back within the loop, so an entry after it would run with the control-mode
    // company's project.
    const Case cases[] = {
        {"ActMaterialCtlTarget", "TFrmMaterialCtlTarget", "EdtMaterialName", "FrmMaterialCtlTarget", true, true},
        {"act2cl", "TFrmPlanCtlTarget", "EdtMaterialName", "FrmPlanCtlTarget", true, true},
        {"actBGDList", "TFrmBGDList", "edt3", "FrmBGDList", false, false},
        {"actXJFCZB", "TFrmMaterialCtlTargetEx", "EdtMaterialName", "FrmMaterialCtlTargetEx", false, true},  // in the control mode
    };
    WindowsFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        if (QLatin1String(c.action) == QLatin1String("actXJFCZB")) controlMode(f.session);
        // The action's name makes the text different for each case. Two forms use a box called
        // EdtMaterialName, and a third uses nearly the same form name, so one shared text could
        // hide a history that is stored under the wrong form.
        const QString typed = QStringLiteral("钢筋") + QString::fromLatin1(c.action);
        // Gives both kinds of window the same shape: open, use, and be gone afterwards. The window
        // has to be gone because the second run must build a new one; an instance still alive
        // would list the name simply because it had just been typed there.
        auto run = [&](const std::function<void(framework::AncestorWindow&)>& use) {
            if (c.modal) {
                f.modal(c.action, use);
                return;
            }
            f.op->execute(QString::fromLatin1(c.action));
            settle();
            // A window that is not modal is no longer reachable through execute(), so it is
            // fetched from the registry by its class name. The cast below gives null if nothing
            // was opened, and the assert then ends this run.
            QPointer<QWidget> w = core::FormRef(QString::fromLatin1(c.cls));
            auto* a = qobject_cast<framework::AncestorWindow*>(w.data());
            ASSERT_NE(a, nullptr);
            a->show();
            QApplication::processEvents();
            use(*a);
            delete a;
            settle();
        };
        run([&](framework::AncestorWindow& w) {
            // The first check makes sure that no earlier run left the text in the history. Without
            // it the later checks would pass even if the query saved nothing.
            EXPECT_FALSE(boxItems(w, c.box).contains(typed));
            typeAndQuery(w, c.box, typed);
            EXPECT_TRUE(boxItems(w, c.box).contains(typed));
        });
        // Reads the stored history itself, under the form's name without the leading T and the
        // box's name. This holds for the variation list too, which saves its names but does not
        // list them again.
        EXPECT_TRUE(core::ClientSettings().comboHistory(QString::fromLatin1(c.form), QString::fromLatin1(c.box), false).contains(typed));
        run([&](framework::AncestorWindow& w) {
            EXPECT_EQ(boxItems(w, c.box).contains(typed), c.restored);
            auto* b = qobject_cast<QComboBox*>(w.Widget(QString::fromLatin1(c.box)));
            ASSERT_NE(b, nullptr);
            // A remembered name is offered in the list but not put into the box. Otherwise a new
            // window would open already filtered by the last search.
            EXPECT_NE(b->currentText(), typed);
        });
    }
}

// Each target and output sheet numbers its record rows in column 4 from the first fill, by its rule:
// the record number, one more on the cost expense sheet (type "2").
TEST(Windows, SheetsNumberTheirRowsFromTheFirstFill) {
    // node and offset cover the two exceptions. The output sheet shows its rows only after a month
    // node is clicked, and the cost expense sheet counts one higher than the record number. The
    // row count is fixed so that a sheet that loads nothing cannot pass with an empty loop.
    struct Case {
        const char* action;
        const char* node;  // the output sheet's month node, clicked first (none: the rows of the opening)
        int offset;
        int rows;  // of the demo data
    };
    const Case cases[] = {{"ActMaterialCtlTarget", nullptr, 0, 15},
                          {"ActWorkCtlTarget", nullptr, 0, 2},
                          {"act2cl", nullptr, 0, 1},
                          {"ActJJFCtl", nullptr, 0, 2},
                          {"ActTotalCtl2", nullptr, 1, 23},
                          {"actYGCDEDN", "01001G001P202601", 0, 2}};
    WindowsFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        f.modal(c.action, [&](framework::AncestorWindow& w) {
            // The six windows have different form classes, so the test works on their common sheet
            // base. The cast to a reference throws if a form is not of that base, which fails the
            // test instead of going on with a bad pointer.
            auto& r = dynamic_cast<framework::TFrmAncestorExCell&>(w.Form());
            if (c.node) clickNode(dynamic_cast<TProjClearingSheet&>(r), QString::fromLatin1(c.node));
            ClientDataSet* rows = r.DSMaster;
            ASSERT_NE(rows, nullptr);
            const int n = rows->recordCount();
            ASSERT_EQ(n, c.rows);
            framework::SheetBinder& b = r.Sheet();
            // The binder's row positions belong to the sheet as it was last measured. They are
            // located again after the opening or the node click, since the number of rows may have
            // changed.
            b.LocateRecordEnd();
            // Record i stands in row FieldRow + i. With offset 0 the first record shows 1. On
            // ActTotalCtl2 with offset 1 the first record shows 2 and the last of the 23 shows 24.
            for (int i = 1; i <= n; ++i) EXPECT_EQ(b.CellEx().getCellDouble(4, b.FieldRow + i, b.ActiveSheet), i + c.offset) << "row " << i;
        });
    }
}

TEST(Windows, TotalSheetsFromTheirActions) {
    WindowsFixture f;
    // Two actions lead to the same form class and differ in how they set it up: the first gives it
    // type "4" and two rows, the second opens it with saving switched off.
    f.modal("ActJJFCtl", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmTotalCtlTarget>();
        EXPECT_EQ(r.TheType(), QStringLiteral("4"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    });
    f.modal("actszhzb", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmTotalCtlTarget>();
        EXPECT_FALSE(r.CanSave);
    });
}

TEST(Windows, ClassWindowAsAChildAndTheLimitedAuxiliaryOnItsTab) {
    WindowsFixture f;
    core::TGVar& g = controlMode(f.session);
    f.op->execute(QStringLiteral("actXJFCZB"));
    settle();
    // A QPointer turns null when the window is destroyed. The check after close() and settle()
    // relies on that: it proves that closing destroys the window and does not merely hide it.
    QPointer<QWidget> w = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(w);
    auto* a = qobject_cast<framework::AncestorWindow*>(w.data());
    ASSERT_NE(a, nullptr);
    auto& r = a->FormAs<TFrmMaterialCtlTargetEx>();
    EXPECT_EQ(r.ActiveTab, 6);
    // The text of the condition is printed on failure, because a wrong count here most likely
    // comes from the tab's filter.
    EXPECT_EQ(r.CdsMaster.recordCount(), 2) << r.QueryWhere().toStdString();
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    // The action opens tab 6 alone, so the six tabs before it, 0 to 5, are hidden. The user cannot
    // switch from the limited auxiliary materials to another class in this window.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(tabs->isTabVisible(i));
    // Running the action a second time must find the open window. The comparison is by pointer, so
    // a second window of the same class under the same name would fail.
    f.op->execute(QStringLiteral("actXJFCZB"));  // once only
    EXPECT_EQ(core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx")).data(), w.data());
    w->close();
    settle();
    EXPECT_FALSE(w);
    // The project was switched to the control mode at the start of the test; the flag is put back
    // for whatever still uses the session.
    g.IsAZ = false;
}

// The picks of the sheet framework reach the two trees through the window registry.
TEST(Windows, TheTreesArePickWindowsOfTheFramework) {
    WindowsFixture f;
    framework::RegistryPickWindows picks;
    // The description is set before the window is opened, so that it is there when the registry
    // builds the window for a pick.
    Describe({{"CaptionName", QStringLiteral("成本科目")}});
    framework::PickWindow* w = picks.Open(QStringLiteral("TfrmFinanceLogic"));
    ASSERT_NE(w, nullptr);
    // This hook does not close the window itself as the others do. The pick ends only if btnOK
    // accepts the current account, so a refusal that should not happen keeps the window open, and
    // the result below tells the rest.
    core::SetModalShowHook([](QWidget* shown) {
        auto* a = qobject_cast<framework::AncestorWindow*>(shown);
        auto& r = a->FormAs<TfrmFinanceLogic>();
        r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002"));
        a->Click(QStringLiteral("btnOK"));  // a level-1 account with children: stays open
        EXPECT_TRUE(shown->isVisible());
        r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002"));
        a->Click(QStringLiteral("btnOK"));
    });
    EXPECT_EQ(w->ShowModal(), framework::kPickOk);
    ASSERT_NE(w->DataSet(), nullptr);
    // The picked row is the dataset's current record, so the caller reads its fields after
    // ShowModal() has returned. That is why the window is freed only after the last of these
    // checks.
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("002002"));
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CostName")).asString(), QStringLiteral("辅助材料"));
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CtlMoney")).asFloat(), 736000);
    picks.Free(QStringLiteral("TfrmFinanceLogic"));

    Describe({{"CaptionName", QStringLiteral("阶段节点")}});
    framework::PickWindow* j = picks.Open(QStringLiteral("TFrmJDInfo"));
    ASSERT_NE(j, nullptr);
    // Replaces the hook of the first pick, which expects a TfrmFinanceLogic form and would treat
    // this window as the wrong class.
    core::SetModalShowHook([](QWidget* shown) {
        auto* a = qobject_cast<framework::AncestorWindow*>(shown);
        // A node of the second level is picked at once. The result is read in the same way as for
        // the accounts, from the current record of the pick window's dataset.
        a->FormAs<TFrmJDInfo>().CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("002001"));
        a->Click(QStringLiteral("btnOK"));
    });
    EXPECT_EQ(j->ShowModal(), framework::kPickOk);
    EXPECT_EQ(j->DataSet()->fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("1-10层"));
    core::SetModalShowHook(nullptr);
}

TEST(Windows, ClassWindowOpensAsAChildFromTheMaterialTargets) {
    WindowsFixture f;
    core::TGVar& g = controlMode(f.session);
    f.op->execute(QStringLiteral("ActMaterialCtlTarget"));
    settle();
    // In the control mode the action's window stays open beside the main window, so it is found by
    // its class name and not by the modal hook. The modal form of the same action is tested with
    // the target sheets above.
    QPointer<QWidget> w = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(w);
    auto& r = qobject_cast<framework::AncestorWindow*>(w.data())->FormAs<TFrmMaterialCtlTargetEx>();
    // Opened from the material targets the window starts on tab 0 and lists seven rows. The other
    // action for the same class starts it on tab 6 with two rows.
    EXPECT_EQ(r.ActiveTab, 0);
    EXPECT_EQ(r.CdsMaster.recordCount(), 7);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("材料费指标"));
    w->close();
    settle();
    g.IsAZ = false;
}

// The row of the sheet whose key (column 1) is the text, 0 when none.
int rowOfKey(framework::SheetBinder& b, const QString& key) {
    // Measures the sheet again before searching, because rows may have been inserted, filled or
    // deleted since the last call. Zero can stand for "not found" because record rows start below
    // FieldRow, and the loop does not run unless FieldRow is above zero.
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r)
        if (b.RowKey(r) == key) return r;
    return 0;
}

TEST(Windows, MeasuredOutputFromItsSevenActions) {
    WindowsFixture f;
    // Three form classes share seven actions, told apart by the mode. The last two entries expect
    // the same class and mode, so for these checks they are the same window.
    struct Case {
        const char* action;
        const char* cls;
        const char* mode;
    };
    for (const Case c : {Case{"actgcdeEx", "TFrmProjClearingWork", "0"}, Case{"actYGCDEDN", "TFrmProjClearingWork", "1"},
                         Case{"ActQYDESF", "TFrmProjClearingWorkQYDE", "1"}, Case{"Actjfqdsf", "TFrmProjClearingWorkEx", "0"},
                         Case{"Actqdsf", "TFrmProjClearingWorkEx", "1"}, Case{"ActiYQDLDB", "TFrmProjClearingWorkEx", "2"},
                         Case{"ActBZGCLQD", "TFrmProjClearingWorkEx", "2"}}) {
        SCOPED_TRACE(c.action);
        f.modal(c.action, [&](framework::AncestorWindow& w) {
            auto& r = w.FormAs<TProjClearingSheet>();
            // Every case uses the common form class TProjClearingSheet. The name in Variant is
            // what distinguishes the kinds, so the expected class is compared as text and not by a
            // cast.
            EXPECT_EQ(QString::fromLatin1(r.Variant.className), QString::fromLatin1(c.cls));
            EXPECT_EQ(r.Mode(), QString::fromLatin1(c.mode));
            EXPECT_TRUE(r.CdsMaster.active());
            auto* tabs = w.findChild<QTabBar*>(QStringLiteral("TBCList"));
            ASSERT_NE(tabs, nullptr);
            // A variant with a spacer has a first tab that only takes up room. It is disabled and
            // the window starts on tab 1; the other variants start on tab 0.
            EXPECT_EQ(tabs->currentIndex(), r.Variant.spacerTab ? 1 : 0);
            if (r.Variant.spacerTab) EXPECT_FALSE(tabs->isTabEnabled(0));
            const bool view = r.Mode() == QLatin1String("2");
            // mode 2 shows no control that changes data, in the window or in the sheet's tool bar
            for (const QString& name : TProjClearingSheet::EditingControls()) {
                // A control that a variant does not have passes as well. The rule is only that
                // nothing that edits may be visible in mode 2; which controls exist in the other
                // modes is not decided here.
                if (QWidget* widget = w.Widget(name)) EXPECT_TRUE(!view || !widget->isVisible()) << name.toStdString();
                if (QAction* a = w.Action(name)) EXPECT_TRUE(!view || !a->isVisible()) << name.toStdString();
            }
            // The sheet part has a tool bar of its own, apart from the window's widgets and
            // actions, so its editing actions are looked up by caption in a second pass. Here the
            // rule is stricter: outside mode 2 an action that exists must be visible.
            auto* sheet = static_cast<framework::SheetFormWindow&>(w).SheetPart();
            for (const QString& caption : ClearingEditingActions())
                if (QAction* a = sheet->Action(caption)) EXPECT_EQ(a->isVisible(), !view) << caption.toStdString();
            if (!view) EXPECT_TRUE(w.Widget(QStringLiteral("BtnImpSub"))->isVisible());
        });
    }
}

TEST(Windows, MeasuredOutputByQuotaMainPath) {
    WindowsFixture f;
    BillItemPick pick;
    // The pick windows are set before the window is opened, and the environment is installed again
    // so that the change takes effect.
    f.env.context.SetPickWindows(&pick);  // the windows opened from here on pick from it
    f.installEnvironment();
    f.modal("actYGCDEDN", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        framework::SheetBinder& b = r.Sheet();
        // January of the first unit: its two rows, with the sums up to December
        clickNode(r, QStringLiteral("01001G001P202601"));
        // The clicked node's code ends in 202601, which is split into the two boxes: year 2026 and
        // month 1, without the leading zero. The rest of the code names the unit, whose name goes
        // into a third box.
        EXPECT_EQ(r.Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2026"));
        EXPECT_EQ(r.Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("1"));
        EXPECT_EQ(r.Controls.text(QStringLiteral("edtProjName")), QStringLiteral("主楼"));
        ASSERT_EQ(r.CdsMaster.recordCount(), 2);
        // The sums belong to one item, so the cursor is moved to it by its code first. The order
        // of the two rows in the dataset does not matter that way.
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("SubProjID"), QStringLiteral("010101001")));
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("SumTotal")).asFloat(), 280);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("qdl")).asFloat(), 1200);
        // generate March of the second unit: the new month node appears
        clickNode(r, QStringLiteral("01001G002P"));
        r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
        r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("3"));
        // Checked before generating, so that finding the node afterwards proves that this call
        // created it.
        EXPECT_FALSE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202603")));
        // Calls the rule behind the menu entry directly, inside the window's Run as a handler of
        // the window would be. The year and month are taken from the boxes set just above, and the
        // unit from the clicked node.
        w.Run([&] { r.Generate(2); });
        EXPECT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202603")));
        EXPECT_EQ(r.CdsMaster.recordCount(), 3);
        // Compares the stored rows with the three shown. A list filled on the screen only would
        // pass the check above and fail this one.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost001 where ProjID='01001G002P' and JSYear=2026 and JSMonth=3")),
                  3);
        // three picked items fill the first blank row and two rows inserted below it
        b.LocateRecordEnd();
        // A row without a state holds no record yet. With FieldRow at 4 the three records stand in
        // rows 5 to 7, so the search stops at row 8. The template has one more blank row, which
        // makes 9 the last one.
        int row = b.FieldRow + 1;
        while (row <= b.LastRecordRow && !b.RowState(row).isEmpty()) ++row;
        ASSERT_EQ(row, 8);  // below the three records
        ASSERT_EQ(b.LastRecordRow, 9);
        const int last = b.LastRecordRow;
        const int nameCol = b.NameColumn(QStringLiteral("N_SubProjName"));
        // The cell is made current before the button's handler runs, as it would be after a real
        // click on the cell's button.
        b.CellEx().moveToCell(nameCol, row);
        w.Run([&] { r.ButtonCellClicked(nameCol, row); });
        b.LocateRecordEnd();
        // Three items need three rows. The first goes into blank row 8 and the other two get
        // inserted rows, so the last record row moves from 9 to 11. The blank row that was there
        // before is pushed down and not used.
        EXPECT_EQ(b.LastRecordRow, last + 2);
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row), QStringLiteral("挖基础土方"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row + 1), QStringLiteral("垫层混凝土"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row + 2), QStringLiteral("屋面卷材防水"));
        // The item's code stands two columns left of its name. It is read by position here, so a
        // change of the template's column order shows up in this line.
        EXPECT_EQ(b.CellEx().getCellString(nameCol - 2, row + 2, 0), QStringLiteral("011001001"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_TheUnit"), row + 2), QStringLiteral("m2"));
        EXPECT_EQ(b.RowKey(row + 1), QStringLiteral("QD130-2002"));
        // The pick window received the unit of the clicked node, so it can offer the items of that
        // unit.
        EXPECT_EQ(pick.values[QStringLiteral("ProjID")].toString(), QStringLiteral("01001G002P"));
        // edit a month quantity and save: the month procedure follows
        const int first = rowOfKey(b, QStringLiteral("QD130-2001"));
        ASSERT_EQ(first, 5);
        b.SetColumnCell(QStringLiteral("N_CurTotal"), 150, 1, first);
        // Setting a cell from code does not mark the row as changed. Without this call the save
        // would have no reason to send the new quantity.
        b.MarkRowChanged(first);
        f.costSql.clear();
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        // The last message is read only when there is one. With no message at all the check
        // compares an empty text and fails cleanly, instead of reaching into an empty list.
        EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！"));
        // The procedure that works out the month runs as part of the save. Its arguments are the
        // company, the unit, the year and the month of the boxes.
        EXPECT_TRUE(f.costSql.contains(QStringLiteral("Exec MonthJZSGCZ '01','01001G002P',2026,3,0")))
            << f.costSql.join(QLatin1Char('\n')).toStdString();
        // Three generated rows and three picked ones make six, so the picked lines were saved
        // although only one row was marked by the test.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost001 where ProjID='01001G002P' and JSYear=2026 and JSMonth=3")),
                  6);
        // The amount is worked out during the save from the changed quantity: 150 at a unit price
        // of 28.5 is 4275. Asking for CurTotal=150 picks the changed row, as the key can belong to
        // more than one row of the month.
        EXPECT_EQ(f.server
                      .value(QStringLiteral("select CurTotalMoney from Cost001 where MachID='QD130-2001' and JSYear=2026 and JSMonth=3 "
                                            "and CurTotal=150"))
                      .toDouble(),
                  150 * 28.5);
        // "全删" keeps audited rows and the month node while they remain
        f.server.exec(QStringLiteral("update Cost001 set IsAudi=1 where MachID='QD130-2002' and JSYear=2026 and JSMonth=3"));
        w.Run([&] { r.BtnDelClick(); });
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost001 where ProjID='01001G002P' and JSYear=2026 and JSMonth=3")),
                  2);
        EXPECT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202603")));
        // With the mark gone the same button removes the rest. The month is then empty and its
        // node disappears from the list of projects.
        f.server.exec(QStringLiteral("update Cost001 set IsAudi=0 where MachID='QD130-2002'"));
        w.Run([&] { r.BtnDelClick(); });
        EXPECT_FALSE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202603")));
    });
}

// The total row of the measured output sums the amounts of the month but leaves the unit-price
// column "综合单价" empty: a sum of prices means nothing.
TEST(Windows, MeasuredOutputTotalRowLeavesTheUnitPriceEmpty) {
    WindowsFixture f;
    f.modal("actgcdeEx", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        framework::SheetBinder& b = r.Sheet();
        clickNode(r, QStringLiteral("01001G001P202601"));
        ASSERT_EQ(r.CdsMaster.recordCount(), 2);
        b.LocateRecordEnd();
        sheet::TCellGA& ga = b.CellEx();
        // Both columns are found by their names, and their numbers are then fixed. The amount
        // comes before the price here, so a swap of the two in the template would be noticed.
        const int price = b.NameColumn(QStringLiteral("N_Price")), amount = b.NameColumn(QStringLiteral("N_TotalMoney"));
        ASSERT_EQ(price, 15);
        ASSERT_EQ(amount, 14);
        EXPECT_EQ(ga.getCellString(price, b.FieldRow - 1, 0), QStringLiteral("综合单价"));
        // The total row is the row where the records end. Its position depends on the number of
        // records, so it is read after LocateRecordEnd().
        const int total = b.RecordEndRow;
        EXPECT_EQ(ga.getCellString(4, total, 0), QStringLiteral("合计"));
        // Two checks are needed: a formula may give an empty text, and a cell without a formula
        // may hold a written number. Only both together show that nothing is worked out for the
        // price.
        EXPECT_FALSE(ga.model().hasFormula(price, total, 0));
        EXPECT_EQ(ga.getCellString(price, total, 0), QString());
        // the amounts are summed
        double sum = 0;
        // Adds the amounts up from the dataset on its own, so the sheet's formula is compared with
        // the records and not with itself.
        for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next())
            sum += r.CdsMaster.fieldByName(QStringLiteral("TotalMoney")).asFloat();
        EXPECT_TRUE(ga.model().hasFormula(amount, total, 0));
        EXPECT_DOUBLE_EQ(ga.getCellDouble(amount, total, 0), sum);
    });
}

TEST(Windows, MeasuredOutputBadInputIsRefused) {
    WindowsFixture f;
    f.modal("actYGCDEDN", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        clickNode(r, QStringLiteral("01001G001P"));
        // Counted before the bad input is tried and compared after the loop, so a deletion or an
        // insertion that reached the table in any of the cases would show.
        const int rows = f.server.count(QStringLiteral("select count(*) from Cost001"));
        struct Case {
            const char* year;
            const char* month;
            const char* message;
        };
        // Covers text after a valid-looking number, a stray quote in the month, and Chinese
        // numerals in the year. In each case only one of the two boxes is wrong, so the message
        // also tells which box was refused.
        for (const Case c : {Case{"0 or 1=1 --", "1", "年份错误!请检查!"}, Case{"2026", "1'--", "月份错误!请检查!"},
                             Case{"二零二六", "1", "年份错误!请检查!"}}) {
            r.Controls.setText(QStringLiteral("EdtYear"), QString::fromUtf8(c.year));
            r.Controls.setText(QStringLiteral("EdtMonth"), QString::fromUtf8(c.month));
            f.boxes.shown.clear();
            // The list of statements is emptied before both calls and checked after both. Deleting
            // and generating must each stop before they build a statement, not just be refused by
            // the server.
            f.costSql.clear();
            w.Run([&] { r.BtnDelClick(); });
            w.Run([&] { r.Generate(2); });
            ASSERT_FALSE(f.boxes.shown.empty());
            EXPECT_EQ(f.boxes.last().text, QString::fromUtf8(c.message));
            EXPECT_TRUE(f.costSql.isEmpty()) << f.costSql.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost001")), rows);
        // apostrophes in the name filter are a name, not SQL
        r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
        r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("1"));
        r.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("砖' or '1'='1"));
        w.Run([&] { r.btnQryExClick(); });
        // If the quote ended the text in the condition, the part after it would hold for the rows
        // of the month and they would be listed. No rows means that the whole input was compared
        // as one name.
        EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    });
}

TEST(Windows, MeasuredOutputChecksBeforeARowIsSaved) {
    WindowsFixture f;
    f.modal("actYGCDEDN", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        framework::SheetBinder& b = r.Sheet();
        clickNode(r, QStringLiteral("01001G001P202601"));
        // The search returns the row in the sheet. Row 5 is the first below FieldRow 4, a fact
        // that the second half of the test uses again.
        const int row = rowOfKey(b, QStringLiteral("{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}"));
        ASSERT_EQ(row, 5);
        struct Case {
            const char* year;
            const char* month;
            const char* message;
        };
        // The four values lie just outside or at the edge of the allowed ranges: 1898 and 3000 for
        // the year, 0 and 13 for the month. Their neighbours 1899 and 2999 are saved further down.
        for (const Case c : {Case{"1898", "1", "年份错误!请检查!"}, Case{"3000", "1", "年份错误!请检查!"},
                             Case{"2026", "0", "月份错误!请检查!"}, Case{"2026", "13", "月份错误!请检查!"}}) {
            // Year and month are set in the sheet's named cells here, not in the query boxes. The
            // save reads them from the sheet, which makes this a separate check from the one for
            // the query panel.
            b.SetNamedCell(QStringLiteral("M_JSYear"), QString::fromLatin1(c.year));
            b.SetNamedCell(QStringLiteral("M_JSMonth"), QString::fromLatin1(c.month));
            // The refused save leaves the row unsaved. It is marked again in every round, so that
            // each case really has something to save and reaches the check.
            b.MarkRowChanged(row);
            f.boxes.shown.clear();
            w.Run([&] { r.BtnApplyClick(); });
            // The first message is the one compared, because a stopped save may be followed by
            // others.
            ASSERT_FALSE(f.boxes.shown.empty());
            EXPECT_EQ(f.boxes.shown.front().text, QString::fromUtf8(c.message)) << c.year << "/" << c.month;
        }
        // 1899 and 2999 pass (one row each); a date before 1949-10-01 becomes the server's time
        const std::pair<const char*, const char*> passing[] = {{"1899", "{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}"},
                                                               {"2999", "{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}"}};
        for (const auto& [year, key] : passing) {
            const int at = rowOfKey(b, QString::fromLatin1(key));
            ASSERT_EQ(at, 5) << year;  // the first row: a row saved into another year leaves the month
            b.SetNamedCell(QStringLiteral("M_JSYear"), QString::fromLatin1(year));
            b.SetNamedCell(QStringLiteral("M_JSMonth"), QStringLiteral("1"));
            // One day before the earliest date the form accepts, which is 1949-10-01. The save
            // does not refuse it but stores the server's time instead, which this fixture's server
            // gives as 2024-03-27 10:30:00.
            b.SetNamedCell(QStringLiteral("M_JsDate"), QStringLiteral("1949-09-30"));
            b.MarkRowChanged(at);
            f.boxes.shown.clear();
            w.Run([&] { r.BtnApplyClick(); });
            EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！")) << year;
        }
        EXPECT_EQ(
            f.server
                .value(QStringLiteral("select JSDate from Cost001 where MachID='{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}' and JSYear=2999"))
                .toString(),
            QStringLiteral("2024-03-27 10:30:00"));
        // The year in the sheet was written to the record, so the row now lies in 1899 and no
        // longer in January 2026. This is why the second key had moved up to row 5 in the loop.
        EXPECT_EQ(f.server.count(
                      QStringLiteral("select count(*) from Cost001 where MachID='{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}' and JSYear=1899")),
                  1);
    });
}

TEST(Windows, EnterpriseQuotaImportAndTheAccumulatedCheck) {
    WindowsFixture f;
    f.modal("ActQYDESF", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        framework::SheetBinder& b = r.Sheet();
        // Calls the form's handler for a chosen project directly. The unit is set without a month
        // node, so the year and month must be typed into their boxes before the import.
        w.Run([&] { r.ProjectClicked(QStringLiteral("01"), QStringLiteral("01001G002P"), QStringLiteral("附楼")); });
        r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
        r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("2"));
        w.Run([&] { r.Generate(0); });
        EXPECT_EQ(r.CdsMaster.recordCount(), 5);
        // Running the import twice must leave five rows and not ten: rows that are already there
        // for the month are not taken in again.
        w.Run([&] { r.Generate(0); });  // a second import adds nothing
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost020 where JSYear=2026 and JSMonth=2")), 5);
        const int row = rowOfKey(b, QStringLiteral("QY033-2003"));
        ASSERT_EQ(row, 7);                                                 // the third of the five
        // The excess is as small as 0.00001 on purpose. It shows that the comparison is not
        // rounded to the decimals that the sheet displays.
        b.SetColumnCell(QStringLiteral("N_AccuTotal"), 86.00001, 1, row);  // the total is 86
        b.MarkRowChanged(row);
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        ASSERT_FALSE(f.boxes.shown.empty());
        // The message names the item and the quantity at fault, so the user can find the row. The
        // texts in brackets come from the row that was changed.
        EXPECT_EQ(f.boxes.shown.front().text, QStringLiteral("分部分项 [M5混合砂浆砌砖墙] 填报 [累计完成量] 超过了工程总量!请检查!"));
        // Exactly the total is allowed, so 86 of 86 passes where 86.00001 did not. The current
        // quantity is set in the same step, to check the amount that the save works out from it.
        b.SetColumnCell(QStringLiteral("N_AccuTotal"), 86, 1, row);
        b.SetColumnCell(QStringLiteral("N_CurTotal"), 10, 1, row);
        b.MarkRowChanged(row);
        f.costSql.clear();
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！"));
        // The enterprise quota has its own monthly procedure, different from the one of the quota
        // window. It receives the same four values: company, unit, year and month.
        EXPECT_TRUE(f.costSql.contains(QStringLiteral("exec UpdateCWYJQYDE '01','01001G002P',2026,2 ")));
        // The amount follows from the current quantity of 10, not from the accumulated 86. The
        // 3980 therefore stands for a price of 398 for one unit.
        EXPECT_EQ(
            f.server.value(QStringLiteral("select CurTotalMoney from Cost020 where MachID='QY033-2003' and JSYear=2026 and JSMonth=2"))
                .toDouble(),
            3980);
        // the tabs are four views of the same rows
        w.Run([&] { r.TabChange(1); });
        EXPECT_EQ(r.CdsMaster.recordCount(), 5);
        // "全删" removes the month's unaudited rows
        w.Run([&] { r.BtnDelClick(); });
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost020 where JSYear=2026 and JSMonth=2")), 0);
    });
}

TEST(Windows, OwnerBillAlignsCodesAndMakesTheMonthlyReport) {
    WindowsFixture f;
    f.modal("Actjfqdsf", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        clickNode(r, QStringLiteral("01001G002P202601"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
        // Spoils one code on the server, so that the alignment has something to put right. Without
        // it the check below would pass even if AlignCodes did nothing.
        f.server.exec(QStringLiteral("update Cost010 set SubProjID='X' where MachID='QD130-2001'"));
        w.Run([&] { r.AlignCodes(0); });
        EXPECT_EQ(f.server.value(QStringLiteral("select SubProjID from Cost010 where MachID='QD130-2001'")).toString(),
                  QStringLiteral("010101002"));
        // "校编码" requires the year and month
        r.Controls.setText(QStringLiteral("EdtMonth"), QString());
        f.costSql.clear();
        w.Run([&] { r.AlignCodes(0); });
        EXPECT_TRUE(f.costSql.isEmpty());
        r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("1"));
        f.boxes.shown.clear();
        // In this window BtnLookDetail makes the monthly report. In the total cost window the same
        // name opens the details, so a button name alone does not tell its effect.
        w.Click(QStringLiteral("BtnLookDetail"));
        EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("已经生成月报表！"));
        // The report is itself a row of Cost010, marked by type '5'. Its key is built from "YB",
        // the unit's code and the month: YB, 01001G002P and 202601.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost010 where MachID='YB01001G002P202601' and JSType='5'")), 1);
        // tab 5 lists the report row
        w.Run([&] { r.TabChange(5); });
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    });
}

TEST(Windows, LinksTickOnlyOnTheCheckImage) {
    WindowsFixture f;
    // Opens the window for one target without its action: the form class, the kind of link, the
    // target's key and its caption. The window belongs to the pointer here and not to the
    // registry's modal path.
    std::unique_ptr<LinkSetWindow> w(openLinks("TFrmlctlLinkSet", 2, QStringLiteral("0401001"), QStringLiteral("烧结多孔砖[千块]")));
    ASSERT_TRUE(w);
    TLinkSetForm& r = w->Rules();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("挑选项次"));
    // the target's own link is offered ticked; the root is partly ticked
    ASSERT_EQ(r.Nodes.size(), 5u);
    framework::PickTree* tree = w->Tree();
    QTreeWidgetItem* root = tree->itemOfRow(0);
    EXPECT_EQ(root->text(0), QStringLiteral("全部项次 "));
    // The three check states are 0 for none, 1 for ticked and 2 for partly ticked. The root is 2
    // because one of its five children is ticked.
    EXPECT_EQ(core::NodeCheckState(root), 2);
    int own = -1;
    for (std::size_t i = 0; i < r.Nodes.size(); ++i)
        if (r.Nodes[i].code == QLatin1String("202001002001")) own = static_cast<int>(i);
    ASSERT_EQ(own, 2);
    EXPECT_EQ(r.Nodes[static_cast<std::size_t>(own)].state, 1);
    // a click beside the check image does nothing
    QTreeWidgetItem* child = tree->itemOfRow(own + 1);
    // The image's rectangle is asked from the window and not worked out here, so the clicks stay
    // on target if the indentation or the icon size changes.
    const QRect image = w->CheckImageRect(child);
    ASSERT_TRUE(image.isValid());
    // A point at the same height but at the right end of the row. ClickAt returns whether the
    // click changed a tick, so false here and an unchanged state belong together.
    EXPECT_FALSE(w->ClickAt(QPoint(tree->visualItemRect(child).right() - 2, image.center().y())));
    EXPECT_EQ(core::NodeCheckState(child), 1);
    // on the image: 1 -> 0, the link goes; the root follows
    EXPECT_TRUE(w->ClickAt(image.center()));
    EXPECT_EQ(core::NodeCheckState(child), 0);
    // The one ticked child was cleared, so the root goes from partly ticked to none. The form's
    // own state and the tree's picture are checked separately, since they could drift apart.
    EXPECT_EQ(r.RootState, 0);
    EXPECT_EQ(core::NodeCheckState(root), 0);
    // the root: 0 -> 1, every child ticked
    EXPECT_TRUE(w->ClickAt(w->CheckImageRect(root).center()));
    EXPECT_EQ(r.RootState, 1);
    // A click on the root sets every child to the root's new state. The state is read from the
    // form's nodes, which are what the save works with.
    for (const LinkNode& n : r.Nodes) EXPECT_EQ(n.state, 1);
    f.boxes.shown.clear();
    w->Run([&] { r.BtnApplyClick(); });
    EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！"));
    // One link is stored for each node, limited to this target and this kind of link. The link
    // that was removed and ticked again must not be stored twice, or the count would be above
    // five.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Link001 where ctlID='0401001' and itype=2")),
              static_cast<int>(r.Nodes.size()));
    w->close();
}

TEST(Windows, TargetSheetOpensTheLinkWindows) {
    WindowsFixture f;
    QStringList opened;
    f.modal("ActWorkCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        // Takes the place of opening the window for real. It records the class and the two values
        // handed over, in the order of the clicks, so that a single list can be compared at the
        // end.
        r.OpenLinkWindow = [&](const QString& cls) {
            // The handed values are kept in GBK, so they are converted before they are joined into
            // the text. Val1 holds the kind of link and Val2 the bill code of the target.
            opened << cls + QLatin1Char('/') + os::fromGbk(core::HandedRunVars().Val1) + QLatin1Char('/') +
                          os::fromGbk(core::HandedRunVars().Val2);
            // the window of the class, opened as the target sheet opens it
            std::unique_ptr<QWidget> link(core::CreateWindowOfClass(cls));
            EXPECT_NE(qobject_cast<LinkSetWindow*>(link.get()), nullptr) << cls.toStdString();
            return 0;
        };
        framework::SheetBinder& b = r.Sheet();
        const int row = rowOfKey(b, QStringLiteral("CTL-0101"));
        ASSERT_EQ(row, 5);
        for (const char* cell : {"link_OperName", "link_qdxc", "link_tsxc"}) {
            const int col = b.NameColumn(QString::fromLatin1(cell));
            b.CellEx().moveToCell(col, row);
            w.Run([&] { r.ButtonCellClicked(col, row); });
        }
    });
    // Two of the three cells open the same class and differ only in the kind, 1 and 11. Checking
    // the class alone would not notice a mix-up between them.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TFrmlctlLinkSet/1/QDBH-001"), QStringLiteral("TFrmlctlLinkSet2/1/QDBH-001"),
                                   QStringLiteral("TFrmlctlLinkSet2/11/QDBH-001")}));
}

TEST(Windows, MeasuredOutputExtrasNeedTheEditRight) {
    WindowsFixture f;
    // The rights are cut down and the user logged in before the window is opened, because the
    // buttons are already expected to be disabled when it appears.
    core::TUserRights r = f.allRights();
    r.CanEdit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    f.modal("Actjfqdsf", [&](framework::AncestorWindow& w) {
        auto& rules = w.FormAs<TProjClearingSheet>();
        EXPECT_FALSE(rules.Controls[QStringLiteral("BtnImpSub")].enabled);
        EXPECT_FALSE(rules.Controls[QStringLiteral("BtnLookDetail")].enabled);
        EXPECT_FALSE(w.Widget(QStringLiteral("BtnLookDetail"))->isEnabled());
        f.costSql.clear();
        // Calls the rule itself, past the disabled button. It must check the right on its own and
        // send no statement, so the right also holds if the call comes from somewhere other than
        // the button.
        w.Run([&] { rules.MonthlyReport(); });
        EXPECT_TRUE(f.costSql.isEmpty());
    });
}

TEST(Windows, MeasuredOutputDateRangeAndFeeTab) {
    WindowsFixture f;
    f.modal("ActQYDESF", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        w.Run([&] { r.ProjectClicked(QStringLiteral("01"), QStringLiteral("01001G002P"), QStringLiteral("裙楼")); });
        r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
        r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("1"));
        r.Controls[QStringLiteral("chk3")].checked = true;
        // Three ways to be wrong: a day that does not exist, a day before the earliest accepted
        // date, and a text that is no date. All three get the same message, and no query is sent
        // for any of them.
        for (const char* bad : {"2026-02-30", "1949-09-30", "明天"}) {
            r.Controls.setText(QStringLiteral("medtBegin"), QString::fromUtf8(bad));
            f.boxes.shown.clear();
            f.costSql.clear();
            w.Run([&] { r.btnQryExClick(); });
            EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("日期不正确,请检查!")) << bad;
            EXPECT_TRUE(f.costSql.isEmpty()) << bad;
        }
        // the range holds its last day: the January rows are dated the 25th
        r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-01-01"));
        // The end of the range is the very day on which the rows are dated. All five appear, so
        // the comparison includes the last day; with an exclusive end there would be none.
        r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-01-25"));
        w.Run([&] { r.btnQryExClick(); });
        EXPECT_EQ(r.CdsMaster.recordCount(), 5);
        r.Controls[QStringLiteral("CheckBox2")].checked = true;  // measure items only
        w.Run([&] { r.btnQryExClick(); });
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    });
    f.modal("Actqdsf", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TProjClearingSheet>();
        framework::SheetBinder& b = r.Sheet();
        clickNode(r, QStringLiteral("01001G001P202601"));
        w.Run([&] { r.TabChange(4); });
        // Changing to tab 4 loads another template into the sheet. Column names and row positions
        // therefore have to be looked up afterwards and not carried over from before the change.
        EXPECT_TRUE(b.TemplateFile.endsWith(QStringLiteral("CB规费税金表1.cll"))) << b.TemplateFile.toStdString();
        // a fee row without its cost type is refused
        b.LocateRecordEnd();
        const int row = b.FieldRow + 1;
        b.SetColumnCell(QStringLiteral("N_SubProjID"), QStringLiteral("GF01"), 0, row);
        b.SetColumnCell(QStringLiteral("N_SName"), QStringLiteral("规费"), 0, row);
        b.MarkRowChanged(row);
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        ASSERT_FALSE(f.boxes.shown.empty());
        // Only a part of the message is compared, the name of the missing field. The row is
        // refused before it is stored, so it can be completed and saved in the next step.
        EXPECT_TRUE(f.boxes.shown.front().text.contains(QStringLiteral("费用类型"))) << f.boxes.shown.front().text.toStdString();
        b.SetColumnCell(QStringLiteral("N_theType"), QStringLiteral("规费"), 0, row);
        b.MarkRowChanged(row);
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！"));
        EXPECT_EQ(f.server.count(
                      QStringLiteral("select count(*) from Cost010 where SubProjID='GF01' and JSType='4' and JSYear=2026 and JSMonth=1")),
                  1);
        // the saved row keeps its key: edited again, it updates its record
        EXPECT_EQ(f.server.value(QStringLiteral("select MachID from Cost010 where SubProjID='GF01'")).toString(), b.RowKey(row));
        b.SetColumnCell(QStringLiteral("N_SName"), QStringLiteral("规费（改）"), 0, row);
        b.MarkRowChanged(row);
        f.boxes.shown.clear();
        w.Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(f.boxes.shown.empty() ? QString() : f.boxes.last().text, QStringLiteral("保存成功！"));
        // The count is made over the code and the new name together. One row shows that the name
        // was changed in the stored record.
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Cost010 where SubProjID='GF01' and SName='规费（改）'")), 1);
    });
}

TEST(Windows, LinksUnderAFilterAndAFailedSave) {
    WindowsFixture f;
    std::unique_ptr<LinkSetWindow> w(openLinks("TFrmlctlLinkSet", 2, QStringLiteral("0401001"), QStringLiteral("烧结多孔砖[千块]")));
    ASSERT_TRUE(w);
    TLinkSetForm& r = w->Rules();
    // The caption that was handed to the window stands in its name box from the start, so the user
    // sees which target the links belong to.
    EXPECT_EQ(r.Controls.text(QStringLiteral("EdtComName")), QStringLiteral("烧结多孔砖[千块]"));
    // a filter that hides the target's link: the root follows the children shown
    r.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("铁钉"));
    w->Run([&] { r.btnQryExClick(); });
    ASSERT_EQ(r.Nodes.size(), 1u);
    EXPECT_EQ(r.RootState, 0);
    EXPECT_EQ(core::NodeCheckState(w->Tree()->itemOfRow(0)), 0);
    // The links of the target are kept in CdsMaster, apart from the candidates shown as nodes. The
    // filter changes the nodes only, so a link that it hides is not lost and will still be there
    // after a save.
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);  // the hidden link stays
    // no candidates at all
    r.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("没有这种材料"));
    w->Run([&] { r.btnQryExClick(); });
    EXPECT_TRUE(r.Nodes.empty());
    // With no children the root counts as not ticked. It must not be taken as "all ticked" merely
    // because no child is without a tick.
    EXPECT_EQ(r.RootState, 0);
    // a save the server refuses says so and keeps the change
    r.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("铁钉"));
    w->Run([&] { r.btnQryExClick(); });
    // Row 0 is the root, so row 1 is the one candidate left by the filter. The tick makes the one
    // change that the failed save has to keep.
    EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(1)).center()));
    f.server.failApplyWith = QStringLiteral("磁盘已满");
    f.boxes.shown.clear();
    w->Run([&] { r.BtnApplyClick(); });
    EXPECT_TRUE(f.boxes.last().text.startsWith(QStringLiteral("-----保存失败-------！"))) << f.boxes.last().text.toStdString();
    // The change is still waiting after the refused save. The user can therefore save again
    // without ticking the item a second time, which is done right below.
    EXPECT_EQ(r.CdsMaster.changeCount(), 1);
    f.server.failApplyWith.reset();
    w->Run([&] { r.BtnApplyClick(); });
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("保存成功！"));
    // Two links: the target's own, which the filter had hidden, and the new one. The save after
    // the failure added the waiting change and left the hidden link alone.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Link001 where ctlID='0401001' and itype=2")), 2);
}

TEST(Windows, LinksToLabourAndSubcontractSettlementLines) {
    WindowsFixture f;
    for (const int kind : {1, 5}) {
        std::unique_ptr<LinkSetWindow> w(openLinks("TFrmlctlLinkSet", kind, QStringLiteral("QDBH-001"), QStringLiteral("土方开挖[工日]")));
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->Rules().Nodes.empty()) << kind;
        // The tree has its single root however many candidates there are; they all hang below it.
        EXPECT_EQ(w->Tree()->topLevelItemCount(), 1);
    }
    // a kind without candidates (the auxiliary materials' 2002) leaves the tree with its root only
    std::unique_ptr<LinkSetWindow> w(openLinks("TFrmlctlLinkSet", 2002, QStringLiteral("X"), QStringLiteral("X")));
    // For a kind that has no candidates no query is opened, so the dataset is not even active.
    // Code that walks through the candidates has to allow for that, and the nodes simply stay
    // empty.
    EXPECT_FALSE(w->Rules().Candidates.active());
    EXPECT_TRUE(w->Rules().Nodes.empty());
}

TEST(Windows, VariationListOfTheWorksVariations) {
    WindowsFixture f;
    // Two actions with almost the same name open this form class: ActBGList for table BG001 here,
    // and actBGDList for table BG002 in the next test. The table is the means to tell them apart.
    f.op->execute(QStringLiteral("ActBGList"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmBGDList")).data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FormAs<TFrmBGDList>().Table, QStringLiteral("BG001"));
    delete w;
}

TEST(Windows, ActualCostAndVariationListsFromTheirActions) {
    WindowsFixture f;
    // Adds the rows that the actual-cost windows need before any window is opened, since the
    // windows query while they open.
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    struct Case {
        const char *action, *cls;
    };
    for (const Case c : {Case{"CostringPCostingReally", "TFrmFactCost"}, Case{"actBGDList", "TFrmBGDList"}}) {
        SCOPED_TRACE(c.action);
        f.op->execute(QString::fromLatin1(c.action));
        QApplication::processEvents();
        auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QString::fromLatin1(c.cls)).data());
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::processEvents();
        // Both windows share this base form, so the common check is made once. What is particular
        // to one of them follows under its class.
        auto& r = static_cast<framework::TFrmAncestorEXRep&>(w->Form());
        EXPECT_TRUE(r.CdsMaster.active());
        if (QLatin1String(c.cls) == QLatin1String("TFrmFactCost")) {
            auto& list = w->FormAs<TFrmFactCost>();
            EXPECT_EQ(list.CdsMaster.recordCount(), 190);
            std::vector<core::BillRow> opened;
            // Catches the bill that a double click would open. The test can count the calls
            // without the bill's own window being opened.
            list.OpenBill = [&](const core::BillRow& row) { opened.push_back(row); };
            list.Controls.setChecked(QStringLiteral("ChkNy"), true);
            list.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
            list.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
            w->Click(QStringLiteral("btnQryEx"));
            // The year and month appear in the statement only because ChkNy is ticked, so the text
            // of the last query shows that the tick and both boxes were read.
            EXPECT_TRUE(list.LastSql.contains(QStringLiteral(", 2024, 4,")));
            list.DBGEHMasterDblClick();
            EXPECT_EQ(opened.size(), 1u);
        } else {
            auto& list = w->FormAs<TFrmBGDList>();
            EXPECT_EQ(list.Table, QStringLiteral("BG002"));
            EXPECT_NE(w->Widget(QStringLiteral("EdtPage")), nullptr);
        }
        delete w;
        settle();
    }
}

// Actual cost as described: "序号" first and numbered from the first fill, the columns in their order
// with their titles, "合计" under the counterparty and the sums of quantity and amount; a
// counterparty typed into its box is in the box's list of the next window.
TEST(Windows, ActualCostGridAndCounterpartyHistory) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    // Opens a window in the same way twice, so the second part of the test looks at a new
    // instance. It returns null when nothing was opened, and the callers check that.
    auto open = [&] {
        f.op->execute(QStringLiteral("CostringPCostingReally"));
        QApplication::processEvents();
        auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmFactCost")).data());
        if (w) {
            w->show();
            QApplication::processEvents();
        }
        return w;
    };
    framework::AncestorWindow* w = open();
    ASSERT_NE(w, nullptr);
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    auto& list = w->FormAs<TFrmFactCost>();
    const int rows = list.CdsMaster.recordCount();
    ASSERT_EQ(rows, 190);
    QStringList fields, titles;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) {
            fields << grid->gridColumnField(c)->fieldName();
            titles << grid->gridColumnField(c)->displayLabel();
        }
    // Compares the first eleven visible columns only. Further columns may follow without breaking
    // the test, but the order of these is fixed.
    EXPECT_EQ(fields.mid(0, 11), (QStringList{"RecNo", "JSYear", "JSMonth", "JSDate", "CGComName", "SName", "theType", "theUnit", "Total",
                                              "Price", "TotalMoney"}));
    EXPECT_EQ(titles.mid(0, 5), (QStringList{QStringLiteral("序号"), QStringLiteral("年"), QStringLiteral("月"),
                                             QStringLiteral("系统结算日"), QStringLiteral("往来单位")}));
    // Gives the position of a field among the grid's columns, which is what the footer uses. The
    // cells below are read through the data model, whose column numbers come from columnOf(). The
    // two numberings must not be exchanged.
    auto column = [&](const char* field) {
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->gridColumnField(c)->fieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return c;
        return -1;
    };
    // the row numbers of the first fill
    const int recNo = grid->dataModel()->columnOf(QStringLiteral("RecNo"));
    // Goes through all the rows, not only the visible ones, so numbers that are filled in while
    // scrolling would be missing here.
    for (int r = 0; r < rows; ++r) EXPECT_EQ(grid->model()->index(r, recNo).data().toInt(), r + 1);
    // the footer row
    EXPECT_EQ(grid->footerRowCount(), 1);
    EXPECT_EQ(grid->footerText(column("CGComName")), QStringLiteral("合计"));
    double money = 0, quantity = 0;
    for (list.CdsMaster.first(); !list.CdsMaster.eof(); list.CdsMaster.next()) {
        money += list.CdsMaster.fieldByName(QStringLiteral("TotalMoney")).asFloat();
        quantity += list.CdsMaster.fieldByName(QStringLiteral("Total")).asFloat();
    }
    EXPECT_DOUBLE_EQ(grid->footerText(column("TotalMoney")).remove(QLatin1Char(',')).toDouble(), money);
    EXPECT_DOUBLE_EQ(grid->footerText(column("Total")).remove(QLatin1Char(',')).toDouble(), quantity);
    // Prices are not added up, so the cell below them stays empty, as it does in the measured
    // output.
    EXPECT_EQ(grid->footerText(column("Price")), QString());
    // a counterparty typed and queried joins the box's list, also in the next window
    auto* party = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtCGComName")));
    ASSERT_NE(party, nullptr);
    // The box must start without entries. Otherwise the counts of one further down would not show
    // that this query added the name.
    EXPECT_EQ(party->count(), 0);
    party->lineEdit()->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("华东建材"));
    QApplication::sendEvent(party->lineEdit(), &commit);
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral("'华东建材'")));
    ASSERT_EQ(party->count(), 1);
    // The window is destroyed before the next is opened, so the name in the new window's box can
    // come only from the stored history.
    delete w;
    settle();
    w = open();
    ASSERT_NE(w, nullptr);
    party = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtCGComName")));
    ASSERT_EQ(party->count(), 1);
    EXPECT_EQ(party->itemText(0), QStringLiteral("华东建材"));
    // The name is offered in the list, but the box itself is empty, so the new window is not
    // filtered by it.
    EXPECT_EQ(party->currentText(), QString());
    delete w;
    settle();
}

// The finance cost tree opened from its action on the actual-cost rows, shown.
CodedTreeWindow* openFinanceCost(WindowsFixture& f) {
    // The rows are stored before the action runs, because the window loads its accounts while it
    // opens. A test calls this once for its fixture and deletes the window itself. Null means that
    // the action opened no window of this class.
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    f.op->execute(QStringLiteral("actRepFinanceCost"));
    QApplication::processEvents();
    auto* w = qobject_cast<CodedTreeWindow*>(core::FormRef(QStringLiteral("TFrmRepFinanceCost")).data());
    if (!w) return nullptr;
    w->show();
    QApplication::processEvents();
    return w;
}

TEST(Windows, FinanceCostTreeFromItsActionOpensTheDetailDialog) {
    WindowsFixture f;
    CodedTreeWindow* w = openFinanceCost(f);
    ASSERT_NE(w, nullptr);
    auto& r = w->FormAs<TFrmRepFinanceCost>();
    EXPECT_EQ(r.CdsMaster.recordCount(), 33);
    ASSERT_NE(w->tree(), nullptr);
    // Thirty-three accounts are loaded, but only sixteen stand at the top. The others hang below
    // them and are reached by expanding.
    EXPECT_EQ(w->tree()->model()->rowCount(), 16);  // the level-1 accounts at the top
    EXPECT_FALSE(r.Controls.text(QStringLiteral("Edit1")).isEmpty());
    r.Controls.setChecked(QStringLiteral("CheckBox1"), true);
    // Setting the tick from code changes the state only. The handler is called separately, as a
    // click by the user would do both; without it the tree would not expand.
    r.Controls[QStringLiteral("CheckBox1")].onClick();
    const QModelIndex first = w->tree()->model()->index(0, 0);
    EXPECT_TRUE(w->tree()->isExpanded(first));
    // a double click opens the actual-cost dialog
    f.modals.clear();
    w->framework::AncestorWindow::Run([&] { r.DBGEHMasterDblClick(); });
    EXPECT_EQ(f.modals, QStringList{QStringLiteral("TFrmFactCostSingle")});
    delete w;
    settle();
}

TEST(Windows, FinanceCostShowsTheAccountsInTheTreesColumnsOnly) {
    WindowsFixture f;
    CodedTreeWindow* w = openFinanceCost(f);
    ASSERT_NE(w, nullptr);
    QTreeView* tree = w->tree();
    ASSERT_NE(tree, nullptr);
    QStringList titles;
    QHeaderView* header = tree->header();
    // Walks the header in the order on the screen and turns each position into the model's column.
    // Hidden columns are left out, so the result is what the user reads from left to right.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) titles << tree->model()->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{"成本编号", "成本名称", "计算依据", "中标金额（元）", "控制额度（元）", "实际累计（元）", "节约（元）",
                                   "降低率%"}));
    // the tree is the list: no second grid repeats the rows with the field names
    QWidget* grid = w->Widget(QStringLiteral("DBGEHMaster"));
    // The grid must exist and still be hidden. Checking only that it cannot be seen would also
    // pass if the widget were missing, while other code may still look it up by name.
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isVisible());
    delete w;
    settle();
}

TEST(Windows, MonthlyTotalCostDrillsDownAndCharts) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    std::vector<CostMonthArgs> calls;
    // Stands in for the server call of the monthly cost. It keeps the arguments for the checks and
    // answers with the result of the same procedure in the fixture's database, packed as the
    // window expects it.
    f.calls.costMonth = [&](const QString& com, const QString& proj, int year, int month, const QDate& begin, const QDate& end) {
        const CostMonthArgs a{com, proj, year, month, begin, end};
        calls.push_back(a);
        const QString sql = QStringLiteral("exec GetCostMonth '%1', '%2', '', %3, %4, '%5', '%6', 0")
                                .arg(a.comId, a.projId)
                                .arg(a.year)
                                .arg(a.month)
                                .arg(a.begin.toString(QStringLiteral("yyyy-MM-dd")), a.end.toString(QStringLiteral("yyyy-MM-dd")));
        return server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, sql.toStdString()));
    };
    f.op->execute(QStringLiteral("actRepTotalCost"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmRepTotalCost")).data());
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    auto& r = w->FormAs<TFrmRepTotalCost>();
    ASSERT_FALSE(calls.empty());
    // Without the tick the call still needs a range, so the beginning is set far enough back to
    // leave nothing out.
    EXPECT_EQ(calls.back().begin, QDate(1900, 1, 1));  // no date tick
    EXPECT_EQ(r.CdsMaster.recordCount(), 17);
    // a month's row opens the actual cost of that month
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    int row = 0;
    // The search ends at the first match because row is then no longer zero. The key is made of
    // the company 01, the year 2024 and the month 04, and the fourth month stands in row 8 below
    // FieldRow 4.
    for (int i = b.FieldRow + 1; i <= b.LastRecordRow && !row; ++i)
        if (b.RowKey(i) == QStringLiteral("0120240"
                                          "4"))
            row = i;
    ASSERT_EQ(row, 8);  // the fourth month
    b.CellEx().moveToCell(5, row);
    std::vector<std::pair<int, int>> opened;
    // Catches the opening of the details. The first argument says that year and month are to be
    // used, so it must be true for a row that stands for one month.
    r.OpenDetail = [&](bool ny, int year, int month, bool, const QString&, const QString&) {
        EXPECT_TRUE(ny);
        opened.emplace_back(year, month);
    };
    w->Click(QStringLiteral("BtnLookDetail"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(2024, 4));
    // "图表": the family library gets the monthly rows; without it, the message
    core::RecordingMessageBoxes boxes;
    core::SetFamilyLibraryPath(QStringLiteral(COSTCONTROL_TEST_FAMILY_LIB));
    // The property is cleared first. A value left by something earlier in the same process could
    // otherwise pass for the result of this click.
    qApp->setProperty("chartDataset", QVariant());
    w->Click(QStringLiteral("btnUnApply"));
    // Compares addresses. The library must receive the window's own dataset and not a copy of it,
    // and the address is passed as a plain number in an application property.
    EXPECT_EQ(qApp->property("chartDataset").value<quintptr>(), reinterpret_cast<quintptr>(&r.CdsMaster));
    EXPECT_TRUE(boxes.shown.empty());
    // without the library the window draws the chart itself: a bar of the month's cost per month,
    // and no message about the library
    core::SetFamilyLibraryPath(f.path(QStringLiteral("no-such-library.so")));
    std::vector<double> bars;
    QStringList months;
    QString title;
    // Copies what it needs out of the chart window, because that window is closed before the click
    // returns. The values are compared with the dataset only after that.
    core::SetModalShowHook([&](QWidget* shown) {
        if (auto* wiz = qobject_cast<core::TFrmChartWiz*>(shown)) {
            const core::ChartData& d = wiz->chart()->data();
            EXPECT_TRUE(d.bars);
            if (!d.series.empty()) bars = d.series[0].values;
            months = d.legends;
            title = d.title0;
            ASSERT_NE(wiz->chart()->qchart(), nullptr);
            EXPECT_EQ(wiz->chart()->qchart()->series().size(), 1);
            veltrane::testsupport::ScreenPicture(QStringLiteral("monthly-cost-chart"), wiz);
        }
        veltrane::testsupport::CloseShown(shown);
    });
    w->Click(QStringLiteral("btnUnApply"));
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(boxes.shown.size(), 0u);
    // The expected bars and labels are read from the records in their order. The chart has to take
    // one bar for each record, unsorted and not added up, which separates it from the running
    // chart below.
    std::vector<double> z;
    QStringList ny;
    for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next()) {
        z.push_back(r.CdsMaster.fieldByName(QStringLiteral("z")).asFloat());
        ny << r.CdsMaster.fieldByName(QStringLiteral("NY")).asString();
    }
    ASSERT_EQ(bars.size(), 17u);
    EXPECT_EQ(bars, z);
    EXPECT_EQ(months, ny);
    // Index 3 is the fourth month, the same one that the search by key found in row 8.
    EXPECT_EQ(months.value(3), QStringLiteral("2024年04月"));
    EXPECT_EQ(title, QStringLiteral("综合月结成本"));
    // The path applies to the whole process, so it is put back for the tests that follow.
    core::SetFamilyLibraryPath(QString());
    // "累进图表": the running total of z by month
    int points = -1;
    // Takes the place of showing the dialog. The series is built from the dataset handed over, and
    // its length is kept: one point for each month.
    r.ShowTrend = [&](dataset::ClientDataSet& ds) {
        points = static_cast<int>(core::CostTrendChart(ds, QStringLiteral("z"), QStringLiteral("NY")).series.at(0).values.size());
    };
    w->Click(QStringLiteral("BtnRoll"));
    EXPECT_EQ(points, r.CdsMaster.recordCount());
    // both ticks cleared, then a bad month
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("x"));
    boxes.shown.clear();
    w->Click(QStringLiteral("btnQryEx"));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("月份必须是整数!"));
    delete w;
    settle();
}

TEST(Windows, RunningTotalChartDialog) {
    dataset::ClientDataSet ds;
    // A dataset with just the two fields that the chart reads, filled in memory. No server and no
    // fixture are needed for this dialog.
    ds.setFieldDefs({{QStringLiteral("NY"), dataset::DataType::String, 12}, {QStringLiteral("z"), dataset::DataType::Float, 0}});
    ds.createDataSet();
    for (const auto& [label, z] : {std::pair{"2024年01月", 100.0}, std::pair{"2024年02月", 50.0}, std::pair{"2024年03月", 25.5}}) {
        ds.append();
        ds.fieldByName(QStringLiteral("NY")).setAsString(QString::fromUtf8(label));
        ds.fieldByName(QStringLiteral("z")).setAsFloat(z);
        ds.post();
    }
    bool seen = false;
    core::SetModalShowHook([&seen](QWidget* w) {
        seen = true;
        auto* wiz = qobject_cast<core::TFrmChartWiz*>(w);
        ASSERT_NE(wiz, nullptr);
        const core::ChartData& d = wiz->chart()->data();
        ASSERT_EQ(d.series.size(), 1u);
        // Each point is the sum of the values so far: 100, then 100 + 50 = 150, then 150 + 25.5 =
        // 175.5. All three can be represented exactly, so the lists may be compared for equality.
        EXPECT_EQ(d.series[0].values, (std::vector<double>{100.0, 150.0, 175.5}));
        EXPECT_FALSE(d.bars);
        // drawn as one line through its points, labelled by month
        QChart* chart = wiz->chart()->qchart();
        ASSERT_EQ(chart->series().size(), 1);
        auto* line = qobject_cast<QLineSeries*>(chart->series()[0]);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->pointsVisible());
        // The horizontal position is simply the index of the month, starting at 0. The month's
        // name comes from the category axis, which is checked next.
        EXPECT_EQ(line->points(), (QList<QPointF>{{0, 100.0}, {1, 150.0}, {2, 175.5}}));
        auto* months = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(months, nullptr);
        EXPECT_EQ(months->categoriesLabels(),
                  (QStringList{QString::fromUtf8("2024年01月"), QString::fromUtf8("2024年02月"), QString::fromUtf8("2024年03月")}));
        veltrane::testsupport::CloseShown(w);
    });
    ShowRunningTotal(ds);
    core::SetModalShowHook(nullptr);
    // The checks above run inside the hook. If no dialog were shown they would all be skipped, and
    // this line is what would notice it.
    EXPECT_TRUE(seen);
}

// The running chart's month labels are shown whole, never cut to "2…": for a quarter, a year and two
// years of months.
TEST(Windows, RunningTotalChartShowsItsMonthLabelsWhole) {
    // The longer the period, the less room each label has. Three months fit easily, and 24 labels
    // are the tightest case of the three.
    for (const int months : {3, 12, 24}) {
        SCOPED_TRACE(months);
        dataset::ClientDataSet ds;
        ds.setFieldDefs({{QStringLiteral("NY"), dataset::DataType::String, 12}, {QStringLiteral("z"), dataset::DataType::Float, 0}});
        ds.createDataSet();
        QStringList labels;
        for (int i = 0; i < months; ++i) {
            // Division gives the year and the remainder the month, filled up to two digits. Index
            // 0 becomes 2024年01月, index 12 becomes 2025年01月, and index 23 becomes 2025年12月.
            labels << QStringLiteral("%1年%2月").arg(2024 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
            ds.append();
            ds.fieldByName(QStringLiteral("NY")).setAsString(labels.back());
            ds.fieldByName(QStringLiteral("z")).setAsFloat(100.0 * (i + 1));
            ds.post();
        }
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            seen = true;
            auto* wiz = qobject_cast<core::TFrmChartWiz*>(w);
            ASSERT_NE(wiz, nullptr);
            QChart* chart = wiz->chart()->qchart();
            ASSERT_NE(chart, nullptr);
            auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
            ASSERT_NE(axis, nullptr);
            EXPECT_EQ(axis->categoriesLabels(), labels);
            // once laid out (the chart lays itself out after showing), no label is cut
            for (QDeadlineTimer laidOut(3000); !laidOut.hasExpired() && (axis->labelsTruncated() || chart->plotArea().isEmpty());)
                QTest::qWait(10);
            EXPECT_FALSE(chart->plotArea().isEmpty());
            QApplication::processEvents();
            // Painting the window once can still change the layout, so the labels are checked
            // after a grab. The angle is printed on failure because turning the labels is one way
            // to make room.
            wiz->grab();
            EXPECT_FALSE(axis->labelsTruncated()) << "angle " << axis->labelsAngle();
            if (const char* dir = std::getenv("VELTRANE_SHOT_DIR"))  // a picture when asked for one
                wiz->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("running-total-%1-months.png").arg(months)));
            veltrane::testsupport::CloseShown(w);
        });
        ShowRunningTotal(ds);
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen);
    }
}

TEST(Windows, IncomeAndLabourDetailReportsFromTheirActions) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    f.op->execute(QStringLiteral("ActMonthSGCZ"));
    QApplication::processEvents();
    auto* income = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmMonthSGCZ")).data());
    ASSERT_NE(income, nullptr);
    auto& r = income->FormAs<TFrmMonthSGCZ>();
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    EXPECT_TRUE(r.LastSql.endsWith(QStringLiteral(" and JSType='5' order by JSYear,JSMonth,ProjID,AID")));
    // Without the year and month tick the title names the whole period. With the tick it names the
    // year and month, as the next query shows.
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("全部--工程收入汇总表"));
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    income->Click(QStringLiteral("btnQryEx"));
    // The tick narrows the two rows to the one of April 2024. The title is made anew by the same
    // query, so the two stay in step.
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("2024年4月工程收入汇总表"));
    delete income;
    settle();

    f.op->execute(QStringLiteral("ActworkTotalrg"));
    QApplication::processEvents();
    auto* detail = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmRepPaymentTotal")).data());
    ASSERT_NE(detail, nullptr);
    auto& d = detail->FormAs<TFrmRepPaymentTotal>();
    EXPECT_EQ(d.CdsMaster.recordCount(), 10);
    d.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("O'Brien"));
    detail->Click(QStringLiteral("btnQryEx"));
    // The apostrophe is doubled inside the quoted text, which is how SQL writes it. The name then
    // reaches the procedure whole.
    EXPECT_TRUE(d.LastSql.contains(QStringLiteral("'O''Brien'"))) << d.LastSql.toStdString();
    EXPECT_TRUE(d.LastSql.endsWith(QStringLiteral(",'',91")));
    ASSERT_EQ(d.CdsMaster.recordCount(), 1);
    framework::SheetBinder& b = d.Sheet();
    b.LocateRecordEnd();
    int row = 0;
    for (int i = b.FieldRow + 1; i <= b.LastRecordRow && !row; ++i)
        if (b.RowKey(i) == QStringLiteral("SF200-01")) row = i;
    ASSERT_EQ(row, 5);
    QStringList ran;
    std::vector<core::RunSet> handed;
    // Records the action and the values handed to it instead of running it. The comma joins two
    // assignments in one statement: the action is added to the list, while handed keeps the values
    // of the last call only.
    d.RunAction = [&](const QString& a, const std::vector<core::RunSet>& h) { ran << a, handed = h; };
    for (bool az : {false, true}) {
        f.session.Record().IsAZ = az;
        // Both the session's bill and the list of handed values are emptied in each round, so that
        // neither check can pass on what the round before left.
        f.session.Record().LabourBillID.clear();
        handed.clear();
        d.CellExMouseDClick(5, row);
        // the bill window is handed the line's bill; the session is not written
        EXPECT_EQ(handed, (std::vector<core::RunSet>{{core::RunField::MachID, QStringLiteral("SF200-01")}}));
        EXPECT_TRUE(f.session.Record().LabourBillID.isEmpty());
    }
    f.session.Record().IsAZ = false;
    // The same double click leads to a different bill window depending on the company's mode:
    // ActQBSF without IsAZ and actManWorkPay with it. The order in the list is the order of the
    // loop.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("ActQBSF"), QStringLiteral("actManWorkPay")}));
    // FieldRow lies just above the first record row. A double click there has no record to open,
    // so the list still has its two entries.
    d.CellExMouseDClick(5, b.FieldRow);  // not a record row: nothing
    EXPECT_EQ(ran.size(), 2);
    delete detail;
    settle();
}

TEST(Windows, CostAnalysisFromItsFourActionsChangesTabsAndMarksRows) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    std::vector<AnalysisArgs> calls;
    // Stands in for the server call of the cost analysis. It keeps the arguments, of which the
    // kind matters most here, and answers from the fixture's database.
    f.calls.costTotal = [&](const QString& com, const QString& proj, bool dated, const QString& begin, const QString& end, int kind) {
        const AnalysisArgs a{com, proj, dated, begin, end, kind};
        calls.push_back(a);
        const QString sql =
            QStringLiteral("exec GetCostTotal '%1', '%2', '', 0, 0, '%3', '%4', %5").arg(a.comId, a.projId, a.begin, a.end).arg(a.kind);
        return server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, sql.toStdString()));
    };
    // The number is used twice below: as the kind sent to the server and as the index of the tab
    // that must be current. Kind 3 has a tab but no action of its own in this list.
    const std::pair<const char*, int> actions[] = {
        {"CostringProjCostingAnalyse", 0}, {"actCostAnalyseWork", 1}, {"actCostAnalyseMaterial", 2}, {"actCostAnalyseOther", 4}};
    for (const auto& [action, kind] : actions) {
        SCOPED_TRACE(action);
        calls.clear();
        f.op->execute(QString::fromLatin1(action));
        QApplication::processEvents();
        auto* w = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmProjCostingAnalyseCell")).data());
        ASSERT_NE(w, nullptr);
        auto& r = w->FormAs<TFrmProjCostingAnalyseCell>();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().kind, kind);
        auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->count(), 8);
        EXPECT_EQ(tabs->currentIndex(), kind);
        // The box called EdtYear holds the allowed difference in quantity in this window and no
        // year. The caption is checked because the name misleads.
        EXPECT_EQ(r.Controls[QStringLiteral("EdtYear")].caption, QStringLiteral("允许量差"));
        if (kind == 0) {
            // The totals are checked only for the action that shows all classes. The last of the
            // eight rows is the grand total, which is why back() is used for it below.
            EXPECT_EQ(r.TotalRowsShown.size(), 8u);  // the class totals and the grand total
            sheet::TCellGA& ga = r.Sheet().CellEx();
            const int row = r.TotalRowsShown.back();
            EXPECT_EQ(ga.getCellString(kAnalysisTotalCol, row, 0).trimmed(), QStringLiteral("总计"));
            EXPECT_EQ(ga.model().style(kAnalysisTotalCol, row, 0).textColor, kTotalRowColor);
            // a tab change queries that class
            tabs->setCurrentIndex(2);
            QApplication::processEvents();
            EXPECT_EQ(calls.back().kind, 2);
            // a tolerance that is no number: the message, the rows stay shown
            core::RecordingMessageBoxes boxes;
            const int rows = r.CdsMaster.recordCount();
            r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("abc"));
            w->Click(QStringLiteral("btnQryEx"));
            ASSERT_FALSE(boxes.shown.empty());
            EXPECT_EQ(boxes.shown.back().text, QStringLiteral("“允许量差”必须是数字!"));
            // The text is refused before a query is sent, so the rows already shown are kept and
            // the window does not go empty.
            EXPECT_EQ(r.CdsMaster.recordCount(), rows);
        }
        delete w;
        settle();
    }
}

// "查看明细" opens the bill of the current row when its kind (column 7) is the kind of a row of the
// data with its key; a total row (no kind) opens nothing.
TEST(Windows, CostAnalysisDetailsGoByTheRowsKind) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    f.calls.costTotal = [&](const QString& com, const QString& proj, bool dated, const QString& begin, const QString& end, int kind) {
        const AnalysisArgs a{com, proj, dated, begin, end, kind};
        const QString sql =
            QStringLiteral("exec GetCostTotal '%1', '%2', '', 0, 0, '%3', '%4', %5").arg(a.comId, a.projId, a.begin, a.end).arg(a.kind);
        return server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, sql.toStdString()));
    };
    f.op->execute(QStringLiteral("CostringProjCostingAnalyse"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmProjCostingAnalyseCell")).data());
    ASSERT_NE(w, nullptr);
    auto& r = w->FormAs<TFrmProjCostingAnalyseCell>();
    std::vector<core::BillRow> opened;
    r.OpenBill = [&](const core::BillRow& row) { opened.push_back(row); };
    framework::SheetBinder& b = r.Sheet();
    sheet::TCellGA& ga = b.CellEx();
    EXPECT_EQ(ga.getCellString(kAnalysisKindCol, b.FieldRow - 1, 0), QStringLiteral("类别"));
    // the rows of one kind are grouped: a run opens where the kind changes
    ASSERT_FALSE(r.GroupsShown.heads.empty());
    // A head is the first row of its group. It must have a kind, and the row above it must show
    // another text, which may also be the column title above the first record.
    for (int head : r.GroupsShown.heads) {
        EXPECT_FALSE(ga.getCellString(kAnalysisKindCol, head, 0).isEmpty()) << head;
        EXPECT_NE(ga.getCellString(kAnalysisKindCol, head, 0), ga.getCellString(kAnalysisKindCol, head - 1, 0)) << head;
    }
    // the first item row: its kind in column 7, its name in column 8
    int item = b.FieldRow + 1;
    while (item <= b.LastRecordRow && ga.getCellString(kAnalysisKindCol, item, 0).trimmed().isEmpty()) ++item;
    ASSERT_EQ(item, 5);
    const QString key = b.RowKey(item);
    // The expected kind and name are taken from the record with the row's key. The sheet is thus
    // compared with the data, and the same kind is expected in the bill that opens.
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), key));
    const QString kind = r.CdsMaster.fieldByName(QStringLiteral("sType")).asString();
    EXPECT_EQ(ga.getCellString(kAnalysisKindCol, item, 0), kind);
    EXPECT_EQ(ga.getCellString(kAnalysisTotalCol, item, 0), r.CdsMaster.fieldByName(QStringLiteral("sName")).asString());
    ga.moveToCell(kAnalysisTotalCol, item);
    w->Click(QStringLiteral("BtnLookDetail"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sType, kind);
    EXPECT_EQ(opened[0].machId, key);
    // a total row has no kind: nothing opens
    ASSERT_FALSE(r.TotalRowsShown.empty());
    ga.moveToCell(kAnalysisTotalCol, r.TotalRowsShown.back());
    // Nothing is added to the list, so its length stays at one. The same check is used for the
    // changed kind below, where the count must still be one.
    w->Click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(opened.size(), 1u);
    // a kind that is not the row's (the sheet text changed) opens nothing either
    ga.setCellString(kAnalysisKindCol, item, 0, kind + QStringLiteral("X"));
    ga.moveToCell(kAnalysisTotalCol, item);
    w->Click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(opened.size(), 1u);
    delete w;
    settle();
}

TEST(Windows, OutputValueEntryFromItsActionsSavesTheMonthOfTheDate) {
    WindowsFixture f;
    // These three actions open the same form class as the one below. For them it is enough that
    // the data was loaded.
    for (const char* action : {"actComProdVal", "actRepSubProjCost", "actndczjh"}) {
        f.modal(action, [&](framework::AncestorWindow& w) {
            auto& r = w.FormAs<TFrmProjSGCZ>();
            EXPECT_TRUE(r.CdsMaster.active()) << action;
        });
    }
    f.modal("actProjProdVal", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmProjSGCZ>();
        EXPECT_EQ(r.TheType, QStringLiteral("1"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 3);
        // The counterparty is written into the head of the sheet before a record is added. The new
        // record must take it over from there, as the check on cgcomid shows.
        r.Sheet().SetNamedCell(QStringLiteral("M_cgcomid"), QStringLiteral("CG001"));
        r.Sheet().SetNamedCell(QStringLiteral("M_cgcomName"), QStringLiteral("示范建设集团"));
        // A year that differs from the date on purpose. The record gets 2024 and 3 from its date
        // 2024-03-15, so the box does not decide which month the row belongs to.
        r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2030"));
        r.CdsMaster.append();
        r.CdsMaster.fieldByName(QStringLiteral("JsDate")).setAsString(QStringLiteral("2024-03-15"));
        r.CdsMaster.fieldByName(QStringLiteral("bywcl")).setAsFloat(12345);
        r.CdsMaster.post();
        // The key was not set by the test. It must exist after post(), since the save needs it to
        // identify the record.
        const QString key = r.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("JSYear")).asInteger(), 2024);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("JSMonth")).asInteger(), 3);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("cgcomid")).asString(), QStringLiteral("CG001"));
        r.CdsMaster.applyUpdates(0);
        EXPECT_EQ(f.server.count(
                      QStringLiteral("select count(*) from SG010 where JSYear=2024 and JSMonth=3 and bywcl=12345 and cgcomid='CG001'")),
                  1);
        // a row without its amount is refused
        r.CdsMaster.append();
        r.CdsMaster.fieldByName(QStringLiteral("JsDate")).setAsString(QStringLiteral("2024-05-01"));
        // The row has a date but no amount. The refusal comes when the row is posted, before
        // anything is sent, and the row is then cancelled so that the window can close without an
        // open edit.
        EXPECT_ANY_THROW(r.CdsMaster.post());
        r.CdsMaster.cancel();
    });
}

// The output value reports opened from "单位工程产值月报" at the given project level for April 2024,
// their server call answered from the fixture's database and kept in calls; nullptr when the window
// did not open. The caller restores the level and the server call.
framework::SheetFormWindow* openOutputReports(WindowsFixture& f, int level, std::vector<std::vector<std::pair<QString, QString>>>& calls) {
    // Answers a bundle of queries at once: one packet for each item, in the same order. The pairs
    // of provider and statement are added to calls, which is held by reference and must therefore
    // live as long as the window may query.
    f.calls.dataList = [&f, &calls](const std::vector<framework::ProviderSql>& items) {
        std::vector<std::pair<QString, QString>> pairs;
        std::vector<QByteArray> out;
        for (const auto& item : items) {
            pairs.emplace_back(item.provider, item.sql);
            out.push_back(f.calls.packet(item.sql));
        }
        calls.push_back(pairs);
        return out;
    };
    core::TGVar& g = f.session.Record();
    // Level, year and month are set before the action runs, because the window reads them while it
    // opens and sends its first query from them.
    g.UserProjLevel = level;
    g.ACYear = 2024;
    g.ACMonth = 4;
    f.op->execute(QStringLiteral("Actdwgcczyb"));
    QApplication::processEvents();
    return qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmRepProjSGCZ")).data());
}

TEST(Windows, OutputReportsSwitchTheTabOfTheOpenWindow) {
    WindowsFixture f;
    std::vector<std::vector<std::pair<QString, QString>>> calls;
    core::TGVar& g = f.session.Record();
    // The level is kept here and put back before the window is deleted, as the helper leaves this
    // to its caller.
    const int level = g.UserProjLevel;
    auto* w = openOutputReports(f, 50, calls);
    ASSERT_NE(w, nullptr);
    auto& r = w->FormAs<TFrmRepProjSGCZ>();
    ASSERT_FALSE(calls.empty());
    // One opening makes one call with two statements: the report itself first, and the company
    // list second. Both indices are used in the lines below.
    ASSERT_EQ(calls.back().size(), 2u);
    EXPECT_TRUE(calls.back()[0].second.startsWith(QStringLiteral("Exec GetComSCRep  '01', '01001G',2024,4,1,1,3,1")))
        << calls.back()[0].second.toStdString();
    EXPECT_EQ(calls.back()[1].first, QStringLiteral("DSP_LookCom"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 3);
    EXPECT_EQ(r.TotalRowsShown.size(), 1u);  // the grand total
    EXPECT_FALSE(r.Controls.text(QStringLiteral("EdtComName")).isEmpty());
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(tabs->isTabEnabled(0));
    EXPECT_EQ(tabs->currentIndex(), 1);
    // "竣工完成分析" while the window is open: its tab 3, queried again
    const std::size_t before = calls.size();
    f.op->execute(QStringLiteral("actjgwcfx"));
    QApplication::processEvents();
    // The pointer is compared with the first window, so the action must have switched the open
    // window and not made a second one.
    EXPECT_EQ(core::FormRef(QStringLiteral("TFrmRepProjSGCZ")).data(), w);
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(r.TabIndex, 3);
    ASSERT_EQ(calls.size(), before + 1u);
    // The last number of the statement follows the tab: it was 1 at the opening and is 3 now.
    // Exactly one more call was made, so the change of tab and the action do not both query.
    EXPECT_TRUE(calls.back()[0].second.endsWith(QStringLiteral(",1,1,3,3")));
    // the project levels: 77 must give a project, 78 may leave it empty
    core::RecordingMessageBoxes boxes;
    r.Controls.setText(QStringLiteral("edtProjID"), QString());
    g.UserProjLevel = 77;
    w->Click(QStringLiteral("btnQryEx"));
    // Level 77 must name a project, so the empty box is refused with a message. At 78 the same
    // query goes through, with an empty text in the project's place.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("工程项目不能为空!"));
    g.UserProjLevel = 78;
    boxes.shown.clear();
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(calls.back()[0].second.contains(QStringLiteral("'01', '',2024,4")));
    g.UserProjLevel = level;
    delete w;
    settle();
}

// The project levels of the output value reports: below 77 the window keeps the current project
// and may query without one, 77 must give one, above 77 it starts and clears to every project.
struct LevelCase {
    // Each case gives the level and the three answers expected for it. The test compares yes and
    // no directly with these flags, so a new level needs only a new line in the list.
    int level;
    bool startsEmpty;   // the project box is empty after opening
    bool emptyRefused;  // a query with an empty project box gives the message and no call
    bool clearEmpties;  // "清空" empties the project box
};

class OutputReportLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(OutputReportLevels, ProjectBoxQueryAndClear) {
    const LevelCase& c = GetParam();
    WindowsFixture f;
    std::vector<std::vector<std::pair<QString, QString>>> calls;
    core::TGVar& g = f.session.Record();
    const int level = g.UserProjLevel;
    auto* w = openOutputReports(f, c.level, calls);
    ASSERT_NE(w, nullptr);
    auto& r = w->FormAs<TFrmRepProjSGCZ>();
    // The expected text is either empty or the project of the session. The first query, checked
    // after it, must carry the same value, so the box and the statement are held together.
    EXPECT_EQ(r.Controls.text(QStringLiteral("edtProjID")), c.startsEmpty ? QString() : g.ProjID);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(
        calls.back()[0].second.contains(c.startsEmpty ? QStringLiteral("'01', '',2024,4") : QStringLiteral("'01', '01001G',2024,4")))
        << calls.back()[0].second.toStdString();
    core::RecordingMessageBoxes boxes;
    r.Controls.setText(QStringLiteral("edtProjID"), QString());
    calls.clear();
    w->Click(QStringLiteral("btnQryEx"));
    // Looks for this particular message. Another message would not count as a refusal, and the
    // check on the calls would then show whether a query was sent.
    const bool refused = !boxes.shown.empty() && boxes.shown.back().text == QStringLiteral("工程项目不能为空!");
    EXPECT_EQ(refused, c.emptyRefused);
    EXPECT_EQ(calls.empty(), c.emptyRefused);
    // The box was emptied for the query above. It is filled again so that the clear button has
    // something to remove or to keep.
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    w->Click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(r.Controls.text(QStringLiteral("edtProjID")).isEmpty(), c.clearEmpties);
    g.UserProjLevel = level;
    delete w;
    settle();
}

// The levels lie just below, at and just above the limit of 77. The last argument gives each case
// a readable name, such as Level77, in the test output.
INSTANTIATE_TEST_SUITE_P(Levels, OutputReportLevels,
                         ::testing::Values(LevelCase{76, false, false, false}, LevelCase{77, false, true, false},
                                           LevelCase{78, true, false, true}),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return "Level" + std::to_string(i.param.level); });

// The titles (or another header role) of the shown grid columns, in their order.
QStringList shownColumnTitles(framework::TDBGridEhEx* grid, int role = Qt::DisplayRole) {
    // Goes by the position on the screen and skips hidden columns, so a column moved by the user's
    // or the form's settings is reported where it stands. With another role the same walk gives,
    // for example, the field names.
    QStringList titles;
    QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) titles << grid->model()->headerData(logical, Qt::Horizontal, role).toString();
    }
    return titles;
}

// The model column of a field in a tree over a dataset, -1 when none.
int treeColumnOf(QTreeView* tree, const char* field) {
    // The cast is not checked, so the helper may be used only with a tree whose model is a
    // DataSetTreeModel. Field names are compared without regard to upper and lower case.
    auto* model = static_cast<dataset::DataSetTreeModel*>(tree->model());
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c)->fieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// The import wizard as the sheets call it, recording the modes asked for and importing nothing.
std::function<dataset::ClientDataSet*(int, QString*, QString*)> recordImportModes(std::vector<int>& modes) {
    // The returned function keeps a reference to the caller's list, so the list must exist as long
    // as the form may call it. The null result stands for an import that brought nothing.
    return [&modes](int mode, QString*, QString*) -> dataset::ClientDataSet* {
        modes.push_back(mode);
        return nullptr;
    };
}

// The cost accounts sum the bid, drawing and control amounts the tree shows in the footer row, each
// under its own column of the tree: the first-level accounts, which hold the amounts below them
// (10,750,000 bid, not the 13,750,000 of every account below level 1, the third level counted twice).
TEST(Windows, CostAccountsFooterSumsStandUnderTheirColumns) {
    WindowsFixture f;
    // Works out the expected text on the server: the first-level accounts of the project,
    // formatted with two decimals like the footer. The comparison is then one of texts, so the
    // format is checked with the value.
    auto sum = [&](const char* field) {
        return QString::number(f.server
                                   .value(QStringLiteral("select sum(") + QString::fromLatin1(field) +
                                          QStringLiteral(") from Fina002 where ComID='01' and ProjID='01001G' and ACType=0 and "
                                                         "sLevel='一级'"))
                                   .toDouble(),
                               'f', 2);
    };
    f.modal("CostringFinanceLogic", [&](framework::AncestorWindow& a) {
        auto& w = static_cast<CodedTreeWindow&>(a);
        w.resize(1200, 600);
        w.show();
        QApplication::processEvents();
        QWidget* bar = w.footerBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(sum("SubSum"), QStringLiteral("10750000.00"));
        EXPECT_EQ(w.FooterText(QStringLiteral("SubSum")), sum("SubSum"));
        EXPECT_EQ(w.FooterText(QStringLiteral("tssr")), sum("tssr"));
        EXPECT_EQ(w.FooterText(QStringLiteral("CtlMoney")), sum("CtlMoney"));
        // A column that is not summed has no text in the footer, not a zero.
        EXPECT_EQ(w.FooterText(QStringLiteral("CostName")), QString());
        // each sum is as wide as its column and starts where the column starts
        QTreeView* tree = w.tree();
        const std::pair<const char*, int> columns[] = {{"SubSum", 18}, {"tssr", 19}, {"CtlMoney", 22}};
        for (const auto& [field, at] : columns) {
            SCOPED_TRACE(field);
            const int column = treeColumnOf(tree, field);
            ASSERT_EQ(column, at);
            // The rectangle of the sum is measured against the tree's own column, so the check
            // holds for any font and column width.
            const QRect r = w.FooterRect(QString::fromLatin1(field));
            EXPECT_EQ(r.width(), tree->header()->sectionSize(column));
            // wide enough for the whole sum (the width depends on the font)
            EXPECT_GE(r.width(), bar->fontMetrics().horizontalAdvance(w.FooterText(QString::fromLatin1(field))));
            // The header gives positions inside the tree's scrolled area, while the sum lies in a
            // separate bar. Both are converted to the window's coordinates before they are
            // compared.
            const int x = tree->viewport()->mapTo(&w, QPoint(tree->header()->sectionViewportPosition(column), 0)).x();
            EXPECT_EQ(bar->mapTo(&w, r.topLeft()).x(), x);
        }
        // the words of the bottom bar are gone
        QWidget* words = w.Widget(QStringLiteral("lblFooter"));
        EXPECT_TRUE(!words || !words->isVisible());
    });
}

// The stage nodes' grid shows the order, code, name, floors and height of each node and nothing
// else; "自动列入单位工程" stands in the bottom bar and does nothing.
TEST(Windows, StageNodesGridColumnsAndTheInertUnitsButton) {
    WindowsFixture f;
    f.modal("ActJDInfo", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmJDInfo>();
        w.show();
        QApplication::processEvents();
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w.Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        // Compares field names and not titles, so the captions may be reworded without breaking
        // the test.
        EXPECT_EQ(shownColumnTitles(grid, framework::GridDataModel::FieldNameRole),
                  (QStringList{"XH", "JDID", "sName", "KSLC", "JSLC", "iHeight"}));
        auto* units = qobject_cast<QPushButton*>(w.Widget(QStringLiteral("btnAutoUnits")));
        ASSERT_NE(units, nullptr);
        EXPECT_TRUE(units->isVisible());
        EXPECT_EQ(units->text(), QStringLiteral("自动列入单位工程"));
        EXPECT_EQ(units->toolTip(), QStringLiteral("自动列入单位工程或标段阶段信息"));
        const int nodes = r.CdsMaster.recordCount();
        // The statements, the messages and the number of nodes are looked at after the click, so a
        // click that only queried something would be noticed as well.
        f.costSql.clear();
        f.boxes.shown.clear();
        QTest::mouseClick(units, Qt::LeftButton);
        EXPECT_EQ(r.CdsMaster.recordCount(), nodes);
        EXPECT_TRUE(f.costSql.isEmpty());
        EXPECT_TRUE(f.boxes.shown.empty());
    });
}

// The stage sheet's tool bar imports from a spreadsheet ("导入", mode 2 of the wizard); its material
// sheet shows "转入辅材", which moves nothing; the labour sheet does not show it.
TEST(Windows, StageSheetToolBarImportsAndTheInertTransfer) {
    WindowsFixture f;
    f.modal("act2cl", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmPlanCtlTarget>();
        QAction* imp = w.Action(QStringLiteral("TB_Redo"));
        ASSERT_NE(imp, nullptr);
        EXPECT_EQ(imp->text(), QStringLiteral("导入"));
        EXPECT_TRUE(imp->isVisible());
        std::vector<int> modes;
        // The wizard is replaced before the action is triggered. Only the mode that the sheet asks
        // for is recorded, and the returned null keeps the dataset as it is.
        r.RunImportWizard = recordImportModes(modes);
        f.modals.clear();
        imp->trigger();
        EXPECT_EQ(modes, std::vector<int>{2});
        EXPECT_TRUE(f.modals.isEmpty());  // no approval flow
        QAction* aux = w.Action(QStringLiteral("mniN1zrfc"));
        ASSERT_NE(aux, nullptr);
        EXPECT_EQ(aux->text(), QStringLiteral("转入辅材"));
        EXPECT_TRUE(aux->isVisible());
        // The rows are counted in the window and on the server. A transfer would show in at least
        // one of them, and the current cell is put on a real record so that there is something it
        // could move.
        const int rows = r.CdsMaster.recordCount();
        const int stored = f.server.count(QStringLiteral("select count(*) from ctl911jd where CostID='002'"));
        framework::SheetBinder& b = r.Sheet();
        b.LocateRecordEnd();
        b.CellEx().moveToCell(4, b.FieldRow + 1);
        f.costSql.clear();
        aux->trigger();
        EXPECT_TRUE(f.costSql.isEmpty());
        EXPECT_EQ(r.CdsMaster.recordCount(), rows);
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from ctl911jd where CostID='002'")), stored);
    });
    f.modal("act1rg", [&](framework::AncestorWindow& w) {
        QAction* aux = w.Action(QStringLiteral("mniN1zrfc"));
        // The action may be missing or merely hidden; both mean that the user does not see it.
        EXPECT_TRUE(!aux || !aux->isVisible());
    });
}

// The control target sheet's own tool buttons stand in the sheet's tool bar: "导入Excel" runs the
// resource import, "转入辅材" moves the current material target to the auxiliary class.
TEST(Windows, TargetSheetToolBarImportsAndTransfers) {
    WindowsFixture f;
    f.modal("ActMaterialCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        auto* bar = static_cast<framework::SheetFormWindow&>(w).SheetPart()->ToolBarCell();
        ASSERT_NE(bar, nullptr);
        QAction* imp = w.Action(QStringLiteral("BtnLookDetailImport"));
        ASSERT_NE(imp, nullptr);
        // Being an action of the window is not enough: it must be among those of the sheet's own
        // tool bar, where the user looks for it.
        EXPECT_TRUE(bar->actions().contains(imp));
        EXPECT_EQ(imp->text(), QStringLiteral("导入Excel"));
        EXPECT_TRUE(imp->isVisible());
        std::vector<int> modes;
        r.RunImportWizard = recordImportModes(modes);
        imp->trigger();
        EXPECT_EQ(modes, std::vector<int>{2});
        QAction* aux = w.Action(QStringLiteral("mniN1zrfc"));
        ASSERT_NE(aux, nullptr);
        EXPECT_TRUE(bar->actions().contains(aux));
        EXPECT_TRUE(aux->isVisible());
        framework::SheetBinder& b = r.Sheet();
        b.LocateRecordEnd();
        // The key is read before the transfer. Afterwards the row belongs to another class and may
        // no longer be in this list, so it has to be found on the server by its key.
        const QString key = b.RowKey(b.FieldRow + 1);
        ASSERT_FALSE(key.isEmpty());
        b.CellEx().moveToCell(4, b.FieldRow + 1);
        aux->trigger();
        // The row keeps its key and changes its class to 002002, which the account tree names as
        // the auxiliary materials.
        EXPECT_EQ(
            f.server.count(QStringLiteral("select count(*) from Ctl0011 where CostID='002002' and MachID='") + key + QLatin1Char('\'')), 1);
        // the sum of a class is the labour and subcontract windows' button only
        QAction* sum = w.Action(QStringLiteral("btnSummary"));
        EXPECT_TRUE(!sum || !sum->isVisible());
    });
}

// The class window: the query button's arrow drops down the checks, the material totals, the cost
// budget and the directory setting (its face queries); the sheet's own menu merges materials; the
// tool bar's "导入数据" imports.
TEST(Windows, ClassWindowQueryMenuSheetMenuAndImport) {
    WindowsFixture f;
    core::TGVar& g = controlMode(f.session);
    f.op->execute(QStringLiteral("ActMaterialCtlTarget"));
    settle();
    QPointer<QWidget> window = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(window);
    auto* w = qobject_cast<framework::SheetFormWindow*>(window.data());
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    auto& r = w->FormAs<TFrmMaterialCtlTargetEx>();
    QStringList ran;
    // Records the actions started from the menu without opening their windows. The order of the
    // two entries is checked as well.
    r.RunAction = [&](const QString& action) { ran << action; };
    auto* query = qobject_cast<QPushButton*>(w->Widget(QStringLiteral("btnQryEx")));
    ASSERT_NE(query, nullptr);
    auto* menu = w->findChild<QMenu*>(QStringLiteral("pmQry"));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("同步检查"), QStringLiteral("材料总表"), QStringLiteral("成本预算清单"),
                                    QStringLiteral("设置目录")}));
    // the face queries
    r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("螺纹钢"));
    // One button has two areas. A click eight pixels from the left edge falls on the face and runs
    // the query, so the menu must stay closed and the list must shrink.
    QTest::mouseClick(query, Qt::LeftButton, {}, QPoint(8, query->height() / 2));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    // the arrow drops the menu down
    QTest::mouseClick(query, Qt::LeftButton, {}, QPoint(query->width() - 5, query->height() / 2));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    w->Action(QStringLiteral("NMaterialTotal"))->trigger();
    w->Action(QStringLiteral("NCostBudget"))->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("ActionCLZBAZ"), QStringLiteral("ActDRQYDE")}));
    // "合并材料" heads the sheet's own menu and merges the current row's material
    QMenu* sheetMenu = w->SheetPart()->SheetMenu();
    ASSERT_FALSE(sheetMenu->actions().isEmpty());
    EXPECT_EQ(sheetMenu->actions().front()->text(), QStringLiteral("合并材料"));
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    // The merge works on the current row, so a cell of the first record is chosen before the menu
    // entry is triggered.
    b.CellEx().moveToCell(5, b.FieldRow + 1);
    f.boxes.shown.clear();
    sheetMenu->actions().front()->trigger();
    ASSERT_FALSE(f.boxes.shown.empty());
    // Two messages are expected in this order: the question first and the report of success last.
    // The recorder answers the question itself, so no dialog waits for the user.
    EXPECT_TRUE(f.boxes.shown.front().text.startsWith(QStringLiteral("您确定要合并材料["))) << f.boxes.shown.front().text.toStdString();
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("合并成功！"));
    // "导入数据" of the tool bar: the resource import
    QAction* imp = w->Action(QStringLiteral("TB_Redo"));
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->text(), QStringLiteral("导入数据"));
    std::vector<int> modes;
    r.RunImportWizard = recordImportModes(modes);
    f.modals.clear();
    imp->trigger();
    EXPECT_EQ(modes, std::vector<int>{2});
    // The import goes through the replaced wizard only. No other modal window may open beside it.
    EXPECT_TRUE(f.modals.isEmpty());
    w->close();
    settle();
    g.IsAZ = false;
}

// The measured-output sheet's tool bar drops the generate menu down from its "导入".
TEST(Windows, MeasuredOutputToolBarImportDropsTheGenerateMenu) {
    WindowsFixture f;
    for (const char* action : {"actYGCDEDN", "Actqdsf"}) {
        SCOPED_TRACE(action);
        f.modal(action, [&](framework::AncestorWindow& w) {
            w.show();
            QApplication::processEvents();
            QAction* imp = w.Action(QStringLiteral("TlbtnImp"));
            ASSERT_NE(imp, nullptr);
            EXPECT_EQ(imp->text(), QStringLiteral("导入"));
            EXPECT_TRUE(imp->isVisible());
            auto* menu = w.findChild<QMenu*>(QStringLiteral("PM1"));
            ASSERT_NE(menu, nullptr);
            imp->trigger();
            // The action does not import at once; it opens the menu that offers the sources. The
            // first two entries are the same for both windows, so only these are compared.
            EXPECT_TRUE(menu->isVisible());
            QStringList entries;
            for (QAction* a : menu->actions()) entries << a->text();
            EXPECT_EQ(entries.mid(0, 2), (QStringList{QStringLiteral("导入中标预算"), QStringLiteral("导入图算预算")}));
            menu->hide();
        });
    }
}

// A bill link window sums the bill quantities of the links under their column, also after a tick.
TEST(Windows, BillLinksSumTheirQuantitiesInTheFooter) {
    WindowsFixture f;
    std::unique_ptr<LinkSetWindow> w(openLinks("TFrmlctlLinkSet2", 15, QStringLiteral("QDBH-003"), QStringLiteral("平整场地[m2]")));
    ASSERT_TRUE(w);
    TLinkSetForm& r = w->Rules();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(shownColumnTitles(grid), (QStringList{QStringLiteral("编号"), QStringLiteral("项次名称"), QStringLiteral("中标量")}));
    const int ysl = grid->gridColumnOf(QStringLiteral("ysl"));
    // The column is looked up by its field and then fixed at 2, the third of the titles above.
    ASSERT_EQ(ysl, 2);
    EXPECT_EQ(grid->footerRowCount(), 1);
    EXPECT_EQ(grid->footerText(ysl), QStringLiteral("1250"));
    int brick = -1;
    for (std::size_t i = 0; i < r.Nodes.size(); ++i)
        if (r.Nodes[i].code == QLatin1String("010401003")) brick = static_cast<int>(i);
    ASSERT_EQ(brick, 0);
    // Node 0 stands in row 1 below the root. The tick adds its link with the quantity 90, which
    // takes the sum from 1250 to 1340 before anything is saved.
    EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(brick + 1)).center()));
    QApplication::processEvents();
    EXPECT_EQ(grid->footerText(ysl), QStringLiteral("1340"));
}

// Actual cost shows its prices and amounts with thousands separators and two decimals, its
// quantities with three (the test's own issue line: 20 t of rebar at 4300).
TEST(Windows, ActualCostShowsItsNumbersInTheirFormats) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    f.op->execute(QStringLiteral("CostringPCostingReally"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmFactCost")).data());
    ASSERT_NE(w, nullptr);
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    w->show();
    QApplication::processEvents();
    auto& list = w->FormAs<TFrmFactCost>();
    ASSERT_EQ(list.CdsMaster.recordCount(), 190);
    int row = -1;
    for (int i = 0; i < list.CdsMaster.recordCount() && row < 0; ++i) {
        // Record numbers start at 1 and model rows at 0, so the record is set with i + 1 and the
        // row kept is i. The loop ends with the first match.
        list.CdsMaster.setRecNo(i + 1);
        if (list.CdsMaster.fieldByName(QStringLiteral("Price")).asFloat() == 4300 &&
            list.CdsMaster.fieldByName(QStringLiteral("Total")).asFloat() == 20)
            row = i;
    }
    ASSERT_EQ(row, 14);
    auto shown = [&](const char* field) {
        return grid->model()->index(row, grid->dataModel()->columnOf(QString::fromLatin1(field))).data().toString();
    };
    EXPECT_EQ(shown("Price"), QStringLiteral("4,300.00"));
    EXPECT_EQ(shown("Total"), QStringLiteral("20.000"));
    // The amount is 20 times 4300. The three texts differ in their format: separators and two
    // decimals for money, three decimals for the quantity.
    EXPECT_EQ(shown("TotalMoney"), QStringLiteral("86,000.00"));
    // the footer's sums in the columns' formats
    double money = 0;
    for (list.CdsMaster.first(); !list.CdsMaster.eof(); list.CdsMaster.next())
        money += list.CdsMaster.fieldByName(QStringLiteral("TotalMoney")).asFloat();
    // The English locale writes the comma as thousands separator and two decimals, which is the
    // format of the column. The expected text is built from the records' own sum.
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("TotalMoney"))), QLocale(QLocale::English).toString(money, 'f', 2));
    // the year and month boxes beside their tick, typed and sent
    for (const auto& [box, caption, text] : {std::tuple{"EdtYear", "年份", "2024"}, std::tuple{"EdtMonth", "月份", "4"}}) {
        auto* b = qobject_cast<QComboBox*>(w->Widget(QString::fromLatin1(box)));
        ASSERT_NE(b, nullptr) << box;
        EXPECT_TRUE(b->isVisible()) << box;
        auto* label = qobject_cast<QLabel*>(w->Widget(QString::fromLatin1(box) + QStringLiteral("Label")));
        ASSERT_NE(label, nullptr) << box;
        EXPECT_EQ(label->text(), QString::fromUtf8(caption));
        // The text goes into the box by an input method event after everything in it was selected,
        // so it replaces the year or month that the window had set.
        b->lineEdit()->setFocus();
        b->lineEdit()->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromLatin1(text));
        QApplication::sendEvent(b->lineEdit(), &commit);
    }
    auto* tick = qobject_cast<QCheckBox*>(w->Widget(QStringLiteral("ChkNy")));
    ASSERT_NE(tick, nullptr);
    // The click is aimed at the small box at the left end of the control and not at its middle, as
    // the control may be wider than its text.
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(4, tick->height() / 2));
    EXPECT_TRUE(tick->isChecked());
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral(", 2024, 4,"))) << list.LastSql.toStdString();
    delete w;
    settle();
}

// The rows of a window's query panel that the window gives: the shown widgets of each, from the left.
std::vector<QStringList> queryRows(framework::AncestorWindow& w) {
    std::vector<QStringList> rows;
    QWidget* panel = w.Widget(QStringLiteral("pnlQuery"));
    // The panel's layout is a grid in which each row given by the window is a layout of its own.
    // Single widgets in the grid are passed over. A window without such a panel gives an empty
    // list.
    auto* grid = panel ? qobject_cast<QGridLayout*>(panel->layout()) : nullptr;
    if (!grid) return rows;
    for (int i = 0; i < grid->count(); ++i)
        if (QLayout* line = grid->itemAt(i)->layout()) {
            QStringList names;
            for (int k = 0; k < line->count(); ++k)
                if (QWidget* c = line->itemAt(k)->widget(); c && c->isVisibleTo(panel)) names << c->objectName();
            rows.push_back(names);
        }
    return rows;
}

// The actual-cost query panel in two rows, each in its order from the left: the buttons, the
// project and the counterparty; then the year and month with their tick, the dates, the cost kind,
// the order tick and the count of lines.
TEST(Windows, ActualCostQueryPanelInItsTwoRows) {
    WindowsFixture f;
    for (const QString& st : ActualCostStatements()) f.server.exec(st);
    f.op->execute(QStringLiteral("CostringPCostingReally"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmFactCost")).data());
    ASSERT_NE(w, nullptr);
    w->resize(1240, 720);
    w->show();
    QApplication::processEvents();
    const std::vector<QStringList> rows = queryRows(*w);
    const std::vector<QStringList> expected = {{"BtnClearQryInfo", "btnQryEx", "edtProjIDLabel", "edtProjID", "edtProjNameLabel",
                                                "edtProjName", "btnProj", "EdtCGComNameLabel", "EdtCGComName", "btnCGCom"},
                                               {"EdtYearLabel", "EdtYear", "EdtMonthLabel", "EdtMonth", "ChkNy", "chk3", "medtBegin",
                                                "medtEndLabel", "medtEnd", "cbbTypeLabel", "cbbType", "chk2", "lblTotal"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(QStringLiteral("medtEndLabel")))->text(), QStringLiteral("到"));
    EXPECT_EQ(qobject_cast<QCheckBox*>(w->Widget(QStringLiteral("chk3")))->text(), QStringLiteral("日期从"));
    // The beginning of the range has no label, because the text of the tick in front of it, "日期从",
    // does that work. The end has the label "到".
    EXPECT_EQ(w->Widget(QStringLiteral("medtBeginLabel")), nullptr);
    // the panel fits the window
    EXPECT_LE(w->Widget(QStringLiteral("pnlQuery"))->sizeHint().width(), 1240);
    delete w;
    settle();
}

// The measured-output windows' query panel in two rows: the month, the unit work, the name filter
// and the ticks; then the query, generate, report and clear buttons and the dates.
TEST(Windows, MeasuredOutputQueryPanelInItsTwoRows) {
    WindowsFixture f;
    // The first row begins in the same way in all three windows. It is written once, and each case
    // adds only its ticks.
    const QStringList month = {"EdtYearLabel", "EdtYear",        "EdtMonthLabel", "EdtMonth",          "edtProjNameLabel",
                               "edtProjName",  "edtProjIDLabel", "edtProjID",     "edtCGComNameLabel", "edtCGComName"};
    struct Case {
        const char* action;
        std::vector<QStringList> rows;
    };
    // The differences are in what each window may do: the owner's bill has the button for the
    // report, the quota window lacks it, and the enterprise quota has two ticks and the range of
    // dates.
    const Case cases[] = {
        {"Actjfqdsf", {month + QStringList{"CheckBoxBY"}, {"btnQryEx", "BtnImpSub", "BtnLookDetail", "BtnClearQryInfo"}}},
        {"actYGCDEDN", {month + QStringList{"CheckBoxBY"}, {"btnQryEx", "BtnImpSub", "BtnClearQryInfo"}}},
        {"ActQYDESF",
         {month + QStringList{"CheckBox1", "CheckBox2"},
          {"btnQryEx", "BtnImpSub", "BtnClearQryInfo", "chk3", "medtBegin", "medtEndLabel", "medtEnd"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        f.modal(c.action, [&](framework::AncestorWindow& w) { EXPECT_EQ(queryRows(w), c.rows); });
    }
}

// The variation list: its columns in order, "合  计" under the document number and the sum of the
// amounts in the footer, which shows only while the list holds rows; amounts with two decimals.
TEST(Windows, VariationListColumnsAndFooter) {
    WindowsFixture f;
    f.op->execute(QStringLiteral("ActBGList"));
    QApplication::processEvents();
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmBGDList")).data());
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    auto& r = w->FormAs<TFrmBGDList>();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    const QStringList titles = shownColumnTitles(grid);
    // (the project's name is looked up in the session's project list, which this test has not: the
    // end-to-end test shows it)
    EXPECT_EQ(titles, (QStringList{QStringLiteral("序号"), QStringLiteral("审核"), QStringLiteral("合同号"), QStringLiteral("流水号"),
                                   QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("变更类型"), QStringLiteral("变更金额"),
                                   QStringLiteral("项目负责人"), QStringLiteral("单据类型"), QStringLiteral("录入人"),
                                   QStringLiteral("录入日期"), QStringLiteral("工程编号")}))
        << titles.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(grid->footerRowCount(), 1);
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("BillNO"))), QStringLiteral("合  计"));
    // The footer gives 6000.00 for both documents. One of them is BGZ-1 with 4200.00, so 1800
    // belongs to the other.
    EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("TotalMoney"))), QStringLiteral("6000.00"));
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("BGZ-1")));
    const int money = grid->dataModel()->columnOf(QStringLiteral("TotalMoney"));
    // The record number starts at 1 and the model's rows at 0, hence the subtraction.
    EXPECT_EQ(grid->model()->index(r.CdsMaster.recNo() - 1, money).data().toString(), QStringLiteral("4200.00"));
    // no rows: no footer
    r.Controls.setText(QStringLiteral("edt2"), QStringLiteral("没有这张单"));
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    EXPECT_EQ(grid->footerRowCount(), 0);
    delete w;
    settle();
}

// The finance cost tree opens with its first columns in view, the account codes and names, not scrolled
// to the right; so after a query and after moving to another account.
TEST(Windows, FinanceCostOpensWithTheAccountNamesInView) {
    WindowsFixture f;
    CodedTreeWindow* w = openFinanceCost(f);
    ASSERT_NE(w, nullptr);
    w->resize(1240, 700);
    QApplication::processEvents();
    QTreeView* tree = w->tree();
    ASSERT_NE(tree, nullptr);
    const int name = treeColumnOf(tree, "CostName");
    auto namesInView = [&] {
        // Only the horizontal extent matters, so the rectangle is one pixel high. The scroll bar
        // must stand at zero, and the whole name column must lie inside the visible area.
        const QRect names(tree->header()->sectionViewportPosition(name), 0, tree->header()->sectionSize(name), 1);
        return tree->horizontalScrollBar()->value() == 0 && names.left() >= 0 && names.right() < tree->viewport()->width();
    };
    EXPECT_TRUE(namesInView()) << tree->horizontalScrollBar()->value();
    w->Click(QStringLiteral("btnQryEx"));
    QApplication::processEvents();
    EXPECT_TRUE(namesInView()) << tree->horizontalScrollBar()->value();
    // another account, clicked in its name
    const QModelIndex second = tree->model()->index(1, name);
    // A click in a cell makes it current, and a tree may scroll sideways to bring it into view.
    // The check after it makes sure that this does not push the codes out at the left.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(second).center());
    QApplication::processEvents();
    EXPECT_EQ(tree->currentIndex().row(), 1);
    EXPECT_TRUE(namesInView()) << tree->horizontalScrollBar()->value();
    delete w;
    settle();
}

// The finance cost tree paints an account over its control amount in the over-limit colour and
// bands the others (odd record numbers in clInfoBk).
TEST(Windows, FinanceCostTreeColoursItsRows) {
    WindowsFixture f;
    CodedTreeWindow* w = openFinanceCost(f);
    ASSERT_NE(w, nullptr);
    auto& r = w->FormAs<TFrmRepFinanceCost>();
    // The window is made large enough for all the accounts. A row outside the picture gives no
    // colour and is skipped, and the counts at the end would then be too small.
    w->resize(1600, 900);
    r.Controls.setChecked(QStringLiteral("CheckBox1"), true);
    r.Controls[QStringLiteral("CheckBox1")].onClick();
    QApplication::processEvents();
    QTreeView* tree = w->tree();
    auto* model = static_cast<dataset::DataSetTreeModel*>(tree->model());
    const int name = treeColumnOf(tree, "CostName");
    ASSERT_EQ(name, 4);
    // The highlight of a selected or current row would cover its own colour, so both are removed
    // before the picture is taken.
    tree->clearSelection();
    tree->setCurrentIndex(QModelIndex());
    const QImage shot = tree->viewport()->grab().toImage();
    auto background = [&](int row) {
        // right of the name, which is as wide as the longest one
        const QRect cell = tree->visualRect(model->indexOfRow(row, name));
        const QPoint at(cell.right() - 1, cell.center().y());
        return cell.isValid() && shot.rect().contains(at) ? QColor(shot.pixel(at)) : QColor();
    };
    int over = 0, banded = 0, plain = 0;
    ClientDataSet& ds = r.CdsMaster;
    for (int row = 0; row < ds.rowsShown(); ++row) {
        const QColor shown = background(row);
        if (!shown.isValid()) continue;
        const double ctl = ds.valueAt(row, ds.fieldByName(QStringLiteral("CtlMoney")).index()).toDouble();
        const double sje = ds.valueAt(row, ds.fieldByName(QStringLiteral("sje")).index()).toDouble();
        SCOPED_TRACE(row);
        // Being over the limit comes before the banding, so such a row has the warning colour
        // whether its number is odd or even.
        if (ctl - sje < 0) {
            EXPECT_EQ(shown, QColor(243, 203, 12));
            ++over;
        } else if (row % 2 == 0) {
            // An even row index is an odd record number, because the index starts at 0 and the
            // record numbers at 1.
            EXPECT_EQ(shown, QColor(255, 255, 225));
            ++banded;
        } else {
            EXPECT_EQ(shown, tree->palette().color(QPalette::Base));
            ++plain;
        }
    }
    // The three counts make 33. Of 33 rows, 17 have an even index and 16 an odd one, so the 16
    // banded and 14 plain rows mean that one account over its limit fell on an even index and two
    // on an odd one.
    EXPECT_EQ(over, 3);
    EXPECT_EQ(banded, 16);
    EXPECT_EQ(plain, 14);  // the 33 accounts, all shown
    delete w;
    settle();
}

// "增下级" of the cost accounts also stands in the bottom bar and in the tree's pop-up menu, which a
// right click on a node drops down for that node.
TEST(Windows, CostAccountsAddChildFromTheTreeMenuAndTheBottomButton) {
    WindowsFixture f;
    f.modal("CostringFinanceLogic", [&](framework::AncestorWindow& a) {
        auto& w = static_cast<CodedTreeWindow&>(a);
        auto& r = w.FormAs<TfrmFinanceLogic>();
        w.resize(1200, 600);
        w.show();
        QApplication::processEvents();
        QTreeView* tree = w.tree();
        auto* model = static_cast<dataset::DataSetTreeModel*>(tree->model());
        const int name = treeColumnOf(tree, "CostName");
        ASSERT_EQ(name, 7);
        ClientDataSet rows;
        // A second cursor on the same rows finds account 003 without moving the form's own cursor.
        // If the form is on 003 after the right click, then it was the click that moved it.
        rows.cloneCursor(r.Fina002);
        ASSERT_TRUE(rows.locate(QStringLiteral("CostID"), QStringLiteral("003")));
        const QRect node = tree->visualRect(model->indexOfRow(rows.currentRow(), name));
        ASSERT_TRUE(node.isValid());
        auto* menu = w.findChild<QMenu*>(QStringLiteral("pmTree"));
        ASSERT_NE(menu, nullptr);
        // The event needs both positions: the one in the tree's viewport to find the node, and the
        // one on the screen to place the menu.
        QContextMenuEvent click(QContextMenuEvent::Mouse, node.center(), tree->viewport()->mapToGlobal(node.center()));
        QApplication::sendEvent(tree->viewport(), &click);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(core::CurrentFieldText(r.Fina002, QStringLiteral("CostID")), QStringLiteral("003"));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("增下级"));
        menu->actions().front()->trigger();
        menu->hide();
        EXPECT_EQ(r.Fina002.state(), dataset::DataSetState::Insert);
        EXPECT_EQ(core::CurrentFieldText(r.Fina002, QStringLiteral("ParentID")), QStringLiteral("003"));
        // The new account starts with the parent's code and two zeros. The state is Insert, so
        // nothing is stored yet, and the test cancels it to have a clean start for the bottom
        // button.
        EXPECT_EQ(core::CurrentFieldText(r.Fina002, QStringLiteral("CostID")), QStringLiteral("00300"));
        r.Fina002.cancel();
        // the bottom button does the same under the focused account
        ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002")));
        // Moving the dataset from code does not by itself move the tree, so the tree is brought in
        // line before the button is clicked.
        w.RefreshTree();
        auto* bottom = qobject_cast<QPushButton*>(w.Widget(QStringLiteral("btnAddChild")));
        ASSERT_NE(bottom, nullptr);
        EXPECT_TRUE(bottom->isVisible());
        QTest::mouseClick(bottom, Qt::LeftButton);
        EXPECT_EQ(r.Fina002.state(), dataset::DataSetState::Insert);
        EXPECT_EQ(core::CurrentFieldText(r.Fina002, QStringLiteral("ParentID")), QStringLiteral("002"));
        r.Fina002.cancel();
    });
}

// The window as it stands, into the folder VELTRANE_SHOT_DIR names (none: no picture).
void shot(QWidget* w, const char* name) {
    // Without the variable the helper does nothing, so ordinary runs write no files. With it,
    // waiting events are handled first so that the picture shows the finished window.
    const char* dir = std::getenv("VELTRANE_SHOT_DIR");
    if (!dir) return;
    settle();
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

// The resource window with two resources ticked.
struct ResourceWindow : costcontrol::test::ResourceStandIn {
    // The two rows differ in name, code and unit, so a value written into the wrong column or line
    // would be seen at once.
    ResourceWindow() {
        add(QStringLiteral("RES-9001"), QStringLiteral("加气块"), QStringLiteral("600×240×200"), QStringLiteral("m3"));
        add(QStringLiteral("RES-9002"), QStringLiteral("砂浆"), QStringLiteral("M7.5"), QStringLiteral("袋"));
    }
};

// The first record row without a row state (a new, empty line), 0 when none.
int firstEmptyRow(framework::SheetBinder& b) {
    // Measures the sheet first, then takes the first row that holds no record. It is used after
    // the insert button to find the new line. As in rowOfKey, zero cannot be a real record row.
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r)
        if (b.RowState(r).isEmpty()) return r;
    return 0;
}

// The ">>" of the name column on a new line of the material, labour and quota target sheets: each
// ticked resource writes its name, code and unit into the clicked cell and the two right of it (on
// these templates the code and unit columns), one line each, and the lines are saved as targets.
TEST(Windows, TargetSheetsPickResourcesIntoTheNameColumnAndTheTwoRightOfIt) {
    const struct {
        const char* action;
        bool az;           // the installation company: the quota lines
        const char* form;  // the template the action binds
        const char* code;  // the column right of the name
    } cases[] = {{"ActMaterialCtlTarget", false, "CB材料指标.cll", "N_MaterialID"},
                 {"ActWorkCtlTarget", false, "CB人工指标.cll", "N_SubProjID"},
                 {"ActSubCBCtlTarget", false, "CB分包指标.cll", "N_SubProjID"},
                 {"ActSubCBCtlTarget", true, "CB分包指标A.cll", "N_SubProjID"},
                 {"ActWorkCtlTarget", true, "CB人工指标A.cll", "N_SubProjID"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.form);
        // Each case gets its own fixture and with it its own data, because the lines saved by one
        // case would otherwise change the counts of the next.
        WindowsFixture f;
        f.session.Record().IsAZ = c.az;
        ResourceWindow pick;
        f.env.context.SetPickWindows(&pick);  // the windows opened from here on pick from it
        f.installEnvironment();
        f.modal(c.action, [&](framework::AncestorWindow& w) {
            auto& r = w.FormAs<TCtlTargetSheet>();
            EXPECT_EQ(os::fromGbk(r.Sheet().OwnRunVars->CellFileName), QString::fromUtf8(c.form));
            w.resize(1280, 760);
            w.show();
            framework::test::SheetDriver d(&w);
            ASSERT_TRUE(d.ok());
            framework::SheetBinder& b = r.Sheet();
            const int loaded = r.CdsMaster.recordCount();
            ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
            const int row = firstEmptyRow(b);
            ASSERT_GT(row, 0);
            const int name = b.NameColumn(QStringLiteral("N_SubProjName"));
            // the two columns right of the name are the code's and the unit's
            EXPECT_EQ(b.NameColumn(QString::fromLatin1(c.code)), name + 1);
            EXPECT_EQ(b.NameColumn(QStringLiteral("N_TheUnit")), name + 2);
            // Emptied so that the value found after the click was set by the click and not by the
            // action that opened the window.
            f.session.Record().TypeCode.clear();
            b.LocateRecordEnd();
            const int lastBefore = b.LastRecordRow;
            d.clickCellButton(name, row);
            EXPECT_EQ(pick.opened.count(QStringLiteral("TFrmMaterialInfo")), 1);
            EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("1"));
            // The resource window is asked for with its tree shown and its grid hidden. The values
            // are those that the sheet handed over when it opened the pick.
            EXPECT_EQ(pick.values[QStringLiteral("TreeVisible")], QVariant(true));
            EXPECT_EQ(pick.values[QStringLiteral("GridVisible")], QVariant(false));
            const QStringList want[] = {{QStringLiteral("加气块"), QStringLiteral("RES-9001"), QStringLiteral("m3")},
                                        {QStringLiteral("砂浆"), QStringLiteral("RES-9002"), QStringLiteral("袋")}};
            for (int i = 0; i < 2; ++i) {
                QStringList got;
                // Reads the three cells from the name to the right as the window displays them.
                // The lines must follow each other without a gap, in the order of the resources.
                for (int k = 0; k < 3; ++k) got << d.shown(name + k, row + i);
                EXPECT_EQ(got, want[i]) << i;
                EXPECT_FALSE(b.RowState(row + i).isEmpty()) << i;
            }
            // one line inserted for the second resource; the one inserted after it stayed empty and is gone
            b.LocateRecordEnd();
            // The first resource uses the empty line that was already there, the second needs one
            // more. The sheet therefore grows by one row, not by two.
            EXPECT_EQ(b.LastRecordRow, lastBefore + 1);
            EXPECT_TRUE(b.RowState(row + 2).isEmpty());
            EXPECT_TRUE(d.shown(name, row + 2).isEmpty());
            if (QString::fromLatin1(c.action) == QLatin1String("ActMaterialCtlTarget")) shot(&w, "material-targets-resources-picked.png");
            if (c.az) shot(&w, "quota-targets-resources-picked.png");
            // both lines are saved as targets with their codes and units
            for (int i = 0; i < 2; ++i) {
                // A quantity is needed before the lines are saved. Its column has another name on
                // the templates of the installation company, hence the choice by the flag.
                b.SetColumnCell(QString::fromLatin1(c.az ? "N_ysl" : "N_kzl"), 2.0, 1, row + i);
                b.MarkRowChanged(row + i);
            }
            ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
            EXPECT_TRUE(r.SaveSucceeded);
            EXPECT_EQ(r.CdsMaster.recordCount(), loaded + 2);
            // The column's name without its "N_" is the name of the field: N_MaterialID becomes
            // MaterialID and N_SubProjID becomes SubProjID.
            const QString codeField = QString::fromLatin1(c.code).mid(2);
            for (const QStringList& line : want) {
                ASSERT_TRUE(r.CdsMaster.locate(codeField, line[1])) << line[1].toStdString();
                EXPECT_EQ(core::FieldText(r.CdsMaster, "SubProjName"), line[0]);
                EXPECT_EQ(core::FieldText(r.CdsMaster, "TheUnit"), line[2]);
            }
        });
        f.session.Record().IsAZ = false;
    }
}

// The bill-item window of the bills area standing in: the items with their quantities, the second
// one chosen.
struct BillItemWindow : framework::test::PickStandIn {
    BillItemWindow() : PickStandIn(QStringLiteral("TFrmSubProjQD")) {
        using dataset::DataType;
        rows.setFieldDefs({{QStringLiteral("SubProjID"), DataType::String, 20},
                           {QStringLiteral("SubProjName"), DataType::String, 150},
                           {QStringLiteral("TheUnit"), DataType::String, 20},
                           {QStringLiteral("kzl"), DataType::Float, 0}});
        rows.createDataSet();
        add(QStringLiteral("010101002"), QStringLiteral("挖基础土方"), QStringLiteral("m3"), 120);
        add(QStringLiteral("010401003"), QStringLiteral("实心砖墙"), QStringLiteral("m3"), 86.5);
        // The dataset's current record is what counts as the user's choice. The second item is
        // made current, so code that simply takes the first row would be noticed.
        rows.locate(QStringLiteral("SubProjID"), QStringLiteral("010401003"));
    }
    void add(const QString& id, const QString& name, const QString& unit, double quantity) {
        rows.append();
        rows.fieldByName(QStringLiteral("SubProjID")).setAsString(id);
        rows.fieldByName(QStringLiteral("SubProjName")).setAsString(name);
        rows.fieldByName(QStringLiteral("TheUnit")).setAsString(unit);
        rows.fieldByName(QStringLiteral("kzl")).setAsFloat(quantity);
        rows.post();
    }
};

// The material targets by class show the bill-item column on every tab; its ">>" picks the item a
// target serves: its name into the cell, code, unit and quantity into the three right of it, and
// the line is marked changed and saved with the item.
TEST(Windows, ClassWindowShowsTheBillItemColumnAndPicksIntoIt) {
    WindowsFixture f;
    core::TGVar& g = controlMode(f.session);
    BillItemWindow pick;
    f.env.context.SetPickWindows(&pick);  // the windows opened from here on pick from it
    f.installEnvironment();
    f.op->execute(QStringLiteral("ActMaterialCtlTarget"));
    settle();
    QPointer<QWidget> window = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(window);
    auto* w = qobject_cast<framework::AncestorWindow*>(window.data());
    ASSERT_NE(w, nullptr);
    w->resize(1280, 760);
    w->show();
    settle();
    auto& r = w->FormAs<TFrmMaterialCtlTargetEx>();
    framework::test::SheetDriver d(w);
    ASSERT_TRUE(d.ok());
    framework::SheetBinder& b = r.Sheet();
    // Tab 0 comes last on purpose: the rest of the test picks and saves on the tab that the loop
    // ends with.
    for (int tab : {1, 6, 0}) {
        r.TabChange(tab);
        const int col = b.NameColumn(QStringLiteral("N_SubProjName"));
        ASSERT_GT(col, 0) << tab;
        EXPECT_FALSE(b.CellEx().model().colHidden(col, b.CellEx().currentSheet())) << tab;
        EXPECT_EQ(d.shown(col, b.FieldRow - 1), QStringLiteral("分部分项名称")) << tab;
        // A column may be marked visible and still have no width. The width of the first record's
        // cell is checked as well, so the column can really be seen.
        EXPECT_GT(d.view->cellRect(col, b.FieldRow + 1).width(), 0) << tab;
    }
    // The column is looked up again after the last change of tab, as each change may have loaded a
    // template with another order.
    const int col = b.NameColumn(QStringLiteral("N_SubProjName"));
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_SubProjID")), col + 1);
    b.LocateRecordEnd();
    const int row = b.FieldRow + 1;
    const QString key = b.RowKey(row);
    ASSERT_FALSE(key.isEmpty());
    // The row starts unchanged. Only with that known does the state Edit after the pick show that
    // the pick marked it.
    ASSERT_TRUE(b.RowState(row) == framework::kStateBrowse);
    d.clickCellButton(col, row);
    EXPECT_EQ(pick.opened, QStringList{QStringLiteral("TFrmSubProjQD")});
    EXPECT_EQ(d.shown(col, row), QStringLiteral("实心砖墙"));
    EXPECT_EQ(d.shown(col + 1, row), QStringLiteral("010401003"));
    EXPECT_EQ(d.shown(col + 2, row), QStringLiteral("m3"));
    // The quantity is read as a number and not as shown, so the cell's number format does not
    // matter.
    EXPECT_EQ(b.CellEx().getCellDouble(col + 3, row, b.CellEx().currentSheet()), 86.5);
    EXPECT_EQ(b.RowState(row), framework::kStateEdit);
    d.view->ensureVisible(col + 3, row);
    shot(w, "class-targets-bill-item-picked.png");
    ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
    // The saved line is found again by the key it had before the pick. The item was therefore
    // written into the same target and did not become a new one.
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), key));
    EXPECT_EQ(core::FieldText(r.CdsMaster, "SubProjName"), QStringLiteral("实心砖墙"));
    EXPECT_EQ(core::FieldText(r.CdsMaster, "SubProjID"), QStringLiteral("010401003"));
    w->close();
    settle();
    g.IsAZ = false;
}

// A text drawn whole in a cell of the sheet as the window shows it, in the cell's own font: the
// text area is the cell less two pixels each side.
void ExpectWholeInCell(framework::test::SheetDriver& d, framework::SheetBinder& b, int c, int row, const QString& text) {
    const sheet::SheetModel& m = b.CellEx().model();
    const sheet::CellStyle& st = m.style(c, row, b.CellEx().currentSheet());
    QFont font;
    if (!st.font.isEmpty()) font.setFamily(st.font);
    // The style gives the size in points. At 96 pixels to the inch a point is 96/72 of a pixel, so
    // a size of 9 becomes 12 pixels.
    font.setPixelSize(qRound(st.fontSize * 96.0 / 72.0));
    font.setBold(st.bold());
    // The cell is scrolled into view first, so that its rectangle is that of a cell really shown.
    d.view->ensureVisible(c, row);
    EXPECT_GE(d.view->cellRect(c, row).width() - 4, QFontMetrics(font).horizontalAdvance(text)) << text.toStdString() << " column " << c;
}

// The quota target sheets of the installation company (labour and subcontract) show a twelve-digit
// bill code and the units of the demo lines ("100m2") whole in their code and unit columns.
TEST(Windows, QuotaTargetSheetsShowCodesAndUnitsWhole) {
    for (const char* action : {"ActWorkCtlTarget", "ActSubCBCtlTarget"}) {
        SCOPED_TRACE(action);
        WindowsFixture f;
        f.session.Record().IsAZ = true;
        f.modal(action, [&](framework::AncestorWindow& w) {
            auto& r = w.FormAs<TCtlTargetSheet>();
            w.resize(1280, 760);
            w.show();
            framework::test::SheetDriver d(&w);
            ASSERT_TRUE(d.ok());
            framework::SheetBinder& b = r.Sheet();
            const int code = b.NameColumn(QStringLiteral("N_SubProjID"));
            const int unit = b.NameColumn(QStringLiteral("N_TheUnit"));
            ASSERT_GT(code, 0);
            ASSERT_GT(unit, 0);
            b.LocateRecordEnd();
            // Makes sure that there is at least one line. The loop below would otherwise check
            // nothing and pass.
            ASSERT_GT(b.LastRecordRow, b.FieldRow);
            QStringList units;
            for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
                ExpectWholeInCell(d, b, code, row, d.shown(code, row));
                ExpectWholeInCell(d, b, unit, row, d.shown(unit, row));
                units << d.shown(unit, row);
            }
            if (QString::fromLatin1(action) == QLatin1String("ActWorkCtlTarget"))  // the demo's labour lines
                EXPECT_TRUE(units.contains(QStringLiteral("100m2"))) << units.join(QLatin1Char(' ')).toStdString();
            // a bill code of twelve digits and the unit in the first record row's cells
            ExpectWholeInCell(d, b, code, b.FieldRow + 1, QStringLiteral("010101001001"));
            ExpectWholeInCell(d, b, unit, b.FieldRow + 1, QStringLiteral("100m2"));
            // The checks may have scrolled the sheet, so it is moved back to the first column
            // before the picture is taken.
            d.view->ensureVisible(0, b.FieldRow + 1);
            shot(&w, QString::fromLatin1(action) == QLatin1String("ActWorkCtlTarget") ? "quota-labour-targets-codes-units.png"
                                                                                      : "quota-subcontract-targets-codes-units.png");
        });
        f.session.Record().IsAZ = false;
    }
}

// The account totals row of the total sheets under the record end: every caption is drawn whole
// in its cell ("控制合计" in the narrow first column too).
TEST(Windows, TotalSheetShowsItsTotalsCaptionsWhole) {
    WindowsFixture f;
    f.modal("ActTotalCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmTotalCtlTarget>();
        w.resize(1280, 760);
        w.show();
        framework::test::SheetDriver d(&w);
        ASSERT_TRUE(d.ok());
        framework::SheetBinder& b = r.Sheet();
        const sheet::SheetModel& m = b.CellEx().model();
        const int s = b.CellEx().currentSheet();
        auto whole = [&](int c, int row, const QString& text) { ExpectWholeInCell(d, b, c, row, text); };
        for (const char* name : {"zjgcfy", "zjgcfy1", "zjgcfy2", "zjgcfy3", "zjgcfy4"}) {
            int c = 0, row = 0;
            // The name belongs to the cell with the amount; its caption is in the cell to the
            // left, which is why c - 1 is read.
            ASSERT_TRUE(b.LocateName(QString::fromLatin1(name), &c, &row)) << name;
            const QString caption = m.cellText(c - 1, row, s);
            ASSERT_FALSE(caption.isEmpty()) << name;
            whole(c - 1, row, caption);
            // and an amount of ten millions with its fen beside it
            whole(c, row, QStringLiteral("99999999.99"));
        }
        // the sums the sheet wrote there are whole as well
        EXPECT_EQ(b.GetNamedCellText(QStringLiteral("zjgcfy1")), QStringLiteral("7400000.00"));  // 001, 002 and 003
        EXPECT_EQ(m.cellText(4, b.RecordEndRow + 1, s), QStringLiteral("控制合计"));
        shot(&w, "total-targets-totals-captions.png");
    });
}

}  // namespace
}  // namespace veltrane::costcontrol::test
