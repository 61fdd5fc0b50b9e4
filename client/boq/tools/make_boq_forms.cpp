// Writes the templates of the variation sheets in the stored template form:
//   make_boq_forms <folder>
#include "variation_forms.h"
#include "veltrane/framework/formgen/form_files.h"

int main(int argc, char** argv) {
    return veltrane::framework::formgen::FormsToolMain(argc, argv, "make_boq_forms", veltrane::boq::forms::BoqForms);
}
