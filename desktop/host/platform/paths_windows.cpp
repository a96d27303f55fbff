/*
 * Implements the same path and file helpers on Windows. UTF-8 paths are widened for the
 * wide-character system calls and narrowed back, both '\' and '/' count as separators, and built
 * paths use '\'. Well-known folders come from the shell's known-folder lookup, with USERPROFILE as
 * the fallback for the home folder. Folders and files created here get win::ownerOnlySecurity()
 * instead of a POSIX mode, which is why the mode arguments go unused. Handle closes file handles
 * on every return path, and pathInfo opens paths for attributes only so statPath and
 * sameFileObject follow links.
 */
#include "platform/paths.h"

#include <shlobj.h>
// shlobj.h first: it brings the windows.h definitions that knownfolders.h needs.
#include <knownfolders.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

using win::narrow;
using win::widen;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The buffer is freed whether or not the lookup succeeded, and a failed lookup yields an empty
// string.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = narrow(path);
  ::CoTaskMemFree(path);
  return out;
}

std::string envOrEmpty(const wchar_t* name) {
  // The first call returns the size needed, counting the terminating zero. The second fills the
  // buffer and returns the length without it, so the resize trims the zero. If the variable grew
  // between the calls, got is at least n and the result is empty rather than cut short. A missing
  // variable gives 0 and an empty string.
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, buf.data(), n);
  buf.resize(got < n ? got : 0);
  return narrow(buf);
}

std::int64_t unixNanos(const FILETIME& ft) {
  // FILETIME counts 100 ns ticks from 1601-01-01; Unix time starts 11644473600 s later.
  const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME of exactly 116444736000000000 ticks is the Unix epoch and gives 0; each further
  // tick adds 100 ns.
  return (ticks - 116444736000000000LL) * 100;
}

// Closes the handle when the scope ends, so early returns need no CloseHandle of their own.
// INVALID_HANDLE_VALUE, which CreateFileW returns on failure, is skipped.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

}  // namespace

// No environment variable is consulted here, unlike the POSIX side; a folder that cannot be
// resolved gives an empty string.
std::string userConfigDir() { return knownFolder(FOLDERID_RoamingAppData); }

std::string homeDir() {
  // The profile known folder is asked first; USERPROFILE is read only when that lookup fails.
  std::string home = knownFolder(FOLDERID_Profile);
  if (home.empty()) home = envOrEmpty(L"USERPROFILE");
  return home;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  // GetTempPathW returns the length without the terminating zero on success, or the required size
  // when the buffer is short. Accepting only 1 to MAX_PATH+1 rejects the second case. A result
  // such as "C:\Temp\" loses its trailing separator and becomes "C:\Temp".
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  std::string out = (n > 0 && n <= MAX_PATH + 1) ? narrow(std::wstring_view(buf, n)) : std::string();
  while (out.size() > 3 && isSeparator(out.back())) out.pop_back();  // keep "C:\" whole
  return out.empty() ? std::string("C:\\Windows\\Temp") : out;
}

// Either separator counts on both sides: ("C:\a", "/b") gives "C:\a\b", while ("C:\a/", "b") keeps
// the '/' and gives "C:\a/b".
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (!isSeparator(out.back())) out.push_back('\\');
  while (!b.empty() && isSeparator(b.front())) b.remove_prefix(1);
  out.append(b);
  return out;
}

