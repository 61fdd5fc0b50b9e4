#pragma once
// Helpers of the bills-of-quantities tests: the framework's in-process demo database and
// environment, with the valuation window's hooks over the same database (the batched fetch, the
// statements as one transaction each, the carry-over calls) and recorded picks and statements.

#include "ancestor_support.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/procedures.h"

#include <gtest/gtest.h>

namespace veltrane::boq::test {

using framework::test::AncestorFixture;

// The demo database as the datasets' server; applies fail from the n-th on when asked.
class FlakyServer : public dataset::RemoteServer {
public:
    explicit FlakyServer(framework::test::LocalServer& s) : s_(s) {}
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override { return s_.getRecords(r); }
    dataset::ApplyUpdatesReply applyUpdates(const QString& p, const QByteArray& delta, int maxErrors) override {
        ++applies;
        if (failFrom > 0 && applies >= failFrom) throw core::Error(QStringLiteral("网络忙或掉线"));
        return s_.applyUpdates(p, delta, maxErrors);
    }
    int applies = 0;
    int failFrom = 0;

private:
    framework::test::LocalServer& s_;
};

struct BoqFixture : AncestorFixture {
    FlakyServer flaky{server};
    QStringList& statements = calls.execs;  // the statements sent through the windows' server
    std::vector<std::pair<int, QString>> remoteCalls;
    std::optional<std::vector<QStringList>> billPick, materialPick;
    std::optional<QString> accountPick;
    std::string script;
    int timeoutRaised = 0, timeoutRestored = 0;

    explicit BoqFixture(const QDateTime& demoNow = QDateTime()) : AncestorFixture(demoNow) {
        calls.connection = [this](const QString&) -> dataset::RemoteServer* { return &flaky; };
        installEnvironment();
        calls.moveDataToSub = [this, run = calls.moveDataToSub](int call, const QString& com, const QString& proj) {
            remoteCalls.emplace_back(call, com + QLatin1Char('/') + proj);
            run(call, com, proj);
        };
        calls.raiseTimeout = [this](int ms) -> std::shared_ptr<void> {
            EXPECT_EQ(ms, 120000);
            ++timeoutRaised;
            return std::shared_ptr<void>(nullptr, [this](void*) { ++timeoutRestored; });
        };
        session.Record().ProjID = QStringLiteral("01001G001P");
        rights = allRights();
    }

    ValuationHooks hooks() {
        ValuationHooks h;
        h.pickBillItems = [this] { return billPick; };
        h.pickCostAccount = [this] { return accountPick; };
        h.pickMaterials = [this] { return materialPick; };
        h.readCostScript = [this] { return script; };
        h.pause = [](int) {};
        h.gauge = [](bool, int, int, const QString&) {};
        return h;
    }

    // The rules of the window opened as an action of the given type and caption does.
    std::unique_ptr<ValuationImportModel> open(const QString& type, const QString& caption = QStringLiteral("成本预算清单")) {
        core::RunVars().TheType = os::toGbk(type);
        core::RunVars().CaptionName = os::toGbk(caption);
        auto m = std::make_unique<ValuationImportModel>(env);
        m->Hooks = hooks();
        m->FormCreate();
        return m;
    }

    int count(const QString& sql) { return server.count(sql); }
};

}  // namespace veltrane::boq::test
