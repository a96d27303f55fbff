#pragma once

#include "api/http.h"
#include "api/liveness.h"
#include "api/route_context.h"

namespace host::api {

// Identity and versions; unguarded. The launch token comes with it only when the request's
// X-Vardel-Token holds the token itself or an unused window ticket.
void handlePing(RouteContext& ctx, Liveness& liveness, Response& w, const Request& r);
// The interface's liveness signal.
void handleHeartbeat(Liveness& liveness, Response& w, const Request& r);

}  // namespace host::api
