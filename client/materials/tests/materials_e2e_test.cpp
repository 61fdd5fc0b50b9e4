// The materials windows against the real stand-in server, opened from their menu actions in a
// logged-in client: the catalogue pages, queries, adds, copies, audits and picks; a pick whose
// save fails stays open; a spreadsheet import reaches the server only on save; the directory
// editor adds, changes codes and copies the template; the plan pick is queried unseen and picked.
// The stock bills: plan-mode receipts against a plan line, a levelled issue, a transfer and its
// receipt in the other project, manual levelling, a direct bill's number, an acceptance by plan
// pick, a store room and the month's count; a save the server refuses keeps the sheet.
// VELTRANE_SHOT_DIR names a folder for pictures of the windows (tools/screenshot-materials.sh).

#include "materials_e2e_support.h"
#include "server_process.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/materials/plan_check.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/register.h"
#include "materials_forms.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/sheet/template_file.h"
#include "veltrane/materials/stock_records.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "sheet_typing.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <deque>
#include <functional>
#include <memory>

using namespace veltrane;
using namespace veltrane::materials;
using veltrane::materials::test::Client;
using veltrane::materials::test::server;
using veltrane::materials::test::settle;

namespace {

MaterialInfoWindow* catalogueOf(QWidget* w) {
    auto* c = qobject_cast<MaterialInfoWindow*>(w);
    EXPECT_NE(c, nullptr) << w->metaObject()->className();
    return c;
}

// Chooses a directory in the catalogue's tree as the user does.
void chooseDirectory(MaterialInfoWindow& w, const char* name) {
    framework::PickTree* tree = w.DirectoryTree();
    tree->expandAll();
    QTreeWidgetItem* item = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(item, nullptr) << name;
    // clicked as a user does: a click lists the directory also when it is the current one already
    // (the catalogue opens on the directory of its first listed resource)
    // (on the tests' 800 pixel screen the window is fitted to the screen and its tree is narrow: the
    // click lands on the name's first characters)
    tree->scrollToItem(item);
    const QRect at = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(std::min(at.center().x(), at.left() + 4), at.center().y()));
    settle();
}

void setField(dataset::ClientDataSet& ds, const char* field, const QVariant& v) {
    if (ds.state() == dataset::DataSetState::Browse) ds.edit();
    ds.fieldByName(QString::fromLatin1(field)).setValue(v);
}

QString text(dataset::ClientDataSet& ds, const char* field) { return ds.fieldByName(QString::fromLatin1(field)).asString(); }

}  // namespace

