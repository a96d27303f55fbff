#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/result.h"

// The scan database: everything that grows with the number of files scanned (every full
// analysis, the clean SHA-256 cache, the metadata of files already seen), the user's
// exclusions and allow-list, and the events of real-time protection. One file in the data
// directory, written through one connection; each change is one transaction, so a process
// killed at any moment leaves either the whole change or none of it.
//
// Every method may be called from any thread: calls are serialized on the store's own mutex,
// which is never held while calling out, so callers may hold the core mutex around them.
namespace host::store {

// One full analysis, kept for later look-ups. resultJson is the result as its record encodes it.
struct ScanRecord {
  std::string sha256;
  std::string filename;
  std::string localPath;
  std::string verdict;
  std::int64_t riskScore = 0;
  std::string scannedAt;
  std::string resultJson;
};

// What a scan learnt about one file on disk: identity, size and modification time as listed,
// with the hash and verdict of the content read, under the rule pack of that time.
struct FileMeta {
  std::uint64_t device = 0;
  std::uint64_t fileId = 0;
  std::int64_t size = 0;
  std::int64_t modifiedUnixNanos = 0;
  std::string sha256;
  std::string verdict;
  std::string packVersion;
};

// A file object as it was listed when last found clean: enough to tell it is unchanged.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t fileId = 0;
  std::int64_t size = 0;
  std::int64_t modifiedUnixNanos = 0;
  auto key() const { return std::pair(device, fileId); }
};

// The texts of AllowEntry::how.
inline constexpr std::string_view kAllowedByRestore = "restored by the user";
inline constexpr std::string_view kAllowedFromResult = "allowed from a result";

struct AllowEntry {
  std::string sha256;
  std::string filename;
  std::string addedAt;
  std::string how;
};

// Folder prefixes and file-name endings that no scan reads. Folders are normalized absolute
// paths; extensions lower case with their leading dot (".iso").
struct Exclusions {
  std::vector<std::string> folders;
  std::vector<std::string> extensions;
};

struct Event {
  std::int64_t seq = 0;
  std::string at;
  std::string kind;
  std::string json;
};

// Writes gathered by a scan and committed together in one transaction.
struct ScanBatchWrite {
  std::vector<ScanRecord> results;
  std::vector<std::pair<std::string, std::string>> clean;  // SHA-256 -> time judged clean
  std::vector<FileMeta> files;
};

class Store {
 public:
  // Most recent full analyses kept; older ones are dropped as new ones arrive.
  static constexpr std::int64_t kResultsKept = 200'000;
  static constexpr std::int64_t kEventsKept = 500;

  // Opens or creates the database file (mode 0600) and brings its schema up to date. A file
  // that is not a database or is damaged is never overwritten: it is moved aside under
  // "<path>.damaged-<unix seconds>" (its journal files with it) and a fresh one is started;
  // `movedAside` then names where it went. When no file can be used at all the store lives in
  // memory for this run (persistent() is false). Never fails.
  static std::unique_ptr<Store> open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool persistent() const { return persistent_; }
  const std::string& movedAside() const { return movedAside_; }
  int schemaVersion() const;

  // Clean cache. The count is published atomically, so it never waits for a write.
  bool isKnownClean(const std::string& sha256);
  std::int64_t cleanCount() const { return cleanCount_.load(); }
  // Adds entries of an older store, keeping the newer time of an entry already present;
  // flushed to disk before it returns, so the caller may then drop its own copy.
  platform::Status importCleanCache(const std::map<std::string, std::string>& entries);

  // One transaction for a scan's results, clean entries and file metadata; not flushed to
  // disk each time (a killed process keeps it; a power loss may take the last moments).
  platform::Status commitScans(const ScanBatchWrite& batch);
  std::int64_t resultCount();

  // The metadata recorded for a file object, if any.
  std::optional<FileMeta> fileMeta(std::uint64_t device, std::uint64_t fileId);
  // Identity, size and modification time of every file last found clean under that rule pack,
  // sorted by identity; nullopt (and nothing kept) when there are more than `atMost`.
  std::optional<std::vector<FileStamp>> cleanFileStamps(std::string_view packVersion, std::size_t atMost);

  // Allow-list, newest first. Changes are flushed to disk before the call returns.
  std::vector<AllowEntry> allowList();
  std::optional<AllowEntry> allowEntry(const std::string& sha256);
  // Adds or replaces the entry of that hash.
  platform::Status allow(const AllowEntry& entry);
  // Removes the entry; true when there was one.
  platform::Result<bool> disallow(const std::string& sha256);

  // Exclusions, in the order added. Changes are flushed to disk before the call returns.
  std::shared_ptr<const Exclusions> exclusions() const;
  platform::Status addExclusion(bool folder, const std::string& value);
  platform::Status removeExclusion(bool folder, const std::string& value);

  // Events of real-time protection: appended with increasing sequence numbers, the newest
  // kEventsKept kept. Returns the new event's sequence number.
  platform::Result<std::int64_t> appendEvent(const std::string& at, const std::string& kind, const std::string& json);
  // Events with a sequence number above `afterSeq`, oldest first, at most `limit`.
  std::vector<Event> eventsAfter(std::int64_t afterSeq, std::size_t limit);

  // Drops every finding: results, clean cache, file metadata and events. The allow-list and
  // the exclusions are the user's settings and stay. Flushed before it returns.
  platform::Status eraseFindings();

  struct Impl;

 private:
  explicit Store(std::unique_ptr<Impl> impl, bool persistent, std::string movedAside);
  platform::Status loadExclusionsLocked();
  platform::Status loadAllowedLocked();

  std::unique_ptr<Impl> impl_;
  const bool persistent_;
  const std::string movedAside_;
  std::atomic<std::int64_t> cleanCount_{0};
  mutable std::mutex exclusionsMutex_;
  std::shared_ptr<const Exclusions> exclusions_;
  // Every file a scan reads is looked up here, from several threads at once: a copy in memory
  // (by lower-case hash) keeps those look-ups off the database and its lock.
  mutable std::mutex allowedMutex_;
  std::shared_ptr<const std::unordered_map<std::string, AllowEntry>> allowed_;
};

}  // namespace host::store
