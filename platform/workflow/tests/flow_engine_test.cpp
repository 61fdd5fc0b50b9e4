/*
 * Checks the flow rules by playing sends through a small in-memory bill. Flow stands in for the
 * caller: it applies each result to its rows, so every send builds on the ones before it and the
 * order within a test matters. Returns and deletes are applied to the rows by hand, since the
 * engine only answers what to write or whether it is allowed. The remaining tests call the helper
 * functions directly.
 */
#include "veltrane/workflow/flow_engine.h"

#include <gtest/gtest.h>

using namespace veltrane::workflow;

namespace {

// The id is the upper-case name, so id and name differ and a comparison of the wrong field makes a
// test fail.
FlowUser U(const char* name) { return {QString::fromLatin1(name).toUpper(), QString::fromLatin1(name)}; }

// Step 1 plain (a), step 2 countersign (b, c, d), step 3 project range (e, f; the project has e).
FlowDefinition ThreeSteps(bool countersign = true, const QString& range3 = QStringLiteral("2")) {
    FlowDefinition d;
    d.steps = {{1, QStringLiteral("部门审核"), false, QStringLiteral("0"), QStringLiteral("7")},
               {2, QStringLiteral("会签"), countersign, QStringLiteral("1"), QStringLiteral("7")},
               {3, QStringLiteral("项目审批"), false, range3, QStringLiteral("7")}};
    // Steps 2 and 3 have several persons, so the expected lists also fix the order of the names.
    for (auto [step, name] : std::vector<std::pair<int, const char*>>{{1, "a"}, {2, "b"}, {2, "c"}, {2, "d"}, {3, "e"}, {3, "f"}})
        d.persons.push_back({step, U(name).id, U(name).name});
    return d;
}

// Answers the same for any step and leaves out f, who is in the definition of step 3 but not in
// the project.
QString ProjectE(int) { return QStringLiteral("e;"); }

struct Flow {
    FlowDefinition def = ThreeSteps();
    std::vector<FlowRow> rows;
    SendResult send(const char* user, bool pass = true, const QString& opinion = QString()) {
        SendResult r = Send(rows, def, U(user), pass, opinion, ProjectE);
        // A refused send leaves the rows untouched, so a test can try a wrong user and carry on
        // from the same point.
        if (r.refusal.isEmpty()) {
            for (int i : r.completeOlder) rows[static_cast<size_t>(i)].isComplete = true;
            rows.push_back(r.row);
        }
        return r;
    }
};

}  // namespace

// x belongs to no step: starting a flow needs no authorisation from the definition.
TEST(FlowEngine, FirstSendStartsWithStepOneAsReceivers) {
    Flow f;
    const SendResult r = f.send("x");
    ASSERT_TRUE(r.refusal.isEmpty());
    EXPECT_EQ(r.row.stepId, 0);
    EXPECT_EQ(r.row.stepName, QStringLiteral("发起"));
    EXPECT_EQ(r.row.sMemo, QStringLiteral("发起"));
    EXPECT_EQ(r.row.receiveUser, QStringLiteral("a;"));
    EXPECT_FALSE(r.row.isComplete);
    EXPECT_EQ(State(f.rows, f.def), BillState::Waiting);
}

TEST(FlowEngine, ThreePlainStepsComplete) {
    Flow f;
    f.def = ThreeSteps(false, QStringLiteral("0"));
    f.send("x");
    EXPECT_EQ(f.send("a").row.receiveUser, QStringLiteral("b;c;d;"));
    // Step 2 is plain here, so c alone is enough and the flow moves on to step 3.
    const SendResult two = f.send("c", true, QStringLiteral("好"));
    EXPECT_EQ(two.row.stepId, 2);
    EXPECT_EQ(two.row.sMemo, QStringLiteral("好"));
    EXPECT_EQ(two.row.receiveUser, QStringLiteral("e;f;"));
    const SendResult three = f.send("f");
    EXPECT_EQ(three.row.stepId, 3);
    EXPECT_EQ(three.row.sMemo, QStringLiteral("同意"));
    // Step 3 passes, the target would be 4, and no such step exists.
    EXPECT_TRUE(three.completed);
    EXPECT_TRUE(three.row.isComplete);
    // Each send completed the rows before it, and the last row completed itself.
    for (const FlowRow& row : f.rows) EXPECT_TRUE(row.isComplete);
    EXPECT_EQ(State(f.rows, f.def), BillState::Complete);
}

