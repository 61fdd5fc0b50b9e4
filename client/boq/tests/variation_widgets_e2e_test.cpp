// The works-quantity variation sheet ("变更工程量") at the keyboard and mouse, against the stand-in
// server on the demo project: it opens on a demo bill with its line, a new bill takes the typed
// description (through the input method) and line, whose amount is the change times the price,
// the save reaches the server, the bill opens again as saved. Only the widgets are driven.
#include "logged_in_client.h"
#include "server_process.h"
#include "sheet_driving.h"

#include "veltrane/boq/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/session.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace veltrane::boq {
namespace {

using framework::test::SheetDriver;

QString S(const char* s) { return QString::fromUtf8(s); }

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
            if (w->isVisible()) w->close();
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

TEST(VariationWidgets, WorksQuantityNewTypeSaveReopen) {
    Desk desk;
    QString key;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(w->windowTitle(), S("变更工程量"));
        // the demo bill shown has its line
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("BGX.0155"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), S("实心砖墙"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("15500.00"));
        // a new bill refuses nothing before anything was typed; copying the header of a bill of
        // another month only asks about the month (yes: the current one)
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        EXPECT_EQ(desk.texts(), QStringList{S("年月(2024/12)和当前年月不一致，是否需要调整为一致？")});
        EXPECT_TRUE(d.cell(QStringLiteral("M_BillNo")).startsWith(QStringLiteral("BGL.")))
            << d.cell(QStringLiteral("M_BillNo")).toStdString();
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), QString());
        // the description through the input method
        d.composeNamed(QStringLiteral("M_sMemo"), QStringLiteral("jiaceng"), S("加层变更"));
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), S("加层变更"));
        // a line: its amount is the change in quantity at the unit price
        d.typeLine(QStringLiteral("N_SubProjID"), 1, QStringLiteral("A0104"));
        d.compose(d.col(QStringLiteral("N_sName")), d.row(1), QStringLiteral("zhuanqiang"), S("砖墙"));
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("100"));
        d.typeLine(QStringLiteral("N_SycTotal"), 1, QStringLiteral("5"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("300"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("1500.00"));
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(desk.texts(), QStringList{S("保存成功！继续进行数据添加请点击【增加】按钮！")});
        key = lookupText(QStringLiteral("select MachID from bg002 where sMemo=") + core::QuotedStr(S("加层变更")));
        shot(w, "variation-widgets.png");
    });
    ASSERT_FALSE(key.isEmpty());
    const QString lines = QStringLiteral(" from bg0021 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + lines), 1.0);
    EXPECT_EQ(lookupText(QStringLiteral("select SName") + lines), S("砖墙"));
    EXPECT_EQ(lookup(QStringLiteral("select SycTotal") + lines), 5.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + lines), 1500.0);
    const QString master = QStringLiteral(" from bg002 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select OperType") + master), 1.0);
    // the bill's amount is its own line's, not that of the bill whose header was copied (15500)
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + master), 1500.0);

    // opened again on that bill
    core::GVar().VariationID = key;
    desk.action("actbggcl", [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), S("加层变更"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), S("砖墙"));
        EXPECT_EQ(d.line(QStringLiteral("N_SycTotal"), 1), QStringLiteral("5.00"));
        // audited with the audit button and saved: the header and the line are marked, nothing asks
        // about unmatched lines, and the bill stays as it was
        desk.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(desk.texts(), QStringList{S("保存成功！继续进行数据添加请点击【增加】按钮！")});
        EXPECT_EQ(d.line(QStringLiteral("N_IsAudi"), 1), QStringLiteral("1"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1500.00"));
        EXPECT_EQ(d.cell(QStringLiteral("M_sMemo")), S("加层变更"));
        shot(w, "variation-audited.png");
    });
    core::GVar().VariationID.clear();
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + master), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + lines), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + lines), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + lines), 1500.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + master), 1500.0);
}

}  // namespace
}  // namespace veltrane::boq
