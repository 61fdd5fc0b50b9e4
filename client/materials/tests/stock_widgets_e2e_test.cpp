// The stock-in bill at the keyboard and mouse, against the stand-in server: a new bill, a material
// picked through the ">>" of its line, a quantity and a price typed into the cells, the save, the
// bill opened again as the bill list opens it, and its audit. Only the window's widgets are driven.
#include "materials_e2e_support.h"
#include "period_question.h"
#include "sheet_driving.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/materials/stock_request.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace veltrane::materials {
namespace {

using framework::test::PeriodClock;
using framework::test::PeriodQuestionBoxes;
using framework::test::SheetDriver;
using test::Client;

// The catalogue pick window: the directory clicked, the material's box ticked, OK.
void pickFromCatalogue(QWidget* w, const QString& directory, const QString& material) {
    auto* pick = qobject_cast<MaterialInfoWindow*>(w);
    ASSERT_NE(pick, nullptr) << w->metaObject()->className();
    QTreeWidget* dirs = pick->DirectoryTree();
    dirs->expandAll();
    SheetDriver::settle();
    const QList<QTreeWidgetItem*> found = dirs->findItems(directory, Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_FALSE(found.isEmpty()) << directory.toStdString();
    dirs->scrollToItem(found.front());
    SheetDriver::settle();
    const QRect at = dirs->visualItemRect(found.front());
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {},
                      QPoint(std::min(at.left() + 12, dirs->viewport()->width() - 3), at.center().y()));
    SheetDriver::settle();
    QTreeWidget* list = pick->TreeList();
    ASSERT_TRUE(list->isVisible());
    QTreeWidgetItem* item = nullptr;
    for (int c = 0; c < list->columnCount() && !item; ++c) {
        const QList<QTreeWidgetItem*> hits = list->findItems(material, Qt::MatchExactly | Qt::MatchRecursive, c);
        if (!hits.isEmpty()) item = hits.front();
    }
    if (!item) {
        for (QTreeWidgetItemIterator it(dirs); *it; ++it) std::fprintf(stderr, "dir %s\n", (*it)->text(0).toUtf8().constData());
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            std::fprintf(stderr, "item %s|%s|%s\n", (*it)->text(0).toUtf8().constData(), (*it)->text(2).toUtf8().constData(),
                         (*it)->text(3).toUtf8().constData());
    }
    ASSERT_NE(item, nullptr) << material.toStdString();
    list->scrollToItem(item);
    const QRect box = list->visualItemRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 8, box.center().y()));
    SheetDriver::settle();
    auto* ok = qobject_cast<QAbstractButton*>(pick->Widget(QStringLiteral("btnOK")));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

