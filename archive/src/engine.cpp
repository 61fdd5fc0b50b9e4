/*
 * Unpacks zip archives into a folder and packs files into zip archives, reporting progress and
 * asking its questions through the ArchiveUi. An unpacking opens the archive twice over, once in
 * libzip and once through its own directory reader, then selects and checks the members before it
 * writes. Folders, links and questions are handled in order on the calling thread; stored and
 * deflated files are then inflated by pool workers into work files, which the calling thread
 * renames into place in archive order. A packing expands its specifications into a file list and
 * either writes a new archive with writeZipArchive or adds to an existing one through libzip. The
 * refused, written and skipped lists are changed on the calling thread, so they have no lock.
 */
#include "veltrane/archive/engine.h"

#include "veltrane/archive/zipdir.h"
#include "veltrane/os/workers.h"
#include "zipwriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <zip.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veltrane::archive {

// ---------------------------------------------------------------------------------------------
// Small helpers

QString localPath(const QString& path) {
    // Nothing but the separators changes: "a\b/../c" becomes "a/b/../c", with the ".." kept for
    // the caller to judge.
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

namespace {

// QString gives UTF-8 here, so files on disk get UTF-8 names whatever encoding the archive used
// for them.
std::string fsName(const QString& path) { return localPath(path).toStdString(); }

QString fromFs(const fs::path& p) { return QString::fromStdString(p.string()); }

// Both ranges are half-open. Only the last "*" has to be remembered: on a mismatch it takes one
// more character and the rest of the pattern is tried again. With "*.txt" and "a.b.txt" the star
// first holds nothing, then "a", fails at "b" against "t", and ends up holding "a.b".
bool globMatch(const QChar* p, const QChar* pe, const QChar* s, const QChar* se) {
    // Iterative '*' backtracking, case-insensitive.
    const QChar* starP = nullptr;
    const QChar* starS = nullptr;
    while (s != se) {
        if (p != pe && (*p == QLatin1Char('?') || p->toCaseFolded() == s->toCaseFolded())) {
            ++p, ++s;
        } else if (p != pe && *p == QLatin1Char('*')) {
            // The star starts out matching nothing: the pattern moves past it while the name stays
            // where it is.
            starP = p++;
            starS = s;
        } else if (starP) {
            // Back to just after the star, with the star one character longer than at the last
            // attempt.
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p != pe && *p == QLatin1Char('*')) ++p;
    // The name is used up, so the pattern matches only if nothing but stars was left of it; an
    // empty name thus matches "" and "*".
    return p == pe;
}

bool globMatch(const QString& pattern, const QString& name) {
    return globMatch(pattern.constData(), pattern.constData() + pattern.size(), name.constData(), name.constData() + name.size());
}

QString fileNamePart(const QString& path) {
    // Trailing separators go first, so the folder member "a/b/" yields "b" and not an empty name.
    // A path made of slashes alone yields an empty text.
    QString p = localPath(path);
    while (p.endsWith(QLatin1Char('/'))) p.chop(1);
    const auto slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString folderPart(const QString& path) {
    // "a/b/" gives "a". Both "b" and "/b" give an empty text, so a caller that must tell the root
    // from the current folder has to look at the path again, as expandSpecs does.
    QString p = localPath(path);
    while (p.endsWith(QLatin1Char('/'))) p.chop(1);
    const auto slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash);
}

QString cleanMemberPath(const QString& name) {
    // Separators are turned first so that a leading ".\" is removed as well. A "." or ".." further
    // inside stays; checkMemberPath looks for the "..".
    QString p = localPath(name);
    while (p.startsWith(QLatin1String("./"))) p.remove(0, 2);
    return p;
}

// Tells a symbolic link by the Unix mode in the upper 16 bits of the external attributes. Those
// bits mean a mode only when the entry says it was made on Unix, hence the system check; when the
// attributes cannot be read the member counts as no link.
bool isLinkAttribute(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
    // For example attributes 0xA1FF0000 give mode 0xA1FF, whose type bits are 0xA000, a symbolic
    // link.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Discards rather than closes, so changes that were not committed are dropped when the pointer
// goes. Code that has closed the archive itself must release the pointer first, because a
// successful zip_close frees the handle.
struct ZipCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// An archive opened for reading: libzip for the data, our own reading of the central directory
// for the names and for checking each member's local header.
struct ReadArchive {
    // One index is used for both this handle and dir.entries; openForReading hands the object out
    // only after sameMembers has confirmed that the two lists agree.
    ZipPtr za;
    CentralDirectory dir;
    std::uint64_t fileSize = 0;
    // A descriptor of our own besides libzip's, so that worker threads can read member data
    // without touching the zip_t. -1 while none is open.
    int fd = -1;

    ~ReadArchive() {
        if (fd >= 0) ::close(fd);
    }
    // The returned function copies the descriptor number, not the object, so it must not be used
    // after this ReadArchive is gone. pread moves no shared file position, which lets several
    // threads use one reader at the same time.
    ReadAt reader() const {
        return [fd = fd](std::uint64_t offset, void* buffer, std::size_t length) {
            auto* out = static_cast<char*>(buffer);
            while (length > 0) {
                const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
                if (n < 0 && errno == EINTR) continue;
                // 0 is the end of the file before `length` bytes were there; a partial read counts
                // as failed.
                if (n <= 0) return false;
                out += n;
                offset += static_cast<std::uint64_t>(n);
                length -= static_cast<std::size_t>(n);
            }
            return true;
        };
    }
    // `index` must lie below dir.entries.size(). Name and path come from our directory, sizes,
    // method and time from libzip; a value that libzip does not mark valid stays 0.
    MemberInfo info(zip_uint64_t index) const {
        MemberInfo m;
        m.name = decodeMemberName(dir.entries[index], &m.utf8Name);
        m.path = cleanMemberPath(m.name);
        // The trailing slash is the sole mark of a folder. The path has its separators turned
        // already, so a name stored as "dir\" counts too.
        m.isDirectory = m.path.endsWith(QLatin1Char('/'));
        m.isLink = !m.isDirectory && isLinkAttribute(za.get(), index);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), index, 0, &st) == 0) {
            if (st.valid & ZIP_STAT_SIZE) m.size = st.size;
            if (st.valid & ZIP_STAT_COMP_SIZE) m.compressedSize = st.comp_size;
            if (st.valid & ZIP_STAT_COMP_METHOD) m.method = st.comp_method;
            if (st.valid & ZIP_STAT_MTIME) m.mtime = st.mtime;
        }
        return m;
    }
};

QString zipErrorText(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    // The text belongs to `ze` and has to be copied before zip_error_fini releases it.
    QString text = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return text;
}

// libzip's directory and ours must describe the same members.
bool sameMembers(const ReadArchive& a) {
    // Compared position by position, not as sets, because later code takes the name from one list
    // and the data from the other under the same index. A difference in order is therefore as bad
    // as a missing member.
    const zip_int64_t n = zip_get_num_entries(a.za.get(), 0);
    if (n < 0 || static_cast<std::uint64_t>(n) != a.dir.entries.size()) return false;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const CentralEntry& e = a.dir.entries[static_cast<std::size_t>(i)];
        if (zip_stat_index(a.za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.size != e.size ||
            st.comp_size != e.compressedSize || st.crc != e.crc)
            return false;
    }
    return true;
}

// Opens an archive for reading. libzip's strict consistency check also rejects harmless
// differences between the central and the local headers (Info-ZIP's zip -fz writes another
// "version needed" for folders) and duplicate names; such an archive is opened without it. Every
// member's local header is checked on its own before the member is unpacked (in any archive: it is
// one small read), so what the strict check would have caught in a member is still refused.
std::unique_ptr<ReadArchive> openForReading(const QString& archive, QString* error) {
    auto a = std::make_unique<ReadArchive>();
    const std::string path = fsName(archive);
    int code = 0;
    a->za.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    // These two codes alone lead to a second try; a file that is no zip, or cannot be opened,
    // fails at once. If the second try fails too, the error text is still that of the first.
    if (!a->za && (code == ZIP_ER_INCONS || code == ZIP_ER_EXISTS)) {
        int second = 0;
        a->za.reset(zip_open(path.c_str(), ZIP_RDONLY, &second));
    }
    if (!a->za) {
        if (error) *error = zipErrorText(code);
        return nullptr;
    }
    a->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (a->fd < 0 || ::fstat(a->fd, &st) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    a->fileSize = static_cast<std::uint64_t>(st.st_size);
    QString dirError;
    std::optional<CentralDirectory> dir = readCentralDirectory(a->fileSize, a->reader(), &dirError);
    if (!dir) {
        if (error) *error = dirError;
        return nullptr;
    }
    a->dir = std::move(*dir);
    if (!sameMembers(*a)) {
        if (error) *error = QStringLiteral("the central directory cannot be read consistently");
        return nullptr;
    }
    return a;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool isWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole components, which a plain text prefix would not: "/a/bc" is not inside
    // "/a/b". Neither path is resolved here, so a ".." or a link left in `inner` would not be
    // noticed.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

bool allZero(const char* data, size_t n) {
    if (n == 0) return true;
    // Compares the block with itself shifted by one byte: when the first byte is 0 and each byte
    // equals the next, the whole block is 0. For 0,0,5 the pairs 0=0 and 0=5 are compared, and the
    // second fails.
    return data[0] == 0 && std::memcmp(data, data + 1, n - 1) == 0;
}

}  // namespace

bool wildcardMatch(const QString& pattern, const QString& name) {
    if (globMatch(pattern, name)) return true;
    // "x.*" also matches "x": a name without a dot has an empty extension.
    if (pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.'))) return globMatch(pattern.left(pattern.size() - 2), name);
    return false;
}

bool isStoredExtension(const QString& fileName) {
    // The last extension decides, so "x.tar.gz" is looked up as ".GZ". The entries are in capitals
    // to fit the toUpper below; an entry in small letters would not be found.
    static const QStringList stored = {QStringLiteral(".ACE"), QStringLiteral(".ARC"), QStringLiteral(".ARJ"), QStringLiteral(".BH"),
                                       QStringLiteral(".BZ2"), QStringLiteral(".CAB"), QStringLiteral(".ENC"), QStringLiteral(".GZ"),
                                       QStringLiteral(".HA"),  QStringLiteral(".JAR"), QStringLiteral(".LHA"), QStringLiteral(".LZH"),
                                       QStringLiteral(".MIM"), QStringLiteral(".PAK"), QStringLiteral(".PK3"), QStringLiteral(".PK_"),
                                       QStringLiteral(".RAR"), QStringLiteral(".TAR"), QStringLiteral(".TGZ"), QStringLiteral(".UUE"),
                                       QStringLiteral(".UU"),  QStringLiteral(".WAR"), QStringLiteral(".XXE"), QStringLiteral(".Z"),
                                       QStringLiteral(".ZIP"), QStringLiteral(".ZOO"), QStringLiteral(".ZTV")};
    const QString name = fileNamePart(fileName);
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    return stored.contains(name.mid(dot).toUpper());
}

std::optional<Refusal> checkMemberPath(const QString& path) {
    // Judges the text alone; links already on disk are dealt with in extract. Turning the
    // separators first lets the tests below catch "..\x" and "\x" in the same way as "../x" and
    // "/x".
    const QString p = localPath(path);
    if (p.isEmpty() || p == QLatin1String("/")) return Refusal::EmptyName;
    if (p.startsWith(QLatin1Char('/'))) return Refusal::AbsolutePath;
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) return Refusal::DriveLetter;
    if (p.contains(QLatin1Char(':'))) return Refusal::DriveLetter;  // "x/C:y" or stream names
    for (const QString& part : p.split(QLatin1Char('/'))) {
        // A whole component must be "..", so names such as "a..b" or "..." pass.
        if (part == QLatin1String("..")) return Refusal::ParentReference;
    }
    // System calls end a path at the first NUL, so such a name would reach the disk as a
    // different, shorter one.
    if (p.contains(QChar(0))) return Refusal::EmptyName;
    return std::nullopt;
}

QString refusalText(Refusal r) {
    switch (r) {
        case Refusal::AbsolutePath:
            return QStringLiteral("absolute path refused");
        case Refusal::DriveLetter:
            return QStringLiteral("drive letter refused");
        case Refusal::ParentReference:
            return QStringLiteral("\"..\" in the path refused");
        case Refusal::EscapingLink:
            return QStringLiteral("link leaving the destination refused");
        case Refusal::DuplicateName:
            return QStringLiteral("duplicate member name refused");
        case Refusal::SizeMismatch:
            return QStringLiteral("member data does not match its stated size or checksum");
        case Refusal::RatioExceeded:
            return QStringLiteral("expansion ratio above the limit (zip bomb)");
        case Refusal::EmptyName:
            return QStringLiteral("empty member name");
        case Refusal::ReadError:
            return QStringLiteral("member cannot be read");
        case Refusal::WriteError:
            return QStringLiteral("file cannot be written");
        case Refusal::DamagedArchive:
            return QStringLiteral("damaged archive");
        case Refusal::HeaderMismatch:
            return QStringLiteral("local header does not match the central directory");
        case Refusal::Cancelled:
            return QStringLiteral("cancelled");
    }
    // Reached by a value without a case above; a new Refusal needs its text there, or its log line
    // shows no reason.
    return {};
}

namespace {

// Leaves the reason of a refusal where a caller without a window sees it: one line on the log,
// which is standard error unless the host program routes Qt's messages into its own log.
void logRefusal(const QString& archive, const RefusedMember& r) {
    QString reason = refusalText(r.reason);
    // extract fills an empty detail with the reason's own text, so the comparison keeps the same
    // words from appearing twice in one line.
    if (!r.detail.isEmpty() && r.detail != reason) reason += QStringLiteral(": ") + r.detail;
    // An empty name stands for the whole archive. The texts are passed to one arg() call, which
    // replaces the places in one pass; a "%2" inside a file name is then left as it is.
    if (r.name.isEmpty()) qWarning().noquote() << QStringLiteral("Varnock: archive \"%1\" refused: %2").arg(localPath(archive), reason);
    else
        qWarning().noquote()
            << QStringLiteral("Varnock: archive \"%1\", member \"%2\" refused: %3").arg(localPath(archive), r.name, reason);
}

}  // namespace

std::optional<std::vector<MemberInfo>> listMembers(const QString& archive, QString* error) {
    // Lists the members as they are, including those that an unpacking would refuse, since neither
    // path nor local header is checked here. `error` is left alone on success.
    const auto a = openForReading(archive, error);
    if (!a) return std::nullopt;
    std::vector<MemberInfo> out;
    for (std::size_t i = 0; i < a->dir.entries.size(); ++i) out.push_back(a->info(i));
    return out;
}

// ---------------------------------------------------------------------------------------------
// HeadlessUi

OverwriteAnswer HeadlessUi::confirmOverwrite(const QString& text, bool& dontAskAgain) {
    // With the box left clear, each existing file gets its own question and so its own log line. A
    // No skips the file without counting as a refusal, so the unpacking can still return 0.
    dontAskAgain = false;
    qWarning().noquote() << "Varnock (no window):" << text << "-> No";
    return OverwriteAnswer::No;
}

bool HeadlessUi::confirm(const QString& text) {
    qWarning().noquote() << "Varnock (no window):" << text << "-> No";
    return false;
}

void HeadlessUi::message(const QString& text) {
    qWarning().noquote() << "Varnock:" << text;
    // Collected across operations; the engine does not empty the list.
    messages << text;
}

// ---------------------------------------------------------------------------------------------
// ArchiveEngine

ArchiveEngine::ArchiveEngine(ArchiveUi* ui) : ui_(ui) {
    // A given ui is borrowed and has to outlive its use by the engine. The engine's own HeadlessUi
    // steps in when there is none, so ui_ can be used without a null test.
    if (!ui_) {
        headless_ = std::make_unique<HeadlessUi>();
        ui_ = headless_.get();
    }
}

ArchiveEngine::~ArchiveEngine() = default;

void ArchiveEngine::setUi(ArchiveUi* ui) {
    if (ui) {
        ui_ = ui;
    } else {
        // An existing HeadlessUi is used again, so the messages it has collected survive a switch
        // to a window and back.
        if (!headless_) headless_ = std::make_unique<HeadlessUi>();
        ui_ = headless_.get();
    }
}

void ArchiveEngine::report(double filePercent, double totalPercent) {
    // Works in whole percents to keep the number of calls down: after 41.2 a report of 41.9 is
    // dropped, unless the other gauge has moved to a new whole percent. Each operation sets both
    // stored values to -1 first, which lets its first report through.
    const int f = static_cast<int>(filePercent);
    const int t = static_cast<int>(totalPercent);
    if (f == lastFilePercent_ && t == lastTotalPercent_) return;
    lastFilePercent_ = f;
    lastTotalPercent_ = t;
    if (progressRoutine) progressRoutine(totalPercent);
    ui_->progress(filePercent, totalPercent);
    // Comes last, so that the window repaints with the values just set.
    if (processMessages) ui_->processEvents();
}

int ArchiveEngine::extractAll(const QString& archive, const QString& destination) {
    return extract(archive, destination, std::nullopt, true);
}

int ArchiveEngine::extractFiles(const QString& archive, const QString& destination, const std::optional<QStringList>& members,
                                bool recurse) {
    // listFileNames runs through here as well, so a listing also replaces the stored result.
    result_ = extract(archive, destination, members, recurse);
    return result_;
}

std::optional<QStringList> ArchiveEngine::listFileNames(const QString& archive) {
    const bool wasListing = listingMode;
    listingMode = true;
    // extract appends only when `listing` holds a value, so an empty list must be there first. A
    // list the caller had placed in it is lost.
    listing = QStringList();
    // The empty destination is harmless because listing mode returns before the destination is
    // looked at or made.
    const int r = extractFiles(archive, QString(), std::nullopt, true);
    listingMode = wasListing;
    std::optional<QStringList> names = std::move(listing);
    // An optional that was moved from still counts as holding a value; without the reset a later
    // listing-mode unpacking would go on collecting.
    listing.reset();
    if (r != 0) return std::nullopt;
    return names;
}

namespace {

// A member chosen by the caller's specifications. With a refusal set it stays in the list to be
// reported but is not unpacked. Unpack jobs keep pointers to these elements, so the vector must
// not grow or be reordered once jobs exist.
struct Selected {
    zip_uint64_t index;
    MemberInfo info;
    QString outPath;  // relative to the destination
    std::optional<Refusal> refusal;
    QString detail;
};

// A null `specs` means every member, subject to `recurse`. Wildcards work in the last component;
// the folder part is compared as plain text without regard to case. The spec "docs\*.txt" takes
// "Docs/a.txt", and "docs/x/a.txt" only with recurse.
bool memberMatches(const MemberInfo& m, const QStringList* specs, bool recurse) {
    QString path = m.path;
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QString name = fileNamePart(path);
    const QString dir = folderPart(path);
    const QStringList all = {QStringLiteral("*.*")};
    for (const QString& rawSpec : specs ? *specs : all) {
        const QString spec = localPath(rawSpec.trimmed());
        // Blank entries match nothing, so a list holding only blanks selects no member, unlike a
        // missing list.
        if (spec.isEmpty()) continue;
        const QString pattern = fileNamePart(spec);
        const QString specDir = folderPart(spec);
        if (!wildcardMatch(pattern, name)) continue;
        if (specDir.isEmpty()) {
            // A specification without a folder covers the archive's top level, or any depth with
            // recurse.
            if (recurse || dir.isEmpty()) return true;
        } else if (dir.compare(specDir, Qt::CaseInsensitive) == 0 ||
                   (recurse && dir.startsWith(specDir + QLatin1Char('/'), Qt::CaseInsensitive))) {
            return true;
        }
    }
    return false;
}

// Reads at most `limit` bytes of a member (link targets).
std::optional<std::string> readSmallMember(zip_t* za, zip_uint64_t index, size_t limit) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return std::nullopt;
    // One byte more than allowed, so that content that is too long shows itself and is rejected; a
    // link target silently cut at the limit would point somewhere else.
    std::string out(limit + 1, '\0');
    const zip_int64_t n = zip_fread(zf, out.data(), out.size());
    zip_fclose(zf);
    if (n < 0 || static_cast<size_t>(n) > limit) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

// One file of an unpacking: inflated into a work file beside the target, which replaces the
// target only when complete and sound.
struct UnpackJob {
    // Both pointers are borrowed, from the selected members and the opened archive, which must
    // outlive the job. After being queued a job is written by the one thread that claimed it, and
    // read by the calling thread once it is marked finished.
    const Selected* member = nullptr;
    const CentralEntry* entry = nullptr;
    fs::path finalPath;
    fs::path part;
    std::optional<Refusal> failure;
    QString detail;
    std::uint64_t got = 0;
    std::uint32_t crc = 0;
};

// Stored and deflated members without encryption are read straight from the file.
bool rawReadable(const CentralEntry& e) { return (e.method == 0 || e.method == 8) && (e.flags & 1u) == 0; }

// Writes a block, keeping runs of zeros sparse.
bool writeBlock(int fd, const char* data, size_t len) {
    // Seeking past the end leaves a hole that reads as zeros and takes no space. This relies on
    // the work file being empty when opened, and on closeUnpacked setting the length, because a
    // seek alone does not make the file longer.
    if (allZero(data, len)) return ::lseek(fd, static_cast<off_t>(len), SEEK_CUR) >= 0;
    size_t off = 0;
    while (off < len) {
        const ssize_t w = ::write(fd, data + off, len - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked, so the rest is offered again.
        off += static_cast<size_t>(w);
    }
    return true;
}

// Counts what a member produced against what it states: more than stated, or beyond the ratio,
// stops it.
bool acceptOutput(UnpackJob& job, std::uint64_t n, const ExtractLimits& limits) {
    // Called before a block is written, so that excess bytes do not reach the disk. The unpacking
    // stops at false, with the reason already in the job.
    const MemberInfo& info = job.member->info;
    job.got += n;
    if (job.got > info.size) {
        job.failure = Refusal::SizeMismatch;
        job.detail = QStringLiteral("more data than the stated %1 bytes").arg(info.size);
        return false;
    }
    // With the default limits 20,000 packed bytes may yield 22,000,000; for 10,000 the ratio alone
    // would allow 11,000,000, so the floor of 16,777,216 is what counts. The minimum of 1 keeps a
    // packed size of 0 from making the allowance 0.
    if (job.got > limits.ratioFloorBytes &&
        static_cast<double>(job.got) > limits.maxRatio * static_cast<double>(std::max<std::uint64_t>(info.compressedSize, 1))) {
        job.failure = Refusal::RatioExceeded;
        return false;
    }
    return true;
}

void closeUnpacked(int fd, UnpackJob& job);

// The buffers of the one-piece inflate, kept while the library is loaded and handed to whichever
// thread inflates the next member: a large member's buffers are faulted in once, not once for every
// pool thread that happens to take it (a grid's member of 15 MiB was 3,600 faults, tens of
// milliseconds, each time it met a thread that had not yet inflated one so large). A member takes
// the smallest kept buffer with room for it, or a new one; after the member the buffer goes back.
class InflateBuffers {
public:
    // `size` is the room allocated, which may be more than was asked for, and the bytes hold
    // whatever an earlier member left there.
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    // A buffer larger than this goes back to the system after its member; so do those beyond kMost.
    static constexpr std::size_t kKept = std::size_t(16) << 20;
    static constexpr std::size_t kMost = 16;

    static InflateBuffers& shared() {
        static InflateBuffers buffers;
        return buffers;
    }
    // A buffer of at least n bytes (at least 1).
    Buffer take(std::size_t n) {
        // A member of size 0 still gets a real pointer, never null.
        n = std::max<std::size_t>(n, 1);
        {
            std::lock_guard lock(mutex_);
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->size >= n && (best == kept_.end() || it->size < best->size)) best = it;
            if (best != kept_.end()) {
                // Moved out and erased under the lock, so that no two threads hold the same
                // buffer. With buffers of 1, 4 and 8 MiB kept, a request for 3 MiB takes the one
                // of 4.
                Buffer b = std::move(*best);
                kept_.erase(best);
                return b;
            }
        }
        // Allocated after the lock is released, so other threads do not wait for it. The bytes are
        // not cleared; the caller must fill them before reading.
        return {std::make_unique_for_overwrite<char[]>(n), n};
    }
    void give(Buffer b) noexcept {
        // A buffer that is not kept is freed when `b` goes out of scope on return.
        if (!b.data || b.size > kKept) return;
        std::lock_guard lock(mutex_);
        if (kept_.size() >= kMost) {
            // the smallest goes: the large ones cost the most to fault in again
            auto smallest = std::min_element(kept_.begin(), kept_.end(), [](const Buffer& x, const Buffer& y) { return x.size < y.size; });
            // When full, the list changes only in favour of a larger buffer; one of equal size or
            // smaller is dropped.
            if (smallest->size >= b.size) return;
            *smallest = std::move(b);
            return;
        }
        try {
            kept_.push_back(std::move(b));
        } catch (...) {  // no room for its entry: the buffer is freed
        }
    }
    std::size_t keptCount() {
        std::lock_guard lock(mutex_);
        return kept_.size();
    }

private:
    // Guards kept_, which pool threads and the calling thread use at the same time.
    std::mutex mutex_;
    std::vector<Buffer> kept_;
};

// What one thread keeps from member to member: its blocks and a decompressor.
struct UnpackWorkspace {
    // 262,144 bytes. unpackRaw splits them into halves of 131,072, one for packed input and one
    // for output.
    std::vector<char> buffer = std::vector<char>(1 << 18);
    libdeflate_decompressor* decompressor = nullptr;

    UnpackWorkspace() = default;
    // A copy would share the decompressor pointer, and both destructors would free it.
    UnpackWorkspace(const UnpackWorkspace&) = delete;
    UnpackWorkspace& operator=(const UnpackWorkspace&) = delete;
    ~UnpackWorkspace() {
        if (decompressor) libdeflate_free_decompressor(decompressor);
    }
    libdeflate_decompressor* inflater() {
        // Made on first need, so a thread that meets only stored members has none. When the
        // allocation fails the result is null and the next call tries again.
        if (!decompressor) decompressor = libdeflate_alloc_decompressor();
        return decompressor;
    }
    // The workspace of this thread (a pool thread's or the caller's), kept from one archive to the
    // next.
    static UnpackWorkspace& ofThisThread() {
        thread_local UnpackWorkspace space;
        return space;
    }
};

// Unpacks one member into its work file in one of three ways: a plain copy for stored data, one
// libdeflate call for small members, a zlib stream for large ones. Errors are left in job.failure,
// which the later steps test. Once the work file is open every way leads to closeUnpacked, which
// owns the descriptor from then on. Several threads run this at once, each with its own job and
// workspace.
void unpackRaw(const ReadAt& readAt, UnpackJob& job, UnpackWorkspace& space, std::atomic<std::uint64_t>& progressBytes,
               const ExtractLimits& limits) {
    std::vector<char>& buffer = space.buffer;
    const CentralEntry& e = *job.entry;
    // O_TRUNC empties a work file left by an interrupted run; old bytes would otherwise show
    // through the holes that writeBlock leaves.
    const int fd = ::open(job.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        job.failure = Refusal::WriteError;
        job.detail = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // Reads errno, so it has to be called directly after the call that failed.
    const auto writeFailed = [&] {
        job.failure = Refusal::WriteError;
        job.detail = QString::fromLocal8Bit(std::strerror(errno));
    };
    unsigned char h[30];
    std::uint64_t at = 0;
    if (!readAt(e.localOffset, h, sizeof h)) {
        job.failure = Refusal::ReadError;
    } else {
        // The data starts after the 30 fixed bytes, the name and the extra field. Both lengths are
        // taken from the local header, since its extra field may be longer or shorter than the
        // central one. A header at 0 with a 9-byte name and 28 extra bytes puts the data at 67.
        at = e.localOffset + 30 + (h[26] | (h[27] << 8)) + (h[28] | (h[29] << 8));
    }
    const std::uint64_t compressed = e.compressedSize;
    const auto readFailed = [&] {
        job.failure = Refusal::ReadError;
        job.detail = QStringLiteral("the member's data cannot be read");
    };
    const std::size_t half = buffer.size() / 2;
    char* in = buffer.data();
    char* out = buffer.data() + half;
    if (job.failure) {
        // nothing more
    } else if (e.method == 0) {
        // Reads as many bytes as the packed size states, while acceptOutput compares them with the
        // plain size; when the two sizes differ the member fails either there or in closeUnpacked.
        for (std::uint64_t pos = 0; pos < compressed && !job.failure;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(half, compressed - pos));
            if (!readAt(at + pos, in, n)) {
                readFailed();
                break;
            }
            pos += n;
            if (!acceptOutput(job, n, limits)) break;
            job.crc = static_cast<std::uint32_t>(libdeflate_crc32(job.crc, in, n));
            if (!writeBlock(fd, in, n)) writeFailed();
            progressBytes += n;
        }
    } else if (job.member->info.size <= std::min<std::uint64_t>(limits.ratioFloorBytes, 16u << 20) && compressed <= (64u << 20)) {
        // Small enough to inflate in one piece; the output can never exceed the stated size.
        const auto packedSize = static_cast<std::size_t>(compressed);
        const auto plainSize = static_cast<std::size_t>(job.member->info.size);
        InflateBuffers& kept = InflateBuffers::shared();
        // No path between here and the two give calls returns early, so both buffers go back even
        // when the member fails.
        InflateBuffers::Buffer packedBuffer = kept.take(packedSize), plainBuffer = kept.take(plainSize);
        char* packed = packedBuffer.data.get();
        char* plain = plainBuffer.data.get();
        libdeflate_decompressor* d = space.inflater();
        if (packedSize > 0 && !readAt(at, packed, packedSize)) {
            readFailed();
        } else if (!d) {
            job.failure = Refusal::ReadError;
            job.detail = QStringLiteral("out of memory");
        } else {
            std::size_t outLen = 0;
            // Because the output length is asked for, a stream that ends before filling plainSize
            // is a success here; closeUnpacked then finds that outLen differs from the stated
            // size.
            const auto rc = libdeflate_deflate_decompress_ex(d, packed, packedSize, plain, plainSize, nullptr, &outLen);
            if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
                job.failure = Refusal::SizeMismatch;
                job.detail = QStringLiteral("more data than the stated %1 bytes").arg(job.member->info.size);
            } else if (rc != LIBDEFLATE_SUCCESS) {
                job.failure = Refusal::ReadError;
                job.detail = QStringLiteral("the member's compressed data is damaged");
            } else {
                // acceptOutput is not needed in this branch: the output cannot pass plainSize, and
                // plainSize lies within ratioFloorBytes.
                job.got = outLen;
                job.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, plain, outLen));
                // Written in pieces rather than at once, so that a stretch of zeros inside the
                // member can become a hole.
                for (std::size_t off = 0; off < outLen && !job.failure; off += half) {
                    const std::size_t n = std::min(half, outLen - off);
                    if (!writeBlock(fd, plain + off, n)) writeFailed();
                }
                progressBytes += outLen;
            }
        }
        kept.give(std::move(packedBuffer));
        kept.give(std::move(plainBuffer));
    } else {
        z_stream z{};
        // The negative window size tells zlib to expect bare deflate data, without the zlib header
        // and checksum that zip members do not have.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            job.failure = Refusal::ReadError;
        } else {
            std::uint64_t pos = 0;
            int rc = Z_OK;
            while (!job.failure && rc != Z_STREAM_END) {
                // New input is read only when the last block is used up, because next_in still
                // points into that block. Needing more after the whole packed size has been read
                // means the stream has no proper end.
                if (z.avail_in == 0) {
                    if (pos >= compressed) {
                        job.failure = Refusal::ReadError;
                        job.detail = QStringLiteral("the member's compressed data ends early");
                        break;
                    }
                    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(half, compressed - pos));
                    if (!readAt(at + pos, in, n)) {
                        readFailed();
                        break;
                    }
                    pos += n;
                    z.next_in = reinterpret_cast<Bytef*>(in);
                    z.avail_in = static_cast<uInt>(n);
                }
                z.next_out = reinterpret_cast<Bytef*>(out);
                z.avail_out = static_cast<uInt>(half);
                rc = ::inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible with the present buffers;
                // the next turn supplies fresh output space and, if needed, more input.
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    job.failure = Refusal::ReadError;
                    job.detail = QStringLiteral("the member's compressed data is damaged");
                    break;
                }
                const std::size_t n = half - z.avail_out;
                if (n == 0) continue;
                if (!acceptOutput(job, n, limits)) break;
                job.crc = static_cast<std::uint32_t>(libdeflate_crc32(job.crc, out, n));
                if (!writeBlock(fd, out, n)) writeFailed();
                progressBytes += n;
            }
            // The breaks above all land here, so zlib's state is freed on failure too.
            inflateEnd(&z);
        }
    }
    // Tested before the size, so a member that came out too short is mostly reported as a checksum
    // mismatch. An earlier failure keeps its own reason.
    if (!job.failure && job.crc != e.crc) {
        job.failure = Refusal::SizeMismatch;
        job.detail = QStringLiteral("checksum mismatch");
    }
    closeUnpacked(fd, job);
}

