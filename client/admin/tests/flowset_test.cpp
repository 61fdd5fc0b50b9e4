// The flow set-up on the demo database: step numbers, persons ticked in the user tree, the
// persons of deleted steps, "清除人员" and the copy to another company.
#include "admin_support.h"
#include "flows/flowset_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>

using namespace veltrane;
using namespace veltrane::admin;

namespace {

struct FlowSetTest : ::testing::Test, test::AdminFixture {
    TFrmFlowSet& openSet(const QString& flowId, const QString& flowName) {
        core::ResetRunVars();
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFlowSet")));
        TFrmFlowSet& f = window->FormAs<TFrmFlowSet>();
        f.FlowID = flowId;
        f.FlowName = flowName;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::processEvents();
        return f;
    }
    FlowSetWindow* setWindow() const { return qobject_cast<FlowSetWindow*>(window.data()); }
    void addStep(TFrmFlowSet& f, const QString& name = {}) {
        click(QStringLiteral("BtnInsert"));
        if (!name.isEmpty()) f.CdsMaster.fieldByName(QStringLiteral("ActName")).setAsString(name);
        f.CdsMaster.post();
    }
    std::int64_t count(const std::string& sql) { return std::get<std::int64_t>(server::lookupValue(*server.db, sql)); }
    QStringList steps(TFrmFlowSet& f) {
        QStringList out;
        for (f.CdsMaster.first(); !f.CdsMaster.eof(); f.CdsMaster.next())
            out << f.CdsMaster.fieldByName(QStringLiteral("StepID")).asString() + QLatin1Char(':') +
                       f.CdsMaster.fieldByName(QStringLiteral("ActName")).asString();
        return out;
    }
};

TEST_F(FlowSetTest, NewStepsAreNumberedOnFromTheHighest) {
    TFrmFlowSet& f = openSet(QStringLiteral("P0105002"), QStringLiteral("系统用户"));
    EXPECT_EQ(f.FlowOwner, QStringLiteral("01"));
    EXPECT_TRUE(f.CdsMaster.isEmpty());
    addStep(f);
    EXPECT_EQ(steps(f), QStringList{QStringLiteral("1:第1步 ")});
    addStep(f);
    addStep(f);
    click(QStringLiteral("BtnApply"));
    // deleting step 2 of 3: the next one is 4, not a second 3
    f.CdsMaster.locate(QStringLiteral("StepID"), 2);
    f.CdsMaster.deleteRecord();
    addStep(f);
    EXPECT_TRUE(steps(f).contains(QStringLiteral("4:第4步 ")));
    // "0" and empty take the next number; below 1 and repeats are refused
    f.CdsMaster.append();
    f.CdsMaster.fieldByName(QStringLiteral("ActName")).setAsString(QStringLiteral("复核'a'"));
    f.CdsMaster.fieldByName(QStringLiteral("StepID")).setAsString(QStringLiteral("0"));
    f.CdsMaster.post();
    EXPECT_EQ(f.CdsMaster.fieldByName(QStringLiteral("StepID")).asInteger(), 5);
    for (const char* bad : {"-1", "3"}) {
        boxes.shown.clear();
        f.CdsMaster.append();
        f.CdsMaster.fieldByName(QStringLiteral("ActName")).setAsString(QStringLiteral("x"));
        f.CdsMaster.fieldByName(QStringLiteral("StepID")).setAsString(QString::fromLatin1(bad));
        EXPECT_THROW(f.CdsMaster.post(), core::SilentAbort) << bad;
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, std::string_view(bad) == "-1" ? QStringLiteral("提示：步骤不能小于0或大于预定义审批级次！")
                                                                         : QStringLiteral("提示：步骤3已经存在，步骤不能重复！"));
        f.CdsMaster.cancel();
    }
    click(QStringLiteral("BtnApply"));
    EXPECT_EQ(count("select count(*) from flowStep where comid = '01' and FlowID = 'P0105002'"), 4);
    EXPECT_EQ(count("select count(*) from flowStep where comid = '01' and FlowID = 'P0105002' and ActionID = StepID"), 4);
}

