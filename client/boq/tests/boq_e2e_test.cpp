// The bills-of-quantities windows against the real stand-in server: the client core logged in,
// the windows opened from their actions, the valuation data fetched, edited, saved in batches,
// deleted, revoked, carried over and checked through the server's services and procedures.
#include "boq_e2e_support.h"

#include "veltrane/boq/imports.h"
#include "veltrane/boq/libraries.h"
#include "veltrane/boq/register.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/dm_client.h"

#include <QApplication>
#include <QFile>
#include <QTreeWidget>

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Session(true) sets GVar().IsAZ and applies the installation menus before any window opens, so
// both windows here start in control mode. The Session destructor clears the flag again, which
// keeps later tests out of it.
TEST(BoqE2E, CostBudgetInControlModeAndVariationItems) {
    Session s(true);
    s.action<TFrmDRHYQDJJ>("ActDRQYDE", [&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        EXPECT_FALSE(m.Controls.visible(QStringLiteral("DBGridEhEx1")));
        EXPECT_TRUE(m.Controls.visible(QStringLiteral("DBGridEhEx2")));
        EXPECT_TRUE(m.Controls.visible(QStringLiteral("DBGridEhEx3")));
        EXPECT_EQ(m.Mode, PricingMode::EnterpriseQuota);
        // The quota set holds one row when the window opens and four once the quotas page is
        // entered, so PageChanged alters which rows are loaded or shown, not just which page is on
        // top.
        EXPECT_EQ(m.Quotas.recordCount(), 1);
        m.PageChanged(PageQuotas);
        EXPECT_EQ(m.Quotas.recordCount(), 4);
        // the unit projects of the session in the left tree
        auto* tree = w.findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"));
        // A failed ASSERT inside this lambda only leaves the lambda. The hook in Session::action
        // still closes the window afterwards, so the modal call returns.
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->topLevelItemCount(), 1);  // the session's project, its unit works beneath
        EXPECT_FALSE(tree->findItems(QStringLiteral("主楼"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        boq::test::Shot(w, "e2e-cost-budget");
    });
    // kUnit already begins with " where", so further conditions must be joined with " and". The
    // flag is written straight to the server before the next action opens its window, which then
    // has exactly this one item to list.
    core::RemoteExecSql(QStringLiteral("update Base130 set IsAdd=1") + kUnit + QStringLiteral(" and SubProjID='010401003'"));
    s.action<TFrmDRHYQDJJ>("actZBBGQZ", [&](TFrmDRHYQDJJ& w) {
        // This has to be an ASSERT: the next check reads a field of the current row, which needs a
        // row to be there.
        ASSERT_EQ(w.Model().Bills.recordCount(), 1);
        EXPECT_EQ(w.Model().Bills.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("010401003"));
        EXPECT_TRUE(w.Model().Controls.checked(QStringLiteral("ChkBG")));
    });
}

// A budget is imported per unit work: opened on the project itself the window shows the project
// chosen in its tree and no lines; a click on a unit work in the tree brings that one's budget.
TEST(BoqE2E, ABudgetOpenedOnTheProjectFillsWithTheUnitWorkClickedInItsTree) {
    // The session is logged in on the project 01001G, not on the default unit work 01001G001P
    // beneath it. That is what makes the window open with no bill lines.
    Session s(false, QStringLiteral("01001G"));
    s.action<TFrmDRHYQDJJ>("Actdrhyqdjj", [&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        EXPECT_EQ(m.Bills.recordCount(), 0);
        auto* tree = w.findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->currentItem(), nullptr);
        // Each tree item checked here carries its project ID under Qt::UserRole, while the visible
        // text is the name. The project's own node has to be current before any click.
        EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("01001G"));
        // The search is recursive because the unit work sits below the project node. Requiring
        // exactly one match makes unit[0] valid and the click target unambiguous.
        const QList<QTreeWidgetItem*> unit = tree->findItems(QStringLiteral("主楼"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(unit.size(), 1);
        EXPECT_EQ(unit[0]->data(0, Qt::UserRole).toString(), QStringLiteral("01001G001P"));
        // The click needs real geometry, so the window is shown and the item scrolled into view
        // first. visualItemRect gives viewport coordinates, which is why the click goes to
        // tree->viewport() and not to the tree itself.
        w.show();
        tree->scrollToItem(unit[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(unit[0]).center());
        // mouseClick delivers its events before it returns, so the rows are checked at once with
        // no waiting: none before the click, three after it.
        EXPECT_EQ(m.Bills.recordCount(), 3);
        EXPECT_EQ(m.Bills.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("01001G001P"));
    });
}

TEST(BoqE2E, EditQuotasAndSaveMaterialsInBatches) {
    Session s;
    auto w = s.valuation(QStringLiteral("2"), QStringLiteral("成本预算清单"));
    ValuationImportModel& m = w->Model();
    m.PageChanged(PageQuotas);
    // edit() works on the current row, so a failed locate must end the test here; otherwise the
    // new quantity would land on some other quota.
    ASSERT_TRUE(m.Quotas.locate(QStringLiteral("StandardNO"), QStringLiteral("A4-330")));
    m.Quotas.edit();
    m.Quotas.fieldByName(QStringLiteral("ysl")).setAsFloat(21);
    m.Quotas.post();
    m.PageChanged(PageMaterials);
    // Taken before the append, as the base for the count after reopening. Editing the first row's
    // price does not change it.
    const int before = m.Materials.recordCount();
    m.Materials.first();
    m.Materials.edit();
    m.Materials.fieldByName(QStringLiteral("ysj")).setAsFloat(399);
    m.Materials.post();
    // The 1233 new rows and the one edited above make 1234 changed rows, which the save has to
    // split into batches of at most 500: 500 + 500 + 234.
    boq::test::AppendMaterials(m.Materials, 1233, 2, 3);
    m.BtnApplyClick();
    EXPECT_EQ(m.MaterialApplies, (std::vector<int>{500, 500, 234}));
    EXPECT_EQ(s.lastText(), QStringLiteral("保存成功！如需结转请继续操作."));
    EXPECT_EQ(core::DM().ROWIHTTPC->timeout(), 30000);  // set back
    // reopened: exactly those changes
    auto again = s.valuation(QStringLiteral("2"), QStringLiteral("成本预算清单"));
    // The second window is built from the server's data while the first is still open, so its
    // count shows what was really stored and not what the first model holds in memory.
    again->Model().PageChanged(PageMaterials);
    EXPECT_EQ(again->Model().Materials.recordCount(), before + 1233);
    // Exactly one row may carry 399: the edited price was stored, and it did not spread to other
    // materials of the unit.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and ysj=399")), 1);
    EXPECT_EQ(s.count(QStringLiteral("select ysl from Base331") + kUnit + QStringLiteral(" and StandardNO='A4-330'")), 21);
    // Counting distinct codes shows that each of the 1233 appended rows arrived under its own
    // MaterialID, which a plain row count would not.
    EXPECT_EQ(
        s.count(QStringLiteral("select count(distinct MaterialID) from Base333") + kUnit + QStringLiteral(" and MaterialID like 'cl-%'")),
        1233);
}

// Works through a save cut off between batches: of 1234 new rows, 500 reach the server and 1234 -
// 500 = 734 must remain as pending changes in the client.
TEST(BoqE2E, AServerFailureDuringTheSaveLosesNothing) {
    Session s;
    auto w = s.valuation(QStringLiteral("2"), QStringLiteral("成本预算清单"));
    ValuationImportModel& m = w->Model();
    m.PageChanged(PageMaterials);
    boq::test::AppendMaterials(m.Materials, 1234);
    // the server goes away after the first batch
    int saved = -1;
    // The progress hook runs in the middle of the save, which lets the test act between two
    // batches. One entry in MaterialApplies marks the first batch as done, and saved < 0 lets the
    // branch run only once. The count must come before stop(), as it needs the server itself.
    m.Hooks.gauge = [&](bool, int position, int, const QString&) {
        if (m.MaterialApplies.size() == 1 && saved < 0) {
            saved = s.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID like 'cl-%'"));
            s.server.stop();
        }
    };
    // The failure must reach the caller as core::Error. The checks below then look at the state
    // the aborted save left behind.
    EXPECT_THROW(m.BtnApplyClick(), core::Error);
    EXPECT_EQ(saved, 500);
    EXPECT_FALSE(m.SaveSucceeded);
    // The rows of the finished batch no longer count as changes, while the unsent ones still do,
    // so nothing typed in is dropped by the failure.
    EXPECT_EQ(m.Materials.changeCount(), 734);
    // The timeout must be back at 30000 on the error path too, just as after a successful save.
    EXPECT_EQ(core::DM().ROWIHTTPC->timeout(), 30000);
}

TEST(BoqE2E, DeletesAndRevoke) {
    Session s;
    auto w = s.valuation(QStringLiteral("2"), QStringLiteral("成本预算清单"));
    ValuationImportModel& m = w->Model();
    // delete-material: every unaudited row of the code in the unit project
    core::RemoteExecSql(QStringLiteral("update Base333 set MaterialID='0501001'") + kUnit + QStringLiteral(" and MaterialID='0501002'"));
    // The update above gave the rows of 0501002 the code 0501001, so the delete below has to work
    // by code and not by the one row under the cursor.
    m.PageChanged(PageMaterials);
    m.Btnbtn1Click();
    ASSERT_TRUE(m.Materials.locate(QStringLiteral("MaterialID"), QStringLiteral("0501001")));
    m.btnUnApplyClick();
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID='0501001'")), 0);
    // The same code in another project must survive, which shows that the delete is bound to the
    // unit project. This query therefore spells out its own condition instead of using kUnit.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base333 where ProjID='0101C001G' and MaterialID='0501001'")), 1);
    // delete-all keeps the audited rows
    m.BtnDelClick();
    // Only one row of Base330 is left after the delete, while the materials in Base333 are gone
    // completely. That remaining row is what the revoke below acts on.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base330") + kUnit), 1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base333") + kUnit), 0);
    // revoke: no audited row left
    m.BtnReAudiClick();
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base330") + kUnit + QStringLiteral(" and IsAudi=1")), 0);
}

TEST(BoqE2E, PresetAccountsCarryOversCheckAndMerge) {
    Session s;
    // The script maps a name to a cost account by the text found in it: '015' or '002', and an
    // empty result if neither matches. The tests run in order and overwrite Result, so '002' wins
    // when both match. It must be on disk before BtnReSetCostClick asks for accounts.
    s.costScript(
        QByteArrayLiteral("function GetCostID(s: string): string;\nbegin\n  Result := '';\n"
                          "  if Pos('\xe7\xa8\x8e', s) > 0 then Result := '015';\n  if Pos('\xe7\xa0\x96', s) > 0 then Result := "
                          "'002';\nend;\nbegin end.\n"));
    auto bid = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& m = bid->Model();
    // Runs the script over bills and fees alike. A bill takes the result as it is, '002', while
    // the fee row holds it behind a "&&" mark, '&&015'.
    m.BtnReSetCostClick();
    ASSERT_TRUE(m.Bills.locate(QStringLiteral("SubProjID"), QStringLiteral("010401003")));
    EXPECT_EQ(m.Bills.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("002"));
    ASSERT_TRUE(m.Fees.locate(QStringLiteral("fybh"), QStringLiteral("2")));
    EXPECT_EQ(m.Fees.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("&&015"));
    // The preset accounts exist only in the client's datasets until this save; the query below
    // reads them back from the server.
    m.BtnApplyClick();
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130") + kUnit + QStringLiteral(" and CostID='002'")), 1);
    // carry-overs: the bid budget to the cost accounts; the cost budget's bills and materials
    m.BitBtn1Click();
    // The window is of type "0", so this carry-over is refused with a message. The same button
    // succeeds below on the window of type "2". lastText() gives only the latest box, so each
    // check must directly follow its click.
    EXPECT_EQ(s.lastText(), QStringLiteral("结转清单仅用于成本预算清单！"));
    m.BtnclbClick();
    EXPECT_EQ(s.lastText(), QStringLiteral("已经成功生成相关数据!"));
    // BudType=0 corresponds to the window's record type "0". The amount expected on account 002 is
    // 86 * 420 = 36120, so it depends on the account preset and saved above.
    EXPECT_EQ(s.count(QStringLiteral("select je from BudCostSum") + kUnit + QStringLiteral(" and BudType=0 and CostID='002'")), 86 * 420);
    auto cost = s.valuation(QStringLiteral("2"), QStringLiteral("成本预算清单"));
    cost->Model().BitBtn1Click();
    EXPECT_EQ(s.lastText(), QStringLiteral("已经成功生成清单结转数据!"));
    cost->Model().BitBtn2Click();
    EXPECT_EQ(s.lastText(), QStringLiteral("已经成功生成材料结转数据!"));
    cost->Model().BtnclbClick();
    // The two counts split the unit's rows in base033 by iType: 5 with type 3 and 7 with another,
    // 12 in all.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from base033") + kUnit + QStringLiteral(" and iType=3")), 5);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from base033") + kUnit + QStringLiteral(" and iType<>3")), 7);
    // the duplicate material found and merged
    cost->Model().btnCheckClick();
    // After the check the material set holds just the duplicates, here a pair, and no longer the
    // full list. first() then makes one of them current for the merge.
    ASSERT_EQ(cost->Model().Materials.recordCount(), 2);
    cost->Model().Materials.first();
    cost->Model().btnhbclClick();
    EXPECT_EQ(s.lastText(), QStringLiteral("合并成功！继续检查是否重复！"));
    // The merge runs the check again, so an empty set means that no duplicates remain. On the
    // server the code 0501099 has disappeared from the unit.
    EXPECT_TRUE(cost->Model().Materials.isEmpty());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID='0501099'")), 0);
}

TEST(BoqE2E, LibraryPicks) {
    Session s;
    // a quota with its materials
    s.action<TFrmQDDE>("ActQDDE", [&](TFrmQDDE& w) {
        LibraryBrowserModel& m = w.Model();
        EXPECT_EQ(m.Prefix, QStringLiteral("de_sc04_tj"));  // the project's library
        // Opening the chapter fills both levels at once: its single quota becomes the picked one,
        // and the material query follows with that quota's three rows.
        m.ChapterDblClick(QStringLiteral("A301"));
        ASSERT_EQ(m.QryQDDE.recordCount(), 1);
        EXPECT_EQ(m.PickedQuota().value(0), QStringLiteral("A3-8"));
        ASSERT_EQ(m.QryCLYL.recordCount(), 3);
        EXPECT_EQ(m.QryCLYL.fieldByName(QStringLiteral("clmc")).asString(), QStringLiteral("标准砖"));
    });
    // a search, then a Shift range of three, appended as three bill items
    auto w = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& m = w->Model();
    // the window's own pick: the BOQ library browser shown modally, driven as a user would
    core::SetModalShowHook([](QWidget* shown) {
        // The hook is set directly here because the browser is opened by PickStandardNo and not by
        // a registered action. Unlike Session::action it does not close the window, so the click
        // on btnOK at the end has to.
        auto* browser = qobject_cast<TFrmGCLQD*>(shown);
        ASSERT_NE(browser, nullptr);
        LibraryBrowserModel& b = browser->Model();
        b.Controls.setText(QStringLiteral("EdtName"), QStringLiteral("0101"));
        browser->Click(QStringLiteral("BtnSearch"));
        // The order matters: row 0 is clicked without Shift as the start of the range, then Shift
        // is held while the cursor moves to row 2, and releasing the mouse selects rows 0 to 2,
        // three items. Shift is let go before OK.
        b.RowChanged(0);
        b.ClickRow(0, false);
        b.ShiftHeld = true;
        b.RowChanged(2);
        b.ShiftMouseUp();
        b.ShiftHeld = false;
        browser->Click(QStringLiteral("btnOK"));
    });
    m.PickStandardNo();
    // The hook must be cleared, or the next modal window would run into the browser lambda and
    // fail its class check.
    core::SetModalShowHook(nullptr);
    EXPECT_TRUE(core::FormRef(QStringLiteral("TFrmGCLQD")));  // kept for the next pick
    m.BtnApplyClick();
    // Three bill items were there already and three were picked, which gives six.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130") + kUnit), 6);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130") + kUnit +
                      QStringLiteral(" and StandardNO='010101003' and SubProjName='挖沟槽土方'")),
              1);
    // the browser goes with the valuation window
    w.reset();
    // The reference must read as empty once the browser is destroyed, so that a later pick cannot
    // reach a dead window. m referred into the valuation window and may not be used past this
    // point either.
    EXPECT_FALSE(core::FormRef(QStringLiteral("TFrmGCLQD")));
}

}  // namespace

