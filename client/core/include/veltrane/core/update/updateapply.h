#pragma once
// Putting downloaded update files in place, shared by the client's apply phase (TDM_Update) and the
// updater program (Trevask):
//
//   FileDigest / DigestMatches   SHA-256 of a file against the digest the server listed
//   CheckUpdateFileName          a listed file name is a bare name and its UpdatePath stays inside
//                                the program folder (both come from the server)
//   ReplaceJournal               replaces installed files one by one, keeping a copy of each
//                                replaced file in the backup folder, and puts them all back when a
//                                later step fails, so that a failed update leaves the installation
//                                as it was
//   pending renames              files in use that are replaced when the updater next runs (in
//                                place of the system's renames at restart): "update/PendingRenames.txt"
//   ApplyPendingUpdate           the updater's work once the client has ended

#include "veltrane/core/update/updatelog.h"

#include <QList>
#include <QString>

#include <functional>

namespace veltrane::core {

// SHA-256 of the file as lower-case hexadecimal; empty when it cannot be read.
QString FileDigest(const QString& path);
// True only when the expected digest is not empty and equals the file's (letter case ignored).
bool DigestMatches(const QString& path, const QString& expected);

// Raises Error when the file name is not a bare file name or the update path leads outside the
// program folder (absolute, a drive, ".." parts).
void CheckUpdateFileName(const QString& fileName, const QString& updatePath);
// The destination folder of a row: the program folder + UpdatePath (either separator), without a
// trailing separator.
QString UpdateDestinationFolder(const QString& programFolder, const QString& updatePath);

// The names the updater program goes by ("Trevask.exe" as the server lists it, "Trevask" here).
bool IsUpdaterProgramName(const QString& fileName);

// Copies source over destination through a work file in the destination's folder that is renamed
// into place, so the destination is never half written; a replaced file keeps its permissions (an
// installed program stays executable), a new one takes the source's.
// Raises Error when it cannot.
void CopyFileReplacing(const QString& source, const QString& destination);

class ReplaceJournal {
public:
    // Copies the installed destination (when there is one) into the backup folder, then the source
    // over the destination. Raises Error; a failed step leaves that destination as it was.
    void Replace(const QString& source, const QString& destination, const QString& backupFolder);
    // Puts back every file replaced so far, last first (restores the backup, or removes a file that
    // did not exist before). Never raises; returns false when a file could not be put back.
    bool Rollback();
    int count() const { return int(entries_.size()); }

private:
    struct Entry {
        QString destination;
        QString backup;  // empty: there was no file before
    };
    QList<Entry> entries_;
};

// ---- pending renames ----
struct PendingRename {
    QString source;
    QString destination;
    QString digest;
};
// The file of a program folder.
QString PendingRenamesPath(const QString& programFolder);
void AppendPendingRename(const QString& programFolder, const PendingRename& rename);
QList<PendingRename> ReadPendingRenames(const QString& programFolder);

// ---- the updater ----
struct UpdaterResult {
    bool ok = false;
    int applied = 0;  // files put in place
    int version = 0;  // the installed version afterwards
    QString message;  // what went wrong, or the success text
};
// Applies, in one go, every downloaded client file the log does not list as applied and every
// pending rename: each is checked against its digest first, and nothing is replaced unless all of
// them pass; a failure while replacing puts back what was replaced. On success the log records the
// files, the installed version becomes the version of the last update run, "Update.ini" gets CurVer
// and UpdateTime, and the pending renames are done. Every step writes a day-log line.
UpdaterResult ApplyPendingUpdate(const QString& programFolder);

}  // namespace veltrane::core
