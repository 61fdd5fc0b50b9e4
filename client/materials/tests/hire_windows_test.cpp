// The hire windows without a display: each opens from its menu action (not the placeholder), the
// settlement panel hides after a refused confirmation, the return window's pick lists the lessor's
// materials and leaves the stock pick in its own mode, the register serves as the equipment pick,
// and the equipment return window takes the lessor's equipment on hire once.
#include "combo_typing.h"
#include "stock_support.h"
#include "windows_support.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"

#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <QComboBox>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <QPointer>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// The stock pick's data: the calls it got, an empty list each time. The pick it serves gets its
// own context back when it goes.
class RecordingPickData : public framework::PickData {
public:
    // Keeps a reference to the database, which must therefore outlive this object.
    explicit RecordingPickData(server::Database& db) : db_(db) {}
    // The pick may still be open for use by others after this object goes, and its context would
    // then point to freed memory. If the pick went first, the QPointer is null and nothing is
    // done.
    ~RecordingPickData() override {
        if (pick_) pick_->SetContext(before_);
    }
    // The pick of the class, as the window of `window` opens it, queries this.
    void Serve(const framework::ModuleContext& window, const QString& className) {
        pick_ = dynamic_cast<framework::TFrmPickDlg*>(window.PickWindows().Open(className));
        ASSERT_NE(pick_, nullptr);
        before_ = pick_->Ctx();
        // A copy, so replacing the pick data does not touch the window's own context.
        framework::ModuleContext context = window;  // the test's session and server
        context.SetPickData(this);
        pick_->SetContext(context);
    }
    // One "filter|type" entry for each GetMaterialPlan call. The other overrides answer without
    // leaving an entry.
    QStringList calls;
    // A packet with the full set of columns but no rows, thanks to "where 1=0". The pick can open
    // it and find its fields, though there is nothing to list.
    QByteArray empty() {
        return server::buildDataPacket(db_, server::openQuery(db_,
                                                              "select MaterialID, SName, ParentID, theType, theUnit, kcl, Price, ResID "
                                                              "from (select '' as MaterialID, '' as SName, '' as ParentID, '' as theType, "
                                                              "'' as theUnit, 0 as kcl, 0 as Price, '' as ResID) x where 1=0"));
    }
    void OpenDataSetSql(ClientDataSet& ds, const QString&) override { ds.setData(empty()); }
    QByteArray GetCtlMaterial(const QString&, const QString&, const QString&, const QString&) override { return empty(); }
    QByteArray GetCtlMaterialEx(const QString&, const QString&, const QString&, const QString&) override { return empty(); }
    QByteArray GetMaterialPlan(const QString&, const QString&, const QString&, const QString& filter, int type) override {
        calls << QStringLiteral("%1|%2").arg(filter).arg(type);
        return empty();
    }
    QByteArray GetMaterialPlanPage(const QString&, const QString&, const QString&, const QString&, int, int, int, int* count) override {
        *count = 0;
        return empty();
    }
    // Answers with as many packets as were asked for, so a caller matching them by position finds
    // one for each item.
    std::vector<QByteArray> GetProviderData(const std::vector<std::pair<QString, QString>>& items) override {
        return std::vector<QByteArray>(items.size(), empty());
    }
    dataset::RemoteServer* PickDataServer() override { return nullptr; }

private:
    server::Database& db_;
    // Becomes null by itself when the pick is destroyed, which the destructor relies on.
    QPointer<framework::TFrmPickDlg> pick_;
    framework::ModuleContext before_;
};

// Opens windows through their menu actions. Since f is declared before actions, it is built first
// and destroyed last.
class HireWindows : public ::testing::Test {
protected:
    void runAction(const char* action, std::function<void(framework::AncestorWindow*)> inspect) { actions.runWindow(action, inspect); }

    StockFixture f;
    ActionRunner<core::GlobalRunDescriptor> actions;
};

// Tells whether a window carries a form of type T. As a function template it can be named for each
// row of the table below without a separate lambda.
template <typename T>
bool is(framework::AncestorWindow* w) {
    return dynamic_cast<T*>(&w->Form()) != nullptr;
}