// The way for members that unpackRaw cannot read. It runs on the calling thread, because the zip_t
// is shared and not made for use by several threads at once. No checksum is computed here: libzip
// checks it itself as the data is read to its end.
void unpackWithLibzip(zip_t* za, const Selected& s, UnpackJob& job, std::vector<char>& buffer, std::atomic<std::uint64_t>& progressBytes,
                      const ExtractLimits& limits) {
    const int fd = ::open(job.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        job.failure = Refusal::WriteError;
        job.detail = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    zip_file_t* zf = zip_fopen_index(za, s.index, 0);
    // zf is null from here on, so the loop is skipped by the failure and the close below by its
    // null test; the work file is still closed.
    if (!zf) {
        job.failure = Refusal::ReadError;
        job.detail = QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
    }
    while (!job.failure) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(zf));
            // A wrong checksum gets the same refusal as in unpackRaw, so callers see no difference
            // between the two ways.
            job.failure = (code == ZIP_ER_CRC || code == ZIP_ER_INCONS) ? Refusal::SizeMismatch : Refusal::ReadError;
            job.detail = QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)));
            break;
        }
        if (n == 0) break;
        const auto len = static_cast<size_t>(n);
        if (!acceptOutput(job, len, limits)) break;
        if (!writeBlock(fd, buffer.data(), len)) {
            job.failure = Refusal::WriteError;
            job.detail = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        progressBytes += len;
    }
    if (zf && zip_fclose(zf) != 0 && !job.failure) job.failure = Refusal::SizeMismatch;
    closeUnpacked(fd, job);
}

