/*
 * Implements the platform file layer on Windows: capped reads of regular files, folder listing and
 * stat calls, path resolution and containment checks, identity-checked deletion and placement of
 * new files, and a one-byte file lock. Most operations open a handle with CreateFileW and decide
 * on what that handle reports, so a type or identity check and the action that follows concern the
 * same object. Handle closes each such handle when it leaves scope. A FileIdentity is the volume
 * serial number joined with the 64-bit file index. removeFileIfSame and placeNewFile compare it
 * with one taken earlier before they act, and errors name the path they concern.
 */
#include "platform/files.h"

#include <algorithm>
#include <optional>

#include "platform/crypto.h"
#include "platform/text.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

using win::systemError;

// Owns one CreateFileW handle and closes it on destruction unless it is INVALID_HANDLE_VALUE, the
// failure value of that call; copying is deleted so no handle is closed twice.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

// Sharing that keeps a handle opened here from blocking other programs' reads, writes, renames and
// deletes; calls that must shut a writer or a rename out pass narrower flags instead.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A tick count of 116444736000000010, ten ticks past the Unix epoch, gives (10) * 100 = 1000 ns.
std::int64_t unixNanos(LARGE_INTEGER t) {
  // 100 ns ticks from 1601-01-01; Unix time starts 11644473600 s later.
  return (t.QuadPart - 116444736000000000LL) * 100;
}

