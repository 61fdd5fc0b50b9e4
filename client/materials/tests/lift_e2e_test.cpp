// The lift windows against the real stand-in server, opened from their actions in a logged-in
// client: the plan's query, month tree and save; the monthly performance prepared on every query
// without doubling; a maintenance record picking its contract (three lifts), saved, given three
// workers with a third each; a report picking a contract without rows; an installation settlement
// filled from its contract, saved with every line, deleted softly after the question, listed again
// and no longer saved.
// VELTRANE_SHOT_DIR names a folder for pictures of the windows (tools/screenshot-materials.sh).
#include "lift_rows.h"
#include "materials_e2e_support.h"
#include "sheet_typing.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/picks/staff_persons.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// Each test gets a fixture and so a client of its own. A test queues what it wants done to a
// window, then runs the action that shows it. Window checks run inside that queue entry, and
// database counts follow once the window is closed.
class LiftE2E : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs on a client that failed to log in.
    // The two ids name the bill a window opens on. The settlement test sets SubcontractID itself,
    // and clearing both keeps such a choice out of the next test.
    void SetUp() override {
        ASSERT_TRUE(c.loggedIn);
        core::GVar().LabourBillID.clear();
        core::GVar().SubcontractID.clear();
    }
    // The contract pick lives as long as the program; each test's client has a session of its own.
    void TearDown() override {
        // Tests that never open the pick have nothing to free, hence the question first.
        if (c.env.context.PickWindows().Exists(QStringLiteral("TfrmPickContract")))
            c.env.context.PickWindows().Free(QStringLiteral("TfrmPickContract"));
    }
    // Opens the action's window; `inspect` drives it.
    template <typename W>
    void open(const char* action, const std::function<void(framework::AncestorWindow&, W&, SheetTyping&)>& inspect) {
        // The handler has to be queued before c.run, which brings up the window it is meant for.
        // An ASSERT inside returns from the lambda only, so the test carries on after open(). That
        // is why callers check their results, such as an empty MachID, once more outside.
        c.modal.push_back([&](QWidget* w) {
            auto* window = qobject_cast<framework::AncestorWindow*>(w);
            ASSERT_NE(window, nullptr) << action;
            W* form = dynamic_cast<W*>(&window->Form());
            ASSERT_NE(form, nullptr) << action;
            SheetTyping typing;
            typing.form = form;
            typing.boxes = &c.boxes;
            inspect(*window, *form, typing);
        });
        c.run(action);
    }
    // The next contract pick chooses the contract of that name.
    void pickContract(const QString& name) {
        // Call this before the click that opens the pick. The click does not return while the
        // modal dialog is up, but the dialog's event loop still serves this timer, which then
        // finds the dialog and answers it.
        auto* poll = new QTimer;
        poll->setInterval(20);
        // The counter is shared because the lambda outlives this function, and a lambda that is
        // not mutable can still change what the pointer refers to.
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, name, tries] {
            auto* pick = dynamic_cast<framework::TfrmPickContract*>(QApplication::activeModalWidget());
            // The 251st tick is the last one, about 5 seconds at 20 ms each.
            const bool last = ++*tries > 250;
            // While no contract pick is the active window the list stays empty, which counts as
            // not found yet. Column 1 holds the name, and the search goes down into child items
            // too.
            auto found = pick ? pick->DBGrid1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 1) : QList<QTreeWidgetItem*>();
            if (found.isEmpty() && !last) return;
            // The timer stops before any button is clicked, so no further tick can answer a second
            // time. It is deleted later because this code runs inside its own timeout signal.
            poll->stop();
            poll->deleteLater();
            if (found.isEmpty()) {
                ADD_FAILURE() << "no contract " << name.toStdString() << (pick ? " in the pick" : ": no pick shown");
                // Without the cancel the modal dialog would stay up and the click that opened it
                // would never return.
                if (pick) pick->CancelBtn->click();
                return;
            }
            pick->DBGrid1->setCurrentItem(found.first());
            pick->OKBtn->click();
        });
        poll->start();
    }
    // A click on the master cell's button, as the user does.
    static void clickCell(framework::AncestorWindow& w, framework::TFrmAncestorExCell& form, const char* name) {
        // The button's signal is emitted directly, after the current cell has been moved there, so
        // a handler finds the clicked cell and the current cell to be the same. An unknown cell
        // name fails and leaves without a click.
        int col = 0, row = 0;
        ASSERT_TRUE(form.Sheet().LocateName(QString::fromLatin1(name), &col, &row)) << name;
        sheet::TCellGA& ga = form.Sheet().CellEx();
        ga.moveToCell(col, row);
        w.Run([&] { emit ga.OnButtonCellClicked(col, row); });
        settle();
    }
    int count(const char* sql) { return c.count(QString::fromUtf8(sql)); }
    // A picture of the window into VELTRANE_SHOT_DIR when it is set (tools/screenshot-materials.sh).
    static void shot(QWidget& w, const char* file) {
        // An unset variable and an empty one both end here. The folder has to exist beforehand,
        // since saving a picture creates none.
        const QByteArray shots = qgetenv("VELTRANE_SHOT_DIR");
        if (shots.isEmpty()) return;
        w.show();
        settle();
        w.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QString::fromLatin1(file)));
    }
    Client c;
};

