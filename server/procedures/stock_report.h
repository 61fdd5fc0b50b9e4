#pragma once
// GetClTotal, the stock balance report (server/procedures/materials.cpp): its columns, and its rows
// handed to a sink one by one as they are made, from the arguments of the procedure. The service
// writes them straight into its reply's packet; the procedure collects them into its result set.

#include "veltrane/server/procedures.h"

#include <functional>
#include <vector>

namespace veltrane::server::procedures {

// Takes the rows one at a time (each lent for the call); the same type as the packets' RowSink.
using RowSink = std::function<void(const std::vector<Value>&)>;

std::vector<ColumnInfo> clTotalColumns();
void clTotalRows(ProcedureCall& call, const RowSink& sink);

}  // namespace veltrane::server::procedures
