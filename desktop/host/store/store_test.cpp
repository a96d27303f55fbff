/*
 * Exercises Store against a real database file in a temporary folder. Each test opens a store and
 * writes through its batch, allow-list, exclusion and event methods, then reads the results back,
 * sometimes after closing and reopening the same path. The tests pin the rules callers rely on:
 * repeats add no rows, and allow entries are found under the lower-case hash. Events keep only the
 * newest five hundred, and their sequence numbers keep rising. Erasing findings keeps the user's
 * allow list and exclusions, a damaged file is renamed aside, and an unusable path falls back to
 * memory.
 */
#include "store/store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::store {
namespace {

using host::testing::TempDir;

// Builds a 64-character hash of one repeated character; different letters give different hashes,
// and 'C' and 'c' differ only in case, which the allow-list checks rely on.
std::string hash(char c) { return std::string(64, c); }

// Makes a scan record whose score follows the verdict: 0 for CLEAN, 100 for anything else; the
// name, path, time and JSON are fixed because only counts are checked.
ScanRecord result(const std::string& sha256, const std::string& verdict) {
  return {sha256, "f.bin", "/x/f.bin", verdict, verdict == "CLEAN" ? 0 : 100, "2026-01-01T00:00:00Z", "{}"};
}

TEST(Store, EverythingWrittenIsThereAfterReopening) {
  TempDir dir;
  const std::string path = dir.file("scan.db");
  {
    // This store is destroyed at the end of the inner scope, so the reads after reopening see only
    // what reached the file.
    auto s = Store::open(path);
    ASSERT_TRUE(s->persistent());
    EXPECT_EQ(s->schemaVersion(), 1);
    ScanBatchWrite w;
    w.results = {result(hash('a'), "CLEAN"), result(hash('b'), "MALICIOUS")};
    w.clean = {{hash('a'), "2026-01-01T00:00:00Z"}};
    // A file stamp: identity (7, 42), size 100, modification time 123456789 ns, hash, verdict and
    // pack version, each checked field by field after reopening.
    w.files = {{7, 42, 100, 123456789, hash('a'), "CLEAN", "2026.1"}};
    ASSERT_TRUE(s->commitScans(w).ok());
    // The same content judged clean again refreshes its entry but is still one entry.
    ASSERT_TRUE(s->commitScans({{}, {{hash('a'), "2026-02-01T00:00:00Z"}}, {}}).ok());
    EXPECT_EQ(s->cleanCount(), 1);

    // Sent with an upper-case hash; the reads below find it under hash('c') and hash('C') alike.
    ASSERT_TRUE(s->allow({hash('C'), "tool.exe", "2026-01-02T00:00:00Z", std::string(kAllowedByRestore)}).ok());
    ASSERT_TRUE(s->allow({hash('d'), "b.exe", "2026-01-03T00:00:00Z", std::string(kAllowedFromResult)}).ok());
    ASSERT_TRUE(s->addExclusion(true, "/srv/media").ok());
    ASSERT_TRUE(s->addExclusion(false, ".iso").ok());
    ASSERT_TRUE(s->addExclusion(false, ".iso").ok());  // a repeat changes nothing
    ASSERT_TRUE(s->appendEvent("2026-01-01T00:00:00Z", "quarantined", "{\"a\":1}").ok());
  }
  auto s = Store::open(path);
  // An empty movedAside() means the file opened as it was and nothing was renamed.
  EXPECT_TRUE(s->movedAside().empty());
  EXPECT_TRUE(s->isKnownClean(hash('a')));
  EXPECT_FALSE(s->isKnownClean(hash('b')));
  EXPECT_EQ(s->cleanCount(), 1);
  EXPECT_EQ(s->resultCount(), 2);
  const auto meta = s->fileMeta(7, 42);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 100);
  EXPECT_EQ(meta->modifiedUnixNanos, 123456789);
  EXPECT_EQ(meta->sha256, hash('a'));
  EXPECT_EQ(meta->packVersion, "2026.1");
  // The same first identity with a different second one finds nothing, because both parts form the
  // key.
  EXPECT_FALSE(s->fileMeta(7, 43).has_value());

