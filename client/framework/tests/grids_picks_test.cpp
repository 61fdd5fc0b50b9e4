// The pick dialogs, headless: the SQL texts and service calls each pick sends, the tree it shows,
// and when OK closes it; the project selection window and the date picker.

#include "grids_support.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

using dataset::ClientDataSet;
using dataset::DataType;

// A packet from rows of texts (every field a text of width 100; "imgindex" and the numbers as given).
QByteArray rowsPacket(const QStringList& fields, const std::vector<QStringList>& rows, const QStringList& intFields = {}) {
    ClientDataSet ds;
    std::vector<dataset::FieldDef> defs;
    // Fields named in intFields become integers, which matters where the dialogs sort or choose by
    // number, such as imgindex.
    for (const QString& f : fields)
        defs.push_back(intFields.contains(f) ? dataset::FieldDef{f, DataType::Integer} : dataset::FieldDef{f, DataType::WideString, 100});
    ds.setFieldDefs(defs);
    ds.createDataSet();
    for (const QStringList& r : rows) {
        ds.append();
        // A row may be shorter than the field list; its remaining fields stay null. An empty text
        // is skipped too and so also means null, not an empty string.
        for (int i = 0; i < fields.size() && i < r.size(); ++i)
            if (!r[i].isEmpty()) ds.fieldByName(fields[i]).setAsString(r[i]);
        ds.post();
    }
    // Appended rows count as changes. Merging the log turns them into unchanged data, as a query's
    // result would be, before the packet is taken.
    ds.mergeChangeLog();
    return ds.data();
}

// The pick data of the tests' picks: the texts and calls it got, the packets the test gave.
class FakePickData : public PickData {
public:
    // Stands in for the server: each request is written down as text and answered with what the
    // test prepared. SQL is answered by the function `answer`, looking at the statement; the
    // material calls all return the one packet in `materials`.
    QStringList sql;
    QStringList calls;
    std::function<QByteArray(const QString&)> answer;
    QByteArray materials;
    int total = 0;

    void OpenDataSetSql(ClientDataSet& ds, const QString& s) override {
        sql << s;
        // The statement is left in the dataset as its command text before the rows arrive. With no
        // answer set, the dataset gets an empty packet.
        ds.setCommandText(s);
        ds.setData(answer ? answer(s) : QByteArray());
    }
    QByteArray GetCtlMaterial(const QString& c, const QString& p, const QString& we, const QString& w) override {
        // The call is kept as one text, name and arguments parted by "|", so a test can compare it
        // whole. The four-argument arg() fills all places in one pass, so percent signs in a
        // condition such as '%钢%' are not taken for places.
        calls << QStringLiteral("GetCtlMaterial|%1|%2|%3|%4").arg(c, p, we, w);
        return materials;
    }
    QByteArray GetCtlMaterialEx(const QString& c, const QString& p, const QString& we, const QString& w) override {
        calls << QStringLiteral("GetCtlMaterialEx|%1|%2|%3|%4").arg(c, p, we, w);
        return materials;
    }
    QByteArray GetMaterialPlan(const QString& c, const QString& p, const QString& v, const QString& f, int t) override {
        calls << QStringLiteral("GetMaterialPlan|%1|%2|%3|%4|%5").arg(c, p, v, f).arg(t);
        return materials;
    }
    QByteArray GetMaterialPlanPage(const QString& c, const QString& p, const QString& v, const QString& f, int t, int page, int size,
                                   int* count) override {
        // The chained arg() calls each fill the lowest place still open, so their order must be
        // type, page, size. The count handed back is `total`, independent of the number of rows in
        // the packet.
        calls << QStringLiteral("GetMaterialPlanPage|%1|%2|%3|%4|%5|%6|%7").arg(c, p, v, f).arg(t).arg(page).arg(size);
        *count = total;
        return materials;
    }
    std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) override {
        // Returns one packet per request in the order asked, since the caller can match them by
        // position only. The provider name is not used; the answer depends on the statement.
        std::vector<QByteArray> out;
        for (const auto& [provider, s] : items) {
            sql << s;
            out.push_back(answer ? answer(s) : QByteArray());
        }
        return out;
    }
    dataset::RemoteServer* PickDataServer() override { return nullptr; }
};

class PicksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Client.ini goes into the temporary directory, so widths and search history do not pass
        // from one test to the next. The path needs its closing slash.
        core::SetAppPath(dir_.path() + u'/');
        // The expected texts below derive from these values: company 01, project 01001G001P and,
        // as its leading part, the group 01001G; 88 turns up as the project level in the query.
        session.Update([&](core::TGVar& v) {
            v.UserComID = QStringLiteral("01");
            v.ComID = QStringLiteral("01");
            v.ProjID = QStringLiteral("01001G001P");
            v.UserProjLevel = 88;
            v.IsAZ = false;
        });
        context_.SetSession(&session);
        context_.SetPickData(&server_);
        // Two categories with three materials, five rows in all. A category's MaterialID is its
        // own name, and the materials point to it by ParentID, which is what builds the tree.
        server_.materials = rowsPacket({"MaterialID", "ParentID", "sName", "TheTYpe", "kzl"},
                                       {{"甲控材料", "", "甲控材料"},
                                        {"0101001", "甲控材料", "螺纹钢", "Φ12", "520"},
                                        {"0101002", "甲控材料", "螺纹钢", "Φ25", "380"},
                                        {"辅材", "", "辅材"},
                                        {"0301001", "辅材", "铁钉", "50mm", "800"}});
    }
    // The application path belongs to the process, not to the fixture, and would otherwise go on
    // naming a directory that is about to be removed.
    void TearDown() override { core::SetAppPath(QString()); }

    // Runs `during` while the dialog shows; returns the dialog's result.
    template <class Dlg>
    int showWith(Dlg& dlg, std::function<void(Dlg&)> during) {
        // ShowModal does not return until the dialog closes, so the action is queued first and
        // runs from the dialog's own event loop.
        QTimer::singleShot(0, &dlg, [&] {
            during(dlg);
            // If the action left the dialog open, for instance because an ASSERT ended it early,
            // it is cancelled here; otherwise the test would wait forever.
            if (dlg.isVisible()) dlg.CancelBtn->click();
        });
        return dlg.ShowModal();
    }
    static QTreeWidgetItem* itemWithText(PickTree* tree, const QString& text) {
        // Searches the first column at every depth. With equal names the first match wins: of the
        // two materials called "螺纹钢" it gives 0101001.
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

    QTemporaryDir dir_;
    FakePickData server_;
    core::SessionStore session;  // the picks' session, of the test's own
    ModuleContext context_;
    // Records the message boxes and answers them from a list, so no box waits for a user.
    core::RecordingMessageBoxes boxes_;
};

