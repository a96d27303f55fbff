/*
 * Tests the sealed quarantine container functions against a temporary vault. It covers sealing and
 * opening round trips; failure on moved, altered, truncated, short or re-keyed files; shredding
 * that overwrites before it deletes; refusal of ids not in the "q-" and digits form; and the error
 * when the vault folder is gone. Each test builds its own TempVault, so no state is shared between
 * them.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "platform/crypto.h"
#include "platform/paths.h"
#include "tests/support/fs_path.h"
#include "vault/test_support.h"
#include "vault/vault.h"

namespace host::vault {
namespace {

using testing::TempVault;

TEST(Container, SealedLayoutRoundTripsWithFreshNonce) {
  TempVault v;
  // Three contents: empty, five bytes kept whole by the explicit length despite the embedded NUL,
  // and 70000 bytes.
  for (std::string plain : {std::string(), std::string("MZ\x90\0\x03", 5), std::string(70000, 'x')}) {
    SCOPED_TRACE(plain.size());
    auto first = encryptQuarantineContainer(*v.core, "q-100", plain);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first.value(), v.containerPath("q-100"));
    auto bytes1 = platform::readFile(first.value());
    ASSERT_TRUE(bytes1);
    // A sealed file is 28 bytes longer than its content, so 70000 bytes in gives 70028 on disk.
    EXPECT_EQ(bytes1->size(), plain.size() + 28);
#ifndef _WIN32  // the Windows form, an owner-only descriptor, is the platform test's subject
    struct stat st {};
    ASSERT_EQ(::stat(first.value().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    auto opened = decryptQuarantineContainer(*v.core, "q-100");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened.value(), plain);

    // Sealing the same id again replaces the file: its first 12 bytes and the whole file differ
    // from the first seal, yet it opens to the same content.
    ASSERT_TRUE(encryptQuarantineContainer(*v.core, "q-100", plain).ok());
    auto bytes2 = platform::readFile(first.value());
    ASSERT_TRUE(bytes2);
    EXPECT_NE(bytes1->substr(0, 12), bytes2->substr(0, 12));
    EXPECT_NE(*bytes1, *bytes2);
    auto reopened = decryptQuarantineContainer(*v.core, "q-100");
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened.value(), plain);
  }
}

TEST(Container, OpensOnlyUnderItsOwnIdKeyAndBytes) {
  TempVault v;
  ASSERT_TRUE(encryptQuarantineContainer(*v.core, "q-1", "specimen bytes").ok());
  const std::string sealed = *platform::readFile(v.containerPath("q-1"));

  // The same bytes stored as q-2 fail authentication, so a container opens only under the id it
  // was sealed for.
  ASSERT_TRUE(platform::writeFile(v.containerPath("q-2"), sealed));
  std::string flipped = sealed;
  // Byte 20 lies past the first 12 of a 42-byte file (14 content bytes plus 28), so the flip lands
  // in checked bytes.
  flipped[20] ^= 0x01;
  ASSERT_TRUE(platform::writeFile(v.containerPath("q-3"), flipped));
  ASSERT_TRUE(platform::writeFile(v.containerPath("q-4"), sealed.substr(0, sealed.size() - 1)));
  for (const char* id : {"q-2", "q-3"}) {
    SCOPED_TRACE(id);
    auto r = decryptQuarantineContainer(*v.core, id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "cipher: message authentication failed");
  }
  // A file one byte short only has to fail; its message is not fixed here.
  ASSERT_FALSE(decryptQuarantineContainer(*v.core, "q-4").ok());

  // A key file of the wrong length is replaced at the next start; old containers stay shut.
  ASSERT_TRUE(platform::writeFile(v.dataDir + "/vault.key", std::string(31, 'k')));
  v.reopen();
  auto r = decryptQuarantineContainer(*v.core, "q-1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "cipher: message authentication failed");
}

TEST(Container, ShortFilesAreCorruptOrFailAuthentication) {
  TempVault v;
  // Below 12 bytes the file is reported corrupt; from 12 up to 27, still under the 28-byte
  // minimum, it reaches the authentication check and fails there.
  const struct {
    size_t length;
    const char* want;
  } kCases[] = {{0, "corrupted .cvq container"},
                {11, "corrupted .cvq container"},
                {12, "cipher: message authentication failed"},
                {27, "cipher: message authentication failed"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    ASSERT_TRUE(platform::writeFile(v.containerPath("q-7"), platform::randomBytes(c.length)));
    auto r = decryptQuarantineContainer(*v.core, "q-7");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.want);
  }
  auto missing = decryptQuarantineContainer(*v.core, "q-8");
  ASSERT_FALSE(missing.ok());
  // A missing container fails with a message that names its file.
  EXPECT_NE(missing.error().message.find("q-8.cvq"), std::string::npos);
}

TEST(Container, ShredOverwritesWithRandomBytesThenDeletes) {
  TempVault v;
  const std::string plain(4096, 'A');
  ASSERT_TRUE(encryptQuarantineContainer(*v.core, "q-5", plain).ok());
  const std::string path = v.containerPath("q-5");
  const std::string before = *platform::readFile(path);
  // A second name for the same file shows what the shred wrote before it unlinked the first.
  const std::string witness = v.root + "/witness";
  std::error_code linkError;
  std::filesystem::create_hard_link(host::testing::fsPath(path), host::testing::fsPath(witness), linkError);
  ASSERT_FALSE(linkError) << linkError.message();

  shredQuarantineContainer(*v.core, "q-5");
  EXPECT_FALSE(platform::pathExists(path));
  auto after = platform::readFile(witness);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), before.size());
  EXPECT_NE(*after, before);
  // The overwrite is not zeros: no run of 64 zero bytes may remain in what the shred left behind.
  EXPECT_EQ(after->find(std::string(64, '\0')), std::string::npos);

  // An empty container file has nothing to overwrite but is still removed.
  ASSERT_TRUE(platform::writeFile(v.containerPath("q-6"), ""));
  shredQuarantineContainer(*v.core, "q-6");
  EXPECT_FALSE(platform::pathExists(v.containerPath("q-6")));

  shredQuarantineContainer(*v.core, "q-5");  // twice, and an id with no container: no effect
  shredQuarantineContainer(*v.core, "q-404");
}

TEST(Container, IdsThatAreNotOursNeverFormAPath) {
  TempVault v;
  // Each of these would, joined to the vault folder, land on a file outside it.
  const std::string victim = v.dataDir + "/victim.cvq";
  ASSERT_TRUE(platform::writeFile(victim, "keep me"));
  // The ids include path steps, an empty id, uppercase, a trailing space and letters after the
  // digits.
  for (const char* id : {"../victim", "q-1/../../victim", "q-", "q-12a", "Q-1", "", "q-1 "}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(isValidQuarantineId(id));
    EXPECT_FALSE(encryptQuarantineContainer(*v.core, id, "x").ok());
    EXPECT_FALSE(decryptQuarantineContainer(*v.core, id).ok());
    // Shredding an invalid id must return without touching any file.
    shredQuarantineContainer(*v.core, id);
  }
  EXPECT_EQ(platform::readFile(victim).value_or(""), "keep me");
  // The accepted form is "q-" followed only by digits.
  EXPECT_TRUE(isValidQuarantineId("q-1734300000123"));
}

TEST(Container, SealIntoAMissingVaultFolderFailsWithThePath) {
  TempVault v;
  std::filesystem::remove_all(host::testing::fsPath(v.core->vaultDir()));
  auto r = encryptQuarantineContainer(*v.core, "q-9", "data");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("q-9.cvq"), std::string::npos) << r.error().message;
  // The system's own reason, on either system: the folder is missing.
  EXPECT_EQ(r.error().code, platform::ErrorCode::kNotFound) << r.error().message;
}

}  // namespace
}  // namespace host::vault
