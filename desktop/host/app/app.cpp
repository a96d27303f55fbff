#include "app/app.h"

#include <cstdlib>
#include <thread>

#include "api/route_context.h"
#include "api/router.h"
#include "api/server.h"
#include "core/desktop_core.h"
#include "platform/app_window.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "build_settings.h"

namespace host::app {
namespace {

using namespace std::chrono_literals;

constexpr long kProbeTimeoutMs = 350;
constexpr int kReadinessAttempts = 30;
constexpr long kReadinessTimeoutMs = 300;
constexpr auto kReadinessPause = 30ms;
constexpr auto kWatchdogTick = 5s;
constexpr auto kMinimumUptime = 180s;
constexpr auto kIdleLimit = 60s;
constexpr auto kAbsoluteLimit = 12h;

std::string fixedBaseUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

bool isExistingInstanceAlive(int port) {
  return platform::httpGetStatus(fixedBaseUrl(port) + "/api/local/ping", kProbeTimeoutMs) == 200;
}

ListenerResult bindLocalListener(int firstPort, int lastPort) {
  for (int port = firstPort; port <= lastPort; ++port) {
    if (isExistingInstanceAlive(port)) return ListenerResult{nullptr, fixedBaseUrl(port), true};
    if (auto listener = api::Listener::listen("127.0.0.1", static_cast<std::uint16_t>(port))) {
      return ListenerResult{std::move(listener), fixedBaseUrl(port), false};
    }
  }
  auto listener = api::Listener::listen("127.0.0.1", 0);
  if (!listener) return ListenerResult{nullptr, "", false};
  std::string base = "http://" + listener->addressText();
  return ListenerResult{std::move(listener), std::move(base), false};
}

void waitForServerReady(const std::string& baseUrl) {
  for (int attempt = 0; attempt < kReadinessAttempts; ++attempt) {
    if (platform::httpGetStatus(baseUrl + "/api/local/ping", kReadinessTimeoutMs) == 200) return;
    std::this_thread::sleep_for(kReadinessPause);
  }
}

std::vector<std::string> appWindowArguments(const std::string& baseUrl) {
  return {"--app=" + baseUrl,
          "--window-size=1380,880",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-features=Translate,TranslateUI",
          "--disable-translate",
          "--disable-extensions",
          "--disable-sync"};
}

void launchNativeAppWindow(const std::string& baseUrl, const Starter& start) {
  for (const auto& browser : platform::appWindowBrowserCandidates()) {
    if (start(browser, appWindowArguments(baseUrl)).ok()) return;
  }
  const auto handOver = platform::defaultBrowserCommand(baseUrl);
  (void)start(handOver.program, handOver.args);  // no window at all is not reported either
}

bool watchdogShouldExit(std::chrono::nanoseconds sinceStart, std::int64_t nowUnixNanos, std::int64_t stamp,
                        bool heartbeatSeen) {
  if (sinceStart < kMinimumUptime) return false;
  const std::chrono::nanoseconds idle{nowUnixNanos - stamp * 1'000'000'000LL};
  if (heartbeatSeen && idle > kIdleLimit) return true;
  return sinceStart > kAbsoluteLimit;
}

int runDesktopHost(std::span<const core::EmbeddedFile> uiFiles) {
  platform::tuneAllocatorForLargeBuffers();  // before any other thread exists
  const Starter start = [](const std::string& program, const std::vector<std::string>& args) {
    return platform::startDetached(program, args);
  };

  ListenerResult bound = bindLocalListener();
  if (bound.existingInstance) {
    launchNativeAppWindow(bound.baseUrl, start);
    return 0;
  }
  if (!bound.listener) return 0;

  std::unique_ptr<core::DesktopCore> core = core::newDesktopCore();
  if (uiFiles.empty()) return 0;

  // Outlive every request thread: the process ends without joining them.
  static api::Liveness liveness;
  static api::RouteContext ctx{*core, kCloudBaseUrl, start, [] { return platform::homeDir(); }};
  ctx.cloudTrustedRootsFile = kCloudCaFile;
  static const api::Router router(
      ctx, liveness, bound.listener->port(),
      api::buildContentSecurityPolicy(kCloudBaseUrl, kCloudImageHost, kAvatarHost, kFontCssHost, kFontFileHost),
      uiFiles);
  api::Listener* listener = bound.listener.release();
  platform::runDetached([listener] { api::serve(*listener, router); });

  waitForServerReady(bound.baseUrl);
  launchNativeAppWindow(bound.baseUrl, start);

  const auto watchStart = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(kWatchdogTick);
    if (watchdogShouldExit(std::chrono::steady_clock::now() - watchStart, platform::nowUnixNanos(),
                           liveness.activityStamp.load(), liveness.heartbeatSeen.load())) {
      break;
    }
  }
  // Every save happens under the core lock: holding it here means no store write is cut off.
  auto lock = core->lock();
  std::_Exit(0);
}

}  // namespace host::app
