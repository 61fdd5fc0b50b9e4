#pragma once
// The templates of the contract windows, written in the stored template form by
// make_contracts_forms into forms/ (the build copies them into the program folder's FormList).
// Each is a title, the contract's M_ cells (two to a row, label and value), hidden M_ cells the
// windows read or write, and, for sheets with lines, a record area whose N_ columns name the
// line fields.

#include "veltrane/framework/formgen/form_builder.h"
#include "veltrane/framework/formgen/form_files.h"

#include <QString>
#include <vector>

namespace veltrane::contracts::forms {

using framework::formgen::BuildForm;
using framework::formgen::FormSpec;
using framework::formgen::LineColumn;
using framework::formgen::MasterCell;

// Every template of the contract windows.
std::vector<FormSpec> ContractFormSpecs();
// The templates of the settlement bills and reports (settlement_forms.cpp).
std::vector<FormSpec> SettlementFormSpecs();
// The templates of the finance ledgers and vouchers (finance_forms.cpp).
std::vector<FormSpec> FinanceFormSpecs();
// The fund and account ledgers and the statements (ledger_forms.cpp).
std::vector<FormSpec> LedgerFormSpecs();
// A report's template: the named header cells, three empty record rows the rows fill.
FormSpec ReportForm(const char* file, const char* title, std::vector<MasterCell> head, std::vector<LineColumn> lines);
// The eleven digit columns N_<first>.. of an amount, as the vouchers have them.
void DigitColumns(std::vector<LineColumn>& lines, char first);
// The templates of the other expense, invoice and cheque bills (expense_forms.cpp).
std::vector<FormSpec> ExpenseFormSpecs();
// Every template the module delivers in forms/: the contract, settlement, finance and expense ones.
std::vector<framework::formgen::NamedForm> ContractsForms();
// A master cell: its name, label, cell kind and the pick its button runs.
inline MasterCell FormCell(const char* name, const char* label, int kind = framework::formgen::kText, const char* note = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, QString::fromUtf8(note), {}};
}
// The spec of one file name (empty file when unknown).
FormSpec ContractFormSpec(const QString& file);

}  // namespace veltrane::contracts::forms
