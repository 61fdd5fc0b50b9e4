// The users window ("系统用户") at the keyboard and mouse, against the stand-in server: a user is
// added by typing the login name, the name through the input method and the password, picking the
// company in the company window, and saving; the window opened again lists him, and the server keeps
// his password only as its digest's stored form. Only the widgets are driven.

#include "admin_e2e_support.h"
#include "users/password.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"

#include "veltrane/framework/grid/dbgrideh.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

void activate(QWidget* w) {
    if (QApplication::activeWindow() == w) return;
    w->activateWindow();
    QApplication::setActiveWindow(w);
    settle();
}

// A button of a window by its control name, clicked with the mouse; false when it is not there to click.
bool clickButton(framework::AncestorWindow* w, const char* name) {
    auto* b = qobject_cast<QAbstractButton*>(w->Widget(QString::fromLatin1(name)));
    if (!b || !b->isVisible() || !b->isEnabled()) return false;
    activate(w);
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
    return true;
}

QLineEdit* box(framework::AncestorWindow* w, const char* name) { return qobject_cast<QLineEdit*>(w->Widget(QString::fromLatin1(name))); }

// Keys typed into the box after a click on it, then Tab to leave it.
void typeInto(framework::AncestorWindow* w, QLineEdit* e, const QString& text) {
    activate(w);
    QTest::mouseClick(e, Qt::LeftButton);
    settle();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
    settle();
}

// Chinese through an input method: a composition, then the committed text, then Tab.
void composeInto(framework::AncestorWindow* w, QLineEdit* e, const QString& pinyin, const QString& text) {
    activate(w);
    QTest::mouseClick(e, Qt::LeftButton);
    settle();
    QInputMethodEvent preedit(pinyin, {});
    QApplication::sendEvent(e, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(e, &commit);
    QTest::keyClick(e, Qt::Key_Tab);
    settle();
}

// The texts of the grid's row whose column titled `keyTitle` reads `key`, by column title.
std::map<QString, QString> gridRow(framework::AncestorWindow* w, const QString& keyTitle, const QString& key) {
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    if (!grid || !grid->model()) return {};
    QAbstractItemModel* m = grid->model();
    std::map<QString, int> columns;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) columns[m->headerData(c, Qt::Horizontal).toString()] = c;
    if (!columns.count(keyTitle)) return {};
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, columns[keyTitle]).data().toString() != key) continue;
        std::map<QString, QString> row;
        for (const auto& [title, c] : columns) row[title] = m->index(r, c).data().toString();
        return row;
    }
    return {};
}

void shoot(QWidget* w, const char* name) {
    const char* dir = std::getenv("VELTRANE_SHOT_DIR");
    if (!dir) return;
    settle();
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

// The users window opened as its menu action opens it, at 1280x800.
framework::AncestorWindow* openUsers(Client& c) {
    c.open<TfrmSysUserRole>("TfrmSysUserRole", u"系统用户"_s, QStringLiteral("99"));
    framework::AncestorWindow* w = c.window.data();
    if (!w) return nullptr;
    w->resize(1280, 800);
    settle();
    return w;
}

TEST(UsersWidgets, TheListShowsTheUsersColumnsInTheirOrder) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    for (int col = 0; col < grid->gridColumnCount(); ++col)
        if (grid->gridColumnVisible(col)) titles << grid->gridColumnTitle(col);
    EXPECT_EQ(titles, (QStringList{u"序号"_s, u"禁用"_s, u"登陆名"_s, u"用户名称"_s, u"验证方式"_s, u"所属公司"_s, u"数据等级"_s,
                                   u"审核等级"_s, u"职务"_s, u"电话"_s, QStringLiteral("QQ")}));
    const std::map<QString, QString> row = gridRow(w, u"登陆名"_s, QStringLiteral("gsadmin"));
    const std::map<QString, QString> expected = {{u"序号"_s, QStringLiteral("2")},
                                                 {u"禁用"_s, QString()},
                                                 {u"登陆名"_s, QStringLiteral("gsadmin")},
                                                 {u"用户名称"_s, u"公司管理员"_s},
                                                 {u"验证方式"_s, u"仅密码验证"_s},
                                                 {u"所属公司"_s, u"示范建设集团有限公司"_s},
                                                 {u"数据等级"_s, QStringLiteral("9")},
                                                 {u"审核等级"_s, QStringLiteral("3")},
                                                 {u"职务"_s, u"商务经理"_s},
                                                 {u"电话"_s, QStringLiteral("13800000001")},
                                                 {QStringLiteral("QQ"), QStringLiteral("10001")}};
    EXPECT_EQ(row, expected);
    shoot(w, "users-list.png");
}

