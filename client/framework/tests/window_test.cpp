// The bound sheet window, headless: typing marks rows, the tool bar deletes and saves, the close
// question keeps a window with unsaved rows, rights disable the tools.
#include "binder_support.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;

namespace {

struct WindowFixture : BillFixture {
    std::unique_ptr<BoundSheetWindow> window;
    WindowFixture() {
        show();
        window = std::make_unique<BoundSheetWindow>(*binder);
        window->resize(1000, 600);
        window->show();
        QApplication::processEvents();
    }
    // Types into a cell through the widget: the first key opens the editor, Enter commits.
    void typeInto(int c, int r, const QString& text) {
        sheet::SheetWidget* w = window->Sheet();
        ga().moveToCell(c, r);
        w->ensureVisible(c, r);
        ASSERT_TRUE(w->startEdit(text, true));
        ASSERT_TRUE(w->commitEditor());
    }
};

}  // namespace

TEST(BoundSheetWindow, TypingMarksTheRowAndTheToolsDeleteAndSave) {
    WindowFixture f;
    EXPECT_EQ(f.window->Sheet()->control(), &f.ga());
    EXPECT_TRUE(f.window->PrintFooterBox()->isChecked());
    f.typeInto(f.col("N_Total"), f.row(1), QStringLiteral("6"));
    EXPECT_EQ(f.state(f.row(1)), kStateEdit);
    f.typeInto(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    EXPECT_EQ(f.state(f.row(4)), kStateInsert);
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_RecNO"), f.row(4), 0), 4);

    // "删除行" on D3 asks (message 3), keeps a local copy and deletes on the server at once
    f.ga().moveToCell(f.col("N_Memo"), f.row(3));
    f.window->Action(QStringLiteral("删除行"))->trigger();
    ASSERT_EQ(f.detailServer.deltas.size(), 1u);
    EXPECT_EQ(f.detailServer.lastChanges()[0].kind, dataset::UpdateKind::Delete);
    EXPECT_EQ(QDir(f.path(QStringLiteral("tempFile"))).entryList(QDir::Files).size(), 1);

    // "保存" sends the edit and the new row
    f.boxes.shown.clear();
    f.window->Action(QStringLiteral("保存"))->trigger();
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("保存成功！"));
    EXPECT_EQ(f.detailServer.lastChanges().size(), 2u);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(f.state(f.row(n)), kStateBrowse) << n;

    // the check box writes its setting
    f.window->PrintFooterBox()->click();
    EXPECT_FALSE(f.binder->PrintFooterEveryPage);
}

