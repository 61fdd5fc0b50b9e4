// The users window ("系统用户") at the keyboard and mouse, against the stand-in server: a user is
// added by typing the login name, the name through the input method and the password, picking the
// company in the company window, and saving; the window opened again lists him, and the server keeps
// his password only as its digest's stored form. Only the widgets are driven.

#include "admin_e2e_support.h"
#include "admin_forms.h"
#include "users/password.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"
#include "params/sysparams.h"
#include "rights/qxcx.h"

#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/sheet/template_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include "close_shown.h"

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
        for (int r = 0; r < m->rowCount(); ++r)
            rows.emplace_back(m->index(r, login).data().toString(), m->index(r, number).data().toString());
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
            if (m->isVisible()) veltrane::testsupport::CloseShown(m);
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
        ~QuietPump() {
            core::Progress().setMessagePump([] {});
        }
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

namespace {

// The widget shown nearest to the left of `w` on its line of the panel (their heights overlap).
QWidget* leftNeighbour(QWidget* panel, QWidget* w) {
    const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
    QWidget* best = nullptr;
    int bestRight = -1;
    for (QWidget* other : panel->findChildren<QWidget*>()) {
        if (other == w || !other->isVisible() || other->parentWidget() != w->parentWidget()) continue;
        const QRect o(other->mapTo(panel, QPoint(0, 0)), other->size());
        if (o.right() >= at.left() || o.bottom() < at.center().y() || o.top() > at.center().y()) continue;
        if (o.right() > bestRight) {
            bestRight = o.right();
            best = other;
        }
    }
    return best;
}

// The caption a box stands with: the text of the label whose buddy it is.
QString captionOf(QWidget* panel, QWidget* box) {
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->buddy() == box && l->isVisible()) return l->text();
    return QString();
}

// The company window shown by a "..": the company of that id chosen and 选择 clicked.
void chooseCompanyWhenShown(const QString& comId, bool& chosen) {
    core::SetModalShowHook([&chosen, comId](QWidget* m) {
        [&] {
            auto* companies = qobject_cast<framework::AncestorWindow*>(m);
            ASSERT_NE(companies, nullptr);
            auto* tree = companies->findChild<QTreeView*>();
            ASSERT_NE(tree, nullptr);
            tree->expandAll();
            settle();
            const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, comId, 1,
                                                              Qt::MatchRecursive | Qt::MatchExactly);
            ASSERT_EQ(hits.size(), 1);
            int shownColumn = 0;
            while (tree->isColumnHidden(shownColumn)) ++shownColumn;
            const QModelIndex node = hits[0].siblingAtColumn(shownColumn);
            activate(companies);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
            settle();
            chosen = clickButton(companies, "btnOK");
        }();
        if (m->isVisible()) veltrane::testsupport::CloseShown(m);
        settle();
    });
}

}  // namespace

// The input panel of 系统用户 as the user meets it: each ".." stands right after the box it fills
// (staff pick after 用户名称, clearing after 用户密码, company picks after 所属公司 and
// 所属其它单位), each level box is followed by "级", and every box stands with its caption.
TEST(UsersWidgets, EachPickButtonAndLevelUnitStandsBesideItsBox) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickButton(w, "BtnInsert"));
    QWidget* panel = w->Widget(QStringLiteral("pnlInput"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    const std::vector<std::pair<const char*, const char*>> beside = {
        {"btnPick", "DBEUserName"},    {"btnClear", "DBEPassword"},          {"BtnPickCom", "DBEComName"},
        {"Button4", "DBEOtherCompID"}, {"lblDataLevelUnit", "DBEDataLevel"}, {"lblAudiLevelUnit", "DBEAudiLevel"}};
    for (const auto& [right, left] : beside) {
        QWidget* r = w->Widget(QString::fromLatin1(right));
        ASSERT_NE(r, nullptr) << right;
        EXPECT_TRUE(r->isVisible()) << right;
        EXPECT_EQ(leftNeighbour(panel, r), w->Widget(QString::fromLatin1(left))) << right;
    }
    for (const char* unit : {"lblDataLevelUnit", "lblAudiLevelUnit"})
        EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(QString::fromLatin1(unit)))->text(), u"级"_s);
    const std::vector<std::pair<const char*, QString>> captions = {
        {"DBEUserID", u"登 陆 名"_s},      {"DBEUserName", u"用户名称"_s},  {"DBEPassword", u"用户密码"_s},
        {"DBCEmpowerType", u"授权类型"_s}, {"DBEComName", u"所属公司"_s},   {"DBEOtherCompID", u"所属其它单位"_s},
        {"DBEDataLevel", u"数据等级"_s},   {"DBEAudiLevel", u"审核等级"_s}, {"DBCZW", u"公司职务"_s},
        {"DBETel", u"移动电话"_s},         {"DBEQQ", u"接收消息QQ号"_s},    {"DBRGUserLevel", u"用户项目数据访问权限"_s}};
    for (const auto& [name, caption] : captions) EXPECT_EQ(captionOf(panel, w->Widget(QString::fromLatin1(name))), caption) << name;
    // every button of the panel lies inside the 1280 pixel window
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->isVisible()) EXPECT_LE(b->mapTo(w, QPoint(b->width(), 0)).x(), w->width()) << b->objectName().toStdString();
    shoot(w, "users-input-panel.png");
}

