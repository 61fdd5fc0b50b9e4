/*
 * Plays the server and the machine for the login window without touching either. A test sets flags
 * and queues answers, runs the window, then reads the recorded calls and counters. Login takes the
 * next answer, and its session ID is checked in SetSessionId as the real format demands. Most
 * other methods only count or store, but AfterLogin also writes to the shared session.
 */
#pragma once
// A login backend for the login window's tests: answers from a queue, records what was asked.

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/login.h"
#include "veltrane/core/session/session.h"

#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <vector>

namespace veltrane::core::test {

// What a login attempt meets: an answer or an error.
struct Answer {
    bool result = true;
    // Takes precedence over result: when set, Login throws and returns nothing.
    const char* error = nullptr;  // raise this instead of answering
    // Well formed by default; a test can give a malformed one to make SetSessionId throw.
    const char* sessionId = "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}";
};

struct FakeLoginBackend : LoginBackend {
    bool IsLocalServerRunning(const QString&) override { return serverRunning; }
    void StartProgram(const QString& path) override { started << path; }
    // Adds up the requested milliseconds without sleeping, so tests stay fast.
    void WaitForServer(const QString&, const QString&, int ms) override { waited += ms; }
    void ConnectChannel(const QString& target, int timeoutMs) override {
        targets << target;
        timeouts.push_back(timeoutMs);
    }
    int GetLocalVersion() override { return 7; }
    void CheckNewVersion() override {
        ++checks;
        // Imitates a version check that finds an update; the flag stays set until
        // ClearUpdateStarted.
        if (startUpdate) updateStarted = true;
    }
    bool UpdateStarted() override { return updateStarted; }
    void ClearUpdateStarted() override { updateStarted = false; }
    bool Login(const QString& userId, const QString& password, int loginType, const LoginInfoData& info, LoginReturnData& ret) override {
        // Recorded before an error can be thrown, so failed attempts are listed too, as
        // user/password/type.
        calls << userId + QLatin1Char('/') + password + QLatin1Char('/') + QString::number(loginType);
        lastInfo = info;
        // An empty queue means success with the default answer, so a test queues only what should
        // differ.
        Answer a = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        if (a.error) throw Error(QString::fromUtf8(a.error));
        // Filled even when the answer is a refusal, so the caller has to look at the returned
        // bool.
        ret.UserID = userId;
        ret.UserName = QString::fromUtf8("张三");
        ret.ComID = QStringLiteral("01");
        ret.EditionID = 3;
        ret.UserProjLevel = 77;
        ret.UserDataLevel = 5;
        ret.AudiLevel = 1;
        ret.aSessionID = QString::fromLatin1(a.sessionId);
        return a.result;
    }
    void SetSessionId(const QString& guid) override {
        // QUuid gives a null value for text it cannot parse.
        if (QUuid::fromString(guid).isNull()) throw Error(QStringLiteral("'%1' is not a valid GUID value").arg(guid));
        sessionId = guid;
    }
    void CreateNavigation() override { ++navigations; }
    void AfterLogin() override {
        ++afterLogins;
        RunSession().Update([&](TGVar& s) { s.UserName = QString::fromUtf8("张三"); });
    }
    void Terminate() override {
        ++terminations;
        if (onTerminate) onTerminate();
    }
    // Returns to 0 only when each busy start was matched by an end.
    void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    QString DiskSerial() override { return QStringLiteral("WD-123"); }
    QString ComputerName() override { return QStringLiteral("PC1"); }
    QString UserName() override { return QStringLiteral("builder"); }

    bool serverRunning = false;
    bool startUpdate = false;
    bool updateStarted = false;
    std::deque<Answer> answers;
    QStringList started, targets, calls;
    std::vector<int> timeouts;
    int waited = 0, checks = 0, navigations = 0, afterLogins = 0, terminations = 0, busyDepth = 0;
    QString sessionId;
    // Optional hook, run after the count has gone up.
    std::function<void()> onTerminate;
    LoginInfoData lastInfo;
};

}  // namespace veltrane::core::test
