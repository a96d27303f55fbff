#include "scan/analysis.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <system_error>

#include "core/version.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "scan/rule_matcher.h"
#include "scan/scan.h"
#include "scan/text_fold.h"

namespace host::scan {
namespace {

constexpr std::size_t kHistoryLimit = 50;
constexpr std::int64_t kScoreCap = 100;
// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelHashBytes = 256 * 1024;
// Where the two sides even out, from the per-megabyte costs of the digests, the count and
// the (window-bounded) search.
constexpr std::size_t kEntropyBesideMd5Below = 3 * 512 * 1024;

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool claimsDocumentOrImage(std::string_view lowerName) {
  static constexpr std::string_view kEndings[] = {".pdf",  ".doc", ".docx", ".xls", ".xlsx", ".ppt",
                                                  ".pptx", ".jpg", ".jpeg", ".png", ".txt",  ".csv"};
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&](std::string_view e) { return endsWith(lowerName, e); });
}

std::string formatTwoDecimals(const char* pattern, double value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

std::string engineMode(const core::RulePack& pack) {
  return std::string(core::kEngineLabel) + " Local Engine \u00B7 Rule Pack v" + pack.Version + " (" +
         std::to_string(pack.Rules.size()) + " rules)";
}

// The pack in force never changes after start, so its automaton is built once and shared.
// Built again only if another pack object shows up (tests run several cores in one process).
struct CompiledPack {
  std::shared_ptr<const core::RulePack> pack;
  RuleMatcher matcher;
  explicit CompiledPack(std::shared_ptr<const core::RulePack> p) : pack(std::move(p)), matcher(*pack) {}
};

std::shared_ptr<const CompiledPack> compiledFor(const std::shared_ptr<const core::RulePack>& pack) {
  static std::atomic<std::shared_ptr<const CompiledPack>> cache;
  auto current = cache.load();
  if (current && current->pack == pack) return current;
  auto fresh = std::make_shared<const CompiledPack>(pack);
  cache.store(fresh);
  return fresh;
}

// Puts one full analysis into the history, rebuilt newest first without earlier entries of
// the same content and name, at most kHistoryLimit long. Caller holds the core mutex.
void recordLocked(core::PersistentState& state, const core::LocalAvScanResult& result) {
  std::vector<core::LocalAvScanResult> history;
  history.reserve(std::min(state.ScanHistory.size() + 1, kHistoryLimit));
  history.push_back(result);
  for (auto& earlier : state.ScanHistory) {
    if (history.size() >= kHistoryLimit) break;
    if (earlier.SHA256 == result.SHA256 && earlier.Filename == result.Filename) continue;
    history.push_back(std::move(earlier));
  }
  state.ScanHistory = std::move(history);
}

}  // namespace

std::vector<std::size_t> matchPackRules(const RuleMatcher& matcher, std::string_view name, std::string_view data) {
  return matcher.match(lowerUtf8(name), name, data.substr(0, std::min(data.size(), kContentWindowBytes)));
}

