#pragma once
// Helpers of the module's tests: new material rows appended to the valuation window's material
// dataset (as an import enters them), and a picture of a window on request.
#include "veltrane/dataset/clientdataset.h"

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

}  // namespace veltrane::boq::test
