/*
 * Turns one buffer into a scan result and records results. collectFindings drives a Walk that runs
 * the compiled rule matcher over a head and a tail window of the file and, recursively, of archive
 * and macro members. The Walk keeps the first place each rule matched, plus the engine's own
 * mismatch and entropy tests. scoreFindings turns those findings into hit and indicator pairs
 * whose weights add up to a capped score and a verdict. analyzeContent wraps both with hashing,
 * the clean cache, dismissals and the allow-list. Recording is left to recordAnalyses,
 * addToHistory or a ScanBatch, which write the database first and then the history under the core
 * mutex.
 */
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
#include "scan/container.h"
#include "scan/regions.h"
#include "scan/rule_matcher.h"
#include "scan/scan.h"
#include "scan/text_fold.h"

namespace host::scan {
namespace {

// The history keeps the new result plus at most 49 earlier ones.
constexpr std::size_t kHistoryLimit = 50;
// Only the upper end is cut: a negative rule weight can push the sum below zero, and it stays
// there.
constexpr std::int64_t kScoreCap = 100;
// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelHashBytes = 256 * 1024;
// Where the two sides even out, from the per-megabyte costs of the digests, the count and
// the (window-bounded) search.
constexpr std::size_t kEntropyBesideMd5Below = 3 * 512 * 1024;

// Expects an already lower-cased name, so "A.PDF" matches only after lowerUtf8. Each entry needs
// its dot at the very end of the name, so "a.pdfx" or a bare "pdf" never matches.
bool claimsDocumentOrImage(std::string_view lowerName) {
  static constexpr std::string_view kEndings[] = {".pdf",  ".doc", ".docx", ".xls", ".xlsx", ".ppt",
                                                  ".pptx", ".jpg", ".jpeg", ".png", ".txt",  ".csv"};
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&](std::string_view e) { return lowerName.ends_with(e); });
}

// Fills a fixed 160-byte buffer; snprintf cuts a longer result short instead of writing past the
// end.
std::string formatTwoDecimals(const char* pattern, double value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

// Label shown in each result: the engine label, the pack version and its rule count, joined by a
// middle dot.
std::string engineMode(const core::RulePack& pack) {
  return std::string(core::kEngineLabel) + " Local Engine \u00B7 Rule Pack v" + pack.Version + " (" +
         std::to_string(pack.Rules.size()) + " rules)";
}

// The pack in force never changes after start, so its automaton is built once and shared.
// Built again only if another pack object shows up (tests run several cores in one process).
struct CompiledPack {
  // Held by shared_ptr so the pack that the matcher was built from lives as long as the cache
  // entry.
  std::shared_ptr<const core::RulePack> pack;
  RuleMatcher matcher;
  explicit CompiledPack(std::shared_ptr<const core::RulePack> p) : pack(std::move(p)), matcher(*pack) {}
};

// Returns the cached build only when it was made from the very same pack object (pointer equality,
// not content); otherwise it builds a new one and replaces the cache. Two threads that miss at
// once may each build one; the later store wins, and each caller still gets a matcher for its own
// pack.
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
  // Example: history [A, B, C], where A has the same SHA-256 and filename as the new result R,
  // becomes [R, B, C]; an entry with the same hash but another name stays. Earlier entries are
  // moved out of state.ScanHistory, which is replaced right after.
  std::vector<core::LocalAvScanResult> history;
  history.reserve(std::min(state.ScanHistory.size() + 1, kHistoryLimit));
  history.push_back(result);
  for (auto& earlier : state.ScanHistory) {
    // Stops once 50 entries are in, so the oldest fall off.
    if (history.size() >= kHistoryLimit) break;
    if (earlier.SHA256 == result.SHA256 && earlier.Filename == result.Filename) continue;
    history.push_back(std::move(earlier));
  }
  state.ScanHistory = std::move(history);
}

}  // namespace

namespace {

// True when the format label names an executable or other binary; only such labels qualify for the
// high-entropy test.
bool binaryLabel(std::string_view label) {
  return label.find("Executable") != std::string_view::npos || label.find("Binary") != std::string_view::npos;
}

// One walk over a file and its members.
class Walk {
 public:
  // One Walk serves one file. hit_ gets one empty slot per pack rule. The budget counts members
  // and expanded bytes across the whole tree, so nested containers share one allowance rather than
  // each getting its own.
  Walk(const core::RulePack& pack, const RuleMatcher& matcher) : pack_(pack), matcher_(matcher) {
    hit_.assign(pack.Rules.size(), std::nullopt);
    budget_.membersLeft = kMaxMembers;
    budget_.bytesLeft = kMaxExpandedBytes;
    budget_.memberMaxBytes = kMaxScanBytes;
  }

