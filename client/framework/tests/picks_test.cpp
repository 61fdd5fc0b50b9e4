// Pick operations through pick window doubles: the button chain, master and record-row picks,
// the multi-row material picks and contract lines.
#include "binder_support.h"

#include "veltrane/core/helpers/errors.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using dataset::DataType;
using dataset::FieldDef;

namespace {

// Drives the sheet binder's pick operations against scripted pick windows and checks what they
// leave in the cells, the row states, the session record and the windows themselves. PickFixture
// hands the fake windows to the binder's context before the bill is shown. A test then registers
// the windows it needs with their rows or tree nodes, puts the cursor on a cell, runs a pick and
// reads the results back. The cursor must be in place before the pick, because the current cell,
// and on master cells its note, decides what runs and where the values go.
struct PickFixture : BillFixture {
    FakePickWindows windows;
    PickFixture() {
        binder->Context.SetPickWindows(&windows);
        show();
    }
    // Puts the cursor on a master cell and gives it a note.
    void onMaster(const char* name, const QString& note) {
        int c = 0, r = 0;
        binder->LocateName(QString::fromUtf8(name), &c, &r);
        ga().setCellNote(c, r, 0, note);
        ga().moveToCell(c, r);
    }
    // A name defined at a free master cell (row 3, columns 3..4 hold labels).
    void defineMaster(const char* name, int c) { ga().defineName(QString::fromUtf8(name), c, 1, 0); }
    FakePickWindow& counterparty() {
        FakePickWindow& w = windows.add(QStringLiteral("TfrmCGComName"));
        w.list({textField("CGComID"), textField("CGComName"), textField("tel"), textField("BankID")},
               {{{"CGComID", "C9"}, {"CGComName", "华东建材有限公司"}, {"tel", "021-1"}, {"BankID", "6222"}}});
        return w;
    }
    // The contract row carries the counterparty C7, while counterparty() offers C9. The two differ
    // so that a test running both picks can tell which one wrote last.
    FakePickWindow& contracts() {
        FakePickWindow& w = windows.add(QStringLiteral("TfrmPickContract"));
        w.list({textField("ContractID"), textField("ContractNO"), textField("ContractName"), textField("CGComID"), textField("CGComName")},
               {{{"ContractID", "HT1"},
                 {"ContractNO", "CG-2024-01"},
                 {"ContractName", "钢材采购"},
                 {"CGComID", "C7"},
                 {"CGComName", "钢材公司"}}});
        return w;
    }
    // A material list with the fields the material picks read.
    FakePickWindow& materials(const QString& cls, int idColumn) {
        // The tree and the list hold the same four materials, but M02 is not ticked (image index
        // 0), so a pick yields M01, M03 and M04, in that order. idColumn is the text column in
        // which the tree keeps the material ID: 1 for TFrmPickCtlMaterial, 2 for TFrmMaterialInfo.
        FakePickWindow& w = windows.add(cls);
        w.list({textField("MaterialID"), textField("SName"), textField("ResID"), textField("theType"), textField("theUnit"),
                textField("ParentID"), textField("DirName"), numberField("Price")},
               {{{"MaterialID", "M01"}, {"SName", "螺纹钢"}, {"ResID", "R1"}, {"theType", "Φ16"}, {"theUnit", "吨"}, {"Price", 4100.0}},
                {{"MaterialID", "M02"}, {"SName", "水泥"}, {"ResID", "R2"}, {"theType", "42.5"}, {"theUnit", "吨"}, {"Price", 460.0}},
                {{"MaterialID", "M03"}, {"SName", "中砂"}, {"ResID", "R3"}, {"theType", "中"}, {"theUnit", "方"}, {"Price", 130.0}},
                {{"MaterialID", "M04"}, {"SName", "碎石"}, {"ResID", "R4"}, {"theType", "5-25"}, {"theUnit", "方"}, {"Price", 110.0}}});
        auto node = [idColumn](const char* id, int image) {
            PickNode n;
            // Ten blank texts leave room for columns beyond the ID; the quantity test writes into
            // column 7.
            n.texts = QStringList(10, QString());
            n.texts[idColumn] = QString::fromLatin1(id);
            n.imageIndex = image;
            return n;
        };
        // The directory node has a caption and no ID column at all, and its image index is 2. It
        // must not be taken for a material; the pick has to go down to its children.
        PickNode dir;
        dir.texts = QStringList{QStringLiteral("钢材")};
        dir.imageIndex = 2;
        dir.children = {node("M01", 1), node("M02", 0), node("M03", 1)};
        w.nodes = {dir, node("M04", 1)};
        return w;
    }
};

}  // namespace

