#pragma once
// Deflate in pieces: parts of one message body packed apart (side by side on several threads, or
// while the bytes after them are still being written) and joined into the one zlib stream that any
// inflater reads. A piece is raw deflate blocks that end on a byte boundary without ending the
// stream (a sync flush), so the next piece's blocks follow straight on; a piece primed with the
// 32 KiB in front of it packs as a single compressor would have.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrane::remoting {

struct DeflatedPiece {
    QByteArray blocks;       // raw deflate, sync-flushed, not final
    std::uint32_t adler = 1;  // Adler-32 of the bytes packed
    qsizetype size = 0;       // how many bytes were packed
};

// Packs `size` bytes at `in` at a zlib level (1-9), primed with the `dictionary` bytes (at most
// 32 KiB) that stand in front of `in`. Throws CompressionError.
DeflatedPiece deflatePiece(const char* in, qsizetype size, qsizetype dictionary, int level);

// The Adler-32 of two byte runs joined, from theirs and the second's length.
std::uint32_t adlerJoin(std::uint32_t first, std::uint32_t second, qsizetype secondSize);
std::uint32_t adlerOf(const char* data, qsizetype size);

// Bytes of a block that the thread writing them has already packed: `size` bytes from `begin`,
// as pieces in turn (the first unprimed), at a zlib level. The server's packet writer packs the
// rows it has finished while it steps the later ones; BinMessage::encode() on the same thread
// then packs only what lies around them.
struct PackedAhead {
    const char* begin = nullptr;
    qsizetype size = 0;
    int level = 1;
    std::uint32_t adler = 1;
    std::vector<QByteArray> pieces;
};

// Leaves packed bytes for the next message this thread encodes (replacing any left before).
void offerPackedAhead(PackedAhead ahead);
// Takes what this thread left, if anything; the offer is gone afterwards either way.
std::optional<PackedAhead> takePackedAhead();

}  // namespace veltrane::remoting
