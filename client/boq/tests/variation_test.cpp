// The works-variation rules over the demo database: pricing, roll-ups, the coefficient run,
// deleting, numbering, material ids, saving in one call and the audit.
#include "variation_support.h"

#include <cmath>

namespace veltrane::boq::test {
namespace {

using Fx = VariationFixture;

double val(ClientDataSet& ds, const char* f) { return ds.fieldByName(QString::fromLatin1(f)).asFloat(); }
QString str(ClientDataSet& ds, const char* f) { return ds.fieldByName(QString::fromLatin1(f)).asString(); }
// The row of that code holds these values.
void expectRow(ClientDataSet& ds, const QString& code, std::initializer_list<std::pair<const char*, double>> values) {
    ASSERT_TRUE(ds.locate(QStringLiteral("SubProjID"), QVariantList{code})) << code.toStdString();
    for (const auto& [field, value] : values) EXPECT_DOUBLE_EQ(val(ds, field), value) << code.toStdString() << " " << field;
}

TEST(VariationPricing, LoadsBothDatasetsInOneBatchDetailFirst) {
    Fx f;
    auto m = f.open();
    ASSERT_EQ(f.fetches.size(), 1u);
    ASSERT_EQ(f.fetches[0].size(), 2u);
    EXPECT_EQ(f.fetches[0][0].provider, QStringLiteral("DSP_BG003"));
    EXPECT_EQ(f.fetches[0][1].provider, QStringLiteral("DSP_BG001"));
    EXPECT_TRUE(f.fetches[0][0].sql.contains(QStringLiteral("isnull(isadd,0)<>0")));
    EXPECT_TRUE(f.fetches[0][1].sql.contains(QStringLiteral("OperType=3")));
    EXPECT_EQ(m->BG001.recordCount(), 3);  // the project's works variations
    m->BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGX-A1")});
    EXPECT_EQ(m->BG003.recordCount(), 3);  // item, quota, material of that bill
}

// Both reads take the project and the own-records condition from the window's session (its
// context's, here another than the program's): in installation mode a user up to project level 77
// and below data level 10 sees only the bills he entered.
TEST(VariationPricing, ReadsTakeProjectAndOwnRecordsFromTheWindowsSession) {
    Fx f;
    for (const OwnRecordsCase& c : kOwnRecordsCases) {
        core::SessionStore sessions;
        core::TGVar& session = sessions.Record();
        FillOwnRecordsSession(session, c, "01002G");
        VariationPricingModel m(f.env);
        m.Ctx().SetSession(&sessions);
        EXPECT_EQ(m.HeaderSql(), QStringLiteral("select * from BG002  where   ProjID like '01002G%'   and OperType=3") +
                                     QString::fromUtf8(c.own) + QStringLiteral("   order by projid,jsdate"))
            << c.projLevel << " " << c.dataLevel;
        EXPECT_EQ(
            m.DetailSql(),
            QStringLiteral("select * from BG003  where   ProjID like '01002G%'   and isnull(isadd,0)<>0 order by projid,iscs,subprojid"));
    }
}

TEST(VariationPricing, FirstQuotaOfAnEmptyBillHangsUnderA1AndCounts) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    EXPECT_EQ(str(m->BG003, "ParentID"), QStringLiteral("a1"));
    EXPECT_EQ(str(m->BG003, "SubProjID"), QStringLiteral("a1001"));
    EXPECT_EQ(str(m->BG003, "SubProjName"), QStringLiteral("请录入分部分项名称"));
    EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), 1.0);
}

