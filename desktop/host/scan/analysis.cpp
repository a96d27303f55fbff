#include "scan/analysis.h"

#include <algorithm>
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

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool claimsDocumentOrImage(std::string_view lowerName) {
  static constexpr std::string_view kEndings[] = {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt",
                                                  ".pptx", ".jpg", ".jpeg", ".png", ".txt", ".csv"};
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

}  // namespace

Evaluation evaluateContent(const core::RulePack& pack, std::string_view name, std::string_view data,
                           std::string_view formatLabel, double entropy) {
  Evaluation ev;
  std::int64_t raw = 0;
  const std::string lowerName = lowerUtf8(name);

  if (claimsDocumentOrImage(lowerName) && formatLabel.find("Executable") != std::string_view::npos) {
    ev.hits.push_back({std::string(kMismatchRuleId), "CRITICAL", "Header Spoofing",
                       "File extension claims to be a document/image, but magic bytes are a native executable (MZ/PE).",
                       0});
    ev.indicators.push_back({"MAGIC_EXT_MISMATCH", "Magic Bytes Disagree with File Extension",
                             "File '" + std::string(name) + "' has header '" + std::string(formatLabel) + "'.", 85});
    raw += 85;
  }

  std::string window;
  appendLowerUtf8(data.substr(0, std::min(data.size(), kContentWindowBytes)), window);
  const RuleMatcher matcher(pack);
  for (std::size_t index : matcher.match(lowerName, name, window)) {
    const core::RuleDefinition& rule = pack.Rules[index];
    ev.hits.push_back({rule.ID, rule.Severity, rule.Category, rule.Description, 0});
    ev.indicators.push_back({rule.Category, rule.ID, rule.Description, rule.Score});
    raw += rule.Score;
  }

  const bool binaryLabel = formatLabel.find("Executable") != std::string_view::npos ||
                           formatLabel.find("Binary") != std::string_view::npos;
  if (entropy >= kHighEntropyThreshold && data.size() > kHighEntropyMinBytes && binaryLabel) {
    ev.hits.push_back({std::string(kHighEntropyRuleId), "MEDIUM", "Packed Binary",
                       formatTwoDecimals("Executable binary exhibits high Shannon entropy (%.2f bits/byte >= 7.40).",
                                         entropy),
                       0});
    ev.indicators.push_back({"HIGH_ENTROPY", "Packed or Encrypted Binary Stream",
                             formatTwoDecimals("Shannon entropy %.2f / 8.00 bits/byte.", entropy), 35});
    raw += 35;
  }

  ev.riskScore = std::min(raw, kScoreCap);
  ev.verdict = verdictForScore(ev.riskScore);
  return ev;
}

core::LocalAvScanResult analyzeBuffer(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                                      std::string_view data, bool useCleanCache) {
  // MD5 is the slower digest; on a large buffer it runs beside everything else.
  std::future<std::string> md5Task;
  if (data.size() >= kParallelHashBytes) {
    try {
      md5Task = std::async(std::launch::async, [data] { return platform::md5Hex(data); });
    } catch (const std::system_error&) {
      // No thread to be had: hash in line below.
    }
  }
  const std::string sha256 = platform::sha256Hex(data);

  std::shared_ptr<const core::RulePack> pack;
  bool knownClean = false;
  std::string dismissedReason;
  {
    auto lock = core.lock();
    pack = core.rulePack();
    const core::PersistentState& state = core.stateLocked();
    knownClean = state.CleanSHA256Cache.count(sha256) > 0;
    if (auto it = state.DismissedFindings.find(sha256); it != state.DismissedFindings.end()) {
      dismissedReason = it->second;
    }
  }

  core::LocalAvScanResult result;
  result.ID = "scan-" + sha256.substr(0, 12);
  result.Filename = std::string(name);
  result.LocalPath = std::string(localPath);
  result.SizeBytes = static_cast<std::int64_t>(data.size());
  result.SHA256 = sha256;
  result.FileFormat = std::string(detectFormat(name, data));
  result.ShannonEntropy = computeEntropy(data);
  result.EngineMode = engineMode(*pack);
  result.DismissedReason = std::move(dismissedReason);

  const bool cachedPath = useCleanCache && knownClean;
  if (!cachedPath) {
    Evaluation ev = evaluateContent(*pack, name, data, result.FileFormat, result.ShannonEntropy);
    result.YaraHits = std::move(ev.hits);
    result.StaticIndicators = std::move(ev.indicators);
    result.RiskScore = ev.riskScore;
    result.Verdict = std::string(ev.verdict);
  } else {
    result.RiskScore = 0;
    result.Verdict = "CLEAN";
    result.FromCleanCache = true;
  }
  result.MD5 = md5Task.valid() ? md5Task.get() : platform::md5Hex(data);
  result.ScannedAt = platform::formatRFC3339(platform::nowUnixSeconds());
  if (cachedPath) return result;  // content known clean: nothing is recorded

  auto lock = core.lock();
  core::PersistentState& state = core.stateLocked();
  if (result.Verdict == "CLEAN") state.CleanSHA256Cache[sha256] = result.ScannedAt;
  std::vector<core::LocalAvScanResult> history;
  history.reserve(std::min(state.ScanHistory.size() + 1, kHistoryLimit));
  history.push_back(result);
  for (auto& earlier : state.ScanHistory) {
    if (history.size() >= kHistoryLimit) break;
    if (earlier.SHA256 == result.SHA256 && earlier.Filename == result.Filename) continue;
    history.push_back(std::move(earlier));
  }
  state.ScanHistory = std::move(history);
  core.saveStateLocked();
  return result;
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
