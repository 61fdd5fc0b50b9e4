// The counterparty window on the demo database: directory and picker modes, the project list and
// the whole directory, the category tree, the project list moves, copy and the checks before a row
// is posted, the pick that audits, the cached list, and user text in every box.

#include "admin_support.h"
#include "veltrane/framework/picks/cgcomname.h"

#include "veltrane/core/helpers/settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;
using veltrane::framework::TfrmCGComName;

namespace {

// Every test opens the window with this pair. The caption is also the expected RightsObjectName in
// the first test, so changing it changes a checked value and not just a title.
const QString kCls = QStringLiteral("TfrmCGComName");
const QString kCaption = QStringLiteral("往来单位信息");

// Reads the CGComID text of every shown row and sorts the copy, so comparisons do not depend on
// grid order. Expected lists must therefore be written in ascending order. Duplicates are kept: a
// row that a query returns twice makes the comparison fail.
QStringList ids(dataset::ClientDataSet& ds) {
    QStringList out;
    for (int r = 0; r < ds.rowsShown(); ++r) out << ds.textAt(r, ds.fieldByName(QStringLiteral("CGComID")).index());
    out.sort();
    return out;
}

TEST(CGComName, DirectoryModeShowsTheProjectsOwnCounterpartiesWithoutPickButton) {
    AdminFixture f;
    // The third argument sets the mode. With "99" btnOK is hidden, while with "0" the pick test
    // further down requires it to be visible.
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("99"));
    EXPECT_FALSE(w.Controls.visible(QStringLiteral("btnOK")));
    EXPECT_EQ(w.RightsObjectName, kCaption);
    EXPECT_EQ(ids(w.CdsMaster), (QStringList{QStringLiteral("CG001"), QStringLiteral("CG002"), QStringLiteral("CG009")}));
    // a double click picks nothing in directory mode
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 0);
    // the packet is not cached by the opening query, the current id follows the row
    w.CdsMaster.last();
    // This relies on CG009 being the last row in the dataset's own order, which ids() does not
    // show because it sorts.
    EXPECT_EQ(f.session.Record().CGComID, QStringLiteral("CG009"));
}

TEST(CGComName, ViewsAndCategoryTree) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    f.click(QStringLiteral("btnQryEx"));
    // the project list: own rows and those on base004R
    EXPECT_EQ(ids(w.CdsMaster), (QStringList{QStringLiteral("CG001"), QStringLiteral("CG002"), QStringLiteral("CG004"),
                                             QStringLiteral("CG005"), QStringLiteral("CG009")}));
    EXPECT_FALSE(f.session.Record().CGComData.isEmpty());
    // the whole directory keeps the companies the user may see (company 02's CG010 stays out)
    w.SetViewIndex(1);
    // The index is set first and the click handler called after it, so the handler runs with the
    // new view in place.
    w.RGDWkClick();
    // The demo directory runs from CG001 to CG010; without CG010 nine rows remain. The project
    // list holds five of them, and the tree cases below reach the other four: CG003, CG006, CG007
    // and CG008.
    EXPECT_EQ(w.CdsMaster.recordCount(), 9);
    EXPECT_TRUE(w.QueryCondition().contains(f.session.Record().GetComFilter()));
    // the tree: one category
    struct Case {
        const char* node;
        QStringList ids;
    };
    const Case cases[] = {
        {"劳务单位", {QStringLiteral("CG004")}}, {"银行", {QStringLiteral("CG008")}},     {"材料租赁商", {QStringLiteral("CG003")}},
        {"合作分包", {QStringLiteral("CG006")}}, {"政府机构", {QStringLiteral("CG007")}}, {"其它", {QStringLiteral("CG009")}},
    };
    for (const Case& c : cases) {
        // A node that is not found ends the test here, because the next check would otherwise
        // compare the previous category's rows.
        ASSERT_TRUE(f.treeWindow()->ClickNode(QString::fromUtf8(c.node))) << c.node;
        // The exact list shows that each node replaces the category before it. If conditions piled
        // up, the second node would already leave no rows.
        EXPECT_EQ(ids(w.CdsMaster), c.ids) << c.node;
    }
    ASSERT_TRUE(f.treeWindow()->ClickNode(QStringLiteral("全部")));
    EXPECT_EQ(w.CdsMaster.recordCount(), 9);
}

