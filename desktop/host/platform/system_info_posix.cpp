#include "platform/system_info.h"

#include <sched.h>
#include <unistd.h>

#include <climits>

namespace host::platform {

std::string targetOs() { return "linux"; }

std::string targetArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {0};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int logicalCpuCount() {
  // Counted once, like the count a process sees at its start: the audit reports a fixed fact.
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }();
  return count;
}

}  // namespace host::platform
