#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/clipboard_watch.h"
#include "platform/folder_watch.h"

// Real-time protection: while the Downloads watcher or one of the blockers is switched on, the
// folders of `watched_directories` are watched, each new file is analysed once it is complete,
// and what the switches ask for is done with it: a MALICIOUS file (watcher), a double-extension
// or right-to-left-override name (double-extension blocker) or a macro-enabled Office file with
// an auto-run macro (macro shield) goes into the vault; a SUSPICIOUS one is an alert. Every
// action and alert is an event in the scan database.
namespace host::guard {

// The event kinds ("action" in an event).
inline constexpr std::string_view kActionQuarantined = "quarantined";
inline constexpr std::string_view kActionAlert = "alert";
inline constexpr std::string_view kActionSkipped = "skipped";
inline constexpr std::string_view kActionFailed = "failed";

// Which switch caused an action ("guard" in an event).
inline constexpr std::string_view kGuardWatcher = "downloads_watcher";
inline constexpr std::string_view kGuardDoubleExt = "double_ext_blocker";
inline constexpr std::string_view kGuardMacro = "office_macro_shield";
inline constexpr std::string_view kGuardClipboard = "clipboard_url_guard";

// True for names of downloads still in progress (".crdownload", ".part", ".partial",
// ".download", ".tmp" endings, letter case ignored, and the "~$" prefix of Office lock files):
// such a file is looked at only once it is renamed to its final name.
bool isPartialDownloadName(std::string_view name);

// True for the Office formats that carry macros: .docm, .dotm, .xlsm, .pptm, and the older
// .doc and .xls (letter case ignored).
bool isMacroCapableOfficeName(std::string_view name);

// The link when the clipboard's text is exactly one http or https link (surrounding white space
// ignored, trimmed away); nullopt for anything else, such as prose around a link or two links.
std::optional<std::string> singleWebLink(std::string_view clipboardText);

// The desktop notification an event deserves (title, body); nullopt for events that tell the
// user nothing new (skipped files).
struct NotificationText {
  std::string title, body;
};
std::optional<NotificationText> notificationFor(const core::Json& event);

struct GuardOptions {
  std::function<std::string()> homeDir;
  // A file is complete once its size and modification time have stayed the same this long.
  std::chrono::milliseconds settle{1000};
  // How often pending files are looked at and finished analyses recorded.
  std::chrono::milliseconds tick{100};
  // How often a missing or unreadable folder is tried again.
  std::chrono::milliseconds retry{2000};
  int workers = 2;
  std::size_t queueCap = 64;      // files ready for analysis, waiting for a worker
  std::size_t pendingCap = 4096;  // files seen, not yet complete; the watch waits past it
  // Tests and benchmarks: called on a worker for every file analysed, with its path.
  std::function<void(const std::string& path, const core::LocalAvScanResult& result)> onAnalysed;
  // Called with every event once it is recorded (as eventJson shows it), on the thread that
  // raised it; must return promptly.
  std::function<void(const core::Json& event)> onEvent;
};

struct WatchedFolder {
  std::string path;  // as watched: "~/" expanded
  bool watching = false;
  std::string error;  // why it is not watched now; empty while watching
};

struct GuardStatus {
  bool running = false;  // at least one folder watch is set up (or being retried)
  std::vector<WatchedFolder> folders;
  std::optional<core::Json> lastEvent;
  // The clipboard link guard: whether this system has a clipboard to watch (and why not), and
  // whether it is watched now.
  bool clipboardAvailable = false;
  std::string clipboardUnavailableReason;
  bool clipboardWatching = false;
};

// One event as the events route shows it: seq, at and the stored fields, camelCase keys.
core::Json eventJson(std::int64_t seq, const std::string& at, const std::string& storedJson);

class Guard {
 public:
  Guard(core::DesktopCore& core, GuardOptions options);
  // Stops every watch and waits for the workers; files not yet analysed are left alone.
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // Reads the switches and folders again now instead of at the next tick (the settings route
  // calls it after a change). Any thread; returns at once.
  void refresh();
  GuardStatus status() const;
  // What the clipboard watch calls with the clipboard's text: a single link rated SUSPICIOUS or
  // MALICIOUS by the link pre-check becomes an alert. Any thread.
  void checkClipboardText(const std::string& text);

 private:
  struct Pending {
    std::int64_t size = -1;
    std::int64_t modified = 0;
    std::chrono::steady_clock::time_point stableSince;
  };
  struct Switches {
    bool watcher = false, doubleExt = false, macro = false;
    bool any() const { return watcher || doubleExt || macro; }
  };
  struct FolderSlot {
    std::string path;
    std::int64_t startedUnixNanos = 0;
    bool watching = false;
    std::string error;
    bool overflowed = false;
    bool dropped = false;  // no longer wanted: its watch is about to end
    std::unique_ptr<platform::FolderWatch> watch;
  };
  struct Finished {
    core::LocalAvScanResult result;
    bool record = false;
  };

  void controlLoop();
  void workerLoop();
  // Applies the switches and folder list read from the state; control thread only.
  void applySettings();
  // Adds a path to the files awaiting completion. A watch passes its slot and waits while the
  // table is full (until it has room, or the slot is dropped or the guard stops); the control
  // thread and the workers, which drain the table, pass none and never wait.
  struct FolderSlot;
  void noteFile(const std::string& path, const FolderSlot* from);
  void listAgain(const std::string& folder, std::int64_t sinceUnixNanos);
  void examinePending();
  void recordFinished();
  void handle(const std::string& path);
  void act(const std::string& path, const core::LocalAvScanResult& result, const Switches& switches);
  void addEvent(std::string_view action, const std::string& path, const core::LocalAvScanResult* result,
                std::string_view guard, const std::string& vaultId, const std::string& error);
  void recordEvent(std::string_view action, std::vector<std::pair<std::string, core::Json>> members);
  // Starts or ends the clipboard watch as the switch asks; control thread only.
  void applyClipboard(bool wanted);

  core::DesktopCore& core_;
  const GuardOptions options_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;       // control thread: a refresh or a stop
  std::condition_variable workReady_;  // workers: the queue has work or a stop
  std::condition_variable room_;       // watch threads: pending has room again
  bool stopping_ = false;
  bool refreshAsked_ = true;
  Switches switches_;
  std::vector<std::shared_ptr<FolderSlot>> folders_;
  std::vector<std::string> removable_;  // resolved watched folders: intake may remove from them
  std::map<std::string, Pending> pending_;
  std::deque<std::string> queue_;
  std::map<std::string, bool> inFlight_;  // path -> seen again while being analysed
  std::vector<Finished> finished_;
  std::optional<core::Json> lastEvent_;
  bool clipboardWatching_ = false;
  std::unique_ptr<platform::ClipboardWatch> clipboard_;  // control thread only

  std::vector<std::thread> workers_;
  std::thread control_;
};

}  // namespace host::guard