double lookup(const QString& sql) {
    const remoting::Variant v = core::RemoteSqlLookup(sql);
    return v.isNull() || v.isEmpty() ? -1.0 : v.toDouble();
}
QString lookupText(const QString& sql) {
    const remoting::Variant v = core::RemoteSqlLookup(sql);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// The main path runs on a clock pinned to the demo bill's month (March 2024: no question) and on
// today's date, where the copied header of March 2024 asks about the month, answered 是 (the new bill
// takes the current accounting month) and once 否 (it keeps March 2024); the question is a real modal
// box, and the window behind it still shows the bill it showed until it is answered.
class StockInMainPath : public ::testing::TestWithParam<PeriodClock> {};

TEST_P(StockInMainPath, NewPickTypeSaveReopenAudit) {
    const auto clock = framework::test::PeriodCaseClock(GetParam(), QDate(2024, 3, 15));
    Client c;
    ASSERT_TRUE(c.loggedIn);
    PeriodQuestionBoxes question(c.boxes, GetParam());
    const core::TGVar& g = core::GVar();
    const bool otherMonth = g.ACYear * 100 + g.ACMonth != 202403;
    EXPECT_EQ(otherMonth, GetParam() != PeriodClock::DemoMonth || framework::test::AccountingMonthOf(core::Today()) != 202403);
    const bool current = GetParam() != PeriodClock::TodayNo || !otherMonth;
    const int year = current ? g.ACYear : 2024, month = current ? g.ACMonth : 3;
    QString key, number;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(w->windowTitle(), u"材料入库"_s);
        // the newest bill of the project (the demo's NO.005 on a fresh database) with its total
        const QString shown = d.cell(QStringLiteral("M_BillNo"));
        const QString supplier = d.cell(QStringLiteral("M_CGComName"));
        const QString shownTotal = d.cell(QStringLiteral("M_TotalMoney"));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shownTotal.isEmpty());
        EXPECT_EQ(d.cell(QStringLiteral("M_JSYear")), QStringLiteral("2024"));
        EXPECT_EQ(d.cell(QStringLiteral("M_JSMonth")), QStringLiteral("3"));
        // behind the question the bill shown stays as it was: no half-made bill under its number
        auto& rules = d.window->FormAs<TFrmStockInInfo>();
        QStringList behind;
        question.whileAsked = [&] {
            behind << d.cell(QStringLiteral("M_BillNo")) << d.cell(QStringLiteral("M_TotalMoney"))
                   << QString::number(static_cast<int>(rules.MaterialOper.state()));
        };
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        EXPECT_EQ(question.asked, otherMonth ? 1 : 0);
        if (otherMonth) {
            EXPECT_EQ(c.boxes.shown.back().text, u"年月(2024/3)和当前年月不一致，是否需要调整为一致？"_s);
            EXPECT_EQ(behind, (QStringList{shown, shownTotal, QString::number(static_cast<int>(dataset::DataSetState::Browse))}));
        }
        number = d.cell(QStringLiteral("M_BillNo"));
        ASSERT_TRUE(number.startsWith(QStringLiteral("NO."))) << number.toStdString();
        ASSERT_NE(number, shown);
        // a new bill copies the previous header but not its total; its month is the answer's
        EXPECT_EQ(d.cell(QStringLiteral("M_CGComName")), supplier);
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QString());
        EXPECT_EQ(d.cell(QStringLiteral("M_JSYear")), QString::number(year));
        EXPECT_EQ(d.cell(QStringLiteral("M_JSMonth")), QString::number(month));

        c.modal.push_back([](QWidget* p) { pickFromCatalogue(p, u"涂料"_s, u"乳胶漆"_s); });
        d.clickLineButton(QStringLiteral("N_MaterialName"), 1);
        EXPECT_TRUE(c.modal.empty());
        EXPECT_EQ(d.line(QStringLiteral("N_MaterialName"), 1), u"乳胶漆"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_MaterialID"), 1), QStringLiteral("302002001001"));

        // the quantity typed into the picked line straight after the pick, the keyboard still on the
        // sheet: three cells to the right, "20", Enter
        d.activate();
        ASSERT_EQ(d.sheet().CellEx().currentCol(), d.col(QStringLiteral("N_MaterialName")));
        for (int i = 0; i < 3; ++i) d.press(Qt::Key_Right);
        ASSERT_EQ(d.sheet().CellEx().currentCol(), d.col(QStringLiteral("N_Total")));
        d.keys(QStringLiteral("20"));
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
        EXPECT_EQ(d.line(QStringLiteral("N_MaterialName"), 1), u"乳胶漆"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_MaterialID"), 1), QStringLiteral("302002001001"));
        EXPECT_EQ(d.line(QStringLiteral("N_Total"), 1), QStringLiteral("20"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("12.5"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("250.00"));
        // the total row sums the line amounts
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("250.00"));
        // a remark in Chinese through the input method
        d.compose(d.col(QStringLiteral("N_sMemo")), d.row(1), QStringLiteral("neiqiang"), u"内墙面"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_sMemo"), 1), u"内墙面"_s);

        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), test::kSaved);
        key = rules.MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("250.00"));
    });
    c.run("actMaterialIn");
    ASSERT_FALSE(key.isEmpty());
    const QString where = QStringLiteral(" from Oper0021 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + where), 1.0);
    EXPECT_EQ(lookupText(QStringLiteral("select MaterialID") + where), QStringLiteral("302002001001"));
    EXPECT_EQ(lookup(QStringLiteral("select Total") + where), 20.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + where), 250.0);
    EXPECT_EQ(lookupText(QStringLiteral("select sMemo") + where), u"内墙面"_s);
    const QString master = QStringLiteral(" from Oper002 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookupText(QStringLiteral("select BillNO") + master), number);
    EXPECT_EQ(lookup(QStringLiteral("select itype") + master), 0.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + master), 250.0);
    EXPECT_EQ(lookup(QStringLiteral("select JSYear") + master), year);
    EXPECT_EQ(lookup(QStringLiteral("select JSMonth") + master), month);

    // opened again as the bill list opens a receipt, then audited with the audit button and saved
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(w->windowTitle(), u"材料入库"_s);
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
        EXPECT_EQ(d.line(QStringLiteral("N_MaterialName"), 1), u"乳胶漆"_s);
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("250.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("250.00"));
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("250.00"));
        c.boxes.shown.clear();
        // the audit marks the header and the lines; the save takes it to the server
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        QStringList said;
        for (const auto& b : c.boxes.shown) said << b.text;
        EXPECT_EQ(lookup(QStringLiteral("select IsAudi") + master), 1.0) << said.join(QLatin1Char('|')).toStdString();
        test::shoot(w, "stock-in-widgets.png");
        // nothing was touched since the audit: closing asks nothing
        const size_t boxes = c.boxes.shown.size();
        w->close();
        SheetDriver::settle();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(c.boxes.shown.size(), boxes);
    });
    core::GVar().MaterialBillID = key;
    const QString action = MaterialListAction(0, static_cast<int>(lookup(QStringLiteral("select itype") + master)));
    EXPECT_EQ(action, QStringLiteral("actMaterialIn"));
    c.run(action.toLatin1().constData());
}

