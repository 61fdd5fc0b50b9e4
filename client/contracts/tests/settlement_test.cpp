// The settlement windows' rules without a display, over the demo database in process: the kinds of
// bill, the control-quantity check, the required fields by kind, the generated bills, the payment
// ratio, the completed-quantity pick, the lists (actions, texts, conditions, audit-all, paging)
// and the report queries.
#include "contract_support.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "veltrane/core/helpers/sqltext.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Adds to ContractFixture one sheet template for each settlement form spec, written under
// FormList/ with the spec's own file name. The openers further down pass such file names as the
// window's sheet, so the fixture must exist before a window is opened.
struct SettleFixture : ContractFixture {
    SettleFixture() {
        for (const forms::FormSpec& spec : forms::SettlementFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
    }
    // The descriptor of a labour bill action.
    static void labour(const QString& caption, const QString& file, const QString& type, const QString& master, const QString& detail) {
        // The fourth argument of run stays empty for labour bills; the master and detail tables
        // come last. The call fills shared run state instead of returning a descriptor, so the
        // next window created is the one that sees it.
        run(caption, file, type, QString(), master, detail);
    }
    // The one-call saves of the bill windows.
    std::size_t billSaves() const { return AncestorFixture::saves.size(); }
};

// One labour window opener. The caption and file hold Chinese text and have to be read with
// fromUtf8, while the type and both table names are plain ASCII and go through fromLatin1.
struct Kind {
    const char* caption;
    const char* file;
    const char* type;
    const char* master;
    const char* detail;
};
// The measurement and the odd-job opener share type 1 and both tables. They differ in caption and
// sheet file alone, so odd-job mode can't be derived from the type.
const Kind kMeasure{"班组工程收方", "RG班组收方.cll", "1", "oper009", "oper0091"};
const Kind kOddJob{"零星工程收方", "RG零星工程收方.cll", "1", "oper009", "oper0091"};
const Kind kProvisional{"人工费暂结单", "RG人工收方暂结单.cll", "2", "oper001", "oper0011"};
const Kind kSupplement{"人工费补结单", "RG人工收方结算单.cll", "5", "oper001", "oper0011"};
const Kind kLabourCost{"劳务费用单", "人工方单表.cll", "0", "oper001", "oper0011"};

// The descriptor has to be set before the window is built, because the constructor gets nothing
// but the environment. Session values that matter at opening, such as IsAZ or LabourBillID, must
// also be in place before this call. The caller owns the returned window.
std::unique_ptr<TFrmProjPayMentInfoEx> openLabour(const framework::AncestorEnvironment& env, const Kind& k) {
    SettleFixture::labour(QString::fromUtf8(k.caption), QString::fromUtf8(k.file), QString::fromLatin1(k.type),
                          QString::fromLatin1(k.master), QString::fromLatin1(k.detail));
    auto form = std::make_unique<TFrmProjPayMentInfoEx>(env);
    form->FormCreate();
    return form;
}

// The first character of the type decides caption and sheet: "1" gives the provisional settlement
// and anything else, here "5", the supplement. The table names are left to the defaults of run.
std::unique_ptr<TFrmProjGCFB> openSubcontract(const framework::AncestorEnvironment& env, const char* type) {
    ContractFixture::run(QString::fromUtf8(type[0] == '1' ? "分包暂结算单" : "分包补结算单"),
                         QString::fromUtf8(type[0] == '1' ? "FB分包暂结单.cll" : "FB分包结算单1.cll"), QString::fromLatin1(type),
                         QString());
    auto form = std::make_unique<TFrmProjGCFB>(env);
    form->FormCreate();
    return form;
}

// A new bill of 钢筋班组 (CG004 / BZ001) with its header typed.
void newTeamBill(SettlementBill& form, const QString& firm = QStringLiteral("CG004"), const QString& team = QStringLiteral("BZ001")) {
    form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    form.BtnInsertClick();
    SheetCells c{form};
    ASSERT_TRUE(c.header("M_ProjGroupName", QStringLiteral("钢筋班组")));
    ASSERT_TRUE(c.header("M_CGComName", QStringLiteral("鑫泰劳务分包有限公司")));
    ASSERT_TRUE(c.header("M_CGComID", firm));
    ASSERT_TRUE(c.header("M_ProjGroupID", team));
    form.Sheet().CounterpartyID = firm;
    form.Sheet().TeamID = team;
}

// One line: sub-item, name, quantity, price (and the ratio where the sheet has it).
void typeLine(SettlementBill& form, int n, const QString& id, const QString& name, const QString& total,
              const QString& price = QStringLiteral("10")) {
    SheetCells c{form};
    ASSERT_TRUE(c.type("N_SubProjName", n, name));
    ASSERT_TRUE(c.type("N_SubProjID", n, id));
    if (c.col("N_Total") > 0) ASSERT_TRUE(c.type("N_Total", n, total));
    ASSERT_TRUE(c.type("N_Price", n, price));
    if (c.col("N_DisCount") > 0) ASSERT_TRUE(c.type("N_DisCount", n, QStringLiteral("100")));
}

}  // namespace

// ================================================================================================
// kinds

