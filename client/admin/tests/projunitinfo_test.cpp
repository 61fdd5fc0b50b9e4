// The project window on the demo database: the opening batch and the tree, ids of projects and
// unit works, the copy of the shown project, the state from dates, passwords, soft delete, the
// end-project code, initialisation, entering a project, search and export.

#include "admin_support.h"
#include "projects/projunitinfo.h"
#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/treeimages.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/os/ini.h"
#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/dataset/datasetmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QFileInfo>
#include <gtest/gtest.h>
#include "close_shown.h"
#include "screen_picture.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

const QString kCls = QStringLiteral("TFrmProjUnitInfo");
const QString kCaption = QStringLiteral("建设项目");

struct ProjectFixture : AdminFixture {
    TFrmProjUnitInfo* w = nullptr;
    QStringList entered, settings, opened;
    QString typedCode;
    QDate today{2024, 3, 27};

    explicit ProjectFixture(const QString& type = QStringLiteral("99")) {
        session.Record().UserDataLevel = 99;
        session.Record().AudiLevel = 10;
        w = &open<TFrmProjUnitInfo>(kCls, kCaption, type);
        w->EnterProject = [this](const QString& c, const QString& p) { entered << c << p; };
        w->ShowProjectSettings = [this](const QString& c, const QString& p) { settings << c << p; };
        w->AskText = [this](const QString&, const QString&) -> std::optional<QString> { return typedCode; };
        w->OpenFile = [this](const QString& path) { opened << path; };
        w->Today = [this] { return today; };
    }
    void node(const QString& sid) { ASSERT_TRUE(treeWindow()->ClickNode(sid)) << sid.toStdString(); }
    dataset::Field& field(const char* name) { return w->CdsMaster.fieldByName(QString::fromUtf8(name)); }
    QVariant stored(const QString& projId, const char* column) {
        return server.value(QStringLiteral("select ") + QString::fromUtf8(column) + QStringLiteral(" from base002 where ProjID='") +
                            projId + QLatin1Char('\''));
    }
};

TEST(ProjUnitInfo, OpensWithTheTreeAndShowsTheClickedNode) {
    ProjectFixture f;
    EXPECT_EQ(f.w->CDSTree.commandText(), QStringLiteral(" Exec GetQryData '01','','','','Admin','','','','','','','','',99"));
    EXPECT_EQ(f.w->Regions.recordCount(), 8);  // the demo's regions
    EXPECT_EQ(f.w->Page(), 0);
    EXPECT_FALSE(f.w->Controls[QStringLiteral("DBEOwerType")].items.isEmpty());
    f.node(QStringLiteral("XM0101001G"));
    EXPECT_EQ(f.w->Page(), 1);
    EXPECT_EQ(f.field("ProjName").asString(), QStringLiteral("示范大厦工程"));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("btnOK")));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("btnLock")) && f.w->Controls.enabled(QStringLiteral("btnLock")));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("DBEProjMgr")));
    f.node(QStringLiteral("DWGC0101001G001P"));
    EXPECT_EQ(f.w->Controls[QStringLiteral("DBEProjName")].caption, QStringLiteral("单位工程名称"));
    // a unit work is shown but not entered: "进入项目(&O)" is there for projects only
    EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("btnOK")));
    EXPECT_FALSE(f.window->Widget(QStringLiteral("btnOK"))->isVisible());
    EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("DBEProjMgr")));
    EXPECT_FALSE(f.w->Controls.enabled(QStringLiteral("mniN1ywsz")));
    f.node(QStringLiteral("XM0202001G"));  // the locked project
    EXPECT_FALSE(f.w->Controls.enabled(QStringLiteral("btnLock")));
    f.node(QStringLiteral("01"));
    EXPECT_EQ(f.w->Page(), 0);
    EXPECT_EQ(f.w->SysComName.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("01"));
    // "展开项目" unticked collapses the tree, ticked expands it
    QTreeView* tree = f.treeWindow()->Tree();
    auto* expand = qobject_cast<QCheckBox*>(f.window->Widget(QStringLiteral("ChkBZK")));
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
    expand->setChecked(false);
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(0, 0)));
    expand->setChecked(true);
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
}

TEST(ProjUnitInfo, TheWindowFitsTheScreenAndShowsWholeLabels) {
    ProjectFixture f;
    admin::test::ExpectFitsTheScreen(f.window);
}

