/*
 * Runs real-time protection with one control thread and a pool of workers that share a single
 * mutex. Folder watches feed paths through noteFile into pending_. There the control thread's
 * examinePending waits for each file to settle, then moves it into queue_. Workers pop it and
 * analyse it in handle, act quarantines it or raises an alert, and results wait in finished_ until
 * recordFinished stores them in batches. applySettings re-reads the switches from the core state
 * every second or on refresh(), starting and dropping folder watches and the clipboard watch.
 */
#include "guard/guard.h"

#include <algorithm>

#include "core/json_codec.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "scan/analysis.h"
#include "scan/scan.h"
#include "threats/url_precheck.h"
#include "vault/vault.h"

namespace host::guard {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kDoubleExtRule = "CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP";
constexpr std::string_view kAutoRunMacroRule = "CV_YARA_OFFICE_AUTOOPEN_MACRO";

// Matches the exact rule id against every YARA hit, not just the first.
bool hasRule(const core::LocalAvScanResult& r, std::string_view id) {
  return std::any_of(r.YaraHits.begin(), r.YaraHits.end(), [&](const auto& h) { return h.RuleID == id; });
}

// Wall-clock time as RFC 3339 text for an event's "at"; the steady clock above only times
// settling.
std::string nowText() { return platform::formatRFC3339(platform::nowUnixSeconds()); }

}  // namespace

bool isPartialDownloadName(std::string_view name) {
  // Tested on the raw name, since the prefix has no letters to lower.
  if (name.starts_with("~$")) return true;
  const std::string lower = platform::asciiLower(name);
  // Example: "Setup.EXE.CRDOWNLOAD" lowers to end in ".crdownload" and counts as partial.
  for (std::string_view ending : {".crdownload", ".part", ".partial", ".download", ".tmp"}) {
    if (lower.ends_with(ending)) return true;
  }
  return false;
}

bool isMacroCapableOfficeName(std::string_view name) {
  const std::string lower = platform::asciiLower(name);
  // Matched by suffix after lowering, so "report.DOC" counts as macro-capable.
  for (std::string_view ending : {".docm", ".dotm", ".xlsm", ".pptm", ".doc", ".xls"}) {
    if (lower.ends_with(ending)) return true;
  }
  return false;
}

std::optional<std::string> singleWebLink(std::string_view text) {
  const std::string_view link = platform::trimAsciiSpace(text);
  if (link.empty()) return std::nullopt;
  // Any space or control byte inside the trimmed text, tabs and newlines included, rejects it;
  // bytes above 0x7f pass.
  for (unsigned char c : link) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;  // more than one word: not a bare link
  }
  const std::string lower = platform::asciiLower(link.substr(0, 8));
  std::size_t hostStart = 0;
  if (lower.starts_with("https://")) {
    hostStart = 8;
  } else if (lower.starts_with("http://")) {
    hostStart = 7;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = link.substr(hostStart);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return std::nullopt;
  // A second scheme inside is two links pasted together.
  const std::string tail = platform::asciiLower(rest);
  if (tail.find("http://") != std::string::npos || tail.find("https://") != std::string::npos) return std::nullopt;
  // The link keeps its original case; only the tests used lowered copies.
  return std::string(link);
}

