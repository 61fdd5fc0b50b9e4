#pragma once
// TDM_Update: the software update and the chunked file transfers of the main thread.
//
// Software update. Before every login and from the main window's "软件升级" the installed version (the
// local update log "UpdateFile.mdb", updatelog.h) is compared with the server's (GetFileVerMsgEx of
// "MorvexPro"); a newer server version is downloaded file by file into the folder "update" of the
// program folder and put in place. Changes to the Windows client's update, for safety:
//   - every downloaded file is checked against the SHA-256 digest the server's download list gives
//     (column "Digest") before anything is replaced or run; a file that does not match is fetched
//     again while the run's attempts last, then the update stops with a message and nothing is
//     replaced. The apply phase checks every pending file again before the first is replaced.
//   - a failed replacement (a copy that fails, a file that cannot be decompressed) puts back every
//     file this run replaced (their copies are kept in "bak\V" + installed version) and says so; the
//     installed files are then as they were.
//   - files in use are listed in "update/PendingRenames.txt" instead of the system's renames at
//     restart; where the Windows client asked to restart the machine it hands over to the updater
//     program (Trevask, client/core/update/updater), which waits for the client to end, applies what is
//     pending and starts the client again.
//
// Transfers (filetransfer.h) run on TDM's shared message and channel through FileTransfer and show
// the progress window; the worker threads of the update control window are in transferthreads.h.

#include "veltrane/core/update/filetransfer.h"
#include "veltrane/core/update/updatelog.h"
#include "veltrane/remoting/variant.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace veltrane::remoting {
class BinMessage;
class TROTransportChannel;
}  // namespace veltrane::remoting
namespace veltrane::services {
class IFileTransferService;
}

namespace veltrane::core {

class ReplaceJournal;

// Set by every update run; the login clears it before its version check.
extern bool UpdateStarted;

// What the update needs beyond the data module: the replacement dialog, processes and the shell.
// The defaults do the real thing; tests replace single operations.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // The dialog TFrmInfo with the text: IDOK when it closed through "继续.." (which started the
    // updater and ended the client), IDCANCEL through "中止安装".
    virtual int ShowInfoDialog(const QString& text);
    // Starts the updater program of the program folder ("Trevask2" when it exists, else "Trevask";
    // the names with ".exe" too), with no arguments, in the program folder. False when none starts.
    virtual bool StartUpdater(const QString& programFolder);
    // Asks the application to end.
    virtual void Terminate();
    // Ends the first process of the program file (never this process).
    virtual void KillProgram(const QString& exeName);
    // Starts a copied installer without waiting.
    virtual void StartProgram(const QString& path);
    // COM registration does not exist here: a library is only copied. Always true.
    virtual bool RegisterOleDll(const QString& path);
    virtual void Sleep(int ms);
    // The attachment dialogs: a file to upload (empty when cancelled), a document to show.
    virtual QString PickFile(QWidget* owner, const QString& filter);
    virtual void OpenDocument(const QString& path, const QString& workingFolder);
};

// The non-visual part of TFrmInfo ("替换文件出错").
class TFrmInfoModel {
public:
    TFrmInfoModel(UpdateHost& host, QString programFolder) : host_(host), folder_(std::move(programFolder)) {}
    QString text;  // lbl1
    // "继续..": start the updater, end the client; result IDOK.
    int Button1Click();
    // "中止安装": end the client without the updater; result IDCANCEL.
    int Button2Click();

private:
    UpdateHost& host_;
    QString folder_;
};

class TDM_Update : public QObject {
    Q_OBJECT
public:
    // The software id under which the server keeps this program's versions.
    static constexpr const char* kSoftId = "MorvexPro";

    explicit TDM_Update(QObject* parent = nullptr);
    ~TDM_Update() override;

    // Creation: when TDM exists, FileTransfer on its message and channel, the attachments' helpers on
    // TDM_Client's, and the progress window as the display of the transfers.
    // FileTransfer := a FileTransferService proxy on the message and channel.
    void SetConnection(std::shared_ptr<remoting::BinMessage> message, std::shared_ptr<remoting::TROTransportChannel> channel);
    std::shared_ptr<services::IFileTransferService> FileTransfer;

