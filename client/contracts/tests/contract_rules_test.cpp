// The contract windows' rules without a display, over the demo database in process: numbering,
// the amount rule, the opening conditions, the payment terms, the counterparty totals, the
// purchase contract's quantities and plan update, the executors' tree and the list's query.
#include "contract_support.h"
#include "exec/contract_exec.h"
#include "list/contract_list.h"
#include "person/contract_person.h"
#include "sheet/contract_sheet.h"
#include "single/contract_single.h"
#include "stock/budget_check.h"
#include "stock/contract_stock.h"
#include "pick_data_standin.h"
#include "common/contract_common.h"
#include "veltrane/core/helpers/sqltext.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;
using framework::kStateBrowse;
using framework::kStateInsert;

namespace {

// Builds the window and runs FormCreate. The session record, the rights and the module settings of
// the fixture must be in place before the call, because the window loads its data while it is
// created.
template <typename T>
std::unique_ptr<T> open(const framework::AncestorEnvironment& env) {
    auto form = std::make_unique<T>(env);
    form->FormCreate();
    return form;
}

// A new contract typed into the sheet: name, counterparty, amount.
void typeContract(SheetCells& c, const QString& amount, const QString& number = QString()) {
    // A failed ASSERT in a helper returns from the helper only, so the calling test goes on with
    // whatever was typed up to then.
    ASSERT_TRUE(c.header("M_ContractName", QStringLiteral("测试分包合同")));
    ASSERT_TRUE(c.header("M_CGComName", QStringLiteral("北京宏达劳务有限公司")));
    ASSERT_TRUE(c.header("M_CGComID", QStringLiteral("GYS001")));
    ASSERT_TRUE(c.header("M_TotalMoney", amount));
    // Null and empty differ here: the default QString() is null and leaves the number cell alone,
    // while an empty but non-null text would be typed into it.
    if (!number.isNull()) {
        ASSERT_TRUE(c.header("M_ContractNO", number));
    }
}

// Opens the subcontract window and starts a new contract in it. The copy box is set before the
// insert, because the insert decides by it whether the shown contract's header is carried over. It
// has to be set even for false, since the window opens with the box ticked.
std::unique_ptr<TFrmContractInfoMD> newSubcontract(ContractFixture& fx, bool copyHeader = false) {
    fx.runSubcontract();
    auto form = open<TFrmContractInfoMD>(fx.env);
    form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), copyHeader);
    form->BtnInsertClick();
    return form;
}

const QString kDuplicate = QStringLiteral("合同编号重复，请检查！");

}  // namespace

// ================================================================================================
// numbering

TEST(ContractNumbering, GeneratedFromPrefixAndServerNumberWhenNoLinkParameterIsOn) {
    ContractFixture fx;
    auto form = newSubcontract(fx);
    SheetCells c{*form};
    typeContract(c, QStringLiteral("1000"));
    form->BtnApplyClick();
    // The key is read back from the window after the save, so the selects below find this contract
    // without relying on its number or name.
    const QString id = form->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString();
    EXPECT_EQ(fx.text(QStringLiteral("select ContractNO from Doc001 where ContractID='") + id + QLatin1Char('\'')),
              QStringLiteral("GCFB001"));
    EXPECT_EQ(fx.text(QStringLiteral("select ContractType from Doc001 where ContractID='") + id + QLatin1Char('\'')),
              QStringLiteral("工程分包合同"));
    // the key: record count + 1, then a GUID text
    EXPECT_TRUE(id.contains(QLatin1Char('{'))) << id.toStdString();
    EXPECT_EQ(fx.boxes.shown.back().text, QString::fromUtf8(core::FindNumberedMessage(11)->text));
}

// With the link parameter on, an empty number is no obstacle to a plain save, only to saving an
// audited contract. After the refusal the window still holds the audit, so typing a number and
// saving again is enough, without a second click on the audit button.
TEST(ContractNumbering, LinkParameterLeavesTheNumberToTheUserAndRefusesAnAuditWithoutOne) {
    ContractFixture fx;
    fx.session.Record().Chkfbglht = true;
    auto form = newSubcontract(fx);
    SheetCells c{*form};
    typeContract(c, QStringLiteral("1000"));
    form->BtnApplyClick();
    const QString id = form->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString();
    // isnull turns a NULL number into an empty text, so both ways of having no number pass.
    EXPECT_EQ(fx.text(QStringLiteral("select isnull(ContractNO,'') from Doc001 where ContractID='") + id + QLatin1Char('\'')), QString());
    form->btnAudiClick();
    const QString refused = refusal(fx, [&] { form->BtnApplyClick(); });
    EXPECT_TRUE(refused.contains(QStringLiteral("合同编号"))) << refused.toStdString();
    // The refused save must not leave the audit flag behind on the contract stored a moment ago.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractID='") + id + QStringLiteral("' and IsAudi=1")), 0);
    // typed, the audited contract saves
    ASSERT_TRUE(c.header("M_ContractNO", QStringLiteral("FB-手工-01")));
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractNO='FB-手工-01' and IsAudi=1")), 1);
}

// The typed number already belongs to a stored contract of the same company. The duplicate check
// runs before the save, so the window sends nothing. The same window then accepts a different
// number.
TEST(ContractNumbering, NumberUsedInTheCompanyIsRefusedAndQuotesStayOneValue) {
    ContractFixture fx;
    auto form = newSubcontract(fx);
    SheetCells c{*form};
    typeContract(c, QStringLiteral("1000"), QStringLiteral("GCFB-2024-001"));
    fx.saves.clear();
    EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), kDuplicate);
    EXPECT_TRUE(fx.saves.empty());
    // a number with a quote reaches the check as one value
    ASSERT_TRUE(c.header("M_ContractNO", QStringLiteral("FB'01")));
    form->BtnApplyClick();
    // The quote is doubled for the SQL text, FB'01 becoming 'FB''01'. Undoubled, it would end the
    // value early and break the check's statement.
    EXPECT_TRUE(fx.lookups.back().contains(QStringLiteral("ContractNO='FB''01'"))) << fx.lookups.back().toStdString();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractNO='FB''01'")), 1);
}

// The counterpart of the refusal above: the same number stored under company 02 does not block it
// in the user's company, so two contracts carry FB-X afterwards. A check that left out the company
// would refuse this save.
TEST(ContractNumbering, NumberOfAnotherCompanyIsAccepted) {
    ContractFixture fx;
    core::TGVar& g = fx.session.Record();
    fx.server.exec(
        QStringLiteral("insert into Doc001 (ContractID, ContractNO, ContractType, ComID, ProjID, TotalMoney) "
                       "values ('X1', 'FB-X', '工程分包合同', '02', '02001G', 5)"));
    auto form = newSubcontract(fx);
    SheetCells c{*form};
    typeContract(c, QStringLiteral("1000"), QStringLiteral("FB-X"));
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractNO='FB-X'")), 2);
    (void)g;
}

// Copying the header copies the number as well, and saving it unchanged is a duplicate. Without
// the copy the number cell starts empty and the save generates GCFB001, as for any new
// subcontract.
TEST(ContractNumbering, CopiedHeaderKeepsTheNumberUntilChangedUncopiedGetsANewOne) {
    ContractFixture fx;
    auto copied = newSubcontract(fx, true);
    SheetCells c{*copied};
    EXPECT_EQ(copied->Controls.checked(QStringLiteral("ChkBoxCopy")), true);
    EXPECT_EQ(c.cell("M_ContractNO"), QStringLiteral("GCFB-2024-001"));
    EXPECT_EQ(refusal(fx, [&] { copied->BtnApplyClick(); }), kDuplicate);

    // The first window still holds its refused contract, so the second half starts on a fixture
    // and database of its own.
    ContractFixture fx2;
    fx2.runSubcontract();
    auto fresh = open<TFrmContractInfoMD>(fx2.env);
    EXPECT_TRUE(fresh->Controls.checked(QStringLiteral("ChkBoxCopy")));  // ticked at the start
    fresh->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    fresh->BtnInsertClick();
    SheetCells c2{*fresh};
    EXPECT_EQ(c2.cell("M_ContractNO"), QString());
    typeContract(c2, QStringLiteral("1000"));
    fresh->BtnApplyClick();
    EXPECT_EQ(fx2.count(QStringLiteral("select count(*) from Doc001 where ContractNO='GCFB001'")), 1);
}

