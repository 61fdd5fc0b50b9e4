// Procedures of the contracts and finance area.
#include "areas.h"

namespace veltrane::server::procedures {

void registerContractProcedures(ProcedureRegistry& registry) { registry.add("GetCGComARAPTotal", financeARAPTotal); }

}  // namespace veltrane::server::procedures
