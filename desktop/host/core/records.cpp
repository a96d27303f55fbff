/*
 * Implements the record encoders and decoders declared in records.h, along with the text-length
 * check, the default module catalogue and the score-to-verdict bands. Each toJson builds an
 * ordered object by assigning keys in wire order, leaving out optional fields that are empty,
 * false or absent. Each fromJson feeds a FieldReader key by key and returns its ok(), so one
 * wrong-typed member fails the whole record. Absent members leave the target's current values in
 * place. Nested records and lists go through toJsonList and FieldReader::records, which call back
 * into these same overloads, so the file is the single mapping between the structs and their JSON
 * form.
 */
#include "core/records.h"

#include <string>

#include "core/version.h"

namespace host::core {
namespace {

// Always yields an array, [] when the list is empty, never null.
Json textListJson(const std::vector<std::string>& items) {
  Json arr = Json::array();
  for (const auto& s : items) arr.push_back(s);
  return arr;
}

Json textListJson(const std::optional<std::vector<std::string>>& items) {
  // nullopt becomes JSON null rather than an omitted key. This is how WatchedDirectories and
  // Patterns keep their "absent" state across a save and load.
  return items ? textListJson(*items) : Json(nullptr);
}

Json textMapJson(const std::map<std::string, std::string>& m) {
  // Appended without the ordered map's per-key search, which would make a large map cost its
  // size squared: std::map keys are unique and come in ascending byte order already.
  Json obj = Json::object();
  // Casting to the ordered map's underlying container lets emplace_back append without the per-key
  // lookup. This works only because std::map keys are already unique; nothing here checks for
  // duplicates. Reserving first avoids reallocations while the members are appended.
  auto& members = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
  members.reserve(m.size());
  for (const auto& [k, v] : m) members.emplace_back(k, v);
  return obj;
}

}  // namespace

Json toJson(const YaraRuleHit& r) {
  return Json{{"rule_id", r.RuleID},
              {"severity", r.Severity},
              {"category", r.Category},
              {"description", r.Description},
              {"matched_offset", r.MatchedOffset}};
}

Json toJson(const StaticIndicator& r) {
  return Json{
      {"indicator_type", r.IndicatorType}, {"label", r.Label}, {"detail", r.Detail}, {"risk_weight", r.RiskWeight}};
}

Json toJson(const LocalAvScanResult& r) {
  // Starting from an empty object and assigning key by key lets the conditional keys sit at their
  // place in the order: local_path right after filename, dismissed_reason after engine_mode.
  Json j = Json::object();
  j["id"] = r.ID;
  j["filename"] = r.Filename;
  if (!r.LocalPath.empty()) j["local_path"] = r.LocalPath;
  if (!r.LocalPathBase64.empty()) j["local_path_base64"] = r.LocalPathBase64;
  j["size_bytes"] = r.SizeBytes;
  j["sha256"] = r.SHA256;
  j["md5"] = r.MD5;
  j["file_format"] = r.FileFormat;
  j["shannon_entropy"] = r.ShannonEntropy;
  j["risk_score"] = r.RiskScore;
  j["verdict"] = r.Verdict;
  j["yara_hits"] = toJsonList(r.YaraHits);
  j["static_indicators"] = toJsonList(r.StaticIndicators);
  j["scanned_at"] = r.ScannedAt;
  j["engine_mode"] = r.EngineMode;
  if (!r.DismissedReason.empty()) j["dismissed_reason"] = r.DismissedReason;
  // Only true is written. When the key is absent, decoding leaves the default false, so both
  // states round-trip.
  if (r.FromCleanCache) j["from_clean_cache"] = true;
  // Written as a nested object, and only when the marker is set.
  if (r.AllowedBy) j["allowed_by_user"] = Json{{"how", r.AllowedBy->How}, {"allowed_at", r.AllowedBy->AllowedAt}};
  return j;
}

Json toJson(const QuarantineEntry& r) {
  Json j = Json{{"id", r.ID},
                {"original_filename", r.OriginalFilename},
                {"original_path", r.OriginalPath},
                {"sha256", r.SHA256},
                {"md5", r.MD5},
                {"risk_score", r.RiskScore},
                {"verdict", r.Verdict},
                {"matched_rule", r.MatchedRule},
                {"encrypted_container", r.EncryptedContainer},
                {"size_bytes", r.SizeBytes},
                {"quarantined_at", r.QuarantinedAt},
                {"status", r.Status}};
  // The optional keys are appended after the fixed ones, so taken_by and intake always come last.
  if (!r.TakenBy.empty()) j["taken_by"] = r.TakenBy;
  if (!r.Intake.empty()) j["intake"] = r.Intake;
  return j;
}

Json toJson(const VardelStatus& r) {
  Json j = Json::object();
  j["downloads_watcher_active"] = r.DownloadsWatcherActive;
  j["clipboard_url_guard_active"] = r.ClipboardUrlGuard;
  j["office_macro_shield_active"] = r.OfficeMacroShield;
  j["double_ext_blocker_active"] = r.DoubleExtBlocker;
  j["start_at_login"] = r.StartAtLogin;
  j["update_channel"] = r.UpdateChannel;
  // Written as null when the list is nullopt, so a store loaded without the key writes it back the
  // same way.
  j["watched_directories"] = textListJson(r.WatchedDirectories);
  j["signature_version"] = r.SignatureVersion;
  j["total_rules_loaded"] = r.TotalRulesLoaded;
  j["clean_cache_entries"] = r.CleanCacheEntries;
  return j;
}

Json toJson(const CapabilityModuleDescriptor& r) {
  return Json{
      {"id", r.ID},           {"name", r.Name},     {"category", r.Category},          {"version", r.Version},
      {"enabled", r.Enabled}, {"status", r.Status}, {"release_stage", r.ReleaseStage}, {"description", r.Description}};
}

Json toJson(const PersistentState& r) {
  Json j = Json::object();
  j["scan_history"] = toJsonList(r.ScanHistory);
  j["quarantine"] = toJsonList(r.Quarantine);
  // Both maps come out in ascending key order, since they are built from std::map iteration.
  j["clean_sha256_cache"] = textMapJson(r.CleanSHA256Cache);
  j["dismissed_findings"] = textMapJson(r.DismissedFindings);
  j["vardel"] = toJson(r.Vardel);
  j["modules"] = toJsonList(r.Modules);
  if (!r.SavedToken.empty()) j["saved_token"] = r.SavedToken;
  if (!r.SavedUserJSON.empty()) j["saved_user_json"] = r.SavedUserJSON;
  return j;
}

Json toJson(const RuleScope& r) {
  Json j = Json::object();
  // Formats are omitted when empty, but minDistinct is always written. An empty scope therefore
  // encodes as {"minDistinct":1}.
  if (!r.Formats.empty()) j["formats"] = textListJson(r.Formats);
  j["minDistinct"] = r.MinDistinct;
  if (!r.Within.empty()) j["within"] = r.Within;
  return j;
}

Json toJson(const RuleDefinition& r) {
  Json j = Json::object();
  j["id"] = r.ID;
  j["severity"] = r.Severity;
  j["category"] = r.Category;
  j["score"] = r.Score;
  j["description"] = r.Description;
  j["patterns"] = textListJson(r.Patterns);
  if (!r.FilenameSuffixes.empty()) j["filenameSuffixes"] = textListJson(r.FilenameSuffixes);
  // Leaving out empty scopes makes a rule without scopes encode exactly as the form without that
  // key.
  if (!r.Scopes.empty()) j["scopes"] = toJsonList(r.Scopes);
  return j;
}

Json toJson(const RulePack& r) {
  Json j = Json::object();
  j["version"] = r.Version;
  j["publishedAt"] = r.PublishedAt;
  j["signatureAlg"] = r.SignatureAlg;
  j["ruleCount"] = r.RuleCount;
  j["rules"] = toJsonList(r.Rules);
  return j;
}

bool fromJson(const Json& j, YaraRuleHit& r) {
  // A non-object input fails from the start, because FieldReader begins with ok() false for
  // anything but an object.
  FieldReader f(j);
  f.text("rule_id", r.RuleID);
  f.text("severity", r.Severity);
  f.text("category", r.Category);
  f.text("description", r.Description);
  f.integer("matched_offset", r.MatchedOffset);
  return f.ok();
}

bool fromJson(const Json& j, StaticIndicator& r) {
  FieldReader f(j);
  f.text("indicator_type", r.IndicatorType);
  f.text("label", r.Label);
  f.text("detail", r.Detail);
  f.integer("risk_weight", r.RiskWeight);
  return f.ok();
}

bool fromJson(const Json& j, LocalAvScanResult& r) {
  FieldReader f(j);
  f.text("id", r.ID);
  f.text("filename", r.Filename);
  f.text("local_path", r.LocalPath);
  f.text("local_path_base64", r.LocalPathBase64);
  f.integer("size_bytes", r.SizeBytes);
  f.text("sha256", r.SHA256);
  f.text("md5", r.MD5);
  f.text("file_format", r.FileFormat);
  f.number("shannon_entropy", r.ShannonEntropy);
  f.integer("risk_score", r.RiskScore);
  f.text("verdict", r.Verdict);
  // A null element in either list becomes a default-constructed record instead of a failure. A
  // non-array value fails the result.
  f.records("yara_hits", r.YaraHits);
  f.records("static_indicators", r.StaticIndicators);
  f.text("scanned_at", r.ScannedAt);
  f.text("engine_mode", r.EngineMode);
  f.text("dismissed_reason", r.DismissedReason);
  f.boolean("from_clean_cache", r.FromCleanCache);
  // The nested marker is read with its own FieldReader and assigned only if it decodes, so
  // AllowedBy keeps its old value on failure. The fields read above are already written into r by
  // then, so r is left partly updated.
  if (const Json* v = f.member("allowed_by_user")) {
    FieldReader a(*v);
    AllowedByUser marker;
    a.text("how", marker.How);
    a.text("allowed_at", marker.AllowedAt);
    if (!a.ok()) return false;
    r.AllowedBy = std::move(marker);
  }
  return f.ok();
}

bool fromJson(const Json& j, QuarantineEntry& r) {
  FieldReader f(j);
  f.text("id", r.ID);
  f.text("original_filename", r.OriginalFilename);
  f.text("original_path", r.OriginalPath);
  f.text("sha256", r.SHA256);
  f.text("md5", r.MD5);
  f.integer("risk_score", r.RiskScore);
  f.text("verdict", r.Verdict);
  f.text("matched_rule", r.MatchedRule);
  f.text("encrypted_container", r.EncryptedContainer);
  f.integer("size_bytes", r.SizeBytes);
  f.text("quarantined_at", r.QuarantinedAt);
  f.text("status", r.Status);
  f.text("taken_by", r.TakenBy);
  f.text("intake", r.Intake);
  return f.ok();
}

bool fromJson(const Json& j, VardelStatus& r) {
  FieldReader f(j);
  f.boolean("downloads_watcher_active", r.DownloadsWatcherActive);
  f.boolean("clipboard_url_guard_active", r.ClipboardUrlGuard);
  f.boolean("office_macro_shield_active", r.OfficeMacroShield);
  f.boolean("double_ext_blocker_active", r.DoubleExtBlocker);
  f.boolean("start_at_login", r.StartAtLogin);
  f.text("update_channel", r.UpdateChannel);
  f.textList("watched_directories", r.WatchedDirectories);
  f.text("signature_version", r.SignatureVersion);
  f.integer("total_rules_loaded", r.TotalRulesLoaded);
  f.integer("clean_cache_entries", r.CleanCacheEntries);
  return f.ok();
}

bool fromJson(const Json& j, CapabilityModuleDescriptor& r) {
  FieldReader f(j);
  f.text("id", r.ID);
  f.text("name", r.Name);
  f.text("category", r.Category);
  f.text("version", r.Version);
  f.boolean("enabled", r.Enabled);
  f.text("status", r.Status);
  f.text("release_stage", r.ReleaseStage);
  f.text("description", r.Description);
  return f.ok();
}

bool fromJson(const Json& j, PersistentState& r) {
  FieldReader f(j);
  f.records("scan_history", r.ScanHistory);
  f.records("quarantine", r.Quarantine);
  f.textMap("clean_sha256_cache", r.CleanSHA256Cache);
  f.textMap("dismissed_findings", r.DismissedFindings);
  if (const Json* v = f.member("vardel")) {
    // Vardel is decoded in place, so keys absent from the nested object keep r.Vardel's current
    // values. A failure marks f instead of returning at once, so the remaining keys are still
    // read.
    if (!fromJson(*v, r.Vardel)) f.fail();
  }
  f.records("modules", r.Modules);
  f.text("saved_token", r.SavedToken);
  f.text("saved_user_json", r.SavedUserJSON);
  return f.ok();
}

bool fromJson(const Json& j, RuleScope& r) {
  FieldReader f(j);
  f.textList("formats", r.Formats);
  // An absent minDistinct keeps the struct default of 1.
  f.integer("minDistinct", r.MinDistinct);
  f.text("within", r.Within);
  return f.ok();
}

bool fromJson(const Json& j, RuleDefinition& r) {
  FieldReader f(j);
  f.text("id", r.ID);
  f.text("severity", r.Severity);
  f.text("category", r.Category);
  f.integer("score", r.Score);
  f.text("description", r.Description);
  f.textList("patterns", r.Patterns);
  f.textList("filenameSuffixes", r.FilenameSuffixes);
  // "scopes" must be an array; each element goes through the RuleScope overload above.
  f.records("scopes", r.Scopes);
  return f.ok();
}

bool fromJson(const Json& j, RulePack& r) {
  FieldReader f(j);
  f.text("version", r.Version);
  f.text("publishedAt", r.PublishedAt);
  f.text("signatureAlg", r.SignatureAlg);
  f.integer("ruleCount", r.RuleCount);
  f.records("rules", r.Rules);
  return f.ok();
}

std::optional<std::string> textTooLong(std::string_view field, std::string_view value, std::size_t limit) {
  // A value of exactly limit bytes passes. With limit 1024, a 1025-byte value with field
  // "filename" returns "filename is longer than 1024 bytes".
  if (value.size() <= limit) return std::nullopt;
  return std::string(field) + " is longer than " + std::to_string(limit) + " bytes";
}

std::vector<CapabilityModuleDescriptor> defaultModules() {
  // Every shipped module gets version "1.0.0", enabled true, status "SHIPPED_ACTIVE" and stage
  // "v1.0".
  const auto shipped = [](std::string id, std::string name, std::string category, std::string description) {
    return CapabilityModuleDescriptor{std::move(id),    std::move(name), std::move(category),   "1.0.0", true,
                                      "SHIPPED_ACTIVE", "v1.0",          std::move(description)};
  };
  // Every roadmap module shares one category and is disabled, with version "1.1.0-preview", status
  // "ROADMAP_V1_1" and stage "v1.1".
  const auto roadmap = [](std::string id, std::string name, std::string description) {
    return CapabilityModuleDescriptor{std::move(id),
                                      std::move(name),
                                      "Office Guard Expansion (v1.1 Roadmap)",
                                      "1.1.0-preview",
                                      false,
                                      "ROADMAP_V1_1",
                                      "v1.1",
                                      std::move(description)};
  };
  // Builds a new vector on each call, four shipped entries then three roadmap entries, so callers
  // may change their copy freely.
  return {
      shipped("av-engine", "Local " + std::string(kEngineShortLabel) + " + YARA Antivirus Engine",
              "Core Endpoint Protection (v1.0 Shipped)",
              "In-process offline SHA-256/MD5 hashing, Shannon entropy analysis, and versioned CV_YARA_* rule pack "
              "scanning."),
      shipped("static-dissector", "Office Macro, PDF & PE/Mach-O Static Dissector",
              "Document & Binary Forensics (v1.0 Shipped)",
              "Detects vbaProject.bin AutoOpen macros, PDF /JavaScript & /OpenAction triggers, PE injection imports, "
              "and header/extension mismatches."),
      shipped("office-vardel", "Downloads Watcher & Clipboard Link Guard", "Real-Time Office Guard (v1.0 Shipped)",
              "Watches ~/Downloads with a SHA-256 known-clean cache and pre-checks clipboard links for Punycode "
              "homographs."),
      shipped("quarantine-vault", "AES-256-GCM Encrypted Quarantine Vault", "Containment & Recovery (v1.0 Shipped)",
              "Moves flagged files into AES-256-GCM encrypted .cvq containers with restore, cryptographic shred, and "
              "JSON report export."),
      roadmap("usb-drive-guard", "USB & Removable Drive Autorun Guard",
              "Planned for v1.1 (M2): scans removable USB drive roots and .lnk / autorun entries on volume mount."),
      roadmap("dns-phishing-shield", "Local DNS Phishing Domain Guard",
              "Planned for v1.1 (M2): local phishing domain blocklist verification for desktop email and chat apps."),
      roadmap("startup-persistence-auditor", "Startup & LaunchAgent Persistence Auditor",
              "Planned for v1.1 (M2): read-only audit of Windows Registry Run keys and macOS LaunchAgents / Login "
              "Items."),
  };
}

std::string_view verdictForScore(std::int64_t cappedScore) {
  // No capping happens here; the caller passes a score already capped. For example, 59 maps to
  // "SUSPICIOUS" and 60 to "MALICIOUS", and any score below 25, negatives included, maps to
  // "CLEAN".
  if (cappedScore >= 60) return "MALICIOUS";
  if (cappedScore >= 25) return "SUSPICIOUS";
  return "CLEAN";
}

}  // namespace host::core
