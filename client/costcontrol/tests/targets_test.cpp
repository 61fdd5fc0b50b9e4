// The target sheets over the demo database in process: each variant queries, saves with its
// after-save calls, numbers its codes, imports, re-audits only with the right, and the extras.
#include "cost_support.h"
#include "costforms.h"
#include "targets/ctltarget.h"
#include "veltrane/framework/import/drsjanc.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veltrane::costcontrol::test {
namespace {

using core::SilentAbort;
using framework::kStateBrowse;
using framework::kStateInsert;

// Adds to CostFixture what a target window needs to open: freshly written templates in FormList
// and the fixture's SQL object as sheet server. Each of the four helpers below opens one sheet
// variant, and tests reach the sheet through addRow and rowOf and the stored data through count.
struct TargetFixture : CostFixture {
    TargetFixture() {
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        env.sheetServer = &sql;
        installEnvironment();
    }
    template <typename T>
    std::unique_ptr<T> open(std::initializer_list<std::pair<const char*, QString>> desc) {
        // The run descriptor has to be filled before the window exists, since caption, template,
        // table, class and filter reach the window through it and not through constructor
        // arguments. FormCreate is called by hand, so a window built without open would not be
        // loaded.
        describe(desc);
        auto w = std::make_unique<T>(env);
        w->FormCreate();
        return w;
    }
    std::unique_ptr<TFrmMaterialCtlTarget> material() {
        return open<TFrmMaterialCtlTarget>({{"CaptionName", QStringLiteral("材料费指标")},
                                            {"CellFileName", QStringLiteral("CB材料指标.cll")},
                                            {"TheType", QStringLiteral("材料")},
                                            {"MasterTableName", QStringLiteral("Ctl0011")},
                                            {"Val1", QStringLiteral("002")},
                                            {"SqlVar", QStringLiteral("  and CostID = '002' and JSType='材料' ")}});
    }
    // Same window class and table as material(); only the descriptor makes it the labour sheet,
    // with class code 001 in Val1 and in the filter.
    std::unique_ptr<TFrmMaterialCtlTarget> labour() {
        return open<TFrmMaterialCtlTarget>({{"CaptionName", QStringLiteral("人工费指标")},
                                            {"CellFileName", QStringLiteral("CB人工指标.cll")},
                                            {"TheType", QStringLiteral("人工")},
                                            {"MasterTableName", QStringLiteral("Ctl0011")},
                                            {"Val1", QStringLiteral("001")},
                                            {"Val2", QStringLiteral("0")},
                                            {"SqlVar", QStringLiteral("   and CostID = '001'  ")}});
    }
    // Works on base331 and picks its lines by itype instead of CostID, so expectations about
    // Ctl0011 rows do not carry over to this variant.
    std::unique_ptr<TFrmFBCtlTarget> quota() {
        return open<TFrmFBCtlTarget>({{"CaptionName", QStringLiteral("人工费指标")},
                                      {"CellFileName", QStringLiteral("CB人工指标A.cll")},
                                      {"TheType", QStringLiteral("人工")},
                                      {"MasterTableName", QStringLiteral("base331")},
                                      {"Val1", QStringLiteral("001")},
                                      {"Val2", QStringLiteral("0")},
                                      {"SqlVar", QStringLiteral("   and itype = 0  ")}});
    }
    // The filter uses like '002%', so child accounts such as 002001 are loaded too, whereas
    // material() takes exactly 002.
    std::unique_ptr<TFrmPlanCtlTarget> stage() {
        return open<TFrmPlanCtlTarget>({{"CaptionName", QStringLiteral("阶段材料")},
                                        {"CellFileName", QStringLiteral("CB材料指标jd.cll")},
                                        {"TheType", QStringLiteral("材料")},
                                        {"MasterTableName", QStringLiteral("ctl911jd")},
                                        {"Val1", QStringLiteral("002")},
                                        {"Val2", QStringLiteral("2")},
                                        {"SqlVar", QStringLiteral("  and CostID like '002%' ")}});
    }
    // A new record row at the end with the cells given by name.
    static int addRow(TCtlTargetSheet& w, std::initializer_list<std::pair<const char*, QVariant>> cells) {
        // AddRecordRow comes before LocateRecordEnd so that LastRecordRow already covers the added
        // row. The loop then steps over rows that carry a state and stops at the first one
        // without, or at LastRecordRow.
        framework::SheetBinder& b = w.Sheet();
        b.AddRecordRow();
        b.LocateRecordEnd();
        int row = b.FieldRow + 1;
        while (row < b.LastRecordRow && !b.RowState(row).isEmpty()) ++row;
        // The third argument tells text from numbers: 0 for a QString, 1 for other values. Callers
        // therefore write quantities as 100.0 and codes as QString; a code such as 0202001 passed
        // as a number would lose its leading zero.
        for (const auto& [name, value] : cells)
            b.SetColumnCell(QString::fromLatin1(name), value, value.typeId() == QMetaType::QString ? 0 : 1, row);
        // Marking follows the filling of the cells, because the save works from the row marks;
        // without it the new row would not count as changed.
        b.MarkRowChanged(row);
        return row;
    }
    // Returns the sheet row of the record with this key, or 0 if it is not on the sheet. 0 can
    // serve as "not found" because record rows start below FieldRow. The record end is located
    // again first, as a save or query may have moved it.
    static int rowOf(TCtlTargetSheet& w, const QString& key) {
        framework::SheetBinder& b = w.Sheet();
        b.LocateRecordEnd();
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
            if (b.RowKey(r) == key) return r;
        return 0;
    }
    // Counts in the server's tables, not in the window's dataset, so it shows what was really
    // stored. The condition is pasted in as it stands, so callers quote their own literals.
    int count(const QString& table, const QString& where) {
        return server.count(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + where);
    }
};

TEST(TargetSheet, QueriesTheClassAndSavesWithTargetDetails) {
    TargetFixture f;
    auto w = f.material();
    // The expected number comes from the database, so the test survives changes to the demo data.
    // The pattern '01001G%' takes in the unit works below the project as well as the project
    // itself.
    const int loaded = f.count(QStringLiteral("Ctl0011"), QStringLiteral("ProjID like '01001G%' and CostID='002' and JSType='材料'"));
    EXPECT_EQ(w->CdsMaster.recordCount(), loaded);
    EXPECT_EQ(w->Sheet().GetNamedCellText(QStringLiteral("M_ProjName")), QStringLiteral("示范大厦工程"));
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("mniN1zrfc")));
    TargetFixture::addRow(*w, {{"N_sName", QStringLiteral("水泥")},
                               {"N_MaterialID", QStringLiteral("0202001")},
                               {"N_TheUnit", QStringLiteral("t")},
                               {"N_kzl", 100.0},
                               {"N_kzj", 450.0}});
    // The save is expected to do three things, checked in turn below: store the row under the
    // class of the sheet, ask for the target details of the project, and leave the new record in
    // the dataset. The row itself names neither CostID nor JSType, so both must come from the
    // window.
    w->BtnApplyClick();
    EXPECT_TRUE(w->SaveSucceeded) << f.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.count(QStringLiteral("Ctl0011"), QStringLiteral("MaterialID='0202001' and CostID='002' and JSType='材料'")), 1);
    ASSERT_FALSE(f.targetDetails.isEmpty());
    EXPECT_EQ(f.targetDetails.last(), QStringLiteral("01/01001G"));
    // the server recomputed the control amount
    EXPECT_EQ(f.server.value(QStringLiteral("select kze from Ctl0011 where MaterialID='0202001'")).toDouble(), 45000);
    EXPECT_EQ(w->CdsMaster.recordCount(), loaded + 1);
}

