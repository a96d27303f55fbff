// Scan jobs on real folders: what a job finds, skips and records, cancelling, the metadata
// cache, and the exclusions and allow-list as every kind of scan sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scan/scan.h"
#include "scan/test_support.h"

namespace host::scan {
namespace {

using namespace std::chrono_literals;
using testing_support::kEicar;
using testing_support::TempDir;

// Waits, with a generous bound, until the job has ended.
JobSnapshot waitDone(ScanJobs& jobs, const std::string& id) {
  // The two-minute bound keeps a job that never ends from hanging the test: the last snapshot,
  // still running, comes back and the test's own checks fail instead. An id the jobs do not know
  // gives a default snapshot.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    auto s = jobs.snapshot(id);
    if (!s || s->state != JobState::kRunning || std::chrono::steady_clock::now() > deadline)
      return s.value_or(JobSnapshot{});
    std::this_thread::sleep_for(10ms);
  }
}

// Each test gets a fresh data folder and tree, so the store starts with no results, no clean
// stamps and no exclusions.
class ScanJobsTest : public ::testing::Test {
 protected:
  TempDir data;
  TempDir tree;
  // Declared after data because members are built in declaration order, and the core needs
  // data.path.
  core::DesktopCore core{data.path, core::embeddedRulePackText()};
  // Counts calls of readFile, so it counts the files the workers actually read. Excluded,
  // too-large and unchanged files are settled during the walk and never reach it.
  std::atomic<int> reads{0};
  // Reads through the real reader, counting; a file named "locked.txt" is refused as the
  // system refuses an unreadable file (permissions do not bind root, who runs CI).
  JobOptions options() {
    JobOptions o;
    // Takes the place of platform::readRegularFileInto in analyzeOne. An error returned here is
    // counted as skipped.unreadable, with its message as the job error.
    o.readFile = [this](const std::string& path, std::uint64_t cap) -> platform::Result<std::string> {
      ++reads;
      if (platform::lastPathElementOrRoot(path) == "locked.txt") {
        return platform::makeError(platform::ErrorCode::kUnavailable, "open " + path + ": permission denied");
      }
      return platform::readRegularFileUpTo(path, cap);
    };
    // Makes "~/..." in chosen paths and exclusions expand into the temporary tree.
    o.homeDir = tree.path;
    return o;
  }
  // A refused start is a failed expectation, and a default snapshot comes back so the rest of the
  // test still runs.
  JobSnapshot run(ScanJobs& jobs, JobRequest request) {
    auto id = jobs.start(request);
    EXPECT_TRUE(id.ok());
    return id.ok() ? waitDone(jobs, id.value()) : JobSnapshot{};
  }
};

// Six files are found. Four are analysed: eicar, notes, readme and empty. One is unreadable and
// one is too large.
TEST_F(ScanJobsTest, FindsDeepFindingsAndNamesEveryFileItCouldNotScan) {
  tree.write("a/b/c/d/e/eicar.com", kEicar);
  tree.write("a/notes.txt", "plain words");
  tree.write("a/b/readme.md", "more plain words");
  tree.write("a/locked.txt", "cannot be read");
  tree.write("a/empty.txt", "");
  // Over the cap by one byte; written sparse so the test stays small on disk.
  const std::string big = tree.write("a/b/big.iso", "");
  // The size listed is kMaxScanBytes + 1, so takeFile settles it as too large during the walk and
  // it is never read.
  std::filesystem::resize_file(host::testing::fsPath(big), kMaxScanBytes + 1);

  ScanJobs jobs(core, options());
  // The request reads as paths, recursive, fullRescan.
  const JobSnapshot s = run(jobs, {{tree.path + "/a"}, true, false});
  EXPECT_EQ(s.state, JobState::kDone);
  EXPECT_EQ(s.filesFound, 6);
  EXPECT_EQ(s.filesDone, 6);
  EXPECT_EQ(s.skipped.tooLarge, 1);
  EXPECT_EQ(s.skipped.unreadable, 1);
  EXPECT_EQ(s.skipped.excluded, 0);
  EXPECT_EQ(s.findingCount, 1);
  ASSERT_EQ(s.findings.size(), 1u);
  EXPECT_EQ(platform::normalizePath(s.findings[0].LocalPath),
            platform::normalizePath(tree.path + "/a/b/c/d/e/eicar.com"));
  EXPECT_EQ(s.findings[0].Verdict, "MALICIOUS");
  // 11 and 16 are the lengths of "plain words" and "more plain words". The empty file adds 0, and
  // the unread files add nothing.
  EXPECT_EQ(s.bytesDone, static_cast<std::int64_t>(kEicar.size() + 11 + 16));
  // One error is raised by the walk (big.iso) and one by a worker (locked.txt).
  ASSERT_EQ(s.errorCount, 2);
  std::map<std::string, std::string> errors;
  for (const auto& e : s.errors) errors[platform::lastPathElementOrRoot(e.path)] = e.error;
  EXPECT_EQ(errors["big.iso"], "file exceeds 32 MB local scan limit");
  EXPECT_EQ(errors["locked.txt"],
            "open " + platform::normalizePath(tree.path + "/a/locked.txt") + ": permission denied");
  // Every analysed file is in the database; the history has them too.
  EXPECT_EQ(core.store().resultCount(), 4);
  auto lock = core.lock();
  EXPECT_EQ(core.stateLocked().ScanHistory.size(), 4u);
}

// The blank path is dropped by start. The missing path and the vault each fail alone, in the order
// given, because the walk takes roots one after another.
TEST_F(ScanJobsTest, PathsThatCannotBeScannedFailAloneAndTheRestRuns) {
  tree.write("ok/a.txt", "x");
  ScanJobs jobs(core, options());
  const JobSnapshot s = run(jobs, {{tree.path + "/missing", "  ", tree.path + "/ok", core.vaultDir()}, true, false});
  EXPECT_EQ(s.state, JobState::kDone);
  EXPECT_EQ(s.filesDone, 1);
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0].error, "path not found: " + tree.path + "/missing");
  EXPECT_EQ(s.errors[1].error, "the quarantine vault is never scanned: " + core.vaultDir());

  // No root was taken, so the recorder ends the job as failed, not done.
  const JobSnapshot failed = run(jobs, {{tree.path + "/missing"}, true, false});
  EXPECT_EQ(failed.state, JobState::kFailed);
  // Only blank paths are left after trimming, so start refuses the request and adds no job.
  EXPECT_FALSE(jobs.start({{" "}, true, false}).ok());
  EXPECT_FALSE(jobs.snapshot("job-unknown").has_value());
  EXPECT_FALSE(jobs.cancel("job-unknown").has_value());
  // Only the two jobs that started are kept.
  EXPECT_EQ(jobs.list().size(), 2u);
}

