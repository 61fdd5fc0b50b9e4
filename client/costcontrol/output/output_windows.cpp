/*
 * Builds the tabbed window of TFrmRepProjSGCZ, handing the rules object to a SheetFormWindow and
 * routing tab changes to TBCListChange.
 */
#include "output/output_windows.h"

#include "output/output_reports.h"
#include "targets/target_window.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace veltrane::costcontrol {

QWidget* NewOutputReportWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmRepProjSGCZ>(env);
    TFrmRepProjSGCZ* r = rules.get();
    const int tab = r->TabIndex;
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    QStringList captions{QString()};
    for (const OutputTab& t : OutputTabs()) captions << QString::fromUtf8(t.caption);
    QTabBar* tabs = AddTabBar(w, captions, [r](int t) { r->TBCListChange(t); });
    if (tabs) {
        // Selecting the tab emits currentChanged, which would run TBCListChange during
        // construction; the signals stay blocked because the tab comes from TabIndex already.
        const QSignalBlocker block(tabs);
        tabs->setTabEnabled(0, false);
        tabs->setCurrentIndex(tab);
    }
    return w;
}

}  // namespace veltrane::costcontrol
