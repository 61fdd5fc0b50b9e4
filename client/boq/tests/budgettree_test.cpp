// The budget tree over the valuation window's datasets (demo database in process): building by
// the cursor merge and from quota lines alone, editing with scaling and roll-up, the menu's
// additions and removal, and what reaches the datasets and the server.
#include "boq_support.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;
namespace C = TreeCell;

namespace {

// Starts from an empty project: the constructor drops the project's rows from the three tables,
// and a test then adds its own through bill, quota and material. Those rows carry the ComID and
// ProjID that openTree selects by; a row under another project would not reach the quota and
// material datasets.
struct TreeFixture : BoqFixture {
    TreeFixture() {
        // Without this the demo project's own rows would mix with the test's, and checks by
        // position or count, such as Top.size() or Top[0], would depend on the demo data.
        for (const char* t : {"Base130", "Base131", "Base133"})
            server.exec(QStringLiteral("delete from %1 where ProjID='01001G001P'").arg(QString::fromLatin1(t)));
    }
    // The code serves as both SubProjID and StandardNO, and the amount is always quantity times
    // price: ("B1", "Q1", 10, 5) stores yse 50.
    void bill(const char* id, const char* code, double ysl, double ysj, bool audited = false) {
        // The strings go in together and fill %1 and %2 wherever they occur; each later arg then
        // takes the lowest marker left, so the order of the numeric calls must follow %3 to %6.
        server.exec(QStringLiteral("insert into Base130 (MachID,ComID,ProjID,SubProjID,StandardNO,SubProjName,TheUnit,ysl,ysj,yse,IsAudi) "
                                   "values ('%1','01','01001G001P','%2','%2','清单%2','m3',%3,%4,%5,%6)")
                        .arg(QString::fromLatin1(id), QString::fromLatin1(code))
                        .arg(ysl)
                        .arg(ysj)
                        .arg(ysl * ysj)
                        .arg(audited ? 1 : 0));
    }
    // The parent is the bill item's MachID, or empty for a line without one; sub is the bill
    // item's code and no the line's own. rgdj is fixed at 2, which the check of cell 18 in the
    // quantity test relies on.
    void quota(const char* id, const char* parent, const char* sub, const char* no, double ysl, double ysj) {
        server.exec(
            QStringLiteral("insert into Base131 (MachID,ComID,ProjID,ParentID,SubProjID,StandardNO,SubProjName,TheUnit,ysl,ysj,yse,rgdj) "
                           "values ('%1','01','01001G001P','%2','%3','%4','定额%4','10m3',%5,%6,%7,2)")
                .arg(QString::fromLatin1(id), QString::fromLatin1(parent), QString::fromLatin1(sub), QString::fromLatin1(no))
                .arg(ysl)
                .arg(ysj)
                .arg(ysl * ysj));
    }
    // A material gets no ParentID. It is tied to its quota line by codes alone: sub repeats the
    // line's SubProjID and no its StandardNO.
    void material(const char* id, const char* sub, const char* no, const char* code, double ysl, double ysj) {
        server.exec(QStringLiteral("insert into Base133 (MachID,ComID,ProjID,SubProjID,StandardNO,MaterialID,SName,TheUnit,ysl,ysj,yse) "
                                   "values ('%1','01','01001G001P','%2','%3','%4','材料%4','t',%5,%6,%7)")
                        .arg(QString::fromLatin1(id), QString::fromLatin1(sub), QString::fromLatin1(no), QString::fromLatin1(code))
                        .arg(ysl)
                        .arg(ysj)
                        .arg(ysl * ysj));
    }
    // The bid budget's window with its three datasets loaded whole, the tree shown.
    std::unique_ptr<ValuationImportModel> openTree() {
        // Rows must be on the server before this call, because the tree is built from what the
        // datasets hold at the click below, not from the tables.
        auto m = open(QStringLiteral("0"), QStringLiteral("中标预算清单"));
        // The order matters: the merge with bill items walks the rows as they were read, so a
        // line's place decides where it is attached.
        const QString w = QStringLiteral(" where ComID='01' and ProjID='01001G001P' order by AID");
        calls.open(m->Quotas, QStringLiteral("select * from Base131") + w, framework::OpenMode::Retry);
        calls.open(m->Materials, QStringLiteral("select * from Base133") + w, framework::OpenMode::Retry);
        // The button is a toggle, so one click on a freshly opened window shows the tree. With no
        // quota lines the window stays on its list, and the caller still gets it back.
        m->BtnyssClick();
        return m;
    }
    // Reads what is stored on the server, whereas rowValue reads the window's dataset, where an
    // edit may still be waiting to be applied.
    double serverNumber(const QString& sql) { return server.value(sql).toDouble(); }
};

// Labels are not unique, since material numbers restart under each quota line, so the first match
// in ForEach order is returned, or null if there is none. The walk goes on after a match; the test
// of out keeps a later node from replacing it.
BudgetTreeNode* nodeByLabel(BudgetTreeModel& t, const QString& label) {
    BudgetTreeNode* out = nullptr;
    t.ForEach([&](BudgetTreeNode& n) {
        if (!out && n.cell(C::Label) == label) out = &n;
    });
    return out;
}
// Leaves the dataset's cursor on the row it found. A missing id is reported as a failure but does
// not stop the read, so the number returned then says nothing about that id.
double rowValue(ClientDataSet& ds, const char* id, const char* field) {
    EXPECT_TRUE(ds.locate(QStringLiteral("MachID"), QString::fromLatin1(id)));
    return ds.fieldByName(QString::fromLatin1(field)).asFloat();
}

}  // namespace

