#pragma once
// TDM_Update, as far as the login needs it: the installed version of the local update log and the
// version check before every login. The update run itself (download, apply, hand-over to the
// updater) plugs in through `runner`.
//
// The local update log "UpdateFile.mdb" in the program folder is an SQLite file with the tables
// CurSoftInfo, DownLoadFileLog and UpdateFileLog. A program folder without it (a fresh build) gets
// one with installed version 0.

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace veltrane::core {

// Set by every update run; the login clears it before its version check.
extern bool UpdateStarted;

class TDM_Update : public QObject {
    Q_OBJECT
public:
    // The software id under which the server keeps this program's versions.
    static constexpr const char* kSoftId = "MorvexPro";

    explicit TDM_Update(QObject* parent = nullptr);

    // softVer of the first CurSoftInfo row (also kept in LocalVersion).
    int GetLocalVersion();
    // Compares the installed version with the server's: equal -> false; local newer -> true;
    // server ahead by 15 or more -> the update runs without asking (true); otherwise asks
    // ("询问") and runs it on Yes (true either way). Errors reach the caller.
    bool CheckNewVersion();
    // Starts an update run: sets UpdateStarted and hands over to the runner.
    void RunUpdate();

    // The server's version and its message (FileTransferService.GetFileVerMsgEx of kSoftId).
    std::function<int(QString& message)> serverVersion;
    // The update run (software update); nothing more happens without one.
    std::function<void(TDM_Update&)> runner;
    // The login window, when one exists: hidden before an update runs, owner of the question.
    std::function<QWidget*()> loginWindow;

    int LocalVersion = 0;
    int ServerVersion = 0;
    bool ForceReinstall = false;
    QString UpdateDir;  // program folder + "update"
    QString ExeFile;    // file name of the running program
    QString ExeFile2;

    // The local update log's path: AppPath() + "UpdateFile.mdb".
    static QString LocalDatabasePath();
    // Creates the local update log with installed version 0 when the file does not exist.
    static void EnsureLocalDatabase();
};

}  // namespace veltrane::core
