#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "api/listener.h"
#include "api/router.h"

namespace host::api {

// What one client may hold of the server. Checked before any route or token check, so a
// client without the token can tie up no more than this.
struct ServerLimits {
  // A request head must arrive whole within this, counted from its first byte (or from the
  // connection, for the first request).
  std::chrono::milliseconds headDeadline{10'000};
  // A kept-alive connection may wait this long for the first byte of its next request.
  std::chrono::milliseconds idleDeadline{30'000};
  // A body within the route's limit must arrive within this, and a reply be taken within it.
  std::chrono::milliseconds transferDeadline{120'000};
  // Connections served at once; one more is answered 503 and closed.
  std::size_t maxConnections = 128;
};

// Serves the listener until it fails: every connection on a thread of its own, bounded by the
// limits. The router's checks run on the request head, before any body byte is read; a body
// over its route's limit is refused from its declared length without being read. Blocks the
// calling thread.
void serve(Listener& listener, const Router& router, const ServerLimits& limits = {});

// Handles one parsed request (after admission and body reading): a method the route does not
// take gets the route's wrong-method status with an empty body, and a stray exception from a
// handler becomes a 500 error reply here, never an ended process.
void dispatch(const Route& route, const Request& r, Response& w);

}  // namespace host::api