// Once the page of a project or of a unit work has settled (its boxes filled, the name's caption
// changed for a unit work), the window still fits a 1280 x 800 screen: the tree and every caption
// and box of the page are whole, and no box runs into the caption beside it.
TEST(ProjUnitInfo, ThePageFitsTheScreenOnceItSettles) {
    ProjectFixture f;
    for (const char* node : {"XM0101001G", "DWGC0101001G001P", "XM0101001G"}) {
        f.node(QString::fromLatin1(node));
        f.window->show();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_LE(f.window->minimumSizeHint().width(), 1280) << node;
        f.window->resize(1280, 800);
        QApplication::processEvents();
        admin::test::ExpectFitsTheScreen(f.window);
        QWidget* page = f.window->Widget(QStringLiteral("pnlInput"));
        ASSERT_NE(page, nullptr);
        const QRect pageAt(page->mapTo(f.window, QPoint(0, 0)), page->size());
        EXPECT_TRUE(f.window->rect().contains(pageAt)) << node;
        std::vector<QRect> shown;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(page) || child->parentWidget() != page) continue;
            if (qobject_cast<QLabel*>(child) || qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                qobject_cast<QAbstractButton*>(child) || child->inherits("QDateTimeEdit")) {
                const QRect at(child->mapTo(f.window, QPoint(0, 0)), child->size());
                EXPECT_TRUE(f.window->rect().contains(at)) << node << " " << child->objectName().toStdString();
                if (auto* l = qobject_cast<QLabel*>(child))
                    EXPECT_GE(l->width(), l->sizeHint().width()) << node << " " << l->text().toStdString();
                for (const QRect& other : shown) EXPECT_FALSE(at.intersects(other)) << node << " " << child->objectName().toStdString();
                shown.push_back(at);
            }
        }
        // VELTRANE_SHOTS=<folder>: the window at the screen's size, for each kind of node
        if (qEnvironmentVariableIsSet("VELTRANE_SHOTS")) {
            f.window->resize(1280, 800);
            QApplication::processEvents();
            f.window->grab().save(qEnvironmentVariable("VELTRANE_SHOTS") + QStringLiteral("/projunitinfo-1280-") +
                                  QString::fromLatin1(node) + QStringLiteral(".png"));
        }
        // the tree's shown columns lie inside it
        QTreeView* tree = f.treeWindow()->Tree();
        for (int c = 0; c < tree->model()->columnCount(); ++c)
            if (!tree->isColumnHidden(c))
                EXPECT_LE(tree->header()->sectionViewportPosition(c) + tree->columnWidth(c), tree->viewport()->width()) << node << " " << c;
    }
}

// At the size of a main window's tab, the tree's columns are as wide as their texts and lie inside
// the tree, and the company boxes show the whole name and phone number.
TEST(ProjUnitInfo, TreeNamesAndCompanyBoxesAreWhole) {
    ProjectFixture f;
    f.window->resize(1270, 700);
    QApplication::processEvents();
    f.node(QStringLiteral("01"));
    QApplication::processEvents();
    QTreeView* tree = f.treeWindow()->Tree();
    QHeaderView* header = tree->header();
    int shown = 0;
    for (int c = 0; c < tree->model()->columnCount(); ++c) {
        if (tree->isColumnHidden(c)) continue;
        ++shown;
        const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
        const int width = tree->columnWidth(c);
        tree->resizeColumnToContents(c);  // already as wide as its texts: nothing changes
        EXPECT_EQ(width, tree->columnWidth(c)) << title.toStdString();
        const int right = header->sectionViewportPosition(c) + tree->columnWidth(c);
        EXPECT_TRUE(right <= tree->viewport()->width()) << title.toStdString() << " ends at " << right << " tree " << tree->width()
                                                        << " min " << tree->minimumWidth() << " viewport " << tree->viewport()->width();
    }
    EXPECT_EQ(shown, 3);
    for (const char* name : {"edtComName", "edtTel"}) {
        auto* box = qobject_cast<QLineEdit*>(f.window->Widget(QString::fromLatin1(name)));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_FALSE(box->text().isEmpty()) << name;
        const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 16;
        EXPECT_TRUE(box->width() >= needed) << name << " " << box->width() << " < " << needed << " min " << box->minimumWidth() << " hint "
                                            << box->sizeHint().width() << " window min " << f.window->minimumSizeHint().width() << " width "
                                            << f.window->width();
    }
    EXPECT_EQ(f.window->Widget(QStringLiteral("edtComName"))->property("text").toString(), QStringLiteral("示范建设集团有限公司"));
}

// A company node clicked with the mouse shows that company on the company page. The administrator's
// tree holds every company, also 02 beyond his own company range, whose row is read when its node
// is first clicked; clicking back and forth shows each company's own details.
TEST(ProjUnitInfo, ACompanyNodeClickedShowsThatCompany) {
    ProjectFixture f;
    f.window->resize(1270, 700);
    QApplication::processEvents();
    QTreeView* tree = f.treeWindow()->Tree();
    auto* model = qobject_cast<dataset::DataSetTreeModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    const int sidColumn = f.w->CDSTree.fieldByName(QStringLiteral("sID")).index();
    std::function<QModelIndex(const QModelIndex&, const QString&)> find = [&](const QModelIndex& parent, const QString& sid) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex at = model->index(r, 0, parent);
            const int row = model->rowOfIndex(at);
            if (row >= 0 && f.w->CDSTree.textAt(row, sidColumn) == sid) return at;
            if (const QModelIndex below = find(at, sid); below.isValid()) return below;
        }
        return QModelIndex();
    };
    auto box = [&](const char* name) {
        auto* edit = qobject_cast<QLineEdit*>(f.window->Widget(QString::fromLatin1(name)));
        return edit ? edit->text() : QStringLiteral("<no box>");
    };
    struct Case {
        const char* node;
        const char* comId;
        const char* name;
        const char* shortName;
        const char* ceo;
        const char* tel;
    };
    const Case cases[] = {
        {"01", "01", "示范建设集团有限公司", "示范集团", "王建国", "010-66668888"},
        {"02", "02", "蜀川路桥建设有限公司", "蜀川路桥", "陈国华", "028-85556666"},
        {"0101C", "0101C", "示范建设集团第一工程有限公司", "第一工程公司", "刘志强", "010-66669999"},
        {"02", "02", "蜀川路桥建设有限公司", "蜀川路桥", "陈国华", "028-85556666"},
        {"01", "01", "示范建设集团有限公司", "示范集团", "王建国", "010-66668888"},
    };
    for (const Case& c : cases) {
        const QModelIndex at = find({}, QString::fromLatin1(c.node));
        ASSERT_TRUE(at.isValid()) << c.node;
        tree->scrollTo(at);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
        QApplication::processEvents();
        EXPECT_EQ(f.w->Page(), 0) << c.node;
        EXPECT_TRUE(f.window->Widget(QStringLiteral("edtComID"))->isVisible()) << c.node;
        EXPECT_EQ(box("edtComID"), QString::fromUtf8(c.comId)) << c.node;
        EXPECT_EQ(box("edtComName"), QString::fromUtf8(c.name)) << c.node;
        EXPECT_EQ(box("edtComSimName"), QString::fromUtf8(c.shortName)) << c.node;
        EXPECT_EQ(box("edtCEO"), QString::fromUtf8(c.ceo)) << c.node;
        EXPECT_EQ(box("edtTel"), QString::fromUtf8(c.tel)) << c.node;
    }
}

