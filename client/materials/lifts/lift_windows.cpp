// The Qt windows of the lift maintenance and installation rules.
#include "veltrane/materials/lift_windows.h"

#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltrane::materials {

namespace {

// A plan window: the month tree beside the sheet.
class LiftPlanWindow : public framework::SheetFormWindow {
public:
    // Builds on the finished sheet window: finds the layout that holds the sheet and puts a row
    // with the tree and the sheet in its place.
    LiftPlanWindow(std::unique_ptr<LiftPlanSheet> form, QWidget* parent) : SheetFormWindow(std::move(form), parent) {
        auto& rules = FormAs<LiftPlanSheet>();
        tree_ = new QTreeWidget(this);
        tree_->setObjectName(QStringLiteral("dxDBTreeList1"));
        tree_->setHeaderLabels({QStringLiteral("年"), QStringLiteral("月")});
        tree_->setRootIsDecorated(false);
        tree_->setMaximumWidth(160);
        if (QWidget* sheet = SheetPart())
            for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
                // The new row is inserted at the sheet's index while the sheet is still there, so
                // the index stays valid and the neighbours keep their order. A layout that does
                // not hold the sheet gives -1 and is skipped.
                const int at = l->indexOf(sheet);
                if (at < 0) continue;
                auto* row = new QHBoxLayout;
                l->insertLayout(at, row, 1);
                l->removeWidget(sheet);
                row->addWidget(tree_);
                // The stretch of 1 gives spare width to the sheet; the tree stays within 160
                // pixels.
                row->addWidget(sheet, 1);
                break;
            }
        // Lets the rules have the tree refilled when their data changes. The first fill is done at
        // the end of the constructor.
        rules.TreeChanged = [this] { reload(); };
        connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
            // The items are added in record order, so the zero-based item index also tells the
            // rules which record of dsTree was clicked.
            const int row = tree_->indexOfTopLevelItem(item);
            Run([this, row] { FormAs<LiftPlanSheet>().dxDBTreeList1Click(row); });
        });
        reload();
    }

private:
    // Rebuilds the tree by moving the dataset's own cursor through all records.
    void reload() {
        auto& rules = FormAs<LiftPlanSheet>();
        ClientDataSet& ds = rules.dsTree;
        tree_->clear();
        if (!ds.active()) return;
        // Remembered because the loop moves the cursor. Record numbers start at 1 and rows at 0,
        // so row 2 is record 3.
        const int current = ds.recNo();
        for (int r = 0; r < ds.recordCount(); ++r) {
            ds.setRecNo(r + 1);
            auto* item = new QTreeWidgetItem(
                {ds.fieldByName(QStringLiteral("jsyear")).asString(), ds.fieldByName(QStringLiteral("sID")).asString()});
            tree_->addTopLevelItem(item);
            if (r + 1 == current) tree_->setCurrentItem(item);
        }
        // Puts the cursor back, so that a refill does not change the selected month. With no
        // current record there is nothing to restore.
        if (current > 0) ds.setRecNo(current);
    }
    QTreeWidget* tree_ = nullptr;
};

}  // namespace

// Ties class names to the functions that build their windows. It must run before a window is asked
// for by name. The two plan classes share the window with the month tree.
void RegisterLiftWindows() {
    framework::RegisterWindowClass("TFrmARAPPlan", framework::NewRulesWindow<LiftPlanWindow, TFrmARAPPlan>);
    framework::RegisterWindowClass("TFrmARAPPlanEx", framework::NewRulesWindow<LiftPlanWindow, TFrmARAPPlanEx>);
    framework::RegisterWindowClass("TFrmWBInfoSingle", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmWBInfoSingle>(env), parent);
    });
    framework::RegisterWindowClass("TFrmProjGCFBHT", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmProjGCFBHT>(env), parent);
    });
    framework::RegisterWindowClass("TFrmWBPersonSet", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::StaffPersonWindow(std::make_unique<TFrmWBPersonSet>(env), parent);
    });
}

}  // namespace veltrane::materials
