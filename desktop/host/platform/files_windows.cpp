#include "platform/files.h"

#include <algorithm>

#include "platform/windows_text.h"

namespace host::platform {
namespace {

Error systemError(const char* op, const std::string& path, DWORD err) {
  return makeError(win::errorKind(err), std::string(op) + " " + path + ": " + win::errorText(err));
}

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

std::int64_t unixNanos(LARGE_INTEGER t) {
  // 100 ns ticks from 1601-01-01; Unix time starts 11644473600 s later.
  return (t.QuadPart - 116444736000000000LL) * 100;
}

std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Symbolic links, junctions and mount points name another place; other reparse points (cloud
// placeholders, deduplicated files) are ordinary files with extra handling.
bool isNameSurrogate(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

EntryKind kindOf(DWORD attributes, DWORD reparseTag) {
  if (isNameSurrogate(attributes, reparseTag)) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kRegular;
}

}  // namespace

Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes) {
  // Backup semantics let a folder open too, so it is refused by type below rather than by a
  // misleading "access denied". The type is checked on the open handle, so a swap after a
  // listing changes nothing; pipes and devices (CON, NUL, COM1) are never read.
  Handle f{::CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const bool isDisk = ::GetFileType(f.h) == FILE_TYPE_DISK;
  if (!isDisk || !::GetFileInformationByHandle(f.h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return makeError(ErrorCode::kInvalidInput, "not a regular file: " + path);
  }

  const std::uint64_t limit = maxBytes + 1;
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  std::string out;
  if (size > 0) out.reserve(static_cast<std::size_t>(std::min(size, limit)));
  char buf[1 << 16];
  while (out.size() < limit) {
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
    DWORD got = 0;
    if (!::ReadFile(f.h, buf, want, &got, nullptr)) return systemError("read", path, ::GetLastError());
    if (got == 0) break;
    out.append(buf, got);
  }
  return out;
}

Result<std::vector<std::string>> listFolderNames(const std::string& path) {
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern.push_back('\\');
  pattern.push_back('*');
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileExW(win::widen(pattern).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return systemError("open", path, ::GetLastError());
  std::vector<std::string> names;
  do {
    std::string name = win::narrow(fd.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(find, &fd));
  const DWORD err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return systemError("readdir", path, err);
  return names;
}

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
  std::vector<std::uint64_t> block(8 * 1024);  // 64 KiB, aligned as the records need
  char* const buf = reinterpret_cast<char*>(block.data());
  for (;;) {
    if (!::GetFileInformationByHandleEx(dir.h, FileIdBothDirectoryInfo, buf,
                                        static_cast<DWORD>(block.size() * sizeof(std::uint64_t)))) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) break;
      return systemError("readdir", path, err);
    }
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + offset);
      std::string name = win::narrow(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
      if (name != "." && name != "..") {
        FolderEntry e;
        e.name = std::move(name);
        // For a reparse point the extended-attribute size field holds its tag instead.
        e.kind = kindOf(info->FileAttributes, info->EaSize);
        e.device = self.dwVolumeSerialNumber;
        e.fileId = static_cast<std::uint64_t>(info->FileId.QuadPart);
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

Result<FolderEntry> statFollowing(const std::string& path) {
  Handle f{::CreateFileW(win::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return systemError("stat", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(f.h, &info)) return systemError("stat", path, ::GetLastError());
  FolderEntry e;
  e.name = baseName(path);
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

}  // namespace host::platform
