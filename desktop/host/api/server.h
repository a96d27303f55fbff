#pragma once

#include <memory>

#include "api/listener.h"
#include "api/router.h"

namespace host::api {

// Serves the listener until it fails: every connection on a thread of its own, no read,
// write or idle time-outs. The router's checks run on the request head, before any body
// byte is read. Blocks the calling thread.
void serve(Listener& listener, const Router& router);

// Handles one parsed request (after admission and body reading); a stray exception from a
// handler becomes a 500 error reply here, never an ended process.
void dispatch(const Route& route, const Request& r, Response& w);

}  // namespace host::api
