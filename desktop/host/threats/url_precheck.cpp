#include "threats/url_precheck.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/records.h"
#include "platform/idna.h"
#include "platform/public_suffix.h"
#include "platform/text.h"
#include "threats/lookalike.h"

namespace host::threats {
namespace {

constexpr std::array<std::string_view, 7> kLookalikeTlds = {".zip", ".mov", ".top", ".xyz", ".icu", ".tk", ".click"};
constexpr std::array<std::string_view, 6> kLureKeywords = {"login-verify",   "microsoft-auth", "office365-reset",
                                                           "payroll-update", "signin-verify",  "wallet-claim"};

// Names phishing pages most often borrow, each the first label of its owner's own domains
// (paypal.com, paypal.de, ...), so a registrable domain led by the name is taken as the owner's.
constexpr std::array<std::string_view, 44> kBrands = {
    "paypal",          "apple",     "appleid",    "icloud",        "microsoft",      "office365", "outlook",
    "hotmail",         "onedrive",  "sharepoint", "google",        "gmail",          "amazon",    "netflix",
    "facebook",        "instagram", "whatsapp",   "linkedin",      "twitter",        "dropbox",   "docusign",
    "adobe",           "chase",     "wellsfargo", "bankofamerica", "citibank",       "hsbc",      "barclays",
    "santander",       "coinbase",  "binance",    "metamask",      "steamcommunity", "roblox",    "dhl",
    "fedex",           "usps",      "ebay",       "yahoo",         "spotify",        "discord",   "telegram",
    "americanexpress", "mastercard"};

// Words that turn a brand name beside them into a credential lure.
constexpr std::array<std::string_view, 22> kCredentialWords = {
    "login",    "signin",   "logon",   "verify",    "verification", "secure",      "security", "account",
    "accounts", "update",   "support", "wallet",    "auth",         "billing",     "recovery", "unlock",
    "confirm",  "password", "webscr",  "suspended", "alert",        "authenticate"};

constexpr std::string_view kCleanFinding =
    "No local Punycode homograph, authority confusion, or credential-lure patterns detected.";

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The parts of a link a browser would go to, as written.
struct Link {
  std::string scheme;    // lower case; empty for a bare address
  std::string userinfo;  // before the last "@" of the authority
  bool hasUserinfo = false;
  std::string hostPort;  // the authority after the user information
  std::string host;      // without the port; an IPv6 literal keeps its brackets
  std::string rest;      // path, query and fragment
};

// Characters no host name may hold; a text with one has no host a browser would open.
bool validHost(std::string_view host) {
  if (host.empty()) return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || std::string_view("<>^|%\"`{}\\/").find(c) != std::string_view::npos;
  });
}

void splitAuthority(std::string_view authority, Link& link) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    link.hasUserinfo = true;
    link.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  link.hostPort = std::string(authority);
  std::string_view host = authority;
  if (host.starts_with("[")) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      host = host.substr(0, colon);
  }
  link.host = std::string(host);
}

