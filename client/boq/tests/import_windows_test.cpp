// The import entries of the valuation window and the project picker headless: the window opened from
// its menu action, the imports run from its import menu, the picker created as the registry does.
#include "import_support.h"
#include "register_support.h"

#include "veltrane/boq/qsjj.h"
#include "veltrane/boq/register.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/import/drsjanc.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Opens the real windows through the registry and the menu action. The registration asks for the
// hooks through a lambda that copies valuationHooks when called, so a test can change them after
// construction and before opening. The operation object is declared after the run, session and
// windows objects it is given, and is therefore destroyed before them; the registration comes last
// and ends first.
struct ImportWindows : BoqFixture {
    ValuationHooks valuationHooks;
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{session};
    core::QtOperationWindows windows;
    std::unique_ptr<core::TDMC_Operation> op;
    QTemporaryDir files;
    // the valuation windows get the hooks above while the fixture lives
    std::shared_ptr<void> registered;

    ImportWindows() {
        script = os::toGbk(QString::fromUtf8(kCostScript)).toStdString();
        valuationHooks = hooks();
        registered = RegisterBoqModuleFor(env, [this] {
            BoqWindowHooks given;
            given.valuation = valuationHooks;
            return given;
        });
        op = std::make_unique<core::TDMC_Operation>(run, actionSession, windows);
    }
    // A test that stops early may leave a global hook pointing at its dead local variables.
    ~ImportWindows() { core::SetModalShowHook(nullptr); }
    // Runs the menu action and calls drive on the valuation window while it is shown. A failed
    // ASSERT inside drive leaves only drive, so the window is still closed afterwards.
    void openValuation(const std::function<void(TFrmDRHYQDJJ&)>& drive) {
        // Without this flag a window that never opened would let the test pass, since drive and
        // its checks would not run.
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            if (auto* window = qobject_cast<TFrmDRHYQDJJ*>(w)) {
                seen = true;
                drive(*window);
            }
            // Closes whatever window was shown, the valuation window or another, so that the modal
            // call can return.
            veltrane::testsupport::CloseShown(w);
        });
        op->execute(QStringLiteral("Actdrhyqdjj"));
        // The hook refers to local variables here and has to go before they do.
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen);
    }
};

// Gives null when the button, its menu or the entry is absent. Callers that need the entry assert
// on it; the check for hidden entries accepts null.
QAction* menuEntry(QWidget& w, const QString& text) {
    auto* button = w.findChild<QPushButton*>(QStringLiteral("btnImport"));
    if (!button || !button->menu()) return nullptr;
    for (QAction* a : button->menu()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

// Runs two imports in one opened window, first the XML file and then the wizard, each adding one
// bill to the same dataset.
TEST(ImportWindows, XmlAndWizardFromTheImportMenu) {
    ImportWindows f;
    const QString xml = f.files.filePath(QStringLiteral("a.xml"));
    QFile out(xml);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The bytes are GBK to match the encoding the XML header declares; UTF-8 bytes would
    // contradict it.
    out.write(os::toGbk(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><工程><单位工程 编号=\"07\" 名称=\"附楼\" 金额=\"9\"/></工程>")));
    out.close();
    QStringList filters;
    // Stands in for the file dialog and keeps the filter text, so that the test can check what the
    // user would be offered.
    f.valuationHooks.chooseFile = [&](const QString& filter) {
        filters << filter;
        return xml;
    };
    // Stands in for the wizard window: it fills the wizard's own dataset with one row and hands
    // the data over as an accepted run. Mode 1 is what the window passes on the page it opens
    // with.
    f.valuationHooks.importWizard = [](ImportWizardRun& run) {
        EXPECT_EQ(run.mode, 1);
        framework::ImportWizard w;
        dataset::ClientDataSet& ds = w.CdsBudgetMaterial();
        ds.append();
        ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("010101009"));
        ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("向导行"));
        // Posted before data() is read, so that the new row is part of what is handed over.
        ds.post();
        run.rows = ds.data();
        run.ok = true;
    };
    f.openValuation([&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        const int bills = m.Bills.recordCount();
        QAction* entry = menuEntry(w, QStringLiteral("导入宏业XML"));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isVisible() && entry->isEnabled());
        entry->trigger();
        EXPECT_EQ(filters, QStringList{QStringLiteral("xml文件|*.xml|所有文件|*.*")});
        ASSERT_EQ(m.Bills.recordCount(), bills + 1);
        m.Bills.last();
        EXPECT_EQ(m.Bills.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("附楼"));
        // the hidden entries stay hidden
        for (const char* hidden :
             {"导入宏业清单计价2015", "导入宏业清单计价2013", "导入青山清单计价", "导入Excel（标准格式）", "标准格式模板文件mb.xls"}) {
            QAction* a = menuEntry(w, QString::fromUtf8(hidden));
            // An entry may be missing or invisible; either way the user cannot pick it.
            EXPECT_TRUE(!a || !a->isVisible()) << hidden;
        }
        QAction* wizard = menuEntry(w, QStringLiteral("导入Excel(分别导入)"));
        ASSERT_NE(wizard, nullptr);
        wizard->trigger();
        // The XML row is still there, so the wizard's row makes two.
        ASSERT_EQ(m.Bills.recordCount(), bills + 2);
        m.Bills.last();
        EXPECT_EQ(m.Bills.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("向导行"));
        // Drops the imported rows in every dataset, so that the window closes with no pending
        // changes and the demo data stay as they were.
        m.Bills.cancelUpdates();
        m.Quotas.cancelUpdates();
        m.Fees.cancelUpdates();
        m.Materials.cancelUpdates();
        m.Measures.cancelUpdates();
    });
}

