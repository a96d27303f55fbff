#include "threats/url_precheck.h"

#include <array>

#include "platform/url.h"

namespace host::threats {
namespace {

constexpr std::array<std::string_view, 7> kLookalikeTlds = {".zip", ".mov", ".top", ".xyz", ".icu", ".tk", ".click"};
constexpr std::array<std::string_view, 6> kLureKeywords = {"login-verify",   "microsoft-auth", "office365-reset",
                                                           "payroll-update", "signin-verify",  "wallet-claim"};

constexpr std::string_view kCleanFinding =
    "No local Punycode homograph, authority confusion, or credential-lure patterns detected.";

// Unicode white space as UTF-8: links pasted from documents and chats often carry no-break or
// ideographic spaces at their ends.
constexpr std::array<std::string_view, 25> kSpaces = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

size_t spaceAtFront(std::string_view s) {
  for (std::string_view sp : kSpaces) {
    if (s.starts_with(sp)) return sp.size();
  }
  return 0;
}

size_t spaceAtBack(std::string_view s) {
  for (std::string_view sp : kSpaces) {
    if (s.ends_with(sp)) return sp.size();
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  while (size_t n = spaceAtFront(s)) s.remove_prefix(n);
  while (size_t n = spaceAtBack(s)) s.remove_suffix(n);
  return s;
}

// ASCII only: the tests look for ASCII markers, and multi-byte text must pass through intact.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string hostOf(std::string_view trimmed) {
  auto parts = platform::parseUrl(trimmed);
  if (parts && parts->hasAuthority && !parts->hostAndPort.empty()) return parts->hostAndPort;
  return std::string(trimmed);
}

std::string verdictFor(std::int64_t score) {
  if (score >= 60) return "MALICIOUS";
  if (score >= 25) return "SUSPICIOUS";
  return "CLEAN";
}

}  // namespace

ClipboardUrlVerdict evaluateURLPrecheck(std::string_view input) {
  ClipboardUrlVerdict v;
  const std::string_view trimmed = trim(input);
  v.RawURL = std::string(trimmed);
  v.NormalizedHost = hostOf(trimmed);
  const std::string lowered = lowerAscii(trimmed);
  const std::string loweredHost = lowerAscii(v.NormalizedHost);
  const bool plainHttp = lowered.starts_with("http://");

  std::int64_t sum = 0;
  if (lowered.find("xn--") != std::string::npos) {
    sum += 65;
    v.Findings.push_back("IDN Punycode homograph prefix ('xn--') detected \u2014 visual lookalike domain spoofing.");
  }
  if (plainHttp) {
    sum += 25;
    v.Findings.push_back("Unencrypted HTTP transport (no TLS cryptographic protection).");
  }
  if (lowered.find('@') != std::string::npos && (plainHttp || lowered.starts_with("https://"))) {
    sum += 60;
    v.Findings.push_back("Embedded '@' authority confusion trick in URI.");
  }
  for (std::string_view tld : kLookalikeTlds) {
    if (loweredHost.ends_with(tld) || lowered.find(std::string(tld) + "/") != std::string::npos) {
      sum += 35;
      v.Findings.push_back("High-abuse or file-extension lookalike TLD (" + std::string(tld) + ").");
      break;
    }
  }
  for (std::string_view keyword : kLureKeywords) {
    if (lowered.find(keyword) != std::string::npos) {
      sum += 50;
      v.Findings.push_back("Credential-harvesting lure keyword ('" + std::string(keyword) + "') in URL.");
      break;
    }
  }

  v.RiskScore = sum > 100 ? 100 : sum;
  v.Verdict = verdictFor(v.RiskScore);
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