// The button's caption names the page the next click leads to, so it reads as the bill list while
// the tree is shown and as the tree while the list is shown.
TEST(BudgetTree, ShowingFlipsThePagesAndNeedsQuotaLines) {
    TreeFixture f;
    auto empty = f.openTree();
    EXPECT_FALSE(empty->TreeShown);  // no quota lines: nothing happens
    f.bill("B1", "Q1", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    // A second window is opened because the first one loaded its datasets before the rows were
    // added.
    auto m = f.openTree();
    ASSERT_TRUE(m->TreeShown);
    EXPECT_EQ(m->Controls[QStringLiteral("Btnyss")].caption, QStringLiteral("清单表"));
    EXPECT_TRUE(m->Controls.visible(QStringLiteral("CheckBox2")));
    // The list's delete and add-child buttons are off while the tree is up; the second click below
    // turns BtnDel on again.
    EXPECT_FALSE(m->Controls.enabled(QStringLiteral("BtnDel")));
    EXPECT_FALSE(m->Controls.enabled(QStringLiteral("btnAddChild")));
    m->BtnyssClick();
    EXPECT_FALSE(m->TreeShown);
    EXPECT_EQ(m->Controls[QStringLiteral("Btnyss")].caption, QStringLiteral("预算树"));
    EXPECT_TRUE(m->Controls.enabled(QStringLiteral("BtnDel")));
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("CheckBox2")));
}

