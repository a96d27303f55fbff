#pragma once

#include <string>

// Outgoing HTTP(S) requests: bounded by an overall time-out, trust from the system store.
namespace host::platform {

// GET the URL and return the status code, or 0 on any error or time-out. The body is
// discarded unread; redirects are not followed.
int httpGetStatus(const std::string& url, long timeoutMs);

}  // namespace host::platform
