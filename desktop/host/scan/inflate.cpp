/*
 * Wraps zlib. inflateAppend drives one inflate stream in a loop, feeding input in pieces that
 * zlib's 32-bit counts can hold. It grows the output step by step until the stream ends, a limit
 * is reached or zlib reports a fault. inflateStream makes the same call into a fresh string, and
 * deflateStream compresses in a single Z_FINISH call.
 */
#include "scan/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace host::scan {

Inflated inflateStream(std::string_view input, bool gzip, const InflateLimits& limits) {
  Inflated result;
  // result.data starts empty, so the limits cover the whole output of this stream.
  const Inflated done = inflateAppend(input, gzip, limits, result.data);
  result.stop = done.stop;
  result.consumed = done.consumed;
  return result;
}

Inflated inflateAppend(std::string_view input, bool gzip, const InflateLimits& limits, std::string& out) {
  Inflated result;
  const std::size_t start = out.size();
  z_stream z{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer. A negative value means raw deflate
  // with no header.
  if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : -MAX_WBITS) != Z_OK) {
    result.stop = Inflated::Stop::kCorrupt;
    return result;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t fed = 0;
  while (true) {
    // avail_in is a uInt, so input longer than UINT_MAX is handed over in pieces, each fed once
    // zlib has used up the last.
    if (z.avail_in == 0 && fed < input.size()) {
      const std::size_t n = std::min<std::size_t>(input.size() - fed, UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + fed));
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // Counts only what this call has added since `start`, so earlier contents of out are not
    // charged against maxOutput.
    const std::size_t room = limits.maxOutput - (out.size() - start);
    if (room == 0) {
      result.stop = Inflated::Stop::kOutputLimit;
      break;
    }
    const std::size_t before = out.size();
    // Room for a little more than the input in one step; small streams stay small.
    const std::size_t want =
        std::min({kChunk, room, std::max<std::size_t>(4 * (input.size() - (fed - z.avail_in)), 4096)});
    out.resize(before + want);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = static_cast<uInt>(want);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Trims out back to what zlib actually wrote, so no unwritten bytes are left between steps or
    // on return.
    out.resize(before + (want - z.avail_out));
    const std::size_t consumed = fed - z.avail_in;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR is accepted only when the current piece is used up and more input is still
    // waiting. Once all input is fed, it means the stream was cut short.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0 && fed < input.size())) {
      result.stop = Inflated::Stop::kCorrupt;  // a fault, or the input ran out mid-stream
      break;
    }
    const std::size_t produced = out.size() - start;
    // Example: with maxRatio 100 and ratioFloor 1 MiB, 2 MiB out from 10 KiB read gives 204, which
    // is at least 100, so inflation stops. The max with 1 avoids dividing by zero consumed.
    if (limits.maxRatio != 0 && produced > limits.ratioFloor &&
        produced / std::max<std::size_t>(consumed, 1) >= limits.maxRatio) {
      result.stop = Inflated::Stop::kRatio;
      break;
    }
  }
  result.consumed = fed - z.avail_in;
  inflateEnd(&z);
  return result;
}

std::string deflateStream(std::string_view data, bool gzip) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 16 + MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  // deflateBound plus slack sizes the buffer so one Z_FINISH call can complete. If it does not, or
  // initialisation fails, the result is an empty string.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

}  // namespace host::scan
