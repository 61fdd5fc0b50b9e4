#pragma once
// The templates of the material plan, purchase request and request-line windows, written in the
// stored template form by make_material_forms into forms/ (the build copies them into the program
// folder's FormList). Each is a title, a band of M_ cells, hidden M_ cells the windows read or
// write and a record area whose columns name the line fields (the field row holds the field,
// the defined name the column). The category templates serve the plan window (its rows) and the
// category request (the request's lines) alike; their columns from "N_MaterialName" on are laid
// out so the plan pick's offsets land on name, code, quota code, model (规格), unit, grade,
// control quantity, purchased quantity, requirement, planned price, this time's requirement and
// place of use.

#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <vector>

namespace veltrane::materials::forms {

struct Column {
    QString name;   // the defined name ("N_MaterialName")
    QString field;  // the field the column binds ("SName")
    QString caption;
    int kind = 0;   // 0 text, 1 number, 2 date, 3 pick button, 4 whole number
    bool hidden = false;
};

struct FormSpec {
    QString file;
    QString title;
    std::vector<Column> master;        // the band of M_ cells (label, value)
    std::vector<QString> hiddenCells;  // further M_ cells in hidden rows
    std::vector<Column> lines;
    int recordRows = 3;
};

sheet::SheetModel BuildForm(const FormSpec& spec);
std::vector<FormSpec> MaterialFormSpecs();

}  // namespace veltrane::materials::forms