  // Newest first; hashes in lower case whatever the caller sent.
  const auto allowed = s->allowList();
  ASSERT_EQ(allowed.size(), 2u);
  // hash('d') was allowed later (2026-01-03), so the newest-first order puts it before hash('c').
  EXPECT_EQ(allowed[0].sha256, hash('d'));
  EXPECT_EQ(allowed[1].sha256, hash('c'));
  EXPECT_EQ(allowed[1].how, kAllowedByRestore);
  ASSERT_TRUE(s->allowEntry(hash('C')).has_value());
  // disallow reports whether an entry was removed: true the first time, false once it is gone.
  EXPECT_EQ(s->disallow(hash('c')).value(), true);
  EXPECT_EQ(s->disallow(hash('c')).value(), false);
  EXPECT_FALSE(s->allowEntry(hash('c')).has_value());

  const auto ex = s->exclusions();
  // The '.iso' exclusion was added twice but is listed once.
  EXPECT_EQ(ex->folders, std::vector<std::string>{"/srv/media"});
  EXPECT_EQ(ex->extensions, std::vector<std::string>{".iso"});
  ASSERT_TRUE(s->removeExclusion(false, ".iso").ok());
  EXPECT_TRUE(s->exclusions()->extensions.empty());

  const auto events = s->eventsAfter(0, 10);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "quarantined");
  EXPECT_EQ(events[0].json, "{\"a\":1}");
}

// The files known clean under one rule pack, read at once for a scan job: only clean ones of
// that pack, in identity order (as unsigned numbers, which the database does not keep), and
// nothing at all past the bound.
TEST(Store, CleanFileStampsOfOnePackInIdentityOrder) {
  TempDir dir;
  auto s = Store::open(dir.file("scan.db"));
  const std::uint64_t high = 0x8000000000000001ULL;  // negative as a database integer
  ScanBatchWrite w;
  w.files = {{high, 1, 10, 100, hash('a'), "CLEAN", "2026.2"},
             {3, 9, 30, 300, hash('b'), "CLEAN", "2026.2"},
             {3, 2, 20, 200, hash('c'), "CLEAN", "2026.2"},
             {3, 5, 50, 500, hash('d'), "MALICIOUS", "2026.2"},
             {4, 1, 40, 400, hash('e'), "CLEAN", "2026.1"}};
  ASSERT_TRUE(s->commitScans(w).ok());
  const auto stamps = s->cleanFileStamps("2026.2", 10);
  ASSERT_TRUE(stamps.has_value());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
  for (const auto& f : *stamps) keys.push_back(f.key());
  // (3, 2) comes before (3, 9) on the second part, and high comes last because it is compared as
  // unsigned. The MALICIOUS (3, 5) and the 2026.1 (4, 1) are left out.
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 2}, {3, 9}, {high, 1}}));
  EXPECT_EQ(stamps->front().size, 20);
  EXPECT_EQ(stamps->front().modifiedUnixNanos, 200);
  // Three stamps match, which is more than the bound of 2, so the read gives no value rather than
  // a partial list.
  EXPECT_FALSE(s->cleanFileStamps("2026.2", 2).has_value());
  // A pack with no stamps gives an empty list, not a failure.
  EXPECT_TRUE(s->cleanFileStamps("2027.1", 2)->empty());
}

TEST(Store, ImportKeepsTheNewerTimeAndCountsEachHashOnce) {
  TempDir dir;
  auto s = Store::open(dir.file("scan.db"));
  // Marked clean in May; the import below brings an older January time for the same hash.
  ASSERT_TRUE(s->commitScans({{}, {{hash('a'), "2026-05-01T00:00:00Z"}}, {}}).ok());
  ASSERT_TRUE(s->importCleanCache({{hash('a'), "2026-01-01T00:00:00Z"}, {hash('b'), "2026-01-01T00:00:00Z"}}).ok());
  // Two entries, not three: the imported 'a' merges with the existing one.
  EXPECT_EQ(s->cleanCount(), 2);
  EXPECT_TRUE(s->isKnownClean(hash('b')));
}

