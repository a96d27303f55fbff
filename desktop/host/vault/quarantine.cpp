#include "vault/vault.h"

#include <algorithm>
#include <atomic>

#include "core/version.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace host::vault {
namespace {

// The highest id number handed out by this process. A container is sealed after its id is
// chosen and before its entry exists, so neither the list nor the folder shows an intake in
// flight; this keeps a second intake in the same millisecond from taking the same id.
std::atomic<std::int64_t> lastIssuedIdNumber{0};

std::int64_t nowMillis() { return platform::nowUnixNanos() / 1'000'000; }
std::string nowText() { return platform::formatRFC3339(platform::nowUnixSeconds()); }

std::string idForNumber(std::int64_t n) { return "q-" + std::to_string(n); }

bool hasEntry(const VaultList& list, const std::string& id) {
  return list && std::any_of(list->begin(), list->end(), [&](const auto& e) { return e.ID == id; });
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isRemovableSource(std::string_view localPath) {
  const bool watchedFolder =
      localPath.find("Downloads") != std::string_view::npos || localPath.find("Desktop") != std::string_view::npos;
  return watchedFolder && asciiLower(lastPathElement(localPath)).find("corvane-vardel") == std::string::npos;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Drops every entry with the id. An emptied list becomes null, as the page has always seen it.
void removeEntriesLocked(core::PersistentState& state, const std::string& id) {
  std::vector<core::QuarantineEntry> kept;
  if (state.Quarantine) {
    for (auto& e : *state.Quarantine) {
      if (e.ID != id) kept.push_back(std::move(e));
    }
  }
  if (kept.empty()) {
    state.Quarantine.reset();
  } else {
    state.Quarantine = std::move(kept);
  }
}

}  // namespace

std::optional<QuarantineRequest> decodeQuarantineRequest(std::string_view body) {
  auto json = core::parseObject(body);
  if (!json) return std::nullopt;
  QuarantineRequest r;
  core::FieldReader f(*json);
  f.text("filename", r.Filename);
  f.text("local_path", r.LocalPath);
  f.text("sha256", r.SHA256);
  f.text("md5", r.MD5);
  f.integer("risk_score", r.RiskScore);
  f.text("verdict", r.Verdict);
  f.text("matched_rule", r.MatchedRule);
  f.integer("size_bytes", r.SizeBytes);
  f.text("base64", r.Base64);
  if (!f.ok()) return std::nullopt;
  return r;
}

std::string reserveQuarantineIdLocked(core::DesktopCore& core, std::int64_t nowMillis) {
  const VaultList& list = core.stateLocked().Quarantine;
  const auto taken = [&](std::int64_t n) {
    const std::string id = idForNumber(n);
    return hasEntry(list, id) ||
           platform::pathExists(platform::joinPath(core.vaultDir(), id + std::string(kContainerExtension)));
  };
  std::int64_t last = lastIssuedIdNumber.load();
  for (;;) {
    std::int64_t n = std::max(nowMillis, last + 1);
    while (taken(n)) ++n;
    if (lastIssuedIdNumber.compare_exchange_weak(last, n)) return idForNumber(n);
  }
}

platform::Result<VaultList> quarantineSpecimen(core::DesktopCore& core, const QuarantineRequest& request) {
  std::string id;
  {
    auto lock = core.lock();
    id = reserveQuarantineIdLocked(core, nowMillis());
  }

  std::string content;
  bool fromLocalFile = false;
  if (!request.LocalPath.empty()) {
    // Only a regular file: a folder has no content, and a device or pipe might never end.
    auto info = platform::statPath(request.LocalPath);
    if (info && info->isRegularFile) {
      if (auto data = platform::readFile(request.LocalPath); data && !data->empty()) {
        content = std::move(*data);
        fromLocalFile = true;
      }
    }
  }
  if (content.empty() && !request.Base64.empty()) content = decodeBase64Prefix(request.Base64);
  if (content.empty()) content = std::string(kMetadataPlaceholderPrefix) + request.SHA256;

  auto sealed = encryptQuarantineContainer(core, id, content);
  if (!sealed) return sealed.error();
  content = std::string();  // the specimen can be large; the vault holds it now

  if (fromLocalFile && isRemovableSource(request.LocalPath)) {
    (void)platform::removeFile(request.LocalPath);  // a file that stays is still sealed in the vault
  }

  core::QuarantineEntry entry;
  entry.ID = id;
  entry.OriginalFilename = lastPathElement(request.Filename);
  entry.OriginalPath = !request.LocalPath.empty()
                           ? request.LocalPath
                           : platform::joinPath(platform::joinPath("~", "Downloads"), entry.OriginalFilename);
  entry.SHA256 = request.SHA256;
  entry.MD5 = request.MD5;
  entry.RiskScore = request.RiskScore;
  entry.Verdict = request.Verdict;
  entry.MatchedRule = request.MatchedRule;
  entry.EncryptedContainer = id + ".cvq (AES-256-GCM)";
  entry.SizeBytes = request.SizeBytes;
  entry.QuarantinedAt = nowText();
  entry.Status = "ISOLATED";

  auto lock = core.lock();
  auto& state = core.stateLocked();
  if (!state.Quarantine) state.Quarantine.emplace();
  state.Quarantine->insert(state.Quarantine->begin(), std::move(entry));
  core.saveStateLocked();
  return VaultList(state.Quarantine);
}

VaultList restoreQuarantined(core::DesktopCore& core, const std::string& id) {
  auto lock = core.lock();
  auto& state = core.stateLocked();
  if (!state.Quarantine) return state.Quarantine;
  const auto& list = *state.Quarantine;
  auto match = std::find_if(list.rbegin(), list.rend(), [&](const auto& e) { return e.ID == id; });
  if (match == list.rend()) return state.Quarantine;
  const core::QuarantineEntry entry = *match;

  // Nothing is destroyed unless the specimen is back in place: a container that does not open
  // (another key, tampering) or a failed write-back leaves entry, container and cache as they were.
  auto content = decryptQuarantineContainer(core, entry.ID);
  if (!content) return state.Quarantine;
  const bool placeholder = startsWith(content.value(), kMetadataPlaceholderPrefix);
  if (!placeholder && !entry.OriginalPath.empty() && entry.OriginalPath.front() != '~') {
    // Flushed before the container is shredded, so a crash cannot lose both copies.
    if (!platform::writeFileAtomic(entry.OriginalPath, content.value(), 0600)) return state.Quarantine;
  }
  shredQuarantineContainer(core, entry.ID);
  // The user vouched for this content: a visible, removable allow-list entry, not a silent
  // entry in the clean cache (which holds only what the engine found clean).
  if (!entry.SHA256.empty()) {
    (void)core.store().allow({entry.SHA256, entry.OriginalFilename, nowText(), std::string(store::kAllowedByRestore)});
  }
  removeEntriesLocked(state, entry.ID);
  core.saveStateLocked();
  return state.Quarantine;
}

VaultList deleteQuarantined(core::DesktopCore& core, const std::string& id) {
  auto lock = core.lock();
  auto& state = core.stateLocked();
  // The container path comes from the stored entry, never from the request alone.
  if (hasEntry(state.Quarantine, id)) shredQuarantineContainer(core, id);
  removeEntriesLocked(state, id);
  core.saveStateLocked();
  return state.Quarantine;
}

VaultList listQuarantine(core::DesktopCore& core) {
  auto lock = core.lock();
  return core.stateLocked().Quarantine;
}

core::Json exportQuarantineReport(core::DesktopCore& core) {
  auto lock = core.lock();
  const auto& state = core.stateLocked();
  return core::sortedObject({
      {"appVersion", std::string(core::kAppVersion)},
      {"exportedAt", nowText()},
      {"quarantineItems", core::toJsonList(state.Quarantine)},
      {"rulePackVersion", core.rulePack()->Version},
      {"scanHistory", core::toJsonList(state.ScanHistory)},
  });
}

core::VardelStatus eraseLocalFindings(core::DesktopCore& core) {
  auto lock = core.lock();
  auto& state = core.stateLocked();
  if (state.Quarantine) {
    for (const auto& e : *state.Quarantine) shredQuarantineContainer(core, e.ID);
  }
  state.ScanHistory.clear();
  state.Quarantine.emplace();
  state.CleanSHA256Cache.clear();
  state.DismissedFindings.clear();
  (void)core.store().eraseFindings();  // like the file write below: the reply reports the erase either way
  core.saveStateLocked();
  return state.Vardel;
}

}  // namespace host::vault