// The tree's column titles stay as they were first shown when a save reloads the tree.
TEST(ProjUnitInfo, TheTreeKeepsItsColumnTitlesAfterASave) {
    ProjectFixture f;
    auto titles = [&] {
        QTreeView* tree = f.treeWindow()->Tree();
        QStringList shown;
        for (int c = 0; c < tree->model()->columnCount(); ++c)
            if (!tree->isColumnHidden(c)) shown << tree->model()->headerData(c, Qt::Horizontal).toString();
        return shown;
    };
    const QStringList expected = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("开工日期")};
    EXPECT_EQ(titles(), expected);
    f.node(QStringLiteral("XM0101001G"));
    f.click(QStringLiteral("BtnEdit"));
    f.field("ProjName").setAsString(QStringLiteral("示范大厦工程二期"));
    f.click(QStringLiteral("BtnApply"));
    ASSERT_EQ(f.stored(QStringLiteral("01001G"), "ProjName").toString(), QStringLiteral("示范大厦工程二期"));
    QApplication::processEvents();
    EXPECT_EQ(titles(), expected);
}

TEST(ProjUnitInfo, IdsOfProjectsAndUnitWorks) {
    struct Case {
        const char* what;
        const char* node;
        bool unitWork;
        QString id, parent;
    };
    const Case cases[] = {
        {"project of a company", "01", false, QStringLiteral("01003G"), QStringLiteral("01")},
        {"project copied from the shown one", "XM0101001G", false, QStringLiteral("01003G"), QStringLiteral("01")},
        {"project copied from a unit work", "DWGC0101001G001P", false, QStringLiteral("01003G"), QStringLiteral("01")},
        {"unit work of a project", "XM0101001G", true, QStringLiteral("01001G003P"), QStringLiteral("01001G")},
        {"unit work beside a unit work", "DWGC0101001G002P", true, QStringLiteral("01001G003P"), QStringLiteral("01001G")},
        {"project of the second company", "02", false, QStringLiteral("02003G"), QStringLiteral("02")},
    };
    for (const Case& c : cases) {
        ProjectFixture f;
        f.node(QString::fromLatin1(c.node));
        f.click(QString::fromLatin1(c.unitWork ? "BtnAddChild" : "BtnInsert"));
        ASSERT_EQ(f.w->CdsMaster.state(), dataset::DataSetState::Insert) << c.what;
        f.field("ProjName").setAsString(QStringLiteral("新工程"));
        f.click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.server.value(QStringLiteral("select ProjID from base002 where ProjName='新工程'")).toString(), c.id) << c.what;
        EXPECT_EQ(f.stored(c.id, "ParentID").toString(), c.parent) << c.what;
        EXPECT_EQ(f.stored(c.id, "IsSingleProj").toInt(), c.unitWork ? 1 : 0) << c.what;
        EXPECT_EQ(f.stored(c.id, "sNO").toString(), c.id) << c.what;
        EXPECT_EQ(f.stored(c.id, "GProjID").toString(), core::ProjectPrefix(c.id)) << c.what;
        EXPECT_EQ(f.stored(c.id, "State").toString(), QStringLiteral("施工")) << c.what;
        EXPECT_EQ(f.stored(c.id, "BeginTime").toString(), QStringLiteral("2024-03-27")) << c.what;
        EXPECT_EQ(f.stored(c.id, "EasyID").toString(), QStringLiteral("XGC")) << c.what;
        // the new record is shown and found in the tree
        EXPECT_EQ(f.field("ProjID").asString(), c.id) << c.what;
    }
}

TEST(ProjUnitInfo, ANewProjectCopiesTheShownOneWithoutIdentity) {
    ProjectFixture f;
    f.node(QStringLiteral("XM0101002G"));  // 竣工, dates set
    f.click(QStringLiteral("BtnInsert"));
    EXPECT_TRUE(f.field("ProjID").isNull() || f.field("ProjID").asString().isEmpty());
    EXPECT_TRUE(f.field("ProjName").asString().isEmpty());
    EXPECT_TRUE(f.field("sNO").asString().isEmpty());
    EXPECT_FALSE(f.field("IsAudi").asBoolean());
    EXPECT_FALSE(f.field("IsLock").asBoolean());
    EXPECT_EQ(f.field("ProjMgr").asString(), QStringLiteral("赵刚"));
    EXPECT_EQ(f.field("ProjStruct").asString(), QStringLiteral("剪力墙结构"));
    EXPECT_EQ(f.field("State").asString(), QStringLiteral("施工"));
    EXPECT_TRUE(f.field("EndTime").isNull());
    EXPECT_TRUE(f.field("FinishTime").isNull());
    EXPECT_EQ(f.field("BeginTime").asDate(), f.today);
}