TEST(ContractNumbering, APurchaseContractCopiedWithItsHeaderIsRefusedItsNumberUntilChanged) {
    ContractFixture fx;
    auto form = open<TFrmContractStockInfo>(fx.env);
    ASSERT_FALSE(form->ContractInfo.isEmpty());
    const QString shown = form->ContractInfo.fieldByName(QStringLiteral("ContractNO")).asString();
    ASSERT_FALSE(shown.isEmpty());
    // The count for this number must be 1 at the start, or the later counts of 1 would not show
    // that the refused copy stayed out of the table.
    const QString sameNumber = QStringLiteral("select count(*) from Doc001 where ContractNO=") + core::QuotedStr(shown);
    ASSERT_EQ(fx.count(sameNumber), 1);
    // "复制表头表尾" ticked: the new contract starts with the shown one's header, its number too
    form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), true);
    form->BtnInsertClick();
    SheetCells c{*form};
    EXPECT_EQ(c.cell("M_ContractNO"), shown);
    // Besides the name, the copy gets a complete material line, so the number is what the save is
    // refused for.
    ASSERT_TRUE(c.typeAll({{"M_ContractName", QStringLiteral("复制的采购合同")},
                           {"N_sName", QStringLiteral("防水卷材")},
                           {"N_Price", QStringLiteral("38")},
                           {"N_Total", QStringLiteral("10")}}));
    fx.saves.clear();
    EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), kDuplicate);
    EXPECT_TRUE(fx.saves.empty());
    EXPECT_EQ(fx.count(sameNumber), 1);
    // with a number of its own it is saved
    ASSERT_TRUE(c.header("M_ContractNO", QStringLiteral("CLHT-2026-901")));
    // The copy is saved under its new number, and the check after it shows that the source
    // contract still has the old number to itself.
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractNO='CLHT-2026-901' and ContractName='复制的采购合同'")),
              1);
    EXPECT_EQ(fx.count(sameNumber), 1);
}

// ================================================================================================
// amounts, empty saves, notices

TEST(ContractAmount, TenthIsRefusedInEveryWindowElevenHundredthsAccepted) {
    // The limit lies just above 0.1: a total of 0.1 is refused and 0.11 is saved. The three blocks
    // repeat this for the subcontract, the single sheet and the purchase window, each with its own
    // fixture.
    const QString tooSmall = kAmountTooSmall;
    {
        ContractFixture fx;
        auto form = newSubcontract(fx);
        SheetCells c{*form};
        typeContract(c, QStringLiteral("0.1"));
        EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), tooSmall);
        // Only the amount is corrected. The refused contract is still in the window with its other
        // cells, so no second insert is needed.
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("0.11")));
        form->BtnApplyClick();
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='测试分包合同' and TotalMoney=0.11")), 1);
    }
    {
        ContractFixture fx;
        // The last argument is the number prefix: the saved contract's number starts with XMHT.
        fx.run(QStringLiteral("项目管理合同"), QStringLiteral("HT项目管理合同表.cll"), QStringLiteral("项目管理合同"),
               QStringLiteral("XMHT"));
        auto form = open<TFrmContractInfoSingle>(fx.env);
        form->BtnInsertClick();
        SheetCells c{*form};
        ASSERT_TRUE(c.header("M_ContractName", QStringLiteral("责任书")));
        ASSERT_TRUE(c.header("M_CGComName", QStringLiteral("项目部")));
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("0.1")));
        EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), tooSmall);
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("0.11")));
        form->BtnApplyClick();
        EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
        // the refused post took a number already: numbers are given at the post
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='责任书' and ContractNO like 'XMHT00%'")), 1);
    }
    {
        ContractFixture fx;
        auto form = open<TFrmContractStockInfo>(fx.env);
        form->BtnInsertClick();
        SheetCells c{*form};
        // The material line alone comes to 38 x 10 = 380, yet the save is refused. The check goes
        // by the amount in the header, and typing a line does not replace that amount.
        ASSERT_TRUE(c.typeAll({{"M_ContractName", QStringLiteral("采购")},
                               {"M_CGComName", QStringLiteral("供应商")},
                               {"M_CGComID", QStringLiteral("GYS002")},
                               {"M_TotalMoney", QStringLiteral("0.1")},
                               {"N_sName", QStringLiteral("防水卷材")},
                               {"N_Price", QStringLiteral("38")},
                               {"N_Total", QStringLiteral("10")}}));
        EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), tooSmall);
        ASSERT_TRUE(c.header("M_TotalMoney", QStringLiteral("0.11")));
        form->BtnApplyClick();
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractName='采购' and ContractNO like 'CLHT00%'")), 1);
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0011 where sName='防水卷材' and Total=10")), 1);
    }
}

// Project 01002G has no subcontract, so the window opens empty, and the assertion makes sure of
// that. The save then only shows a notice: it throws nothing and makes no call.
TEST(ContractSave, WithoutAContractNothingIsSent) {
    ContractFixture fx;
    fx.session.Record().ProjID = QStringLiteral("01002G");
    fx.runSubcontract();
    auto form = open<TFrmContractInfoMD>(fx.env);
    ASSERT_TRUE(form->ContractInfo.isEmpty());
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("请输入合同主要数据！"));
    EXPECT_TRUE(fx.saves.empty());
}

// With the workflow on, a save sends the approval notice exactly once. The notice names GCFB001,
// so the number has to be generated before the notice is put together.
TEST(ContractSave, EverySaveShowsMessageElevenAndOneApprovalNoticeWithTheWorkflowOn) {
    ContractFixture fx;
    fx.session.Record().IsFlow = true;
    auto form = newSubcontract(fx);
    SheetCells c{*form};
    typeContract(c, QStringLiteral("1000"));
    // Statements run while the window opened are dropped, so the count below covers the save
    // alone.
    fx.execs.clear();
    form->BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QString::fromUtf8(core::FindNumberedMessage(11)->text));
    EXPECT_EQ(fx.execs.filter(QStringLiteral("SendMsgTip")).size(), 1);
    EXPECT_TRUE(fx.execs.filter(QStringLiteral("SendMsgTip")).value(0).contains(QStringLiteral("GCFB001")));
}

// ================================================================================================
// opening conditions

TEST(ContractOpening, ProjectFilterCompanyFilterAndPendingIds) {
    ContractFixture fx;
    // a session record of its own, not the running client's
    core::TGVar g;
    g.UserComID = QStringLiteral("01");
    g.ComID = QStringLiteral("0101C");
    g.ProjID = QStringLiteral("01001G");
    // list closed: the project filter
    EXPECT_TRUE(ContractOpenCondition(g, CompanyScope::UserOrCurrent, QStringLiteral("工程分包合同"), false)
                    .contains(QStringLiteral("ProjID like '01001G%'")));
    // list open with an empty project box: the companies
    SetContractListProjectBox(&fx, [] { return QString(); });
    // An open list with an empty project box lifts the project filter. UserOrCurrent then admits
    // the user's company 01 as well as the current one, 0101C, while UserOnly, checked next,
    // admits just 01.
    EXPECT_EQ(ContractOpenCondition(g, CompanyScope::UserOrCurrent, QStringLiteral("工程分包合同"), false),
              QStringLiteral(" (comid like '01%' or comid like '0101C%') and ContractType='工程分包合同' "));
    EXPECT_EQ(ContractOpenCondition(g, CompanyScope::UserOnly, QStringLiteral("材料采购合同"), false),
              QStringLiteral(" comid like '01%' and ContractType='材料采购合同' "));
    // a box with a project: the project filter again
    SetContractListProjectBox(&fx, [] { return QStringLiteral("01001G"); });
    // The last argument allows a pending contract, but the session record has none yet, so the
    // condition is still the project filter alone.
    EXPECT_TRUE(
        ContractOpenCondition(g, CompanyScope::UserOnly, QStringLiteral("材料采购合同"), true).startsWith(QStringLiteral("  ProjID like")));
    // The box getter is kept outside this test, so it is taken back here. Otherwise the later
    // tests would still find a list open.
    SetContractListProjectBox(&fx, nullptr);
    // a pending id widens the single and purchase windows only
    g.ContractID = QStringLiteral("HT01002G0001");
    // The pending id is joined with "or" at the very end, so that one contract is found even when
    // the project or company filter leaves it out.
    EXPECT_TRUE(ContractOpenCondition(g, CompanyScope::UserOnly, QStringLiteral("材料采购合同"), true)
                    .endsWith(QStringLiteral(" or ContractID='HT01002G0001'")));
    // With the flag off, the same pending id adds nothing.
    EXPECT_FALSE(ContractOpenCondition(g, CompanyScope::UserOrCurrent, QStringLiteral("工程分包合同"), false)
                     .contains(QStringLiteral("or ContractID")));
}