// 增加 shows the new row without a number (never "-1") while it is being added; once saved it has
// the number of its place, as every other row.
TEST(UsersWidgets, ANewRowShowsNoNumberUntilItIsSaved) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    // the grid's rows as (登陆名, 序号) texts
    auto shown = [&] {
        QAbstractItemModel* m = grid->model();
        int login = -1, number = -1;
        for (int col = 0; col < m->columnCount(); ++col) {
            const QString title = m->headerData(col, Qt::Horizontal).toString();
            if (title == u"登陆名"_s) login = col;
            if (title == u"序号"_s) number = col;
        }
        std::vector<std::pair<QString, QString>> rows;
        for (int r = 0; r < m->rowCount(); ++r) rows.emplace_back(m->index(r, login).data().toString(), m->index(r, number).data().toString());
        return rows;
    };
    const size_t users = shown().size();
    ASSERT_TRUE(clickButton(w, "BtnInsert"));
    typeInto(w, box(w, "DBEUserID"), QStringLiteral("zhouqi"));
    const auto adding = shown();
    ASSERT_EQ(adding.size(), users + 1);
    for (size_t r = 0; r < adding.size(); ++r)
        EXPECT_EQ(adding[r].second, adding[r].first == QStringLiteral("zhouqi") ? QString() : QString::number(r + 1)) << r;
    // posted (the next box is left with Tab), every row shows its place
    composeInto(w, box(w, "DBEUserName"), QStringLiteral("zhouqi"), u"周七"_s);
    typeInto(w, box(w, "DBEPassword"), QStringLiteral("Pass123"));
    ASSERT_TRUE(clickButton(w, "BtnApply"));
    const auto saved = shown();
    ASSERT_EQ(saved.size(), users + 1);
    for (size_t r = 0; r < saved.size(); ++r) EXPECT_EQ(saved[r].second, QString::number(r + 1)) << r;
}

