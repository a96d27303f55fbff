/*
 * Reads the system clock as whole Unix seconds or nanoseconds, and formats a Unix second count as
 * a UTC RFC 3339 timestamp using the C++20 calendar types.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace host::platform {

std::int64_t nowUnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t nowUnixNanos() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatRFC3339(std::int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds tp{seconds{unixSeconds}};
  // Flooring rounds toward the past, so times before 1970 fall on the right day: -1 gives day
  // 1969-12-31 and a remainder of 86399 seconds, printed as 23:59:59.
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss hms{tp - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace host::platform
