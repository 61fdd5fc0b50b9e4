// The change summary without a display, over the demo database in process: the query panel (days
// compared whole with both ends included, quotes as one value, invalid dates), one number for the
// new records of a save, the picks into their cell pairs, and the check step.
#include "contract_support.h"
#include "change/contract_change.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;
using framework::ControlSet;

namespace {

// FormCreate already runs the default query, so records a test wants listed at once must be
// inserted before this call.
std::unique_ptr<TFrmFinaChgTotal> openSummary(const framework::AncestorEnvironment& env) {
    auto form = std::make_unique<TFrmFinaChgTotal>(env);
    form->FormCreate();
    return form;
}

// Walks the dataset to its end, so the cursor no longer stands on the earlier record. Sorting
// makes the comparison independent of the query's order, and repeated dates stay in the list.
QStringList listedDates(TFrmFinaChgTotal& form) {
    QStringList out;
    for (form.FinaChg.first(); !form.FinaChg.eof(); form.FinaChg.next())
        out << form.FinaChg.fieldByName(QStringLiteral("JSDate")).asDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    out.sort();
    return out;
}

// The date must be written yyyy-MM-dd, because year and month are cut out by position:
// "2024-03-05" gives JSYear 2024 and JSMonth 3, the conversion to a number dropping the leading
// zero. Every record added here gets the number NO.900 and starts unlocked.
void addRecord(ContractFixture& fx, const char* id, const char* date) {
    fx.server.exec(QStringLiteral("insert into FinaChg (MachID, JSYear, JSMonth, JSDate, ComID, ProjID, CGComName, BillNO, isLock) "
                                  "values ('%1', %2, %3, '%4', '01', '01001G', '测试单位', 'NO.900', 0)")
                       .arg(QString::fromLatin1(id), QString::fromLatin1(date).left(4),
                            QString::number(QString::fromLatin1(date).mid(5, 2).toInt()), QString::fromLatin1(date)));
}

}  // namespace

TEST(ChangeSummary, TheDefaultQueryListsTheRecordsOfToday) {
    ContractFixture fx;
    addRecord(fx, "T-TODAY", "2024-03-27");  // the fixture's today
    auto form = openSummary(fx.env);
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2024"));
    EXPECT_EQ(form->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    // The demo record of 1 March is listed beside the added one, so the default range reaches back
    // to the first of the month and includes today.
    EXPECT_EQ(listedDates(*form), (QStringList{QStringLiteral("2024-03-01"), QStringLiteral("2024-03-27")}));
    SheetCells c{*form};
    // A loaded row must stand in browse state; otherwise the next save would treat it as edited.
    EXPECT_EQ(c.state(1), framework::kStateBrowse);
}

TEST(ChangeSummary, DateRangesIncludeBothDaysAndUntickedKeepsTheWideRange) {
    ContractFixture fx;
    auto form = openSummary(fx.env);
    ControlSet& q = form->Controls;
    // Both limits fall exactly on a record's day, so a comparison that left out either end would
    // lose a record. The record of 28 March lies after the fixture's today and appears only once
    // the end is moved.
    q.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-03-01"));
    q.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-03-28"));
    form->btnQryExClick();
    EXPECT_EQ(listedDates(*form), (QStringList{QStringLiteral("2024-03-01"), QStringLiteral("2024-03-28")}));
    // Moving the start by one day drops the record of 1 March and nothing else.
    q.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-03-02"));
    form->btnQryExClick();
    EXPECT_EQ(listedDates(*form), (QStringList{QStringLiteral("2024-03-28")}));
    // Unticking chk3 lifts only the date limits. The month and year boxes are conditions of their
    // own and are emptied too, or they would still narrow the list.
    q.setChecked(QStringLiteral("chk3"), false);
    q.setText(QStringLiteral("EdtMonth"), QString());
    q.setText(QStringLiteral("EdtYear"), QString());
    form->btnQryExClick();
    EXPECT_EQ(form->FinaChg.recordCount(), 3);  // the record of the day the demo was made too
    EXPECT_TRUE(form->FinaChg.commandText().contains(QStringLiteral(" and a.JSDate>'1900-01-01'  ")));
}

TEST(ChangeSummary, InvalidDatesAreRefusedAndQueryBoxesArriveAsOneValue) {
    ContractFixture fx;
    auto form = openSummary(fx.env);
    ControlSet& q = form->Controls;
    const QString before = form->FinaChg.commandText();
    // February 2024 has 29 days, so this date does not exist. The unchanged command text shows
    // that the dates are checked before the query is replaced.
    q.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-02-30"));
    EXPECT_EQ(refusal(fx, [&] { form->btnQryExClick(); }), QStringLiteral("日期不正确,请检查!"));
    EXPECT_EQ(form->FinaChg.commandText(), before);
    q.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-03-31"));
    // Each quote must arrive doubled inside the one like pattern, so O'Brien is searched as
    // O''Brien and the rest stays part of the name. No company matches, hence no records below.
    q.setText(QStringLiteral("edtCGComName"), QStringLiteral("O'Brien' or '1'='1"));
    // Text that is not a number must drop the month condition altogether; the query then does not
    // mention JSMonth.
    q.setText(QStringLiteral("EdtMonth"), QStringLiteral("3 or 1=1"));
    form->btnQryExClick();
    const QString sql = form->FinaChg.commandText();
    EXPECT_TRUE(sql.contains(QStringLiteral("a.CGComName like '%O''Brien'' or ''1''=''1%'"))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("JSMonth"))) << sql.toStdString();
    EXPECT_EQ(form->FinaChg.recordCount(), 0);
}

