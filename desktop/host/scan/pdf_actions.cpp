#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <set>
#include <utility>
#include <vector>

#include "scan/inflate.h"
#include "scan/regions.h"

namespace host::scan {
namespace {

constexpr std::size_t kMaxActionText = 256 * 1024;
constexpr int kMaxDepth = 8;
// Object streams are inflated to find objects kept in them; these bound the work on one file.
constexpr std::size_t kMaxObjectStreamBytes = 16 << 20;
constexpr std::size_t kMaxAllObjectStreamBytes = 64 << 20;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return isSpace(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    if (isSpace(t[i])) {
      ++i;
    } else if (t[i] == '%') {  // a comment runs to the end of its line
      while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
    } else {
      break;
    }
  }
  return i;
}

std::size_t parseUnsigned(std::string_view t, std::size_t i, std::uint64_t& value) {
  const auto r = std::from_chars(t.data() + i, t.data() + t.size(), value);
  return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - t.data()) : i;
}

// Whether an indirect reference "N G R" starts at i; its number and end when so.
bool referenceAt(std::string_view t, std::size_t i, std::uint64_t& num, std::uint64_t& gen, std::size_t& end) {
  std::size_t j = parseUnsigned(t, i, num);
  if (j == i || j >= t.size() || !isSpace(t[j])) return false;
  const std::size_t k = skipSpace(t, j);
  const std::size_t l = parseUnsigned(t, k, gen);
  if (l == k || l >= t.size() || !isSpace(t[l])) return false;
  const std::size_t m = skipSpace(t, l);
  if (m >= t.size() || t[m] != 'R' || (m + 1 < t.size() && !isDelimiter(t[m + 1]))) return false;
  end = m + 1;
  return true;
}

// Deeper nesting than any real file has; a file nested further is read as running to its end,
// so a crafted one cannot exhaust the stack.
constexpr int kMaxNesting = 64;

// The end of the value that starts at i (after any space): a dictionary, array, string, name,
// reference, number or keyword. Unbalanced input ends at the end of the text.
std::size_t valueEnd(std::string_view t, std::size_t i, int nesting = 0) {
  if (i >= t.size()) return i;
  const char c = t[i];
  if (c == '(') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i] == '\\') {
        ++i;
      } else if (t[i] == '(') {
        ++depth;
      } else if (t[i] == ')' && --depth == 0) {
        return i + 1;
      }
    }
    return t.size();
  }
  if (c == '<' && i + 1 < t.size() && t[i + 1] != '<') {
    const std::size_t close = t.find('>', i);
    return close == std::string_view::npos ? t.size() : close + 1;
  }
  if ((c == '<' && i + 1 < t.size()) || c == '[') {
    if (nesting >= kMaxNesting) return t.size();
    // Dictionaries and arrays nest, and may hold strings with brackets inside.
    const bool dict = c == '<';
    std::size_t j = i + (dict ? 2 : 1);
    while (true) {
      j = skipSpace(t, j);
      if (j >= t.size()) return t.size();
      if (dict && t.compare(j, 2, ">>") == 0) return j + 2;
      if (!dict && t[j] == ']') return j + 1;
      const std::size_t next = valueEnd(t, j, nesting + 1);
      j = next > j ? next : j + 1;
    }
  }
  std::uint64_t num = 0, gen = 0;
  std::size_t end = 0;
  if (referenceAt(t, i, num, gen, end)) return end;
  std::size_t j = i + 1;
  while (j < t.size() && !isDelimiter(t[j])) ++j;
  return j;
}

// A name with its #xx escapes decoded ("/J#61vaScript" is "/JavaScript").
std::string decodeName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '#' && i + 2 < name.size() + 0 && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      unsigned v = 0;
      std::from_chars(name.data() + i + 1, name.data() + i + 3, v, 16);
      out.push_back(static_cast<char>(v));
      i += 2;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// The text with the names in it decoded.
std::string decodeNames(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] != '/') {
      out.push_back(t[i++]);
      continue;
    }
    std::size_t j = i + 1;
    while (j < t.size() && !isDelimiter(t[j])) ++j;
    out += decodeName(t.substr(i, j - i));
    i = j;
  }
  return out;
}

