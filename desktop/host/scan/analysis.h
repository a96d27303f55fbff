#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/records.h"

// The pure middle of a buffer analysis: from name, content, format label and entropy to hits,
// indicators, score and verdict. No state, no lock, no clock.
namespace host::scan {

// Only this many leading bytes of a file are searched for content patterns.
inline constexpr std::size_t kContentWindowBytes = 131'072;
// The high-entropy test needs more than this many bytes.
inline constexpr std::size_t kHighEntropyMinBytes = 2'048;
inline constexpr double kHighEntropyThreshold = 7.4;

struct Evaluation {
  std::vector<core::YaraRuleHit> hits;
  std::vector<core::StaticIndicator> indicators;
  std::int64_t riskScore = 0;  // capped at 100, no lower bound
  std::string_view verdict;
};

// Hits and indicators stand in this order: the extension-mismatch pair, the pack's rules in
// pack order, the high-entropy pair. `entropy` is the rounded value computeEntropy gives.
Evaluation evaluateContent(const core::RulePack& pack, std::string_view name, std::string_view data,
                           std::string_view formatLabel, double entropy);

}  // namespace host::scan