std::optional<NotificationText> notificationFor(const core::Json& event) {
  // Missing or non-string fields read as empty, so a message may have gaps but is always built.
  auto text = [&](const char* key) {
    auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string action = text("action");
  const std::string name = text("fileName");
  if (action == kActionQuarantined) {
    return NotificationText{"Threat moved to the vault",
                            name + " (" + text("verdict") + ") was taken from " + text("path") + "."};
  }
  // Must come before the generic alert, since both use the alert action; clipboard events carry a
  // url and no fileName.
  if (action == kActionAlert && text("guard") == kGuardClipboard) {
    return NotificationText{"Risky link on the clipboard", text("url") + " was rated " + text("verdict") + "."};
  }
  if (action == kActionAlert) {
    return NotificationText{"Suspicious file", name + " in " + text("path") + " was rated " + text("verdict") + "."};
  }
  if (action == kActionFailed) {
    return NotificationText{"Protection could not act", name + ": " + text("error")};
  }
  // Skipped events and any unknown action give no notification.
  return std::nullopt;
}

core::Json eventJson(std::int64_t seq, const std::string& at, const std::string& storedJson) {
  // seq and at come from the store row; same-named keys in the stored JSON are dropped in their
  // favour.
  std::vector<std::pair<std::string, core::Json>> members{{"seq", seq}, {"at", at}};
  // Stored text that does not parse as an object still yields an event with seq and at alone.
  if (auto stored = core::parseObject(storedJson)) {
    for (auto it = stored->begin(); it != stored->end(); ++it) {
      if (it.key() != "seq" && it.key() != "at") members.emplace_back(it.key(), it.value());
    }
  }
  return core::sortedObject(std::move(members));
}

Guard::Guard(core::DesktopCore& core, GuardOptions options) : core_(core), options_(std::move(options)) {
  // Only the newest kept event is used: it seeds lastEvent_ so status() shows one before anything
  // new happens.
  const auto recent = core_.store().eventsAfter(0, static_cast<std::size_t>(store::Store::kEventsKept));
  if (!recent.empty()) lastEvent_ = eventJson(recent.back().seq, recent.back().at, recent.back().json);
  // At least one worker starts even when workers is zero or negative.
  for (int i = 0; i < std::max(1, options_.workers); ++i) workers_.emplace_back([this] { workerLoop(); });
  // refreshAsked_ starts true, so the control thread's first pass applies the settings at once.
  control_ = std::thread([this] { controlLoop(); });
}

Guard::~Guard() {
  {
    std::scoped_lock lock(mutex_);
    // Set under the mutex so no waiter can miss it between checking its predicate and waiting.
    stopping_ = true;
  }
  wake_.notify_all();
  workReady_.notify_all();
  // Releases watch threads blocked in noteFile, so their watches can end when the control thread
  // drops them.
  room_.notify_all();
  control_.join();  // the control thread ends the watches, so no watch callback outlives it
  // Workers see stopping_ and return without draining queue_.
  for (auto& w : workers_) w.join();
}

void Guard::refresh() {
  {
    std::scoped_lock lock(mutex_);
    refreshAsked_ = true;
  }
  wake_.notify_all();
}

GuardStatus Guard::status() const {
  std::scoped_lock lock(mutex_);
  GuardStatus s;
  // A folder counts while its watch is starting or being retried, not only while it is watching.
  s.running = !folders_.empty();
  for (const auto& f : folders_) s.folders.push_back(WatchedFolder{f->path, f->watching, f->error});
  s.lastEvent = lastEvent_;
  // Availability is asked of the platform on every call, not cached.
  s.clipboardAvailable = platform::ClipboardWatch::available();
  s.clipboardUnavailableReason = platform::clipboardUnavailableReason();
  s.clipboardWatching = clipboardWatching_;
  return s;
}

void Guard::controlLoop() {
  auto nextSettings = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The switches are read at every tick as well, so a change made by any route takes
    // effect without a restart even when nobody calls refresh().
    if (refreshAsked_ || Clock::now() >= nextSettings) {
      refreshAsked_ = false;
      // Unlocked because applySettings takes this mutex and the core's lock itself, and joins
      // dropped watches whose callbacks need this mutex.
      lock.unlock();
      applySettings();
      lock.lock();
      nextSettings = Clock::now() + std::chrono::seconds(1);
      // Loops back so stopping_ is checked again before files are examined.
      continue;
    }
    lock.unlock();
    // Both run with the mutex free and take it only briefly.
    examinePending();
    recordFinished();
    lock.lock();
    // Sleeps at most one tick; a refresh or a stop wakes it early.
    wake_.wait_for(lock, options_.tick, [this] { return stopping_ || refreshAsked_; });
  }
  // Stopping: the watches end here, on this thread, with the mutex free for their callbacks.
  std::vector<std::shared_ptr<FolderSlot>> folders = std::move(folders_);
  // Emptied so status() reports not running while the watches end.
  folders_.clear();
  clipboardWatching_ = false;
  lock.unlock();
  // The clipboard watch ends first, with the mutex free for its callback.
  clipboard_.reset();
  // Destroying the last references to the slots ends their watches.
  folders.clear();
  // Analyses that finished before the stop are still stored.
  recordFinished();
}