INSTANTIATE_TEST_SUITE_P(MaterialsWidgets, StockInMainPath,
                         ::testing::Values(PeriodClock::DemoMonth, PeriodClock::TodayYes, PeriodClock::TodayNo),
                         [](const ::testing::TestParamInfo<PeriodClock>& i) {
                             return std::string(framework::test::PeriodClockName(i.param));
                         });

// The column a line's title row names (the sheet's own text above the record area), 0 when none.
int titledColumn(SheetDriver& d, const QString& title) {
    const sheet::SheetModel& m = d.sheet().CellEx().model();
    const int s = d.sheet().CellEx().currentSheet();
    for (int r = 1; r <= d.sheet().FieldRow; ++r)
        for (int c = 1; c <= m.colCount(s); ++c)
            if (d.shown(c, r) == title) return c;
    return 0;
}

// A receipt line's "供料单位" shows the bill's supplier by name: on the stored bill, on a line just
// picked from the catalogue (whose resource code is the material's own, not a supplier's) and after
// the save; the line stores the supplier's code, which the stock is counted by.
TEST(MaterialsWidgets, StockInLineShowsTheSupplierByNameAfterPickAndSave) {
    const auto clock = framework::test::PeriodCaseClock(PeriodClock::DemoMonth, QDate(2024, 3, 15));
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const QString supplier = u"华北建材贸易有限公司"_s;
    QString key;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        const int col = titledColumn(d, u"供料单位"_s);
        ASSERT_GT(col, 0);
        // the demo's receipt NO.005 of CG002
        ASSERT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("NO.005"));
        EXPECT_EQ(d.shown(col, d.row(1)), supplier);
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        ASSERT_EQ(d.cell(QStringLiteral("M_CGComName")), supplier);
        c.modal.push_back([](QWidget* p) { pickFromCatalogue(p, u"涂料"_s, u"乳胶漆"_s); });
        d.clickLineButton(QStringLiteral("N_MaterialName"), 1);
        EXPECT_TRUE(c.modal.empty());
        ASSERT_EQ(d.line(QStringLiteral("N_MaterialID"), 1), QStringLiteral("302002001001"));
        EXPECT_EQ(d.shown(col, d.row(1)), supplier);
        EXPECT_EQ(d.line(QStringLiteral("N_CGComID"), 1), QStringLiteral("CG002"));
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("20"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("12.5"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), test::kSaved);
        key = d.window->FormAs<TFrmStockInInfo>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
        EXPECT_EQ(d.shown(col, d.row(1)), supplier);
        EXPECT_EQ(d.line(QStringLiteral("N_CGComID"), 1), QStringLiteral("CG002"));
        test::shoot(w, "stock-in-supplier-name.png");
    });
    c.run("actMaterialIn");
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(lookupText(QStringLiteral("select CGComID from Oper0021 where MachID=") + core::QuotedStr(key)), QStringLiteral("CG002"));
}