TEST(CGComName, ProjectListMovesInAndOut) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    w.SetViewIndex(1);
    w.RGDWkClick();
    // CG003 is in the directory but not on the project list, so it can be moved in. locate makes
    // it the current row, which is the one btnMove acts on.
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
    f.click(QStringLiteral("btnMove"));
    // The orgid in the condition proves that the link was written for this project. The count
    // after the move out leaves orgid off, so a link left under any other organisation would fail
    // it.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base004R where cgcomid='CG003' and orgid='01001G'")), 1);
    w.SetViewIndex(0);
    w.RGDWkClick();
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG003")));
    // The same button works the other way in view 0: it takes the current row off the project
    // list.
    f.click(QStringLiteral("btnMove"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base004R where cgcomid='CG003'")), 0);
    EXPECT_FALSE(ids(w.CdsMaster).contains(QStringLiteral("CG003")));
    // still in the directory
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base004 where cgcomid='CG003'")), 1);
}

TEST(CGComName, NewRowIsNumberedAndChecked) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("99"));
    // The answer is queued before the click because BtnInsert asks whether to copy the current
    // row, and the box needs its reply ready.
    f.boxes.answers = {core::IDNO};  // no copy
    f.click(QStringLiteral("BtnInsert"));
    ASSERT_EQ(w.CdsMaster.state(), dataset::DataSetState::Insert);
    w.CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("蓉城钢材贸易公司"));
    w.CdsMaster.post();
    // The id was left blank, so posting fills it. Numbering from the rows this user can see, which
    // end at CG009, would give CG010, an id company 02 already holds; the expected CG011 comes
    // after it.
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("CGComID")).asString(), QStringLiteral("CG011"));
    // One pinyin initial for each of the eight characters of the name: Rong Cheng Gang Cai Mao Yi
    // Gong Si gives RCGCMYGS.
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("EasyID")).asString(), QStringLiteral("RCGCMYGS"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("01"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("01001G"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base004 where cgcomid='CG011' and CGComName='蓉城钢材贸易公司'")), 1);
}

TEST(CGComName, ChecksBeforePosting) {
    struct Case {
        const char* what;
        QString id, name;
        QString message;
    };
    // Each case breaks one rule only: the missing name has an unused id, the duplicate id a new
    // name, and the duplicate name an unused id. The message therefore tells which check stopped
    // the post.
    const Case cases[] = {
        {"missing name", QStringLiteral("X1"), QString(), QStringLiteral("系统提示：[单位名称] 不能为空，请检查并且输入！")},
        {"duplicate id", QStringLiteral("CG002"), QStringLiteral("新单位"),
         QStringLiteral("系统提示:当前的往来单位编号重复!请重新设定编号!")},
        {"duplicate name", QStringLiteral("X2"), QStringLiteral("华北建材贸易有限公司"),
         QStringLiteral("系统提示:当前往来单位已存在!可以从公共库中移入项目库!")},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, since a refused row stays open in Insert state and would
        // carry over into the next one.
        AdminFixture f;
        TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("99"));
        f.boxes.answers = {core::IDNO};
        f.click(QStringLiteral("BtnInsert"));
        w.CdsMaster.fieldByName(QStringLiteral("CGComID")).setAsString(c.id);
        // For the missing name the field is never touched, so the check meets a name that was not
        // entered at all.
        if (!c.name.isEmpty()) w.CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(c.name);
        // The post goes through the window's Run because a refusal is expected here, and its text
        // is read back with lastText.
        f.window->Run([&] { w.CdsMaster.post(); });
        EXPECT_EQ(f.lastText(), c.message) << c.what;
        // A refused row stays in Insert, so the user can correct it without typing it again.
        EXPECT_EQ(w.CdsMaster.state(), dataset::DataSetState::Insert) << c.what;
    }
}

TEST(CGComName, ACopyKeepingItsNameIsRefused) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("99"));
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG002")));
    f.boxes.answers = {core::IDYES};  // copy the current row
    f.click(QStringLiteral("BtnInsert"));
    ASSERT_EQ(w.CdsMaster.state(), dataset::DataSetState::Insert);
    // The copy takes over details such as the bank but not the id or the audit mark: the new row
    // needs its own number and has not been audited itself.
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("CGComID")).asString(), QString());
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("BankName")).asString(), QStringLiteral("建设银行丰台支行"));
    EXPECT_FALSE(w.CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    f.window->Run([&] { w.CdsMaster.post(); });
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示:当前往来单位已存在!可以从公共库中移入项目库!"));
    // a new name passes
    w.CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("华北建材贸易二公司"));
    // The same open row is posted again with only its name changed, which shows that the name was
    // the sole obstacle.
    f.window->Run([&] { w.CdsMaster.post(); });
    EXPECT_EQ(w.CdsMaster.state(), dataset::DataSetState::Browse);
}

TEST(CGComName, PickAuditsAnUnauditedCounterpartyAndDropsTheCache) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    ASSERT_TRUE(w.Controls.visible(QStringLiteral("btnOK")));
    // CG008 is not on the project list, so the whole directory has to be shown before it can be
    // located.
    w.SetViewIndex(1);
    w.RGDWkClick();
    // The cache must be filled at this point, or finding it empty after the pick would prove
    // nothing.
    ASSERT_FALSE(f.session.Record().CGComData.isEmpty());
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("CGComID"), QStringLiteral("CG008")));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 1);
    // The query selects the IsAudi value itself, so the 1 is the audit mark and not a number of
    // rows.
    EXPECT_EQ(f.server.count(QStringLiteral("select IsAudi from base004 where cgcomid='CG008'")), 1);
    EXPECT_TRUE(f.session.Record().CGComData.isEmpty());
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("CGComID")).asString(), QStringLiteral("CG008"));
}

