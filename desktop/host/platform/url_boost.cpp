/*
 * Wraps Boost.URL. parseUrl copies the parts of a parsed reference into owned strings, and
 * queryValue validates a query before walking its decoded parameters. encodeQueryValue does its
 * percent-encoding by hand.
 */
#include "platform/url.h"

#include <boost/url/params_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/src.hpp>  // header-only build of Boost.URL: this is the one translation unit that compiles it
#include <boost/url/url_view.hpp>

namespace host::platform {

std::optional<UrlParts> parseUrl(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(boost::core::string_view(text.data(), text.size()));
  if (!parsed) return std::nullopt;
  // u views the memory of text, so every part is copied into a std::string before returning.
  const boost::urls::url_view& u = *parsed;
  UrlParts p;
  if (u.has_scheme()) p.scheme = std::string(u.scheme());
  p.hasAuthority = u.has_authority();
  if (u.has_userinfo()) p.userinfo = std::string(u.encoded_userinfo());
  p.host = std::string(u.encoded_host());
  if (u.has_port()) p.port = std::string(u.port());
  p.hostAndPort = std::string(u.encoded_host_and_port());
  p.path = std::string(u.encoded_path());
  p.hasQuery = u.has_query();
  if (p.hasQuery) p.query = std::string(u.encoded_query());
  p.hasFragment = u.has_fragment();
  if (p.hasFragment) p.fragment = std::string(u.encoded_fragment());
  return p;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view key) {
  const boost::core::string_view text(query.data(), query.size());
  if (!boost::urls::parse_query(text)) return std::nullopt;  // checked first: the view would throw
  boost::urls::encoding_opts opts;
  // space_as_plus makes the decoded key and value read "+" as a blank.
  opts.space_as_plus = true;
  const boost::urls::params_view params(text, opts);
  for (const auto& param : params) {
    // Keys are compared after decoding, and the first match wins; later duplicates are ignored.
    if (param.key == key) return param.value;
  }
  return std::nullopt;
}

std::string encodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // Every other byte becomes two upper-case hex digits, high nibble first: '+' (0x2B) gives
      // "%2B", which queryValue reads back as '+' and not as a blank.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace host::platform