// A factor is the child's quantity divided by its parent's: 20 / 10 = 2 for D1, 5 / 10 = 0.5 for
// D2, and 60 / 20 = 3 for M1 under D1.
TEST(BudgetTree, BuildsByTheCursorMergeWithLabelsAndFactors) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.bill("B2", "Q2", 4, 5, true);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    f.quota("D2", "B1", "Q1", "A2", 5, 3);
    f.quota("D3", "B2", "Q2", "A3", 2, 3);
    f.material("M1", "Q1", "A1", "C1", 60, 2);
    f.material("M2", "Q1", "A1", "C2", 10, 2);
    f.material("M3", "Q2", "A3", "C3", 1, 2);
    auto m = f.openTree();
    BudgetTreeModel& t = *m->Tree;
    ASSERT_EQ(t.Top.size(), 2u);
    const BudgetTreeNode& b1 = *t.Top[0];
    EXPECT_EQ(b1.cell(C::Label), QStringLiteral("项1"));
    EXPECT_EQ(b1.cell(C::Kind), QStringLiteral("QDX"));
    EXPECT_EQ(b1.cell(C::State), QStringLiteral("dsBrowse"));
    EXPECT_EQ(b1.cell(C::BillCode), QStringLiteral("Q1"));
    // A top node has no parent quantity to divide by, so its factor is empty rather than 0 or 1.
    EXPECT_EQ(b1.cell(C::Factor), QString());
    ASSERT_EQ(b1.children.size(), 2u);
    EXPECT_EQ(b1.children[0]->cell(C::Label), QStringLiteral("定1"));
    EXPECT_EQ(b1.children[0]->cell(C::Factor), QStringLiteral("2"));
    EXPECT_EQ(b1.children[1]->cell(C::Label), QStringLiteral("定2"));
    EXPECT_EQ(b1.children[1]->cell(C::Factor), QStringLiteral("0.5"));
    // materials follow the cursor: both of code Q1 go under the first quota line of Q1
    ASSERT_EQ(b1.children[0]->children.size(), 2u);
    EXPECT_EQ(b1.children[0]->children[0]->cell(C::Label), QStringLiteral("材1"));
    EXPECT_EQ(b1.children[0]->children[1]->cell(C::Label), QStringLiteral("材2"));
    EXPECT_EQ(b1.children[0]->children[0]->cell(C::Factor), QStringLiteral("3"));
    // For a material this cell holds its MaterialID, not the code of the quota line above it.
    EXPECT_EQ(b1.children[0]->children[0]->cell(C::QuotaCode), QStringLiteral("C1"));
    const BudgetTreeNode& b2 = *t.Top[1];
    EXPECT_EQ(b2.cell(C::Label), QStringLiteral("项2"));
    EXPECT_EQ(b2.cell(C::Audit), QStringLiteral("1"));
    ASSERT_EQ(b2.children.size(), 1u);
    // Quota numbers run on across bill items: the first line under the second item is the third of
    // the tree.
    EXPECT_EQ(b2.children[0]->cell(C::Label), QStringLiteral("定3"));
    ASSERT_EQ(b2.children[0]->children.size(), 1u);
    EXPECT_EQ(b2.children[0]->children[0]->cell(C::Label), QStringLiteral("材1"));  // restarts per quota line
}

TEST(BudgetTree, AnOrphanQuotaLineStopsTheLaterAttachments) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.bill("B2", "Q2", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    // Its ParentID matches no bill item and it is read between D1 and D2. The merge does not get
    // past it, so D2 stays unattached although its own bill item B2 exists.
    f.quota("DX", "NOBODY", "QX", "A9", 1, 1);
    f.quota("D2", "B2", "Q2", "A2", 5, 3);
    auto m = f.openTree();
    ASSERT_EQ(m->Tree->Top.size(), 2u);
    EXPECT_EQ(m->Tree->Top[0]->children.size(), 1u);
    EXPECT_EQ(m->Tree->Top[1]->children.size(), 0u);
}

// With no bill items the materials are matched to each quota line by code instead of by a shared
// cursor, so their order in the table does not cut any off.
TEST(BudgetTree, WithoutBillItemsQuotaLinesAreTheTopNodes) {
    TreeFixture f;
    f.quota("D1", "", "Q1", "A1", 20, 3);
    // Quantity 0 is deliberate: the factor of its material would be 5 / 0, and the cell is left
    // empty instead.
    f.quota("D2", "", "Q2", "A2", 0, 3);
    f.material("M1", "Q1", "A1", "C1", 60, 2);
    // Placed between the two materials of Q1, so that a match by position would lose M2.
    f.material("M0", "Q2", "A2", "C0", 5, 2);
    f.material("M2", "Q1", "A1", "C2", 10, 2);
    auto m = f.openTree();
    BudgetTreeModel& t = *m->Tree;
    ASSERT_EQ(t.Top.size(), 2u);
    EXPECT_EQ(t.Top[0]->cell(C::Kind), QStringLiteral("DEX"));
    EXPECT_EQ(t.Top[0]->cell(C::Label), QStringLiteral("定1"));
    EXPECT_EQ(t.Top[0]->cell(C::BillCode), QStringLiteral("Q1"));
    ASSERT_EQ(t.Top[0]->children.size(), 2u);  // the filter skips the other code's row
    EXPECT_EQ(t.Top[0]->children[1]->cell(C::Factor), QStringLiteral("0.5"));
    ASSERT_EQ(t.Top[1]->children.size(), 1u);
    EXPECT_EQ(t.Top[1]->children[0]->cell(C::Factor), QString());  // quota quantity 0
}

