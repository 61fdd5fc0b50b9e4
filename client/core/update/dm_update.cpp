/*
 * Brings an installed client up to date from the server, and stores or opens bill attachments over
 * the same file transfer. CheckNewVersion compares versions and hands over to RunUpdate;
 * DownloadUpdate fetches and checks the newer files, and ApplyUpdate then swaps them in through
 * ReplaceFile. The phases share the local update log, the update folder and the ServerVersion and
 * LocalVersion fields, so the version check has to precede the download and the download the
 * replacement. Process, dialog and file-picker steps go through UpdateHost and progress goes
 * through a TransferDisplay, both of which can be exchanged.
 */
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/buildinfo.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/update/frminfo.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/global_reads.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/update/updateapply.h"
#include "veltrane/core/update/updatewindows.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/field.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/os/process.h"
#include "veltrane/os/shell.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/services.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace veltrane::core {

// RunUpdate sets this before the runner or the download begins, and nothing here clears it again,
// also when the update fails.
bool UpdateStarted = false;

namespace {

// The instance DM_Update() hands out. It is not owned: the constructor enters the object and the
// destructor takes it out.
TDM_Update* g_update = nullptr;

QString refusedText(const QString& name) { return u"升级文件"_s + name + u"校验不符，可能已被篡改，升级已中止，原有文件未作改动。"_s; }

// A name that becomes one file of the work folder: no folder parts.
void checkBareName(const QString& name) {
    // "HT1001.pdf" passes, while "a/b.pdf", "a\b.pdf", ".." and an empty name throw. Both
    // separators are refused whatever the platform, because the name is later appended to a folder
    // path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        throw Error(u"文件名不正确："_s + name);
}

// Restores the channel's time-out when the download phase ends, also by an exception.
struct TimeoutScope {
    remoting::TROTransportChannel* channel;
    int saved = 0;
    TimeoutScope(remoting::TROTransportChannel* c, int ms) : channel(c) {
        if (channel) {
            saved = channel->timeout();
            channel->setTimeout(ms);
        }
    }
    // A null channel was never changed, so there is nothing to restore.
    ~TimeoutScope() {
        if (channel) channel->setTimeout(saved);
    }
};

}  // namespace

// ---- UpdateHost ----

