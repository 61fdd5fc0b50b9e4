// The material and equipment bill lists without a display: opened from their actions, the tab of a
// kind shows only that kind, the row number runs on over the pages, each row opens its bill by
// kind (add, edit and delete as well, changing nothing), the labour-team filters stay off the
// receipts and "全部审核" is one call over both ends of the date window.
#include "ledger_support.h"
#include "windows_support.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/materials/bill_lists.h"

#include "veltrane/framework/query/cxtj_input.h"
#include "veltrane/framework/query/querymenu.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

class BillLists : public ::testing::Test {
protected:
    LedgerFixture f;
    ActionRunner<core::GlobalRunDescriptor> actions;

    TabbedListWindow* open(const char* action, const char* cls) {
        actions.op->execute(QString::fromLatin1(action));
        settle();
        QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(cls));
        EXPECT_TRUE(ref) << action;
        return ref ? qobject_cast<TabbedListWindow*>(ref.data()) : nullptr;
    }
    void close(QWidget* w) {
        delete w;
        settle();
    }
};

TEST(BillListRules, KindsNamesAndRoutes) {
    const std::vector<std::tuple<int, int, const char*, const char*>> material = {{0, 0, "材料入库", "actMaterialIn"},
                                                                                  {0, 9, "材料入库", "actlxcg"},
                                                                                  {1, 0, "材料出库", "actMaterialOut"},
                                                                                  {2, 0, "直进直出", "actStockInout"},
                                                                                  {3, 0, "材料调拨", "actMaterialMove"},
                                                                                  {4, 0, "周材租赁", "actMaterialten"},
                                                                                  {5, 0, "周材还租", "actMaterialReturnTenancy"},
                                                                                  {6, 0, "周材月结", "ActiZCYJ"},
                                                                                  {7, 0, "周材摊销", "ActZZCTX"},
                                                                                  {8, 0, "", ""}};
    for (const auto& [kind, itype, type, action] : material) {
        EXPECT_EQ(MaterialListType(kind), QString::fromUtf8(type)) << kind;
        EXPECT_EQ(MaterialListAction(kind, itype), QString::fromLatin1(action)) << kind << ' ' << itype;
    }
    const std::vector<std::tuple<int, const char*, const char*>> equipment = {{0, "设备租赁", "actFacilityTenancy"},
                                                                              {1, "设备还租", "actFacilityReturnTenancy"},
                                                                              {2, "采购摊销", "actFacilityStock"},
                                                                              {3, "租赁月结", "Actijxyj"},
                                                                              {4, "", ""}};
    for (const auto& [kind, type, action] : equipment) {
        EXPECT_EQ(FacilityListType(kind), QString::fromUtf8(type)) << kind;
        EXPECT_EQ(FacilityListAction(kind), QString::fromLatin1(action)) << kind;
    }
    EXPECT_EQ(ListRecNo(3, 150, 1), 301);
}

