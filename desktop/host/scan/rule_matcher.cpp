#include "scan/rule_matcher.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "scan/text_fold.h"

namespace host::scan {
namespace {

constexpr std::uint32_t kOutputFlag = 0x8000'0000u;
constexpr std::uint32_t kOffsetMask = ~kOutputFlag;
constexpr std::uint32_t kAllFormats = (1u << kFormatKindCount) - 1;

std::uint32_t bit(FormatKind kind) { return 1u << static_cast<unsigned>(kind); }

std::optional<Region> regionNamed(std::string_view name) {
  if (name.empty()) return Region::kWindow;
  if (name == "pdf-auto-actions") return Region::kPdfAutoActions;
  if (name == "pe-imports") return Region::kPeImports;
  return std::nullopt;
}

}  // namespace

RuleMatcher::RuleMatcher(const core::RulePack& pack) {
  std::vector<std::string> patterns;  // lower-cased, non-empty, by pattern id
  bool used[256] = {};
  for (std::size_t i = 0; i < pack.Rules.size(); ++i) {
    const core::RuleDefinition& rule = pack.Rules[i];
    if (rule.ID == kMismatchRuleId || rule.ID == kHighEntropyRuleId) continue;
    RuleEntry entry{i, {}, 0, {}, {}};
    for (const std::string& suffix : rule.FilenameSuffixes) entry.suffixes.push_back(lowerUtf8(suffix));

    if (rule.Scopes.empty()) {
      entry.scopes.push_back(Scope{kAllFormats, 1, Region::kWindow});
    }
    for (const core::RuleScope& s : rule.Scopes) {
      // A scope this engine cannot read (a part or format it does not know) applies nowhere,
      // rather than everywhere.
      const auto region = regionNamed(s.Within);
      if (!region) continue;
      Scope scope{s.Formats.empty() ? kAllFormats : 0,
                  static_cast<std::size_t>(std::max<std::int64_t>(1, s.MinDistinct)), *region};
      for (const std::string& name : s.Formats) {
        if (auto kind = formatFromScopeName(name)) scope.formats |= bit(*kind);
      }
      if (scope.formats != 0) entry.scopes.push_back(scope);
    }
    for (const Scope& scope : entry.scopes) {
      entry.suffixFormats |= scope.formats;
      regionFormats_[static_cast<int>(scope.region)] |= scope.formats;
    }

    if (rule.Patterns) {
      std::vector<std::string> own;
      for (const std::string& pattern : *rule.Patterns) {
        if (pattern.empty()) continue;  // an empty pattern would match everything; it is skipped
        std::string folded = lowerUtf8(pattern);
        if (std::find(own.begin(), own.end(), folded) != own.end()) continue;  // distinct only
        own.push_back(folded);
        for (unsigned char b : folded) used[b] = true;
        entry.patterns.push_back(static_cast<std::uint32_t>(patterns.size()));
        patterns.push_back(std::move(folded));
      }
    }
    rules_.push_back(std::move(entry));
  }
  patternCount_ = patterns.size();

  for (int b = 0; b < 256; ++b) {
    if (used[b]) byteClass_[b] = static_cast<std::uint16_t>(classCount_++);
  }
  // Bytes that can never start a UTF-8 sequence read as U+FFFD. When none of its bytes occurs
  // in a pattern they all fall in class 0, which leads every state back to the root, and so
  // they can be stepped like ASCII; otherwise they take the slow path and step U+FFFD's bytes.
  const bool replacementUnused = !used[0xEF] && !used[0xBF] && !used[0xBD];
  // When every pattern is ASCII, a multi-byte sequence can only matter if it folds to ASCII;
  // all others lead back to the root byte by byte just as their folded forms would, so binary
  // content is stepped without decoding.
  const bool asciiPatterns = std::none_of(used + 0x80, used + 256, [](bool u) { return u; });
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      fastClass_[b] = byteClass_[(b >= 'A' && b <= 'Z') ? b + 32 : b];
    } else if ((b < 0xC2 || b > 0xF4) && replacementUnused) {
      fastClass_[b] = 0;
    } else if (asciiPatterns && !leadFoldsToAscii(static_cast<unsigned char>(b))) {
      fastClass_[b] = 0;
    } else {
      fastClass_[b] = kSlowPath;
    }
  }
  const std::size_t c = classCount_;

  // The trie, with 0 standing for "no child" (the root is never a child).
  std::vector<std::uint32_t> go(c, 0);
  std::vector<std::vector<std::uint32_t>> out(1);
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    std::size_t s = 0;
    for (unsigned char b : patterns[p]) {
      std::uint32_t& slot = go[s * c + byteClass_[b]];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(out.size());
        out.emplace_back();
        go.resize(go.size() + c, 0);
      }
      s = go[s * c + byteClass_[b]];  // re-read: the resize may have moved `slot`
    }
    out[s].push_back(static_cast<std::uint32_t>(p));
  }
  const std::size_t states = out.size();

  // Breadth-first: fill the missing transitions from the failure state's (already complete)
  // row, and inherit the failure state's outputs, giving a full DFA.
  std::vector<std::uint32_t> fail(states, 0);
  std::deque<std::uint32_t> queue;
  for (std::size_t k = 0; k < c; ++k) {
    if (go[k] != 0) queue.push_back(go[k]);
  }
  while (!queue.empty()) {
    const std::uint32_t s = queue.front();
    queue.pop_front();
    const std::uint32_t f = fail[s];
    if (!out[f].empty()) out[s].insert(out[s].end(), out[f].begin(), out[f].end());
    for (std::size_t k = 0; k < c; ++k) {
      std::uint32_t& slot = go[s * c + k];
      if (slot != 0) {
        fail[slot] = go[f * c + k];
        queue.push_back(slot);
      } else {
        slot = go[f * c + k];
      }
    }
  }

  outputBegin_.assign(states + 1, 0);
  for (std::size_t s = 0; s < states; ++s) {
    auto& list = out[s];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    outputBegin_[s] = static_cast<std::uint32_t>(outputs_.size());
    outputs_.insert(outputs_.end(), list.begin(), list.end());
  }
  outputBegin_[states] = static_cast<std::uint32_t>(outputs_.size());

  next_.resize(go.size());
  for (std::size_t i = 0; i < go.size(); ++i) {
    const std::uint32_t target = go[i];
    std::uint32_t v = static_cast<std::uint32_t>(target * c);
    if (!out[target].empty()) v |= kOutputFlag;
    next_[i] = v;
  }

  // Triples of folded bytes that begin some pattern. Standing at the root before a triple that
  // begins none, the automaton would find nothing that starts at its first byte, and after the
  // triple it stands where it would had it started at the second byte; so that byte is passed
  // over. Only sound when no pattern is shorter than three bytes. Classes are packed six bits
  // each, with one code kept for bytes that need decoding, which always stop the skipping.
  const bool longPatterns =
      std::none_of(patterns.begin(), patterns.end(), [](const std::string& p) { return p.size() < 3; });
  rootSkip_ = longPatterns && !patterns.empty() && c < kDecodeCode;
  if (rootSkip_) {
    for (int b = 0; b < 256; ++b) {
      skipCode_[b] = fastClass_[b] == kSlowPath ? kDecodeCode : static_cast<std::uint8_t>(fastClass_[b]);
    }
    const auto mark = [&](std::uint32_t triple) {
      triplesStartingPatterns_[triple >> 6] |= std::uint64_t{1} << (triple & 63);
    };
    for (const std::string& p : patterns) {
      mark(tripleCode(byteClass_[static_cast<unsigned char>(p[0])], byteClass_[static_cast<unsigned char>(p[1])],
                      byteClass_[static_cast<unsigned char>(p[2])]));
    }
    for (std::uint32_t x = 0; x < 64; ++x) {
      for (std::uint32_t y = 0; y < 64; ++y) {
        mark(tripleCode(kDecodeCode, x, y));
        mark(tripleCode(x, kDecodeCode, y));
        mark(tripleCode(x, y, kDecodeCode));
      }
    }
  }
}

