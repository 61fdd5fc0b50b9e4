/*
 * Keeps the progress of the software update in a local SQLite database: one state row, a log of
 * downloaded files and a log of applied ones. The constructor opens or creates the file and brings
 * its tables up to date, and the other methods rely on the handle it leaves in db_. Their queries
 * and updates go through a Stmt, which prepares and binds the SQL, is stepped, and releases the
 * statement at the end of its scope. A failing prepare or step reaches the caller as an Error with
 * SQLite's message.
 */
#include "veltrane/core/update/updatelog.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/os/sqlite_library.h"

#include <QFile>

#include <sqlite3.h>

#include <initializer_list>
#include <variant>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// Runs on each open: existing tables stay as they are, and the state row is inserted only while
// CurSoftInfo is empty. A new log therefore starts with both versions 0 and both flags set.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS CurSoftInfo (softVer INTEGER, CurUpdateVer INTEGER, IsAllDown BIT, IsAllUpdate BIT);"
    "CREATE TABLE IF NOT EXISTS DownLoadFileLog (AID INTEGER, SoftID VARCHAR(50), FileName VARCHAR(255), FileVer INTEGER,"
    " Savepath VARCHAR(255), UpdatePath VARCHAR(255), FileType INTEGER, IsClient BIT, IsDownLoad BIT,"
    " Digest VARCHAR(64));"
    "CREATE TABLE IF NOT EXISTS UpdateFileLog (AID INTEGER, SoftID VARCHAR(50), FileName VARCHAR(255), FileVer INTEGER,"
    " IsClient BIT, BakPath VARCHAR(255), IsUpdate BIT);"
    "INSERT INTO CurSoftInfo (softVer, CurUpdateVer, IsAllDown, IsAllUpdate)"
    " SELECT 0, 0, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM CurSoftInfo);";

using Arg = std::variant<qint64, QString>;

