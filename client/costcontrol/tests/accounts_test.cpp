// The cost accounts and stage nodes: the coded tree's rules and both windows' rules over the demo
// database in process.
#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"
#include "cost_support.h"

#include <gtest/gtest.h>

namespace veltrane::costcontrol::test {
namespace {

using core::SilentAbort;

// ---- the level check of the first tab: depth x level x code length ----
struct LevelCase {
    int depth;
    const char* level;
    int length;
    const char* error;
};

class AccountLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AccountLevel, RefusesWhatDoesNotMatchTheNode) {
    const LevelCase& c = GetParam();
    EXPECT_EQ(AccountLevelError(c.depth, QString::fromUtf8(c.level), c.length), QString::fromUtf8(c.error));
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountLevel,
                         ::testing::Values(LevelCase{0, "一级", 3, ""}, LevelCase{0, "二级", 3, "科目级次不正确！"},
                                           LevelCase{0, "一级", 6, "一级科目编号长度必须为3位！"}, LevelCase{1, "二级", 6, ""},
                                           LevelCase{1, "二级", 5, "二级科目编号长度必须为6位！"},
                                           LevelCase{1, "一级", 6, "科目级次不正确！ "}, LevelCase{2, "三级", 9, ""},
                                           LevelCase{2, "二级", 9, "科目级次不正确！最多允许三级科目！"},
                                           LevelCase{2, "三级", 8, "三级科目编号长度必须为9位！"}, LevelCase{3, "三级", 9, ""}));

TEST(StageCode, ThreeCharactersAboveItsParent) {
    EXPECT_TRUE(StageCodeLengthOk(QStringLiteral("001002"), QStringLiteral("001")));
    EXPECT_FALSE(StageCodeLengthOk(QStringLiteral("0012"), QStringLiteral("001")));
    EXPECT_TRUE(StageCodeLengthOk(QStringLiteral("004"), QString()));
    EXPECT_FALSE(StageCodeLengthOk(QStringLiteral("04"), QString()));
}

// ---- the accounts window ----
struct FinanceFixture : CostFixture {
    std::unique_ptr<TfrmFinanceLogic> open(const QString& theType = QStringLiteral("99")) {
        describe({{"CaptionName", QStringLiteral("成本科目")}, {"TheType", theType}});
        auto w = std::make_unique<TfrmFinanceLogic>(env);
        w->FormCreate();
        return w;
    }
    int accounts(const QString& proj, const QString& extra = QString()) {
        return server.count(QStringLiteral("select count(*) from Fina002 where ComID='01' and ProjID='") + proj + QLatin1Char('\'') +
                            extra);
    }
};

TEST(FinanceLogic, LoadsTheClassOfTheTabWithTotals) {
    FinanceFixture f;
    auto w = f.open();
    EXPECT_EQ(w->Fina002.recordCount(), 26);  // the project's 28 cost accounts less 401 (class 1) and 501 (class 2)
    EXPECT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    EXPECT_FALSE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("401")));  // class 1
    // hidden totals over 006 and 090 (and the others of the list)
    EXPECT_EQ(w->BidTotal, QStringLiteral("1080000.00"));
    w->TabChanging(1);
    EXPECT_EQ(w->Fina002.recordCount(), 1);
    w->TabChanging(6);
    EXPECT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("006")));
    EXPECT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("100")));
}

TEST(FinanceLogic, SessionClassHidesTheTabs) {
    FinanceFixture f;
    f.session.Record().ACType = QStringLiteral("1");
    auto w = f.open(QString());
    EXPECT_FALSE(w->TabsVisible);
    EXPECT_EQ(w->ActiveTab, 1);
    EXPECT_EQ(w->Fina002.recordCount(), 1);
}

