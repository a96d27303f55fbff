#pragma once

#include <string>
#include <string_view>

// Look-alike host names: labels that mix writing systems, or that are made of characters
// Unicode's confusable data reads as ASCII letters and digits. The data is generated from ICU
// (lookalike_tables.inc, by gen_lookalike_tables.cpp).
namespace host::threats {

// Whether a label (UTF-8, as IDNA gives it: lower case, NFC) is a look-alike: it holds
// letters of more than one script, beyond the combinations of Han with Japanese kana, Korean
// Hangul or Bopomofo, and Latin with those; or it is not ASCII yet reads as an ASCII label.
bool isLookalikeLabel(std::string_view label);

// The label with every character that reads as ASCII replaced by that reading ("аpple" with
// a Cyrillic а reads "apple"); other characters are kept.
std::string asciiReading(std::string_view label);

}  // namespace host::threats
