// The valuation import window's rules over the demo database in process: opening by record type,
// paging, querying, adding and picking, deleting, audit and revoke, closing, the batched save,
// the cost-account script, carry-over and the material check.
#include "boq_support.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;
using dataset::Field;

namespace {

// Completes a count such as "select count(*) from Base333" into one for the unit project these
// tests work on. The leading blank keeps "where" apart from the table name, and since the text
// ends inside the where clause, further conditions are added as " and ...".
const QString kUnit = QStringLiteral(" where ComID='01' and ProjID='01001G001P'");

// Reads the row the cursor stands on, so the result changes with first(), last(), locate() or an
// insert. Position the data set before calling it.
QString text(ClientDataSet& ds, const char* field) { return ds.fieldByName(QString::fromLatin1(field)).asString(); }

// Opens two windows of different record types on one fixture and compares what each shows. The row
// counts before and after PageChanged matter most: opening alone leaves the quota and material
// data sets with one row each, so code that needs the full lists has to show the page first.
TEST(ValuationModel, CostBudgetShowsTwoPagesAndLoadsPagesWhole) {
    BoqFixture f;
    f.session.Record().IsAZ = true;
    auto m = f.open(QStringLiteral("2"));
    EXPECT_EQ(m->Family.materials, QStringLiteral("Base333"));
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("DBGridEhEx1")));
    EXPECT_TRUE(m->Controls.visible(QStringLiteral("DBGridEhEx2")));
    EXPECT_TRUE(m->Controls.visible(QStringLiteral("DBGridEhEx3")));
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("DBGridEhEx4")));
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("DBGridEhEx5")));
    EXPECT_EQ(m->PageCaption(PageQuotas), QStringLiteral("控制工程量与计价表(收方基准)"));
    EXPECT_EQ(m->Mode, PricingMode::EnterpriseQuota);
    // top 1 until the page is shown, then the unit project whole
    EXPECT_EQ(m->Quotas.recordCount(), 1);
    EXPECT_EQ(m->Materials.recordCount(), 1);
    m->PageChanged(PageQuotas);
    EXPECT_EQ(m->Quotas.recordCount(), 4);
    m->PageChanged(PageMaterials);
    EXPECT_EQ(m->Materials.recordCount(), 5);
    EXPECT_TRUE(m->Controls.visible(QStringLiteral("btnUnApply")));
    // other types: the quota page's caption, the bill page shown
    auto bid = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    EXPECT_EQ(bid->PageCaption(PageQuotas), QStringLiteral("定额工程量与计价表"));
    EXPECT_TRUE(bid->Controls.visible(QStringLiteral("DBGridEhEx1")));
    EXPECT_EQ(bid->Bills.recordCount(), 3);
    EXPECT_EQ(bid->Fees.recordCount(), 3);
    EXPECT_EQ(bid->Mode, PricingMode::Bills);
    // export right after opening: the bill-item grid titled by its page; attachments by project and type
    bid->btnExportToExcelClick();
    EXPECT_EQ(bid->ExportTitle, QStringLiteral("清单工程量与计价表"));
    bid->BtnUploadClick();
    EXPECT_EQ(bid->AttachKey, QStringLiteral("01001G001P-drsj-0"));
    // The list is compared whole: the attachment window is the one modal window opened so far, so
    // the export before it opened none.
    EXPECT_EQ(f.modals, QStringList{QStringLiteral("TFrmFileList")});
}

// Of the three bill rows one is flagged as added before the window opens. The counts 1, 1 and 3
// then follow the box: ticked at opening, ticked at the query, unticked at the next query.
TEST(ValuationModel, VariationTypesShowOnlyAddedRows) {
    BoqFixture f;
    f.server.exec(QStringLiteral("update Base130 set IsAdd=1 where SubProjID='010401003'"));
    auto m = f.open(QStringLiteral("10"), QStringLiteral("增加变更项"));
    EXPECT_TRUE(m->Controls.checked(QStringLiteral("ChkBG")));
    ASSERT_EQ(m->Bills.recordCount(), 1);
    EXPECT_EQ(text(m->Bills, "SubProjID"), QStringLiteral("010401003"));
    // the query keeps to them while the box stays ticked
    m->Btnbtn1Click();
    EXPECT_EQ(m->Bills.recordCount(), 1);
    m->Controls.setChecked(QStringLiteral("ChkBG"), false);
    // Unticking is followed by a new query because the query is what brings the other two rows
    // back, from 1 to 3.
    m->Btnbtn1Click();
    EXPECT_EQ(m->Bills.recordCount(), 3);
}

