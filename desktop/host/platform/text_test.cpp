/*
 * Table-driven tests of the text helpers. Each row gives one input and what the helpers must
 * return for it, and a loop checks the rows under SCOPED_TRACE so that a failure names its input.
 * The stream decoder is checked against strict decoding at every split point of a few texts.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace host::platform {
namespace {

// Short names keep each row of the Base64 table on one line.
constexpr auto kStrict = Base64Mode::kStrict;
constexpr auto kLines = Base64Mode::kSkipLineBreaks;
constexpr auto kPrefix = Base64Mode::kLongestPrefix;

// Each row: one input under one mode; nullopt where the whole text is refused. The well-formed
// rows are RFC 4648 section 10's vectors and the output of `printf hello | base64`.
TEST(Base64, DecodesEachModeAsItsCallersExpect) {
  // want holds nullopt where the mode refuses the text, which only kStrict and kSkipLineBreaks do;
  // kPrefix rows always expect a string, sometimes empty.
  const struct {
    std::string_view in;
    Base64Mode mode;
    std::optional<std::string> want;
  } kCases[] = {
      {"", kStrict, ""},
      {"Zg==", kStrict, "f"},
      {"Zm8=", kStrict, "fo"},
      {"Zm9v", kStrict, "foo"},
      {"Zm9vYg==", kStrict, "foob"},
      {"Zm9vYmE=", kStrict, "fooba"},
      {"Zm9vYmFy", kStrict, "foobar"},
      {"+/+/", kStrict, "\xFB\xFF\xBF"},
      {"Zg", kStrict, std::nullopt},
      {"Zg=", kStrict, std::nullopt},
      {"Zg===", kStrict, std::nullopt},
      {"Z===", kStrict, std::nullopt},
      {"====", kStrict, std::nullopt},
      {"Zm9v\nYmFy", kStrict, std::nullopt},
      {"Zm9v YmFy", kStrict, std::nullopt},
      {"Zm-_", kStrict, std::nullopt},
      {"Zg==Zg==", kStrict, std::nullopt},
      {"Z=g=", kStrict, std::nullopt},
      {"Zm9vYmFy=", kStrict, std::nullopt},
      {"\xC3\xA9\xC3\xA9", kStrict, std::nullopt},

      {"Zm9v\r\nYmFy\n", kLines, "foobar"},
      {"Zm\n8=", kLines, "fo"},
      {"Zg=\n=", kLines, "f"},
      {"Zm9v YmFy", kLines, std::nullopt},
      {"Zm9vYg", kLines, std::nullopt},
      {"Zg==Zg==", kLines, std::nullopt},

      {"", kPrefix, ""},
      {"aGVsbG8=", kPrefix, "hello"},
      {"aGVs\r\nbG8=\n", kPrefix, "hello"},
      {"QUI=", kPrefix, "AB"},
      {"QQ==", kPrefix, "A"},
      {"QQ=\n=", kPrefix, "A"},
      {"aGVsbG8", kPrefix, "hel"},         // unfinished last group
      {"aGVs!G8=", kPrefix, "hel"},        // bad symbol in the second group
      {"aGVsbG8=aGVs", kPrefix, "hello"},  // data after the padding
      {"QQ==QQ==", kPrefix, "A"},
      {"QQ=", kPrefix, ""},
      {"Q===", kPrefix, ""},
      {"-_8=", kPrefix, ""},  // the URL alphabet is not the standard one
      {"AAAA", kPrefix, std::string(3, '\0')},
  };
  for (const auto& c : kCases) {
    // The mode prints as its number: 0 strict, 1 skip line breaks, 2 longest prefix.
    SCOPED_TRACE(testing::Message() << '"' << c.in << "\" mode " << static_cast<int>(c.mode));
    EXPECT_EQ(decodeBase64(c.in, c.mode), c.want);
  }
}

TEST(Base64, StreamDecoderAgreesWithStrictModeWhereverThePiecesAreCut) {
  // The texts cover a full group, one and two padding symbols, an unfinished group, a bad symbol,
  // and three groups, which are long enough to reach the bulk loop of feed when fed in one piece.
  for (std::string_view text : {"Zm9vYmFy", "Zm9vYmE=", "Zm9vYg==", "Zm9vYg=", "Zm9v!mFy", "Zm9vYmFyZg=="}) {
    const auto whole = decodeBase64(text, kStrict);
    // Cuts run from 0 to the full length, so both an empty first piece and an empty second piece
    // are fed.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << text << " cut at " << cut);
      Base64StreamDecoder d;
      d.feed(text.substr(0, cut));
      d.feed(text.substr(cut));
      // ASSERT_EQ ends the whole test at the first disagreement on success, so output is compared
      // only when both sides succeed.
      ASSERT_EQ(d.finish(), whole.has_value());
      if (whole) EXPECT_EQ(d.output(), *whole);
    }
  }
}

// The three rules for "the last element" differ on roots, volume names and trailing
// separators; each caller relies on its own.
TEST(PathText, LastElementRules) {
  // Columns: the input, then the expected results of lastPathElementOrRoot, fileNameOrDot and
  // textAfterLastSeparatorOrDot.
  const struct {
    std::string_view in, orRoot, fileName, afterSeparator;
  } kCases[] = {
      {"", ".", ".", "."},
      {"a.pdf", "a.pdf", "a.pdf", "a.pdf"},
      {"C:\\Users\\me\\Downloads\\a.pdf.exe", "a.pdf.exe", "a.pdf.exe", "a.pdf.exe"},
      {"/home/me/a b/c.pdf", "c.pdf", "c.pdf", "c.pdf"},
      {"dir/sub\\mixed.doc", "mixed.doc", "mixed.doc", "mixed.doc"},
      {"folder/", "folder", "folder", "."},
      {"folder\\\\", "folder", "folder", "."},
      {"C:a.pdf", "a.pdf", "a.pdf", "a.pdf"},
      {"C:", "\\", ".", "."},
      {"C:\\", "\\", ".", "."},
      {"\\\\server\\share\\x.exe", "x.exe", "x.exe", "x.exe"},
      {"\\\\server\\share", "\\", "share", "share"},
      {"//server/share/", "\\", "share", "."},
      {"/", "\\", ".", "."},
      {"\\/\\/", "\\", ".", "."},
      {"../..", "..", "..", ".."},
      {"report .pdf ", "report .pdf ", "report .pdf ", "report .pdf "},
      {"1:x", "1:x", "1:x", "1:x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lastPathElementOrRoot(c.in), c.orRoot);
    EXPECT_EQ(fileNameOrDot(c.in), c.fileName);
    EXPECT_EQ(textAfterLastSeparatorOrDot(c.in), c.afterSeparator);
  }
}

// Columns: the input, then the results of trimUnicodeSpace, trimAsciiSpace and asciiLower. The
// multi-byte white space is cut only by the Unicode trim, and only at the ends, since the one
// inside " a...B " stays.
TEST(PathText, TrimAndLower) {
  const struct {
    std::string_view in, unicodeTrimmed, asciiTrimmed, lowered;
  } kCases[] = {
      {"  /a b/  ", "/a b/", "/a b/", "  /a b/  "},
      {"\t\r\n/X\v\f", "/X", "/X", "\t\r\n/x\v\f"},
      {"", "", "", ""},
      {"   ", "", "", "   "},
      {"\xC2\xA0/x\xE3\x80\x80", "/x", "\xC2\xA0/x\xE3\x80\x80", "\xC2\xA0/x\xE3\x80\x80"},
      {"\xE2\x80\x83", "", "\xE2\x80\x83", "\xE2\x80\x83"},
      {" a\xC2\xA0"
       "B ",
       "a\xC2\xA0"
       "B",
       "a\xC2\xA0"
       "B",
       " a\xC2\xA0"
       "b "},
      {"\xC3\x89T\xC3\xA9", "\xC3\x89T\xC3\xA9", "\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimUnicodeSpace(c.in), c.unicodeTrimmed);
    EXPECT_EQ(trimAsciiSpace(c.in), c.asciiTrimmed);
    EXPECT_EQ(asciiLower(c.in), c.lowered);
  }
  // Digits, space, '[' and the multi-byte sequence stay; only 'a' to 'z' change.
  EXPECT_EQ(asciiUpper("tcp6 \xC3\xA9z["), "TCP6 \xC3\xA9Z[");
}

}  // namespace
}  // namespace host::platform
