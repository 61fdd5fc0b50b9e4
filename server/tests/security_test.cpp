// The call defences that keep no database: settings, method kinds, replay memory, lanes, sessions.

#include "veltrane/server/security.h"
#include "veltrane/server/sessions.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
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
    std::thread freeOne([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lanes.leave("zhangsan");
    });
    s.laneWaitMs = 2000;
    EXPECT_TRUE(lanes.enter("zhangsan"));  // got the place that came free
    freeOne.join();
}

TEST(Security, SessionsExpireWhenIdleAndAUserKeepsFew) {
    SessionTable table;
    table.setLimits(3600, 2);
    Session s;
    s.userId = "zhangsan";
    const Session a = table.open(s);
    const Session b = table.open(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(table.touch(a.id));
    s.userId = "ZhangSan";
    const Session c = table.open(s);  // the least recently used one (b) ends
    EXPECT_FALSE(table.find(b.id));
    EXPECT_TRUE(table.find(a.id));
    EXPECT_TRUE(table.find(c.id));
    table.setLimits(1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(table.touch(c.id));  // idle longer than a second: ended
    EXPECT_EQ(table.size(), 1u);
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
