#pragma once
// New material rows appended to the valuation window's material dataset, as an import enters them.
#include "veltrane/dataset/clientdataset.h"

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

}  // namespace veltrane::boq::test
