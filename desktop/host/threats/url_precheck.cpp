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
// Top-level domains whose registrations are mostly abuse (free or near-free names bought in bulk);
// looked for in the host only, as several are also words seen in paths ("/live.stream/").
constexpr std::array<std::string_view, 27> kAbusedTlds = {
    ".ml",   ".ga",     ".cf",    ".gq",       ".buzz",  ".cam",     ".cyou",    ".sbs",    ".monster",
    ".pw",   ".win",    ".bid",   ".trade",    ".date",  ".review",  ".science", ".webcam", ".accountant",
    ".loan", ".racing", ".party", ".download", ".faith", ".cricket", ".stream",  ".men",    ".gdn"};
constexpr std::array<std::string_view, 6> kLureKeywords = {"login-verify",   "microsoft-auth", "office365-reset",
                                                           "payroll-update", "signin-verify",  "wallet-claim"};

// Names phishing pages most often borrow, each the first label of its owner's own domains
// (paypal.com, paypal.de, ...), so a registrable domain led by the name is taken as the owner's.
// Wallets and exchanges lead the phishing lists: a stolen key cannot be reset.
constexpr std::array<std::string_view, 75> kBrands = {
    "paypal",          "apple",      "appleid",       "icloud",        "microsoft",      "office365", "outlook",
    "hotmail",         "onedrive",   "sharepoint",    "google",        "gmail",          "amazon",    "netflix",
    "facebook",        "instagram",  "whatsapp",      "linkedin",      "twitter",        "dropbox",   "docusign",
    "adobe",           "chase",      "wellsfargo",    "bankofamerica", "citibank",       "hsbc",      "barclays",
    "santander",       "coinbase",   "binance",       "metamask",      "steamcommunity", "roblox",    "dhl",
    "fedex",           "usps",       "ebay",          "yahoo",         "spotify",        "discord",   "telegram",
    "americanexpress", "mastercard", "myetherwallet", "mycrypto",      "blockchain",     "ledger",    "trezor",
    "kraken",          "uniswap",    "opensea",       "etherscan",     "localbitcoins",  "bittrex",   "bitfinex",
    "kucoin",          "poloniex",   "trustwallet",   "pancakeswap",   "electrum",       "paxful",    "hitbtc",
    "ethereum",        "bitcoin",    "tesla",         "polkastarter",  "bitstamp",       "bitpay",    "coinmarketcap",
    "coingecko",       "etherdelta", "walletconnect", "sushiswap",     "elonmusk"};

// Words that turn a brand name beside them into a credential lure.
constexpr std::array<std::string_view, 22> kCredentialWords = {
    "login",    "signin",   "logon",   "verify",    "verification", "secure",      "security", "account",
    "accounts", "update",   "support", "wallet",    "auth",         "billing",     "recovery", "unlock",
    "confirm",  "password", "webscr",  "suspended", "alert",        "authenticate"};

// Giveaway and wallet-draining lures: telling in a host name, too common in paths ("/apple-event")
// to count there.
constexpr std::array<std::string_view, 36> kHostLureWords = {
    "airdrop", "giveaway",  "giveaways", "give",       "prize",    "claim",  "claims", "bonus",    "gift",
    "promo",   "promotion", "reward",    "rewards",    "free",     "drop",   "event",  "official", "sync",
    "connect", "restore",   "validate",  "validation", "wallets",  "dapp",   "dapps",  "logins",   "tokensale",
    "help",    "helpdesk",  "exchange",  "sign",       "transfer", "access", "online", "get",      "giving"};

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

bool anyHostLure(const std::vector<std::string_view>& words) {
  return anyCredentialWord(words) || std::any_of(kHostLureWords.begin(), kHostLureWords.end(),
                                                 [&](std::string_view w) { return contains(words, w); });
}

// Lure words of four letters or more written inside one word of the host ("loginbinance").
std::vector<std::string_view> luresInside(std::string_view word) {
  std::vector<std::string_view> found;
  auto scan = [&](std::string_view lure) {
    if (lure.size() >= 4 && word.find(lure) != std::string_view::npos) found.push_back(lure);
  };
  for (std::string_view w : kCredentialWords) scan(w);
  for (std::string_view w : kHostLureWords) scan(w);
  // "claims" holds "claim": a word inside a longer found one is the same lure.
  std::erase_if(found, [&](std::string_view a) {
    return std::any_of(found.begin(), found.end(),
                       [&](std::string_view b) { return b.size() > a.size() && b.find(a) != std::string_view::npos; });
  });
  return found;
}