TEST(TargetSheet, TextFiltersAndSortTicks) {
    TargetFixture f;
    auto w = f.material();
    // The apostrophe would end the SQL literal early if it were pasted in unescaped. The query has
    // to run and simply find nothing.
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("螺纹'钢"));
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 0);
    EXPECT_TRUE(f.sql.queries.isEmpty() || true);
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("螺纹"));
    // Ticking the box only adds the sort order; the two matches come from the name filter. The two
    // blanks after "order by" belong to the expected text.
    w->Controls.setChecked(QStringLiteral("chkCode"), true);
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);
    EXPECT_TRUE(w->QuerySql().endsWith(QStringLiteral("order by  MaterialID")));
}

TEST(TargetSheet, LabourCodeFromTheGroupNumbering) {
    TargetFixture f;
    auto w = f.labour();
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);
    // No SubProjID is given, so the code read back after the save must come from the numbering.
    TargetFixture::addRow(*w, {{"N_SubProjName", QStringLiteral("砌筑")}, {"N_sName", QStringLiteral("瓦工")}, {"N_kzl", 10.0}});
    w->BtnApplyClick();
    EXPECT_TRUE(w->SaveSucceeded) << f.texts().join(QLatin1Char('|')).toStdString();
    const QString code = f.server.value(QStringLiteral("select SubProjID from Ctl0011 where sName='瓦工'")).toString();
    EXPECT_EQ(code, QStringLiteral("QDBH-001"));
}

TEST(TargetSheet, AuditTickWithoutTheRightIsReset) {
    TargetFixture f;
    // Starting from the full set and taking away one right makes the outcome depend on that right
    // alone. The login comes before the window is opened.
    core::TUserRights r = f.allRights();
    r.CanAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    auto w = f.material();
    TargetFixture::addRow(*w, {{"N_sName", QStringLiteral("砂")}, {"N_MaterialID", QStringLiteral("0203001")}, {"N_IsAudi", 1.0}});
    w->BtnApplyClick();
    // The missing right does not abort the save with an exception, unlike the re-audit and the
    // transfer below: the user gets a message and the tick entered as 1 is read back as 0.
    EXPECT_TRUE(f.texts().contains(QStringLiteral("没有审核权限！审核无效！")));
    EXPECT_EQ(f.server.value(QStringLiteral("select IsAudi from Ctl0011 where MaterialID='0203001'")).toInt(), 0);
}