void RuleMatcher::search(std::string_view text, std::vector<char>& seen) const {
  if (patternCount_ == 0) return;
  const std::uint32_t c = static_cast<std::uint32_t>(classCount_);
  std::uint32_t row = 0;
  const auto step = [&](std::uint16_t cls) {
    const std::uint32_t v = next_[row + cls];
    row = v & kOffsetMask;
    if (!(v & kOutputFlag)) return;
    const std::uint32_t state = row / c;
    for (std::uint32_t k = outputBegin_[state]; k < outputBegin_[state + 1]; ++k) seen[outputs_[k]] = 1;
  };
  // The text is folded on the fly (as lowerUtf8 would fold it) rather than built first. ASCII
  // and bytes that can never start a sequence take one table look-up; only possible lead bytes
  // of multi-byte sequences are decoded.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (row == 0 && rootSkip_) {
      // At the root, ordinary text is passed over two bytes per round with independent table
      // look-ups instead of a dependent automaton step per byte. The last few bytes of the
      // text are stepped as usual.
      const auto beginsPattern = [this](std::uint32_t triple) {
        return (triplesStartingPatterns_[triple >> 6] >> (triple & 63) & 1) != 0;
      };
      while (i + 4 < n) {
        const std::uint32_t a = skipCode_[p[i]], b = skipCode_[p[i + 1]], c2 = skipCode_[p[i + 2]],
                            d = skipCode_[p[i + 3]];
        if (beginsPattern(tripleCode(a, b, c2))) break;
        if (beginsPattern(tripleCode(b, c2, d))) {
          ++i;
          break;
        }
        i += 2;
      }
    }
    const std::uint16_t fast = fastClass_[p[i]];
    if (fast != kSlowPath) {
      step(fast);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = decodeMultiByteAt(text, i, cp);
    if (len == 0) {  // a bad byte reads as U+FFFD
      step(byteClass_[0xEF]);
      step(byteClass_[0xBF]);
      step(byteClass_[0xBD]);
      ++i;
      continue;
    }
    unsigned char enc[4];
    const std::size_t m = encodeUtf8(simpleLower(cp), enc);
    for (std::size_t k = 0; k < m; ++k) step(byteClass_[enc[k]]);
    i += len;
  }
}

