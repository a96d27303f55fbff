#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace host::api {

// Shared by the start-up flow, the request guard, the ping, heartbeat and static routes, and
// read by the watchdog. Only atomics: no lock is ever taken for it.
struct Liveness {
  // Unix second of the most recent request, refused ones included.
  std::atomic<std::int64_t> activityStamp{platform::nowUnixSeconds()};
  // Set once the interface has shown itself alive; never cleared.
  std::atomic<bool> heartbeatSeen{false};

  void touch() { activityStamp.store(platform::nowUnixSeconds()); }
};

}  // namespace host::api
