// The sample window of every ancestor, opened headless through the window registry over the demo
// database in process, and driven through its widgets along its main path.
#include "ancestor_support.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/sheetforms/template_panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using namespace veltrane::framework::samples;

namespace {

// Holds the one window a test drives, with helpers that find its controls by name, act on them and
// then run the pending events. The helpers use ASSERT macros, and a fatal failure returns from the
// helper only: the test goes on with the line after the call.
struct WindowFixture : AncestorFixture {
    // Turns null by itself when the window is deleted, which a window that deletes itself on close
    // relies on: the destructor below then has nothing left to do. Each open() points it at the
    // new window and no longer follows the one before.
    QPointer<AncestorWindow> window;

    // open() creates windows by class name, so the names are registered before a test can ask for
    // one. This runs for every fixture, many times in one process.
    WindowFixture() { RegisterAncestorSampleWindows(); }
    // Runs before the base fixture's members go, so a window still open is destroyed while the
    // server, the settings and the message boxes it may use are alive.
    ~WindowFixture() {
        if (window) {
            // The window is deleted by hand on the next line. With the flag off, a close on the
            // way out does not also ask for a deferred delete of the same object.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window.data();
        }
    }
    // Takes the class name as the registry knows it. The window is given a size and shown, and the
    // events are run, so that layout and visibility are settled before the caller looks at a
    // widget. It checks with EXPECT because a fatal ASSERT cannot stand in a function that returns
    // a value.
    AncestorWindow& open(const char* cls) {
        QWidget* w = core::CreateWindowOfClass(QString::fromLatin1(cls));
        window = qobject_cast<AncestorWindow*>(w);
        EXPECT_NE(window, nullptr) << cls;
        window->resize(1100, 700);
        window->show();
        QApplication::processEvents();
        return *window;
    }
    // Null both when the name is unknown and when the widget is of another kind, as qobject_cast
    // passes null through. The test of refused commands uses this to tell a button from a menu
    // action.
    QPushButton* button(const char* name) { return qobject_cast<QPushButton*>(window->Widget(QString::fromLatin1(name))); }
    QLineEdit* edit(const char* name) { return qobject_cast<QLineEdit*>(window->Widget(QString::fromLatin1(name))); }
    QTableView* grid(const char* name) { return qobject_cast<QTableView*>(window->Widget(QString::fromLatin1(name))); }
    // A hidden button would still react to click(), and a disabled one would silently ignore it.
    // Both are checked first, so a test presses only what a user could press and a refusal shows
    // up here, under the button's name.
    void click(const char* name) {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        b->click();
        QApplication::processEvents();
    }
    // For commands that are actions of the window rather than push buttons. The name is looked up
    // in the window itself; the tools of the sheet go through sheetTool instead.
    void trigger(const char* name) {
        QAction* a = window->Action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
        QApplication::processEvents();
    }
    // setText changes the text without the signal a user causes by leaving the box, so
    // editingFinished is emitted by hand. Without it a handler waiting for the end of the edit
    // would not see the value.
    void typeEdit(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        e->setText(text);
        emit e->editingFinished();
        QApplication::processEvents();
    }
    // The sheet of a sheet window: type into a cell through the widget.
    SheetFormWindow& sheetWindow() { return *qobject_cast<SheetFormWindow*>(window.data()); }
    // Only for a window that is a SheetFormWindow: sheetWindow() dereferences its cast, so the
    // list windows must not be asked for a binder.
    SheetBinder& binder() { return sheetWindow().SheetForm().Sheet(); }
    // Makes the cell current, scrolls it into view, starts the editor with the text and commits
    // it, in that order, so the value takes the editor's path and is not written straight into the
    // cell. If either editor step returns false the test fails here; for the start, the column and
    // row are printed.
    void typeCell(int col, int row, const QString& text) {
        sheet::SheetWidget* w = sheetWindow().SheetPart()->Sheet();
        binder().CellEx().moveToCell(col, row);
        w->ensureVisible(col, row);
        ASSERT_TRUE(w->startEdit(text, true)) << col << "," << row;
        ASSERT_TRUE(w->commitEditor());
        QApplication::processEvents();
    }
    // Lines are counted from FieldRow, and the first one is n = 1. The sample has three stored
    // lines, at FieldRow + 1 to FieldRow + 3, so n = 4 is the first free row and typing there
    // makes a new line.
    void typeLine(const char* name, int n, const QString& text) {
        typeCell(binder().NameColumn(QString::fromLatin1(name)), binder().FieldRow + n, text);
    }
    // Header cells stand at places of their own, so both column and row come from the name, where
    // typeLine takes only the column from it.
    void typeHeader(const char* name, const QString& text) {
        int c = 0, r = 0;
        ASSERT_TRUE(binder().LocateName(QString::fromLatin1(name), &c, &r)) << name;
        typeCell(c, r, text);
    }
    // Finds the tool by its visible caption on the sheet part, not by name on the window. Unlike
    // trigger() it does not insist that the action is enabled.
    void sheetTool(const QString& caption) {
        QAction* a = sheetWindow().SheetPart()->Action(caption);
        ASSERT_NE(a, nullptr) << caption.toStdString();
        a->trigger();
        QApplication::processEvents();
    }
    // Asks the database directly and not the window's datasets, so a match shows that a change was
    // really stored and not only displayed.
    int count(const QString& sql) { return server.count(sql); }
};

}  // namespace

// Every ancestor's sample opens through the registry with its caption, over the installed
// environment its class's factory gives it, and closes without a question.
class SampleWindows : public ::testing::TestWithParam<const char*> {};