// Checks the size, sets the time and closes the work file.
void closeUnpacked(int fd, UnpackJob& job) {
    // Takes over the descriptor and closes it whether or not the job has failed; the caller then
    // renames or removes the file by its path.
    const MemberInfo& info = job.member->info;
    if (!job.failure && job.got != info.size) {
        job.failure = Refusal::SizeMismatch;
        job.detail = QStringLiteral("%1 bytes instead of the stated %2").arg(job.got).arg(info.size);
    }
    // Gives the file its full length when it ends in a hole. Of 300,000 bytes written in blocks of
    // 131,072, a last block of 37,856 zeros is only seeked over, and the file would otherwise stay
    // at 262,144.
    if (!job.failure && ::ftruncate(fd, static_cast<off_t>(job.got)) != 0) job.failure = Refusal::WriteError;
    // Set after the last write and the truncation, which would both put the current time back. An
    // mtime of 0 means unknown and leaves the time of unpacking.
    if (!job.failure && info.mtime > 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(info.mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(fd, times);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0 && !job.failure) job.failure = Refusal::WriteError;
}

}  // namespace

// Works in phases whose order matters: select and check the members, report the refused ones,
// prepare folders and links, then inflate. A refused member does not stop the others, but makes
// the result 1. Only a damaged archive, an excessive total, an unusable destination or Cancel ends
// the work early.
int ArchiveEngine::extract(const QString& archive, const QString& destination, const std::optional<QStringList>& members, bool recurse) {
    refused_.clear();
    written_.clear();
    lastFilePercent_ = lastTotalPercent_ = -1;

    // The one way into refused_ during an unpacking, so each entry also has its log line. It is
    // called on the calling thread alone.
    auto refuse = [&](const QString& member, Refusal r, const QString& detail) {
        refused_.push_back({member, r, detail});
        logRefusal(archive, refused_.back());
    };

    QString error;
    const auto opened = openForReading(archive, &error);
    if (!opened) {
        refuse(QString(), Refusal::DamagedArchive, error);
        return 1;
    }
    zip_t* za = opened->za.get();
    const ReadAt readAt = opened->reader();

    // Select and check every member before anything is written.
    std::vector<Selected> items;
    for (std::size_t i = 0; i < opened->dir.entries.size(); ++i) {
        MemberInfo info = opened->info(i);
        // Members that were not asked for are neither checked nor reported, so a bad one among
        // them does not make the result 1.
        if (!memberMatches(info, members ? &*members : nullptr, recurse)) continue;
        Selected s{static_cast<zip_uint64_t>(i), info, QString(), checkMemberPath(info.path), QString()};
        // A listing writes nothing and is spared one read per member.
        if (!s.refusal && !listingMode) {
            if (auto bad = checkLocalHeader(opened->dir.entries[i], opened->dir, opened->fileSize, readAt)) {
                s.refusal = Refusal::HeaderMismatch;
                s.detail = *bad;
            }
        }
        if (!s.refusal) {
            // In a flat unpacking "a/b/c.txt" becomes "c.txt". Two members from different folders
            // can then meet under one name, and the duplicate check below refuses both.
            s.outPath = useStoredFolders ? info.path : fileNamePart(info.path);
            while (s.outPath.endsWith(QLatin1Char('/'))) s.outPath.chop(1);
            if (!useStoredFolders && info.isDirectory) continue;  // folders are not made in a flat unpacking
            // Judges the sizes the archive states, before anything is written. A member that
            // understates its size passes here and is stopped while it is inflated.
            if (!info.isDirectory && info.size > limits.ratioFloorBytes &&
                static_cast<double>(info.size) > limits.maxRatio * static_cast<double>(std::max<std::uint64_t>(info.compressedSize, 1)))
                s.refusal = Refusal::RatioExceeded;
        }
        items.push_back(std::move(s));
    }

    if (listingMode) {
        // Members with a refused path are listed too, by their bare file name; folders are left
        // out.
        for (const Selected& s : items) {
            ui_->fileBegin(s.info.name);
            if (listing && !s.info.isDirectory) listing->append(fileNamePart(s.info.path).trimmed());
        }
        return 0;
    }

    // Two files of one path: neither is written (which one is meant cannot be known).
    std::map<QString, int> seen;
    for (const Selected& s : items)
        if (!s.refusal && !s.info.isDirectory) ++seen[s.outPath];
    std::uint64_t total = 0;
    for (Selected& s : items) {
        // Counted in full beforehand, so the first of two equal names is refused along with the
        // second.
        if (!s.refusal && !s.info.isDirectory && seen[s.outPath] > 1) s.refusal = Refusal::DuplicateName;
        // Refused members are left out, so the total covers what will really be attempted; it
        // serves the ratio check and later the percentages.
        if (!s.refusal) total += s.info.size;
    }

    // The archive as a whole must not expand beyond the ratio either (overlapping members).
    const auto archiveSize = QFileInfo(localPath(archive)).size();
    if (total > limits.ratioFloorBytes &&
        static_cast<double>(total) > limits.maxRatio * static_cast<double>(std::max<qint64>(archiveSize, 1))) {
        // Returns before the single refusals are reported, so this is the only entry in refused_.
        refuse(QString(), Refusal::RatioExceeded, QStringLiteral("%1 bytes from an archive of %2 bytes").arg(total).arg(archiveSize));
        return 1;
    }

    for (const Selected& s : items)
        if (s.refusal) refuse(s.info.name, *s.refusal, s.detail.isEmpty() ? refusalText(*s.refusal) : s.detail);

    // Destination: created (one level) when missing.
    std::error_code ec;
    const fs::path destPath(fsName(destination));
    if (!fs::exists(destPath, ec)) fs::create_directory(destPath, ec);
    // Resolves links in the destination's own path, so that later comparisons are between two real
    // paths. It also fails when the folder could not be made, which is why the error of
    // create_directory is not tested separately.
    const fs::path destCanon = fs::canonical(destPath, ec);
    if (ec) {
        refuse(QString(), Refusal::WriteError, QString::fromStdString(ec.message()));
        return 1;
    }

    // Bytes dealt with outside the worker phase: files declined in the prompt and those unpacked
    // through libzip.
    std::uint64_t done = 0;
    bool dontAsk = false;
    bool cancelled = false;
    std::vector<char> buffer;
    std::vector<UnpackJob> jobs;
    // Puts a complete file in place, or removes the work file of a refused one.
    const auto finishUnpack = [&](UnpackJob& job) {
        if (!job.failure) {
            // The work file lies in the target's folder, so the rename replaces an existing file
            // in one step; until then the old file stays whole.
            fs::rename(job.part, job.finalPath, ec);
            if (ec) {
                job.failure = Refusal::WriteError;
                job.detail = QString::fromStdString(ec.message());
            }
        }
        if (job.failure) {
            // The message was copied before this line, because remove overwrites `ec`.
            fs::remove(job.part, ec);
            refuse(job.member->info.name, *job.failure, job.detail.isEmpty() ? refusalText(*job.failure) : job.detail);
            return;
        }
        written_ << fromFs(job.finalPath);
    };

    // The canonical form of each folder this unpacking has made and checked, so that a folder of
    // many files is made and resolved once. Making a link empties it.
    std::map<fs::path, fs::path> checkedFolders;

    // First, in order on this thread: folders, links, the overwrite questions and members that
    // only libzip can read. The files themselves are then inflated side by side.
    for (const Selected& s : items) {
        if (s.refusal) continue;
        ui_->fileBegin(s.info.name);
        if (processMessages) ui_->processEvents();
        const auto refuseThis = [&](Refusal r, const QString& detail) { refuse(s.info.name, r, detail); };

        // outPath must be relative: joining an absolute path with "/" would discard destCanon
        // altogether. checkMemberPath has refused such names.
        const fs::path target = destCanon / fs::path(s.outPath.toStdString());
        // Make the folders one by one and check that the real folder is still inside.
        const fs::path parent = s.info.isDirectory ? target : target.parent_path();
        fs::path parentCanon;
        if (const auto known = checkedFolders.find(parent); known != checkedFolders.end()) {
            parentCanon = known->second;
        } else {
            // A failure here needs no test of its own, since canonical fails on a folder that does
            // not exist and leaves its error in `ec`.
            fs::create_directories(parent, ec);
            parentCanon = fs::canonical(parent, ec);
            // A link on the way shows in the resolved path: if "out/l" points to "/etc", the
            // parent "out/l" resolves to "/etc", which is not below "out", and the member is
            // refused.
            if (ec || !isWithin(parentCanon, destCanon)) {
                refuseThis(ec ? Refusal::WriteError : Refusal::EscapingLink,
                           ec ? QString::fromStdString(ec.message()) : QStringLiteral("the folder leaves the destination"));
                continue;
            }
            // Only accepted folders are remembered; for a refused one each of its members is
            // checked and reported again.
            checkedFolders.emplace(parent, parentCanon);
        }
        if (s.info.isDirectory) continue;
        // Built on the resolved folder, so no link is left in the part before the file name.
        const fs::path finalPath = parentCanon / target.filename();

        // Looks at the name itself and does not follow a link. An existing link, even one that
        // leads nowhere, therefore counts as an existing file and is replaced rather than written
        // through.
        const auto st = fs::symlink_status(finalPath, ec);
        if (fs::exists(st)) {
            if (fs::is_directory(st)) {
                refuseThis(Refusal::WriteError, QStringLiteral("a folder of that name exists"));
                continue;
            }
            // Without askBeforeOverwrite existing files are replaced silently, as are the later
            // ones once the box has been ticked.
            if (askBeforeOverwrite && !dontAsk) {
                bool tick = false;
                const auto answer = ui_->confirmOverwrite(
                    QStringLiteral("文件") + fromFs(finalPath) + QStringLiteral("\n已经存在．是否要覆盖？"), tick);
                if (tick) dontAsk = true;
                if (answer == OverwriteAnswer::Cancel) {
                    refuseThis(Refusal::Cancelled, QString());
                    cancelled = true;
                    break;  // what was answered before is still unpacked
                }
                if (answer == OverwriteAnswer::No) {
                    // A declined file is no refusal and leaves the result at 0. Its size still
                    // counts as done, because it is part of the total.
                    done += s.info.size;
                    continue;
                }
            }
        }

        if (s.info.isLink) {
            const auto linkTarget = readSmallMember(za, s.index, 4096);
            if (!linkTarget) {
                refuseThis(Refusal::ReadError, QString());
                continue;
            }
            const fs::path lt(*linkTarget);
            // Worked out on the text, relative to the folder of the link. In "/d/a" a target
            // "../x" gives "/d/x" and passes; "../../x" gives "/x" and is refused.
            const fs::path resolved = (finalPath.parent_path() / lt).lexically_normal();
            // An absolute target is refused even when it points into the destination.
            if (linkTarget->empty() || lt.is_absolute() || !isWithin(resolved, destCanon)) {
                refuseThis(Refusal::EscapingLink, QString::fromStdString(*linkTarget));
                continue;
            }
            // create_symlink fails on a name that exists, so the old file has to go first.
            fs::remove(finalPath, ec);
            fs::create_symlink(lt, finalPath, ec);
            checkedFolders.clear();  // a folder's path may now pass through the link
            if (ec) refuseThis(Refusal::WriteError, QString::fromStdString(ec.message()));
            else written_ << fromFs(finalPath);
            continue;
        }

        UnpackJob job;
        job.member = &s;
        job.entry = &opened->dir.entries[s.index];
        job.finalPath = finalPath;
        job.part = finalPath.parent_path() / (finalPath.filename().string() + ".varnock-part");
        // Queued, not unpacked: inflating starts once this loop has made the folders and links, so
        // no link is created while workers write.
        if (rawReadable(*job.entry)) {
            jobs.push_back(std::move(job));
            continue;
        }
        // Methods other than stored and deflated go through libzip, here.
        if (buffer.empty()) buffer.resize(1 << 18);
        // Needed for the call only; the member enters the progress as a whole through `done` in
        // the next lines.
        std::atomic<std::uint64_t> progressBytes{0};
        unpackWithLibzip(za, s, job, buffer, progressBytes, limits);
        done += s.info.size;
        finishUnpack(job);
    }

    // The files, inflated side by side; meanwhile this thread shows the progress and puts each
    // finished file in place in the archive's order.
    std::uint64_t jobBytes = 0;
    for (const UnpackJob& j : jobs) jobBytes += j.member->info.size;
    std::atomic<std::uint64_t> progressBytes{0};
    // Each fetch_add hands out a different index, so no two threads get the same file. It runs
    // past the end when the files are used up, which is how the workers learn to stop.
    std::atomic<std::size_t> next{0};
    const int threads = workerCount(jobs.size(), jobBytes);
    std::mutex mutex;
    std::condition_variable changed;
    // One flag per job, set after the job's last change. The mutex around it also makes the
    // worker's results visible to the thread that reads the flag.
    std::vector<char> finished(jobs.size(), 0);
    // Claims the next file and inflates it; false when none is left.
    const auto unpackNext = [&](UnpackWorkspace& space) {
        const std::size_t i = next.fetch_add(1);
        if (i >= jobs.size()) return false;
        unpackRaw(readAt, jobs[i], space, progressBytes, limits);
        std::lock_guard lock(mutex);
        finished[i] = 1;
        changed.notify_all();
        return true;
    };
    if (threads == 0) {
        UnpackWorkspace& space = UnpackWorkspace::ofThisThread();
        while (unpackNext(space)) {
        }
        // Nothing is put in place or reported before the last file is inflated; this path does its
        // work in one go.
        for (UnpackJob& j : jobs) finishUnpack(j);
    } else {
        // The workers are jobs of the process's pool. While none has started (the pool is busy
        // elsewhere), this thread inflates a file itself between its looks at the progress.
        std::atomic<int> started{0};
        // Declared after the things its jobs refer to, so those are still there while it is
        // destroyed.
        os::Background workers;
        for (int t = 0; t < threads; ++t)
            workers.add([&] {
                started.fetch_add(1);
                UnpackWorkspace& space = UnpackWorkspace::ofThisThread();
                while (unpackNext(space)) {
                }
            });
        std::size_t placed = 0;
        while (placed < jobs.size()) {
            std::unique_lock lock(mutex);
            // Waits for the next file in archive order, but 40 ms at most, so that the progress
            // and the window stay alive during a long file.
            changed.wait_for(lock, std::chrono::milliseconds(40), [&] { return finished[placed] != 0; });
            std::size_t ready = placed;
            while (ready < jobs.size() && finished[ready]) ++ready;
            // Released before the renames and the calls to the user interface, which would
            // otherwise hold up workers that want to mark a file finished.
            lock.unlock();
            for (; placed < ready; ++placed) finishUnpack(jobs[placed]);
            const std::uint64_t now = done + progressBytes.load();
            report(100.0 * static_cast<double>(progressBytes.load()) / static_cast<double>(std::max<std::uint64_t>(jobBytes, 1)),
                   total ? 100.0 * static_cast<double>(now) / static_cast<double>(total) : 100.0);
            if (placed < jobs.size() && started.load() == 0) unpackNext(UnpackWorkspace::ofThisThread());
        }
        // With every file placed, each one has been claimed and finished; a worker job that has
        // not started yet would find nothing to do.
        workers.dropPending();
    }
    // The files queued before Cancel are in place by now, but the result is 1 and no closing 100
    // percent is reported.
    if (cancelled) return 1;
    // The running sum can end below the total, for instance because links are in the total but are
    // not added to `done`.
    report(100.0, 100.0);
    return refused_.empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Packing

namespace {

struct PackItem {
    QString file;    // full local path
    QString member;  // name inside the archive, "/" separators
};

// Expands file patterns ("folder/*.*", "folder/name.txt") into files; member names are
// relative to the folder of each pattern.
std::vector<PackItem> expandSpecs(const QStringList& specs, bool recurse) {
    std::vector<PackItem> out;
    for (const QString& raw : specs) {
        const QString spec = localPath(raw.trimmed());
        if (spec.isEmpty()) continue;
        QString folder = folderPart(spec);
        QString pattern = fileNamePart(spec);
        // folderPart gives an empty text for "/x", which would be taken for the current folder
        // below.
        if (spec.startsWith(QLatin1Char('/')) && folder.isEmpty()) folder = QStringLiteral("/");
        if (QFileInfo(spec).isDir() && !spec.endsWith(QLatin1Char('/'))) {
            folder = spec;
            pattern = QStringLiteral("*.*");
        }
        const fs::path base(folder.isEmpty() ? std::string(".") : folder.toStdString());
        std::error_code ec;
        std::vector<PackItem> found;
        auto consider = [&](const fs::directory_entry& e) {
            std::error_code ec2;
            // Follows links, so a link to a file is packed as that file. Folders, sockets and
            // entries that cannot be examined are passed over.
            if (!e.is_regular_file(ec2)) return;
            const QString name = QString::fromStdString(e.path().filename().string());
            if (!wildcardMatch(pattern, name)) return;
            // For the base "/data/in" the file "/data/in/sub/a.txt" becomes the member
            // "sub/a.txt".
            const QString rel = QString::fromStdString(e.path().lexically_relative(base).generic_string());
            found.push_back({QString::fromStdString(e.path().string()), rel});
        };
        // A folder that does not exist, or an error on the way, ends the search quietly with what
        // was found so far; an empty result is for pack to handle.
        if (recurse) {
            for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
                 it.increment(ec))
                consider(*it);
        } else {
            for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
        }
        // The file system lists entries in no fixed order; sorting makes the archive's order
        // repeatable. It is done per specification, so the order of the specifications is kept.
        std::sort(found.begin(), found.end(), [](const PackItem& a, const PackItem& b) { return a.member < b.member; });
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// A file as a libzip source: opened only when the archive is written, so that the engine can
// follow the file being packed; read with pread in large blocks.
struct FileSource {
    std::string path;
    QString display;
    std::uint64_t size = 0;
    time_t mtime = 0;
    std::uint64_t pos = 0;
    int fd = -1;
    // Has to be set up with zip_error_init before libzip gets the source, and is released in the
    // FREE command.
    zip_error_t error;
    std::function<void(const FileSource&, bool opened)> onEvent;
};

// Serves libzip's commands for one file. After the source has been created the FileSource belongs
// to libzip, which ends it with the FREE command; other code must not delete it then.
zip_int64_t fileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* src = static_cast<FileSource*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            src->fd = ::open(src->path.c_str(), O_RDONLY | O_CLOEXEC);
            if (src->fd < 0) {
                zip_error_set(&src->error, ZIP_ER_OPEN, errno);
                return -1;
            }
            src->pos = 0;
            if (src->onEvent) src->onEvent(*src, true);
            return 0;
        case ZIP_SOURCE_READ: {
            // Reading fewer bytes than asked is allowed, and 0 tells libzip that the file has
            // ended.
            const ssize_t n = ::pread(src->fd, data, static_cast<size_t>(len), static_cast<off_t>(src->pos));
            if (n < 0) {
                zip_error_set(&src->error, ZIP_ER_READ, errno);
                return -1;
            }
            src->pos += static_cast<std::uint64_t>(n);
            if (src->onEvent) src->onEvent(*src, false);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (src->fd >= 0) ::close(src->fd);
            src->fd = -1;
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = src->size;
            st->mtime = src->mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&src->error, data, len);
        case ZIP_SOURCE_SEEK: {
            // Refuses a position outside 0 to `size` and records the error itself, so there is
            // nothing to set here.
            const zip_int64_t p = zip_source_seek_compute_offset(src->pos, src->size, data, len, &src->error);
            if (p < 0) return -1;
            src->pos = static_cast<std::uint64_t>(p);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(src->pos);
        case ZIP_SOURCE_FREE:
            if (src->fd >= 0) ::close(src->fd);
            zip_error_fini(&src->error);
            // The last use of `src`; any later access through the source would touch freed memory.
            delete src;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Has to agree with the cases above, since libzip relies on it when choosing what to
            // call. The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// An archive without members: the end record alone (libzip removes an archive that would be empty).
bool writeEmptyArchive(const QString& archive) {
    // The 18 bytes not given are zero by the rules of initialisation, which states no members, an
    // empty directory and no comment.
    static const char eocd[22] = {'P', 'K', 5, 6};
    QFile f(localPath(archive));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(eocd, sizeof eocd) == sizeof eocd;
}

}  // namespace

// Common path of the packing operations. `existing` says what happens to an archive that is
// already there: deleted, deleted after a question, or added to. A file that is missing makes the
// result 1 but does not throw away those found before it; they are still packed.
int ArchiveEngine::pack(const QString& archive, const QStringList& specs, bool recurse, Existing existing) {
    result_ = 0;
    skipped_.clear();
    lastFilePercent_ = lastTotalPercent_ = -1;
    const QString archivePath = localPath(archive);
    const bool exists = QFileInfo::exists(archivePath);
    if (exists && existing == Existing::Ask) {
        if (!ui_->confirm(QStringLiteral("压缩文件已经存在... 是否要覆盖它？"))) return 1;  // declined: nothing packed
    }
    // Done before the files are collected, so an old archive lying in the packed folder is not
    // packed into the new one.
    if (exists && existing != Existing::AddTo && !QFile::remove(archivePath)) return 1;

    QStringList filter;
    // Both sides of the comparison below are cleaned, so "a//b/../c" in the filter still finds
    // "a/c".
    for (const QString& f : addFilter) filter << QDir::cleanPath(localPath(f.trimmed()));

    // The files to pack, in order; a file that cannot be found fails the operation and every
    // file after it is skipped.
    std::vector<PackSource> found;
    for (const PackItem& item : expandSpecs(specs, recurse)) {
        if (!filter.isEmpty()) {
            const QString clean = QDir::cleanPath(item.file);
            const bool listed = std::any_of(filter.begin(), filter.end(),
                                            [&](const QString& f) { return f.compare(clean, Qt::CaseInsensitive) == 0; });
            if (!listed) continue;
        }
        if (result_ == 1) {
            skipped_ << item.file;
            continue;
        }
        struct stat st {};
        // Tested again although expandSpecs has just found the file, because it may have gone in
        // the meantime. The size and time taken here are the ones used for the archive and the
        // progress.
        if (::stat(fsName(item.file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            ui_->message(QStringLiteral("没有找到临时文件%1,，保存文件失败。").arg(item.file));
            result_ = 1;
            skipped_ << item.file;
            continue;
        }
        ui_->fileBegin(item.file);
        if (processMessages) ui_->processEvents();
        found.push_back({item.file, item.member, static_cast<std::uint64_t>(st.st_size), st.st_mtime});
    }

    if (exists && existing == Existing::AddTo) return addToArchive(archivePath, found);
    if (found.empty() && existing == Existing::AddTo) return result_;  // nothing to add, no archive made

    if (found.empty()) {
        if (!writeEmptyArchive(archivePath)) result_ = 1;
        return result_;
    }

    // A new archive: the members are deflated side by side and written in order.
    std::vector<WriteMember> members;
    members.reserve(found.size());
    std::uint64_t totalBytes = 0;
    for (const PackSource& f : found) {
        // GBK names as the family's Windows programs write them; UTF-8 (flagged) only for
        // names GBK cannot hold unambiguously.
        PackedName name = encodeMemberName(f.member);
        WriteMember m;
        m.file = fsName(f.file);
        m.name = std::move(name.bytes);
        m.utf8 = name.utf8;
        // A compression level of 0 or below stores every file; otherwise the extension decides.
        m.store = isStoredExtension(f.member) || compressionLevel <= 0;
        m.size = f.size;
        m.mtime = static_cast<time_t>(f.mtime);
        totalBytes += m.size;
        members.push_back(std::move(m));
    }
    std::uint64_t doneBefore = 0;
    WriteOptions options;
    options.level = compressionLevel;
    // The callbacks refer to locals of this function, which is sound because they are used while
    // writeZipArchive runs below.
    options.memberBegin = [&](std::size_t i) {
        ui_->fileBegin(found[i].file);
        if (processMessages) ui_->processEvents();
    };
    options.memberProgress = [&](std::size_t i, std::uint64_t done) {
        const double size = static_cast<double>(members[i].size);
        const double filePercent = size > 0 ? std::min(100.0, 100.0 * static_cast<double>(done) / size) : 100.0;
        // With members of 100 and 300 bytes, 150 bytes into the second gives 100 + 150 of 400, so
        // 62.5 percent.
        const std::uint64_t all = doneBefore + std::min(done, members[i].size);
        report(filePercent, totalBytes ? 100.0 * static_cast<double>(all) / static_cast<double>(totalBytes) : 100.0);
        // Moves a complete member into the base for the next ones. This counts on one report per
        // member at its full size, and on members being reported in order.
        if (done >= members[i].size) doneBefore += members[i].size;
    };
    if (const auto error = writeZipArchive(fsName(archivePath), members, options)) {
        ui_->message(*error);
        result_ = 1;
        return 1;
    }
    report(100.0, 100.0);
    return result_;
}

// Adds files to an archive that exists already, through libzip.
int ArchiveEngine::addToArchive(const QString& archivePath, const std::vector<PackSource>& files) {
    int code = 0;
    zip_t* za = zip_open(fsName(archivePath).c_str(), ZIP_CREATE, &code);
    if (!za) return 1;
    ZipPtr guard(za);
    for (const auto& [file, member, size, mtime] : files) {
        auto* src = new FileSource;
        src->path = fsName(file);
        src->display = file;
        src->size = size;
        src->mtime = static_cast<time_t>(mtime);
        zip_error_init(&src->error);
        // Runs during zip_close, while this function is still active, so `this` is valid. It moves
        // the file gauge and repeats the last total; the progress callback further down does the
        // reverse.
        src->onEvent = [this](const FileSource& f, bool opened) {
            if (opened) {
                ui_->fileBegin(f.display);
                if (processMessages) ui_->processEvents();
                return;
            }
            const double filePercent = f.size ? 100.0 * static_cast<double>(f.pos) / static_cast<double>(f.size) : 100.0;
            report(filePercent, std::max(0, lastTotalPercent_));
        };
        zip_source_t* zs = zip_source_function_create(fileSourceCallback, src, nullptr);
        if (!zs) {
            // libzip has not taken the object over in this case, so it is freed here. After a
            // successful creation it must go through zip_source_free instead.
            delete src;
            result_ = 1;
            skipped_ << file;
            continue;
        }
        const PackedName name = encodeMemberName(member);
        // A member of the same name is replaced rather than added twice. The CP437 flag stores the
        // GBK bytes as they are, without marking them as UTF-8.
        const zip_int64_t idx = zip_file_add(za, name.bytes.c_str(), zs,
                                             ZIP_FL_OVERWRITE | (name.utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437));
        if (idx < 0) {
            // A refused source stays ours; freeing it runs the FREE command, which deletes the
            // FileSource.
            zip_source_free(zs);
            result_ = 1;
            skipped_ << file;
            continue;
        }
        const auto uidx = static_cast<zip_uint64_t>(idx);
        if (isStoredExtension(member)) zip_set_file_compression(za, uidx, ZIP_CM_STORE, 0);
        else zip_set_file_compression(za, uidx, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(compressionLevel));
        zip_file_set_mtime(za, uidx, static_cast<time_t>(mtime), 0);
    }

    zip_register_progress_callback_with_state(
        za, 0.01,
        [](zip_t*, double p, void* self) {
            // libzip takes a plain function pointer, so the lambda captures nothing and the engine
            // comes in through the state argument. The maximum turns the starting value of -1 into
            // 0.
            auto* e = static_cast<ArchiveEngine*>(self);
            e->report(std::max(0, e->lastFilePercent_), p * 100.0);
        },
        nullptr, this);

    if (zip_close(za) != 0) {
        ui_->message(QString::fromUtf8(zip_error_strerror(zip_get_error(za))));
        result_ = 1;
        return 1;  // the guard discards the half-written archive
    }
    // The successful zip_close has freed the handle; without the release the guard would discard
    // it a second time.
    guard.release();
    report(100.0, 100.0);
    return result_;
}

int ArchiveEngine::zipFolder(const QString& archive, const QString& folder) {
    QString f = localPath(folder);
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    // "*.*" also takes names without a dot, so every regular file in the folder is packed.
    return pack(archive, {f + QStringLiteral("*.*")}, true, Existing::Delete);
}

int ArchiveEngine::zipFileList(const QString& archive, const QStringList& specs) { return pack(archive, specs, false, Existing::Ask); }

int ArchiveEngine::zipFiles(const QString& archive, const QString& folder, bool recurse) {
    QString f = localPath(folder);
    while (f.endsWith(QLatin1Char('/')) && f.size() > 1) f.chop(1);
    return pack(archive, {f + QStringLiteral("/*.*")}, recurse, Existing::Delete);
}

int ArchiveEngine::zipList(const QString& archive, const QStringList& specs, bool addWithoutAsking) {
    // Does not recurse. With addWithoutAsking and no archive there yet, pack makes a new one,
    // unless it has found no file.
    return pack(archive, specs, false, addWithoutAsking ? Existing::AddTo : Existing::Ask);
}

}  // namespace veltrane::archive
