/*
 * Reads dataset fields as text, giving an empty string for a null dataset, an empty name or a
 * field that is not found. The overloads end in the first one, and the current-record variants ask
 * HasCurrentRecord beforehand.
 */
#include "veltrane/core/helpers/fieldtext.h"

namespace veltrane::core {

QString FieldText(const dataset::ClientDataSet& ds, const QString& name) {
    const dataset::Field* f = name.isEmpty() ? nullptr : ds.findField(name);
    return f ? f->asString() : QString();
}

QString FieldText(const dataset::ClientDataSet& ds, const char* name) { return FieldText(ds, QString::fromUtf8(name)); }

QString FieldText(const dataset::ClientDataSet* ds, const QString& name) { return ds ? FieldText(*ds, name) : QString(); }

QString TrimmedFieldText(const dataset::ClientDataSet& ds, const char* name) { return FieldText(ds, name).trimmed(); }

// isEmpty() is false while a record is inserted, also into an empty dataset.
bool HasCurrentRecord(const dataset::ClientDataSet* ds) {
    return ds && ds->active() && (!ds->isEmpty() || ds->state() == dataset::DataSetState::Edit);
}

QString CurrentFieldText(const dataset::ClientDataSet* ds, const QString& name) {
    // HasCurrentRecord is false for null, so the dereference is reached with a real dataset.
    return HasCurrentRecord(ds) ? FieldText(*ds, name) : QString();
}

QString CurrentFieldText(const dataset::ClientDataSet& ds, const QString& name) { return CurrentFieldText(&ds, name); }

}  // namespace veltrane::core