// Keys typed into the look-up box 所属公司 change nothing (the company is chosen with its ".."):
// no message, the box keeps the company's name, and the click that leaves it lands in the box
// clicked.
TEST(UsersWidgets, TypingIntoTheCompanyBoxChangesNothingAndTheNextClickLands) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickUser(w, QStringLiteral("gsadmin")));
    ASSERT_TRUE(clickButton(w, "BtnEdit"));
    QLineEdit* company = box(w, "DBEComName");
    QLineEdit* phone = box(w, "DBETel");
    ASSERT_NE(company, nullptr);
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(company->isVisible());
    EXPECT_EQ(company->text(), u"示范建设集团有限公司"_s);
    c.boxes.shown.clear();
    activate(w);
    QTest::mouseClick(company, Qt::LeftButton);
    settle();
    QTest::keyClicks(company, QStringLiteral("abc"));
    settle();
    QTest::mouseClick(phone, Qt::LeftButton);
    settle();
    QStringList said;
    for (const auto& b : c.boxes.shown) said << b.text;
    EXPECT_EQ(said, QStringList{});
    EXPECT_EQ(company->text(), u"示范建设集团有限公司"_s);
    EXPECT_EQ(QApplication::focusWidget(), phone);
    // the click landed: keys go to the phone box
    QTest::keyClick(phone, Qt::Key_End);
    QTest::keyClicks(phone, QStringLiteral("9"));
    EXPECT_EQ(phone->text(), QStringLiteral("138000000019"));
}

// The query of 系统用户 filters by a company chosen in the company window: the box shows the
// company's name, takes no keys, and 清空 takes the choice back.
TEST(UsersWidgets, TheQueryFiltersByACompanyChosenInTheCompanyWindow) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow* w = openUsers(c);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Widget(QStringLiteral("edtQryCom")), nullptr);
    QLineEdit* company = box(w, "EdtComName");
    ASSERT_NE(company, nullptr);
    ASSERT_TRUE(company->isVisible());
    EXPECT_TRUE(company->isReadOnly());
    EXPECT_EQ(company->text(), QString());
    EXPECT_EQ(captionOf(w->Widget(QStringLiteral("pnlQuery")), company), u"公司"_s);
    EXPECT_EQ(leftNeighbour(w->Widget(QStringLiteral("pnlQuery")), w->Widget(QStringLiteral("BtnCom"))), company);
    auto* grid = qobject_cast<QTableView*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    // the demo's three users belong to the group's head company "01"
    const int all = c.count(QStringLiteral("select count(*) from sys001"));
    EXPECT_EQ(all, 3);
    EXPECT_EQ(grid->model()->rowCount(), all);
    bool chosen = false;
    chooseCompanyWhenShown(QStringLiteral("0101C"), chosen);
    ASSERT_TRUE(clickButton(w, "BtnCom"));
    core::SetModalShowHook({});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(company->text(), u"示范建设集团第一工程有限公司"_s);
    ASSERT_TRUE(clickButton(w, "btnQryEx"));
    const int there = c.count(QStringLiteral("select count(*) from sys001 where ComID like '0101C%'"));
    EXPECT_EQ(there, 0);
    EXPECT_EQ(grid->model()->rowCount(), there);
    shoot(w, "users-query-company.png");
    ASSERT_TRUE(clickButton(w, "BtnClearQryInfo"));
    EXPECT_EQ(company->text(), QString());
    ASSERT_TRUE(clickButton(w, "btnQryEx"));
    EXPECT_EQ(grid->model()->rowCount(), all);
}