TEST(ProjUnitInfo, StateFromDates) {
    const QDateTime now(QDate(2024, 3, 27), QTime(10, 0));
    const QDateTime past(QDate(2024, 1, 1), QTime(0, 0)), future(QDate(2025, 1, 1), QTime(0, 0)), none;
    struct Case {
        QDateTime finish, suspend, accept;
        QString current, expected;
    };
    const Case cases[] = {
        {past, none, none, QStringLiteral("施工"), QStringLiteral("完工")},
        {past, none, past, QStringLiteral("施工"), QStringLiteral("竣工")},  // 竣工 wins over 完工
        {none, past, none, QStringLiteral("施工"), QStringLiteral("中止")},
        {past, past, past, QStringLiteral("施工"), QStringLiteral("竣工")},
        {future, future, future, QStringLiteral("施工"), QStringLiteral("施工")},  // future dates keep 施工
        {none, none, none, QString(), QStringLiteral("施工")},
        {none, none, none, QStringLiteral("完工"), QStringLiteral("完工")},
    };
    for (const Case& c : cases) EXPECT_EQ(TFrmProjUnitInfo::StateFromDates(c.finish, c.suspend, c.accept, now, c.current), c.expected);

    // posted through the window
    ProjectFixture f;
    f.node(QStringLiteral("XM0101001G"));
    f.click(QStringLiteral("BtnEdit"));
    f.field("FinishTime").setAsDateTime(past);
    f.field("EndTime").setAsDateTime(past);
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.stored(QStringLiteral("01001G"), "State").toString(), QStringLiteral("竣工"));
}

TEST(ProjUnitInfo, DuplicateIdIsRefused) {
    ProjectFixture f;
    f.node(QStringLiteral("01"));
    f.click(QStringLiteral("BtnInsert"));
    f.field("ProjName").setAsString(QStringLiteral("重复工程"));
    f.field("ProjID").setAsString(QStringLiteral("01002G"));
    f.window->Run([&] { f.w->CdsMaster.post(); });
    EXPECT_EQ(f.lastText(), QStringLiteral("项目(单位工程)编号重复,请检查!"));
    // an id outside its parent
    f.field("ProjID").setAsString(QStringLiteral("0299G"));
    f.window->Run([&] { f.w->CdsMaster.post(); });
    EXPECT_EQ(f.w->CdsMaster.state(), dataset::DataSetState::Insert);
}

TEST(ProjUnitInfo, PasswordsTypedAreEncipheredCopiedOnesStayAsStored) {
    ProjectFixture f;
    f.node(QStringLiteral("XM0101001G"));
    f.click(QStringLiteral("BtnEdit"));
    f.field("passwd").setAsString(QStringLiteral("pa'ss 1"));
    f.click(QStringLiteral("BtnApply"));
    const QString stored = f.stored(QStringLiteral("01001G"), "passwd").toString();
    EXPECT_EQ(stored, core::EncipherProjectPassword(QStringLiteral("pa'ss 1")));
    // a name change leaves it untouched
    f.click(QStringLiteral("BtnEdit"));
    f.field("ProjName").setAsString(QStringLiteral("示范大厦工程二期"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.stored(QStringLiteral("01001G"), "passwd").toString(), stored);
    // a copy keeps the stored text, which still deciphers
    f.click(QStringLiteral("BtnInsert"));
    f.field("ProjName").setAsString(QStringLiteral("复制工程"));
    f.click(QStringLiteral("BtnApply"));
    const QString copied = f.server.value(QStringLiteral("select passwd from base002 where ProjName='复制工程'")).toString();
    EXPECT_EQ(copied, stored);
    const QByteArray hex = copied.toLatin1();
    EXPECT_EQ(
        QString::fromStdString(core::DecipherBytes(std::string_view(hex.constData(), std::size_t(hex.size())), core::ProjectPasswordKey())),
        QStringLiteral("pa'ss 1"));
}

TEST(ProjUnitInfo, SoftDeleteOfAProjectWithItsUnitWorks) {
    ProjectFixture f;
    // the current project and its construction project are kept
    for (const char* sid : {"XM0101001G", "DWGC0101001G001P"}) {
        f.session.Record().ProjID = QStringLiteral("01001G001P");
        f.node(QString::fromLatin1(sid));
        f.boxes.answers = {core::IDYES};
        f.click(QStringLiteral("BtnDel"));
        EXPECT_EQ(f.lastText(), QStringLiteral("不允许删除当前操作的项目！")) << sid;
    }
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base002 where IsDelete=1")), 0);
    f.node(QStringLiteral("XM0202002G"));
    f.boxes.answers = {core::IDYES};
    f.click(QStringLiteral("BtnDel"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base002 where IsDelete=1 and projid like '02002G%'")), 2);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base002 where IsDelete=1")), 2);
    EXPECT_FALSE(f.treeWindow()->ClickNode(QStringLiteral("XM0202002G")));
    EXPECT_FALSE(f.treeWindow()->ClickNode(QStringLiteral("DWGC0202002G001P")));
    EXPECT_TRUE(f.treeWindow()->ClickNode(QStringLiteral("XM0202001G")));
}