TEST(SettlementKinds, EachOpenerSetsProvidersToolsAndOddJobMode) {
    struct Case {
        Kind kind;
        const char* masterProvider;
        bool ratio, generate, oddJob;
    };
    // The provider follows the master table: oper009 goes with DSP_Oper009 and oper001 with
    // DSP_ProjPayMentInfo. The panels don't follow it: type 7 shares its tables with type 1 but
    // shows no generation panel, and type 5 shares its tables with type 2 but shows no ratio
    // panel.
    const Case cases[] = {
        {kMeasure, "DSP_Oper009", false, true, false},
        {kOddJob, "DSP_Oper009", false, true, true},
        {kProvisional, "DSP_ProjPayMentInfo", true, false, false},
        {kSupplement, "DSP_ProjPayMentInfo", false, false, false},
        {kLabourCost, "DSP_ProjPayMentInfo", true, false, false},
        {{"辅材费暂结单", "RG辅材费暂结单.cll", "7", "oper009", "oper0091"}, "DSP_Oper009", false, false, false},
    };
    for (const Case& c : cases) {
        // A new fixture per case keeps the session and run state of one kind from leaking into the
        // next.
        SettleFixture fx;
        auto form = openLabour(fx.env, c.kind);
        SCOPED_TRACE(c.kind.caption);
        EXPECT_EQ(form->Master.providerName(), QString::fromLatin1(c.masterProvider));
        EXPECT_EQ(form->Controls.visible(QStringLiteral("GroupBox1")), c.ratio);
        EXPECT_EQ(form->Controls.visible(QStringLiteral("grp1")), c.generate);
        EXPECT_EQ(form->OddJob, c.oddJob);
        EXPECT_EQ(form->Caption, QString::fromUtf8(c.kind.caption));
    }
}

TEST(SettlementKinds, TheTwoLabourCostOpenersShareOneNumbering) {
    SettleFixture fx;
    auto a = openLabour(fx.env, kProvisional);
    // Neither bill is saved, yet the second number must be one higher. The number is thus taken at
    // the insert and not at the save, and it can't come from one table's highest number, since the
    // openers write to oper001 and oper009.
    a->BtnInsertClick();
    const QString first = SheetCells{*a}.cell("M_BillNo");
    auto b = openLabour(fx.env, {"人工费暂结单", "RG人工费暂结单.cll", "6", "oper009", "oper0091"});
    b->BtnInsertClick();
    const QString second = SheetCells{*b}.cell("M_BillNo");
    EXPECT_TRUE(first.startsWith(QStringLiteral("NO."))) << first.toStdString();
    EXPECT_NE(first, second);
    // mid(3) cuts off the "NO." prefix. If the rest weren't numeric, toInt would give 0 on both
    // sides and 0 + 1 would differ from 0, so a malformed number fails here too.
    EXPECT_EQ(first.mid(3).toInt() + 1, second.mid(3).toInt());
}

TEST(SettlementKinds, OddJobWindowListsOddJobBillsOfEveryKind) {
    SettleFixture fx;
    auto odd = openLabour(fx.env, kOddJob);
    // Both counts depend on the measurement bills in the demo database, so adding or removing such
    // a bill there means changing these numbers.
    EXPECT_EQ(odd->Master.recordCount(), 1);  // SF36-04
    auto plain = openLabour(fx.env, kMeasure);
    EXPECT_EQ(plain->Master.recordCount(), 3);
}

// ================================================================================================
// control check

TEST(SettlementControl, RefusalTable) {
    // noControl is a pattern of its own, where %1 takes the project stage and %2 the "id--name"
    // pair. A short made-up text shows that the refusal is built from the rules passed in and not
    // from a fixed sentence.
    SettlementRules labour;
    labour.noControl = QStringLiteral("none[%1][%2]");
    const ControlLine line{QStringLiteral("QDBH-002"), QStringLiteral("钢筋绑扎"), 100};
    // The line's 100 is added to what was measured before. 2200 + 100 = 2300 just meets the
    // control quantity and passes, while 2201 + 100 = 2301 is refused. The empty row has its flag
    // off and must be treated like no row at all, as the nullptr case shows.
    const ControlRow equal{2200, true, 2300}, over{2201, true, 2300}, empty{0, false, 0};
    EXPECT_EQ(ControlRefusal(labour, QStringLiteral("P"), line, &equal), QString());
    EXPECT_EQ(ControlRefusal(labour, QStringLiteral("P"), line, &over),
              QStringLiteral("提示：该项目阶段[P]中，[QDBH-002--钢筋绑扎]的收方量大于计划控制量(2300)，请先调整控制量！"));
    EXPECT_EQ(ControlRefusal(labour, QStringLiteral("P"), line, nullptr), QStringLiteral("none[P][QDBH-002--钢筋绑扎]"));
    EXPECT_EQ(ControlRefusal(labour, QStringLiteral("P"), line, &empty), QStringLiteral("none[P][QDBH-002--钢筋绑扎]"));
}

TEST(SettlementControl, MeasurementBillAgainstTheTeamsControlQuantities) {
    struct Case {
        const char* id;
        const char* name;
        const char* total;
        bool az;
        bool oddJob;
        bool refused;
    };
    // QDBH-002: control 2300, 600 measured by SF36-01 of the same team
    const Case cases[] = {
        {"QDBH-002", "钢筋绑扎", "1700", true, false, false},  {"QDBH-002", "钢筋绑扎", "1701", true, false, true},
        {"QDBH-005", "墙面抹灰", "1", true, false, true},       // a target without control quantity
        {"XX-999", "无此项", "1", true, false, true},           // no target
        {"XX-999", "计日工", "999", true, false, false},        // exempt
        {"QDBH-002", "钢筋绑扎", "9999", false, false, false},  // neither IsAZ nor chkSubProj
        {"QDBH-002", "钢筋绑扎", "9999", true, true, false},    // odd-job mode
    };
    for (const Case& c : cases) {
        SettleFixture fx;
        // Gives QDBH-005 a control row whose kzl is NULL. Without it the case would fall together
        // with XX-999, which has no row, and the difference between a missing row and a missing
        // quantity would go untested.
        fx.server.exec(
            QStringLiteral("insert into Ctl0011 (MachID, ComID, ProjID, CostID, SubProjID, sName, kzl) "
                           "values ('T5','01','01001G','001003','QDBH-005','墙面抹灰',NULL)"));
        SCOPED_TRACE(std::string(c.id) + " " + c.total);
        // Set before the window is opened, so the whole life of the bill runs under one value of
        // the flag.
        fx.session.Record().IsAZ = c.az;
        auto form = openLabour(fx.env, c.oddJob ? kOddJob : kMeasure);
        newTeamBill(*form);
        // A measurement bill without 收方说明 is refused by the required-field check. The memo is
        // filled so that a refusal in this test can only be about the control quantity.
        ASSERT_TRUE(SheetCells{*form}.header("M_sMemo", QStringLiteral("收方")));
        typeLine(*form, 1, QString::fromLatin1(c.id), QString::fromUtf8(c.name), QString::fromLatin1(c.total));
        const QString text = refusal(fx, [&] { form->BtnApplyClick(); });
        if (c.refused) {
            // Only the "id--name" part is compared, because the refused cases give different
            // sentences: one names the exceeded control quantity and the others say that there is
            // nothing to measure against.
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.id) + QStringLiteral("--") + QString::fromUtf8(c.name))) << text.toStdString();
            EXPECT_TRUE(fx.billSaves() == 0);
        } else {
            EXPECT_EQ(fx.billSaves(), 1u) << fx.texts().join(QLatin1Char('|')).toStdString();
        }
    }
}

