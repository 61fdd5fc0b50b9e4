// The room of replies being made and waiting: who waits, who goes on, who is refused, and what
// makes room first.

#include "../src/reply_room.h"

#include "veltrane/os/block_cache.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace veltrane::server {
namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kLimit = 64 * kMiB;

// Each test starts with an empty room.
class ReplyRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::LargeBlocks::clear();
        ASSERT_EQ(replyroom::inUse(), 0);
    }
    void TearDown() override {
        os::LargeBlocks::clear();
        EXPECT_EQ(replyroom::inUse(), 0);
    }
};

// Another thread's making that holds the whole room and goes on (does not wait) until it ends.
class Holder {
public:
    explicit Holder(std::int64_t bytes) {
        thread_ = std::thread([this, bytes] {
            ReplyMaking making(kLimit);
            making.draw(bytes);
            drawn_ = true;
            while (!end_) std::this_thread::yield();
        });
        while (!drawn_) std::this_thread::yield();
    }
    ~Holder() { end(); }
    void end() {
        end_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> drawn_{false}, end_{false};
    std::thread thread_;
};

std::string refusal(ReplyMaking& making, std::int64_t bytes) {
    try {
        making.draw(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST_F(ReplyRoomTest, ASmallReplyNeverWaitsAndALoneOneTakesItsRoomBeyondTheLimit) {
    {
        Holder full(kLimit);
        ReplyMaking small(kLimit, /*mayWait=*/false);
        EXPECT_EQ(refusal(small, ReplyMaking::kSmallReply), "");
        EXPECT_EQ(small.held(), ReplyMaking::kSmallReply);
        EXPECT_EQ(replyroom::inUse(), kLimit + ReplyMaking::kSmallReply);
    }
    ReplyMaking lone(kLimit, /*mayWait=*/false);
    EXPECT_EQ(refusal(lone, 2 * kLimit), "");
    EXPECT_EQ(replyroom::inUse(), 2 * kLimit);
}

TEST_F(ReplyRoomTest, AMakingThatMayNotWaitIsRefusedAtOnceWhileAnotherHoldsTheRoom) {
    Holder full(kLimit - 8 * kMiB);
    ReplyMaking quick(kLimit, /*mayWait=*/false);
    EXPECT_EQ(refusal(quick, 16 * kMiB), ReplyMaking::kNoRoomMessage);
    EXPECT_EQ(quick.held(), 0);
    EXPECT_EQ(refusal(quick, 8 * kMiB), "");  // what fits is taken
}

// A making that finds the room held by one that goes on waits until that one gives it back.
TEST_F(ReplyRoomTest, AMakingWaitsForTheRoomAnotherGivesBack) {
    auto holder = std::make_unique<Holder>(kLimit);
    std::atomic<bool> givenBack{false}, drawn{false}, drewAfterGivingBack{false};
    std::thread waiter([&] {
        ReplyMaking making(kLimit);
        making.draw(32 * kMiB);
        drewAfterGivingBack = givenBack.load();
        drawn = true;
    });
    // The waiter has not drawn while the holder goes on.
    bool early = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!early && std::chrono::steady_clock::now() < until) early = drawn.load();
    EXPECT_FALSE(early);
    givenBack = true;
    holder.reset();
    waiter.join();
    EXPECT_TRUE(drewAfterGivingBack.load());
}

// Kept blocks go first, then waiting replies (through their front), before anyone waits.
TEST_F(ReplyRoomTest, KeptBlocksThenWaitingRepliesMakeRoom) {
    Holder other(8 * kMiB);  // another making goes on: this one would wait rather than pass the limit
    replyroom::addWaiting(32 * kMiB);
    int drops = 0;
    const int dropper = replyroom::addDropper([&] {
        ++drops;
        replyroom::removeWaiting(16 * kMiB);
        return true;
    });
    QByteArray block(24 * kMiB, 'x');
    os::LargeBlocks::giveBack(std::move(block));
    ASSERT_GE(os::LargeBlocks::bytesKept(), 24 * kMiB);
    {
        ReplyMaking making(kLimit, /*mayWait=*/false);
        // 8 + 32 + 24 kept: 24 MiB more fit once the kept block is gone, without a drop.
        EXPECT_EQ(refusal(making, 24 * kMiB), "");
        EXPECT_EQ(os::LargeBlocks::bytesKept(), 0);
        EXPECT_EQ(drops, 0);
        // 16 MiB more: one waiting reply of 16 MiB is dropped for them.
        EXPECT_EQ(refusal(making, 16 * kMiB), "");
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(replyroom::inUse(), 8 * kMiB + 16 * kMiB + 40 * kMiB);
    }
    replyroom::removeDropper(dropper);
    replyroom::removeWaiting(16 * kMiB);
}

// A lone making larger than the room takes its room beyond the limit as it is: the kept blocks are
// left to serve it, and the waiting replies keep their readers.
TEST_F(ReplyRoomTest, ALoneMakingLargerThanTheRoomLeavesKeptBlocksAndWaitingReplies) {
    os::LargeBlocks::giveBack(QByteArray(16 * kMiB, 'x'));
    const qsizetype kept = os::LargeBlocks::bytesKept();
    ASSERT_GE(kept, 16 * kMiB);
    replyroom::addWaiting(16 * kMiB);
    int drops = 0;
    const int dropper = replyroom::addDropper([&] {
        ++drops;
        return false;
    });
    {
        ReplyMaking lone(kLimit);
        EXPECT_EQ(refusal(lone, kLimit + kMiB), "");
        EXPECT_EQ(os::LargeBlocks::bytesKept(), kept);
        EXPECT_EQ(drops, 0);
        EXPECT_EQ(replyroom::inUse(), kLimit + kMiB + 16 * kMiB + kept);
    }
    replyroom::removeDropper(dropper);
    replyroom::removeWaiting(16 * kMiB);
}

// A reply kept for the next one only while the room has space for it.
TEST_F(ReplyRoomTest, ABlockIsKeptOnlyWithinTheRoom) {
    replyroom::keepBlock(QByteArray(16 * kMiB, 'x'), 24 * kMiB);
    const qsizetype kept = os::LargeBlocks::bytesKept();
    EXPECT_GE(kept, 16 * kMiB);
    replyroom::keepBlock(QByteArray(16 * kMiB, 'y'), 24 * kMiB);
    EXPECT_EQ(os::LargeBlocks::bytesKept(), kept);
}

}  // namespace
}  // namespace veltrane::server