// Once its project is deleted the window shows the company as a click on it does: "进入项目(&O)",
// "结束项目" and "项目设置" are gone with the project.
TEST(ProjUnitInfo, ADeletedProjectLeavesNothingToEnter) {
    ProjectFixture f;
    f.node(QStringLiteral("XM0202002G"));
    QWidget* enter = f.window->Widget(QStringLiteral("btnOK"));
    ASSERT_NE(enter, nullptr);
    ASSERT_TRUE(enter->isVisible());
    f.boxes.answers = {core::IDYES};
    f.mouseClick(QStringLiteral("BtnDel"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base002 where IsDelete=1 and projid like '02002G%'")), 2);
    veltrane::testsupport::ScreenPicture(QStringLiteral("projects-after-a-delete"), f.window);
    EXPECT_FALSE(enter->isVisible());
    EXPECT_FALSE(f.window->Widget(QStringLiteral("btnLock"))->isVisible());
    EXPECT_FALSE(f.w->Controls.enabled(QStringLiteral("mniN1ywsz")));
    EXPECT_EQ(f.w->Page(), 0);
    EXPECT_TRUE(f.window->Widget(QStringLiteral("pnlCompany"))->isVisible());
    EXPECT_FALSE(f.window->Widget(QStringLiteral("pnlInput"))->isVisible());
    EXPECT_EQ(f.w->NodeKind(), 9);
    EXPECT_EQ(f.w->CDSTree.fieldByName(QStringLiteral("sID")).asString(), QStringLiteral("02"));
    f.w->btnOKClick();
    EXPECT_TRUE(f.entered.isEmpty());
    EXPECT_EQ(f.w->ModalResult, 0);
}

TEST(ProjUnitInfo, EndProjectCode) {
    struct Case {
        const char* what;
        int audiLevel;
        bool rightCode;
        bool locked;
    };
    const Case cases[] = {
        {"right code", 10, true, true},
        {"wrong code", 10, false, false},
        {"audit level 9", 9, true, false},
    };
    // nothing of the key or the code reaches the log
    static QStringList logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { logged << m; });
    for (const Case& c : cases) {
        ProjectFixture f;
        f.session.Record().AudiLevel = c.audiLevel;
        f.node(QStringLiteral("XM0101002G"));
        const QString code = TFrmProjUnitInfo::EndProjectCode(f.today, QStringLiteral("01002G"), TFrmProjUnitInfo::EndProjectKey());
        EXPECT_EQ(code.size(), 16) << c.what;
        f.typedCode = c.rightCode ? code : code.left(15) + QLatin1Char('x');
        f.boxes.answers = {core::IDYES};
        f.click(QStringLiteral("btnLock"));
        f.click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.stored(QStringLiteral("01002G"), "IsLock").toInt() == 1, c.locked) << c.what;
        for (const QString& m : logged) {
            EXPECT_FALSE(m.contains(TFrmProjUnitInfo::EndProjectKey())) << m.toStdString();
            EXPECT_FALSE(m.contains(code)) << m.toStdString();
        }
    }
    qInstallMessageHandler(previous);
    // the key is a setting
    {
        AdminFixture f;
        EXPECT_EQ(TFrmProjUnitInfo::EndProjectKey().size(), 15);
        os::IniFile(core::ClientIniPath())
            .writeString(QStringLiteral("Trans"), QStringLiteral("EndProjKey"), QStringLiteral("Other-Key-12345"));
        EXPECT_EQ(TFrmProjUnitInfo::EndProjectKey(), QStringLiteral("Other-Key-12345"));
    }
    // the code changes with the day and the project
    EXPECT_NE(TFrmProjUnitInfo::EndProjectCode(QDate(2024, 3, 27), QStringLiteral("01002G"), QStringLiteral("k")),
              TFrmProjUnitInfo::EndProjectCode(QDate(2024, 3, 28), QStringLiteral("01002G"), QStringLiteral("k")));
}

TEST(ProjUnitInfo, EnterSettingsInitialiseSearchAndExport) {
    ProjectFixture f;
    f.node(QStringLiteral("DWGC0101001G001P"));
    f.w->btnOKClick();  // a unit work is never entered, not even by the button's handler
    EXPECT_TRUE(f.entered.isEmpty());
    EXPECT_EQ(f.w->ModalResult, 0);
    f.node(QStringLiteral("XM0101002G"));
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(f.entered, (QStringList{QStringLiteral("01"), QStringLiteral("01002G")}));
    EXPECT_EQ(f.w->ModalResult, 1);
    f.w->mniN1ywszClick();
    EXPECT_EQ(f.settings, (QStringList{QStringLiteral("01"), QStringLiteral("01002G")}));
    // initialisation seeds missing parameters, repeatable, without overwriting
    f.server.exec(QStringLiteral("delete from Sys090 where ProjID='01002G' and sName in ('ACBegin','AutoReg')"));
    f.server.exec(QStringLiteral("update Sys090 set sVale='1' where ProjID='01002G' and sName='ChkYDJQ'"));
    f.click(QStringLiteral("BtnDownLoad"));
    f.click(QStringLiteral("BtnDownLoad"));
    EXPECT_EQ(f.execs.last(), QStringLiteral("Exec InitProj '01','01002G','123',0 "));
    EXPECT_EQ(f.server.value(QStringLiteral("select sVale from Sys090 where ProjID='01002G' and sName='ACBegin'")).toString(),
              QStringLiteral("26"));
    EXPECT_EQ(f.server.value(QStringLiteral("select sVale from Sys090 where ProjID='01002G' and sName='ChkYDJQ'")).toString(),
              QStringLiteral("1"));
    // search: forward from the clicked node, by name; past the last match nothing more
    f.node(QStringLiteral("01"));
    f.w->Controls.setText(QStringLiteral("edtLook"), QStringLiteral("裙楼"));
    f.click(QStringLiteral("btnLook"));
    EXPECT_EQ(f.field("ProjID").asString(), QStringLiteral("01001G002P"));
    f.click(QStringLiteral("btnLook"));
    EXPECT_EQ(f.lastText(), QStringLiteral("全部搜索完毕！未找到匹配数据！"));
    f.w->Controls.setText(QStringLiteral("edtLook"), QStringLiteral("没有'这个"));
    f.click(QStringLiteral("btnLook"));
    EXPECT_EQ(f.lastText(), QStringLiteral("全部搜索完毕！未找到匹配数据！"));
    // export: a workbook in ~temp, opened
    f.click(QStringLiteral("btnExcel"));
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(f.opened.first().contains(QStringLiteral("~temp")));
    EXPECT_TRUE(QFileInfo(f.opened.first()).size() > 0);
}