TEST(PickChain, ANoteWithUnitAndContractRunsTheContractPickFirstThenTheCounterparty) {
    PickFixture f;
    f.contracts();
    f.counterparty();
    // The demo sheet gets a cell of this name here, so that the ID chosen by the contract pick has
    // a place to go.
    f.defineMaster("M_ContractID", 6);
    f.onMaster("M_CGComName", QStringLiteral("合同单位"));
    f.binder->RunPickChain();
    EXPECT_EQ(f.windows.opened, (QStringList{"TfrmPickContract", "TfrmCGComName"}));
    // the counterparty ran last: its name is in the cell
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("华东建材有限公司"));
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_ContractID")), QStringLiteral("HT1"));
    // C9 is the counterparty window's value and has replaced the C7 of the contract row. The cell,
    // the session record and the binder's own CounterpartyID must agree on it.
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_CGComID")), QStringLiteral("C9"));
    EXPECT_EQ(f.session.Record().CGComID, QStringLiteral("C9"));
    EXPECT_EQ(f.binder->CounterpartyID, QStringLiteral("C9"));
    EXPECT_TRUE(f.windows.freed.contains(QStringLiteral("TfrmCGComName")));      // freed after
    EXPECT_FALSE(f.windows.freed.contains(QStringLiteral("TfrmPickContract")));  // kept for the next pick
    // The contract window stays alive after the pick, so a filter left on it would still apply the
    // next time it is shown.
    EXPECT_EQ(f.windows.windows[QStringLiteral("TfrmPickContract")]->set.value(QStringLiteral("Filter")).toString(), QString());
    // a master pick marks the rows changed
    EXPECT_EQ(f.state(f.row(1)), kStateEdit);
}

TEST(PickChain, CancelledAndClearedContractPicks) {
    PickFixture f;
    FakePickWindow& w = f.contracts();
    f.defineMaster("M_ContractID", 6);
    f.defineMaster("M_ContractNO", 7);
    // A known old value lets the test tell a cell left alone from a cell emptied by the pick.
    f.binder->SetNamedCell(QStringLiteral("M_ContractID"), QStringLiteral("old"));
    f.onMaster("M_BillNo", QStringLiteral("ContractNO"));
    // Cancelling must change nothing: the old ID stays and row 1 remains in the browse state.
    w.result = core::IDCANCEL;
    f.binder->RunPickChain();
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_ContractID")), QStringLiteral("old"));
    EXPECT_EQ(f.state(f.row(1)), kStateBrowse);
    // Clearing is a result of its own, different from cancelling: the window chose no contract,
    // and the ID cell goes from "old" to empty.
    w.result = kPickCleared;
    f.binder->RunPickChain();
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_ContractID")), QString());
}

// One bill caption, the contract type filter held by the session, and the filter the contract
// window must have at the moment it is shown.
struct FilterCase {
    const char* caption;
    const char* session;
    const char* filter;
};

class ContractFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ContractFilter, ByCaptionTheLaterRuleWins) {
    PickFixture f;
    FakePickWindow& w = f.contracts();
    f.session.Update([&](core::TGVar& s) { s.ContractTypeFilter = QString::fromUtf8(GetParam().session); });
    f.binder->Caption = QString::fromUtf8(GetParam().caption);
    f.onMaster("M_BillNo", QStringLiteral("合同"));
    f.binder->PickContract();
    // atShow keeps the properties as they were when the window was shown, while set has their
    // latest values. Both are needed, since the filter is emptied again before PickContract
    // returns.
    EXPECT_EQ(w.atShow.value(QStringLiteral("Filter")).toString(), QString::fromUtf8(GetParam().filter));
    EXPECT_EQ(w.set.value(QStringLiteral("Filter")).toString(), QString());  // emptied after the pick
}

