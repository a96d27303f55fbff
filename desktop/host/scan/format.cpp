#include "scan/scan.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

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
  if (startsWith(data,
                 "\x7F"
                 "ELF"sv))
    return kFormatElf;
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
    const std::size_t blockEnd = i + std::min(kBlock, n - i);
    for (; i + 8 <= blockEnd; i += 8) {
      std::uint64_t w;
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
