// Each window of the module opens from its menu action (through the client's action list, the
// window registry and the modal opener), on the demo rows, with the record type the action gives;
// the staff windows with the rows of their lists or sheet.

#include "admin_support.h"
#include "admin_forms.h"
#include "staffsheet/clerkext.h"
#include "flow_support.h"
#include "rights/qxcx.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/sheet/template_file.h"

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// What the modal opener showed for an action: the window's class, title, pick button and the rows
// of its list (the grid's dataset, else the sheet's rows; -1 when closed).
struct Shown {
    QString cls, title;
    bool pick = false;
    int rows = -1;
};

Shown ShownBy(core::TDMC_Operation& op, const char* action) {
    Shown shown;
    core::SetModalShowHook([&](QWidget* w) {
        shown.cls = w->property("windowClass").toString();
        shown.title = w->windowTitle();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) {
            framework::TFrmAncestor& form = a->Form();
            shown.pick = form.Controls.visible(QStringLiteral("btnOK"));
            dataset::ClientDataSet* list = form.Controls.has(QStringLiteral("DBGEHMaster"))
                                               ? form.Controls[QStringLiteral("DBGEHMaster")].dataSet
                                               : form.MasterDataSet;
            if (!list) list = form.DSMaster;
            if (list && list->active()) shown.rows = list->recordCount();
        }
        veltrane::testsupport::CloseShown(w);
    });
    EXPECT_TRUE(op.execute(QString::fromLatin1(action))) << action;
    core::SetModalShowHook({});
    return shown;
}

TEST(AdminActions, EachWindowOpensFromItsAction) {
    struct Case {
        const char* action;
        const char* cls;
        const char* title;
        bool pickButton;
        int rows;  // of its list on the demo database; -1: a window without one
    };
    const Case cases[] = {
        {"DM.actComInfo", "TFrmSysComName", "组织机构", true, 2},
        {"actSysParams", "TFrmSysParams", "系统参数设置", true, 18},
        {"actProjUnitInfo", "TFrmProjUnitInfo", "建设项目", false, 0},
        {"actDWGCXX", "TFrmProjUnitInfo", "单位工程信息", false, 0},
        {"ACreateFormProjGroupID", "TfrmProjGroupName", "项目班组信息", false, 5},
        {"ACreateFormCGComName", "TfrmCGComName", "往来单位信息", false, 3},
        // the staff windows: the rows of their lists or sheet
        {"actComClerk", "TfrmComClerk", "公司职员", false, 13},
        {"ACreateFormfrmComClerkInfo", "TfrmComClerkInfo", "项目员工", false, 13},
        {"actGroupClerk", "TfrmComClerkGroup", "班组劳务工人", false, 11},
        {"actaqjd", "TFrmClerkAQPXJD", "安全交底", false, 2},
        {"actwzjl", "TFrmClerkWZinfo", "违章信息", false, 1},
        {"actGsZY", "TFrmComClerkExt", "员工报表", false, 14},
        // users, groups, rights, numbering, dictionary, connections and the password
        {"ACreateFrmSysUser", "TfrmSysUserRole", "系统用户", false, 3},
        {"ACreatefrmSysempwr", "TFrmSysEmpwr", "系统用户组", false, 72},
        {"actSysEmpowerEx", "TFrmSysEmpwrEx", "权限查看", false, 3},
        {"actSysBaseInfo", "TFrmSysBaseInfo", "数据字典", true, 2},  // also the sheets' dictionary pick
        {"DM.actSerial", "TFrmSysSerial", "系统编号", false, 47},
        {"DM.actConList", "TFrmConntList", "连接信息", false, -1},
        {"SysEmpowerChangePwd", "TFrmChangePwd", "修改密码", false, -1},
    };
    AdminFixture f;
    QString error;
    sheet::writeFileAtomically(f.path(QStringLiteral("FormList/") + kStaffSheetFile), sheet::writeTemplate(forms::StaffSheetForm()),
                               &error);
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{f.session};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    for (const Case& c : cases) {
        const Shown shown = ShownBy(op, c.action);
        EXPECT_EQ(shown.cls, QString::fromLatin1(c.cls)) << c.action;
        EXPECT_EQ(shown.title, QString::fromUtf8(c.title)) << c.action;
        EXPECT_EQ(shown.pick, c.pickButton) << c.action;  // the parameter window's "确定[&O]", the company pick button
        EXPECT_EQ(shown.rows, c.rows) << c.action;
    }
}

// The tabbed windows: one instance of the system objects for both of its actions, with the caption
// of the action that opened it; the rights query with its rows.
TEST(AdminActions, TabbedWindowsOpenFromTheirActions) {
    AdminFixture f;
    test::WriteAdminForms(f.dir.path());
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{f.session};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    ASSERT_TRUE(op.execute(QStringLiteral("actFlowSet")));
    auto* objects = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TfrmSysObject")).data());
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->Form().Caption, QStringLiteral("流程设置"));
    EXPECT_EQ(objects->Form().DSMaster->recordCount(), 139);  // every system object of the demo
    ASSERT_TRUE(op.execute(QStringLiteral("ACreatefrmsysobject")));
    EXPECT_EQ(core::FormRef(QStringLiteral("TfrmSysObject")).data(), objects);  // the same instance
    delete objects;
    ASSERT_TRUE(op.execute(QStringLiteral("actQXCX")));
    auto* query = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmQXCX")).data());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->FormAs<TFrmQXCX>().CdsMaster.recordCount(), 4);
    delete query;
}

}  // namespace