TEST(MaterialsE2E, TheCataloguePagesQueriesAddsCopiesAuditsAndPicks) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    bool picked = false;
    c.modal.push_back([&](QWidget* window) {
        MaterialInfoWindow* w = catalogueOf(window);
        ASSERT_NE(w, nullptr);
        TFrmMaterialInfo& r = w->Rules();
        EXPECT_EQ(r.LibProjID, QStringLiteral("01001G"));  // the demo's ResSelect "0": the project library
        if (const char* shots = std::getenv("VELTRANE_SHOT_DIR")) {
            chooseDirectory(*w, "钢材");
            w->resize(1200, 700);
            settle();
            w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("materials-catalogue.png")));
        }
        // a directory's page
        chooseDirectory(*w, "钢材");
        EXPECT_EQ(r.MaterialInfo.recordCount(), 3);
        EXPECT_EQ(r.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出3条;共3条"));
        // a query
        r.Controls.setText(QStringLiteral("EasyID"), QStringLiteral("螺纹"));
        w->Sync();
        w->Click(QStringLiteral("btnQryEx"));
        EXPECT_EQ(r.MaterialInfo.recordCount(), 2);
        EXPECT_EQ(r.RecordTotal, 2);
        // a new resource and a copy of it
        chooseDirectory(*w, "涂料");
        c.boxes.answers = {core::IDNO, core::IDNO};  // no copy; auxiliary material
        w->Click(QStringLiteral("BtnInsert"));
        setField(r.MaterialInfo, "ParentID", QStringLiteral("302002001"));  // "所属目录"
        setField(r.MaterialInfo, "SName", QStringLiteral("外墙涂料"));
        setField(r.MaterialInfo, "TheUnit", QStringLiteral("kg"));
        w->Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ProjID='01001G' and SName='外墙涂料' and "
                                         "ParentID='302002001' and IsMajor=2 and MaterialID like '1____'")),
                  1);
        ASSERT_TRUE(r.MaterialInfo.locate(QStringLiteral("SName"), QStringLiteral("外墙涂料")));
        c.boxes.answers = {core::IDYES};  // copy
        w->Click(QStringLiteral("BtnInsert"));
        const QString copy = text(r.MaterialInfo, "MaterialID");
        EXPECT_EQ(copy, QStringLiteral("302002001002"));  // the directory's code and a three-digit number
        setField(r.MaterialInfo, "TheType", QStringLiteral("白色"));
        w->Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where MaterialID='") + copy + QStringLiteral("' and IsAudi=0")), 1);
        // the page audited
        c.boxes.answers = {core::IDYES};
        w->Click(QStringLiteral("btnAudi"));
        w->Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ParentID='302002001' and ProjID='01001G' and IsAudi=0")), 0);
        // a pick of an unaudited row audits and saves it, and closes with OK
        core::RemoteExecSql(QStringLiteral("update base008 set IsAudi=0 where MaterialID='") + copy + QLatin1Char('\''));
        chooseDirectory(*w, "钢材");
        chooseDirectory(*w, "涂料");
        ASSERT_TRUE(r.MaterialInfo.locate(QStringLiteral("MaterialID"), copy));
        w->Click(QStringLiteral("btnOK"));
        settle();
        picked = !w->isVisible() && w->property("modalResult").toInt() == 1;
    });
    c.run("actMaterialInfo");
    EXPECT_TRUE(picked);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where MaterialID='302002001002' and IsAudi=1")), 1);
}

TEST(MaterialsE2E, AnImportReachesTheServerOnSaveAndAFailedSaveKeepsThePickOpen) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.workbook = c.dir.filePath(QStringLiteral("resources.xlsx"));
    {
        lxw_workbook* wb = workbook_new(c.workbook.toUtf8().constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "资源");
        const char* rows[][5] = {{"编号", "名称", "规格", "单位", "单价"},
                                 {"IMP001", "防火涂料", "厚型", "kg", "21.5"},
                                 {"202001001001", "外购螺纹钢", "Φ16", "t", "4100"}};  // a code of the company library
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 5; ++col)
                worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(col), rows[r][col], nullptr);
        workbook_close(wb);
    }
    bool stayed = false;
    c.modal.push_back([&](QWidget* window) {
        MaterialInfoWindow* w = catalogueOf(window);
        ASSERT_NE(w, nullptr);
        TFrmMaterialInfo& r = w->Rules();
        r.ImportWizard = [&c] { return c.importRows(); };
        chooseDirectory(*w, "涂料");
        c.boxes.answers = {core::IDYES};  // start the import
        w->Click(QStringLiteral("BtnImport"));
        EXPECT_EQ(r.MaterialInfo.changeCount(), 2);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where MaterialID='IMP001'")), 0);  // not yet
        // the pick saves first: the code that exists elsewhere is refused, the window stays
        ASSERT_TRUE(r.MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("302002001001")));
        w->Click(QStringLiteral("btnOK"));
        settle();
        EXPECT_TRUE(c.shown(QStringLiteral("系统提示：未保存或未审核，不能选用！")));
        EXPECT_EQ(c.lastText(), QStringLiteral("系统提示：未保存或未审核，不能选用！"));
        stayed = w->isVisible();
        w->close();
        settle();
        EXPECT_TRUE(w->isVisible());  // not while the flag is off
        // the refused row goes, the other one is saved
        ASSERT_TRUE(r.MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("202001001001")));
        r.MaterialInfo.revertRecord();
        w->Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where MaterialID='IMP001' and ParentID='302002001' "
                                         "and IsMajor=2 and Price=21.5")),
                  1);
        w->Click(QStringLiteral("BtnExit"));
    });
    c.run("actMaterialInfo");
    EXPECT_TRUE(stayed);
}