Evaluation scoreContent(const core::RulePack& pack, const std::vector<std::size_t>& matchedRules, std::string_view name,
                        std::size_t size, std::string_view formatLabel, double entropy) {
  Evaluation ev;
  std::int64_t raw = 0;

  if (claimsDocumentOrImage(lowerUtf8(name)) && formatLabel.find("Executable") != std::string_view::npos) {
    ev.hits.push_back({std::string(kMismatchRuleId), "CRITICAL", "Header Spoofing",
                       "File extension claims to be a document/image, but magic bytes are a native executable (MZ/PE).",
                       0});
    ev.indicators.push_back({"MAGIC_EXT_MISMATCH", "Magic Bytes Disagree with File Extension",
                             "File '" + std::string(name) + "' has header '" + std::string(formatLabel) + "'.", 85});
    raw += 85;
  }

  for (std::size_t index : matchedRules) {
    const core::RuleDefinition& rule = pack.Rules[index];
    ev.hits.push_back({rule.ID, rule.Severity, rule.Category, rule.Description, 0});
    ev.indicators.push_back({rule.Category, rule.ID, rule.Description, rule.Score});
    raw += rule.Score;
  }

  const bool binaryLabel =
      formatLabel.find("Executable") != std::string_view::npos || formatLabel.find("Binary") != std::string_view::npos;
  if (entropy >= kHighEntropyThreshold && size > kHighEntropyMinBytes && binaryLabel) {
    ev.hits.push_back(
        {std::string(kHighEntropyRuleId), "MEDIUM", "Packed Binary",
         formatTwoDecimals("Executable binary exhibits high Shannon entropy (%.2f bits/byte >= 7.40).", entropy), 0});
    ev.indicators.push_back({"HIGH_ENTROPY", "Packed or Encrypted Binary Stream",
                             formatTwoDecimals("Shannon entropy %.2f / 8.00 bits/byte.", entropy), 35});
    raw += 35;
  }

  ev.riskScore = std::min(raw, kScoreCap);
  ev.verdict = verdictForScore(ev.riskScore);
  return ev;
}

Evaluation evaluateContent(const core::RulePack& pack, std::string_view name, std::string_view data,
                           std::string_view formatLabel, double entropy) {
  const RuleMatcher matcher(pack);
  return scoreContent(pack, matchPackRules(matcher, name, data), name, data.size(), formatLabel, entropy);
}

Analysis analyzeContent(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                        std::string_view data, bool useCleanCache, bool sideThread,
                        const std::set<std::string>* cleanEarlier) {
  // MD5 is the slower digest; on a large buffer it runs on a second thread while this one
  // takes SHA-256 and the pattern search. The entropy count goes to whichever side is
  // lighter: the search is bounded by the window while the count grows with the file, so it
  // joins MD5 on files of a megabyte or so and stays here on larger ones.
  struct SideWork {
    std::string md5;
    double entropy = -1;  // not counted on the side
  };
  const bool entropyBeside = data.size() < kEntropyBesideMd5Below;
  const auto sideWork = [data, entropyBeside] {
    return SideWork{platform::md5Hex(data), entropyBeside ? computeEntropy(data) : -1};
  };
  std::future<SideWork> side;
  if (sideThread && data.size() >= kParallelHashBytes) {
    try {
      side = std::async(std::launch::async, sideWork);
    } catch (const std::system_error&) {
      // No thread to be had: everything runs on this one below.
    }
  }
  const std::string sha256 = platform::sha256Hex(data);

  std::shared_ptr<const core::RulePack> pack = core.rulePack();
  std::string dismissedReason;
  {
    auto lock = core.lock();
    const core::PersistentState& state = core.stateLocked();
    if (auto it = state.DismissedFindings.find(sha256); it != state.DismissedFindings.end()) {
      dismissedReason = it->second;
    }
  }
  const bool cachedPath =
      useCleanCache && ((cleanEarlier && cleanEarlier->count(sha256) > 0) || core.store().isKnownClean(sha256));
  const std::optional<store::AllowEntry> allowed = core.store().allowEntry(sha256);

  Analysis out;
  core::LocalAvScanResult& result = out.result;
  result.FileFormat = std::string(detectFormat(name, data));
  std::vector<std::size_t> matchedRules;
  if (!cachedPath) matchedRules = matchPackRules(compiledFor(pack)->matcher, name, data);
  const double entropyHere = entropyBeside ? -1 : computeEntropy(data);
  const SideWork done = side.valid() ? side.get() : sideWork();

  result.ID = "scan-" + sha256.substr(0, 12);
  result.Filename = std::string(name);
  result.LocalPath = std::string(localPath);
  // The reply's text repairs bytes that are not UTF-8; the page sends these back instead.
  if (!core::isValidUtf8(localPath)) result.LocalPathBase64 = platform::toBase64(localPath);
  result.SizeBytes = static_cast<std::int64_t>(data.size());
  result.SHA256 = sha256;
  result.MD5 = done.md5;
  result.ShannonEntropy = entropyBeside ? done.entropy : entropyHere;
  result.EngineMode = engineMode(*pack);
  result.DismissedReason = std::move(dismissedReason);
  if (!cachedPath) {
    Evaluation ev = scoreContent(*pack, matchedRules, name, data.size(), result.FileFormat, result.ShannonEntropy);
    result.YaraHits = std::move(ev.hits);
    result.StaticIndicators = std::move(ev.indicators);
    result.RiskScore = ev.riskScore;
    result.Verdict = std::string(ev.verdict);
  } else {
    result.RiskScore = 0;
    result.Verdict = "CLEAN";
    result.FromCleanCache = true;
  }
  if (allowed) result.AllowedBy = core::AllowedByUser{allowed->how, allowed->addedAt};
  result.ScannedAt = platform::formatRFC3339(platform::nowUnixSeconds());
  out.record = !cachedPath;  // an answer from the cache records nothing
  return out;
}