  // Matches one content, then opens it when it is a container. member is the path shown in
  // findings and is empty for the file itself; depth is 0 for the file and grows by one per
  // container level.
  void content(const std::string& member, std::string_view name, std::string_view data, FormatKind kind, int depth) {
    const std::string lowerName = lowerUtf8(name);
    MatchInput in;
    in.lowerName = lowerName;
    in.rawName = name;
    in.format = kind;
    // The head is the first 131,072 bytes, and the tail never starts before the head ends, so no
    // byte is searched twice. Example: 200,000 bytes give a tail from 134,464; 150,000 bytes give
    // a tail from 131,072, only 18,928 bytes long; content within the window gets no tail at all.
    in.head = data.substr(0, std::min(data.size(), kContentWindowBytes));
    if (data.size() > kContentWindowBytes) {
      const std::size_t tailAt = std::max(kContentWindowBytes, data.size() - std::min(data.size(), kTailWindowBytes));
      in.tail = data.substr(tailAt);
    }
    std::string pdfActions, peImports;
    // Regions are extracted only when some rule of the pack reads them for this kind, which spares
    // the parsing otherwise.
    if (matcher_.readsRegion(kind, Region::kPdfAutoActions)) {
      pdfActions = pdfAutoActions(data);
      in.regions[static_cast<int>(Region::kPdfAutoActions)] = pdfActions;
    }
    if (matcher_.readsRegion(kind, Region::kPeImports)) {
      // Without a readable PE header the raw window stands in: an executable must not escape
      // the import rules by a damaged header.
      auto names = peImportedNames(data);
      peImports = names ? std::move(*names) : std::string(in.head) + "\n" + std::string(in.tail);
      in.regions[static_cast<int>(Region::kPeImports)] = peImports;
    }
    // Only the first match of a rule is kept. The file is matched before any member, and members
    // are walked depth first, so a rule found in both places is reported for the file, and
    // otherwise for the earliest member walked.
    for (std::size_t rule : matcher_.match(in)) {
      if (!hit_[rule]) hit_[rule] = member;
    }

    // The file itself skips memberTests: its mismatch comes from fileMismatch, and its entropy
    // from scoreFindings.
    if (!member.empty()) memberTests(member, name, data, kind);
    // Members at depth 3 are still matched but not opened, so only containers at depths 0 to 2 are
    // expanded.
    if (depth >= kMaxContainerDepth || !isContainerFormat(kind)) return;
    // Each gzip or zip member gets a path joined with " > " and a format detected from its own
    // name and bytes.
    const MemberSink sink = [&](const std::string& inner, std::string_view innerData) {
      const std::string path = member.empty() ? inner : member + " > " + inner;
      const std::string innerName = platform::lastPathElementOrRoot(inner);
      content(path, innerName, innerData, detectFormatKind(innerName, innerData), depth + 1);
    };
    if (kind == FormatKind::kGzip) {
      forEachGzipMember(name, data, budget_, sink);
    } else if (kind == FormatKind::kOle2) {
      // VBA module sources are matched as macro text at the maximum depth, so they are never
      // opened further.
      forEachVbaModule(data, budget_, [&](const std::string& inner, std::string_view source) {
        const std::string path = member.empty() ? inner : member + " > " + inner;
        content(path, platform::lastPathElementOrRoot(inner), source, FormatKind::kVbaMacro, kMaxContainerDepth);
      });
    } else {
      // Every other container kind goes through the zip reader.
      forEachZipMember(data, budget_, sink);
    }
  }

  // Rule hits come out in pack index order, not in the order they were found.
  Findings finish() {
    Findings f;
    for (std::size_t i = 0; i < hit_.size(); ++i) {
      if (hit_[i]) f.ruleHits.push_back({i, *hit_[i]});
    }
    f.mismatch = std::move(mismatch_);
    f.memberEntropy = std::move(memberEntropy_);
    f.encryptedMembers = budget_.encrypted;
    f.bombMember = budget_.bombMember;
    f.limitReached = budget_.limitReached;
    return f;
  }

