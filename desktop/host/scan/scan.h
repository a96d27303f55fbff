#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/result.h"
#include "platform/text.h"
#include "store/store.h"

// The scan engine: hashes, format label, entropy, the rule pack and the engine's own tests,
// scoring and verdicts, and the scans that read files from disk. Every scan ends in
// analyzeBuffer, which records its result in the core's state.
namespace host::scan {

// Largest content any scan analyses: 32 MiB.
inline constexpr std::size_t kMaxScanBytes = 33'554'432;

// The format labels; "Executable" and "Binary" in them are read by the engine's tests, so only
// native executables carry those words.
inline constexpr std::string_view kFormatPe = "Windows PE Executable (MZ/PE32+)";
inline constexpr std::string_view kFormatElf = "Linux ELF Binary";
inline constexpr std::string_view kFormatMachO = "macOS Mach-O / Universal Binary";
inline constexpr std::string_view kFormatJavaClass = "Java Class File";
inline constexpr std::string_view kFormatPdf = "Adobe PDF Document";
inline constexpr std::string_view kFormatOle2 = "Microsoft Office OLE2 Compound Document";
inline constexpr std::string_view kFormatOoxml = "Microsoft Office OOXML Container";
inline constexpr std::string_view kFormatOdf = "OpenDocument Container";
inline constexpr std::string_view kFormatJar = "Java Archive (JAR)";
inline constexpr std::string_view kFormatZip = "ZIP / Compressed Archive";
inline constexpr std::string_view kFormatGzip = "GZIP Compressed Stream";
inline constexpr std::string_view kFormatDeb = "Debian Software Package (.deb)";
inline constexpr std::string_view kFormatPng = "PNG Raster Image";
inline constexpr std::string_view kFormatJpeg = "JPEG Raster Image";
inline constexpr std::string_view kFormatGif = "GIF Raster Image";
inline constexpr std::string_view kFormatFont = "Font File (TrueType / OpenType / WOFF)";
inline constexpr std::string_view kFormatOneNote = "Microsoft OneNote Section";
inline constexpr std::string_view kFormatLnk = "Windows Shell Link (.lnk)";
inline constexpr std::string_view kFormatGeneric = "Generic Stream / Text / Script Payload";

// Labels a buffer by its leading magic bytes; ZIP containers also by the name's ending or, for
// OpenDocument and JAR files, by the name of their first member. Reads at most the first 128
// bytes. Pure, any thread.
std::string_view detectFormat(std::string_view name, std::string_view data);

// Shannon entropy of the whole buffer in bits per byte, rounded to two decimals (halves away
// from zero); 0 for an empty buffer. Pure, any thread.
double computeEntropy(std::string_view data);

// Analyses one file's content and records the result: hashes, format, entropy, the pack's
// rules and the engine's tests, score and verdict; then the history (newest first, one entry
// per content and name, at most 50) and, for a clean verdict, the clean cache, saved to the
// store. `name` is the last path element, `localPath` may be empty (uploads). With
// useCleanCache, content already known clean is answered at once from the cache and nothing
// is recorded. The caller keeps `data` within kMaxScanBytes. Takes the core mutex twice,
// briefly (lookups, then recording); never while hashing or matching. Any thread; never fails.
core::LocalAvScanResult analyzeBuffer(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                                      std::string_view data, bool useCleanCache);

// Stores the reason for `sha256` exactly as sent and stamps it on the history entries with
// that exact hash; saves the store. Returns the whole updated history. Takes the core mutex.
std::vector<core::LocalAvScanResult> dismissFinding(core::DesktopCore& core, const std::string& sha256,
                                                    const std::string& reason);

// Sweeps homeDir/Downloads and homeDir/Desktop: the 12 most recently modified regular files
// of 1 byte to 32 MiB (quarantine containers and sub-folders left out), newest first, each
// analysed with the clean cache. Folders that are missing, unreadable or the vault itself
// are passed over. nullopt when homeDir is empty (home unknown). Reads the disk unlocked.
std::optional<std::vector<core::LocalAvScanResult>> scanUserDownloads(core::DesktopCore& core,
                                                                      const std::string& homeDir);

// Scans one named file, or the first 20 eligible files directly inside a named folder (by
// name order), without the clean cache. The path is trimmed and a leading "~/" expanded with
// homeDir (when not empty). Fails with the message to show: "path not found: %s", "file
// exceeds 32 MB local scan limit", "not a regular file: %s", "path contains a NUL byte", or the platform's message when
// a named folder cannot be listed or a named file cannot be read.
platform::Result<std::vector<core::LocalAvScanResult>> scanCustomPath(core::DesktopCore& core, std::string_view path,
                                                                      const std::string& homeDir);

// --- Exclusions and the allow-list --------------------------------------------------------

// True when the path lies in an excluded folder or its file name ends in an excluded
// extension (letter case ignored). Pure; any thread.
bool isExcluded(const store::Exclusions& exclusions, std::string_view path);
// The same against the exclusions in force. Lock-free; any thread (the watcher calls it).
bool isExcluded(const core::DesktopCore& core, std::string_view path);
// The allow-list entry of a content hash, if the user allowed it. Reads the database; any thread.
std::optional<store::AllowEntry> allowedContent(const core::DesktopCore& core, const std::string& sha256);

// Adds or removes one excluded folder and/or extension ("add" or "remove" in `op`). A folder
// is trimmed, a leading "~/" expanded with homeDir, and must then be absolute; an extension
// gets its leading dot and lower case. Fails with the message to show: "op must be \"add\" or
// \"remove\"", "folder or extension is required", "excluded folder must be an absolute path:
// %s", "invalid extension: %s"; or the database's own failure. Returns the exclusions after.
platform::Result<store::Exclusions> changeExclusions(core::DesktopCore& core, std::string_view op,
                                                     std::string_view folder, std::string_view extension,
                                                     const std::string& homeDir);

// Adds ("allowed from a result", dated now) or removes one hash. Fails with "op must be
// \"add\" or \"remove\"", "sha256 must be 64 hexadecimal digits", or the database's failure.
// Returns the allow-list after the change, newest first; flushed to disk before it returns.
platform::Result<std::vector<store::AllowEntry>> changeAllowList(core::DesktopCore& core, std::string_view op,
                                                                 std::string_view sha256, std::string_view filename);

// --- Scan jobs ------------------------------------------------------------------------------

struct JobRequest {
  std::vector<std::string> paths;
  bool recursive = true;
  bool fullRescan = false;
};

enum class JobState { kRunning, kDone, kCancelled, kFailed };
std::string_view jobStateName(JobState state);  // "running", "done", "cancelled", "failed"

struct JobSkips {
  std::int64_t excluded = 0;    // the user's exclusions, and the vault folder
  std::int64_t notRegular = 0;  // links (never followed), FIFOs, sockets, devices
  std::int64_t tooLarge = 0;    // over the 32 MiB cap; named in errors
  std::int64_t unreadable = 0;  // could not be read; named in errors
  std::int64_t unchanged = 0;   // same file, size and time as when last found clean
  std::int64_t allowed = 0;     // content on the allow-list: analysed, never a finding
};

struct JobError {
  std::string path;
  std::string error;
};

// What a job has done so far. findings and errors keep the first kJobListCap entries;
// findingCount and errorCount count all.
struct JobSnapshot {
  std::string id;
  JobState state = JobState::kRunning;
  std::vector<std::string> paths;
  bool recursive = true;
  bool fullRescan = false;
  std::int64_t filesFound = 0;
  std::int64_t filesDone = 0;
  std::int64_t bytesDone = 0;
  std::string currentPath;
  std::string startedAt;
  std::int64_t elapsedMs = 0;
  JobSkips skipped;
  std::vector<JobError> errors;
  std::int64_t errorCount = 0;
  std::vector<core::LocalAvScanResult> findings;
  std::int64_t findingCount = 0;
};

inline constexpr std::size_t kJobListCap = 1000;

// The reply of a job: camelCase keys in ascending order; `withLists` false leaves out the
// findings and errors lists (their counts stay), as the job list shows them.
core::Json toJson(const JobSnapshot& job, bool withLists = true);

// Seams for tests; the defaults read real files on as many threads as the machine has cores.
struct JobOptions {
  std::function<platform::Result<std::string>(const std::string& path, std::uint64_t maxBytes)> readFile;
  int workers = 0;  // 0: one per logical processor
  std::string homeDir;
};

// Scan jobs over folders the user chose. Each job walks its paths while a pool of workers
// analyses the files it finds; results are recorded in groups (at least every 100 ms), file
// metadata lets a later job skip unchanged files, and nothing slow runs on a request thread.
// Every method may be called from any thread; none waits for a job except cancel (up to a
// bound) and the destructor (which cancels and waits for every job).
class ScanJobs {
 public:
  static constexpr std::size_t kJobsKept = 20;
  static constexpr std::size_t kMaxRunning = 4;

  explicit ScanJobs(core::DesktopCore& core, JobOptions options = {});
  ~ScanJobs();
  ScanJobs(const ScanJobs&) = delete;
  ScanJobs& operator=(const ScanJobs&) = delete;

  // Starts a job and returns its id. Fails with kInvalidInput "paths is required" when no
  // path is given (blank ones ignored), and with kUnavailable when kMaxRunning jobs run.
  platform::Result<std::string> start(const JobRequest& request);
  // The job's state so far; nullopt for an id no kept job has.
  std::optional<JobSnapshot> snapshot(const std::string& id) const;
  // Asks the job to stop and waits (up to a few seconds) until it has: what was found stays.
  // nullopt for an unknown id; a finished job is left as it is.
  std::optional<JobSnapshot> cancel(const std::string& id);
  // The newest kJobsKept jobs, newest first, without their lists.
  std::vector<JobSnapshot> list() const;

  struct Job;

 private:
  core::DesktopCore& core_;
  JobOptions options_;
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Job>> jobs_;  // newest first
};

// The path with a leading "~/" replaced by homeDir (when homeDir is not empty); any other
// path as it is.
std::string expandHome(std::string_view path, const std::string& homeDir);

}  // namespace host::scan
