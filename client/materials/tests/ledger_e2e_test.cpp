// The material ledger and the stock balance report against the real stand-in server: the ledger
// over the demo bills with running stock, a receipt opened by a double-click, and the stock
// balance per material from GetClTotal with a balance correction that the next query shows.
#include "ledger_forms_support.h"
#include "materials_e2e_support.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/materials/stock_bills.h"

#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/query/querymenu.h"

#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <deque>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

TabbedReportWindow* openReport(const char* action, const char* cls) {
    core::DMC_Operation()->execute(QString::fromLatin1(action));
    settle();
    QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(cls));
    return ref ? qobject_cast<TabbedReportWindow*>(ref.data()) : nullptr;
}

int rowWith(framework::SheetBinder& b, const QString& name, const QString& text) {
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
        if (b.GetColumnCellText(name, r) == text) return r;
    return 0;
}

}  // namespace

TEST(LedgerE2E, LedgerRowsRunAndOpenTheirBill) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    TabbedReportWindow* w = openReport("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    core::RunSession().ChooseProject(QStringLiteral("01002G"));  // the bill window lists the session project's bills
    r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("=202001001002"));
    w->Run([&] { r.btnQryExClick(); });
    ASSERT_EQ(r.CdsMaster.recordCount(), 4);
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    const int first = b.FieldRow + 1, k = b.NameColumn(QStringLiteral("N_KCL")), y = b.NameColumn(QStringLiteral("N_YE"));
    // receipt, issue, direct in-and-out, transfer
    const double stock[] = {12, 2, 2, 0}, balance[] = {51000, 8520, 8520, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(k, first + i, b.ActiveSheet), stock[i]) << i;
        EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(y, first + i, b.ActiveSheet), balance[i]) << i;
    }
    // the receipt opens in the stock-in window
    QString shown, pending;
    c.modal.push_back([&](QWidget* opened) {
        auto* window = qobject_cast<framework::AncestorWindow*>(opened);
        ASSERT_NE(window, nullptr);
        auto* bill = dynamic_cast<TFrmStockInInfo*>(&window->Form());
        ASSERT_NE(bill, nullptr);
        shown = QStringLiteral("StockInInfo");
        pending = bill->MaterialOper.fieldByName(QStringLiteral("MachID")).asString();  // the bill the window stands on
    });
    const int receipt = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.006"));
    EXPECT_EQ(receipt, first);
    w->Run([&] { r.SheetDblClick(receipt); });
    settle();
    EXPECT_TRUE(c.modal.empty());
    EXPECT_TRUE(shown.contains(QStringLiteral("StockInInfo"))) << shown.toStdString();
    EXPECT_EQ(pending, QStringLiteral("6{DEMO-RK-0006}"));
    delete w;
    settle();
}

// All the bills of project 01001G by date, the materials interleaved: each material's stock runs on
// its own (螺纹钢 100, 150, 90 with the other materials' rows between them), never another's.
TEST(LedgerE2E, StockRunsPerMaterialAcrossInterleavedRows) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    TabbedReportWindow* w = openReport("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    w->Run([&] { r.btnQryExClick(); });
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    const int k = b.NameColumn(QStringLiteral("N_KCL"));
    ASSERT_GT(k, 0);
    QList<double> rebar;
    int firstRebar = 0, lastRebar = 0;
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
        if (b.GetColumnCellText(QStringLiteral("N_MaterialID"), row).trimmed() != QStringLiteral("202001001001")) continue;
        if (!firstRebar) firstRebar = row;
        lastRebar = row;
        rebar << b.CellEx().getCellDouble(k, row, b.ActiveSheet);
    }
    EXPECT_EQ(rebar, (QList<double>{100, 150, 90, 85}));  // the last: 5 t transferred
    EXPECT_GT(lastRebar - firstRebar, 2);                 // other materials' rows lie between
    delete w;
    settle();
}