// 权限查询 filters by a company chosen in the company window as well; it lists every company's
// users until one is chosen.
TEST(UsersWidgets, TheRightsQueryFiltersByACompanyChosenInTheCompanyWindow) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    // the report's template in the program folder
    QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
    for (const auto& [name, model] : forms::AdminForms())
        if (name == u"Rep权限查询.cll"_s) {
            QString error;
            ASSERT_TRUE(
                sheet::writeFileAtomically(c.dir.path() + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error));
        }
    TFrmQXCX& q = c.open<TFrmQXCX>("TFrmQXCX", u"权限查询"_s, QString());
    framework::AncestorWindow* w = c.window.data();
    ASSERT_NE(w, nullptr);
    w->resize(1280, 800);
    settle();
    EXPECT_EQ(w->Widget(QStringLiteral("edtQryCom")), nullptr);
    QLineEdit* company = box(w, "EdtComName");
    ASSERT_NE(company, nullptr);
    ASSERT_TRUE(company->isVisible());
    EXPECT_TRUE(company->isReadOnly());
    EXPECT_EQ(company->text(), QString());
    EXPECT_EQ(captionOf(w->Widget(QStringLiteral("pnlQuery")), company), u"公司"_s);
    const int all = q.CdsMaster.recordCount();
    EXPECT_EQ(all, 4);  // zhangsan's three groups and gsadmin's one
    bool chosen = false;
    chooseCompanyWhenShown(QStringLiteral("0101C"), chosen);
    ASSERT_TRUE(clickButton(w, "BtnCom"));
    core::SetModalShowHook({});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(company->text(), u"示范建设集团第一工程有限公司"_s);
    ASSERT_TRUE(clickButton(w, "btnQryEx"));
    EXPECT_EQ(q.CdsMaster.recordCount(), 0);  // no user of that company is in a group
    ASSERT_TRUE(clickButton(w, "BtnClearQryInfo"));
    EXPECT_EQ(company->text(), QString());
    ASSERT_TRUE(clickButton(w, "btnQryEx"));
    EXPECT_EQ(q.CdsMaster.recordCount(), all);
}

// 系统参数设置's page 业务操作 groups its switches under "出库操作" and "收方自动生成"; a switch
// in a group ticks with the mouse as any other.
TEST(UsersWidgets, TheParameterSwitchesStandInTheirGroups) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open<TFrmSysParams>("TFrmSysParams", u"系统参数"_s, QString());
    framework::AncestorWindow* w = c.window.data();
    ASSERT_NE(w, nullptr);
    w->resize(1280, 800);
    ASSERT_TRUE(c.node(u"业务操作"_s));
    settle();
    std::map<QString, QStringList> groups;
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
        if (!g->isVisible()) continue;
        QStringList ticks;
        for (QCheckBox* b : g->findChildren<QCheckBox*>()) ticks << b->text();
        groups[g->title()] = ticks;
    }
    EXPECT_EQ(groups[u"出库操作"_s], (QStringList{u"出库必须选择班组"_s, u"出库必须选择部位"_s}));
    EXPECT_EQ(groups[u"收方自动生成"_s], (QStringList{u"辅材单"_s, u"机械单"_s, u"周材单"_s}));
    shoot(w, "params-groups.png");
    auto* machines = qobject_cast<QCheckBox*>(w->Widget(QStringLiteral("chkAutoJXD")));
    ASSERT_NE(machines, nullptr);
    const bool was = machines->isChecked();
    activate(w);
    QTest::mouseClick(machines, Qt::LeftButton, {}, QPoint(8, machines->height() / 2));
    settle();
    EXPECT_EQ(machines->isChecked(), !was);
}