// The new quantity runs down through the stored factors: 5 * 2 = 10 for the quota line, then 10 *
// 3 = 30 for its material. Each amount is then the row's own quantity times price.
TEST(BudgetTree, AQuantityEditScalesEverythingBelowAndWritesBack) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    f.material("M1", "Q1", "A1", "C1", 60, 2);
    auto m = f.openTree();
    BudgetTreeNode* b1 = m->Tree->Top[0].get();
    m->TreeListEdited(b1, C::Qty, QStringLiteral("5"));
    BudgetTreeNode* d1 = b1->children[0].get();
    BudgetTreeNode* m1 = d1->children[0].get();
    EXPECT_EQ(d1->cell(C::Qty), QStringLiteral("10"));
    EXPECT_EQ(m1->cell(C::Qty), QStringLiteral("30"));
    // The edited item's amount is its own 5 * 5 = 25; it is not replaced by the 30 of the quota
    // line below.
    EXPECT_EQ(b1->cell(C::Amount), QStringLiteral("25"));
    EXPECT_EQ(d1->cell(C::Amount), QStringLiteral("30"));
    EXPECT_EQ(d1->cell(18), QStringLiteral("20"));  // rgf = 10 * rgdj 2
    EXPECT_EQ(m1->cell(C::Amount), QStringLiteral("60"));
    for (BudgetTreeNode* n : {b1, d1, m1}) EXPECT_EQ(n->cell(C::State), QStringLiteral("dsEdit"));
    // The datasets already hold the new numbers here, before anything is applied to the server.
    EXPECT_DOUBLE_EQ(rowValue(m->Bills, "B1", "ysl"), 5);
    EXPECT_DOUBLE_EQ(rowValue(m->Quotas, "D1", "ysl"), 10);
    EXPECT_DOUBLE_EQ(rowValue(m->Quotas, "D1", "yse"), 30);
    EXPECT_DOUBLE_EQ(rowValue(m->Materials, "M1", "ysl"), 30);
    EXPECT_DOUBLE_EQ(rowValue(m->Materials, "M1", "yse"), 60);
    // saved and read again
    m->BtnApplyClick();
    EXPECT_DOUBLE_EQ(f.serverNumber(QStringLiteral("select ysl from Base131 where MachID='D1'")), 10);
    EXPECT_DOUBLE_EQ(f.serverNumber(QStringLiteral("select ysl from Base133 where MachID='M1'")), 30);
}

// An edit on a quota line sums the amounts of the lines under the same bill item and derives the
// item's price from the sum: 3 * 100 + 2 * 100 = 500, and 500 / 10 = 50.
TEST(BudgetTree, QuotaAmountsRollUpIntoTheBillItem) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 1);
    f.quota("D1", "B1", "Q1", "A1", 3, 100);
    f.quota("D2", "B1", "Q1", "A2", 2, 100);
    auto m = f.openTree();
    BudgetTreeNode* b1 = m->Tree->Top[0].get();
    // The price typed equals the one already there; the edit alone sets off the roll-up, which
    // replaces the item's initial amount of 10.
    m->TreeListEdited(b1->children[1].get(), C::Price, QStringLiteral("100"));
    EXPECT_EQ(b1->cell(C::Amount), QStringLiteral("500"));
    EXPECT_EQ(b1->cell(C::Price), QStringLiteral("50"));
    EXPECT_EQ(b1->cell(C::State), QStringLiteral("dsBrowse"));  // only the parent's cells change
    // The dataset row keeps the 10 * 1 it was inserted with, since the roll-up changes the
    // parent's cells in the tree without writing them back.
    EXPECT_DOUBLE_EQ(rowValue(m->Bills, "B1", "yse"), 10);
}

