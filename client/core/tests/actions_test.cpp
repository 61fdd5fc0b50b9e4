// The action list: its shape, what every action leaves in the run descriptor and the session when
// its window opens, and the document and contract routers.
#include "recording_windows.h"

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/core/mainwindow/labourbills.h"
#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/publicfun.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "veltrane/core/helpers/settings.h"
#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::core::testing::Call;
using veltrane::core::testing::RecordingWindows;
using RunMap = std::map<RunField, QString>;
using R = RunField;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// One test's complete world. Members are built in the order declared, so run and session must
// stand before the recorder and the operation object that take them. The recorder gets run as
// well, because each recorded call carries the descriptor as it stood when the window opened.
// Tests that loop over cases build a new harness per case, so recorded calls, tabs and session
// writes do not pile up.
struct Harness {
    SimpleRunDescriptor run;
    SimpleSession session;
    RecordingWindows windows{run};
    TDMC_Operation op{run, session, windows};
};

// ---- the list's shape ----

TEST(ActionTable, CategoriesInOrderWithTheirCounts) {
    // The 24 counts add up to the 322 rows checked at the end. A new action therefore changes two
    // numbers here: the count of its category and the total.
    const std::vector<std::pair<const char*, int>> expected = {
        {"File", 19}, {"RGGL", 16}, {"FBMgr", 5}, {"Sys", 13},  {"Base", 31},     {"Product", 9},   {"CostAna", 11}, {"JXMgr", 11},
        {"Plan", 9},  {"Rep", 23},  {"SGSF", 23}, {"Other", 4}, {"Contract", 18}, {"Material", 23}, {"Ctl", 31},     {"Stock", 2},
        {"ZJmgr", 7}, {"ARAP", 7},  {"HTSB", 27}, {"Qdde", 5},  {"BGQZ", 17},     {"Log", 1},       {"JDPlan", 6},   {"Zlgl", 4}};
    const auto cats = ActionCategories();
    // The sizes must match before the loop, since it indexes expected by the position in cats.
    ASSERT_EQ(cats.size(), expected.size());
    for (size_t i = 0; i < cats.size(); ++i) {
        EXPECT_EQ(cats[i].category, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(cats[i].count, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(ActionTable().size(), 322u);
}

TEST(ActionTable, NamesAreUniqueAndFound) {
    QSet<QString> names;
    for (const ActionDef& d : ActionTable()) {
        EXPECT_FALSE(names.contains(d.name)) << d.name.toStdString();
        names.insert(d.name);
        // The addresses are compared, not the contents: a look-up must return the table's own row.
        // With two rows of one name, at least one of them would fail here.
        EXPECT_EQ(FindActionDef(d.name), &d);
    }
    EXPECT_EQ(FindActionDef(QStringLiteral("actNoSuchThing")), nullptr);
}

TEST(ActionTable, HandlersVisibilityHintsTagsAndImages) {
    // None and named split the whole table: 24 + 298 = 322. Empty handlers still have a name, so
    // the 38 are part of the 298, which leaves 260 rows whose handler does something. The distinct
    // handler names come to one less than the named rows, 297, because one handler serves two
    // actions.
    int none = 0, empty = 0, named = 0, hidden = 0, disabled = 0, hints = 0, tagged = 0, images = 0;
    QSet<QString> handlers;
    for (const ActionDef& d : ActionTable()) {
        if (d.kind == HandlerKind::None) ++none;
        else {
            ++named;
            handlers.insert(d.handler);
        }
        if (d.kind == HandlerKind::Empty) ++empty;
        if (!d.visible) ++hidden;
        if (!d.enabled) ++disabled;
        if (!d.hint.isEmpty()) ++hints;
        if (d.tag) ++tagged;
        // Index 0 counts as an image; only a negative index means the action has none.
        if (d.imageIndex >= 0) ++images;
    }
    EXPECT_EQ(none, 24);
    EXPECT_EQ(named, 298);
    EXPECT_EQ(handlers.size(), 297);  // "劳务费用单" shares the handler of "清包收方暂结"
    EXPECT_EQ(empty, 38);
    EXPECT_EQ(hidden, 25);
    EXPECT_EQ(disabled, 1);
    EXPECT_FALSE(FindActionDef(QStringLiteral("actComRation"))->enabled);
    EXPECT_EQ(hints, 17);
    EXPECT_EQ(tagged, 24);
    EXPECT_EQ(images, 6);
    EXPECT_EQ(FindActionDef(QStringLiteral("actFile"))->hint, U("变更签证"));
    EXPECT_EQ(FindActionDef(QStringLiteral("actContractExec"))->tag, 500);
    EXPECT_EQ(FindActionDef(QStringLiteral("CostringProjCostingPeriod"))->imageIndex, 170);
}

// Each window class is opened one way only: 76 classes modally, 48 as tabs.
TEST(ActionTable, EveryClassOpensOneWay) {
    // Only modal and child openings are collected. TFrmMaterialCtlTargetEx shows why that matters:
    // ActMaterialCtlTarget opens it as a child and actXJFCZB opens it plain for an installation
    // company, and this does not count as a clash.
    QSet<QString> modal, child;
    auto collect = [&](const ActionDef& d) {
        for (const HandlerBranch& b : d.branches) {
            if (b.open == OpenMode::Modal) modal.insert(b.windowClass);
            if (b.open == OpenMode::Child) child.insert(b.windowClass);
        }
    };
    for (const ActionDef& d : ActionTable())
        if (d.kind == HandlerKind::Table) collect(d);
    // Added by hand because the loop looks at table rows only, and this window is opened by a
    // handler with its own logic.
    modal.insert(QStringLiteral("TFrmUpdateCell"));  // "表单控制"
    EXPECT_TRUE((modal & child).isEmpty());
    EXPECT_EQ(modal.size(), 76);
    EXPECT_EQ(child.size(), 48);
}

// An action has one owner: a row whose name is in the list already (core's or a module's), or
// twice in one registration, is refused and none of the call's rows is added.
TEST(ActionTable, RefusesANameRegisteredTwice) {
    using namespace actionrows;
    // The table is shared by all tests in the process, so the size is taken first and compared at
    // the end; a row left behind would also upset the counts checked in the other table tests.
    const size_t before = ActionTable().size();
    // Returns the text of the refusal, or "taken" when the registration went through, so that each
    // case below is a single string comparison. An exception of a type other than logic_error is
    // not caught and fails the test.
    const auto refusal = [](std::vector<ActionDef> rows) -> std::string {
        try {
            RegisterActions(std::move(rows));
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "taken";
    };
    // The acceptable row stands before the clashing one on purpose. If rows were added one at a
    // time, actNewOne would already be in the list when actMaterialIn is refused, and the look-up
    // for it below would find it.
    EXPECT_EQ(refusal(Rows({A("actNewOne", "Material", "新的").noHandler(), A("actMaterialIn", "Material", "又一个").noHandler()})),
              "action 'actMaterialIn' is registered twice (first as '材料入库'): an action has one owner");
    // Neither row is in the list yet, so the clash lies within the call itself. The message quotes
    // the caption of the first of the two rows.
    EXPECT_EQ(refusal(Rows({A("actOtherLoginOut2", "Other", "甲").noHandler(), A("actOtherLoginOut2", "Other", "乙").noHandler()})),
              "action 'actOtherLoginOut2' is registered twice (first as '甲'): an action has one owner");
    // An identical caption does not excuse the repeated name.
    EXPECT_EQ(refusal(Rows({A("OtherLoginOut", "Other", "切换用户").noHandler()})),
              "action 'OtherLoginOut' is registered twice (first as '切换用户'): an action has one owner");
    EXPECT_EQ(FindActionDef(QStringLiteral("actNewOne")), nullptr);
    EXPECT_EQ(FindActionDef(QStringLiteral("actOtherLoginOut2")), nullptr);
    EXPECT_EQ(FindActionDef(QStringLiteral("actMaterialIn"))->caption, U("材料入库"));
    EXPECT_EQ(ActionTable().size(), before);
}

// Two directions of sharing. The action actManWorkPay names the handler ActQBSFExecute, yet
// looking up that handler gives the ActQBSF row, not the row that borrows it. The handler
// actManWorkPayExecute, in turn, belongs to no action and is found as the separate definition that
// ManWorkPayHandler returns.
TEST(ActionTable, SharedHandlerIsTheSameAsItsOwner) {
    const ActionDef* shared = FindActionDef(QStringLiteral("actManWorkPay"));
    ASSERT_EQ(shared->handler, QStringLiteral("ActQBSFExecute"));
    EXPECT_EQ(FindHandlerDef(QStringLiteral("ActQBSFExecute")), FindActionDef(QStringLiteral("ActQBSF")));
    EXPECT_EQ(FindHandlerDef(QStringLiteral("actManWorkPayExecute")), &ManWorkPayHandler());
    EXPECT_EQ(FindHandlerDef(QStringLiteral("ACreateFrmQryEmpowerExecute")), nullptr);  // has none
}

// ---- every action, as a menu command ----

// What executing an action must leave in the run descriptor when its window opens: a fresh
// descriptor with the action's caption, then exactly the writes of its branch.
RunMap ExpectedRun(const ActionDef& d, const HandlerBranch& b) {
    // A branch with resetFirst clears the descriptor after the caption was stored, so the caption
    // must be missing from the result. The writes are then applied in order and a later write to
    // the same field wins. Captions come from d, the action executed, even if the branch belongs
    // to another row: actManWorkPay runs the branch of ActQBSF but shows "劳务费用单".
    RunMap r;
    if (!b.resetFirst) r[R::CaptionName] = d.caption;
    for (const RunSet& s : b.run) r[s.field] = s.fromCaption ? d.caption : s.value;
    return r;
}

// Drops fields that hold an empty string, so that a field set to "" and a field never set compare
// as equal. A value made of spaces is not empty and stays.
RunMap NonEmpty(const RunMap& r) {
    RunMap out;
    for (const auto& [k, v] : r)
        if (!v.isEmpty()) out[k] = v;
    return out;
}

// Checks the table against the running code for every enabled table action under all four
// combinations of the two session flags. Both flags are needed because SelectBranch uses them to
// pick the branch, and an action may open quite different windows for them.
TEST(ActionList, EveryTableActionFillsItsRowAndOpensItsWindow) {
    for (bool az : {false, true}) {
        for (bool subProj : {false, true}) {
            for (const ActionDef& d : ActionTable()) {
                // Disabled actions are left out because execute returns false for them, which a
                // later test covers.
                if (d.kind != HandlerKind::Table || !d.enabled) continue;
                SCOPED_TRACE(d.name.toStdString() + (az ? " az" : "") + (subProj ? " subproj" : ""));
                Harness h;
                h.session.isAZ = az;
                h.session.subProj = subProj;
                // A stale value from an earlier command. It must be gone when the window opens,
                // unless the branch itself writes Val3, which shows that the descriptor was
                // renewed and not just written over.
                h.run.set(R::Val3, QStringLiteral("left over"));
                ASSERT_TRUE(h.op.execute(d.name));
                // The branches are taken from the handler's owner, not from d, so that a row
                // borrowing another action's handler is checked against the branches that really
                // run.
                const ActionDef& body = *FindHandlerDef(d.handler);
                const HandlerBranch* b = SelectBranch(body, az, subProj);
                ASSERT_NE(b, nullptr);
                // A branch that opens nothing must record no call at all. For such a branch the
                // remaining checks are skipped, since there is no snapshot to compare.
                ASSERT_EQ(h.windows.calls.size(), b->open == OpenMode::None ? 0u : 1u);
                if (b->open == OpenMode::None) continue;
                const Call& c = h.windows.calls.front();
                EXPECT_EQ(c.cls, b->windowClass);
                // Anything that is neither modal nor child is expected as "plain"; the None case
                // has already left the loop above.
                EXPECT_EQ(c.kind, b->open == OpenMode::Modal ? "modal" : b->open == OpenMode::Child ? "child" : "plain");
                EXPECT_EQ(NonEmpty(c.run), NonEmpty(ExpectedRun(d, *b)));
                // Session writes, in order.
                ASSERT_EQ(h.session.log.size(), b->session.size());
                for (size_t i = 0; i < b->session.size(); ++i) EXPECT_EQ(h.session.log[i], b->session[i]);
                EXPECT_EQ(h.windows.endProgresses, b->endProgress ? 1 : 0);
                // Only tabs selected unconditionally are expected. The harness is new, so no
                // window was open before, and a tab that is selected only in an open window must
                // not show up here; TabOnlyWhenAlreadyOpen covers that case.
                EXPECT_EQ(h.windows.tabs, (b->tabWhen == TabWhen::Always ? std::vector<int>{b->tab} : std::vector<int>{}));
                // Looks at the live descriptor after the handler has finished, not at the
                // snapshot. With clearTheTypeAfter the window still saw the type, but the next
                // reader must find it empty. If the branch never writes TheType, the map look-up
                // gives an empty string as well.
                EXPECT_EQ(h.run.get(R::TheType), b->clearTheTypeAfter ? QString() : ExpectedRun(d, *b)[R::TheType]);
            }
        }
    }
}

// Such actions still count as executed: execute returns true, the old SqlVar is cleared and the
// caption is stored. Nothing else may happen, so the descriptor ends with the caption as its only
// filled field and the session log stays empty.
TEST(ActionList, ActionsWithoutHandlerDoOnlyTheListStep) {
    for (const ActionDef& d : ActionTable()) {
        if (d.kind != HandlerKind::None && d.kind != HandlerKind::Empty) continue;
        if (!d.enabled) continue;
        SCOPED_TRACE(d.name.toStdString());
        Harness h;
        h.run.set(R::SqlVar, QStringLiteral("x"));
        ASSERT_TRUE(h.op.execute(d.name));
        EXPECT_TRUE(h.windows.calls.empty());
        EXPECT_EQ(NonEmpty(h.run.values()), (RunMap{{R::CaptionName, d.caption}}));
        EXPECT_TRUE(h.session.log.empty());
    }
}

// Contrast with an action that merely has no handler: here execute returns false before the list
// step, so the descriptor is not renewed and the old SqlVar survives.
TEST(ActionList, DisabledActionDoesNothing) {
    Harness h;
    h.run.set(R::SqlVar, QStringLiteral("x"));
    EXPECT_FALSE(h.op.execute(QStringLiteral("actComRation")));
    EXPECT_EQ(h.run.resets, 0);
    EXPECT_EQ(h.run.get(R::SqlVar), QStringLiteral("x"));
}

// Rows checked value by value.
struct Literal {
    // One action with its expected outcome written out by hand. The general test above derives its
    // expectations from the same table the code runs on, so a wrong value in the table would pass
    // there; these rows catch it.
    const char* action;
    bool az;
    bool subProj;
    const char* kind;  // "modal", "child", "plain" or "" for no window
    const char* cls;
    RunMap run;  // non-empty fields when the window opens
    // Compared entry by entry with the session log, so order counts, and so does a write of an
    // empty string.
    std::vector<SessionSet> session;
    int endProgress;
    std::vector<int> tabs;
    // Names of buttons pressed in the opened window, such as btnQryEx for actCGComAPARDetail. The
    // default lets rows without clicks leave the field out.
    std::vector<QString> clicks = {};
};

// Short forms for two frequent session writes. CK("") expects that the cost kind was written with
// an empty value, which is not the same as expecting no write: the session log is compared
// unfiltered.
SessionSet CK(const char* v) { return {SessionField::CostKind, QString::fromUtf8(v)}; }
SessionSet TC(const char* v) { return {SessionField::TypeCode, QString::fromUtf8(v)}; }

class LiteralRows : public ::testing::TestWithParam<Literal> {};

// For a row with a window, the descriptor is compared as it was when the window opened, because
// the handler may change it afterwards. A row without a window has no such snapshot, so the live
// descriptor is compared instead and the test ends there.
TEST_P(LiteralRows, OpensWithExactlyTheseValues) {
    const Literal& l = GetParam();
    Harness h;
    h.session.isAZ = l.az;
    h.session.subProj = l.subProj;
    ASSERT_TRUE(h.op.execute(QString::fromLatin1(l.action)));
    // An empty kind string marks a row that opens no window.
    if (!*l.kind) {
        EXPECT_TRUE(h.windows.calls.empty());
        EXPECT_EQ(NonEmpty(h.run.values()), l.run);
        return;
    }
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].kind, l.kind);
    EXPECT_EQ(h.windows.calls[0].cls, QString::fromLatin1(l.cls));
    EXPECT_EQ(NonEmpty(h.windows.calls[0].run), l.run);
    EXPECT_EQ(h.session.log, l.session);
    EXPECT_EQ(h.windows.endProgresses, l.endProgress);
    EXPECT_EQ(h.windows.tabs, l.tabs);
    EXPECT_EQ(h.windows.clicks, l.clicks);
}

// Maps are compared whole, so a row must list every field that is not empty, and spaces inside the
// SQL fragments count: actGsZY expects SqlVar to be one space. Actions that depend on the session
// flags appear more than once. actMaterialPlan, for example, opens TFrmMaterialPlan as a child
// with only a caption when az is true, but TFrmStockRequest modally with five fields, a type code
// and an ended progress when it is false.
const Literal kLiterals[] = {
    {"actMaterialIn",
     false,
     false,
     "modal",
     "TFrmStockInInfo",
     {{R::CaptionName, U("材料入库")}, {R::TheType, U("大宗")}, {R::CellFileName, U("CL材料入库单")}},
     {CK(""), TC("2")},
     1,
     {}},
    {"actFile",
     false,
     false,
     "modal",
     "TFrmFileCtl",
     {{R::CaptionName, U("签证索赔")},
      {R::ModuleName, U("签证索赔")},
      {R::CellFileName, U("BG对外变更签证单.cll")},
      {R::TheType, U("签证")},
      {R::MasterTableName, U("qz001")},
      {R::Val1, U("001")},
      {R::SqlVar, U("  and CostID like '001%'   ")}},
     {},
     0,
     {}},
    {"actProjPayMentInfoList",
     false,
     false,
     "child",
     "TFrmProjPayMentList",
     {{R::CaptionName, U("暂结单据列表")},
      {R::TheType, U("0")},
      {R::MasterTableName, U("VIEW_Oper001List")},
      {R::DetailTableName, U("oper0011")}},
     {},
     1,
     {2}},
    {"actManWorkPay",
     false,
     false,
     "modal",
     "TFrmProjPayMentInfoEx",
     {{R::CaptionName, U("劳务费用单")},
      {R::CellFileName, U("RG清包收方.cll")},
      {R::TheType, U("1")},
      {R::MasterTableName, U("oper009")},
      {R::DetailTableName, U("oper0091")}},
     {CK("人工"), TC("1")},
     1,
     {}},
    {"actMaterialInfo",
     false,
     false,
     "modal",
     "TFrmMaterialInfo",
     {{R::TheType, U("99")}},
     {TC(""), {SessionField::MaterialCaches, QString()}},
     1,
     {}},
    {"FacilityManagerFacilityInfo",
     false,
     false,
     "modal",
     "TfrmFacilityInfo",
     {{R::CaptionName, U("机械工具登记")}, {R::TheType, U("99")}},
     {CK("机械"), TC("3")},
     0,
     {}},
    {"actCGComAPARDetail",
     false,
     false,
     "child",
     "TFrmCGComARAPDetail",
     {{R::CaptionName, U("应收应付明细")}},
     {},
     1,
     {},
     {QStringLiteral("btnQryEx")}},
    {"ActMonthSGCZ",
     false,
     false,
     "child",
     "TFrmMonthSGCZ",
     {{R::CaptionName, U("工程收入报表")},
      {R::ModuleName, U("工程收入报表")},
      {R::CellFileName, U("SG产值月报.cll")},
      {R::TheType, U("0")},
      {R::TitleName, U("工程收入汇总表")}},
     {},
     0,
     {}},
    {"actqfgs",
     false,
     false,
     "modal",
     "TFrmTotalCtlTarget",
     {{R::CaptionName, U("取费公式费率")},
      {R::ModuleName, U("取费公式费率")},
      {R::CellFileName, U("CB工程取费.cll")},
      {R::TheType, U("9")},
      {R::SqlVar, U(" and  (costid like '0060%' or costid like '090%' or costid='100') ")}},
     {},
     0,
     {}},
    {"ActTotalCtl2",
     false,
     false,
     "modal",
     "TFrmTotalCtlTarget",
     {{R::CaptionName, U("成本预算支出")},
      {R::ModuleName, U("成本预算支出")},
      {R::CellFileName, U("CB总指标2.cll")},
      {R::TheType, U("2")},
      {R::SqlVar, U(" and ACType=0 and (SUBSTRING(RepSet,2,1)>='1' or sLevel='一级') order by costid")}},
     {},
     0,
     {}},
    {"Action6",
     false,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("成本变更一览")},
      {R::ModuleName, U("成本变更一览")},
      {R::CellFileName, U("CB变更一览表.cll")},
      {R::MasterTableName, U("Ctl011")},
      {R::SqlVar, U(" and isaudi=1  ")}},
     {},
     0,
     {}},
    {"actDTWBZY",
     false,
     false,
     "modal",
     "TFrmWBInfoSingle",
     {{R::CaptionName, U("电梯维保报告")},
      {R::CellFileName, U("WB电梯维保作业.cll")},
      {R::MasterTableName, U("WB002")},
      {R::DetailTableName, U("WB0021")},
      {R::TheType, U("1")}},
     {{SessionField::ContractTypeFilter, U("电梯维保合同")}, TC("1")},
     0,
     {}},
    {"CostringFinanceLogic",
     false,
     false,
     "modal",
     "TfrmFinanceLogic",
     {{R::CaptionName, U("成本科目")}, {R::TheType, U("99")}},
     {CK(""), {SessionField::ACType, QString()}},
     1,
     {}},
    {"act1rg",
     false,
     false,
     "modal",
     "TFrmPlanCtlTarget",
     {{R::CaptionName, U("阶段劳务")},
      {R::ModuleName, U("阶段劳务")},
      {R::CellFileName, U("CB人工指标jd.cll")},
      {R::TheType, U("人工")},
      {R::MasterTableName, U("ctl911jd")},
      {R::Val1, U("001")},
      {R::Val2, U("1")},
      {R::SqlVar, U("  and CostID like '001%' ")}},
     {TC("1")},
     0,
     {}},
    {"actzlnr2",
     false,
     false,
     "modal",
     "TFrmadvFileCtl",
     {{R::CaptionName, U("其它资料")},
      {R::ModuleName, U("其它资料")},
      {R::CellFileName, U("A01工程资料.cll")},
      {R::TheType, U("风险资料")},
      {R::MasterTableName, U("qz001")},
      {R::Val1, U("879")},
      {R::Val2, U("879")},
      {R::SqlVar, U("  and CostID like '879%'   ")}},
     {},
     0,
     {}},
    {"actMaterialPlan", true, false, "child", "TFrmMaterialPlan", {{R::CaptionName, U("材料需用计划")}}, {}, 0, {}},
    {"actMaterialPlan",
     false,
     false,
     "modal",
     "TFrmStockRequest",
     {{R::CaptionName, U("材料需用计划")},
      {R::TheType, U("1")},
      {R::CellFileName, U("CG采购申请单.cll")},
      {R::MasterTableName, U("st001")},
      {R::DetailTableName, U("st0011")}},
     {TC("2")},
     1,
     {}},
    {"Actjhlb", true, false, "child", "TFrmPlanList", {{R::CaptionName, U("需用计划列表")}}, {TC("2")}, 0, {}},
    {"Actjhlb", false, true, "child", "TFrmStockRequestList", {{R::CaptionName, U("需用计划列表")}}, {}, 1, {}},
    {"ActMaterialCtlTarget",
     true,
     false,
     "child",
     "TFrmMaterialCtlTargetEx",
     {{R::CaptionName, U("材料费指标")},
      {R::ModuleName, U("材料费指标")},
      {R::TheType, U("材料")},
      {R::Val1, U("002")},
      {R::SqlVar, U("  and CostID = '002' and JSType='材料' ")},
      {R::CellFileName, U("CB材料指标A.cll")}},
     {TC("2")},
     0,
     {}},
    {"ActMaterialCtlTarget",
     false,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("材料费指标")},
      {R::ModuleName, U("材料费指标")},
      {R::TheType, U("材料")},
      {R::Val1, U("002")},
      {R::SqlVar, U("  and CostID = '002' and JSType='材料' ")},
      {R::CellFileName, U("CB材料指标.cll")},
      {R::MasterTableName, U("Ctl0011")}},
     {TC("2")},
     0,
     {}},
    {"ActiAZCLZB",
     false,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("材料费指标")},
      {R::ModuleName, U("材料费指标")},
      {R::CellFileName, U("CB材料指标1.cll")},
      {R::TheType, U("材料")},
      {R::MasterTableName, U("Ctl0011")},
      {R::Val1, U("002")},
      {R::SqlVar, U("  and CostID like '002%' and JSType='材料'   ")}},
     {TC("2")},
     0,
     {}},
    {"ActWorkCtlTarget",
     false,
     true,
     "modal",
     "TFrmFBCtlTarget",
     {{R::CaptionName, U("人工费指标")},
      {R::ModuleName, U("人工费指标")},
      {R::CellFileName, U("CB人工指标A.cll")},
      {R::TheType, U("人工")},
      {R::MasterTableName, U("base331")},
      {R::Val1, U("001")},
      {R::Val2, U("0")},
      {R::SqlVar, U("   and itype = 0  ")}},
     {},
     0,
     {}},
    {"ActWorkCtlTarget",
     false,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("人工费指标")},
      {R::ModuleName, U("人工费指标")},
      {R::CellFileName, U("CB人工指标.cll")},
      {R::TheType, U("人工")},
      {R::MasterTableName, U("Ctl0011")},
      {R::Val1, U("001")},
      {R::Val2, U("0")},
      {R::SqlVar, U("   and CostID = '001'  ")}},
     {},
     0,
     {}},
    {"ActSubCBCtlTarget",
     true,
     false,
     "modal",
     "TFrmFBCtlTarget",
     {{R::CaptionName, U("分包费指标")},
      {R::ModuleName, U("分包费指标")},
      {R::CellFileName, U("CB分包指标A.cll")},
      {R::TheType, U("分包")},
      {R::MasterTableName, U("base331")},
      {R::Val1, U("005")},
      {R::Val2, U("1")},
      {R::SqlVar, U("   and itype > 0  ")}},
     {},
     0,
     {}},
    {"ActiFBBG",
     true,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("分包费变更")},
      {R::ModuleName, U("分包费变更")},
      {R::CellFileName, U("CB分包指标A.cll")},
      {R::TheType, U("分包")},
      {R::MasterTableName, U("Ctl011")},
      {R::Val1, U("005")},
      {R::SqlVar, U("  and CostID like '005%'   ")}},
     {},
     0,
     {}},
    {"ActNBBGQZ",
     true,
     false,
     "modal",
     "TFrmProjBGQZ",
     {{R::CaptionName, U("变更工程量")},
      {R::CellFileName, U("BG变更签证单.cll")},
      {R::TheType, U("2")},
      {R::MasterTableName, U("BG002")},
      {R::DetailTableName, U("BG0021")}},
     {},
     0,
     {}},
    {"ActBGCL", true, false, "modal", "TFrmProjBGQZCL", {{R::CaptionName, U("材料变更")}}, {TC("2")}, 0, {}},
    {"ActBGCL",
     false,
     false,
     "modal",
     "TFrmProjBGQZ",
     {{R::CaptionName, U("材料变更")},
      {R::CellFileName, U("BG变更签证单tjcl.cll")},
      {R::TheType, U("13")},
      {R::MasterTableName, U("BG002")},
      {R::DetailTableName, U("BG0021")}},
     {TC("2")},
     0,
     {}},
    {"actXJFCZB",
     true,
     false,
     "plain",
     "TFrmMaterialCtlTargetEx",
     {{R::CaptionName, U("限价辅材指标")},
      {R::ModuleName, U("限价辅材指标")},
      {R::TheType, U("材料")},
      {R::CellFileName, U("CB材料指标G.cll")},
      {R::Val1, U("002")},
      {R::SqlVar, U("  and CostID = '002' and JSType='材料' and (cllb = '辅材' or cllb = '分类材料')")}},
     {TC("2")},
     0,
     {6}},
    {"actXJFCZB",
     false,
     false,
     "modal",
     "TFrmMaterialCtlTarget",
     {{R::CaptionName, U("限价辅材指标")},
      {R::ModuleName, U("限价辅材指标")},
      {R::TheType, U("材料")},
      {R::CellFileName, U("CB其它材料指标.cll")},
      {R::MasterTableName, U("Ctl0011")},
      {R::Val1, U("002002")},
      {R::SqlVar, U("  and CostID = '002002'     ")}},
     {TC("2")},
     0,
     {}},
    {"ACreateFrmQryEmpower", false, false, "", "", {{R::CaptionName, U("用户权限查询")}}, {}, 0, {}},
    {"ActTSDEL", false, false, "", "", {{R::CaptionName, U("图算单价分析")}}, {}, 0, {}},
    {"ActiQBSFHZ",
     false,
     false,
     "child",
     "TFrmRepGCFBTJ",
     {{R::CaptionName, U("清包收方汇总")},
      {R::CellFileName, U("SG清包收方汇总.cll")},
      {R::MasterTableName, U("oper009")},
      {R::DetailTableName, U("oper0091")},
      {R::SqlVar, U(" and a.opertype=1")},
      {R::TheType, U("6")}},
     {},
     0,
     {}},
    {"Action2",
     false,
     false,
     "child",
     "TFrmProjPayMentList",
     {{R::CaptionName, U("暂结单据列表")},
      {R::TheType, U("0")},
      {R::MasterTableName, U("VIEW_Oper009List")},
      {R::DetailTableName, U("oper0091")},
      {R::SqlVar, U(" and (opertype=7 or opertype=9)")}},
     {},
     1,
     {3}},
    {"actcwbb", false, false, "child", "TFrmRepCWDetail", {{R::CaptionName, U("资产负债表")}}, {CK("")}, 0, {}},
    {"actSGHTSR",
     false,
     false,
     "modal",
     "TFrmContractInfoMD",
     {{R::CaptionName, U("施工合同收入")},
      {R::CellFileName, U("HT施工合同收入表.cll")},
      {R::TheType, U("施工合同收入")},
      {R::Val3, U("HTSR")}},
     {},
     1,
     {}},
    {"actGsZY",
     false,
     false,
     "modal",
     "TFrmComClerkExt",
     {{R::CaptionName, U("员工报表")},
      {R::ModuleName, U("员工报表")},
      {R::CellFileName, U("HR公司员工表.cll")},
      {R::MasterTableName, U("base006")},
      {R::SqlVar, U(" ")}},
     {TC("2")},
     0,
     {}},
    {"actRepGCFBTJrgfx",
     false,
     false,
     "child",
     "TFrmRepGCFBTJrgfx",
     {{R::CaptionName, U("人均产值")}, {R::CellFileName, U("rg班组完工量分析.cll")}, {R::SqlVar, U(" ")}, {R::TheType, U("2")}},
     {},
     0,
     {}},
    {"actzjjh",
     false,
     false,
     "modal",
     "TFrmContractInfoMD",
     {{R::CaptionName, U("资金计划")},
      {R::CellFileName, U("A02资金计划.cll")},
      {R::TheType, U("资金计划")},
      {R::Val3, U("zjjh")},
      {R::MasterTableName, U("jh001")},
      {R::DetailTableName, U("jh0011")}},
     {TC("1")},
     1,
     {}},
};