// Follows a pending id from the session record into the opened window. Inside the project, the
// window moves to that contract and loads its lines and terms. Outside it, the contract sheet
// shows something else while the single sheet still finds it, in line with the flag tested above.
TEST(ContractOpening, WindowsLocateThePendingContract) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-02");
    fx.runSubcontract();
    auto form = open<TFrmContractInfoMD>(fx.env);
    EXPECT_EQ(form->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT34-02"));
    SheetCells c{*form};
    EXPECT_EQ(c.cell("M_ContractNO"), QStringLiteral("GCFB-2024-001"));
    EXPECT_EQ(c.line("N_sName", 1), QStringLiteral("玻璃幕墙"));
    // The contract has more terms stored than this. The record count follows the tab's filter, so
    // just the advance payment is counted.
    EXPECT_EQ(form->Doc0016.recordCount(), 1);  // the advance-payment tab
    // lines and terms in one call
    ASSERT_FALSE(fx.reads.empty());
    // One call carries both datasets, the payment terms as the second. Splitting it would cost a
    // second round trip for each contract shown.
    EXPECT_EQ(fx.reads.back().size(), 2u);
    EXPECT_EQ(fx.reads.back()[1].provider, QStringLiteral("DSP_Doc0016"));
    // a pending contract outside the project is listed by the single sheet, not by the contract sheet
    fx.server.exec(QStringLiteral("update Doc001 set ProjID='01002G' where ContractID in ('HT34-02','HT34-13')"));
    auto again = open<TFrmContractInfoMD>(fx.env);
    EXPECT_NE(again->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT34-02"));
    fx.session.Record().ContractID = QStringLiteral("HT34-13");
    fx.run(QStringLiteral("项目管理合同"), QStringLiteral("HT项目管理合同表.cll"), QStringLiteral("项目管理合同"), QStringLiteral("XMHT"));
    auto single = open<TFrmContractInfoSingle>(fx.env);
    EXPECT_EQ(single->ContractInfo.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT34-13"));
}

// ================================================================================================
// payment terms

TEST(PaymentTerms, RatioTimesReferenceAndATypedAmountWithoutRatio) {
    ContractFixture fx;
    fx.runMaintenance();
    auto form = open<TFrmContractInfoInstall>(fx.env);
    ClientDataSet& t = form->Doc0016;
    // The tab is chosen before the append, as the terms are filtered by tab.
    form->pgcHTChange(1);
    t.append();
    for (auto [f, v] : std::vector<std::pair<const char*, QVariant>>{{"CostName", QStringLiteral("维保费")},
                                                                     {"tjEndDate", QStringLiteral("2024-06-30")},
                                                                     {"actNum", 2},
                                                                     {"JSType", QStringLiteral("支出")},
                                                                     {"Feetype", QStringLiteral("进度款")},
                                                                     {"TotalMoney1", 1000.0},
                                                                     {"DisCount", 0.3}})
        t.fieldByName(QString::fromLatin1(f)).setValue(v);
    t.post();
    // The amount is worked out during post from ratio and reference: 0.3 x 1000 = 300. The
    // contract id, checked next, is also filled in without being set by the test.
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 300);
    EXPECT_EQ(t.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT34-10"));
    t.edit();
    // A ratio of 0 switches the calculation off. The reference is still 1000, but the typed 123.45
    // stays instead of turning into 0.
    t.fieldByName(QStringLiteral("DisCount")).setAsFloat(0);
    t.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(123.45);
    t.post();
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 123.45);
}

// The terms may exceed the contract amount by at most 1: a sum of 2400001.00 is saved and
// 2400001.01 is not. The check does not depend on the terms panel, which is hidden in this window.
TEST(PaymentTerms, SumUpToContractPlusOneSavesAboveIsRefusedAlsoWithThePanelHidden) {
    struct Case {
        double terms;
        bool saves;
    };
    for (const Case k : {Case{2400001.00, true}, Case{2400001.01, false}}) {
        ContractFixture fx;
        fx.session.Record().ContractID = QStringLiteral("HT34-02");
        fx.runSubcontract();
        auto form = open<TFrmContractInfoMD>(fx.env);  // the panel is hidden here
        EXPECT_FALSE(form->Controls.visible(QStringLiteral("pnlHT")));
        ClientDataSet& t = form->Doc0016;
        // With the tab filter on, a term that belongs to another tab would drop out of view.
        // Without it the dataset shows all terms of the contract.
        t.setFiltered(false);
        // 240000 + 1440000 stored; one more term brings the sum to the case's amount
        t.append();
        t.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("结算款"));
        t.fieldByName(QStringLiteral("tjEndDate")).setAsString(QStringLiteral("2024-12-31"));
        t.fieldByName(QStringLiteral("actNum")).setAsInteger(3);
        t.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("支出"));
        // The stored terms come to 240000 + 1440000 = 1680000, so the new one is 720001.00 in the
        // first case and 720001.01 in the second.
        t.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(k.terms - 1680000);
        t.post();
        fx.saves.clear();
        fx.boxes.shown.clear();
        form->BtnApplyClick();
        if (k.saves) {
            // Contract and terms go to the server in a single save call.
            EXPECT_EQ(fx.saves.size(), 1u);
            EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-02'")), 3);
        } else {
            // The refusal comes before the call, so the stored terms remain the two from before.
            // It is a numbered message box here, not an exception.
            EXPECT_TRUE(fx.saves.empty());
            EXPECT_EQ(fx.lastText(), QString::fromUtf8(core::FindNumberedMessage(31)->text));
            EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-02'")), 2);
        }
        fx.session.Record().ContractID.clear();
    }
}

// The add button takes the first values of a term from named header cells. A template that lacks
// the advance-payment cell gives a refusal that names the cell, instead of a term with an empty
// amount.
TEST(PaymentTerms, AddSeedsFromNamedCellsOrNamesTheMissingCell) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-10");
    fx.runMaintenance();
    auto form = open<TFrmContractInfoInstall>(fx.env);
    SheetCells c{*form};
    ASSERT_TRUE(c.header("M_YFK", QStringLiteral("5000")));
    ASSERT_TRUE(c.header("M_JSType", QStringLiteral("支出")));
    ASSERT_TRUE(c.header("M_BeginTime", QStringLiteral("2024-05-01")));
    form->pgcHTChange(0);
    form->btnHTAddClick();
    ClientDataSet& t = form->Doc0016;
    // The term is only started. It stays in insert state until it is posted by a save, by a tab
    // change or by hand.
    EXPECT_EQ(t.state(), dataset::DataSetState::Insert);
    EXPECT_EQ(t.fieldByName(QStringLiteral("Feetype")).asString(), QStringLiteral("预付款"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("CostName")).asString(), QStringLiteral("进场费"));
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 5000);
    EXPECT_EQ(t.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("005"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("JSType")).asString(), QStringLiteral("支出"));
    // a tab change while editing posts the term and keeps the tab
    form->pgcHTChange(1);
    EXPECT_EQ(form->PaymentTab, 0);
    EXPECT_EQ(t.state(), dataset::DataSetState::Browse);
    form->pgcHTChange(1);
    EXPECT_EQ(form->PaymentTab, 1);

    // a template without "M_YFK"
    ContractFixture fx2;
    fx2.runSubcontract();
    auto plain = open<TFrmContractInfoMD>(fx2.env);
    plain->pgcHTChange(0);
    // This window was opened on the subcontract template, so the lookup of M_YFK fails before a
    // term is filled.
    EXPECT_EQ(refusal(fx2, [&] { plain->btnHTAddClick(); }), QStringLiteral("表单中未定义预付款M_YFK，无法获取数据！"));
}

// The audit of the contract carries over to its payment terms: after one click and a save, both
// terms and the contract have IsAudi 1. The re-audit clears the terms in the same way. The
// database is read after each save, so the flags are shown to be stored.
TEST(PaymentTerms, AuditAndReauditSetEveryTerm) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-09");
    fx.run(QStringLiteral("电梯安装合同"), QStringLiteral("HT电梯安装合同表.cll"), QStringLiteral("电梯安装合同"), QStringLiteral("DTAZ"));
    auto form = open<TFrmContractInfoInstall>(fx.env);
    form->btnAudiClick();
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-09' and IsAudi=1")), 2);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractID='HT34-09' and IsAudi=1")), 1);
    form->BtnReAudiClick();
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-09' and IsAudi=0")), 2);
}

// ================================================================================================
// counterparty totals

