#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "scan/analysis.h"
#include "scan/scan.h"

namespace host::scan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, file id

// Files waiting for a worker. Small: the walk only needs to stay a little ahead of analysis,
// and a deep queue would make a cancel wait for nothing.
constexpr std::size_t kQueueCapacity = 64;
// A full queue makes the lister wait until it has drained to this, then refill it in one go:
// waking it for every file taken would cost a switch between threads per file.
constexpr std::size_t kQueueRefillBelow = kQueueCapacity / 2;
// Results are recorded in groups: at least this often, or sooner when this many wait.
constexpr auto kRecordInterval = 100ms;
constexpr std::size_t kRecordGroup = 512;
// The history in local_store.json shows the newest results only; rewriting that file (under
// the core mutex, flushed to disk) every 100 ms would hold up every other scan, so it follows
// once a second and at the end. The results themselves are in the database by then.
constexpr auto kHistoryInterval = 1s;
constexpr std::size_t kHistoryShown = 50;
constexpr auto kCancelWait = 5s;
// Files known clean held in memory for one job: 32 MiB at most.
constexpr std::size_t kCleanStampsHeld = 1'000'000;
// Unchanged files in a row after which the walk, not analysis, is what the job waits for.
constexpr int kUnchangedRunForHelpers = 256;

// Files being analysed right now by any job. A second job that reaches the same file waits
// for the first to finish it, so no file is ever read and analysed twice at the same time.
class InFlight {
 public:
  bool claim(const FileKey& key, const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    while (busy_.count(key) > 0) {
      if (cancelled.load()) return false;
      released_.wait_for(lock, 20ms);
    }
    busy_.insert(key);
    return true;
  }
  void release(const FileKey& key) {
    {
      std::scoped_lock lock(mutex_);
      busy_.erase(key);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<FileKey> busy_;
};

InFlight& inFlight() {
  static InFlight files;
  return files;
}

struct Task {
  std::string path;
  std::string name;
  platform::FolderEntry entry;
};

}  // namespace

std::string_view jobStateName(JobState state) {
  switch (state) {
    case JobState::kRunning:
      return "running";
    case JobState::kDone:
      return "done";
    case JobState::kCancelled:
      return "cancelled";
    case JobState::kFailed:
      return "failed";
  }
  return "failed";
}

core::Json toJson(const JobSnapshot& job, bool withLists) {
  core::Json paths = core::Json::array();
  for (const auto& p : job.paths) paths.push_back(p);
  std::vector<std::pair<std::string, core::Json>> members = {
      {"id", job.id},
      {"state", std::string(jobStateName(job.state))},
      {"paths", std::move(paths)},
      {"recursive", job.recursive},
      {"fullRescan", job.fullRescan},
      {"filesFound", job.filesFound},
      {"filesDone", job.filesDone},
      {"bytesDone", job.bytesDone},
      {"currentPath", job.currentPath},
      {"startedAt", job.startedAt},
      {"elapsedMs", job.elapsedMs},
      {"skipped", core::sortedObject({{"excluded", job.skipped.excluded},
                                      {"notRegular", job.skipped.notRegular},
                                      {"tooLarge", job.skipped.tooLarge},
                                      {"unreadable", job.skipped.unreadable},
                                      {"unchanged", job.skipped.unchanged},
                                      {"allowed", job.skipped.allowed}})},
      {"errorCount", job.errorCount},
      {"findingCount", job.findingCount},
  };
  if (withLists) {
    core::Json errors = core::Json::array();
    for (const auto& e : job.errors) errors.push_back(core::sortedObject({{"path", e.path}, {"error", e.error}}));
    members.emplace_back("errors", std::move(errors));
    members.emplace_back("findings", core::toJsonList(job.findings));
  }
  return core::sortedObject(std::move(members));
}

// One job: the walk on one thread, the analysis on a pool, the recording on a third.
struct ScanJobs::Job : std::enable_shared_from_this<Job> {
  // Constant after start.
  const std::string id;
  core::DesktopCore& core;
  const JobOptions& options;
  const JobRequest request;
  const std::string packVersion;
  const Clock::time_point started = Clock::now();
  std::optional<FileKey> vaultKey;
  std::atomic<bool> cancelled{false};

