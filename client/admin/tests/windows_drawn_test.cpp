// The administration windows as a user meets them, opened as their actions open them on the demo
// rows: the title above the list, the list's column titles in their order, the footer row, the
// page trees' column titles and the level choices of the user windows.

#include "admin_support.h"
#include "rights/sysempwrex.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

struct Drawn {
    const char* cls;
    const char* caption;  // of the action
    const char* type;     // record type of the action
    const char* title;    // above the list ("" : no title panel)
    std::vector<const char*> columns;
    std::vector<std::pair<const char*, const char*>> footers;  // field, text
    const char* grid = "DBGEHMaster";
};

QString titleOf(QWidget* w) {
    auto* label = w->findChild<QLabel*>(QStringLiteral("pnlTitleCaption"));
    return label ? label->text() : QStringLiteral("<no title>");
}

QStringList utf8(const std::vector<const char*>& texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

// The text of a field's cell in a row of the grid.
QString cellOf(const QTableView* grid, int row, const char* field) {
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString() == QString::fromLatin1(field))
            return grid->model()->index(row, c).data().toString();
    return QStringLiteral("<no column>");
}

QStringList treeTitles(const QTreeWidget* tree) {
    QStringList out;
    for (int c = 0; c < tree->columnCount(); ++c) out << tree->headerItem()->text(c);
    return out;
}

void clickTab(QTabBar* tabs, int index) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
}

}  // namespace

TEST(AdminWindowsDrawn, TitlesColumnsInOrderAndFooters) {
    const Drawn cases[] = {
        {"TfrmSysUserRole",
         "系统用户",
         "99",
         "系统用户信息",
         {"序号", "禁用", "登陆名", "用户名称", "验证方式", "所属公司", "数据等级", "审核等级", "职务", "电话", "QQ"},
         {}},
        {"TFrmSysEmpwrEx",
         "权限查看",
         "99",
         "系统用户详细权限查看",
         {"序号", "禁用", "登陆名", "用户名称", "身份验证方式", "所属公司", "数据等级", "审核等级"},
         {}},
        {"TFrmSysEmpwr", "系统用户组", "99", "系统用户组授权", {"组名", "编号"}, {}, "DBGRole"},
        {"TfrmSysObject", "系统对象", "", "系统对象信息", {}, {}},
        {"TFrmSysSerial",
         "系统编号",
         "",
         "编号信息",
         {"公司编号", "工程编号", "编号名称", "开始编号", "当前编号", "递增数量", "结束编号", "长度"},
         {}},
        {"TFrmSysBaseInfo", "数据字典", "", "数据字典", {"编号(原始)", "信息名称", "审核"}, {{"sNo", "合计"}, {"sName", "2"}}},
        {"TFrmSysComName",
         "组织机构",
         "99",
         "",
         {"公司编号", "公司名称", "省", "市", "区县", "电话", "传真", "成立日期", "负责人", "集团", "二次预算", "排序", "特码", "分类",
          "流程审批", "验工月报", "审核", "录入日期", "邮件"},
         {{"ComName", "2"}}},
        {"TfrmProjGroupName",
         "项目班组信息",
         "99",
         "项目班组信息",
         {"审核", "单位编号", "劳务单位", "班组编号", "班组名称", "班组长", "电话", "身份证编号", "班组人数", "等级", "说明"},
         {}},
        {"TfrmComClerk",
         "公司职员",
         "99",
         "",
         {"序号", "审核", "员工编号", "员工姓名", "性别", "部门名称", "岗位职务", "联系电话", "身份证号", "住址", "专业工种", "职称",
          "类别", "合同", "交底"},
         {}},
        {"TFrmClerkKQinfo",
         "日常考勤",
         "",
         "日常考勤信息",
         {"序号", "审核", "考勤日期", "员工编号", "员工姓名", "身份证号", "工种", "考勤时间", "考勤类型", "审核", "记录", "录入日期"},
         {}},
        {"TFrmComClerkKQ",
         "考勤明细",
         "",
         "现场人员考勤明细信息",
         {"序号", "审核", "员工编号", "员工姓名", "性别", "部门/班组", "考勤时间", "联系电话", "身份证号", "社保编号", "学历", "专业",
          "类别"},
         {}},
        {"TFrmComClerkKQTJ",
         "考勤统计",
         "",
         "现场人员考勤统计信息",
         {"序号", "审核", "员工编号", "员工姓名", "身份证号", "部门/班组", "上班时间", "下班时间", "工作时长", "电话", "专业工种", "类别"},
         {}},
    };
    for (const Drawn& d : cases) {
        AdminFixture f;
        f.now = QDateTime(QDate::currentDate(), QTime(12, 0));
        f.open<framework::TFrmAncestor>(QString::fromLatin1(d.cls), QString::fromUtf8(d.caption), QString::fromLatin1(d.type));
        ASSERT_TRUE(f.window) << d.cls;
        if (*d.title) EXPECT_EQ(titleOf(f.window), QString::fromUtf8(d.title)) << d.cls;
        if (d.columns.empty()) continue;
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(f.window->Widget(QString::fromLatin1(d.grid)));
        ASSERT_NE(grid, nullptr) << d.cls;
        EXPECT_EQ(admin::test::ShownTitles(grid), utf8(d.columns)) << d.cls;
        EXPECT_EQ(grid->footerRowCount(), d.footers.empty() ? 0 : 1) << d.cls;
        for (const auto& [field, text] : d.footers)
            EXPECT_EQ(admin::test::FooterOf(grid, QString::fromLatin1(field)), QString::fromUtf8(text)) << d.cls << " " << field;
    }
}