TEST_F(FlowSetTest, TickedUsersBecomePersonsAndGoWithTheirStep) {
    TFrmFlowSet& f = openSet(QStringLiteral("FW0101"), QStringLiteral("示例入库单"));
    ASSERT_EQ(steps(f).size(), 3);
    f.CdsMaster.locate(QStringLiteral("StepID"), 1);
    FlowSetWindow* w = setWindow();
    ASSERT_TRUE(w);
    QTreeWidget* tree = w->UserTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);  // the two groups of companies, 01 (with 0101C) and 02
    // step 1: 张三 ticked, so the company is partly ticked
    EXPECT_EQ(core::NodeCheckState(tree->topLevelItem(0)), 2);
    // ticking the company ticks every user of it
    ASSERT_TRUE(w->ClickCheck(QStringLiteral("01")));
    QApplication::processEvents();
    EXPECT_EQ(core::NodeCheckState(w->UserTree()->topLevelItem(0)), 1);
    click(QStringLiteral("BtnApply"));
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '01' and Flowid = 'FW0101' and stepid = 1"), 3);  // the users of 01
    // unticking removes them all
    ASSERT_TRUE(w->ClickCheck(QStringLiteral("01")));
    click(QStringLiteral("BtnApply"));
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '01' and Flowid = 'FW0101' and stepid = 1"), 0);
    // a deleted step's persons go on save
    f.CdsMaster.locate(QStringLiteral("StepID"), 2);
    f.CdsMaster.deleteRecord();
    click(QStringLiteral("BtnApply"));
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '01' and Flowid = 'FW0101' and stepid = 2"), 0);
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '01' and Flowid = 'FW0101' and stepid = 3"), 2);
}

TEST_F(FlowSetTest, ClearPersonsAndCopy) {
    TFrmFlowSet& f = openSet(QStringLiteral("FW0101"), QStringLiteral("示例入库单"));
    f.CdsMaster.locate(QStringLiteral("StepID"), 3);
    click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '01' and Flowid = 'FW0101' and stepid = 3"), 0);
    EXPECT_EQ(f.FlowStepPerson.recordCount(), 0);
    // the copy to the same company does nothing, to another replaces its flow
    f.PickCompany = [] { return std::make_optional(std::make_pair(QStringLiteral("01"), QStringLiteral("x"))); };
    click(QStringLiteral("btnCopy"));
    EXPECT_EQ(count("select count(*) from flowStep where comid = '01' and FlowID = 'FW0101'"), 3);
    f.PickCompany = [] { return std::make_optional(std::make_pair(QStringLiteral("0101C"), QStringLiteral("第一工程公司"))); };
    click(QStringLiteral("btnCopy"));
    EXPECT_EQ(count("select count(*) from flowStep where comid = '0101C' and FlowID = 'FW0101'"), 3);
    EXPECT_EQ(count("select count(*) from FlowStepPerson where comid = '0101C' and Flowid = 'FW0101'"), 3);
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("已复制流程！"));
    // the current project as the owner
    f.Controls[QStringLiteral("ChkCurrProj")].checked = true;
    click(QStringLiteral("ChkCurrProj"));
    EXPECT_EQ(f.FlowOwner, QStringLiteral("01001G"));
    EXPECT_TRUE(f.CdsMaster.isEmpty());
    addStep(f);
    EXPECT_EQ(f.CdsMaster.fieldByName(QStringLiteral("comid")).asString(), QStringLiteral("01001G"));
}

