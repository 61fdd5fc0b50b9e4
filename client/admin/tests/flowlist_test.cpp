// The approval flow window on the demo database: the demo flow of "示例入库单" (李四; 王五 and 赵六
// countersigning; the project persons of step 3) taken through to completion, refusals, returns
// and deletes, and the buttons of an audited bill.
#include "flow_support.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {

// Every test starts from the seeded flow with no rows for the bill. Windows are opened one at a
// time, and the user is whoever the shared session record names at that moment, so a test changes
// user by changing the session and opening the window again.
struct FlowListTest : ::testing::Test, AdminFixture {
    FlowListTest() {
        WriteAdminForms(dir.path());
        for (const QString& sql : TestFlowStatements()) server.exec(sql);
    }

    // Fills the descriptor before creating the window. The previous window is closed first, so a
    // form reference from an earlier call is stale from here on; tests read its ModalResult before
    // opening the next.
    TFrmFlowList& openFlow(const QString& key, bool audited = false) {
        FlowRunVars(key, audited);
        closeWindow();
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFlowList")));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::processEvents();
        return window->FormAs<TFrmFlowList>();
    }
    // Opens the bill's flow as the user and sends.
    TFrmFlowList& sendAs(const char* id, const char* name, const QString& pass = QStringLiteral("通过"), const QString& opinion = {}) {
        // The user is set before the window opens, so that opening and sending both happen under
        // this user. The login stays in the session after the call.
        LogInAs(session, id, name);
        TFrmFlowList& f = openFlow(kDemoBill);
        f.Controls.setText(QStringLiteral("EdtMaterialName"), pass);
        f.Controls.setText(QStringLiteral("mmoyj"), opinion);
        f.Controls.click(QStringLiteral("btnQryEx"));
        QApplication::processEvents();
        return f;
    }
    // Reads the rows straight from the database, past the window's data set. Ordering by aid makes
    // the row index follow the order of sending, which the index-based checks rely on.
    server::ResultSet rows() {
        return server::openQuery(*server.db,
                                 "select StepID, stepName, isAudi, isHQ, isComplete, receiveUser, senduser, sMemo, Title, "
                                 "ComID, ProjID, jstype from FlowDocAudi where MachID = '" +
                                     kDemoBill.toStdString() + "' order by aid");
    }
    // Turns text and integers into a string, so "0" matches either column type. Null and other
    // types come out empty, hence an empty result does not tell null from empty text.
    QString cell(const server::ResultSet& rs, size_t row, const char* col) {
        const server::Value& v = rs.at(row, col);
        if (auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
        if (auto* i = std::get_if<std::int64_t>(&v)) return QString::number(*i);
        return QString();
    }
    // The texts of all message boxes shown so far in the test. They add up over several windows,
    // so counting a text counts each time it appeared.
    QStringList warnings() const {
        QStringList out;
        for (const auto& b : boxes.shown) out << b.text;
        return out;
    }
};

TEST_F(FlowListTest, DemoFlowRunsThroughFourUsersToCompletion) {
    TFrmFlowList& first = openFlow(kDemoBill);
    EXPECT_EQ(first.FlowOwner, QStringLiteral("01")) << "01001G has no flow of its own: the company's";
    // The person rows name 系统管理员 for step 3 as well, yet the expected text gives 张三 alone.
    EXPECT_EQ(first.Sheet().GetNamedCellText(QStringLiteral("M_lcdy")),
              QStringLiteral("流程设置:发起->部门审核(李四;)->会签(王五;赵六;)->项目经理审批(张三;)->结束"));
    EXPECT_EQ(first.Sheet().GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("示例入库单流程审批"));
    EXPECT_EQ(first.Sheet().GetNamedCellText(QStringLiteral("M_BillNO")), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(first.Controls.text(QStringLiteral("EdtMaterialName")), QStringLiteral("通过"));

    sendAs("Admin", "系统管理员");
    sendAs("lisi", "李四", QStringLiteral("通过"), QStringLiteral("同意'入库'"));
    sendAs("wangwu", "王五");
    // The second send by the same countersigner must only warn. It leaves ModalResult at 0 and
    // adds no row, because the step still waits for 赵六.
    EXPECT_EQ(sendAs("wangwu", "王五").ModalResult, 0);
    EXPECT_TRUE(warnings().contains(QStringLiteral("您已会签完成，等待其他人会签！")));
    TFrmFlowList& last = sendAs("zhaoliu", "赵六");
    EXPECT_EQ(last.ModalResult, 0);
    TFrmFlowList& done = sendAs("zhangsan", "张三");
    EXPECT_EQ(done.ModalResult, TFrmFlowList::kCompleted);
    EXPECT_TRUE(warnings().contains(QStringLiteral("流程审核已经完成，将自动锁定表单。")));

    const server::ResultSet rs = rows();
    // Six sends, five rows: the start, step 1, two signatures for step 2 and step 3. The repeated
    // send by wangwu is the one missing.
    ASSERT_EQ(rs.rows.size(), 5u);
    const char* steps[] = {"0", "1", "2", "2", "3"};
    // Each row names who has to act next. After the first signature of step 2 only 赵六 is left,
    // after the second it is step 3's person, and the final row names nobody.
    const char* receivers[] = {"李四;", "王五;赵六;", "赵六;", "张三;", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cell(rs, i, "StepID"), QString::fromLatin1(steps[i]));
        EXPECT_EQ(cell(rs, i, "receiveUser"), QString::fromUtf8(receivers[i]));
        EXPECT_EQ(cell(rs, i, "isComplete"), QStringLiteral("1")) << i;
    }
    EXPECT_EQ(cell(rs, 0, "sMemo"), QStringLiteral("发起"));
    // The quotes in the opinion must reach the table unchanged.
    EXPECT_EQ(cell(rs, 1, "sMemo"), QStringLiteral("同意'入库'"));
    // No opinion was typed here, so the memo is the default for a pass; the start has a default of
    // its own.
    EXPECT_EQ(cell(rs, 2, "sMemo"), QStringLiteral("同意"));
    EXPECT_EQ(cell(rs, 1, "senduser"), QStringLiteral("李四"));
    EXPECT_EQ(cell(rs, 0, "Title"), QStringLiteral("NO.RK-2024-001示例入库单审核流程"));
    EXPECT_EQ(cell(rs, 0, "ProjID"), QStringLiteral("01001G"));
    EXPECT_EQ(cell(rs, 0, "jstype"), kSampleCaption);
}

// Two kinds of refusal. A user who is not in the current step gets a warning and no row. A 不通过
// from the right user does write a row, with isAudi 0 and no receiver, but the flow stays at step
// 1, so wangwu is turned away a second time with the same text.
TEST_F(FlowListTest, RefusalsWriteNothing) {
    sendAs("Admin", "系统管理员");
    sendAs("wangwu", "王五");
    EXPECT_TRUE(warnings().contains(QStringLiteral("第1步[部门审核]该步骤中没有您的流程授权！")));
    sendAs("lisi", "李四", QStringLiteral("不通过"), QStringLiteral("数量不对"));
    sendAs("wangwu", "王五");
    EXPECT_EQ(warnings().count(QStringLiteral("第1步[部门审核]该步骤中没有您的流程授权！")), 2) << "a refusal is no approval";
    const server::ResultSet rs = rows();
    // The start and the 不通过 of lisi; neither attempt by wangwu left a row.
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(cell(rs, 1, "isAudi"), QStringLiteral("0"));
    EXPECT_EQ(cell(rs, 1, "receiveUser"), QString());
}

// Rows go from 2 to 1 when lisi takes back the own approval, to 2 with the return, and to 3 with
// the new start. The attempt by Admin in between changes nothing, although Admin sent the first
// row.
TEST_F(FlowListTest, ReturnClosesWithFiveAndDeleteReopens) {
    sendAs("Admin", "系统管理员");
    sendAs("lisi", "李四");
    // only the sender may take back the newest row; the row before awaits action again
    LogInAs(session, "Admin", "系统管理员");
    openFlow(kDemoBill).Controls.click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(rows().rows.size(), 2u);
    LogInAs(session, "lisi", "李四");
    openFlow(kDemoBill).Controls.click(QStringLiteral("BtnClearQryInfo"));
    server::ResultSet rs = rows();
    ASSERT_EQ(rs.rows.size(), 1u);
    // Removing the newest row must also reopen the one before it, otherwise no step would be
    // waiting.
    EXPECT_EQ(cell(rs, 0, "isComplete"), QStringLiteral("0"));
    TFrmFlowList& back = openFlow(kDemoBill);
    back.Controls.click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(back.ModalResult, TFrmFlowList::kReturned);
    rs = rows();
    ASSERT_EQ(rs.rows.size(), 2u);
    // A return is a row of its own with step -1, and its title lacks the bill number that a sent
    // row's title starts with. The session still belongs to lisi here.
    EXPECT_EQ(cell(rs, 1, "StepID"), QStringLiteral("-1"));
    EXPECT_EQ(cell(rs, 1, "Title"), QStringLiteral("示例入库单审核流程"));
    // the next send starts again
    sendAs("Admin", "系统管理员");
    EXPECT_EQ(cell(rows(), 2, "StepID"), QStringLiteral("0"));
}

// The rows are sent while the bill is open, so the audited window has something to show. Returning
// stays tied to the user's right to undo an audit, and the list still loads both rows.
TEST_F(FlowListTest, AuditedBillCanNeitherBeSentNorDeleted) {
    sendAs("Admin", "系统管理员");
    sendAs("lisi", "李四");
    TFrmFlowList& f = openFlow(kDemoBill, true);
    EXPECT_FALSE(f.Controls.enabled(QStringLiteral("btnQryEx")));
    EXPECT_FALSE(f.Controls.enabled(QStringLiteral("BtnClearQryInfo")));
    EXPECT_EQ(f.Controls.enabled(QStringLiteral("BtnLookDetail")), f.CanReAudit);
    EXPECT_EQ(f.CdsMaster.recordCount(), 2);
}

TEST_F(FlowListTest, ProjectFlowComesFirst) {
    // The session has to name company and project before the window opens, as the flow's owner is
    // looked up from them. The seed statements replace only company 01's persons, so this
    // project's flow comes from the demo data.
    session.Record().ComID = QStringLiteral("0101C");
    session.Record().ProjID = QStringLiteral("0101C001G");
    TFrmFlowList& f = openFlow(kDemoBill);
    EXPECT_EQ(f.FlowOwner, QStringLiteral("0101C001G"));
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_lcdy")), QStringLiteral("流程设置:发起->项目审核(系统管理员;)->结束"));
}

}  // namespace

namespace {

TEST_F(FlowListTest, SetUpOpensForTheBillWindowsObjectAndReloadsTheSteps) {
    TFrmFlowList& f = openFlow(kDemoBill);
    QString id, name;
    // Takes the place of the set-up window and removes step 3 while it is open. Two steps
    // afterwards show that the definition is read again once the call returns. The lambda refers
    // to id and name of this test, so it must not be called after the test ends.
    f.ShowFlowSet = [&](const QString& flowId, const QString& flowName) {
        id = flowId;
        name = flowName;
        server.exec(QStringLiteral("delete from flowStep where comid='01' and StepID=3"));
    };
    click(QStringLiteral("TB_Redo"));
    EXPECT_EQ(id, QStringLiteral("FW0101"));
    EXPECT_EQ(name, kSampleCaption);
    EXPECT_EQ(f.Definition.steps.size(), 2u);
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_lcdy")),
              QStringLiteral("流程设置:发起->部门审核(李四;)->会签(王五;赵六;)->结束"));
}

}  // namespace
