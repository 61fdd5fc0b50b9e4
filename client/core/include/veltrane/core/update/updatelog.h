#pragma once
// The local update log "UpdateFile.mdb" in the program folder: an SQLite file (in place of the Access
// file of the Windows client) with the three tables of the software update:
//
//   CurSoftInfo      one row: softVer (installed version), CurUpdateVer (server version of the last
//                    update run), IsAllDown, IsAllUpdate
//   DownLoadFileLog  one row per downloaded file version (AID, SoftID, FileName, FileVer, Savepath,
//                    UpdatePath, FileType, IsClient, IsDownLoad) and the file's SHA-256 digest as
//                    the server listed it (Digest, added here: the apply phase and the updater check
//                    the file against it before anything is replaced)
//   UpdateFileLog    one row per applied file version (AID, SoftID, FileName, FileVer, IsClient,
//                    BakPath, IsUpdate); (FileName, FileVer) names a row
//
// SQLite matches column names without regard to letter case, as the client expects ("Savepath" and
// "SavePath" are one column). A missing file is created with installed version 0; a file of an older
// layout gets the Digest column. The client (TDM_Update) and the updater program share this class.

#include <QList>
#include <QString>

#include <memory>

struct sqlite3;

namespace veltrane::core {

struct UpdateSoftInfo {
    int softVer = 0;
    int CurUpdateVer = 0;
    bool IsAllDown = false;
    bool IsAllUpdate = false;
};

// A row of the download list and of DownLoadFileLog.
struct UpdateFileRow {
    qint64 rowId = 0;  // DownLoadFileLog's own row number (0 for a download-list row)
    int AID = 0;
    QString SoftID;
    QString FileName;
    int FileVer = 0;
    QString Savepath;
    QString UpdatePath;
    int FileType = 0;
    bool IsClient = false;
    bool IsDownLoad = false;
    QString Digest;  // SHA-256, lower-case hexadecimal
};

class LocalUpdateLog {
public:
    // Opens the file (creating it when missing). Raises Error when it cannot be used.
    explicit LocalUpdateLog(const QString& path);
    ~LocalUpdateLog();
    LocalUpdateLog(const LocalUpdateLog&) = delete;
    LocalUpdateLog& operator=(const LocalUpdateLog&) = delete;

    const QString& path() const { return path_; }

    // The first CurSoftInfo row (a row with version 0 is added when the table is empty).
    UpdateSoftInfo SoftInfo();
    void SetCurUpdateVer(int version);
    void SetIsAllDown(bool on);
    // softVer and IsAllUpdate together.
    void SetInstalled(int softVer, bool allUpdate);

    // A DownLoadFileLog row equal to the download-list row in its eight columns and its digest,
    // with IsDownLoad set.
    bool IsAlreadyDownloaded(const UpdateFileRow& row);
    // Appends the row with IsDownLoad set.
    void AddDownloadLog(const UpdateFileRow& row);
    // Every DownLoadFileLog row, first to last.
    QList<UpdateFileRow> DownloadLog();
    // A compressed download expanded in place: its type becomes 0 and its digest the expanded file's.
    void SetDownloadFileType(qint64 rowId, int fileType, const QString& digest);

    bool IsApplied(const QString& fileName, int fileVer);
    // Appends an UpdateFileLog row unless one exists for (FileName, FileVer).
    void AddUpdateLog(const UpdateFileRow& row, const QString& bakPath);
    // Deletes the UpdateFileLog rows of a version (a reinstall applies them again).
    void DeleteUpdateLogOfVersion(int fileVer);
    void DeleteUpdateLog(const QString& fileName, int fileVer);

    // Runs the function in one transaction (rolled back when it raises).
    template <class F>
    void InTransaction(F f) {
        exec("BEGIN IMMEDIATE");
        try {
            f();
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }

    void exec(const char* sql);

private:
    QString path_;
    sqlite3* db_ = nullptr;
};

}  // namespace veltrane::core
