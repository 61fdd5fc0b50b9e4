// The contract record windows without a display, over the demo database in process: receipts and
// payments with their amount rules, reports with their numbers and stamps, the row audit with its
// locked columns, and the ordinal of column 4.
#include "contract_support.h"
#include "records/contract_records.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;
using framework::kStateBrowse;
using framework::kStateEdit;
using framework::kStateInsert;
using framework::kStateReadOnly;

namespace {

// Opens a window on one contract. The id goes into the session store first, then the window is
// built and FormCreate runs, so a test that needs another login or other rights has to set them
// before calling this. The id stays in the store after the return.
template <typename T>
std::unique_ptr<T> openOn(const framework::AncestorEnvironment& env, const char* contract) {
    env.context.Store().Record().ContractID = QString::fromLatin1(contract);
    auto form = std::make_unique<T>(env);
    form->FormCreate();
    return form;
}

// The n-th record row (1-based) of the sheet.
int recordRow(framework::TFrmAncestorExCell& form, int n) { return form.Sheet().FieldRow + n; }

// Asks the cell itself for its input kind, so the tests see the lock as a user would meet it and
// not the audit flag that causes it. The column comes before the row, as in the sheet's own calls.
bool readOnlyCell(framework::TFrmAncestorExCell& form, int col, int row) {
    return form.Sheet().CellEx().getCellInput(col, row, 0) == sheet::kInputReadOnly;
}

// Which of the columns 3..15 of a row are read-only.
QList<int> readOnlyColumns(framework::TFrmAncestorExCell& form, int row) {
    QList<int> out;
    // The scan starts at 5, so the audit tick in column 3 and the ordinal in column 4 are never in
    // the result. The tests check those two with toggleCheck and cellNumber.
    for (int c = 5; c <= 15; ++c)
        if (readOnlyCell(form, c, row)) out << c;
    return out;
}

double cellNumber(framework::TFrmAncestorExCell& form, int col, int row) { return form.Sheet().CellEx().getCellDouble(col, row, 0); }

}  // namespace

// ================================================================================================
// receipts and payments

TEST(PayInfo, OpensThePendingContractWithItsReceiptsAndPayments) {
    ContractFixture fx;
    auto form = openOn<TFrmPayInfo>(fx.env, "HT34-01");
    EXPECT_EQ(form->ContractInfo.recordCount(), 1);
    EXPECT_EQ(form->ARAPDetail.recordCount(), 2);
    SheetCells c{*form};
    EXPECT_EQ(c.cell("M_ContractNO"), QStringLiteral("GCHT-2024-001"));
    EXPECT_EQ(c.state(1), kStateBrowse);
    EXPECT_EQ(c.state(2), kStateBrowse);
    // The window reads rows with OperType 0, which is also the value a newly saved row gets (see
    // the post rules below), so a row saved here matches the same condition when it is read again.
    EXPECT_TRUE(form->ARAPDetail.commandText().contains(QStringLiteral("where OperType=0")));
}

