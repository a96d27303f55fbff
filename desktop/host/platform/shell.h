#pragma once

#include <string>
#include <string_view>

#include "platform/app_window.h"
#include "platform/process.h"

// Handing a link to the user's browser, or a folder to the system's file manager.
namespace host::platform {

inline constexpr std::string_view kOnlyHttpLinks = "only http/https URLs may be opened in system browser";

// Opens an http or https link in the user's default browser: the text is trimmed, parsed as a
// URL and, when its scheme is http or https in any letter case, handed over in its normal form
// (scheme in lower case) as one argument of the system's hand-over program, started detached
// (by `start` when given). Fails with kOnlyHttpLinks for anything else, or with the starter's
// error. Any thread.
Status openLinkInBrowser(std::string_view text, const ProcessStarter& start = {});

// The program and arguments that show one folder in the file manager; the folder travels as
// a single argument, never through a shell.
inline Command fileManagerCommand(const std::string& folder) {
#ifdef _WIN32
  return Command{"explorer.exe", {folder}};
#else
  return Command{"xdg-open", {folder}};
#endif
}

}  // namespace host::platform