// The points the calculation leaves open, settled.
TEST(BudgetTree, SettledPoints) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 1);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    f.quota("D2", "B1", "Q1", "A2", 5, 4);
    auto m = f.openTree();
    BudgetTreeNode* b1 = m->Tree->Top[0].get();
    BudgetTreeNode* d1 = b1->children[0].get();
    // a parent quantity of 0 leaves the children and their factors alone
    m->TreeListEdited(b1, C::Qty, QStringLiteral("0"));
    // Scaling by 0 would wipe out the quantities below, and the factors could not be recovered
    // from them; so the line stays at 20 with factor 2 and is not marked as edited.
    EXPECT_EQ(d1->cell(C::Qty), QStringLiteral("20"));
    EXPECT_EQ(d1->cell(C::Factor), QStringLiteral("2"));
    EXPECT_EQ(d1->cell(C::State), QStringLiteral("dsBrowse"));
    // a roll-up under a quantity of 0 sets the amount and keeps the price
    const QString price = b1->cell(C::Price);
    m->TreeListEdited(d1, C::Price, QStringLiteral("3"));
    // 20 * 3 from D1 plus 5 * 4 from D2. The price cannot be derived, as that would divide by the
    // quantity of 0.
    EXPECT_EQ(b1->cell(C::Amount), QStringLiteral("80"));
    EXPECT_EQ(b1->cell(C::Price), price);
    // an empty cell counts as 0
    m->TreeListEdited(d1, C::Price, QString());
    EXPECT_EQ(d1->cell(C::Amount), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(rowValue(m->Quotas, "D1", "ysj"), 0);
    // D1 now adds nothing, which leaves D2's 5 * 4.
    EXPECT_EQ(b1->cell(C::Amount), QStringLiteral("20"));
    // a cell that is no number: a clear message, the text kept, nothing written back
    BudgetTreeNode* d2 = b1->children[1].get();
    try {
        m->TreeListEdited(d2, C::Qty, QStringLiteral("12a"));
        FAIL() << "no refusal";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("不是数字"))) << e.message().toStdString();
    }
    // The typed text goes into the cell before it is checked, so the refusal leaves tree and
    // dataset apart: "12a" here, 5 in the row.
    EXPECT_EQ(d2->cell(C::Qty), QStringLiteral("12a"));
    EXPECT_EQ(d2->cell(C::State), QStringLiteral("dsBrowse"));
    EXPECT_DOUBLE_EQ(rowValue(m->Quotas, "D2", "ysl"), 5);
}

TEST(BudgetTree, AnAuditedRowIsRefusedOnWriteBack) {
    TreeFixture f;
    // The refusal is set up by two things together: the row is audited, and the user logged in
    // below lacks CanReAudit.
    f.bill("B1", "Q1", 10, 5, true);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    auto rights = BoqFixture::allRights();
    rights.CanReAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), rights);
    auto m = f.openTree();
    BudgetTreeNode* b1 = m->Tree->Top[0].get();
    // The exception comes from the write-back, after the cell has been set; the dataset row
    // therefore still has its 10.
    EXPECT_ANY_THROW(m->TreeListEdited(b1, C::Qty, QStringLiteral("7")));
    EXPECT_EQ(b1->cell(C::Qty), QStringLiteral("7"));  // the tree keeps the typed value
    EXPECT_DOUBLE_EQ(rowValue(m->Bills, "B1", "ysl"), 10);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("错误：数据已经审核,不允许修改!")));
}