// The counterparty box finds a receipt by its labour team on the "入库单" tab; "年月" ticked with
// an empty year limits by the month alone.
TEST(LedgerE2E, ReceiptTabFindsTheTeamAndAnEmptyYearAddsNoCondition) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    core::RemoteExecSql(QStringLiteral(
        "delete from Oper0021 where MachID='{LEDGER-TEAM-RK}'; delete from Oper002 where MachID='{LEDGER-TEAM-RK}'; "
        "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, "
        "ProjGroupName, IsAudi) values ('{LEDGER-TEAM-RK}', 'NO.TEAM', '01', '01002G', 0, 0, '自购', 2022, 7, '2022-07-09', 'GYS002', "
        "'河北钢铁贸易有限公司', '模板班组', 0); "
        "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Price, NTPrice, Total, "
        "TotalMoney, SycTotal, JSType, IsAudi) values ('{LEDGER-TEAM-RK}-1', '{LEDGER-TEAM-RK}', '01', '01002G', 0, 'GYS002', "
        "'202001001001', '螺纹钢', 'HRB400 Φ12', 't', 4000, 4000, 2, 8000, 2, '自购', 0)"));
    TabbedReportWindow* w = openReport("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    w->Tabs()->setCurrentIndex(1);
    settle();
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    r.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("模板班组"));
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QString());
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("7"));
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    c.boxes.shown.clear();
    w->Run([&] { r.btnQryExClick(); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("PKID")).asString(), QStringLiteral("{LEDGER-TEAM-RK}-1"));
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("totalmoney")).asFloat(), 8000);
    // another month of any year: nothing
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("8"));
    w->Run([&] { r.btnQryExClick(); });
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    delete w;
    settle();
    core::RemoteExecSql(
        QStringLiteral("delete from Oper0021 where MachID='{LEDGER-TEAM-RK}'; delete from Oper002 where MachID='{LEDGER-TEAM-RK}'"));
}

// The variant report's tab 2 ("直接材料") asks with the mode its tab gives (the period's number plus 6):
// the per-supplier rows with their "合计" rows.
TEST(LedgerE2E, VariantTabTwoUsesItsOwnMode) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    TabbedReportWindow* w = openReport("actRepMaterialSFCEx", "TFrmRepMaterialSFCEx");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    w->Tabs()->setCurrentIndex(2);
    settle();
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    r.Controls.setChecked(QStringLiteral("ChkDetail"), false);
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    w->Run([&] { r.btnQryExClick(); });
    // one "合计" row per supplier of the project's stock lines
    const int supplierTotals = c.count(QStringLiteral(
        "select count(distinct isnull(l.CGComID,'')) from Oper0021 l join Oper002 b on b.MachID=l.MachID and b.OperType=l.OperType "
        "where l.ComID='01' and l.ProjID like '01001G%' and l.OperType in (0,1,2,3) and isnull(b.isDelete,0)=0"));
    ASSERT_EQ(supplierTotals, 5);  // GYS002, GYS003, GYS005, GYS006 and CG002
    int shown = 0;
    for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next())
        if (r.CdsMaster.fieldByName(QStringLiteral("sName")).asString() == QStringLiteral("合计")) ++shown;
    EXPECT_EQ(shown, supplierTotals);
    delete w;
    settle();
}

TEST(LedgerE2E, StockBalanceFromTheServerAndACorrection) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    TabbedReportWindow* w = openReport("actRepMaterialSFC", "TFrmRepMaterialSFC");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-04-01"));
    r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-30"));
    w->Run([&] { r.btnQryExClick(); });
    framework::SheetBinder& b = r.Sheet();
    const int paint = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("乳胶漆"));
    ASSERT_EQ(paint, b.FieldRow + 8);  // after concrete, nails, rebar and cement with the subtotals of their directories
    // March left 10 kg of paint (150 in, 50 out), untouched in April
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_qcTotal")), paint, b.ActiveSheet), 10);
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_JCTotal")), paint, b.ActiveSheet), 10);
    // the rebar of 01002G, used up with money left
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    w->Run([&] { r.btnQryExClick(); });
    const int membrane = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("202001001002"));
    ASSERT_EQ(membrane, b.FieldRow + 3);  // after the nails and their subtotal
    const int money = b.NameColumn(QStringLiteral("N_JCTotalMoney"));
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(money, membrane, b.ActiveSheet), 20);
    c.boxes.answers = {core::IDOK, core::IDOK};
    w->Run([&] { r.AdjustBalance(membrane); });
    w->Run([&] { r.btnQryExClick(); });
    const int after = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("202001001002"));
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(money, after, b.ActiveSheet), 0);
    const int grand = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("总计"));
    ASSERT_EQ(grand, after + 4);  // its subtotal, the cement and its subtotal between
    for (int row = grand + 1; row <= b.LastRecordRow; ++row) EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_sName"), row).isEmpty());
    // the turnover tab: the demo's steel tubes on hire in 01001G
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    w->Tabs()->setCurrentIndex(1);
    settle();
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    w->Run([&] { r.btnQryExClick(); });
    EXPECT_EQ(rowWith(b, QStringLiteral("N_sName"), QStringLiteral("钢管")), b.FieldRow + 1);  // before the fasteners
    delete w;
    settle();
}

