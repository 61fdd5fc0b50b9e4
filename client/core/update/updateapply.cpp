/*
 * Installs downloaded update files into a program folder and restores the old files if a step
 * fails. ApplyPendingUpdate collects work from two places, the local update log and the
 * pending-renames text file, and checks the digest of each file before it changes any. It then
 * replaces them one by one through a ReplaceJournal, inside a transaction of the log. An exception
 * there sends control to the journal's rollback. Only a complete run deletes the pending list and
 * writes the new version to Update.ini.
 */
#include "veltrane/core/update/updateapply.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/os/ini.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

// Feeds the open file to the hash as a device, so a large update need not fit in memory. An empty
// result means that the file could not be opened or read; a real digest is 64 hex characters.
QString FileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// A missing expected digest counts as a mismatch, so a row or rename without one is refused.
// Letter case and surrounding blanks do not matter: " AB12 " and "ab12" are equal.
bool DigestMatches(const QString& path, const QString& expected) {
    const QString want = expected.trimmed();
    if (want.isEmpty()) return false;
    const QString have = FileDigest(path);
    return !have.isEmpty() && have.compare(want, Qt::CaseInsensitive) == 0;
}

// Throws unless the name is a single path component and the update path is relative. Refusing the
// colon rules out drive letters such as "C:" in both arguments.
void CheckUpdateFileName(const QString& fileName, const QString& updatePath) {
    bool ok = !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..") && fileName.size() <= 255;
    for (QChar c : fileName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20) ok = false;
    if (!ok) throw Error(u"升级文件名不正确："_s + fileName);
    QString rel = updatePath.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char(':'))) ok = false;
    // Only a whole component is compared, so "forms\..\x" is refused while "a..b" passes.
    for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) ok = false;
    if (!ok) throw Error(u"升级文件的路径不正确："_s + updatePath);
}

// Joins with exactly one slash: "C:/App/" with "forms\" gives "C:/App/forms", and an empty update
// path gives "C:/App". The result has no trailing slash, so callers add one before a file name.
QString UpdateDestinationFolder(const QString& programFolder, const QString& updatePath) {
    QString rel = updatePath.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.endsWith(QLatin1Char('/'))) rel.chop(1);
    QString folder = programFolder;
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return rel.isEmpty() ? folder : folder + QLatin1Char('/') + rel;
}

bool IsUpdaterProgramName(const QString& fileName) {
    return fileName.compare(QLatin1String("Trevask.exe"), Qt::CaseInsensitive) == 0 ||
           fileName.compare(QLatin1String("Trevask"), Qt::CaseInsensitive) == 0;
}

// QSaveFile writes to a temporary file and renames it on commit, so the destination keeps its old
// content until the whole copy has succeeded. ReplaceJournal relies on this when a copy throws.
void CopyFileReplacing(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw Error(u"无法读取升级文件"_s + source);
    QSaveFile out(destination);
    // Without the fallback, a folder that cannot take a temporary file makes open fail instead of
    // having the destination overwritten in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) throw Error(u"无法替换文件"_s + destination + u": "_s + out.errorString());
    QByteArray buf;
    for (;;) {
        buf = in.read(1 << 20);
        if (buf.isEmpty()) break;
        if (out.write(buf) != buf.size()) {
            out.cancelWriting();
            throw Error(u"无法替换文件"_s + destination + u": "_s + out.errorString());
        }
    }
    // An empty read means either the end of the file or an error. Without this check a read error
    // would commit a shortened copy.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw Error(u"无法读取升级文件"_s + source);
    }
    // A replaced file keeps its permissions (an installed program stays executable); a new one takes
    // the source's.
    const QFileDevice::Permissions perms = QFileInfo::exists(destination) ? QFile::permissions(destination) : in.permissions();
    // Owner read and write are added so that a read-only source does not leave a read-only copy.
    // They are set before the commit, so the file appears under its final name with the right
    // permissions.
    if (!out.setPermissions(perms | QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit())
        throw Error(u"无法替换文件"_s + destination + u": "_s + out.errorString());
}

// ---- ReplaceJournal ----

void ReplaceJournal::Replace(const QString& source, const QString& destination, const QString& backupFolder) {
    // An empty backup marks a destination that did not exist before; Rollback deletes such a file
    // instead of restoring it.
    Entry e{destination, {}};
    if (QFileInfo::exists(destination)) {
        QDir().mkpath(backupFolder);
        e.backup = joinPath(backupFolder, QFileInfo(destination).fileName());
        CopyFileReplacing(destination, e.backup);
    }
    CopyFileReplacing(source, destination);
    // Recorded only after the copy succeeded. If the copy throws, the destination is still the old
    // file and there is nothing to undo for it.
    entries_.append(e);
}