TEST(ProjUnitInfo, UnitWorkWindowAndProvinceCities) {
    ProjectFixture f(QStringLiteral("98"));
    EXPECT_TRUE(f.w->CDSTree.commandText().endsWith(QStringLiteral(",98")));
    f.node(QStringLiteral("XM0101001G"));
    f.w->Controls.setText(QStringLiteral("DBComboBoxS"), QStringLiteral("四川省"));
    f.w->DBComboBoxSChange();
    EXPECT_TRUE(f.w->Controls[QStringLiteral("DBComboBoxCity")].items.contains(QStringLiteral("成都市")));
    f.w->Controls.setText(QStringLiteral("DBComboBoxS"), QStringLiteral("x') or ('1'='1"));
    f.w->DBComboBoxSChange();
    EXPECT_TRUE(f.w->Controls[QStringLiteral("DBComboBoxCity")].items.isEmpty());
}

}  // namespace

// The project page as the window draws it: the id, the short code, the settled cost and the quota
// library by its name (the project stores the library's table); the audit box may be ticked only
// by a user who sees every record.
TEST(ProjUnitInfo, ProjectPageShowsIdShortCodeSettlementAndTheLibraryByName) {
    struct Case {
        int dataLevel;
        bool auditReadOnly;
    };
    for (const Case c : {Case{99, false}, Case{10, false}, Case{9, true}}) {
        AdminFixture base;
        base.server.exec(QStringLiteral("update base002 set 竣工造价=3560 where ProjID='01001G'"));
        base.session.Record().UserDataLevel = c.dataLevel;
        TFrmProjUnitInfo& w = base.open<TFrmProjUnitInfo>(kCls, kCaption, QStringLiteral("99"));
        ASSERT_TRUE(base.treeWindow()->ClickNode(QStringLiteral("XM0101001G")));
        QApplication::processEvents();
        auto box = [&](const char* name) {
            auto* e = qobject_cast<QLineEdit*>(base.window->Widget(QString::fromLatin1(name)));
            return e && e->isVisible() ? e->text() : QStringLiteral("<not shown>");
        };
        auto label = [&](const char* name) {
            auto* l = qobject_cast<QLabel*>(base.window->Widget(QString::fromLatin1(name) + QStringLiteral("Label")));
            return l ? l->text() : QStringLiteral("<none>");
        };
        test::ExpectFitsTheScreen(base.window);
        EXPECT_EQ(label("DBEProjID"), QStringLiteral("项目编号"));
        EXPECT_EQ(box("DBEProjID"), QStringLiteral("01001G"));
        EXPECT_EQ(label("DBEEasyID"), QStringLiteral("简码"));
        EXPECT_EQ(box("DBEEasyID"), QStringLiteral("SFDSGC"));
        EXPECT_EQ(label("DBESettled"), QStringLiteral("工程结算"));
        EXPECT_EQ(box("DBESettled"), QStringLiteral("3560"));
        EXPECT_EQ(box("DBEDekDispName"), QStringLiteral("四川2004建筑定额"));
        EXPECT_TRUE(qobject_cast<QLineEdit*>(base.window->Widget(QStringLiteral("DBEDekDispName")))->isReadOnly());
        auto* audit = qobject_cast<QCheckBox*>(base.window->Widget(QStringLiteral("DBCIsAudi")));
        ASSERT_NE(audit, nullptr);
        EXPECT_EQ(w.Controls[QStringLiteral("DBCIsAudi")].readOnly, c.auditReadOnly) << c.dataLevel;
        // a click on the box changes the flag only where the user may
        QTest::mouseClick(audit, Qt::LeftButton, {}, QPoint(6, audit->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean(), !c.auditReadOnly) << c.dataLevel;
        // the short code follows a typed name
        auto* name = qobject_cast<QLineEdit*>(base.window->Widget(QStringLiteral("DBEProjName")));
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("示范中心"));
        QApplication::sendEvent(name, &commit);
        QTest::keyClick(name, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(box("DBEEasyID"), QStringLiteral("SFZX"));
    }
}

// A unit work hides the boxes that concern projects only (site, managers and their levels, region,
// carry and purchase modes, fee rate, deposit, plan dates, profit target, tax rate) and keeps the
// others, the payment control mode and the partner's nature among them; a project shows them all.
TEST(ProjUnitInfo, UnitWorksHideOnlyTheProjectBoxes) {
    ProjectFixture f;
    const char* projectOnly[] = {"DBEADDR",          "DBEProjMgr",     "DBEMgrLevel",  "DBEExecMgr",   "DBEExecMgrLevel", "DBComboBoxS",
                                 "DBComboBoxCity",   "DBEDistrict",    "DBECarryMode", "DBEStockMode", "DBEFeeRate",      "DBEDeposit",
                                 "DBEPlanBeginTime", "DBEPlanEndTime", "DBELRZB",      "DBETaxSum"};
    const char* both[] = {"DBEPayMode", "DBEPartnerKind", "DBEProjName", "DBEOwerType", "DBEBuildMode", "DBESMemo"};
    for (const auto& [node, unit] : {std::pair{"XM0101001G", false}, std::pair{"DWGC0101001G001P", true}}) {
        f.node(QString::fromLatin1(node));
        QApplication::processEvents();
        for (const char* name : projectOnly)
            EXPECT_EQ(f.window->Widget(QString::fromLatin1(name))->isVisible(), !unit) << node << " " << name;
        for (const char* name : both) EXPECT_TRUE(f.window->Widget(QString::fromLatin1(name))->isVisible()) << node << " " << name;
    }
}

namespace {

// The picture a tree node shows beside its name (none: a null image).
QImage NodePicture(QTreeView* tree, const QModelIndex& at) {
    const QIcon icon = qvariant_cast<QIcon>(at.siblingAtColumn(tree->treePosition()).data(Qt::DecorationRole));
    return icon.isNull() ? QImage() : icon.pixmap(tree->iconSize()).toImage();
}

// The height of a row of a plain tree with the font and style of `like` that shows `text` beside a
// 16 x 16 picture: what a row of the project tree takes when its pictures keep their size.
int PlainRowHeight(QTreeView* like, const QString& text) {
    QStandardItemModel model;
    model.appendRow(new QStandardItem(core::ProjectTreeImage(0), text));
    QTreeView plain;
    plain.setStyle(like->style());
    plain.setFont(like->font());
    plain.setIconSize(QSize(16, 16));
    plain.setModel(&model);
    plain.resize(400, 200);
    plain.doItemsLayout();
    return plain.visualRect(model.index(0, 0)).height();
}

}  // namespace

// Each node of the tree shows the picture of its image index beside its name: the company, the
// project and the unit work each their own. The pictures are drawn at the size of a row's picture
// (16 x 16, also when more room is offered), so a row is no higher than its text needs and the
// names keep their width; the code and date columns show no picture.
TEST(ProjUnitInfo, TreeNodesShowThePictureOfTheirImageIndex) {
    ProjectFixture f;
    f.window->resize(1270, 700);
    QApplication::processEvents();
    QTreeView* tree = f.treeWindow()->Tree();
    EXPECT_EQ(tree->iconSize(), QSize(16, 16));
    struct Case {
        const char* node;
        int image;
    };
    QList<QImage> pictures;
    for (const Case c : {Case{"01", 0}, Case{"XM0101001G", 1}, Case{"DWGC0101001G001P", 2}, Case{"XM0202001G", 1}}) {
        f.node(QString::fromLatin1(c.node));
        QApplication::processEvents();
        EXPECT_EQ(f.w->CDSTree.fieldByName(QStringLiteral("IDX")).asInteger(), c.image) << c.node;
        const QModelIndex at = tree->currentIndex();
        const QImage shown = NodePicture(tree, at);
        ASSERT_FALSE(shown.isNull()) << c.node;
        EXPECT_EQ(shown, core::ProjectTreeImage(c.image).pixmap(QSize(16, 16)).toImage()) << c.node;
        EXPECT_EQ(core::ProjectTreeImage(c.image).actualSize(QSize(64, 64)), QSize(16, 16)) << c.node;
        // the row keeps the height of its text (or of the picture, whichever is higher)
        EXPECT_EQ(tree->visualRect(at).height(), PlainRowHeight(tree, at.siblingAtColumn(tree->treePosition()).data().toString()))
            << c.node;
        for (int col = 0; col < tree->model()->columnCount(); ++col) {
            if (col == tree->treePosition() || tree->isColumnHidden(col)) continue;
            EXPECT_FALSE(at.siblingAtColumn(col).data(Qt::DecorationRole).isValid()) << c.node << " column " << col;
        }
        if (!pictures.contains(shown)) pictures << shown;
    }
    EXPECT_EQ(pictures.size(), 3);  // company, project, unit work
    EXPECT_TRUE(core::ProjectTreeImage(9).isNull());
    // the name column is as wide as its texts with their pictures and lies inside the tree
    const int name = tree->treePosition();
    const int width = tree->columnWidth(name);
    tree->resizeColumnToContents(name);
    EXPECT_EQ(tree->columnWidth(name), width);
    EXPECT_LE(tree->header()->sectionViewportPosition(name) + width, tree->viewport()->width());
}

// Auditing is the tool bar's "审核": the bottom row shows neither "审核" nor "反审". With the audit
// right the tool button ticks the shown project's audit flag, stored by "保存(&S)"; without it the
// button is disabled and the handler changes nothing.
TEST(ProjUnitInfo, AuditIsTheToolBarsButtonAndNeedsTheAuditRight) {
    struct Case {
        const char* what;
        bool right;
        bool audited;
    };
    for (const Case c : {Case{"with the audit right", true, true}, Case{"without it", false, false}}) {
        AdminFixture base;
        core::TUserRights rights = AdminFixture::allRights();
        rights.CanAudit = c.right;
        base.logInAs(QStringLiteral("gsadmin"), QStringLiteral("公司管理员"), rights);
        base.session.Record().UserDataLevel = 99;
        TFrmProjUnitInfo& w = base.open<TFrmProjUnitInfo>(kCls, kCaption, QStringLiteral("99"));
        ASSERT_TRUE(base.treeWindow()->ClickNode(QStringLiteral("XM0101002G")));
        QApplication::processEvents();
        for (const char* bottom : {"btnAudi", "BtnReAudi"}) {
            QWidget* b = base.window->Widget(QString::fromLatin1(bottom));
            EXPECT_TRUE(!b || !b->isVisible()) << c.what << " " << bottom;
        }
        auto* bar = qobject_cast<QToolBar*>(base.window->Widget(QStringLiteral("ToolBarCell")));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        QAction* audit = base.window->Action(QStringLiteral("TbtnAudi"));
        ASSERT_NE(audit, nullptr);
        EXPECT_EQ(audit->text(), QStringLiteral("审核"));
        EXPECT_TRUE(audit->isVisible()) << c.what;
        EXPECT_EQ(audit->isEnabled(), c.right) << c.what;
        QWidget* button = bar->widgetForAction(audit);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        if (!c.right) w.btnAudiClick();  // the handler itself refuses too
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean(), c.audited) << c.what;
        if (c.right) {
            auto* box = qobject_cast<QCheckBox*>(base.window->Widget(QStringLiteral("DBCIsAudi")));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isChecked());
            base.mouseClick(QStringLiteral("BtnApply"));
        }
        EXPECT_EQ(base.server.value(QStringLiteral("select isnull(IsAudi,0) from base002 where ProjID='01002G'")).toInt(),
                  c.audited ? 1 : 0)
            << c.what;
    }
}