void Guard::applySettings() {
  Switches wanted;
  std::vector<std::string> named;
  bool clipboard = false;
  {
    // Only copies are taken under the core's lock; no watch is started while it is held.
    auto lock = core_.lock();
    const auto& v = core_.stateLocked().Vardel;
    wanted.watcher = v.DownloadsWatcherActive;
    wanted.doubleExt = v.DoubleExtBlocker;
    wanted.macro = v.OfficeMacroShield;
    if (v.WatchedDirectories) named = *v.WatchedDirectories;
    clipboard = v.ClipboardUrlGuard;
  }
  applyClipboard(clipboard);
  // The homeDir option, when set, replaces the platform's home directory.
  const std::string home = options_.homeDir ? options_.homeDir() : platform::homeDir();
  std::vector<std::string> paths;
  // With every file switch off, paths stays empty and every folder watch below is dropped; the
  // clipboard guard works on its own.
  if (wanted.any()) {
    for (const auto& n : named) {
      const std::string trimmed(platform::trimUnicodeSpace(n));
      if (trimmed.empty()) continue;
      if (trimmed.starts_with("~") && home.empty()) continue;  // no home to expand it with
      std::string path = scan::expandHome(trimmed, home);
      while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
      // The vault and the data folder are never watched: the vault's own files arrive there.
      auto resolved = platform::resolveUserPath(path);
      // The folder is skipped both when it lies inside the data dir and when it contains it, such
      // as a home folder holding the data dir; a path that does not resolve is kept as named.
      if (resolved && (platform::isPathInside(resolved.value().path, core_.resolvedDataDir()) ||
                       platform::isPathInside(core_.resolvedDataDir(), resolved.value().path))) {
        continue;
      }
      // Duplicates are compared after trimming, expansion and dropping trailing separators, so
      // "~/Downloads/" and "~/Downloads" become one.
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }

  std::vector<std::shared_ptr<FolderSlot>> dropped;
  std::vector<std::shared_ptr<FolderSlot>> added;
  {
    std::scoped_lock lock(mutex_);
    // Published under the mutex before the folder changes, so noteFile and handle see the new
    // switches at once.
    switches_ = wanted;
    std::vector<std::shared_ptr<FolderSlot>> kept;
    for (auto& f : folders_) {
      (std::find(paths.begin(), paths.end(), f->path) != paths.end() ? kept : dropped).push_back(f);
    }
    // Marking them dropped lets any of their watch threads waiting in noteFile give up once room_
    // is notified.
    for (auto& f : dropped) f->dropped = true;
    for (const auto& p : paths) {
      if (std::none_of(kept.begin(), kept.end(), [&](const auto& f) { return f->path == p; })) {
        auto slot = std::make_shared<FolderSlot>();
        slot->path = p;
        // The start time bounds the rescan after an overflow to files modified since then.
        slot->startedUnixNanos = platform::nowUnixNanos();
        // Shown as the folder's error until its watch reports its state.
        slot->error = "starting";
        added.push_back(slot);
        kept.push_back(slot);
      }
    }
    folders_ = std::move(kept);
    removable_.clear();
    for (const auto& f : folders_) {
      // Rebuilt from the kept folders that resolve and exist now; a folder that appears later
      // joins at a later settings pass.
      if (auto r = platform::resolveUserPath(f->path); r && r.value().exists) removable_.push_back(r.value().path);
    }
    if (!wanted.any()) {
      // With all file switches off, files waiting to settle or queued for a worker are forgotten.
      pending_.clear();
      queue_.clear();
    } else {
      for (auto it = pending_.begin(); it != pending_.end();) {
        // Pending files outside every remaining folder are dropped; queued ones are left to the
        // workers.
        const bool watched = std::any_of(folders_.begin(), folders_.end(),
                                         [&](const auto& f) { return platform::isPathInside(it->first, f->path); });
        it = watched ? std::next(it) : pending_.erase(it);
      }
    }
  }
  // Wakes watch threads waiting for room or for their slot to be dropped.
  room_.notify_all();
  dropped.clear();  // ends those watches (and waits for their threads) outside the mutex

  for (auto& slot : added) {
    // The state callbacks hold only a weak reference and do nothing once the slot is gone.
    std::weak_ptr<FolderSlot> weak = slot;
    platform::FolderWatchCallbacks callbacks;
    const std::string folder = slot->path;
    // The slot owns the watch, so it outlives every callback of it.
    callbacks.onFile = [this, folder, from = slot.get()](const std::string& name) {
      if (isPartialDownloadName(name)) return;  // looked at once renamed to its final name
      noteFile(platform::joinPath(folder, name), from);
    };
    callbacks.onState = [this, weak](bool watching, const std::string& error) {
      std::scoped_lock lock(mutex_);
      if (auto s = weak.lock()) {
        s->watching = watching;
        s->error = error;
      }
    };
    callbacks.onOverflow = [this, weak] {
      std::scoped_lock lock(mutex_);
      if (auto s = weak.lock()) s->overflowed = true;
    };
    // Started with the mutex free, because the callbacks take it.
    auto watch = platform::FolderWatch::start(folder, std::move(callbacks), options_.retry);
    std::scoped_lock lock(mutex_);
    // Stored under the mutex, since status() and the stop path read folders_ under it.
    slot->watch = std::move(watch);
  }
}

void Guard::noteFile(const std::string& path, const FolderSlot* from) {
  std::unique_lock lock(mutex_);
  if (stopping_ || !switches_.any()) return;
  if (auto it = inFlight_.find(path); it != inFlight_.end()) {
    it->second = true;  // changed while being analysed: looked at again afterwards
    return;
  }
  if (pending_.count(path) || std::find(queue_.begin(), queue_.end(), path) != queue_.end()) {
    // A repeat event restarts the settle wait for a pending path; a path already queued is left as
    // it is.
    if (auto it = pending_.find(path); it != pending_.end()) it->second.stableSince = Clock::now();
    return;  // one entry per path, however many events it gets
  }
  // A full table holds the watch back: the system keeps the events meanwhile.
  if (from) {
    // Woken through room_, which examinePending, applySettings and the destructor notify.
    room_.wait(lock, [&] { return stopping_ || from->dropped || pending_.size() < options_.pendingCap; });
    if (stopping_ || from->dropped) return;
  }
  // Size -1 never matches a real file, so the first examination only records size and time and
  // starts the settle wait.
  pending_.emplace(path, Pending{-1, 0, Clock::now()});
}

void Guard::listAgain(const std::string& folder, std::int64_t sinceUnixNanos) {
  // A folder that cannot be listed is skipped.
  auto entries = platform::listFolderEntries(folder);
  if (!entries) return;
  for (const auto& e : entries.value()) {
    if (e.kind == platform::EntryKind::kRegular && e.modifiedUnixNanos >= sinceUnixNanos &&
        !isPartialDownloadName(e.name)) {
      // Passes no slot, so a full table never blocks the control thread here; the table may grow
      // past its cap.
      noteFile(platform::joinPath(folder, e.name), nullptr);
    }
  }
}

void Guard::examinePending() {
  std::vector<std::pair<std::string, std::int64_t>> overflowed;
  std::vector<std::string> paths;
  {
    std::scoped_lock lock(mutex_);
    for (auto& f : folders_) {
      if (f->overflowed) {
        // Cleared under the mutex, so an overflow during the rescan triggers another rescan.
        f->overflowed = false;
        overflowed.emplace_back(f->path, f->startedUnixNanos);
      }
    }
    // A snapshot of the paths; the file checks below run without the mutex.
    for (const auto& [path, p] : pending_) paths.push_back(path);
  }
  // Rescans run before the snapshot is examined, so the paths they add wait for the next tick.
  for (const auto& [folder, since] : overflowed) listAgain(folder, since);

  const auto now = Clock::now();
  std::vector<std::string> ready, tooLarge;
  std::map<std::string, Pending> updates;
  std::vector<std::string> gone;
  for (const auto& path : paths) {
    // Links are not followed: a link in a watched folder could point anywhere.
    auto stat = platform::statNoFollow(path);
    if (!stat || stat.value().kind != platform::EntryKind::kRegular) {
      gone.push_back(path);  // deleted before analysis, or no regular file: dropped
      continue;
    }
    const platform::FolderEntry* info = &stat.value();
    Pending p;
    {
      std::scoped_lock lock(mutex_);
      auto it = pending_.find(path);
      // Skipped when applySettings removed the path meanwhile.
      if (it == pending_.end()) continue;
      p = it->second;
    }
    // Example: with settle at 1000 ms, a file still growing keeps resetting stableSince and
    // becomes ready a full second after its last change.
    if (info->size != p.size || info->modifiedUnixNanos != p.modified) {
      updates[path] = Pending{info->size, info->modifiedUnixNanos, now};
      continue;
    }
    if (now - p.stableSince < options_.settle) continue;
    // Files over the limit are dropped and reported only after the mutex is released.
    if (info->size > static_cast<std::int64_t>(scan::kMaxScanBytes)) {
      tooLarge.push_back(path);
      continue;
    }
    switch (platform::probeReadable(path)) {
      case platform::ReadProbe::kReady:
        ready.push_back(path);
        break;
      case platform::ReadProbe::kBusy:  // still held by its writer: wait another window
        updates[path] = Pending{info->size, info->modifiedUnixNanos, now};
        break;
      case platform::ReadProbe::kGone:
        gone.push_back(path);
        break;
    }
  }
  {
    std::scoped_lock lock(mutex_);
    for (const auto& path : gone) pending_.erase(path);
    for (const auto& path : tooLarge) pending_.erase(path);
    for (auto& [path, p] : updates) {
      // Updates apply only to paths still pending, so a removal made in between is not undone.
      if (auto it = pending_.find(path); it != pending_.end()) it->second = p;
    }
    for (const auto& path : ready) {
      if (queue_.size() >= options_.queueCap) break;  // the rest wait for the workers here
      // A path removed meanwhile is not queued.
      if (pending_.erase(path) == 0) continue;
      queue_.push_back(path);
    }
  }
  room_.notify_all();
  workReady_.notify_all();
  for (const auto& path : tooLarge)
    addEvent(kActionSkipped, path, nullptr, "", "", "file exceeds the 32 MB scan limit");
}

void Guard::workerLoop() {
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A stop ends the worker even with files still queued.
      if (stopping_) return;
      path = std::move(queue_.front());
      queue_.pop_front();
      // Marks the path in flight, so new events for it only set its flag instead of adding a
      // second entry.
      inFlight_[path] = false;
    }
    handle(path);
    bool again = false;
    {
      std::scoped_lock lock(mutex_);
      again = inFlight_[path];
      inFlight_.erase(path);
    }
    // A file changed during analysis goes back to pending and must settle again.
    if (again) noteFile(path, nullptr);
  }
}

