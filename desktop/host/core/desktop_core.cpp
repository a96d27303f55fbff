#include "core/desktop_core.h"

#include "core/embedded.h"
#include "platform/crypto.h"
#include "platform/paths.h"

namespace host::core {
namespace {

constexpr std::size_t kVaultKeyBytes = 32;
constexpr std::size_t kLaunchTokenBytes = 24;

std::shared_ptr<const RulePack> loadRulePack(std::string_view embeddedText, const std::string& dataDir) {
  RulePack pack = decodeRulePack(embeddedText).value_or(RulePack{});
  if (auto text = platform::readFile(platform::joinPath(dataDir, "rule_pack.json"))) {
    if (auto override = decodeRulePack(*text); override && !override->Rules.empty()) pack = std::move(*override);
  }
  return std::make_shared<const RulePack>(std::move(pack));
}

}  // namespace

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

  const std::string keyPath = platform::joinPath(dataDir_, "vault.key");
  auto key = platform::readFile(keyPath);
  if (key && key->size() == kVaultKeyBytes) {
    vaultKey_ = std::move(*key);
  } else {
    vaultKey_ = platform::randomBytes(kVaultKeyBytes);
    // If this write fails the key serves this run only; the next start makes another.
    (void)platform::writeFileAtomic(keyPath, vaultKey_, 0600);
  }

  launchToken_ = platform::toHex(platform::randomBytes(kLaunchTokenBytes));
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
  if (!text) return;
  auto json = parseJson(*text);
  if (!json) return;  // a corrupt store keeps the defaults until the first save replaces it
  PersistentState loaded;
  if (!json->is_null() && !fromJson(*json, loaded)) return;
  if (!loaded.Quarantine) loaded.Quarantine.emplace();
  if (loaded.Modules.empty()) loaded.Modules = defaultModules();
  state_ = std::move(loaded);
  refreshDerivedLocked();
}

void DesktopCore::refreshDerivedLocked() {
  state_.Vardel.SignatureVersion = rulePack_->Version;
  state_.Vardel.TotalRulesLoaded = static_cast<std::int64_t>(rulePack_->Rules.size());
  state_.Vardel.CleanCacheEntries = store_ ? store_->cleanCount() : 0;
}

void DesktopCore::saveStateLocked() {
  refreshDerivedLocked();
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