// Runs once for each class name listed below. What it checks holds for every sample, so anything
// special to one ancestor belongs in a test of its own.
TEST_P(SampleWindows, OpenAndCloseQuietly) {
    WindowFixture fx;
    AncestorWindow& w = fx.open(GetParam());
    EXPECT_FALSE(w.windowTitle().isEmpty());
    EXPECT_EQ(w.windowTitle(), w.Form().Caption);
    // Compares addresses: the form must talk to the fixture's own server object. The cast brings
    // both sides to the same base type, since the base part of an object need not start at the
    // object's own address.
    EXPECT_EQ(&w.Form().Ctx().Server(), static_cast<const ServerFacade*>(&fx.calls));
    EXPECT_EQ(CurrentAncestorForm(), &w.Form());
    EXPECT_NE(w.Widget(QStringLiteral("PnlBotton")), nullptr);
    EXPECT_TRUE(fx.texts().filter(QStringLiteral("错误")).isEmpty()) << fx.texts().join(QLatin1Char('|')).toStdString();
    // Forgets whatever was shown while opening, so that the empty list expected after the close
    // speaks of the close alone.
    fx.boxes.shown.clear();
    // The reference w dangles once the window is deleted; this pointer turns null instead and can
    // still be asked.
    QPointer<AncestorWindow> gone(&w);
    EXPECT_TRUE(w.close());
    QApplication::processEvents();
    // processEvents does not carry out deferred deletes here, outside an event loop, so they are
    // sent explicitly. Without this line the window would still exist at the last check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_TRUE(gone.isNull());
}

// A further sample gets the open and close check by having its class name added here.
INSTANTIATE_TEST_SUITE_P(Ancestor, SampleWindows,
                         ::testing::Values("TFrmSampleAncestor", "TFrmSampleListEX", "TFrmSampleListSingle", "TFrmSampleListRep",
                                           "TFrmSampleListMD", "TFrmSampleSheet", "TFrmSampleBillMD", "TFrmSampleBill",
                                           "TFrmSampleSheetRep", "TFrmSampleRows", "TFrmSampleSingle"));

// A handler that lets events run (a progress window, a dialog of its own) may meet a close of its
// window in them (the frame's button, the program's): the window closes once the handler is done,
// not under it.
TEST(AncestorWindow, AWindowClosedWhileItsHandlerRunsClosesWhenTheHandlerIsDone) {
    // The handler itself lets the close arrive and then goes on using the window. Three moments
    // are checked: inside the handler the window is alive and visible, right after it the window
    // is hidden but not yet deleted, and after the deferred deletes it is gone.
    WindowFixture fx;
    AncestorWindow& w = fx.open("TFrmSampleAncestor");
    const QPointer<AncestorWindow> window(&w);
    bool aliveInHandler = false, handlerDone = false;
    // Replaces the sample's own handler. It may capture by reference because Click() below returns
    // only after the handler has run, while the test's locals still live.
    w.Form().Controls[QStringLiteral("BtnROpen")].onClick = [&] {
        // A timer of zero fires in the next round of events, which is the processEvents below, so
        // the close comes from outside the handler's own calls yet while it is still running.
        QTimer::singleShot(0, window.data(), [window] {
            if (window) window->close();
        });
        QApplication::processEvents();
        // Had the close already asked for deletion, the window would go here, under the handler's
        // feet, and aliveInHandler would come out false.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInHandler = !window.isNull() && window->isVisible();
        if (window) window->Form().Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("still here"));
        handlerDone = true;
    };
    // Calls the window directly and not fx.click, which would run events after the press and so
    // blur what has happened by the time the handler returns.
    window->Click(QStringLiteral("BtnROpen"));
    EXPECT_TRUE(handlerDone);
    EXPECT_TRUE(aliveInHandler);
    // The close is carried out on return from the handler, but deletion is deferred, so the object
    // must still exist while it is no longer visible.
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(AncestorWindow, AddsARecordThroughTheInputPanelAndSavesIt) {
    WindowFixture fx;
    fx.open("TFrmSampleAncestor");
    fx.click("BtnInsert");
    EXPECT_TRUE(fx.button("BtnSave")->isEnabled());
    fx.typeEdit("edtBillNo", QStringLiteral("RK-77"));
    fx.typeEdit("edtCGComName", QStringLiteral("乙公司"));
    fx.typeEdit("edtJSDate", QStringLiteral("2024-03-10"));
    fx.click("BtnApply");
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // The month and the operator are not typed anywhere: 2024-03-10 has to give JSMonth 3, and the
    // operator is the name of the user the fixture starts with.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where BillNo='RK-77' and JSMonth=3 and OperaterID='系统管理员'")),
              1);
    // The demo record and the one just added.
    EXPECT_EQ(fx.grid("DBGrid1")->model()->rowCount(), 2);
    // the grid moves the record the edits show
    fx.grid("DBGrid1")->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(fx.edit("edtBillNo")->text(), fx.window->FormAs<TFrmSampleAncestor>().Bills.fieldByName(QStringLiteral("BillNo")).asString());
}

