#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace host::scan {

// Rule ids that the pack names but the engine raises by its own tests; the pack's lists for
// them are never used.
inline constexpr std::string_view kMismatchRuleId = "CV_YARA_MAGIC_EXT_MISMATCH_PE";
inline constexpr std::string_view kHighEntropyRuleId = "CV_YARA_HIGH_ENTROPY_PACKED_EXECUTABLE";

// A rule pack prepared for matching: lower-cased file name suffixes per rule, and every
// non-empty content pattern of every rule in one Aho-Corasick automaton, so the content window
// is read once however many patterns the pack holds. Immutable after construction; one
// instance may serve any number of threads.
class RuleMatcher {
 public:
  explicit RuleMatcher(const core::RulePack& pack);

  // Indices into pack.Rules of the rules that match, ascending (pack order). `lowerName` is
  // already folded (lowerUtf8); `rawName` is the name as passed, for the right-to-left
  // override test; `window` is the content to search as it stands: it is folded on the fly,
  // byte by byte into the automaton, and never built as a string.
  std::vector<std::size_t> match(std::string_view lowerName, std::string_view rawName, std::string_view window) const;

 private:
  struct RuleEntry {
    std::size_t packIndex;
    std::vector<std::string> suffixes;  // lower-cased
    bool hasPatterns = false;           // at least one non-empty pattern in the automaton
  };

  std::vector<RuleEntry> rules_;
  // Automaton over byte classes: bytes that occur in no pattern share class 0.
  std::uint16_t byteClass_[256] = {};
  std::size_t classCount_ = 1;
  // Full DFA. Entry [row + class] holds the next state as its row offset (state * classCount_),
  // with kOutputFlag set when that state completes at least one pattern.
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> outputBegin_;  // per state, range into outputs_ (rule entry indices)
  std::vector<std::uint32_t> outputs_;
  std::size_t patternRuleCount_ = 0;
  // Per raw content byte: its class when one look-up settles it, else kSlowPath (a possible
  // lead byte of a multi-byte sequence, to be decoded and folded first).
  static constexpr std::uint16_t kSlowPath = 0xFFFF;
  std::uint16_t fastClass_[256] = {};
};

}  // namespace host::scan
