#pragma once
// The fifteen operations of the archive library in C++ form. The C exports of varnock.h convert
// their arguments and call these; tests and in-process callers may call them directly with a
// WindowHost of their choice (headless, scripted, or the Qt progress window).

#include "veltrane/archive/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane::archive {

// How an export shows its progress window.
enum class WindowKind {
    Hidden,   // never shown
    Normal,   // shown while the operation runs
    Compact,  // compact view, shown modally; the prepared operation starts a second after showing
};

// The operation a compact view runs from its timer.
struct CompactJob {
    bool pack = false;        // pack mode (mode 1) or unpack mode
    bool packFolder = false;  // pack a folder (ZipFiles) or a list (ZipList)
    QString archive;          // archive to pack into
    QString folder;           // folder to pack
    QString unpackArchive;    // archive to unpack
    QString destination;
    QStringList fileList;  // file specifications, or members to unpack
    bool recurse = false;
    bool overwriteWithoutAsking = false;
};
// What the compact view's timer does; nullopt when no job was prepared.
std::optional<int> runCompactJob(ArchiveEngine& engine, const std::optional<CompactJob>& job);

// Supplies the progress window of one export call.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Creates the window of the kind (with its engine), runs `op` through it and frees it again.
    // For Compact the op is the window's timer; Hidden and Normal run it at once.
    virtual int run(WindowKind kind, const QString& caption, const std::function<int(ArchiveEngine&)>& op) = 0;
};

// No window at all: the engine answers through `ui` (HeadlessUi when none).
class HeadlessHost : public WindowHost {
public:
    explicit HeadlessHost(ArchiveUi* ui = nullptr) : ui_(ui) {}
    int run(WindowKind kind, const QString& caption, const std::function<int(ArchiveEngine&)>& op) override;

private:
    ArchiveUi* ui_;
};

// Library-wide state and the fifteen operations. Texts arrive as QString (paths with "/" or
// "\"), headers as raw bytes, lists as QStringList; "none" is std::nullopt.
class VarnockLibrary {
public:
    explicit VarnockLibrary(WindowHost& host) : host_(host) {}

    int hysExtZipFilesShow(const QString& archive, const QString& destination, bool askBeforeOverwrite);
    int hysZipDIR(const QString& archive, const QString& folder);
    int hysZipFilesShow(const QString& archive, const QStringList& specs);
    int hysZipFile(const QString& archive, const QString& folder, bool show, bool recurse);
    int hysZipFileList(const QString& archive, const QStringList& specs, bool show, bool overwriteWithoutAsking);
    int hysUnzipFile(const QString& archive, const QString& destination, const std::optional<QStringList>& members, bool recurse,
                     bool askBeforeOverwrite);
    int zipTBFile(const QByteArray& header, const QString& folder, const QString& archive);
    int unzipTBFile(const QString& archive, const QString& destination, const QByteArray& header);
    int unziphygcFile(const QString& archive, const QString& destination, const QString& caption, int headerLength, bool show,
                      const std::optional<QStringList>& members, bool recurse, bool useStoredFolders);
    int UnzipHygcFile_2014(const QString& archive, const QString& destination, const QStringList& members,
                           std::function<void(double)> progress, int saveLog, bool recurse, bool useStoredFolders);
    int ziphygcFilelist(const QByteArray& header, const QString& archive, const QString& caption, const QStringList& specs, bool show,
                        bool overwriteWithoutAsking);
    int ziphygcFile(const QByteArray& header, const QString& archive, const QString& folder, const QString& caption,
                    const QStringList& names, bool show, bool recurse);
    int ZipHyGcFile_2014(const QString& archive, const QString& folder, const QStringList& files, std::function<void(double)> progress,
                         int saveLog, bool recurse);
    int Xr_UnzipHygcFile(const QString& archive, const QString& destination, int headerLength, std::function<void(double)> progress,
                         const std::optional<QStringList>& members, bool recurse, bool useStoredFolders);
    int ZipHyGcFile_Old(const QByteArray& header, const QString& folder, const QString& archive, const QStringList& names,
                        std::function<void(double)> progress);

    // Helpers of the operations.
    // The folder above the last "/temp/" of the folder (found without regard to case), with a
    // trailing "/"; the folder itself when it holds no "/temp/".
    static QString TrimTempFolder(const QString& folder);
    static void WriteSaveLog(const QString& text);
    static bool PrefixHeader(const QByteArray& header, const QString& archive, const QString& workArchive);
    static int StripHeader(qint64 length, const QString& archive, const QString& workFile);
    static int StripTenderHeader(qint64 length, const QString& archive, const QString& workFile);
    bool CheckArchivedFiles(const QStringList& list, const QString& baseFolder, const QString& archive);
    bool CheckListedFiles(const QStringList& list, const QString& archive);
    // The folder of the running program, with a trailing "/".
    static QString programFolder();

    // Library-wide log state (kept between calls).
    static bool saveLog;
    static QString logFile;

private:
    bool checkFiles(const QStringList& list, const QString& archive, bool log);
    WindowHost& host_;
};

}  // namespace veltrane::archive