// Runs the same query button on two pages. The page shown decides which data set is searched, so
// the later part must switch to the materials before it sets its texts.
TEST(ValuationModel, QueryBySearchTextPerPage) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    // Changed on the server after the window has loaded its bills. The query can match the new
    // account only by reading from the server again, not by filtering the rows it already holds.
    f.server.exec(QStringLiteral("update Base130 set CostID='002001' where SubProjID='010515001'"));
    m->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("002"));
    m->Btnbtn1Click();
    ASSERT_EQ(m->Bills.recordCount(), 1);  // the account begins with it
    EXPECT_EQ(text(m->Bills, "SubProjID"), QStringLiteral("010515001"));
    // a quote in the search text is only data; the text goes into the history
    m->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("砖'墙"));
    m->Btnbtn1Click();
    EXPECT_TRUE(m->Bills.isEmpty());
    EXPECT_TRUE(m->Controls[QStringLiteral("EasyID")].items.contains(QStringLiteral("砖'墙")));
    m->PageChanged(PageMaterials);
    m->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("钢"));
    // The two texts narrow each other. 钢 occurs in the names of both 圆钢 (0501001) and 螺纹钢
    // (0501002); φ20 leaves just the second.
    m->Controls.setText(QStringLiteral("edt2"), QStringLiteral("φ20"));
    m->Btnbtn1Click();
    ASSERT_EQ(m->Materials.recordCount(), 1);
    EXPECT_EQ(text(m->Materials, "MaterialID"), QStringLiteral("0501002"));
    m->BtnClearQryInfoClick();
    EXPECT_TRUE(m->Controls.text(QStringLiteral("EasyID")).isEmpty());
}

// Follows the cursor through a chain of inserts: each new row becomes the current one, and the
// next command takes its parent from there. The order of the calls is therefore part of what is
// checked.
TEST(ValuationModel, AddChildContinueAndExecutionKinds) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    m->Bills.first();
    m->ToolBtnAddChildClick();
    m->Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("场地清理"));
    m->Bills.post();
    EXPECT_EQ(text(m->Bills, "ParentID"), QStringLiteral("010101001"));
    EXPECT_TRUE(m->Bills.fieldByName(QStringLiteral("IsAdd")).asBoolean());
    EXPECT_EQ(text(m->Bills, "SubProjID"), QStringLiteral("01P-qd-1004"));
    // The short code is made from the name: the pinyin initials of 场地清理 (chang di qing li) give
    // CDQL.
    EXPECT_EQ(text(m->Bills, "EasyID"), QStringLiteral("CDQL"));
    EXPECT_TRUE(m->Controls.enabled(QStringLiteral("ToolBtnAddChildEx")));
    m->ToolBtnAddChildExClick();
    m->Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("碾压"));
    m->Bills.post();
    // Continuing adds a sibling, not a grandchild. The current row is by now 01P-qd-1004, yet the
    // new row takes that row's parent, 010101001, while the running number goes on to 1005.
    EXPECT_EQ(text(m->Bills, "ParentID"), QStringLiteral("010101001"));
    EXPECT_EQ(text(m->Bills, "SubProjID"), QStringLiteral("01P-qd-1005"));
    // a quota line under the current bill item
    m->PageChanged(PageQuotas);
    m->BtnInsertClick();
    // A quota line is tied to its bill item by MachID, whereas a child bill item above carries its
    // parent's SubProjID. Mixing the two keys would detach the line from its item.
    EXPECT_EQ(text(m->Quotas, "ParentID"), text(m->Bills, "MachID"));
    // Drops the unfinished line, so no half-entered quota row is pending when the pages change
    // below.
    m->Quotas.cancel();
    // "全自营" on the material page changes nothing; on the bill page every row
    m->PageChanged(PageMaterials);
    m->CheckBox3Click(2);
    EXPECT_EQ(m->Materials.changeCount(), 0);
    m->PageChanged(PageBills);
    m->CheckBox3Click(2);
    // The argument 2 given to the click is the value that ends up in iType, on the two rows added
    // above as well as on the loaded ones.
    for (m->Bills.first(); !m->Bills.eof(); m->Bills.next()) EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("iType")).asInteger(), 2);
}

