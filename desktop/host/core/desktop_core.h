#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
  // removes temporary files a crash left behind there, reads or makes vault.key, makes a fresh
  // launch token, loads the rule pack (embedded text, replaced by dataDir/rule_pack.json when
  // that decodes and has rules) and the stored state. Never fails: file errors leave defaults
  // and an in-memory state. A store or key that exists but cannot be used is never written
  // over: it is renamed to "<name>.damaged-<UTC time>" first (or, when even that fails, this
  // run writes nothing over it), and a notice says so. The caller makes sure no other process
  // works on the same data directory.
  DesktopCore(std::string dataDir, std::string_view embeddedRulePack);

  const std::string& dataDir() const { return dataDir_; }
  const std::string& vaultDir() const { return vaultDir_; }
  const std::string& storePath() const { return storePath_; }
  const std::string& vaultKey() const { return vaultKey_; }  // 32 raw bytes
  const std::string& launchToken() const { return launchToken_; }
  // The secret that window tickets are made with (64 hexadecimal digits, new at every start).
  // Only the instance file in the data directory, readable by its owner alone, carries it.
  const std::string& windowKey() const { return windowKey_; }
  // True once for a ticket made with the window key; the same ticket offered again, or any
  // other text, is refused. Any thread; takes a lock of its own, never the core mutex.
  bool redeemWindowTicket(std::string_view ticket);
  // The data directory as a real path (links resolved), for "is this inside it" checks.
  const std::string& resolvedDataDir() const { return resolvedDataDir_; }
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

  // Reads local_store.json into the state: defaults when it is missing; when it exists but
  // cannot be read or decoded it is kept aside first (see the constructor). Called by the
  // constructor before any other thread exists.
  void loadState();

  // What start-up found and repaired (a damaged store or key kept aside, vault entries listed
  // again), as one line for the page; empty when there is nothing to tell. Caller holds mutex().
  std::string noticeLocked() const;
  void addNoticeLocked(std::string sentence);

  // Ids of vault entries that an operation is working on outside the lock (restore, delete):
  // a second operation on the same id leaves it alone. Caller holds mutex().
  std::set<std::string>& busyVaultIdsLocked() { return busyVaultIds_; }

  // Folders (and files) the user named for a path scan or a scan job in this run, resolved;
  // intake may take files out of them as it does from Downloads and Desktop. Kept in memory
  // only: a choice made once does not license deletions for good, and a restart forgets it.
  // At most kChosenScanRootsKept, the oldest dropped first. Both take mutex().
  static constexpr std::size_t kChosenScanRootsKept = 32;
  void rememberScanRoot(std::string_view path);
  std::vector<std::string> chosenScanRoots();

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
  std::string windowKey_;
  std::string resolvedDataDir_;
  std::shared_ptr<const RulePack> rulePack_;
  bool storeWritable_ = true;  // false while a damaged store could not be kept aside
  std::unique_ptr<store::Store> store_;

  // Guarded by mutex_.
  std::mutex mutex_;
  PersistentState state_;
  std::vector<std::string> notices_;
  std::set<std::string> busyVaultIds_;
  std::vector<std::string> chosenScanRoots_;  // oldest first

  std::mutex ticketMutex_;
  std::set<std::string> redeemedTickets_;  // guarded by ticketMutex_
};

// A one-time value that the instance with this window key exchanges for its launch token:
// a fresh random nonce and its HMAC under the key, 96 hexadecimal digits. A window opens with
// it in its address, where other local users may read it, so it is worth nothing once used.
std::string makeWindowTicket(std::string_view windowKey);

// The name a damaged data file is kept under: "<path>.damaged-20261215T234226Z".
std::string damagedFileName(const std::string& path, std::int64_t unixSeconds);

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