TEST(ChangeSummary, NewRecordsOfOneSaveShareOneNumberAndStoredOnesKeepTheirs) {
    ContractFixture fx;
    auto form = openSummary(fx.env);
    SheetCells c{*form};
    ASSERT_EQ(form->FinaChg.recordCount(), 1);
    // Row 1 holds the stored record, so rows 2 to 4 become new ones, dated 22, 23 and 24 March.
    for (int n = 2; n <= 4; ++n) {
        ASSERT_TRUE(c.type("N_JSDate", n, QStringLiteral("2024-03-2%1").arg(n)));
        ASSERT_TRUE(c.type("N_Quote", n, QStringLiteral("新变更%1").arg(n)));
    }
    // Editing the stored record in the same save shows that it is written without taking the new
    // number: its note changes while NO.001 stays.
    ASSERT_TRUE(c.type("N_Notes", 1, QStringLiteral("改备注")));
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from FinaChg where Quote like '新变更%'")), 3);
    // Three records but one distinct number: the number is drawn once per save, not once per
    // record.
    EXPECT_EQ(fx.count(QStringLiteral("select count(distinct BillNO) from FinaChg where Quote like '新变更%'")), 1);
    const QString number = fx.text(QStringLiteral("select BillNO from FinaChg where Quote='新变更2'"));
    EXPECT_TRUE(number.startsWith(QStringLiteral("NO."))) << number.toStdString();
    EXPECT_NE(number, QStringLiteral("NO.001"));
    EXPECT_EQ(fx.text(QStringLiteral("select BillNO from FinaChg where MachID='{35F1A0C0-0000-4000-8000-000000000001}'")),
              QStringLiteral("NO.001"));
    EXPECT_EQ(fx.text(QStringLiteral("select Notes from FinaChg where MachID='{35F1A0C0-0000-4000-8000-000000000001}'")),
              QStringLiteral("改备注"));
    // The month was never typed; the save derives it from the date.
    EXPECT_EQ(fx.text(QStringLiteral("select JSMonth from FinaChg where Quote='新变更3'")), QStringLiteral("3"));
}