// Each case types one row and saves it. Exactly one of the two amounts may differ from zero: 500/0
// is booked under cost item 1003 and 0/300 under 1004, while 0/0 and 100/50 are refused. Each case
// has a fixture of its own, so a row saved by one case does not count in the next.
TEST(PayInfo, PostRulesOfReceiptsAndPayments) {
    struct Case {
        const char* receipt;
        const char* pay;
        const char* costId;  // stored
        const char* costName;
        const char* refusal;  // or refused
    };
    const Case cases[] = {
        {"500", "0", "1003", "应收帐款", nullptr},
        {"0", "300", "1004", "应付帐款", nullptr},
        {"0", "0", nullptr, nullptr, "系统提示:请填写正确的收支金额!"},
        {"100", "50", nullptr, nullptr, "系统提示:不能又收又付,请正确填写!"},
    };
    for (const Case& k : cases) {
        ContractFixture fx;
        auto form = openOn<TFrmPayInfo>(fx.env, "HT34-02");
        SheetCells c{*form};
        const int before = fx.count(QStringLiteral("select count(*) from Fina0011"));
        // No insert button is pressed. Typing into the row below the stored one is enough to make
        // it a new row, which is why its state is kStateInsert when the save is refused.
        ASSERT_TRUE(c.type("N_Quote", 2, QStringLiteral("测试收付"))) << k.receipt;
        ASSERT_TRUE(c.type("N_ReceiptMoney", 2, QString::fromLatin1(k.receipt)));
        ASSERT_TRUE(c.type("N_PayMoney", 2, QString::fromLatin1(k.pay)));
        const QString refused = refusal(fx, [&] { form->BtnApplyClick(); });
        if (k.refusal) {
            EXPECT_EQ(refused, QString::fromUtf8(k.refusal));
            EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0011")), before);
            // the sheet keeps the row as typed
            EXPECT_EQ(c.state(2), kStateInsert);
            EXPECT_EQ(c.line("N_Quote", 2), QStringLiteral("测试收付"));
            continue;
        }
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0011")), before + 1);
        // The quote text was typed by this test only, so it picks out the new row in each of the
        // selects below.
        const QString where = QStringLiteral(" from Fina0011 where Quote='测试收付'");
        EXPECT_EQ(fx.text(QStringLiteral("select CostID") + where), QString::fromLatin1(k.costId));
        EXPECT_EQ(fx.text(QStringLiteral("select CostName") + where), QString::fromUtf8(k.costName));
        EXPECT_EQ(fx.text(QStringLiteral("select OperType") + where), QStringLiteral("0"));
        // Only the text and the two amounts were typed. The contract number, the counterparty and
        // the project of the stored row are filled in from the contract the window is open on.
        EXPECT_EQ(fx.text(QStringLiteral("select ContractNO") + where), QStringLiteral("GCFB-2024-001"));
        EXPECT_EQ(fx.text(QStringLiteral("select CGComID") + where), QStringLiteral("GYS001"));
        EXPECT_EQ(fx.text(QStringLiteral("select CGComName") + where), QStringLiteral("北京宏达劳务有限公司"));
        EXPECT_EQ(fx.text(QStringLiteral("select ProjID") + where), QStringLiteral("01001G"));
        // an empty date is the server's day
        EXPECT_EQ(fx.text(QStringLiteral("select JSDate") + where), QStringLiteral("2024-03-27"));
        // The date is stored a second time in parts, as plain numbers: 2024-03-27 gives 2024, 3
        // and 27.
        EXPECT_EQ(fx.count(QStringLiteral("select count(*)") + where + QStringLiteral(" and JSYear=2024 and JSMonth=3 and JSDay=27")), 1);
        EXPECT_FALSE(fx.text(QStringLiteral("select MachID") + where).isEmpty());
        EXPECT_EQ(form->ARAPDetail.recordCount(), 2);
        EXPECT_EQ(c.state(2), kStateBrowse);
    }
}

// ================================================================================================
// the row audit and the ordinal

TEST(RecordAudit, AuditAndReAuditLockAndFreeTheContentColumnsOfEachWindow) {
    ContractFixture fx;
    {
        auto form = openOn<TFrmPayInfo>(fx.env, "HT34-01");
        const int r1 = recordRow(*form, 1), r2 = recordRow(*form, 2);
        // the stored audited row is locked, the open one is not
        EXPECT_EQ(readOnlyColumns(*form, r1), (QList<int>{5, 6, 9, 10, 11, 12, 13, 14}));
        // Columns 12 to 14 are locked even on an open row. The audit adds 5, 6, 9, 10 and 11, and
        // columns 7, 8 and 15 stay open either way.
        EXPECT_EQ(readOnlyColumns(*form, r2), (QList<int>{12, 13, 14}));
        // The button goes over the rows of the sheet but marks as edited just those whose tick it
        // changes, so r1 keeps its browse state.
        form->btnAudiClick();
        EXPECT_EQ(cellNumber(*form, 3, r2), 1);
        EXPECT_EQ(form->Sheet().RowState(r2), kStateEdit);
        EXPECT_EQ(form->Sheet().RowState(r1), kStateBrowse);  // already audited
        EXPECT_EQ(readOnlyColumns(*form, r2), (QList<int>{5, 6, 9, 10, 11, 12, 13, 14}));
        // The re-audit also frees r1, which the database still holds as audited. Nothing is
        // written until BtnApplyClick.
        form->BtnReAudiClick();
        EXPECT_EQ(cellNumber(*form, 3, r1), 0);
        EXPECT_EQ(cellNumber(*form, 3, r2), 0);
        EXPECT_EQ(readOnlyColumns(*form, r1), (QList<int>{12, 13, 14}));
        form->btnAudiClick();
        form->BtnApplyClick();
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0011 where ContractID='HT34-01' and IsAudi=1")), 2);
    }
    {
        auto form = openOn<TFrmReportInfo>(fx.env, "HT34-01");
        const int r2 = recordRow(*form, 2);
        EXPECT_TRUE(readOnlyColumns(*form, r2).size() <= 2);
        form->btnAudiClick();
        EXPECT_EQ(cellNumber(*form, 3, r2), 1);
        // The report window locks column 7 where the payment window locks 9, so the set of content
        // columns belongs to each window and not to the shared sheet.
        EXPECT_EQ(readOnlyColumns(*form, r2), (QList<int>{5, 6, 7, 10, 11, 12, 13, 14}));
    }
}