void Guard::handle(const std::string& path) {
  Switches switches;
  {
    std::scoped_lock lock(mutex_);
    // Copied once, so a settings change during analysis cannot mix switches within one file.
    switches = switches_;
  }
  if (!switches.any()) return;
  if (scan::isExcluded(core_, path)) return;  // the user's exclusions: left alone, not even read
  auto read = platform::readRegularFileNoFollow(path, scan::kMaxScanBytes);
  if (!read) return;  // gone or replaced by something else since it settled
  // A file that grew past the limit after it settled is reported as skipped, not analysed.
  if (read.value().content.size() > scan::kMaxScanBytes) {
    addEvent(kActionSkipped, path, nullptr, "", "", "file exceeds the 32 MB scan limit");
    return;
  }
  const std::string name = platform::lastPathElementOrRoot(path);
  scan::Analysis analysis;
  {
    const std::string content = std::move(read.value().content);  // let go of it once analysed
    analysis = scan::analyzeContent(core_, name, path, content, true, false);
  }
  if (options_.onAnalysed) options_.onAnalysed(path, analysis.result);
  act(path, analysis.result, switches);
  std::scoped_lock lock(mutex_);
  // Stored later by the control thread in recordFinished; only results with record set reach the
  // store.
  finished_.push_back(Finished{std::move(analysis.result), analysis.record});
}