TEST(AncestorWindow, RefusedEditShowsItsWarningAndChangesNothing) {
    WindowFixture fx;
    // Sight is the only right given, as the rights start out as none. The log-in comes before
    // open, so the buttons are set up for this user from the start.
    core::TUserRights r;
    r.CanSee = true;
    fx.logInAs(QStringLiteral("lisi"), QStringLiteral("李四"), r);
    fx.open("TFrmSampleAncestor");
    EXPECT_FALSE(fx.button("BtnInsert")->isEnabled());
    EXPECT_FALSE(fx.button("BtnApply")->isEnabled());
    fx.typeEdit("edtStoreMan", QStringLiteral("改"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("警告：您没有编辑数据的权限！"));
    // The refusal must come before the dataset is put into edit. Otherwise a pending change would
    // be left for a later save or a question on close.
    EXPECT_EQ(fx.window->FormAs<TFrmSampleAncestor>().Bills.state(), dataset::DataSetState::Browse);
    EXPECT_EQ(fx.edit("edtStoreMan")->text(), QStringLiteral("李强"));  // shown as stored again
}

TEST(AncestorWindow, ListNavigatesAndDeletesAll) {
    WindowFixture fx;
    // A second record, so that first and last are different places and deleting all has more than
    // one row to remove.
    fx.server.exec(QStringLiteral("insert into SampleBill (PKID, ComID, ProjID, BillNo, IsAudi) values ('K2','01','01001G','RK-002',0)"));
    fx.open("TFrmSampleListEX");
    auto& form = fx.window->FormAs<TFrmSampleListEX>();
    fx.trigger("btnLast");
    EXPECT_EQ(form.Bills.fieldByName(QStringLiteral("BillNo")).asString(), QStringLiteral("RK-002"));
    fx.trigger("btnFirst");
    EXPECT_EQ(form.Bills.recNo(), 1);
    // Answers for message boxes are laid ready before the command that asks, because the box is
    // answered while the trigger is still running.
    fx.boxes.answers = {core::IDYES};
    fx.trigger("ToolBtnDelAll");
    fx.trigger("ToolBtnApply");
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill")), 0);
}

TEST(AncestorWindow, DirectoryQueriesAndPicksByDoubleClick) {
    WindowFixture fx;
    fx.server.exec(QStringLiteral("insert into SampleBill (PKID, ComID, ProjID, BillNo, IsAudi) values ('K2','01','01001G','RK-002',0)"));
    fx.open("TFrmSampleListSingle");
    EXPECT_TRUE(fx.window->Widget(QStringLiteral("pnlQuery"))->isVisible());
    // the enhanced grid with the list's print texts and the query menu
    auto* list = qobject_cast<TDBGridEhEx*>(fx.grid("DBGEHMaster"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->bbmc, QStringLiteral("示例单据目录一览表"));
    EXPECT_EQ(list->Left_Head_str, QStringLiteral("公司:示范建设集团有限公司"));
    EXPECT_NE(list->popupMenu(), nullptr);
    // Of the two records only RK-002 contains 002, so the query must leave one row, and that row
    // is then the one a pick returns.
    fx.typeEdit("EdtBHName", QStringLiteral("002"));
    fx.click("btnQryEx");
    EXPECT_EQ(fx.grid("DBGEHMaster")->model()->rowCount(), 1);
    EXPECT_EQ(fx.window->pickedValue(QStringLiteral("BillNo")).toString(), QStringLiteral("RK-002"));
    QPointer<AncestorWindow> w = fx.window;
    QTableView* g = fx.grid("DBGEHMaster");
    // The signal is emitted with the cell's index, without a real mouse, so the result does not
    // depend on where the row is painted.
    emit g->doubleClicked(g->model()->index(0, 0));
    // Two rounds of events, so that what is posted during the first is handled as well. The
    // deferred delete of the closed window follows separately.
    QApplication::processEvents();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());  // the pick closed the window with its result
}

TEST(AncestorWindow, ComboHistoryTypedInAQueryIsTheBoxsListInTheNextWindow) {
    WindowFixture fx;
    // The only record with this store man, so one row in the grid shows that the typed name really
    // was used as the filter.
    fx.server.exec(QStringLiteral(
        "insert into SampleBill (PKID, ComID, ProjID, BillNo, StoreMan, IsAudi) values ('K2','01','01001G','RK-002','钱七',0)"));
    fx.open("TFrmSampleListSingle");
    auto* man = qobject_cast<QComboBox*>(fx.window->Widget(QStringLiteral("cbStoreMan")));
    auto* order = qobject_cast<QComboBox*>(fx.window->Widget(QStringLiteral("cbOrder")));
    ASSERT_NE(man, nullptr);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(man->count(), 0);  // nothing stored yet
    // typed: a blank, the name through the input method, a blank
    man->lineEdit()->setFocus();
    QTest::keyClick(man->lineEdit(), Qt::Key_Space);
    // The text being composed is only a preview and is not part of the box's text. The commit that
    // follows replaces it, so qianqi must appear neither in the box nor in the history.
    QInputMethodEvent preedit(QStringLiteral("qianqi"), {});
    QApplication::sendEvent(man->lineEdit(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("钱七"));
    QApplication::sendEvent(man->lineEdit(), &commit);
    QTest::keyClick(man->lineEdit(), Qt::Key_Space);
    // The box keeps the blanks as typed, yet the query below finds the record and the history
    // holds the name without them: trimming happens on use, not in the box.
    EXPECT_EQ(man->currentText(), QStringLiteral(" 钱七 "));
    fx.click("btnQryEx");
    EXPECT_EQ(fx.grid("DBGEHMaster")->model()->rowCount(), 1);
    ASSERT_EQ(man->count(), 1);  // the text typed joins the list at once
    EXPECT_EQ(man->itemText(0), QStringLiteral("钱七"));
    fx.click("btnQryEx");  // the same text again is not added twice
    EXPECT_EQ(man->count(), 1);
    fx.window->close();
    QApplication::processEvents();
    // the settings file is read afresh: the list is there in a new window, its text empty
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmSampleListSingle"), QStringLiteral("cbStoreMan"), false),
              QStringList{QStringLiteral("钱七")});
    fx.open("TFrmSampleListSingle");
    // The widgets belong to the window, so both pointers are fetched again; the old ones point
    // into the closed window.
    man = qobject_cast<QComboBox*>(fx.window->Widget(QStringLiteral("cbStoreMan")));
    order = qobject_cast<QComboBox*>(fx.window->Widget(QStringLiteral("cbOrder")));
    ASSERT_EQ(man->count(), 1);
    EXPECT_EQ(man->itemText(0), QStringLiteral("钱七"));
    // Only the list is carried over. A text left in the box would filter the new window's first
    // query without the user having typed anything.
    EXPECT_EQ(man->currentText(), QString());
    // a box with a fixed list of choices (a tag) keeps it and keeps no history
    EXPECT_EQ(order->count(), 2);
    EXPECT_EQ(order->itemText(1), QStringLiteral("日期"));
    EXPECT_TRUE(core::ClientSettings().comboHistory(QStringLiteral("FrmSampleListSingle"), QStringLiteral("cbOrder"), false).isEmpty());
    // picking from the history runs the query with it
    man->setCurrentIndex(0);
    // setCurrentIndex changes the box as a program would and does not emit activated, the signal
    // of a choice made by the user, so that is emitted by hand.
    emit man->activated(0);
    fx.click("btnQryEx");
    EXPECT_EQ(fx.grid("DBGEHMaster")->model()->rowCount(), 1);
}

TEST(AncestorWindow, MasterDetailGridsSaveInOneCall) {
    WindowFixture fx;
    fx.open("TFrmSampleListMD");
    auto& form = fx.window->FormAs<TFrmSampleListMD>();
    // The three lines of the demo bill, there before anything is edited.
    EXPECT_EQ(fx.grid("DBGEHDetail")->model()->rowCount(), 3);
    fx.click("BtnEdit");
    EXPECT_TRUE(fx.window->Widget(QStringLiteral("pnlInput"))->isVisible());
    fx.typeEdit("edtStoreMan", QStringLiteral("赵六"));
    QAbstractItemModel* lines = fx.grid("DBGEHDetail")->model();
    // The column is looked up by field name in the model, so the test does not hang on the order
    // of the grid's columns.
    const int memo = qobject_cast<dataset::DataSetModel*>(lines)->columnOf(QStringLiteral("Memo"));
    ASSERT_TRUE(lines->setData(lines->index(0, memo), QStringLiteral("复检")));
    // Ends the edit of the line before Apply is pressed, so that the new Memo is not left in a
    // record still being edited.
    form.CdsDetail.checkBrowseMode();
    fx.click("BtnApply");
    // The header's and the line's change must travel in one save. Two calls could leave the one
    // stored and the other not.
    ASSERT_EQ(fx.saves.size(), 1u);
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where StoreMan='赵六'")), 1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where Memo='复检'")), 1);
}

