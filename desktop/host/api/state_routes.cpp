#include "api/handlers.h"

#include "core/switches.h"
#include "guard/guard.h"
#include "platform/login_start.h"
#include "vault/vault.h"

// The state read and the settings that live in the persisted state. None of these routes has
// an error reply of its own: an undecodable body acts as an empty one.
namespace host::api {
namespace {

// Reads text fields of a body; on any decoding failure every field stays empty.
void readTextFields(const std::string& body, std::initializer_list<std::pair<const char*, std::string*>> fields) {
  auto json = core::parseObject(body);
  if (!json) return;
  core::FieldReader f(*json);
  for (auto& [key, out] : fields) f.text(key, *out);
  if (!f.ok()) {
    for (auto& [key, out] : fields) out->clear();
  }
}

}  // namespace

void handleState(RouteContext& ctx, Response& w, const Request&) {
  // The reply is one snapshot: built and written with the lock held.
  auto lock = ctx.core.lock();
  ctx.core.refreshDerivedLocked();
  core::reflectStartAtLoginLocked(ctx.core, ctx.loginStart.get());
  const auto& s = ctx.core.stateLocked();
  std::vector<std::pair<std::string, core::Json>> reply{
      {"modules", core::toJsonList(s.Modules)},
      {"quarantine", core::toJsonList(vault::visibleQuarantineLocked(s))},
      {"rulePack", core::toJson(*ctx.core.rulePack())},
      {"scanHistory", core::toJsonList(s.ScanHistory)},
      {"vardel", core::toJson(s.Vardel)},
      {"guard", guardStatusJson(ctx)},
  };
  // What start-up repaired or kept aside, one line for the page; absent when all was well.
  if (std::string notice = ctx.core.noticeLocked(); !notice.empty()) reply.emplace_back("notice", std::move(notice));
  writeJSON(w, 200, core::sortedObject(std::move(reply)));
}

void handleVardelToggle(RouteContext& ctx, Response& w, const Request& r) {
  std::string key, channel;
  readTextFields(r.body, {{"key", &key}, {"channel", &channel}});
  const core::SwitchOutcome out = core::toggleVardelSwitch(ctx.core, key, channel, ctx.loginStart.get());
  if (ctx.guard) ctx.guard->refresh();  // watching starts or stops now, not at the next look
  core::Json reply = core::toJson(out.status);
  if (!out.loginStartError.empty()) reply["start_at_login_error"] = out.loginStartError;
  writeJSON(w, 200, reply);
}

void handleModulesToggle(RouteContext& ctx, Response& w, const Request& r) {
  std::string id;
  readTextFields(r.body, {{"id", &id}});
  const auto modules = core::toggleModule(ctx.core, id);
  writeJSON(w, 200, core::toJsonList(modules));
}

void handleEraseData(RouteContext& ctx, Response& w, const Request&) {
  const core::VardelStatus status = vault::eraseLocalFindings(ctx.core);
  writeJSON(w, 200, core::sortedObject({{"erased", true}, {"vardel", core::toJson(status)}}));
}

}  // namespace host::api
