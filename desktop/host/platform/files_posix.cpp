/*
 * Implements file reading, folder listing, path checks and guarded file removal and creation with
 * POSIX calls. The three read functions share openAndRead: it opens without blocking, checks the
 * type on the open descriptor, then reads through readCapped. removeFileIfSame and placeNewFile
 * open the folder once, act relative to that descriptor with the *at calls, and compare a
 * FileIdentity (device and inode) taken earlier, so a swapped file or folder is refused. System
 * failures become errors through posix::systemError, naming the operation and the path.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

#include "platform/crypto.h"
#include "platform/posix_io.h"

namespace host::platform {
namespace {

using posix::systemError;

Error notRegular(const std::string& path) { return makeError(ErrorCode::kInvalidInput, "not a regular file: " + path); }

// Closes only descriptors that are >= 0, so a failed open (-1) is harmless. Copying is deleted so
// a descriptor is never closed twice.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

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
  // Nanoseconds are built from the seconds and nanoseconds parts: tv_sec 2 and tv_nsec 5 give
  // 2000000005.
  e.modifiedUnixNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return e;
}

// Reads an open regular file through the cap into `out`; the type was checked on this very
// descriptor.
Status readCapped(int fd, const std::string& path, const struct stat& st, std::uint64_t maxBytes, std::string& out) {
  // One byte past the cap is read so callers can tell an oversized file apart: with maxBytes 10, a
  // 50-byte file yields 11 bytes.
  const std::uint64_t limit = maxBytes + 1;
  out.clear();
  // Space is reserved from the reported size, capped at limit. A size of 0 reserves nothing, and
  // the string grows as data arrives.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, limit)));
  char buf[1 << 16];
  while (out.size() < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      // An interrupted read, or a would-block on this non-blocking descriptor, is simply tried
      // again.
      if (errno == EINTR || errno == EAGAIN) continue;
      return systemError("read", path, errno);
    }
    // End of file before the limit ends the read with whatever was read so far.
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return Ok{};
}

// Reads a regular file into `into` and gives its identity.
Result<FileIdentity> openAndRead(const std::string& path, std::uint64_t maxBytes, int extraFlags, std::string& into) {
  into.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. The
  // type is then checked on the open descriptor, so a swap after a listing changes nothing.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags)};
  if (f.fd < 0) {
    // With O_NOFOLLOW, ELOOP means the last element is a symbolic link, which is reported as not a
    // regular file.
    if (errno == ELOOP && (extraFlags & O_NOFOLLOW)) return notRegular(path);
    return systemError("open", path, errno);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return systemError("stat", path, errno);
  // Folders, FIFOs and devices are refused here, after an open that did not block, and before any
  // read is made.
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  if (auto read = readCapped(f.fd, path, st, maxBytes, into); !read) return read.error();
  return identityOf(st);
}

// "/a/b/c" -> {"/a/b", "c"}; "/c" -> {"/", "c"}. Trailing slashes are dropped first.
std::pair<std::string, std::string> splitLast(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  // A path with no slash is taken as relative to ".": "c" gives {".", "c"}. Trailing slashes are
  // dropped first, so "/a/b/" gives {"/a", "b"}.
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Keeps the root from producing "//name".
std::string joinFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<std::string> realPath(const std::string& path) {
  // realpath with a null buffer allocates the result with malloc, hence the free. It fails, giving
  // nullopt, when any element is missing or cannot be reached.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  ::free(resolved);
  return out;
}

// Accepts only a single path element, so openat and linkat under that name stay inside the opened
// folder.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  std::string content;
  if (auto read = openAndRead(path, maxBytes, 0, content); !read) return read.error();
  return content;
}

Status readRegularFileInto(const std::string& path, std::uint64_t maxBytes, std::string& into) {
  if (auto read = openAndRead(path, maxBytes, 0, into); !read) return read.error();
  return Ok{};
}

Result<FileRead> readRegularFileNoFollow(const std::string& path, std::uint64_t maxBytes) {
  FileRead out;
  auto read = openAndRead(path, maxBytes, O_NOFOLLOW, out.content);
  if (!read) return read.error();
  out.identity = read.value();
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

Result<ResolvedPath> resolveUserPath(std::string_view text) {
  if (text.empty()) return makeError(ErrorCode::kInvalidInput, "path is empty");
  if (text.find('\0') != std::string_view::npos) {
    return makeError(ErrorCode::kInvalidInput, "path contains a NUL byte");
  }
  const std::string path(text);
  if (path.front() != '/') return makeError(ErrorCode::kInvalidInput, "path must be absolute: " + path);
  // Scans element by element, up to and including the last one: "/a/.." splits into "", "a" and
  // ".." and is refused, while "/a/..b" passes.
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (path.compare(i, j - i, "..") == 0 && j - i == 2) {
      return makeError(ErrorCode::kInvalidInput, "path must not contain '..': " + path);
    }
    i = j + 1;
  }

  ResolvedPath out;
  if (auto real = realPath(path)) {
    out.exists = true;
    out.path = *real;
    std::tie(out.folder, out.name) = splitLast(*real);
    return out;
  }
  // For a missing path, the folder is resolved when it exists and kept as written otherwise. If /x
  // is a link to /y, "/x/new.txt" becomes "/y/new.txt".
  auto [folder, name] = splitLast(path);
  out.folder = realPath(folder).value_or(folder);
  out.name = name;
  out.path = joinFolder(out.folder, out.name);
  return out;
}

bool isPathInside(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  return folder == "/" || path[folder.size()] == '/';
}

Result<FileIdentity> folderIdentity(const std::string& path) {
  // O_DIRECTORY makes the open fail when the path names something other than a folder.
  Fd d{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0) return systemError("open", path, errno);
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return systemError("stat", path, errno);
  return identityOf(st);
}

Status removeFileIfSame(const std::string& path, const FileIdentity& identity) {
  // The name is checked and unlinked relative to one open folder descriptor, and a link is never
  // followed. A link, or a different file put in its place, counts as changed.
  const auto [folder, name] = splitLast(path);
  Fd d{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0) return systemError("open", folder, errno);
  struct stat st {};
  if (::fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(st.st_mode) || identityOf(st) != identity) {
    return makeError(ErrorCode::kInvalidInput, "file changed since it was read: " + path);
  }
  if (::unlinkat(d.fd, name.c_str(), 0) != 0) return systemError("remove", path, errno);
  return Ok{};
}

Result<PlaceOutcome> placeNewFile(const std::string& folder, const FileIdentity& expectedFolder,
                                  const std::string& name, std::string_view data, const std::string& stagingFolder) {
  if (!isPlainName(name)) return makeError(ErrorCode::kInvalidInput, "invalid file name: " + name);
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return systemError("open", folder, errno);
  struct stat st {};
  if (::fstat(dir.fd, &st) != 0) return systemError("stat", folder, errno);
  // The folder opened now must be the same object whose identity was recorded earlier.
  if (identityOf(st) != expectedFolder) {
    return makeError(ErrorCode::kInvalidInput, "folder changed since the file was taken: " + folder);
  }
  const std::string target = joinFolder(folder, name);
  // Any existing entry counts as taken, even a dangling link. Only ENOENT means the name is free.
  if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return PlaceOutcome::kNameTaken;
  if (errno != ENOENT) return systemError("stat", target, errno);

  Fd staging{::open(stagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (staging.fd < 0) return systemError("open", stagingFolder, errno);
  // The temporary name is 16 random hex digits; O_EXCL makes creation fail rather than reuse an
  // existing file.
  const std::string tmp = ".restore-" + toHex(randomBytes(8)) + ".tmp";
  {
    Fd t{::openat(staging.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (t.fd < 0) return systemError("create", joinFolder(stagingFolder, tmp), errno);
    // Flushing before the link means the new name never points at data that has not reached the
    // disk.
    const bool ok = posix::writeAll(t.fd, data) && ::fsync(t.fd) == 0;
    if (!ok) {
      const int err = errno;
      (void)::unlinkat(staging.fd, tmp.c_str(), 0);
      return systemError("write", joinFolder(stagingFolder, tmp), err);
    }
  }
  // A hard link never replaces an existing name, so a file created meanwhile is kept.
  if (::linkat(staging.fd, tmp.c_str(), dir.fd, name.c_str(), 0) == 0) {
    (void)::unlinkat(staging.fd, tmp.c_str(), 0);  // the data lives on under its new name
    (void)::fsync(dir.fd);
    return PlaceOutcome::kPlaced;
  }
  // The temporary file is removed whether or not the link worked.
  const int linkErr = errno;
  (void)::unlinkat(staging.fd, tmp.c_str(), 0);
  if (linkErr == EEXIST) return PlaceOutcome::kNameTaken;
  // A cross-device link (EXDEV), or a file system that refuses hard links (EPERM, EMLINK,
  // ENOTSUP), falls through to a direct copy. Any other error is returned.
  if (linkErr != EXDEV && linkErr != EPERM && linkErr != EMLINK && linkErr != ENOTSUP) {
    return systemError("link", target, linkErr);
  }

  // Another volume (or one without hard links): write the new file in place, created
  // exclusively so nothing that appeared meanwhile is overwritten.
  Fd out{::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) {
    if (errno == EEXIST) return PlaceOutcome::kNameTaken;
    return systemError("create", target, errno);
  }
  if (!posix::writeAll(out.fd, data) || ::fsync(out.fd) != 0) {
    const int err = errno;
    (void)::unlinkat(dir.fd, name.c_str(), 0);  // a cut copy must not pass for the file
    return systemError("write", target, err);
  }
  return PlaceOutcome::kPlaced;
}

std::unique_ptr<FileLock> FileLock::tryAcquire(const std::string& path) {
  // O_NOFOLLOW refuses a link at the lock path, and mode 0600 applies only when the file is
  // created here.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // flock belongs to this open file description: a second open, even in this process, is
  // refused, and the lock goes away with the process however it ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

// Closing the only descriptor for this open file releases its flock.
FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

void keepFromChildren(std::uintptr_t nativeHandle) {
  const int fd = static_cast<int>(nativeHandle);
  const int flags = ::fcntl(fd, F_GETFD);
  // If the flags cannot be read (for example on a closed descriptor), nothing changes and no error
  // is reported.
  if (flags >= 0) (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

Result<std::vector<FolderEntry>> listFolderEntries(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return systemError("open", path, errno);
  // The listing's own descriptor anchors each fstatat to this folder.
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
      // The entry vanished between readdir and fstatat. It is kept under its name with kind kGone
      // and zeroed metadata.
      FolderEntry gone;
      gone.name = std::move(name);
      entries.push_back(std::move(gone));
    }
    // errno is reset after fstatat, so a nonzero value once the loop ends comes only from readdir
    // and marks a real read error.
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
  // The name is whatever follows the last '/' of the path as given, unresolved, so "/a/b/" gives
  // an empty name.
  return entryFrom(slash == std::string::npos ? path : path.substr(slash + 1), st);
}

Result<FolderEntry> statNoFollow(const std::string& path) {
  struct stat st {};
  // lstat reports a link in the last element as the link itself, so the entry's kind is kLink.
  if (::lstat(path.c_str(), &st) != 0) return systemError("stat", path, errno);
  const auto slash = path.find_last_of('/');
  return entryFrom(slash == std::string::npos ? path : path.substr(slash + 1), st);
}

}  // namespace host::platform
