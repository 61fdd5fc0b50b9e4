// The parameter window on the demo database: loading, the interlocks, every check before the
// rows are sent, what a refused save leaves alone, and a save the session then reads.

#include "admin_support.h"
#include "params/sysparams.h"

#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QScreen>
#include <QAbstractButton>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// Each instance opens the window on a fresh demo database and replaces its two outward calls with
// recorders: `reloads` counts requests to read the session again, and `imes` lists the input
// methods chosen.
struct ParamsFixture : AdminFixture {
    TFrmSysParams* w = nullptr;
    int reloads = 0;
    QStringList imes;

    ParamsFixture() {
        // Saving needs a data level of at least 9. The level is read when 确定 is clicked, so a test
        // can still lower it after the window is open.
        session.Record().UserDataLevel = 99;
        w = &open<TFrmSysParams>(QStringLiteral("TFrmSysParams"), QStringLiteral("系统参数"), QString());
        // With this counter in place a save does not refresh the session record. Tests that need
        // the real reload open the window from AdminFixture instead.
        w->ReloadSession = [this] { ++reloads; };
        w->SetImeName = [this](const QString& n) { imes << n; };
    }
    // Reads the row straight from the database, past the window, so it shows what was really
    // written. Company 01 and group 01001G are fixed here; rows of another group need their own
    // query.
    QString stored(const char* name) {
        return server
            .value(QStringLiteral("select sVale from Sys090 where ComID='01' and ProjID='01001G' and sName='") + QString::fromLatin1(name) +
                   QLatin1Char('\''))
            .toString();
    }
};

TEST(SysParams, TheWindowFitsTheScreenWithItsButtons) {
    ParamsFixture f;
    admin::test::ExpectFitsTheScreen(f.window);
    for (const char* name : {"btnOK", "btnClose"}) EXPECT_TRUE(f.window->Widget(QString::fromLatin1(name))->isVisible()) << name;
}

// Opened as the client opens it (a modal window of its own): it shows at a size that fits a
// 1280x800 screen with its first page, and 确定/取消 lie inside it.
TEST(SysParams, OpensModalInsideA1280x800Screen) {
    AdminFixture f;
    f.session.Record().UserDataLevel = 99;
    core::ResetRunVars();
    QSize shownAt, room, hint, least;
    QStringList inside, pages;
    // The window exists only while it is shown, so the hook copies every measurement into locals
    // and the expectations run after ShowModalForm has returned.
    core::SetModalShowHook([&](QWidget* shown) {
        auto* w = qobject_cast<framework::AncestorWindow*>(shown);
        ASSERT_NE(w, nullptr);
        shownAt = w->size();
        // The frame's size less the window's own size is what the border and title bar take; the
        // rest of the available screen is the largest size the window itself can have.
        room = w->screen()->availableGeometry().size() - (w->frameGeometry().size() - w->size());
        hint = w->sizeHint();
        least = w->minimumSizeHint();
        for (const char* name : {"btnOK", "btnClose"}) {
            QWidget* b = w->Widget(QString::fromLatin1(name));
            // The button may sit in a nested panel, so its corner is mapped to window coordinates
            // first. A button cut off at an edge is not contained and drops out of `inside`.
            if (b && b->isVisible() && w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())))
                inside << qobject_cast<QAbstractButton*>(b)->text();
        }
        for (int i = 0; i < 6; ++i)
            if (w->Widget(QStringLiteral("pg") + QString::number(i))->isVisible()) pages << QString::number(i);
        // Closed last, as the measurements above need the window still shown.
        veltrane::testsupport::CloseShown(w);
    });
    core::ShowModalForm(QStringLiteral("TFrmSysParams"));
    // The hook holds references to this test's locals, so it must not stay set for a later test
    // that shows a modal window.
    core::SetModalShowHook({});
    // its own size, within the screen the tests run on (800 pixels wide)
    EXPECT_EQ(shownAt, QSize(1000, 650).boundedTo(room));
    // within a 1280x800 screen
    EXPECT_EQ(hint, QSize(1168, 227));
    // The least width of 999 lies one pixel under the window's own 1000, so a slightly wider
    // control can already force the window past its intended size.
    EXPECT_EQ(least, QSize(999, 172));
    EXPECT_EQ(inside, (QStringList{QStringLiteral("确定[&O]"), QStringLiteral("取消[&Q]")}));
    EXPECT_EQ(pages, QStringList{QStringLiteral("0")});
}