TEST(AncestorWindow, ReportListPagesAndBlinks) {
    WindowFixture fx;
    fx.open("TFrmSampleListRep");
    // With the page size the window starts with, all three rows fit on the first page.
    EXPECT_EQ(qobject_cast<QLabel*>(fx.window->Widget(QStringLiteral("lblTotal")))->text(), QStringLiteral("已列出3条;共3条"));
    EXPECT_FALSE(fx.button("BtnInsert")->isVisible());
    EXPECT_EQ(qobject_cast<TDBGridEhEx*>(fx.grid("DBGEHMaster"))->footerRowCount(), 1);
    // The size is put both into the box and into the form's control set, because setText on the
    // widget does not signal the end of an edit. Three rows at two a page leave 3 - 2 = 1 for page
    // 2, while the total stays 3.
    fx.edit("EdtPageSize")->setText(QStringLiteral("2"));
    fx.window->Form().Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("2"));
    fx.click("BtnNextPage");
    EXPECT_EQ(fx.edit("EdtPage")->text(), QStringLiteral("2"));
    EXPECT_EQ(qobject_cast<QLabel*>(fx.window->Widget(QStringLiteral("lblTotal")))->text(), QStringLiteral("已列出1条;共3条"));
    // the shown query controls stand side by side: the hidden ones of the ancestors follow them and
    // leave no gaps; with their captions the year, month and page boxes fill the first row of this
    // window, and the count follows on the next
    auto* panel = qobject_cast<QGridLayout*>(fx.window->Widget(QStringLiteral("pnlQuery"))->layout());
    ASSERT_NE(panel, nullptr);
    // Gives the layout row of a widget. One that is not in this layout has index -1, for which
    // getItemPosition leaves the variables as they are; the row stays -1 and matches none of the
    // expected rows.
    auto rowOf = [&](const char* name) {
        int row = -1, column = -1, rows = 0, columns = 0;
        panel->getItemPosition(panel->indexOf(fx.window->Widget(QString::fromLatin1(name))), &row, &column, &rows, &columns);
        return row;
    };
    for (const auto& [name, row] : std::vector<std::pair<const char*, int>>{{"btnQryEx", 0},
                                                                            {"EdtYear", 0},
                                                                            {"EdtMonth", 0},
                                                                            {"ChkNy", 0},
                                                                            {"EdtPageSize", 0},
                                                                            {"EdtPage", 0},
                                                                            {"BtnPirPage", 0},
                                                                            {"BtnNextPage", 0},
                                                                            {"lblTotal", 1}})
        EXPECT_EQ(rowOf(name), row) << name;
    fx.click("btnHide");
    EXPECT_FALSE(fx.window->Widget(QStringLiteral("pnlQuery"))->isVisible());
    EXPECT_EQ(fx.button("btnHide")->text(), QStringLiteral("↑"));
}