TEST_F(LiftE2E, ThePlanQueriesAMonthFollowsTheTreeAndSavesARow) {
    open<TFrmARAPPlan>("actDTWBJH", [&](framework::AncestorWindow& w, TFrmARAPPlan& form, SheetTyping& t) {
        form.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
        form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("12"));
        w.Run([&] { form.btnQryExClick(); });
        EXPECT_EQ(form.CdsMaster.recordCount(), 2);
        EXPECT_EQ(form.LateRowCount(), 1);
        shot(w, "materials-lift-plan.png");
        auto* tree = w.findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2);  // the demo plans' November and December 2026
        // Item 0 is November. No query button is clicked after this, so the new month in the box
        // and the new rows come from the tree click alone.
        emit tree->itemClicked(tree->topLevelItem(0), 0);
        settle();
        EXPECT_EQ(form.Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("11"));
        EXPECT_EQ(form.CdsMaster.recordCount(), 2);
        EXPECT_EQ(form.LateRowCount(), 0);
        // a visit of an empty month
        form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
        w.Run([&] { form.btnQryExClick(); });
        // The visit is dated in November while the boxes say May. The count after the window
        // closes looks for PlanMonth=5, so it passes only if the row's month comes from the header
        // and not from its date.
        t.type("N_PlanDate", 1, QStringLiteral("2026-11-20"));
        t.type("N_zxUserName", 1, QStringLiteral("周维保;"));
        t.type("N_CGComID", 1, QStringLiteral("GYS003"));
        t.type("N_CGComName", 1, QStringLiteral("北京城建混凝土有限公司"));
        t.type("N_ContractNO", 1, QStringLiteral("DTWB-2024-001"));
        EXPECT_EQ(t.save(), QStringLiteral("保存成功！"));
    });
    EXPECT_EQ(count("select count(*) from plan005 where PlanYear=2026 and PlanMonth=5 and OperaterID='系统管理员'"), 1);
}

TEST_F(LiftE2E, ThePerformanceQueryPreparesTheMonthWithoutDoubling) {
    open<TFrmARAPPlanEx>("actWBHRJX", [&](framework::AncestorWindow& w, TFrmARAPPlanEx& form, SheetTyping&) {
        EXPECT_TRUE(form.PerformanceMode());
        // The second pass repeats the same query. Rows added again instead of replaced would make
        // both counts 4 on that pass.
        for (int run = 0; run < 2; ++run) {
            form.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
            form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("12"));
            w.Run([&] { form.btnQryExClick(); });
            EXPECT_EQ(form.CdsMaster.recordCount(), 2);
            EXPECT_EQ(count("select count(*) from HR001 where JSYear=2026 and JSMonth=12"), 2);
        }
    });
    EXPECT_EQ(count("select count(*) from HR001 where JSYear=2026 and JSMonth=12 and UserID='YGW01' and JXScore=0.6"), 1);
}

TEST_F(LiftE2E, AMaintenanceRecordTakesItsContractsLiftsAndThreeWorkers) {
    // Declared outside so that the counts can use it after the window is closed. It stays empty if
    // the lambda stops early, which the ASSERT below catches.
    QString mach;
    open<TFrmWBInfoSingle>("actDTYDWB", [&](framework::AncestorWindow& w, TFrmWBInfoSingle& form, SheetTyping& t) {
        w.Run([&] { form.BtnInsertClick(); });
        // the workers' cell of an unsaved record opens nothing
        clickCell(w, form, "M_WBUserName");
        pickContract(QStringLiteral("客梯维保合同"));
        clickCell(w, form, "M_ContractNO");
        EXPECT_EQ(t.cell("M_ContractID"), QStringLiteral("HT34-10"));
        // These rows are still only in the sheet, marked for insertion. The WB0031 count at the
        // end proves that the save wrote them.
        EXPECT_EQ(rowsInState(form.Sheet(), framework::kStateInsert, QStringLiteral("N_sName")), 3);
        t.header("M_ZYDate", QStringLiteral("2026-12-10"));
        ASSERT_EQ(t.save(), kSaved);
        // The id is read after the save, when the record has been stored under it.
        mach = form.MDSTInfo.fieldByName(QStringLiteral("MachID")).asString();
        // the workers: three ticked, saved without shares
        c.modal.push_back([&](QWidget* dialog) {
            // This handler is queued while the record window is still open and serves the dialog
            // opened from it by the next cell click.
            auto* window = qobject_cast<framework::StaffPersonWindow*>(dialog);
            ASSERT_NE(window, nullptr);
            auto& persons = window->FormAs<TFrmWBPersonSet>();
            // Row 0 is the root for the whole staff, so the search starts at 1. Column 0 holds the
            // worker's id.
            for (const char* clerk : {"YGW01", "YGW02", "YGW03"})
                for (int r = 1; r < persons.TreeData.rowsShown(); ++r)
                    if (persons.TreeData.textAt(r, 0) == QString::fromLatin1(clerk)) window->Run([&] { persons.dxTreeListRoleClick(r); });
            window->Click(QStringLiteral("btnOK"));
        });
        clickCell(w, form, "M_WBUserName");
        EXPECT_EQ(t.cell("M_WBUserName"), QStringLiteral("周维保;吴维保;郑维保;"));
        EXPECT_EQ(t.cell("M_WBUserID"), QStringLiteral("YGW01;YGW02;YGW03;"));
        shot(w, "materials-lift-record.png");
        // The dialog's OK has already written the WbPerson rows. This second save is what brings
        // the list of worker ids into the WB003 record.
        EXPECT_EQ(t.save(), kSaved);
    });
    ASSERT_FALSE(mach.isEmpty());
    const std::string m = mach.toStdString();
    EXPECT_EQ(count(("select count(*) from WB0031 where MachID='" + m + "' and ContractID='HT34-10'").c_str()), 3);
    // A third cannot be stored exactly, hence the tolerance: 0.3333 is off by about 0.00003 and
    // passes.
    EXPECT_EQ(count(("select count(*) from WbPerson where BillMachID='" + m + "' and abs(DisCount-1.0/3)<0.0001").c_str()), 3);
    EXPECT_EQ(count(("select count(*) from WB003 where MachID='" + m + "' and WBUserID='YGW01;YGW02;YGW03;'").c_str()), 1);
}