// Only a drive letter followed by a separator, or two leading separators, count as absolute. The
// drive-relative "C:x" and the rooted "\x" do not.
bool isAbsolutePath(std::string_view path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && isSeparator(path[2]) &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

// Recognizes three root forms. "C:" is taken with or without a following separator, two leading
// separators become "\\", and a single leading separator becomes "\". Only an empty root keeps a
// leading "..". "C:/a/./b/../c" gives "C:\a\c", and "C:\..\x" gives "C:\x".
std::string normalizePath(std::string_view path) {
  // The root ("C:\" or "\\server\share\") stays as written; ".." never climbs above it.
  std::string root;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    root = std::string(path.substr(0, 2));
    rest.remove_prefix(2);
    if (!rest.empty() && isSeparator(rest.front())) root.push_back('\\');
  } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    root = "\\\\";
    rest.remove_prefix(2);
  } else if (!path.empty() && isSeparator(path[0])) {
    root = "\\";
  }
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i <= rest.size();) {
    std::size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    const std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = root;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('\\');
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

// Both sides are normalized first, so '/' and '\' compare alike and "." and ".." are gone before
// matching.
bool pathIsWithin(std::string_view path, std::string_view folder) {
  const std::string p = normalizePath(path);
  const std::string f = normalizePath(folder);
  if (p.size() < f.size()) return false;
  // Windows file names compare without regard to letter case; the system's own comparison
  // covers letters beyond ASCII too.
  const std::wstring wp = widen(p.substr(0, f.size()));
  const std::wstring wf = widen(f);
  if (::CompareStringOrdinal(wp.c_str(), static_cast<int>(wp.size()), wf.c_str(), static_cast<int>(wf.size()), TRUE) !=
      CSTR_EQUAL) {
    return false;
  }
  // After a match, p must end there, or f must end in a separator (a root such as "C:\"), or p's
  // next byte must be '\'. This keeps "C:\database" out of "C:\data".
  return p.size() == f.size() || f.back() == '\\' || p[f.size()] == '\\';
}

bool makeDirs(const std::string& path, unsigned /*mode*/) {
  if (path.empty()) return false;
  // Every prefix in turn; a drive ("C:"), a share or a folder that exists simply refuses.
  // Only the folders made here get the owner-only descriptor.
  for (size_t i = 0; i <= path.size(); ++i) {
    // Stops at each separator and at the end of the string, and takes the text before that point
    // as the prefix; "C:\a\b" tries "C:\a" and then "C:\a\b".
    if (i < path.size() && !isSeparator(path[i])) continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || prefix.back() == ':' || isSeparator(prefix.back())) continue;
    // The result of CreateDirectoryW is not checked here; the final isDirectory call alone decides
    // success.
    if (!isDirectory(prefix)) (void)::CreateDirectoryW(widen(prefix).c_str(), win::ownerOnlySecurity());
  }
  return isDirectory(path);
}

bool pathExists(const std::string& path) {
  // Any readable attributes count as existing, folders included; an empty path is false without a
  // system call.
  return !path.empty() && ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attrs = ::GetFileAttributesW(widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Result<std::string> readFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  // Sharing read, write and delete lets other programs open, change or delete the file while it is
  // being read.
  Handle f{::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  // A folder cannot be opened this way either.
  if (f.h == INVALID_HANDLE_VALUE) return win::systemError("read", path, ::GetLastError());
  std::string out;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(f.h, &size) && size.QuadPart > 0) {
    out.reserve(static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart), maxBytes + 1)));
  }
  char buf[1 << 16];
  // Same cap as the POSIX loop: at most maxBytes + 1 bytes are read, so an oversized file comes
  // back one byte past the cap.
  while (out.size() <= maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buf, maxBytes + 1 - out.size()));
    DWORD got = 0;
    if (!::ReadFile(f.h, buf, want, &got, nullptr)) return win::systemError("read", path, ::GetLastError());
    // A synchronous ReadFile that succeeds with zero bytes means end of file.
    if (got == 0) break;
    out.append(buf, got);
  }
  return out;
}

Result<std::string> readFile(const std::string& path) { return readFileUpTo(path, UINT64_MAX - 1); }

