// The materials windows without a display: each opens from its menu action (not the
// placeholder), the catalogue refuses to close while its close-allowed flag is off, the tree
// list's ticks spread to children and parents, the directory editor hides the resource-only inputs
// for the document classes, and the catalogue serves the binder's multi-pick.
#include "materials_support.h"
#include "windows_support.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/os/gbk.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/register.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QTabBar>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QComboBox>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

class MaterialsWindows : public ::testing::Test {
protected:
    void TearDown() override {
        if (auto* c = qobject_cast<MaterialInfoWindow*>(window.get())) c->Rules().CloseAllowed = true;
        window.reset();
    }
    void runAction(const char* action, std::function<void(QWidget*)> inspect) { actions.runAction(action, inspect); }

    // The catalogue on the company library, shown outside any action.
    MaterialInfoWindow* openCatalogue() {
        f.session.Record().ResSelect = QStringLiteral("1");
        window.reset(core::CreateWindowOfClass(QStringLiteral("TFrmMaterialInfo")));
        auto* catalogue = qobject_cast<MaterialInfoWindow*>(window.get());
        if (!catalogue) return nullptr;
        catalogue->show();
        settle();
        return catalogue;
    }

    MaterialsFixture f;
    ActionRunner<core::SimpleRunDescriptor> actions;
    std::unique_ptr<QWidget> window;
};

TEST_F(MaterialsWindows, TheCatalogueOpensFromItsActionAndClosesOnlyWhenAllowed) {
    f.session.Record().ResSelect = QStringLiteral("1");
    runAction("actMaterialInfo", [&](QWidget* w) {
        auto* catalogue = qobject_cast<MaterialInfoWindow*>(w);
        ASSERT_NE(catalogue, nullptr) << w->metaObject()->className();
        TFrmMaterialInfo& r = catalogue->Rules();
        EXPECT_EQ(catalogue->windowTitle(), QStringLiteral("人材机资源"));
        EXPECT_TRUE(catalogue->Tabs()->isVisible());                    // no type code: every class
        EXPECT_EQ(catalogue->DirectoryTree()->topLevelItemCount(), 1);  // "建筑材料" of the company library
        // choosing a directory lists its resources
        framework::PickTree* tree = catalogue->DirectoryTree();
        tree->expandAll();
        QTreeWidgetItem* steel = tree->findItems(QStringLiteral("钢材"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(steel, nullptr);
        // (the first page shown on opening has put the tree on its first row's directory)
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->setCurrentItem(steel);
        EXPECT_EQ(r.MaterialInfo.recordCount(), 3);
        // the list writes the reference price to five places: 螺纹钢 HRB400 Φ12 at 4300
        auto* grid = catalogue->findChild<QTableView*>(QStringLiteral("DBGEHMaster"));
        ASSERT_NE(grid, nullptr);
        QAbstractItemModel* m = grid->model();
        int priceColumn = -1, typeColumn = -1;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString field = m->headerData(c, Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString();
            if (field.compare(QStringLiteral("Price"), Qt::CaseInsensitive) == 0) priceColumn = c;
            if (field.compare(QStringLiteral("TheType"), Qt::CaseInsensitive) == 0) typeColumn = c;
        }
        ASSERT_NE(priceColumn, -1);
        ASSERT_NE(typeColumn, -1);
        QStringList prices;
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, typeColumn).data().toString() == QStringLiteral("HRB400 Φ12"))
                prices << m->index(row, priceColumn).data().toString();
        EXPECT_EQ(prices, QStringList{QStringLiteral("4300.00000")});
        // the close-allowed flag holds the window open
        r.CloseAllowed = false;
        catalogue->close();
        EXPECT_TRUE(catalogue->isVisible());
        // the exit button lets it go
        catalogue->Click(QStringLiteral("BtnExit"));
        settle();
        EXPECT_FALSE(catalogue->isVisible());
    });
}