// "分包设备结算" contains both 分包 and 设备 and must get 设备租赁合同, whereas "分包结算" gets 工程分包合同; changing the
// order of the rules would break the first. The caption "付款单" takes its filter from the session.
INSTANTIATE_TEST_SUITE_P(Captions, ContractFilter,
                         testing::Values(FilterCase{"材料入库单", "", "材料采购合同"}, FilterCase{"周材租赁单", "", "材料租赁合同"},
                                         FilterCase{"班组结算", "", "劳务分包合同"}, FilterCase{"分包设备结算", "", "设备租赁合同"},
                                         FilterCase{"分包结算", "", "工程分包合同"}, FilterCase{"付款单", "电梯维保合同", "电梯维保合同"}));

TEST(MainContract, FetchesTheNamedFieldsOnlyWhenTheyArePlainNames) {
    PickFixture f;
    FakePickWindow& w = f.contracts();
    // Adds the ContractDetail dataset, whose fields are the ones the query fetches. The list made
    // by contracts() stays the source of the chosen ID, HT1.
    w.list({textField("ContractID"), textField("CGComName")}, {}, QStringLiteral("ContractDetail"));
    f.defineMaster("M_FldName", 6);
    // The text of this cell becomes the select list of the query, as the expected statement below
    // shows.
    f.binder->SetNamedCell(QStringLiteral("M_FldName"), QStringLiteral("ContractID, CGComName"));
    f.onMaster("M_BillNo", QStringLiteral("主合同"));
    f.binder->PickContract();
    EXPECT_EQ(w.atShow.value(QStringLiteral("Filter")).toString(), QStringLiteral("电梯安装合同"));
    // An assertion that ends the test on failure, because the next line reads the first query.
    ASSERT_EQ(f.sql.queries.size(), 1);
    EXPECT_EQ(f.sql.queries[0], QStringLiteral("select ContractID, CGComName   from doc001 where ContractID='HT1'"));
    // A value that is more than a list of field names makes the pick throw before any query is
    // sent, so the count stays at 1.
    f.binder->SetNamedCell(QStringLiteral("M_FldName"), QStringLiteral("ContractID from base001; delete sys001 --"));
    EXPECT_THROW(f.binder->PickContract(), core::Error);
    EXPECT_EQ(f.sql.queries.size(), 1);
}

TEST(RowPicks, ActOnlyInTheirColumnInsideTheRecordArea) {
    PickFixture f;
    FakePickWindow& w = f.windows.add(QStringLiteral("TfrmCalPrice"));
    w.values[QStringLiteral("Price")] = 113.0;
    w.values[QStringLiteral("Tax")] = 13.0;
    // Column 11 must exist before N_Tax can be defined on it. Record columns are found through
    // names on the binder's FieldRow, so the name goes on that row.
    f.ga().model().setColCount(0, 11);
    f.ga().defineName(QStringLiteral("N_Tax"), 11, f.binder->FieldRow, 0);
    // First the wrong column in a record row, then the right column in RecordEndRow, which already
    // lies outside the records. Both return false; only the third position meets both conditions.
    f.ga().moveToCell(f.col("N_Total"), f.row(2));
    EXPECT_FALSE(f.binder->PickTaxPrice());
    f.ga().moveToCell(f.col("N_Price"), f.binder->RecordEndRow);
    EXPECT_FALSE(f.binder->PickTaxPrice());
    f.ga().moveToCell(f.col("N_Price"), f.row(2));
    EXPECT_TRUE(f.binder->PickTaxPrice());
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Price"), f.row(2), 0), 113.0);
    EXPECT_EQ(f.ga().getCellDouble(11, f.row(2), 0), 13.0);
    // Row 2 held a record already, so it is marked as edited and not as inserted.
    EXPECT_EQ(f.state(f.row(2)), kStateEdit);
}

