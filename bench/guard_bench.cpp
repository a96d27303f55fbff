// Real-time protection under a burst: N files land in a watched Downloads folder at once (one
// in ten carries the EICAR test signature, the rest plain text). Prints the time from the last
// write to the last verdict, files per second, the latency from a malicious file's close to its
// removal into the vault (median, p99), and the host's ping latency during the burst against
// the same ping measured idle in this run. Asserts nothing.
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

}  // namespace

int main(int argc, char** argv) {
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

  while (guard->status().folders.empty() || !guard->status().folders[0].watching) std::this_thread::sleep_for(10ms);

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

  std::atomic<bool> stop{false};
  std::thread pinger(pingLoop, std::ref(stop), std::ref(loaded));
  std::map<std::string, Clock::time_point> closedAt;
  std::vector<std::string> malicious;
  for (int i = 0; i < files; ++i) {
    const bool bad = i % 10 == 0;
    const std::string path = downloads + "/file-" + std::to_string(i) + (bad ? ".com" : ".txt");
    {
      std::ofstream out(path, std::ios::binary);
      out << (bad ? kEicar : "plain text number " + std::to_string(i) + "\n");
    }
    closedAt[path] = Clock::now();
    if (bad) malicious.push_back(path);
  }
  const auto lastWrite = Clock::now();
  for (;;) {
    {
      std::scoped_lock lock(mutex);
      if (verdictAt.size() >= static_cast<std::size_t>(files)) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  Clock::time_point lastVerdict{};
  {
    std::scoped_lock lock(mutex);
    for (const auto& [p, t] : verdictAt) lastVerdict = std::max(lastVerdict, t);
  }
  // Removal into the vault, seen from outside: polled, so the figure is at most 5 ms late.
  std::vector<double> toVault;
  std::vector<bool> done(malicious.size(), false);
  for (std::size_t left = malicious.size(); left > 0;) {
    for (std::size_t i = 0; i < malicious.size(); ++i) {
      if (!done[i] && !std::filesystem::exists(malicious[i])) {
        done[i] = true;
        --left;
        toVault.push_back(ms(Clock::now() - closedAt[malicious[i]]));
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  stop = true;
  pinger.join();

  const double burst = ms(lastVerdict - lastWrite);
  std::printf("burst of %d files (%zu malicious) into a watched folder, settle window 1 s\n", files, malicious.size());
  std::printf("  last write to last verdict      %9.1f ms\n", burst);
  std::printf("  files per second (whole burst)  %9.1f\n",
              files / (ms(lastVerdict - closedAt.begin()->second) / 1000.0 + 1e-9));
  std::printf("  close to vault, median / p99    %9.1f / %.1f ms   (aim: median <= 1500 ms)\n",
              percentile(toVault, 0.5), percentile(toVault, 0.99));
  std::printf("  ping idle   p50 / p99           %9.2f / %.2f ms (%zu pings)\n", percentile(idle, 0.5),
              percentile(idle, 0.99), idle.size());
  std::printf("  ping burst  p50 / p99           %9.2f / %.2f ms (%zu pings)   ratio p99 %.2f (aim: p99 < 10 ms)\n",
              percentile(loaded, 0.5), percentile(loaded, 0.99), loaded.size(),
              percentile(loaded, 0.99) / std::max(1e-9, percentile(idle, 0.99)));
  guard.reset();
  ctx.guard.reset();
  std::_Exit(0);  // the server thread is never joined, as in the host
}
