#include "veltrane/remoting/binmessage.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "bytestream.h"
#include "sidebyside.h"
#include "variantcodec.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/lazy_library.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/classregistry.h"
#include "veltrane/remoting/complextype.h"
#include "veltrane/remoting/deflateahead.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/roarray.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane::remoting {

namespace {

constexpr std::uint8_t kFlagCompressed = 0x01;
constexpr std::string_view kEncryptedSignature = "roroc";

// The GUID in its binary layout: Data1 (4 bytes), Data2 and Data3 (2 bytes each), little-endian,
// then the 8 bytes of Data4.
void putGuid(char* out, const QUuid& id) {
    const std::uint32_t d1 = id.data1;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((d1 >> (8 * i)) & 0xFF);
    out[4] = static_cast<char>(id.data2 & 0xFF);
    out[5] = static_cast<char>(id.data2 >> 8);
    out[6] = static_cast<char>(id.data3 & 0xFF);
    out[7] = static_cast<char>(id.data3 >> 8);
    std::memcpy(out + 8, id.data4, 8);
}

QUuid getGuid(const char* in) {
    auto b = [in](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    const uint d1 = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
    const auto d2 = static_cast<ushort>(b(4) | (b(5) << 8));
    const auto d3 = static_cast<ushort>(b(6) | (b(7) << 8));
    return QUuid(d1, d2, d3, static_cast<uchar>(b(8)), static_cast<uchar>(b(9)), static_cast<uchar>(b(10)), static_cast<uchar>(b(11)),
                 static_cast<uchar>(b(12)), static_cast<uchar>(b(13)), static_cast<uchar>(b(14)), static_cast<uchar>(b(15)));
}

// Streams at least this long travel as slices of the message's block rather than copies.
constexpr qsizetype kShareFrom = 64 * 1024;

// Deflate never packs more than 1032 bytes into one: no stream inflates beyond this.
qsizetype mostInflated(qsizetype compressed) { return compressed * 1032 + 4096; }

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

struct Compressor {
    int level = -1;
    libdeflate_compressor* c = nullptr;
    ~Compressor() { libdeflate_free_compressor(c); }
    libdeflate_compressor* at(int wanted) {
        if (c && level == wanted) return c;
        libdeflate_free_compressor(c);
        c = libdeflate_alloc_compressor(wanted);
        level = wanted;
        if (!c) throw CompressionError("The message body could not be compressed.");
        return c;
    }
};

// The size a body will inflate to, from its first bytes: a reply that carries a data packet
// announces it near its start (the Binary's present byte and length, then the Variant byte
// array's type and length). Without one, a few times the compressed size. Only an estimate.
qsizetype inflatedEstimate(const char* data, qsizetype size, qsizetype limit) {
    const qsizetype fallback = std::clamp<qsizetype>(size * 4, 4096, std::max<qsizetype>(limit, 1));
    unsigned char head[2048];
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return fallback;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = static_cast<uInt>(std::min<qsizetype>(size, 1 << 30));
    zs.next_out = head;
    zs.avail_out = sizeof head;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const qsizetype got = static_cast<qsizetype>(sizeof head - zs.avail_out);
    inflateEnd(&zs);
    if (rc == Z_STREAM_END) return std::max<qsizetype>(got, 1);
    if (rc != Z_OK) return fallback;
    auto i32 = [&](qsizetype at) {
        return static_cast<std::uint32_t>(head[at]) | (static_cast<std::uint32_t>(head[at + 1]) << 8) |
               (static_cast<std::uint32_t>(head[at + 2]) << 16) | (static_cast<std::uint32_t>(head[at + 3]) << 24);
    };
    for (qsizetype at = 0; at + 13 <= got; ++at) {
        if (head[at] != 1) continue;
        const std::uint32_t binary = i32(at + 1);
        if (i32(at + 5) != static_cast<std::uint32_t>(varByteArray) || binary < 8 || i32(at + 9) != binary - 8) continue;
        const qsizetype whole = at + 5 + static_cast<qsizetype>(binary) + 64 * 1024;  // and the values after it
        return std::clamp<qsizetype>(whole, 4096, std::min(limit, mostInflated(size)));
    }
    return std::min(fallback, mostInflated(size));
}

// Inflates one zlib stream into one block, sized from the stream's first bytes and never beyond
// `limit`, so that a small hostile body cannot make the reader allocate more than the limit.
// The result keeps `room` bytes in front of the body.
QByteArray inflateBody(const char* data, qsizetype size, qsizetype limit, qsizetype room) {
    thread_local Decompressor z;
    if (!z.d) throw CompressionError("The message body could not be decompressed.");
    qsizetype capacity = inflatedEstimate(data, size, limit);
    for (;;) {
        // sized as estimated, never rounded up: a hostile body gets no more than the limit; a kept
        // block of an earlier message may be larger, and is used whole (it costs nothing more)
        QByteArray out = os::LargeBlocks::take(room + capacity);
        if (out.isNull()) {
            out = QByteArray(room + capacity, Qt::Uninitialized);
            adviseHugePages(out);
        } else {
            capacity = std::min<qsizetype>(out.capacity() - room, limit);
            out.resize(room + capacity);
        }
        std::size_t used = 0, produced = 0;
        const libdeflate_result r = libdeflate_zlib_decompress_ex(z.d, data, static_cast<std::size_t>(size), out.data() + room,
                                                                  static_cast<std::size_t>(capacity), &used, &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            out.truncate(room + static_cast<qsizetype>(produced));
            return out;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) throw CompressionError("The message body could not be decompressed.");
        if (capacity >= limit) throw CompressionError("The message body inflates beyond " + std::to_string(limit) + " bytes.");
        capacity = std::min<qsizetype>(capacity * 2, limit);
    }
}

}  // namespace

BinMessage::BinMessage() : clientId_(QUuid::createUuid()) {}
BinMessage::BinMessage(const QUuid& clientId) : clientId_(clientId) {}

// --- bodies ---

void BinMessage::begin(MessageKind kind) {
    buffer_ = QByteArray(kHeaderSize, '\0');
    readPos_ = kHeaderSize;
    kind_ = kind;
}

void BinMessage::startRequest(std::string_view library, std::string_view service, std::string_view method) {
    library_ = std::string(library);
    startReply(service, method);
}

void BinMessage::startReply(std::string_view service, std::string_view method) {
    begin(MessageKind::Message);
    writeName(service);
    writeName(method);
}

void BinMessage::startEvent(std::string_view library, std::string_view sink, std::string_view event) {
    library_ = std::string(library);
    begin(MessageKind::Event);
    writeName(sink);
    writeName(event);
}

void BinMessage::writeException(std::string_view className, std::string_view message) {
    begin(MessageKind::Exception);
    writeName(className);
    detail::ByteWriter(buffer_).lengthPrefixed(message);
}

void BinMessage::releaseBody() {
    os::LargeBlocks::giveBack(std::move(buffer_));  // a large body's block serves the next large message
    readPos_ = kHeaderSize;
}

// --- frame ---

namespace {
void writeHeader(char* h, bool compressed, MessageKind kind, const QUuid& clientId) {
    std::memcpy(h, BinMessage::kSignature.data(), BinMessage::kSignature.size());
    h[5] = static_cast<char>(compressed ? kFlagCompressed : 0);
    h[6] = static_cast<char>(kind);
    std::memset(h + 7, 0, 5);
    putGuid(h + 12, clientId);
}
std::atomic<int> compressionLevel{Z_DEFAULT_COMPRESSION};
std::atomic<int> compressionThreadCap{0};

int workersFor(qsizetype size) {
    if (size < BinMessage::kPiecesFrom) return 1;
    const int cap = compressionThreadCap.load();
    return cap > 0 ? std::min(cap, 4) : detail::sideBySidePieces();
}

// The second byte of a zlib header for a level (the first is 0x78: deflate, 32 KB window).
char zlibFlags(int level) {
    if (level <= 1) return 0x01;
    if (level <= 5) return 0x5E;
    if (level == 6) return static_cast<char>(0x9C);
    return static_cast<char>(0xDA);
}

// ISA-L's deflate (igzip), opened the first time a body is compressed at the fastest level: at
// that level it packs a piece several times as fast as zlib, about as small, and its sync-flushed
// blocks string into one zlib stream as zlib's do. Where it is not installed zlib packs the pieces.
os::LazyLibrary& isalLibrary() {
    static os::LazyLibrary lib({"libisal.so.2", "libisal.so"});
    return lib;
}
#define ISAL(fn) VELTRANE_LAZY_CALL(isalLibrary(), fn)

// Whether the pieces of a body at this level go through ISA-L: at the fastest level (the server's
// replies), where a piece is wanted fast rather than small. ISA-L's second level: as fast as its
// first on such bodies, and smaller.
constexpr int kIsalLevel = 2;
bool piecesByIsal(int level) { return level == 1 && isalLibrary().available(); }

// One piece of the body as raw deflate blocks that end on a byte boundary and do not end the
// stream, so the next piece follows straight on. The 32 KB in front of the piece are its
// dictionary, as a single compressor would have seen them.
struct Piece {
    const Bytef* in = nullptr;
    std::size_t size = 0;
    std::size_t dictionary = 0;
    QByteArray out;
    uLong adler = 1;
    bool failed = false;

