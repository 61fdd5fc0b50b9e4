#pragma once
// Compression of a large message body while it is still being written.
//
// A writer that fills a body front to back (a data packet, row after row) hands each range of
// bytes it will not touch again to a DeflateAhead, which compresses it on the worker pool while
// the writer goes on. Each range becomes deflate blocks that end on a byte boundary and do not end
// the stream (a sync flush), with the up to 32 KB of final bytes before it as its dictionary, and
// the Adler-32 of its bytes. When the writer is done, handOver() leaves the ranges for the next
// BinMessage::encode() on the same thread: if the message's body holds those very bytes at those
// very places, unchanged (their Adler-32 is checked), encode() compresses only what lies between and
// after them and strings the pieces into one ordinary zlib stream; a range that is not (another
// block's, or written again since) is left out, and without any the whole body is compressed as
// usual. Either way the body inflates to the same bytes.
//
// Compression never holds the writer up: a range no worker has started on when the writer is done
// (or moves its block) is left to encode(), which compresses it with the rest; a worker copies a
// range's bytes out of the block before it compresses them, so the writer waits only for that copy,
// and encode() compresses the rest of the body while the ranges still under way end. The ranges
// point into the writer's block: the writer calls pause() before it moves the block (then rebase()
// with how far it moved), and discard() when it writes the ranges' bytes again or frees them. Not
// thread-safe: one writer owns it.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace veltrane::remoting {

class DeflateAhead {
public:
    // At the process's message compression level (BinMessage::defaultCompressionLevel()); a level
    // of 0 (stored blocks) compresses nothing ahead.
    DeflateAhead();
    ~DeflateAhead();
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    // False when nothing is compressed ahead (level 0): add() then does nothing.
    bool enabled() const { return level_ > 0; }

    // Whether a range added now would start at once: the pieces under way take the cores beside
    // the writer's (one at least). A writer that waits lets its next range grow instead.
    bool ready() const;
    // Compresses `size` bytes at `bytes` on the pool; the `dictionary` bytes before them are final
    // too (at most 32 KB of them are used). The bytes must stay unchanged and in place until
    // pause(), discard() or handOver().
    void add(const char* bytes, qsizetype size, qsizetype dictionary);
    // Waits until every range is compressed, compressing on this thread those no worker has
    // started on.
    void settle();
    // Drops the ranges no worker has started on (their bytes are left to encode()), and waits until
    // those under way no longer read the block (they go on with copies of their bytes).
    void pause();
    // After pause(): the block holding the ranges moved by `delta` bytes.
    void rebase(std::ptrdiff_t delta);
    // Drops every range (waiting until those under way no longer read the block).
    void discard();
    // Pauses, and leaves the ranges compressed so far for the next BinMessage::encode() on this
    // thread (which takes them whether it uses them or not; ranges of several writers before it are
    // all left for it); forgets them here.
    void handOver();
    // How fast the last range compressed on the pool went, in bytes per millisecond (0 before the
    // first): a writer that would be done before a range of its is compressed leaves it to encode().
    static double bytesPerMs();
    // The ranges added and not yet discarded or handed over.
    std::size_t ranges() const;
    // The ranges the last BinMessage::encode() on this thread strung into its stream (0 when it
    // compressed its whole body itself).
    static std::size_t reusedByLastEncode();

    struct Piece;

private:
    int level_ = 0;
    std::vector<std::shared_ptr<Piece>> pieces_;
    std::shared_ptr<std::atomic<int>> busy_;  // pieces added and neither compressed nor dropped
};

}  // namespace veltrane::remoting
