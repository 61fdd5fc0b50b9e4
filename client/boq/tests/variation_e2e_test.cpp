// The variation windows against the real stand-in server, one test per window shape.
#include "boq_e2e_support.h"

#include "veltrane/boq/variation.h"

namespace veltrane::boq::test {
namespace {

// A new works variation with a quota and a material: saved in one call, audited (reloaded
// read-only), re-audited, saved again, deleted; a failing save keeps everything pending.
TEST(VariationE2E, WorksVariationSavedAuditedReauditedDeleted) {
    Session s;
    s.action<TFrmProjBGQZQYDE>("ActiBGQZQY", [&](TFrmProjBGQZQYDE& w) {
        VariationPricingModel& m = w.Model();
        m.Controls.setChecked(QStringLiteral("chkHandW"), true);
        w.Click(QStringLiteral("BtnInsert"));
        m.BG001.fieldByName(QStringLiteral("JSTYPE")).setAsString(QStringLiteral("C类"));
        m.BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("端对端变更"));
        w.Click(QStringLiteral("ToolBtnAddChild"));
        m.BG003.edit();
        m.BG003.fieldByName(QStringLiteral("rgdj")).setAsFloat(50);
        m.BG003.post();
        w.Click(QStringLiteral("NAddCl"));
        m.BG003.edit();
        m.BG003.fieldByName(QStringLiteral("ysj")).setAsFloat(30);
        m.BG003.post();
        const QString id = m.BG001.fieldByName(QStringLiteral("MachID")).asString();
        const QString where = QStringLiteral(" where MachID='") + id + QStringLiteral("'");
        // a clash with an existing bill's key: the one call fails, nothing is merged or written
        const QString pk = m.BG003.fieldByName(QStringLiteral("PKID")).asString();
        core::RemoteExecSql(QStringLiteral("INSERT INTO bg003 (ID, MachID) VALUES ('") + pk + QStringLiteral("', 'other')"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_GT(m.BG003.changeCount(), 0);
        EXPECT_GT(m.BG001.changeCount(), 0);
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where), 0);
        core::RemoteExecSql(QStringLiteral("DELETE FROM bg003 WHERE MachID = 'other'"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(m.BG003.changeCount(), 0);
        EXPECT_EQ(s.lastText(), QStringLiteral("保存成功!"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where), 2);
        EXPECT_EQ(s.count(QStringLiteral("select TotalMoney*100 from bg002") + where), 8000);
        // audit: the server procedure, then the reload shows it read-only
        w.Click(QStringLiteral("btnAudi"));
        EXPECT_EQ(s.lastText(), QStringLiteral("审核成功！"));
        EXPECT_TRUE(m.BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean());
        EXPECT_TRUE(m.Controls[QStringLiteral("dxDBTreeList1")].readOnly);
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where + QStringLiteral(" and IsAudi=1")), 2);
        // re-audit is local until saved
        w.Click(QStringLiteral("BtnReAudi"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where + QStringLiteral(" and IsAudi=1")), 1);
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where + QStringLiteral(" and IsAudi=1")), 0);
        // delete: both packets in one call; nothing left
        w.Run([&] { m.BtnDelClick(); });
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg002") + where), 0);
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from bg003") + where), 0);
    });
}

// A material variation added from a picked budget material, saved (the server puts audited rows
// into effect) and audited.
TEST(VariationE2E, MaterialVariationSavedAndApplied) {
    Session s(true);
    VariationHooks hooks = VariationHooks::coreDefaults();
    hooks.pickMaterialTotal = [] {
        return std::optional<QStringList>(QStringList{QStringLiteral("01001G001P"), QStringLiteral("0201001"), QStringLiteral("商品混凝土C30"),
                                                      QStringLiteral("C30"), QStringLiteral("m3"), QStringLiteral("100"),
                                                      QStringLiteral("300"), QStringLiteral("30000"), QStringLiteral("20")});
    };
    SetDefaultVariationHooks(&hooks);
    s.action<TFrmProjBGQZCL>("ActBGCL", [&](TFrmProjBGQZCL& w) {
        MaterialVariationModel& m = w.Model();
        w.Click(QStringLiteral("BtnInsert"));
        w.Click(QStringLiteral("SpeedButton2"));
        m.CdsMaster.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("A类"));
        m.CdsMaster.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("端对端材料变更"));
        m.CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(10);  // below the 20 received
        w.Run([&] { m.CdsMaster.post(); });
        EXPECT_EQ(s.lastText(), QStringLiteral("变更后的数量不能小于已经操作入库的数量！"));
        m.CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(120);
        w.Click(QStringLiteral("btnAudi"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from BG005 where ProjID='01001G001P' and bge=36000 and IsAudi=1 and IsRun=1")), 1);
        EXPECT_TRUE(m.CdsMaster.fieldByName(QStringLiteral("BillNO")).asString().startsWith(QStringLiteral("BGCL.")));
    });
    SetDefaultVariationHooks(nullptr);
}

}  // namespace
}  // namespace veltrane::boq::test