TEST(BudgetTree, AddedBillItemsReachTheDataSetAsNew) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    auto m = f.openTree();
    m->TreeFocus = m->Tree->Top[0].get();
    // The hook reads billPick when it is called, so setting it after the window has opened is
    // early enough.
    f.billPick = std::vector<QStringList>{{QStringLiteral("010101001"), QStringLiteral("平整场地"), QStringLiteral("m2")},
                                          {QStringLiteral("010101002"), QStringLiteral("挖土方"), QStringLiteral("m3")}};
    m->NqdClick();
    BudgetTreeModel& t = *m->Tree;
    ASSERT_EQ(t.Top.size(), 3u);
    // each further one before the one inserted before it
    EXPECT_EQ(t.Top[0]->cell(C::BillCode), QStringLiteral("010101002"));
    EXPECT_EQ(t.Top[1]->cell(C::BillCode), QStringLiteral("010101001"));
    EXPECT_EQ(t.Top[1]->cell(C::Label), QStringLiteral("项z"));
    EXPECT_EQ(t.Top[1]->cell(C::State), QStringLiteral("dsInsert"));
    EXPECT_EQ(t.Top[1]->cell(C::Qty), QStringLiteral("1"));
    // the rows are there, named "新增" with generated codes, until an edit writes the node back
    ASSERT_TRUE(m->Bills.locate(QStringLiteral("MachID"), t.Top[1]->cell(C::ID)));
    EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("新增"));
    EXPECT_TRUE(m->Bills.fieldByName(QStringLiteral("SubProjID")).asString().contains(QStringLiteral("-qd-")));
    // The write-back replaces the generated code and placeholder name with those of the pick, and
    // leaves the dataset on this row, which the next two checks read.
    m->TreeListEdited(t.Top[1].get(), C::Qty, QStringLiteral("2"));
    EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("平整场地"));
    EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("010101001"));
    m->BtnApplyClick();
    // The one row still named that way is the second pick, whose node was never edited and so was
    // saved with its placeholder.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base130 where ProjID='01001G001P' and SubProjName='新增'")), 1);
}

