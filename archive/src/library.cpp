/*
 * Packs and unpacks zip archives, some of them with a header in front of the zip data, by handing
 * an ArchiveEngine to a callback that a host runs. To pack with a header, the engine first fills a
 * work zip, some exports check its names, and PrefixHeader then joins header and zip in the
 * target. Unpacking goes the other way: the header is stripped into a work file, which the engine
 * extracts. Results are ints with 0 for success. The log switch and log path are static, so they
 * outlive the library object that set them.
 */
#include "veltrane/archive/library.h"

#include "veltrane/os/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrane::archive {

// Belongs to the process, not to one library object, so a value set by one export call still holds
// in the next until UnzipHygcFile_2014 or ZipHyGcFile_2014 sets it again.
bool VarnockLibrary::saveLog = false;
// WriteSaveLog does nothing while this is empty. ZipHyGcFile_2014 sets it anew from its folder on
// each call.
QString VarnockLibrary::logFile;

namespace {

const QString kTempZip = QStringLiteral("temp.zip");
const QString kTbfTmp = QStringLiteral("tbftmp.zip");

// Makes a folder ready for a file name to be appended. An empty folder stays empty: adding a slash
// would turn it into the root directory.
QString withSlash(const QString& folder) {
    QString f = localPath(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f;
}

// The test for empty text comes first, so a missing destination counts as not existing. The
// unpacking exports that use this call it before they create a work file, so a bad destination
// leaves nothing behind.
bool folderExists(const QString& folder) { return !folder.isEmpty() && QFileInfo(localPath(folder)).isDir(); }

// Removes a work file when the export ends, whatever happened.
struct WorkFile {
    QString path;
    // Runs on early returns and on exceptions as well. The object has to be declared outside the
    // host call, since the work file is still read after the engine has finished with it.
    ~WorkFile() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

}  // namespace

// Picks the engine call from the job: pack with packFolder zips a folder, pack alone zips the file
// list, and anything else extracts. No job gives nullopt, so the callers here may dereference the
// result only because they always pass a job.
std::optional<int> runCompactJob(ArchiveEngine& engine, const std::optional<CompactJob>& job) {
    if (!job) return std::nullopt;
    if (job->pack) {
        if (job->packFolder) return engine.zipFiles(job->archive, job->folder, job->recurse);
        return engine.zipList(job->archive, job->fileList, job->overwriteWithoutAsking);
    }
    std::optional<QStringList> members;
    // An empty list is passed on as "no list", so the engine is never asked to extract an empty
    // selection.
    if (!job->fileList.isEmpty()) members = job->fileList;
    return engine.extractFiles(job->unpackArchive, job->destination, members, job->recurse);
}

// Ignores the window kind and the caption. Every call builds a new engine, so options set by one
// operation do not reach the next, and op must not keep a reference to the engine after it
// returns. An exception from op becomes 1.
int HeadlessHost::run(WindowKind, const QString&, const std::function<int(ArchiveEngine&)>& op) {
    ArchiveEngine engine(ui_);
    try {
        return op(engine);
    } catch (...) {
        return 1;
    }
}

QString VarnockLibrary::programFolder() {
    // On Linux this link names the running executable, so the result is the folder of the host
    // program and not that of this library or the current directory.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return withSlash(QFileInfo(exe).absolutePath());
}

// Cuts the path at its last "/temp/", in any letter case, and ends it with a slash.
// "/data/job/Temp/in" is found at index 9, cut to "/data/job" and returned as "/data/job/". The
// match needs the slash after the word, so "/data/temp" is not cut and only gains its final slash.
QString VarnockLibrary::TrimTempFolder(const QString& folder) {
    QString f = localPath(folder);
    const auto at = f.lastIndexOf(QLatin1String("/temp/"), -1, Qt::CaseInsensitive);
    if (at >= 0) f = f.left(at);
    return withSlash(f);
}

void VarnockLibrary::WriteSaveLog(const QString& text) {
    // The log is written only if its file is already there. The test is needed because opening for
    // append would create the file.
    if (!saveLog || logFile.isEmpty() || !QFileInfo::exists(logFile)) return;
    QFile f(logFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(os::toGbk(text) + "\r\n");
}

// Writes the header and then the whole work archive to the target, replacing what was there. The
// work archive is opened first, so if it cannot be read the old target is not truncated.
bool VarnockLibrary::PrefixHeader(const QByteArray& header, const QString& archive, const QString& workArchive) {
    QFile in(localPath(workArchive));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(localPath(archive));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (out.write(header) != header.size()) return false;
    QByteArray block;
    // Copies in blocks of 1 MiB, so memory use does not grow with the archive. A 2.5 MiB file
    // takes three reads that return data and a fourth that returns nothing.
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size()) return false;
    // An empty read means either end of file or a read error, so the error state decides which it
    // was. The flush brings out write errors that buffering would otherwise hide until after the
    // return.
    return in.error() == QFile::NoError && out.flush();
}

// Copies everything after the first length bytes to workFile and returns 0, or 1 on failure. A
// length of 0 copies the whole file. The source is opened and positioned before the work file is
// created.
int VarnockLibrary::StripHeader(qint64 length, const QString& archive, const QString& workFile) {
    QFile in(localPath(archive));
    if (!in.open(QIODevice::ReadOnly) || length < 0 || !in.seek(length)) return 1;
    QFile out(localPath(workFile));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size()) return 1;
    return in.error() == QFile::NoError && out.flush() ? 0 : 1;
}

// Like StripHeader, but looks at the header before copying. It returns 1 for a failed file
// operation or a negative length, 2 for a header that does not match, and 4 if no bytes follow the
// header.
int VarnockLibrary::StripTenderHeader(qint64 length, const QString& archive, const QString& workFile) {
    QFile in(localPath(archive));
    if (!in.open(QIODevice::ReadOnly) || length < 0) return 1;
    // At most 100 bytes are examined, however long the header is, and the text ends at the first
    // NUL. A NUL at index 10 thus leaves nothing at offset 16, and the header is refused.
    QByteArray head = in.read(std::min<qint64>(length, 100));
    const auto zero = head.indexOf('\0');
    if (zero >= 0) head.truncate(zero);
    const QByteArray kind = head.left(4);
    const QByteArray party = head.mid(16, 2);
    // The codes are looked up as substrings of a joined list, so the size tests matter: an empty
    // or shortened piece would be found as well. A header with "ZBWJ" at 0 and "HY" at 16 passes;
    // one shorter than 18 bytes cannot.
    const bool tender = kind.size() == 4 && QByteArray("ZBWJ,TBWJ,BDWJ").contains(kind) && party.size() == 2 &&
                        QByteArray("HY,PY,QS").contains(party);
    if (!tender) return 2;
    // The check above read no more than 100 bytes, so the position must be set to the true end of
    // the header before copying.
    if (!in.seek(length)) return 1;
    QFile out(localPath(workFile));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QByteArray block;
    qint64 written = 0;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size()) return 1;
        written += block.size();
    }
    if (!out.flush()) return 1;
    return written == 0 ? 4 : 0;
}