TEST(FinanceLogic, AddChildIsNumberedAndContinues) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002")));
    w->ToolBtnAddChildClick();
    EXPECT_TRUE(w->Controls.enabled(QStringLiteral("ToolBtnAddChildEx")));
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("002002"));
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("sLevel")).asString(), QStringLiteral("三级"));
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QString());
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("五金"));
    EXPECT_NO_THROW(w->Fina002.post()) << f.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("002002001"));
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("01001G"));
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("sLayer")).asString(), QStringLiteral("002002002002001"));
    // "继续追加": another child of the same parent
    w->ToolBtnAddChildExClick();
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("0"));
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("油漆"));
    w->Fina002.post();
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("002002002"));
    w->BtnApplyClick();
    EXPECT_TRUE(w->SaveSucceeded);
    EXPECT_EQ(f.accounts(QStringLiteral("01001G"), QStringLiteral(" and ParentID='002002'")), 2);
}

TEST(FinanceLogic, DuplicateAndBadLevelRefused) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    w->ToolBtnAddChildClick();
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("001001"));
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("重复"));
    EXPECT_THROW(w->Fina002.post(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("定义的成本科目重复,请检查!"));
    // a level-2 code of 5 characters
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("00100"));
    EXPECT_THROW(w->Fina002.post(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("二级科目编号长度必须为6位！"));
    // a code that does not begin with its parent's
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("009001"));
    EXPECT_THROW(w->Fina002.post(), SilentAbort);
    EXPECT_TRUE(f.lastText().contains(QStringLiteral("必须以上级编号为前缀开始编码")));
    w->Fina002.cancel();
}

TEST(FinanceLogic, TabThreeSkipsTheLevelCheck) {
    FinanceFixture f;
    auto w = f.open();
    w->TabChanging(3);
    w->BtnInsertClick();
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("60101"));
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("现金"));
    w->Fina002.fieldByName(QStringLiteral("sLevel")).setAsString(QStringLiteral("二级"));
    w->Fina002.post();
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("ACType")).asInteger(), 3);
}

struct DataLevelCase {
    int level;
    bool posted;
};
class AccountDataLevel : public ::testing::TestWithParam<DataLevelCase> {};

TEST_P(AccountDataLevel, BelowNineRefused) {
    FinanceFixture f;
    auto w = f.open();
    f.session.Record().UserDataLevel = GetParam().level;
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001002")));
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("技术工人"));
    if (GetParam().posted) {
        EXPECT_NO_THROW(w->Fina002.post());
    } else {
        EXPECT_THROW(w->Fina002.post(), SilentAbort);
        EXPECT_EQ(f.lastText(), QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
        w->Fina002.cancel();
    }
}
INSTANTIATE_TEST_SUITE_P(Levels, AccountDataLevel,
                         ::testing::Values(DataLevelCase{8, false}, DataLevelCase{9, true}, DataLevelCase{10, true}));

struct RatioCase {
    double bid, ratio, before, after;
};
class AccountRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(AccountRatio, ControlAmountAndBudgetExpense) {
    FinanceFixture f;
    auto w = f.open();
    const RatioCase& c = GetParam();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001002")));
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("CtlMoney")).setAsFloat(c.before);
    w->Fina002.fieldByName(QStringLiteral("SubSum")).setAsFloat(c.bid);
    w->Fina002.fieldByName(QStringLiteral("CtlDiscount")).setAsFloat(c.ratio);
    w->Fina002.post();
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("CtlMoney")).asFloat(), c.after);
    // the budget expense takes the control amount as step 6 left it
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("BudPayMoney")).asFloat(), c.after);
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("BudGetMoney")).asFloat(), c.bid);
}
INSTANTIATE_TEST_SUITE_P(Ratios, AccountRatio,
                         ::testing::Values(RatioCase{1000, 80, 5, 800}, RatioCase{0, 80, 5, 5}, RatioCase{1000, 0, 5, 5}));