// The two entries share one import and differ in the tag given to the library: N2013 passes 2 and
// N2015 passes 1.
TEST(ImportWindows, ExchangeEntryRunsTheLibraryOfItsTag) {
    ImportWindows f;
    QStringList calls;
    f.valuationHooks.importLibrary = [&](int tag, const QString& path) {
        calls << QString::number(tag);
        // A row with only the key columns, a name and a quantity is enough to make a bill; fl and
        // dwgc stay NULL, and gfb exists but is empty.
        WriteExchangeFile(path, {{{"xh", 1}, {"xz", "x*m"}, {"qdbh", "Q1"}, {"mc", "交换项"}, {"gcl", "1"}}}, {});
        return true;
    };
    f.openValuation([&](TFrmDRHYQDJJ& w) {
        ValuationImportModel& m = w.Model();
        const int bills = m.Bills.recordCount();
        m.Controls.click(QStringLiteral("N2013"));
        m.Controls.click(QStringLiteral("N2015"));
        EXPECT_EQ(calls, (QStringList{"2", "1"}));
        // One bill from each click, although both files hold the same item.
        EXPECT_EQ(m.Bills.recordCount(), bills + 2);
        m.Bills.cancelUpdates();
    });
}

// Builds the picker by its class name, as the registry does, and follows it from a refused OK to
// an accepted one.
TEST(ImportWindows, ProjectPickerShowsTheTreeAndTicks) {
    ImportWindows f;
    std::unique_ptr<QWidget> made(core::CreateWindowOfClass(QStringLiteral("TFrmDRQSJJ")));
    auto* w = qobject_cast<TFrmDRQSJJ*>(made.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("导入青山计价数据"));
    QsjjPickerModel& m = w->Model();
    // The codes make the tree by their prefixes: 001 holds 001001, which holds 001001001 and
    // 001001002, so there is one top item with two leaves two levels down.
    m.BuildTree({{"001", "一期"}, {"001001", "住宅"}, {"001001001", "1号楼"}, {"001001002", "2号楼"}});
    QTreeWidget* tree = w->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(1), QStringLiteral("一期"));
    // "确定(&W)" with nothing chosen keeps the window open
    w->show();
    w->Click(QStringLiteral("btnOK"));
    // Lets any queued close run first, so that the window is seen to stay open and not merely to
    // be open still.
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    w->close();  // refused while the close flag is down
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(m.CloseFlag);
    // the tick of a leaf, as the user clicks it
    QTreeWidgetItem* leaf = top->child(0)->child(0);
    // The tick box sits in column 1, beside the name.
    leaf->setCheckState(1, Qt::Checked);
    // Only the leaf's code is chosen, not those of the branches above it.
    EXPECT_EQ(m.Chosen, QStringList{QStringLiteral("001001001")});
    // Its sibling 001001002 is not ticked, so the branch shows a partial tick.
    EXPECT_EQ(tree->topLevelItem(0)->checkState(1), Qt::PartiallyChecked);
    w->Click(QStringLiteral("btnOK"));
    QApplication::processEvents();
    // With a leaf chosen, OK sets the result and the window may close.
    EXPECT_EQ(m.ModalResult, 1);
    EXPECT_FALSE(w->isVisible());
}