// The same name 计日工 that lets a labour line through is refused on a subcontract bill. The team is
// empty here, and the code at the end of the control query is 811.
TEST(SettlementControl, SubcontractExemptsNoLineAndUsesItsOwnCode) {
    SettleFixture fx;
    fx.session.Record().IsAZ = true;
    auto form = openSubcontract(fx.env, "1");
    newTeamBill(*form, QStringLiteral("CG006"), QString());
    typeLine(*form, 1, QStringLiteral("QDBH-X"), QStringLiteral("计日工"), QStringLiteral("1"));
    const QString text = refusal(fx, [&] { form->BtnApplyClick(); });
    EXPECT_EQ(text, QStringLiteral(
                        "提示：该项目阶段[示范大厦工程]中并没有 分部分项[QDBH-X--计日工]，不允许收方！检查成本发生项目阶段是否匹配？"));
    EXPECT_TRUE(form->ControlSql().endsWith(QStringLiteral(",811")));
    EXPECT_TRUE(fx.billSaves() == 0);
}

// ================================================================================================
// required fields, flags, saving

TEST(SettlementRequired, ByKind) {
    struct Case {
        Kind kind;
        const char* label;  // the refusal names it ("" when the bill saves)
        bool withMemo;
        bool withQuantity;
    };
    // Each refused row leaves out one thing. The supplement's sheet has no N_Total, so typeLine
    // can't supply a quantity and the check stops at 数量. The labour cost bill gets a name,
    // quantity, price and ratio but no MaterialID, and the refusal still calls that field 名称.
    const Case cases[] = {
        {kMeasure, "收方说明", false, true},
        {kMeasure, "", true, true},
        {kLabourCost, "名称", true, true},   // MaterialID
        {kSupplement, "数量", true, false},  // sjl instead of Total
    };
    for (const Case& c : cases) {
        SettleFixture fx;
        SCOPED_TRACE(std::string(c.kind.caption) + " " + c.label);
        auto form = openLabour(fx.env, c.kind);
        newTeamBill(*form);
        SheetCells cells{*form};
        // The result is dropped on purpose, since not every sheet with sub-items needs to have a
        // memo cell. For the measurement bill a missing memo would show up anyway as a refusal.
        if (c.withMemo && cells.col("N_SubProjName") > 0) (void)cells.header("M_sMemo", QStringLiteral("说明"));
        if (cells.col("N_SubProjName") > 0) {
            typeLine(*form, 1, QStringLiteral("QDBH-002"), QStringLiteral("钢筋绑扎"), QStringLiteral("10"));
        } else {
            // The labour cost sheet has no N_SubProjName column and names its lines in N_SName, so
            // typeLine can't be used and the cells are typed one by one.
            ASSERT_TRUE(cells.type("N_SName", 1, QStringLiteral("杂工")));
            ASSERT_TRUE(cells.type("N_Total", 1, QStringLiteral("2")));
            ASSERT_TRUE(cells.type("N_Price", 1, QStringLiteral("200")));
            ASSERT_TRUE(cells.type("N_DisCount", 1, QStringLiteral("100")));
        }
        const QString text = refusal(fx, [&] { form->BtnApplyClick(); });
        if (*c.label)
            EXPECT_EQ(text, QStringLiteral("系统提示：[") + QString::fromUtf8(c.label) + QStringLiteral("] 不能为空，请检查并且输入！"));
        else EXPECT_EQ(fx.billSaves(), 1u) << text.toStdString();
    }
}

TEST(SettlementRequired, RatioAboveOneHundredAndTheSubcontractSupplement) {
    SettleFixture fx;
    auto form = openLabour(fx.env, kProvisional);
    newTeamBill(*form);
    typeLine(*form, 1, QStringLiteral("QDBH-002"), QStringLiteral("钢筋绑扎"), QStringLiteral("10"));
    // the ratio is required on the labour settlement lines (oper0011)
    ASSERT_TRUE(SheetCells{*form}.type("N_DisCount", 1, QString()));
    EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), QStringLiteral("系统提示：[付款比例] 不能为空，请检查并且输入！"));
    // 101 is the first whole number above the limit. The 100 that typeLine writes in other tests
    // is accepted, so the bound itself is allowed.
    ASSERT_TRUE(SheetCells{*form}.type("N_DisCount", 1, QStringLiteral("101")));
    EXPECT_EQ(refusal(fx, [&] { form->BtnApplyClick(); }), QStringLiteral("系统提示: 付款比例不能大于100%,请检查"));
    // a subcontract supplement needs neither Total nor DisCount
    auto fb = openSubcontract(fx.env, "5");
    newTeamBill(*fb, QStringLiteral("CG006"), QString());
    SheetCells c{*fb};
    // The cells are typed directly because the quantity of a supplement goes into N_sjl, which
    // typeLine doesn't fill.
    ASSERT_TRUE(c.type("N_SubProjName", 1, QStringLiteral("幕墙工程")));
    ASSERT_TRUE(c.type("N_SubProjID", 1, QStringLiteral("QDBH-003")));
    ASSERT_TRUE(c.type("N_Price", 1, QStringLiteral("820")));
    ASSERT_TRUE(c.type("N_sjl", 1, QStringLiteral("10")));
    const QString text = refusal(fx, [&] { fb->BtnApplyClick(); });
    // One bill is saved here, so the expected 2 includes a supplement of CG006 that the demo data
    // already holds.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper008 where OperType=5 and ProjGroupID='CG006'")), 2) << text.toStdString();
    // no carry-over after a supplement
    EXPECT_TRUE(fb->CarryOverSql().isEmpty());
}