    void pack(int level) {
        if (piecesByIsal(level)) packWithIsal();
        else packWithZlib(level);
    }

    void packWithIsal() {
        thread_local std::unique_ptr<std::uint8_t[]> levelBuffer(new std::uint8_t[ISAL_DEF_LVL2_DEFAULT]);
        auto s = std::make_unique<isal_zstream>();  // its history and hash tables: too large for a worker's stack
        ISAL(isal_deflate_init)(s.get());
        s->level = kIsalLevel;
        s->level_buf = levelBuffer.get();
        s->level_buf_size = ISAL_DEF_LVL2_DEFAULT;
        s->gzip_flag = IGZIP_DEFLATE;
        s->flush = SYNC_FLUSH;
        s->end_of_stream = 0;
        if (dictionary > 0 && ISAL(isal_deflate_set_dict)(s.get(), const_cast<std::uint8_t*>(in - dictionary),
                                                          static_cast<std::uint32_t>(dictionary)) != COMP_OK) {
            failed = true;
            return;
        }
        // Room for a piece that packs to half or less (the rows of a result pack to a fifth), grown
        // when it does not: a block of its bound would pass the server's threshold for blocks mapped
        // for themselves and fault in fresh pages for each piece.
        resizeHuge(out, static_cast<qsizetype>(size / 2 + 4096));
        s->next_in = const_cast<std::uint8_t*>(in);
        s->avail_in = static_cast<std::uint32_t>(size);
        qsizetype done = 0;
        for (;;) {
            s->next_out = reinterpret_cast<std::uint8_t*>(out.data() + done);
            s->avail_out = static_cast<std::uint32_t>(out.size() - done);
            const int rc = ISAL(isal_deflate)(s.get());
            done = out.size() - static_cast<qsizetype>(s->avail_out);
            if (rc != COMP_OK) {
                failed = true;
                break;
            }
            if (s->avail_in == 0 && s->avail_out > 0) break;  // all read, and the flush is out
            resizeHuge(out, out.size() * 2);
        }
        out.truncate(done);
        adler = libdeflate_adler32(1, in, size);
    }

