// The call defences that keep no database: settings, method kinds, replay memory, lanes, sessions.

#include "veltrane/server/clock.h"
#include "veltrane/server/security.h"
#include "veltrane/server/sessions.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

using namespace veltrane::server;

namespace {

TEST(Security, SettingsComeFromTheIniFileAndKeepTheirDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("VeltraneSvrZ.ini");
    std::ofstream(path.toStdString()) << "[Security]\r\nStatementMs=1234\r\nCallsPerUser=0\r\nMaxFileMB=5\r\n";
    const SecuritySettings s = SecuritySettings::fromIni(path);
    EXPECT_EQ(s.limits.statementMs, 1234);
    EXPECT_EQ(s.callsPerUser, 1);  // at least one
    EXPECT_EQ(s.maxFileBytes, std::int64_t(5) << 20);
    EXPECT_EQ(s.loginLockFailures, SecuritySettings().loginLockFailures);
    EXPECT_FALSE(s.acceptEnvelopeVersion1);
}

TEST(Security, MethodsAreReadWritePacketOrTheServersOwn) {
    EXPECT_EQ(accessOfMethod("RSVRService", "ExecSQL"), CallAccess::Write);
    EXPECT_EQ(accessOfMethod("RSVRService", "sqllookup"), CallAccess::Read);
    EXPECT_EQ(accessOfMethod("OperService", "GetProviderData"), CallAccess::Read);
    EXPECT_EQ(accessOfMethod("SPService", "GetRecordFromPage"), CallAccess::Read);
    EXPECT_EQ(accessOfMethod("BaseService", "AS_ApplyUpdates"), CallAccess::Packet);
    EXPECT_EQ(accessOfMethod("accsService", "SaveDataToProvider"), CallAccess::Packet);
    EXPECT_EQ(accessOfMethod("LoginService", "Login"), CallAccess::Trusted);
    EXPECT_EQ(accessOfMethod("RSVRService", "GetIDEx"), CallAccess::Trusted);
}

TEST(Security, AReplayedNonceOrAStaleTimeIsRefused) {
    SecuritySettings s;
    s.replayWindowSeconds = 60;
    ReplayGuard guard(s, 3);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_FALSE(guard.refusal(now, "nonce-1"));
    EXPECT_TRUE(guard.refusal(now, "nonce-1"));
    EXPECT_TRUE(guard.refusal(now - 61000, "nonce-2"));
    EXPECT_TRUE(guard.refusal(now + 61000, "nonce-3"));
    // Bounded: the oldest nonces go first.
    for (const char* n : {"a", "b", "c"}) EXPECT_FALSE(guard.refusal(now, n));
    EXPECT_FALSE(guard.refusal(now, "nonce-1"));
}

TEST(Security, OneUsersCallsRunAFewAtATimeAndOthersNeverWait) {
    SecuritySettings s;
    s.callsPerUser = 2;
    s.laneWaitMs = 50;
    CallLanes lanes(s);
    EXPECT_TRUE(lanes.enter("zhangsan"));
    EXPECT_TRUE(lanes.enter("ZHANGSAN"));
    EXPECT_FALSE(lanes.enter("zhangsan"));  // waited, no place came free
    EXPECT_TRUE(lanes.enter("Admin"));
    std::thread freeOne([&] { lanes.leave("zhangsan"); });
    s.laneWaitMs = 2000;
    EXPECT_TRUE(lanes.enter("zhangsan"));  // got the place that came free
    freeOne.join();
}

// A call's touch reads the session in place: it counts the call, moves the last-seen time that
// find() and list() then show, and ends a session idle too long without reading it.
TEST(Security, ASessionIsNamedByItsIdInCapitalsWithBraces) {
    const struct {
        QUuid id;
        std::string text;
    } cases[] = {
        {QUuid(), "{00000000-0000-0000-0000-000000000000}"},
        {QUuid(0x0123abcd, 0x4e5f, 0x6a7b, 0x8c, 0x9d, 0xae, 0xbf, 0xc0, 0xd1, 0xe2, 0xf3), "{0123ABCD-4E5F-6A7B-8C9D-AEBFC0D1E2F3}"},
        {QUuid(0xffffffff, 0xffff, 0xffff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {QUuid(0x00000001, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b), "{00000001-0002-0003-0405-060708090A0B}"},
    };
    for (const auto& c : cases) EXPECT_EQ(sessionIdText(c.id), c.text);
    // As Qt writes it, for ids as the session table makes them.
    for (int i = 0; i < 200; ++i) {
        const QUuid id = QUuid::createUuid();
        EXPECT_EQ(sessionIdText(id), id.toString(QUuid::WithBraces).toUpper().toStdString());
    }
}

TEST(Security, ACallsTouchCountsTheCallAndMovesTheLastSeenTime) {
    const auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    SessionTable table;
    table.setClock(clock);
    table.setLimits(1, 0);
    Session s;
    s.userId = "zhangsan";
    s.writeRights = {"base001"};
    const Session a = table.open(s);
    clock->advance(std::chrono::milliseconds(7));
    std::string user;
    std::set<std::string> rights;
    long long calls = -1;
    EXPECT_TRUE(table.touch(a.id, [&](const Session& in) {
        user = in.userId;
        rights = in.writeRights;
        calls = in.calls;
    }));
    EXPECT_EQ(user, "zhangsan");
    EXPECT_EQ(rights, std::set<std::string>{"base001"});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table.find(a.id)->lastSeen, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 7)));
    EXPECT_EQ(table.list().at(0).lastSeen, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 7)));
    EXPECT_EQ(table.touch(a.id)->calls, 2);
    bool read = false;
    EXPECT_FALSE(table.touch(QUuid::createUuid(), [&](const Session&) { read = true; }));
    clock->advance(std::chrono::milliseconds(1001));
    EXPECT_FALSE(table.touch(a.id, [&](const Session&) { read = true; }));
    EXPECT_FALSE(read);
    EXPECT_EQ(table.size(), 0u);
}