  // Called once, before content(); records a mismatch for the file itself with an empty member
  // path.
  void fileMismatch(std::string_view name, std::string_view label) {
    if (claimsDocumentOrImage(lowerUtf8(name)) && label.find("Executable") != std::string_view::npos) {
      mismatch_ = Findings::Mismatch{"", std::string(name), label};
    }
  }

 private:
  // The engine's own tests on a member: an executable named as a document, a packed executable.
  void memberTests(const std::string& member, std::string_view name, std::string_view data, FormatKind kind) {
    // Only the first member mismatch and the first packed member are kept. Entropy is computed
    // only for binary members above 2,048 bytes.
    const std::string_view label = formatLabel(kind);
    if (!mismatch_ && claimsDocumentOrImage(lowerUtf8(name)) && label.find("Executable") != std::string_view::npos) {
      mismatch_ = Findings::Mismatch{member, std::string(name), label};
    }
    if (!memberEntropy_ && binaryLabel(label) && data.size() > kHighEntropyMinBytes) {
      const double entropy = computeEntropy(data);
      if (entropy >= kHighEntropyThreshold) memberEntropy_ = Findings::Entropy{member, entropy};
    }
  }

  const core::RulePack& pack_;
  const RuleMatcher& matcher_;
  std::vector<std::optional<std::string>> hit_;  // per pack rule: where it first matched
  std::optional<Findings::Mismatch> mismatch_;
  std::optional<Findings::Entropy> memberEntropy_;
  // Filled in by the container readers as they go: the count of encrypted members, the bomb member
  // and the limit flag.
  WalkBudget budget_;
};

// Prefixes the text with the member path; for the file itself the text stays bare.
std::string inMember(const std::string& member, const std::string& text) {
  return member.empty() ? text : "In '" + member + "': " + text;
}

// Maps a label back to its kind by trying every kind in turn; nullopt when no kind has that label.
std::optional<FormatKind> kindOfLabel(std::string_view label) {
  for (int k = 0; k < kFormatKindCount; ++k) {
    if (formatLabel(static_cast<FormatKind>(k)) == label) return static_cast<FormatKind>(k);
  }
  return std::nullopt;
}

}  // namespace

// The file's mismatch is set before the walk, so it is in place whatever the members turn up.
Findings collectFindings(const core::RulePack& pack, const RuleMatcher& matcher, std::string_view name,
                         std::string_view data, FormatKind kind) {
  Walk walk(pack, matcher);
  walk.fileMismatch(name, formatLabel(kind));
  walk.content("", name, data, kind, 0);
  return walk.finish();
}