// Checks that every listed file has an entry in the archive, stopping at the first one missing. An
// archive whose names cannot be read fails, even for an empty list. With log set, the steps are
// also written to the save log.
bool VarnockLibrary::checkFiles(const QStringList& list, const QString& archive, bool log) {
    if (log) WriteSaveLog(QStringLiteral("  准备解压文件") + archive);
    // Stays empty if the listing fails or the host's callback ends early, so the test after the
    // run covers both.
    std::optional<QStringList> names;
    host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& engine) {
        engine.processMessages = false;
        names = engine.listFileNames(archive);
        return 0;
    });
    if (log) {
        WriteSaveLog(QStringLiteral("  解压完成"));
        WriteSaveLog(QStringLiteral("  准备分析文件"));
    }
    if (!names) return false;
    bool ok = true;
    for (const QString& listed : list) {
        QString name = localPath(listed.trimmed());
        // Keeps the part after the last slash: "/in/a.txt" becomes "a.txt". Without a slash
        // lastIndexOf gives -1, so mid starts at 0 and keeps the whole name. The comparison below
        // ignores letter case.
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
        const bool found = std::any_of(names->begin(), names->end(),
                                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        if (!found) {
            // The user interface is reached through an engine, and the one used for listing
            // belonged to the earlier run, so the message needs a run of its own.
            host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& engine) {
                engine.ui().message(QStringLiteral("临时文件%1，压缩文件失败。").arg(listed.trimmed()));
                return 0;
            });
            ok = false;
            break;
        }
    }
    if (log) WriteSaveLog(QStringLiteral("  分析文件完成"));
    return ok;
}

