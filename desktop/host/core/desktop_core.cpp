#include "core/desktop_core.h"

#include <algorithm>
#include <cstdio>

#include "core/embedded.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace host::core {
namespace {

constexpr std::size_t kVaultKeyBytes = 32;
constexpr std::size_t kLaunchTokenBytes = 24;
constexpr std::size_t kWindowKeyBytes = 32;
constexpr std::size_t kTicketNonceBytes = 16;

std::shared_ptr<const RulePack> loadRulePack(std::string_view embeddedText, const std::string& dataDir) {
  RulePack pack = decodeRulePack(embeddedText).value_or(RulePack{});
  if (auto text = platform::readFile(platform::joinPath(dataDir, "rule_pack.json"))) {
    if (auto override = decodeRulePack(*text); override && !override->Rules.empty()) pack = std::move(*override);
  }
  return std::make_shared<const RulePack>(std::move(pack));
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names this program gives its temporary files: "<name>.tmp-<pid>-<n>" from the atomic file
// write and ".restore-<hex>.tmp" from a restore's staging copy.
bool isOwnTemporaryName(std::string_view name) {
  if (name.starts_with(".restore-") && name.ends_with(".tmp")) return true;
  const std::size_t at = name.rfind(".tmp-");
  if (at == std::string_view::npos) return false;
  const std::string_view tail = name.substr(at + 5);
  const std::size_t dash = tail.find('-');
  return dash != std::string_view::npos && allDigits(tail.substr(0, dash)) && allDigits(tail.substr(dash + 1));
}

// Only one process works on a data directory at a time, so any such file is a leftover of a
// run that ended in the middle of a write; a staging copy may even hold a specimen in clear.
void removeStaleTemporaries(const std::string& folder) {
  auto names = platform::listFolderNames(folder);
  if (!names) return;
  for (const auto& name : names.value()) {
    if (isOwnTemporaryName(name)) (void)platform::removeFile(platform::joinPath(folder, name));
  }
}

// Renames a damaged data file out of the way; the new name, or empty when it stays in place.
std::string keepAside(const std::string& path) {
  const std::int64_t now = platform::nowUnixSeconds();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = damagedFileName(path, now);
    if (attempt > 0) aside += "-" + std::to_string(attempt + 1);
    if (platform::renameNoReplace(path, aside)) return aside;
    if (!platform::pathExists(aside)) break;  // not a name clash: the rename itself failed
  }
  return {};
}

}  // namespace

std::string damagedFileName(const std::string& path, std::int64_t unixSeconds) {
  std::string stamp = platform::formatRFC3339(unixSeconds);  // 2026-12-15T23:42:26Z
  std::erase(stamp, '-');
  std::erase(stamp, ':');
  return path + ".damaged-" + stamp;
}

std::optional<RulePack> decodeRulePack(std::string_view text) {
  auto json = parseJson(text);
  if (!json) return std::nullopt;
  RulePack pack;
  if (!json->is_null() && !fromJson(*json, pack)) return std::nullopt;
  return pack;
}

PersistentState defaultState(const RulePack& pack) {
  PersistentState s;
  s.Quarantine.emplace();
  s.Vardel.DownloadsWatcherActive = true;
  s.Vardel.ClipboardUrlGuard = true;
  s.Vardel.OfficeMacroShield = true;
  s.Vardel.DoubleExtBlocker = true;
  s.Vardel.StartAtLogin = false;
  s.Vardel.UpdateChannel = "stable";
  s.Vardel.WatchedDirectories = std::vector<std::string>{"~/Downloads", "~/Desktop"};
  s.Vardel.SignatureVersion = pack.Version;
  s.Vardel.TotalRulesLoaded = static_cast<std::int64_t>(pack.Rules.size());
  s.Modules = defaultModules();
  return s;
}

DesktopCore::DesktopCore(std::string dataDir, std::string_view embeddedRulePack)
    : dataDir_(std::move(dataDir)),
      vaultDir_(platform::joinPath(dataDir_, "Quarantine")),
      storePath_(platform::joinPath(dataDir_, "local_store.json")) {
  (void)platform::makeDirs(vaultDir_, 0700);  // without it every later write fails quietly
  auto resolved = platform::resolveUserPath(dataDir_);
  resolvedDataDir_ = resolved ? resolved.value().path : dataDir_;
  removeStaleTemporaries(dataDir_);
  removeStaleTemporaries(vaultDir_);

  const std::string keyPath = platform::joinPath(dataDir_, "vault.key");
  auto key = platform::readFile(keyPath);
  if (key && key->size() == kVaultKeyBytes) {
    vaultKey_ = std::move(*key);
  } else {
    vaultKey_ = platform::randomBytes(kVaultKeyBytes);
    if (!platform::pathExists(keyPath)) {
      // First start. If this write fails the key serves this run only; the next start makes another.
      (void)platform::writeFileAtomic(keyPath, vaultKey_, 0600);
    } else if (const std::string aside = keepAside(keyPath); !aside.empty()) {
      (void)platform::writeFileAtomic(keyPath, vaultKey_, 0600);
      notices_.push_back("The vault key was damaged (" +
                         (key ? std::to_string(key->size()) + " bytes" : std::string("unreadable")) +
                         ") and has been kept aside as " + std::string(platform::textAfterLastSeparator(aside)) +
                         "; a new key is in use, and items sealed before need the old key to be opened.");
    } else {
      notices_.push_back(
          "The vault key is damaged and could not be kept aside; a temporary key serves this run and "
          "vault.key is left as it is.");
    }
  }

  launchToken_ = platform::toHex(platform::randomBytes(kLaunchTokenBytes));
  windowKey_ = platform::toHex(platform::randomBytes(kWindowKeyBytes));
  rulePack_ = loadRulePack(embeddedRulePack, dataDir_);
  loadState();
  // Opened after the state is read, so the clean cache of a store written before the database
  // existed can move into it.
  store_ = store::Store::open(platform::joinPath(dataDir_, kDatabaseName));
  importCleanCache();
  refreshDerivedLocked();
}