// The generated tests are numbered by position in the array, so inserting a row in the middle
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Rows, LiteralRows, ::testing::ValuesIn(kLiterals));

// Both actions must run in the same harness, because the recorder has to remember the first
// window. The first call opens the class and selects no tab; the second finds it open and selects
// tab 5. Progress is ended both times, hence the count of 2.
TEST(ActionList, TabOnlyWhenAlreadyOpen) {
    Harness h;
    h.op.execute(QStringLiteral("actxmczyb"));
    EXPECT_TRUE(h.windows.tabs.empty());
    h.op.execute(QStringLiteral("actsgsckb"));  // same window class, open now
    EXPECT_EQ(h.windows.tabs, std::vector<int>{5});
    EXPECT_EQ(h.windows.endProgresses, 2);
}

// callHandler skips the list step, so nothing is renewed and no caption is stored. Of the four
// fields expected, the handler writes only TheType and CellFileName; the filter and the caption
// are those left by the previous command. Executed as a menu command, the same action would show
// its own caption and no SqlVar, as its row in kLiterals has it.
TEST(ActionList, DirectCallKeepsWhatTheHandlerDoesNotSet) {
    Harness h;
    h.run.set(R::SqlVar, QStringLiteral(" and x=1"));
    h.run.set(R::CaptionName, QStringLiteral("前一个"));
    h.op.callHandler(QStringLiteral("actMaterialInExecute"), QStringLiteral("actMaterialIn"));
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(
        h.windows.calls[0].run,
        (RunMap{{R::SqlVar, U(" and x=1")}, {R::CaptionName, U("前一个")}, {R::TheType, U("大宗")}, {R::CellFileName, U("CL材料入库单")}}));
    EXPECT_EQ(h.run.resets, 0);
}

