/*
 * Flags internationalized domain labels that could pass for other names. Labels are decoded from
 * UTF-8 to code points. A non-ASCII label is a lookalike when it mixes scripts outside the allowed
 * sets of Latin with Han and Japanese, Bopomofo or Hangul. It is also one when every character has
 * an ASCII reading in the confusables table. Both tables come from lookalike_tables.inc and are
 * binary-searched, so each must be sorted by code point.
 */
#include "threats/lookalike.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace host::threats {
namespace {

// Entries must be sorted by first code point for the search in scriptOf.
struct ScriptRange {
  char32_t first, last;
  int script;  // ICU's UScriptCode
};
constexpr ScriptRange kScripts[] = {
#define CV_SCRIPT_RANGES
#include "threats/lookalike_tables.inc"
#undef CV_SCRIPT_RANGES
};

struct Confusable {
  char32_t code;
  const char* reading;
};
constexpr Confusable kConfusables[] = {
#define CV_CONFUSABLES
#include "threats/lookalike_tables.inc"
#undef CV_CONFUSABLES
};

// ICU's codes of the scripts that legitimately share a label (UTS #39, highly restrictive).
constexpr int kLatin = 25, kHan = 17, kHiragana = 20, kKatakana = 22, kBopomofo = 5, kHangul = 18;

int scriptOf(char32_t c) {
  // ASCII letters are Latin, and every other ASCII character, such as a digit or hyphen, has no
  // script.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? kLatin : -1;
  // Finds the last range starting at or below c. c takes that range's script only if it also lies
  // at or before the range's end, so gaps give -1.
  const auto it = std::upper_bound(std::begin(kScripts), std::end(kScripts), c,
                                   [](char32_t v, const ScriptRange& r) { return v < r.first; });
  if (it == std::begin(kScripts)) return -1;
  const ScriptRange& r = *(it - 1);
  return c <= r.last ? r.script : -1;
}

const char* readingOf(char32_t c) {
  // Needs kConfusables sorted by code; a code not in the table gives nullptr.
  const auto it = std::lower_bound(std::begin(kConfusables), std::end(kConfusables), c,
                                   [](const Confusable& e, char32_t v) { return e.code < v; });
  return it != std::end(kConfusables) && it->code == c ? it->reading : nullptr;
}

// Code points of valid UTF-8 (IDNA output); a stray byte reads as itself.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // A lead byte from 0x80 to 0xBF is a continuation byte, so it counts as length 1.
    const int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A lone byte, or a sequence cut off by the end of the text, is kept as its own value.
    if (len == 1 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte keeps its low 7 - len bits (0xE2 with len 3 keeps 0x02), and each continuation
    // byte then adds six bits.
    char32_t c = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

bool mixesScripts(const std::u32string& label) {
  std::uint32_t seen = 0;  // bit per script of interest; anything else counts as "other"
  int other = -1;
  bool severalOther = false;
  for (char32_t c : label) {
    const int s = scriptOf(c);
    // Characters without a script, such as digits and hyphens, neither allow nor forbid a mix.
    if (s < 0) continue;
    if (s == kLatin || s == kHan || s == kHiragana || s == kKatakana || s == kBopomofo || s == kHangul) {
      seen |= 1u << s;
    } else if (other < 0) {
      other = s;
    } else if (other != s) {
      severalOther = true;
    }
  }
  if (severalOther) return true;
  // One other script on its own is fine; beside any Latin or East Asian letter it makes a mix.
  if (other >= 0) return seen != 0;  // another script beside Latin or an East Asian one
  const std::uint32_t cjk = (1u << kHan) | (1u << kLatin);
  const std::uint32_t allowed[] = {cjk | (1u << kHiragana) | (1u << kKatakana), cjk | (1u << kBopomofo),
                                   cjk | (1u << kHangul)};
  // Mixed unless every seen script fits one allowed set: Latin plus Hangul fits the third set,
  // while Hiragana plus Hangul fits none.
  return std::none_of(std::begin(allowed), std::end(allowed), [&](std::uint32_t a) { return (seen & ~a) == 0; });
}

}  // namespace

std::string asciiReading(std::string_view label) {
  std::string out;
  for (char32_t c : decode(label)) {
    // ASCII passes through, a confusable becomes its reading, and anything else is re-encoded as
    // UTF-8.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (const char* r = readingOf(c)) {
      out += r;
    } else {
      // Kept as UTF-8.
      if (c < 0x800) {
        // Writes the 2-, 3- or 4-byte lead; the final continuation byte below serves all three
        // lengths.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      }
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool isLookalikeLabel(std::string_view label) {
  const std::u32string cps = decode(label);
  const bool ascii = std::all_of(cps.begin(), cps.end(), [](char32_t c) { return c < 0x80; });
  // Plain ASCII labels are never lookalikes.
  if (ascii) return false;
  if (mixesScripts(cps)) return true;
  const std::string reading = asciiReading(label);
  // A label without a script mix is a lookalike only when its whole reading is ASCII, meaning
  // every non-ASCII character has a confusable reading.
  return std::all_of(reading.begin(), reading.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace host::threats
