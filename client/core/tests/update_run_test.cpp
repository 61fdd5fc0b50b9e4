// The software update against an in-process server: the version check, the download phase with its
// retries, resumes and digest checks, the apply phase with its dialogs, pending renames and rollback,
// and the updater's part (ApplyPendingUpdate).
#include "update_server.h"

#include "veltrane/buildinfo.h"

#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/update/updateapply.h"
#include "veltrane/os/ini.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace veltrane;
using namespace veltrane::core;
using veltrane::test::readAll;
using veltrane::test::writeAll;

namespace {

// The term i / 4093 keeps the blocks different. i * 13 repeats every 256 bytes, so without it each
// 65536-byte chunk would be the same and a chunk written at the wrong place would go unnoticed. At
// i = 65536 the term is 16, so the second chunk differs from the first. The seed shifts the whole
// pattern, so files with different seeds differ too.
QByteArray bytes(qsizetype size, int seed) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) b[i] = char((i * 13 + seed * 7 + i / 4093) & 0xFF);
    return b;
}

// Answers the replacement dialog from a queue and records what the update asked of the system.
struct RecordingHost : UpdateHost {
    // An unprepared dialog counts as a refusal, so a test that forgets its answer stops the
    // installation instead of handing over. For IDOK the real dialog model runs with this host, so
    // what it asks of the host lands in the same records; its return value replaces the queued
    // one.
    int ShowInfoDialog(const QString& text) override {
        dialogs.push_back(text);
        if (answers.empty()) return IDCANCEL;
        const int a = answers.front();
        answers.pop_front();
        if (a == IDOK) {
            TFrmInfoModel model(*this, AppPath());
            return model.Button1Click();
        }
        return a;
    }
    // Claims success without starting a process. The tests play the updater themselves by calling
    // ApplyPendingUpdate.
    bool StartUpdater(const QString&) override {
        ++updaterStarts;
        return true;
    }
    void Terminate() override { ++terminates; }
    void KillProgram(const QString& name) override { killed.push_back(name); }
    void StartProgram(const QString& path) override { started.push_back(path); }
    // Returns at once, so waits in the update cost the tests no time.
    void Sleep(int) override {}

    // Taken from the front, one for each dialog. The records below add up over several runs within
    // one test.
    std::deque<int> answers;
    std::vector<QString> dialogs, killed, started;
    int updaterStarts = 0, terminates = 0;
};

class UpdateRunTest : public ::testing::Test {
protected:
    // The program folder is set before the update object exists, so paths that depend on AppPath()
    // lead into the temporary folder. UpdateStarted is shared by the whole process and would
    // otherwise carry over from the test before.
    UpdateRunTest() {
        SetAppPath(programDir.path());
        UpdateStarted = false;
        update = std::make_unique<TDM_Update>();
        update->SetConnection(std::make_shared<remoting::BinMessage>(), server.channel);  // no session yet
        update->SetHost(&host);
    }
    // Runs before the members are destroyed, so the application path is dropped while the
    // temporary folder still exists.
    ~UpdateRunTest() override { SetAppPath(QString()); }

    QString program(const QString& name) const { return programDir.filePath(name); }
    // Opens the database anew for each call, so the tests see what was stored and not what the
    // update object holds in memory.
    UpdateSoftInfo softInfo() { return LocalUpdateLog(TDM_Update::LocalDatabasePath()).SoftInfo(); }
    int downloadRows() { return int(LocalUpdateLog(TDM_Update::LocalDatabasePath()).DownloadLog().size()); }
    // The channel notes a call before it drops it, so failed calls count too. The whole name must
    // match: DownloadSequence does not include DownloadSeqEx. The administrator's calls use
    // another channel and are not counted.
    int countCalls(const char* method) {
        return int(std::count(server.channel->methods.begin(), server.channel->methods.end(), QByteArray(method)));
    }

    // The expected dates and the log file name depend on this fixed time. As the first member it
    // is constructed before the others and destroyed after them.
    ScopedClock clock{QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))};
    QTemporaryDir programDir;
    test::TestServer server;
    RecordingMessageBoxes boxes;
    RecordingHost host;
    // Declared after the host and the server, so it is destroyed before them; it was given a plain
    // pointer to the host.
    std::unique_ptr<TDM_Update> update;
};

