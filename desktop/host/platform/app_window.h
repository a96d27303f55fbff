#pragma once

#include <string>
#include <vector>

// Where the application window and the default-browser hand-over come from on this system.
namespace host::platform {

// Browsers able to show the page as an application window (no tabs, no address bar), in the
// order to try them; only those that exist here. They all take the same flags.
std::vector<std::string> appWindowBrowserCandidates();

struct Command {
  std::string program;
  std::vector<std::string> args;
};

// The system's hand-over of a link to the user's default browser.
Command defaultBrowserCommand(const std::string& url);

}  // namespace host::platform