TEST(SettlementGeneration, FlagsAndCallsByKind) {
    // The digits are filled from the right: the first argument sets the last digit and the third
    // sets the third from the end, so true, false, true, false becomes 00000101. The upper four
    // digits stay 0 even when all the arguments are true.
    EXPECT_EQ(GenerationFlags(true, false, true, false), QStringLiteral("00000101"));
    EXPECT_EQ(GenerationFlags(false, false, false, false), QStringLiteral("00000000"));
    EXPECT_EQ(GenerationFlags(true, true, true, true), QStringLiteral("00001111"));
    SettleFixture fx;
    // an unsaved bill generates nothing
    auto form = openLabour(fx.env, kMeasure);
    newTeamBill(*form);
    // btn1Click asks for generation by hand. The bill has a header but was never applied, so the
    // request must stop before any MoveBZSFToRJF call is sent.
    EXPECT_EQ(refusal(fx, [&] { form->btn1Click(); }), QStringLiteral("系统提示:数据尚未保存或没有明细数据，不能生成单据！"));
    EXPECT_TRUE(fx.execs.filter(QStringLiteral("MoveBZSFToRJF")).isEmpty());
    // saved with 辅材 and 周材 ticked
    ASSERT_TRUE(SheetCells{*form}.header("M_sMemo", QStringLiteral("三月")));
    typeLine(*form, 1, QStringLiteral("QDBH-002"), QStringLiteral("钢筋绑扎"), QStringLiteral("10"));
    form->Controls.setChecked(QStringLiteral("chk1"), true);
    form->Controls.setChecked(QStringLiteral("chk2"), false);
    form->Controls.setChecked(QStringLiteral("chk3"), true);
    form->BtnApplyClick();
    // No button for generation is pressed after the save; BtnApplyClick sends the call itself.
    // Filtering by the procedure name keeps other statements out of the count, and exactly one
    // call is allowed per save.
    const QStringList calls = fx.execs.filter(QStringLiteral("MoveBZSFToRJF"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("exec MoveBZSFToRJF '01','01001G','"))) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].endsWith(QStringLiteral("','x00000101'")));
    const QString mach = form->Master.fieldByName(QStringLiteral("MachID")).asString();
    // Two boxes are ticked but three bills are expected, because one is generated whatever the
    // boxes say. The forced-delete test further down shows the same rule with no box ticked, where
    // one bill remains.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper009 where SourceID=") + core::QuotedStr(mach)), 3);
    // saved again: still one set
    ASSERT_TRUE(SheetCells{*form}.type("N_Total", 1, QStringLiteral("12")));
    form->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper009 where SourceID=") + core::QuotedStr(mach)), 3);
    // type 2 and the subcontract provisional settlement carry over; type 5 nothing
    auto provisional = openLabour(fx.env, kProvisional);
    // These windows are only opened and asked for their statement. Nothing is sent, so the demo
    // data isn't changed by this part.
    EXPECT_TRUE(provisional->GenerationSql().endsWith(QStringLiteral("',102")));
    auto supplement = openLabour(fx.env, kSupplement);
    EXPECT_TRUE(supplement->GenerationSql().isEmpty());
    auto fb = openSubcontract(fx.env, "1");
    EXPECT_TRUE(fb->CarryOverSql().endsWith(QStringLiteral("',801")));
}

// ================================================================================================
// ratio, keys, picks

TEST(SettlementRatio, AdjustsTheStoredRowsOfAnOpenBillOnly) {
    SettleFixture fx;
    // Naming the bill in the session before opening makes the window start on it, which the assert
    // below confirms before the ratio is touched.
    fx.session.Record().LabourBillID = QStringLiteral("ZJ36-01");  // audited
    auto form = openLabour(fx.env, kProvisional);
    SheetCells c{*form};
    ASSERT_EQ(form->Master.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("ZJ36-01"));
    form->Controls.setText(QStringLiteral("Edit1"), QStringLiteral("50"));
    form->BitBtn1Click();
    EXPECT_EQ(c.line("N_DisCount", 1).toDouble(), 80);
    // The audit flag is cleared on the header and on the lines, since both carry one. A second
    // window is opened afterwards because the first one has already loaded its rows.
    fx.server.exec(QStringLiteral("update oper001 set IsAudi=0 where MachID='ZJ36-01'"));
    fx.server.exec(QStringLiteral("update Oper0011 set IsAudi=0 where MachID='ZJ36-01'"));
    auto open = openLabour(fx.env, kProvisional);
    SheetCells o{*open};
    // A ratio of 0 is ignored: the value stays 80 and the row stays in browse state, so nothing
    // would be saved for it. Only the 60 that follows changes the rows and marks them as edited.
    open->Controls.setText(QStringLiteral("Edit1"), QStringLiteral("0"));
    open->BitBtn1Click();
    EXPECT_EQ(o.line("N_DisCount", 1).toDouble(), 80);
    EXPECT_EQ(o.state(1), framework::kStateBrowse);
    open->Controls.setText(QStringLiteral("Edit1"), QStringLiteral("60"));
    open->BitBtn1Click();
    EXPECT_EQ(o.line("N_DisCount", 1).toDouble(), 60);
    EXPECT_EQ(o.line("N_DisCount", 2).toDouble(), 60);
    EXPECT_EQ(o.state(2), framework::kStateEdit);
    // The bill has two stored lines. The third row on the sheet must stay empty, because a ratio
    // written there would turn a blank row into a line.
    EXPECT_TRUE(o.line("N_DisCount", 3).isEmpty());
}

