// Test helper for the process tests: prints each argument it received as one line of
// hexadecimal UTF-8 (so blanks, quotes and line breaks survive the trip), then acts on the
// first argument:
//   exit:<n>          end with status n
//   sleep:<ms>        wait that long first
//   write:<file>      also write the lines to that file (for detached starts)
//   spawn-sleeper     start a copy of itself that sleeps a minute, holding the same output
//   oem:<text>        also write text in the OEM code page, as the system's console tools do
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string hex(const std::string& s) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the lines end in a bare line feed, as written
  std::string lines;
  for (int i = 1; i < argc; ++i) lines += hex(utf8(argv[i])) + "\n";
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  if (argc < 2) return 0;
  const std::wstring first = argv[1];
  if (first.rfind(L"exit:", 0) == 0) return std::wcstol(first.c_str() + 5, nullptr, 10);
  if (first.rfind(L"sleep:", 0) == 0) ::Sleep(std::wcstoul(first.c_str() + 6, nullptr, 10));
  if (first.rfind(L"write:", 0) == 0) {
    HANDLE f =
        ::CreateFileW(first.c_str() + 6, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    ::WriteFile(f, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    ::CloseHandle(f);
  }
  if (first.rfind(L"oem:", 0) == 0) {
    const std::wstring text = first.substr(4);
    const int n =
        ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  if (first == L"spawn-sleeper") {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep:60000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Inherits the standard output: the pipe stays open as long as this sleeper lives.
    if (!::CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 4;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  return 0;
}