TEST_F(ScanJobsTest, NotRecursiveStaysInTheChosenFolder) {
  tree.write("top.txt", "x");
  tree.write("sub/eicar.com", kEicar);
  ScanJobs jobs(core, options());
  const JobSnapshot s = run(jobs, {{tree.path}, false, false});
  EXPECT_EQ(s.filesFound, 1);
  EXPECT_EQ(s.findingCount, 0);
}

// Six files are read on the first run. On later runs only files stamped CLEAN, and still the same
// size and modification time, are skipped.
TEST_F(ScanJobsTest, UnchangedFilesAreSkippedUntilTheyChangeOrAFullRescan) {
  for (int i = 0; i < 5; ++i) tree.write("f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
  tree.write("eicar.com", kEicar);
  ScanJobs jobs(core, options());
  JobSnapshot first = run(jobs, {{tree.path}, true, false});
  EXPECT_EQ(first.skipped.unchanged, 0);
  EXPECT_EQ(reads.load(), 6);

  reads = 0;
  // Five clean files match their stamps. eicar.com is not CLEAN, so it is read again: one read.
  JobSnapshot second = run(jobs, {{tree.path}, true, false});
  EXPECT_EQ(second.skipped.unchanged, 5);
  EXPECT_EQ(second.filesDone, 6);
  EXPECT_EQ(second.findingCount, 1);  // a finding is looked at again every time
  EXPECT_EQ(reads.load(), 1);

  // A different size alone is enough to miss the stamp, whatever the resolution of modification
  // times. Reads are f2.txt and eicar.com: 2.
  tree.write("f2.txt", "changed, and longer than before");
  reads = 0;
  JobSnapshot third = run(jobs, {{tree.path}, true, false});
  EXPECT_EQ(third.skipped.unchanged, 4);
  EXPECT_EQ(reads.load(), 2);

  reads = 0;
  // fullRescan skips both the stamp load and knownUnchanged, so all six files are read.
  JobSnapshot full = run(jobs, {{tree.path}, true, true});
  EXPECT_EQ(full.skipped.unchanged, 0);
  EXPECT_EQ(reads.load(), 6);
}

// Entries are sorted by name, so 000-eicar.com is queued before the 400 plain files and is
// analysed before five files are done.
TEST_F(ScanJobsTest, CancelStopsSoonAndKeepsWhatWasFound) {
  tree.write("000-eicar.com", kEicar);
  for (int i = 0; i < 400; ++i) tree.write("f" + std::to_string(1000 + i) + ".txt", std::string(4096, 'a' + i % 26));
  JobOptions o = options();
  o.workers = 2;
  auto inner = o.readFile;
  o.readFile = [inner](const std::string& path, std::uint64_t cap) {
    std::this_thread::sleep_for(10ms);  // slow storage, so the job is surely still running
    return inner(path, cap);
  };
  ScanJobs jobs(core, o);
  const auto id = jobs.start({{tree.path}, true, false});
  ASSERT_TRUE(id.ok());
  // Waits at most 2000 × 5 ms for five files, so the cancel lands while the job is running.
  for (int i = 0; i < 2000 && jobs.snapshot(id.value())->filesDone < 5; ++i) std::this_thread::sleep_for(5ms);

  // cancel waits up to kCancelWait for every job thread to end. Only the recorder, as it ends,
  // sets the state to cancelled.
  const auto cancelled = jobs.cancel(id.value());
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->state, JobState::kCancelled);
  EXPECT_LT(cancelled->filesDone, 401);
  EXPECT_EQ(cancelled->findingCount, 1);
  // What was analysed before the cancel is recorded, nothing half-way.
  const auto analysed = cancelled->filesDone - cancelled->skipped.unreadable - cancelled->skipped.tooLarge;
  EXPECT_EQ(core.store().resultCount(), analysed);
  // No thread is left counting after cancel returned.
  const auto later = jobs.snapshot(id.value());
  EXPECT_EQ(later->filesDone, cancelled->filesDone);
  // Cancelling a finished job changes nothing.
  EXPECT_EQ(jobs.cancel(id.value())->state, JobState::kCancelled);
}

