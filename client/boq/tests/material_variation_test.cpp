// The material variation rules over the demo database: the received-quantity checks, the pick,
// the amount difference, the notice flag, the filters and the statement after a save.
#include "variation_support.h"

namespace veltrane::boq::test {
namespace {

using Fx = VariationFixture;

// A new row picked from the material totals (10 t budgeted at 5000, `rkl` received).
void newRow(MaterialVariationModel& m, Fx& f, double rkl) {
    // One flat row of nine texts: the amount 50000 is 10 × 5000, and the received quantity stands
    // last. It has to be in place before PickMaterial asks for it.
    f.totalPick = QStringList{QStringLiteral("01001G"), QStringLiteral("0101001"), QStringLiteral("螺纹钢"),
                              QStringLiteral("HRB400"), QStringLiteral("t"),       QStringLiteral("10"),
                              QStringLiteral("5000"),   QStringLiteral("50000"),   QString::number(rkl)};
    // The pick fills the row that the insert opened, so the insert comes first. The row is left
    // unposted: the caller may still change it and then posts it or saves.
    m.BtnInsertClick();
    m.PickMaterial();
    m.CdsMaster.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("A类"));
    m.CdsMaster.fieldByName(QStringLiteral("sMemo")).setAsString(QStringLiteral("调整"));
}

// An empty `newName` keeps the name the pick gave, and `message` is compared just for the refused
// cases.
struct PostCase {
    double rkl, bgl;
    const char* newName;
    bool accepted;
    const char* message;
};

class MaterialVariationPost : public ::testing::TestWithParam<PostCase> {};

TEST_P(MaterialVariationPost, ReceivedQuantitiesLimitTheChange) {
    const PostCase c = GetParam();
    Fx f;
    auto m = f.openMaterials();
    newRow(*m, f, c.rkl);
    m->CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(c.bgl);
    if (*c.newName) m->CdsMaster.fieldByName(QStringLiteral("BGSName")).setAsString(QString::fromUtf8(c.newName));
    if (c.accepted) {
        m->CdsMaster.post();
        EXPECT_TRUE(m->CdsMaster.fieldByName(QStringLiteral("BillNO")).asString().startsWith(QStringLiteral("BGCL.")));
    } else {
        // The refusal shows its text first and then leaves post() by the exception, which is why
        // the message can be read after the throw.
        EXPECT_THROW(m->CdsMaster.post(), core::SilentAbort);
        EXPECT_EQ(f.texts().last(), QString::fromUtf8(c.message));
        EXPECT_NE(m->CdsMaster.state(), dataset::DataSetState::Browse);  // stays in edit
    }
}

// The first two cases sit on either side of the limit: with 5 received, a change to 4 is refused
// and a change to 5 passes. The third raises the quantity to 6, so the quantity check is satisfied
// and the new name alone causes the refusal. The fourth makes the same name change with nothing
// received, and it goes through.
INSTANTIATE_TEST_SUITE_P(Cases, MaterialVariationPost,
                         ::testing::Values(PostCase{5, 4, "", false, "变更后的数量不能小于已经操作入库的数量！"},
                                           PostCase{5, 5, "", true, ""},
                                           PostCase{5, 6, "盘螺", false, "该材料已有入库，不允许变更名称和规格单位！"},
                                           PostCase{0, 6, "盘螺", true, ""}));

// The list's own-records condition comes from the window's session (its context's): in
// installation mode a user up to project level 77 and below data level 10 sees his own rows.
TEST(MaterialVariation, OwnRecordsConditionIsTheWindowsSessions) {
    Fx f;
    for (const OwnRecordsCase& c : kOwnRecordsCases) {
        // Declared before the model, the store is destroyed after it, so the pointer given to
        // SetSession stays valid for the model's whole life.
        core::SessionStore sessions;
        core::TGVar& session = sessions.Record();
        FillOwnRecordsSession(session, c, "01001G");
        MaterialVariationModel m(f.env);
        m.Ctx().SetSession(&sessions);
        EXPECT_EQ(m.QueryWhere(),
                  QStringLiteral(" where comid='01' and ProjID='01001G'") + QString::fromUtf8(c.own) + QStringLiteral(" order by jsdate"))
            << c.projLevel << " " << c.dataLevel;
    }
}

TEST(MaterialVariation, PickGivesNoDifferenceUntilTheQuantityChanges) {
    Fx f;
    auto m = f.openMaterials();
    newRow(*m, f, 0);
    EXPECT_DOUBLE_EQ(m->CdsMaster.fieldByName(QStringLiteral("jecy")).asFloat(), 0);
    EXPECT_EQ(m->CdsMaster.fieldByName(QStringLiteral("BGSName")).asString(), QStringLiteral("螺纹钢"));
    // 20 at the unchanged price of 5000 gives a changed amount of 100000; less the budgeted 50000
    // this leaves a difference of 50000.
    m->CdsMaster.fieldByName(QStringLiteral("bgl")).setAsFloat(20);
    EXPECT_DOUBLE_EQ(m->CdsMaster.fieldByName(QStringLiteral("bge")).asFloat(), 100000);
    EXPECT_DOUBLE_EQ(m->CdsMaster.fieldByName(QStringLiteral("jecy")).asFloat(), 50000);  // = yse
}

TEST(MaterialVariation, SaveRunsTheStatementAndTheFlagFollowsEveryLoadedRow) {
    Fx f;
    f.session.Record().IsFlow = true;
    auto m = f.openMaterials();
    newRow(*m, f, 0);
    m->btnAudiClick();  // the saved row is audited, another loaded row is not
    m->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from BG005 where ProjID='01001G' and IsAudi=1 and IsRun=1")), 2);
    // The size is asserted because the next line indexes from the end and would run out of range
    // on a shorter list.
    ASSERT_EQ(f.execs.size(), 2);  // the control update, then the tip
    EXPECT_EQ(f.execs[f.execs.size() - 2], QStringLiteral("Exec UpdateBGQZCLCtl '01','01001G',0"));
    EXPECT_TRUE(f.execs.last().startsWith(QStringLiteral("exec SendMsgTip '01','01001G','材料变更','材料变更','材料变更','0',10")));
    // One unaudited row among those loaded is enough to hold the flag at 0, although the row just
    // saved is audited. The tip above carries '0' as well.
    EXPECT_EQ(m->NoticeFlag(), QStringLiteral("0"));
    f.session.Record().IsFlow = false;
    f.installMode = true;
    // The hooks are taken from the fixture again after its mode has changed. The statement is then
    // just asked for, not run, and names UpdateBGQZCL in place of UpdateBGQZCLCtl.
    m->Hooks = f.hooks();
    EXPECT_EQ(m->AfterApplySql(), QStringLiteral("Exec UpdateBGQZCL '01','01001G',0"));
}

TEST(MaterialVariation, BothFiltersTogetherAndQuotedSearch) {
    Fx f;
    auto m = f.openMaterials();
    EXPECT_EQ(m->CdsMaster.recordCount(), 2);
    m->Controls.setChecked(QStringLiteral("chkPrice"), true);
    m->btnQryExClick();
    EXPECT_EQ(m->CdsMaster.recordCount(), 1);  // the price changed only on the concrete
    // The ticks combine with "and": price alone leaves one row, price and quantity together none,
    // and quantity alone one again.
    m->Controls.setChecked(QStringLiteral("chkQty"), true);
    m->btnQryExClick();
    EXPECT_EQ(m->CdsMaster.recordCount(), 0);  // none changed both
    m->Controls.setChecked(QStringLiteral("chkPrice"), false);
    m->btnQryExClick();
    EXPECT_EQ(m->CdsMaster.recordCount(), 1);
    // The quantity tick is removed first, so the empty result below is owed to the search text
    // alone. With its apostrophes doubled the text is one literal; undoubled, its '1'='1' would
    // become a condition of its own.
    m->Controls.setChecked(QStringLiteral("chkQty"), false);
    m->Controls.setText(QStringLiteral("EdtQry"), QStringLiteral("x' or '1'='1"));
    m->btnQryExClick();
    EXPECT_EQ(m->CdsMaster.recordCount(), 0);
    EXPECT_TRUE(m->QueryWhere().contains(QStringLiteral("'%x'' or ''1''=''1%'")));
}

TEST(MaterialVariation, DoubleClickOpensTheValuationOnPageTwo) {
    Fx f;
    auto m = f.openMaterials();
    m->DBGEHMasterDblClick();
    // Asserted, since the lines below read element 0.
    ASSERT_EQ(f.drillDowns.size(), 1u);
    EXPECT_EQ(f.drillDowns[0].second, 2);
    EXPECT_FALSE(f.drillDowns[0].first.isEmpty());
}

}  // namespace
}  // namespace veltrane::boq::test