TEST(Security, SessionsExpireWhenIdleAndAUserKeepsFew) {
    const auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    SessionTable table;
    table.setClock(clock);
    table.setLimits(3600, 2);
    Session s;
    s.userId = "zhangsan";
    const Session a = table.open(s);
    EXPECT_EQ(a.loginTime, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    const Session b = table.open(s);
    clock->advance(std::chrono::milliseconds(5));
    const std::optional<Session> touched = table.touch(a.id);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->lastSeen, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 5)));
    s.userId = "ZhangSan";
    const Session c = table.open(s);  // the least recently used one (b) ends
    EXPECT_FALSE(table.find(b.id));
    EXPECT_TRUE(table.find(a.id));
    EXPECT_TRUE(table.find(c.id));
    table.setLimits(1, 0);
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(table.touch(c.id));  // idle exactly a second: still there, and seen again now
    clock->advance(std::chrono::milliseconds(1001));
    EXPECT_FALSE(table.touch(c.id));  // idle longer than a second: ended
    EXPECT_EQ(table.size(), 1u);      // a, idle as long, goes with the next opening or its own call
    EXPECT_FALSE(table.touch(a.id));
    EXPECT_EQ(table.size(), 0u);
}

TEST(Security, FailedLoginsWaitDoublingThenLockAndTheClockEndsBoth) {
    SecuritySettings s;
    s.loginFreeFailures = 2;
    s.loginDelayMs = 400;
    s.loginDelayMaxMs = 1000;
    s.loginLockFailures = 5;
    s.loginLockSeconds = 60;
    const auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 2, 29), QTime(10, 0)));
    LoginThrottle throttle(s, clock);
    const std::string delayed = "登录失败次数过多，请在 1 s 后重试！";
    throttle.failed("zhangsan", "10.0.0.1");
    throttle.failed("zhangsan", "10.0.0.1");
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), std::nullopt);  // two free failures
    throttle.failed("zhangsan", "10.0.0.1");                            // the third waits 400 ms
    EXPECT_EQ(throttle.refusal("ZHANGSAN", "10.0.0.1"), delayed);       // by account at the address, case ignored
    EXPECT_EQ(throttle.refusal("lisi", "10.0.0.1"), delayed);           // and by address
    EXPECT_EQ(throttle.refusal("lisi", "10.0.0.2"), std::nullopt);
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.2"), std::nullopt);  // another address never failed
    clock->advance(std::chrono::milliseconds(399));
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), delayed);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), std::nullopt);
    throttle.failed("zhangsan", "10.0.0.1");  // the fourth: 800 ms
    clock->advance(std::chrono::milliseconds(799));
    EXPECT_TRUE(throttle.refusal("zhangsan", "10.0.0.1"));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), std::nullopt);
    throttle.failed("zhangsan", "10.0.0.1");  // the fifth locks for a minute, at that address
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), "登录失败次数过多，已被锁定，请在 61 s 后重试！");
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.9"), std::nullopt);
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), "登录失败次数过多，已被锁定，请在 31 s 后重试！");
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), std::nullopt);
    throttle.succeeded("zhangsan", "10.0.0.1");
    throttle.failed("zhangsan", "10.0.0.1");
    EXPECT_EQ(throttle.refusal("zhangsan", "10.0.0.1"), std::nullopt);  // a success cleared the count
}

