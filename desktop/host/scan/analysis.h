#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"

// The pure middle of a buffer analysis: from name, content, format label and entropy to hits,
// indicators, score and verdict. No state, no lock, no clock.
namespace host::scan {

// Only this many leading bytes of a file are searched for content patterns.
inline constexpr std::size_t kContentWindowBytes = 131'072;
// The high-entropy test needs more than this many bytes.
inline constexpr std::size_t kHighEntropyMinBytes = 2'048;
inline constexpr double kHighEntropyThreshold = 7.4;

struct Evaluation {
  std::vector<core::YaraRuleHit> hits;
  std::vector<core::StaticIndicator> indicators;
  std::int64_t riskScore = 0;  // capped at 100, no lower bound
  std::string_view verdict;
};

class RuleMatcher;

// Indices into the pack's rules of those the name or the content window matches, pack order.
// `matcher` is built from the pack.
std::vector<std::size_t> matchPackRules(const RuleMatcher& matcher, std::string_view name, std::string_view data);

// The hits, indicators, score and verdict of a content of `size` bytes. Hits and indicators
// stand in this order: the extension-mismatch pair, the matched pack rules in pack order, the
// high-entropy pair. `entropy` is the rounded value computeEntropy gives.
Evaluation scoreContent(const core::RulePack& pack, const std::vector<std::size_t>& matchedRules, std::string_view name,
                        std::size_t size, std::string_view formatLabel, double entropy);

// Both steps at once, building the matcher on the spot.
Evaluation evaluateContent(const core::RulePack& pack, std::string_view name, std::string_view data,
                           std::string_view formatLabel, double entropy);

// One analysis before it is recorded. `record` is false for an answer from the clean cache,
// which records nothing.
struct Analysis {
  core::LocalAvScanResult result;
  bool record = false;
};

// Analyses one file's content without recording anything: hashes, format, entropy, the pack's
// rules and the engine's tests, the dismissal reason and, when the content is on the
// allow-list, the user's marker. With useCleanCache, content known clean (in the database, or
// in `cleanEarlier` when given) is answered from the cache. With sideThread a large buffer's
// MD5 runs on a second thread; callers that already spread files over the cores pass false.
// Takes the core mutex once, briefly; reads the database. Any thread; never fails.
Analysis analyzeContent(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                        std::string_view data, bool useCleanCache, bool sideThread = true,
                        const std::set<std::string>* cleanEarlier = nullptr);

// Records full analyses in the order given: one database transaction with the results,
// their clean entries and the file metadata `files`; then, with `history`, the history (one
// store write under the core mutex). Nothing given, nothing written. Any thread.
void recordAnalyses(core::DesktopCore& core, const std::vector<const core::LocalAvScanResult*>& results,
                    const std::vector<store::FileMeta>& files = {}, bool history = true);
// Puts results already in the database into the history (newest last in `results`): one store
// write under the core mutex. Any thread.
void addToHistory(core::DesktopCore& core, const std::vector<const core::LocalAvScanResult*>& results);

// Analyses files one after another and records them all with one store write at the end, so
// a folder sweep pays for one save instead of one per file. Recording applies each result
// exactly as a single analysis would, in the order analysed. Content found clean earlier in
// the same batch counts as cached for later files of the batch, as it would have had each
// been recorded at once. One thread; the core mutex is taken briefly per file and to commit.
class ScanBatch {
 public:
  explicit ScanBatch(core::DesktopCore& core) : core_(core) {}
  ScanBatch(const ScanBatch&) = delete;
  ScanBatch& operator=(const ScanBatch&) = delete;

  // Analyses one file's content; nothing is recorded before commit().
  void add(std::string_view name, std::string_view localPath, std::string_view data, bool useCleanCache);
  // Takes an analysis made elsewhere (on another thread), to be recorded in this position.
  void add(Analysis analysis);
  // Records the full analyses (history, clean cache), saves once, and hands back every result
  // in the order added. A batch with nothing to record writes nothing.
  std::vector<core::LocalAvScanResult> commit();

 private:
  core::DesktopCore& core_;
  std::vector<Analysis> analyses_;
  std::set<std::string> cleanInBatch_;
};

}  // namespace host::scan