TEST(SettlementRatio, KeysOfTheRatioBox) {
    // QChar(8) is the backspace; without it a typed ratio couldn't be corrected. The minus sign is
    // refused, so a negative ratio can't be typed.
    for (QChar ok : {QChar(u'0'), QChar(u'9'), QChar(u'.'), QChar(8)}) EXPECT_TRUE(TFrmProjPayMentInfoEx::Edit1KeyAccepted(ok));
    for (QChar no : {QChar(u'a'), QChar(u'-'), QChar(u' ')}) EXPECT_FALSE(TFrmProjPayMentInfoEx::Edit1KeyAccepted(no));
}

TEST(SettlementPick, SubItemsBeforeATeamAreRefused) {
    SettleFixture fx;
    auto form = openLabour(fx.env, kSupplement);
    form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    form->BtnInsertClick();
    // Cleared by hand so that the refusal doesn't depend on what the insert leaves in the sheet.
    form->Sheet().CounterpartyID.clear();
    SheetCells c{*form};
    form->Sheet().CellEx().moveToCell(c.col("N_SubProjName"), c.row(1));
    EXPECT_EQ(refusal(fx, [&] { form->ButtonCellClicked(c.col("N_SubProjName"), c.row(1)); }),
              QStringLiteral("系统提示: 请先选择劳务单位和班组!"));
}

TEST(SettlementPick, ThreeTickedRowsFillThreeConsecutiveRows) {
    SettleFixture fx;
    framework::test::FakePickWindows picks;
    auto& pick = picks.add(QStringLiteral("TFrmPickGCWCL"));
    using framework::test::numberField;
    using framework::test::textField;
    std::vector<framework::test::Row> rows;
    // Every value grows with the row number, so a value found on the sheet tells which picked row
    // it came from: a zjl of 400 can only be row 4.
    for (int i = 1; i <= 4; ++i)
        rows.push_back({{"RecNO", QString::number(i)},
                        {"SubProjID", QStringLiteral("S%1").arg(i)},
                        {"sName", QStringLiteral("项%1").arg(i)},
                        {"TheUnit", QStringLiteral("m2")},
                        {"JSType", QStringLiteral("合同范围内")},
                        {"Price", 10.0 * i},
                        {"zjl", 100.0 * i},
                        {"yjje", 1.0},
                        {"kkje", 0.0},
                        {"kzl", 1000.0},
                        {"havepay", 2.0}});
    pick.list(
        {textField("RecNO"), textField("SubProjID"), textField("sName"), textField("TheUnit"), textField("JSType"), numberField("Price"),
         numberField("zjl"), numberField("yjje"), numberField("kkje"), numberField("kzl"), numberField("havepay")},
        rows);
    for (int i = 1; i <= 4; ++i) pick.nodes.push_back({{QString::number(i)}, i == 3 ? 0 : 1, {}});
    // The fake windows are put into the context before the bill window is opened, and they are
    // declared before it, so they are still alive when it is destroyed.
    fx.env.context.SetPickWindows(&picks);
    auto form = openLabour(fx.env, kSupplement);
    newTeamBill(*form);
    SheetCells c{*form};
    form->Sheet().CellEx().moveToCell(c.col("N_SubProjName"), c.row(1));
    form->ButtonCellClicked(c.col("N_SubProjName"), c.row(1));
    EXPECT_EQ(pick.shown, 1);
    EXPECT_EQ(c.line("N_SubProjName", 1), QStringLiteral("项1"));
    EXPECT_EQ(c.line("N_SubProjID", 2), QStringLiteral("S2"));
    EXPECT_EQ(c.line("N_SubProjName", 3), QStringLiteral("项4"));
    for (int n = 1; n <= 3; ++n) {
        // The pick fills the settled quantity with the completed one as a starting value, so both
        // columns must agree on each filled line.
        EXPECT_EQ(c.line("N_sjl", n), c.line("N_zjl", n));
        EXPECT_TRUE(c.state(n) == framework::kStateEdit || c.state(n) == framework::kStateInsert) << c.state(n).toStdString();
    }
    EXPECT_TRUE(c.state(4).isEmpty());
    EXPECT_TRUE(c.line("N_SubProjName", 4).isEmpty());
    EXPECT_EQ(c.line("N_zjl", 3).toDouble(), 400);
}

// ================================================================================================
// lists

TEST(SettlementLists, DoubleClickActionsByOperType) {
    SettleFixture fx;
    // No opener is run for the list windows, so run variables set earlier are cleared first;
    // otherwise the list could start from another window's descriptor.
    core::ResetRunVars();
    TFrmProjPayMentList list(fx.env);
    const std::pair<int, const char*> plain[] = {{0, "actManWorkPay"}, {1, "ActQBSF"},    {2, "ActRGFD"},    {5, "ActGCJSD"},
                                                 {6, "Actirgfzjd"},    {7, "Actifcfzjd"}, {8, "Actijxfzjd"}, {9, "ActZZCZJ"}};
    for (const auto& [type, action] : plain) EXPECT_EQ(list.ActionOf(type), QString::fromLatin1(action)) << type;
    // The flag is changed after the list was built, so ActionOf has to read the session at each
    // call. It is set back because the checks that follow expect the plain mode.
    fx.session.Record().IsAZ = true;
    EXPECT_EQ(list.ActionOf(1), QStringLiteral("actManWorkPayEx"));
    fx.session.Record().IsAZ = false;
    const std::pair<int, const char*> kinds[] = {{0, ""},       {1, "暂结单"}, {2, "费用单"}, {5, "结算单"},
                                                 {6, "人工单"}, {7, "辅材单"}, {8, "机械单"}, {9, "周材单"}};
    for (const auto& [type, text] : kinds) EXPECT_EQ(list.KindText(type), QString::fromUtf8(text));
    TFrmFBDList fb(fx.env);
    EXPECT_EQ(fb.ActionOf(1), QStringLiteral("actFBJSD"));
    EXPECT_EQ(fb.ActionOf(5), QStringLiteral("Actfbjs"));
    EXPECT_EQ(fb.KindText(5), QStringLiteral("结算单"));
}