// ---- imports ----

TEST(BoqE2E, ExchangeImportThroughTheReaderLibraryThenSaveAndReload) {
    Session s;
    core::SetOutsideLibraryFolder(QStringLiteral(BOQ_TEST_OUTSIDE_DIR));
    // A guard object, so that the library folder is reset even when an ASSERT leaves the test
    // early; otherwise later tests would keep using the test folder.
    struct Restore {
        ~Restore() { core::SetOutsideLibraryFolder(QString()); }
    } restore;
    // This script returns an empty account for every name, so the imported rows get no cost
    // account from it.
    s.costScript(QByteArrayLiteral("function GetCostID(s: string): string;\nbegin\n  Result := '';\nend;\nbegin end.\n"));
    auto w = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& m = w->Model();
    // The base count is read from the server before the import, so the checks below hold for any
    // number of existing bills: exactly one is added.
    const int bills = s.count(QStringLiteral("select count(*) from Base130") + kUnit);
    m.Controls.click(QStringLiteral("N2015"));
    // The import must leave no hydb.mdb behind in the temporary folder. This is checked before the
    // save, so the clean-up belongs to the import itself.
    EXPECT_FALSE(QFile::exists(core::TempPath() + QStringLiteral("hydb.mdb")));
    m.BtnApplyClick();
    EXPECT_EQ(s.lastText(), QStringLiteral("保存成功！如需结转请继续操作."));
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130") + kUnit), bills + 1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base131") + kUnit + QStringLiteral(" and SubProjName='人工回填土'")), 1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base133") + kUnit + QStringLiteral(" and MaterialID='0401' and IsZC=1")), 1);
    // count() cuts its result to a whole number, so the rate is multiplied by ten in the query:
    // 2.5 becomes 25 and keeps its decimal.
    EXPECT_EQ(s.count(QStringLiteral("select fl*10 from Base101") + kUnit + QStringLiteral(" and fybh='CS01'")), 25);
    EXPECT_EQ(s.count(QStringLiteral("select je from Base100") + kUnit + QStringLiteral(" and fybh='GF1'")), 93);
    // reopened: the imported rows are the server's
    auto again = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    EXPECT_EQ(again->Model().Bills.recordCount(), bills + 1);
    EXPECT_TRUE(again->Model().Bills.locate(QStringLiteral("SubProjName"), QStringLiteral("回填方")));
}