// The picks are set in the fixture before each call, so no pick window has to be worked. What
// happens depends on the number of rows picked and on the kind: several bill items are all
// appended, while the first of several materials goes into the current row.
TEST(ValuationModel, LibraryPicksFillOrAppend) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    m->Bills.first();
    const QString current = text(m->Bills, "SubProjID");
    f.billPick = std::vector<QStringList>{{QStringLiteral("010101002"), QStringLiteral("挖一般土方"), QStringLiteral("m3")},
                                          {QStringLiteral("010101003"), QStringLiteral("挖沟槽土方"), QStringLiteral("m3")},
                                          {QStringLiteral("010401001"), QStringLiteral("砖基础"), QStringLiteral("m3")}};
    m->PickStandardNo();
    // Three loaded bills plus three picked ones. None of the three was used to fill the current
    // item.
    EXPECT_EQ(m->Bills.recordCount(), 6);
    m->Bills.first();
    EXPECT_EQ(text(m->Bills, "SubProjID"), current);  // the current one unchanged
    m->Bills.last();
    EXPECT_EQ(text(m->Bills, "StandardNO"), QStringLiteral("010401001"));
    EXPECT_EQ(text(m->Bills, "SubProjName"), QStringLiteral("砖基础"));
    // one row fills the current item
    f.billPick = std::vector<QStringList>{{QStringLiteral("010101001"), QStringLiteral("平整场地"), QStringLiteral("m2")}};
    // The cursor still stands on the last appended row, so this pick overwrites that item and the
    // count stays at 6.
    m->PickStandardNo();
    EXPECT_EQ(m->Bills.recordCount(), 6);
    EXPECT_EQ(text(m->Bills, "SubProjID"), QStringLiteral("010101001"));
    // none: nothing
    f.billPick = std::vector<QStringList>{};
    m->PickStandardNo();
    EXPECT_EQ(m->Bills.recordCount(), 6);
    // the cost account of the current row
    f.accountPick = QStringLiteral("002001");
    m->PickCostAccount();
    EXPECT_EQ(text(m->Bills, "CostID"), QStringLiteral("002001"));
    // two materials: the current row and a new one
    m->PageChanged(PageMaterials);
    m->Materials.first();
    f.materialPick = std::vector<QStringList>{
        {QStringLiteral("0101001"), QStringLiteral("标准砖"), QStringLiteral("240"), QStringLiteral("千块")},
        {QStringLiteral("9901001"), QStringLiteral("水"), QString(), QStringLiteral("m3")}};
    const int before = m->Materials.recordCount();
    m->PickMaterial();
    // Two materials picked but one row more: the first overwrote the current row, and the cursor
    // ends on the second, 水, which the next check reads.
    EXPECT_EQ(m->Materials.recordCount(), before + 1);
    EXPECT_EQ(text(m->Materials, "SName"), QStringLiteral("水"));
    EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("2"));
}

// The steps build on each other: the delete leaves the audited rows, the revoke clears their flag,
// and the audit sets it again on what is left. Delete and revoke reach the server at once, whereas
// the audit waits for the save.
TEST(ValuationModel, DeletesAuditAndRevoke) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    // delete-all: one text of five statements; audited rows stay
    m->BtnDelClick();
    ASSERT_EQ(f.statements.size(), 1);
    EXPECT_EQ(f.statements[0].split(QStringLiteral("\r\n")).size(), 5);
    // isnull(isaudi,0)=0 counts a row whose flag is NULL as unaudited, so it is deleted too. A
    // plain isaudi=0 would leave such rows behind, because a comparison with NULL is not true in
    // SQL.
    EXPECT_TRUE(f.statements[0].startsWith(
        QStringLiteral("delete  from Base330 where comid='01' and Projid='01001G001P' and isnull(isaudi,0)=0\r\n")));
    // One audited row survives in Base330 and one in Base331. No material row was audited, so
    // Base333 ends empty for the unit project.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base330") + kUnit), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base331") + kUnit), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit), 0);
    // revoke: every audited row of the unit project
    m->BtnReAudiClick();
    // Counted without a save in between: the revoke is written straight to the server.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base330") + kUnit + QStringLiteral(" and IsAudi=1")), 0);
    // audit: every row flagged locally, sent with the save
    m->btnAudiClick();
    // The flag is so far a pending change of the data set, and the server sees it after
    // BtnApplyClick.
    EXPECT_EQ(m->Quotas.changeCount(), 1);
    m->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base331") + kUnit + QStringLiteral(" and IsAudi=1")), 1);
}

