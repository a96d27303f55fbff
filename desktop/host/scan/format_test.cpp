/*
 * Table-driven gtest checks of the scanner's format labels, its entropy figure and the
 * score-to-verdict bands. Each label row pairs a name and leading bytes with the label
 * detectFormat must return. Prefixes one byte short must fall back to the generic label. The
 * entropy rows give exact and rounded values, and the verdict rows sit on either side of each band
 * edge.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace host::scan {
namespace {

using namespace std::string_literals;

// The hand-built ZIP rows put 22 zero bytes after PK 03 04, so the little-endian name length lands
// at byte 26 and the member name at byte 30. That lets the ODF and JAR rows be recognised from
// content alone under the name "noname".
TEST(Format, LabelsByMagicBytes) {
  // Rows whose bytes include zeros use the s suffix, because a plain literal converted to
  // std::string would stop at the first zero byte.
  const struct {
    std::string name;
    std::string data;
    std::string_view want;
  } kCases[] = {
      {"a.bin", "MZ", kFormatPe},
      {"a.pdf", "MZ\x90\x00"s, kFormatPe},
      {"a", "M", kFormatGeneric},
      {"a",
       "\x7F"
       "ELF",
       kFormatElf},
      {"a",
       "\x7F"
       "EL",
       kFormatGeneric},
      {"a", "\xFE\xED\xFA\xCF", kFormatMachO},
      {"a", "\xCF\xFA\xED\xFE", kFormatMachO},
      {"a", "\xCA\xFE\xBA\xBE\x00"s, kFormatMachO},
      {"a", "\xFE\xED\xFA\xCE", kFormatGeneric},  // 32-bit Mach-O is not one of the three
      // Java class files share the magic; their major version (45 = Java 1.1, 61 = Java 17)
      // stands where a universal binary counts its architectures.
      {"A.class", "\xCA\xFE\xBA\xBE\x00\x00\x00\x3D"s, kFormatJavaClass},
      {"A.class", "\xCA\xFE\xBA\xBE\x00\x03\x00\x2D"s, kFormatJavaClass},
      {"lipo", "\xCA\xFE\xBA\xBE\x00\x00\x00\x02"s, kFormatMachO},
      {"a.gz", "\x1F\x8B\x08\x00"s, kFormatGzip},
      {"a", "\x1F\x8B\x07"s, kFormatGeneric},
      {"a.deb", "!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n", kFormatDeb},
      {"libc.a", "!<arch>\n/               ", kFormatGeneric},
      {"a.gif", "GIF89a\x01\x00", kFormatGif},
      {"a.gif", "GIF87a", kFormatGif},
      {"a", "GIF88a", kFormatGeneric},
      {"a.ttf", "\x00\x01\x00\x00\x00\x10\x01\x00\x00\x04\x00\x00"s, kFormatFont},
      {"a.otf", "OTTO\x00\x0B\x00\x80\x00\x03\x00\x30"s, kFormatFont},
      {"a", "\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s, kFormatGeneric},  // no tables
      {"a.woff2", "wOF2", kFormatFont},
      {"a.woff", "wOFF", kFormatFont},
      {"a.ttc", "ttcf", kFormatFont},
      {"n.one", "\xE4\x52\x5C\x7B\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD3"s, kFormatOneNote},
      {"a.lnk", "\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"s, kFormatLnk},
      {"a", "%PDF-1.7", kFormatPdf},
      {"a", "%PDF", kFormatGeneric},
      {"a", "%PDF+", kFormatGeneric},
      {"a", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", kFormatOle2},
      {"a", "\xD0\xCF\x11\xE0\xA1\xB1\x1A", kFormatGeneric},
      {"Report.DOCX", "PK\x03\x04", kFormatOoxml},
      {"x.docm", "PK\x03\x04rest", kFormatOoxml},
      {"x.XLSM", "PK\x03\x04", kFormatOoxml},
      {"x.xlsx", "PK\x03\x04", kFormatOoxml},
      {"x.pptx", "PK\x03\x04", kFormatOoxml},
      {"x.ppt", "PK\x03\x04", kFormatZip},
      {"report.zip", "PK\x03\x04", kFormatZip},
      {"report", "PK\x03\x04", kFormatZip},
      {"x.pptm", "PK\x03\x04", kFormatOoxml},
      {"a.ODT", "PK\x03\x04", kFormatOdf},
      {"noname",
       "PK\x03\x04"s + std::string(22, '\0') + "\x08\x00\x00\x00mimetypeapplication/vnd.oasis.opendocument.text"s,
       kFormatOdf},
      {"lib.jar", "PK\x03\x04", kFormatJar},
      {"noname", "PK\x03\x04"s + std::string(22, '\0') + "\x09\x00\x00\x00META-INF/"s, kFormatJar},
      {"docx", "PK\x03\x04", kFormatZip},
      {"a", "\x89PNG\r\n\x1A\n", kFormatPng},
      {"a", "\x89PNG\r\n\x1A", kFormatGeneric},
      {"a", "\xFF\xD8\xFF\xE0", kFormatJpeg},
      {"a", "\xFF\xD8", kFormatGeneric},
      {"a", "", kFormatGeneric},
      {"a", "hello", kFormatGeneric},
  };
  // SCOPED_TRACE tags any failure with the row's name and bytes, since every row runs inside this
  // one test.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name + " " + testing::PrintToString(c.data));
    // detectFormat returns the label of the detected kind, so each row compares against one of the
    // kFormat label constants.
    EXPECT_EQ(detectFormat(c.name, c.data), c.want);
  }
}

TEST(Format, OnlyExecutableAndBinaryLabelsNameThemselves) {
  // The engine's own tests read these words in the labels.
  for (std::string_view label : {kFormatPe, kFormatElf, kFormatMachO, kFormatJavaClass, kFormatPdf, kFormatOle2,
                                 kFormatOoxml, kFormatOdf, kFormatJar, kFormatZip, kFormatGzip, kFormatDeb, kFormatPng,
                                 kFormatJpeg, kFormatGif, kFormatFont, kFormatOneNote, kFormatLnk, kFormatGeneric}) {
    SCOPED_TRACE(label);
    // Only the PE label may contain "Executable", and only the ELF and Mach-O labels may contain
    // "Binary". A missing word fails the check, and so does an extra one in another label.
    EXPECT_EQ(label.find("Executable") != std::string_view::npos, label == kFormatPe);
    EXPECT_EQ(label.find("Binary") != std::string_view::npos, label == kFormatElf || label == kFormatMachO);
  }
}

// Returns each of the 256 byte values `repeat` times, so all values are equally common and the
// entropy is exactly 8. A repeat of 0 gives an empty string.
std::string allByteValues(std::size_t repeat) {
  std::string s;
  for (std::size_t r = 0; r < repeat; ++r) {
    for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>(v));
  }
  return s;
}

// allByteValues(37) + allByteValues(0) is 9,472 bytes, a multiple of 8, so it goes entirely
// through the 8-byte loads. "abb" reaches only the tail loop.
TEST(Entropy, KnownValues) {
  const struct {
    std::string data;
    double want;
  } kCases[] = {
      {"", 0},
      {std::string(1000, 'a'), 0},
      {"abababab", 1},
      {"abcd", 2},
      {allByteValues(1), 8},
      {allByteValues(37) + allByteValues(0), 8},
      // 3 values with counts 2,1,1: 1.5 bits exactly.
      {"aabc", 1.5},
      // 1 'a', 2 'b': 0.918295... -> 0.92
      {"abb", 0.92},
      // 1 'a', 9 'b': 0.468995... -> 0.47
      {"abbbbbbbbb", 0.47},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.data.size());
    // Exact double comparison works because the result is a whole number of hundredths divided by
    // 100, the same value the decimal literal yields.
    EXPECT_DOUBLE_EQ(computeEntropy(c.data), c.want);
  }
}

// The 258-byte case leaves a two-byte tail after 32 word loads, so it also checks that tail bytes
// reach the totals.
TEST(Entropy, RoundsToTwoDecimalsHalvesAwayFromZero) {
  // 1 'a' and 7 'b': H = 0.543564... -> 0.54; the value is always a whole number of hundredths.
  const double h = computeEntropy("abbbbbbb");
  EXPECT_DOUBLE_EQ(h, 0.54);
  // 255 values once and one value 3 times (n = 258): H = 7.99279... -> 7.99 (worked out in
  // Python as -sum(p * log2(p))).
  std::string s = allByteValues(1) + "\x01\x01";
  EXPECT_DOUBLE_EQ(computeEntropy(s), 7.99);
}

// Band edges are at 25 and 60. Scores of 24 and below, negatives included, are CLEAN, 25 to 59 are
// SUSPICIOUS, and 60 and up are MALICIOUS.
TEST(Verdict, Bands) {
  const struct {
    std::int64_t score;
    std::string_view want;
  } kCases[] = {{-10, "CLEAN"},     {0, "CLEAN"},      {24, "CLEAN"},     {25, "SUSPICIOUS"},
                {59, "SUSPICIOUS"}, {60, "MALICIOUS"}, {100, "MALICIOUS"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(core::verdictForScore(c.score), c.want);
  }
}

}  // namespace
}  // namespace host::scan
