#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace host::platform {
namespace {

Error systemError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  const ErrorCode code = (err == ENOENT || err == ENOTDIR) ? ErrorCode::kNotFound : ErrorCode::kUnavailable;
  return makeError(code, std::string(op) + " " + path + ": " + reason);
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

FolderEntry entryFrom(std::string name, const struct stat& st) {
  FolderEntry e;
  e.name = std::move(name);
  e.kind = kindOf(st.st_mode);
  e.device = static_cast<std::uint64_t>(st.st_dev);
  e.fileId = static_cast<std::uint64_t>(st.st_ino);
  e.size = static_cast<std::int64_t>(st.st_size);
  e.modifiedUnixNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return e;
}

}  // namespace

Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. The
  // type is then checked on the open descriptor, so a swap after a listing changes nothing.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) return systemError("open", path, errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return makeError(ErrorCode::kInvalidInput, "not a regular file: " + path);

  const std::uint64_t limit = maxBytes + 1;
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, limit)));
  char buf[1 << 16];
  while (out.size() < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
    const ssize_t n = ::read(f.fd, buf, want);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return systemError("read", path, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<std::vector<std::string>> listFolderNames(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return systemError("open", path, errno);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return systemError("readdir", path, err);
  return names;
}

Result<std::vector<FolderEntry>> listFolderEntries(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return systemError("open", path, errno);
  const int dfd = ::dirfd(d);
  std::vector<FolderEntry> entries;
  errno = 0;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    struct stat st {};
    // Relative to the open folder, so a folder renamed or swapped for a link mid-walk cannot
    // redirect the look-up elsewhere.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entries.push_back(entryFrom(std::move(name), st));
    } else {
      FolderEntry gone;
      gone.name = std::move(name);
      entries.push_back(std::move(gone));
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return systemError("readdir", path, err);
  return entries;
}

Result<FolderEntry> statFollowing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return systemError("stat", path, errno);
  const auto slash = path.find_last_of('/');
  return entryFrom(slash == std::string::npos ? path : path.substr(slash + 1), st);
}

}  // namespace host::platform
