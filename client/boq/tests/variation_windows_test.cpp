// The variation windows headless, opened from their menu actions as the running client does.
#include "boq_windows_support.h"
#include "test_helpers.h"
#include "variation_forms.h"
#include "variation_support.h"

#include "veltrane/framework/grid/datatree.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"
#include "veltrane/sheet/template_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QTreeWidget>

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include "close_shown.h"

namespace veltrane::boq::test {
namespace {

struct VariationWindows : Windows, VariationServer {
    VariationWindows() : VariationServer(Windows::server, Windows::calls) {
        env.newGuid = [this] { return QStringLiteral("{W-%1}").arg(++guids); };
        installEnvironment();
        session.Record().ProjID = QStringLiteral("01001G");
        variationHooks = VariationServer::hooks();
        for (const auto& spec : forms::VariationFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
    }
    using VariationServer::server;
};

// The works-variation dialog (1002 x 881 of its own) opened from its action on a screen lower than that
// (the tests' 800 x 800): it keeps a fixed size, the screen's, lies inside the screen, and 审核 and 反审,
// its only audit buttons, lie inside it, whole.
TEST(VariationWindowsGui, WorksVariationFitsTheScreenWithItsAuditButtons) {
    VariationWindows f;
    f.openFromAction<TFrmProjBGQZQYDE>(QStringLiteral("ActiBGQZQY"), [&](TFrmProjBGQZQYDE& w) {
        // under a window manager the frame is put around the window after it is shown
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWaitFor([&w] { return w.frameGeometry() != w.geometry(); }, 3000);
            QApplication::processEvents();
        }
        const QRect screen = w.screen()->availableGeometry();
        ASSERT_LT(screen.height(), 881);
        EXPECT_TRUE(screen.contains(w.frameGeometry()));
        const QSize frame = w.frameGeometry().size() - w.size();  // the window manager's frame around it
        EXPECT_EQ(w.size(), QSize(1002, 881).boundedTo(screen.size() - frame));
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        for (const char* name : {"btnAudi", "BtnReAudi", "BtnApply"}) {
            SCOPED_TRACE(name);
            auto* button = qobject_cast<QPushButton*>(w.Widget(QString::fromLatin1(name)));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(onScreen));
            EXPECT_TRUE(w.rect().contains(QRect(button->mapTo(&w, QPoint(0, 0)), button->size())));
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
            // whole: its caption shown, not a strip squeezed by what lies above it
            EXPECT_GE(button->height(), button->minimumSizeHint().height());
        }
    });
}

TEST(VariationWindowsGui, WorksVariationPricedSavedFromTheAction) {
    VariationWindows f;
    f.openFromAction<TFrmProjBGQZQYDE>(QStringLiteral("ActiBGQZQY"), [&](TFrmProjBGQZQYDE& w) {
        VariationPricingModel& m = w.Model();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("工程变更签证"));
        EXPECT_EQ(core::RunVars().TheType, QByteArray("3"));
        auto* tree = qobject_cast<framework::DataTreeView*>(w.Widget(QStringLiteral("dxDBTreeList1")));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(m.BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGX-A1")}));
        w.Run([&] { m.HeaderChanged(); });
        EXPECT_EQ(tree->columnTexts(QStringLiteral("SubProjID")),
                  (QStringList{QStringLiteral("901"), QStringLiteral("901901"), QStringLiteral("901901901")}));
        // a new bill: header, a library quota with one material, saved in one call
        w.Click(QStringLiteral("BtnInsert"));
        m.BG001.fieldByName(QStringLiteral("JSTYPE")).setAsString(QStringLiteral("B类"));
        m.BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("加固"));
        f.quotaPick = std::make_pair(
            QStringList{QStringLiteral("5-1"), QStringLiteral("混凝土垫层"), QStringLiteral("m3"), QStringLiteral("200"),
                        QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("30")},
            std::vector<QStringList>{{QStringLiteral("M1"), QStringLiteral("水泥"), QStringLiteral("P.O"), QStringLiteral("t"),
                                      QStringLiteral("0.5"), QStringLiteral("80")}});
        w.Click(QStringLiteral("ToolBtnAddChild"));
        // the quota under no item at the top, its material below it
        EXPECT_EQ(tree->model()->rowCount(), 1);
        EXPECT_EQ(tree->columnTexts(QStringLiteral("RecNO")), (QStringList{QStringLiteral("定1"), QStringLiteral("材2")}));
        Shot(w, "works-variation");
        w.Click(QStringLiteral("BtnApply"));
        ASSERT_EQ(f.applies.size(), 1u);
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from bg002 where sMemo='加固' and OperType=3 and IsAudi=0")), 1);
        // the drill-down of a quota row
        ASSERT_TRUE(m.BG003.locate(QStringLiteral("iType"), QVariantList{2}));
        w.Click(QStringLiteral("BtnQD"));
        ASSERT_EQ(f.drillDowns.size(), 1u);
        EXPECT_EQ(f.drillDowns[0].second, 1);
    });
}

