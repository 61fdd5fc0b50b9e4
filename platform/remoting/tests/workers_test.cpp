// The pool that runs the pieces of a large message: every piece runs once, piece 0 on the caller,
// callers on several threads at once each get their own pieces back, and the pool's threads are
// started once for the life of the process instead of once per message (in a child of fork, once
// for the child).

#include "../src/sidebyside.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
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

// The kernel's ids of the threads that ran the pieces of `rounds` messages of `n` pieces, the
// caller's left out (kernel ids, unlike std::thread ids, are not reused soon after a thread ends).
std::set<pid_t> workersOf(int rounds, std::size_t n) {
    std::mutex mutex;
    std::set<pid_t> seen;
    const pid_t caller = ::gettid();
    for (int round = 0; round < rounds; ++round)
        runSideBySide(n, [&](std::size_t) {
            volatile double x = 1;  // a little work, so that the workers take some pieces
            for (int k = 0; k < 20000; ++k) x = x * 1.0000001;
            std::lock_guard lock(mutex);
            if (::gettid() != caller) seen.insert(::gettid());
        });
    return seen;
}

TEST(SideBySide, ThePoolStartsItsThreadsOnceForTheProcess) {
    const std::set<pid_t> workers = workersOf(100, 4);
    EXPECT_LE(workers.size(), static_cast<std::size_t>(workerThreads()));
    EXPECT_EQ(workerThreads(), coresAvailable());
}

// A child of fork(), which has none of its parent's threads, has a pool of its own: its pieces and
// jobs all run, on threads of the child.
TEST(SideBySide, AForkedChildRunsItsPiecesOnAPoolOfItsOwn) {
    const std::set<pid_t> parents = workersOf(20, 4);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = runCounting(9) == std::vector<int>(9, 1);
        std::atomic<int> jobs{0};
        {
            Background background;
            for (int k = 0; k < 16; ++k) background.add([&jobs] { jobs.fetch_add(1); });
        }
        ok = ok && jobs.load() == 16;
        const std::set<pid_t> mine = workersOf(40, 4);
        for (pid_t t : mine) ok = ok && ::getpid() != t && parents.count(t) == 0;
        const char answer = ok ? 'y' : 'n';
        const bool sent = ::write(fds[1], &answer, 1) == 1;
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    char answer = 0;
    EXPECT_EQ(::read(fds[0], &answer, 1), 1);
    ::close(fds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(runCounting(9), std::vector<int>(9, 1));  // the parent's pool goes on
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
