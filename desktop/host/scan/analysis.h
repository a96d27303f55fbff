#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "scan/format.h"

// The pure middle of a buffer analysis: from name, content, format label and entropy to hits,
// indicators, score and verdict. No state, no lock, no clock.
namespace host::scan {

// Content patterns are searched in the first kContentWindowBytes of a file (or member) and in
// its last kTailWindowBytes, so an appended payload is seen as well as a leading one.
inline constexpr std::size_t kContentWindowBytes = 131'072;
inline constexpr std::size_t kTailWindowBytes = 65'536;
// The high-entropy test needs more than this many bytes.
inline constexpr std::size_t kHighEntropyMinBytes = 2'048;
inline constexpr double kHighEntropyThreshold = 7.4;

// Containers are opened to this depth (a file's members are at depth 1), with at most
// kMaxMembers members and kMaxExpandedBytes of expanded content in all.
inline constexpr int kMaxContainerDepth = 3;
inline constexpr std::size_t kMaxMembers = 1'000;
inline constexpr std::size_t kMaxExpandedBytes = 4 * std::size_t{33'554'432};

// The engine's own findings about containers.
inline constexpr std::string_view kArchiveBombRuleId = "CV_YARA_ARCHIVE_DECOMPRESSION_BOMB";
inline constexpr std::string_view kEncryptedMemberRuleId = "CV_YARA_ARCHIVE_ENCRYPTED_MEMBER";
inline constexpr std::string_view kInspectionLimitRuleId = "CV_YARA_ARCHIVE_INSPECTION_LIMIT";

struct Evaluation {
  std::vector<core::YaraRuleHit> hits;
  std::vector<core::StaticIndicator> indicators;
  std::int64_t riskScore = 0;  // capped at 100, no lower bound
  std::string_view verdict;
};

class RuleMatcher;

// What the rules and the engine's tests found in a file and its members, before the file's
// own entropy is known. Member findings carry the member's path ("a.zip > word/x.bin").
struct Findings {
  struct Hit {
    std::size_t rule;    // index into the pack's rules
    std::string member;  // empty for the file itself
  };
  std::vector<Hit> ruleHits;  // pack order, each rule once
  struct Mismatch {
    std::string member, name;
    std::string_view label;
  };
  std::optional<Mismatch> mismatch;
  struct Entropy {
    std::string member;
    double entropy = 0;
  };
  std::optional<Entropy> memberEntropy;  // a packed executable among the members
  int encryptedMembers = 0;
  std::string bombMember;
  bool limitReached = false;
};

// Applies the pack and the engine's tests to a content of format `kind` and, when it is a
// container, to its members down to kMaxContainerDepth. Pure; any thread.
Findings collectFindings(const core::RulePack& pack, const RuleMatcher& matcher, std::string_view name,
                         std::string_view data, FormatKind kind);

// The hits, indicators, score and verdict: the extension-mismatch pair, the matched pack rules
// in pack order, the high-entropy pair (the file's own when `entropy`, the rounded value of
// computeEntropy, and its label qualify, else a member's), then the container findings.
Evaluation scoreFindings(const core::RulePack& pack, const Findings& findings, std::string_view name, std::size_t size,
                         std::string_view formatLabel, double entropy);

// Both steps at once, building the matcher on the spot. The format's kind is the one whose
// label `formatLabel` is (detected from the content when no kind has that label).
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
