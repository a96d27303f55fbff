#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "tests/support/temp_dir.h"

// Shared by the scan tests: a temporary folder removed at the end, the embedded pack, files.
namespace host::scan::testing_support {

using host::testing::TempDir;

inline core::RulePack embeddedPack() {
  auto pack = core::decodeRulePack(core::embeddedRulePackText());
  return pack ? *pack : core::RulePack{};
}

inline void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(host::testing::fsPath(path), std::ios::binary) << data;
}

inline std::string readWhole(const std::string& path) {
  std::ifstream in(host::testing::fsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline const std::string kEicar = R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";

}  // namespace host::scan::testing_support
