// The works-quantity variation sheet ("变更工程量") at the keyboard and mouse, against the stand-in
// server on the demo project: it opens on a demo bill with its line, a new bill takes the typed
// description (through the input method) and line, whose amount is the change times the price,
// the save reaches the server, the bill opens again as saved. Only the widgets are driven.
#include "logged_in_client.h"
#include "period_question.h"
#include "server_process.h"
#include "sheet_driving.h"

#include "veltrane/framework/client/running_client.h"
#include "veltrane/boq/register.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/session.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq {
namespace {

using framework::test::PeriodClock;
using framework::test::PeriodQuestionBoxes;
using framework::test::SheetDriver;

double lookup(const QString& sql) {
    const remoting::Variant v = core::RemoteSqlLookup(sql);
    return v.isNull() || v.isEmpty() ? -1.0 : v.toDouble();
}
QString lookupText(const QString& sql) {
    const remoting::Variant v = core::RemoteSqlLookup(sql);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// The window as it stands, into the folder VELTRANE_SHOT_DIR names (none: no picture).
void shot(QWidget* w, const char* name) {
    const char* dir = std::getenv("VELTRANE_SHOT_DIR");
    if (!dir) return;
    w->resize(1280, 760);
    SheetDriver::settle();
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

struct Desk {
    testserver::ServerProcess& server = testserver::demoServer();
    std::unique_ptr<veltrane::test::LoggedInClient> client;
    Desk() {
        core::RegisterClientWindows();
        RegisterBoqModule();
        framework::InstallRunningClient();  // the context the registered windows start with
        client = std::make_unique<veltrane::test::LoggedInClient>(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("01001G"));
        const QDir from(QCoreApplication::applicationDirPath() + QStringLiteral("/FormList"));
        QDir().mkpath(client->path(QStringLiteral("FormList")));
        for (const QString& name : from.entryList({QStringLiteral("BG*.cll")}, QDir::Files))
            QFile::copy(from.filePath(name), client->path(QStringLiteral("FormList/") + name));
    }
    // Runs an action; `drive` gets its modal window, which is closed afterwards.
    void action(const char* name, const std::function<void(QWidget*)>& drive) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            if (seen) return;
            seen = true;
            drive(w);
            SheetDriver::settle();
            if (w->isVisible()) veltrane::testsupport::CloseShown(w);
            SheetDriver::settle();
        });
        core::DMC_Operation()->execute(QString::fromLatin1(name));
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << name;
    }
    QStringList texts() const {
        QStringList t;
        for (const auto& b : client->boxes.shown) t << b.text;
        return t;
    }
};

// The main path on a clock pinned to the shown bill's month (December 2024: no question) and on
// today's date, where the copied header asks about the month, answered 是 and once 否 in a real box.
class WorksQuantityMainPath : public ::testing::TestWithParam<PeriodClock> {};

