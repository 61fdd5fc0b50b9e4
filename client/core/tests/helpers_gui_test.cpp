// The window helpers: modal opener, pick dialogs, settings memory, the date check, text
// replacement and tree check states.
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane::core;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Points the application path at a fresh temporary directory for as long as the object lives. The
// member dir is built before the constructor body runs and removed after the destructor body, so
// the path never names a directory that is already gone.
class TempAppPath {
public:
    TempAppPath() { SetAppPath(dir.path()); }
    ~TempAppPath() { SetAppPath(QString()); }
    QTemporaryDir dir;
};

// ---- modal opener ----

TEST(ShowModalForm, NothingShownTwiceAndTheReferenceEmptiesAgain) {
    int shown = 0;
    // Starts at a value the test does not expect from the opener, so the 0 checked later proves
    // that the nested request was made and answered.
    int nested = -1;
    QPointer<QWidget> ref;
    SetModalShowHook([&](QWidget* w) {
        ++shown;
        // A second request through the same reference while the window shows opens nothing.
        nested = ShowModalForm(QStringLiteral("TFrmHelperTestA"), ref);
        // This property becomes the result of ShowModalForm: the 1 set here is the 1 expected from
        // the outer call.
        w->setProperty("modalResult", 1);
        veltrane::testsupport::CloseShown(w);
    });
    EXPECT_EQ(ShowModalForm(QStringLiteral("TFrmHelperTestA"), ref), 1);
    // The hook captures locals by reference, so it has to be removed before they go out of scope.
    SetModalShowHook(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(AppModalLock().depth(), 0);
}

TEST(ShowModalForm, FailureReleasesTheLockAndTheReference) {
    // The factory throws before any window exists, so the opener has to undo its lock and
    // reference on the error path; no show hook is needed.
    ReplacedFormClass failing(QStringLiteral("TFrmHelperFailing"), [](QWidget*) -> QWidget* { throw Error(QStringLiteral("创建失败")); });
    QPointer<QWidget> ref;
    EXPECT_THROW(ShowModalForm(QStringLiteral("TFrmHelperFailing"), ref), Error);
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(AppModalLock().depth(), 0);
}

TEST(ShowModalForm, ModalWindowMayOpenAnotherOne) {
    std::vector<int> depths;
    SetModalShowHook([&](QWidget* w) {
        // Read while the window is showing, so the window counts itself: 1 for the outer one, 2
        // for the inner one.
        depths.push_back(AppModalLock().depth());
        // Only the first run of the hook opens another window. The inner run finds two depths
        // recorded and just closes; without this test the hook would call itself without end.
        if (depths.size() == 1) ShowModalForm(QStringLiteral("TFrmHelperTestInner"));
        veltrane::testsupport::CloseShown(w);
    });
    ShowModalForm(QStringLiteral("TFrmHelperTestOuter"));
    SetModalShowHook(nullptr);
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
}

// A window opened through its class's reference, in whose loop windows of many classes never opened
// before come and go (each given a reference of its own): when it closes, the opener frees it
// through the reference it took before, which still holds it, and empties it.
TEST(ShowModalForm, WindowsOfNewClassesOpenedMeanwhileLeaveTheOpenersReference) {
    const QString outer = QStringLiteral("TFrmHelperTestHolder");
    // Keeps the address of the reference, not its value. It is compared at the end, because a
    // store that moved its entries while 200 classes were added would leave the opener with a
    // dangling pointer.
    QPointer<QWidget>* const reference = &FormRef(outer);
    QPointer<QWidget> shown;
    std::vector<QPointer<QWidget>> others;
    SetModalShowHook([&](QWidget* w) {
        if (w->property("windowClass").toString() == outer) {
            shown = w;
            // Each call enters this hook again under another class name and takes the other
            // branch, so the nesting stays one level deep and 200 windows are collected.
            for (int i = 0; i < 200; ++i) ShowModalForm(QStringLiteral("TFrmHelperTestOther%1").arg(i));
            w->setProperty("modalResult", 1);
        } else {
            others.emplace_back(w);
        }
        veltrane::testsupport::CloseShown(w);
    });
    const int result = ShowModalForm(outer);
    SetModalShowHook(nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(&FormRef(outer), reference);
    ASSERT_EQ(others.size(), 200u);
    // A QPointer empties itself when its widget is destroyed, so null here means the window was
    // freed, not merely closed.
    for (const QPointer<QWidget>& w : others) EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(FormRef(outer).isNull());
    EXPECT_EQ(AppModalLock().depth(), 0);
}

TEST(ExecModal, AVisibleWindowCannotBeShownModally) {
    QWidget w;
    // Shown the ordinary way first, which is the state ExecModal must refuse.
    w.show();
    try {
        ExecModal(&w);
        FAIL();
    } catch (const Error& e) {
        // The application's handler shows no error whose text contains "visible".
        EXPECT_FALSE(PrepareAppException(e.message()).shown);
    }
}

// ---- pick dialogs ----

class PickWindow : public QDialog, public PickSource {
public:
    explicit PickWindow(QWidget* parent) : QDialog(parent) {}
    // One fixed row serves both the counterparty and the material dialogs. A field name outside
    // the row yields an empty string.
    QVariant pickedValue(const QString& field) const override {
        static const QHash<QString, QString> row = {{QStringLiteral("CGComID"), QStringLiteral("C01")},
                                                    {QStringLiteral("CGComName"), U("示范供应商")},
                                                    {QStringLiteral("SName"), U("螺纹钢")},
                                                    {QStringLiteral("theType"), QStringLiteral("HRB400")},
                                                    {QStringLiteral("theUnit"), U("吨")}};
        return row.value(field);
    }
};

// Stores the value apart from the edit's own text, so a test can tell whether a picker went
// through setFieldValue or through setText.
class DataAwareEdit : public QLineEdit, public DataAwareControl {
public:
    void setFieldValue(const QVariant& v) override { fieldValue = v.toString(); }
    QString fieldValue;
};

TEST(PickDialogs, OkCopiesTheRowCancelLeavesTheControls) {
    ReplacedFormClass counterparties(QStringLiteral("TfrmCGComName"), [](QWidget* p) { return new PickWindow(p); });
    ReplacedFormClass materials(QStringLiteral("TFrmMaterialInfo"), [](QWidget* p) { return new PickWindow(p); });
    bool ok = true;
    // The cast relies on every window shown here being a QDialog, which holds because both classes
    // are replaced by PickWindow. Since ok is captured by reference, changing it later turns the
    // same hook from OK to Cancel.
    SetModalShowHook([&](QWidget* w) { ok ? static_cast<QDialog*>(w)->accept() : static_cast<QDialog*>(w)->reject(); });

    QString id = QStringLiteral("old"), name = QStringLiteral("old");
    EXPECT_TRUE(PickCounterparty(&id, &name));
    EXPECT_EQ(id, QStringLiteral("C01"));
    EXPECT_EQ(name, U("示范供应商"));

    QLineEdit plain;
    DataAwareEdit bound;
    EXPECT_TRUE(PickCounterpartyToEdits(&plain, &bound));
    EXPECT_EQ(plain.text(), QStringLiteral("C01"));
    EXPECT_EQ(bound.fieldValue, U("示范供应商"));
    // The bound control got its value through setFieldValue alone; its visible text was not
    // written as well.
    EXPECT_TRUE(bound.text().isEmpty());
    EXPECT_TRUE(PickCounterpartyToEdits(nullptr, &plain));  // either control may be absent
    EXPECT_EQ(plain.text(), U("示范供应商"));

    QComboBox a, b, c;
    // The boxes have no items, and a box that is not editable cannot take a text missing from its
    // list.
    a.setEditable(true);
    b.setEditable(true);
    PickMaterialToCombos(&a, &b, nullptr);
    EXPECT_EQ(a.currentText(), U("螺纹钢"));
    EXPECT_EQ(b.currentText(), QStringLiteral("HRB400"));

    ok = false;
    // Filled again so that the empty strings below show a deliberate clearing and not leftovers.
    id = name = QStringLiteral("old");
    EXPECT_FALSE(PickCounterparty(&id, &name));
    EXPECT_TRUE(id.isEmpty());  // emptied first
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(FormRef(QStringLiteral("TfrmCGComName")));  // freed afterwards
    SetModalShowHook(nullptr);
}

TEST(PickDialogs, PlaceholderPicksNothing) {
    SetModalShowHook([](QWidget* w) {
        // The window reports OK, so the false answer below cannot be put down to a cancel: a
        // placeholder has no row to give.
        w->setProperty("modalResult", 1);
        veltrane::testsupport::CloseShown(w);
    });
    QLineEdit e;
    e.setText(QStringLiteral("kept"));
    EXPECT_FALSE(PickClerkToEdits(&e, nullptr));  // "TfrmComClerkInfo" is not built here
    EXPECT_EQ(e.text(), QStringLiteral("kept"));
    SetModalShowHook(nullptr);
}

// ---- settings memory ----

TEST(ComboHistory, KeyIsFormNameAndBoxNameAndTheStoredListReplacesTheDesignedOne) {
    TempAppPath app;
    QWidget form;
    form.setObjectName(QStringLiteral("FrmLogin"));
    auto* user = new QComboBox(&form);
    user->setObjectName(QStringLiteral("ComboBoxUserID"));
    user->setEditable(true);
    user->addItems({QStringLiteral("designed")});
    auto* tagged = new QComboBox(&form);
    tagged->setObjectName(QStringLiteral("cbTagged"));
    tagged->setEditable(true);
    // A Tag of 1 keeps the box out of the history: its text "x" is neither saved nor cleared
    // below.
    tagged->setProperty("Tag", 1);
    tagged->setEditText(QStringLiteral("x"));
    auto* bound = new QComboBox(&form);
    bound->setObjectName(QStringLiteral("dbcbType"));
    bound->setEditable(true);
    // Marks the box as data-aware; its history is read back with true as the last argument, while
    // the plain boxes use false.
    bound->setProperty("dataAware", true);

    LoadComboHistory(&form);  // nothing stored: the designed list goes
    EXPECT_EQ(user->count(), 0);
    // The blanks around the name are dropped on saving: the stored entry is "zhangsan".
    user->setEditText(QStringLiteral(" zhangsan "));
    bound->setEditText(QStringLiteral("HRB400"));
    SaveComboHistory(&form);
    SaveComboHistory(&form);  // the same text is not added twice
    ClientSettings ini;
    EXPECT_EQ(ini.comboHistory(QStringLiteral("FrmLogin"), QStringLiteral("ComboBoxUserID"), false),
              QStringList{QStringLiteral("zhangsan")});
    EXPECT_EQ(ini.comboHistory(QStringLiteral("FrmLogin"), QStringLiteral("dbcbType"), true), QStringList{QStringLiteral("HRB400")});
    EXPECT_TRUE(ini.comboHistory(QStringLiteral("FrmLogin"), QStringLiteral("cbTagged"), false).isEmpty());

    ClearComboTexts(&form);
    EXPECT_TRUE(user->currentText().isEmpty());
    EXPECT_EQ(tagged->currentText(), QStringLiteral("x"));
}

TEST(GridColumns, WidthsByCaptionGridAndField) {
    TempAppPath app;
    QWidget form;
    form.setWindowTitle(U("材料入库"));
    QTableView grid(&form);
    grid.setObjectName(QStringLiteral("DBGrid1"));
    // No rows are needed, since the widths depend on the headers alone.
    QStandardItemModel model(0, 2);
    model.setHeaderData(0, Qt::Horizontal, U("名称"));
    // Column 0 carries a field name besides its caption, and its width is stored under that name.
    // Column 1 has only the caption "Price", yet its width must survive as well.
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("SName"), FieldNameRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Price"));
    grid.setModel(&model);
    grid.setColumnWidth(0, 120);
    grid.setColumnWidth(1, 75);
    SaveGridColumns(&form, &grid);
    // The final 0 is the width returned when nothing is stored, so 120 can only come from the
    // saved settings.
    EXPECT_EQ(ClientSettings().gridColumnWidth(U("材料入库"), QStringLiteral("DBGrid1"), QStringLiteral("SName"), 0), 120);
    // Both widths are spoiled first, so the 120 and 75 expected below must come from loading.
    grid.setColumnWidth(0, 10);
    grid.setColumnWidth(1, 10);
    LoadGridColumns(&form, &grid);
    EXPECT_EQ(grid.columnWidth(0), 120);
    EXPECT_EQ(grid.columnWidth(1), 75);

    // The form caption and grid name match the saved ones but the field does not, so the lookup
    // finds nothing.
    std::vector<GridColumn> cols{{QStringLiteral("Unknown"), 33}};
    LoadGridColumns(U("材料入库"), QStringLiteral("DBGrid1"), cols);
    EXPECT_EQ(cols[0].width, 33);  // default: the current width
}

// ---- checks and text ----

TEST(CheckDateText, FromTheFoundingOfTheRepublic) {
    // The last refused day and, on the next line, the first accepted one pin the lower limit
    // exactly.
    EXPECT_THROW(CheckDateText(QStringLiteral("1949-09-30")), Error);
    EXPECT_NO_THROW(CheckDateText(QStringLiteral("1949-10-01")));
    EXPECT_NO_THROW(CheckDateText(QStringLiteral("2024-2-9")));
    try {
        // Well formed but not a real day, as February 2024 has 29 days; the check must go beyond
        // the pattern of the text.
        CheckDateText(QStringLiteral("2024-02-30"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), U("日期不正确,请检查!"));
    }
    EXPECT_THROW(CheckDateText(QStringLiteral("abc")), Error);
    EXPECT_THROW(CheckDateText(QString()), Error);
}

TEST(ReplaceAllText, LeftToRightWithoutOverlaps) {
    QString r = QStringLiteral("untouched");
    // Matches are taken at positions 0 and 2, giving "bb"; the earlier content of r is replaced,
    // not appended to.
    ReplaceAllText(QStringLiteral("aaaa"), QStringLiteral("aa"), QStringLiteral("b"), r);
    EXPECT_EQ(r, QStringLiteral("bb"));
    // After the match at 0 a single "a" remains, too short to match, and is copied as it is.
    ReplaceAllText(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b"), r);
    EXPECT_EQ(r, QStringLiteral("ba"));
    // The replacement contains the text searched for. Inserted text is not searched again,
    // otherwise this would never end.
    ReplaceAllText(QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("bb"), r);
    EXPECT_EQ(r, QStringLiteral("abbc"));
    // An empty search text matches nowhere, so the source is copied unchanged.
    ReplaceAllText(QStringLiteral("abc"), QString(), QStringLiteral("x"), r);
    EXPECT_EQ(r, QStringLiteral("abc"));
    r = QStringLiteral("untouched");
    // A source of nothing but blanks leaves r as it was, even though the search text occurs in it
    // three times.
    ReplaceAllText(QStringLiteral("   "), QStringLiteral(" "), QStringLiteral("x"), r);
    EXPECT_EQ(r, QStringLiteral("untouched"));
}

// ---- tree check states ----

TEST(TreeChecks, ToggleFollowsChildrenAndParents) {
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree);
    auto* a = new QTreeWidgetItem(root);
    auto* b = new QTreeWidgetItem(root);
    auto* a1 = new QTreeWidgetItem(a);
    auto* a2 = new QTreeWidgetItem(a);
    // States are 0 for unchecked, 1 for checked and 2 for mixed. The tree is root over a and b,
    // with a1 and a2 under a, and each node starts unchecked.
    for (QTreeWidgetItem* n : {root, a, b, a1, a2}) SetNodeCheckState(n, 0);

    // Checking a node checks its children; its parent is mixed while a sibling is not.
    tree.setCurrentItem(a);
    // Works on the tree's current item, so setCurrentItem has to come first. Here a goes from 0 to
    // 1 and takes a1 and a2 along, while b is still 0 and leaves root at 2.
    ToggleTreeNodeCheck(&tree, true);
    EXPECT_EQ(NodeCheckState(a), 1);
    EXPECT_EQ(NodeCheckState(a1), 1);
    EXPECT_EQ(NodeCheckState(a2), 1);
    EXPECT_EQ(NodeCheckState(root), 2);
    EXPECT_EQ(a1->checkState(0), Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);

    // Away from the check image nothing changes.
    tree.setCurrentItem(b);
    ToggleTreeNodeCheck(&tree, false);
    EXPECT_EQ(NodeCheckState(b), 0);
    ToggleTreeNodeCheck(&tree, true);
    // With a and b both at 1, root turns from mixed to checked.
    EXPECT_EQ(NodeCheckState(root), 1);

    // Toggling a checked node whose sibling is checked makes every ancestor mixed.
    tree.setCurrentItem(a1);
    // a1 goes from 1 to 0 while a2 stays at 1, so a becomes 2, and root follows although b is
    // still checked.
    ToggleTreeNodeCheck(&tree, true);
    EXPECT_EQ(NodeCheckState(a1), 0);
    EXPECT_EQ(NodeCheckState(a), 2);
    EXPECT_EQ(NodeCheckState(root), 2);

    // A mixed node becomes checked.
    tree.setCurrentItem(a);
    // From 2 the toggle goes to 1, not 0, and a1, unchecked just before, is checked again with its
    // parent.
    ToggleTreeNodeCheck(&tree, true);
    EXPECT_EQ(NodeCheckState(a), 1);
    EXPECT_EQ(NodeCheckState(a1), 1);
}

// ---- helpers of the action windows ----

TEST(WindowTabs, TheTabBarTBCListIsFoundInAnyWindow) {
    TFrmPlaceholder p(QStringLiteral("TFrmX"));
    // A QTabBar ignores an index it does not have, so reading back 3 also shows that the
    // placeholder has at least four tabs.
    EXPECT_TRUE(SelectWindowTab(&p, 3));
    EXPECT_EQ(p.tabBar()->currentIndex(), 3);
    // The tab is hidden, not removed, so the indexes of the others do not shift and tab 0 can
    // still be queried.
    EXPECT_TRUE(HideWindowTab(&p, 0));
    EXPECT_FALSE(p.tabBar()->isTabVisible(0));
    QWidget plain;
    // A plain widget has neither the tab bar nor the button, and the helpers answer false instead
    // of raising an error.
    EXPECT_FALSE(SelectWindowTab(&plain, 1));
    EXPECT_FALSE(ClickWindowButton(&plain, QStringLiteral("btnQryEx")));
}

}  // namespace
