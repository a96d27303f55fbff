/*
 * Runs a FolderWatch on Linux as an inotify loop on its own thread. Each pass opens a fresh
 * inotify instance, adds a watch on the folder, reports the state, then reads events until the
 * folder goes away, after which it waits retry and starts over. The destructor sets stopping_ and
 * writes a byte to a pipe that every wait also polls, so a sleeping or reading thread wakes at
 * once, then joins it. probeReadable opens without following links and reports kGone for anything
 * that is not a regular file.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/folder_watch.h"

namespace host::platform {
namespace {

constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
// The folder itself going away (deleted, moved, its file system unmounted) ends the watch.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(std::string folder, FolderWatchCallbacks callbacks, std::chrono::milliseconds retry)
      : folder_(std::move(folder)), callbacks_(std::move(callbacks)), retry_(retry) {
    // Without the pipe both ends stay -1: waits then poll no descriptors and only sleep, and event
    // reads wake every 200 ms to see stopping_.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }

  ~InotifyWatch() override {
    stopping_ = true;
    if (stopPipe_[1] >= 0) {
      const char byte = 0;
      (void)!::write(stopPipe_[1], &byte, 1);
    }
    thread_.join();
    for (int fd : stopPipe_) {
      if (fd >= 0) ::close(fd);
    }
  }

 private:
  void report(bool watching, const std::string& error) {
    if (callbacks_.onState) callbacks_.onState(watching, error);
  }

  // Waits for the stop signal up to `wait`; true when asked to stop.
  bool waitForStop(std::chrono::milliseconds wait) {
    pollfd p{stopPipe_[0], POLLIN, 0};
    (void)::poll(&p, stopPipe_[0] >= 0 ? 1 : 0, static_cast<int>(wait.count()));
    return stopping_.load();
  }

  void run() {
    while (!stopping_) {
      // A new instance per pass, so no watch of a removed folder carries over.
      const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd < 0) {
        report(false, std::string("inotify: ") + std::strerror(errno));
        if (waitForStop(retry_)) return;
        continue;
      }
      struct stat st {};
      const bool isFolder = ::stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      // IN_ONLYDIR makes the add fail if the path stopped being a folder after the stat.
      const int wd = isFolder ? ::inotify_add_watch(fd, folder_.c_str(), kFileEvents | kFolderGone | IN_ONLYDIR) : -1;
      if (wd < 0) {
        const int err = isFolder ? errno : (errno == 0 ? ENOENT : errno);
        ::close(fd);
        report(false, "watch " + folder_ + ": " + std::strerror(err == 0 ? ENOTDIR : err));
        if (waitForStop(retry_)) return;
        continue;
      }
      report(true, "");
      readEvents(fd);
      ::close(fd);
    }
  }

  // Reads events until the folder goes away or a stop is asked for.
  void readEvents(int fd) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      // An interrupted poll is retried; any other poll or read failure returns, and run sets the
      // watch up again.
      if (::poll(p, stopPipe_[0] >= 0 ? 2 : 1, stopPipe_[0] >= 0 ? -1 : 200) < 0 && errno != EINTR) return;
      if (stopping_) return;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return;
      }
      for (ssize_t off = 0; off < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
        // Each record is the header plus len bytes of padded name; the offset moves first so each
        // branch below may continue or return.
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          if (callbacks_.onOverflow) callbacks_.onOverflow();
          continue;
        }
        if (e->mask & kFolderGone) {
          report(false, "watch " + folder_ + ": the folder was removed or moved");
          (void)waitForStop(retry_);  // then back to setting the watch up, unless stopping
          return;
        }
        // IN_ISDIR skips sub-folders created or moved in, and len 0 marks events about the folder
        // itself, which carry no name.
        if ((e->mask & kFileEvents) && !(e->mask & IN_ISDIR) && e->len > 0 && callbacks_.onFile) {
          callbacks_.onFile(std::string(e->name));
        }
      }
    }
  }

  const std::string folder_;
  const FolderWatchCallbacks callbacks_;
  const std::chrono::milliseconds retry_;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(const std::string& folder, FolderWatchCallbacks callbacks,
                                                std::chrono::milliseconds retry) {
  return std::make_unique<InotifyWatch>(folder, std::move(callbacks), retry);
}

ReadProbe probeReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // O_NOFOLLOW makes a link fail and O_NONBLOCK keeps a FIFO from blocking the open; only EINTR
  // counts as busy, every other failure as gone.
  if (fd < 0) return errno == EINTR ? ReadProbe::kBusy : ReadProbe::kGone;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? ReadProbe::kReady : ReadProbe::kGone;
}

}  // namespace host::platform
