// The sheet ancestors besides the full bill, without a display, over the demo database in process:
// the sheet window's rows and save, the master/detail audit cells, the report's query texts and
// paging, row entry with its audit of all rows and the notice, the single-record form.
#include "ancestor_support.h"
#include "veltrane/core/helpers/settings.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using namespace veltrane::framework::samples;

namespace {

// Runs the lifecycle in the order the forms expect, FormCreate and then FormShow. With show false
// the caller gets a created form and has to show it itself.
template <typename T>
std::unique_ptr<T> open(const AncestorEnvironment& env, bool show = true) {
    auto form = std::make_unique<T>(env);
    form->FormCreate();
    if (show) form->FormShow();
    return form;
}

// Addresses the sheet by cell name and line number. Line n sits at sheet row FieldRow + n, so
// lines count from 1 and n = 0 would be the field row itself. It holds only a reference, so the
// form has to outlive it.
struct Cells {
    TFrmAncestorExCell& form;
    SheetBinder& b() { return form.Sheet(); }
    int row(int n) { return b().FieldRow + n; }
    int col(const char* name) { return b().NameColumn(QString::fromLatin1(name)); }
    QString state(int n) { return b().RowState(row(n)); }
    QString cell(const char* name) { return b().GetNamedCellText(QString::fromLatin1(name)); }
    QString line(const char* name, int n) { return b().GetColumnCellText(QString::fromLatin1(name), row(n)); }
    // Commits through the sheet's edit path instead of setting the cell directly, so a locked cell
    // refuses the text and the result is false.
    bool type(const char* name, int n, const QString& text) { return b().CellEx().commitEdit(col(name), row(n), text); }
    bool typeHeader(const char* name, const QString& text) {
        int c = 0, r = 0;
        // The && matters: when the name is not on the sheet, c and r are not used, and no text
        // lands in cell 0,0.
        return b().LocateName(QString::fromLatin1(name), &c, &r) && b().CellEx().commitEdit(c, r, text);
    }
    // Asks for the input mode of the cell itself, which is a different thing from the row state
    // that state() returns.
    bool locked(const char* name, int n) { return b().CellEx().getCellInput(col(name), row(n), b().ActiveSheet) == sheet::kInputReadOnly; }
};

// Runs a handler and returns the text of the last box that had only an OK button, or an empty
// string if there was none. Boxes shown earlier are dropped first, so the answer belongs to this
// call. Question boxes are skipped because their buttons differ. SilentAbort is swallowed, as it
// merely ends a handler; other exceptions pass through and fail the test.
template <typename F>
QString refusal(AncestorFixture& fx, F&& f) {
    fx.boxes.shown.clear();
    try {
        f();
    } catch (const core::SilentAbort&) {
    }
    for (auto it = fx.boxes.shown.rbegin(); it != fx.boxes.shown.rend(); ++it)
        if (it->buttons == core::BoxButtons::Ok) return it->text;
    return QString();
}

}  // namespace

// ================================================================================================
// TFrmAncestorExCell

TEST(SheetWindow, RowsAreTypedSavedAndLinkedToTheirBill) {
    AncestorFixture fx;
    auto form = open<TFrmSampleSheet>(fx.env);
    Cells c{*form};
    EXPECT_EQ(form->Controls[QStringLiteral("BtnInsert")].caption, QStringLiteral("追加一行"));
    EXPECT_EQ(c.line("N_MaterialName", 1), QStringLiteral("螺纹钢"));
    ASSERT_TRUE(c.type("N_Total", 1, QStringLiteral("3")));
    EXPECT_EQ(c.state(1), kStateEdit);
    ASSERT_TRUE(c.type("N_MaterialName", 4, QStringLiteral("碎石")));
    ASSERT_TRUE(c.type("N_TheUnit", 4, QStringLiteral("立方米")));
    ASSERT_TRUE(c.type("N_Total", 4, QStringLiteral("6")));
    EXPECT_EQ(c.state(4), kStateInsert);
    EXPECT_FALSE(form->Sheet().RowKey(c.row(4)).isEmpty());  // a new row takes a key when first typed in
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + form->BillKey +
                              QStringLiteral("' and MaterialName='碎石' and Total=6")),
              1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Total=3")), 1);
    EXPECT_EQ(c.state(4), kStateBrowse);
    // the template's row check refuses a line without quantity; the rows stay for another try
    ASSERT_TRUE(c.type("N_MaterialName", 5, QStringLiteral("木方")));
    // Here the save throws instead of showing a box, so the row must still be in the insert state
    // and the server must hold nothing of it.
    EXPECT_THROW(form->BtnApplyClick(), std::exception);
    EXPECT_EQ(c.state(5), kStateInsert);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where MaterialName='木方'")), 0);
}