TEST(BoqE2E, XmlImportAndWizardImportThenSave) {
    Session s;
    s.costScript(
        QByteArrayLiteral("function GetCostID(s: string): string;\nbegin\n  Result := '';\n"
                          "  if Pos('\xe7\xa8\x8e', s) > 0 then Result := '015';\nend;\nbegin end.\n"));
    auto w = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& m = w->Model();
    const QString xml = s.client->path(QStringLiteral("export.xml"));
    {
        // The block closes the file, and so flushes it, before the import opens it by path. The
        // text is converted to GBK to match the encoding its header declares.
        QFile f(xml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            os::toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><工程><单位工程 编号=\"09\" 名称=\"配楼\" "
                                     "金额=\"100\"><分部分项清单><段落 编号=\"0109\" 名称=\"土方\">"
                                     "<清单项目 项目编码=\"010101009\" 项目名称=\"场地平整\" 单位=\"m2\" 综合单价=\"2\" 工程量=\"50\" "
                                     "综合合价=\"100\"/></段落></分部分项清单>"
                                     "<单位工程费汇总><计价程序费用行 序号=\"1\" 行代号=\"S\" 项目名称=\"税金\" 费率=\"3%\" "
                                     "金额=\"3\"/></单位工程费汇总></单位工程></工程>")));
    }
    // The hooks stand in for the file dialog and the import wizard, so no user input is needed.
    // This one returns the file written above whatever it is asked for.
    m.Hooks.chooseFile = [&](const QString&) { return xml; };
    m.Hooks.importWizard = [](ImportWizardRun& run) {
        // The wizard is never shown; only its dataset is used, to build one row with the fields a
        // real run would fill. It ends with the lambda, so the rows are handed out through run,
        // and post() must come before data() so that the row is included.
        framework::ImportWizard wizard;
        dataset::ClientDataSet& ds = wizard.CdsBudgetMaterial();
        ds.append();
        ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("010101010"));
        ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("向导清单"));
        ds.fieldByName(QStringLiteral("BudTotal")).setAsFloat(3);
        ds.fieldByName(QStringLiteral("BudPrice")).setAsFloat(4);
        ds.post();
        run.rows = ds.data();
        run.ok = true;
    };
    m.Controls.click(QStringLiteral("NXML"));
    m.BtnApplyClick();
    EXPECT_EQ(s.lastText(), QStringLiteral("保存成功！如需结转请继续操作."));
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130") + kUnit + QStringLiteral(" and MachID like 'QD%'")), 3);
    // The fee row ties the file to the table: the line code S becomes fybh, "3%" is stored as 3,
    // and the script supplies account 015, here without the "&&" seen in the client's fee set.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base100") + kUnit + QStringLiteral(" and fybh='S' and fl=3 and CostID='015'")),
              1);
    // The bills page is made current before the wizard import, whose row is then expected among
    // the bills in Base130.
    m.PageChanged(PageBills);
    m.Controls.click(QStringLiteral("NExcel"));
    m.BtnApplyClick();
    // The wizard row's BudTotal 3 and BudPrice 4 arrive as ysl and ysj, so their product is 12.
    EXPECT_EQ(s.count(QStringLiteral("select ysl*ysj from Base130") + kUnit + QStringLiteral(" and SubProjName='向导清单'")), 12);
}
