// The Qt side of the ledger and stock balance reports: the sheet window with its tab bar below the
// sheet and double-clicks handed to the rules; their classes in the window registry.
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/os/gbk.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::materials {

// The form moves into the base class first, so the body reaches the report through Rules() and
// must not touch the emptied parameter.
TabbedReportWindow::TabbedReportWindow(std::unique_ptr<TabbedSheetReport> form, QWidget* parent)
    : SheetFormWindow(std::move(form), parent) {
    setObjectName(QStringLiteral("FrmTabbedReport"));
    setWindowTitle(Rules().Caption);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TBCList"));
    for (const QString& t : Rules().TabCaptions()) tabs_->addTab(t);
    // Adding tabs and choosing the starting one both happen before the signal is connected;
    // otherwise TabChange would already run while the window is being built.
    tabs_->setCurrentIndex(Rules().TabIndex);
    tabs_->setVisible(tabs_->count() > 0);
    // the tab bar sits below the sheet
    for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
        // indexOf gives -1 for a layout that doesn't hold the sheet, so the search goes on until
        // the right one is found.
        const int at = l->indexOf(SheetPart());
        if (at >= 0) {
            l->insertWidget(at + 1, tabs_);
            break;
        }
    }
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        Run([this, tab] { Rules().TabChange(tab); });
        // The rules have the last word on the tab. If tab 3 is clicked but TabIndex stays 1, the
        // bar is set back to 1. That fires this handler again with 1, and it ends once both
        // indexes agree.
        if (tabs_->currentIndex() != Rules().TabIndex) tabs_->setCurrentIndex(Rules().TabIndex);
    });
    // The filter goes on the inner sheet widget because mouse events are delivered there, not to
    // this window; eventFilter compares against the same widget.
    if (SheetPart() && SheetPart()->Sheet()) SheetPart()->Sheet()->installEventFilter(this);
    // the report's own buttons of the sheet's tool bar
    if (SheetPart())
        for (framework::ControlState* c : Rules().Controls.childrenOf(QStringLiteral("ToolBarCell"))) {
            // Leaves out controls that aren't buttons, those without a click handler, and names
            // already in actions_, which would otherwise appear twice.
            if (c->kind != framework::ControlKind::ToolButton || actions_.count(c->name) || !c->onClick) continue;
            QAction* a = SheetPart()->ToolBarCell()->addAction(c->caption);
            a->setObjectName(c->name);
            actions_[c->name] = a;
            // The lambda keeps its own copy of the name, as it runs long after this loop has
            // ended.
            const QString name = c->name;
            connect(a, &QAction::triggered, this, [this, name] { RunClick(name); });
        }
    // a change of the month box
    if (auto* month = qobject_cast<QComboBox*>(Widget(QStringLiteral("EdtMonth"))))
        connect(month, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            // The new text is stored in the control state before MonthChanged runs, so rules that
            // read the box there find the same month as the argument.
            Rules().Controls.setText(QStringLiteral("EdtMonth"), text);
            Run([this, text] { Rules().MonthChanged(text); });
        });
}

// Hands a double-click on the sheet to the rules with the sheet's current row, not one worked out
// from the mouse position. The event is then passed to the base class instead of being swallowed.
bool TabbedReportWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick && SheetPart() && watched == SheetPart()->Sheet()) {
        const int row = Rules().Sheet().CellEx().currentRow();
        Run([this, row] { Rules().SheetDblClick(row); });
    }
    return SheetFormWindow::eventFilter(watched, e);
}

// Ties each class name to a function that builds the window on demand, with a fresh rules object
// for every window. The names are lookup keys and must match what callers ask for. Some names
// share a rules class and differ only in the flag passed to its constructor.
void RegisterLedgerWindows() {
    framework::RegisterWindowClass(
        "TFrmRepMaterialInOutDetail", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
            // Read when the window is created, not at registration, so one class name can open
            // either form depending on the title handed over. The title is converted from GBK
            // before it is compared.
            const bool settlement = os::fromGbk(core::HandedRunVars().TitleName) == QStringLiteral("材料验收结算");
            return new TabbedReportWindow(std::make_unique<TFrmRepMaterialInOutDetail>(env, settlement), parent);
        });
    framework::RegisterWindowClass("TFrmRepMaterialSFC", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMaterialSFC>(env, false), parent);
    });
    framework::RegisterWindowClass("TFrmRepFacilityTenancyDetail",
                                   [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
                                       return new TabbedReportWindow(std::make_unique<TFrmRepFacilityTenancyDetail>(env), parent);
                                   });
    framework::RegisterWindowClass("TFrmRepFacilitySingle", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepFacilitySingle>(env), parent);
    });
    framework::RegisterWindowClass("TFrmRepMaterialMonth", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMaterialMonth>(env, false), parent);
    });
    // Same rules class as the entry above, with the flag set to true.
    framework::RegisterWindowClass("TFrmRepMaterialMonthEx", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMaterialMonth>(env, true), parent);
    });
    framework::RegisterWindowClass("TFrmRepMonthclbEx", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMonthclbEx>(env), parent);
    });
    framework::RegisterWindowClass("TFrmRepMonthclb", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMonthclb>(env), parent);
    });
    framework::RegisterWindowClass("TFrmRepMaterialSFCEx", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new TabbedReportWindow(std::make_unique<TFrmRepMaterialSFC>(env, true), parent);
    });
}

}  // namespace veltrane::materials