void recordAnalyses(core::DesktopCore& core, const std::vector<const core::LocalAvScanResult*>& results,
                    const std::vector<store::FileMeta>& files, bool history) {
  if (results.empty() && files.empty()) return;
  store::ScanBatchWrite write;
  write.files = files;
  for (const core::LocalAvScanResult* r : results) {
    if (r->Verdict == "CLEAN") write.clean.emplace_back(r->SHA256, r->ScannedAt);
    write.results.push_back({r->SHA256, r->Filename, r->LocalPath, r->Verdict, r->RiskScore, r->ScannedAt,
                             core::encodeReply(core::toJson(*r))});
  }
  // The database first, without the core mutex (it has its own lock), so the store file
  // written next counts the clean entries just added. A failed write is like a failed store
  // write: the answers stand and the run goes on.
  (void)core.store().commitScans(write);
  if (history) addToHistory(core, results);
}

void addToHistory(core::DesktopCore& core, const std::vector<const core::LocalAvScanResult*>& results) {
  if (results.empty()) return;
  auto lock = core.lock();
  core::PersistentState& state = core.stateLocked();
  for (const core::LocalAvScanResult* r : results) recordLocked(state, *r);
  core.saveStateLocked();
}

void ScanBatch::add(std::string_view name, std::string_view localPath, std::string_view data, bool useCleanCache) {
  add(analyzeContent(core_, name, localPath, data, useCleanCache, true, &cleanInBatch_));
}

void ScanBatch::add(Analysis analysis) {
  if (analysis.record && analysis.result.Verdict == "CLEAN") cleanInBatch_.insert(analysis.result.SHA256);
  analyses_.push_back(std::move(analysis));
}

std::vector<core::LocalAvScanResult> ScanBatch::commit() {
  std::vector<const core::LocalAvScanResult*> toRecord;
  for (const Analysis& a : analyses_) {
    if (a.record) toRecord.push_back(&a.result);
  }
  recordAnalyses(core_, toRecord);
  cleanInBatch_.clear();
  std::vector<core::LocalAvScanResult> results;
  results.reserve(analyses_.size());
  for (Analysis& a : analyses_) results.push_back(std::move(a.result));
  analyses_.clear();
  return results;
}

core::LocalAvScanResult analyzeBuffer(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                                      std::string_view data, bool useCleanCache) {
  ScanBatch batch(core);
  batch.add(name, localPath, data, useCleanCache);
  return std::move(batch.commit().front());
}

std::vector<core::LocalAvScanResult> dismissFinding(core::DesktopCore& core, const std::string& sha256,
                                                    const std::string& reason) {
  auto lock = core.lock();
  core::PersistentState& state = core.stateLocked();
  state.DismissedFindings[sha256] = reason;
  for (auto& entry : state.ScanHistory) {
    if (entry.SHA256 == sha256) entry.DismissedReason = reason;
  }
  core.saveStateLocked();
  return state.ScanHistory;
}

}  // namespace host::scan
