/*
 * Sets SO_REUSEADDR to claim a listener's port, and reads SO_REUSEPORT back to report whether the
 * port is held alone.
 */
#include <sys/socket.h>

#include "platform/sockets.h"

namespace host::platform {

bool claimPortForListening(std::uintptr_t nativeSocket) {
  const int on = 1;
  return ::setsockopt(static_cast<int>(nativeSocket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool holdsPortExclusively(std::uintptr_t nativeSocket) {
  int value = 0;
  socklen_t size = sizeof value;
  // A failed read counts as not exclusive.
  return ::getsockopt(static_cast<int>(nativeSocket), SOL_SOCKET, SO_REUSEPORT, &value, &size) == 0 && value == 0;
}

}  // namespace host::platform
