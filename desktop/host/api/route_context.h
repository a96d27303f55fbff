#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/desktop_core.h"
#include "platform/process.h"
#include "platform/result.h"

namespace host::scan {
class ScanJobs;
}
namespace host::guard {
class Guard;
}
namespace host::platform {
class LoginStart;
}

namespace host::api {

// Where the scan jobs of a context live: made on first use, shared by copies of the context,
// ended (every job cancelled and waited for) with the last copy.
struct ScanJobsSlot {
  std::mutex mutex;
  std::unique_ptr<scan::ScanJobs> jobs;
  ScanJobsSlot();
  ~ScanJobsSlot();
};

using platform::ProcessStarter;

// What the route handlers work with besides the request. Built once at start; the seams
// (process starter, home folder, cloud origin) are fields so tests can point them elsewhere.
struct RouteContext {
  core::DesktopCore& core;
  std::string cloudBaseUrl;  // https origin, no trailing slash
  ProcessStarter startProcess;
  std::function<std::string()> homeDir;
  // Cloud seams for tests: short time-outs and a certificate authority of their own. The real
  // start-up leaves them as they are: the full time-outs and the system's trusted roots.
  long cloudUpdateTimeoutMs = 8000;
  long cloudUploadTimeoutMs = 20000;
  std::string cloudTrustedRootsFile{};
  std::shared_ptr<ScanJobsSlot> scanJobs = std::make_shared<ScanJobsSlot>();
  // The port this server listens on, so the audit can tell its own loopback connections apart
  // where the system's listing does not name their owner; 0 when unknown.
  std::uint16_t serverPort = 0;
  // Real-time protection, when this process runs it (the start sequence sets it; tests may).
  std::shared_ptr<guard::Guard> guard{};
  // The start-at-login entry the switch writes and removes; without one the switch only stores
  // the wish (the start sequence always sets it).
  std::shared_ptr<const platform::LoginStart> loginStart{};
};

}  // namespace host::api
