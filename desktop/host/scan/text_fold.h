#pragma once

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

// Whether the text holds U+202E RIGHT-TO-LEFT OVERRIDE (bytes E2 80 AE).
bool containsRightToLeftOverride(std::string_view text);

}  // namespace host::scan
