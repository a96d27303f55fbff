/*
 * Checks evaluateURLPrecheck against fixed tables of inputs and the exact results expected for
 * them. The helper strings and functions at the top rebuild each finding sentence byte for byte,
 * so a change to any wording must be made here too. The first test compares all five verdict
 * fields, the second compares only score and findings for imitated names, and the third checks the
 * JSON field order. The scores in the tables show the weights: 25 for plain HTTP, 35 for a TLD or
 * a file link, 50 for a lure or a brand, 60 for "@" or a script link, and 65 for a look-alike. A
 * score of 0 is CLEAN, 25 to 50 is SUSPICIOUS, and 60 or more is MALICIOUS.
 */
#include "threats/url_precheck.h"

#include <gtest/gtest.h>

namespace host::threats {
namespace {

// This is the only finding expected when no test matches, including for empty or all-white-space
// input, always with score 0.
const std::string kClean = "No local Punycode homograph, authority confusion, or credential-lure patterns detected.";
std::string lookalike(const std::string& host, const std::string& reading) {
  return "Look-alike host name '" + host + "' (reads as '" + reading + "') \u2014 visual lookalike domain spoofing.";
}
const std::string kHttp = "Unencrypted HTTP transport (no TLS cryptographic protection).";
const std::string kAt = "Embedded '@' authority confusion trick in URI.";
// The suffix is passed in lower case with its leading dot, since the rater reports ".zip" for an
// input ending in ".ZIP" and ".tk" for ".TK".
std::string tld(const std::string& t) { return "High-abuse or file-extension lookalike TLD (" + t + ")."; }
// The keyword is expected in lower case: "Login-Verify" in the last case of RatesLinks is reported
// as "login-verify".
std::string lure(const std::string& k) { return "Credential-harvesting lure keyword ('" + k + "') in URL."; }
// The domain argument is the registrable domain the rater derives. For example,
// "paypal.com.secure-check.example" gives "secure-check.example", while "netflix-billing.co.uk"
// stays whole because "co.uk" counts as one suffix.
std::string brand(const std::string& b, const std::string& domain) {
  return "Well-known brand name ('" + b + "') in the sub-domain or path of an unrelated domain (" + domain + ").";
}
// Expected for a plain dotted-quad host and for a bracketed IPv6 host, which is reported without
// its port (for example "[::1]" from "[::1]:8443").
std::string rawIp(const std::string& h) { return "Raw IP-address host (" + h + ") instead of a domain name."; }
// Expected for decimal, hex and octal spellings of an address. "1.2.3.4.5" has five parts, so it
// gets neither IP finding.
std::string hiddenIp(const std::string& h) {
  return "Obfuscated IP-address host (" + h + ") hides where the link leads.";
}
// In the cases that use them, the javascript, vbscript and data findings each score 60, but the
// file finding scores only 35. A tab inside "JaVa\tScript" still matches the javascript scheme.
const std::string kJs = "Script link ('javascript:') runs code instead of opening a page.";
const std::string kVbs = "Script link ('vbscript:') runs code instead of opening a page.";
const std::string kData = "Data link ('data:') carries a whole page or file inside the link itself.";
const std::string kFile = "File link ('file:') opens a local or network file instead of a web page.";

// Each case gives the raw input, then the trimmed RawURL, the host, the score, the verdict and the
// findings in order.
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
      // An "@" counts only before the host, where it hides the real one.
      {"https://example.com/search?q=a@b", "https://example.com/search?q=a@b", "example.com", 0, "CLEAN", {kClean}},
      {"https://medium.com/@someone/post", "https://medium.com/@someone/post", "medium.com", 0, "CLEAN", {kClean}},
      {"https://paypal.com@evil.example/", "https://paypal.com@evil.example/", "evil.example", 60, "MALICIOUS", {kAt}},
      {"https://evil.example\\@paypal.com/",
       "https://evil.example\\@paypal.com/",
       "evil.example",
       0,
       "CLEAN",
       {kClean}},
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
      // Port and trailing dot are not part of the name the TLD test reads.
      {"https://shop.top:8080/deal", "https://shop.top:8080/deal", "shop.top:8080", 35, "SUSPICIOUS", {tld(".top")}},
      {"https://evil.top./", "https://evil.top./", "evil.top.", 35, "SUSPICIOUS", {tld(".top")}},
      {"https://evil.top.:443", "https://evil.top.:443", "evil.top.:443", 35, "SUSPICIOUS", {tld(".top")}},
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
      // Punycode alone is a legitimate international name; a look-alike is not.
      {"https://example.com/?next=xn--80ak6aa92e.com",
       "https://example.com/?next=xn--80ak6aa92e.com",
       "example.com",
       0,
       "CLEAN",
       {kClean}},
      {"https://xn--bcher-kva.de/", "https://xn--bcher-kva.de/", "xn--bcher-kva.de", 0, "CLEAN", {kClean}},
      {"https://b\u00FCcher.de/", "https://b\u00FCcher.de/", "b\u00FCcher.de", 0, "CLEAN", {kClean}},
      {"https://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444",
       "https://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444",
       "\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444",
       0,
       "CLEAN",
       {kClean}},
      {"https://\u4F8B\u3048.\u30C6\u30B9\u30C8/",
       "https://\u4F8B\u3048.\u30C6\u30B9\u30C8/",
       "\u4F8B\u3048.\u30C6\u30B9\u30C8",
       0,
       "CLEAN",
       {kClean}},
      // Cyrillic letters in a Latin name, a name all of look-alikes, full-width forms.
      {"https://\u0430pple.com",
       "https://\u0430pple.com",
       "\u0430pple.com",
       65,
       "MALICIOUS",
       {lookalike("\u0430pple.com", "apple.com")}},
      {"https://xn--80ak6aa92e.com/",
       "https://xn--80ak6aa92e.com/",
       "xn--80ak6aa92e.com",
       65,
       "MALICIOUS",
       // Unicode's confusable data reads the palochka (U+04CF) as "i".
       {lookalike("\u0430\u0440\u0440\u04CF\u0435.com", "appie.com")}},
      {"https://paypal\uFF0Ecom/",
       "https://paypal\uFF0Ecom/",
       "paypal\uFF0Ecom",
       65,
       "MALICIOUS",
       {lookalike("paypal\uFF0Ecom", "paypal.com")}},
      {"https://\uFF47\uFF4F\uFF4F\uFF47\uFF4C\uFF45.com",
       "https://\uFF47\uFF4F\uFF4F\uFF47\uFF4C\uFF45.com",
       "\uFF47\uFF4F\uFF4F\uFF47\uFF4C\uFF45.com",
       65,
       "MALICIOUS",
       {lookalike("\uFF47\uFF4F\uFF4F\uFF47\uFF4C\uFF45.com", "google.com")}},
      // Brand names borrowed by an unrelated registrable domain.
      {"https://www.paypal.com/signin", "https://www.paypal.com/signin", "www.paypal.com", 0, "CLEAN", {kClean}},
      {"https://accounts.google.co.uk/",
       "https://accounts.google.co.uk/",
       "accounts.google.co.uk",
       0,
       "CLEAN",
       {kClean}},
      {"https://google-analytics.com/", "https://google-analytics.com/", "google-analytics.com", 0, "CLEAN", {kClean}},
      {"https://paypal.com.secure-check.example/",
       "https://paypal.com.secure-check.example/",
       "paypal.com.secure-check.example",
       50,
       "SUSPICIOUS",
       {brand("paypal", "secure-check.example")}},
      {"https://netflix-billing.co.uk/",
       "https://netflix-billing.co.uk/",
       "netflix-billing.co.uk",
       50,
       "SUSPICIOUS",
       {brand("netflix", "netflix-billing.co.uk")}},
      {"https://blog.example/chase/login.php",
       "https://blog.example/chase/login.php",
       "blog.example",
       50,
       "SUSPICIOUS",
       {brand("chase", "blog.example")}},
      {"https://reddit.com/r/apple", "https://reddit.com/r/apple", "reddit.com", 0, "CLEAN", {kClean}},
      // IP-literal hosts, plain and obfuscated.
      {"http://192.0.2.7/a", "http://192.0.2.7/a", "192.0.2.7", 60, "MALICIOUS", {kHttp, rawIp("192.0.2.7")}},
      {"https://3221225991/", "https://3221225991/", "3221225991", 60, "MALICIOUS", {hiddenIp("3221225991")}},
      {"https://0xC0.0x00.0x02.0x07/",
       "https://0xC0.0x00.0x02.0x07/",
       "0xC0.0x00.0x02.0x07",
       60,
       "MALICIOUS",
       {hiddenIp("0xC0.0x00.0x02.0x07")}},
      {"https://0300.0.02.07/", "https://0300.0.02.07/", "0300.0.02.07", 60, "MALICIOUS", {hiddenIp("0300.0.02.07")}},
      {"https://1.2.3.4.5/", "https://1.2.3.4.5/", "1.2.3.4.5", 0, "CLEAN", {kClean}},
      // Links that run or carry content instead of opening a page.
      {"javascript:alert(1)", "javascript:alert(1)", "javascript:alert(1)", 60, "MALICIOUS", {kJs}},
      {"JaVa\tScript:alert(1)", "JaVa\tScript:alert(1)", "JaVa\tScript:alert(1)", 60, "MALICIOUS", {kJs}},
      {"vbscript:msgbox(1)", "vbscript:msgbox(1)", "vbscript:msgbox(1)", 60, "MALICIOUS", {kVbs}},
      {"data:text/html;base64,PGgxPg==",
       "data:text/html;base64,PGgxPg==",
       "data:text/html;base64,PGgxPg==",
       60,
       "MALICIOUS",
       {kData}},
      {"file://server/share/a.exe", "file://server/share/a.exe", "server", 35, "SUSPICIOUS", {kFile}},
      // Texts the parser rejects keep the whole trimmed text as host.
      {"http://bad host.com/x", "http://bad host.com/x", "http://bad host.com/x", 25, "SUSPICIOUS", {kHttp}},
      {"https://example.com/%zz", "https://example.com/%zz", "example.com", 0, "CLEAN", {kClean}},
      {"https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]:8443", 35, "SUSPICIOUS", {rawIp("[::1]")}},
      // An authority of only a port still names it; one of only user information does not.
      {"http://:8080/a", "http://:8080/a", ":8080", 25, "SUSPICIOUS", {kHttp}},
      {"https://user@", "https://user@", "https://user@", 60, "MALICIOUS", {kAt}},
      {"http://user@XN--pple-43d.top/Login-Verify",
       "http://user@XN--pple-43d.top/Login-Verify",
       "XN--pple-43d.top",
       100,
       "MALICIOUS",
       {lookalike("\u0430pple.top", "apple.top"), kHttp, kAt, tld(".top"), lure("login-verify")}},
  };
  // SCOPED_TRACE tags any failure with the input, so one run reports every failing case rather
  // than stopping at the first. The findings vectors are compared in order. The last case shows
  // that order: look-alike, HTTP, "@", TLD, lure. Its weights add up to 65+25+60+35+50 = 235,
  // which is capped at 100.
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

// Names phishing hosts imitate without writing them out, and ordinary names that must stay clean.
TEST(UrlPrecheck, RecognisesImitatedNames) {
  // Builds the near-spelling finding from three parts: the host word as written, the name it
  // imitates, and the registrable domain. Hyphens are kept in the word, as in "my-ether-wallet".
  const auto nearSpelt = [](const std::string& word, const std::string& b, const std::string& domain) {
    return "Host name word '" + word + "' is a near spelling of the well-known name '" + b + "' (" + domain + ").";
  };
  // Only score and findings are checked here. The verdict follows from the score in the same way
  // as in RatesLinks.
  const struct {
    std::string input;
    std::int64_t score;
    std::vector<std::string> findings;
  } kCases[] = {
      {"https://myetherwalet.com/", 50, {nearSpelt("myetherwalet", "myetherwallet", "myetherwalet.com")}},
      {"https://login.metarnask.io/", 50, {nearSpelt("metarnask", "metamask", "metarnask.io")}},
      {"https://my-ether-wallet.com/", 50, {nearSpelt("my-ether-wallet", "myetherwallet", "my-ether-wallet.com")}},
      {"https://app.xn--uniswp-0ta.com/",
       65,
       {"Host name 'xn--uniswp-0ta' draws the well-known name 'uniswap' with look-alike letters."}},
      {"https://binancecustomersupport.example/", 50, {brand("binance", "binancecustomersupport.example")}},
      {"https://ledger-giveaway.example/", 50, {brand("ledger", "ledger-giveaway.example")}},
      {"https://claim-airdrop.example/",
       35,
       {"Lure words ('airdrop', 'claim') in the domain name (claim-airdrop.example)."}},
      {"https://coinbase-com.example/",
       35,
       {"Domain-like name ('coinbase-com') in front of an unrelated domain (coinbase-com.example)."}},
      {"https://medium.com.7a4c.site/",
       35,
       {"Domain-like name ('medium.com') in front of an unrelated domain (7a4c.site)."}},
      {"https://shop.example.pw/", 35, {tld(".pw")}},
      // Clean: an ordinary word a letter away from a short name, a project page, lure words in a
      // path, an abused top-level domain's name in a path, a genuine name in Unicode, own domains.
      {"https://cloud.example.com/", 0, {kClean}},
      {"https://unicode-org.github.io/", 0, {kClean}},
      {"https://news.example.com/apple-event/free", 0, {kClean}},
      {"https://example.com/live.stream/x", 0, {kClean}},
      {"https://xn--mnchen-3ya.de/", 0, {kClean}},
      {"https://opensea.io/", 0, {kClean}},
      {"https://www.coinbase.com/signin", 0, {kClean}},
  };
  // Same loop as in RatesLinks, but the expected lists here are mostly single findings, so each
  // case isolates one rule. The clean cases guard against false positives.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    const ClipboardUrlVerdict v = evaluateURLPrecheck(c.input);
    EXPECT_EQ(v.RiskScore, c.score);
    EXPECT_EQ(v.Findings, c.findings);
  }
}

TEST(UrlPrecheck, EncodesFieldsInOrder) {
  const std::string got = core::encodeReply(toJson(evaluateURLPrecheck("http://example.top")));
  EXPECT_EQ(got,
            "{\"raw_url\":\"http://example.top\",\"normalized_host\":\"example.top\",\"risk_score\":60,"
            "\"verdict\":\"MALICIOUS\",\"findings\":[\"" +
                kHttp + "\",\"" + tld(".top") + "\"]}\n");
}

}  // namespace
}  // namespace host::threats
