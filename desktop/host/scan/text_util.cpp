#include "scan/scan.h"

#include <algorithm>
#include <array>

#include "platform/paths.h"

namespace host::scan {
namespace {

constexpr std::array<std::int8_t, 256> makeBase64Table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase64 = makeBase64Table();

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of a leading volume name: "C:" or "\\server\share" (either slash).
std::size_t volumeNameLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) return 2;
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

// Length of the Unicode white-space character (UTF-8) at the front or back of `s`, 0 if none.
std::size_t spaceAtFront(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
  static constexpr std::string_view kWide[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view w : kWide) {
    if (s.substr(0, w.size()) == w) return w.size();
  }
  return 0;
}

std::size_t spaceAtBack(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s.back());
  if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
  for (std::size_t len : {2u, 3u}) {
    if (s.size() >= len && spaceAtFront(s.substr(s.size() - len)) == len) return len;
  }
  return 0;
}

}  // namespace

namespace {

// The three bytes of four Base64 characters; false when one is not in the alphabet.
bool decodeQuad(const unsigned char* in, std::string& out) {
  const int a = kBase64[in[0]], b = kBase64[in[1]], c = kBase64[in[2]], d = kBase64[in[3]];
  if ((a | b | c | d) < 0) return false;
  const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) | (b << 12) | (c << 6) | d;
  const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(bytes, 3);
  return true;
}

}  // namespace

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

bool Base64StreamDecoder::finish() {
  if (failed_ || held_ != 0) return false;
  if (!hasLast_) return true;
  const std::size_t pad = last_[3] == '=' ? (last_[2] == '=' ? 2 : 1) : 0;
  if (pad == 0) return decodeQuad(last_, out_);
  const int a = kBase64[last_[0]], b = kBase64[last_[1]];
  const int c = pad == 1 ? kBase64[last_[2]] : 0;
  if ((a | b | c) < 0) return false;
  const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) | (b << 12) | (c << 6);
  out_.push_back(static_cast<char>(v >> 16));
  if (pad == 1) out_.push_back(static_cast<char>(v >> 8));
  return true;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  Base64StreamDecoder d;
  d.reserve(text.size() / 4 * 3);
  d.feed(text);
  if (!d.finish()) return std::nullopt;
  return std::move(d.output());
}

std::string lastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeNameLength(path));
  if (auto cut = path.find_last_of("/\\"); cut != std::string_view::npos) path.remove_prefix(cut + 1);
  if (path.empty()) return "\\";
  return std::string(path);
}

std::string expandHome(std::string_view path, const std::string& homeDir) {
  if (path.size() >= 2 && path.substr(0, 2) == "~/" && !homeDir.empty()) {
    return platform::joinPath(homeDir, path.substr(2));
  }
  return std::string(path);
}

std::string_view trimSpace(std::string_view text) {
  while (std::size_t n = spaceAtFront(text)) text.remove_prefix(n);
  while (std::size_t n = spaceAtBack(text)) text.remove_suffix(n);
  return text;
}

}  // namespace host::scan
