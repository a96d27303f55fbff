#include "scan/scan.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "scan/text_fold.h"

namespace host::scan {
namespace {

bool startsWith(std::string_view data, std::string_view magic) {
  return data.size() >= magic.size() && data.compare(0, magic.size(), magic) == 0;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string_view detectFormat(std::string_view name, std::string_view data) {
  using namespace std::string_view_literals;
  if (startsWith(data, "MZ"sv)) return kFormatPe;
  if (startsWith(data, "\x7F" "ELF"sv)) return kFormatElf;
  if (startsWith(data, "\xFE\xED\xFA\xCF"sv) || startsWith(data, "\xCF\xFA\xED\xFE"sv) ||
      startsWith(data, "\xCA\xFE\xBA\xBE"sv)) {
    return kFormatMachO;
  }
  if (startsWith(data, "%PDF-"sv)) return kFormatPdf;
  if (startsWith(data, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return kFormatOle2;
  if (startsWith(data, "PK\x03\x04"sv)) {
    const std::string lower = lowerUtf8(name);
    for (std::string_view ext : {".docx"sv, ".docm"sv, ".xlsx"sv, ".xlsm"sv, ".pptx"sv}) {
      if (endsWith(lower, ext)) return kFormatOoxml;
    }
    return kFormatZip;
  }
  if (startsWith(data, "\x89PNG\r\n\x1A\n"sv)) return kFormatPng;
  if (startsWith(data, "\xFF\xD8\xFF"sv)) return kFormatJpeg;
  return kFormatGeneric;
}

double computeEntropy(std::string_view data) {
  if (data.empty()) return 0;
  // Four sets of counters so that runs of one byte value do not serialise on one counter;
  // summed before the formula, so the result is the same as with one set.
  std::array<std::array<std::uint64_t, 256>, 4> counts{};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][p[i]];
    ++counts[1][p[i + 1]];
    ++counts[2][p[i + 2]];
    ++counts[3][p[i + 3]];
  }
  for (; i < n; ++i) ++counts[0][p[i]];

  const double total = static_cast<double>(n);
  double h = 0;
  for (int v = 0; v < 256; ++v) {
    const std::uint64_t c = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
    if (c == 0) continue;
    const double prob = static_cast<double>(c) / total;
    h -= prob * std::log2(prob);
  }
  return std::round(h * 100) / 100;
}

std::string_view verdictForScore(std::int64_t cappedScore) {
  if (cappedScore >= 60) return "MALICIOUS";
  if (cappedScore >= 25) return "SUSPICIOUS";
  return "CLEAN";
}

}  // namespace host::scan
