/*
 * Tests of analyzeBuffer and dismissFinding against a DesktopCore kept in a temporary directory:
 * the fields of one result, digests over several sizes, the clean cache, how history entries are
 * deduped and capped, dismissals, concurrent scans and a replaced rule pack. Each TEST_F gets a
 * fresh fixture, so every test starts with an empty history and an empty store. Where a test reads
 * the state, it looks both at memory through history() and at the file on disk through stored(),
 * so each check covers persistence too.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_codec.h"
#include "core/version.h"
#include "platform/crypto.h"
#include "scan/test_support.h"

namespace host::scan {
namespace {

using testing_support::kEicar;
using testing_support::readWhole;
using testing_support::TempDir;

// The members are built in declaration order, so dir must come before core, which is built over
// dir.path with the embedded rule pack.
class RecordTest : public ::testing::Test {
 protected:
  TempDir dir;
  core::DesktopCore core{dir.path, core::embeddedRulePackText()};

  // Copies ScanHistory while holding the core's lock, so the reads in ParallelScansAllLand don't
  // race with scan threads.
  std::vector<core::LocalAvScanResult> history() {
    auto lock = core.lock();
    return core.stateLocked().ScanHistory;
  }
  // The store as written to disk, decoded.
  core::PersistentState stored() {
    core::PersistentState s;
    auto json = core::parseJson(readWhole(core.storePath()));
    EXPECT_TRUE(json.has_value());
    if (json) {
      EXPECT_TRUE(core::fromJson(*json, s));
    }
    return s;
  }
};

TEST_F(RecordTest, EicarResultFieldsAndRecording) {
  const auto r = analyzeBuffer(core, "eicar.com", "", kEicar, false);
  // Digests from sha256sum and md5sum over the 68-byte test string.
  EXPECT_EQ(r.SHA256, "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f");
  EXPECT_EQ(r.MD5, "44d88612fea8a8f36de82e1278abb02f");
  // The ID is "scan-" followed by the first 12 hex digits of the SHA-256.
  EXPECT_EQ(r.ID, "scan-275a021bbfb6");
  EXPECT_EQ(r.Filename, "eicar.com");
  EXPECT_EQ(r.LocalPath, "");
  EXPECT_EQ(r.SizeBytes, 68);
  EXPECT_EQ(r.FileFormat, "Generic Stream / Text / Script Payload");
  EXPECT_EQ(r.RiskScore, 100);
  EXPECT_EQ(r.Verdict, "MALICIOUS");
  ASSERT_EQ(r.YaraHits.size(), 1u);
  EXPECT_EQ(r.YaraHits[0].RuleID, "CV_YARA_EICAR_TEST_SIGNATURE");
  EXPECT_FALSE(r.FromCleanCache);
  // The text depends on the embedded pack: its version and its count of 24 rules.
  EXPECT_EQ(r.EngineMode, std::string(core::kEngineLabel) + " Local Engine \u00B7 Rule Pack v2026.12.15.1 (24 rules)");
  // Twenty characters with 'T' at index 10 and a trailing 'Z' fits an ISO 8601 UTC timestamp to
  // whole seconds.
  ASSERT_EQ(r.ScannedAt.size(), 20u);
  EXPECT_EQ(r.ScannedAt.back(), 'Z');
  EXPECT_EQ(r.ScannedAt[10], 'T');

  const auto stored = this->stored();
  ASSERT_EQ(stored.ScanHistory.size(), 1u);
  EXPECT_EQ(stored.ScanHistory[0].SHA256, r.SHA256);
  EXPECT_EQ(stored.ScanHistory[0].YaraHits.size(), 1u);
  // A MALICIOUS result is never added to the clean cache.
  EXPECT_FALSE(core.store().isKnownClean(r.SHA256));  // not clean
}

TEST_F(RecordTest, DigestsAndEntropyWhicheverThreadComputesThem) {
  // Small (one thread), about a megabyte (MD5 and entropy beside), several (MD5 alone beside).
  for (std::size_t size : {std::size_t{100}, std::size_t{1} << 20, std::size_t{3 * 1024 * 1024 + 7}}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // Multiplying the index, shifting and taking the value mod 251 gives bytes from 0 to 250
    // spread widely, so the entropy is well above 5 bits, where an all-zero buffer would give 0.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u >> 13) % 251);
    const auto r = analyzeBuffer(core, "big.bin", "/x/big.bin", data, false);
    EXPECT_EQ(r.SHA256, platform::sha256Hex(data));
    EXPECT_EQ(r.MD5, platform::md5Hex(data));
    // Exact equality holds because both sides run the same function on the same bytes; splitting
    // the work across threads must not change the value.
    EXPECT_EQ(r.ShannonEntropy, computeEntropy(data));
    EXPECT_GT(r.ShannonEntropy, 5.0);  // counted, not left at a placeholder
    EXPECT_EQ(r.LocalPath, "/x/big.bin");
  }
}

TEST_F(RecordTest, CleanCacheAnswersWithoutRecording) {
  const auto first = analyzeBuffer(core, "notes.md", "/d/notes.md", "plain words", true);
  EXPECT_FALSE(first.FromCleanCache);
  EXPECT_EQ(first.Verdict, "CLEAN");
  // A CLEAN verdict stores its digest, and the store's count of cache entries becomes 1.
  ASSERT_TRUE(core.store().isKnownClean(first.SHA256));
  EXPECT_EQ(stored().Vardel.CleanCacheEntries, 1);
  const std::string storeBefore = readWhole(core.storePath());

  const auto second = analyzeBuffer(core, "other-name.md", "/d/other-name.md", "plain words", true);
  EXPECT_TRUE(second.FromCleanCache);
  EXPECT_EQ(second.RiskScore, 0);
  EXPECT_EQ(second.Verdict, "CLEAN");
  EXPECT_TRUE(second.YaraHits.empty());
  EXPECT_EQ(second.SHA256, first.SHA256);
  EXPECT_EQ(second.MD5, first.MD5);
  EXPECT_EQ(second.FileFormat, first.FileFormat);
  // Digests and format come from the cached entry, but the name is the one given in this call.
  EXPECT_EQ(second.Filename, "other-name.md");
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(readWhole(core.storePath()), storeBefore);

  // Without the cache the same content gets a full analysis and one history entry per name.
  const auto third = analyzeBuffer(core, "notes.md", "/d/notes.md", "plain words", false);
  EXPECT_FALSE(third.FromCleanCache);
  // History stays at 1 because this run has the same content and the same name as the first, so
  // its entry replaces the old one.
  EXPECT_EQ(history().size(), 1u);
}

TEST_F(RecordTest, CachedPathStillNeedsTheCacheAndTheFlag) {
  // A malicious content is never cached, so the cache flag changes nothing for it.
  (void)analyzeBuffer(core, "eicar.com", "", kEicar, true);
  // Even with the flag set, the second run repeats the full analysis.
  const auto again = analyzeBuffer(core, "eicar.com", "", kEicar, true);
  EXPECT_FALSE(again.FromCleanCache);
  EXPECT_EQ(again.Verdict, "MALICIOUS");
}

TEST_F(RecordTest, HistoryDedupesByContentAndNameAndKeepsFifty) {
  (void)analyzeBuffer(core, "a.txt", "", "same", false);
  (void)analyzeBuffer(core, "b.txt", "", "same", false);
  (void)analyzeBuffer(core, "a.txt", "", "same", false);
  // The key is content plus name, newest first: the sequence a, b, a leaves [a, b], since the
  // rescanned a.txt moves to the front.
  auto h = history();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].Filename, "a.txt");
  EXPECT_EQ(h[1].Filename, "b.txt");
  EXPECT_EQ(h[0].ID, h[1].ID);

  // Fifty new contents make 52 entries, which are trimmed to the newest 50.
  for (int i = 0; i < 50; ++i)
    (void)analyzeBuffer(core, "f" + std::to_string(i), "", "content " + std::to_string(i), false);
  h = history();
  ASSERT_EQ(h.size(), 50u);
  EXPECT_EQ(h.front().Filename, "f49");
  EXPECT_EQ(h.back().Filename, "f0");  // a.txt and b.txt fell off the end
  EXPECT_EQ(stored().ScanHistory.size(), 50u);
}

TEST_F(RecordTest, DismissalStampsHistoryAndLaterResults) {
  const auto r = analyzeBuffer(core, "eicar.com", "", kEicar, false);
  (void)analyzeBuffer(core, "renamed.txt", "", kEicar, false);
  (void)analyzeBuffer(core, "other.txt", "", "other", false);

  // Upper-case hex is stored but marks nothing: results carry lower-case hex.
  std::string upper = r.SHA256;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto h = dismissFinding(core, upper, "lab sample");
  for (const auto& e : h) EXPECT_EQ(e.DismissedReason, "");

  (void)dismissFinding(core, r.SHA256, "first");
  // Dismissing again replaces "first", and the reason is kept verbatim, spaces included.
  h = dismissFinding(core, r.SHA256, "  test file ");
  ASSERT_EQ(h.size(), 3u);
  // h[0] is "other", the newest; h[1] and h[2] are renamed.txt and eicar.com, both with the EICAR
  // digest.
  EXPECT_EQ(h[0].DismissedReason, "");
  EXPECT_EQ(h[1].DismissedReason, "  test file ");
  EXPECT_EQ(h[2].DismissedReason, "  test file ");

  const auto later = analyzeBuffer(core, "again.com", "", kEicar, false);
  // A dismissal attaches its reason to later results but changes neither the verdict nor the
  // score.
  EXPECT_EQ(later.DismissedReason, "  test file ");
  EXPECT_EQ(later.Verdict, "MALICIOUS");
  EXPECT_EQ(later.RiskScore, 100);

  const auto s = stored();
  EXPECT_EQ(s.DismissedFindings.at(r.SHA256), "  test file ");
  EXPECT_EQ(s.DismissedFindings.at(upper), "lab sample");
}

TEST_F(RecordTest, ParallelScansAllLand) {
  // Each thread has its own name and content (a fill character plus its index), so nothing dedupes
  // and 32 entries stay under the cap of 50.
  constexpr int kThreads = 32;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, i] {
      // Some above the two-thread digest size, so both paths run at once.
      std::string data((i % 4 == 0) ? 300 * 1024 : 100, static_cast<char>('a' + i % 26));
      data += "#" + std::to_string(i);
      (void)analyzeBuffer(core, "f" + std::to_string(i) + ".txt", "", data, false);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(history().size(), static_cast<std::size_t>(kThreads));
  const auto s = stored();
  EXPECT_EQ(s.ScanHistory.size(), static_cast<std::size_t>(kThreads));
  // Every one of these scans ran with the cache flag false, yet every clean result still entered
  // the cache.
  EXPECT_EQ(core.cleanCacheCount(), kThreads);
}

TEST_F(RecordTest, ReplacementPackShowsInEngineMode) {
  TempDir other;
  // The pack file in the new directory takes the place of the embedded one; its pattern "zzz"
  // matches "ZZZ", so matching ignores case.
  testing_support::writeFile(other.file("rule_pack.json"),
                             R"({"version":"9.9","rules":[{"id":"ONLY","severity":"LOW","category":"c","score":10,)"
                             R"("description":"d","patterns":["zzz"]}]})");
  core::DesktopCore replaced(other.path, core::embeddedRulePackText());
  const auto r = analyzeBuffer(replaced, "a.txt", "", "ZZZ", false);
  EXPECT_EQ(r.EngineMode, std::string(core::kEngineLabel) + " Local Engine \u00B7 Rule Pack v9.9 (1 rules)");
  ASSERT_EQ(r.YaraHits.size(), 1u);
  EXPECT_EQ(r.RiskScore, 10);
  // Score 10 comes from the single hit.
  EXPECT_EQ(r.Verdict, "CLEAN");  // a hit below 25 still leaves the content clean
}

}  // namespace
}  // namespace host::scan
