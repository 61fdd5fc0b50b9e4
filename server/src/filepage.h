#pragma once
// The attachment upload page of the stand-in ("高速上传"), served on a port of its own.

#include "veltrane/server/appserver.h"

#include "httpfront.h"

namespace veltrane::server {

// Answers one complete request to the page's port.
HttpResponse serveFilePage(ServerContext& ctx, HttpRequest& req);

}  // namespace veltrane::server