TEST(BoundSheetWindow, ClosingWithAnUnsavedRowAsksAndYesSavesAndStaysOpen) {
    WindowFixture f;
    f.typeInto(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    f.boxes.answers = {core::IDYES};
    EXPECT_FALSE(f.window->close());
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_EQ(f.detailServer.deltas.size(), 1u);
    f.boxes.answers = {};
    EXPECT_TRUE(f.window->close());  // nothing left to save
}

TEST(BoundSheetWindow, ToolsFollowTheRights) {
    BillFixture f;
    f.binder->Rights.CanExport = false;
    f.binder->Rights.CanDel = false;
    f.binder->CanSave = false;
    BoundSheetWindow w(*f.binder);
    EXPECT_FALSE(w.Action(QStringLiteral("导出"))->isEnabled());
    EXPECT_FALSE(w.Action(QStringLiteral("删除行"))->isEnabled());
    EXPECT_FALSE(w.Action(QStringLiteral("保存"))->isEnabled());
    EXPECT_TRUE(w.Action(QStringLiteral("打印"))->isEnabled());
    EXPECT_EQ(w.Action(QStringLiteral("追加行"))->toolTip(), QStringLiteral("追加行"));
    // the sheet's context menu offers the column and row tools
    QStringList items;
    for (QAction* a : w.SheetMenu()->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_TRUE(items.contains(QStringLiteral("隐藏列")));
    EXPECT_TRUE(items.contains(QStringLiteral("取消修改")));
}

// ------------------------------------------------------------------------------------------------
// pick windows from the window registry

namespace {

class RegisteredCounterpartyPick : public QWidget, public PickWindow {
public:
    explicit RegisteredCounterpartyPick(QWidget* parent) : QWidget(parent) {
        fill(list_, {textField("CGComID"), textField("CGComName")}, {{{"CGComID", "C1"}, {"CGComName", "甲公司"}}});
        ++alive;
    }
    ~RegisteredCounterpartyPick() override { --alive; }
    int ShowModal() override { return kPickOk; }
    ClientDataSet* DataSet(const QString& name) override { return name.isEmpty() ? &list_ : nullptr; }
    static inline int alive = 0;

private:
    ClientDataSet list_;
};

}  // namespace

TEST(PickRegistry, ARegisteredPickWindowServesTheCellButtonAndIsFreedAfter) {
    core::ReplacedFormClass counterparties(QStringLiteral("TfrmCGComName"), [](QWidget* p) { return new RegisteredCounterpartyPick(p); });
    core::ReplacedFormClass plain(QStringLiteral("TfrmPlainWindow"), [](QWidget* p) { return new QWidget(p); });
    BillFixture f;
    f.show();
    int c = 0, r = 0;
    f.binder->LocateName(QStringLiteral("M_CGComName"), &c, &r);
    f.ga().moveToCell(c, r);
    ASSERT_TRUE(f.ga().clickButton(c, r));  // the cell's ">>" button runs the pick chain
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("甲公司"));
    EXPECT_EQ(RegisteredCounterpartyPick::alive, 0);  // the counterparty pick frees its window
    // a class that is no pick window, and one not registered, give no window
    PickWindows& picks = f.binder->Context.PickWindows();
    EXPECT_EQ(picks.Open(QStringLiteral("TfrmPlainWindow")), nullptr);
    EXPECT_EQ(picks.Open(QStringLiteral("TfrmNowhere")), nullptr);
    // a kept window that deletes itself is made again
    PickWindow* w = picks.Open(QStringLiteral("TfrmCGComName"));
    ASSERT_NE(w, nullptr);
    delete dynamic_cast<QWidget*>(w);
    EXPECT_FALSE(picks.Exists(QStringLiteral("TfrmCGComName")));
    EXPECT_NE(picks.Open(QStringLiteral("TfrmCGComName")), nullptr);
    picks.Free(QStringLiteral("TfrmCGComName"));
    EXPECT_EQ(RegisteredCounterpartyPick::alive, 0);
}

// The pick windows are a part of the context: the running client's holds the window registry's for
// the run (its windows go with it), and a sheet picks through its own context's, never another's.
TEST(PickRegistry, EachContextPicksThroughItsOwnPickWindows) {
    core::ReplacedFormClass counterparties(QStringLiteral("TfrmCGComName"), [](QWidget* p) { return new RegisteredCounterpartyPick(p); });
    {
        const RunningClient running;
        PickWindows& program = running.Context().PickWindows();
        EXPECT_NE(dynamic_cast<RegistryPickWindows*>(&program), nullptr);
        ASSERT_NE(program.Open(QStringLiteral("TfrmCGComName")), nullptr);
        EXPECT_TRUE(program.Exists(QStringLiteral("TfrmCGComName")));
        EXPECT_EQ(&program, &AncestorEnvironment::Of(running.Context()).context.PickWindows());  // a window's copy shares them
        const RunningClient other;
        EXPECT_FALSE(other.Context().PickWindows().Exists(QStringLiteral("TfrmCGComName")));
        EXPECT_EQ(RegisteredCounterpartyPick::alive, 1);
    }
    EXPECT_EQ(RegisteredCounterpartyPick::alive, 0);
    // a binder handed a double picks from it; the fixture's registry is not asked
    BillFixture f;
    FakePickWindows mine;
    mine.add(QStringLiteral("TfrmCGComName"))
        .list({textField("CGComID"), textField("CGComName")}, {{{"CGComID", "C2"}, {"CGComName", "乙公司"}}});
    f.binder->Context.SetPickWindows(&mine);
    f.show();
    int c = 0, r = 0;
    f.binder->LocateName(QStringLiteral("M_CGComName"), &c, &r);
    f.ga().moveToCell(c, r);
    ASSERT_TRUE(f.ga().clickButton(c, r));
    EXPECT_EQ(f.binder->GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("乙公司"));
    EXPECT_EQ(mine.opened, QStringList{QStringLiteral("TfrmCGComName")});
    EXPECT_EQ(mine.freed, QStringList{QStringLiteral("TfrmCGComName")});
    EXPECT_EQ(RegisteredCounterpartyPick::alive, 0);
    EXPECT_FALSE(f.pickRegistry.Exists(QStringLiteral("TfrmCGComName")));
}

namespace {
// A pick window of the simple kind the window helpers know: a dialog offering the chosen row.
class ClerkDialog : public QDialog, public core::PickSource {
public:
    explicit ClerkDialog(QWidget* parent) : QDialog(parent) {}
    QVariant pickedValue(const QString& field) const override {
        if (field == QLatin1String("ClerkName")) return QStringLiteral("王五");
        if (field == QLatin1String("ClerkID")) return QStringLiteral("E07");
        return {};
    }
};
}  // namespace

TEST(PickRegistry, AWindowOfferingOnlyItsChosenRowServesARowPick) {
    core::ReplacedFormClass clerks(QStringLiteral("TfrmComClerk"), [](QWidget* p) { return new ClerkDialog(p); });
    core::SetModalShowHook([](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    BillFixture f;
    f.show();
    f.ga().model().setColCount(0, 12);
    f.ga().defineName(QStringLiteral("N_ClerkName"), 11, f.binder->FieldRow, 0);
    f.ga().defineName(QStringLiteral("N_ClerkID"), 12, f.binder->FieldRow, 0);
    f.ga().moveToCell(11, f.row(2));
    EXPECT_TRUE(f.binder->PickClerk());
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(f.ga().getCellString(11, f.row(2), 0), QStringLiteral("王五"));
    EXPECT_EQ(f.ga().getCellString(12, f.row(2), 0), QStringLiteral("E07"));
    EXPECT_EQ(f.state(f.row(2)), kStateEdit);
    EXPECT_FALSE(f.binder->Context.PickWindows().Exists(QStringLiteral("TfrmComClerk")));  // freed after
}

TEST(BoundSheetWindow, ADateCellEditedWithNothingTypedStartsOnTheClientsToday) {
    // the sheets read the client's clock, not the machine's: a test's date reaches the editor
    const core::ScopedClock clock(QDate(2024, 2, 29));
    WindowFixture f;
    const int c = f.col("N_Memo"), r = f.row(4);
    f.ga().setCellType(c, r, 0, sheet::kTypeDate);
    f.ga().moveToCell(c, r);
    sheet::SheetWidget* w = f.window->Sheet();
    w->ensureVisible(c, r);
    ASSERT_TRUE(w->startEdit(QString(), false));
    auto* edit = qobject_cast<QDateEdit*>(w->editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->date(), QDate(2024, 2, 29));
    ASSERT_TRUE(w->commitEditor());
    EXPECT_EQ(f.ga().getCellString(c, r, 0), QStringLiteral("2024-02-29"));
}
