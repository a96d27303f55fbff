#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/version.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "vault/description.h"
#include "vault/vault.h"

namespace host::vault {
namespace {

using detail::Description;
using detail::SourceRecord;
using platform::ErrorCode;
using platform::makeError;

// The highest id number handed out by this process. A container is sealed after its id is
// chosen and before its entry exists, so neither the list nor the folder shows an intake in
// flight; this keeps a second intake in the same millisecond from taking the same id.
std::atomic<std::int64_t> lastIssuedIdNumber{0};

std::mutex hookMutex;
std::function<void(VaultStep)> stepHook;

void reached(VaultStep step) {
  std::function<void(VaultStep)> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = stepHook;
  }
  if (hook) hook(step);
}

std::int64_t nowMillis() { return platform::nowUnixNanos() / 1'000'000; }
std::string nowText() { return platform::formatRFC3339(platform::nowUnixSeconds()); }

std::string idForNumber(std::int64_t n) { return "q-" + std::to_string(n); }

bool hasEntry(const VaultList& list, const std::string& id) {
  return list && std::any_of(list->begin(), list->end(), [&](const auto& e) { return e.ID == id; });
}

core::QuarantineEntry* findEntryLocked(core::PersistentState& state, const std::string& id) {
  if (!state.Quarantine) return nullptr;
  auto& list = *state.Quarantine;
  // With several entries of one id (a hand-edited store), the last one in list order counts.
  auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& e) { return e.ID == id; });
  return it == list.rend() ? nullptr : &*it;
}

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

// The list as callers see it: entries in flight are an implementation detail of the store.
VaultList visibleQuarantineLocked(const core::PersistentState& state) {
  if (!state.Quarantine) return std::nullopt;
  std::vector<core::QuarantineEntry> shown;
  shown.reserve(state.Quarantine->size());
  for (const auto& e : *state.Quarantine) {
    if (e.Status == kStatusIsolated) shown.push_back(e);
  }
  return shown;
}

namespace {

VaultList visibleLocked(const core::PersistentState& state) { return visibleQuarantineLocked(state); }

bool isInsideAny(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return platform::isPathInside(path, f); });
}

std::string restoredName(const std::string& name, int attempt) {
  if (attempt == 0) return name;
  const std::string mark = attempt == 1 ? " (restored)" : " (restored " + std::to_string(attempt) + ")";
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + mark;
  return name.substr(0, dot) + mark + name.substr(dot);
}

std::string joinName(const std::string& folder, const std::string& name) { return platform::joinPath(folder, name); }

// Where a restore may put the content back, or nullopt when nothing is to be written.
struct Destination {
  std::string folder;
  std::string name;
  platform::FileIdentity folderIdentity;
};

platform::Result<std::optional<Destination>> destinationFor(const core::DesktopCore& core,
                                                            const core::QuarantineEntry& entry,
                                                            const std::optional<Description>& description) {
  std::optional<Destination> none;
  Destination d;
  if (description) {
    const auto& source = description->Source;
    // Uploaded content for a path that was no file at intake never becomes a file.
    if (!source || !source->WasFile || !source->HaveFolder) return none;
    d = Destination{source->Folder, source->Name, source->FolderIdentity};
  } else {
    // An entry sealed before descriptions existed: its path as stored, checked like a new one.
    if (entry.OriginalPath.empty() || entry.OriginalPath.front() == '~') return none;
    auto resolved = platform::resolveUserPath(entry.OriginalPath);
    if (!resolved) return resolved.error();
    auto identity = platform::folderIdentity(resolved.value().folder);
    if (!identity) return identity.error();
    d = Destination{resolved.value().folder, resolved.value().name, identity.value()};
  }
  if (platform::isPathInside(d.folder, core.resolvedDataDir())) {
    return makeError(ErrorCode::kInvalidInput, "refusing to restore into the data folder: " + d.folder);
  }
  return std::optional<Destination>(std::move(d));
}

// Puts the content into the destination folder without replacing anything: under its own
// name, or beside a different file of that name as "<name> (restored)". A file with the same
// content already there counts as done.
platform::Status writeBack(const core::DesktopCore& core, const Destination& d, const std::string& content) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string name = restoredName(d.name, attempt);
    auto placed = platform::placeNewFile(d.folder, d.folderIdentity, name, content, core.vaultDir());
    if (!placed) return placed.error();
    if (placed.value() == platform::PlaceOutcome::kPlaced) return platform::Ok{};
    auto existing = platform::readRegularFileNoFollow(joinName(d.folder, name), content.size());
    if (existing && existing.value().content == content) return platform::Ok{};
  }
  return makeError(ErrorCode::kUnavailable, "no free name left for " + joinName(d.folder, d.name));
}

