#pragma once
// The attachment upload page of the stand-in ("高速上传"), served on a port of its own.

#include "veltrane/server/appserver.h"

#include <httplib.h>

namespace veltrane::server {

void registerFilePage(httplib::Server& http, ServerContext& ctx);

}  // namespace veltrane::server