// The detail tree at the mouse and keyboard: its columns, the explanation, "变更工程量", the
// drill-down of a double click on a quota, the right click's menu and a quantity typed in.
TEST(VariationWindowsGui, WorksVariationTreeByMouseAndKeys) {
    VariationWindows f;
    // the session's project list and the staff pick
    f.variationHooks->projectName = [](const QString& id) {
        return id == QLatin1String("01001G") ? QStringLiteral("示范大厦工程") : QString();
    };
    f.variationHooks->pickClerk = [] { return std::optional<QString>(QStringLiteral("李四")); };
    f.openFromAction<TFrmProjBGQZQYDE>(QStringLiteral("ActiBGQZQY"), [&](TFrmProjBGQZQYDE& w) {
        VariationPricingModel& m = w.Model();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // a dialog of a fixed size: its own, or the screen's where the screen is smaller
        const QSize room = w.screen()->availableGeometry().size() - (w.frameGeometry().size() - w.size());
        EXPECT_EQ(w.size(), QSize(1002, 881).boundedTo(room));
        EXPECT_EQ(w.minimumSize(), w.size());
        EXPECT_EQ(w.maximumSize(), w.size());
        auto* tree = qobject_cast<framework::DataTreeView*>(w.Widget(QStringLiteral("dxDBTreeList1")));
        ASSERT_NE(tree, nullptr);
        // the bill BGX-A1, clicked in the header grid
        auto* headers = qobject_cast<QTableView*>(w.Widget(QStringLiteral("DBGridHeader")));
        ASSERT_NE(headers, nullptr);
        ASSERT_TRUE(m.BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGX-A1")}));
        const int bill = m.BG001.currentRow();
        m.BG001.first();
        if (bill == 0) m.BG001.next();
        int shownColumn = 0;
        while (shownColumn < headers->model()->columnCount() && headers->isColumnHidden(shownColumn)) ++shownColumn;
        const QRect billCell = headers->visualRect(headers->model()->index(bill, shownColumn));
        QTest::mouseClick(headers->viewport(), Qt::LeftButton, {}, billCell.center());
        ASSERT_EQ(m.BG001.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("BGX-A1"));
        // the tree: item, its quota, the quota's material; "序号" and "类型" first
        EXPECT_EQ(tree->model()->rowCount(), 1);
        EXPECT_EQ(tree->columnTexts(QStringLiteral("SubProjID")),
                  (QStringList{QStringLiteral("901"), QStringLiteral("901901"), QStringLiteral("901901901")}));
        EXPECT_EQ(tree->columnTexts(QStringLiteral("RecNO")),
                  (QStringList{QStringLiteral("目1"), QStringLiteral("定2"), QStringLiteral("材3")}));
        QHeaderView* header = tree->header();
        QStringList titles;
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical)) titles << tree->model()->headerData(logical, Qt::Horizontal).toString();
        }
        ASSERT_EQ(titles.size(), 27);
        EXPECT_EQ(titles.mid(0, 4),
                  (QStringList{QStringLiteral("序号"), QStringLiteral("类型"), QStringLiteral("自动编号"), QStringLiteral("清单定额")}));
        EXPECT_EQ(titles.last(), QStringLiteral("原机械价"));
        // quantities shown to three decimals, prices and amounts to two
        EXPECT_EQ(tree->columnTexts(QStringLiteral("ysl")),
                  (QStringList{QStringLiteral("2.000"), QStringLiteral("2.000"), QStringLiteral("2.000")}));
        EXPECT_EQ(tree->columnTexts(QStringLiteral("ysj")),
                  (QStringList{QStringLiteral("590.00"), QStringLiteral("590.00"), QStringLiteral("300.00")}));
        EXPECT_EQ(tree->columnTexts(QStringLiteral("yse")),
                  (QStringList{QStringLiteral("1180.00"), QStringLiteral("1180.00"), QStringLiteral("600.00")}));
        EXPECT_EQ(tree->columnTexts(QStringLiteral("rgdj")),
                  (QStringList{QStringLiteral("120.00000"), QStringLiteral("120.00000"), QStringLiteral("0.00000")}));
        // the explanation and the variation sheet's action
        auto* explain = qobject_cast<QLabel*>(w.Widget(QStringLiteral("lblExplain")));
        ASSERT_NE(explain, nullptr);
        EXPECT_TRUE(explain->isVisible());
        EXPECT_TRUE(explain->text().startsWith(QStringLiteral("变更类型说明：\nA类 为以会审纪要")));
        EXPECT_TRUE(explain->text().endsWith(QStringLiteral("类型 0-自营 1-单包，2-双包，3-甲供")));
        // the header: "元" after the amount, the project's name, the month, the class box's hint
        auto* yuan = qobject_cast<QLabel*>(w.Widget(QStringLiteral("lblYuan")));
        ASSERT_NE(yuan, nullptr);
        EXPECT_EQ(yuan->text(), QStringLiteral("元"));
        auto* projName = qobject_cast<QLineEdit*>(w.Widget(QStringLiteral("EdtProjName")));
        ASSERT_NE(projName, nullptr);
        EXPECT_EQ(projName->text(), QStringLiteral("示范大厦工程"));
        EXPECT_TRUE(projName->isReadOnly());
        auto* month = qobject_cast<QLineEdit*>(w.Widget(QStringLiteral("EdtJSMonth")));
        ASSERT_NE(month, nullptr);
        EXPECT_EQ(month->text(), QStringLiteral("5"));
        EXPECT_EQ(w.Widget(QStringLiteral("cbbJSTYPE"))->toolTip(), VariationExplanation());
        auto* memoNote = qobject_cast<QLabel*>(w.Widget(QStringLiteral("lblMemoNote")));
        ASSERT_NE(memoNote, nullptr);
        EXPECT_EQ(memoNote->text(), QStringLiteral("（1200字内）"));
        // the tool bar's "全删除", "附件" and "流程"; "全删除" asks first, No keeps the bill
        for (const char* name : {"TlbtnDelAll", "BtnUpload", "BtnDownLoad"}) {
            QAction* a = w.Action(QString::fromLatin1(name));
            ASSERT_NE(a, nullptr) << name;
            EXPECT_TRUE(a->isVisible()) << name;
        }
        EXPECT_EQ(w.Action(QStringLiteral("TlbtnDelAll"))->text(), QStringLiteral("全删除"));
        EXPECT_EQ(w.Action(QStringLiteral("TlbtnDelAll"))->toolTip(), QStringLiteral("删除全部的数据"));
        EXPECT_EQ(w.Action(QStringLiteral("BtnDownLoad"))->text(), QStringLiteral("流程"));
        f.boxes.answers = {core::IDNO};
        w.Action(QStringLiteral("TlbtnDelAll"))->trigger();
        EXPECT_EQ(f.lastText(), QStringLiteral("您确认要删除该变更记录吗？注意：已经审核确认的不能删除或者修改！"));
        EXPECT_EQ(m.BG001.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("BGX-A1"));
        EXPECT_EQ(tree->model()->rowCount(), 1);
        auto* sheet = qobject_cast<QPushButton*>(w.Widget(QStringLiteral("BtnBGGCL")));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), QStringLiteral("变更工程量"));
        QTest::mouseClick(sheet, Qt::LeftButton);
        EXPECT_EQ(f.actions, QStringList{QStringLiteral("ActNBBGQZ")});
        // a double click on the item does nothing, on the quota it opens the valuation import there
        // (a double click arrives as a click, then the double click)
        auto doubleClick = [&](const QPoint& at) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        };
        doubleClick(tree->visualRect(tree->indexOfRow(0, QStringLiteral("SubProjName"))).center());
        EXPECT_TRUE(f.drillDowns.empty());
        const QRect quota = tree->visualRect(tree->indexOfRow(1, QStringLiteral("SubProjName")));
        doubleClick(quota.center());
        ASSERT_EQ(f.drillDowns.size(), 1u);
        EXPECT_EQ(f.drillDowns[0], std::make_pair(QStringLiteral("901901"), 1));
        // the right click's menu on the quota; "增加材料" adds a material under it
        // (the right button's press selects the node, then the context menu event follows)
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, quota.center());
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, quota.center(), tree->viewport()->mapToGlobal(quota.center()));
        QApplication::sendEvent(tree->viewport(), &rightClick);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        QAction* addMaterial = nullptr;
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->text() == QStringLiteral("增加材料")) addMaterial = a;
        }
        EXPECT_EQ(entries, (QStringList{QStringLiteral("增加分部分项"), QStringLiteral("增加材料"), QStringLiteral("删除")}));
        ASSERT_NE(addMaterial, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(addMaterial).center());
        EXPECT_EQ(tree->columnTexts(QStringLiteral("SubProjName")).last(), QStringLiteral("请录入材料"));
        EXPECT_EQ(tree->columnTexts(QStringLiteral("RecNO")),
                  (QStringList{QStringLiteral("目1"), QStringLiteral("定2"), QStringLiteral("材3"), QStringLiteral("材4")}));
        // the quota's quantity typed in its cell: the materials, the item and the total follow
        const QModelIndex ysl = tree->indexOfRow(1, QStringLiteral("ysl"));
        tree->scrollTo(ysl);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(ysl).center());
        ASSERT_EQ(m.BG003.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("901901"));
        QTest::keyClick(tree, Qt::Key_F2);
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("4"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor commits on the next turn of the event loop
        EXPECT_TRUE(m.quotaEdit);
        ASSERT_TRUE(m.BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901901")}));
        EXPECT_DOUBLE_EQ(m.BG003.fieldByName(QStringLiteral("ysl")).asFloat(), 4);
        EXPECT_DOUBLE_EQ(m.BG003.fieldByName(QStringLiteral("yse")).asFloat(), 2361);
        ASSERT_TRUE(m.BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901901901")}));
        EXPECT_DOUBLE_EQ(m.BG003.fieldByName(QStringLiteral("yse")).asFloat(), 1200);
        EXPECT_DOUBLE_EQ(m.BG001.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 2361);
        EXPECT_EQ(tree->cellText(tree->indexOfRow(1, QStringLiteral("ysl"))), QStringLiteral("4.000"));
        EXPECT_EQ(tree->cellText(tree->indexOfRow(1, QStringLiteral("yse"))), QStringLiteral("2361.00"));
        EXPECT_EQ(tree->cellText(tree->indexOfRow(2, QStringLiteral("yse"))), QStringLiteral("1200.00"));
        // ".." beside "项目经理" and "批准人": the picked person's name
        QTest::mouseClick(qobject_cast<QPushButton*>(w.Widget(QStringLiteral("btnProjMgr"))), Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(w.Widget(QStringLiteral("btnAudiClerk"))), Qt::LeftButton);
        EXPECT_EQ(m.BG001.fieldByName(QStringLiteral("ProjMgr")).asString(), QStringLiteral("李四"));
        EXPECT_EQ(m.BG001.fieldByName(QStringLiteral("AudiClerk")).asString(), QStringLiteral("李四"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(w.Widget(QStringLiteral("EdtProjMgr")))->text(), QStringLiteral("李四"));
        Shot(w, "works-variation-tree");
    });
}

// "执行" of "系数调整" at the keyboard and mouse: the labour factor typed into its box, the button
// clicked; the quota's amount becomes labour, material and machinery (its composite fee 60 left
// out) and its price the amount per unit, while the item above it and the header's 金额 stay.
TEST(VariationWindowsGui, CoefficientRunByMouseAndKeysLeavesItemAndTotal) {
    struct Case {
        const char* erg;
        const char* quotaYse;
        const char* quotaYsj;
    };
    for (const Case& c : {Case{"1", "1120.00", "560.00"}, Case{"1.1", "1144.00", "572.00"}}) {
        VariationWindows f;
        f.openFromAction<TFrmProjBGQZQYDE>(QStringLiteral("ActiBGQZQY"), [&](TFrmProjBGQZQYDE& w) {
            VariationPricingModel& m = w.Model();
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            auto* tree = qobject_cast<framework::DataTreeView*>(w.Widget(QStringLiteral("dxDBTreeList1")));
            auto* headers = qobject_cast<QTableView*>(w.Widget(QStringLiteral("DBGridHeader")));
            auto* erg = qobject_cast<QLineEdit*>(w.Widget(QStringLiteral("ERG")));
            auto* run = qobject_cast<QPushButton*>(w.Widget(QStringLiteral("BtnRun")));
            auto* total = qobject_cast<QLineEdit*>(w.Widget(QStringLiteral("EdtTotalMoney")));
            ASSERT_TRUE(tree && headers && erg && run && total);
            // the bill BGX-A1, clicked in the header grid
            ASSERT_TRUE(m.BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGX-A1")}));
            const int bill = m.BG001.currentRow();
            m.BG001.first();
            if (bill == 0) m.BG001.next();
            int shownColumn = 0;
            while (shownColumn < headers->model()->columnCount() && headers->isColumnHidden(shownColumn)) ++shownColumn;
            QTest::mouseClick(headers->viewport(), Qt::LeftButton, {},
                              headers->visualRect(headers->model()->index(bill, shownColumn)).center());
            ASSERT_EQ(m.BG001.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("BGX-A1"));
            EXPECT_EQ(total->text(), QStringLiteral("1180.00"));
            // the factor typed over the box's "1", then "执行"
            QTest::mouseClick(erg, Qt::LeftButton);
            erg->selectAll();
            QTest::keyClicks(erg, QString::fromLatin1(c.erg));
            ASSERT_TRUE(run->isEnabled());
            QTest::mouseClick(run, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(tree->columnTexts(QStringLiteral("SubProjID")),
                      (QStringList{QStringLiteral("901"), QStringLiteral("901901"), QStringLiteral("901901901")}));
            EXPECT_EQ(tree->columnTexts(QStringLiteral("yse")),
                      (QStringList{QStringLiteral("1180.00"), QString::fromLatin1(c.quotaYse), QStringLiteral("600.00")}))
                << c.erg;
            EXPECT_EQ(tree->columnTexts(QStringLiteral("ysj")),
                      (QStringList{QStringLiteral("590.00"), QString::fromLatin1(c.quotaYsj), QStringLiteral("300.00")}))
                << c.erg;
            EXPECT_EQ(tree->cellText(tree->indexOfRow(1, QStringLiteral("zhf"))), QStringLiteral("60.00000"));
            EXPECT_EQ(total->text(), QStringLiteral("1180.00"));
            EXPECT_DOUBLE_EQ(m.BG001.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 1180);
        });
    }
}

TEST(VariationWindowsGui, MaterialVariationFromTheActionInInstallationMode) {
    VariationWindows f;
    f.session.Record().IsAZ = true;
    f.session.Record().UserDataLevel = 99;  // the demo's administrator: every user's rows
    f.openFromAction<TFrmProjBGQZCL>(QStringLiteral("ActBGCL"), [&](TFrmProjBGQZCL& w) {
        MaterialVariationModel& m = w.Model();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("材料变更"));
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w.Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 2);
        // "序号" from the first fill; under the list "成本增加" and the sum of the amount differences
        const int recNo = grid->dataModel()->columnOf(QStringLiteral("RecNO"));
        ASSERT_NE(recNo, -1);
        EXPECT_EQ(grid->dataModel()->index(0, recNo).data().toString(), QStringLiteral("1"));
        EXPECT_EQ(grid->dataModel()->index(1, recNo).data().toString(), QStringLiteral("2"));
        // the columns in their order, "序号" and "审" first
        QStringList titles;
        for (int column = 0; column < grid->gridColumnCount(); ++column)
            if (grid->gridColumnVisible(column)) titles << grid->gridColumnTitle(column);
        EXPECT_EQ(titles.mid(0, 4),
                  (QStringList{QStringLiteral("序号"), QStringLiteral("审"), QStringLiteral("变更单号"), QStringLiteral("日期")}));
        EXPECT_EQ(titles.size(), 19);
        EXPECT_EQ(titles.last(), QStringLiteral("执行"));
        EXPECT_EQ(grid->footerRowCount(), 1);
        EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("BGTheType"))), QStringLiteral("成本增加"));
        EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("jecy"))), QStringLiteral("13000"));
        EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("bge"))), QString());
        f.totalPick = QStringList{QStringLiteral("01001G"),  QStringLiteral("0301002"), QStringLiteral("水泥"),
                                  QStringLiteral("P.O42.5"), QStringLiteral("t"),       QStringLiteral("40"),
                                  QStringLiteral("450"),     QStringLiteral("18000"),   QStringLiteral("0")};
        w.Click(QStringLiteral("BtnInsert"));
        w.Click(QStringLiteral("SpeedButton2"));
        m.CdsMaster.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("C类"));
        m.CdsMaster.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("水泥调价"));
        m.CdsMaster.fieldByName(QStringLiteral("bgdj")).setAsFloat(480);
        Shot(w, "material-variation");
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from BG005 where ProjID='01001G' and bge=19200")), 1);
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->footerText(grid->gridColumnOf(QStringLiteral("jecy"))), QStringLiteral("14200"));
    });
}