// Shreds every container of the given ids, without the lock.
void shredAll(const core::DesktopCore& core, const std::vector<std::string>& ids) {
  for (const auto& id : ids) shredQuarantineContainer(core, id);
}

}  // namespace

void setVaultStepHookForTesting(std::function<void(VaultStep)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  stepHook = std::move(hook);
}

std::optional<QuarantineRequest> decodeQuarantineRequest(std::string_view body) {
  auto json = core::parseObject(body);
  if (!json) return std::nullopt;
  QuarantineRequest r;
  core::FieldReader f(*json);
  f.text("filename", r.Filename);
  f.text("local_path", r.LocalPath);
  f.text("local_path_base64", r.LocalPathBase64);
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
  const auto& busy = core.busyVaultIdsLocked();
  const auto taken = [&](std::int64_t n) {
    const std::string id = idForNumber(n);
    return hasEntry(list, id) || busy.count(id) > 0 ||
           platform::pathExists(platform::joinPath(core.vaultDir(), id + std::string(kContainerExtension))) ||
           platform::pathExists(detail::descriptionPath(core, id));
  };
  std::int64_t last = lastIssuedIdNumber.load();
  for (;;) {
    std::int64_t n = std::max(nowMillis, last + 1);
    while (taken(n)) ++n;
    if (lastIssuedIdNumber.compare_exchange_weak(last, n)) return idForNumber(n);
  }
}

std::vector<std::string> removableFolders(const std::string& homeDir) {
  std::vector<std::string> out;
  if (homeDir.empty()) return out;
  for (const char* sub : {"Downloads", "Desktop"}) {
    auto resolved = platform::resolveUserPath(platform::joinPath(homeDir, sub));
    if (resolved && resolved.value().exists) out.push_back(resolved.value().path);
  }
  return out;
}

platform::Result<VaultList> quarantineSpecimen(core::DesktopCore& core, const QuarantineRequest& request,
                                               const std::string& homeDir, IntakeOutcome* outcome) {
  const std::pair<std::string_view, std::pair<const std::string*, std::size_t>> caps[] = {
      {"filename", {&request.Filename, core::kMaxFileNameBytes}},
      {"local_path", {&request.LocalPath, core::kMaxLocalPathBytes}},
      {"local_path_base64", {&request.LocalPathBase64, core::kMaxLocalPathBytes * 4 / 3 + 4}},
      {"sha256", {&request.SHA256, core::kMaxShortTextBytes}},
      {"md5", {&request.MD5, core::kMaxShortTextBytes}},
      {"verdict", {&request.Verdict, core::kMaxShortTextBytes}},
      {"matched_rule", {&request.MatchedRule, core::kMaxShortTextBytes}},
  };
  for (const auto& [field, cap] : caps) {
    if (auto tooLong = core::textTooLong(field, *cap.first, cap.second)) {
      return makeError(ErrorCode::kInvalidInput, *tooLong);
    }
  }

  Specimen s;
  s.Filename = request.Filename;
  s.SHA256 = request.SHA256;
  s.MD5 = request.MD5;
  s.RiskScore = request.RiskScore;
  s.Verdict = request.Verdict;
  s.MatchedRule = request.MatchedRule;
  s.SizeBytes = request.SizeBytes;
  std::string localPath = request.LocalPath;
  if (!request.LocalPathBase64.empty()) {
    localPath = platform::decodeBase64(request.LocalPathBase64, platform::Base64Mode::kLongestPrefix).value_or("");
    if (platform::toBase64(localPath) != request.LocalPathBase64) {
      return makeError(ErrorCode::kInvalidInput, "local_path_base64 is not valid Base64");
    }
  }
  if (!localPath.empty()) {
    auto resolved = platform::resolveUserPath(localPath);
    if (!resolved) return resolved.error();
    s.Path = std::move(resolved).value();
    s.NamedPath = localPath;
  }
  if (!request.Base64.empty())
    s.UploadedContent = platform::decodeBase64(request.Base64, platform::Base64Mode::kLongestPrefix).value_or("");
  auto removable = removableFolders(homeDir);
  for (auto& root : core.chosenScanRoots()) removable.push_back(std::move(root));
  return intakeSpecimen(core, s, removable, outcome);
}