TEST_F(HireWindows, EachWindowOpensFromItsAction) {
    // Return and settlement share one form class, for materials and for equipment alike. The sheet
    // template in the third column is what tells the two actions apart.
    const std::vector<std::tuple<const char*, std::function<bool(framework::AncestorWindow*)>, const char*>> cases = {
        {"actMaterialten", is<TFrmMaterialTenancy>, "CL材料租赁单.cll"},
        {"actMaterialReturnTenancy", is<TFrmMaterialReturnTenancy>, "CL材料还租单.cll"},
        {"ActiZCYJ", is<TFrmMaterialReturnTenancy>, "CL周材月结单.cll"},
        {"ActZZCTX", is<TFrmMaterialTX>, "CL周材费用摊销单.cll"},
        {"actFacilityTenancy", is<TFrmFacilityTenancy>, "JX设备租赁单.cll"},
        {"actFacilityReturnTenancy", is<TFrmFacilityReturnTenancy>, "JX设备还租单.cll"},
        {"Actijxyj", is<TFrmFacilityReturnTenancy>, "JX设备月结单.cll"},
        {"actFacilityStock", is<TFrmFacilityStock>, "JX机械费用摊销单.cll"},
        {"FacilityManagerFacilityInfo", is<TfrmFacilityInfo>, ""},
    };
    // The names are captured again as copies because C++17 lambdas cannot capture structured
    // bindings directly.
    for (const auto& [action, check, form] : cases)
        runAction(action, [&, action = action, check = check, form = form](framework::AncestorWindow* w) {
            EXPECT_TRUE(check(w)) << action;
            // Just the sheet windows have a template to compare. The register is not one of them,
            // so its empty entry is never looked at.
            if (auto* sheet = dynamic_cast<framework::TFrmAncestorExCell*>(&w->Form()))
                EXPECT_TRUE(sheet->Sheet().TemplateFile.endsWith(QStringLiteral("FormList/") + QString::fromUtf8(form))) << action;
        });
    // the month's statistics: a tabbed child, read-only
    actions.op->execute(QStringLiteral("actMonthYJHZ"));
    settle();
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialMonthTenancy"));
    ASSERT_TRUE(ref);
    auto* w = qobject_cast<framework::AncestorWindow*>(ref.data());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->FormAs<TFrmMaterialMonthTenancy>().CanSave);
    // Deleting the window also empties the QPointer behind ref, so no window is left for later
    // tests to find.
    delete ref.data();
    settle();
}

TEST_F(HireWindows, TheDemoBillsAndLinesShow) {
    runAction("actMaterialReturnTenancy", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialReturnTenancy>();
        ASSERT_TRUE(r.MaterialOper.locate(QStringLiteral("MachID"), QStringLiteral("1{DEMO-HZ-0150}")));
        // Called by hand after locate, so that the sheet, the lessor and the panel show the bill
        // just found.
        r.MaterialOperAfterScrollEx();
        EXPECT_EQ(r.FormCGComID, QStringLiteral("CG003"));
        // Detail lines start in the row below FieldRow, so the first one is FieldRow + 1.
        EXPECT_EQ(r.Sheet().GetColumnCellText(QStringLiteral("N_LossTotal"), r.Sheet().FieldRow + 1).toDouble(), 10.0);
        EXPECT_EQ(r.Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    });
    // Set before the window opens, because it is read while opening. It must be empty afterwards,
    // or the next opening would jump to the same bill again.
    f.session.Record().EquipmentBillID = QStringLiteral("1{DEMO-SBZL-0150}");
    runAction("actFacilityTenancy", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmFacilityTenancy>();
        // the bill the router asked for, not the last one
        EXPECT_EQ(r.MaterialOper.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("1{DEMO-SBZL-0150}"));
        EXPECT_TRUE(f.session.Record().EquipmentBillID.isEmpty());
        EXPECT_EQ(r.MaterialOperDetail.recordCount(), 2);
        EXPECT_EQ(r.Sheet().GetColumnCellText(QStringLiteral("N_FacilityID"), r.Sheet().FieldRow + 1), QStringLiteral("JX01"));
        // a new bill after the shown one: nothing of the shown bill is saved
        f.boxes.shown.clear();
        w->Run([&] { r.BtnInsertClick(); });
        for (const auto& box : f.boxes.shown) EXPECT_NE(box.buttons, core::BoxButtons::Ok) << box.text.toStdString();
        EXPECT_EQ(r.MaterialOper.state(), dataset::DataSetState::Insert);
    });
    runAction("FacilityManagerFacilityInfo", [&](framework::AncestorWindow* w) {
        EXPECT_EQ(w->FormAs<TfrmFacilityInfo>().CdsMaster.recordCount(), 3);
        // Looks at the prefix alone, so it holds whichever of the three demo rows is current.
        EXPECT_EQ(w->pickedValue(QStringLiteral("FacilityID")).toString().left(2), QStringLiteral("JX"));
    });
}