    void packWithZlib(int level) {
        z_stream s{};
        if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        if (dictionary > 0 && deflateSetDictionary(&s, in - dictionary, static_cast<uInt>(dictionary)) != Z_OK) failed = true;
        out.resize(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(size)) + 64));
        s.next_in = const_cast<Bytef*>(in);
        s.avail_in = static_cast<uInt>(size);
        qsizetype done = 0;
        while (!failed) {
            s.next_out = reinterpret_cast<Bytef*>(out.data() + done);
            s.avail_out = static_cast<uInt>(out.size() - done);
            const int rc = deflate(&s, Z_SYNC_FLUSH);
            done = out.size() - static_cast<qsizetype>(s.avail_out);
            if (rc != Z_OK && rc != Z_BUF_ERROR) failed = true;
            if (s.avail_in == 0 && s.avail_out > 0) break;  // all read, and the flush marker is out
            out.resize(out.size() * 2);
        }
        deflateEnd(&s);
        out.truncate(done);
        adler = libdeflate_adler32(1, in, size);
    }
};

// A final, empty deflate block (fixed codes): ends a stream whose pieces all ended with a flush.
constexpr char kEmptyFinalBlock[] = {0x03, 0x00};

}  // namespace

// --- compression ahead of encode() ---

namespace {
std::atomic<double> g_aheadRate{0};
}

double DeflateAhead::bytesPerMs() { return g_aheadRate.load(std::memory_order_relaxed); }

struct DeflateAhead::Piece {
    ::veltrane::remoting::Piece p;  // in (in the writer's block), size, dictionary, out, adler, failed
    int level = 0;
    uLong dictionaryAdler = 1;               // of the dictionary's bytes, which the piece's matches may reach
    std::shared_ptr<std::atomic<int>> busy;  // the owner's count of pieces neither compressed nor dropped

    // A worker first copies the piece's bytes and its dictionary out of the writer's block, then
    // compresses the copy: the writer waits only for the copy before it moves or frees the block.
    enum State { Queued, Copying, Running, Done, Dropped };
    std::atomic<int> state{Queued};
    std::mutex mutex;
    std::condition_variable changed;

