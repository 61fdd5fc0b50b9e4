#pragma once
// What the administration windows ask of the server besides their datasets: the framework's
// server calls, which the pick windows of every module share (see server_calls.h).

#include "veltrane/framework/ancestors/server_calls.h"

namespace veltrane::admin {

using AdminServer = framework::ServerCalls;
using framework::FillPinyinFromName;
using framework::LookupCount;
using framework::NumberBoxValue;
using framework::OpenSql;
using framework::ProviderSql;
using framework::Server;
using framework::SetFieldLabels;
using framework::ShowOnlyFields;

// SetAdminServer(nullptr) restores the core's helpers.
inline void SetAdminServer(const AdminServer* server) { framework::SetServerCalls(server); }

}  // namespace veltrane::admin