namespace {

// The entry (shown or in flight) that already holds this file and content, if any.
const core::QuarantineEntry* sameSpecimenLocked(const core::PersistentState& state, const std::string& sha256,
                                                const Specimen& specimen, const std::optional<SourceRecord>& source) {
  if (sha256.empty() || !state.Quarantine) return nullptr;
  const std::string name = platform::fileNameOrDot(specimen.Filename);
  for (const auto& e : *state.Quarantine) {
    if (e.Status != kStatusIsolated && e.Status != kStatusSealing) continue;
    if (platform::asciiLower(e.SHA256) != platform::asciiLower(sha256)) continue;
    const bool samePlace =
        source ? (e.OriginalPath == specimen.NamedPath || e.OriginalPath == source->Path) : e.OriginalFilename == name;
    if (samePlace) return &e;
  }
  return nullptr;
}

}  // namespace

platform::Result<VaultList> intakeSpecimen(core::DesktopCore& core, const Specimen& specimen,
                                           const std::vector<std::string>& removable, IntakeOutcome* outcome) {
  IntakeOutcome unused;
  if (!outcome) outcome = &unused;
  if (specimen.Path && platform::isPathInside(specimen.Path->path, core.resolvedDataDir())) {
    return makeError(ErrorCode::kInvalidInput, "files of the vault's own data folder cannot be quarantined");
  }

  std::string id;
  {
    auto lock = core.lock();
    id = reserveQuarantineIdLocked(core, nowMillis());
    core.busyVaultIdsLocked().insert(id);
  }
  // Whatever happens below, the id is released again (a thrown step stands for a crash and
  // leaves this core behind anyway).
  struct Release {
    core::DesktopCore& core;
    const std::string& id;
    ~Release() {
      auto lock = core.lock();
      core.busyVaultIdsLocked().erase(id);
    }
  } release{core, id};

  std::string content;
  std::optional<SourceRecord> source;
  if (specimen.Path) {
    SourceRecord r;
    r.Path = specimen.Path->path;
    r.Folder = specimen.Path->folder;
    r.Name = specimen.Path->name;
    r.Origin = specimen.Origin == IntakeOrigin::kWatcher ? "watcher" : "request";
    if (auto folder = platform::folderIdentity(r.Folder)) {
      r.HaveFolder = true;
      r.FolderIdentity = folder.value();
    }
    if (specimen.Path->exists) {
      // Only a regular file, and not through a link swapped in since the path was resolved: a
      // folder has no content, and a device or pipe might never end.
      auto read = platform::readRegularFileNoFollow(r.Path, kMaxIntakeBytes);
      if (read) {
        if (read.value().content.size() > kMaxIntakeBytes) {
          return makeError(ErrorCode::kInvalidInput, "file exceeds the 32 MB quarantine limit: " + r.Path);
        }
        r.WasFile = true;
        r.FileIdentity = read.value().identity;
        content = std::move(read.value().content);
      }
    }
    if (!content.empty() && !isInsideAny(r.Path, removable)) {
      return makeError(ErrorCode::kInvalidInput,
                       "not quarantined: " + r.Path +
                           " lies outside Downloads, Desktop and the folders you chose to scan, so it cannot be "
                           "moved into the vault; scan its folder first, then quarantine it from the results");
    }
    const std::string lowerName = platform::asciiLower(r.Name);
    r.RemovalIntended = !content.empty() && lowerName.find("corvane-vardel") == std::string::npos;
    source = std::move(r);
  }
  const bool fromFile = !content.empty();
  // The key of "one entry per file and content": what was read, else what the caller says.
  std::string sha256 = fromFile ? platform::sha256Hex(content) : specimen.SHA256;
  if (content.empty()) content = specimen.UploadedContent;
  if (sha256.empty() && !content.empty()) sha256 = platform::sha256Hex(content);
  if (content.empty()) content = std::string(kMetadataPlaceholderPrefix) + specimen.SHA256;
  if (source) source->ContentSHA256 = platform::sha256Hex(content);

  // A second click on the same finding, or the same content sealed meanwhile by another
  // request: the entry that holds it answers. A file still in place is the very content
  // already sealed, so taking it away loses nothing that a restore could not bring back.
  const auto alreadyHeld = [&]() -> std::optional<VaultList> {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    const auto* same = sameSpecimenLocked(state, sha256, specimen, source);
    if (!same) return std::nullopt;
    outcome->ID = same->ID;
    outcome->Outcome = std::string(kAlreadyInVault);
    if (fromFile && source->RemovalIntended) (void)platform::removeFileIfSame(source->Path, source->FileIdentity);
    return visibleLocked(state);
  };
  if (auto held = alreadyHeld()) return *held;

  core::QuarantineEntry entry;
  entry.ID = id;
  entry.OriginalFilename = platform::fileNameOrDot(specimen.Filename);
  // Shown as the caller named it; restore goes by the resolved place in the description.
  // An upload without a path has no known place: none is made up for it.
  entry.OriginalPath = !specimen.NamedPath.empty() ? specimen.NamedPath : source ? source->Path : std::string();
  // Without the caller's figure, the uploaded content's own: later intakes compare by it.
  entry.SHA256 = specimen.SHA256.empty() ? sha256 : specimen.SHA256;
  entry.MD5 = specimen.MD5;
  entry.RiskScore = specimen.RiskScore;
  entry.Verdict = specimen.Verdict;
  entry.MatchedRule = specimen.MatchedRule;
  entry.EncryptedContainer = id + ".cvq (AES-256-GCM)";
  entry.SizeBytes = specimen.SizeBytes;
  entry.QuarantinedAt = nowText();
  entry.Status = std::string(kStatusIsolated);
  if (specimen.Origin == IntakeOrigin::kWatcher) entry.TakenBy = std::string(kTakenByWatcher);
  entry.Intake = std::string(!fromFile ? kIntakeRecorded : source->RemovalIntended ? kIntakeMoved : kIntakeCopied);

  // The description first: a container never lies on disk without what it takes to list it.
  if (auto written = detail::writeDescription(core, Description{entry, source}); !written) return written.error();
  auto sealed = encryptQuarantineContainer(core, id, content);
  if (!sealed) {
    (void)platform::removeFile(detail::descriptionPath(core, id));  // nothing sealed: nothing to describe
    return sealed.error();
  }
  content = std::string();  // the specimen can be large; the vault holds it now
  reached(VaultStep::kSealed);

  {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    if (sameSpecimenLocked(state, sha256, specimen, source)) {
      // Another request sealed the same specimen while this one worked: keep its entry only.
      lock.unlock();
      shredQuarantineContainer(core, id);
      if (auto held = alreadyHeld()) return *held;
      return makeError(ErrorCode::kInvalidInput, "the vault changed during the intake; quarantine the file again");
    }
    if (!state.Quarantine) state.Quarantine.emplace();
    core::QuarantineEntry sealing = entry;
    sealing.Status = std::string(kStatusSealing);
    state.Quarantine->insert(state.Quarantine->begin(), std::move(sealing));
    core.saveStateLocked();
  }
  reached(VaultStep::kRecorded);

  bool removed = false;
  if (fromFile && source->RemovalIntended) {
    // Only the very file that was read: not a link or another file put in its place meanwhile.
    // A file that stays is still sealed; the entry then says it was copied, not moved.
    removed = platform::removeFileIfSame(source->Path, source->FileIdentity).ok();
  }
  reached(VaultStep::kSourceRemoved);

  auto lock = core.lock();
  auto& state = core.stateLocked();
  if (auto* e = findEntryLocked(state, id); e && e->Status == kStatusSealing) {
    e->Status = std::string(kStatusIsolated);
    if (entry.Intake == kIntakeMoved && !removed) e->Intake = std::string(kIntakeCopied);
    core.saveStateLocked();
    outcome->ID = id;
    outcome->Outcome = e->Intake;
  }
  return visibleLocked(state);
}

