#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/idna.h"
#include "platform/public_suffix.h"

namespace host::platform {

// The list's text, compiled in from the build machine's copy of the Public Suffix List.
std::string_view publicSuffixListText();

namespace {

// The list's three kinds of rule, each kept as the suffix it names in ASCII form: plain
// ("co.uk"), wildcard ("*.ck" kept as "ck") and exception ("!www.ck" kept as "www.ck").
struct SuffixRules {
  std::unordered_set<std::string> plain, wildcard, exception;
};

const SuffixRules& rules() {
  static const SuffixRules loaded = [] {
    SuffixRules r;
    const std::string_view text = publicSuffixListText();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      at = end + 1;
      line = line.substr(0, line.find_first_of(" \t\r"));  // a rule is the line's first word
      if (line.empty() || line.starts_with("//")) continue;
      std::unordered_set<std::string>* set = &r.plain;
      if (line.starts_with("!")) {
        set = &r.exception;
        line.remove_prefix(1);
      } else if (line.starts_with("*.")) {
        set = &r.wildcard;
        line.remove_prefix(2);
      }
      if (auto ascii = hostToAscii(line)) set->insert(std::move(*ascii));
    }
    return r;
  }();
  return loaded;
}

}  // namespace

std::optional<std::string> registrableDomain(std::string_view asciiHost) {
  std::vector<std::size_t> starts{0};  // where each label begins
  for (std::size_t i = 0; i < asciiHost.size(); ++i) {
    if (asciiHost[i] == '.') starts.push_back(i + 1);
  }
  if (asciiHost.empty() || asciiHost.back() == '.' || asciiHost.front() == '.') return std::nullopt;
  const SuffixRules& r = rules();
  const std::size_t n = starts.size();
  std::size_t suffixLabels = 1;  // the implicit rule "*"
  // Longest suffix first: an exception rule wins over any other, else the longest match.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string suffix(asciiHost.substr(starts[i]));
    if (r.exception.count(suffix)) {
      suffixLabels = n - i - 1;
      break;
    }
    if (r.plain.count(suffix) || (i + 1 < n && r.wildcard.count(std::string(asciiHost.substr(starts[i + 1]))))) {
      suffixLabels = n - i;
      break;
    }
  }
  if (suffixLabels >= n) return std::nullopt;
  return std::string(asciiHost.substr(starts[n - suffixLabels - 1]));
}

}  // namespace host::platform
