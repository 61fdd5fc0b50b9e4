#pragma once
// What the rules classes of the module share in their sources: the names they use and small
// helpers for their controls and datasets.

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/ancestors/ancestor.h"
#include "veltrane/framework/ancestors/bound_control.h"
#include "veltrane/framework/ancestors/controls.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/dataset/clientdataset.h"

namespace veltrane::admin {

using core::QuotedLike;
using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::FillPinyinFromName;
using framework::NumberBoxValue;
using framework::SetFieldLabels;
using framework::ShowOnlyFields;

// The dataset is being edited or inserted into.
inline bool Editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// The dataset shows a record: an open one with rows, or one being inserted.
inline bool HasRecord(const ClientDataSet& ds) { return ds.active() && (!ds.isEmpty() || Editing(ds)); }

// Puts the dataset into edit state (a new record when it has none) unless it is already there.
inline void EditRecord(ClientDataSet& ds) {
    if (Editing(ds)) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

// Clears a picture field of the shown record.
inline void ClearPicture(ClientDataSet& ds, const QString& field) {
    if (!HasRecord(ds)) return;
    EditRecord(ds);
    ds.fieldByName(field).clear();
}

using framework::ProgressScope;

// Runs `fn`, which opens a window, handing it the form's own run descriptor with the record type
// `type`.
template <typename F>
auto WithRecordType(const framework::TFrmAncestor& form, const char* type, F&& fn) {
    const core::HandOverRunVars handed(core::RunVarsOfType(form.RunDescriptor(), type));
    return fn();
}

using framework::BoundControl;

}  // namespace veltrane::admin
