#include "scan/rule_matcher.h"

#include <algorithm>
#include <deque>

#include "scan/text_fold.h"

namespace host::scan {
namespace {

constexpr std::uint32_t kOutputFlag = 0x8000'0000u;
constexpr std::uint32_t kOffsetMask = ~kOutputFlag;

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

RuleMatcher::RuleMatcher(const core::RulePack& pack) {
  std::vector<std::string> patterns;  // lower-cased, non-empty
  std::vector<std::uint32_t> owners;  // rule entry index per pattern
  bool used[256] = {};
  for (std::size_t i = 0; i < pack.Rules.size(); ++i) {
    const core::RuleDefinition& rule = pack.Rules[i];
    if (rule.ID == kMismatchRuleId || rule.ID == kHighEntropyRuleId) continue;
    RuleEntry entry{i, {}, false};
    for (const std::string& suffix : rule.FilenameSuffixes) entry.suffixes.push_back(lowerUtf8(suffix));
    if (rule.Patterns) {
      for (const std::string& pattern : *rule.Patterns) {
        if (pattern.empty()) continue;  // an empty pattern would match everything; it is skipped
        patterns.push_back(lowerUtf8(pattern));
        owners.push_back(static_cast<std::uint32_t>(rules_.size()));
        for (unsigned char b : patterns.back()) used[b] = true;
        entry.hasPatterns = true;
      }
    }
    if (entry.hasPatterns) ++patternRuleCount_;
    rules_.push_back(std::move(entry));
  }

  for (int b = 0; b < 256; ++b) {
    if (used[b]) byteClass_[b] = static_cast<std::uint16_t>(classCount_++);
  }
  // Bytes that can never start a UTF-8 sequence read as U+FFFD. When none of its bytes occurs
  // in a pattern they all fall in class 0, which leads every state back to the root, and so
  // they can be stepped like ASCII; otherwise they take the slow path and step U+FFFD's bytes.
  const bool replacementUnused = !used[0xEF] && !used[0xBF] && !used[0xBD];
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      fastClass_[b] = byteClass_[(b >= 'A' && b <= 'Z') ? b + 32 : b];
    } else if ((b < 0xC2 || b > 0xF4) && replacementUnused) {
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
    out[s].push_back(owners[p]);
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
}

std::vector<std::size_t> RuleMatcher::match(std::string_view lowerName, std::string_view rawName,
                                            std::string_view window) const {
  std::vector<char> hit(rules_.size(), 0);
  std::size_t open = patternRuleCount_;  // content rules not yet matched
  const bool rightToLeft = containsRightToLeftOverride(rawName);
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    const RuleEntry& entry = rules_[r];
    if (entry.suffixes.empty()) continue;
    // Any rule with suffixes also catches a name that hides its real ending behind U+202E.
    bool matched = rightToLeft;
    for (std::size_t k = 0; !matched && k < entry.suffixes.size(); ++k)
      matched = endsWith(lowerName, entry.suffixes[k]);
    if (matched) {
      hit[r] = 1;
      if (entry.hasPatterns) --open;
    }
  }

  if (open > 0 && !next_.empty()) {
    const std::uint32_t c = static_cast<std::uint32_t>(classCount_);
    std::uint32_t row = 0;
    // One automaton step on one byte of the folded window; false once every content rule has
    // matched, since the rest of the window cannot change the answer.
    const auto step = [&](std::uint16_t cls) {
      const std::uint32_t v = next_[row + cls];
      row = v & kOffsetMask;
      if (!(v & kOutputFlag)) return true;
      const std::uint32_t state = row / c;
      for (std::uint32_t k = outputBegin_[state]; k < outputBegin_[state + 1]; ++k) {
        const std::uint32_t r = outputs_[k];
        if (!hit[r]) {
          hit[r] = 1;
          --open;
        }
      }
      return open > 0;
    };
    // The window is folded on the fly (as lowerUtf8 would fold it) rather than built first.
    // ASCII and bytes that can never start a sequence take one table look-up; only possible
    // lead bytes of multi-byte sequences are decoded.
    const auto* p = reinterpret_cast<const unsigned char*>(window.data());
    const std::size_t n = window.size();
    std::size_t i = 0;
    bool going = true;
    while (going && i < n) {
      const std::uint16_t fast = fastClass_[p[i]];
      if (fast != kSlowPath) {
        going = step(fast);
        ++i;
        continue;
      }
      char32_t cp = 0;
      const std::size_t len = decodeMultiByteAt(window, i, cp);
      if (len == 0) {  // a bad byte reads as U+FFFD
        going = step(byteClass_[0xEF]) && step(byteClass_[0xBF]) && step(byteClass_[0xBD]);
        ++i;
        continue;
      }
      unsigned char enc[4];
      const std::size_t m = encodeUtf8(simpleLower(cp), enc);
      for (std::size_t k = 0; going && k < m; ++k) going = step(byteClass_[enc[k]]);
      i += len;
    }
  }

  std::vector<std::size_t> matched;
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    if (hit[r]) matched.push_back(rules_[r].packIndex);
  }
  return matched;
}

}  // namespace host::scan