// A tick set in the cell has to do what the audit button does: lock the row, write its ordinal and
// mark it edited, all before a save. Without the audit right the tick is refused on a stored row
// and on a newly inserted one alike.
TEST(RecordAudit, OnlyAnAuditorTicksAndTheTickLocksAtOnce) {
    ContractFixture fx;
    {
        auto form = openOn<TFrmPayInfo>(fx.env, "HT34-01");
        const int r2 = recordRow(*form, 2);
        ASSERT_TRUE(form->Sheet().CellEx().toggleCheck(3, r2));
        EXPECT_EQ(readOnlyColumns(*form, r2), (QList<int>{5, 6, 9, 10, 11, 12, 13, 14}));
        EXPECT_EQ(cellNumber(*form, 4, r2), 2);  // the ordinal
        EXPECT_EQ(form->Sheet().RowState(r2), kStateEdit);
    }
    // The block above has closed its window before the login changes. The window opened afterwards
    // takes the new rights into CanAudit.
    core::TUserRights r = ContractFixture::allRights();
    r.CanAudit = false;
    fx.logInAs(QStringLiteral("5A48414E4753414E"), QStringLiteral("zhangsan"), r);
    auto form = openOn<TFrmPayInfo>(fx.env, "HT34-01");
    EXPECT_FALSE(form->CanAudit);
    EXPECT_FALSE(form->Sheet().CellEx().toggleCheck(3, recordRow(*form, 2)));
    form->BtnInsertClick();
    EXPECT_FALSE(form->Sheet().CellEx().toggleCheck(3, recordRow(*form, 3)));
}

TEST(RecordAudit, ChangesOfRecordRowsWriteTheirOrdinalAndHeaderChangesNothing) {
    ContractFixture fx;
    auto form = openOn<TFrmPayInfo>(fx.env, "HT34-01");
    SheetCells c{*form};
    form->BtnInsertClick();
    const int last = form->Sheet().LastRecordRow;
    // This is recordRow turned round: the distance from the field row is the row's 1-based number,
    // which is also the ordinal expected in column 4.
    const int n = last - form->Sheet().FieldRow;
    ASSERT_TRUE(c.type("N_Quote", n, QStringLiteral("末行")));
    EXPECT_EQ(cellNumber(*form, 4, last), n);
    // a change in a header row: column 4 there keeps what it shows
    const int header = form->Sheet().FieldRow - 1;
    const QString before = form->Sheet().CellEx().getCellString(4, header, 0);
    // The handler is called directly with a row above the records. If it wrote an ordinal there,
    // it would overwrite the heading of column 4.
    form->CellExChangeCell(4, header);
    EXPECT_EQ(form->Sheet().CellEx().getCellString(4, header, 0), before);
    // Without this check the comparison above could pass on two empty texts.
    EXPECT_FALSE(before.isEmpty());
}

// ================================================================================================
// reports

TEST(ReportInfo, ReportNumbersAreCheckedOverTheSheetBeforeAnythingIsSent) {
    struct Case {
        std::vector<const char*> numbers;  // of the new rows
        QString refusal;
    };
    // The three ways a number can fail: empty, equal to a stored report's, and equal to that of
    // another row that is itself not saved yet. The last one can only be found by comparing the
    // rows of the sheet.
    const Case cases[] = {
        {{""}, QStringLiteral("报告编号不能为空！")},
        {{"BG-2024-001"}, QStringLiteral("报告编号BG-2024-001重复！")},
        {{"BG-9", "BG-9"}, QStringLiteral("报告编号BG-9重复！")},
    };
    for (const Case& k : cases) {
        ContractFixture fx;
        auto form = openOn<TFrmReportInfo>(fx.env, "HT34-01");
        SheetCells c{*form};
        // The contract has two stored reports, so the first inserted row is number 3.
        int n = 3;
        for (const char* number : k.numbers) {
            form->BtnInsertClick();
            ASSERT_TRUE(c.type("N_ReportName", n, QStringLiteral("新报告")));
            ASSERT_TRUE(c.type("N_Reporter", n, QStringLiteral("赵强")));
            if (*number) {
                ASSERT_TRUE(c.type("N_ReportNo", n, QString::fromLatin1(number)));
            }
            ++n;
        }
        const int applies = fx.server.applies;
        EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), k.refusal);
        // The apply counter has not moved, so the refusal came before any call to the server and
        // not from the server.
        EXPECT_EQ(fx.server.applies, applies);
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc005")), 2);
    }
}