// "增加定额" by the focused node.
TEST(BudgetTree, AddedQuotaLinesArePlacedByTheFocusedNode) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    f.material("M1", "Q1", "A1", "C1", 60, 2);
    // After code, name and unit come the unit price and its four parts: 300 = 50 + 200 + 30 + 20.
    // The checks below find the first two parts in cells 22 and 15.
    const QStringList quota = {QStringLiteral("A9-9"), QStringLiteral("砌块"), QStringLiteral("10m3"), QStringLiteral("300"),
                               QStringLiteral("50"),   QStringLiteral("200"),  QStringLiteral("30"),   QStringLiteral("20")};
    const std::vector<QStringList> mats = {
        {QStringLiteral("C8"), QStringLiteral("砂"), QString(), QStringLiteral("m3"), QStringLiteral("1.2"), QStringLiteral("60")}};
    // A focused bill item takes the new line as its last child; a focused quota line or material
    // leads to the same bill item, with the new line behind D1. Without a focus it goes to the top
    // level.
    struct Case {
        const char* focus;        // label, or empty for none
        const char* parentLabel;  // the new node's parent, empty: top level
        int index;                // its place among its siblings
    } cases[] = {{"项1", "项1", 1}, {"定1", "项1", 1}, {"材1", "项1", 1}, {"", "", 1}};
    for (const Case& c : cases) {
        // Each case gets its own database and window, so the lookup of the new line by its label
        // cannot find one added by an earlier case.
        TreeFixture g;
        g.bill("B1", "Q1", 10, 5);
        g.quota("D1", "B1", "Q1", "A1", 20, 3);
        g.material("M1", "Q1", "A1", "C1", 60, 2);
        auto m = g.openTree();
        m->TreeFocus = *c.focus ? nodeByLabel(*m->Tree, QString::fromUtf8(c.focus)) : nullptr;
        m->Hooks.pickQuota = [&] { return std::make_optional(std::make_pair(quota, mats)); };
        m->NdeClick();
        BudgetTreeNode* added = nodeByLabel(*m->Tree, QStringLiteral("定z"));
        ASSERT_NE(added, nullptr) << c.focus;
        EXPECT_EQ(added->parent ? added->parent->cell(C::Label) : QString(), QString::fromUtf8(c.parentLabel)) << c.focus;
        // A negative index is read as 1, the value the table gives for the case without a focus.
        EXPECT_EQ(added->indexInParent() < 0 ? 1 : added->indexInParent(), c.index) << c.focus;
        EXPECT_EQ(added->cell(C::Price), QStringLiteral("300"));
        EXPECT_EQ(added->cell(22), QStringLiteral("50"));
        EXPECT_EQ(added->cell(15), QStringLiteral("200"));
        ASSERT_EQ(added->children.size(), 1u);
        EXPECT_EQ(added->children[0]->cell(C::Label), QStringLiteral("材1"));
        EXPECT_EQ(added->children[0]->cell(C::Factor), QStringLiteral("1.2"));
        EXPECT_EQ(added->children[0]->cell(C::State), QString());  // unflagged until edited
    }
    // a top-level quota line focused: the new one goes before it
    TreeFixture h;
    // The empty parent and the absence of bill items make this line a top node, the one placement
    // the table above does not cover.
    h.quota("D1", "", "Q1", "A1", 20, 3);
    auto m = h.openTree();
    m->TreeFocus = m->Tree->Top[0].get();
    m->Hooks.pickQuota = [&] { return std::make_optional(std::make_pair(quota, mats)); };
    m->NdeClick();
    ASSERT_EQ(m->Tree->Top.size(), 2u);
    EXPECT_EQ(m->Tree->Top[0]->cell(C::Label), QStringLiteral("定z"));
    // editing its material appends the row under the new quota line
    BudgetTreeNode* mat = m->Tree->Top[0]->children[0].get();
    // The material has had no dataset row so far; this first edit creates it, with ParentID taken
    // from the new quota node's ID and the amount 2 * 60 = 120.
    m->TreeListEdited(mat, C::Qty, QStringLiteral("2"));
    ASSERT_TRUE(m->Materials.locate(QStringLiteral("MachID"), mat->cell(C::ID)));
    EXPECT_EQ(m->Materials.fieldByName(QStringLiteral("ParentID")).asString(), m->Tree->Top[0]->cell(C::ID));
    EXPECT_DOUBLE_EQ(m->Materials.fieldByName(QStringLiteral("yse")).asFloat(), 120);
}

// Removing a bill item takes its whole branch out of the tree, but applying afterwards deletes
// none of the three rows from the tables.
TEST(BudgetTree, RemovingAnItemLeavesTheRowsOnTheServer) {
    TreeFixture f;
    f.bill("B1", "Q1", 10, 5);
    f.quota("D1", "B1", "Q1", "A1", 20, 3);
    f.material("M1", "Q1", "A1", "C1", 60, 2);
    auto m = f.openTree();
    m->TreeFocus = m->Tree->Top[0].get();
    m->NDelClick();
    EXPECT_TRUE(m->Tree->Top.empty());
    m->NDelClick();  // nothing focused: nothing happens
    m->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base130 where MachID='B1'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base131 where MachID='D1'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base133 where MachID='M1'")), 1);
}

// Three decimals are the default and the second argument sets another limit. Rounding comes first,
// so 1.23456 gives 1.235, and -0.0001 becomes a plain 0 without a minus sign.
TEST(BudgetTree, NumbersAreWrittenWithoutTrailingZeros) {
    EXPECT_EQ(FormatTreeNumber(30), QStringLiteral("30"));
    EXPECT_EQ(FormatTreeNumber(1.23456), QStringLiteral("1.235"));
    EXPECT_EQ(FormatTreeNumber(0.5, 5), QStringLiteral("0.5"));
    EXPECT_EQ(FormatTreeNumber(-0.0001), QStringLiteral("0"));
}
