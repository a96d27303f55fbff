/*
 * UTF-8/UTF-16 conversion, Windows error messages and kinds, and an owner-only security descriptor
 * for the Win32 layer. Each conversion calls the system twice: first for the needed length, then
 * to fill a buffer of that length. errorText and errorKind together feed systemError, which builds
 * one error value from an operation name, a path and a Windows error code.
 */
#include "platform/windows_text.h"

#include <algorithm>

#include <sddl.h>

#include <memory>
#include <mutex>

namespace host::platform::win {

std::wstring widen(std::string_view utf8) {
  // Empty input returns early, so the API is never given a zero length; a failed sizing call gives
  // n = 0 and so an empty result.
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string fromCodePage(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  // Decodes with codePage to UTF-16 first, then reuses narrow to produce UTF-8.
  return narrow(wide);
}

std::string errorText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf) text = narrow(std::wstring_view(buf, n));
  if (buf) ::LocalFree(buf);
  // Trailing line breaks, spaces and full stops are removed and a leading capital is lowered, so
  // "Access is denied.\r\n" becomes "access is denied" and reads well after "op path: ".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

ErrorCode errorKind(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return ErrorCode::kNotFound;
    default:
      return ErrorCode::kUnavailable;
  }
}

namespace {

struct LocalFreeDeleter {
  void operator()(void* p) const { ::LocalFree(p); }
};

// The SID of the user this process runs as, in its "S-1-5-..." text form.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  // Any failure gives an empty SID, which ownerOnlySecurity treats as having no descriptor.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> buf(new unsigned char[size ? size : 1]);
  std::wstring out;
  if (size && ::GetTokenInformation(token, TokenUser, buf.get(), size, &size)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.get())->User.Sid, &text)) {
      out = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return out;
}

}  // namespace

SECURITY_ATTRIBUTES* ownerOnlySecurity() {
  // Built once; the descriptor is only ever read after that, from any thread.
  static SECURITY_ATTRIBUTES attributes{};
  static std::unique_ptr<void, LocalFreeDeleter> descriptor;
  static std::once_flag once;
  // A failure inside leaves descriptor empty and is not retried, because call_once counts a normal
  // return as done; every later call then gets nullptr.
  std::call_once(once, [] {
    const std::wstring sid = currentUserSid();
    if (sid.empty()) return;
    // Protected DACL (no inherited entries), one entry: full control for this user, passed on
    // to files and folders created inside.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return;
    descriptor.reset(sd);
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = sd;
    attributes.bInheritHandle = FALSE;
  });
  return descriptor ? &attributes : nullptr;
}

bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a DWORD length, so data goes out in chunks of at most 1 GiB. Short writes
    // just loop, and zero bytes written ends in false rather than spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

Error systemError(const char* op, const std::string& path, DWORD err) {
  // For example, op "open", path "a.txt" and ERROR_FILE_NOT_FOUND give kNotFound with "open a.txt:
  // " followed by the lowered system message.
  return makeError(errorKind(err), std::string(op) + " " + path + ": " + errorText(err));
}

}  // namespace host::platform::win
