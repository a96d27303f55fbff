// Quarantine round trip of a 32 MiB file through the route handlers (intake from a Downloads
// folder, then restore), beside the bare AES-256-GCM seal of the same bytes and a plain read
// and write of the file, all measured in this run. Prints figures; asserts nothing.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/handlers.h"
#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// 32u << 20 is 33554432 bytes.
constexpr std::size_t kSpecimenBytes = 32u << 20;
constexpr int kRounds = 5;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the fastest of kRounds runs, since the minimum is the figure least disturbed by other
// load.
template <typename F>
double bestOf(F&& run) {
  double best = 1e300;
  for (int i = 0; i < kRounds; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main() {
  using namespace host;
  const host::testing::TempDir tmp{"cv-vault-bench"};
  const std::string& root = tmp.path;
  const std::string downloads = root + "/home/Downloads";
  platform::makeDirs(downloads);
  const std::string specimenPath = downloads + "/specimen.bin";
  const std::string specimen = platform::randomBytes(kSpecimenBytes);

  core::DesktopCore core(root + "/data", core::embeddedRulePackText());
  // Handlers resolve the home folder through this lambda, which is how they find the Downloads
  // folder made above.
  api::RouteContext ctx{core, "", nullptr, [&] { return root + "/home"; }};

  const double sealMs = bestOf([&] {
    auto start = Clock::now();
    // The start time is taken before the arguments are evaluated, so the figure includes drawing
    // the 12-byte nonce.
    auto sealed = platform::aesGcmSeal(core.vaultKey(), platform::randomBytes(12), specimen, "q-1");
    const double ms = millisSince(start);
    if (!sealed) std::abort();
    return ms;
  });
  const double writeMs = bestOf([&] {
    auto start = Clock::now();
    // Also creates the specimen that the read below and the first intake need, so this must come
    // before them.
    if (!platform::writeFile(specimenPath, specimen)) std::abort();
    return millisSince(start);
  });
  const double readMs = bestOf([&] {
    auto start = Clock::now();
    auto data = platform::readFile(specimenPath);
    const double ms = millisSince(start);
    if (!data || data->size() != kSpecimenBytes) std::abort();
    return ms;
  });

  // What the round trip is made of beyond the budget: the shred's random fill and the flushed
  // writes that keep a specimen on disk before its other copy goes.
  const double randomMs = bestOf([&] {
    auto start = Clock::now();
    auto noise = platform::randomBytes(kSpecimenBytes);
    return millisSince(start);
  });
  const double flushedWriteMs = bestOf([&] {
    auto start = Clock::now();
    // Leaves the specimen in place for the first intake.
    if (!platform::writeFileAtomic(specimenPath, specimen)) std::abort();
    return millisSince(start);
  });

  const std::string createBody = core::encodeReply(core::Json{{"filename", "specimen.bin"},
                                                              {"local_path", specimenPath},
                                                              {"sha256", platform::sha256Hex(specimen)},
                                                              {"risk_score", 90},
                                                              {"verdict", "MALICIOUS"},
                                                              {"size_bytes", kSpecimenBytes}});
  // Each best is taken on its own. roundTripMs is the fastest per-round sum, so it can exceed
  // intakeMs + restoreMs.
  double intakeMs = 1e300, restoreMs = 1e300, roundTripMs = 1e300;
  for (int i = 0; i < kRounds; ++i) {
    api::Request create{"POST", "/api/local/quarantine", "/api/local/quarantine", {}, createBody};
    api::Response created;
    auto start = Clock::now();
    api::handleQuarantine(ctx, created, create);
    const double in = millisSince(start);
    // Intake must remove the original from Downloads; a file left behind aborts the run.
    if (created.status != 200 || platform::pathExists(specimenPath)) std::abort();
    // The new item's id is read from the first element of the reply array.
    const std::string id = core::parseJson(created.body).value()[0]["id"];

    api::Request restore{"POST",
                         "/api/local/quarantine/restore",
                         "/api/local/quarantine/restore",
                         {},
                         core::encodeReply(core::Json{{"id", id}})};
    api::Response restored;
    start = Clock::now();
    api::handleQuarantineRestore(ctx, restored, restore);
    const double out = millisSince(start);
    // The restore must put back byte-identical contents, which also sets up the next round's
    // intake.
    if (restored.status != 200 || platform::readFile(specimenPath).value_or("") != specimen) std::abort();
    intakeMs = std::min(intakeMs, in);
    restoreMs = std::min(restoreMs, out);
    roundTripMs = std::min(roundTripMs, in + out);
  }

  // For example, a 20 ms seal, 10 ms read and 15 ms write give 3 × 20 + 10 + 15 = 85 ms.
  const double budget = 3 * sealMs + readMs + writeMs;
  // Intake: read, seal, flushed write. Restore: read, open, flushed write-back, random fill, write.
  const double floor = 2 * readMs + 2 * sealMs + 2 * flushedWriteMs + randomMs + writeMs;
  std::printf("specimen                      %zu MiB, best of %d\n", kSpecimenBytes >> 20, kRounds);
  std::printf("bare AES-256-GCM seal         %8.1f ms\n", sealMs);
  std::printf("plain file read               %8.1f ms\n", readMs);
  std::printf("plain file write              %8.1f ms\n", writeMs);
  std::printf("random fill (shred)            %8.1f ms\n", randomMs);
  std::printf("flushed write (temp+fsync+rename) %5.1f ms\n", flushedWriteMs);
  std::printf("intake via handler            %8.1f ms\n", intakeMs);
  std::printf("restore via handler           %8.1f ms\n", restoreMs);
  std::printf("round trip                    %8.1f ms\n", roundTripMs);
  std::printf("round trip / bare seal        %8.2f x\n", roundTripMs / sealMs);
  std::printf("budget (3 x seal + read + write) %5.1f ms\n", budget);
  std::printf("round trip / budget           %8.2f  (target <= 1.00)\n", roundTripMs / budget);
  std::printf("sum of the parts it performs  %8.1f ms\n", floor);
  std::printf("round trip / sum of parts     %8.2f\n", roundTripMs / floor);

  return 0;
}