    void moveTo(State next) {
        {
            std::lock_guard lock(mutex);
            state.store(next, std::memory_order_release);
        }
        changed.notify_all();
    }
    // Compresses the piece unless it was taken (or dropped) before.
    void run() {
        int queued = Queued;
        if (!state.compare_exchange_strong(queued, Copying, std::memory_order_acq_rel)) return;
        const std::size_t before = p.dictionary;
        QByteArray own(static_cast<qsizetype>(before + p.size), Qt::Uninitialized);
        std::memcpy(own.data(), p.in - before, before + p.size);
        moveTo(Running);
        ::veltrane::remoting::Piece q;
        q.in = reinterpret_cast<const Bytef*>(own.constData()) + before;
        q.size = p.size;
        q.dictionary = before;
        dictionaryAdler = libdeflate_adler32(1, q.in - before, before);
        const auto t0 = std::chrono::steady_clock::now();
        q.pack(level);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > 0 && !q.failed) g_aheadRate.store(double(p.size) / ms, std::memory_order_relaxed);
        p.out = std::move(q.out);
        p.adler = q.adler;
        p.failed = q.failed;
        moveTo(Done);
        busy->fetch_sub(1, std::memory_order_acq_rel);
    }
    // Drops the piece unless a worker took it.
    void drop() {
        int queued = Queued;
        if (state.compare_exchange_strong(queued, Dropped, std::memory_order_acq_rel)) busy->fetch_sub(1, std::memory_order_acq_rel);
    }
    int now() const { return state.load(std::memory_order_acquire); }
    // Waits until the piece no longer reads the writer's block.
    void waitCopied() {
        if (now() != Copying) return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return now() != Copying; });
    }
    // Waits until the piece is no longer being compressed.
    void waitEnded() {
        if (now() != Copying && now() != Running) return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return now() != Copying && now() != Running; });
    }
    // Whether the bytes of the piece and of its dictionary are still those it was compressed from.
    bool unchanged() const {
        return libdeflate_adler32(1, p.in - p.dictionary, p.dictionary) == dictionaryAdler &&
               libdeflate_adler32(1, p.in, p.size) == p.adler;
    }
};

namespace {
// The ranges writers on this thread handed over, for the next encode() here (some perhaps still
// being compressed), and how many of them the last encode() here used.
thread_local std::vector<std::shared_ptr<DeflateAhead::Piece>> t_handedOver;
thread_local std::size_t t_reused = 0;

// The writer keeps a core of its own: the pieces under way take the others (one at least), and
// no more than one fewer than a message's pieces.
int mostAhead() {
    static const int most = std::clamp(detail::coresAvailable() - 1, 1, std::max(detail::sideBySidePieces() - 1, 1));
    return most;
}
}  // namespace

DeflateAhead::DeflateAhead() {
    const int level = BinMessage::defaultCompressionLevel();
    level_ = level < 0 ? 6 : level;
}

DeflateAhead::~DeflateAhead() { discard(); }

bool DeflateAhead::ready() const { return enabled() && (!busy_ || busy_->load(std::memory_order_acquire) < mostAhead()); }

void DeflateAhead::add(const char* bytes, qsizetype size, qsizetype dictionary) {
    if (!enabled() || size <= 0) return;
    if (!busy_) busy_ = std::make_shared<std::atomic<int>>(0);
    auto piece = std::make_shared<Piece>();
    piece->level = level_;
    piece->p.in = reinterpret_cast<const Bytef*>(bytes);
    piece->p.size = static_cast<std::size_t>(size);
    piece->p.dictionary = static_cast<std::size_t>(std::clamp<qsizetype>(dictionary, 0, 32 * 1024));
    piece->busy = busy_;
    busy_->fetch_add(1, std::memory_order_acq_rel);
    pieces_.push_back(piece);
    detail::runLater([piece] { piece->run(); });
}

void DeflateAhead::settle() {
    // The pieces no worker has taken, newest first (the workers take the oldest), then those under way.
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) (*it)->run();
    for (const auto& piece : pieces_) piece->waitEnded();
}

void DeflateAhead::pause() {
    // Those under way go on with their copies of the bytes.
    for (const auto& piece : pieces_) piece->drop();
    for (const auto& piece : pieces_) piece->waitCopied();
    std::erase_if(pieces_, [](const std::shared_ptr<Piece>& piece) { return piece->now() == Piece::Dropped; });
}

void DeflateAhead::rebase(std::ptrdiff_t delta) {
    for (auto& piece : pieces_) piece->p.in += delta;
}

void DeflateAhead::discard() {
    for (const auto& piece : pieces_) piece->drop();
    for (const auto& piece : pieces_) piece->waitCopied();
    pieces_.clear();
}

void DeflateAhead::handOver() {
    pause();  // encode() compresses the rest of the body while the pieces under way end
    for (auto& piece : pieces_) t_handedOver.push_back(std::move(piece));
    pieces_.clear();
}

std::size_t DeflateAhead::ranges() const { return pieces_.size(); }

std::size_t DeflateAhead::reusedByLastEncode() { return t_reused; }