TEST(SettlementLists, OpeningTheRowsBillAndTheTabs) {
    SettleFixture fx;
    core::ResetRunVars();
    TFrmProjPayMentList list(fx.env);
    QStringList called;
    // Stands in for opening the bill window. The action name and then each handed "field=value"
    // pair go into one list, so a single comparison checks the action, the values and their order.
    list.CallHandler = [&](const QString& a, const std::vector<core::RunSet>& handed) {
        called << a;
        for (const core::RunSet& r : handed) called << core::RunFieldName(r.field) + QLatin1Char('=') + r.value;
    };
    list.FormCreate();
    list.TBCListChange(2);
    EXPECT_EQ(list.View, QStringLiteral("VIEW_Oper001List"));
    // The double click takes the bill from the current row, so the cursor has to be on JS36-01
    // first.
    ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("JS36-01")));
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("结算单"));
    fx.session.Record().CostKind.clear();
    list.DBGEHMasterDblClick();
    // the row's bill is handed to the bill window; the session keeps no pending bill for it, and
    // the kind of cost is left to the action that opens the bill
    EXPECT_EQ(called, (QStringList{QStringLiteral("ActGCJSD"), QStringLiteral("MachID=JS36-01")}));
    EXPECT_TRUE(fx.session.Record().LabourBillID.isEmpty());
    EXPECT_TRUE(fx.session.Record().CostKind.isEmpty());
    list.TBCListChange(3);
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral("(opertype=7 or opertype=9)")));
    EXPECT_EQ(list.CdsMaster.recordCount(), 2);
    // a quote in a box arrives as one value
    list.Controls.setText(QStringLiteral("edt4"), QStringLiteral("钢筋' or '1'='1"));
    list.btnQryExClick();
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral("ProjGroupName like '%钢筋'' or ''1''=''1%'")));
    EXPECT_EQ(list.CdsMaster.recordCount(), 0);
}

TEST(SettlementLists, OwnRecordsUnderControlModeAtLevel77) {
    SettleFixture fx;
    core::ResetRunVars();
    // the window's own session record, handed in through its context (the running client's stays as it is)
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    session.UserID = fx.session.Record().UserID;
    session.ComID = QStringLiteral("01");
    session.ProjID = QStringLiteral("01002G");
    session.IsAZ = true;
    session.UserName = QStringLiteral("zhangsan");
    session.UserDataLevel = 5;
    session.UserProjLevel = 77;
    TFrmProjPayMentList list(fx.env);
    list.Ctx().SetSession(&sessions);
    list.FormCreate();
    list.TBCListChange(1);
    // The runs of blanks are part of the compared text. A change in how the condition is put
    // together fails here even if the SQL means the same.
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral(" where   ProjID like '01002G%'  "))) << list.LastSql.toStdString();
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral(" and OperaterID like '%zhangsan%'"))) << list.LastSql.toStdString();
    // Each condition is switched off alone: level 78 with data level 5, then level 77 with data
    // level 10. The session is changed in place and the next query has to follow it.
    session.UserProjLevel = 78;
    list.btnQryExClick();
    EXPECT_FALSE(list.LastSql.contains(QStringLiteral("OperaterID like")));
    // a user who sees every record: no own-records condition at level 77 either
    session.UserProjLevel = 77;
    session.UserDataLevel = 10;
    list.btnQryExClick();
    EXPECT_FALSE(list.LastSql.contains(QStringLiteral("OperaterID like")));
}

TEST(SettlementLists, AuditAllTakesBothEndsAndTheUnitWorks) {
    SettleFixture fx;
    // A1 lies on the first day and A2 at 15:00 on the last day, in a stage below 01001G. A3 is one
    // day too late and A4 belongs to another project. A2 would be missed if the end date were
    // compared as midnight or the project by equality.
    fx.server.exec(
        QStringLiteral("insert into oper009 (MachID, ComID, ProjID, OperType, JSDate, IsAudi) values "
                       "('A1','01','01001G',1,'2024-01-01',0),('A2','01','01001G001P',1,'2024-12-31 15:00:00',0),"
                       "('A3','01','01001G',1,'2025-01-01',0),('A4','01','01002G',1,'2024-06-01',0)"));
    fx.server.exec(QStringLiteral("insert into oper0091 (PKID, MachID, ComID, ProjID, IsAudi) values ('L2','A2','01','01001G001P',0)"));
    // the server runs a text of several statements in one transaction
    fx.env.execSql = [&fx](const QString& text) {
        fx.execs << text;
        server::executeSql(*fx.server.db, text.toStdString(), server::StatementLimit::Batch);
    };
    fx.installEnvironment();
    core::ResetRunVars();
    TFrmProjPayMentList list(fx.env);
    list.FormCreate();
    list.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-01-01"));
    list.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-12-31"));
    fx.boxes.answers = {core::IDYES};
    list.btnAudiAllClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper009 where MachID in ('A1','A2') and IsAudi=1")), 2);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper009 where MachID in ('A3','A4') and IsAudi=1")), 0);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper0091 where PKID='L2' and IsAudi=1")), 1);
    // an invalid date sends nothing
    const int sent = fx.execs.size();
    list.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-13-45"));
    // The confirmation is answered with yes again, so that it is the date with month 13 that stops
    // the run and not a declined question. The unchanged length of execs proves that no part of
    // the batch went out.
    fx.boxes.answers = {core::IDYES};
    EXPECT_THROW(list.btnAudiAllClick(), core::Error);
    EXPECT_EQ(fx.execs.size(), sent);
}