TEST_F(BillLists, MaterialListTabsPagesAndOpensBills) {
    // 320 more receipts: three pages of 150
    for (int i = 0; i < 320; ++i)
        f.server.exec(
            QStringLiteral("INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSYear, JSMonth, JSDate, IsAudi) "
                           "VALUES ('P-%1', 'P%1', '01', '01001G', 0, 0, 2024, 1, '2024-01-02', 0)")
                .arg(i, 3, 10, QLatin1Char('0')));
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    QStringList opened, handed;
    r.ExecuteAction = [&](const QString& a, const std::vector<core::RunSet>& values) {
        opened << a;
        for (const core::RunSet& v : values) handed << core::RunFieldName(v.field) + QLatin1Char('=') + v.value;
    };
    ASSERT_EQ(w->Tabs()->count(), 9);
    // "摊销单": kind 7 only
    w->Tabs()->setCurrentIndex(8);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);  // the demo's two amortisations of 01001G
    for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next()) {
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(), 7);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("周材摊销"));
    }
    r.CdsMaster.first();
    r.BtnDelClick();  // opens the bill, deletes nothing
    EXPECT_EQ(opened, QStringList{QStringLiteral("ActZZCTX")});
    EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("2"));
    // page 3 of the receipts starts at 301
    w->Tabs()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(r.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    r.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("3"));
    w->Run([&] { r.btnQryExClick(); });
    // the demo's six receipts of 01001G and the 320: 326, the last 26 on page 3
    ASSERT_EQ(r.CdsMaster.recordCount(), 26);
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 301);
    EXPECT_EQ(r.TotalRecordCount, 326);
    // the odd-lot purchase opens as such, by double-click, add and edit alike
    r.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    r.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("NO.005"));
    w->Run([&] { r.btnQryExClick(); });
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    opened.clear();
    r.DBGEHMasterDblClick();
    r.BtnInsertClick();
    r.BtnEditClick();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("actlxcg"), QStringLiteral("actlxcg"), QStringLiteral("actlxcg")}));
    // the bill is handed to the window the action opens; the session keeps no pending bill for it
    EXPECT_EQ(handed.last(), QStringLiteral("MachID=5{DEMO-RK-0005}"));
    EXPECT_TRUE(f.session.Record().MaterialBillID.isEmpty());
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Oper002 where MachID='5{DEMO-RK-0005}'")).toInt(), 1);
    close(w);
}

TEST_F(BillLists, MaterialListShowsItsTitledColumnsOnEveryPage) {
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    auto* grid = w->findChild<framework::TDBGridEhEx*>(QStringLiteral("DBGEHMaster"));
    ASSERT_NE(grid, nullptr);
    // the list's titled fields; the bill key (machine number) stays in the rows, unshown
    const QStringList expected = {
        QStringLiteral("工程编号"), QStringLiteral("结算类别"),     QStringLiteral("项目名称"), QStringLiteral("年"),
        QStringLiteral("月"),       QStringLiteral("往来单位编号"), QStringLiteral("往来单位"), QStringLiteral("锁定"),
        QStringLiteral("发生日期"), QStringLiteral("流水号"),       QStringLiteral("审核"),     QStringLiteral("合同编号"),
        QStringLiteral("总金额"),   QStringLiteral("含税总金额"),   QStringLiteral("已付款"),   QStringLiteral("操作日期"),
        QStringLiteral("类型"),     QStringLiteral("单位工程"),     QStringLiteral("使用部位"), QStringLiteral("项目负责人"),
        QStringLiteral("材料员"),   QStringLiteral("库房"),         QStringLiteral("序号"),     QStringLiteral("单据类型")};
    for (int tab : {0, 1}) {  // a new query brings new fields
        w->Tabs()->setCurrentIndex(tab);
        settle();
        QStringList shown;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->gridColumnVisible(c)) shown << grid->gridColumnTitle(c);
        QStringList sorted = shown, want = expected;
        sorted.sort();
        want.sort();
        EXPECT_EQ(sorted, want) << tab;
        // the row number and the bill kind lead
        EXPECT_EQ(shown.mid(0, 2), (QStringList{QStringLiteral("序号"), QStringLiteral("单据类型")})) << tab;
        // the kind column names the kinds; no cell shows a bill key
        const int kind = grid->dataModel()->columnOf(QStringLiteral("OperType"));
        ASSERT_GE(kind, 0);
        const int rows = grid->model()->rowCount();
        ASSERT_EQ(rows, tab == 0 ? 19 : 6) << tab;
        for (int row = 0; row < rows; ++row) {
            const int code = grid->dataSet()->valueAt(row, grid->dataSet()->findField(QStringLiteral("OperType"))->index()).toInt();
            EXPECT_EQ(grid->model()->index(row, kind).data().toString(), MaterialListType(code)) << tab << ' ' << row;
        }
        EXPECT_FALSE(grid->dataSet()->findField(QStringLiteral("MachID"))->visible()) << tab;
        // the fields without a title stay in the dataset, unshown
        ASSERT_NE(grid->dataSet()->findField(QStringLiteral("AID")), nullptr);
        EXPECT_FALSE(grid->dataSet()->findField(QStringLiteral("AID"))->visible()) << tab;
    }
    close(w);
}

