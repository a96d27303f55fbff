#include "api/frame_routes.h"

#include <cstdint>
#include <string>

#include "core/version.h"
#include "platform/crypto.h"
#include "platform/system_info.h"

namespace host::api {

void handlePing(RouteContext& ctx, Liveness& liveness, Response& w, const Request& r) {
  liveness.touch();
  // The launch token goes only to a caller that already holds it or brings a window ticket:
  // loopback is shared by every local user, and the ping answers without a token check.
  const std::string offered = r.header("X-Vardel-Token");
  const bool entitled = !offered.empty() && (platform::constantTimeEquals(offered, ctx.core.launchToken()) ||
                                             ctx.core.redeemWindowTicket(offered));
  // The pack never changes after start and the cache count is published atomically by every
  // change, so the ping takes no lock: a store write in progress cannot delay it.
  const auto pack = ctx.core.rulePack();
  const std::string packVersion = pack->Version;
  const auto ruleCount = static_cast<std::int64_t>(pack->Rules.size());
  const std::int64_t cleanCount = ctx.core.cleanCacheCount();
  std::vector<std::pair<std::string, core::Json>> reply{
      {"native", true},
      {"version", std::string(core::kAppVersion)},
      {"os", platform::targetOs()},
      {"arch", platform::targetArch()},
      {"engine", std::string(core::kEngineLabel) + " Local Server + System WebView"},
      {"rulePackVersion", packVersion},
      {"ruleCount", ruleCount},
      {"cleanCacheCount", cleanCount}};
  // Left out, not empty, otherwise: an empty text would wipe the token a page already holds.
  if (entitled) reply.emplace_back("launchToken", ctx.core.launchToken());
  writeJSON(w, 200, core::sortedObject(std::move(reply)));
}

void handleHeartbeat(Liveness& liveness, Response& w, const Request&) {
  liveness.heartbeatSeen.exchange(true);
  writeJSON(w, 200, core::Json{{"ok", true}});
}

}  // namespace host::api
