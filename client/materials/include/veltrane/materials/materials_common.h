#pragma once
// Small helpers the materials windows share: reading a list's current row, the directory tree's
// children, opening a list inside the progress display.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/ancestors/environment.h"

#include <QString>

#include <initializer_list>

namespace veltrane::framework {
class SheetBinder;
}

namespace veltrane::materials {

// The dataset is open and has a current row (or a row being inserted).
bool HasCurrentRow(const dataset::ClientDataSet* ds);
// A row of the list has the code as its ParentID.
bool HasChildRow(const dataset::ClientDataSet& list, const QString& code);
// Closes the dataset, sets the SQL text and opens it, inside the progress display.
void OpenWithProgress(framework::AncestorEnvironment& env, dataset::ClientDataSet& ds, const QString& sql);
// The current cell of the sheet is in the column of the name ("N_MaterialName", ...).
bool InColumn(framework::SheetBinder& sheet, const char* name);

// Fields of a bill's current record (their text: core::TrimmedFieldText): the number (0 without the
// field), a text set (nothing without the field), and fields copied from another record (a null stays null).
double NumberOf(const dataset::ClientDataSet& ds, const char* field);
void SetTextOf(dataset::ClientDataSet& ds, const char* field, const QString& value);
void CopyFields(const dataset::ClientDataSet& from, dataset::ClientDataSet& to, std::initializer_list<const char*> fields);

}  // namespace veltrane::materials