TEST(DatePick, WritesTheDateAndTheAccountingMonthOfAMasterCell) {
    PickFixture f;
    FakePickWindow& w = f.windows.add(QStringLiteral("TFrmPickDate"));
    // The pick places the window from its width and the given point: with width 200 and the point
    // (100, 300), Left comes out as 0 and Top as 300 + 15 = 315.
    w.values[QStringLiteral("Width")] = 200;
    // values holds what the window returns, set what the binder gave it. The day is past the 25th
    // on purpose to show that this pick writes July as month 7, without the shift to the next
    // month that AccountingMonthOf makes.
    w.values[QStringLiteral("Date")] = QDate(2024, 7, 30);
    f.defineMaster("M_JSYear", 6);
    f.defineMaster("M_JSMonth", 7);
    int c = 0, r = 0;
    f.binder->LocateName(QStringLiteral("M_JSDate"), &c, &r);
    f.ga().moveToCell(c, r);
    EXPECT_TRUE(f.binder->PickDate(QPoint(100, 300)));
    EXPECT_EQ(w.set.value(QStringLiteral("Left")).toInt(), 0);
    EXPECT_EQ(w.set.value(QStringLiteral("Top")).toInt(), 315);
    EXPECT_EQ(w.set.value(QStringLiteral("Date")).toDate(), QDate(2024, 3, 15));  // preset with the cell's date
    EXPECT_EQ(f.ga().getCellDouble(c, r, 0), sheet::dateToNumber(2024, 7, 30));
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_JSYear")), QStringLiteral("2024"));
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_JSMonth")), QStringLiteral("7"));
    EXPECT_TRUE(f.windows.freed.contains(QStringLiteral("TFrmPickDate")));
}

// ------------------------------------------------------------------------------------------------
// materials

struct MaterialCase {
    // Also becomes the suffix of the gtest name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool az, ctl;
    const char* typeCode;
    const char* shown;  // the class whose window is shown; empty: none
};

// gtest prints a parameter through this operator, so a failure shows the case name and not the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MaterialCase& c) { return os << c.name; }

class MaterialPick : public testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialPick, ChoosesTheWindowBySessionAndTypeCode) {
    const MaterialCase& c = GetParam();
    PickFixture f;
    // Both windows are registered in every case, so that showing the wrong one is counted and
    // fails the test.
    FakePickWindow& ctl = f.materials(QStringLiteral("TFrmPickCtlMaterial"), 1);
    FakePickWindow& dir = f.materials(QStringLiteral("TFrmMaterialInfo"), 2);
    f.session.Update([&](core::TGVar& g) {
        g.IsAZ = c.az;
        g.chkclglht = c.ctl;
        g.TypeCode = QString::fromLatin1(c.typeCode);
    });
    f.ga().moveToCell(f.col("N_MaterialName"), f.row(4));
    f.binder->PickMaterial();
    const QString shown = QString::fromLatin1(c.shown);
    EXPECT_EQ(ctl.shown, shown == QLatin1String("TFrmPickCtlMaterial") ? 1 : 0);
    EXPECT_EQ(dir.shown, shown == QLatin1String("TFrmMaterialInfo") ? 1 : 0);
    // The control window gets its table whenever either flag is set, even if it is not shown
    // afterwards. With IsAZ and type code "3", for example, Table is set on it but the directory
    // window is the one shown.
    if (c.az || c.ctl) {
        EXPECT_EQ(ctl.set.value(QStringLiteral("Table")).toString(), QStringLiteral("Ctl0011"));
    }
}

// With a flag set, type code "2" leads to the control window and "3" to the directory window. The
// controlled case without a type code shows neither, and without flags the directory window is
// used.
INSTANTIATE_TEST_SUITE_P(Session, MaterialPick,
                         testing::Values(MaterialCase{"Plain", false, false, "", "TFrmMaterialInfo"},
                                         MaterialCase{"ControlledTypeBelowThree", false, true, "2", "TFrmPickCtlMaterial"},
                                         MaterialCase{"ControlledNoTypeCode", false, true, "", ""},
                                         MaterialCase{"InstallationTypeThree", true, false, "3", "TFrmMaterialInfo"}),
                         [](const testing::TestParamInfo<MaterialCase>& info) { return std::string(info.param.name); });