TEST_F(PicksTest, ProjectPickQueriesAndClosesOnAProjectOnly) {
    server_.answer = [](const QString&) {
        // sID and lParentID build the tree of company, project and single project. The row with
        // imgindex 4 is the one OK accepts; the company row with 0 is refused.
        return rowsPacket({"sID", "lParentID", "imgindex", "ProjID", "ProjName", "ComID", "ComName"},
                          {{"01", "", "0", "", "示范建设集团", "01", "示范建设集团"},
                           {"01001G", "01", "1", "01001G", "示范大厦工程", "01", "示范建设集团"},
                           {"01001G001P", "01001G", "4", "01001G001P", "主楼", "01", "示范建设集团"},
                           {"01002G", "01", "1", "01002G", "滨河花园", "01", "示范建设集团"}},
                          {"imgindex"});
    };
    TfrmPickProj pick(context_);
    EXPECT_EQ(pick.windowTitle(), QStringLiteral("项目挑选"));
    pick.FilterField->setText(QStringLiteral("x'y"));
    bool stayedOpen = false;
    const int r = showWith<TfrmPickProj>(pick, [&](TfrmPickProj& p) {
        // the first branch is open down to its leaf
        ASSERT_NE(p.DBGrid1->currentItem(), nullptr);
        EXPECT_EQ(p.DBGrid1->currentItem()->text(0), QStringLiteral("主楼"));
        // OK on the company row keeps the dialog open
        p.DBGrid1->setCurrentItem(itemWithText(p.DBGrid1, QStringLiteral("示范建设集团")));
        p.OKBtn->click();
        stayedOpen = p.isVisible();
        p.DBGrid1->setCurrentItem(itemWithText(p.DBGrid1, QStringLiteral("主楼")));
        p.OKBtn->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(r, kPickOk);
    ASSERT_FALSE(server_.sql.isEmpty());
    // The quote in x'y is doubled to stay inside its SQL text. The group 01001G is cut from the
    // session's project 01001G001P, '88' is the project level and the '1' after it the ticked
    // current-project box.
    EXPECT_EQ(server_.sql.first(), QStringLiteral(" Exec GetQryData '01','01001G','x''y','','','88','1','','','','','','',97"));
    EXPECT_EQ(pick.PickedProjID, QStringLiteral("01001G001P"));
    // The name is put together from the parent row and the picked row, joined by a hyphen, while
    // the ID is that of the picked row alone.
    EXPECT_EQ(pick.PickedProjName(), QStringLiteral("示范大厦工程-主楼"));
    // every keystroke queries again, with the current-project box as it is
    pick.chkCur->setChecked(false);
    // Shown without ShowModal this time, so the test keeps control and can read the statements
    // right after changing the text.
    pick.show();
    server_.sql.clear();
    pick.EdtID->setEditText(QStringLiteral("滨"));
    ASSERT_FALSE(server_.sql.isEmpty());
    EXPECT_TRUE(server_.sql.last().contains(QStringLiteral("'滨','88','0'")));
    pick.CancelBtn->click();
    // the search history is kept in Client.ini
    EXPECT_TRUE(core::ClientSettings().comboHistory(pick.objectName(), QStringLiteral("EdtID"), false).contains(QStringLiteral("滨")));
}

TEST_F(PicksTest, ContractPickGroupsByTypeAndClearsWithNo) {
    const QString sql = PickContractSql(QStringLiteral(" ComID = '01' "), QStringLiteral("分包合同"), QStringLiteral("宏'达"));
    // The first half of the statement makes the group rows: each type serves as its own
    // ContractID, and the contracts hang below it. The name column holds a filler that must not
    // reach the screen.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("select distinct 'xxxxxxx' as ContractName,ContractType,ContractType as ContractID,")));
    EXPECT_TRUE(sql.contains(QStringLiteral("from Doc001    where  ComID = '01'  and ContractType='分包合同' union all (")));
    EXPECT_TRUE(
        sql.contains(QStringLiteral(" and  (ProjName like '%宏''达%' or ContractName like '%宏''达%' or CGComName like "
                                    "'%宏''达%' or ContractNO like '%宏''达%' ))")));
    server_.answer = [](const QString&) {
        return rowsPacket({"ContractID", "lParentID", "imgindex", "ContractType", "ContractName", "ContractNO"},
                          {{"分包合同", "", "0", "分包合同", "xxxxxxx", "分包合同"},
                           {"HT1", "分包合同", "4", "分包合同", "主体劳务分包", "HT-1"},
                           {"材料采购合同", "", "0", "材料采购合同", "xxxxxxx", "材料采购合同"}},
                          {"imgindex"});
    };
    TfrmPickContract pick(context_);
    int r = showWith<TfrmPickContract>(pick, [&](TfrmPickContract& p) {
        // The chosen group has no contracts below it, so it is a leaf in the tree. That it still
        // may not close the dialog shows that the row's kind decides, not whether it has children.
        QTreeWidgetItem* group = itemWithText(p.DBGrid1, QStringLiteral("材料采购合同"));
        ASSERT_NE(group, nullptr);
        // a type's row shows the type, not the query's filler in the contract's columns
        QStringList shown;
        for (int c = 0; c < p.DBGrid1->columnCount(); ++c) shown << group->text(c);
        EXPECT_EQ(shown, (QStringList{QStringLiteral("材料采购合同"), QString(), QStringLiteral("材料采购合同"), QString()}));
        p.DBGrid1->setCurrentItem(group);
        // Emitting the signal runs the connected handler without needing a mouse position or a
        // laid-out tree.
        emit p.DBGrid1->itemDoubleClicked(group, 0);
        EXPECT_TRUE(p.isVisible());  // a group row does not close it
        // The contract's name is in column 1, so itemWithText, which looks in column 0, would not
        // find it.
        QTreeWidgetItem* contract = p.DBGrid1->findItems(QStringLiteral("主体劳务分包"), Qt::MatchExactly | Qt::MatchRecursive, 1).first();
        p.DBGrid1->setCurrentItem(contract);
        emit p.DBGrid1->itemDoubleClicked(contract, 0);
    });
    EXPECT_EQ(r, kPickOk);
    // After the dialog has closed, its dataset still stands on the picked record; this is where a
    // caller reads the contract from.
    EXPECT_EQ(pick.CDSMaster().fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT1"));
    r = showWith<TfrmPickContract>(pick, [](TfrmPickContract& p) { p.Button1->click(); });
    // Clearing has a result of its own, neither OK nor cancel, so the caller can tell "empty the
    // field" from "leave it as it is".
    EXPECT_EQ(r, kPickCleared);
}

TEST_F(PicksTest, ControlMaterialPickTicksNodesAndSendsBothConditions) {
    TFrmPickCtlMaterial pick(context_);
    pick.FilterField->setText(QStringLiteral("甲控材料"));
    // The text is appended to the condition as it stands, so it has to bring its own leading "
    // and".
    pick.ExtraWhere = QStringLiteral(" and CostID='002'");
    std::vector<QString> ticked;
    bool stayedOpen = false;
    const int r = showWith<TFrmPickCtlMaterial>(pick, [&](TFrmPickCtlMaterial& p) {
        QTreeWidgetItem* rebar = itemWithText(p.DBGrid1, QStringLiteral("螺纹钢"));
        ASSERT_NE(rebar, nullptr);
        p.DBGrid1->setCurrentItem(rebar);
        p.OKBtn->click();  // not ticked: stays open
        stayedOpen = p.isVisible();
        QTreeWidgetItem* group = itemWithText(p.DBGrid1, QStringLiteral("甲控材料"));
        // A click on a category carries its tick down to the materials below it, so this one
        // signal ticks three rows.
        emit p.DBGrid1->itemClicked(group, 0);  // ticks the category and both materials
        EXPECT_EQ(core::NodeCheckState(group), 1);
        QTreeWidgetItem* nail = itemWithText(p.DBGrid1, QStringLiteral("铁钉"));
        p.DBGrid1->setCurrentItem(nail);
        // The nail is the only material in its category, so ticking it ticks the category as well;
        // the list of ticked rows below therefore has five entries.
        emit p.DBGrid1->itemDoubleClicked(nail, 0);  // ticks and closes
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(r, kPickOk);
    for (QTreeWidgetItem* it : pick.DBGrid1->tickedItems()) ticked.push_back(it->text(1));
    // Materials come before their category in the list. Column 1 is the MaterialID, which for a
    // category is its name; a caller wanting materials only has to sort the categories out.
    EXPECT_EQ(ticked, (std::vector<QString>{"0101001", "0101002", "甲控材料", "0301001", "辅材"}));
    ASSERT_EQ(server_.calls.size(), 1);
    // Two conditions are sent. Without a search text they are equal, as here; both contain the
    // extra condition and the category taken from FilterField.
    EXPECT_EQ(server_.calls[0],
              QStringLiteral("GetCtlMaterial|01|01001G| where  ComID = '01' and ProjID = '01001G001P'   and CostID='002' and "
                             "iskz=1  and isnull(cllb,'')<>''  and cllb='甲控材料'| where  ComID = '01' and ProjID = "
                             "'01001G001P'   and CostID='002' and iskz=1  and isnull(cllb,'')<>''  and cllb='甲控材料'"));
    // With a search text the two differ: whereEx leaves it out, where adds it as a match on
    // number, short number, name or type.
    const CtlMaterialWhere w = PickCtlMaterialWhere(QStringLiteral(" ComID = '01' "), QString(), 1, QString(), QStringLiteral("钢"));
    EXPECT_EQ(w.whereEx, QStringLiteral(" where  ComID = '01' "));
    EXPECT_EQ(w.where, QStringLiteral(" where  ComID = '01'  and  (MaterialID like '%钢%' or EasyID like '%钢%' or sName like "
                                      "'%钢%' or TheType like '%钢%' )"));
    // The query mode chooses the service call: the default led to GetCtlMaterial above, mode 1
    // leads to GetCtlMaterialEx.
    pick.QueryMode = 1;
    pick.QueryCtlMaterials();
    EXPECT_TRUE(server_.calls.last().startsWith(QStringLiteral("GetCtlMaterialEx|")));
}

// A pick works with the session of its context: the company and group it queries, the contract it
// leaves for its caller; the session of the test's other context stays as it was.
TEST_F(PicksTest, PicksReadAndLeaveTheSessionOfTheirContext) {
    // A second session beside the fixture's. It is declared before the picks that use it, so it
    // outlives them.
    core::SessionStore sessions;
    // This local name hides the fixture's member, which is why the fixture's session is written
    // this->session further down. Being a reference to the store's record, it also shows what the
    // picks write there.
    core::TGVar& session = sessions.Record();
    session.ComID = QStringLiteral("07");
    session.ProjID = QStringLiteral("07003G002P");
    ModuleContext own = context_;
    own.SetSession(&sessions);
    TFrmPickCtlMaterialKCL stock(own);
    const int mode = stock.QueryMode;
    stock.QueryMode = 1;
    stock.EdtID->setEditText(QString());
    stock.BtnQryClick();
    stock.QueryMode = mode;
    // Company and group come from the second session: 07003G002P gives the group 07003G. Search
    // text and supplier are empty, and the closing 1 is the query mode.
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetMaterialPlan|07|07003G|||1"));
    EXPECT_EQ(stock.GetPickComID(), QStringLiteral("07"));
    EXPECT_EQ(stock.GetPickProjID(), QStringLiteral("07003G002P"));
    TFrmPickCtlMaterial material(own);
    material.QueryCtlMaterials();
    const QString where = QStringLiteral(" where  ComID = '07' and ProjID = '07003G002P'   and iskz=1  and isnull(cllb,'')<>'' ");
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetCtlMaterial|07|07003G|") + where + QLatin1Char('|') + where);

    server_.answer = [](const QString&) {
        return rowsPacket({"ContractID", "lParentID", "imgindex", "ContractType", "ContractName"},
                          {{"分包合同", "", "0", "分包合同", ""}, {"HT7", "分包合同", "4", "分包合同", "幕墙分包"}}, {"imgindex"});
    };
    // Gives the fixture's session a contract of its own, so that a pick writing into the wrong
    // session would be noticed at the end.
    this->session.Update([&](core::TGVar& s) { s.ContractID = QStringLiteral("HT1"); });
    TfrmPickContract pick(own);
    pick.BtnQryClick();
    EXPECT_EQ(server_.sql.last(), PickContractSql(QStringLiteral(" ComID = '07' and ProjID = '07003G002P'  "), QString(), QString()));
    // btnLookClick works on the current record, so HT7 has to be made current first. ASSERT stops
    // the test if the row is missing.
    ASSERT_TRUE(pick.CDSMaster().locate(QStringLiteral("ContractID"), QStringLiteral("HT7")));
    QStringList opened;
    // The opener is set for the class, not for this one pick, and holds a reference to the local
    // list. It is taken away right after the call, before the list goes out of scope.
    TfrmPickContract::SetContractOpener([&](const QString& type) { opened << type; });
    pick.btnLookClick();
    TfrmPickContract::SetContractOpener(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("分包合同")});
    // Looking at a contract leaves its ID in the session of the pick's own context; the other
    // session still holds HT1.
    EXPECT_EQ(session.ContractID, QStringLiteral("HT7"));
    EXPECT_EQ(this->session.Value().ContractID, QStringLiteral("HT1"));
}

TEST_F(PicksTest, StockPickModesFollowTheStockBox) {
    TFrmPickCtlMaterialKCL pick(context_);
    EXPECT_EQ(pick.QueryMode, 3);
    pick.chkKC->setChecked(false);
    // setChecked does not emit clicked(), so the handler that a user's click would start is called
    // by hand.
    pick.chkKCClick();
    EXPECT_EQ(pick.QueryMode, 1);
    pick.chkKC->setChecked(true);
    pick.chkKCClick();
    EXPECT_EQ(pick.QueryMode, 3);
    // The box switches between modes 1 and 3 only. Mode 2, set by the caller together with the
    // supplier, must survive a click on it.
    pick.QueryMode = 2;
    pick.ExtraFilter = QStringLiteral("GYS004");
    pick.chkKC->setChecked(false);
    pick.chkKCClick();
    EXPECT_EQ(pick.QueryMode, 2);
    pick.EdtID->setEditText(QStringLiteral("钢"));
    pick.BtnQryClick();
    // The arguments in order: company, group, search text, supplier, mode.
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetMaterialPlan|01|01001G|钢|GYS004|2"));
}

// The stock pick's columns are titled in words: its last column holds the supplier of the stock.
TEST_F(PicksTest, StockPickColumnsAreTitledInWords) {
    TFrmPickCtlMaterialKCL pick(context_);
    EXPECT_EQ(pick.windowTitle(), QStringLiteral("挑选材料"));
    QStringList titles;
    // Comparing the whole list checks number and order of the columns too, so an added or moved
    // column fails here.
    for (int c = 0; c < pick.DBGrid1->columnCount(); ++c) titles << pick.DBGrid1->headerItem()->text(c);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("材料名称"), QStringLiteral("材料编号"), QStringLiteral("规格型号"),
                                   QStringLiteral("单位"), QStringLiteral("品牌质量"), QStringLiteral("控制量"), QStringLiteral("库存量"),
                                   QStringLiteral("单价"), QStringLiteral("供料单位编号")}));
}

TEST_F(PicksTest, PlanPickPagesAndSwitchesToTheWholeList) {
    TFrmPickCtlMaterialPlan pick(context_);
    // The server reports 42 rows in total but sends the five of the fixture, so the label has to
    // take its two numbers from different sources.
    server_.total = 42;
    pick.EdtPage->setText(QStringLiteral("2"));
    pick.QueryPlanPage(QStringLiteral("0101001"));
    // This pick sends the whole project number, not the group. After the empty filter come type 9,
    // page 2 and the page size of 300.
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetMaterialPlanPage|01|01001G001P|0101001||9|2|300"));
    EXPECT_EQ(pick.lblx->text(), QStringLiteral("共42条数据，当前显示出5条数据"));
    // With IsAZ set, the next query goes to the call without pages: the data level 5 is sent as
    // the filter and the type is 0. That call returns no total, so the label keeps its text.
    session.Update([&](core::TGVar& s) {
        s.IsAZ = true;
        s.UserDataLevel = 5;
    });
    pick.EdtPage->clear();
    pick.QueryPlanPage();
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetMaterialPlan|01|01001G001P||5|0"));
    EXPECT_EQ(pick.lblx->text(), QStringLiteral("共42条数据，当前显示出5条数据"));  // left as it was
    session.Update([&](core::TGVar& s) { s.IsAZ = false; });
    // A new search text gives a different result list, where the old page number would mean
    // nothing.
    pick.EdtID->setEditText(QStringLiteral("x"));
    EXPECT_EQ(pick.EdtPage->text(), QStringLiteral("1"));  // typing resets the page
}

TEST_F(PicksTest, CompletedQuantityPickCodeAndBalanceBox) {
    // A ticked balance box appends a 1 to the query code, so 15 becomes 151. The texts are quoted
    // with inner quotes doubled.
    EXPECT_EQ(PickGCWCLSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("GYS001"), QStringLiteral("T1"),
                           QStringLiteral("a'b"), QStringLiteral("15"), true),
              QStringLiteral("Exec GetGCWCLZJ '01','01001G','GYS001','T1','a''b',151"));
    // The code stands in the statement as a bare number without quotes, so of "85;drop" only 85
    // may get in. With the box off nothing is appended.
    EXPECT_EQ(PickGCWCLSql({}, {}, {}, {}, {}, QStringLiteral("85;drop"), false), QStringLiteral("Exec GetGCWCLZJ '','','','','',85"));
    server_.answer = [](const QString&) {
        // The rows arrive with B02 before A01, so the order seen in the tree must come from
        // sorting. The empty kkje of the second row is null in the packet.
        return rowsPacket(
            {"RecNO", "SubProjID", "sName", "ye", "price", "yjje", "havepay", "kkje"},
            {{"2", "B02", "砌体", "10", "12.5", "1234.5", "0", "20"}, {"1", "A01", "土方", "5", "8", "987654.321", "1500", ""}}, {"RecNO"});
    };
    TFrmPickGCWCL pick(context_);
    // Code, firm, filter and box must be set before the query, as they are read when the statement
    // is built: T1 becomes the fourth argument and the box turns 15 into 151.
    pick.SetQueryCode(QStringLiteral("15"));
    pick.LabourFirmID = QStringLiteral("GYS001");
    pick.SetPickFilter(QStringLiteral("T1"));
    pick.chk1->setChecked(true);
    pick.BtnQryClick();
    EXPECT_EQ(server_.sql.last(), QStringLiteral("Exec GetGCWCLZJ '01','01001G001P','GYS001','T1','',151"));
    // a flat list sorted by the item code
    ASSERT_EQ(pick.DBGrid1->topLevelItemCount(), 2);
    EXPECT_EQ(pick.DBGrid1->topLevelItem(0)->text(1), QStringLiteral("A01"));
    // the columns in the dataset's order, prices and amounts written by their formats
    QStringList headers;
    for (int c = 0; c < pick.DBGrid1->columnCount(); ++c) headers << pick.DBGrid1->headerItem()->text(c);
    // The title "扣款金额" occurs twice, at positions 7 and 9, so the checks below go by position and
    // not by title.
    EXPECT_EQ(headers, (QStringList{"选择/序号", "编号", "分部分项", "计量单位", "类型", "单价", "暂结量", "扣款金额", "暂结金额",
                                    "扣款金额", "控制量", "余额"}));
    const QTreeWidgetItem* first = pick.DBGrid1->topLevelItem(0);
    EXPECT_EQ(first->text(5), QStringLiteral("8.00"));
    // Amounts get thousands separators and two decimals: 987654.321 becomes 987,654.32. The
    // balance in column 11 has no such format and stays "5".
    EXPECT_EQ(first->text(7), QStringLiteral("987,654.32"));
    EXPECT_EQ(first->text(8), QStringLiteral("1,500.00"));
    EXPECT_EQ(first->text(9), QString());  // no value, no text
    EXPECT_EQ(first->text(11), QStringLiteral("5"));
    const QTreeWidgetItem* second = pick.DBGrid1->topLevelItem(1);
    EXPECT_EQ(second->text(5), QStringLiteral("12.50"));
    EXPECT_EQ(second->text(7), QStringLiteral("1,234.50"));
    EXPECT_EQ(second->text(9), QStringLiteral("20.00"));
}