// Changing a quota's quantity: materials with a usage follow, one without keeps its own quantity;
// the quota's price takes the rescaled materials while its material price stays; the item above
// sums the quota's four amounts and the bill's total is the quotas' amount.
TEST(VariationPricing, QuotaQuantityRescalesMaterialsItemAndTotal) {
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901901")}));
    m->AddMaterialRow();  // hand entry: yl 0, ysl 1, ysj 1; the quota takes it: cldj 100 + 601/2
    const QString loose = str(m->BG003, "SubProjID");
    expectRow(m->BG003, QStringLiteral("901901"), {{"cldj", 400.5}, {"yse", 1181}});
    m->CellEdited();
    m->BG003.edit();
    m->BG003.fieldByName(QStringLiteral("ysl")).setAsFloat(4);
    m->BG003.post();
    expectRow(m->BG003, QStringLiteral("901901901"), {{"ysl", 4}, {"yse", 1200}});
    expectRow(m->BG003, loose, {{"ysl", 1}});  // yl 0 keeps its quantity
    // ysj = 1201 / 4 + rgdj 120 + declj 100 + jxdj 40 + zhdj 30; cldj is not rewritten
    expectRow(m->BG003, QStringLiteral("901901"),
              {{"ysj", 590.25}, {"yse", 2361}, {"cldj", 400.5}, {"rgf", 480}, {"clf", 1602}, {"jxf", 160}, {"zhf", 120}});
    // the item: (480 + 1602 + 160 + 120) / 2
    expectRow(m->BG003, QStringLiteral("901"), {{"ysj", 1181}, {"yse", 2362}});
    EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), 2361);
}

// The header's total after a roll-up is the amount of the bill's quotas, those under an item and
// those under none alike; an item's own amount is not added.
TEST(VariationPricing, RollUpTotalIsTheQuotasAmount) {
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901")}));
    m->BG003.edit();
    m->BG003.fieldByName(QStringLiteral("ysj")).setAsFloat(700);  // the item's own price: no quota
    m->BG003.post();
    EXPECT_DOUBLE_EQ(val(m->BG003, "yse"), 1400);
    EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), 1180);
    m->AddQuotaRow();  // hand entry under the item: ysl 1, ysj 1
    EXPECT_EQ(str(m->BG003, "ParentID"), QStringLiteral("901"));
    EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), 1181);
}

// "序号": the kind's sign and the record number, from the first fill.
TEST(VariationPricing, RecNoSignsTheKindAndCountsTheRecords) {
    struct Case {
        int kind, recNo;
        const char* shown;
    };
    for (const Case& c : {Case{1, 1, "目1"}, Case{2, 2, "定2"}, Case{3, 12, "材12"}, Case{0, 4, "4"}})
        EXPECT_EQ(DetailRecNo(c.kind, c.recNo), QString::fromUtf8(c.shown)) << c.kind;
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    QStringList shown;
    for (m->BG003.first(); !m->BG003.eof(); m->BG003.next()) shown << str(m->BG003, "RecNO");
    EXPECT_EQ(shown, (QStringList{QStringLiteral("目1"), QStringLiteral("定2"), QStringLiteral("材3")}));
}

struct FactorCase {
    const char* erg;
    const char* ecl;
    const char* ejx;
    double rgdj, cldj, jxdj;
};

class VariationFactors : public ::testing::TestWithParam<FactorCase> {};

// A library quota picked with the coefficients; then the coefficient run over the same quota.
TEST_P(VariationFactors, PickAndRunApplyTheFactorsToTheLibraryPrices) {
    const FactorCase c = GetParam();
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->Controls.setText(QStringLiteral("ERG"), QString::fromLatin1(c.erg));
    m->Controls.setText(QStringLiteral("ECL"), QString::fromLatin1(c.ecl));
    m->Controls.setText(QStringLiteral("EJX"), QString::fromLatin1(c.ejx));
    m->Controls.setChecked(QStringLiteral("chkHandW"), false);
    f.quotaPick = std::make_pair(
        QStringList{QStringLiteral("5-1"), QStringLiteral("混凝土垫层"), QStringLiteral("m3"), QStringLiteral("200"), QStringLiteral("50"),
                    QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("30")},
        std::vector<QStringList>{{QStringLiteral("M1"), QStringLiteral("水泥"), QStringLiteral("P.O"), QStringLiteral("t"),
                                  QStringLiteral("0.5"), QStringLiteral("80")}});
    m->AddQuotaRow();  // opens the quota pick
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("StandardNO;iType"), QVariantList{QStringLiteral("5-1"), 2}));
    EXPECT_DOUBLE_EQ(val(m->BG003, "rgdj"), c.rgdj);
    EXPECT_DOUBLE_EQ(val(m->BG003, "cldj"), c.cldj);
    EXPECT_DOUBLE_EQ(val(m->BG003, "jxdj"), c.jxdj);
    EXPECT_DOUBLE_EQ(val(m->BG003, "ysj"), c.rgdj + c.cldj + c.jxdj + 30);
    EXPECT_DOUBLE_EQ(val(m->BG003, "OrgRGJ"), 50);
    const QString code = str(m->BG003, "SubProjID");
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("ParentID"), QVariantList{code}));
    EXPECT_DOUBLE_EQ(val(m->BG003, "ysl"), 0.5);  // ysl = clyl
    EXPECT_EQ(str(m->BG003, "SubProjID"), code + QStringLiteral("001"));

    const double totalBefore = val(m->BG001, "TotalMoney");
    m->CoefficientRun();
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{code}));
    const double rgf = val(m->BG003, "rgf"), clf = val(m->BG003, "clf"), jxf = val(m->BG003, "jxf");
    EXPECT_DOUBLE_EQ(rgf, c.rgdj);
    EXPECT_DOUBLE_EQ(clf, c.cldj + 40);  // the auxiliary price with the material's amount
    EXPECT_DOUBLE_EQ(val(m->BG003, "zhf"), 30);
    // the run's amount leaves the composite fee out; the price is the amount per unit
    EXPECT_DOUBLE_EQ(val(m->BG003, "yse"), rgf + clf + jxf);
    EXPECT_DOUBLE_EQ(val(m->BG003, "ysj"), rgf + clf + jxf);  // ysl 1
    // the header's total is not the run's
    EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), totalBefore);
}