TEST(MaterialsE2E, TheDirectoryEditorAddsChangesCodesAndCopiesTheTemplate) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // alone, from its action: the trade categories of the system library
    c.modal.push_back([&](QWidget* window) {
        auto* w = qobject_cast<ResInputWindow*>(window);
        ASSERT_NE(w, nullptr);
        TFrmResInput& r = w->Rules();
        if (const char* shots = std::getenv("VELTRANE_SHOT_DIR")) {
            w->resize(900, 600);
            settle();
            w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("materials-directories.png")));
        }
        EXPECT_EQ(r.ClassCode, QStringLiteral("777"));
        EXPECT_EQ(w->Tree()->topLevelItemCount(), 3);
        ASSERT_TRUE(r.Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("702")));
        w->Click(QStringLiteral("BtnAddChild"));
        setField(*r.Dir, "SName", QStringLiteral("钢筋绑扎工"));
        w->Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ComID='def' and ParentID='702' and "
                                         "MaterialID='702001' and TheClass=777 and Total=2")),
                  1);
        // "变更" to an existing code is refused
        ASSERT_TRUE(r.Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("702")));
        setField(*r.Dir, "MaterialID", QStringLiteral("701"));
        w->Click(QStringLiteral("BtnChange"));
        EXPECT_EQ(c.lastText(), QStringLiteral("该编号已经存在，不允许变更！"));
        r.Dir->cancel();
        // to a new code: the directory and its direct children follow (one text of two statements)
        ASSERT_TRUE(r.Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("702")));
        setField(*r.Dir, "MaterialID", QStringLiteral("709"));
        c.boxes.answers = {core::IDYES};
        w->Click(QStringLiteral("BtnChange"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ComID='def' and MaterialID='709' and TheClass=777")), 1);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ComID='def' and ParentID='709' and MaterialID='702001'")), 1);
    });
    c.run("actGZLB");

    // on the catalogue's list: the project library's editor copies the company's template once
    core::RemoteExecSql(QStringLiteral("update base008 set IsMajor=2 where ComID='01' and ProjID='01' and IsDir=1 and TheClass=2"));
    core::GVar().ResSelect = QStringLiteral("1");
    c.modal.push_back([&](QWidget* window) {
        MaterialInfoWindow* w = catalogueOf(window);
        ASSERT_NE(w, nullptr);
        chooseDirectory(*w, "装饰材料");
        c.modal.push_back([&](QWidget* editorWindow) {
            auto* e = qobject_cast<ResInputWindow*>(editorWindow);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Rules().Dir, &w->Rules().MaterialInfoDir);
            e->Click(QStringLiteral("BtnAddChild"));
            setField(*e->Rules().Dir, "SName", QStringLiteral("防水材料"));
            e->Click(QStringLiteral("BtnApply"));
            c.boxes.answers = {core::IDYES};
            e->Rules().ImportTemplateClick();
            c.boxes.answers = {core::IDYES};
            e->Rules().ImportTemplateClick();
        });
        w->Rules().EditDirectoriesClick();
        w->Click(QStringLiteral("BtnExit"));
    });
    c.run("actMaterialInfo");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ComID='01' and ProjID='01' and ParentID='202002' "
                                     "and SName='防水材料' and MaterialID='202002002'")),
              1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base008 where ComID='01' and ProjID='01001G' and IsDir=1 "
                                     "and MaterialID like '202%'")),
              6);
}