VaultList restoreQuarantined(core::DesktopCore& core, const std::string& id) {
  core::QuarantineEntry entry;
  {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    auto* e = findEntryLocked(state, id);
    if (!e || e->Status != kStatusIsolated || core.busyVaultIdsLocked().count(id)) return visibleLocked(state);
    entry = *e;
    core.busyVaultIdsLocked().insert(id);
  }
  const auto giveUp = [&] {
    auto lock = core.lock();
    core.busyVaultIdsLocked().erase(id);
    return visibleLocked(core.stateLocked());
  };

  // Nothing is destroyed unless the specimen is back in place: a container that does not open
  // (another key, tampering), a refused destination or a failed write-back leaves entry,
  // container and cache as they were.
  auto content = decryptQuarantineContainer(core, entry.ID);
  if (!content) return giveUp();
  if (!content.value().starts_with(kMetadataPlaceholderPrefix)) {
    auto destination = destinationFor(core, entry, detail::readDescription(core, entry.ID));
    if (!destination) return giveUp();
    if (destination.value() && !writeBack(core, *destination.value(), content.value())) return giveUp();
  }
  content.value().clear();
  reached(VaultStep::kWrittenBack);
  // The user vouched for this content: a visible, removable allow-list entry, not a silent
  // entry in the clean cache (which holds only what the engine found clean).
  if (!entry.SHA256.empty()) {
    (void)core.store().allow({entry.SHA256, entry.OriginalFilename, nowText(), std::string(store::kAllowedByRestore)});
  }

  {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    auto* e = findEntryLocked(state, id);
    if (!e || e->Status != kStatusIsolated) {
      core.busyVaultIdsLocked().erase(id);
      return visibleLocked(state);
    }
    // Saved before the shred: a crash from here on finishes the restore at the next start.
    e->Status = std::string(kStatusRestored);
    core.saveStateLocked();
  }
  reached(VaultStep::kMarkedRestored);

  shredQuarantineContainer(core, entry.ID);
  reached(VaultStep::kShredded);

  auto lock = core.lock();
  auto& state = core.stateLocked();
  removeEntriesLocked(state, id);
  core.busyVaultIdsLocked().erase(id);
  core.saveStateLocked();
  return visibleLocked(state);
}

