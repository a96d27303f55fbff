#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "platform/login_start.h"

// The user's switches that live in the persisted state: the guard switches, the update
// channel, start at login and the capability modules. Each change is saved before it returns.
namespace host::core {

struct SwitchOutcome {
  VardelStatus status;
  // Why the start-at-login entry could not be written or removed; empty when it was.
  std::string loginStartError;
};

// Flips the switch named by `key` ("downloads", "clipboard", "macro", "double_ext",
// "start_at_login") or sets the update channel ("channel": "beta", anything else "stable").
// Any other key changes nothing; the state is saved either way. With an entry, start at login
// follows what is there (not the stored wish) and is stored only as far as it was done.
SwitchOutcome toggleVardelSwitch(DesktopCore& core, std::string_view key, std::string_view channel,
                                 const platform::LoginStart* loginStart);

// Switches every shipped module with that id (a hand-edited catalogue may repeat an id);
// roadmap modules never change. Gives the modules as saved.
std::vector<CapabilityModuleDescriptor> toggleModule(DesktopCore& core, std::string_view id);

// The start-at-login switch set from what is there: an entry removed by hand reads off. The
// caller holds the core's lock.
void reflectStartAtLoginLocked(DesktopCore& core, const platform::LoginStart* loginStart);

}  // namespace host::core