// 刷新 or 查询 pressed while the window's own query waits for the server (the events its progress
// window lets run meanwhile) starts nothing inside that query; once it is done they query again.
TEST(AncestorWindow, RefreshAndQueryPressedDuringTheWindowsQueryStartNothingInsideIt) {
    struct Case {
        const char* cls;
        // Indented like the log: a name with two blanks before it ran inside the handler above it.
        QStringList refreshAfter;  // the handlers a press of 刷新 runs once the query is done
    };
    // In the list report a refresh runs its own handler alone; in the sheet report that handler
    // calls the query's, which therefore appears one level deeper.
    const Case cases[] = {
        {"TFrmSampleListRep", {QStringLiteral("BtnROpen")}},
        {"TFrmSampleSheetRep", {QStringLiteral("BtnROpen"), QStringLiteral("  btnQryEx")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        WindowFixture fx;
        AncestorWindow& w = fx.open(k.cls);
        ControlSet& c = w.Form().Controls;
        QStringList log;  // the handlers that ran, indented by those they ran inside
        int depth = 0;
        bool pressDuringIt = false;
        // Both handlers are wrapped so that each run is logged before the original does its work.
        // A press the window turns away never reaches the wrapper and so leaves no entry.
        for (const char* name : {"btnQryEx", "BtnROpen"}) {
            const QString n = QString::fromLatin1(name);
            const std::function<void()> original = c[n].onClick;
            c[n].onClick = [&, n, original] {
                // Two blanks for each level: at depth 0 the log gets btnQryEx, at depth 1 the same
                // name with two blanks before it.
                log << QString(depth * 2, QLatin1Char(' ')) + n;
                ++depth;
                if (pressDuringIt) {
                    // Cleared before the events run, so that only the outermost run presses the
                    // buttons. A handler started by those presses would otherwise press them
                    // again, and so on.
                    pressDuringIt = false;
                    QTimer::singleShot(0, &w, [&] {
                        fx.button("BtnROpen")->click();
                        fx.button("btnQryEx")->click();
                    });
                    QApplication::processEvents();  // the wait for the server's answer
                }
                original();
                --depth;
            };
        }
        pressDuringIt = true;
        fx.click("btnQryEx");
        // One entry means that both presses made during the query were dropped. They were not kept
        // for later either, as fx.click has run the events again by now.
        EXPECT_EQ(log, QStringList{QStringLiteral("btnQryEx")});
        EXPECT_EQ(depth, 0);
        log.clear();
        // The block must end with the query: the same two buttons, pressed one after the other,
        // now run their handlers in full.
        fx.click("BtnROpen");
        EXPECT_EQ(log, k.refreshAfter);
        log.clear();
        fx.click("btnQryEx");
        EXPECT_EQ(log, QStringList{QStringLiteral("btnQryEx")});
    }
}

TEST(SheetFormWindow, RowsTypedInTheSheetAreSavedFromItsToolBar) {
    WindowFixture fx;
    fx.open("TFrmSampleSheet");
    fx.typeLine("N_MaterialName", 4, QStringLiteral("碎石"));
    fx.typeLine("N_TheUnit", 4, QStringLiteral("立方米"));
    fx.typeLine("N_Total", 4, QStringLiteral("6"));
    // Typing alone marks the row as new; nothing has been sent yet. The save from the tool bar is
    // what brings it into the database.
    EXPECT_EQ(fx.binder().RowState(fx.binder().FieldRow + 4), kStateInsert);
    fx.sheetTool(QStringLiteral("保存"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where MaterialName='碎石'")), 1);
    fx.click("BtnInsert");  // "追加一行"
    EXPECT_EQ(fx.button("BtnInsert")->text(), QStringLiteral("追加一行"));
}

// Follows one bill through its whole life, each step building on the state the one before left:
// number, save, audit, two refusals, re-audit, delete. The steps cannot be reordered.
TEST(SheetFormWindow, BillIsNumberedSavedAuditedRefusedReAuditedAndDeleted) {
    WindowFixture fx;
    fx.open("TFrmSampleBill");
    auto& form = fx.window->FormAs<TFrmSampleBill>();
    qobject_cast<QCheckBox*>(fx.window->Widget(QStringLiteral("ChkBoxCopy")))->setChecked(false);
    fx.click("BtnInsert");
    // The number is filled in by the insert itself, before any cell is typed.
    EXPECT_EQ(fx.binder().GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.001"));
    fx.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司"));
    fx.typeLine("N_MaterialName", 1, QStringLiteral("螺纹钢"));
    fx.typeLine("N_TheUnit", 1, QStringLiteral("吨"));
    fx.typeLine("N_Total", 1, QStringLiteral("2"));
    fx.typeLine("N_Price", 1, QStringLiteral("4000"));
    fx.sheetTool(QStringLiteral("保存"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！"));
    // Read after the save, while the new bill is still the current record. The later counts use it
    // to tell this bill and its lines from the demo data.
    const QString key = form.Bills.fieldByName(QStringLiteral("PKID")).asString();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + key + QLatin1Char('\'')), 1);

    fx.click("btnAudi");
    fx.click("BtnApply");
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1")), 1);
    // refused while audited: the row delete of the tool bar
    fx.binder().CellEx().moveToCell(fx.binder().NameColumn(QStringLiteral("N_Memo")), fx.binder().FieldRow + 1);
    fx.sheetTool(QStringLiteral("删除行"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    // The user says yes and the delete is refused all the same: the confirmation does not override
    // the audit.
    fx.boxes.answers = {core::IDYES};
    fx.click("BtnDel");
    EXPECT_EQ(fx.lastText(), QStringLiteral("错误：数据已经审核,不允许删除!"));

    fx.boxes.answers = {core::IDYES};
    fx.click("BtnReAudi");
    fx.click("BtnApply");
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1")), 0);
    fx.boxes.answers = {core::IDYES};
    fx.click("BtnDel");
    // No Apply is pressed after this delete, so it must reach the database at once, and the
    // header's lines must go with it or they would be left without a bill.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where PKID='") + key + QLatin1Char('\'')), 0);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + key + QLatin1Char('\'')), 0);
}

TEST(SheetFormWindow, BillShowsOneCancelButton) {
    WindowFixture fx;
    fx.open("TFrmSampleBill");
    QStringList cancels;
    // Looks through all push buttons below the window, whichever part made them, and records name
    // and caption together, so a failure shows which extra button is visible.
    for (QPushButton* b : fx.window->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().startsWith(QStringLiteral("取消"))) cancels << b->objectName() + QLatin1Char('=') + b->text();
    EXPECT_EQ(cancels, QStringList{QStringLiteral("BtnRoll=取消(&R)")});
}

TEST(SheetFormWindow, BillWithUnsavedLinesAsksOnClose) {
    WindowFixture fx;
    fx.open("TFrmSampleBill");
    fx.typeLine("N_Memo", 1, QStringLiteral("复检"));
    // Cancel must stop the close: close() returns false, and the window stays with its unsaved
    // line, ready for the second try.
    fx.boxes.answers = {core::IDCANCEL};
    EXPECT_FALSE(fx.window->close());
    EXPECT_TRUE(fx.window->isVisible());
    QPointer<AncestorWindow> w = fx.window;
    fx.boxes.answers = {core::IDYES};
    EXPECT_TRUE(w->close());  // saved, then closed
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where Memo='复检'")), 1);
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST(SheetFormWindow, BillHeaderAuditCellOfTheMasterDetailWindow) {
    WindowFixture fx;
    // Another user than the one the fixture starts with, so that the name in the audit cell can
    // only come from this log-in.
    fx.logInAs(QStringLiteral("wangwu"), QStringLiteral("王五"), AncestorFixture::allRights(3));
    fx.open("TFrmSampleBillMD");
    fx.click("btnAudi");
    EXPECT_EQ(fx.binder().GetNamedCellText(QStringLiteral("M_Audi_1")), QStringLiteral("王五"));
    fx.click("BtnApply");
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1 and AudiFlag=1")), 1);
}

TEST(SheetFormWindow, ReportShowsRowsReadOnlyAndPages) {
    WindowFixture fx;
    fx.open("TFrmSampleSheetRep");
    EXPECT_EQ(fx.binder().RowState(fx.binder().FieldRow + 1), kStateReadOnly);
    // The action keeps its name, but in a report, whose rows are read only, it is shown as the
    // search.
    EXPECT_EQ(fx.window->Action(QStringLiteral("TlbtnDelRow"))->text(), QStringLiteral("查找"));
    // As in the list report, box and control set both get the size: three rows at two a page leave
    // one record on page 2.
    fx.edit("EdtPageSize")->setText(QStringLiteral("2"));
    fx.window->Form().Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("2"));
    fx.click("BtnNextPage");
    EXPECT_EQ(fx.window->FormAs<TFrmSampleSheetRep>().CdsMaster.recordCount(), 1);
    EXPECT_EQ(fx.edit("EdtPage")->text(), QStringLiteral("2"));
}

TEST(SheetFormWindow, RowEntryAuditsEveryRow) {
    WindowFixture fx;
    fx.open("TFrmSampleRows");
    fx.click("btnAudi");
    // The third line is the last one stored, so a mark there shows that the audit went past the
    // current row. The cell is checked before the save and the database after it.
    EXPECT_EQ(fx.binder().GetColumnCellText(QStringLiteral("N_IsAudi"), fx.binder().FieldRow + 3), QStringLiteral("1"));
    fx.sheetTool(QStringLiteral("保存"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=1")), 3);
}

TEST(SheetFormWindow, SingleRecordIsTypedAndSaved) {
    WindowFixture fx;
    fx.open("TFrmSampleSingle");
    fx.click("BtnInsert");
    // The whole record is typed into named header cells; this window has no step for lines.
    fx.typeHeader("M_BillNo", QStringLiteral("RK-300"));
    fx.typeHeader("M_CGComName", QStringLiteral("丙公司"));
    fx.typeHeader("M_JSDate", QStringLiteral("2024-03-05"));
    fx.click("BtnApply");
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where BillNo='RK-300'")), 1);
}

TEST(AncestorWindow, ReportListAsATabIsMaximisedWhenActivated) {
    WindowFixture fx;
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    // Created without fx.open, which would show it as a window of its own: here it has to be
    // handed to the area first and be shown through its sub window.
    fx.window = qobject_cast<AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmSampleListRep")));
    ASSERT_NE(fx.window, nullptr);
    fx.window->Form().MdiChild = true;
    QMdiSubWindow* sub = area.addSubWindow(fx.window);
    // A small size to begin with, so that being maximised can only be the result of the
    // activation.
    sub->resize(300, 200);
    sub->show();
    QApplication::processEvents();
    area.setActiveSubWindow(sub);
    QApplication::processEvents();
    ASSERT_TRUE(fx.window->isActiveWindow());
    EXPECT_TRUE(sub->isMaximized());
    // A plain list does not ask for it.
    EXPECT_FALSE(TFrmAncestor(fx.env).MaximiseOnActivate());
    // Takes the window back out of the area. The area is declared after the fixture and so is
    // destroyed first; the window is no longer its child then and is left for the fixture to
    // delete.
    area.removeSubWindow(fx.window);
}

TEST(SheetFormWindow, BillWindowKeepsToTheForegroundUntilItIsThere) {
    {
        // In a block of its own, so that this fixture and its window are gone before the second
        // one opens.
        WindowFixture fx;
        fx.open("TFrmSampleBill");
        auto* timer = fx.window->findChild<QTimer*>(QStringLiteral("tmrForegroundWindow"));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        fx.window->activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(fx.window->isActiveWindow());
        QMetaObject::invokeMethod(timer, "timeout");  // its next tick, now: the window is there, the timer stops
        EXPECT_FALSE(timer->isActive());
    }
    WindowFixture fx;
    fx.open("TFrmSampleSheet");
    EXPECT_EQ(fx.window->findChild<QTimer*>(QStringLiteral("tmrForegroundWindow")), nullptr);
}

TEST(SheetFormWindow, TemplateButtonListsTheWindowsDatasetsAndReopensTheTemplateForEditing) {
    WindowFixture fx;
    fx.open("TFrmSampleBill");
    fx.sheetTool(QStringLiteral("模板"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("注意:修改模板请打开空白模板表单（右侧打开按钮）,修改好后保存，需重新打开模块启用!"));
    TemplatePanel* panel = fx.sheetWindow().SheetPart()->Panel();
    ASSERT_TRUE(panel->isVisible());
    auto* tables = panel->findChild<QComboBox*>(QStringLiteral("cbbTableName"));
    ASSERT_NE(tables, nullptr);
    // the bills and their lines, unnamed, by their place
    ASSERT_EQ(tables->count(), 2);
    // The second entry is the bill's lines, so the field list must now offer a field that belongs
    // to a line.
    tables->setCurrentIndex(1);
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("lstFieldname"));
    EXPECT_FALSE(list->findItems(QStringLiteral("MaterialName"), Qt::MatchExactly).isEmpty());

    TemplateEditor& editor = fx.binder().Editor();
    editor.DesignerProgram = [] { return QString(); };
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("TlbtnLoadCell")), Qt::LeftButton);
    EXPECT_TRUE(editor.ChkBMB());
    EXPECT_TRUE(fx.binder().CellEx().designMode());
    EXPECT_TRUE(fx.sheetWindow().SheetPart()->Action(QStringLiteral("左对齐"))->isVisible());
    // no row states while the template is edited
    const int row = fx.binder().FieldRow + 1;
    fx.binder().MarkRowChanged(row);
    EXPECT_EQ(fx.binder().RowState(row), QString());
}

namespace {

// A command the user has no right for: its button or menu item is disabled, or its click says
// "没有操作权限"; never a click that does nothing (or, worse, does it).
struct RefusedCase {
    const char* name;
    core::TUserRights rights;
    // Names of push buttons and of actions mixed; the test finds out which each one is.
    std::vector<const char*> controls;
};

core::TUserRights noAuditRights() {
    core::TUserRights r = AncestorFixture::allRights(2);
    // Everything else stays granted, so a refusal in this case can only come from the two missing
    // audit rights.
    r.CanAudit = r.CanReAudit = false;
    return r;
}

}  // namespace

TEST(SheetFormWindow, CommandsWithoutTheirRightAreDisabledOrSaySo) {
    const RefusedCase cases[] = {
        // an auditor's levels without the audit rights
        {"no audit right", noAuditRights(), {"btnAudi", "NAudi1", "NAudi2", "BtnReAudi", "NRAudi1", "NRAudi2"}},
        // a user just added: no right at all
        {"new user", core::TUserRights{}, {"BtnDel", "mnuDel", "BtnReAudi", "NRAudi1", "btnAudi", "NAudi1", "BtnApply"}},
    };
    for (const RefusedCase& k : cases) {
        // Every control gets a fresh fixture, so one command's effect or message cannot hide or
        // cause another's.
        for (const char* control : k.controls) {
            SCOPED_TRACE(std::string(k.name) + " " + control);
            WindowFixture fx;
            core::TUserRights rights = k.rights;
            // Both cases get the same two audit levels, which the new user's empty rights would
            // not bring along. That way the items of both levels are tested against the rights
            // alone.
            rights.MulAudi = 2;
            fx.logInAs(QStringLiteral("wangwu"), QStringLiteral("王五"), rights);
            fx.open("TFrmSampleBill");
            const int bills = fx.count(QStringLiteral("select count(*) from SampleBill"));
            // The starting point for the last check: with no audited bill now, a single one
            // afterwards means the command went through.
            ASSERT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1")), 0);
            fx.boxes.shown.clear();
            bool clicked = false;
            // A button can be pressed, be shown disabled, or be hidden. Pressed, it must give the
            // message; disabled, it must look so; hidden, it offers nothing to press. In all three
            // cases the database is compared at the end.
            if (QPushButton* b = fx.button(control)) {
                if (b->isVisible() && b->isEnabled()) {
                    b->click();
                    clicked = true;
                } else if (b->isVisible()) {
                    // a disabled button looks it: its caption in the greyed colour of the style
                    const QPalette shown = b->palette();
                    EXPECT_EQ(shown.color(QPalette::Disabled, QPalette::ButtonText),
                              QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
                    // A style whose disabled and active colours were the same would satisfy the
                    // line above without the user seeing any difference.
                    EXPECT_NE(shown.color(QPalette::Disabled, QPalette::ButtonText), shown.color(QPalette::Active, QPalette::ButtonText));
                }
            } else {
                QAction* a = fx.window->Action(QString::fromLatin1(control));
                ASSERT_NE(a, nullptr);
                if (a->isEnabled()) {
                    a->trigger();
                    clicked = true;
                }
            }
            QApplication::processEvents();
            if (clicked) {
                QStringList said;
                for (const auto& b : fx.boxes.shown) said << b.text;
                // Exactly one message and nothing else: a question before the refusal, or a second
                // box after it, fails as well.
                EXPECT_EQ(said, QStringList{QStringLiteral("系统提示:没有操作权限！")});
            }
            EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill")), bills);
            EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1")), 0);
        }
    }
}

// 审核 stores the audit at once (header and lines) and says the bill was saved; the window then
// closes without a question.
TEST(SheetFormWindow, BillAuditIsStoredAtOnceAndClosingAsksNothing) {
    WindowFixture fx;
    fx.open("TFrmSampleBill");
    auto& form = fx.window->FormAs<TFrmSampleBill>();
    const QString key = form.Bills.fieldByName(QStringLiteral("PKID")).asString();
    ASSERT_FALSE(key.isEmpty());
    const QString bill = QStringLiteral(" from SampleBill where PKID='") + key + QLatin1Char('\'');
    ASSERT_EQ(fx.count(QStringLiteral("select count(*)") + bill + QStringLiteral(" and IsAudi=1")), 0);
    fx.boxes.shown.clear();
    fx.click("btnAudi");
    QStringList said;
    for (const auto& b : fx.boxes.shown) said << b.text;
    EXPECT_EQ(said, QStringList{QStringLiteral("审核成功！")});
    // Counted straight after the one press, with no Apply in between. The three lines of the demo
    // bill are counted next, since header and lines must change together.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*)") + bill + QStringLiteral(" and IsAudi=1")), 1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=1 and MasterID='") + key + QLatin1Char('\'')), 3);
    // the audited lines take no typing
    sheet::TCellGA& ga = fx.binder().CellEx();
    const int total = fx.binder().NameColumn(QStringLiteral("N_Total")), line = fx.binder().FieldRow + 1;
    EXPECT_FALSE(ga.canEdit(total, line));
    // re-audited: the window says so, and the lines take typing again
    fx.boxes.shown.clear();
    fx.boxes.answers = {core::IDYES};
    fx.click("BtnReAudi");
    said.clear();
    for (const auto& b : fx.boxes.shown) said << b.text;
    // The outer parentheses are needed: the preprocessor does not see braces as grouping and would
    // split the macro's arguments at the comma in the list.
    EXPECT_EQ(said, (QStringList{QStringLiteral("确定要反审该记录吗？该操作会被记录到操作日志中！"), QStringLiteral("反审成功！")}));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*)") + bill + QStringLiteral(" and IsAudi=0")), 1);
    EXPECT_TRUE(ga.canEdit(total, line));
    fx.boxes.shown.clear();
    QPointer<AncestorWindow> w = fx.window;
    EXPECT_TRUE(w->close());
    // With audit and re-audit both stored already, nothing is pending, and the close has no reason
    // to ask.
    EXPECT_EQ(fx.boxes.shown.size(), 0u);
}

// Every query box of the report and row ancestors carries its caption: shown, each box has a label
// beside it that names it (the label's buddy is the box), and the year-and-month tick box says
// what it switches on.
TEST(AncestorWindow, ReportQueryBoxesStandWithTheirCaptions) {
    // From the name of a box to the caption it must carry. This is the fullest set, and the one
    // for the row window is cut down from it.
    const std::map<QString, QString> cellReport = {{QStringLiteral("edtProjName"), QStringLiteral("项目名称")},
                                                   {QStringLiteral("edtProjID"), QStringLiteral("项目编号")},
                                                   {QStringLiteral("edtCGComName"), QStringLiteral("往来单位")},
                                                   {QStringLiteral("EdtCGComID"), QStringLiteral("往来单位编号")},
                                                   {QStringLiteral("EdtMaterialName"), QStringLiteral("名称/编号")},
                                                   {QStringLiteral("EdtType"), QStringLiteral("规格型号")},
                                                   {QStringLiteral("EdtYear"), QStringLiteral("年份")},
                                                   {QStringLiteral("EdtMonth"), QStringLiteral("月份")},
                                                   {QStringLiteral("medtEnd"), QStringLiteral("到")},
                                                   {QStringLiteral("EdtComID"), QStringLiteral("公司编号")},
                                                   {QStringLiteral("EdtComName"), QStringLiteral("公司名称")},
                                                   {QStringLiteral("EdtSubID"), QStringLiteral("分部分项编号")},
                                                   {QStringLiteral("EdtSubName"), QStringLiteral("分部分项")},
                                                   {QStringLiteral("edtKF"), QStringLiteral("库房")}};
    // A copy with the six boxes taken out that only the report has: 14 - 6 = 8 remain. A caption
    // changed above changes for both windows.
    std::map<QString, QString> rows = cellReport;
    for (const char* reportOnly : {"EdtCGComID", "EdtComID", "EdtComName", "EdtSubID", "EdtSubName", "edtKF"})
        rows.erase(QString::fromLatin1(reportOnly));
    const std::map<QString, QString> listReport = {{QStringLiteral("EdtYear"), QStringLiteral("年份")},
                                                   {QStringLiteral("EdtMonth"), QStringLiteral("月份")},
                                                   {QStringLiteral("edtDeptID"), QStringLiteral("部门编号")},
                                                   {QStringLiteral("edtDeptName"), QStringLiteral("部门名称")},
                                                   {QStringLiteral("EdtComID"), QStringLiteral("公司编号")},
                                                   {QStringLiteral("EdtComName"), QStringLiteral("公司名称")},
                                                   {QStringLiteral("EdtCGComID"), QStringLiteral("往来单位编号")},
                                                   {QStringLiteral("EdtBHName"), QStringLiteral("编号名称")}};
    struct Case {
        const char* cls;
        // A reference, not a copy: the maps are locals of the test and outlive the loop over the
        // cases.
        const std::map<QString, QString>& boxes;
        // The name differs between the ancestors in the case of its last letter, so it is given
        // for each one.
        const char* yearMonthTick;
    };
    for (const Case& k : {Case{"TFrmSampleSheetRep", cellReport, "ChkNY"}, Case{"TFrmSampleRows", rows, "ChkNY"},
                          Case{"TFrmSampleListRep", listReport, "ChkNy"}}) {
        SCOPED_TRACE(k.cls);
        WindowFixture fx;
        AncestorWindow& w = fx.open(k.cls);
        w.resize(1280, 800);
        // what a descendant shows: every box of the ancestor
        ControlSet& c = w.Form().Controls;
        // Visibility is set in the form's control set, and Sync then carries it to the widgets.
        // The panel comes into it too, as a box inside a hidden panel would not be visible.
        c.setVisible(QStringLiteral("pnlQuery"), true);
        for (const auto& [name, caption] : k.boxes) c.setVisible(name, true);
        c.setVisible(QString::fromLatin1(k.yearMonthTick), true);
        w.Sync();
        QApplication::processEvents();
        QWidget* panel = w.Widget(QStringLiteral("pnlQuery"));
        ASSERT_NE(panel, nullptr);
        // Gathers the visible labels whose buddy is one of the expected boxes. Comparing whole
        // maps then catches a missing caption and a wrong one alike; labels of other boxes are
        // passed over.
        std::map<QString, QString> shown;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->buddy() && k.boxes.count(label->buddy()->objectName()))
                shown[label->buddy()->objectName()] = label->text();
        EXPECT_EQ(shown, k.boxes);
        auto* tick = qobject_cast<QCheckBox*>(w.Widget(QString::fromLatin1(k.yearMonthTick)));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->text(), QStringLiteral("年月"));
        // the first date is named by the tick box before it
        if (k.boxes.count(QStringLiteral("medtEnd"))) {
            // The list report has no medtEnd and skips this part. The tick box stands in for a
            // label here, so the first date's caption is looked for in its accessible name.
            c.setVisible(QStringLiteral("chk3"), true);
            c.setVisible(QStringLiteral("medtBegin"), true);
            w.Sync();
            EXPECT_EQ(w.Widget(QStringLiteral("medtBegin"))->accessibleName(), QStringLiteral("日期从"));
        }
    }
}