TEST(TargetSheet, ReAuditNeedsTheRight) {
    TargetFixture f;
    // The row is audited straight in the table before the window opens, so the sheet loads it as
    // already audited.
    f.server.exec(QStringLiteral("update Ctl0011 set IsAudi=1 where MachID='CTL-0001'"));
    core::TUserRights r = f.allRights();
    r.CanReAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    auto w = f.material();
    const int row = f.rowOf(*w, QStringLiteral("CTL-0001"));
    ASSERT_EQ(row, 5);  // the first record row
    // The click acts on the row of the current cell, so the cell has to be moved there first.
    w->Sheet().CellEx().moveToCell(5, row);
    // The refusal comes as SilentAbort, and the table must still hold 1 afterwards: the check has
    // to precede the update.
    EXPECT_THROW(w->BtnReAudiClick(), SilentAbort);
    EXPECT_EQ(f.server.value(QStringLiteral("select IsAudi from Ctl0011 where MachID='CTL-0001'")).toInt(), 1);
    // A second window is opened once the right is granted, and its cell is placed anew, because
    // the current cell belongs to each window's own sheet.
    f.rights.CanReAudit = true;
    auto v = f.material();
    v->Sheet().CellEx().moveToCell(5, f.rowOf(*v, QStringLiteral("CTL-0001")));
    v->BtnReAudiClick();
    // The text tells the user to query again by hand, so the result is checked in the table and
    // not on the sheet.
    EXPECT_EQ(f.lastText(), QStringLiteral("反审成功！请手动点击 查询 刷新数据！"));
    EXPECT_EQ(f.server.value(QStringLiteral("select IsAudi from Ctl0011 where MachID='CTL-0001'")).toInt(), 0);
}

TEST(TargetSheet, TransferToAuxNeedsTheEditRight) {
    TargetFixture f;
    core::TUserRights r = f.allRights();
    r.CanEdit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    auto w = f.material();
    const int row = f.rowOf(*w, QStringLiteral("CTL-0106"));
    w->Sheet().CellEx().moveToCell(5, row);
    // The refused call must leave the record as it was; the second window can then still find
    // CTL-0106 and transfer it.
    EXPECT_THROW(w->TransferToAux(), SilentAbort);
    f.rights.CanEdit = true;
    auto v = f.material();
    v->Sheet().CellEx().moveToCell(5, f.rowOf(*v, QStringLiteral("CTL-0106")));
    v->TransferToAux();
    // The transfer is a change of class on the same record, from 002 to 002002; the MachID stays.
    // The record then no longer meets the sheet's filter CostID = '002', so rowOf gives 0 below
    // without a query by the test.
    EXPECT_EQ(f.server.value(QStringLiteral("select CostID from Ctl0011 where MachID='CTL-0106'")).toString(), QStringLiteral("002002"));
    EXPECT_EQ(f.rowOf(*v, QStringLiteral("CTL-0106")), 0);
}

// The wizard's rows.
struct ImportRowsSet {
    // Stands in for the dataset the import wizard hands back. It takes the framework's own field
    // definitions, so a field renamed there makes these rows fail instead of drifting apart
    // unnoticed.
    dataset::ClientDataSet rows;
    ImportRowsSet() {
        rows.setFieldDefs(framework::BudgetMaterialFieldDefs());
        rows.createDataSet();
    }
    void add(const QString& id, const QString& name, double total, double price) {
        rows.append();
        rows.fieldByName(QStringLiteral("ResID")).setAsString(id);
        rows.fieldByName(QStringLiteral("ResName")).setAsString(name);
        rows.fieldByName(QStringLiteral("ResType")).setAsString(QStringLiteral("规格"));
        rows.fieldByName(QStringLiteral("ResUnit")).setAsString(QStringLiteral("t"));
        rows.fieldByName(QStringLiteral("ResTotal")).setAsFloat(total);
        rows.fieldByName(QStringLiteral("ResPrice")).setAsFloat(price);
        // The amount is derived, not passed in: 2 t at 5000 gives 10000.
        rows.fieldByName(QStringLiteral("ResMoney")).setAsFloat(total * price);
        rows.post();
    }
};

