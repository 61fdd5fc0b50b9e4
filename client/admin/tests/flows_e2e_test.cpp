// Approval flows against the real stand-in server: a flow set up in TFrmFlowSet takes the demo bill
// through three users, each of whom finds it in the reminder; the completion audits the bill in
// its sheet window; rows the engine would not give the user are refused by the server.

#include "admin_e2e_support.h"
#include "admin_forms.h"
#include "flow_users.h"
#include "ancestor_samples.h"
#include "sample_bill_rows.h"
#include "attachments/filelist.h"
#include "diary/sglog.h"
#include "flows/flowlist.h"
#include "flows/flowset.h"
#include "registers/filectl.h"
#include "reminder/selproj.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/sheet/template_file.h"

using namespace veltrane;
using namespace veltrane::admin;

namespace {

using admin::test::Client;

// The demo server with the sample bill window's object and flow.
testserver::ServerProcess& flowServer() { return testserver::demoServerWith(veltrane::framework::test::kSampleBillRows); }

// Copied during static initialisation. That works because the header defining the originals is
// included above, so they are initialised first.
const QString kBill = admin::test::kDemoBill;
const QString kCaption = admin::test::kSampleCaption;

// The client's templates: the module's and the sample bill's.
void WriteForms(const QString& dir) {
    QDir(dir).mkpath(QStringLiteral("FormList"));
    QString error;
    for (const auto& [name, model] : forms::AdminForms())
        sheet::writeFileAtomically(dir + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error);
    sheet::writeFileAtomically(dir + QStringLiteral("/FormList/") + framework::samples::kAncestorFormFile,
                               sheet::writeTemplate(framework::samples::ancestorBillForm()), &error);
}

// The flow window of the demo bill, as the bill's "流程" button opens it.
TFrmFlowList& OpenFlow(Client& c) {
    // The old window is closed before the descriptor is written for the new one. The result
    // belongs to c.window, so a reference from an earlier call must not be used once this runs
    // again.
    c.closeWindow();
    admin::test::FlowRunVars(kBill);
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFlowList")));
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    c.window->show();
    QApplication::processEvents();
    return c.window->FormAs<TFrmFlowList>();
}

// Whether the reminder of the logged-in user lists the demo bill.
bool ReminderLists(const QString& key) {
    const framework::RunningClient running;  // the logged-in client's context
    TFrmSelProj r(running.Context());
    // Calls the timer's handler directly instead of waiting for it to fire. This fills MsgInfo,
    // which is then searched from its first row for the bill's key.
    r.Timer1Timer();
    for (r.MsgInfo.first(); !r.MsgInfo.eof(); r.MsgInfo.next())
        if (r.MsgInfo.fieldByName(QStringLiteral("BillMachID")).asString() == key) return true;
    return false;
}

// Four logins, each in a block of its own, so one client is gone before the next user signs in.
// What links them is the state on the server: every block continues from the rows the previous one
// left, and the checks on row counts depend on that order. Admin defines the flow and starts it,
// then lisi, wangwu and zhaoliu approve in turn.
TEST(FlowsE2E, FlowSetUpTakesTheBillThroughThreeUsersToItsAudit) {
    {
        Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), flowServer());
        ASSERT_TRUE(c.loggedIn);
        WriteForms(c.dir.path());
        // Runs through the logged-in client, so it has to follow the login, and it must precede
        // the set-up because the flow needs the three users to exist.
        for (const QString& sql : admin::test::TestFlowStatements()) core::RemoteExecSql(sql);
        // the project's own flow: 李四, then 王五, then 赵六
        c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFlowSet")));
        TFrmFlowSet& set = c.window->FormAs<TFrmFlowSet>();
        set.FlowID = QStringLiteral("FW0101");
        set.FlowName = kCaption;
        c.window->setAttribute(Qt::WA_DeleteOnClose, false);
        c.window->show();
        QApplication::processEvents();
        // The owner checked below is the project 01001G and not the company, so the steps added
        // next do not touch the company's flow.
        set.Controls[QStringLiteral("ChkCurrProj")].checked = true;
        c.click("ChkCurrProj");
        ASSERT_EQ(set.FlowOwner, QStringLiteral("01001G"));
        // One pass makes one step: insert and post it, choose its person in the user tree, apply.
        // The order of the names is therefore the order of the steps, which the check for 王五 at
        // step 2 confirms.
        for (const char* user : {"lisi", "wangwu", "zhaoliu"}) {
            c.click("BtnInsert");
            set.CdsMaster.post();
            const auto node = std::find_if(set.Nodes.begin(), set.Nodes.end(),
                                           [&](const FlowUserNode& n) { return n.userId == QLatin1String(user); });
            ASSERT_NE(node, set.Nodes.end()) << user;
            // The handler takes the node's position in Nodes. The assertion above keeps an unknown
            // user from turning into a position past the end.
            set.dxTreeListRoleClick(static_cast<int>(node - set.Nodes.begin()));
            c.click("BtnApply");
        }
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from flowStep where comid='01001G' and FlowID='FW0101'")), 3);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from FlowStepPerson where comid='01001G' and Flowid='FW0101'")), 3);
        EXPECT_EQ(c.value(QStringLiteral("select UserName from FlowStepPerson where comid='01001G' and stepid=2")), QStringLiteral("王五"));
        // the start
        TFrmFlowList& f = OpenFlow(c);
        // The company's flow for FW0101 still exists, so this shows that a project's own flow
        // takes precedence.
        EXPECT_EQ(f.FlowOwner, QStringLiteral("01001G"));
        c.click("btnQryEx");
        EXPECT_EQ(c.value(QStringLiteral("select receiveUser from FlowDocAudi where MachID='") + kBill + QStringLiteral("' and StepID=0")),
                  QStringLiteral("李四;"));
    }
    {
        Client c(QStringLiteral("lisi"), QStringLiteral("123456"), flowServer());
        ASSERT_TRUE(c.loggedIn);
        WriteForms(c.dir.path());
        EXPECT_TRUE(ReminderLists(kBill));
        // a row of another step, forged past the window, is refused and changes nothing
        TFrmFlowList& f = OpenFlow(c);
        // Writes into the data set directly, past the checks behind the window's send button. The
        // bill waits at step 1, while this row claims step 3 as approved and complete.
        f.CdsMaster.append();
        for (auto [field, value] : std::vector<std::pair<const char*, QString>>{{"StepID", QStringLiteral("3")},
                                                                                {"stepName", QStringLiteral("项目经理审批")},
                                                                                {"PKID", QStringLiteral("{FORGED}")},
                                                                                {"isAudi", QStringLiteral("True")},
                                                                                {"isComplete", QStringLiteral("True")}})
            f.CdsMaster.fieldByName(QString::fromLatin1(field)).setAsString(value);
        f.CdsMaster.post();
        try {
            // The exception is the expected outcome. ADD_FAILURE only records a failure and by
            // default throws nothing, so the handler below does not mistake it for the server's
            // refusal.
            f.CdsMaster.applyUpdates(0);
            ADD_FAILURE() << "forged row applied";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("审批流程记录无效"))) << e.what();
        }
        // Only the start sent by Admin is there.
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from FlowDocAudi where MachID='") + kBill + QLatin1Char('\'')), 1);
        // and a row in another user's name as well
        TFrmFlowList& g = OpenFlow(c);
        g.CdsMaster.append();
        // This time the step is the right one for lisi and only the sender is wrong, so the
        // refusal must come from the name. The message checked below differs from the first for
        // that reason.
        g.CdsMaster.fieldByName(QStringLiteral("StepID")).setAsInteger(1);
        g.CdsMaster.fieldByName(QStringLiteral("senduser")).setAsString(QStringLiteral("王五"));
        g.CdsMaster.fieldByName(QStringLiteral("OperaterID")).setAsString(QStringLiteral("王五"));
        g.CdsMaster.fieldByName(QStringLiteral("isAudi")).setAsBoolean(true);
        g.CdsMaster.fieldByName(QStringLiteral("receiveUser")).setAsString(QStringLiteral("王五;"));
        g.CdsMaster.post();
        try {
            g.CdsMaster.applyUpdates(0);
            ADD_FAILURE() << "impersonated row applied";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("发送人不是当前用户"))) << e.what();
        }
        // the window's own send passes
        OpenFlow(c);
        c.click("btnQryEx");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from FlowDocAudi where MachID='") + kBill + QLatin1Char('\'')), 2);
    }
    {
        Client c(QStringLiteral("wangwu"), QStringLiteral("123456"), flowServer());
        ASSERT_TRUE(c.loggedIn);
        WriteForms(c.dir.path());
        EXPECT_TRUE(ReminderLists(kBill));
        OpenFlow(c);
        c.click("btnQryEx");
        // After the approval the bill waits for zhaoliu, so the same user's reminder must drop it.
        EXPECT_FALSE(ReminderLists(kBill));
    }
    {
        Client c(QStringLiteral("zhaoliu"), QStringLiteral("123456"), flowServer());
        ASSERT_TRUE(c.loggedIn);
        WriteForms(c.dir.path());
        EXPECT_TRUE(ReminderLists(kBill));
        // the last step from the bill's own "流程" button: the completed flow audits the bill
        framework::samples::RegisterAncestorSampleWindows();
        framework::InstallRunningClient();  // the context the registered windows start with
        // Stays at -1 if the hook never meets a flow window, so the result checked below must come
        // from the click inside it.
        int flowResult = -1;
        // The bill window shows the flow window modally, which would leave nobody to press its
        // buttons. The hook receives the window instead, sends, and notes the result. Widgets that
        // are not an AncestorWindow are passed over.
        core::SetModalShowHook([&](QWidget* w) {
            auto* flow = qobject_cast<framework::AncestorWindow*>(w);
            if (!flow) return;
            flow->Click(QStringLiteral("btnQryEx"));
            flowResult = flow->Form().ModalResult;
        });
        // The descriptor now describes the bill window and not the flow; the bill's own button has
        // to fill in the flow's values.
        core::ResetRunVars();
        core::RunVars().CaptionName = os::toGbk(kCaption);
        core::RunVars().TheType = os::toGbk(QStringLiteral("入库"));
        c.closeWindow();
        c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmSampleBill")));
        ASSERT_TRUE(c.window);
        c.window->setAttribute(Qt::WA_DeleteOnClose, false);
        c.window->show();
        QApplication::processEvents();
        // Opens the flow window through the hook, so by the time this returns the last approval
        // has been sent and its result handed back to the bill window.
        c.window->FormAs<framework::TFrmAncestorExCell>().TB_RedoClick();
        QApplication::processEvents();
        // The hook refers to the local flowResult, so it has to be removed before this block ends.
        core::SetModalShowHook({});
        EXPECT_EQ(flowResult, TFrmFlowList::kCompleted);
        // The start and three approvals. Every one of them must be complete, the last included.
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from FlowDocAudi where MachID='") + kBill + QStringLiteral("' and isComplete=1")),
                  4);
        // The audit is read from the bill's table on the server, so a mark shown only in the
        // window would not be enough.
        EXPECT_EQ(c.value(QStringLiteral("select IsAudi from SampleBill where PKID='") + kBill + QLatin1Char('\'')), QStringLiteral("1"))
            << qPrintable(c.lastText());
        EXPECT_FALSE(ReminderLists(kBill));
    }
}

}  // namespace

