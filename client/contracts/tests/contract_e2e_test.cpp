// The contract windows against the real stand-in server: the client core logged in as Admin in
// project 01001G, every window opened from its action. The main road of a subcontract (insert,
// counterparty, lines and terms, save, reopen, edit, audit, re-audit, a failed save), the list
// opening the pending contract, a purchase contract with its plan update, a single sheet, executors
// and the execution view of each contract type.

#include "common/contract_common.h"
#include "contract_forms.h"
#include "list/contract_list.h"
#include "person/contract_person.h"
#include "server_process.h"
#include "sheet/contract_sheet.h"
#include "single/contract_single.h"
#include "stock/contract_stock.h"
#include "exec/contract_exec.h"
#include "change/contract_change.h"
#include "records/contract_records.h"
#include "veltrane/core/helpers/reconcile.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/template_file.h"
#include "binder_support.h"
#include "contract_e2e_support.h"
#include "logged_in_client.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

namespace {

// The contract list shown as the user opens it (the caller deletes it).
ContractListWindow* showContractList() {
    // CreateWindowOfClass goes by the class name, and the cast gives null when the result is not a
    // ContractListWindow, so callers assert on the pointer before they use it.
    auto* list = qobject_cast<ContractListWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmContractInfoList")));
    if (!list) return nullptr;
    // With delete-on-close off, closing the list does not free it, so the caller's own delete is
    // the one that does. Left on, a close followed by that delete would free the window twice.
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    list->show();
    QApplication::processEvents();
    return list;
}

}  // namespace