// The lister waits on a full queue until it has drained to half: a wake-up missed there
// would leave the job running for ever.
TEST_F(ScanJobsTest, AFullQueueIsRefilledUntilEveryFileIsDone) {
  // 75 files per folder is more than the 64-task queue, so the lister must wait on roomReady and
  // be woken when a worker takes the queue down to 32.
  for (int i = 0; i < 300; ++i)
    tree.write("d" + std::to_string(i % 4) + "/f" + std::to_string(i), "x" + std::to_string(i));
  JobOptions o = options();
  o.workers = 1;
  auto inner = o.readFile;
  o.readFile = [inner](const std::string& path, std::uint64_t cap) {
    std::this_thread::sleep_for(1ms);  // analysis slower than listing, so the queue fills
    return inner(path, cap);
  };
  ScanJobs jobs(core, o);
  // fullRescan keeps unchangedRun at zero, so no helper listers start and a single lister depends
  // on that wake-up.
  const auto id = jobs.start({{tree.path}, true, true});
  ASSERT_TRUE(id.ok());
  const JobSnapshot s = waitDone(jobs, id.value());
  EXPECT_EQ(s.state, JobState::kDone);
  EXPECT_EQ(s.filesFound, 300);
  EXPECT_EQ(s.filesDone, 300);
  EXPECT_EQ(reads.load(), 300);
}