TEST_F(LiftE2E, AReportPicksAContractWithoutRows) {
    open<TFrmWBInfoSingle>("actDTWBZY", [&](framework::AncestorWindow& w, TFrmWBInfoSingle& form, SheetTyping& t) {
        w.Run([&] { form.BtnInsertClick(); });
        pickContract(QStringLiteral("客梯维保合同"));
        clickCell(w, form, "M_ContractNO");
        EXPECT_EQ(t.cell("M_ContractID"), QStringLiteral("HT34-10"));
        // The window class and the contract are those of the record test, which gets three rows.
        // Only the action differs, and with it whether the contract's lifts are added.
        EXPECT_EQ(rowsInState(form.Sheet(), framework::kStateInsert, QStringLiteral("N_sName")), 0);
    });
}

TEST_F(LiftE2E, ASettlementFilledFromItsContractIsSavedThenDeletedSoftly) {
    QString mach;
    core::GVar().ContractTypeFilter = QStringLiteral("电梯维保合同");  // as a maintenance action left it
    open<TFrmProjGCFBHT>("actDTFYZJD", [&](framework::AncestorWindow& w, TFrmProjGCFBHT& form, SheetTyping& t) {
        // the pick offers installation contracts while the window is open
        EXPECT_EQ(core::GVar().ContractTypeFilter, QStringLiteral("电梯安装合同"));
        w.Run([&] { form.BtnInsertClick(); });
        pickContract(QStringLiteral("示范大厦电梯安装合同"));
        clickCell(w, form, "M_ContractNO");
        EXPECT_EQ(t.cell("M_ContractID"), QStringLiteral("HT155-AZ"));
        // The contract has two earlier live settlements, 100 and 250, which give the amount 350
        // and the count 2. The new bill is not among them.
        EXPECT_EQ(t.cell("M_SYJE"), QStringLiteral("350"));
        EXPECT_EQ(t.cell("M_FKCS"), QStringLiteral("2"));
        t.header("M_JSType", QStringLiteral("安装费"));
        shot(w, "materials-lift-settlement.png");
        ASSERT_EQ(t.save(), kSaved);
        mach = form.dsMT.fieldByName(QStringLiteral("MachID")).asString();
        // Emptied so that front() below is the deletion question and not a message of the save.
        c.boxes.shown.clear();
        w.Run([&] { form.TlbtnDelClick(); });
        ASSERT_FALSE(c.boxes.shown.empty());
        EXPECT_EQ(c.boxes.shown.front().text, QStringLiteral("确定要删除选中的数据吗？"));
    });
    ASSERT_FALSE(mach.isEmpty());
    // The window replaces the filter only while it is open. Closing it brings back the value set
    // at the start of the test.
    EXPECT_EQ(core::GVar().ContractTypeFilter, QStringLiteral("电梯维保合同"));
    const std::string m = mach.toStdString();
    EXPECT_EQ(count(("select count(*) from oper108 where MachID='" + m + "' and isdelete=1").c_str()), 1);
    EXPECT_EQ(count(("select count(*) from oper1081 where MachID='" + m + "' and isdelete=1").c_str()), 2);
    // listed again, no longer saved
    core::GVar().SubcontractID = mach;
    open<TFrmProjGCFBHT>("actDTFYZJD", [&](framework::AncestorWindow&, TFrmProjGCFBHT& form, SheetTyping& t) {
        // The window opens on the bill named in SubcontractID, although that bill is flagged as
        // deleted.
        EXPECT_EQ(form.dsMT.fieldByName(QStringLiteral("MachID")).asString(), mach);
        EXPECT_TRUE(form.Deleted());
        EXPECT_EQ(t.save(), QStringLiteral("单据已删除，不能保存！"));
    });
}

}  // namespace
