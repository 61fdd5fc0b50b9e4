// The variation windows headless, opened from their menu actions as the running client does.
#include "boq_windows_support.h"
#include "test_helpers.h"
#include "variation_support.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace veltrane::boq::test {
namespace {

struct VariationWindows : Windows, VariationServer {
    VariationHooks variationHooks;
    VariationWindows() : VariationServer(Windows::server) {
        env.newGuid = [this] { return QStringLiteral("{W-%1}").arg(++guids); };
        installEnvironment();
        core::ProjFilter = QStringLiteral("  ProjID like '01001G%'  ");
        core::GVar().ProjID = QStringLiteral("01001G");
        variationHooks = VariationServer::hooks();
        SetDefaultVariationHooks(&variationHooks);
    }
    ~VariationWindows() { SetDefaultVariationHooks(nullptr); }
    using VariationServer::server;
};

TEST(VariationWindowsGui, WorksVariationPricedSavedFromTheAction) {
    VariationWindows f;
    f.openFromAction<TFrmProjBGQZQYDE>(QStringLiteral("ActiBGQZQY"), [&](TFrmProjBGQZQYDE& w) {
        VariationPricingModel& m = w.Model();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("工程变更签证"));
        EXPECT_EQ(core::RunVars().TheType, QByteArray("3"));
        auto* tree = qobject_cast<QTableView*>(w.Widget(QStringLiteral("dxDBTreeList1")));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(m.BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGX-A1")}));
        w.Run([&] { m.HeaderChanged(); });
        EXPECT_EQ(tree->model()->rowCount(), 3);
        // a new bill: header, a library quota with one material, saved in one call
        w.Click(QStringLiteral("BtnInsert"));
        m.BG001.fieldByName(QStringLiteral("JSTYPE")).setAsString(QStringLiteral("B类"));
        m.BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("加固"));
        f.quotaPick = std::make_pair(QStringList{QStringLiteral("5-1"), QStringLiteral("混凝土垫层"), QStringLiteral("m3"),
                                                 QStringLiteral("200"), QStringLiteral("50"), QStringLiteral("100"),
                                                 QStringLiteral("20"), QStringLiteral("30")},
                                     std::vector<QStringList>{{QStringLiteral("M1"), QStringLiteral("水泥"), QStringLiteral("P.O"),
                                                               QStringLiteral("t"), QStringLiteral("0.5"), QStringLiteral("80")}});
        w.Click(QStringLiteral("ToolBtnAddChild"));
        EXPECT_EQ(tree->model()->rowCount(), 2);
        Shot(w, "works-variation");
        w.Click(QStringLiteral("BtnApply"));
        ASSERT_EQ(f.applies.size(), 1u);
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from bg002 where sMemo='加固' and OperType=3 and IsAudi=0")), 1);
        // the drill-down of a quota row
        ASSERT_TRUE(m.BG003.locate(QStringLiteral("iType"), QVariantList{2}));
        w.Click(QStringLiteral("BtnQD"));
        ASSERT_EQ(f.drillDowns.size(), 1u);
        EXPECT_EQ(f.drillDowns[0].second, 1);
    });
}

TEST(VariationWindowsGui, MaterialVariationFromTheActionInInstallationMode) {
    VariationWindows f;
    core::GVar().IsAZ = true;
    f.openFromAction<TFrmProjBGQZCL>(QStringLiteral("ActBGCL"), [&](TFrmProjBGQZCL& w) {
        MaterialVariationModel& m = w.Model();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("材料变更"));
        auto* grid = qobject_cast<QTableView*>(w.Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 2);
        f.totalPick = QStringList{QStringLiteral("01001G"), QStringLiteral("0301002"), QStringLiteral("水泥"), QStringLiteral("P.O42.5"),
                                  QStringLiteral("t"), QStringLiteral("40"), QStringLiteral("450"), QStringLiteral("18000"),
                                  QStringLiteral("0")};
        w.Click(QStringLiteral("BtnInsert"));
        w.Click(QStringLiteral("SpeedButton2"));
        m.CdsMaster.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("C类"));
        m.CdsMaster.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("水泥调价"));
        m.CdsMaster.fieldByName(QStringLiteral("bgdj")).setAsFloat(480);
        Shot(w, "material-variation");
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from BG005 where ProjID='01001G' and bge=19200")), 1);
        EXPECT_EQ(grid->model()->rowCount(), 3);
    });
    core::GVar().IsAZ = false;
}

}  // namespace
}  // namespace veltrane::boq::test