// Both jobs reach the same files. InFlight makes one wait while the other analyses a file, and
// each job still counts all 61 files: 60 plus eicar.
TEST_F(ScanJobsTest, TwoJobsOverOneTreeBothFinish) {
  for (int i = 0; i < 60; ++i)
    tree.write("d" + std::to_string(i % 3) + "/f" + std::to_string(i), std::string(1000 + i, 'z'));
  tree.write("d0/eicar.com", kEicar);
  ScanJobs jobs(core, options());
  const auto a = jobs.start({{tree.path}, true, true});
  const auto b = jobs.start({{tree.path}, true, true});
  ASSERT_TRUE(a.ok() && b.ok());
  const JobSnapshot sa = waitDone(jobs, a.value()), sb = waitDone(jobs, b.value());
  EXPECT_EQ(sa.state, JobState::kDone);
  EXPECT_EQ(sb.state, JobState::kDone);
  EXPECT_EQ(sa.filesDone, 61);
  EXPECT_EQ(sb.filesDone, 61);
  EXPECT_EQ(sa.findingCount, 1);
  EXPECT_EQ(sb.findingCount, 1);
  const auto listed = jobs.list();
  ASSERT_EQ(listed.size(), 2u);
  // Jobs are pushed to the front. list takes snapshots without lists, so findings is empty while
  // findingCount still counts.
  EXPECT_EQ(listed[0].id, b.value());  // newest first
  EXPECT_TRUE(listed[0].findings.empty());
  EXPECT_EQ(listed[0].findingCount, 1);
}

TEST_F(ScanJobsTest, JobReplyKeys) {
  JobSnapshot s;
  s.id = "job-1";
  s.errors.push_back({"/x", "boom"});
  const core::Json j = toJson(s);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // sortedObject puts keys in name order. errors and findings appear because lists are included
  // unless false is passed.
  EXPECT_EQ(keys, (std::vector<std::string>{"bytesDone", "currentPath", "elapsedMs", "errorCount", "errors",
                                            "filesDone", "filesFound", "findingCount", "findings", "fullRescan", "id",
                                            "paths", "recursive", "skipped", "startedAt", "state"}));
  EXPECT_EQ(j["skipped"].size(), 6u);
  EXPECT_EQ(j["errors"][0]["error"], "boom");
  // A default snapshot reads as running.
  EXPECT_EQ(j["state"], "running");
  EXPECT_FALSE(toJson(s, false).contains("findings"));
}