bool VarnockLibrary::CheckArchivedFiles(const QStringList& list, const QString&, const QString& archive) {
    return checkFiles(list, archive, true);
}

bool VarnockLibrary::CheckListedFiles(const QStringList& list, const QString& archive) { return checkFiles(list, archive, false); }

// --- exports -----------------------------------------------------------------------------------

int VarnockLibrary::hysExtZipFilesShow(const QString& archive, const QString& destination, bool ask) {
    return host_.run(WindowKind::Normal, QString(), [&](ArchiveEngine& e) {
        e.askBeforeOverwrite = ask;
        return e.extractAll(archive, destination);
    });
}

int VarnockLibrary::hysZipDIR(const QString& archive, const QString& folder) {
    return host_.run(WindowKind::Normal, QString(), [&](ArchiveEngine& e) { return e.zipFolder(archive, folder); });
}

int VarnockLibrary::hysZipFilesShow(const QString& archive, const QStringList& specs) {
    return host_.run(WindowKind::Normal, QString(), [&](ArchiveEngine& e) { return e.zipFileList(archive, specs); });
}

int VarnockLibrary::hysZipFile(const QString& archive, const QString& folder, bool show, bool recurse) {
    return host_.run(show ? WindowKind::Normal : WindowKind::Hidden, QString(),
                     [&](ArchiveEngine& e) { return e.zipFiles(archive, folder, recurse); });
}

int VarnockLibrary::hysZipFileList(const QString& archive, const QStringList& specs, bool show, bool overwrite) {
    return host_.run(show ? WindowKind::Normal : WindowKind::Hidden, QString(),
                     [&](ArchiveEngine& e) { return e.zipList(archive, specs, overwrite); });
}

int VarnockLibrary::hysUnzipFile(const QString& archive, const QString& destination, const std::optional<QStringList>& members,
                                 bool recurse, bool ask) {
    return host_.run(WindowKind::Normal, QString(), [&](ArchiveEngine& e) {
        e.useStoredFolders = false;
        e.askBeforeOverwrite = ask;
        return e.extractFiles(archive, destination, members, recurse);
    });
}

// Packs the folder's own files, without subfolders, into a work zip in that folder, then writes
// header and zip to archive. Any engine error is reported as 1.
int VarnockLibrary::zipTBFile(const QByteArray& header, const QString& folder, const QString& archive) {
    WorkFile work{withSlash(folder) + kTempZip};
    const int r = host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) { return e.zipFiles(work.path, folder, false); });
    if (r != 0) return 1;
    return PrefixHeader(header, archive, work.path) ? 0 : 1;
}

