/*
 * Builds the analysis window by handing the form's rules to a sheet window and wiring the tab bar
 * and the double click to them.
 */
#include "analysis/analysis_window.h"

#include "analysis/analysis.h"
#include "common/windows.h"
#include "targets/target_window.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace veltrane::costcontrol {

QWidget* NewAnalysisWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmProjCostingAnalyseCell>(env);
    // The window takes ownership of the rules below; this raw pointer is what the handlers keep
    // using.
    TFrmProjCostingAnalyseCell* r = rules.get();
    const int tab = r->TabIndex;
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    AddTabBar(w, AnalysisTabs(), [r](int t) { r->TBCListChange(t); });
    if (auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"))) {
        // Selecting the start tab would otherwise fire the tab handler and run a query before the
        // form is set up.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(tab);
    }
    OnSheetDoubleClick(w, [w, r] { w->Run([r] { r->BtnLookDetailClick(); }); });
    return w;
}

}  // namespace veltrane::costcontrol