// A report keeps its row but not its ReportID when it is saved again, so code that holds a
// ReportID across a save holds an old one. The test finds the row by ReportNo for that reason.
TEST(ReportInfo, ReSavingAReportGivesItANewReportIdAndNoSecondRow) {
    ContractFixture fx;
    auto form = openOn<TFrmReportInfo>(fx.env, "HT34-01");
    SheetCells c{*form};
    form->BtnInsertClick();
    ASSERT_TRUE(c.type("N_ReportNo", 3, QStringLiteral("BG-2024-003")));
    ASSERT_TRUE(c.type("N_ReportName", 3, QStringLiteral("装饰工程实施报告")));
    ASSERT_TRUE(c.type("N_Reporter", 3, QStringLiteral("赵强")));
    form->BtnApplyClick();
    const QString sql = QStringLiteral("select ReportID from doc005 where ReportNo='BG-2024-003'");
    const QString first = fx.text(sql);
    ASSERT_FALSE(first.isEmpty());
    // The id starts with date and time digits, 2024-03-27 10:00 here, followed by a brace.
    EXPECT_TRUE(first.startsWith(QStringLiteral("202403271000{"))) << first.toStdString();
    EXPECT_EQ(fx.text(QStringLiteral("select ContractID from doc005 where ReportNo='BG-2024-003'")), QStringLiteral("HT34-01"));
    EXPECT_EQ(fx.text(QStringLiteral("select ComID from doc005 where ReportNo='BG-2024-003'")), QStringLiteral("01"));
    ASSERT_TRUE(c.type("N_sMemo", 3, QStringLiteral("补充说明")));
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc005 where ReportNo='BG-2024-003'")), 1);
    EXPECT_NE(fx.text(sql), first);
    EXPECT_EQ(fx.text(QStringLiteral("select sMemo from doc005 where ReportNo='BG-2024-003'")), QStringLiteral("补充说明"));
}

TEST(ReportInfo, AStampedReportRefusesEveryChange) {
    ContractFixture fx;
    auto form = openOn<TFrmReportInfo>(fx.env, "HT34-01");
    SheetCells c{*form};
    const int r1 = recordRow(*form, 1);
    ASSERT_EQ(form->Sheet().GetColumnCellText(QStringLiteral("N_ReportNo"), r1), QStringLiteral("BG-2024-001"));
    // Emptied so that lastText below can only be the message of this toggle.
    fx.boxes.shown.clear();
    ASSERT_TRUE(form->Sheet().CellEx().toggleCheck(3, r1));
    EXPECT_EQ(fx.lastText(), QStringLiteral("该报告已经印章,不能做任何修改!"));
    // toggleCheck reports success because the cell accepted the click. The refusal happens
    // afterwards: the tick is put back to 1 and the row becomes read-only, so the next typing
    // fails at the cell.
    EXPECT_EQ(cellNumber(*form, 3, r1), 1);
    EXPECT_EQ(form->Sheet().RowState(r1), kStateReadOnly);
    EXPECT_FALSE(c.type("N_actor", 1, QStringLiteral("改动")));  // read-only now
    // a fresh window: any other change
    auto other = openOn<TFrmReportInfo>(fx.env, "HT34-01");
    SheetCells o{*other};
    fx.boxes.shown.clear();
    // Typing succeeds at the cell here too, since the row is not locked on opening. The change
    // itself brings the message and the read-only state, which then keeps the row out of the save.
    ASSERT_TRUE(o.type("N_actor", 1, QStringLiteral("改动")));
    EXPECT_EQ(fx.lastText(), QStringLiteral("该进度报告已经印章,不能做任何修改!"));
    EXPECT_EQ(o.state(1), kStateReadOnly);
    // nothing of it is saved; the open report still is
    other->BtnApplyClick();
    EXPECT_EQ(fx.text(QStringLiteral("select isnull(actor,'') from doc005 where ReportNo='BG-2024-001'")), QString());
}
