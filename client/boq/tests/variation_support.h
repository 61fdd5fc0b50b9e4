#pragma once
// Helpers of the variation tests: the works-variation rules over the framework's in-process demo
// database, with the batched read, the one-call apply (all or none, or failing on demand), the
// numbering, the statements and the library picks recorded.

#include "ancestor_support.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane::boq::test {

// The variation windows' server hooks over a demo database, with what they were asked.
struct VariationServer {
    framework::test::LocalServer& server;
    std::vector<std::vector<framework::ProviderSql>>& fetches;
    std::vector<std::vector<std::pair<QString, QByteArray>>> applies;
    QStringList& statements;
    std::map<QString, int> numbers;
    bool failApply = false;
    std::optional<std::pair<QStringList, std::vector<QStringList>>> quotaPick;
    std::optional<std::vector<QStringList>> billPick;
    std::optional<QStringList> materialPick;
    std::optional<QStringList> totalPick;
    std::vector<std::pair<QString, int>> drillDowns;
    QStringList actions;
    bool installMode = false;

    // Watches the reads, applies (failing on demand), numbers and statements of the server double.
    VariationServer(framework::test::LocalServer& s, framework::test::ServerDouble& calls)
        : server(s), fetches(calls.reads), statements(calls.execs) {
        calls.applyEx = [this, run = calls.applyEx](const std::vector<std::pair<QString, QByteArray>>& items) {
            applies.push_back(items);
            if (failApply) throw core::Error(QStringLiteral("网络忙或掉线"));
            run(items);
        };
        calls.nextNumber = [this](const QString& type, int) { return QStringLiteral("%1").arg(++numbers[type], 3, 10, QLatin1Char('0')); };
    }
    VariationHooks hooks() { return make(); }

private:
    VariationHooks make() {
        VariationHooks h;
        h.pickQuota = [this] { return quotaPick; };
        h.pickBillItems = [this] { return billPick; };
        h.pickMaterial = [this] { return materialPick; };
        h.showValuationImport = [this](const QString& code, int page) { drillDowns.emplace_back(code, page); };
        h.installMode = [this] { return installMode; };
        h.pickMaterialTotal = [this] { return totalPick; };
        h.runAction = [this](const QString& action) { actions << action; };
        return h;
    }
};

struct VariationFixture : framework::test::AncestorFixture, VariationServer {
    VariationFixture() : VariationServer(AncestorFixture::server, AncestorFixture::calls) {
        env.newGuid = [this] { return QStringLiteral("{G-%1}").arg(++guids); };
        installEnvironment();
        rights = allRights();
        session.Record().ProjID = QStringLiteral("01001G");
    }
    using VariationServer::server;

    std::unique_ptr<MaterialVariationModel> openMaterials() {
        auto m = std::make_unique<MaterialVariationModel>(env);
        m->Hooks = hooks();
        m->FormCreate();
        return m;
    }

    std::unique_ptr<VariationPricingModel> open() {
        core::RunVars().TheType = "3";
        auto m = std::make_unique<VariationPricingModel>(env);
        m->Hooks = hooks();
        m->FormCreate();
        m->Controls.setChecked(QStringLiteral("chkHandW"), true);
        return m;
    }

    // A new header with class and description, posted.
    void newBill(VariationPricingModel& m) {
        m.BtnInsertClick();
        m.BG001.fieldByName(QStringLiteral("JSTYPE")).setAsString(QStringLiteral("A类"));
        m.BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("测试变更"));
        m.BG001.post();
        m.HeaderChanged();
    }
    void bill(VariationPricingModel& m, const char* machId) {
        ASSERT_TRUE(m.BG001.locate(QStringLiteral("MachID"), QVariantList{QString::fromLatin1(machId)}));
        m.HeaderChanged();
    }
    void answer(int a) { boxes.answers.push_back(a); }
    QStringList texts() const {
        QStringList out;
        for (const core::BoxRequest& r : boxes.shown) out << r.text;
        return out;
    }
    int count(const QString& sql) { return server.count(sql); }
    QString text(const QString& sql) { return server.value(sql).toString(); }
};

// The own-records condition of the variation lists: in installation mode a user up to project level
// 77 and below data level 10 sees only the rows he entered ("张三" here).
struct OwnRecordsCase {
    bool installMode;
    int projLevel, dataLevel;
    const char* own;  // the condition the lists add
};
inline constexpr OwnRecordsCase kOwnRecordsCases[] = {
    {true, 77, 9, " and OperaterID like '%张三%'"}, {true, 77, 10, ""}, {true, 78, 9, ""}, {false, 77, 9, ""}};

// `session` made 张三's of company "01" in `project`, at the case's mode and levels.
inline void FillOwnRecordsSession(core::TGVar& session, const OwnRecordsCase& c, const char* project) {
    session.ComID = QStringLiteral("01");
    session.ProjID = QString::fromLatin1(project);
    session.UserName = QStringLiteral("张三");
    session.IsAZ = c.installMode;
    session.UserProjLevel = c.projLevel;
    session.UserDataLevel = c.dataLevel;
}

}  // namespace veltrane::boq::test
