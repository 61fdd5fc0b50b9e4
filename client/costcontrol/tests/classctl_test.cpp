// The material class window of a control-mode company over the demo database in process: tabs,
// a review through three levels, the price ladder, the unique-code check, "全删除", the import
// merge and the server calls.
#include "cost_support.h"
#include "costforms.h"
#include "targets/classctl.h"
#include "veltrane/framework/import/drsjanc.h"

#include <gtest/gtest.h>

namespace veltrane::costcontrol::test {
namespace {

using core::SilentAbort;

// Drives the material target window over an in-process demo database and checks both the sheet and
// the stored Ctl0011 rows. A test takes a fixture, adjusts session, rights or data first, then
// calls open(), because the window loads its rows while it is created. It finds a record by key
// with rowOf(), edits it with setCell(), calls a button handler, and reads the outcome back with
// value(), which asks the server and not the sheet. A refused action shows as a SilentAbort
// exception plus the last message text. WizardRows supplies the rows for the import test.
struct ClassFixture : CostFixture {
    ClassFixture() {
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        env.sheetServer = &sql;
        installEnvironment();
        core::TGVar& g = session.Record();
        g.ComID = QStringLiteral("0101C");
        g.ProjID = QStringLiteral("0101C001G");
        g.ProjName = QStringLiteral("城东道路改造工程");
        g.IsAZ = true;
        g.chkkzj = false;
    }
    // describe() must run before FormCreate(), since it supplies the caption, the template name
    // and the SqlVar condition that narrows the window to cost 002 materials. The caller owns the
    // window and must let it go before the fixture, whose env it was built on.
    std::unique_ptr<TFrmMaterialCtlTargetEx> open() {
        describe({{"CaptionName", QStringLiteral("材料费指标")},
                  {"TheType", QStringLiteral("材料")},
                  {"Val1", QStringLiteral("002")},
                  {"CellFileName", QStringLiteral("CB材料指标A.cll")},
                  {"SqlVar", QStringLiteral("  and CostID = '002' and JSType='材料' ")}});
        auto w = std::make_unique<TFrmMaterialCtlTargetEx>(env);
        w->FormCreate();
        return w;
    }
    // Returns 0 when the key is not on the current tab; records start below FieldRow, so 0 cannot
    // be mistaken for one. Row numbers hold only until the sheet is reloaded, which is why tests
    // look the row up again after a save or a tab change.
    static int rowOf(TFrmMaterialCtlTargetEx& w, const QString& key) {
        framework::SheetBinder& b = w.Sheet();
        b.LocateRecordEnd();
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
            if (b.RowKey(r) == key) return r;
        return 0;
    }
    // The C++ type of the value picks the cell kind: a QString passes 0, anything else 1. Pass
    // prices as 95.0 and codes as QString, or the cell gets the wrong kind. The row is marked
    // changed here because the cell is set from code and not by typing.
    static void setCell(TFrmMaterialCtlTargetEx& w, const char* name, const QVariant& value, int row) {
        w.Sheet().SetColumnCell(QString::fromLatin1(name), value, value.typeId() == QMetaType::QString ? 0 : 1, row);
        w.Sheet().MarkRowChanged(row);
    }
    // Field and key go into the statement as they stand, so pass plain column names and keys
    // without an apostrophe.
    QVariant value(const QString& field, const QString& key) {
        return server.value(QStringLiteral("select %1 from Ctl0011 where MachID='%2'").arg(field, key));
    }
};

TEST(ClassWindow, TabsListTheirClasses) {
    ClassFixture f;
    auto w = f.open();
    EXPECT_EQ(w->CdsMaster.recordCount(), 7);  // every class but the auxiliary materials
    w->TabChange(3);
    EXPECT_EQ(w->CdsMaster.recordCount(), 1);
    EXPECT_EQ(w->CurrentTemplate, QStringLiteral("CB材料指标D.cll"));
    EXPECT_FALSE(w->Controls.visible(QStringLiteral("btnSync")));
    w->TabChange(6);
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("chkDelAll")));
    EXPECT_EQ(w->Levels.level1, QStringLiteral("isAudi1"));
    // the name filter finds by pinyin initials; an apostrophe stays in its literal
    w->TabChange(0);
    // The letters are the initials of luo, wen, gang, so LWG finds 螺纹钢 although no stored name
    // holds those letters.
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("LWG"));
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("螺'纹"));
    w->Controls.setText(QStringLiteral("cbxCllb"), QStringLiteral("甲'控"));
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 0);
    // A count of 0 alone would not show how the condition was built, so the text is checked too:
    // 螺'纹 must appear with its apostrophe doubled, inside the percent signs.
    EXPECT_TRUE(w->QueryWhere().contains(QStringLiteral("'%螺''纹%'")));
}

