// The pool that runs the pieces of a large message: every piece runs once, piece 0 on the caller,
// callers on several threads at once each get their own pieces back, and the pool's threads are
// started once for the life of the process instead of once per message.

#include "../src/sidebyside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace veltrane::remoting::detail;

namespace {

// Runs n pieces and returns how often each ran, and whether piece 0 ran on the calling thread.
std::vector<int> runCounting(std::size_t n, bool* zeroOnCaller = nullptr) {
    std::vector<std::atomic<int>> runs(n);
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> zeroHere{false};
    runSideBySide(n, [&](std::size_t i) {
        if (i == 0) zeroHere = std::this_thread::get_id() == caller;
        runs[i].fetch_add(1);
    });
    if (zeroOnCaller) *zeroOnCaller = zeroHere;
    std::vector<int> out;
    for (auto& r : runs) out.push_back(r.load());
    return out;
}

TEST(SideBySide, EveryPieceRunsOnceAndPieceZeroOnTheCaller) {
    for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{9}, std::size_t{64}}) {
        bool zeroOnCaller = false;
        EXPECT_EQ(runCounting(n, &zeroOnCaller), std::vector<int>(n, 1)) << n << " pieces";
        EXPECT_TRUE(zeroOnCaller) << n << " pieces";
    }
}

TEST(SideBySide, CallersOnSeveralThreadsEachGetTheirPieces) {
    constexpr int kCallers = 6, kRounds = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t n = 2 + static_cast<std::size_t>((c + round) % 7);
                std::vector<int> sums(n, 0);  // written by the pieces, read after the call
                runSideBySide(n, [&](std::size_t i) { sums[i] += static_cast<int>(i) + c; });
                for (std::size_t i = 0; i < n; ++i)
                    if (sums[i] != static_cast<int>(i) + c) wrong.fetch_add(1);
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SideBySide, ThePoolStartsItsThreadsOnceForTheProcess) {
    runCounting(4);
    const int started = workerThreadsStarted();
    EXPECT_EQ(started, sideBySidePieces() - 1);
    for (int k = 0; k < 100; ++k) runCounting(4);
    EXPECT_EQ(workerThreadsStarted(), started);
}

// Jobs left to the pool while the caller goes on: after wait() every one has run, once.
TEST(Background, EveryJobRunsOnceByTheTimeWaitReturns) {
    std::vector<std::atomic<int>> runs(40);
    {
        Background jobs;
        for (std::size_t i = 0; i < runs.size(); ++i) jobs.add([&runs, i] { runs[i].fetch_add(1); });
        jobs.wait();
        EXPECT_EQ(jobs.pending(), 0u);
        for (auto& r : runs) EXPECT_EQ(r.load(), 1);
        jobs.add([&runs] { runs[0].fetch_add(1); });
    }  // the destructor waits as well
    EXPECT_EQ(runs[0].load(), 2);
}

// Jobs dropped before a worker took them never run, not even later; those under way have ended
// when dropPending() returns.
TEST(Background, DroppedJobsNeverRun) {
    std::vector<std::atomic<int>> runs(40);
    std::vector<int> seen;
    {
        Background jobs;
        for (std::size_t i = 0; i < runs.size(); ++i) jobs.add([&runs, i] { runs[i].fetch_add(1); });
        jobs.dropPending();
        for (auto& r : runs) seen.push_back(r.load());
    }
    runCounting(8);  // the pool is busy again: what it still held of the dropped jobs does nothing
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LE(seen[i], 1);
        EXPECT_EQ(runs[i].load(), seen[i]);
    }
}

}  // namespace