// One contract is followed through two openings of the window, then a second contract goes through
// a refused and a repeated save. The openings are tied together by GVar().ContractID: empty leads
// to a new contract, a set id loads that one. Results are read from the server's tables once the
// window is closed, so they show what was stored and not what the sheet displays.
TEST(ContractE2E, SubcontractMainRoad) {
    Client c;
    // A failed login does not throw out of the constructor. It records the failure and returns
    // with `client` still null, so the test has to stop here before anything reaches for c.client.
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsFlow = true;
    // the counterparty window answers the row pick
    framework::test::FakePickWindows picks;
    // The fake holds a single row, which it gives as the answer when the counterparty window is
    // asked for. The binder is handed its address, so it is declared outside the drive and
    // outlives the window.
    picks.add(QStringLiteral("TfrmCGComName"))
        .list({framework::test::textField("CGComID"), framework::test::textField("CGComName")},
              {{{"CGComID", QStringLiteral("GYS001")}, {"CGComName", QStringLiteral("北京宏达劳务有限公司")}}});
    QString id;
    c.run(QStringLiteral("actContractsubcontractInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        // An ASSERT inside a drive returns from the lambda and not from the test. The window is
        // then closed and the test goes on after run(), which is why the results carried out of
        // the drive are checked again there.
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        qobject_cast<QCheckBox*>(window->Widget(QStringLiteral("ChkBoxCopy")))->setChecked(false);
        s.click("BtnInsert");
        s.header("M_ContractName", QStringLiteral("端到端分包合同"));
        // the counterparty by its pick cell
        int col = 0, row = 0;
        // The pick works on the current cell, so the cursor is put on M_CGComName first and the
        // fake windows are set before PickCounterparty runs. The test types no id here: the GYS001
        // found later in Doc001 comes from the picked row.
        ASSERT_TRUE(s.b().LocateName(QStringLiteral("M_CGComName"), &col, &row));
        s.b().CellEx().moveToCell(col, row);
        s.b().Context.SetPickWindows(&picks);
        s.b().PickCounterparty();
        EXPECT_EQ(s.b().GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("北京宏达劳务有限公司"));
        s.header("M_TotalMoney", QStringLiteral("100000"));
        // Line numbers start at 1, since line() writes to row FieldRow + n. Two named lines give
        // the two doc0011 rows expected after the save.
        s.line("N_sName", 1, QStringLiteral("铝板幕墙"));
        s.line("N_Total", 1, QStringLiteral("200"));
        s.line("N_sName", 2, QStringLiteral("石材幕墙"));
        s.line("N_Total", 2, QStringLiteral("100"));
        // a term (the panel is hidden here; the terms still go with the contract)
        TFrmContractInfoMD& f = window->Contract();
        // The term is put straight into the dataset, without a sheet cell. Its TotalMoney is not
        // set: it is worked out from TotalMoney1 and DisCount, 100000 * 0.2 = 20000, and that is
        // the figure read back from doc0016.
        f.Doc0016.append();
        f.Doc0016.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("进场费"));
        f.Doc0016.fieldByName(QStringLiteral("Feetype")).setAsString(QStringLiteral("预付款"));
        f.Doc0016.fieldByName(QStringLiteral("tjEndDate")).setAsString(QStringLiteral("2024-05-01"));
        f.Doc0016.fieldByName(QStringLiteral("actNum")).setAsInteger(1);
        f.Doc0016.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("支出"));
        f.Doc0016.fieldByName(QStringLiteral("TotalMoney1")).setAsFloat(100000);
        f.Doc0016.fieldByName(QStringLiteral("DisCount")).setAsFloat(0.2);
        f.Doc0016.post();
        s.save();
        EXPECT_EQ(c.lastText(), kSaved);
        // The id has to be copied out while the window is still open, because the form is gone
        // once run() has closed it. It stays empty if the drive stopped early.
        id = f.ContractInfo.fieldByName(QStringLiteral("ContractID")).asString();
    });
    // Without an id the queries below would match no contract and the reopening would start a new
    // one, so the test ends here.
    ASSERT_FALSE(id.isEmpty());
    // The text starts with a space and ends with a complete condition, so it can follow any select
    // on a table with a ContractID, and further conditions can be added with " and ...".
    const QString where = QStringLiteral(" where ContractID='") + id + QLatin1Char('\'');
    EXPECT_EQ(c.text(QStringLiteral("select ContractNO from Doc001") + where), QStringLiteral("GCFB001"));
    EXPECT_EQ(c.text(QStringLiteral("select CGComID from Doc001") + where), QStringLiteral("GYS001"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0011") + where), 2);
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from doc0016") + where), 20000);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SysAuditNotice where BillKey='") + id + QLatin1Char('\'')), 1);

    // reopened: exactly that; edited and saved again: the same rows change, nothing doubles
    core::GVar().ContractID = id;
    c.run(QStringLiteral("actContractsubcontractInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        TFrmContractInfoMD& f = window->Contract();
        EXPECT_EQ(f.ContractInfo.fieldByName(QStringLiteral("ContractID")).asString(), id);
        EXPECT_EQ(s.lineText("N_sName", 1), QStringLiteral("铝板幕墙"));
        EXPECT_EQ(s.lineText("N_sName", 2), QStringLiteral("石材幕墙"));
        // The line after the last saved one must be empty, which shows that two lines were loaded
        // and not more.
        EXPECT_EQ(s.lineText("N_sName", 3), QString());
        EXPECT_EQ(f.Doc0016.recordCount(), 1);
        s.line("N_Total", 1, QStringLiteral("250"));
        s.header("M_ContractName", QStringLiteral("端到端分包合同（改）"));
        s.save();
        EXPECT_EQ(c.lastText(), kSaved);
        // A second edit is saved in the same window without reopening it. The first save must
        // therefore have left the lines as stored rows. Were they still counted as new, doc0011
        // would hold more than the two rows expected below.
        s.line("N_Total", 2, QStringLiteral("120"));
        s.save();
        // audited: the terms follow, the sheet is locked
        s.click("btnAudi");
        // The audit is checked after a save, both in the sheet, whose rows are now forced
        // read-only, and on the server, where the contract and its one term carry IsAudi=1.
        s.save();
        EXPECT_TRUE(f.Sheet().ForceRowsReadOnly);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0016 where IsAudi=1 and ContractID='") + id + QLatin1Char('\'')), 1);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Doc001 where IsAudi=1 and ContractID='") + id + QLatin1Char('\'')), 1);
        // The answer is queued before the click because the question is asked while the click is
        // being handled. It needs no reset here, since run() sets its own answer for the closing
        // question once the drive returns.
        c.client->boxes.answers = {core::IDYES};
        s.click("BtnReAudi");
        s.save();
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0016 where IsAudi=0 and ContractID='") + id + QLatin1Char('\'')), 1);
    });
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0011") + where), 2);
    EXPECT_EQ(c.number(QStringLiteral("select Total from doc0011") + where + QStringLiteral(" and sName='铝板幕墙'")), 250);
    EXPECT_EQ(c.number(QStringLiteral("select Total from doc0011") + where + QStringLiteral(" and sName='石材幕墙'")), 120);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0016") + where), 1);
    EXPECT_EQ(c.text(QStringLiteral("select ContractName from Doc001") + where), QStringLiteral("端到端分包合同（改）"));

    // a save the server fails (its key taken meanwhile) stores nothing and keeps the change logs;
    // the next one succeeds
    core::GVar().ContractID.clear();
    c.run(QStringLiteral("actContractsubcontractInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        TFrmContractInfoMD& f = window->Contract();
        qobject_cast<QCheckBox*>(window->Widget(QStringLiteral("ChkBoxCopy")))->setChecked(false);
        s.click("BtnInsert");
        s.header("M_ContractName", QStringLiteral("第二份合同"));
        s.header("M_CGComName", QStringLiteral("北京宏达劳务有限公司"));
        s.header("M_CGComID", QStringLiteral("GYS001"));
        s.header("M_TotalMoney", QStringLiteral("3000"));
        s.line("N_sName", 1, QStringLiteral("一行"));
        // The new contract has its key before it is saved. The test reads it here to insert a
        // foreign row under the same ContractID, so that the window's own insert collides with it.
        const QString key = f.ContractInfo.fieldByName(QStringLiteral("ContractID")).asString();
        // The blocking row has its own number, X-1, and belongs to another project. The number is
        // what the later delete finds it by, so that delete cannot touch the contract saved from
        // the window.
        core::RemoteExecSql(QStringLiteral("insert into Doc001 (ContractID, ContractNO, ComID, ProjID) values (") + core::QuotedStr(key) +
                            QStringLiteral(", 'X-1', '09', '09001G')"));
        try {
            // The handler is called directly, so an exception from the refused save reaches this
            // catch without passing through a Qt signal. Throwing is allowed but not demanded; the
            // checks that follow decide whether the save was refused properly.
            f.BtnApplyClick();
        } catch (const std::exception&) {
        }
        // the refused save keeps the new contract and its one line as changes
        EXPECT_EQ(f.ContractInfo.changeCount(), 1);
        EXPECT_EQ(f.ContractDetail.changeCount(), 1);
        // The lines must not be stored without their contract: when the insert into Doc001 is
        // refused, doc0011 has to stay empty of them too.
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0011 where sName='一行'")), 0);
        // With the blocking row gone the key is free again. The same window then saves the changes
        // it kept, with nothing typed anew, which is the point of checking the change counts
        // above.
        core::RemoteExecSql(QStringLiteral("delete from Doc001 where ContractNO='X-1'"));
        s.save();
        EXPECT_EQ(c.lastText(), kSaved);
    });
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Doc001 where ContractName='第二份合同'")), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0011 where sName='一行'")), 1);
    // The second contract must have received a number of its own; a count of 2 would mean that
    // GCFB001 had been given out twice.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Doc001 where ContractNO='GCFB001'")), 1);
    // GVar() is shared by the whole test program, so an id left here would still be pending for
    // code that runs after this test.
    core::GVar().ContractID.clear();
}