// The three levels run in order on one record, and each stage relies on the prices and flags saved
// by the stage before it, so the blocks cannot be reordered or run alone.
TEST(ClassWindow, TenderPricedReviewThroughThreeLevels) {
    ClassFixture f;
    auto w = f.open();
    w->TabChange(3);
    framework::SheetBinder& b = w->Sheet();
    const int row = f.rowOf(*w, QStringLiteral("CTL-C003"));
    // rowOf() starts at FieldRow + 1, so 5 also fixes the field row at 4. This is an ASSERT
    // because a result of 0 would send the edits below to a row that holds no record.
    ASSERT_EQ(row, 5);  // the first record row
    // level 1 needs the tender price
    w->btnAudiClick();
    EXPECT_THROW(w->BtnApplyClick(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：[招标确认单价] 不能为空，请检查并且输入！"));
    f.setCell(*w, "N_qyxj", 95.0, row);
    // The refused apply left the review pending: with the price filled in, applying again is
    // enough and btnAudiClick() is not repeated.
    w->BtnApplyClick();
    EXPECT_EQ(f.value(QStringLiteral("IsAudi1"), QStringLiteral("CTL-C003")).toInt(), 1);
    EXPECT_EQ(f.value(QStringLiteral("cllb"), QStringLiteral("CTL-C003")).toString(), QStringLiteral("招标定价"));
    // level 2 needs the purchase price, below the tender price
    w->NAudi6Click(2);
    EXPECT_THROW(w->BtnApplyClick(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：[采购确认单价] 不能为空，请检查并且输入！"));
    const int r2 = f.rowOf(*w, QStringLiteral("CTL-C003"));
    f.setCell(*w, "N_cgxj", 96.0, r2);
    EXPECT_THROW(w->BtnApplyClick(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("沥青混凝土AC-13采购单价不能大于招标确认价!"));
    // Equal prices pass: 96 against a tender price of 95 was refused just above, while 95 against
    // 95 is saved. The check refuses only a purchase price that is greater.
    f.setCell(*w, "N_cgxj", 95.0, f.rowOf(*w, QStringLiteral("CTL-C003")));
    w->BtnApplyClick();
    EXPECT_EQ(f.value(QStringLiteral("IsAudi2"), QStringLiteral("CTL-C003")).toInt(), 1);
    // The request state already reads 已审核 here, before the third level has run, so it does not
    // mean that all three levels are done.
    EXPECT_EQ(f.value(QStringLiteral("ReqAudi"), QStringLiteral("CTL-C003")).toString(), QStringLiteral("已审核"));
    // level 3 moves the place of use entered in the review
    const int r3 = f.rowOf(*w, QStringLiteral("CTL-C003"));
    f.setCell(*w, "N_jdxz", QStringLiteral("K0+100~K0+800"), r3);
    w->NAudi6Click(3);
    // The click only sets the flag in the sheet; the database gets IsAudi3 from the apply that
    // follows. The place of use is typed into N_jdxz, but after the save it stands in UseAddr and
    // jdxz is empty, so it is moved and not copied.
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_isAudi3"), r3), QStringLiteral("1"));
    w->BtnApplyClick();
    EXPECT_EQ(f.value(QStringLiteral("IsAudi3"), QStringLiteral("CTL-C003")).toInt(), 1);
    EXPECT_EQ(f.value(QStringLiteral("UseAddr"), QStringLiteral("CTL-C003")).toString(), QStringLiteral("K0+100~K0+800"));
    EXPECT_TRUE(f.value(QStringLiteral("jdxz"), QStringLiteral("CTL-C003")).toString().isEmpty());
    EXPECT_FALSE(f.targetDetails.isEmpty());
}

TEST(ClassWindow, PricesMayFloatWithTheSwitch) {
    ClassFixture f;
    f.session.Record().chkkzj = true;
    auto w = f.open();
    // The session field and the box are opposites: chkkzj is true, yet chkKzj starts unticked. The
    // field has to be set before open() for the window to pick it up.
    EXPECT_FALSE(w->Controls.checked(QStringLiteral("chkKzj")));
    w->TabChange(3);
    const int row = f.rowOf(*w, QStringLiteral("CTL-C003"));
    f.setCell(*w, "N_kzj", 100.0, row);
    f.setCell(*w, "N_qyxj", 95.0, row);
    // 96 lies above the tender price of 95 but below the 100 in N_kzj, so only the comparison with
    // the tender price could object, and with the switch set this way it does not.
    f.setCell(*w, "N_cgxj", 96.0, row);
    w->BtnApplyClick();
    EXPECT_EQ(f.value(QStringLiteral("cgxj"), QStringLiteral("CTL-C003")).toDouble(), 96);
    // on tab 6 the purchase price stays below the limit price whatever the switch says
    w->TabChange(6);
    const int aux = f.rowOf(*w, QStringLiteral("CTL-C006"));
    f.setCell(*w, "N_cgxj", 7.5, aux);
    EXPECT_THROW(w->BtnApplyClick(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("铁钉50mm采购单价不能大于招标确认价!"));
}

TEST(ClassWindow, CodesThatDifferOnlyInCaseOrABlankAreRefused) {
    ClassFixture f;
    auto w = f.open();
    const int row = f.rowOf(*w, QStringLiteral("CTL-C009"));
    // CTL-C001 already holds 0101001, so the trailing blank is the only difference between the two
    // codes. The check must ignore it, and the refusal must leave the stored 0101002 untouched.
    f.setCell(*w, "N_MaterialID", QStringLiteral("0101001 "), row);
    EXPECT_THROW(w->BtnApplyClick(), SilentAbort);
    EXPECT_TRUE(f.lastText().contains(QStringLiteral("材料编码重复，请检查!"))) << f.lastText().toStdString();
    EXPECT_EQ(f.value(QStringLiteral("MaterialID"), QStringLiteral("CTL-C009")).toString(), QStringLiteral("0101002"));
}

TEST(ClassWindow, DeleteAllKeepsAuditedRows) {
    ClassFixture f;
    auto w = f.open();
    w->TabChange(6);
    w->Controls.setChecked(QStringLiteral("chkDelAll"), true);
    // Tab 6 lists CTL-C006 and CTL-C007. The delete takes the unaudited CTL-C007 and passes over
    // the audited CTL-C006 without aborting, so the list goes from two records to one.
    w->BtnDelClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Ctl0011 where MachID='CTL-C007'")), 0);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Ctl0011 where MachID='CTL-C006'")), 1);
    EXPECT_EQ(w->CdsMaster.recordCount(), 1);
}

TEST(ClassWindow, MergeAndRenumberOnTheServer) {
    ClassFixture f;
    // Gives CTL-C009 the name, model and unit of CTL-C001, so that the two differ only in their
    // codes. It runs before open() so that the window loads the changed row.
    f.server.exec(QStringLiteral("update Ctl0011 set sName='螺纹钢', TheType='HRB400 Φ16', TheUnit='t' where MachID='CTL-C009'"));
    auto w = f.open();
    // The merge works from the current row: with the cursor on CTL-C001, its code 0101001 is the
    // one that CTL-C009 takes over.
    w->Sheet().CellEx().moveToCell(5, f.rowOf(*w, QStringLiteral("CTL-C001")));
    w->MergeMaterialClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("合并成功！"));
    EXPECT_EQ(f.value(QStringLiteral("MaterialID"), QStringLiteral("CTL-C009")).toString(), QStringLiteral("0101001"));
    // Puts a different code back so that the renumbering has something to correct; after the merge
    // the codes were already equal and the next check would pass without any work done.
    f.server.exec(QStringLiteral("update Ctl0011 set MaterialID='0101009' where MachID='CTL-C009'"));
    w->RenumberClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("修正所有材料编号成功！"));
    EXPECT_EQ(f.value(QStringLiteral("MaterialID"), QStringLiteral("CTL-C009")).toString(), QStringLiteral("0101001"));
    EXPECT_TRUE(f.costSql.last().endsWith(QStringLiteral(",' ',' ',' ',' ',1121")));
}

struct WizardRows {
    dataset::ClientDataSet rows;
    WizardRows() {
        rows.setFieldDefs(framework::BudgetMaterialFieldDefs());
        rows.createDataSet();
    }
    // Money is derived from the other two numbers, so a row of 40 at 55 carries 2200. Each call
    // posts its row and leaves the dataset in browse state for the import.
    void add(const QString& id, const QString& name, const QString& type, const QString& unit, double total, double price) {
        rows.append();
        rows.fieldByName(QStringLiteral("ResID")).setAsString(id);
        rows.fieldByName(QStringLiteral("ResName")).setAsString(name);
        rows.fieldByName(QStringLiteral("ResType")).setAsString(type);
        rows.fieldByName(QStringLiteral("ResUnit")).setAsString(unit);
        rows.fieldByName(QStringLiteral("ResTotal")).setAsFloat(total);
        rows.fieldByName(QStringLiteral("ResPrice")).setAsFloat(price);
        rows.fieldByName(QStringLiteral("ResMoney")).setAsFloat(total * price);
        rows.post();
    }
};

TEST(ClassWindow, ImportMergesAndRefusesRowsWithoutCode) {
    ClassFixture f;
    auto w = f.open();
    const int before = f.server.count(QStringLiteral("select count(*) from Ctl0011 where ProjID='0101C001G'"));
    WizardRows in;
    in.add(QStringLiteral("C0101001"), QStringLiteral("螺纹钢"), QStringLiteral("HRB400 Φ16"), QStringLiteral("t"), 260, 4100);
    in.add(QString(), QStringLiteral("无编号材料"), QStringLiteral("x"), QStringLiteral("m"), 1, 1);
    // Hands over a pointer to the rows held by this test, so both imports read the same dataset
    // and the edits made between them are seen by the second one.
    w->RunImportWizard = [&](int, QString*, QString*) { return &in.rows; };
    w->BtnImportClick();
    EXPECT_TRUE(f.lastText().contains(QStringLiteral("2 无编号材料"))) << f.lastText().toStdString();
    // One row without a code stops the whole import: the valid first row is not written either, so
    // the quantity of CTL-C001 stays at 210 instead of becoming 260.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Ctl0011 where ProjID='0101C001G'")), before);
    EXPECT_EQ(f.value(QStringLiteral("kzl"), QStringLiteral("CTL-C001")).toDouble(), 210);
    // without the bad row: the matching target is updated, a new one appended
    in.rows.last();
    in.rows.deleteRecord();
    in.add(QStringLiteral("C0801002"), QStringLiteral("钢模板"), QStringLiteral("P3015"), QStringLiteral("m2"), 40, 55);
    w->BtnImportClick();
    // The incoming code C0101001 has a leading C that the stored 0101001 lacks, yet the row
    // updates CTL-C001 and adds no second target. The count therefore grows by one, for the
    // formwork row alone.
    EXPECT_EQ(f.value(QStringLiteral("kzl"), QStringLiteral("CTL-C001")).toDouble(), 260);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Ctl0011 where ProjID='0101C001G'")), before + 1);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Ctl0011 where MaterialID='C0801002' and kze=2200")), 1);
}