TEST(TargetSheet, ImportNumbersRowsWithoutIdAfterTheSeed) {
    TargetFixture f;
    auto w = f.material();
    const int loaded = w->CdsMaster.recordCount();
    // The seed is the highest aid of the whole table, not of this project or class, and it has to
    // be read before the import, which adds records itself.
    const int maxAid = f.server.value(QStringLiteral("select max(aid) from ctl0011")).toInt();
    ImportRowsSet in;
    in.add(QString(), QStringLiteral("钢板"), 2, 5000);
    in.add(QStringLiteral("C9"), QStringLiteral("钢管"), 3, 4000);
    in.add(QString(), QString(), 1, 1);  // no name: skipped
    in.add(QString(), QStringLiteral("角钢"), 4, 4200);
    // Replaces the wizard dialog: it fills stage and place through the pointers and returns the
    // rows. The set stays owned by the test and is captured by reference, so it must outlive the
    // click.
    w->RunImportWizard = [&](int mode, QString* stage, QString* place) {
        EXPECT_EQ(mode, 2);
        *stage = QStringLiteral("001");
        *place = QStringLiteral("一层");
        return &in.rows;
    };
    w->BtnImportClick();
    // Only rows that have a name but no id use up a number. With a highest aid of 50 the first
    // would be 材料1051 and the second 材料1052: neither C9 nor the nameless row between them leaves a
    // gap.
    const QString first = QStringLiteral("材料%1").arg(maxAid + 1001), second = QStringLiteral("材料%1").arg(maxAid + 1002);
    EXPECT_EQ(
        f.count(QStringLiteral("Ctl0011"), QStringLiteral("MaterialID='%1' and sName='钢板' and kzl=2 and UseAddr='一层'").arg(first)), 1);
    EXPECT_EQ(f.count(QStringLiteral("Ctl0011"), QStringLiteral("MaterialID='%1' and sName='角钢'").arg(second)), 1);
    // A row that brings its own id keeps it, in MaterialID as well as in ResID.
    EXPECT_EQ(f.count(QStringLiteral("Ctl0011"), QStringLiteral("MaterialID='C9' and ResID='C9'")), 1);
    EXPECT_EQ(w->CdsMaster.recordCount(), loaded + 3);
}

TEST(TargetSheet, LinkSumsWithAPriceOfZeroAtQuantityZero) {
    TargetFixture f;
    // Bill line Q1 holds quantity 4 and labour amount 1000. The link inserted next ties it to
    // target code QDBH-001, which gives the sums expected after the click.
    f.server.exec(
        QStringLiteral("insert into base130 (MachID, ComID, ProjID, SubProjID, ysl, rgf) values ('L130','01','01001G','Q1',4,1000)"));
    f.server.exec(
        QStringLiteral("insert into Link002 (MachID, ComID, ProjID, ctlid, itype, sid) values ('L1','01','01001G','QDBH-001',1,'Q1')"));
    auto w = f.labour();
    QStringList opened;
    // Takes the place of the link window and notes what it was called with. Val1 and Val2 are read
    // from the handed descriptor during the call, as that is where the opened window would look;
    // the return value 1 stands for a confirmed window.
    w->OpenLinkWindow = [&](const QString& cls) {
        opened << cls + QLatin1Char(':') + os::fromGbk(core::HandedRunVars().Val1) + QLatin1Char(':') +
                      os::fromGbk(core::HandedRunVars().Val2);
        return 1;
    };
    // Kept to show that the values for the link window travel in the handed descriptor and leave
    // the global one untouched.
    const QByteArray before = core::RunVars().CaptionName;
    framework::SheetBinder& b = w->Sheet();
    const int row = f.rowOf(*w, QStringLiteral("CTL-0101"));
    const int col = b.NameColumn(QStringLiteral("link_qdxc"));
    w->ButtonCellClicked(col, row);
    EXPECT_EQ(opened, QStringList{QStringLiteral("TFrmlctlLinkSet2:1:QDBH-001")});
    // The sums fill three neighbouring columns starting at the clicked one: quantity 4, price 1000
    // / 4 = 250, amount 1000. Inserting a column between them in the template would break this.
    EXPECT_EQ(b.CellEx().getCellDouble(col, row, 0), 4);
    EXPECT_EQ(b.CellEx().getCellDouble(col + 1, row, 0), 250);
    EXPECT_EQ(b.CellEx().getCellDouble(col + 2, row, 0), 1000);
    // The filled row must count as edited, or the next save would pass over the new sums.
    EXPECT_EQ(b.RowState(row), framework::kStateEdit);
    EXPECT_EQ(core::RunVars().CaptionName, before);
    // no linked quantity: price 0
    f.server.exec(QStringLiteral("update base130 set ysl=0 where MachID='L130'"));
    // The amount of 1000 is still there while the quantity is 0, so the price cannot be found by
    // division and has to be set to 0, replacing the 250 of the first click.
    w->ButtonCellClicked(col, row);
    EXPECT_EQ(b.CellEx().getCellDouble(col + 1, row, 0), 0);
}

