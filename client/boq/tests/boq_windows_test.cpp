// The bills-of-quantities windows headless, each opened from its menu action as the running client
// does (the action list, the window registry, the modal opener), over the demo database in process.
#include "boq_windows_support.h"
#include "test_helpers.h"

#include "veltrane/boq/libraries.h"
#include "veltrane/boq/register.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

framework::TDBGridEhEx* grid(QWidget& w, const char* name) { return w.findChild<framework::TDBGridEhEx*>(QString::fromLatin1(name)); }

TEST(BoqWindows, CostBudgetOpensWithItsTwoPages) {
    Windows f;
    f.session.Record().IsAZ = true;
    f.op->ApplyInstallationMenus();
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("ActDRQYDE"), [&](TFrmDRHYQDJJ& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("成本预算清单"));
        auto* pager = w.findChild<QTabWidget*>(QStringLiteral("AdvOfficePager1"));
        ASSERT_NE(pager, nullptr);
        EXPECT_FALSE(pager->isTabVisible(0));
        EXPECT_TRUE(pager->isTabVisible(1));
        EXPECT_TRUE(pager->isTabVisible(2));
        EXPECT_FALSE(pager->isTabVisible(3));
        EXPECT_EQ(pager->currentIndex(), 1);
        // the material page is loaded whole when shown; its grid, footer and colours
        pager->setCurrentIndex(2);
        EXPECT_EQ(w.Model().Materials.recordCount(), 5);
        EXPECT_EQ(grid(w, "DBGridEhEx3")->model()->rowCount(), 5);
        EXPECT_TRUE(w.Model().Controls.visible(QStringLiteral("btnUnApply")));
        Shot(w, "cost-budget-materials");
    });
    EXPECT_FALSE(core::FormRef(QStringLiteral("TFrmDRHYQDJJ")));
}

TEST(BoqWindows, EveryActionOpensTheWindowOnItsType) {
    struct Case {
        const char *action, *caption, *type;
        bool costPages;
    } cases[] = {{"Actdrhyqdjj", "中标预算清单", "0", false}, {"Actdrhyts", "图算预算清单", "1", false},
                 {"ActDRQYDE", "成本预算清单", "2", true},    {"actZBBGQZ", "增加变更项", "10", false},
                 {"actTSBGQZ", "变更签证清单", "11", false},  {"actTSBGQQZZJX", "增加变更项", "11", false},
                 {"actCBBGQA", "变更签证清单", "12", true}};
    Windows f;
    f.session.Record().IsAZ = true;
    f.op->ApplyInstallationMenus();
    for (const Case& c : cases) {
        f.openFromAction<TFrmDRHYQDJJ>(QString::fromLatin1(c.action), [&](TFrmDRHYQDJJ& w) {
            EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption)) << c.action;
            EXPECT_EQ(w.Model().TheType, QString::fromLatin1(c.type)) << c.action;
            auto* pager = w.findChild<QTabWidget*>(QStringLiteral("AdvOfficePager1"));
            EXPECT_EQ(pager->isTabVisible(0), !c.costPages) << c.action;
            EXPECT_EQ(w.Model().Controls.checked(QStringLiteral("ChkBG")), QByteArray(c.type).size() == 2) << c.action;
        });
    }
}

TEST(BoqWindows, BidBudgetQueriesAndClosesAfterAsking) {
    Windows f;
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("Actdrhyqdjj"), [&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        EXPECT_EQ(m.TheType, QStringLiteral("0"));
        EXPECT_EQ(grid(w, "DBGridEhEx1")->model()->rowCount(), 3);
        Shot(w, "bid-budget-bills");
        auto* box = w.findChild<QComboBox*>(QStringLiteral("EasyID"));
        ASSERT_NE(box, nullptr);
        box->setEditText(QStringLiteral("砖"));
        qobject_cast<QPushButton*>(w.Widget(QStringLiteral("Btnbtn1")))->click();
        EXPECT_EQ(m.Bills.recordCount(), 1);
        // an edit left pending: Cancel keeps the window open, No discards
        m.Bills.edit();
        m.Bills.fieldByName(QStringLiteral("ysl")).setAsFloat(1);
        m.Bills.post();
        f.boxes.answers = {core::IDCANCEL};
        w.close();
        EXPECT_TRUE(w.isVisible());
        f.boxes.answers = {core::IDNO};
    });
    // the search text is in the box's history the next time
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("Actdrhyqdjj"), [&](TFrmDRHYQDJJ& w) {
        auto* box = w.findChild<QComboBox*>(QStringLiteral("EasyID"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findText(QStringLiteral("砖")), 0);
    });
}