namespace {

// One zlib stream of the body: the pieces compressed ahead (none, or those that fit the body, in
// order), what lies before and between them, and the rest after them in `workers` pieces side by
// side. The rest's pieces go through zlib, which can end a piece without ending the stream, each
// of one share, and its last through libdeflate on this thread, of `lastShares` shares (libdeflate
// is that many times as fast). Pieces still under way when the rest is done are waited for: when
// one failed or its bytes changed meanwhile, it is dropped from `ahead` and nothing is returned,
// for the caller to string the body again from those that hold.
std::optional<QByteArray> stringPieces(std::vector<std::shared_ptr<DeflateAhead::Piece>>& ahead, const Bytef* in, std::size_t size,
                                       int level, libdeflate_compressor* c, int workers, int lastShares) {
    int underWay = 0;
    for (const auto& a : ahead) underWay += a->now() != DeflateAhead::Piece::Done ? 1 : 0;
    std::size_t at = 0;
    std::vector<Piece> gaps;  // gap i lies before ahead piece i; the pieces of the rest follow
    for (const auto& a : ahead) {
        const auto from = static_cast<std::size_t>(a->p.in - in);
        Piece gap;
        gap.in = in + at;
        gap.size = from - at;
        gap.dictionary = std::min<std::size_t>(at, 32 * 1024);
        gaps.push_back(std::move(gap));
        at = from + a->p.size;
    }
    // ISA-L's pieces are faster than libdeflate: then the rest goes all into pieces (the last one to
    // the end of the body), and an empty final block ends the stream.
    const bool byIsal = piecesByIsal(level);
    const int restPieces = byIsal ? workers : workers - 1;
    const std::size_t share = (size - at) / static_cast<std::size_t>(byIsal ? workers : workers - 1 + lastShares);
    for (int k = 0; k < restPieces; ++k) {
        Piece p;
        p.in = in + at;
        p.size = byIsal && k + 1 == restPieces ? size - at : share;
        p.dictionary = std::min<std::size_t>(at, 32 * 1024);
        at += p.size;
        gaps.push_back(std::move(p));
    }
    const std::size_t lastSize = size - at;
    QByteArray last;
    std::size_t lastPacked = 0;
    if (lastSize > 0) last = QByteArray(static_cast<qsizetype>(libdeflate_deflate_compress_bound(c, lastSize)), Qt::Uninitialized);
    // Job 0, on this thread, is the last piece; job i the gap or piece i - 1.
    detail::runSideBySide(gaps.size() + 1, [&](std::size_t i) {
        if (i > 0) {
            if (gaps[i - 1].size > 0) gaps[i - 1].pack(level);
            return;
        }
        if (lastSize > 0)
            lastPacked = libdeflate_deflate_compress(c, in + at, lastSize, last.data(), static_cast<std::size_t>(last.size()));
    });
    if (lastSize > 0 && lastPacked == 0) throw CompressionError("The message body could not be compressed.");
    if (underWay > 0) {
        for (const auto& a : ahead) a->waitEnded();
        const std::size_t before = ahead.size();
        std::erase_if(ahead, [](const std::shared_ptr<DeflateAhead::Piece>& a) { return a->p.failed || !a->unchanged(); });
        if (ahead.size() != before) return std::nullopt;
    }
    uLong adler = 1;
    qsizetype packed = 2 + 4 + (lastSize > 0 ? static_cast<qsizetype>(lastPacked) : qsizetype(sizeof kEmptyFinalBlock));
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        if (gaps[i].failed) throw CompressionError("The message body could not be compressed.");
        if (gaps[i].size > 0) adler = adler32_combine(adler, gaps[i].adler, static_cast<z_off_t>(gaps[i].size));
        packed += gaps[i].out.size();
        if (i < ahead.size()) {
            adler = adler32_combine(adler, ahead[i]->p.adler, static_cast<z_off_t>(ahead[i]->p.size));
            packed += ahead[i]->p.out.size();
        }
    }
    if (lastSize > 0) adler = adler32_combine(adler, libdeflate_adler32(1, in + at, lastSize), static_cast<z_off_t>(lastSize));
    QByteArray out = bufferWithRoom(0, BinMessage::kHeaderSize + packed);
    char* w = out.data() + BinMessage::kHeaderSize;
    *w++ = 0x78;
    *w++ = zlibFlags(level);
    auto put = [&w](const QByteArray& bytes) {
        std::memcpy(w, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        w += bytes.size();
    };
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        put(gaps[i].out);
        if (i < ahead.size()) put(ahead[i]->p.out);
    }
    if (lastSize > 0) {
        std::memcpy(w, last.constData(), lastPacked);
        w += lastPacked;
    } else {
        std::memcpy(w, kEmptyFinalBlock, sizeof kEmptyFinalBlock);
        w += sizeof kEmptyFinalBlock;
    }
    for (int shift = 24; shift >= 0; shift -= 8) *w++ = static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// The body strung with the pieces compressed ahead that lie inside it at their place, with their
// bytes (and those of their dictionary) as they were compressed; nothing when none does.
std::optional<QByteArray> encodeAhead(std::vector<std::shared_ptr<DeflateAhead::Piece>>& ahead, const Bytef* in, std::size_t size,
                                      int level, libdeflate_compressor* c) {
    for (;;) {
        std::sort(ahead.begin(), ahead.end(), [](const auto& a, const auto& b) { return a->p.in < b->p.in; });
        std::size_t at = 0;
        const auto body = reinterpret_cast<std::uintptr_t>(in);
        std::erase_if(ahead, [&](const std::shared_ptr<DeflateAhead::Piece>& a) {
            const Piece& p = a->p;
            const auto from = reinterpret_cast<std::uintptr_t>(p.in);  // addresses of any block: compared as numbers
            // A piece still being compressed is checked for its bytes once it has ended.
            const bool fits = a->level == level && from >= body + at && from - p.dictionary >= body && p.size <= size &&
                              from - body <= size - p.size && (a->now() != DeflateAhead::Piece::Done || (!p.failed && a->unchanged()));
            if (fits) at = static_cast<std::size_t>(from - body) + p.size;
            return !fits;
        });
        if (ahead.empty()) return std::nullopt;
        int underWay = 0;
        for (const auto& a : ahead) underWay += a->now() != DeflateAhead::Piece::Done ? 1 : 0;
        // The rest on the cores the pieces still under way leave free (this thread's at least); its
        // last piece through libdeflate, about three times as fast as zlib on such a body.
        const int workers = std::max(1, std::min(workersFor(static_cast<qsizetype>(size - at)), detail::coresAvailable() - underWay));
        if (std::optional<QByteArray> out = stringPieces(ahead, in, size, level, c, workers, 3)) return out;
    }
}

}  // namespace

