#include "scan/text_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace host::scan {
namespace {

struct LowerRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t stride;
  std::int32_t delta;
};

// Our own table rather than towlower(): the C library's answer depends on the locale in force
// and on the library version, and the verdict of a scan must not.
constexpr LowerRange kLowerRanges[] = {
#include "scan/lower_table.inc"
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at text[i] and its code point; 0 when the byte
// there does not start one (stray continuation, overlong form, surrogate, beyond U+10FFFF,
// or a sequence cut short).
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < need) return 0;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t k = 2; k < need; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return need;
}

void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

char32_t simpleLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const auto* end = std::end(kLowerRanges);
  const auto* it = std::upper_bound(std::begin(kLowerRanges), end, static_cast<std::uint32_t>(c),
                                    [](std::uint32_t v, const LowerRange& r) { return v < r.first; });
  if (it == std::begin(kLowerRanges)) return c;
  --it;
  if (c > it->last || (c - it->first) % it->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

void appendLowerUtf8(std::string_view text, std::string& out) {
  // Random bytes triple in size (each bad byte becomes three), so reserve for the worst case
  // only when the text is short enough for that to be cheap.
  out.reserve(out.size() + text.size() + text.size() / 2);
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // ASCII runs are the common case in scripts and documents; fold them a byte at a time.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = decodeAt(text, i, cp);
    if (len == 0) {
      out.append(kReplacement, 3);
      ++i;
      continue;
    }
    const char32_t low = simpleLower(cp);
    if (low == cp) {
      out.append(text.data() + i, len);
    } else {
      appendUtf8(low, out);
    }
    i += len;
  }
}

std::string lowerUtf8(std::string_view text) {
  std::string out;
  appendLowerUtf8(text, out);
  return out;
}

bool containsRightToLeftOverride(std::string_view text) {
  return text.find("\xE2\x80\xAE") != std::string_view::npos;
}

}  // namespace host::scan