void Guard::act(const std::string& path, const core::LocalAvScanResult& result, const Switches& switches) {
  if (result.AllowedBy) return;  // the user chose to keep this content
  if (scan::allowedContent(core_, result.SHA256)) return;
  std::string_view guard;
  // The order decides which guard is named when several apply: watcher, then double-extension
  // blocker, then macro shield. Example: with the watcher on, a MALICIOUS file that also hits the
  // double-extension rule is attributed to the watcher.
  if (switches.watcher && result.Verdict == "MALICIOUS") {
    guard = kGuardWatcher;
  } else if (switches.doubleExt && hasRule(result, kDoubleExtRule)) {
    guard = kGuardDoubleExt;
  } else if (switches.macro && isMacroCapableOfficeName(result.Filename) && hasRule(result, kAutoRunMacroRule)) {
    guard = kGuardMacro;
  }
  if (guard.empty()) {
    // Only the watcher alerts on SUSPICIOUS; the blocker switches alone never raise an alert.
    if (switches.watcher && result.Verdict == "SUSPICIOUS")
      addEvent(kActionAlert, path, &result, kGuardWatcher, "", "");
    return;
  }

  auto resolved = platform::resolveUserPath(path);
  if (!resolved) {
    addEvent(kActionFailed, path, &result, guard, "", resolved.error().message);
    return;
  }
  vault::Specimen s;
  s.Filename = result.Filename;
  s.Path = resolved.value();
  s.NamedPath = path;
  s.SHA256 = result.SHA256;
  s.MD5 = result.MD5;
  s.RiskScore = result.RiskScore;
  s.Verdict = result.Verdict;
  // Only the first YARA hit is named.
  s.MatchedRule = result.YaraHits.empty() ? "" : result.YaraHits.front().RuleID;
  s.SizeBytes = result.SizeBytes;
  s.Origin = vault::IntakeOrigin::kWatcher;
  std::vector<std::string> removable;
  {
    std::scoped_lock lock(mutex_);
    // Copied under the mutex so the intake runs without holding it.
    removable = removable_;
  }
  vault::IntakeOutcome outcome;
  auto taken = vault::intakeSpecimen(core_, s, removable, &outcome);
  if (!taken) {
    addEvent(kActionFailed, path, &result, guard, "", taken.error().message);
    return;
  }
  // The entry this intake made, or the one that already held this file and content.
  const std::string id = outcome.ID;
  // A path that still exists after intake is how a failed removal is detected.
  if (platform::pathExists(path)) {
    // Sealed, but the file could not be removed (or another file took its name meanwhile).
    addEvent(kActionFailed, path, &result, guard, id, "the file was sealed in the vault but could not be removed");
    return;
  }
  addEvent(kActionQuarantined, path, &result, guard, id, "");
}