// Reads a link as a browser's address bar would: http, https, ftp, ws and wss links (and file
// links) have an authority after any mix of slashes and backslashes; a text without a scheme
// that starts like a domain name is an address too. Other schemes have no host.
std::optional<Link> parseLink(std::string_view text) {
  Link link;
  std::size_t i = 0;
  while (i < text.size() && (isAsciiAlnum(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) ++i;
  std::string_view after;
  const bool hasScheme =
      i > 0 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
  const std::string scheme = hasScheme ? platform::asciiLower(text.substr(0, i)) : "";
  const bool special =
      scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" || scheme == "wss" || scheme == "file";
  if (special) {
    link.scheme = scheme;
    after = text.substr(i + 1);
    while (!after.empty() && (after.front() == '/' || after.front() == '\\')) after.remove_prefix(1);
  } else {
    // "example.com:8080/x" reads as a host and port, not as a scheme "example.com".
    const bool portAfter = hasScheme && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (hasScheme && !portAfter) return std::nullopt;
    const std::string_view first = text.substr(0, text.find_first_of("/\\?#"));
    const bool looksLikeHost = first.find('.') != std::string_view::npos || first.starts_with("[");
    if (!looksLikeHost || first.find('@') != std::string_view::npos) return std::nullopt;
    after = text;
  }
  const std::size_t end = after.find_first_of("/\\?#");
  splitAuthority(after.substr(0, end), link);
  if (end != std::string_view::npos) link.rest = std::string(after.substr(end));
  return link;
}

// The dotted-number forms a browser accepts as an IPv4 address: one to four parts, each
// decimal, octal (leading 0) or hexadecimal (0x). `plain` when written the usual way.
bool isIpv4(std::string_view host, bool& plain) {
  if (host.ends_with(".")) host.remove_suffix(1);
  if (host.empty()) return false;
  int parts = 0;
  plain = true;
  while (true) {
    const std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    if (part.empty()) return false;
    if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      plain = false;
      part.remove_prefix(2);
      if (!std::all_of(part.begin(), part.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    } else {
      if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
      if (part.size() > 1 && part[0] == '0') plain = false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  if (parts > 4) return false;
  if (parts != 4) plain = false;
  return true;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || !isAsciiAlnum(text[i])) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool contains(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool anyCredentialWord(const std::vector<std::string_view>& words) {
  return std::any_of(kCredentialWords.begin(), kCredentialWords.end(),
                     [&](std::string_view w) { return contains(words, w); });
}

// A brand name borrowed by an unrelated registrable domain: in its sub-domains, in its own
// name beside a credential word ("paypal-login.example"), or in the path beside one.
std::optional<std::string> borrowedBrand(const std::string& asciiHost, const std::string& path) {
  const auto registrable = platform::registrableDomain(asciiHost);
  if (!registrable) return std::nullopt;
  const std::string_view reg = *registrable;
  const std::string_view owner = reg.substr(0, reg.find('.'));
  const std::string_view sub =
      asciiHost.size() > reg.size() ? std::string_view(asciiHost).substr(0, asciiHost.size() - reg.size() - 1) : "";
  const auto subWords = tokens(sub), ownerWords = tokens(owner), pathWords = tokens(path);
  for (std::string_view brand : kBrands) {
    if (owner == brand) return std::nullopt;  // the brand's own domain
  }
  for (std::string_view brand : kBrands) {
    const bool inSub = contains(subWords, brand);
    const bool inOwner = contains(ownerWords, brand) && anyCredentialWord(ownerWords);
    const bool inPath = contains(pathWords, brand) && anyCredentialWord(pathWords);
    if (inSub || inOwner || inPath) return std::string(brand);
  }
  return std::nullopt;
}

struct Check {
  std::int64_t sum = 0;
  std::vector<std::string> findings;
  void add(std::int64_t weight, std::string finding) {
    sum += weight;
    findings.push_back(std::move(finding));
  }
};

}  // namespace

ClipboardUrlVerdict evaluateURLPrecheck(std::string_view input) {
  ClipboardUrlVerdict v;
  const std::string_view trimmed = platform::trimUnicodeSpace(input);
  v.RawURL = std::string(trimmed);
  const std::string lowered = platform::asciiLower(trimmed);
  const bool plainHttp = lowered.starts_with("http://");

  const std::optional<Link> link = parseLink(trimmed);
  const bool hostValid = link && validHost(link->host);
  v.NormalizedHost =
      link && !link->hostPort.empty() && (hostValid || link->host.empty()) ? link->hostPort : std::string(trimmed);

  // The host as the browser looks it up: IDNA-mapped to ASCII, without its trailing dot.
  std::string writtenHost, asciiHost, unicodeHost;
  if (hostValid) {
    writtenHost = link->host;
    const bool ascii = std::all_of(writtenHost.begin(), writtenHost.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      asciiHost = platform::asciiLower(writtenHost);
    } else {
      asciiHost = platform::hostToAscii(writtenHost).value_or(platform::asciiLower(writtenHost));
    }
    while (asciiHost.ends_with(".")) asciiHost.pop_back();
    unicodeHost = asciiHost.find("xn--") != std::string::npos ? platform::hostToUnicode(asciiHost).value_or(asciiHost)
                                                              : asciiHost;
  }
  const bool ipv6 = asciiHost.starts_with("[");
  bool plainIpv4 = false;
  const bool ipv4 = !ipv6 && isIpv4(asciiHost, plainIpv4);

  Check c;
  if (hostValid && !ipv6 && !ipv4) {
    // Look-alike labels, or a name written in look-alike forms (full-width letters, other
    // full stops) of a plain ASCII one.
    bool lookalike = false;
    std::string reading;
    for (std::size_t start = 0; start <= unicodeHost.size();) {
      std::size_t dot = unicodeHost.find('.', start);
      if (dot == std::string::npos) dot = unicodeHost.size();
      const std::string_view label = std::string_view(unicodeHost).substr(start, dot - start);
      lookalike = lookalike || isLookalikeLabel(label);
      reading += asciiReading(label);
      if (dot < unicodeHost.size()) reading.push_back('.');
      start = dot + 1;
    }
    const bool writtenBeyondAscii = std::any_of(writtenHost.begin(), writtenHost.end(),
                                                [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
    if (writtenBeyondAscii && asciiHost.find("xn--") == std::string::npos) lookalike = true;
    if (lookalike) {
      c.add(65, "Look-alike host name '" + (writtenBeyondAscii ? writtenHost : unicodeHost) + "' (reads as '" +
                    reading + "') \u2014 visual lookalike domain spoofing.");
    }
  }
  if (plainHttp) c.add(25, "Unencrypted HTTP transport (no TLS cryptographic protection).");
  if (link && link->hasUserinfo && (plainHttp || lowered.starts_with("https://"))) {
    c.add(60, "Embedded '@' authority confusion trick in URI.");
  }
  for (std::string_view tld : kLookalikeTlds) {
    const bool inHost = hostValid ? asciiHost.ends_with(tld) : lowered.ends_with(tld);
    if (inHost || lowered.find(std::string(tld) + "/") != std::string::npos) {
      c.add(35, "High-abuse or file-extension lookalike TLD (" + std::string(tld) + ").");
      break;
    }
  }
  for (std::string_view keyword : kLureKeywords) {
    if (lowered.find(keyword) != std::string::npos) {
      c.add(50, "Credential-harvesting lure keyword ('" + std::string(keyword) + "') in URL.");
      break;
    }
  }
  if (hostValid && !ipv6 && !ipv4) {
    if (auto brand = borrowedBrand(asciiHost, platform::asciiLower(link->rest))) {
      c.add(50, "Well-known brand name ('" + *brand + "') in the sub-domain or path of an unrelated domain (" +
                    platform::registrableDomain(asciiHost).value_or(asciiHost) + ").");
    }
  }
  if (ipv6 || (ipv4 && plainIpv4)) {
    c.add(35, "Raw IP-address host (" + link->host + ") instead of a domain name.");
  } else if (ipv4) {
    c.add(60, "Obfuscated IP-address host (" + link->host + ") hides where the link leads.");
  }
  // Browsers ignore tabs and line breaks inside a scheme ("java\tscript:").
  std::string scheme = lowered;
  std::erase_if(scheme, [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; });
  for (std::string_view script : {std::string_view("javascript:"), std::string_view("vbscript:")}) {
    if (scheme.starts_with(script)) {
      c.add(60, "Script link ('" + std::string(script) + "') runs code instead of opening a page.");
    }
  }
  if (scheme.starts_with("data:"))
    c.add(60, "Data link ('data:') carries a whole page or file inside the link itself.");
  if (scheme.starts_with("file:"))
    c.add(35, "File link ('file:') opens a local or network file instead of a web page.");

  v.RiskScore = c.sum > 100 ? 100 : c.sum;
  v.Verdict = core::verdictForScore(v.RiskScore);
  v.Findings = std::move(c.findings);
  if (v.Findings.empty()) v.Findings.emplace_back(kCleanFinding);
  return v;
}

core::Json toJson(const ClipboardUrlVerdict& v) {
  return core::Json{{"raw_url", v.RawURL},
                    {"normalized_host", v.NormalizedHost},
                    {"risk_score", v.RiskScore},
                    {"verdict", v.Verdict},
                    {"findings", v.Findings}};
}

}  // namespace host::threats