TEST_P(WorksQuantityMainPath, NewTypeSaveReopen) {
    const auto clock = framework::test::PeriodCaseClock(GetParam(), QDate(2024, 12, 10));
    Desk desk;
    PeriodQuestionBoxes question(desk.client->boxes, GetParam());
    const core::TGVar& g = core::GVar();
    const bool otherMonth = g.ACYear * 100 + g.ACMonth != 202412;
    EXPECT_EQ(otherMonth, GetParam() != PeriodClock::DemoMonth || framework::test::AccountingMonthOf(core::Today()) != 202412);
    const bool current = GetParam() != PeriodClock::TodayNo || !otherMonth;
    const int year = current ? g.ACYear : 2024, month = current ? g.ACMonth : 12;
    QString key;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(w->windowTitle(), u"变更工程量"_s);
        // the demo bill shown has its line
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("BGX.0155"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), u"实心砖墙"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("15500.00"));
        // a new bill refuses nothing before anything was typed; copying the header of a bill of
        // another month only asks about the month, while the bill shown stays behind the question
        desk.client->boxes.shown.clear();
        QStringList behind;
        question.whileAsked = [&] { behind << d.cell(QStringLiteral("M_BillNo")) << d.line(QStringLiteral("N_sName"), 1); };
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        if (otherMonth) {
            EXPECT_EQ(desk.texts(), QStringList{u"年月(2024/12)和当前年月不一致，是否需要调整为一致？"_s});
            EXPECT_EQ(behind, (QStringList{QStringLiteral("BGX.0155"), u"实心砖墙"_s}));
        } else {
            EXPECT_EQ(desk.texts(), QStringList{});
        }
        EXPECT_EQ(d.cell(QStringLiteral("M_JSYear")), QString::number(year));
        EXPECT_EQ(d.cell(QStringLiteral("M_JSMonth")), QString::number(month));
        EXPECT_TRUE(d.cell(QStringLiteral("M_BillNo")).startsWith(QStringLiteral("BGL.")))
            << d.cell(QStringLiteral("M_BillNo")).toStdString();
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), QString());
        // the description through the input method
        d.composeNamed(QStringLiteral("M_sMemo"), QStringLiteral("jiaceng"), u"加层变更"_s);
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), u"加层变更"_s);
        // a line: its amount is the change in quantity at the unit price
        d.typeLine(QStringLiteral("N_SubProjID"), 1, QStringLiteral("A0104"));
        d.compose(d.col(QStringLiteral("N_sName")), d.row(1), QStringLiteral("zhuanqiang"), u"砖墙"_s);
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("100"));
        d.typeLine(QStringLiteral("N_SycTotal"), 1, QStringLiteral("5"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("300"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("1500.00"));
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(desk.texts(), QStringList{u"保存成功！继续进行数据添加请点击【增加】按钮！"_s});
        key = lookupText(QStringLiteral("select MachID from bg002 where sMemo=") + core::QuotedStr(u"加层变更"_s));
        shot(w, "variation-widgets.png");
    });
    ASSERT_FALSE(key.isEmpty());
    const QString lines = QStringLiteral(" from bg0021 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + lines), 1.0);
    EXPECT_EQ(lookupText(QStringLiteral("select SName") + lines), u"砖墙"_s);
    EXPECT_EQ(lookup(QStringLiteral("select SycTotal") + lines), 5.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + lines), 1500.0);
    const QString master = QStringLiteral(" from bg002 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select OperType") + master), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select JSYear") + master), year);
    EXPECT_EQ(lookup(QStringLiteral("select JSMonth") + master), month);
    // the bill's amount is its own line's, not that of the bill whose header was copied (15500)
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + master), 1500.0);

    // opened again on that bill
    core::GVar().VariationID = key;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), u"加层变更"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), u"砖墙"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_SycTotal"), 1), QStringLiteral("5.00"));
        // audited with the audit button, which saves it: the header and the line are marked,
        // nothing asks about unmatched lines, and the bill stays as it was
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        EXPECT_EQ(desk.texts(), QStringList{u"审核成功！"_s});
        EXPECT_EQ(d.line(QStringLiteral("N_IsAudi"), 1), QStringLiteral("1"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), u"加层变更"_s);
        shot(w, "variation-audited.png");
    });
    core::GVar().VariationID.clear();
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + master), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + lines), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + lines), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + lines), 1500.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + master), 1500.0);
}

INSTANTIATE_TEST_SUITE_P(VariationWidgets, WorksQuantityMainPath,
                         ::testing::Values(PeriodClock::DemoMonth, PeriodClock::TodayYes, PeriodClock::TodayNo),
                         [](const ::testing::TestParamInfo<PeriodClock>& i) {
                             return std::string(framework::test::PeriodClockName(i.param));
                         });

