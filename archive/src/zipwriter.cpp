/*
 * Writes a zip archive into a temporary file next to the target and renames it into place once it
 * is complete. In writeZipArchive, pool jobs compress whole members in memory while the calling
 * thread writes the results in member order, compressing a member itself if no job has claimed it.
 * Members above the size limit are streamed by the calling thread instead. Each written member
 * leaves a CentralRecord, from which the central directory is made at the end. The claim counters
 * and the pieces are shared between the threads and guarded by one mutex.
 */
#include "zipwriter.h"

#include "veltrane/os/workers.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::archive {

namespace {

constexpr std::uint32_t kMax32 = 0xffffffffu;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// The high byte 3 marks the entry as made on Unix, which is why the attributes below carry a Unix
// file mode in their upper 16 bits.
constexpr std::uint16_t kMadeByUnix = 3u << 8;
constexpr std::uint32_t kRegularFileAttributes = 0100666u << 16;

// Takes the error number as an argument, so a caller can save errno before a close() changes it.
QString errnoText(const std::string& file, int err) {
    return QStringLiteral("%1: %2").arg(QString::fromStdString(file), QString::fromLocal8Bit(std::strerror(err)));
}

// Writes the low byte first, whatever the byte order of the machine; put32 and put64 build on
// this.
void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v & kMax32));
    put32(s, static_cast<std::uint32_t>(v >> 32));
}

// Reads to the end of the file without relying on a size known beforehand, so a file that has
// grown is still read in full.
bool readWhole(int fd, std::string& out) {
    std::size_t have = 0;
    for (;;) {
        // The buffer is enlarged before a read could be asked for 0 bytes; such a read returns 0
        // and would look like the end of the file.
        if (have == out.size()) out.resize(std::max<std::size_t>(out.size() * 2, 1 << 16));
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    // Cuts off the part of the buffer that was not filled.
    out.resize(have);
    return true;
}

bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // write() may take fewer bytes than asked, so the loop goes on with the rest.
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// One member as the workers leave it for the writer.
struct Piece {
    // Set under the mutex by whoever takes the member, so that it is not compressed twice.
    bool claimed = false;
    // Set once the piece is complete; the writer waits for it before it touches the other fields.
    bool done = false;
    std::string data;  // compressed (or stored) bytes
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    // When set, the piece carries no usable data and the whole archive fails.
    std::optional<QString> error;
};

// Deflates (or stores) a whole file in memory.
void makePiece(const WriteMember& m, int level, libdeflate_compressor* compressor, Piece& p) {
    const int fd = ::open(m.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        p.error = errnoText(m.file, errno);
        return;
    }
    std::string raw;
    raw.reserve(static_cast<std::size_t>(m.size) + 1);
    const bool ok = readWhole(fd, raw);
    // Saved before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok) {
        p.error = errnoText(m.file, err);
        return;
    }
    // The header gets the number of bytes really read, not the size the caller supplied.
    p.size = raw.size();
    p.crc = libdeflate_crc32(0, raw.data(), raw.size());
    // Without a compressor, as after a failed allocation, the member is stored instead of failing.
    // Empty files are stored as well.
    if (!m.store && level > 0 && compressor && !raw.empty()) {
        std::string out(libdeflate_deflate_compress_bound(compressor, raw.size()), '\0');
        const std::size_t n = libdeflate_deflate_compress(compressor, raw.data(), raw.size(), out.data(), out.size());
        // A member that does not shrink is stored, as zip does.
        if (n > 0 && n < raw.size()) {
            out.resize(n);
            p.data = std::move(out);
            p.method = 8;
            return;
        }
    }
    p.data = std::move(raw);
    p.method = 0;
}