// The register shows the amortisation proportion with its percent sign; a row without one shows
// nothing.
TEST_F(HireWindows, TheRegisterShowsTheAmortisationProportionWithItsPercentSign) {
    // Done before the window opens, so that the register loads the changed row.
    f.server.exec(QStringLiteral("update base009 set tsbl = 12.5 where FacilityID = 'JX02'"));
    runAction("FacilityManagerFacilityInfo", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TfrmFacilityInfo>();
        w->show();
        settle();
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        // The grid's model gives -1 for a field it does not have, so this is checked before the
        // column is used.
        const int column = grid->dataModel()->columnOf(QStringLiteral("tsbl"));
        ASSERT_NE(column, -1);
        EXPECT_FALSE(grid->isColumnHidden(column));
        // Keyed by equipment number, so the order of the rows does not matter.
        QMap<QString, QString> shown;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            shown[grid->model()->index(row, grid->dataModel()->columnOf(QStringLiteral("FacilityID"))).data().toString()] =
                grid->model()->index(row, column).data().toString();
        // The display has two decimals and a full-width percent sign: 12.5 is shown as 12.50％.
        EXPECT_EQ(shown, (QMap<QString, QString>{{"JX01", ""}, {"JX01001", ""}, {"JX02", "12.50％"}}));
        // the stored value stays the number
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("FacilityID"), QStringLiteral("JX02")));
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("tsbl")).asFloat(), 12.5);
    });
}

// The register's class box offers owned and hired equipment; what is chosen goes into the row.
TEST_F(HireWindows, TheRegistersClassBoxOffersOwnedAndHired) {
    runAction("FacilityManagerFacilityInfo", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TfrmFacilityInfo>();
        w->show();
        settle();
        // A real click on the button, so the path from widget to data set is tested too. The class
        // box is used once the new row is open.
        QTest::mouseClick(w->Widget(QStringLiteral("BtnInsert")), Qt::LeftButton);
        settle();
        ASSERT_EQ(r.CdsMaster.state(), dataset::DataSetState::Insert);
        auto* kind = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("DBETheClass")));
        ASSERT_NE(kind, nullptr);
        ASSERT_TRUE(kind->isVisible());
        EXPECT_EQ(ComboItems(kind), (QStringList{"自有", "租赁"}));
        TypeIntoCombo(kind, QStringLiteral("租赁"));
        // Return finishes the typing, and the chosen text must then be in the row.
        QTest::keyClick(kind->lineEdit(), Qt::Key_Return);
        settle();
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("TheClass")).asString(), QStringLiteral("租赁"));
        // Drops the unfinished row, so the window does not close in the middle of an insert.
        w->Run([&] { r.CdsMaster.cancel(); });
    });
}

// The same rule as in the tests without a window, here through clicks on the real buttons.
TEST_F(HireWindows, ThePanelHidesWhenTheRunIsNotConfirmed) {
    runAction("ActiZCYJ", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialReturnTenancy>();
        w->Click(QStringLiteral("AdvGlowButton1"));
        EXPECT_TRUE(r.Panel.Shown(r.Controls));
        f.boxes.answers = {core::IDNO};
        w->Click(QStringLiteral("BtnRun"));
        EXPECT_FALSE(r.Panel.Shown(r.Controls));
        EXPECT_TRUE(f.execs.filter(QStringLiteral("MaterialZLJZ")).isEmpty());
    });
}

