#include "platform/app_window.h"

#include "platform/paths.h"
#include "platform/process.h"

namespace host::platform {

std::vector<std::string> appWindowBrowserCandidates() {
  // Edge in the 32-bit program folder first, then in the 64-bit one. An empty variable gives a
  // relative path, which is tested as it stands and normally does not exist.
  std::vector<std::string> found;
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
    std::string path = getEnv(variable);
    for (const char* part : {"Microsoft", "Edge", "Application", "msedge.exe"}) path = joinPath(path, part);
    if (pathExists(path)) found.push_back(path);
  }
  return found;
}

Command defaultBrowserCommand(const std::string& url) {
  return Command{"rundll32", {"url.dll,FileProtocolHandler", url}};
}

}  // namespace host::platform