// A line typed with its name in "分部分项/材料名称" but no "项目内容": the save is refused naming the
// column the check wants, as the sheet shows it; with 项目内容 typed the same bill saves.
TEST(VariationWidgets, RefusedLineNamesTheColumnItWants) {
    Desk desk;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        d.composeNamed(QStringLiteral("M_sMemo"), QStringLiteral("jiaceng"), u"加层变更"_s);
        d.typeLine(QStringLiteral("N_SubProjID"), 1, QStringLiteral("A0104"));
        d.compose(d.col(QStringLiteral("N_SubProjName")), d.row(1), QStringLiteral("zhuanqiang"), u"砖墙"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_SubProjName"), 1), u"砖墙"_s);
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("100"));
        d.typeLine(QStringLiteral("N_SycTotal"), 1, QStringLiteral("5"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("300"));
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        ASSERT_FALSE(desk.texts().isEmpty());
        EXPECT_EQ(desk.texts().front(), u"系统提示：[项目内容] 不能为空，请检查并且输入！"_s);
        EXPECT_FALSE(desk.texts().contains(u"保存成功！继续进行数据添加请点击【增加】按钮！"_s));
        EXPECT_EQ(lookup(QStringLiteral("select count(*) from bg002 where sMemo=") + core::QuotedStr(u"加层变更"_s)), 0.0);
        // the column the message names, as the sheet's title row shows it
        int col = d.col(QStringLiteral("N_sName"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(col, d.sheet().FieldRow - 1), u"项目内容"_s);
        // 项目内容 typed: the bill saves
        d.compose(col, d.row(1), QStringLiteral("zhuanqiang"), u"砖墙"_s);
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(desk.texts(), QStringList{u"保存成功！继续进行数据添加请点击【增加】按钮！"_s});
    });
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from bg0021 where MachID in (select MachID from bg002 where sMemo=") +
                     core::QuotedStr(u"加层变更"_s) + QStringLiteral(")")),
              1.0);
}

// 审核 of the bill shown stores the audit at once (header and lines on the server) and says the
// bill was saved; closing the window then asks nothing.
TEST(VariationWidgets, WorksQuantityAuditIsStoredAndClosingAsksNothing) {
    Desk desk;
    QString key;
    bool closed = false;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        // the newest bill, BGX.0155, is audited: the one before it is not
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("BGX.0155"));
        QAction* previous = w->findChild<QAction*>(u"上一笔"_s);
        ASSERT_NE(previous, nullptr);
        previous->trigger();
        SheetDriver::settle();
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("BGX.0150"));
        key = d.window->FormAs<VariationSheetModel>().BG001.fieldByName(QStringLiteral("MachID")).asString();
        ASSERT_FALSE(key.isEmpty());
        const QString master = QStringLiteral(" from bg002 where MachID=") + core::QuotedStr(key);
        ASSERT_EQ(lookup(QStringLiteral("select IsAudi") + master), 0.0);
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        EXPECT_EQ(desk.texts(), QStringList{u"审核成功！"_s});
        EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + master), 1.0);
        EXPECT_EQ(d.line(QStringLiteral("N_IsAudi"), 1), QStringLiteral("1"));
        desk.client->boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        EXPECT_EQ(desk.texts(), QStringList());
        if (w->isVisible()) w->hide();
    });
    EXPECT_TRUE(closed);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi from bg002 where MachID=") + core::QuotedStr(key)), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from bg0021 where IsAudi=0 and MachID=") + core::QuotedStr(key)), 0.0);
}

// The bill window opens as the user left it: maximised again after he maximised it, at the size he
// gave it after he made it smaller; the first time inside the screen (it is larger than the screen the
// tests run on).
TEST(VariationWidgets, WorksQuantityOpensAsTheUserLeftIt) {
    Desk desk;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QSize first, left;
    desk.action("actbggcl", [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), u"变更工程量"_s);
        EXPECT_FALSE(w->isMaximized());
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                                                         << w->frameGeometry().width() << "x" << w->frameGeometry().height();
        first = w->size();
        w->setWindowState(w->windowState() | Qt::WindowMaximized);  // the title bar's maximise button
        SheetDriver::settle();
        ASSERT_TRUE(w->isMaximized());
    });
    desk.action("actbggcl", [&](QWidget* w) {
        EXPECT_TRUE(w->isMaximized());
        EXPECT_EQ(w->frameGeometry().topLeft(), screen.topLeft());
        EXPECT_EQ(w->frameGeometry().width(), screen.width());
        // restored, then made smaller by dragging its corner
        w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
        SheetDriver::settle();
        w->resize(w->size() - QSize(60, 40));
        SheetDriver::settle();
        left = w->size();
    });
    EXPECT_NE(left, first);
    desk.action("actbggcl", [&](QWidget* w) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_EQ(w->size(), left);
        EXPECT_TRUE(screen.contains(w->frameGeometry()));
    });
}

}  // namespace
}  // namespace veltrane::boq