TEST(SheetWindow, RightsReachTheSheetSide) {
    AncestorFixture fx;
    core::TUserRights r;
    // Only seeing and editing are granted. The delete right keeps its default, which the check on
    // Rights.CanDel below expects to be false.
    r.CanSee = r.CanEdit = true;
    fx.logInAs(QStringLiteral("lisi"), QStringLiteral("李四"), r);
    auto form = open<TFrmSampleSheet>(fx.env);
    EXPECT_FALSE(form->Sheet().Rights.CanDel);
    EXPECT_TRUE(form->Sheet().Rights.CanEdit);
    Cells c{*form};
    // The cursor stands on a stored line, so there is a row to delete and the missing right
    // decides the outcome.
    form->Sheet().CellEx().moveToCell(c.col("N_Memo"), c.row(1));
    EXPECT_EQ(refusal(fx, [&] { form->BtnDelClick(); }), QStringLiteral("系统提示：当前数据处于锁定或者您尚未获得授权，不能删除数据!"));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail")), 3);
}

// ================================================================================================
// TFrmAncestorExCellMD

TEST(SheetBillMD, AuditCellsFollowTheLevels) {
    AncestorFixture fx;
    fx.logInAs(QStringLiteral("wangwu"), QStringLiteral("王五"), AncestorFixture::allRights(2));
    auto form = open<TFrmSampleBillMD>(fx.env);
    Cells c{*form};
    EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("btnAudi")));
    // Levels are signed from the bottom up: btnAudiClick signs level 1, NAudi6Click(2) signs level
    // 2, and the save then stores AudiFlag=2 together with IsAudi=1.
    form->btnAudiClick();
    EXPECT_EQ(c.cell("M_Audi_1"), QStringLiteral("王五"));
    form->NAudi6Click(2);
    EXPECT_EQ(c.cell("M_Audi_2"), QStringLiteral("王五"));
    form->BtnApplyClick();
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill where AudiFlag=2 and IsAudi=1")), 1);
    fx.boxes.answers = {core::IDYES};
    form->NRAudi6Click(2);
    EXPECT_EQ(c.cell("M_Audi_2"), QString());
    // The flag falls from 2 to 1 in the data set only. Nothing has been saved since, and this is
    // the pending change that the close query below asks about.
    EXPECT_EQ(form->Bills.fieldByName(QStringLiteral("AudiFlag")).asInteger(), 1);
    // closing with an unsaved change asks
    fx.boxes.answers = {core::IDCANCEL};
    // Cancel keeps the window open, so the query returns false; No lets it close, so it returns
    // true.
    EXPECT_FALSE(form->FormCloseQuery());
    fx.boxes.answers = {core::IDNO};
    EXPECT_TRUE(form->FormCloseQuery());
}

// ================================================================================================
// TFrmAncestorExCellRep

struct ParamCase {
    // One row of the table below: whether the year and month filter is ticked, the two texts as
    // typed, and the SQL argument text they should give. The inputs are read as Latin-1 and the
    // expected text as UTF-8.
    bool ticked;
    const char* year;
    const char* month;
    const char* expected;
};

// Adds nothing to the gtest base; it only carries the parameter, so that each ParamCase runs as a
// test of its own.
class ReportParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ReportParams, YearAndMonth) {
    const ParamCase& p = GetParam();
    AncestorFixture fx;
    // Built without FormCreate or FormShow: the parameter texts are made from the controls alone,
    // and no query has to run.
    TFrmAncestorExCellRep form(fx.env);
    form.Controls.setChecked(QStringLiteral("ChkNY"), p.ticked);
    form.Controls.setText(QStringLiteral("EdtYear"), QString::fromLatin1(p.year));
    form.Controls.setText(QStringLiteral("EdtMonth"), QString::fromLatin1(p.month));
    EXPECT_EQ(form.YearMonthParams(), QString::fromUtf8(p.expected));
}