// The tree list's name column offers the fixed list of names: F2 on a resource's name opens the
// drop-down with the eleven names, and the one chosen becomes the resource's name.
TEST_F(MaterialsWindows, TheTreeListNameColumnOffersItsNames) {
    f.session.Record().ResSelect = QStringLiteral("1");
    runAction("actMaterialInfo", [&](QWidget* w) {
        auto* catalogue = qobject_cast<MaterialInfoWindow*>(w);
        ASSERT_NE(catalogue, nullptr);
        TFrmMaterialInfo& r = catalogue->Rules();
        framework::PickTree* dirs = catalogue->DirectoryTree();
        dirs->expandAll();
        QTreeWidgetItem* steel = dirs->findItems(QStringLiteral("钢材"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(steel, nullptr);
        dirs->setCurrentItem(dirs->topLevelItem(0));
        dirs->setCurrentItem(steel);
        catalogue->SetValue(QStringLiteral("TreeVisible"), true);
        catalogue->SetValue(QStringLiteral("GridVisible"), false);
        settle();
        framework::PickTree* list = catalogue->TreeList();
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("名称"));
        QTreeWidgetItem* item = list->findItems(QStringLiteral("圆钢"), Qt::MatchExactly | Qt::MatchRecursive, 3).value(0);
        ASSERT_NE(item, nullptr);
        const QString id = item->text(2);
        list->setFocus();
        list->setCurrentItem(item, 3);  // the node becomes the current record (the tree follows it) ...
        list->setCurrentItem(item, 3);  // ... and its name cell the current cell
        ASSERT_EQ(list->currentColumn(), 3);
        QTest::keyClick(list, Qt::Key_F2);
        settle();
        auto* box = list->findChild<QComboBox*>(QStringLiteral("ChoiceEditor"));
        ASSERT_NE(box, nullptr);
        QStringList offered;
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("钢筋制作绑扎"), QStringLiteral("模板安拆"), QStringLiteral("脚手架搭拆"),
                                        QStringLiteral("砼浇筑"), QStringLiteral("砌砖"), QStringLiteral("抹灰"), QStringLiteral("防水"),
                                        QStringLiteral("保温"), QStringLiteral("栽树"), QStringLiteral("人工挖填土方"),
                                        QStringLiteral("人工运土方")}));
        EXPECT_EQ(box->currentText(), QStringLiteral("圆钢"));
        box->setCurrentIndex(offered.indexOf(QStringLiteral("抹灰")));
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        ASSERT_TRUE(r.MaterialInfo.locate(QStringLiteral("MaterialID"), id));
        EXPECT_EQ(r.MaterialInfo.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("抹灰"));
        // the other columns are not edited
        QTreeWidgetItem* again = list->findItems(id, Qt::MatchExactly | Qt::MatchRecursive, 2).value(0);
        ASSERT_NE(again, nullptr);
        list->setCurrentItem(again, 4);
        list->setCurrentItem(again, 4);
        ASSERT_EQ(list->currentColumn(), 4);
        QTest::keyClick(list, Qt::Key_F2);
        settle();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(focus && focus != list && list->isAncestorOf(focus)) << focus->metaObject()->className();
        r.MaterialInfo.cancel();
        r.CloseAllowed = true;
    });
}

// The resource names the catalogue's grid shows, in its order.
QStringList listedNames(MaterialInfoWindow* catalogue) {
    QStringList names;
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(catalogue->Grid());
    const int name = grid ? grid->dataModel()->columnOf(QStringLiteral("SName")) : -1;
    for (int row = 0; name >= 0 && row < grid->model()->rowCount(); ++row) names << grid->model()->index(row, name).data().toString();
    return names;
}

void clickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    settle();
}

