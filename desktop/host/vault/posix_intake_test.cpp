#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/json_codec.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "vault/test_support.h"
#include "vault/vault.h"

// Intake cases that need POSIX file kinds and names: pipes, sparse files, process files, and
// names that are not UTF-8.
namespace host::vault {
namespace {

using testing::requestFor;
using testing::TempVault;

TEST(PosixIntake, ReadsOnlyRegularFilesAndNeverPastTheCap) {
  TempVault v;
  const std::string fifo = v.home + "/Downloads/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe has no content: nothing is read (nothing waits for a writer) and nothing removed.
  QuarantineRequest pipe = requestFor(fifo, "x");
  pipe.Base64 = platform::toBase64("uploaded");
  auto taken = quarantineSpecimen(*v.core, pipe, v.home);
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(decryptQuarantineContainer(*v.core, taken.value()->front().ID).value(), "uploaded");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  restoreQuarantined(*v.core, taken.value()->front().ID);  // no file was taken, none is written
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // A file over the cap is refused from what it holds, and stays where it is.
  const std::string huge = v.home + "/Downloads/huge.iso";
  ASSERT_TRUE(platform::writeFile(huge, ""));
  std::filesystem::resize_file(huge, 1ull << 30);
  auto refused = quarantineSpecimen(*v.core, requestFor(huge, "x"), v.home);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "file exceeds the 32 MB quarantine limit: " + huge);
  EXPECT_EQ(std::filesystem::file_size(huge), 1ull << 30);

  // A process file that claims no size but reads on and on.
  auto pagemap = quarantineSpecimen(*v.core, requestFor("/proc/self/pagemap", "x"), v.home);
  if (!pagemap.ok()) {
    EXPECT_EQ(pagemap.error().message.rfind("file exceeds the 32 MB quarantine limit", 0), 0u);
  }
}

TEST(PosixIntake, NamesThatAreNotUtf8RoundTripByTheirBytes) {
  TempVault v;
  const std::string raw = v.home + "/Downloads/caf\xE9-\xFF.exe";
  ASSERT_TRUE(platform::writeFile(raw, "MZ raw name"));
  QuarantineRequest r = requestFor(core::sanitizeUtf8(raw), "x");  // what the page saw and sends back
  r.LocalPathBase64 = platform::toBase64(raw);
  auto taken = quarantineSpecimen(*v.core, r, v.home);
  ASSERT_TRUE(taken.ok()) << taken.error().message;
  const auto& entry = taken.value()->front();
  EXPECT_EQ(decryptQuarantineContainer(*v.core, entry.ID).value(), "MZ raw name");
  EXPECT_FALSE(platform::pathExists(raw));  // the file itself was taken, not a placeholder

  EXPECT_FALSE(restoreQuarantined(*v.core, entry.ID).has_value());
  EXPECT_EQ(platform::readFile(raw).value_or(""), "MZ raw name");

  r.LocalPathBase64 = "not base64!";
  EXPECT_EQ(quarantineSpecimen(*v.core, r, v.home).error().message, "local_path_base64 is not valid Base64");
}

}  // namespace
}  // namespace host::vault
