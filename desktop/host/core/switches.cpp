/*
 * Applies the user's switch changes to the persisted Vardel state and the capability modules while
 * holding the core's lock, and saves the state before returning. toggleVardelSwitch and
 * toggleModule each take the lock themselves. reflectStartAtLoginLocked expects the caller to hold
 * it already and does not save.
 */
#include "core/switches.h"

namespace host::core {

SwitchOutcome toggleVardelSwitch(DesktopCore& core, std::string_view key, std::string_view channel,
                                 const platform::LoginStart* loginStart) {
  SwitchOutcome out;
  auto lock = core.lock();
  auto& s = core.stateLocked().Vardel;
  // The entry branch comes first; the plain flip for the same key below is reached only when no
  // LoginStart is given.
  if (key == "start_at_login" && loginStart) {
    // The wish is the opposite of what the system holds now, not of the stored flag, so a stale
    // flag cannot turn the toggle into a no-op.
    const bool wanted = !loginStart->present();
    const platform::Status done = wanted ? loginStart->install() : loginStart->remove();
    if (!done.ok()) out.loginStartError = done.error().message;
    // Read back after the attempt, so on failure the flag still matches the system and the error
    // travels in the outcome.
    s.StartAtLogin = loginStart->present();
  } else if (key == "downloads") {
    s.DownloadsWatcherActive = !s.DownloadsWatcherActive;
  } else if (key == "clipboard") {
    s.ClipboardUrlGuard = !s.ClipboardUrlGuard;
  } else if (key == "macro") {
    s.OfficeMacroShield = !s.OfficeMacroShield;
  } else if (key == "double_ext") {
    s.DoubleExtBlocker = !s.DoubleExtBlocker;
  } else if (key == "start_at_login") {
    s.StartAtLogin = !s.StartAtLogin;
  } else if (key == "channel") {
    // Example: "beta" gives "beta"; "Beta" or an empty channel gives "stable".
    s.UpdateChannel = channel == "beta" ? "beta" : "stable";
  }
  core.saveStateLocked();  // also when nothing changed
  out.status = s;
  return out;
}

std::vector<CapabilityModuleDescriptor> toggleModule(DesktopCore& core, std::string_view id) {
  auto lock = core.lock();
  auto& modules = core.stateLocked().Modules;
  for (auto& m : modules) {
    if (m.ID != id || m.ReleaseStage != "v1.0") continue;
    m.Enabled = !m.Enabled;
    m.Status = m.Enabled ? "SHIPPED_ACTIVE" : "DISABLED";
  }
  core.saveStateLocked();
  // Returned by value after the save, so the caller gets a copy taken while the lock was held.
  return modules;
}

void reflectStartAtLoginLocked(DesktopCore& core, const platform::LoginStart* loginStart) {
  if (loginStart) core.stateLocked().Vardel.StartAtLogin = loginStart->present();
}

}  // namespace host::core
