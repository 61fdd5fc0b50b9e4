#pragma once
// The row numbers ("序号") of the windows' lists and sheets. Each window numbers its rows by one
// rule; the number is a calculated integer field of the dataset, so it is there from the first
// fill (a grid shows it, a sheet writes it into its "N_RecNO" column) and follows every reopen.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

#include <functional>

namespace veltrane::framework {

enum class RowNumbering {
    Record,       // the absolute value of the record number
    RecordType2,  // the record number, one more on the windows of type "2" (the cost expense sheet)
    Paged,        // (page − 1) × page size + the row's number on its page
};

// What the rule needs besides the record number (read each time a row is numbered).
struct RowNumberArgs {
    QString type;  // RecordType2: the window's type
    int page = 1;  // Paged: the page shown (1-based) and its size
    int pageSize = 0;
};

int RowNumber(RowNumbering rule, int recNo, const RowNumberArgs& args = {});

// Adds the calculated integer field `field` (when the dataset has none) and numbers every record by
// the rule whenever the dataset calculates its fields; a record being added has no number until it
// is posted. The calculation handler the dataset had before this call runs first (set further
// handlers before, not after it).
void NumberRows(dataset::ClientDataSet& ds, const QString& field, RowNumbering rule, std::function<RowNumberArgs()> args = {});

}  // namespace veltrane::framework
