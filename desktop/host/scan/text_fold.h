#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Case folding for matching: text is read as UTF-8, each byte that does not belong to a valid
// sequence becomes U+FFFD, and every character takes its Unicode simple lower-case form.
namespace host::scan {

// Appends the folded form of `text` to `out` (which it does not clear).
void appendLowerUtf8(std::string_view text, std::string& out);
std::string lowerUtf8(std::string_view text);

// The simple lower-case form of one code point (itself when it has none).
char32_t simpleLower(char32_t c);

// Whether some multi-byte sequence that starts with byte `lead` folds to an ASCII character
// (U+0130 folds to 'i', the Kelvin sign to 'k'). Every other sequence, and every byte that
// starts none, folds to bytes of 0x80 and above only.
bool leadFoldsToAscii(unsigned char lead);

// Whether the text holds U+202E RIGHT-TO-LEFT OVERRIDE (bytes E2 80 AE).
bool containsRightToLeftOverride(std::string_view text);

// Length of the valid UTF-8 sequence of two to four bytes starting at text[i], with its code
// point in `cp`; 0 when the byte there does not start one (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, or a sequence cut short).
std::size_t decodeMultiByteAt(std::string_view text, std::size_t i, char32_t& cp);

// Writes the UTF-8 encoding of a code point (at most U+10FFFF) and returns its length.
std::size_t encodeUtf8(char32_t cp, unsigned char out[4]);

}  // namespace host::scan
