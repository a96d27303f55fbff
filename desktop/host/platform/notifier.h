#pragma once

#include <functional>
#include <memory>
#include <string>

// Desktop notifications. Linux: the freedesktop notification service on the session bus.
// Windows: a notification-area icon shown for as long as the notifier lives, with a balloon
// per notification and a menu (Open, Quit protection). Showing is best effort: without a
// session bus or a desktop the notification is dropped quietly.
namespace host::platform {

struct NotifierOptions {
  std::string appName;           // the sender's name and the icon's tooltip
  std::function<void()> onOpen;  // the icon's Open (and a double click); on the icon's thread
  std::function<void()> onQuit;  // the icon's Quit protection; on the icon's thread
};

class Notifier {
 public:
  // Never fails: what cannot be shown is dropped.
  static std::unique_ptr<Notifier> start(NotifierOptions options);
  // Queues one notification and returns at once; shown on the notifier's own thread.
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Drops what is still queued, removes the icon and waits for the notifier's thread.
  virtual ~Notifier() = default;
};

enum class NotifyOutcome { kShown, kNoDesktop, kFailed };

// Shows one notification now, on the calling thread, and says what became of it (kNoDesktop:
// no session bus or no notification area to show it in). Blocks for at most a few seconds.
NotifyOutcome showNotificationNow(const std::string& appName, const std::string& title, const std::string& body);

}  // namespace host::platform
