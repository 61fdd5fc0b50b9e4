#pragma once
// A field of a dataset's current record as text, for the rules classes that read a row: "" when the
// dataset lacks the field (a query without that column) and "" for a null value, never an exception.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

namespace veltrane::core {

// The field's text in the current record; "" when the dataset has no field of that name.
QString FieldText(const dataset::ClientDataSet& ds, const QString& name);
// The same for a field name written in the code (UTF-8, as the sources are).
QString FieldText(const dataset::ClientDataSet& ds, const char* name);
// The same, "" when there is no dataset.
QString FieldText(const dataset::ClientDataSet* ds, const QString& name);
// The same with blanks at both ends dropped.
QString TrimmedFieldText(const dataset::ClientDataSet& ds, const char* name);

// Whether the dataset shows a record: open, and holding a row, inserting one or editing one (a record
// being edited stays current even when a filter hides it).
bool HasCurrentRecord(const dataset::ClientDataSet* ds);
// The field's text, "" also when there is no dataset or no current record (a closed or empty dataset
// still knows its fields, but their values are not a record's).
QString CurrentFieldText(const dataset::ClientDataSet* ds, const QString& name);
QString CurrentFieldText(const dataset::ClientDataSet& ds, const QString& name);

}  // namespace veltrane::core
