#pragma once

#include <cstdint>
#include <string>

namespace host::platform {

// Unix time in whole seconds (truncated).
std::int64_t nowUnixSeconds();
// Unix time in nanoseconds, for ordering and unique identifiers.
std::int64_t nowUnixNanos();
// "2006-01-02T15:04:05Z" form, UTC, whole seconds.
std::string formatRFC3339(std::int64_t unixSeconds);

}  // namespace host::platform
