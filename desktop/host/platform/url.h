#pragma once

#include <optional>
#include <string>
#include <string_view>

// URL parsing by the generic syntax of RFC 3986, and query-value encoding.
namespace host::platform {

// The parts of a URI reference, as written (percent escapes and letter case kept).
struct UrlParts {
  std::string scheme;         // empty for a relative reference
  bool hasAuthority = false;  // "//" followed by an authority (which may be empty)
  std::string userinfo;       // without the "@"
  std::string host;           // host name or address; an IPv6 address keeps its brackets
  std::string port;           // digits only, empty when none was written
  std::string hostAndPort;    // host, then ":" and the port when one was written
  std::string path;
  std::string query;  // without the "?"
  bool hasQuery = false;
  std::string fragment;  // without the "#"
  bool hasFragment = false;
};

// Parses an absolute URI or a relative reference ("example.com/path" is a relative path with
// no authority). nullopt when the text breaks the grammar: a space, a bad percent escape, a
// malformed port or IP literal. Pure; any thread.
std::optional<UrlParts> parseUrl(std::string_view text);

// The decoded value of the first `key` parameter of a query (without the "?"), read the way a
// browser's URLSearchParams writes it: percent escapes decoded and "+" read as a blank.
// nullopt when the key is absent or the query is malformed (a bad percent escape).
std::optional<std::string> queryValue(std::string_view query, std::string_view key);

// Percent-encodes a text as one query value: every byte but ASCII letters, digits and "-._~"
// becomes %XX (upper-case hex), a space becomes "+".
std::string encodeQueryValue(std::string_view value);

}  // namespace host::platform