TEST(SettlementLists, SubcontractListReadsOnePage) {
    SettleFixture fx;
    // 398 new bills and the two in the demo data make the 400 of the caption, while only 150 are
    // read. The total therefore has to come from a count and not from the rows that were loaded.
    for (int i = 0; i < 398; ++i)
        fx.server.exec(
            QStringLiteral("insert into Oper008 (MachID, ComID, ProjID, OperType, JSDate) values ('P%1','01','01001G',1,'2024-05-01')")
                .arg(i));
    core::ResetRunVars();
    TFrmFBDList list(fx.env);
    list.FormCreate();
    EXPECT_EQ(list.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出150条;共400条"));
    // A page box that isn't a number falls back to page 1, and the box is rewritten to show the
    // page that was really read.
    list.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("x"));
    list.btnQryExClick();
    EXPECT_EQ(list.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
}

// ================================================================================================
// reports

TEST(SettlementReports, CodesByWindowAndTab) {
    SettleFixture fx;
    ContractFixture::run(QStringLiteral("分项暂结汇总"), QStringLiteral("RG分部分项汇总.cll"), QString(), QString());
    TFrmRepPaymentTotalSub total(fx.env);
    total.FormCreate();
    // The code at the end of the statement tells the server which report to build. The window
    // starts with 3, and its tab 2 sends 302.
    EXPECT_TRUE(total.LastSql.endsWith(QStringLiteral(",3"))) << total.LastSql.toStdString();
    total.tbc1Change(2);
    EXPECT_TRUE(total.LastSql.endsWith(QStringLiteral(",302")));
    EXPECT_TRUE(total.LastSql.contains(QStringLiteral("'','','',''")));  // no year/month, no dates
    EXPECT_EQ(SheetCells{total}.cell("M_JSDate"), QStringLiteral("全部"));

    ContractFixture::run(QStringLiteral("分项暂结明细"), QStringLiteral("RG分部分项明细.cll"), QString(), QString(),
                         QStringLiteral("oper001"), QStringLiteral("oper0011"));
    TFrmRepPayMentDetailEx detail(fx.env);
    detail.FormCreate();
    EXPECT_TRUE(detail.LastSql.endsWith(QStringLiteral(",1")));
    // On the first tab the box changes the code from 1 to 2. On tab 3 it has no effect: the code
    // is 103 with the box ticked and also after it is cleared.
    detail.Controls.setChecked(QStringLiteral("chkDWGC"), true);
    detail.btnQryExClick();
    EXPECT_TRUE(detail.LastSql.endsWith(QStringLiteral(",2")));
    detail.tbc1Change(3);
    EXPECT_TRUE(detail.LastSql.endsWith(QStringLiteral(",103")));
    detail.Controls.setChecked(QStringLiteral("chkDWGC"), false);
    detail.btnQryExClick();
    EXPECT_TRUE(detail.LastSql.endsWith(QStringLiteral(",103")));
    // The sheet template follows the tab. Going back to tab 0 must bring back the template given
    // by the opener, so that file name has to survive the switch.
    detail.tbc1Change(4);
    EXPECT_TRUE(detail.Sheet().TemplateFile.endsWith(QStringLiteral("RG单位工程汇总.cll")));
    detail.tbc1Change(0);
    EXPECT_TRUE(detail.Sheet().TemplateFile.endsWith(QStringLiteral("RG分部分项明细.cll")));
}

TEST(SettlementReports, DetailMarksSubtotalsAndOpensBills) {
    SettleFixture fx;
    ContractFixture::run(QStringLiteral("分项暂结明细"), QStringLiteral("RG分部分项明细.cll"), QString(), QString());
    TFrmRepPayMentDetailEx detail(fx.env);
    QStringList called;
    detail.CallHandler = [&](const QString& a, const std::vector<core::RunSet>& handed) {
        called << a;
        for (const core::RunSet& r : handed) called << core::RunFieldName(r.field) + QLatin1Char('=') + r.value;
    };
    detail.FormCreate();
    framework::SheetBinder& b = detail.Sheet();
    // Has to run before the loop, which relies on LastRecordRow. The data begins in the row below
    // FieldRow.
    b.LocateRecordEnd();
    int subtotals = 0, billRow = 0, supplementRow = 0;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) {
        const QString mark = b.CellEx().getCellString(8, r, 0);
        if (mark == QStringLiteral("合计") || mark == QStringLiteral("总计")) ++subtotals;
        // Keeps the first row of ZJ36-01, which has several lines in the report, because the
        // asserts below expect its rebar line directly under the heading.
        if (detail.RowBill(r) == QStringLiteral("ZJ36-01") && !billRow) billRow = r;
        if (detail.RowBill(r) == QStringLiteral("JS36-01")) supplementRow = r;
    }
    // One subtotal each for rebar and earthwork, plus the grand total.
    EXPECT_EQ(subtotals, 3);
    // ZJ36-01's and JS36-01's rebar lines under their subtotal, then ZJ36-01's earthwork line
    ASSERT_EQ(billRow, b.FieldRow + 1);
    ASSERT_EQ(supplementRow, b.FieldRow + 2);
    b.CellEx().moveToCell(5, billRow);
    detail.CellExMouseDClick(5, billRow);
    b.CellEx().moveToCell(5, supplementRow);
    detail.CellExMouseDClick(5, supplementRow);
    // each row's bill is handed to the window its action opens; the session keeps none
    EXPECT_EQ(called, (QStringList{QStringLiteral("ActRGFD"), QStringLiteral("MachID=ZJ36-01"), QStringLiteral("ActGCJSD"),
                                   QStringLiteral("MachID=JS36-01")}));
    EXPECT_TRUE(fx.session.Record().LabourBillID.isEmpty());
}