TEST_F(BillLists, TeamFiltersOnlyWhereTeamsDrawAndBadInputQuoted) {
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjGroupName"), QStringLiteral("木工"));
    for (const auto& [tab, used] : std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, true}, {4, false}}) {
        r.TabIndex = tab;
        EXPECT_EQ(r.QuerySql().contains(QStringLiteral("ProjGroupName like '%木工%'")), used) << tab;
    }
    for (const char* box : {"edtContractNO", "edtBillNo", "edtCGComName", "edtJSType", "edtProjGroupName", "edtGroupMgr"})
        r.Controls.setText(QString::fromLatin1(box), QStringLiteral("x' or '1'='1%"));
    r.TabIndex = 0;
    w->Run([&] { r.btnQryExClick(); });
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("1949-09-30"));
    EXPECT_ANY_THROW(r.QuerySql());
    close(w);
}

TEST_F(BillLists, AuditAllIsOneCallOverBothEnds) {
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-03-05"));
    r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-03-08"));
    f.execs.clear();
    f.boxes.answers = {core::IDYES};
    r.AuditAll();
    ASSERT_EQ(f.execs.size(), 1);
    EXPECT_TRUE(f.execs[0].startsWith(QStringLiteral("exec AuditMaterialBills '01','01001G','2024-03-05','2024-03-08'")));
    // the receipt of the first day and the issue of the last, with their lines
    EXPECT_EQ(
        f.server.value(QStringLiteral("select count(*) from Oper002 where MachID in ('5{DEMO-RK-0005}','2{DEMO-CK-0002}') and IsAudi=1"))
            .toInt(),
        2);
    EXPECT_EQ(
        f.server.value(QStringLiteral("select count(*) from Oper0021 where MachID in ('5{DEMO-RK-0005}','2{DEMO-CK-0002}') and IsAudi=0"))
            .toInt(),
        0);
    // refused: nothing run
    f.execs.clear();
    f.boxes.answers = {core::IDNO};
    r.AuditAll();
    EXPECT_TRUE(f.execs.isEmpty());
    r.CanAudit = false;
    EXPECT_THROW(r.AuditAll(), core::SilentAbort);
    close(w);
}

TEST_F(BillLists, EquipmentListOpensItsBillsByKind) {
    TabbedListWindow* w = open("actFacilityTenancyList", "TFrmFacilityTenancyList");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmFacilityTenancyList&>(w->Rules());
    QStringList opened, handed;
    r.ExecuteAction = [&](const QString& a, const std::vector<core::RunSet>& values) {
        opened << a;
        for (const core::RunSet& v : values) handed << core::RunFieldName(v.field) + QLatin1Char('=') + v.value;
    };
    ASSERT_EQ(w->Tabs()->count(), 5);
    // the demo's equipment bills of 01001G: two hires, a return, an amortisation and two month-ends
    ASSERT_EQ(r.CdsMaster.recordCount(), 6);
    w->Tabs()->setCurrentIndex(1);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("设备租赁"));
    // the kind column names the kind; the bill key is not shown
    auto* grid = w->findChild<framework::TDBGridEhEx*>(QStringLiteral("DBGEHMaster"));
    ASSERT_NE(grid, nullptr);
    const int kind = grid->dataModel()->columnOf(QStringLiteral("OperType"));
    ASSERT_GE(kind, 0);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(grid->model()->index(row, kind).data().toString(), QStringLiteral("设备租赁")) << row;
    EXPECT_FALSE(r.CdsMaster.findField(QStringLiteral("MachID"))->visible());
    const QString key = r.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    r.DBGEHMasterDblClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("actFacilityTenancy")});
    EXPECT_EQ(handed, QStringList{QStringLiteral("MachID=") + key});
    EXPECT_TRUE(f.session.Record().EquipmentBillID.isEmpty());
    EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("3"));
    close(w);
}

}  // namespace

