#pragma once
// The templates of the contract windows, written in the stored template form by
// make_contract_forms into forms/ (the build copies them into the program folder's FormList).
// Each is a title, the contract's M_ cells (two to a row, label and value), hidden M_ cells the
// windows read or write, and, for sheets with lines, a record area whose N_ columns name the
// line fields.

#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <utility>
#include <vector>

namespace veltrane::contracts::forms {

struct MasterCell {
    QString name;     // "M_" + field
    QString label;
    int kind = 0;     // 0 text, 1 number, 2 date, 3 pick button, 4 whole number
    QString note;     // the pick the cell's button runs ("单位" ...)
    QString text;     // initial text
};

struct LineColumn {
    QString name;     // "N_" + field
    QString caption;
    int kind = 0;     // as MasterCell
    QString note;
    bool hidden = false;
    bool readOnly = false;
};

struct FormSpec {
    QString file;     // "HT分包合同表.cll"
    QString title;
    std::vector<MasterCell> master;
    std::vector<QString> hiddenCells;  // further M_ cells in hidden rows
    std::vector<LineColumn> lines;     // empty: a single-record sheet
    int recordRows = 3;
    std::vector<MasterCell> footer;
    // Further names on the caption cell of a record column: (name, the column's "N_" name).
    std::vector<std::pair<QString, QString>> captionNames;
    // Further names on the field-name cell of a record column: (name, the column's "N_" name), so
    // one column binds a field under a second name.
    std::vector<std::pair<QString, QString>> fieldNames;
};

sheet::SheetModel BuildForm(const FormSpec& spec);
// Every template of the contract windows.
std::vector<FormSpec> ContractFormSpecs();
// The templates of the settlement bills and reports (settlement_forms.cpp).
std::vector<FormSpec> SettlementFormSpecs();
// The spec of one file name (empty file when unknown).
FormSpec ContractFormSpec(const QString& file);

}  // namespace veltrane::contracts::forms