TEST(SysParams, LoadsTheGroupsRows) {
    ParamsFixture f;
    EXPECT_EQ(f.w->GroupKey, QStringLiteral("01001G"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtACBegin")), QStringLiteral("26"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtACEnd")), QStringLiteral("25"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtsbjsTime")), QStringLiteral("9:00"));
    // Choice rows keep a code in the database and show its text: 系统资源库 is stored as 9, 控制 as 1.
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("rgResSelect")), QStringLiteral("项目资源库"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("rgrgCellType")), QStringLiteral("全局"));
    // A control's name is a prefix plus the row's name. The row is itself called chkIsAZNot, hence
    // the doubled prefix.
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("rgchkIsAZNot")), QStringLiteral("不控制"));
    EXPECT_FALSE(f.w->Controls.checked(QStringLiteral("chkAutoReg")));
    ASSERT_TRUE(f.treeWindow()->ClickNode(QStringLiteral("全部参数")));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("pnlGRID")));
}

TEST(SysParams, Interlocks) {
    // One changed control per case: `before` is set up first, `after` lists the ticks expected
    // once the control's click has been handled.
    struct Case {
        const char* what;
        const char* control;
        const char* choice;  // Combo: the text chosen; Check: nullptr ticks
        std::vector<std::pair<const char*, bool>> before, after;
    };
    const Case cases[] = {
        {"移动加权 unticks 月末", "chkChkYDJQ", nullptr, {{"chkChkYMJQ", true}}, {{"chkChkYMJQ", false}}},
        {"月末 unticks 移动加权", "chkChkYMJQ", nullptr, {{"chkChkYDJQ", true}}, {{"chkChkYDJQ", false}}},
        {"需用计划 sets 总计划 to the opposite", "chkIsMaterialPlan", nullptr, {{"chkChkOnlyZjh", true}}, {{"chkChkOnlyZjh", false}}},
        {"总计划 unticks 需用计划", "chkChkOnlyZjh", nullptr, {{"chkIsMaterialPlan", true}}, {{"chkIsMaterialPlan", false}}},
        {"控制 ticks 分部分项 and 数量", "rgchkIsAZNot", "控制", {}, {{"chkchkSubProj", true}, {"chkchkTotal", true}}},
        {"不控制 leaves them", "rgchkIsAZNot", "不控制", {{"chkchkSubProj", false}}, {{"chkchkSubProj", false}, {"chkchkTotal", false}}},
    };
    for (const Case& c : cases) {
        ParamsFixture f;
        for (const auto& [name, on] : c.before) f.w->Controls.setChecked(QString::fromLatin1(name), on);
        const QString control = QString::fromLatin1(c.control);
        if (c.choice) f.w->Controls.setText(control, QString::fromUtf8(c.choice));
        else f.w->Controls.setChecked(control, true);
        // The new value is set before the click, so the handler already sees it. In the first case
        // 月末 is ticked, 移动加权 is then ticked and clicked, and 月末 must come out unticked.
        f.w->Controls.click(control);
        for (const auto& [name, on] : c.after) EXPECT_EQ(f.w->Controls.checked(QString::fromLatin1(name)), on) << c.what << " " << name;
    }
}