// Returns 3 if the destination is missing, then the codes of StripTenderHeader, and otherwise the
// engine's result.
int VarnockLibrary::unzipTBFile(const QString& archive, const QString& destination, const QByteArray& header) {
    if (!folderExists(destination)) return 3;
    // Only the header's size counts, not its content: 80 bytes given means 80 are skipped, and
    // none given means 64.
    const qint64 length = header.isEmpty() ? 64 : header.size();
    WorkFile work{withSlash(destination) + kTbfTmp};
    const int strip = StripTenderHeader(length, archive, work.path);
    if (strip != 0) return strip;
    return host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) {
        e.useStoredFolders = false;
        return e.extractFiles(work.path, destination, std::nullopt, false);
    });
}

int VarnockLibrary::unziphygcFile(const QString& archive, const QString& destination, const QString& caption, int headerLength, bool show,
                                  const std::optional<QStringList>& members, bool recurse, bool useStoredFolders) {
    if (!folderExists(destination)) return 2;
    WorkFile work{programFolder() + kTbfTmp};
    if (StripHeader(headerLength, archive, work.path) != 0) return 1;
    return host_.run(show ? WindowKind::Compact : WindowKind::Hidden, caption, [&](ArchiveEngine& e) {
        e.useStoredFolders = useStoredFolders;
        // The job's pack flag is not set here, so taking the extract branch of runCompactJob rests
        // on its default in CompactJob.
        CompactJob job;
        job.unpackArchive = work.path;
        job.destination = withSlash(destination);
        job.fileList = members.value_or(QStringList());
        job.recurse = recurse;
        return *runCompactJob(e, job);
    });
}

int VarnockLibrary::UnzipHygcFile_2014(const QString& archive, const QString& destination, const QStringList& members,
                                       std::function<void(double)> progress, int saveLogFlag, bool recurse, bool useStoredFolders) {
    if (!folderExists(destination)) return 2;
    saveLog = saveLogFlag != 0;
    return host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) {
        e.processMessages = false;
        // The routine is moved out of the captured parameter, so the host must run this callback
        // no more than once. The other exports that take a progress routine do the same.
        e.progressRoutine = std::move(progress);
        e.useStoredFolders = useStoredFolders;
        std::optional<QStringList> list;
        if (!members.isEmpty()) list = members;
        // The archive goes to the engine directly, with no header removed and no work file.
        return e.extractFiles(archive, withSlash(destination), list, recurse);
    });
}

int VarnockLibrary::ziphygcFilelist(const QByteArray& header, const QString& archive, const QString& caption, const QStringList& specs,
                                    bool show, bool overwrite) {
    WorkFile work{programFolder() + kTempZip};
    const int r = host_.run(show ? WindowKind::Compact : WindowKind::Hidden, caption, [&](ArchiveEngine& e) {
        CompactJob job;
        job.pack = true;
        job.archive = work.path;
        job.fileList = specs;
        job.overwriteWithoutAsking = overwrite;
        return *runCompactJob(e, job);
    });
    if (r != 0) return 1;
    return PrefixHeader(header, archive, work.path) ? 0 : 1;
}

int VarnockLibrary::ziphygcFile(const QByteArray& header, const QString& archive, const QString& folder, const QString& caption,
                                const QStringList& names, bool show, bool recurse) {
    WorkFile work{programFolder() + kTempZip};
    const int r = host_.run(show ? WindowKind::Compact : WindowKind::Hidden, caption, [&](ArchiveEngine& e) {
        // The names act as a filter while the folder is packed. That alone does not show that each
        // one was found, so CheckListedFiles compares them with the finished zip before the target
        // is written.
        e.addFilter = names;
        CompactJob job;
        job.pack = true;
        job.packFolder = true;
        job.archive = work.path;
        job.folder = folder;
        job.recurse = recurse;
        return *runCompactJob(e, job);
    });
    if (r != 0 || !CheckListedFiles(names, work.path)) return 1;
    return PrefixHeader(header, archive, work.path) ? 0 : 1;
}

