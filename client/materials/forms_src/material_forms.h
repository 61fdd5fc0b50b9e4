#pragma once
// The templates of the material plan, purchase request and request-line windows, written in the
// stored template form by make_materials_forms into forms/ (the build copies them into the program
// folder's FormList). Each is a title, a band of M_ cells, hidden M_ cells the windows read or
// write and a record area whose columns name the line fields (the field row holds the field,
// the defined name the column). The category templates serve the plan window (its rows) and the
// category request (the request's lines) alike; their columns from "N_MaterialName" on are laid
// out so the plan pick's offsets land on name, code, quota code, model (规格), unit, grade,
// control quantity, purchased quantity, requirement, planned price, this time's requirement and
// place of use.

#include "veltrane/framework/formgen/form_builder.h"
#include "veltrane/framework/formgen/form_files.h"

#include <QString>
#include <vector>

namespace veltrane::materials::forms {

using framework::formgen::BuildForm;
using framework::formgen::FormSpec;
using framework::formgen::LineColumn;
using framework::formgen::MasterCell;

std::vector<FormSpec> MaterialFormSpecs();
// The templates of the material ledger and stock balance reports.
std::vector<FormSpec> LedgerFormSpecs();
// Every template the module delivers in forms/: the bill forms (materials_forms.h) and the ones
// described by specs.
std::vector<framework::formgen::NamedForm> MaterialsForms();

}  // namespace veltrane::materials::forms