// No sender is passed here, so the handler must do without one or find its own action.
// actManWorkPayExecute has no action bound to it and still opens its window with the template
// "人工方单表.cll", which differs from the template actManWorkPay gets through its shared handler.
TEST(ActionList, WindowsCallHandlersWithTheirOwnActionAsSender) {
    Harness h;
    h.op.callHandler(QStringLiteral("actManWorkPayExecute"));  // bound to no action
    h.op.callHandler(QStringLiteral("ActiBGQZQYExecute"));
    ASSERT_EQ(h.windows.calls.size(), 2u);
    EXPECT_EQ(h.windows.calls[0].run.at(R::CellFileName), U("人工方单表.cll"));
    EXPECT_EQ(h.windows.calls[1].cls, QStringLiteral("TFrmProjBGQZQYDE"));
    // An unknown handler name is an error and not a silent no-op.
    EXPECT_THROW(h.op.callHandler(QStringLiteral("actNoSuchExecute")), Error);
}

// The recorder is told to fail when a modal window opens. The same action ends the progress once
// in its kLiterals row, so a count of 0 here shows that this step comes after the window and is
// not reached once the error is thrown.
TEST(ActionList, ModalErrorPropagatesAndStopsTheHandler) {
    Harness h;
    h.windows.failModal = true;
    EXPECT_THROW(h.op.execute(QStringLiteral("actMaterialIn")), Error);
    EXPECT_EQ(h.windows.endProgresses, 0);
}