  // Guarded by mutex.
  mutable std::mutex mutex;
  // Separate waits for the two sides of the queue, so a task added wakes one worker and a
  // drained queue wakes the listers, not every thread of the job.
  std::condition_variable taskReady;      // a task added, the walk ended, cancel
  std::condition_variable roomReady;      // the queue drained to kQueueRefillBelow, cancel
  std::condition_variable recordWaiting;  // a group is ready, or the last worker ended
  std::condition_variable threadsEnded;
  JobSnapshot snap;  // its two lists stay empty; they are kept below
  std::vector<JobError> errors;
  std::vector<core::LocalAvScanResult> findings;
  std::deque<Task> queue;
  bool walkDone = false;
  int workersLeft = 0;
  int threadsRunning = 0;
  bool anyRootTaken = false;
  std::vector<core::LocalAvScanResult> pendingResults;
  std::vector<store::FileMeta> pendingFiles;
  // What was known clean when the walk began, sorted by identity (read-only during the walk).
  std::optional<std::vector<store::FileStamp>> cleanStamps;
  // Files found unchanged in a row, since the last one queued for analysis.
  std::atomic<int> unchangedRun{0};

  Job(core::DesktopCore& c, const JobOptions& o, JobRequest r, std::string jobId)
      : id(std::move(jobId)), core(c), options(o), request(std::move(r)), packVersion(c.rulePack()->Version) {
    snap.id = id;
    snap.paths = request.paths;
    snap.recursive = request.recursive;
    snap.fullRescan = request.fullRescan;
    snap.startedAt = platform::formatRFC3339(platform::nowUnixSeconds());
    if (auto vault = platform::statFollowing(core.vaultDir()))
      vaultKey = FileKey{vault.value().device, vault.value().fileId};
  }

  JobSnapshot snapshot(bool withLists) const {
    std::scoped_lock lock(mutex);
    JobSnapshot copy = snap;
    if (withLists) {
      copy.errors = errors;
      copy.findings = findings;
    }
    if (copy.state == JobState::kRunning) {
      copy.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    }
    return copy;
  }

  JobState state() const {
    std::scoped_lock lock(mutex);
    return snap.state;
  }

  void addErrorLocked(std::string path, std::string error) {
    ++snap.errorCount;
    if (errors.size() < kJobListCap) errors.push_back({std::move(path), std::move(error)});
  }

  void requestCancel() {
    cancelled.store(true);
    std::scoped_lock lock(mutex);
    taskReady.notify_all();
    roomReady.notify_all();
    recordWaiting.notify_all();
  }

  // --- the walk ---------------------------------------------------------------------------

  bool isVault(const std::string& path, const FileKey& key) const {
    return (vaultKey && *vaultKey == key) || platform::pathIsWithin(path, core.vaultDir());
  }

  // Hands a file to the workers, waiting while the queue is full. False once cancelled.
  bool enqueue(Task task) {
    std::unique_lock lock(mutex);
    if (queue.size() >= kQueueCapacity) {
      roomReady.wait(lock, [&] { return queue.size() <= kQueueRefillBelow || cancelled.load(); });
    }
    if (cancelled.load()) return false;
    queue.push_back(std::move(task));
    taskReady.notify_one();
    return true;
  }

  // Counts one regular file and either settles it here (excluded, too large, unchanged) or
  // queues it for analysis.
  bool takeFile(const std::string& path, const platform::FolderEntry& e, const store::Exclusions& exclusions) {
    {
      std::scoped_lock lock(mutex);
      ++snap.filesFound;
      if (isExcluded(exclusions, path)) {
        ++snap.skipped.excluded;
        ++snap.filesDone;
        return true;
      }
      if (e.size > static_cast<std::int64_t>(kMaxScanBytes)) {
        ++snap.skipped.tooLarge;
        ++snap.filesDone;
        addErrorLocked(path, "file exceeds 32 MB local scan limit");
        return true;
      }
    }
    if (!request.fullRescan && knownUnchanged(e)) {
      unchangedRun.fetch_add(1);
      {
        std::scoped_lock lock(mutex);
        ++snap.skipped.unchanged;
        ++snap.filesDone;
        return true;
      }
    }
    unchangedRun.store(0);
    return enqueue(Task{path, e.name, e});
  }

