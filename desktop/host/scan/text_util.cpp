/*
 * Expands a leading "~/" against the home folder; any other path, or an empty home, comes back
 * unchanged.
 */
#include "scan/scan.h"

#include "platform/paths.h"

namespace host::scan {

std::string expandHome(std::string_view path, const std::string& homeDir) {
  if (path.starts_with("~/") && !homeDir.empty()) {
    return platform::joinPath(homeDir, path.substr(2));
  }
  return std::string(path);
}

}  // namespace host::scan
