/*
 * Classifies a buffer as a FormatKind by its leading magic bytes. The checks run in a fixed order
 * and the first match wins. ZIP archives are refined further by the name's ending or by their
 * first member. The label and scope-name tables turn a kind into text by the enum's numeric value,
 * and formatFromScopeName maps a scope name back to its kind. computeEntropy gives the Shannon
 * entropy of the byte values in bits per byte, rounded to hundredths.
 */
#include "scan/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scan/scan.h"
#include "scan/text_fold.h"

namespace host::scan {
namespace {

using namespace std::string_view_literals;

// Expects a name that is already lower-cased, since every ending passed in is lower-case.
bool endsWithAny(std::string_view lowerName, std::initializer_list<std::string_view> endings) {
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return lowerName.ends_with(e); });
}

// Reads a big-endian 16-bit value at `at` with no bounds check, so callers must first make sure at
// + 1 lies inside d.
unsigned be16(std::string_view d, std::size_t at) {
  return (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
}

// Little-endian counterpart of be16, with the same precondition; ZIP header fields are stored this
// way.
unsigned le16(std::string_view d, std::size_t at) {
  return static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8);
}

// A ZIP file's first local header names its first member at byte 30; OpenDocument files begin
// with an uncompressed "mimetype" member, JAR files with the META-INF folder.
std::string_view firstZipMemberName(std::string_view data) {
  if (data.size() < 30) return {};
  // The name length is at bytes 26 and 27. For example, a length of 9 with "META-INF/" at byte 30
  // yields that name. A header that is cut short gives an empty view, which matches none of the
  // member checks in zipKind.
  const std::size_t nameLength = le16(data, 26);
  if (data.size() < 30 + nameLength) return {};
  return data.substr(30, nameLength);
}

FormatKind zipKind(std::string_view name, std::string_view data) {
  // Office Open XML endings are tested first, so a name ending in .docx is kOoxml whatever its
  // first member is.
  const std::string lower = lowerUtf8(name);
  if (endsWithAny(lower, {".docx", ".docm", ".xlsx", ".xlsm", ".pptx", ".pptm", ".dotm", ".xltm"})) {
    return FormatKind::kOoxml;
  }
  const std::string_view first = firstZipMemberName(data);
  // Byte 38 is 30 + 8, just past the eight-letter "mimetype" name, where that member's stored
  // content begins.
  if (endsWithAny(lower, {".odt", ".ods", ".odp", ".odg"}) ||
      (first == "mimetype" && data.size() >= 38 && data.substr(38).starts_with("application/vnd.oasis.opendocument"))) {
    return FormatKind::kOdf;
  }
  // A ZIP that matches none of the earlier tests stays kZip, so a name of just "docx" without a
  // dot gives kZip.
  if (endsWithAny(lower, {".jar", ".war", ".ear"}) || first.starts_with("META-INF/")) return FormatKind::kJar;
  return FormatKind::kZip;
}

// TrueType and OpenType fonts begin with a version tag and a table count; the tag 00 01 00 00
// alone is too common, so the count must be plausible too.
bool isFont(std::string_view data) {
  if (data.starts_with("wOFF"sv) || data.starts_with("wOF2"sv) || data.starts_with("ttcf"sv)) return true;
  const bool sfnt = data.starts_with("\x00\x01\x00\x00"sv) || data.starts_with("OTTO"sv) || data.starts_with("true"sv);
  if (!sfnt || data.size() < 12) return false;
  // The table count is the big-endian word at byte 4. Bytes 00 01 00 00 00 10 give 16 and pass,
  // while a count of 0 fails.
  const unsigned tables = be16(data, 4);
  return tables >= 1 && tables <= 64;
}

// Both tables are indexed by the numeric value of FormatKind, so their entries must follow the
// enum's order.
constexpr std::array<std::string_view, kFormatKindCount> kLabels = {
    kFormatPe,  kFormatElf,  kFormatMachO,   kFormatJavaClass, kFormatPdf,     kFormatOle2,       kFormatOoxml,
    kFormatOdf, kFormatJar,  kFormatZip,     kFormatGzip,      kFormatDeb,     kFormatPng,        kFormatJpeg,
    kFormatGif, kFormatFont, kFormatOneNote, kFormatLnk,       kFormatGeneric, "VBA Macro Source"};

// formatFromScopeName returns the index of the first matching entry, so each name's position gives
// back its kind.
constexpr std::array<std::string_view, kFormatKindCount> kScopeNames = {
    "pe",   "elf", "macho", "java-class", "pdf", "ole2", "ooxml",   "odf", "jar",     "zip",
    "gzip", "deb", "png",   "jpeg",       "gif", "font", "onenote", "lnk", "generic", "vba"};

}  // namespace