INSTANTIATE_TEST_SUITE_P(Factors, VariationFactors,
                         ::testing::Values(FactorCase{"1", "1", "1", 50, 100, 20}, FactorCase{"1.1", "0.9", "1.2", 55, 90, 24}));

// The coefficient run over a bill's quota under an item: the quota's amount becomes its labour,
// material and machinery amounts (the composite fee 60 is not part of it) and its price the amount
// per unit; the item above it and the header's total stay as they were.
TEST(VariationPricing, CoefficientRunSetsLabourMaterialMachineryAndLeavesItemAndTotal) {
    struct Case {
        const char* erg;
        double quotaRgf, quotaYse, quotaYsj;
    };
    // rgf: 2 x 120 x the labour factor; clf: declf 200 + the material's 600; jxf 80
    for (const Case& c : {Case{"1", 240, 1120, 560}, Case{"1.1", 264, 1144, 572}}) {
        Fx f;
        auto m = f.open();
        f.bill(*m, "BGX-A1");
        const double total = val(m->BG001, "TotalMoney");
        m->Controls.setText(QStringLiteral("ERG"), QString::fromLatin1(c.erg));
        m->CoefficientRun();
        EXPECT_EQ(str(m->BG003, "SubProjID"), QStringLiteral("901"));  // the first row is current afterwards
        expectRow(m->BG003, QStringLiteral("901901"),
                  {{"rgf", c.quotaRgf}, {"clf", 800}, {"jxf", 80}, {"zhf", 60}, {"yse", c.quotaYse}, {"ysj", c.quotaYsj}});
        expectRow(m->BG003, QStringLiteral("901"), {{"yse", 1180}, {"ysj", 590}});
        expectRow(m->BG003, QStringLiteral("901901901"), {{"yse", 600}});
        EXPECT_DOUBLE_EQ(val(m->BG001, "TotalMoney"), total) << c.erg;
    }
}

TEST(VariationPricing, DeletingAQuotaCascadesAnItemKeepsItsQuotas) {
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901")}));
    m->DeleteCurrentRow();
    EXPECT_EQ(m->BG003.recordCount(), 2);
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901901")}));
    m->DeleteCurrentRow();
    EXPECT_EQ(m->BG003.recordCount(), 0);
}

// Faults that stop a step with a clear message instead of a wrong number.
TEST(VariationPricing, ZeroQuantityOrBadCoefficientStopsWithAMessage) {
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    ASSERT_TRUE(m->BG003.locate(QStringLiteral("SubProjID"), QVariantList{QStringLiteral("901901")}));
    m->BG003.edit();
    EXPECT_THROW(m->BG003.fieldByName(QStringLiteral("ysl")).setAsFloat(0), core::Error);
    EXPECT_EQ(m->BG003.state(), dataset::DataSetState::Edit);  // the row stays in edit
    for (int i = 0; i < m->BG003.fieldCount(); ++i) {
        const QVariant v = m->BG003.field(i).value();
        if (v.typeId() == QMetaType::Double) EXPECT_TRUE(std::isfinite(v.toDouble())) << m->BG003.field(i).fieldName().toStdString();
    }
    m->BG003.cancel();
    m->Controls.setText(QStringLiteral("ERG"), QStringLiteral("abc"));
    try {
        m->CoefficientRun();
        FAIL() << "no error";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("abc")));
    }
}