TEST_F(MaterialsWindows, TheCatalogueOpensWithItsFirstPageAndAClickOnTheShownDirectoryListsIt) {
    f.typeCode(QStringLiteral("3"));  // the machines: "塔式起重机" is the first directory by name
    const int before = f.pages;
    MaterialInfoWindow* catalogue = openCatalogue();
    ASSERT_NE(catalogue, nullptr);
    auto* count = qobject_cast<QLabel*>(catalogue->Widget(QStringLiteral("lblTotal")));
    ASSERT_NE(count, nullptr);
    // nothing cached: the list opens with the first page of the class's resources, read once
    EXPECT_EQ(f.pages, before + 1);
    EXPECT_EQ(listedNames(catalogue), QStringList{QStringLiteral("塔式起重机")});
    EXPECT_EQ(count->text(), QStringLiteral("已列出1条;共1条"));
    framework::PickTree* tree = catalogue->DirectoryTree();
    QTreeWidgetItem* shown = tree->currentItem();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->text(0), QStringLiteral("塔式起重机"));
    // a click on it lists its resources, with one read
    const int pages = f.pages;
    clickItem(tree, shown);
    EXPECT_EQ(f.pages, pages + 1);
    EXPECT_EQ(listedNames(catalogue), QStringList{QStringLiteral("塔式起重机")});
    EXPECT_EQ(count->text(), QStringLiteral("已列出1条;共1条"));
    if (const char* dir = std::getenv("VELTRANE_SHOT_DIR"))
        catalogue->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("catalogue-shown-directory-clicked.png")));
}

TEST_F(MaterialsWindows, EachClickOnADirectoryListsItOnce) {
    MaterialInfoWindow* catalogue = openCatalogue();  // the company library's materials
    ASSERT_NE(catalogue, nullptr);
    auto* count = qobject_cast<QLabel*>(catalogue->Widget(QStringLiteral("lblTotal")));
    ASSERT_NE(count, nullptr);
    framework::PickTree* tree = catalogue->DirectoryTree();
    auto item = [tree](const char* name) {
        return tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    };
    ASSERT_NE(item("钢材"), nullptr);
    ASSERT_NE(item("水泥"), nullptr);
    const QStringList steel = {QStringLiteral("螺纹钢"), QStringLiteral("螺纹钢"), QStringLiteral("圆钢")};
    struct Step {
        const char* directory;
        QStringList names;
    } steps[] = {{"钢材", steel}, {"钢材", steel}, {"水泥", {QStringLiteral("普通硅酸盐水泥")}}, {"钢材", steel}};
    for (const Step& step : steps) {
        const int pages = f.pages;
        clickItem(tree, item(step.directory));
        EXPECT_EQ(f.pages, pages + 1) << step.directory;
        EXPECT_EQ(tree->currentItem(), item(step.directory));
        EXPECT_EQ(listedNames(catalogue), step.names) << step.directory;
        EXPECT_EQ(count->text(), QStringLiteral("已列出%1条;共%1条").arg(step.names.size())) << step.directory;
    }
    // a right click (the directory menu) lists nothing
    const int pages = f.pages;
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item("钢材")).center());
    settle();
    EXPECT_EQ(f.pages, pages);
}

TEST_F(MaterialsWindows, TicksOfTheTreeListSpreadToChildrenAndParents) {
    MaterialInfoWindow* catalogue = openCatalogue();
    ASSERT_NE(catalogue, nullptr);
    catalogue->SetValue(QStringLiteral("TreeVisible"), true);
    catalogue->SetValue(QStringLiteral("GridVisible"), false);
    EXPECT_TRUE(catalogue->TreeList()->isVisible());
    EXPECT_FALSE(catalogue->Grid()->isVisible());
    // a directory with two resources below it, as one list
    TFrmMaterialInfo& r = catalogue->Rules();
    r.MaterialInfo.close();
    r.MaterialInfo.setCommandText(
        QStringLiteral("select * from base008 where ComID='01' and ProjID='01' and "
                       "(MaterialID='202001002' or ParentID='202001002' or ParentID='202002001')"));
    r.MaterialInfo.open();
    framework::PickTree* list = catalogue->TreeList();
    ASSERT_EQ(list->topLevelItemCount(), 2);  // the directory and the resource of another directory
    QTreeWidgetItem* dir = list->findItems(QStringLiteral("202001002"), Qt::MatchExactly, 2).value(0);
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(dir->childCount(), 1);
    // ticking the parent ticks the child; unticking the child unticks the parent
    list->toggleCheck(dir);
    EXPECT_EQ(core::NodeCheckState(dir->child(0)), 1);
    list->toggleCheck(dir->child(0));
    EXPECT_EQ(core::NodeCheckState(dir), 0);
    list->toggleCheck(dir->child(0));
    EXPECT_EQ(core::NodeCheckState(dir), 1);
    // the nodes a multi-pick reads carry MaterialID in the third column
    std::vector<framework::PickNode> nodes = catalogue->Nodes();
    ASSERT_FALSE(nodes.empty());
    bool found = false;
    for (const framework::PickNode& n : nodes)
        if (n.text(2) == QStringLiteral("202001002")) {
            found = true;
            EXPECT_EQ(n.imageIndex, 1);
            ASSERT_EQ(n.children.size(), 1u);
            EXPECT_EQ(n.children[0].text(2), QStringLiteral("202001002001"));
            EXPECT_TRUE(catalogue->DataSet()->locate(QStringLiteral("MaterialID"), n.children[0].text(2)));
            EXPECT_EQ(catalogue->Value(QStringLiteral("SName")).toString(), QStringLiteral("普通硅酸盐水泥"));
        }
    EXPECT_TRUE(found);
    r.CloseAllowed = true;
}

