/*
 * Keeps the installed version number in a small local SQLite file, compares it with the number the
 * server reports, and starts the updater when the server is ahead. CheckNewVersion drives the
 * sequence: it asks the serverVersion callback, reads the local number, which creates the database
 * first if there is none, and may end in RunUpdate, which passes control to the runner callback.
 * Failures to open, create or query the database surface as Error.
 */
#include "veltrane/core/dm_update.h"

#include "veltrane/core/errors.h"
#include "veltrane/core/msgbox.h"
#include "veltrane/core/publicfun.h"
#include "veltrane/os/ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <sqlite3.h>

#include <memory>

namespace veltrane::core {

bool UpdateStarted = false;

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Closes the handle on every way out of a scope, including a throw; sqlite3_open_v2 can leave a
// handle behind even when it fails, and this releases that one too.
struct Db {
    sqlite3* h = nullptr;
    ~Db() {
        if (h) sqlite3_close(h);
    }
};

void open(Db& db, int flags) {
    const QByteArray path = QFile::encodeName(TDM_Update::LocalDatabasePath());
    if (sqlite3_open_v2(path.constData(), &db.h, flags, nullptr) != SQLITE_OK)
        throw Error(S("无法打开本地升级数据库") + TDM_Update::LocalDatabasePath());
    // Wait up to 5 seconds for a lock held elsewhere instead of failing at once with a busy error.
    sqlite3_busy_timeout(db.h, 5000);
}

// The seed row carries version 0 and is inserted only into an empty table, so GetLocalVersion has
// a row to read.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS CurSoftInfo (softVer INTEGER, CurUpdateVer INTEGER, IsAllDown BIT, IsAllUpdate BIT);"
    "CREATE TABLE IF NOT EXISTS DownLoadFileLog (AID INTEGER, SoftID VARCHAR(50), FileName VARCHAR(255), FileVer INTEGER,"
    " Savepath VARCHAR(255), UpdatePath VARCHAR(255), FileType INTEGER, IsClient BIT, IsDownLoad BIT);"
    "CREATE TABLE IF NOT EXISTS UpdateFileLog (AID INTEGER, SoftID VARCHAR(50), FileName VARCHAR(255), FileVer INTEGER,"
    " IsClient BIT, BakPath VARCHAR(255), IsUpdate BIT);"
    "INSERT INTO CurSoftInfo (softVer, CurUpdateVer, IsAllDown, IsAllUpdate)"
    " SELECT 0, 0, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM CurSoftInfo);";

}  // namespace

// Despite its extension, the file is a SQLite database.
QString TDM_Update::LocalDatabasePath() { return AppPath() + QStringLiteral("UpdateFile.mdb"); }

void TDM_Update::EnsureLocalDatabase() {
    if (QFileInfo::exists(LocalDatabasePath())) return;
    Db db;
    open(db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    char* err = nullptr;
    if (sqlite3_exec(db.h, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : "");
        // The text was copied into message first, because this frees the buffer.
        sqlite3_free(err);
        throw Error(S("无法建立本地升级数据库: ") + message);
    }
}

TDM_Update::TDM_Update(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM_Update"));
    ForceReinstall = false;
    UpdateDir = AppPath() + QStringLiteral("update");
    QDir().mkpath(UpdateDir);
    ExeFile = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    os::IniFile ini(AppPath() + QStringLiteral("Update.ini"));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("ExeFile"), ExeFile);
    ExeFile2 = ini.readString(QStringLiteral("Update"), QStringLiteral("ExeFile2"), ExeFile);
}

int TDM_Update::GetLocalVersion() {
    EnsureLocalDatabase();
    Db db;
    open(db, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.h, "select softVer from CurSoftInfo", -1, &st, nullptr) != SQLITE_OK)
        throw Error(S("本地升级数据库缺少表CurSoftInfo"));
    // Declared after db, so the statement is finalized before the connection closes; sqlite3_close
    // refuses to close while statements are open.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guard(st, sqlite3_finalize);
    LocalVersion = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    return LocalVersion;
}

// Returns false only when both versions are equal. With server version 30, local 15 is 15 behind
// and updates without asking, while local 16 is 14 behind and asks; a refusal still returns true.
bool TDM_Update::CheckNewVersion() {
    QString message;
    if (!serverVersion) throw Error(S("无法取得服务器上的版本"));
    ServerVersion = serverVersion(message);
    const int local = GetLocalVersion();
    if (local >= ServerVersion) return local > ServerVersion;
    QWidget* login = loginWindow ? loginWindow() : nullptr;
    if (ServerVersion - local >= 15) {
        if (login) login->hide();
        RunUpdate();
        return true;
    }
    const int answer = ShowBox(login, S("询问"),
                               S("升级服务器上发现了更新版本，") + message +
                                   S("\r\n\r\n为保证软件使用正常,建议现在开始升级.您确定开始升级本软件吗？"),
                               BoxIcon::Question, BoxButtons::YesNo);
    if (answer == IDYES) {
        if (login) login->hide();
        RunUpdate();
    }
    return true;
}

void TDM_Update::RunUpdate() {
    // Set before the runner is called, so code reached from it already sees the flag.
    UpdateStarted = true;
    if (runner) runner(*this);
}

}  // namespace veltrane::core