// Each finding adds a hit and an indicator together. Only the indicator's weight counts toward the
// score, and the hit's last field stays 0. Example: a mismatch (85) plus a rule scored 90 sums to
// 175, which is cut to 100.
Evaluation scoreFindings(const core::RulePack& pack, const Findings& findings, std::string_view name, std::size_t size,
                         std::string_view formatLabel, double entropy) {
  Evaluation ev;
  std::int64_t raw = 0;
  const auto add = [&](core::YaraRuleHit hit, core::StaticIndicator indicator) {
    raw += indicator.RiskWeight;
    ev.hits.push_back(std::move(hit));
    ev.indicators.push_back(std::move(indicator));
  };

  // The file's own label decides for the file itself (a caller may name it).
  const bool fileMismatch =
      claimsDocumentOrImage(lowerUtf8(name)) && formatLabel.find("Executable") != std::string_view::npos;
  // The file's own mismatch wins over a member's; a member's mismatch is used only when the file's
  // name and label do not clash.
  if (fileMismatch || findings.mismatch) {
    const std::string member = fileMismatch ? "" : findings.mismatch->member;
    const std::string shownName = fileMismatch ? std::string(name) : findings.mismatch->name;
    const std::string_view shownLabel = fileMismatch ? formatLabel : findings.mismatch->label;
    add({std::string(kMismatchRuleId), "CRITICAL", "Header Spoofing",
         inMember(member,
                  "File extension claims to be a document/image, but magic bytes are a native executable (MZ/PE)."),
         0},
        {"MAGIC_EXT_MISMATCH", "Magic Bytes Disagree with File Extension",
         inMember(member, "File '" + shownName + "' has header '" + std::string(shownLabel) + "'."), 85});
  }

  for (const Findings::Hit& h : findings.ruleHits) {
    const core::RuleDefinition& rule = pack.Rules[h.rule];
    const std::string description = inMember(h.member, rule.Description);
    add({rule.ID, rule.Severity, rule.Category, description, 0}, {rule.Category, rule.ID, description, rule.Score});
  }

  std::optional<Findings::Entropy> packed;
  // The file's own entropy needs all three: at least 7.4, more than 2,048 bytes and a binary
  // label. Example: 2,049 bytes at 7.40 with an executable label qualify, while 2,048 bytes do
  // not. A packed member is considered only when the file fails, so at most one entropy pair is
  // added.
  if (entropy >= kHighEntropyThreshold && size > kHighEntropyMinBytes && binaryLabel(formatLabel)) {
    packed = Findings::Entropy{"", entropy};
  } else if (findings.memberEntropy) {
    packed = findings.memberEntropy;
  }
  if (packed) {
    add({std::string(kHighEntropyRuleId), "MEDIUM", "Packed Binary",
         inMember(packed->member, formatTwoDecimals("Executable binary exhibits high Shannon entropy (%.2f bits/byte "
                                                    ">= 7.40).",
                                                    packed->entropy)),
         0},
        {"HIGH_ENTROPY", "Packed or Encrypted Binary Stream",
         inMember(packed->member, formatTwoDecimals("Shannon entropy %.2f / 8.00 bits/byte.", packed->entropy)), 35});
  }

  if (!findings.bombMember.empty()) {
    const std::string text = "Archive member '" + findings.bombMember +
                             "' expands more than 100-fold, typical of a decompression bomb; it was not analysed.";
    add({std::string(kArchiveBombRuleId), "HIGH", "Decompression Bomb", text, 0},
        {"ARCHIVE_BOMB", "Likely Decompression Bomb", text, 35});
  }
  if (findings.encryptedMembers > 0) {
    const std::string text = "Archive holds " + std::to_string(findings.encryptedMembers) +
                             " password-protected member(s) that could not be inspected.";
    add({std::string(kEncryptedMemberRuleId), "MEDIUM", "Encrypted Archive", text, 0},
        {"ENCRYPTED_MEMBERS", "Encrypted Archive Members", text, 25});
  }
  // Weight 0: it informs without moving the score.
  if (findings.limitReached) {
    const std::string text =
        "Archive inspection stopped at its limits (1,000 members, 128 MiB expanded, 32 MiB per member); the rest was "
        "not inspected.";
    add({std::string(kInspectionLimitRuleId), "LOW", "Archive Inspection", text, 0},
        {"ARCHIVE_LIMIT", "Archive Partly Inspected", text, 0});
  }

  // The tests show the bands this maps to: 24 is CLEAN, 25 SUSPICIOUS, 60 MALICIOUS.
  ev.riskScore = std::min(raw, kScoreCap);
  ev.verdict = core::verdictForScore(ev.riskScore);
  return ev;
}

