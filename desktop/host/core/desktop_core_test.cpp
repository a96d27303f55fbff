/*
 * Builds DesktopCore objects on fresh temporary data directories and checks what construction
 * leaves on disk and in memory: folder and file modes, the vault key, launch tokens, rule-pack
 * overrides, store loading and the keeping aside of damaged files. It also checks stale temporary
 * files, one-time window tickets, what a save writes, and the move of a stored clean cache into
 * the scan database. Each case gets its own TempDir, so no test sees another's files.
 */
#include "core/desktop_core.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::core {
namespace {

// Three rules, so TotalRulesLoaded is 3 in every test where no override replaces this pack.
constexpr const char* kPack =
    R"({"version":"2026.11.17.1","publishedAt":"2026-11-17T13:55:00Z","signatureAlg":"S","ruleCount":3,)"
    R"("rules":[{"id":"R1","patterns":["a"]},{"id":"R2","filenameSuffixes":[".x"]},{"id":"R3","patterns":[]}]})";

using host::testing::TempDir;

// Gives 0 when stat fails, so a missing path fails a mode check instead of matching some mode by
// chance.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(DesktopCore, FirstStartMakesFoldersKeyAndDefaultsButNoStore) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file modes (0700 folders, 0600 files); Windows has none";
#endif
  TempDir tmp;
  const std::string dataDir = platform::joinPath(tmp.path, "nested/CorvaneVardel");
  DesktopCore core(dataDir, kPack);
  EXPECT_EQ(modeOf(dataDir), 0700u);
  EXPECT_EQ(modeOf(core.vaultDir()), 0700u);
  EXPECT_EQ(platform::readFile(platform::joinPath(dataDir, "vault.key"))->size(), 32u);
  EXPECT_EQ(modeOf(platform::joinPath(dataDir, "vault.key")), 0600u);
  // At a first start loadState returns early and importCleanCache has no entries to move, so
  // nothing calls saveStateLocked and no store file is written.
  EXPECT_FALSE(platform::pathExists(core.storePath()));

  auto lock = core.lock();
  const auto& s = core.stateLocked();
  EXPECT_TRUE(s.Vardel.DownloadsWatcherActive && s.Vardel.ClipboardUrlGuard && s.Vardel.OfficeMacroShield &&
              s.Vardel.DoubleExtBlocker);
  EXPECT_FALSE(s.Vardel.StartAtLogin);
  EXPECT_EQ(s.Vardel.UpdateChannel, "stable");
  EXPECT_EQ(s.Vardel.WatchedDirectories, (std::vector<std::string>{"~/Downloads", "~/Desktop"}));
  EXPECT_EQ(s.Vardel.TotalRulesLoaded, 3);
  // Seven is the size of defaultModules(), which defaultState puts in place.
  EXPECT_EQ(s.Modules.size(), 7u);
  ASSERT_TRUE(s.Quarantine.has_value());
  EXPECT_TRUE(s.Quarantine->empty());
}

// The one file in the data folder whose name starts with `prefix`, or empty.
std::string onlyFileStartingWith(const std::string& dir, const std::string& prefix) {
  // Answers "more than one" when the prefix matches twice; that text fails every caller's regex or
  // equality check.
  std::string found;
  for (const auto& e : std::filesystem::directory_iterator(host::testing::fsPath(dir))) {
    const std::string name = host::testing::utf8Of(e.path().filename());
    if (name.rfind(prefix, 0) == 0) {
      if (!found.empty()) return "more than one";
      found = name;
    }
  }
  return found;
}

TEST(DesktopCore, DamagedVaultKeyIsKeptAsideNeverOverwritten) {
  // Zero, 31 and 33 bytes all differ from the 32 a key needs, so each start makes a new key and
  // keeps the old file aside.
  for (size_t len : {0u, 31u, 33u}) {
    SCOPED_TRACE(len);
    TempDir tmp;
    const std::string old(len, 'k');
    ASSERT_TRUE(platform::writeFile(tmp.file("vault.key"), old));
    DesktopCore core(tmp.path, kPack);
    EXPECT_EQ(core.vaultKey().size(), 32u);
    EXPECT_EQ(platform::readFile(tmp.file("vault.key")).value(), core.vaultKey());
    const std::string aside = onlyFileStartingWith(tmp.path, "vault.key.damaged-");
    // damagedFileName strips '-' and ':' from the RFC 3339 stamp, leaving 8 date digits, 'T', 6
    // time digits and 'Z'.
    ASSERT_TRUE(std::regex_match(aside, std::regex(R"(vault\.key\.damaged-\d{8}T\d{6}Z)"))) << aside;
    EXPECT_EQ(platform::readFile(tmp.file(aside)).value(), old);
    auto lock = core.lock();
    EXPECT_NE(core.noticeLocked().find(aside), std::string::npos) << core.noticeLocked();
  }
  // A key of exactly 32 bytes is used as it is; nothing is renamed and no notice is added.
  TempDir tmp;
  const std::string key(32, 'K');
  ASSERT_TRUE(platform::writeFile(tmp.file("vault.key"), key));
  DesktopCore core(tmp.path, kPack);
  EXPECT_EQ(core.vaultKey(), key);
  EXPECT_EQ(onlyFileStartingWith(tmp.path, "vault.key.damaged-"), "");
  auto lock = core.lock();
  EXPECT_EQ(core.noticeLocked(), "");
}

