#pragma once
// The packing and unpacking engine of the archive library: the non-visual part of the progress
// window. It works on the calling thread over libzip and talks to the user only through an
// ArchiveUi, so it runs the same with the Qt windows, headless, or under a test's scripted answers.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane::archive {

// Answers of the overwrite prompt.
enum class OverwriteAnswer { Yes, No, Cancel };

// What the engine asks of the user and shows while it works. Every call happens on the calling thread.
class ArchiveUi {
public:
    virtual ~ArchiveUi() = default;
    // The file now being packed or unpacked.
    virtual void fileBegin(const QString& name) { (void)name; }
    // Progress of the current file and of the whole operation, 0 to 100.
    virtual void progress(double filePercent, double totalPercent) { (void)filePercent, (void)totalPercent; }
    // "文件<name>\n已经存在．是否要覆盖？"; dontAskAgain is the state of the "不再提示" box.
    virtual OverwriteAnswer confirmOverwrite(const QString& text, bool& dontAskAgain) = 0;
    // A Yes/No question ("压缩文件已经存在... 是否要覆盖它？"). True = Yes.
    virtual bool confirm(const QString& text) = 0;
    // A plain message box.
    virtual void message(const QString& text) = 0;
    // Lets pending window messages through (only called when message processing is on).
    virtual void processEvents() {}
};

// Used when no window can be shown: questions are answered No (nothing is overwritten, no
// archive is replaced), messages go to the Qt warning log and are kept for the caller.
class HeadlessUi : public ArchiveUi {
public:
    OverwriteAnswer confirmOverwrite(const QString& text, bool& dontAskAgain) override;
    bool confirm(const QString& text) override;
    void message(const QString& text) override;
    QStringList messages;
};

// Why a member (or the whole archive) was not unpacked.
enum class Refusal {
    AbsolutePath,     // "/x", "\x"
    DriveLetter,      // "C:x"
    ParentReference,  // a ".." component
    EscapingLink,     // a link whose target leaves the destination, or a path that runs through one
    DuplicateName,    // two members with the same path; neither is written
    SizeMismatch,     // the member's data does not match its stated size or checksum
    RatioExceeded,    // expands beyond the allowed ratio (zip bomb)
    EmptyName,
    ReadError,       // the member's data cannot be read
    WriteError,      // the file cannot be written
    DamagedArchive,  // the archive cannot be opened (no zip, truncated directory, ...)
    HeaderMismatch,  // the member's local header contradicts the central directory
    Cancelled,       // Cancel in the overwrite prompt
};
QString refusalText(Refusal r);

struct RefusedMember {
    QString name;  // member name as stored (decoded); empty for the whole archive
    Refusal reason;
    QString detail;
};

// Limits on what an unpacking may produce. A member, or the archive as a whole, whose
// uncompressed size exceeds ratioFloorBytes and whose ratio to its compressed size (to the
// archive's size for the whole) is above maxRatio is refused before anything is written; a member
// that produces more bytes than it states is stopped and removed. The default ratio lies above
// what one deflate stream can reach (about 1032:1), so honest archives always pass.
struct ExtractLimits {
    double maxRatio = 1100.0;
    std::uint64_t ratioFloorBytes = 16ull << 20;
};

// One member as read from the central directory.
struct MemberInfo {
    QString name;  // decoded (see decodeMemberName), separators as stored
    QString path;  // "\" replaced by "/", no leading "./"
    bool isDirectory = false;
    bool isLink = false;
    bool utf8Name = false;  // the name was read as UTF-8
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint16_t method = 0;
    std::int64_t mtime = 0;  // seconds since the epoch, local DOS time read back
};

// Reads the member directory of an archive; nullopt and `error` set when it cannot be opened.
std::optional<std::vector<MemberInfo>> listMembers(const QString& archive, QString* error = nullptr);

// Windows-style wildcard match without regard to case: "*", "?", and a pattern ending in ".*"
// also matches names without a dot ("*.*" matches every name).
bool wildcardMatch(const QString& pattern, const QString& name);

// Extensions whose files are stored, not deflated.
bool isStoredExtension(const QString& fileName);

// Checks a member path for unpacking; nullopt when it is acceptable.
std::optional<Refusal> checkMemberPath(const QString& path);

// The engine: operation state and the six operations of the progress window.
class ArchiveEngine {
public:
    explicit ArchiveEngine(ArchiveUi* ui = nullptr);
    ~ArchiveEngine();

    // Operation state.
    std::function<void(double)> progressRoutine;  // overall percent; none when empty
    bool processMessages = true;
    bool askBeforeOverwrite = false;
    bool useStoredFolders = true;
    bool listingMode = false;
    QStringList addFilter;               // when not empty, only these files (full names) are packed
    std::optional<QStringList> listing;  // collects member file names during an unpacking
    ExtractLimits limits;
    int compressionLevel = 6;

    // Operations; 0 success, 1 failure.
    int extractAll(const QString& archive, const QString& destination);
    int extractFiles(const QString& archive, const QString& destination, const std::optional<QStringList>& members, bool recurse);
    int zipFolder(const QString& archive, const QString& folder);
    int zipFileList(const QString& archive, const QStringList& specs);
    int zipFiles(const QString& archive, const QString& folder, bool recurse);
    int zipList(const QString& archive, const QStringList& specs, bool addWithoutAsking);

    // Runs an unpacking in listing mode and returns every member's file name.
    std::optional<QStringList> listFileNames(const QString& archive);

    // What the last unpacking refused, and the files it wrote.
    const std::vector<RefusedMember>& refused() const { return refused_; }
    const QStringList& written() const { return written_; }
    // Files the last packing could not add.
    const QStringList& skipped() const { return skipped_; }
    // The operation result of the last packing or unpacking (0 or 1).
    int operationResult() const { return result_; }

    ArchiveUi& ui() { return *ui_; }
    void setUi(ArchiveUi* ui);

private:
    enum class Existing { Delete, Ask, AddTo };
    struct PackSource {
        QString file;
        QString member;
        std::uint64_t size = 0;
        std::int64_t mtime = 0;
    };
    int addToArchive(const QString& archivePath, const std::vector<PackSource>& files);
    int pack(const QString& archive, const QStringList& specs, bool recurse, Existing existing);
    int extract(const QString& archive, const QString& destination, const std::optional<QStringList>& members, bool recurse);
    void report(double filePercent, double totalPercent);

    ArchiveUi* ui_;
    std::unique_ptr<HeadlessUi> headless_;
    std::vector<RefusedMember> refused_;
    QStringList written_;
    QStringList skipped_;
    int result_ = 0;
    int lastFilePercent_ = -1;
    int lastTotalPercent_ = -1;
};

// Turns a path given with "\" or "/" separators into a local path.
QString localPath(const QString& path);

}  // namespace veltrane::archive