Status writeFile(const std::string& path, std::string_view data, unsigned /*mode*/) {
  // A new file gets the owner-only descriptor; an existing one keeps its own.
  Handle f{::CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, win::ownerOnlySecurity(), CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return win::systemError("write", path, ::GetLastError());
  if (!win::writeAll(f.h, data)) return win::systemError("write", path, ::GetLastError());
  return Ok{};
}

Status writeFileAtomic(const std::string& path, std::string_view data, unsigned /*mode*/) {
  static std::atomic<unsigned> counter{0};
  // The process id and a process-wide counter name the temporary; CREATE_NEW refuses a leftover
  // file of the same name.
  const std::string tmp =
      path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1));
  const std::wstring wtmp = widen(tmp);
  DWORD err = 0;
  {
    Handle f{::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, win::ownerOnlySecurity(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) return win::systemError("write", path, ::GetLastError());
    if (!win::writeAll(f.h, data) || !::FlushFileBuffers(f.h)) {
      err = ::GetLastError();
      if (err == 0) err = ERROR_WRITE_FAULT;  // never renamed over the target half-written
    }
  }
  // The renamed file keeps the temporary's descriptor, so the target ends up owner-only too.
  if (err == 0 &&
      !::MoveFileExW(wtmp.c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = ::GetLastError();
  }
  if (err != 0) {
    (void)::DeleteFileW(wtmp.c_str());  // the old file is untouched; only the temporary goes
    return win::systemError("write", path, err);
  }
  return Ok{};
}

// Without MOVEFILE_REPLACE_EXISTING, the move fails when the target exists.
bool renamePath(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::string& path) { return ::DeleteFileW(widen(path).c_str()) != 0; }

// The same call as renamePath: an existing target already makes MoveFileExW fail, which provides
// the no-replace rule.
bool renameNoReplace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::optional<std::vector<DirEntry>> listDirectory(const std::string& path) {
  WIN32_FIND_DATAW fd;
  // The "*" pattern matches every entry. FindExInfoBasic skips short 8.3 names, and
  // FIND_FIRST_EX_LARGE_FETCH asks for larger batches.
  HANDLE find = ::FindFirstFileExW(widen(joinPath(path, "*")).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and ".."; no match at all means no such folder.
    return std::nullopt;
  }
  std::vector<DirEntry> out;
  do {
    const std::string name = narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    const std::string full = joinPath(path, name);
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link: describe what it points at, like stat; a dangling one is neither file nor folder.
      if (auto e = statPath(full)) {
        e->name = name;
        out.push_back(std::move(*e));
      } else {
        // Only name and path are set; both kind flags stay false and size and time stay zero.
        out.push_back(DirEntry{name, full});
      }
      continue;
    }
    DirEntry e;
    e.name = name;
    e.path = full;
    e.isDirectory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A device entry is neither a folder nor a regular file.
    e.isRegularFile = !e.isDirectory && (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    e.size = e.isDirectory
                 ? 0
                 : static_cast<std::int64_t>((static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
    e.modifiedUnixNanos = unixNanos(fd.ftLastWriteTime);
    out.push_back(std::move(e));
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  return out;
}

namespace {

// Pairs the handle information with GetFileType, which tells disk files apart from pipes and
// character devices.
struct PathInfo {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD fileType = FILE_TYPE_UNKNOWN;
};

// The metadata of what the path names, links followed. Opening for attributes only needs no
// access rights to the content.
std::optional<PathInfo> pathInfo(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder too. Without
  // FILE_FLAG_OPEN_REPARSE_POINT the open resolves links to their targets.
  Handle f{::CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return std::nullopt;
  PathInfo out;
  if (!::GetFileInformationByHandle(f.h, &out.info)) return std::nullopt;
  out.fileType = ::GetFileType(f.h);
  return out;
}

// The volume and file index of what the path names, links followed.
std::optional<std::pair<DWORD, std::uint64_t>> fileIdentity(const std::string& path) {
  const auto p = pathInfo(path);
  if (!p) return std::nullopt;
  return std::make_pair(p->info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(p->info.nFileIndexHigh) << 32) | p->info.nFileIndexLow);
}

}  // namespace

bool sameFileObject(const std::string& a, const std::string& b) {
  const auto ia = fileIdentity(a);
  const auto ib = fileIdentity(b);
  // Both paths must resolve, so two missing paths are never the same object.
  return ia && ib && *ia == *ib;
}

std::optional<DirEntry> statPath(const std::string& path) {
  const auto p = pathInfo(path);
  if (!p) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& info = p->info;
  DirEntry e;
  e.name = std::string(textAfterLastSeparator(path));
  e.path = path;
  e.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only a disk file counts as regular; a pipe or a console device is neither file nor folder.
  e.isRegularFile = !e.isDirectory && p->fileType == FILE_TYPE_DISK;
  e.size = e.isDirectory
               ? 0
               : static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  e.modifiedUnixNanos = unixNanos(info.ftLastWriteTime);
  return e;
}

}  // namespace host::platform
