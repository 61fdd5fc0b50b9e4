#pragma once
// Helpers of the module's tests: new material rows appended to the valuation window's material
// dataset (as an import enters them), and a picture of a window on request.
#include "veltrane/boq/subproj.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QApplication>
#include <QWidget>

namespace veltrane::boq::test {

inline void AppendMaterials(dataset::ClientDataSet& ds, int count, double ysl = 1, double ysj = 2) {
    for (int i = 0; i < count; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("A3-8"));
        ds.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral("材料%1").arg(i));
        ds.fieldByName(QStringLiteral("ysl")).setAsFloat(ysl);
        ds.fieldByName(QStringLiteral("ysj")).setAsFloat(ysj);
        ds.post();
    }
}

// With VELTRANE_SCREENSHOTS set, a picture of the window goes into that folder (for a look).
inline void Shot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOTS");
    if (dir.isEmpty()) return;
    w.resize(1200, 720);
    QApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// The cost plan items as a sheet's row pick sees them: the window opened through the pick windows
// (a context's), the top nodes at `rows` ticked, "选择(&W)" pressed; the modal result and the
// SubProjID of every ticked node in node order. The window is freed afterwards.
inline std::pair<int, QStringList> PickCostPlanItems(framework::PickWindows& windows, std::initializer_list<int> rows) {
    const QString cls = QStringLiteral("TFrmSubProjQD");
    framework::PickWindow* pick = windows.Open(cls);
    auto* w = dynamic_cast<TFrmSubProjQD*>(pick);
    if (!w) return {0, {}};
    core::SetModalShowHook([&](QWidget*) {
        for (int i : rows) w->Tree()->toggleCheck(w->Tree()->topLevelItem(i));
        w->Click(QStringLiteral("btnOK"));
    });
    const int result = pick->ShowModal();
    core::SetModalShowHook(nullptr);
    QStringList codes;
    for (const framework::PickNode& n : pick->Nodes())
        if (n.imageIndex == 1) codes << n.text(3);
    windows.Free(cls);
    return {result, codes};
}

}  // namespace veltrane::boq::test