// Symbolic links, junctions and mount points name another place; other reparse points (cloud
// placeholders, deduplicated files) are ordinary files with extra handling.
bool isNameSurrogate(DWORD attributes, DWORD reparseTag) {
  // A name surrogate needs both the reparse-point attribute and a tag with the surrogate bit; for
  // an entry without the attribute the tag value is not consulted.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

// Order matters: a junction also carries the directory attribute, so testing for a name surrogate
// first reports it as kLink rather than kDirectory. Anything that is neither a folder nor a device
// counts as kRegular, including reparse points that are not name surrogates.
EntryKind kindOf(DWORD attributes, DWORD reparseTag) {
  if (isNameSurrogate(attributes, reparseTag)) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kRegular;
}

Error notRegular(const std::string& path) { return makeError(ErrorCode::kInvalidInput, "not a regular file: " + path); }

// Windows accepts both slash forms, so every path test in this file treats them alike.
bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Joins the two 32-bit halves of the file index, so high 0x1 and low 0x2 give 0x100000002, and
// pairs the result with the volume serial number.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Reads at most maxBytes + 1 bytes so the caller can tell an over-long file from one that fits
// exactly. With maxBytes 10 the limit is 11, the first ReadFile asks for min(65536, 11) = 11
// bytes, and an 11-byte result means the file is over the cap. The reported size only sizes the
// reservation; the loop ends at the limit or when ReadFile returns zero bytes at end of file, so
// the length of out is what was actually read.
Status readCapped(HANDLE h, const std::string& path, std::uint64_t size, std::uint64_t maxBytes, std::string& out) {
  const std::uint64_t limit = maxBytes + 1;
  out.clear();
  if (size > 0) out.reserve(static_cast<std::size_t>(std::min(size, limit)));
  // A 64 KiB chunk on the stack; each pass copies only the bytes it got into out.
  char buf[1 << 16];
  while (out.size() < limit) {
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
    DWORD got = 0;
    if (!::ReadFile(h, buf, want, &got, nullptr)) return systemError("read", path, ::GetLastError());
    if (got == 0) break;
    out.append(buf, got);
  }
  return Ok{};
}

// The final path of what an open handle names, in the DOS form (C:\x, \\server\share\x).
std::optional<std::string> finalPath(HANDLE h) {
  // GetFinalPathNameByHandleW returns the length without the terminator when the buffer was big
  // enough, or the size needed including the terminator when it was not. One regrown retry covers
  // a path longer than 512 characters, and a second shortfall gives no path.
  std::wstring buf(512, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      std::wstring_view v(buf);
      // \\?\UNC\server\share\x becomes \\server\share\x and \\?\C:\x becomes C:\x; the UNC test
      // comes first because its prefix also starts with \\?\.
      if (v.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + win::narrow(v.substr(8));
      if (v.substr(0, 4) == L"\\\\?\\") return win::narrow(v.substr(4));
      return win::narrow(v);
    }
    buf.assign(n + 1, L'\0');
  }
  return std::nullopt;
}

// Opens with attribute access only and backup semantics so folders resolve too; links are
// followed, so the result names the final target, and a path that cannot be opened gives no value.
std::optional<std::string> realPath(const std::string& path) {
  Handle f{::CreateFileW(win::widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return std::nullopt;
  return finalPath(f.h);
}

// C:\a\b gives C:\a and b; C:\b gives C:\ and b. Trailing separators are dropped first.
std::pair<std::string, std::string> splitLast(std::string path) {
  while (path.size() > 3 && isSeparator(path.back())) path.pop_back();
  // With no separator the text is a bare name in the current folder: x.txt gives . and x.txt.
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return {".", path};
  std::string folder = path.substr(0, cut);
  // A cut right after a drive letter leaves C:, which names that drive's current folder, so the
  // root separator is put back.
  if (folder.size() == 2 && folder[1] == ':') folder.push_back('\\');
  return {folder, path.substr(cut + 1)};
}

std::string joinFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && isSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// Accepts C:\x or C:/x (letter, colon, separator) and paths starting with two separators such as
// \\server\share; C:x and \x depend on a current folder or drive and are refused.
bool isAbsolute(const std::string& p) {
  const bool drive = p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
                     isSeparator(p[2]);
  return drive || (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1]));
}

// Refuses anything that could reach another place: empty, . or .., any separator, a colon, or an
// embedded NUL.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Only A to Z is folded, so comparisons that use this are case-insensitive for ASCII letters
// alone.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace {

// Reads a regular file into `into` and gives its identity.
Result<FileIdentity> openAndRead(const std::string& path, std::uint64_t maxBytes, bool followLinks, std::string& into) {
  // Cleared first so a failed open or a refused type leaves no bytes of an earlier read in the
  // buffer.
  into.clear();
  // Backup semantics let a folder open too, so it is refused by type below rather than by a
  // misleading "access denied". The type is checked on the open handle, so a swap after a
  // listing changes nothing; pipes and devices (CON, NUL, COM1) are never read.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // With followLinks false, FILE_FLAG_OPEN_REPARSE_POINT opens a link itself; its handle carries
  // the reparse-point attribute and is refused below.
  Handle f{::CreateFileW(win::widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  // Checked before the information call so pipes and character devices are refused without asking
  // for disk file data.
  const bool isDisk = ::GetFileType(f.h) == FILE_TYPE_DISK;
  if (!isDisk || !::GetFileInformationByHandle(f.h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return notRegular(path);
  }
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (auto read = readCapped(f.h, path, size, maxBytes, into); !read) return read.error();
  // The identity comes from the same handle the bytes were read from, so it describes the file
  // whose content is returned.
  return identityOf(info);
}

}  // namespace

// Follows links and drops the identity; the content holds at most maxBytes + 1 bytes.
Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  std::string content;
  if (auto read = openAndRead(path, maxBytes, true, content); !read) return read.error();
  return content;
}

// Writes into the caller's string rather than a new one, under the same cap and checks as
// readRegularFileUpTo.
Status readRegularFileInto(const std::string& path, std::uint64_t maxBytes, std::string& into) {
  if (auto read = openAndRead(path, maxBytes, true, into); !read) return read.error();
  return Ok{};
}

// Does not follow links and also hands back the identity, in the form removeFileIfSame compares.
Result<FileRead> readRegularFileNoFollow(const std::string& path, std::uint64_t maxBytes) {
  FileRead out;
  auto read = openAndRead(path, maxBytes, false, out.content);
  if (!read) return read.error();
  out.identity = read.value();
  return out;
}

// Lists names only, dropping . and ..; FindExInfoBasic leaves out short 8.3 names and the
// large-fetch flag asks for bigger batches per call.
Result<std::vector<std::string>> listFolderNames(const std::string& path) {
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern.push_back('\\');
  pattern.push_back('*');
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileExW(win::widen(pattern).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  std::vector<std::string> names;
  // A do-while because FindFirstFileExW already filled fd with the first entry.
  do {
    std::string name = win::narrow(fd.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(find, &fd));
  // Read before FindClose can change it: only ERROR_NO_MORE_FILES means the listing finished, and
  // any other code is a failure partway that discards the names gathered.
  const DWORD err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return systemError("readdir", path, err);
  return names;
}

// Validates text as an absolute path without .. components, then resolves it. An existing path
// becomes its final normalized form with links followed, split into folder and name; otherwise
// only the parent folder is resolved, when it exists, and the name is kept as given with exists
// false.
Result<ResolvedPath> resolveUserPath(std::string_view text) {
  if (text.empty()) return makeError(ErrorCode::kInvalidInput, "path is empty");
  if (text.find('\0') != std::string_view::npos) {
    return makeError(ErrorCode::kInvalidInput, "path contains a NUL byte");
  }
  const std::string path(text);
  if (!isAbsolute(path)) return makeError(ErrorCode::kInvalidInput, "path must be absolute: " + path);
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find_first_of("\\/", i);
    if (j == std::string::npos) j = path.size();
    if (j - i == 2 && path.compare(i, 2, "..") == 0) {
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
  auto [folder, name] = splitLast(path);
  // A parent that cannot be resolved is kept as typed, so out.path is then built from the caller's
  // own text.
  out.folder = realPath(folder).value_or(folder);
  out.name = name;
  out.path = joinFolder(out.folder, out.name);
  return out;
}

bool isPathInside(std::string_view path, std::string_view folder) {
  while (folder.size() > 3 && isSeparator(folder.back())) folder.remove_suffix(1);
  if (path.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const char a = path[i], b = folder[i];
    if (isSeparator(a) && isSeparator(b)) continue;
    if (asciiLower(a) != asciiLower(b)) return false;
  }
  if (path.size() == folder.size()) return true;
  return isSeparator(folder.back()) || isSeparator(path[folder.size()]);
}

// Backup semantics are needed to open a folder at all; links on the way are followed, so the
// identity is that of the target folder.
Result<FileIdentity> folderIdentity(const std::string& path) {
  Handle d{::CreateFileW(win::widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (d.h == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(d.h, &info)) return systemError("stat", path, ::GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return makeError(ErrorCode::kInvalidInput, "not a folder: " + path);
  }
  return identityOf(info);
}

Status removeFileIfSame(const std::string& path, const FileIdentity& identity) {
  // Opened without following a link, and deleted through this very handle: what goes is the
  // file whose identity was checked, whatever the name points at by then.
  Handle f{::CreateFileW(win::widen(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(f.h, &info)) return systemError("stat", path, ::GetLastError());
  // A folder, any reparse point, or a different volume or file index means the name now reaches
  // another object, and nothing is deleted.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      identityOf(info) != identity) {
    return makeError(ErrorCode::kInvalidInput, "file changed since it was read: " + path);
  }
  // Marks the file for deletion; it disappears once every handle to it is closed, f among them
  // when this returns.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(f.h, FileDispositionInfo, &disposition, sizeof disposition)) {
    return systemError("remove", path, ::GetLastError());
  }
  return Ok{};
}

// Writes data to a randomly named file in stagingFolder, then moves it into folder under name
// without replacing anything. Steps run in this order: name check, folder opened and compared with
// expectedFolder, an early kNameTaken if the target exists, staging write and flush, then the
// move. kNameTaken comes either from that early check or from a move that finds the name taken.
Result<PlaceOutcome> placeNewFile(const std::string& folder, const FileIdentity& expectedFolder,
                                  const std::string& name, std::string_view data, const std::string& stagingFolder) {
  if (!isPlainName(name)) return makeError(ErrorCode::kInvalidInput, "invalid file name: " + name);
  // Held open without delete sharing until the file is in place: the folder can be neither
  // renamed nor replaced meanwhile.
  Handle dir{::CreateFileW(win::widen(folder).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (dir.h == INVALID_HANDLE_VALUE) return systemError("open", folder, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(dir.h, &info)) return systemError("stat", folder, ::GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || identityOf(info) != expectedFolder) {
    return makeError(ErrorCode::kInvalidInput, "folder changed since the file was taken: " + folder);
  }
  const std::string target = joinFolder(folder, name);
  const std::wstring wtarget = win::widen(target);
  // An early exit only; the move below is what refuses a name that appears after this check.
  if (::GetFileAttributesW(wtarget.c_str()) != INVALID_FILE_ATTRIBUTES) return PlaceOutcome::kNameTaken;

  // A fresh random name per call; CREATE_NEW below fails rather than open a staging file that
  // already exists.
  const std::string tmp = joinFolder(stagingFolder, ".restore-" + toHex(randomBytes(8)) + ".tmp");
  const std::wstring wtmp = win::widen(tmp);
  bool written = false;
  DWORD writeErr = ERROR_SUCCESS;
  {
    // Share mode 0 and owner-only security keep other handles out while the data is written; the
    // inner scope closes this exclusive handle before the move needs the file.
    Handle t{::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, win::ownerOnlySecurity(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr)};
    if (t.h == INVALID_HANDLE_VALUE) return systemError("create", tmp, ::GetLastError());
    // FlushFileBuffers puts the bytes on disk before the move gives the file its final name.
    written = win::writeAll(t.h, data) && ::FlushFileBuffers(t.h);
    if (!written) writeErr = ::GetLastError();
  }
  if (!written) {
    (void)::DeleteFileW(wtmp.c_str());
    // When writing failed without a system error code, ERROR_WRITE_FAULT is reported.
    return systemError("write", tmp, writeErr == ERROR_SUCCESS ? ERROR_WRITE_FAULT : writeErr);
  }
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces a name taken meanwhile.
  if (::MoveFileExW(wtmp.c_str(), wtarget.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    // MOVEFILE_COPY_ALLOWED lets the staging folder sit on another volume, where the move becomes
    // a copy and delete, and MOVEFILE_WRITE_THROUGH makes the call return only once that has
    // reached the disk.
    return PlaceOutcome::kPlaced;
  }
  const DWORD err = ::GetLastError();
  (void)::DeleteFileW(wtmp.c_str());  // the staged copy stays in the data folder at worst
  // Either code means the name was taken between the early check and the move.
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return PlaceOutcome::kNameTaken;
  return systemError("move", target, err);
}

// Creates the lock file if missing and takes an exclusive lock on its first byte without waiting.
// Gives nullptr both when the file cannot be opened and when another handle holds the lock.
std::unique_ptr<FileLock> FileLock::tryAcquire(const std::string& path) {
  HANDLE h = ::CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, win::ownerOnlySecurity(),
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // The lock belongs to this handle: a second handle, even in this process, is refused, and
  // the system drops the lock when the process ends however it ends.
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    ::CloseHandle(h);
    return nullptr;
  }
  // FileLock keeps the handle as an integer; closing it in the destructor releases the lock.
  return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(h)));
}

FileLock::~FileLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Clears the inherit flag so child processes started later do not receive the handle; a failure is
// ignored.
void keepFromChildren(std::uintptr_t nativeHandle) {
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(nativeHandle), HANDLE_FLAG_INHERIT, 0);
}

// Unlike listFolderNames, this gives each entry's kind, file id, size and modification time, all
// read through the folder's own handle.
Result<std::vector<FolderEntry>> listFolderEntries(const std::string& path) {
  Handle dir{::CreateFileW(win::widen(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (dir.h == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION self{};
  if (!::GetFileInformationByHandle(dir.h, &self)) return systemError("open", path, ::GetLastError());
  if (!(self.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return systemError("open", path, ERROR_DIRECTORY);
  }

  // One call returns many entries with their file ids, so no entry needs a handle of its own.
  std::vector<FolderEntry> entries;
  // Held in uint64_t so the records start on an 8-byte boundary: 8192 × 8 bytes = 65536.
  std::vector<std::uint64_t> block(8 * 1024);  // 64 KiB, aligned as the records need
  char* const buf = reinterpret_cast<char*>(block.data());
  for (;;) {
    // Each call continues where the previous one stopped on this handle; ERROR_NO_MORE_FILES after
    // the last batch ends the listing.
    if (!::GetFileInformationByHandleEx(dir.h, FileIdBothDirectoryInfo, buf,
                                        static_cast<DWORD>(block.size() * sizeof(std::uint64_t)))) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) break;
      return systemError("readdir", path, err);
    }
    // Records are chained by NextEntryOffset, which is 0 on the last one; FileNameLength counts
    // bytes, so 10 bytes are 5 UTF-16 units.
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + offset);
      std::string name = win::narrow(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
      if (name != "." && name != "..") {
        FolderEntry e;
        e.name = std::move(name);
        // For a reparse point the extended-attribute size field holds its tag instead.
        e.kind = kindOf(info->FileAttributes, info->EaSize);
        // Every entry takes the volume serial of the listed folder.
        e.device = self.dwVolumeSerialNumber;
        e.fileId = static_cast<std::uint64_t>(info->FileId.QuadPart);
        // Folders get size 0; for other entries EndOfFile is the length in bytes.
        e.size = e.kind == EntryKind::kDirectory ? 0 : static_cast<std::int64_t>(info->EndOfFile.QuadPart);
        e.modifiedUnixNanos = unixNanos(info->LastWriteTime);
        entries.push_back(std::move(e));
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return entries;
}

// Follows links, so the kind is never kLink: a folder is kDirectory, a disk file kRegular, and
// pipes or devices kOther.
Result<FolderEntry> statFollowing(const std::string& path) {
  Handle f{::CreateFileW(win::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return systemError("stat", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(f.h, &info)) return systemError("stat", path, ::GetLastError());
  FolderEntry e;
  e.name = std::string(textAfterLastSeparator(path));
  const bool isDisk = ::GetFileType(f.h) == FILE_TYPE_DISK;
  e.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory
           : isDisk                                           ? EntryKind::kRegular
                                                              : EntryKind::kOther;
  e.device = info.dwVolumeSerialNumber;
  e.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  e.size = e.kind == EntryKind::kDirectory
               ? 0
               : static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  LARGE_INTEGER t;
  t.LowPart = info.ftLastWriteTime.dwLowDateTime;
  t.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
  e.modifiedUnixNanos = unixNanos(t);
  return e;
}

// GetFileAttributesExW reads the entry itself without following links: any reparse point,
// surrogate or not, is kLink, size is kept for regular entries only, and device and fileId are not
// set here.
Result<FolderEntry> statNoFollow(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win::widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return systemError("stat", path, ::GetLastError());
  }
  FolderEntry e;
  e.name = std::string(textAfterLastSeparator(path));
  e.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::kLink
           : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::kDirectory
                                                                  : EntryKind::kRegular;
  e.size = e.kind == EntryKind::kRegular
               ? static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow)
               : 0;
  LARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = static_cast<LONG>(data.ftLastWriteTime.dwHighDateTime);
  e.modifiedUnixNanos = unixNanos(t);
  return e;
}

}  // namespace host::platform