bool RuleMatcher::readsRegion(FormatKind format, Region region) const {
  return (regionFormats_[static_cast<int>(region)] & bit(format)) != 0;
}

std::vector<std::size_t> RuleMatcher::match(const MatchInput& input) const {
  const std::uint32_t formatBit = bit(input.format);
  // Patterns found, per region; a region nobody reads in this format is not searched.
  std::vector<char> seen[kRegionCount];
  for (int r = 0; r < kRegionCount; ++r) {
    if (!(regionFormats_[r] & formatBit)) continue;
    seen[r].assign(patternCount_, 0);
    if (r == static_cast<int>(Region::kWindow)) {
      search(input.head, seen[r]);
      search(input.tail, seen[r]);
    } else {
      search(input.regions[r], seen[r]);
    }
  }

  const bool rightToLeft = containsRightToLeftOverride(input.rawName);
  std::vector<std::size_t> matched;
  for (const RuleEntry& entry : rules_) {
    bool hit = false;
    if (!entry.suffixes.empty() && (entry.suffixFormats & formatBit)) {
      // Any rule with suffixes also catches a name that hides its real ending behind U+202E.
      hit = rightToLeft;
      for (std::size_t k = 0; !hit && k < entry.suffixes.size(); ++k)
        hit = input.lowerName.ends_with(entry.suffixes[k]);
    }
    for (std::size_t s = 0; !hit && s < entry.scopes.size(); ++s) {
      const Scope& scope = entry.scopes[s];
      if (!(scope.formats & formatBit) || entry.patterns.empty()) continue;
      const std::vector<char>& found = seen[static_cast<int>(scope.region)];
      std::size_t count = 0;
      for (std::uint32_t id : entry.patterns) count += found[id];
      hit = count >= scope.minDistinct;
    }
    if (hit) matched.push_back(entry.packIndex);
  }
  return matched;
}

std::vector<std::size_t> RuleMatcher::match(std::string_view lowerName, std::string_view rawName,
                                            std::string_view window) const {
  MatchInput input;
  input.lowerName = lowerName;
  input.rawName = rawName;
  input.head = window;
  return match(input);
}

}  // namespace host::scan