  // Unchanged since it was last found clean under this rule pack: nothing new to learn.
  bool knownUnchanged(const platform::FolderEntry& e) const {
    if (cleanStamps) {
      const auto key = std::pair(e.device, e.fileId);
      const auto it = std::lower_bound(cleanStamps->begin(), cleanStamps->end(), key,
                                       [](const store::FileStamp& s, const auto& k) { return s.key() < k; });
      return it != cleanStamps->end() && it->key() == key && it->size == e.size &&
             it->modifiedUnixNanos == e.modifiedUnixNanos;
    }
    const auto known = core.store().fileMeta(e.device, e.fileId);
    return known && known->size == e.size && known->modifiedUnixNanos == e.modifiedUnixNanos &&
           known->packVersion == packVersion && known->verdict == "CLEAN";
  }

  // The folders of one chosen tree still to be listed, shared by the threads that list them.
  struct TreeWalk {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> folders;  // the last pushed is listed next
    std::set<FileKey> visited;
    int listing = 0;  // folders being listed now: they may still add sub-folders
    bool stop = false;
  };

  // Walks one chosen folder. Links are never followed, so the walk cannot leave the tree or
  // come back into it through a link; a folder reached twice (a bind mount) is entered once.
  // Listing is mostly waiting on the system, so a few threads list folders side by side; a
  // second run over an unchanged tree is nothing but listing.
  void walk(const std::string& root, const FileKey& rootKey, const store::Exclusions& exclusions) {
    TreeWalk tree;
    tree.folders.push_back(root);
    tree.visited.insert(rootKey);
    std::vector<std::thread> helpers;
    // Helpers join only once the listing itself holds the job up (a run of unchanged files):
    // while files wait for analysis, more listers would only take time from the workers.
    const int walkers = request.recursive ? std::clamp(platform::logicalCpuCount(), 1, 4) : 1;
    const auto addHelpers = [&] {
      if (!helpers.empty() || walkers < 2 || unchangedRun.load() < kUnchangedRunForHelpers) return;
      for (int i = 1; i < walkers; ++i) {
        try {
          helpers.emplace_back([this, &tree, &exclusions] { walkFrom(tree, exclusions, nullptr); });
        } catch (const std::system_error&) {
          break;  // no thread to be had: the others list it all
        }
      }
    };
    walkFrom(tree, exclusions, addHelpers);
    for (auto& t : helpers) t.join();
  }

  void walkFrom(TreeWalk& tree, const store::Exclusions& exclusions, const std::function<void()>& afterFolder) {
    for (;;) {
      if (afterFolder) afterFolder();
      std::string folder;
      {
        std::unique_lock lock(tree.mutex);
        tree.changed.wait(lock, [&] { return !tree.folders.empty() || tree.listing == 0 || tree.stop; });
        if (tree.folders.empty() || tree.stop || cancelled.load()) {
          tree.changed.notify_all();
          return;
        }
        folder = std::move(tree.folders.back());
        tree.folders.pop_back();
        ++tree.listing;
      }
      const bool goOn = listFolder(folder, tree, exclusions);
      {
        std::scoped_lock lock(tree.mutex);
        --tree.listing;
        if (!goOn) tree.stop = true;
      }
      tree.changed.notify_all();
    }
  }

