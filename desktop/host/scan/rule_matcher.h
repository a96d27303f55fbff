#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "scan/format.h"

namespace host::scan {

// Rule ids that the pack names but the engine raises by its own tests; the pack's lists for
// them are never used.
inline constexpr std::string_view kMismatchRuleId = "CV_YARA_MAGIC_EXT_MISMATCH_PE";
inline constexpr std::string_view kHighEntropyRuleId = "CV_YARA_HIGH_ENTROPY_PACKED_EXECUTABLE";

// The parts of a content that a rule scope may read instead of the content window.
enum class Region : std::uint8_t {
  kWindow,          // the leading and trailing bytes of the content
  kPdfAutoActions,  // the action dictionaries a PDF runs by itself (/OpenAction, /AA)
  kPeImports,       // the names a PE file imports
};
inline constexpr int kRegionCount = 3;

// What one content (a file, or a member of a container) offers the rules.
struct MatchInput {
  std::string_view lowerName;  // folded with lowerUtf8
  std::string_view rawName;    // as passed, for the right-to-left override test
  FormatKind format = FormatKind::kGeneric;
  // The content window: its leading part and, for a long content, its trailing part. The two
  // are searched apart, so no pattern is made up of the end of one and the start of the other.
  std::string_view head;
  std::string_view tail;
  std::string_view regions[kRegionCount] = {};  // kWindow's entry is unused
};

// A rule pack prepared for matching: lower-cased file name suffixes and scopes per rule, and
// every non-empty content pattern of every rule in one Aho-Corasick automaton, so each part of
// a content is read once however many patterns the pack holds. Immutable after construction;
// one instance may serve any number of threads.
class RuleMatcher {
 public:
  explicit RuleMatcher(const core::RulePack& pack);

  // Indices into pack.Rules of the rules that match, ascending (pack order). A rule matches
  // when its format applies and a suffix ends the name (or the name holds U+202E), or when one
  // of its scopes applies to the format and finds at least its least number of the rule's
  // distinct patterns in the part it reads. Text is folded on the fly as lowerUtf8 folds it.
  std::vector<std::size_t> match(const MatchInput& input) const;

  // The same for a generic content whose window is `window`.
  std::vector<std::size_t> match(std::string_view lowerName, std::string_view rawName, std::string_view window) const;

  // Whether any rule reads `region` of a content of this format; lets the caller skip
  // extracting a part nobody reads.
  bool readsRegion(FormatKind format, Region region) const;

 private:
  struct Scope {
    std::uint32_t formats = 0;  // bit per FormatKind
    std::size_t minDistinct = 1;
    Region region = Region::kWindow;
  };
  struct RuleEntry {
    std::size_t packIndex;
    std::vector<std::string> suffixes;  // lower-cased
    std::uint32_t suffixFormats = 0;    // formats in which the suffixes apply
    std::vector<Scope> scopes;
    std::vector<std::uint32_t> patterns;  // ids of its distinct non-empty patterns
  };

  // Marks in `seen` (one flag per pattern id) every pattern that occurs in `text`.
  void search(std::string_view text, std::vector<char>& seen) const;

  std::vector<RuleEntry> rules_;
  std::size_t patternCount_ = 0;
  std::uint32_t regionFormats_[kRegionCount] = {};  // formats in which some scope reads the region
  // Automaton over byte classes: bytes that occur in no pattern share class 0.
  std::uint16_t byteClass_[256] = {};
  std::size_t classCount_ = 1;
  // Full DFA. Entry [row + class] holds the next state as its row offset (state * classCount_),
  // with kOutputFlag set when that state completes at least one pattern.
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> outputBegin_;  // per state, range into outputs_ (pattern ids)
  std::vector<std::uint32_t> outputs_;
  // Per raw content byte: its class when one look-up settles it, else kSlowPath (a possible
  // lead byte of a multi-byte sequence, to be decoded and folded first).
  static constexpr std::uint16_t kSlowPath = 0xFFFF;
  std::uint16_t fastClass_[256] = {};
  // Skipping at the root (see the constructor): per raw byte its class in six bits, or
  // kDecodeCode; one bit per triple of codes, set when the triple may begin a pattern.
  static constexpr std::uint8_t kDecodeCode = 63;
  static constexpr std::uint32_t kTripleMask = (1u << 18) - 1;
  static constexpr std::uint32_t tripleCode(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a << 12) | (b << 6) | c;
  }
  bool rootSkip_ = false;
  std::uint8_t skipCode_[256] = {};
  std::uint64_t triplesStartingPatterns_[(kTripleMask + 1) / 64] = {};
};

}  // namespace host::scan
