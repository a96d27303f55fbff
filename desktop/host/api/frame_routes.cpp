#include "api/frame_routes.h"

#include <cstdint>
#include <string>

#include "core/version.h"
#include "platform/system_info.h"

namespace host::api {

void handlePing(RouteContext& ctx, Liveness& liveness, Response& w, const Request&) {
  liveness.touch();
  std::string packVersion;
  std::int64_t ruleCount = 0, cleanCount = 0;
  {
    auto lock = ctx.core.lock();  // only long enough to copy three values
    auto pack = ctx.core.rulePack();
    packVersion = pack->Version;
    ruleCount = static_cast<std::int64_t>(pack->Rules.size());
    cleanCount = static_cast<std::int64_t>(ctx.core.stateLocked().CleanSHA256Cache.size());
  }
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