// Collects output in a buffer and tracks the position in the archive. It does not own the
// descriptor, so the caller closes it, and it must flush first because nothing is flushed on
// destruction.
class ArchiveFile {
public:
    explicit ArchiveFile(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
    bool write(const char* data, std::size_t n) {
        // Counts bytes as soon as they are handed over, buffered or not, so offset() is the place
        // where the next byte will land.
        offset_ += n;
        if (buffer_.size() + n > kBuffer) {
            // The buffered bytes must go out first, or a large block written directly would
            // overtake them.
            if (!flush()) return false;
            if (n >= kBuffer) return writeAll(fd_, data, n);
        }
        buffer_.append(data, n);
        return true;
    }
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    bool flush() {
        const bool ok = writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    bool patch(std::uint64_t at, const char* data, std::size_t n) {
        // The bytes to be replaced may still be in the buffer, where pwrite() could not reach
        // them.
        if (!flush()) return false;
        // pwrite() leaves the file position alone, so later writes still append at the end. A
        // short write counts as failure.
        return ::pwrite(fd_, data, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    }
    std::uint64_t offset() const { return offset_; }

private:
    static constexpr std::size_t kBuffer = 1 << 20;
    int fd_;
    std::string buffer_;
    std::uint64_t offset_ = 0;
};

struct CentralRecord {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t date = 0, time = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
};

// The fields the local and the central header share, from the flags to the name's length; a size
// that does not fit 32 bits is written as 0xFFFFFFFF and stands in the zip64 extra field.
void putEntryFields(std::string& h, const CentralRecord& r, bool bigCompressed, bool bigSize) {
    put16(h, r.flags);
    put16(h, r.method);
    put16(h, r.time);
    put16(h, r.date);
    put32(h, r.crc);
    put32(h, bigCompressed ? kMax32 : static_cast<std::uint32_t>(r.compressed));
    put32(h, bigSize ? kMax32 : static_cast<std::uint32_t>(r.size));
    put16(h, static_cast<std::uint16_t>(r.name.size()));
}

// The length depends only on the name and on zip64, not on the sizes or the checksum. streamMember
// relies on this to overwrite its first header with the final one.
std::string localHeader(const CentralRecord& r, bool zip64) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, zip64 ? 45 : 20);
    putEntryFields(h, r, zip64, zip64);
    // 20 is the zip64 field: 4 bytes of id and length plus two 8-byte sizes.
    put16(h, zip64 ? 20 : 0);
    h += r.name;
    if (zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, r.size);
        put64(h, r.compressed);
    }
    return h;
}

std::string centralHeader(const CentralRecord& r) {
    std::string extra;
    // A value equal to 0xffffffff also needs the extra field, since in 32 bits that number is the
    // marker.
    const bool bigSize = r.size >= kMax32, bigCompressed = r.compressed >= kMax32, bigOffset = r.offset >= kMax32;
    if (bigSize || bigCompressed || bigOffset) {
        std::string field;
        // Only the values that do not fit go in, in this fixed order. Small sizes with an offset
        // of 5 GiB give an 8-byte field, 12 bytes of extra data and version 45.
        if (bigSize) put64(field, r.size);
        if (bigCompressed) put64(field, r.compressed);
        if (bigOffset) put64(field, r.offset);
        put16(extra, 0x0001);
        put16(extra, static_cast<std::uint16_t>(field.size()));
        extra += field;
    }
    const std::uint16_t version = extra.empty() ? 20 : 45;
    std::string h;
    put32(h, 0x02014b50);
    put16(h, kMadeByUnix | version);
    put16(h, version);
    putEntryFields(h, r, bigCompressed, bigSize);
    put16(h, static_cast<std::uint16_t>(extra.size()));
    put16(h, 0);  // comment
    put16(h, 0);  // disk
    put16(h, 0);  // internal attributes
    put32(h, kRegularFileAttributes);
    put32(h, bigOffset ? kMax32 : static_cast<std::uint32_t>(r.offset));
    h += r.name;
    h += extra;
    return h;
}