// Works from the last replacement back to the first and goes on after a failure, so one locked
// file does not keep the others from being restored. The list is cleared either way, so a second
// call does nothing and returns true.
bool ReplaceJournal::Rollback() {
    bool ok = true;
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
        const Entry& e = entries_[i];
        try {
            // The removal stands before "&& ok" so that it still runs after an earlier failure.
            if (e.backup.isEmpty()) ok = QFile::remove(e.destination) && ok;
            else CopyFileReplacing(e.backup, e.destination);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    entries_.clear();
    return ok;
}

// ---- pending renames ----

QString PendingRenamesPath(const QString& programFolder) { return joinPath(programFolder, QStringLiteral("update/PendingRenames.txt")); }

// Adds one UTF-8 line of source, destination and digest, separated by tabs. Nothing is escaped, so
// the values must not contain a tab or a line break.
void AppendPendingRename(const QString& programFolder, const PendingRename& r) {
    const QString path = PendingRenamesPath(programFolder);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) throw Error(u"无法记录待替换的文件: "_s + path);
    const QByteArray line = (r.source + QLatin1Char('\t') + r.destination + QLatin1Char('\t') + r.digest).toUtf8() + '\n';
    if (f.write(line) != line.size()) throw Error(u"无法记录待替换的文件: "_s + path);
}

// A missing file means that nothing is pending. Blank lines, including the one after the last line
// break, and lines without a source are skipped. A line without a third field gets an empty
// digest, which later stops the update at the digest check.
QList<PendingRename> ReadPendingRenames(const QString& programFolder) {
    QList<PendingRename> list;
    QFile f(PendingRenamesPath(programFolder));
    if (!f.open(QIODevice::ReadOnly)) return list;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (parts.size() < 2 || parts[0].isEmpty()) continue;
        list.append({parts[0], parts[1], parts.size() > 2 ? parts[2] : QString()});
    }
    return list;
}

// ---- the updater ----

UpdaterResult ApplyPendingUpdate(const QString& programFolder) {
    UpdaterResult result;
    const QString folder = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    const QString updateDir = folder + QStringLiteral("update");
    LocalUpdateLog log(folder + QStringLiteral("UpdateFile.mdb"));
    const UpdateSoftInfo info = log.SoftInfo();

    struct Work {
        UpdateFileRow row;
        QString source, destination;
    };
    QList<Work> work;
    for (const UpdateFileRow& row : log.DownloadLog()) {
        // CheckUpdateFileName throws outside the try block below, so a bad name reaches the caller
        // as an exception, before any file has been replaced.
        if (!row.IsClient || log.IsApplied(row.FileName, row.FileVer)) continue;
        CheckUpdateFileName(row.FileName, row.UpdatePath);
        work.append({row, updateDir + QLatin1Char('/') + row.FileName,
                     UpdateDestinationFolder(folder, row.UpdatePath) + QLatin1Char('/') + row.FileName});
    }
    const QList<PendingRename> renames = ReadPendingRenames(folder);

    // Every file is checked before the first one is replaced.
    for (const Work& w : work) {
        if (!DigestMatches(w.source, w.row.Digest)) {
            result.message = u"升级文件"_s + w.row.FileName + u"校验不符，升级已中止，原有文件未作改动。"_s;
            WriteDayLog(result.message);
            return result;
        }
    }
    for (const PendingRename& r : renames) {
        if (!DigestMatches(r.source, r.digest)) {
            result.message = u"升级文件"_s + QFileInfo(r.source).fileName() + u"校验不符，升级已中止，原有文件未作改动。"_s;
            WriteDayLog(result.message);
            return result;
        }
    }

    // Backups are grouped by the version being replaced: softVer 12 gives "bak/V12".
    const QString backup = folder + QStringLiteral("bak/V") + QString::number(info.softVer);
    ReplaceJournal journal;
    try {
        log.InTransaction([&] {
            for (Work& w : work) {
                // A compressed file is expanded from a copy, so the checked download stays as it is.
                QString from = w.source;
                // The digest was checked against the packed download, so unpacking has to come
                // after the check.
                if (w.row.FileType == 5) {
                    from = w.source + QStringLiteral(".unpacked");
                    CopyFileReplacing(w.source, from);
                    DecompressFileInPlace(from);
                }
                QDir().mkpath(QFileInfo(w.destination).path());
                WriteDayLog(u"替换文件"_s + w.row.FileName + u"-"_s + QString::number(w.row.FileVer));
                // The backup folder repeats the row's update path, so rows with equal file names
                // in different folders get separate backups.
                journal.Replace(from, w.destination, UpdateDestinationFolder(backup, w.row.UpdatePath));
                if (from != w.source) QFile::remove(from);
                log.AddUpdateLog(w.row, backup);
                ++result.applied;
            }
            for (const PendingRename& r : renames) {
                WriteDayLog(u"替换文件"_s + r.destination);
                QDir().mkpath(QFileInfo(r.destination).path());
                journal.Replace(r.source, r.destination, backup);
                ++result.applied;
            }
            // Comes last in the transaction, so the installed version moves on only when each file
            // has been replaced.
            log.SetInstalled(info.CurUpdateVer, true);
        });
    } catch (const std::exception& e) {
        journal.Rollback();
        result.message = u"升级失败，原有文件已恢复："_s + QString::fromUtf8(e.what());
        WriteDayLog(result.message);
        return result;
    }
    // Reached only after success; a failed run keeps the list for the next attempt.
    QFile::remove(PendingRenamesPath(folder));
    os::IniFile ini(folder + QStringLiteral("Update.ini"));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("CurVer"), QString::number(info.CurUpdateVer));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("UpdateTime"), core::Today().toString(QStringLiteral("yyyy-MM-dd")));
    result.ok = true;
    result.version = info.CurUpdateVer;
    result.message = u"软件升级成功！"_s;
    WriteDayLog(result.message + u" V"_s + QString::number(info.CurUpdateVer));
    return result;
}

}  // namespace veltrane::core