TEST(FlowEngine, CountersignWaitsForEverySigner) {
    Flow f;
    f.send("x");
    const SendResult one = f.send("a");
    EXPECT_EQ(one.row.receiveUser, QStringLiteral("b;c;d;"));
    // The newest deciding row is a's of step 1, so b opens the countersign and the row stays on
    // step 2.
    const SendResult b = f.send("b");
    EXPECT_EQ(b.row.stepId, 2);
    EXPECT_TRUE(b.row.isHQ);
    EXPECT_EQ(b.row.receiveUser, QStringLiteral("c;d;"));
    const SendResult c = f.send("c");
    EXPECT_EQ(c.row.stepId, 2);
    EXPECT_EQ(c.row.receiveUser, QStringLiteral("d;"));
    // b's signature is already among the passed rows of step 2. The refusal adds no row, so d is
    // still the only one missing.
    EXPECT_EQ(f.send("b").refusal, QStringLiteral("您已会签完成，等待其他人会签！"));
    const SendResult d = f.send("d");
    EXPECT_EQ(d.row.stepId, 2);
    // One signature was missing, so the target is step 3, whose range "2" takes its receivers from
    // ProjectE and not from the definition's e and f.
    EXPECT_EQ(d.row.receiveUser, QStringLiteral("e;")) << "the last signer passes the flow on to the project's persons";
    EXPECT_FALSE(d.completed);
    const SendResult e = f.send("e");
    EXPECT_EQ(e.row.stepId, 3);
    EXPECT_TRUE(e.completed);
}

TEST(FlowEngine, NotPassedNeitherApprovesNorSigns) {
    Flow f;
    f.send("x");
    const SendResult no = f.send("a", false);
    ASSERT_TRUE(no.refusal.isEmpty());
    EXPECT_EQ(no.row.stepId, 1);
    EXPECT_FALSE(no.row.isAudi);
    // Only a passed row names receivers.
    EXPECT_TRUE(no.row.receiveUser.isEmpty());
    // the flow stays on step 1: a person of step 2 is refused, a person of step 1 may pass
    EXPECT_EQ(f.send("b").refusal, QStringLiteral("第1步[部门审核]该步骤中没有您的流程授权！"));
    // The refused row is skipped, the start row decides, and the next step is 1 again.
    EXPECT_EQ(f.send("a").row.stepId, 1);
    // in a countersign, a refusal is no signature
    f.send("b", false);
    // b's refusal is skipped as well, so a's row still decides and c becomes the first signer.
    f.send("c");
    f.send("d");
    // c and d have signed and b's refused row doesn't count, so b is the one missing signer and
    // may still pass the step.
    const SendResult b = f.send("b");
    ASSERT_TRUE(b.refusal.isEmpty()) << qPrintable(b.refusal);
    EXPECT_EQ(b.row.receiveUser, QStringLiteral("e;"));
}

TEST(FlowEngine, ProjectRangeRefusesOthers) {
    Flow f;
    f.def = ThreeSteps(false);
    f.send("x");
    f.send("a");
    f.send("b");
    // f passes the definition's check and is stopped by the project list, which the message quotes
    // as received, with its semicolon.
    EXPECT_EQ(f.send("f").refusal, QStringLiteral("第3步[项目审批]该步骤中只允许所在项目人员[e;]审批！您未在该项目中。"));
    EXPECT_TRUE(f.send("e").completed);
}

TEST(FlowEngine, NoDefinitionNeverCompletes) {
    Flow f;
    f.def = FlowDefinition{};
    EXPECT_EQ(Description(f.def, ProjectE), QStringLiteral("流程未设置！"));
    // The start row is written even without steps; its target 1 doesn't exist, but an empty
    // definition doesn't count as completed.
    EXPECT_EQ(f.send("x").row.stepId, 0);
    // From the second round on the deciding row is itself 999, and the result must stay the same.
    for (int i = 0; i < 3; ++i) {
        const SendResult r = f.send("y");
        EXPECT_EQ(r.row.stepId, 999);
        EXPECT_EQ(r.row.stepName, QStringLiteral("未定义"));
        EXPECT_FALSE(r.completed);
    }
    EXPECT_EQ(State(f.rows, f.def), BillState::Stopped);
}

TEST(FlowEngine, ProjectFlowFirst) {
    EXPECT_EQ(FlowOwner(QStringLiteral("01001G"), QStringLiteral("01"), [](const QString& o) { return o == QLatin1String("01001G"); }),
              QStringLiteral("01001G"));
    // The callback knows steps only for the other project, so the company is the owner.
    EXPECT_EQ(FlowOwner(QStringLiteral("01002G"), QStringLiteral("01"), [](const QString& o) { return o == QLatin1String("01001G"); }),
              QStringLiteral("01"));
}