TEST_F(MaterialsWindows, DirectoryActionsOpenTheEditorOnTheirClass) {
    struct Case {
        const char* action;
        const char* cls;
        int nodes;  // top-level directories of the system library's demo rows
    } cases[] = {{"act_aqDir", "805", 1}, {"act_zlDir", "803", 1}, {"act_jddir", "801", 1}, {"actzlml", "678", 1},
                 {"act_jsDir", "807", 1}, {"actGZLB", "777", 3},   {"actzlml1", "779", 1},  {"actzlml2", "879", 1}};
    const bool resourceInputs = false;  // every class here is above 677
    for (const Case& c : cases)
        runAction(c.action, [&](QWidget* w) {
            auto* editor = qobject_cast<ResInputWindow*>(w);
            ASSERT_NE(editor, nullptr) << c.action;
            EXPECT_EQ(editor->Rules().LibComID, QStringLiteral("def"));
            EXPECT_EQ(editor->Rules().ClassCode, QString::fromLatin1(c.cls));
            EXPECT_EQ(editor->Tree()->topLevelItemCount(), c.nodes) << c.action;
            EXPECT_EQ(editor->Widget(QStringLiteral("DBCmbPHBH"))->isVisible(), resourceInputs) << c.action;
            EXPECT_EQ(editor->Widget(QStringLiteral("DBChkIsUse"))->isVisible(), resourceInputs) << c.action;
            auto* caption = editor->findChild<QWidget*>(QStringLiteral("DBCmbPHBHLabel"));  // "三大材分类"
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->isVisible(), resourceInputs) << c.action;
            EXPECT_TRUE(editor->Widget(QStringLiteral("DBEdtSName"))->isVisible());
        });
}

TEST_F(MaterialsWindows, TheCataloguesEditorWorksOnItsDirectoryList) {
    MaterialInfoWindow* catalogue = openCatalogue();
    ASSERT_NE(catalogue, nullptr);
    // the editor opened meanwhile shows the catalogue's list and library, with resource inputs
    std::unique_ptr<QWidget> e(core::CreateWindowOfClass(QStringLiteral("TFrmResInput")));
    auto* editor = qobject_cast<ResInputWindow*>(e.get());
    ASSERT_NE(editor, nullptr);
    editor->show();
    settle();
    EXPECT_EQ(editor->Rules().Dir, &catalogue->Rules().MaterialInfoDir);
    EXPECT_EQ(editor->Rules().LibProjID, QStringLiteral("01"));
    EXPECT_TRUE(editor->Widget(QStringLiteral("DBCmbPHBH"))->isVisible());
    // a child added through the editor lands in the catalogue's list with the next code
    ClientDataSet& dirs = catalogue->Rules().MaterialInfoDir;
    ASSERT_TRUE(dirs.locate(QStringLiteral("MaterialID"), QStringLiteral("202002")));
    editor->Rules().AddChildClick();
    dirs.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral("防水涂料"));
    dirs.post();
    // 202002001 is taken: the number is drawn again
    EXPECT_EQ(dirs.fieldByName(QStringLiteral("MaterialID")).asString(), QStringLiteral("202002002"));
    EXPECT_EQ(dirs.fieldByName(QStringLiteral("Total")).asInteger(), 3);
    EXPECT_EQ(dirs.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("01"));
    EXPECT_EQ(dirs.fieldByName(QStringLiteral("EasyID")).asString(), QStringLiteral("FSTL"));
    e.reset();
    settle();
    catalogue->Rules().CloseAllowed = true;
}

}  // namespace