TEST(VariationPricing, NoClassGivesTheRequiredMessageAndTheDetailStaysPosted) {
    Fx f;
    auto m = f.open();
    m->BtnInsertClick();
    m->BG001.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("说明"));
    m->Controls.setChecked(QStringLiteral("chkHandW"), true);
    EXPECT_THROW(m->AddQuotaRow(), core::SilentAbort);
    EXPECT_TRUE(f.texts().join(QString()).contains(QStringLiteral("[变更类型] 不能为空")));
}

TEST(VariationSave, OneCallThenAuditReloadsReadOnly) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    m->AddMaterialRow();
    m->BtnApplyClick();
    ASSERT_EQ(f.applies.size(), 1u);
    ASSERT_EQ(f.applies[0].size(), 2u);
    EXPECT_EQ(f.applies[0][0].first, QStringLiteral("DSP_BG003"));
    EXPECT_EQ(f.applies[0][1].first, QStringLiteral("DSP_BG001"));
    EXPECT_TRUE(f.texts().contains(QStringLiteral("保存成功!")));
    const QString id = str(m->BG001, "MachID");
    EXPECT_EQ(f.count("select count(*) from bg003 where MachID='" + id + "'"), 2);
    EXPECT_TRUE(str(m->BG001, "BillNO").startsWith(QStringLiteral("BGX.")));
    f.answer(core::IDYES);
    m->btnAudiClick();
    EXPECT_TRUE(f.statements.last().contains(QStringLiteral("Exec UpdateBGQZCtl '01','01001G','") + id + QStringLiteral("',2")));
    EXPECT_TRUE(m->BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    EXPECT_EQ(f.count("select count(*) from bg003 where MachID='" + id + "' and IsAudi=1"), 2);
    EXPECT_TRUE(m->Controls[QStringLiteral("dxDBTreeList1")].readOnly);
    // re-audit is local: closing without saving leaves the server audited
    m->BtnReAudiClick();
    EXPECT_FALSE(m->BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    EXPECT_EQ(f.count("select count(*) from bg002 where MachID='" + id + "' and IsAudi=1"), 1);
}

TEST(VariationSave, ZeroPricesWarnOncePerRowAndTheSaveGoesOn) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    m->BG003.edit();
    m->BG003.fieldByName(QStringLiteral("rgdj")).setAsFloat(10);  // the quota itself is priced
    m->BG003.post();
    for (int i = 0; i < 2; ++i) {
        m->AddMaterialRow();
        m->BG003.edit();
        m->BG003.fieldByName(QStringLiteral("ysj")).setAsFloat(0);
        m->BG003.post();
        ASSERT_TRUE(m->BG003.locate(QStringLiteral("iType"), QVariantList{2}));
    }
    m->BtnApplyClick();
    EXPECT_EQ(m->ZeroPriceWarnings, 2);
    EXPECT_EQ(f.texts().count(QStringLiteral("系统提示:单价为空(0)!但还是可以保存！")), 2);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("保存成功!")));
}

TEST(VariationSave, NoSaveRightDoesNothing) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    m->CanSave = false;
    m->BtnApplyClick();
    EXPECT_TRUE(f.applies.empty());
    EXPECT_EQ(m->BG003.changeCount(), 1);  // the quota row
}

TEST(VariationSave, AFailingSaveKeepsEverythingPending) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    f.failApply = true;
    EXPECT_THROW(m->BtnApplyClick(), core::Error);
    EXPECT_EQ(m->BG003.changeCount(), 1);  // the quota row
    EXPECT_EQ(m->BG001.changeCount(), 1);  // the new bill
    f.failApply = false;
    m->BtnApplyClick();
    EXPECT_EQ(m->BG003.changeCount(), 0);
}

