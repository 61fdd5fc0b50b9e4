// What an opening hands the window it opens: each window keeps the run descriptor it was opened
// with, so the next action renewing the program's descriptor leaves the open windows as they were
// opened; and what a window hands the window it opens arrives there without the session record.
#include "program_harness.h"

#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/os/gbk.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <optional>

#include "close_shown.h"

using namespace veltrane;
using app::testing::Program;

namespace {

struct Seen {
    QString title, caption, type, formCaption;
};

// Renews the program's descriptor as the next action does, with values of its own, and reads
// what the window shows and keeps.
Seen renewAndLook(QWidget* window) {
    core::ResetRunVars();
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("另一个操作"));
    core::RunVars().TheType = "X";
    Seen seen;
    seen.title = window->windowTitle();
    if (auto* w = qobject_cast<framework::AncestorWindow*>(window)) {
        seen.caption = os::fromGbk(w->Form().RunDescriptor().CaptionName);
        seen.type = os::fromGbk(w->Form().RunDescriptor().TheType);
        seen.formCaption = w->Form().Caption;
    }
    return seen;
}

// Executes the action as the menu does and looks at the window it opens (modal: while it shows;
// tabbed: once the action returned); nothing when it opened none.
std::optional<Seen> openAndLook(Program& p, const QString& action, const QString& windowClass) {
    std::optional<Seen> seen;
    core::SetModalShowHook([&](QWidget* w) {
        app::testing::settle();
        if (app::testing::WindowClassOf(w) == windowClass && !seen) seen = renewAndLook(w);
        p.boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(w);
        p.boxes.answers.clear();
    });
    core::DMC_Operation()->execute(action);
    app::testing::settle();
    for (QMdiSubWindow* sub : p.main()->mdiArea()->subWindowList())
        if (sub->widget() && app::testing::WindowClassOf(sub->widget()) == windowClass && !seen) seen = renewAndLook(sub->widget());
    p.main()->CloseAllChildren();
    app::testing::settle();
    core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
    return seen;
}

}  // namespace

TEST(OpeningE2E, EachWindowKeepsTheDescriptorItWasOpenedWith) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    struct Case {
        const char* action;
        const char* windowClass;
        const char* caption;
        const char* type;
    };
    // a window of each module, modal ones and tabbed ones
    const Case cases[] = {
        {"actFile", "TFrmFileCtl", "签证索赔", "签证"},
        {"Actdrhyqdjj", "TFrmDRHYQDJJ", "中标预算清单", "0"},
        {"actProjPayMentInfoList", "TFrmProjPayMentList", "暂结单据列表", "0"},
        {"actxmczyb", "TFrmRepProjSGCZ", "项目产值月报", "2"},
        {"actStoreRoomInfo", "TFrmStoreRoomInfo", "库房信息", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::optional<Seen> seen = openAndLook(p, QString::fromLatin1(c.action), QString::fromLatin1(c.windowClass));
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen->type, QString::fromUtf8(c.type));
        EXPECT_EQ(seen->formCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen->title, QString::fromUtf8(c.caption));
    }
}
