#pragma once
// Force-included into the test programs of the MinGW build only: the few POSIX calls that the
// shared test helpers make for scratch folders and environment switches. The product itself
// never uses them; its Windows code goes through the platform layer.
#include <direct.h>
#include <stdlib.h>

#include <string>

#include <windows.h>

// Makes a fresh folder under the system temporary folder named after the template's last
// part ("/tmp/cv-core-XXXXXX" becomes "<temp>\cv-core-<random>"), and answers its path in
// UTF-8, the encoding of every path in the program. The answer lives in a per-thread buffer,
// so callers must copy it, as they all do.
inline char* mkdtemp(char* tmpl) {
  static thread_local std::string made;
  std::string name(tmpl);
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  wchar_t base[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return nullptr;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring candidate(name.begin(), name.end());  // the templates are ASCII
    for (size_t pos = candidate.size(); pos > 0 && candidate[pos - 1] == L'X'; --pos) {
      candidate[pos - 1] = L"abcdefghijklmnopqrstuvwxyz0123456789"[(::GetTickCount() + attempt * 7919u + pos * 31u +
                                                                    static_cast<unsigned>(::rand())) %
                                                                   36];
    }
    const std::wstring path = std::wstring(base) + candidate;
    if (!::CreateDirectoryW(path.c_str(), nullptr)) continue;
    const int len = ::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    made.assign(len > 0 ? len - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, made.data(), len, nullptr, nullptr);
    return made.data();
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && ::getenv(name)) return 0;
  return ::_putenv((std::string(name) + "=" + value).c_str());  // the runtime and the system both see it
}

inline int unsetenv(const char* name) { return ::_putenv((std::string(name) + "=").c_str()); }