// The plain purchase request ("材料需用计划", template "CG采购申请单.cll"): each line's amount is its
// quantity at its price, reckoned as the figures are typed, the total row sums the lines, and the
// save stores the amounts.
TEST(MaterialsWidgets, PurchaseRequestLineAmountsFollowQuantityAndPrice) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // the request's template as the build delivers it
    const QString form = QStringLiteral("CG采购申请单.cll");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/FormList/") + form,
                            c.dir.filePath(QStringLiteral("FormList/") + form)));
    QString key;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        EXPECT_EQ(d.line(QStringLiteral("N_Total"), 1), QString());
        struct Line {
            const char* id;
            const char* name;
            const char* quantity;
            const char* price;
            const char* amount;
        };
        const Line lines[] = {{"0601002", "砂石", "10", "99", "990.00"}, {"0301001", "铁钉", "50", "7.25", "362.50"}};
        for (int n = 1; n <= 2; ++n) {
            const Line& l = lines[n - 1];
            d.typeLine(QStringLiteral("N_MaterialID"), n, QString::fromLatin1(l.id));
            d.compose(d.col(QStringLiteral("N_MaterialName")), d.row(n), QStringLiteral("cailiao"), QString::fromUtf8(l.name));
            d.typeLine(QStringLiteral("N_Total"), n, QString::fromLatin1(l.quantity));
            d.typeLine(QStringLiteral("N_price"), n, QString::fromLatin1(l.price));
            EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), n), QString::fromLatin1(l.amount)) << n;
        }
        // a changed quantity changes the amount at once
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("12"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1188.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("1550.50"));
        c.boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), u"保存成功！继续进行数据添加请点击【增加】按钮！"_s);
        key = d.window->FormAs<TFrmStockRequest>().StockRequest.fieldByName(QStringLiteral("MachID")).asString();
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("1188.00"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 2), QStringLiteral("362.50"));
    });
    c.run("actStockRequest");
    ASSERT_FALSE(key.isEmpty());
    const QString where = QStringLiteral(" from st0011 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(lookup(QStringLiteral("select count(*)") + where), 2.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + where + QStringLiteral(" and MaterialID='0601002'")), 1188.0);
    EXPECT_EQ(lookup(QStringLiteral("select Total") + where + QStringLiteral(" and MaterialID='0601002'")), 12.0);
    EXPECT_EQ(lookup(QStringLiteral("select TotalMoney") + where + QStringLiteral(" and MaterialID='0301001'")), 362.5);
    EXPECT_EQ(lookup(QStringLiteral("select sum(TotalMoney)") + where), 1550.5);
}