TEST_F(UpdateRunTest, ANewerVersionIsDownloadedCheckedAndPutInPlace) {
    // 200000 bytes make three full chunks of 65536 and a rest of 3392, while 1000 bytes fit into
    // one chunk.
    const QByteArray data = bytes(200000, 1), form = bytes(1000, 2), packed = bytes(70000, 3);
    writeAll(program(QStringLiteral("data.bin")), "old data");
    server.publish(QStringLiteral("data.bin"), data, 3);
    server.publish(QStringLiteral("form.cll"), form, 3, 0, QStringLiteral("FormList\\"));
    {
        // CompressFileInPlace works on a file, so the packed content takes a detour through the
        // disk. The temporary file is gone before the update runs.
        const QString tmp = programDir.filePath(QStringLiteral("packed.tmp"));
        writeAll(tmp, packed);
        CompressFileInPlace(tmp);
        // Published in compressed form with type 5; the client must store the unpacked content,
        // which is compared below.
        server.publish(QStringLiteral("packed.bin"), readAll(tmp), 3, 5);
        QFile::remove(tmp);
    }
    server.publish(QStringLiteral("old.bin"), "an older version", 0);  // not newer: skipped
    server.setVersion(3, u"V3版"_s);

    // Three versions ahead still brings the question, unlike the tests that are ahead by 20.
    EXPECT_TRUE(update->CheckNewVersion());
    ASSERT_EQ(boxes.shown.size(), 2u);  // the question, then the success
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u"升级服务器上发现了更新版本，V3版"_s));
    EXPECT_EQ(boxes.last().text, u"软件升级成功！"_s);
    EXPECT_TRUE(UpdateStarted);
    EXPECT_EQ(readAll(program(QStringLiteral("data.bin"))), data);
    // The backslash path from the server has become a real subfolder, not a part of the file name.
    EXPECT_EQ(readAll(program(QStringLiteral("FormList/form.cll"))), form);
    EXPECT_EQ(readAll(program(QStringLiteral("packed.bin"))), packed);
    EXPECT_FALSE(QFile::exists(program(QStringLiteral("old.bin"))));
    // The installed files go to the folder of the installed version: the build's, no update ran here yet.
    EXPECT_EQ(readAll(program(QStringLiteral("bak/V%1/data.bin").arg(veltrane::buildinfo::kBuildNumber))), QByteArray("old data"));
    const UpdateSoftInfo info = softInfo();
    EXPECT_EQ(info.softVer, 3);
    EXPECT_EQ(info.CurUpdateVer, 3);
    EXPECT_TRUE(info.IsAllDown);
    EXPECT_TRUE(info.IsAllUpdate);
    os::IniFile ini(program(QStringLiteral("Update.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("Update"), QStringLiteral("CurVer")), QStringLiteral("3"));
    EXPECT_EQ(ini.readString(QStringLiteral("Update"), QStringLiteral("UpdateTime")), QStringLiteral("2024-12-31"));
    // The log is written in GBK, so the expected text is converted before the search.
    EXPECT_TRUE(readAll(AppPath() + QStringLiteral("log/log20241231.txt")).contains(os::toGbk(u"替换文件data.bin-3"_s)));
    // Now equal: nothing more happens.
    boxes.shown.clear();
    EXPECT_FALSE(update->CheckNewVersion());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(UpdateRunTest, ATamperedFileIsRefusedAndNothingIsReplaced) {
    writeAll(program(QStringLiteral("a.bin")), "installed a");
    writeAll(program(QStringLiteral("b.bin")), "installed b");
    server.publish(QStringLiteral("a.bin"), "new a", 20);
    server.publish(QStringLiteral("b.bin"), "new b", 20);
    // Must follow publish(), whose listing makes the server take the digest of the original
    // content. The changed bytes then no longer match it.
    server.tamper(QStringLiteral("b.bin"), "evil b");
    server.setVersion(20);
    try {
        update->CheckNewVersion();  // ahead by 20: no question
        FAIL() << "the update did not fail";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"b.bin校验不符"_s)) << e.what();
    }
    // a.bin passed its check but stays as it was: replacing starts only after the downloads have
    // succeeded.
    EXPECT_EQ(readAll(program(QStringLiteral("a.bin"))), QByteArray("installed a"));
    EXPECT_EQ(readAll(program(QStringLiteral("b.bin"))), QByteArray("installed b"));
    // The refused content must not remain where a later run could take it for a finished or
    // partial download.
    EXPECT_FALSE(QFile::exists(update->UpdateDir + QStringLiteral("/b.bin")));
    EXPECT_EQ(softInfo().softVer, 0);
    EXPECT_EQ(downloadRows(), 1);                                              // a.bin only
    EXPECT_EQ(countCalls("FileTransferService.DownloadSequence") >= 3, true);  // b.bin was fetched three times
}

TEST_F(UpdateRunTest, AnInterruptedDownloadResumesWithinTheRun) {
    // 393537 bytes: six full chunks and a last one of 321 bytes, seven in all.
    const QByteArray data = bytes(6 * 65536 + 321, 4);
    server.publish(QStringLiteral("big.bin"), data, 20);
    server.setVersion(20);
    // The version check, the list, then the third chunk of the first download is lost.
    server.channel->failCalls({5});
    update->CheckNewVersion();
    EXPECT_EQ(readAll(program(QStringLiteral("big.bin"))), data);
    // Two chunks arrived before the loss, so the download goes on at offset 131072 instead of
    // starting again.
    EXPECT_EQ(countCalls("FileTransferService.DownloadSeqEx"), 6);  // the five chunks after the first two, and the empty one
    EXPECT_EQ(softInfo().softVer, 20);
}

TEST_F(UpdateRunTest, ASecondRunSkipsWhatWasDownloadedAndApplied) {
    // The first run downloads both files; replacing the running client's program stops it.
    server.publish(QStringLiteral("lib.bin"), "library v20", 20);
    server.publish(update->ExeFile, "client v20", 20);
    server.setVersion(20);
    host.answers = {IDCANCEL};  // "中止安装"
    update->CheckNewVersion();
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.dialogs[0].contains(u"正在运行,升级程序将尝试停止该程序。"_s));
    EXPECT_EQ(host.updaterStarts, 0);
    // Stopping at the dialog is not a failure: files already replaced stay replaced, and nothing
    // is rolled back.
    EXPECT_EQ(readAll(program(QStringLiteral("lib.bin"))), QByteArray("library v20"));
    EXPECT_EQ(softInfo().softVer, 0);   // stopped: the version stays
    EXPECT_EQ(boxes.shown.size(), 0u);  // no question (ahead by 20), no success
    EXPECT_EQ(downloadRows(), 2);

    // The second run downloads nothing again and applies only the client program: the dialog again.
    server.channel->methods.clear();
    host.answers = {IDOK};  // "继续..": the updater starts and the client ends
    update->CheckNewVersion();
    // The call list was emptied before this run, so zero speaks for the second run alone.
    EXPECT_EQ(countCalls("FileTransferService.DownloadSequence"), 0);
    EXPECT_EQ(downloadRows(), 2);
    // Counts both runs, one dialog each.
    EXPECT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.updaterStarts, 1);
    EXPECT_EQ(host.terminates, 1);
    EXPECT_EQ(host.killed.front(), update->ExeFile);

    // The updater finishes once the client has ended.
    const UpdaterResult r = ApplyPendingUpdate(AppPath());
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    // Only the client program was still waiting; lib.bin, applied in the first run, is not applied
    // again.
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(readAll(program(update->ExeFile)), QByteArray("client v20"));
    // The version is raised here by the updater, since the client ended before its update was
    // complete.
    EXPECT_EQ(softInfo().softVer, 20);
    EXPECT_TRUE(softInfo().IsAllUpdate);
}