TEST_F(HireWindows, TheReturnPickNeedsALessorAndLeavesTheStockPickInItsMode) {
    // Created outside the action, so it lives as long as the window that queries it and restores
    // the pick's context afterwards.
    RecordingPickData picks(*f.server.db);
    // Must come before Serve, which opens the pick by its class name.
    framework::RegisterFrameworkPickWindows();
    runAction("actMaterialReturnTenancy", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmMaterialReturnTenancy>();
        picks.Serve(r.Ctx(), QStringLiteral("TFrmPickCtlMaterialKCL"));
        framework::SheetBinder& b = r.Sheet();
        // Puts the cursor on the material name of the first detail line, the place where a pick is
        // entered.
        b.CellEx().moveToCell(b.NameColumn(QStringLiteral("N_MaterialName")), b.FieldRow + 1);
        // Without a lessor the pick has to stop with a message before it queries anything, which
        // the empty calls list confirms.
        r.FormCGComID.clear();
        f.boxes.shown.clear();
        w->Run([&] { r.PickMaterial(); });
        ASSERT_FALSE(f.boxes.shown.empty());
        EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("请选选择租赁单位！"));
        EXPECT_TRUE(picks.calls.isEmpty());
        // with a lessor: the dialog lists what the lessor has on hire (mode 2), then gets its own
        // mode back
        auto* dialog = dynamic_cast<framework::TFrmPickCtlMaterialKCL*>(
            r.Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialKCL")));
        ASSERT_NE(dialog, nullptr);
        // Remembered here to check that PickMaterial puts the mode back after borrowing the
        // dialog.
        const int before = dialog->QueryMode;
        EXPECT_EQ(before, 3);  // stocked materials only
        // The quote shows that the lessor's number reaches the query call unchanged.
        r.FormCGComID = QStringLiteral("CG'003");
        int modeShown = -1;
        // PickMaterial waits while the dialog is open, so the look inside has to be scheduled
        // beforehand. The timer fires once the dialog's event loop runs, notes the mode and closes
        // the dialog; without the reject the test would hang.
        QTimer::singleShot(0, dialog, [&] {
            modeShown = dialog->QueryMode;
            dialog->reject();
        });
        w->Run([&] { r.PickMaterial(); });
        EXPECT_EQ(modeShown, 2);
        EXPECT_EQ(picks.calls.value(0), QStringLiteral("CG'003|2"));
        EXPECT_EQ(dialog->QueryMode, before);
        // a later stock pick (an issue bill's) lists stocked materials again
        dialog->BtnQryClick();
        // Both parts matter: the mode is 3 again, and the lessor's filter is gone as well.
        EXPECT_EQ(picks.calls.last(), QStringLiteral("|3"));
    });
}

// Taking a lessor fills the sheet with the equipment still on hire from it. For CG005 that is one
// line, JX01, and repeated or fruitless calls must leave it at that.
TEST_F(HireWindows, TheEquipmentReturnTakesTheLessorsEquipmentOnHireOnce) {
    runAction("actFacilityReturnTenancy", [&](framework::AncestorWindow* w) {
        auto& r = w->FormAs<TFrmFacilityReturnTenancy>();
        EXPECT_EQ(r.Controls[QStringLiteral("BtnWriteZJ")].caption, QStringLiteral("重新月结"));
        EXPECT_TRUE(r.Controls[QStringLiteral("BtnWriteZJ")].visible);
        // Starts a new bill first, so the lines found can come only from the calls below.
        w->Run([&] { r.BtnInsertClick(); });
        w->Run([&] { r.AddEquipmentOnHire(QStringLiteral("CG005")); });
        framework::SheetBinder& b = r.Sheet();
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_FacilityID"), b.FieldRow + 1), QStringLiteral("JX01"));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_Total"), b.FieldRow + 1).toDouble(), 1.0);
        // The row after the first must stay empty. It is checked again after each further call, as
        // that is where a wrongly added line would land.
        EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_FacilityID"), b.FieldRow + 2).isEmpty());
        // picking the lessor again adds nothing that the sheet lists with the same start
        w->Run([&] { r.AddEquipmentOnHire(QStringLiteral("CG005")); });
        EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_FacilityID"), b.FieldRow + 2).isEmpty());
        // At least one such query is enough, since the lessor is asked for twice and the test does
        // not fix how often the server is queried.
        EXPECT_TRUE(
            f.sql.queries.filter(QStringLiteral(" Exec GetQryData '01','01001G','CG005','','','','','','','','','','',3013")).size() >= 1);
        // a lessor with nothing on hire adds no rows; quotes stay data
        w->Run([&] { r.AddEquipmentOnHire(QStringLiteral("C'G")); });
        EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_FacilityID"), b.FieldRow + 2).isEmpty());
    });
}

}  // namespace