// The users window: the company by name and the row number in the list, the page trees titled by
// what they list, the level chosen by its name and stored as its number, the password cleared by
// "..".
TEST(AdminWindowsDrawn, UsersWindowPagesLevelsAndThePasswordButton) {
    AdminFixture f;
    f.session.Record().UserProjLevel = 99;
    f.session.Record().UserDataLevel = 99;
    TfrmSysUserRole& r = f.open<TfrmSysUserRole>(QStringLiteral("TfrmSysUserRole"), QStringLiteral("系统用户"), QStringLiteral("99"));
    auto* w = qobject_cast<CheckPagesWindow*>(f.window.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(treeTitles(w->Tree()), (QStringList{QStringLiteral("用户组名称"), QStringLiteral("用户组编号")}));
    EXPECT_EQ(w->Tree()->topLevelItem(0)->text(0), QStringLiteral("全部用户组"));
    clickTab(w->Pages(), 1);
    EXPECT_EQ(r.ActivePage, 1);
    EXPECT_EQ(treeTitles(w->Tree()), (QStringList{QStringLiteral("项目名称"), QStringLiteral("项目编号")}));
    // the list: the row's number and the company's name
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(cellOf(grid, 0, "xh"), QStringLiteral("1"));
    EXPECT_EQ(cellOf(grid, 2, "xh"), QStringLiteral("3"));
    EXPECT_EQ(cellOf(grid, 0, "ComName"), QStringLiteral("示范建设集团有限公司"));
    // the level box: the three choices by name
    ASSERT_TRUE(core::LocateFieldText(r.CdsMaster, QStringLiteral("UserID"), QStringLiteral("zhangsan")));
    f.mouseClick(QStringLiteral("BtnEdit"));
    QComboBox* level = f.combo(QStringLiteral("DBRGUserLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(AdminFixture::items(level), (QStringList{QStringLiteral("全系统"), QStringLiteral("全公司"), QStringLiteral("指定项目")}));
    EXPECT_EQ(level->currentText(), QStringLiteral("指定项目"));  // zhangsan: 77
    AdminFixture::typeInto(level, QStringLiteral("全公司"));
    QTest::keyClick(level->lineEdit(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("UserLevel")).asString(), QStringLiteral("88"));
    EXPECT_EQ(level->currentText(), QStringLiteral("全公司"));
    // ".." beside the password clears it
    auto* clear = qobject_cast<QAbstractButton*>(w->Widget(QStringLiteral("btnClear")));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral(".."));
    f.mouseClick(QStringLiteral("btnClear"));
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sPassword")).asString(), QString());
}

// The rights view: the area trees titled by module, two areas by project, the project page by
// project; the company by name in the list and in the input panel.
TEST(AdminWindowsDrawn, RightsViewTreeTitlesAndTheCompanyByName) {
    AdminFixture f;
    f.session.Record().UserProjLevel = 99;
    f.session.Record().UserDataLevel = 99;
    TFrmSysEmpwrEx& r = f.open<TFrmSysEmpwrEx>(QStringLiteral("TFrmSysEmpwrEx"), QStringLiteral("权限查看"), QStringLiteral("99"));
    auto* w = qobject_cast<CheckPagesWindow*>(f.window.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pages()->tabText(w->Pages()->currentIndex()), QStringLiteral("工程信息"));
    EXPECT_EQ(treeTitles(w->Tree()), (QStringList{QStringLiteral("模块名称"), QStringLiteral("模块编号/审核等级")}));
    // the project page first, then the twelve areas
    ASSERT_EQ(w->Pages()->count(), 13);
    const struct {
        int index;
        const char* page;
        const char* name;
        const char* code;
    } pages[] = {{8, "分包.变更", "项目名称", "项目编号"},
                 {10, "生产管理", "项目名称", "项目编号"},
                 {12, "系统管理", "模块名称", "模块编号/审核等级"},
                 {0, "项目权限", "项目名称", "项目编号"}};
    for (const auto& p : pages) {
        const int index = p.index;
        ASSERT_EQ(w->Pages()->tabText(index), QString::fromUtf8(p.page));
        if (!w->Pages()->isTabVisible(index)) {  // the project page shows for users below level 78
            ASSERT_TRUE(core::LocateFieldText(r.CdsMaster, QStringLiteral("UserID"), QStringLiteral("zhangsan")));
            QApplication::processEvents();
        }
        ASSERT_TRUE(w->Pages()->isTabVisible(index)) << p.page;
        w->Pages()->setCurrentIndex(index);  // as a click on the tab (the bar scrolls its thirteen tabs)
        QApplication::processEvents();
        EXPECT_EQ(r.ActivePage, index) << p.page;
        EXPECT_EQ(treeTitles(w->Tree()), (QStringList{QString::fromUtf8(p.name), QString::fromUtf8(p.code)})) << p.page;
    }
    QComboBox* level = f.combo(QStringLiteral("DBRGUserLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(AdminFixture::items(level),
              (QStringList{QStringLiteral("全系统项目"), QStringLiteral("全公司项目"), QStringLiteral("指定项目")}));
    auto* company = qobject_cast<QLineEdit*>(w->Widget(QStringLiteral("DBEComName")));
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->text(), QStringLiteral("示范建设集团有限公司"));
}