TEST(ChangeSummary, CheckTicksEveryStoredRecordAndConfirmLocksTheTickedOnes) {
    ContractFixture fx;
    addRecord(fx, "T-1", "2024-03-05");
    addRecord(fx, "T-2", "2024-03-06");
    addRecord(fx, "T-3", "2024-03-07");
    auto form = openSummary(fx.env);
    // The three added records and the demo record of 1 March.
    ASSERT_EQ(form->FinaChg.recordCount(), 4);
    EXPECT_FALSE(form->Controls.enabled(QStringLiteral("ToolBtnUnApplu")));
    const int col = form->CheckColumn();
    framework::SheetBinder& b = form->Sheet();
    EXPECT_EQ(b.NameColumn(QStringLiteral("Notes")), 20);
    ASSERT_EQ(col, 21);  // right of "Notes"
    EXPECT_TRUE(b.CellEx().model().colHidden(col, 0));
    form->ToolBtnQueryClick();
    EXPECT_FALSE(b.CellEx().model().colHidden(col, 0));
    EXPECT_TRUE(form->Controls.enabled(QStringLiteral("ToolBtnUnApplu")));
    // Opening the check step shows the column and ticks each row that holds a record; the row
    // below them stays unticked.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(b.CellEx().getCellDouble(col, b.FieldRow + n, 0), 1) << n;
    EXPECT_EQ(b.CellEx().getCellDouble(col, b.FieldRow + 5, 0), 0);  // no record there
    ASSERT_TRUE(b.CellEx().toggleCheck(col, b.FieldRow + 2));
    ASSERT_TRUE(b.CellEx().toggleCheck(col, b.FieldRow + 4));
    // The keys are noted before confirming, so the later checks find the two unticked records by
    // key and do not depend on their row.
    const QString untickedA = b.RowKey(b.FieldRow + 2), untickedB = b.RowKey(b.FieldRow + 4);
    fx.boxes.shown.clear();
    form->ToolBtnUnAppluClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("校核完成，保存成功！"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from FinaChg where isLock=1")), 2);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from FinaChg where isLock=0 and MachID in ('") + untickedA + QStringLiteral("','") +
                       untickedB + QStringLiteral("')")),
              2);
    // nothing changed: nothing sent, no message
    form->ToolBtnQueryClick();  // hides the column again
    form->ToolBtnQueryClick();
    for (int n : {2, 4}) {
        const int row = b.FieldRow + n;
        if (b.RowKey(row) == untickedA || b.RowKey(row) == untickedB) b.CellEx().setCellDouble(col, row, 0, 0);
    }
    // Sets each tick to what is stored: 0 for the two unlocked records, 1 for the locked ones.
    // Confirming then finds no difference, so the server's apply counter must stand still.
    for (int n = 1; n <= 4; ++n) {
        const int row = b.FieldRow + n;
        b.CellEx().setCellDouble(col, row, 0, (b.RowKey(row) == untickedA || b.RowKey(row) == untickedB) ? 0 : 1);
    }
    const int applies = fx.server.applies;
    fx.boxes.shown.clear();
    form->ToolBtnUnAppluClick();
    EXPECT_EQ(fx.server.applies, applies);
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST(ChangeSummary, PicksFillTheirCellPairsAndOnlyAuditorsCheck) {
    ContractFixture fx;
    std::vector<QString> asked;
    // Stands in for the pick dialogs and answers with an id and a name or number. It notes the
    // class asked for, which shows that each button column opens its own dialog. It has to be in
    // place before the form is opened.
    fx.env.pick = [&](const QString& cls, const QStringList&) -> std::optional<QStringList> {
        asked.push_back(cls);
        if (cls == QLatin1String("TfrmCGComName")) return QStringList{QStringLiteral("GYS004"), QStringLiteral("京津机械租赁有限公司")};
        return QStringList{QStringLiteral("HT34-03"), QStringLiteral("ZCHT-2024-001")};
    };
    fx.installEnvironment();
    auto form = openSummary(fx.env);
    framework::SheetBinder& b = form->Sheet();
    // The first row below the single stored record; filling it by a pick must turn it into a new
    // record.
    const int row = b.FieldRow + 2;
    form->CellExButtonCellClicked(b.NameColumn(QStringLiteral("CGComName")), row);
    form->CellExButtonCellClicked(b.NameColumn(QStringLiteral("N_ContractNO")), row);
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("TfrmCGComName"), QStringLiteral("TfrmPickContract")}));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_CGComID"), row), QStringLiteral("GYS004"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_CGComName"), row), QStringLiteral("京津机械租赁有限公司"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ContractID"), row), QStringLiteral("HT34-03"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ContractNO"), row), QStringLiteral("ZCHT-2024-001"));
    EXPECT_EQ(b.RowState(row), framework::kStateInsert);
    // a header row: no pick
    form->CellExButtonCellClicked(b.NameColumn(QStringLiteral("CGComName")), b.FieldRow - 1);
    // Still two requests, so the click above the data rows opened no dialog.
    EXPECT_EQ(asked.size(), 2u);

    core::TUserRights r = ContractFixture::allRights();
    r.CanAudit = false;
    fx.logInAs(QStringLiteral("5A48414E4753414E"), QStringLiteral("zhangsan"), r);
    // A second form is opened after the new login because the button's state is checked on a form
    // created under the reduced rights.
    auto other = openSummary(fx.env);
    EXPECT_FALSE(other->Controls.enabled(QStringLiteral("ToolBtnQuery")));
}