VaultList deleteQuarantined(core::DesktopCore& core, const std::string& id) {
  {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    auto* e = findEntryLocked(state, id);
    if (!e || e->Status != kStatusIsolated || core.busyVaultIdsLocked().count(id)) {
      core.saveStateLocked();  // a delete always persists, also when nothing matched
      return visibleLocked(state);
    }
    // Saved before the shred: a crash in between finishes the delete at the next start rather
    // than listing the container again.
    for (auto& same : *state.Quarantine) {
      if (same.ID == id) same.Status = std::string(kStatusDeleting);
    }
    core.busyVaultIdsLocked().insert(id);
    core.saveStateLocked();
  }
  // The container path comes from the stored entry, never from the request alone.
  shredQuarantineContainer(core, id);

  auto lock = core.lock();
  auto& state = core.stateLocked();
  removeEntriesLocked(state, id);
  core.busyVaultIdsLocked().erase(id);
  core.saveStateLocked();
  return visibleLocked(state);
}

VaultList listQuarantine(core::DesktopCore& core) {
  auto lock = core.lock();
  return visibleLocked(core.stateLocked());
}

core::Json exportQuarantineReport(core::DesktopCore& core) {
  auto lock = core.lock();
  const auto& state = core.stateLocked();
  return core::sortedObject({
      {"appVersion", std::string(core::kAppVersion)},
      {"exportedAt", nowText()},
      {"quarantineItems", core::toJsonList(visibleLocked(state))},
      {"rulePackVersion", core.rulePack()->Version},
      {"scanHistory", core::toJsonList(state.ScanHistory)},
  });
}

core::VardelStatus eraseLocalFindings(core::DesktopCore& core) {
  std::vector<std::string> ids;
  {
    auto lock = core.lock();
    auto& state = core.stateLocked();
    auto& busy = core.busyVaultIdsLocked();
    if (state.Quarantine) {
      for (auto& e : *state.Quarantine) {
        if (busy.count(e.ID)) continue;  // its own operation finishes it
        e.Status = std::string(kStatusDeleting);
        if (std::find(ids.begin(), ids.end(), e.ID) == ids.end()) ids.push_back(e.ID);
      }
    }
    for (const auto& id : ids) busy.insert(id);
    state.ScanHistory.clear();
    state.CleanSHA256Cache.clear();
    state.DismissedFindings.clear();
    (void)core.store().eraseFindings();  // like the file write below: the reply reports the erase either way
    core.saveStateLocked();
  }
  shredAll(core, ids);

  auto lock = core.lock();
  auto& state = core.stateLocked();
  for (const auto& id : ids) {
    removeEntriesLocked(state, id);
    core.busyVaultIdsLocked().erase(id);
  }
  if (!state.Quarantine) state.Quarantine.emplace();  // an erased vault reads as an empty list
  core.saveStateLocked();
  return state.Vardel;
}

