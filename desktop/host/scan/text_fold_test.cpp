#include "scan/text_fold.h"

#include <gtest/gtest.h>

namespace host::scan {
namespace {

TEST(TextFold, LowerCasesAndReplacesInvalidBytes) {
  const struct {
    std::string_view in;
    std::string_view want;
  } kCases[] = {
      {"AutoOpen", "autoopen"},
      {"", ""},
      {"\xC3\x80\xC3\x89t\xC3\xA9", "\xC3\xA0\xC3\xA9t\xC3\xA9"},  // ÀÉté -> àété
      {"\xE2\x84\xAA", "k"},                                       // KELVIN SIGN folds to ASCII
      {"M\xC4\xB0MIKATZ", "mimikatz"},                             // capital I with dot: simple form is plain i
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},                    // final sigma takes no context: σσ
      {"\xC8\xBA", "\xE2\xB1\xA5"},                                // U+023A grows to three bytes (U+2C65)
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                    // U+10400 -> U+10428 (four bytes)
      {"\xE2\x80\xAE", "\xE2\x80\xAE"},                            // no case: kept
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                            // a real U+FFFD stays one
      {"a\xFFZ", "a\xEF\xBF\xBDz"},                                // stray byte
      {"\xE2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // cut short: each byte replaced
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong '/'
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\x80"
       "ABC",
       "\xEF\xBF\xBD"
       "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(lowerUtf8(c.in), c.want);
  }
}

TEST(TextFold, SimpleLowerTableSpotChecks) {
  // Values from the Unicode character database (UnicodeData.txt, simple lower-case field).
  const struct {
    char32_t in, want;
  } kCases[] = {{U'A', U'a'},       {U'z', U'z'},     {0x00DE, 0x00FE}, {0x00DF, 0x00DF}, {0x0100, 0x0101},
                {0x0101, 0x0101},   {0x0178, 0x00FF}, {0x0391, 0x03B1}, {0x0410, 0x0430}, {0x0400, 0x0450},
                {0x1E9E, 0x00DF},   {0x2126, 0x03C9}, {0x212B, 0x00E5}, {0xFF21, 0xFF41}, {0x10400, 0x10428},
                {0x1E900, 0x1E922}, {0x13A0, 0xAB70}, {0x0130, U'i'},   {0x4E2D, 0x4E2D}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.in));
    EXPECT_EQ(simpleLower(c.in), c.want);
  }
}

TEST(TextFold, RightToLeftOverride) {
  EXPECT_TRUE(containsRightToLeftOverride("invoice\xE2\x80\xAEgpj.exe"));
  EXPECT_FALSE(containsRightToLeftOverride("invoice.pdf"));
  EXPECT_FALSE(containsRightToLeftOverride("\xE2\x80\xAD"));  // left-to-right override is not it
}

}  // namespace
}  // namespace host::scan
