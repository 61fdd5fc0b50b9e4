// Writes the administration module's templates in the stored template form: make_admin_forms <folder>
#include "admin_forms.h"
#include "veltrane/framework/formgen/form_files.h"

int main(int argc, char** argv) {
    return veltrane::framework::formgen::FormsToolMain(argc, argv, "make_admin_forms", veltrane::admin::forms::AdminForms);
}
