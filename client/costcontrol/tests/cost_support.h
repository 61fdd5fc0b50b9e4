#pragma once
// Helpers of the cost-control tests: the ancestors' fixture (demo database in process, rights,
// environment) plus the module's server calls over the same database, recorded.

#include "ancestor_support.h"
#include "describe.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/numbering.h"

namespace veltrane::costcontrol::test {

struct CostFixture : framework::test::AncestorFixture {
    QStringList& costSql = calls.sent;  // statements, look-ups and reads sent through the server
    QStringList targetDetails;          // SetCtlTargetDetail calls ("com/proj")

    CostFixture() {
        calls.setCtlTargetDetail = [this, run = calls.setCtlTargetDetail](const QString& com, const QString& proj) {
            targetDetails << com + QLatin1Char('/') + proj;
            run(com, proj);
        };
        core::TGVar& g = session.Record();
        g.UserDataLevel = 99;
        g.ACType.clear();
        g.CostKind.clear();
    }
    ~CostFixture() {
        session.Record().ACType.clear();
        session.Record().CostKind.clear();
    }
    // The session's run descriptor for a window.
    static void describe(std::initializer_list<std::pair<const char*, QString>> values) { Describe(values); }
};

}  // namespace veltrane::costcontrol::test
