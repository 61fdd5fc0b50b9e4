// The update control window TFrmUpdateEx, headless, against an in-process server: the version record
// and the download list, copying and "+1", uploads and downloads (plain, compressed, in parts on
// transfer threads), the script runner and the server buttons.
#include "in_process_server.h"
#include "logged_in_client.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/update/frminfo.h"
#include "veltrane/core/update/updatecontrol.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/dataset/field.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <fstream>

using namespace Qt::StringLiterals;

using namespace veltrane;
using namespace veltrane::core;

namespace {

// A xorshift generator: the same seed gives the same bytes on each run, so a transfer can be
// compared byte for byte, and the noise hardly compresses. The state must not be zero, because
// shifts and xors would keep it there. Seed 1 starts at 2463534243.
QByteArray bytes(qsizetype n, int seed) {
    QByteArray b(n, '\0');
    std::uint32_t x = 2463534242u + std::uint32_t(seed);
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// The marker text keeps a file that cannot be opened distinct from an empty one, so a comparison
// that fails shows which it was.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Binary mode keeps line-end bytes as they are. A missing file reads as empty here, without a
// marker.
QByteArray readServer(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Members are built in the order they are declared, whatever the initialiser list shows: the clock
// is fixed first, then the server runs, and only then can the client take its host and port.
// Destruction goes the other way, so the client leaves while the server still answers.
class UpdateControlTest : public ::testing::Test {
protected:
    UpdateControlTest() : client(server.host(), server.port()) {}

    // Pumps the event loop for up to 20 seconds, because the box appears only once the main thread
    // handles the events that transfer threads post. It searches all boxes shown so far, so an
    // older box with the same text ends the wait at once; clear the list before waiting for a
    // repeat. FAIL leaves this function only, and the test goes on.
    void waitForBox(const QString& text) {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            for (const BoxRequest& b : client.boxes.shown)
                if (b.text.startsWith(text)) return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        FAIL() << "no box " << text.toStdString();
    }
    // Objects handed to deleteLater can stay queued under a plain processEvents, as no event loop
    // runs here. Sending the deferred deletes explicitly frees them before the next step.
    void settleThreads() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The date is visible in results: 2024-01-26 gives the default file name MORVEXDB20240126.bak.
    ScopedClock clock{QDateTime(QDate(2024, 1, 26), QTime(9, 30))};
    test::InProcessServer server;
    test::LoggedInClient client;
};

TEST_F(UpdateControlTest, TheWindowFitsA1280By800Screen) {
    TFrmUpdateEx window;
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().width(), 1280);
    EXPECT_LE(window.sizeHint().width(), 1280);
    EXPECT_LE(window.frameGeometry().width(), 1280);
    EXPECT_LE(window.frameGeometry().height(), 800);
    // every button shows its whole caption
    for (QPushButton* b : window.findChildren<QPushButton*>())
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
}

TEST_F(UpdateControlTest, TheWindowOpensOnTheVersionRecordAndSavesTheFileList) {
    TFrmUpdateEx window;
    window.show();
    UpdateControlModel& m = window.model();
    EXPECT_EQ(m.fileName, QStringLiteral("MORVEXDB20240126.bak"));
    EXPECT_EQ(m.edit1, QStringLiteral("01001G"));
    ASSERT_EQ(m.CdsMaster.recordCount(), 1);
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("SoftID")).asString(), QStringLiteral("MorvexPro"));
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("SoftID")).displayLabel(), u"软件标志"_s);
    EXPECT_EQ(window.masterGrid()->model()->rowCount(), 1);

    // Two file rows and a new update version, saved in one call.
    m.CdsMaster.edit();
    // The same number as the FileVer of the two rows below; the \"+1\" step further down picks its
    // rows by this match.
    m.CdsMaster.fieldByName(QStringLiteral("CurUpdateVer")).setAsInteger(4);
    for (const char* name : {"a.cll", "b.cll"}) {
        m.CdsDetail.append();
        m.CdsDetail.fieldByName(QStringLiteral("SoftID")).setAsString(QStringLiteral("MorvexPro"));
        m.CdsDetail.fieldByName(QStringLiteral("FileName")).setAsString(QString::fromLatin1(name));
        m.CdsDetail.fieldByName(QStringLiteral("FileVer")).setAsInteger(4);
    }
    window.button(QStringLiteral("BtnApply"))->click();
    EXPECT_EQ(server.text("SELECT CurUpdateVer FROM CurSoftInfo"), "4");
    EXPECT_EQ(server.text("SELECT count(*) FROM DownLoadFileLog WHERE FileVer = 4"), "2");
    EXPECT_EQ(m.CdsDetail.recordCount(), 2);  // reopened with the server's numbers
    EXPECT_FALSE(m.CdsDetail.fieldByName(QStringLiteral("AID")).isNull());

    // "+1" moves the rows of the shown update version only.
    server.exec("INSERT INTO DownLoadFileLog (SoftID, FileName, FileVer) VALUES ('MorvexPro', 'old.cll', 3)");
    // The row was inserted behind the dataset's back, so only a reopen brings it in. Without it,
    // \"+1\" would never meet old.cll and the check on version 3 would prove nothing.
    m.CdsDetail.close();
    m.CdsDetail.open();
    // Moves a.cll and b.cll from 4 to 5 in the dataset; the server sees it only after BtnApply.
    window.button(QStringLiteral("btn1"))->click();
    window.button(QStringLiteral("BtnApply"))->click();
    EXPECT_EQ(server.text("SELECT count(*) FROM DownLoadFileLog WHERE FileVer = 5"), "2");
    EXPECT_EQ(server.text("SELECT FileVer FROM DownLoadFileLog WHERE FileName = 'old.cll'"), "3");

    // Copying a row copies all but the number; a row without a file name cannot be copied.
    window.button(QStringLiteral("BtnInsert"))->click();
    // The copy is still an unposted insert, so the cancel below drops it without touching the
    // server.
    EXPECT_EQ(m.CdsDetail.state(), dataset::DataSetState::Insert);
    EXPECT_FALSE(m.CdsDetail.fieldByName(QStringLiteral("FileName")).asString().isEmpty());
    EXPECT_TRUE(m.CdsDetail.fieldByName(QStringLiteral("AID")).isNull());
    m.CdsDetail.cancel();
    m.CdsDetail.append();
    m.CdsDetail.fieldByName(QStringLiteral("SoftID")).setAsString(QStringLiteral("MorvexPro"));
    // CopyRow has to post the pending row before it can copy it. The exception carries no message
    // of its own to check; the box has already told the user.
    EXPECT_THROW(m.CopyRow(), SilentAbort);  // the required file name stops the post
    EXPECT_EQ(client.boxes.last().text, u"系统提示：[FileName] 不能为空，请检查并且输入！"_s);
    m.CdsDetail.cancel();
}