TEST(SysParams, ChecksBeforeSaving) {
    struct Case {
        const char* begin;
        const char* end;
        const char* time;  // sbksTime
        bool passes;
        const char* message;
    };
    // A period passes when it ends the day before it starts (26/25), covers 1 to 31, or starts and
    // ends on the same day (15/15). One day short (26/24 or 1/30) is refused, and so is a day
    // beyond 31. Times may carry seconds, but minutes need two digits, so 9:7 fails.
    const Case cases[] = {
        {"26", "25", "3:00", true, "设置成功！"},
        {"1", "31", "3:00", true, "设置成功！"},
        {"15", "15", "3:00:30", true, "设置成功！"},
        {"1", "30", "3:00", false, "会计期间设置不正确!"},
        {"26", "24", "3:00", false, "会计期间设置不正确!"},
        {"32", "1", "3:00", false, "会计期间设置不正确!"},
        {"二十六", "25", "3:00", false, "会计期间必须是数字！"},
        {"26", "25", "9:7", false, "时间设置不正确! 请按 时:分 填写，如 8:30"},
        {"26", "25", "25:00", false, "时间设置不正确! 请按 时:分 填写，如 8:30"},
    };
    for (const Case& c : cases) {
        ParamsFixture f;
        core::TGVar& g = f.session.Record();
        // `g` refers to the live record, so the old values are copied before the click to compare
        // with afterwards.
        const int acBegin = g.ACBegin;
        const bool az = g.IsAZ;
        // This switch is valid in every case. Its row staying at 0 after a refusal shows that the
        // checks run before the first row is written, not row by row.
        f.w->Controls.setChecked(QStringLiteral("chkAutoReg"), true);
        f.w->Controls.setText(QStringLiteral("rgchkIsAZNot"), QStringLiteral("控制"));
        f.w->Controls.setText(QStringLiteral("edtACBegin"), QString::fromUtf8(c.begin));
        f.w->Controls.setText(QStringLiteral("edtACEnd"), QString::fromUtf8(c.end));
        f.w->Controls.setText(QStringLiteral("edtsbksTime"), QString::fromUtf8(c.time));
        f.click(QStringLiteral("btnOK"));
        EXPECT_EQ(f.lastText(), QString::fromUtf8(c.message)) << c.begin << "/" << c.end << " " << c.time;
        EXPECT_EQ(f.stored("AutoReg"), c.passes ? QStringLiteral("1") : QStringLiteral("0")) << c.begin << "/" << c.end;
        EXPECT_EQ(f.reloads, c.passes ? 1 : 0);
        if (!c.passes) {
            // a failed save leaves the session (and so the menus) as it was
            EXPECT_EQ(g.ACBegin, acBegin);
            EXPECT_EQ(g.IsAZ, az);
            // The result stays 0 after a refusal, and a successful save sets it to 1.
            EXPECT_EQ(f.w->ModalResult, 0);
        } else {
            EXPECT_EQ(f.stored("ACBegin"), QString::fromUtf8(c.begin));
            EXPECT_EQ(f.stored("chkIsAZNot"), QStringLiteral("1"));
            EXPECT_EQ(f.w->ModalResult, 1);
        }
    }
}

