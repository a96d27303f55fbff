/*
 * Text helpers for intake. One takes the last element of a path that may use either separator and
 * a drive letter. The other decodes standard Base64 only as far as it is well formed and returns
 * the bytes decoded before the first fault.
 */
#include "vault/vault.h"

#include <array>

namespace host::vault {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Maps each byte to its 6-bit value in the standard alphabet and every other byte, '=' included,
// to -1.
constexpr std::array<signed char, 256> makeBase64Table() {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = -1;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kBase64Table = makeBase64Table();

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::string lastPathElement(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  // The drive letter is dropped after trailing separators, so "C:\\" ends empty and gives ".".
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  for (size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) {
      path.remove_prefix(i);
      break;
    }
  }
  return path.empty() ? std::string(".") : std::string(path);
}

std::string decodeBase64Prefix(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  size_t i = 0;
  const auto skipLineBreaks = [&] {
    while (i < in.size() && isLineBreak(in[i])) ++i;
  };
  for (;;) {
    unsigned quad[4] = {0, 0, 0, 0};
    size_t have = 0;
    bool last = false;
    while (have < 4) {
      if (i == in.size()) return out;  // clean end, or an unfinished group that is dropped
      const char c = in[i++];
      if (isLineBreak(c)) continue;
      const signed char v = kBase64Table[static_cast<unsigned char>(c)];
      if (v >= 0) {
        quad[have++] = static_cast<unsigned>(v);
        continue;
      }
      // Padding may only close a group of two ("xx==") or three ("xxx=") symbols.
      if (c != '=' || have < 2) return out;
      // Two symbols need a second '=', with line breaks allowed between the two, so "QQ=" yields
      // nothing.
      if (have == 2) {
        skipLineBreaks();
        if (i == in.size() || in[i] != '=') return out;
        ++i;
      }
      // A padded group ends the text; anything after it is faulty, but this group is whole.
      last = true;
      break;
    }
    // For example, "QQ==" gives quad 16,16 and v 0x410000, whose top byte is 'A'. Two symbols give
    // one byte and three give two.
    const unsigned v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
    if (have >= 3) out.push_back(static_cast<char>(v >> 8 & 0xFF));
    if (have == 4) out.push_back(static_cast<char>(v & 0xFF));
    if (last) return out;
  }
}

}  // namespace host::vault
