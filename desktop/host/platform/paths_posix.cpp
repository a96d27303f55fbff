/*
 * Implements the path and file helpers on POSIX with direct system calls. Environment variables
 * and the password database supply the well-known folders, and path text is handled lexically with
 * '/' as the only separator. Failing calls become an Error through posix::systemError, whose
 * message names the operation and the path. readFile is readFileUpTo with the cap lifted, and
 * writeFile and writeFileAtomic share the writeAll loop. listDirectory and statPath both build
 * entries through entryFromStat, so both follow symlinks.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_io.h"

namespace host::platform {

// Builds messages such as "read /x: no such file or directory" by lower-casing the first letter of
// strerror's text. ENOENT and ENOTDIR map to kNotFound; every other errno maps to kUnavailable.
Error posix::systemError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  const ErrorCode code = (err == ENOENT || err == ENOTDIR) ? ErrorCode::kNotFound : ErrorCode::kUnavailable;
  return makeError(code, std::string(op) + " " + path + ": " + reason);
}

// Loops because write may accept fewer bytes than asked; 100 bytes taken as 60 and then 40 finish
// after two calls. EINTR retries; any other error returns false and leaves errno for the caller to
// read.
bool posix::writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// An unset variable and a set but empty one both give an empty string, so callers treat them
// alike.
std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Uses stat, not lstat, so a symlink reports its target's type, size and time, and a dangling link
// gives nullopt. The time is seconds times 1e9 plus nanoseconds: 2 s and 5 ns give 2000000005.
std::optional<DirEntry> entryFromStat(const std::string& name, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  DirEntry e;
  e.name = name;
  e.path = path;
  e.isRegularFile = S_ISREG(st.st_mode);
  e.isDirectory = S_ISDIR(st.st_mode);
  e.size = static_cast<std::int64_t>(st.st_size);
  e.modifiedUnixNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return e;
}

}  // namespace

std::string userConfigDir() {
  std::string xdg = envOrEmpty("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored like an unset one.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  // With no usable XDG_CONFIG_HOME and HOME=/home/u this gives /home/u/.config. Without a home
  // folder the result is empty rather than a relative ".config".
  std::string home = homeDir();
  if (home.empty()) return {};
  return joinPath(home, ".config");
}

// A set HOME wins over the password database; getpwuid is only the fallback.
std::string homeDir() {
  std::string home = envOrEmpty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string tempDir() {
  std::string t = envOrEmpty("TMPDIR");
  // Any non-empty TMPDIR is returned unchanged; otherwise /tmp, which keeps the never-empty
  // promise.
  return t.empty() ? std::string("/tmp") : t;
}

// Exactly one '/' joins the parts: a's trailing slash is kept or added, and b's leading slashes
// are dropped. ("/a/", "//b") gives "/a/b", and an empty b leaves "/a/". An empty a returns b
// unchanged, so b may stay absolute.
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out.append(b);
  return out;
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Splits on '/' and drops empty and "." parts. ".." pops the previous part unless that part is
// itself ".."; at the top a rooted path discards it and a relative path keeps it. Trace
// "a/../../b": push a, pop it, keep "..", push b, giving "../b". An empty result becomes ".".
std::string normalizePath(std::string_view path) {
  const bool rooted = isAbsolutePath(path);
  std::vector<std::string_view> parts;
  // The <= bound gives the text after the last '/' its own pass; i = j + 1 then steps past the end
  // and stops the loop.
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

// A plain prefix test would put /database inside /data, so the byte after the prefix must be '/'
// or the end. The root is handled first because its normalized form already ends in '/'; every
// absolute path lies within it.
bool pathIsWithin(std::string_view path, std::string_view folder) {
  const std::string p = normalizePath(path);
  const std::string f = normalizePath(folder);
  if (f == "/") return isAbsolutePath(p);
  return p.size() >= f.size() && p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

// Tries every prefix that ends before a '/' and then the whole path, so a/b/c tries a, a/b and
// a/b/c; a leading '/' gives an empty prefix that is skipped. EEXIST is accepted when another
// creator wins the race. The closing isDirectory check catches a prefix that exists as a file.
// mkdir applies the process umask to the mode.
bool makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    cur = path.substr(0, slash);
    if (!cur.empty() && !isDirectory(cur)) {
      if (::mkdir(cur.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    }
    i = slash + 1;
  }
  return isDirectory(path);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> readFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor. open succeeds on a folder,
  // so the fstat check that follows is what rejects it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return posix::systemError("read", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // When fstat itself fails, st is still zeroed, so S_ISDIR is false and the errno from fstat is
    // reported.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return posix::systemError("read", path, err);
  }
  std::string out;
  // The reservation is only a hint capped at maxBytes + 1; a file that grows or shrinks meanwhile
  // is still read to its real end.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(std::min<std::uint64_t>(st.st_size, maxBytes + 1)));
  char buf[1 << 16];
  // Never asks for more than maxBytes + 1 bytes in total. With maxBytes 10, a 100-byte file
  // returns 11 bytes, which tells the caller it is over the cap.
  while (out.size() <= maxBytes) {
    size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, maxBytes + 1 - out.size()));
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return posix::systemError("read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// UINT64_MAX - 1 keeps maxBytes + 1 from wrapping to zero, which would make every read request 0
// bytes and return empty.
Result<std::string> readFile(const std::string& path) { return readFileUpTo(path, UINT64_MAX - 1); }

Status writeFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return posix::systemError("write", path, errno);
  // EIO is used when writeAll failed but errno reads zero. A close error is kept only when the
  // write succeeded, so the first failure is the one reported.
  int err = posix::writeAll(fd, data) ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return posix::systemError("write", path, err);
  return Ok{};
}

Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  // The pid and a process-wide atomic counter keep temporary names distinct across processes and
  // across threads of this one. O_EXCL refuses a leftover file of the same name rather than
  // writing into it.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return posix::systemError("write", path, errno);
  // fsync runs before rename so the new bytes are on disk before their name replaces the old file;
  // a crash between the two cannot leave an empty target.
  int err = posix::writeAll(fd, data) && ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && err == 0) err = errno;
  // rename inside one folder replaces the target in a single step. It runs only after writing,
  // syncing and closing have all succeeded.
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    (void)::unlink(tmp.c_str());  // the old file is untouched; only the temporary goes
    return posix::systemError("write", path, err);
  }
  return Ok{};
}

// rename silently replaces an existing target, unlike the Windows renamePath.
bool renamePath(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool renameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes renameat2 fail with EEXIST when the target exists. Only EINVAL or
  // ENOSYS, which mean the flag or the call is unsupported, lead to the link fallback.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link never replaces a name either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  (void)::unlink(from.c_str());  // the file already holds its new name
  return true;
}

std::optional<std::vector<DirEntry>> listDirectory(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    // "." and ".." name the folder itself and its parent, not its contents.
    if (name == "." || name == "..") continue;
    std::string full = joinPath(path, name);
    if (auto e = entryFromStat(name, full)) {
      out.push_back(std::move(*e));
    } else {
      DirEntry broken;  // a dangling link still shows up, as neither file nor folder
      broken.name = name;
      broken.path = full;
      out.push_back(std::move(broken));
    }
  }
  ::closedir(d);
  return out;
}

// Device and inode together identify a file; an inode number alone can repeat across file systems.
bool sameFileObject(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<DirEntry> statPath(const std::string& path) {
  std::string name = path;
  // The name is the text after the last '/', so a path ending in '/' gets an empty name.
  if (auto slash = path.find_last_of('/'); slash != std::string::npos) name = path.substr(slash + 1);
  return entryFromStat(name, path);
}

}  // namespace host::platform
