#pragma once

#include "api/http.h"
#include "api/liveness.h"
#include "api/route_context.h"

namespace host::api {

// Identity, versions and the launch token; unguarded, so the page can learn the token.
void handlePing(RouteContext& ctx, Liveness& liveness, Response& w, const Request& r);
// The interface's liveness signal.
void handleHeartbeat(Liveness& liveness, Response& w, const Request& r);

}  // namespace host::api