TEST(SettlementReports, LedgerAndSummariesSendTheirArguments) {
    SettleFixture fx;
    core::ResetRunVars();
    TFrmRepPayMentDetail ledger(fx.env);
    QStringList called;
    ledger.CallHandler = [&](const QString& a, const std::vector<core::RunSet>& handed) {
        called << a;
        for (const core::RunSet& r : handed) called << core::RunFieldName(r.field) + QLatin1Char('=') + r.value;
    };
    // The text is set before FormCreate, so the very first query already carries it. The quote is
    // doubled, which keeps the "--" inside the string where it can't start an SQL comment.
    ledger.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("华信' --"));
    ledger.FormCreate();
    EXPECT_TRUE(ledger.LastSql.contains(QStringLiteral("'华信'' --'"))) << ledger.LastSql.toStdString();
    EXPECT_TRUE(ledger.LastSql.endsWith(QStringLiteral("' order by a.comid,a.projID,a.jsyear,a.jsmonth',81")));
    ledger.Controls.setText(QStringLiteral("edtCGComName"), QString());
    ledger.btnQryExClick();
    EXPECT_EQ(ledger.CdsMaster.recordCount(), 2);
    framework::SheetBinder& b = ledger.Sheet();
    b.LocateRecordEnd();
    // The double click finds the bill from the sheet row, so the first data row must give FB36-01
    // and the subcontract action, as in the list window.
    ledger.CellExMouseDClick(5, b.FieldRow + 1);
    EXPECT_EQ(called, (QStringList{QStringLiteral("actFBJSD"), QStringLiteral("MachID=FB36-01")}));
    EXPECT_TRUE(fx.session.Record().SubcontractID.isEmpty());

    // both team-summary openers send 6
    for (const char* file : {"SG班组收方汇总.cll", "SG清包收方汇总.cll"}) {
        ContractFixture::run(QStringLiteral("班组收方汇总"), QString::fromUtf8(file), QStringLiteral("6"), QString(),
                             QStringLiteral("oper009"), QStringLiteral("oper0091"));
        // FormCreate isn't called. BillType is set by hand and QuerySql is only read, so this
        // checks the text of the statement and the template name without running the report.
        TFrmRepGCFBTJ summary(fx.env);
        summary.BillType = QStringLiteral("6");
        EXPECT_TRUE(summary.QuerySql().endsWith(QStringLiteral(",6")));
        EXPECT_TRUE(summary.Sheet().TemplateFile.endsWith(QString::fromUtf8(file)));
    }
}

TEST(SettlementGeneration, ForcedLineDeleteRemovesTheStoredLineAndGeneratesAgain) {
    SettleFixture fx;
    // The forced delete is tried with every right granted, so that a missing right can't be what
    // stops it.
    fx.rights = SettleFixture::allRights();
    fx.installEnvironment();
    // Header and lines are both reopened, since an audited bill can't be changed. This is done
    // before the window loads them.
    fx.server.exec(QStringLiteral("update oper009 set IsAudi=0 where MachID='SF36-01'"));
    fx.server.exec(QStringLiteral("update oper0091 set IsAudi=0 where MachID='SF36-01'"));
    fx.session.Record().LabourBillID = QStringLiteral("SF36-01");
    auto form = openLabour(fx.env, kMeasure);
    ASSERT_EQ(form->Master.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("SF36-01"));
    SheetCells c{*form};
    form->Sheet().CellEx().moveToCell(c.col("N_SubProjName"), c.row(2));
    // Two questions come up in this order: the first is answered with OK and the second with yes.
    fx.boxes.answers = {core::IDOK, core::IDYES};
    // The delete may end by throwing SilentAbort even when it has done its work. The exception is
    // swallowed, and the counts in the tables below decide whether the line is gone.
    try {
        form->N1DelRowClick();
    } catch (const core::SilentAbort&) {
    }
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper0091 where MachID='SF36-01'")), 1)
        << fx.texts().join(QLatin1Char('|')).toStdString();
    // generated again from what is left, with the session's defaults (no auxiliary, machinery or turnover bill)
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper009 where SourceID='SF36-01'")), 1);
    // The generated bill takes its id from the source bill with "-6" added. It must hold one line,
    // matching the single line left in SF36-01.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from oper0091 where MachID='SF36-01-6'")), 1);
}

TEST(SettlementReports, UnitWorkTabTitlesTheSheetWithThePickedFirmAndTeam) {
    SettleFixture fx;
    // The answer prepared for the pick window is positional: the firm comes first and the team
    // second, and btnbzpickClick puts them into the two boxes in that order.
    fx.picks[QStringLiteral("TfrmProjGroupName")] = {QStringLiteral("鑫泰劳务分包有限公司"), QStringLiteral("砌筑班组")};
    ContractFixture::run(QStringLiteral("分项暂结明细"), QStringLiteral("RG分部分项明细.cll"), QString(), QString());
    TFrmRepPayMentDetailEx detail(fx.env);
    detail.FormCreate();
    EXPECT_EQ(SheetCells{detail}.cell("M_RepName"), QStringLiteral("分部分项劳务费用明细帐"));
    detail.btnbzpickClick();
    EXPECT_EQ(detail.Controls.text(QStringLiteral("edtCGComName")), QStringLiteral("鑫泰劳务分包有限公司"));
    EXPECT_EQ(detail.Controls.text(QStringLiteral("EdtMaterialName")), QStringLiteral("砌筑班组"));
    detail.tbc1Change(4);
    EXPECT_TRUE(detail.LastSql.endsWith(QStringLiteral(",104")));
    EXPECT_EQ(SheetCells{detail}.cell("M_CGComName"), QStringLiteral("鑫泰劳务分包有限公司"));
    EXPECT_EQ(SheetCells{detail}.cell("M_ProjGroupName"), QStringLiteral("砌筑班组"));
    // the team's earthwork (200 工日) and rebar (600 + 400 工日), each with its subtotal, and the total
    EXPECT_EQ(detail.CdsMaster.recordCount(), 5);
}
