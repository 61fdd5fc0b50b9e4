#pragma once
// RunVars: the program's one run descriptor. A menu action renews it, gives it its caption and
// fills what the module window it opens needs (template, tables, variant code, SQL additions,
// free values); a sheet window copies it when it is created and reads only its copy afterwards.
// The descriptor never travels to the server. Main thread only.

#include "veltrane/services/types.h"

namespace veltrane::core {

// The current descriptor: at start all texts empty, SaveMode 0, StdCell false. A reference is
// valid until the next ResetRunVars().
services::TRunVarStruct& RunVars();

// Frees the current descriptor and makes a new empty one the current.
void ResetRunVars();

}  // namespace veltrane::core