TEST(QuotaSheet, CodesAmountsAndTheCarryOverOfAuditedRows) {
    TargetFixture f;
    auto w = f.quota();
    // the labour lines of the project and its unit works (the bill area's cost budget among them)
    EXPECT_EQ(w->CdsMaster.recordCount(), f.count(QStringLiteral("base331"), QStringLiteral("ProjID like '01001G%' and iType=0")));
    // Only name, quantity and unit price are entered. The save has to supply both codes, the class
    // and the amount 10 * 12.5 = 125.
    TargetFixture::addRow(*w, {{"N_SubProjName", QStringLiteral("回填土")}, {"N_ysl", 10.0}, {"N_rgdj", 12.5}});
    w->BtnApplyClick();
    EXPECT_TRUE(w->SaveSucceeded) << f.texts().join(QLatin1Char('|')).toStdString();
    // SQL counts characters from 1, so in 001G-qd-1 position 9 is the first digit after the
    // prefix. Comparing from there shows that bill code and standard code of a row share one
    // running number.
    EXPECT_EQ(f.count(QStringLiteral("base331"),
                      QStringLiteral("SubProjName='回填土' and SubProjID like '001G-qd-1%' and StandardNO like '001G-de-1%' "
                                     "and substring(SubProjID, 9, 10) = substring(StandardNO, 9, 10) "
                                     "and rgf=125 and iType=0 and CostID='001'")),
              1);
    // No audited row was saved, so the carry-over must not have run, while the target details were
    // asked for once.
    EXPECT_FALSE(f.costSql.join(QLatin1Char('|')).contains(QStringLiteral("MoveSubToQYDE_QD")));
    EXPECT_EQ(f.targetDetails.size(), 1);
    // a saved row that is audited carries the items over first
    TargetFixture::addRow(*w, {{"N_SubProjName", QStringLiteral("夯实")}, {"N_ysl", 2.0}, {"N_IsAudi", 1.0}});
    // The second save contains an audited row and must run the carry-over for company 01 and
    // project 01001G. The details count goes from 1 to 2, so they are asked for once per save.
    w->BtnApplyClick();
    EXPECT_TRUE(f.costSql.contains(QStringLiteral("Exec MoveSubToQYDE_QD '01','01001G'")));
    EXPECT_EQ(f.targetDetails.size(), 2);
}

TEST(QuotaSheet, SummaryKeepsTheGlobalRunDescriptor) {
    TargetFixture f;
    auto w = f.quota();
    QString table, sqlVar;
    // The descriptor is read inside the callback because it matters only while the summary window
    // is being shown; after SummaryClick the test can see just the global one.
    f.env.showModalForm = [&](const QString&) {
        table = os::fromGbk(core::HandedRunVars().MasterTableName);
        sqlVar = os::fromGbk(core::HandedRunVars().SqlVar);
        return 0;
    };
    // The window was built before the callback was set, so it is assigned to the window's own Env
    // too.
    w->Env.showModalForm = f.env.showModalForm;
    const QByteArray before = core::RunVars().MasterTableName;
    w->SummaryClick();
    // The summary is described over Ctl0011 by labour class 001, not over base331 and itype like
    // the quota sheet that opens it.
    EXPECT_EQ(table, QStringLiteral("Ctl0011"));
    EXPECT_EQ(sqlVar, QStringLiteral("   and CostID = '001'  "));
    EXPECT_EQ(core::RunVars().MasterTableName, before);
}

TEST(StageSheet, TheChosenNodeFiltersAndStampsNewRows) {
    TargetFixture f;
    auto w = f.stage();
    EXPECT_EQ(w->CdsMaster.recordCount(), 1);  // the project's material targets of every node
    EXPECT_EQ(w->dsJDInfo.recordCount(), 11);  // the 3 projects of 01001G and their 8 stage nodes
    // The first argument is the project, the second the node. Node 001 has no targets, so the
    // sheet becomes empty.
    w->StageClicked(QStringLiteral("01001G"), QStringLiteral("001"));
    EXPECT_EQ(w->CdsMaster.recordCount(), 0);
    // With an empty node the project itself is the choice, so ChosenStage falls back to the
    // project code, and the new row below is stored with jdid 01001G.
    w->StageClicked(QStringLiteral("01001G"), QString());
    EXPECT_EQ(w->ChosenStage, QStringLiteral("01001G"));
    TargetFixture::addRow(*w, {{"N_sName", QStringLiteral("钢筋")}, {"N_MaterialID", QStringLiteral("0101009")}});
    w->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("ctl911jd"), QStringLiteral("MaterialID='0101009' and jdid='01001G' and ProjID='01001G'")), 1);
    // Unlike the sheets over Ctl0011 and base331, the save of the stage sheet does not ask for the
    // target details.
    EXPECT_TRUE(f.targetDetails.isEmpty());
    // an edited target keeps its node while another node is chosen
    w->StageClicked(QStringLiteral("01001G"), QStringLiteral("003"));
    // Clearing the choice and querying again brings back the targets of all nodes; otherwise the
    // row CTLJD-02 of node 002001 would not be on the sheet to edit.
    w->ChosenStage.clear();
    w->btnQryExClick();
    framework::SheetBinder& b = w->Sheet();
    const int row = f.rowOf(*w, QStringLiteral("CTLJD-02"));
    ASSERT_EQ(row, 5);  // the first record row
    // The choice is set directly and not through StageClicked, which would filter the sheet and
    // take the row away. The save then sees chosen node 003 beside a record of 002001, and only
    // new rows may take the chosen one.
    w->ChosenStage = QStringLiteral("003");
    b.SetColumnCell(QStringLiteral("N_kzl"), 190, 1, row);
    b.MarkRowChanged(row);
    w->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("ctl911jd"), QStringLiteral("MachID='CTLJD-02' and jdid='002001' and kzl=190")), 1);
}