TEST_F(UpdateControlTest, UploadsCompressedAndInPartsAndDownloadsInParts) {
    TFrmUpdateEx window;
    UpdateControlModel& m = window.model();
    const QByteArray data = bytes(300000, 1);
    const QString picked = client.path(QStringLiteral("pick/setup.bin"));
    QDir().mkpath(client.path(QStringLiteral("pick")));
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Stands in for the file dialog. It captures picked by reference, so picked must outlive each
    // Upload.
    m.pickFile = [&] { return picked; };

    // Compressed on the way; the server expands it.
    m.compress = true;
    m.Upload();
    EXPECT_EQ(readServer(server.fileDir() / "setup.bin"), data);

    // In three parts on threads, which the server joins.
    std::filesystem::remove(server.fileDir() / "setup.bin");
    // The first upload's result was removed above, so a file found later can only come from the
    // parts.
    m.compress = false;
    m.multiThread = true;
    m.reUpload = true;
    m.parts = QStringLiteral("3");
    // Returns before the threads are done; the result may be read only after the completion box.
    m.Upload();
    waitForBox(u"文件上传完成!"_s);
    settleThreads();
    EXPECT_EQ(m.DoneCount, 3);
    EXPECT_EQ(readServer(server.fileDir() / "setup.bin"), data);
    // Part files carry the name plus their index from 0, so three parts are setup.bin0, setup.bin1
    // and setup.bin2.
    EXPECT_FALSE(QFile::exists(picked + QStringLiteral("0")));  // the local parts are gone

    // Down in three parts, joined only after the third thread ended.
    m.fileName = QStringLiteral("setup.bin");
    m.Download();
    waitForBox(u"文件下载完成!"_s);
    settleThreads();
    EXPECT_EQ(readAll(AppPath() + QStringLiteral("setup.bin")), data);
    EXPECT_FALSE(QFile::exists(AppPath() + QStringLiteral("setup.bin0")));

    // A part that fails is reported, and nothing is joined.
    client.boxes.shown.clear();
    QFile::remove(AppPath() + QStringLiteral("setup.bin"));
    // Replaces what the transfer threads connect with. The URL and keys stay those of the real
    // channel, so the requests reach the server and fail on the unknown client id alone. Each
    // makeChannel call builds a new channel.
    m.threadConnection = [] {
        TransferConnection c;
        c.clientId = QUuid::createUuid();  // no session: the server refuses the parts
        c.makeChannel = [] {
            auto ch = std::make_shared<remoting::TROHttpChannel>();
            ch->setTargetUrl(DM().ROWIHTTPC->targetUrl());
            ch->setKeys(DM().ROWIHTTPC->keys());
            return ch;
        };
        return c;
    };
    m.Download();
    waitForBox(u"文件下载失败！"_s);
    settleThreads();
    EXPECT_FALSE(QFile::exists(AppPath() + QStringLiteral("setup.bin")));

    // A plain download resumes into the program folder.
    client.boxes.shown.clear();
    // The refused connection is still set on the model, so this also shows that the plain path
    // does not go through threadConnection.
    m.multiThread = false;
    m.Download();
    EXPECT_EQ(readAll(AppPath() + QStringLiteral("setup.bin")), data);
    // The file-name box names a file, never a path.
    m.fileName = QStringLiteral("../x.bin");
    EXPECT_THROW(m.Download(), Error);

    // Threads that end after their window closed find it gone and leave their parts.
    QFile::remove(AppPath() + QStringLiteral("setup.bin"));
    {
        // A new model, so it has its own default threadConnection, not the refused one above. It
        // does not set parts either: the loop below relies on the default being three. Leaving the
        // block destroys the window while its threads may still be running.
        TFrmUpdateEx closing;
        closing.model().fileName = QStringLiteral("setup.bin");
        closing.model().multiThread = true;
        closing.model().Download();
    }
    QDeadlineTimer deadline(20000);
    auto allParts = [] {
        for (int i = 0; i < 3; ++i)
            if (!QFile::exists(AppPath() + QStringLiteral("setup.bin") + QString::number(i))) return false;
        return true;
    };
    while (!allParts() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The parts exist before the threads' last events are handled. These extra rounds let those
    // events arrive, so that a wrong join would show up in the checks below.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settleThreads();
    EXPECT_TRUE(allParts());
    EXPECT_FALSE(QFile::exists(AppPath() + QStringLiteral("setup.bin")));  // nobody joined them
}

// One script and the batches it must split into. A batch is written with its leading line break,
// as the splitter returns it.
struct ScriptCase {
    const char* script;
    std::vector<const char*> batches;
};
class ScriptBatchTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptBatchTest, SplitsAtGo) {
    QStringList expected;
    for (const char* b : GetParam().batches) expected << QString::fromUtf8(b);
    EXPECT_EQ(UpdateControlModel::ScriptBatches(QString::fromUtf8(GetParam().script)), expected);
}

