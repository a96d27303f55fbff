#pragma once

#include <string_view>

// Shared by the POSIX side of the platform layer only.
namespace host::platform::posix {

// Writes all of data to the descriptor, going on after interruptions; false on a failed write.
bool writeAll(int fd, std::string_view data);

}  // namespace host::platform::posix