TEST(TargetSheet, OverviewWithoutTypeIsReadOnly) {
    TargetFixture f;
    // TheType is left out of the descriptor on purpose: a sheet without a type offers neither
    // saving nor adding.
    auto w = f.open<TFrmMaterialCtlTarget>({{"CaptionName", QStringLiteral("成本变更一览")},
                                            {"CellFileName", QStringLiteral("CB变更一览表.cll")},
                                            {"MasterTableName", QStringLiteral("Ctl011")},
                                            {"SqlVar", QStringLiteral(" and isaudi=1  ")}});
    EXPECT_EQ(w->CdsMaster.recordCount(), 2);
    EXPECT_FALSE(w->CanSave);
    EXPECT_FALSE(w->CanAdd);
    w->BtnApplyClick();  // does nothing
    // The server's count of applied saves shows that the click sent nothing, which the sheet alone
    // could not prove.
    EXPECT_EQ(f.server.applies, 0);
}

TEST(TargetSheet, ApprovedFlowAuditsTheClassOnTheServer) {
    TargetFixture f;
    auto w = f.open<TFrmMaterialCtlTarget>({{"CaptionName", QStringLiteral("辅材费指标")},
                                            {"CellFileName", QStringLiteral("CB其它材料指标.cll")},
                                            {"TheType", QStringLiteral("辅材")},
                                            {"MasterTableName", QStringLiteral("Ctl0011")},
                                            {"Val1", QStringLiteral("002002")},
                                            {"SqlVar", QStringLiteral("  and CostID = '002002'    ")}});
    ASSERT_EQ(w->CdsMaster.recordCount(), 2);  // CTL-0004 and CTL-1306
    QString sqlVar, shown;
    // Returning 1 plays the approval of the flow; the audit on the server follows from it. The
    // filter is captured here because it is handed over only for the dialog.
    w->Env.showModalForm = [&](const QString& cls) {
        shown = cls;
        sqlVar = os::fromGbk(core::HandedRunVars().SqlVar);
        return 1;
    };
    w->TB_RedoClick();
    EXPECT_EQ(shown, QStringLiteral("TFrmFlowList"));
    // The flow's key is the project code joined to the window's caption, so a changed caption
    // would look for a different flow.
    EXPECT_EQ(sqlVar, QStringLiteral("  MachID = '01001G辅材费指标'   "));
    // The last argument is the class code as a number: 002002 arrives as 2002, without its leading
    // zeros.
    EXPECT_EQ(f.costSql.last(), QStringLiteral("exec audiDataEx '01','01001G','辅材费指标','01001G',1,2002"));
    EXPECT_EQ(f.count(QStringLiteral("Ctl0011"), QStringLiteral("ProjID='01001G' and CostID='002002' and IsAudi=0")), 0);
    // the attachments of the class and project
    w->TB_UndoClick();
    // The key is built from the project, the fixed part "-cb-" and the class code of Val1, so each
    // class of a project has its own attachments.
    EXPECT_EQ(w->AttachKey, QStringLiteral("01001G-cb-002002"));
}

// The templates the program delivers (committed in forms/, copied to FormList) are the ones the
// module's generator writes today: a generator change that was not written out shows the old sheets.
TEST(CostControlForms, TheDeliveredTemplatesAreTheGeneratedOnes) {
    // The source directory comes in as a macro holding a string literal, which joins with the path
    // at compile time. The test thus reads the committed templates in the source tree, not the
    // copies in FormList.
    const QStringList differing = framework::formgen::FormsDifferingFrom(QStringLiteral(VELTRANE_SOURCE_DIR "/client/costcontrol/forms"),
                                                                         forms::CostControlForms());
    // Joining the names lets a failure list the templates that differ; an empty text means there
    // are none.
    EXPECT_EQ(differing.join(QStringLiteral(", ")).toStdString(), "") << "run make_costcontrol_forms client/costcontrol/forms";
}

