#pragma once
// What the rules classes of the module share in their sources: the names they use and small
// helpers for their controls and datasets.

#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/ancestors/controls.h"
#include "veltrane/dataset/clientdataset.h"

namespace veltrane::admin {

using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;

// The dataset is being edited or inserted into.
inline bool Editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// A control of a panel that shows and writes a field.
inline ControlState& BoundControl(framework::ControlSet& c, const char* name, ControlKind kind, const QString& panel, const char* caption,
                                  ClientDataSet& ds, const char* field) {
    ControlState& s = c.add(QString::fromLatin1(name), kind, panel, QString::fromUtf8(caption));
    s.dataSet = &ds;
    s.field = QString::fromUtf8(field);
    return s;
}

}  // namespace veltrane::admin