// The windows open from a double click in the list and not from an action, so the test sets the
// modal hook itself where others use Client::run. Each hook must then close its window on its own.
TEST(ContractE2E, ListOpensThePendingContractInItsWindow) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    ContractListWindow* list = showContractList();
    ASSERT_NE(list, nullptr);
    auto& form = list->FormAs<TFrmContractInfoList>();
    EXPECT_EQ(form.CdsMaster.recordCount(), 22);
    // The double click opens the current record, so the list has to stand on the wanted contract
    // first. A failed locate would open whichever record happened to be current.
    ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-05")));
    QString shown;
    core::SetModalShowHook([&](QWidget* m) {
        if (auto* sheet = qobject_cast<ContractSheetWindow*>(m))
            shown = sheet->Contract().ContractInfo.fieldByName(QStringLiteral("ContractID")).asString() + QLatin1Char('/') +
                    sheet->Contract().Caption;
        veltrane::testsupport::CloseShown(m);
    });
    form.DBGEHMasterDblClick();
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("HT34-05/劳务分包合同"));
    // a document of a single sheet, listed outside the project box
    ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-13")));
    core::SetModalShowHook([&](QWidget* m) {
        if (auto* sheet = qobject_cast<framework::SheetFormWindow*>(m))
            if (auto* single = dynamic_cast<TFrmContractInfoSingle*>(&sheet->SheetForm()))
                shown = single->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString();
        veltrane::testsupport::CloseShown(m);
    });
    form.DBGEHMasterDblClick();
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("HT34-13"));
    delete list;
    core::GVar().ContractID.clear();
}