// Unticked gives two empty literals, whatever was typed. Ticked trims both texts and quotes them,
// so " 2019 " becomes '2019'. A quote inside is doubled: 2019' becomes '2019''', where the last
// three marks are the doubled quote and the closing one.
INSTANTIATE_TEST_SUITE_P(Ancestor, ReportParams,
                         ::testing::Values(ParamCase{false, "2019", "3", "'',''"}, ParamCase{true, " 2019 ", " 3 ", "'2019','3'"},
                                           ParamCase{true, "2019'", "3", "'2019''','3'"}));  // a quote stays in its text

TEST(SheetReport, DateRangeIsCheckedBeforeTheQuery) {
    AncestorFixture fx;
    TFrmAncestorExCellRep form(fx.env);
    // With chk3 unticked the range is two empty literals, which the query takes as its arguments
    // in place of dates.
    EXPECT_EQ(form.DateRangeParams(), QStringLiteral("'',''"));
    form.Controls.setChecked(QStringLiteral("chk3"), true);
    form.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-01-01"));
    form.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-25"));
    EXPECT_EQ(form.DateRangeParams(), QStringLiteral("'2024-01-01','2024-04-25'"));
    // The last day before the limit of 1949-10-01, so this tries the edge of the range and not
    // just some old date.
    form.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("1949-09-30"));
    try {
        form.DateRangeParams();
        ADD_FAILURE() << "a date before 1949-10-01 was taken";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期不正确,请检查!"));
    }
}

TEST(SheetReport, QueriesPageByPageReadOnly) {
    AncestorFixture fx;
    auto form = open<TFrmSampleSheetRep>(fx.env);
    Cells c{*form};
    EXPECT_FALSE(form->CanSave);
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtPageSize")), QStringLiteral("20"));
    EXPECT_EQ(form->Controls.text(QStringLiteral("medtEnd")), QStringLiteral("2024-04-25"));
    EXPECT_EQ(form->TotalRows, 3);
    EXPECT_EQ(c.line("N_MaterialName", 3), QStringLiteral("中砂"));
    // Read-only shows at both levels: the row state says so, and the single cell refuses input
    // too.
    EXPECT_EQ(c.state(1), kStateReadOnly);
    EXPECT_TRUE(c.locked("N_Total", 1));
    // "上一页" on page 1 queries page 1 again; "下一页" always queries the next page
    form->Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("2"));
    // Three rows at two a page: page 1 holds 2, page 2 holds 1, page 3 holds none. The page number
    // still goes up to 3, as moving forward does not stop at the last filled page.
    form->BtnPirPageClick();
    EXPECT_EQ(form->Page(), 1);
    EXPECT_EQ(form->CdsMaster.recordCount(), 2);
    form->BtnNextPageClick();
    EXPECT_EQ(form->Page(), 2);
    EXPECT_EQ(form->CdsMaster.recordCount(), 1);
    form->BtnNextPageClick();
    EXPECT_EQ(form->Page(), 3);
    EXPECT_EQ(form->CdsMaster.recordCount(), 0);
    // a bad date stops the query
    form->Controls.setChecked(QStringLiteral("chk3"), true);
    form->Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("1949-09-30"));
    // The date error leaves the click handler as an exception, so a caller has to be ready to
    // catch it.
    EXPECT_THROW(form->btnQryExClick(), core::Error);
}

TEST(SheetReport, HiddenQueryPanelIsRemembered) {
    AncestorFixture fx;
    {
        auto form = open<TFrmSampleSheetRep>(fx.env);
        EXPECT_EQ(form->Controls[QStringLiteral("btnHide")].caption, QStringLiteral("隐藏查询"));
        // One click hides the panel and swaps the caption, which names what the next click will
        // do, not the present state.
        form->btnHideClick();
        EXPECT_FALSE(form->Controls.visible(QStringLiteral("pnlQuery")));
        EXPECT_EQ(form->Controls[QStringLiteral("btnHide")].caption, QStringLiteral("打开查询"));
    }
    // The first window was destroyed at the end of the block above, so the hidden panel can only
    // come from a setting kept outside the window.
    auto again = open<TFrmSampleSheetRep>(fx.env);
    EXPECT_FALSE(again->Controls.visible(QStringLiteral("pnlQuery")));
    EXPECT_EQ(again->Controls[QStringLiteral("btnHide")].caption, QStringLiteral("打开查询"));
}