TEST(LedgerE2E, BothListsPageAndOpenTheirBills) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::DMC_Operation()->execute(QStringLiteral("actMaterialList"));
    settle();
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialList"));
    ASSERT_TRUE(ref);
    auto* w = qobject_cast<TabbedListWindow*>(ref.data());
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    ASSERT_EQ(r.CdsMaster.recordCount(), 19);  // the demo's material bills of 01001G
    // pages of two: the second page's first row is number 3
    r.Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("2"));
    r.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("2"));
    w->Run([&] { r.btnQryExClick(); });
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 3);
    EXPECT_EQ(r.TotalRecordCount, 19);
    // the odd-lot receipt NO.005 opens in the stock-in window standing on it
    r.Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    r.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    r.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("NO.005"));
    w->Tabs()->setCurrentIndex(1);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("材料入库"));
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("zje")).asFloat(), 150);
    QString standing;
    c.modal.push_back([&](QWidget* opened) {
        auto* window = qobject_cast<framework::AncestorWindow*>(opened);
        ASSERT_NE(window, nullptr);
        auto* bill = dynamic_cast<TFrmStockInInfo*>(&window->Form());
        ASSERT_NE(bill, nullptr);
        standing = bill->MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
    });
    w->Run([&] { r.DBGEHMasterDblClick(); });
    settle();
    EXPECT_TRUE(c.modal.empty());
    EXPECT_EQ(standing, QStringLiteral("5{DEMO-RK-0005}"));
    delete w;
    settle();
    // the equipment list over the demo's equipment bills
    core::DMC_Operation()->execute(QStringLiteral("actFacilityTenancyList"));
    settle();
    QPointer<QWidget>& eq = core::FormRef(QStringLiteral("TFrmFacilityTenancyList"));
    ASSERT_TRUE(eq);
    auto* list = qobject_cast<TabbedListWindow*>(eq.data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Rules().CdsMaster.recordCount(), 6);
    delete list;
    settle();
}

TEST(LedgerE2E, HireLedgerAndSingleMachineFromTheServer) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    TabbedReportWindow* w = openReport("FacilityManagerProjFacilityTotal", "TFrmRepFacilityTenancyDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepFacilityTenancyDetail&>(w->Rules());
    EXPECT_EQ(r.CdsMaster.recordCount(), 7);  // the lines of the demo's six equipment bills of 01001G
    w->Tabs()->setCurrentIndex(1);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 3);  // the hire bills' lines
    for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next())
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(), 0);
    delete w;
    settle();
    TabbedReportWindow* s = openReport("actJXdjcbfx", "TFrmRepFacilitySingle");
    ASSERT_NE(s, nullptr);
    auto& single = dynamic_cast<TFrmRepFacilitySingle&>(s->Rules());
    single.Controls.setText(QStringLiteral("edtFacilityID"), QStringLiteral("JX01"));
    s->Run([&] { single.btnQryExClick(); });
    framework::SheetBinder& b = single.Sheet();
    const int total = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("合计"));
    ASSERT_EQ(total, b.FieldRow + 3);  // after the hire line and the amortisation
    // the demo's 500.00 for the crane
    const double money = core::RemoteSqlLookup(QStringLiteral("select sum(b.TotalMoney) from Oper003 a, Oper0031 b where a.MachID=b.MachID "
                                                              "and a.ComID='01' and a.ProjID like '01001G%' and b.FacilityID='JX01'"))
                             .toDouble();
    EXPECT_EQ(money, 500);
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_TotalMoney")), total, b.ActiveSheet), money);
    // the amortisation opens through the bill router in its window
    QString opened;
    c.modal.push_back([&](QWidget* bill) { opened = QString::fromLatin1(bill->metaObject()->className()); });
    const int settlement = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.181"));
    ASSERT_EQ(settlement, b.FieldRow + 2);
    s->Run([&] { single.SheetDblClick(settlement); });
    settle();
    EXPECT_TRUE(c.modal.empty());
    EXPECT_FALSE(opened.isEmpty());
    delete s;
    settle();
}