  // Lists one folder: files are taken, sub-folders handed back to the walk. False once cancelled.
  bool listFolder(const std::string& folder, TreeWalk& tree, const store::Exclusions& exclusions) {
    auto listed = platform::listFolderEntries(folder);
    if (!listed) {
      std::scoped_lock lock(mutex);
      addErrorLocked(folder, listed.error().message);
      return true;
    }
    auto& entries = listed.value();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& e : entries) {
      if (cancelled.load()) return false;
      const std::string path = platform::joinPath(folder, e.name);
      switch (e.kind) {
        case platform::EntryKind::kDirectory: {
          if (!request.recursive) break;
          const FileKey key{e.device, e.fileId};
          {
            std::scoped_lock lock(tree.mutex);
            if (!tree.visited.insert(key).second) break;
          }
          if (isVault(path, key) || isExcluded(exclusions, path)) {
            std::scoped_lock lock(mutex);
            ++snap.skipped.excluded;
            break;
          }
          subfolders.push_back(path);
          break;
        }
        case platform::EntryKind::kRegular:
          if (!takeFile(path, e, exclusions)) return false;
          break;
        case platform::EntryKind::kLink:
        case platform::EntryKind::kOther: {
          std::scoped_lock lock(mutex);
          ++snap.skipped.notRegular;
          break;
        }
        case platform::EntryKind::kGone:
          break;  // removed while the folder was read
      }
    }
    // Sub-folders in name order, depth first.
    std::scoped_lock lock(tree.mutex);
    tree.folders.insert(tree.folders.end(), subfolders.rbegin(), subfolders.rend());
    return true;
  }

  // Settles one chosen path: a folder is walked, a file queued; anything else is an error of
  // that path alone, and the other paths still run.
  void takeRoot(const std::string& given, const store::Exclusions& exclusions) {
    const std::string path = expandHome(platform::trimUnicodeSpace(given), options.homeDir);
    if (path.empty()) return;
    auto info = platform::statFollowing(path);
    const auto fail = [&](std::string error) {
      std::scoped_lock lock(mutex);
      addErrorLocked(path, std::move(error));
    };
    if (!info) {
      return fail(info.error().code == platform::ErrorCode::kNotFound ? "path not found: " + path
                                                                      : info.error().message);
    }
    const platform::FolderEntry& e = info.value();
    const FileKey key{e.device, e.fileId};
    if (e.kind == platform::EntryKind::kDirectory) {
      if (isVault(path, key)) return fail("the quarantine vault is never scanned: " + path);
      if (isExcluded(exclusions, path)) return fail("excluded from scans: " + path);
      {
        std::scoped_lock lock(mutex);
        anyRootTaken = true;
      }
      return walk(platform::normalizePath(path), key, exclusions);
    }
    if (e.kind != platform::EntryKind::kRegular) {
      {
        std::scoped_lock lock(mutex);
        ++snap.skipped.notRegular;
      }
      return fail("not a regular file or folder: " + path);
    }
    if (isVault(path, key)) return fail("the quarantine vault is never scanned: " + path);
    {
      std::scoped_lock lock(mutex);
      anyRootTaken = true;
    }
    (void)takeFile(path, e, exclusions);
  }

  void runWalk() {
    const auto exclusions = core.store().exclusions();  // one view for the whole walk
    // One read of what is known clean instead of a query per file; past the bound, the
    // per-file query keeps memory small.
    if (!request.fullRescan) cleanStamps = core.store().cleanFileStamps(packVersion, kCleanStampsHeld);
    for (const std::string& root : request.paths) {
      if (cancelled.load()) break;
      takeRoot(root, *exclusions);
    }
    std::scoped_lock lock(mutex);
    walkDone = true;
    taskReady.notify_all();
    recordWaiting.notify_all();
  }

  // --- the workers ------------------------------------------------------------------------

  std::optional<Task> nextTask() {
    std::unique_lock lock(mutex);
    taskReady.wait(lock, [&] { return !queue.empty() || walkDone || cancelled.load(); });
    if (cancelled.load() || queue.empty()) return std::nullopt;
    Task t = std::move(queue.front());
    queue.pop_front();
    // Every lister waiting may go on (several list side by side on a long unchanged run).
    if (queue.size() == kQueueRefillBelow) roomReady.notify_all();
    return t;
  }