void BinMessage::setCompressionThreads(int threads) { compressionThreadCap.store(std::max(threads, 0)); }

void BinMessage::setDefaultCompressionLevel(int level) { compressionLevel.store(level < 0 || level > 9 ? Z_DEFAULT_COMPRESSION : level); }

int BinMessage::defaultCompressionLevel() { return compressionLevel.load(); }

QByteArray BinMessage::encode() const {
    // What a writer on this thread compressed ahead is taken here, used or not.
    std::vector<std::shared_ptr<DeflateAhead::Piece>> ahead = std::move(t_handedOver);
    t_handedOver.clear();
    t_reused = 0;
    const qsizetype size = bodySize();
    if (!useCompression_ || size < kCompressionThreshold) {
        if (buffer_.size() < kHeaderSize) buffer_ = QByteArray(kHeaderSize, '\0');
        writeHeader(buffer_.data(), false, kind_, clientId_);
        return buffer_;
    }
    const int level = defaultCompressionLevel();
    const auto* in = reinterpret_cast<const Bytef*>(buffer_.constData() + kHeaderSize);
    if (level == 0) {  // stored blocks: zlib's own form
        uLongf bound = compressBound(static_cast<uLong>(size));
        QByteArray out = bufferWithRoom(0, kHeaderSize + static_cast<qsizetype>(bound));
        if (compress2(reinterpret_cast<Bytef*>(out.data() + kHeaderSize), &bound, in, static_cast<uLong>(size), 0) != Z_OK)
            throw CompressionError("The message body could not be compressed.");
        out.truncate(kHeaderSize + static_cast<qsizetype>(bound));
        writeHeader(out.data(), true, kind_, clientId_);
        return out;
    }
    // The whole body at once (libdeflate writes the same zlib stream format, faster than zlib).
    thread_local Compressor z;
    libdeflate_compressor* c = z.at(level < 0 ? 6 : level);
    if (!ahead.empty()) {
        if (std::optional<QByteArray> out = encodeAhead(ahead, in, static_cast<std::size_t>(size), level < 0 ? 6 : level, c)) {
            t_reused = ahead.size();
            writeHeader(out->data(), true, kind_, clientId_);
            return std::move(*out);
        }
    }
    if (const int workers = workersFor(size); workers > 1) {
        // A large body in pieces, each on a thread of its own, strung into one zlib stream; the
        // last piece (two shares: libdeflate is about twice as fast as zlib) on this thread.
        std::vector<std::shared_ptr<DeflateAhead::Piece>> none;
        QByteArray out = *stringPieces(none, in, static_cast<std::size_t>(size), level < 0 ? 6 : level, c, workers, 2);
        writeHeader(out.data(), true, kind_, clientId_);
        return out;
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(c, static_cast<std::size_t>(size));
    QByteArray out = bufferWithRoom(0, kHeaderSize + static_cast<qsizetype>(bound));
    const std::size_t packed = libdeflate_zlib_compress(c, in, static_cast<std::size_t>(size), out.data() + kHeaderSize, bound);
    if (packed == 0) throw CompressionError("The message body could not be compressed.");
    out.truncate(kHeaderSize + static_cast<qsizetype>(packed));
    writeHeader(out.data(), true, kind_, clientId_);
    return out;
}

void BinMessage::checkHeader(const char* data, qsizetype size) const {
    // The signature first, on as many bytes as there are: a short reply that is not ours is a
    // wrong header, a short reply that begins like ours has ended early.
    const qsizetype sigLen = std::min<qsizetype>(size, static_cast<qsizetype>(kSignature.size()));
    if (sigLen > 0 && std::memcmp(data, kSignature.data(), static_cast<size_t>(sigLen)) != 0) {
        bool encrypted = size >= 5 && std::memcmp(data, kEncryptedSignature.data(), 5) == 0;
        throw InvalidBinaryHeaderError(encrypted);
    }
    if (size < kHeaderSize) throw EndOfStreamError();
}

void BinMessage::adoptHeader(const char* data) {
    kind_ = static_cast<MessageKind>(static_cast<std::uint8_t>(data[6]));
    clientId_ = getGuid(data + 12);
    readPos_ = kHeaderSize;
}

void BinMessage::decode(const char* data, qsizetype size) {
    releaseBody();
    checkHeader(data, size);
    if (static_cast<std::uint8_t>(data[5]) & kFlagCompressed)
        buffer_ = inflateBody(data + kHeaderSize, size - kHeaderSize, maxBodySize_, kHeaderSize);
    else buffer_ = QByteArray(data, size);
    adoptHeader(data);
}

void BinMessage::decode(const QByteArray& data) {
    releaseBody();
    checkHeader(data.constData(), data.size());
    if (static_cast<std::uint8_t>(data[5]) & kFlagCompressed)
        buffer_ = inflateBody(data.constData() + kHeaderSize, data.size() - kHeaderSize, maxBodySize_, kHeaderSize);
    else buffer_ = data;  // shared, not copied
    adoptHeader(data.constData());
}

// --- names and server exceptions ---

void BinMessage::writeName(std::string_view name) { detail::ByteWriter(buffer_).lengthPrefixed(name); }

std::string BinMessage::readName(qsizetype limit) {
    detail::ByteReader r(buffer_.constData(), buffer_.size(), readPos_);
    std::string_view v = r.lengthPrefixedView(limit);
    return std::string(v);
}

MessageNames BinMessage::readNames() {
    MessageNames names;
    names.service = readName(kMaxNameLength);
    names.method = readName(kMaxNameLength);
    return names;
}

MessageNames BinMessage::readReplyHeader() {
    if (kind_ == MessageKind::Exception) raiseServerException();
    return readNames();
}

void BinMessage::raiseServerException() {
    std::string className = readName(kMaxNameLength);
    std::string text = readName(kMaxExceptionTextLength);
    // Extra fields of the framework's own exception classes follow; the client needs none.
    remoting::raiseServerException(className, text);
}

// --- values ---

#define VELTRANE_WRITER detail::ByteWriter w(writeBuffer())
#define VELTRANE_READER detail::ByteReader r(buffer_.constData(), buffer_.size(), readPos_)

void BinMessage::writeString(const QByteArray& gbk) {
    VELTRANE_WRITER;
    w.lengthPrefixed(gbk);
}
void BinMessage::writeText(const QString& text) { writeString(os::toGbk(text)); }
void BinMessage::writeWideString(const QString& text) {
    VELTRANE_WRITER;
    w.utf16(text);
}
void BinMessage::writeInteger(std::int32_t value) {
    VELTRANE_WRITER;
    w.fixed(value);
}
void BinMessage::writeInt64(std::int64_t value) {
    VELTRANE_WRITER;
    w.fixed(value);
}
void BinMessage::writeDouble(double value) {
    VELTRANE_WRITER;
    w.fixed(value);
}
void BinMessage::writeDateTime(TDateTime value) {
    VELTRANE_WRITER;
    w.fixed(value);
}
void BinMessage::writeBoolean(bool value) {
    VELTRANE_WRITER;
    w.fixed(std::int32_t{value ? 1 : 0});
}
void BinMessage::writeEnum(std::uint32_t ordinal) {
    VELTRANE_WRITER;
    w.fixed(ordinal);
}
void BinMessage::writeVariant(const Variant& value) {
    VELTRANE_WRITER;
    detail::writeVariant(w, value);
}
void BinMessage::writePresent(bool present) {
    VELTRANE_WRITER;
    w.u8(present ? 1 : 0);
}

void BinMessage::writeBinary(const Binary& stream) {
    VELTRANE_WRITER;
    w.u8(stream ? 1 : 0);
    if (stream) w.lengthPrefixed(*stream);
}

void BinMessage::writeBinary(Binary&& stream) {
    // A large stream with room in front of its bytes becomes the message's block: what the
    // message holds so far, the present byte and the length go into that room.
    if (stream && stream->size() >= kShareFrom && stream->size() <= INT32_MAX) {
        QByteArray& payload = *stream;
        const QByteArray& head = writeBuffer();
        char frame[5];
        frame[0] = 1;
        const auto n = static_cast<std::uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        if (roomInFront(payload) >= head.size() + 5) {
            prependInPlace(payload, frame, 5);
            prependInPlace(payload, head.constData(), head.size());
            buffer_ = std::move(payload);
            stream.reset();
            return;
        }
    }
    writeBinary(static_cast<const Binary&>(stream));
}

void BinMessage::writeStruct(const TROComplexType* value) {
    if (!value) {
        writePresent(false);
        return;
    }
    {
        VELTRANE_WRITER;
        w.u8(1);
        w.lengthPrefixed(value->className());
    }
    value->writeFields(*this);
}

void BinMessage::writeArray(const TROArray* value) {
    writePresent(value != nullptr);
    if (value) value->writeItems(*this);
}

QByteArray BinMessage::readString() {
    VELTRANE_READER;
    return r.lengthPrefixed();
}
QString BinMessage::readText() { return os::fromGbk(readString()); }
QString BinMessage::readWideString() {
    VELTRANE_READER;
    return r.utf16();
}
std::int32_t BinMessage::readInteger() {
    VELTRANE_READER;
    return r.fixed<std::int32_t>();
}
std::int64_t BinMessage::readInt64() {
    VELTRANE_READER;
    return r.fixed<std::int64_t>();
}
double BinMessage::readDouble() {
    VELTRANE_READER;
    return r.fixed<double>();
}
TDateTime BinMessage::readDateTime() {
    VELTRANE_READER;
    return r.fixed<double>();
}
bool BinMessage::readBoolean() { return readEnum() != 0; }
std::uint8_t BinMessage::readEnum() {
    VELTRANE_READER;
    return static_cast<std::uint8_t>(r.fixed<std::uint32_t>() & 0xFF);
}
Variant BinMessage::readVariant() {
    VELTRANE_READER;
    // A large byte array (a change packet a save sends) shares the message's block, as a large
    // Binary does, instead of being copied into memory of its own.
    if (buffer_.size() - readPos_ >= 8 + kShareFrom) {
        qsizetype at = readPos_;
        detail::ByteReader peek(buffer_.constData(), buffer_.size(), at);
        if (peek.i32() == varByteArray) {
            const std::string_view v = peek.lengthPrefixedView();
            if (static_cast<qsizetype>(v.size()) >= kShareFrom) {
                readPos_ = at;
                return Variant::fromBytes(sharedSlice(buffer_, v.data() - buffer_.constData(), static_cast<qsizetype>(v.size())));
            }
        }
    }
    return detail::readVariant(r);
}
bool BinMessage::readPresent() {
    VELTRANE_READER;
    return r.u8() != 0;
}
std::int32_t BinMessage::readCount(std::int64_t minItemSize) {
    VELTRANE_READER;
    return r.count(minItemSize);
}

Binary BinMessage::readBinary() {
    VELTRANE_READER;
    if (r.u8() == 0) return std::nullopt;
    const std::string_view v = r.lengthPrefixedView();
    const auto size = static_cast<qsizetype>(v.size());
    if (size < kShareFrom) return QByteArray(v.data(), size);
    return sharedSlice(buffer_, v.data() - buffer_.constData(), size);  // the message's block, shared
}

std::unique_ptr<TROComplexType> BinMessage::readStruct(const ClassInfo& expected) {
    std::string_view name;
    {
        VELTRANE_READER;
        if (r.u8() == 0) return nullptr;
        name = r.lengthPrefixedView();
    }
    // The items of an array carry the same class name again and again: resolve it once.
    ClassRegistry& registry = ClassRegistry::instance();
    const std::uint64_t generation = registry.generation();
    const ClassInfo* info = nullptr;
    if (lastClass_ && lastExpected_ == &expected && lastGeneration_ == generation && lastClassName_ == name) {
        info = lastClass_;
    } else {
        info = &registry.resolve(name, expected);
        if (!info->isStructure()) throw UnexpectedClassError(name, expected.name);
        lastClass_ = info;
        lastExpected_ = &expected;
        lastGeneration_ = generation;
        lastClassName_.assign(name);
    }
    std::unique_ptr<TROComplexType> object = info->createStruct();
    object->readFields(*this);
    return object;
}

#undef VELTRANE_WRITER
#undef VELTRANE_READER

}  // namespace veltrane::remoting
