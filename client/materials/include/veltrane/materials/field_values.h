#pragma once
// A field of the current record as text or number, "" / 0 when the dataset lacks the field.

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/dataset/clientdataset.h"

namespace veltrane::materials {

using core::FieldText;

inline double FieldNumber(const dataset::ClientDataSet& ds, const char* name) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(name));
    return f ? f->asFloat() : 0.0;
}

}  // namespace veltrane::materials
