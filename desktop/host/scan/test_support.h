#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/desktop_core.h"
#include "core/embedded.h"

// Shared by the scan tests: a temporary folder removed at the end, the embedded pack, files.
namespace host::scan::testing_support {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/cv-scan-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string sub(const std::string& name) const { return path + "/" + name; }
};

inline core::RulePack embeddedPack() {
  auto pack = core::decodeRulePack(core::embeddedRulePackText());
  return pack ? *pack : core::RulePack{};
}

inline void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline const std::string kEicar = R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";

}  // namespace host::scan::testing_support