// The steps in the order of their numbers, whatever order the table holds them in; the approval
// range shown by its name and stored by its code when a name is picked.
TEST_F(FlowSetTest, StepsInStepOrderWithTheRangeByName) {
    // step 1 written again: the table now holds it last
    server.exec(
        QStringLiteral("insert into flowStep (MachID, comid, ProjID, FlowID, FlowName, StepID, ActionID, ActName, ishq, shComLevel) "
                       "select '{F1000000-0000-4000-8000-0000000000F1}', comid, ProjID, FlowID, FlowName, StepID, ActionID, ActName, "
                       "ishq, shComLevel from flowStep where MachID='{F1000000-0000-4000-8000-000000000001}'"));
    server.exec(QStringLiteral("delete from flowStep where MachID='{F1000000-0000-4000-8000-000000000001}'"));
    TFrmFlowSet& f = openSet(QStringLiteral("FW0101"), QStringLiteral("示例入库单"));
    EXPECT_EQ(steps(f), (QStringList{QStringLiteral("1:部门审核"), QStringLiteral("2:会签"), QStringLiteral("3:项目经理审批")}));
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(test::ShownTitles(grid),
              (QStringList{QStringLiteral("组织机构"), QStringLiteral("模块编号"), QStringLiteral("模块名称"), QStringLiteral("步骤"),
                           QStringLiteral("流程步骤名称"), QStringLiteral("会签"), QStringLiteral("审批范围")}));
    const int range = grid->dataModel()->columnOf(QStringLiteral("shComLevel"));
    QStringList shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row) shown << grid->model()->index(row, range).data().toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("全部"), QStringLiteral("所在公司"), QStringLiteral("所在项目")}));
    EXPECT_EQ(grid->columnPickList(QStringLiteral("shComLevel")),
              (QStringList{QStringLiteral("所在公司"), QStringLiteral("所在项目"), QStringLiteral("全部")}));
    // "所在项目" picked in the drop-down of step 1's cell stores "2"
    f.CdsMaster.first();
    const QModelIndex cell = grid->model()->index(0, range);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QApplication::processEvents();
    auto* box = grid->findChild<QComboBox*>(QStringLiteral("pickList"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("全部"));
    box->setCurrentIndex(box->findText(QStringLiteral("所在项目")));
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f.CdsMaster.fieldByName(QStringLiteral("shComLevel")).asString(), QStringLiteral("2"));
    EXPECT_EQ(grid->model()->index(0, range).data().toString(), QStringLiteral("所在项目"));
}

}  // namespace

// Nothing of the owner box and the user tree is cut: the longest company name fits the box, each
// tree column is as wide as its widest text and the tree as wide as its columns; the query line
// holds the owner, its picks, the copy and the clearing in the order of the window.
TEST_F(FlowSetTest, OwnerBoxAndUserTreeShowWholeNames) {
    openSet(QStringLiteral("FW0101"), QStringLiteral("示例入库单"));
    window->resize(1100, 700);
    QApplication::processEvents();
    QTreeWidget* tree = setWindow()->UserTree();
    ASSERT_NE(tree, nullptr);
    int columns = 0;
    for (int c = 0; c < tree->columnCount(); ++c) {
        const int width = tree->columnWidth(c);
        tree->resizeColumnToContents(c);  // already as wide as its texts: nothing changes
        EXPECT_EQ(width, tree->columnWidth(c)) << c;
        columns += width;
    }
    EXPECT_GE(tree->viewport()->width(), columns);
    // the longest owner name of the demo, as the company pick writes it
    const QString longest = QStringLiteral("示范建设集团第一工程有限公司");
    window->Form().Controls.setText(QStringLiteral("EdtComName"), longest);
    window->Sync();
    QApplication::processEvents();
    auto* owner = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("EdtComName")));
    ASSERT_NE(owner, nullptr);
    EXPECT_GE(owner->contentsRect().width() - 8, owner->fontMetrics().horizontalAdvance(longest));
    int lastRight = -1;
    for (const char* name : {"EdtComNameLabel", "EdtComName", "BtnCom", "btnProj", "ChkCurrProj", "btnCopy", "BtnClearQryInfo"}) {
        QWidget* w = window->Widget(QString::fromLatin1(name));
        ASSERT_TRUE(w && w->isVisible()) << name;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_GT(at.left(), lastRight) << name;
        lastRight = at.right();
    }
    test::ExpectFitsTheScreen(window);
}