namespace {

// The entry is given a memo but no date, and the stored row must carry the server's day and the
// session's project. Style 120 cut to ten characters gives year-month-day, the same form as the
// first ten characters of the server's time.
TEST(DiaryE2E, UndatedEntryGetsTheServersDate) {
    admin::test::Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    WriteForms(c.dir.path());
    TFrmSGLog& f = c.open<TFrmSGLog>("TFrmSGLog", QStringLiteral("施工日志"), QString());
    EXPECT_EQ(f.Log001.recordCount(), 2);
    c.click("BtnInsert");
    f.Sheet().SetNamedCell(QStringLiteral("M_sMemo"), QStringLiteral("三层钢筋绑扎"));
    c.click("BtnApply");
    const QString serverDay = c.value(QStringLiteral("select getdate()")).left(10);
    EXPECT_EQ(c.value(QStringLiteral("select convert(varchar(10), JSDate, 120) from Log001 where sMemo='三层钢筋绑扎'")), serverDay)
        << qPrintable(c.lastText());
    EXPECT_EQ(c.value(QStringLiteral("select ProjID from Log001 where sMemo='三层钢筋绑扎'")), QStringLiteral("01001G"));
}

}  // namespace

namespace {

// Only the two dialogs and the opening of a file are replaced here. Upload and download keep the
// functions the window came with, so the bytes travel to the server and back.
TEST(AttachmentsE2E, TwoSameNamedFilesUploadedDownloadedAndDeletedSoftly) {
    admin::test::Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    WriteForms(c.dir.path());
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = rv.ModuleName = os::toGbk(kCaption);
    rv.TheType = os::toGbk(QStringLiteral("附件"));
    rv.MasterTableName = "TransLog";
    rv.Val1 = rv.Val2 = os::toGbk(kBill);
    rv.Val3 = "False";
    rv.SqlVar = os::toGbk(QStringLiteral("  BillID = '") + kCaption + kBill + QStringLiteral("'   "));
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFileList")));
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    TFrmFileList& f = c.window->FormAs<TFrmFileList>();
    QStringList opened;
    QString picked, target;
    // The lambdas refer to picked and target, so each click uses the value assigned just before
    // it.
    f.Files.pickFile = [&] { return picked; };
    f.Files.saveTarget = [&](const QString&) { return target; };
    f.Files.open = [&](const QString& p) { opened << p; };
    c.window->show();
    QApplication::processEvents();
    QTemporaryDir src;
    for (const char* body : {"first file", "second file"}) {
        // The first five characters of the body name the folder: "first" and "secon". Two files
        // can thus both be called 报告.txt without one overwriting the other.
        QDir(src.path()).mkpath(QString::fromLatin1(body).left(5));
        picked = src.path() + QLatin1Char('/') + QString::fromLatin1(body).left(5) + QStringLiteral("/报告.txt");
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        // Closed before the click, since buffered bytes might otherwise not be on disk when the
        // upload reads the file.
        file.close();
        c.click("btnQryEx");
    }
    ASSERT_EQ(f.CdsMaster.recordCount(), 2) << qPrintable(c.lastText());
    // each row fetches its own file
    QStringList bodies;
    // Record numbers start at 1. Each row saves to a target of its own, copy1.txt and copy2.txt,
    // so one download cannot pass for the other.
    for (int i = 1; i <= 2; ++i) {
        f.CdsMaster.setRecNo(i);
        target = src.filePath(QStringLiteral("copy%1.txt").arg(i));
        c.click("BtnLookDetail");
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << qPrintable(c.lastText());
        bodies << QString::fromLatin1(copy.readAll());
    }
    // Sorted because the order of the rows is not part of the check; what counts is that both
    // bodies came back, each once.
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("first file"), QStringLiteral("second file")}));
    EXPECT_EQ(opened.size(), 2);
    // the delete keeps the row on the server
    const int row = f.Sheet().FieldRow + 1;
    f.Sheet().CellEx().moveToCell(4, row);
    c.click("BtnClearQryInfo");
    EXPECT_EQ(f.CdsMaster.recordCount(), 1);
    // The window shows one row while the table still holds two, one of them flagged. The count by
    // bill number leaves the flag out on purpose to see both.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from translog where billNO='") + kBill + QStringLiteral("'")), 2);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from translog where isdelete=1 and billNO='") + kBill + QStringLiteral("'")), 1);
}

}  // namespace