TEST(ClassWindow, DirectoryForRowsWithoutClass) {
    ClassFixture f;
    auto w = f.open();
    w->Controls.setText(QStringLiteral("cbxCllb"), QStringLiteral("大宗控价"));
    w->Controls.setText(QStringLiteral("edtMlbh"), QStringLiteral("01"));
    w->Controls.setText(QStringLiteral("edtMlmc"), QStringLiteral("钢材"));
    // The three boxes are read by this call, so they are filled first. CTL-C009 has no class and
    // takes the new one; CTL-C001 keeps 甲控材料, which shows that a class already given is not
    // overwritten.
    w->N4Click();
    EXPECT_EQ(f.value(QStringLiteral("cllb"), QStringLiteral("CTL-C009")).toString(), QStringLiteral("大宗控价"));
    EXPECT_EQ(f.value(QStringLiteral("mlmc"), QStringLiteral("CTL-C009")).toString(), QStringLiteral("钢材"));
    EXPECT_EQ(f.value(QStringLiteral("cllb"), QStringLiteral("CTL-C001")).toString(), QStringLiteral("甲控材料"));
}

TEST(ClassWindow, AfterASaveTheRepeatedCodesOfTheProjectAreOffered) {
    ClassFixture f;
    // an auxiliary target (not on the first tab) uses the code of a loaded one
    f.server.exec(QStringLiteral("update Ctl0011 set MaterialID='0101001' where MachID='CTL-C007'"));
    auto w = f.open();
    const int row = f.rowOf(*w, QStringLiteral("CTL-C009"));
    f.setCell(*w, "N_kzl", 155.0, row);
    // The answers are used up in the order the boxes appear, so the plain confirmation comes
    // first. The Yes to the second box is what puts the repeated codes on the sheet.
    f.boxes.answers = {core::IDOK, core::IDYES};  // "保存成功！", then message 101
    w->BtnApplyClick();
    EXPECT_EQ(f.value(QStringLiteral("kzl"), QStringLiteral("CTL-C009")).toDouble(), 155);
    ASSERT_EQ(w->CDSlj.recordCount(), 2);
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);  // the sheet shows the repeated codes
    EXPECT_TRUE(f.rowOf(*w, QStringLiteral("CTL-C007")) > 0);
    // the duplicate finders
    f.server.exec(QStringLiteral("update Ctl0011 set MaterialID='0101001' where MachID='CTL-C009'"));
    w->Controls.setChecked(QStringLiteral("chkCodeDup"), true);
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);  // C001 and C009: one name, one code
    w->Controls.setChecked(QStringLiteral("chkCodeDup"), false);
    w->Controls.setChecked(QStringLiteral("chkNameDup"), true);
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 0);  // no two targets share name, model and unit
}

