#include "threats/url_precheck.h"

#include <gtest/gtest.h>

namespace host::threats {
namespace {

const std::string kClean = "No local Punycode homograph, authority confusion, or credential-lure patterns detected.";
const std::string kPuny =
    "IDN Punycode homograph prefix ('xn--') detected \xE2\x80\x94 visual lookalike domain spoofing.";
const std::string kHttp = "Unencrypted HTTP transport (no TLS cryptographic protection).";
const std::string kAt = "Embedded '@' authority confusion trick in URI.";
std::string tld(const std::string& t) { return "High-abuse or file-extension lookalike TLD (" + t + ")."; }
std::string lure(const std::string& k) { return "Credential-harvesting lure keyword ('" + k + "') in URL."; }

TEST(UrlPrecheck, RatesLinks) {
  const struct {
    std::string input, rawUrl, host;
    std::int64_t score;
    std::string verdict;
    std::vector<std::string> findings;
  } kCases[] = {
      {"", "", "", 0, "CLEAN", {kClean}},
      {" \t\n ", "", "", 0, "CLEAN", {kClean}},
      {"https://example.com", "https://example.com", "example.com", 0, "CLEAN", {kClean}},
      {"http://example.com", "http://example.com", "example.com", 25, "SUSPICIOUS", {kHttp}},
      {"  HTTP://Example.COM/Path  ", "HTTP://Example.COM/Path", "Example.COM", 25, "SUSPICIOUS", {kHttp}},
      // No-break and ideographic spaces count as white space too.
      {"\xC2\xA0https://example.com\xE3\x80\x80", "https://example.com", "example.com", 0, "CLEAN", {kClean}},
      {"https://user:pw@Bank.example/account",
       "https://user:pw@Bank.example/account",
       "Bank.example",
       60,
       "MALICIOUS",
       {kAt}},
      {"https://example.com/search?q=a@b", "https://example.com/search?q=a@b", "example.com", 60, "MALICIOUS", {kAt}},
      {"http://user@example.com", "http://user@example.com", "example.com", 85, "MALICIOUS", {kHttp, kAt}},
      // An "@" outside an http(s) link is a mail address, not a trick.
      {"mailto:someone@example.com", "mailto:someone@example.com", "mailto:someone@example.com", 0, "CLEAN", {kClean}},
      {"someone@example.com", "someone@example.com", "someone@example.com", 0, "CLEAN", {kClean}},
      {"https://files.example.ZIP", "https://files.example.ZIP", "files.example.ZIP", 35, "SUSPICIOUS", {tld(".zip")}},
      {"https://example.com/archive.zip/readme",
       "https://example.com/archive.zip/readme",
       "example.com",
       35,
       "SUSPICIOUS",
       {tld(".zip")}},
      // A port hides the TLD from both the host test and the ".top/" search.
      {"https://shop.top:8080/deal", "https://shop.top:8080/deal", "shop.top:8080", 0, "CLEAN", {kClean}},
      // Earliest list entry wins, not the earliest position in the text.
      {"https://a.mov/x.zip/y", "https://a.mov/x.zip/y", "a.mov", 35, "SUSPICIOUS", {tld(".zip")}},
      {"https://EXAMPLE.TK", "https://EXAMPLE.TK", "EXAMPLE.TK", 35, "SUSPICIOUS", {tld(".tk")}},
      {"http://example.top/", "http://example.top/", "example.top", 60, "MALICIOUS", {kHttp, tld(".top")}},
      {"phish-site.xyz", "phish-site.xyz", "phish-site.xyz", 35, "SUSPICIOUS", {tld(".xyz")}},
      {"https://example.com/wallet-claim/login-verify",
       "https://example.com/wallet-claim/login-verify",
       "example.com",
       50,
       "SUSPICIOUS",
       {lure("login-verify")}},
      {"https://example.com/?next=xn--80ak6aa92e.com",
       "https://example.com/?next=xn--80ak6aa92e.com",
       "example.com",
       65,
       "MALICIOUS",
       {kPuny}},
      // Texts the parser rejects keep the whole trimmed text as host.
      {"http://bad host.com/x", "http://bad host.com/x", "http://bad host.com/x", 25, "SUSPICIOUS", {kHttp}},
      {"https://example.com/%zz", "https://example.com/%zz", "https://example.com/%zz", 0, "CLEAN", {kClean}},
      {"https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]:8443", 0, "CLEAN", {kClean}},
      // An authority of only a port still names it; one of only user information does not.
      {"http://:8080/a", "http://:8080/a", ":8080", 25, "SUSPICIOUS", {kHttp}},
      {"https://user@", "https://user@", "https://user@", 60, "MALICIOUS", {kAt}},
      {"http://user@XN--pple-43d.top/Login-Verify",
       "http://user@XN--pple-43d.top/Login-Verify",
       "XN--pple-43d.top",
       100,
       "MALICIOUS",
       {kPuny, kHttp, kAt, tld(".top"), lure("login-verify")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    const ClipboardUrlVerdict v = evaluateURLPrecheck(c.input);
    EXPECT_EQ(v.RawURL, c.rawUrl);
    EXPECT_EQ(v.NormalizedHost, c.host);
    EXPECT_EQ(v.RiskScore, c.score);
    EXPECT_EQ(v.Verdict, c.verdict);
    EXPECT_EQ(v.Findings, c.findings);
  }
}

TEST(UrlPrecheck, EncodesFieldsInOrder) {
  const std::string got = core::encodeReply(toJson(evaluateURLPrecheck("https://xn--e1a.example")));
  EXPECT_EQ(got,
            "{\"raw_url\":\"https://xn--e1a.example\",\"normalized_host\":\"xn--e1a.example\",\"risk_score\":65,"
            "\"verdict\":\"MALICIOUS\",\"findings\":[\"" +
                kPuny + "\"]}\n");
}

}  // namespace
}  // namespace host::threats