// Each kept line is trimmed and put after a \"\\r\\n\"; blank lines and the two SET lines are
// dropped, and go in either case closes a batch. In the third case both SET lines vanish, so go
// closes an empty batch, which stays in the list as \"\" before \"\\r\\nselect 1\". A go at the
// end adds no further batch, yet a script with nothing in it still gives one empty batch.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptBatchTest,
                         ::testing::Values(ScriptCase{"update a set b=1\ngo\nupdate c set d=2\nGO\n",
                                                      {"\r\nupdate a set b=1", "\r\nupdate c set d=2"}},
                                           ScriptCase{"select 1\n  select 2  \n", {"\r\nselect 1\r\nselect 2"}},
                                           ScriptCase{"SET QUOTED_IDENTIFIER ON\nset ansi_nulls off\ngo\nselect 1", {"", "\r\nselect 1"}},
                                           ScriptCase{"", {""}}, ScriptCase{"\n\n  \n", {""}}));

TEST_F(UpdateControlTest, TheScriptRunsBatchByBatchAndTheServerButtonsAnswer) {
    TFrmUpdateEx window;
    UpdateControlModel& m = window.model();
    // Takes the place of the model's real pause, so the test does not wait.
    m.sleep = [](int) {};
    m.sqlText = QStringLiteral("update CurSoftInfo set sMsg='one'\ngo\nSET ANSI_NULLS ON\nupdate CurSoftInfo set SoftName='two'\ngo");
    m.RunScript();
    // Each batch writes one half, so \"onetwo\" appears only if both ran and the SET line did no
    // harm.
    EXPECT_EQ(server.text("SELECT sMsg || SoftName FROM CurSoftInfo"), "onetwo");
    EXPECT_EQ(client.boxes.last().text, u"执行成功"_s);

    window.button(QStringLiteral("Button3"))->click();  // 重置DB
    EXPECT_EQ(client.boxes.last().text, QStringLiteral("ok"));
    client.boxes.shown.clear();
    window.button(QStringLiteral("Button5"))->click();  // 启动升级
    EXPECT_EQ(client.boxes.last().text, QStringLiteral("ok"));
    EXPECT_EQ(DM().ROWIHTTPC->timeout(), 60000);

    server.exec("INSERT INTO DownLoadFileLog (SoftID, FileName, FileVer) VALUES ('MorvexPro', 'size.bin', 1)");
    { std::ofstream(server.fileDir() / "size.bin", std::ios::binary) << std::string(1234, 'x'); }
    // The reopen loads the new row, whose file name the size query needs; the file itself was
    // written with 1234 bytes.
    m.CdsDetail.close();
    m.CdsDetail.open();
    EXPECT_EQ(m.ShowServerFileSize(), 1234);
    EXPECT_EQ(client.boxes.last().text, QStringLiteral("1234"));

    EXPECT_FALSE(m.sqlVisible);
    window.button(QStringLiteral("Button2"))->click();
    EXPECT_TRUE(m.sqlVisible);
}