TEST(UsersWidgets, AddTypedUserWithPickedCompanySaveReopen) {
    {
        Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(c.loggedIn);
        framework::AncestorWindow* w = openUsers(c);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), u"系统用户"_s);

        // 增加: the input panel opens with the login name box ready for keys
        ASSERT_TRUE(clickButton(w, "BtnInsert"));
        QLineEdit* login = box(w, "DBEUserID");
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), login);
        typeInto(w, login, QStringLiteral("zhouqi"));
        composeInto(w, box(w, "DBEUserName"), QStringLiteral("zhouqi"), u"周七"_s);
        // the password box shows stars only
        QLineEdit* password = box(w, "DBEPassword");
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        typeInto(w, password, QStringLiteral("Pass123"));

        // the whole system open to him (he logs in below without project rights)
        auto* level = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("DBRGUserLevel")));
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->lineEdit(), nullptr);
        // the radio group's three choices by name, stored as 99, 88 and 77
        QStringList levels;
        for (int i = 0; i < level->count(); ++i) levels << level->itemText(i);
        EXPECT_EQ(levels, (QStringList{u"全系统"_s, u"全公司"_s, u"指定项目"_s}));
        activate(w);
        QTest::mouseClick(level->lineEdit(), Qt::LeftButton);
        level->lineEdit()->selectAll();
        composeInto(w, level->lineEdit(), QStringLiteral("quanxitong"), u"全系统"_s);

        // the company picked in the company window: its second company, then 选择
        bool picked = false;
        core::SetModalShowHook([&](QWidget* m) {
            [&] {
                auto* companies = qobject_cast<framework::AncestorWindow*>(m);
                ASSERT_NE(companies, nullptr);
                auto* tree = companies->findChild<QTreeView*>();
                ASSERT_NE(tree, nullptr);
                tree->expandAll();
                settle();
                // the tree's nodes carry the company id; the row shows its name
                const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("0101C"), 1,
                                                                  Qt::MatchRecursive | Qt::MatchExactly);
                ASSERT_EQ(hits.size(), 1);
                int shownColumn = 0;
                while (tree->isColumnHidden(shownColumn)) ++shownColumn;
                const QModelIndex node = hits[0].siblingAtColumn(shownColumn);
                EXPECT_EQ(node.data().toString(), u"示范建设集团第一工程有限公司"_s);
                activate(companies);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
                settle();
                shoot(companies, "users-company-pick.png");
                picked = clickButton(companies, "btnOK");
            }();
            if (m->isVisible()) m->close();
            settle();
        });
        ASSERT_TRUE(clickButton(w, "BtnPickCom"));
        core::SetModalShowHook({});
        ASSERT_TRUE(picked);
        EXPECT_EQ(box(w, "DBEComName")->text(), u"示范建设集团第一工程有限公司"_s);

        // 保存
        c.boxes.shown.clear();
        ASSERT_TRUE(clickButton(w, "BtnApply"));
        QStringList said;
        for (const auto& b : c.boxes.shown) said << b.text;
        EXPECT_EQ(said, QStringList{u"保存成功！"_s});
        EXPECT_FALSE(login->isVisible());
        shoot(w, "users-added.png");

        const QString row = QStringLiteral(" from sys001 where UserID='zhouqi'");
        EXPECT_EQ(c.value(QStringLiteral("select UserName") + row), u"周七"_s);
        EXPECT_EQ(c.value(QStringLiteral("select ComID") + row), QStringLiteral("0101C"));
        EXPECT_EQ(c.value(QStringLiteral("select AutoID") + row), QStringLiteral("5A484F555149"));
        EXPECT_EQ(c.value(QStringLiteral("select EmpowerType") + row), u"仅密码验证"_s);
        EXPECT_EQ(c.value(QStringLiteral("select UserLevel") + row), QStringLiteral("99"));

        // opened again: the list shows him with his company's name
        c.closeWindow();
        settle();
        w = openUsers(c);
        ASSERT_NE(w, nullptr);
        const std::map<QString, QString> shown = gridRow(w, u"登陆名"_s, QStringLiteral("zhouqi"));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.at(u"用户名称"_s), u"周七"_s);
        EXPECT_EQ(shown.at(u"所属公司"_s), u"示范建设集团第一工程有限公司"_s);
        EXPECT_EQ(shown.at(u"验证方式"_s), u"仅密码验证"_s);
        EXPECT_EQ(shown.count(u"用户密码"_s), 0u);
        shoot(w, "users-reopened.png");
    }
    // the password is kept as the digest of its lower-cased text, never as typed: he logs in with
    // it in any letter case, and his own record answers the digest, not the text
    Client u(QStringLiteral("zhouqi"), QStringLiteral("PASS123"));
    ASSERT_TRUE(u.loggedIn);
    const QString own = QStringLiteral("select count(*) from sys001 where UserID='zhouqi' and sPassword='");
    EXPECT_EQ(u.count(own + PasswordDigest(QStringLiteral("pass123")) + QLatin1Char('\'')), 1);
    EXPECT_EQ(u.count(own + QStringLiteral("Pass123'")), 0);
    EXPECT_EQ(u.count(own + QStringLiteral("pass123'")), 0);
}

}  // namespace

namespace {

// The user list's row of a login name clicked with the mouse.
bool clickUser(framework::AncestorWindow* w, const QString& login) {
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    if (!grid || !grid->model()) return false;
    QAbstractItemModel* m = grid->model();
    int loginColumn = -1, shownColumn = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        if (shownColumn < 0) shownColumn = c;
        if (m->headerData(c, Qt::Horizontal).toString() == u"登陆名"_s) loginColumn = c;
    }
    if (loginColumn < 0) return false;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, loginColumn).data().toString() != login) continue;
        const QModelIndex at = m->index(r, loginColumn);
        static_cast<QTableView*>(grid)->scrollTo(at);
        activate(w);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
        settle();
        return true;
    }
    return false;
}

QTreeWidget* groupsTree(framework::AncestorWindow* w) { return w->findChild<QTreeWidget*>(QStringLiteral("dxTreeList")); }