TEST(MaterialsE2E, ThePlanPickIsQueriedUnseenThenTickedAndTaken) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    framework::PickWindow* plan = c.env.context.PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
    ASSERT_NE(plan, nullptr);
    // what the sheet's plan check does: page 1, the line's material, no window shown
    plan->SetValue(QStringLiteral("Page"), QStringLiteral("1"));
    plan->Run(QStringLiteral("QueryPlanPage"), QStringLiteral("0101001"));
    dataset::ClientDataSet* lines = plan->DataSet();
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->locate(QStringLiteral("MaterialID"), QStringLiteral("0101001")));
    EXPECT_DOUBLE_EQ(lines->fieldByName(QStringLiteral("xyl")).asFloat(), 520);
    // the line check itself: a new line within the plan passes, one above it is refused
    dataset::ClientDataSet line;
    line.setFieldDefs({{QStringLiteral("MaterialID"), dataset::DataType::String, 50},
                       {QStringLiteral("planid"), dataset::DataType::String, 20},
                       {QStringLiteral("sName"), dataset::DataType::String, 50},
                       {QStringLiteral("TheType"), dataset::DataType::String, 50},
                       {QStringLiteral("Total"), dataset::DataType::Float},
                       {QStringLiteral("Price"), dataset::DataType::Float}});
    line.createDataSet();
    line.append();
    line.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("0101001"));
    line.fieldByName(QStringLiteral("planid")).setAsString(QStringLiteral("1"));
    line.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("螺纹钢"));
    line.fieldByName(QStringLiteral("TheType")).setAsString(QStringLiteral("HRB400 Φ12"));
    line.fieldByName(QStringLiteral("Total")).setAsFloat(100);  // 310.5 of 520 used
    line.fieldByName(QStringLiteral("Price")).setAsFloat(4200);
    EXPECT_EQ(materials::PlanLineRefusal(line, lines, false), QString());
    line.fieldByName(QStringLiteral("Total")).setAsFloat(300);
    EXPECT_EQ(materials::PlanLineRefusal(line, lines, false), QStringLiteral("[螺纹钢  HRB400 Φ12] 数量超出剩余计划量!请检查!"));
    line.cancel();
    // shown: a double click ticks the row and takes it
    auto* dlg = dynamic_cast<framework::TFrmPickCtlMaterialPlan*>(plan);
    ASSERT_NE(dlg, nullptr);
    QTimer::singleShot(0, dlg, [dlg] { dlg->DBGrid1DblClick(); });
    const int result = plan->ShowModal();
    EXPECT_EQ(result, framework::kPickOk);
    EXPECT_FALSE(plan->DataSet()->fieldByName(QStringLiteral("MaterialID")).asString().isEmpty());
    bool ticked = false;
    std::function<void(const std::vector<framework::PickNode>&)> walk = [&](const std::vector<framework::PickNode>& nodes) {
        for (const framework::PickNode& n : nodes) {
            ticked = ticked || n.imageIndex == 1;
            walk(n.children);
        }
    };
    walk(plan->Nodes());
    EXPECT_TRUE(ticked);
    c.env.context.PickWindows().Free(QStringLiteral("TFrmPickCtlMaterialPlan"));
}

// ================================================================================================
// the stock bills

namespace {

using materials::test::number;
using materials::test::shoot;
using materials::test::Shown;

const QString kRoundSteel = QStringLiteral("202001001003");  // plan line PL-0005 of 10 t

}  // namespace