TEST(ValuationModel, DeleteMaterialDropsEveryUnauditedRowOfTheCode) {
    BoqFixture f;
    // Gives two of the unit's five materials the same code before the window loads them, so that
    // one delete has to take both and leave three.
    f.server.exec(QStringLiteral("update Base333 set MaterialID='0501001' where ProjID='01001G001P' and MaterialID='0501002'"));
    auto m = f.open(QStringLiteral("2"));
    m->PageChanged(PageMaterials);
    // The delete works from the current row: its code selects what is removed and its name, 圆钢,
    // appears in the question.
    ASSERT_TRUE(m->Materials.locate(QStringLiteral("MaterialID"), QStringLiteral("0501001")));
    m->btnUnApplyClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("您确认要删除该项目中的材料[圆钢]？注意：已经审核确认的不能删除或者修改！"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID='0501001'")), 0);
    // The same code in another project must stay, so the delete has to be limited by project as
    // well as by code.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333 where ProjID='0101C001G' and MaterialID='0501001'")), 1);
    EXPECT_EQ(m->Materials.recordCount(), 3);
}

// A table of answers is run first, each on a fresh fixture so that a saved value cannot leak into
// the next case. After it a user with fewer rights closes a window without being asked.
TEST(ValuationModel, ClosingAsksAndRights) {
    struct Case {
        int answer;
        bool closes, saved;
    } cases[] = {{core::IDYES, false, true}, {core::IDNO, true, false}, {core::IDCANCEL, false, false}};
    for (const Case& c : cases) {
        BoqFixture f;
        auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
        m->Bills.first();
        m->Bills.edit();
        // The edit is left unposted on purpose. Closing has to notice a row still being edited,
        // and the yes case has to write its 99 as well.
        m->Bills.fieldByName(QStringLiteral("ysl")).setAsFloat(99);
        f.boxes.answers = {c.answer};
        EXPECT_EQ(m->FormClose() == framework::TFrmAncestor::CloseAction::Free, c.closes) << c.answer;
        // The first box is checked rather than the last, since saving after a yes can show a
        // message of its own.
        EXPECT_EQ(f.boxes.shown.front().text, QStringLiteral("数据已经修改，是否保存？"));
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base130") + kUnit + QStringLiteral(" and ysl=99")), c.saved ? 1 : 0);
        if (c.answer == core::IDNO) {
            EXPECT_EQ(m->Bills.changeCount(), 0);
        }
        if (c.answer == core::IDCANCEL) {
            // Cancel must not post or undo anything: the user returns to the row in the middle of
            // the edit.
            EXPECT_EQ(m->Bills.state(), dataset::DataSetState::Edit);
        }
    }
    // without the save right it closes without asking; without edit the grids are read-only
    BoqFixture f;
    // Logged in before the window opens, because the rights decide at opening which buttons are
    // enabled and whether the grids can be edited.
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), core::TUserRights{.CanSee = true, .CanQuery = true});
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    EXPECT_FALSE(m->CanSave);
    EXPECT_FALSE(m->Controls.enabled(QStringLiteral("btnImport")));
    EXPECT_FALSE(m->Controls.enabled(QStringLiteral("btnAddChild")));
    EXPECT_TRUE(m->Controls[QStringLiteral("DBGridEhEx1")].readOnly);
    EXPECT_EQ(m->FormClose(), framework::TFrmAncestor::CloseAction::Free);
    EXPECT_TRUE(f.boxes.shown.empty());
    // The rights are looked up under the caption of the record type, so windows of different types
    // can have different rights.
    EXPECT_EQ(f.rightsKeys.value(0), QStringLiteral("中标预算清单"));
}