TEST(SheetReport, PickedProjectBecomesTheWindowsOwn) {
    AncestorFixture fx;
    auto form = open<TFrmSampleSheetRep>(fx.env);
    // The fixture answers a pick by window class name. The first value lands in the name box and
    // the second becomes the project ID.
    fx.picks[QStringLiteral("TfrmPickProj")] = {QStringLiteral("城东道路"), QStringLiteral("01002G"), QStringLiteral("01")};
    form->btnProjClick();
    EXPECT_EQ(form->Controls.text(QStringLiteral("edtProjName")), QStringLiteral("城东道路"));
    EXPECT_EQ(form->GetProjID(), QStringLiteral("01002G"));
    // The form and its sheet side each report a project ID, and a pick has to change both or they
    // would disagree about whose rows are shown.
    EXPECT_EQ(form->Sheet().GetProjID(), QStringLiteral("01002G"));
    form->btnQryExClick();
    EXPECT_EQ(form->TotalRows, 0);  // no bills in that project
    // the material pick sets the type code while it shows
    fx.env.pick = [&](const QString& cls, const QStringList&) -> std::optional<QStringList> {
        // This check runs inside the pick callback, the only moment when the code is set; after
        // the click it is empty again.
        EXPECT_EQ(fx.session.Record().TypeCode, QStringLiteral("2"));
        if (cls != QLatin1String("TFrmMaterialInfo")) return std::nullopt;
        return QStringList{QStringLiteral("螺纹钢"), QStringLiteral("HRB400"), QStringLiteral("吨")};
    };
    // The window was opened before the callback was replaced, so the new one is set on the form's
    // own Env as well.
    form->Env.pick = fx.env.pick;
    form->btnCLPickClick();
    // Of the three picked values, the second one is the type text.
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtType")), QStringLiteral("HRB400"));
    EXPECT_EQ(fx.session.Record().TypeCode, QString());
}

// ================================================================================================
// TFrmAncestorExCellRow

TEST(SheetRows, AuditLocksToTheAuditColumnAndReAuditUnlocksAll) {
    AncestorFixture fx;
    auto form = open<TFrmSampleRows>(fx.env);
    form->Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    Cells c{*form};
    ASSERT_EQ(c.line("N_IsAudi", 1), QStringLiteral("0"));
    // One click marks the header cell and every line. The lines are left in the edit state, so the
    // audit is still unsaved at this point.
    form->btnAudiClick();
    EXPECT_EQ(c.cell("M_IsAudi"), QStringLiteral("1"));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(c.line("N_IsAudi", n), QStringLiteral("1"));
        EXPECT_EQ(c.state(n), kStateEdit);
    }
    EXPECT_TRUE(c.locked("N_MaterialName", 1));
    EXPECT_TRUE(c.locked("N_IsAudi", 1));
    form->Lines.checkBrowseMode();
    fx.boxes.answers = {core::IDYES};
    form->BtnReAudiClick();
    EXPECT_EQ(c.cell("M_IsAudi"), QStringLiteral("0"));
    EXPECT_EQ(c.line("N_IsAudi", 2), QStringLiteral("0"));
    // The lock follows the audit flag: once the flag is back to 0 the cell opens again, with no
    // save in between.
    EXPECT_FALSE(c.locked("N_MaterialName", 2));
}

TEST(SheetRows, NoticeAfterTheSaveTellsWhetherEveryRowIsAudited) {
    AncestorFixture fx;
    fx.session.Update([&](core::TGVar& s) { s.IsFlow = true; });
    auto form = open<TFrmSampleRows>(fx.env);
    Cells c{*form};
    // one line left unaudited among audited ones
    fx.server.exec(QStringLiteral("update SampleBillDetail set IsAudi=1 where RecNO<>2"));
    // The update above went straight to the server, behind the window's back, so the rows have to
    // be queried again before the window knows about it.
    form->btnQryExClick();
    ASSERT_TRUE(c.type("N_Memo", 2, QStringLiteral("抽检")));
    form->BtnApplyClick();
    // The closing 10 says that some row is still unaudited; when all rows are audited the notice
    // ends in 11. The message argument before it is empty in both cases.
    EXPECT_EQ(fx.execs.back(),
              QStringLiteral("exec SendMsgTip '01','01001G','示例入库明细录入','示例入库明细录入','示例入库明细录入','',10"));
    // The cursor is put on the last row first, so finding it on RecNO 2 afterwards proves that
    // AfterSave moved it. The scan passes audited rows, ends at the unaudited one and does not
    // restore the position, so code that runs after a save must not rely on the current record.
    form->Lines.last();
    form->AfterSave();
    EXPECT_EQ(form->Lines.fieldByName(QStringLiteral("RecNO")).asInteger(), 2);  // the scan stopped there
    fx.server.exec(QStringLiteral("update SampleBillDetail set IsAudi=1"));
    form->btnQryExClick();
    EXPECT_FALSE(c.type("N_Memo", 3, QStringLiteral("抽检")));  // audited rows are locked
    form->BtnApplyClick();
    // The typing was refused, so no row has changed, yet the save still sends a notice. The
    // earlier ones ended in 10, so an ending of 11 has to be a new one.
    EXPECT_TRUE(fx.execs.back().endsWith(QStringLiteral(",'',11")));
}