Evaluation evaluateContent(const core::RulePack& pack, std::string_view name, std::string_view data,
                           std::string_view formatLabel, double entropy) {
  // Builds a matcher on every call, unlike analyzeContent, which reuses the cached one.
  const RuleMatcher matcher(pack);
  const FormatKind kind = kindOfLabel(formatLabel).value_or(detectFormatKind(name, data));
  return scoreFindings(pack, collectFindings(pack, matcher, name, data, kind), name, data.size(), formatLabel, entropy);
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
  // Example: 1 MiB is under 1,572,864 bytes, so MD5 and entropy go to the side thread while this
  // one does SHA-256 and the walk. At 4 MiB, only MD5 goes there. Under 256 KiB, no thread starts,
  // and sideWork runs inline at the join.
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
  // SHA-256 always runs here, because it keys the dismissal, cache and allow-list lookups below.
  const std::string sha256 = platform::sha256Hex(data);

  std::shared_ptr<const core::RulePack> pack = core.rulePack();
  std::string dismissedReason;
  {
    // The lock is held only for the dismissal lookup.
    auto lock = core.lock();
    const core::PersistentState& state = core.stateLocked();
    if (auto it = state.DismissedFindings.find(sha256); it != state.DismissedFindings.end()) {
      dismissedReason = it->second;
    }
  }
  // cleanEarlier lets a batch treat content it found clean earlier as cached before that content
  // reaches the database.
  const bool cachedPath =
      useCleanCache && ((cleanEarlier && cleanEarlier->count(sha256) > 0) || core.store().isKnownClean(sha256));
  const std::optional<store::AllowEntry> allowed = core.store().allowEntry(sha256);

  Analysis out;
  core::LocalAvScanResult& result = out.result;
  const FormatKind kind = detectFormatKind(name, data);
  result.FileFormat = std::string(formatLabel(kind));
  Findings findings;
  // A cached answer skips the walk entirely; hashes and entropy are still computed.
  if (!cachedPath) findings = collectFindings(*pack, compiledFor(pack)->matcher, name, data, kind);
  const double entropyHere = entropyBeside ? -1 : computeEntropy(data);
  // Joins the side thread, or runs the side work here when no thread was started or none could be
  // had.
  const SideWork done = side.valid() ? side.get() : sideWork();

  // The ID is "scan-" plus the first 12 hex digits of the SHA-256, so equal content gets equal
  // IDs.
  result.ID = "scan-" + sha256.substr(0, 12);
  result.Filename = std::string(name);
  result.LocalPath = std::string(localPath);
  // The reply's text repairs bytes that are not UTF-8; the page sends these back instead.
  if (!core::isValidUtf8(localPath)) result.LocalPathBase64 = platform::toBase64(localPath);
  result.SizeBytes = static_cast<std::int64_t>(data.size());
  result.SHA256 = sha256;
  result.MD5 = done.md5;
  // Takes the entropy from whichever side computed it; the other side holds -1.
  result.ShannonEntropy = entropyBeside ? done.entropy : entropyHere;
  result.EngineMode = engineMode(*pack);
  result.DismissedReason = std::move(dismissedReason);
  if (!cachedPath) {
    // Uses the result's own label and entropy, so the entropy test sees the same value that the
    // result stores.
    Evaluation ev = scoreFindings(*pack, findings, name, data.size(), result.FileFormat, result.ShannonEntropy);
    result.YaraHits = std::move(ev.hits);
    result.StaticIndicators = std::move(ev.indicators);
    result.RiskScore = ev.riskScore;
    result.Verdict = std::string(ev.verdict);
  } else {
    result.RiskScore = 0;
    result.Verdict = "CLEAN";
    result.FromCleanCache = true;
  }
  // The allow entry is attached without changing the score or the verdict.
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
    // Only CLEAN verdicts feed the clean cache; every result is stored with its full reply
    // encoded.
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

// Each recordLocked puts its result first, so the last entry of results ends up newest; the state
// is saved once for all of them.
void addToHistory(core::DesktopCore& core, const std::vector<const core::LocalAvScanResult*>& results) {
  if (results.empty()) return;
  auto lock = core.lock();
  core::PersistentState& state = core.stateLocked();
  for (const core::LocalAvScanResult* r : results) recordLocked(state, *r);
  core.saveStateLocked();
}

void ScanBatch::add(std::string_view name, std::string_view localPath, std::string_view data, bool useCleanCache) {
  // Always asks for the side thread, and passes this batch's clean set as cleanEarlier.
  add(analyzeContent(core_, name, localPath, data, useCleanCache, true, &cleanInBatch_));
}

void ScanBatch::add(Analysis analysis) {
  // Only recorded clean results join the set; a cached answer already came from the store or from
  // this set.
  if (analysis.record && analysis.result.Verdict == "CLEAN") cleanInBatch_.insert(analysis.result.SHA256);
  analyses_.push_back(std::move(analysis));
}

std::vector<core::LocalAvScanResult> ScanBatch::commit() {
  // These pointers into analyses_ stay valid because nothing is moved out until recordAnalyses has
  // returned.
  std::vector<const core::LocalAvScanResult*> toRecord;
  for (const Analysis& a : analyses_) {
    if (a.record) toRecord.push_back(&a.result);
  }
  recordAnalyses(core_, toRecord);
  // The set is emptied together with the batch, so the next files are checked against the store
  // alone.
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
  // The batch holds exactly one analysis here, so front() always exists.
  return std::move(batch.commit().front());
}

// Sets the reason for that hash, overwriting any earlier one, and copies it into every history
// entry with the same hash. Then it saves and returns a copy of the history.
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
