#pragma once

#include <functional>

namespace host::platform {

// Runs work on a new thread that nobody joins; the thread ends when work returns. Answers
// false, and runs nothing, when no thread could be started. An exception leaving work ends
// only that thread's work, never the process.
bool runDetached(std::function<void()> work) noexcept;

}  // namespace host::platform