TEST(Store, EventsKeepTheNewestFiveHundredInOrder) {
  TempDir dir;
  auto s = Store::open(dir.file("scan.db"));
  std::int64_t last = 0;
  // Each append returns the new sequence number; the one from the 520th append is kept.
  for (int i = 0; i < 520; ++i) last = s->appendEvent("t", "k", std::to_string(i)).value();
  const auto all = s->eventsAfter(0, 1000);
  ASSERT_EQ(all.size(), 500u);
  // The oldest 20 (json "0" to "19") were dropped, so "20" is the oldest kept.
  EXPECT_EQ(all.front().json, "20");
  EXPECT_EQ(all.back().seq, last);
  // Reading after last - 2 gives only the final two events, json "518" and "519".
  const auto tail = s->eventsAfter(last - 2, 1000);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].json, "518");
  // The limit caps the count even when more events follow.
  EXPECT_EQ(s->eventsAfter(0, 3).size(), 3u);
}

TEST(Store, EraseDropsFindingsAndKeepsTheUsersChoices) {
  TempDir dir;
  auto s = Store::open(dir.file("scan.db"));
  // One result, one clean hash and one file stamp for hash('a'), plus an event, an allow entry and
  // an exclusion below, so each kind can be checked after the erase.
  ASSERT_TRUE(
      s->commitScans({{result(hash('a'), "CLEAN")}, {{hash('a'), "t"}}, {{1, 2, 3, 4, hash('a'), "CLEAN", "v"}}}).ok());
  const std::int64_t seq = s->appendEvent("t", "k", "{}").value();
  ASSERT_TRUE(s->allow({hash('b'), "x", "t", std::string(kAllowedFromResult)}).ok());
  ASSERT_TRUE(s->addExclusion(true, "/x").ok());
  ASSERT_TRUE(s->eraseFindings().ok());
  EXPECT_EQ(s->cleanCount(), 0);
  EXPECT_EQ(s->resultCount(), 0);
  EXPECT_FALSE(s->fileMeta(1, 2).has_value());
  EXPECT_TRUE(s->eventsAfter(0, 10).empty());
  EXPECT_EQ(s->allowList().size(), 1u);
  EXPECT_EQ(s->exclusions()->folders.size(), 1u);
  // Sequence numbers never go back, so a reader that remembers the last one sees new events.
  EXPECT_GT(s->appendEvent("t", "k", "{}").value(), seq);
}

TEST(Store, ADamagedFileIsMovedAsideNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.file("scan.db");
  // 8192 bytes of 'x' do not form a database, so opening must treat the file as damaged.
  const std::string garbage(8192, 'x');
  { std::ofstream(host::testing::fsPath(path), std::ios::binary) << garbage; }
  auto s = Store::open(path);
  ASSERT_TRUE(s->persistent());
  ASSERT_FALSE(s->movedAside().empty());
  // The renamed copy sits beside the original, and its name starts with the path followed by
  // ".damaged-".
  EXPECT_EQ(s->movedAside().rfind(path + ".damaged-", 0), 0u);
  // The moved file still holds exactly the bytes that were written.
  EXPECT_EQ(platform::readFile(s->movedAside()).value_or(""), garbage);
  // The fresh database works and is the one at the original path.
  ASSERT_TRUE(s->allow({hash('a'), "x", "t", std::string(kAllowedFromResult)}).ok());
  // The store is closed first so that the second open reads what was committed.
  s.reset();
  EXPECT_TRUE(Store::open(path)->allowEntry(hash('a')).has_value());
}

TEST(Store, NoUsableFileMeansAStoreInMemoryForThisRun) {
  TempDir dir;
  const std::string path = dir.file("taken");
  ASSERT_TRUE(platform::makeDirs(path));  // a folder where the file should be
  auto s = Store::open(path);
  // A directory at the path cannot be opened as a database file, so the store keeps its data in
  // memory.
  EXPECT_FALSE(s->persistent());
  ASSERT_TRUE(s->commitScans({{}, {{hash('a'), "t"}}, {}}).ok());
  EXPECT_TRUE(s->isKnownClean(hash('a')));
  // The directory is left where it was, unlike a damaged file.
  EXPECT_TRUE(platform::isDirectory(path));
}

}  // namespace
}  // namespace host::store