std::string endRecords(std::uint64_t count, std::uint64_t cdOffset, std::uint64_t cdSize) {
    std::string e;
    // 65535 members already need zip64, because 0xffff in the count is itself the marker.
    const bool zip64 = count >= 0xffff || cdOffset >= kMax32 || cdSize >= kMax32;
    if (zip64) {
        // The zip64 record directly follows the central directory; the locator further down points
        // back to this position.
        const std::uint64_t at = cdOffset + cdSize;
        put32(e, 0x06064b50);
        // The record's 56 bytes less the 12 taken by its signature and this size field.
        put64(e, 44);
        put16(e, kMadeByUnix | 45);
        put16(e, 45);
        put32(e, 0);
        put32(e, 0);
        put64(e, count);
        put64(e, count);
        put64(e, cdSize);
        put64(e, cdOffset);
        put32(e, 0x07064b50);
        put32(e, 0);
        put64(e, at);
        put32(e, 1);
    }
    put32(e, 0x06054b50);
    put16(e, 0);
    put16(e, 0);
    put16(e, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put16(e, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put32(e, zip64 ? kMax32 : static_cast<std::uint32_t>(cdSize));
    put32(e, zip64 ? kMax32 : static_cast<std::uint32_t>(cdOffset));
    put16(e, 0);
    return e;
}

// Streams a large member through zlib into the archive; the local header is written first and
// its checksum and sizes filled in afterwards.
std::optional<QString> streamMember(const WriteMember& m, int level, ArchiveFile& out, CentralRecord& r,
                                    const std::function<void(std::uint64_t)>& progress) {
    const int fd = ::open(m.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errnoText(m.file, errno);
    // Must be settled before the final sizes are known. The margin of one sixteenth puts the limit
    // at 0xf0000000 bytes and leaves room for data that grows under deflate or a file that grows
    // meanwhile.
    const bool zip64 = m.size >= kMax32 - (kMax32 >> 4);
    const bool deflate = !m.store && level > 0;
    r.method = deflate ? 8 : 0;
    r.offset = out.offset();
    // At this point r still holds zeros for checksum and sizes; the header mainly reserves its
    // place.
    if (!out.write(localHeader(r, zip64))) {
        ::close(fd);
        return QStringLiteral("the archive cannot be written");
    }
    z_stream z{};
    // Negative window bits make zlib produce raw deflate data without its own header and trailer,
    // as zip members require.
    if (deflate && deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ::close(fd);
        return QStringLiteral("deflate cannot start");
    }
    std::string in(1 << 20, '\0'), packed(1 << 20, '\0');
    std::uint32_t crc = 0;
    std::uint64_t size = 0, compressed = 0;
    std::optional<QString> error;
    for (bool last = false; !last && !error;) {
        ssize_t n = ::read(fd, in.data(), in.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errnoText(m.file, errno);
            break;
        }
        // The end shows as a read of 0 bytes. That extra round adds no input but lets deflate
        // finish its stream.
        last = n == 0;
        // Continues the checksum from the previous block; a block of 0 bytes leaves it unchanged.
        crc = libdeflate_crc32(crc, in.data(), static_cast<std::size_t>(n));
        size += static_cast<std::uint64_t>(n);
        if (!deflate) {
            compressed += static_cast<std::uint64_t>(n);
            if (!out.write(in.data(), static_cast<std::size_t>(n))) error = QStringLiteral("the archive cannot be written");
        } else {
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
            int rc;
            // Repeats while the output buffer came back full, since more may be pending. In the
            // last round it goes on until deflate reports the end of the stream.
            do {
                z.next_out = reinterpret_cast<Bytef*>(packed.data());
                z.avail_out = static_cast<uInt>(packed.size());
                rc = ::deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                const std::size_t have = packed.size() - z.avail_out;
                compressed += have;
                if (!out.write(packed.data(), have)) {
                    error = QStringLiteral("the archive cannot be written");
                    break;
                }
            } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        }
        if (progress) progress(size);
    }
    if (deflate) deflateEnd(&z);
    ::close(fd);
    if (error) return error;
    // The reserved header has only 32-bit sizes, and a zip64 header would be longer and overwrite
    // the data behind it.
    if (!zip64 && (size >= kMax32 || compressed >= kMax32))
        return QStringLiteral("%1: the file grew while it was packed").arg(QString::fromStdString(m.file));
    r.crc = crc;
    r.size = size;
    r.compressed = compressed;
    const std::string header = localHeader(r, zip64);
    // The same zip64 choice gives a header of the same length, so it covers exactly the first one.
    if (!out.patch(r.offset, header.data(), header.size())) return QStringLiteral("the archive cannot be written");
    return std::nullopt;
}

}  // namespace

// Packs local time into the two DOS fields: years since 1980, month and day, then hour, minute and
// half seconds. 2024-03-15 14:30:20 gives the date 44<<9 | 3<<5 | 15 = 22639 and the time 14<<11 |
// 30<<5 | 10 = 29642. Odd seconds are rounded down.
void dosDateTime(time_t t, std::uint16_t& date, std::uint16_t& time) {
    struct tm tm {};
    localtime_r(&t, &tm);
    // The format has no year before 1980, so earlier times become midnight on 1 January 1980.
    if (tm.tm_year < 80) {
        date = (1u << 5) | 1u;
        time = 0;
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Returns 0 when threads are not worth starting: fewer than two members or less than 1 MiB.
// Otherwise the number stays within 32 and the number of members, so 3 members with 8 threads
// requested give 3.
int workerCount(std::size_t jobs, std::uint64_t bytes, int requested) {
    if (jobs < 2 || bytes < (1u << 20)) return 0;
    int n = requested > 0 ? requested : os::workerThreads();
    n = std::clamp(n, 1, 32);
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), jobs));
}

std::optional<QString> writeZipArchive(const std::string& archive, const std::vector<WriteMember>& members, const WriteOptions& options) {
    // Placed in the target's directory, so that rename() stays within one file system.
    std::string work = archive + ".XXXXXX";
    const int fd = ::mkostemp(work.data(), O_CLOEXEC);
    if (fd < 0) return errnoText(archive, errno);
    // The umask can only be read by setting it, so it is put back at once. mkostemp creates a file
    // for the owner alone; a umask of 022 turns that into the usual 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    const std::size_t count = members.size();
    std::uint64_t totalBytes = 0;
    for (const WriteMember& m : members) totalBytes += m.size;
    std::vector<Piece> pieces(count);
    std::vector<char> big(count);
    // Filled before the jobs start and not changed afterwards, so it is read without the mutex.
    for (std::size_t i = 0; i < count; ++i) big[i] = members[i].size > options.wholeMemberLimit;

    // Workers claim members in order, at most `window` ahead of the writer and within the memory
    // budget; the writer compresses a member itself when no worker has taken it yet.
    const int threads = workerCount(count, totalBytes, options.threads);
    const std::size_t window = static_cast<std::size_t>(std::max(threads, 1)) * 4;
    // The budget is at least twice the largest member that is handled in memory.
    const std::uint64_t budget = std::max<std::uint64_t>(256ull << 20, options.wholeMemberLimit * 2);
    std::mutex mutex;
    std::condition_variable workReady, pieceDone;
    std::size_t nextClaim = 0, writerAt = 0;
    std::uint64_t inFlight = 0;
    bool stop = false;

    // Call only with the mutex held, as it also moves nextClaim past the streamed members. With 4
    // threads the window is 16, so while the writer is at 10, members up to 25 can be claimed. The
    // member the writer needs next is exempt from the budget, so a full budget cannot block it.
    const auto claimable = [&] {
        while (nextClaim < count && big[nextClaim]) ++nextClaim;
        if (nextClaim >= count) return false;
        return nextClaim < writerAt + window && (nextClaim == writerAt || inFlight + members[nextClaim].size <= budget);
    };
    const auto runPiece = [&](std::size_t i, libdeflate_compressor* c) {
        Piece p;
        // The slow part runs without the lock, on a local piece.
        makePiece(members[i], options.level, c, p);
        std::lock_guard lock(mutex);
        // The move below replaces the whole piece, so claimed has to be set again here or it would
        // be cleared.
        p.claimed = p.done = true;
        pieces[i] = std::move(p);
        pieceDone.notify_all();
    };

    // The workers are jobs of the process's pool; one that no thread has taken when the archive is
    // written never runs.
    os::Background workers;
    for (int t = 0; t < threads; ++t) {
        workers.add([&] {
            // A libdeflate compressor must not be used by two threads at once, so each job has its
            // own. Levels are clamped to at least 1 even for storing, where makePiece leaves the
            // compressor unused.
            libdeflate_compressor* c = libdeflate_alloc_compressor(std::clamp(options.level, 1, 12));
            for (;;) {
                std::size_t i;
                {
                    std::unique_lock lock(mutex);
                    workReady.wait(lock, [&] { return stop || nextClaim >= count || claimable(); });
                    // The wait also ends when no member is left, in which case claimable() is
                    // false and the job ends.
                    if (stop || !claimable()) break;
                    i = nextClaim++;
                    pieces[i].claimed = true;
                    // Counts the size from the member list; the writer later subtracts the same
                    // number, even if the file has changed size since.
                    inFlight += members[i].size;
                }
                runPiece(i, c);
            }
            libdeflate_free_compressor(c);
        });
    }
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so that a job between its check and its wait cannot miss the
            // wake-up.
            stop = true;
        }
        workReady.notify_all();
        workers.dropPending();
    };

    libdeflate_compressor* own = libdeflate_alloc_compressor(std::clamp(options.level, 1, 12));
    ArchiveFile out(fd);
    std::vector<CentralRecord> records;
    records.reserve(count);
    std::optional<QString> error;
    for (std::size_t i = 0; i < count && !error; ++i) {
        const WriteMember& m = members[i];
        if (options.memberBegin) options.memberBegin(i);
        CentralRecord r;
        r.name = m.name;
        r.flags = m.utf8 ? kFlagUtf8 : 0;
        dosDateTime(m.mtime, r.date, r.time);
        Piece piece;
        bool selfMade = false;
        {
            std::unique_lock lock(mutex);
            // Moving the writer forward shifts the window, which is why the jobs are woken right
            // after this block.
            writerAt = i;
            if (!big[i] && !pieces[i].claimed) {
                // Nobody has it yet: claim it (and everything skipped before it) here.
                pieces[i].claimed = true;
                // Keeps the jobs from claiming this member or an earlier one again.
                nextClaim = std::max(nextClaim, i + 1);
                selfMade = true;
            }
        }
        workReady.notify_all();
        if (big[i]) {
            error = streamMember(m, options.level, out, r, [&](std::uint64_t done) {
                if (options.memberProgress) options.memberProgress(i, done);
            });
            records.push_back(std::move(r));
            continue;
        }
        if (selfMade) {
            // A piece made here was not added to inFlight, so nothing is subtracted for it.
            makePiece(m, options.level, own, piece);
        } else {
            std::unique_lock lock(mutex);
            pieceDone.wait(lock, [&] { return pieces[i].done; });
            // Moved out so that its memory is freed at the end of this round, once the data is
            // written.
            piece = std::move(pieces[i]);
            pieces[i].data.clear();
            inFlight -= m.size;
        }
        // The smaller inFlight may let a job claim a member that did not fit the budget before.
        workReady.notify_all();
        if (piece.error) {
            error = piece.error;
            break;
        }
        r.method = piece.method;
        r.crc = piece.crc;
        r.size = piece.size;
        r.compressed = piece.data.size();
        r.offset = out.offset();
        const bool zip64 = r.size >= kMax32 || r.compressed >= kMax32;
        if (!out.write(localHeader(r, zip64)) || !out.write(piece.data)) error = QStringLiteral("the archive cannot be written");
        if (options.memberProgress) options.memberProgress(i, piece.size);
        records.push_back(std::move(r));
    }
    // Runs after an error too, so that the jobs stop claiming members.
    finish();
    libdeflate_free_compressor(own);

    if (!error) {
        // The central directory starts right behind the last member; its size is the distance to
        // the offset after its last header.
        const std::uint64_t cdOffset = out.offset();
        for (const CentralRecord& r : records) {
            if (!out.write(centralHeader(r))) {
                error = QStringLiteral("the archive cannot be written");
                break;
            }
        }
        // The flush belongs to the test: the last bytes are still buffered, and a full disk may
        // show only here.
        if (!error && (!out.write(endRecords(records.size(), cdOffset, out.offset() - cdOffset)) || !out.flush()))
            error = QStringLiteral("the archive cannot be written");
    }
    // close() can report a write error that was held back, so its result counts. An earlier error
    // is kept.
    if (::close(fd) != 0 && !error) error = errnoText(archive, errno);
    // Replaces an existing archive in one step; until then the old file stays as it was.
    if (!error && ::rename(work.c_str(), archive.c_str()) != 0) error = errnoText(archive, errno);
    if (error) ::unlink(work.c_str());
    return error;
}

}  // namespace veltrane::archive