TEST(MaterialRows, ThreeTickedMaterialsFillThreeRowsAndLeaveNoEmptyRowBehind) {
    PickFixture f;
    f.materials(QStringLiteral("TFrmMaterialInfo"), 2);
    SheetBinder& b = *f.binder;
    const int last = b.LastRecordRow;
    f.ga().moveToCell(f.col("N_MaterialName"), f.row(4));
    EXPECT_TRUE(b.PickDirectoryMaterials());
    // Row 4 takes M01. M02 is not ticked and leaves no gap, so M03 follows in row 5 and M04 in row
    // 6.
    EXPECT_EQ(f.cell("N_MaterialName", f.row(4)), QStringLiteral("螺纹钢"));
    EXPECT_EQ(f.cell("N_MaterialName", f.row(5)), QStringLiteral("中砂"));
    EXPECT_EQ(f.cell("N_MaterialName", f.row(6)), QStringLiteral("碎石"));
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Price"), f.row(6), 0), 110.0);
    for (int n = 4; n <= 6; ++n) EXPECT_EQ(f.state(f.row(n)), kStateInsert) << n;
    // two rows were added for three materials on the current row: no empty row was left behind
    EXPECT_EQ(b.LastRecordRow, last + 2);
    EXPECT_EQ(f.state(f.row(7)), QString());  // the area's own empty row
    EXPECT_EQ(b.LastRecordRow, f.row(7));
    EXPECT_TRUE(f.windows.freed.contains(QStringLiteral("TFrmMaterialInfo")));
}

TEST(MaterialRows, AFrozenTemplateWritesIntoExistingRowsOnly) {
    PickFixture f;
    f.materials(QStringLiteral("TFrmMaterialInfo"), 2);
    SheetBinder& b = *f.binder;
    // With the template frozen the pick may not add rows. Rows 4 and 5 take M01 and M03; the third
    // material, M04, has no row left and is dropped instead of running into the totals row.
    b.TemplateEditable = false;
    const int last = b.LastRecordRow;
    f.ga().moveToCell(f.col("N_MaterialName"), f.row(4));
    b.PickDirectoryMaterials();
    EXPECT_EQ(b.LastRecordRow, last);
    EXPECT_EQ(f.cell("N_MaterialName", f.row(4)), QStringLiteral("螺纹钢"));
    EXPECT_EQ(f.cell("N_MaterialName", f.row(5)), QStringLiteral("中砂"));
    EXPECT_EQ(f.ga().getCellString(4, b.RecordEndRow, 0), QString());  // the totals row untouched
}

// The resources pick of a name column writes by position: the name into the clicked cell, the code
// and the unit into the two right of it, one row for each ticked resource.
TEST(MaterialRows, TickedResourcesIntoTheNameColumnAndTheTwoRightOfIt) {
    PickFixture f;
    f.materials(QStringLiteral("TFrmMaterialInfo"), 2);
    SheetBinder& b = *f.binder;
    const int c = f.col("N_MaterialName");
    // Puts a second name on the material name column, so that the resources pick finds its column
    // there.
    f.ga().defineName(QStringLiteral("N_SubProjName"), c, b.FieldRow, 0);
    const int last = b.LastRecordRow;
    // Cleared so that the "1" checked after the pick can only come from the pick.
    f.session.Update([](core::TGVar& s) { s.TypeCode.clear(); });
    f.ga().moveToCell(c + 1, f.row(4));
    EXPECT_FALSE(b.PickResourcesIntoColumns());  // another column
    f.ga().moveToCell(c, f.row(4));
    EXPECT_TRUE(b.PickResourcesIntoColumns());
    EXPECT_EQ(f.session.Record().TypeCode, QStringLiteral("1"));
    // Name, code and unit of the ticked materials, in the order of the columns from c to c + 2.
    const char* want[][3] = {{"螺纹钢", "M01", "吨"}, {"中砂", "M03", "方"}, {"碎石", "M04", "方"}};
    for (int n = 0; n < 3; ++n) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(f.ga().getCellString(c + k, f.row(4 + n), 0), QString::fromUtf8(want[n][k])) << n << "/" << k;
        EXPECT_EQ(f.state(f.row(4 + n)), kStateInsert) << n;
    }
    // The cursor row takes the first resource and two rows are added for the others, which leaves
    // row 7 as the empty last row.
    EXPECT_EQ(b.LastRecordRow, last + 2);
    EXPECT_EQ(f.state(f.row(7)), QString());
    EXPECT_TRUE(f.windows.freed.contains(QStringLiteral("TFrmMaterialInfo")));
}