void reconcileVault(core::DesktopCore& core) {
  auto lock = core.lock();
  auto& state = core.stateLocked();
  if (!state.Quarantine) state.Quarantine.emplace();
  int finished = 0, dropped = 0, relisted = 0, unopened = 0;
  bool changed = false;

  std::vector<core::QuarantineEntry> kept;
  for (auto& e : *state.Quarantine) {
    const bool haveContainer =
        platform::pathExists(platform::joinPath(core.vaultDir(), e.ID + std::string(kContainerExtension)));
    if (e.Status == kStatusRestored || e.Status == kStatusDeleting) {
      shredQuarantineContainer(core, e.ID);  // the step the crash cut short
      ++finished;
      changed = true;
      continue;
    }
    if (!haveContainer || !isValidQuarantineId(e.ID)) {
      // Nothing left to restore: the specimen is back in place or gone for good.
      ++dropped;
      changed = true;
      continue;
    }
    if (e.Status == kStatusSealing) {
      auto d = detail::readDescription(core, e.ID);
      if (d && d->Source && d->Source->RemovalIntended && d->Source->WasFile) {
        // Finish the removal only for the very file that was sealed, unchanged since.
        auto now = platform::readRegularFileNoFollow(d->Source->Path, kMaxIntakeBytes);
        if (now && now.value().identity == d->Source->FileIdentity &&
            platform::sha256Hex(now.value().content) == d->Source->ContentSHA256) {
          (void)platform::removeFileIfSame(d->Source->Path, d->Source->FileIdentity);
        }
      }
      e.Status = std::string(kStatusIsolated);
      ++finished;
      changed = true;
    }
    kept.push_back(std::move(e));
  }
  *state.Quarantine = std::move(kept);

  // Containers that no entry names: an intake cut short before its entry was saved, or a
  // store that was lost. Their description (or their content) lists them again.
  std::vector<core::QuarantineEntry> found;
  if (auto names = platform::listFolderNames(core.vaultDir())) {
    for (const auto& name : names.value()) {
      const auto dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string id = name.substr(0, dot), ext = name.substr(dot);
      if (!isValidQuarantineId(id) || hasEntry(state.Quarantine, id)) continue;
      const bool container = ext == kContainerExtension;
      if (!container) {
        if (ext == detail::kDescriptionExtension &&
            !platform::pathExists(platform::joinPath(core.vaultDir(), id + std::string(kContainerExtension)))) {
          (void)platform::removeFile(platform::joinPath(core.vaultDir(), name));  // sealing never began
        }
        continue;
      }
      if (auto d = detail::readDescription(core, id)) {
        d->Entry.Status = std::string(kStatusIsolated);
        found.push_back(std::move(d->Entry));
        continue;
      }
      auto content = decryptQuarantineContainer(core, id);
      if (!content) {
        ++unopened;  // sealed under another key: left for whoever holds it
        continue;
      }
      core::QuarantineEntry e;
      e.ID = id;
      e.OriginalFilename = name;
      e.OriginalPath = platform::joinPath(platform::joinPath("~", "Downloads"), name);
      if (!content.value().starts_with(kMetadataPlaceholderPrefix)) {
        e.SHA256 = platform::sha256Hex(content.value());
        e.MD5 = platform::md5Hex(content.value());
        e.SizeBytes = static_cast<std::int64_t>(content.value().size());
      } else {
        e.SHA256 = content.value().substr(kMetadataPlaceholderPrefix.size());
      }
      e.EncryptedContainer = id + ".cvq (AES-256-GCM)";
      e.QuarantinedAt = nowText();
      e.Status = std::string(kStatusIsolated);
      found.push_back(std::move(e));
    }
  }
  if (!found.empty()) {
    relisted = static_cast<int>(found.size());
    changed = true;
    auto& list = *state.Quarantine;
    list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    // Newest first, as the list always runs: ids grow with the time of intake.
    // Every id here is "q-" and digits, so a longer id is a larger number.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.ID.size() != b.ID.size() ? a.ID.size() > b.ID.size() : a.ID > b.ID;
    });
  }

  if (changed) core.saveStateLocked();
  std::vector<std::string> parts;
  if (finished > 0) parts.push_back(std::to_string(finished) + " interrupted vault operation(s) completed");
  if (relisted > 0) parts.push_back(std::to_string(relisted) + " vault item(s) listed again from their containers");
  if (dropped > 0) parts.push_back(std::to_string(dropped) + " vault entry(ies) without a container removed");
  if (unopened > 0) {
    parts.push_back(std::to_string(unopened) + " container(s) that the current key cannot open left in place");
  }
  if (!parts.empty()) {
    std::string line = "Start-up repaired the vault: ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    core.addNoticeLocked(line + ".");
  }
}

}  // namespace host::vault
