// International domain names and registrable domains: the same answers from libidn2 and
// libpsl on Linux as from the system's IDNA calls and the compiled-in list on Windows.
#include <gtest/gtest.h>

#include "platform/idna.h"
#include "platform/public_suffix.h"

namespace host::platform {
namespace {

TEST(Idna, MapsHostsAsABrowserDoes) {
  const struct {
    std::string in;
    std::optional<std::string> ascii;
  } kCases[] = {
      {"example.com", "example.com"},
      {"b\u00FCcher.de", "xn--bcher-kva.de"},
      {"B\u00DCCHER.DE", "xn--bcher-kva.de"},                              // case folded
      {"\uFF47\uFF4F\uFF4F\uFF47\uFF4C\uFF45.com", "google.com"},          // full-width letters
      {"paypal\uFF0Ecom", "paypal.com"},                                   // full-width full stop
      {"\u4F8B\u3048\u3002\u30C6\u30B9\u30C8", "xn--r8jz45g.xn--zckzah"},  // ideographic full stop
      {"\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444", "xn--e1afmkfd.xn--p1ai"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(hostToAscii(c.in), c.ascii);
  }
  EXPECT_EQ(hostToUnicode("xn--80ak6aa92e.com"), "\u0430\u0440\u0440\u04CF\u0435.com");
  EXPECT_EQ(hostToUnicode("xn--bcher-kva.de"), "b\u00FCcher.de");
  EXPECT_EQ(hostToUnicode("plain.example"), "plain.example");
}

TEST(PublicSuffix, RegistrableDomains) {
  const struct {
    std::string host;
    std::optional<std::string> want;
  } kCases[] = {
      {"example.com", "example.com"},
      {"www.example.co.uk", "example.co.uk"},
      {"co.uk", std::nullopt},
      {"com", std::nullopt},
      {"a.b.blogspot.com", "b.blogspot.com"},                           // a private-section suffix
      {"www.city.kawasaki.jp", "city.kawasaki.jp"},                     // an exception to a wildcard
      {"x.y.kawasaki.jp", "x.y.kawasaki.jp"},                           // under the wildcard *.kawasaki.jp
      {"shop.xn--85x722f.xn--55qx5d.cn", "xn--85x722f.xn--55qx5d.cn"},  // an IDN suffix (.公司.cn)
      {"unknown-tld.zzzz", "unknown-tld.zzzz"},                         // the implicit rule "*"
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(registrableDomain(c.host), c.want);
  }
}

}  // namespace
}  // namespace host::platform
