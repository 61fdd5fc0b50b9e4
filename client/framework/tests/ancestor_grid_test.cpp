// The grid form ancestors without a display, over the demo database in process: tool bar rights,
// delete-all, attachments and workflow, the directory mode, the input panel, the master/detail
// save in one call, paging of the report list.
#include "ancestor_support.h"
#include "veltrane/os/gbk.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using namespace veltrane::framework::samples;

namespace {

// Runs the form through the order of a real window: construct, FormCreate, then FormShow only when
// asked. Rights, the run variables and the session must be set before the call, since FormCreate
// already works from them. The form keeps using the fixture behind env, so the tests declare the
// fixture first and it is destroyed last.
template <typename T>
std::unique_ptr<T> open(const AncestorEnvironment& env, bool show = false) {
    auto form = std::make_unique<T>(env);
    form->FormCreate();
    if (show) form->FormShow();
    return form;
}

// The descriptor handed to the file and workflow windows holds GBK bytes; they are decoded here so
// that they can be compared with Unicode literals.
QString runText(const QByteArray& gbk) { return os::fromGbk(gbk); }

}  // namespace

TEST(GridForms, ToolBarFollowsTheRightsAndItsLayout) {
    AncestorFixture fx;
    core::TUserRights r;
    // The rights not named here keep their defaults, and the expectations below need edit, delete,
    // print and export to come out as withheld.
    r.CanSee = r.CanAdd = r.CanQuery = true;
    fx.logInAs(QStringLiteral("lisi"), QStringLiteral("李四"), r);
    auto form = open<TFrmSampleListEX>(fx.env);
    const ControlSet& c = form->Controls;
    EXPECT_TRUE(c.enabled(QStringLiteral("TlbtnAdd")));
    EXPECT_FALSE(c.enabled(QStringLiteral("TlbtnEdit")));
    EXPECT_FALSE(c.enabled(QStringLiteral("TlbtnDel")));
    EXPECT_FALSE(c.enabled(QStringLiteral("TbtnPrint")));
    EXPECT_FALSE(c.enabled(QStringLiteral("btnExportToExcel")));
    EXPECT_TRUE(c.enabled(QStringLiteral("TlbtnSave")));  // adding is saving
    EXPECT_TRUE(c.enabled(QStringLiteral("ToolBtnAdvQry")));
    EXPECT_FALSE(c.enabled(QStringLiteral("ToolBtnQuery")));  // disabled in the layout stays so
    EXPECT_EQ(c[QStringLiteral("ToolBtnApply")].hint, QStringLiteral("提    交"));
    EXPECT_EQ(c[QStringLiteral("ToolBtnQuery")].hint, QString());  // no hint for a disabled tool
}

