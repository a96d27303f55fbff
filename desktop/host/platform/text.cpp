/*
 * Decodes Base64 at three levels of strictness, and also picks path elements, trims white space
 * and changes ASCII case. Strict and line-break-skipping decoding both pass the whole text through
 * Base64StreamDecoder. That decoder holds back the latest complete four-character group until
 * another group arrives or finish() runs, so only the final group may carry '=' padding.
 * Longest-prefix decoding is a separate loop that stops at the first faulty group rather than
 * failing. The path helpers slice string_views, with '/' and '\' as separators.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace host::platform {
namespace {

// Maps each byte to its 6-bit value, or to -1 when it is outside the standard alphabet; '=' also
// maps to -1, so callers handle padding themselves.
constexpr std::array<std::int8_t, 256> makeBase64Table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase64 = makeBase64Table();

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isDriveLetter(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

// Length of a leading volume name: "C:" or "\\server\share" (either slash).
std::size_t volumeNameLength(std::string_view p) {
  if (isDriveLetter(p)) return 2;
  // A UNC prefix needs two separators, then a server name starting with neither a separator nor
  // '.', then a separator and a share name; without the share part the length is 0. For example
  // "\\server\share\x.exe" stops at index 14, leaving "\x.exe".
  if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]) && p[2] != '.') {
    std::size_t n = 3;
    while (n < p.size() - 1 && !isSeparator(p[n])) ++n;  // server name
    if (n < p.size() - 1 && isSeparator(p[n]) && !isSeparator(p[n + 1]) && p[n + 1] != '.') {
      ++n;
      while (n < p.size() && !isSeparator(p[n])) ++n;  // share name
      return n;
    }
  }
  return 0;
}

// Unicode white space as UTF-8.
constexpr std::array<std::string_view, 25> kUnicodeSpaces = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

// The three bytes of four Base64 characters; false when one is not in the alphabet.
bool decodeQuad(const unsigned char* in, std::string& out) {
  const int a = kBase64[in[0]], b = kBase64[in[1]], c = kBase64[in[2]], d = kBase64[in[3]];
  // -1 is the only negative table value and OR keeps its sign bit, so one test rejects any symbol
  // outside the alphabet, '=' included.
  if ((a | b | c | d) < 0) return false;
  const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) | (b << 12) | (c << 6) | d;
  const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(bytes, 3);
  return true;
}

std::optional<std::string> decodeWhole(std::string_view text) {
  Base64StreamDecoder d;
  d.reserve(text.size() / 4 * 3);
  d.feed(text);
  if (!d.finish()) return std::nullopt;
  return std::move(d.output());
}

std::string decodeLongestPrefix(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  std::size_t i = 0;
  const auto skipLineBreaks = [&] {
    while (i < in.size() && isLineBreak(in[i])) ++i;
  };
  for (;;) {
    unsigned quad[4] = {0, 0, 0, 0};
    std::size_t have = 0;
    bool last = false;
    while (have < 4) {
      if (i == in.size()) return out;  // clean end, or an unfinished group that is dropped
      const char c = in[i++];
      if (isLineBreak(c)) continue;
      const int v = kBase64[static_cast<unsigned char>(c)];
      if (v >= 0) {
        quad[have++] = static_cast<unsigned>(v);
        continue;
      }
      // Padding may only close a group of two ("xx==") or three ("xxx=") symbols.
      if (c != '=' || have < 2) return out;
      // Two symbols and '=' need a second '=', which may follow line breaks: "QQ=\n=" gives "A",
      // while "QQ=" at the end gives nothing.
      if (have == 2) {
        skipLineBreaks();
        if (i == in.size() || in[i] != '=') return out;
        ++i;
      }
      // A padded group ends the text; anything after it is faulty, but this group is whole.
      last = true;
      break;
    }
    // Missing symbols stay 0; byte two needs symbol three and byte three needs symbol four, hence
    // the have tests below.
    const unsigned v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
    if (have >= 3) out.push_back(static_cast<char>(v >> 8 & 0xFF));
    if (have == 4) out.push_back(static_cast<char>(v & 0xFF));
    if (last) return out;
  }
}

}  // namespace

std::string_view textAfterLastSeparator(std::string_view path) {
  if (auto cut = path.find_last_of("/\\"); cut != std::string_view::npos) path.remove_prefix(cut + 1);
  return path;
}

// Bytes gather in quad_ until four are held, even across calls. A full group moves to last_ and is
// decoded only when the next full group arrives, so finish() can still judge a padded group. Once
// failed_ is set, every later call is ignored.
void Base64StreamDecoder::feed(std::string_view text) {
  if (failed_) return;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    if (held_ < 4) {
      const std::size_t take = std::min<std::size_t>(4 - held_, left);
      std::copy(in, in + take, quad_ + held_);
      held_ += take;
      in += take;
      left -= take;
      if (held_ < 4) return;
    }
    // A complete group is decoded only once another follows: the last one may hold padding.
    if (hasLast_ && !decodeQuad(last_, out_)) {
      failed_ = true;
      return;
    }
    std::copy(quad_, quad_ + 4, last_);
    hasLast_ = true;
    held_ = 0;
    // The bulk of a long text: whole groups straight from the input, the final one kept back.
    while (left >= 8) {
      if (!decodeQuad(last_, out_)) {
        failed_ = true;
        return;
      }
      std::copy(in, in + 4, last_);
      in += 4;
      left -= 4;
    }
  }
}

// Succeeds only when the fed length was a multiple of four and nothing failed; an empty text
// succeeds with no output.
bool Base64StreamDecoder::finish() {
  if (failed_ || held_ != 0) return false;
  if (!hasLast_) return true;
  // '=' in the third place counts only when the fourth place is also '='; "Z=g=" gets pad 0 and is
  // then refused by decodeQuad.
  const std::size_t pad = last_[3] == '=' ? (last_[2] == '=' ? 2 : 1) : 0;
  if (pad == 0) return decodeQuad(last_, out_);
  // Padding in the second place makes b negative, so "Z===" fails here. For "Zg==", a = 25 and b =
  // 32 give one byte: 25 << 2 | 32 >> 4 = 102, 'f'.
  const int a = kBase64[last_[0]], b = kBase64[last_[1]];
  const int c = pad == 1 ? kBase64[last_[2]] : 0;
  if ((a | b | c) < 0) return false;
  const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) | (b << 12) | (c << 6);
  out_.push_back(static_cast<char>(v >> 16));
  if (pad == 1) out_.push_back(static_cast<char>(v >> 8));
  return true;
}

std::optional<std::string> decodeBase64(std::string_view text, Base64Mode mode) {
  switch (mode) {
    case Base64Mode::kStrict:
      return decodeWhole(text);
    case Base64Mode::kSkipLineBreaks: {
      // A copy without CR and LF is made only when the text holds one.
      if (text.find_first_of("\r\n") == std::string_view::npos) return decodeWhole(text);
      std::string clean(text);
      std::erase_if(clean, isLineBreak);
      return decodeWhole(clean);
    }
    case Base64Mode::kLongestPrefix:
      return decodeLongestPrefix(text);
  }
  return std::nullopt;
}

std::string lastPathElementOrRoot(std::string_view path) {
  // Only an empty input gives "."; a text that empties later, such as "/", gives a backslash.
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  // Runs after the trailing separators are gone, so all of "//server/share/" is a volume name and
  // the result is the root, where fileNameOrDot gives "share".
  path.remove_prefix(volumeNameLength(path));
  path = textAfterLastSeparator(path);
  if (path.empty()) return "\\";
  return std::string(path);
}

// Unlike lastPathElementOrRoot, this drops a drive letter but never a \\server\share prefix.
std::string fileNameOrDot(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  return textAfterLastSeparatorOrDot(path);
}

std::string textAfterLastSeparatorOrDot(std::string_view path) {
  if (isDriveLetter(path)) path.remove_prefix(2);
  path = textAfterLastSeparator(path);
  return path.empty() ? std::string(".") : std::string(path);
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimAsciiSpace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trimUnicodeSpace(std::string_view text) {
  // Each pass removes one listed sequence from the front and restarts the scan, until no entry
  // matches; only whole listed byte sequences are removed. The loop below does the same at the
  // back.
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (std::string_view sp : kUnicodeSpaces) {
      if (text.starts_with(sp)) {
        text.remove_prefix(sp.size());
        cut = true;
        break;
      }
    }
  }
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (std::string_view sp : kUnicodeSpaces) {
      if (text.ends_with(sp)) {
        text.remove_suffix(sp.size());
        cut = true;
        break;
      }
    }
  }
  return text;
}

// Only bytes 'A' to 'Z' change, so UTF-8 bytes, all 0x80 or above, pass through unchanged.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace host::platform