// A new receipt after the demo's receipts takes the next free number (the project's receipts run to
// NO.150); deleted whole with 删除, it leaves neither its header nor its line: the window shows another
// bill, the bill list of the project no longer has it and the stock of the material is what it was.
TEST(MaterialsWidgets, ANewReceiptFollowsTheStoredNumbersAndGoesWholeWhenDeleted) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const QString material = QStringLiteral("302002001001");  // 乳胶漆
    const QString stock = QStringLiteral(
                              "select isnull(sum(l.Total), 0) from Oper0021 l where l.ComID='01' and l.ProjID='01001G' "
                              "and l.MaterialID=") +
                          core::QuotedStr(material);
    const QString receipts = QStringLiteral("select count(*) from Oper002 where ComID='01' and ProjID='01001G' and OperType=0");
    const double stockBefore = lookup(stock);
    const double receiptsBefore = lookup(receipts);
    QString key, number;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        number = d.cell(QStringLiteral("M_BillNo"));
        EXPECT_EQ(number, QStringLiteral("NO.151"));
        c.modal.push_back([](QWidget* p) { pickFromCatalogue(p, u"涂料"_s, u"乳胶漆"_s); });
        d.clickLineButton(QStringLiteral("N_MaterialName"), 1);
        d.typeLine(QStringLiteral("N_Total"), 1, QStringLiteral("20"));
        d.typeLine(QStringLiteral("N_Price"), 1, QStringLiteral("12.5"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), test::kSaved);
        key = d.window->FormAs<TFrmStockInInfo>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(lookup(QStringLiteral("select count(*) from Oper0021 where MachID=") + core::QuotedStr(key)), 1.0);
        EXPECT_EQ(lookup(stock), stockBefore + 20);

        // 删除, answered 是
        c.boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnDel")));
        ASSERT_FALSE(c.boxes.shown.empty());
        EXPECT_EQ(c.boxes.shown.front().text,
                  u"请确定是要删除整个单据，如果只是删除其中一行，请点单据上面的删除行按钮！\r\n删除后将无法恢复,确认要删除吗?"_s);
        EXPECT_NE(d.cell(QStringLiteral("M_BillNo")), number);
    });
    c.run("actMaterialIn");
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Oper002 where MachID=") + core::QuotedStr(key)), 0.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Oper0021 where MachID=") + core::QuotedStr(key)), 0.0);
    EXPECT_EQ(lookup(receipts), receiptsBefore);
    EXPECT_EQ(
        lookup(QStringLiteral("select count(*) from Oper002 where ProjID='01001G' and OperType=0 and BillNO=") + core::QuotedStr(number)),
        0.0);
    EXPECT_EQ(lookup(stock), stockBefore);
}

}  // namespace
}  // namespace veltrane::materials

namespace veltrane::materials {
namespace {

// Opening a bill window fills it (a new bill started at once where the list is empty, the header's
// defaults, the newest bill shown): closing it untouched asks nothing.
struct UntouchedCase {
    const char* action;
    const char* windowClass;
};

class UntouchedBillWindow : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(UntouchedBillWindow, ClosesWithoutAskingToSave) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // every form the build made, beside those the fixture writes
    const QDir built(QCoreApplication::applicationDirPath() + QStringLiteral("/FormList"));
    for (const QString& name : built.entryList({QStringLiteral("*.cll")}, QDir::Files))
        QFile::copy(built.filePath(name), c.dir.filePath(QStringLiteral("FormList/") + name));
    bool closed = false;
    c.modal.push_back([&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(QString::fromLatin1(typeid(window->Form()).name()).contains(QString::fromLatin1(GetParam().windowClass)), true)
            << typeid(window->Form()).name();
        SheetDriver::settle();
        test::shoot(w, (std::string("untouched-") + GetParam().windowClass + ".png").c_str());
        c.boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        QStringList asked;
        for (const auto& b : c.boxes.shown) asked << b.text;
        EXPECT_EQ(asked, QStringList()) << GetParam().action;
    });
    c.run(GetParam().action);
    EXPECT_TRUE(closed);
}

INSTANTIATE_TEST_SUITE_P(Windows, UntouchedBillWindow,
                         ::testing::Values(UntouchedCase{"actStockInout", "TFrmStockInOut"},
                                           UntouchedCase{"actMaterialMove", "TFrmMaterialMove"},
                                           UntouchedCase{"actMaterialIn", "TFrmStockInInfo"},
                                           UntouchedCase{"Actijihjg", "TFrmStockRequestEx"}, UntouchedCase{"actDTFYZJD", "TFrmProjGCFBHT"},
                                           UntouchedCase{"actDTWBZY", "TFrmWBInfoSingle"}),
                         [](const ::testing::TestParamInfo<UntouchedCase>& i) { return std::string(i.param.windowClass); });

}  // namespace
}  // namespace veltrane::materials

