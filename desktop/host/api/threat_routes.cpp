#include "api/handlers.h"

#include "cloud/cloud_client.h"
#include "threats/cloud_relay.h"
#include "threats/system_audit.h"
#include "threats/url_precheck.h"

namespace host::api {
namespace {

cloud::CloudClientConfig cloudConfig(const RouteContext& ctx) {
  return cloud::CloudClientConfig{ctx.cloudBaseUrl, ctx.cloudUpdateTimeoutMs, ctx.cloudUploadTimeoutMs,
                                  ctx.cloudTrustedRootsFile};
}

// An unreachable cloud is a gateway failure of ours (502), not a service of ours that is away.
int relayStatus(platform::ErrorCode code) { return code == platform::ErrorCode::kUnavailable ? 502 : statusFor(code); }

}  // namespace

void handleSystemAudit(RouteContext& ctx, Response& w, const Request&) {
  // Only the two directory paths of the core are read; they are fixed after start, so no lock.
  std::vector<std::uint16_t> ownPorts;
  if (ctx.serverPort != 0) ownPorts.push_back(ctx.serverPort);
  writeJSON(w, 200,
            threats::toJson(threats::runSystemSecurityAudit(ctx.core.dataDir(), ctx.core.vaultDir(), ownPorts)));
}

void handleUrlPrecheck(RouteContext&, Response& w, const Request& r) {
  // No error reply of its own: a body that is not an object with a text url rates "".
  std::string url;
  if (const auto body = core::parseObject(r.body)) {
    if (const auto it = body->find("url"); it != body->end() && it->is_string()) url = it->get<std::string>();
  }
  writeJSON(w, 200, threats::toJson(threats::evaluateURLPrecheck(url)));
}

void handleCloudDetonate(RouteContext& ctx, Response& w, const Request& r) {
  auto answer = threats::relayToCloudSandbox(cloudConfig(ctx), r.body);
  if (!answer.ok()) return writeError(w, relayStatus(answer.error().code), answer.error().message);
  // The cloud's answer goes back as it came: its status and body, never re-encoded, and
  // always labelled JSON whatever the cloud called it.
  w.status = answer.value().Status;
  w.setHeader("Content-Type", "application/json");
  w.body = std::move(answer.value().Body);
}

void handleUpdaterCheck(RouteContext& ctx, Response& w, const Request&) {
  std::string channel;
  {
    auto lock = ctx.core.lock();  // only to copy the channel: the cloud is asked without the lock
    channel = ctx.core.stateLocked().Vardel.UpdateChannel;
  }
  writeJSON(w, 200, cloud::checkForUpdates(cloudConfig(ctx), channel, *ctx.core.rulePack()));
}

}  // namespace host::api