  // `content` is the worker's own buffer, kept from file to file.
  void analyzeOne(const Task& task, std::string& content) {
    {
      std::scoped_lock lock(mutex);
      snap.currentPath = task.path;
    }
    platform::Status read = platform::Ok{};
    if (options.readFile) {
      auto given = options.readFile(task.path, kMaxScanBytes);
      if (given) {
        content = std::move(given).value();
      } else {
        read = given.error();
      }
    } else {
      read = platform::readRegularFileInto(task.path, kMaxScanBytes, content);
    }
    if (!read || content.size() > kMaxScanBytes) {
      std::scoped_lock lock(mutex);
      ++snap.filesDone;
      if (!read) {
        ++snap.skipped.unreadable;
        addErrorLocked(task.path, read.error().message);
      } else {
        ++snap.skipped.tooLarge;  // grew past the cap after it was listed
        addErrorLocked(task.path, "file exceeds 32 MB local scan limit");
      }
      return;
    }
    // The pool already spreads files over the cores, so no file takes a second thread.
    Analysis a = analyzeContent(core, task.name, task.path, content, false, false);
    const auto size = static_cast<std::int64_t>(content.size());

    std::scoped_lock lock(mutex);
    ++snap.filesDone;
    snap.bytesDone += size;
    const core::LocalAvScanResult& r = a.result;
    if (r.AllowedBy) {
      ++snap.skipped.allowed;
    } else if (r.Verdict != "CLEAN") {
      ++snap.findingCount;
      if (findings.size() < kJobListCap) findings.push_back(r);
    }
    // Only what was read as listed describes the file; a file changed meanwhile is looked at
    // afresh next time.
    if (size == task.entry.size) {
      pendingFiles.push_back(
          {task.entry.device, task.entry.fileId, size, task.entry.modifiedUnixNanos, r.SHA256, r.Verdict, packVersion});
    }
    pendingResults.push_back(std::move(a.result));
    if (pendingResults.size() >= kRecordGroup) recordWaiting.notify_all();
  }

  void runWorker() {
    // Held until the job ends, at most one capped file's size per worker.
    std::string content;
    while (auto task = nextTask()) {
      const FileKey key{task->entry.device, task->entry.fileId};
      if (!inFlight().claim(key, cancelled)) break;
      analyzeOne(*task, content);
      inFlight().release(key);
    }
    std::scoped_lock lock(mutex);
    --workersLeft;
    recordWaiting.notify_all();
  }

  // --- recording --------------------------------------------------------------------------

  void runRecorder() {
    std::deque<core::LocalAvScanResult> historyTail;  // newest last
    auto historyDue = Clock::now() + kHistoryInterval;
    for (;;) {
      std::vector<core::LocalAvScanResult> results;
      std::vector<store::FileMeta> files;
      bool last;
      {
        std::unique_lock lock(mutex);
        recordWaiting.wait_for(lock, kRecordInterval,
                               [&] { return pendingResults.size() >= kRecordGroup || (walkDone && workersLeft == 0); });
        results.swap(pendingResults);
        files.swap(pendingFiles);
        // Once the walk and every worker have ended, nothing more can arrive.
        last = walkDone && workersLeft == 0;
      }
      std::vector<const core::LocalAvScanResult*> toRecord;
      for (const auto& r : results) toRecord.push_back(&r);
      recordAnalyses(core, toRecord, files, false);
      for (auto& r : results) {
        historyTail.push_back(std::move(r));
        if (historyTail.size() > kHistoryShown) historyTail.pop_front();
      }
      if (!historyTail.empty() && (last || Clock::now() >= historyDue)) {
        std::vector<const core::LocalAvScanResult*> shown;
        for (const auto& r : historyTail) shown.push_back(&r);
        addToHistory(core, shown);
        historyTail.clear();
        historyDue = Clock::now() + kHistoryInterval;
      }
      if (last) break;
    }
    platform::releaseFreeMemory();
    std::scoped_lock lock(mutex);
    snap.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (cancelled.load()) {
      snap.state = JobState::kCancelled;
    } else if (!anyRootTaken) {
      snap.state = JobState::kFailed;
    } else {
      snap.state = JobState::kDone;
    }
  }

  // Starts one of the job's threads; false (and nothing runs) when none could be had.
  bool launch(void (Job::*body)()) {
    {
      std::scoped_lock lock(mutex);
      ++threadsRunning;
    }
    auto self = shared_from_this();
    const bool started = platform::runDetached([self, body] {
      ((*self).*body)();
      std::scoped_lock lock(self->mutex);
      if (--self->threadsRunning == 0) self->threadsEnded.notify_all();
    });
    if (!started) {
      std::scoped_lock lock(mutex);
      --threadsRunning;
    }
    return started;
  }