// Leaves a posted but unsaved quota change and switches projects twice. Cancel keeps the old
// project, and no gives the change up and goes on.
TEST(ValuationModel, ProjectSwitchAsksFirst) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    m->PageChanged(PageQuotas);
    m->Quotas.first();
    m->Quotas.edit();
    m->Quotas.fieldByName(QStringLiteral("ysl")).setAsFloat(5);
    m->Quotas.post();
    f.boxes.answers = {core::IDCANCEL};
    m->SwitchProject(QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    // OwnProjID is empty until a switch has gone through, so an empty value here means the
    // cancelled switch left no trace.
    EXPECT_TRUE(m->OwnProjID.isEmpty());
    f.boxes.answers = {core::IDNO};
    m->SwitchProject(QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    EXPECT_EQ(m->OwnProjID, QStringLiteral("0101C001G"));
    // the page shown is loaded whole
    EXPECT_EQ(m->Quotas.recordCount(), f.count(QStringLiteral("select count(*) from Base331 where ComID='0101C' and ProjID='0101C001G'")));
    EXPECT_EQ(text(m->Quotas, "ComID"), QStringLiteral("0101C"));
}

// Pending material rows: inserts, plus one change and one delete among them.
void pendMaterials(ValuationImportModel& m, int inserts) {
    // The page must be shown first: after opening, the material data set holds one row, and the
    // change and the delete below need two different ones.
    m.PageChanged(PageMaterials);
    m.Materials.first();
    m.Materials.edit();
    m.Materials.fieldByName(QStringLiteral("ysl")).setAsFloat(77);
    m.Materials.post();
    // Steps off the changed row. Without it the delete would hit the row just set to 77 and the
    // change would be lost from the pending set.
    m.Materials.next();
    m.Materials.deleteRecord();
    // The pending changes come to inserts + 2, for example 1232 + 2 = 1234.
    AppendMaterials(m.Materials, inserts);
}

// Sends a mixed set of changes in several batches and then counts on the server, once per kind:
// the delete through the total, the change through ysl=77, the inserts through their new codes. A
// batch that turned one kind into another would upset one of these counts.
TEST(ValuationModel, SaveSendsMaterialsInBatchesKeepingEachKind) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    const int before = f.count(QStringLiteral("select count(*) from Base333") + kUnit);
    pendMaterials(*m, 1232);
    ASSERT_EQ(m->Materials.changeCount(), 1234);
    m->BtnApplyClick();
    // 1234 changes in batches of 500: two full ones and the remaining 234.
    EXPECT_EQ(m->MaterialApplies, (std::vector<int>{500, 500, 234}));
    EXPECT_TRUE(m->SaveSucceeded);
    EXPECT_EQ(f.lastText(), QStringLiteral("保存成功！如需结转请继续操作."));
    // The timeout is raised once for the save as a whole, not once per batch, and put back once.
    EXPECT_EQ(f.timeoutRaised, 1);
    EXPECT_EQ(f.timeoutRestored, 1);
    EXPECT_EQ(m->Materials.changeCount(), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit), before - 1 + 1232);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and ysl=77")), 1);
    // new codes skip those in use
    EXPECT_EQ(
        f.count(QStringLiteral("select count(distinct MaterialID) from Base333") + kUnit + QStringLiteral(" and MaterialID like 'cl-%'")),
        1232);
    // the same through a reopened window: exactly those rows
    auto again = f.open(QStringLiteral("2"));
    again->PageChanged(PageMaterials);
    EXPECT_EQ(again->Materials.recordCount(), before - 1 + 1232);
}

TEST(ValuationModel, SaveBatchSizeCases) {
    struct Case {
        int inserts;
        const char* size;
        std::vector<int> applies;
    } cases[] = {{398, "500", {400}}, {298, "abc", {300}}};
    for (const Case& c : cases) {
        BoqFixture f;
        auto m = f.open(QStringLiteral("2"));
        pendMaterials(*m, c.inserts);
        m->Controls.setText(QStringLiteral("edtscsl"), QString::fromLatin1(c.size));
        m->BtnApplyClick();
        EXPECT_EQ(m->MaterialApplies, c.applies) << c.size;
    }
}

// Breaks the save after the first batch and then repeats it. A batch that was accepted must leave
// the pending changes at once, or the second save would send its rows again.
TEST(ValuationModel, ServerFailureDuringTheSaveLosesNothing) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    pendMaterials(*m, 1232);
    f.flaky.failFrom = 2;  // the second material batch and its retry fail
    EXPECT_THROW(m->BtnApplyClick(), core::Error);
    EXPECT_FALSE(m->SaveSucceeded);
    // Restored although the save ended in an exception; otherwise the raised timeout would stay in
    // force for later calls.
    EXPECT_EQ(f.timeoutRestored, 1);
    // 1234 pending less the 500 of the accepted batch. The failed batch is still counted, so
    // nothing has to be entered again.
    EXPECT_EQ(m->Materials.changeCount(), 734);
    f.flaky.failFrom = 0;
    m->BtnApplyClick();
    EXPECT_TRUE(m->SaveSucceeded);
    // Exactly 1232, as in a save without a failure: no row is missing and none was inserted twice.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID like 'cl-%'")), 1232);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and ysl=77")), 1);
}

// A refused row is no server failure: BtnApplyClick returns normally, and the result has to be
// read from SaveSucceeded and the message.
TEST(ValuationModel, RefusedRowsAreReportedNotMerged) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    m->Bills.first();
    m->Bills.edit();
    m->Bills.fieldByName(QStringLiteral("ysl")).setAsFloat(5);
    m->Bills.post();
    // another user removed the row meanwhile: the update is refused
    f.server.exec(QStringLiteral("delete from Base130 where SubProjID='010101001'"));
    m->BtnApplyClick();
    EXPECT_FALSE(m->SaveSucceeded);
    EXPECT_NE(f.lastText(), QStringLiteral("保存成功！如需结转请继续操作."));
    // The refused change stays pending, so what the user entered is still in the window.
    EXPECT_EQ(m->Bills.changeCount(), 1);
}

