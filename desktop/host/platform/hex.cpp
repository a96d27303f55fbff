/*
 * Encodes raw bytes as lowercase hexadecimal or as padded standard Base64 text, using only fixed
 * lookup tables.
 */
#include "platform/crypto.h"

// Shared by every crypto back end: hex and Base64 are not system facilities.
namespace host::platform {

// Each byte becomes two digits, high nibble first, so the output is exactly twice the input
// length.
std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taking unsigned char keeps bytes above 0x7f from sign-extending into a negative index.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0f]);
  }
  return out;
}

std::string toBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole four-character groups, for example 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[v >> shift & 0x3f]);
  }
  // A one-byte tail yields two characters and "==", a two-byte tail three and "=".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[v >> 18 & 0x3f]);
    out.push_back(kAlphabet[v >> 12 & 0x3f]);
    out.push_back(rest == 2 ? kAlphabet[v >> 6 & 0x3f] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace host::platform