namespace {

TEST_F(MaterialsWindows, AKeyInTheDirectoryBoxPicksTheRowsDirectory) {
    MaterialInfoWindow* catalogue = openCatalogue();
    ASSERT_NE(catalogue, nullptr);
    f.picks[QStringLiteral("TFrmResInput")] = {QStringLiteral("202002001")};
    f.boxes.answers = {core::IDNO};  // a new row, not a copy
    catalogue->Click(QStringLiteral("BtnAddChild"));
    settle();
    auto* edit = qobject_cast<QLineEdit*>(catalogue->Widget(QStringLiteral("DBEdtParentID")));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    QTest::keyClicks(edit, QStringLiteral("x"));
    settle();
    EXPECT_EQ(catalogue->Rules().MaterialInfo.fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("202002001"));
    catalogue->Rules().MaterialInfo.cancel();
    catalogue->Rules().CloseAllowed = true;
}

}  // namespace

namespace {

TEST_F(MaterialsWindows, AWheelTurnMovesTheListsRow) {
    MaterialInfoWindow* catalogue = openCatalogue();
    ASSERT_NE(catalogue, nullptr);
    TFrmMaterialInfo& r = catalogue->Rules();
    ASSERT_TRUE(r.MaterialInfoDir.locate(QStringLiteral("MaterialID"), QStringLiteral("202001001")));
    r.DirectoryClick();
    settle();
    ASSERT_EQ(r.MaterialInfo.recordCount(), 3);
    r.MaterialInfo.first();
    auto* view = qobject_cast<QAbstractScrollArea*>(catalogue->Grid());
    ASSERT_NE(view, nullptr);
    QWheelEvent down(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    EXPECT_EQ(r.MaterialInfo.recNo(), 2);
    r.CloseAllowed = true;
}

}  // namespace

// Opened as a pick from a bill (the run descriptor still holds the bill's caption), the catalogue
// carries its own caption, opens with rows, and a double-click on a row of its grid picks that row
// instead of editing its name.
TEST_F(MaterialsWindows, AsAPickTheCatalogueHasItsOwnCaptionAndADoubleClickPicksTheRow) {
    f.session.Record().ResSelect = QStringLiteral("1");  // the company library's materials
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("材料入库"));
    QString title;
    QStringList shownNames;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto* catalogue = qobject_cast<MaterialInfoWindow*>(QApplication::activeModalWidget());
        if (!catalogue) return;
        title = catalogue->windowTitle();
        shownNames = listedNames(catalogue);
        auto* grid = qobject_cast<QAbstractItemView*>(catalogue->Grid());
        const int name = qobject_cast<framework::TDBGridEhEx*>(grid)->dataModel()->columnOf(QStringLiteral("SName"));
        const QRect cell = grid->visualRect(grid->model()->index(2, name));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
        if (catalogue->isVisible()) {  // not picked: let the test go on
            stillOpen = true;
            catalogue->Rules().MaterialInfo.cancel();
            catalogue->Click(QStringLiteral("BtnExit"));
        }
    });
    const std::optional<QStringList> picked = framework::AncestorEnvironment::Of(framework::ModuleContext())
                                                  .pick(QStringLiteral("TFrmMaterialInfo"),
                                                        {QStringLiteral("SName"), QStringLiteral("MaterialID")});
    EXPECT_EQ(title, QStringLiteral("人材机资源"));
    EXPECT_EQ(shownNames, (QStringList{QStringLiteral("螺纹钢"), QStringLiteral("螺纹钢"), QStringLiteral("圆钢"),
                                       QStringLiteral("普通硅酸盐水泥"), QStringLiteral("乳胶漆")}));
    EXPECT_FALSE(stillOpen);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (QStringList{QStringLiteral("圆钢"), QStringLiteral("202001001003")}));
    EXPECT_EQ(os::fromGbk(core::RunVars().CaptionName), QStringLiteral("材料入库"));  // the bill's, kept for it
}