// Uses the default wizard hook with the real wizard window, driven from the measures page, where
// the price and money captions change and the rows land in Measures.
TEST(ImportWindows, TheWizardOfTheWindowByPage) {
    ImportWindows f;
    // Only the wizard is taken from these defaults; the other hooks stay those of the fixture. The
    // variable does not hide the core namespace, since a name before "::" is looked up among
    // namespaces and types only.
    ValuationHooks core;
    AddImportDefaults(core);
    f.valuationHooks.importWizard = core.importWizard;
    core::RunVars().TheType = os::toGbk(QStringLiteral("0"));
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("中标预算清单"));
    std::unique_ptr<QWidget> made(core::CreateWindowOfClass(QStringLiteral("TFrmDRHYQDJJ")));
    auto* w = qobject_cast<TFrmDRHYQDJJ*>(made.get());
    ASSERT_NE(w, nullptr);
    ValuationImportModel& m = w->Model();
    // The page must be current before the import starts, as it decides the captions and the target
    // of the rows.
    m.PageChanged(PageMeasures);
    QStringList captions;
    int shown = 0;
    // Plays the user in the modal wizard: notes the captions, enters one row and accepts.
    core::SetModalShowHook([&](QWidget* shownWindow) {
        auto* wizard = qobject_cast<framework::TFrmDRSJ*>(shownWindow);
        ASSERT_NE(wizard, nullptr);
        ++shown;
        captions << wizard->wizard().itemCaption(QStringLiteral("pmiResPrice"))
                 << wizard->wizard().itemCaption(QStringLiteral("pmiResMoney"));
        dataset::ClientDataSet& rows = wizard->CdsBudgetMaterial();
        rows.append();
        rows.fieldByName(QStringLiteral("ResName")).setAsString(QStringLiteral("临时设施费"));
        rows.fieldByName(QStringLiteral("ResPrice")).setAsFloat(3);
        rows.fieldByName(QStringLiteral("ResMoney")).setAsFloat(1200);
        rows.post();
        wizard->accept();
    });
    const int before = m.Measures.recordCount();
    w->Click(QStringLiteral("NExcel"));
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("单价或费率"), QStringLiteral("合价或金额")}));
    ASSERT_EQ(m.Measures.recordCount(), before + 1);
    m.Measures.last();
    // On this page the wizard's price becomes the rate fl, and its money the amount je.
    EXPECT_DOUBLE_EQ(m.Measures.fieldByName(QStringLiteral("fl")).asFloat(), 3);
    EXPECT_DOUBLE_EQ(m.Measures.fieldByName(QStringLiteral("je")).asFloat(), 1200);
    // cancelled: nothing
    core::SetModalShowHook([](QWidget* shownWindow) { static_cast<QDialog*>(shownWindow)->reject(); });
    w->Click(QStringLiteral("NExcel"));
    core::SetModalShowHook(nullptr);
    // Only the row of the accepted run is there; the rejected one added nothing.
    EXPECT_EQ(m.Measures.recordCount(), before + 1);
    m.Measures.cancelUpdates();
}