// ---- own logic ----

TEST(OwnLogic, DirectoryActionsSetTheTypeAfterCreating) {
    // Each entry gives the action, the directory code and the type the window must find when it
    // shows. The recorder stores the code in cls, where other calls have a window class. Seven
    // entries expect type 99; actGZLB expects 777, the same as its code.
    const std::vector<std::tuple<const char*, const char*, const char*>> dirs = {
        {"act_jddir", "801", "99"}, {"act_zlDir", "803", "99"}, {"act_aqDir", "805", "99"}, {"act_jsDir", "807", "99"},
        {"actzlml", "678", "99"},   {"actzlml1", "779", "99"},  {"actzlml2", "879", "99"},  {"actGZLB", "777", "777"}};
    for (const auto& [action, cls, type] : dirs) {
        Harness h;
        h.op.execute(QString::fromLatin1(action));
        ASSERT_EQ(h.windows.calls.size(), 1u) << action;
        const Call& c = h.windows.calls[0];
        EXPECT_EQ(c.kind, "directory");
        EXPECT_EQ(c.cls, QString::fromLatin1(cls));
        // When the window is created the type is not set yet; it is by the time it shows.
        EXPECT_EQ(c.run.count(R::TheType), 0u);
        // Read from the second snapshot, taken at show time. Comparing it with the one from
        // creation proves the order of the steps: create the window, set the type, then show it.
        EXPECT_EQ(h.windows.runAtShow[R::TheType], QString::fromLatin1(type));
        EXPECT_EQ(h.windows.runAtShow[R::ModuleName], FindActionDef(QString::fromLatin1(action))->caption);
    }
}

