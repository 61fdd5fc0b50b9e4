// Each window of the module opens from its menu action (through the client's action list, the
// window registry and the modal opener), on the demo rows, with the record type the action gives.

#include "admin_support.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

TEST(AdminActions, EachWindowOpensFromItsAction) {
    struct Case {
        const char* action;
        const char* cls;
        const char* title;
        bool pickButton;
    };
    const Case cases[] = {
        {"DM.actComInfo", "TFrmSysComName", "组织机构", true},
        {"actSysParams", "TFrmSysParams", "系统参数设置", true},
        {"actProjUnitInfo", "TFrmProjUnitInfo", "建设项目", false},
        {"actDWGCXX", "TFrmProjUnitInfo", "单位工程信息", false},
        {"ACreateFormProjGroupID", "TfrmProjGroupName", "项目班组信息", false},
        {"ACreateFormCGComName", "TfrmCGComName", "往来单位信息", false},
    };
    AdminFixture f;
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess session;
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, session, windows);
    for (const Case& c : cases) {
        QString shownClass, shownTitle;
        bool pick = false;
        int rows = -1;
        core::SetModalShowHook([&](QWidget* w) {
            shownClass = w->property("windowClass").toString();
            shownTitle = w->windowTitle();
            if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) {
                pick = a->Form().Controls.visible(QStringLiteral("btnOK"));
                if (a->Form().DSMaster && a->Form().DSMaster->active()) rows = a->Form().DSMaster->recordCount();
            }
            w->close();
        });
        EXPECT_TRUE(op.execute(QString::fromLatin1(c.action))) << c.action;
        core::SetModalShowHook({});
        EXPECT_EQ(shownClass, QString::fromLatin1(c.cls)) << c.action;
        EXPECT_EQ(shownTitle, QString::fromUtf8(c.title)) << c.action;
        EXPECT_EQ(pick, c.pickButton) << c.action;  // the parameter window's "确定[&O]", the company pick button
        EXPECT_GE(rows, 0) << c.action;
    }
}

}  // namespace
