#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Watching one folder for files that arrive in it: inotify on Linux, ReadDirectoryChangesW on
// Windows, each on a thread of its own. Only the folder itself is watched, never its sub-folders.
namespace host::platform {

// What a watch reports, always on the watch's own thread. None of the callbacks may block for
// long: events pile up in the system's queue meanwhile.
struct FolderWatchCallbacks {
  // A file in the folder was written and closed, moved in, or (on Windows) created or changed.
  // The name is the entry's name in the folder; it may be gone by the time it is looked at.
  std::function<void(const std::string& name)> onFile;
  // The watch is in place (watching true), or the folder is missing or unreadable and the
  // watch will be tried again (watching false, error says why).
  std::function<void(bool watching, const std::string& error)> onState;
  // The system dropped events: some files may have arrived unreported, so list the folder.
  std::function<void()> onOverflow;
};

class FolderWatch {
 public:
  // Starts watching folder on a new thread. A folder that is missing or cannot be watched is
  // reported through onState and tried again every `retry`; this never fails.
  static std::unique_ptr<FolderWatch> start(const std::string& folder, FolderWatchCallbacks callbacks,
                                            std::chrono::milliseconds retry = std::chrono::seconds(2));
  // Stops the watch promptly and waits for its thread; no callback runs after it returns.
  virtual ~FolderWatch() = default;
};

// Whether a file that looks complete can be read now. kBusy on Windows when another program
// still holds it open for writing (a sharing violation: try again later); kGone when it has
// vanished or is no regular file (links are not followed).
enum class ReadProbe { kReady, kBusy, kGone };
ReadProbe probeReadable(const std::string& path);

}  // namespace host::platform
