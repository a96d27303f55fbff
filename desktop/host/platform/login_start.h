#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

// The entry that starts this program in the background when the user logs in: a desktop
// entry in the autostart folder on Linux, a value under the user's Run key on Windows.
namespace host::platform {

class LoginStart {
 public:
  // This user's entry, starting the image this process runs from.
  static LoginStart forThisUser();

  // location: the desktop entry's file (Linux) or the Run value's name (Windows); program: the
  // absolute path of the image the entry starts.
  LoginStart(std::string location, std::string program);

  // What is there now, read afresh each time: an entry removed by hand reads false.
  bool present() const;
  // Writes the entry (atomically: a reader sees the old one or the new one) for the program
  // with "--background". An error says why nothing was written.
  Status install() const;
  // Removes the entry; no entry at all is success.
  Status remove() const;

  // Where the entry lives, for the page: the file path, or the Run key and value name.
  std::string where() const;

 private:
  std::string location_;
  std::string program_;
};

// The absolute path of the running image; empty when the system does not say.
std::string runningImagePath();

#ifndef _WIN32
// One argument of a desktop entry's Exec key, quoted by the desktop-entry rules and escaped as
// a string value, so the launcher hands it to the program unchanged.
std::string desktopExecArgument(std::string_view arg);
#endif

}  // namespace host::platform