// The quantity and price agree with the typed contract total, 30 * 4300 = 129000. The plan is then
// checked by material: 0101001 shows the 30 just contracted.
TEST(ContractE2E, PurchaseContractUpdatesThePlan) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.run(QStringLiteral("actContractStockInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        s.click("BtnInsert");
        s.header("M_ContractName", QStringLiteral("螺纹钢采购合同"));
        s.header("M_CGComName", QStringLiteral("河北钢铁贸易有限公司"));
        s.header("M_CGComID", QStringLiteral("GYS002"));
        s.header("M_TotalMoney", QStringLiteral("129000"));
        s.line("N_sID", 1, QStringLiteral("0101001"));
        s.line("N_sName", 1, QStringLiteral("螺纹钢"));
        s.line("N_Price", 1, QStringLiteral("4300"));
        s.line("N_Total", 1, QStringLiteral("30"));
        s.save();
    });
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Doc001 where ContractNO='CLHT001' and ContractType='材料采购合同'")), 1);
    EXPECT_EQ(c.number(QStringLiteral("select kzl from Plan002 where ProjID='01001G' and MaterialID='0101001'")), 30);
    // A material that is not on this contract is read as well, so an update that wrote the 30 to
    // the project's other plan rows would be noticed.
    EXPECT_EQ(c.number(QStringLiteral("select kzl from Plan002 where ProjID='01001G' and MaterialID='0201001'")), 9800);
}

TEST(ContractE2E, SingleSheetIsNumberedAndSaved) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.run(QStringLiteral("actSGZZFA"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        s.click("BtnInsert");
        s.header("M_ContractName", QStringLiteral("基坑支护方案"));
        s.header("M_CGComName", QStringLiteral("示范大厦项目部"));
        s.header("M_TotalMoney", QStringLiteral("1"));
        s.click("BtnApply");
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    });
    // Project and company are not typed in the sheet. They are part of the query to show that the
    // document was filed under those of the login.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Doc001 where ContractNO='SGZZFA001' and ContractType='施工组织方案' "
                                     "and ProjID='01001G' and ComID='01'")),
              1);
}

// The same drive serves two windows. Clicking btnOK in the contract window opens the executors
// window while the hook is still set, so the lambda is entered a second time, nested inside the
// first call. The executors branch comes first and returns; run() closes that window, and then the
// click in the contract window returns.
TEST(ContractE2E, ExecutorsAreWrittenToTheContract) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ContractID = QStringLiteral("HT34-10");
    c.run(QStringLiteral("actHTSBHT2"), [&](QWidget* w) {
        if (auto* persons = qobject_cast<ContractPersonWindow*>(w)) {
            // the executors window inside the contract window: tick the third person, save
            QTreeWidget* tree = persons->Tree();
            ASSERT_EQ(tree->topLevelItemCount(), 1);
            // The persons sit below the single top-level item, so the search has to be recursive.
            // It matches column 1 exactly, and a size of 1 guarantees that first() is the person
            // meant.
            const auto found = tree->findItems(QStringLiteral("YG003"), Qt::MatchExactly | Qt::MatchRecursive, 1);
            ASSERT_EQ(found.size(), 1);
            // The signal is emitted directly, which reaches the window's handler just as a click
            // would but does not depend on the item being expanded or scrolled into view.
            emit tree->itemClicked(found.first(), 0);
            persons->findChild<QPushButton*>(QStringLiteral("BtnApply"))->click();
            return;
        }
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        s.click("btnOK");
        // One person was ticked, yet three ids are expected: YG001 and YG002 were already
        // executors and must survive the change. Each id, the last one too, is followed by a
        // semicolon, and ProjMgr holds the names in the same order.
        EXPECT_EQ(s.b().GetNamedCellText(QStringLiteral("M_WBUserID")), QStringLiteral("YG001;YG002;YG003;"));
        s.save();
    });
    EXPECT_EQ(c.text(QStringLiteral("select WBUserID from Doc001 where ContractID='HT34-10'")), QStringLiteral("YG001;YG002;YG003;"));
    EXPECT_EQ(c.text(QStringLiteral("select ProjMgr from Doc001 where ContractID='HT34-10'")), QStringLiteral("张伟;王芳;李娜;"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc0019 where ContractID='HT34-10'")), 3);
    core::GVar().ContractID.clear();
}

TEST(ContractE2E, ExecutionViewOfEachTypeWithDemoBills) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // Each pair is a contract and the number of lines its execution view must show.
    const std::pair<const char*, int> cases[] = {{"HT34-17", 2}, {"HT34-05", 1}, {"HT34-03", 1}, {"HT34-04", 1}, {"HT34-02", 1}};
    for (const auto& [id, lines] : cases) {
        core::GVar().ContractID = QString::fromLatin1(id);
        // Starting from -1 separates a window that never opened from a view with no lines, which
        // gives 0. Neither can pass, as each expected count is at least 1.
        int shown = -1;
        c.run(QStringLiteral("actContractExec"), [&](QWidget* w) {
            auto* window = qobject_cast<framework::SheetFormWindow*>(w);
            ASSERT_NE(window, nullptr);
            // A cast to a reference throws if the form is of another type. Client::run catches
            // that and records it as a failure, so the remaining contracts are still tried.
            auto& view = dynamic_cast<TFrmContractExec&>(window->SheetForm());
            EXPECT_EQ(view.ContractInfo.recordCount(), 1) << id;
            shown = view.ReportInfo.active() ? view.ReportInfo.recordCount() : 0;
        });
        EXPECT_EQ(shown, lines) << id;
    }
    core::GVar().ContractID.clear();
}