// GetCostID takes the first rule that matches. A text containing 税金 gives 015 (i = 0, 15 + 0), one
// containing 安全 gives 016. Copy(s, 1, 4) counts GBK bytes, two for each Chinese character, so it
// compares the first two characters and 钢筋制安 gives 002001. Without a match the result is empty.
const char* kScript = R"(
program CostIDs;
const Names: array[0..1] of string = ('税金', '安全');
var Calls: Integer;
function GetCostID(s: string): string;
var i: Integer;
begin
  Inc(Calls);
  Result := '';
  for i := Low(Names) to High(Names) do
    if Pos(Names[i], s) > 0 then begin Result := '0' + IntToStr(15 + i); exit; end;
  if Copy(s, 1, 4) = '钢筋' then Result := '002001'
  else if Pos('主楼', s) > 0 then Result := '001';
end;
begin
  ShowMessage('never');
end.
)";

TEST(ValuationModel, PresetCostAccountsByTheScript) {
    BoqFixture f;
    // The script is handed over in GBK, as its four-byte comparison needs. In UTF-8 the same two
    // characters take six bytes and the rule for 钢筋 would not match.
    f.script = os::toGbk(QString::fromUtf8(kScript)).toStdString();
    f.server.exec(QStringLiteral("update Base101 set CostID='&&9' where fybh='1'"));
    f.server.exec(QStringLiteral("update Base130 set AddrName='主楼' where SubProjID='010101001'"));
    f.server.exec(QStringLiteral("update Base130 set SubProjName='钢筋制安' where SubProjID='010515001'"));
    auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    m->BtnReSetCostClick();
    // The main block would show a box, so an empty list proves that just the function was called.
    EXPECT_TRUE(f.boxes.shown.empty());  // the main block never runs
    // fee summary: "&&" kept; measure fees: replaced
    ASSERT_TRUE(m->Fees.locate(QStringLiteral("fybh"), QStringLiteral("2")));
    // The script returns plain 015; the "&&" in front is the window's doing. The measure row below
    // gets its 016 without it.
    EXPECT_EQ(text(m->Fees, "CostID"), QStringLiteral("&&015"));
    ASSERT_TRUE(m->Measures.locate(QStringLiteral("fybh"), QStringLiteral("1")));
    EXPECT_EQ(text(m->Measures, "CostID"), QStringLiteral("016"));
    ASSERT_TRUE(m->Bills.locate(QStringLiteral("SubProjID"), QStringLiteral("010515001")));
    EXPECT_EQ(text(m->Bills, "CostID"), QStringLiteral("002001"));
    ASSERT_TRUE(m->Bills.locate(QStringLiteral("SubProjID"), QStringLiteral("010101001")));
    // This row matches by its address 主楼, set above, so the text given to the script covers more
    // than the item's name.
    EXPECT_EQ(text(m->Bills, "CostID"), QStringLiteral("001"));
    ASSERT_TRUE(m->Bills.locate(QStringLiteral("SubProjID"), QStringLiteral("010401003")));
    EXPECT_EQ(text(m->Bills, "CostID"), QString());  // an empty result changes nothing
}

// Two kinds of failure with different messages. A type mismatch and a uses clause are rejected
// before anything runs; a missing GetCostID and an endless loop fail when the accounts are
// computed. The loop must be broken off by the script run itself, or this test would not end.
TEST(ValuationModel, ScriptFailures) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"function GetCostID(s: string): string; begin Result := s + 1; end; begin end.", "程序错误，请检查！"},
        {"uses Dialogs; function GetCostID(s: string): string; begin end; begin end.", "程序错误，请检查！"},
        {"function Other(s: string): string; begin Result := s; end; begin end.", "计算出错！"},
        {"function GetCostID(s: string): string; begin while true do ; end; begin end.", "计算出错！"},
    };
    for (const Case& c : cases) {
        BoqFixture f;
        f.script = c.source;
        auto m = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
        try {
            m->BtnReSetCostClick();
            // Reached when no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.source;
        } catch (const core::Error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.message))) << e.what();
        }
        // Goes through the five pages: a failed script must not leave accounts set on some rows.
        for (int p = 0; p < 5; ++p) EXPECT_EQ(m->DataSetOfPage(p).changeCount(), 0) << c.source;
    }
}