// The key-value pairs at the top level of a dictionary, keys decoded.
std::vector<std::pair<std::string, std::string_view>> entries(std::string_view dict) {
  std::vector<std::pair<std::string, std::string_view>> out;
  if (!dict.starts_with("<<")) return out;
  std::size_t i = 2;
  while (true) {
    i = skipSpace(dict, i);
    if (i >= dict.size() || dict.compare(i, 2, ">>") == 0 || dict[i] != '/') break;
    std::size_t k = i + 1;
    while (k < dict.size() && !isDelimiter(dict[k])) ++k;
    std::string key = decodeName(dict.substr(i, k - i));
    const std::size_t v = skipSpace(dict, k);
    const std::size_t e = valueEnd(dict, v);
    if (e <= v) break;
    out.emplace_back(std::move(key), dict.substr(v, e - v));
    i = e;
  }
  return out;
}

// The next "/Name" from `from`. Searched by the name's first letter rather than by "/": PDFs
// hold slashes everywhere, a given capital far less often.
std::size_t findName(std::string_view text, std::string_view name, std::size_t from) {
  const std::string_view bare = name.substr(1);
  for (std::size_t at = text.find(bare, from + 1); at != std::string_view::npos; at = text.find(bare, at + 1)) {
    if (text[at - 1] == '/') return at - 1;
  }
  return std::string_view::npos;
}

class PdfReader {
 public:
  explicit PdfReader(std::string_view d) : d_(d) { loadObjectStreams(); }

  // The texts to look for /OpenAction and /AA in: the file, then each inflated object stream.
  std::vector<std::string_view> texts() const {
    std::vector<std::string_view> all{d_};
    for (const auto& [begin, end] : streams_) all.push_back(std::string_view(inflated_).substr(begin, end - begin));
    return all;
  }

  // An object's value by number (its dictionary, for a stream object), empty when not found.
  std::string_view object(std::uint64_t num, std::uint64_t gen) const {
    const std::string needle = std::to_string(num) + " " + std::to_string(gen) + " obj";
    for (std::size_t at = d_.find(needle); at != std::string_view::npos; at = d_.find(needle, at + 1)) {
      if (at > 0 && !isSpace(d_[at - 1])) continue;
      const std::size_t v = skipSpace(d_, at + needle.size());
      return d_.substr(v, valueEnd(d_, v) - v);
    }
    if (const auto it = inStreams_.find(num); it != inStreams_.end()) {
      const std::string_view slot =
          std::string_view(inflated_).substr(it->second.first, it->second.second - it->second.first);
      const std::size_t v = skipSpace(slot, 0);
      return slot.substr(v, valueEnd(slot, v) - v);
    }
    return {};
  }

 private:
  void loadObjectStreams() {
    std::size_t total = 0;
    for (std::size_t at = findName(d_, "/ObjStm", 0); at != std::string_view::npos;
         at = findName(d_, "/ObjStm", at + 7)) {
      // The dictionary that holds /ObjStm: back to its "obj", then forward to "stream".
      const std::size_t objAt = d_.rfind(" obj", at);
      if (objAt == std::string_view::npos || at - objAt > 4096) continue;
      const std::size_t dictAt = skipSpace(d_, objAt + 4);
      const std::size_t dictEnd = valueEnd(d_, dictAt);
      if (dictEnd <= at) continue;
      const std::string_view dict = d_.substr(dictAt, dictEnd - dictAt);
      std::size_t s = skipSpace(d_, dictEnd);
      if (d_.compare(s, 6, "stream") != 0) continue;
      s += 6;
      if (s < d_.size() && d_[s] == '\r') ++s;
      if (s < d_.size() && d_[s] == '\n') ++s;
      const std::size_t endAt = d_.find("endstream", s);
      const std::string_view raw = d_.substr(s, (endAt == std::string_view::npos ? d_.size() : endAt) - s);
      // Every object stream goes into one buffer: a file may hold a thousand small ones.
      const std::size_t begin = inflated_.size();
      if (dict.find("/FlateDecode") != std::string_view::npos) {
        const std::size_t limit = std::min(kMaxObjectStreamBytes, kMaxAllObjectStreamBytes - total);
        // A zlib stream: its two-byte header, then raw deflate.
        if (raw.size() > 2) inflateAppend(raw.substr(2), false, {limit, 0, 0}, inflated_);
      } else if (dict.find("/Filter") == std::string_view::npos) {
        inflated_.append(raw.substr(0, std::min(raw.size(), kMaxAllObjectStreamBytes - total)));
      }
      total += inflated_.size() - begin;
      std::uint64_t count = 0, first = 0;
      for (const auto& [key, value] : entries(dict)) {
        if (key == "/N") parseUnsigned(value, 0, count);
        if (key == "/First") parseUnsigned(value, 0, first);
      }
      streams_.emplace_back(begin, inflated_.size());
      indexObjects(begin, count, first);
      if (total >= kMaxAllObjectStreamBytes) break;
    }
  }