// Deleting all works on the local dataset only. The server still counts 1 bill after the confirmed
// click and 0 only after BtnApplyClick.
TEST(GridForms, DeleteAllAsksAndLeavesTheSaveToTheUser) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListEX>(fx.env);
    ASSERT_EQ(form->Bills.recordCount(), 1);
    // The answer is queued before the click because the fixture answers the question box in place
    // of a user.
    fx.boxes.answers = {core::IDNO};
    form->ToolBtnDelAllClick();
    EXPECT_EQ(form->Bills.recordCount(), 1);
    fx.boxes.answers = {core::IDYES};
    // The button is switched off first, so finding it enabled afterwards proves that the deletion
    // itself turned it on.
    form->Controls.setEnabled(QStringLiteral("BtnApply"), false);
    form->ToolBtnDelAllClick();
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("当前数据将被全部删除,您确定如此操作吗？"));
    EXPECT_EQ(fx.boxes.last().buttons, core::BoxButtons::YesNoCancel);
    EXPECT_TRUE(form->Bills.isEmpty());
    EXPECT_TRUE(form->Controls.enabled(QStringLiteral("BtnApply")));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill")), 1);  // sent by the save
    form->BtnApplyClick();
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill")), 0);
    // an empty list asks nothing
    fx.boxes.shown.clear();
    // The list was emptied above and the recorded boxes were cleared, so a box found now could
    // only come from this click.
    form->ToolBtnDelAllClick();
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST(GridForms, AttachmentsAndWorkflowOfTheCurrentRecord) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListSingle>(fx.env);
    // Read while the master still stands on its record; the filters of both windows are built from
    // this key.
    const QString key = form->CdsMaster.fieldByName(QStringLiteral("PKID")).asString();
    form->BtnUploadClick();
    const auto& rv = fx.lastHanded();
    EXPECT_EQ(runText(rv.TheType), QStringLiteral("附件"));
    EXPECT_EQ(runText(rv.MasterTableName), QStringLiteral("TransLog"));
    EXPECT_EQ(runText(rv.Val1), key);
    EXPECT_EQ(runText(rv.Val3), QStringLiteral("False"));
    // The comparison is exact to the blank: two in front, three behind. The attachment filter puts
    // the form's name directly before the key, so a key K gives BillID = '示例单据目录K'. The workflow
    // filter further down compares MachID with the bare key.
    EXPECT_EQ(runText(rv.SqlVar), QStringLiteral("  BillID = '示例单据目录") + key + QStringLiteral("'   "));
    form->BtnDownLoadClick();
    // The descriptor is fetched again instead of going through rv, which was bound before this
    // second window was opened.
    EXPECT_EQ(runText(fx.lastHanded().TheType), QStringLiteral("流程"));
    EXPECT_EQ(runText(fx.lastHanded().MasterTableName), QStringLiteral("FlowDocAudi"));
    EXPECT_EQ(runText(fx.lastHanded().SqlVar), QStringLiteral("  MachID = '") + key + QStringLiteral("'   "));
    EXPECT_TRUE(core::RunVars().TheType.isEmpty());  // the program's descriptor is not written
    EXPECT_EQ(fx.modals, (QStringList{QStringLiteral("TFrmFileList"), QStringLiteral("TFrmFlowList")}));
    // no record, no window
    form->CdsMaster.emptyDataSet();
    // With the master emptied there is no key to filter by, so the list of opened windows stays at
    // the two from before.
    form->BtnUploadClick();
    EXPECT_EQ(fx.modals.size(), 2);
}

TEST(GridForms, DirectoryModeAndPickMode) {
    AncestorFixture fx;
    // Has to be in place before the form is created: this value is what puts the first form in
    // directory mode.
    core::RunVars().TheType = "99";
    auto directory = open<TFrmSampleListSingle>(fx.env);
    EXPECT_TRUE(directory->DirectoryMode());
    EXPECT_FALSE(directory->Controls.visible(QStringLiteral("btnOK")));
    // In directory mode a double click picks nothing, so ModalResult stays 0; the second form,
    // opened to pick, closes with 1 on the same click.
    directory->DBGEHMasterDblClick();
    EXPECT_EQ(directory->ModalResult, 0);
    // The run variables are shared by the whole program. Without the reset the second form would
    // come up in directory mode as well.
    core::ResetRunVars();
    auto pick = open<TFrmSampleListSingle>(fx.env);
    EXPECT_TRUE(pick->Controls.visible(QStringLiteral("btnOK")));
    pick->DBGEHMasterDblClick();
    EXPECT_EQ(pick->ModalResult, 1);
}

TEST(GridForms, PrintTextsDefaultOnlyWhenEmpty) {
    AncestorFixture fx;
    // Built by hand instead of through open(), because the heading has to be set between
    // construction and FormCreate, where the empty texts are filled.
    TFrmSampleListSingle form(fx.env);
    form.right_Head_str = QStringLiteral("自定");
    form.FormCreate();
    EXPECT_EQ(form.bbmc, QStringLiteral("示例单据目录一览表"));
    // This heading was left empty and so takes the company line, while the one set above keeps its
    // own text.
    EXPECT_EQ(form.Left_Head_str, QStringLiteral("公司:示范建设集团有限公司"));
    EXPECT_EQ(form.right_Head_str, QStringLiteral("自定"));
    EXPECT_EQ(form.Controls.text(QStringLiteral("EdtComID")), QStringLiteral("01"));
}

