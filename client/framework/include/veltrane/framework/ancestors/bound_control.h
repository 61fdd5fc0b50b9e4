#pragma once
// A control of a panel bound to a field of a dataset, as the directory windows build their input
// panels.

#include "veltrane/framework/ancestors/controls.h"

namespace veltrane::framework {

inline ControlState& BoundControl(ControlSet& c, const char* name, ControlKind kind, const QString& panel, const char* caption,
                                  dataset::ClientDataSet& ds, const char* field) {
    ControlState& s = c.add(QString::fromLatin1(name), kind, panel, QString::fromUtf8(caption));
    s.dataSet = &ds;
    s.field = QString::fromUtf8(field);
    return s;
}

}  // namespace veltrane::framework