struct SheetAction {
    const char* action;
    bool installMode;
    const char* type;
    const char* form;
    const char* master;
    const char* detail;
};

class VariationSheetActions : public ::testing::TestWithParam<SheetAction> {};

// Each action row of the variation sheet: its type, template and tables.
TEST_P(VariationSheetActions, OpenTheSheetWithTheRowsSettings) {
    const SheetAction a = GetParam();
    VariationWindows f;
    f.session.Record().IsAZ = a.installMode;
    f.openFromAction<framework::SheetFormWindow>(QString::fromLatin1(a.action), [&](framework::SheetFormWindow& w) {
        auto& m = w.FormAs<VariationSheetModel>();
        EXPECT_EQ(m.TheType, QString::fromLatin1(a.type));
        EXPECT_EQ(m.MasterTable.toUpper(), QString::fromLatin1(a.master));
        EXPECT_EQ(m.DetailTable.toUpper(), QString::fromLatin1(a.detail));
        EXPECT_TRUE(m.Sheet().TemplateFile.endsWith(QStringLiteral("FormList/") + QString::fromUtf8(a.form)))
            << m.Sheet().TemplateFile.toStdString();
        int c = 0, r = 0;
        EXPECT_TRUE(m.Sheet().LocateName(QStringLiteral("M_BillNo"), &c, &r));
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, VariationSheetActions,
                         ::testing::Values(SheetAction{"ActNBBGQZ", false, "1", "BG变更签证单.cll", "BG002", "BG0021"},
                                           SheetAction{"ActNBBGQZ", true, "2", "BG变更签证单.cll", "BG002", "BG0021"},
                                           SheetAction{"actbggcl", false, "1", "BG变更签证单.cll", "BG002", "BG0021"},
                                           SheetAction{"actBGZBGCL", false, "1", "BG变更签证单ZB.cll", "BG001", "BG0011"},
                                           SheetAction{"actZBBG_DERGF", false, "12", "BG变更签证单derg.cll", "BG001", "BG0012"},
                                           SheetAction{"actZBBG_cl", false, "13", "BG变更签证单tjcl.cll", "BG002", "BG0021"},
                                           SheetAction{"ActBGCL", false, "13", "BG变更签证单tjcl.cll", "BG002", "BG0021"},
                                           SheetAction{"actZBBG_QT", false, "15", "BG变更签证单QT.cll", "BG002", "BG0021"}));

// "复制表头表尾" of the bills stands at the sheet's right, under "每页打印表尾", 30 pixels or more
// below the sheet's top (clear of its frozen header row), and follows the sheet when the window
// is resized.
TEST(VariationWindowsGui, CopyBoxStandsUnderThePrintBoxAtTheSheetsRight) {
    VariationWindows f;
    f.openFromAction<framework::SheetFormWindow>(QStringLiteral("actBGZBGCL"), [&](framework::SheetFormWindow& w) {
        framework::BoundSheetWindow* part = w.SheetPart();
        ASSERT_NE(part, nullptr);
        QWidget* copy = w.Widget(QStringLiteral("ChkBoxCopy"));
        ASSERT_NE(copy, nullptr);
        QCheckBox* print = part->PrintFooterBox();
        for (const QSize size : {QSize(1000, 650), QSize(1280, 760)}) {
            w.resize(size);
            QApplication::processEvents();
            ASSERT_TRUE(copy->isVisible());
            EXPECT_EQ(copy->parentWidget(), part);
            const QRect sheet = part->Sheet()->geometry();
            EXPECT_EQ(copy->x(), sheet.right() - copy->width() - 20) << size.width();
            EXPECT_EQ(copy->y(), std::max(sheet.top() + 30, print->geometry().bottom() + 3)) << size.width();
            EXPECT_FALSE(copy->geometry().intersects(print->geometry())) << size.width();
            EXPECT_EQ(qobject_cast<QAbstractButton*>(copy)->text(), QStringLiteral("复制表头表尾"));
        }
    });
}

// A new type-1 bill: three ticked cost plan items fill the clicked row and two rows below it, and
// no empty row follows them.
TEST(VariationWindowsGui, SheetPickOfThreeItemsFillsThreeRows) {
    VariationWindows f;
    f.session.Record().ProjID = QStringLiteral("01002G");
    f.openFromAction<framework::SheetFormWindow>(QStringLiteral("actbggcl"), [&](framework::SheetFormWindow& w) {
        auto& m = w.FormAs<VariationSheetModel>();
        // an empty list starts with a new bill already
        if (m.BG001.state() != dataset::DataSetState::Insert) w.Run([&] { m.BtnInsertClick(); });
        framework::SheetBinder& b = m.Sheet();
        EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_JSTYPE")), QStringLiteral("A类"));
        EXPECT_TRUE(b.GetNamedCellText(QStringLiteral("M_BillNo")).startsWith(QStringLiteral("BGL.")))
            << b.GetNamedCellText(QStringLiteral("M_BillNo")).toStdString() << f.texts().join(QStringLiteral("|")).toStdString();
        int c = 0, r = 0;
        ASSERT_TRUE(b.LocateName(QStringLiteral("N_SubProjName"), &c, &r));
        const int first = b.FieldRow + 1;
        b.CellEx().moveToCell(c, first);
        core::SetModalShowHook([&](QWidget* window) {
            auto* p = qobject_cast<TFrmSubProjQD*>(window);
            ASSERT_NE(p, nullptr);
            for (int i : {4, 0, 2}) p->Tree()->toggleCheck(p->Tree()->topLevelItem(i));
            p->Click(QStringLiteral("btnOK"));
        });
        const int before = b.LastRecordRow;
        b.CellEx().clickButton(c, first);
        core::SetModalShowHook([](QWidget* w2) { veltrane::testsupport::CloseShown(w2); });
        b.LocateRecordEnd();
        int sc = 0, sr = 0;
        ASSERT_TRUE(b.LocateName(QStringLiteral("N_SubProjID"), &sc, &sr));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.CellEx().getCellString(sc, first + i, 0).isEmpty()) << i;
        EXPECT_EQ(b.CellEx().getCellString(sc, first + 3, 0), QString());
        EXPECT_EQ(b.LastRecordRow, before + 2);  // three rows written, the trailing empty one removed
        Shot(w, "variation-sheet");
        if (b.Context.PickWindows().Exists(QStringLiteral("TFrmSubProjQD"))) b.Context.PickWindows().Free(QStringLiteral("TFrmSubProjQD"));
    });
}

}  // namespace
}  // namespace veltrane::boq::test
