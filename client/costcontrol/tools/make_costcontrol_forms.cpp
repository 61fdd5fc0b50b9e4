// Writes the cost-control templates in the stored template form: make_costcontrol_forms <folder>
#include "costforms.h"

int main(int argc, char** argv) {
    return veltrane::framework::formgen::FormsToolMain(argc, argv, "make_costcontrol_forms",
                                                       veltrane::costcontrol::forms::CostControlForms);
}