TEST_F(UpdateControlTest, TheWindowIsRegisteredByItsClassName) {
    EXPECT_TRUE(IsWindowClassRegistered(QStringLiteral("TFrmUpdateEx")));
    EXPECT_TRUE(IsWindowClassRegistered(QStringLiteral("TFrmUpData")));
    EXPECT_TRUE(IsWindowClassRegistered(QStringLiteral("TFrmUpdateCell")));
    EXPECT_TRUE(IsWindowClassRegistered(QStringLiteral("TFrmRemCam")));
    // The caller owns the created window, hence the unique_ptr. The cast proves that the name
    // leads to the right class and not just to some widget.
    std::unique_ptr<QWidget> w(CreateWindowOfClass(QStringLiteral("TFrmUpdateEx")));
    EXPECT_NE(dynamic_cast<TFrmUpdateEx*>(w.get()), nullptr);
}

}  // namespace

namespace {

// Records what the dialog asks of its host instead of starting a process or ending the program, so
// the test survives Terminate. StartUpdater answers true, which leaves the case of a failed start
// untested.
struct CountingHost : veltrane::core::UpdateHost {
    bool StartUpdater(const QString& folder) override {
        folders << folder;
        return true;
    }
    void Terminate() override { ++terminates; }
    QStringList folders;
    int terminates = 0;
};

// The replacement dialog: "继续.." starts the updater from the program folder and ends the client;
// "中止安装" only ends the client.
TEST(FrmInfoWindow, ContinueStartsTheUpdaterAndAbortOnlyEnds) {
    CountingHost host;
    {
        TFrmInfo dialog(host, QStringLiteral("/program/"));
        dialog.setText(u"需要升级替换的程序正在运行"_s);
        EXPECT_EQ(dialog.windowTitle(), u"替换文件出错"_s);
        EXPECT_EQ(dialog.label()->text(), u"需要升级替换的程序正在运行"_s);
        dialog.show();
        dialog.continueButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(host.folders, QStringList{QStringLiteral("/program/")});
    EXPECT_EQ(host.terminates, 1);
    {
        TFrmInfo dialog(host, QStringLiteral("/program/"));
        dialog.show();
        dialog.abortButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The host serves both dialogs, so its counts add up: the folder list stays at the one start
    // from the first dialog, while terminates goes from 1 to 2.
    EXPECT_EQ(host.folders.size(), 1);
    EXPECT_EQ(host.terminates, 2);
}

}  // namespace