// At the size it opens, the bill items' grid shows more than a handful of its two-line rows: the
// query bar under the pages takes three rows, not a column of its own controls.
TEST(BoqWindows, TheBillGridKeepsMostOfTheWindowsHeight) {
    Windows f;
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("Actdrhyqdjj"), [&](TFrmDRHYQDJJ& w) {
        w.show();
        QApplication::processEvents();
        framework::TDBGridEhEx* bills = grid(w, "DBGridEhEx1");
        ASSERT_NE(bills, nullptr);
        QWidget* query = w.Widget(QStringLiteral("pnlQuery"));
        ASSERT_NE(query, nullptr);
        // the bar's shown controls stand in exactly three rows of its grid
        auto* bar = qobject_cast<QGridLayout*>(query->layout());
        ASSERT_NE(bar, nullptr);
        std::set<int> shownRows;
        for (int i = 0; i < bar->count(); ++i) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            bar->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            if (!bar->itemAt(i)->isEmpty()) shownRows.insert(row);
        }
        EXPECT_EQ(shownRows.size(), 3u);
        const int rows = bills->viewport()->height() / BillRowHeight(bills->fontMetrics());
        EXPECT_GE(rows, 9) << "viewport " << bills->viewport()->height() << " window " << w.height();
        Shot(w, "bid-budget-rows");
    });
}

// The bill items' grid draws its unit-price parts under "单价组成明细" and their fees under
// "费用组成明细", each caption across exactly its four columns; the other titles span both title
// levels, and the quota grid has no groups.
TEST(BoqWindows, TheBillItemsGridGroupsThePricePartsAndTheFees) {
    Windows f;
    f.openFromAction<TFrmDRHYQDJJ>(QStringLiteral("Actdrhyqdjj"), [&](TFrmDRHYQDJJ& w) {
        w.show();
        QApplication::processEvents();
        framework::TDBGridEhEx* bills = grid(w, "DBGridEhEx1");
        ASSERT_NE(bills, nullptr);
        EXPECT_EQ(bills->model()->rowCount(), 3);
        framework::GridHeader* header = bills->gridHeader();
        const int band = header->titleLevelHeight(1);
        EXPECT_EQ(header->height(), 2 * band);
        const auto logical = [&](const char* field) { return bills->dataModel()->columnOf(QString::fromLatin1(field)); };
        const auto run = [&](const char* first, const char* last) {
            const int left = header->sectionViewportPosition(logical(first));
            return QRect(left, 0, header->sectionViewportPosition(logical(last)) + header->sectionSize(logical(last)) - left, band);
        };
        const auto groups = header->titleGroups();
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].caption, QStringLiteral("单价组成明细"));
        EXPECT_EQ(groups[0].fields, (QStringList{"rgdj", "cldj", "jxdj", "zhdj"}));
        EXPECT_EQ(groups[0].rect, run("rgdj", "zhdj"));
        EXPECT_EQ(groups[1].caption, QStringLiteral("费用组成明细"));
        EXPECT_EQ(groups[1].fields, (QStringList{"rgf", "clf", "jxf", "zhf"}));
        EXPECT_EQ(groups[1].rect, run("rgf", "zhf"));
        // the titles beside them fill the whole title row; those under a group its lower level
        for (const char* field : {"yse", "declf"}) EXPECT_EQ(header->titleRect(logical(field)).height(), 2 * band) << field;
        EXPECT_EQ(header->titleRect(logical("rgdj")),
                  QRect(header->sectionViewportPosition(logical("rgdj")), band, header->sectionSize(logical("rgdj")), band));
        // the frozen first five columns stand under a title row as high
        EXPECT_EQ(bills->frozenView()->horizontalHeader()->height(), 2 * band);
        EXPECT_TRUE(grid(w, "DBGridEhEx2")->gridHeader()->titleGroups().empty());
        // scrolled to the groups (narrower columns): the captions move with their columns
        for (const char* field : {"ysl", "ysj", "yse", "rgdj", "cldj", "jxdj", "zhdj", "rgf", "clf", "jxf", "zhf"})
            bills->setColumnWidth(logical(field), 64);
        bills->horizontalScrollBar()->setValue(header->sectionPosition(logical("ysl")) - header->sectionPosition(logical("StandardNO")));
        QApplication::processEvents();
        const auto scrolled = header->titleGroups();
        ASSERT_EQ(scrolled.size(), 2u);
        EXPECT_EQ(scrolled[0].rect, run("rgdj", "zhdj"));
        EXPECT_EQ(scrolled[0].rect.width(), 4 * 64);
        EXPECT_EQ(scrolled[1].rect, run("rgf", "zhf"));
        Shot(w, "bid-budget-bill-groups");
    });
}

TEST(BoqWindows, ValuationImportOpensOnAPageWithASearchText) {
    Windows f;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), AncestorFixture::allRights());
    QString caption;
    int rows = -1;
    core::SetModalShowHook([&](QWidget* w) {
        auto* window = qobject_cast<TFrmDRHYQDJJ*>(w);
        if (window) {
            caption = window->windowTitle();
            rows = window->Model().Materials.recordCount();
        }
        veltrane::testsupport::CloseShown(w);
    });
    f.op->ShowValuationImport(QStringLiteral("螺纹"), 2);
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(caption, QStringLiteral("成本预算清单"));
    EXPECT_EQ(rows, 2);  // the two rows of that name, found on the material page
    EXPECT_EQ(f.rightsKeys.value(0), QStringLiteral("成本预算清单"));
}

