#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_codec.h"

// The persisted records and the rule pack. Field names follow the wire names one to one;
// each record has one toJson (fields in declared order) and one fromJson (tolerant of absent
// keys, strict about types: a present key of the wrong type fails the whole decoding).
namespace host::core {

struct YaraRuleHit {
  std::string RuleID;
  std::string Severity;
  std::string Category;
  std::string Description;
  std::int64_t MatchedOffset = 0;
};

struct StaticIndicator {
  std::string IndicatorType;
  std::string Label;
  std::string Detail;
  std::int64_t RiskWeight = 0;
};

struct LocalAvScanResult {
  std::string ID;
  std::string Filename;
  std::string LocalPath;  // omitted when empty
  std::int64_t SizeBytes = 0;
  std::string SHA256;
  std::string MD5;
  std::string FileFormat;
  double ShannonEntropy = 0;
  std::int64_t RiskScore = 0;
  std::string Verdict;
  std::vector<YaraRuleHit> YaraHits;
  std::vector<StaticIndicator> StaticIndicators;
  std::string ScannedAt;
  std::string EngineMode;
  std::string DismissedReason;  // omitted when empty
  bool FromCleanCache = false;  // omitted when false
};

struct QuarantineEntry {
  std::string ID;
  std::string OriginalFilename;
  std::string OriginalPath;
  std::string SHA256;
  std::string MD5;
  std::int64_t RiskScore = 0;
  std::string Verdict;
  std::string MatchedRule;
  std::string EncryptedContainer;
  std::int64_t SizeBytes = 0;
  std::string QuarantinedAt;
  std::string Status;
};

struct VardelStatus {
  bool DownloadsWatcherActive = false;
  bool ClipboardUrlGuard = false;
  bool OfficeMacroShield = false;
  bool DoubleExtBlocker = false;
  bool StartAtLogin = false;
  std::string UpdateChannel;
  // nullopt is written as null: a store without the key loads that way and keeps it.
  std::optional<std::vector<std::string>> WatchedDirectories;
  std::string SignatureVersion;
  std::int64_t TotalRulesLoaded = 0;
  std::int64_t CleanCacheEntries = 0;
};

struct CapabilityModuleDescriptor {
  std::string ID;
  std::string Name;
  std::string Category;
  std::string Version;
  bool Enabled = false;
  std::string Status;
  std::string ReleaseStage;
  std::string Description;
};

struct PersistentState {
  std::vector<LocalAvScanResult> ScanHistory;
  // nullopt is written as null: the vault list after its last entry was restored or shredded.
  std::optional<std::vector<QuarantineEntry>> Quarantine;
  std::map<std::string, std::string> CleanSHA256Cache;
  std::map<std::string, std::string> DismissedFindings;
  VardelStatus Vardel;
  std::vector<CapabilityModuleDescriptor> Modules;
  std::string SavedToken;     // omitted when empty
  std::string SavedUserJSON;  // omitted when empty
};

// Where a rule applies: the content formats it reads (empty: every format), the least number of
// its distinct patterns that must occur together, and which part of the content it reads
// (empty: the content window; otherwise a part the engine extracts, such as a PDF's
// automatic actions or a PE file's imported names).
struct RuleScope {
  std::vector<std::string> Formats;  // omitted when empty
  std::int64_t MinDistinct = 1;
  std::string Within;  // omitted when empty
};

struct RuleDefinition {
  std::string ID;
  std::string Severity;
  std::string Category;
  std::int64_t Score = 0;
  std::string Description;
  // nullopt when the file has no "patterns" key; written back as null then.
  std::optional<std::vector<std::string>> Patterns;
  std::vector<std::string> FilenameSuffixes;  // omitted when empty
  // The rule applies where any of its scopes does; none means every format, one pattern, the
  // content window (a pack written before scopes existed reads this way).
  std::vector<RuleScope> Scopes;  // omitted when empty
};

struct RulePack {
  std::string Version;
  std::string PublishedAt;
  std::string SignatureAlg;
  std::int64_t RuleCount = 0;
  std::vector<RuleDefinition> Rules;
};

Json toJson(const YaraRuleHit& r);
Json toJson(const StaticIndicator& r);
Json toJson(const LocalAvScanResult& r);
Json toJson(const QuarantineEntry& r);
Json toJson(const VardelStatus& r);
Json toJson(const CapabilityModuleDescriptor& r);
Json toJson(const PersistentState& r);
Json toJson(const RuleScope& r);
Json toJson(const RuleDefinition& r);
Json toJson(const RulePack& r);

bool fromJson(const Json& j, YaraRuleHit& r);
bool fromJson(const Json& j, StaticIndicator& r);
bool fromJson(const Json& j, LocalAvScanResult& r);
bool fromJson(const Json& j, QuarantineEntry& r);
bool fromJson(const Json& j, VardelStatus& r);
bool fromJson(const Json& j, CapabilityModuleDescriptor& r);
bool fromJson(const Json& j, PersistentState& r);
bool fromJson(const Json& j, RuleScope& r);
bool fromJson(const Json& j, RuleDefinition& r);
bool fromJson(const Json& j, RulePack& r);

// A JSON list of records (always an array, [] when empty).
template <typename T>
Json toJsonList(const std::vector<T>& items) {
  Json arr = Json::array();
  for (const auto& item : items) arr.push_back(toJson(item));
  return arr;
}
template <typename T>
Json toJsonList(const std::optional<std::vector<T>>& items) {
  return items ? toJsonList(*items) : Json(nullptr);
}

// A fresh copy of the seven-entry capability module catalogue.
std::vector<CapabilityModuleDescriptor> defaultModules();

}  // namespace host::core