// The bill-item pick of a name column: name, code, unit and the item's quantity from the clicked
// cell on, the row marked changed.
TEST(RowPicks, BillItemIntoTheNameColumnAndTheThreeRightOfIt) {
    PickFixture f;
    FakePickWindow& w = f.windows.add(QStringLiteral("TFrmSubProjQD"));
    w.list({textField("SubProjID"), textField("SubProjName"), textField("TheUnit"), numberField("kzl")},
           {{{"SubProjID", "010401003"}, {"SubProjName", "实心砖墙"}, {"TheUnit", "m3"}, {"kzl", 86.5}}});
    SheetBinder& b = *f.binder;
    const int c = f.col("N_MaterialName");
    // The bill-item pick looks for its column under this name; the three values after the item's
    // name go by position, whatever those columns are called.
    f.ga().defineName(QStringLiteral("N_SubProjName"), c, b.FieldRow, 0);
    f.ga().moveToCell(c, b.RecordEndRow);
    EXPECT_FALSE(b.PickSubProjIntoColumns());  // not a record row
    f.ga().moveToCell(c, f.row(2));
    EXPECT_TRUE(b.PickSubProjIntoColumns());
    EXPECT_EQ(f.ga().getCellString(c, f.row(2), 0), QStringLiteral("实心砖墙"));
    EXPECT_EQ(f.ga().getCellString(c + 1, f.row(2), 0), QStringLiteral("010401003"));
    EXPECT_EQ(f.ga().getCellString(c + 2, f.row(2), 0), QStringLiteral("m3"));
    EXPECT_EQ(f.ga().getCellDouble(c + 3, f.row(2), 0), 86.5);
    EXPECT_EQ(f.state(f.row(2)), kStateEdit);
    EXPECT_TRUE(f.windows.freed.contains(QStringLiteral("TFrmSubProjQD")));
}

TEST(MaterialRows, ControlMaterialsTakeQuantitiesFromTheTree) {
    PickFixture f;
    FakePickWindow& w = f.materials(QStringLiteral("TFrmPickCtlMaterial"), 1);
    // nodes[1] is M04, which stands beside the directory. Its text column 7 holds the quantity,
    // which the pick writes six columns to the right of the name.
    w.nodes[1].texts[7] = QStringLiteral("8");
    f.ga().moveToCell(f.col("N_MaterialName"), f.row(4));
    EXPECT_TRUE(f.binder->PickCtlMaterialRows());
    // leaves only: M01, M03 under the directory, then M04
    EXPECT_EQ(f.cell("N_MaterialName", f.row(6)), QStringLiteral("碎石"));
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_MaterialName") + 6, f.row(6), 0), 8.0);
}

TEST(ContractLines, LoadsTheChosenContractsLinesAsNewRows) {
    PickFixture f;
    FakePickWindow& w = f.contracts();
    // Describes the fields of ContractDetail without rows. The expected select list names the same
    // fields in the same order.
    w.list({textField("sID"), textField("sName"), textField("TheType"), textField("TheUnit"), numberField("Price"), numberField("Total")},
           {}, QStringLiteral("ContractDetail"));
    // Stands in for the database and answers the query with a single contract line; fields it does
    // not set stay null.
    f.sql.onQuery = [](ClientDataSet& ds, const QString&) {
        ds.append();
        ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("钢板"));
        ds.fieldByName(QStringLiteral("Total")).setAsFloat(5);
        ds.post();
    };
    w.dataSets[QString()]->edit();
    // The quote in the ID checks that it is doubled inside the SQL literal: HT'9 must appear as
    // 'HT''9' in the statement.
    w.dataSets[QString()]->fieldByName(QStringLiteral("ContractID")).setAsString(QStringLiteral("HT'9"));
    w.dataSets[QString()]->post();
    f.binder->ShowByName = true;
    f.binder->LoadContractLines();
    EXPECT_EQ(f.sql.queries.value(0),
              QStringLiteral("select sID,sName,TheType,TheUnit,Price,Total from Doc0011 where  ContractID='HT''9'"));
    // The loaded line starts at row 1 and is marked as inserted, so it counts as a new row of this
    // bill.
    EXPECT_EQ(f.state(f.row(1)), kStateInsert);
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), f.row(1), 0), 5.0);
}