TEST_F(UpdateRunTest, TheUpdaterRefusesATamperedPendingFileAndReplacesNothing) {
    writeAll(program(QStringLiteral("x.bin")), "installed x");
    server.publish(QStringLiteral("x.bin"), "x v20", 20);
    server.publish(update->ExeFile, "client v20", 20);
    server.setVersion(20);
    host.answers = {IDCANCEL};
    update->CheckNewVersion();
    // x.bin went in before the stop; the client program waits for the updater. Someone changes it.
    writeAll(update->UpdateDir + QLatin1Char('/') + update->ExeFile, "changed in the update folder");
    // Gives the program folder an installed client, so that an unwanted replacement would show.
    writeAll(program(update->ExeFile), "client v0");
    const UpdaterResult r = ApplyPendingUpdate(AppPath());
    // The updater checks the waiting file again, although it passed at download, and reports the
    // failure in its result.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(readAll(program(update->ExeFile)), QByteArray("client v0"));
    EXPECT_EQ(softInfo().softVer, 0);
}

TEST_F(UpdateRunTest, TheUpdaterProgramGoesStraightIntoTheProgramFolder) {
    server.publish(QStringLiteral("Trevask"), "updater v20", 20);
    server.publish(QStringLiteral("z.bin"), "z", 20);
    server.setVersion(20);
    update->CheckNewVersion();
    EXPECT_EQ(readAll(program(QStringLiteral("Trevask"))), QByteArray("updater v20"));
    const QList<UpdateFileRow> rows = LocalUpdateLog(TDM_Update::LocalDatabasePath()).DownloadLog();
    // The updater program leaves no row in the download log, so z.bin is the only entry.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].FileName, QStringLiteral("z.bin"));
}

