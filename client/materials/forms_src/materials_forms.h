#pragma once
// The sheet forms of the material bills, acceptance and stock count (".cll" in our template
// format): built here, written into client/materials/forms/ by make_materials_forms and copied into
// the program folder's FormList by the build. Every bill form has the key and row-state columns 1
// and 2 (hidden), a spare column 3, the line number in column 4 and the bound columns from column 5
// ("N_MaterialName" first); master cells "M_<field>" above; an amount form ("...N") derives the
// unit price from the amount by formula, a unit-price form the amount from the price.

#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <QStringList>

namespace veltrane::materials {

// The file names of the forms ("CL材料入库单.cll", ...).
QStringList MaterialsFormFiles();
// The form of a file name; an empty model for an unknown name.
sheet::SheetModel MaterialsForm(const QString& fileName);

}  // namespace veltrane::materials