TEST(OwnLogic, TemplateControlOnlyForHighLevels) {
    // The three pairs pin down both limits. Project level 88 with data level 10 is refused, and so
    // is 87 with 11; only 88 with 11 opens the window. Both conditions must therefore hold
    // together, and a change to either limit breaks one of the pairs.
    for (auto [proj, data, opens] : std::vector<std::tuple<int, int, bool>>{{88, 10, false}, {87, 11, false}, {88, 11, true}}) {
        Harness h;
        h.session.projLevel = proj;
        h.session.dataLevel = data;
        h.op.execute(QStringLiteral("actUpCell"));
        EXPECT_EQ(h.windows.calls.size(), opens ? 1u : 0u) << proj << "/" << data;
        if (opens) {
            EXPECT_EQ(h.windows.calls[0].cls, QStringLiteral("TFrmUpdateCell"));
        }
    }
}

TEST(OwnLogic, FaceAttendanceStartsTheProgramWithThreeArguments) {
    QTemporaryDir dir;
    // The handler looks for the program under the application path, so the path must point to the
    // empty temporary folder before the first call.
    SetAppPath(dir.path());
    Harness h;
    h.session.com = QStringLiteral("01");
    // The empty project must still be passed as an argument of its own. If it were dropped, the
    // name would move up to second place. The space in the name on the next line likewise must not
    // split it into two arguments.
    h.session.proj = QString();
    h.session.name = QStringLiteral("张 三");
    h.op.execute(QStringLiteral("actFace"));
    EXPECT_TRUE(h.windows.calls.empty());  // no program file: nothing

    // An empty file is enough, since the recorder only notes the start of the program and the
    // handler needs no more than to find the file.
    QFile f(dir.filePath(QStringLiteral("Faldrin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    h.op.execute(QStringLiteral("actFace"));
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].kind, "program");
    EXPECT_EQ(h.windows.calls[0].cls, AppPath() + QStringLiteral("Faldrin"));
    EXPECT_EQ(h.windows.programArgs, (QStringList{QStringLiteral("01"), QString(), QStringLiteral("张 三")}));
    // The path is global to the process, so it is put back before the temporary folder is deleted;
    // otherwise later tests would work with a folder that no longer exists.
    SetAppPath(QString());
}

TEST(OwnLogic, ClearTempFilesDeletesTheFolder) {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    // The subfolder makes sure the deletion is recursive: a plain rmdir removes only empty folders
    // and would leave tempFile in place.
    QDir(dir.path()).mkpath(QStringLiteral("tempFile/sub"));
    Harness h;
    h.op.execute(QStringLiteral("actQCTemp"));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("tempFile"))).exists());
    SetAppPath(QString());
}

