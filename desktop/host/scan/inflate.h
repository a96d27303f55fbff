#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Deflate decompression (zlib) with the limits an archive walk needs.
namespace host::scan {

struct InflateLimits {
  std::size_t maxOutput = 0;  // stop once this many bytes are out
  // Stop once the output is more than `maxRatio` times the input read so far, but only past
  // `ratioFloor` bytes of output: a few kilobytes of zeros are no bomb.
  std::size_t maxRatio = 0;  // 0: no ratio limit
  std::size_t ratioFloor = 0;
};

struct Inflated {
  enum class Stop { kEnd, kOutputLimit, kRatio, kCorrupt };
  std::string data;
  Stop stop = Stop::kEnd;
  std::size_t consumed = 0;  // input bytes read
};

// Inflates a raw deflate stream (a ZIP member) or, with gzip, one gzip member (header and
// trailer included). A corrupt or cut-off stream keeps what came out before the fault.
Inflated inflateStream(std::string_view input, bool gzip, const InflateLimits& limits);

// The same, appending to `out` (the limits count only what this call adds), for callers that
// collect many small streams in one buffer; `data` of the result stays empty.
Inflated inflateAppend(std::string_view input, bool gzip, const InflateLimits& limits, std::string& out);

// Deflates `data` as a raw stream (gzip = false) or a gzip member; for tests and benchmarks
// that build archives.
std::string deflateStream(std::string_view data, bool gzip);

}  // namespace host::scan