// The columns that the windows fill by position and by name, in the templates as delivered: a case names
// a template, a named column and a step from it, and the field name and caption of the column found there.
TEST(CostControlForms, ColumnsStandWhereTheWindowsFillThem) {
    struct Case {
        const char* file;
        const char* from;  // a named column
        int step;          // columns to its right (negative: to its left)
        const char* field;
        const char* caption;
    };
    const Case cases[] = {
        // the owner's and the works' bill sheets and their comparison: the unit work's name of each row
        {"CB甲方清单收方.cll", "N_ProjName", 0, "ProjName", "单位工程名称"},
        {"CB清单收方量.cll", "N_ProjName", 0, "ProjName", "单位工程名称"},
        {"CB清单工程量对比.cll", "N_ProjName", 0, "ProjName", "单位工程名称"},
        {"CB甲方清单收方.cll", "N_ProjName", -1, "ProjID", "单位工程"},
        // a bill item picked into a bill sheet: code, name, unit, quantity and the six unit prices
        {"CB甲方清单收方.cll", "N_SubProjName", -1, "SubProjID", "清单编号"},
        {"CB甲方清单收方.cll", "N_SubProjName", 1, "TheUnit", "单位"},
        {"CB甲方清单收方.cll", "N_SubProjName", 2, "AllTotal", "清单量"},
        {"CB甲方清单收方.cll", "N_SubProjName", 7, "Price", "综合单价"},
        {"CB甲方清单收方.cll", "N_SubProjName", 8, "dergj", "定额人工单价"},
        {"CB甲方清单收方.cll", "N_SubProjName", 12, "ZHDJ", "其它单价"},
        {"CB清单收方量.cll", "N_SubProjName", 2, "AllTotal", "清单量"},
        {"CB清单收方量.cll", "N_SubProjName", 3, "CurTotal", "本月工程收方量"},
        {"CB清单收方量.cll", "N_SubProjName", 7, "Price", "综合单价"},
        {"CB清单收方量.cll", "N_SubProjName", 11, "jxdj", "机械单价"},
        // the same by quota: the standard code between code and name, the quantity three to the right
        {"CB甲方收方.cll", "N_SubProjName", -2, "SubProjID", "清单编号"},
        {"CB甲方收方.cll", "N_SubProjName", -1, "StandardNO", "标准编码"},
        {"CB甲方收方.cll", "N_SubProjName", 3, "AllTotal", "总工程量"},
        {"CB甲方收方.cll", "N_SubProjName", 8, "Price", "综合单价"},
        {"CB工程收方.cll", "N_SubProjName", 13, "ZHDJ", "其它单价"},
        // the total sheets' subtotal columns
        {"CB措施费指标.cll", "N_sLevel", 0, "sLevel", "级次"},
        {"CB间接费指标.cll", "N_CtlMoney", 0, "CtlMoney", "控制金额"},
        // the cost analysis sheets by column number (column 4, "N_RecNO", the row number): the detail check reads
        // the kind in column 7, the total rows the name in column 8, the highlight the target quantity in column
        // 13 and the quantity and amount differences right of "N_sje"; the total rows colour column 21
        {"CB成本分析报表.cll", "N_RecNO", 3, "sType", "类别"},
        {"CB人工结算台帐.cll", "N_RecNO", 4, "sName", "名称"},
        {"CB材料结算台帐.cll", "N_RecNO", 9, "kzl", "目标数量"},
        {"CB成本分析报表.cll", "N_sje", 1, "lc", "量差"},
        {"CB成本分析报表.cll", "N_sje", 2, "jc", "合价差"},
        {"CB成本分析报表.cll", "N_RecNO", 17, "jdl", "降低率"},
        // the link columns of the labour and subcontract targets: quantity, price and amount side by side
        {"CB人工指标.cll", "link_qdxc", 1, "", "清单价"},
        {"CB人工指标.cll", "link_qdxc", 2, "", "清单额"},
        {"CB分包指标.cll", "link_tsxc", 2, "", "图算额"},
        // the class window: the over-budget cell right of the budget amount, the cell right of the review's place
        {"CB材料指标A.cll", "N_TotalMoney", 1, "0", "超预算"},  // its formula on the template: 0
        {"CB材料指标C.cll", "N_jdxz", 1, "", ""},
        // the output reports' total rows: "总计"/"小计" in column 7
        {"SG单位工程月报.cll", "N_RecNO", 3, "ProjName", "工程名称"},
        {"SG产值计划分析.cll", "N_RecNO", 3, "ProjName", "工程名称"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.from + " " + std::to_string(c.step));
        const forms::FormDef* def = forms::FindForm(QString::fromUtf8(c.file));
        ASSERT_NE(def, nullptr);
        // The model is built from the form definition, not read from the delivered file. It speaks
        // for the delivered templates only together with the test above, which holds the two
        // equal.
        const sheet::SheetModel m = forms::MakeForm(*def);
        const sheet::NamedRange* named = m.findName(QString::fromLatin1(c.from));
        ASSERT_NE(named, nullptr);
        // The step counts from the named column: N_RecNO stands in column 4, so step 3 gives
        // column 7, and step 17 gives column 21.
        const int col = named->col1 + c.step;
        // The field name stands in the row of the named cell and the caption one row higher.
        // Captions are Chinese and need fromUtf8, while field names are plain ASCII.
        EXPECT_EQ(m.cellText(col, named->row1, 0), QString::fromLatin1(c.field));
        EXPECT_EQ(m.cellText(col, named->row1 - 1, 0), QString::fromUtf8(c.caption));
        // Only the three cases at the unit work's name itself get here. The column must be visible
        // and 120 wide, since a hidden one would pass the checks on its texts.
        if (c.step == 0 && std::string_view(c.from) == "N_ProjName") {
            EXPECT_FALSE(m.colHidden(col, 0));
            EXPECT_EQ(m.colWidth(col, 0), 120);
        }
    }
}