void DesktopCore::importCleanCache() {
  if (state_.CleanSHA256Cache.empty()) return;
  const bool imported = store_->importCleanCache(state_.CleanSHA256Cache).ok();
  // The store file gives its copy up only once the database holds the entries on disk; a
  // database living in memory for this run leaves the file's copy where it is.
  if (imported && store_->persistent()) {
    state_.CleanSHA256Cache.clear();
    saveStateLocked();
  }
}

void DesktopCore::loadState() {
  state_ = defaultState(*rulePack_);
  auto text = platform::readFile(storePath_);
  if (!text && !platform::pathExists(storePath_)) return;  // first start: nothing stored yet
  std::optional<PersistentState> loaded;
  if (text) {
    if (auto json = parseJson(*text)) {
      loaded.emplace();
      if (!json->is_null() && !fromJson(*json, *loaded)) loaded.reset();
    }
  }
  if (!loaded) {
    // Never the only copy of the user's data: the damaged file goes aside before any save.
    const std::string aside = keepAside(storePath_);
    if (aside.empty()) {
      storeWritable_ = false;
      notices_.push_back(
          "The stored state could not be read and could not be kept aside; this run starts "
          "empty and keeps its changes in memory only.");
    } else {
      notices_.push_back("The stored state could not be read and has been kept aside as " +
                         std::string(platform::textAfterLastSeparator(aside)) +
                         "; this run starts with an empty history and default settings.");
    }
    refreshDerivedLocked();
    return;
  }
  if (!loaded->Quarantine) loaded->Quarantine.emplace();
  if (loaded->Modules.empty()) loaded->Modules = defaultModules();
  state_ = std::move(*loaded);
  refreshDerivedLocked();
}

std::string makeWindowTicket(std::string_view windowKey) {
  const std::string nonce = platform::toHex(platform::randomBytes(kTicketNonceBytes));
  return nonce + platform::hmacSha256Hex(windowKey, nonce);
}

bool DesktopCore::redeemWindowTicket(std::string_view ticket) {
  constexpr std::size_t kNonceDigits = kTicketNonceBytes * 2;
  if (ticket.size() != kNonceDigits + 64) return false;
  const std::string_view nonce = ticket.substr(0, kNonceDigits);
  if (!platform::constantTimeEquals(ticket.substr(kNonceDigits), platform::hmacSha256Hex(windowKey_, nonce))) {
    return false;
  }
  std::lock_guard<std::mutex> lock(ticketMutex_);
  return redeemedTickets_.insert(std::string(nonce)).second;
}

std::string DesktopCore::noticeLocked() const {
  std::string line;
  for (const auto& sentence : notices_) {
    if (!line.empty()) line.push_back(' ');
    line += sentence;
  }
  return line;
}

void DesktopCore::addNoticeLocked(std::string sentence) { notices_.push_back(std::move(sentence)); }

void DesktopCore::rememberScanRoot(std::string_view path) {
  // Resolved once, as intake resolves the files it compares: a link named as the root stands
  // for the folder it leads to, and a path that is no longer there licenses nothing.
  auto resolved = platform::resolveUserPath(path);
  if (!resolved || !resolved.value().exists) return;
  const std::string root = std::move(resolved).value().path;
  std::lock_guard<std::mutex> lock(mutex_);
  chosenScanRoots_.erase(std::remove(chosenScanRoots_.begin(), chosenScanRoots_.end(), root), chosenScanRoots_.end());
  chosenScanRoots_.push_back(root);
  if (chosenScanRoots_.size() > kChosenScanRootsKept) chosenScanRoots_.erase(chosenScanRoots_.begin());
}

std::vector<std::string> DesktopCore::chosenScanRoots() {
  std::lock_guard<std::mutex> lock(mutex_);
  return chosenScanRoots_;
}

void DesktopCore::refreshDerivedLocked() {
  state_.Vardel.SignatureVersion = rulePack_->Version;
  state_.Vardel.TotalRulesLoaded = static_cast<std::int64_t>(rulePack_->Rules.size());
  state_.Vardel.CleanCacheEntries = store_ ? store_->cleanCount() : 0;
}

void DesktopCore::saveStateLocked() {
  refreshDerivedLocked();
  if (!storeWritable_) return;
  // Atomic replace: a crash or the watchdog's exit mid-save never leaves a truncated store.
  (void)platform::writeFileAtomic(storePath_, encodeStore(toJson(state_)), 0600);
}

std::string getAppDataDir() {
  if (std::string config = platform::userConfigDir(); !config.empty()) {
    return platform::joinPath(config, "CorvaneVardel");
  }
  if (std::string home = platform::homeDir(); !home.empty()) {
    return platform::joinPath(home, ".corvane-vardel");
  }
  return platform::joinPath(platform::tempDir(), "CorvaneVardel");
}

std::unique_ptr<DesktopCore> newDesktopCore() {
  return std::make_unique<DesktopCore>(getAppDataDir(), embeddedRulePackText());
}

std::string_view embeddedRulePackText() {
  for (const auto& f : embeddedRuleFiles()) {
    if (f.path == "rule_pack.json") return f.data;
  }
  return {};
}

}  // namespace host::core
