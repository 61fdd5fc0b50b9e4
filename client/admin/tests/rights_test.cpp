// The rights view and the rights query on the demo database: the area trees (sum of rights as the
// object's image, the six right groups), ticking "打印" without a row, unticking "查看", whole
// objects, the project page only below level 78, "禁用", the rights cache dropped after saving
// one's own rights, and the query's rows with repeated users blanked.

#include "admin_support.h"
#include "flow_support.h"
#include "rights/qxcx.h"
#include "rights/sysempwrex.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using dataset::ClientDataSet;
using veltrane::admin::test::AdminFixture;

namespace {

struct RightsFixture : AdminFixture {
    RightsFixture() {
        session.Record().UserProjLevel = 99;
        session.Record().UserDataLevel = 99;
    }
    TFrmSysEmpwrEx& openRights() {
        TFrmSysEmpwrEx& w = open<TFrmSysEmpwrEx>(QStringLiteral("TFrmSysEmpwrEx"), QStringLiteral("权限查看"), QStringLiteral("99"));
        w.DropRightsCache = [this] { ++dropped; };
        return w;
    }
    static void go(TFrmSysEmpwrEx& w, const char* user, int page) {
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("UserID"), QString::fromUtf8(user)));
        w.PageControl2Change(page);
    }
    static int top(const TFrmSysEmpwrEx& w, const char* object) {
        for (int i = 0; i < static_cast<int>(w.RightsTree.size()); ++i)
            if (w.RightsTree[i].code == QString::fromLatin1(object)) return i;
        return -1;
    }
    static QString right(TFrmSysEmpwrEx& w, const char* object, const char* field) {
        if (!core::LocateFieldText(w.SysUserEmpower, QStringLiteral("ObjectID"), QString::fromLatin1(object)))
            return QStringLiteral("<no row>");
        return w.SysUserEmpower.fieldByName(QString::fromLatin1(field)).asString();
    }
    int dropped = 0;
};

TEST(SysEmpwrEx, AreaTreesShowTheSumOfRightsAndTheSixGroups) {
    RightsFixture f;
    TFrmSysEmpwrEx& w = f.openRights();
    EXPECT_EQ(w.ActivePage, 1);  // "工程信息"
    RightsFixture::go(w, "zhangsan", 1);
    const int unit = RightsFixture::top(w, "P0101001");
    ASSERT_EQ(unit, 0);                             // the page's first object
    EXPECT_EQ(RightsFixture::top(w, "P0101"), -1);  // the area itself is no object of its page
    const CheckNode& n = w.RightsTree[unit];
    EXPECT_EQ(n.image, 2);  // see, export, print: 3 of 6
    EXPECT_EQ(n.value, QStringLiteral("1"));
    ASSERT_EQ(n.children.size(), 6u);
    const int want[6] = {1, 0, 0, 0, 1, 1};  // 查看, 基本操作, 审核, 反审核, 打印, 导出
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(n.children[i].image, want[i]) << n.children[i].name.toStdString();
        EXPECT_EQ(n.children[i].code, QStringLiteral("P0101001") + QString::number(i + 1));
    }
    // no rights row: nothing ticked
    RightsFixture::go(w, "zhangsan", 7);  // "机械.临设"
    const int stock = RightsFixture::top(w, "P0104001");
    ASSERT_EQ(stock, 0);
    EXPECT_EQ(w.RightsTree[stock].image, 0);
}

TEST(SysEmpwrEx, TickingAndUntickingRightGroupsAndObjects) {
    struct Case {
        const char* what;
        int page;
        const char* object;
        int child;  // -1: the object node
        std::vector<std::pair<const char*, const char*>> rights;
        int objectImage;
    };
    const Case cases[] = {
        {"打印 on no row", 7, "P0104001", 4, {{"CanSee", "1"}, {"canquery", "1"}, {"canprint", "1"}, {"canadd", ""}, {"canexport", ""}}, 2},
        {"查看 untick", 1, "P0101001", 0, {{"CanSee", "0"}, {"canquery", "0"}, {"canprint", "1"}, {"canexport", "1"}}, 2},
        {"object tick", 1, "P0101001", -1, {{"CanSee", "1"}, {"canadd", "1"}, {"cancopy", "1"}, {"canreaudit", "1"}}, 1},
        {"object on no row", 8, "P0108001", -1, {{"candel", "1"}, {"canaudit", "1"}}, 1},
    };
    for (const Case& c : cases) {
        RightsFixture f;
        TFrmSysEmpwrEx& w = f.openRights();
        RightsFixture::go(w, "zhangsan", c.page);
        const int t = RightsFixture::top(w, c.object);
        ASSERT_EQ(t, 0) << c.what;  // each object is the first of its page
        w.dxTreeList1Click(t, c.child);
        for (const auto& [field, value] : c.rights)
            EXPECT_EQ(RightsFixture::right(w, c.object, field), QString::fromUtf8(value)) << c.what << " " << field;
        EXPECT_EQ(w.RightsTree[t].image, c.objectImage) << c.what;
        if (c.child < 0) {
            for (const CheckNode& g : w.RightsTree[t].children) EXPECT_EQ(g.image, 1) << c.what;
            w.dxTreeList1Click(t, -1);  // unticking sets all ten to "0"
            EXPECT_EQ(RightsFixture::right(w, c.object, "cansee"), QStringLiteral("0")) << c.what;
            EXPECT_EQ(RightsFixture::right(w, c.object, "canprint"), QStringLiteral("0")) << c.what;
        }
    }
}

