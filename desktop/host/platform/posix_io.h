#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

// Shared by the POSIX side of the platform layer only.
namespace host::platform::posix {

// Writes all of data to the descriptor, going on after interruptions; false on a failed write.
bool writeAll(int fd, std::string_view data);

// "<op> <path>: <the system's reason>", kNotFound for a missing file or folder.
Error systemError(const char* op, const std::string& path, int err);

}  // namespace host::platform::posix
