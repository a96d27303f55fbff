/*
 * Table-driven checks of three text helpers of the scan code: strict Base64 decoding, the last
 * element of a path written with either separator, and trimming of ASCII and Unicode white space.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

namespace host::scan {
namespace {

TEST(Base64, DecodesStandardPaddedText) {
  // RFC 4648 section 10 test vectors.
  const struct {
    std::string_view in, want;
  } kGood[] = {{"", ""},
               {"Zg==", "f"},
               {"Zm8=", "fo"},
               {"Zm9v", "foo"},
               {"Zm9vYg==", "foob"},
               {"Zm9vYmE=", "fooba"},
               {"Zm9vYmFy", "foobar"},
               {"+/+/", "\xFB\xFF\xBF"}};
  for (const auto& c : kGood) {
    SCOPED_TRACE(c.in);
    auto out = decodeBase64(c.in);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.want);
  }
  // Rejected: missing or excess padding, padding inside or before more text, line breaks and
  // spaces, the URL-safe alphabet, and non-ASCII bytes.
  for (std::string_view bad : {"Zg", "Zg=", "Zg===", "Z===", "====", "Zm9v\nYmFy", "Zm9v YmFy", "Zm-_",
                               "Zg==Zg==", "Z=g=", "Zm9vYmFy=", "\xC3\xA9\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodeBase64(bad).has_value());
  }
}

TEST(PathText, LastPathElement) {
  // Trailing separators are dropped; a bare root, drive or UNC share yields one backslash and
  // empty input a dot; "1:x" shows that a digit before a colon is no drive letter.
  const struct {
    std::string_view in, want;
  } kCases[] = {
      {"a.pdf", "a.pdf"},
      {"C:\\Users\\me\\Downloads\\a.pdf", "a.pdf"},
      {"/home/me/b.txt", "b.txt"},
      {"dir/sub\\mixed.doc", "mixed.doc"},
      {"folder/", "folder"},
      {"folder\\\\", "folder"},
      {"C:a.pdf", "a.pdf"},
      {"C:", "\\"},
      {"C:\\", "\\"},
      {"\\\\server\\share\\x.exe", "x.exe"},
      {"\\\\server\\share", "\\"},
      {"//server/share/", "\\"},
      {"", "."},
      {"/", "\\"},
      {"\\/\\/", "\\"},
      {"report .pdf ", "report .pdf "},
      {"1:x", "1:x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lastPathElement(c.in), c.want);
  }
}

TEST(PathText, TrimSpace) {
  // Only the ends are trimmed, of ASCII white space and of no-break (U+00A0), ideographic (U+3000)
  // and em (U+2003) spaces; an inner no-break space and "é" stay.
  const struct {
    std::string_view in, want;
  } kCases[] = {{"  /a b/  ", "/a b/"},
                {"\t\r\n/x\v\f", "/x"},
                {"", ""},
                {"   ", ""},
                {"\xC2\xA0/x\xE3\x80\x80", "/x"},
                {"\xE2\x80\x83", ""},
                {"a\xC2\xA0"
                 "b",
                 "a\xC2\xA0"
                 "b"},
                {"\xC3\xA9", "\xC3\xA9"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimSpace(c.in), c.want);
  }
}

}  // namespace
}  // namespace host::scan
