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

// Marks a result whose content the user put on the allow-list: the verdict stays the engine's
// own, and the marker says the user chose to keep the file anyway.
struct AllowedByUser {
  std::string How;  // "restored by the user" or "allowed from a result"
  std::string AllowedAt;
};

struct LocalAvScanResult {
  std::string ID;
  std::string Filename;
  std::string LocalPath;  // omitted when empty
  // The path's raw bytes in Base64 when they are not valid UTF-8 (the text above then shows
  // replacement characters); omitted otherwise.
  std::string LocalPathBase64;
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
  std::string DismissedReason;             // omitted when empty
  bool FromCleanCache = false;             // omitted when false
  std::optional<AllowedByUser> AllowedBy;  // "allowed_by_user", omitted when absent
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
  // "watcher" for a file real-time protection took by itself; omitted (empty) when the user
  // asked for the intake, as every entry made before the watcher existed reads.
  std::string TakenBy;
  // What became of the original: "moved" (taken out of its folder), "recorded" (only an
  // uploaded copy or the finding's data was sealed; the original was not touched), "copied"
  // (sealed from the file, which stayed where it was). Empty for entries made before it was
  // kept; omitted then.
  std::string Intake;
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

// Longest texts a request may have stored: longer ones are refused (400), so that no field
// can make every later save of the store slow.
inline constexpr std::size_t kMaxFileNameBytes = 1024;
inline constexpr std::size_t kMaxLocalPathBytes = 4096;
inline constexpr std::size_t kMaxReasonBytes = 4096;
inline constexpr std::size_t kMaxShortTextBytes = 1024;  // hashes, verdicts, rule ids

// "<field> is longer than <limit> bytes" when value is over the limit; nullopt otherwise.
std::optional<std::string> textTooLong(std::string_view field, std::string_view value, std::size_t limit);

// A fresh copy of the seven-entry capability module catalogue.
// The verdict band of a capped risk score: "CLEAN" below 25, "SUSPICIOUS" from 25 to 59,
// "MALICIOUS" from 60.
std::string_view verdictForScore(std::int64_t cappedScore);

std::vector<CapabilityModuleDescriptor> defaultModules();

}  // namespace host::core
