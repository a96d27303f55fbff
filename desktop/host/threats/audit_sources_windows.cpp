#include "platform/paths.h"
#include "platform/process.h"
#include "threats/system_audit.h"

namespace host::threats {

void auditThisSystem(SystemAuditReport& report) {
  // The tools run without a time-out, as long as they take; the platform ends any process a
  // tool left behind once it has finished.
  const CommandRunner run = [](const std::string& program,
                               const std::vector<std::string>& args) -> std::optional<std::string> {
    auto out = platform::runCaptured(program, args);
    if (!out.ok()) return std::nullopt;
    return std::move(out).value();
  };
  auditWindowsSources(run, platform::getEnv("SystemRoot"), report);
}

}  // namespace host::threats