  // An object stream begins with pairs "number offset"; offsets count from /First. Each
  // object runs to the next one's offset, so nothing is parsed until an object is asked for.
  void indexObjects(std::size_t base, std::uint64_t count, std::uint64_t first) {
    const std::string_view s = std::string_view(inflated_).substr(base);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> index;
    std::size_t i = 0;
    for (std::uint64_t k = 0; k < count && k < 100'000; ++k) {
      std::uint64_t num = 0, off = 0;
      i = skipSpace(s, i);
      std::size_t j = parseUnsigned(s, i, num);
      if (j == i) break;
      i = skipSpace(s, j);
      j = parseUnsigned(s, i, off);
      if (j == i) break;
      i = j;
      index.emplace_back(num, off);
    }
    for (std::size_t k = 0; k < index.size(); ++k) {
      const std::uint64_t begin = first + index[k].second;
      const std::uint64_t end =
          std::min<std::uint64_t>(k + 1 < index.size() ? first + index[k + 1].second : s.size(), s.size());
      if (begin >= end) continue;
      inStreams_.emplace(index[k].first, std::make_pair(base + begin, base + end));
    }
  }

  std::string_view d_;
  std::string inflated_;                                                              // every object stream's content
  std::vector<std::pair<std::size_t, std::size_t>> streams_;                          // each stream's range in it
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> inStreams_;  // object number: range
};

class ActionCollector {
 public:
  explicit ActionCollector(const PdfReader& pdf) : pdf_(pdf) {}

  // An action (or a reference to one), with the actions its /Next names. Only /Next may hold
  // a list of actions; an /OpenAction list is a destination, which only sets the view.
  void action(std::string_view value, int depth, bool mayBeList = false) {
    value = resolve(value, depth);
    if (value.empty() || out_.size() >= kMaxActionText) return;
    if (value.starts_with("[")) {
      if (!mayBeList) return;
      for (std::size_t i = skipSpace(value, 1); i < value.size() && value[i] != ']';) {
        const std::size_t e = valueEnd(value, i);
        if (e <= i) break;
        action(value.substr(i, e - i), depth + 1);
        i = skipSpace(value, e);
      }
      return;
    }
    if (!value.starts_with("<<")) return;
    out_ += decodeNames(value);
    out_.push_back('\n');
    for (const auto& [key, v] : entries(value)) {
      if (key == "/Next") action(v, depth + 1, true);
    }
  }

  // An additional-actions dictionary: every trigger's action.
  void triggers(std::string_view value, int depth) {
    value = resolve(value, depth);
    for (const auto& [key, v] : entries(value)) action(v, depth + 1);
  }

  std::string take() { return std::move(out_); }

 private:
  // Follows a reference to its object, once per object, within the depth limit.
  std::string_view resolve(std::string_view value, int depth) {
    if (depth > kMaxDepth) return {};
    std::uint64_t num = 0, gen = 0;
    std::size_t end = 0;
    if (!referenceAt(value, 0, num, gen, end)) return value;
    if (!visited_.insert(num).second) return {};
    return pdf_.object(num, gen);
  }

  const PdfReader& pdf_;
  std::string out_;
  std::set<std::uint64_t> visited_;
};

}  // namespace

std::string pdfAutoActions(std::string_view data) {
  const PdfReader pdf(data);
  ActionCollector collect(pdf);
  for (std::string_view text : pdf.texts()) {
    for (std::string_view key : {std::string_view("/OpenAction"), std::string_view("/AA")}) {
      for (std::size_t at = findName(text, key, 0); at != std::string_view::npos; at = findName(text, key, at + 1)) {
        const std::size_t after = at + key.size();
        if (after < text.size() && !isDelimiter(text[after])) continue;  // a longer name
        const std::size_t v = skipSpace(text, after);
        const std::string_view value = text.substr(v, valueEnd(text, v) - v);
        if (key == "/AA") {
          collect.triggers(value, 0);
        } else {
          collect.action(value, 0);
        }
      }
    }
  }
  return collect.take();
}

}  // namespace host::scan