TEST(MaterialsE2E, StockBillsFromPlanToCount) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsMaterialPlan = true;
    auto planUsed = [&] { return number(c, QStringLiteral("select sjl from Plan002 where MachID='PL-0005'")); };
    ASSERT_EQ(planUsed(), 0.0);
    // a plan-mode receipt of 6 against the plan line of 10; then 5 is refused and 4 taken
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmStockInInfo> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        auto receipt = [&](const char* total) {
            b.newBill("CG002", "华北建材贸易有限公司");
            b.line(1, "202001001003", "圆钢", "CG002", QString::fromLatin1(total), QStringLiteral("4400"));
            b.type("N_TheType", 1, QStringLiteral("HPB300 Φ8"));
            b.type("N_PlanID", 1, QStringLiteral("1"));
            return b.save();
        };
        EXPECT_EQ(receipt("6"), materials::test::kSaved);
        EXPECT_EQ(planUsed(), 6.0);
        EXPECT_EQ(receipt("5"), QStringLiteral("[圆钢  HPB300 Φ8] 数量超出剩余计划量!请检查!"));
        EXPECT_EQ(b.lineCell("N_Total", 1), QStringLiteral("5"));  // the sheet keeps the entry
        b.type("N_Total", 1, QStringLiteral("4"));
        EXPECT_EQ(b.save(), materials::test::kSaved);
        EXPECT_EQ(planUsed(), 10.0);
        shoot(w, "materials-stock-in.png");
    });
    c.run("actMaterialIn");
    core::GVar().IsMaterialPlan = false;

    // an issue of the paint's whole stock (10 kg worth 100.00) levelled onto its line
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialOut> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG002", "华北建材贸易有限公司");
        b.line(1, "202002001001", "乳胶漆", "CG002", QStringLiteral("10"), QStringLiteral("9.5"));
        EXPECT_EQ(b.save(), materials::test::kSaved);
        const QString where = QStringLiteral(" from Oper0021 where MachID=") + core::QuotedStr(b.key());
        EXPECT_EQ(number(c, QStringLiteral("select TotalMoney") + where), 100.0);
        EXPECT_EQ(number(c, QStringLiteral("select wxje") + where), -5.0);
        // the header's 金额合计 as stored is the levelled line's
        EXPECT_EQ(number(c, QStringLiteral("select TotalMoney from Oper002 where MachID=") + core::QuotedStr(b.key())), 100.0);
        shoot(w, "materials-stock-out.png");
    });
    c.run("actMaterialOut");

    // a transfer to project 01002G: its receipt there stays one however often MaterialMove runs;
    // then levelled by hand on the stored line
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialMove> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("01002G", "示范二期工程");
        b.line(1, "202001001003", "圆钢", "CG002", QStringLiteral("3"), QStringLiteral("4400"));
        EXPECT_EQ(b.save(), materials::test::kSaved);
        const QString move = QStringLiteral("Exec MaterialMove '01','01001G',") + core::QuotedStr(b.key()) + QStringLiteral(",0");
        core::RemoteExecSql(move);
        EXPECT_EQ(
            c.count(QStringLiteral("select count(*) from Oper0021 where ProjID='01002G' and OperType=0 and MaterialID='202001001003'")), 1);
        EXPECT_EQ(number(c, QStringLiteral("select sum(SycTotal) from Oper0021 where ProjID='01002G' and MaterialID='202001001003'")), 3.0);
        // by hand: receipts 44000.00, transfers 13200.00 in the group; the transfer gets 30800
        TFrmTZje& d = TFrmTZje::Instance();
        auto shown = d.ShowModal;
        QString amounts;
        d.ShowModal = [&](TFrmTZje& r) {
            amounts = r.edtrkje + '|' + r.edtckje + '|' + r.edtktje;
            return 1;
        };
        b.sheet().CellEx().moveToCell(b.col("N_wxje"), b.row(1));
        b.rules->PickMaterial();
        d.ShowModal = shown;
        EXPECT_EQ(amounts, QStringLiteral("44000|13200|-30800"));
        EXPECT_EQ(b.save(), materials::test::kSaved);
        EXPECT_EQ(number(c, QStringLiteral("select wxje from Oper0021 where MachID=") + core::QuotedStr(b.key())), 30800.0);
        EXPECT_EQ(number(c, QStringLiteral("select TotalMoney from Oper002 where MachID=") + core::QuotedStr(b.key())), 44000.0);
        // the receiving project's receipt takes the levelled amount, at its price over the 3 t
        const QString received = QStringLiteral(" from Oper0021 where MachID=") + core::QuotedStr(b.key() + QStringLiteral("-DBRK"));
        EXPECT_EQ(number(c, QStringLiteral("select TotalMoney") + received), 44000.0);
        EXPECT_DOUBLE_EQ(number(c, QStringLiteral("select Price") + received), 14666.6667);
    });
    c.run("actMaterialMove");

    // a direct owner-supplied bill without price or number gets a number of "CLCZLIST"
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmStockInOut> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG002", "华北建材贸易有限公司");
        b.header("M_JSTYPE", QStringLiteral("甲供"));
        b.header("M_BillNo", QString());
        b.line(1, "202001001001", "螺纹钢", "CG002", QStringLiteral("2"), QString());
        EXPECT_EQ(b.save(), materials::test::kSaved);
        const remoting::Variant no = core::RemoteSqlLookup(QStringLiteral("select BillNO from Oper002 where MachID=") +
                                                           core::QuotedStr(b.key()));
        EXPECT_TRUE(no.toString().startsWith(QStringLiteral("NO."))) << no.toString().toStdString();
        // the second of the project: the demo has its NO.001
        EXPECT_EQ(c.count(QStringLiteral("select CurID from Sys006 where sName='0101001GCLCZLIST' and ComID='01' and ProjID='01001G'")), 2);
        EXPECT_EQ(no.toString(), QStringLiteral("NO.002"));
    });
    c.run("actStockInout");

    // an acceptance whose line comes from the plan pick
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialCheck> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        if (b.rules->MaterialOper.state() != dataset::DataSetState::Insert) {
            EXPECT_EQ(b.run([&] { b.rules->BtnInsertClick(); }), QString());
        }
        b.header("M_CGComName", QStringLiteral("华北建材贸易有限公司"));
        b.sheet().CellEx().moveToCell(b.col("N_MaterialName"), b.row(1));
        framework::PickWindow* plan = c.env.context.PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
        auto* dlg = dynamic_cast<framework::TFrmPickCtlMaterialPlan*>(plan);
        ASSERT_NE(dlg, nullptr);
        // once the dialog shows: the plan line of steel chosen by a double click
        auto* poll = new QTimer(dlg);
        QObject::connect(poll, &QTimer::timeout, dlg, [dlg, poll] {
            if (!dlg->isVisible()) return;
            poll->stop();
            if (dataset::ClientDataSet* lines = dlg->DataSet()) lines->locate(QStringLiteral("MaterialID"), QStringLiteral("0101001"));
            dlg->DBGrid1DblClick();
        });
        poll->start(20);
        b.run([&] { b.rules->PickPlanMaterial(); });
        EXPECT_EQ(b.lineCell("N_MaterialName", 1), QStringLiteral("螺纹钢"));
        EXPECT_EQ(b.sheet().CellEx().getCellString(4, b.row(1), 0), QStringLiteral("1"));
        EXPECT_EQ(b.save(), materials::test::kSaved);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0201 where MaterialID='0101001' and PlanID='1' and MachID=") +
                          core::QuotedStr(b.rules->MaterialOper.fieldByName(QStringLiteral("MachID")).asString())),
                  1);
    });
    c.run("Action7");

    // a store room with its code from the server
    c.modal.push_back([&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& r = window->FormAs<TFrmStoreRoomInfo>();
        window->Run([&] { r.BtnInsertClick(); });
        r.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("三号库房"));
        window->Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base020 where sName='三号库房' and sID like 'KF%' and sNO=sID")), 1);
    });
    c.run("actStoreRoomInfo");

    // the month's count (March 2024, a month without count rows): the rows are prepared, a
    // difference needs its note
    const core::ScopedClock march(QDate(2024, 3, 15));
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmRepStoreDetail> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        // in stock: concrete, rebar, fasteners and the round steel received above (10 in, 3 moved
        // out); the paint was issued whole
        ASSERT_EQ(b.rules->CdsMaster.recordCount(), 4);
        ASSERT_TRUE(b.type("N_SycTotal", 1, QStringLiteral("-1")));
        EXPECT_EQ(b.run([&] { b.rules->BtnApplyClick(); }), QStringLiteral("请填写盘点盈亏说明!"));
        ASSERT_TRUE(b.type("N_sMemo", 1, QStringLiteral("盘亏一件")));
        b.run([&] { b.rules->BtnApplyClick(); });
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from KC001 where SycTotal=-1 and sMemo='盘亏一件'")), 1);
        shoot(w, "materials-stock-count.png");
    });
    c.run("actStorageDetail");
}