TEST(FinanceLogic, RateWritesTheFormulaOutsideFeeAccounts) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001001")));
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("scale")).setAsFloat(12.5);
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("JSGS")).asString(), QStringLiteral("rgf*12.50/100"));
    w->Fina002.fieldByName(QStringLiteral("JSGS")).setAsString(QString());
    w->Fina002.fieldByName(QStringLiteral("scale")).setAsFloat(5);
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("JSGS")).asString(), QStringLiteral("rgf*05.00/100"));
    w->Fina002.cancel();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("006001")));
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("scale")).setAsFloat(12.5);
    EXPECT_TRUE(w->Fina002.fieldByName(QStringLiteral("JSGS")).asString().isEmpty());
    // a ratio that is not a number is refused by the field and changes nothing
    const double before = w->Fina002.fieldByName(QStringLiteral("CtlMoney")).asFloat();
    EXPECT_ANY_THROW(w->Fina002.fieldByName(QStringLiteral("CtlDiscount")).setAsString(QStringLiteral("八十")));
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("CtlMoney")).asFloat(), before);
    w->Fina002.cancel();
}

TEST(FinanceLogic, SystemAndAuditedAccountsKeepTheirRows) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    EXPECT_THROW(w->Fina002.deleteRecord(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("不允许删除系统设定的成本科目!"));
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001002")));
    w->btnAudiClick();
    w->Fina002.post();
    EXPECT_THROW(w->Fina002.deleteRecord(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("不允许删除已经审核数据!"));
    f.session.Record().UserDataLevel = 9;
    EXPECT_THROW(w->Fina002.edit(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("不允许修改已经审核数据!"));
}

TEST(FinanceLogic, OnlyALeafIsPicked) {
    FinanceFixture f;
    auto w = f.open(QString());
    bool closed = false;
    w->CloseWindow = [&] { closed = true; };
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002")));
    w->TreeDblClick();
    EXPECT_FALSE(closed);
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002")));
    w->btnOKClick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(w->ModalResult, 1);
}

// The directory ("99") and the pick (any other record type) are told apart by what the window
// was opened with, not by whatever the program's descriptor holds when a leaf is double-clicked.
TEST(FinanceLogic, ADoubleClickPicksByTheRecordTypeTheWindowWasOpenedWith) {
    const struct {
        const char* openedWith;
        const char* afterwards;
        bool picks;
    } cases[] = {{"99", "", false}, {"99", "0", false}, {"", "99", true}, {"0", "99", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.openedWith) + " then " + c.afterwards);
        FinanceFixture f;
        auto w = f.open(QString::fromLatin1(c.openedWith));
        core::ResetRunVars();  // the next action
        core::RunVars().TheType = c.afterwards;
        bool closed = false;
        w->CloseWindow = [&] { closed = true; };
        ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002")));  // a leaf
        w->TreeDblClick();
        EXPECT_EQ(closed, c.picks);
        EXPECT_EQ(w->ModalResult, c.picks ? 1 : 0);
    }
}

TEST(FinanceLogic, CostKindFilterQuotesTheText) {
    FinanceFixture f;
    f.session.Record().CostKind = QStringLiteral("材'料");
    auto w = f.open(QString());
    EXPECT_TRUE(w->TabSql(0).contains(QStringLiteral("sType='材''料'")));
    EXPECT_EQ(w->Fina002.recordCount(), 0);
}

TEST(FinanceLogic, SyncTwiceAddsNothingAndAFailedSyncChangesNothing) {
    FinanceFixture f;
    f.session.Record().ProjID = QStringLiteral("01001G001P");
    f.session.Record().IsSingleProj = true;
    auto w = f.open();
    const int before = f.accounts(QStringLiteral("01001G001P"));
    const int group = f.accounts(QStringLiteral("01001G"));
    EXPECT_EQ(before, 12);  // the group's level-1 cost accounts
    EXPECT_EQ(group, 33);   // its 28 cost accounts and 5 of the double entry
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("BtnDownLoad")));
    w->BtnDownLoadClick();
    EXPECT_EQ(f.accounts(QStringLiteral("01001G001P")), group);
    w->BtnDownLoadClick();
    EXPECT_EQ(f.accounts(QStringLiteral("01001G001P")), group);
    EXPECT_EQ(f.costSql.last(), QStringLiteral("exec SyncFina002 '01','01001G001P','01001G'"));
    // a copy that fails in the middle leaves the unit work as it was
    f.server.exec(QStringLiteral("delete from Fina002 where ProjID='01001G001P' and sLevel<>'一级'"));
    const int reset = f.accounts(QStringLiteral("01001G001P"));
    f.server.db->execScript(
        "create trigger fail_copy before insert on Fina002 when new.CostID='012002' "
        "begin select raise(abort, 'copy failed'); end");
    EXPECT_ANY_THROW(w->BtnDownLoadClick());
    EXPECT_EQ(f.accounts(QStringLiteral("01001G001P")), reset);
}