TEST(ContractE2E, FundPlanRowCounterpartyTakesItsTotalsFromTheServer) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    framework::test::FakePickWindows picks;
    picks.add(QStringLiteral("TfrmCGComName"))
        .list({framework::test::textField("CGComID"), framework::test::textField("CGComName")},
              {{{"CGComID", QStringLiteral("GYS001")}, {"CGComName", QStringLiteral("北京宏达劳务有限公司")}}});
    // what the demo holds for GYS001 in 01001G: its contracts, bills and paid terms
    const double htje = c.number(
        QStringLiteral("select sum(TotalMoney) from Doc001 where ComID='01' and ProjID like '01001G%' and CGComID='GYS001'"));
    const double zhf = c.number(
        QStringLiteral("select sum(t.sje) from doc0016 t, Doc001 d where d.ContractID=t.ContractID and "
                       "d.CGComID='GYS001' and d.ProjID like '01001G%' and t.JSType='支出'"));
    c.run(QStringLiteral("actzjjh"), [&](QWidget* w) {
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        ASSERT_NE(window, nullptr);
        Sheet s{*window};
        // The row is kept as a sheet row for the cell calls. It is the same line that lineText()
        // knows as 3, and the two must be changed together.
        const int row = s.b().FieldRow + 3;
        s.b().Context.SetPickWindows(&picks);
        s.b().CellEx().moveToCell(s.b().NameColumn(QStringLiteral("N_CGComName")), row);
        ASSERT_TRUE(s.b().PickRowCounterparty());
        EXPECT_EQ(s.lineText("N_CGComID", 3), QStringLiteral("GYS001"));
        auto value = [&](const char* name) { return s.b().CellEx().getCellDouble(s.b().NameColumn(QString::fromLatin1(name)), row, 0); };
        EXPECT_DOUBLE_EQ(value("N_htje"), htje);
        EXPECT_DOUBLE_EQ(value("N_ljzfje"), zhf);
        // The amount still owed is what was booked less what was paid, so with 401300 booked it
        // must be 401300 - zhf.
        EXPECT_DOUBLE_EQ(value("N_ljqkje"), value("N_ljjzje") - zhf);
        // the bills booked to it: labour RG-2024-001 (150,000), other expenses QT-2024-001 (240,000) and NO.FY001 (11,300)
        EXPECT_DOUBLE_EQ(value("N_ljjzje"), 401300);
        EXPECT_TRUE(core::DM().CDSlj.active());
    });
}

// ================================================================================================
// receipts and payments, reports, the change summary

