/*
 * No clipboard can be watched here: available is false, start returns nullptr, and a fixed reason
 * explains why.
 */
#include "platform/clipboard_watch.h"

namespace host::platform {

bool ClipboardWatch::available() { return false; }

std::unique_ptr<ClipboardWatch> ClipboardWatch::start(std::function<void(const std::string&)>) { return nullptr; }

std::string clipboardUnavailableReason() {
  return "the clipboard belongs to the display server, which this program does not use";
}

}  // namespace host::platform