namespace {

// Opening the list (its creation queries, its show queries again) asks the server for the first
// page once; the query button asks again.
TEST_F(BillLists, OpeningTheListFetchesItsFirstPageOnce) {
    QStringList asked;
    auto page = f.env.recordPage;
    f.env.recordPage = [&](const QString& sql, int size, int index) {
        asked << QStringLiteral("%1|%2|%3").arg(sql.simplified()).arg(size).arg(index);
        return page(sql, size, index);
    };
    f.installEnvironment();
    const QString first = QStringLiteral("select * from VIEW_Oper002List where ProjID like '01001G%'|150|1");
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    w->show();
    settle();
    EXPECT_EQ(asked, QStringList{first});
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    EXPECT_EQ(r.CdsMaster.recordCount(), 19);  // the demo's material bills of 01001G
    EXPECT_EQ(r.TotalRecordCount, 19);
    EXPECT_EQ(r.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出19条;共19条"));
    // the query button is a new question, of the same page too
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(asked, (QStringList{first, first}));
    EXPECT_EQ(r.CdsMaster.recordCount(), 19);
    close(w);
    // the equipment list alike
    asked.clear();
    w = open("actFacilityTenancyList", "TFrmFacilityTenancyList");
    ASSERT_NE(w, nullptr);
    w->show();
    settle();
    EXPECT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
    close(w);
}

}  // namespace

namespace {

QPushButton* buttonOf(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

// Types a text into a box of the query panel, as a user does: the old text selected and replaced.
void typeInto(QWidget* w, const char* name, const QString& text) {
    auto* box = w->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

// Clicks the cell of the field in a row of the grid (it becomes the menu's column).
void clickCell(framework::TDBGridEhEx* grid, int row, const char* field) {
    const int column = grid->dataModel()->columnOf(QString::fromLatin1(field));
    ASSERT_GE(column, 0) << field;
    const QModelIndex at = grid->model()->index(row, column);
    static_cast<QTableView*>(grid)->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
}

// The paged list's 刷新 and its grid menu (sort, query, withdraw) fetch a page of their text, as the
// query button does; the page number, the count and the rows follow.
TEST_F(BillLists, RefreshAndTheGridMenuQueryPages) {
    framework::GridConditionSets().clear();
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    w->resize(1280, 800);
    w->show();
    settle();
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    auto* grid = w->findChild<framework::TDBGridEhEx*>(QStringLiteral("DBGEHMaster"));
    ASSERT_NE(grid, nullptr);
    auto* total = w->findChild<QLabel*>(QStringLiteral("lblTotal"));
    ASSERT_NE(total, nullptr);
    auto* page = w->findChild<QLineEdit*>(QStringLiteral("EdtPage"));
    ASSERT_NE(page, nullptr);
    // pages of five
    typeInto(w, "EdtPageSize", QStringLiteral("5"));
    QTest::mouseClick(buttonOf(w, "btnQryEx"), Qt::LeftButton);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 5);
    EXPECT_EQ(total->text(), QStringLiteral("已列出5条;共19条"));
    f.boxes.shown.clear();
    // 刷新: the same page again
    const int asked = f.pages;
    QTest::mouseClick(buttonOf(w, "BtnROpen"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    EXPECT_EQ(f.pages, asked + 1);
    ASSERT_EQ(r.CdsMaster.recordCount(), 5);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(total->text(), QStringLiteral("已列出5条;共19条"));
    // the menu of the 流水号 column sorts: the first page of the numbers downwards
    auto* menu = qobject_cast<framework::TQPopMenu*>(grid->popupMenu());
    ASSERT_NE(menu, nullptr);
    clickCell(grid, 0, "BillNO");
    menu->popup(grid->viewport()->mapToGlobal(QPoint(10, 10)));
    settle();
    ASSERT_EQ(menu->item(1)->text(), QStringLiteral("流水号降序"));
    EXPECT_TRUE(menu->item(0)->isEnabled());
    EXPECT_TRUE(menu->item(1)->isEnabled());
    menu->item(1)->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    ASSERT_EQ(r.CdsMaster.recordCount(), 5);
    // the numbers of a page as the grid shows them, and as the database orders them
    auto shownNumbers = [&] {
        QStringList out;
        const int at = grid->dataSet()->findField(QStringLiteral("BillNO"))->index();
        for (int row = 0; row < grid->model()->rowCount(); ++row) out << grid->dataSet()->valueAt(row, at).toString();
        return out;
    };
    auto numbersDown = [&](int offset) {
        QStringList out;
        for (int i = offset; i < offset + 5; ++i)
            out << f.server
                       .value(QStringLiteral("select BillNO from VIEW_Oper002List where ProjID like '01001G%' order by BillNO desc "
                                             "limit 1 offset %1")
                                  .arg(i))
                       .toString();
        return out;
    };
    EXPECT_EQ(shownNumbers(), numbersDown(0));
    EXPECT_EQ(total->text(), QStringLiteral("已列出5条;共19条"));
    // on to page 2 of the sorted list, numbered on
    QTest::mouseClick(buttonOf(w, "BtnNextPage"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    EXPECT_EQ(page->text(), QStringLiteral("2"));
    EXPECT_EQ(shownNumbers(), numbersDown(5));
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 6);
    EXPECT_EQ(total->text(), QStringLiteral("已列出5条;共19条"));
    // 查询 on the column: the condition window's "等于 NO.005"; the narrowed text starts at its first page
    clickCell(grid, 0, "BillNO");
    menu->popup(grid->viewport()->mapToGlobal(QPoint(10, 10)));
    settle();
    ASSERT_EQ(menu->item(4)->text(), QStringLiteral("流水号查询"));
    EXPECT_TRUE(menu->item(4)->isEnabled());
    framework::Tfrm_cxtj_input& condition = framework::ConditionWindow();
    QTimer::singleShot(0, &condition, [&] {
        condition.P_2->setCurrentText(QStringLiteral("等于"));
        condition.eVal->setEditText(QStringLiteral("NO.005"));
        condition.btnAdd->click();
        condition.BtnOK->click();
    });
    menu->item(4)->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.005"));
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 1);
    EXPECT_EQ(page->text(), QStringLiteral("1"));
    EXPECT_EQ(total->text(), QStringLiteral("已列出1条;共1条"));
    // 刷新 keeps the condition
    QTest::mouseClick(buttonOf(w, "BtnROpen"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    // 取消全部条件: the whole list again, page by page
    menu->popup(grid->viewport()->mapToGlobal(QPoint(10, 10)));
    settle();
    ASSERT_EQ(menu->item(6)->text(), QStringLiteral("取消全部条件"));
    menu->item(6)->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.last().text.toStdString();
    EXPECT_EQ(r.CdsMaster.recordCount(), 5);
    EXPECT_EQ(total->text(), QStringLiteral("已列出5条;共19条"));
    close(w);
    framework::GridConditionSets().clear();
}

// The query panel's page boxes carry their captions; the title above the list is the window's.
TEST_F(BillLists, PageBoxesAreLabelledAndTheTitleIsTheLists) {
    TabbedListWindow* w = open("actMaterialList", "TFrmMaterialList");
    ASSERT_NE(w, nullptr);
    w->resize(1280, 800);
    w->show();
    settle();
    for (const auto& [box, caption] : {std::pair{"EdtPageSize", "每页条数"}, std::pair{"EdtPage", "页码"}}) {
        auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(box));
        ASSERT_NE(edit, nullptr) << box;
        EXPECT_TRUE(edit->isVisible()) << box;
        auto* label = w->findChild<QLabel*>(QString::fromLatin1(box) + QStringLiteral("Label"));
        ASSERT_NE(label, nullptr) << box;
        EXPECT_TRUE(label->isVisible()) << box;
        EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << box;
        EXPECT_EQ(label->buddy(), edit) << box;
    }
    auto* title = w->findChild<QLabel*>(QStringLiteral("pnlTitleCaption"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("收发单据列表"));
    close(w);
}

}  // namespace
