/*
 * Finds browsers on PATH that can open app windows, in a fixed order, and hands links to the
 * default browser through xdg-open.
 */
#include "platform/app_window.h"

#include "platform/process.h"

namespace host::platform {

std::vector<std::string> appWindowBrowserCandidates() {
  // Chromium-family browsers all understand --app; the first one installed wins.
  static const char* const kNames[] = {"microsoft-edge", "microsoft-edge-stable", "google-chrome", "chromium",
                                       "chromium-browser"};
  std::vector<std::string> found;
  for (const char* name : kNames) {
    // A name that findOnPath cannot resolve comes back empty and is skipped.
    if (std::string path = findOnPath(name); !path.empty()) found.push_back(path);
  }
  return found;
}

Command defaultBrowserCommand(const std::string& url) { return Command{"xdg-open", {url}}; }

}  // namespace host::platform
