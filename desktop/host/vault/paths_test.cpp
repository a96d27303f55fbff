#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/test_support.h"
#include "vault/vault.h"

// Paths in intake requests are the caller's word only: what the vault reads, removes and
// writes back must stay what the user chose.
namespace host::vault {
namespace {

using host::testing::fsPath;
using testing::requestFor;
using testing::TempVault;

std::string sep() { return platform::joinPath("a", "b").substr(1, 1); }

TEST(VaultPaths, RefusedPathsTouchNothing) {
  TempVault v;
  platform::makeDirs(v.home + "/Documents");
  const std::string taxes = platform::joinPath(v.home, platform::joinPath("Documents", "taxes.pdf"));
  ASSERT_TRUE(platform::writeFile(taxes, "%PDF"));
  const std::string key = platform::readFile(v.dataDir + "/vault.key").value();
  const struct {
    const char* name;
    std::string localPath;
    std::string error;  // start of the message
  } kCases[] = {
      {"a step up out of Downloads",
       v.home + sep() + "Downloads" + sep() + ".." + sep() + "Documents" + sep() + "taxes.pdf",
       "path must not contain '..'"},
      {"a NUL byte", v.home + sep() + "Downloads" + sep() + std::string("a.exe\0.pdf", 10), "path contains a NUL byte"},
      {"relative", "Downloads" + sep() + "a.exe", "path must be absolute"},
      {"the vault key", platform::joinPath(v.dataDir, "vault.key"), "files of the vault's own data folder"},
      {"the store", platform::joinPath(v.dataDir, "local_store.json"), "files of the vault's own data folder"},
      {"a long path",
       v.home +
           [] {
             std::string deep;
             for (int i = 0; i < 500; ++i) deep += sep() + "folder" + std::to_string(i);
             return deep;
           }(),
       "local_path is longer than 4096 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = quarantineSpecimen(*v.core, requestFor(c.localPath, "x"), v.home);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, platform::ErrorCode::kInvalidInput);
    EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << r.error().message;
  }
  QuarantineRequest longName;
  longName.Filename = std::string(1025, 'n');
  EXPECT_EQ(quarantineSpecimen(*v.core, longName, v.home).error().message, "filename is longer than 1024 bytes");

  EXPECT_EQ(platform::readFile(taxes).value_or(""), "%PDF");
  EXPECT_EQ(platform::readFile(v.dataDir + "/vault.key").value_or(""), key);
  EXPECT_TRUE(listQuarantine(*v.core)->empty());
}

TEST(VaultPaths, UploadForAPathThatWasNoFileNeverBecomesOne) {
  TempVault v;
  const std::string autostart = platform::joinPath(v.home, platform::joinPath(".config", "autostart"));
  platform::makeDirs(autostart);
  const std::string target = platform::joinPath(autostart, "evil.desktop");
  QuarantineRequest r = requestFor(target, "[Desktop Entry]");
  r.Base64 = platform::toBase64("[Desktop Entry]\nExec=sh -c evil\n");
  auto created = quarantineSpecimen(*v.core, r, v.home);
  ASSERT_TRUE(created.ok());
  const std::string id = created.value()->front().ID;
  EXPECT_EQ(decryptQuarantineContainer(*v.core, id).value(), "[Desktop Entry]\nExec=sh -c evil\n");

  EXPECT_FALSE(restoreQuarantined(*v.core, id).has_value());
  EXPECT_FALSE(platform::pathExists(target));
  EXPECT_FALSE(platform::pathExists(v.containerPath(id)));
}

TEST(VaultPaths, RestoreNeverReplacesADifferentFile) {
  TempVault v;
  const std::string path = platform::joinPath(v.home, platform::joinPath("Downloads", "report.pdf"));
  ASSERT_TRUE(platform::writeFile(path, "old specimen"));
  auto first = quarantineSpecimen(*v.core, requestFor(path, "old specimen"), v.home);
  ASSERT_TRUE(first.ok());
  ASSERT_FALSE(platform::pathExists(path));
  ASSERT_TRUE(platform::writeFile(path, "newer work"));  // the user saved a new file meanwhile

  EXPECT_FALSE(restoreQuarantined(*v.core, first.value()->front().ID).has_value());
  EXPECT_EQ(platform::readFile(path).value_or(""), "newer work");
  const std::string beside = platform::joinPath(v.home, platform::joinPath("Downloads", "report (restored).pdf"));
  EXPECT_EQ(platform::readFile(beside).value_or(""), "old specimen");

  // A second specimen of the same name finds both names taken and goes one further.
  auto second = quarantineSpecimen(*v.core, requestFor(path, "newer work"), v.home);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(platform::writeFile(path, "third"));
  restoreQuarantined(*v.core, second.value()->front().ID);
  EXPECT_EQ(platform::readFile(beside).value_or(""), "old specimen");
  EXPECT_EQ(platform::readFile(platform::joinPath(v.home, platform::joinPath("Downloads", "report (restored 2).pdf")))
                .value_or(""),
            "newer work");
  // No staging copy is left anywhere.
  for (const auto& folder : {v.home + sep() + "Downloads", v.core->vaultDir()}) {
    const auto names = platform::listFolderNames(folder);
    ASSERT_TRUE(names.ok());
    for (const auto& name : names.value()) EXPECT_EQ(name.find(".restore-"), std::string::npos) << name;
  }
}

// Links need rights that not every system grants; where they cannot be made the cases skip.
bool makeLink(const std::string& target, const std::string& link, bool folder) {
  std::error_code ec;
  folder ? std::filesystem::create_directory_symlink(fsPath(target), fsPath(link), ec)
         : std::filesystem::create_symlink(fsPath(target), fsPath(link), ec);
  return !ec;
}

TEST(VaultPaths, LinksLeadNowhereTheUserDidNotChoose) {
  TempVault v;
  const std::string downloads = platform::joinPath(v.home, "Downloads");
  platform::makeDirs(v.home + "/Documents");
  const std::string secret = platform::joinPath(v.home, platform::joinPath("Documents", "secret.txt"));
  ASSERT_TRUE(platform::writeFile(secret, "mine"));
  if (!makeLink(secret, platform::joinPath(downloads, "secret.txt"), false)) GTEST_SKIP() << "no symbolic links here";

  // A link in Downloads to a file elsewhere: the file lies outside Downloads, so it is refused
  // and stays.
  auto linked = quarantineSpecimen(*v.core, requestFor(platform::joinPath(downloads, "secret.txt"), "mine"), v.home);
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error().message.find("lies outside Downloads"), std::string::npos) << linked.error().message;
  EXPECT_EQ(platform::readFile(secret).value_or(""), "mine");

  // A link in Downloads to the vault key is refused outright.
  ASSERT_TRUE(makeLink(platform::joinPath(v.dataDir, "vault.key"), platform::joinPath(downloads, "k"), false));
  EXPECT_FALSE(quarantineSpecimen(*v.core, requestFor(platform::joinPath(downloads, "k"), "x"), v.home).ok());
  EXPECT_EQ(platform::readFile(v.dataDir + "/vault.key").value_or("").size(), 32u);

  // The folder of a taken file is swapped for a link to the home folder before the restore:
  // the restore is refused rather than writing into the home folder.
  const std::string sub = platform::joinPath(downloads, "sub");
  platform::makeDirs(sub);
  const std::string script = platform::joinPath(sub, ".bashrc");
  ASSERT_TRUE(platform::writeFile(script, "evil"));
  ASSERT_TRUE(platform::writeFile(platform::joinPath(v.home, ".bashrc"), "# mine"));
  auto taken = quarantineSpecimen(*v.core, requestFor(script, "evil"), v.home);
  ASSERT_TRUE(taken.ok());
  const std::string id = taken.value()->front().ID;
  std::filesystem::rename(fsPath(sub), fsPath(sub + ".old"));
  ASSERT_TRUE(makeLink(v.home, sub, true));
  auto after = restoreQuarantined(*v.core, id);
  ASSERT_TRUE(after && after->size() == 1u);  // nothing changed, the entry stays
  EXPECT_EQ(platform::readFile(platform::joinPath(v.home, ".bashrc")).value_or(""), "# mine");
  EXPECT_FALSE(platform::pathExists(platform::joinPath(v.home, ".bashrc (restored)")));
  EXPECT_TRUE(platform::pathExists(v.containerPath(id)));
}

}  // namespace
}  // namespace host::vault
