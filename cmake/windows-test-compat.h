#pragma once
// Force-included into the test programs of the MinGW build only: the few POSIX calls that the
// shared test helpers make for scratch folders and environment switches. The product itself
// never uses them; its Windows code goes through the platform layer.
#include <direct.h>
#include <stdlib.h>

#include <string>

#include <windows.h>

// Makes a fresh folder under the system temporary folder named after the template's last
// part ("/tmp/cv-core-XXXXXX" becomes "<temp>\cv-core-<random>"). The answer lives in a
// per-thread buffer, so callers must copy it, as they all do.
inline char* mkdtemp(char* tmpl) {
  static thread_local std::string made;
  std::string name(tmpl);
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  char base[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = name;
    for (auto pos = candidate.rfind('X'); pos != std::string::npos && candidate.compare(pos, 1, "X") == 0;
         pos = pos == 0 ? std::string::npos : pos - 1) {
      if (candidate[pos] != 'X') break;
      candidate[pos] = "abcdefghijklmnopqrstuvwxyz0123456789"[(::GetTickCount() + attempt * 7919u + pos * 31u +
                                                            static_cast<unsigned>(::rand())) % 36];
    }
    made = std::string(base) + candidate;
    if (::CreateDirectoryA(made.c_str(), nullptr)) return made.data();
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && ::getenv(name)) return 0;
  return ::_putenv((std::string(name) + "=" + value).c_str());  // the runtime and the system both see it
}

inline int unsetenv(const char* name) { return ::_putenv((std::string(name) + "=").c_str()); }