// The record type decides the way. Types 0 and 11 go through a remote call, with kind 1 and 2,
// while the cost budget runs stored procedures. The fixture gathers statements across all three
// windows, so the final list also shows that the first two sent none.
TEST(ValuationModel, CarryOvers) {
    BoqFixture f;
    auto bid = f.open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    bid->BitBtn1Click();
    EXPECT_TRUE(f.statements.isEmpty());
    EXPECT_EQ(f.lastText(), QStringLiteral("结转清单仅用于成本预算清单！"));
    bid->BtnclbClick();
    ASSERT_EQ(f.remoteCalls.size(), 1u);
    EXPECT_EQ(f.remoteCalls[0], std::make_pair(1, QStringLiteral("01/01001G001P")));
    EXPECT_EQ(f.lastText(), QStringLiteral("已经成功生成相关数据!"));
    auto drawing = f.open(QStringLiteral("11"), QStringLiteral("变更签证清单"));
    drawing->BtnclbClick();
    EXPECT_EQ(f.remoteCalls.back().first, 2);
    auto cost = f.open(QStringLiteral("2"));
    cost->BitBtn1Click();
    cost->BitBtn2Click();
    cost->BtnclbClick();
    const QString bills = QStringLiteral("Exec MoveSubToQYDE_QDex '01','01001G001P',1"),
                  materials = QStringLiteral("Exec MoveSubToQYDECLZB '01','01001G001P'");
    // BitBtn1 gives the bills, BitBtn2 the materials, and Btnclb both in that order, hence the
    // pair twice.
    EXPECT_EQ(f.statements, (QStringList{bills, materials, bills, materials}));
    // one row for each of the five materials of the unit's cost budget
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from base033") + kUnit + QStringLiteral(" and iType=3")), 5);
}

// The check works on saved rows, so pending changes are settled first. Afterwards the material
// page holds just the rows in conflict, and the merge starts from the current one of them.
TEST(ValuationModel, MaterialCheckAndMerge) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    // pending materials: asked to save first; refused, nothing happens
    m->PageChanged(PageMaterials);
    m->Materials.first();
    m->Materials.edit();
    m->Materials.fieldByName(QStringLiteral("ysl")).setAsFloat(3);
    m->Materials.post();
    f.boxes.answers = {core::IDNO};
    m->btnCheckClick();
    // The refusal leaves the change pending: neither saved nor thrown away.
    EXPECT_EQ(m->Materials.changeCount(), 1);
    f.boxes.answers = {core::IDYES};
    m->btnCheckClick();
    ASSERT_EQ(m->Materials.recordCount(), 2);
    EXPECT_EQ(m->Page, PageMaterials);
    EXPECT_EQ(f.lastText(),
              QStringLiteral("系统提示：材料数据有部分重复(编号名称规格单位必须唯一)，已自动处理编号重复部分，请手动处理其余部分！"));
    // The current row is the one that is kept: its code, name, specification and unit go into the
    // merge call, and the row with code 0501099 disappears.
    m->Materials.first();
    m->btnhbclClick();
    EXPECT_EQ(f.statements.last(), QStringLiteral("Exec BGHBMaterial '01','01001G001P','0501002','螺纹钢','φ20','t',1"));
    EXPECT_TRUE(m->Materials.isEmpty());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base333") + kUnit + QStringLiteral(" and MaterialID='0501099'")), 0);
}

}  // namespace

