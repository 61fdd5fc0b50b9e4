// Writes the templates of the contract and finance windows in the stored template form:
//   make_contracts_forms <folder>
#include "contract_forms.h"
#include "veltrane/framework/formgen/form_files.h"

int main(int argc, char** argv) {
    return veltrane::framework::formgen::FormsToolMain(argc, argv, "make_contracts_forms", veltrane::contracts::forms::ContractsForms);
}