    // softVer of the first CurSoftInfo row, at least the program's build number (a folder no
    // update has run in yet holds 0); also kept in LocalVersion.
    int GetLocalVersion();
    // Compares the installed version with the server's: equal -> false; local newer -> true;
    // server ahead by 15 or more -> the update runs without asking (true); otherwise asks
    // ("询问") and runs it on Yes (true either way). Errors reach the caller.
    bool CheckNewVersion();
    // An update run: sets UpdateStarted; the runner when one is set, else the download and apply
    // phases below. Errors (a failed download, a file that fails its check) reach the caller with
    // the installed files as they were.
    void RunUpdate();
    // The download phase (then ApplyUpdate).
    void DownloadUpdate();
    // The apply phase.
    void ApplyUpdate();
    // One DownLoadFileLog row: 0 done, 1 stopped (the run ends), 2 replaced when the updater runs.
    int ReplaceFile(UpdateFileRow& row, ReplaceJournal& journal);
    bool IsAlreadyDownloaded(const UpdateFileRow& row);
    void AddDownloadLog(const UpdateFileRow& row);
    // The rows of the server's download list, in the order received.
    QList<UpdateFileRow> DownloadList();
    // True when the file name of the path is the running client's (ExeFile), else IsFileLocked.
    bool IsRunningOrLocked(const QString& path) const;
    // Records a replacement to be done by the updater.
    void ReplaceAtReboot(const QString& source, const QString& destination, const QString& digest);

    // ---- main-thread transfers on FileTransfer ----
    void UploadFile(const QString& path);
    void UploadFileResume(const QString& path);
    void DownloadFile(const QString& path);
    void DownloadFileResume(const QString& path);
    std::int64_t GetServerFileSize(const QString& name);
    bool BeforeDownFile(const QString& name, int parts);

    // ---- bill attachments of the sheet windows ----
    // Picks a file, stages it in the work folder as caption + bill id + extension, uploads it and
    // records it in translog. An empty bill id warns and aborts silently.
    void UploadBillAttachment(QWidget* window, const QString& caption, const QString& billId);
    // Downloads (resuming a copy already in the work folder) the bill's latest attachment, opens it
    // and records the reading in Readlog.
    void OpenBillAttachment(QWidget* window, const QString& caption, const QString& billId);

    // ---- hooks ----
    // The server's version and its message; by default GetFileVerMsgEx of kSoftId on FileTransfer.
    std::function<int(QString& message)> serverVersion;
    // Replaces the built-in update run (tests of the version check).
    std::function<void(TDM_Update&)> runner;
    // The login window, when one exists: hidden before an update runs, owner of the question.
    std::function<QWidget*()> loginWindow;
    // The data helpers of the attachments: a single value, a statement (TDM_Client's helpers).
    std::function<remoting::Variant(const QString& sql)> sqlLookup;
    std::function<void(const QString& sql)> execSql;
    // The session's company, project and user for the attachment logs.
    std::function<QString()> comId, projId, userId;
    // The work folder ("~temp/" of the program folder by default).
    std::function<QString()> tempPath;
    // Dialogs and processes; the progress display of the transfers.
    void SetHost(UpdateHost* host);
    UpdateHost& Host() const { return *host_; }
    void SetDisplay(TransferDisplay* display);
    TransferDisplay& Display() const { return *display_; }

    int LocalVersion = 0;
    int ServerVersion = 0;
    bool ForceReinstall = false;
    QString UpdateDir;  // program folder + "update"
    QString ExeFile;    // file name of the running program
    QString ExeFile2;
    // "Client.ini"'s attachment filter of OpenDialog.
    static QString AttachmentFilter();

    // The local update log's path: AppPath() + "UpdateFile.mdb".
    static QString LocalDatabasePath();
    // Creates the local update log with installed version 0 when the file does not exist.
    static void EnsureLocalDatabase();

private:
    ChunkService& Chunks();
    bool DownloadVerified(const UpdateFileRow& row, const QString& path, int& attempts);

    std::shared_ptr<remoting::BinMessage> message_;
    std::shared_ptr<remoting::TROTransportChannel> channel_;
    std::unique_ptr<ChunkService> chunks_;
    std::unique_ptr<UpdateHost> ownHost_;
    std::unique_ptr<TransferDisplay> ownDisplay_;
    UpdateHost* host_ = nullptr;
    TransferDisplay* display_ = nullptr;
};

// The module of the run (created at start-up after TDM); raises when it does not exist.
TDM_Update& DM_Update();
bool HasDM_Update();

// The progress window as a transfer's display, and TDM's switch of the channel's own progress.
class ProgressWindowDisplay : public TransferDisplay {
public:
    void SuppressChannelProgress(bool on) override;
    void SetTitle(const QString& title) override;
    void SetGauge(std::int64_t position, std::int64_t maximum) override;
    void Show() override;
    void Hide() override;

private:
    bool shown_ = false;
};

}  // namespace veltrane::core
