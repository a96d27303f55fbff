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

}  // namespace host::platform