void Guard::recordFinished() {
  std::vector<Finished> batch;
  {
    std::scoped_lock lock(mutex_);
    batch.swap(finished_);
  }
  std::vector<const core::LocalAvScanResult*> results;
  for (const auto& f : batch) {
    if (f.record) results.push_back(&f.result);
  }
  if (!results.empty()) scan::recordAnalyses(core_, results);  // one store write for the batch
}

void Guard::addEvent(std::string_view action, const std::string& path, const core::LocalAvScanResult* result,
                     std::string_view guard, const std::string& vaultId, const std::string& error) {
  std::vector<std::pair<std::string, core::Json>> members{
      {"action", std::string(action)},
      {"path", path},
      {"fileName", platform::lastPathElementOrRoot(path)},
  };
  if (!guard.empty()) members.emplace_back("guard", std::string(guard));
  if (result) {
    members.emplace_back("verdict", result->Verdict);
    members.emplace_back("riskScore", result->RiskScore);
    members.emplace_back("sha256", result->SHA256);
    // Only the first YARA hit is named, as in the vault entry.
    if (!result->YaraHits.empty()) members.emplace_back("matchedRule", result->YaraHits.front().RuleID);
  }
  if (!vaultId.empty()) members.emplace_back("vaultId", vaultId);
  if (!error.empty()) members.emplace_back("error", error);
  recordEvent(action, std::move(members));
}

