#include "app/app.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "api/route_context.h"
#include "api/router.h"
#include "api/server.h"
#include "core/desktop_core.h"
#include "core/json_codec.h"
#include "guard/guard.h"
#include "platform/app_window.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/login_start.h"
#include "platform/memory.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "vault/vault.h"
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
constexpr auto kClaimPatience = 30s;
constexpr auto kClaimPause = 100ms;
constexpr std::uint64_t kInstanceFileCap = 4096;

std::string fixedBaseUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string instanceFile(const std::string& dataDir) { return platform::joinPath(dataDir, "instance.json"); }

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
                        bool heartbeatSeen, const Lifetime& lifetime) {
  if (lifetime.background && lifetime.startAtLogin && lifetime.guardOn) return false;
  if (sinceStart < kMinimumUptime) return false;
  const std::chrono::nanoseconds idle{nowUnixNanos - stamp * 1'000'000'000LL};
  if (heartbeatSeen && idle > kIdleLimit) return true;
  return sinceStart > kAbsoluteLimit;
}

std::optional<InstanceInfo> readInstanceInfo(const std::string& dataDir) {
  auto text = platform::readRegularFileUpTo(instanceFile(dataDir), kInstanceFileCap);
  if (!text) return std::nullopt;
  auto json = core::parseObject(text.value());
  if (!json) return std::nullopt;
  InstanceInfo info;
  std::int64_t port = 0;
  core::FieldReader f(*json);
  f.integer("port", port);
  f.text("windowKey", info.windowKey);
  if (!f.ok() || port <= 0 || port > 65535 || info.windowKey.empty()) return std::nullopt;
  info.port = static_cast<int>(port);
  return info;
}

bool writeInstanceInfo(const std::string& dataDir, const InstanceInfo& info) {
  const core::Json json = core::sortedObject({{"port", info.port}, {"windowKey", info.windowKey}});
  return platform::writeFileAtomic(instanceFile(dataDir), core::encodeReply(json), 0600).ok();
}

std::string windowUrl(const std::string& baseUrl, const std::string& windowKey) {
  return baseUrl + "/#token=" + core::makeWindowTicket(windowKey);
}

std::string handOverUrl(const std::string& baseUrl, int port, const std::string& dataDir) {
  const auto info = readInstanceInfo(dataDir);
  if (!info) return baseUrl;
  if (info->port == port) return windowUrl(baseUrl, info->windowKey);
  // Ours runs on a later port, behind another user's instance on this one.
  if (isExistingInstanceAlive(info->port)) return windowUrl(fixedBaseUrl(info->port), info->windowKey);
  return baseUrl;
}

DataDirClaim claimDataDirectory(const std::string& dataDir, std::chrono::milliseconds patience) {
  const std::string lockPath = platform::joinPath(dataDir, "instance.lock");
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (auto lock = platform::FileLock::tryAcquire(lockPath)) return DataDirClaim{std::move(lock), ""};
    // Held: another process of this user is starting or serving. Its instance file names its
    // port once it answers; a large store can take it a while to get there.
    if (auto info = readInstanceInfo(dataDir); info && isExistingInstanceAlive(info->port)) {
      return DataDirClaim{nullptr, windowUrl(fixedBaseUrl(info->port), info->windowKey)};
    }
    if (std::chrono::steady_clock::now() >= deadline) return DataDirClaim{};
    std::this_thread::sleep_for(kClaimPause);
  }
}

LaunchOptions parseLaunchArguments(const std::vector<std::string>& args) {
  LaunchOptions options;
  for (const auto& a : args) {
    if (a == "--background") options.background = true;
  }
  return options;
}

namespace {

bool anyGuardOn(const core::VardelStatus& s) {
  return s.DownloadsWatcherActive || s.DoubleExtBlocker || s.OfficeMacroShield || s.ClipboardUrlGuard;
}

}  // namespace

