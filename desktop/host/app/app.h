#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/listener.h"
#include "core/embedded.h"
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

// The watchdog's decision for one tick. sinceStart: time since the watchdog started;
// nowUnixNanos: wall clock; stamp: Unix second of the last request.
bool watchdogShouldExit(std::chrono::nanoseconds sinceStart, std::int64_t nowUnixNanos, std::int64_t stamp,
                        bool heartbeatSeen);

// The whole process: start sequence, then the watchdog, serving the given interface tree.
// Returns the exit status.
int runDesktopHost(std::span<const core::EmbeddedFile> uiFiles);

}  // namespace host::app