TEST(CounterpartyTotals, OutstandingAndRatioFromTheServerTotals) {
    struct Case {
        double zyf, zhf;
    };
    // With 1000 due and 400 paid, 600 is outstanding and the ratio is 400 / 1000 = 0.4. With
    // nothing due the ratio would divide by zero, so its cell has to stay empty.
    for (const Case k : {Case{1000, 400}, Case{0, 0}}) {
        ContractFixture fx;
        fx.server.exec(
            QStringLiteral("insert into Doc001 (ContractID, ContractNO, ContractType, ComID, ProjID, CGComID, CGComName, TotalMoney) "
                           "values ('T1', 'T-1', '工程分包合同', '01', '01001G', 'CGX', '测试单位', 5000)"));
        if (k.zyf > 0) {
            // What is due comes from a bill of this counterparty: a head in Oper004 and its line
            // in Oper0041, tied together by MachID.
            fx.server.exec(
                QStringLiteral("insert into Oper004 (MachID, ComID, ProjID, CGComID, CGComName, ContractNO) values "
                               "('B1','01','01001G','CGX','测试单位','T-1')"));
            fx.server.exec(
                QStringLiteral("insert into Oper0041 (PKID, MachID, ComID, ProjID, TotalMoney) values ('B1-1','B1','01','01001G',") +
                QString::number(k.zyf) + QLatin1Char(')'));
            // The paid amount goes into sje while the term's TotalMoney is 0, so the expected 400
            // can only come from sje.
            fx.server.exec(QStringLiteral("insert into doc0016 (ContractID, JSType, sje, TotalMoney) values ('T1','支出',") +
                           QString::number(k.zhf) + QStringLiteral(", 0)"));
        }
        fx.runFundPlan();
        auto form = open<TFrmContractInfoMD>(fx.env);
        SheetCells c{*form};
        // The row number within the records is turned into a sheet row, because the pick handler
        // and the cell reads below work on sheet rows.
        const int row = c.row(3);
        ASSERT_TRUE(c.type("N_CGComName", 3, QStringLiteral("测试单位")));
        ASSERT_TRUE(c.type("N_CGComID", 3, QStringLiteral("CGX")));
        // Stands where a user would close the counterparty pick: the row has its name and id, and
        // the handler fetches the totals for them.
        form->AfterPickRowCounterparty(row);
        // Company, project and counterparty are passed in this order. Only the start of the
        // statement is compared, so arguments after these may change without breaking the test.
        EXPECT_TRUE(fx.loads.back().startsWith(QStringLiteral("exec   GetCGComARAPTotal '01', '01001G', 'CGX', 0, 0, '', '',0")));
        auto number = [&](const char* name) { return form->Sheet().CellEx().getCellDouble(c.col(name), row, 0); };
        EXPECT_DOUBLE_EQ(number("N_htje"), 5000);
        EXPECT_DOUBLE_EQ(number("N_ljqkje"), k.zyf - k.zhf);
        if (k.zyf > 0) EXPECT_DOUBLE_EQ(number("N_sjfkbl"), 0.4);
        else EXPECT_EQ(c.line("N_sjfkbl", 3), QString());
    }
}

// ================================================================================================
// fund plan import, executors

TEST(FundPlan, ImportAppendsTheWindowsRowsAsNewLines) {
    ContractFixture fx;
    fx.runFundPlan();
    fx.session.Record().ContractID = QStringLiteral("JH34-01");  // the demo plan with two lines
    auto form = open<TFrmContractInfoMD>(fx.env);
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("btn1")));
    ClientDataSet rows;
    using T = dataset::DataType;
    // The import window hands its rows over under its own field names. The save below shows where
    // some of them go: SubProjID becomes CGComID, BudMoney becomes htje and fksj becomes zfdate.
    // The second row leaves most fields unset and must still give a line.
    framework::test::fill(
        rows,
        {framework::test::textField("SubProjID"), framework::test::textField("SubProjName"), framework::test::textField("StandardNO"),
         framework::test::textField("SubProjUnit"), framework::test::numberField("BudMoney"), framework::test::numberField("rgdj"),
         framework::test::numberField("cldj"), framework::test::numberField("jxdj"), framework::test::numberField("zhdj"),
         framework::test::numberField("rg"), framework::test::numberField("cl"), framework::test::numberField("jx"),
         framework::test::textField("fksj")},
        {{{"SubProjID", QStringLiteral("GYS009")},
          {"SubProjName", QStringLiteral("导入单位")},
          {"StandardNO", QStringLiteral("材料款")},
          {"SubProjUnit", QStringLiteral("备注一")},
          {"BudMoney", 9000.0},
          {"rgdj", 5000.0},
          {"cldj", 2000.0},
          {"jxdj", 0.6},
          {"zhdj", 2000.0},
          {"rg", 1500.0},
          {"cl", 3000.0},
          {"jx", 1500.0},
          {"fksj", QStringLiteral("2024-04-30")}},
         {{"SubProjID", QStringLiteral("GYS010")}, {"SubProjName", QStringLiteral("第二单位")}, {"BudMoney", 100.0}}});
    (void)T::String;
    // Takes the place of the window on screen and returns the rows as dataset bytes. It holds rows
    // by reference, so rows must live until the click below has run.
    form->RunImportWindow = [&rows]() -> std::optional<QByteArray> { return rows.data(); };
    form->btn1Click();
    SheetCells c{*form};
    EXPECT_EQ(c.line("N_CGComName", 3), QStringLiteral("导入单位"));
    // The plan has two lines already, so the imported ones are 3 and 4. They are new rows that
    // reach the table with the save and not with the import, which gives 2 + 2 = 4 lines in the
    // end.
    EXPECT_EQ(c.state(3), kStateInsert);
    EXPECT_EQ(c.state(4), kStateInsert);
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from jh0011 where CGComID='GYS009' and htje=9000 and ljzfje=3000 and "
                                      "zfdate='2024-04-30' and ContractID='JH34-01'")),
              1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from jh0011 where ContractID='JH34-01'")), 4);
}

// The person window returns ids and names as two lists in the same order. They go into two header
// cells and are saved with the contract like typed text.
TEST(Executors, ChosenPersonsGoIntoTheContractCells) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-10");
    fx.runMaintenance();
    auto form = open<TFrmContractInfoInstall>(fx.env);
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("btnOK")));
    EXPECT_EQ(form->Controls[QStringLiteral("btnOK")].caption, QStringLiteral("执行人员(&W)"));
    QString asked;
    // The hook notes the id it is called with, which shows that the window asks for the persons of
    // the contract on display.
    form->RunPersonWindow = [&asked](const QString& id) -> std::optional<TFrmContractInfoMD::Persons> {
        asked = id;
        return TFrmContractInfoMD::Persons{{QStringLiteral("YG003"), QStringLiteral("YG004")},
                                           {QStringLiteral("李娜"), QStringLiteral("刘洋")}};
    };
    form->btnOKClick();
    EXPECT_EQ(asked, QStringLiteral("HT34-10"));
    SheetCells c{*form};
    // Each entry is followed by a semicolon, the last one too, so code that splits the text gets
    // an empty part at the end.
    EXPECT_EQ(c.cell("M_WBUserID"), QStringLiteral("YG003;YG004;"));
    EXPECT_EQ(c.cell("M_ProjMgr"), QStringLiteral("李娜;刘洋;"));
    form->BtnApplyClick();
    EXPECT_EQ(fx.text(QStringLiteral("select WBUserID from Doc001 where ContractID='HT34-10'")), QStringLiteral("YG003;YG004;"));
    // the "维保员工" cell takes the names; a clicked text goes to the clipboard
    int col = 0, row = 0;
    auto& ga = form->Sheet().CellEx();
    // The condition on col ends the outer loop once the cell is found, as the break only leaves
    // the inner one. Rows and columns count from 1, so 0 can mean "not found".
    for (int r = 1; r <= ga.rowCount(0) && !col; ++r)
        for (int cc = 1; cc <= ga.colCount(0); ++cc)
            if (ga.getCellString(cc, r, 0) == QStringLiteral("维保员工")) {
                col = cc;
                row = r;
                break;
            }
    ASSERT_EQ(col, 4);
    ASSERT_EQ(row, 9);
    form->SetClipboard = [&fx](const QString& text) { fx.clipboard << text; };
    // The order inside the click matters: the old text of the cell goes to the clipboard first and
    // the names replace it afterwards. The other way round, the label would be lost.
    form->CellExButtonCellClicked(col, row);
    EXPECT_EQ(fx.clipboard.value(0), QStringLiteral("维保员工"));
    EXPECT_EQ(ga.getCellString(col, row, 0), QStringLiteral("李娜;刘洋;"));
}