TEST(GridForms, InputPanelWhileAddingAndQueryPanelClearing) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListSingle>(fx.env);
    // The panel follows the insert: hidden on opening, shown once a record is being added, hidden
    // again after the save.
    EXPECT_FALSE(form->Controls.visible(QStringLiteral("pnlInput")));
    form->BtnInsertClick();
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("pnlInput")));
    form->CdsMaster.fieldByName(QStringLiteral("BillNo")).setAsString(QStringLiteral("RK-9"));
    form->CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("乙公司"));
    form->CdsMaster.fieldByName(QStringLiteral("JSDate")).setAsDateTime(QDateTime(QDate(2024, 3, 27), QTime()));
    // The new record has not been posted yet. The save has to post it itself, otherwise the count
    // on the server below would be 0.
    form->BtnApplyClick();
    EXPECT_FALSE(form->Controls.visible(QStringLiteral("pnlInput")));
    // stamped and placed in the project and the accounting month (27th: the next month)
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill where BillNo='RK-9' and ComID='01' and ProjID='01001G' "
                                             "and JSYear=2024 and JSMonth=4 and OperaterID='系统管理员'")),
              1);
    // the query by number
    form->Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("RK-9"));
    // The query reads the number from its box, and only the bill saved above carries RK-9.
    form->btnQryExClick();
    EXPECT_EQ(form->CdsMaster.recordCount(), 1);
    // Both combos are placed under pnlQuery because clearing works on the controls of that panel;
    // this one has no tag and loses its text.
    form->Controls.add(QStringLiteral("cbKind"), ControlKind::Combo, QStringLiteral("pnlQuery")).text = QStringLiteral("x");
    // Tag 99 exempts a control from clearing, so cbYear still reads 2024 afterwards while cbKind
    // and EdtBHName are emptied.
    form->Controls.add(QStringLiteral("cbYear"), ControlKind::Combo, QStringLiteral("pnlQuery")).tag = 99;
    form->Controls.setText(QStringLiteral("cbYear"), QStringLiteral("2024"));
    form->BtnClearQryInfoClick();
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtBHName")), QString());
    EXPECT_EQ(form->Controls.text(QStringLiteral("cbKind")), QString());
    EXPECT_EQ(form->Controls.text(QStringLiteral("cbYear")), QStringLiteral("2024"));
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtComID")), QString());
    // the company pick
    fx.picks[QStringLiteral("TFrmSysComName")] = {QStringLiteral("0101C"), QStringLiteral("第一分公司")};
    // The fixture answers for the pick window from the pair stored under its class name: the code
    // first, then the name. The name ends up in EdtComName.
    form->BtnComClick();
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtComName")), QStringLiteral("第一分公司"));
}

TEST(GridForms, MasterAndDetailAreSavedInOneCallAndSentOnce) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListMD>(fx.env);
    // Asserted rather than expected, since the steps below edit the first detail record and need
    // one to be there.
    ASSERT_EQ(form->CdsDetail.recordCount(), 3);
    form->CdsMaster.edit();
    form->CdsMaster.fieldByName(QStringLiteral("StoreMan")).setAsString(QStringLiteral("赵六"));
    form->CdsMaster.post();
    form->CdsDetail.first();
    form->CdsDetail.edit();
    form->CdsDetail.fieldByName(QStringLiteral("Memo")).setAsString(QStringLiteral("复检"));
    form->CdsDetail.post();
    // Both datasets hold a posted change now, and one click has to carry them together: one entry
    // in fx.saves with both of its flags set.
    form->BtnApplyClick();
    // Stops the test here if no save was recorded, because the next line reads saves[0].
    ASSERT_EQ(fx.saves.size(), 1u);
    EXPECT_TRUE(fx.saves[0].first && fx.saves[0].second);
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill where StoreMan='赵六'")), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Memo='复检'")), 1);
    // both change logs were merged: the next save sends nothing
    EXPECT_EQ(form->CdsMaster.changeCount(), 0);
    EXPECT_EQ(form->CdsDetail.changeCount(), 0);
    fx.boxes.shown.clear();
    // The click still reaches the save: saves.back() reads false and false where saves[0] had true
    // and true, so a second entry was recorded, with nothing in either half.
    form->BtnApplyClick();
    EXPECT_FALSE(fx.saves.back().first);
    EXPECT_FALSE(fx.saves.back().second);
    EXPECT_TRUE(fx.boxes.shown.empty());
    // Unlike the single list, the master/detail form keeps its input panel open after saving.
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("pnlInput")));
}

// A save can fail in two ways: by an error that leaves BtnApplyClick as an exception, or by a
// refusal reported in a box. After both the added detail row must still be pending, so that the
// third try can send it.
TEST(GridForms, MasterDetailSaveThatFailsKeepsBothLogs) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListMD>(fx.env);
    form->CdsDetail.append();
    form->CdsDetail.fieldByName(QStringLiteral("MaterialName")).setAsString(QStringLiteral("碎石"));
    form->CdsDetail.post();
    fx.failSaveWith = QStringLiteral("服务器错误");
    EXPECT_THROW(form->BtnApplyClick(), core::Error);
    EXPECT_EQ(form->CdsDetail.changeCount(), 1);
    // The error has to be taken away before the refusal is tried, or the next click would throw
    // again.
    fx.failSaveWith.reset();
    fx.refuseSave = true;
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("-----保存失败-------！"));
    EXPECT_EQ(form->CdsDetail.changeCount(), 1);
    fx.refuseSave = false;
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // Exactly one row is stored after three tries, so neither failed attempt left a copy behind.
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where MaterialName='碎石'")), 1);
}

