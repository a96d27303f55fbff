/*
 * Runs a FolderWatch on Windows with overlapped ReadDirectoryChangesW on its own thread. Each pass
 * of run opens the folder; readChanges keeps one read pending, waits on its completion event or
 * the manual-reset stop event, passes arriving names to onFile, and returns an error text once the
 * folder can no longer be watched. run then reports it and retries after retry. The destructor
 * sets stopping_, signals the stop event and joins the thread; if that event could not be created,
 * waits fall back to Sleep and only the completion event is awaited.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

// Name changes catch creations and renames, write and size changes catch files being filled, so
// one file may be reported several times while it is written.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class DirectoryChangesWatch final : public FolderWatch {
 public:
  DirectoryChangesWatch(std::string folder, FolderWatchCallbacks callbacks, std::chrono::milliseconds retry)
      : folder_(std::move(folder)), callbacks_(std::move(callbacks)), retry_(retry) {
    stopEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { run(); });
  }

  ~DirectoryChangesWatch() override {
    stopping_ = true;
    if (stopEvent_) ::SetEvent(stopEvent_);
    thread_.join();
    if (stopEvent_) ::CloseHandle(stopEvent_);
  }

 private:
  void report(bool watching, const std::string& error) {
    if (callbacks_.onState) callbacks_.onState(watching, error);
  }

  bool waitForStop(std::chrono::milliseconds wait) {
    if (stopEvent_) {
      ::WaitForSingleObject(stopEvent_, static_cast<DWORD>(wait.count()));
    } else {
      ::Sleep(static_cast<DWORD>(wait.count()));
    }
    return stopping_.load();
  }

  void run() {
    while (!stopping_) {
      // FILE_FLAG_OVERLAPPED is required for the asynchronous read, and full sharing keeps this
      // handle from blocking others that rename or delete the folder.
      HANDLE dir = ::CreateFileW(win::widen(folder_).c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
      if (dir == INVALID_HANDLE_VALUE) {
        report(false, "watch " + folder_ + ": " + win::errorText(::GetLastError()));
        if (waitForStop(retry_)) return;
        continue;
      }
      const std::string error = readChanges(dir);
      ::CloseHandle(dir);
      // Checked before reporting so a stop does not come out as a failure report.
      if (stopping_) return;
      report(false, "watch " + folder_ + ": " + error);
      if (waitForStop(retry_)) return;
    }
  }

  // Reads changes until the folder cannot be watched any more (its error returned) or a stop
  // is asked for.
  std::string readChanges(HANDLE dir) {
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready) return win::errorText(::GetLastError());
    std::vector<DWORD> buffer(16 * 1024);  // DWORD-aligned, as the call requires
    // onState(true) is sent once per opened handle, after the first read is queued, not on every
    // pass.
    bool reported = false;
    std::string error;
    while (!stopping_) {
      OVERLAPPED ov{};
      ov.hEvent = ready;
      ::ResetEvent(ready);
      // FALSE asks for the folder's own entries only, without sub-folders.
      if (!::ReadDirectoryChangesW(dir, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), FALSE,
                                   kFilter, nullptr, &ov, nullptr)) {
        error = win::errorText(::GetLastError());
        break;
      }
      if (!reported) {
        report(true, "");
        reported = true;
      }
      HANDLE waits[2] = {ready, stopEvent_};
      const DWORD woke = ::WaitForMultipleObjects(stopEvent_ ? 2 : 1, waits, FALSE, INFINITE);
      // Any wake other than the completion, normally the stop event, cancels the pending read and
      // waits for it to end, since the system would otherwise still write into buffer and ov after
      // this function has left.
      if (woke != WAIT_OBJECT_0) {
        ::CancelIoEx(dir, &ov);
        DWORD ignored = 0;
        (void)::GetOverlappedResult(dir, &ov, &ignored, TRUE);
        break;
      }
      DWORD bytes = 0;
      // FALSE because the event is already signalled and the result is ready.
      if (!::GetOverlappedResult(dir, &ov, &bytes, FALSE)) {
        error = win::errorText(::GetLastError());
        break;
      }
      if (bytes == 0) {  // more changes than the buffer held
        if (callbacks_.onOverflow) callbacks_.onOverflow();
        continue;
      }
      const auto* base = reinterpret_cast<const unsigned char*>(buffer.data());
      for (DWORD off = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + off);
        // Removals and the old names of renames are ignored; modifications count, so the same name
        // may be reported more than once.
        const bool arrived = info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_MODIFIED ||
                             info->Action == FILE_ACTION_RENAMED_NEW_NAME;
        if (arrived && callbacks_.onFile) {
          const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(WCHAR));
          // Only entries of the folder itself: the call was made without sub-folders, but
          // some systems still send relative paths.
          if (!name.empty() && name.find(L'\\') == std::wstring_view::npos) callbacks_.onFile(win::narrow(name));
        }
        if (info->NextEntryOffset == 0) break;
        off += info->NextEntryOffset;
      }
    }
    ::CloseHandle(ready);
    // A stop ends the loop with no error text, and run returns before using this one.
    return error.empty() ? "the folder can no longer be watched" : error;
  }

  const std::string folder_;
  const FolderWatchCallbacks callbacks_;
  const std::chrono::milliseconds retry_;
  HANDLE stopEvent_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(const std::string& folder, FolderWatchCallbacks callbacks,
                                                std::chrono::milliseconds retry) {
  return std::make_unique<DirectoryChangesWatch>(folder, std::move(callbacks), retry);
}

ReadProbe probeReadable(const std::string& path) {
  // Shared for reading only: a writer that still holds the file open makes this a sharing
  // violation, the sign that the download is not finished.
  HANDLE f = ::CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Any failure other than a sharing or lock violation, such as a missing file, is reported as
  // gone.
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? ReadProbe::kBusy : ReadProbe::kGone;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself and refused here by its attribute,
  // as are folders and non-disk handles.
  const bool regular = ::GetFileInformationByHandle(f, &info) &&
                       !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       ::GetFileType(f) == FILE_TYPE_DISK;
  ::CloseHandle(f);
  return regular ? ReadProbe::kReady : ReadProbe::kGone;
}

}  // namespace host::platform