namespace {

// Gives null both for a window that is not a sheet window and for a sheet window with another
// form, so one check at the caller covers the two cases.
template <typename Form>
Form* formOf(QWidget* w) {
    auto* window = qobject_cast<framework::SheetFormWindow*>(w);
    return window ? dynamic_cast<Form*>(&window->SheetForm()) : nullptr;
}

// Answers the next reconcile dialog (abort) and keeps its error text.
void answerReconcileDialog(QString* text) {
    // Has to be called before the save that raises the dialog: the save does not return while the
    // dialog is open, and this timer fires in the dialog's own event loop. The string pointed to
    // must live until the dialog has been answered.
    QTimer::singleShot(50, [text] {
        if (auto* dialog = qobject_cast<core::TReconcileErrorForm*>(QApplication::activeModalWidget())) {
            *text = dialog->errorBox()->toPlainText();
            // The text is read first and the dialog rejected afterwards, which ends its loop and
            // lets the blocked save go on.
            dialog->reject();
        } else {
            // The dialog may not be up after 50 ms, or another modal window may be in front, so
            // the timer is simply set again.
            answerReconcileDialog(text);
        }
    });
}

}  // namespace

// The first opening comes from the list's button and adds two lines, the second audits all three,
// and the third provokes a refusal. Each opening relies on the rows the one before it stored.
TEST(ContractRecordsE2E, ReceiptsAndPaymentsFromTheListAreSavedAuditedAndRefusedLinesStay) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    ContractListWindow* list = showContractList();
    ASSERT_NE(list, nullptr);
    auto& listForm = list->FormAs<TFrmContractInfoList>();
    ASSERT_TRUE(listForm.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-02")));
    core::GVar().ContractID = QStringLiteral("HT34-02");
    bool shown = false;
    core::SetModalShowHook([&](QWidget* m) {
        TFrmPayInfo* form = formOf<TFrmPayInfo>(m);
        ASSERT_NE(form, nullptr);
        shown = true;
        // while shown, its action is off
        EXPECT_FALSE(core::DMC_Operation()->state(QStringLiteral("DM.actpay"))->enabled);
        EXPECT_EQ(form->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT34-02"));
        EXPECT_EQ(form->ARAPDetail.recordCount(), 1);
        Sheet s{*qobject_cast<framework::SheetFormWindow*>(m)};
        s.line("N_Quote", 2, QStringLiteral("端到端收款"));
        s.line("N_ReceiptMoney", 2, QStringLiteral("500"));
        s.line("N_Quote", 3, QStringLiteral("端到端付款"));
        s.line("N_PayMoney", 3, QStringLiteral("300"));
        s.save();
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        // The window opened without Client::run, so the "no" for the closing question is queued
        // here and cleared again once the window is closed.
        c.client->boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(m);
        c.client->boxes.answers.clear();
    });
    list->findChild<QPushButton*>(QStringLiteral("btnBar7"))->click();
    QApplication::processEvents();
    core::SetModalShowHook(nullptr);
    delete list;
    // The checks on the window live in the hook. If the button opened nothing they would be
    // skipped without a word, and this flag is what reveals it.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(core::DMC_Operation()->state(QStringLiteral("DM.actpay"))->enabled);
    const QString where = QStringLiteral(" from Fina0011 where ContractID='HT34-02' and OperType=0");
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + where), 3);
    // Neither account nor counterparty was typed. The receipt and the payment must have received
    // them on the way to the server, each line being found by its own Quote.
    EXPECT_EQ(c.text(QStringLiteral("select CostID") + where + QStringLiteral(" and Quote='端到端收款'")), QStringLiteral("1003"));
    EXPECT_EQ(c.text(QStringLiteral("select CostName") + where + QStringLiteral(" and Quote='端到端付款'")), QStringLiteral("应付帐款"));
    EXPECT_EQ(c.text(QStringLiteral("select CGComID") + where + QStringLiteral(" and Quote='端到端付款'")), QStringLiteral("GYS001"));

    // reopened: the lines are there; audited all at once and saved
    c.run(QStringLiteral("DM.actpay"), [&](QWidget* m) {
        TFrmPayInfo* form = formOf<TFrmPayInfo>(m);
        ASSERT_NE(form, nullptr);
        Sheet s{*qobject_cast<framework::SheetFormWindow*>(m)};
        EXPECT_EQ(form->ARAPDetail.recordCount(), 3);
        // The quotes are gathered first and then searched, because the order in which the lines
        // come back is not part of what is tested.
        QStringList quotes;
        for (int n = 1; n <= 3; ++n) quotes << s.lineText("N_Quote", n);
        EXPECT_TRUE(quotes.contains(QStringLiteral("端到端收款")));
        EXPECT_TRUE(quotes.contains(QStringLiteral("端到端付款")));
        s.click("btnAudi");
        s.save();
    });
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + where + QStringLiteral(" and IsAudi=1")), 3);
    c.run(QStringLiteral("DM.actpay"), [&](QWidget* m) {
        TFrmPayInfo* form = formOf<TFrmPayInfo>(m);
        ASSERT_NE(form, nullptr);
        framework::SheetBinder& b = form->Sheet();
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(b.CellEx().getCellDouble(3, b.FieldRow + n, 0), 1) << n;
        EXPECT_EQ(b.CellEx().getCellInput(5, b.FieldRow + 1, 0), sheet::kInputReadOnly);
        // a line removed on the server meanwhile: the server refuses its change, the dialog says so
        c.client->boxes.answers = {core::IDYES};
        Sheet s{*qobject_cast<framework::SheetFormWindow*>(m)};
        s.click("BtnReAudi");
        // The row key is the line's MachID, taken while the row is still there. Deleting that
        // record behind the window's back leaves its pending change without a row to update.
        const QString key = b.RowKey(b.FieldRow + 1);
        core::RemoteExecSql(QStringLiteral("delete from Fina0011 where MachID=") + core::QuotedStr(key));
        QString dialogText;
        // Set before the save, since the save waits inside the dialog and nothing after it would
        // run until the dialog is answered.
        answerReconcileDialog(&dialogText);
        s.save();
        EXPECT_FALSE(dialogText.isEmpty());
        EXPECT_EQ(c.lastText(), QStringLiteral("-----保存失败-------！"));
        EXPECT_EQ(b.RowState(b.FieldRow + 1), framework::kStateEdit);  // the line stays unsaved
    });
    core::GVar().ContractID.clear();
}