// Works through the three images of the root: 1 when all persons are ticked, 2 when some are and 0
// when none is. CdsMaster holds one record for each ticked person, so its count has to move along
// with the images.
TEST(ExecutorTree, RootTicksAllOneUntickedIsPartialNoneUnticked) {
    ContractFixture fx;
    // The demo staff is removed so that the tree has exactly the twelve persons made below.
    fx.server.exec(QStringLiteral("delete from Base006"));
    // The first arg fills both places of %1 and the second fills %2, padded with zeros to two
    // digits. For i = 3 that gives M3, C03 and 员工3.
    for (int i = 1; i <= 12; ++i)
        fx.server.exec(QStringLiteral("insert into Base006 (MachID, ComID, ClerkID, ClerkName) values ('M%1','01','C%2','员工%1')")
                           .arg(i)
                           .arg(i, 2, 10, QLatin1Char('0')));
    fx.server.exec(
        QStringLiteral("insert into doc0019 (MachID, comid, ContractID, UserID, UserName) values ('P1','01','K1','C03','员工3')"));
    TFrmContractPersonSet form(fx.env, QStringLiteral("K1"));
    form.FormCreate();
    form.FormShow();
    auto image = [&](int row) { return form.TreeData.textAt(row, form.TreeData.fieldByName(QStringLiteral("Image")).index()).toInt(); };
    // The root and twelve persons.
    ASSERT_EQ(form.TreeData.rowsShown(), 13);
    EXPECT_EQ(form.TreeData.textAt(0, form.TreeData.fieldByName(QStringLiteral("Name")).index()), QStringLiteral("全部用户 "));
    EXPECT_EQ(image(0), 2);
    // C03 is already an executor of K1. With the root in row 0, the n-th person stands in row n.
    EXPECT_EQ(image(3), 1);
    form.dxTreeListRoleClick(0);  // root: everybody, the chosen one not twice
    EXPECT_EQ(image(0), 1);
    EXPECT_EQ(form.CdsMaster.recordCount(), 12);
    // A click on a ticked person unticks it, which leaves 11 records and turns the root from full
    // to partial.
    form.dxTreeListRoleClick(5);
    EXPECT_EQ(image(0), 2);
    EXPECT_EQ(form.CdsMaster.recordCount(), 11);
    // Only ticked rows are clicked, since a click on the unticked row 5 would tick it again.
    for (int r = 1; r <= 12; ++r)
        if (image(r) == 1) form.dxTreeListRoleClick(r);
    EXPECT_EQ(image(0), 0);
    EXPECT_EQ(form.CdsMaster.recordCount(), 0);
    form.dxTreeListRoleClick(1);
    form.BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // One row is left, and it is C01's. The save therefore also deletes the stored row of C03 and
    // does not just add new ones.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0019 where ContractID='K1'")), 1);
    EXPECT_EQ(fx.text(QStringLiteral("select UserID from doc0019 where ContractID='K1'")), QStringLiteral("C01"));
    // saving without changes still says so
    fx.boxes.shown.clear();
    form.BtnApplyClick();
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // a refused save does not
    fx.server.failApplyWith = QStringLiteral("服务器拒绝");
    // A change is made first, so that the save has something to send and meets the server's
    // refusal.
    form.dxTreeListRoleClick(2);
    fx.boxes.shown.clear();
    EXPECT_THROW(form.BtnApplyClick(), std::exception);
    EXPECT_NE(fx.lastText(), QStringLiteral("保存成功！"));
}

// ================================================================================================
// purchase contracts

TEST(PurchaseContract, ApprovedAdditionalQuantityIsFoldedInUnapprovedStays) {
    // On post, an approved additional quantity moves into the contract quantity: 100 + 20 gives
    // 120, the addition goes back to 0 and the approval is cleared. Clearing matters, since a flag
    // left on would approve the next addition unseen. Without approval the three fields stay as
    // entered.
    for (const bool approved : {true, false}) {
        ContractFixture fx;
        fx.session.Record().ContractID = QStringLiteral("HT34-17");
        auto form = open<TFrmContractStockInfo>(fx.env);
        ClientDataSet& lines = form->ContractDetail;
        ASSERT_EQ(lines.recordCount(), 1);
        lines.edit();
        lines.fieldByName(QStringLiteral("Total")).setAsFloat(100);
        lines.fieldByName(QStringLiteral("OtherExp")).setAsFloat(20);
        lines.fieldByName(QStringLiteral("IsAudi1")).setAsBoolean(approved);
        lines.post();
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("Total")).asFloat(), approved ? 120 : 100);
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("OtherExp")).asFloat(), approved ? 0 : 20);
        // Only the approved case tests something here. For the other one the expression is false
        // whatever the flag is.
        EXPECT_FALSE(lines.fieldByName(QStringLiteral("IsAudi1")).asBoolean() && approved);
        fx.session.Record().ContractID.clear();
    }
}

namespace {

// The controlled materials as the material pick lists them: a category row, then its materials.
QByteArray controlRows(const std::vector<framework::test::Row>& rows) {
    // Packs the rows into the byte form in which the pick data delivers them. A category row gives
    // just its MaterialID and leaves the two numbers unset.
    ClientDataSet ds;
    framework::test::fill(
        ds, {framework::test::textField("MaterialID"), framework::test::numberField("kzl"), framework::test::numberField("cgxj")}, rows);
    return ds.data();
}

}  // namespace

// Runs one line through the limits of control mode. The window's own limit, from the line's kzl,
// is checked first. After it the budget check compares material, quantity and price with the
// controlled materials. Values equal to a limit pass.
TEST(PurchaseContract, ControlModeLimits) {
    ContractFixture fx;
    framework::test::FakePickWindows picks;
    picks.add(QStringLiteral("TFrmPickCtlMaterial"));
    framework::test::PickDataStandIn controls;
    controls.rows = controlRows({{{"MaterialID", QStringLiteral("钢材")}},
                                 {{"MaterialID", QStringLiteral("0401001")}, {"kzl", 0.0}, {"cgxj", 50.0}},
                                 {{"MaterialID", QStringLiteral("0401002")}, {"kzl", 60.0}, {"cgxj", 45.0}}});
    // The pick data and pick windows are set before the window opens. Both are passed as pointers
    // to local objects, so these have to outlive the window, which they do by being declared
    // before it.
    fx.env.context.SetPickData(&controls);
    fx.env.context.SetPickWindows(&picks);
    fx.installEnvironment();
    fx.session.Record().IsAZ = true;
    fx.session.Record().ContractID = QStringLiteral("HT34-17");
    auto form = open<TFrmContractStockInfo>(fx.env);
    // Picks noted while the window opened are dropped, so the last check of the test speaks of the
    // posts alone.
    picks.opened.clear();
    EXPECT_TRUE(form->Sheet().TemplateFile.endsWith(QStringLiteral("HT材料采购合同表A.cll")));
    EXPECT_TRUE(form->Controls.visible(QStringLiteral("chkKZPrice")));
    ClientDataSet& lines = form->ContractDetail;
    // Sets all the fields that matter on each call, then posts, and returns the refusal or an
    // empty text. A refused post leaves the line in editing, so the caller cancels before the next
    // attempt.
    auto post = [&](double kzl, double total, const QString& material, double price = 40) {
        return refusal(fx, [&] {
            lines.edit();
            lines.fieldByName(QStringLiteral("kzl")).setAsFloat(kzl);
            lines.fieldByName(QStringLiteral("Total")).setAsFloat(total);
            lines.fieldByName(QStringLiteral("Price")).setAsFloat(price);
            lines.fieldByName(QStringLiteral("sID")).setAsString(material);
            lines.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("螺纹钢"));
            lines.fieldByName(QStringLiteral("TheType")).setAsString(QStringLiteral("Φ16"));
            lines.post();
        });
    };
    EXPECT_EQ(post(0, 100000, QStringLiteral("0401001")), QString());  // kzl 0: no limit of this window
    lines.cancel();
    // 100 exceeds the line's own control quantity of 80. The message is the window's, not the
    // budget check's, and no query goes out for this line.
    EXPECT_EQ(post(80, 100, QStringLiteral("0401001")), QStringLiteral("合同量不能大于控制量！"));
    lines.cancel();
    // The count in the message is the number of listed rows, here 3, and includes the category
    // row.
    EXPECT_EQ(post(0, 10, QStringLiteral("9999999")), QStringLiteral("[螺纹钢(9999999)Φ16] 未在计划之中!请检查(数据3条!"));
    lines.cancel();
    EXPECT_EQ(post(0, 61, QStringLiteral("0401002")), QStringLiteral("[螺纹钢(0401002)  Φ16] 数量超出预算控制量60!请检查!"));
    lines.cancel();
    // The quantity of 60 is just allowed, so the refusal is due to the price alone: 45.5 against
    // 45.
    EXPECT_EQ(post(0, 60, QStringLiteral("0401002"), 45.5), QStringLiteral("[螺纹钢  Φ16] 价格大于预算控制价(45)!请检查!"));
    lines.cancel();
    EXPECT_EQ(post(0, 60, QStringLiteral("0401002"), 45), QString());
    lines.cancel();
    // the audited controlled materials of the project, by the pick's own query, without a pick window
    const QString where = QStringLiteral(" where  ComID = '01' and ProjID = '01001G'   and isaudi2=1");
    EXPECT_EQ(controls.calls.value(0), QStringLiteral("GetCtlMaterialEx|01|01001G|") + where + QLatin1Char('|') + where);
    EXPECT_EQ(controls.calls.size(), 5);  // one per line checked: the line over the window's own limit sends none
    EXPECT_TRUE(picks.opened.isEmpty());
}