TEST(FinanceLogic, TemplateModeEditsTheDefaultsAndInitialisesTheProject) {
    FinanceFixture f;
    auto w = f.open();
    f.session.Record().UserDataLevel = 9;
    EXPECT_THROW(w->btnMBClick(), SilentAbort);
    f.session.Record().UserDataLevel = 10;
    w->btnMBClick();
    EXPECT_TRUE(w->TabSql(0).startsWith(QStringLiteral("select * from Fina002def  where  1=1  and (ACType=0) order by costid")));
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("004")));
    w->ToolBtnAddChildClick();
    w->Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("004001"));
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("模板"));
    w->Fina002.post();
    EXPECT_EQ(w->Fina002.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("00001G"));
    w->BtnApplyClick();
    EXPECT_EQ(f.costSql.last(), QStringLiteral(" exec InitProj '01','01001G','',9999"));
    EXPECT_EQ(f.accounts(QStringLiteral("01001G"), QStringLiteral(" and CostID='004001'")), 1);
}

// ---- stage nodes ----
struct StageFixture : CostFixture {
    std::unique_ptr<TFrmJDInfo> open(const QString& theType = QStringLiteral("99")) {
        describe({{"CaptionName", QStringLiteral("阶段节点")}, {"TheType", theType}});
        auto w = std::make_unique<TFrmJDInfo>(env);
        w->FormCreate();
        return w;
    }
};

TEST(JDInfo, ChildNumberedUnderItsParent) {
    StageFixture f;
    auto w = f.open();
    EXPECT_EQ(w->CdsMaster.recordCount(), 7);
    ASSERT_TRUE(w->CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("002")));
    w->btnAddChildClick();
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("002"));
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("主体阶段"));
    w->CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("21-30层"));
    EXPECT_NO_THROW(w->CdsMaster.post()) << f.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("JDID")).asString(), QStringLiteral("002003"));
}

struct StageCase {
    const char* code;
    const char* parent;
    const char* error;  // "" = posted
};
class StagePost : public ::testing::TestWithParam<StageCase> {};

TEST_P(StagePost, LengthDuplicatesAndParents) {
    StageFixture f;
    auto w = f.open();
    const StageCase& c = GetParam();
    w->BtnInsertClick();
    w->CdsMaster.fieldByName(QStringLiteral("JDID")).setAsString(QString::fromUtf8(c.code));
    w->CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(QString::fromUtf8(c.parent));
    w->CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("节点"));
    if (!*c.error) {
        EXPECT_NO_THROW(w->CdsMaster.post());
        return;
    }
    EXPECT_THROW(w->CdsMaster.post(), SilentAbort);
    EXPECT_EQ(f.lastText(), QString::fromUtf8(c.error));
}
INSTANTIATE_TEST_SUITE_P(Cases, StagePost,
                         ::testing::Values(StageCase{"001003", "001", ""}, StageCase{"0012", "001", "每级编号必须为3位递增"},
                                           // 001 exists in the unit work 01001G001P: the project's sub-projects are searched
                                           StageCase{"002002", "002", "系统提示： 项目中阶段节点编号重复！请检查修改！"},
                                           StageCase{"004001", "004", "系统提示： 上级节点不存在！请检查修改！"},
                                           StageCase{"00'001", "00'", "系统提示： 上级节点不存在！请检查修改！"}));