TEST(ContractRecordsE2E, ReportsAreSavedOnceWithANewIdAndTheStampedOneRefuses) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ContractID = QStringLiteral("HT34-01");
    QString firstId;
    c.run(QStringLiteral("DM.actRep"), [&](QWidget* m) {
        TFrmReportInfo* form = formOf<TFrmReportInfo>(m);
        ASSERT_NE(form, nullptr);
        Sheet s{*qobject_cast<framework::SheetFormWindow*>(m)};
        EXPECT_EQ(form->ReportInfo.recordCount(), 2);
        for (int n : {3, 4}) {
            s.line("N_ReportNo", n, QStringLiteral("E2E-%1").arg(n));
            s.line("N_ReportName", n, QStringLiteral("端到端报告%1").arg(n));
            s.line("N_Reporter", n, QStringLiteral("赵强"));
        }
        s.save();
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        // The id is kept from the first save to compare with the one after the second. The edited
        // report must come back under a different ReportID while E2E-3 is still found once, so the
        // row is replaced and not doubled.
        firstId = c.text(QStringLiteral("select ReportID from doc005 where ReportNo='E2E-3'"));
        s.line("N_sMemo", 3, QStringLiteral("再存一次"));
        s.save();
        // the stamped demo report refuses a change
        ASSERT_EQ(s.lineText("N_ReportNo", 1), QStringLiteral("BG-2024-001"));
        s.line("N_actor", 1, QStringLiteral("改动"));
        EXPECT_EQ(c.lastText(), QStringLiteral("该进度报告已经印章,不能做任何修改!"));
        EXPECT_EQ(form->Sheet().RowState(form->Sheet().FieldRow + 1), framework::kStateReadOnly);
    });
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc005 where ContractID='HT34-01'")), 4);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from doc005 where ReportNo='E2E-3'")), 1);
    EXPECT_FALSE(firstId.isEmpty());
    EXPECT_NE(c.text(QStringLiteral("select ReportID from doc005 where ReportNo='E2E-3'")), firstId);
    EXPECT_EQ(c.text(QStringLiteral("select sMemo from doc005 where ReportNo='E2E-3'")), QStringLiteral("再存一次"));
    EXPECT_EQ(c.text(QStringLiteral("select isnull(actor,'') from doc005 where ReportNo='BG-2024-001'")), QString());
    core::GVar().ContractID.clear();
}