TEST(DesktopCore, LaunchTokenIsFreshHexEveryStart) {
  TempDir tmp;
  // Two cores on the same directory: the token is new random bytes at each construction, not read
  // from disk. 24 bytes give 48 hex digits.
  DesktopCore a(tmp.path, kPack), b(tmp.path, kPack);
  const std::regex hex48("[0-9a-f]{48}");
  EXPECT_TRUE(std::regex_match(a.launchToken(), hex48));
  EXPECT_TRUE(std::regex_match(b.launchToken(), hex48));
  EXPECT_NE(a.launchToken(), b.launchToken());
}

TEST(DesktopCore, RulePackOverrideTable) {
  const struct {
    const char* name;
    const char* override;  // nullptr: no file
    std::string wantVersion;
    size_t wantRules;
  } kCases[] = {
      {"no override", nullptr, "2026.11.17.1", 3},
      {"valid with two rules",
       R"({"version":"7","publishedAt":"p","signatureAlg":"s","ruleCount":99,"rules":[{"id":"X"},{"id":"Y"}]})", "7",
       2},
      {"empty rules", R"({"version":"7","rules":[]})", "2026.11.17.1", 3},
      {"no rules key", R"({"version":"7"})", "2026.11.17.1", 3},
      {"syntax error", R"({"version":"7","rules":[{"id":"X"})", "2026.11.17.1", 3},
      {"wrong type", R"({"version":7,"rules":[{"id":"X"}]})", "2026.11.17.1", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    if (c.override) {
      ASSERT_TRUE(platform::writeFile(tmp.file("rule_pack.json"), c.override));
    }
    DesktopCore core(tmp.path, kPack);
    EXPECT_EQ(core.rulePack()->Version, c.wantVersion);
    EXPECT_EQ(core.rulePack()->Rules.size(), c.wantRules);
    auto lock = core.lock();
    // saveStateLocked refreshes the derived fields first, so the written version and rule count
    // come from the pack in force.
    core.saveStateLocked();
    auto saved = parseJson(*platform::readFile(core.storePath()));
    EXPECT_EQ((*saved)["vardel"]["signature_version"], c.wantVersion);
    EXPECT_EQ((*saved)["vardel"]["total_rules_loaded"], c.wantRules);
  }
}

TEST(DesktopCore, StoreLoadTable) {
  const struct {
    const char* name;
    const char* store;  // nullptr: no file
    bool wantDefaults;
    size_t wantModules;
    bool keptAside;
  } kCases[] = {
      {"missing file", nullptr, true, 7, false},
      {"corrupt file", "{\"scan_history\": [", true, 7, true},
      {"truncated to nothing", "", true, 7, true},
      {"wrong type", R"({"vardel": {"start_at_login": "yes"}})", true, 7, true},
      {"wrong type deep inside", R"({"quarantine": [{"id": "q-1", "size_bytes": "9"}]})", true, 7, true},
      {"only history", R"({"scan_history": []})", false, 7, false},
      {"empty modules", R"({"modules": []})", false, 7, false},
      {"one module", R"({"modules": [{"id": "m1", "enabled": true}]})", false, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    if (c.store) {
      ASSERT_TRUE(platform::writeFile(tmp.file("local_store.json"), c.store));
    }
    DesktopCore core(tmp.path, kPack);
    auto lock = core.lock();
    const auto& s = core.stateLocked();
    EXPECT_EQ(s.Vardel.DownloadsWatcherActive, c.wantDefaults);
    EXPECT_EQ(s.Vardel.UpdateChannel, c.wantDefaults ? "stable" : "");
    EXPECT_EQ(s.Vardel.WatchedDirectories.has_value(), c.wantDefaults);
    EXPECT_EQ(s.Modules.size(), c.wantModules);
    ASSERT_TRUE(s.Quarantine.has_value());
    // Comes from refreshDerivedLocked after every load outcome, never from the file.
    EXPECT_EQ(s.Vardel.TotalRulesLoaded, 3);
    const std::string aside = onlyFileStartingWith(tmp.path, "local_store.json.damaged-");
    if (c.keptAside) {
      // The only copy of the user's data survives the first save, and the page is told.
      ASSERT_FALSE(aside.empty());
      EXPECT_EQ(*platform::readFile(tmp.file(aside)), c.store);
      EXPECT_NE(core.noticeLocked().find(aside), std::string::npos);
      core.saveStateLocked();
      // A save after the rename writes only local_store.json, so the renamed copy stays byte for
      // byte.
      EXPECT_EQ(*platform::readFile(tmp.file(aside)), c.store);
    } else {
      EXPECT_EQ(aside, "");
      EXPECT_EQ(core.noticeLocked(), "");
      // None of these stores has a clean cache, so importCleanCache does not save and the file
      // keeps its exact text.
      if (c.store) {
        EXPECT_EQ(*platform::readFile(core.storePath()), c.store);
      }  // loading never writes
    }
  }
}

TEST(DesktopCore, StaleTemporaryFilesOfOurOwnNamingGoAtStart) {
  TempDir tmp;
  const struct {
    std::string rel;
    bool removed;
  } kCases[] = {
      {"local_store.json.tmp-4242-7", true},
      {"vault.key.tmp-1-0", true},
      {"Quarantine/q-1.cvq.tmp-99-3", true},
      {"Quarantine/.restore-0011223344556677.tmp", true},
      {"notes.tmp-draft", false},
      {"local_store.json.tmp-", false},
      {"Quarantine/restore.tmp", false},
  };
  for (const auto& c : kCases) tmp.write(c.rel, "x");
  DesktopCore core(tmp.path, kPack);
  for (const auto& c : kCases) EXPECT_EQ(platform::pathExists(tmp.file(c.rel)), !c.removed) << c.rel;
}

TEST(DesktopCore, WindowTicketsRedeemOnceAndOnlyWithThisRunsKey) {
  TempDir tmp;
  DesktopCore core(tmp.path, kPack), other(tmp.path, kPack);
  EXPECT_TRUE(std::regex_match(core.windowKey(), std::regex("[0-9a-f]{64}")));
  EXPECT_NE(core.windowKey(), other.windowKey());
  const std::string ticket = makeWindowTicket(core.windowKey());
  EXPECT_FALSE(other.redeemWindowTicket(ticket));
  std::string altered = ticket;
  altered.back() = altered.back() == '0' ? '1' : '0';
  // The launch token has 48 digits and the window key 64, and the truncated ticket has 95. A
  // ticket has 96 (32 nonce digits plus 64 HMAC digits), so all of these fail the length check
  // before any HMAC is computed. The altered ticket fails the constant-time comparison.
  const std::string kRefused[] = {"", core.launchToken(), core.windowKey(), altered, ticket.substr(1)};
  for (const auto& t : kRefused) EXPECT_FALSE(core.redeemWindowTicket(t)) << t;
  EXPECT_TRUE(core.redeemWindowTicket(ticket));
  // redeemedTickets_ already holds this nonce, so insert reports no new element.
  EXPECT_FALSE(core.redeemWindowTicket(ticket));  // used up
  EXPECT_TRUE(core.redeemWindowTicket(makeWindowTicket(core.windowKey())));
}

TEST(DesktopCore, SaveKeepsOpaqueKeysRefreshesDerivedFieldsAndWritesNulls) {
#ifdef _WIN32
  GTEST_SKIP() << "the store file's POSIX mode (0600); Windows has none";
#endif
  TempDir tmp;
  ASSERT_TRUE(platform::writeFile(tmp.file("local_store.json"),
                                  R"({"saved_token":"tok","saved_user_json":"{\"u\":1}","quarantine":null,)"
                                  R"("vardel":{"total_rules_loaded":999,"clean_cache_entries":5},)"
                                  R"("clean_sha256_cache":{"aa":"t1","bb":"t2"}})"));
  {
    DesktopCore core(tmp.path, kPack);
    auto lock = core.lock();
    // Writing the empty optional must come out as JSON null and read back as an empty list.
    core.stateLocked().Quarantine.reset();  // as after the last vault entry is removed
    core.saveStateLocked();
    EXPECT_EQ(modeOf(core.storePath()), 0600u);
  }
  const std::string text = *platform::readFile(tmp.file("local_store.json"));
  // encodeStore, unlike encodeReply, adds no trailing newline.
  EXPECT_NE(text.back(), '\n');
  auto saved = parseJson(text);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["saved_token"], "tok");
  EXPECT_EQ((*saved)["saved_user_json"], "{\"u\":1}");
  EXPECT_TRUE((*saved)["quarantine"].is_null());
  EXPECT_TRUE((*saved)["vardel"]["watched_directories"].is_null());
  // The stored 999 is replaced by the rule count of the pack in force.
  EXPECT_EQ((*saved)["vardel"]["total_rules_loaded"], 3);
  // The two cache entries were moved into the database during construction. The count now comes
  // from store_->cleanCount(), not the stored 5.
  EXPECT_EQ((*saved)["vardel"]["clean_cache_entries"], 2);
  EXPECT_EQ((*saved)["clean_sha256_cache"], Json::object());  // moved into the scan database
  std::vector<std::string> keys;
  for (auto& [k, v] : saved->items()) keys.push_back(k);
  // The opaque keys the core does not interpret still come back, after the known fields, in this
  // order.
  EXPECT_EQ(keys, (std::vector<std::string>{"scan_history", "quarantine", "clean_sha256_cache", "dismissed_findings",
                                            "vardel", "modules", "saved_token", "saved_user_json"}));

  DesktopCore reloaded(tmp.path, kPack);
  auto lock = reloaded.lock();
  // loadState fills in an empty quarantine whenever the decoded one is absent.
  ASSERT_TRUE(reloaded.stateLocked().Quarantine.has_value());  // null reads back as an empty list
  EXPECT_TRUE(reloaded.stateLocked().Quarantine->empty());
}

TEST(DesktopCore, ALandedStoresCleanCacheMovesIntoTheDatabaseOnce) {
  TempDir tmp;
  const std::string a(64, 'a'), b(64, 'b');
  const std::string landed = R"({"scan_history":[{"id":"scan-aaaaaaaaaaaa","filename":"x","sha256":")" + a +
                             R"(","verdict":"CLEAN"}],"quarantine":[],"clean_sha256_cache":{")" + a +
                             R"(":"2026-01-01T00:00:00Z",")" + b + R"(":"2026-01-02T00:00:00Z"},)" +
                             R"("dismissed_findings":{")" + b + R"(":"known tool"},"vardel":{"start_at_login":true}})";
  ASSERT_TRUE(platform::writeFile(tmp.file("local_store.json"), landed));
  {
    DesktopCore core(tmp.path, kPack);
    // These answers come from the database, which received the file's two entries while the core
    // was being built.
    EXPECT_TRUE(core.store().isKnownClean(a));
    EXPECT_TRUE(core.store().isKnownClean(b));
    EXPECT_EQ(core.cleanCacheCount(), 2);
    auto lock = core.lock();
    EXPECT_TRUE(core.stateLocked().CleanSHA256Cache.empty());
    // The file's copy is cleared only because the database is persistent. A database kept in
    // memory would leave these entries in the state.
    EXPECT_EQ(core.stateLocked().Vardel.CleanCacheEntries, 2);
  }
  // Everything else of the file is as it was; the cache is held by the database from now on.
  auto saved = parseJson(*platform::readFile(tmp.file("local_store.json")));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["clean_sha256_cache"], Json::object());
  EXPECT_EQ((*saved)["scan_history"][0]["sha256"], a);
  EXPECT_EQ((*saved)["dismissed_findings"][b], "known tool");
  EXPECT_EQ((*saved)["vardel"]["start_at_login"], true);
  // The file now holds an empty cache, so a count of 2 here can only come from the database file
  // on disk.
  DesktopCore again(tmp.path, kPack);
  EXPECT_EQ(again.cleanCacheCount(), 2);
}

TEST(DataDir, ResolutionOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "XDG_CONFIG_HOME and HOME decide the data folder on Linux only";
#endif
  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  const char* oldHome = getenv("HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(getAppDataDir(), "/x/config/CorvaneVardel");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/x/home", 1);
  // With XDG_CONFIG_HOME unset, the expected path is the user configuration folder under HOME, not
  // the ".corvane-vardel" folder that getAppDataDir uses when no configuration folder is found.
  EXPECT_EQ(getAppDataDir(), "/x/home/.config/CorvaneVardel");
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace host::core