TEST(FlowEngine, ReturnAndRestart) {
    Flow f;
    f.send("x");
    f.send("a");
    const auto back = Return(f.rows, f.def, U("b"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->row.stepId, -1);
    EXPECT_EQ(back->row.stepName, QStringLiteral("退回"));
    EXPECT_TRUE(back->row.isBack && back->row.isComplete && !back->row.isAudi);
    EXPECT_EQ(back->row.sMemo, QStringLiteral("退回流程"));
    // Return gives only the new row, so the test marks the older ones as the caller has to.
    for (FlowRow& r : f.rows) r.isBack = r.isComplete = true;
    f.rows.push_back(back->row);
    EXPECT_EQ(State(f.rows, f.def), BillState::Returned);
    // A bill without rows has nothing to return.
    EXPECT_FALSE(Return({}, f.def, U("b")));
    // The return row decides with step -1, so x starts again instead of being checked against step
    // 2.
    const SendResult again = f.send("x");
    EXPECT_EQ(again.row.stepId, 0);
    EXPECT_EQ(again.row.receiveUser, QStringLiteral("a;"));
    // the countersign after a restart counts only the new signatures
    f.send("a");
    // a's new row decides, so b is the first signer of step 2 and the other two remain.
    EXPECT_EQ(f.send("b").row.receiveUser, QStringLiteral("c;d;"));
}

TEST(FlowEngine, DeleteRulesAndReopenedRow) {
    Flow f;
    f.def = ThreeSteps(false, QStringLiteral("0"));
    f.send("x");
    f.send("a");
    EXPECT_FALSE(CanDelete(f.rows, f.def, U("x"))) << "another user's row";
    EXPECT_TRUE(CanDelete(f.rows, f.def, U("a")));
    f.rows.pop_back();
    // After a's row is removed, x's start row at index 0 awaits action again.
    EXPECT_EQ(ReopenedAfterDelete(f.rows), std::optional<int>(0));
    f.send("a");
    f.send("b");
    f.send("e");
    // e wrote the row, but step 3 is the last one and only steps 0 to 2 may be deleted.
    EXPECT_FALSE(CanDelete(f.rows, f.def, U("e"))) << "the completed last step";
    // The return row carries e's name too, so the refusal below comes from its step number and not
    // from its owner.
    f.rows.push_back(Return(f.rows, f.def, U("e"))->row);
    EXPECT_FALSE(CanDelete(f.rows, f.def, U("e"))) << "a return row";
    EXPECT_FALSE(ReopenedAfterDelete(f.rows));
    FlowRow undefined;
    undefined.stepId = 999;
    undefined.operaterId = QStringLiteral("y");
    // An undefined row lies outside the step range but may be deleted by its writer.
    EXPECT_TRUE(CanDelete({undefined}, f.def, U("y")));
    EXPECT_FALSE(CanDelete({}, f.def, U("y")));
}

// The audited rows vary one condition at a time: without the right there is no return, with it
// there is, and val5 "True" takes it away again.
TEST(FlowEngine, ButtonStates) {
    struct Case {
        bool audited, reaudit;
        const char* val5;
        bool send, back, del;
    } cases[] = {
        {false, false, "", true, true, true},
        {true, false, "", false, false, false},
        {true, true, "", false, true, false},
        {true, true, "True", false, false, false},
    };
    for (const Case& c : cases) {
        const ButtonStates b = Buttons(c.audited, c.reaudit, QString::fromLatin1(c.val5));
        EXPECT_EQ(b.send, c.send);
        EXPECT_EQ(b.back, c.back);
        EXPECT_EQ(b.del, c.del);
    }
}

TEST(FlowEngine, Descriptions) {
    // Step 3 has range "2", so the project's list "e;" replaces the definition's persons.
    EXPECT_EQ(Description(ThreeSteps(), ProjectE), QStringLiteral("流程设置:发起->部门审核(a;)->会签(b;c;d;)->项目审批(e;)->结束"));
    // With range "1" the callback is not used and both persons of step 3 appear.
    EXPECT_EQ(Description(ThreeSteps(true, QStringLiteral("1")), ProjectE),
              QStringLiteral("流程设置:发起->部门审核(a;)->会签(b;c;d;)->项目审批(e;f;)->结束"));
}

TEST(FlowEngine, NameItemsAreWhole) {
    EXPECT_EQ(NameItems(QStringLiteral("ab;b; c ;")), (QStringList{QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("c")}));
    // Send tests project membership on these items; a substring match would let b in through ab.
    EXPECT_FALSE(NameItems(QStringLiteral("ab;")).contains(QStringLiteral("b")));
}