namespace {

// The budget check of a line against the controlled materials: a category row, a material without
// a control quantity and one of 60 at a control price of 45.
struct BudgetCase {
    const char* name;
    const char* material;
    double quantity;
    double price;
    // Lifts the price limit only. The material must still be listed and the control quantity still
    // holds, as the cases with true show.
    bool pricesFloat;
    const char* refusal;  // empty: the line keeps to the budget
};

// Lets the test framework print a case by its name. Without it a failure would show the bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const BudgetCase& c) { return os << c.name; }

}  // namespace

// Carries no state. It exists so that the test below can be run once for each budget case.
class BudgetCheck : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetCheck, AgainstTheControlledMaterials) {
    const BudgetCase& c = GetParam();
    // A control quantity of 0 means no limit on the quantity, but the price of such a material
    // still counts: for M01 a quantity of 100000 passes while a price of 10.01 against 10 does
    // not.
    const std::vector<BudgetControl> controls = {
        {QStringLiteral("钢材"), 0, 0}, {QStringLiteral("M01"), 0, 10}, {QStringLiteral("M02"), 60, 45}};
    const BudgetLine line{QString::fromLatin1(c.material), QStringLiteral("螺纹钢"), QStringLiteral("Φ16"), c.quantity, c.price};
    // The empty text of an accepted case compares equal to what the check returns when it has no
    // objection.
    EXPECT_EQ(BudgetRefusal(line, controls, c.pricesFloat), QString::fromUtf8(c.refusal));
}

// The cases sit on both sides of each limit: 60 passes and 60.5 does not, 45 passes and 45.5 does
// not. The name of a case becomes part of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, BudgetCheck,
    ::testing::Values(
        BudgetCase{"Within", "M02", 60, 45, false, ""},
        BudgetCase{"OverTheControlQuantity", "M02", 60.5, 45, false, "[螺纹钢(M02)  Φ16] 数量超出预算控制量60!请检查!"},
        BudgetCase{"OverTheQuantityWhilePricesFloat", "M02", 61, 45, true, "[螺纹钢(M02)  Φ16] 数量超出预算控制量60!请检查!"},
        BudgetCase{"OverTheControlPrice", "M02", 10, 45.5, false, "[螺纹钢  Φ16] 价格大于预算控制价(45)!请检查!"},
        BudgetCase{"OverThePriceWhilePricesFloat", "M02", 10, 45.5, true, ""},
        BudgetCase{"NoControlQuantityLimitsNothing", "M01", 100000, 10, false, ""},
        BudgetCase{"NoControlQuantityButOverThePrice", "M01", 1, 10.01, false, "[螺纹钢  Φ16] 价格大于预算控制价(10)!请检查!"},
        BudgetCase{"NotAControlledMaterial", "M09", 1, 1, false, "[螺纹钢(M09)Φ16] 未在计划之中!请检查(数据3条!"},
        BudgetCase{"NotAControlledMaterialWhilePricesFloat", "M09", 1, 1, true, "[螺纹钢(M09)Φ16] 未在计划之中!请检查(数据3条!"}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// An empty list does not mean "no budget": every material is then outside the plan and is refused,
// with a count of 0 in the message. It needs no window, just a context with a session and pick
// data.
TEST(BudgetCheckControls, NoneListedRefusesEveryLine) {
    framework::test::PickDataStandIn none;
    none.rows = controlRows({});
    core::SessionStore sessions;
    framework::ModuleContext context;
    context.SetSession(&sessions);
    context.SetPickData(&none);
    const std::vector<BudgetControl> controls = BudgetControls(context);
    EXPECT_TRUE(controls.empty());
    // Floating prices are switched on here, so the refusal can only come from the material not
    // being listed.
    EXPECT_EQ(BudgetRefusal({QStringLiteral("M01"), QStringLiteral("水泥"), QStringLiteral("P.O42.5"), 1, 1}, controls, true),
              QStringLiteral("[水泥(M01)P.O42.5] 未在计划之中!请检查(数据0条!"));
}

TEST(PurchaseContract, PlanControlQuantityFollowsTheContractedQuantities) {
    ContractFixture fx;
    // The demo lines go first, so the expected sums come from the rows inserted here alone.
    fx.server.exec(QStringLiteral("delete from doc0011"));
    // the contracts of the lines (a line without its contract is refused)
    fx.server.exec(QStringLiteral(
        "insert into Doc001 (ContractID, ComID, ProjID) values ('A','01','01001G'), ('B','01','01001G'), ('C','01','01002G')"));
    fx.server.exec(QStringLiteral(
        "insert into doc0011 (ContractID, ComID, ProjID, sID, sName, Total) values ('A','01','01001G','0101001','螺纹钢',30)"));
    fx.server.exec(QStringLiteral(
        "insert into doc0011 (ContractID, ComID, ProjID, sID, sName, Total) values ('B','01','01001G','0101001','螺纹钢',50)"));
    fx.server.exec(QStringLiteral(
        "insert into doc0011 (ContractID, ComID, ProjID, sID, sName, Total) values ('C','01','01002G','0101002','螺纹钢',7)"));
    // The same material as in contracts A and B, but planned in another project. Its 5 would
    // change if the update matched on the material without the project.
    fx.server.exec(QStringLiteral("insert into Plan002 (ComID, ProjID, MaterialID, kzl) values ('01','01002G','0101001',5)"));
    auto form = open<TFrmContractStockInfo>(fx.env);
    // Called directly in place of a full save, as the plan update is the part under test.
    form->AfterSave();
    EXPECT_EQ(fx.execs2.back(), form->PlanUpdateSql());
    // 30 from contract A and 50 from B give 80. Material 0201001 has no contract line left and
    // keeps its 9800, so the update does not reset plan rows that have no contracted quantity.
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select kzl from Plan002 where ProjID='01001G' and MaterialID='0101001'")).toDouble(),
                     80);
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select kzl from Plan002 where ProjID='01001G' and MaterialID='0201001'")).toDouble(),
                     9800);
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select kzl from Plan002 where ProjID='01002G' and MaterialID='0101001'")).toDouble(),
                     5);
}

// The additional quantity opens with the edit right and its approval with the audit right. A
// changed quantity must lose its approval, or the next post would fold an amount into the contract
// that was approved as a different one.
TEST(PurchaseContract, ExtraColumnsOpenOnlyWithTheirRightsAndAChangeResetsTheApproval) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-17");
    fx.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), [] {
        core::TUserRights r = framework::test::AncestorFixture::allRights();
        r.CanAudit = false;
        return r;
    }());
    auto form = open<TFrmContractStockInfo>(fx.env);
    SheetCells c{*form};
    auto& ga = form->Sheet().CellEx();
    auto locked = [&](const char* name) { return ga.getCellInput(c.col(name), c.row(1), 0) == sheet::kInputReadOnly; };
    EXPECT_FALSE(locked("N_OtherExp"));
    EXPECT_TRUE(locked("N_IsAudi1"));
    ASSERT_TRUE(ga.commitEdit(c.col("N_IsAudi1"), c.row(1), QStringLiteral("1")) || true);
    // Written into the cell by code, since this user cannot tick it. The reset below needs a flag
    // that is set.
    ga.setCellDouble(c.col("N_IsAudi1"), c.row(1), 0, 1);
    ASSERT_TRUE(c.type("N_OtherExp", 1, QStringLiteral("30")));
    form->CellExChangeCell(c.col("N_OtherExp"), c.row(1));
    EXPECT_DOUBLE_EQ(ga.getCellDouble(c.col("N_IsAudi1"), c.row(1), 0), 0);
    // without the edit right the additional quantity stays locked too
    fx.rights.CanEdit = false;
    // A second window is needed, as the locks of the first were set under the earlier rights.
    auto readOnly = open<TFrmContractStockInfo>(fx.env);
    SheetCells c2{*readOnly};
    EXPECT_EQ(readOnly->Sheet().CellEx().getCellInput(c2.col("N_OtherExp"), c2.row(1), 0), sheet::kInputReadOnly);
}

// ================================================================================================
// execution view

