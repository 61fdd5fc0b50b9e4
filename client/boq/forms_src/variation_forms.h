#pragma once
// The templates of the variation sheets (TFrmProjBGQZ), written in the stored template form by
// make_boq_forms into forms/ (the build copies them into the program folder's FormList): works
// quantities ("BG变更签证单.cll", also used for type 2 with the enterprise-quota prices), the
// general contractor's quantities ("...ZB.cll"), labour ("...derg.cll"), materials ("...tjcl.cll")
// and other costs ("...QT.cll").

#include "veltrane/framework/formgen/form_builder.h"
#include "veltrane/framework/formgen/form_files.h"

#include <vector>

namespace veltrane::boq::forms {

using framework::formgen::BuildForm;
using framework::formgen::FormSpec;

std::vector<FormSpec> VariationFormSpecs();
// Every template the module delivers in forms/.
std::vector<framework::formgen::NamedForm> BoqForms();

}  // namespace veltrane::boq::forms
