#include "api/handlers.h"

#include "guard/guard.h"
#include "platform/login_start.h"
#include "vault/vault.h"

// The state read and the settings that live in the persisted state. None of these routes has
// an error reply of its own: an undecodable body acts as an empty one.
namespace host::api {
namespace {

// Applies one guard-switch key; any other key changes nothing.
void applyVardelToggle(core::VardelStatus& s, const std::string& key, const std::string& channel) {
  if (key == "downloads") {
    s.DownloadsWatcherActive = !s.DownloadsWatcherActive;
  } else if (key == "clipboard") {
    s.ClipboardUrlGuard = !s.ClipboardUrlGuard;
  } else if (key == "macro") {
    s.OfficeMacroShield = !s.OfficeMacroShield;
  } else if (key == "double_ext") {
    s.DoubleExtBlocker = !s.DoubleExtBlocker;
  } else if (key == "start_at_login") {
    s.StartAtLogin = !s.StartAtLogin;  // the entry itself follows in handleVardelToggle
  } else if (key == "channel") {
    s.UpdateChannel = channel == "beta" ? "beta" : "stable";
  }
}

// Switches every shipped module with that id (a hand-edited catalogue may repeat an id);
// roadmap modules never change.
void toggleModules(std::vector<core::CapabilityModuleDescriptor>& modules, const std::string& id) {
  for (auto& m : modules) {
    if (m.ID != id || m.ReleaseStage != "v1.0") continue;
    m.Enabled = !m.Enabled;
    m.Status = m.Enabled ? "SHIPPED_ACTIVE" : "DISABLED";
  }
}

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
  // The switch shows what is there: an entry removed by hand reads off.
  if (ctx.loginStart) ctx.core.stateLocked().Vardel.StartAtLogin = ctx.loginStart->present();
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
  core::VardelStatus status;
  std::string loginStartError;
  {
    auto lock = ctx.core.lock();
    auto& vardel = ctx.core.stateLocked().Vardel;
    if (key == "start_at_login" && ctx.loginStart) {
      // From what is there, not from the stored wish, and stored only as far as it was done.
      const bool wanted = !ctx.loginStart->present();
      const platform::Status done = wanted ? ctx.loginStart->install() : ctx.loginStart->remove();
      if (!done.ok()) loginStartError = done.error().message;
      vardel.StartAtLogin = ctx.loginStart->present();
    } else {
      applyVardelToggle(vardel, key, channel);
    }
    ctx.core.saveStateLocked();  // also when nothing changed
    status = vardel;
  }
  if (ctx.guard) ctx.guard->refresh();  // watching starts or stops now, not at the next look
  core::Json reply = core::toJson(status);
  if (!loginStartError.empty()) reply["start_at_login_error"] = loginStartError;
  writeJSON(w, 200, reply);
}

void handleModulesToggle(RouteContext& ctx, Response& w, const Request& r) {
  std::string id;
  readTextFields(r.body, {{"id", &id}});
  std::vector<core::CapabilityModuleDescriptor> modules;
  {
    auto lock = ctx.core.lock();
    toggleModules(ctx.core.stateLocked().Modules, id);
    ctx.core.saveStateLocked();
    modules = ctx.core.stateLocked().Modules;
  }
  writeJSON(w, 200, core::toJsonList(modules));
}

void handleEraseData(RouteContext& ctx, Response& w, const Request& r) {
  const core::VardelStatus status = vault::eraseLocalFindings(ctx.core);
  writeJSON(w, 200, core::sortedObject({{"erased", true}, {"vardel", core::toJson(status)}}));
}

}  // namespace host::api
