#include "scan/text_fold.h"

#include <algorithm>
#include <array>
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

// Entry b is true when some code point whose UTF-8 form starts with byte b folds to ASCII.
constexpr std::array<bool, 256> kLeadsFoldingToAscii = [] {
  std::array<bool, 256> leads{};
  for (const LowerRange& r : kLowerRanges) {
    for (std::uint32_t c = r.first; c <= r.last; c += r.stride) {
      if (c < 0x80 || static_cast<std::int64_t>(c) + r.delta >= 0x80) continue;
      const unsigned lead = c < 0x800 ? 0xC0 | (c >> 6) : c < 0x10000 ? 0xE0 | (c >> 12) : 0xF0 | (c >> 18);
      leads[lead] = true;
    }
  }
  return leads;
}();

// Streams the folded form of `text`: onByte(unsigned char) for every byte of the folded UTF-8,
// except that each bad input byte calls onBadByte() instead of passing the bytes of U+FFFD.
template <typename OnByte, typename OnBadByte>
void foldUtf8(std::string_view text, OnByte&& onByte, OnBadByte&& onBadByte) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      onByte(static_cast<unsigned char>(static_cast<unsigned>(b - 'A') < 26u ? b + 32 : b));
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = decodeMultiByteAt(text, i, cp);
    if (len == 0) {
      onBadByte();
      ++i;
      continue;
    }
    const char32_t low = simpleLower(cp);
    if (low == cp) {
      for (std::size_t k = 0; k < len; ++k) onByte(p[i + k]);
    } else {
      unsigned char enc[4];
      const std::size_t m = encodeUtf8(low, enc);
      for (std::size_t k = 0; k < m; ++k) onByte(enc[k]);
    }
    i += len;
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

std::size_t decodeMultiByteAt(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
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

std::size_t encodeUtf8(char32_t cp, unsigned char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

void appendLowerUtf8(std::string_view text, std::string& out) {
  // Folding never makes a character more than three times longer than its encoding (a bad
  // byte becomes the three bytes of U+FFFD), so size for that once and write through a pointer.
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* o = out.data() + start;
  foldUtf8(
      text, [&o](unsigned char b) { *o++ = static_cast<char>(b); },
      [&o] {
        *o++ = '\xEF';
        *o++ = '\xBF';
        *o++ = '\xBD';
      });
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string lowerUtf8(std::string_view text) {
  std::string out;
  appendLowerUtf8(text, out);
  return out;
}

bool leadFoldsToAscii(unsigned char lead) { return kLeadsFoldingToAscii[lead]; }

bool containsRightToLeftOverride(std::string_view text) { return text.find("\xE2\x80\xAE") != std::string_view::npos; }

}  // namespace host::scan