TEST(BoqWindows, BillLibraryBrowserSearchAndShiftRange) {
    Windows f;
    f.openFromAction<TFrmGCLQD>(QStringLiteral("ActGclqd"), [&](TFrmGCLQD& w) {
        LibraryBrowserModel& m = w.Model();
        EXPECT_EQ(m.Controls.text(QStringLiteral("CBDEK")), QStringLiteral("国标2013清单"));
        EXPECT_EQ(m.Prefix, QStringLiteral("XM_N8QD_tj"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("工程量清单_★★_国标2013清单"));
        auto* tree = w.findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->topLevelItemCount(), 3);      // the division and the chapters of four characters; the others below them
        EXPECT_EQ(m.QryQDDE.recordCount(), 5);        // the first node's items
        m.ChapterDblClick(QStringLiteral("010401"));  // the bill browser's tree loads nothing further
        EXPECT_EQ(m.QryQDDE.recordCount(), 5);
        m.Controls.setText(QStringLiteral("EdtName"), QStringLiteral("土方"));
        w.Click(QStringLiteral("BtnSearch"));
        EXPECT_EQ(m.QryQDDE.recordCount(), 2);
        m.Controls.setText(QStringLiteral("EdtName"), QStringLiteral("0101"));
        w.Click(QStringLiteral("BtnSearch"));
        ASSERT_EQ(m.QryQDDE.recordCount(), 3);
        // click the first row, then Shift and a click on the third: all three
        m.RowChanged(0);
        m.ClickRow(0, false);
        m.ShiftHeld = true;
        m.RowChanged(2);
        m.ShiftMouseUp();
        m.ShiftHeld = false;
        const auto picked = m.PickedRows();
        ASSERT_EQ(picked.size(), 3u);
        EXPECT_EQ(picked[2], (QStringList{QStringLiteral("010101003"), QStringLiteral("挖沟槽土方"), QStringLiteral("m3")}));
        // the region choice and the tab of related quotas are laid out; nothing fills them
        auto* region = w.findChild<QComboBox*>(QStringLiteral("CBK"));
        ASSERT_NE(region, nullptr);
        ASSERT_EQ(region->count(), 3);
        EXPECT_EQ(region->itemText(0), QStringLiteral("四川2000定额"));
        EXPECT_EQ(region->itemText(2), QStringLiteral("四川2009定额"));
        EXPECT_EQ(region->currentText(), QStringLiteral("四川2004定额"));
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("关联定额"));
        auto* related = w.findChild<QTableWidget*>(QStringLiteral("DBGridZYDE"));
        ASSERT_NE(related, nullptr);
        EXPECT_EQ(related->rowCount(), 0);
        EXPECT_EQ(related->horizontalHeaderItem(1)->text(), QStringLiteral("定额名称"));
        Shot(w, "bill-library");
    });
}

TEST(BoqWindows, QuotaLibraryBrowserChaptersAndMaterials) {
    Windows f;
    f.openFromAction<TFrmQDDE>(QStringLiteral("ActQDDE"), [&](TFrmQDDE& w) {
        LibraryBrowserModel& m = w.Model();
        // no library named by the project: the seventh shown, nothing loaded
        EXPECT_EQ(m.Controls.text(QStringLiteral("CBDEK")), QStringLiteral("四川2004建筑定额"));
        EXPECT_TRUE(m.Tree.empty());
        auto* combo = w.findChild<QComboBox*>(QStringLiteral("CBDEK"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 7);
        combo->setCurrentIndex(6);
        emit combo->activated(6);
        EXPECT_EQ(m.Prefix, QStringLiteral("de_sc04_tj"));
        EXPECT_EQ(w.findChild<QTreeWidget*>(QStringLiteral("dxDBTreeList1"))->topLevelItemCount(), 4);  // A, A1, A3, A4
        // a chapter with a quota range, and one without
        m.ChapterDblClick(QStringLiteral("A301"));
        ASSERT_EQ(m.QryQDDE.recordCount(), 1);
        EXPECT_EQ(m.QryCLYL.recordCount(), 3);
        EXPECT_DOUBLE_EQ(m.QryQDDE.fieldByName(QStringLiteral("ZHDJ")).asFloat(), 3950 + 355.5);
        EXPECT_EQ(m.QryXMSM.recordCount(), 1);
        Shot(w, "quota-library");
        m.ChapterDblClick(QStringLiteral("A401"));
        EXPECT_EQ(m.QryQDDE.recordCount(), 2);
        m.ChapterDblClick(QStringLiteral("A"));  // a division: the quotas beginning with its code
        EXPECT_EQ(m.QryQDDE.recordCount(), 5);
        EXPECT_EQ(m.PickedQuota().value(0), QStringLiteral("A1-1"));
    });
}

}  // namespace