// Exclusions and the allow-list as the job, the sweep and the path scan see them; the upload
// routes are checked with their handlers.
TEST_F(ScanJobsTest, ExclusionsAndAllowListHoldForEveryScan) {
  const std::string downloads = tree.path + "/Downloads";
  tree.write("Downloads/eicar.com", kEicar);
  tree.write("Downloads/movie.iso", kEicar);
  tree.write("Downloads/private/eicar.com", kEicar);
  tree.write("Downloads/allowed.com", kEicar + " ");
  // The extension is stored lower-case with a leading dot. The folder expands "~" against homeDir
  // and loses its trailing slash.
  ASSERT_TRUE(changeExclusions(core, "add", "", "ISO", tree.path).ok());
  ASSERT_TRUE(changeExclusions(core, "add", "~/Downloads/private/", "", tree.path).ok());
  const auto ex = core.store().exclusions();
  EXPECT_EQ(ex->extensions, std::vector<std::string>{".iso"});
  EXPECT_EQ(ex->folders, std::vector<std::string>{platform::normalizePath(downloads + "/private")});
  const std::string allowedSha = platform::sha256Hex(kEicar + " ");
  // Only the last element of the given name is kept, even with backslashes.
  ASSERT_TRUE(changeAllowList(core, "add", allowedSha, "C:\\x\\allowed.com").ok());
  EXPECT_EQ(core.store().allowList().front().filename, "allowed.com");

  ScanJobs jobs(core, options());
  const JobSnapshot job = run(jobs, {{tree.path}, true, false});
  // movie.iso is counted by takeFile, and the private folder by listFolder without being entered.
  EXPECT_EQ(job.skipped.excluded, 2);  // movie.iso and the private folder
  EXPECT_EQ(job.skipped.allowed, 1);
  ASSERT_EQ(job.findingCount, 1);
  EXPECT_EQ(platform::lastPathElementOrRoot(job.findings[0].LocalPath), "eicar.com");

  const auto swept = scanUserDownloads(core, tree.path);
  ASSERT_TRUE(swept.has_value());
  std::map<std::string, core::LocalAvScanResult> byName;
  for (const auto& r : swept.value()) byName[r.Filename] = r;
  EXPECT_EQ(byName.count("movie.iso"), 0u);
  ASSERT_EQ(byName.count("allowed.com"), 1u);
  ASSERT_TRUE(byName["allowed.com"].AllowedBy.has_value());
  EXPECT_EQ(byName["allowed.com"].AllowedBy->How, "allowed from a result");
  EXPECT_EQ(byName["allowed.com"].Verdict, "MALICIOUS");  // the engine's own word, with the user's marker
  EXPECT_FALSE(byName["eicar.com"].AllowedBy.has_value());

  const auto folder = scanCustomPath(core, downloads, tree.path);
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder.value().size(), 2u);
  // A named excluded path is an error here, while the job only counts such files.
  const auto named = scanCustomPath(core, downloads + "/movie.iso", tree.path);
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error().message, "excluded from scans: " + downloads + "/movie.iso");
  EXPECT_TRUE(isExcluded(core, downloads + "/private/deeper/x.txt"));
  // A folder exclusion matches whole path elements, not a string prefix.
  EXPECT_FALSE(isExcluded(core, downloads + "/privateer/x.txt"));

  // Taken off the list, the content is a finding again.
  ASSERT_TRUE(changeAllowList(core, "remove", allowedSha, "").ok());
  // allowed.com was stored with the engine's MALICIOUS verdict, not CLEAN, so even without
  // fullRescan it is read again and is now a finding.
  EXPECT_EQ(run(jobs, {{downloads}, true, false}).findingCount, 2);
}

TEST_F(ScanJobsTest, ExclusionAndAllowListInputErrors) {
  const struct {
    const char* op;
    const char* folder;
    const char* extension;
    const char* want;
  } kExclusionCases[] = {
      {"drop", "", ".iso", R"(op must be "add" or "remove")"},
      {"add", "", "", "folder or extension is required"},
      {"add", "relative/dir", "", "excluded folder must be an absolute path: relative/dir"},
      {"add", "", "a/b", "invalid extension: a/b"},
      {"add", "", ".", "invalid extension: ."},
  };
  // Every bad request is refused with its own message.
  for (const auto& c : kExclusionCases) {
    SCOPED_TRACE(c.want);
    auto r = changeExclusions(core, c.op, c.folder, c.extension, tree.path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.want);
  }
  EXPECT_EQ(changeAllowList(core, "add", "abc", "").error().message, "sha256 must be 64 hexadecimal digits");
  EXPECT_EQ(changeAllowList(core, "", std::string(64, 'a'), "").error().message, R"(op must be "add" or "remove")");
  // None of the refused calls changed the store.
  EXPECT_TRUE(core.store().allowList().empty());
}

}  // namespace
}  // namespace host::scan