TEST(MaterialsE2E, ASaveTheServerRefusesKeepsTheSheetAndSaysSo) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialOut> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG002", "华北建材贸易有限公司");
        b.line(1, "202002001001", "乳胶漆", "CG002", QStringLiteral("1"), QStringLiteral("10"));
        // the key of a stored bill: the server refuses the new master
        b.rules->MaterialOper.fieldByName(QStringLiteral("MachID")).setAsString(QStringLiteral("1{DEMO-CK-0001}"));
        const QString said = b.save();
        EXPECT_FALSE(said.isEmpty());
        EXPECT_NE(said, materials::test::kSaved);
        EXPECT_NE(b.rules->LastSave, TFrmMaterialOut::SaveResult::Saved);
        EXPECT_EQ(b.sheet().RowState(b.row(1)), framework::kStateInsert);
        EXPECT_EQ(b.lineCell("N_Total", 1), QStringLiteral("1"));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0021 where MachID='1{DEMO-CK-0001}' and MaterialID='202002001001'")), 0);
    });
    c.run("actMaterialOut");
}

// In control mode the transfer list keeps to the own records (OperaterID) for users of project
// level 77 and below, as every other bill list does: the company administrator (project level 88,
// data level 9, whose own-records condition is set at login) sees every transfer of the project.
TEST(MaterialsE2E, TheTransferListKeepsToOwnRecordsByProjectLevel) {
    {
        Client admin;
        ASSERT_TRUE(admin.loggedIn);
        // the window's object, seen by the company administrator
        core::RemoteExecSql(QStringLiteral(
            "delete from sys004 where UserID='475341444D494E' and ObjectID='P0103009'\r\n"
            "delete from Sys005 where objectid='P0103009'\r\n"
            "insert into Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, "
            "IsClose) values ('P0103009', 'TFrmMaterialMove', '材料调拨', 'P0103', 1, 'TFrmMaterialMove', 1, 0, '材料调拨', 0)\r\n"
            "insert into sys004 (ComID, UserID, ObjectID, cansee, canquery) values ('01', '475341444D494E', 'P0103009', '1', '1')"));
        core::RemoteExecSql(
            QStringLiteral("delete from Oper002 where MachID in ('LV{TRANSFER-1}', 'LV{TRANSFER-2}')\r\n"
                           "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, "
                           "CGComName, OperaterID) values "
                           "('LV{TRANSFER-1}', 'LV-DB-1', '01', '01001G', 3, '内部调拨', 2024, 5, '2024-05-01', '01002G', "
                           "'滨河花园住宅工程', '系统管理员'), "
                           "('LV{TRANSFER-2}', 'LV-DB-2', '01', '01001G', 3, '内部调拨', 2024, 5, '2024-05-02', '01002G', "
                           "'滨河花园住宅工程', '公司管理员')"));
    }
    {
        Client c(QStringLiteral("gsadmin"), QStringLiteral("123456"));
        ASSERT_TRUE(c.loggedIn);
        ASSERT_EQ(core::GVar().OwnRecordsFilterText(), QStringLiteral(" and OperaterID like '%公司管理员%'"));
        core::GVar().IsAZ = true;  // control mode
        c.modal.push_back([&](QWidget* w) {
            Shown<TFrmMaterialMove> b(w, c.boxes);
            ASSERT_NE(b.rules, nullptr);
            EXPECT_EQ(b.rules->ListWhere(), QStringLiteral(" where   ProjID like '01001G%'   and opertype=3 order by jsdate,aid"));
            QStringList bills;
            dataset::ClientDataSet& list = b.rules->MaterialOper;
            for (list.first(); !list.eof(); list.next()) {
                const QString no = list.fieldByName(QStringLiteral("BillNO")).asString();
                if (no.startsWith(QStringLiteral("LV-DB-"))) bills << no;
            }
            EXPECT_EQ(bills, (QStringList{QStringLiteral("LV-DB-1"), QStringLiteral("LV-DB-2")}));
            // at project level 77 the own-records condition joins
            core::GVar().UserProjLevel = 77;
            EXPECT_EQ(
                b.rules->ListWhere(),
                QStringLiteral(" where   ProjID like '01001G%'   and OperaterID like '%公司管理员%' and opertype=3 order by jsdate,aid"));
            core::GVar().UserProjLevel = 88;
        });
        c.run("actMaterialMove");
        core::GVar().IsAZ = false;
    }
    // the next login, of the administrator (data level 99), has no own-records condition
    Client admin;
    ASSERT_TRUE(admin.loggedIn);
    EXPECT_EQ(core::GVar().OwnRecordsFilterText(), QString());
}