// The summary opens on the records of today's month up to today, on the client's and the server's
// clock: the first day of a year, the day the accounting month turns, the last day of a month. The
// demo dates one record today and two in March 2024 (the 1st and the 28th).
TEST(ContractRecordsE2E, ChangeSummaryIsQueriedAddedCheckedAndConfirmed) {
    // On 2024-03-26 the query lists the record dated today and the one of 1 March, but not that of
    // 28 March, which is still to come: 2. On the other two days there is just today's record.
    const struct {
        const char* when;
        int listed;  // by the default query before the save
    } cases[] = {{"2024-01-01", 1}, {"2024-02-29", 1}, {"2024-03-26", 2}};
    for (const auto& [when, listed] : cases) {
        SCOPED_TRACE(when);
        const QDate day = QDate::fromString(QString::fromLatin1(when), Qt::ISODate);
        // The client's clock is set to the same moment as the server's, since both take part in
        // deciding what "today" is. It is declared before the client, so it stays in force until
        // the client has been destroyed.
        core::ScopedClock clock(QDateTime(day, QTime(10, 0)));
        Client c(testserver::demoServerAt(std::string(when) + " 10:00:00"));
        ASSERT_TRUE(c.loggedIn);
        const QString today = day.toString(QStringLiteral("yyyy-MM-dd"));
        c.run(QStringLiteral("actFinaChgTotal"), [&](QWidget* m) {
            TFrmFinaChgTotal* form = formOf<TFrmFinaChgTotal>(m);
            ASSERT_NE(form, nullptr);
            Sheet s{*qobject_cast<framework::SheetFormWindow*>(m)};
            ASSERT_EQ(form->FinaChg.recordCount(), listed);
            ASSERT_TRUE(form->FinaChg.locate(QStringLiteral("MachID"), QStringLiteral("{35F1A0C0-0000-4000-8000-000000000003}")));
            EXPECT_EQ(form->FinaChg.fieldByName(QStringLiteral("JSDate")).asDateTime().date(), day);
            s.line("N_JSDate", listed + 1, today);
            s.line("N_Quote", listed + 1, QStringLiteral("端到端变更"));
            s.line("N_ChgSum", listed + 1, QStringLiteral("800"));
            s.save();
            EXPECT_EQ(form->FinaChg.recordCount(), listed + 1);
            form->ToolBtnQueryClick();
            framework::SheetBinder& b = form->Sheet();
            const int col = form->CheckColumn();
            // After the new query there are listed + 1 lines, and one of them is unticked before
            // confirming. With 2 listed that makes 3 lines and 2 locks, which is why isLock=1 is
            // expected `listed` times below.
            ASSERT_TRUE(b.CellEx().toggleCheck(col, b.FieldRow + 1));  // one unticked
            form->ToolBtnUnAppluClick();
            EXPECT_EQ(c.lastText(), QStringLiteral("校核完成，保存成功！"));
        });
        const QString added = QStringLiteral(" from FinaChg where Quote='端到端变更'");
        EXPECT_EQ(c.count(QStringLiteral("select count(*)") + added), 1);
        EXPECT_TRUE(c.text(QStringLiteral("select BillNO") + added).startsWith(QStringLiteral("NO.")));
        // The stored date is compared with that of the demo record dated today, both read the same
        // way, so the check does not depend on how the server writes dates.
        EXPECT_EQ(c.text(QStringLiteral("select JSDate") + added),
                  c.text(QStringLiteral("select JSDate from FinaChg where MachID='{35F1A0C0-0000-4000-8000-000000000003}'")));
        // count() serves here to read a whole number: the query returns the year itself and not a
        // number of rows.
        EXPECT_EQ(c.count(QStringLiteral("select JSYear") + added), day.year());
        EXPECT_EQ(c.count(QStringLiteral("select JSMonth") + added), day.month());
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from FinaChg where isLock=1")), listed);
        // re-queried: the locks are as confirmed
        c.run(QStringLiteral("actFinaChgTotal"), [&](QWidget* m) {
            TFrmFinaChgTotal* form = formOf<TFrmFinaChgTotal>(m);
            ASSERT_NE(form, nullptr);
            int locked = 0;
            // The window is opened afresh and its own records are counted, so this checks that the
            // locks are loaded back, where the query above checked that they were stored.
            for (form->FinaChg.first(); !form->FinaChg.eof(); form->FinaChg.next())
                locked += form->FinaChg.fieldByName(QStringLiteral("isLock")).asBoolean() ? 1 : 0;
            EXPECT_EQ(form->FinaChg.recordCount(), listed + 1);
            EXPECT_EQ(locked, listed);
        });
    }
}