// The groups the tree shows ticked, by name.
QStringList tickedGroups(framework::AncestorWindow* w) {
    QStringList out;
    QTreeWidget* tree = groupsTree(w);
    if (!tree || tree->topLevelItemCount() == 0) return out;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->checkState(0) == Qt::Checked) out << root->child(i)->text(0);
    return out;
}

// A click on the tick box of a group of the tree.
bool clickGroup(framework::AncestorWindow* w, const QString& name) {
    QTreeWidget* tree = groupsTree(w);
    if (!tree || tree->topLevelItemCount() == 0) return false;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    settle();
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        if (item->text(0) != name) continue;
        tree->scrollToItem(item);
        const QRect at = tree->visualRect(tree->indexFromItem(item, 0));
        activate(w);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(at.left() + 10, at.center().y()));
        settle();
        return true;
    }
    return false;
}

// The groups a user belongs to on the server, by id.
QStringList storedGroups(Client& c, const char* autoId) {
    QStringList out;
    for (const char* role : {"001", "002", "003", "004"})
        if (c.count(QStringLiteral("select count(*) from Sys030 where UserID='") + QString::fromLatin1(autoId) +
                    QStringLiteral("' and RoleID='") + QString::fromLatin1(role) + QLatin1Char('\'')) > 0)
            out << QString::fromLatin1(role);
    return out;
}

}  // namespace

// Moving between users in the list: the groups tree shows the memberships of the user clicked,
// whichever user was shown before, also when messages run while his groups are read from the
// server; a click on a group shown ticked removes exactly that membership.
TEST(UsersWidgets, GroupsTreeFollowsTheUserClickedAndAClickRemovesTheTickedGroup) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    // messages run while the client waits for the server, as on a desktop
    core::Progress().setMessagePump([] { QCoreApplication::processEvents(); });
    struct QuietPump {
        ~QuietPump() { core::Progress().setMessagePump([] {}); }
    } quiet;
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(groupsTree(w), nullptr);
    const QStringList zhangsan = {u"项目人员"_s, u"材料人员"_s, u"质量安全人员"_s};
    const QStringList gsadmin = {u"公司管理人员"_s};
    ASSERT_TRUE(clickUser(w, QStringLiteral("zhangsan")));
    EXPECT_EQ(tickedGroups(w), zhangsan);
    ASSERT_TRUE(clickUser(w, QStringLiteral("gsadmin")));
    EXPECT_EQ(tickedGroups(w), gsadmin);
    ASSERT_TRUE(clickUser(w, QStringLiteral("Admin")));
    EXPECT_EQ(tickedGroups(w), QStringList());
    ASSERT_TRUE(clickUser(w, QStringLiteral("zhangsan")));
    EXPECT_EQ(tickedGroups(w), zhangsan);
    shoot(w, "users-groups.png");

    // 项目人员 unticked with the mouse, then 保存: zhangsan keeps his two other groups
    ASSERT_TRUE(clickGroup(w, u"项目人员"_s));
    EXPECT_EQ(tickedGroups(w), (QStringList{u"材料人员"_s, u"质量安全人员"_s}));
    c.boxes.shown.clear();
    ASSERT_TRUE(clickButton(w, "BtnApply"));
    QStringList said;
    for (const auto& b : c.boxes.shown) said << b.text;
    EXPECT_EQ(said, QStringList{u"保存成功！"_s});
    EXPECT_EQ(storedGroups(c, "5A48414E4753414E"), (QStringList{QStringLiteral("003"), QStringLiteral("004")}));
    EXPECT_EQ(storedGroups(c, "475341444D494E"), QStringList{QStringLiteral("002")});
    EXPECT_EQ(storedGroups(c, "41444D494E"), QStringList());
    // after the save the tree shows what is stored, for him and for the others
    EXPECT_EQ(tickedGroups(w), (QStringList{u"材料人员"_s, u"质量安全人员"_s}));
    ASSERT_TRUE(clickUser(w, QStringLiteral("gsadmin")));
    EXPECT_EQ(tickedGroups(w), gsadmin);
    ASSERT_TRUE(clickUser(w, QStringLiteral("zhangsan")));
    EXPECT_EQ(tickedGroups(w), (QStringList{u"材料人员"_s, u"质量安全人员"_s}));
}
