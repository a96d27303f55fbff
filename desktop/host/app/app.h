#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/listener.h"
#include "core/embedded.h"
#include "platform/files.h"
#include "platform/result.h"

namespace host::app {

inline constexpr int kFirstFixedPort = 17420;
inline constexpr int kLastFixedPort = 17425;

struct ListenerResult {
  std::unique_ptr<api::Listener> listener;  // none when another instance runs or nothing bound
  std::string baseUrl;                      // "http://127.0.0.1:17420", never a trailing slash
  bool existingInstance = false;
};

// Probes each fixed port for a running instance before trying to bind it, then falls back
// to any free loopback port. Never reports an error: failure is a result with no listener.
ListenerResult bindLocalListener(int firstPort = kFirstFixedPort, int lastPort = kLastFixedPort);

// True when GET /api/local/ping on that loopback port answers 200 within 350 ms.
bool isExistingInstanceAlive(int port);

// Returns once the server answers its own ping, or after 30 attempts.
void waitForServerReady(const std::string& baseUrl);

using Starter = std::function<platform::Status(const std::string&, const std::vector<std::string>&)>;

// Opens the application window on the base URL, else hands the URL to the default browser.
// Reports nothing.
void launchNativeAppWindow(const std::string& baseUrl, const Starter& start);

// The eight window flags given to the browser, in order.
std::vector<std::string> appWindowArguments(const std::string& baseUrl);

// What, besides requests, bears on how long an instance lives.
struct Lifetime {
  bool background = false;    // started with --background, without a window
  bool startAtLogin = false;  // the start-at-login entry is there now
  bool guardOn = false;       // at least one real-time guard is switched on
};

// The watchdog's decision for one tick. sinceStart: time since the watchdog started;
// nowUnixNanos: wall clock; stamp: Unix second of the last request. A background instance
// that starts at login and has a guard to run is ended by neither the idle rule nor the cap.
bool watchdogShouldExit(std::chrono::nanoseconds sinceStart, std::int64_t nowUnixNanos, std::int64_t stamp,
                        bool heartbeatSeen, const Lifetime& lifetime = {});

// What a serving instance leaves in its data directory ("instance.json", owner-only) for a
// second launch of the same user: its port and the key that window tickets are made with.
struct InstanceInfo {
  int port = 0;
  std::string windowKey;
};
std::optional<InstanceInfo> readInstanceInfo(const std::string& dataDir);
bool writeInstanceInfo(const std::string& dataDir, const InstanceInfo& info);

// The address a window opens: the base URL, then "/#token=" and a fresh window ticket. The
// page takes the ticket from the fragment (never sent over the network) to its first ping,
// which exchanges it for the launch token.
std::string windowUrl(const std::string& baseUrl, const std::string& windowKey);

// Where a launch that found a running instance on baseUrl (at that port) opens its window:
// with a ticket when the instance is this user's own (its instance file names a port that
// answers), else the bare base URL.
std::string handOverUrl(const std::string& baseUrl, int port, const std::string& dataDir);

// The outcome of claiming a data directory: its lock, or the window address of the instance
// that holds it. Neither when the holder never came up within the patience given.
struct DataDirClaim {
  std::unique_ptr<platform::FileLock> lock;
  std::string handOverUrl;
};

// Takes the exclusive lock on dataDir/instance.lock, so that only one process ever works on a
// data directory. While another process holds it, waits (up to `patience`) for that instance
// to answer on the port its instance file names, and hands over to it; takes the lock after
// all if the holder ends meanwhile.
DataDirClaim claimDataDirectory(const std::string& dataDir, std::chrono::milliseconds patience);

// The launch's own arguments, of which only "--background" means anything.
struct LaunchOptions {
  bool background = false;  // serve and guard without opening a window
};
LaunchOptions parseLaunchArguments(const std::vector<std::string>& args);

// The whole process: start sequence, then the watchdog, serving the given interface tree.
// Returns the exit status.
int runDesktopHost(std::span<const core::EmbeddedFile> uiFiles, const LaunchOptions& options = {});

}  // namespace host::app
