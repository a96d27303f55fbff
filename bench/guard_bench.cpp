// Real-time protection under a burst: N files land in a watched Downloads folder at once (one
// in ten carries the EICAR test signature, the rest plain text). Prints the time from the last
// write to the last verdict, files per second, the latency from a malicious file's close to its
// removal into the vault (median, p99), and the host's ping latency during the burst against
// the same ping measured idle in this run. Then the same latency for single files written one
// at a time, as a download lands. Asserts nothing. Every wait has a limit: what did not happen
// within it is printed as missing instead of waited for.
// Usage: guard_bench [files]   (default 1000)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/liveness.h"
#include "api/router.h"
#include "api/server.h"
#include "core/desktop_core.h"
#include "core/embedded.h"
#include "guard/guard.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/threads.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kEicar = R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Waits until done() or the limit; true when done.
template <typename F>
bool waitFor(F done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each phase shows as it ends, even if a later one stalls
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const host::testing::TempDir tmp{"cv-guard-bench"};
  const std::string& root = tmp.path;
  const std::string home = root + "/home", downloads = home + "/Downloads";
  host::platform::makeDirs(downloads);
  auto core = std::make_unique<host::core::DesktopCore>(root + "/data", host::core::embeddedRulePackText());
  {
    auto lock = core->lock();
    core->stateLocked().Vardel.DownloadsWatcherActive = true;
    core->stateLocked().Vardel.WatchedDirectories = std::vector<std::string>{"~/Downloads"};
    core->saveStateLocked();
  }

  std::mutex mutex;
  std::map<std::string, Clock::time_point> verdictAt;
  host::guard::GuardOptions o;
  o.homeDir = [home] { return home; };
  o.onAnalysed = [&](const std::string& path, const host::core::LocalAvScanResult&) {
    std::scoped_lock lock(mutex);
    verdictAt.emplace(path, Clock::now());
  };
  auto guard = std::make_shared<host::guard::Guard>(*core, std::move(o));

  static host::api::Liveness liveness;
  static host::api::RouteContext ctx{*core, "https://cloud.test", {}, [home] { return home; }};
  ctx.guard = guard;
  auto listener = host::api::Listener::listen("127.0.0.1", 0);
  static const host::api::Router router(ctx, liveness, listener->port(), "default-src 'self'", {});
  host::api::Listener* l = listener.release();
  host::platform::runDetached([l] { host::api::serve(*l, router); });
  const std::string pingUrl = "http://127.0.0.1:" + std::to_string(l->port()) + "/api/local/ping";

  if (!waitFor([&] { return !guard->status().folders.empty() && guard->status().folders[0].watching; }, 30s)) {
    std::printf("the watch on %s never started\n", downloads.c_str());
    std::_Exit(1);
  }

  auto pingLoop = [&](std::atomic<bool>& stop, std::vector<double>& out) {
    while (!stop) {
      const auto t0 = Clock::now();
      if (host::platform::httpGetStatus(pingUrl, 5000) == 200) out.push_back(ms(Clock::now() - t0));
      std::this_thread::sleep_for(5ms);
    }
  };
  std::vector<double> idle, loaded;
  {
    std::atomic<bool> stop{false};
    std::thread t(pingLoop, std::ref(stop), std::ref(idle));
    std::this_thread::sleep_for(2s);
    stop = true;
    t.join();
  }
  std::printf("ping idle   p50 / p99           %9.2f / %.2f ms (%zu pings)\n", percentile(idle, 0.5),
              percentile(idle, 0.99), idle.size());

  std::atomic<bool> stop{false};
  std::thread pinger(pingLoop, std::ref(stop), std::ref(loaded));
  // Removal into the vault, seen from outside while the burst is worked off: polled, so each
  // figure is at most a few milliseconds late.
  std::mutex closedMutex;
  std::map<std::string, Clock::time_point> closedAt;
  std::vector<double> toVault;
  std::atomic<bool> burstWritten{false}, stopRemovals{false};
  std::thread removals([&] {
    std::map<std::string, bool> seenGone;
    while (!stopRemovals) {
      std::vector<std::pair<std::string, Clock::time_point>> pending;
      {
        std::scoped_lock lock(closedMutex);
        for (const auto& [p, t] : closedAt) {
          if (!seenGone[p]) pending.emplace_back(p, t);
        }
      }
      if (burstWritten && pending.empty()) break;
      for (const auto& [p, t] : pending) {
        if (!std::filesystem::exists(p)) {
          seenGone[p] = true;
          std::scoped_lock lock(closedMutex);
          toVault.push_back(ms(Clock::now() - t));
        }
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  std::size_t malicious = 0;
  const auto firstWrite = Clock::now();
  for (int i = 0; i < files; ++i) {
    const bool bad = i % 10 == 0;
    const std::string path = downloads + "/file-" + std::to_string(i) + (bad ? ".com" : ".txt");
    {
      std::ofstream out(path, std::ios::binary);
      out << (bad ? kEicar : "plain text number " + std::to_string(i) + "\n");
    }
    if (bad) {
      std::scoped_lock lock(closedMutex);
      closedAt[path] = Clock::now();
      ++malicious;
    }
  }
  const auto lastWrite = Clock::now();
  burstWritten = true;
  std::printf("burst of %d files (%zu malicious) written in %.1f ms into a watched folder, settle window 1 s\n", files,
              malicious, ms(lastWrite - firstWrite));

  const auto verdicts = [&] {
    std::scoped_lock lock(mutex);
    return verdictAt.size();
  };
  const bool allAnalysed = waitFor([&] { return verdicts() >= static_cast<std::size_t>(files); }, 120s);
  Clock::time_point lastVerdict = lastWrite;
  {
    std::scoped_lock lock(mutex);
    for (const auto& [p, t] : verdictAt) lastVerdict = std::max(lastVerdict, t);
  }
  if (!allAnalysed) std::printf("  NOT ANALYSED within 120 s     %9zu of %d files\n", files - verdicts(), files);
  std::printf("  last write to last verdict      %9.1f ms\n", ms(lastVerdict - lastWrite));
  std::printf("  files per second (whole burst)  %9.1f\n",
              static_cast<double>(verdicts()) / (ms(lastVerdict - firstWrite) / 1000.0 + 1e-9));
  const auto removed = [&] {
    std::scoped_lock lock(closedMutex);
    return toVault.size();
  };
  waitFor([&] { return removed() == malicious; }, 60s);
  stopRemovals = true;
  removals.join();
  stop = true;
  pinger.join();

  if (toVault.size() < malicious) {
    std::printf("  NOT IN THE VAULT within 60 s   %9zu of %zu malicious files\n", malicious - toVault.size(),
                malicious);
  }
  std::printf("  close to vault, median / p99    %9.1f / %.1f ms   (in the burst's queue)\n", percentile(toVault, 0.5),
              percentile(toVault, 0.99));
  std::printf(
      "  ping burst  p50 / p99           %9.2f / %.2f ms (%zu pings)   p99 burst/idle %.2f (aim: p99 < 10 ms)\n",
      percentile(loaded, 0.5), percentile(loaded, 0.99), loaded.size(),
      percentile(loaded, 0.99) / std::max(1e-9, percentile(idle, 0.99)));

  // One download at a time: the latency a user sees, settle window included.
  std::vector<double> single;
  for (int i = 0; i < 10; ++i) {
    const std::string path = downloads + "/single-" + std::to_string(i) + ".com";
    {
      std::ofstream out(path, std::ios::binary);
      out << kEicar;
    }
    const auto closed = Clock::now();
    if (waitFor([&] { return !std::filesystem::exists(path); }, 30s)) single.push_back(ms(Clock::now() - closed));
  }
  if (single.size() < 10) std::printf("  NOT IN THE VAULT within 30 s   %9zu of 10 single files\n", 10 - single.size());
  std::printf("single files, close to vault, median / p99 %9.1f / %.1f ms   (aim: median <= 1500 ms)\n",
              percentile(single, 0.5), percentile(single, 0.99));
  guard.reset();
  ctx.guard.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::_Exit(0);  // the server thread is never joined, as in the host
}