int UpdateHost::ShowInfoDialog(const QString& text) {
    TFrmInfo dialog(*this, AppPath());
    dialog.setText(text);
    // Each button runs its model step before the dialog closes, so the updater may already be
    // started and the quit requested when the result arrives here. Escape also yields IDCANCEL,
    // but without that step.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Tries the names in order and stops at the first one that is a file and really starts; a file
// that fails to start does not end the search. False means that none of them could be started.
bool UpdateHost::StartUpdater(const QString& programFolder) {
    QDir dir(programFolder);
    for (const char* name : {"Trevask2", "Trevask2.exe", "Trevask", "Trevask.exe"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (QFileInfo(path).isFile() && QProcess::startDetached(path, {}, dir.absolutePath())) return true;
    }
    return false;
}

// quit() only asks the event loop to end, so the caller goes on running after this returns and has
// to leave by itself.
void UpdateHost::Terminate() { QCoreApplication::quit(); }

void UpdateHost::KillProgram(const QString& exeName) {
    // Only the program of this folder: a program of the same name started from another folder (another
    // installation, another user's copy) is left alone.
    const QString path = QFileInfo(exeName).isAbsolute() ? exeName : AppPath() + exeName;
    for (const pid_t pid : os::findProcessesByExePath(path)) {
        // The client may be running from the very path searched for and must not end itself here.
        // Zero and negative ids are skipped because kill() would address process groups with them.
        if (pid <= 0 || pid == ::getpid()) continue;
        ::kill(pid, SIGTERM);
        // Signal 0 only tests whether the process still exists. The wait is at most 50 times 20
        // ms, about one second, before SIGKILL follows.
        for (int i = 0; i < 50 && ::kill(pid, 0) == 0; ++i) QThread::msleep(20);
        if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
    }
}

void UpdateHost::StartProgram(const QString& path) { RunProgram(path, false, path); }

// Nothing is registered here; the call reports success so that ReplaceFile can treat this file
// type alike on every host.
bool UpdateHost::RegisterOleDll(const QString&) { return true; }

void UpdateHost::Sleep(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

QString UpdateHost::PickFile(QWidget* owner, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
}

void UpdateHost::OpenDocument(const QString& path, const QString&) { os::shellOpen(path); }

// ---- TFrmInfoModel ----

int TFrmInfoModel::Button1Click() {
    host_.StartUpdater(folder_);
    host_.Terminate();
    return IDOK;
}

int TFrmInfoModel::Button2Click() {
    host_.Terminate();
    return IDCANCEL;
}

// ---- TDM_Update ----

QString TDM_Update::LocalDatabasePath() { return AppPath() + QStringLiteral("UpdateFile.mdb"); }

// Constructing the log object and letting it go again is all the work done here.
void TDM_Update::EnsureLocalDatabase() { LocalUpdateLog log(LocalDatabasePath()); }

QString TDM_Update::AttachmentFilter() { return u"Word文件|*.doc|Excel文件|*.xls|Pdf文件|*.pdf|所有文件|*.*"_s; }

// Starts with the plain host and display so that both pointers are valid from the beginning, then
// connects to the session modules that exist at this moment. A DM or DM_Client created later is
// not picked up, and its connection or SQL hooks have to be set from outside.
TDM_Update::TDM_Update(QObject* parent)
    : QObject(parent), ownHost_(std::make_unique<UpdateHost>()), ownDisplay_(std::make_unique<TransferDisplay>()) {
    setObjectName(QStringLiteral("DM_Update"));
    host_ = ownHost_.get();
    display_ = ownDisplay_.get();
    ForceReinstall = false;
    UpdateDir = AppPath() + QStringLiteral("update");
    QDir().mkpath(UpdateDir);
    ExeFile = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    os::IniFile ini(AppPath() + QStringLiteral("Update.ini"));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("ExeFile"), ExeFile);
    // Read after ExeFile is written. Without an entry of its own ExeFile2 equals ExeFile, so
    // ReplaceFile then asks to stop the same program twice.
    ExeFile2 = ini.readString(QStringLiteral("Update"), QStringLiteral("ExeFile2"), ExeFile);
    comId = [] { return RunSession().Value().ComID; };
    projId = [] { return RunSession().Value().ProjID; };
    userId = [] { return RunSession().Value().UserID; };
    tempPath = [] { return HasDM() ? TempPath() : AppPath() + QStringLiteral("~temp/"); };
    if (HasDM()) {
        SetConnection(DM().ROBM, DM().ROWIHTTPC);
        // Assigning ownDisplay_ destroys the plain display, so display_ must be pointed at the new
        // one at once.
        ownDisplay_ = std::make_unique<ProgressWindowDisplay>();
        display_ = ownDisplay_.get();
    }
    if (HasDM_Client()) {
        sqlLookup = [](const QString& sql) { return RemoteSqlLookup(sql); };
        execSql = [](const QString& sql) { RemoteExecSql(sql); };
    }
    g_update = this;
    RegisterUpdateWindows();
}

TDM_Update::~TDM_Update() {
    // A second instance may have taken the place in the meantime; its entry must survive the end
    // of this one.
    if (g_update == this) g_update = nullptr;
}

TDM_Update& DM_Update() {
    CountGlobalRead();
    if (!g_update) throw Error(u"TDM_Update 不存在"_s);
    return *g_update;
}

bool HasDM_Update() { return g_update != nullptr; }

// ---- ProgressWindowDisplay ----

void ProgressWindowDisplay::SuppressChannelProgress(bool on) {
    if (HasDM()) DM().SuppressChannelProgress = on;
}

void ProgressWindowDisplay::SetTitle(const QString& title) { Progress().setTitle(title); }

// For a file of 5 GiB, 5368709120 bytes, the gauge maximum becomes 1073741824.
void ProgressWindowDisplay::SetGauge(std::int64_t position, std::int64_t maximum) {
    // The gauge holds the low 32 bits, as the progress window always did.
    Progress().setGauge(static_cast<int>(position), static_cast<int>(maximum));
}

void ProgressWindowDisplay::Show() {
    // shown_ pairs one begin(1) with one end(1): a repeated Show or a Hide without Show leaves the
    // window's count alone.
    if (shown_) return;
    shown_ = true;
    Progress().begin(1);
}

void ProgressWindowDisplay::Hide() {
    if (!shown_) return;
    shown_ = false;
    Progress().end(1);
}

// The parameters are taken by value and copied into the fields before they are moved on, so the
// attachment methods can pass message_ and channel_ themselves to get a fresh proxy.
void TDM_Update::SetConnection(std::shared_ptr<remoting::BinMessage> message, std::shared_ptr<remoting::TROTransportChannel> channel) {
    message_ = message;
    channel_ = channel;
    FileTransfer = services::CoFileTransferService::Create(std::move(message), std::move(channel));
    // The chunk service holds the previous proxy; Chunks() builds a new one on its next use.
    chunks_.reset();
}

// The host passed in is borrowed and has to outlive its use here. Null returns to the object's own
// host; SetDisplay follows the same rule.
void TDM_Update::SetHost(UpdateHost* host) { host_ = host ? host : ownHost_.get(); }

void TDM_Update::SetDisplay(TransferDisplay* display) { display_ = display ? display : ownDisplay_.get(); }

ChunkService& TDM_Update::Chunks() {
    if (!FileTransfer) throw Error(u"没有连接文件传输服务"_s);
    if (!chunks_) chunks_ = MakeChunkService(FileTransfer);
    return *chunks_;
}

int TDM_Update::GetLocalVersion() {
    LocalUpdateLog log(LocalDatabasePath());
    // A program folder that no update has run in yet holds version 0: the program installed is then
    // the build itself, whose number the server's versions are compared with.
    LocalVersion = std::max(log.SoftInfo().softVer, buildinfo::kBuildNumber);
    // Kept in the field as well, because ReplaceFile names its backup folder after it. With 0 in
    // the log and build 120 the result is 120; with 130 in the log it is 130.
    return LocalVersion;
}

// Returns false only when both versions are equal. A newer local version gives true without any
// update, and so does an offered update, whether the user accepts or declines it.
bool TDM_Update::CheckNewVersion() {
    QString message;
    // A serverVersion hook replaces the server call and fills the message itself; otherwise the
    // message arrives as GBK bytes and is converted.
    if (serverVersion) {
        ServerVersion = serverVersion(message);
    } else {
        if (!FileTransfer) throw Error(u"无法取得服务器上的版本"_s);
        QByteArray msg;
        ServerVersion = FileTransfer->GetFileVerMsgEx(QByteArray(kSoftId), msg);
        message = os::fromGbk(msg);
    }
    const int local = GetLocalVersion();
    if (local >= ServerVersion) return local > ServerVersion;
    QWidget* login = loginWindow ? loginWindow() : nullptr;
    // From 15 versions behind, the update starts without asking. With local 100, server version
    // 114 still brings up the question, while 115 goes straight to RunUpdate.
    if (ServerVersion - local >= 15) {
        if (login) login->hide();
        RunUpdate();
        return true;
    }
    const int answer = ShowBox(
        login, u"询问"_s,
        u"升级服务器上发现了更新版本，"_s + message + u"\r\n\r\n为保证软件使用正常,建议现在开始升级.您确定开始升级本软件吗？"_s,
        BoxIcon::Question, BoxButtons::YesNo);
    if (answer == IDYES) {
        if (login) login->hide();
        RunUpdate();
    }
    return true;
}

void TDM_Update::RunUpdate() {
    UpdateStarted = true;
    // A runner takes over the whole update, so DownloadUpdate is then not called from here.
    if (runner) {
        runner(*this);
        return;
    }
    DownloadUpdate();
}

QList<UpdateFileRow> TDM_Update::DownloadList() {
    if (!FileTransfer) throw Error(u"没有连接文件传输服务"_s);
    const remoting::Variant list = FileTransfer->GetDownListEx(QByteArray(kSoftId));
    dataset::ClientDataSet cds;  // CDSUpdateFileList
    cds.setData(list.isByteArray() ? list.bytes() : dataset::packetFromVariant(QByteArray()));
    // A column the server does not send reads as an empty text here, as 0 in the next helper and
    // as false for IsClient, so a shorter list does not fail.
    auto text = [&](const char* name) {
        dataset::Field* f = cds.findField(QString::fromLatin1(name));
        return f ? f->asString() : QString();
    };
    auto integer = [&](const char* name) {
        dataset::Field* f = cds.findField(QString::fromLatin1(name));
        return f ? f->asInteger() : 0;
    };
    QList<UpdateFileRow> rows;
    for (cds.first(); !cds.eof(); cds.next()) {
        UpdateFileRow r;
        r.AID = integer("AID");
        r.SoftID = text("SoftID");
        r.FileName = text("FileName");
        r.FileVer = integer("FileVer");
        r.Savepath = text("Savepath");
        r.UpdatePath = text("updatePath");
        r.FileType = integer("FileType");
        dataset::Field* client = cds.findField(QStringLiteral("IsClient"));
        r.IsClient = client && client->asBoolean();
        r.Digest = text("Digest").trimmed();
        rows.append(r);
    }
    return rows;
}

bool TDM_Update::IsAlreadyDownloaded(const UpdateFileRow& row) {
    LocalUpdateLog log(LocalDatabasePath());
    return log.IsAlreadyDownloaded(row);
}

void TDM_Update::AddDownloadLog(const UpdateFileRow& row) {
    try {
        LocalUpdateLog log(LocalDatabasePath());
        if (log.IsAlreadyDownloaded(row)) return;  // a later run does not log the same file twice
        log.AddDownloadLog(row);
    } catch (const Error&) {
        // A row that cannot be posted is dropped without a message; the next run downloads again.
    }
}

// Steps c and d of the download phase for one file: download (with two resumed retries), then
// compare the size with the server's and the digest with the list's. The attempt counter belongs
// to the whole run.
bool TDM_Update::DownloadVerified(const UpdateFileRow& row, const QString& path, int& attempts) {
    // A file the log already holds skips the first download, but its size and digest are still
    // tested below. ForceReinstall fetches it in any case.
    bool download = !(IsAlreadyDownloaded(row) && !ForceReinstall);
    for (;;) {
        if (download) {
            ++attempts;
            try {
                // The first try truncates the file and starts from zero. The two retries continue
                // with the bytes that arrived, and an error of the last retry leaves this method.
                DownloadFile(path);
            } catch (const std::exception&) {
                Host().Sleep(30);
                try {
                    DownloadFileResume(path);
                } catch (const std::exception&) {
                    Host().Sleep(30);
                    DownloadFileResume(path);
                }
            }
        }
        // Every further pass must download, even if the first one relied on the log. This also
        // makes attempts grow on each pass, so the loop comes to an end.
        download = true;
        const std::int64_t serverSize = GetServerFileSize(row.FileName);
        // After the third download of the run a differing size no longer causes a repeat, and the
        // digest alone decides. If the first file used up all three, a later file gets a single
        // download.
        if (serverSize != FileSizeBySearch(path) && attempts < 3) continue;
        if (DigestMatches(path, row.Digest)) return true;
        // A file that fails its check is never kept: it is fetched again while attempts last.
        QFile::remove(path);
        WriteDayLog(refusedText(row.FileName));
        if (attempts < 3) continue;
        throw Error(refusedText(row.FileName));
    }
}

void TDM_Update::DownloadUpdate() {
    int local = 0;
    {
        // The 30 seconds hold only inside this block; ApplyUpdate runs with the previous time-out
        // again.
        TimeoutScope timeout(channel_.get(), 30000);
        local = GetLocalVersion();
        LocalUpdateLog log(LocalDatabasePath());
        // Uses the ServerVersion that CheckNewVersion stored. ApplyUpdate reads this log entry
        // back as CurUpdateVer to see whether the installed version is the wanted one.
        log.SetCurUpdateVer(ServerVersion);
        const QList<UpdateFileRow> list = DownloadList();
        int attempts = 0;  // once for the whole run
        for (const UpdateFileRow& row : list) {
            // A forced reinstall adds the files of the installed version, but only those of this
            // software. With local 120, a row of version 120 is then fetched, a row of 119 is
            // still skipped, and 121 is fetched either way.
            const bool reinstall = ForceReinstall && row.FileVer == local &&
                                   row.SoftID.compare(QLatin1String(kSoftId), Qt::CaseInsensitive) == 0;
            if (row.FileVer <= local && !reinstall) continue;
            // The name comes from the server's list, so it is checked before it becomes part of a
            // path.
            CheckUpdateFileName(row.FileName, row.UpdatePath);
            const QString path = UpdateDir + QLatin1Char('/') + row.FileName;
            DownloadVerified(row, path, attempts);
            if (IsUpdaterProgramName(row.FileName)) {
                // The updater itself goes straight into the program folder (checked above).
                if (row.FileType == 5) DecompressFileInPlace(path);
                // Done during the download because ApplyUpdate may start the updater. The row is
                // not entered in the download log, so ApplyUpdate does not handle it a second
                // time.
                CopyFileReplacing(path, AppPath() + row.FileName);
                // StartUpdater has to execute this file, so the execute bits are added to the
                // permissions it already has.
                QFile::setPermissions(AppPath() + row.FileName,
                                      QFile::permissions(AppPath() + row.FileName) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
                Host().Sleep(200);
            } else {
                AddDownloadLog(row);
            }
        }
        // Reached only if no file threw, so an interrupted download does not set the mark.
        log.SetIsAllDown(true);
    }
    ApplyUpdate();
}

// Works from the log instead of the server's list: it gathers what is downloaded but not yet
// applied, checks it all, replaces file by file, and records the new version only at the end. An
// error puts the replaced files back through the journal.
void TDM_Update::ApplyUpdate() {
    LocalUpdateLog log(LocalDatabasePath());
    UpdateSoftInfo info = log.SoftInfo();
    if (ForceReinstall) {
        // Clearing the installed mark and the update rows of that version makes IsApplied let its
        // files through again; otherwise a forced run would find nothing pending.
        log.SetInstalled(ServerVersion, false);
        log.DeleteUpdateLogOfVersion(info.CurUpdateVer);
    } else if (info.IsAllUpdate && info.softVer == info.CurUpdateVer) {
        return;
    }

    // The rows are copied because the next loop changes their type and digest.
    QList<UpdateFileRow> pending;
    for (const UpdateFileRow& row : log.DownloadLog())
        if (!log.IsApplied(row.FileName, row.FileVer)) pending.append(row);

    // Every file is checked before the first one is replaced; compressed files are expanded now
    // (the row then names the expanded file and its digest).
    for (UpdateFileRow& row : pending) {
        if (!row.IsClient) continue;
        CheckUpdateFileName(row.FileName, row.UpdatePath);
        const QString source = UpdateDir + QLatin1Char('/') + row.FileName;
        if (!DigestMatches(source, row.Digest)) throw Error(refusedText(row.FileName));
        if (row.FileType == 5) {
            DecompressFileInPlace(source);
            row.FileType = 0;
            row.Digest = FileDigest(source);
            // The log must follow the expanded file. If the run stops after this, the next one
            // would otherwise compare the old digest with the new content and try to expand it
            // again.
            log.SetDownloadFileType(row.rowId, 0, row.Digest);
            Host().Sleep(150);
        }
    }

    ReplaceJournal journal;
    bool restart = false;
    try {
        for (UpdateFileRow& row : pending) {
            WriteDayLog(u"替换文件"_s + row.FileName + u"-"_s + QString::number(row.FileVer));
            const int r = ReplaceFile(row, journal);
            // The return skips SetInstalled, so the version stays open and a later run goes on
            // with the rows that have no update entry yet.
            if (r == 1) return;  // stopped: the updater finishes what is left
            if (r == 2) restart = true;
        }
    } catch (const std::exception& e) {
        // The files come first, then the log: a row left behind would make IsApplied pass over a
        // file that has just been put back.
        const bool restored = journal.Rollback();
        // The log rows of this run go with the files.
        for (const UpdateFileRow& row : pending) {
            // Caught for each row, so that one failed deletion neither stops the others nor hides
            // the error that caused the rollback.
            try {
                log.DeleteUpdateLog(row.FileName, row.FileVer);
            } catch (const std::exception&) {
            }
        }
        const QString text = (restored ? u"软件升级失败，原有文件已恢复："_s : u"软件升级失败："_s) + QString::fromUtf8(e.what());
        WriteDayLog(text);
        throw Error(text);
    }

    log.SetInstalled(ServerVersion, true);
    os::IniFile ini(AppPath() + QStringLiteral("Update.ini"));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("CurVer"), QString::number(ServerVersion));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("UpdateTime"), core::Today().toString(QStringLiteral("yyyy-MM-dd")));
    ShowBox(nullptr, u"提示"_s, u"软件升级成功！"_s, BoxIcon::Information, BoxButtons::Ok);
    if (restart && ShowBox(nullptr, u"提示"_s, u"系统需要重新启动，点确认重启！"_s, BoxIcon::Question, BoxButtons::OkCancel) == IDOK) {
        // The files in use are replaced by the updater once the client has ended.
        Host().StartUpdater(AppPath());
        Host().Terminate();
    }
}

bool TDM_Update::IsRunningOrLocked(const QString& path) const {
    // The running client counts as in use without a lock test. Only the file name is compared, so
    // the same name in another destination folder counts too.
    if (QFileInfo(path).fileName() == ExeFile) return true;
    return IsFileLocked(path);
}

void TDM_Update::ReplaceAtReboot(const QString& source, const QString& destination, const QString& digest) {
    AppendPendingRename(AppPath(), {source, destination, digest});
}

// Returns 0 when the row is dealt with, 1 when the run has to stop here, and 2 when the file is in
// use and was queued for the updater. A row not meant for the client returns 0 and leaves no log
// entry.
int TDM_Update::ReplaceFile(UpdateFileRow& row, ReplaceJournal& journal) {
    int result = 0;
    if (!row.IsClient) return result;
    const QString name = row.FileName;
    const QString sourceFolder = UpdateDir;
    const QString destFolder = UpdateDestinationFolder(AppPath(), row.UpdatePath);
    // Relies on LocalVersion from GetLocalVersion: coming from version 120, the old files go to
    // bak/V120, with the same subfolders as in the program folder.
    const QString backupRoot = AppPath() + QStringLiteral("bak/V") + QString::number(LocalVersion);
    const QString backupFolder = UpdateDestinationFolder(backupRoot, row.UpdatePath);
    QDir().mkpath(destFolder);
    QDir().mkpath(backupRoot);
    const QString source = sourceFolder + QLatin1Char('/') + name;
    const QString dest = destFolder + QLatin1Char('/') + name;

    // Either answer ends this run with 1. After OK the two configured programs are told to stop,
    // and the file itself too if it is an .exe, since it cannot be replaced while in use.
    if (row.FileType == 0 && IsRunningOrLocked(dest)) {
        const QString text = u"需要升级替换的程序"_s + destFolder + QLatin1Char('/') + name + u"正在运行,升级程序将尝试停止该程序。"_s +
                             u"\r\n"_s + u"如有数据未保持，请手动关闭该程序然后点继续升级!"_s;
        if (Host().ShowInfoDialog(text) != IDOK) return 1;
        if (!ExeFile.isEmpty()) Host().KillProgram(ExeFile);
        if (!ExeFile2.isEmpty()) Host().KillProgram(ExeFile2);
        if (name.toUpper().endsWith(QLatin1String(".EXE"))) Host().KillProgram(name);
        return 1;
    }
    Host().Sleep(200);
    int oks = 0;
    // The file was free above but may have been opened since, so it is tested again after the
    // pause. Two confirmations lead to another test; the third queues the file and leaves the loop
    // with result 2.
    while (row.FileType == 0 && IsRunningOrLocked(dest)) {
        const QString text = u"需要升级替换的程序"_s + destFolder + QLatin1Char('/') + name + u"正在运行,"_s + u"\r\n"_s +
                             u"升级程序无法中止该程序,请手动关闭该程序然后点继续完成文件升级替换!"_s;
        if (Host().ShowInfoDialog(text) != IDOK) return 1;
        if (++oks >= 3) {
            ReplaceAtReboot(source, dest, row.Digest);
            result = 2;
            break;
        }
    }
    const bool exists = QFileInfo::exists(source);
    // A queued file must not be replaced here as well; the updater does that once the client has
    // ended.
    if (row.FileType == 0 && exists && result != 2) journal.Replace(source, dest, backupFolder);
    if (row.FileType == 1 && exists) {
        journal.Replace(source, dest, backupFolder);
        // Type 1 is started from its destination, so it has to be in place first.
        Host().StartProgram(dest);
    }
    if (row.FileType == 2) {
        if (IsRunningOrLocked(dest) && exists) {
            ReplaceAtReboot(source, dest, row.Digest);
            result = 2;
        } else if (exists) {
            journal.Replace(source, dest, backupFolder);
            Host().RegisterOleDll(dest);
        }
    }
    LocalUpdateLog log(LocalDatabasePath());
    try {
        // The row is written after the replacement, so a journal error thrown above leaves no
        // entry that calls the file applied.
        log.AddUpdateLog(row, backupRoot);
    } catch (const Error&) {
        // A log row that cannot be posted is dropped without a message.
    }
    return result;
}

// ---- transfers ----

void TDM_Update::UploadFile(const QString& path) { core::UploadFile(Chunks(), path, Display()); }

void TDM_Update::UploadFileResume(const QString& path) { core::UploadFileResume(Chunks(), path, Display()); }

void TDM_Update::DownloadFile(const QString& path) { core::DownloadFile(Chunks(), path, Display()); }

void TDM_Update::DownloadFileResume(const QString& path) { core::DownloadFileResume(Chunks(), path, Display()); }

std::int64_t TDM_Update::GetServerFileSize(const QString& name) { return Chunks().GetFileSize(os::toGbk(name)); }

bool TDM_Update::BeforeDownFile(const QString& name, int parts) {
    if (!FileTransfer) throw Error(u"没有连接文件传输服务"_s);
    return FileTransfer->BeforeDownFile(os::toGbk(name), parts);
}

// ---- attachments ----

void TDM_Update::UploadBillAttachment(QWidget* window, const QString& caption, const QString& billId) {
    if (billId.trimmed().isEmpty()) {
        WarnMsgTo(window, u"请先输入相关内容并保存数据再上传！"_s);
        Abort();
    }
    // A fresh proxy on TDM's message and channel.
    if (message_) SetConnection(message_, channel_);
    const QString picked = Host().PickFile(window, AttachmentFilter());
    if (picked.isEmpty()) return;
    const QString suffix = QFileInfo(picked).suffix();
    // suffix() is the part after the last dot: "plan.v2.pdf" gives ".pdf". With caption "HT" and
    // bill 1001 the server's file becomes "HT1001.pdf", and a file without a suffix gets none.
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString stagedName = caption + billId + ext;
    checkBareName(stagedName);
    const QString staged = tempPath() + stagedName;
    QDir().mkpath(tempPath());
    if (!ShellCopyFile(window, picked, staged) || !QFileInfo::exists(staged)) throw Error(u"无法复制文件"_s + picked);
    UploadFile(staged);
    if (!execSql) throw Error(u"没有连接服务器"_s);
    // Comes after the upload, so an upload that throws leaves no row. OpenBillAttachment finds the
    // row by caption plus billId and takes the suffix from sType, which includes the dot.
    execSql(u"insert into translog(ComID,ProjID,machid,billID,billNO,FileName,sType,UserID,opertime) values("_s + QuotedStr(comId()) +
            QLatin1Char(',') + QuotedStr(projId()) + u",newid(),"_s + QuotedStr(caption + billId) + QLatin1Char(',') + QuotedStr(billId) +
            QLatin1Char(',') + QuotedStr(QFileInfo(picked).fileName()) + QLatin1Char(',') + QuotedStr(ext) + QLatin1Char(',') +
            QuotedStr(userId()) + u",getdate())"_s);
}

void TDM_Update::OpenBillAttachment(QWidget* window, const QString& caption, const QString& billId) {
    if (billId.trimmed().isEmpty()) {
        WarnMsgTo(window, u"原始文件不存在！"_s);
        Abort();
    }
    if (message_) SetConnection(message_, channel_);
    if (!sqlLookup || !execSql) throw Error(u"没有连接服务器"_s);
    const QString key = caption + billId;
    // Several uploads for one bill leave several rows; the newest one decides the suffix and with
    // it the file name asked from the server.
    QString ext = sqlLookup(u"select sType from translog where billid="_s + QuotedStr(key) +
                            u" and opertime=(select max(opertime) from translog where billid="_s + QuotedStr(key) + QLatin1Char(')'))
                      .toString()
                      .trimmed();
    if (ext.isEmpty()) ext = QStringLiteral(".doc");
    checkBareName(key + ext);
    const QString local = tempPath() + key + ext;
    QDir().mkpath(tempPath());
    // A copy already in the temp folder is continued from its present length instead of being
    // fetched anew.
    DownloadFileResume(local);
    Host().OpenDocument(local, tempPath());
    execSql(u"insert into Readlog(comid,projid,machid,billID,billNO,UserID,opertime) values("_s + QuotedStr(comId()) + QLatin1Char(',') +
            QuotedStr(projId()) + u",newid(),"_s + QuotedStr(key) + QLatin1Char(',') + QuotedStr(billId) + QLatin1Char(',') +
            QuotedStr(userId()) + u",getdate())"_s);
}

}  // namespace veltrane::core
