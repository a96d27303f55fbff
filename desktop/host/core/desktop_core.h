#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/records.h"
#include "store/store.h"

namespace host::core {

// The one object every backend operation works on: the data directory's paths, the vault key,
// this run's launch token, the rule pack in force and the persisted state.
//
// Locking: state_ is read and changed only with mutex() held. Every change ends with
// saveStateLocked() before the lock is released, so file and memory never disagree. Slow work
// (hashing, matching, crypto, folder walks, network) runs without the lock: copy out, work,
// lock again to record. The other members are fixed after construction and read lock-free.
class DesktopCore {
 public:
  // Builds the core on the given data directory: creates it and its Quarantine folder (0700),
  // reads or makes vault.key, makes a fresh launch token, loads the rule pack (embedded text,
  // replaced by dataDir/rule_pack.json when that decodes and has rules) and the stored state.
  // Never fails: file errors leave defaults and an in-memory state.
  DesktopCore(std::string dataDir, std::string_view embeddedRulePack);

  const std::string& dataDir() const { return dataDir_; }
  const std::string& vaultDir() const { return vaultDir_; }
  const std::string& storePath() const { return storePath_; }
  const std::string& vaultKey() const { return vaultKey_; }  // 32 raw bytes
  const std::string& launchToken() const { return launchToken_; }
  // The pack in force; never changes after construction.
  std::shared_ptr<const RulePack> rulePack() const { return rulePack_; }

  // Entries of the clean SHA-256 cache as of the last change. Lock-free, so the ping never
  // waits behind a store write.
  std::int64_t cleanCacheCount() const { return store_->cleanCount(); }

  // The scan database beside local_store.json: results, the clean cache, file metadata,
  // exclusions, the allow-list and events. Internally synchronized; may be used with or
  // without mutex() held (never the other way round).
  store::Store& store() const { return *store_; }

  std::mutex& mutex() { return mutex_; }
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  // The persisted state. Caller holds mutex().
  PersistentState& stateLocked() { return state_; }
  // Recomputes the derived status fields (signature version, rule and cache counts).
  void refreshDerivedLocked();
  // Refreshes the derived fields and replaces local_store.json atomically. Caller holds
  // mutex(). A write failure is ignored: the state lives on in memory for this run.
  void saveStateLocked();

  // Reads local_store.json into the state (defaults when missing or undecodable). Called by
  // the constructor before any other thread exists.
  void loadState();

  // The scan database's file name in the data directory.
  static constexpr std::string_view kDatabaseName = "scan_store.db";

 private:
  // Moves a clean cache read from an older local_store.json into the database.
  void importCleanCache();

  // Constant after construction.
  std::string dataDir_;
  std::string vaultDir_;
  std::string storePath_;
  std::string vaultKey_;
  std::string launchToken_;
  std::shared_ptr<const RulePack> rulePack_;
  std::unique_ptr<store::Store> store_;

  // Guarded by mutex_.
  std::mutex mutex_;
  PersistentState state_;
};

// The per-user data directory: the user configuration folder + "CorvaneVardel", else the home
// folder + ".corvane-vardel", else the temporary folder + "CorvaneVardel".
std::string getAppDataDir();

// The core on the real data directory with the embedded rule pack.
std::unique_ptr<DesktopCore> newDesktopCore();

// Decodes a rule pack; nullopt on a syntax or type error.
std::optional<RulePack> decodeRulePack(std::string_view text);

// The state a fresh data directory starts with.
PersistentState defaultState(const RulePack& pack);

}  // namespace host::core