// Optimal-string-alignment distance (insertions, deletions, substitutions and swaps of
// neighbours, the slips typo-squatters imitate), or limit + 1 once it is over the limit.
std::size_t spellingDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> before(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    std::size_t rowMin = cur[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cur[j] = std::min(cur[j], before[j - 2] + 1);
      rowMin = std::min(rowMin, cur[j]);
    }
    if (rowMin > limit) return limit + 1;
    before.swap(prev);
    prev.swap(cur);
  }
  return prev[b.size()];
}

// How far a host word may be from a brand name and still read as that name: short names are
// close to ordinary words ("icloud" and "cloud"), so they allow only a slip that keeps the length.
std::size_t slipsAllowed(std::string_view brand, std::string_view word) {
  if (brand.size() >= 12 && word.front() == brand.front()) return 3;
  if (brand.size() >= 12) return 2;
  if (brand.size() >= 9) return 1;
  if (brand.size() >= 7 && word.size() == brand.size() && word.front() == brand.front() && word.back() == brand.back())
    return 1;
  return 0;
}

// Letter groups that read as another letter in an address bar's font ("rn" as "m", "vv" as "w").
std::string visualSkeleton(std::string_view word) {
  static constexpr std::pair<std::string_view, char> kReads[] = {{"rn", 'm'}, {"vv", 'w'}, {"nn", 'm'}, {"cl", 'd'},
                                                                 {"0", 'o'},  {"1", 'l'},  {"i", 'l'}};
  std::string out(word);
  for (const auto& [group, letter] : kReads) {
    std::string next;
    for (std::size_t i = 0; i < out.size();) {
      if (std::string_view(out).substr(i).starts_with(group)) {
        next.push_back(letter);
        i += group.size();
      } else {
        next.push_back(out[i++]);
      }
    }
    out = std::move(next);
  }
  return out;
}

std::optional<std::string_view> nearSpelling(std::string_view word) {
  if (word.size() < 5) return std::nullopt;
  for (std::string_view brand : kBrands) {
    if (word == brand) return std::nullopt;
  }
  const std::string skeleton = visualSkeleton(word);
  for (std::string_view brand : kBrands) {
    const std::size_t allowed = slipsAllowed(brand, word);
    if (allowed > 0 && spellingDistance(word, brand, allowed) <= allowed) return brand;
    if (skeleton == word || skeleton.empty()) continue;
    const std::string brandSkeleton = visualSkeleton(brand);
    const std::size_t allowedRead = slipsAllowed(brandSkeleton, skeleton);
    if (allowedRead > 0 && spellingDistance(skeleton, brandSkeleton, allowedRead) <= allowedRead) return brand;
  }
  return std::nullopt;
}

bool isSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// A Punycode label keeps its ASCII letters in order before its last '-': "xn--uniswp-0ta" is
// "uniswp" with one letter outside ASCII. When those letters are a brand name missing one to three
// letters, the missing ones were drawn with look-alikes.
std::optional<std::string_view> punycodeImitation(std::string_view label) {
  if (!label.starts_with("xn--")) return std::nullopt;
  label.remove_prefix(4);
  const std::size_t dash = label.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view basic = label.substr(0, dash);
  if (basic.size() < 4) return std::nullopt;
  for (std::string_view brand : kBrands) {
    if (brand.size() > basic.size() && brand.size() - basic.size() <= 3 && isSubsequence(basic, brand)) return brand;
  }
  return std::nullopt;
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
    const bool inOwner = contains(ownerWords, brand) && anyHostLure(ownerWords);
    const bool inPath = contains(pathWords, brand) && anyCredentialWord(pathWords);
    if (inSub || inOwner || inPath) return std::string(brand);
  }
  // Run together with a lure in one word: "loginbinance", "binancecustomersupport".
  for (const auto& words : {ownerWords, subWords}) {
    for (std::string_view word : words) {
      for (std::string_view brand : kBrands) {
        const std::size_t at = word.find(brand);
        if (brand.size() < 6 || word == brand || at == std::string_view::npos) continue;
        std::string rest(word);
        rest.replace(at, brand.size(), " ");
        if (!luresInside(rest).empty()) return std::string(brand);
      }
    }
  }
  return std::nullopt;
}

// What a host's words imitate when they spell no brand exactly.
struct Imitation {
  std::string word;
  std::string brand;
  bool lookalikeLetters = false;  // drawn with letters outside ASCII, not misspelt
};