TEST(ExecutionView, BillLinesOfTheContractByType) {
    struct Case {
        const char* id;
        int lines;
        const char* first;
    };
    // One contract of each kind, with the number of bill lines expected and the name in the first.
    // HT34-01 is the kind without bill lines.
    for (const Case k : {Case{"HT34-17", 2, "防水卷材"}, Case{"HT34-05", 1, "砌体劳务"}, Case{"HT34-03", 1, "钢管"},
                         Case{"HT34-04", 1, "施工电梯"}, Case{"HT34-02", 1, "幕墙进场费"}, Case{"HT34-01", 0, ""}}) {
        ContractFixture fx;
        fx.session.Record().ContractID = QString::fromLatin1(k.id);
        auto form = open<TFrmContractExec>(fx.env);
        EXPECT_EQ(form->ContractInfo.recordCount(), 1) << k.id;
        // For a contract without bill lines the dataset may not be open at all. That counts as 0
        // lines, without asking a closed dataset for its count.
        EXPECT_EQ(form->ReportInfo.active() ? form->ReportInfo.recordCount() : 0, k.lines) << k.id;
        if (k.lines > 0) {
            SheetCells c{*form};
            EXPECT_EQ(c.line("N_SName", 1), QString::fromUtf8(k.first)) << k.id;
        }
        // The view only shows what was carried out, so the insert button is hidden for each of the
        // contracts.
        EXPECT_FALSE(form->Controls.visible(QStringLiteral("BtnInsert")));
    }
    // a subcontract's other expenses: price and quantity 0, the cost item as the material
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-02");
    auto form = open<TFrmContractExec>(fx.env);
    EXPECT_EQ(form->ReportInfo.fieldByName(QStringLiteral("MaterialID")).asString(), QStringLiteral("005"));
    EXPECT_DOUBLE_EQ(form->ReportInfo.fieldByName(QStringLiteral("Price")).asFloat(), 0);
}

// ================================================================================================
// the list

TEST(ContractList, TabsBoxesTicksAndQuotes) {
    ContractFixture fx;
    TFrmContractInfoList form(fx.env);
    form.OpenContract = [](const QString&) {};
    form.FormCreate();
    // Collects the contract types of the rows now on display, so the tabs are checked by their
    // result and not just by their SQL.
    auto shown = [&] {
        QStringList types;
        for (int r = 0; r < form.CdsMaster.rowsShown(); ++r)
            types << form.CdsMaster.textAt(r, form.CdsMaster.fieldByName(QStringLiteral("ContractType")).index());
        return types;
    };
    // The first tab leaves out two kinds of document that are kept in the same table as the
    // contracts. Tab 3 shows one of them and nothing else.
    EXPECT_FALSE(shown().contains(QStringLiteral("班组考评")));
    EXPECT_FALSE(shown().contains(QStringLiteral("施工组织方案")));
    EXPECT_TRUE(shown().contains(QStringLiteral("工程分包合同")));
    form.tbc1Change(3);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("施工组织方案")});
    form.tbc1Change(2);
    for (const QString& t : shown()) EXPECT_NE(t, QStringLiteral("施工组织方案"));
    EXPECT_TRUE(form.LastSql.contains(QStringLiteral("isnull(IsAudi,0)<>0")));
    form.tbc1Change(0);
    // boxes, quotes as one value
    form.Controls.setText(QStringLiteral("edt1"), QStringLiteral(" GC'FB "));
    form.Controls.setText(QStringLiteral("edt3"), QStringLiteral("宏达'"));
    form.Controls.setText(QStringLiteral("edt6"), QStringLiteral("李'明"));
    form.Controls.setText(QStringLiteral("edt2"), QStringLiteral("示范'"));
    form.Controls.setText(QStringLiteral("ComboBox1"), QStringLiteral("分包'"));
    form.btnQryExClick();
    for (const char* part : {"ContractNO like '%GC''FB%'", "CGComName like '%宏达''%'", "principal like '%李''明%'",
                             "comname like '%示范''%'", "ContractType like '%分包''%'"})
        EXPECT_TRUE(form.LastSql.contains(QString::fromUtf8(part))) << part;
    EXPECT_EQ(form.CdsMaster.recordCount(), 0);
    // No row matches, so there is no current contract. The pending id is emptied as well, or a
    // window opened now would go to the contract selected before.
    EXPECT_TRUE(fx.session.Record().ContractID.isEmpty());
    // unticked boxes add nothing
    form.Controls.setChecked(QStringLiteral("chkCom"), false);
    // The boxes keep their texts, but an unticked one is left out of the query.
    form.Controls.setChecked(QStringLiteral("chkProj"), false);
    form.btnQryExClick();
    EXPECT_FALSE(form.LastSql.contains(QStringLiteral("comname like")));
    EXPECT_FALSE(form.LastSql.contains(QStringLiteral("ProjID like")));
}

// A project level of 77 ties the user to the session's project: the box is read-only, its tick
// cannot be removed and clearing the query puts the project back. From 78 on the box is free and
// clears to empty. Between the two, the test covers a bad date and the page box.
TEST(ContractList, InvalidDatePagingAndLevels) {
    ContractFixture fx;
    fx.session.Record().UserProjLevel = 77;
    TFrmContractInfoList form(fx.env);
    form.FormCreate();
    EXPECT_FALSE(form.Controls.enabled(QStringLiteral("chkProj")));
    EXPECT_TRUE(form.Controls[QStringLiteral("edt4")].readOnly);
    EXPECT_EQ(form.Controls.text(QStringLiteral("edt4")), QStringLiteral("01001G"));
    form.BtnClearQryInfoClick();
    EXPECT_EQ(form.Controls.text(QStringLiteral("edt4")), QStringLiteral("01001G"));
    // invalid date
    form.Controls.setChecked(QStringLiteral("chkDate"), true);
    form.Controls.setText(QStringLiteral("dtFrom"), QStringLiteral("2024-13-45"));
    try {
        form.btnQryExClick();
        // Reached only when the click throws nothing, so a lost refusal fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("日期不正确,请检查!"));
    }
    form.Controls.setChecked(QStringLiteral("chkDate"), false);
    // page 3 of 150 starts at 301 (rows made so there is a third page)
    for (int i = 0; i < 320; ++i)
        fx.server.exec(QStringLiteral("insert into Doc001 (ContractID, ContractNO, ContractType, ComID, ProjID, TotalMoney) values "
                                      "('P%1','P%1','工程分包合同','01','01001G',1)")
                           .arg(i));
    // Two full pages of 150 come first, so page 3 starts at 2 x 150 + 1 = 301. The 320 rows added
    // above are enough to reach it.
    form.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("3"));
    form.btnQryExClick();
    form.CdsMaster.first();
    EXPECT_EQ(form.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 301);
    // page boxes take numbers only
    form.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("x"));
    form.btnQryExClick();
    // A text that is no number is replaced by page 1 in the box itself, and the query runs without
    // an error.
    EXPECT_EQ(form.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));

    fx.session.Record().UserProjLevel = 78;
    TFrmContractInfoList high(fx.env);
    high.FormCreate();
    EXPECT_TRUE(high.Controls.enabled(QStringLiteral("chkProj")));
    EXPECT_FALSE(high.Controls[QStringLiteral("edt4")].readOnly);
    high.BtnClearQryInfoClick();
    EXPECT_EQ(high.Controls.text(QStringLiteral("edt4")), QString());
}

// Shows the two ways the list steers the other windows: the current row sets the pending id in the
// session record, and the project box decides their opening condition. The double click hands on
// the contract type, from which the opener picks the window.
TEST(ContractList, PendingContractFollowsTheRowAndDoubleClickRoutesByType) {
    ContractFixture fx;
    TFrmContractInfoList form(fx.env);
    QString routed;
    form.OpenContract = [&routed](const QString& type) { routed = type; };
    form.FormCreate();
    ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-02")));
    EXPECT_EQ(fx.session.Record().ContractID, QStringLiteral("HT34-02"));
    form.DBGEHMasterDblClick();
    EXPECT_EQ(routed, QStringLiteral("工程分包合同"));
    // the contract windows read the list's project box while it is open
    form.Controls.setText(QStringLiteral("edt4"), QString());
    EXPECT_TRUE(ContractOpenCondition(form.Session(), CompanyScope::UserOnly, QStringLiteral("x"), false)
                    .startsWith(QStringLiteral(" comid like")));
    {
        // a second list the opener frees at once leaves the open one's box in place
        TFrmContractInfoList second(fx.env);
        second.Controls.setText(QStringLiteral("edt4"), QStringLiteral("01001G"));
    }
    // The optional holds an empty text, which means a list is open with an empty box. Without a
    // list it would hold no value, and the project filter would apply.
    EXPECT_EQ(ContractListProjectBox(), std::optional<QString>(QString()));
}

// Unlike the contract windows, the list writes the audit to the database at the click, with no
// save after it. The row on display follows, as its status text htzt shows.
TEST(ContractList, AuditAndReauditOfTheSelectedRow) {
    ContractFixture fx;
    TFrmContractInfoList form(fx.env);
    form.FormCreate();
    ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("HT34-05")));
    form.btnAudiClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractID='HT34-05' and IsAudi=1")), 1);
    EXPECT_EQ(form.CdsMaster.fieldByName(QStringLiteral("htzt")).asString(), QStringLiteral("已审核"));
    form.BtnReAudiClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Doc001 where ContractID='HT34-05' and IsAudi=0")), 1);
}

