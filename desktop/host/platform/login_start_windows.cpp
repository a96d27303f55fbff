/*
 * Keeps a string value under the current user's Run key that starts the running program with
 * --background at login. forThisUser fixes the value name and takes the program path from
 * GetModuleFileNameW. install, present and remove each open the key by path on every call and hold
 * no handle between them.
 */
#include <windows.h>

#include "platform/login_start.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

Error registryError(const char* what, LSTATUS code) {
  return makeError(ErrorCode::kUnavailable, std::string(what) +
                                                " HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run: " +
                                                win::errorText(static_cast<DWORD>(code)));
}

}  // namespace

std::string runningImagePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the full buffer size when it cuts the path off, so only a count
    // below the size proves the path whole; MAX_PATH (260) doubles to 520, and so on.
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return win::narrow(buf);
    }
    buf.resize(buf.size() * 2);  // cut off: ask again with room to spare
  }
}

LoginStart LoginStart::forThisUser() { return LoginStart("CorvaneVardel", runningImagePath()); }

LoginStart::LoginStart(std::string location, std::string program)
    : location_(std::move(location)), program_(std::move(program)) {}

bool LoginStart::present() const {
  const std::wstring name = win::widen(location_);
  // Asking for REG_EXPAND_SZ without RRF_NOEXPAND is refused as an invalid parameter, which
  // would read as "no entry".
  return ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

Status LoginStart::install() const {
  if (program_.empty()) return makeError(ErrorCode::kUnavailable, "the program's own path is unknown");
  HKEY key = nullptr;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return registryError("cannot open", rc);
  // One value set is one registry transaction: a reader sees the old data or the new.
  const std::wstring data = L"\"" + win::widen(program_) + L"\" --background";
  const std::wstring name = win::widen(location_);
  rc = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return registryError("cannot write to", rc);
  return Ok{};
}

Status LoginStart::remove() const {
  const std::wstring name = win::widen(location_);
  const LSTATUS rc = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
  // A missing value and a missing Run key both count as already removed.
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return Ok{};
  return registryError("cannot remove a value from", rc);
}

std::string LoginStart::where() const {
  return "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\" + location_;
}

}  // namespace host::platform