TEST(ClassWindow, WithoutTheAuditRightTheTabsAuditColumnsAreHidden) {
    ClassFixture f;
    core::TUserRights r = f.allRights();
    r.CanAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    auto w = f.open();
    w->TabChange(3);
    framework::SheetBinder& b = w->Sheet();
    int want = 30;  // the three audit columns side by side, after the bill item's four columns
    for (const char* name : {"N_isAudi1", "N_isAudi2", "N_isAudi3"}) {
        const int col = b.NameColumn(QString::fromLatin1(name));
        // The expected columns are 30, 31 and 32, as want goes up after each comparison. It is an
        // ASSERT so that the hidden state is not read from a wrong column.
        ASSERT_EQ(col, want++) << name;
        EXPECT_TRUE(b.CellEx().model().colHidden(col, 0)) << name;
    }
    // Hiding the columns is not the only guard: the handler itself refuses when it is called
    // directly without the right.
    EXPECT_THROW(w->NAudi6Click(2), core::SilentAbort);
}

TEST(ClassWindow, DoubleClickDrillsDownIntoTheMaterialsOfTheValuation) {
    ClassFixture f;
    auto w = f.open();
    QStringList shown;
    w->ShowValuation = [&](const QString& text, int page) { shown << QStringLiteral("%1@%2").arg(text).arg(page); };
    w->RowDblClick(f.rowOf(*w, QStringLiteral("CTL-C001")));
    w->RowDblClick(w->Sheet().FieldRow);  // not a record row
    // Comparing the whole list proves two things at once: the record row passed its material code
    // and page 2, and the double click on the field row added nothing.
    EXPECT_EQ(shown, QStringList{QStringLiteral("0101001@2")});
}

}  // namespace
}  // namespace veltrane::costcontrol::test