TEST(SheetRows, NewRowTakesTheMonthAndProject) {
    AncestorFixture fx;
    auto form = open<TFrmSampleRows>(fx.env);
    Cells c{*form};
    form->Sheet().LocateRecordEnd();
    // Line n sits at FieldRow + n, so this difference is the number of record rows. LastRecordRow
    // is refreshed by LocateRecordEnd, which is why that call comes again after the insert.
    const int rows = form->Sheet().LastRecordRow - form->Sheet().FieldRow;
    form->BtnInsertClick();
    form->Sheet().LocateRecordEnd();
    EXPECT_EQ(form->Sheet().LastRecordRow - form->Sheet().FieldRow, rows + 1);
    EXPECT_EQ(c.cell("M_JSYear"), QStringLiteral("2024"));
    EXPECT_EQ(c.cell("M_JSMonth"), QStringLiteral("3"));
    EXPECT_EQ(c.cell("M_ProjName"), QStringLiteral("示范大厦工程"));
    // In this window the button named TlbtnDelRow carries the caption for searching, so go by the
    // caption and not by the name.
    EXPECT_EQ(form->Controls[QStringLiteral("TlbtnDelRow")].caption, QStringLiteral("查找"));
}

// ================================================================================================
// TFrmAncestorExCellSingle

TEST(SheetSingle, NewRecordSavedDeletedAndAuditedInItsSheet) {
    AncestorFixture fx;
    fx.server.exec(QStringLiteral("delete from SampleBill"));
    auto form = open<TFrmSampleSingle>(fx.env);  // an empty list starts a new record at once
    Cells c{*form};
    EXPECT_EQ(form->Bills.state(), dataset::DataSetState::Insert);
    EXPECT_EQ(c.cell("M_ProjName"), QStringLiteral("示范大厦工程"));
    ASSERT_TRUE(c.typeHeader("M_BillNo", QStringLiteral("RK-100")));
    ASSERT_TRUE(c.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司")));
    ASSERT_TRUE(c.typeHeader("M_JSDate", QStringLiteral("2024-03-20")));
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // JSMonth and ComID were never typed, so the window filled them in; month 3 agrees with the
    // typed date 2024-03-20.
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill where BillNo='RK-100' and JSMonth=3 and ComID='01'")), 1);
    // nothing more to send: no box
    fx.boxes.shown.clear();
    // The server's apply count is compared as well as the boxes, since a silent save could still
    // have sent something.
    const int applies = fx.server.applies;
    form->BtnApplyClick();
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.server.applies, applies);
    // audited: the delete is refused before its question
    form->Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form->btnAudiClick();
    EXPECT_TRUE(form->Bills.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    form->BtnApplyClick();
    EXPECT_EQ(refusal(fx, [&] { form->BtnDelClick(); }), QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    // The list was cleared by refusal(), so a single box means that only the refusal was shown and
    // the delete question never came up.
    EXPECT_EQ(fx.boxes.shown.size(), 1u);
    fx.boxes.answers = {core::IDYES};
    form->BtnReAudiClick();
    // The re-audit is saved too, so both the window and the server hold an unaudited record when
    // the delete is tried again.
    form->BtnApplyClick();
    // a "no" changes nothing; "yes" deletes at once
    fx.boxes.answers = {core::IDNO};
    // Used here only to swallow a possible SilentAbort from the declined question; the returned
    // text is of no interest.
    refusal(fx, [&] { form->BtnDelClick(); });
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill")), 1);
    fx.boxes.answers = {core::IDYES};
    refusal(fx, [&] { form->BtnDelClick(); });
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill")), 0);
}