TEST_F(UpdateRunTest, ALockedLibraryIsLeftToTheUpdaterAndTheClientAsksToRestart) {
    writeAll(program(QStringLiteral("com.so")), "old library");
    server.publish(QStringLiteral("com.so"), "new library", 20, 2);
    server.setVersion(20);
    const int fd = ::open(QFile::encodeName(program(QStringLiteral("com.so"))).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file, so it also blocks a second open of the library
    // within this same process. It must be held until CheckNewVersion returns; closing the
    // descriptor releases it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    boxes.answers = {IDOK, IDOK};  // success, restart
    update->CheckNewVersion();
    ::close(fd);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"软件升级成功！"_s);
    EXPECT_EQ(boxes.shown[1].text, u"系统需要重新启动，点确认重启！"_s);
    EXPECT_EQ(host.updaterStarts, 1);
    EXPECT_EQ(host.terminates, 1);
    // Still the old content: the client only noted the replacement for later, and releasing the
    // lock changes nothing by itself.
    EXPECT_EQ(readAll(program(QStringLiteral("com.so"))), QByteArray("old library"));
    const QList<PendingRename> pending = ReadPendingRenames(AppPath());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].destination, AppPath() + QStringLiteral("com.so"));
    // The updater then replaces it.
    EXPECT_TRUE(ApplyPendingUpdate(AppPath()).ok);
    EXPECT_EQ(readAll(program(QStringLiteral("com.so"))), QByteArray("new library"));
    // The finished entry is removed, so another start of the updater would not repeat it.
    EXPECT_TRUE(ReadPendingRenames(AppPath()).isEmpty());
}

TEST_F(UpdateRunTest, AFailedReplacementPutsBackWhatThisRunReplaced) {
    writeAll(program(QStringLiteral("a.bin")), "installed a");
    server.publish(QStringLiteral("a.bin"), "new a", 20);
    server.publish(QStringLiteral("c.bin"), "cannot be placed", 20, 0, QStringLiteral("sub"));
    server.setVersion(20);
    // A plain file named sub makes it impossible to create the folder for c.bin. By then a.bin has
    // been replaced and must be restored.
    writeAll(program(QStringLiteral("sub")), "a file where the folder should be");  // the copy fails
    try {
        update->CheckNewVersion();
        FAIL() << "the update did not fail";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"软件升级失败，原有文件已恢复："_s)) << e.what();
    }
    EXPECT_EQ(readAll(program(QStringLiteral("a.bin"))), QByteArray("installed a"));
    EXPECT_EQ(softInfo().softVer, 0);
    // The applied mark has to be withdrawn with the file; otherwise the next run would skip a.bin
    // and leave the old content in place.
    EXPECT_FALSE(LocalUpdateLog(TDM_Update::LocalDatabasePath()).IsApplied(QStringLiteral("a.bin"), 20));
    EXPECT_TRUE(boxes.shown.empty());  // no success message
}

TEST_F(UpdateRunTest, EqualVersionsOfferAReinstallFromTheMenuEntry) {
    server.publish(QStringLiteral("r.bin"), "release 5", 5);
    server.setVersion(5);
    {
        // Marks version 5 as installed without an update. The block closes this log before the
        // update uses the same database.
        LocalUpdateLog log(TDM_Update::LocalDatabasePath());
        log.SetInstalled(5, true);
        log.SetCurUpdateVer(5);
    }
    EXPECT_FALSE(update->CheckNewVersion());
    // r.bin has version 5, the same as the installed one, so without this flag there would be
    // nothing to install.
    update->ForceReinstall = true;
    update->RunUpdate();
    EXPECT_EQ(readAll(program(QStringLiteral("r.bin"))), QByteArray("release 5"));
    EXPECT_EQ(softInfo().softVer, 5);
}

struct PathCase {
    const char* updatePath;
    const char* expected;
};
class UpdatePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(UpdatePathTest, OneTrailingSeparatorMakesNoDifference) {
    // Backslashes become slashes and the closing separator goes: "a\b\" under "/p/" gives
    // "/p/a/b". An empty path means the program folder itself, "/p".
    EXPECT_EQ(UpdateDestinationFolder(QStringLiteral("/p/"), QString::fromUtf8(GetParam().updatePath)),
              QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Paths, UpdatePathTest,
                         ::testing::Values(PathCase{"", "/p"}, PathCase{"FormList", "/p/FormList"}, PathCase{"FormList\\", "/p/FormList"},
                                           PathCase{"a\\b\\", "/p/a/b"}));

TEST(UpdateFileNames, NamesAndPathsFromTheServerStayInsideTheProgramFolder) {
    EXPECT_NO_THROW(CheckUpdateFileName(QStringLiteral("a.bin"), QStringLiteral("FormList\\")));
    // A name must be one plain component: separators of either kind, "..", a drive colon and an
    // empty name are refused.
    for (const char* bad : {"../a", "a/b", "a\\b", "..", "", "c:x"})
        EXPECT_THROW(CheckUpdateFileName(QString::fromUtf8(bad), QString()), Error) << bad;
    // A path may have several components but must not be absolute or climb out: "a/../../b" enters
    // one folder and leaves two.
    for (const char* bad : {"..\\..\\etc", "/etc", "c:\\x", "a/../../b"})
        EXPECT_THROW(CheckUpdateFileName(QStringLiteral("a.bin"), QString::fromUtf8(bad)), Error) << bad;
}

}  // namespace