FormatKind detectFormatKind(std::string_view name, std::string_view data) {
  // Order matters here. A buffer starting with MZ is kPe even when named a.pdf. The Java class
  // test must also run before the universal Mach-O test, because both share a magic.
  if (data.starts_with("MZ"sv)) return FormatKind::kPe;
  if (data.starts_with("\x7F"
                       "ELF"sv))
    return FormatKind::kElf;
  // Java class files share their magic with universal Mach-O binaries; a class file's major
  // version (45 and up) stands where a universal binary counts its few architectures.
  if (data.starts_with("\xCA\xFE\xBA\xBE"sv) && data.size() >= 8 && be16(data, 6) >= 45) return FormatKind::kJavaClass;
  // CA FE BA BE reaches this test only when the buffer is shorter than 8 bytes or its word at byte
  // 6 is under 45, for example 2 for a two-architecture binary.
  if (data.starts_with("\xFE\xED\xFA\xCF"sv) || data.starts_with("\xCF\xFA\xED\xFE"sv) ||
      data.starts_with("\xCA\xFE\xBA\xBE"sv)) {
    return FormatKind::kMachO;
  }
  if (data.starts_with("%PDF-"sv)) return FormatKind::kPdf;
  if (data.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return FormatKind::kOle2;
  if (data.starts_with("PK\x03\x04"sv)) return zipKind(name, data);
  if (data.starts_with("\x1F\x8B\x08"sv)) return FormatKind::kGzip;
  if (data.starts_with("!<arch>\ndebian-binary"sv)) return FormatKind::kDeb;
  if (data.starts_with("\x89PNG\r\n\x1A\n"sv)) return FormatKind::kPng;
  if (data.starts_with("\xFF\xD8\xFF"sv)) return FormatKind::kJpeg;
  if (data.starts_with("GIF87a"sv) || data.starts_with("GIF89a"sv)) return FormatKind::kGif;
  // Runs after the other magic tests, so a buffer they recognise never reaches the table-count
  // check.
  if (isFont(data)) return FormatKind::kFont;
  if (data.starts_with("\xE4\x52\x5C\x7B\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD3"sv)) {
    return FormatKind::kOneNote;
  }
  if (data.starts_with("\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv)) {
    return FormatKind::kLnk;
  }
  // Anything unmatched, including an empty buffer, is kGeneric.
  return FormatKind::kGeneric;
}

// There is no range check, so kind must be one of the enum's values for the index to stay inside
// the table.
std::string_view formatLabel(FormatKind kind) { return kLabels[static_cast<std::size_t>(kind)]; }

std::string_view formatScopeName(FormatKind kind) { return kScopeNames[static_cast<std::size_t>(kind)]; }

// Uses an exact, case-sensitive comparison, so "PE" gives nullopt.
std::optional<FormatKind> formatFromScopeName(std::string_view name) {
  for (std::size_t i = 0; i < kScopeNames.size(); ++i) {
    if (kScopeNames[i] == name) return static_cast<FormatKind>(i);
  }
  return std::nullopt;
}

// Only these six kinds qualify; kDeb and kPdf, for instance, are not containers here.
bool isContainerFormat(FormatKind kind) {
  return kind == FormatKind::kOoxml || kind == FormatKind::kOdf || kind == FormatKind::kJar ||
         kind == FormatKind::kZip || kind == FormatKind::kGzip || kind == FormatKind::kOle2;
}

std::string_view detectFormat(std::string_view name, std::string_view data) {
  return formatLabel(detectFormatKind(name, data));
}

double computeEntropy(std::string_view data) {
  // Returns 0 for an empty buffer, which also keeps the division by n below from dividing by zero.
  if (data.empty()) return 0;
  // Four sets of 32-bit counters fed from 8-byte loads, so runs of one byte value do not
  // serialise on one counter. They are emptied into the 64-bit totals before any can fill.
  std::array<std::uint64_t, 256> totals{};
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  const auto flush = [&] {
    for (auto& table : counts) {
      for (int v = 0; v < 256; ++v) totals[v] += table[v];
      table.fill(0);
    }
  };
  constexpr std::size_t kBlock = std::size_t{1} << 30;  // at most 2^28 counts per counter
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    // For a 20-byte buffer the single block is the whole buffer. Two 8-byte loads count bytes 0 to
    // 15, the tail loop adds bytes 16 to 19 to counts[0], and one flush follows.
    const std::size_t blockEnd = i + std::min(kBlock, n - i);
    for (; i + 8 <= blockEnd; i += 8) {
      std::uint64_t w;
      // memcpy makes the unaligned load legal. The word's byte order only changes which table a
      // byte is counted in, not the totals.
      std::memcpy(&w, p + i, 8);
      ++counts[0][w & 0xFF];
      ++counts[1][(w >> 8) & 0xFF];
      ++counts[2][(w >> 16) & 0xFF];
      ++counts[3][(w >> 24) & 0xFF];
      ++counts[0][(w >> 32) & 0xFF];
      ++counts[1][(w >> 40) & 0xFF];
      ++counts[2][(w >> 48) & 0xFF];
      ++counts[3][w >> 56];
    }
    for (; i < blockEnd; ++i) ++counts[0][p[i]];
    flush();
  }

  const double total = static_cast<double>(n);
  double h = 0;
  for (int v = 0; v < 256; ++v) {
    if (totals[v] == 0) continue;
    const double prob = static_cast<double>(totals[v]) / total;
    // Sums -p·log2 p over the byte values present; four equally common values give 4 × 0.25 × 2 =
    // 2 bits.
    h -= prob * std::log2(prob);
  }
  // Rounds to hundredths. For "abb", H is 0.9183, and 91.83 rounds to 92, giving 0.92.
  return std::round(h * 100) / 100;
}

}  // namespace host::scan
