#pragma once
// The audit marks of a line copied into a new bill (a reversal): a bill nobody audited yet has its
// lines as open as its header, so the copy's marks are cleared, read-only fields included.
#include "veltrane/dataset/clientdataset.h"

#include <QString>

namespace veltrane::framework {

// Clears the marks named (the sheet's audit field names; empty names are skipped) of the current
// record of `lines`, which is being edited.
template <typename Names>
void ClearAuditMarks(dataset::ClientDataSet& lines, const Names& names) {
    for (const QString& name : names) {
        dataset::Field* audit = name.isEmpty() ? nullptr : lines.findField(name);
        if (!audit || audit->isNull() || !audit->asBoolean()) continue;
        const bool readOnly = audit->readOnly();
        audit->setReadOnly(false);
        audit->setAsBoolean(false);
        audit->setReadOnly(readOnly);
    }
}

}  // namespace veltrane::framework