namespace veltrane::materials {
namespace {

// 审核 stores the audit at once: the bill is audited on the server before anything else is
// clicked, and closing the window then asks nothing.
TEST(MaterialsWidgets, StockInAuditIsStoredAndClosingAsksNothing) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString key;
    bool closed = false;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("NO.005"));
        key = d.window->FormAs<TFrmStockInInfo>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
        ASSERT_EQ(lookup(QStringLiteral("select IsAudi from Oper002 where MachID=") + core::QuotedStr(key)), 0.0);
        c.boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        QStringList said;
        for (const auto& b : c.boxes.shown) said << b.text;
        EXPECT_EQ(said, QStringList{QStringLiteral("审核成功！")});
        EXPECT_EQ(lookup(QStringLiteral("select IsAudi from Oper002 where MachID=") + core::QuotedStr(key)), 1.0);
        EXPECT_EQ(d.line(QStringLiteral("N_IsAudi"), 1), QStringLiteral("1"));
        c.boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        said.clear();
        for (const auto& b : c.boxes.shown) said << b.text;
        EXPECT_EQ(said, QStringList());
        if (w->isVisible()) w->hide();
    });
    c.run("actMaterialIn");
    EXPECT_TRUE(closed);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(lookup(QStringLiteral("select IsAudi from Oper002 where MachID=") + core::QuotedStr(key)), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Oper0021 where IsAudi=1 and MachID=") + core::QuotedStr(key)), 1.0);
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Oper0021 where MachID=") + core::QuotedStr(key)), 1.0);
}

// A button the user has no right for is disabled, or its click says so: never a click that does
// nothing. zhangsan (材料员) may neither audit nor re-audit a stock issue.
struct RefusedCase {
    const char* user;
    const char* button;
};

class RefusedBillButton : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBillButton, IsDisabledOrSaysNoRight) {
    const RefusedCase k = GetParam();
    const QString user = QString::fromLatin1(k.user);
    Client c(user, QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    const QString bills = QStringLiteral("select count(*) from Oper002 where OperType=1");
    const double before = lookup(bills);
    const double audited = lookup(bills + QStringLiteral(" and IsAudi=1"));
    bool seen = false;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        auto* b = qobject_cast<QAbstractButton*>(d.window->Widget(QString::fromLatin1(k.button)));
        ASSERT_NE(b, nullptr);
        if (!b->isVisible() || !b->isEnabled()) return;
        c.boxes.shown.clear();
        // a question first (the delete's) is answered yes, as every box without a queued answer:
        // the refusal must still come
        ASSERT_TRUE(d.click(QString::fromLatin1(k.button)));
        QStringList said;
        for (const auto& box : c.boxes.shown) said << box.text;
        EXPECT_TRUE(said.join(QLatin1Char('|')).contains(u"没有操作权限"_s)) << said.join(QLatin1Char('|')).toStdString();
    });
    c.run("actMaterialOut");
    EXPECT_TRUE(seen);
    EXPECT_EQ(lookup(bills), before);
    EXPECT_EQ(lookup(bills + QStringLiteral(" and IsAudi=1")), audited);
}

INSTANTIATE_TEST_SUITE_P(Users, RefusedBillButton,
                         ::testing::Values(RefusedCase{"zhangsan", "btnAudi"}, RefusedCase{"zhangsan", "BtnReAudi"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.user) + "_" + i.param.button; });

// An audited receipt names its auditor after "审核:": as soon as it is audited and saved, and when
// it is opened again (the administrator's name, 系统管理员).
TEST(MaterialsWidgets, AuditedStockInNamesItsAuditor) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString key;
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        ASSERT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("NO.005"));
        key = d.window->FormAs<TFrmStockInInfo>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
        EXPECT_EQ(d.cell(QStringLiteral("M_Audi_1")), QString());
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(d.cell(QStringLiteral("M_Audi_1")), u"系统管理员"_s);
        w->close();
        SheetDriver::settle();
    });
    c.run("actMaterialIn");
    ASSERT_FALSE(key.isEmpty());
    const QString master = QStringLiteral(" from Oper002 where MachID=") + core::QuotedStr(key);
    ASSERT_EQ(lookup(QStringLiteral("select IsAudi") + master), 1.0);
    EXPECT_EQ(lookupText(QStringLiteral("select AssessorID") + master), u"系统管理员"_s);
    QString reopened = QStringLiteral("(not shown)");
    c.modal.push_back([&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        ASSERT_EQ(d.cell(QStringLiteral("M_BillNo")), QStringLiteral("NO.005"));
        reopened = d.cell(QStringLiteral("M_Audi_1"));
        w->close();
        SheetDriver::settle();
    });
    core::GVar().MaterialBillID = key;
    c.run("actMaterialIn");
    EXPECT_EQ(reopened, u"系统管理员"_s);
}

}  // namespace
}  // namespace veltrane::materials
