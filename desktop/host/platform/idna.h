#pragma once

#include <optional>
#include <string>
#include <string_view>

// International domain names (IDNA): host names beyond ASCII and their ASCII (Punycode) form,
// as a browser maps them. libidn2 on Linux, the system's IdnToAscii and IdnToUnicode on Windows.
namespace host::platform {

// The ASCII form of a host name written in UTF-8: letters folded to lower case, compatibility
// forms (full-width letters, ideographic full stops) mapped, labels beyond ASCII in Punycode
// ("xn--..."). nullopt when the name cannot be a domain name. Pure; any thread.
std::optional<std::string> hostToAscii(std::string_view utf8Host);

// The Unicode form (UTF-8) of an ASCII host name, its Punycode labels decoded. nullopt when a
// label is not valid Punycode. Pure; any thread.
std::optional<std::string> hostToUnicode(std::string_view asciiHost);

}  // namespace host::platform
