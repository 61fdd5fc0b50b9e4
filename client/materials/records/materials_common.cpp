/*
 * Small helpers for the material windows: row tests on datasets, a query opened inside the
 * progress display, and field access that tolerates missing fields.
 */
#include "veltrane/materials/materials_common.h"

#include "veltrane/framework/sheetforms/sheet_binder.h"

namespace veltrane::materials {

using dataset::ClientDataSet;

// A dataset in Insert state counts as having a row even while it is still empty.
bool HasCurrentRow(const ClientDataSet* ds) {
    return ds && ds->active() && (!ds->isEmpty() || ds->state() == dataset::DataSetState::Insert);
}

// Scans a cloned cursor, so the caller's current row does not move. An empty code returns false at
// once, otherwise it would match rows with a blank ParentID.
bool HasChildRow(const ClientDataSet& list, const QString& code) {
    if (!list.active() || code.isEmpty()) return false;
    ClientDataSet scan;
    scan.cloneCursor(const_cast<ClientDataSet&>(list));
    for (scan.first(); !scan.eof(); scan.next())
        if (scan.fieldByName(QStringLiteral("ParentID")).asString() == code) return true;
    return false;
}

void OpenWithProgress(framework::AncestorEnvironment& env, ClientDataSet& ds, const QString& sql) {
    if (env.beginProgress) env.beginProgress();
    // The destructor ends the progress display even when opening the query throws.
    struct End {
        framework::AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{env};
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

// The column must be above 0 to count, so a name without such a column never matches the current
// one.
bool InColumn(framework::SheetBinder& sheet, const char* name) {
    const int col = sheet.NameColumn(QString::fromLatin1(name));
    return col > 0 && sheet.CellEx().currentCol() == col;
}

double NumberOf(const ClientDataSet& ds, const char* field) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f ? f->asFloat() : 0.0;
}

void SetTextOf(ClientDataSet& ds, const char* field, const QString& value) {
    if (dataset::Field* f = ds.findField(QString::fromLatin1(field))) f->setAsString(value);
}

// A null is copied as a null, not as empty text. Other values go over as text, and fields missing
// on either side are skipped.
void CopyFields(const ClientDataSet& from, ClientDataSet& to, std::initializer_list<const char*> fields) {
    for (const char* name : fields) {
        const QString n = QString::fromLatin1(name);
        const dataset::Field* src = from.findField(n);
        dataset::Field* dst = to.findField(n);
        if (!src || !dst) continue;
        if (src->isNull()) dst->clear();
        else dst->setAsString(src->asString());
    }
}

}  // namespace veltrane::materials
