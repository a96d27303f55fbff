#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/fs_path.h"
#include "tests/support/temp_dir.h"
#include "vault/vault.h"

// A data directory (and a home folder beside it) that lives as long as the test.
namespace host::vault::testing {

struct TempVault {
  host::testing::TempDir tmp{"cv-vault"};  // first: removed after the core has closed its files
  std::string root = tmp.path;
  std::string dataDir;
  std::string home;
  std::unique_ptr<core::DesktopCore> core;

  TempVault() {
    dataDir = root + "/data";
    home = root + "/home";
    platform::makeDirs(home + "/Downloads");
    platform::makeDirs(home + "/Desktop");
    reopen();
  }
  ~TempVault() {
    core.reset();  // Windows deletes no file that is still open, and the core holds its database open
  }

  // A fresh core on the same directory, as after a restart.
  void reopen() {
    core.reset();
    core = std::make_unique<core::DesktopCore>(dataDir, core::embeddedRulePackText());
  }
  std::string containerPath(const std::string& id) const { return platform::joinPath(core->vaultDir(), id + ".cvq"); }
};

// An intake request for the file at localPath as the page sends it after a scan of content.
inline QuarantineRequest requestFor(const std::string& localPath, const std::string& content) {
  QuarantineRequest r;
  r.Filename = platform::fileNameOrDot(localPath);
  r.LocalPath = localPath;
  r.SHA256 = platform::sha256Hex(content);
  r.MD5 = platform::md5Hex(content);
  r.RiskScore = 85;
  r.Verdict = "MALICIOUS";
  r.MatchedRule = "CV_YARA_TEST";
  r.SizeBytes = static_cast<std::int64_t>(content.size());
  return r;
}

}  // namespace host::vault::testing