  // Blocks until every thread of the job has ended, or until `limit` has passed.
  bool waitEnded(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return threadsEnded.wait_for(lock, limit, [&] { return threadsRunning == 0; });
  }
};

ScanJobs::ScanJobs(core::DesktopCore& core, JobOptions options) : core_(core), options_(std::move(options)) {}

ScanJobs::~ScanJobs() {
  std::deque<std::shared_ptr<Job>> jobs;
  {
    std::scoped_lock lock(mutex_);
    jobs = jobs_;
  }
  for (auto& job : jobs) job->requestCancel();
  // The threads work on the core and on options_: none may outlive this object.
  for (auto& job : jobs) {
    while (!job->waitEnded(1h)) {
    }
  }
}

platform::Result<std::string> ScanJobs::start(const JobRequest& request) {
  JobRequest cleaned = request;
  cleaned.paths.erase(std::remove_if(cleaned.paths.begin(), cleaned.paths.end(),
                                     [](const std::string& p) { return platform::trimUnicodeSpace(p).empty(); }),
                      cleaned.paths.end());
  if (cleaned.paths.empty()) return platform::makeError(platform::ErrorCode::kInvalidInput, "paths is required");
  // The user chose these places: their findings may be taken out of them into the vault.
  for (const auto& p : cleaned.paths) core_.rememberScanRoot(p);

  std::scoped_lock lock(mutex_);
  const auto running =
      std::count_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->state() == JobState::kRunning; });
  if (running >= static_cast<long>(kMaxRunning)) {
    return platform::makeError(platform::ErrorCode::kUnavailable,
                               std::to_string(kMaxRunning) + " scan jobs are running already; wait for one to end");
  }
  auto job =
      std::make_shared<Job>(core_, options_, std::move(cleaned), "job-" + platform::toHex(platform::randomBytes(8)));
  const int workers = options_.workers > 0 ? options_.workers : std::max(1, platform::logicalCpuCount());
  job->workersLeft = workers;
  int startedWorkers = 0;
  for (int i = 0; i < workers; ++i) startedWorkers += job->launch(&Job::runWorker) ? 1 : 0;
  {
    std::scoped_lock jobLock(job->mutex);
    job->workersLeft = startedWorkers;
  }
  if (startedWorkers == 0 || !job->launch(&Job::runRecorder) || !job->launch(&Job::runWalk)) {
    {
      std::scoped_lock jobLock(job->mutex);
      job->walkDone = true;  // no walk will end it: the threads that did start must still finish
    }
    job->requestCancel();
    (void)job->waitEnded(kCancelWait);
    return platform::makeError(platform::ErrorCode::kUnavailable, "no thread could be started for the scan job");
  }
  jobs_.push_front(job);
  // Finished jobs beyond the kept number go; running ones always stay visible.
  for (std::size_t i = jobs_.size(); i > kJobsKept; --i) {
    auto it = jobs_.begin() + static_cast<std::ptrdiff_t>(i - 1);
    if ((*it)->state() != JobState::kRunning) jobs_.erase(it);
  }
  return job->id;
}

std::optional<JobSnapshot> ScanJobs::snapshot(const std::string& id) const {
  std::scoped_lock lock(mutex_);
  for (const auto& job : jobs_) {
    if (job->id == id) return job->snapshot(true);
  }
  return std::nullopt;
}

std::optional<JobSnapshot> ScanJobs::cancel(const std::string& id) {
  std::shared_ptr<Job> job;
  {
    std::scoped_lock lock(mutex_);
    for (const auto& j : jobs_) {
      if (j->id == id) job = j;
    }
  }
  if (!job) return std::nullopt;
  job->requestCancel();
  (void)job->waitEnded(std::chrono::duration_cast<std::chrono::milliseconds>(kCancelWait));
  return job->snapshot(true);
}

std::vector<JobSnapshot> ScanJobs::list() const {
  std::scoped_lock lock(mutex_);
  std::vector<JobSnapshot> out;
  for (const auto& job : jobs_) out.push_back(job->snapshot(false));
  return out;
}

}  // namespace host::scan