TEST(SysParams, DataLevelBelowNineIsRefusedAlsoForAnAdministrator) {
    ParamsFixture f;
    // Lowered only after the window has opened: 8 is just under the limit, and the refusal comes
    // at the save.
    f.session.Record().UserDataLevel = 8;
    f.w->Controls.setChecked(QStringLiteral("chkAutoReg"), true);
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(f.lastText(), QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
    EXPECT_EQ(f.stored("AutoReg"), QStringLiteral("0"));
}

TEST(SysParams, AGroupWithoutRowsAndTheResourceLibrary) {
    ParamsFixture f;
    // SetKeys only names the other group; FormShow then loads it, here without finding any rows.
    f.w->SetKeys(QStringLiteral("01"), QStringLiteral("01009G"));
    f.w->FormShow();
    // Walks the parameter table itself, so a switch added there is covered without a change here.
    for (const SysParamDef& d : SysParamTable())
        if (d.kind == SysParamDef::Kind::Switch) EXPECT_FALSE(f.w->Controls.checked(SysParamControl(d))) << d.name;
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtACBegin")), QStringLiteral("26"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("edtxbjsTime")), QStringLiteral("23:00"));
    EXPECT_EQ(f.w->Controls.text(QStringLiteral("rgrgCellType")), QStringLiteral("全局"));
    // Days, times and cell type fall back to defaults, but the resource library has none, so the
    // save is refused until one is chosen.
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(f.lastText(), QStringLiteral("参数值名称不能为空！"));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Sys090 where ProjID='01009G'")), 0);
    // with a library chosen the rows are written for that company and group; the session's group is another
    f.w->Controls.setText(QStringLiteral("rgResSelect"), QStringLiteral("系统资源库"));
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(
        f.server.value(QStringLiteral("select sVale from Sys090 where ComID='01' and ProjID='01009G' and sName='ResSelect'")).toString(),
        QStringLiteral("9"))
        << f.texts().join(QLatin1Char('|')).toStdString();
    // Only a save of the session's own group asks for a reload; 01009G was saved while the session
    // is on 01001G.
    EXPECT_EQ(f.reloads, 0);
}

TEST(SysParams, SavedSwitchShowsAgainAndTheInputMethodIsOnlyASetting) {
    ParamsFixture f;
    f.w->Controls.setChecked(QStringLiteral("chkAutoReg"), true);
    f.click(QStringLiteral("btnOK"));
    f.closeWindow();
    ParamsFixture again;
    EXPECT_FALSE(again.w->Controls.checked(QStringLiteral("chkAutoReg")));  // a fresh database
    // The second fixture has its own database, so the first one's save is not in it. The row is
    // set by hand and the window reopened to read it.
    again.server.exec(QStringLiteral("update Sys090 set sVale='1' where ProjID='01001G' and sName='AutoReg'"));
    again.closeWindow();
    again.w = &again.open<TFrmSysParams>(QStringLiteral("TFrmSysParams"), QStringLiteral("系统参数"), QString());
    // The reopened window is a new object and lacks the recorders the fixture gave the first one.
    again.w->SetImeName = [&](const QString& n) { again.imes << n; };
    EXPECT_TRUE(again.w->Controls.checked(QStringLiteral("chkAutoReg")));
    again.w->Controls.setText(QStringLiteral("ComboBox1"), QStringLiteral("fcitx"));
    again.w->Controls.click(QStringLiteral("ComboBox1"));
    EXPECT_EQ(again.imes, QStringList{QStringLiteral("fcitx")});
    EXPECT_EQ(again.server.count(QStringLiteral("select count(*) from Sys090 where sName='ImeName'")), 0);
}

TEST(SysParams, OnlyASavedGroupChangesTheSessionAndItsMenus) {
    for (const bool valid : {false, true}) {
        AdminFixture f;
        test::DemoSessionBackend backend(f.server);
        core::TGVar& g = f.session.Record();
        f.session.SetBackend(&backend);
        g.UserDataLevel = 99;
        // The session's project must be the group being edited, otherwise the save would not
        // reload the session.
        g.DataProjID = QStringLiteral("01001G");
        int changes = 0;
        // The connection ends with this object, so the lambda cannot run after `changes` has gone
        // out of scope.
        QObject context;
        QObject::connect(f.session.Notifier(), &core::SessionNotifier::projectChanged, &context, [&] { ++changes; });
        auto& w = f.open<TFrmSysParams>(QStringLiteral("TFrmSysParams"), QStringLiteral("系统参数"), QString());
        w.Controls.setText(QStringLiteral("edtACBegin"), QStringLiteral("1"));
        // The only difference between the two rounds: 1/31 is a valid period, 1/30 is not. One bad
        // field must hold back all the other valid changes too.
        w.Controls.setText(QStringLiteral("edtACEnd"), valid ? QStringLiteral("31") : QStringLiteral("30"));
        w.Controls.setChecked(QStringLiteral("chkChkYDJQ"), true);
        w.Controls.setChecked(QStringLiteral("chkChkZBQD"), true);
        w.Controls.setText(QStringLiteral("rgchkIsAZNot"), QStringLiteral("控制"));
        w.Controls.setText(QStringLiteral("edtxbjsTime"), QStringLiteral("22:30"));
        f.click(QStringLiteral("btnOK"));
        EXPECT_EQ(g.ACBegin, valid ? 1 : 26) << valid;
        EXPECT_EQ(g.ACEnd, valid ? 31 : 25) << valid;
        EXPECT_EQ(g.ChkYDJQ, valid) << valid;
        EXPECT_EQ(g.IsAZ, valid) << valid;
        EXPECT_EQ(g.xbjsTime, valid ? QTime(22, 30) : QTime(23, 0)) << valid;
        EXPECT_EQ(g.Display.hideZBQD, valid) << valid;  // the menu switch
        EXPECT_EQ(changes, valid ? 1 : 0) << valid;
        f.closeWindow();
        // The backend is a local of this loop, so the session has to let go of it before the round
        // ends.
        f.session.SetBackend(nullptr);
        g.DataProjID.clear();
        // Puts back the values that a refused round expects (26, 25, 23:00), so that nothing from
        // the saved round carries over.
        g.ChkYDJQ = g.IsAZ = g.Display.hideZBQD = false;
        g.ACBegin = 26;
        g.ACEnd = 25;
        g.xbjsTime = QTime(23, 0);
    }
}

}  // namespace