namespace {

// Narrows the register to one row by folder, attaches a file to that row, fetches it back and
// compares the bytes.
TEST(RegistersE2E, UploadDownloadAndFolderFilter) {
    admin::test::Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    WriteForms(c.dir.path());
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = rv.ModuleName = os::toGbk(QStringLiteral("工程资料"));
    rv.CellFileName = os::toGbk(QStringLiteral("A01工程资料.cll"));
    rv.TheType = os::toGbk(QStringLiteral("工程资料"));
    rv.MasterTableName = "qz001";
    rv.Val1 = "999";
    rv.Val2 = "678";
    // Unlike the filters of the attachment and flow windows, this one begins with "and", so it
    // continues a condition and does not start one.
    rv.SqlVar = "  and CostID like '999%'   ";
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmadvFileCtl")));
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    TFrmFileCtl& r = c.window->FormAs<TFrmFileCtl>();
    c.window->show();
    QApplication::processEvents();
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    r.FolderClick(QStringLiteral("601001"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    QTemporaryDir src;
    const QString picked = src.filePath(QStringLiteral("竣工图.dwg"));
    QFile f(picked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("drawing");
    // The bytes must be on disk before the upload opens the same path.
    f.close();
    QStringList opened;
    r.Files.pickFile = [&] { return picked; };
    r.Files.saveTarget = [&](const QString&) { return src.filePath(QStringLiteral("back.dwg")); };
    r.Files.open = [&](const QString& p) { opened << p; };
    // The key is remembered because the upload may move the current row; locate() returns to this
    // row before the download.
    const QString key = r.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    r.mniN16upexClick();
    EXPECT_EQ(c.value(QStringLiteral("select filename from qz001 where MachID='") + key + QLatin1Char('\'')), QStringLiteral("竣工图.dwg"))
        << qPrintable(c.lastText());
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), key));
    r.mniN16downClick();
    QFile back(src.filePath(QStringLiteral("back.dwg")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << qPrintable(c.lastText());
    EXPECT_EQ(back.readAll(), QByteArray("drawing"));
    // One entry for two operations: the download opens the saved file, the upload opens nothing.
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