namespace {

// The resource catalogue as a pick window double: a list and a tree with ticked nodes.
class Catalogue : public framework::PickWindow {
public:
    // The values are filled in by position, so the order of the field definitions must match the
    // order within row1 to row3: code, name, specification, unit.
    Catalogue() {
        list.setFieldDefs({{QStringLiteral("MaterialID"), dataset::DataType::WideString, 20},
                           {QStringLiteral("sName"), dataset::DataType::WideString, 50},
                           {QStringLiteral("TheType"), dataset::DataType::WideString, 50},
                           {QStringLiteral("TheUnit"), dataset::DataType::WideString, 20}});
        list.createDataSet();
        for (const char* const* r : {row1, row2, row3}) {
            list.append();
            for (int i = 0; i < 4; ++i) list.field(i).setAsString(QString::fromUtf8(r[i]));
            list.post();
        }
    }
    int ShowModal() override { return answer; }
    ClientDataSet* DataSet(const QString&) override { return &list; }
    void SetValue(const QString& name, const QVariant& v) override { presets[name] = v; }
    // One top node is ticked, and under the directory one child is ticked and one is not; image
    // index 1 marks a tick. The code is the third text of a node. Specification and unit are
    // missing here, so a caller has to take them from the list by that code.
    std::vector<framework::PickNode> Nodes() const override {
        framework::PickNode dir{{QStringLiteral("钢材"), QString(), QStringLiteral("05")}, 2, {}};
        dir.children = {{{QStringLiteral("圆钢"), QString(), QStringLiteral("0501001")}, 1, {}},
                        {{QStringLiteral("螺纹钢"), QString(), QStringLiteral("0501002")}, 0, {}}};
        return {{{QStringLiteral("标准砖"), QString(), QStringLiteral("0101001")}, 1, {}}, dir};
    }
    ClientDataSet list;
    int answer = framework::kPickOk;
    std::map<QString, QVariant> presets;
    static constexpr const char* row1[4] = {"0101001", "标准砖", "240*115*53", "千块"};
    static constexpr const char* row2[4] = {"0501001", "圆钢", "φ8", "t"};
    static constexpr const char* row3[4] = {"0501002", "螺纹钢", "φ20", "t"};
};

// Hands out one catalogue that it owns by value. Free just counts, so the window and its presets
// can still be inspected afterwards and the same window opened again with another answer. For
// other class names Open returns null.
class OneCatalogue : public framework::PickWindows {
public:
    framework::PickWindow* Open(const QString& cls) override { return cls == QLatin1String("TFrmMaterialInfo") ? &window : nullptr; }
    bool Exists(const QString&) const override { return true; }
    void Free(const QString&) override { ++freed; }
    Catalogue window;
    int freed = 0;
};

// Picks twice from the same catalogue, once accepted and once not. The accepted pick yields two
// rows: the ticked brick, then the ticked child of the directory. The directory itself (index 2)
// and the unticked 螺纹钢 (index 0) are left out.
TEST(ValuationModel, CatalogueTicksInNodeOrder) {
    OneCatalogue windows;
    const auto rows = PickCatalogueMaterials(windows);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0],
              (QStringList{QStringLiteral("0101001"), QStringLiteral("标准砖"), QStringLiteral("240*115*53"), QStringLiteral("千块")}));
    EXPECT_EQ((*rows)[1].value(0), QStringLiteral("0501001"));
    EXPECT_EQ(windows.window.presets[QStringLiteral("TreeVisible")].toBool(), true);
    EXPECT_EQ(windows.freed, 1);
    windows.window.answer = 2;
    // An answer other than kPickOk gives no value at all, which a caller can tell apart from an
    // accepted pick without rows.
    EXPECT_FALSE(PickCatalogueMaterials(windows));
}

// Looks at the values the material rows compute for themselves. The box chkjsms is switched
// explicitly before each half, because it decides whether a new quantity also rewrites the amount.
TEST(ValuationModel, MaterialAmountDifferenceAndColumns) {
    BoqFixture f;
    auto m = f.open(QStringLiteral("2"));
    m->PageChanged(PageMaterials);
    m->Materials.first();
    m->Materials.edit();
    m->Controls.setChecked(QStringLiteral("chkjsms"), false);
    m->Materials.fieldByName(QStringLiteral("ysl")).setAsFloat(2);
    m->Materials.fieldByName(QStringLiteral("ysj")).setAsFloat(3);
    m->Materials.fieldByName(QStringLiteral("yse")).setAsFloat(5);
    m->Materials.post();
    // Quantity times price less the amount entered: 2 * 3 - 5 = 1.
    EXPECT_DOUBLE_EQ(m->Materials.fieldByName(QStringLiteral("jecz")).asFloat(), 1);
    m->Materials.last();
    // Rows are numbered from 1, so the last number equals the row count.
    EXPECT_EQ(m->Materials.fieldByName(QStringLiteral("RecNO")).asInteger(), m->Materials.recordCount());
    m->Materials.first();
    // with the box ticked a change of the quantity sets the amount
    m->Controls.setChecked(QStringLiteral("chkjsms"), true);
    m->Materials.edit();
    m->Materials.fieldByName(QStringLiteral("ysl")).setAsFloat(4);
    // 4 * 3 = 12, with the price 3 posted above. It is read before any post: the amount follows as
    // soon as the quantity is set.
    EXPECT_DOUBLE_EQ(m->Materials.fieldByName(QStringLiteral("yse")).asFloat(), 12);
    m->Materials.cancel();
    // the grid's columns and titles
    EXPECT_FALSE(m->Materials.fieldByName(QStringLiteral("AID")).visible());
    EXPECT_EQ(m->Materials.fieldByName(QStringLiteral("SName")).displayLabel(), QStringLiteral("材料名称"));
    EXPECT_EQ(m->Quotas.fieldByName(QStringLiteral("StandardNO")).displayLabel(), QStringLiteral("定额编号"));
}

}  // namespace