// One click from a given page over a total of 3 records. With page size 2, next from page 1 goes
// on because 3 >= 1 x 2, but from page 2 it stays because 3 < 2 x 2.
struct PageCase {
    const char* name;
    int pageSize, page;
    const char* button;  // "next" or "prior"
    int pageAfter;
    bool queried;
};

class ReportPaging : public ::testing::TestWithParam<PageCase> {};

TEST_P(ReportPaging, PagesWithinTheTotal) {
    const PageCase& c = GetParam();
    AncestorFixture fx;
    auto form = open<TFrmSampleListRep>(fx.env, true);  // the first query runs when shown
    // The page cases are worked out for a total of 3; with another total their expectations would
    // mean nothing.
    ASSERT_EQ(form->TotalRecordCount, 3);
    // Page and page size live in the edit boxes, so writing the text is enough to put the form on
    // the case's page.
    form->Controls.setText(QStringLiteral("EdtPageSize"), QString::number(c.pageSize));
    form->Controls.setText(QStringLiteral("EdtPage"), QString::number(c.page));
    // The statement run on showing is kept before LastSql is cleared; the last check uses it to
    // prove that showing the form did query.
    const QString before = form->LastSql;
    // Cleared so that a statement found after the click must come from the click. A refused page
    // change has to leave it empty.
    form->LastSql.clear();
    if (QString::fromLatin1(c.button) == QLatin1String("next")) form->BtnNextPageClick();
    else form->BtnPirPageClick();
    EXPECT_EQ(form->Page(), c.pageAfter);
    EXPECT_EQ(!form->LastSql.isEmpty(), c.queried);
    EXPECT_FALSE(before.isEmpty());
}

// three lines in the demo project
INSTANTIATE_TEST_SUITE_P(Ancestor, ReportPaging,
                         ::testing::Values(PageCase{"NextWithinTotal", 2, 1, "next", 2, true},
                                           PageCase{"NextPastTotal", 2, 2, "next", 2, false},
                                           PageCase{"NextOnTheEdge", 3, 1, "next", 2, true},  // 3 >= 1 x 3: an empty page
                                           PageCase{"PriorOnFirstPage", 2, 1, "prior", 1, false},
                                           PageCase{"Prior", 2, 2, "prior", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridForms, ReportQueriesWhenShownAndBlinks) {
    AncestorFixture fx;
    auto form = open<TFrmSampleListRep>(fx.env, true);
    EXPECT_FALSE(form->CanSave);
    EXPECT_FALSE(form->Controls.enabled(QStringLiteral("BtnInsert")));
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2024"));
    EXPECT_EQ(form->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出3条;共3条"));
    EXPECT_EQ(form->GridFooterRows, 1);
    // year and month: March has the demo bill, April nothing
    form->Controls.setChecked(QStringLiteral("ChkNy"), true);
    // EdtYear still holds 2024, so ticking the box and entering 4 narrows the report to April
    // 2024.
    form->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    form->btnQryExClick();
    EXPECT_EQ(form->TotalRecordCount, 0);
    EXPECT_EQ(form->GridFooterRows, 0);
    // The timer handler is called by hand, so the blinking is tested without waiting: the first
    // tick gives red, the second green.
    form->tmrQryTimer();
    EXPECT_EQ(form->Controls[QStringLiteral("btnQryEx")].fontColor, QColor(Qt::red));
    form->tmrQryTimer();
    EXPECT_EQ(form->Controls[QStringLiteral("btnQryEx")].fontColor, QColor(Qt::green));
    // One button toggles the query panel and shows what it would do next: ↑ while the panel is
    // hidden, ↓ while it is shown.
    form->btnHideClick();
    EXPECT_FALSE(form->Controls.visible(QStringLiteral("pnlQuery")));
    EXPECT_EQ(form->Controls[QStringLiteral("btnHide")].caption, QStringLiteral("↑"));
    form->btnHideClick();
    EXPECT_EQ(form->Controls[QStringLiteral("btnHide")].caption, QStringLiteral("↓"));
}
