#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_codec.h"

namespace host::threats {

// The rating of one link.
struct ClipboardUrlVerdict {
  std::string RawURL;                 // the input, trimmed; case kept
  std::string NormalizedHost;         // host[:port] without user information, else the whole trimmed input
  std::int64_t RiskScore = 0;         // 0..100
  std::string Verdict;                // "CLEAN", "SUSPICIOUS" or "MALICIOUS"
  std::vector<std::string> Findings;  // never empty
};

// Rates a link from its text alone: Punycode, plain HTTP, "@" authority confusion, lookalike
// TLD and lure keyword tests add fixed weights, capped at 100. Pure: no state, no I/O, no
// failure; any thread.
ClipboardUrlVerdict evaluateURLPrecheck(std::string_view input);

// Fields in declared order: raw_url, normalized_host, risk_score, verdict, findings.
core::Json toJson(const ClipboardUrlVerdict& v);

}  // namespace host::threats