// The password hashes run `width` at a time, the waiting ones by turns of their addresses: a login
// of another address comes next, whatever one address has waiting; an address's further waiting
// login beyond its bound is refused at once.
TEST(Security, HashLaneServesTheAddressesByTurns) {
    HashLane lane(1, 3, 8);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> order;
    auto hash = [&](std::string who) {
        return [&, who] {
            std::unique_lock lock(m);
            order.push_back(who);
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        };
    };
    auto until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] { EXPECT_TRUE(lane.run("10.0.0.1", hash("a1"))); });
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return order.size() == 1;
    }));
    for (const char* who : {"a2", "a3", "a4"}) {
        const int before = lane.waiting("10.0.0.1");
        threads.emplace_back([&, who] { EXPECT_TRUE(lane.run("10.0.0.1", hash(who))); });
        ASSERT_TRUE(until([&] { return lane.waiting("10.0.0.1") == before + 1; }));
    }
    EXPECT_FALSE(lane.run("10.0.0.1", [] {}));  // a fourth of that address waits no more
    threads.emplace_back([&] { EXPECT_TRUE(lane.run("10.0.0.2", hash("b1"))); });
    ASSERT_TRUE(until([&] { return lane.waiting("10.0.0.2") == 1; }));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2", "a3", "a4"}));
}