int VarnockLibrary::ZipHyGcFile_2014(const QString& archive, const QString& folder, const QStringList& files,
                                     std::function<void(double)> progress, int saveLogFlag, bool recurse) {
    saveLog = saveLogFlag != 0;
    const QString base = TrimTempFolder(folder);
    // This must be set before the first WriteSaveLog call, or the lines would go to the log of an
    // earlier call or nowhere.
    logFile = base + QStringLiteral("SaveLog.Txt");
    WorkFile work{base + kTempZip};
    WriteSaveLog(QStringLiteral("  准备生成") + work.path + QStringLiteral("文件"));
    WriteSaveLog(QStringLiteral("  待压缩文件数为") + QString::number(files.size()));
    // Starts as failure and changes only once zipFiles has returned, so a callback that is not run
    // or ends in an exception still counts as failed. The host's own return value is not used.
    int result = 1;
    host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) {
        e.processMessages = false;
        WriteSaveLog(QStringLiteral("  创建临时窗体成功"));
        e.progressRoutine = std::move(progress);
        WriteSaveLog(QStringLiteral("  回调函数设置成功"));
        WriteSaveLog(QStringLiteral("  准备添加文件"));
        e.addFilter = files;
        WriteSaveLog(QStringLiteral("  添加文件完成"));
        WriteSaveLog(QStringLiteral("  准备压缩"));
        const int packed = e.zipFiles(work.path, folder, recurse);
        WriteSaveLog(QStringLiteral("  准备压缩完成"));
        return result = packed;  // a file that could not be added fails the export
    });
    if (result == 0) {
        WriteSaveLog(QStringLiteral("  准备检查完成情况"));
        if (CheckArchivedFiles(files, base, work.path)) {
            const QString target = localPath(archive);
            // QFile::copy does not overwrite an existing file, so the old target has to go first.
            // This happens only after the new zip has passed its check.
            if (QFileInfo::exists(target)) QFile::remove(target);
            result = QFile::copy(work.path, target) ? 0 : 1;
        } else {
            result = 1;
        }
        WriteSaveLog(QStringLiteral("  检查完成"));
    } else {
        WriteSaveLog(QStringLiteral("  操作出现错误，释放提示窗体"));
    }
    // Removed here so that the log line below follows the removal. The WorkFile destructor still
    // covers exits by exception; after a normal run it finds no file.
    QFile::remove(work.path);
    WriteSaveLog(QStringLiteral("  删除临时文件"));
    WriteSaveLog(QStringLiteral("  释放提示窗体"));
    return result;
}

int VarnockLibrary::Xr_UnzipHygcFile(const QString& archive, const QString& destination, int headerLength,
                                     std::function<void(double)> progress, const std::optional<QStringList>& members, bool recurse,
                                     bool useStoredFolders) {
    if (!folderExists(destination)) return 2;
    WorkFile work{programFolder() + kTbfTmp};
    // The whole body after the header is copied before the engine starts, so the progress routine
    // reports nothing during this step.
    if (StripHeader(headerLength, archive, work.path) != 0) return 1;
    return host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) {
        e.processMessages = false;
        e.progressRoutine = std::move(progress);
        e.useStoredFolders = useStoredFolders;
        return e.extractFiles(work.path, withSlash(destination), members, recurse);
    });
}

int VarnockLibrary::ZipHyGcFile_Old(const QByteArray& header, const QString& folder, const QString& archive, const QStringList& names,
                                    std::function<void(double)> progress) {
    WorkFile work{withSlash(folder) + QStringLiteral("Temp.Zip")};
    const int r = host_.run(WindowKind::Hidden, QString(), [&](ArchiveEngine& e) {
        e.processMessages = false;
        e.progressRoutine = std::move(progress);
        e.addFilter = names;
        return e.zipFiles(work.path, folder, true);
    });
    // Nothing is written to archive unless packing succeeded and every name was found in the work
    // zip, so an earlier target survives both failures.
    if (r != 0 || !CheckListedFiles(names, work.path)) return 1;
    return PrefixHeader(header, archive, work.path) ? 0 : 1;
}

}  // namespace veltrane::archive