TEST(OwnLogic, SwitchUserAsksFirst) {
    // Has to exist before the action runs, so that the question gets a prepared answer and is
    // recorded and no real box waits for a user.
    RecordingMessageBoxes boxes;
    Harness h;
    // After a No the question has been shown once and nothing else may have happened.
    boxes.answers = {IDNO};
    h.op.execute(QStringLiteral("OtherLoginOut"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("您确定要切换用户吗？        "));
    EXPECT_EQ(boxes.last().title, U("提示"));
    EXPECT_EQ(boxes.last().buttons, BoxButtons::YesNo);
    EXPECT_TRUE(h.windows.calls.empty());
    // A new answer is supplied for the second question. The call count of 1 afterwards also
    // confirms that the first attempt opened nothing.
    boxes.answers = {IDYES};
    h.op.execute(QStringLiteral("OtherLoginOut"));
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].kind, "switchUser");
}

// The three actions share one harness, so their calls collect in the order of execution and are
// checked by index. The first two are recorded under kinds of their own, "password" and
// "projectSelect", while the third is recognised by its window class.
TEST(OwnLogic, OtherOwnHandlers) {
    Harness h;
    h.op.execute(QStringLiteral("SysEmpowerChangePwd"));
    h.op.execute(QStringLiteral("OtherProjBaseInfo"));
    h.op.execute(QStringLiteral("actOtherUpdate"));
    ASSERT_EQ(h.windows.calls.size(), 3u);
    EXPECT_EQ(h.windows.calls[0].kind, "password");
    EXPECT_EQ(h.windows.calls[1].kind, "projectSelect");
    EXPECT_EQ(h.windows.calls[2].cls, QStringLiteral("TFrmUpData"));
}

// An action with the "DM." prefix is executed without renewing the descriptor, unlike the menu
// actions tested above. The earlier SqlVar is still there when the window opens, next to the
// caption and the type, and the reset count stays at 0. The map is compared without filtering, so
// no further field may have been touched.
TEST(OwnLogic, MainToolActionsKeepTheDescriptor) {
    Harness h;
    h.run.set(R::SqlVar, QStringLiteral("kept"));
    h.op.execute(QStringLiteral("DM.actComInfo"));
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].cls, QStringLiteral("TFrmSysComName"));
    EXPECT_EQ(h.windows.calls[0].run, (RunMap{{R::SqlVar, U("kept")}, {R::CaptionName, U("组织机构")}, {R::TheType, U("99")}}));
    EXPECT_EQ(h.run.resets, 0);
}

// With project level 99, data level 10 opens nothing and 11 opens the window. The harness is kept
// for both attempts, so the final count of 1 covers the refused one as well.
TEST(OwnLogic, UpdateControlOnlyForHighLevels) {
    Harness h;
    h.session.projLevel = 99;
    h.session.dataLevel = 10;
    h.op.execute(QStringLiteral("DM.actUpdateEx"));
    EXPECT_TRUE(h.windows.calls.empty());
    h.session.dataLevel = 11;
    h.op.execute(QStringLiteral("DM.actUpdateEx"));
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].cls, QStringLiteral("TFrmUpdateEx"));
}

TEST(OwnLogic, MaintenanceActionHiddenOnOtherMachines) {
    // The maintenance machine's serial is a setting ([Maintenance] DiskSerial); without it no
    // machine shows the action, not even one whose disk reports no serial. The states are made with their
    // first look-up: before the creation (`lookedUpFirst`) or after it, the decision is the same.
    struct Case {
        QString setting, serial;
        bool visible;
        bool lookedUpFirst = false;
    };
    // The last three rows repeat earlier combinations with the state looked up before the
    // creation, and must give the same result. The rows that expect the action to be visible
    // report the serial with a trailing space, so the comparison has to ignore such padding.
    const Case cases[] = {{QString(), QString(), false},
                          {QString(), QStringLiteral("WD-123"), false},
                          {QStringLiteral("VLT0MAINT000001"), QStringLiteral("WD-123"), false},
                          {QStringLiteral("VLT0MAINT000001"), QString(), false},
                          {QStringLiteral("VLT0MAINT000001"), QStringLiteral("VLT0MAINT000001 "), true},
                          {QString(), QStringLiteral("WD-123"), false, true},
                          {QStringLiteral("VLT0MAINT000001"), QStringLiteral("WD-123"), false, true},
                          {QStringLiteral("VLT0MAINT000001"), QStringLiteral("VLT0MAINT000001 "), true, true}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        SetAppPath(dir.path());
        // A row with no setting leaves the key out of the ini file altogether instead of writing
        // an empty value.
        if (!c.setting.isEmpty())
            ClientSettings().ini().writeString(QStringLiteral("Maintenance"), QStringLiteral("DiskSerial"), c.setting);
        Harness h;
        // Before the creation the action is still visible on every machine. In the rows that end
        // hidden, DataModuleCreate must therefore change a state that has already been handed out,
        // not just affect states made later.
        if (c.lookedUpFirst) {
            ASSERT_TRUE(h.op.state(QStringLiteral("ACreatefrmsysobject"))->visible);
        }
        h.op.DataModuleCreate(c.serial);
        EXPECT_EQ(h.op.state(QStringLiteral("ACreatefrmsysobject"))->visible, c.visible)
            << c.setting.toStdString() << "/" << c.serial.toStdString() << "/" << c.lookedUpFirst;
        // The creation must also leave a sys folder under the application path, whether or not the
        // action ends up visible. Each round uses a new temporary folder, so an earlier round
        // cannot have made it.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("sys"))).exists());
    }
    SetAppPath(QString());
}

// ---- routers ----

