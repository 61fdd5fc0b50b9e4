/*
 * Adds a row of plan tabs above the sheet of the form and passes tab changes and double clicks in
 * the sheet to the form's rules. The rules' TabIndex decides which tab is current, and the tab bar
 * follows it.
 */
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/materials/plan_windows.h"

#include <QEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::materials {

MaterialPlanWindow::MaterialPlanWindow(const framework::AncestorEnvironment& env, QWidget* parent)
    : SheetFormWindow(std::make_unique<TFrmMaterialPlan>(env), parent) {
    setObjectName(QStringLiteral("FrmMaterialPlan"));
    setWindowTitle(QStringLiteral("材料计划"));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    for (const PlanTab& t : PlanTabs()) tabs_->addTab(t.caption);
    tabs_->setCurrentIndex(Rules().TabIndex);
    // Only the layout that holds the sheet part is wanted. Inserting at the sheet's own index
    // pushes the sheet down, so the tabs end up above it.
    for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
        const int at = l->indexOf(SheetPart());
        if (at >= 0) {
            l->insertWidget(at, tabs_);
            break;
        }
    }
    // Connected after the tabs are added and the first index is set, so filling the bar does not
    // run TabChange.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        Run([this, tab] { Rules().TabChange(tab); });
        // When the rules keep another index than the one clicked, the bar goes back to theirs.
        // Setting it back emits currentChanged again, so TabChange also runs with the rules' own
        // index.
        if (tabs_->currentIndex() != Rules().TabIndex) tabs_->setCurrentIndex(Rules().TabIndex);
    });
    if (SheetPart() && SheetPart()->Sheet()) SheetPart()->Sheet()->installEventFilter(this);
}

bool MaterialPlanWindow::eventFilter(QObject* watched, QEvent* e) {
    // The double click is still handed to the base filter below. It is not consumed here.
    if (e->type() == QEvent::MouseButtonDblClick && SheetPart() && watched == SheetPart()->Sheet()) {
        const int row = Rules().Sheet().CellEx().currentRow();
        Run([this, row] { Rules().SheetDblClick(row); });
    }
    return SheetFormWindow::eventFilter(watched, e);
}

}  // namespace veltrane::materials
