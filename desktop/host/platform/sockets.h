#pragma once

#include <cstdint>

namespace host::platform {

// Claims the port a listening socket is about to bind for this process alone. Windows lets a
// later socket that asks for SO_REUSEADDR take over a bound port unless the holder claims it
// with SO_EXCLUSIVEADDRUSE; on POSIX SO_REUSEADDR only lets a quick relaunch take a port whose
// old connections still linger in TIME_WAIT, and two live listeners still cannot share it
// (SO_REUSEPORT is never set). False when the option cannot be set.
bool claimPortForListening(std::uintptr_t nativeSocket);

// Whether no other socket can bind the socket's port while it holds it: SO_EXCLUSIVEADDRUSE
// on Windows, SO_REUSEPORT off on POSIX.
bool holdsPortExclusively(std::uintptr_t nativeSocket);

}  // namespace host::platform