struct BillCase {
    // One line of a bill list, by kind and operation type, with the window it must lead to. The
    // kind alone is not always enough: "材料耗用" opens different windows for types 1 and 2, and none
    // for 3.
    const char* sType;
    int operType;
    // The session slot that receives the bill's id for the window to pick up. No value means the
    // kind is unknown and no id may be stored.
    std::optional<PendingId> pending;
    const char* cls;        // window class, "" for none
    const char* template_;  // CellFileName expected, "" to skip
    const char* caption;    // CaptionName: the caption of the action that opens the document, not the list's
};

class BillRouter : public ::testing::TestWithParam<BillCase> {};

TEST_P(BillRouter, OpensTheDocumentWindow) {
    const BillCase& c = GetParam();
    Harness h;
    // Stands for the caption the list window left behind. It must be replaced by the caption of
    // the opening action, although the descriptor is not reset, as the last check confirms.
    h.run.set(R::CaptionName, QStringLiteral("列表"));
    // The id contains characters other than letters and digits and must reach the session
    // unchanged.
    BillRow row{U(c.sType), QStringLiteral("7$@abc"), c.operType};
    h.op.OpenBillByType(&row);
    if (c.pending) {
        // Exactly one slot may be filled, so an id stored under a second kind by mistake is
        // noticed too.
        ASSERT_EQ(h.session.pending.size(), 1u);
        EXPECT_EQ(h.session.pending[*c.pending], QStringLiteral("7$@abc"));
    } else {
        EXPECT_TRUE(h.session.pending.empty());
    }
    // The id is checked before this early return because some rows store an id and yet open no
    // window, for example "劳务费用" with type 3.
    if (!*c.cls) {
        EXPECT_TRUE(h.windows.calls.empty());
        return;
    }
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].cls, QString::fromLatin1(c.cls));
    EXPECT_EQ(h.windows.calls[0].run.at(R::CaptionName), U(c.caption));
    if (*c.template_) {
        EXPECT_EQ(h.windows.calls[0].run.at(R::CellFileName), U(c.template_));
    }
    EXPECT_EQ(h.run.resets, 0);
}