TEST(CGComName, CachedListOpensWithoutAServerCall) {
    AdminFixture f;
    {
        TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
        f.click(QStringLiteral("btnQryEx"));
        EXPECT_EQ(w.CdsMaster.recordCount(), 5);
        // The window is closed but the fixture and its session live on, and the session record is
        // where the cached list is kept. The block ends here so that w cannot be used after the
        // close.
        f.closeWindow();
    }
    // Taken after the first window has done all its reading, so any difference comes from the
    // second opening alone.
    const int reads = f.server.reads;
    TfrmCGComName& again = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    EXPECT_EQ(f.server.reads, reads);
    EXPECT_EQ(again.CdsMaster.recordCount(), 5);
}

TEST(CGComName, UserTextArrivesAsOneValueAndTheRowLimitIsANumber) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    w.Controls.setText(QStringLiteral("EasyID"), QStringLiteral("x' or '1'='1"));
    w.Controls.setText(QStringLiteral("edt3"), QStringLiteral("O'Brien"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
    // The typed quote is doubled inside the literal, and percent signs around it make the search
    // match anywhere in the text.
    EXPECT_TRUE(w.CdsMaster.commandText().contains(QStringLiteral("'%O''Brien%'")));
    // a quote in a new name and id is stored as typed
    w.Controls.setText(QStringLiteral("EasyID"), QString());
    w.Controls.setText(QStringLiteral("edt3"), QString());
    f.boxes.answers = {core::IDNO};
    f.click(QStringLiteral("BtnInsert"));
    w.CdsMaster.fieldByName(QStringLiteral("CGComID")).setAsString(QStringLiteral("Q'1"));
    w.CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("O'Brien & Sons"));
    // No post comes before this click, so BtnApply has to post the open row as well as send it to
    // the server.
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.server.value(QStringLiteral("select CGComName from base004 where cgcomid='Q''1'")).toString(),
              QStringLiteral("O'Brien & Sons"));
    // text in the row limit
    w.Controls.setText(QStringLiteral("edtts"), QStringLiteral("50;drop"));
    // Earlier steps of this test may have shown boxes already, so the check is for exactly one
    // more rather than for a total.
    const int boxes = static_cast<int>(f.boxes.shown.size());
    f.click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(static_cast<int>(f.boxes.shown.size()), boxes + 1);
    EXPECT_EQ(f.lastText(), QStringLiteral("显示条数必须是数字！"));
}

TEST(CGComName, SearchTypedIsTheSearchBoxsListInTheNextWindow) {
    AdminFixture f;
    TfrmCGComName& w = f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    auto* search = qobject_cast<QComboBox*>(f.window->Widget(QStringLiteral("EasyID")));
    auto* query = qobject_cast<QAbstractButton*>(f.window->Widget(QStringLiteral("btnQryEx")));
    auto* grid = qobject_cast<QTableView*>(f.window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(search->count(), 0);  // nothing searched yet
    QTest::mouseClick(search->lineEdit(), Qt::LeftButton);
    // The spaces and lower case are deliberate: the search must still find CG004, and the list
    // must hold the text trimmed but in the case it was typed.
    QTest::keyClicks(search->lineEdit(), QStringLiteral(" cg004 "));
    QTest::mouseClick(query, Qt::LeftButton);
    QApplication::processEvents();
    // the project list's one match (on the list through base004R), and the text joins the list
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(ids(w.CdsMaster), QStringList{QStringLiteral("CG004")});
    ASSERT_EQ(search->count(), 1);
    EXPECT_EQ(search->itemText(0), QStringLiteral("cg004"));
    QTest::mouseClick(query, Qt::LeftButton);  // the same search again is not added twice
    EXPECT_EQ(search->count(), 1);
    f.closeWindow();
    // kept in Client.ini under the window's name, read afresh by the next window
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("frmCGComName"), QStringLiteral("EasyID"), false),
              QStringList{QStringLiteral("cg004")});
    f.open<TfrmCGComName>(kCls, kCaption, QStringLiteral("0"));
    // The pointer is looked up again because the old one belonged to the window that was closed.
    search = qobject_cast<QComboBox*>(f.window->Widget(QStringLiteral("EasyID")));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->count(), 1);
    EXPECT_EQ(search->itemText(0), QStringLiteral("cg004"));
    // The kept searches fill only the drop-down list. The box itself starts empty, so an old
    // search does not narrow the new window's first query.
    EXPECT_EQ(search->currentText(), QString());
}

}  // namespace
