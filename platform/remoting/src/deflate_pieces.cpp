/*
 * Compresses data in pieces whose deflate blocks can be joined, each with its own Adler-32
 * checksum, which adlerJoin can merge without reading the data again. Separately, a per-thread
 * slot hands one PackedAhead from offerPackedAhead to takePackedAhead, so both must run on the
 * same thread.
 */
#include "veltrane/remoting/deflate_pieces.h"

#include "veltrane/remoting/errors.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

namespace veltrane::remoting {

DeflatedPiece deflatePiece(const char* in, qsizetype size, qsizetype dictionary, int level) {
    DeflatedPiece piece;
    piece.size = size;
    z_stream s{};
    // Negative window bits give raw deflate, with no zlib header or trailer between joined pieces.
    if (deflateInit2(&s, std::clamp(level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CompressionError("The message body could not be compressed.");
    bool failed = false;
    // The dictionary is the data just before the input, so that many bytes must be readable there;
    // deflate looks back at most 32 KiB.
    dictionary = std::clamp<qsizetype>(dictionary, 0, 32 * 1024);
    if (dictionary > 0 &&
        deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(in - dictionary), static_cast<uInt>(dictionary)) != Z_OK)
        failed = true;
    piece.blocks.resize(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(size))) + 64);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    s.avail_in = static_cast<uInt>(size);
    qsizetype done = 0;
    while (!failed) {
        s.next_out = reinterpret_cast<Bytef*>(piece.blocks.data() + done);
        s.avail_out = static_cast<uInt>(piece.blocks.size() - done);
        // A sync flush ends on a byte boundary without marking a final block, so another piece can
        // follow.
        const int rc = deflate(&s, Z_SYNC_FLUSH);
        done = piece.blocks.size() - static_cast<qsizetype>(s.avail_out);
        if (rc != Z_OK && rc != Z_BUF_ERROR) failed = true;
        if (s.avail_in == 0 && s.avail_out > 0) break;  // all read, and the flush marker is out
        piece.blocks.resize(piece.blocks.size() * 2);
    }
    deflateEnd(&s);
    if (failed) throw CompressionError("The message body could not be compressed.");
    piece.blocks.truncate(done);
    piece.adler = adlerOf(in, size);
    return piece;
}

std::uint32_t adlerJoin(std::uint32_t first, std::uint32_t second, qsizetype secondSize) {
    return static_cast<std::uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

std::uint32_t adlerOf(const char* data, qsizetype size) {
    return libdeflate_adler32(1, data, static_cast<std::size_t>(size));
}

namespace {
thread_local std::optional<PackedAhead> packedAhead;
}

void offerPackedAhead(PackedAhead ahead) { packedAhead = std::move(ahead); }

std::optional<PackedAhead> takePackedAhead() {
    std::optional<PackedAhead> out = std::move(packedAhead);
    // A moved-from optional still counts as holding a value, so without this reset the next take
    // would return an emptied one.
    packedAhead.reset();
    return out;
}

}  // namespace veltrane::remoting
