#pragma once
// The room of the process's replies: the bytes of replies being made (a data packet's block,
// reckoned with its compressed and sealed forms), of replies waiting for their readers and of the
// large blocks kept for the next reply (os::LargeBlocks) stay within a limit together
// (HttpLimits::maxWaitingReplyBytes, [Security] MaxReplyMB).
//
// A front's worker serves each request with a ReplyMaking of its own, current on its thread while
// the handler runs: a packet's block draws on it before it is made or grows (drawReplyRoom). When
// the room is full, the kept blocks go first, then waiting replies are dropped by their front's
// rule (the address that holds the most gives way first), and then the making waits for room
// another reply gives back. A making that is the only one going on (every other one waits too, or
// there is none) takes its room beyond the limit, so that the makings never wait for each other in
// a ring; one that finds no room within kLongestWaitSeconds is refused with kNoRoomMessage (one
// that may not wait, at once). A making's first kSmallReply bytes never wait: small replies are
// served at once, however large ones fill the room. A thread that is not the request's own (one
// that encodes rows beside it) never waits. When the handler is done, the making's room is given
// back as its reply starts to wait for its reader (addWaiting).

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace veltrane::server {

class ReplyMaking {
public:
    static constexpr std::int64_t kSmallReply = std::int64_t(4) << 20;  // a packet of 1 MiB, reckoned (PacketBuffer)
    static constexpr int kLongestWaitSeconds = 30;
    static constexpr const char* kNoRoomMessage =
        "The server holds too many large replies at once (being built or waiting for their readers); ask again shortly.";

    // The making of a reply on this thread within `limit` bytes of the room; current until it ends.
    // One that may not wait (a call served in its address's place beyond the share, which is kept
    // for quick calls) is refused at once where another would wait.
    explicit ReplyMaking(std::int64_t limit, bool mayWait = true);
    ~ReplyMaking();
    ReplyMaking(const ReplyMaking&) = delete;
    ReplyMaking& operator=(const ReplyMaking&) = delete;

    // `bytes` more of the room, waiting for it as above; raises std::runtime_error(kNoRoomMessage)
    // when none comes in time.
    void draw(std::int64_t bytes);
    // Gives back what the making holds (its reply is made).
    void giveBack();
    std::int64_t held() const;

    // The making current on this thread, or none.
    static ReplyMaking* current();

private:
    friend struct ReplyRoomState;
    std::int64_t limit_;
    bool mayWait_;
    std::int64_t held_ = 0;            // under the room's lock
    bool waiting_ = false;             // waits for room, under the room's lock
    std::atomic<bool> booked_{false};  // in the room's books (it has drawn)
    std::thread::id owner_;
    ReplyMaking* previous_;
};

// Draws on the making current on this thread (nothing without one). A caller keeps the making it
// found (ReplyMaking::current()) to draw from other threads.
inline void drawReplyRoom(ReplyMaking* making, std::int64_t bytes) {
    if (making && bytes > 0) making->draw(bytes);
}

namespace replyroom {

// Replies that wait for their readers (the fronts).
void addWaiting(std::int64_t bytes);
void removeWaiting(std::int64_t bytes);
// Bytes of the room in use: replies being made and waiting, and the kept blocks.
std::int64_t inUse();
// A front's way of dropping one of its waiting replies to make room (true when it dropped one);
// dropped by the returned number.
int addDropper(std::function<bool()> dropOne);
void removeDropper(int id);
// Keeps a large block for the next reply (os::LargeBlocks) when the room within `limit` has space
// for it; else it goes back to the system. The array is left empty.
void keepBlock(QByteArray&& block, std::int64_t limit) noexcept;

}  // namespace replyroom

}  // namespace veltrane::server
