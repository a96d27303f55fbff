#include <process.h>
#include <windows.h>

#include <memory>

#include "platform/threads.h"

namespace host::platform {

namespace {

unsigned __stdcall runWork(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  try {
    (*work)();
  } catch (...) {
  }
  return 0;
}

}  // namespace

// A system thread rather than a detached std::thread: with the MinGW-w64 thread library a
// std::thread detached right after its start now and then never runs its work (or runs it on
// a cleared argument) when many threads start and end at once, which lost whole connections.
bool runDetached(std::function<void()> work) noexcept {
  try {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const auto handle = ::_beginthreadex(nullptr, 0, runWork, owned.get(), 0, nullptr);
    if (handle == 0) return false;
    owned.release();  // the thread owns it now
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace host::platform
