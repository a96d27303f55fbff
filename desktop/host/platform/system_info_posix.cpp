/*
 * Linux answers for the system facts the audit reports; socket inodes are read from the link
 * targets under /proc/self/fd, which look like "socket:[12345]".
 */
#include "platform/system_info.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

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
  // Passing one byte less than the buffer keeps its last zero, so the name stays terminated even
  // when gethostname truncates without one.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int logicalCpuCount() {
  // Counted once, like the count a process sees at its start: the audit reports a fixed fact.
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the processors this process may run on; sysconf's count of
    // online processors is the fallback, and 1 the floor.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }();
  return count;
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

std::vector<std::uint64_t> ownSocketInodes() {
  std::vector<std::uint64_t> inodes;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return inodes;
  // The directory listing holds a descriptor of its own, which is skipped so it is not reported as
  // one of the process's files.
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[64];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string_view t(target, static_cast<size_t>(n));
    constexpr std::string_view kPrefix = "socket:[";
    if (!t.starts_with(kPrefix) || !t.ends_with(']')) continue;
    std::uint64_t inode = 0;
    // At least one character must lie between the brackets, so "socket:[]" leaves digits false.
    bool digits = t.size() > kPrefix.size() + 1;
    for (char c : t.substr(kPrefix.size(), t.size() - kPrefix.size() - 1)) {
      if (c < '0' || c > '9')
        digits = false;
      else
        inode = inode * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) inodes.push_back(inode);
  }
  ::closedir(dir);
  return inodes;
}

}  // namespace host::platform
