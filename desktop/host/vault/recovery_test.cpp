#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/json_codec.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/test_support.h"
#include "vault/vault.h"

// What survives when the process dies between two steps of an intake or a restore, and what
// start-up makes of it; what happens when two operations meet on one entry.
namespace host::vault {
namespace {

using host::testing::fsPath;
using testing::requestFor;
using testing::TempVault;

struct Crash : std::runtime_error {
  Crash() : std::runtime_error("process died here") {}
};

// Makes the next operation "die" right after the given step, for the life of the object.
class CrashAfter {
 public:
  explicit CrashAfter(std::optional<VaultStep> step) {
    setVaultStepHookForTesting([step](VaultStep reached) {
      if (step && reached == *step) throw Crash();
    });
  }
  ~CrashAfter() { setVaultStepHookForTesting(nullptr); }
};

// Every entry the store holds, whatever its state.
std::vector<core::QuarantineEntry> storedEntries(TempVault& v) {
  auto lock = v.core->lock();
  const auto& q = v.core->stateLocked().Quarantine;
  return q ? *q : std::vector<core::QuarantineEntry>{};
}

// A restart: a fresh core on the same folder, and the start-up repair.
void restart(TempVault& v) {
  v.reopen();
  reconcileVault(*v.core);
}

TEST(VaultCrash, IntakeKillPointsLoseNothing) {
  const struct {
    const char* name;
    std::optional<VaultStep> crashAfter;
    bool sourceStays;  // the file is still in Downloads after the restart
  } kCases[] = {
      {"no crash", std::nullopt, false},
      {"after sealing", VaultStep::kSealed, true},       // the entry is listed again, the file untouched
      {"after recording", VaultStep::kRecorded, false},  // start-up finishes the removal
      {"after removing the source", VaultStep::kSourceRemoved, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempVault v;
    const std::string path = v.home + "/Downloads/dropper.exe";
    const std::string content = "MZ" + platform::randomBytes(5000);
    ASSERT_TRUE(platform::writeFile(path, content));
    {
      CrashAfter crash(c.crashAfter);
      try {
        (void)quarantineSpecimen(*v.core, requestFor(path, content), v.home);
      } catch (const Crash&) {
      }
    }
    restart(v);

    const auto entries = storedEntries(v);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().Status, "ISOLATED");
    EXPECT_EQ(entries.front().OriginalFilename, "dropper.exe");
    EXPECT_EQ(decryptQuarantineContainer(*v.core, entries.front().ID).value(), content);
    EXPECT_EQ(platform::pathExists(path), c.sourceStays);

    // And the entry still does its job: restore puts the very content back.
    EXPECT_FALSE(restoreQuarantined(*v.core, entries.front().ID).has_value());
    EXPECT_EQ(platform::readFile(path).value_or(""), content);
  }
}

TEST(VaultCrash, RestoreKillPointsLoseNothing) {
  const struct {
    const char* name;
    std::optional<VaultStep> crashAfter;
    bool entryStays;  // still listed (and restorable) after the restart
  } kCases[] = {
      {"no crash", std::nullopt, false},
      {"after writing back", VaultStep::kWrittenBack, true},
      {"after marking restored", VaultStep::kMarkedRestored, false},
      {"after shredding", VaultStep::kShredded, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempVault v;
    const std::string path = v.home + "/Desktop/macro.docm";
    const std::string content = "PK" + platform::randomBytes(3000);
    ASSERT_TRUE(platform::writeFile(path, content));
    auto created = quarantineSpecimen(*v.core, requestFor(path, content), v.home);
    ASSERT_TRUE(created.ok());
    const std::string id = created.value()->front().ID;
    ASSERT_FALSE(platform::pathExists(path));
    {
      CrashAfter crash(c.crashAfter);
      try {
        (void)restoreQuarantined(*v.core, id);
      } catch (const Crash&) {
      }
    }
    restart(v);

    EXPECT_EQ(platform::readFile(path).value_or(""), content);  // back in place in every case
    const auto entries = storedEntries(v);
    EXPECT_EQ(entries.size(), c.entryStays ? 1u : 0u);
    EXPECT_EQ(platform::pathExists(v.containerPath(id)), c.entryStays);
    if (c.entryStays) {
      // Restoring again finds the same content in place: done, nothing doubled.
      EXPECT_FALSE(restoreQuarantined(*v.core, id).has_value());
      EXPECT_FALSE(platform::pathExists(v.home + "/Desktop/macro (restored).docm"));
      EXPECT_FALSE(platform::pathExists(v.containerPath(id)));
    }
    EXPECT_TRUE(v.core->store().allowEntry(platform::sha256Hex(content)).has_value());  // the user vouched for it
  }
}

TEST(VaultCrash, StartUpListsContainersTheStoreLost) {
  TempVault v;
  const std::string path = v.home + "/Downloads/a.js";
  ASSERT_TRUE(platform::writeFile(path, "eval(atob('x'))"));
  auto a = quarantineSpecimen(*v.core, requestFor(path, "eval(atob('x'))"), v.home);
  QuarantineRequest upload;
  upload.Filename = "b.bin";
  upload.Base64 = "aGVsbG8=";
  auto b = quarantineSpecimen(*v.core, upload, v.home);
  ASSERT_TRUE(a.ok() && b.ok());
  const std::string idA = a.value()->back().ID, idB = b.value()->front().ID;
  // A container from before descriptions existed: its content is all there is to go on.
  const std::string legacyId = "q-1";
  ASSERT_TRUE(encryptQuarantineContainer(*v.core, legacyId, "legacy bytes").ok());
  // One sealed under a key this run does not have.
  const std::string foreignId = "q-2";
  ASSERT_TRUE(platform::writeFile(v.containerPath(foreignId), platform::randomBytes(60)));

  ASSERT_TRUE(platform::writeFile(v.dataDir + "/local_store.json", "{\"quarantine\": [tru"));  // damaged
  restart(v);

  const auto list = listQuarantine(*v.core);
  ASSERT_TRUE(list && list->size() == 3u);
  EXPECT_EQ((*list)[0].ID, idB);  // newest first
  EXPECT_EQ((*list)[1].ID, idA);
  EXPECT_EQ((*list)[1].OriginalFilename, "a.js");
  EXPECT_EQ((*list)[2].ID, legacyId);
  EXPECT_EQ((*list)[2].SHA256, platform::sha256Hex("legacy bytes"));
  EXPECT_TRUE(platform::pathExists(v.containerPath(foreignId)));  // left for whoever holds its key
  {
    auto lock = v.core->lock();
    const std::string notice = v.core->noticeLocked();
    EXPECT_NE(notice.find("local_store.json.damaged-"), std::string::npos) << notice;
    EXPECT_NE(notice.find("3 vault item(s) listed again"), std::string::npos) << notice;
    EXPECT_NE(notice.find("1 container(s) that the current key cannot open"), std::string::npos) << notice;
  }
  restoreQuarantined(*v.core, idA);
  EXPECT_EQ(platform::readFile(path).value_or(""), "eval(atob('x'))");
}

TEST(VaultCrash, InterruptedDeleteIsFinishedNotListedAgain) {
  TempVault v;
  auto created = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  ASSERT_TRUE(created.ok());
  const std::string id = created.value()->front().ID;
  {
    auto lock = v.core->lock();
    v.core->stateLocked().Quarantine->front().Status = "DELETING";  // saved just before the shred
    v.core->saveStateLocked();
  }
  restart(v);
  EXPECT_TRUE(storedEntries(v).empty());
  EXPECT_FALSE(platform::pathExists(v.containerPath(id)));
}

TEST(VaultConcurrency, TwoOperationsOnOneIdHaveExactlyOneEffect) {
  enum Op { kRestore, kDelete };
  const struct {
    const char* name;
    Op first, second;
  } kCases[] = {{"restore and restore", kRestore, kRestore},
                {"delete and delete", kDelete, kDelete},
                {"restore and delete", kRestore, kDelete}};
  for (const auto& c : kCases) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(round));
      TempVault v;
      const std::string path = v.home + "/Downloads/x.vbs";
      ASSERT_TRUE(platform::writeFile(path, "WScript.Shell"));
      auto created = quarantineSpecimen(*v.core, requestFor(path, "WScript.Shell"), v.home);
      ASSERT_TRUE(created.ok());
      const std::string id = created.value()->front().ID;
      std::atomic<int> ready{0};
      const auto run = [&](Op op) {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        op == kRestore ? restoreQuarantined(*v.core, id) : deleteQuarantined(*v.core, id);
      };
      std::thread a(run, c.first), b(run, c.second);
      a.join();
      b.join();

      EXPECT_FALSE(platform::pathExists(v.containerPath(id)));
      EXPECT_FALSE(listQuarantine(*v.core).has_value());
      // Restored once or not at all, never twice.
      EXPECT_FALSE(platform::pathExists(v.home + "/Downloads/x (restored).vbs"));
      if (c.first == kDelete && c.second == kDelete) {
        EXPECT_FALSE(platform::pathExists(path));
      }
      if (platform::pathExists(path)) {
        EXPECT_EQ(platform::readFile(path).value_or(""), "WScript.Shell");
      }
    }
  }
}

}  // namespace
}  // namespace host::vault