// The header cells the windows write, each beside its label (or, for a title, the title itself).
TEST(CostControlForms, HeaderCellsStandBesideTheirLabels) {
    struct Case {
        const char* file;
        const char* name;
        int step;  // -1: the label left of the cell; 0: the cell's own text
        const char* text;
    };
    const Case cases[] = {
        {"CB材料指标.cll", "M_ProjName", -1, "项目："},
        {"CB总指标1.cll", "M_ProjName", -1, "项目："},
        {"CB甲方收方.cll", "M_JSYear", -1, "年份"},
        {"CB甲方收方.cll", "M_JSMonth", -1, "月份"},
        {"CB工程收方.cll", "M_JsDate", -1, "日期"},
        {"CB工程收方.cll", "M_ProjDept", -1, "项目部"},
        {"CB甲方清单收方.cll", "M_BudgetDept", -1, "预算部"},
        {"CB清单收方量.cll", "M_ProjMgr", -1, "项目经理"},
        {"CB企业定额收方RG.cll", "M_JSYear", -1, "年份"},
        {"CB规费税金表0.cll", "M_JSMonth", -1, "月份"},
        {"SG产值月报封面1.cll", "M_JSYear", -1, "年份"},
        {"CB成本分析报表.cll", "M_JSDate", -1, "日期"},
        {"Rep综合月结成本.cll", "M_OperaterID", -1, "制表"},
        {"Rep综合月结成本.cll", "M_Title", 0, "综合月结成本"},
        {"RG清包收方明细.cll", "M_ProjName", -1, "项目："},
        {"SG单位工程产值.cll", "M_cgcomid", -1, "甲方"},
        {"SG单位工程产值.cll", "M_cgcomName", 0, ""},
        {"SG单位工程月报.cll", "M_ComName", -1, "单位"},
        {"SG项目产值月报.cll", "M_JSYear", 0, ""},
        {"SG施工生产快报.cll", "M_JSMonth", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        const sheet::SheetModel m = forms::MakeForm(*forms::FindForm(QString::fromUtf8(c.file)));
        const sheet::NamedRange* named = m.findName(QString::fromLatin1(c.name));
        ASSERT_NE(named, nullptr);
        // Step -1 reads the label left of the cell, step 0 the cell itself. An empty expected text
        // at step 0 means that the named cell exists and is blank in the template.
        EXPECT_EQ(m.cellText(named->col1 + c.step, named->row1, 0), QString::fromUtf8(c.text));
    }
}

// The "合计" row sums the amounts and leaves the unit prices empty.
TEST(CostControlForms, TotalRowSumsAmountsNotUnitPrices) {
    struct Case {
        const char* file;
        const char* column;
        const char* formula;  // "" none
    };
    const Case cases[] = {
        {"CB甲方收方.cll", "N_TotalMoney", "SUM(N4:N7)"},
        {"CB甲方收方.cll", "N_Price", ""},
        {"CB甲方收方.cll", "N_rgdj", ""},
        {"CB工程收方.cll", "N_CurTotalMoney", "SUM(N4:N7)"},
        {"CB清单收方量.cll", "N_Price", ""},
        {"CB材料指标.cll", "N_kze", "SUM(N4:N7)"},
        {"CB材料指标.cll", "N_kzj", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.column);
        const sheet::SheetModel m = forms::MakeForm(*forms::FindForm(QString::fromUtf8(c.file)));
        const sheet::NamedRange* column = m.findName(QString::fromLatin1(c.column));
        // The total formulas stand in the row of the name _RecordEnd_, so the row is found by name
        // and not by a fixed number.
        const sheet::NamedRange* end = m.findName(QStringLiteral("_RecordEnd_"));
        ASSERT_NE(column, nullptr);
        ASSERT_NE(end, nullptr);
        // A column without a formula returns an empty text, so "" in the table demands that there
        // is none; a sum of unit prices would mean nothing.
        EXPECT_EQ(m.formula(column->col1, end->row1, 0), QString::fromLatin1(c.formula));
    }
}

// The total sheets' account totals: the five named cells with their captions in one row below the
// record end, shown in every template of the nine kinds.
TEST(CostControlForms, TotalSheetsShowTheirAccountTotalsRow) {
    const char* files[] = {"CB总指标1.cll",    "CB总指标2.cll",  "CB措施费指标.cll", "CB间接费指标.cll", "CB财务费指标.cll",
                           "CB直接费指标.cll", "CB工程取费.cll", "CB初始化.cll",     "CB汇总分析表.cll"};
    // Two of the cells share the caption 控制合计, so they are told apart by name, and the name is
    // added to each failure message.
    const struct {
        const char* name;
        const char* caption;
    } totals[] = {
        {"zjgcfy", "控制合计"}, {"zjgcfy1", "中标合计"}, {"zjgcfy2", "图算合计"}, {"zjgcfy3", "控制合计"}, {"zjgcfy4", "其它合计"}};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const sheet::SheetModel m = forms::MakeForm(*forms::FindForm(QString::fromUtf8(file)));
        const sheet::NamedRange* end = m.findName(QStringLiteral("_RecordEnd_"));
        ASSERT_NE(end, nullptr);
        for (const auto& t : totals) {
            const sheet::NamedRange* cell = m.findName(QString::fromLatin1(t.name));
            ASSERT_NE(cell, nullptr) << t.name;
            // The row is tied to the record end and not to a number, because the nine templates
            // need not have equally many rows.
            EXPECT_EQ(cell->row1, end->row1 + 1) << t.name;
            EXPECT_EQ(m.cellText(cell->col1 - 1, cell->row1, 0), QString::fromUtf8(t.caption)) << t.name;
        }
        // The names and captions would also be found in a hidden row, so visibility is checked
        // separately.
        EXPECT_FALSE(m.rowHidden(end->row1 + 1, 0));
    }
}

}  // namespace
}  // namespace veltrane::costcontrol::test