TEST(LedgerE2E, ConsumptionReportsBatchesOnTheServer) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    WriteLedgerForms(c.dir.path());
    // the monthly consumption: cement issued in May 2024 (2.5 t for 1050.00)
    TabbedReportWindow* w = openReport("actRepMaterialMonth", "TFrmRepMaterialMonth");
    ASSERT_NE(w, nullptr);
    auto& month = dynamic_cast<TFrmRepMaterialMonth&>(w->Rules());
    month.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    month.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    month.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    c.boxes.shown.clear();
    w->Run([&] { month.btnQryExClick(); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    ASSERT_TRUE(month.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("202001002001")));
    EXPECT_DOUBLE_EQ(month.CdsMaster.fieldByName(QStringLiteral("fTotal")).asFloat(), 2.5);
    EXPECT_DOUBLE_EQ(month.CdsMaster.fieldByName(QStringLiteral("fAcuTotal")).asFloat(), 2.5);
    delete w;
    settle();
    // the analysis across projects
    w = openReport("ActRepMaterialMonthEx", "TFrmRepMaterialMonthEx");
    ASSERT_NE(w, nullptr);
    auto& analysis = dynamic_cast<TFrmRepMaterialMonth&>(w->Rules());
    analysis.Controls.setText(QStringLiteral("edtProjID"), QString());  // every project
    analysis.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    analysis.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    w->Run([&] { analysis.btnQryExClick(); });
    EXPECT_TRUE(analysis.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("0101002G202001002001")));
    delete w;
    settle();
    // the monthly totals: four texts, then in control mode the server's GetCLYB
    w = openReport("Actyclzb", "TFrmRepMonthclbEx");
    ASSERT_NE(w, nullptr);
    auto& totals = dynamic_cast<TFrmRepMonthclbEx&>(w->Rules());
    totals.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    totals.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    c.boxes.shown.clear();
    w->Run([&] { totals.MonthChanged(QStringLiteral("5")); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    ASSERT_TRUE(totals.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("202001002001")));
    EXPECT_DOUBLE_EQ(totals.CdsMaster.fieldByName(QStringLiteral("sjl")).asFloat(), 2.5);
    totals.ControlMode = true;
    w->Run([&] { totals.btnQryExClick(); });
    ASSERT_TRUE(totals.ClientDataSet1.locate(QStringLiteral("MaterialID"), QStringLiteral("202001002001")));
    EXPECT_DOUBLE_EQ(totals.ClientDataSet1.fieldByName(QStringLiteral("yslsum")).asFloat(), 2);
    EXPECT_DOUBLE_EQ(totals.ClientDataSet1.fieldByName(QStringLiteral("sjl")).asFloat(), 2.5);
    delete w;
    settle();
    // the monthly analysis: the items, their lines and the issues
    w = openReport("ActiRepMonthcl", "TFrmRepMonthclb");
    ASSERT_NE(w, nullptr);
    auto& items = dynamic_cast<TFrmRepMonthclb&>(w->Rules());
    items.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    items.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    c.boxes.shown.clear();
    w->Run([&] { items.MonthChanged(QStringLiteral("5")); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    EXPECT_EQ(items.CdsMaster.recordCount(), 3);
    EXPECT_EQ(items.Merged.size(), 1u);
    EXPECT_TRUE(items.CDSclhy.locate(QStringLiteral("subprojid"), QStringLiteral("01002G001P202405")));
    // narrowed by dates around the month's items (31 May 2024), lines included; after them nothing
    items.Controls.setChecked(QStringLiteral("chk3"), true);
    items.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-05-01"));
    items.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-06-01"));
    c.boxes.shown.clear();
    w->Run([&] { items.btnQryExClick(); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    EXPECT_EQ(items.CdsMaster.recordCount(), 3);
    items.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-06-01"));
    items.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-07-01"));
    w->Run([&] { items.btnQryExClick(); });
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    EXPECT_EQ(items.CdsMaster.recordCount(), 0);
    delete w;
    settle();
}

// Against the real server: the material list's 刷新 and its grid menu's sort ask the server for a
// page of the list's text, with no provider error and no empty grid.
TEST(LedgerE2E, MaterialListRefreshAndGridSortFetchPages) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::DMC_Operation()->execute(QStringLiteral("actMaterialList"));
    settle();
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialList"));
    ASSERT_TRUE(ref);
    auto* w = qobject_cast<TabbedListWindow*>(ref.data());
    ASSERT_NE(w, nullptr);
    w->show();
    settle();
    auto& r = dynamic_cast<TFrmMaterialList&>(w->Rules());
    ASSERT_EQ(r.CdsMaster.recordCount(), 19);  // the demo's material bills of 01001G
    c.boxes.shown.clear();
    auto* refresh = w->findChild<QPushButton*>(QStringLiteral("BtnROpen"));
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    settle();
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    EXPECT_EQ(r.CdsMaster.recordCount(), 19);
    EXPECT_EQ(r.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出19条;共19条"));
    // 流水号 downwards
    auto* grid = w->findChild<framework::TDBGridEhEx*>(QStringLiteral("DBGEHMaster"));
    ASSERT_NE(grid, nullptr);
    auto* menu = qobject_cast<framework::TQPopMenu*>(grid->popupMenu());
    ASSERT_NE(menu, nullptr);
    const QModelIndex at = grid->model()->index(0, grid->dataModel()->columnOf(QStringLiteral("BillNO")));
    static_cast<QTableView*>(grid)->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    menu->popup(grid->viewport()->mapToGlobal(QPoint(10, 10)));
    settle();
    ASSERT_EQ(menu->item(1)->text(), QStringLiteral("流水号降序"));
    ASSERT_TRUE(menu->item(1)->isEnabled());
    menu->item(1)->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    ASSERT_EQ(r.CdsMaster.recordCount(), 19);
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.205"));
    r.CdsMaster.last();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.001"));
    delete w;
    settle();
}

// 刷新 on a report whose rows came from its own query (no command text the provider could run
// again), or that has not queried yet (the ledger's opening question answered 否), runs the query
// of the panel again: the panel's new values show their rows and no box speaks of a provider
// without a command text.
TEST(LedgerE2E, RefreshRunsTheReportsQueryAgain) {
    struct Case {
        const char* action;
        const char* cls;
        std::deque<int> openingAnswers;
        std::function<void(framework::ControlSet&)> panel;
        std::function<void(TabbedSheetReport&)> check;
    };
    const auto may2024 = [](framework::ControlSet& c) {
        c.setChecked(QStringLiteral("ChkNY"), true);
        c.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
        c.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
        c.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    };
    // cement issued in May 2024 in 01002G: 2.5 t
    const auto cement = [](const char* field) {
        return [field](TabbedSheetReport& r) {
            ASSERT_TRUE(r.CdsMaster.active());
            ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("202001002001")));
            EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QString::fromLatin1(field)).asFloat(), 2.5);
        };
    };
    const Case cases[] = {
        {"Actyclzb", "TFrmRepMonthclbEx", {}, may2024, cement("sjl")},
        {"actRepMaterialMonth", "TFrmRepMaterialMonth", {}, may2024, cement("fTotal")},
        {"ActiRepMonthcl", "TFrmRepMonthclb", {}, may2024, [](TabbedSheetReport& r) { EXPECT_EQ(r.CdsMaster.recordCount(), 3); }},
        {"actRepMaterialInOutDetail",
         "TFrmRepMaterialInOutDetail",
         {core::IDNO},
         [](framework::ControlSet& c) {
             c.setChecked(QStringLiteral("ChkNY"), false);
             c.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
             c.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("=202001001002"));
         },
         [](TabbedSheetReport& r) {
             // receipt, issue, direct in-and-out, transfer; the receipt NO.006 on the sheet's first record row
             ASSERT_EQ(r.CdsMaster.recordCount(), 4);
             framework::SheetBinder& b = r.Sheet();
             EXPECT_EQ(rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.006")), b.FieldRow + 1);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        Client c;
        ASSERT_TRUE(c.loggedIn);
        WriteLedgerForms(c.dir.path());
        c.boxes.answers = k.openingAnswers;
        TabbedReportWindow* w = openReport(k.action, k.cls);
        ASSERT_NE(w, nullptr);
        if (!k.openingAnswers.empty()) ASSERT_FALSE(w->Rules().CdsMaster.active());
        w->show();
        settle();
        k.panel(w->Rules().Controls);
        w->Sync();
        c.boxes.shown.clear();
        auto* refresh = w->findChild<QPushButton*>(QStringLiteral("BtnROpen"));
        ASSERT_NE(refresh, nullptr);
        ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
        settle();
        EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
        k.check(w->Rules());
        EXPECT_TRUE(refresh->isEnabled());
        delete w;
        settle();
    }
}
