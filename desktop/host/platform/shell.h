#pragma once

#include <string>

#include "platform/app_window.h"

// Handing a folder to the system's file manager. The link hand-over is defaultBrowserCommand.
namespace host::platform {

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
