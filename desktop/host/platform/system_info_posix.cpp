#include "platform/system_info.h"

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

}  // namespace host::platform