// Kinds that ignore the operation type have one row with type 0. For labour bills the type decides
// the template: "劳务费用" with 7 opens "RG辅材费暂结单.cll", with 8 "RG机械费暂结单.cll", both in the same window
// class. "清包费用" leads to the same documents for types 1, 6, 7, 8 and 9. An unlisted type, such as
// 4, still stores the id but opens nothing. Only the last row, with an unknown kind, does neither.
const BillCase kBills[] = {
    {"劳务费用", 0, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "人工方单表.cll", "劳务费用单"},
    {"劳务费用", 1, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG清包收方.cll", "清包收方暂结"},
    {"劳务费用", 2, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG人工收方暂结单.cll", "人工费暂结单"},
    {"劳务费用", 5, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG人工收方结算单.cll", "人工费补结单"},
    {"劳务费用", 6, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG人工费暂结单.cll", "人工费暂结单"},
    {"劳务费用", 7, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG辅材费暂结单.cll", "辅材费暂结单"},
    {"劳务费用", 8, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG机械费暂结单.cll", "机械费暂结单"},
    {"劳务费用", 9, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG周材费暂结单.cll", "周材费暂结单"},
    {"劳务费用", 3, PendingId::LabourBillID, "", "", ""},
    {"清包费用", 7, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG辅材费暂结单.cll", "辅材费暂结单"},
    {"清包费用", 8, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG机械费暂结单.cll", "机械费暂结单"},
    {"清包费用", 9, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG周材费暂结单.cll", "周材费暂结单"},
    {"清包费用", 1, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG清包收方.cll", "清包收方暂结"},
    {"清包费用", 6, PendingId::LabourBillID, "TFrmProjPayMentInfoEx", "RG人工费暂结单.cll", "人工费暂结单"},
    {"清包费用", 4, PendingId::LabourBillID, "", "", ""},
    {"周材租赁", 0, PendingId::MaterialBillID, "TFrmMaterialTenancy", "", "周材租赁"},
    {"周材还租", 0, PendingId::MaterialBillID, "TFrmMaterialReturnTenancy", "CL材料还租单.cll", "周材还租"},
    {"周材月结", 0, PendingId::MaterialBillID, "TFrmMaterialReturnTenancy", "CL周材月结单.cll", "周材月结"},
    {"周材摊销", 0, PendingId::MaterialBillID, "TFrmMaterialTX", "", "周材摊销"},
    {"收料", 0, PendingId::MaterialBillID, "TFrmStockInInfo", "CL材料入库单", "材料入库"},
    {"材料耗用", 1, PendingId::MaterialBillID, "TFrmMaterialOut", "", "材料出库"},
    {"材料耗用", 2, PendingId::MaterialBillID, "TFrmStockInOut", "", "直进直出"},
    {"材料耗用", 3, PendingId::MaterialBillID, "", "", ""},
    {"设备租赁", 0, PendingId::EquipmentBillID, "TFrmFacilityTenancy", "JX设备租赁单.cll", "机械临设租赁"},
    {"设备还租", 0, PendingId::EquipmentBillID, "TFrmFacilityReturnTenancy", "JX设备还租单.cll", "机械临设还租"},
    {"设备月结", 0, PendingId::EquipmentBillID, "TFrmFacilityReturnTenancy", "JX设备月结单.cll", "机械临设月结"},
    {"设备采购", 0, PendingId::EquipmentBillID, "TFrmFacilityStock", "", "机械临设摊销"},
    {"设备采购摊销", 0, PendingId::EquipmentBillID, "TFrmFacilityStock", "", "机械临设摊销"},
    {"收料(直)", 0, PendingId::MaterialBillID, "TFrmStockInOut", "", "直进直出"},
    {"调拨/代购", 0, PendingId::MaterialBillID, "TFrmMaterialMove", "", "材料调拨"},
    {"直接耗费", 0, PendingId::MaterialBillID, "TFrmStockInOut", "", "机械耗料费用"},
    {"其它费用", 0, PendingId::ExpenseID, "TFrmFinaExpense", "CB其它费用.cll", "其它发生费用"},
    {"发票信息", 0, PendingId::ExpenseID, "TFrmFinaExpense", "ZJ发票信息.cll", "发票信息"},
    {"资金支付", 0, PendingId::FundBillID, "TFrmARAPInvoice", "ZJ支付凭证.cll", "财务收付凭证"},
    {"资金收支", 0, PendingId::FundBillID, "TFrmARAPInvoice", "ZJ支付凭证.cll", "财务收付凭证"},
    {"合同收入", 0, PendingId::ContractID, "TFrmContractInfoMD", "HT建设施工合同表.cll", "建设施工合同"},
    {"建设施工合同", 0, PendingId::ContractID, "TFrmContractInfoMD", "HT建设施工合同表.cll", "建设施工合同"},
    {"施工合同收入", 0, PendingId::ContractID, "TFrmContractInfoMD", "HT施工合同收入表.cll", "施工合同收入"},
    {"分包支出", 1, PendingId::SubcontractID, "TFrmProjGCFB", "FB分包暂结单.cll", "分包暂结算单"},
    {"分包支出", 5, PendingId::SubcontractID, "TFrmProjGCFB", "FB分包结算单1.cll", "分包补结算单"},
    {"分包支出", 2, PendingId::SubcontractID, "", "", ""},
    {"其它单据", 0, std::nullopt, "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(AllKinds, BillRouter, ::testing::ValuesIn(kBills));

// Type 7 is chosen because its handler writes a cost kind that differs from the router's. Since
// the handler runs second, its "材料" is the value in force at the end; in the reverse order the
// session would finish with "人工".
TEST(BillRouterRules, LabourRowsSetTheKindBeforeTheHandler) {
    Harness h;
    BillRow row{U("劳务费用"), QStringLiteral("1"), 7};
    h.op.OpenBillByType(&row);
    // The router's "人工"/"1", then the handler's own "材料"/"1".
    EXPECT_EQ(h.session.log, (std::vector<SessionSet>{CK("人工"), TC("1"), CK("材料"), TC("1")}));
}

// The one table from a labour bill's type to its action: the action whose handler stores bills of
// that type (in its table) is the one that opens them.
TEST(LabourBills, EachTypeOpensTheActionThatWritesIt) {
    // Each entry gives the bill type, whether the company is of the installation kind, and the
    // expected action. Only type 1 differs between the two: ActQBSF normally, actManWorkPayEx for
    // an installation company. Types 3, 4, 10 and -1 have no action, so the function must return
    // an empty string for them and for numbers outside the range.
    const std::tuple<int, bool, const char*> cases[] = {
        {0, false, "actManWorkPay"},
        {0, true, "actManWorkPay"},
        {1, false, "ActQBSF"},
        {1, true, "actManWorkPayEx"},
        {2, false, "ActRGFD"},
        {2, true, "ActRGFD"},
        {3, false, ""},
        {4, true, ""},
        {5, false, "ActGCJSD"},
        {6, false, "Actirgfzjd"},
        {6, true, "Actirgfzjd"},
        {7, false, "Actifcfzjd"},
        {8, false, "Actijxfzjd"},
        {9, false, "ActZZCZJ"},
        {9, true, "ActZZCZJ"},
        {10, false, ""},
        {-1, false, ""},
    };
    for (const auto& [type, install, action] : cases) {
        EXPECT_EQ(LabourBillAction(type, install), QString::fromLatin1(action)) << type << (install ? " install" : "");
        // Type 0 cannot be checked through its action: actManWorkPay borrows the handler of
        // ActQBSF, which writes type 1. The separate handler that writes 0 is checked after the
        // loop instead.
        if (!*action || type == 0) continue;
        // the action's own handler writes that type
        const ActionDef* def = FindActionDef(QString::fromLatin1(action));
        ASSERT_NE(def, nullptr) << action;
        // The install flag goes in as the first session flag, so that type 1 is traced through the
        // branch the company would really get.
        const HandlerBranch* b = SelectBranch(*FindHandlerDef(def->handler), install, false);
        ASSERT_NE(b, nullptr);
        // Holds the last type the branch writes, which is the one that remains in force. For type
        // 5, for instance, the branch of ActGCJSD must end with "5".
        QString theType;
        for (const RunSet& r : b->run)
            if (r.field == RunField::TheType) theType = r.value;
        EXPECT_EQ(theType, QString::number(type)) << action;
    }
    // Depends on position: the type must be the first write of the handler's first branch.
    // Reordering those writes breaks this check even if the behaviour stays the same.
    EXPECT_EQ(ManWorkPayHandler().branches.front().run.front().value, QStringLiteral("0"));
}

// An installation-type company opens the team's quantities through "班组工程收方".
TEST(BillRouterRules, LabourTypeOneOpensTheTeamsBillForAnInstallationCompany) {
    Harness h;
    h.session.isAZ = true;
    BillRow row{U("劳务费用"), QStringLiteral("1"), 1};
    h.op.OpenBillByType(&row);
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].run.at(R::CellFileName), U("RG班组收方.cll"));
}

// A null row stands for a list with no current line. The router must return before it reads the
// kind or stores an id.
TEST(BillRouterRules, EmptyListOpensNothing) {
    Harness h;
    h.op.OpenBillByType(nullptr);
    EXPECT_TRUE(h.windows.calls.empty());
    EXPECT_TRUE(h.session.pending.empty());
}

TEST(ContractRouter, EveryContractTypeOpensItsWindow) {
    // Each entry gives the contract type, the window class and the caption of the action that
    // opens it. The caption need not equal the type: "专业分包合同" opens as "工程分包合同", "材料租赁合同" as
    // "周材租赁合同" and "施工组织方案" as "施工方案". "服务合同" opens nothing, just like a type that does not exist.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"项目管理合同", "TFrmContractInfoSingle", "项目管理合同"},  {"工程分包合同", "TFrmContractInfoMD", "工程分包合同"},
        {"建设施工合同", "TFrmContractInfoMD", "建设施工合同"},      {"专业分包合同", "TFrmContractInfoMD", "工程分包合同"},
        {"劳务分包合同", "TFrmContractInfoMD", "劳务分包合同"},      {"材料租赁合同", "TFrmContractInfoMD", "周材租赁合同"},
        {"材料采购合同", "TFrmContractStockInfo", "材料采购合同"},   {"设备安装合同", "TFrmContractInfoMD", "设备安装合同"},
        {"设备租赁合同", "TFrmContractInfoMD", "设备租赁合同"},      {"电梯安装合同", "TFrmContractInfoInstall", "电梯安装合同"},
        {"电梯维保合同", "TFrmContractInfoInstall", "电梯维保合同"}, {"电梯改造合同", "TFrmContractInfoInstall", "电梯改造合同"},
        {"安装分包合同", "TFrmContractInfoInstall", "安装分包合同"}, {"成本计划书", "TFrmContractInfoSingle", "成本计划书"},
        {"成本计划变更", "TFrmContractInfoSingle", "成本计划变更"},  {"服务合同", "", ""},
        {"施工合同收入", "TFrmContractInfoMD", "施工合同收入"},      {"设备采购合同", "TFrmContractInfoMD", "设备采购合同"},
        {"施工组织方案", "TFrmContractInfoSingle", "施工方案"},      {"不存在的合同", "", ""},
    };
    for (const auto& [type, cls, caption] : cases) {
        Harness h;
        // A filter left by an earlier command. Unlike the bill router, which keeps the descriptor,
        // this route must start from a fresh one.
        h.run.set(R::SqlVar, QStringLiteral("old"));
        h.op.OpenContractByType(U(type));
        if (!*cls) {
            EXPECT_TRUE(h.windows.calls.empty()) << type;
            continue;
        }
        ASSERT_EQ(h.windows.calls.size(), 1u) << type;
        EXPECT_EQ(h.windows.calls[0].cls, QString::fromLatin1(cls)) << type;
        // Executed as a menu command: a fresh descriptor with the action's caption.
        EXPECT_EQ(h.windows.calls[0].run.at(R::CaptionName), U(caption)) << type;
        // Stricter than a test for an empty value: the field must not be present in the snapshot
        // at all.
        EXPECT_EQ(h.windows.calls[0].run.count(R::SqlVar), 0u) << type;
    }
}

// Opening the import directly does not renew the descriptor: the earlier filter stays, and only
// the type, as the text "2", and the caption are written. The recorder joins both arguments into
// one string, so "SFDSGC@2" confirms that the name and the number arrived together.
TEST(ValuationImport, SetsTheTypeWithoutRenewal) {
    Harness h;
    h.run.set(R::SqlVar, QStringLiteral("kept"));
    h.op.ShowValuationImport(QStringLiteral("SFDSGC"), 2);
    ASSERT_EQ(h.windows.calls.size(), 1u);
    EXPECT_EQ(h.windows.calls[0].kind, "valuation");
    EXPECT_EQ(h.windows.calls[0].cls, QStringLiteral("SFDSGC@2"));
    EXPECT_EQ(h.windows.calls[0].run, (RunMap{{R::SqlVar, U("kept")}, {R::TheType, U("2")}, {R::CaptionName, U("成本预算清单")}}));
}

}  // namespace
