/*
 * Sets and reads back SO_EXCLUSIVEADDRUSE on a Winsock socket, the one option that both claims a
 * listener's port and reports the claim.
 */
#include <winsock2.h>

#include "platform/sockets.h"

namespace host::platform {

bool claimPortForListening(std::uintptr_t nativeSocket) {
  const BOOL on = TRUE;
  return ::setsockopt(static_cast<SOCKET>(nativeSocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool holdsPortExclusively(std::uintptr_t nativeSocket) {
  BOOL value = FALSE;
  int size = sizeof value;
  // Both a failed read and a zero value give false.
  return ::getsockopt(static_cast<SOCKET>(nativeSocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<char*>(&value), &size) == 0 &&
         value;
}

}  // namespace host::platform