TEST_F(PicksTest, SettingTheSameProjectKeepsTheRows) {
    TfrmPickContract pick(context_);
    // The rows are put in directly, without a query, so that an open dataset is there to be kept
    // or closed.
    pick.CDSMaster().setData(server_.materials);
    // The pick starts with an empty project, so this sets the value it already has and must not
    // throw the rows away.
    pick.SetPickProjID(QString());
    EXPECT_TRUE(pick.CDSMaster().active());
    pick.SetPickProjID(QStringLiteral("01002G"));
    // Rows of the old project must not stay on show under the new one. The company was not set and
    // still comes from the session.
    EXPECT_FALSE(pick.CDSMaster().active());
    EXPECT_EQ(pick.GetPickProjID(), QStringLiteral("01002G"));
    EXPECT_EQ(pick.GetPickComID(), QStringLiteral("01"));
}

TEST_F(PicksTest, ProjectSelectionLoadsTheTreeAndShowsPanels) {
    // The window loads companies, projects and the tree by separate statements; the answer tells
    // them apart by the table name and takes whatever is left for the tree.
    server_.answer = [](const QString& s) {
        if (s.contains(QStringLiteral("base001"))) return rowsPacket({"ComID", "ComName", "CEO"}, {{"01", "示范建设集团", "王建国"}});
        if (s.contains(QStringLiteral("base002")))
            return rowsPacket({"ComID", "ProjID", "ProjName", "ParentID", "IsSingleProj"}, {{"01", "01001G", "示范大厦工程", "01", "0"}},
                              {"IsSingleProj"});
        return rowsPacket({"sID", "ProjID", "ComID", "ParentID", "ProjName", "IsSingleProj", "IDX"},
                          {{"01", "", "01", "", "示范建设集团", "9", "0"}, {"XM0101001G", "01001G", "01", "01", "示范大厦工程", "0", "1"}},
                          {"IsSingleProj", "IDX"});
    };
    // Has to be set before the window is built, because the constructor already sends the queries
    // with the user's ID.
    session.Update([&](core::TGVar& s) { s.UserID = QStringLiteral("Admin"); });
    auto* w = new TFrmSelectProj(context_);
    // All three statements went out in the constructor. ASSERT is needed because the next lines
    // read them by index.
    ASSERT_EQ(server_.sql.size(), 3);
    EXPECT_TRUE(server_.sql[0].startsWith(QStringLiteral(" select * from base001 where    ")));
    EXPECT_EQ(server_.sql[2], QStringLiteral(" Exec GetQryData '01','','','','Admin','','','','','','','','',99"));
    // Shown before the checks on BtnXM, because isVisible() is false for any widget whose window
    // is hidden.
    w->show();
    w->dxDBTreeList1->setCurrentItem(
        w->dxDBTreeList1->findItems(QStringLiteral("示范建设集团"), Qt::MatchExactly | Qt::MatchRecursive).first());
    // The cast is not checked at run time: Panel5 has to stay a direct page of the stacked widget
    // for this to hold.
    auto* stack = static_cast<QStackedWidget*>(w->Panel5->parentWidget());
    EXPECT_EQ(stack->currentWidget(), w->Panel5);
    // The labels of the panel are found by object name, which is the name of the field they show.
    EXPECT_EQ(w->Panel5->findChild<QLabel*>(QStringLiteral("CEO"))->text(), QStringLiteral("王建国"));
    EXPECT_FALSE(w->BtnXM->isVisible());
    w->dxDBTreeList1->setCurrentItem(
        w->dxDBTreeList1->findItems(QStringLiteral("示范大厦工程"), Qt::MatchExactly | Qt::MatchRecursive).first());
    EXPECT_EQ(stack->currentWidget(), w->Panel4);
    EXPECT_TRUE(w->BtnXM->isVisible());
    // The answer is queued before the click, as the box is answered while click() is still
    // running.
    boxes_.answers.push_back(core::IDNO);
    w->BtnXM->click();  // "no" changes nothing
    EXPECT_EQ(boxes_.last().text, QStringLiteral("确定要进入项目-示范大厦工程-吗？"));
    EXPECT_EQ(session.Record().ProjID, QStringLiteral("01001G001P"));
    w->btn2->click();
    // The button reloads the tree with the state "竣工" as a further argument after the user.
    EXPECT_TRUE(server_.sql.last().contains(QStringLiteral("'Admin','','竣工','','',")));
    w->close();  // frees itself
}

