// A stand-in for the outside family library's chart export: it marks the application object with
// the dataset it was handed, so a test sees what the report passed.
#include <QObject>
#include <QVariant>

extern "C" __attribute__((visibility("default"))) void ShowChartTotal(void* application, void* dataset) {
    static_cast<QObject*>(application)->setProperty("chartDataset", QVariant::fromValue(reinterpret_cast<quintptr>(dataset)));
}
