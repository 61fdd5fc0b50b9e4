// Writes the materials module's templates in the stored template form: make_materials_forms <folder>
#include "material_forms.h"
#include "veltrane/framework/formgen/form_files.h"

int main(int argc, char** argv) {
    return veltrane::framework::formgen::FormsToolMain(argc, argv, "make_materials_forms", veltrane::materials::forms::MaterialsForms);
}