TEST(JDInfo, DuplicateSearchesSubProjectsButNotTheRowItself) {
    StageFixture f;
    f.server.exec(QStringLiteral("delete from base011 where ProjID='01001G' and JDID='001'"));
    auto w = f.open();
    w->BtnInsertClick();
    w->CdsMaster.fieldByName(QStringLiteral("JDID")).setAsString(QStringLiteral("001"));
    w->CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("基础"));
    EXPECT_THROW(w->CdsMaster.post(), SilentAbort);  // 001 of 01001G001P
    w->CdsMaster.cancel();
    ASSERT_TRUE(w->CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("002")));
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("主体"));
    EXPECT_NO_THROW(w->CdsMaster.post());
}

TEST(JDInfo, PickOnlyOutsideTheDirectoryMode) {
    StageFixture f;
    auto dir = f.open();
    bool closed = false;
    dir->CloseWindow = [&] { closed = true; };
    dir->btnOKClick();
    EXPECT_FALSE(closed);
    auto pick = f.open(QString());
    pick->CloseWindow = [&] { closed = true; };
    ASSERT_TRUE(pick->CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("001002")));
    pick->btnOKClick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(pick->ModalResult, 1);
}

TEST(FinanceLogic, ATabChangeWithUnsavedChangesIsRefused) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001002")));
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("技工组"));
    EXPECT_THROW(w->TabChanging(2), SilentAbort);  // the edit is posted, then the change refused
    EXPECT_EQ(f.lastText(), QStringLiteral("请先保存数据！"));
    EXPECT_EQ(w->ActiveTab, 0);
    w->BtnApplyClick();
    EXPECT_NO_THROW(w->TabChanging(2));
    EXPECT_EQ(w->ActiveTab, 2);
}

TEST(JDInfo, AParentOnlyInAnotherProjectOfTheGroupIsRefused) {
    StageFixture f;
    auto w = f.open();
    w->ProjectClicked(QStringLiteral("01"), QStringLiteral("01001G001P"), QStringLiteral("主楼"));
    EXPECT_EQ(w->CdsMaster.recordCount(), 1);
    w->BtnInsertClick();
    w->CdsMaster.fieldByName(QStringLiteral("JDID")).setAsString(QStringLiteral("002009"));
    w->CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(QStringLiteral("002"));  // a node of 01001G only
    w->CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("节点"));
    EXPECT_THROW(w->CdsMaster.post(), SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示： 上级节点不存在！请检查修改！"));
    w->CdsMaster.fieldByName(QStringLiteral("JDID")).setAsString(QStringLiteral("001009"));
    w->CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(QStringLiteral("001"));
    EXPECT_NO_THROW(w->CdsMaster.post());
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("01001G001P"));
}

TEST(FinanceLogic, FootersCountLevelOneRowsOnceAndTheDifferenceIsCalculated) {
    FinanceFixture f;
    auto w = f.open();
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("zbtsc")).asFloat(), 1200000 - 1150000);
    EXPECT_TRUE(w->Fina002.fieldByName(QStringLiteral("zbje")).isNull());  // level 1: not in the footers
    ASSERT_TRUE(w->Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001001")));
    EXPECT_DOUBLE_EQ(w->Fina002.fieldByName(QStringLiteral("kzje")).asFloat(), 450000);
    // the footers count each amount once: the first-level accounts hold those below them
    const double first = f.server
                             .value(QStringLiteral("select sum(CtlMoney) from Fina002 where ComID='01' and ProjID='01001G' and ACType=0 "
                                                   "and sLevel='一级'"))
                             .toDouble();
    EXPECT_DOUBLE_EQ(w->FooterControl, first);
    EXPECT_TRUE(w->Controls[QStringLiteral("lblFooter")].caption.contains(QStringLiteral("控制金额")));
    // a save sends only the stored fields
    w->Fina002.edit();
    w->Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("普工组"));
    w->Fina002.post();
    w->BtnApplyClick();
    EXPECT_TRUE(w->SaveSucceeded);
}

}  // namespace
}  // namespace veltrane::costcontrol::test