// A double-click on a project row enters it (the question of "进入项目"); on a company row it folds
// and unfolds the row.
TEST_F(PicksTest, ProjectSelectionDoubleClickEntersAProjectAndFoldsACompany) {
    server_.answer = [](const QString& s) {
        if (s.contains(QStringLiteral("base001"))) return rowsPacket({"ComID", "ComName", "CEO"}, {{"01", "示范建设集团", "王建国"}});
        if (s.contains(QStringLiteral("base002")))
            return rowsPacket({"ComID", "ProjID", "ProjName", "ParentID", "IsSingleProj"},
                              {{"01", "01001G", "示范大厦工程", "01", "0"}, {"01", "01001G001P", "主楼", "01001G", "1"}}, {"IsSingleProj"});
        return rowsPacket({"sID", "ProjID", "ComID", "ParentID", "ProjName", "IsSingleProj", "IDX"},
                          {{"01", "", "01", "", "示范建设集团", "9", "0"},
                           {"XM0101001G", "01001G", "01", "01", "示范大厦工程", "0", "1"},
                           {"DWGC0101001G001P", "01001G001P", "01", "XM0101001G", "主楼", "1", "2"}},
                          {"IsSingleProj", "IDX"});
    };
    session.Update([&](core::TGVar& s) { s.UserID = QStringLiteral("Admin"); });
    auto* w = new TFrmSelectProj(context_);
    w->show();
    QApplication::setActiveWindow(w);
    PickTree* tree = w->dxDBTreeList1;
    QTreeWidgetItem* project = itemWithText(tree, QStringLiteral("示范大厦工程"));
    QTreeWidgetItem* company = itemWithText(tree, QStringLiteral("示范建设集团"));
    ASSERT_NE(project, nullptr);
    ASSERT_NE(company, nullptr);
    // Both rows must be open at the start, so that a fold can be told from an unfold and the
    // project has a place on the screen.
    tree->expandAll();
    // Lets the tree finish its layout; the row positions read below would otherwise not be
    // settled.
    QCoreApplication::processEvents();
    // a double-click as the mouse makes it: press and release, then the double-click and its release
    auto doubleClick = [&](QTreeWidgetItem* item) {
        // The position is worked out anew on every call, since folding and unfolding moves rows.
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    // Counting from here makes the checks independent of boxes shown earlier; the total must grow
    // by exactly one for the project and by none for the company.
    const size_t asked = boxes_.shown.size();
    boxes_.answers.push_back(core::IDNO);
    doubleClick(project);
    ASSERT_EQ(boxes_.shown.size(), asked + 1);
    EXPECT_EQ(boxes_.last().text, QStringLiteral("确定要进入项目-示范大厦工程-吗？"));
    EXPECT_TRUE(project->isExpanded());  // entering is all it does
    // a company row: the double-click folds it, the next one unfolds it, and nothing is asked
    doubleClick(company);
    EXPECT_FALSE(company->isExpanded());
    doubleClick(company);
    EXPECT_TRUE(company->isExpanded());
    EXPECT_EQ(boxes_.shown.size(), asked + 1);
    w->close();
}

TEST_F(PicksTest, ProjectSelectionShowsWholeNamesAndRemembersDraggedWidths) {
    // Long enough to be cut off at an ordinary column width, which is what the first half of the
    // test is about.
    const QString longName = QStringLiteral("示范建设集团第三工程处城南安置小区二期十二号楼及地下车库配套工程");
    server_.answer = [longName](const QString& s) {
        if (s.contains(QStringLiteral("base001"))) return rowsPacket({"ComID", "ComName"}, {{"01", "示范建设集团"}});
        if (s.contains(QStringLiteral("base002")))
            return rowsPacket({"ComID", "ProjID", "ProjName", "ParentID", "IsSingleProj"}, {{"01", "01001G", longName, "01", "0"}},
                              {"IsSingleProj"});
        // the project sits two levels down, under a node that starts collapsed
        return rowsPacket({"sID", "ProjID", "ComID", "ParentID", "ProjName", "IsSingleProj", "IDX"},
                          {{"01", "", "01", "", "示范建设集团", "9", "0"},
                           {"0101", "", "01", "01", "城南片区", "9", "0"},
                           {"XM0101001G", "01001G", "01", "0101", longName, "0", "1"}},
                          {"IsSingleProj", "IDX"});
    };
    auto* w = new TFrmSelectProj(context_);
    w->show();
    PickTree* tree = w->dxDBTreeList1;
    QTreeWidgetItem* project = itemWithText(tree, longName);
    ASSERT_NE(project, nullptr);
    // The least width needed: the text itself plus the indentation of two levels, because the
    // project hangs below the company and the district.
    const int whole = tree->fontMetrics().horizontalAdvance(longName) + 2 * tree->indentation();
    // The project's branch is still collapsed, so the width has to be reckoned from all rows and
    // not just from those in view.
    EXPECT_GE(tree->columnWidth(0), whole);
    // The user drags the name column narrower: "Client.ini" keeps it, the next window takes it.
    tree->header()->resizeSection(0, 222);
    w->close();
    // The closed window is deleted by a posted event, and no event loop runs here to deliver it.
    // Sending it by hand makes sure that the first window is gone before the second is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last argument is the value for a missing entry; being 0, it cannot be mistaken for the
    // 222 that was stored.
    EXPECT_EQ(
        core::ClientSettings().gridColumnWidth(QStringLiteral("选择项目"), QStringLiteral("dxDBTreeList1"), QStringLiteral("ProjName"), 0),
        222);
    auto* again = new TFrmSelectProj(context_);
    again->show();
    // A stored width wins over the fitting to the longest name, even though 222 is too narrow for
    // it.
    EXPECT_EQ(again->dxDBTreeList1->columnWidth(0), 222);
    again->close();
}

TEST_F(PicksTest, SheetWindowsReachThePicksThroughTheRegistry) {
    // the registry's factories make each pick over the installed context: here the test's
    RegisterFrameworkPickWindows();
    RunningClient::Install(AncestorEnvironment::Of(context_));
    // Takes the installed client away however the test ends: a failed ASSERT returns early, and a
    // plain call at the end would be skipped, leaving later tests with a context whose fixture is
    // gone.
    struct Removed {
        ~Removed() { RunningClient::Remove(); }
    } removed;
    RegistryPickWindows registry;
    PickWindow* material = registry.Open(QStringLiteral("TFrmPickCtlMaterial"));
    ASSERT_NE(material, nullptr);
    // Sheets know the picks by names alone: SetValue fills a named property, and Run then starts a
    // named action that uses it. The values must therefore be set before the query runs.
    material->SetValue(QStringLiteral("Table"), QStringLiteral("Ctl0011"));
    material->SetValue(QStringLiteral("Code"), QStringLiteral("辅材"));
    material->Run(QStringLiteral("Query"));
    EXPECT_TRUE(server_.calls.last().endsWith(QStringLiteral(" and cllb='辅材'")));
    std::vector<PickNode> nodes = material->Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(nodes[0].children.size(), 2u);
    EXPECT_EQ(nodes[0].children[1].text(1), QStringLiteral("0101002"));
    EXPECT_EQ(nodes[0].children[1].text(5), QStringLiteral("380"));
    // The tree is not part of the general interface, so the concrete class is needed to tick a
    // row.
    auto* window = dynamic_cast<TFrmPickCtlMaterial*>(material);
    ASSERT_NE(window, nullptr);
    window->DBGrid1->toggleCheck(window->DBGrid1->topLevelItem(1)->child(0));
    // Nodes() returns a copy made at the time of the call, so it must be asked again after the
    // tick.
    nodes = material->Nodes();
    EXPECT_EQ(nodes[1].children[0].imageIndex, 1);
    EXPECT_EQ(nodes[1].imageIndex, 1);  // its only child is ticked
    EXPECT_EQ(material->DataSet(), &window->CDSMaster());

    PickWindow* contract = registry.Open(QStringLiteral("TfrmPickContract"));
    ASSERT_NE(contract, nullptr);
    // A pick may offer further datasets by name; an unknown name gives a null pointer, which
    // callers have to check for.
    EXPECT_NE(contract->DataSet(QStringLiteral("ContractDetail")), nullptr);
    EXPECT_EQ(contract->DataSet(QStringLiteral("Other")), nullptr);
    contract->SetValue(QStringLiteral("Filter"), QStringLiteral("分包合同"));
    EXPECT_EQ(dynamic_cast<TfrmPickContract*>(contract)->FilterField->text(), QStringLiteral("分包合同"));

    PickWindow* plan = registry.Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
    plan->SetValue(QStringLiteral("Page"), QStringLiteral("1"));
    // The second argument is handed to the action, here as the search text; the page set before
    // arrives as the 1 ahead of the page size.
    plan->Run(QStringLiteral("QueryPlanPage"), QStringLiteral("0101001"));
    EXPECT_EQ(server_.calls.last(), QStringLiteral("GetMaterialPlanPage|01|01001G001P|0101001||9|1|300"));

    PickWindow* date = registry.Open(QStringLiteral("TFrmPickDate"));
    ASSERT_NE(date, nullptr);
    // The date travels as a variant in both directions and must come back as the same day.
    date->SetValue(QStringLiteral("Date"), QDate(2023, 12, 31));
    EXPECT_EQ(date->Value(QStringLiteral("Date")).toDate(), QDate(2023, 12, 31));
}

TEST_F(PicksTest, DatePickerGivesTheDate) {
    TFrmPickDate d;
    d.setDate(QDate(2024, 5, 6));
    // exec() blocks until the dialog closes, so the click is queued first and comes from the
    // dialog's event loop. The button is looked up by its object name, which must not change
    // without this line.
    QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.date(), QDate(2024, 5, 6));
}

}  // namespace
}  // namespace veltrane::framework