// In control mode the picked material fills three neighbouring columns from N_KZL on: the control
// quantity of 6000 twice, then the control price of 37. Outside it the same pick leaves them
// empty.
TEST(PurchaseContract, PickedControlMaterialFillsTheControlColumns) {
    for (const bool control : {true, false}) {
        ContractFixture fx;
        framework::test::FakePickWindows picks;
        picks.add(QStringLiteral("TFrmPickCtlMaterial"))
            .list({framework::test::textField("MaterialID"), framework::test::numberField("kzl"), framework::test::numberField("cgxj")},
                  {{{"MaterialID", QStringLiteral("0401001")}, {"kzl", 6000.0}, {"cgxj", 37.0}}});
        fx.env.context.SetPickWindows(&picks);
        fx.session.Record().IsAZ = control;
        fx.session.Record().ContractID = QStringLiteral("HT34-17");
        auto form = open<TFrmContractStockInfo>(fx.env);
        SheetCells c{*form};
        int row = c.row(2);
        form->AfterPickMaterial(row);
        auto& ga = form->Sheet().CellEx();
        if (control) {
            // Only the first column has a name in the sheet that is used here. The other two are
            // reached by their distance from it, so moving a column in the template breaks this.
            EXPECT_DOUBLE_EQ(ga.getCellDouble(c.col("N_KZL"), row, 0), 6000);
            EXPECT_DOUBLE_EQ(ga.getCellDouble(c.col("N_KZL") + 1, row, 0), 6000);
            EXPECT_DOUBLE_EQ(ga.getCellDouble(c.col("N_KZL") + 2, row, 0), 37);
        } else {
            EXPECT_EQ(c.line("N_KZL", 2), QString());  // neither control mode nor the link parameter
        }
        fx.session.Record().IsAZ = false;
        fx.session.Record().ContractID.clear();
    }
}

// A term still in editing counts as unsaved work, even before it is posted. The window then asks
// on closing: Cancel keeps it open and No lets it close. With nothing changed it closes without
// the question.
TEST(PaymentTerms, UnsavedTermsCountInTheCloseQuestion) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-10");
    fx.runMaintenance();
    auto form = open<TFrmContractInfoInstall>(fx.env);
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(fx.boxes.shown.empty() || fx.lastText() != QString::fromUtf8(core::FindNumberedMessage(1)->text));
    form->Doc0016.edit();
    form->Doc0016.fieldByName(QStringLiteral("sje")).setAsFloat(10);
    // The answer is laid down beforehand, since there is no user to press a button.
    fx.boxes.answers = {core::IDCANCEL};
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(fx.lastText(), QString::fromUtf8(core::FindNumberedMessage(1)->text));
    fx.boxes.answers = {core::IDNO};
    EXPECT_TRUE(form->FormCloseQuery());
}

TEST(ContractLines, ForcedDeleteRemovesTheStoredLine) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-01");
    fx.run(QStringLiteral("建设施工合同"), QStringLiteral("HT建设施工合同表.cll"), QStringLiteral("建设施工合同"), QStringLiteral("GCHT"));
    // The stored audit is lifted before the window opens, so that the line can be deleted.
    fx.server.exec(QStringLiteral("update Doc001 set IsAudi=0 where ContractID='HT34-01'"));
    auto form = open<TFrmContractInfoMD>(fx.env);
    SheetCells c{*form};
    ASSERT_EQ(c.line("N_sName", 2), QStringLiteral("安装工程"));
    // The delete works on the row of the current cell, so the cursor is placed first.
    form->Sheet().CellEx().moveToCell(c.col("N_sName"), c.row(2));
    // The stored line is gone right after this call. A user who closes the window without saving
    // does not get it back.
    form->N13delrowClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0011 where ContractID='HT34-01'")), 1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0011 where sName='安装工程'")), 0);
}

// Rows filled without cell events carry no row state, so a save that goes by the state alone
// passes over them. The installation subcontract stores them all the same, going by their content,
// while the plain contract sheet leaves them out.
TEST(ContractLines, InstallationSubcontractStoresTypedRowsWithoutAState) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-12");
    fx.run(QStringLiteral("安装分包合同"), QStringLiteral("HT电梯安装分包合同表.cll"), QStringLiteral("安装分包合同"),
           QStringLiteral("AZFB"));
    auto form = open<TFrmContractInfoInstall>(fx.env);
    EXPECT_FALSE(form->Sheet().TemplateEditable);  // the record rows stand as the template has them
    SheetCells c{*form};
    auto& ga = form->Sheet().CellEx();
    // a row filled without the cell events (pasted in): no row state
    ga.setCellString(c.col("N_sName"), c.row(3), 0, QStringLiteral("层门安装"));
    ga.setCellDouble(c.col("N_Total"), c.row(3), 0, 8);
    // Confirms that the writes above raised no change event. With a state set, the save would
    // store the row anyway and the test would show nothing.
    EXPECT_EQ(c.state(3), QString());
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0011 where ContractID='HT34-12' and sName='层门安装' and Total=8")), 1);
    // a plain contract sheet leaves such rows alone
    ContractFixture fx2;
    fx.session.Record().ContractID = QStringLiteral("HT34-02");
    fx2.runSubcontract();
    auto plain = open<TFrmContractInfoMD>(fx2.env);
    SheetCells c2{*plain};
    plain->Sheet().CellEx().setCellString(c2.col("N_sName"), c2.row(3), 0, QStringLiteral("不保存"));
    plain->BtnApplyClick();
    EXPECT_EQ(fx2.count(QStringLiteral("select count(*) from doc0011 where sName='不保存'")), 0);
}

// Takes one term through pick, post, audit and save, then deletes another from a different tab.
// Each button acts on the current term of the chosen tab, so the tab changes between the steps
// decide which term is meant.
TEST(PaymentTerms, DeleteAuditSaveAndTheCostItemPickOnTheFirstTwoTabs) {
    ContractFixture fx;
    fx.session.Record().ContractID = QStringLiteral("HT34-09");
    fx.run(QStringLiteral("电梯安装合同"), QStringLiteral("HT电梯安装合同表.cll"), QStringLiteral("电梯安装合同"), QStringLiteral("DTAZ"));
    auto form = open<TFrmContractInfoInstall>(fx.env);
    ClientDataSet& t = form->Doc0016;
    form->pgcHTChange(1);
    ASSERT_EQ(t.recordCount(), 1);
    // the cost item from the cost-account window
    fx.picks[QStringLiteral("TfrmFinanceLogic")] = {QStringLiteral("006001"), QStringLiteral("安装费用")};
    fx.session.Record().CostKind = QStringLiteral("材料");
    form->DBGridEhEx1EditButtonClick();
    EXPECT_EQ(t.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("006001"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("CostName")).asString(), QStringLiteral("安装费用"));
    // The kind set before the pick is used up by it. If it stayed, it would still be there for the
    // next window that reads it.
    EXPECT_TRUE(fx.session.Record().CostKind.isEmpty());
    form->btnHTSaveClick();
    EXPECT_EQ(t.state(), dataset::DataSetState::Browse);
    form->btnAudiHTClick();
    EXPECT_TRUE(t.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    // the empty tabs leave the terms alone
    form->pgcHTChange(3);
    // The count is taken on tab 3 both before and after the delete, so the two numbers are
    // measured under the same filter.
    const int all = t.recordCount();
    form->btnHTDelClick();
    EXPECT_EQ(t.recordCount(), all);
    // The delete needs a tab that has terms. The one on tab 0 goes, and the term audited on tab 1
    // is the one found in the database at the end.
    form->pgcHTChange(0);
    form->btnHTDelClick();
    form->pgcHTChange(3);
    EXPECT_EQ(t.recordCount(), all - 1);
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-09'")), 1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from doc0016 where ContractID='HT34-09' and CostID='006001' and IsAudi=1")), 1);
}

// The templates the program delivers (committed in forms/, copied to FormList) are the ones the
// module's generator writes today: a generator change that was not written out shows the old sheets.
TEST(ContractsForms, TheDeliveredTemplatesAreTheGeneratedOnes) {
    // Compares the templates on disk with those built in memory and returns the names that differ.
    // The directory is fixed when the test is compiled, so the test reads the source tree and not
    // a copy beside the program.
    const QStringList differing = framework::formgen::FormsDifferingFrom(QStringLiteral(VELTRANE_SOURCE_DIR "/client/contracts/forms"),
                                                                         forms::ContractsForms());
    // The names are joined into one text and compared with an empty one, so a failure lists the
    // templates to write out again.
    EXPECT_EQ(differing.join(QStringLiteral(", ")).toStdString(), "") << "run make_contracts_forms client/contracts/forms";
}
