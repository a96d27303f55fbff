#pragma once

// Text helpers shared by every layer: Base64, path elements written with either slash, white
// space and ASCII case. None of them touches the file system or depends on the OS.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host::platform {

// How much a Base64 text may deviate from RFC 4648 (standard alphabet, "=" padding required).
enum class Base64Mode {
  kStrict,          // nothing but the alphabet and closing padding; nullopt for anything else
  kSkipLineBreaks,  // as kStrict, with CR and LF anywhere left out first
  kLongestPrefix,   // CR and LF skipped; decoding stops at the first faulty or unfinished group
                    // and what the complete groups before it gave is returned (never nullopt)
};

std::optional<std::string> decodeBase64(std::string_view text, Base64Mode mode);

// kStrict decoding for a text that arrives in pieces: the same rules for the whole text, with
// no copy of it kept. Pieces may be cut anywhere.
class Base64StreamDecoder {
 public:
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  void feed(std::string_view piece);
  // True when everything fed was valid Base64; the output is then complete.
  bool finish();
  std::string& output() { return out_; }

 private:
  std::string out_;
  unsigned char quad_[4] = {};
  std::size_t held_ = 0;
  unsigned char last_[4] = {};
  bool hasLast_ = false;
  bool failed_ = false;
};

// The last element of a path written with slashes or backslashes, for showing a name: trailing
// separators and a leading volume name (drive letter, \\server\share) dropped; "." for an
// empty path and a single backslash when nothing else is left.
std::string lastPathElementOrRoot(std::string_view path);

// The name to store for a file: trailing separators and a leading drive letter ("C:") dropped,
// then everything up to the last separator; "." when nothing is left.
std::string fileNameOrDot(std::string_view path);

// What follows the last slash or backslash, as it is: the whole text without one, empty after a
// trailing one. For a file path the program built itself.
std::string_view textAfterLastSeparator(std::string_view path);

// What follows the last separator (after a leading drive letter), as it is, with no trailing
// separators dropped: "a/b/" gives "."; "." when nothing is left.
std::string textAfterLastSeparatorOrDot(std::string_view path);

// Space, \t, \n, \v, \f or \r.
bool isAsciiSpace(char c);

// Without leading and trailing ASCII white space.
std::string_view trimAsciiSpace(std::string_view text);

// Without leading and trailing Unicode white space (UTF-8): links and paths pasted from
// documents and chats often carry no-break or ideographic spaces at their ends.
std::string_view trimUnicodeSpace(std::string_view text);

// A..Z lowered (a..z raised); every other byte, UTF-8 included, kept.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

}  // namespace host::platform