// One prepared statement for the span of a scope. Building it executes nothing; the SQL runs at
// the first step(), so even an UPDATE needs that call. It must not outlive the connection, and
// copying is deleted because two owners would finalize the same handle twice.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql, std::initializer_list<Arg> args) : db_(db) {
        // On failure SQLite leaves st_ null, so nothing is left to release although the destructor
        // does not run after a throw from the constructor.
        if (VELTRANE_SQLITE(sqlite3_prepare_v2)(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw Error(u"本地升级数据库出错: "_s + QString::fromUtf8(VELTRANE_SQLITE(sqlite3_errmsg)(db)));
        int i = 1;
        for (const Arg& a : args) {
            if (const qint64* n = std::get_if<qint64>(&a)) {
                VELTRANE_SQLITE(sqlite3_bind_int64)(st_, i, *n);
            } else {
                const QByteArray t = std::get<QString>(a).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is gone
                // at the end of this block. An empty or null QString is bound as empty text, not
                // as NULL.
                VELTRANE_SQLITE(sqlite3_bind_text)(st_, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            ++i;
        }
    }
    ~Stmt() { VELTRANE_SQLITE(sqlite3_finalize)(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool step() {
        const int rc = VELTRANE_SQLITE(sqlite3_step)(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw Error(u"本地升级数据库出错: "_s + QString::fromUtf8(VELTRANE_SQLITE(sqlite3_errmsg)(db_)));
    }
    qint64 integer(int c) const { return VELTRANE_SQLITE(sqlite3_column_int64)(st_, c); }
    QString text(int c) const {
        // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8
        // form. NULL gives a null QString.
        const auto* p = reinterpret_cast<const char*>(VELTRANE_SQLITE(sqlite3_column_text)(st_, c));
        return p ? QString::fromUtf8(p, VELTRANE_SQLITE(sqlite3_column_bytes)(st_, c)) : QString();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

qint64 flag(bool on) { return on ? 1 : 0; }

}  // namespace

LocalUpdateLog::LocalUpdateLog(const QString& path) : path_(path) {
    const QByteArray name = QFile::encodeName(path);
    if (VELTRANE_SQLITE(sqlite3_open_v2)(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle, which has to be closed; closing null does
        // nothing.
        VELTRANE_SQLITE(sqlite3_close)(db_);
        db_ = nullptr;
        throw Error(u"无法打开本地升级数据库"_s + path);
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    VELTRANE_SQLITE(sqlite3_busy_timeout)(db_, 5000);
    exec(kSchema);
    // A log written before the digest column existed gets it.
    bool hasDigest = false;
    {
        // Column 1 of table_info is the column name. The inner block finalizes this read before
        // ALTER TABLE changes the same table.
        Stmt st(db_, "PRAGMA table_info(DownLoadFileLog)", {});
        while (st.step())
            if (st.text(1).compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) hasDigest = true;
    }
    if (!hasDigest) exec("ALTER TABLE DownLoadFileLog ADD COLUMN Digest VARCHAR(64)");
}

LocalUpdateLog::~LocalUpdateLog() {
    if (db_) VELTRANE_SQLITE(sqlite3_close)(db_);
}

void LocalUpdateLog::exec(const char* sql) {
    char* err = nullptr;
    if (VELTRANE_SQLITE(sqlite3_exec)(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : "");
        VELTRANE_SQLITE(sqlite3_free)(err);
        throw Error(u"本地升级数据库出错: "_s + message);
    }
}

UpdateSoftInfo LocalUpdateLog::SoftInfo() {
    Stmt st(db_, "SELECT softVer, CurUpdateVer, IsAllDown, IsAllUpdate FROM CurSoftInfo ORDER BY rowid LIMIT 1", {});
    UpdateSoftInfo info;
    if (st.step()) {
        info.softVer = int(st.integer(0));
        info.CurUpdateVer = int(st.integer(1));
        info.IsAllDown = st.integer(2) != 0;
        info.IsAllUpdate = st.integer(3) != 0;
    }
    return info;
}

void LocalUpdateLog::SetCurUpdateVer(int version) {
    // The subquery picks the lowest rowid, the same row SoftInfo reads, so extra rows would have
    // no effect.
    Stmt st(db_, "UPDATE CurSoftInfo SET CurUpdateVer = ?1 WHERE rowid = (SELECT min(rowid) FROM CurSoftInfo)", {qint64(version)});
    st.step();
}

void LocalUpdateLog::SetIsAllDown(bool on) {
    Stmt st(db_, "UPDATE CurSoftInfo SET IsAllDown = ?1 WHERE rowid = (SELECT min(rowid) FROM CurSoftInfo)", {flag(on)});
    st.step();
}

void LocalUpdateLog::SetInstalled(int softVer, bool allUpdate) {
    Stmt st(db_, "UPDATE CurSoftInfo SET softVer = ?1, IsAllUpdate = ?2 WHERE rowid = (SELECT min(rowid) FROM CurSoftInfo)",
            {qint64(softVer), flag(allUpdate)});
    st.step();
}

// A row counts as downloaded only if all nine values agree, so a new digest for the same file and
// version no longer matches. The ifnull calls let a stored NULL match an empty string, as in rows
// older than the Digest column.
bool LocalUpdateLog::IsAlreadyDownloaded(const UpdateFileRow& r) {
    Stmt st(
        db_,
        "SELECT 1 FROM DownLoadFileLog WHERE AID = ?1 AND SoftID = ?2 COLLATE NOCASE AND FileName = ?3 COLLATE NOCASE AND FileVer = ?4"
        " AND ifnull(Savepath, '') = ?5 AND ifnull(UpdatePath, '') = ?6 AND FileType = ?7 AND IsClient = ?8"
        " AND ifnull(Digest, '') = ?9 AND IsDownLoad <> 0",
        {qint64(r.AID), r.SoftID, r.FileName, qint64(r.FileVer), r.Savepath, r.UpdatePath, qint64(r.FileType), flag(r.IsClient), r.Digest});
    return st.step();
}

void LocalUpdateLog::AddDownloadLog(const UpdateFileRow& r) {
    Stmt st(
        db_,
        "INSERT INTO DownLoadFileLog (AID, SoftID, FileName, FileVer, Savepath, UpdatePath, FileType, IsClient,"
        " IsDownLoad, Digest) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9)",
        {qint64(r.AID), r.SoftID, r.FileName, qint64(r.FileVer), r.Savepath, r.UpdatePath, qint64(r.FileType), flag(r.IsClient), r.Digest});
    st.step();
}

QList<UpdateFileRow> LocalUpdateLog::DownloadLog() {
    Stmt st(db_,
            "SELECT rowid, AID, SoftID, FileName, FileVer, Savepath, UpdatePath, FileType, IsClient, IsDownLoad,"
            " Digest FROM DownLoadFileLog ORDER BY rowid",
            {});
    QList<UpdateFileRow> rows;
    while (st.step()) {
        UpdateFileRow r;
        // Kept so that SetDownloadFileType can address exactly this row; the table declares no key
        // of its own.
        r.rowId = st.integer(0);
        r.AID = int(st.integer(1));
        r.SoftID = st.text(2);
        r.FileName = st.text(3);
        r.FileVer = int(st.integer(4));
        r.Savepath = st.text(5);
        r.UpdatePath = st.text(6);
        r.FileType = int(st.integer(7));
        r.IsClient = st.integer(8) != 0;
        r.IsDownLoad = st.integer(9) != 0;
        r.Digest = st.text(10);
        rows.append(r);
    }
    return rows;
}

void LocalUpdateLog::SetDownloadFileType(qint64 rowId, int fileType, const QString& digest) {
    Stmt st(db_, "UPDATE DownLoadFileLog SET FileType = ?1, Digest = ?3 WHERE rowid = ?2", {qint64(fileType), rowId, digest});
    st.step();
}

bool LocalUpdateLog::IsApplied(const QString& fileName, int fileVer) {
    Stmt st(db_, "SELECT 1 FROM UpdateFileLog WHERE FileName = ?1 COLLATE NOCASE AND FileVer = ?2", {fileName, qint64(fileVer)});
    return st.step();
}

void LocalUpdateLog::AddUpdateLog(const UpdateFileRow& r, const QString& bakPath) {
    // A file already logged at this version keeps its first row, and with it the first backup
    // path; a second call changes nothing.
    if (IsApplied(r.FileName, r.FileVer)) return;
    Stmt st(db_,
            "INSERT INTO UpdateFileLog (AID, SoftID, FileName, FileVer, IsClient, BakPath, IsUpdate)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)",
            {qint64(r.AID), r.SoftID, r.FileName, qint64(r.FileVer), flag(r.IsClient), bakPath});
    st.step();
}

void LocalUpdateLog::DeleteUpdateLog(const QString& fileName, int fileVer) {
    Stmt st(db_, "DELETE FROM UpdateFileLog WHERE FileName = ?1 COLLATE NOCASE AND FileVer = ?2", {fileName, qint64(fileVer)});
    st.step();
}

void LocalUpdateLog::DeleteUpdateLogOfVersion(int fileVer) {
    Stmt st(db_, "DELETE FROM UpdateFileLog WHERE FileVer = ?1", {qint64(fileVer)});
    st.step();
}

}  // namespace veltrane::core
