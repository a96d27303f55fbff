#pragma once

// Paths in this program are UTF-8 strings. The standard library reads a narrow string as the
// ANSI code page on Windows, so tests that hand a path to std::filesystem or a file stream go
// through these. On POSIX the bytes pass unchanged (names there need not be UTF-8).

#include <filesystem>
#include <string>

namespace host::testing {

inline std::filesystem::path fsPath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

inline std::string utf8Of(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
#else
  return p.string();
#endif
}

}  // namespace host::testing