// The hashes run on the lane's own threads from a bounded queue whose last place is kept for an
// address with no hash running or waiting: one address never fills the queue, another's login
// finds the last place and goes first; a login that finds no place is refused at once, and what a
// hash throws comes back to its login.
TEST(Security, HashLaneKeepsItsLastPlaceForAnotherAddress) {
    HashLane lane(1, 4, 4);
    EXPECT_EQ(lane.threads(), 1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> order;
    std::vector<std::thread::id> hashedOn;
    auto hash = [&](std::string who) {
        return [&, who] {
            std::unique_lock lock(m);
            order.push_back(who);
            hashedOn.push_back(std::this_thread::get_id());
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        };
    };
    auto until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };
    std::vector<std::thread> threads;
    std::vector<std::thread::id> callers;
    threads.emplace_back([&] { EXPECT_TRUE(lane.run("10.0.0.1", hash("a1"))); });
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return order.size() == 1;
    }));
    for (const char* who : {"a2", "a3", "a4"}) {
        const int before = lane.waiting("10.0.0.1");
        threads.emplace_back([&, who] { EXPECT_TRUE(lane.run("10.0.0.1", hash(who))); });
        ASSERT_TRUE(until([&] { return lane.waiting("10.0.0.1") == before + 1; }));
    }
    // Three of four places wait: the last is not for the address that has them, though it may have four waiting.
    EXPECT_FALSE(lane.run("10.0.0.1", [] {}));
    threads.emplace_back([&] { EXPECT_TRUE(lane.run("10.0.0.2", hash("b1"))); });
    ASSERT_TRUE(until([&] { return lane.waiting("10.0.0.2") == 1; }));
    EXPECT_FALSE(lane.run("10.0.0.3", [] {}));  // the queue is full
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : threads) {
        callers.push_back(t.get_id());
        t.join();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2", "a3", "a4"}));
    for (const auto& id : hashedOn) {
        EXPECT_EQ(id, hashedOn.front());  // the lane's one thread
        EXPECT_EQ(std::count(callers.begin(), callers.end(), id), 0);
    }
    EXPECT_THROW(lane.run("10.0.0.3", [] { throw std::runtime_error("the hash failed"); }), std::runtime_error);
    bool ran = false;
    EXPECT_TRUE(lane.run("10.0.0.3", [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(Clock, AManualClockStandsUntilMovedAndItsSteadyTimeNeverGoesBack) {
    ManualClock clock(QDateTime(QDate(2024, 1, 25), QTime(23, 59, 59)));
    const auto steady = clock.steadyNow();
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 1, 25), QTime(23, 59, 59)));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 1, 26), QTime(0, 0)));
    EXPECT_EQ(clock.steadyNow() - steady, std::chrono::seconds(1));
    clock.set(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));  // back: the wall time only
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    EXPECT_EQ(clock.steadyNow() - steady, std::chrono::seconds(1));
    clock.set(QDateTime(QDate(2024, 1, 1), QTime(8, 1)));
    EXPECT_EQ(clock.steadyNow() - steady, std::chrono::seconds(61));
}

TEST(Clock, AFileClockRunsOnFromTheTimeInItsFileAndJumpsWhenTheFileChanges) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("clock").toStdString();
    std::ofstream(path) << "2024-03-25 23:59:00\n";
    FileClock clock(path);
    // It runs in real time from the time read; this test takes well under a minute.
    EXPECT_EQ(clock.now().toString("yyyy-MM-dd hh:mm"), "2024-03-25 23:59");
    const auto before = clock.steadyNow();
    std::ofstream(path) << "2024-03-26 00:59:00";
    EXPECT_EQ(clock.now().toString("yyyy-MM-dd hh:mm"), "2024-03-26 00:59");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(clock.steadyNow() - before).count(), 60);
    std::ofstream(path) << "not a time";  // being rewritten, or spoilt: the clock keeps its time
    EXPECT_EQ(clock.now().toString("yyyy-MM-dd hh:mm"), "2024-03-26 00:59");
    std::ofstream(path) << "2024-03-20 12:00:00";  // back: the wall time only
    EXPECT_EQ(clock.now().toString("yyyy-MM-dd hh:mm"), "2024-03-20 12:00");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(clock.steadyNow() - before).count(), 60);
    std::ofstream(dir.filePath("empty").toStdString()) << "";
    EXPECT_THROW(FileClock(dir.filePath("empty").toStdString()), std::runtime_error);
    EXPECT_THROW(FileClock(dir.filePath("none").toStdString()), std::runtime_error);
}

}  // namespace

// A statement's caller is present while its connection is open, also with a further request of it
// unread; gone once it closed its end.
TEST(Security, ACallerIsGoneOnceItClosedItsConnection) {
    for (const bool unread : {false, true}) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        if (unread) {
            ASSERT_EQ(::send(ends[1], "POST", 4, 0), 4);
        }
        EXPECT_TRUE(veltrane::server::socketPeerConnected(ends[0])) << unread;
        ::close(ends[1]);
        EXPECT_FALSE(veltrane::server::socketPeerConnected(ends[0])) << unread;
        ::close(ends[0]);
    }
}