void Guard::recordEvent(std::string_view action, std::vector<std::pair<std::string, core::Json>> members) {
  // The store keeps the event without seq and at; eventJson merges them in when the event is
  // shown.
  const std::string stored = core::encodeReply(core::sortedObject(std::move(members)));
  const std::string at = nowText();
  auto seq = core_.store().appendEvent(at, std::string(action), stored);
  // A failed append leaves lastEvent_ unchanged and calls no hook.
  if (!seq) return;
  core::Json event = eventJson(seq.value(), at, stored);
  {
    std::scoped_lock lock(mutex_);
    lastEvent_ = event;
  }
  // The hook runs after the mutex is released, on the thread that raised the event.
  if (options_.onEvent) options_.onEvent(event);
}

void Guard::applyClipboard(bool wanted) {
  // Nothing to do when the watch already matches the switch.
  if (wanted == (clipboard_ != nullptr)) return;
  if (wanted) {
    // Without a clipboard the switch stays on but nothing is watched, and the next settings pass
    // tries again.
    if (!platform::ClipboardWatch::available()) return;
    clipboard_ = platform::ClipboardWatch::start([this](const std::string& text) { checkClipboardText(text); });
  } else {
    clipboard_.reset();  // waits for the watch's thread; its callback takes the mutex
  }
  std::scoped_lock lock(mutex_);
  clipboardWatching_ = clipboard_ != nullptr;
}

void Guard::checkClipboardText(const std::string& text) {
  const auto link = singleWebLink(text);
  // Nothing happens unless the whole text is one link.
  if (!link) return;
  const threats::ClipboardUrlVerdict v = threats::evaluateURLPrecheck(*link);
  // Any other verdict raises nothing.
  if (v.Verdict != "SUSPICIOUS" && v.Verdict != "MALICIOUS") return;
  // Carries no path or fileName; notificationFor's clipboard branch uses url and verdict instead.
  recordEvent(kActionAlert, {{"action", std::string(kActionAlert)},
                             {"guard", std::string(kGuardClipboard)},
                             {"url", v.RawURL},
                             {"host", v.NormalizedHost},
                             {"verdict", v.Verdict},
                             {"riskScore", v.RiskScore},
                             {"findings", v.Findings}});
}

}  // namespace host::guard
