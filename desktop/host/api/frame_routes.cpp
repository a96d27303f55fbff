#include "api/frame_routes.h"

#include <cstdint>
#include <string>

#include "core/version.h"
#include "platform/system_info.h"

namespace host::api {

void handlePing(RouteContext& ctx, Liveness& liveness, Response& w, const Request&) {
  liveness.touch();
  // The pack never changes after start and the cache count is published atomically by every
  // change, so the ping takes no lock: a store write in progress cannot delay it.
  const auto pack = ctx.core.rulePack();
  const std::string packVersion = pack->Version;
  const auto ruleCount = static_cast<std::int64_t>(pack->Rules.size());
  const std::int64_t cleanCount = ctx.core.cleanCacheCount();
  writeJSON(w, 200,
            core::sortedObject({{"native", true},
                                {"version", std::string(core::kAppVersion)},
                                {"os", platform::targetOs()},
                                {"arch", platform::targetArch()},
                                {"engine", std::string(core::kEngineLabel) + " Local Server + System WebView"},
                                {"rulePackVersion", packVersion},
                                {"ruleCount", ruleCount},
                                {"cleanCacheCount", cleanCount},
                                {"launchToken", ctx.core.launchToken()}}));
}

void handleHeartbeat(Liveness& liveness, Response& w, const Request&) {
  liveness.heartbeatSeen.exchange(true);
  writeJSON(w, 200, core::Json{{"ok", true}});
}

}  // namespace host::api
