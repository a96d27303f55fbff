#pragma once

#include <functional>
#include <memory>
#include <string>

// Being told when the clipboard's text changes. Windows: a clipboard format listener on a
// message-only window of its own thread. Elsewhere the clipboard belongs to a display server
// this program does not depend on, so there is none to watch.
namespace host::platform {

class ClipboardWatch {
 public:
  // False where no clipboard can be watched on this system; start then always returns nullptr.
  static bool available();
  // Calls onText on the watch's own thread with the clipboard's text (UTF-8) each time the
  // clipboard changes and holds text. nullptr when the watch cannot be set up.
  static std::unique_ptr<ClipboardWatch> start(std::function<void(const std::string& text)> onText);
  // Stops the watch and waits for its thread; no callback runs after it returns.
  virtual ~ClipboardWatch() = default;
};

// Why the clipboard cannot be watched on this system; empty where it can.
std::string clipboardUnavailableReason();

}  // namespace host::platform
