// A window's context is the only way it reaches the session and the server: a context refuses a
// part it was not given (never falling back to the running client's), a window made without a
// context needs an installed running client, and a bill built over a context of its own opens,
// takes a line and saves it without reading one of the client's globals.
#include "ancestor_support.h"
#include "recording_windows.h"

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/global_reads.h"

#include <QDir>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using samples::TFrmSampleBill;

namespace {

// The refusal's text of a call, "" when it went through.
template <typename F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return {};
}

// What the tests compare of the process's session record: the ids, the flags and the filter texts.
QStringList sessionSnapshot() {
    const core::TGVar& g = core::GVar();
    return {g.UserID,
            g.UserName,
            g.ComID,
            g.ProjID,
            g.ProjName,
            g.CGComID,
            g.TypeCode,
            QString::number(g.rgCellType),
            QString::number(g.ACYear * 100 + g.ACMonth),
            g.ComFilterText(),
            g.ProjFilterText(),
            g.ComProjFilterText(),
            g.DataProjFilterText(),
            g.OwnRecordsFilterText()};
}

}  // namespace

// Every part of an empty context is refused with its name, also while a running client is
// installed: a context holds only what it was built with.
TEST(ModuleContext, AMissingPartIsRefusedAndNeverTheRunningClients) {
    AncestorFixture fx;  // installs an environment whose context has every part
    ASSERT_TRUE(RunningClient::IsInstalled());
    const ModuleContext empty;
    const struct {
        const char* part;
        std::function<void()> ask;
    } cases[] = {
        {"session", [&] { (void)empty.Session(); }},
        {"server", [&] { (void)empty.Server(); }},
        {"pick data", [&] { (void)empty.Picks(); }},
        {"shared datasets", [&] { (void)empty.SharedData(QStringLiteral("SysProjName")); }},
        {"client id", [&] { (void)empty.ClientId(); }},
        {"opener", [&] { (void)empty.Opener(); }},
        {"pick windows", [&] { (void)empty.PickWindows(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const std::string text = refusal(c.ask);
        EXPECT_NE(text.find(std::string("no ") + c.part + " was given"), std::string::npos) << text;
    }
    // a part that was set is the one given
    ModuleContext own;
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    own.SetSession(&sessions);
    EXPECT_EQ(&own.Session(), &session);
    EXPECT_NE(refusal([&] { (void)own.Server(); }), std::string());
}

// The program's opener reaches the action list the program has at each call: with none it opens
// nothing; with one, an action runs with what the window hands over in the descriptor the opened
// window starts with.
TEST(ModuleContext, TheProgramsOpenerGoesThroughTheActionList) {
    const Opener& opener = ProgramOpener();
    core::SetDMC_Operation(nullptr);
    EXPECT_FALSE(opener.run(QStringLiteral("SysEmpowerChangePwd")));
    EXPECT_FALSE(opener.action(QStringLiteral("SysEmpowerChangePwd")).has_value());
    EXPECT_EQ(opener.session(), nullptr);
    core::SimpleRunDescriptor run;
    core::SimpleSession session;
    core::testing::RecordingWindows windows{run};
    core::TDMC_Operation op(run, session, windows);
    core::SetDMC_Operation(&op);
    struct Unset {
        ~Unset() { core::SetDMC_Operation(nullptr); }
    } unset;
    const std::optional<ActionShown> shown = opener.action(QStringLiteral("SysEmpowerChangePwd"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->caption, QStringLiteral("修改密码"));
    EXPECT_TRUE(shown->enabled);
    EXPECT_TRUE(opener.execute(QStringLiteral("SysEmpowerChangePwd"), {{core::RunField::MachID, QStringLiteral("B1")}}));
    ASSERT_EQ(windows.calls.size(), 1u);
    EXPECT_EQ(windows.calls[0].kind, "password");
    EXPECT_EQ(windows.calls[0].run.at(core::RunField::MachID), QStringLiteral("B1"));
    EXPECT_EQ(windows.calls[0].run.at(core::RunField::CaptionName), QStringLiteral("修改密码"));
    EXPECT_EQ(opener.session(), &op.session());
}

// A window made by the registry is given the installed running client's environment by its
// class's factory (the window tests see it there); with none installed it is refused before any
// window is made, instead of reaching the core's globals.
TEST(ModuleContext, AWindowOfTheRegistryNeedsAnInstalledRunningClient) {
    samples::RegisterAncestorSampleWindows();
    ASSERT_FALSE(RunningClient::IsInstalled());
    EXPECT_NE(refusal([] {
                  std::unique_ptr<QWidget> made(core::CreateWindowOfClass(QStringLiteral("TFrmSampleAncestor")));
              }).find("no running client is installed"),
              std::string::npos);
    EXPECT_NE(refusal([] { (void)RunningClient::InstalledContext(); }), std::string());
    // the running client is the one that reads the globals: making one takes the session record once
    const std::uint64_t before = core::CountedGlobalReads();
    const RunningClient running;
    EXPECT_EQ(core::CountedGlobalReads(), before + 1);
    EXPECT_FALSE(RunningClient::IsInstalled());
}

// The sample bill over a context of its own — its own session record and the server double — with
// no running client installed: it opens on the newest bill, takes a new bill with a line, numbers
// and saves it in one call. The fake server receives every call; no global of the client is read
// and the process's session record, its ids and filters, stay as they were.
TEST(ModuleContext, ABillOverItsOwnContextReadsNoGlobal) {
    AncestorFixture fx;
    RunningClient::Remove();  // nothing to fall back to
    {
        // the process's session differs from the window's: another user in another company
        core::RunSession().Update([&](core::TGVar& g) {
            g.UserName = QStringLiteral("别的用户");
            g.ComID = QStringLiteral("02");
            g.ProjID = QStringLiteral("02001G");
            g.CGComID = QStringLiteral("CG-GLOBAL");
        });
    }
    const QStringList globalBefore = sessionSnapshot();

    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    AncestorFixture::fillSession(session);
    ServerDouble server(fx.server);
    server.connection = [&fx](const QString&) -> dataset::RemoteServer* { return &fx.server; };
    server.sheet = [&fx]() -> SheetServer* { return &fx.sql; };
    server.serverTime = [&fx] { return fx.now; };
    ModuleContext context;
    context.SetSession(&sessions);
    context.SetServer(&server);
    context.SetSharedData([](const QString&) -> dataset::ClientDataSet* { return nullptr; });
    context.SetClientId([] { return QStringLiteral("{00000000-0000-0000-0000-0000000000C1}"); });
    AncestorEnvironment env = AncestorEnvironment::Of(context);
    // what is the client's own and not the context's: rights, clock, keys, no progress window
    env.userRights = [](const QString&) {
        core::TUserRights r;
        r.CanSee = r.CanAdd = r.CanDel = r.CanEdit = r.CanQuery = r.CanCopy = r.CanAudit = r.CanReAudit = r.CanExport = r.CanPrint = true;
        return r;
    };
    env.now = [&fx] { return fx.now; };
    int guids = 0;
    env.newGuid = [&guids] { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(++guids, 12, 10, QLatin1Char('0')); };
    env.beginProgress = env.endProgress = [] {};
    env.fileExists = [](const QString&) { return false; };

    const std::uint64_t readsBefore = core::CountedGlobalReads();
    auto form = std::make_unique<TFrmSampleBill>(env);
    form->FormCreate();
    form->FormShow();
    SheetBinder& sheet = form->Sheet();
    EXPECT_EQ(sheet.GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.RK-2024-001"));

    form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    form->BtnInsertClick();
    auto type = [&](const char* name, const QString& text) {
        return sheet.CellEx().commitEdit(sheet.NameColumn(QString::fromLatin1(name)), sheet.FieldRow + 1, text);
    };
    int c = 0, r = 0;
    ASSERT_TRUE(sheet.LocateName(QStringLiteral("M_CGComName"), &c, &r));
    ASSERT_TRUE(sheet.CellEx().commitEdit(c, r, QStringLiteral("华东建材有限公司")));
    ASSERT_TRUE(type("N_MaterialName", QStringLiteral("螺纹钢")));
    ASSERT_TRUE(type("N_TheUnit", QStringLiteral("吨")));
    ASSERT_TRUE(type("N_Total", QStringLiteral("2")));
    ASSERT_TRUE(type("N_Price", QStringLiteral("4000")));
    EXPECT_EQ(sheet.GetNamedCellText(QStringLiteral("M_OperaterID")), QStringLiteral("系统管理员"));  // the window's session
    fx.boxes.shown.clear();
    form->BtnApplyClick();
    const std::uint64_t readsAfter = core::CountedGlobalReads();
    const QString key = form->Bills.fieldByName(QStringLiteral("PKID")).asString();
    form.reset();

    EXPECT_EQ(readsAfter, readsBefore);
    EXPECT_EQ(sessionSnapshot(), globalBefore);
    ASSERT_FALSE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.boxes.shown.back().text, QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！"));
    // the server double took the bill in one call, header and line
    ASSERT_EQ(server.masterDetailSaves.size(), 1u);
    EXPECT_TRUE(server.masterDetailSaves[0].first && server.masterDetailSaves[0].second);
    EXPECT_TRUE(fx.saves.empty());  // nothing went through the installed environment's save
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + key + QLatin1Char('\'')), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBill where PKID='") + key + QStringLiteral("' and ComID='01'")),
              1);
}