TEST(SysEmpwrEx, ProjectPageOnlyBelowLevel78AndTheOwnRightsCache) {
    RightsFixture f;
    TFrmSysEmpwrEx& w = f.openRights();
    RightsFixture::go(w, "gsadmin", 1);
    EXPECT_FALSE(w.ProjectPageVisible);
    RightsFixture::go(w, "zhangsan", 1);
    EXPECT_TRUE(w.ProjectPageVisible);
    // saving another user's rights keeps the cache; one's own drops it
    f.session.Record().UserID = QStringLiteral("Admin");
    w.dxTreeList1Click(RightsFixture::top(w, "P0101002"), 4);
    w.BtnApplyClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(f.dropped, 0);
    EXPECT_EQ(
        f.server.value(QStringLiteral("select canprint from sys004 where UserID='5A48414E4753414E' and ObjectID='P0101002'")).toString(),
        QStringLiteral("0"));
    f.session.Record().UserID = QStringLiteral("ZhangSan");
    RightsFixture::go(w, "zhangsan", 1);
    w.dxTreeList1Click(RightsFixture::top(w, "P0101002"), 4);
    w.BtnApplyClick();
    EXPECT_EQ(f.dropped, 1);
    // the project page of zhangsan
    RightsFixture::go(w, "zhangsan", 0);
    ASSERT_FALSE(w.ProjectTree.empty());
}

TEST(SysEmpwrEx, DisablingAlternatesExceptForAdmin) {
    RightsFixture f;
    TFrmSysEmpwrEx& w = f.openRights();
    RightsFixture::go(w, "zhangsan", 1);
    const bool before = w.CdsMaster.fieldByName(QStringLiteral("Valide")).asBoolean();
    w.BtnDelClick();
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("Valide")).asBoolean(), !before);
    w.CdsMaster.cancel();
    RightsFixture::go(w, "Admin", 1);
    w.BtnDelClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("不能禁用系统原始管理员账户!"));
}

TEST(QXCX, OneRowPerGroupWithTheUserOnTheFirst) {
    AdminFixture f;
    test::WriteAdminForms(f.dir.path());
    auto* window = core::CreateWindowOfClass(QStringLiteral("TFrmQXCX"));
    f.window = qobject_cast<framework::AncestorWindow*>(window);
    ASSERT_NE(f.window, nullptr);
    f.window->setAttribute(Qt::WA_DeleteOnClose, false);
    TFrmQXCX& w = f.window->FormAs<TFrmQXCX>();
    QStringList zhangsan;
    for (w.CdsMaster.first(); !w.CdsMaster.eof(); w.CdsMaster.next())
        if (w.CdsMaster.fieldByName(QStringLiteral("RoleName")).asString() != QStringLiteral("公司管理人员"))
            zhangsan << w.CdsMaster.fieldByName(QStringLiteral("UserID")).asString() + QLatin1Char('/') +
                            w.CdsMaster.fieldByName(QStringLiteral("RoleName")).asString();
    EXPECT_EQ(zhangsan, (QStringList{QStringLiteral("zhangsan/项目人员"), QStringLiteral("/材料人员"), QStringLiteral("/质量安全人员")}));
    // the sheet holds the rows
    framework::SheetBinder& b = w.Sheet();
    b.LocateRecordEnd();
    int row = b.FieldRow;
    for (w.CdsMaster.first(); !w.CdsMaster.eof(); w.CdsMaster.next()) {
        ++row;
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_RoleName"), row), w.CdsMaster.fieldByName(QStringLiteral("RoleName")).asString());
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_UserID"), row), w.CdsMaster.fieldByName(QStringLiteral("UserID")).asString());
    }
    // a company without users shows no rows
    w.Controls.setText(QStringLiteral("EdtComID"), QStringLiteral("02"));  // the company chosen with ".."
    w.btnQryExClick();
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
}

// Rights rows sent by leaving the page: the logged-in user's own drop the session's rights cache,
// another user's keep it, as with the save.
TEST(SysEmpwrEx, TheOwnRightsSentByLeavingThePageDropTheCache) {
    RightsFixture f;
    TFrmSysEmpwrEx& w = f.openRights();
    f.session.Record().UserID = QStringLiteral("ZhangSan");
    RightsFixture::go(w, "zhangsan", 1);
    w.dxTreeList1Click(RightsFixture::top(w, "P0101002"), 4);  // "打印", granted by the group: unticked
    ASSERT_TRUE(w.PageControl2Changing());
    EXPECT_EQ(f.dropped, 1);
    EXPECT_EQ(
        f.server.value(QStringLiteral("select canprint from sys004 where UserID='5A48414E4753414E' and ObjectID='P0101002'")).toString(),
        QStringLiteral("0"));
    f.session.Record().UserID = QStringLiteral("Admin");
    RightsFixture::go(w, "zhangsan", 1);
    w.dxTreeList1Click(RightsFixture::top(w, "P0101002"), 4);
    ASSERT_TRUE(w.PageControl2Changing());
    EXPECT_EQ(f.dropped, 1);
    EXPECT_EQ(
        f.server.value(QStringLiteral("select canprint from sys004 where UserID='5A48414E4753414E' and ObjectID='P0101002'")).toString(),
        QStringLiteral("1"));
}

}  // namespace