// Both menu actions open the window modally with the pictured tree and the tool bar's "审核":
// what the user meets first, read while the modal opener shows it.
TEST(ProjUnitInfo, ItsActionsOpenItWithPicturesAndTheToolBarsAudit) {
    AdminFixture f;
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{f.session};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    for (const char* action : {"actProjUnitInfo", "actDWGCXX"}) {
        QString title;
        QList<int> images;
        bool bottomAudit = true, toolAudit = false;
        core::SetModalShowHook([&](QWidget* shown) {
            title = shown->windowTitle();
            auto* w = qobject_cast<SideTreeWindow*>(shown);
            if (w) {
                QTreeView* tree = w->Tree();
                for (const char* node : {"01", "XM0101001G", "DWGC0101001G001P"}) {
                    if (!w->ClickNode(QString::fromLatin1(node))) continue;
                    const QImage picture = NodePicture(tree, tree->currentIndex());
                    for (int image = 0; image < 3; ++image)
                        if (picture == core::ProjectTreeImage(image).pixmap(QSize(16, 16)).toImage()) images << image;
                }
                QWidget* bottom = w->Widget(QStringLiteral("btnAudi"));
                bottomAudit = bottom && bottom->isVisibleTo(w);
                QAction* tool = w->Action(QStringLiteral("TbtnAudi"));
                toolAudit = tool && tool->isVisible() && tool->isEnabled();
            }
            veltrane::testsupport::CloseShown(shown);
        });
        EXPECT_TRUE(op.execute(QString::fromLatin1(action))) << action;
        core::SetModalShowHook({});
        EXPECT_EQ(title, QString::fromUtf8(std::string_view(action) == "actDWGCXX" ? "单位工程信息" : "建设项目")) << action;
        EXPECT_EQ(images, (QList<int>{0, 1, 2})) << action;
        EXPECT_FALSE(bottomAudit) << action;
        EXPECT_TRUE(toolAudit) << action;
    }
}

// The captions beside the name and the code say what the clicked node is: a unit work's
// "单位工程名称" and "单位工程代码", a project's "项目名称" and "项目代码", back and forth.
TEST(ProjUnitInfo, NameAndCodeCaptionsFollowTheClickedNode) {
    ProjectFixture f;
    struct Case {
        const char* node;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"DWGC0101001G001P", "单位工程名称", "单位工程代码"},
        {"XM0101001G", "项目名称", "项目代码"},
        {"DWGC0202002G001P", "单位工程名称", "单位工程代码"},
    };
    for (const Case& c : cases) {
        f.node(QString::fromLatin1(c.node));
        QApplication::processEvents();
        for (const auto& [box, caption] : {std::pair{"DBEProjName", c.name}, std::pair{"DBEsNO", c.code}}) {
            auto* label = qobject_cast<QLabel*>(f.window->Widget(QString::fromLatin1(box) + QStringLiteral("Label")));
            ASSERT_NE(label, nullptr) << box;
            EXPECT_TRUE(label->isVisible()) << c.node << " " << box;
            EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << c.node << " " << box;
            EXPECT_GE(label->width(), label->sizeHint().width()) << c.node << " " << box;
        }
    }
}