int runDesktopHost(std::span<const core::EmbeddedFile> uiFiles, const LaunchOptions& options) {
  platform::tuneAllocatorForLargeBuffers();  // before any other thread exists
  const Starter start = [](const std::string& program, const std::vector<std::string>& args) {
    return platform::startDetached(program, args);
  };

  const std::string dataDir = core::getAppDataDir();
  ListenerResult bound = bindLocalListener();
  if (bound.existingInstance) {
    if (options.background) return 0;  // the one running guards already; nothing to show
    const int port = std::stoi(bound.baseUrl.substr(bound.baseUrl.rfind(':') + 1));
    launchNativeAppWindow(handOverUrl(bound.baseUrl, port, dataDir), start);
    return 0;
  }
  if (!bound.listener) return 0;

  // One process per data directory, claimed before the store is read: a second one would
  // overwrite the first one's saves with its own older copy.
  (void)platform::makeDirs(dataDir, 0700);
  DataDirClaim claim = claimDataDirectory(dataDir, kClaimPatience);
  if (!claim.lock) {
    bound.listener.reset();
    if (!claim.handOverUrl.empty() && !options.background) launchNativeAppWindow(claim.handOverUrl, start);
    return 0;
  }

  std::unique_ptr<core::DesktopCore> core = std::make_unique<core::DesktopCore>(dataDir, core::embeddedRulePackText());
  vault::reconcileVault(*core);
  if (uiFiles.empty()) return 0;

  // Outlive every request thread: the process ends without joining them.
  static api::Liveness liveness;
  static api::RouteContext ctx{*core, kCloudBaseUrl, start, [] { return platform::homeDir(); }};
  ctx.cloudTrustedRootsFile = kCloudCaFile;
  ctx.serverPort = bound.listener->port();
  // Real-time protection runs for as long as the process does; the switches say what it does.
  // The notification-area icon's Quit protection ends the process at the next watchdog look.
  static std::atomic<bool> quitAsked{false};
  platform::NotifierOptions notifierOptions;
  notifierOptions.appName = "Corvane Vardel";
  notifierOptions.onOpen = [url = windowUrl(bound.baseUrl, core->windowKey()), start] {
    launchNativeAppWindow(url, start);
  };
  notifierOptions.onQuit = [] { quitAsked = true; };
  std::shared_ptr<platform::Notifier> notifier = platform::Notifier::start(std::move(notifierOptions));
  guard::GuardOptions guardOptions;
  guardOptions.homeDir = [] { return platform::homeDir(); };
  // A weak hold: the icon goes away at exit even while a guard thread is about to notify.
  guardOptions.onEvent = [weak = std::weak_ptr<platform::Notifier>(notifier)](const core::Json& event) {
    auto text = guard::notificationFor(event);
    if (!text) return;
    if (auto n = weak.lock()) n->notify(text->title, text->body);
  };
  ctx.guard = std::make_shared<guard::Guard>(*core, std::move(guardOptions));
  ctx.loginStart = std::make_shared<const platform::LoginStart>(platform::LoginStart::forThisUser());
  static const api::Router router(
      ctx, liveness, bound.listener->port(),
      api::buildContentSecurityPolicy(kCloudBaseUrl, kCloudImageHost, kAvatarHost, kFontCssHost, kFontFileHost),
      uiFiles);
  api::Listener* listener = bound.listener.release();
  // Owner-only: a second launch of this user reads it to open a window here; nobody else can.
  // Written before serving, so whoever finds this instance answering finds the file too.
  (void)writeInstanceInfo(dataDir, InstanceInfo{static_cast<int>(listener->port()), core->windowKey()});
  platform::runDetached([listener] { api::serve(*listener, router); });

  waitForServerReady(bound.baseUrl);
  if (!options.background) launchNativeAppWindow(windowUrl(bound.baseUrl, core->windowKey()), start);

  const auto watchStart = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(kWatchdogTick);
    if (quitAsked) break;
    Lifetime lifetime{options.background, false, false};
    if (options.background) {
      // Read each tick: the user may switch either off, or remove the entry by hand, any time.
      lifetime.startAtLogin = ctx.loginStart->present();
      auto lock = core->lock();
      lifetime.guardOn = anyGuardOn(core->stateLocked().Vardel);
    }
    if (watchdogShouldExit(std::chrono::steady_clock::now() - watchStart, platform::nowUnixNanos(),
                           liveness.activityStamp.load(), liveness.heartbeatSeen.load(), lifetime)) {
      break;
    }
  }
  // Every save happens under the core lock: holding it here means no store write is cut off.
  // A vault operation between two of its steps is finished or undone at the next start.
  notifier.reset();  // takes the icon out of the notification area
  auto lock = core->lock();
  (void)platform::removeFile(instanceFile(dataDir));  // the data directory's lock goes with the process
  std::_Exit(0);
}

}  // namespace host::app