TEST(VariationSave, DeletingABillSendsBothPacketsInOneCall) {
    Fx f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    f.answer(core::IDYES);
    f.failApply = true;
    EXPECT_THROW(m->BtnDelClick(), core::Error);
    EXPECT_EQ(f.count("select count(*) from bg003 where MachID='BGX-A1'"), 3);
    f.failApply = false;
    f.bill(*m, "BGX-A1");
    m->BtnDelClick();
    ASSERT_EQ(f.applies.back().size(), 2u);
    EXPECT_EQ(f.count("select count(*) from bg003 where MachID='BGX-A1'"), 0);
    EXPECT_EQ(f.count("select count(*) from bg002 where MachID='BGX-A1'"), 0);
}

// Material ids: a clash gets "2", then "3"; a material named like one of another bill takes its id.
TEST(VariationSave, UnifiedMaterialIds) {
    Fx f;
    auto m = f.open();
    f.newBill(*m);
    m->AddQuotaRow();
    auto material = [&](const char* id, const char* name, const char* type) {
        m->AddMaterialRow();
        m->BG003.edit();
        m->BG003.fieldByName(QStringLiteral("MaterialID")).setAsString(QString::fromLatin1(id));
        m->BG003.fieldByName(QStringLiteral("SubProjName")).setAsString(QString::fromUtf8(name));
        m->BG003.fieldByName(QStringLiteral("TheType")).setAsString(QString::fromLatin1(type));
        m->BG003.fieldByName(QStringLiteral("TheUnit")).setAsString(QStringLiteral("m3"));
        m->BG003.post();
        const QString pk = m->BG003.fieldByName(QStringLiteral("PKID")).asString();
        m->BG003.locate(QStringLiteral("iType"), QVariantList{2});
        return pk;
    };
    const QString same = material("X9", "商品混凝土C30", "C30");  // named as 0201001 of BGX-A1
    const QString clash1 = material("0201001", "砂子", "中砂");   // id used by another material
    const QString clash2 = material("0201001", "石子", "碎石");
    m->BtnApplyClick();
    auto idOf = [&](const QString& pk) { return f.text("select MaterialID from bg003 where PKID='" + pk + "'"); };
    EXPECT_EQ(idOf(same), QStringLiteral("0201001"));
    EXPECT_EQ(idOf(clash1), QStringLiteral("02010012"));
    EXPECT_EQ(idOf(clash2), QStringLiteral("02010013"));
}

}  // namespace
}  // namespace veltrane::boq::test

namespace veltrane::boq::test {
namespace {

// The approval flow audits when it ends with OK; attachments go by the bill's key; a refresh
// keeps the header; pending changes refuse the flow.
TEST(VariationFlow, FlowAuditsOnOkAttachmentsAndRefresh) {
    VariationFixture f;
    auto m = f.open();
    f.bill(*m, "BGX-A1");
    f.modalAnswer = 1;
    m->BtnDownLoadClick();
    ASSERT_EQ(f.modals, QStringList{QStringLiteral("TFrmFlowList")});
    EXPECT_EQ(f.lastHanded().val5, QByteArray("False"));
    EXPECT_EQ(f.lastHanded().MasterTableName, QByteArray("FlowDocAudi"));
    ASSERT_FALSE(f.statements.isEmpty());
    EXPECT_EQ(f.statements.last(), QStringLiteral(" Exec UpdateBGQZCtl '01','01001G','BGX-A1',2"));
    EXPECT_EQ(m->BG001.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("BGX-A1"));  // refreshed, kept
    EXPECT_TRUE(m->BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    m->BtnUploadClick();
    EXPECT_EQ(f.modals.last(), QStringLiteral("TFrmFileList"));
    EXPECT_EQ(m->AttachKey, QStringLiteral("BGX-A1"));
    // pending changes refuse the flow
    f.bill(*m, "BGX-A2");
    m->BtnReAudiClick();
    const int before = f.modals.size();
    m->BtnDownLoadClick();
    EXPECT_EQ(f.modals.size(), before);
    EXPECT_EQ(f.texts().last(), QStringLiteral("请先保存数据！"));
    f.installMode = true;
    m->Hooks = f.hooks();
    m->BtnRollClick();  // cancel: the re-audit is discarded
    EXPECT_EQ(m->BG001.changeCount(), 0);
    m->AuditVariation();  // BGX-A2 is audited: nothing is sent
    EXPECT_FALSE(f.statements.last().contains(QStringLiteral("BGX-A2")));
}

}  // namespace
}  // namespace veltrane::boq::test