std::optional<Imitation> imitatedBrand(const std::string& asciiHost) {
  const auto registrable = platform::registrableDomain(asciiHost);
  if (!registrable) return std::nullopt;
  const std::string_view reg = *registrable;
  const std::string_view owner = reg.substr(0, reg.find('.'));
  for (std::string_view brand : kBrands) {
    if (owner == brand) return std::nullopt;
  }
  const std::string_view labels = std::string_view(asciiHost).substr(0, asciiHost.size() - reg.size() + owner.size());
  for (std::size_t start = 0; start < labels.size();) {
    std::size_t dot = labels.find('.', start);
    if (dot == std::string_view::npos) dot = labels.size();
    const std::string_view label = labels.substr(start, dot - start);
    if (auto brand = punycodeImitation(label)) return Imitation{std::string(label), std::string(*brand), true};
    start = dot + 1;
  }
  std::vector<std::string_view> words;
  for (std::string_view w : tokens(labels)) {
    if (w != "xn") words.push_back(w);
  }
  const auto ownerWords = tokens(owner);
  std::string joined;
  for (std::string_view w : ownerWords) joined += w;
  if (ownerWords.size() > 1) {
    // "my-ether-wallet" spells the brand with its words apart.
    for (std::string_view brand : kBrands) {
      if (joined == brand) return Imitation{std::string(owner), std::string(brand), false};
    }
    words.push_back(joined);
  }
  for (std::string_view w : words) {
    if (auto brand = nearSpelling(w)) return Imitation{std::string(w), std::string(*brand), false};
  }
  return std::nullopt;
}

// Two lures in the registrable name itself ("claim-airdrop", "securelogin-verify"); sub-domains
// of genuine sites are often named "security" or "update", so they do not count.
std::vector<std::string_view> luresInOwner(const std::string& asciiHost) {
  const auto registrable = platform::registrableDomain(asciiHost);
  if (!registrable) return {};
  return luresInside(std::string_view(*registrable).substr(0, registrable->find('.')));
}

// A whole domain name written into the sub-domains ("paypal.com.account.example", "login-com."):
// it shows the expected name at the start of the address bar.
std::optional<std::string> domainInSubdomains(const std::string& asciiHost) {
  const auto registrable = platform::registrableDomain(asciiHost);
  if (!registrable) return std::nullopt;
  // The registrable name's own first label counts too: "paypal-com.example".
  const std::string_view sub =
      std::string_view(asciiHost).substr(0, asciiHost.size() - registrable->size() + registrable->find('.'));
  for (std::size_t start = 0; start <= sub.size();) {
    std::size_t dot = sub.find('.', start);
    if (dot == std::string_view::npos) dot = sub.size();
    const std::string_view label = sub.substr(start, dot - start);
    for (std::string_view tld : {"com", "net", "org"}) {
      if (start > 0 && label == tld) return std::string(sub.substr(0, dot));
      // "-org" also ends the names projects take on code-hosting domains ("unicode-org").
      if (tld == "com" && label.size() > tld.size() + 1 && label.ends_with(tld) &&
          label[label.size() - tld.size() - 1] == '-')
        return std::string(sub.substr(0, dot));
    }
    start = dot + 1;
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
  bool lookalike = false;
  if (hostValid && !ipv6 && !ipv4) {
    // Look-alike labels, or a name written in look-alike forms (full-width letters, other
    // full stops) of a plain ASCII one.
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
  bool tldFound = false;
  for (std::string_view tld : kLookalikeTlds) {
    const bool inHost = hostValid ? asciiHost.ends_with(tld) : lowered.ends_with(tld);
    if (inHost || lowered.find(std::string(tld) + "/") != std::string::npos) {
      c.add(35, "High-abuse or file-extension lookalike TLD (" + std::string(tld) + ").");
      tldFound = true;
      break;
    }
  }
  for (std::string_view tld : kAbusedTlds) {
    if (!tldFound && hostValid && asciiHost.ends_with(tld)) {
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
    const std::string registrable = platform::registrableDomain(asciiHost).value_or(asciiHost);
    if (auto brand = borrowedBrand(asciiHost, platform::asciiLower(link->rest))) {
      c.add(50, "Well-known brand name ('" + *brand + "') in the sub-domain or path of an unrelated domain (" +
                    registrable + ").");
    } else if (auto imitation = imitatedBrand(asciiHost); imitation && !(lookalike && imitation->lookalikeLetters)) {
      if (imitation->lookalikeLetters) {
        c.add(65, "Host name '" + imitation->word + "' draws the well-known name '" + imitation->brand +
                      "' with look-alike letters.");
      } else {
        c.add(50, "Host name word '" + imitation->word + "' is a near spelling of the well-known name '" +
                      imitation->brand + "' (" + registrable + ").");
      }
    } else if (const auto lures = luresInOwner(asciiHost); lures.size() >= 2) {
      c.add(35, "Lure words ('" + std::string(lures[0]) + "', '" + std::string(lures[1]) + "') in the domain name (" +
                    registrable + ").");
    } else if (auto inside = domainInSubdomains(asciiHost)) {
      c.add(35, "Domain-like name ('" + *inside + "') in front of an unrelated domain (" + registrable + ").");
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
