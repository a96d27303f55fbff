/*
 * Detaches one std::thread per work; exceptions from work are swallowed, and a failed start
 * returns false.
 */
#include <thread>

#include "platform/threads.h"

namespace host::platform {

bool runDetached(std::function<void()> work) noexcept {
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace host::platform
